/*
 * Window of service tickets for the selection period, narrowed by four status check boxes and a
 * team, with a second page that edits one ticket's dates, plan times, notice, team and status. The
 * list is first filled when the AMRunQuery message arrives: RunQuery copies the stored settings
 * into the filters and reopens the read-only list. Every later change of a filter or period writes
 * its setting and reopens the list. The edit page works on a copy of the current row in
 * mdTempDataSet. Saving is refused when the stored ticket no longer matches the row read into the
 * list, checked once before the update and once during it.
 */
#include "frmuTickets.h"

#include "ApplicationHint.h"
#include "ComponentRegistry.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSetProvider.h"
#include "DataSource.h"
#include "FR_Class.h"
#include "FR_DBSet.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Periods.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuReports.h"
#include "frmuMain.h"
#include "frmuPeriod.h"
#include "uCommon.h"
#include "uLog.h"
#include "uSettings.h"
#include "uTicketEdits.h"
#include "uTickets.h"
#include "uWindowActions.h"
#include "uPaymentWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Looks a field up by a Latin-1 column name, so callers pass plain C strings.
TField *field(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name));
}

// Null gives an invalid QDate; any other value keeps only its date part, so 5 March 14:30 becomes
// 5 March.
QDate dateOf(const QVariant &v)
{
    return isNullValue(v) ? QDate() : v.toDateTime().date();
}

} // namespace

// Builds the read-only list as a client data set fed by a provider over a server data set on DMR's
// connection; without DMR none of the server data sets get a connection. The list is not opened
// here, so checkBtns at the end leaves editing disabled until AMRunQuery arrives.
TfrmTickets::TfrmTickets(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTickets"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", 5100);
    if (DM)
        DM->LogUserAction(-1, QStringLiteral("Заявки"), objectName());

    odsTickets = new TKyv_ClientDataSet(this);
    odsTickets->setObjectName(QStringLiteral("odsTickets"));
    auto *server = new TKyv_ADODataSet(this);
    server->setObjectName(QStringLiteral("adsTickets"));
    if (DMR)
        server->SetConnection(DMR->dbConnection());
    auto *provider = new TDataSetProvider(this);
    provider->setObjectName(QStringLiteral("dspTickets"));
    provider->SetOptions(poAllowCommandText | poReadOnly);
    provider->SetDataSet(server);
    odsTickets->SetDataProvider(provider);
    odsTickets->SetReadOnly(true);
    dsTickets = new TDataSource(this);
    dsTickets->setObjectName(QStringLiteral("dsTickets"));
    dsTickets->SetDataSet(odsTickets);
    dsTickets->SetAutoEdit(false);
    odsTeamFilter = new TKyv_ADODataSet(this);
    odsTeamFilter->setObjectName(QStringLiteral("odsTeamFilter"));
    odsTeamFilter->SetCommandText(TeamFilterCommandText());
    if (DMR)
        odsTeamFilter->SetConnection(DMR->dbConnection());
    odsTeam = CreateTeamList(this, QStringLiteral("odsTeam"));
    mdTempDataSet = CreateTicketTempDataSet(this);
    dsTempDataSet = new TDataSource(this);
    dsTempDataSet->setObjectName(QStringLiteral("dsTempDataSet"));
    dsTempDataSet->SetDataSet(mdTempDataSet);

    // Actions come before the pages: the tool bar, the period menu, the check boxes and the Save
    // button all take these pointers.
    CreateActions();
    CreateReports();

    pcMain = CreateListPages(this, tsList, tsEdit, "tsEdit");
    CreateListPage();
    CreateEditPage();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
    pcMain->setCurrentWidget(tsList);
    setWindowTitle(QStringLiteral("Заявки"));
    resize(900, 520);
    checkBtns();
}

TfrmTickets::~TfrmTickets() = default;

