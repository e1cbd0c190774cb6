#pragma once

#include "FR_Export.h"

#include "CodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <string>
#include <vector>

// An integral function's values at the places last asked for: a page's texts stand in a few columns and rows, and
// working out where one falls (a division and a rounding) costs more than looking it up. Emptied whenever what the
// function depends on may have changed.
class TfrPlaceCache
{
public:
    void Clear() { m_slots.fill({}); }
    template <class F> int Get(int place, F &&f)
    {
        Slot &slot = m_slots[(quint32(place) * 2654435761u) >> 26];
        if (!slot.used || slot.place != place)
            slot = { true, place, f(place) };
        return slot.value;
    }

private:
    struct Slot
    {
        bool used = false;
        int place = 0, value = 0;
    };
    std::array<Slot, 64> m_slots {};
};

// Prepared pages as a text file laid out on a character grid, as the page looks in a fixed-pitch font, with
// the frames of text objects drawn in line characters when asked.
class TfrTextExport : public TfrExportFilter
{
    Q_OBJECT
public:
    explicit TfrTextExport(QObject *owner = nullptr);

    // One column per 6.5 / ScaleX page pixels, one line per 14 / ScaleY.
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    bool KillEmptyLines = true;
    // Lines in the DOS code page (866) instead of the Windows one (1251).
    bool ConvertToOEM = false;
    bool ExportFrames = false;
    // Box-drawing characters of the DOS code page for frames instead of "|", "-" and "+".
    bool UsePseudographic = false;
    // A form-feed line after every page.
    bool PageBreaks = true;

    int ShowModal() override;
    void ClearLines() override;
    void OnBeginPage() override;
    // A new object of the page: the text before it is complete.
    void OnData(int x, int y, TfrView *view) override;
    // One line of a text object. Its further lines join the first one's record, after a blank, so that a text
    // taller than a grid line stays in its own record's row; a control character (a tab) is written as a blank.
    void OnText(const QRect &drawRect, int x, int y, const QString &text, int frameTyp, TfrView *view) override;
    // The same from the line's bytes, each of which stands for one character in either page: they are written
    // through a table of what each becomes in the file's page.
    void OnTextBytes(
        const QRect &drawRect, int x, int y, QByteArrayView bytes, CodePage page, int frameTyp, TfrView *view) override;
    bool TakesStoredLines() const override { return true; }
    // A text whose lines stand as they are, each line as OnTextBytes would take it.
    bool OnStoredText(const TfrStoredText &text) override;
    void OnEndPage() override;
    std::unique_ptr<TfrExportFilter> PageMaker() const override;
    void MakePage(TfrPageOutput &page) override;
    void TakePage(TfrPageOutput &page) override;

protected:
    // For the derived filters, which register themselves, and for page makers, which stay out of the registry.
    TfrTextExport(QObject *owner, bool registerSelf);
    // The options of another filter of the class, for a page maker.
    void TakeSettings(const TfrTextExport &from);
    // The page's output in m_page, from its texts.
    virtual void LayOutPage();

    // One text object of the page in hand, its lines joined after a blank: where it stands, how it looks, and
    // its text in the file's code page, kept as a piece of the page's bytes (tabs and other control characters
    // blanked) so that a page's texts take no string each.
    struct TextRec
    {
        int Line = 0; // the grid line
        int X = 0; // where the text starts, or ends when it is right-aligned
        int Left = 0, Width = 0; // the object's place
        int FrameTyp = 0; // 1 right, 2 bottom, 4 left, 8 top
        int Alignment = 0;
        int Font = 0; // FontName's number
        int FontSize = 0;
        int FontStyle = 0; // 1 italic, 2 bold, 4 underline, 8 strike-out
        int FontColor = 0;
        int Made = 0; // the order the page's texts were made in
        bool Figure = false; // a number the report formatted, not a text that only looks like one
        qsizetype TextAt = 0, TextSize = 0;
    };

