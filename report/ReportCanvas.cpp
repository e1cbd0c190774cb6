#include "ReportCanvas.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <tuple>

namespace {

std::shared_ptr<TextMeasurer> &measurerSlot()
{
    static std::shared_ptr<TextMeasurer> slot;
    return slot;
}

// Kept texts are looked up on every paint: a plain hash of their UTF-16 units serves a cache and costs far less than
// the seeded hash of QHash.
struct TextHash
{
    size_t operator()(const QString &text) const noexcept
    {
        return std::hash<std::u16string_view>{}(
            std::u16string_view(reinterpret_cast<const char16_t *>(text.constData()), size_t(text.size())));
    }
};

int blankCount(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        if (c == u' ' || c == QChar(0xA0))
            ++n;
    return n;
}

// The cell of a text of that size turned counter-clockwise by the angle about its position.
QRect textBounds(int x, int y, int width, int height, int angle)
{
    switch (((angle % 360) + 360) % 360) {
    case 90: return QRect(x, y - width, height, width);
    case 180: return QRect(x - width, y - height, width, height);
    case 270: return QRect(x - height, y, height, width);
    default: return QRect(x, y, width, height);
    }
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString pointText(const QPoint &p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

} // namespace

namespace {

// Characters whose width in a line is their own advances and the kerning of each pair: the letters, digits and
// punctuation of Latin, Greek and Cyrillic text, dashes, quotes and signs such as "№". Not the controls, combining
// marks, the soft hyphen or invisible format characters, which shaping treats in context.
bool plainlySpaced(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD)
        return false;
    if (c < 0x300)
        return true;
    if (c < 0x370)
        return false;
    if (c < 0x483)
        return true;
    if (c < 0x48A)
        return false;
    if (c < 0x500)
        return true;
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || (c >= 0x2100 && c <= 0x214F);
}

// What one font measured so far.
struct Measured
{
    Measured(const QFont &f, const QFont &unspaced)
        : font(f)
        , metrics(unspaced)
        , estimates(unspaced.capitalization() == QFont::MixedCase && unspaced.wordSpacing() == 0)
        , margin(metrics.height())
    {
    }

    double advance(char16_t c)
    {
        double &kept = c < LowChars ? lowAdvances[c] : highAdvances.try_emplace(c, -1.0).first->second;
        if (kept < 0)
            kept = metrics.horizontalAdvance(QChar(c));
        return kept;
    }

    double kern(char16_t a, char16_t b)
    {
        const quint32 key = (quint32(a) << 16) | b;
        if (const auto found = kerning.find(key); found != kerning.end())
            return found->second;
        if (kerning.size() >= PairsPerFont)
            kerning.clear();
        const QChar pair[2] = { QChar(a), QChar(b) };
        const double k = metrics.horizontalAdvance(QString(pair, 2)) - advance(a) - advance(b);
        kerning.emplace(key, k);
        return k;
    }

    static constexpr char16_t LowChars = 0x500;
    static constexpr size_t PairsPerFont = 1 << 16;
    QFont font;
    QFontMetricsF metrics;
    std::unordered_map<QString, double, TextHash> widths;
    // A line's width told from these is off the shaped width by a fraction of the font's height at most (ligatures,
    // contextual kerning): within a margin of the whole height it is told without shaping, beyond it shaped.
    bool estimates;
    double margin;
    std::vector<double> lowAdvances = std::vector<double>(LowChars, -1.0);
    std::unordered_map<char16_t, double> highAdvances;
    std::unordered_map<quint32, double> kerning;
};

// Text is measured in runs of one font, and a page drawn again measures the same texts again: the metrics of the
// last few fonts are kept with the widths they gave, as shaping text is most of the cost of drawing.
Measured &measuredFor(const QFont &font)
{
    constexpr size_t Fonts = 4;
    thread_local std::vector<std::unique_ptr<Measured>> recent;
    auto found = std::find_if(recent.begin(), recent.end(), [&font](const auto &m) { return m->font == font; });
    if (found == recent.end()) {
        if (recent.size() == Fonts)
            recent.pop_back();
        QFont f(font);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        recent.insert(recent.begin(), std::make_unique<Measured>(font, f));
        found = recent.begin();
    } else if (found != recent.begin()) {
        std::rotate(recent.begin(), found, found + 1);
        found = recent.begin();
    }
    return **found;
}

} // namespace

double FontMetricsMeasurer::textWidth(const QFont &font, const QString &text) const
{
    constexpr size_t WidthsPerFont = 4096;
    Measured &m = measuredFor(font);
    if (const auto width = m.widths.find(text); width != m.widths.end())
        return width->second;
    if (m.widths.size() >= WidthsPerFont)
        m.widths.clear();
    const double width = m.metrics.horizontalAdvance(text);
    m.widths.emplace(text, width);
    return width;
}

bool FontMetricsMeasurer::narrowerThan(const QFont &font, const QString &text, double limit) const
{
    // Most lines of a wrapping column are well inside it: told from their characters' advances, they are not
    // shaped at all. Only a line near the limit, or of characters shaped in context, is measured whole.
    Measured &m = measuredFor(font);
    if (m.estimates) {
        double estimate = 0;
        char16_t previous = 0;
        bool plain = true;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (!plainlySpaced(c) || estimate + m.margin >= limit) {
                plain = false;
                break;
            }
            estimate += m.advance(c);
            if (previous)
                estimate += m.kern(previous, c);
            previous = c;
        }
        if (plain && estimate + m.margin < limit)
            return true;
    }
    return textWidth(font, text) < limit;
}

