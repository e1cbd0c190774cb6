// Payment registers against a database: accounts matched, documents stored whole or not at all, and the window.
#include "RegisterFixture.h"

#include "DatabaseError.h"
#include "Kyv_Dbf.h"
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "uRegisterImport.h"

#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

using namespace registers;

namespace {

TEST_P(RegisterImportStore, EveryLayoutStoresItsDocumentsAndPaymentsAndListsEveryUnknownAccount)
{
    QTemporaryDir dir;
    struct Read
    {
        QString name;
        TPaymentRegister reg;
        std::vector<ExpectedDoc> docs;
        std::vector<ExpectedPayment> payments;
    };
    std::vector<Read> reads;
    for (const RegisterCase &c : textCases()) {
        Read r { QString::fromUtf8(c.name), {}, c.docs, c.payments };
        readCase(c, r.reg);
        reads.push_back(std::move(r));
    }
    for (const DbfCase &c : dbfCases()) {
        const QString path = dir.filePath(c.file);
        writeDbf(path, CodePage::CP866, c.fields, c.rows, c.deleted);
        Read r { QString::fromUtf8(c.name), {}, c.docs, c.payments };
        ReadDbfRegister(c.mode, TKyv_Dbf(path), Today, r.reg);
        reads.push_back(std::move(r));
    }
    const QSet<QString> unknown { QStringLiteral("102"), QStringLiteral("0502"), QStringLiteral("703") };
    for (Read &r : reads) {
        SCOPED_TRACE(r.name.toStdString());
        ResolveRegisterAccounts(*m_dmr, r.reg);
        QStringList expectedErrors;
        for (const TRegisterPayment &p : r.reg.payments) {
            if (unknown.contains(p.AccountNo)) {
                EXPECT_EQ(p.CustomerId, -1);
                EXPECT_TRUE(p.CustomerFIO.isEmpty());
                expectedErrors << QStringLiteral("Ошибка: Не найден клиент с Л/C:") + p.AccountNo;
            } else {
                EXPECT_GT(p.CustomerId, 0) << p.AccountNo.toStdString();
                EXPECT_EQ(p.CustomerFIO, QStringLiteral("Абонент%1 А.Б.").arg(p.CustomerId));
            }
            if (p.AccountNo == QStringLiteral("302")) {
                EXPECT_EQ(p.CustomerId, 7) << "the later of two customers with one account";
            }
        }
        EXPECT_EQ(r.reg.errors, expectedErrors);

        const int docsBefore = count("PAY_DOC"), paymentsBefore = count("PAYMENT");
        const TRegisterStoreResult result = StoreRegister(*m_dmr, r.reg, false, Today, AccDate);
        ASSERT_TRUE(result.checked) << result.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.problems.isEmpty());
        EXPECT_EQ(count("PAY_DOC") - docsBefore, int(r.docs.size()));
        int known = 0;
        double knownSum = 0;
        for (const ExpectedPayment &p : r.payments)
            if (!unknown.contains(p.account)) {
                ++known;
                knownSum += p.sum;
            }
        EXPECT_EQ(count("PAYMENT") - paymentsBefore, known);
        EXPECT_EQ(result.storedPayments, known);
        EXPECT_EQ(result.skippedPayments, int(r.payments.size()) - known);
        EXPECT_NEAR(result.storedSum, knownSum, 1e-9);
        // The stored rows carry the document's and payments' values.
        const ExpectedDoc &last = r.docs.back();
        const QVariant docId = seen(QStringLiteral("select max(PAY_DOC_ID) from ZOLT.PAY_DOC"));
        EXPECT_NEAR(
            seen(QStringLiteral("select PAY_DOC_SUM from ZOLT.PAY_DOC where PAY_DOC_ID = %1").arg(docId.toInt()))
                .toDouble(),
            last.sum, 1e-9);
        EXPECT_EQ(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC where PAY_DOC_ID = %1").arg(docId.toInt()))
                      .toString(),
            last.no);
        EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC where PAY_DOC_ID = %1").arg(docId.toInt()))
                      .toInt(),
            last.source);
        for (const ExpectedPayment &p : r.payments) {
            if (unknown.contains(p.account) || p.doc != int(r.docs.size()) - 1)
                continue;
            const QVariant stored = seen(
                QStringLiteral("select P.PAY_SUM from ZOLT.PAYMENT P join ZOLT.CUSTOMER C on C.CUSTOMER_ID = "
                               "P.CUSTOMER_ID where P.PAY_DOC_ID = %1 and C.ACCOUNT_NO = '%2' and P.SERV_ID = -1")
                    .arg(docId.toInt())
                    .arg(p.account));
            EXPECT_NEAR(stored.toDouble(), p.sum, 1e-9) << p.account.toStdString();
        }
    }
    // Every paying customer stands in the recalculation queue, none twice for one register.
    EXPECT_GT(count("INVALIDCUSTDEBT"), 0);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 2")).toInt(), 1)
        << "customer 2 (account 103) paid once";
}