    // Puts the page's texts in order of grid line, then of X (of two at one X the later first), after the text
    // in hand is complete; every page end does it before it reads the lines.
    void SortTexts();
    // The texts of grid line L in their order, empty past the last line.
    std::span<const TextRec> LineTexts(int L) const;
    // The highest grid line holding a text, -1 for none.
    int LastLine() const { return m_lineStart.empty() ? -1 : int(m_lineStart.size()) - 2; }
    // The page's texts in that order, after SortTexts.
    std::span<const TextRec> Texts() const { return m_texts; }
    // How many texts the page holds, and their bytes in all.
    size_t TextCount() const { return m_texts.size(); }
    qsizetype TextBytes() const { return m_textEnd; }
    QByteArrayView TextOf(const TextRec &rec) const
    {
        return QByteArrayView(m_textBytes.data() + rec.TextAt, rec.TextSize);
    }
    // A font name by its number: names are numbered as they first come, for the run of the filter, 0 being the
    // empty name of a text without a font.
    const QString &FontName(int font) const { return m_fontNames[font]; }
    // The code page the texts are kept in.
    virtual CodePage TextCodePage() const;

    // Whether the texts' records keep their fonts, which a plain text or a CSV file has no use for: without them
    // a text's font is not looked up.
    bool KeepsFonts = false;
    // The filters' own places of a page's texts (the column or twips an X falls at), remembered for the few that a
    // page repeats; emptied at every page's begin.
    TfrPlaceCache m_placeOf;
    // The page's bytes, kept from page to page for their room.
    QByteArray m_page;

private:
    // Room in the page's text bytes for a line of `length` bytes, with its record begun or carried on; null when
    // an empty further line leaves nothing to write.
    char *StartLine(const QRect &drawRect, int x, int y, qsizetype length, int frameTyp, const TfrView *view);
    // The same for the first line of a text, whose record is begun with how it looks, and for a further line of the
    // text in hand, which joins its record after a blank.
    char *FirstLine(const QRect &drawRect, int x, int y, qsizetype length, int frameTyp, int font, int fontSize,
        int fontStyle, int fontColor, int alignment);
    char *FurtherLine(qsizetype length, int frameTyp);
    // Room at the end of the page's text bytes for a blank and `length` bytes.
    char *Room(qsizetype length);
    // A font name's number (its first 32 characters), from the name or from its bytes in CP1251.
    int FontNumber(QStringView font);
    int FontNumber(QByteArrayView font)
    {
        // Nearly every text names the font the one before named: that is told where the number is asked for.
        if (m_lastFontBytesKnown && m_lastFontBytes.size() == font.size()
            && std::equal(font.begin(), font.end(), m_lastFontBytes.constData()))
            return m_lastFont;
        return NewFontNumber(font);
    }
    int NewFontNumber(QByteArrayView font);
    // What each byte of a line in `page` becomes in the file's page.
    const std::array<char, 256> &RecodeTable(CodePage page)
    {
        // The same page nearly every time: the table is looked up again only when it changes, and at every page's
        // begin, as the file's page may have changed since the last page was written.
        if (m_recode && m_recodePages.first == page)
            return *m_recode;
        return MakeRecodeTable(page);
    }
    const std::array<char, 256> &MakeRecodeTable(CodePage page);
    // Ends the line whose bytes were written up to `end`.
    void EndLine(char *end);
    void FlushText();
    // A page's output line more, empty.
    std::string &AddRow();

