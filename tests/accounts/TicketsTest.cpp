// The service tickets: the new-ticket dialog of the card and the tickets window, on both engines.
#include "CodePage.h"
#include "CustomerProgramFixture.h"
#include "DBCtrlsEh.h"
#include "DatabaseError.h"
#include "DBLookupEh.h"
#include "FR_Class.h"
#include "Guard.h"
#include "FR_DBSet.h"
#include "FR_E_TXT.h"
#include "Kyv_DBGridEh.h"
#include "MainWindowScope.h"
#include "MemTable.h"
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "SecondSession.h"
#include "ServiceFakes.h"
#include "TypedKeys.h"
#include "WindowMessages.h"
#include "dmuReports.h"
#include "frmuCustomerTicket.h"
#include "frmuGuide.h"
#include "frmuTickets.h"
#include "uTickets.h"

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Builds the QDateTime at 00:00 of the given day, the form in which the tests compare the stored
// TICKET_DATE and PLAN_DATE columns, whose time of day the code drops.
QDateTime midnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// NewTicketDefaults is checked against a fake clock on 31 January 2022. The ticket date is the
// work date's day and the planned date is the day after it. Without a work date, "today" from the
// clock is used. Every case also expects the plan state and no team.
TEST(TicketDefaults, FollowTheWorkDate)
{
    // Only the third case reads this clock: a null work date gives 31.01.2022 as the ticket date
    // and 01.02.2022 as the plan date.
    FakeClock clock(QDateTime(QDate(2022, 1, 31), QTime(9, 0)));
    struct Case
    {
        const char *label;
        QVariant workDate;
        QDate ticket, plan;
    };
    // Worked numbers: 15.03.2021 17:45 gives the ticket 15.03 and the plan 16.03. 28.02.2021 is
    // the last day of February, so the plan moves into the next month as 01.03.2021.
    const Case cases[] = {
        { "the work date's day, its time cut", QDateTime(QDate(2021, 3, 15), QTime(17, 45)), QDate(2021, 3, 15),
            QDate(2021, 3, 16) },
        { "the last day of a month plans into the next", midnight(2021, 2, 28), QDate(2021, 2, 28), QDate(2021, 3, 1) },
        { "no work date: today", QVariant(), QDate(2022, 1, 31), QDate(2022, 2, 1) },
    };
    // Each default is checked on its own, with the case's label, so a failing case names itself.
    for (const Case &c : cases) {
        const TNewTicketDefaults d = NewTicketDefaults(c.workDate);
        EXPECT_EQ(d.ticketDate, c.ticket) << c.label;
        EXPECT_EQ(d.planDate, c.plan) << c.label;
        EXPECT_EQ(d.statusId, tsPlan) << c.label;
        EXPECT_EQ(d.teamId, NoTeamId) << c.label;
    }
}

// TicketStateList gives one status id per ticked flag: plan 1, progress 2, done 3 and cancelled 4,
// in that order and joined by commas. TicketsListCommandText adds a state condition only for a
// non-empty list, and a team condition only for a non-zero team.
TEST(TicketFilters, StatesAndTeamBecomeTheListsConditions)
{
    struct Case
    {
        bool plan, progress, done, cancelled;
        int team;
        const char *states;
        const char *stateCondition; // null: none
        const char *teamCondition;  // null: none
    };
    // Worked row: plan and done ticked give "1,3", which becomes " and TS.TICKET_STATUS_ID in
    // (1,3) ". Team 0 adds no team condition. With nothing ticked the list is empty and no state
    // condition is added at all.
    const Case cases[] = {
        { false, false, false, false, 0, "", nullptr, nullptr },
        { true, false, true, false, 0, "1,3", " and TS.TICKET_STATUS_ID in (1,3) ", nullptr },
        { true, true, true, true, 5, "1,2,3,4", " and TS.TICKET_STATUS_ID in (1,2,3,4) ", " and T.TEAM_ID = 5" },
        { false, false, false, true, 2, "4", " and TS.TICKET_STATUS_ID in (4) ", " and T.TEAM_ID = 2" },
    };
    for (const Case &c : cases) {
        // The list string is checked exactly, and it is then passed unchanged to the command
        // builder, so both steps are tested on each case.
        const QString states = TicketStateList(c.plan, c.progress, c.done, c.cancelled);
        EXPECT_EQ(states, QString::fromLatin1(c.states));
        const QString text = TicketsListCommandText(states, c.team);
        // The presence of the condition is compared with whether one is expected, so a condition
        // that turns up where none is due also fails.
        EXPECT_EQ(text.contains(QStringLiteral("TICKET_STATUS_ID in")), c.stateCondition != nullptr) << c.states;
        if (c.stateCondition) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.stateCondition))) << text.toStdString();
        }
        EXPECT_EQ(text.contains(QStringLiteral("and T.TEAM_ID =")), c.teamCondition != nullptr) << c.team;
        if (c.teamCondition) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.teamCondition))) << text.toStdString();
        }
        // Whatever the filters, the command must end with the ordering by planned date and then
        // start time. The window's list order in the tests below rests on this.
        EXPECT_TRUE(text.endsWith(QStringLiteral(" order by T.PLAN_DATE, T.PLAN_TIME_START")));
    }
}

