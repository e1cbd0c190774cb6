/*
 * Builds the service-package editor window: server data sets for packages, linked services and
 * lookups; client data sets for a package's services and a service's tariffs; window actions with
 * shortcuts; and a stacked widget holding a list page and a detail page. Scrolling the package and
 * service data sets runs PackageScrolled and ServScrolled inside guard. Data changes on the
 * services, check-box clicks and page switches run checkBtns. Tariff posts go through the update
 * rule. A tariff already stored by its own command is taken off the change log in AfterPost, and
 * debts are recalculated. The constructor's call order matters because the pages bind to the data
 * sources and actions made before them.
 */
#include "frmuServTypeGuide.h"
#include "frmuServTypeGuidePrivate.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Formats.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCommon.h"
#include "uFields.h"
#include "uLog.h"
#include "uServTarifs.h"
#include "uSettings.h"
#include "uWindowActions.h"
#include "uPaymentWindows.h"
#include "uGuideStatements.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The data set is owned by `owner`. It is connected only when DMR exists; otherwise it gets its
// command text but no connection.
TKyv_ADODataSet *serverDataSet(QObject *owner, const char *name, const QString &text)
{
    auto *ds = new TKyv_ADODataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    if (DMR)
        ds->SetConnection(DMR->dbConnection());
    ds->SetCommandText(text);
    return ds;
}

// autoEdit is passed to SetAutoEdit unchanged; the read-only grids and lookup lists pass false.
TDataSource *source(QObject *owner, const char *name, TDataSet *ds, bool autoEdit = true)
{
    auto *s = new TDataSource(owner);
    s->setObjectName(QString::fromLatin1(name));
    s->SetDataSet(ds);
    s->SetAutoEdit(autoEdit);
    return s;
}

} // namespace

using namespace servtypeguide;

TfrmServTypeGuide::TfrmServTypeGuide(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmServTypeGuide"));
    setWindowTitle(QStringLiteral("Тарифные планы"));
    setProperty("HelpContext", 7040);
    // Data sets come before the pages because the grids and editors bind to dsServ and dsTarif,
    // and actions come before the pages because the toolbars and buttons add them.
    CreateDataSets();
    CreateActions();
    // CreateListPage and CreateDetailPage use tsList and tsDetail as parents, so they run after
    // this call.
    pcMain = CreateListPages(this, tsList, tsDetail);
    CreateListPage();
    CreateDetailPage();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
    // A page switch re-evaluates the actions, since the list and the detail page allow different
    // commands.
    connect(pcMain, &QStackedWidget::currentChanged, this, guarded([this](int) { checkBtns(); }));
    resize(900, 560);
    if (DM)
        DM->LogUserAction(-1, QStringLiteral("Тарифные планы"), objectName());
}

TfrmServTypeGuide::~TfrmServTypeGuide() = default;

