/*
 * The customer list window and its shared rules. A read-only grid shows custDM's customer rows
 * with multi-line titles, footers, sort markers and a font colour per row. It sits above a search
 * box, a toolbar and the card's information tabs. Data loads only when the main window posts
 * AMRunQuery: RunQuery opens three lookups, then the list. A refresh reopens the list on the
 * remembered CUSTOMER_ID. AMCustDebtChanged triggers that refresh only for change numbers newer
 * than m_debtsReadAt, and only while nothing is being edited. Closing settles an unsaved card
 * through CloseQuestion, then cancels any edit, closes the datasets and notifies the main window.
 */
#include "frmuCustomer.h"

#include "ApplicationHint.h"
#include "DBCtrlsEh.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Guard.h"
#include "KyvFrames.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCommon.h"
#include "uCustFilter.h"
#include "uLog.h"
#include "uOpenMonth.h"
#include "uSettings.h"
#include "uWindowActions.h"
#include "uPaymentWindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TKyv_ClientDataSet *CustomerRows()
{
    return custDM ? custDM->cdsCustomer() : nullptr;
}

namespace {

// Reads one numeric field of the main configuration row. It answers 0 when DM is missing, the
// configuration is closed or the field is absent. A missing CUSTVALIDSUM therefore makes any
// positive debt of a connected customer red.
double mainCfgNumber(const char *field)
{
    TDataSet *cfg = DM ? DM->cdsMainCFG() : nullptr;
    if (!cfg || !cfg->Active())
        return 0;
    TField *f = cfg->FindField(QString::fromLatin1(field));
    return f ? f->AsFloat() : 0;
}

// Hands the configuration's DebtMode and ACC_DATE to DMR->CheckInvalidCustDebt. It runs before
// each read of the list in RunQuery and in the refresh, and does nothing until DMR and the
// configuration are open.
void recalcQueuedCustomers()
{
    TDataSet *cfg = DM ? DM->cdsMainCFG() : nullptr;
    if (!DMR || !cfg || !cfg->Active())
        return;
    DMR->CheckInvalidCustDebt(cfg->FieldByName(QStringLiteral("DebtMode"))->AsInteger(),
        cfg->FieldByName(QStringLiteral("ACC_DATE"))->Value().toDate());
}

// The application hint while a step runs, cleared afterwards whatever happens.
class THintScope
{
public:
    explicit THintScope(const QString &hint) { SetApplicationHint(hint); }
    ~THintScope() { SetApplicationHint(QString()); }
};

} // namespace

// The first matching rule wins. With validTo yesterday and debt 500, the row is gray. With
// reconnected 1 and debt 500, it is blue. With state 1 and allowedDebt 100, debt 100 gives window
// text and debt 150 gives red. A null or unparsable validTo never gives gray.
TCustRowColor CustRowColor(const QDateTime &now, const QVariant &validTo, double reconnected, double debt,
    int state, double allowedDebt)
{
    if (!validTo.isNull() && validTo.toDateTime().isValid() && now > validTo.toDateTime())
        return crcGray;
    if (reconnected > 0)
        return crcBlue;
    if (debt > 0 && state == 1)
        return debt > allowedDebt ? crcRed : crcWindowText;
    if (debt > 0)
        return crcMaroon;
    return state == 1 ? crcWindowText : crcTeal;
}

QString CustSearchText(const QString &indexName, const QString &typed)
{
    const QString index = indexName.toUpper();
    // The index is upper-cased first, so the match ignores case and also covers the descending
    // variant. For example, "iro_flat_nodesc" matches RO_FLAT_NO.
    auto is = [&index](const char *field) {
        const QString name = QStringLiteral("I") + QString::fromLatin1(field);
        return index == name || index == name + QStringLiteral("DESC");
    };
    // The padded columns hold their numbers without blanks around them: a blank typed or pasted with a number
    // would find nothing, the number on the list or not.
    if (is("RO_HOUSE_NO") || is("RO_FLAT_NO"))
        return typed.trimmed().rightJustified(6, QLatin1Char(' '));
    if (is("RO_ACCOUNT_NO"))
        return typed.trimmed().rightJustified(15, QLatin1Char(' '));
    if (is("CUST_CODE"))
        return QString(typed).replace(QLatin1Char(','), QLatin1Char('.'));
    // Under any other index, the text goes through untouched, blanks included.
    return typed;
}

