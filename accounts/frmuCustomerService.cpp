/*
 * Edits one row of a customer's by-fact service charges in a dialog bound to the customer module's
 * cdsCustSingleService row. The row holds a service lookup with a button to the tariff guide,
 * quantity, price, a read-only amount, a note and a date. Handlers chained onto the module's own
 * fields keep PRICE following the chosen tariff in the price list and AMOUNT following price times
 * quantity, and the destructor puts the earlier handlers back. validateInput refuses a row with
 * missing, negative or oversized figures, or one the user will not confirm for closed months.
 * runServiceDialog starts a new or the current row, fills in the first tariff's price for a new
 * one, and runs the dialog modally.
 */
#include "frmuCustomerService.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Formats.h"
#include "Guard.h"
#include "Kyv_db.h"
#include "Money.h"
#include "Services.h"
#include "dmuCust.h"
#include "dmuRDM.h"
#include "frmuSingleServiceTarifGuide.h"
#include "uCustDialogs.h"
#include "uOpenMonth.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <cmath>
#include <memory>

namespace {

// Yields null when the customer module is absent; every caller then skips the price work instead
// of failing.
TKyv_ADODataSet *priceList()
{
    return custDM ? custDM->ServerDataSet(QStringLiteral("odsSingleServLookUp")) : nullptr;
}

} // namespace

TfrmCustomerService::TfrmCustomerService(QWidget *parent)
    : TfrmCustRowDialog(QStringLiteral("cdsCustSingleService"), QStringLiteral("CUSTOMER_SERVICE"),
        QStringLiteral("CUSTOMER_SERVICE_ID"), parent)
{
    setObjectName(QStringLiteral("frmCustomerService"));
    setWindowTitle(QStringLiteral("Услуги по факту"));

    // Without the module this stays null, service() returns null, and the watchers at the end of
    // the constructor are not installed.
    dsCustSingleService = custDM ? custDM->DataSource(QStringLiteral("dsCustSingleService")) : nullptr;
    TDataSource *prices = custDM ? custDM->DataSource(QStringLiteral("dsSingleServLookUp")) : nullptr;

    // The lookup writes the tariff id into the row and shows its SERVICE_NAME taken from the price
    // list.
    cbService = boundLookup(this, "cbService", dsCustSingleService, "SINGLE_SERVICE_TARIF_ID", prices,
        "SINGLE_SERVICE_TARIF_ID", "SERVICE_NAME");
    btnServiceGuide = new QPushButton(QStringLiteral("..."), this);
    btnServiceGuide->setObjectName(QStringLiteral("btnServiceGuide"));
    btnServiceGuide->setToolTip(QStringLiteral("справочник услуг по факту"));
    btnServiceGuide->setFixedWidth(28);
    btnServiceGuide->setFocusPolicy(Qt::NoFocus);
    connect(btnServiceGuide, &QPushButton::clicked, this, guarded([this](bool) { btnServiceGuideClick(); }));
    edQuantity = boundNumber(this, "edQuantity", dsCustSingleService, "QUANTITY");
    edPrice = boundNumber(this, "edPrice", dsCustSingleService, "PRICE");
    edAmount = boundNumber(this, "edAmount", dsCustSingleService, "AMOUNT");
    // AMOUNT is only ever computed, so the user cannot type a value that disagrees with price
    // times quantity.
    edAmount->SetReadOnly(true);
    edNotice = boundEdit(this, "edNotice", dsCustSingleService, "NOTICE");
    edServiceDate = boundDate(this, "edServiceDate", dsCustSingleService, "SERVICE_DATE");
    edServiceDate->setToolTip(QStringLiteral("Дата начала действия услуги"));

    auto *serviceRow = new QHBoxLayout;
    serviceRow->addWidget(cbService, 1);
    serviceRow->addWidget(btnServiceGuide);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Услуга *"), serviceRow);
    form->addRow(QStringLiteral("Количество *"), edQuantity);
    form->addRow(QStringLiteral("Цена *"), edPrice);
    form->addRow(QStringLiteral("Стоимость"), edAmount);
    form->addRow(QStringLiteral("Примечание"), edNotice);
    form->addRow(QStringLiteral("Дата *"), edServiceDate);

    setFields(form);
    resize(420, 240);

    // watchField calls FieldByName on service() without a check, so it may only run when the row
    // set exists.
    if (service()) {
        watchField("SINGLE_SERVICE_TARIF_ID", [this] { TakeTariffPrice(); });
        watchField("QUANTITY", [this] { CalcServiceAmount(); });
        watchField("PRICE", [this] { CalcServiceAmount(); });
    }
}

