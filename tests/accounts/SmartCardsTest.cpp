// The smart-cards and DTV-provider guides against a fake CAS server on loopback, on both engines.
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FakeCasServer.h"
#include "FormClasses.h"
#include "GuideFixture.h"
#include "Kyv_db.h"
#include "GridTexts.h"
#include "Screenshot.h"
#include "dmuSMS.h"
#include "frmuBatchCardsInsert.h"
#include "frmuDTVProviderGuide.h"
#include "frmuMain.h"
#include "frmuSmartCards.h"
#include "uCasPacket.h"
#include "uSettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Card "123" (id 7) belongs to nobody, card "50" (id 8, active, first in number order) to customer 40; provider "TV"
// (id 3) has CAS code "A".
class SmartCardsGuide : public GuideFixture
{
protected:
    // Runs the base setup first, then seeds the rows and commits them before any guide opens. The
    // CAS settings then point at the fake server on loopback. The SMS module is created only after
    // those settings are in place.
    void SetUp() override
    {
        GuideFixture::SetUp();
        // The rest of the setup would run against a base fixture that failed, so it stops here.
        if (HasFatalFailure())
            return;
        // The location, street and house rows exist only to give customer 40 a house. The
        // CUSTOMER_SMARTCARDS row is what makes card 8 owned and leaves card 7 free.
        for (const char *sql :
            {
                "insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (3, 'TV', 'A')",
                "insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                "values (7, '123', 0, 3)",
                "insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                "values (8, '50', 1, 3)",
                "insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (3, 'Гродно', 0)",
                "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
                "values (5, '012', 'Лесная', 1, 3)",
                "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (7, 3, 5, '14', "
                "1)",
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, INITIALS, IS_COMPANY, "
                "SEX, COMPANY_ID) values (40, '40', 7, '1', 'Орлова', 'А.', 0, 0, 1)",
                "insert into ZOLT.CUSTOMER_SMARTCARDS (CUSTOMER_ID, SMARTCARD_ID, IS_MAIN) values (40, 8, 1)",
            })
            exec(sql);
        m_dmr->CommitWork();
        // The response timeout is in milliseconds: 400 here. A later test raises it to 1000 and
        // expects the message "within 1 s".
        AppSettings().useCAS = true;
        AppSettings().CASserverIP = QStringLiteral("127.0.0.1");
        AppSettings().CASserverPort = m_server.portText();
        AppSettings().CASResponseTimeOut = 400;
        // Loopback is listed as reachable, so card actions may open a connection. A test clears
        // this list to get the "CAS connection error" path.
        m_reach.reachable << QStringLiteral("127.0.0.1");
        m_sms = std::make_unique<TdmSMS>();
        m_data.watchCas(m_server);
        RegisterSmartCardGuides();
    }
    void TearDown() override
    {
        // The order reverses SetUp. The SMS module goes first, then the settings are reset to
        // defaults so the next test, or the other engine, starts clean. The base teardown runs
        // last.
        m_sms.reset();
        AppSettings() = TAppSettings::defaults();
        GuideFixture::TearDown();
    }

    // qobject_cast gives null if the guide is not a TfrmSmartCards, so callers assume the
    // smart-cards guide.
    static TfrmSmartCards *cards(TfrmGuide *g) { return qobject_cast<TfrmSmartCards *>(g); }
    static QString value(TfrmGuide *g, const char *field)
    {
        // Reads the field of the dataset's current record, not of the database. It reflects what
        // the form holds, stored or not.
        return g->L->FieldByName(QString::fromLatin1(field))->AsString();
    }
    int active(int cardId) const
    {
        // Reads IS_ACTIVE through `seen`, that is from the database rather than the form. It shows
        // only what was actually stored.
        return seen(QStringLiteral("select IS_ACTIVE from ZOLT.SMARTCARD where SMARTCARD_ID = %1").arg(cardId)).toInt();
    }
    // Runs the guide in browse mode on card `key` with `act` done on its window.
    void onCards(const QVariant &key, const std::function<void(TfrmSmartCards *)> &act, int mode = 0)
    {
        QVariant out;
        // runGuide's result and the picked key in `out` are dropped here. Tests that check the
        // pick call runGuide directly.
        runGuide(executeSmartCardsGuide, key, mode, out, [&](TfrmGuide *g) { act(cards(g)); });
    }
    QStringList listed(TfrmGuide *g)
    {
        QStringList numbers;
        // Walks the whole dataset, so the cursor ends past the last row. Callers that read the
        // current record afterwards call First or Locate first.
        for (g->L->First(); !g->L->Eof(); g->L->Next())
            numbers << value(g, "SMARTCARD_NO");
        return numbers;
    }

    // Each test gets a fresh fake server. Its requests(), received() and connections() are what
    // the tests inspect after the guide closes.
    tarvik::test::FakeCasServer m_server;
    FakeReachability m_reach;
    // A fixed clock, so anything the guide stamps with the current time is the same on every run.
    FakeClock m_clock { QDateTime(QDate(2024, 2, 10), QTime(9, 30)) };
    std::unique_ptr<TdmSMS> m_sms;
};