TfrmCustomer::TfrmCustomer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
    setWindowTitle(QStringLiteral("Список клиентов(абонентов)"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(580, 405);
    setProperty("HelpContext", 5000);

    CreateActions();
    CreateCardActions();
    CreateGrid();

    // tsList and tsDetail must exist before anything below is parented to tsList.
    pcMain = CreateListPages(this, tsList, tsDetail);

    SearchFrame = new TSearchFrame(tsList);
    SearchFrame->setObjectName(QStringLiteral("SearchFrame"));
    SearchFrame->edtSearch->installEventFilter(this);
    connect(SearchFrame->edtSearch, &QLineEdit::textChanged, this, guarded([this](const QString &) {
        // Every keystroke returns the information tabs to their first page before the list moves.
        // The lambda reads pcAddInfo, which is assigned further down but before any text can be
        // typed.
        pcAddInfo->setCurrentIndex(0);
        SearchCustomer();
    }));

    auto *toolBar = new QToolBar(tsList);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->addActions({ actNewCustomer, actEditCustomer, actDelCustomer, actRefreshCustomer, actShowCustomerBalance,
        actPrintCustomersReport, actPnlClientInfoStatus });
    // The filter actions follow the seven list actions on the same toolbar.
    CreateFilterActions(toolBar);

    pcAddInfo = new QTabWidget(tsList);
    pcAddInfo->setObjectName(QStringLiteral("pcAddInfo"));
    // pcAddInfo exists before the card's pages are built.
    CreateInfoPages();
    CreateEditorPage();

    auto *listLayout = new QVBoxLayout(tsList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(SearchFrame);
    listLayout->addWidget(toolBar);
    // The grid was created with the window as parent in CreateGrid; here it moves into the list
    // page.
    dbgCustomer->setParent(tsList);
    // The grid and the information tabs share the height 3:2.
    listLayout->addWidget(dbgCustomer, 3);
    listLayout->addWidget(pcAddInfo, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
    CheckBtns();
    resize(800, 500);
    setWindowState(windowState() | Qt::WindowMaximized);
}

QAction *TfrmCustomer::AddAction(const char *name, const QString &caption, const QKeySequence &key,
    std::function<void()> run)
{
    return MakeWindowAction(this, name, caption, key, std::move(run));
}

void TfrmCustomer::CreateActions()
{
    auto make = [this](QAction *&action, const char *name, const QString &caption, const QKeySequence &key,
                    std::function<void()> run) { action = AddAction(name, caption, key, std::move(run)); };
    make(actSearch, "actSearch", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        // The box is focused only when it can take focus. The search still runs on its current
        // text either way.
        if (SearchFrame->edtSearch->isEnabled() && SearchFrame->edtSearch->isVisible())
            SearchFrame->edtSearch->setFocus();
        SearchCustomer();
    });
    make(actRefreshCustomer, "actRefreshCustomer", QStringLiteral("Обновить"), {},
        [this] { actRefreshCustomerExecute(); });
    make(actPnlClientInfoStatus, "actPnlClientInfoStatus", QStringLiteral("Карточка клиента"),
        QKeySequence(Qt::Key_F4), [this] { actPnlClientInfoStatusExecute(); });
    actPnlClientInfoStatus->setCheckable(true);
    // Both page actions go through CyclePage, which skips unusable tabs.
    make(actNextPageCopy, "actNextPageCopy", QStringLiteral("След. закладка"), {}, [this] { CyclePage(1); });
    make(actPrevPage, "actPrevPage", QStringLiteral("Пред. закладка"), {}, [this] { CyclePage(-1); });
    make(actClose, "actClose", QStringLiteral("Закрыть"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
}

void TfrmCustomer::CreateColumn(const char *field, const QString &title, int width)
{
    AddGridColumn(dbgCustomer, field, title, width);
}

void TfrmCustomer::CreateGrid()
{
    dbgCustomer = new TKyv_DBGridEh(this);
    dbgCustomer->setObjectName(QStringLiteral("dbgCustomer"));
    dbgCustomer->SetReadOnly(true);
    // With multi-titles on, a "|" in a caption groups columns under a shared heading, such as
    // "Клиент" over Фамилия and И.О.
    dbgCustomer->SetUseMultiTitle(true);
    dbgCustomer->SetFooterRowCount(1);
    dbgCustomer->SumList().SetActive(true);
    dbgCustomer->SetOptionsEh(dbgCustomer->OptionsEh() | dghRowHighlight | dghAutoSortMarking | dghMultiSortMarking
        | dghIncSearch);
    // The grid lays its columns out once, when all of them are made, not again for each column added.
    dbgCustomer->BeginLayout();
    CreateColumn("RO_ACCOUNT_NO", QStringLiteral("Лиц счет"), 70);
    CreateColumn("CUST_CODE", QStringLiteral("Код"), 60);
    CreateColumn("SURNAME", QStringLiteral("Клиент|Фамилия"), 120);
    CreateColumn("INITIALS", QStringLiteral("Клиент|И.О."), 40);
    CreateColumn("PHONE_NO", QStringLiteral("Телефон"), 80);
    CreateColumn("RO_LOCATION_NAME", QStringLiteral("Нас. пункт"), 90);
    CreateColumn("RO_STREET_NAME", QStringLiteral("Адрес|Улица"), 120);
    CreateColumn("RO_HOUSE_NO", QStringLiteral("Адрес|Дом"), 40);
    CreateColumn("RO_FLAT_NO", QStringLiteral("Адрес|№ кв."), 40);
    CreateColumn("DEBT_SUM", QStringLiteral("Долг"), 60);
    CreateColumn("CUST_PROP_DESCR", QStringLiteral("Кр. статус"), 80);
    CreateColumn("CUST_STATE_DESCR", QStringLiteral("Статус"), 90);
    CreateColumn("NOTICE", QStringLiteral("Примечание"), 120);
    CreateColumn("CUST_PROP", QStringLiteral("Признаки состояния"), 80);
    CreateColumn("VALID_TO", QStringLiteral("Договор по"), 70);
    CreateColumn("CUSTOMER_ID", QString(), 0);

    // These indexes follow the order of the CreateColumn calls above: 0 account number, 2 surname,
    // 5 location, 9 debt, 13 CUST_PROP, 14 VALID_TO, 15 CUSTOMER_ID. Adding or moving a column
    // shifts them.
    TDBGridColumnsEh &columns = dbgCustomer->Columns();
    columns[0]->SetAlignment(taRightJustify);
    columns[0]->Footer().SetValueType(fvtStaticText);
    columns[0]->Footer().SetValue(QStringLiteral("Итого"));
    columns[2]->Footer().SetValueType(fvtCount);
    columns[9]->Footer().SetValueType(fvtSum);
    columns[5]->SetVisible(AppSettings().showLocation);
    columns[13]->SetVisible(IsDebugMode());
    columns[14]->Title().SetTitleButton(false);
    columns[15]->SetVisible(false);
    dbgCustomer->EndLayout();

    // Without custDM the grid stays unbound and empty.
    if (custDM)
        dbgCustomer->SetDataSource(custDM->dsCustomer());
    dbgCustomer->OnGetCellParams = [this](TCustomDBGridEh *, TColumnEh *, TFont &font, TColor &background,
                                       TGridDrawState state) { GetRowParams(font, background, state); };
    // Changing the title sort markers resorts the list by them.
    dbgCustomer->OnSortMarkingChanged = [](TCustomDBGridEh *grid) { SortByMarkers(grid); };
    dbgCustomer->installEventFilter(this);
}

void TfrmCustomer::GetRowParams(TFont &font, TColor &background, TGridDrawState state)
{
    // A selected row keeps the highlight colours and gets no status colour.
    if (state & gdSelected) {
        font.SetColor(clHighlightText);
        background = clHighlight;
        return;
    }
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active() || c->IsEmpty())
        return;
    auto value = [c](const char *name) { return c->FieldByName(QString::fromLatin1(name))->Value(); };
    // The fields are read from the list's record at the time of the call; only the font colour
    // changes, never the background.
    const TCustRowColor color = CustRowColor(Services::clock()->now(), value("VALID_TO"),
        value("PP_ACT_SGN").toDouble(), value("DEBT_SUM").toDouble(), value("CUST_STATE").toInt(),
        mainCfgNumber("CUSTVALIDSUM"));
    font.SetColor(CustListFontColors[color]);
}

bool TfrmCustomer::SearchCustomer()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return false;
    QLineEdit *edit = SearchFrame->edtSearch;
    // Nothing typed looks for nothing: the customer shown, and his card under the list, stay.
    const bool found = edit->text().isEmpty() || c->LocateByValues(CustSearchText(c->IndexName(), edit->text()));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, found ? QColor(Qt::black) : QColor(Qt::red));
    edit->setPalette(palette);
    return found;
}

void TfrmCustomer::SearchEnter()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return;
    // An unsorted list gets a marker on its first column and is sorted by it, so the search has an
    // index to compare against.
    if (c->IndexName().isEmpty() && dbgCustomer->Columns().Count() > 0) {
        dbgCustomer->Columns()[0]->Title().SetSortMarker(smDownEh);
        SortByMarkers(dbgCustomer);
    }
    // Numbers are typed on the English layout, names on the Russian one.
    const QString index = c->IndexName().toUpper();
    bool numeric = false;
    // Example: index "IPHONE_NODESC" matches PHONE_NO, giving the English layout; "ISURNAME"
    // matches none, giving Russian.
    for (const char *field : { "ACCOUNT_NO", "RO_ACCOUNT_NO", "PHONE_NO", "DEBT_SUM" }) {
        const QString name = QStringLiteral("I") + QString::fromLatin1(field);
        numeric = numeric || index == name || index == name + QStringLiteral("DESC");
    }
    SetKeyboardLanguage(numeric ? QStringLiteral("EN") : QStringLiteral("RU"));
}

