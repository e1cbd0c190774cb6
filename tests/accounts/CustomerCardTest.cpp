// The customer card inside the customer list window, on both engines.
#include "CustomerProgramFixture.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "DbSchema.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "dmuRDM.h"
#include "frmuCustomer.h"
#include "frmuGuide.h"
#include "frmuSmartCards.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture for the customer list window's card, run once per engine through GetParam(). It owns the
// form it opens and gives each case helpers to seed customers, run SQL, read values back and
// inspect the message boxes the form asks for in m_messages.
class CustomerCard : public CustomerWindowsFixture
{
protected:
    // Tears down in order: form first, then the objects the form queued for deferred deletion,
    // then the base fixture's own state.
    void TearDown() override
    {
        // Destroying the form here, before the base TearDown runs, means the form never outlives
        // anything the base teardown releases.
        m_form.reset();
        // deleteLater'd objects are only destroyed when the event loop handles DeferredDelete.
        // Flushing them here destroys them now, not at some later point after the fixture is gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CustomerWindowsFixture::TearDown();
    }

    // A customer written straight into the table, his debt a starting debt his balances are recalculated from: its id.
    int seedCustomer(const QString &surname, const QString &flat, double debt = 0, const char *account = "")
    {
        // The next id is the largest existing CUSTOMER_ID plus one, and coalesce makes it 1 on an
        // empty table. With ids 1, 2 and 3 present, the new customer gets 4.
        const int id = m_dmr->dbConnection()
                           ->SelectValue(QStringLiteral("select coalesce(max(CUSTOMER_ID), 0) + 1 from ZOLT.CUSTOMER"))
                           .toInt();
        // The chained QString::arg calls fill the placeholders lowest number first. id fills %1,
        // account and surname fill %2 and %3, HouseId fills %4, flat fills %5, and debt fills both
        // %6, so START_DEBT_SUM equals DEBT_SUM. The date fills %7, which the template leaves
        // unquoted, so dateLiteral's text goes in as a complete literal.
        exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, "
                            "INITIALS, HOUSE_ID, FLAT_NO, START_DEBT_SUM, DEBT_SUM, IS_COMPANY, CUST_STATE, COMPANY_ID, "
                            "VALID_TO) values (%1, '%2', '%3', ' ', ' ', ' ', %4, '%5', %6, %6, 0, 0, 1, %7)")
                 .arg(id)
                 .arg(QString::fromLatin1(account), surname)
                 .arg(HouseId)
                 .arg(flat)
                 .arg(debt)
                 .arg(date(4712, 12, 31)));
        // Callers keep this id to locate the row on the form later, or to build per-customer
        // queries.
        return id;
    }
    // Seed statements go through the main data module's connection, the one the form itself reads
    // from.
    void exec(const QString &sql) { ExecuteSeed(*m_dmr->dbConnection(), sql); }
    // The literal comes from DbSchema, so one call site yields the right date syntax on both
    // engines.
    QString date(int y, int m, int d) const
    {
        return DbSchema::dateLiteral(y, m, d);
    }
    // Reads back a single value as an int. Besides counts, it reads a HOUSE_ID or a sum(AMOUNT) in
    // some cases.
    int count(const QString &sql) const { return seen(sql).toInt(); }

    // Each call builds a fresh form and replaces any earlier one, which unique_ptr then destroys.
    TfrmCustomer *open()
    {
        m_form = std::make_unique<TfrmCustomer>();
        // With delete-on-close off, form->close() only hides the window. Ownership stays with
        // m_form, so Qt never deletes the form behind the unique_ptr's back.
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        // Delivering AMRunQuery opens the customer list. Cases check customers()->Active() and
        // move its cursor right after open().
        SendMessage(m_form.get(), AMRunQuery, 1, 0);
        return m_form.get();
    }
    // Moves the customers dataset's cursor to the given id and returns false if no row has it. The
    // card's actions then work on that row.
    bool at(int id) const { return customers()->Locate(QStringLiteral("CUSTOMER_ID"), id); }
    QString lastText() const { return m_messages.lastText(); }
    // mtCustom is used only as the "no box was asked for" value, since no expectation in these
    // cases is ever a real mtCustom box.
    TMsgDlgType lastType() const
    {
        return m_messages.requests.isEmpty() ? mtCustom : m_messages.requests.constLast().type;
    }
    // "Добавить смарткарту" on the card, the guide answered with "Ok" on the card `choose` leaves current.
    void appendSmartCard(TfrmCustomer *form, const std::function<void(TfrmGuide *)> &choose)
    {
        // The answer runs while the guide is the active modal dialog. It lets `choose` put the
        // guide on a card, presses Ok, and rejects the guide if it is still shown. That way the
        // modal loop always ends, even when Ok was refused and the guide stayed open.
        tarvik::test::ModalAnswer guide([] { return tarvik::test::activeModal<TfrmGuide>() != nullptr; },
            [&choose] {
                TfrmGuide *g = tarvik::test::activeModal<TfrmGuide>();
                choose(g);
                g->actMrOk->trigger();
                if (g->isVisible())
                    g->reject();
            });
        // Clearing the request list first means lastText and lastType afterwards describe only
        // what this append produced.
        m_messages.requests.clear();
        form->actAppendSmartCard->trigger();
        // A fatal assertion here returns from this helper only. The calling case still goes on to
        // check lastText and lastType.
        ASSERT_TRUE(guide.ran());
    }

    // Kept alive between open() and TearDown. Every case that opens the form reads it through the
    // raw pointer open() returned.
    std::unique_ptr<TfrmCustomer> m_form;
};

// Each name is trimmed, and its first letter is upper-cased and followed by a point. A name that
// is empty or only blanks contributes nothing, so two blank names give an empty string, and "Ёжик
// ярослав" gives "Ё.Я.".
TEST(CustomerCardInitials, AreTheFirstLettersOfTheTrimmedNames)
{
    const struct
    {
        const char *first, *middle, *initials;
    } cases[] = {
        { "иван", "петрович", "И.П." },
        { "  иван ", "", "И." },
        { "", "петрович", "П." },
        { " ", " ", "" },
        { "Ёжик", "ярослав", "Ё.Я." },
    };
    // The streamed pair of inputs names the failing case, because EXPECT_EQ alone would only show
    // the two outputs.
    for (const auto &c : cases)
        EXPECT_EQ(CustomerInitials(QString::fromUtf8(c.first), QString::fromUtf8(c.middle)), QString::fromUtf8(c.initials))
            << c.first << "|" << c.middle;
}

