// The structure update and the reset of calculations from the "Сервис" menu: offered only in a session of a member of
// staff, asked about first, the update logged on as the schema owner with the office's password (the environment's,
// or typed into a masked dialog), a failed reset saying why.
#include "DataFixture.h"
#include "DbSchema.h"
#include "LogSink.h"
#include "MoneyRule.h"
#include "OwnerPasswordServer.h"
#include "StartupFixture.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QByteArray OfficeOwnerPassword("office-owner-secret");
const QString LaterStamp = QStringLiteral("209912312359");

class ServiceFixture : public StartupFixture
{
protected:
    virtual TestEngine engine() const = 0;
    bool server() const { return engine() == TestEngine::PostgreSQL; }

    void SetUp() override
    {
        StartupFixture::SetUp();
        m_hadOwnerPassword = qEnvironmentVariableIsSet("TARVIK_OWNER_PASSWORD");
        m_oldOwnerPassword = qgetenv("TARVIK_OWNER_PASSWORD");
        qunsetenv("TARVIK_OWNER_PASSWORD");
        if (!server())
            return;
        // The office's database with its configuration row, reached through a server that checks the owner's
        // password.
        m_data = std::make_unique<DataFixture>(TestEngine::PostgreSQL);
        ASSERT_TRUE(m_data->isValid()) << m_data->error().toStdString();
        {
            std::unique_ptr<TDMR> owner = m_data->makeReadyDmr();
            owner->dbConnection()->Execute(QStringLiteral(
                "insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, INIT_DATE, ACC_DATE, ACC_DAY, CUSTVALIDSUM, DEBTMODE, "
                "REPORT_LOCALE, DTV_PROVIDER_ID) values (1, 1, '2020-06-01 00:00:00', '2020-06-01 00:00:00', 10, "
                "1000, 0, 0, 0)"));
        }
        const tarvik::test::PgServer &pg = m_data->pg()->server();
        m_owner = std::make_unique<tarvik::test::OwnerPasswordServer>(
            pg.host, pg.port, QByteArray(TDMR::SchemaOwner), OfficeOwnerPassword);
        ASSERT_GT(m_owner->port(), 0);
        writeUdl(QStringLiteral("TEST"),
            QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Initial Catalog=%2;")
                .arg(m_owner->port())
                .arg(m_data->pg()->name()));
    }

    void TearDown() override
    {
        StartupFixture::TearDown();
        if (m_hadOwnerPassword)
            qputenv("TARVIK_OWNER_PASSWORD", m_oldOwnerPassword);
        else
            qunsetenv("TARVIK_OWNER_PASSWORD");
    }

    // The main window on a database that holds the demo user and a configuration row, no session open.
    TfrmMain *readyMain()
    {
        TfrmMain *m = makeMain();
        if (!server())
            makeDatabase();
        return m;
    }

