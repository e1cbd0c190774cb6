#include "dmuRDM.h"

#include "ClosedMonthsAnswer.h"
#include "CustomerCards.h"
#include "CustomerReferences.h"
#include "DatabaseError.h"
#include "LogSink.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "PriceQueue.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

const QString kCustomer = QStringLiteral("P_CUSTOMER_ID");
const QString kPayDoc = QStringLiteral("P_PAY_DOC_ID");

// The server's transaction locks under which new customers take their account numbers and new smart cards are
// looked for by number.
constexpr qint64 AccountNumbersLock = 0x7461727601;
constexpr qint64 SmartCardNumbersLock = 0x7461727602;

QString trimmedText(const QVariant &v)
{
    return isNullValue(v) ? QString() : v.toString().trimmed();
}

// Whether the customer is in the card index, its row locked on the server until the transaction ends: for a change
// of the row (`exclusive`), or against one (a row that names the customer is being written).
bool lockCustomer(TADOConnection &c, const QVariant &customerId, bool exclusive)
{
    const bool server = c.Provider() == TADOConnection::TProvider::PostgreSQL;
    return !isNullValue(
        c.SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where CUSTOMER_ID = :P_CUSTOMER_ID")
                + (server ? (exclusive ? QStringLiteral(" for update") : QStringLiteral(" for share")) : QString()),
            { { kCustomer, customerId } }));
}

// Ids read from the database arrive as numbers; their text is the integer.
QString idText(const QVariant &v)
{
    return QString::number(qint64(v.toDouble()));
}

QString customerGone(const QString &account)
{
    const QString text = QStringLiteral("Клиента нет в картотеке: его запись удалена на другом рабочем месте");
    return account.isEmpty() ? text : text + QStringLiteral(" (лицевой счет ") + account + QLatin1Char(')');
}

// A ticket names a field team the lists find it through: one another workplace deleted since the window listed it is
// told as gone (the database's own refusal would say the ticket is linked to other rows), and on the server the team
// is held until the ticket is stored, so that its deletion waits and then finds the ticket.
void requireTeam(TDMR &dmr, int teamId)
{
    if (!dmr.StoredRowHeld(QStringLiteral("ZOLT.TEAM"), QStringLiteral("TEAM_ID"), teamId))
        throw EDatabaseError(QStringLiteral("Бригады нет в справочнике: её запись удалена на другом рабочем месте"));
}

// Queues the customer from the month of `changeDay` (none: the open month) against the open month the caller's
// transaction read; a database without a configuration row has the change's own month open.
void queueFrom(TDMR &dmr, const QVariant &customerId, const QDate &changeDay, const QDate &open)
{
    dmr.QueueInvalidCustDebt(customerId, changeDay.isValid() ? QVariant(changeDay) : QVariant(),
        open.isValid() ? open : StartOfMonth(changeDay));
}

} // namespace

void TDMR::QueueFromChange(const QVariant &customerId, const QDate &changeDay, const QDate &shown)
{
    queueFrom(*this, customerId, changeDay, OpenMonthInTransaction(shown, false));
}

void TDMR::RequireCustomer(const QVariant &customerId, const QString &account)
{
    if (!lockCustomer(*m_connection, customerId, false))
        throw EDatabaseError(customerGone(account));
}

void TDMR::RequireCustomers(const QList<int> &customerIds, const QStringList &accounts)
{
    // A register pays thousands of customers: they are looked for a few hundred to a statement.
    const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
    constexpr qsizetype batch = 500;
    for (qsizetype from = 0; from < customerIds.size(); from += batch) {
        const QList<int> ids = customerIds.mid(from, batch);
        QStringList list;
        for (const int id : ids)
            list << QString::number(id);
        QSet<int> found;
        QSqlQuery q
            = m_connection->OpenQuery(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where CUSTOMER_ID in (")
                + list.join(QLatin1Char(',')) + QLatin1Char(')') + (server ? QStringLiteral(" for share") : QString()));
        while (q.next())
            found.insert(int(q.value(0).toDouble()));
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (!found.contains(ids.at(i)))
                throw EDatabaseError(customerGone(accounts.value(from + i)));
    }
}

int TDMR::nextId(const QString &keyField, const QString &table)
{
    return int(GetNextNo(keyField, table));
}

QList<qint64> TDMR::nextIds(const QString &keyField, const QString &table, int count)
{
    QList<qint64> ids;
    if (count <= 0)
        return ids;
    ids.reserve(count);
    const qint64 first = qint64(GetNextNo(keyField, table));
    ids.append(first);
    const QString sequence = keySequenceOf(keyField, table);
    if (sequence.isEmpty()) {
        // One writer at a time: the keys after the greatest are free until this transaction ends.
        for (int i = 1; i < count; ++i)
            ids.append(first + i);
        return ids;
    }
    if (count > 1) {
        QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select nextval(:P_SEQ) from generate_series(1, :P_COUNT)"),
                                              {{QStringLiteral("P_SEQ"), QStringLiteral("zolt.") + sequence},
                                               {QStringLiteral("P_COUNT"), count - 1}});
        while (q.next())
            ids.append(qint64(q.value(0).toDouble()));
    }
    return ids;
}

void TDMR::rollbackQuietly()
{
    if (!m_connection->InTransaction())
        return;
    try {
        m_connection->RollbackTrans();
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
    }
}

// Earlier work is committed first, so that a refused command rolls back its own rows and nothing else.
bool TDMR::runOwnTransaction(const std::function<void()> &work)
{
    m_lastCommandError.clear();
    if (!m_connection->Connected() || !CommitWork())
        return false;
    // What the work found of the open month is told once its transaction is over, never while it holds locks.
    struct TellAfter
    {
        TDMR *self;
        ~TellAfter() { self->TellOpenMonthMoved(); }
    } tellAfter{this};
    try {
        m_connection->BeginTrans();
        work();
        if (CommitWork())
            return true;
    } catch (const Exception &e) {
        m_lastCommandError = e.message();
        platformLog(LogKind::Error, e.message());
    }
    rollbackQuietly();
    return false;
}

bool TDMR::runLogged(const QString &text, const TParams &params)
{
    try {
        m_connection->Execute(text, params);
        return true;
    } catch (const Exception &e) {
        rollbackQuietly();
        platformLog(LogKind::Error, e.message() + QLatin1Char('\r') + text);
        return false;
    }
}

// ---- Payments ----

