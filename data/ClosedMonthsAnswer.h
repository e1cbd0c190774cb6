#pragma once

#include <QDate>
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

// In the transaction that stores the change, with the open month read there: refuses (EDatabaseError,
// ClosedMonthsNotAskedText) a change whose day now lies in a closed month that `answer` did not agree to, as when
// another workplace closed a month while the question was on the screen.
void RequireClosedMonthsAnswered(TDMR &dmr, const TClosedMonthsAnswer &answer);
