/*
 * Provides a guide of streets over ZOLT.STREET, built on the shared TfrmGuide from a spec, a
 * client list and one edit each for code and name. Deleting a street that a house refers to is
 * refused. A checkable menu action shows, below the list, a read-only query of other streets with
 * the current street's name, and each checkBtns reads that query again. Validation keeps a
 * street's code unique and trimmed. When an edit changes the code, afterApply has the data module
 * rebuild its customers' codes, comparing with the code saved as the edit began.
 */
#include "frmuStreetGuide.h"

#include "Kyv_db.h"
#include "DBCtrlsEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uPaymentWindows.h"
#include "uGuideStatements.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

TfrmStreetGuide *frmStreetGuide = nullptr;

namespace {

// The guide's fixed settings: STREET_ID is the key, and STREET_NAME is both the required name and
// the sort order.
TGuideSpec streetGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmStreetGuide";
    s.caption = QStringLiteral("\"Улицы\" справочник");
    s.placementPath = QStringLiteral("frmStreet\\");
    s.helpContext = 7020;
    s.keyField = QStringLiteral("STREET_ID");
    s.nameField = QStringLiteral("STREET_NAME");
    s.nameMissing = QStringLiteral("Не введено наименование улицы");
    s.table = QStringLiteral("ZOLT.STREET");
    s.sortField = QStringLiteral("STREET_NAME");
    return s;
}

} // namespace

TfrmStreetGuide::TfrmStreetGuide(QWidget *parent)
    : TfrmGuide(streetGuideSpec(), parent)
{
    setList(makeClientList("cdsStreet", "dspStreet", StreetListStatement()),
            QStringLiteral("frmStreetGuide.cdsStreet"));
    addColumn("STREET_CODE", QStringLiteral("Код"), 50);
    addColumn("STREET_NAME", QStringLiteral("Наименование"), 250);
    // Edit tags run from 1 to 2, which maxTag repeats; edtCode is kept so that validateInput can
    // focus a refused code.
    edtCode = addEdit("edtCode", QStringLiteral("Код"), "STREET_CODE", 1);
    addEdit("edtName", QStringLiteral("Наименование"), "STREET_NAME", 2);
    maxTag = 2;
    refs << TGuideReference { QStringLiteral("Street_Id"), QStringLiteral("House"),
                              QStringLiteral("Данную улицу удалить нельзя, т.к. на нее есть ссылка из справочника домов"),
                              false };

    // Streets of equal name, found to be put right by hand: merging them would change nothing in the database.
    qDublicates = makeServerList("qDublicates", StreetDuplicatesStatement());
    auto *dublicatesSource = new TDataSource(this);
    dublicatesSource->SetDataSet(qDublicates);
    // The panel sits on the list's tab, hidden until actDublicates is checked, and joins the tab's
    // layout only when that layout is a QVBoxLayout.
    pnlDublicates = new QWidget(tsList);
    pnlDublicates->setObjectName(QStringLiteral("pnlDublicates"));
    auto *panelLayout = new QVBoxLayout(pnlDublicates);
    panelLayout->setContentsMargins(0, 2, 0, 0);
    panelLayout->addWidget(new QLabel(QStringLiteral("Дубликаты"), pnlDublicates));
    dbgDublicates = new TKyv_DBGridEh(pnlDublicates);
    dbgDublicates->setObjectName(QStringLiteral("dbgDublicates"));
    dbgDublicates->SetReadOnly(true);
    dbgDublicates->SetDataSource(dublicatesSource);
    for (const auto &[field, title, width] : { std::tuple { "STREET_CODE", "Код", 50 },
                                               std::tuple { "STREET_NAME", "Наименование", 250 } })
        AddGridColumn(dbgDublicates, field, QString::fromUtf8(title), width, false);
    panelLayout->addWidget(dbgDublicates);
    pnlDublicates->setVisible(false);
    if (auto *listLayout = qobject_cast<QVBoxLayout *>(tsList->layout()))
        listLayout->addWidget(pnlDublicates);
    actDublicates = makeAction("actDublicates", QStringLiteral("Поиск дубликатов"), {}, [this] { showDublicates(); });
    actDublicates->setCheckable(true);
    pmGuide->addSeparator();
    pmGuide->addAction(actDublicates);
}