int TDMR::insertPayDoc(int paySourceId, const QString &docNo, const QString &notice, double sum, const QDate &date)
{
    const int id = nextId(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC"));
    m_connection->Execute(
        QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, "
                       "NOTICE) values (:P_PAY_DOC_ID, :P_PAYSOURCE_ID, :P_PAY_DOC_NO, :P_PAY_DOC_DATE, "
                       ":P_PAY_DOC_SUM, :P_NOTICE)"),
        {{QStringLiteral("P_PAY_DOC_ID"), id},
         {QStringLiteral("P_PAYSOURCE_ID"), paySourceId},
         {QStringLiteral("P_PAY_DOC_NO"), docNo},
         {QStringLiteral("P_PAY_DOC_DATE"), date},
         {QStringLiteral("P_PAY_DOC_SUM"), sum},
         {QStringLiteral("P_NOTICE"), notice}});
    return id;
}

int TDMR::insertPayment(int docId, int customerId, const QString &notice, double sum, const QDate &date, int servId)
{
    const int id = nextId(QStringLiteral("PAYMENT_ID"), QStringLiteral("ZOLT.PAYMENT"));
    LastPaymentSum = sum;
    m_connection->Execute(
        QStringLiteral("insert into ZOLT.PAYMENT (PAY_DOC_ID, CUSTOMER_ID, PAYMENT_ID, SERV_ID, PAY_DATE, PAY_SUM, "
                       "NOTICE) values (:P_PAY_DOC_ID, :P_CUSTOMER_ID, :P_PAYMENT_ID, :P_SERV_ID, :P_PAY_DATE, "
                       ":P_PAY_SUM, :P_NOTICE)"),
        {{QStringLiteral("P_PAY_DOC_ID"), docId},
         {kCustomer, customerId},
         {QStringLiteral("P_PAYMENT_ID"), id},
         {QStringLiteral("P_SERV_ID"), servId},
         {QStringLiteral("P_PAY_DATE"), date},
         {QStringLiteral("P_PAY_SUM"), sum},
         {QStringLiteral("P_NOTICE"), notice}});
    return id;
}

