/*
 * Manages payment documents in a window built as a two-page stack: a document list, and a document
 * page whose header sits above a nested stack holding the payment list and the payment edit form.
 * The datasets live in the owned TPayDocData. The form hooks that object's data-source events to
 * keep action states and the payer panel current, and the destructor removes the hooks. RunQuery
 * opens the list the first time. NewDocument and OpenDocument switch to the document page and open
 * its payments. ReturnToList is the way back: it saves the header, settles pending payment
 * changes, recalculates queued debts, and reopens the list on the remembered document.
 */
#include "frmuPayDoc.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Formats.h"
#include "Guard.h"
#include "KyvFrames.h"
#include "Kyv_DBGridEh.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuCustomer.h"
#include "frmuMain.h"
#include "frmuPaySourceGuide.h"
#include "frmuPeriod.h"
#include "uCommon.h"
#include "uLog.h"
#include "uPayDocData.h"
#include "uPaymentWindows.h"
#include "uPaymentPrints.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Describes one read-only row of a payer panel. The field name also serves as the object name of
// the edit that shows it.
struct TInfoField
{
    const char *field;
    const char *label;
};

// The payer's particulars, read only, over the row a source stands on.
QWidget *PayerInfo(QWidget *parent, const char *name, TDataSource *source, std::initializer_list<TInfoField> fields)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    // Each field gets its own read-only edit, named after the field. The label is decoded from
    // UTF-8 so the Cyrillic literals stay intact.
    for (const TInfoField &f : fields) {
        auto *edit = BindToField(new TDBEditEh(panel), f.field, source, f.field);
        edit->SetReadOnly(true);
        form->addRow(QString::fromUtf8(f.label), edit);
    }
    return panel;
}

} // namespace

