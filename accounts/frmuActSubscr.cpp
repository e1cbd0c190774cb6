/*
 * The connection dialog of one customer: the operator picks a connection service from the
 * customer's activation list, a start date and, for a digital package, an end date and a smart
 * card, and the dialog then writes the connection. executeActivateSubscr builds or reuses the
 * global instance, Prepare fills the service list and appends one record to the temporary dataset,
 * exec runs the dialog, and the apply action runs validation, the closed-months question, the card
 * check, CAS authorisation and the database write, in that order. RecordChanged keeps the OK
 * button, the package captions and the card controls in step with the temporary record. Prepare
 * and openActiveCards filter the customer module's shared card dataset, and CloseData leaves it
 * closed and unfiltered.
 */
#include "frmuActSubscr.h"

#include "CustomerCards.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuSmartCards.h"
#include "uCardWork.h"
#include "uDialogButtons.h"
#include "uLog.h"
#include "uOpenMonth.h"
#include "uSettings.h"
#include "uSubscr.h"
#include "uSubscrDialogKit.h"
#include "uWindowActions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TfrmActSubscr *frmActSubscr = nullptr;

namespace {

// The value of the named field in the dataset's current row; the name is read as Latin-1.
QVariant fieldOf(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name))->Value();
}

// The customer's active cards, read afresh.
void openActiveCards()
{
    // The customer module's card dataset is shared; nothing happens when it does not exist.
    // Closing and reopening it re-reads it from the database, so cards changed on another
    // workplace show up.
    TKyv_ClientDataSet *cards = CustData("cdsCustSmartCards");
    if (!cards)
        return;
    cards->Close();
    cards->SetFilter(QStringLiteral("IS_ACTIVE=1"));
    cards->SetFiltered(true);
    cards->Open();
}

} // namespace

