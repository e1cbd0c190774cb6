/*
 * Sets up the guide of services billed by fact on the shared pick-or-edit form, listing name and
 * base price from SINGLE_SERVICE_TARIF. A new row gets MEASURE_ID 1 after the base defaults are
 * applied. A row is accepted only when the base checks pass and its price is empty or not below
 * zero. Rows referenced from CUSTOMER_SERVICE are reported as referenced by services.
 */
#include "frmuSingleServiceTarifGuide.h"

#include "DBCtrlsEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "uGuideStatements.h"

TfrmSingleServiceTarifGuide *frmSingleServiceTarifGuide = nullptr;

namespace {

TGuideSpec singleTarifGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmSingleServiceTarifGuide";
    s.caption = QStringLiteral("Услуги по факту");
    s.placementPath = QStringLiteral("fstFrmSingleServiceTarif\\");
    s.helpContext = 7080;
    s.keyField = QStringLiteral("SINGLE_SERVICE_TARIF_ID");
    s.nameField = QStringLiteral("SERVICE_NAME");
    s.nameMissing = QStringLiteral("Не введено наименование услуги");
    s.table = QStringLiteral("ZOLT.SINGLE_SERVICE_TARIF");
    s.checkBtns = gcbOkOnly;
    s.sortField = QStringLiteral("SERVICE_NAME");
    return s;
}

} // namespace

TfrmSingleServiceTarifGuide::TfrmSingleServiceTarifGuide(QWidget *parent)
    : TfrmPickOrEditGuide(singleTarifGuideSpec(), parent)
{
    // The form and the widgets it holds use a 14-pixel font, because Qt passes a widget's font
    // down to its children.
    QFont larger = font();
    larger.setPixelSize(14);
    setFont(larger);
    setList(makeClientList("cdsSingleServiceTarif", "dspSingleServiceTarif",
                SingleServiceTarifListStatement()),
        QStringLiteral("frmSingleServiceTarifGuide.cdsSingleServiceTarif"));
    addColumn("SERVICE_NAME", QStringLiteral("Наименование"), 300);
    addColumn("PRICE", QStringLiteral("Базовый тариф"), 100);
    addEdit("edtName", QStringLiteral("Наименование"), "SERVICE_NAME", 1);
    addEdit("edtPrice", QStringLiteral("Базовый тариф"), "PRICE", 0);
    maxTag = 1;
    refs << TGuideReference { QStringLiteral("SINGLE_SERVICE_TARIF_ID"), QStringLiteral("CUSTOMER_SERVICE"),
        QStringLiteral("\" удалить нельзя, т.к. есть ссылка на услуги") };
}

void TfrmSingleServiceTarifGuide::newRecord(TDataSet *ds)
{
    TfrmPickOrEditGuide::newRecord(ds);
    ds->FieldByName(QStringLiteral("MEASURE_ID"))->SetValue(1);
}

bool TfrmSingleServiceTarifGuide::validateInput()
{
    // The base checks run first, and a row they refuse is never price-checked.
    if (!TfrmGuide::validateInput())
        return false;
    // The base price is what a charge of the service starts from, and a charge refuses a price below nothing: one
    // the list holds so would be offered to every charge only to be refused there.
    const TField *price = L->FieldByName(QStringLiteral("PRICE"));
    // An empty price passes, and so does 0. A price of -5 is refused with the message, and focus
    // goes to the price edit.
    if (price->IsNull() || price->AsFloat() >= 0)
        return true;
    Services::messages()->error(QStringLiteral("Цена не может быть отрицательной"));
    if (auto *edit = findChild<QWidget *>(QStringLiteral("edtPrice")))
        edit->setFocus();
    return false;
}

bool executeSingleServiceTarifGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    // Runs through the shared frmSingleServiceTarifGuide pointer, in the same way the packages
    // guide does.
    return ExecuteGuide(frmSingleServiceTarifGuide, initKey, mode, outKey);
}