// Each case opens a new card, fills it and presses Apply. The first rule the card breaks yields
// exactly one box of the listed type, and the card stays on the detail page in insert state. A
// card that breaks none is stored and the window returns to the list.
TEST_P(CustomerCard, ValidationStopsAtTheFirstFailureInOrder)
{
    // This customer at flat 12 of HouseId makes the duplicate-address case fail. Every case's new
    // card is built at that same house.
    seedCustomer(QStringLiteral("Петров"), QStringLiteral("12"));
    TfrmCustomer *form = open();
    // Baseline row count, which includes the seeded customer.
    const int before = count(QStringLiteral("select count(*) from ZOLT.CUSTOMER"));
    struct Case
    {
        const char *label;
        int company;
        const char *surname;
        int house;
        const char *flat;
        // The two cases with an empty message are the only ones expected to store a row.
        const char *message; // empty: saved without a box
        TMsgDlgType type;
    };
    const Case cases[] = {
        { "no surname comes before no street", 0, " ", 0, "", "Не введена фамилия", mtError },
        { "a company names its name", 1, "", HouseId, "1", "Не введено наименование", mtError },
        { "no street", 0, "Сидоров", 0, "3", "Не выбрана улица", mtError },
        { "a person needs a flat", 0, "Сидоров", HouseId, " ", "Не введена квартира", mtError },
        { "a new card at an address that has one", 0, "Сидоров", HouseId, "12",
            "По выбранному адресу уже есть запись в картотеке", mtWarning },
        { "a company without a flat passes", 1, "ООО Ромашка", HouseId, "", "", mtCustom },
        { "a flat holding a quote is only a flat", 0, "Кузнецов", HouseId, "4'", "", mtCustom },
    };
    // Running total of stored cards. After the company case it is 1, after the quote case 2, and
    // every iteration compares the table against before plus this total.
    int saved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_messages.requests.clear();
        form->actNewCustomer->trigger();
        // Insert state confirms the new card began. The page check below confirms the card, not
        // the list, is shown.
        ASSERT_EQ(customers()->State(), dsInsert);
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
        field(customers(), "IS_COMPANY")->SetValue(c.company);
        field(customers(), "SURNAME")->SetValue(QString::fromUtf8(c.surname));
        field(customers(), "HOUSE_ID")->SetValue(c.house);
        // An empty flat leaves FLAT_NO as the new record has it, so the "no surname" and company
        // cases apply without ever touching the field.
        if (*c.flat)
            field(customers(), "FLAT_NO")->SetValue(QString::fromUtf8(c.flat));
        // The returned object stays alive across the Apply and is released at the end of the
        // iteration. The "saved" branch below expects exactly one box from the save.
        const auto connecting = cancelConnecting();
        form->actApply->trigger();
        if (*c.message) {
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(lastType(), c.type);
            // A refused card must not leave insert state, otherwise the typed values would be
            // lost.
            EXPECT_EQ(customers()->State(), dsInsert) << "the card stays open";
            EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
            // Cancelling discards the refused insert before the next case starts its own new card.
            // The row count below therefore stays unchanged for this case.
            form->actCancel->trigger();
        } else {
            // The save starts the connection, which has no service to offer in this fixture and says so.
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(lastText(), QStringLiteral("Нет доступных услуг для подключения выбранного клиента"));
            // A successful save switches back to the list page even though the connecting step
            // reported a message.
            EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
            ++saved;
        }
        // Checked on every iteration, so a refused case that still wrote a row fails right where
        // it happened.
        EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER")), before + saved);
    }
    // In SQL, '4''' is the literal for the text 4', so exactly one row holds the quote as typed,
    // not as an end of string.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER where FLAT_NO = '4'''")), 1);
}

