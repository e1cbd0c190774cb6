/*
 * Builds the SQL of the connection, reconnection, disconnection and current-state reports, and
 * runs them. Each runner first brings customers' debts up to date. It then asks for a period or
 * month, kept in the shared SelectionPeriodFrom and SelectionPeriodTo, and, except for the current
 * state, a package. It sets its data set's statement from those and from the package held in the
 * temporary configuration record, then shows the report's template; a failure goes to a message
 * instead of propagating. RegisterStatReportCommands binds each menu action to one of the three
 * runners through a table of service type, month flag and connection kind.
 */
#include "uStatReports.h"

#include "Exceptions.h"
#include "FR_Class.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuReports.h"
#include "frmuMain.h"
#include "frmuPeriod.h"
#include "frmuSelectMonth.h"
#include "frmuSelectRootServ.h"
#include "uCommon.h"

namespace {

// The filter is added only for a package of 0 or more, so the -1 from chosenPackage leaves every
// package in. For example, column S.CHILDSERV_ID with package 7 gives " and S.CHILDSERV_ID = 7".
QString packageCondition(const char *column, int package)
{
    return package >= 0 ? QStringLiteral(" and %1 = %2").arg(QLatin1String(column)).arg(package) : QString();
}

// The package the filter record holds; negative for all of them.
int chosenPackage()
{
    // Without the data module or a SERV_ID field, as with a null value, every package is reported.
    const TField *serv = DM ? DM->mdTempCFG()->FindField(QStringLiteral("SERV_ID")) : nullptr;
    return serv && !serv->IsNull() ? serv->AsInteger() : -1;
}

// The common start of every report: the debts brought up to date, then the period of a dialog or a month.
bool askPeriod(bool perMonth, bool askPackage)
{
    // The debt check runs with the main configuration's debt mode and accounting date, so the
    // report reads debts brought up to date.
    if (DM && DMR) {
        const TDM::TMainCfg cfg = DM->OpenMainCFG();
        DMR->CheckInvalidCustDebt(cfg.debtMode, cfg.accDate);
    }
    bool confirmed = false;
    // A month fills the whole period, from the date the month dialog returns to EndOfMonth of it.
    // The shared period changes only on confirmation, so a cancelled dialog leaves the previous
    // period for the next report.
    if (perMonth) {
        QDate month = SelectionPeriodFrom;
        confirmed = executeSelectMonth(month);
        if (confirmed) {
            SelectionPeriodFrom = month;
            SelectionPeriodTo = EndOfMonth(month);
        }
    } else {
        QDate from = SelectionPeriodFrom, to = SelectionPeriodTo;
        confirmed = executePeriodDialog(from, to);
        if (confirmed) {
            SelectionPeriodFrom = from;
            SelectionPeriodTo = to;
        }
    }
    // The package is asked for whether or not the period was confirmed.
    if (askPackage)
        executeSelectRootServ();
    return confirmed;
}

// `title` names the report as its menu item does, for the message of a report that could not be made.
void runReport(TKyv_ClientDataSet *ds, TfrReport *report, const QString &templateName, const QString &title)
{
    try {
        // Closing before opening makes the data set run the statement just set, even if it was
        // already open.
        ds->Close();
        ds->Open();
        dmReports->ShowReport(report, templateName, TdmReports::PreviewOrDesigner());
    } catch (const std::exception &e) {
        // The box goes to the log as well.
        Services::messages()->error(QStringLiteral("Отчет \"%1\" не построен: %2").arg(title, exceptionMessage(e)));
    }
}

} // namespace