bool TDMR::newPayDoc(int paySourceId, const QString &docNo, int &docId, const QString &notice, double sum,
                     const QDate &date)
{
    if (!m_connection->Connected())
        return false;
    try {
        const int id = insertPayDoc(paySourceId, docNo, notice, sum, date);
        if (!CommitWork())
            return false;
        docId = id;
        return true;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}

bool TDMR::newCustomerPayment(int docId, int customerId, int &paymentId, const QString &notice, double sum,
                              const QDate &date, int servId)
{
    if (!m_connection->Connected())
        return false;
    try {
        const int id = insertPayment(docId, customerId, notice, sum, date, servId);
        if (!CommitWork())
            return false;
        paymentId = id;
        return true;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}

bool TDMR::newSingleCustomerPayment(int customerId, int paySourceId, int &paymentId, const QString &notice, double sum,
    const QDate &date, const QString &docNo, int servId, const QDate &accDate)
{
    int id = 0;
    if (!runOwnTransaction([&] {
            // The payment is queued against the month open now, whatever month the caller showed: a close in flight
            // on another workplace is waited for, and a day it has closed is refused unless the operator agreed to it.
            const QDate open = accDate.isValid() ? OpenMonthInTransaction(accDate, false) : QDate();
            const QDate agreed = AgreedClosedMonthsFrom();
            if (open.isValid() && StartOfMonth(date) < open && !(agreed.isValid() && agreed <= StartOfMonth(date))) {
                const QDate askedFrom = std::max(StartOfMonth(date), StartOfMonth(accDate));
                throw EDatabaseError(askedFrom < open
                        ? ClosedMonthsNotAskedText(date, ClosedMonthsBetween(askedFrom, open))
                        : ClosedMonthsUnaskedText(ClosedMonthsBetween(date, open)));
            }
            // The source was in the guide when the dialog checked it; a document stored under one another workplace
            // deleted since would be missing from every list that finds payments through their source.
            RequirePaySource(paySourceId);
            const int docId = insertPayDoc(paySourceId, docNo, notice, sum, date);
            id = insertPayment(docId, customerId, notice, sum, date, servId);
            if (open.isValid())
                QueueInvalidCustDebt(customerId, date, open);
            // A card left open on a customer another workplace has deleted since stores nothing for no one. The
            // customer is looked for after the queue row, in the order the queue's worker takes them, so that
            // neither waits for the other in a circle.
            RequireCustomer(customerId);
        }))
        return false;
    paymentId = id;
    return true;
}

// ---- Charges ----

bool TDMR::StoreChargeChange(const QVariant &customerId, double debtDelta, const QVariantList &dates,
    const QDate &accDate, const std::function<void()> &writeRow, const std::function<QVariantList()> &storedDates)
{
    return runOwnTransaction([&] {
        // The earliest month a change touches is where the customer's balances stop being valid; the queue row
        // goes first, as the queue's worker takes its rows before the debts it writes, so that neither waits for
        // the other in a circle.
        QDate from;
        for (const QVariant &d : storedDates ? dates + storedDates() : dates) {
            const QDate day = ColumnDate(d);
            if (day.isValid() && (!from.isValid() || day < from))
                from = day;
        }
        QueueFromChange(customerId, from, accDate);
        writeRow();
        // The debt moves by the change, whatever another user stored meanwhile. A charge for a customer another
        // workplace has deleted meanwhile would belong to no one: the update finds no row, and a change that moves
        // no debt looks for the customer (after the queue row, in the order the queue's worker takes them).
        if (debtDelta == 0)
            RequireCustomer(customerId);
        else if (m_connection->Execute(QStringLiteral("update ZOLT.CUSTOMER set DEBT_SUM = "
                                                      "round(cast(coalesce(DEBT_SUM, 0) + :P_DELTA as numeric), 2) "
                                                      "where CUSTOMER_ID = :P_CUSTOMER_ID"),
                     { { QStringLiteral("P_DELTA"), RoundMoney(debtDelta) }, { kCustomer, customerId } })
            != 1)
            throw EDatabaseError(customerGone(QString()));
    });
}

// ---- Subscriptions ----

bool TDMR::ActivateSubscr(bool newSubscr, const QVariant &customerId, bool withCardAndContract, int smartCardId,
                          const QVariant &servId, const QVariant &actServId, const QDate &contractEnd,
                          const QDate &startDate)
{
    return runOwnTransaction([&] {
        // The connection's charges are queued with it, so that a recalculation that fails after the commit leaves
        // the customer to the queue's next run. The queue row goes first, in the order the queue's worker takes its
        // rows; then a service connected for a customer another workplace has deleted meanwhile would belong to no
        // one.
        QueueFromChange(customerId, startDate);
        // The customer is held until the commit, so that a connection another workplace makes at the same moment
        // is seen by the checks below (or waits for this one) instead of writing a second subscription or an
        // overlapping period that would bill the same days twice.
        if (!lockCustomer(*m_connection, customerId, true))
            throw EDatabaseError(customerGone(QString()));
        // A package is recorded on a card the customer holds, active: one taken from him or deactivated on another
        // workplace since the card was chosen would bill him for a package another customer's card carries.
        if (withCardAndContract) {
            QString number, casCode;
            if (const QString refusal
                = CustomerCardForPackage(*m_connection, customerId, smartCardId, number, casCode, true);
                !refusal.isEmpty())
                throw EDatabaseError(refusal);
        }
        QVariant subscrServId;
        if (newSubscr) {
            if (!isNullValue(FindSubscrServId(customerId, servId)))
                throw EDatabaseError(QStringLiteral("Пакет уже подключен клиенту на другом рабочем месте"));
            subscrServId = nextId(QStringLiteral("SUBSCR_SERV_ID"), QStringLiteral("ZOLT.SUBSCR_SERV"));
            m_connection->Execute(
                QStringLiteral("insert into ZOLT.SUBSCR_SERV (CUSTOMER_ID, SERV_ID, SUBSCR_SERV_ID, STATE_SGN) "
                               "values (:P_CUSTOMER_ID, :P_SERV_ID, :P_SUBSCR_SERV_ID, 1)"),
                {{kCustomer, customerId},
                 {QStringLiteral("P_SERV_ID"), servId},
                 {QStringLiteral("P_SUBSCR_SERV_ID"), subscrServId}});
        } else {
            subscrServId = FindSubscrServId(customerId, servId);
            // A reconnection needs the subscription it continues; a period pointing nowhere is refused.
            if (isNullValue(subscrServId))
                throw EDatabaseError(
                    QStringLiteral("Подписки клиента на пакет нет: она удалена на другом рабочем месте"));
            // A day is billed once: the new period begins after the last one ended.
            const QDate lastEnd = periodsEnd(subscrServId);
            if (lastEnd.isValid() && startDate <= lastEnd)
                throw EDatabaseError(QStringLiteral("Не верная дата: ") + startDate.toString(QStringLiteral("dd.MM.yyyy")));
        }
        const int histId = nextId(QStringLiteral("SUBSCR_HIST_ID"), QStringLiteral("ZOLT.SUBSCR_HIST"));
        m_connection->Execute(
            QStringLiteral("insert into ZOLT.SUBSCR_HIST (CUSTOMER_ID, DATE_FROM, DATE_TO, SERV_ID, SUBSCR_SERV_ID, "
                           "SUBSCR_HIST_ID, ACT_SERV_ID, DISACT_SERV_ID, CONTRACT_TILL, SMARTCARD_ID) values "
                           "(:P_CUSTOMER_ID, :P_DATE_FROM, :P_DATE_TO, :P_SERV_ID, :P_SUBSCR_SERV_ID, :P_SUBSCR_HIST_ID, "
                           ":P_ACT_SERV_ID, -1, :P_CONTRACT_TILL, :P_SMARTCARD_ID)"),
            {{kCustomer, customerId},
             {QStringLiteral("P_DATE_FROM"), startDate},
             {QStringLiteral("P_DATE_TO"), OpenEndDate()},
             {QStringLiteral("P_SERV_ID"), servId},
             {QStringLiteral("P_SUBSCR_SERV_ID"), subscrServId},
             {QStringLiteral("P_SUBSCR_HIST_ID"), histId},
             {QStringLiteral("P_ACT_SERV_ID"), actServId},
             {QStringLiteral("P_CONTRACT_TILL"), withCardAndContract ? contractEnd : OpenEndDate()},
             {QStringLiteral("P_SMARTCARD_ID"), withCardAndContract ? QVariant(smartCardId) : QVariant()}});
    });
}

QDate TDMR::periodsEnd(const QVariant &subscrServId)
{
    return ColumnDate(selectValue(QStringLiteral("select max(DATE_TO) from ZOLT.SUBSCR_HIST "
                                                 "where SUBSCR_SERV_ID = :P_SUBSCR_SERV_ID"),
                                  {{QStringLiteral("P_SUBSCR_SERV_ID"), subscrServId}}));
}

QDate TDMR::SubscrLastDateTo(const QVariant &customerId, const QVariant &servId)
{
    if (!m_connection->Connected())
        return {};
    const QVariant subscrServId = FindSubscrServId(customerId, servId);
    return isNullValue(subscrServId) ? QDate() : periodsEnd(subscrServId);
}

QVariant TDMR::FindSubscrServId(const QVariant &customerId, const QVariant &servId)
{
    if (!m_connection->Connected())
        return QStringLiteral("0");
    try {
        return selectValue(QStringLiteral("select SUBSCR_SERV_ID from ZOLT.SUBSCR_SERV where CUSTOMER_ID = :P_CUSTOMER_ID "
                                          "and SERV_ID = :P_SERV_ID order by SUBSCR_SERV_ID"),
                           {{kCustomer, customerId}, {QStringLiteral("P_SERV_ID"), servId}});
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return QVariant();
    }
}

void TDMR::DeleteCustSubscr(const QVariant &customerId)
{
    // The periods, the subscriptions and the queue row that has the customer's balances rewritten go together.
    CommitWork();
    inOwnTransaction([&] {
        queueFromFirstPeriod(QStringLiteral("CUSTOMER_ID = :P_CUSTOMER_ID"), { { kCustomer, customerId } });
        // Held as a connection holds him (DeleteSubscrServ).
        lockCustomer(*m_connection, customerId, true);
        m_connection->Execute(QStringLiteral("delete from ZOLT.SUBSCR_HIST where CUSTOMER_ID = :P_CUSTOMER_ID"),
            { { kCustomer, customerId } });
        m_connection->Execute(QStringLiteral("delete from ZOLT.SUBSCR_SERV where CUSTOMER_ID = :P_CUSTOMER_ID"),
            { { kCustomer, customerId } });
    });
}

void TDMR::queueFromFirstPeriod(const QString &periods, const TParams &params)
{
    QSqlQuery q
        = m_connection->OpenQuery(QStringLiteral("select CUSTOMER_ID, min(DATE_FROM) from ZOLT.SUBSCR_HIST where ")
                + periods + QStringLiteral(" group by CUSTOMER_ID order by CUSTOMER_ID"),
            params);
    QList<QPair<QVariant, QVariant>> firsts;
    while (q.next())
        firsts.append({ q.value(0), q.value(1) });
    if (firsts.isEmpty())
        return;
    // One month for all of them: the transaction holds it.
    const QDate open = OpenMonthInTransaction({}, false);
    for (const auto &[customerId, first] : firsts)
        queueFrom(*this, customerId, ColumnDate(first), open);
}

void QueueCustomersPricedBy(TDMR &dmr, const QVariant &servId, const QDate &changeDay)
{
    TADOConnection *connection = dmr.dbConnection();
    const QDate open = dmr.OpenMonthInTransaction({}, false);
    if (!open.isValid() || isNullValue(servId))
        return;
    const QDate from = changeDay.isValid() && StartOfMonth(changeDay) < open ? StartOfMonth(changeDay) : open;
    const TParams params { { QStringLiteral("P_SERV_ID"), servId },
        { QStringLiteral("P_FROM"), QDateTime(from, QTime(0, 0), Qt::UTC) } };
    const QString customers = QStringLiteral(
        "select H.CUSTOMER_ID from ZOLT.SUBSCR_HIST H where (H.SERV_ID = :P_SERV_ID and H.DATE_TO >= :P_FROM) "
        "or (H.ACT_SERV_ID = :P_SERV_ID and H.DATE_FROM >= :P_FROM) "
        "or (H.DISACT_SERV_ID = :P_SERV_ID and H.DATE_TO >= :P_FROM) "
        "union select S.CUSTOMER_ID from ZOLT.SINGLE_SERV S where S.SERV_ID = :P_SERV_ID and S.SERV_DATE >= :P_FROM");
    // As QueueInvalidCustDebt queues one customer: his rows of that month on give way to that month's, the rows of
    // an earlier agreement to move closed months staying; a change agreed to carries its agreement.
    const QDate agreed = dmr.AgreedClosedMonthsFrom();
    TParams rowParams = params;
    if (agreed.isValid())
        rowParams.CreateParam(ftUnknown, QStringLiteral("P_AGREED")).SetValue(QDateTime(agreed, QTime(0, 0), Qt::UTC));
    const bool server = connection->Provider() == TADOConnection::TProvider::PostgreSQL;
    connection->Execute(
        QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT where DATE_FROM >= :P_FROM and ")
            + (agreed.isValid() ? QStringLiteral("(AGREED_FROM is null or AGREED_FROM >= :P_AGREED)")
                                : QStringLiteral("AGREED_FROM is null"))
            + QStringLiteral(" and CUSTOMER_ID in (") + customers + QLatin1Char(')'),
        rowParams, TExecuteSource::Command);
    const QString month = server ? QStringLiteral("cast(:P_FROM as timestamp)") : QStringLiteral(":P_FROM");
    const QString agreedMonth = server ? QStringLiteral("cast(:P_AGREED as timestamp)") : QStringLiteral(":P_AGREED");
    connection->Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM")
            + (agreed.isValid() ? QStringLiteral(", AGREED_FROM") : QString())
            + QStringLiteral(") select distinct Q.CUSTOMER_ID, ") + month
            + (agreed.isValid() ? QStringLiteral(", ") + agreedMonth : QString()) + QStringLiteral(" from (")
            + customers + QStringLiteral(") Q where Q.CUSTOMER_ID is not null"),
        rowParams, TExecuteSource::Command);
}

void TDMR::delCustPayAccount(const QVariant &customerId)
{
    m_connection->Execute(QStringLiteral("delete from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = :P_CUSTOMER_ID"),
                          {{kCustomer, customerId}});
}

QString TDMR::CustomerDeleteRefusal(const QVariant &customerId)
{
    for (const TCustomerReference &r : CustomerReferences)
        if (GetRefCount(QStringLiteral("CUSTOMER_ID"), QString::fromLatin1(r.table), customerId))
            return QString::fromUtf8(r.refusal);
    return QString();
}

bool TDMR::DeleteCustomer(const QVariant &customerId)
{
    // The customer's own row goes last: its refusal must not leave a customer without the balance it had.
    return runOwnTransaction([&] {
        // Counted again in the transaction, the customer locked first: a payment another workplace stored since the
        // window counted keeps the customer, and one it stores meanwhile waits and then finds the customer gone.
        lockCustomer(*m_connection, customerId, true);
        if (const QString refusal = CustomerDeleteRefusal(customerId); !refusal.isEmpty())
            throw EDatabaseError(refusal);
        // The cabinet's keys are no history of the customer: they go with him, and so does his place in the
        // recalculation queue, which no worker could ever work again. His documents and letters are shown in his
        // card only: left behind, they would be filed under no one.
        for (const char *table : { "PAY_ACCOUNT", "TMP_CUST_BALANCE", "INVALIDCUSTDEBT", "CUSTOMER_TOKEN",
                 "CUSTOMER_DEVICE", "CUST_DOC", "CUSTLETTER", "CUSTOMER" })
            m_connection->Execute(QStringLiteral("delete from ZOLT.") + QLatin1String(table)
                                      + QStringLiteral(" where CUSTOMER_ID = :P_CUSTOMER_ID"),
                                  {{kCustomer, customerId}});
    });
}

bool TDMR::StoredRowHeld(const QString &table, const QString &keyField, const QVariant &key)
{
    const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
    return !isNullValue(
        m_connection->SelectValue(QStringLiteral("select %1 from %2 where %1 = :P_KEY%3")
                                      .arg(keyField, table, server ? QStringLiteral(" for share") : QString()),
            { { QStringLiteral("P_KEY"), key } }));
}

void TDMR::RequirePayDoc(const QVariant &payDocId)
{
    if (!StoredRowHeld(QStringLiteral("ZOLT.PAY_DOC"), QStringLiteral("PAY_DOC_ID"), payDocId))
        throw EDatabaseError(QStringLiteral("Платежного документа нет: его запись удалена на другом рабочем месте"));
}

void TDMR::RequirePaySource(const QVariant &paySourceId)
{
    if (!StoredRowHeld(QStringLiteral("ZOLT.PAYSOURCE"), QStringLiteral("PAYSOURCE_ID"), paySourceId))
        throw EDatabaseError(PaySourceGoneText());
}

bool TDMR::StoredCustomerDay(const QString &table, const QString &keyField, const QVariant &key,
    const QString &dayField, QVariant &customerId, QVariant &day)
{
    QVariantList values;
    if (!StoredRow(table, keyField, key, { QStringLiteral("CUSTOMER_ID"), dayField }, values))
        return false;
    customerId = values.value(0);
    // The engines answer a date in their own types.
    const QDateTime at = ColumnDateTime(values.value(1));
    day = at.isValid() ? QVariant(at) : QVariant();
    return true;
}

bool TDMR::StoredRow(
    const QString &table, const QString &keyField, const QVariant &key, const QStringList &fields, QVariantList &values)
{
    const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
    QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select %1 from %2 where %3 = :P_KEY%4")
                                              .arg(fields.join(QStringLiteral(", ")), table, keyField,
                                                  server ? QStringLiteral(" for update") : QString()),
        { { QStringLiteral("P_KEY"), key } });
    if (!q.next())
        return false;
    values.clear();
    for (int i = 0; i < fields.size(); ++i)
        values << q.value(i);
    return true;
}

