/*
 * Runs the CAS console window: the constructor binds the card, provider and package lookups and
 * the two date edits to the CAS module's command record, and fills the command combo in the same
 * order as the Commands table, so the combo's index selects a table row. CommandChange enables the
 * inputs that row uses and writes its code into the record's TYPE_CODE. It runs when the window is
 * shown, and again after the AMRunQuery message has opened the data. actSendCommandExecute checks
 * the choices and dates, connects if needed, has dmSMS build the request from TYPE_CODE and send
 * it, and logs both in memoLog. Closing the window closes the record and the lookup lists and
 * tells the main window.
 */
#include "frmuCASConsole.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Formats.h"
#include "Guard.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "Services.h"
#include "Variant.h"
#include "WindowMessages.h"
#include "dmuRDM.h"
#include "dmuSMS.h"
#include "uCasPacket.h"
#include "frmuMain.h"
#include "uLog.h"
#include "uSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void tellMain(int message)
{
    // Messages reach the main window only while frmMain is set; otherwise they are dropped without
    // error.
    if (frmMain)
        SendMessage(frmMain, message);
}

// Names the widget and returns it, so that a widget can be created, named and stored in one
// expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The guides register their pickers by these names.
const QString SmartCardPicker = QStringLiteral("pickSmartCard");
const QString DTVProviderPicker = QStringLiteral("pickDTVProvider");
const QString ServicePicker = QStringLiteral("pickService");

// Per command list item: its code, its log label and the inputs it uses.
struct TConsoleCommand
{
    // Written into the record's TYPE_CODE, and matched against it later to pick the log label.
    const char *code;
    const char *label;
    // Which inputs CommandChange enables for this command: the card, provider and package lookups
    // with their "..." buttons, and the two date edits.
    bool card, provider, package, dates;
};
// The order must match the items added to cbCommand: CommandChange and the log label both index or
// scan this table by that position.
const TConsoleCommand Commands[] = {
    { "0100", "Тест TCP: ", false, false, false, false },
    { "0201", "Активация смарткарты : ", true, true, false, false },
    { "0203", "Блокировка смарткарты : ", true, true, false, false },
    { "0301", "Авторизировать пакет : ", true, true, true, true },
    { "0302", "Блокировать авторизированный пакет : ", true, true, true, false },
};

// -1 is the record's "none", and 0 the hidden row of none that no list shows, which the record starts on.
bool noChoice(const QVariant &key)
{
    // A null key, 0, or any negative value counts as no choice; for example -1 gives true and 5
    // gives false. A value that toInt cannot read becomes 0 and so also counts as none.
    return isNullValue(key) || key.toInt() <= 0;
}

} // namespace

