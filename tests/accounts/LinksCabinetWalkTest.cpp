// The README's cabinet section walked through the program from a fresh embedded database: the setting switched on in
// the configuration window, the cabinet listening from the next login, a new customer without a password, the
// password set on the card's "Web" page, a sign-in, the account read with its key, the key's life and the limits.
#include "StartupFixture.h"

#include "CodePage.h"
#include "LoopbackClient.h"
#include "dmuCust.h"
#include "dmuWeb.h"
#include "frmuCFG.h"
#include "frmuCustomer.h"
#include "uAccounts.h"

#include <QCheckBox>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

namespace {

class LinksCabinetWalk : public StartupFixture
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        m_cust = std::make_unique<TcustDM>(m_dm.get(), m_dmr.get());
        RegisterCFGForm();
        RegisterAccountsForms();
    }
    void TearDown() override
    {
        if (m_main)
            for (QWidget *child : m_main->ChildForms())
                delete child;
        m_web.reset();
        m_cust.reset();
        StartupFixture::TearDown();
    }

    template <class T> T *child() const
    {
        for (QWidget *form : m_main->ChildForms())
            if (auto *found = qobject_cast<T *>(form))
                return found;
        return nullptr;
    }

    struct Reply
    {
        int status = 0;
        QString retryAfter;
        QString body;
    };
    // A request from the loopback address `from`, as a subscriber's program sends it.
    Reply request(const char *from, const std::string &path, const httplib::Params *form = nullptr) const
    {
        httplib::Client c("127.0.0.1", m_port);
        tarvik::test::SendFrom(c, from);
        const httplib::Result r = form ? c.Post(path, *form) : c.Get(path);
        if (!r)
            return {};
        return { r->status, QString::fromStdString(r->get_header_value("Retry-After")),
            CP1251ToQString(QByteArray::fromStdString(r->body)) };
    }
    Reply signIn(const char *from, const char *password) const
    {
        const httplib::Params form { { "username", "1001" }, { "password", password } };
        return request(from, "/rest/cabinet/api/v1/signin", &form);
    }
    static QString keyOf(const Reply &reply)
    {
        static const QRegularExpression key(QStringLiteral("\"apiKey\": \"([0-9a-f]{32})\""));
        return key.match(reply.body).captured(1);
    }
    QString account(const QString &key) const
    {
        return request("127.0.0.1", "/rest/cabinet/api/v1/account-info?cabinetApiKey=" + key.toStdString()).body;
    }

    std::unique_ptr<TcustDM> m_cust;
    std::unique_ptr<TdmWeb> m_web;
    int m_port = 0;
};