void TfrmTickets::CreateActions()
{
    // Stores the new action into the member passed by reference, so later code can use the
    // pointer.
    auto make = [this](QAction *&action, const char *name, const QString &caption, const QKeySequence &key,
                    std::function<void()> run) { action = MakeWindowAction(this, name, caption, key, std::move(run)); };
    make(actTicketsEdit, "actTicketsEdit", QStringLiteral("Корректировка"), QKeySequence(Qt::Key_F2),
        [this] { actTicketsEditExecute(); });
    make(actTicketsRefresh, "actTicketsRefresh", QStringLiteral("Обновить"), {}, [this] {
        // The list is not reopened while its row is being edited or inserted, but the edit action
        // is rechecked either way.
        if (odsTickets->State() != dsEdit && odsTickets->State() != dsInsert)
            reopenDocuments();
        checkBtns();
    });
    actTicketsRefresh->setToolTip(QStringLiteral("Перечитать данные"));
    make(actTicketsSetPeriod, "actTicketsSetPeriod", QStringLiteral("Установить период"),
        QKeySequence(Qt::CTRL | Qt::Key_D), [this] { actTicketsSetPeriodExecute(); });
    actTicketsSetPeriod->setToolTip(QStringLiteral("Установить период отбора данных"));
    // The preset number picks the range in PeriodPreset, in the order of the period menu, and the
    // list is reopened at once.
    make(actPeriodAll, "actPeriodAll", QStringLiteral("Все"), {}, [this] { SetPeriodPreset(0); });
    make(actPeriodToday, "actPeriodToday", QStringLiteral("Сегодня"), {}, [this] { SetPeriodPreset(1); });
    make(actPeriodYesterday, "actPeriodYesterday", QStringLiteral("Вчера"), {}, [this] { SetPeriodPreset(2); });
    make(actPeriodMonth, "actPeriodMonth", QStringLiteral("Месяц"), {}, [this] { SetPeriodPreset(3); });
    make(actPeriodYear, "actPeriodYear", QStringLiteral("Год"), {}, [this] { SetPeriodPreset(4); });
    // Each filter action gets its check box and the setting it mirrors; FilterChanged copies the
    // box's state into that setting through the reference.
    make(actFilterSignPlan, "actFilterSignPlan", QStringLiteral("План"), {},
        [this] { FilterChanged(cbFilterSignPlan, AppSettings().filterSignPlan); });
    make(actFilterSignProgress, "actFilterSignProgress", QStringLiteral("В работе"), {},
        [this] { FilterChanged(cbFilterSignProgress, AppSettings().filterSignProgress); });
    make(actFilterSignDone, "actFilterSignDone", QStringLiteral("Выполнена"), {},
        [this] { FilterChanged(cbFilterSignDone, AppSettings().filterSignDone); });
    make(actFilterSignCancel, "actFilterSignCancel", QStringLiteral("Отмена"), {},
        [this] { FilterChanged(cbFilterSignCancel, AppSettings().filterSignCancel); });
    make(actTicketsBrowseMode, "actTicketsBrowseMode", QStringLiteral("Список документов"),
        QKeySequence(Qt::Key_Escape), [this] { actTicketsBrowseModeExecute(); });
    make(actApply, "actApply", QStringLiteral("Сохранить"), {}, [this] { actApplyExecute(); });
    make(actSelectTeam, "actSelectTeam", QStringLiteral("..."), {}, [this] { SelectTeamInto(mdTempDataSet, odsTeam); });
    actSelectTeam->setToolTip(QStringLiteral("Выбор бригады из справочника"));
    // PrintReport's flags are design and all tickets: the list report and actPrintTickets cover
    // every row, while actPrintTicket covers only the current one.
    make(actReportTickets, "actReportTickets", QStringLiteral("Печать списка"), QKeySequence(Qt::CTRL | Qt::Key_P),
        [this] { PrintReport(QStringLiteral("Tickets.frf"), false, true); });
    actReportTickets->setToolTip(QStringLiteral("Просмотр / печать списка заявок"));
    make(actReportDesign, "actReportDesign", QStringLiteral("Дизайнер"), {},
        [this] { PrintReport(QStringLiteral("Tickets.frf"), true, true); });
    actReportDesign->setToolTip(QStringLiteral("Дизайнер списка заявок"));
    make(actPrintTicket, "actPrintTicket", QStringLiteral("Печать наряда-заявки"), {},
        [this] { PrintReport(QStringLiteral("Ticket.frf"), false, false); });
    make(actPrintTickets, "actPrintTickets", QStringLiteral("Печать наряда-заявки"), {},
        [this] { PrintReport(QStringLiteral("Ticket.frf"), false, true); });
    actPrintTickets->setToolTip(QStringLiteral("Печать всех нарядов-заявок"));
    make(actDesignTicket, "actDesignTicket", QStringLiteral("Дизайн наряда-заявки"), {},
        [this] { PrintReport(QStringLiteral("Ticket.frf"), true, false); });

    // Shown for the list's tool bar and menus but without behaviour: tickets are made only from the customer card
    // and never deleted.
    const std::pair<const char *, const char *> idle[] = { { "actTicketsNew", "Новый документ" },
        { "actTicketsDel", "Удалить документ" }, { "actTicketsEditMode", "Раскрыть документ" },
        { "actTicketsSave", "Сохранить" }, { "actTicketsCancel", "Отменить" }, { "actTicketsSearch", "Поиск" },
        { "actClose", "Закрыть" }, { "actPaySourceFilter", "Источник" }, { "actCheckCustomersInDebt", "Должники" },
        { "actCancel", "Отмена" } };
    // Each one is made with an empty handler and disabled, so it keeps its name and caption
    // without doing anything.
    for (const auto &[name, caption] : idle) {
        QAction *a = nullptr;
        make(a, name, QString::fromUtf8(caption), {}, {});
        a->setEnabled(false);
    }
}