bool TDMR::DeletePayDoc(const QVariant &payDocId)
{
    return runOwnTransaction([&] {
        // Locked before its payments are counted: a payment being stored meanwhile is counted once it is committed,
        // and one stored later finds the document gone.
        const bool server = m_connection->Provider() == TADOConnection::TProvider::PostgreSQL;
        m_connection->SelectValue(QStringLiteral("select PAY_DOC_ID from ZOLT.PAY_DOC where PAY_DOC_ID = :P_PAY_DOC_ID")
                + (server ? QStringLiteral(" for update") : QString()),
            { { kPayDoc, payDocId } });
        if (GetRefCount(QStringLiteral("PAY_DOC_ID"), QStringLiteral("PAYMENT"), payDocId))
            throw EDatabaseError(PayDocWithPaymentsRefusal());
        m_connection->Execute(
            QStringLiteral("delete from ZOLT.PAY_DOC where PAY_DOC_ID = :P_PAY_DOC_ID"), { { kPayDoc, payDocId } });
    });
}

bool TDMR::DeleteSubscrServ(const QVariant &subscrServId)
{
    return runOwnTransaction([&] {
        const TParams params{{QStringLiteral("P_SUBSCR_SERV_ID"), subscrServId}};
        queueFromFirstPeriod(QStringLiteral("SUBSCR_SERV_ID = :P_SUBSCR_SERV_ID"), params);
        // The customer is held until the commit, as a connection holds him: a reconnection another workplace makes
        // at the same moment waits and then finds the subscription gone, instead of adding a period to it that no
        // window shows and that bills every month. A period it committed first is deleted with the rest.
        const QVariant customerId = selectValue(
            QStringLiteral("select CUSTOMER_ID from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = :P_SUBSCR_SERV_ID"),
            params);
        if (!isNullValue(customerId))
            lockCustomer(*m_connection, customerId, true);
        m_connection->Execute(QStringLiteral("delete from ZOLT.SUBSCR_HIST where SUBSCR_SERV_ID = :P_SUBSCR_SERV_ID"),
                              params);
        m_connection->Execute(QStringLiteral("delete from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = :P_SUBSCR_SERV_ID"),
                              params);
    });
}