TfrmActSubscr::TfrmActSubscr(QWidget *parent)
    : TSubscrDialog(parent, "frmActSubscr", QStringLiteral("Подключение клиента"),
          { { "DATE_FROM", ftDate }, { "CONTRACT_TILL", ftDateTime }, { "ACT_SERV_ID", ftFloat },
              { "SMARTCARD_ID", ftInteger } })
{
    // CUSTOMER_ID is a parameter of the list, and Prepare sets it before each open.
    cdsCustActLookUp = NewServiceList("cdsCustActLookUp", "dspCustActLookUp", CustActLookUpStatement(false), ftString,
        "CUSTOMER_ID", dsCustActLookUp);
    dsCustSmartCards = new TDataSource(this);
    dsCustSmartCards->setObjectName(QStringLiteral("dsCustSmartCards"));
    // The same shared dataset that openActiveCards filters and CloseData unfilters.
    dsCustSmartCards->SetDataSet(CustData("cdsCustSmartCards"));

    lblPackage = new QLabel(this);
    lblPackage->setObjectName(QStringLiteral("lblPackage"));
    lblParentNotice = new QLabel(this);
    lblParentNotice->setObjectName(QStringLiteral("lblParentNotice"));
    lblParentNotice->setWordWrap(true);
    // Shows the RO_IS_DTV_PACKAGE flag of the lookup's current row.
    chkDTV = NewFlagBox(this, "chkDTV", QStringLiteral("DTV"), dsCustActLookUp, "RO_IS_DTV_PACKAGE");

    // Writes the chosen SERV_ID into ACT_SERV_ID of the temporary record and shows SERV_DESCR.
    dblcActServ
        = boundLookup(this, "dblcActServ", dsTempDataSet, "ACT_SERV_ID", dsCustActLookUp, "SERV_ID", "SERV_DESCR");
    dtpDateFrom = NewDateEdit(this, "dtpDateFrom", dsTempDataSet, "DATE_FROM");
    dtpContractTill = NewDateEdit(this, "dtpContractTill", dsTempDataSet, "CONTRACT_TILL");
    dtpContractTill->setToolTip(
        QStringLiteral("Дата ограничения действия услуги.\nПрименяется при управлении доступом CAS."));
    lblContractTill = new QLabel(QStringLiteral("По"), this);
    lblContractTill->setObjectName(QStringLiteral("lblContractTill"));
    lblSmartCard = new QLabel(QStringLiteral("смарткарта №"), this);
    lblSmartCard->setObjectName(QStringLiteral("lblSmartCard"));
    dblcSmartCard = boundLookup(
        this, "dblcSmartCard", dsTempDataSet, "SMARTCARD_ID", dsCustSmartCards, "SMARTCARD_ID", "SMARTCARD_NO");

    actApply = new QAction(QStringLiteral("Готово"), this);
    actApply->setObjectName(QStringLiteral("actApply"));
    connect(actApply, &QAction::triggered, this, guarded([this](bool) { actApplyExecute(); }));
    actAppendSmartcart = new QAction(QStringLiteral("..."), this);
    actAppendSmartcart->setObjectName(QStringLiteral("actAppendSmartcart"));
    actAppendSmartcart->setToolTip(QStringLiteral("Добавить смарткарту"));
    // A button shows an action's icon text, which would lose the dots.
    actAppendSmartcart->setIconText(QStringLiteral("..."));
    connect(actAppendSmartcart, &QAction::triggered, this, guarded([this](bool) { actAppendSmartcartExecute(); }));
    btnAppendSmartcart = new QToolButton(this);
    btnAppendSmartcart->setObjectName(QStringLiteral("btnAppendSmartcart"));
    btnAppendSmartcart->setDefaultAction(actAppendSmartcart);
    btnAppendSmartcart->setToolButtonStyle(Qt::ToolButtonTextOnly);

    QDialogButtonBox *buttons = ReadyCancelButtons(btnOk, btnCancel);
    // The OK button fires the apply action, so both lead to actApplyExecute.
    connect(btnOk, &QPushButton::clicked, actApply, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Услуга"), lblPackage);
    top->addRow(QString(), lblParentNotice);
    top->addRow(QString(), chkDTV);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Тип подключения"), dblcActServ);
    form->addRow(QStringLiteral("Дата"), dtpDateFrom);
    form->addRow(lblContractTill, dtpContractTill);
    auto *card = new QHBoxLayout;
    card->addWidget(dblcSmartCard, 1);
    card->addWidget(btnAppendSmartcart);
    form->addRow(lblSmartCard, card);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);

    // Without CAS the card and end-date controls are hidden; RecordChanged still enables or
    // disables them.
    const bool useCAS = AppSettings().useCAS;
    for (QWidget *w : std::initializer_list<QWidget *> {
             chkDTV, lblContractTill, dtpContractTill, lblSmartCard, dblcSmartCard, btnAppendSmartcart })
        w->setVisible(useCAS);

    // Every change to the temporary record reruns RecordChanged.
    dsTempDataSet->OnDataChange = [this](TDataSource *, TField *) { RecordChanged(); };
    // The package shown, its note and the card's controls follow the connection chosen at once, not only once
    // the list is left.
    dblcActServ->OnKeyValueChanged = [this](QObject *) {
        // Nothing is written while the temporary dataset is closed; otherwise the record is put
        // into edit when it is not being edited already.
        if (!mdTempDataSet->Active())
            return;
        if (mdTempDataSet->State() != dsEdit && mdTempDataSet->State() != dsInsert)
            mdTempDataSet->Edit();
        mdTempDataSet->FieldByName(QStringLiteral("ACT_SERV_ID"))->SetValue(dblcActServ->KeyValue());
    };
}

TfrmActSubscr::~TfrmActSubscr()
{
    // The handlers are cleared before CloseData, so closing the datasets cannot call back into a
    // dialog that is being destroyed.
    dsTempDataSet->OnDataChange = nullptr;
    dblcActServ->OnKeyValueChanged = nullptr;
    CloseData();
}