TEST_P(RegisterImportStore, AQueuedCustomerIsRecalculatedFromItsEarliestPaymentNeverAfterTheOpenMonth)
{
    TPaymentRegister reg;
    ReadTextRegister(
        59, { "101|5|10.11.25", "101|5|10.12.25", "103|1|20.02.26", "-" }, QStringLiteral("q.txt"), 1, Today, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    ASSERT_TRUE(StoreRegister(*m_dmr, reg, false, Today, AccDate).checked);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1")).toInt(), 1);
    EXPECT_EQ(seen(QStringLiteral("select DATE_FROM from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1")).toDate(),
        QDate(2025, 11, 1));
    EXPECT_EQ(
        seen(QStringLiteral("select DATE_FROM from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 2")).toDate(), AccDate);
}

TEST_P(RegisterImportStore, WithoutAnOpenMonthTheQueueStartsAtThePaymentsMonth)
{
    TPaymentRegister reg;
    ReadTextRegister(59, { "101|5|10.11.25", "-" }, QStringLiteral("q.txt"), 1, Today, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    const TRegisterStoreResult result = StoreRegister(*m_dmr, reg, false, Today, QDate());
    ASSERT_EQ(result.storedPayments, 1) << result.problems.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seen(QStringLiteral("select DATE_FROM from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1")).toDate(),
        QDate(2025, 11, 1));
}

TEST_P(RegisterImportStore, ManyAccountsAreMatchedAsFewAre)
{
    // Past the number of accounts a query names, the register reads the operator's accounts instead.
    QStringList lines;
    for (int i = 0; i < 700; ++i)
        lines << (i % 2 ? QStringLiteral("%1|1|15.01.26").arg(10000 + i) : QStringLiteral("0302|2|15.01.26"));
    lines << QStringLiteral("-");
    TPaymentRegister reg;
    ReadTextRegister(59, lines, QStringLiteral("many.txt"), 1, Today, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    EXPECT_EQ(reg.errors.size(), 350);
    for (int i = 0; i < 700; ++i) {
        SCOPED_TRACE(i);
        // Every line of the twice-held account gets the later customer, whatever the order rows come in.
        EXPECT_EQ(reg.payments[i].CustomerId, i % 2 ? -1 : 7);
        EXPECT_EQ(reg.payments[i].CustomerFIO, i % 2 ? QString() : QStringLiteral("Абонент7 А.Б."));
    }
}

TEST_P(RegisterImportStore, TheOperatorsAccountsReadWholeMatchAsNamedOnes)
{
    // A customer without a surname or without initials, an account in Cyrillic and a shared one: a register too
    // long to name its accounts gets the same customers and names as a short one.
    ExecuteSeed(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, "
                                                  "INITIALS, CUST_STATE) values (21, 'X1', NULL, 'В.Г.', 1)"));
    ExecuteSeed(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, "
                                                  "INITIALS, CUST_STATE) values (22, 'X2', 'Петров', NULL, 1)"));
    const struct
    {
        const char *account;
        int customer;
        QString name;
    } expected[] = {
        { "А-12", 15, QStringLiteral("Абонент15 А.Б.") },
        { "X1", 21, QStringLiteral(" В.Г.") },
        { "X2", 22, QStringLiteral("Петров ") },
        { "302", 7, QStringLiteral("Абонент7 А.Б.") },
        { "X9", -1, QString() },
    };
    for (const int unknownAccounts : { 0, 600 }) {
        SCOPED_TRACE(unknownAccounts);
        QStringList lines;
        for (const auto &e : expected)
            lines << QString::fromUtf8(e.account) + QStringLiteral("|1|15.01.26");
        for (int i = 0; i < unknownAccounts; ++i)
            lines << QStringLiteral("%1|1|15.01.26").arg(90000 + i);
        lines << QStringLiteral("-");
        TPaymentRegister reg;
        ReadTextRegister(59, lines, QStringLiteral("names.txt"), 1, Today, reg);
        ResolveRegisterAccounts(*m_dmr, reg);
        for (int i = 0; i < int(std::size(expected)); ++i) {
            SCOPED_TRACE(expected[i].account);
            EXPECT_EQ(reg.payments[i].CustomerId, expected[i].customer);
            EXPECT_EQ(reg.payments[i].CustomerFIO, expected[i].name);
        }
        EXPECT_EQ(reg.errors.size(), unknownAccounts + 1);
    }
}

TEST_P(RegisterImportStore, ManyCustomersReadAreMatchedInPartsAsOneByOne)
{
    // So many customers are looked up in a table made in parts on several threads, and so many payments matched
    // in parts: each payment gets the greatest customer number holding its account, whichever is read first,
    // an account in Cyrillic as well, a customer without an account matches nothing, and the unknown accounts are
    // listed in the payments' order.
    constexpr int customers = 60000;
    const auto account = [](int i) { return (i % 2 ? QStringLiteral("Б") : QString()) + QString::number(i); };
    const auto add = [](TCustomerAccounts &read, const QString &account, int id, const QString &surname) {
        read.add(account.toStdString(), id, surname.toStdString(), "И.О.");
    };
    TCustomerAccounts read;
    add(read, QString(), 1, QStringLiteral("Безсчета"));
    for (int i = 1; i <= customers; ++i) {
        // Every 1000th account is held twice, by a greater number read before or after the lesser.
        const bool twice = i % 1000 == 0, greaterFirst = i % 2000 == 0;
        if (twice && greaterFirst)
            add(read, account(i), i + customers, QStringLiteral("Второй%1").arg(i));
        add(read, account(i), i, QStringLiteral("Абонент%1").arg(i));
        if (twice && !greaterFirst)
            add(read, account(i), i + customers, QStringLiteral("Второй%1").arg(i));
    }
    TPaymentRegister reg;
    QStringList unknown;
    for (int k = 1; k <= customers + 10000; ++k) {
        TRegisterPayment p;
        p.AccountNo = k % 9 == 0 ? QStringLiteral("X%1").arg(k) : k == 5 ? QString() : account((k * 7) % customers + 1);
        if (p.AccountNo.isEmpty() || p.AccountNo.startsWith(u'X'))
            unknown << QStringLiteral("Ошибка: Не найден клиент с Л/C:") + p.AccountNo;
        reg.payments << p;
    }
    ResolveRegisterAccounts(*m_dmr, reg, &read);
    for (const TRegisterPayment &p : std::as_const(reg.payments)) {
        const int i = p.AccountNo.startsWith(u'Б') ? p.AccountNo.mid(1).toInt() : p.AccountNo.toInt();
        if (i == 0) {
            ASSERT_EQ(p.CustomerId, -1) << p.AccountNo.toStdString();
            ASSERT_TRUE(p.CustomerFIO.isEmpty());
        } else if (i % 1000 == 0) {
            ASSERT_EQ(p.CustomerId, i + customers);
            ASSERT_EQ(p.CustomerFIO, QStringLiteral("Второй%1 И.О.").arg(i));
        } else {
            ASSERT_EQ(p.CustomerId, i) << p.AccountNo.toStdString();
            ASSERT_EQ(p.CustomerFIO, QStringLiteral("Абонент%1 И.О.").arg(i));
        }
    }
    EXPECT_EQ(reg.errors, unknown);
}

// A mode 59 register of the given payment lines and 600 more to accounts nobody holds: long enough that every
// customer is read to match it.
// Counts the statements reading customers' accounts that a connection runs while it lives.
struct CustomerReads
{
    explicit CustomerReads(TADOConnection &c)
        : connection(c)
        , will(c.OnWillExecute)
    {
        c.OnWillExecute = [this](TADOConnection &, const TExecuteInfo &info) {
            count += info.CommandText.startsWith(QStringLiteral("select C.ACCOUNT_NO"));
        };
    }
    ~CustomerReads() { connection.OnWillExecute = will; }
    CustomerReads(const CustomerReads &) = delete;
    CustomerReads &operator=(const CustomerReads &) = delete;

    TADOConnection &connection;
    decltype(TADOConnection::OnWillExecute) will;
    int count = 0;
};

QStringList longRegister(QStringList lines)
{
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("%1|1|15.01.26").arg(90000 + i);
    lines << QStringLiteral("-");
    return lines;
}

