/*
 * A modal guide window over one list data set (L): a list page with a read-only grid, toolbar and
 * optional search frame, and a detail page whose edits are bound to the same row through dsList.
 * Execute restores the placement once, records the initial key and the mode, opens the list and
 * its lookups, runs the dialog and hands back a key chosen by the spec's cancel rule. Insert and
 * edit switch to the detail page and put L into insert or edit. Apply validates and posts. Closing
 * asks about a pending edit before the data sets are closed. TfrmCommandGuide stores and deletes
 * rows through its own statements, commits and reads the list again. PickGuideKey runs a guide for
 * one field of a data set being edited.
 */
#include "frmuGuide.h"

#include "ApplicationHint.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "KyvFrames.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "Money.h"
#include "Formats.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "XmlSettingsStorage.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCommon.h"
#include "uLog.h"
#include "uFields.h"
#include "uSettings.h"
#include "uWindowActions.h"
#include "uPaymentWindows.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Strips every trailing backslash, so a path ending in one or more backslashes gives the same key
// as the path without them. Storing and restoring both pass through here, so they always use the
// same key.
QString placementKey(const QString &path)
{
    QString key = path;
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

// The hint shown while a step runs, cleared afterwards whatever happens.
class THintScope
{
public:
    explicit THintScope(const QString &hint) { SetApplicationHint(hint); }
    // Also runs during unwinding, so a refresh that throws still clears the hint.
    ~THintScope() { SetApplicationHint(QString()); }
};

// Walks from the widget up through its parents and returns the first "Tag" property found, or 0 if
// none has one. The inner part of a tagged compound edit therefore reports the tag set on the edit
// itself.
int tagOf(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        const QVariant tag = w->property("Tag");
        if (tag.isValid())
            return tag.toInt();
    }
    return 0;
}

} // namespace

// FEntryId starts at -1 and is passed to LogUserAction both on opening and in done.
TfrmGuide::TfrmGuide(const TGuideSpec &spec, QWidget *parent)
    : QDialog(parent)
    , FEntryId(-1)
    , m_spec(spec)
{
    setObjectName(QString::fromLatin1(spec.objectName));
    setWindowTitle(spec.caption);
    setProperty("HelpContext", spec.helpContext);
    setModal(true);
    dsList = new TDataSource(this);
    dsList->setObjectName(QStringLiteral("dsList"));
    // With auto-edit off, typing into a bound edit does not by itself start an edit of L; only the
    // insert and edit actions do.
    dsList->SetAutoEdit(false);
    // Any change of row or state re-runs checkBtns inside guard, so an exception there does not
    // escape the data source's callback.
    dsList->OnDataChange = [this](TDataSource *, TField *) { guard([this] { checkBtns(); }); };
    dsList->OnStateChange = [this](TDataSource *) { guard([this] { checkBtns(); }); };
    // Actions must exist before the pages, because the toolbar, the buttons and the search frame
    // connect to them.
    createActions();
    createPages();
    resize(560, 420);
    if (DM)
        DM->LogUserAction(FEntryId, spec.caption, objectName());
}

// The handlers are cleared first so that data sets torn down with the form never call checkBtns on
// a half-destroyed window.
TfrmGuide::~TfrmGuide()
{
    dsList->OnDataChange = nullptr;
    dsList->OnStateChange = nullptr;
    guard([this] {
        // Placement is stored only when Execute has read it, so a form that was never shown does
        // not overwrite the stored placement with its defaults.
        if (m_placementRead && !m_spec.placementPath.isEmpty())
            StoreFormPlacement(SettingsStorage(), *this, placementKey(m_spec.placementPath));
    });
}

// Every action is added to the dialog itself, so its shortcut works without a menu. Its body runs
// inside guarded, so an exception is handled there and does not reach Qt's signal machinery.
QAction *TfrmGuide::makeAction(const char *name, const QString &caption, const QKeySequence &key,
                               std::function<void()> run, const QString &hint)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (!hint.isEmpty()) {
        // "short|long": the tip shows the short part, the status line the long one.
        const qsizetype bar = hint.indexOf(QLatin1Char('|'));
        // For example, "Отмена и выход|Отмена выбора и выход из справочника" gives the tooltip
        // "Отмена и выход" and the rest as the status tip. A hint with no bar is used whole for
        // both.
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    }
    connect(action, &QAction::triggered, this, guarded([run](bool) { run(); }));
    addAction(action);
    return action;
}