// This fixture drives the tickets window and the card's new-ticket dialog against a real database,
// with the clock on 20 March 2021. It sets up two teams, two customers and the selection period of
// March 2021, and it owns the window it opens.
class TicketWindow : public CustomerWindowsFixture
{
protected:
    // The clock's day, 20.03.2021, is what the "Сегодня" preset and the "Год" preset later select.
    TicketWindow()
        : CustomerWindowsFixture(QDateTime(QDate(2021, 3, 20), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Errors passed to the exception handler are collected rather than shown. TearDown
        // restores the previous handler and fails the test on any collected entry.
        m_previousHandler = setExceptionHandler([this](const QString &message) { m_errors << message; });
        // Team 2 ("Бригада Север") and team 3 ("Бригада Юг") are the teams that tickets and
        // filters use below. Team 3's name is what the reread list is checked for.
        for (const char *sql : { "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (2, 'Бригада Север')",
                 "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (3, 'Бригада Юг')" })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        addCustomer(QStringLiteral("Петров"), QStringLiteral("12"));
        addCustomer(QStringLiteral("Сидорова"), QStringLiteral("3"));
        // The list stores a customer without a starting debt unqueued: the fixture's are queued as a seed's are.
        QueueSeededCustomers(*m_dmr->dbConnection());
        customers()->Close();
        // addCustomer returns no id here, so the ids are read back by surname. The two surnames
        // differ, so each lookup finds exactly one row.
        m_petrov = customerId("Петров");
        m_sidorova = customerId("Сидорова");
        // The window lists March 2021. This keeps the April ticket of the filter test out until
        // the year preset is triggered.
        SelectionPeriodFrom = QDate(2021, 3, 1);
        SelectionPeriodTo = QDate(2021, 3, 31);
    }
    void TearDown() override
    {
        // Pending modal answers are stopped first, so none of them fires on a window that is being
        // deleted.
        stopAnswers();
        // m_form is a QPointer, so this is a no-op when no window was opened or the window is
        // already gone.
        delete m_form;
        // The handler is restored before the check, so the check's own failure output is not
        // collected as an error.
        setExceptionHandler(m_previousHandler);
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
        CustomerWindowsFixture::TearDown();
    }

    int customerId(const char *surname) const
    {
        // An absent surname gives an invalid QVariant, which toInt turns into 0.
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where SURNAME = '%1'")
                    .arg(QString::fromUtf8(surname)))
            .toInt();
    }

    // A ticket is stored directly through the data module. It ends at 10:30, starts at `start`, is
    // taken on `taken` and is planned for the day after. Worked example: taken on 10.03 gives a
    // plan date of 11.03. A failed store marks the test failed, but the id written so far is still
    // returned.
    int addTicket(int customer, int team, int state, const QDate &taken, const QString &notice,
        const QString &start = QStringLiteral("10:00"))
    {
        int id = 0;
        // The order of arguments is end time, start time, notice, plan date, ticket date, state.
        // updateTicket below is given its dates in the same order, plan first.
        EXPECT_TRUE(m_dmr->newCustomerTicket(customer, team, id, QStringLiteral("10:30"), start, notice,
            taken.addDays(1), taken, state));
        return id;
    }

    QVariant ticketValue(int id, const char *column) const
    {
        // The column name is pasted into the SQL text, so only fixed column names from the tests
        // are passed here.
        return seen(QStringLiteral("select %1 from ZOLT.TICKET where TICKET_ID = %2")
                        .arg(QString::fromLatin1(column))
                        .arg(id));
    }

    TfrmTickets *openWindow()
    {
        // The window is kept in m_form so that TearDown deletes it and the helpers below can reach
        // it.
        m_form = new TfrmTickets;
        m_form->resize(1000, 480);
        m_form->show();
        // AMRunQuery makes the window load its list. The tests check odsTickets right after this
        // call with no further wait.
        SendMessage(m_form, AMRunQuery);
        return m_form;
    }

    // This workplace's page («нет сигнала, позвонить») refused with the one warning, kept on the page, and the other
    // workplace's close («кабель заменён», team 3, done) left as it stored it.
    void expectRefusedAsChangedMeanwhile(int id)
    {
        // Exactly one message must have been shown. A second one, for example an error after the
        // warning, fails the helper.
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtWarning);
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("Заявка №%1 не сохранена: её изменили на другом рабочем месте, пока она была открыта. "
                           "«Отмена» покажет её такой, как она записана.")
                .arg(id));
        // The edit page stays current and keeps what this workplace typed, while the stored row
        // keeps the other workplace's done state, team 3 and notice.
        EXPECT_EQ(m_form->pcMain->currentWidget(), m_form->tsEdit);
        EXPECT_EQ(m_form->memNotice->toPlainText(), QStringLiteral("нет сигнала, позвонить"));
        EXPECT_EQ(ticketValue(id, "TICKET_STATUS_ID").toInt(), tsDone);
        EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("кабель заменён"));
        EXPECT_EQ(ticketValue(id, "TEAM_ID").toInt(), 3);
    }

    // The card's new-ticket dialog for the customer, its times typed and `spoil` done to it, then "Добавить": what
    // the box said and whether the dialog stayed open. The dialog is then cancelled, its question answered "Нет".
    std::pair<QString, bool> refusedNewTicket(int customerId, const std::function<void(TfrmCustomerTicket &)> &spoil)
    {
        QString refusal;
        bool stayed = false;
        // The answer is registered before executeCustomerTicket runs the dialog modally, and it
        // runs once that dialog is the active modal.
        whenReady([] { return activeModal<TfrmCustomerTicket>() != nullptr; },
            [&] {
                auto *dialog = activeModal<TfrmCustomerTicket>();
                // Valid times are typed first, so that the refusal can only come from what `spoil`
                // did.
                QTest::keyClicks(dialog->cbTimeStart, QStringLiteral("1100"));
                QTest::keyClicks(dialog->cbTimeEnd, QStringLiteral("1130"));
                spoil(*dialog);
                QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
                // The refusal and the visibility are read straight after "Добавить", before the
                // cancel adds a message of its own.
                refusal = m_messages.lastText();
                stayed = dialog->isVisible();
                // The answer is set before the cancel click, because that click asks the question.
                m_messages.answer(mrNo);
                QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
            });
        // The dialog ends by being cancelled, so executeCustomerTicket must return false.
        EXPECT_FALSE(executeCustomerTicket(customerId));
        return { refusal, stayed };
    }

    QStringList listedNotices() const
    {
        QStringList out;
        // Walking the list moves its cursor to the end. Callers that need a given row use Locate
        // on it again afterwards.
        TDataSet *list = m_form->odsTickets;
        for (list->First(); !list->Eof(); list->Next())
            out << list->FieldByName(QStringLiteral("NOTICE"))->AsString();
        return out;
    }

    // A QPointer becomes null if the window is destroyed elsewhere, which keeps the delete in
    // TearDown valid.
    QPointer<TfrmTickets> m_form;
    ExceptionHandler m_previousHandler;
    QStringList m_errors;
    int m_petrov = 0, m_sidorova = 0;
};