void TDMR::cmdInsCustLetter(const QVariant &customerId, const QVariant &custLetterId, int letterTypeId,
                            const QDate &letterDate)
{
    m_connection->Execute(QStringLiteral("insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, LETTERTYPEID, "
                                         "CUSTLETTERDATE) values (:P_CUSTOMER_ID, :P_CUSTLETTERID, :P_LETTERTYPEID, "
                                         ":P_CUSTLETTERDATE)"),
                          {{kCustomer, customerId},
                           {QStringLiteral("P_CUSTLETTERID"), custLetterId},
                           {QStringLiteral("P_LETTERTYPEID"), letterTypeId},
                           {QStringLiteral("P_CUSTLETTERDATE"), letterDate}});
}

// ---- Smart cards ----

bool TDMR::SmartCardExists(const QString &cardNo, const QVariant &exceptCardId)
{
    if (!m_connection->Connected())
        return false;
    try {
        // Looked for in the transaction that is to store a card, the numbers are held until it ends: a card another
        // workplace stores meanwhile waits for it, and then sees this one (the write lock does it on the embedded
        // engine).
        if (m_connection->InTransaction() && m_connection->Provider() == TADOConnection::TProvider::PostgreSQL)
            m_connection->SelectValue(QStringLiteral("select pg_advisory_xact_lock(:P_LOCK)"),
                { { QStringLiteral("P_LOCK"), SmartCardNumbersLock } });
        // The server is sent the number filled with zeros to its width, so that the zeros before it tell no two
        // cards apart.
        const QVariant n
            = selectValue(QStringLiteral("select count(*) as QREC from ZOLT.SMARTCARD where ltrim(SMARTCARD_NO, '0') = "
                                         "ltrim(:P_SMARTCARD_NO, '0') and SMARTCARD_ID <> :P_EXCEPT"),
                { { QStringLiteral("P_SMARTCARD_NO"), cardNo },
                    { QStringLiteral("P_EXCEPT"), isNullValue(exceptCardId) ? QVariant(-1) : exceptCardId } });
        return !isNullValue(n) && n.toDouble() > 0;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}

bool TDMR::AddSmartCard(const QString &firstNo, int count)
{
    if (!m_connection->Connected())
        return false;
    bool ok = false;
    const qlonglong first = firstNo.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    // A batch of cards is added whole or not at all.
    return runOwnTransaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString number = QString::number(first + i);
            if (SmartCardExists(number))
                continue;
            const int id = nextId(QStringLiteral("SMARTCARD_ID"), QStringLiteral("ZOLT.SMARTCARD"));
            m_connection->Execute(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) "
                                                 "values (:P_SMARTCARD_ID, :P_SMARTCARD_NO, 0)"),
                                  {{QStringLiteral("P_SMARTCARD_ID"), id}, {QStringLiteral("P_SMARTCARD_NO"), number}});
        }
    });
}

