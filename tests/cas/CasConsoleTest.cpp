/*
 * Drives the CAS console window through its command list, its inputs and its send button against
 * FakeCasServer and a seeded database, then checks the exact request text, the log lines and the
 * error boxes. The CasConsole fixture builds the window the way the main window does: it
 * constructs the window, loads it with AMRunQuery and shows it. It destroys the window before the
 * base fixture tears down, so the console never outlives the data it uses. Its helpers write the
 * shared mdCASCFG record, pick a command by combo index and click send. Every suite runs once per
 * database engine.
 */
#include "frmuCASConsole.h"

#include "CasWindowFixture.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FormClasses.h"
#include "Formats.h"
#include "MainWindowScope.h"
#include "MemTable.h"
#include "Screenshot.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "uCasPacket.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The console as the main window opens it: made, told to load, shown.
class CasConsole : public CasWindowFixture
{
protected:
    void SetUp() override
    {
        CasWindowFixture::SetUp();
        // Stops before building the console when the base fixture failed fatally; TearDown then
        // only resets an empty pointer.
        if (HasFatalFailure())
            return;
        m_console = std::make_unique<TfrmCASConsole>();
        // AMRunQuery loads the record and its lookups before the window shows; tests that add rows
        // later send it again to reload.
        SendMessage(m_console.get(), AMRunQuery);
        m_console->show();
        // Waits until the window is exposed, so that clicks and focus checks act on a visible
        // widget.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_console.get()));
    }

    void TearDown() override
    {
        // The console goes first, so its closing runs while the fixture's data and server still
        // exist.
        m_console.reset();
        CasWindowFixture::TearDown();
    }

