#pragma once

#include <QDate>
#include <QList>
#include <QString>

class TDMR;

// What the operator was asked when a change dated into a closed month asked first: the earliest day of the change
// (`day`), the open month then (`open`), and whether he agreed to have the closed months from the day's on
// recalculated (`agreed`; false also when nothing closed was touched, so that nothing was asked).
struct TClosedMonthsAnswer
{
    QDate open;
    QDate day;
    bool agreed = false;
};

// The refusal of a change that would recalculate a closed month the operator was not asked about.
QString ClosedMonthsNotAskedText();
// The same naming the change's day and the months closed since the question (`months`).
QString ClosedMonthsNotAskedText(const QDate &day, const QList<QDate> &months);

// In the transaction that stores the change, with the open month read there: refuses (EDatabaseError,
// ClosedMonthsNotAskedText) a change whose day now lies in a closed month that `answer` did not agree to, as when
// another workplace closed a month while the question was on the screen. An agreement that still holds marks the
// transaction: every queue row written in it afterwards carries it (TDMR::AgreedClosedMonthsFrom), so that the
// recalculation of those customers may move the closed months from the agreed day's on, and no earlier one.
void RequireClosedMonthsAnswered(TDMR &dmr, const TClosedMonthsAnswer &answer);

// The refusal of a change stored without the question although it moves closed months (`months`).
QString ClosedMonthsUnaskedText(const QList<QDate> &months);

// In the transaction that stores a change nobody was asked about: refuses it (EDatabaseError,
// ClosedMonthsUnaskedText) when `day` lies in a month closed now, so that no path without the question moves one.
void RefuseUnaskedClosedMonths(TDMR &dmr, const QDate &day);

// The closed months from `from`'s to the one before `open`, named as the questions name them: a long stretch by its
// ends.
QString ClosedMonthsNamed(const QList<QDate> &months);
QList<QDate> ClosedMonthsBetween(const QDate &from, const QDate &open);

// A command the operator agreed to: while it lives, what the program stores and recalculates on `dmr` carries the
// answer, as if each store had called RequireClosedMonthsAnswered in its transaction (which the first queue row or
// recalculation of each transaction does, refusing a month closed since the question). For a command whose dialog
// asks and whose stores and recalculation follow it.
class TClosedMonthsAgreement
{
public:
    TClosedMonthsAgreement(TDMR &dmr, const TClosedMonthsAnswer &answer);
    ~TClosedMonthsAgreement();
    TClosedMonthsAgreement(const TClosedMonthsAgreement &) = delete;
    TClosedMonthsAgreement &operator=(const TClosedMonthsAgreement &) = delete;

private:
    TDMR &m_dmr;
    TClosedMonthsAnswer m_answer;
    const TClosedMonthsAnswer *m_previous;
};