void TfrmTickets::CreateReports()
{
    frTickets = new TfrReport(this);
    frTickets->setObjectName(QStringLiteral("frTickets"));
    // Both report data sets read odsTickets; only frDBDataSetTicket's range is switched by
    // PrintReport between the current row and all rows.
    frDBDataSetodsTickets = new TfrDBDataSet(this);
    frDBDataSetodsTickets->setObjectName(QStringLiteral("frDBDataSetodsTickets"));
    frDBDataSetodsTickets->SetDataSet(odsTickets);
    frDBDataSetTicket = new TfrDBDataSet(this);
    frDBDataSetTicket->setObjectName(QStringLiteral("frDBDataSetTicket"));
    frDBDataSetTicket->SetDataSet(odsTickets);
    // The memo named frmemoPeriod, matched in any case, prints the period caption computed by the
    // last reopenDocuments instead of its own text.
    frTickets->OnBeforePrint = [this](QStringList &memo, TfrView *view) {
        if (view && view->Name.compare(QLatin1String("frmemoPeriod"), Qt::CaseInsensitive) == 0)
            memo = QStringList { m_periodCaption };
    };
    ComponentRegistry &registry = ComponentRegistry::instance();
    registry.registerOwner(this);
    // The list and the report objects are registered under their object names, with this window as
    // their owner.
    for (QObject *c : std::initializer_list<QObject *> { odsTickets, frTickets, frDBDataSetodsTickets, frDBDataSetTicket })
        registry.registerComponent(this, c, c->objectName());
}