TEST_P(RegisterImportStore, CustomersReadInRangesAtOnceAreThoseOfOneReading)
{
    // An account held by a greater number stored before a lesser one falls into two ranges, the greater first; a
    // customer without an account or a surname is read as well. However many connections the customers are read on,
    // and whether or not the others can be opened, they are the customers of one reading, the greater number wins
    // the shared account, and every range's statement is told to the window's connection's listeners.
    TADOConnection &c = *m_dmr->dbConnection();
    addCustomer(41, QStringLiteral("S-1"));
    addCustomer(40, QStringLiteral("S-1"));
    ExecuteSeed(c, QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
                             "values (42, NULL, NULL, 'В.Г.', 1)"));
    const std::string whole = CustomerLines(ReadCustomerAccounts(*m_dmr, 1));
    ASSERT_EQ(std::count(whole.cbegin(), whole.cend(), '\n'), 17);
    QStringList told, failed;
    const auto will = c.OnWillExecute;
    const auto complete = c.OnExecuteComplete;
    const std::shared_ptr<void> restore(nullptr, [&](void *) {
        c.OnWillExecute = will;
        c.OnExecuteComplete = complete;
    });
    c.OnWillExecute = [&, previous = c.OnWillExecute](TADOConnection &conn, const TExecuteInfo &info) {
        if (info.CommandText.startsWith(QStringLiteral("select C.ACCOUNT_NO")))
            told << info.CommandText;
        if (previous)
            previous(conn, info);
    };
    c.OnExecuteComplete = [&, previous = c.OnExecuteComplete](
                              TADOConnection &conn, double seconds, const QString &error, TEventStatus status) {
        if (status != TEventStatus::esOK)
            failed << error;
        if (previous)
            previous(conn, seconds, error, status);
    };
    const QString source = c.ConnectionProperty(QStringLiteral("Data Source"));
    // Nothing listens where a connection of its own would be opened.
    const QString nowhere = GetParam() == TestEngine::SQLite ? m_data.sqliteFile() + QStringLiteral(".gone")
                                                             : QStringLiteral("127.0.0.1:1");
    for (const bool opened : { true, false }) {
        c.SetConnectionProperty(QStringLiteral("Data Source"), opened ? source : nowhere);
        for (const size_t connections : { 2, 3, 18, 1000 }) {
            SCOPED_TRACE(testing::Message() << connections << " connections, opened " << opened);
            told.clear();
            failed.clear();
            const TCustomerAccounts read = ReadCustomerAccounts(*m_dmr, connections);
            EXPECT_EQ(CustomerLines(read), whole);
            // Each range is told once, whichever connection read it.
            EXPECT_GE(told.size(), 2);
            EXPECT_EQ(QSet<QString>(told.cbegin(), told.cend()).size(), told.size())
                << told.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
            TPaymentRegister reg;
            ReadTextRegister(59, longRegister({ QStringLiteral("S-1|1|15.01.26"), QStringLiteral("302|1|15.01.26") }),
                QStringLiteral("ranges.txt"), 1, Today, reg);
            ResolveRegisterAccounts(*m_dmr, reg, &read);
            EXPECT_EQ(reg.payments[0].CustomerId, 41);
            EXPECT_EQ(reg.payments[1].CustomerId, 7);
        }
    }
    c.SetConnectionProperty(QStringLiteral("Data Source"), source);

    // What an open transaction wrote only its own connection sees: the customers are read there in one go.
    c.BeginTrans();
    addCustomer(43, QStringLiteral("T-1"));
    const std::string withNew = CustomerLines(ReadCustomerAccounts(*m_dmr, 3));
    c.RollbackTrans();
    EXPECT_NE(withNew.find("T-1 43"), std::string::npos);
}

TEST_P(RegisterImportStore, CustomersOfAServerSharingNoSnapshotAreReadInOneGo)
{
    // The server refuses to share the reading's snapshot: the customers are read in one go, on the window's
    // connection, which is left in no transaction. (The embedded engine shares none to refuse.)
    if (GetParam() != TestEngine::PostgreSQL)
        return;
    TADOConnection &c = *m_dmr->dbConnection();
    const std::string whole = CustomerLines(ReadCustomerAccounts(*m_dmr, 1));
    QStringList told;
    const auto will = c.OnWillExecute;
    const std::shared_ptr<void> restore(nullptr, [&](void *) { c.OnWillExecute = will; });
    c.OnWillExecute = [&](TADOConnection &, const TExecuteInfo &info) {
        if (info.CommandText.contains(QStringLiteral("pg_export_snapshot")))
            throw EDatabaseError(QStringLiteral("snapshots are not shared here"));
        if (info.CommandText.startsWith(QStringLiteral("select C.ACCOUNT_NO")))
            told << info.CommandText;
    };
    EXPECT_EQ(CustomerLines(ReadCustomerAccounts(*m_dmr, 3)), whole);
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0].contains(QStringLiteral("where"))) << told[0].toStdString();
    EXPECT_FALSE(c.InTransaction());
}