// Activation goes through the detail page. The first action switches to tsDetail in edit state,
// and "apply and activate" sends the request and stores the mark.
TEST_P(SmartCardsGuide, ActivationSendsTheCardsRequestAndMarksTheCardActiveWhenTheServerAccepts)
{
    onCards(7, [&](TfrmSmartCards *g) {
        EXPECT_EQ(g->windowTitle(), QStringLiteral("SMART карты"));
        EXPECT_EQ(value(g, "SMARTCARD_NO"), QStringLiteral("123"));
        ASSERT_TRUE(g->actActivateSmartCard->isEnabled());
        EXPECT_FALSE(g->actDeactivateSmartCard->isEnabled());
        // Before this trigger the card is inactive, so only activation is enabled. Afterwards the
        // two actions swap.
        g->actActivateSmartCard->trigger();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        EXPECT_EQ(g->L->State(), dsEdit);
        g->actApplyAndActivete->trigger();
        EXPECT_EQ(value(g, "IS_ACTIVE"), QStringLiteral("1"));
        EXPECT_FALSE(g->actActivateSmartCard->isEnabled());
        EXPECT_TRUE(g->actDeactivateSmartCard->isEnabled());
        EXPECT_FALSE(g->edtCardNo->isEnabled()) << "an active card's number is locked";
    });
    ASSERT_EQ(m_server.requests().size(), 1);
    // The whole request is compared with one built by the same helper the code under test uses,
    // given this provider's code "A" and name "TV". The prefix check below prints the raw bytes if
    // it fails.
    EXPECT_EQ(m_server.requests().first(),
        buildCardActivateRequest(CasPacketLead, CasPacketSender, QStringLiteral("0201"), QStringLiteral("123"),
            QStringLiteral("A"), QStringLiteral("TV"))
            .toLatin1());
    EXPECT_TRUE(m_server.requests().first().startsWith("0015")) << m_server.requests().first().constData();
    EXPECT_EQ(active(7), 1);
    // A successful activation shows no message box at all.
    EXPECT_TRUE(m_messages.requests.isEmpty());
}

TEST_P(SmartCardsGuide, ARefusedActivationShowsTheReplyAndLeavesTheCardInactive)
{
    // The reply is the server's answer to the next request. The guide puts it on the line after
    // its own text, separated by "\r".
    m_server.reply(tarvik::test::FakeCasServer::replyWith("E201"));
    onCards(7, [&](TfrmSmartCards *g) {
        g->actActivateSmartCard->trigger();
        g->actApplyAndActivete->trigger();
    });
    // The box reads in the interface language, the server's answer and all.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Card activation error\rE201 - Invalid smartcard number"));
    // The refusal leaves nothing stored: the database still holds 0 for card 7.
    EXPECT_EQ(active(7), 0);
}

TEST_P(SmartCardsGuide, DeactivationSendsTheBlockRequestAndClearsTheCard)
{
    // The card is made active and committed before the guide opens, so it is listed active and
    // deactivation is enabled.
    exec("update ZOLT.SMARTCARD set IS_ACTIVE = 1 where SMARTCARD_ID = 7");
    m_dmr->CommitWork();
    onCards(7, [&](TfrmSmartCards *g) {
        ASSERT_TRUE(g->actDeactivateSmartCard->isEnabled());
        // Deactivation needs no detail page: one trigger sends the request and clears the mark.
        g->actDeactivateSmartCard->trigger();
        EXPECT_EQ(value(g, "IS_ACTIVE"), QStringLiteral("0"));
    });
    ASSERT_EQ(m_server.requests().size(), 1);
    // The exact bytes are pinned, so any change to the request's layout fails here.
    EXPECT_EQ(m_server.requests().first(), QByteArray("0015001B000102030000000123A"));
    EXPECT_EQ(active(7), 0);
}

TEST_P(SmartCardsGuide, ARefusedDeactivationAsksWhetherToClearTheMarkAnyway)
{
    // No keeps the stored mark at 1, Yes clears it to 0 despite the server's refusal.
    const struct
    {
        TModalResult answer;
        int stored;
    } cases[] = { { mrNo, 1 }, { mrYes, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each pass sets the card active again and sets the refusal again, since the Yes pass
        // leaves the card cleared.
        exec("update ZOLT.SMARTCARD set IS_ACTIVE = 1 where SMARTCARD_ID = 7");
        m_dmr->CommitWork();
        m_server.reply(tarvik::test::FakeCasServer::replyWith("E999"));
        // The answer is given to the question box the guide shows after the refusal.
        m_messages.answer(c.answer);
        onCards(7, [](TfrmSmartCards *g) { g->actDeactivateSmartCard->trigger(); });
        ASSERT_FALSE(m_messages.requests.isEmpty());
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("The CAS server did not deactivate the card\rE999 - Other errors such "
                           "as database error\r\rClear the card's active mark?"));
        EXPECT_EQ(active(7), c.stored);
    }
}

TEST_P(SmartCardsGuide, CardActionsNeedAnOpenConnectionAndDoNothingWithCasOff)
{
    // With no reachable address, activation stops with a connection error before anything is
    // stored.
    m_reach.reachable.clear();
    onCards(7, [](TfrmSmartCards *g) {
        g->actActivateSmartCard->trigger();
        g->actApplyAndActivete->trigger();
    });
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("CAS connection error"));
    EXPECT_EQ(active(7), 0);

    // The first half's messages are cleared so the emptiness check below sees only the second
    // half.
    m_messages.requests.clear();
    // With CAS off, none of the four actions shows a message, opens a socket or changes the stored
    // mark.
    AppSettings().useCAS = false;
    onCards(7, [](TfrmSmartCards *g) {
        g->actActivateSmartCard->trigger();
        g->actApplyAndActivete->trigger();
        g->actCancel->trigger();
        g->actDeactivateSmartCard->trigger();
    });
    EXPECT_TRUE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_server.connections(), 0) << "with CAS off no socket is opened";
    EXPECT_EQ(active(7), 0);
}

// Each of the four cases must leave the guide on the detail page with no server request and no new
// row.
TEST_P(SmartCardsGuide, ANewCardNeedsANumberThatIsNotRegisteredYet)
{
    const struct
    {
        const char *typed;
        const char *action; // activation checks the card, and so does a plain "Готово"
        const char *error;
    } cases[] = {
        { "", "actApplyAndActivete", "Invalid card number" },
        { "123", "actApplyAndActivete", "Card with number [123] exists" },
        { "", "actApply", "Invalid card number" },
        { "123", "actApply", "Card with number [123] exists" },
    };
    // The row count is taken once and compared after every case.
    const int before = seen("select count(*) from ZOLT.SMARTCARD").toInt();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.typed);
        bool stayed = false;
        QVariant newKey;
        onCards(7, [&](TfrmSmartCards *g) {
            g->actInsertRecord->trigger();
            // The key is read right after the insert, before any apply. The test expects 9, one
            // above the highest seeded id 8, even though the row is never stored.
            newKey = g->L->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value();
            EXPECT_EQ(value(g, "IS_ACTIVE"), QStringLiteral("0"));
            g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QString::fromLatin1(c.typed));
            // The action is looked up by object name, so both "Готово" and activation run the same
            // number checks.
            g->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
            stayed = g->pcMain->currentWidget() == g->tsDetail;
        });
        EXPECT_EQ(newKey.toInt(), 9) << "the next key";
        EXPECT_EQ(m_messages.lastText(), QString::fromLatin1(c.error));
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(m_server.requests().isEmpty());
        EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD").toInt(), before);
    }
    // A number pasted with the blanks around it is stored without them, the number the checks and the server read.
    onCards(7, [](TfrmSmartCards *g) {
        g->actInsertRecord->trigger();
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral(" 124 "));
        g->actApply->trigger();
    });
    // The padded " 124 " is stored trimmed to "124". That is the value the duplicate check below
    // compares against.
    EXPECT_EQ(seen("select SMARTCARD_NO from ZOLT.SMARTCARD where SMARTCARD_ID = 9").toString(), QStringLiteral("124"));
    m_messages.requests.clear();
    onCards(7, [](TfrmSmartCards *g) {
        g->actInsertRecord->trigger();
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("124 "));
        g->actApply->trigger();
    });
    // "124 " is trimmed before the check, so it matches the stored "124". The LIKE count proves no
    // second, padded row was written.
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Card with number [124] exists"));
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO like '124%'").toInt(), 1);
}

// The server knows a card by its number filled to ten figures with zeros: "0123" is card 123 to it, and a second row
// for it could be given to a second customer, who would be blocked with the first. A card renumbered to another's
// number is that card twice.
TEST_P(SmartCardsGuide, ANumberTheServerReadsAsAnotherCardsIsRefused)
{
    const struct
    {
        bool insert;
        const char *typed;
        const char *error;
    } cases[] = {
        { true, "0123", "Card with number [0123] exists" },
        { true, "0000000050", "Card with number [0000000050] exists" },
        { false, "50", "Card with number [50] exists" },
        { false, "050", "Card with number [050] exists" },
    };
    // Each case ends with Cancel, so the edited or inserted row does not carry into the next pass.
    // The checks confirm two rows remain and card 7 keeps "123".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.requests.clear();
        bool stayed = false;
        onCards(7, [&](TfrmSmartCards *g) {
            (c.insert ? g->actInsertRecord : g->actEditRecord)->trigger();
            g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QString::fromLatin1(c.typed));
            g->actApply->trigger();
            stayed = g->pcMain->currentWidget() == g->tsDetail;
            g->actCancel->trigger();
        });
        EXPECT_EQ(m_messages.lastText().toStdString(), c.error);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD").toInt(), 2);
        EXPECT_EQ(
            seen("select SMARTCARD_NO from ZOLT.SMARTCARD where SMARTCARD_ID = 7").toString(), QStringLiteral("123"));
    }
    // A card stored again under its own number, or renumbered to a free one, is no other card.
    m_messages.requests.clear();
    // 124 is free, so card 7 is renumbered without a message. The next pass then applies with its
    // number unchanged, which must not count as a clash with itself.
    onCards(7, [](TfrmSmartCards *g) {
        g->actEditRecord->trigger();
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("124"));
        g->actApply->trigger();
    });
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(seen("select SMARTCARD_NO from ZOLT.SMARTCARD where SMARTCARD_ID = 7").toString(), QStringLiteral("124"));
    onCards(7, [](TfrmSmartCards *g) {
        g->actEditRecord->trigger();
        g->actApply->trigger();
    });
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    // Two such cards stored before are each still deactivated.
    exec("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) values (9, '050', 1, 3)");
    m_dmr->CommitWork();
    onCards(9, [](TfrmSmartCards *g) { g->actDeactivateSmartCard->trigger(); });
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(active(9), 0);
}