// A house is picked on the card; before "Готово" another workplace deletes the house, which no customer named yet.
// The card is refused, in Russian, and stays open with what was typed, instead of storing a customer in no house,
// whom the customer list, the payment documents and the bank export would no longer show.
TEST_P(CustomerCard, AHouseAnotherWorkplaceDeletedSinceItWasPickedIsRefused)
{
    const int petrov = seedCustomer(QStringLiteral("Петров"), QStringLiteral("12"));
    TfrmCustomer *form = open();
    const int before = count(QStringLiteral("select count(*) from ZOLT.CUSTOMER"));
    // First pass: a new card is given house 9. Second pass: the seeded customer's card is moved to
    // house 9. Both must be refused the same way.
    for (const bool inserting : { true, false }) {
        SCOPED_TRACE(inserting ? "a new card" : "a card moved to the house");
        // House 9 is deleted and inserted again on every pass because the previous pass's other
        // workplace removed it. The delete also keeps the insert from colliding with an existing
        // row.
        exec(QStringLiteral("delete from ZOLT.HOUSE where HOUSE_ID = 9"));
        exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) "
                            "values (9, 3, 5, '18', 1)"));
        // Committed so that the form's dataset and the second connection both see the house before
        // it is picked.
        m_dmr->CommitWork();
        m_messages.requests.clear();
        if (inserting) {
            form->actNewCustomer->trigger();
            field(customers(), "SURNAME")->SetValue(QStringLiteral("Сидоров"));
            field(customers(), "FLAT_NO")->SetValue(QStringLiteral("3"));
        } else {
            ASSERT_TRUE(at(petrov));
            form->actEditCustomer->trigger();
        }
        // The house is chosen while it still exists, which is the state in which the card accepted
        // it.
        field(customers(), "HOUSE_ID")->SetValue(9);
        // The second connection deletes the house and commits between the pick and Apply. This is
        // the interval the refusal has to cover.
        m_other->dbConnection()->Execute(QStringLiteral("delete from ZOLT.HOUSE where HOUSE_ID = 9"));
        m_other->CommitWork();
        form->actApply->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(lastText(),
            QStringLiteral("Выбранного дома нет в справочнике: его запись удалена на другом рабочем месте"));
        EXPECT_EQ(lastType(), mtError);
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail) << "the card stays open";
        // The typed house id survives the refusal, so nothing the operator entered is dropped.
        EXPECT_EQ(field(customers(), "HOUSE_ID")->AsInteger(), 9);
        // Cancel ends the edit. The count then proves no customer was ever stored or moved at
        // house 9.
        form->actCancel->trigger();
        EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER where HOUSE_ID = 9")), 0);
    }
    // Neither pass added a customer.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER")), before);
    // count() reads the customer's HOUSE_ID here, not a row count. The edited customer keeps
    // HouseId after the cancelled move.
    EXPECT_EQ(count(QStringLiteral("select HOUSE_ID from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(petrov)), HouseId);
}

// Two customers seeded at flat 5 share an address. Editing either is refused even though only the
// phone changes, while the customer alone at flat 6 saves without any box.
TEST_P(CustomerCard, EditingASharedAddressIsRefusedAndALoneOnePasses)
{
    const int shared = seedCustomer(QStringLiteral("Петров"), QStringLiteral("5"));
    seedCustomer(QStringLiteral("Петрова"), QStringLiteral("5"));
    const int alone = seedCustomer(QStringLiteral("Иванов"), QStringLiteral("6"));
    TfrmCustomer *form = open();

    ASSERT_TRUE(at(shared));
    form->actEditCustomer->trigger();
    field(customers(), "PHONE_NO")->SetValue(QStringLiteral("555"));
    form->actApply->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("По выбранному адресу уже есть запись в картотеке"));
    form->actCancel->trigger();
    // The refused edit never reached the table, because no row holds the phone typed for it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER where PHONE_NO = '555'")), 0);

    m_messages.requests.clear();
    ASSERT_TRUE(at(alone));
    form->actEditCustomer->trigger();
    field(customers(), "PHONE_NO")->SetValue(QStringLiteral("777"));
    form->actApply->trigger();
    // The streamed text shows which box appeared if one unexpectedly did.
    EXPECT_TRUE(m_messages.requests.isEmpty()) << lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER where PHONE_NO = '777'")), 1);
    // After saving, the list is refreshed and its cursor is put back on the edited customer.
    EXPECT_EQ(field(customers(), "CUSTOMER_ID")->AsInteger(), alone) << "the refresh returns to the saved card";
}

// Leaving the account-number field with a number another customer holds gives a warning but leaves
// the card editable. Leaving the name fields rebuilds INITIALS, and ticking the company box
// switches the names page.
TEST_P(CustomerCard, AnExistingAccountNumberOnlyWarnsAndNamesRebuildTheInitials)
{
    seedCustomer(QStringLiteral("Петров"), QStringLiteral("12"), 0, "101");
    TfrmCustomer *form = open();
    // Keyboard focus only lands in an active window, so the form is shown and waited for before
    // any focus checks.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->actNewCustomer->trigger();
    // The new card puts focus on the account number, and typing goes there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->edAccountNo->hasFocus(); }));
    // Selecting the field's text first means the typed "101" replaces any text the new card
    // already holds, not appends to it.
    form->edAccountNo->selectAll();
    QTest::keyClicks(form->edAccountNo, QStringLiteral("101"));
    // The duplicate check runs when focus leaves the field. The wait below lets the event loop
    // deliver that focus change and the box it raises.
    form->edFirstName->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.requests.isEmpty(); }));
    EXPECT_EQ(lastText(), QStringLiteral("Лицевой счет 101 уже есть в картотеке"));
    EXPECT_EQ(lastType(), mtWarning);
    EXPECT_EQ(customers()->State(), dsInsert) << "the card stays editable";

    // The names are typed as plain Latin letters. Leaving the middle name for the phone builds
    // "I.S." from them, with the same first-letter rule CustomerInitials keeps.
    QTest::keyClicks(form->edFirstName, QStringLiteral("ivan"));
    form->edMidleName->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->edMidleName->hasFocus(); }));
    QTest::keyClicks(form->edMidleName, QStringLiteral("sergeevich"));
    form->edPhone->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->edPhone->hasFocus(); }));
    EXPECT_EQ(field(customers(), "INITIALS")->AsString(), QStringLiteral("I.S."));

    // Enter moves on from a tagged field; on the account number it goes to the surname of a person.
    AppSettings().enterToTab = true;
    form->edAccountNo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->edAccountNo->hasFocus(); }));
    QTest::keyClick(form->edAccountNo, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->edSurname->hasFocus(); }));

    // Ticking "Юр. лицо" shows the company's page and fills the person's empty names with a blank.
    field(customers(), "FIRSTNAME")->Clear();
    // FIRSTNAME was just cleared, so the blank the company tick writes can be observed: an empty
    // name becomes " ", not staying null.
    form->cbIsCompany->SetChecked(true);
    EXPECT_EQ(form->pcPersonCompany->currentWidget(), form->tsCompany);
    EXPECT_EQ(field(customers(), "FIRSTNAME")->AsString(), QStringLiteral(" "));
    form->actCancel->trigger();
}

