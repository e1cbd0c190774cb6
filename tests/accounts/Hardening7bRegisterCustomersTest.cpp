// The customers a long register is matched against are kept between loads of the register window on both engines:
// the embedded engine read every customer again at each load. What is kept must never outlive a change of who holds
// which account, whether the window's own connection or another workplace made it; a change rolled back, or one of
// anything else, keeps them.
#include "RegisterFixture.h"

#include "AdoConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace registers;

namespace {

// Counts the readings of every customer told to the window's connection.
struct Hardening7bCustomerReads
{
    explicit Hardening7bCustomerReads(TADOConnection &c)
        : connection(c)
        , will(c.OnWillExecute)
    {
        c.OnWillExecute = [this](TADOConnection &, const TExecuteInfo &info) {
            count += info.CommandText.startsWith(QStringLiteral("select C.ACCOUNT_NO"));
        };
    }
    ~Hardening7bCustomerReads() { connection.OnWillExecute = will; }
    Hardening7bCustomerReads(const Hardening7bCustomerReads &) = delete;
    Hardening7bCustomerReads &operator=(const Hardening7bCustomerReads &) = delete;

    TADOConnection &connection;
    decltype(TADOConnection::OnWillExecute) will;
    int count = 0;
};

// A register of mode 59 long enough to be matched against every customer: the given lines, then 600 of accounts
// nobody holds.
QStringList hardening7bLongRegister(QStringList lines)
{
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("%1|1|15.01.26").arg(80000 + i);
    lines << QStringLiteral("-");
    return lines;
}

class Hardening7bRegisterCustomers : public ExternalPaymentsWindow
{
};

} // namespace

TEST_P(Hardening7bRegisterCustomers, KeptBetweenLoadsUntilAnAccountChanges)
{
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = writeFile(QStringLiteral("kept59.txt"),
        hardening7bLongRegister({ QStringLiteral("101|10|15.01.26"), QStringLiteral("103|5|15.01.26") }));
    Hardening7bCustomerReads reads(*m_dmr->dbConnection());
    // The customers of the register's two lines, the first one's name as the list shows it, and whether every
    // customer was read for them.
    struct Loaded
    {
        int first, second;
        QString firstName;
        bool read;
    };
    const auto load = [&] {
        m_messages.requests.clear();
        reads.count = 0;
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(form->cdsPayment->RecordCount(), 602);
        Loaded l {};
        form->cdsPayment->First();
        l.first = form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt();
        l.firstName = form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"))->Value().toString();
        form->cdsPayment->Next();
        l.second = form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toInt();
        l.read = reads.count > 0;
        return l;
    };
    TADOConnection &own = *m_dmr->dbConnection();
    QString firstName = QStringLiteral("Абонент1 А.Б.");
    const auto expect = [&](const char *step, int first, int second, bool read) {
        const Loaded l = load();
        EXPECT_EQ(l.first, first) << step;
        EXPECT_EQ(l.second, second) << step;
        EXPECT_EQ(l.firstName, firstName) << step;
        EXPECT_EQ(l.read, read) << step;
    };

    expect("the first load", 1, 2, true);
    expect("nothing changed since", 1, 2, false);

    // A debt moved through the window's own connection is no change of who holds which account.
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = 12 where CUSTOMER_ID = 1"));
    expect("a debt changed", 1, 2, false);
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = 0 where CUSTOMER_ID = 1"));
    expect("the debt changed back", 1, 2, false);

    // A change of an account made and rolled back.
    own.BeginTrans();
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101-old' where CUSTOMER_ID = 1"));
    own.RollbackTrans();
    expect("a change rolled back", 1, 2, false);

    // The window's own connection gives account 101 to another customer, as the customer's card would.
    own.BeginTrans();
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101-old' where CUSTOMER_ID = 1"));
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101' where CUSTOMER_ID = 3"));
    own.CommitTrans();
    firstName = QStringLiteral("Абонент3 А.Б.");
    expect("an account moved on this connection", 3, 2, true);
    expect("nothing changed since the move", 3, 2, false);

    // A customer added and one renumbered on this connection.
    ExecuteSeed(own, QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
                               "values (90, '103', 'Новый', 'В.В.', 1)"));
    expect("a customer added", 3, 90, true);
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set CUSTOMER_ID = 91 where CUSTOMER_ID = 90"));
    expect("a customer renumbered", 3, 91, true);
    // Deleted with its queue row, as the card deletes a customer.
    own.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID in (90, 91)"));
    own.Execute(QStringLiteral("delete from ZOLT.CUSTOMER where CUSTOMER_ID = 91"));
    expect("a customer deleted", 3, 2, true);

    // The customer paid by the first line renamed, here and on another workplace.
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = 'Иванов' where CUSTOMER_ID = 3"));
    firstName = QStringLiteral("Иванов А.Б.");
    expect("a customer renamed on this connection", 3, 2, true);
    m_other->dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set INITIALS = 'И.И.' where CUSTOMER_ID = 3"));
    firstName = QStringLiteral("Иванов И.И.");
    expect("a customer renamed on another workplace", 3, 2, true);
    expect("nothing changed since the names", 3, 2, false);

    // Another workplace takes account 103 from customer 2.
    m_other->dbConnection()->Execute(
        QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '103-old' where CUSTOMER_ID = 2"));
    expect("an account changed on another workplace", 3, -1, true);
    expect("nothing changed since then", 3, -1, false);

    // Another program writing the same database: on the embedded engine its own opening of the file, not through
    // this program's connections; on the server a session of its own.
    const QStringList otherProgram = {
        QStringLiteral("update %1 set ACCOUNT_NO = '103' where CUSTOMER_ID = 4"),
        QStringLiteral("update %1 set SURNAME = 'Петров' where CUSTOMER_ID = 3"),
    };
    if (GetParam() == TestEngine::SQLite) {
        const QString name = QStringLiteral("hardening7b-other-program");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_data.sqliteFile());
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            for (const QString &statement : otherProgram)
                ASSERT_TRUE(q.exec(statement.arg(QStringLiteral("CUSTOMER")))) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    } else {
        const std::unique_ptr<TADOConnection> session = m_other->dbConnection()->CloneForThread();
        for (const QString &statement : otherProgram)
            session->Execute(statement.arg(QStringLiteral("ZOLT.CUSTOMER")));
    }
    firstName = QStringLiteral("Петров И.И.");
    expect("an account and a name changed by another program", 3, 4, true);
    expect("nothing changed since the other program", 3, 4, false);
}