TEST_P(RegisterImportStore, CustomersChangedWhileTheRangesAreReadAreReadOnce)
{
    // Another session renames every customer, moving each row to another place in the table, once the reading has
    // begun and before any range is read. Each customer is read once; on the server, every range, whichever
    // connection reads it, shows the customers as they were when the reading began.
    TADOConnection &c = *m_dmr->dbConnection();
    ExecuteSeed(c, QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
                             "with recursive N(I) as (select 1 union all select I + 1 from N where I < 3000) "
                             "select 1000 + I, 'R-' || I, 'Прежний', 'А.Б.', 1 from N"));
    const TCustomerAccounts whole = ReadCustomerAccounts(*m_dmr, 1);
    const std::string before = CustomerLines(whole);
    const bool server = GetParam() == TestEngine::PostgreSQL;
    const QVariant ownPid = server ? c.SelectValue(QStringLiteral("select pg_backend_pid()")) : QVariant();
    const auto will = c.OnWillExecute;
    const auto complete = c.OnExecuteComplete;
    const std::shared_ptr<void> restore(nullptr, [&](void *) {
        c.OnWillExecute = will;
        c.OnExecuteComplete = complete;
    });
    const auto rename = [&](const char *surname) {
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set SURNAME = '%1' where CUSTOMER_ID > 1000")
                .arg(QString::fromUtf8(surname)));
    };
    for (const size_t connections : { 1, 3 }) {
        SCOPED_TRACE(testing::Message() << connections << " connections");
        rename("Прежний");
        // The server's reading begins with its snapshot; the embedded engine's with its first range.
        const bool ranged = connections > 1;
        bool exporting = false, renamed = false, otherRead = false;
        c.OnWillExecute = [&](TADOConnection &, const TExecuteInfo &info) {
            exporting = info.CommandText.contains(QStringLiteral("pg_export_snapshot"));
            if (!info.CommandText.startsWith(QStringLiteral("select C.ACCOUNT_NO")))
                return;
            if (!server || !ranged) {
                if (!renamed)
                    rename("Другой");
                renamed = true;
                return;
            }
            // The window's connection reads its first range once another connection has begun reading.
            for (int polls = 0; polls < 100000 && !otherRead; ++polls)
                otherRead = m_other->dbConnection()
                                ->SelectValue(QStringLiteral(
                                    "select count(*) from pg_locks where relation = "
                                    "'ZOLT.CUSTOMER'::regclass and pid <> %1 and pid <> pg_backend_pid()")
                                                  .arg(ownPid.toInt()))
                                .toInt()
                    > 0;
        };
        c.OnExecuteComplete = [&](TADOConnection &, double, const QString &, TEventStatus) {
            if (exporting && !renamed) {
                renamed = true;
                rename("Другой");
            }
        };
        const TCustomerAccounts read = ReadCustomerAccounts(*m_dmr, connections);
        c.OnWillExecute = will;
        c.OnExecuteComplete = complete;
        ASSERT_TRUE(renamed);
        std::map<int, int> times;
        int renamedRead = 0;
        for (size_t i = 0; i < read.size(); ++i)
            read.at(i, [&](std::string_view, int id, std::string_view surname, std::string_view) {
                ++times[id];
                renamedRead += surname == "Другой";
            });
        EXPECT_EQ(read.size(), times.size());
        EXPECT_EQ(times.size(), whole.size());
        if (server && ranged) {
            EXPECT_TRUE(otherRead);
            EXPECT_EQ(CustomerLines(read), before);
        } else if (!ranged) {
            // One statement's reading, begun after the renaming.
            EXPECT_EQ(renamedRead, 3000);
        }
    }
}

TEST_P(RegisterImportStore, CustomersReadInRangesFailAsOneReadingDoes)
{
    // The ranges' bounds can be read but no range can: the reading fails with the words one reading fails with.
    executeAsOwner(QStringLiteral("alter table ZOLT.CUSTOMER rename column INITIALS to INITIALS_GONE"));
    if (HasFatalFailure())
        return;
    const auto failureOf = [&](size_t connections) {
        try {
            ReadCustomerAccounts(*m_dmr, connections);
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    };
    const QString once = failureOf(1);
    ASSERT_FALSE(once.isEmpty());
    EXPECT_TRUE(once.contains(QStringLiteral("INITIALS"), Qt::CaseInsensitive)) << once.toStdString();
    for (const size_t connections : { 2, 5 }) {
        SCOPED_TRACE(connections);
        EXPECT_EQ(failureOf(connections), once);
    }
}

TEST_P(RegisterImportStore, ABadDateOrSumAnywhereStoresNothingAtAll)
{
    TPaymentRegister reg;
    ReadTextRegister(0,
        { "*;1;01/02/2026;1;10;0", "101;01.26;10;0;0102", "*;2;02/02/2026;1;5;0", "103;01.26;5;0;0302" },
        QStringLiteral("bad.txt"), 1, Today, reg);
    // The reading of this layout refuses such a day now; the store is still the guard of every layout.
    ASSERT_EQ(reg.payments.size(), 2);
    reg.payments[1].PayDateStr = QStringLiteral("32/02/2026");
    ResolveRegisterAccounts(*m_dmr, reg);
    const TRegisterStoreResult result = StoreRegister(*m_dmr, reg, false, Today, AccDate);
    EXPECT_FALSE(result.checked);
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems[0].contains(QStringLiteral("32/02/2026"))) << result.problems[0].toStdString();
    EXPECT_EQ(count("PAY_DOC"), 0) << "not even the first, good document";
    EXPECT_EQ(count("PAYMENT"), 0);
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
}

TEST_P(RegisterImportStore, ADocumentThatFailsMidwayIsNamedAndLeavesNothingOfItself)
{
    refusePaymentsOf(13.13);
    if (HasFatalFailure())
        return;
    TPaymentRegister reg;
    ReadTextRegister(0,
        { "*;11;01/01/2026;1;10;0", "101;01.26;10;0;0501", "*;12;02/01/2026;2;20.13;0", "201;01.26;7;0;0601",
            "202;01.26;13.13;0;0701", "*;13;03/01/2026;1;3;0", "301;01.26;3;0;0801" },
        QStringLiteral("fail.txt"), 1, Today, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    const TRegisterStoreResult result = StoreRegister(*m_dmr, reg, false, Today, AccDate);
    EXPECT_TRUE(result.checked);
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems[0].contains(QStringLiteral("№ 12 от 02.01.2026"))) << result.problems[0].toStdString();
    EXPECT_TRUE(RegisterStoreSummary(result).contains(result.problems[0]));
    EXPECT_EQ(result.storedDocs, 2);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC where PAY_DOC_NO = '12'")).toInt(), 0);
    EXPECT_EQ(count("PAY_DOC"), 2);
    EXPECT_EQ(count("PAYMENT"), 2) << "the first and the third document's";
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID in (3, 4)")).toInt(), 0)
        << "the failed document's customers are not queued";
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

TEST_P(RegisterImportStore, AOneDocumentRegisterThatFailsStoresNothing)
{
    refusePaymentsOf(13.13);
    if (HasFatalFailure())
        return;
    TPaymentRegister reg;
    ReadEripRegister({ "1^S^H^D^2^^^^^9^20260115103000^^20,13^^^^^", "1^^101^^^^7^^^20260114120000^^^^^^^^^^",
                         "2^^103^^^^13,13^^^20260114120000^^^^^^^^^^" },
        QStringLiteral("one.210"), 1, reg);
    ResolveRegisterAccounts(*m_dmr, reg);
    const TRegisterStoreResult result = StoreRegister(*m_dmr, reg, true, Today, AccDate);
    EXPECT_EQ(result.storedDocs, 0);
    EXPECT_EQ(count("PAY_DOC"), 0);
    EXPECT_EQ(count("PAYMENT"), 0);
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    RegisterImport, RegisterImportStore, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

TEST_P(ExternalPaymentsWindow, StoringAskedWithoutALoadedRegisterSaysToLoadOne)
{
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    form->actAddPayments->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Предварительно надо загрузить платежи из файла"));
}

TEST_P(ExternalPaymentsWindow, ASecondStoreIsAskedAndRefusedByDefault)
{
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(writeFile(QStringLiteral("r59.txt"), { "101|10|15.01.26", "999|4|15.01.26", "итого|14|" }));
    form->actLoadFromFile->trigger();
    EXPECT_EQ(form->cdsPayment->RecordCount(), 2);
    EXPECT_EQ(form->memErrors->toPlainText(), QStringLiteral("Ошибка: Не найден клиент с Л/C:999"));

    form->actAddPayments->trigger();
    EXPECT_EQ(count("PAYMENT"), 1);
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Обработан "))) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral(" Файл r59.txt (импорт)")));
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("Пропущено платежей: 1")));

    m_messages.answer(mrNo);
    form->actAddPayments->trigger();
    ASSERT_EQ(m_messages.requests.last().buttons, mbYesNo);
    EXPECT_EQ(m_messages.requests.last().defaultButton, mbNo);
    EXPECT_EQ(count("PAYMENT"), 1) << "refused";
    m_messages.answer(mrYes);
    form->actAddPayments->trigger();
    EXPECT_EQ(count("PAYMENT"), 2) << "stored again when the user insists";
}

