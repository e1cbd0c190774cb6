// The card's outside links on both engines: a password set on the "Web" page shuts out whoever signed in with the
// old one, and a Voyager database that cannot be reached is said to be unreachable.
#include "CodePage.h"
#include "CustomerProgramFixture.h"
#include "DbSchema.h"
#include "LoopbackClient.h"
#include "WindowMessages.h"
#include "dmuVoyager.h"
#include "dmuWeb.h"
#include "frmuCFG.h"
#include "frmuCustomer.h"
#include "uLog.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class LinksCard : public CustomerWindowsFixture
{
protected:
    static constexpr int Customer = 1;

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ExecuteSeed(*m_dmr->dbConnection(), 
            QStringLiteral(
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, INITIALS, HOUSE_ID, "
                "FLAT_NO, IS_COMPANY, CUST_STATE, COMPANY_ID, VALID_TO, REF_NO) values (1, '1001', 'Петров', ' ', ' ', "
                "'А.', %1, '1', 0, 0, 1, %2, '5')")
                .arg(HouseId)
                .arg(DbSchema::dateLiteral(4712, 12, 31)));
        m_oldLog = LogFileName();
        SetLogFile(m_logDir.filePath(QStringLiteral("tarvik.log")));
    }
    void TearDown() override
    {
        m_form.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetLogFile(m_oldLog);
        CustomerWindowsFixture::TearDown();
    }

    // The customer window on the customer, with the card's page shown.
    TfrmCustomer *openOn(QWidget *TfrmCustomer::*page)
    {
        m_form = std::make_unique<TfrmCustomer>();
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(m_form.get(), AMRunQuery, 1, 0);
        EXPECT_TRUE(m_cust->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), Customer));
        m_form->actPnlClientInfoStatus->trigger();
        m_form->pcAddInfo->setCurrentWidget(m_form.get()->*page);
        return m_form.get();
    }

    // The Voyager database as a SQLite file made by the statements, served under the data source "voyager-link" and
    // connected through the main window's command.
    void connectVoyager(TdmVoyager &voyager, std::initializer_list<const char *> statements)
    {
        const QString file = m_voyagerDir.filePath(QStringLiteral("voyager.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("voyager_setup"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char *statement : statements)
                ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("voyager_setup"));
        QFile ini(m_voyagerDir.filePath(QStringLiteral("odbc.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[voyager-link]\nDriver=SQLite3\nDatabase=" + file.toUtf8() + "\n");
        ini.close();
        qputenv("ODBCINI", ini.fileName().toLocal8Bit());
        AppSettings().useVoyager = true;
        AppSettings().VoyagerODBC = QStringLiteral("voyager-link");
        AppSettings().VoyagerSchema = QStringLiteral("main");
        RunCommand(QStringLiteral("actConnectToVoyager"));
        ASSERT_TRUE(voyager.dbVoyager()->Connected())
            << "./test installs unixODBC and the SQLite ODBC driver (libsqliteodbc)";
    }

    QString log() const
    {
        QFile file(m_logDir.filePath(QStringLiteral("tarvik.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The cabinet switched on and serving the fixture's database on a free loopback port.
    void startCabinet(TdmWeb &web)
    {
        AppSettings().useHTTP = true;
        AppSettings().HTTPAddress = QStringLiteral("127.0.0.1");
        AppSettings().HTTPPort = tarvik::test::FreeLoopbackPort();
        RunCommand(QStringLiteral("actStartWebServer"));
        ASSERT_TRUE(web.Active()) << m_messages.lastText().toStdString();
    }
    static QString get(const std::string &path)
    {
        httplib::Client c("127.0.0.1", AppSettings().HTTPPort);
        const httplib::Result r = c.Get(path);
        return r ? CP1251ToQString(QByteArray::fromStdString(r->body)) : QStringLiteral("<no reply>");
    }
    // The key the customer's sign-in gives; empty when it is refused.
    static QString signIn(const char *password)
    {
        static const QRegularExpression key(QStringLiteral("\"apiKey\": \"([0-9a-f]{32})\""));
        return key.match(get(std::string("/rest/cabinet/api/v1/signin?username=1001&password=") + password))
            .captured(1);
    }
    static QString accountInfo(const QString &token)
    {
        return get("/rest/cabinet/api/v1/account-info?cabinetApiKey=" + token.toStdString());
    }

    std::unique_ptr<TfrmCustomer> m_form;
    QTemporaryDir m_voyagerDir;
    QTemporaryDir m_logDir;
    QString m_oldLog;
};

TEST_P(LinksCard, ANewPasswordFromTheWebPageEndsTheCustomersTokens)
{
    TdmWeb web(m_dmr.get());
    ASSERT_NO_FATAL_FAILURE(startCabinet(web));
    ASSERT_TRUE(web.SetCustomerWebPassword(QStringLiteral("old-pw"), Customer));
    const QString first = signIn("old-pw"), second = signIn("old-pw");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(accountInfo(second).isEmpty());

    TfrmCustomer *form = openOn(&TfrmCustomer::tsWeb);
    QTest::keyClicks(form->edWebPassword, QStringLiteral("new-pw"));
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("btnSetWebPassword")), Qt::LeftButton);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Пароль обновлен"));

    EXPECT_EQ(accountInfo(first), QString());
    EXPECT_EQ(accountInfo(second), QString());
    EXPECT_EQ(m_dmr->dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.CUSTOMER_TOKEN")).toInt(), 0);
    EXPECT_TRUE(signIn("old-pw").isEmpty());
    EXPECT_FALSE(accountInfo(signIn("new-pw")).isEmpty());
}

// A customer with nothing of his history in the database is deleted also when he has signed in to the cabinet:
// the keys he was given go with him, and the key in his hands reads nothing any more.
TEST_P(LinksCard, ACustomerWhoSignedInToTheCabinetIsDeletedWithHisKeys)
{
    TdmWeb web(m_dmr.get());
    ASSERT_NO_FATAL_FAILURE(startCabinet(web));
    ASSERT_TRUE(web.SetCustomerWebPassword(QStringLiteral("secret"), Customer));
    const QString key = signIn("secret");
    ASSERT_FALSE(accountInfo(key).isEmpty());

    TfrmCustomer *form = openOn(&TfrmCustomer::tsWeb);
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    form->actDelCustomer->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER")).toInt(), 0);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER_TOKEN")).toInt(), 0);
    EXPECT_EQ(accountInfo(key), QString());
}

// The card was opened before another workplace deleted the customer: "Назначить" then has no row to store the
// password in, and must say so rather than report a password that nobody can sign in with as set.
TEST_P(LinksCard, APasswordForACustomerDeletedOnAnotherWorkplaceIsRefusedNotReportedSet)
{
    TdmWeb web(m_dmr.get());
    TfrmCustomer *form = openOn(&TfrmCustomer::tsWeb);
    ASSERT_TRUE(m_other->DeleteCustomer(Customer)) << m_other->LastCommandError().toStdString();
    m_messages.requests.clear();

    QTest::keyClicks(form->edWebPassword, QStringLiteral("secret"));
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("btnSetWebPassword")), Qt::LeftButton);
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("Клиента нет в картотеке")))
        << m_messages.lastText().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Клиента нет в картотеке"))) << log().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER")).toInt(), 0);
}

