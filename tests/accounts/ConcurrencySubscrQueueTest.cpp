// Subscription changes whose recalculation fails once they are stored, as it does when another workplace holds the
// database through a long close or the server is gone for a moment: every change is stored with the customer's
// queue row, so the queue's next run gives him the debt a full recalculation would. On both engines.
#include "ClosedMonthsAnswer.h"
#include "SubscrFixture.h"
#include "frmuActSubscr.h"
#include "frmuDisactSubscr.h"
#include "frmuSubscrHistory.h"
#include "uCardWork.h"
#include "uSubscrActions.h"

#include "LogSink.h"
#include "dmuDM.h"

#include <QScopeGuard>

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ConcurrencySubscrQueue : public SubscrFixture
{
protected:
    // Customer 1 has had the TV package since 10 January and owes what a full recalculation gives.
    void calculatedCustomer()
    {
        customer(1);
        subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
        fullRecalc(1);
        // The seed's own queue row worked too: the queue is the test's from here.
        m_dmr->CheckInvalidCustDebt(0, m_dmr->AccDate());
        m_dmr->CommitWork();
    }

    // Every statement on the customers' balances (but their deletions, with `sparingDeletes`) fails while `failing`
    // is set, as a recalculation does that finds the database taken by another workplace.
    void failRecalculations(bool sparingDeletes = false)
    {
        TADOConnection &c = *m_dmr->dbConnection();
        c.OnWillExecute
            = [this, sparingDeletes, previous = c.OnWillExecute](TADOConnection &conn, const TExecuteInfo &info) {
                  if (previous)
                      previous(conn, info);
                  const QString sql = info.CommandText.trimmed();
                  if (m_failing && sql.contains(QLatin1String("PAY_ACCOUNT"), Qt::CaseInsensitive)
                      && !(sparingDeletes && sql.startsWith(QLatin1String("delete"), Qt::CaseInsensitive))) {
                      ++m_refused;
                      throw EDatabaseError(QStringLiteral("база данных занята другой программой"));
                  }
              };
    }

    double committedDebt()
    {
        return seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toDouble();
    }

    static void set(TDataSet *record, const char *field, const QVariant &v)
    {
        record->FieldByName(QString::fromLatin1(field))->SetValue(v);
    }

    bool m_failing = false;
    int m_refused = 0;
};

struct FailedRecalcCase
{
    const char *label;
    std::function<void()> prepare; // the customer as the change finds him
    std::function<void()> change; // the change, through the program's own command
    const char *stored; // what the change leaves, counted by another workplace
    int count;
};

