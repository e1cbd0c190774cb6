// The recalculation of customers' balances, month by month: one customer, the queue, and all of them.
#include "dmuRDM.h"

#include "ApplicationHint.h"
#include "BalanceEngine.h"
#include "ClosedMonthsAnswer.h"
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
#include <QVarLengthArray>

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

// The closed months one customer's recalculation would move: a balance row of a closed month is changed only where
// the operator agreed to it (from `agreedFrom` on); any other month it would move is noted, and the customer is then
// left as stored.
struct TClosedGuard
{
    QDate init;
    QDate open;
    QDate agreedFrom;
    QList<QDate> moved;
    // The customer has balance rows of closed months stored: one never calculated (added to a database whose months
    // were closed without him, or one whose balances were never worked out) has none to keep.
    bool calculated = true;

    void startCustomer(const TCustomerActivity &a)
    {
        moved.clear();
        calculated = !a.payAccount.isEmpty() && a.payAccount.firstKey() <= open;
    }

    // The balance row of `rel` changes: the incoming balance of the initialisation month, or the outgoing one of the
    // month before `rel`.
    void touch(const QDate &rel)
    {
        if (!calculated || !init.isValid() || !open.isValid() || open <= init || rel > open)
            return;
        const QDate month = rel <= init ? init : rel.addMonths(-1);
        if (month >= open || (agreedFrom.isValid() && month >= agreedFrom))
            return;
        if (!moved.contains(month))
            moved.append(month);
    }
};

// What the recalculation of one customer writes, held until it is known to move no closed month unasked.
class TCustomerWrites
{
public:
    explicit TCustomerWrites(TClosedGuard &guard)
        : m_guard(guard)
    {
    }
    void setDebts(qint64, double debtIn, double debt)
    {
        m_debts = true;
        m_debtIn = debtIn;
        m_debt = debt;
    }
    void insertPayAccount(qint64, const QDate &month, double sum)
    {
        if (MoneyDiffers(QVariant(0.0), sum))
            m_guard.touch(month);
        m_rows.append({month, sum, true});
    }
    // `stored` is the row's amount as it stands: a null row that becomes 0 (the close's reseed leaves a customer
    // who owes nothing null) moves no money, and no closed month.
    void updatePayAccount(qint64, const QDate &month, double sum, const QVariant &stored)
    {
        if (RoundCents(ColumnMoney(stored)) != RoundCents(sum))
            m_guard.touch(month);
        m_rows.append({month, sum, false});
    }
    void replay(qint64 id, TBalanceWriter &writer) const
    {
        if (m_debts)
            writer.setDebts(id, m_debtIn, m_debt);
        for (const Row &r : m_rows)
            r.insert ? writer.insertPayAccount(id, r.month, r.sum) : writer.updatePayAccount(id, r.month, r.sum);
    }

private:
    struct Row
    {
        QDate month;
        double sum;
        bool insert;
    };
    TClosedGuard &m_guard;
    bool m_debts = false;
    double m_debtIn = 0;
    double m_debt = 0;
    QVarLengthArray<Row, 16> m_rows;
};

// The start correction of one customer: its balance on the initialisation date is the starting debt less the
// payments before it, whatever their sign (as the close's reseed computes it).
void correctStart(TCustomerActivity &a, const QDate &init, TCustomerWrites &writer, bool traced)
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
        writer.updatePayAccount(a.id, init, initBalance, *row);
    a.payAccount.insert(init, initBalance);
    if (traced)
        traceValue(QStringLiteral("Начальное сальдо "), initBalance);
}

// One month of one customer: its debts, and the next month's balance row. Answers whether a stored balance row
// was changed.
bool checkMonth(TCustomerActivity &a, const TTariffBook &tariffs, const QDate &from, const QDate &accDate,
                int debtMode, TCustomerWrites &writer, bool traced)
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
            writer.updatePayAccount(a.id, next, f.out, *row);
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
// first. Written only when it moves no closed month the guard was not agreed to (`guard.moved` names those, and
// false is answered).
bool recalcFrom(TCustomerActivity &a, const TTariffBook &tariffs, const QDate &init, const QDate &first,
                const QDate &last, const QDate &accDate, int debtMode, TBalanceWriter &out, bool traced,
                TClosedGuard &guard)
{
    guard.startCustomer(a);
    TCustomerWrites writer(guard);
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
    if (!guard.moved.isEmpty())
        return false;
    writer.replay(a.id, out);
    return true;
}