TEST_F(LinksCabinetWalk, TheReadmesCabinetSectionHoldsFromAFreshDatabase)
{
    makeMain();
    m_web = std::make_unique<TdmWeb>(DMR);
    m_port = tarvik::test::FreeLoopbackPort();

    // 1. The first login makes the database and opens the configuration: page "HTTP".
    login();
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    TfrmCFG *cfg = child<TfrmCFG>();
    ASSERT_NE(cfg, nullptr);
    cfg->pcMain->setCurrentWidget(cfg->findChild<QWidget *>(QStringLiteral("tsHTTP")));
    cfg->cbUseHTTP->click();
    cfg->edHTTPPort->setText(QString::number(m_port));
    cfg->edHTTPAddress->setText(QStringLiteral("127.0.0.1"));
    cfg->close();
    EXPECT_FALSE(m_web->Active()) << "a changed setting waits for the next login";
    m_main->actFileDatabaseConnect->trigger();
    login();
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    EXPECT_TRUE(m_web->Active());
    EXPECT_EQ(request("127.0.0.1", "/").body.toStdString(), "HTTP сервер v 1.0");

    // 2. A customer as "First steps" makes one has no password.
    for (const char *sql :
        { "insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (3, 'Гродно', 0)",
            "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
            "values (5, '012', 'Лесная', 1, 3)",
            "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (7, 3, 5, '14', 1)",
            "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, INITIALS, HOUSE_ID, "
            "FLAT_NO, IS_COMPANY, CUST_STATE, COMPANY_ID, DEBT_SUM, VALID_TO) values (1, '1001', 'Петров', ' ', ' ', "
            "'А.', 7, '1', 0, 0, 1, 12.5, '4712-12-31 00:00:00')" })
        DMR->dbConnection()->Execute(QString::fromUtf8(sql));
    EXPECT_TRUE(signIn("127.0.0.1", "secret").body.contains(QStringLiteral("\"apiKey\": \"mock_auth_07\"")));
    m_main->actShowCustList->trigger();
    TfrmCustomer *customers = child<TfrmCustomer>();
    ASSERT_NE(customers, nullptr);
    ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
    customers->actPnlClientInfoStatus->trigger();
    customers->pcAddInfo->setCurrentWidget(customers->tsWeb);
    QTest::keyClicks(customers->edWebPassword, QStringLiteral("secret"));
    QTest::mouseClick(customers->findChild<QToolButton *>(QStringLiteral("btnSetWebPassword")), Qt::LeftButton);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Пароль обновлен"));

    // 3. Sign in: a key and the day it lasts until.
    const Reply in = signIn("127.0.0.1", "secret");
    const QString key = keyOf(in);
    ASSERT_EQ(key.size(), 32) << in.body.toStdString();
    const int lastDay = int(QDate(1899, 12, 30).daysTo(m_clock.now().date())) + 30;
    EXPECT_TRUE(in.body.contains(QStringLiteral("\"expiresAfter\": %1,").arg(lastDay))) << in.body.toStdString();
    EXPECT_TRUE(in.body.contains(QStringLiteral("\"clientName\": \"Петров А.\""))) << in.body.toStdString();

    // 4. The account with the key.
    EXPECT_EQ(account(key).toStdString(),
        "{\"accountNo\": \"1001\",\"clientName\": \"Петров А.\",\"balance\": 12.5,\"services\": [],\"documents\": []}");

    // The key's life: to the start of the thirtieth day after the sign-in's.
    const QDateTime signedIn = m_clock.now();
    m_clock.setNow(QDateTime(signedIn.date().addDays(30), QTime(0, 0)));
    EXPECT_FALSE(account(key).isEmpty());
    m_clock.setNow(QDateTime(signedIn.date().addDays(30), QTime(0, 0, 1)));
    EXPECT_EQ(account(key), QString());
    m_clock.setNow(signedIn);

    // The limits: five wrong passwords hold the account number from that client only, for 15 minutes.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(keyOf(signIn("127.0.0.2", "wrong")).isEmpty());
    const Reply held = signIn("127.0.0.2", "secret");
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.retryAfter, QStringLiteral("900"));
    EXPECT_EQ(keyOf(signIn("127.0.0.3", "secret")).size(), 32);
    // Thirty wrong passwords from one client hold it for a minute, whatever the account number.
    for (int i = 0; i < 30; ++i) {
        const httplib::Params form { { "username", std::to_string(2000 + i) }, { "password", "x" } };
        EXPECT_EQ(request("127.0.0.4", "/rest/cabinet/api/v1/signin", &form).status, 200);
    }
    EXPECT_EQ(signIn("127.0.0.4", "secret").retryAfter, QStringLiteral("60"));

    // A new password from the card ends the keys given for the old one.
    const QString another = keyOf(signIn("127.0.0.1", "secret"));
    ASSERT_FALSE(account(another).isEmpty());
    customers->edWebPassword->clear();
    QTest::keyClicks(customers->edWebPassword, QStringLiteral("changed"));
    QTest::mouseClick(customers->findChild<QToolButton *>(QStringLiteral("btnSetWebPassword")), Qt::LeftButton);
    EXPECT_EQ(account(another), QString());
    EXPECT_EQ(keyOf(signIn("127.0.0.1", "changed")).size(), 32);
}

} // namespace
