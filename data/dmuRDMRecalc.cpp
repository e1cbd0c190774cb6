// The recalculation of customers' balances, month by month: one customer, the queue, and all of them.
#include "dmuRDM.h"

#include "ApplicationHint.h"
#include "BalanceEngine.h"
#include "DatabaseError.h"
#include "Exceptions.h"
#include "Formats.h"
#include "LogSink.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "QueuedDebt.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <exception>

namespace {

void trace(const QString &line)
{
    platformLog(LogKind::Raw, line);
}

void traceValue(const QString &caption, double value)
{
    trace(caption + FloatToStr(value));
    trace(QString());
}

QDateTime at(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC);
}

// What a customer's first month is when every month is to be recalculated, the start corrected first.
const QDate FromTheStart(1, 1, 1);

// The first month the queue's worker recalculates for a customer queued from `earliest`: a queued month at or after
// the open month recalculates the open month alone, an earlier one every month; so does a customer without its
// balance on the initialisation date (one added after it), whose starting debt only the start correction brings in.
QDate QueuedRecalcStart(const TCustomerActivity &a, const QDate &init, const QDate &earliest, const QDate &open)
{
    return a.payAccount.contains(init) && StartOfMonth(earliest) >= open ? open : FromTheStart;
}

} // namespace

QDate TDMR::InitDate()
{
    return ColumnDate(selectValue(QStringLiteral("select INIT_DATE from ZOLT.MAIN_CFG")));
}

