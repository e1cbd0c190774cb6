#pragma once

#include <QTranslator>

// The Russian texts of the Russian interface that neither the dictionaries nor Qt's own translation give: the
// messages of the datasets, of typed conversions, of report expressions and of masked edits (written in English, read
// through the application's translators, as is the notice of a missing manual), and the few texts of Qt's file dialogs
// that Qt's Russian translation lacks ("Folder" in the type column, among others).
class TRussianTexts final : public QTranslator
{
    Q_OBJECT

public:
    explicit TRussianTexts(QObject *parent = nullptr);

    QString translate(
        const char *context, const char *sourceText, const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// The English texts of the English interface for the few Russian texts of the program that share a box with a text
// the English interface shows in English (the conditional-access server's answers).
class TEnglishTexts final : public QTranslator
{
    Q_OBJECT

public:
    explicit TEnglishTexts(QObject *parent = nullptr);

    QString translate(
        const char *context, const char *sourceText, const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