TEST_P(ExternalPaymentsWindow, AMalformedLineNamesTheFileShowsWhatWasReadAndIsNotStored)
{
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(writeFile(QStringLiteral("bad59.txt"), { "101|10|15.01.26", "103|x|15.01.26", "-" }));
    form->actLoadFromFile->trigger();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Файл \"bad59.txt\" не загружен:\rСтрока 2: \"x\" - не сумма (ожидается число)."));
    EXPECT_EQ(form->cdsPayment->RecordCount(), 1) << "the rows read so far stay";
    form->actAddPayments->trigger();
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("загружен с ошибкой, платежи не добавлены")));
    EXPECT_EQ(count("PAYMENT"), 0);
    EXPECT_EQ(count("PAY_DOC"), 0);
}

TEST_P(ExternalPaymentsWindow, ALongRegisterShowsMatchesAndRefusesAsAShortOne)
{
    // A register of many lines is read while the customers are read for it: its rows, their customers and names,
    // its unknown accounts and the line it cannot read come out as a short register's do.
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    for (const int unknownAccounts : { 0, 600 }) {
        SCOPED_TRACE(unknownAccounts);
        QStringList lines { QStringLiteral("101|10|15.01.26"), QStringLiteral("302|2|15.01.26"),
            QStringLiteral("А-12|3|15.01.26") };
        for (int i = 0; i < unknownAccounts; ++i)
            lines << QStringLiteral("%1|1|15.01.26").arg(90000 + i);
        lines << QStringLiteral("103|x|15.01.26") << QStringLiteral("-");
        m_dialogs.answerOpen(writeFile(QStringLiteral("long59.txt"), lines));
        form->actLoadFromFile->trigger();
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("Файл \"long59.txt\" не загружен:\rСтрока %1: \"x\" - не сумма (ожидается число).")
                .arg(unknownAccounts + 4));
        ASSERT_EQ(form->cdsPayment->RecordCount(), unknownAccounts + 3) << "the rows read so far stay";
        form->cdsPayment->First();
        for (const auto &[customer, name] : { std::pair { 1, "Абонент1 А.Б." }, { 7, "Абонент7 А.Б." },
                 { 15, "Абонент15 А.Б." } }) {
            EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt(), customer);
            EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"))->Value().toString(),
                QString::fromUtf8(name));
            form->cdsPayment->Next();
        }
        EXPECT_EQ(form->memErrors->toPlainText().count(QStringLiteral("Не найден клиент")), unknownAccounts);
        form->actAddPayments->trigger();
        EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("загружен с ошибкой, платежи не добавлены")));
        EXPECT_EQ(count("PAYMENT"), 0);
    }
}

TEST_P(ExternalPaymentsWindow, ALongRegisterMatchesCustomersReadInRangesAndTellsTheirFailure)
{
    // Customers numbered (and on the embedded engine stored) far apart are read in ranges at once, on a machine of
    // more than two processors: a long register still gets every customer and name; once no range can be read, the
    // register tells the failure in the words one reading tells it with.
    addCustomer(100000, QStringLiteral("Z-9"));
    if (GetParam() == TestEngine::SQLite)
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set rowid = 100000 where CUSTOMER_ID = 100000"));
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = writeFile(QStringLiteral("ranges59.txt"),
        longRegister(
            { QStringLiteral("101|10|15.01.26"), QStringLiteral("302|2|15.01.26"), QStringLiteral("Z-9|3|15.01.26") }));
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    ASSERT_EQ(form->cdsPayment->RecordCount(), 603);
    form->cdsPayment->First();
    for (const auto &[customer, name] :
        { std::pair { 1, "Абонент1 А.Б." }, { 7, "Абонент7 А.Б." }, { 100000, "Абонент100000 А.Б." } }) {
        EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt(), customer);
        EXPECT_EQ(
            form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"))->Value().toString(), QString::fromUtf8(name));
        form->cdsPayment->Next();
    }

    executeAsOwner(QStringLiteral("alter table ZOLT.CUSTOMER rename column SURNAME to SURNAME_GONE"));
    if (HasFatalFailure())
        return;
    QString once;
    try {
        ReadCustomerAccounts(*m_dmr, 1);
    } catch (const Exception &e) {
        once = e.message();
    }
    ASSERT_FALSE(once.isEmpty());
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
    EXPECT_EQ(m_messages.lastText(), once);
    form->actAddPayments->trigger();
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("загружен с ошибкой, платежи не добавлены")));
    EXPECT_EQ(count("PAYMENT"), 0);
}