    TMemTable *record() const { return m_sms->mdCASCFG(); }
    // Puts the record into edit only from browse, so several writes in one case share one edit. A
    // null QVariant leaves the field null, as the picker test reads back.
    void set(const char *field, const QVariant &value)
    {
        if (record()->State() == dsBrowse)
            record()->Edit();
        record()->FieldByName(QString::fromLatin1(field))->SetValue(value);
    }
    // Changing the combo index is what writes TYPE_CODE and switches the inputs, as the first test
    // checks.
    void choose(int item) { m_console->cbCommand->setCurrentIndex(item); }
    void send()
    {
        // Clicks the real button, found by object name, so the whole path through the button and
        // its action runs.
        QTest::mouseClick(m_console->findChild<QToolButton *>(QStringLiteral("btnSendCommand")), Qt::LeftButton);
    }
    // Blank lines are dropped. A line holding only a stamp still counts, because the stamp ends in
    // a space.
    QStringList log() const { return m_console->memoLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Each log line starts with the fixture clock's time, formatted by DateTimeToStr, followed by
    // one space.
    QString stamp() const { return DateTimeToStr(DateTimeToDayCount(m_clock.now())) + QLatin1Char(' '); }

    std::unique_ptr<TfrmCASConsole> m_console;
};

TEST_P(CasConsole, eachCommandEnablesTheInputsItUsesAndSetsItsCode)
{
    // Row i describes combo item i: the TYPE_CODE it writes and which input pairs, each a combo
    // and its dot button, it enables.
    const struct
    {
        const char *code;
        bool card, provider, package, dates;
    } cases[] = {
        { "0100", false, false, false, false },
        { "0201", true, true, false, false },
        { "0203", true, true, false, false },
        { "0301", true, true, true, true },
        { "0302", true, true, true, false },
    };
    EXPECT_EQ(m_console->windowTitle(), QStringLiteral("CAS консоль"));
    EXPECT_EQ(m_console->property("HelpContext").toInt(), 5500);
    ASSERT_EQ(m_console->cbCommand->count(), 5);
    // Walks the items from last to first, so every choice, item 0 included, moves the index from
    // another item rather than reselecting the one the console opens on.
    for (int item = 4; item >= 0; --item) {
        const auto &c = cases[item];
        choose(item);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(record()->FieldByName(QStringLiteral("TYPE_CODE"))->AsString(), QString::fromLatin1(c.code));
        EXPECT_EQ(m_console->cbSmartCard->isEnabled(), c.card);
        EXPECT_EQ(m_console->btnSmartCard->isEnabled(), c.card);
        EXPECT_EQ(m_console->cbProvider->isEnabled(), c.provider);
        EXPECT_EQ(m_console->btnProvider->isEnabled(), c.provider);
        EXPECT_EQ(m_console->cbPackage->isEnabled(), c.package);
        EXPECT_EQ(m_console->btnPackage->isEnabled(), c.package);
        EXPECT_EQ(m_console->edDateFrom->isEnabled(), c.dates);
        EXPECT_EQ(m_console->edDateTo->isEnabled(), c.dates);
        EXPECT_TRUE(m_console->actSendCommand->isEnabled());
    }
    // With CAS turned off in the settings, a new choice disables sending, so the action's state is
    // recomputed on each choice.
    AppSettings().useCAS = false;
    choose(1);
    EXPECT_FALSE(m_console->actSendCommand->isEnabled()) << "with CAS off nothing is sent";
}

TEST_P(CasConsole, aCardBlockSendsItsExactBytesAndLogsRequestAndReply)
{
    // A second card and provider, so that the request must follow the record's choice, not the lists' first rows.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (9, '124', 0)"));
    exec(QStringLiteral(
        "insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (4, 'AA', 'B')"));
    // The rows are committed before the reload so that the console's lookups see them.
    m_dmr->CommitWork();
    SendMessage(m_console.get(), AMRunQuery);
    // Queues the reply the server gives to the next request.
    m_server.reply(tarvik::test::FakeCasServer::replyWith("S000"));
    // Item 2 is the card block, code 0203.
    choose(2);
    set("SMARTCARD_ID", 9);
    set("DTV_PROVIDER_ID", 3);
    send();
    // Sending opens the socket itself when it is closed.
    ASSERT_TRUE(m_sms->IsOpen()) << "the console connects when the socket is closed";
    ASSERT_EQ(m_server.requests().size(), 1);
    // Worked layout: the head 0015001B00010203, whose length field 001B is 27, then card 9's
    // number 124 padded to ten digits, then provider 3's CAS code A; 16 + 10 + 1 = 27 characters.
    const QByteArray request = "0015001B00010203"
                               "0000000124"
                               "A";
    EXPECT_EQ(m_server.requests().constFirst(), request);
    // The record keeps the last request text in COMMAND_TEXT.
    EXPECT_EQ(record()->FieldByName(QStringLiteral("COMMAND_TEXT"))->AsString(), QString::fromLatin1(request));
    const QString reply = QString::fromLatin1(tarvik::test::FakeCasServer::replyWith("S000"));
    // Two lines: one for the request, labelled by the command's name, and one for the reply as
    // describeReply renders it.
    EXPECT_EQ(log(),
        QStringList({ stamp() + QStringLiteral("Блокировка смарткарты : ") + QString::fromLatin1(request),
            stamp() + QStringLiteral("Ответ: ") + describeReply(reply) }));

    // The test needs no input, and a code no builder knows gives no request at all.
    m_console->memoLog->clear();
    choose(0);
    send();
    ASSERT_TRUE(m_server.waitForRequests(2));
    // Sixteen characters, matching the 0010 length field; the test command carries no inputs.
    EXPECT_EQ(m_server.requests().value(1), QByteArray("0015001000010100"));
    EXPECT_EQ(log().value(0), stamp() + QStringLiteral("Тест TCP: 0015001000010100"));
    // Only the reply line's prefix is checked, because no reply was queued for this request.
    EXPECT_TRUE(log().value(1).startsWith(stamp() + QStringLiteral("Ответ: ")));
    m_console->memoLog->clear();
    set("TYPE_CODE", QStringLiteral("0999"));
    // TYPE_CODE 0999 is written directly, without the combo, and no builder matches it. The log
    // gets a bare stamp line and an error line, and the server's request count stays at two.
    send();
    EXPECT_EQ(log(), QStringList({ stamp(), stamp() + QStringLiteral("Ошибка формирования кода") }));
    EXPECT_EQ(m_server.requests().size(), 2);
}

TEST_P(CasConsole, anInputInUseWithoutAChoiceStopsTheCommandWithItsText)
{
    // Each row leaves one input in use unset; -1 counts as no choice, just as null does.
    const struct
    {
        int item;
        QVariant card, provider, package;
        const char *message;
    } cases[] = {
        { 1, QVariant(), 3, QVariant(), "Не выбрана смарткарта" },
        { 1, 7, QVariant(), QVariant(), "Не выбран провайдер" },
        { 2, 7, -1, QVariant(), "Не выбран провайдер" },
        { 3, 7, 3, QVariant(), "Не выбран пакет" },
        { 4, 7, 3, -1, "Не выбран пакет" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        choose(c.item);
        set("SMARTCARD_ID", c.card);
        set("DTV_PROVIDER_ID", c.provider);
        set("SERV_ID", c.package);
        // Cleared in each case, so the single box expected is this case's own.
        m_messages.requests.clear();
        send();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
    }
    // No case opened a connection, and a refusal for a missing input writes nothing to the log.
    EXPECT_EQ(m_server.connections(), 0) << "a refused command never reaches the server";
    EXPECT_TRUE(log().isEmpty());
}

TEST_P(CasConsole, aCommandGoesForTheCardAndProviderChosenAsTheyAreNowOrNotAtAll)
{
    // A second card and provider listed first, so that a command for no card or a card the lists do not hold
    // would go for them.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (8, '100', 0)"));
    exec(QStringLiteral(
        "insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (4, 'AA', 'B')"));
    m_dmr->CommitWork();
    // Reloads so that the added card and provider appear in the lists.
    SendMessage(m_console.get(), AMRunQuery);
    // Sends, then expects exactly one box carrying the given text.
    const auto refused = [this](const char *message) {
        m_messages.requests.clear();
        send();
        EXPECT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText().toStdString(), message);
    };

    // The console as it opens: no card and no provider chosen yet.
    choose(2);
    refused("Не выбрана смарткарта");
    set("SMARTCARD_ID", 7);
    refused("Не выбран провайдер");
    EXPECT_EQ(m_server.connections(), 0) << "a command for no card never reaches the server";

    // Registered in the guide the "..." button opens, after the console was loaded, and picked there.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (9, '124', 0)"));
    m_dmr->CommitWork();
    // The registered picker answers the dot button's click by setting the key to card 9, which was
    // added after the console loaded, and by reporting a choice.
    RegisterPicker(QStringLiteral("pickSmartCard"), [](QVariant &key) {
        key = 9;
        return true;
    });
    QTest::mouseClick(m_console->btnSmartCard, Qt::LeftButton);
    // Unregistered at once, so later clicks find no picker.
    UnRegisterPicker(QStringLiteral("pickSmartCard"));
    set("DTV_PROVIDER_ID", 3);
    m_messages.requests.clear();
    send();
    // On failure the last box's text shows why the command was refused.
    ASSERT_TRUE(m_server.waitForRequests(1)) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_server.requests().constLast().toStdString(),
        "0015001B00010203"
        "0000000124"
        "A");

