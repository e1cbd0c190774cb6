// Subscriptions the database refuses to store: a digital package the CAS server has just authorised is blocked
// again on the card and the user told, and "Подключить всех" counts and shows the customers it could not
// connect; a package whose code the CAS request cannot carry is neither authorised nor blocked. On both engines,
// with a fake CAS server on loopback.
#include "FakeCasServer.h"
#include "SubscrFixture.h"
#include "TestSupport.h"
#include "frmuActSubscr.h"
#include "frmuDisactSubscr.h"
#include "uLog.h"
#include "uSubscrActions.h"

#include "MemTable.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tarvik::test::FakeCasServer;

namespace {

void set(TMemTable *record, const char *field, const QVariant &v)
{
    record->FieldByName(QString::fromLatin1(field))->SetValue(v);
}

class HardeningActivation : public SubscrCasFixture
{
protected:
    void SetUp() override
    {
        SubscrCasFixture::SetUp();
        SetLogFile(m_logDir.filePath(QStringLiteral("tarvik.log")));
    }
    void TearDown() override
    {
        SetLogFile({});
        SubscrCasFixture::TearDown();
    }

    QString log() const
    {
        QFile f(m_logDir.filePath(QStringLiteral("tarvik.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // What was sent to the server since its first `before` requests: the authorisation of the package on card 1234567,
    // then at once the block of the same card and package.
    void expectAuthorisedThenBlocked(qsizetype before)
    {
        const QList<QByteArray> sent = m_server.requests().mid(before);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_TRUE(sent[0].startsWith("0015003100010301"
                                       "0001234567"
                                       "A"
                                       "000077"))
            << sent[0].toStdString();
        EXPECT_EQ(sent[1].toStdString(),
            "0015002100010302"
            "0001234567"
            "A"
            "000077");
    }

    QTemporaryDir m_logDir;
};

struct BlockCase
{
    const char *label;
    std::function<void(FakeCasServer &)> block; // how the server answers the block
    const char *outcome; // the block's answer as logged
    const char *told; // what the user reads after the refused write
};

TEST_P(HardeningActivation, AnAuthorisedPackageWhoseRowsCannotBeWrittenIsBlockedAgainAtOnce)
{
    const QString refused = QStringLiteral("Подключение не записано: база данных отказала в записи.\r");
    const BlockCase cases[] = {
        { "blocked again", [](FakeCasServer &f) { f.reply(FakeCasServer::replyWith("S000")); }, "S000 - Success",
            "Пакет на смарткарте 1234567 снова заблокирован." },
        { "block refused", [](FakeCasServer &f) { f.reply(FakeCasServer::replyWith("E201")); },
            "E201 - Invalid smartcard number",
            "Пакет на смарткарте 1234567 остался авторизован: E201 - Invalid smartcard number\r"
            "Заблокируйте его на этой карте вручную." },
        { "block unanswered", [](FakeCasServer &f) { f.silence(); }, "CAS сервер не ответил за 0.4 с",
            "Пакет на смарткарте 1234567 остался авторизован: CAS сервер не ответил за 0.4 с\r"
            "Заблокируйте его на этой карте вручную." },
    };
    m_data.skipInvariant(Invariant::CasPackages, "a refused or unanswered block leaves the package authorised, as the "
                                                 "program tells the operator to block it by hand");
    customer(1);
    linkCard(1);
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A disconnected digital package: its reconnection is offered. Another user removes the subscription
        // while the dialog is open, so that the reconnection's rows cannot be written.
        subscription(
            30, 1, 11, 22, QStringLiteral("2024-01-15"), QStringLiteral("2024-02-10"), 0, QStringLiteral("100"));
        openOn(1);
        connectCas();
        m_server.reply(FakeCasServer::replyWith("S000"));
        c.block(m_server);
        const int before = m_server.requests().size();
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1"));
            exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV where CUSTOMER_ID = 1"));
            m_dmr->CommitWork();
            set(d->mdTempDataSet, "ACT_SERV_ID", 23);
            set(d->mdTempDataSet, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
            d->btnOk->click();
            stayedOpen = d->isVisible();
        });
        QDate date;
        EXPECT_FALSE(executeActivateSubscr(1, date));
        EXPECT_TRUE(dialog.ran());
        EXPECT_TRUE(stayedOpen) << "the user may try again";

        expectAuthorisedThenBlocked(before);
        EXPECT_EQ(s(m_messages.lastText()), s(refused + QString::fromUtf8(c.told)));
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
        EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1")).toInt(), 0);

        // Both answers are in the log, the authorisation with the database's reason.
        const QString text = log();
        EXPECT_TRUE(text.contains(QStringLiteral("Пакет 77 авторизован на смарткарте 1234567 (S000 - Success), "
                                                 "но подключение не записано: ")))
            << s(text);
        EXPECT_TRUE(text.contains(
            QStringLiteral("Блокировка пакета 77 на смарткарте 1234567: ") + QString::fromUtf8(c.outcome)))
            << s(text);
    }
}

struct CardChangeCase
{
    const char *label;
    const char *change; // what another workplace does to card 100 while the dialog is open
    const char *told; // the refusal; null when the package goes to the card as it now is
};

// The dialog lists the customer's active cards when it opens. Another workplace takes the card from the customer and
// gives it to another, deactivates it, or renumbers it before "Готово": the package is authorised on no card that is
// not the customer's active one, and a card renumbered is asked for by its number now. A card taken while the program
// waits for the server's answer (the window's events run meanwhile) is refused by the store, and the package
// authorised on it is blocked again at once.
TEST_P(HardeningActivation, APackageGoesOnlyToACardTheCustomerStillHoldsActive)
{
    m_data.skipInvariant(Invariant::CasPackages, "between its cases the test numbers the card back by statement, "
                                                 "which no server hears");
    customer(1);
    customer(2);
    linkCard(1);
    auto other = m_data.makeDmr();
    ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    const auto onOtherWorkplace = [&other](const QString &sql) {
        for (const QString &statement : sql.split(QLatin1Char(';')))
            other->dbConnection()->Execute(statement);
        other->CommitWork();
    };
    const QString reset
        = QStringLiteral("delete from ZOLT.CUSTOMER_SMARTCARDS;"
                         "insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID, IS_MAIN) values (1, 100, 1);"
                         "update ZOLT.SMARTCARD set SMARTCARD_NO = '1234567', IS_ACTIVE = 1 where SMARTCARD_ID = 100");
    const QString handedOver = QStringLiteral(
        "delete from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1;"
        "insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID, IS_MAIN) values (2, 100, 1)");
    const CardChangeCase cases[] = {
        { "given to another customer", "",
            "Смарткарта № 1234567 больше не выдана клиенту: её сняли с клиента на другом рабочем месте" },
        { "deactivated", "update ZOLT.SMARTCARD set IS_ACTIVE = 0 where SMARTCARD_ID = 100",
            "Смарткарта № 1234567 не активна: её деактивировали на другом рабочем месте" },
        { "renumbered", "update ZOLT.SMARTCARD set SMARTCARD_NO = '7654321' where SMARTCARD_ID = 100", nullptr },
    };
    const auto activate = [&](const std::function<void()> &meanwhile, bool duringTheWait) {
        openOn(1);
        connectCas();
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            set(d->mdTempDataSet, "ACT_SERV_ID", 22);
            set(d->mdTempDataSet, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
            if (duringTheWait)
                QMetaObject::invokeMethod(qApp, meanwhile, Qt::QueuedConnection);
            else
                meanwhile();
            d->btnOk->click();
            stayedOpen = d->isVisible();
        });
        QDate date;
        const bool accepted = executeActivateSubscr(1, date);
        EXPECT_TRUE(dialog.ran());
        EXPECT_EQ(stayedOpen, !accepted);
        return accepted;
    };
    const auto periods = [this] {
        return value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1")).toInt();
    };

    for (const CardChangeCase &c : cases) {
        SCOPED_TRACE(c.label);
        onOtherWorkplace(reset);
        exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST"));
        exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV"));
        m_dmr->CommitWork();
        const int before = m_server.requests().size();
        m_server.reply(FakeCasServer::replyWith("S000"));
        const bool accepted
            = activate([&] { onOtherWorkplace(*c.change ? QString::fromUtf8(c.change) : handedOver); }, false);
        const QList<QByteArray> sent = m_server.requests().mid(before);
        if (c.told) {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(sent.isEmpty()) << sent.value(0).toStdString();
            EXPECT_EQ(s(m_messages.lastText()), c.told);
            EXPECT_EQ(m_messages.requests.constLast().type, mtError);
            EXPECT_TRUE(log().contains(QString::fromUtf8(c.told))) << s(log());
            EXPECT_EQ(periods(), 0);
        } else {
            EXPECT_TRUE(accepted) << s(m_messages.lastText());
            ASSERT_EQ(sent.size(), 1);
            EXPECT_TRUE(sent[0].startsWith("0015003100010301"
                                           "0007654321"
                                           "A"
                                           "000077"))
                << sent[0].toStdString();
            EXPECT_EQ(periods(), 1);
        }
    }

    // Taken from the customer while the server is asked: the server authorises, the store refuses, the block follows.
    SCOPED_TRACE("given to another customer during the wait");
    onOtherWorkplace(reset);
    exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST"));
    exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV"));
    m_dmr->CommitWork();
    const int before = m_server.requests().size();
    m_server.reply(FakeCasServer::replyWith("S000"));
    m_server.reply(FakeCasServer::replyWith("S000"));
    EXPECT_FALSE(activate([&] { onOtherWorkplace(handedOver); }, true));
    expectAuthorisedThenBlocked(before);
    EXPECT_EQ(s(m_messages.lastText()),
        "Подключение не записано: база данных отказала в записи.\rПакет на смарткарте 1234567 снова заблокирован.");
    EXPECT_TRUE(log().contains(
        QStringLiteral("Смарткарта № 1234567 больше не выдана клиенту: её сняли с клиента на другом рабочем месте")))
        << s(log());
    EXPECT_EQ(periods(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningActivation, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// A DTV package whose code is longer than the six digits of the CAS request, stored before the services editor
// refused such codes: the server would read the fields after the code by their place, so neither the connection nor
// the disconnection sends anything; each tells why, the connection writes nothing and the disconnection is kept.
class Hardening6PackageCode : public HardeningActivation
{
protected:
    void SetUp() override
    {
        HardeningActivation::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("update ZOLT.SERV set DTV_PACKAGE_CODE = 1234567 where SERV_ID = 11"));
        customer(1);
        linkCard(1);
        connectCas();
    }

    // The box that begins with `lead`, the refusal of the code after it; empty when none was shown.
    QString boxed(const QString &lead) const
    {
        for (const MessageRequest &r : m_messages.requests)
            if (r.text.startsWith(lead + QLatin1Char('\r')))
                return r.text.mid(lead.size() + 1);
        return {};
    }

    // The refusal names the code and the limit, and is logged.
    void expectRefusalTold(const QString &refusal)
    {
        EXPECT_TRUE(refusal.contains(QStringLiteral("1234567"))) << s(refusal);
        EXPECT_TRUE(refusal.contains(QStringLiteral("шести цифр"))) << s(refusal);
        EXPECT_TRUE(log().contains(refusal)) << s(log());
    }
};

TEST_P(Hardening6PackageCode, AConnectionSendsNothingWritesNothingAndKeepsTheDialogOpen)
{
    openOn(1);
    bool stayedOpen = false;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 22);
        set(d->mdTempDataSet, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
        d->btnOk->click();
        stayedOpen = d->isVisible();
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(m_server.received().isEmpty()) << m_server.received().toStdString();
    expectRefusalTold(boxed(QStringLiteral("Ошибка активации карты")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where CUSTOMER_ID = 1")).toInt(), 0);
}

TEST_P(Hardening6PackageCode, ADisconnectionSendsNoBlockAndIsKept)
{
    subscription(11, 1, 11, 22, QStringLiteral("2024-01-10"), {}, 1, QStringLiteral("100"));
    openOn(1);
    ASSERT_TRUE(
        m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"))->Locate(QStringLiteral("SUBSCR_SERV_ID"), 11));
    auto dialog = answer<TfrmDisactSubscr>([](TfrmDisactSubscr *d) {
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 1));
        d->btnOk->click();
    });
    EXPECT_TRUE(DisconnectCustomerService());
    EXPECT_TRUE(m_server.received().isEmpty()) << m_server.received().toStdString();
    expectRefusalTold(boxed(QStringLiteral("Ошибка деактивации карты")));
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select DATE_TO from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 11"))
                  .toDateTime()
                  .date(),
        QDate(2024, 3, 1));
    EXPECT_EQ(value(QStringLiteral("select STATE_SGN from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = 11")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6PackageCode, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

class HardeningConnectAll : public SubscrFixture
{
protected:
    // The database refuses every new connection period of the customer, as a rule of its own would.
    void refusePeriodsOf(int customer)
    {
        m_dmr->CommitWork();
        const bool sqlite = GetParam() == TestEngine::SQLite;
        const QString name = QStringLiteral("hardening_raw");
        {
            QSqlDatabase raw
                = sqlite ? QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name) : m_data.pg()->connect(name);
            if (sqlite)
                raw.setDatabaseName(m_data.sqliteFile());
            ASSERT_TRUE(raw.open()) << s(raw.lastError().text());
            QSqlQuery q(raw);
            const QStringList statements = sqlite
                ? QStringList { QStringLiteral("create trigger REFUSE_PERIOD before insert on SUBSCR_HIST "
                                               "when new.CUSTOMER_ID = %1 begin select raise(abort, 'refused'); end")
                                    .arg(customer) }
                : QStringList { QStringLiteral("create function zolt.refuse_period() returns trigger language plpgsql "
                                               "as $$ begin raise exception 'refused'; end $$"),
                      QStringLiteral("create trigger refuse_period before insert on zolt.subscr_hist for each row "
                                     "when (new.customer_id = %1) execute procedure zolt.refuse_period()")
                          .arg(customer) };
            for (const QString &sql : statements)
                ASSERT_TRUE(q.exec(sql)) << s(q.lastError().text());
        }
        QSqlDatabase::removeDatabase(name);
    }
};

TEST_P(HardeningConnectAll, RefusedActivationsAreCountedAndShownAtTheEndWhileTheOthersKeepTheirs)
{
    for (int id = 1; id <= 4; ++id)
        customer(id);
    // Customer 4 has the package connected: it is spared, neither tried nor refused.
    subscription(40, 4, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    refusePeriodsOf(2);
    customers()->Open();
    auto dialog = pickActivation(20, QDate(2024, 3, 1));
    ConnectListedCustomers();
    EXPECT_TRUE(dialog.ran());

    ASSERT_FALSE(m_messages.requests.isEmpty()) << "a refused activation is told";
    EXPECT_EQ(s(m_messages.lastText()),
        "Подключение не записано у 1 из 3 абонентов: база данных отказала в записи.\rЛиц. счета: 002");
    EXPECT_EQ(m_messages.requests.constLast().type, mtError);
    const auto periods = [this](int id) {
        return m_other->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = %1").arg(id))
            .toInt();
    };
    EXPECT_EQ(periods(1), 1);
    EXPECT_EQ(periods(2), 0);
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where CUSTOMER_ID = 2"))
                  .toInt(),
        0)
        << "the refused customer keeps no subscription without its period";
    EXPECT_EQ(periods(3), 1) << "the walk goes on after a refusal";
    EXPECT_EQ(periods(4), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningConnectAll, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
