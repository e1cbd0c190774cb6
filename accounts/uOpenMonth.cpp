#include "uOpenMonth.h"

#include "DataSet.h"
#include "Periods.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uCardWork.h"

#include <QStringList>

QDate OpenMonth()
{
    if (!DM)
        return {};
    // Another workplace may have closed the month since this one read it: the database's month counts, and a
    // workplace left behind is told so once.
    if (DMR && DM->IsDatabaseConnected()) {
        try {
            const QDate open = DMR->OpenMonth(DM->AccDate());
            if (open.isValid())
                return StartOfMonth(open);
        } catch (const std::exception &) {
            // A database that cannot answer now leaves the month this workplace read; the write itself refuses.
        }
    }
    return StartOfMonth(DM->AccDate());
}

QDate DayInOpenMonth(const QDate &day)
{
    const QDate open = OpenMonth();
    if (!open.isValid())
        return day;
    return day.isValid() && StartOfMonth(day) == open ? day : open;
}

namespace {

QDate earliestOf(const QList<QDate> &dates)
{
    QDate earliest;
    for (const QDate &d : dates)
        if (d.isValid() && (!earliest.isValid() || d < earliest))
            earliest = d;
    return earliest;
}

QList<QDate> closedMonthsFrom(const QList<QDate> &dates, const QDate &open)
{
    const QDate earliest = earliestOf(dates);
    QList<QDate> months;
    if (!open.isValid() || !earliest.isValid())
        return months;
    for (QDate m = StartOfMonth(earliest); m < open; m = m.addMonths(1))
        months << m;
    return months;
}

} // namespace

QList<QDate> ClosedMonthsFrom(const QList<QDate> &dates)
{
    return closedMonthsFrom(dates, OpenMonth());
}

QList<QDate> DatesOfChangedRow(TDataSet *rows, const QString &dateField)
{
    // A row moved out of a month changes that month's charges as well as those of the month it moved to.
    const TField *date = rows->FieldByName(dateField);
    QList<QDate> dates { DateOf(date->Value()) };
    if (rows->State() == dsEdit)
        dates << DateOf(date->OldValue());
    return dates;
}

bool ConfirmClosedMonths(const QList<QDate> &dates)
{
    TClosedMonthsAnswer answer;
    return ConfirmClosedMonths(dates, answer);
}

bool ConfirmClosedMonths(const QList<QDate> &dates, std::optional<TClosedMonthsAgreement> &agreement)
{
    TClosedMonthsAnswer answer;
    if (!ConfirmClosedMonths(dates, answer))
        return false;
    if (DMR)
        agreement.emplace(*DMR, answer);
    return true;
}

bool ConfirmClosedMonths(const QList<QDate> &dates, TClosedMonthsAnswer &answer)
{
    // The months named are those of the month open now, which the store compares with the one it finds.
    answer = { OpenMonth(), earliestOf(dates), false };
    const QList<QDate> months = closedMonthsFrom(dates, answer.open);
    if (months.isEmpty())
        return true;
    // A long stretch is named by its ends, so that the box stays readable.
    QString named;
    if (months.size() <= 3) {
        QStringList names;
        for (const QDate &m : months)
            names << MonthYearCaption(m);
        named = names.join(QStringLiteral(", "));
    } else {
        named = MonthYearCaption(months.first()) + QStringLiteral(" - ") + MonthYearCaption(months.last())
            + QStringLiteral(" (") + QString::number(months.size()) + QStringLiteral(" мес.)");
    }
    const QString text = QStringLiteral("Дата ") + earliestOf(dates).toString(QStringLiteral("dd.MM.yyyy"))
        + QStringLiteral(" относится к закрытому периоду.\rБудут пересчитаны закрытые месяцы: ") + named
        + QStringLiteral("\rПересчитать закрытые месяцы?");
    if (!Services::messages()->confirm(text, mbNo))
        return false;
    answer.agreed = true;
    return true;
}