// A card typed new has no provider, and one registered in a batch has the hidden provider of none: an activation
// for either would tell the server no provider's code, or the code of none.
TEST_P(SmartCardsGuide, ACardIsActivatedOnlyForAProviderChosen)
{
    // Card 9 carries provider 0, and its number 200 clashes with no seeded card.
    exec("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) values (9, '200', 0, 0)");
    m_dmr->CommitWork();
    const struct
    {
        const char *what;
        std::function<void(TfrmSmartCards *)> prepare;
    } cases[] = {
        { "typed new",
            [](TfrmSmartCards *g) {
                g->actInsertRecord->trigger();
                g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("124"));
            } },
        { "registered in a batch", [](TfrmSmartCards *g) { g->actActivateSmartCard->trigger(); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.requests.clear();
        // Each case checks four things: the provider message, staying on the detail page, focus
        // moved to the provider box, and nothing reaching the server.
        bool stayed = false, providerFocused = false;
        onCards(9, [&](TfrmSmartCards *g) {
            // The window is activated so that focus the guide moves to cbProvider can be observed
            // through hasFocus.
            g->activateWindow();
            c.prepare(g);
            g->actApplyAndActivete->trigger();
            stayed = g->pcMain->currentWidget() == g->tsDetail;
            // Waits up to 1000 ms, since the focus change may arrive through the event loop rather
            // than at once.
            providerFocused = QTest::qWaitFor([g] { return g->cbProvider->hasFocus(); }, 1000);
            g->actCancel->trigger();
        });
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбран провайдер"));
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(providerFocused);
        // received() is checked rather than requests(), so even bytes that never made a whole
        // request would fail the test.
        EXPECT_TRUE(m_server.received().isEmpty()) << m_server.received().constData();
        EXPECT_EQ(active(9), 0);
    }
    // The "typed new" card was cancelled in its case and must not have been stored.
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO = '124'").toInt(), 0);
}

// The card was listed before another workplace deleted it: the server is not asked, where it activated a card the
// database then refused to store, left active with no row to deactivate it by.
TEST_P(SmartCardsGuide, ACardDeletedOnAnotherWorkplaceIsNotSentToTheServer)
{
    // Card 9 is active with provider 3, so deactivation is enabled for it.
    exec("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) values (9, '200', 1, 3)");
    m_dmr->CommitWork();
    const struct
    {
        int card;
        const char *action;
    } cases[] = { { 7, "actApplyAndActivete" }, { 9, "actDeactivateSmartCard" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        m_messages.requests.clear();
        // The guide has already loaded its list when the row is deleted on the other connection
        // and committed. The list still shows the card when the action runs.
        onCards(c.card, [&](TfrmSmartCards *g) {
            // For card 7, the detail page is opened first, so the row is deleted while it is being
            // edited.
            if (c.card == 7)
                g->actActivateSmartCard->trigger();
            m_other->dbConnection()->Execute(
                QStringLiteral("delete from ZOLT.SMARTCARD where SMARTCARD_ID = %1").arg(c.card));
            m_other->CommitWork();
            g->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
            // After refusing, the guide no longer lists the deleted card's number.
            EXPECT_FALSE(listed(g).contains(c.card == 7 ? QStringLiteral("123") : QStringLiteral("200")));
        });
        EXPECT_EQ(m_messages.lastText().toStdString(),
            "Смарткарты нет в справочнике: её запись удалена на другом рабочем месте");
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
        // gtest evaluates the streamed message only when the check fails. constFirst is therefore
        // read only when there is a request to read.
        EXPECT_TRUE(m_server.requests().isEmpty()) << m_server.requests().constFirst().constData();
    }
}

TEST_P(SmartCardsGuide, ClosingWithANewCardAsksAndChecksItBeforeStoring)
{
    const int before = seen("select count(*) from ZOLT.SMARTCARD").toInt();
    // Yes is given to the "save changes?" question shown on close. The empty new card then meets
    // the number check.
    m_messages.answer(mrYes); // "Данные изменены, записать?"
    bool stayedOpen = false;
    onCards(7, [&](TfrmSmartCards *g) {
        g->actInsertRecord->trigger();
        g->reject();
        stayedOpen = g->isVisible();
    });
    // At least two boxes are expected: the question first, then the check's error.
    ASSERT_GE(m_messages.requests.size(), 2);
    EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Данные изменены, записать?"));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Invalid card number"));
    // The failed check keeps the dialog open with the new row in place, and nothing is stored.
    EXPECT_TRUE(stayedOpen) << "what was typed stays to be mended";
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD").toInt(), before);
}