TfrmCASConsole::TfrmCASConsole(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCASConsole"));
    setWindowTitle(QStringLiteral("CAS консоль"));
    setProperty("HelpContext", 5500);

    dsCASCFG = named(new TDataSource(this), "dsCASCFG");
    dsSmartCard = named(new TDataSource(this), "dsSmartCard");
    dsProvider = named(new TDataSource(this), "dsProvider");
    dsPackage = named(new TDataSource(this), "dsPackage");
    // Without dmSMS the sources stay unbound, and openData and the send command return at once.
    if (dmSMS) {
        dsCASCFG->SetDataSet(dmSMS->mdCASCFG());
        dsSmartCard->SetDataSet(dmSMS->rdsCASCFGSmartCardLookup());
        dsProvider->SetDataSet(dmSMS->rdsDTVProviderLookup());
        dsPackage->SetDataSet(dmSMS->rdsDTVPackageLookup());
    }

    memoLog = named(new QPlainTextEdit(this), "memoLog");
    memoLog->setReadOnly(true);
    cbCommand = named(new QComboBox(this), "cbCommand");
    cbCommand->addItems({ QStringLiteral("Тест TCP соединения"), QStringLiteral("Активировать смарткарту"),
        QStringLiteral("Блокировать смарткарту"), QStringLiteral("Авторизировать пакет"),
        QStringLiteral("Блокировать авторизированный пакет") });
    connect(cbCommand, &QComboBox::currentIndexChanged, this, guarded([this](int) { CommandChange(); }));

    // Each lookup uses the same column as the list key and as the record field. For example,
    // cbSmartCard shows SMARTCARD_NO from the list row whose SMARTCARD_ID equals the record's
    // SMARTCARD_ID.
    const auto lookup = [this](const char *name, TDataSource *list, const char *key, const char *shown) {
        auto *combo = named(new TDBLookupComboboxEh(this), name);
        combo->SetListSource(list);
        combo->SetKeyField(QString::fromLatin1(key));
        combo->SetListField(QString::fromLatin1(shown));
        combo->SetDataSource(dsCASCFG);
        combo->SetDataField(QString::fromLatin1(key));
        return combo;
    };
    cbSmartCard = lookup("cbSmartCard", dsSmartCard, "SMARTCARD_ID", "SMARTCARD_NO");
    cbProvider = lookup("cbProvider", dsProvider, "DTV_PROVIDER_ID", "PROVIDER_NAME");
    cbPackage = lookup("cbPackage", dsPackage, "SERV_ID", "SERV_DESCR");
    const auto dateEdit = [this](const char *name, const char *field) {
        auto *edit = named(new TDBDateTimeEditEh(this), name);
        edit->SetEditFormat(QStringLiteral("dd.MM.yyyy"));
        edit->SetDataSource(dsCASCFG);
        edit->SetDataField(QString::fromLatin1(field));
        return edit;
    };
    edDateFrom = dateEdit("edDateFrom", "DATE_FROM");
    edDateTo = dateEdit("edDateTo", "DATE_TO");
    // The picker name is captured by value because the slot outlives this call; the field is a
    // string literal, so its pointer stays valid.
    const auto pickButton = [this](const char *name, const QString &picker, const char *field) {
        auto *button = named(new QPushButton(QStringLiteral("..."), this), name);
        button->setFixedWidth(28);
        connect(button, &QPushButton::clicked, this, guarded([this, picker, field](bool) { pick(picker, field); }));
        return button;
    };
    btnSmartCard = pickButton("btnSmartCard", SmartCardPicker, "SMARTCARD_ID");
    btnProvider = pickButton("btnProvider", DTVProviderPicker, "DTV_PROVIDER_ID");
    btnPackage = pickButton("btnPackage", ServicePicker, "SERV_ID");

    actSendCommand = named(new QAction(QStringLiteral("Выполнить"), this), "actSendCommand");
    connect(actSendCommand, &QAction::triggered, this, guarded([this](bool) { actSendCommandExecute(); }));
    addAction(actSendCommand);
    auto *btnSend = named(new QToolButton(this), "btnSendCommand");
    // The button takes over the action, so enabling or disabling actSendCommand also enables or
    // greys the button.
    btnSend->setDefaultAction(actSendCommand);

    auto *grid = new QGridLayout;
    int row = 0;
    // row is captured by reference, so each call places its widgets one grid row below the
    // previous call's.
    const auto addRow = [&](const QString &caption, QWidget *input, QWidget *button) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(input, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Команда"), cbCommand, btnSend);
    addRow(QStringLiteral("смарткарта №"), cbSmartCard, btnSmartCard);
    addRow(QStringLiteral("Провайдер"), cbProvider, btnProvider);
    addRow(QStringLiteral("Пакет"), cbPackage, btnPackage);
    addRow(QStringLiteral("Дата с:"), edDateFrom, nullptr);
    addRow(QStringLiteral("Дата по:"), edDateTo, nullptr);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(memoLog, 1);
    resize(560, 420);
}

TfrmCASConsole::~TfrmCASConsole() = default;

void TfrmCASConsole::openData()
{
    if (!dmSMS)
        return;
    tellMain(AMShowAnimate);
    // The animation stops whatever the opening does.
    struct Hide
    {
        // The destructor runs on every exit from openData, including an exception thrown by the
        // opens below.
        ~Hide() { tellMain(AMHideAnimate); }
    } hide;
    dmSMS->OpenCASCFG();
    // Each lookup list is closed and reopened, so it shows rows changed since it was last read.
    for (TKyv_ADODataSet *ds :
        { dmSMS->rdsCASCFGSmartCardLookup(), dmSMS->rdsDTVProviderLookup(), dmSMS->rdsDTVPackageLookup() }) {
        ds->Close();
        ds->Open();
    }
}

bool TfrmCASConsole::event(QEvent *event)
{
    // Only AMRunQuery is consumed here; every other event goes to QWidget.
    if (TMessageEvent *m = TMessageEvent::from(event); m && m->Msg == AMRunQuery) {
        // The main window shows a child before it loads it: the choice is applied again on the loaded record.
        guard([this] {
            openData();
            CommandChange();
        });
        return true;
    }
    return QWidget::event(event);
}

void TfrmCASConsole::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    guard([this] { CommandChange(); });
}