// Rows that refuse a delete or do not, each against the customer in turn.
TEST_P(CustomerCard, DeletionRefusalsComeInTheirOrder)
{
    // The payment row refers to PAY_DOC 1, and the service-by-fact row refers to tariff 901, so
    // both referenced rows exist before any case inserts.
    exec(QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAY_DOC_NO) values (1, '1')"));
    exec(QStringLiteral("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME) values (901, 'Вызов')"));
    struct Case
    {
        const char *label;
        std::vector<const char *> rows; // %1 is the customer id
        const char *refusal; // empty: the card asks to confirm
    };
    const Case cases[] = {
        { "payments come before discounts",
            { "insert into ZOLT.DISCOUNT_FACTOR (CUSTOMER_ID, DATE_FROM, DATE_TO, FACTOR_VALUE) values (%1, %2, %2, 1)",
                "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, PAY_SUM) values (%1, 1, %1, 5)" },
            "Запись о клиенте удалить нельзя, т.к. были платежи" },
        { "connections come before subscriptions",
            { "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, STATE_SGN) values (%1, %1, 0)",
                "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID) values (%1, %1, %1)" },
            "Запись о клиенте удалить нельзя, т.к. были подключения на абонентские услуги" },
        { "subscriptions", { "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, STATE_SGN) values (%1, %1, 0)" },
            "Запись о клиенте удалить нельзя, т.к. были абонентские услуги" },
        { "one-off services",
            { "insert into ZOLT.SINGLE_SERV (SINGLESERV_ID, CUSTOMER_ID, SERV_DATE) values (%1, %1, %2)" },
            "Запись о клиенте удалить нельзя, т.к. были разовые услуги" },
        { "a discount factor alone",
            { "insert into ZOLT.DISCOUNT_FACTOR (CUSTOMER_ID, DATE_FROM, DATE_TO, FACTOR_VALUE) values (%1, %2, %2, 1)" },
            "Запись о клиенте удалить нельзя, т.к. были скидки" },
        { "services by fact, documents and letters are the database's to judge",
            { "insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_ID, CUSTOMER_SERVICE_ID, SINGLE_SERVICE_TARIF_ID, AMOUNT, "
              "SERVICE_DATE, PUT_TIME) values (%1, 1, 901, 10, %2, %2)",
                "insert into ZOLT.CUST_DOC (CUST_DOC_ID, CUSTOMER_ID, DOC_DATE) values (%1, %1, %2)",
                "insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, LETTERTYPEID) values (%1, 1, 0)" },
            "" },
    };
    // Incremented per case, giving each seeded customer a different flat number.
    int flat = 1;
    std::vector<int> ids;
    for (const Case &c : cases) {
        // The label, cut to 30 characters, becomes the surname, so each seeded row can be told
        // apart.
        const int id = seedCustomer(QString::fromUtf8(c.label).left(30), QString::number(flat++));
        ids.push_back(id);
        for (const char *row : c.rows)
            exec(QString::fromUtf8(row).replace(QStringLiteral("%1"), QString::number(id)).replace(QStringLiteral("%2"), date(2024, 5, 1)));
    }
    TfrmCustomer *form = open();
    const int before = count(QStringLiteral("select count(*) from ZOLT.CUSTOMER"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        m_messages.requests.clear();
        // Answering No to the confirmation keeps the last customer as well. The final count can
        // then require that no delete went through.
        m_messages.answer(mrNo);
        ASSERT_TRUE(at(ids[i]));
        form->actDelCustomer->trigger();
        // Exactly one box per customer: either the first refusal or the confirmation, never both.
        ASSERT_EQ(m_messages.requests.size(), 1);
        if (*cases[i].refusal) {
            EXPECT_EQ(lastText(), QString::fromUtf8(cases[i].refusal));
            EXPECT_EQ(lastType(), mtWarning);
        } else {
            EXPECT_EQ(lastType(), mtConfirmation) << lastText().toStdString();
        }
    }
    // Refusals and the declined confirmation together left every seeded customer in place.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER")), before);
}

// The card deletes a customer's balance rows before the customer row. When the database refuses
// that last statement, everything must stay, both in the tables and in the list. A customer
// nothing refuses loses its rows and leaves the list.
TEST_P(CustomerCard, ADeleteTheDatabaseRefusesPartWayLeavesEveryRow)
{
    exec(QStringLiteral("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME) values (901, 'Вызов')"));
    // Starting debts 40 and 15 give DEBT_SUM values that can be checked on the list row after the
    // failed delete.
    const int kept = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"), 40);
    const int gone = seedCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"), 15);
    // The rows of the initialisation month and of the month after the open one, as a recalculation writes them.
    for (int id : { kept, gone }) {
        // Two PAY_ACCOUNT months and one TMP_CUST_BALANCE row per customer, so the expected counts
        // below are 2 and 1.
        for (int month : { 6, 7 })
            exec(QStringLiteral("insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE, DEBT_SUM) values (%1, %2, 20)")
                     .arg(id)
                     .arg(date(2024, month, 1)));
        exec(QStringLiteral("insert into ZOLT.TMP_CUST_BALANCE (TMP_CUST_BALANCE_ID, CUSTOMER_ID, GROUP_ID) "
                            "values (%1, %1, 1)")
                 .arg(id));
    }
    // The service by fact is the customer's row the database will not orphan: the customer's own delete, the
    // last statement, fails after the balance rows went.
    exec(QStringLiteral("insert into ZOLT.CUSTOMER_SERVICE (CUSTOMER_ID, CUSTOMER_SERVICE_ID, SINGLE_SERVICE_TARIF_ID, "
                        "AMOUNT, SERVICE_DATE, PUT_TIME) values (%1, 1, 901, 10, %2, %2)")
             .arg(kept)
             .arg(date(2024, 5, 1)));
    // The embedded engine keeps no foreign keys added after its tables were made: a trigger refuses there.
    if (GetParam() == TestEngine::SQLite)
        exec(QStringLiteral("create trigger ZOLT.TR_CUSTOMER_SERVICE_KEEPS_CUSTOMER before delete on CUSTOMER "
                            "when exists (select 1 from CUSTOMER_SERVICE S where S.CUSTOMER_ID = old.CUSTOMER_ID) "
                            "begin select raise(abort, 'FK_CUSTOMER_SERVICE_TO_CUSTOMER'); end"));
    TfrmCustomer *form = open();
    // Counts one customer's rows in the named table. The table name is spliced into the query
    // text.
    auto rows = [this](const char *table, int id) {
        return count(QStringLiteral("select count(*) from ZOLT.%1 where CUSTOMER_ID = %2")
                         .arg(QString::fromLatin1(table))
                         .arg(id));
    };

    ASSERT_TRUE(at(kept));
    m_messages.answer(mrYes);
    form->actDelCustomer->trigger();
    // Two boxes: the confirmation answered Yes, then the update error. lastType and lastText are
    // therefore those of the error.
    ASSERT_EQ(m_messages.requests.size(), 2);
    EXPECT_EQ(lastType(), mtError);
    EXPECT_TRUE(lastText().contains(QStringLiteral("Ошибка обновления - cdsCustomer"))) << lastText().toStdString();
    EXPECT_EQ(rows("CUSTOMER", kept), 1);
    // Both balance months are back, because the balance deletes that ran before the refused
    // statement were not kept.
    EXPECT_EQ(rows("PAY_ACCOUNT", kept), 2);
    EXPECT_EQ(rows("TMP_CUST_BALANCE", kept), 1);
    EXPECT_TRUE(at(kept)) << "the list keeps the customer";
    // The list row still shows the seeded 40, so the cached row was not left changed by the failed
    // delete.
    EXPECT_EQ(field(customers(), "DEBT_SUM")->AsFloat(), 40.0);

    // A delete nothing refuses takes the customer and its balance rows together.
    m_messages.requests.clear();
    ASSERT_TRUE(at(gone));
    m_messages.answer(mrYes);
    form->actDelCustomer->trigger();
    // Only the confirmation: a delete nothing refuses raises no second box.
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(lastType(), mtConfirmation);
    EXPECT_EQ(rows("CUSTOMER", gone), 0);
    EXPECT_EQ(rows("PAY_ACCOUNT", gone), 0);
    EXPECT_EQ(rows("TMP_CUST_BALANCE", gone), 0);
    EXPECT_FALSE(at(gone));
    // The successful delete touched only the deleted customer's balance rows.
    EXPECT_EQ(rows("PAY_ACCOUNT", kept), 2) << "nobody else's rows";
}

// Storing a service by fact adds its price to the customer's committed debt at once: 100 + 30 =
// 130. Deleting it takes 30 off again. The customer queued for recalculation is cleared by the
// refresh, and a cancelled delete changes nothing.
TEST_P(CustomerCard, ServicesByFactMoveTheDebtAtOnceAndQueueTheCustomer)
{
    // After the delete and insert, tariff 901 at price 30 is the only tariff row.
    exec(QStringLiteral("delete from ZOLT.SINGLE_SERVICE_TARIF"));
    exec(QStringLiteral("insert into ZOLT.SINGLE_SERVICE_TARIF (SINGLE_SERVICE_TARIF_ID, SERVICE_NAME, PRICE) "
                        "values (901, 'Вызов', 30)"));
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"), 100);
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsSingleService);
    TDataSet *services = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleService"));
    ASSERT_TRUE(services->Active()) << "the page opens its rows";

    // The customer's debt as committed once the service is stored, before the card recalculates anything.
    QList<double> posted;
    // Each call reads DEBT_SUM back from the table, so it captures the committed value, not what
    // the dataset shows.
    const auto debt = [&](TDataSet *) {
        posted << seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(id)).toDouble();
    };
    // Hooked onto both events, so inserting and deleting a service each append one reading to
    // posted.
    services->AfterPost.add(debt);
    services->AfterDelete.add(debt);

    // The navigator's insert opens the dialog; stored with "Готово", its 30 are charged before any recalculation.
    m_dm->SetWorkDate(QDate(2024, 6, 3));
    // Whatever modal window opens gets its btnOk clicked. The answer fails if that window has no
    // such button.
    tarvik::test::ModalAnswer dialog([] { return QApplication::activeModalWidget() != nullptr; }, [] {
        auto *b = QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("btnOk"));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    });
    form->navSingleService->BtnClick(nbInsert);
    ASSERT_TRUE(dialog.ran());
    // count() reads the summed amount here: the one stored service carries the tariff price, 30.
    ASSERT_EQ(count(QStringLiteral("select sum(AMOUNT) from ZOLT.CUSTOMER_SERVICE where CUSTOMER_ID = %1").arg(id)), 30);
    ASSERT_EQ(posted.size(), 1);
    // The debt was already 100 + 30 when the row was posted, before any recalculation ran.
    EXPECT_EQ(posted[0], 130.0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")), 0)
        << "the refresh recalculated the queued customer";
    const double recalculated = seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(id))
                                    .toDouble();
    // Recalculating the queued customer gives the same 130: starting debt 100 plus the service.
    EXPECT_EQ(recalculated, 130.0) << "the queued month was recalculated: the service on top of the starting debt";
    EXPECT_TRUE(services->Active());
    EXPECT_EQ(services->RecordCount(), 1);

    // Deleting it takes its amount back at once, after the navigator's confirmation.
    posted.clear();
    m_messages.answer(mrOk);
    form->navSingleService->BtnClick(nbDelete);
    ASSERT_EQ(posted.size(), 1);
    // The delete takes the service amount back off the recalculated debt: 130 - 30 = 100.
    EXPECT_EQ(posted[0], recalculated - 30);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SERVICE")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")), 0);

    // A cancelled confirmation changes nothing.
    posted.clear();
    // Cancelling the navigator's confirmation means no delete happened, so the hooks never fired.
    m_messages.answer(mrCancel);
    form->navSingleService->BtnClick(nbDelete);
    EXPECT_TRUE(posted.isEmpty());
}

