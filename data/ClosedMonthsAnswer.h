#pragma once

#include <QDate>
#include <QList>
#include <QString>

class TDMR;

// What the operator answered when a change dated into a closed month asked first: he agreed to have the months from
// `from` up to the one before `open` recalculated, `open` being the open month when he was asked. `from` is invalid
// when he was asked nothing (no closed month was touched then).
struct TClosedMonthsAnswer
{
    QDate open;
    QDate from;
};

// The refusal of a change that would recalculate a closed month the operator was not asked about.
QString ClosedMonthsNotAskedText();

// In the transaction that stores a change dated on `days`, with the open month read there: refuses (EDatabaseError,
// ClosedMonthsNotAskedText) a change that would recalculate a closed month `answer` did not agree to, as one does
// when another workplace closed a month while the question was on the screen.
void RequireClosedMonthsAnswered(TDMR &dmr, const TClosedMonthsAnswer &answer, const QList<QDate> &days);
