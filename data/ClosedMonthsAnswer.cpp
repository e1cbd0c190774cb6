/*
 * Guards changes dated into closed months inside the transaction that stores them. Each check
 * reads the open month there and refuses with EDatabaseError, naming the affected months. When an
 * agreed answer still holds, the transaction is marked instead. TClosedMonthsAgreement installs an
 * answer on the TDMR for its lifetime and puts back the one it replaced.
 */
#include "ClosedMonthsAnswer.h"

#include "DatabaseError.h"
#include "Periods.h"
#include "dmuRDM.h"

#include <QStringList>

#include <algorithm>

QString ClosedMonthsNotAskedText()
{
    return QStringLiteral("Открытый месяц изменен на другом рабочем месте: изменение пересчитало бы закрытые месяцы, "
                          "о которых вопроса не было. Ничего не записано; повторите, чтобы ответить на вопрос.");
}

QString ClosedMonthsNotAskedText(const QDate &day, const QList<QDate> &months)
{
    return QStringLiteral("Месяц %1 закрыт на другом рабочем месте: изменение от %2 пересчитало бы его, а вопроса о нем "
                          "не было. Ничего не записано; повторите, чтобы ответить на вопрос.")
        .arg(ClosedMonthsNamed(months), day.toString(QStringLiteral("dd.MM.yyyy")));
}

void RequireClosedMonthsAnswered(TDMR &dmr, const TClosedMonthsAnswer &answer)
{
    // An invalid day leaves nothing to check.
    if (!answer.day.isValid())
        return;
    const QDate open = dmr.OpenMonthInTransaction(answer.open, false);
    // With no open month, or the day's month still open, no closed month is touched.
    if (!open.isValid() || StartOfMonth(answer.day) >= open)
        return;
    // A month reopened meanwhile leaves fewer closed months than were agreed to; one closed meanwhile adds one
    // nobody was asked about.
    if (answer.agreed && answer.open.isValid() && open <= answer.open) {
        // The agreement holds only while the open month has not moved past the one at question
        // time.
        dmr.MarkClosedMonthsAgreed(StartOfMonth(answer.day));
        return;
    }
    // The months nobody was asked about: those closed since the question (all from the day's, when none was asked).
    const QDate askedFrom = answer.agreed && answer.open.isValid() ? std::max(answer.open, StartOfMonth(answer.day))
                                                                  : StartOfMonth(answer.day);
    throw EDatabaseError(ClosedMonthsNotAskedText(answer.day, ClosedMonthsBetween(askedFrom, open)));
}

QList<QDate> ClosedMonthsBetween(const QDate &from, const QDate &open)
{
    QList<QDate> months;
    if (!from.isValid() || !open.isValid())
        return months;
    // Starting at the first of the month lets each month compare with the open month's first day:
    // from 15 January with March open yields January and February.
    for (QDate m = StartOfMonth(from); m < open; m = m.addMonths(1))
        months << m;
    return months;
}

QString ClosedMonthsNamed(const QList<QDate> &months)
{
    // Up to three months are named one by one; an empty list gives an empty text.
    if (months.size() <= 3) {
        QStringList names;
        for (const QDate &m : months)
            names << MonthYearCaption(m);
        return names.join(QStringLiteral(", "));
    }
    return MonthYearCaption(months.first()) + QStringLiteral(" - ") + MonthYearCaption(months.last())
        + QStringLiteral(" (") + QString::number(months.size()) + QStringLiteral(" мес.)");
}

QString ClosedMonthsUnaskedText(const QList<QDate> &months)
{
    return QStringLiteral("Изменение не записано: оно пересчитало бы закрытые месяцы (%1), а вопроса о них не было. "
                          "Исправьте его командой, которая спрашивает о закрытых месяцах.")
        .arg(ClosedMonthsNamed(months));
}

void RefuseUnaskedClosedMonths(TDMR &dmr, const QDate &day)
{
    if (!day.isValid())
        return;
    const QDate open = dmr.OpenMonthInTransaction({}, false);
    if (open.isValid() && StartOfMonth(day) < open)
        throw EDatabaseError(ClosedMonthsUnaskedText(ClosedMonthsBetween(day, open)));
}

TClosedMonthsAgreement::TClosedMonthsAgreement(TDMR &dmr, const TClosedMonthsAnswer &answer)
    : m_dmr(dmr)
    , m_answer(answer)
    , m_previous(dmr.ClosedMonthsAgreement())
{
    // The previous pointer was taken in the initialiser before this replaces it, so nested
    // agreements unwind in reverse order.
    m_dmr.SetClosedMonthsAgreement(&m_answer);
}

TClosedMonthsAgreement::~TClosedMonthsAgreement()
{
    m_dmr.SetClosedMonthsAgreement(m_previous);
}
