#include "uServTarifs.h"

#include "ClosedMonthsAnswer.h"
#include "Exceptions.h"
#include "Formats.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "PriceQueue.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uLog.h"

#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace {

QVariant selectValue(TDMR *dmr, const QString &text, const TParams &params)
{
    return dmr->dbConnection()->SelectValue(text, params);
}

QDate dateOf(const QVariant &v)
{
    return isNullValue(v) ? QDate() : v.toDateTime().date();
}

// Holds the service till the end of the open transaction (the write lock holds it on the embedded engine), so that
// another workplace changing its tariffs waits for this one.
void holdService(TADOConnection *db, const QVariant &servId)
{
    if (db->Provider() == TADOConnection::TProvider::PostgreSQL)
        db->OpenQuery(QStringLiteral("select SERV_ID from ZOLT.SERV where SERV_ID = :P_SERV_ID for update"),
            { { QStringLiteral("P_SERV_ID"), servId } });
}

// Runs `work` in a transaction of its own; false with the text `work` refuses with, or `failed` and the database's
// reason, in `error`, nothing of `work` kept.
bool inOwnTransaction(TDMR *dmr, const QString &failed, QString &error, const std::function<QString()> &work)
{
    QString refusal;
    const bool done = dmr->runOwnTransaction([&] {
        refusal = work();
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    });
    if (done)
        error.clear();
    else if (!refusal.isEmpty())
        error = refusal;
    else
        error = failed
            + (dmr->LastCommandError().isEmpty() ? QStringLiteral("база данных не ответила") : dmr->LastCommandError());
    return done;
}

// The days between a service's tariffs that no tariff prices, as julian day ranges in start order.
using TarifDayRanges = QList<QPair<qint64, qint64>>;

TarifDayRanges unpricedDaysBetween(TarifDayRanges priced)
{
    std::sort(priced.begin(), priced.end());
    TarifDayRanges gaps;
    if (priced.isEmpty())
        return gaps;
    qint64 end = priced.first().second;
    for (const auto &[from, to] : priced) {
        if (from > end + 1)
            gaps.append({ end + 1, from - 1 });
        end = std::max(end, to);
    }
    return gaps;
}

// The first stretch of days that a tariff moved to `from`..`to` leaves without a price between the service's
// tariffs while one priced them before: every subscriber would have those days for nothing. Stretches the service
// had without a price already are no refusal of this correction. Empty when there is none.
QPair<QDate, QDate> daysLeftUnpriced(TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const QDate &from,
    const QDate &to)
{
    TarifDayRanges before, after;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select TARIF_ID, DATE_FROM, DATE_TO from ZOLT.TARIF where SERV_ID = :P_SERV_ID"),
        { { QStringLiteral("P_SERV_ID"), servId } });
    while (q.next()) {
        const QDate f = dateOf(q.value(1)), t = dateOf(q.value(2));
        if (!f.isValid() || !t.isValid() || t < f)
            continue;
        before.append({ f.toJulianDay(), t.toJulianDay() });
        if (q.value(0).toLongLong() != tarifId.toLongLong())
            after.append({ f.toJulianDay(), t.toJulianDay() });
    }
    after.append({ from.toJulianDay(), to.toJulianDay() });
    const TarifDayRanges had = unpricedDaysBetween(before);
    for (auto [first, last] : unpricedDaysBetween(after)) {
        // What is left of the stretch once the days that had no price before are taken out of it.
        for (const auto &[hadFirst, hadLast] : had) {
            if (hadLast < first || hadFirst > last)
                continue;
            if (hadFirst <= first)
                first = hadLast + 1;
            else {
                last = hadFirst - 1;
                break;
            }
        }
        if (first <= last)
            return { QDate::fromJulianDay(first), QDate::fromJulianDay(last) };
    }
    return {};
}

// The answer a change is stored on when it reprices from `repriced`: a day in an earlier month than the one the
// operator was asked about (another workplace changed the service's tariffs meanwhile) was not agreed to.
TClosedMonthsAnswer servTarifAnswerFrom(const TClosedMonthsAnswer &answer, const QDate &repriced)
{
    TClosedMonthsAnswer effective = answer;
    if (repriced.isValid() && (!answer.day.isValid() || StartOfMonth(repriced) < StartOfMonth(answer.day))) {
        effective.day = repriced;
        effective.agreed = false;
    }
    return effective;
}

// The last tariff of the service (its start) and the one before it (its end).
struct TLastTarifs
{
    QVariant lastId, previousId;
    QDate lastFrom, previousTo;
};

