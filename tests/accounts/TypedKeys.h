#pragma once

// Typing as the keyboard types, whatever the alphabet: the test library's own typing takes ASCII only.
#include <QString>
#include <QTest>
#include <QWidget>

inline void TypeKeys(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}
