/*
 * Shows every customer's figures for one month from dmDebtCalc's customer-debt list in a read-only
 * grid with footer totals. The main window's AMRunQuery message reaches event(), which runs
 * LoadMonth. LoadMonth closes the list, works out the month from the shared period, orders the
 * list by the grid's title markers and opens it for that month. The month button resets the shared
 * period to a whole month and reloads. Export writes the grid to CSV, and double-click or the
 * balance button builds the selected customer's balance report. The global frmCustDebt points at
 * the open window and is cleared only by that window.
 */
#include "frmuCustDebt.h"

#include "ApplicationHint.h"
#include "DBGridEhImpExp.h"
#include "DataSource.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_GridCDS.h"
#include "Kyv_db.h"
#include "Periods.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuDebtCalc.h"
#include "dmuReports.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uWindowActions.h"
#include "frmuSelectMonth.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

TfrmCustDebt *frmCustDebt = nullptr;

namespace {

// Applied to both the cells and the footer of every money column.
const char *const kMoneyFormat = "### ### ### ### ##0.##";
// A single filter entry: the export goes on only when the dialog reports filter index 1.
const char *const kExportFilter = "Универсальный (*.csv) (Можно открыть в Microsoft Excel)|*.csv";

// The grid's title markers become the customer list's own order, kept in memory, since most of its columns are
// figures computed after the list is read. A closed list takes the order when it opens.
void OrderListByMarkers(const TCustomDBGridEh &grid, TCustDebtStateDataSet &list)
{
    // The wait cursor covers the reordering that SetSortFields does.
    const TMarkerIndexEh markers = MarkerIndexOf(grid);
    const TScreenCursorScope wait(crHourGlass);
    list.SetSortFields(markers.Fields, markers.DescFields);
}

// Title sorting of every grid over the customer list.
class TCustDebtStateFeatures : public TDatasetFeaturesEh
{
public:
    // Acts only when the sender is a grid and the dataset is a TCustDebtStateDataSet. In any other
    // case it does nothing, and the third argument is ignored.
    void ApplySorting(QObject *sender, TDataSet *dataSet, bool) override
    {
        auto *grid = qobject_cast<TCustomDBGridEh *>(sender);
        auto *list = qobject_cast<TCustDebtStateDataSet *>(dataSet);
        if (grid && list)
            OrderListByMarkers(*grid, *list);
    }
};

} // namespace

QString CustDebtProposedFileName(const QDate &from)
{
    // Only the year and month of `from` are used, so every day of a month proposes the same name.
    return QStringLiteral("УслугиЗаМесяц") + from.toString(QStringLiteral("yyyyMM"));
}

QString CustDebtExportFileName(const QString &chosen)
{
    // Examples: "report" becomes "report.csv", "report.CSV" is kept, and "a.csv.txt" becomes
    // "a.csv.txt.csv".
    return chosen.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".csv");
}

