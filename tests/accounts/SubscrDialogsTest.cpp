// The subscription dialogs: which services are offered, what an activation checks before it talks to the CAS
// server, what it sends, and that rows are written only after the server said yes; the disconnection's date
// check, the history's deletes and the picker of one service for a selection. On both engines, with a fake CAS
// server on loopback.
#include "FakeCasServer.h"
#include "MainWindowScope.h"
#include "Screenshot.h"
#include "SecondSession.h"
#include "SubscrFixture.h"
#include "TestSupport.h"
#include "TypedKeys.h"
#include "dmuSMS.h"
#include "frmuActSubscr.h"
#include "frmuDisactSubscr.h"
#include "frmuSelectActService.h"
#include "frmuSmartCards.h"
#include "frmuSubscrHistory.h"
#include "uCasPacket.h"
#include "uSubscr.h"
#include "uSubscrDialogKit.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "MemTable.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using tarvik::test::FakeCasServer;

namespace {

// Fixture for every test below: SubscrCasFixture plus helpers that run a lookup statement, count a
// customer's rows and fill and confirm the activation dialog's record. It is parameterised by
// engine, so each test runs once on SQLite and once on PostgreSQL.
class SubscrDialogs : public SubscrCasFixture
{
protected:
    // Binds cust to :CUSTOMER_ID and collects column 0 of every row. A std::set drops duplicates
    // and order, so a comparison checks only which services are offered.
    std::set<int> offered(const QString &statement, int cust)
    {
        std::set<int> ids;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(statement, { { QStringLiteral("CUSTOMER_ID"), cust } });
        while (q.next())
            ids.insert(q.value(0).toInt());
        return ids;
    }

    // The table name goes into the text because a name cannot be bound. It counts ZOLT.<table>
    // rows of one customer, for example count("SUBSCR_HIST", 1) after an accepted activation gives
    // 1.
    int count(const QString &table, int cust)
    {
        return value(QStringLiteral("select count(*) from ZOLT.%1 where CUSTOMER_ID = %2").arg(table).arg(cust))
            .toInt();
    }

    // Sets the activation record and presses "Готово"; answers whether the dialog stayed open.
    static bool applyActivation(TfrmActSubscr *d, const std::function<void(TMemTable *)> &fill)
    {
        // The record is filled before the click so that the dialog's checks on "Готово" see these
        // values. Fields that fill leaves alone keep what the dialog put there when it opened.
        fill(d->mdTempDataSet);
        d->btnOk->click();
        return d->isVisible();
    }