QString CustomerCardForPackage(TADOConnection &connection, const QVariant &customerId, const QVariant &cardId,
    QString &number, QString &casCode, bool held)
{
    number.clear();
    casCode.clear();
    // Held on the server until the caller's commit: a deactivation or an unlinking on another workplace waits for
    // the package's rows, and then finds them (the write lock does it on the embedded engine).
    const bool hold
        = held && connection.InTransaction() && connection.Provider() == TADOConnection::TProvider::PostgreSQL;
    const TParams params { { kCustomer, customerId }, { QStringLiteral("P_SMARTCARD_ID"), cardId } };
    QSqlQuery card
        = connection.OpenQuery(QStringLiteral("select SC.SMARTCARD_NO, SC.IS_ACTIVE, P.CAS_CODE from ZOLT.SMARTCARD SC "
                                              "left join ZOLT.DTV_PROVIDER P on P.DTV_PROVIDER_ID = SC.DTV_PROVIDER_ID "
                                              "where SC.SMARTCARD_ID = :P_SMARTCARD_ID%1")
                                   .arg(hold ? QStringLiteral(" for share of SC") : QString()),
            { { QStringLiteral("P_SMARTCARD_ID"), cardId } });
    if (!card.next())
        return TDMR::SmartCardGoneText();
    number = card.value(0).toString().trimmed();
    const bool active = card.value(1).toInt() == 1;
    casCode = card.value(2).toString().trimmed();
    card.finish();
    QSqlQuery link = connection.OpenQuery(
        QStringLiteral("select SMARTCARD_ID from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = :P_CUSTOMER_ID "
                       "and SMARTCARD_ID = :P_SMARTCARD_ID%1")
            .arg(hold ? QStringLiteral(" for share") : QString()),
        params);
    const bool linked = link.next();
    link.finish();
    if (!linked)
        return QStringLiteral("Смарткарта № %1 больше не выдана клиенту: её сняли с клиента на другом рабочем месте")
            .arg(number);
    if (!active)
        return QStringLiteral("Смарткарта № %1 не активна: её деактивировали на другом рабочем месте").arg(number);
    return {};
}

bool TDMR::SetCustMainSmartCard(const QVariant &customerId, const QVariant &cardId, bool onlyFree)
{
    m_lastCommandError.clear();
    if (!m_connection->Connected())
        return false;
    try {
        const TParams params{{kCustomer, customerId}, {QStringLiteral("P_SMARTCARD_ID"), cardId}};
        CommitWork();
        // The link and the demotion of the customer's other cards go together, with the customer held until the
        // caller's commit: a card another workplace links to him at the same moment is then seen by the demotion
        // (or waits for this one), so that he never keeps two main cards.
        StartTransactionIfNone();
        if (!lockCustomer(*m_connection, customerId, true))
            throw EDatabaseError(customerGone(QString()));
        if (onlyFree) {
            // The card is held too (by its row on the server, by the write lock on the embedded engine): a free card
            // two workplaces give two customers at the same moment goes to the first, and the second is told.
            // A card another workplace deleted since the guide listed it is told as gone: the link's own refusal
            // would say the card is linked to something.
            QVariantList card;
            if (!StoredRow(QStringLiteral("ZOLT.SMARTCARD"), QStringLiteral("SMARTCARD_ID"), cardId,
                    { QStringLiteral("SMARTCARD_NO") }, card))
                throw EDatabaseError(SmartCardGoneText());
            const QVariant number = card.value(0);
            const QVariant holder = m_connection->SelectValue(
                QStringLiteral("select min(C.ACCOUNT_NO) from ZOLT.CUSTOMER_SMARTCARDS CS join ZOLT.CUSTOMER C on "
                               "C.CUSTOMER_ID = CS.CUSTOMER_ID where CS.SMARTCARD_ID = :P_SMARTCARD_ID and "
                               "CS.CUSTOMER_ID <> :P_CUSTOMER_ID"),
                params);
            if (!isNullValue(holder))
                throw EDatabaseError(QStringLiteral("Смарткарта № ") + number.toString().trimmed()
                    + QStringLiteral(" уже выдана другому клиенту (лицевой счет ") + holder.toString().trimmed()
                    + QLatin1Char(')'));
        }
        const QVariant n = selectValue(QStringLiteral("select count(*) as QREC from ZOLT.CUSTOMER_SMARTCARDS where "
                                                      "CUSTOMER_ID = :P_CUSTOMER_ID and SMARTCARD_ID = :P_SMARTCARD_ID"),
                                       params);
        if (isNullValue(n) || n.toDouble() < 1) {
            m_connection->Execute(QStringLiteral("insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID, "
                                                 "IS_MAIN) values (:P_CUSTOMER_ID, :P_SMARTCARD_ID, 1)"),
                params);
            m_connection->Execute(QStringLiteral("update ZOLT.CUSTOMER_SMARTCARDS set IS_MAIN = 0 where CUSTOMER_ID = "
                                                 ":P_CUSTOMER_ID and SMARTCARD_ID <> :P_SMARTCARD_ID"),
                params);
        } else {
            CommitWork();
        }
        return true;
    } catch (const Exception &e) {
        m_lastCommandError = e.message();
        platformLog(LogKind::Error, e.message());
        rollbackQuietly();
        return false;
    }
}

// ---- Service tickets ----