    // What the database holds now, read on a connection of its own (the window's session may have ended).
    QVariant stored(const QString &sql)
    {
        if (!server())
            return valueInFile(sql);
        std::unique_ptr<TDMR> reader = m_data->makeDmr();
        EXPECT_TRUE(reader->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        return reader->dbConnection()->SelectValue(sql);
    }
    QString stamp() { return stored(QStringLiteral("select DB_VERSION from ZOLT.DB_VERSION")).toString(); }

    // Runs statements as the test server's administrator on the office's database.
    void administer(const QStringList &statements)
    {
        const QString name = QStringLiteral("hardening6_service_admin");
        {
            QSqlDatabase admin = m_data->pg()->connect(name);
            ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
            QSqlQuery q(admin);
            for (const QString &statement : statements)
                EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    static QInputDialog *ownerPasswordDialog()
    {
        auto *dialog = tarvik::test::activeModal<QInputDialog>();
        return dialog && dialog->objectName() == QLatin1String("dlgOwnerPassword") ? dialog : nullptr;
    }
    // Types into the owner's password dialog as a user would, then presses Ok (or Cancel when `password` is null).
    static void answerOwnerPassword(const QByteArray &password)
    {
        QInputDialog *dialog = ownerPasswordDialog();
        auto *edit = dialog->findChild<QLineEdit *>();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, QString::fromLatin1(password));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QTest::mouseClick(
            buttons->button(password.isNull() ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // A dialog the test expects never to come; should it come, it is cancelled so that the test goes on and fails.
    static tarvik::test::ModalAnswer refuseOwnerPasswordDialog()
    {
        return tarvik::test::ModalAnswer([] { return ownerPasswordDialog() != nullptr; },
            [] { QTest::mouseClick(ownerPasswordDialog()->findChild<QDialogButtonBox *>()->button(
                                       QDialogButtonBox::Cancel),
                     Qt::LeftButton); });
    }
    static tarvik::test::ModalAnswer refuseLoginDialog()
    {
        return tarvik::test::ModalAnswer([] { return frmPasswordDlg && frmPasswordDlg->isVisible(); },
            [] { QTest::mouseClick(frmPasswordDlg->btnCancel, Qt::LeftButton); });
    }

    std::unique_ptr<DataFixture> m_data;
    std::unique_ptr<tarvik::test::OwnerPasswordServer> m_owner;

private:
    bool m_hadOwnerPassword = false;
    QByteArray m_oldOwnerPassword;
};

class Hardening6Service : public ServiceFixture, public ::testing::WithParamInterface<TestEngine>
{
protected:
    TestEngine engine() const override { return GetParam(); }
};

class Hardening6OwnerPassword : public ServiceFixture
{
protected:
    TestEngine engine() const override { return TestEngine::PostgreSQL; }
};

TEST_P(Hardening6Service, TheUpdateAndTheResetAreOfferedOnlyInAStaffMembersSession)
{
    TfrmMain *m = readyMain();
    showMain();
    const auto offered = [m] {
        return QStringLiteral("%1 %2").arg(m->actCorrectData->isEnabled()).arg(m->actRemoveAllCalculation->isEnabled());
    };
    EXPECT_EQ(offered(), QStringLiteral("0 0")) << "the login cancelled";

    // A user the program has no row for is refused.
    login(m, QStringLiteral("ivanov"));
    ASSERT_FALSE(isConnected());
    EXPECT_EQ(offered(), QStringLiteral("0 0")) << "a user without rights refused";

    const QString outsider = QStringLiteral("H6_OUTSIDER_%1").arg(QCoreApplication::applicationPid());
    if (server()) {
        administer({ QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(outsider) });
        login(m, outsider.toLower());
        ASSERT_FALSE(isConnected());
        EXPECT_EQ(offered(), QStringLiteral("0 0")) << "a role outside the staff's group refused";
    }

    login(m);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_EQ(offered(), QStringLiteral("1 1"));
    m->actFileDatabaseConnect->trigger();
    ASSERT_FALSE(isConnected());
    EXPECT_EQ(offered(), QStringLiteral("0 0")) << "logged out";

    m_main.reset();
    if (server())
        administer({ QStringLiteral("DROP ROLE \"%1\"").arg(outsider) });
}

// "Нет", the default, changes nothing and keeps the session; "Да" runs the update as the owner (on the server with
// the password the workplace's environment gives, asking nothing more) and ends the session.
TEST_P(Hardening6Service, TheStructureUpdateAsksFirstAndRunsOnlyOnYes)
{
    TfrmMain *m = readyMain();
    if (server())
        qputenv("TARVIK_OWNER_PASSWORD", OfficeOwnerPassword);
    login(m);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = '%1'").arg(LaterStamp));
    const tarvik::test::ModalAnswer noPasswordAsked = refuseOwnerPasswordDialog();
    {
        const tarvik::test::ModalAnswer noLoginAgain = refuseLoginDialog();
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        m->actCorrectData->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
        EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
        EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Обновить структуру БД?\r")))
            << m_messages.lastText().toStdString();
        EXPECT_FALSE(noLoginAgain.ran());
        EXPECT_TRUE(isConnected());
        EXPECT_EQ(DMR->UserName(), QStringLiteral("VMDEMO"));
        EXPECT_EQ(stamp(), LaterStamp) << "nothing was run";
    }

    m_messages.requests.clear();
    m_messages.answer(mrYes);
    tarvik::test::ModalAnswer &loginAgain = answerLogin(QString(), QString(), false);
    m->actCorrectData->trigger();
    EXPECT_TRUE(loginAgain.ran()) << "the session ended";
    EXPECT_FALSE(noPasswordAsked.ran());
    EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_FALSE(isConnected());
    EXPECT_EQ(stamp(), DbSchema::CurrentVersion);
    if (server()) {
        EXPECT_EQ(m_owner->ownerAdmitted(), 1);
        EXPECT_EQ(m_owner->ownerRefused(), 0);
    }
}

// Without the password in the environment it is typed, masked: a cancel runs nothing and keeps the session; a wrong
// one is refused in the server's words, said in Russian, and nothing is run; the right one runs the update.
TEST_F(Hardening6OwnerPassword, TheOwnersPasswordIsTypedWhenTheEnvironmentGivesNone)
{
    TfrmMain *m = readyMain();
    login(m);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = '%1'").arg(LaterStamp));

    {
        const tarvik::test::ModalAnswer noLoginAgain = refuseLoginDialog();
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        tarvik::test::ModalAnswer &cancelled
            = whenReady([] { return ownerPasswordDialog() != nullptr; }, [] { answerOwnerPassword(QByteArray()); });
        m->actCorrectData->trigger();
        EXPECT_TRUE(cancelled.ran());
        EXPECT_FALSE(noLoginAgain.ran());
        EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        EXPECT_TRUE(isConnected());
        EXPECT_EQ(DMR->UserName(), QStringLiteral("VMDEMO"));
        EXPECT_EQ(m_owner->ownerRefused() + m_owner->ownerAdmitted(), 0);
        EXPECT_EQ(stamp(), LaterStamp);
    }

    struct Case
    {
        QByteArray typed;
        bool runs;
    };
    for (const Case &c : { Case { "kelp", false }, Case { OfficeOwnerPassword, true } }) {
        if (!isConnected())
            login(m);
        ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        whenReady([] { return ownerPasswordDialog() != nullptr; }, [c] { answerOwnerPassword(c.typed); });
        answerLogin(QString(), QString(), false);
        m->actCorrectData->trigger();
        EXPECT_FALSE(isConnected()) << c.typed.constData();
        EXPECT_EQ(stamp(), c.runs ? DbSchema::CurrentVersion : LaterStamp) << c.typed.constData();
        if (c.runs) {
            EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_owner->ownerAdmitted(), 1);
            continue;
        }
        ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[1].type, mtError);
        const QString text = m_messages.lastText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Нет подключения к БД владельцем схемы\r"
                                                   "Сервер не принял пароль владельца схемы ZOLT\r")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("password authentication failed"))) << text.toStdString();
        EXPECT_EQ(m_owner->ownerRefused(), 1);
    }
}

