/*
 * Builds the configuration window on four tabs: database-bound editors for the configuration row
 * through dsMainCFG and dsTempCFG, a table of next document numbers per organisation, and plain
 * widgets for the user's application settings. The constructor only builds widgets; an AMRunQuery
 * message makes loadData fill them from AppSettings() and, with a connected database, open the
 * configuration row, the company list and the document numbers. Check boxes write their setting as
 * they toggle, while the text fields are read back in FormClose, which runs on the first close
 * only and also posts pending row edits. Each close tells the main window to hide its animation
 * and that a child closed.
 */
#include "frmuCFG.h"

#include "ApplicationHint.h"
#include "ClientDataSet.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "ScreenCursor.h"
#include "WindowMessages.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "frmuSettingsDialogs.h"
#include "uLog.h"
#include "uSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Name looked up with FindPicker when the company button is clicked.
const QString CompanyPicker = QStringLiteral("pickCompany");
// Within the ten figures the series' column holds.
constexpr qint64 MaxEripDocNo = 999999999;

// frmMain may be null; the message is then dropped.
void tellMain(int message)
{
    if (frmMain)
        SendMessage(frmMain, message);
}

// Hands back the widget it gets, so creating, naming and assigning fit in one expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The integer a field holds, or the fallback when its text is not one.
int integerOf(const QLineEdit *edit, int fallback)
{
    // Spaces around the number are ignored: " 42 " gives 42, while "4x" or an empty field gives
    // the fallback.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// A check box that sets its setting as soon as it is clicked.
QCheckBox *settingBox(QWidget *parent, const char *name, const QString &caption, bool TAppSettings::*setting)
{
    auto *box = named(new QCheckBox(caption, parent), name);
    // The box is the connection's context, so the connection ends with the box; the setting
    // follows every toggle, the setChecked calls in loadData included.
    QObject::connect(box, &QCheckBox::toggled, box, [setting](bool on) { AppSettings().*setting = on; });
    return box;
}

void postLogged(TDataSet *dataSet, const QString &name)
{
    // A null data set, or one neither in edit nor in insert, is left as it is.
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return;
    try {
        dataSet->Post();
    } catch (const std::exception &e) {
        // The window is closing: a refused row is reported to the log only.
        LogError(exceptionMessage(e) + QStringLiteral("\rОшибка записи изменений ") + name);
    }
}

} // namespace

