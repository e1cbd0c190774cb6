/*
 * A debug SQL console. The memo's text is either opened as a query or run as a script through DMR.
 * A query fills odsQuery, which the grid shows through dsQuery. A script goes to
 * DMR->ExecSqlScript. The status bar then shows the row count and elapsed seconds, or the error,
 * which is also logged. The Open action toggles, so pressing it again closes the result, and
 * closeQuery puts the action back to its open state after every close. The window tells the main
 * window when it closes and answers the AMRunQuery message by closing its query.
 */
#include "frmuTestSql.h"

#include "Kyv_DBGridEh.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "FormClasses.h"
#include "Formats.h"
#include "Guard.h"
#include "Kyv_db.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCommon.h"
#include "uLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The tick difference is divided by 1000, so ticks count as milliseconds. For example, a start of
// 1000 and a current count of 3500 give "2.5".
QString secondsSince(quint64 start)
{
    return FloatToStr(double(Services::clock()->tickCount() - start) / 1000.0);
}

// When there is no main window, the message is dropped, so the console also works without one.
void tellMain(int message)
{
    if (frmMain)
        SendMessage(frmMain, message);
}

} // namespace

TfrmTestSql::TfrmTestSql(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTestSql"));
    setWindowTitle(QStringLiteral("Запрос SQL"));

    odsQuery = new TKyv_ADODataSet(this);
    odsQuery->setObjectName(QStringLiteral("odsQuery"));
    dsQuery = new TDataSource(this);
    dsQuery->setObjectName(QStringLiteral("dsQuery"));
    // This chains dataset, data source and grid, so opening odsQuery is all that is needed to fill
    // the grid.
    dsQuery->SetDataSet(odsQuery);

    actOpenQry = new QAction(QStringLiteral("Open"), this);
    actOpenQry->setObjectName(QStringLiteral("actOpenQry"));
    actOpenQry->setShortcut(QKeySequence(Qt::Key_F8));
    // F8 fires only while focus is in this window or its children, so it does not clash with the
    // same key elsewhere.
    actOpenQry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actOpenQry->setProperty("ImageIndex", 122);
    connect(actOpenQry, &QAction::triggered, this, guarded([this](bool) { actOpenQryExecute(); }));
    actExecuteQry = new QAction(QStringLiteral("Execute"), this);
    actExecuteQry->setObjectName(QStringLiteral("actExecuteQry"));
    connect(actExecuteQry, &QAction::triggered, this, guarded([this](bool) { actExecuteQryExecute(); }));
    // An action's shortcut works only once the action is added to a widget. The toolbar below
    // shows the same two actions.
    addActions({ actOpenQry, actExecuteQry });

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->addActions({ actOpenQry, actExecuteQry });
    memoSql = new QPlainTextEdit(this);
    memoSql->setObjectName(QStringLiteral("memoSql"));
    memoSql->setPlainText(TestSqlStartText());
    // The program's grid: a column opens wide enough for its title and values, which an expression's text of no
    // declared length (the "ok" of PRAGMA integrity_check) would otherwise not be.
    grdResult = new TKyv_DBGridEh(this);
    grdResult->setObjectName(QStringLiteral("grdResult"));
    grdResult->SetDataSource(dsQuery);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(memoSql);
    splitter->addWidget(grdResult);
    // Any extra height goes to the result grid rather than the memo.
    splitter->setStretchFactor(1, 2);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusBar1);
    resize(600, 400);
}

TfrmTestSql::~TfrmTestSql() = default;

void TfrmTestSql::setStatus(const QString &text)
{
    StatusBar1->showMessage(text);
}

void TfrmTestSql::failed(const QString &message)
{
    LogError(message);
    setStatus(message);
}

// Every path that ends a query comes here: a second press of Open, a failure, the start of a
// script, closing the window and AMRunQuery. This keeps the action's text and image in step with
// the dataset.
void TfrmTestSql::closeQuery()
{
    odsQuery->Close();
    actOpenQry->setText(QStringLiteral("Open"));
    actOpenQry->setProperty("ImageIndex", 122);
}

bool TfrmTestSql::event(QEvent *event)
{
    // m is null for events that are not messages. AMRunQuery closes the query with the main
    // window's animation shown around it, and returning true consumes the event.
    if (TMessageEvent *m = TMessageEvent::from(event); m && m->Msg == AMRunQuery) {
        tellMain(AMShowAnimate);
        guard([this] { closeQuery(); });
        tellMain(AMHideAnimate);
        return true;
    }
    return QWidget::event(event);
}

void TfrmTestSql::actOpenQryExecute()
{
    // An open result is closed on the second press, and the status line is cleared.
    if (odsQuery->Active()) {
        closeQuery();
        setStatus(QString());
        return;
    }
    setStatus(QStringLiteral("Selecting..."));
    try {
        // Without DMR, the dataset gets a null connection.
        odsQuery->SetConnection(DMR ? DMR->dbConnection() : nullptr);
        odsQuery->SetCommandText(memoSql->toPlainText());
        // The clock starts after the command text is set, so the time measures Open alone.
        const quint64 start = Services::clock()->tickCount();
        odsQuery->Open();
        actOpenQry->setText(QStringLiteral("Close"));
        actOpenQry->setProperty("ImageIndex", 28);
        setStatus(QStringLiteral("Selected ") + QString::number(odsQuery->RecordCount()) + QStringLiteral("rec. Time: ")
            + secondsSince(start) + QStringLiteral(" sec"));
    } catch (const std::exception &e) {
        // On failure, the dataset is closed and the action is reset, so it does not stay in its
        // Close state.
        closeQuery();
        failed(exceptionMessage(e));
    }
}

void TfrmTestSql::actExecuteQryExecute()
{
    // Any open result is closed before the script runs, and the action returns to Open.
    closeQuery();
    setStatus(QStringLiteral("Executing..."));
    if (!DMR) {
        failed(QStringLiteral("Нет соединения с базой данных"));
        return;
    }
    const quint64 start = Services::clock()->tickCount();
    // The script reports its failure by its answer; the statement's error is what the user needs to see.
    if (!DMR->ExecSqlScript(memoSql->toPlainText())) {
        failed(DMR->LastScriptError());
        return;
    }
    setStatus(QStringLiteral("Execute time: ") + secondsSince(start) + QStringLiteral(" sec"));
}

void TfrmTestSql::closeEvent(QCloseEvent *event)
{
    // The dataset is closed before the base handler. The main window is then told that a child
    // closed, and its animation is turned off.
    guard([this] { closeQuery(); });
    QWidget::closeEvent(event);
    tellMain(AMChildClose);
    tellMain(AMHideAnimate);
}

void RegisterTestSqlForm()
{
    // Registered under its class name, so the window can be created from that string.
    RegisterFormClass<TfrmTestSql>(QStringLiteral("TfrmTestSql"));
}
