// The connect action: login on a connection file, the refusal of a user without rights, the default
// configuration row of a first connect, disconnect, and the menus' enabling by the connection state.
#include "StartupFixture.h"

#include "FormClasses.h"
#include "frmuChangePassword.h"
#include "frmuDebtCalc.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

// The start of every failed-connect message; the test expects a '\r' right after it and then the
// engine's own text.
const QString ConnectError = QStringLiteral("Ошибка соединения с базой данных");
// Text that must stay out of a failure that has nothing to do with the user name or the password.
const QString PasswordHint = QStringLiteral("Возможно имя или пароль введены неверно");

// Every action that needs the database.
QList<QAction *> dataActions(TfrmMain *m)
{
    // The tests check each of these to be off before login and after a disconnect, and on after
    // login. actNewAccPeriod is left out because it also depends on the month, and the CAS and
    // Voyager menus depend on their settings.
    return { m->actShowCustList, m->actPayments, m->actServisConfig, m->actCompanyGuide, m->actAreaGuide,
        m->actSubAreaGuide, m->actStreetGuide, m->actHouseGuide, m->actServicePackages, m->actPaySourceGuide,
        m->actCust_Prop, m->actReturnAccPeriod, m->actImportPayments, m->actExportPayments,
        m->actReportNextTimeConnectedCust, m->actReportMainState, m->actCustDebt, m->actCustPayments,
        m->actChangePassword, m->actTickets };
}

// A configuration window that records being told to load its data.
class CfgWindow : public QWidget
{
public:
    // Answers AMRunQuery as handled, so a configuration window made by the tests never has to load
    // anything. Every other event goes on to QWidget.
    bool event(QEvent *e) override
    {
        // TMessageEvent::from gives null for an event that is not a message, so the null check
        // comes before Msg is read.
        if (TMessageEvent *m = TMessageEvent::from(e); m && m->Msg == AMRunQuery)
            return true;
        return QWidget::event(e);
    }
};

// Adds nothing to StartupFixture. It only gives these tests their own suite name while they share
// makeMain, login, m_messages, m_clock and the database helpers.
class StartupLogin : public StartupFixture
{
};

} // namespace

TEST_F(StartupLogin, LoginEnablesMenusShowsMonthAndDisconnectDisablesThem)
{
    // Before any login only the connect and exit actions are usable, the period label is empty and
    // the separator before the child list is hidden.
    TfrmMain *m = makeMain();
    for (QAction *a : dataActions(m))
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(m->actNewAccPeriod->isEnabled());
    EXPECT_TRUE(m->mmiPeriod->text().isEmpty());
    EXPECT_TRUE(m->actFileDatabaseConnect->isEnabled());
    EXPECT_TRUE(m->actFileExit->isEnabled());
    EXPECT_FALSE(m->mmiFileChildSeparator->isVisible());

    // login() with its default user, password and connection. If it fails, the last message is
    // printed.
    login();
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    // A good login shows no message at all, so any warning or question raised on the way fails the
    // test.
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    for (QAction *a : dataActions(m))
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Tarvik"));
    // The period label names the accounting month held in MAIN_CFG, here 1 June 2020 (see accDate
    // below).
    EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    // The connect action's image differs between the connected state (132) and the disconnected
    // one (131, checked after the disconnect).
    EXPECT_EQ(m->actFileDatabaseConnect->property("ImageIndex").toInt(), 132);
    // The tooltip ends with the upper-cased user and connection name in parentheses.
    EXPECT_TRUE(m->actFileDatabaseConnect->toolTip().endsWith(QStringLiteral("(VMDEMO@TEST)")));
    // The connection name chosen at login is kept in the settings for the next start.
    EXPECT_EQ(AppSettings().logonDataBase, QStringLiteral("TEST"));
    // Without the CAS and Voyager settings their menus stay off even when connected.
    EXPECT_FALSE(m->mmiCAS->isEnabled());
    EXPECT_FALSE(m->actDTVProviderGuide->isEnabled());
    EXPECT_FALSE(m->mmiVoyager->isEnabled());
    EXPECT_FALSE(m->actActivizAllCustomers->isEnabled());

    // The empty configuration table got one complete default row: the current month is open.
    EXPECT_EQ(selectValue(QStringLiteral("select count(*) from ZOLT.MAIN_CFG")).toInt(), 1);
    // The "+ 0" makes SQL return a number, so toInt reads the value however the column stores it.
    EXPECT_EQ(selectValue(QStringLiteral("select ACC_DAY + 0 from ZOLT.MAIN_CFG")).toInt(), 10);
    EXPECT_EQ(selectValue(QStringLiteral("select CUSTVALIDSUM + 0 from ZOLT.MAIN_CFG")).toInt(), 1000);
    EXPECT_EQ(selectValue(QStringLiteral("select COMPANY_ID + 0 from ZOLT.MAIN_CFG")).toInt(), 1);
    EXPECT_EQ(selectValue(QStringLiteral("select DEBTMODE + 0 from ZOLT.MAIN_CFG")).toInt(), 0);
    // The account date is the first day of the clock's month, while the work date below is the
    // clock's own day: 20 June 2020 gives 1 June 2020.
    EXPECT_EQ(m->MainCfg().accDate, QDate(2020, 6, 1));
    EXPECT_EQ(DM->mdTempCFG()->FieldByName(QStringLiteral("WORK_DATE"))->Value().toDate(), QDate(2020, 6, 20));
    EXPECT_TRUE(DM->cdsAppUser()->Active());

    // While connected, the connect action disconnects.
    m->actFileDatabaseConnect->trigger();
    EXPECT_FALSE(isConnected());
    for (QAction *a : dataActions(m))
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(m->mmiPeriod->text().isEmpty());
    // A disconnected window shows the no-connection suffix after the program name.
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Tarvik[ Нет соединения с БД ]"));
    EXPECT_EQ(m->actFileDatabaseConnect->property("ImageIndex").toInt(), 131);
}