void TfrmStreetGuide::showDublicates()
{
    // The query is closed on every call, so rows of a previous street never stay shown. It opens
    // again only while the action is checked, the list has a current row and no record is being
    // edited, since an edited row's name and key are still unsettled.
    pnlDublicates->setVisible(actDublicates->isChecked());
    qDublicates->Close();
    if (!actDublicates->isChecked() || !hasRows() || isEditing())
        return;
    qDublicates->Params().ParamByName(QStringLiteral("P_STREET_NAME"))
        .SetValue(L->FieldByName(QStringLiteral("STREET_NAME"))->Value());
    qDublicates->Params().ParamByName(QStringLiteral("P_STREET_ID"))
        .SetValue(L->FieldByName(QStringLiteral("STREET_ID"))->Value());
    qDublicates->Open();
}

void TfrmStreetGuide::checkBtns()
{
    TfrmGuide::checkBtns();
    if (!actDublicates)
        return;
    // An open but empty list has no street to compare, so the action is unchecked and the panel
    // hidden.
    if (L && L->Active() && L->IsEmpty())
        actDublicates->setChecked(false);
    showDublicates();
}

void TfrmStreetGuide::closeDataSets()
{
    // Closed before the list it takes its parameters from.
    qDublicates->Close();
    TfrmGuide::closeDataSets();
}

void TfrmStreetGuide::newRecord(TDataSet *ds)
{
    TfrmGuide::newRecord(ds);
    // For example, a key of 12345 gives the code "123", and a key of 7 gives "7".
    TField *key = ds->FieldByName(QStringLiteral("STREET_ID"));
    // The code holds at most three characters of the new key.
    ds->FieldByName(QStringLiteral("STREET_CODE"))->SetValue(QString::number(key->AsInteger()).left(3));
}

bool TfrmStreetGuide::validateInput()
{
    if (!TfrmGuide::validateInput())
        return false;
    // The street's code begins its customers' codes, by which a payment finds its payer: a code another street
    // has, however padded, would give both streets' customers of the same house and flat numbers one code.
    TField *code = L->FieldByName(QStringLiteral("STREET_CODE"));
    // An empty code skips the count, as does a missing DMR; the count query gets the trimmed code
    // and the street's own key.
    const QString typed = code->AsString().trimmed();
    if (!typed.isEmpty() && DMR
        && DMR->dbConnection()
                ->SelectValue(StreetCodeCountStatement(),
                    { { QStringLiteral("P_CODE"), typed },
                        { QStringLiteral("P_STREET_ID"), L->FieldByName(QStringLiteral("STREET_ID"))->Value() } })
                .toInt()
            > 0) {
        Services::messages()->error(QStringLiteral("Код улицы \"%1\" уже есть в справочнике").arg(typed));
        edtCode->setFocus();
        return false;
    }
    // The trimmed code is the one stored: " 12 " is written back as "12", while a Null code is
    // left Null.
    if (!code->IsNull() && code->AsString() != typed)
        code->SetValue(typed);
    return true;
}

void TfrmStreetGuide::actEditRecordExecute()
{
    // The code as it was before the edit is what afterApply compares with once the change is
    // stored.
    if (hasRows())
        FStreetCode = L->FieldByName(QStringLiteral("STREET_CODE"))->Value();
    TfrmGuide::actEditRecordExecute();
}

void TfrmStreetGuide::afterApply()
{
    // Nothing is rebuilt without a remembered code or a current row, nor when the code is
    // unchanged, such as 12 before and 12 after.
    if (FStreetCode.isNull() || !FStreetCode.isValid() || !hasRows())
        return;
    if (FStreetCode.toString() == L->FieldByName(QStringLiteral("STREET_CODE"))->AsString())
        return;
    // The rebuild is keyed by the street. The remembered code is cleared afterwards even without
    // DM, so a later apply does not rebuild again.
    if (DM)
        DM->RebuildStreetCustCodes(L->FieldByName(QStringLiteral("STREET_ID"))->Value());
    FStreetCode = QVariant();
}

bool executeStreetGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    // Runs the guide on the shared frmStreetGuide instance, passing the mode and keys through to
    // ExecuteGuide.
    return ExecuteGuide(frmStreetGuide, initKey, mode, outKey);
}
