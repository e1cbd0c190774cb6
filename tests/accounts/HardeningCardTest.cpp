// The card's connections and disconnections, on both engines: a reconnection may not overlap the subscription's
// last period, a disconnection needs its service, and an activation with nothing to offer says what is missing.
#include "SubscrFixture.h"

#include "frmuActSubscr.h"
#include "frmuDisactSubscr.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Sets a field of `record` by its Latin-1 name; the tests use it to fill a dialog's temporary
// dataset before pressing its Ok.
void set(TDataSet *record, const char *field, const QVariant &v)
{
    record->FieldByName(QString::fromLatin1(field))->SetValue(v);
}

class HardeningCardSubscr : public SubscrFixture
{
protected:
    // Counts every row of SUBSCR_HIST across all customers, which is one customer's periods here
    // because each test seeds only its own subscriptions.
    int periods() { return value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(); }
};

TEST_P(HardeningCardSubscr, AReconnectionOnOrBeforeTheDisconnectionsDayIsRefusedAndWritesNothing)
{
    customer(1);
    // The TV package, disconnected on 12 March.
    subscription(30, 1, 10, 20, QStringLiteral("2024-01-15"), QStringLiteral("2024-03-12"), 0);
    openOn(1);
    // Both the disconnection's own day and a day before it are refused, so the new start must be
    // strictly after 12 March.
    for (const QDate &from : { QDate(2024, 3, 12), QDate(2024, 3, 1) }) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        m_messages.requests.clear();
        bool stayedOpen = false;
        // The handler runs once the dialog is shown modally; `stayedOpen` is read right after Ok,
        // before the dialog could close.
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            set(d->mdTempDataSet, "ACT_SERV_ID", 21);
            set(d->mdTempDataSet, "DATE_FROM", from);
            d->btnOk->click();
            stayedOpen = d->isVisible();
        });
        QDate applied;
        EXPECT_FALSE(executeActivateSubscr(1, applied));
        EXPECT_TRUE(dialog.ran());
        EXPECT_TRUE(stayedOpen) << "the user may choose another date";
        // The refusal puts the typed date and the disconnection date in dd.MM.yyyy form, with "\r"
        // between its two lines.
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("Не верная дата: ") + from.toString(QStringLiteral("dd.MM.yyyy"))
                + QStringLiteral("\rДата подключения должна быть позже даты отключения 12.03.2024."));
        ASSERT_FALSE(m_messages.requests.isEmpty());
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
        // Still one period after each refusal: a refused reconnection writes nothing.
        EXPECT_EQ(periods(), 1);
    }

    // The day after the disconnection begins a new period.
    auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 21);
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 13));
        d->btnOk->click();
    });
    QDate applied;
    // 13 March, one day after 12 March, is accepted and adds a second period.
    EXPECT_TRUE(executeActivateSubscr(1, applied));
    EXPECT_EQ(applied, QDate(2024, 3, 13));
    EXPECT_EQ(periods(), 2);
}

TEST_P(HardeningCardSubscr, ADisconnectionWithoutItsServiceIsRefusedAndWritesNothing)
{
    // "Радио" has a first connection but no disconnection service.
    service(12, "Радио", 0, -1, 0, 0, 7);
    service(24, "Подключение Радио", 2, 12, 0, 0, 5);
    customer(1);
    subscription(30, 1, 10, 20, QStringLiteral("2024-01-15"), QString(), 1);
    subscription(31, 1, 12, 24, QStringLiteral("2024-01-15"), QString(), 1);
    struct Case
    {
        const char *label;
        int subscr;
        bool clearChoice;
        const char *refusal;
    };
    // In the first case the dialog offers no disconnection, so the message adds why; in the second
    // a service is offered but cleared, and only the short refusal is shown.
    const Case cases[] = {
        { "a package without a disconnection service offers none", 31, false,
            "Не выбран тип отключения\rУ пакета \"Радио\" нет услуги отключения: добавьте ее в \"Тарифные планы\"." },
        { "the offered service left unchosen", 30, true, "Не выбран тип отключения" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        openOn(1);
        // Puts the card on the subscription the case disconnects before its dialog opens.
        ASSERT_TRUE(m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"))
                        ->Locate(QStringLiteral("SUBSCR_SERV_ID"), c.subscr));
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmDisactSubscr>([&](TfrmDisactSubscr *d) {
            if (c.clearChoice)
                set(d->mdTempDataSet, "DISACT_SERV_ID", QVariant());
            set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 20));
            d->btnOk->click();
            stayedOpen = d->isVisible();
        });
        QDate dateTo;
        EXPECT_FALSE(executeDisactivateSubscr(dateTo));
        EXPECT_TRUE(dialog.ran());
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.refusal)) << m_messages.lastText().toStdString();
        // Both periods are counted by their open marks, DISACT_SERV_ID -1 and DATE_TO 4712-12-31;
        // two such rows after each case means neither period was ended.
        EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where DISACT_SERV_ID = -1 and "
                                       "DATE_TO = '4712-12-31 00:00:00'"))
                      .toInt(),
            2)
            << "both periods stay open";
    }
}

TEST_P(HardeningCardSubscr, TheActivationWarningNamesADisconnectedPackageWithoutAReconnectionService)
{
    service(12, "Радио", 0, -1, 0, 0, 7);
    service(24, "Подключение Радио", 2, 12, 0, 0, 5);
    // Both have TV connected (and the digital package is not offered without the CAS link); the first had
    // "Радио", which has no reconnection service, the second has it connected.
    customer(1);
    customer(2);
    subscription(30, 1, 10, 20, QStringLiteral("2024-01-15"), QString(), 1);
    // Customer 1's "Радио" period ended on 10 February, so it could only be reconnected. Customer
    // 2's is still connected, so nothing is missing for him.
    subscription(31, 1, 12, 24, QStringLiteral("2024-01-15"), QStringLiteral("2024-02-10"), 0);
    subscription(32, 2, 10, 20, QStringLiteral("2024-01-15"), QString(), 1);
    subscription(33, 2, 12, 24, QStringLiteral("2024-01-15"), QString(), 1);
    const QString none = QStringLiteral("Нет доступных услуг для подключения выбранного клиента");
    const struct
    {
        int customer;
        QString warning;
    } cases[] = {
        { 1, none + QStringLiteral("\rУ пакета \"Радио\" нет услуги повторного подключения") },
        { 2, none },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customer);
        openOn(c.customer);
        m_messages.requests.clear();
        QDate applied;
        EXPECT_FALSE(executeActivateSubscr(c.customer, applied));
        // Only customer 1's warning names the package without a reconnection service; customer 2
        // gets just the general line.
        EXPECT_EQ(m_messages.lastText(), c.warning);
        ASSERT_FALSE(m_messages.requests.isEmpty());
        // This is a warning, not an error, as nothing typed was wrong.
        EXPECT_EQ(m_messages.requests.constLast().type, mtWarning);
    }
}

// Each test runs once on each engine, named by `engineName`.
INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningCardSubscr, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