bool TfrmActSubscr::Prepare(const QVariant &customerId)
{
    // The id goes through double to a 64-bit integer and then to text, so 1234.0 becomes "1234"; a
    // null id becomes "0".
    m_customerId = QString::number(qint64(customerId.toDouble()));
    TKyv_ClientDataSet *serv = CustData("cdsCustSubscrServ");
    TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
    // The history is opened when needed and moved to its last row, but only while the services
    // dataset is open.
    if (serv && serv->Active() && hist) {
        if (!hist->Active())
            hist->Open();
        hist->Last();
    }
    cdsCustActLookUp->Close();
    cdsCustActLookUp->Params().ParamByName(QStringLiteral("CUSTOMER_ID")).SetValue(m_customerId);
    // Without the CAS link a digital package could never be switched on the card: it is not offered.
    cdsCustActLookUp->SetFilter(AppSettings().useCAS ? QString() : QStringLiteral("RO_IS_DTV_PACKAGE = 0"));
    cdsCustActLookUp->SetFiltered(!AppSettings().useCAS);
    cdsCustActLookUp->Open();

    openActiveCards();

    mdTempDataSet->Close();
    mdTempDataSet->Open();
    // A fresh record per call; DayInOpenMonth maps today into the open month to give the default
    // start date.
    mdTempDataSet->Append();
    mdTempDataSet->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(DayInOpenMonth(Services::clock()->today()));
    // The first service and the first active card are preselected when they exist.
    cdsCustActLookUp->First();
    if (!cdsCustActLookUp->IsEmpty())
        mdTempDataSet->FieldByName(QStringLiteral("ACT_SERV_ID"))->SetValue(fieldOf(cdsCustActLookUp, "SERV_ID"));
    TDataSet *cards = dsCustSmartCards->DataSet();
    if (cards && cards->Active() && !cards->IsEmpty()) {
        cards->First();
        mdTempDataSet->FieldByName(QStringLiteral("SMARTCARD_ID"))->SetValue(fieldOf(cards, "SMARTCARD_ID"));
    }

    // An empty list warns and returns false, so executeActivateSubscr never shows the dialog;
    // CloseData closes the appended record later.
    if (cdsCustActLookUp->IsEmpty()) {
        Services::messages()->warning(NoActivationServicesText(m_customerId));
        return false;
    }
    RecordChanged();
    return true;
}

// Moves the lookup cursor to the chosen service; the later fieldOf(cdsCustActLookUp, …) reads
// depend on that position. A null or unmatched id answers false.
bool TfrmActSubscr::LocateService()
{
    const QVariant id = RecordValue(mdTempDataSet, "ACT_SERV_ID");
    if (!cdsCustActLookUp->Active() || id.isNull() || !id.isValid())
        return false;
    return cdsCustActLookUp->Locate(QStringLiteral("SERV_ID"), id);
}

bool TfrmActSubscr::IsDtvPackage()
{
    // A service that cannot be located counts as not digital.
    return LocateService() && cdsCustActLookUp->FieldByName(QStringLiteral("RO_IS_DTV_PACKAGE"))->AsInteger() == 1;
}