bool TfrmCustomer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SearchFrame->edtSearch) {
        if (event->type() == QEvent::FocusIn)
            guard([this] { SearchEnter(); });
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return, Enter and Down move from the search box to the grid and are swallowed.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
                dbgCustomer->setFocus();
                return true;
            }
        }
    }
    // A "Tag" property marks the card's editors; CardKey decides whether their key press is
    // consumed.
    if (watched->property("Tag").isValid()) {
        if (event->type() == QEvent::KeyPress && CardKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::FocusIn && watched == static_cast<QObject *>(edCompanyName))
            SetKeyboardLanguage(QStringLiteral("RU"));
    }
    // A double-click on an empty or closed list opens nothing.
    if (watched == dbgCustomer && event->type() == QEvent::MouseButtonDblClick) {
        TKyv_ClientDataSet *c = CustomerRows();
        if (c && c->Active() && !c->IsEmpty())
            actEditCustomer->trigger();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmCustomer::actPnlClientInfoStatusExecute()
{
    // CheckBtns runs first so the pages match the new checked state. Showing the card returns to
    // the first tab, and pcAddInfoChange then opens the shown page's data.
    CheckBtns();
    if (actPnlClientInfoStatus->isChecked())
        pcAddInfo->setCurrentIndex(0);
    pcAddInfoChange();
}

void TfrmCustomer::CyclePage(int step)
{
    const int count = pcAddInfo->count();
    if (count == 0)
        return;
    // Pages hidden or disabled by the settings and the list's state are stepped over.
    int index = pcAddInfo->currentIndex();
    for (int i = 0; i < count; ++i) {
        // Adding count keeps the index non-negative when stepping back. With 5 tabs, step 1 from 4
        // gives 0, and step -1 from 0 gives (0-1+5)%5 = 4. If no tab is usable, count steps end on
        // the starting tab.
        index = (index + step + count) % count;
        if (pcAddInfo->isTabVisible(index) && pcAddInfo->isTabEnabled(index))
            break;
    }
    pcAddInfo->setCurrentIndex(index);
}

void TfrmCustomer::RunQuery()
{
    // The cursor and the main window's animation are undone on every exit, early return or
    // exception alike.
    TScreenCursorScope cursor(crHourGlass);
    struct Animation
    {
        Animation() { TellMainWindow(AMShowAnimate); }
        ~Animation() { TellMainWindow(AMHideAnimate); }
    } animation;
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c)
        return;
    // A card being edited keeps its page; otherwise the list page is shown.
    if (c->State() != dsEdit && c->State() != dsInsert)
        pcMain->setCurrentWidget(tsList);
    pcAddInfo->setCurrentIndex(0);
    FilterBeforeFirstOpen();
    // Taken before the read, so a debt change that arrives while the list loads carries a higher
    // number and still causes a refresh.
    m_debtsReadAt = CustDebtChangeNo();
    recalcQueuedCustomers();
    struct Lookup
    {
        TDataSet *ds;
        const char *hint, *middle;
    };
    const Lookup lookups[] = {
        { custDM->ClientDataSet(QStringLiteral("cdsCustFiltStreetLookup")), "Открытие \"Улицы\" ..",
            " зап. из CustDM.cdsCustFiltStreetLookup. За " },
        { custDM->ClientDataSet(QStringLiteral("cdsCustFiltHouseNoLookup")), "Открытие \"№ домов\" ..",
            " зап. из CustDM.cdsCustFiltHouseNoLookup. За " },
        { custDM->ServerDataSet(QStringLiteral("odsHouseLookup")), "Открытие \"Дома\" ..",
            " зап. из CustDM.odsHouseLookUp. За " },
    };
    for (const Lookup &l : lookups) {
        THintScope hint(QString::fromUtf8(l.hint));
        const quint64 start = Services::clock()->tickCount();
        l.ds->Open();
        // The tick difference is divided by 1000 for the message: 2500 shows as "2.5 с.".
        if (IsDebugMode())
            SendToEventMonitor(QStringLiteral("Выбрано ") + QString::number(l.ds->RecordCount()) + QString::fromUtf8(l.middle)
                + QString::number(double(Services::clock()->tickCount() - start) / 1000.0) + QStringLiteral(" с."));
    }
    THintScope hint(QStringLiteral("Открытие \"Клиенты\" .."));
    // The grid is not repainted while the list opens; Release turns painting back on even if Open
    // raises.
    dbgCustomer->setUpdatesEnabled(false);
    struct Release
    {
        QWidget *w;
        ~Release() { w->setUpdatesEnabled(true); }
    } release { dbgCustomer };
    c->Open();
}