TfrmCustomerService::~TfrmCustomerService()
{
    // Each watched field gets back exactly the handler it had before the dialog chained onto it,
    // so the module goes on working after the dialog is gone.
    for (const TWatched &w : m_watched)
        w.field->OnChange = w.previous;
}

TDataSet *TfrmCustomerService::service() const
{
    return dsCustSingleService ? dsCustSingleService->DataSet() : nullptr;
}

void TfrmCustomerService::watchField(const char *name, std::function<void()> onChange)
{
    TField *f = service()->FieldByName(QString::fromLatin1(name));
    // The old handler is saved for the destructor and is also called first, so the module's own
    // reaction runs before the dialog's.
    m_watched.push_back({ f, f->OnChange });
    f->OnChange = [previous = f->OnChange, onChange = std::move(onChange)](TField *field) {
        if (previous)
            previous(field);
        onChange();
    };
}

void TfrmCustomerService::TakeTariffPrice()
{
    TDataSet *ds = service();
    TKyv_ADODataSet *prices = priceList();
    // Prices are taken only while the row is being edited or inserted. Opening a browsed row
    // therefore never changes its stored price.
    if (!isEditing(ds) || !prices)
        return;
    if (!prices->Active())
        prices->Open();
    const QVariant tariff = ds->FieldByName(QStringLiteral("SINGLE_SERVICE_TARIF_ID"))->Value();
    // A null tariff, or one missing from the price list, leaves PRICE as it was. Writing PRICE
    // also fires the PRICE watcher.
    if (!isNullValue(tariff) && prices->Locate(QStringLiteral("SINGLE_SERVICE_TARIF_ID"), tariff))
        ds->FieldByName(QStringLiteral("PRICE"))->SetValue(prices->FieldByName(QStringLiteral("PRICE"))->Value());
    // Needed for the case where no price was written, so the amount still matches what the row
    // holds.
    CalcServiceAmount();
}

void TfrmCustomerService::CalcServiceAmount()
{
    TDataSet *ds = service();
    if (!isEditing(ds))
        return;
    const TField *price = ds->FieldByName(QStringLiteral("PRICE"));
    const TField *quantity = ds->FieldByName(QStringLiteral("QUANTITY"));
    // Rounded as money here: stored unrounded, each engine would round the half kopeck its own way.
    const double amount
        = price->IsNull() || quantity->IsNull() ? 0.0 : RoundMoney(price->AsFloat() * quantity->AsFloat());
    // AMOUNT is not watched, so this write triggers no further recalculation.
    ds->FieldByName(QStringLiteral("AMOUNT"))->SetValue(amount);
}

void TfrmCustomerService::btnServiceGuideClick()
{
    TDataSet *ds = service();
    if (!isEditing(ds))
        return;
    TField *tariff = ds->FieldByName(QStringLiteral("SINGLE_SERVICE_TARIF_ID"));
    QVariant chosen;
    // The guide opens on the current tariff, or on 0 when none is set, and returns the pick in
    // chosen.
    executeSingleServiceTarifGuide(tariff->IsNull() ? QVariant(0) : tariff->Value(), 1, chosen);
    // The guide may have changed the price list: it is read again before a price is taken from it.
    if (TKyv_ADODataSet *prices = priceList()) {
        prices->Close();
        prices->Open();
    }
    // Only a real change is written; the two sides are compared as text because the QVariant types
    // may differ. Writing fires the tariff watcher, which takes the new price.
    if (!isNullValue(chosen) && chosen.toString() != tariff->AsString())
        tariff->SetValue(chosen);
}