void TfrmCASConsole::CommandChange()
{
    // Every input is greyed first, so that switching commands leaves enabled only what the new
    // command uses.
    for (QWidget *input : std::initializer_list<QWidget *> {
             cbSmartCard, cbProvider, cbPackage, edDateFrom, edDateTo, btnSmartCard, btnProvider, btnPackage })
        input->setEnabled(false);
    // Sending depends only on the CAS setting, whatever command is chosen.
    actSendCommand->setEnabled(AppSettings().useCAS);
    const int item = cbCommand->currentIndex();
    // The index is -1 when the combo has no current item; the inputs then stay greyed.
    if (item < 0 || item >= int(std::size(Commands)))
        return;
    const TConsoleCommand &c = Commands[item];
    TDataSet *record = dsCASCFG->DataSet();
    // Before the data is opened the record is inactive and TYPE_CODE is not written, which is why
    // the AMRunQuery handler runs this again.
    if (record && record->Active()) {
        // The record is put into edit only from browse; a record already in edit or insert is
        // written as it is.
        if (record->State() == dsBrowse)
            record->Edit();
        record->FieldByName(QStringLiteral("TYPE_CODE"))->SetValue(QString::fromLatin1(c.code));
    }
    cbSmartCard->setEnabled(c.card);
    btnSmartCard->setEnabled(c.card);
    cbProvider->setEnabled(c.provider);
    btnProvider->setEnabled(c.provider);
    cbPackage->setEnabled(c.package);
    btnPackage->setEnabled(c.package);
    edDateFrom->setEnabled(c.dates);
    edDateTo->setEnabled(c.dates);
}

void TfrmCASConsole::AddLog(const QString &message)
{
    memoLog->appendPlainText(DateTimeToStr(DateTimeToDayCount(Services::clock()->now())) + QLatin1Char(' ') + message);
}

void TfrmCASConsole::pick(const QString &picker, const char *field)
{
    // An empty picker means no guide registered this name: the failure is logged and the record is
    // not touched.
    const TPicker choose = FindPicker(picker);
    if (!choose) {
        LogError(QStringLiteral("Не подключено: ") + picker);
        return;
    }
    TDataSet *record = dsCASCFG->DataSet();
    if (!record || !record->Active())
        return;
    TField *f = record->FieldByName(QString::fromLatin1(field));
    QVariant key = f->Value();
    // The picker receives the field's current key and may replace it. Cancelling, a null result,
    // or the same key leaves the record as it was, so a pick that changes nothing does not put the
    // record into edit.
    if (!choose(key) || isNullValue(key) || key == f->Value())
        return;
    if (record->State() == dsBrowse)
        record->Edit();
    f->SetValue(key);
}

bool TfrmCASConsole::followRecord()
{
    TDataSet *record = dsCASCFG->DataSet();
    const struct
    {
        QWidget *input;
        TDataSource *list;
        const char *key;
        const char *none;
        const char *gone;
    } choices[] = {
        { cbSmartCard, dsSmartCard, "SMARTCARD_ID", "Не выбрана смарткарта",
            "Выбранной смарткарты нет в справочнике: её запись удалена на другом рабочем месте" },
        { cbProvider, dsProvider, "DTV_PROVIDER_ID", "Не выбран провайдер",
            "Выбранного провайдера нет в справочнике: его запись удалена на другом рабочем месте" },
        { cbPackage, dsPackage, "SERV_ID", "Не выбран пакет",
            "Выбранного пакета нет в справочнике: его запись удалена на другом рабочем месте" },
    };
    for (const auto &c : choices) {
        // Inputs the current command does not use are skipped, so a stale card or package does not
        // block, for example, the TCP test.
        if (!c.input->isEnabled())
            continue;
        const QVariant key = record->FieldByName(QString::fromLatin1(c.key))->Value();
        // A missing choice is refused before its list is reopened.
        const char *refusal = noChoice(key) ? c.none : nullptr;
        // Read anew: a card registered in the guide "..." opens, or renumbered on another workplace, since the
        // console was loaded goes as it is now; and a choice the list no longer holds is refused, where the request
        // would be built from whichever row the list was on.
        if (TDataSet *list = c.list->DataSet(); list && !refusal) {
            list->Close();
            list->Open();
            if (!list->Locate(QString::fromLatin1(c.key), key))
                refusal = c.gone;
        }
        // Checks run card, provider, package: only the first refusal is shown, and that input gets
        // the focus.
        if (refusal) {
            Services::messages()->error(QString::fromUtf8(refusal));
            c.input->setFocus();
            return false;
        }
    }
    return true;
}

