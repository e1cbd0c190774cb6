/*
 * Payment-document rules as free functions over QVariant values, called by the windows before and
 * inside a post. The checks return a message that is empty on success, and CheckPaymentValues also
 * names the first failing field. Writes go through the global DMR. DeletePayment runs one
 * transaction that rereads the stored payment, deletes it and calls QueuePaymentChange. That
 * function rejects an unagreed closed month and queues the customers' debts for recalculation. The
 * statement functions return SQL text; only CustPaymentsStatement builds it from its arguments.
 */
#include "uPayDoc.h"

#include "AdoConnection.h"
#include "ClosedMonthsAnswer.h"
#include "DbSchema.h"
#include "Formats.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uCommon.h"

#include <cmath>
#include <optional>

TPayDocCommission PayDocCommission(double docSum, double leakPrc, double taxPrc)
{
    TPayDocCommission c;
    // Example: a total of 1000 at 2% gives leakTax 20. With taxPrc 20 and rounding to kopecks, tax
    // is 20 * 20 / 120 = 3.33 and leak is 16.67. The VAT is taken out of a sum that already
    // contains it, hence the divisor taxPrc + 100.
    c.leakTax = RoundMoney(docSum / 100.0 * leakPrc);
    // A taxPrc of -100 would divide by zero; tax is then 0 and leak equals leakTax.
    c.tax = taxPrc + 100.0 == 0 ? 0 : RoundMoney(taxPrc * c.leakTax / (taxPrc + 100.0));
    // Taken as the difference of the two rounded amounts, so tax and leak are not rounded
    // separately from docSum.
    c.leak = RoundMoney(c.leakTax - c.tax);
    return c;
}

bool WidenPeriodFor(const QDate &docDate, QDate &from, QDate &to)
{
    if (!docDate.isValid())
        return false;
    bool widened = false;
    if (docDate < from) {
        from = docDate;
        widened = true;
    }
    // Example: a period of 01.03 to 31.03 and a document of 05.04 moves only `to` and returns
    // true.
    if (docDate > to) {
        to = docDate;
        widened = true;
    }
    return widened;
}

QString PayDocHeaderError(const QString &docNo)
{
    return docNo.trimmed().isEmpty() ? QStringLiteral("Не введен № документа") : QString();
}

QString PayDocDateError(const QVariant &docDate)
{
    return isNullValue(docDate) ? QStringLiteral("Не введена дата документа") : QString();
}

QString PayDocSumError(const QVariant &docSum)
{
    if (isNullValue(docSum))
        return QStringLiteral("Не введена сумма документа");
    const double sum = docSum.toDouble();
    return KeepsEveryKopeck(sum)
        ? QString()
        : QStringLiteral("Сумма документа больше, чем помещается в базе: %1").arg(FloatToStr(sum));
}

QString PaymentDateMissingText()
{
    return QStringLiteral("Не введена дата платежа");
}

QString PaymentSumTooLargeError(double sum)
{
    return KeepsEveryKopeck(sum)
        ? QString()
        : QStringLiteral("Сумма платежа больше, чем помещается в базе: %1").arg(FloatToStr(sum));
}

QString PaySourceError(TDM *dm, const QVariant &paySourceId, const QVariant &storedPaySourceId)
{
    // 0 is the registers' source and what a new typed document starts with: a typed payment names one of its own,
    // while a register's document, corrected, keeps the source it was stored under.
    const bool keptRegisters = !isNullValue(storedPaySourceId) && !storedPaySourceId.toString().trimmed().isEmpty()
        && storedPaySourceId.toLongLong() == DbSchema::RegisterPaySourceId;
    // Short-circuit order makes IsReferenced query the database only after the cheaper tests pass.
    // Example: a stored register document corrected with the registers' source passes, but a new
    // document left at that source is refused.
    if (isNullValue(paySourceId) || paySourceId.toString().trimmed().isEmpty()
        || (paySourceId.toLongLong() == DbSchema::RegisterPaySourceId && !keptRegisters)
        || !dm->IsReferenced(QStringLiteral("PAYSOURCE_ID"), QStringLiteral("PAYSOURCE"), paySourceId))
        return QStringLiteral("Не выбран источник платежа");
    return {};
}

