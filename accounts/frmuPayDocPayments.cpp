// The payments part of the payment documents window: entering, correcting and deleting payments, the payer
// search, the prints, and the window's messages.
#include "frmuPayDoc.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "FormClasses.h"
#include "Guard.h"
#include "KyvFrames.h"
#include "Kyv_DBGridEh.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuReports.h"
#include "dmuRDM.h"
#include "frmuCustomer.h"
#include "frmuMain.h"
#include "uCommon.h"
#include "uDialogButtons.h"
#include "uCardWork.h"
#include "uLog.h"
#include "uOpenMonth.h"
#include "uPayDocData.h"
#include "uPaymentWindows.h"
#include "uPaymentPrints.h"
#include "uPayDoc.h"
#include "uWindowActions.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Returns true at once when no payment is being edited. Otherwise the current row is checked for
// payer, date, sum and service by CheckPaymentValues; a refusal shows its message, focuses the
// matching control and returns false. An accepted row that was typed or changed must pass the
// closed-month question first.
bool TfrmPayDoc::CheckPayment()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!IsEditing(p))
        return true;
    // The edit being typed in writes its text to the row first, as a post would.
    p->UpdateRecord();
    QString message;
    const TPaymentField refused = CheckPaymentValues(FieldOf(p, "CUSTOMER_ID")->Value(),
        FieldOf(p, "PAY_DATE")->Value(), FieldOf(p, "PAY_SUM")->Value(), FieldOf(p, "SERV_ID")->Value(), message);
    if (refused == TPaymentField::None) {
        // A payment typed, corrected or moved in a closed month recalculates it: asked first, "Нет" keeps the row as
        // typed and stores nothing.
        if (p->State() == dsEdit && !p->Modified())
            return true;
        TClosedMonthsAnswer answer;
        if (!ConfirmClosedMonths(DatesOfChangedRow(p, QStringLiteral("PAY_DATE")), answer))
            return false;
        // Kept on m_data so that the answer given here travels with the payment that is stored
        // next.
        m_data->ClosedMonthsAnswer = answer;
        return true;
    }
    Services::messages()->error(message);
    // Payer, date and sum each have their own control; any other refused field, which is the
    // service, goes to the payment-kind combo.
    QWidget *focus = refused == TPaymentField::Payer ? static_cast<QWidget *>(lcbPayerAccount)
        : refused == TPaymentField::Date             ? static_cast<QWidget *>(edPayDate)
        : refused == TPaymentField::Sum              ? static_cast<QWidget *>(edPaySum)
                                                     : static_cast<QWidget *>(lcbPayKind);
    focus->setFocus();
    return false;
}

// The new row is appended only after the current one passes the checks and the header is saved. An
// edited row is posted first, with its sum kept in Defaults().lastSum.
void TfrmPayDoc::NewPayment()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!CheckPayment() || !SaveHeader())
        return;
    if (IsEditing(p)) {
        m_data->Defaults().lastSum = FieldOf(p, "PAY_SUM")->AsFloat();
        p->Post();
    }
    // A document whose payments were never opened gets its payment list opened here, so Append has
    // an open dataset.
    if (!p->Active())
        m_data->OpenPayments();
    m_data->OpenPayerLists();
    pcPayments->setCurrentWidget(tsPayment);
    p->Append();
    UpdateActions();
    lcbPayerAccount->setFocus();
}

void TfrmPayDoc::EditPayment()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    // With a closed or empty list there is no row to edit, and the page stays as it is.
    if (!p->Active() || p->IsEmpty())
        return;
    m_data->OpenPayerLists();
    pcPayments->setCurrentWidget(tsPayment);
    p->Edit();
    UpdateActions();
}

// Posts the checked row and runs the queued recalculation. The document list is refreshed only
// when payments changed; Locate by m_rememberedDocId then returns the cursor to this document, its
// payments are reopened and the flag is cleared.
void TfrmPayDoc::PaymentOk()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!CheckPayment())
        return;
    if (IsEditing(p)) {
        m_data->Defaults().lastSum = FieldOf(p, "PAY_SUM")->AsFloat();
        p->Post();
    }
    RecalcQueued();
    if (m_data->PaymentsChanged) {
        RememberDocument();
        m_data->cdsPayDoc()->Refresh();
        m_data->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), m_rememberedDocId);
        m_data->OpenPayments();
        m_data->PaymentsChanged = false;
    }
    pcPayments->setCurrentWidget(tsPaymentList);
    UpdateActions();
    dbgPayment->setFocus();
}

