#pragma once

#include "CodePage.h"
#include "Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TStream;
class TfrReport;
class TfrView;
struct TfrPreparedPage;

// Ends a laid-out line that breaks a word too wide for its object: the next line goes on with the word. A filter
// that puts a text's lines together joins such a line to the next without the blank it puts between the others,
// which stands for the blank the line broke at.
constexpr QChar WordGoesOn = QChar(2);

// A text object of a prepared page whose lines an export writes as they stand, one under the other, read where its
// record lies: where its lines fall, how it looks, and its lines and font name as the page's bytes (CP1251).
// A text object's flag on a prepared page: its text is a number the report formatted as one, which an export to a
// spreadsheet writes as a number. A text that only looks like one (a period "12.2024", a time "10.30") is a text.
constexpr quint16 PrintedFigureFlag = 0x8000;

// Whether the last bracketed expression expanded on this thread gave a number the report formatted as one.
bool &LastValueFormattedAsNumber();

struct TfrStoredText
{
    QRect DrawRect; // the object's place inside its frame
    int X = 0, Y = 0; // the first line's place
    int Step = 0; // from one line's place to the next one's
    const std::vector<QByteArrayView> *Lines = nullptr;
    // Where the bytes the lines lie among end: a line may be read in blocks past its own end up to here.
    const char *BytesEnd = nullptr;
    // The lines that fall within the tallest text a page can hold, from the first: mostly all of them.
    int Shown = 0;
    int FrameTyp = 0;
    QByteArrayView FontName;
    int FontSize = 0, FontStyle = 0, FontColor = 0;
    int Alignment = 0; // without its vertical placement, which the lines' places already hold
    bool Figure = false; // the text is a number the report formatted
};

// A page's output made apart from the document, for the run to take in the page's turn: its bytes, and the places
// in them that name an entry of a table the whole document shares (the fonts and colours of a rich text file),
// which is numbered in the order of first use and so known only once the pages before are taken. There the page
// names its own entry, and the page's own tables list what it uses in the order of its first use.
struct TfrPageOutput
{
    struct Reference
    {
        qsizetype At = 0; // the number goes before this byte
        bool Color = false; // else a font
        int Entry = 0; // the page's own number
    };
    QByteArray Bytes;
    std::vector<Reference> References;
    QStringList Fonts;
    std::vector<int> Colors;
};

// The base of the export filters: the report's export run hands it the prepared pages object by object, it
// writes the file. One filter of each class is offered by the preview's save dialog (the first made registers
// itself; a filter leaves the registry when it is destroyed).
class TfrExportFilter : public QObject
{
    Q_OBJECT
public:
    explicit TfrExportFilter(QObject *owner = nullptr);
    ~TfrExportFilter() override;

    QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }

    // The options dialog comes before the export.
    bool ShowDialog = true;
    // The filter the save dialog offers first.
    bool Default = false;
    // Before the file is made: may change the name or stop the export.
    std::function<void(QString &fileName, bool &bContinue)> OnBeforeExport;
    // After the file was written and put in place.
    std::function<void(const QString &fileName)> OnAfterExport;

    // The target of the run, and the open output while it runs (owned by the run).
    QString FileName;
    TStream *Stream = nullptr;
    // The prepared page whose paper the output takes: the first page from the begin of the document, then the
    // page in hand. Null when the filter is driven without a report.
    const TfrPreparedPage *Page = nullptr;
    // Lets go of what the filter gathered for the run; the run calls it when it ends, however it ends.
    virtual void ClearLines();
    // 1 (OK) goes on with the export; anything else stops it.
    virtual int ShowModal() { return 1; }
    virtual void OnBeginDoc() {}
    virtual void OnEndDoc() {}
    virtual void OnBeginPage() {}
    virtual void OnEndPage() {}
    virtual void OnData(int x, int y, TfrView *view);
    virtual void OnText(const QRect &drawRect, int x, int y, const QString &text, int frameTyp, TfrView *view);
    // The same line as its bytes in a code page, as a prepared page stores it. A filter that writes those bytes
    // spares decoding them; this one hands the decoded line to OnText.
    virtual void OnTextBytes(
        const QRect &drawRect, int x, int y, QByteArrayView bytes, CodePage page, int frameTyp, TfrView *view);
    // True for a filter that reads a text object's lines only as OnText and OnTextBytes hand them over, and its name
    // and tag not at all: a prepared page's text then reaches it as its stored bytes, and the object's Memo, Name
    // and Tag are not filled for it.
    virtual bool TakesStoredLines() const { return false; }
    // For such a filter, a whole text object whose lines stand as they are, in place of OnData and its lines'
    // OnTextBytes (a text that must be drawn comes through those): the run spares making the object for it. A line
    // may still end a paragraph inside it (ParagraphEnd), which the filter tells as it goes through the bytes: it
    // then answers false, having taken nothing of the text, which comes again as one that must be drawn. Here
    // every text comes so.
    virtual bool OnStoredText(const TfrStoredText &) { return false; }
    // A filter of the same class and settings that makes a page's output apart from the document, which the run may
    // use on a thread of its own while it writes the pages before: it is given OnBeginPage, the page's texts through
    // OnStoredText, then MakePage. Null, as here, for a filter whose pages must reach it one after the other.
    virtual std::unique_ptr<TfrExportFilter> PageMaker() const { return nullptr; }
    virtual void MakePage(TfrPageOutput &) { }
    // A page a page maker made, in its turn among the pages, in place of OnBeginPage ... OnEndPage.
    virtual void TakePage(TfrPageOutput &) { }

protected:
    // Bytes to the output; a device that refuses them raises EWriteError.
    void Write(const QByteArray &bytes);
};

// The hooks an export run sets: the filter's own handlers. While both stand, the run may hand the filter a text
// as it holds it, its lines as bytes.
struct TfrFilterDataHook
{
    TfrExportFilter *Filter;
    void operator()(int x, int y, TfrView *view) const;
};

struct TfrFilterTextHook
{
    TfrExportFilter *Filter;
    void operator()(const QRect &rect, int x, int y, const QString &text, int frameTyp, TfrView *view) const;
};

// The pages (from 1) a page list names: "1,3-5", "7-" (to the last page), blanks ignored; an empty text names
// every page. Numbers outside 1 ... pageCount are left out, so a list naming no existing page prints nothing.
struct TfrPageList
{
    bool All = true;
    std::vector<int> Pages;
    bool Holds(int page) const;
};

// A text that is no list raises EConvertError.
TfrPageList ParsePageList(const QString &text, int pageCount);

// While a report prints or exports, a preview panel that holds its prepared pages lends them back.
class PreviewPagesLent
{
public:
    explicit PreviewPagesLent(TfrReport &report);
    ~PreviewPagesLent();
    PreviewPagesLent(const PreviewPagesLent &) = delete;
    PreviewPagesLent &operator=(const PreviewPagesLent &) = delete;

private:
    TfrReport &m_report;
    QObject *m_preview = nullptr;
};
