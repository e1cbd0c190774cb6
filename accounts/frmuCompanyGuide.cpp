/*
 * Builds the organisations directory window over ZOLT.COMPANY, listed by CODE. The constructor
 * renames the base actions and adds three grid columns. It puts the detail edits into a scrolling
 * form built from the Edits table, adds a resident check box after the name and adds a city lookup
 * fed by the location guide. Inserting first moves to the last row. newRecord then fills defaults,
 * including the next free numeric code. afterApply reads the configuration row and the customers'
 * company list again after saved changes.
 */
#include "frmuCompanyGuide.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "Exceptions.h"
#include "Kyv_db.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuLocationGuide.h"
#include "uLog.h"
#include "uGuideStatements.h"

#include <QFormLayout>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>

TfrmCompanyGuide *frmCompanyGuide = nullptr;

namespace {

TGuideSpec companyGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmCompanyGuide";
    s.caption = QStringLiteral("\"Организации\" (справочник)");
    s.placementPath = QStringLiteral("frmCompanyGuide\\");
    s.helpContext = 7000;
    s.keyField = QStringLiteral("COMPANY_ID");
    s.nameField = QStringLiteral("COMPANY_NAME");
    s.nameMissing = QStringLiteral("Не введено наименование организации");
    s.table = QStringLiteral("ZOLT.COMPANY");
    s.sortField = QStringLiteral("CODE");
    return s;
}

// One detail edit: its object name, form label (an empty label leaves the row uncaptioned), bound
// field and the tag handed to setTag.
struct EditSpec
{
    const char *name, *label, *field;
    int tag;
};

// The detail edits in input order.
const EditSpec Edits[] = {
    { "edtCode", "Код / Наименование", "CODE", 1 },
    { "edtName", "", "COMPANY_NAME", 2 },
    { "edtCountry", "Страна", "ADRESSCOUNTRY", 4 },
    { "edtAdress", "Адрес", "ADRESS", 5 },
    { "edtStreet", "", "ADRESSSTREET", 6 },
    { "edtHouse", "", "ADRESSHOUSE", 7 },
    { "edtUNN", "ИНН", "UNN", 8 },
    { "edtOKPO", "ОКПО", "OKPO", 9 },
    { "edtLicenseType", "Лицензия", "LICENSETYPE", 10 },
    { "edtLicenseNo", "", "LICENSE_NO", 11 },
    { "edtBank", "Банк", "BANK_NAME", 12 },
    { "edtTaxCode", "Расчетный счет", "TAX_CODE", 13 },
    { "edtERIP", "ЕРИП", "ERIP", 13 },
    { "edtBankCode", "Код банка", "BANK_CODE", 14 },
    { "edtContact", "Контакт", "CONTACT_INFO", 15 },
    { "edtFax", "Факс", "FAX", 16 },
    { "edtPhone", "Телефон", "PHONE", 17 },
    { "edtDirectFIO", "ФИО руководителя", "DIRECT_FIO", 18 },
    { "edtDirectProf", "Должность", "DIRECT_PROF", 19 },
    { "edtDirectPhone", "", "DIRECT_PHONE", 20 },
    { "edtBuhFIO", "ФИО гл. бухгалтера", "BUH_FIO", 21 },
    { "edtBuhProf", "Должность", "BUH_PROF", 22 },
    { "edtBuhPhone", "", "BUH_PHONE", 23 },
    { "edtNotice", "Примечание", "NOTICE", 24 },
    { "edtPostPathOut", "Путь к файлу выгрузки для почты", "POST_PATH_OUT", 0 },
    { "edtPostPathIn", "загрузки для почты", "POST_PATH_IN", 0 },
};

} // namespace

// Takes the largest code that parses wholly as a number after trimming, and returns it plus one.
// Codes that don't parse, and zero or negative ones, never raise the maximum, so an empty or
// all-text list gives "1". Example: {"7", " 12 ", "A3"} gives 12 as the largest and returns "13".
QString NextCompanyCode(const QStringList &codes)
{
    qint64 largest = 0;
    for (const QString &code : codes) {
        bool ok = false;
        const qint64 n = code.trimmed().toLongLong(&ok);
        if (ok && n > largest)
            largest = n;
    }
    return QString::number(largest + 1);
}