void TfrmTickets::CreateListPage()
{
    auto *toolBar = new QToolBar(tsList);
    toolBar->setObjectName(QStringLiteral("tbTickets"));
    auto *periodMenu = new QMenu(this);
    periodMenu->addActions({ actPeriodAll, actPeriodToday, actPeriodYesterday, actPeriodMonth, actPeriodYear });
    actTicketsSetPeriod->setMenu(periodMenu);
    toolBar->addActions({ actTicketsEdit, actTicketsRefresh, actTicketsSetPeriod });
    toolBar->addSeparator();
    toolBar->addActions({ actReportTickets, actPrintTicket, actPrintTickets });

    // Toggling a box triggers its action, which ends in FilterChanged; boxes changed by RunQuery
    // do not reopen the list because m_loading is set then.
    auto box = [this](QCheckBox *&cb, const char *name, QAction *action) {
        cb = new QCheckBox(action->text(), tsList);
        cb->setObjectName(QString::fromLatin1(name));
        connect(cb, &QCheckBox::toggled, action, [action] { action->trigger(); });
    };
    box(cbFilterSignPlan, "cbFilterSignPlan", actFilterSignPlan);
    box(cbFilterSignProgress, "cbFilterSignProgress", actFilterSignProgress);
    box(cbFilterSignDone, "cbFilterSignDone", actFilterSignDone);
    box(cbFilterSignCancel, "cbFilterSignCancel", actFilterSignCancel);

    lcbTeamFilter = new TDBLookupComboboxEh(tsList);
    lcbTeamFilter->setObjectName(QStringLiteral("lcbTeamFilter"));
    auto *dsTempCFG = new TDataSource(this);
    dsTempCFG->setObjectName(QStringLiteral("dsTempCFG"));
    if (DM)
        dsTempCFG->SetDataSet(DM->mdTempCFG());
    auto *dsTeamFilter = new TDataSource(this);
    dsTeamFilter->setObjectName(QStringLiteral("dsTeamFilter"));
    dsTeamFilter->SetDataSet(odsTeamFilter);
    // The lookup edits TEAM_ID of the shared mdTempCFG table and lists teams from odsTeamFilter by
    // name.
    lcbTeamFilter->SetDataSource(dsTempCFG);
    lcbTeamFilter->SetDataField(QStringLiteral("TEAM_ID"));
    lcbTeamFilter->SetListSource(dsTeamFilter);
    lcbTeamFilter->SetKeyField(QStringLiteral("TEAM_ID"));
    lcbTeamFilter->SetListField(QStringLiteral("TEAM_NAME"));
    // Only a change of TEAM_ID refilters; other fields of the same table are ignored, and the call
    // runs through guard.
    dsTempCFG->OnDataChange = [this](TDataSource *, TField *changed) {
        if (changed && changed->FieldName().compare(QLatin1String("TEAM_ID"), Qt::CaseInsensitive) == 0)
            guard([this] { TeamFilterChanged(); });
    };

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Сегмент:"), tsList));
    for (QCheckBox *cb : { cbFilterSignPlan, cbFilterSignProgress, cbFilterSignDone, cbFilterSignCancel })
        filters->addWidget(cb);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(QStringLiteral("Исполнители:"), tsList));
    filters->addWidget(lcbTeamFilter, 1);

    lblPeriod = new QLabel(tsList);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));

    dbgTickets = new TKyv_DBGridEh(tsList);
    dbgTickets->setObjectName(QStringLiteral("dbgTickets"));
    dbgTickets->SetReadOnly(true);
    dbgTickets->SetUseMultiTitle(true);
    dbgTickets->SetOptions(dbgTickets->Options() | dgRowSelect);
    dbgTickets->SetOptionsEh(dbgTickets->OptionsEh() | dghAutoSortMarking);
    dbgTickets->SetDataSource(dsTickets);
    // Clicking a title changes the sort markers, and the rows are then sorted by them.
    dbgTickets->OnSortMarkingChanged = [](TCustomDBGridEh *grid) { SortByMarkers(grid); };
    // A double click opens the edit page even on an empty list, where the edit action may be disabled.
    dbgTickets->OnDblClick = [this](TCustomDBGridEh *) { guard([this] { actTicketsEditExecute(); }); };
    // With multi titles the part before '|' becomes a shared heading, so "Заявка|№" and
    // "Заявка|Дата" sit under one "Заявка" band.
    const std::tuple<const char *, const char *, int> columns[] = { { "TICKET_NO", "Заявка|№", 36 },
        { "TICKET_DATE", "Заявка|Дата", 78 }, { "TICKET_STATUS", "Заявка|Статус", 76 },
        { "PLAN_DATE", "План|Дата", 78 }, { "PLAN_TIME_START", "План|С", 42 }, { "PLAN_TIME_END", "План|По", 42 },
        { "NOTICE", "Описание заявки", 170 }, { "RO_ADDRESS", "Адрес", 140 }, { "ACCOUNT_NO", "Абонент|Л.С.", 50 },
        { "FIO", "Абонент|ФИО", 90 }, { "PHONE_NO", "Абонент|Телефон", 70 }, { "RO_TEAM_NAME", "Исполнители", 100 } };
    for (const auto &[name, title, width] : columns)
        AddGridColumn(dbgTickets, name, QString::fromUtf8(title), width);

    auto *layout = new QVBoxLayout(tsList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addLayout(filters);
    layout->addWidget(lblPeriod);
    layout->addWidget(dbgTickets, 1);
}

