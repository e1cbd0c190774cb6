// Whether the month after the one being closed has begun is the database's to say: on the server its own date, on the
// embedded engine the workplace's clock, which is that database's. A workplace whose clock disagrees with the server
// neither closes a month the office is still in nor is kept from closing one that has ended; "Все" closes up to the
// server's month.
#include "EngineFixture.h"
#include "Periods.h"
#include "ServiceFakes.h"
#include "dmuDM.h"
#include "dmuDebtCalc.h"
#include "frmuDebtCalc.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

class Hardening6Close : public EngineDb
{
protected:
    bool onServer() const { return GetParam() == TestEngine::PostgreSQL; }

    // Today as the server reads it; the embedded engine has no clock of its own, and the machine's stands for it.
    QDate serverToday()
    {
        return onServer() ? dmr->dbConnection()->SelectValue(QStringLiteral("select current_date")).toDate()
                          : QDate::currentDate();
    }

    QDate accMonth() { return dmr->AccDate(); }

    // "Пуск" in the close dialog, with "Все" ticked as asked; the dialog's outcome.
    bool start(bool all)
    {
        TDMR *savedDmr = std::exchange(DMR, dmr.get());
        TdmDebtCalc calc(dmr.get());
        TdmDebtCalc *savedCalc = std::exchange(dmDebtCalc, &calc);
        TDM dm(dmr.get());
        TDM *savedDm = std::exchange(DM, &dm);
        bool closed = false;
        {
            TfrmDebtCalc dialog;
            dialog.cbxAll->setChecked(all);
            dialog.actStart->click();
            closed = dialog.result() == QDialog::Accepted;
        }
        DM = savedDm;
        dmDebtCalc = savedCalc;
        DMR = savedDmr;
        return closed;
    }
};

TEST_P(Hardening6Close, TheNextMonthHasBegunByTheDatabasesDateNotTheWorkplacesClock)
{
    makeOperator();
    const QDate today = serverToday();
    ASSERT_TRUE(today.isValid());
    const QDate current = StartOfMonth(today);
    struct Case
    {
        const char *label;
        QDate open;
        QDate clock; // the workplace's
        bool all;
        QDate serverOpens, embeddedOpens; // the open month afterwards
    };
    const Case cases[] = {
        { "the workplace's clock ahead, the server's month open", current, today.addMonths(2), false, current,
            current.addMonths(1) },
        { "the workplace's clock behind, the month before the server's open", current.addMonths(-1),
            current.addMonths(-1).addDays(14), false, current, current.addMonths(-1) },
        { "\"Все\", the workplace's clock ahead", current.addMonths(-2), today.addMonths(3), true, current,
            StartOfMonth(today.addMonths(3)) },
    };
    FakeShellService shell;
    FakeClock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeMessageService messages;
        clock.setNow(QDateTime(c.clock, QTime(9, 0)));
        dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_DATE"),
            { { QStringLiteral("P_DATE"), QDateTime(c.open, QTime(0, 0)) } });
        const QDate expected = onServer() ? c.serverOpens : c.embeddedOpens;
        const bool closed = start(c.all);
        EXPECT_EQ(accMonth(), expected);
        EXPECT_EQ(closed, expected != c.open);
        if (expected == c.open)
            EXPECT_EQ(messages.lastText().toStdString(),
                QStringLiteral("Период %1 закрыть нельзя: следующий месяц (%2) еще не начался")
                    .arg(MonthYearCaption(c.open), MonthYearCaption(c.open.addMonths(1)))
                    .toStdString());
        else
            EXPECT_TRUE(messages.requests.isEmpty()) << messages.lastText().toStdString();
        EXPECT_FALSE(dmr->dbConnection()->InTransaction());
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6Close, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