    // Renumbered on another workplace since: the card goes by its number now.
    exec(QStringLiteral("update ZOLT.SMARTCARD set SMARTCARD_NO = '125' where SMARTCARD_ID = 9"));
    m_dmr->CommitWork();
    // The card number is read again at send time, so the renumbered card goes out as 125 without a
    // reload.
    send();
    ASSERT_TRUE(m_server.waitForRequests(2));
    EXPECT_EQ(m_server.requests().constLast().toStdString(),
        "0015001B00010203"
        "0000000125"
        "A");

    // Deleted on another workplace since it was chosen: refused, not sent for the card the list was on.
    exec(QStringLiteral("delete from ZOLT.SMARTCARD where SMARTCARD_ID = 9"));
    m_dmr->CommitWork();
    // With card 9 deleted the command is refused; it does not fall back to the list's current row.
    refused("Выбранной смарткарты нет в справочнике: её запись удалена на другом рабочем месте");
    set("SMARTCARD_ID", 7);
    // With card 7 chosen again, the provider check is reached and fails the same way for the
    // deleted provider 3.
    exec(QStringLiteral("delete from ZOLT.DTV_PROVIDER where DTV_PROVIDER_ID = 3"));
    m_dmr->CommitWork();
    refused("Выбранного провайдера нет в справочнике: его запись удалена на другом рабочем месте");
    // Both refusals left the count at the two earlier requests.
    EXPECT_EQ(m_server.requests().size(), 2);
}

