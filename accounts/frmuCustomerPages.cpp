// The customer card's information pages under the list: what each shows, the data each opens only while it is
// shown, and the state of the card's actions.
#include "frmuCustomer.h"

#include "DBCtrlsEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uLog.h"
#include "uOpenMonth.h"
#include "uPaymentWindows.h"
#include "uSettings.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One grid column: the dataset field it shows and its caption, which pageGrid reads as UTF-8, so
// the Russian captions in CreateInfoPages can be written directly.
struct ColumnSpec
{
    const char *field;
    const char *title;
};

// Builds a grid for a page with one column per spec, added in list order. Callers later reach a
// column by its position in this list, for example Columns()[1] is the second spec. Grids are
// read-only unless a page edits its rows in place and passes false.
TKyv_DBGridEh *pageGrid(QWidget *page, const char *name, TDataSource *source, std::initializer_list<ColumnSpec> columns,
    bool readOnly = true)
{
    auto *grid = new TKyv_DBGridEh(page);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetReadOnly(readOnly);
    // The columns are added between BeginLayout and EndLayout, so the grid rebuilds its layout
    // once rather than once per column.
    grid->BeginLayout();
    for (const ColumnSpec &spec : columns)
        AddGridColumn(grid, spec.field, QString::fromUtf8(spec.title), 0, false);
    grid->EndLayout();
    // The data source is attached only after every column exists.
    grid->SetDataSource(source);
    return grid;
}

// A navigator on the same source as its page's grid. Only the buttons in the set are shown;
// callers may replace a button's click handler afterwards.
TKyv_DBNavigator *pageNavigator(QWidget *page, const char *name, TDataSource *source, TKyvNavControlSet buttons)
{
    auto *navigator = new TKyv_DBNavigator(page);
    navigator->setObjectName(QString::fromLatin1(name));
    navigator->SetDataSource(source);
    navigator->SetVisibleControls(buttons);
    return navigator;
}

// The button is named after its action minus the first three characters: actRecalcDebt gives
// btnRecalcDebt. Its text, enabled state and trigger all come from the default action.
QToolButton *actionButton(QWidget *page, QAction *action)
{
    auto *button = new QToolButton(page);
    button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// A read-only edit of one field of the current customer row, named "ed" plus the field, e.g.
// edDEBT_SUM. Without custDM it gets its field but no source, so it shows nothing. Pass bold to
// set the edit's font bold.
TDBEditEh *shownField(QWidget *page, const char *field, bool bold = false)
{
    auto *edit = new TDBEditEh(page);
    edit->setObjectName(QStringLiteral("ed") + QString::fromLatin1(field));
    if (custDM)
        edit->SetDataSource(custDM->dsCustomer());
    edit->SetDataField(QString::fromLatin1(field));
    edit->SetReadOnly(true);
    if (bold) {
        QFont font = edit->font();
        font.setBold(true);
        edit->setFont(font);
    }
    return edit;
}

} // namespace

// Stores the new page through the reference into the member passed, e.g. tsInfo, and appends its
// tab. The tabs therefore keep the order of the calls in CreateInfoPages.
QWidget *TfrmCustomer::CreatePage(QWidget *&page, const char *name, const QString &caption)
{
    page = new QWidget(pcAddInfo);
    page->setObjectName(QString::fromLatin1(name));
    pcAddInfo->addTab(page, caption);
    return page;
}

