#include "CodePage.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <iconv.h>

namespace {

const char *iconvName(CodePage page)
{
    return page == CodePage::CP866 ? "CP866" : "CP1251";
}

// One conversion descriptor per direction, opened on first use and kept for the thread: opening one costs far
// more than converting a short text (report streams convert every string they write).
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
        if (m_cd == iconv_t(-1))
            throw Exception(QStringLiteral("No conversion from %1 to %2").arg(QLatin1String(from), QLatin1String(to)));
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    static Converter &get(const char *to, const char *from, CodePage page, bool encoding)
    {
        thread_local std::unique_ptr<Converter> converters[2][2];
        std::unique_ptr<Converter> &slot = converters[page == CodePage::CP866 ? 1 : 0][encoding ? 1 : 0];
        if (!slot)
            slot = std::make_unique<Converter>(to, from);
        return *slot;
    }

    // Converts all of the input; `skip` answers how many input bytes an unconvertible character takes, and
    // `replacement` is written in its place.
    template <class Skip> QByteArray run(const char *input, size_t length, const QByteArray &replacement, Skip skip)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.reserve(qsizetype(length));
        char buffer[4096];
        char *in = const_cast<char *>(input);
        size_t inLeft = length;
        while (inLeft > 0) {
            char *o = buffer;
            size_t outLeft = sizeof buffer;
            const size_t r = iconv(m_cd, &in, &inLeft, &o, &outLeft);
            out.append(buffer, qsizetype(o - buffer));
            if (r != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or a truncated sequence at the end: replace one character and go on.
            const size_t n = std::min(inLeft, skip(in, inLeft));
            in += n;
            inLeft -= n;
            out.append(replacement);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Both pages are single-byte: each byte stands for one character, whatever stands around it. Report streams
// decode and exports encode a string per object, so every byte's character is asked of the converter once and
// kept; a character seen the first time is asked once the other way.
struct PageTable
{
    char16_t decoded[256];
    // Per UTF-16 unit, in blocks of 256 made when one of theirs is first seen: 0 not asked yet, else the byte
    // plus 1 (a unit the page lacks keeps the "?" it gets).
    std::unique_ptr<quint16[]> encoded[256];

    quint16 &known(char16_t unit)
    {
        std::unique_ptr<quint16[]> &block = encoded[unit >> 8];
        if (!block)
            block.reset(new quint16[256]());
        return block[unit & 0xFF];
    }
};

PageTable &pageTable(CodePage page)
{
    thread_local std::unique_ptr<PageTable> tables[2];
    std::unique_ptr<PageTable> &slot = tables[page == CodePage::CP866 ? 1 : 0];
    if (!slot) {
        auto table = std::make_unique<PageTable>();
        Converter &converter = Converter::get("UTF-16LE", iconvName(page), page, false);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray unit
                = converter.run(&byte, 1, QByteArray("?\0", 2), [](const char *, size_t) { return size_t(1); });
            table->decoded[b] = unit.size() == 2 ? char16_t(uchar(unit[0]) | uchar(unit[1]) << 8) : u'?';
        }
        slot = std::move(table);
    }
    return *slot;
}

} // namespace

QByteArray encodeText(const QString &text, CodePage page)
{
    if (text.isEmpty())
        return {};
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encodeTextTo(out.data(), text, page));
    return out;
}

qsizetype encodeTextTo(char *out, QStringView text, CodePage page)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    // Both code pages keep ASCII as it is. A text is short: a plain loop, which stops at the first other character,
    // costs less than one the compiler widens.
    qsizetype i = 0;
    for (; i < n && units[i] < 0x80; ++i)
        out[i] = char(units[i]);
    PageTable *table = nullptr;
    for (; i < n; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            out[i] = char(unit);
            continue;
        }
        const auto converter
            = [page]() -> Converter & { return Converter::get(iconvName(page), "UTF-16LE", page, true); };
        if (QChar::isSurrogate(unit)) {
            // A surrogate pair is one character: the converter takes the text whole. It writes at most a byte for
            // each unit, a pair or a unit it cannot read becoming one "?".
            const auto skip = [](const char *at, size_t left) {
                const char16_t first = char16_t(uchar(at[0]) | (uchar(left > 1 ? at[1] : 0) << 8));
                return QChar::isHighSurrogate(first) && left >= 4 ? size_t(4) : size_t(2);
            };
            const QByteArray bytes
                = converter().run(reinterpret_cast<const char *>(units), size_t(n) * 2, QByteArrayLiteral("?"), skip);
            const qsizetype written = std::min(bytes.size(), n);
            std::memcpy(out, bytes.constData(), size_t(written));
            return written;
        }
        if (!table)
            table = &pageTable(page);
        quint16 &known = table->known(unit);
        if (!known) {
            const QByteArray one = converter().run(reinterpret_cast<const char *>(units + i), 2, QByteArrayLiteral("?"),
                [](const char *, size_t) { return size_t(2); });
            known = one.size() == 1 ? quint16(uchar(one[0]) + 1) : quint16('?' + 1);
        }
        out[i] = char(known - 1);
    }
    return n;
}

bool IsAsciiText(QByteArrayView bytes)
{
    return AsciiPrefixLength(bytes) == bytes.size();
}

qsizetype AsciiPrefixLength(QByteArrayView bytes)
{
    // Thirty-two bytes at a time, then eight: a register of millions of lines is mostly digits, and a file is
    // looked through whole before it is read.
    const char *const begin = bytes.data(), *const end = begin + bytes.size();
    const char *p = begin;
    for (; end - p >= 32; p += 32) {
        quint64 words[4];
        std::memcpy(words, p, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
            break;
    }
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (p != end && uchar(*p) < 0x80)
        ++p;
    return p - begin;
}

QString decodeText(QByteArrayView bytes, CodePage page)
{
    if (bytes.isEmpty())
        return {};
    if (IsAsciiText(bytes))
        return QString::fromLatin1(bytes);
    const PageTable &table = pageTable(page);
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = table.decoded[uchar(bytes[i])];
    return text;
}

bool canEncodeText(const QString &text, CodePage page)
{
    // A character the page cannot write comes back as "?", or as another character; every other comes back as it was.
    return decodeText(encodeText(text, page), page) == text;
}