void TfrmServTypeGuide::CreateDataSets()
{
    // The package list is read-only on the server connection; its scroll drives the services shown
    // on the right.
    odsServicePackage = serverDataSet(this, "odsServicePackage", ServicePackageIdsStatement());
    odsServicePackage->AfterScroll.add([this](TDataSet *) { guard([this] { PackageScrolled(); }); });

    cdsServ = new TKyv_ClientDataSet(this);
    cdsServ->setObjectName(QStringLiteral("cdsServ"));
    cdsServ->SetDataProvider(DM ? DM->Provider(QStringLiteral("dspServ")) : nullptr);
    cdsServ->SetCommandText(ServicesOfPackageStatement());
    // P_SERV_PACKAGE_ID is created here so that the services statement can be bound to the current
    // package.
    cdsServ->Params().CreateParam(ftInteger, QStringLiteral("P_SERV_PACKAGE_ID"));
    cdsServ->OnNewRecord.add([this](TDataSet *) { ServNewRecord(); });
    cdsServ->BeforePost.add([this](TDataSet *) { ServBeforePost(); });
    // With DM, ServAfterPost runs through the key-retaking update rule for ZOLT.SERV. Without DM,
    // it is hooked to AfterPost directly so the after-post step still runs.
    if (DM)
        InstallKeyRetakingUpdateRule(*DM, cdsServ, QStringLiteral("frmServTypeGuide.cdsServ"),
            QStringLiteral("SERV_ID"), QStringLiteral("ZOLT.SERV"), m_retakingKey, [this] { ServAfterPost(); });
    else
        cdsServ->AfterPost.add([this](TDataSet *) { ServAfterPost(); });
    cdsServ->AfterScroll.add([this](TDataSet *) { guard([this] { ServScrolled(); }); });
    // autoEdit is false because the service grid is read-only; editing starts only through the
    // actions.
    dsServ = source(this, "dsServ", cdsServ, false);
    // Every field change or record move on the services refreshes the enabled state of the
    // actions.
    dsServ->OnDataChange = [this](TDataSource *, TField *) { guard([this] { checkBtns(); }); };

    cdsTarif = new TKyv_ClientDataSet(this);
    cdsTarif->setObjectName(QStringLiteral("cdsTarif"));
    cdsTarif->SetDataProvider(DM ? DM->Provider(QStringLiteral("dspTarif")) : nullptr);
    cdsTarif->SetCommandText(ServiceTarifsStatement());
    // P_SERV_ID binds the tariffs to the current service.
    cdsTarif->Params().CreateParam(ftInteger, QStringLiteral("P_SERV_ID"));
    cdsTarif->OnNewRecord.add([this](TDataSet *) { TarifNewRecord(); });
    cdsTarif->BeforePost.add([this](TDataSet *) { TarifBeforePost(); });
    // A new or corrected tariff is stored by its own command before the post ends; its row must not be written again.
    cdsTarif->AfterPost.add([this](TDataSet *) {
        // The flag is cleared before MergeChangeLog and the debt recalculation, so an exception in
        // either cannot leave it set for the next post.
        if (m_tarifStored) {
            m_tarifStored = false;
            cdsTarif->MergeChangeLog();
            RecalcDebtsAfterTarifChange();
        }
    });
    if (DM)
        DM->InstallUpdateRule(cdsTarif, QStringLiteral("frmServTypeGuide.cdsTarif"));
    // TarifAfterPost is added after the update rule and the change-log handler.
    cdsTarif->AfterPost.add([this](TDataSet *) { TarifAfterPost(); });
    dsTarif = source(this, "dsTarif", cdsTarif);

    // These four server data sets feed the linked-services grid and the three lookups of the
    // detail page.
    odsLinkedServ = serverDataSet(this, "odsLinkedServ", LinkedServicesStatement());
    odsServType = serverDataSet(this, "odsServType", ServTypeLookupStatement());
    odsChildServLookup = serverDataSet(this, "odsChildServLookup", ParentServiceLookupStatement());
    odsServPackageLookup = serverDataSet(this, "odsServPackageLookup", ServicePackageLookupStatement());
}

