/*
 * Builds the data module the windows work through: a table of providers, each with its server
 * dataset and update table, the client datasets for the configuration row, the user row, the area
 * lists and two reports, and an in-memory filter record. An edit flows from a client dataset
 * through its provider to the server dataset; InstallUpdateRule applies and commits it after each
 * post or delete, and sends each refused change to ReportReconcileError, which goes to the
 * registered sink or the platform log. The configuration row's handlers cache its initialisation
 * and open-month dates and react to changes of either, or of the debt mode, through TDMR.
 * Providers must exist before any client dataset, since MakeClient looks them up by name; most
 * other methods hand their work to m_dmr.
 */
#include "dmuDM.h"

#include "ConfigChanges.h"
#include "DatabaseError.h"
#include "DbSchema.h"
#include "Exceptions.h"
#include "Formats.h"
#include "Hook.h"
#include "LogSink.h"
#include "MoneyRule.h"
#include "Periods.h"
#include "Services.h"
#include "dmuRDM.h"

#include <QCoreApplication>
#include <QDir>

// The first TDM constructed sets this and its destructor clears it; a later instance leaves it
// pointing at the first.
TDM *DM = nullptr;

// ---- Hooks

namespace {

// A function-local static, so the hook exists on first use whatever order the program's statics
// are built in; closeApplication below works the same way.
Hook<ReconcileErrorSink> &reconcileSink()
{
    static Hook<ReconcileErrorSink> hook;
    return hook;
}

Hook<CloseApplicationHook> &closeApplication()
{
    static Hook<CloseApplicationHook> hook;
    return hook;
}

} // namespace

// The value returned is whatever the hook's exchange gives back for the sink it replaces.
ReconcileErrorSink setReconcileErrorSink(ReconcileErrorSink sink)
{
    return reconcileSink().exchange(std::move(sink));
}

CloseApplicationHook setCloseApplicationHook(CloseApplicationHook hook)
{
    return closeApplication().exchange(std::move(hook));
}

// With a sink installed only the sink hears of the error; without one it goes to the platform log
// as one line, the dataset name, a colon, the message, a space and the context.
void ReportReconcileError(const QString &dataSetName, TUpdateKind kind, const QString &message,
                          const QString &context)
{
    if (const ReconcileErrorSink sink = reconcileSink().get()) {
        sink(dataSetName, kind, message, context);
        return;
    }
    platformLog(LogKind::Error, dataSetName + QStringLiteral(": ") + message + QLatin1Char(' ') + context);
}

// ---- Providers

namespace {

// One row of the table below: CreateProviders makes a provider for each row, a server dataset when
// dataSet is set, and a table-name callback plus a "select *" command when table is set.
struct ProviderSpec
{
    const char *provider;
    const char *dataSet; // the server dataset; null for a provider without one
    TProviderOptions options;
    const char *table;   // the update table without its schema; null for a read-only list
    TUpdateMode mode;
};

// Short names so that each row of the table fits on one line; the options combine as bit flags, as
// in AR | CT.
constexpr TProviderOptions AR = poAutoRefresh;
constexpr TProviderOptions CT = poAllowCommandText;

// The update tables and options are fixed; the lists' queries are their windows' command texts, so every list
// accepts its client's text. An edit is written only over what its window read: of two workplaces changing one
// field the later is refused, naming what the earlier stored, rather than silently undoing it.
const ProviderSpec specs[] = {
    {"dspMainCFG", "odsMainCFG", AR, "MAIN_CFG", upWhereChanged},
    {"dspCompany", "odsCompany", CT, "COMPANY", upWhereChanged},
    {"dspArea", "odsArea", CT, "AREA", upWhereChanged},
    {"dspStreet", "odsStreet", CT, "STREET", upWhereChanged},
    {"dspHouse", "odsHouse", CT, "HOUSE", upWhereChanged},
    {"dspAppUser", "odsAppUser", AR | CT, "APP_USER", upWhereChanged},
    {"dspAppUsers", "odsAppUsers", AR, "APP_USER", upWhereChanged},
    {"dspCustomer", "odsCustomer", AR | CT, "CUSTOMER", upWhereChanged},
    {"dspServ", "odsServ", AR | CT, "SERV", upWhereChanged},
    {"dspTarif", "odsTarif", AR | CT, "TARIF", upWhereChanged},
    {"dspCustSingleServ", "odsCustSingleServ", AR | CT, "SINGLE_SERV", upWhereChanged},
    {"dspPayDoc", "odsPayDoc", AR, "PAY_DOC", upWhereChanged},
    {"dspCustPayment", nullptr, AR | CT, "PAYMENT", upWhereChanged},
    {"dspPayDocPayment", "odsPayDocPayment", AR | CT, "PAYMENT", upWhereChanged},
    {"dspPayDocPaymType", "odsPayDocPaymType", AR | CT, "PAY_TYPE", upWhereChanged},
    {"dspCustSubscrServ", "odsCustSubscrServ", AR | CT, "SUBSCR_SERV", upWhereChanged},
    {"dspCustSubscrServHist", "odsCustSubscrServHist", AR | CT, "SUBSCR_HIST", upWhereChanged},
    {"dspCustDiscFactor", "odsCustDiscFactor", AR | CT, "DISCOUNT_FACTOR", upWhereChanged},
    {"dspPaySource", "odsPaySource", AR | CT, "PAYSOURCE", upWhereChanged},
    {"dspSubArea", "rdsSubArea", CT, "SUBAREA", upWhereChanged},
    {"dspCust_Prop", "odsCust_Prop", 0, "CUST_PROP", upWhereChanged},
    {"dspCustLetter", "odsCustLetter", AR, "CustLetter", upWhereChanged},
    {"dspSmartCard", "odsSmartCard", CT, "SMARTCARD", upWhereChanged},
    {"dspCustSmartCards", "rdsCustSmartCards", AR, "CUSTOMER_SMARTCARDS", upWhereChanged},
    {"dspDTVProvider", "odsDTVProvider", AR, "DTV_PROVIDER", upWhereChanged},
    {"dspServicePackage", "rdsServicePackage", CT, "SERV_PACKAGE", upWhereChanged},
    {"dspLocation", "odsLocation", CT, "LOCATION", upWhereChanged},
    {"dspCustSingleService", "odsCustSingleService", AR | CT, "CUSTOMER_SERVICE", upWhereChanged},
    {"dspSingleServiceTarif", "odsSingleServiceTarif", AR | CT, "SINGLE_SERVICE_TARIF", upWhereChanged},
    {"dspCustDoc", "odsCustDoc", AR | CT, "CUST_DOC", upWhereChanged},
    // Lists without an update table.
    {"dspHouseStreetLookUp", "odsHouseStreetLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspStreetList", "odsStreetList", CT, nullptr, upWhereKeyOnly},
    {"dspCustFiltStreetLookup", "odsCustFiltStreetLookup", CT, nullptr, upWhereKeyOnly},
    {"dspCustFiltHouseNoLookup", "odsCustFiltHouseNoLookup", CT, nullptr, upWhereKeyOnly},
    {"dspSingleServLookUp", "odsSingleServLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspPaymentPayTypeLookUp", "odsPaymentPayTypeLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspPaymentPayDoclookUp", "odsPaymentPayDoclookUp", CT, nullptr, upWhereKeyOnly},
    {"dspSubscrServLookUp", "odsSubscrServLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspPayDocPaymCustInfo", "odsPayDocPaymCustInfo", CT, nullptr, upWhereKeyOnly},
    {"dspCustSingleservTarif", "odsCustSingleservTarif", CT, nullptr, upWhereKeyOnly},
    {"dspHouseQActCustLookup", "odsHouseQActCustLookup", CT, nullptr, upWhereKeyOnly},
    {"dspHouseQCustLookup", "odsHouseQCustLookup", CT, nullptr, upWhereKeyOnly},
    {"dspCustSubscrServHistDisactLookUp", "odsCustSubscrServHistDisactLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspCustSubscrServHistActLookUp", "odsCustSubscrServHistActLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspRepNewActivCustomers", "odsRepNewActivCustomers", CT, nullptr, upWhereAll},
    {"dspMainState", "odsMainState", CT, nullptr, upWhereAll},
    {"dspTemp", "odsTemp", CT | poReadOnly, nullptr, upWhereAll},
    {"dspHouseAreaLookUp", "odsHouseAreaLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspAreaList", "odsAreaList", CT, nullptr, upWhereKeyOnly},
    {"dspCustPayments", "odsCustPayments", CT, nullptr, upWhereKeyOnly},
    {"dspCustPaymentsSourceList", "odsCustPaymentsSourceList", CT, nullptr, upWhereKeyOnly},
    {"dspTmpCustBalance", "odsTmpCustBalance", CT, nullptr, upWhereKeyOnly},
    {"dspReportServList", "rdsReportServList", CT, nullptr, upWhereKeyOnly},
    {"dspReportPaymentsByServ", "rdsReportPaymentsByServ", CT, nullptr, upWhereKeyOnly},
    {"dspCustSummons", "rdsCustSummons", CT, nullptr, upWhereKeyOnly},
    {"dspCustPayAccount", "rdsCustPayAccount", CT, nullptr, upWhereKeyOnly},
    {"dspHouseSubAreaLookUp", "odsHouseSubAreaLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspSubAreaList", "odsSubAreaList", CT, nullptr, upWhereKeyOnly},
    {"dspCustActLookUp", "odsCustActLookUp", CT, nullptr, upWhereKeyOnly},
    {"dspCustDisactLookUp", "odsCustDisactLookUp", CT, nullptr, upWhereKeyOnly},
};

// The key of an update table, for the provider's where clause; empty for a table the schema does not know.
QString keyFieldsOf(const QString &table)
{
    // The name matches without regard to case and the first table found wins; a two-column key of
    // A and B comes back as "A;B", and an unknown table gives an empty key.
    for (const DbSchema::Table &t : DbSchema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t.primaryKey.join(QLatin1Char(';'));
    return {};
}

// Two invalid dates count as the same and an invalid one never equals a valid one, so a date
// cleared or newly set always shows as a change.
bool sameDate(const QDate &a, const QDate &b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

// A null field gives an invalid date; any other value is read as a date-time and its time of day
// dropped, so a stored midnight or noon give the same date.
QDate dateOf(const TField *field)
{
    const QVariant v = field->Value();
    if (isNullValue(v))
        return {};
    return v.toDateTime().date();
}

// A field the dataset declares in code: its column's name, type and width.
struct FieldSpec
{
    // The column's name as the dataset will know it.
    const char *name;
    TFieldType type;
    // The width of a string field; 0 for the other types in the tables below.
    int size;
};

// The field is only created and named here; callers set its kind, flags or lookup before attaching
// it with SetDataSet.
TField *addField(TDataSet *ds, const FieldSpec &spec)
{
    TField *f = CreateField(spec.type, ds);
    f->SetFieldName(QString::fromLatin1(spec.name));
    f->SetSize(spec.size);
    return f;
}

// A local-time midnight, the form in which every date in this file is written into a date-time
// field.
QDateTime atMidnight(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

// CreateProviders runs first: MakeClient finds providers by name, and CreateMainCFG points its
// lookup fields at the company datasets CreateProviders builds.
TDM::TDM(TDMR *dmr, QObject *parent, const QStringList &arguments)
    : QObject(parent)
    , m_dmr(dmr)
{
    CreateProviders();
    CreateMainCFG();
    CreateAppUser();
    // The filters' district and sub-area lists, every row by name: the row 0 of each (no name, or "-") comes first
    // and stands for "any", as the filters read 0. An unnamed row sorts first on both engines.
    MakeClient(m_cdsAreaList, QStringLiteral("cdsAreaList"), QStringLiteral("dspAreaList"))
        ->SetCommandText(QStringLiteral(
            "select AREA_ID, AREA_NAME from ZOLT.AREA order by COALESCE(AREA_NAME, ''), AREA_ID"));
    MakeClient(m_cdsSubAreaList, QStringLiteral("cdsSubAreaList"), QStringLiteral("dspSubAreaList"))
        ->SetCommandText(QStringLiteral(
            "select SUBAREA_ID, SUBAREA_NAME from ZOLT.SUBAREA order by COALESCE(SUBAREA_NAME, ''), SUBAREA_ID"));
    // Both filter lists are only read; a change made in one of them is refused at the dataset
    // rather than sent to its provider.
    for (TKyv_ClientDataSet *list : {m_cdsAreaList.get(), m_cdsSubAreaList.get()})
        list->SetReadOnly(true);
    MakeClient(m_cdsReportServList, QStringLiteral("cdsReportServList"), QStringLiteral("dspReportServList"))
        ->SetReadOnly(true);
    MakeClient(m_cdsReportPaymentsByServ, QStringLiteral("cdsReportPaymentsByServ"),
               QStringLiteral("dspReportPaymentsByServ"))
        ->SetReadOnly(true);
    // The report's three parameters are created with no type; they take one from the values set
    // before each open.
    for (const char *name : {"P_Serv_Id", "PeriodFrom", "PeriodTo"})
        m_cdsReportPaymentsByServ->Params().CreateParam(ftUnknown, QString::fromLatin1(name), ptInput);
    // Builds the filter record and leaves one posted record in it, so the filters can be read
    // before any window opens.
    CreateTempCFG();
    // US English (the platform's layout name of language 9, sub-language 1): the codes and numbers typed first.
    Services::shell()->activateKeyboardLayout(QStringLiteral("00000409"));
    // Index 0, the program itself, is skipped; any "remoteserver" argument, in any case, sets the
    // kind to 0, which makes IsDatabaseConnected false and LogOut skip DbLogOut.
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments[i].compare(QLatin1String("remoteserver"), Qt::CaseInsensitive) == 0)
            m_kindDM = 0;
    // Only the first module becomes the global one.
    if (!DM)
        DM = this;
}

// Closing runs the datasets' BeforeClose handlers, which post an unfinished edit and so apply and
// commit it, while the lookups and TDMR they use still exist.
TDM::~TDM()
{
    CloseClientDataSets();
    if (DM == this)
        DM = nullptr;
}

// Without a TDMR the server datasets and lookups are built with no connection.
void TDM::CreateProviders()
{
    // A provider's options, update mode and table come only from its row; a repeated provider or
    // dataset name would replace the object stored under it.
    for (const ProviderSpec &spec : specs) {
        const QString name = QString::fromLatin1(spec.provider);
        auto provider = std::make_unique<TDataSetProvider>();
        provider->setObjectName(name);
        provider->SetOptions(spec.options);
        provider->SetUpdateMode(spec.mode);
        if (spec.table) {
            const QString table = QStringLiteral("ZOLT.") + QString::fromLatin1(spec.table);
            // The table name is captured by value, so each provider keeps its own after the loop
            // moves on.
            provider->OnGetTableName = [table](TDataSetProvider *, TDataSet *) { return table; };
        }
        if (spec.dataSet) {
            const QString dsName = QString::fromLatin1(spec.dataSet);
            auto ds = std::make_unique<TKyv_ADODataSet>();
            ds->setObjectName(dsName);
            if (m_dmr)
                ds->SetConnection(m_dmr->dbConnection());
            if (spec.table) {
                // A dataset with an update table starts from the whole table and knows its key
                // from the schema; list datasets get their text from their clients.
                ds->SetCommandText(QStringLiteral("select * from ZOLT.") + QString::fromLatin1(spec.table));
                ds->SetUniqueFields(keyFieldsOf(QString::fromLatin1(spec.table)));
            }
            // The provider keeps a plain pointer; the dataset is owned by m_serverDataSets, so it
            // lives as long as this module.
            provider->SetDataSet(ds.get());
            m_serverDataSets[dsName] = std::move(ds);
        }
        m_providers[name] = std::move(provider);
    }
    // The company lookups of the configuration row.
    m_odsCompanyLookUp = std::make_unique<TKyv_ADODataSet>();
    m_odsCompanyLookUp->setObjectName(QStringLiteral("odsCFG_CompanyLookUp"));
    m_odsCompanyLookUp->SetCommandText(
        QStringLiteral("select COMPANY_ID, COMPANY_NAME from ZOLT.COMPANY order by COMPANY_NAME"));
    m_odsCompanyLocationLookup = std::make_unique<TKyv_ADODataSet>();
    m_odsCompanyLocationLookup->setObjectName(QStringLiteral("odsCFG_CompanyLocationLookup"));
    m_odsCompanyLocationLookup->SetCommandText(
        QStringLiteral("select C.COMPANY_ID, CONCAT(trim(LT.LOCATION_TYPE_SHORT), ' ', L.LOCATION_NAME) as LOCATION "
                       "from ZOLT.COMPANY C join ZOLT.LOCATION L on L.LOCATION_ID = C.LOCATION_ID "
                       "left join ZOLT.LOCATION_TYPE LT on LT.LOCATION_TYPE_ID = L.LOCATION_TYPE_ID"));
    if (m_dmr) {
        m_odsCompanyLookUp->SetConnection(m_dmr->dbConnection());
        m_odsCompanyLocationLookup->SetConnection(m_dmr->dbConnection());
    }
}

// An unknown name gives null, and MakeClient passes that null on as the client's provider.
TDataSetProvider *TDM::Provider(const QString &name) const
{
    const auto it = m_providers.find(name);
    return it == m_providers.end() ? nullptr : it->second.get();
}

TKyv_ADODataSet *TDM::ServerDataSet(const QString &name) const
{
    const auto it = m_serverDataSets.find(name);
    return it == m_serverDataSets.end() ? nullptr : it->second.get();
}

// One entry for each provider in m_providers, in the order the map yields them.
QStringList TDM::ProviderNames() const
{
    QStringList names;
    for (const auto &[name, provider] : m_providers)
        names << name;
    return names;
}

// Any dataset the holder had before is destroyed; the returned pointer lets the caller chain
// setters on the new one.
TKyv_ClientDataSet *TDM::MakeClient(std::unique_ptr<TKyv_ClientDataSet> &holder, const QString &name,
                                    const QString &providerName)
{
    holder = std::make_unique<TKyv_ClientDataSet>();
    holder->setObjectName(name);
    holder->SetDataProvider(Provider(providerName));
    return holder.get();
}

// A post or delete with pending changes applies them and commits at once, so each edit is stored
// on its own; a null rewriting pointer means always, and while it points at true the changes stay
// in the change log unapplied.
void TDM::InstallUpdateRule(TClientDataSet *dataSet, const QString &label, const bool *rewriting)
{
    auto applyAndCommit = [this, rewriting](TDataSet *ds) {
        auto *cds = static_cast<TClientDataSet *>(ds);
        if (rewriting && *rewriting)
            return;
        // A post that left no change, such as one that altered nothing, commits nothing.
        if (cds->ChangeCount() > 0) {
            cds->ApplyUpdates(-1);
            CommitWork();
        }
    };
    dataSet->AfterPost.add(applyAndCommit);
    dataSet->AfterDelete.add(applyAndCommit);
    // Closing over an unfinished edit or insert posts it, and the post applies and commits through
    // the handler above, so closing a window keeps what was typed.
    dataSet->BeforeClose.add([](TDataSet *ds) {
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    });
    // Every refused change is reported under the label and cancelled, so it is dropped from the
    // change log rather than retried.
    dataSet->OnReconcileError = [label](TClientDataSet *, const EReconcileError &e, TUpdateKind kind,
                                        TReconcileAction &action) {
        ReportReconcileError(label, kind, e.message(), e.Context());
        action = raCancel;
    };
}

// ---- The configuration row

void TDM::CreateMainCFG()
{
    // The configuration row's client; its fields are declared in code, below, rather than taken
    // from the server.
    TKyv_ClientDataSet *cds = MakeClient(m_cdsMainCFG, QStringLiteral("cdsMainCFG"), QStringLiteral("dspMainCFG"));
    static const FieldSpec fields[] = {
        {"CFG_ID", ftFloat, 0},          {"COMPANY_ID", ftFloat, 0},     {"INIT_DATE", ftDateTime, 0},
        {"ACC_DATE", ftDateTime, 0},     {"ACC_DAY", ftFloat, 0},        {"WORK_PERIOD", ftDateTime, 0},
        {"CUSTVALIDSUM", ftFloat, 0},    {"DEBTMODE", ftFloat, 0},       {"VERSION_NO", ftFloat, 0},
        {"REPORT_LOCALE", ftFloat, 0},   {"COMPANY_NAME", ftString, 120}, {"UNN", ftString, 20},
        {"OKPO", ftString, 20},          {"LICENSETYPE", ftString, 40},  {"LICENSE_NO", ftString, 60},
        {"ADRESSCOUNTRY", ftString, 40}, {"ADRESS", ftString, 60},       {"ADRESSSTREET", ftString, 60},
        {"ADRESSHOUSE", ftString, 20},   {"TAX_CODE", ftString, 30},     {"BANK_NAME", ftString, 120},
        {"BANK_CODE", ftString, 9},      {"PHONE", ftString, 20},        {"FAX", ftString, 20},
        {"DIRECT_PROF", ftString, 20},   {"DIRECT_FIO", ftString, 60},
    };
    for (const FieldSpec &spec : fields) {
        TField *f = addField(cds, spec);
        // The company's columns and the computed month come with the row but are never written or re-read.
        if (!DbSchema::table(QStringLiteral("MAIN_CFG")).column(f->FieldName()))
            f->SetProviderFlags(0);
        f->SetDataSet(cds);
    }
    // A display field that takes the value of result from dataSet by matching the row's
    // COMPANY_ID.
    struct LookupSpec
    {
        const char *name;
        TDataSet *dataSet;
        const char *result;
        int size;
    };
    // Both lookups read the row's COMPANY_ID; the second shows the location type's short name and
    // the location's name joined by a space.
    const LookupSpec lookups[] = {{"L_COMPANY_NAME", m_odsCompanyLookUp.get(), "COMPANY_NAME", 120},
                                  {"L_COMPANY_LOCATION", m_odsCompanyLocationLookup.get(), "LOCATION", 51}};
    for (const LookupSpec &spec : lookups) {
        TField *f = addField(cds, {spec.name, ftString, spec.size});
        f->SetFieldKind(fkLookup);
        f->SetKeyFields(QStringLiteral("COMPANY_ID"));
        f->SetLookupDataSet(spec.dataSet);
        f->SetLookupKeyFields(QStringLiteral("COMPANY_ID"));
        f->SetLookupResultField(QString::fromLatin1(spec.result));
        f->SetDataSet(cds);
    }

    // No rewriting flag is given, so every post and delete of the row is applied and committed at
    // once.
    InstallUpdateRule(cds, QStringLiteral("TDM.cdsMainCFGReconcileError"));
    // The text is built at each open because the engine is only known from the connection; both
    // forms give the first day of the next month, so an open month in March shows April's first as
    // WORK_PERIOD.
    cds->BeforeOpen.add([this](TDataSet *) {
        // The month after the open one, in the engine's own date arithmetic.
        const bool sqlite = m_dmr && m_dmr->dbConnection()->SqlDialect()
                            && m_dmr->dbConnection()->SqlDialect()->engine() == Dialect::Engine::SQLite;
        const QString workPeriod = sqlite ? QStringLiteral("datetime(M.ACC_DATE, 'start of month', '+1 month')")
                                          : QStringLiteral("(date_trunc('month', M.ACC_DATE) + interval '1 month')");
        ServerDataSet(QStringLiteral("odsMainCFG"))
            ->SetCommandText(QStringLiteral(
                                 "select M.CFG_ID, M.COMPANY_ID, M.INIT_DATE, M.ACC_DATE, M.ACC_DAY, %1 as WORK_PERIOD, "
                                 "M.CUSTVALIDSUM, M.DEBTMODE, M.VERSION_NO, M.REPORT_LOCALE, C.COMPANY_NAME, C.UNN, "
                                 "C.OKPO, C.LICENSETYPE, C.LICENSE_NO, C.ADRESSCOUNTRY, C.ADRESS, C.ADRESSSTREET, "
                                 "C.ADRESSHOUSE, C.TAX_CODE, C.BANK_NAME, C.BANK_CODE, C.PHONE, C.FAX, C.DIRECT_PROF, "
                                 "C.DIRECT_FIO from ZOLT.MAIN_CFG M left join ZOLT.COMPANY C "
                                 "on C.COMPANY_ID = M.COMPANY_ID")
                                 .arg(workPeriod));
        // The lookups are reopened with the row, so a company renamed since the last open shows
        // its new name.
        m_odsCompanyLookUp->Close();
        m_odsCompanyLookUp->Open();
        m_odsCompanyLocationLookup->Close();
        m_odsCompanyLocationLookup->Open();
    });
    // The cached dates are the ones MainCFGBeforePost and MainCFGAfterPost compare a new row
    // against.
    cds->AfterOpen.add([this](TDataSet *ds) {
        m_initDate = dateOf(ds->FieldByName(QStringLiteral("INIT_DATE")));
        m_accDate = dateOf(ds->FieldByName(QStringLiteral("ACC_DATE")));
    });
    // A new row takes the next free CFG_ID, company 0, day 10, debt mode 0 and a valid sum of 0;
    // CreateDefaultMainCFG overwrites the company and the sum.
    cds->OnNewRecord.add([this](TDataSet *ds) {
        ds->FieldByName(QStringLiteral("CFG_ID"))->SetValue(GetNextNo(QStringLiteral("CFG_ID"),
                                                                      QStringLiteral("ZOLT.MAIN_CFG")));
        ds->FieldByName(QStringLiteral("COMPANY_ID"))->SetValue(0);
        ds->FieldByName(QStringLiteral("ACC_DAY"))->SetValue(10);
        ds->FieldByName(QStringLiteral("DEBTMODE"))->SetValue(0);
        ds->FieldByName(QStringLiteral("CUSTVALIDSUM"))->SetValue(0);
    });
    // A changed debt mode is stored with every customer queued, before the update rule would store it alone.
    cds->AfterPost.addFirst([this](TDataSet *ds) {
        auto *cfg = static_cast<TClientDataSet *>(ds);
        const TField *mode = ds->FieldByName(QStringLiteral("DEBTMODE"));
        // Only a stored row whose debt mode really changed goes on: a null old value reads as 0,
        // so a null turned into 0 stores nothing, while 0 turned into 1 does.
        if (!m_dmr || cfg->ChangeCount() == 0 || cfg->UpdateStatus() != usModified
            || mode->AsInteger() == (isNullValue(mode->OldValue()) ? 0 : mode->OldValue().toInt()))
            return;
        StoreDebtModeChange(*m_dmr, *cfg, mode->AsInteger());
    });
    // Runs inside Post before the row is stored, so a date it corrects or an exception it throws
    // decides what, if anything, is stored.
    cds->BeforePost.add([this](TDataSet *) { MainCFGBeforePost(); });
    // Added after InstallUpdateRule's handler, so it runs after the row has been applied and
    // committed.
    cds->AfterPost.add([this](TDataSet *) { MainCFGAfterPost(); });
    // The lookups live only as long as the row is open.
    cds->AfterClose.add([this](TDataSet *) {
        m_odsCompanyLookUp->Close();
        m_odsCompanyLocationLookup->Close();
    });
}

// Works on the row as it is about to be posted, against the dates cached at the last open or post.
void TDM::MainCFGBeforePost()
{
    TField *init = m_cdsMainCFG->FieldByName(QStringLiteral("INIT_DATE"));
    TField *acc = m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE"));
    QDate initDate = dateOf(init);
    // A date cleared is no new initialisation date: taken as one, it threw every calculation away and left the
    // database without the date every recalculation starts from.
    if (!initDate.isValid() && m_initDate.isValid())
        throw EDatabaseError(QStringLiteral("Не введена дата инициализации"));
    // A date inside a month becomes its first day and is written back, so the 15th is stored as
    // the 1st of the same month.
    if (initDate.isValid() && initDate.day() != 1) {
        initDate = StartOfMonth(initDate);
        init->SetValue(atMidnight(initDate));
    }
    // Every balance goes with the old date, and every closed month opens again: asked first, as the reset asks;
    // "Нет" leaves the date, and with it every calculation, as stored.
    if (initDate.isValid() && m_initDate.isValid() && !sameDate(initDate, m_initDate) && m_dmr) {
        const QString question = InitDateChangeQuestion(*m_dmr, m_initDate, initDate, m_dmr->AccDate());
        if (!question.isEmpty() && !Services::messages()->confirm(question, mbNo)) {
            initDate = m_initDate;
            init->SetValue(atMidnight(initDate));
        }
    }
    // The open month follows the initialisation date: it is set to it whenever it is empty or that
    // date changed, and to the first of today's month when there is no initialisation date.
    if (isNullValue(acc->Value()) || !sameDate(initDate, m_initDate))
        acc->SetValue(atMidnight(initDate.isValid() ? initDate : StartOfMonth(Services::clock()->today())));
}

// Refreshes the cached dates after a stored row and, when the initialisation date changed, throws
// the old calculation away.
void TDM::MainCFGAfterPost()
{
    // The update rule has applied and committed the row already.
    const QDate openBefore = m_accDate;
    m_accDate = dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE")));
    const QDate initDate = dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("INIT_DATE")));
    // An unchanged initialisation date needs nothing more than the refreshed open month.
    if (sameDate(initDate, m_initDate))
        return;
    const QDate initBefore = m_initDate;
    m_initDate = initDate;
    // A row that had no initialisation date has no calculation to throw away (the first connect writes one).
    if (!initBefore.isValid())
        return;
    // A reset that failed has shown its error and changed no balance; the row stored already names the new date,
    // from which no balance was worked: its dates go back to those the balances were worked from. The reset opens
    // the month of the new date itself: nothing is left for a rollback to open.
    if (!m_dmr->RemoveAllCalculation()) {
        // The old dates are written in a transaction of their own, since the row naming the new
        // ones has been committed already.
        m_dmr->runOwnTransaction([&] {
            m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = :P_INIT, ACC_DATE = :P_ACC"),
                { { QStringLiteral("P_INIT"), atMidnight(initBefore) }, { QStringLiteral("P_ACC"), atMidnight(openBefore) } });
        });
        m_initDate = initBefore;
        m_accDate = openBefore;
        // Re-read so the window shows the dates written back rather than the ones posted.
        m_cdsMainCFG->Refresh();
        return;
    }
    // After a successful reset the operator is told what moved, and the application is closed when
    // a close hook is installed.
    Services::messages()->information(InitDateChangedText(initBefore, initDate, openBefore));
    if (const CloseApplicationHook close = closeApplication().get())
        close();
}

// An existing row is left untouched and gives true. Otherwise a row for company 1, opened and
// initialised at the first of the current month, with a valid sum of 1000, is posted: the cached
// initialisation date is invalid then, so no question is asked and no reset runs. Returns whether
// a row now exists.
bool TDM::CreateDefaultMainCFG()
{
    TKyv_ClientDataSet *cfg = m_cdsMainCFG.get();
    if (!cfg->Active())
        cfg->Open();
    if (!cfg->IsEmpty())
        return true;
    const QDateTime first = atMidnight(StartOfMonth(Services::clock()->today()));
    cfg->Append();
    cfg->FieldByName(QStringLiteral("COMPANY_ID"))->SetValue(1);
    cfg->FieldByName(QStringLiteral("INIT_DATE"))->SetValue(first);
    cfg->FieldByName(QStringLiteral("ACC_DATE"))->SetValue(first);
    cfg->FieldByName(QStringLiteral("CUSTVALIDSUM"))->SetValue(1000);
    cfg->Post();
    return !cfg->IsEmpty();
}

// Without a connection, or with no row, the result keeps exists false; reopen forces the row to be
// read again from the server.
TDM::TMainCfg TDM::OpenMainCFG(bool reopen)
{
    TMainCfg cfg;
    if (!IsDatabaseConnected())
        return cfg;
    TKyv_ClientDataSet *ds = m_cdsMainCFG.get();
    if (reopen && ds->Active())
        ds->Close();
    if (!ds->Active())
        ds->Open();
    // Only the first row is read.
    if (ds->RecordCount() > 0) {
        ds->First();
        cfg.exists = true;
        cfg.accDate = ColumnDate(ds->FieldByName(QStringLiteral("ACC_DATE"))->Value());
        cfg.debtMode = DebtMode();
    }
    return cfg;
}