// Drops the edit and every pending payment change, then rebuilds the lists only if stored changes
// were already made.
void TfrmPayDoc::PaymentCancel()
{
    TClientDataSet *p = m_data->cdsPayDocPayment();
    if (IsEditing(p))
        p->Cancel();
    p->CancelUpdates();
    RecalcQueued();
    if (m_data->PaymentsChanged) {
        RememberDocument();
        // A widened period needs the documents reopened over the new range; otherwise a refresh is
        // enough.
        if (m_data->PeriodWidened)
            m_data->OpenDocuments();
        else
            m_data->cdsPayDoc()->Refresh();
        m_data->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), m_rememberedDocId);
        m_data->odsPayDocPaymCustInfo()->Close();
        m_data->OpenPayerLists();
        m_data->OpenPayments();
        m_data->PaymentsChanged = false;
    }
    pcPayments->setCurrentWidget(tsPaymentList);
    UpdateActions();
}

// Needs an open, non-empty list with no row in edit. With fewer than two grid bookmarks, the
// current row is deleted after a confirm naming its customer and sum; with two or more, one
// confirm covers them all, and the bookmarks are walked to collect their ids and dates.
void TfrmPayDoc::DeletePayments()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!p->Active() || p->IsEmpty() || IsEditing(p))
        return;
    TBookmarkListEh &selected = dbgPayment->SelectedBookmarks();
    QList<QVariant> rows;
    QList<QDate> days;
    // Collects the row's date into days as a side effect and returns its id, so the closed-month
    // check sees a date for every deleted payment.
    auto current = [p, &days] {
        days << DateOf(FieldOf(p, "PAY_DATE")->Value());
        return FieldOf(p, "PAYMENT_ID")->Value();
    };
    if (selected.Count() < 2) {
        if (!ConfirmDeleteRecord(QStringLiteral("RU"),
                FieldOf(p, "CUST_DESCR")->AsString() + QLatin1Char(' ') + FieldOf(p, "PAY_SUM")->DisplayText()))
            return;
        rows << current();
    } else {
        if (!Services::messages()->confirm(QStringLiteral("Удалить выбранные платежи")))
            return;
        for (int i = 0; i < selected.Count(); ++i) {
            p->GotoBookmark(selected.Items(i));
            rows << current();
        }
    }
    // Payments of a closed month recalculate it as they go: asked once for all of them, "Нет" deletes none.
    TClosedMonthsAnswer answer;
    if (!ConfirmClosedMonths(days, answer))
        return;
    // The Hide destructor sends AMHideAnimate however the method leaves, and the cursor scope
    // restores the cursor the same way.
    TScreenCursorScope cursor(crHourGlass);
    TellMainWindow(AMShowAnimate);
    struct Hide
    {
        ~Hide() { TellMainWindow(AMHideAnimate); }
    } hide;
    bool deleted = false;
    for (const QVariant &payment : rows) {
        QString error;
        if (!DeletePayment(DM, payment, error, &answer)) {
            Services::messages()->error(error);
            // Payments after the failed one are not tried; the ones already deleted stay deleted,
            // and the lists below are still refreshed.
            break;
        }
        deleted = true;
    }
    // The debt notice goes out only if at least one payment was removed.
    if (deleted)
        TellCustDebtChanged();
    selected.Clear();
    m_data->PaymentsChanged = true;
    RememberDocument();
    m_data->cdsPayDoc()->Refresh();
    m_data->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), m_rememberedDocId);
    m_data->OpenPayments();
    UpdateActions();
}

// Only while a payment is being edited. Commas become dots, and the cursor is put back because
// setText moves it to the end. When the typed code locates a payer in the payer info, that payer
// becomes the row's CUSTOMER_ID; when nothing matches, the payer stays as it was.
void TfrmPayDoc::SearchPayerByCode()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!IsEditing(p))
        return;
    const int cursor = edCustCode->cursorPosition();
    edCustCode->setText(edCustCode->text().replace(QLatin1Char(','), QLatin1Char('.')));
    edCustCode->setCursorPosition(cursor);
    TKyv_ADODataSet *payers = m_data->odsPayDocPaymCustInfo();
    if (payers->LocateByEdit(QStringLiteral("CUST_CODE"), edCustCode))
        FieldOf(p, "CUSTOMER_ID")->SetValue(FieldOf(payers, "CUSTOMER_ID")->Value());
}

