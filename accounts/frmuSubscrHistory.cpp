#include "frmuSubscrHistory.h"

#include "DBGridEh.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "Services.h"
#include "XmlSettingsStorage.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "uCardPackages.h"
#include "uCardWork.h"
#include "uHistoryAnswer.h"
#include "uOpenMonth.h"
#include "uSettings.h"
#include "uSubscrDialogKit.h"
#include "uPaymentWindows.h"
#include "uWindowActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

TfrmSubscrHistory *frmSubscrHistory = nullptr;

namespace {

const QString PlacementPath = QStringLiteral("frmCustSubscrHistory");

TDataSource *custSource(const char *name)
{
    return custDM ? custDM->DataSource(QString::fromLatin1(name)) : nullptr;
}

TKyv_DBGridEh *newGrid(QWidget *parent, const char *name, TDataSource *source,
    std::initializer_list<std::pair<const char *, const char *>> columns)
{
    auto *grid = new TKyv_DBGridEh(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetDataSource(source);
    for (const auto &[field, title] : columns)
        AddGridColumn(grid, field, QString::fromUtf8(title), 0, false);
    return grid;
}

TKyv_DBNavigator *newNavigator(QWidget *parent, const char *name, TDataSource *source)
{
    auto *nav = new TKyv_DBNavigator(parent);
    nav->setObjectName(QString::fromLatin1(name));
    nav->SetDataSource(source);
    nav->SetVisibleControls({ nbPost, nbCancel, nbInsert, nbDelete, nbEdit, nbRefresh });
    return nav;
}

// The grid's own deletion (Ctrl+Del) runs the window's: by the grid, the row alone would go unasked, a subscription
// leaving its periods billed with no window showing them, a period its package still open on the card.
void deleteByWindow(TKyv_DBGridEh *grid, std::function<void()> command)
{
    grid->AllowedOperations &= ~alopDeleteEh;
    grid->OnKeyDown = [command = std::move(command)](TCustomDBGridEh *, int &key, Qt::KeyboardModifiers shift) {
        if (key != Qt::Key_Delete || !(shift & Qt::ControlModifier))
            return;
        key = 0;
        guard(command);
    };
}

void reopenSet(TDataSet *ds)
{
    if (!ds)
        return;
    ds->Close();
    ds->Open();
}

bool historyKeyChanged(const TField *f)
{
    const QVariant now = f->Value(), before = f->OldValue();
    if (isNullValue(now) || isNullValue(before))
        return isNullValue(now) != isNullValue(before);
    return now.toLongLong() != before.toLongLong();
}

// The days a change of the current period moves, read from the row as it will be stored (after the post's own
// rules): for a new period its start and end; for one edited, its start as it is and as it was when the start or the
// connection type changed (the connection is charged on the start's day), and likewise its end when the end or the
// disconnection type changed. An end still open names no month.
QList<QDate> historyPeriodChangeDays(const TDataSet *hist)
{
    const TField *from = hist->FieldByName(QStringLiteral("DATE_FROM"));
    const TField *to = hist->FieldByName(QStringLiteral("DATE_TO"));
    if (hist->State() == dsInsert)
        return { DateOf(from->Value()), DateOf(to->Value()) };
    QList<QDate> days;
    const auto moved = [&days](const TField *date, const TField *type) {
        const QDate now = DateOf(date->Value()), before = DateOf(date->OldValue());
        if (now != before || historyKeyChanged(type))
            days << now << before;
    };
    moved(from, hist->FieldByName(QStringLiteral("ACT_SERV_ID")));
    moved(to, hist->FieldByName(QStringLiteral("DISACT_SERV_ID")));
    return days;
}

// A period that ended with a disconnection and is given the list's empty disconnection would be stored open again:
// the customer billed from the day after its end with no connection recorded, no card or contract checked. The
// history refuses it; "Подключить" connects the customer again.
QString emptiedDisconnectionRefusal(const TDataSet *hist)
{
    if (hist->State() != dsEdit)
        return {};
    const TField *disact = hist->FieldByName(QStringLiteral("DISACT_SERV_ID"));
    const QDate ended = DateOf(hist->FieldByName(QStringLiteral("DATE_TO"))->OldValue());
    const bool wasDisconnected = !isNullValue(disact->OldValue()) && disact->OldValue().toLongLong() != -1;
    const bool emptied = isNullValue(disact->Value()) || disact->Value().toLongLong() == -1;
    if (!wasDisconnected || !emptied || !ended.isValid() || ended == TDMR::OpenEndDate())
        return {};
    return QStringLiteral("Услуга отключена %1: пустой тип отключения открыл бы период снова, и абоненту "
                          "начислялось бы с %2 без подключения.\rЧтобы подключить услугу снова, используйте "
                          "«Подключить».")
        .arg(ended.toString(QStringLiteral("dd.MM.yyyy")), ended.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
}

} // namespace

TfrmSubscrHistory::TfrmSubscrHistory(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCustSubscrHistory"));
    setWindowTitle(QStringLiteral("История подключений"));

    dbgSubscrServ = newGrid(this, "dbgSubscrServ", custSource("dsCustSubscrServ"),
        { { "L_SERVTYPE_DESCR", "Тип периодической услуги / пакета" } });
    dbgSubscrHist = newGrid(this, "dbgSubscrHist", custSource("dsCustSubscrServHist"),
        { { "DATE_FROM", "Дата подкл" }, { "L_ACT_SERV_DESCR", "Тип подкл" }, { "RO_DATE_TO", "Дата откл" },
            { "L_DISACT_SERV_DESCR", "Тип откл." } });
    navSubscrServ = newNavigator(this, "navSubscrServ", custSource("dsCustSubscrServ"));
    navSubscrHist = newNavigator(this, "navSubscrHist", custSource("dsCustSubscrServHist"));
    navSubscrServ->OnDeleteBtnClick = guarded([this](TKyv_DBNavigator *) { actDeleteServExecute(); });
    navSubscrHist->OnDeleteBtnClick = guarded([this](TKyv_DBNavigator *) { actDeleteHistExecute(); });
    navSubscrHist->OnPostBtnClick = guarded([this](TKyv_DBNavigator *) { PostHistory(); });
    deleteByWindow(dbgSubscrServ, [this] { actDeleteServExecute(); });
    deleteByWindow(dbgSubscrHist, [this] { actDeleteHistExecute(); });

    btnDeleteServ = new QPushButton(QStringLiteral("Удалить"), this);
    btnDeleteServ->setObjectName(QStringLiteral("btnDeleteServ"));
    connect(btnDeleteServ, &QPushButton::clicked, this, guarded([this](bool) { actDeleteServExecute(); }));
    btnDeleteHist = new QPushButton(QStringLiteral("Удалить запись"), this);
    btnDeleteHist->setObjectName(QStringLiteral("btnDeleteHist"));
    connect(btnDeleteHist, &QPushButton::clicked, this, guarded([this](bool) { actDeleteHistExecute(); }));
    btnOk = new QPushButton(QStringLiteral("Готово"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *servBar = new QHBoxLayout;
    servBar->addWidget(navSubscrServ);
    servBar->addWidget(btnDeleteServ);
    servBar->addStretch();
    auto *histBar = new QHBoxLayout;
    histBar->addWidget(navSubscrHist);
    histBar->addWidget(btnDeleteHist);
    histBar->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(servBar);
    layout->addWidget(dbgSubscrServ, 1);
    layout->addLayout(histBar);
    layout->addWidget(dbgSubscrHist, 2);
    layout->addLayout(bottom);
    resize(560, 420);
    RestoreFormPlacement(SettingsStorage(), *this, PlacementPath);
    WatchChanges();
    WatchHistoryPosts();
}

TfrmSubscrHistory::~TfrmSubscrHistory()
{
    StoreFormPlacement(SettingsStorage(), *this, PlacementPath);
    for (const auto &[ds, edit, insert] : m_watches) {
        ds->BeforeEdit.remove(edit);
        ds->BeforeInsert.remove(insert);
    }
    if (m_historyPostWatch.dataSet)
        m_historyPostWatch.dataSet->BeforePost.remove(m_historyPostWatch.handler);
    HistoryPostAnswer().reset();
    for (const char *name :
        { "cdsCustSubscrServHist", "cdsCustSubscrServHistActLookUp", "cdsCustSubscrServHistDisactLookUp" })
        if (TKyv_ClientDataSet *ds = CustData(name))
            ds->Close();
}

void TfrmSubscrHistory::WatchChanges()
{
    // Any insert or edit of either list counts as a change, whether or not it is posted in the end.
    for (const char *name : { "cdsCustSubscrServ", "cdsCustSubscrServHist" }) {
        TKyv_ClientDataSet *ds = CustData(name);
        if (!ds)
            continue;
        const auto mark = [this](TDataSet *) { m_changed = true; };
        m_watches.push_back({ ds, ds->BeforeEdit.add(mark), ds->BeforeInsert.add(mark) });
    }
}

void TfrmSubscrHistory::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([] {
        for (const char *name :
            { "cdsSubscrServLookUp", "cdsCustSubscrServHistActLookUp", "cdsCustSubscrServHistDisactLookUp" })
            if (TKyv_ClientDataSet *ds = CustData(name); ds && !ds->Active())
                ds->Open();
        reopenSet(CustData("cdsCustSubscrServ"));
        reopenSet(CustData("cdsCustSubscrServHist"));
    })();
}

void TfrmSubscrHistory::changeEvent(QEvent *event)
{
    MinimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

void TfrmSubscrHistory::WatchHistoryPosts()
{
    TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
    if (!hist)
        return;
    // Added after the data module's own rules of the post, so that the row is asked about as they leave it to be
    // stored, whichever way it is posted (the navigator, "Готово", the grid's row left).
    m_historyPostWatch = { hist, hist->BeforePost.add([this](TDataSet *ds) { AskHistoryPost(ds); }) };
}

void TfrmSubscrHistory::AskHistoryPost(TDataSet *hist)
{
    if (const QString refusal = emptiedDisconnectionRefusal(hist); !refusal.isEmpty())
        throw EDatabaseError(refusal);
    // A period moved in a closed month changes that month's charges, as any other change dated there does: asked
    // first, "Нет" writes nothing and keeps the row as typed; "Да" goes with the row to its store.
    TClosedMonthsAnswer answer;
    if (!ConfirmClosedMonths(historyPeriodChangeDays(hist), answer))
        throw EClosedMonthsDeclined();
    HistoryPostAnswer() = answer;
}

bool TfrmSubscrHistory::PostHistory()
{
    TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
    if (!isEditing(hist))
        return true;
    // The dates typed last are the ones asked about: the grid's editor writes them to the row only as it is left.
    hist->UpdateRecord();
    try {
        return PostPeriodKeepingCards(hist);
    } catch (const EClosedMonthsDeclined &) {
        // The operator's own "Нет" to the question his press asked.
        return false;
    }
}

bool TfrmSubscrHistory::PostPeriodKeepingCards(TDataSet *hist)
{
    const auto field = [hist](const char *name) { return hist->FieldByName(QString::fromLatin1(name)); };
    // A period stays open while it names no disconnection (the post keeps its end open then).
    const auto open = [](const QVariant &to, const QVariant &disactServId) {
        const QDate end = DateOf(to);
        return !end.isValid() || end >= TDMR::OpenEndDate() || isNullValue(disactServId) || disactServId.toInt() == -1;
    };
    if (hist->State() != dsEdit || field("IS_DTV_PACKAGE")->AsInteger() != 1) {
        hist->Post();
        return true;
    }
    const bool wasOpen = open(field("DATE_TO")->OldValue(), field("DISACT_SERV_ID")->OldValue());
    const bool isOpen = open(field("DATE_TO")->Value(), field("DISACT_SERV_ID")->Value());
    // A digital period opened again would bill a package no card was authorised for.
    if (!wasOpen && isOpen) {
        Services::messages()->error(DigitalPackageRefusal(field("SERV_ID")->Value()));
        return false;
    }
    const QVariant id = field("SUBSCR_HIST_ID")->Value();
    const QList<TCardPackage> carried = wasOpen && !isOpen ? CardPackagesOfPeriod(id) : QList<TCardPackage>();
    if (carried.isEmpty()) {
        hist->Post();
        return true;
    }
    // A period ended here ends on the card too, once the server has blocked the package there.
    const QString refusal = RemoveWithCardsBlocked(carried, [&] {
        hist->Post();
        return CardPackagesOfPeriod(id).isEmpty() ? QString() : QStringLiteral("Запись не изменена.");
    });
    if (!refusal.isEmpty()) {
        Services::messages()->error(refusal);
        return false;
    }
    return true;
}

void TfrmSubscrHistory::done(int result)
{
    // A period still being typed is written as the window closes; it asks first as the navigator's post does, and
    // a refusal or "Нет" keeps the window open on it.
    bool written = true;
    const bool ran = guard([&] {
        TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
        if (!isEditing(hist))
            return;
        hist->UpdateRecord();
        if (!hist->Modified())
            hist->Cancel();
        else
            written = PostHistory();
    });
    if (ran && written)
        QDialog::done(result);
}

void TfrmSubscrHistory::actDeleteHistExecute()
{
    TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
    if (!hist || !hist->Active())
        return;
    const QString name
        = hist->IsEmpty() ? QString() : hist->FieldByName(QStringLiteral("L_ACT_SERV_DESCR"))->AsString();
    if (!Services::messages()->confirm(
            QStringLiteral("Удалить запись по истории подключения услуги \"") + name + QStringLiteral("\" ?")))
        return;
    if (hist->IsEmpty())
        return;
    // A period being typed is not stored yet: it is dropped, and nothing stored changes.
    if (hist->State() == dsInsert) {
        hist->Cancel();
        return;
    }
    if (isEditing(hist))
        hist->Cancel();
    // The stored period's days from its start are charged no more.
    std::optional<TClosedMonthsAgreement> agreed;
    if (!ConfirmClosedMonths({ DateOf(hist->FieldByName(QStringLiteral("DATE_FROM"))->Value()) }, agreed))
        return;
    DeletePeriod(hist);
    m_changed = true;
}

void TfrmSubscrHistory::DeletePeriod(TDataSet *hist)
{
    // A period open on a card goes only once the server has blocked its package there: the card would otherwise
    // keep a package nobody pays for.
    const QVariant id = hist->FieldByName(QStringLiteral("SUBSCR_HIST_ID"))->Value();
    const QString refusal = RemoveWithCardsBlocked(CardPackagesOfPeriod(id), [&] {
        hist->Delete();
        return CardPackagesOfPeriod(id).isEmpty() ? QString() : QStringLiteral("Запись не удалена.");
    });
    if (!refusal.isEmpty()) {
        Services::messages()->error(refusal);
        reopenSet(hist);
    }
}

void TfrmSubscrHistory::actDeleteServExecute()
{
    TKyv_ClientDataSet *serv = CustData("cdsCustSubscrServ");
    if (!serv || !serv->Active())
        return;
    const QString name
        = serv->IsEmpty() ? QString() : serv->FieldByName(QStringLiteral("L_SERVTYPE_DESCR"))->AsString();
    if (!Services::messages()->confirm(
            QStringLiteral("Удалить всю информацию по истории подключений услуги \"") + name + QStringLiteral("\" ?")))
        return;
    if (serv->IsEmpty() || !DMR)
        return;
    // Every period of the subscription goes: the months from the first one's start are charged anew.
    std::optional<TClosedMonthsAgreement> agreed;
    if (!ConfirmClosedMonths(periodStarts(), agreed))
        return;
    const QVariant id = serv->FieldByName(QStringLiteral("SUBSCR_SERV_ID"))->Value();
    // The subscription and its periods go together or not at all, and only once the packages its open periods keep on
    // cards are blocked there.
    const QString refusal = RemoveWithCardsBlocked(CardPackagesOfSubscription(id),
        [&] { return DMR->DeleteSubscrServ(id) ? QString() : DMR->LastCommandError(); });
    if (!refusal.isEmpty())
        Services::messages()->error(refusal);
    m_changed = true;
    reopenSet(serv);
    reopenSet(CustData("cdsCustSubscrServHist"));
}

QList<QDate> TfrmSubscrHistory::periodStarts()
{
    QList<QDate> starts;
    TKyv_ClientDataSet *hist = CustData("cdsCustSubscrServHist");
    if (!hist || !hist->Active())
        return starts;
    if (isEditing(hist))
        hist->Cancel();
    const QVariant shown = hist->IsEmpty() ? QVariant() : hist->FieldByName(QStringLiteral("SUBSCR_HIST_ID"))->Value();
    for (hist->First(); !hist->Eof(); hist->Next())
        starts << DateOf(hist->FieldByName(QStringLiteral("DATE_FROM"))->Value());
    if (!isNullValue(shown))
        hist->Locate(QStringLiteral("SUBSCR_HIST_ID"), shown);
    return starts;
}

bool executeSubscrHistory()
{
    if (!frmSubscrHistory)
        frmSubscrHistory = new TfrmSubscrHistory;
    const std::unique_ptr<TfrmSubscrHistory> dialog(frmSubscrHistory);
    struct ClearInstance
    {
        ~ClearInstance() { frmSubscrHistory = nullptr; }
    } clearInstance;
    dialog->exec();
    return dialog->Changed();
}