    // Writes one field of the dialog's in-memory record through FieldByName. The name is converted
    // as Latin-1, so only ASCII field names fit.
    static void set(TMemTable *record, const char *field, const QVariant &v)
    {
        record->FieldByName(QString::fromLatin1(field))->SetValue(v);
    }
};

// One row of the offer table: a fresh customer's state in the two packages and the service ids the
// lookup must list.
struct OfferCase
{
    const char *label;
    int tv, digital; // STATE_SGN of the customer's subscription of the package; -1 for none
    // Service ids: from the cases, 20 and 21 act on package 10 (first connection, reconnection)
    // and 22 and 23 on package 11.
    std::set<int> expected;
};

// Worked example: "tv disconnected" gives customer 3 subscription 30 on package 10 with state 0,
// so reconnection 21 and first connection 22 are offered. Nothing is offered for a package that is
// already connected.
TEST_P(SubscrDialogs, OffersFirstConnectionsOfNewPackagesReconnectionsOfDisconnectedOnesAndNothingConnected)
{
    const OfferCase cases[] = {
        { "never connected", -1, -1, { 20, 22 } },
        { "tv connected", 1, -1, { 22 } },
        { "tv disconnected", 0, -1, { 21, 22 } },
        { "tv disconnected, digital connected", 0, 1, { 21 } },
        { "tv connected, digital disconnected", 1, 0, { 23 } },
        { "both connected", 1, 1, {} },
    };
    // Starts at 0 and is incremented before use, so the six cases use customers 1 to 6 and no case
    // sees another case's rows.
    int cust = 0;
    for (const OfferCase &c : cases) {
        ++cust;
        customer(cust);
        // Subscription ids are cust*10 for package 10 and cust*10+1 for package 11, so they never
        // collide between cases. A disconnected one gets an end date of 2024-02-01 and state 0, a
        // connected one no end date and state 1.
        if (c.tv >= 0)
            subscription(cust * 10, cust, 10, 20, QStringLiteral("2024-01-10"),
                c.tv ? QString() : QStringLiteral("2024-02-01"), c.tv);
        if (c.digital >= 0)
            subscription(cust * 10 + 1, cust, 11, 22, QStringLiteral("2024-01-10"),
                c.digital ? QString() : QStringLiteral("2024-02-01"), c.digital);
        // false is the card's own activation dialog and true is the selection's picker. Both must
        // offer the same set.
        EXPECT_EQ(offered(CustActLookUpStatement(false), cust), c.expected) << c.label;
        EXPECT_EQ(offered(CustActLookUpStatement(true), cust), c.expected) << c.label << " (the selection's picker)";
    }
}

// With both packages connected the offer is empty. executeActivateSubscr must return false and
// warn without opening the dialog.
TEST_P(SubscrDialogs, ACustomerConnectedToEveryPackageIsWarnedAndSeesNoDialog)
{
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    subscription(11, 1, 11, 22, QStringLiteral("2024-01-10"), {}, 1);
    openOn(1);
    auto shown = answer<TfrmActSubscr>([](TfrmActSubscr *) {});
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    // The handler registered for TfrmActSubscr never ran, which proves no dialog was shown.
    EXPECT_FALSE(shown.ran());
    EXPECT_EQ(s(m_messages.lastText()), "Нет доступных услуг для подключения выбранного клиента");
}

// A fresh TdmSMS is connected to the fake server, so any request it sent would show in
// m_server.received(). Only useCAS = false may keep the digital package out and keep the request
// from being sent.
TEST_P(SubscrDialogs, WithoutCasNoDigitalPackageIsOfferedNoCardControlIsShownAndNothingIsSent)
{
    m_sms = std::make_unique<TdmSMS>();
    ASSERT_TRUE(m_sms->connectCas(QStringLiteral("127.0.0.1"), m_server.portText()));
    AppSettings().useCAS = false;
    customer(1);
    linkCard(1);
    openOn(1);
    std::set<int> listed;
    bool cardControlsHidden = false;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        // Walks the dialog's lookup dataset from First to Eof and collects every SERV_ID it
        // offers.
        for (d->cdsCustActLookUp->First(); !d->cdsCustActLookUp->Eof(); d->cdsCustActLookUp->Next())
            listed.insert(d->cdsCustActLookUp->FieldByName(QStringLiteral("SERV_ID"))->AsInteger());
        // Each of the four card-related controls must be hidden, not only disabled.
        cardControlsHidden = d->chkDTV->isHidden() && d->dblcSmartCard->isHidden() && d->dtpContractTill->isHidden()
            && d->btnAppendSmartcart->isHidden();
        d->btnOk->click();
    });
    QDate date;
    EXPECT_TRUE(executeActivateSubscr(1, date));
    EXPECT_EQ(listed, std::set<int>({ 20 }));
    EXPECT_TRUE(cardControlsHidden);
    // The handler set no date, so this is the DATE_FROM the dialog starts with in this fixture.
    // Later tests rely on the same 15.03.2024.
    EXPECT_EQ(date, QDate(2024, 3, 15));
    // The history row records the connection service, 20, that was chosen.
    EXPECT_EQ(value(QStringLiteral("select ACT_SERV_ID from ZOLT.SUBSCR_HIST where CUSTOMER_ID = 1")).toInt(), 20);
    EXPECT_TRUE(m_server.received().isEmpty());
}

struct DateCase
{
    QDate date;
    bool accepted;
};

// Boundary pair: the last day of 1979 is refused and the first day of 1980 is accepted. Each case
// has its own customer, so both counts start from zero.
TEST_P(SubscrDialogs, AStartDateBefore1980IsRefusedAndTheFirstOf1980Accepted)
{
    const DateCase cases[] = { { QDate(1979, 12, 31), false }, { QDate(1980, 1, 1), true } };
    int cust = 0;
    for (const DateCase &c : cases) {
        customer(++cust);
        openOn(cust);
        // Cleared so that lastText can only come from this case's click.
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            stayedOpen = applyActivation(d, [&](TMemTable *r) { set(r, "DATE_FROM", c.date); });
        });
        QDate date;
        EXPECT_EQ(executeActivateSubscr(cust, date), c.accepted) << s(c.date.toString());
        EXPECT_EQ(stayedOpen, !c.accepted);
        // Acceptance writes exactly one history row and one subscription row, refusal writes none.
        EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST"), cust), c.accepted ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), cust), c.accepted ? 1 : 0);
        if (c.accepted)
            EXPECT_EQ(date, c.date);
        else
            EXPECT_EQ(s(m_messages.lastText()), "Не верная дата: 31.12.1979");
    }
}