double FixedWidthMeasurer::textWidth(const QFont &, const QString &text) const
{
    return m_charWidth * text.size();
}

void setDefaultTextMeasurer(std::shared_ptr<TextMeasurer> measurer)
{
    measurerSlot() = std::move(measurer);
}

std::shared_ptr<TextMeasurer> defaultTextMeasurer()
{
    if (!measurerSlot())
        measurerSlot() = std::make_shared<FontMetricsMeasurer>();
    return measurerSlot();
}

ReportCanvas::ReportCanvas(std::shared_ptr<TextMeasurer> measurer)
    : m_measurer(measurer ? std::move(measurer) : defaultTextMeasurer())
{
    m_font.setPixelSize(13);
}

void ReportCanvas::setPen(const QColor &color, int width, Qt::PenStyle style)
{
    m_penColor = color;
    m_penWidth = width;
    m_penStyle = style;
}

void ReportCanvas::setBrush(const QBrush &brush)
{
    m_brush = brush;
}

void ReportCanvas::setFont(const QFont &font, const QColor &color)
{
    m_font = font;
    m_fontColor = color;
}

void ReportCanvas::setCharSpacing(int pixels)
{
    m_charSpacing = pixels;
}

void ReportCanvas::setTextAngle(int degrees)
{
    m_angle = degrees;
}

void ReportCanvas::save()
{
    m_saved.push_back({m_penColor, m_penWidth, m_penStyle, m_brush, m_font, m_fontColor, m_charSpacing, m_angle});
}

void ReportCanvas::restore()
{
    if (m_saved.empty())
        return;
    // Every text laid out saves and restores: the kept state is moved back, not copied.
    State &s = m_saved.back();
    m_penColor = s.penColor;
    m_penWidth = s.penWidth;
    m_penStyle = s.penStyle;
    m_brush = std::move(s.brush);
    m_font = std::move(s.font);
    m_fontColor = s.fontColor;
    m_charSpacing = s.charSpacing;
    m_angle = s.angle;
    m_saved.pop_back();
}

int ReportCanvas::textWidth(const QString &text) const
{
    return int(std::lround(m_measurer->textWidth(m_font, text))) + m_charSpacing * int(text.size());
}