void TfrmCASConsole::actSendCommandExecute()
{
    if (!dmSMS)
        return;
    TDataSet *record = dsCASCFG->DataSet();
    // An inactive record is opened here, so the console can also send before AMRunQuery has
    // arrived.
    if (!record->Active())
        dmSMS->OpenCASCFG();
    if (!followRecord())
        return;
    // The authorisation states its period in figures of a fixed width: a date left empty would send a request shorter
    // than the length it states, which the server reads on into the next one.
    if (edDateFrom->isEnabled()) {
        // The record is updated first, so that a date still being typed in an editor is read from
        // the fields below.
        if (record->State() == dsEdit || record->State() == dsInsert)
            record->UpdateRecord();
        const QVariant from = record->FieldByName(QStringLiteral("DATE_FROM"))->Value();
        const QVariant to = record->FieldByName(QStringLiteral("DATE_TO"))->Value();
        // Checks run in order: empty from-date, empty to-date, then order. For example, from the
        // 10th to the 1st of a month gives the third message and focuses edDateTo; equal dates
        // pass.
        const QString error = isNullValue(from) ? QStringLiteral("Не введена дата \"Дата с:\"")
            : isNullValue(to)                   ? QStringLiteral("Не введена дата \"Дата по:\"")
            : to.toDate() < from.toDate() ? QStringLiteral("\"Дата по:\" раньше, чем \"Дата с:\"")
                                          : QString();
        if (!error.isEmpty()) {
            Services::messages()->error(error);
            (isNullValue(from) ? edDateFrom : edDateTo)->setFocus();
            return;
        }
    }
    // The connect and the exchange wait for the server with the program's events running: the command is not
    // offered again meanwhile, and the window may be closed by then.
    const QPointer<TfrmCASConsole> self(this);
    actSendCommand->setEnabled(false);
    // On every return after this point, the destructor re-offers the action according to the CAS
    // setting, provided the action still exists.
    const struct Offer
    {
        QPointer<QAction> action;
        ~Offer()
        {
            if (action)
                action->setEnabled(AppSettings().useCAS);
        }
    } offer { actSendCommand };
    if (!dmSMS->IsOpen())
        dmSMS->actConnectToCASServer();
    // If the window went away during the connect, nothing more is touched.
    if (!self)
        return;
    if (record->State() == dsBrowse)
        record->Edit();
    TField *commandText = record->FieldByName(QStringLiteral("COMMAND_TEXT"));
    // COMMAND_TEXT is cleared before the connection is checked, so a failed connect leaves it
    // empty rather than holding the previous request.
    commandText->Clear();
    if (!dmSMS->IsOpen())
        return;
    tellMain(AMShowAnimate);
    struct Hide
    {
        ~Hide() { tellMain(AMHideAnimate); }
    } hide;
    // The choices may have changed while the connection was made.
    if (!followRecord())
        return;
    const QString code = record->FieldByName(QStringLiteral("TYPE_CODE"))->AsString();
    QString request;
    try {
        request = dmSMS->buildCasCommand(code);
    } catch (const ECasPacketError &e) {
        // Nothing is sent: the server would read another package than the one chosen.
        LogError(e.message());
        AddLog(QStringLiteral("Ошибка формирования кода: ") + e.message());
        Services::messages()->error(e.message());
        return;
    }
    commandText->SetValue(request);
    QString label;
    // A code that matches no table row leaves the label empty; the request is logged anyway.
    for (const TConsoleCommand &c : Commands) {
        if (code == QLatin1String(c.code))
            label = QString::fromUtf8(c.label);
    }
    AddLog(label + request);
    // A blank request is logged as an error and not sent.
    if (request.trimmed().isEmpty()) {
        AddLog(QStringLiteral("Ошибка формирования кода"));
        return;
    }
    // The log line is written only if the window survived the exchange.
    const TCasReply reply = dmSMS->sendCasRequest(request);
    if (self)
        AddLog(QStringLiteral("Ответ: ") + reply.description());
}

void TfrmCASConsole::closeEvent(QCloseEvent *event)
{
    if (dmSMS) {
        guard([] {
            // The command record and all three lookup lists are closed, so the next opening reads
            // them afresh.
            dmSMS->mdCASCFG()->Close();
            for (TKyv_ADODataSet *ds :
                { dmSMS->rdsCASCFGSmartCardLookup(), dmSMS->rdsDTVProviderLookup(), dmSMS->rdsDTVPackageLookup() })
                ds->Close();
        });
    }
    QWidget::closeEvent(event);
    tellMain(AMChildClose);
    tellMain(AMHideAnimate);
}

void RegisterCasForms()
{
    // Registers the console under its class name.
    RegisterFormClass<TfrmCASConsole>(QStringLiteral("TfrmCASConsole"));
}
