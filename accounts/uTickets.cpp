/*
 * Turns the ticket windows' inputs into values and SQL text: a new ticket's dates from the work
 * date, the check and parse of a typed planned time, the ticked states as an id list, and the
 * statements the windows run. The SQL builders only append conditions to fixed text. Parameters
 * such as :P_DATE_FROM stay in the text for the caller to bind.
 */
#include "uTickets.h"

#include "Services.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTime>

TNewTicketDefaults NewTicketDefaults(const QVariant &workDate)
{
    // Only a work date holding a valid date-time is used; an invalid, null or unconvertible
    // variant falls back to the service clock's current time. Only the date part is kept.
    const QDateTime when = workDate.isValid() && !workDate.isNull() && workDate.toDateTime().isValid()
        ? workDate.toDateTime()
        : Services::clock()->now();
    TNewTicketDefaults d;
    d.ticketDate = when.date();
    // The plan day is always the next calendar day, and addDays rolls over month ends: a ticket
    // taken on the 31st is planned on the 1st.
    d.planDate = d.ticketDate.addDays(1);
    return d;
}

QString PlanTimeError(const QString &caption, const QString &time)
{
    // One or two hour digits and exactly two minute digits: "9:30" and "10:30" match, while "9:3",
    // "1:" and ":" do not. Both expressions are static, so they are built once.
    static const QRegularExpression complete(QStringLiteral("^\\d{1,2}:\\d{2}$"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QString shown = time.trimmed();
    // The mask lets any figures through: 25:70 is no time of a day.
    if (shown.contains(complete) && PlanTime(shown).isValid())
        return {};
    const QString quoted = QLatin1Char('"') + caption + QLatin1Char('"');
    // A time with no digit at all, such as the bare ":" of an untouched edit, counts as not
    // entered. Any other failure, such as "1:" or "25:70", counts as wrong and quotes what was
    // typed.
    if (!shown.contains(digit))
        return QStringLiteral("Не введено время ") + quoted;
    return QStringLiteral("Неверное время ") + quoted + QStringLiteral(": ") + shown;
}

QTime PlanTime(const QString &time)
{
    // Exactly two parts are needed. An empty part makes toInt fail, so ":" gives an invalid time.
    // The range check comes from QTime itself: QTime(25, 70) is invalid.
    const QStringList parts = time.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    bool hoursOk = false, minutesOk = false;
    const int hours = parts[0].toInt(&hoursOk);
    const int minutes = parts[1].toInt(&minutesOk);
    return hoursOk && minutesOk ? QTime(hours, minutes) : QTime();
}

QString TicketStateList(bool plan, bool inProgress, bool done, bool cancelled)
{
    QStringList ids;
    // The position in the array fixes the id: place i gives state i + 1, matching
    // tsPlan..tsCancelled. With plan and done ticked the result is "1,3".
    const bool ticked[] = { plan, inProgress, done, cancelled };
    for (int i = 0; i < 4; ++i)
        if (ticked[i])
            ids << QString::number(i + 1);
    return ids.join(QLatin1Char(','));
}

QString TicketsListCommandText(const QString &stateList, int teamId)
{
    QString text = QStringLiteral(
        "select T.TICKET_ID, T.TICKET_NO, T.CUSTOMER_ID, T.TICKET_CAUSE_ID, T.TICKET_DATE, T.PLAN_DATE, "
        "T.PLAN_TIME_START, T.PLAN_TIME_END, T.NOTICE, T.TICKET_STATUS_ID, T.TEAM_ID, TM.TEAM_NAME as RO_TEAM_NAME, "
        "CONCAT(S.STREET_NAME, ' д.', H.HOUSE_NO, ' кв.', C.FLAT_NO) as RO_ADDRESS, "
        "L.LOCATION_NAME as RO_LOCATION_NAME, C.ACCOUNT_NO, CONCAT(C.SURNAME, ' ', C.INITIALS) as FIO, C.PHONE_NO, "
        "TS.TICKET_STATUS from ZOLT.TICKET T "
        "join ZOLT.TICKET_STATUS TS on TS.TICKET_STATUS_ID = T.TICKET_STATUS_ID "
        "join ZOLT.CUSTOMER C on C.CUSTOMER_ID = T.CUSTOMER_ID "
        "join ZOLT.HOUSE H on H.HOUSE_ID = C.HOUSE_ID "
        "join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
        "join ZOLT.LOCATION L on L.LOCATION_ID = H.LOCATION_ID "
        "join ZOLT.TEAM TM on TM.TEAM_ID = T.TEAM_ID "
        "where T.TICKET_DATE between :P_DATE_FROM and :P_DATE_TO");
    // The list goes into the SQL unquoted, so it must be the comma-joined ids TicketStateList
    // makes. An empty list drops the condition and lists every state. Team 0 means all teams,
    // while NoTeamId (1) is a real row and still filters.
    if (!stateList.isEmpty())
        text += QStringLiteral(" and TS.TICKET_STATUS_ID in (") + stateList + QStringLiteral(") ");
    if (teamId != 0)
        text += QStringLiteral(" and T.TEAM_ID = ") + QString::number(teamId);
    return text + QStringLiteral(" order by T.PLAN_DATE, T.PLAN_TIME_START");
}

QString PlannedTicketsCommandText()
{
    // Left joins keep a ticket whose customer lacks a house, street or settlement row, which the
    // tickets list would drop.
    return QStringLiteral(
        "select T.TICKET_ID, T.PLAN_DATE, T.PLAN_TIME_START, T.PLAN_TIME_END, T.NOTICE, "
        "CONCAT(S.STREET_NAME, ' д.', H.HOUSE_NO, ' кв.', C.FLAT_NO) as RO_ADDRESS, "
        "L.LOCATION_NAME as RO_LOCATION_NAME from ZOLT.TICKET T "
        "join ZOLT.CUSTOMER C on C.CUSTOMER_ID = T.CUSTOMER_ID "
        "left join ZOLT.HOUSE H on H.HOUSE_ID = C.HOUSE_ID "
        "left join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
        "left join ZOLT.LOCATION L on L.LOCATION_ID = H.LOCATION_ID "
        "where T.PLAN_DATE >= :P_PLAN_DATE order by T.PLAN_DATE, T.PLAN_TIME_START, T.PLAN_TIME_END");
}

QString TeamFilterCommandText()
{
    // SORT_NO 0 puts "Все" ahead of every team whatever its name; the teams follow sorted by name.
    return QStringLiteral("select 0 as TEAM_ID, 'Все' as TEAM_NAME, 0 as SORT_NO union all "
                          "select TEAM_ID, TEAM_NAME, 1 as SORT_NO from ZOLT.TEAM order by SORT_NO, TEAM_NAME");
}

QString TicketCustomerCommandText()
{
    return QStringLiteral(
        "select C.CUSTOMER_ID, C.ACCOUNT_NO, C.SURNAME, C.FIRSTNAME, C.MIDLENAME, C.FLAT_NO, C.PHONE_NO, "
        "S.STREET_NAME, H.HOUSE_NO from ZOLT.CUSTOMER C left join ZOLT.HOUSE H on H.HOUSE_ID = C.HOUSE_ID "
        "left join ZOLT.STREET S on S.STREET_ID = H.STREET_ID where C.CUSTOMER_ID = :P_CUSTOMER_ID");
}

QString StoredTicketCommandText()
{
    return QStringLiteral("select TICKET_DATE, PLAN_DATE, PLAN_TIME_START, PLAN_TIME_END, NOTICE, TICKET_STATUS_ID, "
                          "TEAM_ID from ZOLT.TICKET where TICKET_ID = :P_TICKET_ID");
}