namespace {

// The start correction of one customer: its balance on the initialisation date is the starting debt less the
// payments before it, whatever their sign (as the close's reseed computes it).
void correctStart(TCustomerActivity &a, const QDate &init, TBalanceWriter &writer, bool traced)
{
    bool any = false;
    const double initBalance = InitialBalance(a, init, &any);
    if (traced && any)
        trace(QStringLiteral("Были платежи до начального периода -> нужна корректировка "));
    const double start = ColumnMoney(a.startDebt);
    if (traced)
        traceValue(QStringLiteral("сальдо начальное, на дату инициализации "), start);
    if (MoneyDiffers(a.debtIn, initBalance) || MoneyDiffers(a.debtSum, initBalance)) {
        if (traced)
            traceValue(QStringLiteral("Если сальдо не равно, то корректируем "), initBalance);
        writer.setDebts(a.id, initBalance, initBalance);
        a.debtIn = a.debtSum = initBalance;
    }
    const auto row = a.payAccount.constFind(init);
    if (row == a.payAccount.constEnd())
        writer.insertPayAccount(a.id, init, initBalance);
    else if (MoneyDiffers(*row, initBalance))
        writer.updatePayAccount(a.id, init, initBalance);
    a.payAccount.insert(init, initBalance);
    if (traced)
        traceValue(QStringLiteral("Начальное сальдо "), initBalance);
}

// One month of one customer: its debts, and the next month's balance row. Answers whether a stored balance row
// was changed.
bool checkMonth(TCustomerActivity &a, const TTariffBook &tariffs, const QDate &from, const QDate &accDate,
                int debtMode, TBalanceWriter &writer, bool traced)
{
    const bool openMonth = from == accDate;
    const TMonthFigures f = ComputeMonth(a, tariffs, ColumnMoney(a.payAccount.value(from)), from, openMonth, debtMode);
    if (traced) {
        traceValue(QStringLiteral("Входящий долг "), f.in);
        traceValue(QStringLiteral("Сумма за разовые услуги "), f.oneOff);
        traceValue(QStringLiteral("Сумма за услуги по факту"), f.byFact);
        traceValue(QStringLiteral("Сумма за услуги подключения "), f.activation);
        traceValue(QStringLiteral("Сумма за услуги отключения "), f.deactivation);
        traceValue(QStringLiteral("Коэффициент скидки "), f.factor);
        if (!openMonth) {
            traceValue(QStringLiteral("Сумма за абонентские услуги "), f.subscription);
        } else {
            trace(ColumnMoney(a.custState) > 0 ? QStringLiteral("customer connected")
                                               : QStringLiteral("customer disconnected"));
            if (debtMode != 0)
                traceValue(QStringLiteral("По предоплате, Сумма за абонентские услуги "), f.prepay);
        }
        traceValue(QStringLiteral("Сумма платежей "), f.payments);
    }
    if (MoneyDiffers(a.debtIn, f.in) || MoneyDiffers(a.debtSum, f.debt)) {
        if (traced)
            traceValue(QStringLiteral("Обновляем вх. долг "), f.in);
        writer.setDebts(a.id, f.in, f.debt);
        a.debtIn = RoundCents(f.in);
        a.debtSum = f.debt;
    }
    // The next month's incoming balance is this month's outgoing one, never with the prepayment in it.
    const QDate next = from.addMonths(1);
    bool changed = false;
    const auto row = a.payAccount.constFind(next);
    if (row != a.payAccount.constEnd()) {
        if (MoneyDiffers(*row, f.out)) {
            writer.updatePayAccount(a.id, next, f.out);
            a.payAccount.insert(next, f.out);
            changed = true;
        }
    } else if (f.out != 0) {
        writer.insertPayAccount(a.id, next, f.out);
        a.payAccount.insert(next, f.out);
    }
    if (traced)
        trace(QStringLiteral("*** ИТОГО: Сумма долга ") + FloatToStr(f.out));
    return changed;
}

// One customer, with its balance rows from rowsFrom on; none when it does not exist.
QList<TCustomerActivity> readCustomer(TADOConnection &connection, const TTariffBook &tariffs,
                                      const QVariant &customerId, const QDate &rowsFrom)
{
    const qint64 id = qint64(customerId.toDouble());
    return TActivityReader(connection, tariffs, QString(), rowsFrom).readRange(id, id);
}

void traceMonthHeader(const QDate &from, const QDate &to)
{
    trace(QString(51, QLatin1Char('*')));
    trace(QStringLiteral("*** CheckCustDebt ") + DateToStr(DateToDayCount(from)) + QStringLiteral(" - ")
          + DateToStr(DateToDayCount(to)));
}

void traceMonthFooter()
{
    trace(QString());
    trace(QString(51, QLatin1Char('*')));
}

// Every month of one customer from `first` up to `last`; from the initialisation month the start is corrected
// first.
void recalcFrom(TCustomerActivity &a, const TTariffBook &tariffs, const QDate &init, const QDate &first,
                const QDate &last, const QDate &accDate, int debtMode, TBalanceWriter &writer, bool traced)
{
    if (first <= init)
        correctStart(a, init, writer, traced);
    for (QDate m = std::max(first, init); m.isValid() && m <= last; m = m.addMonths(1)) {
        if (traced) {
            const QString hint = QStringLiteral("Проверка долга на ") + DateToStr(DateToDayCount(m));
            SetApplicationHint(hint);
            trace(hint);
            traceMonthHeader(m, EndOfMonth(m));
        }
        checkMonth(a, tariffs, m, accDate, debtMode, writer, traced);
        if (traced)
            traceMonthFooter();
    }
}

} // namespace

bool TDMR::CheckCustDebt(const QVariant &customerId, int debtMode, const QDate &from, const QDate &to,
                         const QDate &accDate)
{
    traceMonthHeader(from, to);
    FixTarifDates();
    if (!m_connection->Connected() || isNullValue(customerId))
        return true;
    CommitWork();
    inOwnTransaction([&] {
        queueIfMonthMoved(customerId, accDate);
        TTariffBook tariffs;
        tariffs.load(*m_connection);
        QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, from);
        if (!found.isEmpty()) {
            TBalanceWriter writer(*m_connection);
            checkMonth(found.first(), tariffs, StartOfMonth(from), accDate, debtMode, writer, true);
            writer.flush();
        }
    });
    QCoreApplication::processEvents();
    traceMonthFooter();
    return true;
}

