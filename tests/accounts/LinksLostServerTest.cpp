// A PostgreSQL server that goes away under an open program and comes back: the payment typed meanwhile is refused
// in Russian with nothing written, also when the server goes in the middle of it, and once the server is back the
// next command logs in again by itself. The server is the test's own, so that stopping it disturbs no other test.
#include "CustomerProgramFixture.h"

#include "CardPayment.h"
#include "frmuCustomerPayment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A server started by the peer's script in a folder of its own, which the test stops and starts again.
class OwnServer
{
public:
    OwnServer()
        : m_dir(QDir::temp().filePath(QStringLiteral("tarvik-links-pg-%1-%2")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(QRandomGenerator::global()->generate() % 1000000)))
    {
        m_running = peer("start");
        QFile env(QDir(m_dir).filePath(QStringLiteral("env")));
        if (m_running && env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("TARVIK_PG_PORT="))
                    m_port = line.mid(15).trimmed();
        m_running = m_running && !m_port.isEmpty();
    }
    ~OwnServer() { peer("stop"); }

    bool running() const { return m_running; }
    QString error() const { return m_error; }
    QByteArray port() const { return m_port; }
    // The server goes away with every session on it.
    bool pause() { return peer("pause"); }
    bool resume() { return peer("resume"); }

private:
    bool peer(const char *command)
    {
        QProcess p;
        p.start(QStringLiteral(TARVIK_SOURCE_DIR "/scripts/pg-peer"), { QString::fromLatin1(command), m_dir });
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            m_error = QStringLiteral("scripts/pg-peer %1: %2")
                          .arg(QLatin1String(command), QString::fromLocal8Bit(p.readAllStandardError()));
        return ok;
    }

    QString m_dir;
    QByteArray m_port;
    QString m_error;
    bool m_running = false;
};

// Made before the fixture's database, so that the database is made on the test's own server.
class OnItsOwnServer
{
protected:
    OnItsOwnServer()
        : m_previousPort(qgetenv("TARVIK_PG_PORT"))
        , m_previousHost(qgetenv("TARVIK_PG_HOST"))
    {
        if (!m_server.running())
            return;
        qputenv("TARVIK_PG_HOST", "127.0.0.1");
        qputenv("TARVIK_PG_PORT", m_server.port());
    }
    void restoreEnvironment()
    {
        qputenv("TARVIK_PG_HOST", m_previousHost);
        qputenv("TARVIK_PG_PORT", m_previousPort);
    }

    OwnServer m_server;
    QByteArray m_previousPort, m_previousHost;
};

// The program's main window is up, as it is when an operator types a payment: what a command raises is shown.
class LinksLostServer : public OnItsOwnServer, public CustomerWindowsFixture
{
protected:
    LinksLostServer() { restoreEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_server.running()) << m_server.error().toStdString();
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        addCustomer(QStringLiteral("Ковалёв"), QStringLiteral("5"));
        m_customer
            = m_dmr->dbConnection()->SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER")).toInt();
        m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, "
                                                      "LEAK_PRC, TAX_PRC) values (2, 'Касса', 0, 0)"));
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
        m_dm->SetWorkDate(QDate(2024, 6, 20));
    }

    // Rows as the second connection reads them.
    int count(const char *table) const
    {
        return m_other->dbConnection()
            ->SelectValue(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table))
            .toInt();
    }

    static void add(TfrmCustomerPayment *dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnAdd")), Qt::LeftButton);
    }

    int m_customer = 0;
};

const QString Lost = QStringLiteral("Соединение с сервером потеряно");

TEST_P(LinksLostServer, APaymentIsRefusedInRussianWhileTheServerIsAwayAndTheNextCommandLogsInAgain)
{
    const int docs = count("PAY_DOC");
    const int payments = count("PAYMENT");

    // Gone while the payment was typed, and still gone at the second try.
    QStringList shown;
    bool stayedOpen = false;
    EXPECT_TRUE(payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(25);
        ASSERT_TRUE(m_server.pause()) << m_server.error().toStdString();
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_messages.requests.clear();
            add(dialog);
            shown << m_messages.lastText();
        }
        stayedOpen = dialog->isVisible();
        ASSERT_TRUE(m_server.resume()) << m_server.error().toStdString();
        // Back again: the same button stores the payment, no logout needed.
        m_messages.requests.clear();
        add(dialog);
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    }));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(shown.size(), 2);
    for (const QString &text : std::as_const(shown)) {
        EXPECT_TRUE(text.contains(Lost)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("server"), Qt::CaseInsensitive)) << text.toStdString();
    }
    EXPECT_EQ(count("PAY_DOC"), docs + 1);
    EXPECT_EQ(count("PAYMENT"), payments + 1);
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 1);

    // Gone between the document and its payment: neither is kept, and the next try stores both.
    TADOConnection &c = *m_dmr->dbConnection();
    const auto trace = c.OnWillExecute;
    bool armed = true;
    c.OnWillExecute = [&](TADOConnection &conn, const TExecuteInfo &info) {
        if (armed && info.CommandText.startsWith(QStringLiteral("insert into ZOLT.PAYMENT "))) {
            armed = false;
            EXPECT_TRUE(m_server.pause()) << m_server.error().toStdString();
        }
        if (trace)
            trace(conn, info);
    };
    shown.clear();
    EXPECT_TRUE(payFromTheCard(m_customer, [&](TfrmCustomerPayment *dialog) {
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(40);
        m_messages.requests.clear();
        add(dialog);
        shown << m_messages.lastText();
        ASSERT_TRUE(m_server.resume()) << m_server.error().toStdString();
        EXPECT_EQ(count("PAY_DOC"), docs + 1) << "the document went with the transaction";
        EXPECT_EQ(count("PAYMENT"), payments + 1);
        m_messages.requests.clear();
        add(dialog);
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    }));
    c.OnWillExecute = trace;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Платеж не записан\r") + Lost)) << shown[0].toStdString();
    EXPECT_EQ(count("PAY_DOC"), docs + 2);
    EXPECT_EQ(count("PAYMENT"), payments + 2);
}

INSTANTIATE_TEST_SUITE_P(Links, LinksLostServer, ::testing::Values(TestEngine::PostgreSQL), engineName);

} // namespace
