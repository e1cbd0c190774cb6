/*
 * Tests the drawing layer. RecordingCanvas keeps every state and drawing call in order and
 * measures text with the measurer it is given, either a fixed width per character or the font's
 * own metrics. QPainterCanvas paints the same calls through a QPainter. The tests check the
 * recorded calls and text bounds, agree the cached widths and fitsWidth with Qt's metrics, check
 * pixels drawn on images, compare kept text shapes with text shaped on each call, and replay a
 * recording into another canvas.
 */
#include "ReportCanvas.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A pixel size keeps widths and heights in pixels whatever the screen resolution.
QFont pixelFont(int px)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(px);
    return f;
}

TEST(ModelCanvas, RecordsEveryCallInOrderAndMeasuresWithItsMeasurer)
{
    // Each character measures 7, and the spacing of 1 adds one per character: "abcd" is 4 * 7 + 4
    // = 32, and the font height is its pixel size, 13.
    RecordingCanvas c(std::make_shared<FixedWidthMeasurer>(7));
    c.setFont(pixelFont(13), Qt::black);
    c.setCharSpacing(1);
    EXPECT_EQ(c.textWidth(QStringLiteral("abcd")), 4 * 7 + 4);
    EXPECT_EQ(c.fontHeight(), 13);
    c.setPen(Qt::red, 2, Qt::DashLine);
    c.drawLine(QPoint(0, 0), QPoint(10, 0));
    c.setBrush(QBrush(Qt::blue));
    c.fillRect(QRect(1, 2, 3, 4));
    c.save();
    c.setTextRotated(true);
    // The last argument adds 3 to the text's width; drawings() shows it as "+3".
    c.drawText(5, 40, QStringLiteral("ab c"), QRect(0, 0, 50, 50), 3);
    c.restore();
    // restore undoes the rotation set after save, while the red pen set before save stays.
    EXPECT_FALSE(c.textRotated());
    EXPECT_EQ(c.penColor(), QColor(Qt::red));
    c.drawText(5, 6, QStringLiteral("xy"), QRect(0, 0, 50, 50));

    // drawings() lists only the drawing calls, the state calls being left out.
    EXPECT_EQ(c.drawings(), QStringList({"line 0,0 10,0", "fill 1,2 3x4 #0000ff", "text90 5,40 'ab c' +3",
                                         "text 5,6 'xy'"}));
    // records() holds the state calls too, so the turned text is the ninth: setFont,
    // setCharSpacing, setPen, drawLine, setBrush, fillRect, save and setTextRotated come before
    // it. Its length is 4 * 7 + 4 + 3 = 35 and its thickness the font height, 13.
    const CanvasRecord &turned = c.records().at(8);
    ASSERT_EQ(turned.kind, CanvasRecord::Text);
    // Turned text reads upwards from its position: its cell lies above it.
    EXPECT_EQ(turned.bounds, QRect(5, 40 - (4 * 8 + 3), 13, 4 * 8 + 3));
    // "xy" is 2 * 7 + 2 = 16 wide and 13 tall, from its position downwards.
    EXPECT_EQ(c.records().back().bounds, QRect(5, 6, 16, 13));
}

TEST(ModelCanvas, DefaultMeasurerUsesTheFontPixelSize)
{
    FontMetricsMeasurer m;
    const double small = m.textWidth(pixelFont(10), QStringLiteral("WWWW"));
    const double large = m.textWidth(pixelFont(20), QStringLiteral("WWWW"));
    EXPECT_GT(small, 0);
    // The tolerance allows for hinting, which keeps widths from scaling exactly.
    EXPECT_NEAR(large / small, 2.0, 0.2);

    // Widths are kept per font and text: the same texts in more fonts than are kept, taken twice in turn, still
    // measure as the font's own metrics do.
    for (int pass = 0; pass < 2; ++pass)
        for (int px : { 11, 13, 15 })
            for (bool bold : { false, true })
                for (const QString &text : { QStringLiteral("WWWW"), QStringLiteral("iiii"), QStringLiteral("WWWW ") }) {
                    QFont font = pixelFont(px);
                    font.setBold(bold);
                    // The second pass asks again for widths already measured, so a kept width and
                    // one measured afresh must both equal Qt's.
                    EXPECT_DOUBLE_EQ(m.textWidth(font, text), QFontMetricsF(font).horizontalAdvance(text))
                        << px << (bold ? " bold " : " ") << text.toStdString();
                }
}