// An empty QVariant stands for an unset field. A card of 0 counts as no card chosen.
struct RefusalCase
{
    const char *label;
    QVariant dateFrom, contractTill, card;
    const char *message;
};

// Service 22 is the digital package, so its dates and card are checked. 100 is the card linkCard
// links, as a later test reads back. All four cases must be refused in the dialog and none may
// reach the server.
TEST_P(SubscrDialogs, ADigitalActivationWithoutDatesOrCardIsRefusedBeforeAnyCasRequest)
{
    connectCas();
    customer(1);
    linkCard(1);
    openOn(1);
    const QVariant till = QDateTime(QDate(2024, 4, 30), QTime(0, 0));
    const RefusalCase cases[] = {
        { "no end date", QDate(2024, 3, 15), QVariant(), 100, "Не выбрана конечная дата" },
        { "no card", QDate(2024, 3, 15), till, 0, "Не выбрана смарткарта" },
        { "no start date", QVariant(), till, 100, "Не выбрана начальная дата" },
        // A right on the card that ends before it begins: the package would be billed and never shown.
        { "end before the start", QDate(2024, 3, 15), QDateTime(QDate(2024, 3, 14), QTime(0, 0)), 100,
            "Не верная дата: 14.03.2024\rДата \"По\" должна быть не раньше даты подключения 15.03.2024." },
    };
    for (const RefusalCase &c : cases) {
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            stayedOpen = applyActivation(d, [&](TMemTable *r) {
                set(r, "ACT_SERV_ID", 22);
                set(r, "DATE_FROM", c.dateFrom);
                set(r, "CONTRACT_TILL", c.contractTill);
                set(r, "SMARTCARD_ID", c.card);
            });
        });
        QDate date;
        EXPECT_FALSE(executeActivateSubscr(1, date)) << c.label;
        EXPECT_TRUE(stayedOpen) << c.label;
        EXPECT_EQ(s(m_messages.lastText()), c.message) << c.label;
    }
    // Checked after the loop, so it covers all four refusals.
    EXPECT_TRUE(m_server.received().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST"), 1), 0);
}

// The S000 reply is queued before the dialog opens, so the single request gets it. Rows are
// expected only after that reply.
TEST_P(SubscrDialogs, ADigitalActivationSendsThePackagesOwnCodeAndWritesItsRowsAfterTheServerAgreed)
{
    connectCas();
    customer(1);
    linkCard(1);
    openOn(1);
    m_server.reply(FakeCasServer::replyWith("S000"));
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        applyActivation(d, [&](TMemTable *r) {
            set(r, "ACT_SERV_ID", 22);
            set(r, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
        });
    });
    QDate date;
    ASSERT_TRUE(executeActivateSubscr(1, date));
    ASSERT_EQ(m_server.requests().size(), 1);
    // The request ends with the start date 20240315 and the end date 20240430, both as yyyyMMdd.
    // The start date is the dialog's default and the end date is CONTRACT_TILL.
    EXPECT_EQ(m_server.requests().first().toStdString(),
        "0015003100010301"
        "0001234567"
        "A"
        "000077"
        "20240315"
        "20240430");
    // The join also proves the history row points at a subscription row that exists.
    QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
        "select SH.SERV_ID, SH.ACT_SERV_ID, SH.SMARTCARD_ID, SH.CONTRACT_TILL, SH.DATE_FROM, SS.STATE_SGN "
        "from ZOLT.SUBSCR_HIST SH join ZOLT.SUBSCR_SERV SS on SS.SUBSCR_SERV_ID = SH.SUBSCR_SERV_ID "
        "where SH.CUSTOMER_ID = 1"));
    ASSERT_TRUE(q.next());
    // SERV_ID 11 is the package of connection service 22. The history row stores the package, the
    // connection service, card 100 and both dates.
    EXPECT_EQ(q.value(0).toInt(), 11);
    EXPECT_EQ(q.value(1).toInt(), 22);
    EXPECT_EQ(q.value(2).toInt(), 100);
    EXPECT_EQ(q.value(3).toDateTime().date(), QDate(2024, 4, 30));
    EXPECT_EQ(q.value(4).toDateTime().date(), QDate(2024, 3, 15));
    // The subscription is written as connected, state 1.
    EXPECT_EQ(q.value(5).toInt(), 1);
    // Exactly one history row.
    EXPECT_FALSE(q.next());
}