// Applies and commits the row's pending changes, if there are any.
void TDM::ApplyMainCFG()
{
    if (m_cdsMainCFG->ChangeCount() > 0) {
        m_cdsMainCFG->ApplyUpdates(-1);
        CommitWork();
    }
}

// The open month is read from the row at call time, not from the cached date.
void TDM::MarkInvalidCustDebt(const QVariant &customerId, const QVariant &changedDate)
{
    m_dmr->MarkInvalidCustDebt(customerId, changedDate,
                               dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE"))));
}

// Checks the customer's debt over the month from date to that month's end, opening the row first
// so the debt mode and open month can be read.
bool TDM::CheckCustDebtFrom(const QVariant &customerId, const QDate &date)
{
    TScreenCursorScope wait(crHourGlass);
    if (!m_cdsMainCFG->Active())
        m_cdsMainCFG->Open();
    return m_dmr->CheckCustDebt(customerId, DebtMode(), date, EndOfMonth(date),
                                dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE"))));
}

// ---- The user row

void TDM::CreateAppUser()
{
    // The logged-in user's own row, selected by its id.
    TKyv_ClientDataSet *cds = MakeClient(m_cdsAppUser, QStringLiteral("cdsAppUser"), QStringLiteral("dspAppUser"));
    cds->SetCommandText(QStringLiteral("select * from ZOLT.APP_USER where USER_ID = :USER_ID"));
    cds->Params().CreateParam(ftFloat, QStringLiteral("USER_ID"), ptInput);
    // The id is set at each open, so opening after Login reads the user who logged in.
    cds->BeforeOpen.add([this](TDataSet *ds) { ds->Params().ParamByName(QStringLiteral("USER_ID")).SetValue(m_userId); });
    // No window edits the row: a change is only committed.
    auto commit = [this](TDataSet *ds) {
        // A failed commit is only logged; the change stays where ApplyUpdates is not called.
        if (static_cast<TClientDataSet *>(ds)->ChangeCount() > 0 && !CommitWork())
            platformLog(LogKind::Error, QStringLiteral("cdsAppUser: commit failed"));
    };
    cds->AfterPost.add(commit);
    cds->AfterDelete.add(commit);
    // The same report-and-cancel rule as InstallUpdateRule, under this dataset's own label.
    cds->OnReconcileError = [](TClientDataSet *, const EReconcileError &e, TUpdateKind kind,
                               TReconcileAction &action) {
        ReportReconcileError(QStringLiteral("TfrmAppUsers.DM.cdsAppUser"), kind, e.message(), e.Context());
        action = raCancel;
    };
    // A new user row takes the next free id, the creation time, the upper-case login name and the
    // open end date as VALID_TO, and the id is handed to TDMR at once.
    cds->OnNewRecord.add([this](TDataSet *ds) {
        const double id = GetNextNo(QStringLiteral("USER_ID"), QStringLiteral("ZOLT.APP_USER"));
        ds->FieldByName(QStringLiteral("USER_ID"))->SetValue(id);
        ds->FieldByName(QStringLiteral("CREATED"))->SetValue(Services::clock()->now());
        ds->FieldByName(QStringLiteral("LOGIN_NAME"))->SetValue(GetLoginName());
        ds->FieldByName(QStringLiteral("VALID_TO"))->SetValue(atMidnight(TDMR::OpenEndDate()));
        m_dmr->SetUserId(id);
    });
}

// ---- The filter record

void TDM::CreateTempCFG()
{
    // An in-memory table holding one record, the filter's values; nothing in it is stored in the
    // database.
    m_mdTempCFG = std::make_unique<TMemTable>();
    m_mdTempCFG->setObjectName(QStringLiteral("mdTempCFG"));
    static const FieldSpec fields[] = {
        {"FLAT_NO", ftString, 20},        {"CHECK_ADRESS", ftInteger, 0},   {"CHECK_DEBT", ftInteger, 0},
        {"DEBT_SUM", ftFloat, 0},         {"DEBT_SIGN", ftInteger, 0},      {"STATE_1", ftInteger, 0},
        {"STATE_5", ftInteger, 0},        {"STATE_6", ftInteger, 0},        {"STREET_ID", ftInteger, 0},
        {"HOUSE_ID", ftInteger, 0},       {"AREA_ID", ftInteger, 0},        {"CITY_ID", ftInteger, 0},
        {"FILTER_SERV_PACKAGE_ID", ftInteger, 0}, {"SUBAREA_ID", ftInteger, 0}, {"TEAM_ID", ftInteger, 0},
        {"PAYSOURCE_ID", ftInteger, 0},   {"NOTICE_SGN", ftInteger, 0},     {"DISCOUNT_FACTOR_SGN", ftInteger, 0},
        {"SUBSCR_HIST_SGN", ftInteger, 0}, {"PERIOD_SGN", ftInteger, 0},    {"ACT_SGN", ftInteger, 0},
        {"DIZACT_SGN", ftInteger, 0},     {"ACT_R_SGN", ftInteger, 0},      {"DIZACT_N_SGN", ftInteger, 0},
        {"PAY_SGN", ftInteger, 0},        {"VALID_TO_SGN", ftInteger, 0},   {"VALID_TO_ON", ftInteger, 0},
        {"VALID_TO_OFF", ftInteger, 0},   {"INVALID_CONTRACT_DATE", ftInteger, 0},
        {"CONTRACT_DATE_SGN", ftInteger, 0}, {"CUSTLETTER_SGN", ftInteger, 0}, {"CustLetter_Sgn2", ftInteger, 0},
        {"CustLetterNotSgn1", ftInteger, 0}, {"CustLetterNotSgn2", ftInteger, 0}, {"Period_Sgn2", ftInteger, 0},
        {"LetterTypeId1", ftInteger, 0},  {"LetterTypeId2", ftInteger, 0},  {"LetterTypeId3", ftInteger, 0},
        {"PeriodFrom", ftDate, 0},        {"PeriodTo", ftDate, 0},          {"DATE_FROM", ftDate, 0},
        {"DATE_TO", ftDate, 0},           {"DATE_FROM2", ftDate, 0},        {"DATE_TO2", ftDate, 0},
        {"WORK_DATE", ftDateTime, 0},     {"SERV_ID", ftInteger, 0},        {"ACT_SERV_ID", ftInteger, 0},
        {"CUST_PROP_DESCR", ftString, 6}, {"DoubleAddress", ftSmallint, 0}, {"DebtMode", ftSmallint, 0},
        {"DebtFrom", ftFloat, 0},         {"DebtTo", ftFloat, 0},           {"SMART_CARD_IS_ACTIVE", ftInteger, 0},
    };
    for (const FieldSpec &spec : fields)
        addField(m_mdTempCFG.get(), spec)->SetDataSet(m_mdTempCFG.get());
    // Every appended record starts from the defaults set below.
    m_mdTempCFG->OnNewRecord.add([this](TDataSet *) { SetTempCFGDefaultValues(); });
    // Append and Post leave one record with the default values, so each filter field can be read
    // from construction on.
    m_mdTempCFG->Open();
    m_mdTempCFG->Append();
    m_mdTempCFG->Post();
}

// The record is left in edit or insert state and not posted; an empty table gets a new record with
// the defaults first.
void TDM::SetWorkDate(const QDate &date)
{
    TMemTable *temp = m_mdTempCFG.get();
    if (!temp->Active())
        temp->Open();
    if (temp->RecordCount() == 0)
        temp->Append();
    else if (temp->State() != dsEdit && temp->State() != dsInsert)
        temp->Edit();
    temp->FieldByName(QStringLiteral("WORK_DATE"))->SetValue(atMidnight(date));
}

// mdTempCFGSetDafaultValues: the filter's start values.
void TDM::SetTempCFGDefaultValues()
{
    TMemTable *t = m_mdTempCFG.get();
    auto set = [t](const char *name, const QVariant &v) { t->FieldByName(QString::fromLatin1(name))->SetValue(v); };
    for (const char *name :
         {"CHECK_ADRESS", "CHECK_DEBT", "STATE_1", "STATE_5", "STATE_6", "SUBAREA_ID", "TEAM_ID", "NOTICE_SGN",
          "DISCOUNT_FACTOR_SGN", "SUBSCR_HIST_SGN", "PERIOD_SGN", "ACT_SGN", "DIZACT_SGN", "ACT_R_SGN", "DIZACT_N_SGN",
          "PAY_SGN", "VALID_TO_SGN", "VALID_TO_ON", "VALID_TO_OFF", "INVALID_CONTRACT_DATE", "CONTRACT_DATE_SGN",
          "CUSTLETTER_SGN", "CustLetter_Sgn2", "CustLetterNotSgn1", "CustLetterNotSgn2", "Period_Sgn2",
          "LetterTypeId1", "LetterTypeId2", "DoubleAddress", "DebtMode"})
        set(name, 0);
    set("DEBT_SUM", 0.0);
    set("DebtFrom", 0.0);
    set("DebtTo", 0.0);
    set("DEBT_SIGN", 4);
    set("PAYSOURCE_ID", 1);
    set("LetterTypeId3", 1);
    set("SMART_CARD_IS_ACTIVE", 1);
    set("SERV_ID", -1);
    set("ACT_SERV_ID", -1);
    set("CUST_PROP_DESCR", QStringLiteral("Все"));
    const QDate today = Services::clock()->today();
    for (const char *name : {"DATE_FROM", "DATE_TO", "DATE_FROM2", "DATE_TO2"})
        set(name, today);
}

// ---- Session

QStringList TDM::DatabaseChoices(const QString &connectionsFolder)
{
    // An absent folder gives an empty list.
    QStringList choices;
    const QDir dir(connectionsFolder);
    if (!dir.exists())
        return choices;
    // Each ".udl" file, hidden and system ones included, sorted by name, gives its name up to the
    // first dot: "main.udl" gives "main" and "a.b.udl" gives "a".
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.udl")},
                                                   QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        choices << info.fileName().section(QLatin1Char('.'), 0, 0);
    return choices;
}

// The dialog's values are remembered before the connection is tried, so a failed attempt is
// offered again next time. A missing dialog or a cancel records Cancelled; a failed connection
// records TDMR's error and failure kind; an exception records Other with its message, which is
// logged too.
bool TDM::Login()
{
    m_lastLoginError.clear();
    m_lastLoginFailure = TLogonFailure::None;
    try {
        QString user = RememberedUserName, password = RememberedPassword, database = RememberedDatabase;
        const QStringList choices = DatabaseChoices(m_dmr->ConnectionsFolder());
        if (!LoginDialog || !LoginDialog(user, password, database, choices)) {
            m_lastLoginFailure = TLogonFailure::Cancelled;
            return false;
        }
        RememberedUserName = user;
        RememberedPassword = password;
        RememberedDatabase = database;
        bool connected = false;
        {
            TScreenCursorScope wait(crHourGlass);
            m_dmr->DbLogON(user, password, database);
            connected = m_dmr->Get_DatabaseConnectStatus();
            // A failed login leaves the user id at -1.
            m_userId = connected ? m_dmr->UserId() : -1;
            if (!connected) {
                m_lastLoginError = m_dmr->LastLogonError();
                m_lastLoginFailure = m_dmr->LastLogonFailure();
            }
            QCoreApplication::processEvents();
        }
        return connected;
    } catch (const std::exception &e) {
        m_lastLoginError = exceptionMessage(e);
        m_lastLoginFailure = TLogonFailure::Other;
        platformLog(LogKind::Error, QStringLiteral("ERROR: ") + exceptionMessage(e));
        return false;
    }
}

// Closes only the six client datasets this module holds; the server datasets stay as they are.
void TDM::CloseClientDataSets()
{
    for (TKyv_ClientDataSet *cds : {m_cdsMainCFG.get(), m_cdsAppUser.get(), m_cdsAreaList.get(),
                                    m_cdsSubAreaList.get(), m_cdsReportServList.get(), m_cdsReportPaymentsByServ.get()})
        if (cds && cds->Active())
            cds->Close();
}

// Only a local module logs TDMR out; a remote one just closes its datasets.
void TDM::LogOut()
{
    CloseClientDataSets();
    if (m_kindDM == 1 && m_dmr)
        m_dmr->DbLogOut();
}

// False for a remote module or without a TDMR, whatever the connection.
bool TDM::IsDatabaseConnected() const
{
    return m_kindDM == 1 && m_dmr && m_dmr->Get_DatabaseConnectStatus();
}

// Resets the period text and the list; nothing in it can fail.
bool TDM::InitDM()
{
    m_periodText = QStringLiteral("01/2000");
    m_list.clear();
    return true;
}

bool TDM::LogUserAction(const QVariant &, const QString &, const QString &)
{
    // Only the machine's name is looked up; nothing is recorded.
    return !QSysInfo::machineHostName().isNull();
}

// ---- TDMR's operations under the windows' names

namespace {

// In debug mode with the SQL monitor on, how long an identifier query took (the event monitor filters).
class SelectTimer
{
public:
    // The time from construction to destruction, taken as milliseconds and logged in seconds, so
    // it covers the whole call the timer wraps.
    ~SelectTimer()
    {
        const double seconds = double(Services::clock()->tickCount() - m_start) / 1000.0;
        platformLog(LogKind::Raw, QStringLiteral("Выбрано за ") + FloatToStr(seconds) + QStringLiteral(" с."));
    }

private:
    // Taken when the timer is constructed, at the start of the call it wraps.
    quint64 m_start = Services::clock()->tickCount();
};

} // namespace

// Both lookups run under a SelectTimer, so every call logs how long it took.
double TDM::GetNextNo(const QString &keyField, const QString &table, const QString &condition, const TParams &params)
{
    SelectTimer timer;
    return m_dmr->GetNextNo(keyField, table, condition, params);
}

double TDM::GetMinId(const QString &field, const QString &table, const QString &condition, const TParams &params)
{
    SelectTimer timer;
    return m_dmr->GetMinId(field, table, condition, params);
}

// Without a TDMR nothing is committed and the result is false.
bool TDM::CommitWork() { return m_dmr && m_dmr->CommitWork(); }
bool TDM::ExecSqlScript(const QString &script) { return m_dmr->ExecSqlScript(script); }
bool TDM::GetNextSeqValue(const QString &name, QVariant &value) { return m_dmr->GetNextSeqValue(name, value); }
// Any nonzero reference count reads as referenced.
bool TDM::IsReferenced(const QString &field, const QString &table, const QVariant &value)
{
    return m_dmr->GetRefCount(field, table, value);
}
int TDM::GetRecordsCount(const QString &table, const QString &condition, const TParams &params)
{
    return m_dmr->GetRecordsCount(table, condition, params);
}
// The user name in upper case, as it is written to LOGIN_NAME.
QString TDM::GetLoginName() const { return m_dmr->UserName().toUpper(); }
int TDM::GetDbmsKind() const { return m_dmr->DbmsKind(); }
int TDM::GetFirstCustCodeWithDebt() { return m_dmr->GetFirstCustCodeWithDebt(); }
double TDM::GetFirstSubscrPaySum(const QDate &date) { return m_dmr->GetFirstSubscrPaySum(date); }
int TDM::GetClientInfo(const QString &accountNo, QString &info) { return m_dmr->GetClientInfo(accountNo, info); }
QString TDM::GetStreetHouseIds(const QVariant &streetId) { return m_dmr->GetStreetHouseIds(streetId); }
QString TDM::GetHouseIdsByNo(const QString &houseNo) { return m_dmr->GetHouseIdsByNo(houseNo); }
QString TDM::GetHouseId(const QVariant &streetId, const QString &houseNo) { return m_dmr->GetHouseId(streetId, houseNo); }
QString TDM::GetCustCode(const QVariant &houseId, const QString &flatNo) { return m_dmr->GetCustCode(houseId, flatNo); }
void TDM::RebuildStreetCustCodes(const QVariant &streetId) { m_dmr->RebuildStreetCustCodes(streetId); }
bool TDM::GetCust_PropList(QStringList &list) { return m_dmr->GetCust_PropList(list); }
void TDM::SetCustMainSmartCard(const QVariant &customerId, const QVariant &cardId)
{
    m_dmr->SetCustMainSmartCard(customerId, cardId);
}
// The open month is passed as the field's raw value, null included, not as a date.
void TDM::RecalcAllCustomers()
{
    m_dmr->RecalcAllCustomers(m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE"))->Value(), DebtMode());
}

void TDM::RecalcPayersDebt()
{
    m_dmr->RecalcPayersDebt(DebtMode(), dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("ACC_DATE"))));
}

// The initialisation date is passed, not the open month.
bool TDM::ReturnAccPeriod()
{
    return m_dmr->ReturnAccPeriod(dateOf(m_cdsMainCFG->FieldByName(QStringLiteral("INIT_DATE"))));
}

// Read from the configuration row's current record at each call, not cached.
int TDM::DebtMode() const
{
    return m_cdsMainCFG->FieldByName(QStringLiteral("DEBTMODE"))->AsInteger();
}
