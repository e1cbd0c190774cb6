// The code pages at the file boundary and the byte layouts of the engine's streams.
#include "CodePage.h"
#include "Streams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Converts one mixed line both ways through CP1251 and checks the exact bytes, so a changed table
// entry shows up as a byte mismatch and not only as a failed round trip.
TEST(ValuesCodePage, RussianTextBothWays)
{
    const QString text = QStringLiteral("Ёлка ёж Щ №1 «х»");
    const QByteArray cp1251 = QStringToCP1251(text);
    EXPECT_EQ(cp1251,
        QByteArray("\xA8\xEB\xEA\xE0 \xB8\xE6 \xD9 \xB9"
                   "1 \xAB\xF5\xBB"));
    EXPECT_EQ(CP1251ToQString(cp1251), text);

    // CP866 puts the same letters on other bytes, so the second code page is checked against its
    // own expected bytes.
    const QByteArray cp866 = QStringToCP866(QStringLiteral("Ёлка ж"));
    EXPECT_EQ(cp866, QByteArray("\xF0\xAB\xAA\xA0 \xA6"));
    EXPECT_EQ(CP866ToQString(cp866), QStringLiteral("Ёлка ж"));

    // Every byte of CP866 is a character, and NUL bytes are kept.
    QByteArray all(256, Qt::Uninitialized);
    // Filling all 256 values makes the round trip cover every CP866 byte, 0x00 included, which a
    // conversion stopping at a NUL would drop.
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(QStringToCP866(CP866ToQString(all)), all);

    // ASCII is read as it is, and the first byte above it is a letter again.
    EXPECT_EQ(CP1251ToQString(QByteArray("a\0\x7F", 3)), QString::fromLatin1("a\0\x7F", 3));
    // Byte 0x80 is the first one past ASCII, and each code page maps it to a different non-ASCII
    // character, so passing high bytes through unchanged would fail here.
    EXPECT_EQ(CP1251ToQString(QByteArray("\x7F\x80")), QStringLiteral("\x7F\u0402"));
    EXPECT_EQ(CP866ToQString(QByteArray("\x7F\x80")), QStringLiteral("\x7F\u0410"));
}

// The € has a slot in CP1251 while the CJK character and the emoji have none; the emoji is two
// UTF-16 units yet yields a single "?", so the output counts characters, not code units.
TEST(ValuesCodePage, UnrepresentableCharactersBecomeQuestionMarks)
{
    // One "?" per character, a surrogate pair included.
    EXPECT_EQ(QStringToCP1251(QStringLiteral("a€b漢c😀d")),
        QByteArray("a\x88"
                   "b?c?d"));
    // CP866 holds № but not €, so the same rule is checked against the other table.
    EXPECT_EQ(QStringToCP866(QStringLiteral("№€")), QByteArray("\xFC?"));
    // 0x98 is the one byte CP1251 leaves undefined.
    EXPECT_EQ(CP1251ToQString(QByteArray("a\x98"
                                         "b")),
        QStringLiteral("a?b"));
    // Empty input in either direction gives empty output, not an error.
    EXPECT_TRUE(QStringToCP1251(QString()).isEmpty());
    EXPECT_TRUE(CP1251ToQString(QByteArray()).isEmpty());
}

// The plain ASCII at a text's start is measured in blocks of bytes: the first byte above ASCII is found exactly
// wherever it falls in or between the blocks, and a text shorter than a block is measured too.
TEST(ValuesCodePage, PlainAsciiEndsAtTheFirstByteAboveIt)
{
    for (const qsizetype length : { 0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100 }) {
        const QByteArray ascii(length, '7');
        EXPECT_EQ(AsciiPrefixLength(ascii), length) << length;
        EXPECT_TRUE(IsAsciiText(ascii)) << length;
        // Each position gets its own copy with 0xE0 planted there, and the prefix must end exactly
        // at it; for length 33 that is positions 0 to 32, the tail past the last whole block
        // included. ASSERT stops at the first wrong position so one fault does not flood the
        // output.
        for (qsizetype at = 0; at < length; ++at) {
            QByteArray text = ascii;
            text[at] = '\xE0';
            ASSERT_EQ(AsciiPrefixLength(text), at) << length << " " << at;
            ASSERT_FALSE(IsAsciiText(text)) << length << " " << at;
        }
    }
}

