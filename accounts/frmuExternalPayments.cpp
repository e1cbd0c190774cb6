#include "frmuExternalPayments.h"

#include "ClientDataSet.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_Translator.h"
#include "Kyv_Dbf.h"
#include "LargePages.h"
#include "Parallel.h"
#include "Registry.h"
#include "RowSlab.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uOpenMonth.h"
#include "uRegisterTexts.h"
#include "uSettings.h"
#include "uWindowActions.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSet>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kFloatFormat = "### ### ### ##0.00";

// A register of this many payments or more is shown with the help of other threads: its list's rows are packed in
// parts of this many, each on a thread of its own.
constexpr size_t kRowsAPart = 20000;

// The lists keep a register's dates as its file writes them; the user reads every date in the one format of
// the settings.
void showAsDate(TField *field)
{
    field->OnGetText = [](TField *, QString &text, bool displayText) {
        if (displayText)
            text = RegisterDateShown(text);
    };
}

} // namespace

QString TfrmExternalPayments::PlacementKey()
{
    return QStringLiteral("\\Software\\Velmora\\tarvik\\Settings\\frmExternalPayments");
}

TfrmExternalPayments::TfrmExternalPayments(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmExternalPayments"));
    setWindowTitle(QStringLiteral("Внешние платежи"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's messages come from its section of the interface dictionary.
    auto *translator = new TKyv_Translator(this);
    if (frmMain) {
        translator->SetDictionaryFileName(frmMain->DictionaryFileName());
        translator->LoadStrings();
    }
    LoadRegisterTexts([translator](const QString &key) { return translator->GetString(key); });
    CreateActions();
    CreateDataSets();
    CreateGrids();

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({ actLoadFromFile, actLoadFromDBF, actAddPayments });
    toolBar->addSeparator();
    toolBar->addAction(actClose);

    memErrors = new QPlainTextEdit(this);
    memErrors->setObjectName(QStringLiteral("memErrors"));
    memErrors->setReadOnly(true);

    auto *lists = new QSplitter(Qt::Horizontal, this);
    lists->addWidget(dbgPayDoc);
    lists->addWidget(dbgPayment);
    lists->setStretchFactor(1, 2);
    auto *body = new QSplitter(Qt::Vertical, this);
    body->addWidget(lists);
    body->addWidget(memErrors);
    body->setStretchFactor(0, 3);
    body->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(body);
    resize(760, 480);
    RestorePlacement();
    // The user takes a while to choose a file: a register that names many accounts finds the customers read, or
    // being read, by then.
    if (DMR && DMR->dbConnection())
        m_customersAhead = std::make_unique<TCustomersReadAhead>(*DMR);
}

TfrmExternalPayments::~TfrmExternalPayments() = default;

void TfrmExternalPayments::CreateActions()
{
    actLoadFromFile = AddWindowAction(this, "actLoadFromFile", QStringLiteral("Загрузить из файла"),
        QStringLiteral("Загрузить платежки из файла"), [this] { actLoadFromFileExecute(); });
    actLoadFromDBF = AddWindowAction(
        this, "actLoadFromDBF", QStringLiteral("Загрузить из DBF"), {}, [this] { actLoadFromDBFExecute(); });
    actAddPayments = AddWindowAction(this, "actAddPayments", QStringLiteral("Добавить платежи в базу"),
        QStringLiteral("Формирование платежек"), [this] { actAddPaymentsExecute(); });
    actClose = new QAction(QStringLiteral("Закрыть"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    addAction(actClose);
}

void TfrmExternalPayments::CreateDataSets()
{
    cdsPayDoc = new TClientDataSet(this);
    cdsPayDoc->setObjectName(QStringLiteral("cdsPayDoc"));
    TFieldDefs &docs = cdsPayDoc->FieldDefs();
    docs.Add(QStringLiteral("PayDocId"), ftInteger);
    docs.Add(QStringLiteral("PaySourceId"), ftInteger);
    docs.Add(QStringLiteral("PayDocNo"), ftString, 15);
    docs.Add(QStringLiteral("PayDocDateStr"), ftString, 10);
    docs.Add(QStringLiteral("PayDocSum"), ftFloat);
    cdsPayDoc->CreateDataSet();
    showAsDate(cdsPayDoc->FieldByName(QStringLiteral("PayDocDateStr")));
    dsPayDoc = new TDataSource(this);
    dsPayDoc->SetDataSet(cdsPayDoc);

    cdsPayment = new TClientDataSet(this);
    cdsPayment->setObjectName(QStringLiteral("cdsPayment"));
    TFieldDefs &payments = cdsPayment->FieldDefs();
    payments.Add(QStringLiteral("RecNo"), ftInteger);
    payments.Add(QStringLiteral("PayDocId"), ftInteger);
    payments.Add(QStringLiteral("CustomerId"), ftInteger);
    payments.Add(QStringLiteral("PaymentId"), ftInteger);
    payments.Add(QStringLiteral("AccountNo"), ftString, 15);
    payments.Add(QStringLiteral("CustomerFIO"), ftString, 35);
    payments.Add(QStringLiteral("PayDateStr"), ftString, 10);
    payments.Add(QStringLiteral("PaySum"), ftFloat);
    cdsPayment->CreateDataSet();
    showAsDate(cdsPayment->FieldByName(QStringLiteral("PayDateStr")));
    cdsPayment->SetMasterSource(dsPayDoc);
    cdsPayment->SetMasterFields(QStringLiteral("PayDocId"));
    dsPayment = new TDataSource(this);
    dsPayment->SetDataSet(cdsPayment);

    // Each list leaves its empty packet in the user's temporary folder, as the lists' files.
    cdsPayDoc->SaveToFile(QDir::temp().filePath(QStringLiteral("cdsPayDoc.xml")));
    cdsPayment->SaveToFile(QDir::temp().filePath(QStringLiteral("cdsPayment.xml")));
}

void TfrmExternalPayments::CreateGrids()
{
    auto column = [](TKyv_DBGridEh *grid, const char *field, const QString &title, int width) {
        TColumnEh *c = grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(title);
        c->SetWidth(width);
        return c;
    };
    dbgPayDoc = new TKyv_DBGridEh(this);
    dbgPayDoc->setObjectName(QStringLiteral("dbgPayDoc"));
    dbgPayDoc->SetReadOnly(true);
    dbgPayDoc->SetDataSource(dsPayDoc);
    column(dbgPayDoc, "PayDocNo", QStringLiteral("№ док."), 60);
    column(dbgPayDoc, "PayDocDateStr", QStringLiteral("Дата док."), 75);
    column(dbgPayDoc, "PayDocSum", QStringLiteral("Сумма"), 80)->SetDisplayFormat(QString::fromLatin1(kFloatFormat));

    dbgPayment = new TKyv_DBGridEh(this);
    dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
    dbgPayment->SetReadOnly(true);
    dbgPayment->SetOptions(dbgPayment->Options() | dgMultiSelect);
    dbgPayment->SetFooterRowCount(1);
    dbgPayment->SumList().SetActive(true);
    dbgPayment->SetDataSource(dsPayment);
    column(dbgPayment, "RecNo", QStringLiteral("№ п.п."), 50)->Footer().SetValueType(fvtCount);
    column(dbgPayment, "CustomerFIO", QStringLiteral("Плательщик"), 200);
    column(dbgPayment, "PayDateStr", QStringLiteral("Дата"), 80);
    TColumnEh *sum = column(dbgPayment, "PaySum", QStringLiteral("Сумма"), 90);
    sum->SetDisplayFormat(QString::fromLatin1(kFloatFormat));
    sum->Footer().SetValueType(fvtSum);
    sum->Footer().SetDisplayFormat(QString::fromLatin1(kFloatFormat));
}

void TfrmExternalPayments::actLoadFromFileExecute()
{
    const bool erip = AppSettings().exportMode == 2;
    FileDialogRequest request;
    request.filter = QStringLiteral("Все файлы|*.*");
    if (erip) {
        request.initialDir = AppSettings().Erip210DocPath;
        request.fileName = QStringLiteral("*.210");
        request.defaultExt = QStringLiteral("210");
    }
    if (!Services::dialogs()->openFile(request))
        return;
    const QString path = request.fileName;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's own reason reads in the system's language: the two an operator can mend are said here.
        const char *reason = QFileInfo::exists(path) ? "fileUnreadable" : "fileMissing";
        Services::messages()->error(RegisterText("openFailed").arg(name) + QLatin1Char('\r') + RegisterText(reason));
        return;
    }
    const QByteArray bytes = ReadWholeFile(file);
    file.close();
    if (erip)
        AppSettings().Erip210DocPath = QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
    int firstDocId = 0;
    const int mode = AppSettings().importPaymentsMode;
    m_eripRegister = erip;
    const QDate today = Services::clock()->today();
    LoadRegister(
        name,
        [&] { firstDocId = int(DMR->GetNextNo(QStringLiteral("PAY_DOC_ID"), QStringLiteral("ZOLT.PAY_DOC"))); },
        [&] {
            if (erip)
                ReadEripRegister(bytes, name, firstDocId, m_register);
            else
                ReadTextRegister(mode, RegisterFileLines(bytes, name), name, firstDocId, today, m_register,
                    RegisterLastLineEnded(bytes));
        },
        RegisterMayReadEveryCustomer(bytes));
}

void TfrmExternalPayments::actLoadFromDBFExecute()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("Все файлы|*.*");
    request.defaultExt = QStringLiteral("dbf");
    QSqlQuery q = DMR->dbConnection()->OpenQuery(RegisterFoldersStatement());
    if (q.next())
        request.initialDir = q.value(5).toString();
    if (!Services::dialogs()->openFile(request))
        return;
    const QString path = request.fileName;
    m_eripRegister = false;
    LoadRegister(path, {}, [&] {
        TKyv_Dbf table(path);
        ReadDbfRegister(AppSettings().importPaymentsMode, table, Services::clock()->today(), m_register);
    });
}

void TfrmExternalPayments::LoadRegister(const QString &shownName, const std::function<void()> &prepare,
    const std::function<void()> &read, bool readCustomersBeside)
{
    TScreenCursorScope cursor(crHourGlass);
    m_register = TPaymentRegister();
    m_register.fileName = shownName;
    m_doubts.clear();
    QString failure;
    std::optional<TCustomerAccounts> customers;
    try {
        // Every row shows the next free payment number; storing numbers the payments afresh.
        m_nextPaymentId = int(DMR->GetNextNo(QStringLiteral("PAYMENT_ID"), QStringLiteral("ZOLT.PAYMENT")));
        if (prepare)
            prepare();
        if (readCustomersBeside)
            customers = ReadBeside(read);
        else
            read();
    } catch (const Exception &e) {
        m_register.complete = false;
        failure = RegisterText("loadFailed").arg(shownName) + QLatin1Char('\r') + e.message();
    }
    try {
        // What was read ahead is kept once it has ended, for whichever register needs it.
        GiveUpReadingAheadNotBegun();
        m_customersAhead.reset();
        // A payment's name is made where its row is packed, with nothing left to let go of afterwards.
        ResolveRegisterAccounts(*DMR, m_register, customers ? &*customers : nullptr, TRegisterNames::Later);
    } catch (const Exception &e) {
        m_register.complete = false;
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\r")) + e.message();
    }
    std::optional<QString> showFailure;
    bool doubtsFound = false;
    try {
        ShowRegister(doubtsFound, customers ? &*customers : nullptr);
    } catch (const Exception &e) {
        showFailure = e.message();
    }
    if (!doubtsFound)
        m_doubts = RegisterDoubts(m_register);
    // What the lists cannot show is not stored either: the user stores only what was seen whole.
    if (showFailure) {
        m_register.complete = false;
        ClearLists();
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\r")) + RegisterText("showFailed").arg(shownName)
            + QLatin1Char('\r') + *showFailure;
    }
    if (!failure.isEmpty())
        Services::messages()->error(failure);
}

std::optional<TCustomerAccounts> TfrmExternalPayments::ReadBeside(const std::function<void()> &read)
{
    // A long register's file is read and cut into payments on a worker while this thread reads the customers
    // its accounts are matched against, which is about as long: the reading touches neither the connection nor
    // a widget, and nothing here touches the register until both have ended. What the reading raises is raised
    // here, as if it had been read on this thread. The worker is one of the threads that live on between
    // registers; when none is free, this thread reads the file after the customers.
    // Customers kept from an earlier register leave nothing to be read beside: the file is read here, in parts of
    // its own, rather than waited for on a worker.
    // Customers still being read ahead are waited for beside the file's reading, and then found kept; a reading
    // ahead that has not begun yet is given up, and they are read here.
    if (m_customersAhead && m_customersAhead->ended())
        m_customersAhead.reset();
    GiveUpReadingAheadNotBegun();
    std::optional<TCustomerAccounts> customers;
    if (!m_customersAhead) {
        try {
            customers = KeptCustomerAccounts(*DMR);
        } catch (const Exception &) {
            // Read below, where a failure is told as it always is.
        }
    }
    if (customers) {
        read();
        return customers;
    }
    RunParts(2, [&](size_t part) {
        if (part == 1) {
            read();
            return;
        }
        try {
            m_customersAhead.reset();
            customers = ReadCustomerAccounts(*DMR);
            // Their index and names too, which the matching would otherwise make after the reading.
            customers->index();
        } catch (const Exception &) {
            // The matching reads them again and tells the failure where it always has, after the reading's.
        }
    });
    return customers;
}

void TfrmExternalPayments::GiveUpReadingAheadNotBegun()
{
    if (m_customersAhead && m_customersAhead->withdraw())
        m_customersGivenUp = std::move(m_customersAhead);
}

void TfrmExternalPayments::ClearLists()
{
    // A row the lists refused is still being inserted.
    for (TClientDataSet *list : { cdsPayment, cdsPayDoc }) {
        if (list->State() == dsInsert || list->State() == dsEdit)
            list->Cancel();
        list->EmptyDataSet();
    }
}

void TfrmExternalPayments::ShowRegister(bool &doubtsFound, const TCustomerAccounts *customers)
{
    cdsPayment->DisableControls();
    cdsPayDoc->DisableControls();
    struct EnableControls
    {
        TfrmExternalPayments *form;
        ~EnableControls()
        {
            form->cdsPayDoc->EnableControls();
            form->cdsPayment->EnableControls();
        }
    } enable { this };
    // A register runs to a million payments: its rows are packed, each value as the field would take it, and
    // handed to the list at once, not appended and posted one by one. The packing is pure work over the register,
    // which nothing changes meanwhile: it runs on other threads, in parts, while this thread fills the memo and
    // the documents' list.
    static const char *const columns[]
        = { "RecNo", "PayDocId", "CustomerId", "PaymentId", "AccountNo", "CustomerFIO", "PayDateStr", "PaySum" };
    std::vector<TRowValues> rows(size_t(m_register.payments.size()));
    // The texts that hold a NUL, in the order of the rows: the list refuses them, on this thread. A name is made
    // anew for each row, so each is kept as it was.
    struct Refused
    {
        int column;
        QString value;
    };
    const size_t parts = ParallelParts(rows.size(), kRowsAPart);
    std::vector<std::vector<Refused>> refused(parts);
    const TRegisterPayment *const payments = m_register.payments.constData();
    const int paymentId = m_nextPaymentId;
    const auto pack = [&] {
        RunRanges(rows.size(), parts, [&](size_t part, size_t begin, size_t end) {
            // The part's rows share room, not a block each.
            const TRowSlabScope room;
            // The names were made with the customers' index, which a register matched against them has.
            std::optional<TCustomerNames> names;
            // The columns' types are the window's own: a number goes in as the number it is, a text as the text.
            // A text goes in where it lies in the register, not copied first; a customer's name where it was made
            // with the customers. Each row is packed whole.
            TRowValues::Cell cells[std::size(columns)];
            const auto text = [&](int column, QStringView value) {
                if (value.contains(QChar(0)))
                    refused[part].push_back({ column, value.toString() });
                cells[column] = TRowValues::Cell::of(value);
            };
            for (size_t r = begin; r < end; ++r) {
                const TRegisterPayment &p = payments[r];
                cells[0] = TRowValues::Cell::of(p.RecNo);
                cells[1] = TRowValues::Cell::of(p.PayDocId);
                cells[2] = TRowValues::Cell::of(p.CustomerId);
                cells[3] = TRowValues::Cell::of(paymentId);
                text(4, QStringView(p.AccountNo).left(15));
                if (p.CustomerRow >= 0 && customers && !names)
                    names.emplace(*customers);
                text(5, p.CustomerRow >= 0 && names ? names->of(p.CustomerRow) : QStringView(p.CustomerFIO));
                text(6, p.PayDateStr);
                cells[7] = TRowValues::Cell::of(p.PaySum);
                rows[r] = TRowValues::packed(cells, std::size(columns));
            }
        });
    };
    // The window's own list stays in the window's language, the boxes speak the interface language: what the user is
    // to look at is found once for both. This thread fills the memo and the documents' list meanwhile; whatever it
    // raises is raised once the packing has ended.
    const auto fill = [&] {
        const std::vector<QStringList> doubts = RegisterDoubts(m_register, { RegisterText, RussianRegisterText });
        m_doubts = doubts[0];
        doubtsFound = true;
        memErrors->setPlainText((m_register.errors + doubts[1]).join(QLatin1Char('\n')));
        ClearLists();
        for (const TRegisterDoc &d : m_register.docs) {
            cdsPayDoc->Append();
            cdsPayDoc->FieldByName(QStringLiteral("PayDocId"))->SetValue(d.PayDocId);
            cdsPayDoc->FieldByName(QStringLiteral("PaySourceId"))->SetValue(d.PaySourceId);
            cdsPayDoc->FieldByName(QStringLiteral("PayDocNo"))->SetValue(d.PayDocNo);
            cdsPayDoc->FieldByName(QStringLiteral("PayDocDateStr"))->SetValue(d.PayDocDateStr);
            cdsPayDoc->FieldByName(QStringLiteral("PayDocSum"))->SetValue(d.PayDocSum);
            cdsPayDoc->Post();
        }
        // The payments' list opens on the first document's payments, and counts and sums them.
        cdsPayDoc->First();
    };
    // The packing goes to a thread that lives on between registers; part 0, the filling, stays on this thread.
    if (parts > 1)
        RunParts(2, [&](size_t part) { part == 0 ? fill() : pack(); });
    else {
        fill();
        pack();
    }
    QList<TField *> fields;
    for (const char *name : columns) {
        fields.append(cdsPayment->FieldByName(QString::fromLatin1(name)));
        Q_ASSERT(fields.last()->FieldNo() == fields.size());
    }
    // A text the list cannot hold (a NUL in it) is refused by the list itself, in the words it refuses a typed one
    // with.
    for (const std::vector<Refused> &part : refused)
        for (const Refused &r : part) {
            cdsPayment->Append();
            fields.at(r.column)->SetValue(r.value);
            cdsPayment->Cancel();
        }
    // The definitions are handed over as a copy: the list clears its own before it takes them.
    const QList<TFieldDef> defs = cdsPayment->FieldDefs().Items();
    cdsPayment->LoadRows(defs, std::move(rows));
    // The list's fields are made anew with its rows.
    showAsDate(cdsPayment->FieldByName(QStringLiteral("PayDateStr")));
}

void TfrmExternalPayments::actAddPaymentsExecute()
{
    if (m_register.docs.isEmpty()) {
        Services::messages()->information(RegisterText("loadFirst"));
        return;
    }
    if (!m_register.complete) {
        Services::messages()->warning(RegisterText("loadedWithError").arg(m_register.fileName));
        return;
    }
    if (!m_doubts.isEmpty()
        && !Services::messages()->confirm(RegisterText("checkAsk").arg(m_doubts.join(QLatin1Char('\r'))), mbNo))
        return;
    const bool erip = m_eripRegister;
    // The database tells a register stored before by what it holds, under any file name, also after a restart
    // and also when its store was cut short: the documents stored then are there whole, the others not at all.
    // Documents without a payment to a known customer are never stored and do not count.
    TStoredRegister found = FindStoredRegister(*DMR, m_register, erip);
    // What was stored when the user was asked: a document stored on another workplace after that is told apart.
    const QList<bool> storedWhenAsked = found.stored;
    QList<bool> stored = found.stored;
    const QList<bool> storable = RegisterDocsStorable(m_register);
    qsizetype storableDocs = 0, storedDocs = 0;
    for (qsizetype i = 0; i < storable.size(); ++i)
        if (storable.at(i)) {
            ++storableDocs;
            storedDocs += stored.at(i) ? 1 : 0;
        }
    if (storedDocs > 0 && storedDocs == storableDocs) {
        if (!Services::messages()->confirm(RegisterText("storedBefore").arg(m_register.fileName), mbNo))
            return;
        stored.clear();
    } else if (storedDocs > 0
        && !Services::messages()->confirm(
            RegisterText("storedInPart")
                .arg(m_register.fileName, QString::number(storedDocs), QString::number(storableDocs)))) {
        return;
    }
    if (!found.sameFile.isEmpty()
        && !Services::messages()->confirm(
            RegisterText("sameFileAsk").arg(found.sameFile.join(QLatin1Char('\r'))), mbNo))
        return;
    if (!found.partly.isEmpty()
        && !Services::messages()->confirm(RegisterText("partlyAsk").arg(found.partly.join(QLatin1Char('\r'))), mbNo))
        return;
    if (!found.sameNumber.isEmpty()
        && !Services::messages()->confirm(
            RegisterText("sameNumberAsk").arg(found.sameNumber.join(QLatin1Char('\r'))), mbNo))
        return;
    if (!found.corrected.isEmpty()
        && !Services::messages()->confirm(
            RegisterText("correctedAsk").arg(found.corrected.join(QLatin1Char('\r'))), mbNo))
        return;
    if (!found.renumbered.isEmpty()
        && !Services::messages()->confirm(
            RegisterText("renumberedAsk").arg(found.renumbered.join(QLatin1Char('\r'))), mbNo))
        return;
    // Payments dated in a closed month recalculate it, and the user says whether they may, from the month this
    // workplace knows open; the store finds out for itself whether another workplace has closed a month since.
    QSet<int> toStore;
    for (qsizetype i = 0; i < m_register.docs.size(); ++i)
        if (!stored.value(i))
            toStore.insert(m_register.docs.at(i).PayDocId);
    QDate earliest;
    for (const TRegisterPayment &p : std::as_const(m_register.payments))
        if (p.CustomerId != -1 && toStore.contains(p.PayDocId)) {
            const QDate day = RegisterDate(p.PayDateStr);
            if (day.isValid() && (!earliest.isValid() || day < earliest))
                earliest = day;
        }
    // A day before the initialisation month recalculates from that month on: no month before it was ever closed.
    const QDate initDate = DMR->InitDate();
    if (earliest.isValid() && initDate.isValid() && earliest < initDate)
        earliest = initDate;
    TClosedMonthsAnswer asked;
    if (!ConfirmClosedMonths({ earliest }, asked))
        return;
    TRegisterStoreResult result;
    {
        TScreenCursorScope cursor(crHourGlass);
        const QDate today = Services::clock()->today();
        result = StoreRegister(
            *DMR, m_register, erip, today, DMR->AccDate(), stored, storedWhenAsked, asked.open);
        // The stored customers' debts are brought up to date before the store ends: the cabinet and the bank
        // exports read them as they stand.
        if (DM && !result.storedCustomers.isEmpty()) {
            const TDM::TMainCfg cfg = DM->OpenMainCFG();
            DMR->CheckInvalidCustDebtOf(result.storedCustomers, cfg.debtMode, cfg.accDate);
        }
    }
    if (!result.checked) {
        Services::messages()->warning(
            RegisterText("notStored") + QLatin1Char('\r') + result.problems.join(QLatin1Char('\r')));
        return;
    }
    if (result.storedPayments > 0)
        TellCustDebtChanged();
    const QString summary = RegisterStoreSummary(result).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (result.problems.isEmpty())
        Services::messages()->information(
            result.lastNotice.isEmpty() ? summary : result.lastNotice + QLatin1Char('\r') + summary);
    else
        Services::messages()->warning(summary);
}

void TfrmExternalPayments::StorePlacement() const
{
    TRegistry reg;
    if (!reg.OpenKey(PlacementKey(), true))
        return;
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    reg.WriteInteger(QStringLiteral("Left"), r.left());
    reg.WriteInteger(QStringLiteral("Top"), r.top());
    reg.WriteInteger(QStringLiteral("Width"), r.width());
    reg.WriteInteger(QStringLiteral("Height"), r.height());
    reg.WriteBool(QStringLiteral("Maximized"), isMaximized());
}

void TfrmExternalPayments::RestorePlacement()
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(PlacementKey()) || !reg.ValueExists(QStringLiteral("Width")))
        return;
    try {
        const int width = reg.ReadInteger(QStringLiteral("Width"));
        const int height = reg.ReadInteger(QStringLiteral("Height"));
        if (width > 0 && height > 0)
            setGeometry(reg.ReadInteger(QStringLiteral("Left")), reg.ReadInteger(QStringLiteral("Top")), width, height);
        if (reg.ReadBool(QStringLiteral("Maximized")))
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const ERegistryException &) {
        // A placement written by hand that is no number leaves the window where it opened.
    }
}

bool TfrmExternalPayments::event(QEvent *event)
{
    if (TMessageEvent *m = TMessageEvent::from(event)) {
        if (m->Msg == AMRunQuery) {
            // Nothing to load: a register is read on request. The hourglass and animation only blink.
            TScreenCursorScope cursor(crHourGlass);
            TellMainWindow(AMShowAnimate);
            TellMainWindow(AMHideAnimate);
            return true;
        }
    }
    return QWidget::event(event);
}

void TfrmExternalPayments::closeEvent(QCloseEvent *event)
{
    guard([this] {
        StorePlacement();
        cdsPayment->EmptyDataSet();
        cdsPayDoc->EmptyDataSet();
        cdsPayment->Close();
        cdsPayDoc->Close();
    });
    TellMainWindow(AMChildClose);
    TellMainWindow(AMHideAnimate);
    event->accept();
}

void RegisterExternalPaymentsForms()
{
    RegisterFormClass<TfrmExternalPayments>(QStringLiteral("TfrmExternalPayments"));
}
