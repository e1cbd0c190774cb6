/*
 * Provides a guide of sub-areas over ZOLT.SUBAREA, built on TfrmGuide from a spec, a client list
 * sorted by name and a single name edit. Deleting a sub-area that a HOUSE row refers to by
 * SUBAREA_ID is refused.
 */
#include "frmuSubAreaGuide.h"

#include "Kyv_db.h"
#include "uGuideStatements.h"

TfrmSubAreaGuide *frmSubAreaGuide = nullptr;

namespace {

TGuideSpec subAreaGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmSubAreaGuide";
    s.caption = QStringLiteral("\"Участки\"  (справочник)");
    s.placementPath = QStringLiteral("fstFrmSubArea\\");
    s.helpContext = 7015;
    s.keyField = QStringLiteral("SUBAREA_ID");
    s.nameField = QStringLiteral("SUBAREA_NAME");
    s.nameMissing = QStringLiteral("Не введено наименование участка");
    s.table = QStringLiteral("ZOLT.SUBAREA");
    s.sortField = QStringLiteral("SUBAREA_NAME");
    // Button checking uses gcbOkOnly in place of the spec's default.
    s.checkBtns = gcbOkOnly;
    return s;
}

} // namespace

TfrmSubAreaGuide::TfrmSubAreaGuide(QWidget *parent)
    : TfrmGuide(subAreaGuideSpec(), parent)
{
    setList(makeClientList("cdsMain", "dspSubArea",
                           SubAreaListStatement()),
            QStringLiteral("frmSubAreaGuide.cdsMain"));
    addColumn("SUBAREA_NAME", QStringLiteral("Наименование"), 250);
    addEdit("edtName", QStringLiteral("Наименование"), "SUBAREA_NAME", 1);
    // There is a single edit with tag 1, so maxTag is 1.
    maxTag = 1;
    refs << TGuideReference { QStringLiteral("SUBAREA_ID"), QStringLiteral("HOUSE"),
                              QStringLiteral("\" удалить нельзя, т.к. есть ссылка на дома") };
}

bool executeSubAreaGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    // Runs the guide on the shared frmSubAreaGuide instance, passing the mode and keys through to
    // ExecuteGuide.
    return ExecuteGuide(frmSubAreaGuide, initKey, mode, outKey);
}