void TfrmTickets::CreateEditPage()
{
    CreateTicketEdits(*this, tsEdit, this, dsTempDataSet, odsTeam, actSelectTeam);

    auto *state = new QGroupBox(QStringLiteral(" Статус "), tsEdit);
    state->setObjectName(QStringLiteral("gbStatus"));
    auto *stateLayout = new QHBoxLayout(state);
    // Each radio button carries its status id in the StateId property, which CheckedState and
    // actTicketsEditExecute read back.
    auto radio = [state, stateLayout](QRadioButton *&rb, const char *name, const QString &caption, int id) {
        rb = new QRadioButton(caption, state);
        rb->setObjectName(QString::fromLatin1(name));
        rb->setProperty("StateId", id);
        stateLayout->addWidget(rb);
    };
    radio(rbCancel, "rbCancel", QStringLiteral("Отмена"), tsCancelled);
    radio(rbPlan, "rbPlan", QStringLiteral("План"), tsPlan);
    radio(rbInWork, "rbInWork", QStringLiteral("В работе"), tsInProgress);
    radio(rbDone, "rbDone", QStringLiteral("Выполнена"), tsDone);

    btnSave = new QPushButton(QStringLiteral("Сохранить"), tsEdit);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave, &QPushButton::clicked, actApply, &QAction::trigger);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), tsEdit);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this](bool) { CancelClick(); }));

    QFormLayout *form = TicketEditsForm(*this, tsEdit);
    form->addRow(state);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(tsEdit);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
}

// True only for an open list with at least one row; the edit page, the save and the close checks
// use it to tell an empty list apart.
bool TfrmTickets::ListHasRows() const
{
    return odsTickets->Active() && !odsTickets->IsEmpty();
}

void TfrmTickets::RunQuery()
{
    // m_loading stays set while the filters are filled from the settings, so the toggled boxes and
    // the team field do not each reopen the list; Loaded clears it again if anything below throws.
    m_loading = true;
    struct Loaded
    {
        bool &flag;
        ~Loaded() { flag = false; }
    } loaded { m_loading };
    const TAppSettings &s = AppSettings();
    cbFilterSignPlan->setChecked(s.filterSignPlan);
    cbFilterSignProgress->setChecked(s.filterSignProgress);
    cbFilterSignDone->setChecked(s.filterSignDone);
    cbFilterSignCancel->setChecked(s.filterSignCancel);
    if (DM) {
        TMemTable *cfg = DM->mdTempCFG();
        // A closed config table is opened with one appended row; an open one is put into edit so
        // TEAM_ID can be written.
        if (!cfg->Active()) {
            cfg->Open();
            cfg->Append();
        }
        if (cfg->State() != dsEdit && cfg->State() != dsInsert)
            cfg->Edit();
        field(cfg, "TEAM_ID")->SetValue(s.teamFilterId);
    }
    odsTeamFilter->Close();
    odsTeamFilter->Open();
    // Cleared before the reopen so that later filter changes take effect; during this call the
    // list is read once, here.
    m_loading = false;
    reopenDocuments();
}