void TfrmActSubscr::RecordChanged()
{
    // OK depends only on the list having rows, not on the choice matching one; actApplyExecute
    // reports an unmatched choice.
    btnOk->setEnabled(cdsCustActLookUp->Active() && !cdsCustActLookUp->IsEmpty());
    actApply->setEnabled(btnOk->isEnabled());
    const bool dtv = IsDtvPackage();
    // When the choice is not located, the captions keep their previous text.
    if (cdsCustActLookUp->Active() && !cdsCustActLookUp->IsEmpty() && LocateService()) {
        lblPackage->setText(cdsCustActLookUp->FieldByName(QStringLiteral("RO_PARENT_SERV_DESCR"))->AsString());
        lblParentNotice->setText(cdsCustActLookUp->FieldByName(QStringLiteral("PARENT_NOTICE"))->AsString());
    }
    // The card controls take the dialog's Base colour when enabled and its Button colour when
    // disabled, so the disabled fields look inactive.
    for (QWidget *w : std::initializer_list<QWidget *> { dblcSmartCard, dtpContractTill, btnAppendSmartcart }) {
        w->setEnabled(dtv);
        QPalette p = w->palette();
        p.setColor(QPalette::Base, dtv ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        w->setPalette(p);
    }
    actAppendSmartcart->setEnabled(dtv);
}

void TfrmActSubscr::changeEvent(QEvent *event)
{
    MinimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

void TfrmActSubscr::actAppendSmartcartExecute()
{
    // The card is given to the current row of the customer module's cdsCustomer, not looked up
    // from m_customerId.
    TKyv_ClientDataSet *customers = custDM ? custDM->cdsCustomer() : nullptr;
    if (!customers || !customers->Active() || customers->IsEmpty()) {
        Services::messages()->warning(QStringLiteral("Не выбран клиент"));
        return;
    }
    const QVariant current = RecordValue(mdTempDataSet, "SMARTCARD_ID");
    // The guide offers the cards that belong to nobody yet.
    QVariant chosen;
    // The guide opens on the current card, or on 0 when there is none. The method returns when the
    // guide is cancelled, picks nothing or picks the card already set.
    if (!executeSmartCardsGuide(isNullValue(current) ? QVariant(0) : current, 2, chosen) || isNullValue(chosen)
        || chosen.toInt() == current.toInt())
        return;
    // The guide listed the card as free when it was read: another workplace may have given it to a customer of its
    // own since, and one card must not carry the packages of two customers.
    if (!DMR || !DMR->SetCustMainSmartCard(fieldOf(customers, "CUSTOMER_ID"), chosen, true)) {
        // On refusal the list is re-read to show the database as it is now. The last command error
        // is appended when there is one.
        openActiveCards();
        const QString reason = DMR ? DMR->LastCommandError() : QString();
        Services::messages()->error(
            QStringLiteral("Смарткарта не добавлена") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return;
    }
    // Kept at once: the card and the customer are held until the commit.
    DMR->CommitWork();
    // The record takes the new card, and the list is re-read so that the lookup can show it.
    if (mdTempDataSet->State() != dsEdit && mdTempDataSet->State() != dsInsert)
        mdTempDataSet->Edit();
    mdTempDataSet->FieldByName(QStringLiteral("SMARTCARD_ID"))->SetValue(chosen);
    openActiveCards();
}

bool TfrmActSubscr::validateActivation()
{
    // Null dates leave the choice's defaults in place. IsDtvPackage runs first and locates the
    // service row, so CHILDSERV_ID below is read from that row.
    TActivationChoice choice;
    choice.isDtv = IsDtvPackage();
    const QVariant from = RecordValue(mdTempDataSet, "DATE_FROM");
    if (!from.isNull() && from.isValid())
        choice.dateFrom = from.toDate();
    const QVariant till = RecordValue(mdTempDataSet, "CONTRACT_TILL");
    if (!till.isNull() && till.isValid())
        choice.contractTill = till.toDateTime();
    choice.smartCardId = RecordValue(mdTempDataSet, "SMARTCARD_ID").toInt();
    if (DMR)
        choice.lastPeriodEnd = DMR->SubscrLastDateTo(m_customerId, fieldOf(cdsCustActLookUp, "CHILDSERV_ID"));
    TActivationField failed = TActivationField::None;
    const QString error = ValidateActivation(choice, failed);
    if (error.isEmpty())
        return true;
    Services::messages()->error(error);
    // Focus moves to the field the validation names; TActivationField::None only shows the
    // message.
    switch (failed) {
    case TActivationField::DateFrom:
        dtpDateFrom->setFocus();
        break;
    case TActivationField::ContractTill:
        dtpContractTill->setFocus();
        break;
    case TActivationField::SmartCard:
        dblcSmartCard->setFocus();
        break;
    case TActivationField::None:
        break;
    }
    return false;
}

void TfrmActSubscr::actApplyExecute()
{
    // Posts what is typed in the editors into the record, so the checks below read current values.
    if (mdTempDataSet->State() == dsEdit || mdTempDataSet->State() == dsInsert)
        mdTempDataSet->UpdateRecord();
    // A choice typed over names no service: "Готово" says so instead of doing nothing.
    if (!LocateService()) {
        Services::messages()->error(NoActivationServiceChosenText());
        dblcActServ->setFocus();
        return;
    }
    if (!validateActivation())
        return;
    // Asked before the card server hears of it: a "No" leaves nothing to take back.
    std::optional<TClosedMonthsAgreement> agreed;
    // Only DATE_FROM is checked against closed months.
    if (!ConfirmClosedMonths({ RecordValue(mdTempDataSet, "DATE_FROM").toDate() }, agreed))
        return;
    const bool dtv = IsDtvPackage();
    QString cardNo, casCode;
    TDataSet *cards = dsCustSmartCards->DataSet();
    // The card number and CAS code stay empty unless the package is digital and the card is still
    // in the local list.
    if (dtv && cards && cards->Active()
        && cards->Locate(QStringLiteral("SMARTCARD_ID"), RecordValue(mdTempDataSet, "SMARTCARD_ID"))) {
        cardNo = cards->FieldByName(QStringLiteral("SMARTCARD_NO"))->AsString();
        casCode = cards->FieldByName(QStringLiteral("CAS_CODE"))->AsString();
    }
    // The cards were listed when the dialog opened: the card is asked for as the database holds it now, so that a
    // card taken from the customer, given to another or deactivated on another workplace meanwhile is not sent a
    // package that this customer would be billed for.
    if (dtv && DMR) {
        const QString refusal = CustomerCardForPackage(
            *DMR->dbConnection(), m_customerId, RecordValue(mdTempDataSet, "SMARTCARD_ID"), cardNo, casCode);
        if (!refusal.isEmpty()) {
            LogError(refusal);
            Services::messages()->error(refusal);
            openActiveCards();
            dblcSmartCard->setFocus();
            return;
        }
    }
    // Only NoConnection and Refused stop here; Accepted and NotAsked go on to the database write.
    const TCasAnswer answer
        = AuthorizeCasPackage(dtv, cardNo, casCode, fieldOf(cdsCustActLookUp, "PARENT_DTV_PACKAGE_CODE"),
            RecordValue(mdTempDataSet, "DATE_FROM").toDate(), RecordValue(mdTempDataSet, "CONTRACT_TILL").toDate());
    switch (answer.outcome) {
    case TCasOutcome::NoConnection:
        Services::messages()->error(CasConnectionErrorText());
        return;
    case TCasOutcome::Refused:
        // The server's description follows the message after a carriage return.
        Services::messages()->error(CasText("Ошибка активации карты") + QLatin1Char('\r') + answer.description());
        return;
    case TCasOutcome::Accepted:
    case TCasOutcome::NotAsked:
        break;
    }
    // Accepting lets executeActivateSubscr read AppliedDate, which applyActivation has just set.
    if (applyActivation()) {
        accept();
        return;
    }
    // The rows are written together or not at all, so the database holds nothing to undo and the user may try
    // again; only a package the server has just authorised must not stay so without them.
    Services::messages()->error(answer.outcome == TCasOutcome::Accepted
            ? RevokeUnstoredAuthorisation(answer, cardNo, casCode, fieldOf(cdsCustActLookUp, "PARENT_DTV_PACKAGE_CODE"),
                DMR ? DMR->LastCommandError() : QString())
            : UnstoredActivationText());
}

bool TfrmActSubscr::applyActivation()
{
    // A null or invalid CONTRACT_TILL is passed as an invalid QDate. m_appliedDate changes only
    // when the write succeeds, and a missing DMR counts as a failure.
    const QDate dateFrom = RecordValue(mdTempDataSet, "DATE_FROM").toDate();
    const bool dtv = IsDtvPackage();
    const QVariant till = RecordValue(mdTempDataSet, "CONTRACT_TILL");
    const bool written = DMR
        && DMR->ActivateSubscr(fieldOf(cdsCustActLookUp, "SERVTYPE_ID").toInt() == 2, m_customerId, dtv,
            RecordValue(mdTempDataSet, "SMARTCARD_ID").toInt(), fieldOf(cdsCustActLookUp, "CHILDSERV_ID"),
            fieldOf(cdsCustActLookUp, "SERV_ID"), till.isNull() || !till.isValid() ? QDate() : till.toDate(), dateFrom);
    if (written)
        m_appliedDate = dateFrom;
    return written;
}

void TfrmActSubscr::CloseData()
{
    // Filtering is switched off and the filter cleared, so the shared card dataset is no longer
    // limited to active cards when it is next opened.
    mdTempDataSet->Close();
    cdsCustActLookUp->Close();
    if (TKyv_ClientDataSet *cards = CustData("cdsCustSmartCards")) {
        cards->Close();
        cards->SetFiltered(false);
        cards->SetFilter(QString());
    }
}

// Returns true, with the written start date, only when the dialog was accepted. The unique_ptr
// takes the instance, whether new or left over, and deletes it on every return.
bool executeActivateSubscr(const QVariant &customerId, QDate &outDate)
{
    if (!frmActSubscr)
        frmActSubscr = new TfrmActSubscr;
    const std::unique_ptr<TfrmActSubscr> dialog(frmActSubscr);
    // Declared after the dialog, so it is destroyed first: the global becomes null before the
    // dialog is deleted and its destructor runs CloseData.
    struct ClearInstance
    {
        ~ClearInstance() { frmActSubscr = nullptr; }
    } clearInstance;
    if (!dialog->Prepare(customerId))
        return false;
    if (dialog->exec() != QDialog::Accepted) {
        // After a cancel, any edit or insert still pending in the history dataset is cancelled.
        if (TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
            hist && (hist->State() == dsEdit || hist->State() == dsInsert))
            hist->Cancel();
        return false;
    }
    outDate = dialog->AppliedDate();
    return true;
}