    std::vector<TextRec> m_texts;
    // Whether a text came before the one made before it in the order SortTexts puts them in: they mostly come in
    // that order, which is so told as each comes.
    bool m_textsOutOfOrder = false;
    // The grid line of a text's top, and the scale it was worked out at: the pages of a report put their texts at
    // the same few heights, which stay known from page to page while the scale stays.
    TfrPlaceCache m_lineOf;
    std::optional<double> m_lineScale;
    // The texts' bytes up to m_textEnd, the rest room for more.
    std::string m_textBytes;
    qsizetype m_textEnd = 0;
    // Where each grid line's texts begin in the sorted texts, and past the last line, where they end.
    std::vector<int> m_lineStart;
    // The text whose lines are being handed over: its index and object.
    int m_pending = -1;
    const TfrView *m_pendingView = nullptr;
    QRect m_pendingRect;
    // Whether the pending text's last line broke a word that its next line goes on with.
    bool m_wordGoesOn = false;
    QStringList m_fontNames { QString() };
    // The last font looked up: its number and the name as the object held it, which the next object mostly shares.
    int m_lastFont = 0;
    QString m_lastFontName;
    // The same for a name read as its bytes.
    QByteArray m_lastFontBytes;
    bool m_lastFontBytesKnown = false;
    // What each byte of a stored line's page becomes in the file's page, control characters blanked, and for which
    // two pages the table stands.
    const std::array<char, 256> *m_recode = nullptr;
    std::pair<CodePage, CodePage> m_recodePages;
    // Whether the table leaves every byte from a blank on as it is but for one (m_recodeOdd), so that a line's
    // bytes may be copied in blocks that hold no control character and not that byte.
    bool m_recodeKeeps = false;
    char m_recodeOdd = 0;
    // A line being made and the page's output lines, those past m_rowCount kept for their room.
    std::string m_line;
    std::vector<std::string> m_rows;
    size_t m_rowCount = 0;
};

// Prepared pages as delimited records: one per grid line, the field following the horizontal position.
class TfrCSVExport : public TfrTextExport
{
    Q_OBJECT
public:
    explicit TfrCSVExport(QObject *owner = nullptr);

    QChar Delimiter = u';';

    int ShowModal() override;
    void ClearLines() override;
    void OnBeginDoc() override;
    void OnEndPage() override;
    void OnEndDoc() override;
    std::unique_ptr<TfrExportFilter> PageMaker() const override;
    void MakePage(TfrPageOutput &page) override;
    void TakePage(TfrPageOutput &page) override;

protected:
    TfrCSVExport(QObject *owner, bool registerSelf);
    void LayOutPage() override;

private:
    struct EdgeSlot
    {
        int edge = 0;
        int id = -1; // -1 for an empty slot
    };
    // An edge's number, the edges numbered as they first come on the page.
    int EdgeId(int edge);
    // The edge's slot in the table, or the empty slot where it would go.
    EdgeSlot &EdgeSlotOf(int edge);
    // The page's edges by their numbers and the table that finds a number by its edge; for each edge the most texts
    // a line holds at it, then its first column, and the line last seen at it with its texts there so far; each
    // text's edge number, the edges in order and a line's cells. Kept for their room.
    std::vector<EdgeSlot> m_edgeSlots;
    std::vector<int> m_edgeOf, m_most, m_lineAt, m_countAt, m_idOf, m_order;
    std::vector<const TextRec *> m_cells;
    // The left edges of the page's columns, an edge once for every column it has.
    std::vector<int> m_columns;

    // A spreadsheet reads a column by its place in the record: a page whose rows all lack one column's texts, or
    // whose bands stand at other edges, must not move the texts after it to another heading. The pages are held
    // until the last one is made, when the columns of the whole document are known: each run of pages of the same
    // columns, its bytes laid out by them.
    struct HeldPages
    {
        qsizetype End = 0; // where its bytes end in m_held
        std::vector<int> Columns;
    };
    void HoldPage(const QByteArray &bytes, const std::vector<int> &columns);
    // The held bytes from..end, records laid out by `columns`, written with each field in its column of `whole`.
    void WriteInColumns(qsizetype from, qsizetype end, const std::vector<int> &columns, const std::vector<int> &whole);
    // Empties the held pages.
    void ReleaseHeld();
    static constexpr qsizetype KeptHeldRoom = qsizetype(8) << 20, MostHeldAhead = qsizetype(64) << 20;
    QByteArray m_held;
    std::vector<HeldPages> m_heldPages;
    // Where the document starts in the output. The pages of the first run are written as they come as well, as
    // they are the whole document as long as no page of other columns comes: the output is written while the
    // pages are made instead of after them all, and only a document of several runs is written again.
    qint64 m_docStart = 0;
};

// The character a frame code (the directions it joins: 1 up, 2 right, 4 down, 8 left) is written as; 0 for a
// character that is no frame code.
char frFrameChar(int code, bool pseudographic);
