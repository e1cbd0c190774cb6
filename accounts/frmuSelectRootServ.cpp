/*
 * Chooses which service package the reports are broken down by. The dialog's lookup lists the
 * report module's package data set and writes the chosen SERV_ID into DM's temporary filter
 * record. executeSelectRootServ re-reads that list and resets a stored package that is no longer
 * listed to -1. It shows the dialog only when DMR reports more than one service, then posts any
 * edit the lookup left open. It returns true on every path, so callers cannot tell a cancel from a
 * choice.
 */
#include "frmuSelectRootServ.h"

#include "DBLookupEh.h"
#include "DataSource.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuReports.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Gives null when the report module does not exist; every caller here checks the result before
// using it.
TKyv_ADODataSet *odsCustFilterServLookup()
{
    return dmReports ? static_cast<TKyv_ADODataSet *>(dmReports->DataSet(QStringLiteral("odsCustFilterServLookup")))
                     : nullptr;
}

TfrmSelectRootServ::TfrmSelectRootServ(QWidget *parent)
    : QDialog(parent)
    , m_dsServ(std::make_unique<TDataSource>())
    , m_dsTempCFG(std::make_unique<TDataSource>())
{
    setObjectName(QStringLiteral("frmSelectRootServ"));
    setWindowTitle(QStringLiteral("В разрезе пакета услуг"));
    // Either data source may be bound to a null data set when dmReports or DM is missing.
    m_dsServ->SetDataSet(odsCustFilterServLookup());
    m_dsTempCFG->SetDataSet(DM ? DM->mdTempCFG() : nullptr);

    lcbServ = new TDBLookupComboboxEh(this);
    lcbServ->setObjectName(QStringLiteral("lcbServ"));
    lcbServ->SetListSource(m_dsServ.get());
    lcbServ->SetKeyField(QStringLiteral("SERV_ID"));
    lcbServ->SetListField(QStringLiteral("SERV_DESCR"));
    // The lookup writes its key straight into the filter record's SERV_ID, so a choice edits
    // mdTempCFG.
    lcbServ->SetDataSource(m_dsTempCFG.get());
    lcbServ->SetDataField(QStringLiteral("SERV_ID"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Пакет услуг:"), lcbServ);

    btnOk = new QPushButton(QStringLiteral("Готово"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // Only an accept button exists; closing the window rejects, but executeSelectRootServ ignores
    // the result anyway.
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(btnOk, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TfrmSelectRootServ::~TfrmSelectRootServ()
{
    // Members are destroyed after this body but before QObject deletes child widgets, so the combo
    // is removed here while the two data sources it refers to still exist.
    delete lcbServ;
    lcbServ = nullptr;
}

bool executeSelectRootServ()
{
    TKyv_ADODataSet *list = odsCustFilterServLookup();
    if (list) {
        // Close and Open re-read the list, so packages deleted since the last report drop out
        // before the check below.
        list->Close();
        list->Open();
    }
    // A package chosen for an earlier report and deleted since is no choice any more: the reports would list
    // nothing under the period alone, with or without the picker, which would show no package at all.
    TMemTable *chosen = DM ? DM->mdTempCFG() : nullptr;
    TField *serv = chosen && chosen->Active() ? chosen->FindField(QStringLiteral("SERV_ID")) : nullptr;
    // Only a non-null, non-negative id that the fresh list cannot find is reset. For example, a
    // stored 12 that no longer exists becomes -1, while an existing -1 is left untouched.
    if (list && list->Active() && serv && !serv->IsNull() && serv->AsInteger() >= 0
        && !list->Locate(QStringLiteral("SERV_ID"), serv->AsInteger())) {
        // Edit is called only outside edit and insert states, so a pending change already in the
        // record is kept and posted together with the reset.
        if (chosen->State() != dsEdit && chosen->State() != dsInsert)
            chosen->Edit();
        serv->SetValue(-1);
        chosen->Post();
    }
    // With DMR missing or only one service, the picker is skipped and the filter stays as just
    // checked.
    if (!DMR || !DMR->MoreThenOneServ())
        return true;
    TfrmSelectRootServ dialog;
    // The dialog's result is ignored; whatever the lookup wrote is kept.
    dialog.exec();
    // The filter record keeps whatever the lookup put in it.
    TMemTable *temp = DM ? DM->mdTempCFG() : nullptr;
    // The lookup leaves the record in edit state; posting here stores the choice so the reports
    // can read it.
    if (temp && (temp->State() == dsEdit || temp->State() == dsInsert))
        temp->Post();
    return true;
}