TfrmCustDebt::TfrmCustDebt(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCustDebt"));
    setWindowTitle(QStringLiteral("Услуги, оказанные клиентам за месяц"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The destructor and closeEvent both clear this pointer only while it still points here, so a
    // newer window's registration survives an older window's teardown.
    frmCustDebt = this;
    // Must come before the toolbar, which adds these actions, and CreateGrid before the layout,
    // which adds the grid.
    CreateActions();
    CreateGrid();

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({ actPeriod, actSaveAs, actShowCustomerBalance });
    periodLabel = new QLabel(this);
    periodLabel->setObjectName(QStringLiteral("periodLabel"));
    toolBar->addSeparator();
    toolBar->addWidget(periodLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(dbgCustDebtState);
    resize(900, 500);
}

TfrmCustDebt::~TfrmCustDebt()
{
    if (frmCustDebt == this)
        frmCustDebt = nullptr;
}

void TfrmCustDebt::CreateActions()
{
    actPeriod = AddWindowAction(this, "actPeriod", QStringLiteral("Месяц"), QStringLiteral("Сменить месяц отчета"),
        [this] { actPeriodExecute(); });
    actSaveAs = AddWindowAction(this, "actSaveAs", QStringLiteral("Экспорт"), {}, [this] { actSaveAsExecute(); });
    actShowCustomerBalance = AddWindowAction(this, "actShowCustomerBalance", QStringLiteral("Баланс абонента"),
        QStringLiteral("Показать детализированный Баланс абонента"), [this] { actShowCustomerBalanceExecute(); });
}

void TfrmCustDebt::CreateGrid()
{
    dbgCustDebtState = new TKyv_DBGridEh(this);
    dbgCustDebtState->setObjectName(QStringLiteral("dbgCustDebtState"));
    dbgCustDebtState->SetReadOnly(true);
    dbgCustDebtState->SetFooterRowCount(1);
    dbgCustDebtState->SumList().SetActive(true);
    dbgCustDebtState->SetOptionsEh(
        dbgCustDebtState->OptionsEh() | dghRowHighlight | dghAutoSortMarking | dghMultiSortMarking | dghDialogFind);
    struct Column
    {
        const char *field, *title;
        TFooterValueType footer;
        const char *footerField;
        bool money;
    };
    // Footers: a row count under ACCOUNT_NO and sums under the money columns. The "Подкл." footer
    // sums ACT_SERV_SUM rather than its own C_ACT_SERV_SUM.
    const Column columns[] = {
        { "ACCOUNT_NO", "Лиц. счет", fvtCount, nullptr, false },
        { "CUSTOMER_NAME", "ФИО", fvtNon, nullptr, false },
        { "P_DEBT_IN_SUM", "Вх. баланс", fvtSum, nullptr, true },
        { "FACTOR_VALUE", "Скидка", fvtNon, nullptr, false },
        { "C_SUM", "Абон. услуги", fvtSum, nullptr, true },
        { "C_ACT_SERV_SUM", "Подкл.", fvtSum, "ACT_SERV_SUM", true },
        { "L_SINGLE_SERVICE_SUM", "По факту", fvtSum, nullptr, true },
        { "C_TO_PAY_SUM", "Всего", fvtSum, nullptr, true },
        { "C_PAY_SUM", "Платежи", fvtSum, nullptr, true },
        { "DEBT_OUT_SUM", "Исх. баланс", fvtSum, nullptr, true },
    };
    for (const Column &c : columns) {
        TColumnEh *column = dbgCustDebtState->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->Title().SetCaption(QString::fromUtf8(c.title));
        column->Title().SetTitleButton(true);
        column->Footer().SetValueType(c.footer);
        if (c.footerField)
            column->Footer().SetFieldName(QString::fromLatin1(c.footerField));
        if (c.money) {
            column->SetDisplayFormat(QString::fromLatin1(kMoneyFormat));
            column->Footer().SetDisplayFormat(QString::fromLatin1(kMoneyFormat));
        }
    }
    // Index 9 is the tenth table entry, DEBT_OUT_SUM, so reordering the table moves this hint.
    dbgCustDebtState->Columns()[9]->Title().Hint = QStringLiteral("Баланс на конец месяца");
    // Without dmDebtCalc the grid gets no data source and stays empty.
    if (dmDebtCalc)
        dbgCustDebtState->SetDataSource(dmDebtCalc->dsCustDebtState());
    // Lets eventFilter turn a double-click on the grid into the balance action.
    dbgCustDebtState->installEventFilter(this);
}

void TfrmCustDebt::CloseDataSets()
{
    if (dmDebtCalc)
        dmDebtCalc->odsCustDebtState()->Close();
}

// The label shows the month even when dmDebtCalc is absent and nothing is read.
void TfrmCustDebt::LoadMonth()
{
    CloseDataSets();
    // The list is of one whole month: a shared period of a day lists that day's month, and the whole period (which
    // starts at no date) today's.
    m_month = StartOfMonth(GivenDate(SelectionPeriodFrom).value_or(Services::clock()->today()));
    periodLabel->setText(PeriodCaption(m_month, EndOfMonth(m_month)));
    if (!dmDebtCalc)
        return;
    // Each hint from the calculation is shown at once, and processEvents lets it repaint while
    // openCustDebtState is still working.
    dmDebtCalc->OnHint = [](const QString &text) {
        SetApplicationHint(text);
        QCoreApplication::processEvents();
    };
    // Its destructor runs on every exit from LoadMonth, a throwing openCustDebtState included. It
    // detaches the hint handler and clears the hint.
    struct ClearHint
    {
        ~ClearHint()
        {
            if (dmDebtCalc)
                dmDebtCalc->OnHint = nullptr;
            SetApplicationHint(QString());
        }
    } clearHint;
    // The list outlives the window: the order it opens in is this grid's.
    OrderListByMarkers(*dbgCustDebtState, *dmDebtCalc->odsCustDebtState());
    dmDebtCalc->openCustDebtState(m_month);
}

void TfrmCustDebt::actPeriodExecute()
{
    // The picker starts at the shared period's start. Cancelling leaves the period and the list
    // unchanged.
    QDate month = SelectionPeriodFrom;
    if (!executeSelectMonth(month))
        return;
    // Another window's later period change does not touch m_month, which LoadMonth sets here.
    SelectionPeriodFrom = StartOfMonth(month);
    SelectionPeriodTo = EndOfMonth(month);
    TScreenCursorScope cursor(crHourGlass);
    LoadMonth();
}

void TfrmCustDebt::actSaveAsExecute()
{
    // A month that could not be read leaves no list: its file would read as a month without services.
    if (!dmDebtCalc || !dmDebtCalc->odsCustDebtState()->Active()) {
        Services::messages()->error(
            QStringLiteral("Список за месяц не прочитан: экспортировать нечего. Выберите месяц (\"Месяц\") снова."));
        return;
    }
    FileDialogRequest request;
    request.fileName = CustDebtProposedFileName(m_month);
    request.defaultExt = QStringLiteral("csv");
    request.filter = QString::fromUtf8(kExportFilter);
    // A cancelled dialog or any filter other than the first ends the export without a message.
    if (!Services::dialogs()->saveFile(request) || request.filterIndex != 1)
        return;
    TScreenCursorScope cursor(crHourGlass);
    ExportGridToFile<TDBGridEhExportAsCSV>(dbgCustDebtState, CustDebtExportFileName(request.fileName), true);
}

void TfrmCustDebt::actShowCustomerBalanceExecute()
{
    // Returns silently when any of the module, the list or the configuration is missing or closed,
    // or when the list has no rows.
    TDataSet *list = dmDebtCalc ? dmDebtCalc->odsCustDebtState() : nullptr;
    TDataSet *cfg = DM ? DM->cdsMainCFG() : nullptr;
    if (!DMR || !list || !list->Active() || list->IsEmpty() || !cfg || !cfg->Active())
        return;
    // Both the check and the fill use the debt mode and accounting date from the configuration
    // row.
    const int debtMode = cfg->FieldByName(QStringLiteral("DebtMode"))->AsInteger();
    const QDate accDate = cfg->FieldByName(QStringLiteral("ACC_DATE"))->Value().toDate();
    DMR->CheckInvalidCustDebt(debtMode, accDate);
    const QVariant customerId = list->FieldByName(QStringLiteral("CUSTOMER_ID"))->Value();
    // The lines are read as they were written, before another workplace of the same user replaces them.
    const bool filled = DMR->FillCustBalance(customerId, debtMode, accDate, QDate(), [&customerId] {
        if (dmReports)
            dmReports->prepareCustomerBalanceReport(customerId);
    });
    if (filled && dmReports) {
        dmReports->ShowReport(
            dmReports->frCustomerBalance(), QStringLiteral("CustomerBalance.frf"), TReportShow::MDIPreview);
    }
    // The four balance datasets are closed whether or not the report was shown. The customer
    // card's current row is then refreshed if that list is open and not empty.
    TScreenCursorScope cursor(crHourGlass);
    DMR->odsBalanceGroup()->Close();
    DMR->odsBalanceOutgo()->Close();
    DMR->odsBalanceIncome()->Close();
    DMR->mdsBalanceReport()->Close();
    if (custDM && custDM->cdsCustomer()->Active() && !custDM->cdsCustomer()->IsEmpty())
        custDM->cdsCustomer()->RefreshRecord();
}

bool TfrmCustDebt::eventFilter(QObject *watched, QEvent *event)
{
    // The base result is returned, so the grid still receives the double-click.
    if (watched == dbgCustDebtState && event->type() == QEvent::MouseButtonDblClick)
        actShowCustomerBalance->trigger();
    return QWidget::eventFilter(watched, event);
}

bool TfrmCustDebt::event(QEvent *event)
{
    // On AMRunQuery, Done's destructor tells the main window to hide its animation however
    // LoadMonth ends, and the message counts as handled.
    if (TMessageEvent *m = TMessageEvent::from(event)) {
        if (m->Msg == AMRunQuery) {
            struct Done
            {
                ~Done() { TellMainWindow(AMHideAnimate); }
            } done;
            TScreenCursorScope cursor(crHourGlass);
            guard([this] { LoadMonth(); });
            return true;
        }
    }
    return QWidget::event(event);
}

void TfrmCustDebt::closeEvent(QCloseEvent *event)
{
    // The list is closed, the global is released, and the main window is told to hide its
    // animation and that a child has closed.
    guard([this] { CloseDataSets(); });
    if (frmCustDebt == this)
        frmCustDebt = nullptr;
    TellMainWindow(AMHideAnimate);
    TellMainWindow(AMChildClose);
    event->accept();
}

void RegisterCustDebtForms()
{
    // Grids over any TCustDebtStateDataSet get title sorting through TCustDebtStateFeatures. The
    // menu command opens the window through frmMain only while frmMain exists.
    RegisterDatasetFeaturesClass<TCustDebtStateFeatures>(TCustDebtStateDataSet::staticMetaObject);
    RegisterFormClass<TfrmCustDebt>(QStringLiteral("TfrmCustDebt"));
    RegisterCommand(QStringLiteral("actCustDebt"), [] {
        if (frmMain)
            frmMain->CreateChildForm(QStringLiteral("TfrmCustDebt"), 0);
    });
}