void TfrmCustomer::actRefreshCustomerExecute()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return;
    // A pending edit is posted first. If the post is refused, nothing is reread.
    if ((c->State() == dsEdit || c->State() == dsInsert) && !PostCustomer())
        return;
    // -1 marks an empty list: it is only refreshed in place, as there is no customer to return to.
    const QVariant remembered = c->IsEmpty() ? QVariant(-1) : c->FieldByName(QStringLiteral("CUSTOMER_ID"))->Value();
    m_debtsReadAt = CustDebtChangeNo();
    TScreenCursorScope cursor(crHourGlass);
    THintScope hint(QStringLiteral("Обновление данных картотеки клиентов"));
    recalcQueuedCustomers();
    if (remembered.toInt() == -1) {
        c->Refresh();
    } else {
        c->Close();
        c->Open();
        c->Locate(QStringLiteral("CUSTOMER_ID"), remembered);
    }
    // Reopening loses the order, so the title markers are applied again.
    if (c->Active())
        SortByMarkers(dbgCustomer);
}

void TfrmCustomer::CustDebtChanged(qintptr changeNo)
{
    TKyv_ClientDataSet *c = CustomerRows();
    // Numbers at or below m_debtsReadAt were already read, including those before the window's own
    // last refresh.
    if (changeNo <= m_debtsReadAt || !c || !c->Active() || IsEditing())
        return;
    // An edit or insert pending on any information page also blocks the refresh.
    for (const auto &[page, dataSets] : m_pageData)
        for (TDataSet *ds : dataSets)
            if (ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert))
                return;
    actRefreshCustomerExecute();
}