void TfrmTickets::reopenDocuments()
{
    // The hourglass cursor and the Animation object are undone on scope exit, so the busy
    // animation is hidden and the hint cleared even when opening fails.
    TScreenCursorScope cursor(crHourGlass);
    struct Animation
    {
        Animation() { TellMainWindow(AMShowAnimate); }
        ~Animation()
        {
            SetApplicationHint(QString());
            TellMainWindow(AMHideAnimate);
        }
    } animation;
    // The caption is taken before the query, so the title and the printed period follow the period
    // that was asked for.
    m_periodCaption = ::PeriodCaption(SelectionPeriodFrom, SelectionPeriodTo);
    odsTickets->Close();
    const TAppSettings &s = AppSettings();
    // The status flags and the team id from the settings are built into the command text; the
    // period goes in as parameters, both set to midnight of their days.
    odsTickets->SetCommandText(TicketsListCommandText(
        TicketStateList(s.filterSignPlan, s.filterSignProgress, s.filterSignDone, s.filterSignCancel),
        s.teamFilterId));
    odsTickets->Params().Clear();
    odsTickets->Params().CreateParam(ftDateTime, QStringLiteral("P_DATE_FROM")).SetValue(QDateTime(SelectionPeriodFrom, QTime(0, 0)));
    odsTickets->Params().CreateParam(ftDateTime, QStringLiteral("P_DATE_TO")).SetValue(QDateTime(SelectionPeriodTo, QTime(0, 0)));
    odsTickets->Open();
    updateCapton();
}

// The list page shows the period; the edit page shows either the insert title or the ticket
// number, with nothing after "Заявка №" when the list is empty.
void TfrmTickets::updateCapton()
{
    if (pcMain->currentWidget() == tsList) {
        setWindowTitle(QStringLiteral("Заявки") + QLatin1Char(' ') + m_periodCaption);
        lblPeriod->setText(m_periodCaption);
    } else if (odsTickets->State() == dsInsert) {
        setWindowTitle(QStringLiteral("Добавление новой заявки"));
    } else {
        setWindowTitle(QStringLiteral("Заявка №")
            + (ListHasRows() ? field(odsTickets, "TICKET_NO")->AsString() : QString()));
    }
    checkBtns();
}

// A closed list disables editing and a list with rows enables it; an open but empty list leaves
// the action as it was.
void TfrmTickets::checkBtns()
{
    if (!odsTickets->Active())
        actTicketsEdit->setEnabled(false);
    else if (!odsTickets->IsEmpty())
        actTicketsEdit->setEnabled(true);
}

// Ignored while RunQuery fills the boxes; otherwise the box's state is written to its setting and
// the list is read again.
void TfrmTickets::FilterChanged(QCheckBox *box, bool &setting)
{
    if (m_loading)
        return;
    setting = box->isChecked();
    reopenDocuments();
}

// The team id from the config table is saved to the settings before the list is read again.
void TfrmTickets::TeamFilterChanged()
{
    if (m_loading || !DM)
        return;
    AppSettings().teamFilterId = field(DM->mdTempCFG(), "TEAM_ID")->AsInteger();
    reopenDocuments();
}

void TfrmTickets::SetPeriodPreset(int kind)
{
    PeriodPreset(kind, SelectionPeriodFrom, SelectionPeriodTo);
    reopenDocuments();
    checkBtns();
}

void TfrmTickets::actTicketsSetPeriodExecute()
{
    if (executePeriodDialog(SelectionPeriodFrom, SelectionPeriodTo))
        reopenDocuments();
    checkBtns();
}

// Copies the current row into a fresh row of mdTempDataSet and into the plain widgets. On an empty
// list every value is null, the status reads as 0 and the labels are cleared. The team list is
// reopened each time the page is filled.
void TfrmTickets::actTicketsEditExecute()
{
    pcMain->setCurrentWidget(tsEdit);
    mdTempDataSet->Close();
    mdTempDataSet->Open();
    mdTempDataSet->Append();
    odsTeam->Close();
    odsTeam->Open();
    const bool row = ListHasRows();
    auto value = [this, row](const char *name) { return row ? field(odsTickets, name)->Value() : QVariant(); };
    for (const char *name : { "TICKET_DATE", "PLAN_DATE", "NOTICE", "TICKET_STATUS_ID", "TEAM_ID" })
        field(mdTempDataSet, name)->SetValue(value(name));
    SetPlanTimeText(cbTimeStart, value("PLAN_TIME_START"));
    SetPlanTimeText(cbTimeEnd, value("PLAN_TIME_END"));
    memNotice->setPlainText(value("NOTICE").toString());
    // Only the button whose StateId equals the row's status is checked; a status matching none of
    // them leaves all four clear.
    const int state = value("TICKET_STATUS_ID").toInt();
    for (QRadioButton *rb : { rbCancel, rbPlan, rbInWork, rbDone })
        rb->setChecked(rb->property("StateId").toInt() == state);
    lblAccountNo->setText(value("ACCOUNT_NO").toString());
    lblFIO->setText(value("FIO").toString());
    lblAddress->setText(value("RO_ADDRESS").toString());
    lblPhone->setText(value("PHONE_NO").toString());
    FillPlanTimes(cbTimeStart, QStringLiteral("odsPlanTimeStartLookup"), QStringLiteral("START_TIME"));
    FillPlanTimes(cbTimeEnd, QStringLiteral("odsPlanTimeEndLookup"), QStringLiteral("END_TIME"));
    updateCapton();
    // Snapshot of the filled page; closeEvent compares it with the page's current values to decide
    // whether anything was typed.
    m_editStartValues = EditPageValues();
    if (dtpTicketDate->isEnabled())
        dtpTicketDate->setFocus();
}

