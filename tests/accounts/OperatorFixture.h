#pragma once

// An operator's office as the windows see it: the customer module over a database that holds what a cable-TV
// operator's does, with the long names real data has (services and packages, states, phones, payment sources,
// teams), and the main window shown at an office screen's size, logged on, in the interface language the test
// names. Message boxes, the shell and the clock are faked; the modal dialogs a test opens are answered.
#include "CustomerProgramFixture.h"
#include "FormClasses.h"
#include "Guard.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "OperatorTexts.h"
#include "ServiceFakes.h"
#include "dmuDebtCalc.h"
#include "dmuCust.h"
#include "dmuReports.h"
#include "frmuCASConsole.h"
#include "frmuCFG.h"
#include "frmuCustomer.h"
#include "frmuTestSql.h"
#include "uAccounts.h"
#include "uLog.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>
#include <optional>

class OperatorFixture : public CustomerProgramFixture
{
protected:
    // The longest names of the data, which the windows must show whole.
    static constexpr const char *Reconnection = "Повторное подключение КТВ";
    static constexpr const char *Package = "Базовый социальный";

    void SetUp() override
    {
        CustomerProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_debug = IsDebugMode();
        m_previousHandler = setExceptionHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        for (const char *sql : {
                 "update ZOLT.MAIN_CFG set INIT_DATE = '2024-01-01 00:00:00', ACC_DATE = '2024-05-01 00:00:00'",
                 "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (1, 'Базовый социальный')",
                 "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
                 "values (6, '013', 'Проспект Победителей', 1, 3)",
                 "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (8, 3, 6, "
                 "'104/2', 4)",
                 "insert into ZOLT.CUST_PROP (CUST_PROP_ID, CUST_PROP_DESCR) values ('D', 'Долг')",
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) "
                 // As long as the source's column holds.
                 "values (1, 'Беларусбанк, ф-л 400', 1.5, 20)",
                 "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE) "
                 "values (11, 1, '2024-06/0015', '2024-06-20 00:00:00', 12500.75, 'Реестр платежей за июнь (импорт)')",
                 "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Бригада монтажников № 3 (Октябрьский р-н)')",
                 "insert into ZOLT.EMPLOYEE (EMPLOYEE_ID, FIRSTNAME, SURNAME, MIDLENAME, PHONE_NO, TEAM_ID, FULLNAME) "
                 "values (1, 'Александр', 'Коваленко', 'Петрович', '+375 29 612-34-56', 2, "
                 "'Коваленко Александр Петрович')",
                 "insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, PRICE, SERVICE_NAME) "
                 "values (2, 15, 'Выезд мастера для настройки телевизионного приёмника')",
             })
            exec(sql);
        service(10, "Кабельное ТВ (аналоговое)", 0, -1, 31.5);
        service(20, "Подключение КТВ", 2, 10, 20);
        service(21, Reconnection, 3, 10, 10);
        service(40, "Отключение по заявлению абонента", 4, 10, 0);
        service(41, "Отключение за неуплату абонентской платы", 5, 10, 0);
        service(12, "Установка дополнительной абонентской розетки", 1, -1, 12.4);
        customer(1, "Константинопольская", "А.В.", "Подключен", 1, 8);
        customer(2, "Иванов", "П.С.", "Отключен за неуплату", 0, 7);
        customer(3, "Ким", "", "Не подключался", 0, 7);
        for (const char *sql : {
                 "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, 1, 10, 1)",
                 "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                 "DATE_TO, "
                 "ACT_SERV_ID, DISACT_SERV_ID) values (1, 1, 1, 10, '2024-01-15 00:00:00', '4712-12-31 00:00:00', 20, "
                 "-1)",
                 "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (2, 2, 10, 0)",
                 "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                 "DATE_TO, "
                 "ACT_SERV_ID, DISACT_SERV_ID) values (2, 2, 2, 10, '2024-01-15 00:00:00', '2024-04-30 00:00:00', 20, "
                 "41)",
                 "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                 "values (1, 11, 1, 10, '2024-06-20 00:00:00', 12500.75)",
                 // A register read from a dBase table is named after its file.
                 "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE) "
                 "values (12, 1, 'dbf65.dbf', '2024-06-20 00:00:00', 31.5, 'Обработан 20/06/2024 Файл dbf65.dbf')",
                 "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                 "values (2, 12, 1, -1, '2024-06-20 00:00:00', 31.5)",
                 "insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_ID, SERV_DATE) "
                 "values (1, 1, 12, '2024-05-10 00:00:00')",
                 "insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_SERVICE_ID, CUSTOMER_ID, SINGLE_SERVICE_TARIF_ID, "
                 "SERVICE_DATE, QUANTITY, PRICE, AMOUNT, PUT_TIME, NOTICE) values (1, 1, 2, '2024-05-12 00:00:00', 1, "
                 "15, 15, '2024-05-12 10:00:00', 'Выезд по заявке')",
                 // A customer who paid in advance owes less than nothing.
                 "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM, NOTICE) "
                 "values (13, 1, '2024-04/0007', '2024-04-10 00:00:00', 1234567.89, 'Предоплата')",
                 "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                 "values (3, 13, 3, 10, '2024-04-10 00:00:00', 1234567.89)",
                 "insert into ZOLT.TICKET (TICKET_ID, TICKET_NO, CUSTOMER_ID, TEAM_ID, TICKET_STATUS_ID, "
                 "TICKET_CAUSE_ID, "
                 "TICKET_DATE, PLAN_DATE, PLAN_TIME_START, PLAN_TIME_END, NOTICE) values (1, 1, 1, 2, 2, 1, "
                 "'2024-06-20 00:00:00', '2024-06-21 00:00:00', '09:30', '10:00', "
                 "'Нет изображения на всех каналах после грозы, проверить усилитель в подъезде')",
             })
            exec(sql);
        m_dm->OpenMainCFG(true);
        // The data modules the windows ask for by their global names, as the program makes them.
        DM = m_dm.get();
        custDM = m_cust.get();
        m_debtCalc = std::make_unique<TdmDebtCalc>(m_dmr.get());
        dmDebtCalc = m_debtCalc.get();
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        dmReports = m_reports.get();
        // The windows the program registers when it starts.
        RegisterTestSqlForm();
        RegisterCFGForm();
        RegisterAccountsForms();
        RegisterCasForms();
    }

    void TearDown() override
    {
        m_answers.clear();
        closeMain();
        SetDebugMode(m_debug);
        dmReports = nullptr;
        m_reports.reset();
        dmDebtCalc = nullptr;
        m_debtCalc.reset();
        setExceptionHandler(m_previousHandler);
        CustomerProgramFixture::TearDown();
    }

    void exec(const char *sql) { ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql)); }

    void service(int id, const char *descr, int type, int child, double tariff)
    {
        // A service of its own (a package or a one-off service) names no parent.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                           "values (%1, '%2', %3, %4, 1)")
                .arg(id)
                .arg(QString::fromUtf8(descr))
                .arg(type)
                .arg(child < 0 ? QStringLiteral("null") : QString::number(child)));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) "
                           "values (%1, %1, '2000-01-01 00:00:00', '4712-12-31 00:00:00', %2)")
                .arg(id)
                .arg(tariff));
    }

    void customer(int id, const char *surname, const char *initials, const char *state, int stateId, int house)
    {
        const QString sql = QStringLiteral(
            "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, CUST_CODE, SURNAME, INITIALS, "
            "FIRSTNAME, MIDLENAME, FLAT_NO, PHONE_NO, NOTICE, CUST_STATE, CUST_STATE_DESCR, CUST_PROP_DESCR, "
            "START_DEBT_SUM, DEBT_SUM, DEBT_IN_SUM, CONTRACT_NO, CONTRACT_DATE, VALID_TO, COMPANY_ID) values "
            "(%1, %2, '10020%1', '013.104/2.%1', '%3', '%4', 'Александра', 'Владимировна', '1%1', "
            "'+375 29 612-34-56, 8 0152 77-88-99', 'Ключ от щитка у соседа из кв. 13', %5, '%6', 'Долг', "
            "0, 1234567.89, 0, 'Д-2024/0%1', '2024-01-10 00:00:00', '2026-12-31 00:00:00', 1)");
        ExecuteSeed(*m_dmr->dbConnection(), sql.arg(id)
                                           .arg(house)
                                           .arg(QString::fromUtf8(surname), QString::fromUtf8(initials))
                                           .arg(stateId)
                                           .arg(QString::fromUtf8(state)));
    }

    // The main window in `language` at an office screen's size, shown as after a logon, its menus enabled by the
    // fixture's session, with the CAS link and the debug commands on so that every window has its command.
    TfrmMain *openMain(const QString &language)
    {
        closeMain();
        m_scope.emplace(language);
        TfrmMain *main = m_scope->main();
        AppSettings().useCAS = true;
        SetDebugMode(true);
        main->SetDebugMode(true);
        main->resize(1024, 768);
        main->show();
        // The first showing would log on again; the fixture's session is the one the windows use.
        QCoreApplication::removePostedEvents(main, QEvent::MetaCall);
        main->ReloadMainCfg();
        main->UpdateMenu();
        return main;
    }

    void closeMain()
    {
        if (!m_scope)
            return;
        for (QMdiSubWindow *frame : m_scope->main()->mdiArea->subWindowList())
            delete frame;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_scope.reset();
    }

    TfrmMain *main() const { return m_scope->main(); }
    QList<QMdiSubWindow *> frames() const { return main()->mdiArea->subWindowList(); }

    // Triggers the main window's action of that name, which must be there and enabled.
    void trigger(const char *action)
    {
        auto *a = main()->findChild<QAction *>(QString::fromLatin1(action));
        ASSERT_TRUE(a) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }

    // The menu command of each registered child window. The period and month pickers are registered for the
    // reports module, which shows them as dialogs of its own; they have no command.
    static const std::map<QString, const char *> &childCommands()
    {
        static const std::map<QString, const char *> commands {
            { QStringLiteral("TfrmCustomer"), "actShowCustList" },
            { QStringLiteral("TfrmPayDoc"), "actPayments" },
            { QStringLiteral("TfrmTickets"), "actTickets" },
            { QStringLiteral("TfrmExternalPayments"), "actImportPayments" },
            { QStringLiteral("TfrmCustPayments"), "actCustPayments" },
            { QStringLiteral("TfrmCustDebt"), "actCustDebt" },
            { QStringLiteral("TfrmCFG"), "actServisConfig" },
            { QStringLiteral("TfrmCASConsole"), "actCASConsole" },
            { QStringLiteral("TfrmTestSql"), "actTestSql" },
            { QStringLiteral("TfrmPeriod"), nullptr },
            { QStringLiteral("TfrmSelectMonth"), nullptr },
        };
        return commands;
    }

    // Opens the child window of `className` through its command; the customer window with its card shown, as an
    // operator works with it.
    QWidget *openChild(const QString &className)
    {
        trigger(childCommands().at(className));
        for (QMdiSubWindow *frame : frames()) {
            QWidget *form = frame->widget();
            if (FormClassName(form) != className)
                continue;
            if (auto *card = form->findChild<QAction *>(QStringLiteral("actPnlClientInfoStatus"));
                card && !card->isChecked())
                card->trigger();
            return form;
        }
        return nullptr;
    }

    // The customer window on the customer, its card on `page`.
    TfrmCustomer *customerCard(int customerId, QWidget *TfrmCustomer::*page = &TfrmCustomer::tsSubscrServ)
    {
        auto *form = qobject_cast<TfrmCustomer *>(openChild(QStringLiteral("TfrmCustomer")));
        if (!form)
            return nullptr;
        EXPECT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), customerId));
        form->pcAddInfo->setCurrentWidget(form->*page);
        return form;
    }

    // Once a modal dialog (of the class named, when one is) is up, `act` gets it; a dialog `act` left open is then
    // cancelled, so that no test hangs.
    void whenModal(std::function<void(QWidget *)> act, const char *dialogClass = nullptr)
    {
        m_answers.push_back(std::make_unique<tarvik::test::ModalAnswer>(
            [dialogClass] {
                QWidget *modal = QApplication::activeModalWidget();
                return modal && modal->isVisible() && (!dialogClass || modal->inherits(dialogClass));
            },
            [act] {
                QWidget *dialog = QApplication::activeModalWidget();
                act(dialog);
                if (dialog->isVisible()) {
                    if (auto *d = qobject_cast<QDialog *>(dialog))
                        d->reject();
                    else
                        dialog->close();
                }
            }));
    }

    // The cut texts and lists of the modal dialog (of the class named, when one is) that `open` brings up; the
    // dialog is cancelled afterwards.
    QStringList clippedInModal(const std::function<void()> &open, const char *dialogClass = nullptr)
    {
        QStringList found;
        bool seen = false;
        whenModal(
            [&](QWidget *dialog) {
                seen = true;
                found << ClippedTexts(dialog) << ClippedLists(dialog);
            },
            dialogClass);
        open();
        m_answers.back()->stop();
        EXPECT_TRUE(seen) << "no dialog opened";
        return found;
    }

    FakeMessageService m_messages;
    FakeShellService m_shell;
    FakeClock m_clock { QDateTime(QDate(2024, 6, 20), QTime(10, 0)) };
    std::unique_ptr<TdmDebtCalc> m_debtCalc;
    std::unique_ptr<TdmReports> m_reports;
    std::optional<tarvik::test::MainWindowScope> m_scope;
    std::vector<std::unique_ptr<tarvik::test::ModalAnswer>> m_answers;
    bool m_debug = false;
    ExceptionHandler m_previousHandler;
};