TEST_P(Hardening7bRegisterCustomers, ACopyOfIndexedCustomersAddedToIsMatchedAsItStands)
{
    // Copies of the customers share what was read and its index: a copy added to after the index was made is
    // matched and named as it stands now, and the customers it was copied from as they stood.
    TCustomerAccounts read;
    for (int i = 1; i <= 600; ++i)
        read.add(std::to_string(5000 + i), i, "Абонент" + std::to_string(i), "А.Б.");
    const auto hardening7bRegister = [] {
        TPaymentRegister reg;
        for (int i = 1; i <= 600; ++i) {
            TRegisterPayment p;
            p.AccountNo = QString::number(5000 + i);
            reg.payments << p;
        }
        TRegisterPayment added;
        added.AccountNo = QStringLiteral("9999");
        reg.payments << added;
        return reg;
    };
    TPaymentRegister before = hardening7bRegister();
    ResolveRegisterAccounts(*m_dmr, before, &read);
    TCustomerAccounts copy = read;
    copy.add("9999", 7000, "Новый", "Н.Н.");
    TPaymentRegister withAdded = hardening7bRegister(), named = hardening7bRegister(), again = hardening7bRegister();
    ResolveRegisterAccounts(*m_dmr, withAdded, &copy);
    ResolveRegisterAccounts(*m_dmr, named, &copy, TRegisterNames::Later);
    ResolveRegisterAccounts(*m_dmr, again, &read);
    for (const TPaymentRegister *reg : { &before, &again })
        EXPECT_EQ(reg->payments.constLast().CustomerId, -1);
    EXPECT_EQ(withAdded.payments.constLast().CustomerId, 7000);
    EXPECT_EQ(withAdded.payments.constLast().CustomerFIO, QStringLiteral("Новый Н.Н."));
    const TRegisterPayment &last = named.payments.constLast();
    ASSERT_EQ(last.CustomerRow, 600);
    EXPECT_EQ(TCustomerNames(copy).of(last.CustomerRow), QStringLiteral("Новый Н.Н."));
    EXPECT_EQ(TCustomerNames(read).of(named.payments.constFirst().CustomerRow), QStringLiteral("Абонент1 А.Б."));
    EXPECT_EQ(again.payments.constFirst().CustomerFIO, QStringLiteral("Абонент1 А.Б."));
    EXPECT_EQ(read.size(), 600u);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, Hardening7bRegisterCustomers, testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
