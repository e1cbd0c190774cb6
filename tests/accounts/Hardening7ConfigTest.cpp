// The configuration's money settings and the list's history clearing tell what they do to every debt: a changed
// "Метод расчета" is stored with every customer recalculated from the open month and says so; a changed "Дата
// инициализации" asks first naming what it throws away ("Нет" changes nothing) and says afterwards what was done;
// "Очистить всем историю подключений" names the closed months it rewrites.
#include "Hardening7OfficeFixture.h"
#include "DBCtrlsEh.h"
#include "Kyv_DBNavigator.h"
#include "frmuCFG.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture over Hardening7Office whose helpers reach the configuration row through DM->cdsMainCFG()
// and read values back with SQL, so each test checks both the window's dataset and what the
// database holds.
class Hardening7Config : public Hardening7Office
{
protected:
    // The configuration window, its row read.
    TfrmCFG *configuration()
    {
        // The EXPECT rather than ASSERT lets this pointer-returning helper record a failure, since
        // gtest's ASSERT macros only work in void functions; callers then ASSERT_TRUE on the
        // result.
        auto *cfg = qobject_cast<TfrmCFG *>(openChild(QStringLiteral("TfrmCFG")));
        EXPECT_TRUE(cfg);
        if (cfg)
            EXPECT_TRUE(QTest::qWaitFor([] { return DM->cdsMainCFG()->Active() && !DM->cdsMainCFG()->IsEmpty(); }));
        return cfg;
    }

    // Types `value` into the configuration's `field` and stores it with the window's post.
    void store(TfrmCFG *cfg, const char *field, const QVariant &value)
    {
        TKyv_ClientDataSet *row = DM->cdsMainCFG();
        // Enters editing through the navigator's Edit button only when the row is not already in
        // dsEdit, so the window's own edit handling runs and repeated stores on one window keep
        // working.
        if (row->State() != dsEdit)
            QTest::mouseClick(cfg->navMainCFG->Button(nbEdit), Qt::LeftButton);
        row->FieldByName(QString::fromLatin1(field))->SetValue(value);
        // Posts through the navigator button rather than on the dataset, so the tests see
        // everything the window's post does: its questions, its messages and the recalculation.
        QTest::mouseClick(cfg->navMainCFG->Button(nbPost), Qt::LeftButton);
    }

    // The field name is inserted into the SQL as it stands, so it must be a MAIN_CFG column name.
    QDate stored(const char *field)
    {
        return ColumnDate(value(QStringLiteral("select %1 from ZOLT.MAIN_CFG").arg(QLatin1String(field))));
    }

    double debt(int customer)
    {
        // Rounding to cents lets the exact EXPECT_DOUBLE_EQ comparisons with whole amounts such as
        // 58 hold.
        return RoundCents(ColumnMoney(value(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1")
                                                .arg(customer))));
    }
};