QDate earlier(const QDate &a, const QDate &b)
{
    return !a.isValid() ? b : !b.isValid() ? a : std::min(a, b);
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
    m_refusals.clear();
    inOwnTransaction([&] {
        queueIfMonthMoved(customerId, accDate);
        // Which months are closed is the database's to say now.
        const QDate open = OpenMonthInTransaction(accDate, true);
        TTariffBook tariffs;
        tariffs.load(*m_connection);
        QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, from);
        if (!found.isEmpty()) {
            TCustomerActivity &a = found.first();
            TClosedGuard guard{InitDate(), open, earlier(queuedAgreements(a.id, a.id).value(a.id), AgreedClosedMonthsFrom()), {}};
            guard.startCustomer(a);
            TCustomerWrites writes(guard);
            checkMonth(a, tariffs, StartOfMonth(from), accDate, debtMode, writes, true);
            if (!guard.moved.isEmpty()) {
                m_refusals.append({a.id, guard.moved, open});
                return;
            }
            TBalanceWriter writer(*m_connection);
            writes.replay(a.id, writer);
            writer.flush();
        }
    });
    noteRefusals();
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
    m_refusals.clear();
    const QDate init = InitDate();
    // The start correction needs no tariff.
    TTariffBook tariffs;
    QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, init);
    if (found.isEmpty())
        return;
    TCustomerActivity &a = found.first();
    TClosedGuard guard{init, AccDate(), earlier(queuedAgreements(a.id, a.id).value(a.id), AgreedClosedMonthsFrom()), {}};
    guard.startCustomer(a);
    TCustomerWrites writes(guard);
    correctStart(a, init, writes, true);
    if (!guard.moved.isEmpty()) {
        m_refusals.append({a.id, guard.moved, guard.open});
        noteRefusals();
        return;
    }
    TBalanceWriter writer(*m_connection);
    writes.replay(a.id, writer);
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
    m_refusals.clear();
    inOwnTransaction([&] {
        queueIfMonthMoved(customerId, acc);
        // The months are the caller's; which of them are closed is the database's to say now.
        const QDate open = OpenMonthInTransaction(acc, true);
        const qint64 id = qint64(customerId.toDouble());
        TClosedGuard guard{init, open, earlier(queuedAgreements(id, id).value(id), AgreedClosedMonthsFrom()), {}};
        const QDate last = acc.isValid() ? acc : init.addDays(-1);
        TTariffBook tariffs;
        tariffs.load(*m_connection);
        if (afresh) {
            // What the rows written afresh change is told by the rows stored now.
            QList<TCustomerActivity> stored = readCustomer(*m_connection, tariffs, customerId, init);
            if (stored.isEmpty())
                return;
            TBalanceWriter unwritten(*m_connection);
            if (!recalcFrom(stored.first(), tariffs, init, init, last, last, debtMode, unwritten, false, guard)) {
                m_refusals.append({id, guard.moved, open});
                return;
            }
            delCustPayAccount(customerId);
        }
        QList<TCustomerActivity> found = readCustomer(*m_connection, tariffs, customerId, init);
        if (found.isEmpty())
            return;
        TBalanceWriter writer(*m_connection);
        // Rows written afresh were checked against the stored ones above.
        TClosedGuard unguarded;
        if (!recalcFrom(found.first(), tariffs, init, init, last, last, debtMode, writer, true,
                afresh ? unguarded : guard)) {
            m_refusals.append({id, guard.moved, open});
            return;
        }
        writer.flush();
    });
    noteRefusals();
    QCoreApplication::processEvents();
    return true;
}