void TfrmServTypeGuide::CreateActions()
{
    // make stores the created action into the member passed by reference, so each act* pointer is
    // set before the pages use it.
    auto make = [this](QAction *&action, const char *name, const QString &caption, const QKeySequence &key,
                    std::function<void()> run) { action = MakeWindowAction(this, name, caption, key, std::move(run)); };
    // Insert is also actNewTarif's key, and F2 is shared by actEditService and actEditTarif;
    // CreateListPage gives each action its own widgets so neither key is claimed twice.
    make(actNewService, "actNewService", QStringLiteral("Добавить услугу"), QKeySequence(Qt::Key_Insert),
        [this] { actNewServiceExecute(); });
    actNewService->setToolTip(QStringLiteral("Добавить услугу (пакет услуг)"));
    make(actDelServ, "actDelServ", QStringLiteral("Удалить услугу"), {}, [this] { actDelServExecute(); });
    make(actEditService, "actEditService", QStringLiteral("Корректировка услуги"), QKeySequence(Qt::Key_F2),
        [this] { actEditServiceExecute(); });
    make(actNewTarif, "actNewTarif", QStringLiteral("Новый тариф"), QKeySequence(Qt::Key_Insert),
        [this] { actNewTarifExecute(); });
    make(actDelTarif, "actDelTarif", QStringLiteral("Удалить тариф"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
        [this] { actDelTarifExecute(); });
    make(actEditTarif, "actEditTarif", QStringLiteral("Корректировка тарифа"), QKeySequence(Qt::Key_F2), [this] {
        trace("actEditTarifExecute");
        // F2 on a tariff that is already in edit or insert state does nothing, which keeps its
        // pending values.
        if (cdsTarif->Active() && !editing(cdsTarif))
            cdsTarif->Edit();
    });
    make(actRefreshServ, "actRefreshServ", QStringLiteral("Обновить"), {}, [this] {
        trace("actRefreshServExecute");
        // Refresh is refused while a service is being edited, so a reopen cannot drop unposted
        // changes.
        if (cdsServ->Active() && !editing(cdsServ))
            reopen(cdsServ);
    });
    actRefreshServ->setToolTip(QStringLiteral("Перечитать данные"));
    make(actSelectServicePackage, "actSelectServicePackage", QStringLiteral("Пакеты"), {},
        [this] { actSelectServicePackageExecute(); });
    actSelectServicePackage->setToolTip(QStringLiteral("Выбор пакета услуг из справочника"));
    make(actSearch, "actSearch", QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        trace("actSearchExecute");
        // Focus moves to the search box only when it can take it; the locate runs with the current
        // text either way.
        if (edtSearch->isEnabled() && edtSearch->isVisible())
            edtSearch->setFocus();
        cdsServ->LocateByEdit(edtSearch);
    });
    actSearch->setToolTip(QStringLiteral("Быстрый поиск"));
    make(actMrOk, "actMrOk", QStringLiteral("Ok"), {}, [this] { actMrOkExecute(); });
    // Nothing to choose until a service is listed.
    actMrOk->setEnabled(false);
    actMrOk->setToolTip(QStringLiteral("Подтвердить выбор|Подтвердить выбор и закрыть окно справочника"));
    make(actMrCancel, "actMrCancel", QStringLiteral("Отмена и выход"), {}, [this] { reject(); });
    actMrCancel->setToolTip(QStringLiteral("Отмена и выход|Отмена выбора и выход из справочника"));
    make(actClose, "actClose", QStringLiteral("Закрыть"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { reject(); });
    actClose->setToolTip(QStringLiteral("Закрыть форму"));
    make(actApply, "actApply", QStringLiteral("Готово"), {}, [this] { actApplyExecute(); });
    make(actCancel, "actCancel", QStringLiteral("Отмена"), {}, [this] { actCancelExecute(); });
    // actFilter has no handler and is used only as a checkable toggle.
    make(actFilter, "actFilter", QStringLiteral("Фильтр"), {}, {});
    actFilter->setCheckable(true);
}

void TfrmServTypeGuide::CreateListPage()
{
    dbgServicePackage = new TKyv_DBGridEh(tsList);
    dbgServicePackage->setObjectName(QStringLiteral("dbgServicePackage"));
    dbgServicePackage->SetReadOnly(true);
    // The package grid gets its own data source with autoEdit off, matching its read-only state.
    dbgServicePackage->SetDataSource(source(this, "dsServicePackage", odsServicePackage, false));
    AddGridColumn(dbgServicePackage, "SERV_PACKAGE_DESCR", QStringLiteral("Пакет услуг"), 160);
    auto *packageBar = new QToolBar(tsList);
    packageBar->setObjectName(QStringLiteral("tbServicePackage"));
    packageBar->addAction(actSelectServicePackage);
    auto *left = new QWidget(tsList);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(packageBar);
    leftLayout->addWidget(dbgServicePackage, 1);

    auto *toolBar = new QToolBar(tsList);
    toolBar->setObjectName(QStringLiteral("tbServ"));
    toolBar->addActions({ actNewService, actDelServ, actEditService, actRefreshServ });
    toolBar->addSeparator();
    toolBar->addAction(actMrOk);
    edtSearch = new QLineEdit(tsList);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    // Key presses in the search box pass through this dialog's eventFilter.
    edtSearch->installEventFilter(this);
    // Each keystroke re-locates the services by the typed text.
    connect(edtSearch, &QLineEdit::textChanged, this, guarded([this](const QString &) { cdsServ->LocateByEdit(edtSearch); }));
    toolBar->addWidget(edtSearch);

    dbgServ = new TKyv_DBGridEh(tsList);
    dbgServ->setObjectName(QStringLiteral("dbgServ"));
    dbgServ->SetReadOnly(true);
    dbgServ->SetDataSource(dsServ);
    // Clicking a column title sets sort markers, and SortByMarkers re-sorts the grid by them.
    dbgServ->SetOptionsEh(dbgServ->OptionsEh() | dghAutoSortMarking);
    dbgServ->OnSortMarkingChanged = [](TCustomDBGridEh *grid) { SortByMarkers(grid); };
    AddGridColumn(dbgServ, "SERV_PACKAGE_DESCR", QStringLiteral("Пакет услуг"), 100);
    // Column indexes follow the order of AddGridColumn: 0 package, 1 name, 2 code, 3 type, 4
    // subordination, 5 notice, 6 DTV flag, 7 CAS code. Adding a column earlier shifts the indexes
    // used below.
    dbgServ->Columns()[0]->SetVisible(false);
    AddGridColumn(dbgServ, "SERV_DESCR", QStringLiteral("Наименование  услуги"), 200);
    AddGridColumn(dbgServ, "SERV_CODE", QStringLiteral("Код"), 50);
    AddGridColumn(dbgServ, "RO_SERV_TYPE", QStringLiteral("Тип"), 140);
    AddGridColumn(dbgServ, "L_CHILDSERV", QStringLiteral("Подчинение"), 140);
    dbgServ->Columns()[4]->Title().Hint =
        QStringLiteral("Абонентская подчиненная услуга\nдля услуг по подключению\nи отключению абонентов ");
    AddGridColumn(dbgServ, "NOTICE", QStringLiteral("Примечание"), 140);
    AddGridColumn(dbgServ, "IS_DTV_PACKAGE", QStringLiteral("DTV пакет"), 60);
    // Stored "0" shows as "нет" and stored "1" as "да".
    dbgServ->Columns()[6]->KeyList() = QStringList { QStringLiteral("0"), QStringLiteral("1") };
    dbgServ->Columns()[6]->PickList() = QStringList { QStringLiteral("нет"), QStringLiteral("да") };
    AddGridColumn(dbgServ, "DTV_PACKAGE_CODE", QStringLiteral("CAS код"), 60);
    dbgServ->OnDblClick = [this](TCustomDBGridEh *) {
        guard([this] {
            // In any mode other than 0 the window is a picker, so a double click confirms the
            // choice; in mode 0 it opens the service for editing.
            if (m_mode != 0)
                actMrOk->trigger();
            else
                actEditService->trigger();
        });
    };

    dbgTarif = new TKyv_DBGridEh(tsList);
    dbgTarif->setObjectName(QStringLiteral("dbgTarif"));
    dbgTarif->SetDataSource(dsTarif);
    AddGridColumn(dbgTarif, "DATE_FROM", QStringLiteral("С"), 80);
    AddGridColumn(dbgTarif, "DATE_TO", QStringLiteral("По"), 80);
    AddGridColumn(dbgTarif, "TARIF_SUM", QStringLiteral("Сумма"), 80);
    navTarif = new TKyv_DBNavigator(tsList);
    navTarif->setObjectName(QStringLiteral("navTarif"));
    navTarif->SetKind(nkVertical);
    navTarif->SetDataSource(dsTarif);
    navTarif->SetVisibleControls({ nbPost, nbCancel, nbInsert, nbDelete, nbEdit, nbRefresh });
    // The navigator does not confirm deletes itself, because its delete button runs actDelTarif.
    navTarif->SetConfirmDelete(false);
    navTarif->SetHints({ QStringLiteral("Записать изменения"), QStringLiteral("Отменить изменения"),
        QStringLiteral("Добавить тариф"), QStringLiteral("Удалить последний тариф"),
        QStringLiteral("Корректировать тариф"), QString(), QStringLiteral("Перечитать данные с сервера") });
    navTarif->OnInsertBtnClick = [this](TKyv_DBNavigator *) { actNewTarif->trigger(); };
    navTarif->OnDeleteBtnClick = [this](TKyv_DBNavigator *) { actDelTarif->trigger(); };
    navTarif->OnEditBtnClick = [this](TKyv_DBNavigator *) { actEditTarif->trigger(); };
    // The navigator's post is routed to PostTarif, which restores the stored tariffs after "Нет"
    // to the closed months' question.
    navTarif->OnPostBtnClick = [this](TKyv_DBNavigator *) { PostTarif(); };
    // tsTarif and dbgLinkedServ are made without a parent; addTab on pcServInfo takes them over.
    auto *tsTarif = new QWidget;
    tsTarif->setObjectName(QStringLiteral("tsTarif"));
    auto *tarifLayout = new QHBoxLayout(tsTarif);
    tarifLayout->setContentsMargins(0, 0, 0, 0);
    tarifLayout->addWidget(navTarif);
    tarifLayout->addWidget(dbgTarif, 1);

    dbgLinkedServ = new TKyv_DBGridEh;
    dbgLinkedServ->setObjectName(QStringLiteral("dbgLinkedServ"));
    dbgLinkedServ->SetReadOnly(true);
    dbgLinkedServ->SetDataSource(source(this, "dsLinkedServ", odsLinkedServ, false));
    AddGridColumn(dbgLinkedServ, "SERV_DESCR", QStringLiteral("Наименование"), 240);
    dbgLinkedServ->OnDblClick = [this](TCustomDBGridEh *) { guard([this] { LinkedServDblClick(); }); };

    pcServInfo = new QTabWidget(tsList);
    pcServInfo->setObjectName(QStringLiteral("pcServInfo"));
    pcServInfo->addTab(tsTarif, QStringLiteral("Тарифы"));
    pcServInfo->addTab(dbgLinkedServ, QStringLiteral("Связанные услуги"));

    auto *right = new QWidget(tsList);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(toolBar);
    rightLayout->addWidget(dbgServ, 3);
    rightLayout->addWidget(pcServInfo, 2);
    auto *splitter = new QSplitter(tsList);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Only the right side, with services and tariffs, grows when the window is widened.
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(tsList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Insert and F2 act on the tariffs while they have the focus and on the services everywhere else, so that
    // neither key is claimed twice.
    for (QAction *a : { actNewTarif, actDelTarif, actEditTarif }) {
        removeAction(a);
        tsTarif->addAction(a);
    }
    for (QAction *a : { actNewService, actEditService }) {
        removeAction(a);
        // The service actions are also added to tsDetail, so Insert and F2 still reach them on the
        // detail page.
        for (QWidget *w : { left, static_cast<QWidget *>(dbgServ), static_cast<QWidget *>(dbgLinkedServ), tsDetail })
            w->addAction(a);
    }
}

void TfrmServTypeGuide::CreateDetailPage()
{
    // Each detail editor gets a Tag property and this dialog's event filter. The tags are: code 1,
    // name 2, type 3, parent service and package both 4, notice 0.
    auto tagged = [this](QWidget *w, const char *name, int tag) {
        w->setObjectName(QString::fromLatin1(name));
        w->setProperty("Tag", tag);
        w->installEventFilter(this);
    };
    auto edit = [&](TDBEditEh *&e, const char *name, const char *fieldName, int tag) {
        e = new TDBEditEh(tsDetail);
        e->SetDataSource(dsServ);
        e->SetDataField(QString::fromLatin1(fieldName));
        tagged(e, name, tag);
    };
    auto lookup = [&](TDBLookupComboboxEh *&l, const char *name, const char *fieldName, int tag, TDataSet *list,
                      const char *key, const char *text) {
        l = new TDBLookupComboboxEh(tsDetail);
        l->SetDataSource(dsServ);
        l->SetDataField(QString::fromLatin1(fieldName));
        // Each lookup gets its own list data source with autoEdit off, so the lookup lists are
        // never edited.
        l->SetListSource(source(this, "dsLookup", list, false));
        l->SetKeyField(QString::fromLatin1(key));
        l->SetListField(QString::fromLatin1(text));
        tagged(l, name, tag);
    };
    edit(edtServCode, "edtServCode", "SERV_CODE", 1);
    edit(edtServDescr, "edtServDescr", "SERV_DESCR", 2);
    lookup(lcbServType, "lcbServType", "SERVTYPE_ID", 3, odsServType, "SERVTYPE_ID", "DESCR");
    lookup(lcbChildServ, "lcbChildServ", "CHILDSERV_ID", 4, odsChildServLookup, "SERV_ID", "SERV_DESCR");
    lcbChildServ->setToolTip(QStringLiteral("Родительская услуга к которой подчинена текущая услуга"));
    lookup(lcbServPackage, "lcbServPackage", "SERV_PACKAGE_ID", 4, odsServPackageLookup, "SERV_PACKAGE_ID",
        "SERV_PACKAGE_DESCR");
    lcbServPackage->setToolTip(QStringLiteral("Тарифный план (Пакет услуг) к которому относится данная услуга"));
    edit(edtNotice, "edtNotice", "NOTICE", 0);

    gbCAS = new QGroupBox(QStringLiteral("CAS"), tsDetail);
    gbCAS->setObjectName(QStringLiteral("gbCAS"));
    chkDtvPackage = new TDBCheckBoxEh(gbCAS);
    chkDtvPackage->setObjectName(QStringLiteral("chkDtvPackage"));
    chkDtvPackage->SetCaption(QStringLiteral("DTV пакет"));
    // The DTV flag is stored as the strings "1" and "0", the same keys the service grid maps to
    // "да" and "нет".
    chkDtvPackage->SetValueChecked(QStringLiteral("1"));
    chkDtvPackage->SetValueUnchecked(QStringLiteral("0"));
    chkDtvPackage->SetDataSource(dsServ);
    chkDtvPackage->SetDataField(QStringLiteral("IS_DTV_PACKAGE"));
    // Toggling either check box re-runs checkBtns, because the actions' state depends on these
    // flags.
    chkDtvPackage->OnClick = [this](QObject *) { guard([this] { checkBtns(); }); };
    edtDtvPackageCode = new TDBNumberEditEh(gbCAS);
    edtDtvPackageCode->setObjectName(QStringLiteral("edtDtvPackageCode"));
    edtDtvPackageCode->SetDataSource(dsServ);
    edtDtvPackageCode->SetDataField(QStringLiteral("DTV_PACKAGE_CODE"));
    // A package's CAS code is whole: a fraction typed would be kept by the embedded engine and rounded by the server.
    edtDtvPackageCode->SetDecimalPlaces(0);
    auto *casLayout = new QFormLayout(gbCAS);
    casLayout->addRow(chkDtvPackage);
    casLayout->addRow(QStringLiteral("CAS код пакета"), edtDtvPackageCode);
    gbVoyager = new QGroupBox(QStringLiteral("Voyager"), tsDetail);
    gbVoyager->setObjectName(QStringLiteral("gbVoyager"));
    chkUseVoyager = new TDBCheckBoxEh(gbVoyager);
    chkUseVoyager->setObjectName(QStringLiteral("chkUseVoyager"));
    chkUseVoyager->SetCaption(QStringLiteral("активация / блокировка"));
    chkUseVoyager->SetValueChecked(QStringLiteral("1"));
    chkUseVoyager->SetValueUnchecked(QStringLiteral("0"));
    chkUseVoyager->SetDataSource(dsServ);
    chkUseVoyager->SetDataField(QStringLiteral("USE_VOYAGER"));
    chkUseVoyager->OnClick = [this](QObject *) { guard([this] { checkBtns(); }); };
    (new QVBoxLayout(gbVoyager))->addWidget(chkUseVoyager);

    auto *packageButton = new QPushButton(QStringLiteral("..."), tsDetail);
    packageButton->setObjectName(QStringLiteral("btnSelectServicePackage"));
    // The "..." button runs the same action as the package toolbar, so both paths pick a package
    // the same way.
    connect(packageButton, &QPushButton::clicked, actSelectServicePackage, &QAction::trigger);
    auto *package = new QHBoxLayout;
    package->addWidget(lcbServPackage, 1);
    package->addWidget(packageButton);
    auto *apply = new QPushButton(QStringLiteral("Готово"), tsDetail);
    apply->setObjectName(QStringLiteral("btnApply"));
    // Готово and Отмена only trigger actApply and actCancel, so their logic stays in one place for
    // buttons and shortcuts.
    connect(apply, &QPushButton::clicked, actApply, &QAction::trigger);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), tsDetail);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, actCancel, &QAction::trigger);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Код *"), edtServCode);
    form->addRow(QStringLiteral("Наименование *"), edtServDescr);
    form->addRow(QStringLiteral("Тип *"), lcbServType);
    form->addRow(QStringLiteral("Подчинение *"), lcbChildServ);
    form->addRow(QStringLiteral("Пакет услуг *"), package);
    form->addRow(QStringLiteral("Примечание"), edtNotice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    // The stretch before the buttons keeps Готово and Отмена at the bottom of the page when the
    // window grows.
    auto *layout = new QVBoxLayout(tsDetail);
    layout->addLayout(form);
    layout->addWidget(gbCAS);
    layout->addWidget(gbVoyager);
    layout->addStretch();
    layout->addLayout(buttons);
}
