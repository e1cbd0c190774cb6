// The login of an office: a server role outside the staff's group is refused naming the group, never offered the
// structure update, which stays the question of an older structure; a connection file written on Windows opens the
// database it names; the embedded database reads in a plain engine, as its shell opens it.
#include "DataFixture.h"
#include "DbSchema.h"
#include "StartupFixture.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class LinksLogin : public StartupFixture
{
protected:
    // Runs statements as the test server's administrator on the fixture's database.
    static void administer(const DataFixture &data, const QStringList &statements)
    {
        const QString name = QStringLiteral("links_login_admin");
        {
            QSqlDatabase admin = data.pg()->connect(name);
            ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
            QSqlQuery q(admin);
            for (const QString &statement : statements)
                EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

TEST_F(LinksLogin, ARoleOutsideTheStaffGroupIsRefusedNamingItAndIsNeverOfferedTheStructureUpdate)
{
    DataFixture data(TestEngine::PostgreSQL);
    ASSERT_TRUE(data.isValid()) << data.error().toStdString();
    auto owner = data.makeReadyDmr();
    ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
    // A member of staff whose administrator forgot the group; the role is the test's own.
    const QString role = QStringLiteral("LINKS_OUTSIDER_%1").arg(QCoreApplication::applicationPid());
    administer(data, { QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(role) });
    for (const QString &statement :
        { QStringLiteral(
              "insert into ZOLT.APP_USER (USER_ID, LOGIN_NAME, VALID_TO) values (2, '%1', '4712-12-31 00:00:00')")
                .arg(role),
            QStringLiteral("insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, INIT_DATE, ACC_DATE, ACC_DAY, CUSTVALIDSUM, "
                           "DEBTMODE, REPORT_LOCALE, DTV_PROVIDER_ID) values (1, 1, '2020-06-01 00:00:00', "
                           "'2020-06-01 00:00:00', 10, 1000, 0, 0, 0)") })
        owner->dbConnection()->Execute(statement);
    owner->DbLogOut();
    const QString stamp = QStringLiteral("select DB_VERSION from ZOLT.DB_VERSION");
    writeUdl(QStringLiteral("TEST"),
        QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Initial Catalog=%3;")
            .arg(data.pg()->server().host)
            .arg(data.pg()->server().port)
            .arg(data.pg()->name()));
    TfrmMain *m = makeMain();

    login(m, role.toLower(), QStringLiteral("x"));
    EXPECT_FALSE(isConnected());
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    const QString text = m_messages.lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Нет доступа к базе данных\r"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[%1] не входит в группу TARVIK_STAFF").arg(role))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("permission denied"))) << text.toStdString();

    // In the group, the same login opens the session and asks nothing.
    administer(data, { QStringLiteral("GRANT \"TARVIK_STAFF\" TO \"%1\"").arg(role) });
    m_messages.requests.clear();
    login(m, role.toLower(), QStringLiteral("x"));
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(selectValue(stamp).toString(), DbSchema::CurrentVersion);
    // Taken out of the group while it works, the role's next command is refused in Russian, naming what it may not use.
    administer(data, { QStringLiteral("REVOKE \"TARVIK_STAFF\" FROM \"%1\"").arg(role) });
    m->actTestCustomers->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    const QString denied = m_messages.lastText();
    EXPECT_TRUE(
        denied.contains(QRegularExpression(QStringLiteral("^нет прав на (схему|таблицу) [A-Z_]+ в базе данных"))))
        << denied.toStdString();
    EXPECT_FALSE(denied.contains(QStringLiteral("permission denied"))) << denied.toStdString();
    administer(data, { QStringLiteral("GRANT \"TARVIK_STAFF\" TO \"%1\"").arg(role) });
    m->actFileDatabaseConnect->trigger();

    // An older structure is what the question is for; declined, the session ends and nothing is changed.
    administer(data, { QStringLiteral("update zolt.db_version set db_version = '201901010000'") });
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    login(m, role.toLower(), QStringLiteral("x"));
    EXPECT_FALSE(isConnected());
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Формат базы данных не соответствует")));

    m_main.reset();
    administer(
        data, { QStringLiteral("DROP OWNED BY \"%1\"").arg(role), QStringLiteral("DROP ROLE \"%1\"").arg(role) });
}

TEST_F(LinksLogin, AConnectionFileWithAWindowsPathOpensTheDatabaseItNames)
{
    makeMain();
    makeDatabase();
    {
        TADOConnection c;
        c.SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1").arg(databaseFile()));
        c.Open();
        c.Execute(QStringLiteral("insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Монтажники')"));
    }
    // As a Windows tool writes the file that the first start installed.
    writeUdl(
        QStringLiteral("TEST"), QStringLiteral("Provider=SQLite;Data Source=data\\tarvik.db;Create If Missing=True;"));
    login();
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_EQ(selectValue(QStringLiteral("select TEAM_NAME from ZOLT.TEAM where TEAM_ID = 2")).toString(),
        QStringLiteral("Монтажники"));
    const QStringList files = QDir(dataFolder()).entryList(QDir::Files);
    EXPECT_TRUE(files.filter(QStringLiteral("tarvik.db")).isEmpty()) << files.join(u' ').toStdString();
    EXPECT_TRUE(QDir(dataFolder())
                    .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral("\\"))
                    .isEmpty());
}

TEST_F(LinksLogin, EveryViewOfTheEmbeddedDatabaseReadsInThePlainEngine)
{
    makeMain();
    makeDatabase();
    // The engine as its shell has it: none of the functions the program adds to it.
    const QString name = QStringLiteral("links_plain_engine");
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        plain.setDatabaseName(databaseFile());
        plain.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(plain.open()) << plain.lastError().text().toStdString();
        QSqlQuery q(plain);
        for (const DbSchema::View &v : DbSchema::views())
            EXPECT_TRUE(q.exec(QStringLiteral("select * from %1").arg(v.name)))
                << v.name.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace
