/*
 * Creates one new ticket for a customer in a modal dialog whose edits are bound to an in-memory
 * temporary row. It also shows the customer's details as labels, plan and in-work radio buttons
 * for the status, and a read-only grid of the tickets already planned for the chosen plan date.
 * executeCustomerTicket builds the dialog, then OpenDataSets loads the lookups and the customer
 * and appends the temporary row, whose defaults come from TempNewRecord. Apply runs the date, time
 * and team checks before StoreTicket sends the values to DMR->newCustomerTicket. Cancelling or
 * closing compares the page with a snapshot taken at open and asks about unsaved edits, and
 * CloseDataSets runs afterwards even when opening or the dialog failed.
 */
#include "frmuCustomerTicket.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uLog.h"
#include "uTicketEdits.h"
#include "uTickets.h"
#include "uWindowActions.h"
#include "uPaymentWindows.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caller must pass a field name the data set has, because the lookup result is used without a
// check.
QString text(TDataSet *ds, const char *field)
{
    return ds->FieldByName(QString::fromLatin1(field))->AsString();
}


} // namespace

TfrmCustomerTicket::TfrmCustomerTicket(const QVariant &customerId, QWidget *parent)
    : TfrmKyvModal(parent)
    , m_customerId(customerId)
{
    setObjectName(QStringLiteral("frmCustomerTicket"));
    setWindowTitle(QStringLiteral("Новая заявка"));

    mdTempDataSet = CreateTicketTempDataSet(this);
    mdTempDataSet->OnNewRecord.add([this](TDataSet *) { TempNewRecord(); });
    dsTempDataSet = new TDataSource(this);
    dsTempDataSet->setObjectName(QStringLiteral("dsTempDataSet"));
    dsTempDataSet->SetDataSet(mdTempDataSet);
    // A null field is treated as every field having changed, for instance on append, so both
    // refreshes run. Otherwise only the named field's refresh runs.
    dsTempDataSet->OnDataChange = [this](TDataSource *, TField *field) {
        guard([this, field] {
            if (!field || field->FieldName() == QLatin1String("PLAN_DATE"))
                PlanDateChanged();
            if (!field || field->FieldName() == QLatin1String("TICKET_STATUS_ID"))
                ShowState();
        });
    };

    odsCustomer = new TKyv_ADODataSet(this);
    odsCustomer->setObjectName(QStringLiteral("odsCustomer"));
    odsCustomer->SetCommandText(TicketCustomerCommandText());
    odsTeam = CreateTeamList(this, QStringLiteral("odsTeam"));
    odsPlanedTickets = new TKyv_ADODataSet(this);
    odsPlanedTickets->setObjectName(QStringLiteral("odsPlanedTickets"));
    odsPlanedTickets->SetCommandText(PlannedTicketsCommandText());
    // The customer and planned-ticket queries get the main connection only when DMR exists;
    // otherwise they stay unconnected.
    if (DMR)
        for (TKyv_ADODataSet *ds : { odsCustomer, odsPlanedTickets })
            ds->SetConnection(DMR->dbConnection());

    auto make = [this](QAction *&action, const char *name, const QString &caption, std::function<void()> run) {
        action = AddWindowAction(this, name, caption, QString(), std::move(run));
    };
    make(actApply, "actApply", QStringLiteral("Добавить"), [this] { actApplyExecute(); });
    // Cancel sets m_discarding, so reject closes without asking about unsaved edits.
    make(actCancel, "actCancel", QStringLiteral("Отмена"), [this] {
        m_discarding = true;
        reject();
    });
    make(actSelectTeam, "actSelectTeam", QStringLiteral("..."), [this] { SelectTeamInto(mdTempDataSet, odsTeam); });
    actSelectTeam->setToolTip(QStringLiteral("Справочник бригад"));

    CreateEdits();
}

TfrmCustomerTicket::~TfrmCustomerTicket() = default;

