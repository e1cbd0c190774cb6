#pragma once

#include "ClosedMonthsAnswer.h"
#include "Exceptions.h"

#include <QDate>
#include <QList>

#include <optional>

class TDataSet;

// The open month as the windows of this workplace know it, the day a dialog's date starts on, and the question a
// change dated into a closed month asks before it is written.

// The first day of the open month; invalid while no session has read it.
QDate OpenMonth();

// The day a dialog's date starts on: `day` when it lies in the open month, otherwise the open month's first day
// (a month already closed or not yet opened would bill what the operator did not mean to). `day` itself while
// the open month is unknown.
QDate DayInOpenMonth(const QDate &day);

// The closed months that a change dated on any of `dates` recalculates: each month from the earliest date's to the
// one before the open month; none when every date lies in the open month or later.
QList<QDate> ClosedMonthsFrom(const QList<QDate> &dates);

// The days a change of the current dated row moves: its date, and the one it had before when it is being edited.
QList<QDate> DatesOfChangedRow(TDataSet *rows, const QString &dateField);

// Whether a change dated on `dates` may be written: true when it recalculates no closed month, or when the
// operator answers Yes to the question that names them ("Нет" is the default).
bool ConfirmClosedMonths(const QList<QDate> &dates);
// The same, keeping in `answer` what the operator was asked and what he agreed to, for the store to check again in
// its own transaction (RequireClosedMonthsAnswered): another workplace may close a month while the question is on
// the screen.
bool ConfirmClosedMonths(const QList<QDate> &dates, TClosedMonthsAnswer &answer);
// The same, putting the answer in force on the database module for the command that follows while `agreement` lives:
// what it stores and recalculates carries the answer (TClosedMonthsAgreement), checked against the month open then.
bool ConfirmClosedMonths(const QList<QDate> &dates, std::optional<TClosedMonthsAgreement> &agreement);

// Raised by a post that asked about closed months and was answered "Нет": nothing is written and the row stays as
// typed. A route that asked on the operator's own press (a navigator's post) drops it; any other shows its text.
class EClosedMonthsDeclined : public Exception
{
public:
    EClosedMonthsDeclined()
        : Exception(QStringLiteral("Изменение не записано: закрытые месяцы не пересчитаны"))
    {
    }
};