// The number typed last reaches the row only when its edit lets go of the focus: a card closed from the edit was
// checked by the number it had before the typing and stored with the one typed, blanks included.
TEST_P(SmartCardsGuide, ClosingFromTheNumberChecksTheNumberTyped)
{
    m_messages.answer(mrYes); // "Данные изменены, записать?"
    bool stayedOpen = false;
    onCards(7, [&](TfrmSmartCards *g) {
        // The card enters edit state before typing, so the typed text belongs to the row being
        // edited.
        g->actEditRecord->trigger();
        ASSERT_EQ(g->L->State(), dsEdit);
        g->edtCardNo->selectAll();
        // Three blanks typed in place of "123" trim to nothing. The check must read this typed
        // value, not the "123" still in the row.
        QTest::keyClicks(g->edtCardNo, QStringLiteral("   "));
        // reject is called while the number edit still has the focus.
        g->reject();
        stayedOpen = g->isVisible();
    });
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Invalid card number"));
    EXPECT_TRUE(stayedOpen) << "what was typed stays to be mended";
    // The stored number is read trimmed and must still be "123". Nothing blank was written.
    EXPECT_EQ(seen("select SMARTCARD_NO from ZOLT.SMARTCARD where SMARTCARD_ID = 7").toString().trimmed(),
        QStringLiteral("123"));
}

TEST_P(SmartCardsGuide, PickModesHandBackTheChosenCard)
{
    // Mode 2 lists only the cards nobody has; Ok is there at once.
    QVariant out;
    QStringList shown;
    bool okInMode2 = false;
    // Key 0 matches no card. Mode 2 shows only the free card 123 and enables Ok straight away; Ok
    // hands back its id 7 and makes runGuide return true.
    EXPECT_TRUE(runGuide(executeSmartCardsGuide, 0, 2, out, [&](TfrmGuide *g) {
        shown = listed(g);
        g->L->First();
        okInMode2 = g->actMrOk->isEnabled();
        g->actMrOk->trigger();
    }));
    EXPECT_EQ(shown.join(QLatin1Char(',')), QStringLiteral("123"));
    EXPECT_TRUE(okInMode2);
    EXPECT_EQ(out.toInt(), 7);

    // Mode 1 opened on a card with a customer: Ok comes with a card of nobody's and then stays.
    bool okOnOwned = true, okOnFree = false, okBackOnOwned = false;
    // Opened in mode 1 on the owned card 8, Ok starts disabled. It becomes enabled on free card 7
    // and stays enabled back on 8, so 8 is handed back.
    EXPECT_TRUE(runGuide(executeSmartCardsGuide, 8, 1, out, [&](TfrmGuide *g) {
        okOnOwned = g->actMrOk->isEnabled();
        g->L->Locate(QStringLiteral("SMARTCARD_ID"), 7);
        okOnFree = g->actMrOk->isEnabled();
        g->L->Locate(QStringLiteral("SMARTCARD_ID"), 8);
        okBackOnOwned = g->actMrOk->isEnabled();
        g->actMrOk->trigger();
    }));
    EXPECT_FALSE(okOnOwned);
    EXPECT_TRUE(okOnFree);
    EXPECT_TRUE(okBackOnOwned);
    EXPECT_EQ(out.toInt(), 8);

    bool okInBrowse = true;
    // In browse mode 0, Ok stays disabled and runGuide returns false.
    EXPECT_FALSE(
        runGuide(executeSmartCardsGuide, 7, 0, out, [&](TfrmGuide *g) { okInBrowse = g->actMrOk->isEnabled(); }));
    EXPECT_FALSE(okInBrowse);
}

TEST_P(SmartCardsGuide, TheConsolesPickerAndTheMenuCommandOpenTheGuide)
{
    // The picker is found by name. The ModalAnswer must exist before pick runs, since the modal
    // guide blocks pick until it closes.
    const TPicker pick = FindPicker(QStringLiteral("pickSmartCard"));
    ASSERT_TRUE(pick);
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmSmartCards>() != nullptr; },
        [] {
            TfrmSmartCards *g = tarvik::test::activeModal<TfrmSmartCards>();
            EXPECT_EQ(g->FMode, 1);
            g->actMrOk->trigger();
        });
    // The picker opens the guide in mode 1 with Ok pressed at once on card 7, so the key comes
    // back as 7.
    QVariant key = 7;
    EXPECT_TRUE(pick(key));
    EXPECT_EQ(key.toInt(), 7);

    bool opened = false;
    tarvik::test::ModalAnswer menu([] { return tarvik::test::activeModal<TfrmSmartCards>() != nullptr; },
        [&opened] {
            TfrmSmartCards *g = tarvik::test::activeModal<TfrmSmartCards>();
            opened = g->FMode == 0;
            g->reject();
        });
    // The menu command must open the same guide in browse mode 0. The answer only records the mode
    // and rejects.
    QAction *action = m_scope.main()->findChild<QAction *>(QStringLiteral("actSmartCards"));
    ASSERT_NE(action, nullptr);
    // After UpdateMenu the action is enabled explicitly, so the trigger reaches the guide whatever
    // state the menu update left it in.
    m_scope.main()->UpdateMenu();
    action->setEnabled(true);
    action->trigger();
    EXPECT_TRUE(opened);
}