TEST_F(StartupLogin, UserWithoutRightsIsRefusedBeforeAnythingIsWritten)
{
    bool cfgOpened = false;
    // The factory only notes that the configuration window was asked for. The flag is captured by
    // reference, so the class is unregistered right after login and before cfgOpened goes out of
    // scope.
    RegisterFormClass(QStringLiteral("TfrmCFG"), [&cfgOpened] {
        cfgOpened = true;
        return new CfgWindow;
    });
    TfrmMain *m = makeMain();
    // A user the database knows but who has no rights for the program.
    login(QStringLiteral("Ivanov"), QStringLiteral("x"));
    UnRegisterFormClass(QStringLiteral("TfrmCFG"));
    // Exactly one message: the refusal, shown as an error.
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("У пользователя [Ivanov] нет прав для работы с программой"));
    EXPECT_EQ(m_messages.requests.constLast().type, mtError);
    EXPECT_FALSE(isConnected());
    // Neither the configuration row of a first connect nor its window.
    EXPECT_FALSE(cfgOpened);
    // valueInFile is used because the refusal leaves no open connection for selectValue; the
    // configuration table must still be empty.
    EXPECT_EQ(valueInFile(QStringLiteral("select count(*) from ZOLT.MAIN_CFG")).toInt(), 0);
    // No child window and no enabled data menu: the refusal stops the login before the menus are
    // switched on.
    EXPECT_TRUE(m->ChildForms().isEmpty());
    EXPECT_FALSE(m->actShowCustList->isEnabled());
    EXPECT_TRUE(m->mmiPeriod->text().isEmpty());
}

TEST_F(StartupLogin, EmptyConfigurationGetsDefaultRowBeforeTheConfigurationWindowOpens)
{
    int rowsWhenOpened = -1;
    // The factory runs at the moment the window is made, so it counts the rows as they stand then.
    // -1 stays if the window is never made.
    RegisterFormClass(QStringLiteral("TfrmCFG"), [this, &rowsWhenOpened] {
        rowsWhenOpened = selectValue(QStringLiteral("select count(*) from ZOLT.MAIN_CFG")).toInt();
        return new CfgWindow;
    });
    TfrmMain *m = makeMain();
    login();
    UnRegisterFormClass(QStringLiteral("TfrmCFG"));
    // The default row was already there when the configuration window was built.
    EXPECT_EQ(rowsWhenOpened, 1);
    // The configuration window is the only child the first connect opens.
    ASSERT_EQ(m->ChildForms().size(), 1);
    EXPECT_EQ(FormClassName(m->ChildForms().first()), QStringLiteral("TfrmCFG"));

    // The second connect finds the row and opens nothing.
    m->actFileDatabaseConnect->trigger();
    // A disconnect closes every child window.
    EXPECT_TRUE(m->ChildForms().isEmpty());
    // The second connect finds the existing row, so neither a second default row nor a window
    // follows.
    login();
    EXPECT_TRUE(m->ChildForms().isEmpty());
    EXPECT_EQ(selectValue(QStringLiteral("select count(*) from ZOLT.MAIN_CFG")).toInt(), 1);
}

