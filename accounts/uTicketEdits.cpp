/*
 * Builds and checks the edits of a ticket page, with no window of its own: a memory table holds
 * the ticket's values, while the date edits and the team lookup are bound to a record's data
 * source and the plan-time combos are filled from a server data set. The check functions each
 * report the first failure, focus the edit that caused it and answer false. Before fields are
 * read, the record's pending edits are pulled in with UpdateRecord. The "Tag" values that
 * CreateTicketEdits gives its widgets (1 for the dates, 2 for the team) are the ranges
 * EnterMovesFocus tests against.
 */
#include "uTicketEdits.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuCust.h"
#include "dmuRDM.h"
#include "frmuGuide.h"
#include "frmuTeam.h"
#include "uGuideStatements.h"
#include "uSettings.h"
#include "uTickets.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <tuple>

TMemTable *CreateTicketTempDataSet(QObject *owner)
{
    // The table is owned by `owner`; its fields match those the record's edits read and write, and
    // NOTICE holds at most 255 characters.
    auto *temp = new TMemTable(owner);
    temp->setObjectName(QStringLiteral("mdTempDataSet"));
    TFieldDefs &defs = temp->FieldDefs();
    defs.Add(QStringLiteral("TICKET_DATE"), ftDate);
    defs.Add(QStringLiteral("PLAN_DATE"), ftDate);
    defs.Add(QStringLiteral("NOTICE"), ftString, 255);
    defs.Add(QStringLiteral("TICKET_STATUS_ID"), ftInteger);
    defs.Add(QStringLiteral("TEAM_ID"), ftInteger);
    return temp;
}

TDBComboBoxEh *CreatePlanTimeEdit(QWidget *parent, const QString &name)
{
    auto *edit = new TDBComboBoxEh(parent);
    edit->setObjectName(name);
    // The mask shapes what the operator may type; choosing from the list is not required.
    edit->SetEditMask(QStringLiteral("!90:00;1;_"));
    return edit;
}

void FillPlanTimes(TDBComboBoxEh *edit, const QString &lookupName, const QString &field)
{
    // Without custDM, or without a data set of that name, the combo keeps whatever items it had.
    TDataSet *slotList = custDM ? custDM->ServerDataSet(lookupName) : nullptr;
    if (!slotList)
        return;
    if (!slotList->Active())
        slotList->Open();
    QStringList items;
    for (slotList->First(); !slotList->Eof(); slotList->Next())
        items << slotList->FieldByName(field)->AsString();
    // Replacing the items can replace the text shown, so the text already typed or loaded is saved
    // and put back.
    const QString kept = edit->EditText();
    edit->SetItems(items);
    edit->SetEditText(kept);
}

QString PlanTimeText(TDBComboBoxEh *edit)
{
    return edit->Text();
}

void SetPlanTimeText(TDBComboBoxEh *edit, const QVariant &value)
{
    // A null value shows as an empty edit, never as the text of the null.
    edit->SetText(isNullValue(value) ? QString() : value.toString());
}