// Returns 0 when no button is checked, as on an empty list.
int TfrmTickets::CheckedState() const
{
    for (QRadioButton *rb : { rbCancel, rbPlan, rbInWork, rbDone })
        if (rb->isChecked())
            return rb->property("StateId").toInt();
    return 0;
}

QStringList TfrmTickets::EditPageValues()
{
    return TicketPageValues(*this, mdTempDataSet, CheckedState());
}

void TfrmTickets::actApplyExecute()
{
    if (SaveTicket())
        actTicketsBrowseModeExecute();
}

// Stores the edit page into the current ticket. Returns false after a failed check, a change made
// elsewhere or a refusal by the database, and the page then keeps what was typed.
bool TfrmTickets::SaveTicket()
{
    // Moves what was typed in bound controls into the record before its values are read.
    if (mdTempDataSet->State() == dsEdit || mdTempDataSet->State() == dsInsert)
        mdTempDataSet->UpdateRecord();
    // An empty list opens an empty edit page: there is no ticket to change.
    if (!ListHasRows())
        return true;
    // A failing check stops the save before the stored row is read.
    if (!CheckTicketDate(*this, mdTempDataSet) || !CheckPlanTimes(*this) || !CheckTicketTeam(*this, mdTempDataSet))
        return false;
    const auto refuseChanged = [this] {
        // Storing the page would undo what the other workplace stored (a ticket it closed planned again).
        Services::messages()->warning(QStringLiteral("Заявка №") + field(odsTickets, "TICKET_NO")->AsString()
            + QStringLiteral(" не сохранена: её изменили на другом рабочем месте, пока она была открыта. "
                             "«Отмена» покажет её такой, как она записана."));
        return false;
    };
    if (ChangedMeanwhile())
        return refuseChanged();
    const int ticketId = field(odsTickets, "TICKET_ID")->AsInteger();
    // Looked at once more with the ticket held: another workplace may have stored it since the look above.
    bool changed = false;
    // The callback runs inside updateTicket and allows the write only when ChangedMeanwhile finds
    // nothing. It also records the outcome in changed, so a refusal for that reason gets its own
    // message rather than the database one.
    const bool stored = DMR
        && DMR->updateTicket(ticketId, memNotice->toPlainText(), field(mdTempDataSet, "TEAM_ID")->AsInteger(),
            CheckedState(), PlanTimeText(cbTimeEnd), PlanTimeText(cbTimeStart),
            dateOf(field(mdTempDataSet, "PLAN_DATE")->Value()), dateOf(field(mdTempDataSet, "TICKET_DATE")->Value()),
            [this, &changed] { return !(changed = ChangedMeanwhile()); });
    if (changed)
        return refuseChanged();
    if (!stored) {
        // What was typed stays on the page, so that it can be corrected or dropped with "Отмена"; the reason says
        // what to correct.
        const QString reason = DMR ? DMR->LastCommandError() : QString();
        Services::messages()->warning(QStringLiteral("Заявка №") + field(odsTickets, "TICKET_NO")->AsString()
            + QStringLiteral(" не сохранена: база данных отклонила изменения.")
            + (reason.isEmpty() ? QString() : QStringLiteral("\r") + reason));
    }
    return stored;
}