// One customer is recalculated up to the month its caller names. Another workplace may have moved the open month
// since the caller read it: the customer is then queued as well, so that the next queue run puts right what the
// caller's month got wrong, and the program is told.
void TDMR::queueIfMonthMoved(const QVariant &customerId, const QDate &callerMonth)
{
    const QDate open = OpenMonthInTransaction(callerMonth, true);
    if (callerMonth.isValid() && open != callerMonth)
        QueueInvalidCustDebt(customerId, callerMonth, open);
}

// The recalculation of one customer as one transaction that reads the open month first; a failure rolls it back
// and reaches the caller.
void TDMR::inOwnTransaction(const std::function<void()> &work)
{
    m_connection->BeginTrans();
    try {
        work();
        m_connection->CommitTrans();
    } catch (...) {
        rollbackQuietly();
        TellOpenMonthMoved();
        throw;
    }
    TellOpenMonthMoved();
}

void TDMR::CorrectInitBalance(const QVariant &customerId)
{
    if (!m_connection->Connected())
        return;
    const QDate init = InitDate();
    // The start correction needs no tariff.
    TTariffBook tariffs;
    QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, init);
    if (found.isEmpty())
        return;
    TBalanceWriter writer(*m_connection);
    correctStart(found.first(), init, writer, true);
    writer.flush();
}

bool TDMR::CheckFullCustDebt(
    const QVariant &customerId, const QVariant &accDate, const QVariant &contractDate, int debtMode, bool afresh)
{
    const QDate acc = ColumnDate(accDate);
    const QDate contract = ColumnDate(contractDate);
    trace(QStringLiteral("DMR.CheckFullCustDebt(custId=") + customerId.toString() + QLatin1Char(')'));
    trace(QStringLiteral("accDate = ") + (acc.isValid() ? DateToStr(DateToDayCount(acc)) : QStringLiteral("Null")));
    trace(QStringLiteral("contractDate = ")
          + (contract.isValid() ? DateToStr(DateToDayCount(contract)) : QStringLiteral("Null")));
    trace(QStringLiteral("aDebtMode=") + QString::number(debtMode) + QLatin1Char(')'));
    if (!m_connection->Connected() || isNullValue(customerId))
        return true;
    TScreenCursorScope wait(crHourGlass);
    // The hint goes away with the cursor, also when a query raises.
    struct HintScope
    {
        ~HintScope() { SetApplicationHint(QString()); }
    } hintScope;
    FixTarifDates();
    SetApplicationHint(QStringLiteral("Проверка входящего долга от даты инициализации"));
    trace(QStringLiteral("Проверка входящего долга от даты инициализации"));
    const QDate init = InitDate();
    if (!init.isValid())
        return true;
    CommitWork();
    inOwnTransaction([&] {
        queueIfMonthMoved(customerId, acc);
        if (afresh)
            delCustPayAccount(customerId);
        TTariffBook tariffs;
        tariffs.load(*m_connection);
        QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, init);
        if (found.isEmpty())
            return;
        TBalanceWriter writer(*m_connection);
        const QDate last = acc.isValid() ? acc : init.addDays(-1);
        recalcFrom(found.first(), tariffs, init, init, last, last, debtMode, writer, true);
        writer.flush();
    });
    QCoreApplication::processEvents();
    return true;
}