// On an empty list, the actions that need a customer are disabled and only the documents page is
// enabled. After one customer is saved everything opens up. Then the checks run through the detail
// pages' datasets, the smart-card page's dependence on useCAS, and the web password length.
TEST_P(CustomerCard, ButtonsAndPagesFollowTheRowsAndTheSettings)
{
    TfrmCustomer *form = open();
    ASSERT_TRUE(customers()->Active());
    ASSERT_TRUE(customers()->IsEmpty());
    // A page counts as enabled when its tab is.
    auto pageEnabled = [form](QWidget *page) { return form->pcAddInfo->isTabEnabled(form->pcAddInfo->indexOf(page)); };
    for (QAction *action : { form->actEditCustomer, form->actDelCustomer, form->actShowCustomerBalance,
             form->actPrintLetter, form->actPrintCustomersReport, form->actRecalcDebt, form->actAppendSmartCard })
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    for (QWidget *page : { form->tsSubscrServ, form->tsSingleService, form->tsSingleServ, form->tsDiscFactor,
             form->tsPayments, form->tsCalc, form->tsLetters })
        EXPECT_FALSE(pageEnabled(page)) << page->objectName().toStdString();
    EXPECT_TRUE(pageEnabled(form->tsDocs));
    // With useCAS off, the smart-card tab is hidden, not just disabled.
    EXPECT_FALSE(form->pcAddInfo->isTabVisible(form->pcAddInfo->indexOf(form->tsSmartCards))) << "useCAS is off";

    // A customer comes: everything opens up.
    form->actNewCustomer->trigger();
    field(customers(), "SURNAME")->SetValue(QStringLiteral("Петров"));
    field(customers(), "HOUSE_ID")->SetValue(HouseId);
    field(customers(), "FLAT_NO")->SetValue(QStringLiteral("1"));
    {
        // Kept in its own block so the object is released right after this save, before the checks
        // on the list.
        const auto connecting = cancelConnecting();
        form->actApply->trigger();
    }
    ASSERT_FALSE(customers()->IsEmpty());
    for (QAction *action : { form->actNewCustomer, form->actEditCustomer, form->actDelCustomer,
             form->actShowCustomerBalance, form->actPrintLetter, form->actPrintCustomersReport, form->actRecalcDebt })
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(pageEnabled(form->tsPayments));
    EXPECT_EQ(form->actNewCustomer->toolTip(), QStringLiteral("Добавить нового абонента"));

    // Each page opens its rows only while it is shown; the cash order needs a payment.
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsDiscFactor);
    // The discounts page uses a client dataset and the payments page a server one. Each is looked
    // up by name on the customer data module.
    TDataSet *discounts = m_cust->ClientDataSet(QStringLiteral("cdsCustDiscFactor"));
    TDataSet *payments = m_cust->ServerDataSet(QStringLiteral("odsCustPayment"));
    EXPECT_TRUE(discounts->Active());
    // Only the shown page's dataset is open. The payments dataset stays closed until its page is
    // chosen.
    EXPECT_FALSE(payments->Active());
    form->pcAddInfo->setCurrentWidget(form->tsPayments);
    EXPECT_FALSE(discounts->Active());
    EXPECT_TRUE(payments->Active());
    // The cash order action stays disabled while the open payments dataset has no rows.
    EXPECT_FALSE(form->actPrintPaymentKO1->isEnabled()) << "no payments";
    form->pcAddInfo->setCurrentWidget(form->tsInfo);
    EXPECT_FALSE(payments->Active());

    // Cycling the pages steps over the smart-card page while it is hidden.
    form->pcAddInfo->setCurrentWidget(form->tsDocs);
    // From the documents page, the next-page action lands on the satellite monitoring page while
    // the smart-card page is hidden.
    form->actNextPageCopy->trigger();
    EXPECT_EQ(form->pcAddInfo->currentWidget(), form->tsVoyager);
    form->pcAddInfo->setCurrentWidget(form->tsInfo);

    // The smart-card page exists with the CAS setting only.
    AppSettings().useCAS = true;
    // The setting is only re-read by CheckBtns, which is why it is called after each change of
    // useCAS.
    form->CheckBtns();
    EXPECT_TRUE(form->pcAddInfo->isTabVisible(form->pcAddInfo->indexOf(form->tsSmartCards)));
    AppSettings().useCAS = false;
    form->CheckBtns();
    EXPECT_FALSE(form->pcAddInfo->isTabVisible(form->pcAddInfo->indexOf(form->tsSmartCards)));

    // The web password wants three characters.
    form->edWebPassword->setText(QStringLiteral("ab"));
    EXPECT_FALSE(form->actSetWebPassword->isEnabled());
    form->edWebPassword->setText(QStringLiteral("abc"));
    EXPECT_TRUE(form->actSetWebPassword->isEnabled());
}