// script sets how the fake server treats the next request. message is the box expected after the
// failure.
struct ExchangeCase
{
    const char *label;
    std::function<void(FakeCasServer &)> script;
    const char *message;
};

// Three server-side failures and then a dropped client connection. Each must leave the dialog open
// with no rows written.
TEST_P(SubscrDialogs, ARefusalATimeOutAClosedSocketOrNoConnectionWriteNothingAndKeepTheDialogOpen)
{
    const ExchangeCase cases[] = {
        { "refusal", [](FakeCasServer &f) { f.reply(FakeCasServer::replyWith("E201")); },
            "Ошибка активации карты\rE201 - Invalid smartcard number" },
        { "time-out", [](FakeCasServer &f) { f.silence(); }, "Ошибка активации карты\rCAS сервер не ответил за 0.4 с" },
        { "closed socket", [](FakeCasServer &f) { f.closeOnRequest(); },
            "Ошибка активации карты\runknown response code:" },
    };
    customer(1);
    linkCard(1);
    openOn(1);
    for (const ExchangeCase &c : cases) {
        // A new connection for each case, so a silenced or closed connection from the previous
        // case cannot carry over.
        connectCas();
        c.script(m_server);
        m_messages.requests.clear();
        bool stayedOpen = false;
        auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            stayedOpen = applyActivation(d, [&](TMemTable *r) {
                set(r, "ACT_SERV_ID", 22);
                set(r, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
            });
        });
        QDate date;
        EXPECT_FALSE(executeActivateSubscr(1, date)) << c.label;
        EXPECT_TRUE(stayedOpen) << c.label;
        EXPECT_EQ(s(m_messages.lastText()), c.message) << c.label;
        EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST"), 1), 0) << c.label;
        EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), 1), 0) << c.label;
    }

    // The number of requests so far. After closeCas the dialog must fail before it sends anything.
    const int before = m_server.requests().size();
    m_sms->closeCas();
    m_messages.requests.clear();
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        applyActivation(d, [&](TMemTable *r) {
            set(r, "ACT_SERV_ID", 22);
            set(r, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
        });
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    // This is the plain connection error, without the "Ошибка активации карты" prefix of the
    // exchange failures.
    EXPECT_EQ(s(m_messages.lastText()), "CAS connection error");
    EXPECT_EQ(m_server.requests().size(), before);
    EXPECT_EQ(count(QStringLiteral("SUBSCR_HIST"), 1), 0);
}

// Cancel returns false even though the dialog ran, and writes no subscription.
TEST_P(SubscrDialogs, CancellingTheActivationWritesNothing)
{
    customer(1);
    openOn(1);
    auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) { d->btnCancel->click(); });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(dialog.ran());
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), 1), 0);
}

// "Тип подключения" typed over so that it names no service of the list: "Готово" says so and keeps the dialog,
// in the card's connection and in the picker of "Подключить всех".
TEST_P(SubscrDialogs, AConnectionTypeTypedOverIsRefusedNamingItAndNothingIsWritten)
{
    customer(1);
    openOn(1);
    // Shared by both dialogs. The window is activated and the list focused so the typed keys reach
    // the list. selectAll makes the text replace the current entry. It returns whether the dialog
    // stayed open and whether focus went back to the list.
    const auto typeOver = [this](QDialog *d, TDBLookupComboboxEh *list, QPushButton *ok) {
        d->activateWindow();
        list->setFocus();
        list->selectAll();
        TypeKeys(list, QStringLiteral("Нет такой"));
        m_messages.requests.clear();
        ok->click();
        return std::pair { d->isVisible(), d->focusWidget() == list };
    };
    // Each block's braces end that block's handler before the next dialog is registered.
    std::pair<bool, bool> activation, picker;
    {
        auto dialog
            = answer<TfrmActSubscr>([&](TfrmActSubscr *d) { activation = typeOver(d, d->dblcActServ, d->btnOk); });
        QDate date;
        EXPECT_FALSE(executeActivateSubscr(1, date));
        EXPECT_TRUE(dialog.ran());
    }
    // The dialog stays open with focus back on the mistyped list.
    EXPECT_EQ(activation, std::pair(true, true));
    EXPECT_EQ(s(m_messages.lastText()), "Не выбран тип подключения");
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), 1), 0);
    {
        auto dialog = answer<TfrmSelectActService>(
            [&](TfrmSelectActService *d) { picker = typeOver(d, d->dblcActServ, d->btnOk); });
        QVariant actServ, serv;
        QDate date;
        bool first = false;
        // The picker refuses in the same way and returns false.
        EXPECT_FALSE(executeSelectActService(1, actServ, serv, date, first));
        EXPECT_TRUE(dialog.ran());
    }
    EXPECT_EQ(picker, std::pair(true, true));
    EXPECT_EQ(s(m_messages.lastText()), "Не выбран тип подключения");
}