void TfrmPayDoc::ExtendedSearch()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!IsEditing(p))
        return;
    // A null result, such as a closed search, leaves the payer unchanged.
    const QVariant chosen = executeExtCustSearch(this);
    if (!isNullValue(chosen))
        FieldOf(p, "CUSTOMER_ID")->SetValue(chosen);
}

// The channel's name is looked up only when the filter is checked, a channel is chosen and the
// lookup is open; otherwise an empty name goes to the memo with the period text.
QString TfrmPayDoc::ChannelMemo() const
{
    const QVariant channel = ChosenChannel();
    const bool filtered = actFilter->isChecked() && !isNullValue(channel);
    QString name;
    if (filtered && m_data->odsPayDocSourceLookUp()->Active())
        name = m_data->odsPayDocSourceLookUp()
                   ->Lookup(QStringLiteral("PAYSOURCE_ID"), channel, QStringLiteral("PAYSOURCE_DESCR"))
                   .toString();
    return PaymentsPeriodMemo(PeriodText(), filtered, name);
}

void TfrmPayDoc::PrintDocuments()
{
    if (dmReports)
        dmReports->ShowReport(m_documentsReport, QStringLiteral("PayDocuments.frf"), TReportShow::MDIPreview);
}

// Reopens the report dataset with the service and the selected period as a half-open range. For a
// period running from the 1st to the 31st, PeriodFrom is the 1st at 00:00 and PeriodTo is the next
// month's 1st at 00:00.
void TfrmPayDoc::PrintPaymentsByServ(const QVariant &servId)
{
    if (!dmReports || !DM)
        return;
    TKyv_ClientDataSet *ds = DM->cdsReportPaymentsByServ();
    ds->Close();
    ds->SetCommandText(PaymentsByServStatement());
    ds->Params().ParamByName(QStringLiteral("P_Serv_Id")).SetValue(servId);
    ds->Params().ParamByName(QStringLiteral("PeriodFrom")).SetValue(QDateTime(SelectionPeriodFrom, QTime(0, 0)));
    // The period's last day counts whole: the statement takes the day after it as an open end.
    ds->Params().ParamByName(QStringLiteral("PeriodTo")).SetValue(QDateTime(SelectionPeriodTo.addDays(1), QTime(0, 0)));
    ds->Open();
    dmReports->ShowReport(
        dmReports->frReportPaymentsByServ(), QStringLiteral("PaymentsByServ.frf"), TReportShow::MDIPreview);
}

void TfrmPayDoc::PrintPayments()
{
    if (dmReports && m_data->cdsPayDocPayment()->Active())
        dmReports->ShowReport(m_paymentsReport, QStringLiteral("PayDocPayment.frf"), TReportShow::MDIPreview);
}

// Works on the current payment's id: design opens the form in the designer, otherwise it prints.
void TfrmPayDoc::PrintCashOrder(bool design)
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!dmReports || !p->Active() || p->IsEmpty())
        return;
    const QVariant id = FieldOf(p, "PAYMENT_ID")->Value();
    if (design)
        dmReports->designPayDocKO1(id);
    else
        dmReports->printPayDocKO1(id);
}

// Runs the queued recalculation before the balance is filled. The customer list of custDM is
// opened if needed and positioned on the payment's customer. The report is shown only when
// FillCustBalance returns true, and the balance group dataset is closed either way.
void TfrmPayDoc::ShowCustomerBalance()
{
    TDataSet *p = m_data->cdsPayDocPayment();
    if (!dmReports || !DM || !DMR || !p->Active() || p->IsEmpty())
        return;
    RecalcQueued();
    const QVariant customer = FieldOf(p, "CUSTOMER_ID")->Value();
    if (custDM) {
        TKyv_ClientDataSet *customers = custDM->cdsCustomer();
        if (!customers->Active())
            customers->Open();
        customers->Locate(QStringLiteral("CUSTOMER_ID"), customer);
    }
    const TDM::TMainCfg cfg = DM->OpenMainCFG();
    // The lines are read as they were written, before another workplace of the same user replaces them.
    if (DMR->FillCustBalance(customer, cfg.debtMode, cfg.accDate, DM->InitDate(),
            [&customer] { dmReports->prepareCustomerBalanceReport(customer); })) {
        dmReports->ShowReport(
            dmReports->frCustomerBalance(), QStringLiteral("CustomerBalance.frf"), TReportShow::MDIPreview);
    }
    DMR->odsBalanceGroup()->Close();
}