// Whether a line fits is told without shaping where it plainly does: the answer must still be the measured one,
// at every width about the line's own, with spacing, in kerned fonts and for characters shaped in context.
TEST(ModelCanvas, ALineFitsAWidthExactlyWhenItsMeasuredWidthDoes)
{
    // The texts cover Cyrillic, kerning pairs, ligatures, combining marks, a tab with a soft
    // hyphen and a zero-width space, mixed scripts with right-to-left text, one character and the
    // empty text.
    const QStringList texts = { QStringLiteral("Иванова Татьяна Владимировна"), QStringLiteral("AVATAR Type. Yo, WAVE"),
        QStringLiteral("ул. Ленина, д. 5, кв. 12 — «Ёлка» №7"), QStringLiteral("office ffi fl"),
        QStringLiteral("й с\u0306 е\u0301"), QStringLiteral("a\tb\u00ADc\u200Bd"), QStringLiteral("漢字 and עברית"),
        QStringLiteral("W"), QString() };
    RecordingCanvas c(std::make_shared<FontMetricsMeasurer>());
    for (const QString &family : { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Serif") })
        for (int px : { 8, 13, 24 })
            for (int spacing : { 0, 2 })
                for (const QString &text : texts) {
                    QFont font(family);
                    font.setPixelSize(px);
                    font.setItalic(px == 24);
                    c.setFont(font, Qt::black);
                    c.setCharSpacing(spacing);
                    const int width = c.textWidth(text);
                    // The limits run from just under the width to well over it, on both sides of
                    // the edge where a shortcut could answer without measuring.
                    for (int limit = width - 3; limit <= width + 3 + 2 * px; ++limit)
                        EXPECT_EQ(c.fitsWidth(text, limit), width <= limit)
                            << family.toStdString() << ' ' << px << "px spacing " << spacing << " width " << width
                            << " limit " << limit << ": " << text.toStdString();
                }
}

TEST(ModelCanvas, PaintsLinesRectanglesAndTextOnAnImage)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QPainterCanvas c(&painter);
        c.setPen(Qt::black, 1, Qt::SolidLine);
        c.drawLine(QPoint(5, 5), QPoint(15, 5));
        c.drawLine(QPoint(5, 10), QPoint(5, 20));
        c.setBrush(QBrush(Qt::red));
        c.fillRect(QRect(30, 5, 10, 10));
        c.setFont(pixelFont(16), Qt::blue);
        // The clip rectangle is only 6 pixels wide, narrower than the two glyphs.
        c.drawText(20, 20, QStringLiteral("██"), QRect(20, 20, 6, 30));
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(14, 5), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white)); // the end point is left out
    EXPECT_EQ(image.pixelColor(5, 19), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(30, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(39, 14), QColor(Qt::red));
    // A 10 by 10 fill from 30,5 covers 30 to 39 and 5 to 14 only.
    EXPECT_EQ(image.pixelColor(40, 15), QColor(Qt::white));
    // Text is clipped to its rectangle.
    bool blueInside = false, blueOutside = false;
    for (int y = 20; y < 40; ++y) {
        for (int x = 20; x < 60; ++x) {
            const QColor px = image.pixelColor(x, y);
            // Thresholds rather than exact colours, since the glyph edges are antialiased.
            const bool blue = px.blue() > 150 && px.red() < 100;
            (x < 26 ? blueInside : blueOutside) |= blue;
        }
    }
    EXPECT_TRUE(blueInside);
    EXPECT_FALSE(blueOutside);
}

