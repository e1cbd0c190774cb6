// The embedded database's login checks what it can in constant time: a file of any size opens as fast, a damaged
// top page or a foreign write-ahead log is still refused, and a page damaged deeper down fails the statement that
// meets it, naming the file.
#include "DataFixture.h"
#include "DatabaseError.h"
#include "BulkInsert.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Answers an empty array when the file cannot be opened, so a comparison against a missing file
// sees no bytes rather than failing here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the four bytes starting at `at` as one big-endian unsigned number, so bytes 00 00 10 00
// give 4096; the caller keeps at + 4 within `bytes`.
quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData()) + at;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

// A database with enough customers for their table to span pages under its top one; answers the number of a
// page below the top (the last child the top page points at) and the page size.
struct Layout
{
    // Size of one database page in bytes, as the connection reports it.
    qint64 pageSize = 0;
    // One-based number of the page the customers' top page names as its last child.
    qint64 leaf = 0;
};

// Fills the customers' table in one transaction, reads the page size and the table's top page
// through the connection, then logs out and reads that top page from the file itself.
Layout makeCustomers(TDMR &dmr, const QString &file)
{
    TADOConnection &c = *dmr.dbConnection();
    QList<QVariantList> rows;
    // 3000 rows are more than one page holds, so the top page becomes an interior page with
    // children.
    for (int id = 1; id <= 3000; ++id)
        rows.append({ id, QString::number(100000 + id), QStringLiteral("Абонент %1").arg(id), 1 });
    c.BeginTrans();
    TBulkInsert::Insert(c, QStringLiteral("ZOLT.CUSTOMER"), { "CUSTOMER_ID", "ACCOUNT_NO", "SURNAME", "CUST_STATE" },
        rows);
    c.CommitTrans();
    Layout layout;
    // Both values are read before the logout, while the connection is still open.
    layout.pageSize = c.SelectValue(QStringLiteral("PRAGMA ZOLT.page_size")).toLongLong();
    const qint64 root
        = c.SelectValue(QStringLiteral("select rootpage from ZOLT.sqlite_master where name = 'CUSTOMER'")).toLongLong();
    // The file is read only after this, since pages still in the log would not yet be in it.
    dmr.DbLogOut(); // the log is written back into the file
    const QByteArray bytes = fileBytes(file);
    // Page numbers start at 1, so page N starts at (N - 1) * pageSize; root 3 with 4096-byte pages
    // starts at byte 8192.
    const QByteArray top = bytes.mid((root - 1) * layout.pageSize, layout.pageSize);
    // In SQLite's file format, type 5 marks an interior table page; a leaf page would have no
    // child to read at byte 8.
    EXPECT_EQ(top.at(0), char(5)) << "the customers' top page points at further pages";
    // Bytes 8 to 11 of an interior page's header hold its right-most child page number.
    layout.leaf = bigEndian(top, 8);
    return layout;
}

} // namespace

TEST(SpeedLogon, APageDamagedBelowTheTopFailsTheStatementThatMeetsItNamingTheFile)
{
    DataFixture fixture(TestEngine::SQLite);
    ASSERT_TRUE(fixture.isValid()) << fixture.error().toStdString();
    for (Invariant which : { Invariant::Balances, Invariant::PaymentLists, Invariant::References })
        fixture.skipInvariant(which, "the test damages the database file, which no statement then reads whole");
    const QString file = fixture.sqliteFile();
    Layout layout;
    {
        auto dmr = fixture.makeReadyDmr();
        layout = makeCustomers(*dmr, file);
    }
    // Rules out zero, read from a page that is not interior, and page 1, which holds the file's
    // header.
    ASSERT_GT(layout.leaf, 1);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites exactly one page in place, so the file keeps its size and its header, and the
        // checks at login see nothing wrong.
        f.seek((layout.leaf - 1) * layout.pageSize);
        f.write(QByteArray(int(layout.pageSize), '\xA5'));
    }

    // A fresh object, not a ready one, so that the login below runs through DbLogON against the
    // damaged file.
    auto dmr = fixture.makeDmr();
    ASSERT_TRUE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")))
        << dmr->LastLogonError().toStdString();
    TADOConnection &c = *dmr->dbConnection();
    try {
        // Updating every row makes the engine walk every leaf, the damaged one included.
        c.Execute(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = 1"));
        ADD_FAILURE() << "a statement over the damaged page succeeded";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(file))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("поврежден"))) << e.message().toStdString();
    }
    // The whole check is the console's: it reports the damage, as rows or as the engine's error.
    try {
        QSqlQuery check = c.OpenQuery(QStringLiteral("PRAGMA ZOLT.integrity_check"));
        ASSERT_TRUE(check.next());
        EXPECT_NE(check.value(0).toString(), QStringLiteral("ok"));
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("поврежден"))) << e.message().toStdString();
    }
}