void TfrmCustomer::CloseCustomerDataSets()
{
    if (!custDM)
        return;
    // The pages' details and their lookups first: they outlive the list otherwise.
    for (const auto &[page, dataSets] : m_pageData)
        OpenPageDataSets(page, false);
    for (const char *name : { "cdsCustomer", "cdsCustFiltStreetLookup", "cdsCustFiltHouseNoLookup" })
        if (TDataSet *ds = custDM->ClientDataSet(QString::fromLatin1(name)))
            ds->Close();
    for (const char *name : { "odsHouseLookup", "odsCustCompany" })
        if (TDataSet *ds = custDM->ServerDataSet(QString::fromLatin1(name)))
            ds->Close();
    if (DMR)
        DMR->odsLetterType()->Close();
    // The filter's where text is emptied, so the next open starts without it.
    if (TSqlSubstitution *where = custDM->cdsCustomer()->SubstitutionByName(QStringLiteral("where_str")))
        where->Value.clear();
}

bool TfrmCustomer::event(QEvent *event)
{
    if (TMessageEvent *m = TMessageEvent::from(event)) {
        if (m->Msg == AMRunQuery) {
            guard([this] { RunQuery(); });
            return true;
        }
        if (m->Msg == AMLargeIconsChanged) {
            CheckBtns();
            return true;
        }
        if (m->Msg == AMCustDebtChanged) {
            // WParam carries the number of the debt change.
            const qintptr changeNo = m->WParam;
            guard([this, changeNo] { CustDebtChanged(changeNo); });
            return true;
        }
    }
    return QWidget::event(event);
}