// The question of an older structure at login takes the password the same way: the office's first setup.
TEST_F(Hardening6OwnerPassword, TheStructureQuestionAtLoginTakesTheTypedPassword)
{
    TfrmMain *m = readyMain();
    {
        std::unique_ptr<TDMR> writer = m_data->makeDmr();
        ASSERT_TRUE(writer->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        writer->dbConnection()->Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = '201901010000'"));
    }
    m_messages.answer(mrYes);
    whenReady([] { return ownerPasswordDialog() != nullptr; }, [] { answerOwnerPassword(OfficeOwnerPassword); });
    login(m);
    EXPECT_FALSE(isConnected()) << "the update ends the session";
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Формат базы данных не соответствует")));
    EXPECT_EQ(stamp(), DbSchema::CurrentVersion);
    EXPECT_EQ(m_owner->ownerAdmitted(), 1);
}

// A reset the database refuses says why, in its box and in the log, and the program goes on with every balance kept.
TEST_P(Hardening6Service, AResetTheDatabaseRefusesSaysWhy)
{
    TfrmMain *m = readyMain();
    int closed = 0;
    QObject::connect(m, &TfrmMain::closed, [&closed] { ++closed; });
    login(m);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    DMR->dbConnection()->Execute(
        QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = '2020-01-01 00:00:00', ACC_DATE = '2020-05-01 00:00:00'"));
    const QString openMonth = QStringLiteral("select ACC_DATE from ZOLT.MAIN_CFG");

    // The database takes no changes from the next session on.
    m->actFileDatabaseConnect->trigger();
    if (server())
        administer({ QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on")
                         .arg(m_data->pg()->name()) });
    else
        setReadOnly(true);
    login(m);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    const QString logFile = m_dir.filePath(QStringLiteral("log/tarvik.log"));
    InstallLogService();
    SetLogFile(logFile);
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    m->actRemoveAllCalculation->trigger();
    SetLogFile(QString());
    setPlatformLogSink({});
    if (!server())
        setReadOnly(false);

    ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[1].type, mtError);
    const QString text = m_messages.lastText();
    const QString head = QStringLiteral("Ошибка сброса расчетов.\r");
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    const QString reason = text.mid(head.size());
    EXPECT_TRUE(reason.contains(server() ? QStringLiteral("read-only transaction") : QStringLiteral("только для чтения")))
        << text.toStdString();
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    const QStringList told = logged.split(QLatin1Char('\n')).filter(QStringLiteral("Ошибка сброса расчетов."));
    ASSERT_EQ(told.size(), 1) << logged.toStdString();
    EXPECT_TRUE(told[0].endsWith(reason)) << told[0].toStdString();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(isConnected());
    EXPECT_EQ(ColumnDate(stored(openMonth)), QDate(2020, 5, 1));
}

INSTANTIATE_TEST_SUITE_P(Hardening6, Hardening6Service, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
    engineName);

} // namespace