// Counts the events of the given types that a widget receives while it lives.
class EventTally : public QObject
{
public:
    // Records only the listed types. Any other event passes through uncounted.
    EventTally(QWidget *watched, std::initializer_list<QEvent::Type> types)
        : m_types(types)
    {
        watched->installEventFilter(this);
    }
    // value() returns 0 for a type never seen, so an untouched tally reads 0.
    int count(QEvent::Type type) const { return m_counts.value(type); }
    void reset() { m_counts.clear(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_types.contains(event->type()))
            ++m_counts[event->type()];
        // Returning false lets every event reach the watched widget, so counting never changes its
        // behaviour.
        return false;
    }

private:
    QList<QEvent::Type> m_types;
    QHash<QEvent::Type, int> m_counts;
};

// Moving to the next customer must redraw the card's fields with the new customer. Since the tab
// states stay the same, the tab bar must get no paint and the tab widget no layout request.
TEST_P(CustomerCard, AMoveInTheListLeavesTheCardsTabsAsTheyAre)
{
    seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    seedCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"));
    TfrmCustomer *form = open();
    // A fixed size, so the tab bar is laid out once at a known width before counting starts.
    form->resize(900, 560);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTabBar *tabs = form->pcAddInfo->tabBar();
    EventTally tabBar(tabs, { QEvent::Paint });
    EventTally tabWidget(form->pcAddInfo, { QEvent::LayoutRequest });
    form->actPnlClientInfoStatus->trigger();
    // The first paint shows the tab bar is on screen. Counts taken before that would say nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabBar.count(QEvent::Paint) > 0; })) << "the card is shown";
    // Drains pending events so the move to First and its repaints are done before the counters are
    // reset.
    QCoreApplication::processEvents();
    customers()->First();
    QCoreApplication::processEvents();
    const QString first = form->findChild<TDBEditEh *>(QStringLiteral("edSURNAME"))->Text();

    // The next customer's card: the same tab states, so the tab bar is neither laid out nor painted again;
    // the page shows the new customer.
    tabBar.reset();
    tabWidget.reset();
    customers()->Next();
    QCoreApplication::processEvents();
    EXPECT_NE(form->findChild<TDBEditEh *>(QStringLiteral("edSURNAME"))->Text(), first);
    EXPECT_EQ(tabBar.count(QEvent::Paint), 0);
    EXPECT_EQ(tabWidget.count(QEvent::LayoutRequest), 0);
    EXPECT_FALSE(form->pcAddInfo->isTabVisible(form->pcAddInfo->indexOf(form->tsSmartCards)));
    EXPECT_TRUE(form->pcAddInfo->isTabEnabled(form->pcAddInfo->indexOf(form->tsPayments)));
}

// Letters show their type by name through the L_LetterType lookup. The types dataset opens and
// closes together with the letters: when the page is left, when it is shown again, and when the
// window is closed while the page is up.
TEST_P(CustomerCard, TheLettersPageNamesTheTypesAndItsClosingClosesThem)
{
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("3"));
    exec(QStringLiteral("insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, LETTERTYPEID, CUSTLETTERDATE) "
                        "values (%1, 1, 3, %2)")
             .arg(id)
             .arg(date(2024, 2, 1)));
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    TDataSet *types = m_dmr->odsLetterType();
    TDataSet *letters = m_cust->ClientDataSet(QStringLiteral("cdsCustLetter"));
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsLetters);
    ASSERT_TRUE(letters->Active());
    EXPECT_TRUE(types->Active());
    ASSERT_EQ(letters->RecordCount(), 1);
    // Type 3 resolves through the types dataset to the name shown, which needs that dataset open.
    EXPECT_EQ(field(letters, "L_LetterType")->AsString(), QStringLiteral("Исковое заявление"));
    auto *grid = form->findChild<TKyv_DBGridEh *>(QStringLiteral("dbgLetters"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Columns()[1]->Title().Caption(), QStringLiteral("Тип"));
    // Column 1 of the grid shows the looked-up name, not LETTERTYPEID.
    EXPECT_EQ(grid->Columns()[1]->GetColumnDisplayText(), QStringLiteral("Исковое заявление")) << "the name, not the id";

    // Leaving the page closes its letters and the types with them; coming back reads both again.
    form->pcAddInfo->setCurrentWidget(form->tsInfo);
    EXPECT_FALSE(letters->Active());
    EXPECT_FALSE(types->Active());
    form->pcAddInfo->setCurrentWidget(form->tsLetters);
    // Returning to the page reopens the types dataset as well, so the lookup resolves again.
    ASSERT_TRUE(types->Active());
    EXPECT_EQ(field(letters, "L_LetterType")->AsString(), QStringLiteral("Исковое заявление"));

    // Closing the list while the page is shown closes them as well.
    form->close();
    EXPECT_FALSE(letters->Active());
    EXPECT_FALSE(types->Active());
}

// With no customer, the payment and ticket actions each say so in one box with only a Yes button.
// With a customer, the smart-card action points to the CAS settings, and the satellite monitoring
// page reports that it is off.
TEST_P(CustomerCard, ActionsThatNeedACustomerOrASettingSayWhy)
{
    TfrmCustomer *form = open();
    ASSERT_TRUE(customers()->IsEmpty());
    for (QAction *action : { form->actCustomerPayment, form->actNewTicket }) {
        m_messages.requests.clear();
        action->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1) << action->objectName().toStdString();
        EXPECT_EQ(lastText(), QStringLiteral("Не выбран клиент"));
        EXPECT_EQ(m_messages.requests[0].buttons, TMsgDlgButtons(mbYes));
    }

    seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    // The refresh reads the customer seeded after the list was opened.
    form->actRefreshCustomer->trigger();
    ASSERT_FALSE(customers()->IsEmpty()) << "the refresh of the empty list reads the new customer";
    m_messages.requests.clear();
    form->actAppendSmartCard->trigger();
    EXPECT_EQ(lastText(), QStringLiteral("Для работы с CAS требуется настроить параметры CAS сервера\rСм. меню "
                                         "\"Сервис->Настройка Конфигурации->CAS\""));
    EXPECT_EQ(lastType(), mtInformation);

    m_messages.requests.clear();
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsVoyager);
    EXPECT_EQ(lastText(), QStringLiteral("Система спутникового мониторинга отключена"));
    EXPECT_EQ(form->lblVoyagerStatus->text(), QStringLiteral("Не найден"));
}