TEST_P(ConcurrencySubscrQueue, AChangeWhoseRecalculationFailsIsLeftQueuedAndTheQueueGivesTheFullDebt)
{
    const auto calculated = [this] { calculatedCustomer(); };
    const auto historyWindow = [this](std::function<void(TfrmSubscrHistory *)> act) {
        auto window = answer<TfrmSubscrHistory>([act](TfrmSubscrHistory *w) {
            act(w);
            w->btnOk->click();
        });
        EditCustomerHistory();
    };
    const FailedRecalcCase cases[] = {
        { "connection dated into a closed month", [this] { customer(1); },
            [this] {
                auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) {
                    set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 2, 10));
                    d->btnOk->click();
                });
                m_messages.answer(mrYes);
                ConnectCustomerService();
            },
            "select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1", 1 },
        { "disconnection dated into a closed month", calculated,
            [this] {
                auto dialog = answer<TfrmDisactSubscr>([](TfrmDisactSubscr *d) {
                    set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 2, 15));
                    d->btnOk->click();
                });
                m_messages.answer(mrYes);
                DisconnectCustomerService();
            },
            "select count(*) from ZOLT.SUBSCR_HIST where DATE_TO = '2024-02-15 00:00:00'", 1 },
        { "period's start edited in the history window", calculated,
            [this, historyWindow] {
                historyWindow([](TfrmSubscrHistory *) {
                    TDataSet *hist = CustData("cdsCustSubscrServHist");
                    hist->Edit();
                    set(hist, "DATE_FROM", QDateTime(QDate(2024, 2, 20), QTime(0, 0)));
                    hist->Post();
                });
            },
            "select count(*) from ZOLT.SUBSCR_HIST where DATE_FROM = '2024-02-20 00:00:00'", 1 },
        { "subscription deleted in the history window", calculated,
            [this, historyWindow] {
                historyWindow([this](TfrmSubscrHistory *w) {
                    m_messages.answer(mrYes);
                    w->btnDeleteServ->click();
                });
            },
            "select count(*) from ZOLT.SUBSCR_SERV", 0 },
        { "list's history cleared", calculated,
            [this] {
                m_messages.answer(mrYes);
                m_messages.answer(mrYes);
                ClearListedHistory();
            },
            "select count(*) from ZOLT.SUBSCR_HIST", 0 },
    };
    for (const FailedRecalcCase &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *table : { "INVALIDCUSTDEBT", "PAY_ACCOUNT", "SUBSCR_HIST", "SUBSCR_SERV", "CUSTOMER" })
            exec(QStringLiteral("delete from ZOLT.") + QLatin1String(table));
        c.prepare();
        const double before = committedDebt();
        openOn(1);
        failRecalculations();
        m_refused = 0;
        m_failing = true;
        try {
            c.change();
        } catch (const std::exception &) {
            // The failed recalculation travels on to the action's guard, which shows it.
        }
        m_failing = false;
        ASSERT_GT(m_refused, 0) << "the recalculation after the change was made to fail";
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
        EXPECT_EQ(seen(QString::fromLatin1(c.stored)).toInt(), c.count) << "the change is stored";
        EXPECT_DOUBLE_EQ(committedDebt(), before) << "the failed recalculation wrote nothing";
        EXPECT_GE(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1")).toInt(), 1)
            << "the change is queued with it";

        m_dmr->CheckInvalidCustDebt(0, QDate(2024, 3, 1));
        const double queued = committedDebt();
        const auto balances = payAccount(1);
        const auto full = fullRecalc(1);
        EXPECT_NE(queued, before) << "the change moves the debt";
        EXPECT_DOUBLE_EQ(queued, committedDebt()) << "the queue gives the debt of a full recalculation";
        // A balance the change left before the customer's first period stays as the queue found it.
        for (const auto &[date, sum] : full) {
            const auto it = balances.find(date);
            ASSERT_NE(it, balances.end()) << date.toStdString();
            EXPECT_DOUBLE_EQ(it->second, sum) << date.toStdString();
        }
    }
}

TEST_P(ConcurrencySubscrQueue, ACardRecalculationThatFailsLeavesTheBalancesItFound)
{
    // "Пересчитать долг и признаки" writes the customer's balances anew: the old ones go in the transaction that
    // writes the new, so that a recalculation stopped by a busy database leaves the customer as it found him.
    calculatedCustomer();
    const auto balances = payAccount(1);
    ASSERT_FALSE(balances.empty());
    const double debt = committedDebt();
    openOn(1);
    failRecalculations(true);
    m_failing = true;
    try {
        RecalcCustomerDebt();
    } catch (const std::exception &) {
        // The action's guard shows it.
    }
    m_failing = false;
    ASSERT_GT(m_refused, 0);
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    EXPECT_EQ(payAccount(1), balances);
    EXPECT_DOUBLE_EQ(committedDebt(), debt);
}