void TDMR::recalcCustomers(const QString &condition, const QDate &lastMonth, const QDate &accDate, int debtMode,
                           const std::function<QDate(TCustomerActivity &, const QDate &)> &firstMonth,
                           const std::function<void(const QList<qint64> &)> &afterSlice,
                           const std::function<TDroppedRows(qint64, qint64)> &beforeSlice,
                           const std::function<void(qint64, qint64, bool)> &readSlice)
{
    FixTarifDates();
    const QDate init = InitDate();
    if (!init.isValid())
        return;
    CommitWork();
    TTariffBook tariffs;
    tariffs.load(*m_connection);
    TActivityReader reader(*m_connection, tariffs, condition, init);
    // A slice that fails leaves nothing of itself, and no transaction open that would keep other writers waiting.
    struct RollbackOnFailure
    {
        TDMR *self;
        ~RollbackOnFailure()
        {
            if (std::uncaught_exceptions() > 0)
                self->rollbackQuietly();
        }
    } rollbackOnFailure{this};
    const bool embedded = m_connection->Provider() == TADOConnection::TProvider::SQLite;
    const auto dataVersion = [this] { return selectValue(QStringLiteral("PRAGMA ZOLT.data_version")).toLongLong(); };
    for (int slice = 0; slice < reader.sliceCount(); ++slice) {
        const auto [lo, hi] = reader.sliceRange(slice);
        // What a slice computes from is what it writes over. On the server it is read inside the slice's
        // transaction, after the open month (and the caller's rows) are locked. The embedded engine takes one
        // writer at a time, so a slice that others may queue customers during reads them first, before its
        // transaction takes the write lock, and reads again inside it only when another connection committed
        // meanwhile.
        QList<TCustomerActivity> customers;
        qint64 version = 0;
        const bool readFirst = embedded && readSlice;
        if (readFirst) {
            version = dataVersion();
            readSlice(lo, hi, false);
            customers = reader.readSlice(slice);
        }
        StartTransactionIfNone();
        const QDate open = OpenMonthInTransaction(accDate, true);
        const TDroppedRows dropped = beforeSlice ? beforeSlice(lo, hi) : TDroppedRows();
        if (!readFirst || dataVersion() != version) {
            if (readSlice)
                readSlice(lo, hi, readFirst);
            customers = reader.readSlice(slice);
        }
        // Rows removed meanwhile are no longer stored: the recalculation writes them anew.
        for (TCustomerActivity &a : customers) {
            const auto it = dropped.constFind(a.id);
            if (it != dropped.constEnd())
                a.payAccount.erase(a.payAccount.begin(), a.payAccount.lowerBound(*it));
        }
        TBalanceWriter writer(*m_connection);
        QList<qint64> done;
        for (TCustomerActivity &a : customers) {
            const QDate first = firstMonth(a, open);
            if (!first.isValid())
                continue;
            recalcFrom(a, tariffs, init, first, lastMonth.isValid() ? lastMonth : open, open, debtMode, writer, false);
            done.append(a.id);
        }
        writer.flush();
        if (afterSlice)
            afterSlice(done);
        if (!CommitWork())
            throw EDatabaseError(QStringLiteral("Не удалось подтвердить транзакцию"));
        QCoreApplication::processEvents();
    }
}

void TDMR::MarkInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate)
{
    CommitWork();
    QueueInvalidCustDebt(customerId, changeDate, accDate);
    CommitWork();
}

void TDMR::QueueInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate)
{
    const QDate changed = ColumnDate(changeDate);
    const QDate from = (changed.isValid() && StartOfMonth(changed) < accDate) ? StartOfMonth(changed) : accDate;
    trace(QStringLiteral("Добавить информацию об абоненте в список непересчитанных долгов ") + customerId.toString()
          + QStringLiteral(" от ") + DateToStr(DateToDayCount(from)));
    const TParams row{{QStringLiteral("P_CUSTOMER_ID"), customerId}, {QStringLiteral("P_DATE_FROM"), at(from)}};
    m_connection->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = :P_CUSTOMER_ID "
                                         "and DATE_FROM >= :P_DATE_FROM"),
                          row, TExecuteSource::Command);
    m_connection->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM) "
                                         "values (:P_CUSTOMER_ID, :P_DATE_FROM)"),
                          row, TExecuteSource::Command);
}

void TDMR::CheckInvalidCustDebt(int debtMode, const QDate &accDate)
{
    workQueue(debtMode, accDate, nullptr);
}

void TDMR::CheckInvalidCustDebtOf(const QList<qint64> &customerIds, int debtMode, const QDate &accDate)
{
    workQueue(debtMode, accDate, &customerIds);
}

