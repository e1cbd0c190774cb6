/*
 * Builds the texts shown around a change of the initialisation date, and stores a change of the
 * debt mode. The two text builders share configMonthsNamed and configDay, so the question asked
 * before the reset and the report given after it name the same closed months and days in the same
 * form. Only the question reads the database, to count stored balance rows. StoreDebtModeChange
 * writes the configuration row and re-queues every customer in one transaction run by TDMR. Only
 * after that succeeds does it work the queue off and report to the operator.
 */
#include "ConfigChanges.h"

#include "ClientDataSet.h"
#include "ClosedMonthsAnswer.h"
#include "DatabaseError.h"
#include "Exceptions.h"
#include "Periods.h"
#include "Services.h"
#include "dmuRDM.h"

#include <QDateTime>
#include <QStringList>

namespace {

// The months from `from`'s up to the one before `open`, named as the closed months' question names them: a long
// stretch by its ends.
QString configMonthsNamed(const QDate &from, const QDate &open)
{
    // An invalid `open` is passed through unchanged; a valid one is cut back to the first day of
    // its month, so any day of the open month gives the same stretch.
    return ClosedMonthsNamed(ClosedMonthsBetween(from, open.isValid() ? StartOfMonth(open) : open));
}

QString configDay(const QDate &d)
{
    // Two-digit day, two-digit month and four-digit year, separated by dots: the form both texts
    // use for the old and new initialisation dates.
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString InitDateChangeQuestion(TDMR &dmr, const QDate &oldInit, const QDate &newInit, const QDate &open)
{
    const QString closed = configMonthsNamed(oldInit, open);
    const bool balances
        = dmr.dbConnection()->SelectValue(QStringLiteral("select count(*) from ZOLT.PAY_ACCOUNT")).toInt() > 0;
    // The question is skipped only when both checks come up empty: no closed month lies between
    // the old date and the open month, and ZOLT.PAY_ACCOUNT has no row at all. Either one alone is
    // enough for the question to be asked.
    if (closed.isEmpty() && !balances)
        return {};
    // '\r' breaks the message into lines; the closed-months clause is appended before the closing
    // sentence, so the list of losses stays in one sentence.
    QString text = QStringLiteral("Изменить дату инициализации с %1 на %2?\rБудут удалены все расчетные данные: "
                                  "остатки и долги всех абонентов за все месяцы")
                       .arg(configDay(oldInit), configDay(newInit));
    if (!closed.isEmpty())
        text += QStringLiteral(";\rзакрытые месяцы %1 будут открыты снова").arg(closed);
    text += QStringLiteral(".\rОткрытым станет месяц %1, всех абонентов нужно будет рассчитать заново; программа "
                           "будет закрыта.")
                .arg(MonthYearCaption(StartOfMonth(newInit)));
    return text;
}

QString InitDateChangedText(const QDate &oldInit, const QDate &newInit, const QDate &open)
{
    QString text = QStringLiteral("Изменена дата инициализации, расчетные данные сброшены.\rДата инициализации %1 "
                                  "(была %2): остатки и долги всех абонентов удалены")
                       .arg(configDay(newInit), configDay(oldInit));
    // Months are named against the `open` the caller had before the reset, so the report lists the
    // same months the question did.
    if (const QString closed = configMonthsNamed(oldInit, open); !closed.isEmpty())
        text += QStringLiteral(", закрытые месяцы %1 открыты снова").arg(closed);
    text += QStringLiteral(", открыт месяц %1\rДля корректного расчета необходимо перевести остатки с новой даты "
                           "инициализации.")
                .arg(MonthYearCaption(StartOfMonth(newInit)));
    return text;
}

bool StoreDebtModeChange(TDMR &dmr, TClientDataSet &cfg, int debtMode)
{
    TADOConnection *db = dmr.dbConnection();
    QDate open;
    int customers = 0;
    int refused = 0;
    // The lambda throws to abandon the transaction. `stored` false is handled below, so the
    // configuration row and the queue rows are kept together or not at all.
    const bool stored = dmr.runOwnTransaction([&] {
        // ApplyUpdates(-1) returns how many rows the database refused; any refusal abandons the
        // transaction before the queue is touched.
        refused = cfg.ApplyUpdates(-1);
        if (refused > 0)
            throw EDatabaseError(QStringLiteral("изменение конфигурации не принято базой данных"));
        // The open month is read inside the transaction. With no open month, only the
        // configuration row is stored, `customers` stays 0 and the report names no month.
        open = dmr.OpenMonthInTransaction({}, false);
        if (!open.isValid())
            return;
        // Each customer owes the open month in the new mode from now on: his rows of that month on give way to it.
        const TParams month { { QStringLiteral("P_FROM"), QDateTime(open, QTime(0, 0), Qt::UTC) } };
        // Queue rows from the open month on are dropped first. After the insert, each customer has
        // exactly one row dated at or after the open month; earlier rows stay.
        db->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where DATE_FROM >= :P_FROM"), month,
            TExecuteSource::Command);
        // PostgreSQL infers no type for a bare parameter in a select list, so there it is cast to
        // timestamp; other providers take it as it is.
        const QString from = db->Provider() == TADOConnection::TProvider::PostgreSQL
            ? QStringLiteral("cast(:P_FROM as timestamp)")
            : QStringLiteral(":P_FROM");
        // The number Execute returns is what the report gives as the count of customers.
        customers = db->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) select "
                                               "CUSTOMER_ID, ")
                + from + QStringLiteral(" from ZOLT.CUSTOMER"),
            month, TExecuteSource::Command);
    });
    if (!stored) {
        const QString text = QStringLiteral("Метод расчета не записан: ")
            + (dmr.LastCommandError().isEmpty() ? QStringLiteral("база данных не ответила") : dmr.LastCommandError());
        // The error is shown here only when no row was refused; with refused > 0 nothing is shown
        // here. In both cases the edits are cancelled and the row is read again as the database
        // holds it.
        if (refused == 0)
            Services::messages()->error(text);
        cfg.CancelUpdates();
        cfg.Refresh();
        return false;
    }
    // Worked off at once, so that every list, letter, export and the cabinet shows the new mode's debts.
    if (open.isValid())
        dmr.CheckInvalidCustDebt(debtMode, open);
    // Mode 1 reads «Предоплата»; every other value, not only 0, reads «По факту».
    const QString mode = debtMode == 1 ? QStringLiteral("Предоплата") : QStringLiteral("По факту");
    Services::messages()->information(
        QStringLiteral("Метод расчета изменен: «%1».\rДолги всех абонентов (%2) пересчитаны с открытого месяца %3")
            .arg(mode)
            .arg(customers)
            .arg(open.isValid() ? MonthYearCaption(open) : QString()));
    return true;
}
