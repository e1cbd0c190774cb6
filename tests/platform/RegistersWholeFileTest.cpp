// A register file read whole into one block taken at its size: the block holds exactly the file's bytes from where
// the file stood, whatever its length against the block's large pages.
#include "LargePages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4093) & 0xFF);
    return bytes;
}

TEST(RegistersWholeFile, ReadsExactlyTheFileFromWhereItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty, small, just under and over the size the block is advised from, and not a whole number of pages.
    for (const qsizetype size : { qsizetype(0), qsizetype(5), qsizetype(8 << 20) - 1, qsizetype(9 << 20) + 4321 }) {
        SCOPED_TRACE(size);
        const QByteArray bytes = pattern(size);
        const QString path = dir.filePath(QStringLiteral("r%1.210").arg(size));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(bytes), size);
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ReadWholeFile(in) == bytes);
        EXPECT_TRUE(in.atEnd());
        if (size > 3) {
            ASSERT_TRUE(in.seek(3));
            EXPECT_TRUE(ReadWholeFile(in) == bytes.mid(3));
        }
    }
}

TEST(RegistersWholeFile, AdviceOnAnyBlockLeavesItsBytes)
{
    // The advice takes only whole large pages inside the block: the bytes around them stay as they were.
    for (const size_t size : { size_t(1), size_t(4 << 20), size_t(8 << 20) + 17, size_t(12 << 20) }) {
        SCOPED_TRACE(size);
        QByteArray block = pattern(qsizetype(size) + 64);
        const QByteArray before = block;
        AdviseLargePages(block.constData() + 31, size);
        EXPECT_TRUE(block == before);
    }
    AdviseLargePages(nullptr, 16 << 20);
}

} // namespace