// Both of Sidorova's tickets exist before the dialog opens on Petrov. The dialog's planned-tickets
// list is therefore counted across customers.
TEST_P(TicketWindow, NewTicketStartsFromTheWorkDateAndIsStored)
{
    // Work date 15.03 gives a ticket date of 15.03 and a plan date of 16.03. The ticket taken on
    // 10.03 is planned for 11.03 and so is left out, while the one taken on 17.03 is planned for
    // 18.03 and is listed: a count of 1.
    m_dm->SetWorkDate(QDate(2021, 3, 15));
    addTicket(m_sidorova, 2, tsPlan, QDate(2021, 3, 10), QStringLiteral("раньше"));
    addTicket(m_sidorova, 2, tsPlan, QDate(2021, 3, 17), QStringLiteral("позже"));
    QString ticketDateShown, teamShown, fioShown;
    bool planTicked = false;
    int plannedListed = -1;
    whenReady([] { return activeModal<TfrmCustomerTicket>() != nullptr; }, [&] {
        auto *dialog = activeModal<TfrmCustomerTicket>();
        ticketDateShown = dialog->dtpTicketDate->text();
        teamShown = dialog->lcbTeam->text();
        planTicked = dialog->rbPlan->isChecked();
        fioShown = dialog->lblFIO->text();
        plannedListed = dialog->odsPlanedTickets->RecordCount();
        // The dialog starts with no times, so a start and an end are typed in the combos' "hhmm"
        // form and stored as "11:00" and "11:30".
        QTest::keyClicks(dialog->cbTimeStart, QStringLiteral("1100"));
        QTest::keyClicks(dialog->cbTimeEnd, QStringLiteral("1130"));
        dialog->memNotice->setPlainText(QStringLiteral("нет сигнала"));
        // Choosing "в работе" over the default plan state is stored as tsInProgress. The team is
        // left at "-", which is stored as NoTeamId.
        dialog->rbInWork->click();
        QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    });
    // The dialog is applied, so the modal run reports success.
    ASSERT_TRUE(executeCustomerTicket(m_petrov));
    EXPECT_EQ(ticketDateShown, QStringLiteral("15.03.2021"));
    EXPECT_EQ(teamShown, QStringLiteral("-"));
    EXPECT_TRUE(planTicked);
    EXPECT_EQ(fioShown, QStringLiteral("Петров"));
    EXPECT_EQ(plannedListed, 1) << "only the ticket planned on or after 16/03";

    // The dialog's ticket is the last one stored, so it is taken as the largest id.
    const int id = seen(QStringLiteral("select max(TICKET_ID) from ZOLT.TICKET")).toInt();
    EXPECT_EQ(ticketValue(id, "CUSTOMER_ID").toInt(), m_petrov);
    EXPECT_EQ(ticketValue(id, "TICKET_DATE").toDateTime(), midnight(2021, 3, 15));
    EXPECT_EQ(ticketValue(id, "PLAN_DATE").toDateTime(), midnight(2021, 3, 16));
    EXPECT_EQ(ticketValue(id, "PLAN_TIME_START").toString(), QStringLiteral("11:00"));
    EXPECT_EQ(ticketValue(id, "PLAN_TIME_END").toString(), QStringLiteral("11:30"));
    EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("нет сигнала"));
    EXPECT_EQ(ticketValue(id, "TICKET_STATUS_ID").toInt(), tsInProgress);
    EXPECT_EQ(ticketValue(id, "TEAM_ID").toInt(), NoTeamId);
}