void CreateTicketEdits(TTicketEdits &e, QWidget *page, QObject *keyFilter, TDataSource *record, TDataSet *teamList,
    QAction *selectTeam)
{
    auto label = [page](const char *name) {
        auto *l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    e.lblAccountNo = label("lblAccountNo");
    e.lblFIO = label("lblFIO");
    e.lblAddress = label("lblAddress");
    e.lblPhone = label("lblPhone");
    // Each date edit writes its field of `record` directly, and its tag 1 plus the key filter let
    // Enter move the focus on.
    auto dateEdit = [page, keyFilter, record](const char *name, const char *field) {
        auto *d = new TDBDateTimeEditEh(page);
        d->setObjectName(QString::fromLatin1(name));
        d->SetDataSource(record);
        d->SetDataField(QString::fromLatin1(field));
        d->setProperty("Tag", 1);
        d->installEventFilter(keyFilter);
        return d;
    };
    e.dtpTicketDate = dateEdit("dtpTicketDate", "TICKET_DATE");
    e.dtpPlanDate = dateEdit("dtpPlanDate", "PLAN_DATE");
    e.cbTimeStart = CreatePlanTimeEdit(page, QStringLiteral("cbTimeStart"));
    e.cbTimeEnd = CreatePlanTimeEdit(page, QStringLiteral("cbTimeEnd"));
    e.memNotice = new QPlainTextEdit(page);
    e.memNotice->setObjectName(QStringLiteral("memNotice"));
    e.lcbTeam = new TDBLookupComboboxEh(page);
    e.lcbTeam->setObjectName(QStringLiteral("lcbTeam"));
    // Tag 2 keeps the team lookup apart from the date edits, so a caller can give EnterMovesFocus
    // different ranges for them.
    e.lcbTeam->setProperty("Tag", 2);
    e.lcbTeam->installEventFilter(keyFilter);
    auto *dsTeam = new TDataSource(page);
    dsTeam->setObjectName(QStringLiteral("dsTeam"));
    dsTeam->SetDataSet(teamList);
    // The lookup lists TEAM_NAME from `teamList` but stores the matching TEAM_ID in the record.
    e.lcbTeam->SetDataSource(record);
    e.lcbTeam->SetDataField(QStringLiteral("TEAM_ID"));
    e.lcbTeam->SetListSource(dsTeam);
    e.lcbTeam->SetKeyField(QStringLiteral("TEAM_ID"));
    e.lcbTeam->SetListField(QStringLiteral("TEAM_NAME"));
    e.btnSelectTeam = new QToolButton(page);
    e.btnSelectTeam->setObjectName(QStringLiteral("btnSelectTeam"));
    e.btnSelectTeam->setDefaultAction(selectTeam);
}

bool CheckPlanTimes(const TTicketEdits &e)
{
    // "с:" is checked before "по:", and checking stops at the first error; if both are bad, only
    // the start is reported and focused.
    for (const auto &[edit, caption] :
        { std::pair { e.cbTimeStart, QStringLiteral("с:") }, std::pair { e.cbTimeEnd, QStringLiteral("по:") } }) {
        const QString error = PlanTimeError(caption, PlanTimeText(edit));
        if (error.isEmpty())
            continue;
        Services::messages()->error(error);
        // The focus moves only to an edit the user can reach.
        if (edit->isVisible() && edit->isEnabled())
            edit->setFocus();
        return false;
    }
    // A field team cannot come in a window that ends before it begins.
    if (PlanTime(PlanTimeText(e.cbTimeEnd)) < PlanTime(PlanTimeText(e.cbTimeStart))) {
        // With equal times the window passes; only an end strictly earlier than the start is
        // refused.
        Services::messages()->error(QStringLiteral("Время \"по:\" раньше времени \"с:\""));
        if (e.cbTimeEnd->isVisible() && e.cbTimeEnd->isEnabled())
            e.cbTimeEnd->setFocus();
        return false;
    }
    return true;
}

bool CheckTicketDate(const TTicketEdits &e, TDataSet *record)
{
    // UpdateRecord moves values still held in the edits into the fields, so a date just typed is
    // not seen as missing.
    if (record->State() == dsEdit || record->State() == dsInsert)
        record->UpdateRecord();
    // A ticket without its planned day tells the team no day to come, and no list of the planned tickets shows it.
    for (const auto &[field, edit, missing] :
        { std::tuple { "TICKET_DATE", e.dtpTicketDate, QStringLiteral("Не введена дата заявки") },
            std::tuple { "PLAN_DATE", e.dtpPlanDate, QStringLiteral("Не введена плановая дата") } }) {
        // TICKET_DATE is tested before PLAN_DATE; when both are empty, only the ticket date is
        // named.
        if (!isNullValue(record->FieldByName(QString::fromLatin1(field))->Value()))
            continue;
        Services::messages()->error(missing);
        if (edit->isVisible() && edit->isEnabled())
            edit->setFocus();
        return false;
    }
    return true;
}

bool CheckTicketTeam(const TTicketEdits &e, TDataSet *record)
{
    // Same reason as for the dates: a team just chosen in the lookup reaches TEAM_ID before it is
    // tested.
    if (record->State() == dsEdit || record->State() == dsInsert)
        record->UpdateRecord();
    // No team is not the team "-": a ticket would be sent for a team no row holds, and refused as a broken link.
    if (!isNullValue(record->FieldByName(QStringLiteral("TEAM_ID"))->Value()))
        return true;
    Services::messages()->error(QStringLiteral("Не выбраны исполнители"));
    if (e.lcbTeam->isVisible() && e.lcbTeam->isEnabled())
        e.lcbTeam->setFocus();
    return false;
}

QStringList TicketPageValues(const TTicketEdits &e, TDataSet *record, int state)
{
    QStringList values;
    // The values come from the fields after UpdateRecord, so they match what a save would store.
    if (record->State() == dsEdit || record->State() == dsInsert)
        record->UpdateRecord();
    for (const char *name : { "TICKET_DATE", "PLAN_DATE", "TEAM_ID" })
        values << record->FieldByName(QString::fromLatin1(name))->AsString();
    // The order is fixed: the two dates, TEAM_ID, `state`, the start time, the end time, and the
    // notice — seven strings in all.
    return values << QString::number(state) << PlanTimeText(e.cbTimeStart) << PlanTimeText(e.cbTimeEnd)
                  << e.memNotice->toPlainText();
}

QFormLayout *TicketEditsForm(const TTicketEdits &e, QWidget *page)
{
    // The layout is created without a parent and belongs to whichever widget it is later set on;
    // the caption labels are parented to `page`.
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Лиц.счет"), e.lblAccountNo);
    form->addRow(QStringLiteral("ФИО"), e.lblFIO);
    form->addRow(QStringLiteral("Адрес"), e.lblAddress);
    form->addRow(QStringLiteral("Телефон"), e.lblPhone);
    form->addRow(QStringLiteral("Дата"), e.dtpTicketDate);
    auto *plan = new QHBoxLayout;
    plan->addWidget(e.dtpPlanDate);
    plan->addWidget(new QLabel(QStringLiteral("с:"), page));
    plan->addWidget(e.cbTimeStart);
    plan->addWidget(new QLabel(QStringLiteral("по:"), page));
    plan->addWidget(e.cbTimeEnd);
    form->addRow(QStringLiteral("Плановая дата"), plan);
    form->addRow(QStringLiteral("Описание заявки"), e.memNotice);
    auto *team = new QHBoxLayout;
    team->addWidget(e.lcbTeam, 1);
    team->addWidget(e.btnSelectTeam);
    form->addRow(QStringLiteral("Исполнители"), team);
    return form;
}

TKyv_ADODataSet *CreateTeamList(QObject *owner, const QString &name)
{
    auto *teams = new TKyv_ADODataSet(owner);
    teams->setObjectName(name);
    // Without DMR the data set gets its statement but no connection.
    if (DMR)
        teams->SetConnection(DMR->dbConnection());
    teams->SetCommandText(TeamLookupStatement());
    return teams;
}

void SelectTeamInto(TDataSet *record, TDataSet *teamList)
{
    // The callback returns the guide's own result, but it empties the key of a team that no longer
    // exists.
    PickGuideKey(record, QStringLiteral("TEAM_ID"), [](const QVariant &initKey, int mode, QVariant &outKey) {
        const bool ok = executeTeamGuide(initKey, mode, outKey);
        // A team removed meanwhile by another user is not taken.
        if (!isNullValue(outKey) && !(DMR && DMR->TeamExists(outKey.toInt())))
            outKey = QVariant();
        return ok;
    }, teamList);
}

bool EnterMovesFocus(QWidget *window, QWidget *focused, int key, std::initializer_list<std::pair<int, int>> tags)
{
    // Only Return or Enter, with the enterToTab setting on and a widget holding focus, is ever
    // taken over.
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !AppSettings().enterToTab || !focused)
        return false;
    // A widget with no "Tag" counts as tag 0. For example, with tags {{1, 2}} the date edits (1)
    // and the team lookup (2) qualify, but a label does not.
    const int tag = focused->property("Tag").toInt();
    bool inRange = false;
    for (const auto &[low, high] : tags)
        inRange = inRange || (tag >= low && tag <= high);
    if (!inRange)
        return false;
    QPointer<QWidget> target(window);
    // The Tab is sent once the current key event has finished; QPointer skips it if the window was
    // destroyed in between.
    QTimer::singleShot(0, window, [target] {
        if (!target)
            return;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &tab);
    });
    // True tells the key filter that the Enter is consumed and goes no further.
    return true;
}
