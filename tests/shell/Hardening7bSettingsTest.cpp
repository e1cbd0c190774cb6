// A new workplace's settings: exchange folders that name a Windows drive, and passwords in the settings file. The
// first ERIP export of a new workplace wrote a file named "C:\2001.202" into the current folder, and a staff
// member's server password stayed in the file after the program ended.
#include "StartupFixture.h"

#include <QStandardPaths>

namespace {

class Hardening7bSettings : public StartupFixture
{
protected:
    void writeSettings(const QByteArray &preferences) const
    {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<Configuration><preferences>" + preferences
            + "</preferences></Configuration>\n");
    }

    QByteArray settingsText() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString documents()
    {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
};

} // namespace

TEST_F(Hardening7bSettings, ExchangePathsNamingAWindowsDriveMeanTheDocumentsFolder)
{
    struct Case
    {
        const char *name;
        QByteArray file; // the preferences in the file; empty: a new workplace, no file at all
        QString erip202, erip210, bankDbf;
    };
    const QString docs = documents();
    const Case cases[] = {
        { "a new workplace", QByteArray(), docs, docs, docs + QStringLiteral("b7003SKIT.dbf") },
        { "the old defaults in a file",
            "<Erip202DocPath>C:\\</Erip202DocPath><Erip210DocPath>C:\\</Erip210DocPath>"
            "<BankDbfFilePath>C:\\b7003SKIT.dbf</BankDbfFilePath>",
            docs, docs, docs + QStringLiteral("b7003SKIT.dbf") },
        { "other drives and folders",
            "<Erip202DocPath>d:\\erip\\out\\</Erip202DocPath><Erip210DocPath>E:/erip/in</Erip210DocPath>"
            "<BankDbfFilePath>D:\\bank\\b7001.DBF</BankDbfFilePath>",
            docs, docs + QStringLiteral("in"), docs + QStringLiteral("b7001.DBF") },
        { "folders of this machine are kept",
            "<Erip202DocPath>/srv/erip/202/</Erip202DocPath><Erip210DocPath>/srv/erip/210/</Erip210DocPath>"
            "<BankDbfFilePath>/srv/bank/b7003.dbf</BankDbfFilePath>",
            QStringLiteral("/srv/erip/202/"), QStringLiteral("/srv/erip/210/"), QStringLiteral("/srv/bank/b7003.dbf") },
    };
    for (const Case &c : cases) {
        QFile::remove(settingsFile());
        if (!c.file.isEmpty())
            writeSettings(c.file);
        makeMain();
        EXPECT_EQ(AppSettings().Erip202DocPath, c.erip202) << c.name;
        EXPECT_EQ(AppSettings().Erip210DocPath, c.erip210) << c.name;
        EXPECT_EQ(AppSettings().BankDbfFilePath, c.bankDbf) << c.name;
        m_main.reset();
        // What the exit writes is read back the same at the next start.
        const QByteArray text = settingsText();
        EXPECT_FALSE(text.contains(":\\")) << c.name << ": " << text.toStdString();
        makeMain();
        EXPECT_EQ(AppSettings().Erip202DocPath, c.erip202) << c.name;
        EXPECT_EQ(AppSettings().BankDbfFilePath, c.bankDbf) << c.name;
        m_main.reset();
    }
}

TEST_F(Hardening7bSettings, NoPasswordIsWrittenAndAStoredOneIsNotOffered)
{
    // A file an earlier version wrote: the last user's server password, enciphered.
    const QString stored = EncipherText(QStringLiteral("Staff-Secret"));
    writeSettings("<logonUserName>IVANOV</logonUserName><logonDataBase>TEST</logonDataBase><gDbPassword>"
        + stored.toLatin1() + "</gDbPassword>");
    TfrmMain *m = makeMain();
    QString offeredUser, offeredPassword;
    whenReady([] { return frmPasswordDlg && frmPasswordDlg->isVisible(); },
        [&] {
            offeredUser = frmPasswordDlg->edUserName->text();
            offeredPassword = frmPasswordDlg->edUserPassword->text();
            frmPasswordDlg->edUserName->setText(QStringLiteral("vmdemo"));
            frmPasswordDlg->edUserPassword->setText(QStringLiteral("Typed-Secret"));
            QTest::mouseClick(frmPasswordDlg->btnOk, Qt::LeftButton);
        });
    m->actFileDatabaseConnect->trigger();
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_EQ(offeredUser, QStringLiteral("IVANOV"));
    EXPECT_TRUE(offeredPassword.isEmpty()) << offeredPassword.toStdString();
    EXPECT_TRUE(AppSettings().gDbPassword.isEmpty());
    // The session has its password; the exit writes none, neither the one stored before nor the one typed.
    EXPECT_EQ(AppSettings().sessionPassword, QStringLiteral("Typed-Secret"));
    m_main.reset();
    const QByteArray text = settingsText();
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("<logonUserName>vmdemo</logonUserName>"), Qt::CaseInsensitive))
        << text.toStdString();
    for (const QString &secret : { QStringLiteral("Staff-Secret"), QStringLiteral("Typed-Secret") }) {
        EXPECT_FALSE(text.contains(secret.toUtf8())) << text.toStdString();
        EXPECT_FALSE(text.contains(EncipherText(secret).toLatin1())) << text.toStdString();
    }
    EXPECT_TRUE(text.contains("<gDbPassword></gDbPassword>") || text.contains("<gDbPassword/>")) << text.toStdString();
}

TEST_F(Hardening7bSettings, TheDemonstrationPasswordStaysTheOnePreset)
{
    writeSettings("<logonUserName>VMDEMO</logonUserName>");
    makeMain();
    EXPECT_EQ(AppSettings().sessionPassword, QStringLiteral("wisp"));
    m_main.reset();
    EXPECT_FALSE(settingsText().contains("wisp"));
    EXPECT_FALSE(settingsText().contains(EncipherText(QStringLiteral("wisp")).toLatin1()));
}