TEST_P(Hardening7Config, AChangedDebtModeRecalculatesEveryCustomerFromTheOpenMonthAndSaysSo)
{
    openMain(QStringLiteral("ru"));
    // The starting debt of customer 1 under the initial mode; the second case switches back to
    // mode 0 and must land on this 58 again.
    ASSERT_DOUBLE_EQ(debt(1), 58);
    TfrmCFG *cfg = configuration();
    ASSERT_TRUE(cfg);
    struct Case
    {
        int mode;
        const char *told;
        double debt;
    };
    const Case cases[] = {
        { 1, "Метод расчета изменен: «Предоплата».\rДолги всех абонентов (3) пересчитаны с открытого месяца Март 2024 г.",
            89 },
        { 0, "Метод расчета изменен: «По факту».\rДолги всех абонентов (3) пересчитаны с открытого месяца Март 2024 г.",
            58 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Cleared for each case, so lastText() is the message from this case's store only.
        m_messages.requests.clear();
        store(cfg, "DEBTMODE", c.mode);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.told));
        EXPECT_EQ(value(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(), c.mode);
        EXPECT_DOUBLE_EQ(debt(1), c.debt);
        // An empty queued() shows that the recalculation finished before the post returned and
        // left no deferred work.
        EXPECT_EQ(queued(), QString());
        EXPECT_TRUE(m_reported.isEmpty()) << m_reported.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_P(Hardening7Config, AChangedInitialisationDateAsksNamingWhatItRemovesAndSaysWhatWasDone)
{
    openMain(QStringLiteral("ru"));
    int closeRequests = 0;
    // Counts close requests instead of ending the test process; the previous hook is put back at
    // the end.
    const CloseApplicationHook previous = setCloseApplicationHook([&] { ++closeRequests; });
    TfrmCFG *cfg = configuration();
    ASSERT_TRUE(cfg);
    // The number of balance rows before the change, used to show that "Нет" removes none of them.
    const int balances = value(QStringLiteral("select count(*) from ZOLT.PAY_ACCOUNT")).toInt();
    ASSERT_GT(balances, 0);
    const QString asked = QStringLiteral(
        "Изменить дату инициализации с 01.01.2024 на 01.02.2024?\rБудут удалены все расчетные данные: остатки и долги "
        "всех абонентов за все месяцы;\rзакрытые месяцы Январь 2024 г., Февраль 2024 г. будут открыты снова.\r"
        "Открытым станет месяц Февраль 2024 г., всех абонентов нужно будет рассчитать заново; программа будет "
        "закрыта.");

    // "Нет", the default: nothing changes, and the window shows the date stored.
    m_messages.requests.clear();
    // The answer is queued before store() because the question is asked during the post.
    m_messages.answer(mrNo);
    store(cfg, "INIT_DATE", QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests.first().text, asked);
    EXPECT_EQ(m_messages.requests.first().type, mtConfirmation);
    EXPECT_EQ(m_messages.requests.first().defaultButton, mbNo);
    EXPECT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(stored("INIT_DATE"), QDate(2024, 1, 1));
    EXPECT_EQ(stored("ACC_DATE"), QDate(2024, 3, 1));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.PAY_ACCOUNT")).toInt(), balances);
    EXPECT_DOUBLE_EQ(balance(1, "2024-03"), 58);
    // The dataset field is checked as well as the database, so the window also falls back to the
    // stored 01.01.2024.
    EXPECT_EQ(DM->cdsMainCFG()->FieldByName(QStringLiteral("INIT_DATE"))->AsDateTime().date(), QDate(2024, 1, 1));
    EXPECT_EQ(closeRequests, 0);

    // "Да": every calculation thrown away, told what was done, and the program ends.
    m_messages.requests.clear();
    m_messages.answer(mrYes);
    store(cfg, "INIT_DATE", QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    QStringList texts;
    for (const MessageRequest &r : m_messages.requests)
        texts << r.text;
    EXPECT_EQ(texts,
        (QStringList { asked,
            QStringLiteral("Изменена дата инициализации, расчетные данные сброшены.\rДата инициализации 01.02.2024 "
                           "(была 01.01.2024): остатки и долги всех абонентов удалены, закрытые месяцы Январь 2024 г., "
                           "Февраль 2024 г. открыты снова, открыт месяц Февраль 2024 г.\rДля корректного расчета "
                           "необходимо перевести остатки с новой даты инициализации.") }));
    EXPECT_EQ(stored("INIT_DATE"), QDate(2024, 2, 1));
    // The open month moves back to the new initialisation date, February, matching the message's
    // "открыт месяц Февраль".
    EXPECT_EQ(stored("ACC_DATE"), QDate(2024, 2, 1));
    // Only balances dated before the new initialisation date must be gone.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.PAY_ACCOUNT where REL_DATE < '2024-02-01 00:00:00'"))
                  .toInt(),
        0);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(m_reported.isEmpty()) << m_reported.join(QLatin1Char('\n')).toStdString();
    setCloseApplicationHook(previous);
}

TEST_P(Hardening7Config, ClearingTheListsHistoryNamesTheClosedMonthsItRewrites)
{
    openMain(QStringLiteral("ru"));
    TfrmCustomer *form = customerCard(1);
    ASSERT_TRUE(form);
    const QStringList asked { question("10.01.2024", "Январь 2024 г., Февраль 2024 г.") };
    const auto periods = [this] { return value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")).toInt(); };

    // Both of its own questions answered "Да", the closed months' one "Нет": nothing is cleared.
    m_messages.requests.clear();
    // Answers are used in the order asked: the action's own two questions, then the closed-months
    // question that gets "Нет".
    m_messages.answer(mrYes);
    m_messages.answer(mrYes);
    m_messages.answer(mrNo);
    form->actRemoveAllHistory->trigger();
    EXPECT_EQ(m_messages.requests.size(), 3);
    EXPECT_EQ(closedMonthQuestions(), asked);
    // Both history periods are still there, because the closed-months refusal stops the clearing.
    EXPECT_EQ(periods(), 2);
    EXPECT_EQ(queued(), QString());
    EXPECT_DOUBLE_EQ(balance(1, "2024-03"), 58);

    m_messages.requests.clear();
    // No answers are queued this time; the same closed-months question is asked, and both periods
    // are removed.
    form->actRemoveAllHistory->trigger();
    EXPECT_EQ(closedMonthQuestions(), asked);
    EXPECT_EQ(periods(), 0);
    // Runs the work queued by the clearing; only after this do the March balances of customers 1
    // and 2 drop to 0.
    workQueue();
    EXPECT_DOUBLE_EQ(balance(1, "2024-03"), 0);
    EXPECT_DOUBLE_EQ(balance(2, "2024-03"), 0);
    EXPECT_TRUE(m_reported.isEmpty()) << m_reported.join(QLatin1Char('\n')).toStdString();
    form->close();
}

// Every test runs once on SQLite and once on PostgreSQL, with engineName naming each instance.
INSTANTIATE_TEST_SUITE_P(Hardening7Config, Hardening7Config,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