TPaymentField CheckPaymentValues(
    const QVariant &customerId, const QVariant &payDate, const QVariant &sum, const QVariant &servId, QString &message)
{
    // Payer and sum count as missing when zero, not only when absent. The date and kind are tested
    // for presence only.
    auto emptyOrZero = [](const QVariant &v) { return !v.isValid() || v.isNull() || v.toDouble() == 0; };
    if (emptyOrZero(customerId)) {
        message = QStringLiteral("Не выбран плательщик");
        return TPaymentField::Payer;
    }
    if (isNullValue(payDate)) {
        message = PaymentDateMissingText();
        return TPaymentField::Date;
    }
    if (emptyOrZero(sum)) {
        message = QStringLiteral("Не введена сумма платежа");
        return TPaymentField::Sum;
    }
    // The assignment inside the if leaves message empty when the sum fits, and the checks go on to
    // the kind.
    if (message = PaymentSumTooLargeError(sum.toDouble()); !message.isEmpty())
        return TPaymentField::Sum;
    if (!servId.isValid() || servId.isNull()) {
        message = QStringLiteral("Не выбран вид платежа");
        return TPaymentField::Kind;
    }
    // Clears a message left in the caller's string from an earlier call.
    message.clear();
    return TPaymentField::None;
}

bool PayDocDeletable(TDM *dm, const QVariant &payDocId, QString &warning)
{
    if (!dm->IsReferenced(QStringLiteral("PAY_DOC_ID"), QStringLiteral("PAYMENT"), payDocId))
        return true;
    warning = TDMR::PayDocWithPaymentsRefusal();
    return false;
}

void QueuePaymentChange(TDM *dm, const QVariant &oldCustomerId, const QVariant &oldDate, const QVariant &newCustomerId,
    const QVariant &newDate)
{
    const std::optional<QDate> before = GivenDate(oldDate);
    const std::optional<QDate> after = GivenDate(newDate);
    QVariant from = newDate;
    // `from` is the earlier of the given dates. Example: a payment moved from 10.02 to 05.03 is
    // queued from 10.02; one moved from 05.03 to 10.02 is also queued from 10.02; a deleted one,
    // having no new date, is queued from its old date.
    if (before && (!after || *before < *after))
        from = oldDate;
    const bool hadCustomer = oldCustomerId.isValid() && !oldCustomerId.isNull();
    const bool hasCustomer = newCustomerId.isValid() && !newCustomerId.isNull();
    // With no customer on either side nothing is checked or queued.
    if (!hadCustomer && !hasCustomer)
        return;
    // Against the month open now, read in the caller's transaction.
    const QDate open = DMR->OpenMonthInTransaction(dm->AccDate(), false);
    // A payment moved in a closed month nobody was asked about is not stored: its months would stay as closed.
    const QDate day = ColumnDate(from);
    const QDate agreed = DMR->AgreedClosedMonthsFrom();
    // Example: with agreement from 01.02, a day of 15.03 passes. A day of 10.01, or any valid day
    // without an agreement, goes to RefuseUnaskedClosedMonths.
    if (day.isValid() && !(agreed.isValid() && agreed <= StartOfMonth(day)))
        RefuseUnaskedClosedMonths(*DMR, day);
    // The old customer is queued only when the payment changed hands; otherwise the queue below
    // covers the one customer.
    if (hadCustomer && oldCustomerId.toLongLong() != newCustomerId.toLongLong())
        DMR->QueueInvalidCustDebt(oldCustomerId, from, open);
    if (hasCustomer)
        DMR->QueueInvalidCustDebt(newCustomerId, from, open);
}

bool StoredPayment(const QVariant &paymentId, QVariant &customerId, QVariant &payDate)
{
    return DMR->StoredCustomerDay(QStringLiteral("ZOLT.PAYMENT"), QStringLiteral("PAYMENT_ID"), paymentId,
        QStringLiteral("PAY_DATE"), customerId, payDate);
}