TEST_P(SmartCardsGuide, TheStateFilterAndTheSearchByNumber)
{
    onCards(7, [&](TfrmSmartCards *g) {
        // Index 1 lists only the inactive card 123. Changing the combo to 0 while the filter is on
        // re-filters to the active card 50 without another trigger.
        g->cbCardState->setCurrentIndex(1); // "Не активная"
        g->actCardTypeFilter->trigger();
        EXPECT_EQ(g->actCardTypeFilter->text(), QStringLiteral("Отключить фильтр"));
        EXPECT_EQ(listed(g), QStringList { QStringLiteral("123") });
        g->cbCardState->setCurrentIndex(0);
        EXPECT_EQ(listed(g), QStringList { QStringLiteral("50") });
        // The same action turns the filter off, and its text flips back. Both cards are listed
        // again.
        g->actCardTypeFilter->trigger();
        EXPECT_EQ(g->actCardTypeFilter->text(), QStringLiteral("Активизировать фильтр"));
        EXPECT_EQ(listed(g).size(), 2);

        // The search starts on card 7, so finding "50" visibly moves the cursor.
        g->L->Locate(QStringLiteral("SMARTCARD_ID"), 7);
        g->edtSearch->setText(QStringLiteral("50"));
        EXPECT_EQ(value(g, "SMARTCARD_NO"), QStringLiteral("50")) << "typed numbers are aligned as the list shows them";
        // No card "77" exists. The cursor stays put and the search text turns red.
        g->edtSearch->setText(QStringLiteral("77"));
        EXPECT_EQ(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red));
        // A number typed or pasted with blanks around it is the card's number all the same.
        for (const char *typed : { " 123", "123 ", "  50  " }) {
            const QString number = QString::fromLatin1(typed).trimmed();
            // Each pass starts on the card the number does not name: 7 for "50", 8 for "123". A
            // correct match therefore always moves the cursor.
            g->L->Locate(QStringLiteral("SMARTCARD_ID"), number == QLatin1String("50") ? 7 : 8);
            g->edtSearch->setText(QString::fromLatin1(typed));
            EXPECT_EQ(value(g, "SMARTCARD_NO"), number) << typed;
            EXPECT_NE(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red)) << typed;
        }
        // Blanks alone look for nothing, as an empty search does: the card stays.
        g->edtSearch->setText(QStringLiteral("   "));
        EXPECT_EQ(value(g, "SMARTCARD_NO"), QStringLiteral("50"));
        EXPECT_NE(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red));
    });
    // The combo was last set to index 0, the active state. The filter record holds it as 1 after
    // the guide closes.
    EXPECT_EQ(m_dm->mdTempCFG()->FieldByName(QStringLiteral("SMART_CARD_IS_ACTIVE"))->AsInteger(), 1)
        << "the chosen state lives in the filter record";
}