// Values are stored little-endian: -2 as int16 is FE FF, -100000 is 0xFFFE7960 stored as 60 79 FE
// FF, 1.5f is 0x3FC00000 stored as 00 00 C0 3F, and -2.25 is 0xC002000000000000.
TEST(ValuesStreams, LittleEndianValuesAndEngineStrings)
{
    TMemoryStream s;
    s.WriteByte(0xAB);
    s.WriteInt16(-2);
    s.WriteUInt16(0x1234);
    s.WriteInt32(-100000);
    s.WriteInt64(0x0102030405060708);
    s.WriteSingle(1.5f);
    s.WriteDouble(-2.25);
    // A bool takes two bytes: true is written as FF FF and false as 00 00.
    s.WriteBool16(true);
    s.WriteBool16(false);
    // A stream string is a 16-bit byte count, the CP1251 bytes, then one zero byte, so "Ия" takes
    // 2 + 2 + 1 = 5 bytes and the empty string still takes 3.
    s.WriteStreamString(QStringLiteral("Ия"));
    s.WriteStreamString(QString());

    const QByteArray expected = QByteArray("\xAB"
                                           "\xFE\xFF"
                                           "\x34\x12"
                                           "\x60\x79\xFE\xFF"
                                           "\x08\x07\x06\x05\x04\x03\x02\x01"
                                           "\x00\x00\xC0\x3F",
                                    21)
        + QByteArray("\x00\x00\x00\x00\x00\x00\x02\xC0", 8) + QByteArray("\xFF\xFF\x00\x00", 4)
        + QByteArray("\x02\x00\xC8\xFF\x00", 5) + QByteArray("\x00\x00\x00", 3);
    // Comparing spaced hex dumps shows which byte differs on a mismatch.
    EXPECT_EQ(s.Bytes().toHex(' '), expected.toHex(' '));

    s.SetPosition(0);
    EXPECT_EQ(s.ReadByte(), 0xAB);
    EXPECT_EQ(s.ReadInt16(), -2);
    EXPECT_EQ(s.ReadUInt16(), 0x1234);
    EXPECT_EQ(s.ReadInt32(), -100000);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(s.ReadSingle(), 1.5f);
    EXPECT_EQ(s.ReadDouble(), -2.25);
    EXPECT_TRUE(s.ReadBool16());
    EXPECT_FALSE(s.ReadBool16());
    EXPECT_EQ(s.ReadStreamString(), QStringLiteral("Ия"));
    EXPECT_EQ(s.ReadStreamString(), QString());
    EXPECT_EQ(s.Position(), s.Size());
    // Reading past the end throws EReadError rather than returning a default value.
    EXPECT_THROW(s.ReadByte(), EReadError);

    // Any non-zero 16-bit value reads as true.
    TMemoryStream one(QByteArray("\x01\x00", 2));
    EXPECT_TRUE(one.ReadBool16());
}

TEST(ValuesStreams, DamagedLengthsAndOversizedStrings)
{
    // A length far past the end raises before anything is allocated.
    TMemoryStream damaged(QByteArray("\xFF\xFF"
                                     "ab",
        4));
    // The count 0xFFFF claims 65535 bytes while only two follow, so the read fails on the count
    // alone.
    EXPECT_THROW(damaged.ReadStreamString(), EReadError);

    TMemoryStream s;
    s.WriteByte(1);
    // 70000 characters exceed the 65535 that a 16-bit byte count allows, and the write throws
    // EWriteError.
    EXPECT_THROW(s.WriteStreamString(QString(70000, QLatin1Char('x'))), EWriteError);
    EXPECT_EQ(s.Size(), 1) << "nothing of the refused string is written";
    s.WriteStreamString(QString(65535, QLatin1Char('x')));
    // 65535 is the largest accepted length: the earlier byte, 2 count bytes, 65535 characters and
    // the zero byte.
    EXPECT_EQ(s.Size(), 1 + 2 + 65535 + 1);
    // 300 copies of U+0416 become 300 single CP1251 bytes and read back as the same characters.
    s.WriteStreamString(QString(300, QChar(0x0416)));
    s.SetPosition(1);
    EXPECT_EQ(s.ReadStreamString(), QString(65535, QLatin1Char('x'))) << "longer than a short string's room";
    EXPECT_EQ(s.ReadStreamString(), QString(300, QChar(0x0416)));
}