void TfrmCustomerTicket::CreateEdits()
{
    // Both dates read as every date of the program does, in the settings' short date format.
    CreateTicketEdits(*this, this, this, dsTempDataSet, odsTeam, actSelectTeam);
    rbPlan = new QRadioButton(QStringLiteral("План"), this);
    rbPlan->setObjectName(QStringLiteral("rbPlan"));
    rbInWork = new QRadioButton(QStringLiteral("В работе"), this);
    rbInWork->setObjectName(QStringLiteral("rbInWork"));
    // A toggle is ignored when it unchecks, when ShowState is setting the buttons, or when the row
    // is closed. Otherwise it puts the row into edit and writes the status. That write fires
    // OnDataChange and then ShowState, whose m_showingState flag stops the loop.
    for (QRadioButton *rb : { rbPlan, rbInWork })
        connect(rb, &QRadioButton::toggled, this, guarded([this, rb](bool on) {
            if (!on || m_showingState || !mdTempDataSet->Active())
                return;
            if (mdTempDataSet->State() != dsEdit && mdTempDataSet->State() != dsInsert)
                mdTempDataSet->Edit();
            mdTempDataSet->FieldByName(QStringLiteral("TICKET_STATUS_ID"))->SetValue(rb == rbPlan ? tsPlan : tsInProgress);
        }));

    dbgPlanedTickets = new TKyv_DBGridEh(this);
    dbgPlanedTickets->setObjectName(QStringLiteral("dbgPlanedTickets"));
    dbgPlanedTickets->SetReadOnly(true);
    auto *dsPlanedTickets = new TDataSource(this);
    dsPlanedTickets->setObjectName(QStringLiteral("dsPlanedTickets"));
    dsPlanedTickets->SetDataSet(odsPlanedTickets);
    dbgPlanedTickets->SetDataSource(dsPlanedTickets);
    AddGridColumn(dbgPlanedTickets, "PLAN_DATE", QStringLiteral("План"), 70, false);
    AddGridColumn(dbgPlanedTickets, "PLAN_TIME_START", QStringLiteral("время с:"), 50, false);
    AddGridColumn(dbgPlanedTickets, "PLAN_TIME_END", QStringLiteral("по:"), 50, false);
    AddGridColumn(dbgPlanedTickets, "NOTICE", QStringLiteral("Описание заявки"), 200, false);
    AddGridColumn(dbgPlanedTickets, "RO_ADDRESS", QStringLiteral("Адрес"), 160, false);
    AddGridColumn(dbgPlanedTickets, "RO_LOCATION_NAME", QStringLiteral("Город"), 90, false);

    btnApply = new QPushButton(QStringLiteral("Добавить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Buttons trigger the actions, so a click and the action's own shortcut go down the same path.
    connect(btnApply, &QPushButton::clicked, actApply, &QAction::trigger);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);

    QFormLayout *form = TicketEditsForm(*this, this);
    auto *state = new QHBoxLayout;
    state->addWidget(rbPlan);
    state->addWidget(rbInWork);
    state->addStretch();
    form->addRow(QString(), state);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("Текущие заявки"), this));
    layout->addWidget(dbgPlanedTickets, 1);
    resize(640, 560);
}

void TfrmCustomerTicket::OpenDataSets()
{
    FillPlanTimes(cbTimeStart, QStringLiteral("odsPlanTimeStartLookup"), QStringLiteral("START_TIME"));
    FillPlanTimes(cbTimeEnd, QStringLiteral("odsPlanTimeEndLookup"), QStringLiteral("END_TIME"));
    odsTeam->Open();
    odsCustomer->Close();
    // The query is closed before the parameter is set, so reopening reads the given customer.
    odsCustomer->Params().ParamByName(QStringLiteral("P_CUSTOMER_ID")).SetValue(m_customerId);
    odsCustomer->Open();
    ShowCustomer();
    // Append fires OnNewRecord, which fills the defaults, and OnDataChange, which opens the
    // planned tickets and sets the radio buttons. Because the snapshot is taken last, the defaults
    // count as unchanged.
    mdTempDataSet->Open();
    mdTempDataSet->Append();
    m_startValues = PageValues();
}