TEST_P(CasConsole, anAuthorisationWithoutItsPeriodOrEndingBeforeItStartsIsRefusedBeforeTheServer)
{
    // Activates the window so that the focus moves made by the refusals can be observed.
    m_console->activateWindow();
    // 2024-02-29 is a valid leap day, and from.addDays(-1) is 9 February, a day before the start.
    const QDate from(2024, 2, 10), to(2024, 2, 29);
    const struct
    {
        QVariant from, to;
        const char *message;
        bool focusFrom;
    } cases[] = {
        { QVariant(), to, "Не введена дата \"Дата с:\"", true },
        { from, QVariant(), "Не введена дата \"Дата по:\"", false },
        { from, from.addDays(-1), "\"Дата по:\" раньше, чем \"Дата с:\"", false },
    };
    // Lifts the fixture's CasPackages invariant check for this test, with the reason given as
    // text.
    m_data.skipInvariant(Invariant::CasPackages, "the console's authorisation is the operator's own word to the server");
    choose(3);
    set("SMARTCARD_ID", 7);
    set("DTV_PROVIDER_ID", 3);
    set("SERV_ID", 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        set("DATE_FROM", c.from);
        set("DATE_TO", c.to);
        m_messages.requests.clear();
        send();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
        // An empty start date puts focus on the start field; the other two refusals put it on the
        // end field.
        TDBDateTimeEditEh *edit = c.focusFrom ? m_console->edDateFrom : m_console->edDateTo;
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    }
    EXPECT_EQ(m_server.connections(), 0) << "a refused command never reaches the server";
    EXPECT_TRUE(log().isEmpty());

    // With its period the same command goes out whole.
    m_server.reply(tarvik::test::FakeCasServer::replyWith("S000"));
    set("DATE_FROM", from);
    set("DATE_TO", to);
    m_messages.requests.clear();
    send();
    ASSERT_TRUE(m_server.waitForRequests(1));
    // 16 + 10 + 1 + 6 + 8 + 8 = 49, the 0031 length field. Package 5's code 12 is padded to six
    // digits, and both dates are written as yyyyMMdd.
    EXPECT_EQ(m_server.requests().constFirst(),
        QByteArray("0015003100010301"
                   "0000000123"
                   "A"
                   "000012"
                   "20240210"
                   "20240229"));
    // A command that goes out raises no box.
    EXPECT_TRUE(m_messages.requests.isEmpty());
}

TEST_P(CasConsole, theDotButtonsWriteThePickersChoiceAndWithoutAPickerChangeNothing)
{
    choose(3);
    set("SMARTCARD_ID", QVariant());
    // Holds the key the console hands the picker, which is null here because the card was just
    // cleared.
    QVariant offered;
    RegisterPicker(QStringLiteral("pickSmartCard"), [&offered](QVariant &key) {
        offered = key;
        key = 7;
        return true;
    });
    // Reports a choice made, but with a null key.
    RegisterPicker(QStringLiteral("pickService"), [](QVariant &key) {
        key = QVariant();
        return true;
    });
    QTest::mouseClick(m_console->btnSmartCard, Qt::LeftButton);
    QTest::mouseClick(m_console->btnPackage, Qt::LeftButton);
    UnRegisterPicker(QStringLiteral("pickSmartCard"));
    UnRegisterPicker(QStringLiteral("pickService"));
    EXPECT_TRUE(isNullValue(offered));
    EXPECT_EQ(record()->FieldByName(QStringLiteral("SMARTCARD_ID"))->AsInteger(), 7);
    EXPECT_EQ(record()->FieldByName(QStringLiteral("SERV_ID"))->AsInteger(), -1) << "a null choice is not written";
    set("DTV_PROVIDER_ID", 3);
    // No picker is registered for the provider button, so the click leaves DTV_PROVIDER_ID at 3.
    QTest::mouseClick(m_console->btnProvider, Qt::LeftButton);
    EXPECT_EQ(record()->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->AsInteger(), 3);
}

TEST_P(CasConsole, closingClosesTheRecordAndTheThreeLookups)
{
    // The lookup is checked open first, so its closed state after close() is a change.
    ASSERT_TRUE(record()->Active());
    ASSERT_TRUE(m_sms->rdsCASCFGSmartCardLookup()->Active());
    m_console->close();
    EXPECT_FALSE(record()->Active());
    for (TKyv_ADODataSet *ds :
        { m_sms->rdsCASCFGSmartCardLookup(), m_sms->rdsDTVProviderLookup(), m_sms->rdsDTVPackageLookup() })
        EXPECT_FALSE(ds->Active()) << ds->objectName().toStdString();
}

TEST_P(CasConsole, picture)
{
    // The picture is saved only in the SQLite run.
    if (GetParam() != TestEngine::SQLite)
        return;
    m_data.skipInvariant(Invariant::CasPackages, "the console's authorisation is the operator's own word to the server");
    choose(3);
    set("SMARTCARD_ID", 7);
    set("DTV_PROVIDER_ID", 3);
    set("SERV_ID", 5);
    m_server.reply(tarvik::test::FakeCasServer::replyWith("S000"));
    send();
    // Both the request line and the reply line must be present before the window is saved at 560
    // by 420.
    ASSERT_EQ(log().size(), 2);
    tarvik::test::SaveScreenshot(m_console.get(), QStringLiteral("cas-console"), QSize(560, 420));
}