// The period starts on 10.02.2024. The 9th is refused and the 10th, the start day itself, is
// allowed.
TEST_P(SubscrDialogs, ADisconnectionBeforeThePeriodBeganIsRefusedAndAnotherDateClosesThePeriod)
{
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-02-10"), {}, 1);
    openOn(1);
    const QString stored = QStringLiteral("select DATE_TO from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 10");
    bool stayedOpen = false;
    auto refused = answer<TfrmDisactSubscr>([&](TfrmDisactSubscr *d) {
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 2, 9));
        d->btnOk->click();
        stayedOpen = d->isVisible();
    });
    QDate date;
    EXPECT_FALSE(executeDisactivateSubscr(date));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(s(m_messages.lastText()), "Не верная дата: 09.02.2024");
    // 31.12.4712 is the open end the fixture stores. After the refusal it is still there.
    EXPECT_EQ(value(stored).toDateTime().date(), QDate(4712, 12, 31));

    auto accepted = answer<TfrmDisactSubscr>([&](TfrmDisactSubscr *d) {
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 2, 10));
        d->btnOk->click();
    });
    EXPECT_TRUE(executeDisactivateSubscr(date));
    EXPECT_EQ(date, QDate(2024, 2, 10));
    // The date is read through m_other, so the closing date must be committed, not only visible
    // inside this session.
    EXPECT_EQ(m_other->dbConnection()->SelectValue(stored).toDateTime().date(), QDate(2024, 2, 10));
    // The disconnection service written on the period is 40.
    EXPECT_EQ(
        value(QStringLiteral("select DISACT_SERV_ID from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID = 10")).toInt(), 40);
}

// The first delete is answered No and must change nothing. The second, answered Yes, removes
// subscription 10's rows and leaves subscription 11's rows.
TEST_P(SubscrDialogs, DeletingASubscriptionsHistoryRemovesThatSubscriptionOnlyAndOnlyOnYes)
{
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), {}, 1);
    subscription(11, 1, 11, 22, QStringLiteral("2024-01-10"), {}, 1);
    openOn(1);
    // Locate makes subscription 10 the current row, and actDeleteServExecute deletes the current
    // row.
    TKyv_ClientDataSet *serv = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
    bool changedAfterNo = true;
    auto window = answer<TfrmSubscrHistory>([&](TfrmSubscrHistory *w) {
        ASSERT_TRUE(serv->Locate(QStringLiteral("SUBSCR_SERV_ID"), 10));
        m_messages.answer(mrNo);
        w->actDeleteServExecute();
        changedAfterNo = w->Changed();
        // Positioned again before the Yes, so the second delete acts on 10 as well.
        ASSERT_TRUE(serv->Locate(QStringLiteral("SUBSCR_SERV_ID"), 10));
        m_messages.answer(mrYes);
        w->actDeleteServExecute();
        w->btnOk->click();
    });
    EXPECT_TRUE(executeSubscrHistory());
    EXPECT_FALSE(changedAfterNo);
    // The first box asked is the No-answered one, naming the service "ТВ".
    EXPECT_EQ(s(m_messages.requests.first().text), "Удалить всю информацию по истории подключений услуги \"ТВ\" ?");
    // Counted through m_other, so the delete must be committed.
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SUBSCR_SERV_ID = 10"))
                  .toInt(),
        0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where SUBSCR_SERV_ID = 10")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SUBSCR_SERV_ID = 11")).toInt(), 1);
}