TLastTarifs lastTarifsOf(TDMR *dmr, const QVariant &servId)
{
    TLastTarifs found;
    QSqlQuery q = dmr->dbConnection()->OpenQuery(
        QStringLiteral("select TARIF_ID, DATE_FROM, DATE_TO from ZOLT.TARIF where SERV_ID = :P_SERV_ID "
                       "and DATE_FROM is not null order by DATE_FROM desc, TARIF_ID desc"),
        { { QStringLiteral("P_SERV_ID"), servId } });
    if (q.next()) {
        found.lastId = q.value(0);
        found.lastFrom = dateOf(q.value(1));
    }
    if (q.next()) {
        found.previousId = q.value(0);
        found.previousTo = dateOf(q.value(2));
    }
    return found;
}

} // namespace

QDate FirstDayRepricedByNewTarif(TDMR *dmr, const QVariant &servId, const QDate &dateFrom)
{
    const QDate lastTo = dateOf(selectValue(dmr,
        QStringLiteral("select DATE_TO from ZOLT.TARIF where SERV_ID = :P_SERV_ID and DATE_FROM = "
                       "(select max(DATE_FROM) from ZOLT.TARIF where SERV_ID = :P_SERV_ID) order by TARIF_ID desc"),
        { { QStringLiteral("P_SERV_ID"), servId } }));
    // A last price that ended before the new one starts is carried on up to it.
    if (dateFrom.isValid() && lastTo.isValid() && lastTo.addDays(1) < dateFrom)
        return lastTo.addDays(1);
    return dateFrom;
}

QDate FirstDayRepricedByDeletingLastTarif(TDMR *dmr, const QVariant &servId)
{
    const TLastTarifs last = lastTarifsOf(dmr, servId);
    // The tariff before it is reopened from the day after its end, which lies before the deleted one's start when
    // the two were not consecutive.
    if (last.previousTo.isValid() && last.lastFrom.isValid() && last.previousTo.addDays(1) < last.lastFrom)
        return last.previousTo.addDays(1);
    return last.lastFrom;
}

const char *const ServiceWithTarifsRefusal = "Данный пакет услуг удалить нельзя, т.к. он содержит тарифы";

QVariant LastTarifId(TDMR *dmr, const QVariant &servId)
{
    const QVariant id = selectValue(dmr,
        QStringLiteral("select TARIF_ID from ZOLT.TARIF where SERV_ID = :P_SERV_ID and DATE_FROM = "
                       "(select max(DATE_FROM) from ZOLT.TARIF where SERV_ID = :P_SERV_ID) order by TARIF_ID desc"),
        { { QStringLiteral("P_SERV_ID"), servId } });
    return isNullValue(id) ? QVariant() : QVariant(id.toInt());
}

bool AddServiceTarif(TDMR *dmr, const QVariant &servId, const QVariant &previousTarifId, const QDate &dateFrom,
    double sum, int &tarifId, QString &error, const TClosedMonthsAnswer *answer)
{
    error.clear();
    const QString wrongDate = QStringLiteral("Не верная дата: ") + DateToStr(DateToDayCount(dateFrom));
    if (!dateFrom.isValid()) {
        error = QStringLiteral("Не введена дата начала тарифа");
        return false;
    }
    if (!isNullValue(previousTarifId)) {
        const QDate previousStart = dateOf(selectValue(dmr,
            QStringLiteral("select DATE_FROM from ZOLT.TARIF where TARIF_ID = :P_TARIF_ID"),
            { { QStringLiteral("P_TARIF_ID"), previousTarifId } }));
        if (previousStart.isValid() && dateFrom <= previousStart) {
            error = wrongDate;
            return false;
        }
    }
    if (!dmr->AddTarif(servId, previousTarifId, dateFrom, sum, tarifId, answer)) {
        const QString reason = dmr->LastCommandError();
        error = QStringLiteral("Тариф не записан: ")
            + (reason.isEmpty() ? QStringLiteral("база данных его не приняла") : reason);
        return false;
    }
    return true;
}

QString TarifSumError(const QVariant &sum)
{
    if (isNullValue(sum))
        return QStringLiteral("Не введена сумма тарифа");
    const double v = sum.toDouble();
    if (!KeepsEveryKopeck(v))
        return QStringLiteral("Сумма тарифа больше, чем помещается в базе: %1").arg(FloatToStr(v));
    if (v < 0)
        return QStringLiteral("Сумма тарифа не может быть отрицательной");
    return {};
}