void TfrmGuide::createActions()
{
    actInsertRecord = makeAction("actInsertRecord", QStringLiteral("Добавить запись"), QKeySequence(Qt::Key_Insert),
                                 [this] { actInsertRecordExecute(); });
    actDeleteRecord = makeAction("actDeleteRecord", QStringLiteral("Удалить запись"),
                                 QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { actDeleteRecordExecute(); });
    actEditRecord = makeAction("actEditRecord", QStringLiteral("Корректировка"), QKeySequence(Qt::Key_F2),
                               [this] { actEditRecordExecute(); });
    actRefresh = makeAction("actRefresh", QStringLiteral("Обновить"), {}, [this] { actRefreshExecute(); });
    actSearch = makeAction("actSearch", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F),
                           [this] { actSearchExecute(); }, QStringLiteral("Быстрый поиск"));
    actMrOk = makeAction("actMrOk", QStringLiteral("Ok"), {}, [this] { actMrOkExecute(); },
                         QStringLiteral("Подтвердить выбор|Подтвердить выбор и закрыть окно справочника"));
    actMrCancel = makeAction("actMrCancel", QStringLiteral("Отмена и выход"), {}, [this] { reject(); },
                             QStringLiteral("Отмена и выход|Отмена выбора и выход из справочника"));
    actClose = makeAction("actClose", QStringLiteral("Закрыть"), QKeySequence(Qt::CTRL | Qt::Key_W),
                          [this] { close(); }, QStringLiteral("Закрыть справочник"));
    actApply = makeAction("actApply", QStringLiteral("Готово"), {}, [this] { actApplyExecute(); });
    actCancel = makeAction("actCancel", QStringLiteral("Отмена"), {}, [this] { actCancelExecute(); });
    // Builds an action body that calls the given QLineEdit member on the focused widget. It does
    // nothing when the focus is not on a QLineEdit.
    auto onEdit = [](auto slot) {
        return [slot] {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                (edit->*slot)();
        };
    };
    actCut = makeAction("actCut", QStringLiteral("&Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), onEdit(&QLineEdit::cut));
    actCopy = makeAction("actCopy", QStringLiteral("&Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C),
                         onEdit(&QLineEdit::copy));
    actPaste = makeAction("actPaste", QStringLiteral("Вст&авить"), QKeySequence(Qt::CTRL | Qt::Key_V),
                          onEdit(&QLineEdit::paste));
    actSelectAll = makeAction("actSelectAll", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
                              onEdit(&QLineEdit::selectAll));
    actUndo = makeAction("actUndo", QStringLiteral("&Отменить ввод"), QKeySequence(Qt::ALT | Qt::Key_Backspace),
                         onEdit(&QLineEdit::undo));
    // The edit actions act on the focused edit; an edit that handles a key itself (Ctrl+C, ...) keeps it.
    for (QAction *a : {actCut, actCopy, actPaste, actSelectAll, actUndo})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // The grid's context menu; the grid's customContextMenuRequested pops it up.
    pmGuide = new QMenu(this);
    pmGuide->setObjectName(QStringLiteral("pmGuide"));
    pmGuide->addActions({actInsertRecord, actDeleteRecord, actEditRecord, actRefresh});
    pmGuide->addSeparator();
    pmGuide->addAction(actSearch);
    pmGuide->addSeparator();
    pmGuide->addActions({actCut, actCopy, actPaste, actSelectAll, actUndo});
    pmGuide->addSeparator();
    pmGuide->addAction(actClose);
}

void TfrmGuide::createPages()
{
    // CreateListPages fills tsList and tsDetail and returns the stacked widget that switches
    // between them.
    pcMain = CreateListPages(this, tsList, tsDetail);

    tbList = new QToolBar(tsList);
    tbList->setObjectName(QStringLiteral("tbList"));
    tbList->addActions({actInsertRecord, actDeleteRecord, actEditRecord, actRefresh});
    tbList->addSeparator();
    tbList->addAction(actMrOk);

    dbgList = new TKyv_DBGridEh(tsList);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    // The grid never edits. Changes go only through the detail page, so posting and validation
    // stay in one place.
    dbgList->SetReadOnly(true);
    dbgList->SetOptionsEh(dbgList->OptionsEh() | dghRowHighlight | dghAutoSortMarking | dghIncSearch);
    dbgList->SetDataSource(dsList);
    // Changing a column's sort marker re-sorts the list by all markers.
    dbgList->OnSortMarkingChanged = [](TCustomDBGridEh *grid) { SortByMarkers(grid); };
    // The filter turns a double click on the grid into pick or edit (eventFilter).
    dbgList->installEventFilter(this);
    dbgList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmGuide->popup(dbgList->mapToGlobal(at)); });

    auto *listLayout = new QVBoxLayout(tsList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Without a search frame, edtSearch stays null and actSearch is disabled. searchRecord,
    // actSearchExecute and showEvent all check for the null.
    if (m_spec.hasSearch) {
        SearchFrame1 = new TSearchFrame(tsList);
        SearchFrame1->setObjectName(QStringLiteral("SearchFrame1"));
        edtSearch = SearchFrame1->edtSearch;
        connect(SearchFrame1->btnSearch, &QPushButton::clicked, actSearch, &QAction::trigger);
        // Every keystroke in the search edit searches again at once.
        connect(edtSearch, &QLineEdit::textChanged, this, guarded([this](const QString &) { searchRecord(); }));
        edtSearch->installEventFilter(this);
        listLayout->addWidget(SearchFrame1);
    } else {
        actSearch->setEnabled(false);
    }
    listLayout->addWidget(tbList);
    listLayout->addWidget(dbgList, 1);

    auto *detailLayout = new QVBoxLayout(tsDetail);
    detailForm = new QFormLayout;
    detailLayout->addLayout(detailForm);
    detailLayout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("Готово"), tsDetail);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), tsDetail);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without auto-default, Enter in an edit does not press Готово. eventFilter uses Enter to move
    // the focus instead.
    btnApply->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnApply, &QPushButton::clicked, actApply, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    detailLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
}

