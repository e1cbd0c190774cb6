#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class TDM;
class TDMR;
struct TClosedMonthsAnswer;

// The rules of a service's tariffs, without widgets: a service's tariffs are consecutive periods, the last one
// open-ended, and every change of the chain is one transaction.

// The service's last tariff (the latest start); null when it has none.
QVariant LastTarifId(TDMR *dmr, const QVariant &servId);

// Adds the service's tariff from `dateFrom` after `previousTarifId` (null for the first), ending the previous one
// on the day before. A start on or before the previous tariff's start is refused with "Не верная дата: " and the
// date; a refusal by the database changes nothing either and names the database's reason. False with the reason
// in `error`.
// With `answer`, a tariff that would reprice a closed month the operator did not agree to is refused, as the tariffs'
// other changes below are (RequireClosedMonthsAnswered); each of them queues every customer its price charges from
// the first day it reprices (QueueCustomersPricedBy).
bool AddServiceTarif(TDMR *dmr, const QVariant &servId, const QVariant &previousTarifId, const QDate &dateFrom,
    double sum, int &tarifId, QString &error, const TClosedMonthsAnswer *answer = nullptr);

// The first day a new tariff of the service from `dateFrom` prices otherwise: its start, or the day after the last
// tariff's end when that one ended before it (the last price is carried on up to the new one).
QDate FirstDayRepricedByNewTarif(TDMR *dmr, const QVariant &servId, const QDate &dateFrom);

// The first day deleting the service's last tariff prices otherwise: its start, or the day after the end of the one
// before it when the two were not consecutive (that one is reopened from there). Invalid without a tariff.
QDate FirstDayRepricedByDeletingLastTarif(TDMR *dmr, const QVariant &servId);

// The refusal of a tariff's corrected dates (`tarifId` the tariff corrected), or an empty text when they may be
// stored: a start or an end cleared, an end before the start, or a period sharing a day with another tariff of the
// service, each of whose days would then be charged twice, or one that leaves days between the service's tariffs
// without a price (every subscriber would have them for nothing), is refused naming the dates.
QString CorrectedTarifError(
    TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const QVariant &dateFrom, const QVariant &dateTo);

// The part of CorrectedTarifError about the days between the service's tariffs left without a price; empty when
// there are none (or the dates are refused for another reason).
QString CorrectedTarifGapError(
    TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const QVariant &dateFrom, const QVariant &dateTo);

// The refusal of a tariff's monthly fee, or an empty text when it may be stored: a fee cleared, one below nothing
// (which would credit every customer of the service each month as if he had paid) or one past what the money
// columns keep to the kopeck (which the server refuses once written and the embedded database keeps).
QString TarifSumError(const QVariant &sum);

// A tariff's dates and sum, as the operator was shown them or corrected them.
struct TTarifTerms
{
    QVariant dateFrom, dateTo;
    double sum = 0;
};

// The first day a correction of a tariff from `before` to `after` prices otherwise: its start, the earlier one when
// it moved, for another sum or start; the day after the earlier end for a moved end alone; none when nothing moved.
QDate FirstRepricedDay(const TTarifTerms &before, const TTarifTerms &after);

// Stores the corrected dates and sum of the tariff `tarifId`, checked as CorrectedTarifError checks them against the
// service's other tariffs as they stand in the storing transaction, the service held till its end, so that a tariff
// another workplace adds or corrects meanwhile either is seen or waits. A tariff another workplace changed since it
// was shown (`shown`) is refused, not stored over. False with the refusal or the reason in `error`, nothing stored.
bool StoreCorrectedTarif(TDMR *dmr, const QVariant &servId, const QVariant &tarifId, const TTarifTerms &shown,
    const TTarifTerms &corrected, QString &error, const TClosedMonthsAnswer *answer = nullptr);

// Deletes the service when it has no tariffs, counted in the deleting transaction with the service held, so that a
// tariff another workplace adds meanwhile is seen or waits. False with the refusal ("Данный пакет услуг удалить
// нельзя, т.к. он содержит тарифы") or the database's reason in `error`, the service kept.
bool DeleteServiceWithoutTarifs(TDMR *dmr, const QVariant &servId, QString &error);
extern const char *const ServiceWithTarifsRefusal;

// Deletes the service's last tariff, the one the operator confirmed (`confirmedTarifId`), and reopens the one before
// it to the open end, both or neither. A service whose last tariff is another by now (another workplace added or
// deleted one) keeps its tariffs. False with the reason in `error`.
bool DeleteLastTarif(TDMR *dmr, const QVariant &servId, const QVariant &confirmedTarifId, QString &error,
    const TClosedMonthsAnswer *answer = nullptr);

// Adding, correcting and deleting a tariff queue the customers its price charges from the month it reprices on; this
// works off the queue with the open month and debt mode the database holds, so that their debts show the new price
// at once, as the customer list would on its next refresh.
void RecalcDebtsAfterTarifChange();

// What a new service starts with: its key, the code "*", not a DTV package, the next CAS package code (the largest
// stored plus 1), the chosen package (or the first one), the first service type and no parent service.
struct TNewServiceDefaults
{
    int servId = 0;
    QString servCode = QStringLiteral("*");
    int isDtvPackage = 0;
    int dtvPackageCode = 0;
    int servPackageId = 0;
    int servTypeId = 0;
    int childServId = -1;
};
TNewServiceDefaults NewServiceDefaults(TDM *dm, const QVariant &selectedPackageId);

// Periodic and one-off services (types 0 and 1) are nobody's child.
bool ServTypeHasParent(int servTypeId);