TEST_P(LinksCard, AVoyagerDatabaseThatCannotBeReachedIsSaidToBe)
{
    TdmVoyager voyager;
    AppSettings().useVoyager = true;
    AppSettings().VoyagerODBC = QStringLiteral("no-such-source");
    RunCommand(QStringLiteral("actConnectToVoyager"));
    ASSERT_FALSE(voyager.dbVoyager()->Connected());
    m_messages.requests.clear();

    const QString unreachable = QStringLiteral("Нет связи с базой данных Voyager\r");
    TfrmCustomer *form = openOn(&TfrmCustomer::tsVoyager);
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_TRUE(m_messages.lastText().startsWith(unreachable)) << m_messages.lastText().toStdString();
    EXPECT_GT(m_messages.lastText().size(), unreachable.size()) << "the reason is told";
    EXPECT_EQ(form->lblVoyagerStatus->text(), QStringLiteral("Нет связи с Voyager"));
    EXPECT_FALSE(form->actActivateVoyagerUser->isEnabled());
    EXPECT_FALSE(form->actDeactivateVoyagerUser->isEnabled());
    EXPECT_TRUE(log().contains(QStringLiteral("ERROR: Нет связи с базой данных Voyager"))) << log().toStdString();

    // The blocking offer that follows a disconnection says the same, and tells of no customer missing.
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    form->ConfirmBlockVoyagerUser();
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_TRUE(m_messages.lastText().startsWith(unreachable)) << m_messages.lastText().toStdString();

    // The setting names the link it switches on.
    TfrmCFG settings;
    EXPECT_EQ(settings.cbUseVoyager->text(), QStringLiteral("Использовать связь с учетными записями абонентов в базе Voyager"));
}