QString CorrectedTarifError(
    TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const QVariant &dateFrom, const QVariant &dateTo)
{
    const QDate from = dateOf(dateFrom), to = dateOf(dateTo);
    if (!from.isValid())
        return QStringLiteral("Не введена дата начала тарифа");
    if (!to.isValid())
        return QStringLiteral("Не введена дата окончания тарифа");
    const auto shown = [](const QDate &d) { return DateToStr(DateToDayCount(d)); };
    if (to < from)
        return QStringLiteral("Не верная дата: тариф заканчивается %1, раньше, чем начинается (%2)")
            .arg(shown(to), shown(from));
    QSqlQuery other = dmr->dbConnection()->OpenQuery(
        QStringLiteral(
            "select DATE_FROM, DATE_TO from ZOLT.TARIF where SERV_ID = :P_SERV_ID and TARIF_ID <> :P_TARIF_ID "
            "and DATE_FROM <= :P_DATE_TO and DATE_TO >= :P_DATE_FROM order by DATE_FROM"),
        { { QStringLiteral("P_SERV_ID"), servId }, { QStringLiteral("P_TARIF_ID"), tarifId },
            { QStringLiteral("P_DATE_TO"), QDateTime(to, QTime(0, 0)) },
            { QStringLiteral("P_DATE_FROM"), QDateTime(from, QTime(0, 0)) } });
    if (other.next())
        return QStringLiteral("Не верная дата: тариф с %1 по %2 пересекается с тарифом с %3 по %4")
            .arg(shown(from), shown(to), shown(dateOf(other.value(0))), shown(dateOf(other.value(1))));
    other.finish();
    return CorrectedTarifGapError(dmr, servId, tarifId, dateFrom, dateTo);
}

QString CorrectedTarifGapError(
    TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const QVariant &dateFrom, const QVariant &dateTo)
{
    const QDate from = dateOf(dateFrom), to = dateOf(dateTo);
    if (!from.isValid() || !to.isValid() || to < from)
        return {};
    const auto shown = [](const QDate &d) { return DateToStr(DateToDayCount(d)); };
    if (const auto [first, last] = daysLeftUnpriced(dmr, servId, tarifId, from, to); first.isValid())
        return QStringLiteral("Не верная дата: дни с %1 по %2 остались бы без тарифа").arg(shown(first), shown(last));
    return {};
}

QDate FirstRepricedDay(const TTarifTerms &before, const TTarifTerms &after)
{
    const QDate fromBefore = dateOf(before.dateFrom), fromAfter = dateOf(after.dateFrom);
    if (RoundCents(before.sum) != RoundCents(after.sum) || fromBefore != fromAfter) {
        if (!fromBefore.isValid() || !fromAfter.isValid())
            return fromBefore.isValid() ? fromBefore : fromAfter;
        return std::min(fromBefore, fromAfter);
    }
    const QDate toBefore = dateOf(before.dateTo), toAfter = dateOf(after.dateTo);
    if (toBefore == toAfter || !toBefore.isValid() || !toAfter.isValid())
        return {};
    return std::min(toBefore, toAfter).addDays(1);
}

bool StoreCorrectedTarif(TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const TTarifTerms &shown,
    const TTarifTerms &corrected, QString &error, const TClosedMonthsAnswer *answer)
{
    TADOConnection *db = dmr->dbConnection();
    return inOwnTransaction(dmr, QStringLiteral("Тариф не записан: "), error, [&]() -> QString {
        holdService(db, servId);
        QVariantList stored;
        if (!dmr->StoredRow(QStringLiteral("ZOLT.TARIF"), QStringLiteral("TARIF_ID"), tarifId,
                { QStringLiteral("TARIF_SUM"), QStringLiteral("DATE_FROM"), QStringLiteral("DATE_TO") }, stored))
            return QStringLiteral("Тариф не записан: тариф удален на другом рабочем месте");
        if (qAbs(stored[0].toDouble() - shown.sum) >= 0.00005 || dateOf(stored[1]) != dateOf(shown.dateFrom)
            || dateOf(stored[2]) != dateOf(shown.dateTo))
            return QStringLiteral("Тариф не записан: тариф изменен на другом рабочем месте");
        if (QString refusal = CorrectedTarifError(dmr, servId, tarifId, corrected.dateFrom, corrected.dateTo);
            !refusal.isEmpty())
            return refusal;
        // The tariff is stored as it was shown: the days it reprices are those the operator was asked about.
        const QDate repriced = FirstRepricedDay(shown, corrected);
        if (answer)
            RequireClosedMonthsAnswered(*dmr, servTarifAnswerFrom(*answer, repriced));
        const auto day = [](const QVariant &d) { return QDateTime(dateOf(d), QTime(0, 0)); };
        db->Execute(QStringLiteral("update ZOLT.TARIF set DATE_FROM = :P_DATE_FROM, DATE_TO = :P_DATE_TO, "
                                   "TARIF_SUM = :P_TARIF_SUM where TARIF_ID = :P_TARIF_ID"),
            { { QStringLiteral("P_DATE_FROM"), day(corrected.dateFrom) },
                { QStringLiteral("P_DATE_TO"), day(corrected.dateTo) },
                { QStringLiteral("P_TARIF_SUM"), corrected.sum }, { QStringLiteral("P_TARIF_ID"), tarifId } });
        QueueCustomersPricedBy(*dmr, servId, repriced);
        return {};
    });
}