TEST_P(SmartCardsGuide, ABatchAddsTheNumbersNotRegisteredAndTheListShowsThem)
{
    // 1002 is taken in advance, so a batch of 1000..1004 adds only four numbers.
    exec("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (20, '1002', 0)");
    m_dmr->CommitWork();
    QStringList shown;
    onCards(7, [&](TfrmSmartCards *g) {
        // The answer is armed before the trigger, since the batch dialog is modal. ran() confirms
        // it actually filled in and confirmed the dialog.
        tarvik::test::ModalAnswer batch([] { return tarvik::test::activeModal<TfrmBatchCardsInsert>() != nullptr; },
            [] {
                TfrmBatchCardsInsert *d = tarvik::test::activeModal<TfrmBatchCardsInsert>();
                d->edStartNo->setText(QStringLiteral("1000"));
                d->edQuantity->setText(QStringLiteral("5"));
                QTest::mouseClick(d->OkCancelBtns->bbtnOk, Qt::LeftButton);
            });
        g->acBatchCardsInsert->trigger();
        EXPECT_TRUE(batch.ran());
        shown = listed(g);
    });
    // The list is ordered by number value. As plain strings "1000" would precede "123" and "50"
    // would come last.
    EXPECT_EQ(shown.join(QLatin1Char(',')), QStringLiteral("50,123,1000,1001,1002,1003,1004"));
    // The count is read through `seen`, so the four rows must be committed, not merely held by the
    // guide's connection.
    EXPECT_EQ(
        seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO in ('1000', '1001', '1003', '1004')").toInt(), 4)
        << "committed for every connection";
}

TEST_P(SmartCardsGuide, Screenshot)
{
    onCards(7, [&](TfrmSmartCards *g) {
        // Only one engine saves the picture. The row checks below still run on both.
        if (GetParam() == TestEngine::SQLite)
            tarvik::test::SaveScreenshot(g, QStringLiteral("accounts-smartcards"), QSize(980, 360));
        // The picture: both cards by number, the owned one with its customer, the card it was opened on current.
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        // Each row is number, active mark, provider, account number and customer name. Numbers are
        // right-aligned to ten characters; the free card has an empty account and a blank name.
        EXPECT_EQ(ShownGridRows(g->dbgList),
            QStringList({ QStringLiteral("        50|1|TV|40|Орлова А."), QStringLiteral("       123|0|TV|| ") }));
        EXPECT_EQ(value(g, "SMARTCARD_NO"), QStringLiteral("123"));
    });
}

// ---- DTV providers

TEST_P(SmartCardsGuide, DTVProviderGuideAddsAProviderWithCasCodeZeroAndHidesTheSentinel)
{
    // Provider 0 is not seeded by this fixture but must already exist. The guide is expected to
    // hide it and list only TV.
    ASSERT_EQ(seen("select count(*) from ZOLT.DTV_PROVIDER where DTV_PROVIDER_ID = 0").toInt(), 1) << "the sentinel";
    QVariant out;
    QStringList names;
    QString caption;
    EXPECT_FALSE(runGuide(executeDTVProviderGuide, 3, 0, out, [&](TfrmGuide *g) {
        caption = g->windowTitle();
        for (g->L->First(); !g->L->Eof(); g->L->Next())
            names << g->L->FieldByName(QStringLiteral("PROVIDER_NAME"))->AsString();
        // A new provider starts with CAS code "0", and the stored row takes id 4, the next after
        // the seeded 3.
        g->actInsertRecord->trigger();
        EXPECT_EQ(g->L->FieldByName(QStringLiteral("CAS_CODE"))->AsString(), QStringLiteral("0"));
        g->L->FieldByName(QStringLiteral("PROVIDER_NAME"))->SetValue(QStringLiteral("Спутник"));
        g->actApply->trigger();
    }));
    EXPECT_EQ(caption, QStringLiteral("DTV провайдеры"));
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("TV"));
    EXPECT_EQ(
        seen("select CAS_CODE from ZOLT.DTV_PROVIDER where PROVIDER_NAME = 'Спутник'").toString(), QStringLiteral("0"));
    EXPECT_EQ(seen("select DTV_PROVIDER_ID from ZOLT.DTV_PROVIDER where PROVIDER_NAME = 'Спутник'").toInt(), 4);

    const TPicker pick = FindPicker(QStringLiteral("pickDTVProvider"));
    ASSERT_TRUE(pick);
    tarvik::test::ModalAnswer answer([] { return tarvik::test::activeModal<TfrmDTVProviderGuide>() != nullptr; },
        [] {
            TfrmDTVProviderGuide *g = tarvik::test::activeModal<TfrmDTVProviderGuide>();
            g->L->Locate(QStringLiteral("PROVIDER_NAME"), QStringLiteral("Спутник"));
            g->actMrOk->trigger();
        });
    // The picker opens on provider 3. The answer moves to the new provider, so the key comes back
    // as its id 4.
    QVariant key = 3;
    EXPECT_TRUE(pick(key));
    EXPECT_EQ(key.toInt(), 4);
}

// The CAS server knows a provider by its one-character code: one left empty was refused only by the database as the
// row was written, with the statement quoted and the typing dropped, and a blank was stored, for every activation of a
// card of that provider to be refused as "Не выбран провайдер". Both are refused by the guide, the row kept as typed.
TEST_P(SmartCardsGuide, DTVProviderGuideRefusesACasCodeLeftEmptyOrBlank)
{
    // One pass tries an empty code and one a single blank. Each pass deletes the provider
    // afterwards so its name is free for the next.
    const QString stored = QStringLiteral("select count(*) from ZOLT.DTV_PROVIDER where PROVIDER_NAME = 'Спутник'");
    for (const char *typed : { "", " " }) {
        SCOPED_TRACE(typed);
        m_messages.requests.clear();
        QVariant out;
        runGuide(executeDTVProviderGuide, 3, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            g->L->FieldByName(QStringLiteral("PROVIDER_NAME"))->SetValue(QStringLiteral("Спутник"));
            auto *code = g->findChild<TDBEditEh *>(QStringLiteral("edtCasCode"));
            ASSERT_TRUE(code);
            code->setFocus();
            code->selectAll();
            // Select-all and Delete clear the default "0" before the tested text is typed.
            QTest::keyClick(code, Qt::Key_Delete);
            QTest::keyClicks(code, QString::fromLatin1(typed));
            g->actApply->trigger();
            // Exactly one error box: the guide refuses before the database sees the row.
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText().toStdString(), "Не введен код CAS");
            EXPECT_EQ(g->L->State(), dsInsert) << "the row is kept as typed";
            // Focus goes back to the code edit so the user can type the code.
            EXPECT_EQ(g->focusWidget(), code);
            // The code typed then, the provider is stored.
            code->selectAll();
            QTest::keyClicks(code, QStringLiteral("S"));
            g->actApply->trigger();
            // No new box after the second apply, so "S" is accepted and the row is stored.
            EXPECT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
        });
        EXPECT_EQ(seen(stored).toInt(), 1);
        EXPECT_EQ(seen("select trim(CAS_CODE) from ZOLT.DTV_PROVIDER where PROVIDER_NAME = 'Спутник'").toString(),
            QStringLiteral("S"));
        exec("delete from ZOLT.DTV_PROVIDER where PROVIDER_NAME = 'Спутник'");
        m_dmr->CommitWork();
    }
}

