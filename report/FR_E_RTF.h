#pragma once

#include "FR_E_TXT.h"

#include <QByteArray>
#include <QStringList>

#include <string>

// Prepared pages as a Rich Text document: each grid line a paragraph with its texts at tab stops, or a table
// row with a cell per text; pictures as positioned frames; pages separated by page breaks.
class TfrRTFExport : public TfrTextExport
{
    Q_OBJECT
public:
    explicit TfrRTFExport(QObject *owner = nullptr);

    bool ExportBitmaps = false;
    bool ConvertToTable = false;

    int ShowModal() override;
    void OnBeginDoc() override;
    void OnData(int x, int y, TfrView *view) override;
    void OnEndPage() override;
    void OnEndDoc() override;
    std::unique_ptr<TfrExportFilter> PageMaker() const override;
    void MakePage(TfrPageOutput &page) override;
    void TakePage(TfrPageOutput &page) override;

private:
    TfrRTFExport(QObject *owner, bool registerSelf);

    struct Picture
    {
        int x, y, w, h;
        int gw, gh;
        QByteArray bmp; // a BMP file
    };
    // A horizontal place on the page, in twips from the left margin; a length in twips.
    int Twips(double p) const;
    // Twips of a text's X, which the page's texts mostly share with others.
    int TextTwips(int x);
    int TwipsLength(double length) const;
    void WritePicture(QByteArray &b, const Picture &p);
    // The document's next page, begun with a page break after an earlier page when breaks are asked for, with room
    // for `room` bytes.
    QByteArray &BodyPage(qsizetype room);
    // The page's pictures and lines, after what b holds.
    void LayOutPage(QByteArray &b);
    // The font table's number of a text's font, and of a font's name.
    int FontNumber(int font);
    int TableFont(const QString &name);
    CodePage TextCodePage() const override;
    int ColorNumber(int color);

    QStringList m_fonts;
    // Per font of the texts, its number in the table, -1 before its first use.
    std::vector<int> m_fontNumbers;
    std::vector<int> m_colors;
    std::vector<Picture> m_pictures;
    // The document's pages; the font and colour tables that come first are known only after the last.
    std::vector<QByteArray> m_body;
    // Room for a line's tab stops or cells, and for its texts, kept between lines.
    std::string m_prefix, m_content;
    // On a page maker, the page's references to the tables; null on the run's own filter.
    std::vector<TfrPageOutput::Reference> *m_references = nullptr;
    // The document's numbers of a page's own fonts and colours, while the page is taken.
    std::vector<int> m_fontsTaken, m_colorsTaken;
    // The paper, orientation and margins of the report's page, and its left margin in page units.
    QByteArray m_paper;
    double m_marginLeft = 0;
};

// Text for a document that declares code page 1251: "\", "{" and "}" escaped, anything beyond 7-bit ASCII
// as \'xx of its 1251 byte.
QByteArray frRtfText(const QString &text);
