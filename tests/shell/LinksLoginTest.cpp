// The login of an office: a connection file written on Windows opens the database it names.
#include "StartupFixture.h"

namespace {

class LinksLogin : public StartupFixture
{
};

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

} // namespace