// Every test above runs once per engine. engineName gives each instance its engine's name.
INSTANTIATE_TEST_SUITE_P(
    SmartCards, SmartCardsGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// A new card whose activation fails is the user's to store or drop; the guide waits for the server with the
// program running.
class LinksSmartCards : public SmartCardsGuide
{
protected:
    // Counts every card row in the database, whether or not the guide shows it.
    int cardCount() const { return seen("select count(*) from ZOLT.SMARTCARD").toInt(); }
};

TEST_P(LinksSmartCards, ACardIsStoredOnlyWhenTheServerTakesItOrOnDone)
{
    // One second, so the silent case fails with "within 1 s". It also gives the watcher below time
    // to run while the guide waits.
    AppSettings().CASResponseTimeOut = 1000;
    const int before = cardCount();
    const struct
    {
        const char *what;
        std::function<void()> server;
        QString error;
    } failures[] = {
        { "refused", [this] { m_server.reply(tarvik::test::FakeCasServer::replyWith("E201")); },
            QStringLiteral("Card activation error\rE201 - Invalid smartcard number") },
        { "no answer", [this] { m_server.silence(); },
            QStringLiteral("Card activation error\rThe CAS server did not answer within 1 s") },
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        // Sets the server's behaviour for this pass before the guide sends anything.
        f.server();
        // The request count before this pass, so the watcher only counts turns after this pass's
        // request arrives.
        const int asked = m_server.requests().size();
        int turns = 0, shownAfterCancel = -1;
        bool held = false, typedKept = false;
        onCards(7, [&](TfrmSmartCards *g) {
            const int rows = g->L->RecordCount();
            g->actInsertRecord->trigger();
            g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("555"));
            g->L->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->SetValue(3);
            QTimer watch;
            // A zero-interval timer runs whenever the event loop turns. Once the request is in,
            // each tick records that events still ran and whether the guide was disabled at that
            // moment.
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (m_server.requests().size() > asked) {
                    ++turns;
                    held = held || !g->isEnabled();
                }
            });
            watch.start(0);
            g->actApplyAndActivete->trigger();
            watch.stop();
            // After the failure the new row must still be in insert state with the typed number.
            typedKept = g->L->State() == dsInsert && value(g, "SMARTCARD_NO") == QStringLiteral("555");
            g->actCancel->trigger();
            // Cancel must drop the unsaved row from the list, bringing the count back to what it
            // was.
            shownAfterCancel = g->L->RecordCount() - rows;
        });
        EXPECT_EQ(m_messages.lastText(), f.error);
        EXPECT_TRUE(typedKept);
        EXPECT_EQ(shownAfterCancel, 0) << "a row stays in the list";
        EXPECT_EQ(cardCount(), before) << "the card was stored";
        // Only the silent server is sure to keep the guide waiting long enough for ticks. A
        // refusal can arrive before the timer runs.
        if (QString::fromLatin1(f.what) == QStringLiteral("no answer")) {
            EXPECT_GT(turns, 0) << "the program's events stopped while the server was waited for";
            EXPECT_TRUE(held) << "the guide took input while it waited";
        }
    }

    // "Готово" after a refusal stores the card as typed, inactive; an accepted activation stores it active, and
    // the list names its provider.
    m_server.reply(tarvik::test::FakeCasServer::replyWith("E201"));
    QString provider;
    onCards(7, [&](TfrmSmartCards *g) {
        g->actInsertRecord->trigger();
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("556"));
        g->L->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->SetValue(3);
        g->actApplyAndActivete->trigger();
        // After the refused activation, "Готово" stores card 556 as typed, inactive. The next card
        // 557 is expected to be accepted and stored active.
        g->actApply->trigger();
        g->actInsertRecord->trigger();
        g->L->FieldByName(QStringLiteral("SMARTCARD_NO"))->SetValue(QStringLiteral("557"));
        g->L->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->SetValue(3);
        g->actApplyAndActivete->trigger();
        // The list's read-only provider column names the provider chosen for the card just stored.
        provider = value(g, "RO_PROVIDER_NAME");
    });
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO = '556' and IS_ACTIVE = 0").toInt(), 1);
    EXPECT_EQ(seen("select count(*) from ZOLT.SMARTCARD where SMARTCARD_NO = '557' and IS_ACTIVE = 1").toInt(), 1);
    EXPECT_EQ(provider, QStringLiteral("TV"));
}

// The same pairing of tests with both engines as the suite above.
INSTANTIATE_TEST_SUITE_P(Links, LinksSmartCards, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