// Subscription 10 gets two periods: 10 (closed on 01.02) and 12, a reconnection with service 21
// from 10.02.2024 with an open end. Only period 12 is deleted.
TEST_P(SubscrDialogs, DeletingOnePeriodAsksWithItsConnectionAndRemovesThatPeriodOnly)
{
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-01"), 0);
    exec(
        QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                       "DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (12, 1, 10, 10, '2024-02-10 00:00:00', "
                       "'4712-12-31 00:00:00', 21, -1)"));
    openOn(1);
    TKyv_ClientDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
    auto window = answer<TfrmSubscrHistory>([&](TfrmSubscrHistory *w) {
        ASSERT_TRUE(hist->Locate(QStringLiteral("SUBSCR_HIST_ID"), 12));
        m_messages.requests.clear();
        // Answers are queued in the order the boxes appear: first the delete, then the
        // recalculation.
        m_messages.answer(mrYes);
        // The period began in a month closed since: recalculating it is asked as well.
        m_messages.answer(mrYes);
        w->actDeleteHistExecute();
        w->btnOk->click();
    });
    EXPECT_TRUE(executeSubscrHistory());
    // Exactly two boxes, the delete and the closed-period question.
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_EQ(s(m_messages.requests[0].text), "Удалить запись по истории подключения услуги \"Переподключение ТВ\" ?");
    EXPECT_TRUE(
        m_messages.requests[1].text.startsWith(QStringLiteral("Дата 10.02.2024 относится к закрытому периоду")));
    EXPECT_EQ(m_other->dbConnection()
                  ->SelectValue(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SUBSCR_SERV_ID = 10"))
                  .toInt(),
        1);
    // Period 10 is the only history row left.
    EXPECT_EQ(value(QStringLiteral("select SUBSCR_HIST_ID from ZOLT.SUBSCR_HIST")).toInt(), 10);
}

// 21 is the reconnection of package 10, so the picker answers package 10, the chosen date, and
// first = false. first starts as true so that the test proves the picker cleared it.
TEST_P(SubscrDialogs, ThePickerForASelectionAnswersTheServiceItsPackageTheDateAndTheKind)
{
    customer(1);
    subscription(10, 1, 10, 20, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-01"), 0);
    auto dialog = answer<TfrmSelectActService>([](TfrmSelectActService *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 21);
        set(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 5));
        d->btnOk->click();
    });
    QVariant actServ, serv;
    QDate date;
    bool first = true;
    ASSERT_TRUE(executeSelectActService(1, actServ, serv, date, first));
    EXPECT_EQ(actServ.toInt(), 21);
    EXPECT_EQ(serv.toInt(), 10);
    EXPECT_EQ(date, QDate(2024, 3, 5));
    EXPECT_FALSE(first);
}

// With enterToTab on, Return on the list must move focus on and leave the dialog open, with
// nothing written.
TEST_P(SubscrDialogs, WithEnterAsTabEnterOnTheServiceListMovesOnWithoutClosing)
{
    AppSettings().enterToTab = true;
    customer(1);
    openOn(1);
    QWidget *focusAfter = nullptr;
    bool stayedOpen = false;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        d->activateWindow();
        d->dblcActServ->setFocus();
        QTest::keyClick(d->dblcActServ, Qt::Key_Return);
        focusAfter = d->focusWidget();
        stayedOpen = d->isVisible();
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(focusAfter, nullptr);
    // If the global form pointer is null, the comparison is against nullptr, which the line before
    // has already ruled out.
    EXPECT_NE(focusAfter, static_cast<QWidget *>(frmActSubscr ? frmActSubscr->dblcActServ : nullptr));
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), 1), 0);
}

