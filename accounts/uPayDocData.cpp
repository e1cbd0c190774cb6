#include "uPayDocData.h"

#include "uOpenMonth.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "Exceptions.h"
#include "Periods.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uLog.h"
#include "uFields.h"
#include "uWindowActions.h"

#include <utility>

namespace {

struct FieldSpec
{
    const char *name;
    TFieldType type;
    int size;
};

TField *addField(TDataSet *ds, const FieldSpec &spec, TFieldKind kind = fkData)
{
    return AddDataSetField(ds, QString::fromLatin1(spec.name), spec.type, spec.size, kind);
}

TField *field(TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name));
}

QDateTime dayOf(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

const char *const MoneyFormat = "### ### ### ### ##0.##";

} // namespace

TPayDocData::TPayDocData(TDM *dm, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
{
    CreateLists();
    CreateDocuments();
    CreatePayments();
}

TPayDocData::~TPayDocData()
{
    CloseAll();
}

QDateTime TPayDocData::WorkDay() const
{
    TDataSet *temp = m_dm ? m_dm->mdTempCFG() : nullptr;
    const QVariant v = temp && temp->Active() && !temp->IsEmpty() ? field(temp, "WORK_DATE")->Value() : QVariant();
    const QDate day = isNullValue(v) ? Services::clock()->today() : v.toDateTime().date();
    return dayOf(day);
}

void TPayDocData::CreateLists()
{
    auto server = [](std::unique_ptr<TKyv_ADODataSet> &holder, const char *name, const QString &sql) {
        holder = std::make_unique<TKyv_ADODataSet>();
        holder->setObjectName(QString::fromLatin1(name));
        holder->SetCommandText(sql);
        if (DMR)
            holder->SetConnection(DMR->dbConnection());
    };
    server(m_payers, "odsPayDocPaymCustInfo", PayersStatement());
    server(m_kinds, "odsPayDocPaymType", PaymentKindsStatement());
    server(m_sources, "odsPayDocSourceLookUp", PaySourceLookupStatement());
    m_payers->BeforeOpen.add([this](TDataSet *) {
        m_payers->Params().ParamByName(QStringLiteral("P_NOW")).SetValue(Services::clock()->now());
    });
    auto source = [this](std::unique_ptr<TDataSource> &holder, const char *name, TDataSet *ds) {
        holder = std::make_unique<TDataSource>(this);
        holder->setObjectName(QString::fromLatin1(name));
        holder->SetDataSet(ds);
    };
    source(m_dsPayers, "dsPayDocPaymCustInfo", m_payers.get());
    source(m_dsKinds, "dsPayDocPaymType", m_kinds.get());
    source(m_dsSources, "dsPayDocSourceLookUp", m_sources.get());
}

void TPayDocData::CreateDocuments()
{
    m_payDoc = std::make_unique<TKyv_ClientDataSet>();
    TKyv_ClientDataSet *cds = m_payDoc.get();
    cds->setObjectName(QStringLiteral("cdsPayDoc"));
    cds->SetDataProvider(m_dm ? m_dm->Provider(QStringLiteral("dspPayDoc")) : nullptr);
    for (const char *name : { "P_DATE_FROM", "P_DATE_TO" })
        cds->Params().CreateParam(ftDateTime, QString::fromLatin1(name), ptInput);
    static const FieldSpec data[] = {
        { "PAY_DOC_ID", ftFloat, 0 },
        { "PAYSOURCE_ID", ftFloat, 0 },
        { "PAY_DOC_NO", ftString, 15 },
        { "PAY_DOC_DATE", ftDateTime, 0 },
        { "PAY_DOC_SUM", ftFloat, 0 },
        { "NOTICE", ftString, 255 },
        { "SUM_DIFFERENCE", ftFloat, 0 },
    };
    for (const FieldSpec &spec : data)
        addField(cds, spec);
    field(cds, "PAY_DOC_ID")->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    field(cds, "SUM_DIFFERENCE")->SetProviderFlags(0);
    struct Lookup
    {
        FieldSpec spec;
        const char *result;
    };
    static const Lookup lookups[] = {
        { { "L_PAYSOURCE", ftString, 20 }, "PAYSOURCE_DESCR" },
        { { "L_LEAK_PRC", ftFloat, 0 }, "LEAK_PRC" },
        { { "L_TAX_PRC", ftFloat, 0 }, "TAX_PRC" },
    };
    for (const Lookup &l : lookups) {
        TField *f = addField(cds, l.spec, fkLookup);
        f->SetLookupDataSet(m_sources.get());
        f->SetKeyFields(QStringLiteral("PAYSOURCE_ID"));
        f->SetLookupKeyFields(QStringLiteral("PAYSOURCE_ID"));
        f->SetLookupResultField(QString::fromLatin1(l.result));
    }
    for (const char *name : { "C_SUM_LEAK_TAX", "C_SUM_TAX", "C_SUM_LEAK" })
        addField(cds, { name, ftFloat, 0 }, fkCalculated)->SetDisplayFormat(QString::fromLatin1(MoneyFormat));
    cds->OnNewRecord.add([this](TDataSet *) { DocumentNewRecord(); });
    cds->BeforePost.add([this](TDataSet *) { DocumentBeforePost(); });
    cds->OnCalcFields.add([this](TDataSet *) { DocumentCalcFields(); });
    cds->BeforeOpen.add([this](TDataSet *) {
        if (TKyv_ADODataSet *ods = m_dm ? m_dm->ServerDataSet(QStringLiteral("odsPayDoc")) : nullptr)
            ods->SetCommandText(PayDocStatement());
        if (!m_sources->Active())
            m_sources->Open();
    });
    if (m_dm)
        m_dm->InstallUpdateRule(cds, QStringLiteral("TfrmPayDoct.cdsPayDocReconcileError"));
    // Ahead of the update rule's apply: a new document takes its key in the transaction that stores it, as the key
    // shown when it began may have gone to another workplace's document meanwhile.
    cds->AfterPost.addFirst([this](TDataSet *) {
        if (m_retakingKey)
            return;
        try {
            RetakeNewKey(m_payDoc.get(), "PAY_DOC_ID", QStringLiteral("ZOLT.PAY_DOC"));
        } catch (const std::exception &e) {
            // The row is applied with the key it shows; a refusal is reported by the apply.
            LogError(exceptionMessage(e));
        }
    });
    m_dsPayDoc = std::make_unique<TDataSource>(this);
    m_dsPayDoc->setObjectName(QStringLiteral("dsPayDoc"));
    m_dsPayDoc->SetDataSet(cds);
}

void TPayDocData::CreatePayments()
{
    m_payment = std::make_unique<TKyv_ClientDataSet>();
    TKyv_ClientDataSet *cds = m_payment.get();
    cds->setObjectName(QStringLiteral("cdsPayDocPayment"));
    cds->SetDataProvider(m_dm ? m_dm->Provider(QStringLiteral("dspPayDocPayment")) : nullptr);
    cds->SetCommandText(PayDocPaymentStatement());
    cds->SqlSubstitutions().Add(QStringLiteral("idx1"));
    cds->Params().CreateParam(ftFloat, QStringLiteral("p1"), ptInput);
    static const FieldSpec data[] = {
        { "CUSTOMER_ID", ftFloat, 0 },
        { "SERV_ID", ftFloat, 0 },
        { "PAYMENT_ID", ftFloat, 0 },
        { "PAY_DOC_ID", ftFloat, 0 },
        { "PAY_DATE", ftDateTime, 0 },
        { "PAY_SUM", ftFloat, 0 },
        { "NOTICE", ftString, 255 },
        { "ACCOUNT_NO", ftString, 15 },
        { "CUST_CODE", ftString, 30 },
        { "CUST_DESCR", ftString, 60 },
        { "DEBT_SUM", ftFloat, 0 },
        { "CUST_STATE_DESCR", ftString, 60 },
        { "STREET_NAME", ftString, 40 },
        { "HOUSE_INFO", ftString, 100 },
        { "SERV_DESCR", ftString, 60 },
    };
    for (const FieldSpec &spec : data)
        addField(cds, spec);
    for (const char *key : { "PAY_DOC_ID", "CUSTOMER_ID", "PAYMENT_ID" })
        field(cds, key)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    field(cds, "PAY_SUM")->SetDisplayFormat(QStringLiteral("### ### ### ##0.##"));
    addField(cds, { "C_REC_NO", ftInteger, 0 }, fkCalculated);
    cds->OnCalcFields.add([](TDataSet *ds) { field(ds, "C_REC_NO")->SetValue(ds->RecNo()); });
    cds->OnNewRecord.add([this](TDataSet *) { PaymentNewRecord(); });
    cds->BeforePost.add([this](TDataSet *) { PaymentBeforePost(); });
    cds->BeforeDelete.add([this](TDataSet *) { PaymentBeforeDelete(); });
    // Every posted or deleted payment is applied together with its customer's queue rows (StorePaymentChange),
    // so the update rule of the other lists, which commits the apply on its own, is not used here.
    cds->AfterPost.add([this](TDataSet *) { PaymentAfterPost(); });
    cds->AfterDelete.add([this](TDataSet *) { PaymentAfterDelete(); });
    cds->BeforeClose.add([](TDataSet *ds) {
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    });
    cds->OnReconcileError = [](TClientDataSet *, const EReconcileError &e, TUpdateKind kind, TReconcileAction &action) {
        ReportReconcileError(
            QStringLiteral("TfrmPayDoc.cdsPayDocPaymentReconcileError"), kind, e.message(), e.Context());
        action = raCancel;
    };
    m_dsPayment = std::make_unique<TDataSource>(this);
    m_dsPayment->setObjectName(QStringLiteral("dsPayDocPayment"));
    m_dsPayment->SetDataSet(cds);
}

QString TPayDocData::PeriodText() const
{
    return m_periodText.isNull() ? PeriodCaption(SelectionPeriodFrom, SelectionPeriodTo) : m_periodText;
}

void TPayDocData::SetPeriodParams()
{
    m_periodText = PeriodCaption(SelectionPeriodFrom, SelectionPeriodTo);
    m_payDoc->Params().ParamByName(QStringLiteral("P_DATE_FROM")).SetValue(dayOf(SelectionPeriodFrom));
    // The period's last day counts whole: the statement takes the day after it as an open end.
    m_payDoc->Params().ParamByName(QStringLiteral("P_DATE_TO")).SetValue(dayOf(SelectionPeriodTo.addDays(1)));
}

void TPayDocData::OpenDocuments()
{
    m_payDoc->Close();
    SetPeriodParams();
    m_payDoc->Open();
}

bool TPayDocData::DeleteDocument(QString &refusal)
{
    TKyv_ClientDataSet *docs = m_payDoc.get();
    if (!DMR || !docs->Active() || docs->IsEmpty())
        return false;
    const QVariant id = field(docs, "PAY_DOC_ID")->Value();
    if (!DMR->DeletePayDoc(id)) {
        refusal = DMR->LastCommandError();
        return false;
    }
    // The list stands on the row after the deleted one, or on the one before at the end.
    docs->Next();
    if (docs->Eof())
        docs->Prior();
    const QVariant next = field(docs, "PAY_DOC_ID")->Value();
    docs->Close();
    docs->Open();
    if (!isNullValue(next) && next.toDouble() != id.toDouble())
        docs->Locate(QStringLiteral("PAY_DOC_ID"), next);
    return true;
}

void TPayDocData::ApplyChannelFilter(bool on, const QVariant &channelId)
{
    const bool filtered = on && !isNullValue(channelId);
    m_payDoc->SetFilter(
        filtered ? QStringLiteral("PAYSOURCE_ID=") + QString::number(channelId.toLongLong()) : QString());
    m_payDoc->SetFiltered(filtered);
    if (m_payDoc->Active())
        m_payDoc->First();
}

void TPayDocData::OpenPayments()
{
    m_payment->Close();
    m_payment->Params()
        .ParamByName(QStringLiteral("p1"))
        .SetValue(
            m_payDoc->Active() && !m_payDoc->IsEmpty() ? field(m_payDoc.get(), "PAY_DOC_ID")->Value() : QVariant(-1));
    const quint64 start = Services::clock()->tickCount();
    m_payment->Open();
    try {
        if (m_payment->IndexDefs().IndexOf(QStringLiteral("iPAYMENT_ID")) < 0)
            m_payment->AddIndex(QStringLiteral("iPAYMENT_ID"), QStringLiteral("PAYMENT_ID"));
        m_payment->SetIndexName(QStringLiteral("iPAYMENT_ID"));
    } catch (const std::exception &) {
        if (IsDebugMode())
            SendToEventMonitor(QStringLiteral("Ошибка создания индекса iPAYMENT_ID"));
    }
    if (IsDebugMode())
        SendToEventMonitor(QStringLiteral("Выбрано ") + QString::number(m_payment->RecordCount())
            + QStringLiteral(" зап. из cdsPayDocPayment. За ")
            + QString::number(double(Services::clock()->tickCount() - start) / 1000.0) + QStringLiteral(" с."));
}

void TPayDocData::OpenPayerLists()
{
    if (!m_payers->Active())
        m_payers->Open();
    if (!m_kinds->Active())
        m_kinds->Open();
}

void TPayDocData::ClosePayments()
{
    if (m_payment->State() == dsEdit || m_payment->State() == dsInsert)
        m_payment->Cancel();
    m_payment->Close();
    m_payers->Close();
    m_kinds->Close();
}

void TPayDocData::CloseAll()
{
    if (!m_payDoc)
        return;
    for (TDataSet *ds : { static_cast<TDataSet *>(m_payment.get()), static_cast<TDataSet *>(m_payDoc.get()) })
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
    ClosePayments();
    m_payDoc->Close();
    m_sources->Close();
}

void TPayDocData::ReadDefaultSum()
{
    try {
        TDataSet *temp = m_dm ? m_dm->mdTempCFG() : nullptr;
        const bool hasDay = temp && temp->Active() && !temp->IsEmpty() && !field(temp, "WORK_DATE")->IsNull();
        m_defaults.defaultSum = hasDay ? m_dm->GetFirstSubscrPaySum(WorkDay().date()) : 0;
    } catch (const std::exception &) {
        m_defaults.defaultSum = 0;
    }
}

void TPayDocData::DocumentNewRecord()
{
    TDataSet *ds = m_payDoc.get();
    field(ds, "PAY_DOC_ID")->SetValue(m_dm->GetNextNo(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC")));
    // No channel yet: 0 is the registers' own, which the user would read as chosen.
    field(ds, "PAYSOURCE_ID")->SetValue(QVariant());
    field(ds, "PAY_DOC_DATE")->SetValue(WorkDay());
    field(ds, "PAY_DOC_SUM")->SetValue(0.0);
}

void TPayDocData::DocumentBeforePost()
{
    TDataSet *ds = m_payDoc.get();
    QString error = PayDocHeaderError(field(ds, "PAY_DOC_NO")->AsString());
    if (error.isEmpty())
        error = PayDocDateError(field(ds, "PAY_DOC_DATE")->Value());
    if (error.isEmpty())
        error = PaySourceError(m_dm, field(ds, "PAYSOURCE_ID")->Value(), field(ds, "PAYSOURCE_ID")->OldValue());
    if (error.isEmpty())
        error = PayDocSumError(field(ds, "PAY_DOC_SUM")->Value());
    if (!error.isEmpty())
        throw EDatabaseError(error);
    const QVariant date = field(ds, "PAY_DOC_DATE")->Value();
    if (!isNullValue(date) && WidenPeriodFor(date.toDateTime().date(), SelectionPeriodFrom, SelectionPeriodTo)) {
        SetPeriodParams();
        PeriodWidened = true;
    }
    HoldChosenPaySource();
}

void TPayDocData::HoldChosenPaySource()
{
    TDataSet *ds = m_payDoc.get();
    TField *source = field(ds, "PAYSOURCE_ID");
    // A document that keeps its source names it already, which its deletion counts.
    const QVariant before = source->OldValue();
    if (!DMR
        || (ds->State() != dsInsert && !isNullValue(before) && before.toLongLong() == source->Value().toLongLong()))
        return;
    // The source was in the guide when it was checked; another workplace may have deleted it since, and a document
    // stored under it would be missing from every list that finds payments through their source. It is looked for
    // again in the transaction that stores the document (the update rule's apply commits it), and held there against
    // its deletion.
    TADOConnection *db = DMR->dbConnection();
    const bool own = !db->InTransaction();
    DMR->StartTransactionIfNone();
    try {
        DMR->RequirePaySource(source->Value());
    } catch (...) {
        if (own && db->InTransaction())
            db->RollbackTrans();
        throw;
    }
}

void TPayDocData::DocumentCalcFields()
{
    TDataSet *ds = m_payDoc.get();
    try {
        const TPayDocCommission c = PayDocCommission(
            field(ds, "PAY_DOC_SUM")->AsFloat(), field(ds, "L_LEAK_PRC")->AsFloat(), field(ds, "L_TAX_PRC")->AsFloat());
        field(ds, "C_SUM_LEAK_TAX")->SetValue(c.leakTax);
        field(ds, "C_SUM_TAX")->SetValue(c.tax);
        field(ds, "C_SUM_LEAK")->SetValue(c.leak);
    } catch (const std::exception &) {
        // A value that is no number leaves the commission unset.
    }
}

void TPayDocData::PaymentNewRecord()
{
    TDataSet *ds = m_payment.get();
    field(ds, "PAYMENT_ID")->SetValue(m_dm->GetNextNo(QStringLiteral("PAYMENT_ID"), QStringLiteral("ZOLT.PAYMENT")));
    field(ds, "PAY_DOC_ID")->SetValue(field(m_payDoc.get(), "PAY_DOC_ID")->Value());
    field(ds, "PAY_DATE")->SetValue(WorkDay());
    field(ds, "CUSTOMER_ID")->SetValue(m_defaults.customerId);
    field(ds, "SERV_ID")->SetValue(m_defaults.servId);
    field(ds, "PAY_SUM")->SetValue(m_defaults.sum());
}

void TPayDocData::PaymentBeforePost()
{
    TDataSet *ds = m_payment.get();
    QString message;
    if (CheckPaymentValues(field(ds, "CUSTOMER_ID")->Value(), field(ds, "PAY_DATE")->Value(),
            field(ds, "PAY_SUM")->Value(), field(ds, "SERV_ID")->Value(), message)
        != TPaymentField::None)
        throw EDatabaseError(message);
    // A payment typed, corrected or moved in a closed month recalculates it: a post on leaving the row asks as the
    // window's own commands do; "Нет" writes nothing and keeps the row as typed.
    if (!ClosedMonthsAnswer && (ds->State() == dsInsert || ds->Modified())) {
        TClosedMonthsAnswer answer;
        if (!ConfirmClosedMonths(DatesOfChangedRow(ds, QStringLiteral("PAY_DATE")), answer))
            throw EClosedMonthsDeclined();
        ClosedMonthsAnswer = answer;
    }
}

bool TPayDocData::StorePaymentChange(const QVariant &paymentId)
{
    TKyv_ClientDataSet *cds = m_payment.get();
    const std::optional<TClosedMonthsAnswer> answer = std::exchange(ClosedMonthsAnswer, std::nullopt);
    if (cds->ChangeCount() == 0 || !DMR)
        return true;
    int refused = 0;
    // The customer a posted row pays (a deleted row names no one any longer), read before the rows are applied.
    const bool inserted = cds->UpdateStatus() == usInserted;
    const bool posted = inserted || cds->UpdateStatus() == usModified;
    const QVariant customer = posted ? field(cds, "CUSTOMER_ID")->Value() : QVariant();
    const QVariant document = posted ? field(cds, "PAY_DOC_ID")->Value() : QVariant();
    // A payer picked in the window is named by the payers' list: the row reads its account only once stored.
    QString account = posted ? field(cds, "ACCOUNT_NO")->AsString().trimmed() : QString();
    if (account.isEmpty() && !isNullValue(customer) && m_payers->Active())
        account = m_payers->Lookup(QStringLiteral("CUSTOMER_ID"), customer, QStringLiteral("C_ACCOUNT_NO"))
                      .toString()
                      .trimmed();
    if (DMR->runOwnTransaction([&] {
            // A payment of a document another workplace has deleted meanwhile would be shown in no document.
            if (!isNullValue(document))
                DMR->RequirePayDoc(document);
            RetakeNewKey(cds, "PAYMENT_ID", QStringLiteral("ZOLT.PAYMENT"));
            // A new row's key is the one it was given just now.
            const QVariant id = posted ? field(cds, "PAYMENT_ID")->Value() : paymentId;
            // A new row holds nothing yet, and a deleted one nothing afterwards.
            QVariant oldCustomer, oldDate, newCustomer, newDate;
            if (!inserted && !isNullValue(id))
                StoredPayment(id, oldCustomer, oldDate);
            if (answer)
                RequireClosedMonthsAnswered(*DMR, *answer);
            refused = cds->ApplyUpdates(-1);
            // A refused row has been reported and taken back; the queue rows are not written for it.
            if (refused > 0)
                throw EDatabaseError(QStringLiteral("cdsPayDocPayment: платеж не принят базой данных"));
            if (posted && !isNullValue(id))
                StoredPayment(id, newCustomer, newDate);
            // Our engines keep no payment trigger: the queue is what brings the debts up to date.
            if (m_dm->GetDbmsKind() != 1)
                QueuePaymentChange(m_dm, oldCustomer, oldDate, newCustomer, newDate);
            // A payment typed for a customer another workplace has deleted meanwhile would reach no debt (after the
            // queue rows, in the order the queue's worker takes them).
            if (!isNullValue(customer))
                DMR->RequireCustomer(customer, account);
        })) {
        TellCustDebtChanged();
        return true;
    }
    if (refused == 0) {
        // The payment went in but its queue row did not: both went back, and the list shows what is stored.
        Services::messages()->error(QStringLiteral("Платеж не записан\r") + DMR->LastCommandError());
        // Refused before it was applied (its document gone), the row is still pending: it is taken back first.
        if (cds->ChangeCount() > 0)
            cds->CancelUpdates();
        cds->Refresh();
    }
    return false;
}

void TPayDocData::RetakeNewKey(TKyv_ClientDataSet *rows, const char *keyField, const QString &table)
{
    if (!DMR)
        return;
    RetakeNewRowKey(*DMR, rows, QString::fromLatin1(keyField), table, m_retakingKey);
}

void TPayDocData::PaymentAfterPost()
{
    if (m_retakingKey)
        return;
    TDataSet *ds = m_payment.get();
    m_defaults.customerId = field(ds, "CUSTOMER_ID")->Value();
    m_defaults.servId = field(ds, "SERV_ID")->Value();
    m_defaults.lastSum = field(ds, "PAY_SUM")->AsFloat();
    PaymentsChanged = true;
    if (!StorePaymentChange(field(ds, "PAYMENT_ID")->Value()))
        return;
    try {
        m_payment->RefreshRecord();
    } catch (const std::exception &) {
        // The row stays as it was posted when it cannot be read again.
    }
}

void TPayDocData::PaymentBeforeDelete()
{
    m_deletedPayment = field(m_payment.get(), "PAYMENT_ID")->Value();
    PaymentsChanged = true;
}

void TPayDocData::PaymentAfterDelete()
{
    StorePaymentChange(std::exchange(m_deletedPayment, QVariant()));
}