// The card's new-ticket dialog is open on a customer another workplace deletes before "Добавить": the ticket is
// refused with the reason, in Russian, and the dialog stays, instead of a ticket stored that no list shows.
TEST_P(TicketWindow, ATicketForACustomerDeletedMeanwhileIsRefused)
{
    // The deletion is done by the second session inside `spoil`, after the dialog has opened on
    // Sidorova and before "Добавить".
    const auto [refusal, stayed] = refusedNewTicket(m_sidorova, [this](TfrmCustomerTicket &) {
        EXPECT_TRUE(m_other->DeleteCustomer(m_sidorova)) << m_other->LastCommandError().toStdString();
    });
    // The two lines of the refusal are joined by "\r" and compared as they are shown.
    EXPECT_EQ(refusal.toStdString(),
        "Заявка не сохранена: база данных отклонила её.\r"
        "Клиента нет в картотеке: его запись удалена на другом рабочем месте");
    EXPECT_TRUE(stayed);
    // Sidorova had no tickets, so a count of 0 means the refused ticket was not stored anywhere.
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.TICKET")).toInt(), 0);
}

// "Исполнители" typed over with a name the list does not hold, or cleared, chooses no team (not even "-"): the
// ticket was sent to the database for team 0 and refused as a broken link. It is refused naming the field, the
// dialog and the page kept as typed.
TEST_P(TicketWindow, ATicketWithoutItsTeamIsRefusedNamingIt)
{
    // The team combo is typed over with a name that no team has, so no team is chosen.
    const auto [refusal, stayed] = refusedNewTicket(m_petrov, [this](TfrmCustomerTicket &dialog) {
        dialog.lcbTeam->setFocus();
        dialog.lcbTeam->selectAll();
        TypeKeys(dialog.lcbTeam, QStringLiteral("Нет такой"));
        // Messages raised while typing are dropped, so the refusal read after "Добавить" is that
        // click's message.
        m_messages.requests.clear();
    });
    EXPECT_EQ(refusal, QStringLiteral("Не выбраны исполнители"));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.TICKET")).toInt(), 0);

    // The same refusal is then checked on the tickets window's edit page, for a ticket stored with
    // team 2.
    const int id = addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 10), QStringLiteral("нет сигнала"));
    openWindow();
    ASSERT_TRUE(m_form->odsTickets->Locate(QStringLiteral("TICKET_ID"), id));
    m_form->actTicketsEdit->trigger();
    ASSERT_EQ(m_form->pcMain->currentWidget(), m_form->tsEdit);
    m_form->lcbTeam->setFocus();
    m_form->lcbTeam->selectAll();
    TypeKeys(m_form->lcbTeam, QStringLiteral("Нет такой"));
    m_messages.requests.clear();
    m_form->actApply->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбраны исполнители"));
    EXPECT_EQ(m_form->pcMain->currentWidget(), m_form->tsEdit);
    // The stored team is still 2, so the refused page wrote nothing.
    EXPECT_EQ(ticketValue(id, "TEAM_ID").toInt(), 2);
}

// Four of the tickets are taken in March, and the April one lies outside the period. Each has its
// own team and state, so every filter step can be told from its list.
TEST_P(TicketWindow, ListFollowsTheStateAndTeamFilters)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("план север"), QStringLiteral("09:00"));
    addTicket(m_petrov, 3, tsInProgress, QDate(2021, 3, 3), QStringLiteral("в работе юг"));
    addTicket(m_sidorova, 2, tsDone, QDate(2021, 3, 4), QStringLiteral("выполнена север"));
    addTicket(m_sidorova, 3, tsCancelled, QDate(2021, 3, 5), QStringLiteral("отмена юг"));
    addTicket(m_sidorova, 2, tsPlan, QDate(2021, 4, 5), QStringLiteral("в апреле"));
    TfrmTickets *form = openWindow();
    ASSERT_TRUE(form->odsTickets->Active());
    // The list order follows the plan dates, 03.03 to 06.03, as the command orders by them.
    EXPECT_EQ(listedNotices(), QStringList({ "план север", "в работе юг", "выполнена север", "отмена юг" }));
    EXPECT_EQ(form->lblPeriod->text(), form->PeriodCaption());
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Заявки ")));
    EXPECT_TRUE(form->actTicketsEdit->isEnabled());

    // Only "План" and "Выполнена" ticked.
    QTest::mouseClick(form->cbFilterSignProgress, Qt::LeftButton);
    // Each click on a filter box both stores the setting and reloads the list. Here progress and
    // cancelled are unticked, leaving plan and done.
    QTest::mouseClick(form->cbFilterSignCancel, Qt::LeftButton);
    EXPECT_FALSE(AppSettings().filterSignProgress);
    EXPECT_FALSE(AppSettings().filterSignCancel);
    EXPECT_EQ(listedNotices(), QStringList({ "план север", "выполнена север" }));

    // All four cleared: no state condition, every state is listed.
    QTest::mouseClick(form->cbFilterSignPlan, Qt::LeftButton);
    // With all four boxes cleared the state list is empty, so no state condition is added and all
    // 4 March tickets come back.
    QTest::mouseClick(form->cbFilterSignDone, Qt::LeftButton);
    EXPECT_EQ(form->odsTickets->RecordCount(), 4);

    // A team chosen: only its tickets; "Все" (0) again: all of them.
    TField *teamFilter = m_dm->mdTempCFG()->FieldByName(QStringLiteral("TEAM_ID"));
    teamFilter->SetValue(3);
    EXPECT_EQ(AppSettings().teamFilterId, 3);
    EXPECT_EQ(listedNotices(), QStringList({ "в работе юг", "отмена юг" }));
    teamFilter->SetValue(0);
    EXPECT_EQ(AppSettings().teamFilterId, 0);
    EXPECT_EQ(form->odsTickets->RecordCount(), 4);

    // A period preset reloads; "Год" of the clock's 2021 takes the April ticket in.
    form->actPeriodYear->trigger();
    EXPECT_EQ(form->odsTickets->RecordCount(), 5);
}