// The console as the user opens it: the main window's menu action makes the child window the CAS library
// registered at start, loaded and with its first command chosen.
class CasConsoleMenu : public CasWindowFixture
{
};

TEST_P(CasConsoleMenu, theMenuActionOpensTheRegisteredConsoleLoaded)
{
    // Provides the main window for the duration of this test.
    tarvik::test::MainWindowScope scope;
    AppSettings().useCAS = true;
    // Builds a data module over DMR and requires its connection before the menu is used.
    TDM dm(DMR);
    ASSERT_TRUE(DM->IsDatabaseConnected());
    // Registers the console form for the menu action; UpdateMenu then recomputes which actions are
    // enabled.
    RegisterCasForms();
    scope.main()->UpdateMenu();
    QAction *action = scope.main()->findChild<QAction *>(QStringLiteral("actCASConsole"));
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    // Exactly one child form appears, and the cast below requires it to be the console.
    ASSERT_EQ(scope.main()->ChildForms().size(), 1);
    auto *console = qobject_cast<TfrmCASConsole *>(scope.main()->ChildForms().constFirst());
    ASSERT_TRUE(console);
    EXPECT_TRUE(m_sms->mdCASCFG()->Active());
    EXPECT_TRUE(m_sms->rdsDTVProviderLookup()->Active());
    // The console opens on item 0's code 0100, with the card input disabled.
    EXPECT_EQ(m_sms->mdCASCFG()->FieldByName(QStringLiteral("TYPE_CODE"))->AsString(), QStringLiteral("0100"));
    EXPECT_FALSE(console->cbSmartCard->isEnabled());
    action->trigger();
    EXPECT_EQ(scope.main()->ChildForms().size(), 1) << "a second opening shows the same window";
    // Closes the console's parent widget, the child window the user would close, and that also
    // deactivates the record.
    console->parentWidget()->close();
    EXPECT_FALSE(m_sms->mdCASCFG()->Active());
}

// A package's code goes to the server as six digits, and the dates after it by their place: the console refuses a
// package whose code is longer, naming the limit in a box and in its log, and sends nothing.
class Hardening6CasConsole : public CasConsole
{
};

TEST_P(Hardening6CasConsole, aPackageWhoseCodeIsLongerThanSixDigitsIsRefusedAndNothingIsSent)
{
    // Package 5 gets a seven-digit code, one more than the six digits the request has room for.
    exec(QStringLiteral("update ZOLT.SERV set DTV_PACKAGE_CODE = 1234567 where SERV_ID = 5"));
    m_dmr->CommitWork();
    SendMessage(m_console.get(), AMRunQuery);
    // Items 3 and 4 are the two commands that carry a package code.
    for (const int item : { 3, 4 }) {
        SCOPED_TRACE(item);
        choose(item);
        set("SMARTCARD_ID", 7);
        set("DTV_PROVIDER_ID", 3);
        set("SERV_ID", 5);
        set("DATE_FROM", QDate(2024, 2, 10));
        set("DATE_TO", QDate(2024, 2, 29));
        m_messages.requests.clear();
        // The log is cleared too, so the single line expected is this item's refusal.
        m_console->memoLog->clear();
        send();
        ASSERT_EQ(m_messages.requests.size(), 1);
        const QString refusal = m_messages.lastText();
        EXPECT_EQ(m_messages.requests.constLast().type, mtError);
        EXPECT_TRUE(refusal.contains(QStringLiteral("1234567"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("шести цифр"))) << refusal.toStdString();
        // The log repeats the box's text after its own prefix, on one line.
        EXPECT_EQ(log(), QStringList({ stamp() + QStringLiteral("Ошибка формирования кода: ") + refusal }));
    }
    // The raw data the server received must be empty, not just the list of requests.
    EXPECT_TRUE(m_server.received().isEmpty()) << m_server.received().toStdString();
}

// Each suite here runs once on SQLite and once on PostgreSQL, with the test names taken from
// engineName.
INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6CasConsole, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

INSTANTIATE_TEST_SUITE_P(
    CasDatabase, CasConsoleMenu, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

INSTANTIATE_TEST_SUITE_P(
    CasDatabase, CasConsole, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