bool TfrmCustomerService::validateInput()
{
    // What the focused edit still holds is checked too: "Готово" pressed from it has not written it to the row yet.
    if (isEditing(service()))
        service()->UpdateRecord();
    // A tariff id of 0 counts as no service, the same value the guide is given when nothing is
    // chosen.
    const TField *tariff = service()->FieldByName(QStringLiteral("SINGLE_SERVICE_TARIF_ID"));
    if (tariff->IsNull() || tariff->AsInteger() == 0) {
        Services::messages()->error(QStringLiteral("Не выбрана услуга"));
        cbService->setFocus();
        return false;
    }
    // A charge is stored as typed or refused here, with the edit to put right focused: a day cleared would be billed
    // in no month, a negative quantity or price would credit the customer as if he had paid, and a sum past what
    // the columns keep to the kopeck would be refused by the server or stored without its kopecks.
    const auto refuse = [](const QString &message, QWidget *edit) {
        Services::messages()->error(message);
        edit->setFocus();
        return false;
    };
    if (service()->FieldByName(QStringLiteral("SERVICE_DATE"))->IsNull())
        return refuse(QStringLiteral("Не введена дата услуги"), edServiceDate);
    // The checks run in this order and stop at the first failure. AMOUNT has no missing or
    // negative message, so a null amount is skipped and a negative one passes. Its overflow
    // focuses the quantity because AMOUNT itself is read-only.
    const struct
    {
        const char *field;
        QWidget *edit;
        const char *missing, *negative, *tooLarge;
    } figures[] = {
        { "QUANTITY", edQuantity, "Не введено количество", "Количество не может быть отрицательным",
            "Количество больше, чем помещается в базе: %1" },
        { "PRICE", edPrice, "Не введена цена", "Цена не может быть отрицательной",
            "Цена больше, чем помещается в базе: %1" },
        { "AMOUNT", edQuantity, nullptr, nullptr, "Стоимость больше, чем помещается в базе: %1" },
    };
    for (const auto &f : figures) {
        const TField *value = service()->FieldByName(QString::fromLatin1(f.field));
        if (value->IsNull()) {
            if (f.missing)
                return refuse(QString::fromUtf8(f.missing), f.edit);
            continue;
        }
        const double v = value->AsFloat();
        // Size is checked before sign, so a negative figure too large for its column is reported
        // as too large.
        if (!KeepsEveryKopeck(v))
            return refuse(QString::fromUtf8(f.tooLarge).arg(FloatToStr(v)), f.edit);
        if (v < 0 && f.negative)
            return refuse(QString::fromUtf8(f.negative), f.edit);
    }
    // The closed-month answer lives in m_agreed, so it carries over between presses of "Готово"
    // for as long as the dialog lives.
    if (isEditing(service())
        && !ConfirmClosedMonths(DatesOfChangedRow(service(), QStringLiteral("SERVICE_DATE")), m_agreed)) {
        edServiceDate->setFocus();
        return false;
    }
    return true;
}

namespace {

bool runServiceDialog(bool insert)
{
    // Deleting the dialog at scope end runs its destructor, which restores the module's field
    // handlers.
    const std::unique_ptr<TfrmCustomerService> dialog(new TfrmCustomerService);
    // When no row can be started, the dialog is never shown and the result is false.
    if (!dialog->startRow(insert))
        return false;
    // The module's defaults chose the first service of the price list; its price comes with it.
    if (insert)
        dialog->TakeTariffPrice();
    return dialog->exec() == QDialog::Accepted;
}

} // namespace

bool executeNewCustomerService()
{
    return runServiceDialog(true);
}

bool executeEditCustomerService()
{
    return runServiceDialog(false);
}