bool TfrmPayDoc::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Down counts as Enter here, so the arrow also leaves the field.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down;
        if (watched == SearchFrame->edtSearch && enter) {
            dbgPayDoc->setFocus();
            // Consumed, so the search edit does not act on the key.
            return true;
        }
        if (watched == edCustCode && enter) {
            edPaySum->setFocus();
            return true;
        }
    }
    // The code field takes Latin input and every other control of the payment page takes Cyrillic.
    if (event->type() == QEvent::FocusIn && watched->parent() == tsPayment)
        SetKeyboardLanguage(watched == edCustCode ? QStringLiteral("EN") : QStringLiteral("RU"));
    if (event->type() == QEvent::FocusOut) {
        // Only a move the user made: a window losing the focus or a popup opening saves nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool moved
            = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason;
        if (moved && watched == edPayDocSum)
            guard([this] { SaveHeaderAndStartPayment(); });
        // Tab from the code field jumps to the date, while a click leaves the focus where the user
        // put it.
        if (moved && watched == edCustCode && reason != Qt::MouseFocusReason)
            edPayDate->setFocus();
    }
    // Double-clicking a document opens it, and double-clicking a payment edits it, through their
    // actions, so the actions' own checks apply.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == dbgPayDoc)
            actOpenDoc->trigger();
        if (watched == dbgPayment)
            actEditPayment->trigger();
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmPayDoc::event(QEvent *event)
{
    // The AMRunQuery message runs the query under guard and is not passed on.
    if (TMessageEvent *m = TMessageEvent::from(event)) {
        if (m->Msg == AMRunQuery) {
            guard([this] { RunQuery(); });
            return true;
        }
    }
    return QWidget::event(event);
}

// Cancels the header edit, and discards the pending payment changes when SettlePayments returns
// false. The recalculation, shown with the animation, runs only while the main configuration is
// open; then every dataset is closed. The close is then accepted.
void TfrmPayDoc::closeEvent(QCloseEvent *event)
{
    guard([this] {
        TDataSet *doc = m_data->cdsPayDoc();
        if (IsEditing(doc))
            doc->Cancel();
        if (!SettlePayments())
            m_data->cdsPayDocPayment()->CancelUpdates();
        if (DM && DM->cdsMainCFG()->Active()) {
            TellMainWindow(AMShowAnimate);
            RecalcQueued();
        }
        m_data->CloseAll();
    });
    TellMainWindow(AMChildClose);
    TellMainWindow(AMHideAnimate);
    event->accept();
}

// Returns false without DM. The service list is reopened with its statement, and the combo starts
// on the incoming servId. servId is overwritten only when the dialog is accepted with a non-null
// choice, and the list is closed again in every case after the dialog.
bool executeGetServId(QVariant &servId)
{
    if (!DM)
        return false;
    TKyv_ClientDataSet *list = DM->cdsReportServList();
    list->SetCommandText(PaymentServicesStatement());
    list->Close();
    list->Open();
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("frmGetServId"));
    dialog.setWindowTitle(QStringLiteral("Выбор вида платежа"));
    TDataSource source;
    source.SetDataSet(list);
    auto *combo = new TDBLookupComboboxEh(&dialog);
    combo->setObjectName(QStringLiteral("lcbServ"));
    combo->SetListSource(&source);
    combo->SetKeyField(QStringLiteral("SERV_ID"));
    combo->SetListField(QStringLiteral("SERV_DESCR"));
    combo->SetKeyValue(servId);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Вид платежа"), &dialog));
    layout->addWidget(combo);
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    layout->addWidget(ReadyCancelButtons(btnOk, btnCancel));
    QObject::connect(btnOk, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    const bool ok = dialog.exec() == QDialog::Accepted && !isNullValue(combo->KeyValue());
    if (ok)
        servId = combo->KeyValue();
    list->Close();
    return ok;
}

// Lets the window be created by its class name.
void RegisterPayDocForms()
{
    RegisterFormClass<TfrmPayDoc>(QStringLiteral("TfrmPayDoc"));
}