bool DeletePayment(TDM *dm, const QVariant &paymentId, QString &error, const TClosedMonthsAnswer *answer)
{
    if (DMR->runOwnTransaction([&] {
            // The customer and the day the payment holds now, not the ones the window read: another workplace may
            // have moved it since. A payment deleted there already leaves nothing to do.
            QVariant customerId, payDate;
            if (!StoredPayment(paymentId, customerId, payDate))
                return;
            // Without `answer`, the only closed-month check left is the one inside
            // QueuePaymentChange.
            if (answer)
                RequireClosedMonthsAnswered(*DMR, *answer);
            DMR->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYMENT where PAYMENT_ID = :P_PAYMENT_ID"),
                ParamsOf({ { QStringLiteral("P_PAYMENT_ID"), paymentId } }));
            // Null new values queue only the stored customer, from the stored day.
            QueuePaymentChange(dm, customerId, payDate, QVariant(), QVariant());
        }))
        return true;
    error = DMR->LastCommandError();
    return false;
}

QString PayDocStatement()
{
    // The left join keeps a document without payments, whose sum COALESCE makes 0, so its
    // difference is its whole total. Example: a total of 100 with payments of 60 and 40 gives 0.
    // Casting to numeric before rounding to 2 drops the float remainder of the subtraction.
    return QStringLiteral(
        "select M.PAY_DOC_ID, M.PAYSOURCE_ID, M.PAY_DOC_NO, M.PAY_DOC_DATE, M.PAY_DOC_SUM, M.NOTICE, "
        "round(cast(M.PAY_DOC_SUM - M.FULL_PAY_SUM as numeric), 2) as SUM_DIFFERENCE from "
        "(select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, D.PAY_DOC_SUM, D.NOTICE, "
        "COALESCE(sum(P.PAY_SUM), 0) as FULL_PAY_SUM from ZOLT.PAY_DOC D "
        "left join ZOLT.PAYMENT P on D.PAY_DOC_ID = P.PAY_DOC_ID "
        "where D.PAY_DOC_DATE >= :P_DATE_FROM and D.PAY_DOC_DATE < :P_DATE_TO "
        "group by D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, D.PAY_DOC_SUM, D.NOTICE) M");
}

QString PayDocPaymentStatement()
{
    return QStringLiteral(
        "select &idx1 P.CUSTOMER_ID, P.SERV_ID, P.PAYMENT_ID, P.PAY_DOC_ID, P.PAY_DATE, P.PAY_SUM, P.NOTICE, "
        "CS.ACCOUNT_NO, CS.CUST_CODE, CONCAT(CS.ACCOUNT_NO, ' ', CS.SURNAME, ' ', CS.INITIALS) as CUST_DESCR, "
        "CS.DEBT_SUM, CS.CUST_STATE_DESCR, S.STREET_NAME, "
        "CONCAT(S.STREET_NAME, '  д.', H.HOUSE_NO, ' кв.', CS.FLAT_NO) as HOUSE_INFO, SV.SERV_DESCR "
        "from ZOLT.PAYMENT P join ZOLT.CUSTOMER CS on CS.CUSTOMER_ID = P.CUSTOMER_ID "
        "left join ZOLT.HOUSE H on H.HOUSE_ID = CS.HOUSE_ID left join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
        "left join ZOLT.SERV SV on SV.SERV_ID = P.SERV_ID where P.PAY_DOC_ID = :p1 order by P.PAYMENT_ID");
}

