#include "ClosedMonthsAnswer.h"

#include "DatabaseError.h"
#include "Periods.h"
#include "dmuRDM.h"

QString ClosedMonthsNotAskedText()
{
    return QStringLiteral("Открытый месяц изменен на другом рабочем месте: изменение пересчитало бы закрытые месяцы, "
                          "о которых вопроса не было. Ничего не записано; повторите, чтобы ответить на вопрос.");
}

void RequireClosedMonthsAnswered(TDMR &dmr, const TClosedMonthsAnswer &answer)
{
    if (!answer.day.isValid())
        return;
    const QDate open = dmr.OpenMonthInTransaction(answer.open, false);
    if (!open.isValid() || StartOfMonth(answer.day) >= open)
        return;
    // A month reopened meanwhile leaves fewer closed months than were agreed to; one closed meanwhile adds one
    // nobody was asked about.
    if (answer.agreed && answer.open.isValid() && open <= answer.open)
        return;
    throw EDatabaseError(ClosedMonthsNotAskedText());
}