// Renaming the history table as the schema owner makes the history insert fail. The subscription
// row must then be absent too, and the dialog must stay open.
TEST_P(SubscrDialogs, AnActivationTheDatabaseRefusesLeavesNoSubscriptionWithoutItsPeriodAndTheDialogOpen)
{
    customer(1);
    // Opens the customers dataset and makes customer 1 the current row before the activation
    // starts.
    customers()->Open();
    ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
    auto owner = m_data.makeDmr();
    owner->DbLogON(TDMR::SchemaOwner, TDMR::SchemaOwnerPassword, QStringLiteral("TEST"));
    ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.SUBSCR_HIST rename to SUBSCR_AWAY"));
    bool stayedOpen = false;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        d->btnOk->click();
        stayedOpen = d->isVisible();
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    // Renamed back right after the call, before any expectation, so the table is restored even
    // when a check fails.
    owner->dbConnection()->Execute(QStringLiteral("alter table ZOLT.SUBSCR_AWAY rename to SUBSCR_HIST"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(s(m_messages.lastText()), "Подключение не записано: база данных отказала в записи.");
    EXPECT_EQ(count(QStringLiteral("SUBSCR_SERV"), 1), 0);
}

// Card 101 is free. Picking it in the guide must put it in the record, show its number and make it
// customer 1's main card in place of card 100.
TEST_P(SubscrDialogs, TheCardButtonLinksAFreeCardFromTheGuideAsTheCustomersMainCard)
{
    connectCas();
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                        "values (101, '7654321', 1, 1)"));
    customer(1);
    linkCard(1);
    openOn(1);
    auto guide = answer<TfrmSmartCards>([](TfrmSmartCards *g) {
        ASSERT_TRUE(g->cdsSmartCard->Locate(QStringLiteral("SMARTCARD_ID"), 101));
        // Confirms the current guide row, card 101, as the choice.
        g->actMrOkExecute();
    });
    QVariant chosen;
    QString shown;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 22);
        d->actAppendSmartcart->trigger();
        chosen = RecordValue(d->mdTempDataSet, "SMARTCARD_ID");
        shown = d->dblcSmartCard->Text();
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(guide.ran());
    EXPECT_EQ(chosen.toInt(), 101);
    EXPECT_EQ(s(shown), "7654321");
    // After the button, card 101 is customer 1's main card (IS_MAIN 1).
    EXPECT_EQ(value(QStringLiteral("select IS_MAIN from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1 "
                                   "and SMARTCARD_ID = 101"))
                  .toInt(),
        1);
    // Card 100 stays linked but is no longer main.
    EXPECT_EQ(value(QStringLiteral("select IS_MAIN from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1 "
                                   "and SMARTCARD_ID = 100"))
                  .toInt(),
        0);
}

// The guide offers the cards nobody holds, as they were when it was read. A card another workplace gives its own
// customer while this guide is open is refused when picked, in a box naming who holds it, and stays that customer's
// only; the dialog takes no card. Two workplaces giving one free card at the same moment: the second is refused.
TEST_P(SubscrDialogs, AFreeCardAnotherWorkplaceGivesMeanwhileIsNotGivenTwice)
{
    connectCas();
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                        "values (101, '7654321', 1, 1)"));
    customer(1);
    customer(2);
    openOn(1);
    auto other = m_data.makeDmr();
    // A second logon stands for another workplace. Its link of card 101 to customer 2 is committed
    // while the guide is already open.
    ASSERT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
    const auto holders = [&other](int card) {
        QStringList out;
        QSqlQuery q = other->dbConnection()->OpenQuery(
            QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER_SMARTCARDS where SMARTCARD_ID = %1 "
                           "order by CUSTOMER_ID")
                .arg(card));
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    };
    auto guide = answer<TfrmSmartCards>([&](TfrmSmartCards *g) {
        EXPECT_TRUE(other->SetCustMainSmartCard(2, 101)) << other->LastCommandError().toStdString();
        EXPECT_TRUE(other->CommitWork());
        // The guide still lists 101 as it was read, so picking it must be refused when the link is
        // written.
        ASSERT_TRUE(g->cdsSmartCard->Locate(QStringLiteral("SMARTCARD_ID"), 101)) << "listed as read, still free";
        g->actMrOkExecute();
    });
    QVariant chosen;
    QString refusal;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 22);
        d->actAppendSmartcart->trigger();
        chosen = RecordValue(d->mdTempDataSet, "SMARTCARD_ID");
        refusal = m_messages.lastText();
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(guide.ran());
    EXPECT_EQ(
        s(refusal), "Смарткарта не добавлена: Смарткарта № 7654321 уже выдана другому клиенту (лицевой счет 002)");
    // The refused card is not put in the record.
    EXPECT_TRUE(isNullValue(chosen)) << chosen.toString().toStdString();
    // Card 101 is held only by customer 2.
    EXPECT_EQ(s(holders(101)), "2");
    // The refused link leaves no open transaction on this session.
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());

    // At the same moment: this workplace gives card 102 to customer 1 while another gives it to customer 2.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                        "values (102, '7654322', 1, 1)"));
    SecondSession second(m_data);
    ASSERT_TRUE(second.logonError().isEmpty()) << second.logonError().toStdString();
    bool secondLinked = true;
    QString secondRefusal;
    // The other session's link of card 102 to customer 2 is started inside holdBefore, set on the
    // main connection's insert into CUSTOMER_SMARTCARDS. By the time the callback returns, that
    // session must have finished or be waiting.
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER_SMARTCARDS"), [&] {
        second.start([&](TDMR &session) {
            secondLinked = session.SetCustMainSmartCard(2, 102, true) && session.CommitWork();
            secondRefusal = session.LastCommandError();
        });
        EXPECT_TRUE(second.doneOrWaiting());
    });
    // This session's link and commit go through, so the second session must fail with a message
    // naming account 001.
    EXPECT_TRUE(m_dmr->SetCustMainSmartCard(1, 102, true)) << m_dmr->LastCommandError().toStdString();
    EXPECT_TRUE(m_dmr->CommitWork());
    ASSERT_TRUE(second.finished());
    EXPECT_TRUE(second.error().isEmpty()) << second.error().toStdString();
    EXPECT_FALSE(secondLinked);
    EXPECT_EQ(s(secondRefusal), "Смарткарта № 7654322 уже выдана другому клиенту (лицевой счет 001)");
    // Only customer 1 holds card 102.
    EXPECT_EQ(s(holders(102)), "1");
}