TEST_P(ExternalPaymentsWindow, ALongRegisterMatchesTheCustomersAsOtherWorkplacesLeftThem)
{
    // Long registers loaded one after another, while other workplaces rename, renumber, add and delete customers.
    // Each load matches what the customers are when it runs: a change committed since the last load is seen, one
    // still uncommitted is not, and one that was uncommitted at a load is seen once it is committed, though a
    // later transaction committed before it. On the server a load with no change since the last one reads no
    // customer again.
    const bool server = GetParam() == TestEngine::PostgreSQL;
    std::unique_ptr<TDMR> third = m_data.makeDmr();
    third->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
    ASSERT_TRUE(third->Get_DatabaseConnectStatus());
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = writeFile(QStringLiteral("again59.txt"),
        longRegister({ QStringLiteral("101|10|15.01.26"), QStringLiteral("103|5|15.01.26"),
            QStringLiteral("201|3|15.01.26"), QStringLiteral("Z-7|1|15.01.26") }));
    CustomerReads reads(*m_dmr->dbConnection());
    int &customerReads = reads.count;
    struct Row
    {
        int customer;
        const char *name;
    };
    const auto load = [&](std::initializer_list<Row> rows) {
        m_messages.requests.clear();
        customerReads = 0;
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        ASSERT_EQ(form->cdsPayment->RecordCount(), 604);
        form->cdsPayment->First();
        for (const Row &r : rows) {
            EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt(), r.customer);
            EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"))->Value().toString(),
                QString::fromUtf8(r.name));
            form->cdsPayment->Next();
        }
    };
    const auto other
        = [&](TDMR &dmr, const char *statement) { dmr.dbConnection()->Execute(QString::fromUtf8(statement)); };
    load({ { 1, "Абонент1 А.Б." }, { 2, "Абонент2 А.Б." }, { 3, "Абонент3 А.Б." }, { -1, "" } });
    EXPECT_GT(customerReads, 0);
    load({ { 1, "Абонент1 А.Б." }, { 2, "Абонент2 А.Б." }, { 3, "Абонент3 А.Б." }, { -1, "" } });
    if (server) {
        EXPECT_EQ(customerReads, 0) << "nothing changed since the last load";
    }

    // One workplace takes account 101 from customer 1 and leaves its transaction open (on the embedded engine,
    // which takes one writer at a time, it commits at once); another renames customer 2 and commits.
    third->dbConnection()->BeginTrans();
    other(*third, "update ZOLT.CUSTOMER set ACCOUNT_NO = '101-old' where CUSTOMER_ID = 1");
    if (!server)
        third->dbConnection()->CommitTrans();
    other(*m_other, "update ZOLT.CUSTOMER set SURNAME = 'Новикова' where CUSTOMER_ID = 2");
    if (server)
        load({ { 1, "Абонент1 А.Б." }, { 2, "Новикова А.Б." }, { 3, "Абонент3 А.Б." }, { -1, "" } });
    else
        load({ { -1, "" }, { 2, "Новикова А.Б." }, { 3, "Абонент3 А.Б." }, { -1, "" } });
    if (server)
        third->dbConnection()->CommitTrans();
    load({ { -1, "" }, { 2, "Новикова А.Б." }, { 3, "Абонент3 А.Б." }, { -1, "" } });

    // Customer 3 is deleted, and Z-7 given to a new customer 77 and then to 78 in its place.
    other(*m_other, "delete from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = 3");
    other(*m_other, "delete from ZOLT.CUSTOMER where CUSTOMER_ID = 3");
    other(*m_other,
        "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
        "values (77, 'Z-7', 'Седьмой', 'В.В.', 1)");
    load({ { -1, "" }, { 2, "Новикова А.Б." }, { -1, "" }, { 77, "Седьмой В.В." } });
    other(*m_other, "update ZOLT.CUSTOMER set CUSTOMER_ID = 78 where CUSTOMER_ID = 77");
    load({ { -1, "" }, { 2, "Новикова А.Б." }, { -1, "" }, { 78, "Седьмой В.В." } });
    EXPECT_EQ(form->memErrors->toPlainText().count(QStringLiteral("Не найден клиент")), 602);
    // Customer 78 was stored by statement: its balances are worked as the card's store would have them.
    recalculateAll();
}

TEST_P(ExternalPaymentsWindow, ALongRegisterMatchesCustomersChangedWhileNoChangeWasNoted)
{
    // The server notes no change of the customers while the table's trigger is switched off (rows restored from a
    // copy) or gone until the structure update makes it again. A load after the trigger is back matches the
    // customers as they are now, not as the previous load read them. The embedded engine reads them at every load.
    const bool server = GetParam() == TestEngine::PostgreSQL;
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = writeFile(QStringLiteral("restored59.txt"),
        longRegister({ QStringLiteral("101|10|15.01.26"), QStringLiteral("103|5|15.01.26") }));
    CustomerReads reads(*m_dmr->dbConnection());
    int &customerReads = reads.count;
    // The customers the register's two lines are matched to.
    const auto load = [&] {
        m_messages.requests.clear();
        customerReads = 0;
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(form->cdsPayment->RecordCount(), 602);
        std::pair<int, int> matched;
        form->cdsPayment->First();
        matched.first = form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt();
        form->cdsPayment->Next();
        matched.second = form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt();
        return matched;
    };
    const QString trigger = QStringLiteral(" trigger customer_accounts_changed");
    const auto unnoted = [&](const QString &switchOff, const QString &change, const QString &switchOn) {
        executeAsOwner(server ? switchOff : change);
        if (server) {
            executeAsOwner(change);
            if (!switchOn.isEmpty())
                executeAsOwner(switchOn);
        }
    };

    EXPECT_EQ(load(), std::pair(1, 2));
    EXPECT_EQ(load(), std::pair(1, 2));
    if (server) {
        EXPECT_EQ(customerReads, 0) << "nothing changed since the last load";
    }

    unnoted(QStringLiteral("alter table ZOLT.CUSTOMER disable") + trigger,
        QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101-old' where CUSTOMER_ID = 1"),
        QStringLiteral("alter table ZOLT.CUSTOMER enable") + trigger);
    EXPECT_EQ(load(), std::pair(-1, 2)) << "the trigger switched off and on again";
    EXPECT_EQ(load(), std::pair(-1, 2));

    unnoted(QStringLiteral("drop") + trigger + QStringLiteral(" on ZOLT.CUSTOMER"),
        QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '103-old' where CUSTOMER_ID = 2"), QString());
    ASSERT_TRUE(m_other->UpdateDbStructure()) << m_other->LastUpgradeError().toStdString();
    if (server) {
        EXPECT_EQ(
            seen(QStringLiteral("select count(*) from pg_trigger where tgname = 'customer_accounts_changed'")).toInt(),
            1);
    }
    EXPECT_EQ(load(), std::pair(-1, -1)) << "the trigger made again by the structure update";
    EXPECT_EQ(load(), std::pair(-1, -1));
    if (server) {
        EXPECT_EQ(customerReads, 0) << "the trigger made again notes the changes from then on";
    }
}

TEST_P(ExternalPaymentsWindow, ALongRegisterAfterTheServerConnectionWasLostReadsTheCustomersAgain)
{
    // The server that answers once the program logs in again by itself may be a copy of the database restored
    // meanwhile: the customers kept from before are not taken for it.
    if (GetParam() != TestEngine::PostgreSQL)
        return;
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = writeFile(QStringLiteral("lost59.txt"), longRegister({ QStringLiteral("101|10|15.01.26") }));
    CustomerReads reads(*m_dmr->dbConnection());
    int &customerReads = reads.count;
    const auto load = [&] {
        m_messages.requests.clear();
        customerReads = 0;
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        form->cdsPayment->First();
        EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt(), 1);
    };
    load();
    load();
    EXPECT_EQ(customerReads, 0) << "nothing changed since the last load";

    TADOConnection &c = *m_dmr->dbConnection();
    const int own = c.SelectValue(QStringLiteral("select pg_backend_pid()")).toInt();
    // The other workplace logs on as the same role, which may end the session; it waits until the session is gone.
    ASSERT_TRUE(m_other->dbConnection()
                    ->SelectValue(QStringLiteral("select pg_terminate_backend(%1, 60000)").arg(own))
                    .toBool());
    // The next statement finds the session gone and logs in again.
    EXPECT_NE(c.SelectValue(QStringLiteral("select pg_backend_pid()")).toInt(), own);
    load();
    EXPECT_GT(customerReads, 0);
}