TEST_P(ConcurrencySubscrQueue, AFailedQueueRunIsToldAndLogged)
{
    // Letters and reports run the queue first: one that could not be worked is said, not passed over.
    calculatedCustomer();
    m_dmr->MarkInvalidCustDebt(1, QDate(2024, 2, 1), QDate(2024, 3, 1));
    m_dmr->CommitWork();
    QStringList logged;
    const PlatformLogSink previousSink = setPlatformLogSink([&logged](LogKind kind, const QString &text) {
        if (kind == LogKind::Error)
            logged << text;
    });
    failRecalculations();
    m_refused = 0;
    m_failing = true;
    m_messages.requests.clear();
    m_dmr->CheckInvalidCustDebt(0, QDate(2024, 3, 1));
    m_failing = false;
    setPlatformLogSink(previousSink);
    ASSERT_GT(m_refused, 0);
    const QString told = QStringLiteral("Пересчет долгов клиентов из очереди не выполнен: база данных занята другой "
                                        "программой\nДолги этих клиентов могут быть не пересчитаны; пересчет будет "
                                        "повторен при следующем обновлении.");
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtWarning);
    EXPECT_EQ(m_messages.requests[0].text, told);
    EXPECT_TRUE(logged.contains(told)) << logged.join(u'\n').toStdString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = 1")).toInt(), 1)
        << "what failed stays queued";
    m_messages.requests.clear();
    m_dmr->CheckInvalidCustDebt(0, QDate(2024, 3, 1));
    EXPECT_TRUE(m_messages.requests.isEmpty());
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
}

// A discount factor added, moved or deleted on the card changes the customer's charges: it is stored with his queue
// row, so that another workplace's letters and reports, which work the queue first, read the debt a full
// recalculation gives.
TEST_P(ConcurrencySubscrQueue, ADiscountFactorChangeQueuesItsCustomer)
{
    calculatedCustomer();
    openOn(1);
    TDataSet *factors = CustData("cdsCustDiscFactor");
    if (!factors->Active())
        factors->Open();
    const struct
    {
        const char *label;
        std::function<void()> change;
    } steps[] = {
        { "a factor added",
            [factors] {
                factors->Append();
                set(factors, "DATE_FROM", QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
                set(factors, "FACTOR_VALUE", 0.5);
                factors->Post();
            } },
        { "its start moved",
            [factors] {
                factors->Edit();
                set(factors, "DATE_FROM", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
                factors->Post();
            } },
        { "its value changed",
            [factors] {
                factors->Edit();
                set(factors, "FACTOR_VALUE", 0.8);
                factors->Post();
            } },
        { "it deleted", [factors] { factors->Delete(); } },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        const double before = committedDebt();
        m_messages.requests.clear();
        {
            // The card's navigator asks the closed-month question for these January and February days first; the
            // operator's "Да" goes with the stores.
            const TClosedMonthsAgreement agreed(*m_dmr, TClosedMonthsAnswer { QDate(2024, 3, 1), QDate(2024, 1, 1), true });
            step.change();
        }
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
        m_other->CheckInvalidCustDebt(0, QDate(2024, 3, 1));
        const double queued = committedDebt();
        EXPECT_NE(queued, before) << "the change moves the debt";
        fullRecalc(1);
        EXPECT_DOUBLE_EQ(queued, committedDebt()) << "the queue gives the debt of a full recalculation";
    }
}

// The history window shows a subscription another workplace has deleted since it read it; a period added to it there
// is refused in Russian and stored nowhere, instead of billing every month under a subscription no window shows.
TEST_P(ConcurrencySubscrQueue, APeriodAddedToASubscriptionDeletedElsewhereIsRefused)
{
    QStringList reported;
    const ReconcileErrorSink previous = setReconcileErrorSink(
        [&](const QString &, TUpdateKind, const QString &message, const QString &) { reported << message; });
    const auto restore = qScopeGuard([&] { setReconcileErrorSink(previous); });
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-10"), 0);
    openOn(1);
    TDataSet *hist = CustData("cdsCustSubscrServHist");
    if (!hist->Active())
        hist->Open();
    ASSERT_EQ(hist->RecordCount(), 1);
    ASSERT_TRUE(m_other->DeleteSubscrServ(10)) << m_other->LastCommandError().toStdString();

    hist->Append();
    set(hist, "DATE_FROM", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    set(hist, "ACT_SERV_ID", 21);
    hist->Post();
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    EXPECT_EQ(
        reported, QStringList { QStringLiteral("Подписки клиента на пакет нет: она удалена на другом рабочем месте") });
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(), 0);
    EXPECT_EQ(hist->RecordCount(), 0) << "the window shows what is stored";
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencySubscrQueue, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
