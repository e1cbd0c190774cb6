// The main window's actions, menus and tool bars, and their enabling by the connection state and the settings.
#include "frmuMain.h"

#include "Periods.h"
#include "Services.h"
#include "WindowMessages.h"
#include "ScreenCursor.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuAbout.h"
#include "frmuBugDebug.h"
#include "uCommon.h"
#include "uLog.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The product's web pages: the online manual and the support page.
const QString ProductWebAddress = QStringLiteral("https://tarvik.net");

} // namespace

// Creates the action with the window as its parent, writes it into the caller's member through the
// pointer reference, and returns it so that a call can chain on it, as the edit actions do with
// setShortcut. The object name is the member's name, so an action can be found by name among the
// window's children.
QAction *TfrmMain::makeAction(QAction *&slot, const char *name, const QString &caption)
{
    slot = new QAction(caption, this);
    slot->setObjectName(QString::fromLatin1(name));
    // Shortcuts work whether or not the action sits in a menu.
    addAction(slot);
    return slot;
}

// Each trigger opens a child window of the named class with the argument 1, wrapped by
// guardedSlot. The hourglass cursor is set before CreateChildForm and put back after it.
void TfrmMain::openChild(QAction *action, const QString &className)
{
    connect(action, &QAction::triggered, this, guardedSlot([this, className] {
        SetScreenCursor(crHourGlass);
        CreateChildForm(className, 1);
        setDefaultCursor();
    }));
}

// The command and the logMissing flag are captured by value, so each trigger passes the same pair
// to RunCommand. The lists in createActions choose the flag: true for guides and reports, false
// for the module links.
void TfrmMain::runCommandAction(QAction *action, const QString &command, bool logMissing)
{
    connect(action, &QAction::triggered, this, guardedSlot([command, logMissing] { RunCommand(command, logMissing); }));
}

