/*
 * A modal search for a customer by street, house number and flat. The street and house boxes are
 * filled from the customer filter's lookup datasets. Choosing a street moves the street lookup to
 * that street and refills the houses from their lookup, reopened. On OK the dialog runs the search
 * in a dataset of its own and closes only when the search completes. The caller then reads the
 * found customer's key, or a null value when nothing was found.
 */
#include "frmuExtCustSearch.h"

#include "Guard.h"
#include "Kyv_db.h"
#include "ScreenCursor.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuCustomer.h"
#include "uCustFilter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TDataSet *lookup(const char *name)
{
    // Null when the customer data module is absent; fillFrom then leaves the box with its blank
    // item only.
    return custDM ? custDM->ClientDataSet(QString::fromLatin1(name)) : nullptr;
}

// Fills the box with one field of every row; each item keeps its row's key.
void fillFrom(QComboBox *box, TDataSet *ds, const char *keyField, const char *textField)
{
    // Without the block, clearing and adding items would fire currentIndexChanged and run the
    // handlers below halfway through a fill.
    const QSignalBlocker block(box);
    box->clear();
    // A leading blank item with a null key stands for nothing chosen.
    box->addItem(QString(), QVariant());
    if (!ds)
        return;
    // Closed and reopened, so the rows are read again each time; for houses this follows the
    // street just located.
    ds->Close();
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString text = ds->FieldByName(QString::fromLatin1(textField))->AsString();
        // Rows with an empty text get no item.
        if (!text.isEmpty())
            box->addItem(text, ds->FieldByName(QString::fromLatin1(keyField))->Value());
    }
}

} // namespace

TfrmExtCustSearch::TfrmExtCustSearch(QWidget *parent)
    : TfrmKyvModal(parent)
{
    setObjectName(QStringLiteral("frmExtCustSearch"));
    setWindowTitle(QStringLiteral("Поиск по квартире"));

    odsFound = new TKyv_ADODataSet(this);
    odsFound->setObjectName(QStringLiteral("odsFound"));
    if (DMR)
        odsFound->SetConnection(DMR->dbConnection());

    cbStreet = new QComboBox(this);
    cbStreet->setObjectName(QStringLiteral("cbStreet"));
    cbHouseNo = new QComboBox(this);
    cbHouseNo->setObjectName(QStringLiteral("cbHouseNo"));
    edFlat = new QLineEdit(this);
    edFlat->setObjectName(QStringLiteral("edFlat"));
    OkCancelBtnsFrame = new TOkCancelBtnsFrame(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Улица"), cbStreet);
    form->addRow(QStringLiteral("№ дома"), cbHouseNo);
    form->addRow(QStringLiteral("Кв."), edFlat);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancelBtnsFrame);

    // The search reads a dataset of its own: the customer list stays open with its rows, conditions and order.
    FillStreets();
    // The handlers are connected only after both boxes are filled.
    FillHouseNos();
    connect(cbStreet, &QComboBox::currentIndexChanged, this, guarded([this](int) {
        if (TDataSet *streets = lookup("cdsCustFiltStreetLookup"); streets && streets->Active())
            streets->Locate(QStringLiteral("STREET_ID"), cbStreet->currentData());
        FillHouseNos();
    }));
    connect(cbHouseNo, &QComboBox::currentIndexChanged, this, guarded([this](int) {
        // Houses are located by their number text, although each item keeps HOUSE_ID as its data.
        if (TDataSet *houses = lookup("cdsCustFiltHouseNoLookup"); houses && houses->Active())
            houses->Locate(QStringLiteral("HOUSE_NO"), cbHouseNo->currentText());
    }));
}

TfrmExtCustSearch::~TfrmExtCustSearch() = default;

void TfrmExtCustSearch::FillStreets()
{
    fillFrom(cbStreet, lookup("cdsCustFiltStreetLookup"), "STREET_ID", "STREET_NAME");
}

void TfrmExtCustSearch::FillHouseNos()
{
    fillFrom(cbHouseNo, lookup("cdsCustFiltHouseNoLookup"), "HOUSE_ID", "HOUSE_NO");
}

void TfrmExtCustSearch::Search()
{
    TScreenCursorScope cursor(crHourGlass);
    // The cards hold their flats without blanks around them.
    const QString flat = edFlat->text().trimmed();
    const QString conditions = ExtCustSearchConditions(cbStreet->currentData(), cbHouseNo->currentText(), flat);
    odsFound->Close();
    odsFound->SetCommandText(ExtCustSearchStatement(conditions));
    // The flat parameter is set only when a flat was typed, the same text the conditions were
    // built from.
    if (!flat.isEmpty())
        odsFound->Params().ParamByName(QStringLiteral("FLAT_NO")).SetValue(flat);
    odsFound->Open();
}

void TfrmExtCustSearch::done(int result)
{
    if (result == QDialog::Accepted) {
        bool ok = false;
        // When Search does not finish, ok stays false and the dialog stays open for another try;
        // Cancel skips the search.
        guard([this, &ok] {
            Search();
            ok = true;
        });
        if (!ok)
            return;
    }
    TfrmKyvModal::done(result);
}

QVariant TfrmExtCustSearch::FoundCustomer() const
{
    // Null when no search ran or it found no row; otherwise the key of the first row found.
    if (!odsFound->Active() || odsFound->IsEmpty())
        return QVariant();
    return odsFound->FieldByName(QStringLiteral("CUSTOMER_ID"))->Value();
}

QVariant executeExtCustSearch(QWidget *parent)
{
    // A fresh dialog on the stack for every call, so each search starts with empty boxes refilled.
    TfrmExtCustSearch dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return QVariant();
    return dialog.FoundCustomer();
}