TEST(SpeedLogon, AFileCutShortIsRefusedWithoutReadingItWhole)
{
    DataFixture fixture(TestEngine::SQLite);
    ASSERT_TRUE(fixture.isValid()) << fixture.error().toStdString();
    const QString file = fixture.sqliteFile();
    {
        auto dmr = fixture.makeReadyDmr();
        makeCustomers(*dmr, file);
    }
    QByteArray bytes = fileBytes(file);
    // Keeps the first half, so a 40960-byte file is cut to 20480 bytes.
    bytes.resize(bytes.size() / 2);
    {
        QFile f(file);
        // Truncate drops the old tail, so the file holds only the cut bytes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    auto dmr = fixture.makeDmr();
    EXPECT_FALSE(dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    EXPECT_EQ(dmr->LastLogonFailure(), TLogonFailure::Damaged);
    // The refusal quotes the cut file's length in bytes.
    EXPECT_TRUE(dmr->LastLogonError().contains(QStringLiteral("обрезан (%1 байт").arg(bytes.size())))
        << dmr->LastLogonError().toStdString();
    // The refused login writes nothing: the file is still exactly the cut bytes.
    EXPECT_EQ(fileBytes(file), bytes);
}

TEST(SpeedLogon, AWriteAheadLogThatIsNotTheDatabasesIsRefusedAndNothingIsWritten)
{
    DataFixture fixture(TestEngine::SQLite);
    ASSERT_TRUE(fixture.isValid()) << fixture.error().toStdString();
    const QString file = fixture.sqliteFile();
    // Logging in and out once leaves a database with no pending log.
    fixture.makeReadyDmr()->DbLogOut();
    // The database bytes at rest, compared after every case to show that no case writes.
    const QByteArray sound = fileBytes(file);
    // SQLite keeps the write-ahead log beside the database under the same name plus "-wal".
    const QString log = file + QStringLiteral("-wal");

    // A valid log header (magic, version, page size, salts, checksum) for pages of `pageSize` bytes.
    const auto header = [](quint32 pageSize) {
        QByteArray h(32, '\0');
        const auto put = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = char(v >> (24 - 8 * i));
        };
        put(0, 0x377f0683);
        put(4, 3007000);
        put(8, pageSize);
        put(16, 0x12345678);
        put(20, 0x9abcdef0);
        // The checksum runs over the first 24 bytes as pairs of big-endian words, each sum feeding
        // the other and wrapping as unsigned 32-bit numbers.
        quint32 s0 = 0, s1 = 0;
        for (int i = 0; i < 24; i += 8) {
            s0 += bigEndian(h, i) + s1;
            s1 += bigEndian(h, i + 4) + s0;
        }
        put(24, s0);
        put(28, s1);
        return h;
    };
    // The page size is a two-byte big-endian field at offset 16; reading four bytes and shifting
    // by 16 keeps just those two.
    const quint32 pageSize = bigEndian(sound, 16) >> 16;
    QByteArray wrongChecksum = header(pageSize);
    // Flips only the lowest bit of the last checksum byte, so every field is valid but the sum no
    // longer matches.
    wrongChecksum[31] = char(wrongChecksum.at(31) ^ 1);
    struct Case
    {
        const char *name;
        QByteArray log;
        const char *reason; // empty: the login goes through
    };
    // The last two cases, a header cut short and a header with no frames, log in, since such a log
    // holds no pages to replay.
    const Case cases[] = {
        { "not a log at all", QByteArray(4096, 'x'), "не является журналом записи" },
        { "a log of other pages", header(pageSize * 2) + QByteArray(4096, '\0'), "относится к другой базе данных" },
        { "a log whose header is damaged", wrongChecksum + QByteArray(4096, '\0'), "поврежден" },
        { "a log cut before its first page", header(pageSize).left(20), "" },
        { "an empty log of this database", header(pageSize), "" },
    };
    for (const Case &c : cases) {
        {
            QFile f(log);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.log);
        }
        auto dmr = fixture.makeDmr();
        const bool in = dmr->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        // An empty reason marks a case that must log in; it logs out again so the next case starts
        // from a closed database.
        if (*c.reason == '\0') {
            EXPECT_TRUE(in) << c.name << ": " << dmr->LastLogonError().toStdString();
            dmr->DbLogOut();
            continue;
        }
        EXPECT_FALSE(in) << c.name;
        EXPECT_EQ(dmr->LastLogonFailure(), TLogonFailure::Damaged) << c.name;
        const QString error = dmr->LastLogonError();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(log)) && error.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << error.toStdString();
        // Neither the database nor the foreign log may change after a refused login.
        EXPECT_EQ(fileBytes(file), sound) << c.name;
        EXPECT_EQ(fileBytes(log), c.log) << c.name;
    }
}