bool ReportCanvas::fitsWidth(const QString &text, int width) const
{
    // A rounded width plus the spacing is within the width exactly when the width itself is below it by more than
    // half a pixel: widths are never negative, and a half rounds up.
    return m_measurer->narrowerThan(m_font, text, width - double(m_charSpacing) * double(text.size()) + 0.5);
}

int ReportCanvas::fontHeight() const
{
    return m_font.pixelSize() > 0 ? m_font.pixelSize() : int(std::lround(m_font.pointSizeF() * 96 / 72));
}

// --- QPainterCanvas

QPainterCanvas::QPainterCanvas(QPainter *painter, bool forPrinter, std::shared_ptr<TextMeasurer> measurer)
    : ReportCanvas(std::move(measurer)), m_painter(painter), m_forPrinter(forPrinter)
{
}

void QPainterCanvas::applyPen()
{
    QPen pen(penColor(), std::max(1, penWidth()), penStyle(), Qt::FlatCap, Qt::MiterJoin);
    m_painter->setPen(penWidth() <= 0 && penStyle() == Qt::SolidLine ? QPen(Qt::NoPen) : pen);
}

void QPainterCanvas::fillRect(const QRect &rect)
{
    if (brush().style() != Qt::NoBrush)
        m_painter->fillRect(rect, brush());
}