void TDMR::MarkClosedMonthsAgreed(const QDate &from)
{
    if (!m_connection->InTransaction() || !from.isValid())
        return;
    const quint64 serial = m_transactionSerial;
    m_agreedFrom = m_agreedSerial == serial ? earlier(m_agreedFrom, from) : from;
    m_agreedSerial = serial;
}

QDate TDMR::AgreedClosedMonthsFrom()
{
    if (!m_connection->InTransaction())
        return {};
    const quint64 serial = m_transactionSerial;
    if (m_agreementScope && m_scopeCheckedSerial != serial) {
        m_scopeCheckedSerial = serial;
        RequireClosedMonthsAnswered(*this, *m_agreementScope);
    }
    return m_agreedSerial == serial ? m_agreedFrom : QDate();
}

QHash<qint64, QDate> TDMR::queuedAgreements(qint64 lo, qint64 hi)
{
    QHash<qint64, QDate> agreed;
    QSqlQuery q = m_connection->OpenQuery(
        QStringLiteral("select CUSTOMER_ID, min(AGREED_FROM) from ZOLT.INVALIDCUSTDEBT where AGREED_FROM is not null "
                       "and CUSTOMER_ID >= :P_LO and CUSTOMER_ID <= :P_HI group by CUSTOMER_ID"),
        {{QStringLiteral("P_LO"), lo}, {QStringLiteral("P_HI"), hi}});
    while (q.next())
        agreed.insert(qint64(q.value(0).toDouble()), ColumnDate(q.value(1)));
    return agreed;
}

QString TDMR::ClosedMonthsRefusalText()
{
    if (m_refusals.isEmpty())
        return {};
    constexpr int Shown = 20;
    QHash<qint64, QString> accounts;
    {
        QStringList ids;
        for (int i = 0; i < m_refusals.size() && i < Shown; ++i)
            ids << QString::number(m_refusals.at(i).customerId);
        try {
            QSqlQuery q = m_connection->OpenQuery(
                QStringLiteral("select CUSTOMER_ID, ACCOUNT_NO from ZOLT.CUSTOMER where CUSTOMER_ID in (%1)")
                    .arg(ids.join(QLatin1Char(','))));
            while (q.next())
                accounts.insert(qint64(q.value(0).toDouble()), q.value(1).toString().trimmed());
        } catch (const std::exception &) {
            // The accounts only name the customers; their keys do as well.
        }
    }
    QString text = QStringLiteral("Пересчет не записан у %1 клиент(ов): он изменил бы закрытые месяцы, "
                                  "о пересчете которых вопроса не было. Такой пересчет выполняют команды "
                                  "\"Пересчитать\" и \"Пересчитать всем\", спросив о закрытых месяцах.")
                       .arg(m_refusals.size());
    for (int i = 0; i < m_refusals.size() && i < Shown; ++i) {
        const TClosedMonthsRefusal &r = m_refusals.at(i);
        const QString account = accounts.value(r.customerId);
        text += QStringLiteral("\rЛиц. счет ")
            + (account.isEmpty() ? QStringLiteral("(код %1)").arg(r.customerId) : account) + QStringLiteral(": ")
            + ClosedMonthsNamed(r.months);
    }
    if (m_refusals.size() > Shown)
        text += QStringLiteral("\rи ещё %1").arg(m_refusals.size() - Shown);
    return text;
}

void TDMR::noteRefusals()
{
    if (!m_refusals.isEmpty())
        platformLog(LogKind::Error, ClosedMonthsRefusalText());
}