TEST_F(StartupLogin, FailedLoginShowsTheConnectionErrorAndACancelledOneNothing)
{
    // A data file that cannot be made is no matter of name or password; the engine's words follow.
    writeUdl(QStringLiteral("TEST"),
             QStringLiteral("Provider=SQLite;Data Source=/proc/no-such-place/tarvik.db;Create If Missing=True;"));
    // The connection file above points at a folder that cannot exist, so the connect fails on the
    // file, whatever password is typed.
    TfrmMain *m = makeMain();
    // The password is wrong as well, yet the message must not blame it.
    login(QStringLiteral("vmdemo"), QStringLiteral("wrong"));
    EXPECT_FALSE(isConnected());
    ASSERT_EQ(m_messages.requests.size(), 1);
    // The message begins with ConnectError and a '\r'; the engine's words follow, and they name
    // the path (checked below).
    EXPECT_TRUE(m_messages.requests[0].text.startsWith(ConnectError + QLatin1Char('\r')))
        << m_messages.requests[0].text.toStdString();
    EXPECT_FALSE(m_messages.requests[0].text.contains(PasswordHint)) << m_messages.requests[0].text.toStdString();
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("/proc/no-such-place/tarvik.db")));
    // An error of this kind only offers OK.
    EXPECT_EQ(m_messages.requests[0].buttons, TMsgDlgButtons(mbOK));
    EXPECT_FALSE(m->actShowCustList->isEnabled());

    // A cancelled dialog tried nothing and has nothing to say.
    answerLogin(QStringLiteral("vmdemo"), QStringLiteral("wisp"), false);
    // The answer queued just above cancels the dialog. While disconnected, the trigger opens the
    // login dialog again, and a cancel adds no message to the one already there.
    m->actFileDatabaseConnect->trigger();
    EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_FALSE(isConnected());
}

TEST_F(StartupLogin, NewPeriodIsOfferedOnlyOnceTheNextMonthHasBegun)
{
    TfrmMain *m = makeMain();
    login();
    ASSERT_TRUE(isConnected());
    // The accounting month is moved back to May straight in the table. Each case then reloads it,
    // so the menu works from May 2020.
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_D"),
        { { QStringLiteral("P_D"), QDateTime(QDate(2020, 5, 1), QTime(0, 0)) } });
    struct Case
    {
        QDate today;
        bool enabled;
    };
    // May 2020 may be closed from 1 June on: 20 June and 1 June enable the action, while 31 May,
    // still inside May, does not.
    for (const Case &c :
        { Case { QDate(2020, 6, 20), true }, Case { QDate(2020, 6, 1), true }, Case { QDate(2020, 5, 31), false } }) {
        // The clock is set first, then the configuration is read again and the menus are rebuilt,
        // because the enabling is worked out in UpdateMenu from the loaded month.
        m_clock.setNow(QDateTime(c.today, QTime(9, 0)));
        m->ReloadMainCfg();
        m->UpdateMenu();
        EXPECT_EQ(m->actNewAccPeriod->isEnabled(), c.enabled) << c.today.toString().toStdString();
        // The period label follows ACC_DATE only, not today's date, so it reads May in every case.
        EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Май 2020 г."));
    }
}