void QPainterCanvas::drawRect(const QRect &rect)
{
    fillRect(rect);
    applyPen();
    m_painter->setBrush(Qt::NoBrush);
    // The outline covers the rectangle's pixels up to, not including, its right and bottom edges.
    m_painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

void QPainterCanvas::drawLine(const QPoint &from, const QPoint &to)
{
    if (penWidth() <= 1 && penStyle() == Qt::SolidLine) {
        // Thin lines: fill the covered pixels so the result does not depend on antialiasing.
        if (from.y() == to.y()) {
            m_painter->fillRect(QRect(QPoint(std::min(from.x(), to.x() + 1), from.y()),
                                      QSize(std::abs(to.x() - from.x()), 1)),
                                penColor());
            return;
        }
        if (from.x() == to.x()) {
            m_painter->fillRect(QRect(QPoint(from.x(), std::min(from.y(), to.y() + 1)),
                                      QSize(1, std::abs(to.y() - from.y()))),
                                penColor());
            return;
        }
    }
    applyPen();
    // Pixel centres; a line from a to b leaves out b, so stop half a pixel short along the line.
    QPointF a(from.x() + 0.5, from.y() + 0.5), b(to.x() + 0.5, to.y() + 0.5);
    QPointF d = b - a;
    double len = std::hypot(d.x(), d.y());
    if (len > 0)
        b -= d / len * 0.5;
    m_painter->drawLine(a, b);
}

void QPainterCanvas::drawPolygon(const QPolygon &points)
{
    applyPen();
    m_painter->setBrush(brush());
    m_painter->drawPolygon(points);
}

namespace {

// A page is painted again and again with the same texts in the same few fonts, and shaping a text is most of the
// cost of drawing it: each text is shaped once per font and kept with its glyph positions. Kept shapes are drawn
// only where they give the very pixels the painter's own text drawing gives: unturned text on the raster engine at
// whole-pixel positions, laid out in the painter's direction, in a font without lines through or under it, whose
// glyphs all sit on the font's own baseline.
class ShapedTexts
{
public:
    struct Font
    {
        QFont base;
        int spacing = 0;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        QFont spaced;
        qreal ascent = 0;
        bool keepsShapes = false;
        std::unordered_map<QString, std::optional<QStaticText>, TextHash> texts;
    };

    static ShapedTexts &instance()
    {
        static ShapedTexts texts;
        return texts;
    }

    static Font make(const QFont &base, int spacing, Qt::LayoutDirection direction, bool keepsShapes)
    {
        QFont spaced(base);
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        const bool lined = base.underline() || base.strikeOut() || base.overline();
        return Font{base, spacing, direction, spaced, QFontMetricsF(spaced).ascent(), keepsShapes && !lined, {}};
    }

    // The font of a run of texts; consecutive texts mostly share one.
    Font &font(const QFont &base, int spacing, Qt::LayoutDirection direction, bool keepsShapes)
    {
        auto found = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Font &f) {
            return f.spacing == spacing && f.direction == direction && f.keepsShapes == keepsShapes && f.base == base;
        });
        if (found == m_fonts.end()) {
            if (!m_letGoAtExit) {
                // Fonts and shapes hold font engines: they are let go while the application still has its fonts.
                qAddPostRoutine([] {
                    instance().m_fonts.clear();
                    instance().m_kept = 0;
                    instance().m_letGoAtExit = false;
                });
                m_letGoAtExit = true;
            }
            if (m_fonts.size() == Fonts) {
                m_kept -= m_fonts.back().texts.size();
                m_fonts.pop_back();
            }
            m_fonts.insert(m_fonts.begin(), make(base, spacing, direction, keepsShapes));
        } else if (found != m_fonts.begin()) {
            std::rotate(m_fonts.begin(), found, found + 1);
        }
        return m_fonts.front();
    }

    // The text shaped in the font, or null where it has to be drawn as it comes.
    const QStaticText *shaped(Font &font, const QString &text)
    {
        if (!font.keepsShapes)
            return nullptr;
        if (auto kept = font.texts.find(text); kept != font.texts.end())
            return kept->second ? &*kept->second : nullptr;
        if (m_kept >= Texts)
            clear();
        std::optional<QStaticText> shape;
        if (onOneLineOnItsBaseline(font, text)) {
            shape.emplace(text);
            shape->setTextFormat(Qt::PlainText);
            QTextOption option;
            option.setTextDirection(font.direction);
            shape->setTextOption(option);
            shape->setPerformanceHint(QStaticText::AggressiveCaching);
            shape->prepare(QTransform(), font.spaced);
        }
        ++m_kept;
        const auto kept = font.texts.emplace(text, std::move(shape)).first;
        return kept->second ? &*kept->second : nullptr;
    }

    void clear()
    {
        for (Font &f : m_fonts)
            f.texts.clear();
        m_kept = 0;
    }

private:
    ShapedTexts() = default;

    // A line separator would lay the text out on more lines and control characters are left to the painter's own
    // drawing; a glyph from a fallback font with a taller ascent would move the whole line down.
    static bool onOneLineOnItsBaseline(const Font &font, const QString &text)
    {
        for (QChar c : text)
            if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return false;
        QTextLayout layout(text, font.spaced);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return line.isValid() && line.ascent() == font.ascent;
    }

    static constexpr size_t Fonts = 8;
    static constexpr size_t Texts = 8192;
    std::vector<Font> m_fonts;
    size_t m_kept = 0;
    bool m_letGoAtExit = false;
};

bool onTheApplicationsThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool onAnImageAtWholePixels(QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
           && t.type() <= QTransform::TxTranslate
           && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

} // namespace