void TDMR::workQueue(int debtMode, const QDate &accDate, const QList<qint64> *onlyCustomers)
{
    try {
        QString only;
        if (onlyCustomers) {
            if (onlyCustomers->isEmpty())
                return;
            QStringList ids;
            for (qint64 id : *onlyCustomers)
                ids << QString::number(id);
            only = QStringLiteral(" and I.CUSTOMER_ID in (%1)").arg(ids.join(QLatin1Char(',')));
        }
        const QString queuedRows = QStringLiteral("from ZOLT.INVALIDCUSTDEBT I join ZOLT.CUSTOMER C "
                                                  "on C.Customer_Id = I.Customer_Id + 0 where 1 = 1")
                                   + only;
        if (isNullValue(selectValue(QStringLiteral("select min(I.CUSTOMER_ID) ") + queuedRows)))
            return;
        // Customer by customer, each from its earliest queued month. Only rows the worker read before it computed
        // leave the queue, locked meanwhile on the server: a row another user queues later (its change perhaps
        // unseen here) waits for the next run, and a user who queues a row read here waits for the slice to end.
        struct Queued
        {
            QDate earliest;
            QVariantList months; // DATE_FROM of each row read, as the engine answered it
        };
        QHash<qint64, Queued> queued; // what the slice is worked from
        QHash<qint64, Queued> taken;  // the rows it takes out of the queue
        const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
        const auto readQueue = [&](qint64 lo, qint64 hi, bool again) {
            queued.clear();
            QSqlQuery q = m_connection->OpenQuery(
                QStringLiteral("select I.CUSTOMER_ID, I.DATE_FROM ") + queuedRows
                    + QStringLiteral(" and I.CUSTOMER_ID >= :P_LO and I.CUSTOMER_ID <= :P_HI "
                                     "order by I.CUSTOMER_ID, I.DATE_FROM")
                    + (server ? QStringLiteral(" for update of I") : QString()),
                {{QStringLiteral("P_LO"), lo}, {QStringLiteral("P_HI"), hi}});
            while (q.next()) {
                Queued &entry = queued[qint64(q.value(0).toDouble())];
                if (entry.months.isEmpty())
                    entry.earliest = ColumnDate(q.value(1));
                entry.months.append(q.value(1));
            }
            if (!again) {
                taken = queued;
                return;
            }
            // Read again once others committed: of the rows read first, those still there go; rows queued since
            // stay for the next run.
            QHash<qint64, Queued> still;
            for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
                const QVariantList now = queued.value(it.key()).months;
                for (const QVariant &month : it->months)
                    if (now.contains(month))
                        still[it.key()].months.append(month);
            }
            taken = still;
        };
        const QList<TValueKind> kinds{TValueKind::Number, TValueKind::Date};
        const auto dequeue = [&](const QList<qint64> &ids) {
            QList<QPair<qint64, QVariant>> rows;
            for (qint64 id : ids)
                for (const QVariant &month : taken.value(id).months)
                    rows.append({id, month});
            ExecuteInBatches(
                *m_connection, rows.size(),
                // The rows go in key order, so a batch's keys lie between its first and the slice's last: a range
                // the queue's index finds, where the list of pairs alone would be matched against every row of
                // the queue.
                [&](qsizetype n) {
                    return QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID >= ? and "
                                          "CUSTOMER_ID <= ? and (CUSTOMER_ID, DATE_FROM) in (values ")
                           + ValuesRows(*m_connection, kinds, n) + QLatin1Char(')');
                },
                [&](TParams &params, qsizetype i) {
                    if (params.IsEmpty()) {
                        params.CreateParam(ftUnknown, QString()).SetValue(rows.at(i).first);
                        params.CreateParam(ftUnknown, QString()).SetValue(rows.constLast().first);
                    }
                    params.CreateParam(ftUnknown, QString()).SetValue(rows.at(i).first);
                    params.CreateParam(ftUnknown, QString()).SetValue(rows.at(i).second);
                });
        };
        const QDate init = InitDate();
        recalcCustomers(QStringLiteral(" and C.CUSTOMER_ID in (select I.CUSTOMER_ID from ZOLT.INVALIDCUSTDEBT I "
                                       "where 1 = 1")
                            + only + QLatin1Char(')'),
                        QDate(), accDate, debtMode,
                        [&](TCustomerActivity &a, const QDate &open) {
                            const auto it = queued.constFind(a.id);
                            if (it == queued.constEnd())
                                return QDate();
                            // The line is built only when someone reads the trace: the queue may hold thousands.
                            if (platformLogWanted(LogKind::Raw))
                                trace(QStringLiteral("Контроль сальдо ") + QString::number(a.id)
                                      + QStringLiteral(" от ") + DateToStr(DateToDayCount(open)));
                            return QueuedRecalcStart(a, init, it->earliest, open);
                        },
                        dequeue, {}, readQueue);
    } catch (const std::exception &e) {
        // The queue is worked again at the next refresh; what failed stays queued and nothing of it is kept. The
        // user is told, as what is shown or printed next may carry debts the queue was to correct.
        rollbackQuietly();
        const QString message = QStringLiteral("Пересчет долгов клиентов из очереди не выполнен: %1\n"
                                               "Долги этих клиентов могут быть не пересчитаны; пересчет будет "
                                               "повторен при следующем обновлении.")
                                    .arg(exceptionMessage(e));
        platformLog(LogKind::Error, message);
        Services::messages()->warning(message);
    }
    TellOpenMonthMoved();
}

