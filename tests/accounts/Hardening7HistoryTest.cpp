// "Правка Истории" asks about closed months on the period as it will be stored: a changed connection type counts
// its period's start, a changed disconnection type its end. A period that ended with a disconnection is not
// reopened by the list's empty disconnection type (the post would store it open, billing the customer again with no
// connection recorded): that is refused, naming "Подключить".
#include "Hardening7OfficeFixture.h"
#include "Kyv_DBNavigator.h"
#include "frmuSubscrHistory.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class Hardening7History : public Hardening7Office
{
protected:
    // "ACT_SERV_ID|DISACT_SERV_ID|DATE_FROM|DATE_TO" of the stored period.
    QString period(int id)
    {
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(
            QStringLiteral("select ACT_SERV_ID, DISACT_SERV_ID, DATE_FROM, DATE_TO from ZOLT.SUBSCR_HIST "
                           "where SUBSCR_HIST_ID = %1")
                .arg(id));
        if (!q.next())
            return {};
        return QStringLiteral("%1|%2|%3|%4")
            .arg(q.value(0).toInt())
            .arg(q.value(1).toInt())
            .arg(ColumnDate(q.value(2)).toString(QStringLiteral("dd.MM.yyyy")),
                ColumnDate(q.value(3)).toString(QStringLiteral("dd.MM.yyyy")));
    }
};

TEST_P(Hardening7History, ATypeChangedAsksOnThePeriodAsStoredAndAnEndedPeriodIsNotReopened)
{
    openMain(QStringLiteral("ru"));
    ASSERT_DOUBLE_EQ(balance(2, "2024-03"), 43.03);
    const QString reopenRefused = QStringLiteral(
        "Услуга отключена 15.02.2024: пустой тип отключения открыл бы период снова, и абоненту начислялось бы с "
        "16.02.2024 без подключения.\rЧтобы подключить услугу снова, используйте «Подключить».");
    struct Case
    {
        const char *label;
        int customer;
        const char *field;
        int value;
        QStringList asked; // the closed months' question, answered "Нет" and then "Да"; none: refused unasked
        QString storedAfterYes;
        QStringList balances; // "yyyy-MM sum" of the customer once the card recalculated after the window
    };
    const Case cases[] = {
        { "the connection type 20 -> 21", 1, "ACT_SERV_ID", 21,
            { question("10.01.2024", "Январь 2024 г., Февраль 2024 г.") }, "21|-1|10.01.2024|31.12.4712",
            { "2024-02 30", "2024-03 61" } },
        { "the disconnection type 41 -> 40", 2, "DISACT_SERV_ID", 40, { question("15.02.2024", "Февраль 2024 г.") },
            "20|40|10.01.2024|15.02.2024", { "2024-02 27", "2024-03 43.03" } },
        { "the disconnection type emptied", 2, "DISACT_SERV_ID", -1, {}, "20|41|10.01.2024|15.02.2024",
            { "2024-02 27", "2024-03 43.03" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        exec("update ZOLT.SUBSCR_HIST set DISACT_SERV_ID = 41 where SUBSCR_HIST_ID = 2");
        m_dmr->CommitWork();
        const QString before = period(c.customer);
        TfrmCustomer *form = customerCard(c.customer);
        ASSERT_TRUE(form);
        bool shown = false;
        whenModal(
            [&](QWidget *dialog) {
                shown = true;
                auto *history = qobject_cast<TfrmSubscrHistory *>(dialog);
                ASSERT_TRUE(history);
                TKyv_ClientDataSet *hist = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
                ASSERT_TRUE(hist->Locate(QStringLiteral("SUBSCR_HIST_ID"), c.customer));
                hist->Edit();
                hist->FieldByName(QString::fromLatin1(c.field))->SetValue(c.value);
                m_messages.requests.clear();
                m_reported.clear();
                m_messages.answer(mrNo);
                QTest::mouseClick(history->navSubscrHist->Button(nbPost), Qt::LeftButton);
                EXPECT_EQ(closedMonthQuestions(), c.asked);
                EXPECT_EQ(hist->State(), dsEdit) << "the row stays as typed";
                EXPECT_EQ(period(c.customer), before);
                if (c.asked.isEmpty()) {
                    EXPECT_EQ(refusals(), QStringList { reopenRefused });
                    hist->Cancel();
                    return;
                }
                EXPECT_EQ(refusals(), QStringList());
                m_messages.requests.clear();
                m_messages.answer(mrYes);
                QTest::mouseClick(history->navSubscrHist->Button(nbPost), Qt::LeftButton);
                EXPECT_EQ(closedMonthQuestions(), c.asked);
                EXPECT_EQ(period(c.customer), c.storedAfterYes);
                history->accept();
            },
            "TfrmSubscrHistory");
        form->actShowCustSubscrHistory->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(period(c.customer), c.storedAfterYes);
        workQueue();
        QStringList balances;
        for (const char *month : { "2024-02", "2024-03" })
            balances << QStringLiteral("%1 %2").arg(QLatin1String(month)).arg(balance(c.customer, month));
        EXPECT_EQ(balances, c.balances);
        form->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Hardening7History, Hardening7History,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