void QPainterCanvas::drawText(int x, int y, const QString &text, const QRect &clip, int extra, bool rightToLeft)
{
    // The kept shapes and fonts serve the application's thread; drawing elsewhere makes its font each time.
    const bool shared = onTheApplicationsThread();
    const bool keepsShapes = shared && !m_forPrinter && textAngle() == 0 && onAnImageAtWholePixels(*m_painter);
    const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : m_painter->layoutDirection();
    ShapedTexts &shapes = ShapedTexts::instance();
    std::optional<ShapedTexts::Font> own;
    ShapedTexts::Font &shapeFont = shared ? shapes.font(font(), charSpacing(), direction, keepsShapes)
                                          : own.emplace(ShapedTexts::make(font(), charSpacing(), direction, false));
    m_painter->save();
    m_painter->setClipRect(clip);
    m_painter->setFont(shapeFont.spaced);
    m_painter->setPen(fontColor());
    m_painter->translate(x, y);
    if (textAngle() != 0)
        m_painter->rotate(-textAngle());
    const qreal ascent = shapeFont.ascent;
    auto draw = [&](qreal at, const QString &s) {
        if (const QStaticText *shaped = shapes.shaped(shapeFont, s))
            m_painter->drawStaticText(QPointF(at, 0), *shaped);
        else
            m_painter->drawText(QPointF(at, ascent), s);
    };
    const int blanks = extra > 0 ? blankCount(text) : 0;
    if (rightToLeft)
        m_painter->setLayoutDirection(Qt::RightToLeft);
    if (blanks == 0) {
        draw(0, text);
    } else {
        // Justified: the extra pixels go to the blanks, the first ones getting the remainder.
        double pos = 0;
        int given = 0, seen = 0;
        QString word;
        auto flush = [&] {
            if (!word.isEmpty()) {
                draw(pos, word);
                pos += textWidth(word);
                word.clear();
            }
        };
        for (QChar c : text) {
            if (c == u' ' || c == QChar(0xA0)) {
                flush();
                ++seen;
                const int share = extra * seen / blanks - given;
                given += share;
                pos += textWidth(QString(c)) + share;
            } else {
                word += c;
            }
        }
        flush();
    }
    m_painter->restore();
}

void QPainterCanvas::drawImage(const QRect &target, const QImage &image)
{
    m_painter->drawImage(target, image);
}

// --- RecordingCanvas

RecordingCanvas::RecordingCanvas(std::shared_ptr<TextMeasurer> measurer, bool forPrinter)
    : ReportCanvas(std::move(measurer)), m_forPrinter(forPrinter)
{
}

void RecordingCanvas::setPen(const QColor &color, int width, Qt::PenStyle style)
{
    ReportCanvas::setPen(color, width, style);
    CanvasRecord r(CanvasRecord::Pen);
    r.color = color;
    r.value = width;
    r.style = int(style);
    m_records.push_back(r);
}

void RecordingCanvas::setBrush(const QBrush &brush)
{
    ReportCanvas::setBrush(brush);
    CanvasRecord r(CanvasRecord::Brush);
    r.color = brush.color();
    r.style = int(brush.style());
    r.brush = brush;
    m_records.push_back(r);
}

void RecordingCanvas::setFont(const QFont &font, const QColor &color)
{
    ReportCanvas::setFont(font, color);
    CanvasRecord r(CanvasRecord::Font);
    r.text = font.family();
    r.color = color;
    r.value = fontHeight();
    r.style = (font.bold() ? 2 : 0) | (font.italic() ? 1 : 0) | (font.underline() ? 4 : 0)
              | (font.strikeOut() ? 8 : 0);
    r.font = font;
    m_records.push_back(r);
}

void RecordingCanvas::setCharSpacing(int pixels)
{
    ReportCanvas::setCharSpacing(pixels);
    CanvasRecord r(CanvasRecord::CharSpacing);
    r.value = pixels;
    m_records.push_back(r);
}

void RecordingCanvas::setTextAngle(int degrees)
{
    ReportCanvas::setTextAngle(degrees);
    CanvasRecord r(CanvasRecord::Rotation);
    r.value = degrees;
    m_records.push_back(r);
}

void RecordingCanvas::save()
{
    ReportCanvas::save();
    m_records.emplace_back(CanvasRecord::Save);
}

void RecordingCanvas::restore()
{
    ReportCanvas::restore();
    m_records.emplace_back(CanvasRecord::Restore);
}

void RecordingCanvas::fillRect(const QRect &rect)
{
    CanvasRecord r(CanvasRecord::FillRect);
    r.rect = rect;
    r.color = brush().color();
    r.style = int(brush().style());
    r.brush = brush();
    m_records.push_back(r);
}

