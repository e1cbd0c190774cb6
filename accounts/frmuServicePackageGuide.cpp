/*
 * Sets up the service packages guide on the shared pick-or-edit form. A spec names the table, key,
 * name field, caption and sort order, and the constructor adds the list, one name column, one name
 * edit and the reference to services. The services editor calls executeServicePackageGuide in two
 * ways: to pick a package for a service being edited, and, ignoring the result, just to edit the
 * packages.
 */
#include "frmuServicePackageGuide.h"

#include "Kyv_db.h"
#include "uGuideStatements.h"

#include <QAction>

TfrmServicePackageGuide *frmServicePackageGuide = nullptr;

namespace {

TGuideSpec packageGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmServicePackageGuide";
    s.caption = QStringLiteral("\"Пакеты услуг\"  (справочник)");
    s.placementPath = QStringLiteral("fstFrmServicePackage\\");
    s.helpContext = 3700;
    s.keyField = QStringLiteral("SERV_PACKAGE_ID");
    s.nameField = QStringLiteral("SERV_PACKAGE_DESCR");
    s.nameMissing = QStringLiteral("Не введено наименование пакета");
    s.table = QStringLiteral("ZOLT.SERV_PACKAGE");
    s.checkBtns = gcbOkOnly;
    s.sortField = QStringLiteral("SERV_PACKAGE_DESCR");
    return s;
}

} // namespace

TfrmServicePackageGuide::TfrmServicePackageGuide(QWidget *parent)
    : TfrmPickOrEditGuide(packageGuideSpec(), parent)
{
    setList(makeClientList("cdsServicePackage", "dspServicePackage",
                ServicePackageListStatement()),
        QStringLiteral("frmServicePackageGuide.cdsServicePackage"));
    addColumn("SERV_PACKAGE_DESCR", QStringLiteral("Наименование"), 300);
    addEdit("edtName", QStringLiteral("Наименование"), "SERV_PACKAGE_DESCR", 1);
    maxTag = 1;
    // A package whose key is still held in SERV_PACKAGE_ID of a SERV row counts as referenced by
    // services, and this text is the message given for it.
    refs << TGuideReference { QStringLiteral("SERV_PACKAGE_ID"), QStringLiteral("SERV"),
        QStringLiteral("\" удалить нельзя, т.к. есть ссылка на услуги") };
    for (QAction *a : { actInsertRecord, actDeleteRecord, actEditRecord })
        a->setShortcut(QKeySequence());
    actRefresh->setToolTip(QStringLiteral("Перечитать данные"));
}

bool executeServicePackageGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmServicePackageGuide, initKey, mode, outKey);
}