bool TDMR::newCustomerTicket(int customerId, int teamId, int &ticketId, const QString &planTimeEnd,
                             const QString &planTimeStart, const QString &notice, const QDate &planDate,
                             const QDate &ticketDate, int statusId)
{
    // The key is taken in the transaction that writes the ticket (from its sequence on the server, under the write
    // lock on the embedded engine): another workplace storing a ticket at the same moment takes another.
    int id = 0;
    if (!runOwnTransaction([&] {
            // A ticket for a customer another workplace deleted meanwhile would be listed nowhere (the lists find
            // a ticket through its customer): it is refused, and a deletion under way is waited for.
            RequireCustomer(customerId, QString());
            requireTeam(*this, teamId);
            id = nextId(QStringLiteral("TICKET_ID"), QStringLiteral("ZOLT.TICKET"));
            m_connection->Execute(
                QStringLiteral(
                    "insert into ZOLT.TICKET (TICKET_ID, TICKET_NO, CUSTOMER_ID, TEAM_ID, TICKET_STATUS_ID, "
                    "TICKET_CAUSE_ID, TICKET_DATE, PLAN_DATE, PLAN_TIME_START, PLAN_TIME_END, NOTICE) values "
                    "(:P_TICKET_ID, :P_TICKET_ID, :P_CUSTOMER_ID, :P_TEAM_ID, :P_TICKET_STATUS_ID, 1, "
                    ":P_TICKET_DATE, :P_PLAN_DATE, :P_PLAN_TIME_START, :P_PLAN_TIME_END, :P_NOTICE)"),
                { { QStringLiteral("P_TICKET_ID"), id }, { kCustomer, customerId },
                    { QStringLiteral("P_TEAM_ID"), teamId }, { QStringLiteral("P_TICKET_STATUS_ID"), statusId },
                    { QStringLiteral("P_TICKET_DATE"), ticketDate }, { QStringLiteral("P_PLAN_DATE"), planDate },
                    { QStringLiteral("P_PLAN_TIME_START"), planTimeStart },
                    { QStringLiteral("P_PLAN_TIME_END"), planTimeEnd }, { QStringLiteral("P_NOTICE"), notice } });
        }))
        return false;
    ticketId = id;
    return true;
}

bool TDMR::updateTicket(int ticketId, const QString &notice, int teamId, int statusId, const QString &planTimeEnd,
    const QString &planTimeStart, const QDate &planDate, const QDate &ticketDate,
    const std::function<bool()> &stillAsRead)
{
    // In a transaction of its own, so that a refusal leaves its reason for the window to tell.
    bool asRead = true;
    return runOwnTransaction([&] {
        if (stillAsRead) {
            // The ticket is held from the look until the commit (by its row on the server, by the write lock on the
            // embedded engine): another workplace storing it at the same moment waits, and then finds it changed.
            QVariantList ticket;
            StoredRow(QStringLiteral("ZOLT.TICKET"), QStringLiteral("TICKET_ID"), ticketId,
                { QStringLiteral("TICKET_ID") }, ticket);
            asRead = stillAsRead();
            if (!asRead)
                return;
        }
        requireTeam(*this, teamId);
        m_connection->Execute(
            QStringLiteral("update ZOLT.TICKET set TICKET_DATE = :P_TICKET_DATE, PLAN_DATE = :P_PLAN_DATE, "
                           "PLAN_TIME_START = :P_PLAN_TIME_START, PLAN_TIME_END = :P_PLAN_TIME_END, NOTICE = :P_NOTICE, "
                           "TICKET_STATUS_ID = :P_TICKET_STATUS_ID, TEAM_ID = :P_TEAM_ID where TICKET_ID = :P_TICKET_ID"),
            {{QStringLiteral("P_TICKET_DATE"), ticketDate},
             {QStringLiteral("P_PLAN_DATE"), planDate},
             {QStringLiteral("P_PLAN_TIME_START"), planTimeStart},
             {QStringLiteral("P_PLAN_TIME_END"), planTimeEnd},
             {QStringLiteral("P_NOTICE"), notice},
             {QStringLiteral("P_TICKET_STATUS_ID"), statusId},
             {QStringLiteral("P_TEAM_ID"), teamId},
             {QStringLiteral("P_TICKET_ID"), ticketId}});
    }) && asRead;
}

bool TDMR::TeamExists(int teamId)
{
    if (!m_connection->Connected())
        return false;
    try {
        const QVariant n = selectValue(QStringLiteral("select count(*) as QREC from ZOLT.TEAM where TEAM_ID = :P_TEAM_ID"),
                                       {{QStringLiteral("P_TEAM_ID"), teamId}});
        return !isNullValue(n) && n.toDouble() > 0;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}

// ---- Account numbers ----

QString TDMR::NextAccountNo()
{
    // The number every workplace would propose next, read where all of them write: a number kept per user
    // proposed accounts another operator had given already.
    qint64 greatest = 0;
    if (m_connection->Connected()) {
        try {
            QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select distinct ACCOUNT_NO from ZOLT.CUSTOMER"));
            while (q.next()) {
                const QString account = q.value(0).toString().trimmed();
                bool number = !account.isEmpty();
                for (const QChar c : account)
                    number = number && c >= u'0' && c <= u'9';
                // Fifteen digits at most, as the column holds: the greatest fits and one more does too.
                if (number && account.size() <= 15)
                    greatest = std::max(greatest, account.toLongLong());
            }
        } catch (const Exception &e) {
            platformLog(LogKind::Error, e.message());
        }
    }
    return QString::number(greatest + 1);
}

QString TDMR::FreeAccountNo(const QString &proposed)
{
    if (m_connection->Provider() == TADOConnection::TProvider::PostgreSQL)
        // Held to the transaction's end: a second store waits until this customer is committed, and then sees it.
        m_connection->SelectValue(QStringLiteral("select pg_advisory_xact_lock(:P_LOCK)"),
            { { QStringLiteral("P_LOCK"), AccountNumbersLock } });
    const QVariant holders = m_connection->SelectValue(
        QStringLiteral("select count(*) from ZOLT.CUSTOMER where ACCOUNT_NO = :P_ACCOUNT_NO"),
        { { QStringLiteral("P_ACCOUNT_NO"), proposed } });
    return isNullValue(holders) || holders.toDouble() == 0 ? proposed : NextAccountNo();
}

// ---- Customer code ----

QString TDMR::GetCustCode(const QVariant &houseId, const QString &flatNo)
{
    if (!m_connection->Connected())
        return QStringLiteral("0");
    try {
        QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select S.STREET_CODE, H.HOUSE_NO from ZOLT.HOUSE H "
                                                             "left join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
                                                             "where H.HOUSE_ID = :P_HOUSE_ID"),
                                              {{QStringLiteral("P_HOUSE_ID"), houseId}});
        if (!q.next())
            return QStringLiteral("0");
        return trimmedText(q.value(0)) + QLatin1Char('.') + trimmedText(q.value(1)) + QLatin1Char('.')
               + flatNo.trimmed();
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return QStringLiteral("0");
    }
}