// Creates every action of the window before createMenus and createToolBars use them. The loop at
// the end only connects hover hints for actions that exist at that moment.
void TfrmMain::createActions()
{
    makeAction(actFileDatabaseConnect, "actFileDatabaseConnect", QStringLiteral("Database connection"));
    // Image index 131 is the one showConnectionState sets when no database is connected, so the
    // starting look matches the disconnected state.
    actFileDatabaseConnect->setProperty("HelpContext", 4100);
    actFileDatabaseConnect->setProperty("ImageIndex", 131);
    connect(
        actFileDatabaseConnect, &QAction::triggered, this, guardedSlot([this] { actFileDatabaseConnectExecute(); }));
    makeAction(actFileExit, "actFileExit", QStringLiteral("Exit"));
    // Exit goes straight to close, not through guardedSlot.
    connect(actFileExit, &QAction::triggered, this, &QWidget::close);

    openChild(
        makeAction(actShowCustList, "actShowCustList", QStringLiteral("Customers")), QStringLiteral("TfrmCustomer"));
    openChild(makeAction(actPayments, "actPayments", QStringLiteral("Payments")), QStringLiteral("TfrmPayDoc"));
    openChild(makeAction(actTickets, "actTickets", QStringLiteral("Заявки")), QStringLiteral("TfrmTickets"));
    // New period starts unwired to the connection list; updateMenuOnce decides its enabled state
    // from the open month and the database's date.
    makeAction(actNewAccPeriod, "actNewAccPeriod", QStringLiteral("New period"));
    connect(actNewAccPeriod, &QAction::triggered, this, guardedSlot([this] { actNewAccPeriodExecute(); }));
    makeAction(actReturnAccPeriod, "actReturnAccPeriod", QStringLiteral("Return to previous period"));
    connect(actReturnAccPeriod, &QAction::triggered, this, guardedSlot([this] { actReturnAccPeriodExecute(); }));

    openChild(makeAction(actImportPayments, "actImportPayments", QStringLiteral("Получение платежей из банка / почты")),
        QStringLiteral("TfrmExternalPayments"));

    // Actions whose work a subsystem above registers as a command: the guides under their routines' names, the
    // rest under the action's own name.
    struct Command
    {
        // A reference to the member pointer, so makeAction inside addCommands fills the window's
        // own member and not a copy.
        QAction *&slot;
        const char *name;
        const char *caption;
        // Left null, the action's own name becomes the command. For example, actReportSubscrSum
        // runs the command "actReportSubscrSum", while actCompanyGuide runs "executeCompanyGuide".
        const char *command = nullptr;
    };
    // Captions are read as UTF-8 because many are Cyrillic literals; names and commands are read
    // as Latin-1.
    const auto addCommands = [this](std::initializer_list<Command> list, bool logMissing) {
        for (const Command &c : list) {
            makeAction(c.slot, c.name, QString::fromUtf8(c.caption));
            runCommandAction(c.slot, QString::fromLatin1(c.command ? c.command : c.name), logMissing);
        }
    };
    // These commands are expected to exist, so a missing one is logged.
    addCommands(
        {
            { actCompanyGuide, "actCompanyGuide", "Организации", "executeCompanyGuide" },
            { actLocation, "actLocation", "Нас. пункты", "executeLocationGuide" },
            { actAreaGuide, "actAreaGuide", "Районы", "executeAreaGuide" },
            { actSubAreaGuide, "actSubAreaGuide", "Участки", "executeSubAreaGuide" },
            { actStreetGuide, "actStreetGuide", "Улицы", "executeStreetGuide" },
            { actHouseGuide, "actHouseGuide", "Houses", "executeHouseGuide" },
            { actTeam, "actTeam", "Бригады", "executeTeamGuide" },
            { actEmployee, "actEmployee", "Сотрудники", "executeEmployeeGuide" },
            { actCust_Prop, "actCust_Prop", "Расшифр. состояния", "executeCustPropGuide" },
            { actPaySourceGuide, "actPaySourceGuide", "Источники платежей", "executePaySourceGuide" },
            { actSmartCards, "actSmartCards", "SMART карты", "executeSmartCardsGuide" },
            { actDTVProviderGuide, "actDTVProviderGuide", "DTV провайдеры", "executeDTVProviderGuide" },
            // The reports of the "Отчеты" menu.
            { actReportNewConnectCust, "actReportNewConnectCust", "Вновь подключенные" },
            { actReportNewConnectCustALL, "actReportNewConnectCustALL", "Все" },
            { actReportNewConnectCustNotPayed, "actReportNewConnectCustNotPayed", "Бесплатно" },
            { actReportNewConnectCustPayed, "actReportNewConnectCustPayed", "Платно" },
            { actReportNextTimeConnectedCust, "actReportNextTimeConnectedCust", "Повторно подключенные" },
            { actReportDisactCustByPeriod, "actReportDisactCustByPeriod", "Отключенные за период" },
            { actReportNewConnectCustALLPerMonth, "actReportNewConnectCustALLPerMonth", "Все" },
            { actReportNewConnectCustPayedPerMonth, "actReportNewConnectCustPayedPerMonth", "Платно" },
            { actReportNewConnectCustNotPayedPerMonth, "actReportNewConnectCustNotPayedPerMonth", "Бесплатно" },
            { actReportNextTimeConnectedCustPerMonth, "actReportNextTimeConnectedCustPerMonth",
                "Повторно подключенные за месяц" },
            { actReportDisactCustByMonth, "actReportDisactCustByMonth", "Отключенные за месяц" },
            { actReportSubscrSum, "actReportSubscrSum", "Суммы подписки" },
            { actReportMainState, "actReportMainState", "Общее состояние" },
            { actCustDebt, "actCustDebt", "Услуги за месяц" },
            { actExportPayments, "actExportPayments", "Export data" },
            { actExportPaymentsPost, "actExportPaymentsPost", "Подготовка данных для Почты" },
            { actServicePackages, "actServicePackages", "Packages", "executeServTypeGuide" },
        },
        true);
    makeAction(actSelectUILanguage, "actSelectUILanguage", QStringLiteral("Select UI Language"));
    connect(actSelectUILanguage, &QAction::triggered, this, guardedSlot([this] { actSelectUILanguageExecute(); }));
    makeAction(actChangeUILanguage, "actChangeUILanguage", QStringLiteral("Change UI Language"));
    connect(actChangeUILanguage, &QAction::triggered, this, guardedSlot([this] { actChangeUILanguageExecute(); }));
    makeAction(actTestSql, "actTestSql", QStringLiteral("Test Sql"));
    connect(actTestSql, &QAction::triggered, this, guardedSlot([this] { actTestSqlExecute(); }));
    makeAction(actTestCustomers, "actTestCustomers", QStringLiteral("Тестирование данных"));
    connect(actTestCustomers, &QAction::triggered, this, guardedSlot([this] { actTestCustomersExecute(); }));
    makeAction(actCustPayments, "actCustPayments", QStringLiteral("Инф. по платежам"));
    connect(actCustPayments, &QAction::triggered, this, guardedSlot([this] { actCustPaymentsExecute(); }));

    // The status bar action starts checked, and each trigger reruns UpdateMenu, which shows or
    // hides the status bar from the check mark and swaps the tooltip.
    makeAction(actViewStatusBar, "actViewStatusBar", QStringLiteral("Панель сообщений"));
    actViewStatusBar->setCheckable(true);
    actViewStatusBar->setChecked(true);
    connect(actViewStatusBar, &QAction::triggered, this, guardedSlot([this] { UpdateMenu(); }));
    // Large icons stay hidden and disabled. A trigger flips the setting, and UpdateMenu then
    // brings the check mark in line and notifies the windows.
    makeAction(actViewLargeIcons, "actViewLargeIcons", QStringLiteral("Большие иконки"));
    actViewLargeIcons->setCheckable(true);
    actViewLargeIcons->setVisible(false);
    actViewLargeIcons->setEnabled(false);
    connect(actViewLargeIcons, &QAction::triggered, this, guardedSlot([this] {
        AppSettings().useLargeIcons = !AppSettings().useLargeIcons;
        UpdateMenu();
    }));

    makeAction(actCalculator, "actCalculator", QStringLiteral("Калькулятор"));
    // Ctrl+F2 works from anywhere in the window, because makeAction also adds the action to the
    // window.
    actCalculator->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    connect(actCalculator, &QAction::triggered, this, guardedSlot([this] { actCalculatorExecute(); }));
    makeAction(actServisConfig, "actServisConfig", QStringLiteral("Настройка конфигурации"));
    connect(actServisConfig, &QAction::triggered, this, guardedSlot([this] { actServisConfigExecute(); }));
    makeAction(actChangePassword, "actChangePassword", QStringLiteral("Сменить пароль"));
    connect(actChangePassword, &QAction::triggered, this, guardedSlot([this] { actChangePasswordExecute(); }));

    // The links of the CAS, Voyager and web modules, which the timers run whether or not the modules exist.
    addCommands(
        {
            { actConnectToVoyager, "actConnectToVoyager", "Подключиться к Voyager" },
            { actConnectToCASServer, "actConnectToCASServer", "Подключение к CAS серверу" },
            { actReConnectToCASServer, "actReConnectToCASServer", "Переподключение к CAS серверу" },
            { actTestCASConnection, "actTestCASConnection", "Test CAS Connection" },
            { actStartWebServer, "actStartWebServer", "Start web server" },
            { actStopWebServer, "actStopWebServer", "Stop web server" },
        },
        false);
    // The CAS console opens as a child window; updateMenuOnce enables it only with a connection
    // and useCAS.
    openChild(
        makeAction(actCASConsole, "actCASConsole", QStringLiteral("CAS консоль")), QStringLiteral("TfrmCASConsole"));

    makeAction(actDebugMode, "actDebugMode", QStringLiteral("Монитор событий"));
    connect(actDebugMode, &QAction::triggered, this, guardedSlot([] { ShowEventMonitor(); }));
    makeAction(actSqlMonitor, "actSqlMonitor", QStringLiteral("SQL Монитор"));
    actSqlMonitor->setCheckable(true);
    actSqlMonitor->setChecked(true);
    // The monitor is checked before this connect, so SetSqlMonitor is not called at creation. It
    // runs on every later change of the check, including a change made by code, because toggled
    // fires on setChecked as well as on a click.
    connect(actSqlMonitor, &QAction::toggled, this, [](bool on) { SetSqlMonitor(on); });
    makeAction(actCorrectData, "actCorrectData", QStringLiteral("Обновление структуры БД"));
    connect(actCorrectData, &QAction::triggered, this, guardedSlot([this] { actCorrectDataExecute(); }));
    makeAction(actActivizAllCustomers, "actActivizAllCustomers", QStringLiteral("Подключить всех"));
    // This action is created disabled, and no slot is connected to it.
    actActivizAllCustomers->setEnabled(false);
    makeAction(actShowSystemInfo, "actShowSystemInfo", QStringLiteral("Информация о системе"));
    connect(actShowSystemInfo, &QAction::triggered, this, guardedSlot([] { ShowMemoryInfo(); }));
    // Reset calculations is among the actions that updateMenuOnce enables only with a connection.
    makeAction(actRemoveAllCalculation, "actRemoveAllCalculation", QStringLiteral("Сбросить расчеты"));
    connect(
        actRemoveAllCalculation, &QAction::triggered, this, guardedSlot([this] { actRemoveAllCalculationExecute(); }));

    makeAction(actAppHelp, "actAppHelp", QStringLiteral("Справка"));
    connect(actAppHelp, &QAction::triggered, this, guardedSlot([this] { actAppHelpExecute(); }));
    // The online manual's address is built from the product address, a slash, the UILanguage
    // setting and "/docs/default.html", so each interface language opens its own manual.
    makeAction(actAppOnlineHelp, "actAppOnlineHelp", QStringLiteral("&Справка (онлайн)"));
    connect(actAppOnlineHelp, &QAction::triggered, this, guardedSlot([] {
        Services::shell()->openDocument(
            ProductWebAddress + QLatin1Char('/') + AppSettings().UILanguage + QStringLiteral("/docs/default.html"));
    }));
    // Bug reports and tips share one page. The program version goes in the query as "v=", so the
    // page sees which build sent the visitor.
    const auto openSupport = [] {
        Services::shell()->openDocument(ProductWebAddress + QStringLiteral("/support?v=") + GetProgramVersion());
    };
    makeAction(actSendBugReport, "actSendBugReport", QStringLiteral("Сообщить об ошибке"));
    connect(actSendBugReport, &QAction::triggered, this, guardedSlot(openSupport));
    makeAction(actSendTip, "actSendTip", QStringLiteral("Рекомендации по улучшению"));
    connect(actSendTip, &QAction::triggered, this, guardedSlot(openSupport));
    makeAction(HelpAbout, "HelpAbout", QStringLiteral("О &Программе"));
    connect(HelpAbout, &QAction::triggered, this, guardedSlot([] { ShowAboutBox(); }));
    // No context-help viewer exists here: the manual stands in for it.
    makeAction(actHelp, "actHelp", QStringLiteral("Контекстная помощь"));
    // F1 runs the same handler as the Справка item.
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(actHelp, &QAction::triggered, this, guardedSlot([this] { actAppHelpExecute(); }));

    // The edit actions have no guardedSlot, and each one passes a fixed command name to
    // sendEditCommand.
    makeAction(EditCut, "EditCut", QStringLiteral("Cu&t"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    makeAction(EditCopy1, "EditCopy1", QStringLiteral("&Copy"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    makeAction(EditPaste1, "EditPaste1", QStringLiteral("&Paste"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Undo uses Alt+Backspace, not Ctrl+Z.
    makeAction(EditUndo1, "EditUndo1", QStringLiteral("&Undo"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    for (QAction *a : { EditCut, EditCopy1, EditPaste1, EditUndo1 }) {
        // Only inside a child window: elsewhere the focused editor keeps its own keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        mdiArea->addAction(a);
    }
    connect(EditCut, &QAction::triggered, this, [this] { sendEditCommand("cut"); });
    connect(EditCopy1, &QAction::triggered, this, [this] { sendEditCommand("copy"); });
    connect(EditPaste1, &QAction::triggered, this, [this] { sendEditCommand("paste"); });
    connect(EditUndo1, &QAction::triggered, this, [this] { sendEditCommand("undo"); });
    makeAction(WindowCloseAll, "WindowCloseAll", QStringLiteral("Закрыть все"));
    // Close all sends the same AMCloseAllChildForms message that a disconnect sends.
    // updateMenuOnce enables it only while child windows are open.
    connect(WindowCloseAll, &QAction::triggered, this, [this] { SendMessage(this, AMCloseAllChildForms); });

    // The hint prefers the status tip and falls back to the tooltip. For the connect action, the
    // tooltip that showConnectionState builds includes "login@database", so hovering shows who is
    // connected where.
    for (QAction *a : findChildren<QAction *>())
        connect(a, &QAction::hovered, this,
            [this, a] { showHint(a->statusTip().isEmpty() ? a->toolTip() : a->statusTip()); });
}

// Runs after createActions, because every addAction here takes a member pointer that createActions
// fills. The menu helper gives each menu an object name as well as a title.
void TfrmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    const auto menu = [bar](const QString &title, const char *name) {
        QMenu *m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    mmiFile = menu(QStringLiteral("&File"), "mmiFile");
    mmiFile->addAction(actFileDatabaseConnect);
    // updateMenuOnce shows this separator only while child windows are open.
    mmiFileChildSeparator = mmiFile->addSeparator();
    mmiFile->addAction(actFileExit);

    QMenu *operations = menu(QStringLiteral("Operations"), "mmiOperations");
    operations->addAction(actShowCustList);
    operations->addSeparator();
    operations->addAction(actPayments);
    operations->addAction(actTickets);
    operations->addSeparator();
    // actServicePackages also sits in the guides menu. One QAction in two menus shares one enabled
    // state, so one setEnabled call covers both places.
    operations->addAction(actServicePackages);
    operations->addSeparator();
    operations->addAction(actNewAccPeriod);
    operations->addAction(actReturnAccPeriod);

    QMenu *exchange = menu(QStringLiteral("Обмен данными"), "mmiExchange");
    exchange->addAction(actImportPayments);
    // The bank export's menu item has a caption of its own; it runs the action.
    QAction *bankExport = exchange->addAction(QStringLiteral("Подготовка данных в банк"));
    bankExport->setObjectName(QStringLiteral("mmiExportPayments"));
    connect(bankExport, &QAction::triggered, actExportPayments, &QAction::trigger);
    connect(actExportPayments, &QAction::changed, bankExport,
        [this, bankExport] { bankExport->setEnabled(actExportPayments->isEnabled()); });
    exchange->addSeparator();
    exchange->addAction(actExportPaymentsPost);

    QMenu *guides = menu(QStringLiteral("&Справочники"), "mmiGuides");
    // These are ten of the guide actions. The smart card and DTV guides go under the CAS submenu
    // instead.
    for (QAction *a : { actCompanyGuide, actLocation, actAreaGuide, actSubAreaGuide, actStreetGuide, actHouseGuide,
             actTeam, actEmployee, actCust_Prop, actPaySourceGuide })
        guides->addAction(a);
    guides->addSeparator();
    guides->addAction(actServicePackages);

    QMenu *reports = menu(QStringLiteral("Отчеты"), "mmiReports");
    // The report submenus are enabled and disabled as a whole at the end of updateMenuOnce, which
    // covers the actions inside them as well.
    mmiRepNewCust = reports->addMenu(QStringLiteral("Вновь подключенные"));
    mmiRepNewCust->setObjectName(QStringLiteral("mmiRepNewCust"));
    mmiRepNewCust->addActions(
        { actReportNewConnectCustALL, actReportNewConnectCustNotPayed, actReportNewConnectCustPayed });
    reports->addAction(actReportNextTimeConnectedCust);
    reports->addAction(actReportDisactCustByPeriod);
    reports->addSeparator();
    mmiRepNewCustPerMonth = reports->addMenu(QStringLiteral("Вновь подключенные за месяц"));
    mmiRepNewCustPerMonth->setObjectName(QStringLiteral("mmiRepNewCustPerMonth"));
    mmiRepNewCustPerMonth->addActions({ actReportNewConnectCustALLPerMonth, actReportNewConnectCustPayedPerMonth,
        actReportNewConnectCustNotPayedPerMonth });
    reports->addAction(actReportNextTimeConnectedCustPerMonth);
    reports->addAction(actReportDisactCustByMonth);
    reports->addSeparator();
    reports->addActions({ actCustDebt, actReportMainState, actCustPayments });

    QMenu *view = menu(QStringLiteral("&Вид"), "mmiView");
    view->addAction(actViewStatusBar);
    view->addSeparator();
    view->addActions({ actViewLargeIcons, actSelectUILanguage });

    QMenu *service = menu(QStringLiteral("Сервис"), "mmiService");
    service->addAction(actCalculator);
    service->addSeparator();
    service->addActions({ actServisConfig, actChangePassword });
    service->addSeparator();
    // The Voyager and CAS submenus are enabled by useVoyager and useCAS, each together with the
    // connection.
    mmiVoyager = service->addMenu(QStringLiteral("Voyager"));
    mmiVoyager->setObjectName(QStringLiteral("mmiVoyager"));
    mmiVoyager->addAction(actConnectToVoyager);
    mmiCAS = service->addMenu(QStringLiteral("CAS"));
    mmiCAS->setObjectName(QStringLiteral("mmiCAS"));
    mmiCAS->addActions({ actConnectToCASServer, actReConnectToCASServer });
    mmiCAS->addSeparator();
    mmiCAS->addActions({ actSmartCards, actDTVProviderGuide });
    mmiCAS->addSeparator();
    mmiCAS->addAction(actCASConsole);
    service->addSeparator();
    service->addActions({ actDebugMode, actSqlMonitor, actTestSql, actTestCustomers, actCorrectData,
        actActivizAllCustomers, actShowSystemInfo });
    service->addSeparator();
    service->addAction(actRemoveAllCalculation);

    QMenu *help = menu(QStringLiteral("&Помощь"), "mmiHelp");
    help->addActions({ actAppHelp, actAppOnlineHelp });
    help->addSeparator();
    help->addActions({ actSendBugReport, actSendTip });
    help->addSeparator();
    help->addAction(HelpAbout);

    // The open accounting month, right-aligned in the menu bar.
    mmiPeriod = new QLabel(bar);
    mmiPeriod->setObjectName(QStringLiteral("mmiPeriod"));
    mmiPeriod->setEnabled(false);
    mmiPeriod->setContentsMargins(8, 0, 8, 0);
    bar->setCornerWidget(mmiPeriod, Qt::TopRightCorner);
}

// Builds two tool bars with the same five actions. updateMenuOnce shows at most one of them,
// depending on useToolBar and useLeftToolBar.
void TfrmMain::createToolBars()
{
    const auto fill = [this](QToolBar *bar) {
        bar->addActions({ actShowCustList, actPayments, actTickets, actServicePackages, actHouseGuide });
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        // Right-clicking a tool bar opens a local menu that offers only the status bar toggle.
        // exec blocks until the menu closes, and the menu is destroyed when the lambda returns.
        connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint &pos) {
            QMenu popup;
            popup.setObjectName(QStringLiteral("ToolBarPopup"));
            popup.addAction(actViewStatusBar);
            popup.exec(bar->mapToGlobal(pos));
        });
    };
    pnlTopToolBar = new QToolBar(QStringLiteral("pnlTopToolBar"), this);
    pnlTopToolBar->setObjectName(QStringLiteral("pnlTopToolBar"));
    addToolBar(Qt::TopToolBarArea, pnlTopToolBar);
    leftToolBar = new QToolBar(QStringLiteral("leftToolBar"), this);
    leftToolBar->setObjectName(QStringLiteral("leftToolBar"));
    addToolBar(Qt::LeftToolBarArea, leftToolBar);
    for (QToolBar *bar : { pnlTopToolBar, leftToolBar }) {
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        bar->setMovable(false);
        fill(bar);
    }
    // The top bar starts hidden; the first UpdateMenu shows whichever bar the settings choose.
    pnlTopToolBar->hide();
}

// updateMenuOnce calls processEvents, so handlers run inside it can call UpdateMenu again. A
// nested call only sets m_menuUpdateAgain and returns, and the outer loop then makes one more
// pass. For example, one nested request during the first pass gives exactly two passes. The
// rollback clears m_updatingMenu even if a pass throws.
void TfrmMain::UpdateMenu()
{
    if (m_updatingMenu) {
        m_menuUpdateAgain = true;
        return;
    }
    const QScopedValueRollback<bool> updating(m_updatingMenu, true);
    do {
        m_menuUpdateAgain = false;
        updateMenuOnce();
    } while (m_menuUpdateAgain);
}

void TfrmMain::updateMenuOnce()
{
    // Child windows decide the File separator and Close all.
    const bool hasChildren = !ChildForms().isEmpty();
    mmiFileChildSeparator->setVisible(hasChildren);
    WindowCloseAll->setEnabled(hasChildren);

    RefreshTitle();
    statusBar()->setVisible(actViewStatusBar->isChecked());
    actViewStatusBar->setToolTip(actViewStatusBar->isChecked() ? QStringLiteral("Убрать панель статуса")
                                                               : QStringLiteral("Показать панель статуса"));

    // Each action in this list needs an open database and follows the connection state alone.
    const bool connected = DM && DM->IsDatabaseConnected();
    for (QAction *a :
        { actShowCustList, actPayments, actServisConfig, actCompanyGuide, actAreaGuide, actSubAreaGuide, actStreetGuide,
            actHouseGuide, actServicePackages, actPaySourceGuide, actCust_Prop, actReturnAccPeriod, actImportPayments,
            actExportPayments, actReportNewConnectCust, actReportNextTimeConnectedCust, actReportMainState,
            actReportDisactCustByPeriod, actReportNextTimeConnectedCustPerMonth, actReportDisactCustByMonth,
            actReportSubscrSum, actCustDebt, actCustPayments, actChangePassword, actTickets, actCorrectData,
            actRemoveAllCalculation })
        a->setEnabled(connected);
    mmiRepNewCustPerMonth->setEnabled(connected);
    mmiRepNewCust->setEnabled(connected);

    // New period is turned off first, so any path that skips the month check below leaves it off.
    actNewAccPeriod->setEnabled(false);

    // The CAS items need both a connection and the useCAS setting.
    const bool cas = connected && AppSettings().useCAS;
    mmiCAS->setEnabled(cas);
    for (QAction *a :
        { actConnectToCASServer, actReConnectToCASServer, actSmartCards, actCASConsole, actDTVProviderGuide })
        a->setEnabled(cas);
    mmiVoyager->setEnabled(connected && AppSettings().useVoyager);

    QString period;
    // The month check and the caption need a connection and a loaded main configuration with a
    // valid month. Otherwise the caption stays empty.
    if (connected && m_mainCfg.exists && m_mainCfg.accDate.isValid()) {
        // A month may be closed once it is over by the database's date, which the close itself goes by: on the server
        // the workplace's clock may be set otherwise. A server that does not answer leaves the command off.
        QDate today;
        // Without DMR the service clock gives today's date. If the database's date throws, the
        // date is left invalid, which keeps New period off.
        try {
            today = DMR ? DMR->DatabaseToday() : Services::clock()->today();
        } catch (const std::exception &) {
            today = QDate();
        }
        // Worked example: if accDate is the first of March, then March plus one month is the first
        // of April, so New period turns on once the database's today falls in April or later. When
        // guard returns false, the corner shows "Ошибка" instead of the month.
        if (!guard([&] {
                actNewAccPeriod->setEnabled(
                    today.isValid() && m_mainCfg.accDate.addMonths(1) <= StartOfMonth(today));
                period = MonthYearCaption(m_mainCfg.accDate);
            }))
            period = QStringLiteral("Ошибка");
    }
    // The corner is set again only when the caption changes, so an unchanged month causes no new
    // layout.
    if (mmiPeriod->text() != period) {
        mmiPeriod->setText(period);
        mmiPeriod->adjustSize();
        // The menu bar lays its corner out again only when it is given one.
        menuBar()->setCornerWidget(mmiPeriod, Qt::TopRightCorner);
    }

    // The windows are notified only when the check mark and the setting differ, so each change of
    // the setting is posted once. Both the top-level widgets and the child windows get the
    // message.
    if (actViewLargeIcons->isChecked() != AppSettings().useLargeIcons) {
        actViewLargeIcons->setChecked(AppSettings().useLargeIcons);
        for (QWidget *w : QApplication::topLevelWidgets())
            PostMessage(w, AMLargeIconsChanged);
        for (QWidget *w : ChildForms())
            PostMessage(w, AMLargeIconsChanged);
    }

    const TAppSettings &s = AppSettings();
    // With useToolBar off, both bars are hidden. Otherwise useLeftToolBar picks between the left
    // bar and the top bar.
    pnlTopToolBar->setVisible(s.useToolBar && !s.useLeftToolBar);
    leftToolBar->setVisible(s.useToolBar && s.useLeftToolBar);
    // The messages posted above can be handled here, and such a handler may call UpdateMenu again,
    // which the loop in UpdateMenu absorbs.
    QApplication::processEvents();
}