// A tag of zero or less leaves the edit untagged. The filter is installed on the edit and on the
// children it has now, so Enter in any inner part reaches eventFilter, and tagOf finds the tag on
// the parent.
void TfrmGuide::setTag(QWidget *edit, int tag)
{
    if (tag <= 0)
        return;
    edit->setProperty("Tag", tag);
    edit->installEventFilter(this);
    for (QWidget *child : edit->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TfrmGuide::addDetail(const QString &label, QWidget *edit, int tag)
{
    // Reparenting onto tsDetail puts the edit among the widgets firstEdit and validateInput
    // search.
    edit->setParent(tsDetail);
    detailForm->addRow(label, edit);
    setTag(edit, tag);
}

void TfrmGuide::addDetailRow(const QString &label, QLayout *row, QWidget *tagged, int tag)
{
    // A row laid out by the caller; its tag goes only on `tagged`, and nothing is tagged when that
    // is null.
    detailForm->addRow(label, row);
    if (tagged)
        setTag(tagged, tag);
}

TDBEditEh *TfrmGuide::addEdit(const char *name, const QString &label, const char *field, int tag)
{
    auto *edit = new TDBEditEh(tsDetail);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(dsList);
    edit->SetDataField(QString::fromLatin1(field));
    addDetail(label, edit, tag);
    return edit;
}

// Each combo gets its own data source over the lookup list. With `pick`, a "..." button is added
// beside it and triggers that action.
TDBLookupComboboxEh *TfrmGuide::addLookupCombo(const char *name, const QString &label, const char *field,
                                               TDataSet *list, const char *listKey, const char *listField, int tag,
                                               QAction *pick)
{
    auto *source = new TDataSource(this);
    source->SetDataSet(list);
    auto *combo = new TDBLookupComboboxEh(tsDetail);
    combo->setObjectName(QString::fromLatin1(name));
    combo->SetListSource(source);
    combo->SetKeyField(QString::fromLatin1(listKey));
    combo->SetListField(QString::fromLatin1(listField));
    combo->SetDataSource(dsList);
    combo->SetDataField(QString::fromLatin1(field));
    if (!pick) {
        addDetail(label, combo, tag);
        return combo;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(combo, 1);
    auto *button = new QToolButton(tsDetail);
    // The button's name is "btn" plus the action name after its first three characters, so an
    // action named "actStreet" gives "btnStreet".
    button->setObjectName(QStringLiteral("btn") + pick->objectName().mid(3));
    button->setText(QStringLiteral("..."));
    button->setToolTip(pick->toolTip());
    // The button takes no focus, so Tab and Enter move from the combo straight to the next edit.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, pick, &QAction::trigger);
    row->addWidget(button);
    addDetailRow(label, row, combo, tag);
    return combo;
}

// Works only on an active TKyv_ClientDataSet with no index name set. It gives the first column
// whose field matches case-insensitively the down sort marker, then sorts. If no column matches,
// nothing changes.
void TfrmGuide::sortBy(const QString &field)
{
    auto *cds = qobject_cast<TKyv_ClientDataSet *>(L);
    if (!cds || !cds->Active() || !cds->IndexName().isEmpty())
        return;
    for (int i = 0; i < dbgList->Columns().Count(); ++i) {
        TColumnEh *column = dbgList->Columns()[i];
        if (column->FieldName().compare(field, Qt::CaseInsensitive) == 0) {
            column->Title().SetSortMarker(smDownEh);
            SortByMarkers(dbgList);
            return;
        }
    }
}

TColumnEh *TfrmGuide::addColumn(const char *field, const QString &title, int width)
{
    return AddGridColumn(dbgList, field, title, width);
}

// Without DM, only the command text is set and no provider is attached.
TKyv_ClientDataSet *TfrmGuide::makeClientList(const char *name, const char *provider, const QString &sql)
{
    auto *cds = new TKyv_ClientDataSet(this);
    cds->setObjectName(QString::fromLatin1(name));
    if (DM)
        cds->SetDataProvider(DM->Provider(QString::fromLatin1(provider)));
    cds->SetCommandText(sql);
    return cds;
}

TKyv_ADODataSet *TfrmGuide::makeServerList(const char *name, const QString &sql)
{
    auto *ds = new TKyv_ADODataSet(this);
    ds->setObjectName(QString::fromLatin1(name));
    if (DMR)
        ds->SetConnection(DMR->dbConnection());
    ds->SetCommandText(sql);
    return ds;
}

// Lookups are opened after the list and closed with it (openDataSets, closeDataSets).
TKyv_ADODataSet *TfrmGuide::makeLookup(const char *name, const QString &sql)
{
    TKyv_ADODataSet *ds = makeServerList(name, sql);
    lookups << ds;
    return ds;
}

void TfrmGuide::setList(TDataSet *ds, const QString &label)
{
    L = ds;
    dsList->SetDataSet(ds);
    // Every new row of the list gets its key from newRecord.
    ds->OnNewRecord.add([this](TDataSet *d) { newRecord(d); });
    auto *cds = qobject_cast<TClientDataSet *>(L);
    if (!cds || !DM)
        return;
    // Only a client data set with DM present gets the key-retaking update rule. afterApply runs
    // from that rule.
    InstallKeyRetakingUpdateRule(
        *DM, cds, label, m_spec.keyField, m_spec.table, m_retakingKey, [this] { afterApply(); });
    // Added first, so the custom indexes are dropped before any other BeforeClose handler runs.
    cds->BeforeClose.addFirst([](TDataSet *ds) {
        if (auto *k = qobject_cast<TKyv_ClientDataSet *>(ds))
            k->DeleteCustomIndexes();
    });
}

TField *TfrmGuide::keyField() const
{
    if (!L || !L->Active() || m_spec.keyField.isEmpty())
        return nullptr;
    return L->FindField(m_spec.keyField);
}

bool TfrmGuide::hasRows() const
{
    return L && L->Active() && !L->IsEmpty();
}

bool TfrmGuide::isEditing() const
{
    return L && (L->State() == dsEdit || L->State() == dsInsert);
}

// Returns the descendant of tsDetail with the smallest positive tag. A later widget with the same
// tag does not replace the one found first; with no tagged widget, the result is null.
QWidget *TfrmGuide::firstEdit() const
{
    QWidget *first = nullptr;
    int best = 0;
    for (QWidget *w : tsDetail->findChildren<QWidget *>()) {
        const QVariant tag = w->property("Tag");
        if (!tag.isValid() || tag.toInt() <= 0)
            continue;
        if (!first || tag.toInt() < best) {
            first = w;
            best = tag.toInt();
        }
    }
    return first;
}

void TfrmGuide::focusFirstEdit()
{
    QWidget *first = firstEdit();
    if (first && first->isEnabled() && first->focusPolicy() != Qt::NoFocus)
        first->setFocus();
}

// Returns an empty QVariant when DM is missing or the key field or table is unnamed. newRecord
// writes whatever comes back.
QVariant TfrmGuide::nextKey() const
{
    if (!DM || m_spec.keyField.isEmpty() || m_spec.table.isEmpty())
        return {};
    return DM->GetNextNo(m_spec.keyField, m_spec.table);
}

void TfrmGuide::newRecord(TDataSet *ds)
{
    if (!m_spec.keyField.isEmpty())
        if (TField *k = ds->FindField(m_spec.keyField))
            k->SetValue(nextKey());
}

// gcbNone leaves every enabled state as it is. Otherwise Ok needs rows and a nonzero mode, and
// gcbFull also ties delete and edit to having rows.
void TfrmGuide::checkBtns()
{
    if (m_spec.checkBtns == gcbNone)
        return;
    const bool rows = hasRows();
    actMrOk->setEnabled(rows && FMode != 0);
    if (m_spec.checkBtns == gcbFull) {
        actDeleteRecord->setEnabled(rows);
        actEditRecord->setEnabled(rows);
    }
}

void TfrmGuide::openDataSets()
{
    if (!L)
        return;
    L->Open();
    for (TDataSet *lookup : lookups)
        lookup->Open();
    if (!m_spec.sortField.isEmpty())
        sortBy(m_spec.sortField);
    // Sorting keeps the row read first as the current one; a key not in the list leaves the user on the top row.
    if (L->Active())
        L->First();
    // The initial key is located only when the spec asks for it, the list has rows, the key is
    // valid and not null, and a key field is named.
    if (m_spec.locateOnOpen && L->Active() && !L->IsEmpty() && !FInitKey.isNull() && FInitKey.isValid()
        && !m_spec.keyField.isEmpty())
        L->Locate(m_spec.keyField, FInitKey);
}

void TfrmGuide::closeDataSets()
{
    if (L)
        L->Close();
    for (TDataSet *lookup : lookups)
        lookup->Close();
}

void TfrmGuide::refreshList()
{
    // A client data set is refreshed in place. Any other list is closed and opened again to read
    // it anew.
    if (auto *cds = qobject_cast<TClientDataSet *>(L)) {
        cds->Refresh();
        return;
    }
    L->Close();
    L->Open();
}

QString TfrmGuide::deleteName() const
{
    if (!hasRows() || m_spec.nameField.isEmpty())
        return {};
    TField *f = L->FindField(m_spec.nameField);
    return f ? f->AsString() : QString();
}

// When L is already in insert or edit, the pending row is kept and only the page and the focus
// change.
void TfrmGuide::actInsertRecordExecute()
{
    if (!L || !L->Active())
        return;
    pcMain->setCurrentWidget(tsDetail);
    focusFirstEdit();
    if (!isEditing())
        L->Insert();
}

void TfrmGuide::actEditRecordExecute()
{
    if (!hasRows())
        return;
    pcMain->setCurrentWidget(tsDetail);
    focusFirstEdit();
    if (!isEditing())
        L->Edit();
}

void TfrmGuide::actApplyExecute()
{
    // Invalid input leaves the detail page showing with the row still being edited. Valid input
    // switches back to the list before posting.
    if (isEditing() && !inputValid())
        return;
    pcMain->setCurrentWidget(tsList);
    if (isEditing())
        postCurrent();
}

bool TfrmGuide::inputValid()
{
    // What the focused edit still holds is checked and stored too: it writes to the row only when it loses the
    // focus, and every guide's own checks read the row.
    if (isEditing())
        L->UpdateRecord();
    return validateInput();
}

bool TfrmGuide::validateInput()
{
    // A non-empty nameMissing turns on the name check. A blank name, even one made only of spaces,
    // shows that text and puts the focus on the edit bound to the name field.
    if (!m_spec.nameMissing.isEmpty() && L->FieldByName(m_spec.nameField)->AsString().trimmed().isEmpty()) {
        Services::messages()->error(m_spec.nameMissing);
        for (TDBEditEh *edit : tsDetail->findChildren<TDBEditEh *>())
            if (edit->DataField().compare(m_spec.nameField, Qt::CaseInsensitive) == 0)
                edit->setFocus();
        return false;
    }
    // Blanks typed or pasted around a name are no part of it: kept, they make a second row of a name the guide
    // holds, one its search and the streets' duplicates never find, listed first wherever the names are sorted.
    if (!m_spec.nameMissing.isEmpty()) {
        TField *name = L->FieldByName(m_spec.nameField);
        if (const QString trimmed = name->AsString().trimmed(); name->AsString() != trimmed)
            name->SetValue(trimmed);
    }
    // A figure past what the money columns keep to the kopeck is refused here, the row kept as typed: the server
    // refuses it only when the row is written, and the embedded database keeps it, for every charge made of it to
    // carry.
    for (TDBEditEh *edit : tsDetail->findChildren<TDBEditEh *>()) {
        const TField *f = L->FindField(edit->DataField());
        // Only float, currency and BCD fields behind the detail edits are checked. Null values are
        // skipped, and only the first value KeepsEveryKopeck refuses is reported.
        if (!f || f->IsNull() || (f->DataType() != ftFloat && f->DataType() != ftCurrency && f->DataType() != ftBCD))
            continue;
        const double v = f->AsFloat();
        if (KeepsEveryKopeck(v))
            continue;
        const auto *label = qobject_cast<QLabel *>(detailForm->labelForField(edit));
        // The caption comes from the form's label for the edit, or from the field's display label
        // when there is none.
        const QString name = label ? label->text() : f->DisplayLabel();
        Services::messages()->error(
            QStringLiteral("%1: число больше, чем помещается в базе: %2").arg(name, FloatToStr(v)));
        edit->setFocus();
        return false;
    }
    return true;
}

// Overridden by TfrmCommandGuide, which stores through its own statements instead of posting L.
void TfrmGuide::postCurrent()
{
    L->Post();
}

void TfrmGuide::deleteCurrent()
{
    L->Delete();
}

void TfrmGuide::actCancelExecute()
{
    pcMain->setCurrentWidget(tsList);
    if (isEditing())
        L->Cancel();
}

void TfrmGuide::actDeleteRecordExecute()
{
    if (!hasRows())
        return;
    // The key and the name are read before the question, so both counts and the message refer to
    // the row that was current when delete was chosen.
    TField *k = L->FindField(m_spec.keyField);
    const QVariant key = k ? k->Value() : QVariant();
    const QString name = deleteName();
    // Returns the text of the first reference that still names the key, or an empty string if none
    // does. A named reference puts an opening quote and the row's name before its text.
    const auto refusal = [this, &key, &name]() -> QString {
        for (const TGuideReference &r : refs)
            if (DM && DM->IsReferenced(r.field, r.table, key))
                return r.named ? QLatin1Char('"') + name + r.text : r.text;
        return {};
    };
    if (const QString refused = refusal(); !refused.isEmpty()) {
        Services::messages()->warning(refused);
        return;
    }
    if (!ConfirmDeleteRecord(QStringLiteral("RU"), name))
        return;
    // Without DMR, or with no references to count, the row is deleted with no transaction around
    // it.
    if (!DMR || refs.isEmpty()) {
        deleteCurrent();
        return;
    }
    // Counted again in the deletion's own transaction: another workplace may have stored a row naming this one while
    // the question was open (a customer in the house), and the schema keeps few of these references, so that the
    // row would be deleted from under it and drop out of every list that finds it through this one. What the
    // database refuses of the deletion is told once the transaction is over, never while it holds the database.
    QString refused;
    struct Refusal
    {
        QString dataSet;
        TUpdateKind kind;
        QString message, context;
    };
    QList<Refusal> unapplied;
    // While the deletion runs, reconcile errors are collected instead of shown. tell restores the
    // previous sink and only then reports them.
    const ReconcileErrorSink shown = setReconcileErrorSink(
        [&unapplied](const QString &dataSet, TUpdateKind kind, const QString &message, const QString &context) {
            unapplied << Refusal { dataSet, kind, message, context };
        });
    const auto tell = [&] {
        setReconcileErrorSink(shown);
        for (const Refusal &r : unapplied)
            ReportReconcileError(r.dataSet, r.kind, r.message, r.context);
    };
    TADOConnection *db = DMR->dbConnection();
    // Rollback errors are logged and not thrown, so they cannot hide the exception that led to the
    // rollback.
    const auto rollback = [db] {
        try {
            if (db->InTransaction())
                db->RollbackTrans();
        } catch (const std::exception &e) {
            LogError(exceptionMessage(e));
        }
    };
    try {
        // Work already pending is committed first, so the rollback that follows ends only this
        // deletion's transaction.
        DMR->CommitWork();
        DMR->StartTransactionIfNone();
        // The row is held before it is counted (on the server; the write lock holds it on the embedded engine): a
        // store naming it meanwhile is counted once it has ended, or finds the row gone.
        QVariantList held;
        DMR->StoredRow(m_spec.table, m_spec.keyField, key, { m_spec.keyField }, held);
        refused = refusal();
        // The deletion's own store commits it.
        if (refused.isEmpty())
            deleteCurrent();
        rollback();
    } catch (...) {
        rollback();
        tell();
        throw;
    }
    tell();
    if (!refused.isEmpty())
        Services::messages()->warning(refused);
}

void TfrmGuide::actRefreshExecute()
{
    if (!L || !L->Active())
        return;
    // An edit pending in a client data set is posted before the refresh, so the refresh does not
    // discard it.
    if (isEditing() && qobject_cast<TClientDataSet *>(L))
        L->Post();
    TScreenCursorScope cursor(crHourGlass);
    THintScope hint(QStringLiteral("Обновление данных"));
    refreshList();
}

void TfrmGuide::actSearchExecute()
{
    // Without a search frame there is nothing to do. Otherwise the focus moves to the search edit
    // when it can take it, and the current text is searched again.
    if (!edtSearch)
        return;
    if (edtSearch->isEnabled() && edtSearch->isVisible())
        edtSearch->setFocus();
    searchRecord();
}

bool TfrmGuide::searchRecord()
{
    if (!edtSearch || !L || !L->Active())
        return false;
    // Nothing typed looks for nothing: the row the window was opened on stays current.
    if (edtSearch->text().isEmpty()) {
        // Empty text resets the edit's text colour to the window text colour and counts as found.
        QPalette palette = edtSearch->palette();
        palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
        edtSearch->setPalette(palette);
        return true;
    }
    if (auto *cds = qobject_cast<TKyv_ClientDataSet *>(L))
        return cds->LocateByEdit(edtSearch);
    if (auto *ods = qobject_cast<TKyv_ADODataSet *>(L))
        return ods->LocateByEdit(m_spec.nameField, edtSearch);
    return false;
}

void TfrmGuide::actMrOkExecute()
{
    // Only in mode 1, with rows and Ok enabled. The current row's key becomes FCurKey and the
    // dialog is accepted.
    if (!hasRows() || FMode != 1 || !actMrOk->isEnabled())
        return;
    if (TField *k = L->FindField(m_spec.keyField))
        FCurKey = k->Value();
    accept();
}

void TfrmGuide::listDoubleClick()
{
    if (!hasRows())
        return;
    // In mode 1 a double click picks the row; in any other mode it opens the row for editing.
    if (FMode == 1)
        actMrOk->trigger();
    else
        actEditRecord->trigger();
}

// Posts L directly; TfrmCommandGuide stores through postCurrent instead.
bool TfrmGuide::saveOnClose()
{
    if (!inputValid())
        return false;
    L->Post();
    return true;
}

// ---- Guides stored by their own statements

bool TfrmCommandGuide::saveOnClose()
{
    if (!inputValid())
        return false;
    postCurrent();
    return true;
}

void TfrmCommandGuide::postCurrent()
{
    try {
        // The flag tells storeRow whether the row is new (insert) or an existing one (edit).
        storeRow(L->State() == dsInsert);
    } catch (...) {
        // The database refused the row: the edit stays on its page, nothing stored, to be put right or cancelled.
        pcMain->setCurrentWidget(tsDetail);
        throw;
    }
    // After the store has been committed, the refresh cancels L's own edit and reads the rows as
    // they were stored.
    if (DMR)
        DMR->CommitWork();
    actRefreshExecute();
}

void TfrmCommandGuide::deleteCurrent()
{
    // As with storing, the deletion is committed and the list is read again from the database.
    deleteRow();
    if (DMR)
        DMR->CommitWork();
    actRefreshExecute();
}

void TfrmCommandGuide::refreshList()
{
    // What the list held in its own edit is dropped: the rows are read again as the statements stored them.
    if (isEditing())
        L->Cancel();
    L->Close();
    L->Open();
}

void TfrmCommandGuide::execCommand(const QString &sql, const TParams &params)
{
    // Without DMR, the statement is not run at all.
    if (DMR)
        DMR->dbConnection()->Execute(sql, params);
}

// Returns whether the window may close. With no edit pending it may. If the user declines to save,
// the edit is cancelled and it may. Otherwise it may only when saving succeeds.
bool TfrmGuide::closeQuestion()
{
    if (!isEditing())
        return true;
    if (!ConfirmSaveChanges()) {
        L->Cancel();
        return true;
    }
    bool saved = false;
    // A change that cannot be stored keeps the window open with the change, so nothing typed is lost.
    guard([this, &saved] { saved = saveOnClose(); });
    if (!saved)
        pcMain->setCurrentWidget(tsDetail);
    return saved;
}

void TfrmGuide::done(int result)
{
    // m_closing stops a second call to done while a close is already under way from running the
    // question and the closing again.
    if (m_closing)
        return;
    // The question comes before the data sets are closed, so a window kept open keeps its rows and
    // its edit.
    if (!closeQuestion())
        return;
    m_closing = true;
    guard([this] { closeDataSets(); });
    if (DM)
        DM->LogUserAction(FEntryId, QString(), QString());
    TellMainWindow(AMHideAnimate);
    QDialog::done(result);
    // Reset after QDialog::done, so the same form can be run again by Execute.
    m_closing = false;
}

void TfrmGuide::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guard([this] { openDataSets(); });
    TellMainWindow(AMHideAnimate);
    // With a search frame, opening puts the focus in the search edit and searches for its current
    // text.
    if (edtSearch)
        guard([this] { actSearch->trigger(); });
    checkBtns();
}

bool TfrmGuide::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // In the search edit, Enter or Down moves the focus to the grid and the key is consumed.
        if (watched == edtSearch && (enter || key->key() == Qt::Key_Down)) {
            dbgList->setFocus();
            return true;
        }
        // With enterToTab set, a plain Enter in a focused widget whose tag is between 1 and maxTag
        // moves the focus to the next child, as Tab would. Enter with a modifier is passed on.
        if (enter && key->modifiers() == Qt::NoModifier && AppSettings().enterToTab) {
            auto *w = qobject_cast<QWidget *>(watched);
            const int tag = tagOf(w);
            if (w && w->hasFocus() && tag >= 1 && tag <= maxTag) {
                focusNextChild();
                return true;
            }
        }
    }
    // The double click is consumed here, so the grid never handles it itself.
    if (watched == dbgList && event->type() == QEvent::MouseButtonDblClick) {
        guard([this] { listDoubleClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmGuide::Execute(const QVariant &initKey, int mode, QVariant &outKey)
{
    // The placement is read once for each form. The destructor stores it only after this has
    // happened.
    if (!m_placementRead && !m_spec.placementPath.isEmpty()) {
        RestoreFormPlacement(SettingsStorage(), *this, placementKey(m_spec.placementPath));
        m_placementRead = true;
    }
    FInitKey = initKey;
    FCurKey = initKey;
    FMode = mode;
    pcMain->setCurrentWidget(tsList);
    guard([this] { openDataSets(); });
    checkBtns();
    const bool ok = exec() == QDialog::Accepted;
    // gckAlwaysNull always returns an empty key. Otherwise an accepted pick returns FCurKey, and a
    // cancel returns null with gckNull or the initial key with any other rule. For example, a
    // guide opened on key 5 and cancelled returns 5.
    if (m_spec.cancelKey == gckAlwaysNull)
        outKey = QVariant();
    else if (ok)
        outKey = FCurKey;
    else
        outKey = m_spec.cancelKey == gckNull ? QVariant() : FInitKey;
    return ok;
}

bool PickGuideKey(TDataSet *ds, const QString &fieldName,
                  const std::function<bool(const QVariant &, int, QVariant &)> &guide, TDataSet *lookupToReopen)
{
    // Works only on a data set already in edit or insert; otherwise nothing changes and the result
    // is false.
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert))
        return false;
    TField *field = ds->FieldByName(fieldName);
    // The field's current value is the initial key when there is a row, or when a row is being
    // inserted. Otherwise the initial key is 0, and a null value is also passed as 0.
    const QVariant init = ds->Active() && (!ds->IsEmpty() || ds->State() == dsInsert) ? field->Value() : QVariant(0);
    QVariant out;
    guide(init.isNull() ? QVariant(0) : init, 1, out);
    bool changed = false;
    // The field is written only when the guide returns a valid, non-null key that differs from the
    // current one. Only then is the result true.
    if (!out.isNull() && out.isValid() && out != field->Value()) {
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        field->SetValue(out);
        changed = true;
    }
    // The lookup is reopened whether or not the key changed, so rows added in the guide show up in
    // it.
    if (lookupToReopen) {
        lookupToReopen->Close();
        lookupToReopen->Open();
    }
    return changed;
}