// Minimising the picker must minimise the main window. Restoring and activating the picker must
// bring it back.
TEST_P(SubscrDialogs, MinimisingThePickerTakesTheProgramDownAndActivatingItBringsItBack)
{
    customer(1);
    tarvik::test::MainWindowScope scope;
    scope.main()->show();
    bool mainDown = false, mainBack = false;
    auto dialog = answer<TfrmSelectActService>([&](TfrmSelectActService *d) {
        d->setWindowState(Qt::WindowMinimized);
        mainDown = scope.main()->windowState().testFlag(Qt::WindowMinimized);
        d->setWindowState(Qt::WindowNoState);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        QEvent activation(QEvent::ActivationChange);
        // The ActivationChange is sent directly so that its handler has run before mainBack is
        // read.
        QApplication::sendEvent(d, &activation);
        mainBack = !scope.main()->windowState().testFlag(Qt::WindowMinimized);
    });
    QVariant actServ, serv;
    QDate date;
    bool first = false;
    EXPECT_FALSE(executeSelectActService(1, actServ, serv, date, first));
    EXPECT_TRUE(mainDown);
    EXPECT_TRUE(mainBack);
}

// Selecting 20, then 22, then 20 again also checks that the controls are disabled again after the
// digital package. The map keeps the last result for each id.
TEST_P(SubscrDialogs, TheCardControlsAreEnabledOnlyForADigitalPackage)
{
    connectCas();
    customer(1);
    linkCard(1);
    openOn(1);
    std::map<int, bool> enabled;
    auto dialog = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        for (const int service : { 20, 22, 20 }) {
            set(d->mdTempDataSet, "ACT_SERV_ID", service);
            enabled[service] = d->dblcSmartCard->isEnabled() && d->dtpContractTill->isEnabled()
                && d->actAppendSmartcart->isEnabled();
            // chkDTV follows the package: checked for 22 only.
            EXPECT_EQ(d->chkDTV->Checked(), service == 22) << service;
        }
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_EQ(enabled, (std::map<int, bool> { { 20, false }, { 22, true } }));
}

// Fills a digital activation and saves one image. The image is saved only on SQLite, so the suite
// writes it once, not once per engine.
TEST_P(SubscrDialogs, Screenshot)
{
    connectCas();
    customer(1);
    linkCard(1);
    openOn(1);
    auto dialog = answer<TfrmActSubscr>([this](TfrmActSubscr *d) {
        set(d->mdTempDataSet, "ACT_SERV_ID", 22);
        set(d->mdTempDataSet, "CONTRACT_TILL", QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
        if (GetParam() == TestEngine::SQLite)
            tarvik::test::SaveScreenshot(d, QStringLiteral("accounts-activate-subscr"), QSize(460, 300));
    });
    QDate date;
    EXPECT_FALSE(executeActivateSubscr(1, date));
    EXPECT_TRUE(dialog.ran());
}

// Runs every TEST_P above on both engines, and engineName names each run.
INSTANTIATE_TEST_SUITE_P(
    Subscr, SubscrDialogs, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