QString PayersStatement()
{
    // Only customers with VALID_TO after :P_NOW are offered. Padding the account number to 15 puts
    // 99 before 100. The phone part is added only when a number is stored.
    return QStringLiteral(
        "select CS.CUSTOMER_ID, CS.ACCOUNT_NO as C_ACCOUNT_NO, CONCAT(CS.SURNAME, ' ', CS.INITIALS) as C_SURNAME, "
        "CONCAT(CS.ACCOUNT_NO, ' ', CS.SURNAME, ' ', CS.INITIALS, "
        "case when CS.PHONE_NO is null then '' else CONCAT('  т.', CS.PHONE_NO) end) as CUST_DESCR, "
        "CS.CUST_CODE, CS.HOUSE_ID, CS.DEBT_SUM, CS.CUST_STATE_DESCR, "
        "CONCAT(S.STREET_NAME, '  д.', H.HOUSE_NO, ' кв.', CS.FLAT_NO) as HOUSE_INFO "
        "from ZOLT.CUSTOMER CS join ZOLT.HOUSE H on CS.HOUSE_ID = H.HOUSE_ID "
        "join ZOLT.STREET S on H.STREET_ID = S.STREET_ID where CS.VALID_TO > :P_NOW "
        "order by LPAD(CS.ACCOUNT_NO, 15, ' ')");
}

QString PaymentKindsStatement()
{
    return QStringLiteral("select SERV_ID, SERV_DESCR from ZOLT.SERV");
}

QString PaymentServicesStatement()
{
    // Unlike PaymentKindsStatement, leaves out ids of 0 and below.
    return QStringLiteral("select SERV_ID, SERV_DESCR from ZOLT.SERV where SERV_ID > 0");
}

QString PaySourceLookupStatement()
{
    return QStringLiteral("select PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC from ZOLT.PAYSOURCE");
}

QString PaymentsByServStatement()
{
    // A customer of a house outside AREA_ID 1 gets '.' and the area id after the account number:
    // account 123 in area 2 reads 123.2.
    return QStringLiteral(
        "select D.PAY_DOC_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, C.CUSTOMER_ID, C.CUST_DESCR, P.PAY_DATE, P.PAY_SUM "
        "from ZOLT.PAY_DOC D join ZOLT.PAYMENT P on D.PAY_DOC_ID = P.PAY_DOC_ID "
        "join (select CS.CUSTOMER_ID, CONCAT(case when H.AREA_ID = 1 then CS.ACCOUNT_NO "
        "else CONCAT(CS.ACCOUNT_NO, '.', CAST(H.AREA_ID as varchar(10))) end, ' ', CS.SURNAME, ' ', CS.INITIALS) "
        "as CUST_DESCR from ZOLT.CUSTOMER CS join ZOLT.HOUSE H on H.HOUSE_ID = CS.HOUSE_ID "
        "join ZOLT.STREET S on H.STREET_ID = S.STREET_ID) C on P.CUSTOMER_ID = C.CUSTOMER_ID "
        "where P.SERV_ID = :P_Serv_Id and D.PAY_DOC_DATE >= :PeriodFrom and D.PAY_DOC_DATE < :PeriodTo "
        "order by D.PAY_DOC_DATE, C.CUST_DESCR");
}

QString CustPaymentsStatement(const QDate &from, const QDate &to, bool channelFilter, const QVariant &paySourceId)
{
    // The last day counts whole: a payment made in its afternoon belongs to the period.
    const std::optional<QDate> start = GivenDate(from);
    const std::optional<QDate> end = GivenDate(to);
    // '(0=0)' holds for every row, so the channel filter can always follow with ' and'. Example:
    // 01.03 to 31.03 gives PAY_DATE >= 01.03 and < 01.04. A start without an end leaves the range
    // unfiltered.
    QString range = QStringLiteral("(0=0)");
    if (end && start)
        range = QStringLiteral("(VP.PAY_DATE >= %1 and VP.PAY_DATE < %2)")
                    .arg(DateToSqlLiteral(*start), DateToSqlLiteral(end->addDays(1)));
    else if (end)
        range = QStringLiteral("(VP.PAY_DATE < %1)").arg(DateToSqlLiteral(end->addDays(1)));
    QString sql = QStringLiteral("select VP.* from ZOLT.V_CUST_PAYMENTS VP where ") + range;
    if (channelFilter && paySourceId.isValid() && !paySourceId.isNull())
        sql += QStringLiteral(" and VP.PAYSOURCE_ID=") + QString::number(paySourceId.toLongLong());
    return sql;
}