TEST(ModelCanvas, KeptTextShapesPaintWhatShapingEachTimePaints)
{
    // The screen keeps each text's shape; a printer canvas shapes every text as it comes. Both on the same image
    // must give the same pixels, for texts drawn once and again, and for the same text in another font, spacing
    // or direction right after it.
    struct Case
    {
        const char *name;
        QString text;
        int px;
        int style; // 1 bold, 2 italic, 4 underline
        int spacing;
        int extra;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"plain", "Итого: 1 234,56", 13, 0, 0, 0, false},
        {"same text, larger", "Итого: 1 234,56", 20, 0, 0, 0, false},
        {"bold italic", "Итого: 1 234,56", 13, 3, 0, 0, false},
        {"spaced", "Итого: 1 234,56", 13, 0, 2, 0, false},
        {"underlined", "Итого: 1 234,56", 13, 4, 0, 0, false},
        {"justified", "aa bb  cc", 13, 0, 0, 17, false},
        {"right to left", "abc עברית 123", 13, 0, 0, 0, true},
        {"left to right again", "abc עברית 123", 13, 0, 0, 0, false},
        {"a glyph from another font", "x \U0001F600 y", 21, 0, 0, 0, false},
        {"a tab and line breaks", "a\tb\nc\u2028d", 13, 0, 0, 0, false},
        {"clipped", "WWWWWWWWWWWWWWWWWWWW", 16, 0, 0, 0, false},
    };
    auto fontOf = [](const Case &c) {
        QFont font = pixelFont(c.px);
        font.setBold(c.style & 1);
        font.setItalic(c.style & 2);
        font.setUnderline(c.style & 4);
        return font;
    };
    // The clip is narrower than the image so that the "clipped" case is cut short.
    const QRect clip(5, 5, 150, 30);
    auto image = [] {
        QImage image(220, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    };
    auto paint = [&](const Case &c, bool forPrinter, int times) {
        QImage result = image();
        QPainter painter(&result);
        QPainterCanvas canvas(&painter, forPrinter);
        canvas.setFont(fontOf(c), Qt::darkBlue);
        canvas.setCharSpacing(c.spacing);
        for (int i = 0; i < times; ++i)
            canvas.drawText(7, 9, c.text, clip, c.extra, c.rightToLeft);
        return result;
    };
    // Unjustified text straight through the painter, so that a fault both canvases share shows too.
    auto painted = [&](const Case &c) {
        QImage result = image();
        QPainter painter(&result);
        QFont font = fontOf(c);
        font.setLetterSpacing(QFont::AbsoluteSpacing, c.spacing);
        painter.setClipRect(clip);
        painter.setFont(font);
        painter.setPen(QColor(Qt::darkBlue));
        painter.translate(7, 9);
        if (c.rightToLeft)
            painter.setLayoutDirection(Qt::RightToLeft);
        // The baseline is put at the ascent, so the text's top lies at the position given, where
        // the canvas is expected to put it.
        painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), c.text);
        return result;
    };
    for (const Case &c : cases) {
        // Justified text has no plain painter equivalent, so the printer canvas, which shapes each
        // time, is the reference for it.
        const QImage shaped = c.extra == 0 ? painted(c) : paint(c, true, 1);
        EXPECT_EQ(paint(c, true, 1), shaped) << c.name << ", on a printer";
        EXPECT_EQ(paint(c, false, 1), shaped) << c.name;
        EXPECT_EQ(paint(c, false, 1), shaped) << c.name << ", drawn again";
        // Three draws on one spot build up antialiased edges, so both canvases must agree on the
        // result of repeated drawing as well.
        EXPECT_EQ(paint(c, false, 3), paint(c, true, 3)) << c.name << ", three times over";
    }
}

TEST(ModelCanvas, ReplayGivesTheSameDrawing)
{
    RecordingCanvas rec;
    rec.setPen(Qt::green, 1, Qt::SolidLine);
    rec.drawLine(QPoint(1, 1), QPoint(1, 8));
    rec.setBrush(QBrush(Qt::black));
    rec.drawPolygon(QPolygon({QPoint(4, 4), QPoint(9, 4), QPoint(9, 9)}));
    RecordingCanvas copy;
    // Replaying into a second recording canvas must reproduce the same list of drawings.
    rec.replay(copy);
    EXPECT_EQ(copy.drawings(), rec.drawings());
}

} // namespace