TfrmCFG::TfrmCFG(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCFG"));
    setWindowTitle(QStringLiteral("Настройка конфигурации"));
    setProperty("HelpContext", 6100);
    dsMainCFG = named(new TDataSource(this), "dsMainCFG");
    dsTempCFG = named(new TDataSource(this), "dsTempCFG");
    dsCompanyLookUp = named(new TDataSource(this), "dsCompanyLookUp");
    // Without DM the sources get no data set; loadData and FormClose check DM on their own.
    if (DM) {
        dsMainCFG->SetDataSet(DM->cdsMainCFG());
        dsTempCFG->SetDataSet(DM->mdTempCFG());
        dsCompanyLookUp->SetDataSet(DM->odsCompanyLookUp());
    }
    // Every state change of the configuration row re-runs updateCompanyButton.
    dsMainCFG->OnStateChange = [this](TDataSource *) { updateCompanyButton(); };

    pcMain = named(new QTabWidget(this), "pcMain");
    pcMain->addTab(createMainPage(), QStringLiteral("Основные"));
    pcMain->addTab(createCasPage(), QStringLiteral("CAS"));
    pcMain->addTab(createVoyagerPage(), QStringLiteral("Voyager"));
    pcMain->addTab(createHttpPage(), QStringLiteral("HTTP"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain);
    // The button's first state, once btnCompany exists.
    updateCompanyButton();
}

TfrmCFG::~TfrmCFG()
{
    // The handler captures this; it is cleared so a state change during teardown does not reach
    // the window being destroyed.
    dsMainCFG->OnStateChange = nullptr;
    // An editor still open in the grid hands its text over while the window is taken down: too late to store it.
    disconnect(grdEripDocNo, nullptr, this, nullptr);
}

QWidget *TfrmCFG::createMainPage()
{
    auto *page = named(new QWidget, "tsMain");
    auto *form = new QFormLayout;

    // The list shows COMPANY_NAME from the company lookup; the chosen COMPANY_ID is written to the
    // same field of the configuration row.
    cbCompany = named(new TDBLookupComboboxEh(page), "cbCompany");
    cbCompany->SetListSource(dsCompanyLookUp);
    cbCompany->SetKeyField(QStringLiteral("COMPANY_ID"));
    cbCompany->SetListField(QStringLiteral("COMPANY_NAME"));
    cbCompany->SetDataSource(dsMainCFG);
    cbCompany->SetDataField(QStringLiteral("COMPANY_ID"));
    btnCompany = named(new QPushButton(QStringLiteral("..."), page), "btnCompany");
    btnCompany->setFixedWidth(24);
    connect(btnCompany, &QPushButton::clicked, this, guarded([this](bool) { btnCompanyClick(); }));
    auto *company = new QHBoxLayout;
    company->addWidget(cbCompany, 1);
    company->addWidget(btnCompany);
    form->addRow(QStringLiteral("Организация"), company);

    edWorkDate = named(new TDBDateTimeEditEh(page), "edWorkDate");
    // The work date comes from the temporary table behind dsTempCFG, not from the configuration
    // row.
    edWorkDate->SetDataSource(dsTempCFG);
    edWorkDate->SetDataField(QStringLiteral("WORK_DATE"));
    form->addRow(QStringLiteral("Рабочая дата"), edWorkDate);

    edAccDay = named(new TDBNumberEditEh(page), "edAccDay");
    edAccDay->SetDataSource(dsMainCFG);
    edAccDay->SetDataField(QStringLiteral("ACC_DAY"));
    auto *accDay = new QHBoxLayout;
    accDay->addWidget(edAccDay);
    accDay->addWidget(new QLabel(QStringLiteral("числа следующего месяца"), page));
    form->addRow(QStringLiteral("Срок платежа до"), accDay);

    edInitDate = named(new TDBDateTimeEditEh(page), "edInitDate");
    edInitDate->SetDataSource(dsMainCFG);
    edInitDate->SetDataField(QStringLiteral("INIT_DATE"));
    edInitDate->setToolTip(QStringLiteral("Первое число месяца"));
    form->addRow(QStringLiteral("Дата инициализации"), edInitDate);

    cbDebtMode = named(new TDBComboBoxEh(page), "cbDebtMode");
    cbDebtMode->SetItems({ QStringLiteral("По факту"), QStringLiteral("Предоплата") });
    // Keys stored in DEBTMODE, matched by position: the first item stores "0", the second "1".
    cbDebtMode->SetKeyItems({ QStringLiteral("0"), QStringLiteral("1") });
    cbDebtMode->SetDataSource(dsMainCFG);
    cbDebtMode->SetDataField(QStringLiteral("DEBTMODE"));
    form->addRow(QStringLiteral("Метод расчета"), cbDebtMode);

    edCustValidSum = named(new TDBNumberEditEh(page), "edCustValidSum");
    edCustValidSum->SetDataSource(dsMainCFG);
    edCustValidSum->SetDataField(QStringLiteral("CUSTVALIDSUM"));
    form->addRow(QStringLiteral("Допустимый долг"), edCustValidSum);

    cbReportLocale = named(new TDBComboBoxEh(page), "cbReportLocale");
    cbReportLocale->SetItems(
        { QStringLiteral("Россия (По умолчанию)"), QStringLiteral("Украина"), QStringLiteral("Беларусь") });
    cbReportLocale->SetKeyItems({ QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2") });
    cbReportLocale->SetDataSource(dsMainCFG);
    cbReportLocale->SetDataField(QStringLiteral("REPORT_LOCALE"));
    form->addRow(QStringLiteral("Формат отчетов"), cbReportLocale);

    navMainCFG = named(new TKyv_DBNavigator(page), "navMainCFG");
    navMainCFG->SetDataSource(dsMainCFG);
    // The navigator offers no insert or delete: the one configuration row is only edited, posted,
    // cancelled or refreshed.
    navMainCFG->SetVisibleControls({ nbPost, nbCancel, nbEdit, nbRefresh });
    form->addRow(QString(), navMainCFG);

    auto *user = named(new QGroupBox(QStringLiteral("Настройки пользователя"), page), "gbUser");
    auto *userForm = new QFormLayout(user);
    cbEnterToTab = settingBox(
        user, "cbEnterToTab", QStringLiteral("Enter - переход к следующему полю"), &TAppSettings::enterToTab);
    cbShowCustFilter = settingBox(user, "cbShowCustFilter", QStringLiteral("Фильтр при открытии списка абонентов"),
        &TAppSettings::showCustFilter);
    cbUseToolBar = settingBox(user, "cbUseToolBar", QStringLiteral("Панель инструментов"), &TAppSettings::useToolBar);
    auto *position = named(new QGroupBox(QStringLiteral("Расположение панели"), user), "rgToolBarPos");
    rbToolBarLeft = named(new QRadioButton(QStringLiteral("слева"), position), "rbToolBarLeft");
    rbToolBarTop = named(new QRadioButton(QStringLiteral("вверху"), position), "rbToolBarTop");
    auto *positionLayout = new QHBoxLayout(position);
    positionLayout->addWidget(rbToolBarLeft);
    positionLayout->addWidget(rbToolBarTop);
    // Only the left button writes; radio buttons sharing the group box are exclusive, so checking
    // top unchecks left and writes false.
    connect(rbToolBarLeft, &QRadioButton::toggled, this, [](bool on) { AppSettings().useLeftToolBar = on; });
    cbShowLocation = settingBox(
        user, "cbShowLocation", QStringLiteral("Показывать населенный пункт"), &TAppSettings::showLocation);
    edRoundPrecision = named(new QLineEdit(user), "edRoundPrecision");
    btnRoundTest = named(new QPushButton(QStringLiteral("тест"), user), "btnRoundTest");
    connect(btnRoundTest, &QPushButton::clicked, this, guarded([](bool) { ShowRoundTest(); }));
    auto *round = new QHBoxLayout;
    round->addWidget(edRoundPrecision);
    round->addWidget(btnRoundTest);
    cbExportMode = named(new QComboBox(user), "cbExportMode");
    cbExportMode->addItems({ QStringLiteral("ФИО ; адрес ; лиц.счет ; долг ; тариф"),
        QStringLiteral("лиц.счет; ФИО ; адрес; долг ; тариф"), QStringLiteral("ЕРИП"), QStringLiteral("DBF") });
    edAccountNo = named(new QLineEdit(user), "edAccountNo");
    userForm->addRow(cbEnterToTab);
    userForm->addRow(cbShowCustFilter);
    userForm->addRow(cbUseToolBar);
    userForm->addRow(position);
    userForm->addRow(cbShowLocation);
    userForm->addRow(QStringLiteral("Точность округления"), round);
    userForm->addRow(QStringLiteral("Формат выгрузки в банк"), cbExportMode);
    userForm->addRow(QStringLiteral("Последний лицевой счет"), edAccountNo);

    // The numbers are the office's, kept in the database: not among the user's own settings.
    auto *erip = named(new QGroupBox(QStringLiteral("Номера документов ЕРИП (для всех рабочих мест)"), page), "gbErip");
    // Three columns: organisation, next number and the file name it gives; loadEripDocNumbers
    // leaves only the second editable.
    grdEripDocNo = named(new QTableWidget(0, 3, erip), "grdEripDocNo");
    grdEripDocNo->setHorizontalHeaderLabels(
        { QStringLiteral("Организация"), QStringLiteral("Следующий номер"), QStringLiteral("Файл") });
    grdEripDocNo->verticalHeader()->hide();
    grdEripDocNo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grdEripDocNo->setSelectionMode(QAbstractItemView::SingleSelection);
    // Fired for programmatic changes too, which is why filling and redisplay block the table's
    // signals.
    connect(grdEripDocNo, &QTableWidget::itemChanged, this,
        guarded([this](QTableWidgetItem *item) { eripDocNoEdited(item); }));
    auto *eripLayout = new QVBoxLayout(erip);
    eripLayout->addWidget(grdEripDocNo);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(user);
    layout->addWidget(erip);
    layout->addStretch();
    return page;
}

QWidget *TfrmCFG::createCasPage()
{
    auto *page = named(new QWidget, "tsCAS");
    auto *form = new QFormLayout(page);
    cbUseCAS = settingBox(page, "cbUseCAS", QStringLiteral("Использовать CAS"), &TAppSettings::useCAS);
    edCASserverIP = named(new QLineEdit(page), "edCASserverIP");
    edCASserverPort = named(new QLineEdit(page), "edCASserverPort");
    edCASResponseTimeOut = named(new QLineEdit(page), "edCASResponseTimeOut");
    btnCASServer = named(new QPushButton(QStringLiteral("CAS сервер"), page), "btnCASServer");
    connect(btnCASServer, &QPushButton::clicked, this, guarded([this](bool) { btnCASServerClick(); }));
    form->addRow(cbUseCAS);
    form->addRow(QStringLiteral("Сервер"), edCASserverIP);
    form->addRow(QStringLiteral("Порт"), edCASserverPort);
    form->addRow(QStringLiteral("Время ожидания ответа, мс"), edCASResponseTimeOut);
    form->addRow(btnCASServer);
    return page;
}

QWidget *TfrmCFG::createVoyagerPage()
{
    auto *page = named(new QWidget, "tsVoyager");
    auto *form = new QFormLayout(page);
    cbUseVoyager = settingBox(page, "cbUseVoyager",
        QStringLiteral("Использовать связь с учетными записями абонентов в базе Voyager"), &TAppSettings::useVoyager);
    edVoyagerODBC = named(new QLineEdit(page), "edVoyagerODBC");
    edVoyagerUser = named(new QLineEdit(page), "edVoyagerUser");
    edVoyagerPassword = named(new QLineEdit(page), "edVoyagerPassword");
    edVoyagerPassword->setEchoMode(QLineEdit::Password);
    edVoyagerSchema = named(new QLineEdit(page), "edVoyagerSchema");
    form->addRow(cbUseVoyager);
    form->addRow(QStringLiteral("Источник данных"), edVoyagerODBC);
    form->addRow(QStringLiteral("Пользователь"), edVoyagerUser);
    form->addRow(QStringLiteral("Пароль"), edVoyagerPassword);
    form->addRow(QStringLiteral("Схема"), edVoyagerSchema);
    return page;
}

QWidget *TfrmCFG::createHttpPage()
{
    auto *page = named(new QWidget, "tsHTTP");
    auto *form = new QFormLayout(page);
    cbUseHTTP = settingBox(page, "cbUseHTTP", QStringLiteral("Использовать HTTP"), &TAppSettings::useHTTP);
    edHTTPPort = named(new QLineEdit(page), "edHTTPPort");
    edHTTPAddress = named(new QLineEdit(page), "edHTTPAddress");
    form->addRow(cbUseHTTP);
    form->addRow(QStringLiteral("Порт"), edHTTPPort);
    form->addRow(QStringLiteral("Адрес"), edHTTPAddress);
    return page;
}

void TfrmCFG::updateCompanyButton()
{
    const TDataSet *ds = dsMainCFG->DataSet();
    // Enabled only in edit or insert, the states in which btnCompanyClick writes the key.
    btnCompany->setEnabled(ds && (ds->State() == dsEdit || ds->State() == dsInsert));
}

bool TfrmCFG::event(QEvent *event)
{
    // The constructor loads nothing; this message is the cue to fill the window.
    if (TMessageEvent *m = TMessageEvent::from(event); m && m->Msg == AMRunQuery) {
        guard([this] { loadData(); });
        return true;
    }
    return QWidget::event(event);
}

void TfrmCFG::loadData()
{
    SetScreenCursor(crHourGlass);
    const QString hint = ApplicationHint();
    SetApplicationHint(QStringLiteral("Загрузка данных"));
    tellMain(AMShowAnimate);
    // Restore's destructor runs on every way out of loadData, the early return without a database
    // and an exception included, and puts back the cursor, the previous hint and the animation.
    struct Restore
    {
        QString hint;
        ~Restore()
        {
            SetScreenCursor(crDefault);
            SetApplicationHint(hint);
            tellMain(AMHideAnimate);
        }
    } restore { hint };

    const TAppSettings &s = AppSettings();
    cbEnterToTab->setChecked(s.enterToTab);
    cbShowCustFilter->setChecked(s.showCustFilter);
    cbUseToolBar->setChecked(s.useToolBar);
    (s.useLeftToolBar ? rbToolBarLeft : rbToolBarTop)->setChecked(true);
    cbShowLocation->setChecked(s.showLocation);
    edRoundPrecision->setText(QString::number(s.RoundPrecision));
    cbExportMode->setCurrentIndex(s.exportMode);
    edAccountNo->setText(QString::number(s.AccountNo));
    cbUseCAS->setChecked(s.useCAS);
    edCASserverIP->setText(s.CASserverIP);
    edCASserverPort->setText(s.CASserverPort);
    edCASResponseTimeOut->setText(QString::number(s.CASResponseTimeOut));
    cbUseVoyager->setChecked(s.useVoyager);
    edVoyagerODBC->setText(s.VoyagerODBC);
    edVoyagerUser->setText(s.VoyagerUser);
    edVoyagerPassword->setText(s.VoyagerPassword);
    edVoyagerSchema->setText(s.VoyagerSchema);
    cbUseHTTP->setChecked(s.useHTTP);
    edHTTPPort->setText(QString::number(s.HTTPPort));
    edHTTPAddress->setText(s.HTTPAddress);

    // Without a connected database only the user's settings are filled in.
    if (!DM || !DM->IsDatabaseConnected())
        return;
    DM->OpenMainCFG(true);
    // A configuration table without its row gets one at once. The row is written whole, with the values the
    // first connect gives it: a row of nulls would leave the accounting month undefined.
    if (DM->cdsMainCFG()->IsEmpty())
        DM->CreateDefaultMainCFG();
    // Close then Open re-reads the company list each time the window loads.
    DM->odsCompanyLookUp()->Close();
    DM->odsCompanyLookUp()->Open();
    updateCompanyButton();
    loadEripDocNumbers();
}

void TfrmCFG::loadEripDocNumbers()
{
    // Blocks itemChanged while the rows are filled, so filling is not taken for an edit.
    const QSignalBlocker quiet(grdEripDocNo);
    // Old rows go first; without DMR, DM or a connection the table stays empty.
    grdEripDocNo->setRowCount(0);
    if (!DMR || !DM || !DM->IsDatabaseConnected())
        return;
    for (const TDMR::TEripDocSeries &series : DMR->EripDocSeries()) {
        const int row = grdEripDocNo->rowCount();
        grdEripDocNo->insertRow(row);
        // Every cell gets an item before any text is set; only column 1, the next number, stays
        // editable.
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem;
            if (column != 1)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grdEripDocNo->setItem(row, column, item);
        }
        grdEripDocNo->item(row, 0)->setText(series.companyName);
        // The company id is kept under UserRole in column 0, where showEripDocNo and
        // eripDocNoEdited read it.
        grdEripDocNo->item(row, 0)->setData(Qt::UserRole, series.companyId);
        showEripDocNo(row, series.nextNo);
    }
}

void TfrmCFG::showEripDocNo(int row, qint64 nextNo)
{
    // Blocked again because eripDocNoEdited calls this from inside itemChanged; without it setText
    // on column 1 would fire itemChanged and call eripDocNoEdited again.
    const QSignalBlocker quiet(grdEripDocNo);
    const QVariant companyId = grdEripDocNo->item(row, 0)->data(Qt::UserRole);
    grdEripDocNo->item(row, 1)->setText(QString::number(nextNo));
    // Column 2 shows the number TDMR::EripDocNo derives from the company and the next number,
    // followed by ".202".
    grdEripDocNo->item(row, 2)->setText(QString::number(TDMR::EripDocNo(companyId, nextNo)) + QStringLiteral(".202"));
}

void TfrmCFG::eripDocNoEdited(QTableWidgetItem *item)
{
    // Only the number column is handled; without DMR an edit is left as typed.
    if (item->column() != 1 || !DMR)
        return;
    const QVariant companyId = grdEripDocNo->item(item->row(), 0)->data(Qt::UserRole);
    bool ok = false;
    // " 0 ", "12a" and "1000000000" are refused here; "500" is handed to SetNextEripDocNo, which
    // can still refuse with its own error.
    const qint64 next = item->text().trimmed().toLongLong(&ok);
    QString refusal;
    if (!ok || next < 1 || next > MaxEripDocNo)
        refusal = QStringLiteral("Номер документа ЕРИП должен быть целым числом от 1 до %1").arg(MaxEripDocNo);
    else if (!DMR->SetNextEripDocNo(companyId, next))
        refusal = DMR->LastCommandError();
    // A refusal goes both to the log and to a message for the user; the row is redisplayed either
    // way.
    if (!refusal.isEmpty()) {
        LogError(refusal);
        Services::messages()->error(refusal);
    }
    // The row shows what the database holds now, another workplace's numbers taken since included.
    for (const TDMR::TEripDocSeries &series : DMR->EripDocSeries())
        if (series.companyId.toLongLong() == companyId.toLongLong())
            showEripDocNo(item->row(), series.nextNo);
}

void TfrmCFG::btnCompanyClick()
{
    // Without a registered picker the click is logged and changes nothing.
    const TPicker picker = FindPicker(CompanyPicker);
    if (!picker) {
        LogError(QStringLiteral("Не подключено: ") + CompanyPicker);
        return;
    }
    TDataSet *ds = dsMainCFG->DataSet();
    TField *field = ds->FieldByName(QStringLiteral("COMPANY_ID"));
    QVariant key = field->Value();
    // Nothing is written when the picker answers false or the key it leaves is null, invalid or
    // the current value.
    if (!picker(key) || key.isNull() || !key.isValid() || key == field->Value())
        return;
    // Written only while the row is in edit or insert.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        field->SetValue(key);
}

void TfrmCFG::btnCASServerClick()
{
    TAppSettings &s = AppSettings();
    // The dialog edits the settings directly; nothing changes when it is not confirmed.
    if (executeCasServerParams(s.CASserverIP, s.CASserverPort)) {
        // The fields follow the dialog, so that the close, which takes the fields, keeps its answer.
        edCASserverIP->setText(s.CASserverIP);
        edCASserverPort->setText(s.CASserverPort);
    }
}

void TfrmCFG::FormClose()
{
    TAppSettings &s = AppSettings();
    s.enterToTab = cbEnterToTab->isChecked();
    s.showCustFilter = cbShowCustFilter->isChecked();
    s.useToolBar = cbUseToolBar->isChecked();
    // currentIndex is -1 when nothing is selected; the max stores 0 then.
    s.exportMode = std::max(0, cbExportMode->currentIndex());
    // Invalid numbers fall back: account 1, round precision 2, timeout 1000 ms, HTTP port 8089; an
    // empty port field gives 8089.
    s.AccountNo = integerOf(edAccountNo, 1);
    s.RoundPrecision = integerOf(edRoundPrecision, 2);
    s.CASResponseTimeOut = integerOf(edCASResponseTimeOut, 1000);
    s.HTTPPort = integerOf(edHTTPPort, 8089);
    // An address cleared by the user means every interface again, as a new installation listens.
    const QString address = edHTTPAddress->text().trimmed();
    // A default-constructed TAppSettings supplies the address a new installation has.
    s.HTTPAddress = address.isEmpty() ? TAppSettings().HTTPAddress : address;
    s.CASserverIP = edCASserverIP->text();
    s.CASserverPort = edCASserverPort->text();
    s.showLocation = cbShowLocation->isChecked();
    s.useVoyager = cbUseVoyager->isChecked();
    s.VoyagerODBC = edVoyagerODBC->text();
    s.VoyagerUser = edVoyagerUser->text();
    s.VoyagerSchema = edVoyagerSchema->text();
    s.useHTTP = cbUseHTTP->isChecked();
    s.VoyagerPassword = edVoyagerPassword->text();
    // Pending edits of the configuration and user rows are posted; a refusal is only logged, so
    // the close goes on.
    if (DM) {
        postLogged(DM->cdsMainCFG(), QStringLiteral("cdsMainCFG"));
        postLogged(DM->cdsAppUser(), QStringLiteral("cdsAppUser"));
        DM->odsCompanyLookUp()->Close();
    }
}

void TfrmCFG::closeEvent(QCloseEvent *event)
{
    // FormClose runs on the first close only; a later close event still reaches the base class and
    // the main window.
    if (!m_closed) {
        m_closed = true;
        guard([this] { FormClose(); });
    }
    QWidget::closeEvent(event);
    // Both notices go out on every close, the first included.
    tellMain(AMHideAnimate);
    tellMain(AMChildClose);
}

void RegisterCFGForm()
{
    // Makes TfrmCFG known under the name "TfrmCFG".
    RegisterFormClass<TfrmCFG>(QStringLiteral("TfrmCFG"));
}