void RecordingCanvas::drawRect(const QRect &rect)
{
    CanvasRecord r(CanvasRecord::DrawRect);
    r.rect = rect;
    r.color = penColor();
    r.value = penWidth();
    r.style = int(penStyle());
    r.brush = brush();
    m_records.push_back(r);
}

void RecordingCanvas::drawLine(const QPoint &from, const QPoint &to)
{
    CanvasRecord r(CanvasRecord::Line);
    r.p1 = from;
    r.p2 = to;
    r.color = penColor();
    r.value = penWidth();
    r.style = int(penStyle());
    m_records.push_back(r);
}

void RecordingCanvas::drawPolygon(const QPolygon &points)
{
    CanvasRecord r(CanvasRecord::Polygon);
    r.points = points;
    r.color = penColor();
    r.brush = brush();
    m_records.push_back(r);
}

void RecordingCanvas::drawText(int x, int y, const QString &text, const QRect &clip, int extra, bool rightToLeft)
{
    CanvasRecord r(CanvasRecord::Text);
    r.p1 = QPoint(x, y);
    r.text = text;
    r.rect = clip;
    r.value = extra;
    r.style = (rightToLeft ? 1 : 0) | (textRotated() ? 2 : 0);
    r.color = fontColor();
    r.font = font();
    r.bounds = textBounds(x, y, textWidth(text) + extra, fontHeight(), textAngle());
    m_records.push_back(r);
}

void RecordingCanvas::drawImage(const QRect &target, const QImage &image)
{
    CanvasRecord r(CanvasRecord::Image);
    r.rect = target;
    r.image = image;
    m_records.push_back(r);
}

QString CanvasRecord::toString() const
{
    switch (kind) {
    case Save:
        return QStringLiteral("save");
    case Restore:
        return QStringLiteral("restore");
    case Pen:
        return QStringLiteral("pen %1 %2 %3").arg(color.name()).arg(value).arg(style);
    case Brush:
        return QStringLiteral("brush %1 %2").arg(color.name()).arg(style);
    case Font:
        return QStringLiteral("font %1 %2 %3").arg(text).arg(value).arg(style);
    case CharSpacing:
        return QStringLiteral("spacing %1").arg(value);
    case Rotation:
        return QStringLiteral("rotation %1").arg(value);
    case FillRect:
        return QStringLiteral("fill %1 %2").arg(rectText(rect), color.name());
    case DrawRect:
        return QStringLiteral("rect %1").arg(rectText(rect));
    case Line:
        return QStringLiteral("line %1 %2").arg(pointText(p1), pointText(p2));
    case Polygon: {
        QStringList pts;
        for (const QPoint &p : points)
            pts << pointText(p);
        return QStringLiteral("polygon ") + pts.join(u' ');
    }
    case Text:
        return QStringLiteral("text%1 %2 '%3'%4")
            .arg(style & 2 ? QStringLiteral("90") : QString(), pointText(p1), text,
                 value ? QStringLiteral(" +%1").arg(value) : QString());
    case Image:
        return QStringLiteral("image %1").arg(rectText(rect));
    }
    return QString();
}

QStringList RecordingCanvas::drawings() const
{
    QStringList out;
    for (const CanvasRecord &r : m_records)
        if (r.kind >= CanvasRecord::FillRect)
            out << r.toString();
    return out;
}

QStringList RecordingCanvas::texts() const
{
    QStringList out;
    for (const CanvasRecord &r : m_records)
        if (r.kind == CanvasRecord::Text)
            out << r.toString();
    return out;
}