// A ticket whose team row is missing must be left out of the list rather than break it. Each
// engine needs its own way to store such a row.
TEST_P(TicketWindow, TicketWithoutItsTeamRowIsNotListed)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("с бригадой"));
    // A team row gone from under its ticket, as an older database may hold it.
    m_data.skipInvariant(Invariant::References, "the ticket's team row is taken away on purpose");
    if (GetParam() == TestEngine::SQLite) {
        // A separate raw SQLite connection is used, because foreign keys can be switched off on it
        // for the insert of team 99.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ticket_raw"));
        raw.setDatabaseName(m_data.sqliteFile());
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys=OFF")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into TICKET (TICKET_ID, TICKET_NO, CUSTOMER_ID, TEAM_ID, "
                                          "TICKET_STATUS_ID, TICKET_CAUSE_ID, TICKET_DATE, NOTICE) values (50, 50, %1, "
                                          "99, 1, 1, '2021-03-03 00:00:00', 'без бригады')")
                               .arg(m_sidorova)))
            << q.lastError().text().toStdString();
        // The query is finished and the connection closed before removeDatabase at the end of the
        // test, which Qt needs to drop the connection cleanly.
        q.finish();
        raw.close();
    } else {
        {
            QSqlDatabase admin = m_data.pg()->connect(QStringLiteral("ticket_admin"));
            ASSERT_TRUE(admin.open());
            QSqlQuery q(admin);
            // On PostgreSQL the team foreign key is dropped, so the program's own connection can
            // then store a ticket for team 99.
            ASSERT_TRUE(q.exec(QStringLiteral("alter table zolt.ticket drop constraint fk_ticket_to_team")))
                << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ticket_admin"));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.TICKET (TICKET_ID, TICKET_NO, CUSTOMER_ID, TEAM_ID, TICKET_STATUS_ID, "
                           "TICKET_CAUSE_ID, TICKET_DATE, NOTICE) values (50, 50, :P_C, 99, 1, 1, :P_D, 'без бригады')"),
            { { QStringLiteral("P_C"), m_sidorova }, { QStringLiteral("P_D"), midnight(2021, 3, 3) } });
    }
    // This runs on both engines, although only the SQLite branch added this connection.
    QSqlDatabase::removeDatabase(QStringLiteral("ticket_raw"));
    // Two stored tickets against one listed one shows that the list itself leaves the broken
    // ticket out.
    ASSERT_EQ(seen(QStringLiteral("select count(*) from ZOLT.TICKET")).toInt(), 2);
    openWindow();
    EXPECT_EQ(listedNotices(), QStringList({ "с бригадой" }));
}

TEST_P(TicketWindow, EditPageSavesTheTicketAndReturnsToTheList)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("первая"));
    const int id = addTicket(m_sidorova, 2, tsPlan, QDate(2021, 3, 3), QStringLiteral("вторая"));
    TfrmTickets *form = openWindow();
    // The second ticket is located so that the edit page opens on it rather than on the first row.
    ASSERT_TRUE(form->odsTickets->Locate(QStringLiteral("TICKET_ID"), id));
    form->actTicketsEdit->trigger();
    ASSERT_EQ(form->pcMain->currentWidget(), form->tsEdit);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Заявка №") + QString::number(id));
    EXPECT_EQ(form->memNotice->toPlainText(), QStringLiteral("вторая"));
    EXPECT_EQ(form->cbTimeStart->text(), QStringLiteral("10:00"));
    EXPECT_TRUE(form->rbPlan->isChecked());
    EXPECT_EQ(form->lblFIO->text().trimmed(), QStringLiteral("Сидорова"));
    // The start combo offers 12 planning slots.
    EXPECT_EQ(form->cbTimeStart->Items().size(), 12) << "the planning slots";

    form->memNotice->setPlainText(QStringLiteral("вторая, исправлено"));
    form->cbTimeStart->selectAll();
    QTest::keyClicks(form->cbTimeStart, QStringLiteral("1430"));
    form->cbTimeEnd->selectAll();
    QTest::keyClicks(form->cbTimeEnd, QStringLiteral("1500"));
    form->rbDone->click();
    // The team is set through the page's memory table, as a choice in the combo would set it.
    form->mdTempDataSet->FieldByName(QStringLiteral("TEAM_ID"))->SetValue(3);
    // A good save returns to the list with no message, writes every edited value and reads the
    // list again. The team name that is shown comes from that reread.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);

    EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("вторая, исправлено"));
    EXPECT_EQ(ticketValue(id, "PLAN_TIME_START").toString(), QStringLiteral("14:30"));
    EXPECT_EQ(ticketValue(id, "PLAN_TIME_END").toString(), QStringLiteral("15:00"));
    EXPECT_EQ(ticketValue(id, "TICKET_STATUS_ID").toInt(), tsDone);
    EXPECT_EQ(ticketValue(id, "TEAM_ID").toInt(), 3);
    ASSERT_TRUE(form->odsTickets->Locate(QStringLiteral("TICKET_ID"), id));
    EXPECT_EQ(form->odsTickets->FieldByName(QStringLiteral("RO_TEAM_NAME"))->AsString(), QStringLiteral("Бригада Юг"))
        << "the list is read again";
}