TEST_F(StartupLogin, NewPeriodClosesTheMonthAndShowsTheNextOne)
{
    TfrmMain *m = makeMain();
    login();
    // INIT_DATE is set with the account date so that May is a month the close can work on.
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set ACC_DATE = :P_D, INIT_DATE = :P_D"),
        { { QStringLiteral("P_D"), QDateTime(QDate(2020, 5, 1), QTime(0, 0)) } });
    m->ReloadMainCfg();
    m->UpdateMenu();
    ASSERT_TRUE(m->actNewAccPeriod->isEnabled());

    // Set up before the trigger because the trigger only returns once the debt calculation window
    // is done. As soon as that window shows, its start button is pressed.
    whenReady([] { return frmDebtCalc && frmDebtCalc->isVisible(); },
        [] { QTest::mouseClick(frmDebtCalc->actStart, Qt::LeftButton); });
    m->actNewAccPeriod->trigger();
    // After the close the label moves to June, and June cannot be closed yet.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Месяц успешно закрыт"));
    EXPECT_EQ(m->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    EXPECT_FALSE(m->actNewAccPeriod->isEnabled());
    // The close leaves no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StartupLogin, CasMenuFollowsTheSetting)
{
    TfrmMain *m = makeMain();
    login();
    // The settings change after login, so UpdateMenu must be called again for the menus to follow
    // them.
    AppSettings().useCAS = true;
    AppSettings().useVoyager = true;
    m->UpdateMenu();
    for (QAction *a : { m->actConnectToCASServer, m->actReConnectToCASServer, m->actSmartCards, m->actCASConsole,
             m->actDTVProviderGuide })
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(m->mmiCAS->isEnabled());
    EXPECT_TRUE(m->mmiVoyager->isEnabled());
}

// A plain test without the fixture: the dialog alone needs no database.
TEST(StartupLoginDialog, ShowsTheStoredChoiceAndKeepsValuesOnCancel)
{
    const auto loginDialogUp = [] { return frmPasswordDlg && frmPasswordDlg->isVisible(); };
    struct Case
    {
        QStringList choices;
        QString stored;
        QString shown;
        bool listEnabled;
    };
    // With one choice the list is locked on it, whatever was stored. With two, a stored name that
    // matches exactly is shown. "office" does not match "OFFICE", so the first choice is shown
    // instead. With no choice the list is empty and locked.
    const Case cases[] = {
        { { QStringLiteral("DEMO") }, QStringLiteral("OFFICE"), QStringLiteral("DEMO"), false },
        { { QStringLiteral("DEMO"), QStringLiteral("OFFICE") }, QStringLiteral("OFFICE"), QStringLiteral("OFFICE"),
            true },
        { { QStringLiteral("DEMO"), QStringLiteral("OFFICE") }, QStringLiteral("office"), QStringLiteral("DEMO"),
            true },
        { {}, QStringLiteral("DEMO"), QString(), false },
    };
    for (const Case &c : cases) {
        // User and password come filled in here, so focus is expected on the password field. In
        // the Ok case below the user is empty and focus starts on the user name.
        QString user = QStringLiteral("VMDEMO"), password = QStringLiteral("wisp"), database = c.stored;
        QString shown;
        bool enabled = true;
        bool passwordFocused = false;
        // Runs once the dialog is up, reads what it shows, then cancels with Escape.
        tarvik::test::ModalAnswer answer(loginDialogUp, [&] {
            TfrmPasswordDlg *d = frmPasswordDlg;
            shown = d->cbxDatabase->currentText();
            enabled = d->cbxDatabase->isEnabled();
            passwordFocused = d->focusWidget() == d->edUserPassword;
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // A cancel returns false and leaves the database argument as it was passed.
        EXPECT_FALSE(ExecuteLoginDialog(user, password, database, c.choices));
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabled, c.listEnabled);
        EXPECT_TRUE(passwordFocused);
        EXPECT_EQ(database, c.stored);
        // The global dialog pointer is cleared once the dialog has closed.
        EXPECT_EQ(frmPasswordDlg, nullptr);
    }

    // Ok hands back what was typed.
    QString user, password, database;
    tarvik::test::ModalAnswer answer(loginDialogUp, [] {
        TfrmPasswordDlg *d = frmPasswordDlg;
        EXPECT_EQ(d->focusWidget(), d->edUserName);
        QTest::keyClicks(d->edUserName, QStringLiteral("petrov"));
        QTest::keyClicks(d->edUserPassword, QStringLiteral("Secret"));
        // Index 1 is OFFICE in the list passed below.
        d->cbxDatabase->setCurrentIndex(1);
        // Return in the password field accepts the dialog.
        QTest::keyClick(d->edUserPassword, Qt::Key_Return);
    });
    EXPECT_TRUE(ExecuteLoginDialog(user, password, database, { QStringLiteral("DEMO"), QStringLiteral("OFFICE") }));
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(user, QStringLiteral("petrov"));
    EXPECT_EQ(password, QStringLiteral("Secret"));
    EXPECT_EQ(database, QStringLiteral("OFFICE"));
}

TEST_F(StartupLogin, ChangePasswordChecksTheOldOneInAnyCaseAndTheNewOneExactly)
{
    TfrmMain *m = makeMain();
    // Logged in as "Wisp" with that capital letter, so the old-password tries below test the case
    // rule.
    login(QStringLiteral("vmdemo"), QStringLiteral("Wisp"));
    ASSERT_TRUE(isConnected());

    // Typed into the dialog: the old password, the new one and its confirmation; Ok is pressed after each try.
    struct Try
    {
        QString oldPassword, newPassword, confirmation, error;
    };
    // "WISP" and "wIsP" pass the old-password check, while "New1" does not confirm "new1". The
    // last try passes every check, so it records no error while the dialog is open.
    const QList<Try> tries = {
        { "wrong", "new1", "new1", "Текущий пароль не соответствует введенному" },
        { "WISP", "new1", "New1", "Новый пароль не подтвержден" },
        // Confirmed as well, an empty password would leave the server's user none to log on with.
        { "wisp", "", "", "Не введен новый пароль" },
        { "wIsP", "new1", "new1", QString() },
    };
    QStringList errors;
    QList<bool> newFocused;
    // Every try runs inside one showing of the dialog, since a failed check leaves it open.
    whenReady([] { return tarvik::test::activeModal<TfrmChangePassword>() != nullptr; },
        [&] {
            auto *d = tarvik::test::activeModal<TfrmChangePassword>();
            for (const Try &t : tries) {
                for (QLineEdit *e : { d->edUserNameOldPassword, d->edNewPassword, d->edConfirmPassword })
                    e->clear();
                QTest::keyClicks(d->edUserNameOldPassword, t.oldPassword);
                QTest::keyClicks(d->edNewPassword, t.newPassword);
                QTest::keyClicks(d->edConfirmPassword, t.confirmation);
                // The message count before the click tells a try that raised a message from one
                // that did not, which records an empty string.
                const int shown = m_messages.requests.size();
                QTest::mouseClick(d->btnApply, Qt::LeftButton);
                errors << (m_messages.requests.size() > shown ? m_messages.lastText() : QString());
                newFocused << (d->focusWidget() == d->edNewPassword);
            }
        });
    m->actChangePassword->trigger();
    EXPECT_EQ(errors, (QStringList { tries[0].error, tries[1].error, tries[2].error, tries[3].error }));
    // After the mismatched confirmation and after the empty password, focus goes back to the
    // new-password field. The first try's focus is not checked.
    EXPECT_EQ(newFocused.mid(1, 2), (QList<bool> { true, true })) << "the new password is typed again";
    // The embedded database keeps no passwords: the change is refused.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Ошибка изменения пароля пользователя"));
    // The session keeps the password as it was typed at login.
    EXPECT_EQ(AppSettings().sessionPassword, QStringLiteral("Wisp"));
}

TEST_F(StartupLogin, OldStructureOffersTheUpdateWhichEndsDisconnected)
{
    const QString offer = QStringLiteral(
        "Формат базы данных не соответствует данной версии программы\rЧасть функций может не работать, или работать "
        "неправильно\r Рекомендуется произвести обновление структуры БД\r См. пункт меню \"Сервис -> Обновление "
        "структуры БД\"");
    TfrmMain *m = makeMain();
    login();
    // An old version number makes the next login see an outdated structure. The disconnect lets
    // that login happen.
    DMR->dbConnection()->Execute(QStringLiteral("update ZOLT.DB_VERSION set DB_VERSION = 1"));
    m->actFileDatabaseConnect->trigger();

    // Declined: no session goes on with the old structure.
    m_messages.answer(mrNo);
    // The queued No answers the update offer, and the login then ends without a connection.
    login();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].text, offer);
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_FALSE(isConnected());
    for (QAction *a : dataActions(m))
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Tarvik[ Нет соединения с БД ]"));

    // Accepted: the structure is brought up to date and the user connects again afterwards.
    m_messages.requests.clear();
    // Yes runs the update. That login also ends disconnected, and only the next one connects, on a
    // current structure.
    m_messages.answer(mrYes);
    login();
    EXPECT_EQ(m_messages.requests.size(), 1);
    EXPECT_FALSE(isConnected());
    EXPECT_FALSE(m->actShowCustList->isEnabled());
    login();
    EXPECT_TRUE(isConnected());
    EXPECT_TRUE(DMR->IsDbVersionCurrent());
}

TEST_F(StartupLogin, IncompleteTariffsOfferTheAutoCorrection)
{
    TfrmMain *m = makeMain();
    login();
    TADOConnection *c = DMR->dbConnection();
    c->Execute(QStringLiteral(
        "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, SERV_PACKAGE_ID) values (1, 'Пакет', 0, -1)"));
    c->Execute(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
                              "values (1, 1, :P_FROM, :P_TO, 10)"),
        { { QStringLiteral("P_FROM"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)) },
            { QStringLiteral("P_TO"), QDateTime(QDate(2020, 3, 31), QTime(0, 0)) } });
    // Committed so that the rows survive the disconnect and the login that follow.
    DMR->CommitWork();
    ASSERT_TRUE(DMR->HasInvalidTarifs());
    m->actFileDatabaseConnect->trigger();

    // Yes accepts the auto-correction. The login then connects and no invalid tariff is left.
    m_messages.answer(mrYes);
    login();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Тарифы введены не полностью\rЧасть функций может не работать, или работать "
                       "неправильно\rРекомендуется произвести авто корректировку"));
    EXPECT_TRUE(isConnected());
    EXPECT_FALSE(DMR->HasInvalidTarifs());
}
