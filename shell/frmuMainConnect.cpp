// The connect action and what the session's state shows in the main window: the action's image, caption and
// hint, the menus and the title; the structure update and the password change, which end the session.
#include "frmuMain.h"

#include "Periods.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuChangePassword.h"
#include "frmuPasswordDlg.h"
#include "uSession.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>

Session::TConnectHooks TfrmMain::sessionHooks()
{
    Session::TConnectHooks hooks;
    hooks.loginDialog = ExecuteLoginDialog;
    hooks.closeAllChildren = [this] { SendMessage(this, AMCloseAllChildForms); };
    hooks.openConfiguration = [this] { actServisConfigExecute(); };
    hooks.ownerPassword = ExecuteOwnerPasswordDialog;
    return hooks;
}

void TfrmMain::actFileDatabaseConnectExecute()
{
    if (DMR) {
        DMR->SetMainWindow(this);
        DMR->OnOpenMonthMoved = [window = QPointer<TfrmMain>(this)](const QDate &openMonth) {
            if (window)
                window->OpenMonthMoved(openMonth);
        };
        // A database given the office's ".202" series by the structure update goes on past this workplace's own
        // numbers.
        DMR->EripDocSeriesStart = [] { return AppSettings().Erip202DocNo; };
    }
    m_mainCfg = Session::Connect(sessionHooks(), m_folders.connectionsFolder).mainCfg;
    showConnectionState();
    // The cabinet serves the database just opened: it starts now, not at the next timer tick.
    if (DM && DM->IsDatabaseConnected())
        actStartWebServer->trigger();
}

void TfrmMain::showConnectionState()
{
    if (DM && DM->IsDatabaseConnected()) {
        actFileDatabaseConnect->setProperty("ImageIndex", 132);
        actFileDatabaseConnect->setText(GetString(QStringLiteral("disconnectCaption")));
        actFileDatabaseConnect->setToolTip(GetString(QStringLiteral("disconnectHint")) + QStringLiteral(" (")
            + DM->GetLoginName() + QLatin1Char('@') + AppSettings().logonDataBase + QLatin1Char(')'));
    } else {
        m_mainCfg = {};
        actFileDatabaseConnect->setProperty("ImageIndex", 131);
        actFileDatabaseConnect->setText(GetString(QStringLiteral("connectCaption")));
        actFileDatabaseConnect->setToolTip(GetString(QStringLiteral("connectHint")));
        SendMessage(this, AMCloseAllChildForms);
        // The cabinet serves the database the program has open: with none open it lets go of the one it served
        // (its own connections to it included) until the next login starts it again.
        actStopWebServer->trigger();
    }

    UpdateMenu();
    setDefaultCursor();
    QApplication::processEvents();
}

void TfrmMain::ReloadMainCfg()
{
    m_mainCfg = DM ? DM->OpenMainCFG(true) : TDM::TMainCfg();
}

void TfrmMain::OpenMonthMoved(const QDate &openMonth)
{
    // Windows opened before the move may still pass the old month: the program is told once, when its own
    // month differs.
    if (!m_mainCfg.exists || m_mainCfg.accDate == openMonth)
        return;
    // A month earlier than the program's was reopened there (the close undone, or every calculation reset).
    const bool returned = m_mainCfg.accDate.isValid() && openMonth < m_mainCfg.accDate;
    ReloadMainCfg();
    mmiPeriod->clear();
    UpdateMenu();
    Services::messages()->information(
        (returned ? QStringLiteral("Закрытие периода отменено на другом рабочем месте. Открытый период: ")
                  : QStringLiteral("Период закрыт на другом рабочем месте. Открытый период: "))
        + MonthYearCaption(openMonth));
}

void TfrmMain::actCorrectDataExecute()
{
    // The update changes the structure under every workplace's session: only a member of staff logged on here runs
    // it, and only when asked to.
    if (!DMR || !(DM && DM->IsDatabaseConnected()))
        return;
    if (!Services::messages()->confirm(QStringLiteral("Обновить структуру БД?\r"
                                                      "Обновление выполняется от имени владельца схемы и завершает "
                                                      "сеанс; на других рабочих местах лучше выйти из программы"),
            mbNo))
        return;
    // A cancelled password ran nothing: the session goes on.
    if (!Session::UpdateStructure(sessionHooks()))
        return;
    // The update ends the session: the login dialog comes back for the next one.
    if (!(DM && DM->IsDatabaseConnected()))
        actFileDatabaseConnectExecute();
    else
        showConnectionState();
}

void TfrmMain::actChangePasswordExecute()
{
    QString newPassword;
    if (!ExecuteChangePassword(AppSettings().sessionPassword, newPassword))
        return;
    if (DMR && DMR->ChangeDbPassword(newPassword)) {
        AppSettings().sessionPassword = newPassword;
        DMR->CommitWork();
        Services::messages()->information(QStringLiteral("Пароль заменен. Требуется перезагрузка программы"));
        actFileExit->trigger();
    } else {
        Services::messages()->error(QStringLiteral("Ошибка изменения пароля пользователя"));
    }
}