TfrmPayDoc::TfrmPayDoc(QWidget *parent)
    : QWidget(parent)
    , m_data(std::make_unique<TPayDocData>(DM))
{
    setObjectName(QStringLiteral("frmPayDoc"));
    setWindowTitle(QStringLiteral("Платежные документы"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", 5100);
    // Actions must exist before the pages are built, because the page builders put them on
    // toolbars.
    CreateActions();
    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    // The list page is added first, at index 0, so the stack shows it when the window opens.
    pcMain->addWidget(CreateListPage());
    // The document page also builds the payment page, as the second widget of its nested stack.
    pcMain->addWidget(CreateDocumentPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
    // Each report gets a callback for its memo text: the documents report uses the channel memo
    // and the payments report uses the period text.
    m_documentsReport
        = MakePaymentsReport(this, m_data->cdsPayDoc(), QStringLiteral("cdsPayDoc"), [this] { return ChannelMemo(); });
    m_paymentsReport = MakePaymentsReport(
        this, m_data->cdsPayDocPayment(), QStringLiteral("cdsPayDocPayment"), [this] { return PeriodText(); });
    // The payer's particulars follow the payer the payment names.
    m_data->dsPayDocPayment()->OnDataChange = [this](TDataSource *, TField *changed) {
        TKyv_ADODataSet *payers = m_data->odsPayDocPaymCustInfo();
        TDataSet *p = m_data->cdsPayDocPayment();
        // Reacts to a record move (no field given) or a payer change. Both sets must be open and
        // the payment set must not be empty before the payer-info set is located on CUSTOMER_ID.
        if ((!changed || changed->FieldName() == QLatin1String("CUSTOMER_ID")) && payers->Active() && p->Active()
            && !p->IsEmpty())
            guard([&] { payers->Locate(QStringLiteral("CUSTOMER_ID"), FieldOf(p, "CUSTOMER_ID")->Value()); });
    };
    // Any state or data change on the document source re-evaluates which actions are enabled.
    m_data->dsPayDoc()->OnStateChange = [this](TDataSource *) { UpdateActions(); };
    m_data->dsPayDoc()->OnDataChange = [this](TDataSource *, TField *) { UpdateActions(); };
    // Sets the initial action states while the document set is still closed; UpdateActions treats
    // a closed set as having no rows.
    UpdateActions();
    resize(900, 560);
}

// The lambdas capture this and m_data outlives the destructor body. Clearing the hooks keeps
// callbacks that fire while m_data is being torn down from reaching the half-destroyed form.
TfrmPayDoc::~TfrmPayDoc()
{
    m_data->dsPayDoc()->OnStateChange = nullptr;
    m_data->dsPayDoc()->OnDataChange = nullptr;
    m_data->dsPayDocPayment()->OnDataChange = nullptr;
}

void TfrmPayDoc::CreateActions()
{
    actSetPeriod = MakeWindowAction(
        this, "actSetPeriod", QStringLiteral("Установить период"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
            // The dialog changes the period bounds in place, and the list is reopened only if the
            // dialog returns true.
            if (executePeriodDialog(SelectionPeriodFrom, SelectionPeriodTo))
                ReopenDocuments();
        });
    // The preset actions pass indexes 0 to 4 to SetPeriod, which lets PeriodPreset set both bounds
    // and then reopens the list.
    actPeriodAll = MakeWindowAction(this, "actPeriodAll", QStringLiteral("Все"), {}, [this] { SetPeriod(0); });
    actPeriodToday = MakeWindowAction(this, "actPeriodToday", QStringLiteral("Сегодня"), {}, [this] { SetPeriod(1); });
    actPeriodYesterday
        = MakeWindowAction(this, "actPeriodYesterday", QStringLiteral("Вчера"), {}, [this] { SetPeriod(2); });
    actPeriodMonth = MakeWindowAction(this, "actPeriodMonth", QStringLiteral("Месяц"), {}, [this] { SetPeriod(3); });
    actPeriodYear = MakeWindowAction(this, "actPeriodYear", QStringLiteral("Год"), {}, [this] { SetPeriod(4); });
    actRefresh = MakeWindowAction(this, "actRefresh", QStringLiteral("Обновить"), {}, [this] {
        // Refresh does nothing while the document row is being edited.
        if (!IsEditing(m_data->cdsPayDoc()))
            ReopenDocuments();
    });
    actFilter
        = MakeWindowAction(this, "actFilter", QStringLiteral("Активизировать фильтр"), {}, [this] { FilterChanged(); });
    // FilterChanged reads the checked state after the trigger has already flipped it.
    actFilter->setCheckable(true);
    actNewDoc = MakeWindowAction(
        this, "actNewDoc", QStringLiteral("Новый документ"), QKeySequence(Qt::Key_Insert), [this] { NewDocument(); });
    actEditDoc = MakeWindowAction(
        this, "actEditDoc", QStringLiteral("Корректировка"), QKeySequence(Qt::Key_F2), [this] { OpenDocument(true); });
    actOpenDoc = MakeWindowAction(this, "actOpenDoc", QStringLiteral("Раскрыть документ"), QKeySequence(Qt::Key_F4),
        [this] { OpenDocument(false); });
    actDeleteDoc = MakeWindowAction(this, "actDeleteDoc", QStringLiteral("Удалить документ"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteDocument(); });
    actPaySourceGuide
        = MakeWindowAction(this, "actPaySourceGuide", QStringLiteral("..."), {}, [this] { PickPaySource(); });
    actSaveHeader = MakeWindowAction(
        this, "actSaveHeader", QStringLiteral("Сохранить заголовок"), {}, [this] { SaveHeaderAndStartPayment(); });
    actCancelHeader = MakeWindowAction(this, "actCancelHeader", QStringLiteral("Отмена изм. заголовока"), {}, [this] {
        // The state is read before Cancel because Cancel leaves insert mode. A cancelled new
        // header has no row to show, so the form goes back to the list; a cancelled edit stays on
        // the page.
        const bool inserting = m_data->cdsPayDoc()->State() == dsInsert;
        m_data->cdsPayDoc()->Cancel();
        if (inserting)
            ReturnToList();
    });
    actDocList = MakeWindowAction(
        this, "actDocList", QStringLiteral("Список документов"), QKeySequence(Qt::Key_Escape), [this] {
            // Escape cancels the payment when the payment form is showing; otherwise it leaves the
            // document.
            if (pcPayments->currentWidget() == tsPayment)
                PaymentCancel();
            else
                ReturnToList();
        });
    actDocOk = MakeWindowAction(this, "actDocOk", QStringLiteral("Готово"), {}, [this] { ReturnToList(); });
    actDocCancel = MakeWindowAction(this, "actDocCancel", QStringLiteral("Отмена"), {}, [this] {
        // After the header is cancelled, ReturnToList still runs SaveHeader (which does nothing
        // now) and SettlePayments, which can ask about pending payment changes.
        if (IsEditing(m_data->cdsPayDoc()))
            m_data->cdsPayDoc()->Cancel();
        ReturnToList();
    });
    actNewPayment
        = MakeWindowAction(this, "actNewPayment", QStringLiteral("Добавить платеж"), {}, [this] { NewPayment(); });
    actEditPayment
        = MakeWindowAction(this, "actEditPayment", QStringLiteral("Корректировка"), {}, [this] { EditPayment(); });
    actDeletePayment = MakeWindowAction(
        this, "actDeletePayment", QStringLiteral("Удалить платеж"), {}, [this] { DeletePayments(); });
    actPaymentOk = MakeWindowAction(this, "actPaymentOk", QStringLiteral("Готово"), {}, [this] { PaymentOk(); });
    actPaymentCancel
        = MakeWindowAction(this, "actPaymentCancel", QStringLiteral("Отмена"), {}, [this] { PaymentCancel(); });
    actExtSearch = MakeWindowAction(this, "actExtSearch", QStringLiteral("Расширенный поиск"), QKeySequence(Qt::Key_F7),
        [this] { ExtendedSearch(); });
    actRecalcDebt = MakeWindowAction(this, "actRecalcDebt", QStringLiteral("Перерасчет долга"), {}, [this] {
        TDataSet *p = m_data->cdsPayDocPayment();
        // Recalculates debt for the current payer from the accounting date. The tick difference
        // divided by 1000 is reported as seconds, so 2500 ticks shows 2.5 s.
        if (!p->Active() || p->IsEmpty())
            return;
        const quint64 start = Services::clock()->tickCount();
        DM->CheckCustDebtFrom(FieldOf(p, "CUSTOMER_ID")->Value(), DM->AccDate());
        if (IsDebugMode())
            SendToEventMonitor(QStringLiteral("Перерасчитано за ")
                + QString::number(double(Services::clock()->tickCount() - start) / 1000.0) + QStringLiteral(" с."));
    });
    // Outside debug mode the action is both hidden and disabled, so neither its toolbar button nor
    // a trigger can run it.
    actRecalcDebt->setVisible(IsDebugMode());
    actRecalcDebt->setEnabled(IsDebugMode());
    actCustBalance = MakeWindowAction(
        this, "actCustBalance", QStringLiteral("Баланс клиента"), {}, [this] { ShowCustomerBalance(); });
    actPrint = MakeWindowAction(
        this, "actPrint", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintDocuments(); });
    actPaymentsByServ
        = MakeWindowAction(this, "actPaymentsByServ", QStringLiteral("Отчет по видам платежей"), {}, [this] {
              QVariant serv;
              // The report runs only when the dialog confirms a service choice.
              if (executeGetServId(serv))
                  PrintPaymentsByServ(serv);
          });
    actPrintPayments
        = MakeWindowAction(this, "actPrintPayments", QStringLiteral("Печать"), {}, [this] { PrintPayments(); });
    actPrintCashOrder = MakeWindowAction(
        this, "actPrintCashOrder", QStringLiteral("Печать кассового ордера"), {}, [this] { PrintCashOrder(false); });
    actDesignCashOrder = MakeWindowAction(
        this, "actDesignCashOrder", QStringLiteral("Дизайнер кассового ордера"), {}, [this] { PrintCashOrder(true); });
}

QWidget *TfrmPayDoc::CreateListPage()
{
    tsList = new QWidget(this);
    tsList->setObjectName(QStringLiteral("tsList"));
    auto *bar = new QToolBar(tsList);
    bar->setObjectName(QStringLiteral("tbList"));
    bar->addActions({ actNewDoc, actEditDoc, actOpenDoc, actDeleteDoc, actRefresh, actSetPeriod, actPeriodAll,
        actPeriodToday, actPeriodYesterday, actPeriodMonth, actPeriodYear, actPrint, actPaymentsByServ });
    cbFilter = new QCheckBox(QStringLiteral("Фильтр по источникам"), tsList);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    // Keeps the checkbox and actFilter in step. The box triggers the action only when they differ.
    // FilterChanged then sets the box to the action's state, and because the values now match, the
    // inequality check stops the loop.
    connect(cbFilter, &QCheckBox::toggled, this, guarded([this](bool on) {
        if (actFilter->isChecked() != on)
            actFilter->trigger();
    }));
    lcbPaySource = new TDBLookupComboboxEh(tsList);
    lcbPaySource->setObjectName(QStringLiteral("lcbPaySource"));
    lcbPaySource->SetListSource(m_data->dsSources());
    lcbPaySource->SetKeyField(QStringLiteral("PAYSOURCE_ID"));
    lcbPaySource->SetListField(QStringLiteral("PAYSOURCE_DESCR"));
    // The chosen source is written into mdTempCFG, so ChosenChannel reads it back. The list is
    // refiltered unless a document is being edited.
    lcbPaySource->OnChange = [this](QObject *) {
        guard([this] {
            if (DM && DM->mdTempCFG()->Active()) {
                if (!IsEditing(DM->mdTempCFG()))
                    DM->mdTempCFG()->Edit();
                FieldOf(DM->mdTempCFG(), "PAYSOURCE_ID")->SetValue(lcbPaySource->KeyValue());
                DM->mdTempCFG()->Post();
            }
            if (!IsEditing(m_data->cdsPayDoc()))
                m_data->ApplyChannelFilter(actFilter->isChecked(), ChosenChannel());
        });
    };
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(cbFilter);
    filterRow->addWidget(lcbPaySource, 1);
    SearchFrame = new TSearchFrame(tsList);
    SearchFrame->setObjectName(QStringLiteral("SearchFrame"));
    SearchFrame->edtSearch->installEventFilter(this);
    // Each change to the search text moves the document set to a matching row.
    connect(SearchFrame->edtSearch, &QLineEdit::textChanged, this,
        guarded([this](const QString &) { m_data->cdsPayDoc()->LocateByEdit(SearchFrame->edtSearch); }));
    filterRow->addWidget(SearchFrame, 1);
    lblPeriod = new QLabel(tsList);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));

    dbgPayDoc = new TKyv_DBGridEh(tsList);
    dbgPayDoc->setObjectName(QStringLiteral("dbgPayDoc"));
    dbgPayDoc->SetReadOnly(true);
    // The footer row holds totals: fvtSum columns are summed and fvtCount columns are counted.
    dbgPayDoc->SetFooterRowCount(1);
    dbgPayDoc->SumList().SetActive(true);
    dbgPayDoc->SetOptionsEh(dbgPayDoc->OptionsEh() | dghRowHighlight | dghAutoSortMarking);
    // Each entry gives the field, title, width and footer kind.
    AddGridColumns(dbgPayDoc,
        { { "PAY_DOC_NO", "№ док.", 70, fvtNon }, { "PAY_DOC_DATE", "Дата", 80, fvtCount },
            { "L_PAYSOURCE", "Источник платежа", 140, fvtNon }, { "PAY_DOC_SUM", "Сумма", 90, fvtSum },
            { "L_LEAK_PRC", "% ком. сбора", 60, fvtNon }, { "C_SUM_LEAK_TAX", "Ком сбор с НДС", 90, fvtSum },
            { "C_SUM_TAX", "Сумма НДС", 80, fvtSum }, { "C_SUM_LEAK", "Ком. сбор без НДС", 90, fvtSum },
            { "SUM_DIFFERENCE", "Разница сумм", 90, fvtSum }, { "NOTICE", "Примечание", 160, fvtNon } });
    // The list grid shows the document set through dsPayDoc.
    dbgPayDoc->SetDataSource(m_data->dsPayDoc());
    dbgPayDoc->installEventFilter(this);

    auto *layout = new QVBoxLayout(tsList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(filterRow);
    layout->addWidget(lblPeriod);
    layout->addWidget(dbgPayDoc, 1);
    return tsList;
}

QWidget *TfrmPayDoc::CreateDocumentPage()
{
    tsDocument = new QWidget(this);
    tsDocument->setObjectName(QStringLiteral("tsDocument"));
    TDataSource *doc = m_data->dsPayDoc();
    edPayDocNo = BindToField(new TDBEditEh(tsDocument), "edPayDocNo", doc, "PAY_DOC_NO");
    edPayDocDate = BindToField(new TDBDateTimeEditEh(tsDocument), "edPayDocDate", doc, "PAY_DOC_DATE");
    lcbDocPaySource = BindToField(new TDBLookupComboboxEh(tsDocument), "lcbDocPaySource", doc, "PAYSOURCE_ID");
    lcbDocPaySource->SetListSource(m_data->dsSources());
    lcbDocPaySource->SetKeyField(QStringLiteral("PAYSOURCE_ID"));
    lcbDocPaySource->SetListField(QStringLiteral("PAYSOURCE_DESCR"));
    edPayDocSum = BindToField(new TDBNumberEditEh(tsDocument), "edPayDocSum", doc, "PAY_DOC_SUM");
    // The sum edit is filtered like the grids, so this form's eventFilter sees its events.
    edPayDocSum->installEventFilter(this);
    edDocNotice = BindToField(new TDBEditEh(tsDocument), "edDocNotice", doc, "NOTICE");
    lblSumDifference = new QLabel(tsDocument);
    lblSumDifference->setObjectName(QStringLiteral("lblSumDifference"));
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(lcbDocPaySource, 1);
    auto *guideButton = new QToolBar(tsDocument);
    guideButton->addAction(actPaySourceGuide);
    sourceRow->addWidget(guideButton);
    auto *header = new QFormLayout;
    header->addRow(QStringLiteral("№ документа:"), edPayDocNo);
    header->addRow(QStringLiteral("Дата"), edPayDocDate);
    header->addRow(QStringLiteral("Источник платежа"), sourceRow);
    header->addRow(QStringLiteral("Сумма"), edPayDocSum);
    header->addRow(QStringLiteral("Примечание"), edDocNotice);
    header->addRow(QStringLiteral("Разница сумм"), lblSumDifference);
    auto *headerBar = new QToolBar(tsDocument);
    headerBar->addActions({ actSaveHeader, actCancelHeader, actDocOk, actDocCancel, actDocList });

    // The nested stack holds the payment list at index 0 and the payment form at index 1.
    pcPayments = new QStackedWidget(tsDocument);
    pcPayments->setObjectName(QStringLiteral("pcPayments"));
    tsPaymentList = new QWidget(pcPayments);
    tsPaymentList->setObjectName(QStringLiteral("tsPaymentList"));
    auto *paymentBar = new QToolBar(tsPaymentList);
    paymentBar->addActions({ actNewPayment, actEditPayment, actDeletePayment, actPrintPayments, actPrintCashOrder,
        actCustBalance, actRecalcDebt });
    dbgPayment = new TKyv_DBGridEh(tsPaymentList);
    dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
    dbgPayment->SetReadOnly(true);
    dbgPayment->SetFooterRowCount(1);
    dbgPayment->SumList().SetActive(true);
    // Multi-select lets several payment rows be selected at once.
    dbgPayment->SetOptions(dbgPayment->Options() | dgMultiSelect);
    AddGridColumns(dbgPayment,
        { { "C_REC_NO", "№ п/п", 40, fvtCount }, { "CUST_DESCR", "Плательщик", 180, fvtNon },
            { "PAY_DATE", "Дата", 80, fvtNon }, { "PAY_SUM", "Сумма", 90, fvtSum },
            { "SERV_DESCR", "Вид платежа", 120, fvtNon }, { "PAYMENT_ID", "№ платежки", 70, fvtNon },
            { "NOTICE", "Примечание", 150, fvtNon } });
    // Index 5 is the PAYMENT_ID column, the sixth in the list above; reordering the columns would
    // move the hint.
    dbgPayment->Columns()[5]->Title().Hint = QStringLiteral("Уникалный № платежки в системе");
    dbgPayment->SetDataSource(m_data->dsPayDocPayment());
    dbgPayment->installEventFilter(this);
    auto *listLayout = new QVBoxLayout(tsPaymentList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(paymentBar);
    // This panel follows the current payment row, and the OnDataChange hook in the constructor
    // locates its payer.
    listLayout->addWidget(PayerInfo(tsPaymentList, "pnlPaymentInfo", m_data->dsPayDocPayment(),
        { { "CUST_CODE", "Код" }, { "CUST_DESCR", "Плательщик" }, { "HOUSE_INFO", "Адрес" },
            { "CUST_STATE_DESCR", "Состояние" }, { "DEBT_SUM", "Долг" }, { "NOTICE", "Примечание" } }));
    listLayout->addWidget(dbgPayment, 1);
    pcPayments->addWidget(tsPaymentList);
    pcPayments->addWidget(CreatePaymentPage());

    auto *layout = new QVBoxLayout(tsDocument);
    layout->addWidget(headerBar);
    layout->addLayout(header);
    layout->addWidget(pcPayments, 1);
    return tsDocument;
}

QWidget *TfrmPayDoc::CreatePaymentPage()
{
    tsPayment = new QWidget(pcPayments);
    tsPayment->setObjectName(QStringLiteral("tsPayment"));
    TDataSource *pay = m_data->dsPayDocPayment();
    // Both combos are bound to the same CUSTOMER_ID, one showing the account number and the other
    // the surname, so choosing either sets the payer and updates the other.
    lcbPayerAccount = BindToField(new TDBLookupComboboxEh(tsPayment), "lcbPayerAccount", pay, "CUSTOMER_ID");
    SetLookupList(lcbPayerAccount, m_data->dsPayers(), "CUSTOMER_ID", "C_ACCOUNT_NO");
    lcbPayerName = BindToField(new TDBLookupComboboxEh(tsPayment), "lcbPayerName", pay, "CUSTOMER_ID");
    SetLookupList(lcbPayerName, m_data->dsPayers(), "CUSTOMER_ID", "C_SURNAME");
    edPayDate = BindToField(new TDBDateTimeEditEh(tsPayment), "edPayDate", pay, "PAY_DATE");
    edPaySum = BindToField(new TDBNumberEditEh(tsPayment), "edPaySum", pay, "PAY_SUM");
    lcbPayKind = BindToField(new TDBLookupComboboxEh(tsPayment), "lcbPayKind", pay, "SERV_ID");
    SetLookupList(lcbPayKind, m_data->dsKinds(), "SERV_ID", "SERV_DESCR");
    edPayNotice = BindToField(new TDBEditEh(tsPayment), "edPayNotice", pay, "NOTICE");
    // An unbound edit. textEdited fires only for user typing, so setting the text from code does
    // not start a payer search.
    edCustCode = new QLineEdit(tsPayment);
    edCustCode->setObjectName(QStringLiteral("edCustCode"));
    edCustCode->installEventFilter(this);
    // Every editor on the form is filtered by this form's eventFilter.
    for (QWidget *edit : std::initializer_list<QWidget *> {
             lcbPayerAccount, lcbPayerName, edPayDate, edPaySum, lcbPayKind, edPayNotice })
        edit->installEventFilter(this);
    connect(edCustCode, &QLineEdit::textEdited, this, guarded([this](const QString &) { SearchPayerByCode(); }));
    auto *payer = new QHBoxLayout;
    payer->addWidget(lcbPayerAccount);
    payer->addWidget(lcbPayerName, 2);
    auto *search = new QHBoxLayout;
    search->addWidget(edCustCode);
    auto *searchBar = new QToolBar(tsPayment);
    searchBar->addAction(actExtSearch);
    search->addWidget(searchBar);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Поиск по коду (F5)"), search);
    form->addRow(QStringLiteral("Плательщик"), payer);
    form->addRow(QStringLiteral("Дата"), edPayDate);
    form->addRow(QStringLiteral("Сумма"), edPaySum);
    form->addRow(QStringLiteral("Вид платежа"), lcbPayKind);
    form->addRow(QStringLiteral("Примечание"), edPayNotice);
    auto *bar = new QToolBar(tsPayment);
    bar->addActions({ actPaymentOk, actPaymentCancel });
    auto *layout = new QVBoxLayout(tsPayment);
    layout->addLayout(form);
    // This panel reads the payer list source directly, unlike the payment-list panel, which
    // follows the payment row.
    layout->addWidget(PayerInfo(tsPayment, "pnlPayerInfo", m_data->dsPayers(),
        { { "CUST_CODE", "Код" }, { "CUST_DESCR", "Плательщик" }, { "HOUSE_INFO", "Адрес" },
            { "CUST_STATE_DESCR", "Состояние" }, { "DEBT_SUM", "Долг" } }));
    layout->addWidget(bar);
    layout->addStretch(1);
    return tsPayment;
}

QString TfrmPayDoc::PeriodText() const
{
    return m_data->PeriodText();
}

void TfrmPayDoc::UpdateCaptions()
{
    TDataSet *doc = m_data->cdsPayDoc();
    // On the document page the title shows either the insert caption or the document number, and
    // the period label is left alone.
    if (pcMain->currentWidget() == tsDocument) {
        setWindowTitle(doc->State() == dsInsert
                ? QStringLiteral("Добавление нового документа")
                : QStringLiteral("Документ №") + FieldOf(doc, "PAY_DOC_NO")->AsString());
        return;
    }
    // On the list page, both the title and the label show the current period text.
    setWindowTitle(QStringLiteral("Платежные документы") + PeriodText());
    lblPeriod->setText(PeriodText());
}

void TfrmPayDoc::UpdateActions()
{
    TDataSet *doc = m_data->cdsPayDoc();
    const bool rows = doc->Active() && !doc->IsEmpty();
    actEditDoc->setEnabled(rows);
    // Deleting is blocked while the row is being edited.
    actDeleteDoc->setEnabled(rows && !IsEditing(doc));
    actOpenDoc->setEnabled(rows);
    actPaySourceGuide->setEnabled(IsEditing(doc));
    const bool paymentEdited = IsEditing(m_data->cdsPayDocPayment());
    // Code search and extended search work only while a payment row is being edited.
    edCustCode->setEnabled(paymentEdited);
    actExtSearch->setEnabled(paymentEdited);
    // The sum difference is shown only on the payment list, and only when there is a current
    // document.
    const bool showDifference = pcPayments->currentWidget() == tsPaymentList && doc->Active() && !doc->IsEmpty();
    lblSumDifference->setVisible(showDifference);
    if (showDifference)
        lblSumDifference->setText(FieldOf(doc, "SUM_DIFFERENCE")->DisplayText());
    // While a new header is being inserted, the payment area is hidden; the header has to be saved
    // first, as SaveHeaderAndStartPayment does.
    pcPayments->setVisible(doc->State() != dsInsert);
    // The title is refreshed here only on the document page. The list captions change with the
    // period and are updated by ReopenDocuments.
    if (pcMain->currentWidget() == tsDocument)
        UpdateCaptions();
}

void TfrmPayDoc::RememberDocument()
{
    TDataSet *doc = m_data->cdsPayDoc();
    // With no current row, the previously remembered id is kept.
    if (doc->Active() && !doc->IsEmpty())
        m_rememberedDocId = FieldOf(doc, "PAY_DOC_ID")->Value();
}

void TfrmPayDoc::ReopenDocuments()
{
    TScreenCursorScope cursor(crHourGlass);
    // The id is remembered before closing and reopening. The filter is applied before Locate, so
    // the search runs on the filtered rows.
    RememberDocument();
    m_data->ClosePayments();
    const quint64 start = Services::clock()->tickCount();
    m_data->OpenDocuments();
    m_data->ApplyChannelFilter(actFilter->isChecked(), ChosenChannel());
    if (m_rememberedDocId.isValid())
        m_data->cdsPayDoc()->Locate(QStringLiteral("PAY_DOC_ID"), m_rememberedDocId);
    if (IsDebugMode())
        SendToEventMonitor(QStringLiteral("Выбрано ") + QString::number(m_data->cdsPayDoc()->RecordCount())
            + QStringLiteral(" зап. из cdsPayDoc. За ")
            + QString::number(double(Services::clock()->tickCount() - start) / 1000.0) + QStringLiteral(" с."));
    // PeriodWidened is cleared after each reopen.
    m_data->PeriodWidened = false;
    UpdateCaptions();
    UpdateActions();
}

void TfrmPayDoc::SetPeriod(int preset)
{
    PeriodPreset(preset, SelectionPeriodFrom, SelectionPeriodTo);
    ReopenDocuments();
}

void TfrmPayDoc::RunQuery()
{
    TScreenCursorScope cursor(crHourGlass);
    TellMainWindow(AMShowAnimate);
    // The destructor hides the animation on every exit, including an exception.
    struct Hide
    {
        ~Hide() { TellMainWindow(AMHideAnimate); }
    } hide;
    // Only the first run, with the document set still closed, reads the default sum, opens the
    // list and shows the chosen source in the combo.
    if (!m_data->cdsPayDoc()->Active()) {
        m_data->ReadDefaultSum();
        ReopenDocuments();
        lcbPaySource->SetKeyValue(ChosenChannel());
    }
    // The customer payment-source list is opened whenever custDM and that set exist.
    if (custDM)
        if (TDataSet *list = custDM->ClientDataSet(QStringLiteral("cdsCustPaymentsSourceList")))
            list->Open();
}

void TfrmPayDoc::FilterChanged()
{
    // By now the trigger has already flipped the check, so it is flipped back; the filter is not
    // changed while a document is being edited.
    if (IsEditing(m_data->cdsPayDoc())) {
        actFilter->setChecked(!actFilter->isChecked());
        return;
    }
    const bool on = actFilter->isChecked();
    cbFilter->setChecked(on);
    actFilter->setText(on ? QStringLiteral("Отключить фильтр") : QStringLiteral("Активизировать фильтр"));
    actFilter->setToolTip(on ? QStringLiteral("Отключить фильтр отбора по условию")
                             : QStringLiteral("Активизировать фильтр отбора по условию"));
    m_data->ApplyChannelFilter(on, ChosenChannel());
}

void TfrmPayDoc::NewDocument()
{
    TDataSet *doc = m_data->cdsPayDoc();
    if (!doc->Active())
        ReopenDocuments();
    doc->Append();
    // If Append did not leave the set in insert mode, an error is shown and the form stays on the
    // list.
    if (doc->State() != dsInsert) {
        Services::messages()->error(QStringLiteral("Ошибка добавления"));
        return;
    }
    // Payments are opened before the page switch, so the nested list has data when it appears.
    m_data->OpenPayments();
    pcMain->setCurrentWidget(tsDocument);
    pcPayments->setCurrentWidget(tsPaymentList);
    UpdateActions();
    edPayDocNo->setFocus();
}

void TfrmPayDoc::OpenDocument(bool edit)
{
    TDataSet *doc = m_data->cdsPayDoc();
    if (!doc->Active() || doc->IsEmpty())
        return;
    // F2 passes true, putting the row in edit and focusing the number. F4 only opens the document
    // and focuses the payment grid.
    if (edit)
        doc->Edit();
    m_data->OpenPayments();
    pcMain->setCurrentWidget(tsDocument);
    pcPayments->setCurrentWidget(tsPaymentList);
    UpdateActions();
    (edit ? static_cast<QWidget *>(edPayDocNo) : static_cast<QWidget *>(dbgPayment))->setFocus();
}

QVariant TfrmPayDoc::ChosenChannel() const
{
    // The value stored in mdTempCFG wins. The combo is the fallback when DM is null or the config
    // set is closed or empty.
    TDataSet *temp = DM ? DM->mdTempCFG() : nullptr;
    if (temp && temp->Active() && !temp->IsEmpty())
        return FieldOf(temp, "PAYSOURCE_ID")->Value();
    return lcbPaySource->KeyValue();
}

void TfrmPayDoc::SaveHeaderAndStartPayment()
{
    // The next payment starts only if the header was being edited and saved without error.
    if (IsEditing(m_data->cdsPayDoc()) && SaveHeader())
        NewPayment();
}

bool TfrmPayDoc::SaveHeader()
{
    TDataSet *doc = m_data->cdsPayDoc();
    // Nothing to save counts as success, so ReturnToList can go on.
    if (!IsEditing(doc))
        return true;
    // The checks run in order: number, date, source, sum. Each later block runs only while no
    // error has been found, so the focus target stays on the first failing check. For example,
    // with a valid number and a bad date, edPayDocDate gets focus and the source and sum are not
    // checked.
    QString error = PayDocHeaderError(edPayDocNo->text());
    QWidget *offending = edPayDocNo;
    if (error.isEmpty()) {
        // The date being typed is written to the row first, completed as leaving its edit completes it.
        doc->UpdateRecord();
        error = PayDocDateError(FieldOf(doc, "PAY_DOC_DATE")->Value());
        offending = edPayDocDate;
    }
    if (error.isEmpty()) {
        // Both the current and the stored source id are passed to the check.
        error = PaySourceError(DM, FieldOf(doc, "PAYSOURCE_ID")->Value(), FieldOf(doc, "PAYSOURCE_ID")->OldValue());
        offending = lcbDocPaySource;
    }
    if (error.isEmpty()) {
        error = PayDocSumError(FieldOf(doc, "PAY_DOC_SUM")->Value());
        offending = edPayDocSum;
    }
    if (!error.isEmpty()) {
        Services::messages()->error(error);
        offending->setFocus();
        return false;
    }
    TScreenCursorScope cursor(crHourGlass);
    try {
        doc->Post();
    } catch (const EDatabaseError &e) {
        // Refused as it was being stored (its source deleted on another workplace meanwhile): the header stays as
        // typed for another source.
        Services::messages()->error(exceptionMessage(e));
        if (exceptionMessage(e) == TDMR::PaySourceGoneText())
            lcbDocPaySource->setFocus();
        return false;
    }
    // Remembering after Post lets the next reopen return to this document, including a newly
    // inserted one.
    RememberDocument();
    UpdateActions();
    return true;
}

void TfrmPayDoc::DeleteDocument()
{
    TDataSet *doc = m_data->cdsPayDoc();
    // A document can be deleted only when a row is current and not being edited.
    if (!doc->Active() || doc->IsEmpty() || IsEditing(doc))
        return;
    QString warning;
    // A document that fails the check shows the returned warning and is kept.
    if (!PayDocDeletable(DM, FieldOf(doc, "PAY_DOC_ID")->Value(), warning)) {
        Services::messages()->warning(warning);
        return;
    }
    // The confirmation names the document by number and date.
    if (!ConfirmDeleteRecord(QStringLiteral("RU"),
            QStringLiteral("№ ") + FieldOf(doc, "PAY_DOC_NO")->AsString() + QStringLiteral(" от ")
                + DateToStr(DateToDayCount(FieldOf(doc, "PAY_DOC_DATE")->AsDateTime().date()))))
        return;
    TScreenCursorScope cursor(crHourGlass);
    QString refusal;
    // A refusal with an empty text fails silently.
    if (!m_data->DeleteDocument(refusal) && !refusal.isEmpty())
        Services::messages()->warning(refusal);
    UpdateActions();
}

void TfrmPayDoc::PickPaySource()
{
    // The guide can fill PAYSOURCE_ID only while the header is being edited.
    if (IsEditing(m_data->cdsPayDoc()))
        PickGuideKey(m_data->cdsPayDoc(), QStringLiteral("PAYSOURCE_ID"), executePaySourceGuide,
            m_data->odsPayDocSourceLookUp());
}

bool TfrmPayDoc::SettlePayments()
{
    TClientDataSet *p = m_data->cdsPayDocPayment();
    // Returns true when there is nothing to settle. Changes are pending when there are cached
    // updates, a modified row, or an active edit.
    if (!p->Active() || (p->ChangeCount() == 0 && !p->Modified() && !IsEditing(p)))
        return true;
    // If the user accepts, a failed CheckPayment returns false and stops the caller; otherwise a
    // row in edit is posted.
    if (Services::messages()->confirm(QStringLiteral("Были изменения в платежке. Записать?"))) {
        if (!CheckPayment())
            return false;
        if (IsEditing(p))
            p->Post();
        return true;
    }
    // If the user declines, the open row is cancelled and the cached updates are discarded.
    if (IsEditing(p))
        p->Cancel();
    p->CancelUpdates();
    return true;
}

void TfrmPayDoc::RecalcQueued()
{
    // Recalculation needs DM, DMR and an open main config, because DEBTMODE is read from that
    // config.
    if (!DM || !DMR || !DM->cdsMainCFG()->Active())
        return;
    DMR->CheckInvalidCustDebt(DM->cdsMainCFG()->FieldByName(QStringLiteral("DEBTMODE"))->AsInteger(), DM->AccDate());
}

void TfrmPayDoc::ReturnToList()
{
    // If the header fails to save or a payment fails its check, the form stays on the document.
    if (!SaveHeader() || !SettlePayments())
        return;
    m_data->ClosePayments();
    RecalcQueued();
    if (custDM)
        if (TDataSet *list = custDM->ClientDataSet(QStringLiteral("cdsCustPaymentsSourceList"))) {
            list->Close();
            list->Open();
        }
    pcMain->setCurrentWidget(tsList);
    // Reopening restores the remembered document, so the list lands on the row just worked on.
    ReopenDocuments();
    dbgPayDoc->setFocus();
}
