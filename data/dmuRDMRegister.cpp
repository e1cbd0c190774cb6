// Storing an imported payment register: one document with its payments and the recalculation queue rows of
// its customers, written together.
#include "dmuRDM.h"
#include "RegisterPrintScope.h"

#include "BalanceEngine.h"
#include "BulkInsert.h"
#include "Exceptions.h"
#include "LogSink.h"
#include "Periods.h"

#include <QHash>

namespace {

thread_local TRegisterPrintScope *currentRegisterPrint = nullptr;

} // namespace

TRegisterPrintScope::TRegisterPrintScope(const QString &print)
    : m_print(print)
    , m_outer(currentRegisterPrint)
{
    currentRegisterPrint = this;
}

TRegisterPrintScope::~TRegisterPrintScope()
{
    currentRegisterPrint = m_outer;
}

const QString *TRegisterPrintScope::current()
{
    return currentRegisterPrint ? &currentRegisterPrint->m_print : nullptr;
}

bool TDMR::newPayDocWithPayments(int paySourceId, const QString &docNo, const QString &notice, double sum,
    const QDate &date, const QList<TRegisterPayment> &payments, const QDate &shownMonth, int &docId,
    const std::function<bool()> &stillToStore)
{
    m_lastCommandError.clear();
    if (!m_connection->Connected() || !CommitWork()) {
        m_lastCommandError = QStringLiteral("Нет соединения с базой данных");
        return false;
    }
    struct TellAfter
    {
        TDMR *self;
        ~TellAfter() { self->TellOpenMonthMoved(); }
    } tellAfter{this};
    try {
        m_connection->BeginTrans();
        // The open month now, the configuration row held: a second store of a register waits here for the first
        // to end, and then finds what it stored.
        const QDate accDate = OpenMonthInTransaction(shownMonth, true);
        if (stillToStore && !stillToStore()) {
            rollbackQuietly();
            return false;
        }
        const int id = insertPayDoc(paySourceId, docNo, notice, sum, date);
        // The fingerprint of its file goes with the document, in its transaction: written after the commit, a
        // connection lost in between left the document without one.
        if (const QString *print = TRegisterPrintScope::current(); print && !print->isEmpty())
            m_connection->Execute(
                QStringLiteral("update ZOLT.PAY_DOC set REGISTER_PRINT = :P_PRINT where PAY_DOC_ID = :P_ID"),
                ParamsOf({ { QStringLiteral("P_PRINT"), *print }, { QStringLiteral("P_ID"), id } }));
        const QList<qint64> paymentIds = nextIds(QStringLiteral("PAYMENT_ID"), QStringLiteral("ZOLT.PAYMENT"),
                                                 int(payments.size()));
        QList<QVariantList> rows;
        rows.reserve(payments.size());
        // A customer is queued once, from the earliest month the register touches (never after the open month).
        QHash<int, QDate> queueFrom;
        QList<int> queueOrder;
        QStringList accounts; // of queueOrder's customers
        for (const TRegisterPayment &p : payments) {
            rows.append({ id, p.customerId, paymentIds.at(rows.size()), -1, p.date, p.sum, QVariant() });
            // Without an open month (no configuration row yet) the payment's own month is the start.
            const QDate month = StartOfMonth(p.date);
            const QDate from = accDate.isValid() && accDate < month ? accDate : month;
            auto it = queueFrom.find(p.customerId);
            if (it == queueFrom.end()) {
                queueFrom.insert(p.customerId, from);
                queueOrder.append(p.customerId);
                accounts.append(p.account);
            } else if (from < *it) {
                *it = from;
            }
        }
        TBulkInsert::Insert(*m_connection, QStringLiteral("ZOLT.PAYMENT"),
            { QStringLiteral("PAY_DOC_ID"), QStringLiteral("CUSTOMER_ID"), QStringLiteral("PAYMENT_ID"),
                QStringLiteral("SERV_ID"), QStringLiteral("PAY_DATE"), QStringLiteral("PAY_SUM"),
                QStringLiteral("NOTICE") },
            rows);
        // As every writer of the queue does: a customer keeps its earlier queued months and gets one row from this
        // month on, however often a register is stored.
        // A register whose closed months the operator agreed to carries the agreement in its rows; rows of an earlier
        // agreement stay.
        const QDate agreed = AgreedClosedMonthsFrom();
        QList<QVariantList> queue;
        queue.reserve(queueOrder.size());
        for (int customerId : queueOrder) {
            queue.append({ customerId, QDateTime(queueFrom.value(customerId), QTime(0, 0)) });
            if (agreed.isValid())
                queue.last().append(QDateTime(agreed, QTime(0, 0)));
        }
        ExecuteInBatches(
            *m_connection, queue.size(),
            [&](qsizetype n) {
                if (!agreed.isValid())
                    return QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where exists (select 1 from (values ")
                        + ValuesRows(*m_connection, { TValueKind::Number, TValueKind::Date }, n)
                        + QStringLiteral(") V where V.column1 = INVALIDCUSTDEBT.CUSTOMER_ID "
                                         "and INVALIDCUSTDEBT.DATE_FROM >= V.column2) and AGREED_FROM is null");
                return QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where exists (select 1 from (values ")
                    + ValuesRows(*m_connection, { TValueKind::Number, TValueKind::Date, TValueKind::Date }, n)
                    + QStringLiteral(") V where V.column1 = INVALIDCUSTDEBT.CUSTOMER_ID "
                                     "and INVALIDCUSTDEBT.DATE_FROM >= V.column2 and (INVALIDCUSTDEBT.AGREED_FROM "
                                     "is null or INVALIDCUSTDEBT.AGREED_FROM >= V.column3))");
            },
            [&](TParams &params, qsizetype i) {
                for (const QVariant &value : queue.at(i))
                    params.CreateParam(ftUnknown, QString()).SetValue(value);
            });
        QStringList columns { QStringLiteral("CUSTOMER_ID"), QStringLiteral("DATE_FROM") };
        if (agreed.isValid())
            columns << QStringLiteral("AGREED_FROM");
        TBulkInsert::Insert(*m_connection, QStringLiteral("ZOLT.INVALIDCUSTDEBT"), columns, queue);
        // A customer another workplace deleted since the register was read is paid nothing: the whole document is
        // refused, naming the account (after the queue rows, in the order the queue's worker takes them).
        RequireCustomers(queueOrder, accounts);
        if (!payments.isEmpty())
            LastPaymentSum = payments.last().sum;
        if (CommitWork()) {
            docId = id;
            return true;
        }
        m_lastCommandError = QStringLiteral("Не удалось подтвердить транзакцию");
    } catch (const Exception &e) {
        m_lastCommandError = e.message();
        platformLog(LogKind::Error, e.message());
    }
    rollbackQuietly();
    return false;
}