// Builds every tab of pcAddInfo and records in m_pageData the datasets each tab needs while shown.
// Lookups are listed before the detail sets that use them, because OpenPageDataSets opens in list
// order and closes in reverse. An empty list means the page shows only fields of the customer row
// and opens nothing.
void TfrmCustomer::CreateInfoPages()
{
    // Each helper resolves a dataset or source by name through custDM and yields null without it.
    // OpenPageDataSets skips nulls, so a missing dataset only leaves its page empty.
    auto source = [](const char *name) { return custDM ? custDM->DataSource(QString::fromLatin1(name)) : nullptr; };
    auto client = [](const char *name) -> TDataSet * {
        return custDM ? custDM->ClientDataSet(QString::fromLatin1(name)) : nullptr;
    };
    auto server = [](const char *name) -> TDataSet * {
        return custDM ? custDM->ServerDataSet(QString::fromLatin1(name)) : nullptr;
    };
    // Lays the widgets out left to right and adds a trailing stretch, so they sit at the left of
    // the page.
    auto buttonRow = [](QVBoxLayout *layout, std::initializer_list<QWidget *> widgets) {
        auto *row = new QHBoxLayout;
        for (QWidget *w : widgets)
            row->addWidget(w);
        row->addStretch();
        layout->addLayout(row);
    };

    // "Сведения"
    {
        QWidget *page = CreatePage(tsInfo, "tsInfo", QStringLiteral("Сведения"));
        auto *grid = new QGridLayout(page);
        const std::pair<const char *, const char *> fields[] = {
            { "Лиц. счет", "ACCOUNT_NO" },
            { "Фамилия", "SURNAME" },
            { "Имя", "FIRSTNAME" },
            { "Отчество", "MIDLENAME" },
            { "Телефоны", "PHONE_NO" },
            { "Дата договора", "CONTRACT_DATE" },
            { "Дата перв. подкл.", "ACTIVIZ_DATE" },
            { "Улица", "RO_STREET_NAME" },
            { "Дом", "RO_HOUSE_NO" },
            { "Квартира", "FLAT_NO" },
            { "Примечание", "NOTICE" },
        };
        // Eleven fields fill two column pairs of six rows. Entry i goes to grid row i % 6, label
        // column (i / 6) * 2. For example entry 6, "Дата перв. подкл.", lands in row 0, columns
        // 2–3, and entry 10, "Примечание", in row 4. Status and debt then take row 6 beneath both
        // pairs.
        int row = 0;
        for (const auto &[caption, field] : fields) {
            grid->addWidget(new QLabel(QString::fromUtf8(caption), page), row % 6, (row / 6) * 2);
            grid->addWidget(shownField(page, field), row % 6, (row / 6) * 2 + 1);
            ++row;
        }
        grid->addWidget(new QLabel(QStringLiteral("Статус"), page), 6, 0);
        grid->addWidget(shownField(page, "CUST_STATE_DESCR", true), 6, 1);
        grid->addWidget(new QLabel(QStringLiteral("Долг"), page), 6, 2);
        grid->addWidget(shownField(page, "DEBT_SUM", true), 6, 3);
        grid->addWidget(actionButton(page, actRecalcDebt), 7, 0, 1, 2);
        // Registered with no datasets: everything here comes from the customer row, which stays
        // open.
        m_pageData[tsInfo] = {};
    }
    // "Периодические услуги"
    {
        QWidget *page = CreatePage(tsSubscrServ, "tsSubscrServ", QStringLiteral("Периодические услуги"));
        auto *layout = new QVBoxLayout(page);
        TKyv_DBGridEh *services = pageGrid(page, "dbgSubscrServ", source("dsCustSubscrServ"),
            { { "L_SERVTYPE_DESCR", "Наименование" }, { "STATE_SGN", "Статус" }, { "L_SERV_TARIF", "Тариф" } });
        // Column 1 is STATE_SGN. The stored keys "0" and "1" are shown as the pick-list texts at
        // the same positions.
        services->Columns()[1]->KeyList() = { QStringLiteral("0"), QStringLiteral("1") };
        services->Columns()[1]->PickList() = { QStringLiteral("Отключен"), QStringLiteral("Подключен") };
        // Double-clicking a service opens its history through the same action as the history
        // button.
        services->OnDblClick = [this](TCustomDBGridEh *) { actShowCustSubscrHistory->trigger(); };
        layout->addWidget(services, 1);
        layout->addWidget(new QLabel(QStringLiteral("История подключений"), page));
        layout->addWidget(pageGrid(page, "dbgSubscrServHist", source("dsCustSubscrServHist"),
                              { { "DATE_FROM", "Дата подкл" }, { "L_ACT_SERV_DESCR", "Тип подкл" },
                                  { "RO_DATE_TO", "Дата откл" }, { "L_DISACT_SERV_DESCR", "Тип откл." },
                                  { "CONTRACT_DATE", "Дог. до" }, { "SMARTCARD_NO", "Смарткарта" } }),
            1);
        // The button takes its name from actSubsribeAll through actionButton, but its text becomes
        // "...". In InstantPopup mode a press opens the menu of both bulk actions instead of
        // triggering one.
        auto *more = actionButton(page, actSubsribeAll);
        more->setText(QStringLiteral("..."));
        more->addAction(actSubsribeAll);
        more->addAction(actRemoveAllHistory);
        more->setPopupMode(QToolButton::InstantPopup);
        buttonRow(layout,
            { actionButton(page, actActivateSubscr), actionButton(page, actDisactivateSubscr),
                actionButton(page, actShowCustSubscrHistory), more });
        // The button is text-only, so it shows this icon text rather than the action's longer
        // text.
        actShowCustSubscrHistory->setIconText(QStringLiteral("Правка Истории"));
        // The three lookups come first, then the services and their history, so each lookup is
        // open before the rows that show it and closes after them.
        m_pageData[tsSubscrServ] = { client("cdsSubscrServLookUp"), client("cdsCustSubscrServHistActLookUp"),
            client("cdsCustSubscrServHistDisactLookUp"), client("cdsCustSubscrServ"), client("cdsCustSubscrServHist") };
    }
    // "Услуги по факту"
    {
        QWidget *page = CreatePage(tsSingleService, "tsSingleService", QStringLiteral("Услуги по факту"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(pageGrid(page, "dbgSingleService", source("dsCustSingleService"),
            { { "SERVICE_DATE", "Дата" }, { "L_SINGLE_SERVICE_NAME", "Наименование" }, { "QUANTITY", "Кол-во" },
                { "PRICE", "Цена" }, { "AMOUNT", "Сумма" }, { "NOTICE", "Примечание" } }));
        // Kept as a member. Its insert, edit and delete clicks are redirected to the
        // single-service methods; the grid itself stays read-only.
        navSingleService = pageNavigator(page, "navSingleService", source("dsCustSingleService"),
            { nbInsert, nbEdit, nbDelete });
        navSingleService->OnInsertBtnClick = [this](TKyv_DBNavigator *) { SingleServiceInsert(); };
        navSingleService->OnEditBtnClick = [this](TKyv_DBNavigator *) { SingleServiceEdit(); };
        navSingleService->OnDeleteBtnClick = [this](TKyv_DBNavigator *) { SingleServiceDelete(); };
        buttonRow(layout, { navSingleService });
        m_pageData[tsSingleService] = { server("odsSingleServLookUp"), client("cdsCustSingleService") };
    }
    // "Разовые услуги"
    {
        QWidget *page = CreatePage(tsSingleServ, "tsSingleServ", QStringLiteral("Разовые услуги"));
        auto *layout = new QVBoxLayout(page);
        // The grid is editable, but column 2, the tariff, is made read-only just after.
        TKyv_DBGridEh *grid = pageGrid(page, "dbgSingleServ", source("dsCustSingleServ"),
            { { "SERV_DATE", "Дата" }, { "L_SINGLESERV_DESCR", "Наименование" }, { "L_TARIF", "Тариф" } }, false);
        grid->Columns()[2]->SetReadOnly(true);
        layout->addWidget(grid);
        TKyv_DBNavigator *navigator
            = pageNavigator(page, "navSingleServ", source("dsCustSingleServ"), { nbPost, nbCancel, nbInsert, nbDelete });
        // Posting and deleting go through the closed-month confirmation for the row's SERV_DATE;
        // nothing is written unless it agrees.
        navigator->OnPostBtnClick = [this](TKyv_DBNavigator *) {
            PostAskingClosedMonths(QStringLiteral("cdsCustSingleServ"), QStringLiteral("SERV_DATE"));
        };
        navigator->OnDeleteBtnClick = [this](TKyv_DBNavigator *) {
            DeleteAskingClosedMonths(QStringLiteral("cdsCustSingleServ"), QStringLiteral("SERV_DATE"));
        };
        buttonRow(layout, { navigator });
        // The service and tariff lookups open before cdsCustSingleServ and close after it.
        m_pageData[tsSingleServ]
            = { client("cdsSingleServLookUp"), client("cdsCustSingleServTarif"), client("cdsCustSingleServ") };
    }
    // "Коэф. скидки"
    {
        QWidget *page = CreatePage(tsDiscFactor, "tsDiscFactor", QStringLiteral("Коэф. скидки"));
        auto *layout = new QVBoxLayout(page);
        // Factors are edited directly in the grid; the navigator's post and delete are checked
        // against closed months by DATE_FROM.
        layout->addWidget(pageGrid(page, "dbgDiscFactor", source("dsCustDiscFactor"),
            { { "DATE_FROM", "С" }, { "DATE_TO", "По" }, { "FACTOR_VALUE", "Коэффициент" } }, false));
        TKyv_DBNavigator *navigator = pageNavigator(
            page, "navDiscFactor", source("dsCustDiscFactor"), { nbPost, nbCancel, nbInsert, nbDelete });
        navigator->OnPostBtnClick = [this](TKyv_DBNavigator *) {
            PostAskingClosedMonths(QStringLiteral("cdsCustDiscFactor"), QStringLiteral("DATE_FROM"));
        };
        navigator->OnDeleteBtnClick = [this](TKyv_DBNavigator *) {
            DeleteAskingClosedMonths(QStringLiteral("cdsCustDiscFactor"), QStringLiteral("DATE_FROM"));
        };
        buttonRow(layout, { navigator });
        m_pageData[tsDiscFactor] = { client("cdsCustDiscFactor") };
    }
    // "Платежи"
    {
        QWidget *page = CreatePage(tsPayments, "tsPayments", QStringLiteral("Платежи"));
        auto *layout = new QVBoxLayout(page);
        TKyv_DBGridEh *grid = pageGrid(page, "dbgPayments", source("dsCustPayment"),
            { { "PAY_DATE", "Дата платежа" }, { "PAY_SUM", "Сумма" }, { "L_PAY_DOC", "Плат. документ" },
                { "PAYSOURCE_DESCR", "Ист. платежа" }, { "NOTICE", "Примечание" } });
        // One footer row sums column 1, PAY_SUM. The footer sums need SumList active.
        grid->SetFooterRowCount(1);
        grid->SumList().SetActive(true);
        grid->Columns()[1]->Footer().SetValueType(fvtSum);
        layout->addWidget(grid);
        buttonRow(layout,
            { actionButton(page, actCustomerPayment), actionButton(page, actPrintPaymentKO1),
                actionButton(page, actDesignPaymentKO1) });
        // Payments are read straight from the server dataset; CheckBtns also tests this same
        // dataset to enable the cash-order actions.
        m_pageData[tsPayments] = { server("odsCustPayment") };
    }
    // "Заявки"
    {
        QWidget *page = CreatePage(tsTickets, "tsTickets", QStringLiteral("Заявки"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(pageGrid(page, "dbgTickets", source("dsCustTickets"),
            { { "TICKET_DATE", "Дата" }, { "PLAN_DATE", "План" }, { "PLAN_TIME_START", "время с:" },
                { "PLAN_TIME_END", "по:" }, { "NOTICE", "Описание заявки" }, { "RO_TEAM_NAME", "Исполнители" } }));
        buttonRow(layout, { actionButton(page, actNewTicket) });
        m_pageData[tsTickets] = { server("odsCustTickets") };
    }
    // "Калькуляция"
    {
        QWidget *page = CreatePage(tsCalc, "tsCalc", QStringLiteral("Калькуляция"));
        auto *grid = new QGridLayout(page);
        grid->addWidget(new QLabel(QStringLiteral("Текущий долг"), page), 0, 0);
        grid->addWidget(shownField(page, "DEBT_SUM"), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Входящий долг на дату инициализации"), page), 1, 0);
        // The opening debt is the only editable field on this page. It is bound to the customer
        // row, and its navigator posts through PostCustomer rather than a plain post.
        auto *start = new TDBNumberEditEh(page);
        start->setObjectName(QStringLiteral("edStartDebt"));
        if (custDM)
            start->SetDataSource(custDM->dsCustomer());
        start->SetDataField(QStringLiteral("START_DEBT_SUM"));
        grid->addWidget(start, 1, 1);
        TKyv_DBNavigator *navigator
            = pageNavigator(page, "navStartDebt", custDM ? custDM->dsCustomer() : nullptr, { nbPost, nbCancel, nbEdit });
        navigator->OnPostBtnClick = [this](TKyv_DBNavigator *) { PostCustomer(); };
        grid->addWidget(navigator, 1, 2);
        auto *buttons = new QHBoxLayout;
        for (QAction *action : { actRecalcDebtAll, actRecalcStateAll, actRecalcDebt })
            buttons->addWidget(actionButton(page, action));
        buttons->addStretch();
        grid->addLayout(buttons, 2, 0, 1, 3);
        // The empty row 3 takes the spare height, keeping the fields at the top.
        grid->setRowStretch(3, 1);
        m_pageData[tsCalc] = {};
    }
    // "Письма"
    {
        QWidget *page = CreatePage(tsLetters, "tsLetters", QStringLiteral("Письма"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(pageGrid(page, "dbgLetters", source("dsCustLetter"),
            { { "CUSTLETTERDATE", "Дата" }, { "L_LetterType", "Тип" } }, false));
        buttonRow(layout,
            { pageNavigator(page, "navLetters", source("dsCustLetter"), { nbPost, nbCancel, nbInsert, nbDelete }) });
        // The letter-type lookup comes from DMR, not custDM, and is null when DMR is absent.
        m_pageData[tsLetters] = { DMR ? DMR->odsLetterType() : nullptr, client("cdsCustLetter") };
    }
    // "Документы"
    {
        QWidget *page = CreatePage(tsDocs, "tsDocs", QStringLiteral("Документы"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(pageGrid(page, "dbgDocs", source("dsCustDoc"),
            { { "DOC_DATE", "Дата" }, { "DOC_NAME", "Наименование" }, { "DOC_URL", "URL" } }));
        // The grid is read-only; the navigator's insert, edit and delete clicks go to the document
        // methods.
        navDocs = pageNavigator(page, "navDocs", source("dsCustDoc"), { nbInsert, nbEdit, nbDelete });
        navDocs->OnInsertBtnClick = [this](TKyv_DBNavigator *) { DocumentInsert(); };
        navDocs->OnEditBtnClick = [this](TKyv_DBNavigator *) { DocumentEdit(); };
        navDocs->OnDeleteBtnClick = [this](TKyv_DBNavigator *) { DocumentDelete(); };
        buttonRow(layout, { navDocs });
        m_pageData[tsDocs] = { client("cdsCustDoc") };
    }
    // "Смарткарты"
    {
        QWidget *page = CreatePage(tsSmartCards, "tsSmartCards", QStringLiteral("Смарткарты"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(pageGrid(page, "dbgSmartCards", source("dsCustSmartCards"),
            { { "SMARTCARD_NO", "№ Смарткарты" }, { "IS_ACTIVE", "Активная" }, { "IS_MAIN", "Основная" } }));
        // Insert is redirected to actAppendSmartCard, the same action as the extra button; delete
        // and refresh keep the navigator's own behaviour.
        navSmartCards = pageNavigator(page, "navSmartCards", source("dsCustSmartCards"), { nbInsert, nbDelete, nbRefresh });
        navSmartCards->OnInsertBtnClick = [this](TKyv_DBNavigator *) { actAppendSmartCard->trigger(); };
        buttonRow(layout, { navSmartCards, actionButton(page, actAppendSmartCard) });
        m_pageData[tsSmartCards] = { client("cdsCustSmartCards") };
    }
    // "Voyager"
    {
        QWidget *page = CreatePage(tsVoyager, "tsVoyager", QStringLiteral("Voyager"));
        auto *grid = new QGridLayout(page);
        grid->addWidget(new QLabel(QStringLiteral("Идентификатор клиента"), page), 0, 0);
        grid->addWidget(shownField(page, "REF_NO"), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Статус"), page), 1, 0);
        // The label starts as "Не найден"; pcAddInfoChange reloads the state each time this page
        // is shown with Voyager enabled.
        lblVoyagerStatus = new QLabel(QStringLiteral("Не найден"), page);
        lblVoyagerStatus->setObjectName(QStringLiteral("lblVoyagerStatus"));
        grid->addWidget(lblVoyagerStatus, 1, 1);
        auto *buttons = new QHBoxLayout;
        for (QAction *action : { actReloadVoyagerState, actActivateVoyagerUser, actDeactivateVoyagerUser })
            buttons->addWidget(actionButton(page, action));
        buttons->addStretch();
        grid->addLayout(buttons, 2, 0, 1, 2);
        grid->setRowStretch(3, 1);
        m_pageData[tsVoyager] = {};
    }
    // "Web"
    {
        QWidget *page = CreatePage(tsWeb, "tsWeb", QStringLiteral("Web"));
        auto *grid = new QGridLayout(page);
        grid->addWidget(new QLabel(QStringLiteral("Пароль доступа"), page), 0, 0);
        edWebPassword = new QLineEdit(page);
        edWebPassword->setObjectName(QStringLiteral("edWebPassword"));
        edWebPassword->setToolTip(QStringLiteral("Пароль для Web доступа (не менее 3х символов)"));
        grid->addWidget(edWebPassword, 0, 1);
        grid->addWidget(actionButton(page, actSetWebPassword), 0, 2);
        grid->setRowStretch(1, 1);
        // The action is enabled only from three characters up, as the tooltip says. Enter triggers
        // it only when enabled, so a shorter password is never sent.
        connect(edWebPassword, &QLineEdit::textChanged, this,
            [this](const QString &text) { actSetWebPassword->setEnabled(text.length() > 2); });
        connect(edWebPassword, &QLineEdit::returnPressed, this, [this] {
            if (actSetWebPassword->isEnabled())
                actSetWebPassword->trigger();
        });
        // It starts disabled because the empty field emits no textChanged that would set it.
        actSetWebPassword->setEnabled(false);
        m_pageData[tsWeb] = {};
    }
    // Every tab switch reruns pcAddInfoChange, wrapped by guarded.
    connect(pcAddInfo, &QTabWidget::currentChanged, this, guarded([this](int) { pcAddInfoChange(); }));
}

// Pages missing from m_pageData, a null page among them, are ignored. Opening skips null and
// already-active sets. Closing walks the list backwards.
void TfrmCustomer::OpenPageDataSets(QWidget *page, bool open)
{
    const auto it = m_pageData.find(page);
    if (it == m_pageData.end())
        return;
    if (open) {
        for (TDataSet *ds : it->second)
            if (ds && !ds->Active())
                ds->Open();
    } else {
        // Details first, their lookups after.
        for (auto ds = it->second.rbegin(); ds != it->second.rend(); ++ds)
            if (*ds && (*ds)->Active())
                (*ds)->Close();
    }
}

// The current page counts as shown only while the tab widget is visible or the card panel is
// checked. Otherwise shown is null and every page's datasets close. Nothing is done until the
// customer rows are open. Other pages close before the shown one opens, then the buttons are
// refreshed.
void TfrmCustomer::pcAddInfoChange()
{
    QWidget *shown = pcAddInfo->isVisible() || actPnlClientInfoStatus->isChecked() ? pcAddInfo->currentWidget() : nullptr;
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return;
    // Any page but the info page, including none, first posts pending edits of the customer row.
    if (shown != tsInfo)
        PostCustomer();
    for (const auto &[page, dataSets] : m_pageData)
        if (page != shown)
            OpenPageDataSets(page, false);
    OpenPageDataSets(shown, true);
    if (shown == tsVoyager) {
        if (AppSettings().useVoyager)
            ReloadVoyagerState();
        else
            Services::messages()->warning(QStringLiteral("Система спутникового мониторинга отключена"));
    }
    CheckBtns();
}

// Returns early until the window's widgets and actions exist.
void TfrmCustomer::CheckBtns()
{
    if (!pcAddInfo || !actNewCustomer)
        return;
    // The tab widget lays its tab bar out and repaints itself whole on every enabling or showing of a tab, even
    // to the state the tab has; CheckBtns runs on every page step and every move in the list, so a tab is
    // touched only when its state changes.
    auto setTabState = [this](QWidget *page, bool enabled) {
        const int index = pcAddInfo->indexOf(page);
        if (pcAddInfo->isTabEnabled(index) != enabled)
            pcAddInfo->setTabEnabled(index, enabled);
    };
    auto setTabShown = [this](QWidget *page, bool shown) {
        const int index = pcAddInfo->indexOf(page);
        if (pcAddInfo->isTabVisible(index) != shown)
            pcAddInfo->setTabVisible(index, shown);
    };
    // The person or company subpage follows the company checkbox.
    if (cbIsCompany)
        pcPersonCompany->setCurrentWidget(cbIsCompany->Checked() ? tsCompany : tsPerson);
    // The smart-card tab is enabled and shown only when CAS is in use.
    const bool cas = AppSettings().useCAS;
    setTabState(tsSmartCards, cas);
    setTabShown(tsSmartCards, cas);
    if (actFilterStatus) {
        const bool filtered = actFilterStatus->isChecked();
        actFilterStatus->setText(filtered ? QStringLiteral("Отключить фильтр") : QStringLiteral("Активизировать фильтр"));
        actFilterStatus->setToolTip(filtered ? QStringLiteral("Отключить фильтр отбора по условию")
                                             : QStringLiteral("Активизировать фильтр отбора по условию"));
    }
    // The card follows its panel action. The house lookup is opened the first time the card is
    // shown with customer rows open, and is left open afterwards.
    const bool cardShown = actPnlClientInfoStatus->isChecked();
    pcAddInfo->setVisible(cardShown);
    if (cardShown && custDM)
        if (TDataSet *houses = custDM->ServerDataSet(QStringLiteral("odsHouseLookup")); houses && !houses->Active()
            && CustomerRows() && CustomerRows()->Active())
            houses->Open();

    TKyv_ClientDataSet *c = CustomerRows();
    if (c && c->Active()) {
        // Row-dependent actions and tabs are enabled only when the list has rows. actNewCustomer
        // is only ever enabled here, never disabled.
        const bool rows = !c->IsEmpty();
        for (QAction *action : { actEditCustomer, actDelCustomer, actShowCustomerBalance, actDesignCustomerBalance,
                 actPrintLetter, actDesignLetters, actPrintCustomersReport, actDesignCustomersReport, actRecalcDebt,
                 actAppendSmartCard })
            action->setEnabled(rows);
        for (QWidget *page : { tsSubscrServ, tsSingleService, tsSingleServ, tsDiscFactor, tsPayments, tsCalc, tsLetters })
            setTabState(page, rows);
        if (rows)
            actNewCustomer->setEnabled(true);
        actNewCustomer->setToolTip(QStringLiteral("Добавить нового абонента"));
    }
    // Column 5 of the customer grid is shown only with the showLocation setting.
    dbgCustomer->Columns()[5]->SetVisible(AppSettings().showLocation);

    // The services page's own buttons and the cash order follow their datasets.
    TDataSet *subscr = custDM ? custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServ")) : nullptr;
    const bool subscrOpen = subscr && subscr->Active();
    actActivateSubscr->setEnabled(subscrOpen);
    // Deactivating needs a current service whose STATE_SGN is 1, the key shown as "Подключен".
    actDisactivateSubscr->setEnabled(subscrOpen && !subscr->IsEmpty()
        && subscr->FieldByName(QStringLiteral("STATE_SGN"))->AsInteger() == 1);
    TDataSet *payments = custDM ? custDM->ServerDataSet(QStringLiteral("odsCustPayment")) : nullptr;
    // Printing or designing the cash order needs at least one payment row.
    const bool paid = payments && payments->Active() && !payments->IsEmpty();
    actPrintPaymentKO1->setEnabled(paid);
    actDesignPaymentKO1->setEnabled(paid);
}

// Does nothing unless the row is being edited or inserted. Posts only if ConfirmClosedMonths
// accepts the dates DatesOfChangedRow takes from the row.
void TfrmCustomer::PostAskingClosedMonths(const QString &dataset, const QString &dateField)
{
    TDataSet *rows = custDM->ClientDataSet(dataset);
    if (rows->State() != dsEdit && rows->State() != dsInsert)
        return;
    // The dates typed last are the ones asked about: the grid's editor writes them to the row only as it is left.
    rows->UpdateRecord();
    // Whatever ConfirmClosedMonths places in agreed lives until the function returns, so it exists
    // while Post runs.
    std::optional<TClosedMonthsAgreement> agreed;
    if (ConfirmClosedMonths(DatesOfChangedRow(rows, dateField), agreed))
        rows->Post();
}

// The delete confirmation comes first. If it is declined, the closed-month question is never
// asked, because && stops there.
void TfrmCustomer::DeleteAskingClosedMonths(const QString &dataset, const QString &dateField)
{
    TDataSet *rows = custDM->ClientDataSet(dataset);
    std::optional<TClosedMonthsAgreement> agreed;
    if (ConfirmDetailDelete(rows) && ConfirmClosedMonths(DatesOfChangedRow(rows, dateField), agreed))
        rows->Delete();
}
