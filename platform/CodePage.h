#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The single-byte code pages of the files and streams the system reads and writes: CP1251 (the ANSI page of
// templates, registers and exports) and CP866 (the OEM page of DBF files and OEM exports). Inside the program
// all text is QString; conversion happens only at these boundaries. A character the page cannot hold is
// written as "?", and a byte the page leaves undefined reads as "?".
enum class CodePage { CP1251, CP866 };

QByteArray encodeText(const QString &text, CodePage page);
// The bytes encodeText gives, written at `out`, which has room for text.size() bytes (no character takes more than
// one); answers how many were written. A writer that gathers many short texts into one buffer makes no array for
// each.
qsizetype encodeTextTo(char *out, QStringView text, CodePage page);
QString decodeText(QByteArrayView bytes, CodePage page);
// True when no byte has its high bit set: the text reads the same in every page this program knows.
bool IsAsciiText(QByteArrayView bytes);
// How many bytes from the first on have their high bit clear: the plain ASCII a scan for other bytes can pass.
qsizetype AsciiPrefixLength(QByteArrayView bytes);
// True when the page can write every character of the text, so that nothing would become "?".
bool canEncodeText(const QString &text, CodePage page);

inline QByteArray QStringToCP1251(const QString &text)
{
    return encodeText(text, CodePage::CP1251);
}

inline QString CP1251ToQString(QByteArrayView bytes)
{
    return decodeText(bytes, CodePage::CP1251);
}

inline QByteArray QStringToCP866(const QString &text)
{
    return encodeText(text, CodePage::CP866);
}

inline QString CP866ToQString(QByteArrayView bytes)
{
    return decodeText(bytes, CodePage::CP866);
}
