// Undoing the monthly close: reopening the last closed month, and throwing every month balance away.
#include "dmuRDM.h"

#include "DatabaseError.h"
#include "Exceptions.h"
#include "LogSink.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "Services.h"

#include <QDateTime>

#include <utility>

QDate TDMR::AccDate()
{
    return ColumnDate(selectValue(QStringLiteral("select ACC_DATE from ZOLT.MAIN_CFG")));
}

QDate TDMR::OpenMonthInTransaction(const QDate &shown, bool exclusive)
{
    // On the server a store that posts into the open month shares the row the close holds for its whole run: it
    // waits for a close in flight and then reads the month that close left open, and no close begins before it ends.
    const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
    const bool held = server && m_connection->InTransaction();
    const QDate open = ColumnDate(selectValue(QStringLiteral("select ACC_DATE from ZOLT.MAIN_CFG")
        + (held ? (exclusive ? QStringLiteral(" for update") : QStringLiteral(" for share")) : QString())));
    if (!open.isValid())
        return shown;
    if (shown.isValid() && shown != open)
        m_movedMonth = open;
    return open;
}

QDate TDMR::OpenMonth(const QDate &shown)
{
    const QDate open = AccDate();
    if (open.isValid() && shown.isValid() && shown != open) {
        m_movedMonth = open;
        if (!m_connection->InTransaction())
            TellOpenMonthMoved();
    }
    return open;
}

QDate TDMR::DatabaseToday()
{
    if (m_connection->Provider() != TADOConnection::TProvider::PostgreSQL)
        return Services::clock()->today();
    const QDate today = ColumnDate(selectValue(QStringLiteral("select current_date")));
    if (!today.isValid())
        throw EDatabaseError(QStringLiteral("Сервер не назвал сегодняшнюю дату"));
    return today;
}

void TDMR::TellOpenMonthMoved()
{
    const QDate moved = std::exchange(m_movedMonth, QDate());
    if (moved.isValid() && OnOpenMonthMoved)
        OnOpenMonthMoved(moved);
}

QString TDMR::ReseedPayAccountStatement()
{
    // Earlier payments count whatever their sign. A customer without a starting debt that paid before the
    // initialisation date starts with what it paid, as the recalculation's start correction has it, so that a
    // recalculation after the close moves no month; one that did not pay keeps a null balance, which reads as 0.
    const QString before = QStringLiteral("(select SUM(P.PAY_SUM) from ZOLT.PAYMENT P where P.CUSTOMER_ID = "
                                          "C.CUSTOMER_ID and P.PAY_DATE < M.INIT_DATE)");
    return QStringLiteral("insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE,DEBT_SUM) "
                          "select C.CUSTOMER_ID, M.INIT_DATE, coalesce(C.START_DEBT_SUM - coalesce(%1, 0), -%1) "
                          "from ZOLT.CUSTOMER C, ZOLT.MAIN_CFG M")
        .arg(before);
}

bool TDMR::ReturnAccPeriod(const QDate &initDate)
{
    const QDate acc = AccDate();
    CommitWork();
    if (!acc.isValid() || acc <= initDate) {
        // Nothing was closed when the month was read; a close another workplace made since is not undone.
        bool moved = false;
        if (!resetCalculation(acc, moved) || moved)
            return false;
        Services::messages()->information(QStringLiteral("Нет закрытых периодов"));
        return true;
    }
    // The operator confirms an undoing of a close by the month it opens again, the one before the open month.
    if (!Services::messages()->confirm(QStringLiteral("Открыть период ") + MonthYearCaption(acc.addMonths(-1)), mbNo))
        return false;
    // One transaction: a failure, or the program ending midway, leaves the balances and the open month as they
    // were. The month asked about is the month reopened: one another workplace moved meanwhile is left alone.
    bool moved = false;
    if (runOwnTransaction([&] {
            if (OpenMonthInTransaction(acc, true) != acc) {
                moved = true;
                return;
            }
            const TParams reopened{{QStringLiteral("P_DATE"), QDateTime(acc, QTime(0, 0))},
                                   {QStringLiteral("P_PREV"), QDateTime(acc.addMonths(-1), QTime(0, 0))}};
            // Every customer whose balance the undone close wrote is recalculated for the reopened month, so that
            // no list or card goes on showing the undone close's debts.
            m_connection->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) "
                                                 "select distinct CUSTOMER_ID, :P_PREV from ZOLT.PAY_ACCOUNT "
                                                 "where REL_DATE >= :P_DATE"),
                                  reopened);
            // The rows the close of the month before wrote at the open month, and any later ones.
            m_connection->Execute(QStringLiteral("delete from ZOLT.PAY_ACCOUNT where REL_DATE >= :P_DATE"),
                                  {{QStringLiteral("P_DATE"), QDateTime(acc, QTime(0, 0))}});
            m_connection->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_DATE"),
                                  {{QStringLiteral("P_DATE"), QDateTime(acc.addMonths(-1), QTime(0, 0))}});
        }))
        return !moved;
    Services::messages()->error(QStringLiteral("Ошибка отката на предыдущий месяц."));
    return false;
}

bool TDMR::RemoveAllCalculation()
{
    bool moved = false;
    return resetCalculation(QDate(), moved);
}

bool TDMR::resetCalculation(const QDate &shown, bool &moved)
{
    moved = false;
    // One transaction, as for the close: a failure or a kill midway must not leave the months closed over
    // balances already thrown away.
    if (runOwnTransaction([&] {
            // A close or a recalculation on another workplace ends before the reset, or waits for it.
            const QDate open = OpenMonthInTransaction(shown, true);
            if (shown.isValid() && open != shown) {
                moved = true;
                return;
            }
            if (open.isValid())
                m_connection->Execute(QStringLiteral("delete from ZOLT.PAY_ACCOUNT"));
            m_connection->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE=INIT_DATE"));
            m_connection->Execute(ReseedPayAccountStatement());
            m_connection->Execute(QStringLiteral("update ZOLT.CUSTOMER set DEBT_IN_SUM = 0, DEBT_SUM = 0"));
            // Every customer is recalculated for the month reopened at the queue's next work (a list opened, the
            // next login), as after a rollback: a starting debt, a connection or a payment of that month is owed
            // or paid still, and no list, card, cabinet or export may go on showing 0 in its place.
            m_connection->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
            m_connection->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) "
                                                 "select C.CUSTOMER_ID, M.INIT_DATE from ZOLT.CUSTOMER C, "
                                                 "ZOLT.MAIN_CFG M where M.INIT_DATE is not null"));
        }))
        return true;
    // The engine's words say what to mend: a lock another workplace holds, a right the role lacks, a lost server.
    QString text = QStringLiteral("Ошибка сброса расчетов.");
    if (!m_lastCommandError.isEmpty())
        text += QLatin1Char('\r') + m_lastCommandError;
    else if (!m_connection->Connected())
        text += QStringLiteral("\rНет соединения с базой данных");
    Services::messages()->error(text);
    return false;
}