std::optional<double> DebtAfterQueue(TADOConnection &connection, const QVariant &customerId)
{
    const TParams customer { { QStringLiteral("P_CUSTOMER_ID"), customerId } };
    const QDate earliest = ColumnDate(connection.SelectValue(
        QStringLiteral("select min(DATE_FROM) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = :P_CUSTOMER_ID"),
        customer));
    if (!earliest.isValid())
        return std::nullopt;
    QDate init, open;
    int debtMode = 0;
    {
        QSqlQuery cfg = connection.OpenQuery(QStringLiteral("select INIT_DATE, ACC_DATE, DEBTMODE from ZOLT.MAIN_CFG"));
        if (!cfg.next())
            return std::nullopt;
        init = ColumnDate(cfg.value(0));
        open = ColumnDate(cfg.value(1));
        debtMode = cfg.value(2).toInt();
    }
    if (!init.isValid() || !open.isValid())
        return std::nullopt;
    TTariffBook tariffs;
    tariffs.load(connection);
    QList<TCustomerActivity> found = readCustomer(connection, tariffs, customerId, init);
    if (found.isEmpty())
        return std::nullopt;
    TCustomerActivity &a = found.first();
    // The months the worker would take (workQueue), into a writer that is never flushed.
    const QDate first = QueuedRecalcStart(a, init, earliest, open);
    TBalanceWriter unwritten(connection);
    recalcFrom(a, tariffs, init, first, open, open, debtMode, unwritten, false);
    return RoundCents(ColumnMoney(a.debtSum));
}

void TDMR::RecalcAllCustomers(const QVariant &accDate, int debtMode)
{
    if (!m_connection->Connected())
        return;
    sendToMainWindow(AMShowAnimate);
    struct HideAnimate
    {
        TDMR *self;
        ~HideAnimate() { self->sendToMainWindow(AMHideAnimate); }
    } hide{this};
    // Each slice of customers is one transaction: their states, worked for the whole slice at once, then every
    // month of their balances.
    recalcCustomers(
        QString(), QDate(), ColumnDate(accDate), debtMode,
        [](TCustomerActivity &, const QDate &) { return FromTheStart; }, {},
        [this](qint64 lo, qint64 hi) { return updateCustStates(lo, hi); });
    TellOpenMonthMoved();
}

void TDMR::RecalcPayersDebt(int debtMode, const QDate &accDate)
{
    if (!m_connection->Connected())
        return;
    // The initialisation month of every customer with payments, each customer once.
    const QDate init = InitDate();
    recalcCustomers(QStringLiteral(" and C.CUSTOMER_ID in (select P.CUSTOMER_ID from ZOLT.PAYMENT P)"), init, accDate,
                    debtMode, [](TCustomerActivity &, const QDate &) { return FromTheStart; });
}