bool TfrmCustomer::SaveCard()
{
    // "Готово" takes no focus: the editor still holding it has not written what was typed there yet.
    if (IsEditing())
        CustomerRows()->UpdateRecord();
    // The editor's checks come before the post; a refused check leaves the card being edited.
    if (!ValidateCustomerCard())
        return false;
    return PostCustomer();
}

bool TfrmCustomer::PostCustomer()
{
    if (!IsEditing())
        return true;
    // A starting debt changed after months were closed recalculates each of them from the initialisation date:
    // asked first, "Нет" keeps the card as typed and stores nothing.
    if (custDM->StartDebtChanged()) {
        TClosedMonthsAnswer answer;
        // The answer is requested with the initialisation date. A refusal returns before Post, so
        // the record stays in edit.
        if (!ConfirmClosedMonths({ DM ? DM->InitDate() : QDate() }, answer))
            return false;
        // The answer goes to custDM before Post.
        custDM->StartDebtAnswer = answer;
    }
    CustomerRows()->Post();
    return true;
}

bool TfrmCustomer::CloseQuestion()
{
    if (!IsEditing())
        return true;
    // What the focused editor holds is part of the card being saved or dropped.
    CustomerRows()->UpdateRecord();
    // The first callback saves, the second drops the card. When closing is refused, the card page
    // is shown again so the user sees what was kept.
    const bool closing = CloseWithUnsavedEdits([this] { return SaveCard(); }, [this] { CustomerRows()->Cancel(); });
    if (!closing)
        pcMain->setCurrentWidget(tsDetail);
    return closing;
}

void TfrmCustomer::closeEvent(QCloseEvent *event)
{
    bool closing = false;
    // A save that raised keeps the card and what was typed in it.
    guard([this, &closing] { closing = CloseQuestion(); });
    if (!closing) {
        event->ignore();
        return;
    }
    guard([this] {
        TKyv_ClientDataSet *c = CustomerRows();
        // Any edit still pending is dropped before the datasets close.
        if (c && (c->State() == dsEdit || c->State() == dsInsert))
            c->Cancel();
        CloseCustomerDataSets();
    });
    // The main window hides its animation and learns that this child closed.
    TellMainWindow(AMHideAnimate);
    TellMainWindow(AMChildClose);
    event->accept();
}

void RegisterCustomerForms()
{
    // Makes the window creatable by its class name.
    RegisterFormClass<TfrmCustomer>(QStringLiteral("TfrmCustomer"));
}