TEST(ValuesStreams, SeekSizeAndCopy)
{
    TMemoryStream s(QByteArray("0123456789"));
    // On the ten bytes "0123456789", -3 from the end lands on 7; reading '7' moves to 8, and -2
    // from there gives 6.
    EXPECT_EQ(s.Seek(-3, soEnd), 7);
    EXPECT_EQ(s.ReadByte(), '7');
    EXPECT_EQ(s.Seek(-2, soCurrent), 6);
    // Seeking before the start clamps to 0 instead of failing.
    EXPECT_EQ(s.Seek(-20, soCurrent), 0);
    // Writing at 12, past the end of 10 bytes, fills positions 10 and 11 with zero bytes and grows
    // the stream to 13.
    s.Seek(12, soBeginning);
    s.WriteByte('x');
    EXPECT_EQ(s.Bytes(), QByteArray("0123456789\0\0x", 13));
    // Shrinking to 4 while at position 13 pulls the position back to the new end.
    s.SetSize(4);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.Bytes(), QByteArray("0123"));

    TMemoryStream target;
    target.WriteByte('>');
    s.SetPosition(1);
    // Copies the two bytes at the source's position 1, "12", after the target's own '>'.
    EXPECT_EQ(target.CopyFrom(s, 2), 2);
    EXPECT_EQ(target.Bytes(), QByteArray(">12"));
    // A count of 0 copies the whole source from its start, here all four bytes, and returns that
    // count.
    EXPECT_EQ(target.CopyFrom(s, 0), 4);
    EXPECT_EQ(target.Bytes(), QByteArray(">120123"));
    s.SetPosition(3);
    // From position 3 only one byte is left, so asking for five throws EReadError.
    EXPECT_THROW(target.CopyFrom(s, 5), EReadError);
}

TEST(ValuesStreams, FilesAndTheirErrors)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    {
        TFileStream f(path, fmCreate);
        f.WriteInt32(42);
        f.WriteStreamString(QStringLiteral("Тест"));
        // 4 bytes for the int, then "Тест": 2 count bytes, 4 CP1251 bytes and the zero byte.
        EXPECT_EQ(f.Size(), 4 + 2 + 4 + 1);
    }
    {
        TFileStream f(path, fmOpenRead);
        EXPECT_EQ(f.ReadInt32(), 42);
        EXPECT_EQ(f.ReadStreamString(), QStringLiteral("Тест"));
        // A stream opened read-only refuses writes with EWriteError.
        EXPECT_THROW(f.WriteByte(1), EWriteError);
    }
    {
        TFileStream f(path, fmOpenReadWrite);
        // Appends a twelfth byte, then truncates the file to its first five.
        f.Seek(0, soEnd);
        f.WriteByte(7);
        f.SetSize(5);
        EXPECT_EQ(f.Size(), 5);
    }
    // Opening a missing file raises EFOpenError, while creating one in a missing directory raises
    // EFCreateError.
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("missing.bin")), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/such/dir.bin")), fmCreate), EFCreateError);

    TMemoryStream m;
    m.LoadFromFile(path);
    EXPECT_EQ(m.Size(), 5);
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    m.SaveToFile(copy);
    QFile check(copy);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), m.Bytes());
    EXPECT_THROW(m.SaveToFile(dir.filePath(QStringLiteral("no/such/dir.bin"))), EFCreateError);
    EXPECT_THROW(m.LoadFromFile(dir.filePath(QStringLiteral("missing.bin"))), EFOpenError);
    // Only data.bin and copy.bin may remain after the failed save and load.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "a failed save leaves no stray file";
}

} // namespace