TfrmCompanyGuide::TfrmCompanyGuide(QWidget *parent)
    : TfrmGuide(companyGuideSpec(), parent)
{
    setList(makeClientList("cdsCompany", "dspCompany",
                           CompanyListStatement()),
            QStringLiteral("frmCompanyGuide.cdsCompany"));
    actInsertRecord->setObjectName(QStringLiteral("actNewCompany"));
    actInsertRecord->setText(QStringLiteral("Добавить организацию"));
    actInsertRecord->setToolTip(QStringLiteral("Добавить новую организацию"));
    actDeleteRecord->setObjectName(QStringLiteral("actDeleteCompany"));
    actDeleteRecord->setToolTip(QStringLiteral("Удалить запись об организации"));
    actEditRecord->setText(QStringLiteral("Правка"));
    actRefresh->setToolTip(QStringLiteral("Обновить данные"));

    addColumn("CODE", QStringLiteral("Код"), 60);
    addColumn("COMPANY_NAME", QStringLiteral("Наименование"), 250);
    addColumn("TAX_CODE", QStringLiteral("Расч. счет"), 120);

    // The detail page scrolls: the form is longer than the window.
    sbDetail = new QScrollArea(tsDetail);
    sbDetail->setObjectName(QStringLiteral("sbDetail"));
    sbDetail->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    sbDetail->setWidget(content);
    detailForm->addRow(sbDetail);
    // Reparents each control into the scrolled content, adds it as a labelled form row and records
    // its tag, in the order of the calls.
    auto addAt = [this, form, content](const QString &label, QWidget *edit, int tag) {
        edit->setParent(content);
        form->addRow(label, edit);
        setTag(edit, tag);
    };
    // One data-aware edit per Edits entry, bound to dsList. Right after the tag-2 entry
    // (COMPANY_NAME) the resident check box is inserted with tag 3. It stores "1" or "0" in
    // BELARUS_SGN.
    for (const EditSpec &e : Edits) {
        auto *edit = new TDBEditEh(content);
        edit->setObjectName(QString::fromLatin1(e.name));
        edit->SetDataSource(dsList);
        edit->SetDataField(QString::fromLatin1(e.field));
        addAt(QString::fromUtf8(e.label), edit, e.tag);
        if (e.tag == 2) {
            chkResident = new TDBCheckBoxEh(content);
            chkResident->setObjectName(QStringLiteral("chkResident"));
            chkResident->SetCaption(QStringLiteral("Резидент"));
            chkResident->SetDataSource(dsList);
            chkResident->SetDataField(QStringLiteral("BELARUS_SGN"));
            chkResident->SetValueChecked(QStringLiteral("1"));
            chkResident->SetValueUnchecked(QStringLiteral("0"));
            addAt(QString(), chkResident, 3);
        }
    }
    // The location lookup is shared by the "..." action and the combo. The action fills
    // LOCATION_ID in the list through the location guide, and the combo shows L_LOCATION_FULL for
    // the same key.
    TDataSet *locations = makeLookup("odsLocationFull", LocationFullNamesStatement());
    actSelectLocation = makeAction("actSelectLocation", QStringLiteral("..."), {}, [this, locations] {
        PickGuideKey(L, QStringLiteral("LOCATION_ID"), executeLocationGuide, locations);
    }, QStringLiteral("Выбор города из справочника"));
    cbLocation = addLookupCombo("cbLocation", QStringLiteral("Город"), "LOCATION_ID", locations, "LOCATION_ID",
                                "L_LOCATION_FULL", 0, actSelectLocation);
    maxTag = 25;
    refs << TGuideReference { QStringLiteral("COMPANY_ID"), QStringLiteral("MAIN_CFG"),
                              QStringLiteral("\" удалить нельзя, т.к. есть ссылка на конфигурацию системы") };
}

// When the list is open and no edit is pending, it moves to the last row before the base insert.
// During an edit the position is left alone.
void TfrmCompanyGuide::actInsertRecordExecute()
{
    if (L && L->Active() && !isEditing())
        L->Last();
    TfrmGuide::actInsertRecordExecute();
}

// Runs the base defaults first and then overrides them. The new code is computed from every code
// that CompanyCodesStatement returns. Without DMR no codes are read and the code becomes "1".
void TfrmCompanyGuide::newRecord(TDataSet *ds)
{
    try {
        TfrmGuide::newRecord(ds);
        ds->FieldByName(QStringLiteral("BELARUS_SGN"))->SetValue(1);
        QStringList codes;
        if (DMR) {
            QSqlQuery q = DMR->dbConnection()->OpenQuery(CompanyCodesStatement());
            while (q.next())
                codes << q.value(0).toString();
        }
        ds->FieldByName(QStringLiteral("CODE"))->SetValue(NextCompanyCode(codes));
        ds->FieldByName(QStringLiteral("DIRECT_PROF"))->SetValue(QStringLiteral("директор"));
        ds->FieldByName(QStringLiteral("BUH_PROF"))->SetValue(QStringLiteral("гл. бухгалтер"));
        ds->FieldByName(QStringLiteral("ADRESSCOUNTRY"))->SetValue(QStringLiteral("Республика Беларусь"));
        ds->FieldByName(QStringLiteral("LOCATION_ID"))->SetValue(0);
    } catch (const std::exception &e) {
        // The row stays with what was set; the user fills in the rest.
        LogError(exceptionMessage(e) + QStringLiteral("\rОшибка инициализации данных записи в cdsCompany"));
    }
}

// The configuration row is reread only while the database is connected.
void TfrmCompanyGuide::afterApply()
{
    // The operator company's details may have changed: the configuration row and the customers' company list
    // are read again.
    if (DM && DM->IsDatabaseConnected())
        DM->OpenMainCFG(true);
    // odsCustCompany is closed and opened again only if it exists and is already active, so a list
    // that was never opened stays closed.
    if (custDM)
        if (TDataSet *companies = custDM->ServerDataSet(QStringLiteral("odsCustCompany")); companies && companies->Active()) {
            companies->Close();
            companies->Open();
        }
}

bool executeCompanyGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmCompanyGuide, initKey, mode, outKey);
}