// The guide is answered with card 7 located. The card is then linked to the customer as main card,
// and the smart-card page reads it back.
TEST_P(CustomerCard, ASmartCardPickedInTheGuideBecomesTheCustomersMainCard)
{
    exec(QStringLiteral("insert into ZOLT.DTV_PROVIDER (DTV_PROVIDER_ID, PROVIDER_NAME, CAS_CODE) values (3, 'TV', 'A')"));
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE, DTV_PROVIDER_ID) "
                        "values (7, '123', 0, 3)"));
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    AppSettings().useCAS = true;
    // useCAS is set before the guides are registered and the form is built, so the smart-card page
    // and guide are available.
    RegisterSmartCardGuides();
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsSmartCards);
    TDataSet *cards = m_cust->ClientDataSet(QStringLiteral("cdsCustSmartCards"));
    ASSERT_TRUE(cards->Active());
    ASSERT_TRUE(cards->IsEmpty());

    tarvik::test::ModalAnswer guide([] { return tarvik::test::activeModal<TfrmGuide>() != nullptr; }, [] {
        TfrmGuide *g = tarvik::test::activeModal<TfrmGuide>();
        EXPECT_TRUE(g->L->Locate(QStringLiteral("SMARTCARD_ID"), 7));
        g->actMrOk->trigger();
        if (g->isVisible())
            g->reject();
    });
    form->navSmartCards->BtnClick(nbInsert);
    ASSERT_TRUE(guide.ran());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = %1 and "
                                   "SMARTCARD_ID = 7 and IS_MAIN = 1")
                        .arg(id)),
        1);
    // The page dataset is open again after the insert and holds the new link.
    ASSERT_TRUE(cards->Active());
    EXPECT_EQ(cards->RecordCount(), 1) << "the page reads the card";
}

// The card's customer, or the free card picked, is deleted on another workplace while the smart cards guide is open:
// the card is not linked, and the box says which is gone, instead of the page coming back without it and without a
// word, or of the card being called linked to something.
TEST_P(CustomerCard, ASmartCardPickedForACustomerOrACardDeletedMeanwhileIsRefusedWithTheReason)
{
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (7, '123', 0)"));
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (8, '124', 0)"));
    const int petrov = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    const int sidorov = seedCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"), 0, "2002");
    AppSettings().useCAS = true;
    RegisterSmartCardGuides();
    TfrmCustomer *form = open();
    const struct
    {
        const char *what;
        int customer, card;
        bool customerDeleted; // else the card
        const char *said;
    } cases[] = {
        { "the customer", petrov, 7, true,
            "Смарткарта не добавлена: Клиента нет в картотеке: его запись удалена на другом рабочем месте" },
        { "the card", sidorov, 8, false,
            "Смарткарта не добавлена: Смарткарты нет в справочнике: её запись удалена на другом рабочем месте" },
    };
    // For each case, the card is located, the guide is opened, and while it is open the second
    // connection deletes either the customer or the card. Ok must then give the reason and link
    // nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(at(c.customer));
        // c is captured by value, and the lambda runs inside the guide's modal loop while
        // appendSmartCard waits.
        appendSmartCard(form, [this, c](TfrmGuide *g) {
            EXPECT_TRUE(g->L->Locate(QStringLiteral("SMARTCARD_ID"), c.card));
            if (c.customerDeleted) {
                // The second data module deletes the customer. Its last command error is streamed
                // if the delete reports failure.
                EXPECT_TRUE(m_other->DeleteCustomer(c.customer)) << m_other->LastCommandError().toStdString();
            } else {
                m_other->dbConnection()->Execute(
                    QStringLiteral("delete from ZOLT.SMARTCARD where SMARTCARD_ID = %1").arg(c.card));
                m_other->CommitWork();
            }
        });
        EXPECT_EQ(lastText().toStdString(), c.said);
        EXPECT_EQ(lastType(), mtError);
        // No link exists for either case: the refused append left CUSTOMER_SMARTCARDS empty.
        EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS")), 0);
    }
}