// The tariff joined is the one whose period contains the activation's start, so TARIF_SUM is the
// price of that day; the Free and Paid kinds keep a zero or nonzero sum. row_number orders each
// customer's rows as the final order does, since ACCOUNT_NO is the same within one customer.
// CHARGE_CUSTOMER_ID is therefore filled on the first row he appears in.
QString NewActivCustomersStatement(int servTypeId, const QDate &from, const QDate &to, int package, TConnectKind kind)
{
    QString text = QStringLiteral(
        "select C.*, CONCAT(C.SURNAME, ' ', C.INITIALS) as FIO, "
        "CONCAT(ST.STREET_NAME, '  д.', H.HOUSE_NO, ' кв.', C.FLAT_NO) as ADRESS, H.LOCATION_ID, H.AREA_ID, "
        "H.STREET_ID, H.HOUSE_NO, H.Q_FLAT, ST.STREET_NAME, SH.DATE_FROM, SH.DATE_TO, SH.SUBSCR_HIST_ID, "
        "SH.SUBSCR_SERV_ID, S.SERVTYPE_ID, S.SERV_DESCR, T.TARIF_SUM, "
        "case when row_number() over (partition by C.CUSTOMER_ID order by SH.DATE_FROM, SH.SUBSCR_HIST_ID) = 1 "
        "then C.CUSTOMER_ID end as CHARGE_CUSTOMER_ID "
        "from ZOLT.CUSTOMER C, ZOLT.HOUSE H, ZOLT.STREET ST, ZOLT.SUBSCR_HIST SH, ZOLT.SERV S, ZOLT.TARIF T "
        "where SH.CUSTOMER_ID = C.CUSTOMER_ID and C.HOUSE_ID = H.HOUSE_ID and H.STREET_ID = ST.STREET_ID "
        "and T.SERV_ID = SH.ACT_SERV_ID and SH.DATE_FROM between T.DATE_FROM and T.DATE_TO "
        "and SH.ACT_SERV_ID = S.SERV_ID and S.SERVTYPE_ID = %1 and ")
                       .arg(servTypeId);
    // The statement so far ends with "and ", which the range condition completes.
    text += BuildRangeCondition(QStringLiteral("SH.DATE_FROM"), from, to);
    text += packageCondition("S.CHILDSERV_ID", package);
    if (kind == TConnectKind::Free)
        text += QStringLiteral(" and T.TARIF_SUM = 0");
    else if (kind == TConnectKind::Paid)
        text += QStringLiteral(" and T.TARIF_SUM <> 0");
    // A list in the same order on every engine.
    return text + QStringLiteral(" order by SH.DATE_FROM, C.ACCOUNT_NO, SH.SUBSCR_HIST_ID");
}

// Only disconnection services (types 4 and 5) count, and the period's end must fall between the
// two dates, both included. Rows are ordered by account, then end, then history key, and
// row_number uses the same end and key. So each customer's first listed row is the one that
// carries CHARGE_CUSTOMER_ID.
QString DisactCustomersStatement(const QDate &from, const QDate &to, int package)
{
    return QStringLiteral(
               "select C.CUSTOMER_ID, C.ACCOUNT_NO as C_ACCOUNT_NO, CONCAT(C.SURNAME, ' ', C.INITIALS) as FULLNAME, "
               "CONCAT(S.STREET_NAME, '  д.', H.HOUSE_NO, ' кв.', C.FLAT_NO) as CUSTADRESS, SH1.DATE_TO, ST1.DESCR, "
               "case when row_number() over (partition by C.CUSTOMER_ID order by SH1.DATE_TO, SH1.SUBSCR_HIST_ID) "
               "= 1 then C.CUSTOMER_ID end as CHARGE_CUSTOMER_ID from ZOLT.HOUSE H, ZOLT.CUSTOMER C, ZOLT.STREET S, "
               "ZOLT.SUBSCR_HIST SH1, ZOLT.SERV S1, ZOLT.SERVTYPE ST1 "
               "where H.HOUSE_ID = C.HOUSE_ID and H.STREET_ID = S.STREET_ID "
               "and SH1.CUSTOMER_ID = C.CUSTOMER_ID and SH1.DISACT_SERV_ID = S1.SERV_ID "
               "and SH1.DATE_TO between %1 and %2 and S1.SERVTYPE_ID = ST1.SERVTYPE_ID "
               "and S1.SERVTYPE_ID between 4 and 5")
               .arg(ReportDateLiteral(from), ReportDateLiteral(to))
        + packageCondition("S1.CHILDSERV_ID", package)
        + QStringLiteral(" order by C.ACCOUNT_NO, SH1.DATE_TO, SH1.SUBSCR_HIST_ID");
}

// The one literal fills all three places of %1: the period started on or before the date, ends on
// or after it, and the customer's VALID_TO is strictly after it.
QString MainStateCondition(const QDate &date)
{
    const QString d = DateToSqlLiteral(date);
    return QStringLiteral("where C.CUSTOMER_ID = SH.CUSTOMER_ID and SH.DATE_FROM <= %1 and SH.DATE_TO >= %1 "
                          "and C.VALID_TO > %1")
        .arg(d);
}

