/*
 * Dialog that picks a connection service and start date for one customer. Prepare loads the
 * customer's available services into odsCustActLookUp, appends one in-memory row with DATE_FROM
 * and ACT_SERV_ID, and preselects the first service; exec then lets the user change both.
 * btnOkClick checks the date, the chosen service, digital packages and closed months before
 * accepting. Its Locate leaves odsCustActLookUp on the chosen service, and the accessors read that
 * row. executeSelectActService creates the dialog, runs it and destroys it on each call.
 */
#include "frmuSelectActService.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuRDM.h"
#include "uDialogButtons.h"
#include "uCardPackages.h"
#include "uOpenMonth.h"
#include "uSubscr.h"
#include "uSubscrDialogKit.h"
#include "uWindowActions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfrmSelectActService *frmSelectActService = nullptr;

TfrmSelectActService::TfrmSelectActService(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectActService"));
    setWindowTitle(QStringLiteral("Выбор услуги подключения"));

    // A single-row memory table that only carries the two values the editors bind to.
    mdTempDataSet = NewRecordTable(this, "mdTempDataSet", { { "DATE_FROM", ftDate }, { "ACT_SERV_ID", ftFloat } });
    dsTempDataSet = new TDataSource(this);
    dsTempDataSet->SetDataSet(mdTempDataSet);
    odsCustActLookUp = new TKyv_ADODataSet(this);
    odsCustActLookUp->setObjectName(QStringLiteral("odsCustActLookUp"));
    odsCustActLookUp->SetCommandText(CustActLookUpStatement(true));
    // Without DMR the lookup has no connection to open against.
    if (DMR)
        odsCustActLookUp->SetConnection(DMR->dbConnection());
    dsCustActLookUp = new TDataSource(this);
    dsCustActLookUp->SetDataSet(odsCustActLookUp);

    // The combo shows SERV_DESCR and writes the chosen SERV_ID into ACT_SERV_ID.
    dblcActServ
        = boundLookup(this, "dblcActServ", dsTempDataSet, "ACT_SERV_ID", dsCustActLookUp, "SERV_ID", "SERV_DESCR");
    dtpDateFrom = NewDateEdit(this, "dtpDateFrom", dsTempDataSet, "DATE_FROM");
    QDialogButtonBox *buttons = ReadyCancelButtons(btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, guarded([this](bool) { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Тип подключения"), dblcActServ);
    form->addRow(QStringLiteral("Дата"), dtpDateFrom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Closes both datasets before their owner deletes them.
TfrmSelectActService::~TfrmSelectActService()
{
    mdTempDataSet->Close();
    odsCustActLookUp->Close();
}

// Returns false with a warning when the customer has no service to connect. The date row is
// already appended by then, with DATE_FROM set to the day DayInOpenMonth gives for today.
bool TfrmSelectActService::Prepare(const QVariant &customerId)
{
    odsCustActLookUp->Close();
    odsCustActLookUp->Params().ParamByName(QStringLiteral("CUSTOMER_ID")).SetValue(customerId);
    odsCustActLookUp->Open();
    mdTempDataSet->Close();
    mdTempDataSet->Open();
    mdTempDataSet->Append();
    mdTempDataSet->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(DayInOpenMonth(Services::clock()->today()));
    if (odsCustActLookUp->IsEmpty()) {
        Services::messages()->warning(QStringLiteral("Нет доступных услуг для подключения выбранного клиента"));
        return false;
    }
    // The first service becomes the default choice.
    odsCustActLookUp->First();
    mdTempDataSet->FieldByName(QStringLiteral("ACT_SERV_ID"))
        ->SetValue(odsCustActLookUp->FieldByName(QStringLiteral("SERV_ID"))->Value());
    return true;
}

void TfrmSelectActService::changeEvent(QEvent *event)
{
    MinimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

// Writes the typed text to the row, then refuses, in order, a date that ValidateActivation
// rejects, a service not found in the lookup, and a digital package. A refused closed-month
// question keeps the dialog open.
void TfrmSelectActService::btnOkClick()
{
    if (mdTempDataSet->State() == dsEdit || mdTempDataSet->State() == dsInsert)
        mdTempDataSet->UpdateRecord();
    // The whole selection is connected from this date: one the activation would refuse is refused here.
    const QDate from = DateFrom();
    TActivationField failed = TActivationField::None;
    // Only the start date is filled in for ValidateActivation; the error returns the focus to the
    // date.
    const QString error = ValidateActivation({ false, from, {}, 0, {} }, failed);
    if (!error.isEmpty()) {
        Services::messages()->error(error);
        dtpDateFrom->setFocus();
        return;
    }
    // Also leaves the lookup on the chosen service, which ActServId, ParentServId and
    // FirstConnection read after accept.
    if (!odsCustActLookUp->Locate(QStringLiteral("SERV_ID"), RecordValue(mdTempDataSet, "ACT_SERV_ID"))) {
        Services::messages()->error(NoActivationServiceChosenText());
        dblcActServ->setFocus();
        return;
    }
    // The whole selection gets the package without a card: a digital one is connected customer by customer.
    if (IsDigitalPackage(ParentServId())) {
        Services::messages()->error(DigitalPackageRefusal(ParentServId()));
        dblcActServ->setFocus();
        return;
    }
    if (!ConfirmClosedMonths({ from }))
        return;
    accept();
}

// A null or invalid value gives an invalid QDate instead of a converted one.
QDate TfrmSelectActService::DateFrom() const
{
    const QVariant v = RecordValue(mdTempDataSet, "DATE_FROM");
    return v.isNull() || !v.isValid() ? QDate() : v.toDate();
}

QVariant TfrmSelectActService::ActServId() const
{
    return odsCustActLookUp->FieldByName(QStringLiteral("SERV_ID"))->Value();
}

QVariant TfrmSelectActService::ParentServId() const
{
    return odsCustActLookUp->FieldByName(QStringLiteral("PARENT_SERV_ID"))->Value();
}

bool TfrmSelectActService::FirstConnection() const
{
    return odsCustActLookUp->FieldByName(QStringLiteral("SERVTYPE_ID"))->AsInteger() == 2;
}

// The unique_ptr owns the dialog, whether made here or left from before, and deletes it on every
// return. ClearInstance is declared after it, so it is destroyed first and nulls the global before
// the dialog is deleted. The outputs are written only after an accepted dialog.
bool executeSelectActService(
    const QVariant &customerId, QVariant &actServId, QVariant &servId, QDate &dateFrom, bool &firstConnection)
{
    if (!frmSelectActService)
        frmSelectActService = new TfrmSelectActService;
    const std::unique_ptr<TfrmSelectActService> dialog(frmSelectActService);
    struct ClearInstance
    {
        ~ClearInstance() { frmSelectActService = nullptr; }
    } clearInstance;
    if (!dialog->Prepare(customerId) || dialog->exec() != QDialog::Accepted)
        return false;
    actServId = dialog->ActServId();
    servId = dialog->ParentServId();
    dateFrom = dialog->DateFrom();
    firstConnection = dialog->FirstConnection();
    return true;
}