// The guide listed the card free; another workplace gave it to its customer before "Ok", or the operator moved on to
// a card someone holds once "Ok" was offered.
TEST_P(CustomerCard, ASmartCardAnotherCustomerHoldsIsNotGivenASecondOne)
{
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (7, '123', 0)"));
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (8, '124', 0)"));
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (9, '125', 0)"));
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    const int other = seedCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"), 0, "2002");
    // Card 8 is made the main card of the other customer and committed before the form opens, so
    // the guide lists it as held from the start.
    ASSERT_TRUE(m_other->SetCustMainSmartCard(other, 8));
    m_other->CommitWork();
    AppSettings().useCAS = true;
    RegisterSmartCardGuides();
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    const struct
    {
        const char *what;
        int card;
        bool givenMeanwhile;
    } cases[] = { { "given meanwhile", 7, true }, { "held already", 8, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        appendSmartCard(form, [this, c, other](TfrmGuide *g) {
            // Card 9 is free, and Ok must be enabled on it. This shows the refusal comes from
            // checking the chosen card on Ok, not from a disabled button.
            EXPECT_TRUE(g->L->Locate(QStringLiteral("SMARTCARD_ID"), 9));
            EXPECT_TRUE(g->actMrOk->isEnabled());
            // Card 7 is given away only after the guide has listed it as free, through a
            // connection the form does not share.
            if (c.givenMeanwhile) {
                EXPECT_TRUE(m_other->SetCustMainSmartCard(other, 7));
                m_other->CommitWork();
            }
            // The guide is left on the card this case is about. Ok is pressed on it by
            // appendSmartCard.
            EXPECT_TRUE(g->L->Locate(QStringLiteral("SMARTCARD_ID"), c.card));
        });
        EXPECT_EQ(lastText(),
            QStringLiteral("Смарткарта не добавлена: Смарткарта № %1 уже выдана другому клиенту (лицевой счет %2)")
                .arg(c.card == 7 ? QStringLiteral("123") : QStringLiteral("124"), QStringLiteral("2002")));
        EXPECT_EQ(lastType(), mtError);
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = %1").arg(id)), 0);
    }
}

TEST_P(CustomerCard, TheHouseIsPickedInTheHousesGuideWhileEditing)
{
    exec(QStringLiteral("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, SUBAREA_ID, HOUSE_NO, Q_PORCH) "
                        "values (8, 3, 5, 0, '16', 1)"));
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    // Builds an answer that locates the given house in the guide and presses Ok. The guide is
    // rejected if it stays open.
    auto pick = [](int house) {
        return tarvik::test::ModalAnswer([] { return tarvik::test::activeModal<TfrmGuide>() != nullptr; }, [house] {
            TfrmGuide *g = tarvik::test::activeModal<TfrmGuide>();
            EXPECT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), house));
            g->actMrOk->trigger();
            if (g->isVisible())
                g->reject();
        });
    };
    {
        auto answer = pick(8);
        form->actSelectHouse->trigger();
        // Before editing, the action opens no guide. The answer goes out of scope at the end of
        // this block without having run.
        EXPECT_FALSE(answer.ran()) << "only while the card is edited";
    }
    form->actEditCustomer->trigger();
    auto answer = pick(8);
    form->actSelectHouse->trigger();
    ASSERT_TRUE(answer.ran());
    // The pick writes HOUSE_ID into the record being edited. Apply then stores it, as the count
    // below reads back.
    EXPECT_EQ(field(customers(), "HOUSE_ID")->AsInteger(), 8);
    form->actApply->trigger();
    EXPECT_EQ(count(QStringLiteral("select HOUSE_ID from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(id)), 8);
}

// The dialog fills DOC_NAME on the documents dataset itself and clicks its Ok. The page's dataset
// is reopened with the new row, and the customer cursor stays put. Delete happens only when the
// navigator's question is answered Ok.
TEST_P(CustomerCard, DocumentsAreAddedThroughTheirDialogAndDeletedAfterTheQuestion)
{
    const int id = seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    TfrmCustomer *form = open();
    ASSERT_TRUE(at(id));
    form->actPnlClientInfoStatus->trigger();
    form->pcAddInfo->setCurrentWidget(form->tsDocs);
    TDataSet *docs = m_cust->ClientDataSet(QStringLiteral("cdsCustDoc"));
    ASSERT_TRUE(docs->Active());
    // docs is captured by pointer. The dialog edits the dataset's current record before Ok is
    // clicked.
    tarvik::test::ModalAnswer dialog([] { return QApplication::activeModalWidget() != nullptr; }, [docs] {
        docs->FieldByName(QStringLiteral("DOC_NAME"))->SetValue(QStringLiteral("Договор"));
        auto *b = QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("btnOk"));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    });
    form->navDocs->BtnClick(nbInsert);
    ASSERT_TRUE(dialog.ran());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUST_DOC where CUSTOMER_ID = %1").arg(id)), 1);
    ASSERT_TRUE(docs->Active()) << "reopened";
    EXPECT_EQ(docs->RecordCount(), 1);
    // Reopening the documents left the customers cursor on the same customer.
    EXPECT_EQ(field(customers(), "CUSTOMER_ID")->AsInteger(), id);

    m_messages.answer(mrCancel);
    form->navDocs->BtnClick(nbDelete);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUST_DOC")), 1) << "the question was answered No";
    m_messages.answer(mrOk);
    form->navDocs->BtnClick(nbDelete);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUST_DOC")), 0);
    EXPECT_TRUE(docs->Active());
}

// A saved new customer starts connecting only with useCAS off. That case shows one box from
// connecting, and the case with useCAS on shows none. Both customers are stored.
TEST_P(CustomerCard, ANewCustomerStartsConnectingOnlyWithoutTheCasSetting)
{
    TfrmCustomer *form = open();
    for (const bool cas : { true, false }) {
        SCOPED_TRACE(cas ? "useCAS on" : "useCAS off");
        AppSettings().useCAS = cas;
        m_messages.requests.clear();
        form->actNewCustomer->trigger();
        field(customers(), "SURNAME")->SetValue(QStringLiteral("Петров"));
        field(customers(), "HOUSE_ID")->SetValue(HouseId);
        // Different flats keep the second new customer from being refused as a duplicate address.
        field(customers(), "FLAT_NO")->SetValue(cas ? QStringLiteral("1") : QStringLiteral("2"));
        const auto connecting = cancelConnecting();
        form->actApply->trigger();
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
        // Connecting has nothing to offer in this fixture and says so: that it speaks is that it started.
        EXPECT_EQ(m_messages.requests.size(), cas ? 0 : 1) << lastText().toStdString();
    }
    // Both passes stored a customer, whatever the setting.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER")), 2);
}

// Return moves focus only from tagged fields and only while enterToTab is on. The last part checks
// that a typed comma becomes a point in the account number and in the external code.
TEST_P(CustomerCard, EnterMovesOnFromTheTaggedFieldsOnlyWithTheSetting)
{
    seedCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
    TfrmCustomer *form = open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->actEditCustomer->trigger();
    struct Case
    {
        const char *label;
        QWidget *from;
        bool enterToTab, moves;
    };
    const Case cases[] = {
        { "a phone (9) moves on", form->edPhone, true, true },
        { "a flat (12) moves on", form->edFlatNo, true, true },
        { "a first name (4) moves on", form->edFirstName, true, true },
        { "a notice (13) keeps the key", form->edNotice, true, false },
        { "without the setting nothing moves", form->edPhone, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        AppSettings().enterToTab = c.enterToTab;
        c.from->setFocus();
        // Waiting for focus makes sure the key goes to the intended field.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }));
        QTest::keyClick(c.from, Qt::Key_Return);
        // A move is awaited, since focus can change after the key event is processed. A kept key
        // is checked at once.
        if (c.moves)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !c.from->hasFocus(); }));
        else
            EXPECT_TRUE(c.from->hasFocus());
    }

    // A comma typed into the account number or the external code is a point.
    for (TDBEditEh *edit : { form->edAccountNo, form->edRefNo }) {
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1,5"));
        // "1,5" typed into the field reads back as "1.5".
        EXPECT_EQ(edit->text(), QStringLiteral("1.5")) << edit->objectName().toStdString();
    }
    form->actCancel->trigger();
}

// Shows the seeded customer's card in edit mode with a phone typed. On SQLite only, it saves the
// picture at 900×560, then checks the field texts the picture would show.
TEST_P(CustomerCard, Screenshot)
{
    seedCustomer(QStringLiteral("Петров"), QStringLiteral("12"), 35.5, "101");
    TfrmCustomer *form = open();
    form->actEditCustomer->trigger();
    field(customers(), "PHONE_NO")->SetValue(QStringLiteral("8 0152 44-12-12"));
    if (GetParam() == TestEngine::SQLite)
        tarvik::test::SaveScreenshot(form, QStringLiteral("accounts-customers-card"), QSize(900, 560));
    // The picture: the card of the customer being edited, with the phone typed and the address chosen.
    EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
    const QStringList shown = { form->edAccountNo->Text(), form->edSurname->Text(), form->cbStreet->Text(),
        form->cbHouseNo->Text(), form->edFlatNo->Text(), form->edPhone->Text(), form->edDebt->Text() };
    // Account, surname, street, house, flat, phone and debt, joined with '|'. The debt shows the
    // seeded 35.5.
    EXPECT_EQ(
        shown.join(QLatin1Char('|')), QStringLiteral("101|Петров|Лесная 14  (Гродно)|14|12|8 0152 44-12-12|35.5"));
    form->actCancel->trigger();
}

// Every TEST_P above runs once per engine, with engineName naming each instance. The initials case
// is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Customer, CustomerCard, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
    engineName);

} // namespace