void RecordingCanvas::replay(ReportCanvas &target) const
{
    for (const CanvasRecord &r : m_records) {
        switch (r.kind) {
        case CanvasRecord::Save: target.save(); break;
        case CanvasRecord::Restore: target.restore(); break;
        case CanvasRecord::Pen: target.setPen(r.color, r.value, Qt::PenStyle(r.style)); break;
        case CanvasRecord::Brush: target.setBrush(r.brush); break;
        case CanvasRecord::Font: target.setFont(r.font, r.color); break;
        case CanvasRecord::CharSpacing: target.setCharSpacing(r.value); break;
        case CanvasRecord::Rotation: target.setTextAngle(r.value); break;
        case CanvasRecord::FillRect: target.fillRect(r.rect); break;
        case CanvasRecord::DrawRect: target.drawRect(r.rect); break;
        case CanvasRecord::Line: target.drawLine(r.p1, r.p2); break;
        case CanvasRecord::Polygon: target.drawPolygon(r.points); break;
        case CanvasRecord::Text: target.drawText(r.p1.x(), r.p1.y(), r.text, r.rect, r.value, r.style & 1); break;
        case CanvasRecord::Image: target.drawImage(r.rect, r.image); break;
        }
    }
}

void RecordingCanvas::replay(ReportCanvas &target, const QSize &recorded, const QRect &into) const
{
    const double kx = recorded.width() > 0 ? double(into.right() - into.left()) / recorded.width() : 1;
    const double ky = recorded.height() > 0 ? double(into.bottom() - into.top()) / recorded.height() : 1;
    auto x = [&](int v) { return into.left() + int(std::lround(v * kx)); };
    auto y = [&](int v) { return into.top() + int(std::lround(v * ky)); };
    auto point = [&](const QPoint &p) { return QPoint(x(p.x()), y(p.y())); };
    auto rect = [&](const QRect &r) { return QRect(point(r.topLeft()), point(r.topLeft() + QPoint(r.width(), r.height()))).adjusted(0, 0, -1, -1); };
    auto length = [](int v, double k) { return v > 0 ? std::max(1, int(std::lround(v * k))) : v; };
    // A font's height runs across its text: vertical on the page for level text, horizontal for turned text.
    QFont font;
    QColor fontColor;
    int angle = 0;
    std::vector<std::tuple<QFont, QColor, int>> saved;
    auto applyFont = [&] {
        QFont f = font;
        if (f.pixelSize() > 0)
            f.setPixelSize(length(f.pixelSize(), angle % 180 != 0 ? kx : ky));
        target.setFont(f, fontColor);
    };
    for (const CanvasRecord &r : m_records) {
        switch (r.kind) {
        case CanvasRecord::Save:
            target.save();
            saved.push_back({font, fontColor, angle});
            break;
        case CanvasRecord::Restore:
            target.restore();
            if (!saved.empty()) {
                std::tie(font, fontColor, angle) = saved.back();
                saved.pop_back();
            }
            break;
        case CanvasRecord::Pen: target.setPen(r.color, length(r.value, std::min(kx, ky)), Qt::PenStyle(r.style)); break;
        case CanvasRecord::Brush: target.setBrush(r.brush); break;
        case CanvasRecord::Font:
            font = r.font;
            fontColor = r.color;
            applyFont();
            break;
        case CanvasRecord::CharSpacing: target.setCharSpacing(int(std::lround(r.value * kx))); break;
        case CanvasRecord::Rotation:
            angle = r.value;
            target.setTextAngle(angle);
            applyFont();
            break;
        case CanvasRecord::FillRect: target.fillRect(rect(r.rect)); break;
        case CanvasRecord::DrawRect: target.drawRect(rect(r.rect)); break;
        case CanvasRecord::Line: target.drawLine(point(r.p1), point(r.p2)); break;
        case CanvasRecord::Polygon: {
            QPolygon points;
            for (const QPoint &p : r.points)
                points << point(p);
            target.drawPolygon(points);
            break;
        }
        case CanvasRecord::Text:
            target.drawText(x(r.p1.x()), y(r.p1.y()), r.text, rect(r.rect), int(std::lround(r.value * kx)), r.style & 1);
            break;
        case CanvasRecord::Image: target.drawImage(rect(r.rect), r.image); break;
        }
    }
}