void TDMR::recalcCustomers(const QString &condition, const QDate &lastMonth, const QDate &accDate, int debtMode,
                           const std::function<QDate(TCustomerActivity &, const QDate &)> &firstMonth,
                           const std::function<void(const QList<qint64> &)> &afterSlice,
                           const std::function<TDroppedRows(qint64, qint64)> &beforeSlice,
                           const std::function<void(qint64, qint64, bool)> &readSlice)
{
    FixTarifDates();
    m_refusals.clear();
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
            if (it == dropped.constEnd())
                continue;
            for (auto row = a.payAccount.begin(); row != a.payAccount.end() && row.key() < *it;)
                row = KeptByStateCleanUp(row.key(), *row, init, open) ? std::next(row) : a.payAccount.erase(row);
        }
        TBalanceWriter writer(*m_connection);
        QList<qint64> done;
        // A customer's closed months move only as far as the operator agreed to, by the queue rows of his changes or
        // by the command under way.
        const QHash<qint64, QDate> agreed = queuedAgreements(lo, hi);
        const QDate agreedNow = AgreedClosedMonthsFrom();
        TClosedGuard guard{init, open, {}, {}};
        for (TCustomerActivity &a : customers) {
            const QDate first = firstMonth(a, open);
            if (!first.isValid())
                continue;
            guard.agreedFrom = earlier(agreed.value(a.id), agreedNow);
            if (!recalcFrom(a, tariffs, init, first, lastMonth.isValid() ? lastMonth : open, open, debtMode, writer,
                    false, guard)) {
                m_refusals.append({a.id, guard.moved, open});
                continue;
            }
            done.append(a.id);
        }
        writer.flush();
        if (afterSlice)
            afterSlice(done);
        if (!CommitWork())
            throw EDatabaseError(QStringLiteral("Не удалось подтвердить транзакцию"));
        QCoreApplication::processEvents();
    }
    noteRefusals();
}

void TDMR::MarkInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate)
{
    CommitWork();
    // A transaction of its own, so that the row carries the agreement of the command under way, if any.
    m_connection->BeginTrans();
    try {
        QueueInvalidCustDebt(customerId, changeDate, accDate);
        m_connection->CommitTrans();
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

void TDMR::QueueInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate)
{
    const QDate changed = ColumnDate(changeDate);
    const QDate from = (changed.isValid() && StartOfMonth(changed) < accDate) ? StartOfMonth(changed) : accDate;
    trace(QStringLiteral("Добавить информацию об абоненте в список непересчитанных долгов ") + customerId.toString()
          + QStringLiteral(" от ") + DateToStr(DateToDayCount(from)));
    // A change the operator agreed to carries the agreement in its row. Rows of the customer from that month on give
    // way to it, but for a row carrying an earlier agreement, which stays: no later change takes an agreement back.
    const QDate agreed = AgreedClosedMonthsFrom();
    if (agreed.isValid()) {
        const TParams row{{QStringLiteral("P_CUSTOMER_ID"), customerId}, {QStringLiteral("P_DATE_FROM"), at(from)},
                          {QStringLiteral("P_AGREED_FROM"), at(agreed)}};
        m_connection->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = :P_CUSTOMER_ID "
                                             "and DATE_FROM >= :P_DATE_FROM and (AGREED_FROM is null or "
                                             "AGREED_FROM >= :P_AGREED_FROM)"),
                              row, TExecuteSource::Command);
        m_connection->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) "
                                             "values (:P_CUSTOMER_ID, :P_DATE_FROM, :P_AGREED_FROM)"),
                              row, TExecuteSource::Command);
        return;
    }
    const TParams row{{QStringLiteral("P_CUSTOMER_ID"), customerId}, {QStringLiteral("P_DATE_FROM"), at(from)}};
    m_connection->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = :P_CUSTOMER_ID "
                                         "and DATE_FROM >= :P_DATE_FROM and AGREED_FROM is null"),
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
    QDate init, open, agreed;
    int debtMode = 0;
    agreed = ColumnDate(connection.SelectValue(
        QStringLiteral("select min(AGREED_FROM) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID = :P_CUSTOMER_ID"),
        customer));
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
    const double stored = RoundCents(ColumnMoney(a.debtSum));
    // A customer the worker would leave as stored (his closed months unasked) keeps his stored debt.
    TClosedGuard guard{init, open, agreed, {}};
    if (!recalcFrom(a, tariffs, init, first, open, open, debtMode, unwritten, false, guard))
        return stored;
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