// Reads the stored ticket again and compares every column of that query, by name and as text, with
// the row read into the list; each of those columns has to exist in the list under the same name.
// A vanished ticket counts as changed; without DMR nothing is read and nothing counts as changed.
// For example, a stored TICKET_STATUS_ID of 3 against 2 in the list returns true.
bool TfrmTickets::ChangedMeanwhile()
{
    if (!DMR)
        return false;
    TKyv_ADODataSet stored;
    stored.SetConnection(DMR->dbConnection());
    stored.SetCommandText(StoredTicketCommandText());
    stored.Params().ParamByName(QStringLiteral("P_TICKET_ID")).SetValue(field(odsTickets, "TICKET_ID")->AsInteger());
    stored.Open();
    if (stored.IsEmpty())
        return true;
    for (int i = 0; i < stored.FieldCount(); ++i) {
        const TField *now = stored.Fields().Field(i);
        if (odsTickets->FieldByName(now->FieldName())->AsString() != now->AsString())
            return true;
    }
    return false;
}

// What was typed is dropped: the page's data sets are closed and the list is read again.
void TfrmTickets::CancelClick()
{
    if (odsTickets->State() == dsEdit || odsTickets->State() == dsInsert)
        odsTickets->Cancel();
    actTicketsBrowseModeExecute();
}

// The list is read again, so a saved ticket shows its stored values.
void TfrmTickets::actTicketsBrowseModeExecute()
{
    closeEditPageDataSets();
    pcMain->setCurrentWidget(tsList);
    reopenDocuments();
}

void TfrmTickets::closeEditPageDataSets()
{
    mdTempDataSet->Close();
    odsTeam->Close();
}

void TfrmTickets::closeDataSets()
{
    closeEditPageDataSets();
    odsTickets->Close();
    odsTeamFilter->Close();
}

// Only frDBDataSetTicket's range is set here. Without dmReports nothing is shown.
void TfrmTickets::PrintReport(const QString &templateName, bool design, bool allTickets)
{
    frDBDataSetTicket->RangeBegin = allTickets ? rbFirst : rbCurrent;
    frDBDataSetTicket->RangeEnd = allTickets ? reLast : reCurrent;
    if (dmReports)
        dmReports->ShowReport(frTickets, templateName, design ? TReportShow::Designer : TReportShow::MDIPreview);
}

// Key presses on child widgets go to EnterMovesFocus with this window's two ranges; a key it
// handles is consumed and goes no further.
bool TfrmTickets::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        if (EnterMovesFocus(this, widget, key->key(), { { 1, 5 }, { 11, 15 } }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmTickets::event(QEvent *event)
{
    // AMRunQuery is the message that first loads the list; RunQuery runs through guard, and the
    // message counts as handled.
    if (TMessageEvent *m = TMessageEvent::from(event); m && m->Msg == AMRunQuery) {
        guard([this] { RunQuery(); });
        return true;
    }
    return QWidget::event(event);
}

// Closing from the edit page with a ticket is allowed when the page's data set is closed, when
// nothing differs from the snapshot, or when CloseWithUnsavedEdits agrees, with SaveTicket as its
// save. Once closing goes ahead, the data sets are closed, the logged action is cleared and the
// main window is told.
void TfrmTickets::closeEvent(QCloseEvent *event)
{
    bool closing = true;
    if (pcMain->currentWidget() == tsEdit && ListHasRows()) {
        closing = false;
        // A save that raised keeps the page and what was typed on it.
        guard([this, &closing] {
            closing = !mdTempDataSet->Active() || EditPageValues() == m_editStartValues
                || CloseWithUnsavedEdits([this] { return SaveTicket(); }, [] {});
        });
    }
    if (!closing) {
        event->ignore();
        return;
    }
    guard([this] { closeDataSets(); });
    if (DM)
        DM->LogUserAction(-1, QString(), QString());
    TellMainWindow(AMChildClose);
    TellMainWindow(AMHideAnimate);
    event->accept();
}