void RecalcDebtsAfterTarifChange()
{
    if (!DMR || !DMR->dbConnection()->Connected())
        return;
    // Read as the database holds them, not from the configuration row a window may be editing.
    const QVariant debtMode = DMR->dbConnection()->SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG"));
    DMR->CheckInvalidCustDebt(isNullValue(debtMode) ? 0 : debtMode.toInt(), DMR->AccDate());
}

bool DeleteServiceWithoutTarifs(TDMR *dmr, const QVariant &servId, QString &error)
{
    TADOConnection *db = dmr->dbConnection();
    return inOwnTransaction(dmr, QStringLiteral("Услуга не удалена: "), error, [&]() -> QString {
        holdService(db, servId);
        if (dmr->GetRefCount(QStringLiteral("SERV_ID"), QStringLiteral("TARIF"), servId))
            return QString::fromUtf8(ServiceWithTarifsRefusal);
        db->Execute(QStringLiteral("delete from ZOLT.SERV where SERV_ID = :P_SERV_ID"),
            { { QStringLiteral("P_SERV_ID"), servId } });
        return {};
    });
}

bool DeleteLastTarif(TDMR *dmr, const QVariant &servId, const QVariant &confirmedTarifId, QString &error,
    const TClosedMonthsAnswer *answer)
{
    error.clear();
    TADOConnection *db = dmr->dbConnection();
    const bool own = !db->InTransaction();
    try {
        if (own)
            db->BeginTrans();
        // The service is held until the commit (the write lock holds it on the embedded engine), so that the last
        // tariff read here is still the last when it is deleted: another workplace may have added or deleted one
        // since the operator was shown the tariff asked about.
        holdService(db, servId);
        const QVariant last = LastTarifId(dmr, servId);
        if (isNullValue(last) || last.toInt() != confirmedTarifId.toInt())
            throw EDatabaseError(QStringLiteral("тарифы услуги изменены на другом рабочем месте"));
        // The tariff before it prices the deleted one's days from its start on, and from the day after its own end
        // when that lies earlier.
        const QDate repriced = FirstDayRepricedByDeletingLastTarif(dmr, servId);
        if (answer)
            RequireClosedMonthsAnswered(*dmr, servTarifAnswerFrom(*answer, repriced));
        db->Execute(QStringLiteral("delete from ZOLT.TARIF where TARIF_ID = :P_TARIF_ID"),
            { { QStringLiteral("P_TARIF_ID"), last } });
        const QVariant previous = LastTarifId(dmr, servId);
        if (!isNullValue(previous))
            db->Execute(QStringLiteral("update ZOLT.TARIF set DATE_TO = :P_DATE_TO where TARIF_ID = :P_TARIF_ID"),
                { { QStringLiteral("P_DATE_TO"), QDateTime(TDMR::OpenEndDate(), QTime(0, 0)) },
                    { QStringLiteral("P_TARIF_ID"), previous } });
        QueueCustomersPricedBy(*dmr, servId, repriced);
        if (own)
            db->CommitTrans();
        return true;
    } catch (const Exception &e) {
        if (own && db->InTransaction())
            db->RollbackTrans();
        error = QStringLiteral("Тариф не удален: ") + e.message();
        LogError(error);
        return false;
    }
}

TNewServiceDefaults NewServiceDefaults(TDM *dm, const QVariant &selectedPackageId)
{
    TNewServiceDefaults d;
    d.servId = int(dm->GetNextNo(QStringLiteral("SERV_ID"), QStringLiteral("ZOLT.SERV")));
    d.dtvPackageCode = int(dm->GetNextNo(QStringLiteral("DTV_PACKAGE_CODE"), QStringLiteral("ZOLT.SERV")));
    d.servPackageId = isNullValue(selectedPackageId)
        ? int(dm->GetMinId(QStringLiteral("SERV_PACKAGE_ID"), QStringLiteral("ZOLT.SERV_PACKAGE")))
        : selectedPackageId.toInt();
    d.servTypeId = int(dm->GetMinId(QStringLiteral("SERVTYPE_ID"), QStringLiteral("ZOLT.SERVTYPE")));
    return d;
}

bool ServTypeHasParent(int servTypeId)
{
    return servTypeId != 0 && servTypeId != 1;
}