void TDMR::RebuildStreetCustCodes(const QVariant &streetId)
{
    if (!m_connection->Connected())
        return;
    sendToMainWindow(AMShowAnimate);
    try {
        QList<QPair<QVariant, QString>> changes;
        {
            QSqlQuery q = m_connection->OpenQuery(
                QStringLiteral("select C.CUSTOMER_ID, C.CUST_CODE, S.STREET_CODE, H.HOUSE_NO, C.FLAT_NO "
                               "from ZOLT.CUSTOMER C join ZOLT.HOUSE H on H.HOUSE_ID = C.HOUSE_ID "
                               "join ZOLT.STREET S on S.STREET_ID = H.STREET_ID where H.STREET_ID = :P_STREET_ID"),
                {{QStringLiteral("P_STREET_ID"), streetId}});
            while (q.next()) {
                const QString code = q.value(2).toString() + QLatin1Char('.') + q.value(3).toString()
                                     + QLatin1Char('.') + q.value(4).toString() + QLatin1Char('.');
                if (isNullValue(q.value(1)) || q.value(1).toString() != code)
                    changes.append({q.value(0), code});
            }
        }
        for (const auto &[id, code] : changes)
            m_connection->Execute(QStringLiteral("update ZOLT.CUSTOMER set CUST_CODE = :P_CUST_CODE "
                                                 "where CUSTOMER_ID = :P_CUSTOMER_ID"),
                                  {{QStringLiteral("P_CUST_CODE"), code}, {kCustomer, id}});
        CommitWork();
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        rollbackQuietly();
    }
    sendToMainWindow(AMHideAnimate);
}

// ---- Lookups ----

int TDMR::GetFirstCustCodeWithDebt()
{
    if (!m_connection->Connected())
        return 0;
    try {
        const QVariant v = selectValue(QStringLiteral("select coalesce(min(CUSTOMER_ID), 0) as CUSTOMER_ID "
                                                      "from ZOLT.CUSTOMER where DEBT_SUM > 0"));
        return isNullValue(v) ? 0 : int(v.toDouble());
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return 0;
    }
}

double TDMR::GetFirstSubscrPaySum(const QDate &date)
{
    if (!m_connection->Connected())
        return 0;
    try {
        const QVariant v = selectValue(
            QStringLiteral("select max(T.TARIF_SUM) from ZOLT.TARIF T where T.DATE_FROM <= :P_DATE and T.DATE_TO >= :P_DATE "
                           "and T.SERV_ID = (select min(T2.SERV_ID) from ZOLT.TARIF T2 "
                           "where T2.DATE_FROM <= :P_DATE and T2.DATE_TO >= :P_DATE)"),
            {{QStringLiteral("P_DATE"), date}});
        return isNullValue(v) ? 0 : v.toDouble();
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return 0;
    }
}

namespace {

QString houseIdList(TADOConnection &connection, const QString &condition, const TParams &params)
{
    QString list = QStringLiteral("0");
    QSqlQuery q = connection.OpenQuery(QStringLiteral("select HOUSE_ID from ZOLT.HOUSE where ") + condition, params);
    while (q.next())
        if (!isNullValue(q.value(0)))
            list += QLatin1Char(',') + idText(q.value(0));
    return list;
}

} // namespace

QString TDMR::GetStreetHouseIds(const QVariant &streetId)
{
    if (!m_connection->Connected())
        return QStringLiteral("0");
    try {
        return houseIdList(*m_connection, QStringLiteral("STREET_ID = :P_STREET_ID"),
                           {{QStringLiteral("P_STREET_ID"), streetId}});
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return QStringLiteral("0");
    }
}

QString TDMR::GetHouseIdsByNo(const QString &houseNo)
{
    if (!m_connection->Connected())
        return QStringLiteral("0");
    try {
        return houseIdList(*m_connection, QStringLiteral("HOUSE_NO = :P_HOUSE_NO"),
                           {{QStringLiteral("P_HOUSE_NO"), houseNo}});
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return QStringLiteral("0");
    }
}

QString TDMR::GetHouseId(const QVariant &streetId, const QString &houseNo)
{
    if (!m_connection->Connected())
        return QStringLiteral("0");
    try {
        const QVariant v = selectValue(QStringLiteral("select HOUSE_ID from ZOLT.HOUSE where STREET_ID = :P_STREET_ID "
                                                      "and HOUSE_NO = :P_HOUSE_NO"),
                                       {{QStringLiteral("P_STREET_ID"), streetId}, {QStringLiteral("P_HOUSE_NO"), houseNo}});
        return isNullValue(v) ? QStringLiteral("0") : idText(v);
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return QStringLiteral("0");
    }
}

int TDMR::GetClientInfo(const QString &accountNo, QString &info)
{
    int id = -1;
    if (!m_connection->Connected())
        return id;
    try {
        QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select CUSTOMER_ID, SURNAME, INITIALS from ZOLT.CUSTOMER "
                                                             "where ACCOUNT_NO = :P_ACCOUNT_NO order by CUSTOMER_ID"),
                                              {{QStringLiteral("P_ACCOUNT_NO"), accountNo}});
        while (q.next()) {
            id = int(q.value(0).toDouble());
            info = q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
        }
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        id = -1;
    }
    return id;
}

QString TDMR::GetServDescr(const QVariant &servId)
{
    if (!m_connection->Connected())
        return {};
    try {
        const QVariant v = selectValue(QStringLiteral("select SERV_DESCR from ZOLT.SERV where SERV_ID = :P_SERV_ID"),
                                       {{QStringLiteral("P_SERV_ID"), servId}});
        return isNullValue(v) ? QString() : v.toString();
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return {};
    }
}

bool TDMR::MoreThenOneServ()
{
    if (!m_connection->Connected())
        return false;
    try {
        // The packages the picker lists: the guide stores -1 as a top-level service's parent (older rows null).
        const QVariant n = selectValue(QStringLiteral("select count(*) as QREC from ZOLT.SERV where SERVTYPE_ID <= 0 "
                                                      "and (CHILDSERV_ID is null or CHILDSERV_ID = -1) "
                                                      "and SERV_ID <> -1"));
        return !isNullValue(n) && n.toDouble() > 1;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}

bool TDMR::GetCust_PropList(QStringList &list)
{
    list.clear();
    if (!m_connection->Connected())
        return false;
    try {
        QSqlQuery q = m_connection->OpenQuery(QStringLiteral("select distinct trim(CUST_PROP) as CUST_PROP from "
                                                             "ZOLT.CUSTOMER union select CUST_PROP_ID as CUST_PROP "
                                                             "from ZOLT.CUST_PROP"));
        while (q.next())
            list << q.value(0).toString();
        return true;
    } catch (const Exception &e) {
        platformLog(LogKind::Error, e.message());
        return false;
    }
}