void RunConnectionsReport(int servTypeId, bool perMonth, TConnectKind kind)
{
    // A cancelled period builds nothing, though the debts were already checked and the package
    // dialog was still shown.
    if (!askPeriod(perMonth, true))
        return;
    TKyv_ClientDataSet *ds = dmReports->cdsRepNewActivCustomers();
    ds->Close();
    ds->SetCommandText(
        NewActivCustomersStatement(servTypeId, SelectionPeriodFrom, SelectionPeriodTo, chosenPackage(), kind));
    // Type 3 picks the reconnection template and title and leaves the kind out of the title; any
    // other type uses NewConnectUsers. For example, type 2 per month with every kind gives
    // NewConnectUsersPerMonth.frf, titled "Вновь подключенные за месяц: Все".
    const bool reconnections = servTypeId == 3;
    const QString name = reconnections ? QStringLiteral("NextTimeConnected") : QStringLiteral("NewConnectUsers");
    QString title = reconnections ? QStringLiteral("Повторно подключенные") : QStringLiteral("Вновь подключенные");
    if (perMonth)
        title += QStringLiteral(" за месяц");
    if (!reconnections)
        title += kind == TConnectKind::Free ? QStringLiteral(": Бесплатно")
            : kind == TConnectKind::Paid    ? QStringLiteral(": Платно")
                                            : QStringLiteral(": Все");
    runReport(ds, dmReports->frRepNewActivCustomers(),
        name + (perMonth ? QStringLiteral("PerMonth.frf") : QStringLiteral(".frf")), title);
}

void RunDisactReport(bool perMonth)
{
    if (!askPeriod(perMonth, true))
        return;
    // The data set is closed before its statement changes; runReport opens it again.
    TKyv_ClientDataSet *ds = dmReports->cdsDisactByPeriodCustomers();
    ds->Close();
    ds->SetCommandText(DisactCustomersStatement(SelectionPeriodFrom, SelectionPeriodTo, chosenPackage()));
    runReport(ds, dmReports->frDisactByPeriodCustomers(),
        perMonth ? QStringLiteral("DisactByMonthCustomers.frf") : QStringLiteral("DisactByPeriodCustomers.frf"),
        perMonth ? QStringLiteral("Отключенные за месяц") : QStringLiteral("Отключенные за период"));
}

void RunMainStateReport()
{
    // This report always asks for a free period, never a month or a package.
    if (!askPeriod(false, false))
        return;
    TKyv_ClientDataSet *ds = dmReports->cdsRepMainState();
    ds->Close();
    // The start and end fill the template's two substitutions, so one report shows the connections
    // open on each of the two days.
    ds->SubstitutionByName(QStringLiteral("where_str1"))->Value = MainStateCondition(SelectionPeriodFrom);
    ds->SubstitutionByName(QStringLiteral("where_str2"))->Value = MainStateCondition(SelectionPeriodTo);
    runReport(
        ds, dmReports->frRepMainState(), QStringLiteral("СтатОтчетЗаПериод.frf"), QStringLiteral("Общее состояние"));
}

void RegisterStatReportCommands()
{
    // One row per menu action. Type 0 goes to the current-state runner, type 4 to the
    // disconnections, and any other type to the connections runner, with the type as the
    // activation service type.
    const struct
    {
        const char *action;
        int servType; // 2 connections, 3 reconnections, 4 disconnections, 0 the current state
        bool perMonth;
        TConnectKind kind;
    } reports[] = {
        { "actReportNewConnectCustALL", 2, false, TConnectKind::All },
        { "actReportNewConnectCustNotPayed", 2, false, TConnectKind::Free },
        { "actReportNewConnectCustPayed", 2, false, TConnectKind::Paid },
        { "actReportNextTimeConnectedCust", 3, false, TConnectKind::All },
        { "actReportDisactCustByPeriod", 4, false, TConnectKind::All },
        { "actReportNewConnectCustALLPerMonth", 2, true, TConnectKind::All },
        { "actReportNewConnectCustPayedPerMonth", 2, true, TConnectKind::Paid },
        { "actReportNewConnectCustNotPayedPerMonth", 2, true, TConnectKind::Free },
        { "actReportNextTimeConnectedCustPerMonth", 3, true, TConnectKind::All },
        { "actReportDisactCustByMonth", 4, true, TConnectKind::All },
        { "actReportMainState", 0, false, TConnectKind::All },
    };
    for (const auto &r : reports) {
        // The row is copied into locals so that the lambda captures values and not a reference
        // into a table that ends with this function.
        const int servType = r.servType;
        const bool perMonth = r.perMonth;
        const TConnectKind kind = r.kind;
        RegisterCommand(QString::fromLatin1(r.action), [servType, perMonth, kind] {
            // A command triggered while the reports module is absent does nothing.
            if (!dmReports)
                return;
            if (servType == 0)
                RunMainStateReport();
            else if (servType == 4)
                RunDisactReport(perMonth);
            else
                RunConnectionsReport(servType, perMonth, kind);
        });
    }
}