TEST_P(ExternalPaymentsWindow, ALongRegisterWhoseCustomerNameHoldsANulIsNotShown)
{
    // The list holds no text with a NUL in it, a customer's name made for its row no more than an account read from
    // the file: the register is refused whole, naming the field. (The server keeps no NUL in a text.)
    if (GetParam() != TestEngine::SQLite)
        return;
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.CUSTOMER set SURNAME = 'Пет' || char(0) || 'ров' where CUSTOMER_ID = 7"));
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(writeFile(QStringLiteral("nulname.txt"),
        longRegister({ QStringLiteral("101|10|15.01.26"), QStringLiteral("302|2|15.01.26"),
            QStringLiteral("103|3|15.01.26") })));
    form->actLoadFromFile->trigger();
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    const QString shown = m_messages.requests[0].text;
    EXPECT_TRUE(shown.contains(QStringLiteral("\"nulname.txt\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("'CustomerFIO'"))) << shown.toStdString();
    EXPECT_EQ(form->cdsPayment->RecordCount(), 0) << "nothing half shown";
}

TEST_P(ExternalPaymentsWindow, ARegisterReadInPartsComesOutAsOneReadInOneGo)
{
    // A register this long is cut into lines, read and matched in parts on several threads. Its lines end in CR LF,
    // LF and lone CRs alike, wherever the parts fall; every row keeps its line, customer and name; and of the lines
    // it cannot read, the earliest is the one named, with every row before it kept, whichever part it falls in.
    AppSettings().exportMode = 2;
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    constexpr int lines = 60000;
    // Every 40th line pays to an account nobody holds, so that the register names hundreds of accounts.
    const QStringList known { QStringLiteral("101"), QStringLiteral("302"), QStringLiteral("А-12") };
    const std::pair<int, const char *> holders[] { { 1, "Абонент1 А.Б." }, { 7, "Абонент7 А.Б." },
        { 15, "Абонент15 А.Б." } };
    const auto account = [&](int i) { return i % 40 == 0 ? QString::number(90000 + i) : known.at(i % 3); };
    const struct
    {
        std::vector<int> badLines; // payment lines (from 1) whose sum is no number
        int failsAt; // the file's line named, 0 for none
    } cases[] { { {}, 0 }, { { 55001 }, 55002 }, { { 47000, 21000, 58000 }, 21001 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failsAt);
        QByteArray bytes = QStringToCP1251(
            QStringLiteral("1^S^H^15.01.2026^%1^^^^^9^20260115103000^^%2^^^^^\r\n").arg(lines).arg(lines * 3));
        for (int i = 1; i <= lines; ++i) {
            const bool bad = std::find(c.badLines.cbegin(), c.badLines.cend(), i) != c.badLines.cend();
            bytes += QStringToCP1251(QStringLiteral("%1^^%2^^^^%3^^^20260114120000^^^^^^^^^^")
                                         .arg(i)
                                         .arg(account(i), bad ? QStringLiteral("x") : QStringLiteral("3")));
            bytes += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n";
        }
        m_messages.requests.clear();
        m_dialogs.answerOpen(writeFile(QStringLiteral("parts.210"), bytes));
        form->actLoadFromFile->trigger();
        const int read = c.failsAt ? c.failsAt - 2 : lines;
        if (c.failsAt)
            EXPECT_EQ(m_messages.lastText(),
                QStringLiteral("Файл \"parts.210\" не загружен:\rСтрока %1: \"x\" - не сумма (ожидается число).")
                    .arg(c.failsAt));
        else
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        ASSERT_EQ(form->cdsPayment->RecordCount(), read) << "the rows read so far stay";
        const QList<TRegisterPayment> &payments = form->Register().payments;
        ASSERT_EQ(payments.size(), read);
        // The names are the list's: each is made for its row.
        int unknown = 0;
        TField *name = form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"));
        form->cdsPayment->First();
        for (int i = 1; i <= read; ++i, form->cdsPayment->Next()) {
            const TRegisterPayment &p = payments.at(i - 1);
            ASSERT_EQ(p.RecNo, i);
            ASSERT_EQ(p.Line, i + 1);
            ASSERT_EQ(p.AccountNo, account(i));
            ASSERT_EQ(p.PaySum, 3.0);
            ASSERT_EQ(p.PayDateStr, QStringLiteral("14/01/2026"));
            if (i % 40 == 0) {
                ++unknown;
                ASSERT_EQ(p.CustomerId, -1);
                ASSERT_TRUE(name->AsString().isEmpty());
            } else {
                ASSERT_EQ(p.CustomerId, holders[i % 3].first) << i;
                ASSERT_EQ(name->AsString(), QString::fromUtf8(holders[i % 3].second)) << i;
            }
        }
        EXPECT_TRUE(form->cdsPayment->Eof());
        EXPECT_EQ(form->memErrors->toPlainText().count(QStringLiteral("Не найден клиент")), unknown);
    }
}

TEST_P(ExternalPaymentsWindow, EripFilesAreChosenFromTheirFolderWhichIsRemembered)
{
    AppSettings().exportMode = 2;
    AppSettings().Erip210DocPath = QStringLiteral("/eripin/");
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const RegisterCase c = textCases().back();
    QFile f(m_dir.filePath(QStringLiteral("r.210")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(textBytes(c.lines));
    f.close();
    m_dialogs.answerOpen(f.fileName());
    form->actLoadFromFile->trigger();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1);
    EXPECT_EQ(m_dialogs.fileRequests[0].initialDir, QStringLiteral("/eripin/"));
    EXPECT_EQ(m_dialogs.fileRequests[0].defaultExt, QStringLiteral("210"));
    EXPECT_EQ(QDir(AppSettings().Erip210DocPath), QDir(m_dir.path()));
    EXPECT_EQ(form->cdsPayDoc->RecordCount(), 1);
    form->actAddPayments->trigger();
    EXPECT_EQ(seen(QStringLiteral("select NOTICE from ZOLT.PAY_DOC")).toString(),
        QStringLiteral("Обработан %1 Файл r.210 от 15.01.2026 отпр. SENDER1")
            .arg(Services::clock()->today().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_EQ(count("PAYMENT"), 2) << "account 703 is nobody's";
}

TEST_P(ExternalPaymentsWindow, ATableIsChosenFromThePostFolderAndReadByTheSetLayout)
{
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.COMPANY set POST_PATH_IN = '/postin/'"));
    AppSettings().importPaymentsMode = 64;
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const DbfCase c = dbfCases()[2];
    const QString path = m_dir.filePath(c.file);
    writeDbf(path, CodePage::CP1251, c.fields, c.rows, c.deleted);
    m_dialogs.answerOpen(path);
    form->actLoadFromDBF->trigger();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1);
    EXPECT_EQ(m_dialogs.fileRequests[0].initialDir, QStringLiteral("/postin/"));
    EXPECT_EQ(m_dialogs.fileRequests[0].defaultExt, QStringLiteral("dbf"));
    EXPECT_EQ(form->cdsPayment->RecordCount(), 2);
    EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("PaymentId"))->AsInteger(), 1) << "the next free number";
    form->actAddPayments->trigger();
    EXPECT_EQ(count("PAYMENT"), 2);
    EXPECT_EQ(seen(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAY_DOC")).toInt(), 1);
    EXPECT_TRUE(seen(QStringLiteral("select NOTICE from ZOLT.PAY_DOC")).toString().contains(path))
        << "a table is named by its full path";
}

// The post folder is typed for an organisation in its guide, which never shows the row 0 that stands for none (nor
// lets it be given a folder): the tables are looked for where that organisation's folder says, not where the row of
// none says nothing.
TEST_P(ExternalPaymentsWindow, ATableIsChosenFromThePostFolderAnOrganisationNames)
{
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.COMPANY set POST_PATH_IN = '/postin/' where COMPANY_ID = 1"));
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(QString());
    form->actLoadFromDBF->trigger();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1);
    EXPECT_EQ(m_dialogs.fileRequests[0].initialDir, QStringLiteral("/postin/"));
}

TEST_P(ExternalPaymentsWindow, TheWindowKeepsItsPlacementInTheRegistry)
{
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Velmora\\tarvik\\Settings\\frmExternalPayments")));
    EXPECT_GT(reg.ReadInteger(QStringLiteral("Width")), 0);
}

TEST_P(ExternalPaymentsWindow, Screenshot)
{
    FakeClock clock(QDateTime(QDate(2026, 1, 20), QTime(10, 0)));
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(writeFile(QStringLiteral("r59.txt"),
        { "101|10,00|15.01.26", "201|25,50|15.01.26", "999|4|16.01.26", "302|7|16.01.26", "итого|46,50|" }));
    form->actLoadFromFile->trigger();
    form->setParent(nullptr);
    form->setWindowState(Qt::WindowNoState);
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form, QStringLiteral("accounts-external-payments"), QSize(820, 420));
}

INSTANTIATE_TEST_SUITE_P(ExternalPayments, ExternalPaymentsWindow,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// A store cut short (the program killed, the connection lost) leaves the documents stored before it; loading the
// file again after a restart recognises them and stores only the rest.
class HardeningRegisterStore : public ExternalPaymentsWindow
{
protected:
    // Every statement fails from the document after the first `docs` on: what a kill after them leaves behind.
    void failAfterDocuments(int docs)
    {
        TADOConnection &c = *m_dmr->dbConnection();
        c.OnWillExecute = [previous = c.OnWillExecute, docs, written = 0, lost = false](
                              TADOConnection &conn, const TExecuteInfo &info) mutable {
            if (previous)
                previous(conn, info);
            if (info.CommandText.startsWith(QStringLiteral("insert into ZOLT.PAY_DOC ")) && ++written > docs)
                lost = true;
            if (lost)
                throw EDatabaseError(QStringLiteral("connection lost"));
        };
    }
    // "document: account sum" of every stored payment, in order, one a line.
    std::string stored() const
    {
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select D.PAY_DOC_NO, C.ACCOUNT_NO, P.PAY_SUM from ZOLT.PAYMENT P "
                           "join ZOLT.PAY_DOC D on D.PAY_DOC_ID = P.PAY_DOC_ID "
                           "join ZOLT.CUSTOMER C on C.CUSTOMER_ID = P.CUSTOMER_ID order by 1, 2, 3"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QStringLiteral(": ") + q.value(1).toString() + QLatin1Char(' ')
                    + QString::number(q.value(2).toDouble());
        return rows.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(HardeningRegisterStore, APartlyStoredFileIsRecognisedAndOnlyTheRestIsStored)
{
    AppSettings().importPaymentsMode = 0;
    const QString path = writeFile(QStringLiteral("day.txt"),
        { "*;1;10/01/2026;1;10;0", "101;01.26;10;0;1001", "*;2;11/01/2026;2;12;0", "103;01.26;5;0;1101",
            "201;01.26;7;0;1101", "*;3;12/01/2026;1;3;0", "202;01.26;3;0;1201", "*;4;13/01/2026;2;9;0",
            "301;01.26;4;0;1301", "0502;01.26;5;0;1301" });
    const std::string firstTwo = "1: 101 10\n2: 103 5\n2: 201 7", whole = firstTwo + "\n3: 202 3\n4: 301 4";

    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
    ASSERT_EQ(form->cdsPayDoc->RecordCount(), 4);
    const auto hook = m_dmr->dbConnection()->OnWillExecute;
    failAfterDocuments(2);
    form->actAddPayments->trigger();
    m_dmr->dbConnection()->OnWillExecute = hook;
    ASSERT_EQ(stored(), firstTwo) << "the first two documents, each whole";
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // After the restart: the same file, loaded afresh.
    form = open();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    form->actAddPayments->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].buttons, mbYesNo);
    EXPECT_EQ(m_messages.requests[0].text.toStdString(),
        std::string("Платежи из файла \"day.txt\" добавлены в базу не полностью: сохранено документов 2 из 4. "
                    "Добавить остальные документы?"));
    EXPECT_EQ(stored(), firstTwo) << "refused";

    m_messages.answer(mrYes);
    form->actAddPayments->trigger();
    EXPECT_EQ(stored(), whole) << "each payment exactly once";
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("Сохранено документов: 2, платежей: 2 на сумму 7.00")))
        << m_messages.lastText().toStdString();

    // Now whole, it is a file stored before: asked, No by default.
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    form->actAddPayments->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("уже добавлены")));
    EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
    EXPECT_EQ(stored(), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningRegisterStore, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