void TfrmCustomerTicket::CloseDataSets()
{
    // A typed initializer list lets the memory table and the queries be closed in one loop through
    // their common base.
    for (TDataSet *ds : std::initializer_list<TDataSet *> { mdTempDataSet, odsPlanedTickets, odsTeam, odsCustomer })
        ds->Close();
}

void TfrmCustomerTicket::ShowCustomer()
{
    // With no customer row, the labels are left as they are.
    if (odsCustomer->IsEmpty())
        return;
    lblAccountNo->setText(text(odsCustomer, "ACCOUNT_NO"));
    // Missing parts collapse, because simplified trims and merges the spaces: surname "A", empty
    // first name and middle name "B" give "A B".
    lblFIO->setText(QStringList { text(odsCustomer, "SURNAME"), text(odsCustomer, "FIRSTNAME"),
        text(odsCustomer, "MIDLENAME") }.join(QLatin1Char(' ')).simplified());
    lblAddress->setText(QStringList { text(odsCustomer, "STREET_NAME"), text(odsCustomer, "HOUSE_NO"),
        text(odsCustomer, "FLAT_NO") }.join(QLatin1Char(' ')).simplified());
    lblPhone->setText(text(odsCustomer, "PHONE_NO"));
}

void TfrmCustomerTicket::TempNewRecord()
{
    // Without DM the work date is null, and NewTicketDefaults derives the defaults from that
    // instead.
    const QVariant workDate = DM ? DM->mdTempCFG()->FieldByName(QStringLiteral("WORK_DATE"))->Value() : QVariant();
    const TNewTicketDefaults d = NewTicketDefaults(workDate);
    // Both dates are stored as datetimes at midnight of the derived day.
    mdTempDataSet->FieldByName(QStringLiteral("TICKET_DATE"))->SetValue(QDateTime(d.ticketDate, QTime(0, 0)));
    mdTempDataSet->FieldByName(QStringLiteral("PLAN_DATE"))->SetValue(QDateTime(d.planDate, QTime(0, 0)));
    mdTempDataSet->FieldByName(QStringLiteral("TICKET_STATUS_ID"))->SetValue(d.statusId);
    mdTempDataSet->FieldByName(QStringLiteral("TEAM_ID"))->SetValue(d.teamId);
}

void TfrmCustomerTicket::PlanDateChanged()
{
    if (!mdTempDataSet->Active())
        return;
    const QVariant v = mdTempDataSet->FieldByName(QStringLiteral("PLAN_DATE"))->Value();
    const QDate day = isNullValue(v) ? QDate() : v.toDateTime().date();
    // The list is re-queried only when the day changes or the list is closed. A new time on the
    // same day costs no query.
    if (day == m_plannedFrom && odsPlanedTickets->Active())
        return;
    // Clearing the date closes the list but keeps m_plannedFrom. Picking the old day again still
    // reopens the list, because the list is no longer active.
    if (!day.isValid()) {
        odsPlanedTickets->Close();
        return;
    }
    m_plannedFrom = day;
    odsPlanedTickets->Close();
    odsPlanedTickets->Params().ParamByName(QStringLiteral("P_PLAN_DATE")).SetValue(day);
    odsPlanedTickets->Open();
}

void TfrmCustomerTicket::ShowState()
{
    if (!mdTempDataSet->Active())
        return;
    const int state = mdTempDataSet->FieldByName(QStringLiteral("TICKET_STATUS_ID"))->AsInteger();
    // The flag makes the toggle handlers ignore these programmatic checks.
    m_showingState = true;
    rbPlan->setChecked(state == tsPlan);
    rbInWork->setChecked(state == tsInProgress);
    m_showingState = false;
}

QStringList TfrmCustomerTicket::PageValues()
{
    // This snapshot of the page is what reject compares with the one taken at open to detect
    // edits.
    return TicketPageValues(
        *this, mdTempDataSet, mdTempDataSet->FieldByName(QStringLiteral("TICKET_STATUS_ID"))->AsInteger());
}