// Two workplaces open one ticket; the other closes it as done while this one's page is open. Storing this page
// would plan the ticket again and drop the other's notice without a word: it is refused, the page keeps what was
// typed, and "Отмена" shows the ticket as stored.
TEST_P(TicketWindow, ATicketAnotherWorkplaceChangedWhileItsPageWasOpenIsNotOverwritten)
{
    // The ticket is stored with the plan state and team 2 before the window opens, and the page is
    // opened on it.
    const int id = addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("нет сигнала"));
    TfrmTickets *form = openWindow();
    ASSERT_TRUE(form->odsTickets->Locate(QStringLiteral("TICKET_ID"), id));
    form->actTicketsEdit->trigger();
    form->memNotice->setPlainText(QStringLiteral("нет сигнала, позвонить"));
    // The second session closes the ticket, as done with team 3 and a new notice, after the page
    // has read it and before "Сохранить".
    ASSERT_TRUE(m_other->updateTicket(id, QStringLiteral("кабель заменён"), 3, tsDone, QStringLiteral("10:30"),
        QStringLiteral("10:00"), QDate(2021, 3, 3), QDate(2021, 3, 2)));
    QTest::mouseClick(form->btnSave, Qt::LeftButton);

    ASSERT_NO_FATAL_FAILURE(expectRefusedAsChangedMeanwhile(id));

    // "Отмена" drops the typed notice, and the list then shows the other workplace's notice.
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    EXPECT_EQ(listedNotices(), QStringList({ "кабель заменён" }));
    // Opened again, the page stores as usual.
    form->actTicketsEdit->trigger();
    EXPECT_TRUE(form->rbDone->isChecked());
    form->memNotice->setPlainText(QStringLiteral("кабель заменён, проверено"));
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    // The count is still 1 because the earlier warning was not cleared: the second save added no
    // message.
    EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("кабель заменён, проверено"));
    EXPECT_EQ(ticketValue(id, "TICKET_STATUS_ID").toInt(), tsDone);
}

// Two workplaces store one ticket at the same moment: the other closes it as done just after this one looked whether
// it had changed. This one's page is refused as above, instead of planning the closed ticket again over the other's
// notice; the other's close is stored as it left it.
TEST_P(TicketWindow, ATicketAnotherWorkplaceStoresAtTheSameMomentIsNotOverwritten)
{
    const int id = addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("нет сигнала"));
    TfrmTickets *form = openWindow();
    ASSERT_TRUE(form->odsTickets->Locate(QStringLiteral("TICKET_ID"), id));
    form->actTicketsEdit->trigger();
    form->memNotice->setPlainText(QStringLiteral("нет сигнала, позвонить"));
    form->rbInWork->click();
    // holdAfter runs the other session's store right after this connection sends its statement
    // starting "select TICKET_DATE, PLAN_DATE", which places it between this save's check and its
    // write.
    holdAfter(*m_dmr->dbConnection(), QStringLiteral("select TICKET_DATE, PLAN_DATE"), [&] {
        EXPECT_TRUE(m_other->updateTicket(id, QStringLiteral("кабель заменён"), 3, tsDone, QStringLiteral("10:30"),
            QStringLiteral("10:00"), QDate(2021, 3, 3), QDate(2021, 3, 2)))
            << m_other->LastCommandError().toStdString();
    });
    QTest::mouseClick(form->btnSave, Qt::LeftButton);

    ASSERT_NO_FATAL_FAILURE(expectRefusedAsChangedMeanwhile(id));
    // After the refusal no transaction may be left open on this workplace's connection.
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