// A schema name typed in the configuration that cannot be one refuses the connect: the card says why in the
// operator's words.
TEST_P(LinksCard, AVoyagerSchemaThatCannotBeOneIsToldInTheOperatorsWords)
{
    TdmVoyager voyager;
    AppSettings().useVoyager = true;
    AppSettings().VoyagerODBC = QStringLiteral("voyager-link");
    AppSettings().VoyagerSchema = QStringLiteral("voyager-2016");
    RunCommand(QStringLiteral("actConnectToVoyager"));
    ASSERT_FALSE(voyager.dbVoyager()->Connected());
    m_messages.requests.clear();

    openOn(&TfrmCustomer::tsVoyager);
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.lastText().toStdString(),
        "Нет связи с базой данных Voyager\rНеверное имя схемы Voyager: \"voyager-2016\". Укажите в настройке "
        "конфигурации имя из латинских букв, цифр и \"_\".");
}

// The operator confirms blocking (or activating) the customer's Voyager account, and the Voyager database refuses the
// change: he is told so, in a box and in the log, instead of nothing being said as if it had been made.
TEST_P(LinksCard, AVoyagerAccountTheDatabaseRefusesToChangeIsSaidToStayAsItWas)
{
    // Account 5 (the customer's) refuses every update.
    TdmVoyager voyager;
    connectVoyager(voyager,
        { "create table suser (ID integer primary key, DISABLED integer)", "insert into suser values (5, 0)",
            "create trigger refuse before update on suser begin select raise(abort, 'refused'); end" });
    if (HasFatalFailure())
        return;
    TfrmCustomer *form = openOn(&TfrmCustomer::tsVoyager);

    const struct
    {
        void (TfrmCustomer::*confirm)();
        const char *told;
    } cases[] = {
        { &TfrmCustomer::ConfirmBlockVoyagerUser, "Клиент не заблокирован в системе Voyager: " },
        { &TfrmCustomer::ConfirmActivateVoyagerUser, "Клиент не активирован в системе Voyager: " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        (form->*c.confirm)();
        ASSERT_EQ(m_messages.requests.size(), 2);
        EXPECT_EQ(m_messages.requests[1].type, mtError);
        const QString told = QString::fromUtf8(c.told);
        EXPECT_TRUE(m_messages.lastText().startsWith(told)) << m_messages.lastText().toStdString();
        EXPECT_TRUE(m_messages.lastText().contains(QLatin1String("refused"))) << "the reason is told";
        EXPECT_TRUE(log().contains(QStringLiteral("ERROR: ") + told)) << log().toStdString();
    }
    voyager.dbVoyager()->Close();
}

// The customer's Voyager code is typed on the card as text, and the Voyager accounts are numbered: a code that is no
// number names no account. The page says "Не найден" and the offers say no such account was found, in the operator's
// words, instead of a conversion error in English.
TEST_P(LinksCard, AVoyagerCodeThatIsNoNumberNamesNoAccount)
{
    TdmVoyager voyager;
    connectVoyager(voyager,
        { "create table suser (ID integer primary key, DISABLED integer)", "insert into suser values (5, 0)" });
    if (HasFatalFailure())
        return;
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set REF_NO = 'V-5' where CUSTOMER_ID = 1"));
    ASSERT_TRUE(m_dmr->CommitWork());
    m_messages.requests.clear();
    TfrmCustomer *form = openOn(&TfrmCustomer::tsVoyager);
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(form->lblVoyagerStatus->text(), QStringLiteral("Не найден"));
    EXPECT_FALSE(form->actActivateVoyagerUser->isEnabled());
    EXPECT_FALSE(form->actDeactivateVoyagerUser->isEnabled());

    for (void (TfrmCustomer::*offer)() :
        { &TfrmCustomer::ConfirmBlockVoyagerUser, &TfrmCustomer::ConfirmActivateVoyagerUser }) {
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        EXPECT_NO_THROW((form->*offer)());
        ASSERT_EQ(m_messages.requests.size(), 2);
        EXPECT_EQ(m_messages.requests[1].type, mtError);
        EXPECT_EQ(m_messages.lastText().toStdString(), "Ошибка. Не найден клиент в системе Voyager с кодом [V-5]");
    }
    voyager.dbVoyager()->Close();
}

INSTANTIATE_TEST_SUITE_P(Links, LinksCard, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