bool TfrmCustomerTicket::StoreTicket()
{
    // Posts what the focused edit still holds into the row, so the stored values match what is on
    // screen.
    if (mdTempDataSet->State() == dsEdit || mdTempDataSet->State() == dsInsert)
        mdTempDataSet->UpdateRecord();
    auto field = [this](const char *name) { return mdTempDataSet->FieldByName(QString::fromLatin1(name)); };
    int ticketId = 0;
    // Without DMR the ticket is not stored, and the warning below is shown without a reason.
    if (DMR
        && DMR->newCustomerTicket(m_customerId.toInt(), field("TEAM_ID")->AsInteger(), ticketId,
            PlanTimeText(cbTimeEnd), PlanTimeText(cbTimeStart), memNotice->toPlainText(),
            field("PLAN_DATE")->Value().toDateTime().date(), field("TICKET_DATE")->Value().toDateTime().date(),
            field("TICKET_STATUS_ID")->AsInteger()))
        return true;
    // The dialog stays open with what was typed, so that nothing of it is lost.
    const QString reason = DMR ? DMR->LastCommandError() : QString();
    // The database's error text, when there is any, follows on a new line.
    Services::messages()->warning(QStringLiteral("Заявка не сохранена: база данных отклонила её.")
        + (reason.isEmpty() ? QString() : QStringLiteral("\r") + reason));
    return false;
}

void TfrmCustomerTicket::actApplyExecute()
{
    // The checks run in this order and the first one that fails stops the rest, so nothing is
    // stored until all have passed.
    if (CheckTicketDate(*this, mdTempDataSet) && CheckPlanTimes(*this) && CheckTicketTeam(*this, mdTempDataSet)
        && StoreTicket())
        done(QDialog::Accepted);
}

void TfrmCustomerTicket::reject()
{
    // No question is asked after Cancel, with the row closed, or when the page still equals the
    // opening snapshot. The flag is reset, so a later close asks again.
    const bool asked = !m_discarding && mdTempDataSet->Active() && PageValues() != m_startValues;
    m_discarding = false;
    if (!asked) {
        TfrmKyvModal::reject();
        return;
    }
    bool stored = false;
    // Saving from the question runs the same checks and store as Apply, and discarding needs no
    // extra work. A false result keeps the dialog open with what was typed.
    const bool closing = CloseWithUnsavedEdits(
        [this, &stored] {
            if (!CheckTicketDate(*this, mdTempDataSet) || !CheckPlanTimes(*this)
                || !CheckTicketTeam(*this, mdTempDataSet))
                return false;
            stored = StoreTicket();
            return stored;
        },
        [] {});
    if (!closing)
        return;
    // A ticket stored from the question closes the dialog as accepted, so the caller sees it as
    // stored.
    if (stored)
        done(QDialog::Accepted);
    else
        TfrmKyvModal::reject();
}

void TfrmCustomerTicket::changeEvent(QEvent *event)
{
    TfrmKyvModal::changeEvent(event);
    MinimiseProgramWith(this, event);
}

bool TfrmCustomerTicket::eventFilter(QObject *watched, QEvent *event)
{
    // A key press that EnterMovesFocus consumes stops here; every other event goes on to the base
    // filter.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && EnterMovesFocus(this, static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event)->key(), { { 1, 4 } }))
        return true;
    return TfrmKyvModal::eventFilter(watched, event);
}

bool executeCustomerTicket(const QVariant &customerId, QWidget *parent)
{
    TfrmCustomerTicket dialog(customerId, parent);
    bool stored = false;
    // A failure while opening or running leaves stored false. The close in its own guard still
    // runs, so the data sets are closed either way.
    guard([&] {
        dialog.OpenDataSets();
        stored = dialog.exec() == QDialog::Accepted;
    });
    guard([&] { dialog.CloseDataSets(); });
    return stored;
}