TEST_P(TicketWindow, ARefusedChangeIsShownWithItsReasonAndTheEditPageStays)
{
    // Each case breaks one thing on the edit page, clicks "Сохранить" and expects one message of
    // the given type that contains `said`. The page must stay, and the stored notice must stay
    // "заявка".
    struct Case
    {
        const char *label;
        const char *cleared; // the date cleared; none: nullptr
        QString notice;
        TMsgDlgType type;
        QString said;
        bool teamDeleted = false; // the team chosen on the page deleted on another workplace before "Сохранить"
    };
    // The cases run in this order on one ticket. The team deletion in the last one stays
    // committed, so it has to come after the others.
    const Case cases[] = {
        { "the date cleared", "TICKET_DATE", QStringLiteral("не дойдёт"), mtError,
            QStringLiteral("Не введена дата заявки") },
        // A ticket without its planned day tells the team no day to come, and no list of planned tickets shows it.
        { "the planned day cleared", "PLAN_DATE", QStringLiteral("не дойдёт"), mtError,
            QStringLiteral("Не введена плановая дата") },
        { "a description longer than its column", nullptr, QString(256, QChar(u'Ж')), mtWarning,
            TextTooLongMessage(QStringLiteral("NOTICE"), 255) },
        { "a team deleted meanwhile", nullptr, QStringLiteral("не дойдёт"), mtWarning,
            QStringLiteral("Бригады нет в справочнике: её запись удалена на другом рабочем месте"), true },
    };
    const int id = addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("заявка"));
    TfrmTickets *form = openWindow();
    // The window is activated so that focus checks on its date editors can succeed.
    form->activateWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_messages.requests.clear();
        form->actTicketsEdit->trigger();
        form->memNotice->setPlainText(c.notice);
        // Clearing the field in the page's memory table stands for the user emptying the date
        // editor.
        if (c.cleared)
            form->mdTempDataSet->FieldByName(QString::fromLatin1(c.cleared))->Clear();
        if (c.teamDeleted) {
            form->mdTempDataSet->FieldByName(QStringLiteral("TEAM_ID"))->SetValue(3);
            m_other->dbConnection()->Execute(QStringLiteral("delete from ZOLT.TEAM where TEAM_ID = 3"));
            m_other->CommitWork();
        }
        QTest::mouseClick(form->btnSave, Qt::LeftButton);

        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, c.type);
        EXPECT_TRUE(m_messages.lastText().contains(c.said)) << m_messages.lastText().toStdString();
        // A missing date moves focus to its editor, while the database refusals start with the
        // ticket's number instead.
        if (c.cleared) {
            QWidget *date
                = QLatin1String(c.cleared) == QLatin1String("PLAN_DATE") ? form->dtpPlanDate : form->dtpTicketDate;
            // The focus change is waited for because it may arrive through the event loop after
            // the click.
            EXPECT_TRUE(QTest::qWaitFor([date] { return date->hasFocus(); }));
        } else {
            EXPECT_TRUE(m_messages.lastText().startsWith(QStringLiteral("Заявка №") + QString::number(id)));
        }
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsEdit);
        EXPECT_EQ(form->memNotice->toPlainText(), c.notice);
        EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("заявка"));

        // "Отмена" drops what was typed and shows the stored ticket again.
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
        EXPECT_EQ(listedNotices(), QStringList({ "заявка" }));
    }

    // The new-ticket dialog refuses a cleared date alike, before the database, and keeps what was typed.
    for (const Case &c : cases) {
        if (!c.cleared)
            continue;
        SCOPED_TRACE(c.label);
        m_messages.requests.clear();
        bool keptOpen = false;
        QString kept;
        whenReady([] { return activeModal<TfrmCustomerTicket>() != nullptr; },
            [&] {
                auto *dialog = activeModal<TfrmCustomerTicket>();
                QTest::keyClicks(dialog->cbTimeStart, QStringLiteral("1100"));
                QTest::keyClicks(dialog->cbTimeEnd, QStringLiteral("1130"));
                dialog->memNotice->setPlainText(QStringLiteral("без даты"));
                dialog->mdTempDataSet->FieldByName(QString::fromLatin1(c.cleared))->Clear();
                QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
                keptOpen = dialog->isVisible();
                kept = dialog->memNotice->toPlainText();
                dialog->actCancel->trigger();
            });
        EXPECT_FALSE(executeCustomerTicket(m_petrov));
        EXPECT_TRUE(keptOpen);
        EXPECT_EQ(kept, QStringLiteral("без даты"));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), c.said);
        // The one stored ticket, made before the loop, stays the only one, so nothing reached the
        // database.
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.TICKET")).toInt(), 1);
    }
}

TEST_P(TicketWindow, TeamIsPickedThroughTheTeamsGuide)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("заявка"));
    TfrmTickets *form = openWindow();
    form->actTicketsEdit->trigger();
    int offered = 0;
    // The guide is answered when it comes up. It records the key it opened on, moves to team 3 and
    // confirms.
    whenReady([] { return activeModal<TfrmGuide>() != nullptr; }, [&] {
        TfrmGuide *guide = activeModal<TfrmGuide>();
        offered = guide->keyField()->AsInteger();
        guide->L->Locate(QStringLiteral("TEAM_ID"), 3);
        guide->actMrOk->trigger();
    });
    form->actSelectTeam->trigger();
    // The guide must open on the ticket's own team, 2.
    EXPECT_EQ(offered, 2) << "the guide opens on the ticket's team";
    EXPECT_EQ(form->mdTempDataSet->FieldByName(QStringLiteral("TEAM_ID"))->AsInteger(), 3);
    // After the save, the reread list shows the picked team's name.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(form->odsTickets->FieldByName(QStringLiteral("RO_TEAM_NAME"))->AsString(), QStringLiteral("Бригада Юг"));
}

TEST_P(TicketWindow, ReturnMovesOnFromTheTaggedEditsOnly)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("заявка"));
    TfrmTickets *form = openWindow();
    // The window is activated so that focus can move inside it during the test.
    form->activateWindow();
    form->actTicketsEdit->trigger();
    form->dtpPlanDate->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->dtpPlanDate->hasFocus(); }));
    // The plan date editor is one of the tagged edits, so Return moves focus on from it while
    // enterToTab is set.
    QTest::keyClick(form->dtpPlanDate, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([form] { return !form->dtpPlanDate->hasFocus(); })) << "tag 1 moves on";

    // With the setting off Return stays where it is.
    AppSettings().enterToTab = false;
    form->dtpPlanDate->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->dtpPlanDate->hasFocus(); }));
    QTest::keyClick(form->dtpPlanDate, Qt::Key_Return);
    // There is no state to wait for when focus must stay, so posted events are delivered first,
    // then the check is made.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_TRUE(form->dtpPlanDate->hasFocus());
}

