#pragma once

// The two sources an object record's fields are read from: a stream, field by field through its reads, and the
// bytes of a prepared page lying in memory, read in place. The loaders are written once against either, so that
// both read the same fields in the same order and refuse the same records.

#include "FR_Class.h"
#include "FR_Utils.h"

#include "Streams.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <vector>

class TfrStreamFields
{
public:
    TfrStreamFields(TStream &stream, int version)
        : m_stream(stream)
        , m_version(version)
    {
    }

    int Version() const { return m_version; }
    void Read(void *to, qint64 count) { m_stream.ReadBuffer(to, count); }
    quint8 Byte() { return ReadStreamByte(m_stream); }
    quint16 Word() { return ReadStreamWord(m_stream); }
    qint32 Int() { return ReadStreamInt(m_stream); }
    void String(QString &text) { ReadStoredString(m_stream, text); }
    void Strings(QStringList &lines) { ReadStoredStrings(m_stream, lines); }
    // An object's name, tag and lines, which a buffer's reader may leave where they lie.
    void Name(QString &name) { String(name); }
    void Tag(QString &tag) { String(tag); }
    void Lines(QStringList &lines) { Strings(lines); }

private:
    TStream &m_stream;
    int m_version;
};

// Records of the layouts whose strings carry their length (version 23 on). Raises the stream's read error when the
// bytes end inside a field, as a stream over the same bytes does.
class TfrBufferFields
{
public:
    TfrBufferFields(const char *at, const char *end, int version)
        : m_at(at)
        , m_end(end)
        , m_version(version)
    {
    }

    const char *At() const { return m_at; }
    // Where the bytes read end.
    const char *End() const { return m_end; }
    int Version() const { return m_version; }

    void Read(void *to, qint64 count) { std::memcpy(to, Take(count), size_t(count)); }
    // The next `count` bytes where they lie: a fixed part of a record read in place rather than copied out.
    const uchar *Bytes(qint64 count) { return reinterpret_cast<const uchar *>(Take(count)); }
    quint8 Byte() { return quint8(*Take(1)); }
    quint16 Word() { return qFromLittleEndian<quint16>(Take(2)); }
    qint32 Int() { return qFromLittleEndian<qint32>(Take(4)); }

    // The text and the byte that closes it, which it answers.
    quint8 Record(QString &text)
    {
        const QByteArrayView bytes = View();
        ReadCodePageTextInto(bytes, text);
        return quint8(bytes.data()[bytes.size()]);
    }
    void String(QString &text) { Record(text); }

    // The name, tag and lines of the records read from now on are left where they lie, their bytes put in `kept`
    // instead of the strings read into; null reads them into the strings again.
    void KeepStrings(TfrKeptStrings *kept) { m_kept = kept; }
    void Name(QString &name) { KeptOrString(m_kept ? &m_kept->Name : nullptr, name); }
    void Tag(QString &tag) { KeptOrString(m_kept ? &m_kept->Tag : nullptr, tag); }
    void Lines(QStringList &lines)
    {
        if (m_kept)
            LineViews(m_kept->Lines);
        else
            Strings(lines);
    }

    // A list's lines go into the lines in hand, whose room each keeps when it can: a page's text objects are read
    // one after the other into the same object.
    void Strings(QStringList &lines)
    {
        if (Word() == 0) {
            Byte();
            lines.clear();
            return;
        }
        qsizetype n = 0;
        quint8 separator = 0;
        do {
            if (n == lines.size())
                lines.emplace_back();
            separator = Record(lines[n++]);
        } while (separator != 0);
        if (n < lines.size())
            lines.resize(n);
    }

    // A string's bytes where they lie; the byte that closes it is read too.
    QByteArrayView View()
    {
        const quint16 length = Word();
        return QByteArrayView(Take(qint64(length) + 1), length);
    }
    // A list's lines as their bytes where they lie.
    void LineViews(std::vector<QByteArrayView> &views)
    {
        views.clear();
        if (Word() == 0) {
            Byte();
            return;
        }
        do
            views.push_back(View());
        while (views.back().data()[views.back().size()] != 0);
    }

private:
    void KeptOrString(QByteArrayView *kept, QString &text)
    {
        if (kept)
            *kept = View();
        else
            String(text);
    }

    const char *Take(qint64 count)
    {
        if (count > m_end - m_at)
            throw EReadError(QStringLiteral("Stream read error"));
        const char *at = m_at;
        m_at += count;
        return at;
    }

    const char *m_at;
    const char *m_end;
    int m_version;
    TfrKeptStrings *m_kept = nullptr;
};
