#include "frmuDTVProviderGuide.h"

#include "DBCtrlsEh.h"
#include "Kyv_db.h"
#include "Services.h"

TfrmDTVProviderGuide *frmDTVProviderGuide = nullptr;

namespace {

TGuideSpec dtvProviderGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmDTVProviderGuide";
    s.caption = QStringLiteral("DTV провайдеры");
    s.placementPath = QStringLiteral("frmDTVProviderGuide\\");
    s.helpContext = 5400;
    s.keyField = QStringLiteral("DTV_PROVIDER_ID");
    s.nameField = QStringLiteral("PROVIDER_NAME");
    s.nameMissing = QStringLiteral("Не введено наименование провайдера");
    s.table = QStringLiteral("ZOLT.DTV_PROVIDER");
    s.sortField = QStringLiteral("PROVIDER_NAME");
    return s;
}

} // namespace

TfrmDTVProviderGuide::TfrmDTVProviderGuide(QWidget *parent)
    : TfrmGuide(dtvProviderGuideSpec(), parent)
{
    // The provider's list is the table itself; its row 0 stands for "no provider" and is not shown.
    TKyv_ClientDataSet *cds = makeClientList("cdsDTVProvider", "dspDTVProvider", QString());
    cds->SetFilter(QStringLiteral("DTV_PROVIDER_ID <> 0"));
    cds->SetFiltered(true);
    setList(cds, QStringLiteral("frmDTVProviderGuide.cdsDTVProvider"));
    addColumn("PROVIDER_NAME", QStringLiteral("Наименование"), 220);
    addColumn("CAS_CODE", QStringLiteral("Код CAS"), 60);
    addEdit("edtProviderName", QStringLiteral("Наименование"), "PROVIDER_NAME", 1);
    edtCasCode = addEdit("edtCasCode", QStringLiteral("Код CAS"), "CAS_CODE", 2);
    maxTag = 2;
}

void TfrmDTVProviderGuide::newRecord(TDataSet *ds)
{
    TfrmGuide::newRecord(ds);
    ds->FieldByName(QStringLiteral("CAS_CODE"))->SetValue(QStringLiteral("0"));
}

bool TfrmDTVProviderGuide::validateInput()
{
    if (!TfrmGuide::validateInput())
        return false;
    // The CAS server knows the provider by this character: without it the database refuses the row only as it is
    // written, dropping what was typed, and a blank would be stored, to have every card of the provider refused.
    if (!L->FieldByName(QStringLiteral("CAS_CODE"))->AsString().trimmed().isEmpty())
        return true;
    Services::messages()->error(QStringLiteral("Не введен код CAS"));
    edtCasCode->setFocus();
    return false;
}

bool executeDTVProviderGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmDTVProviderGuide, initKey, mode, outKey);
}