TEST_P(TicketWindow, EmptyPeriodKeepsTheEditActionAndSavesNothing)
{
    const int id = addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("мартовская"));
    TfrmTickets *form = openWindow();
    EXPECT_TRUE(form->actTicketsEdit->isEnabled());
    // "Сегодня" is 20.03.2021 by the fixture's clock, and the only ticket was taken on 02.03, so
    // the list is empty.
    form->actPeriodToday->trigger(); // 20/03/2021: no ticket
    EXPECT_EQ(form->odsTickets->RecordCount(), 0);
    EXPECT_TRUE(form->actTicketsEdit->isEnabled()) << "an open empty list leaves the action as it was";
    // The grid's double click opens the edit page even though there is no row.
    form->dbgTickets->OnDblClick(form->dbgTickets);
    ASSERT_EQ(form->pcMain->currentWidget(), form->tsEdit);
    EXPECT_TRUE(form->memNotice->toPlainText().isEmpty());
    // Saving the empty page returns to the list, stores nothing and shows no message.
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
    EXPECT_EQ(ticketValue(id, "NOTICE").toString(), QStringLiteral("мартовская"));
    EXPECT_TRUE(m_messages.requests.isEmpty());
}

TEST_P(TicketWindow, ListIsPrintedFromItsTemplateAndExportedToText)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("обрыв кабеля"));
    addTicket(m_sidorova, 3, tsDone, QDate(2021, 3, 3), QStringLiteral("нет сигнала"));
    // The reports module's template folder is an empty temporary folder, so the first print finds
    // no template.
    TdmReports reports(m_dm.get(), m_dmr.get(), m_cust.get());
    QTemporaryDir folder;
    reports.SetTemplateFolder(folder.path());
    TfrmTickets *form = openWindow();

    // Without its template the print says which file it looked for and shows nothing.
    form->actReportTickets->trigger();
    ASSERT_EQ(m_messages.requests.size(), 1);
    // The message names the full path of the missing Tickets.frf file.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не найден шаблон отчета ") + folder.filePath(QStringLiteral("Tickets.frf")));
    // Anything that the missing template sent to the exception handler is dropped, since TearDown
    // fails on any entry.
    m_errors.clear();

    // A list template naming the window's report dataset, as the template folder holds it.
    {
        // The template has a title band and a master band bound by name to the window's ticket
        // dataset. It also has a period memo, which the window is expected to fill, and memos for
        // FIO and NOTICE.
        TfrReport layout;
        TfrPage *page = layout.Pages().GetPage(layout.Pages().Add());
        auto band = [page](int type, const char *name, int top, const QString &source) {
            auto *b = new TfrBandView;
            b->SetBandType(type);
            b->Name = QString::fromLatin1(name);
            b->Top = top;
            b->Width = 700;
            b->Height = 20;
            b->FormatText = source;
            page->AddObject(b);
        };
        auto memo = [page](const char *name, int left, int top, const QString &text) {
            auto *m = new TfrMemoView;
            m->Name = QString::fromLatin1(name);
            m->Left = left;
            m->Top = top;
            m->Width = 250;
            m->Height = 20;
            m->Memo = QStringList { text };
            page->AddObject(m);
        };
        band(btReportTitle, "ReportTitle1", 20, QString());
        band(btMasterData, "MasterData1", 60, QStringLiteral("frDBDataSetodsTickets"));
        memo("frmemoPeriod", 20, 20, QStringLiteral("период"));
        memo("Fio", 20, 60, QStringLiteral("[FIO]"));
        memo("Notice", 300, 60, QStringLiteral("[NOTICE]"));
        layout.SaveReportFile(folder.filePath(QStringLiteral("Tickets.frf")));
    }
    TfrReport *report = form->frTickets;
    // The template is loaded into the window's own report, so that its dataset and period memo are
    // the ones used.
    ASSERT_TRUE(report->LoadReportFile(folder.filePath(QStringLiteral("Tickets.frf"))));
    ASSERT_TRUE(report->BuildReport());
    TfrTextExport text;
    text.ShowDialog = false;
    const QString target = folder.filePath(QStringLiteral("tickets.txt"));
    ASSERT_TRUE(report->ExportTo(&text, target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text export is read back as CP1251.
    const QString written = CP1251ToQString(file.readAll());
    // The period memo must hold the window's period caption in place of its design-time text.
    EXPECT_TRUE(written.contains(form->PeriodCaption())) << "the period memo: " << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("период")));
    EXPECT_TRUE(written.contains(QStringLiteral("Петров"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Сидорова")));
    // Petrov's ticket is planned for 03.03, before Sidorova's on 04.03, so it must come first in
    // the export.
    EXPECT_LT(written.indexOf(QStringLiteral("обрыв кабеля")), written.indexOf(QStringLiteral("нет сигнала")));
}

TEST_P(TicketWindow, Screenshot)
{
    addTicket(m_petrov, 2, tsPlan, QDate(2021, 3, 2), QStringLiteral("обрыв кабеля"), QStringLiteral("09:00"));
    addTicket(m_sidorova, 3, tsInProgress, QDate(2021, 3, 3), QStringLiteral("нет сигнала на 5 канале"));
    addTicket(m_petrov, 3, tsDone, QDate(2021, 3, 4), QStringLiteral("замена разветвителя"), QStringLiteral("14:00"));
    TfrmTickets *form = openWindow();
    ASSERT_EQ(form->odsTickets->RecordCount(), 3);
    // The three tickets have states and teams that differ, and only the SQLite run saves the
    // picture, at 1100×400.
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form, QStringLiteral("accounts-tickets"), QSize(1100, 400));
}

// Every TicketWindow test runs on both SQLite and PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(Ticket, TicketWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
    engineName);

} // namespace
