// The cabinet with the program: it starts once the login has opened a database, never before, and it serves the
// database the program has open.
#include "StartupFixture.h"

#include "CodePage.h"
#include "LoopbackClient.h"
#include "dmuWeb.h"
#include "frmuCFG.h"
#include "uCabinetText.h"

#include <QCheckBox>

namespace {

class LinksCabinetStart : public StartupFixture
{
protected:
    void TearDown() override
    {
        m_web.reset();
        StartupFixture::TearDown();
    }

    // The login dialog left open until the main window's start-up timer has fired, then answered.
    void loginAfterTheStartTimer(const QString &database)
    {
        AppSettings().logonDataBase = database;
        whenReady([] { return frmPasswordDlg && frmPasswordDlg->isVisible(); },
            [this] {
                m_main->Timer2->start(0);
                m_timerFired = QTest::qWaitFor([this] { return !m_main->Timer2->isActive(); });
                m_activeBeforeLogin = m_web->Active();
                m_boxesBeforeLogin = m_messages.requests.size();
                TfrmPasswordDlg *dialog = frmPasswordDlg;
                dialog->edUserName->setText(QStringLiteral("vmdemo"));
                dialog->edUserPassword->setText(QStringLiteral("wisp"));
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            });
        m_main->actFileDatabaseConnect->trigger();
    }

    // The program made with the configuration window and the cabinet, "Использовать HTTP" ticked on a free port.
    void startWithTheCabinetOn()
    {
        RegisterCFGForm();
        makeMain();
        m_web = std::make_unique<TdmWeb>(DMR);
        AppSettings().useHTTP = true;
        AppSettings().HTTPAddress = QStringLiteral("127.0.0.1");
        AppSettings().HTTPPort = tarvik::test::FreeLoopbackPort();
    }

    QString get(const std::string &path) const
    {
        httplib::Client c("127.0.0.1", AppSettings().HTTPPort);
        tarvik::test::Patient(c);
        const httplib::Result r = c.Get(path);
        return r ? CP1251ToQString(QByteArray::fromStdString(r->body)) : QStringLiteral("<no reply>");
    }

    std::unique_ptr<TdmWeb> m_web;
    bool m_timerFired = false;
    bool m_activeBeforeLogin = true;
    qsizetype m_boxesBeforeLogin = -1;
};

TEST_F(LinksCabinetStart, TheCabinetStartsOnceTheLoginHasOpenedTheDatabaseAndServesThatDatabase)
{
    writeUdl(QStringLiteral("OTHER"), QStringLiteral("Provider=SQLite;Data Source=data/other.db;Create If Missing=True;"));
    // A first login opens the configuration window.
    startWithTheCabinetOn();

    // The first login makes the database; a customer of it gets a password.
    loginAfterTheStartTimer(QStringLiteral("TEST"));
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_timerFired);
    EXPECT_FALSE(m_activeBeforeLogin);
    EXPECT_EQ(m_boxesBeforeLogin, 0) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    // Listening as soon as the login is done, not at a later tick of the timer.
    EXPECT_TRUE(m_web->Active());
    EXPECT_EQ(get("/").toStdString(), "HTTP сервер v 1.0");
    DMR->dbConnection()->Execute(QStringLiteral(
        "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS) values (1, '1001', 'Петров', 'А.')"));
    ASSERT_TRUE(m_web->SetCustomerWebPassword(QStringLiteral("secret"), 1));
    const std::string signIn = "/rest/cabinet/api/v1/signin?username=1001&password=secret";
    EXPECT_TRUE(get(signIn).contains(QStringLiteral("\"clientName\": \"Петров А.\""))) << get(signIn).toStdString();

    // "Файл → Отключиться": nothing is served until the next login, the start-up timer's ticks included.
    m_main->actFileDatabaseConnect->trigger();
    ASSERT_FALSE(isConnected());
    EXPECT_FALSE(m_web->Active());
    EXPECT_EQ(get(signIn), QStringLiteral("<no reply>"));
    m_main->actStartWebServer->trigger();
    EXPECT_FALSE(m_web->Active());

    // Another database: the cabinet serves that one from the login on.
    loginAfterTheStartTimer(QStringLiteral("OTHER"));
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_web->Active());
    EXPECT_TRUE(get(signIn).contains(QStringLiteral("mock_auth_07"))) << get(signIn).toStdString();
}

TEST_F(LinksCabinetStart, ACabinetSwitchedOffStopsAtTheNextLoginOrTimerTick)
{
    startWithTheCabinetOn();
    for (const bool byLogin : { true, false }) {
        SCOPED_TRACE(byLogin ? "the next login" : "the timer");
        AppSettings().useHTTP = true;
        login();
        ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
        ASSERT_TRUE(m_web->Active());
        ASSERT_EQ(get("/").toStdString(), "HTTP сервер v 1.0");

        // "Использовать HTTP" unticked on the configuration's page "HTTP", the window closed.
        m_main->findChild<QAction *>(QStringLiteral("actServisConfig"))->trigger();
        TfrmCFG *cfg = nullptr;
        for (QWidget *form : m_main->ChildForms())
            if (auto *found = qobject_cast<TfrmCFG *>(form))
                cfg = found;
        ASSERT_NE(cfg, nullptr);
        ASSERT_TRUE(cfg->cbUseHTTP->isChecked());
        cfg->cbUseHTTP->click();
        cfg->close();
        ASSERT_FALSE(AppSettings().useHTTP);

        if (byLogin) {
            m_main->actFileDatabaseConnect->trigger();
            login();
            ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
        } else {
            m_main->actStartWebServer->trigger();
        }
        EXPECT_FALSE(m_web->Active());
        EXPECT_EQ(get("/"), QStringLiteral("<no reply>"));
        m_main->actFileDatabaseConnect->trigger();
    }
}

} // namespace
