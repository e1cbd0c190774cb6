// The customer filter window and the list's filter actions, driven as a user drives them, on both engines.
#include "CustomerWindowFixture.h"
#include "DBLookupEh.h"
#include "Guard.h"
#include "MemTable.h"
#include "ModalAnswer.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "dmuRDM.h"
#include "frmuCustFilterOptions.h"
#include "frmuCustomer.h"
#include "uSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using tarvik::test::ModalAnswer;

// 101 owes and is connected; 102 was cut off on request and owes nothing; 104 was cut off for debt and got no
// letter; 105 was cut off for debt but got a letter in February; 106's contract has ended.
class CustomerFilterWindow : public CustomerWindowFixture
{
protected:
    // Seeds the five customers described above into house 7 and the letter for 105, commits them,
    // then makes the list window and sends it AMRunQuery, so every test starts with the list
    // already queried.
    void SetUp() override
    {
        CustomerWindowFixture::SetUp();
        // An assertion that failed in the base setup leaves no connection to seed through, so the
        // rest is skipped.
        if (HasFatalFailure())
            return;
        // QString::arg fills the lowest-numbered marker first, and every copy of it. So the id
        // fills both CUSTOMER_ID and ACCOUNT_NO, and the debt fills both START_DEBT_SUM and
        // DEBT_SUM. For 101 the values become (101, '101', 7, '1', 10.5, 10.5, 1, the far contract
        // end, 0, 0, 1).
        const char *insert
            = "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, START_DEBT_SUM, DEBT_SUM, "
              "CUST_STATE, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (%1, '%1', 7, '%2', %3, %3, %4, '%5', "
              "0, 0, 1)";
        // Debts are kept as text so they reach the statement exactly as written. Only 106 has a
        // contract end in the past, which keeps it out of the list whenever the live-contract
        // condition applies.
        const struct
        {
            int id;
            const char *flat;
            const char *debt;
            int state;
            const char *validTo;
        } rows[] = {
            { 101, "1", "10.5", 1, "4712-12-31 00:00:00" },
            { 102, "2", "0", 5, "4712-12-31 00:00:00" },
            { 104, "4", "100", 6, "4712-12-31 00:00:00" },
            { 105, "5", "20", 6, "4712-12-31 00:00:00" },
            { 106, "6", "50", 6, "2001-01-01 00:00:00" },
        };
        // The second arg call passes flat and debt together, filling %2 and %3 in one step before
        // state and contract end fill %4 and %5.
        for (const auto &r : rows)
            ExecuteSeed(*m_dmr->dbConnection(), QString::fromLatin1(insert)
                                               .arg(r.id)
                                               .arg(QString::fromLatin1(r.flat), QString::fromLatin1(r.debt))
                                               .arg(r.state)
                                               .arg(QString::fromLatin1(r.validTo)));
        // Only 105 gets a letter, which is what sets it apart from 104 in the
        // debtors-without-letters preset.
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, "
                           "LETTERTYPEID, CUSTLETTERDATE) values (105, 1, 1, '2024-02-01 00:00:00')"));
        // The seed is committed before the window is made, so the window's query runs over
        // committed rows.
        m_dmr->CommitWork();
        m_form = std::make_unique<TfrmCustomer>();
        // Before any filter the query lists 101, 102, 104 and 105; 106 is left out because its
        // contract has ended.
        SendMessage(m_form.get(), AMRunQuery);
    }
    // The window is destroyed before the base fixture releases the data modules it was made over.
    void TearDown() override
    {
        m_form.reset();
        CustomerWindowFixture::TearDown();
    }

    // The condition text the filter put into the customer query's where_str substitution; the
    // tests compare it verbatim.
    QString whereStr() const { return customers()->SubstitutionByName(QStringLiteral("where_str"))->Value; }
    // Reads a field of mdTempCFG, the in-memory record that holds the filter's settings and that
    // the window edits.
    QVariant setting(const char *name) const
    {
        return m_dm->mdTempCFG()->FieldByName(QString::fromLatin1(name))->Value();
    }

    // Builds an answer whose check is that the filter window is the active modal window, and whose
    // action receives that window. It is built before the action that opens the window, and its
    // action runs while the window is shown.
    static ModalAnswer onFilter(std::function<void(TfrmCustFilterOptions *)> act)
    {
        return ModalAnswer([] { return tarvik::test::activeModal<TfrmCustFilterOptions>() != nullptr; },
            [act] { act(tarvik::test::activeModal<TfrmCustFilterOptions>()); });
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // A check box is pressed near its left edge at mid height, where its indicator is. The
    // widget's centre, on a wide box, can fall past its caption and outside the area that toggles
    // it.
    static void click(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }

    // Made in SetUp and reset in TearDown; a test may destroy it and make a new one.
    std::unique_ptr<TfrmCustomer> m_form;
};

// With the debt check and state 6 ticked, 104 (owes 100) and 105 (owes 20) remain. 101 has state 1
// and 102 owes nothing. 106 also owes and is in state 6, but its contract has ended.
TEST_P(CustomerFilterWindow, SettingsChosenInTheWindowSelectTheListsCustomers)
{
    ASSERT_EQ(listed(), (QList<int> { 101, 102, 104, 105 })) << "live contracts only before any filter";
    QString caption;
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        caption = dialog->windowTitle();
        EXPECT_EQ(dialog->cbDebtSign->currentText(), QStringLiteral(">")) << "the record's default comparison";
        EXPECT_FALSE(dialog->cbDoubleAddress->isEnabled());
        click(dialog->cbCheckDebt);
        click(dialog->cbState6);
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")));
    });
    // The answer armed above runs while the window this action opens is shown.
    m_form->actFilter->trigger();
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(caption, QStringLiteral("Параметры фильтра клиентов"));
    EXPECT_TRUE(m_form->actFilterStatus->isChecked());
    EXPECT_EQ(setting("CHECK_DEBT").toInt(), 1);
    EXPECT_EQ(setting("STATE_6").toInt(), 1);
    // The ticked conditions come first, each prefixed by ' and ', and the live-contract condition
    // is appended last.
    EXPECT_EQ(whereStr(), QStringLiteral(" and (C.Debt_Sum > 0) and (C.Cust_State = 6)and (C.Valid_To > sysdate)"));
    EXPECT_EQ(listed(), (QList<int> { 104, 105 }));
    // The street lookup is closed along with the window, while the house number lookup stays open.
    EXPECT_FALSE(m_cust->ClientDataSet(QStringLiteral("cdsCustFiltStreetLookup"))->Active())
        << "closed with the window";
    EXPECT_TRUE(m_cust->ClientDataSet(QStringLiteral("cdsCustFiltHouseNoLookup"))->Active()) << "kept for the builder";

    // The switch off lists every live contract again; on again, the same settings apply.
    m_form->actFilterStatus->trigger();
    EXPECT_FALSE(m_form->actFilterStatus->isChecked());
    // With the switch off, only the live-contract condition is left in the query.
    EXPECT_EQ(whereStr(), QStringLiteral("and (C.Valid_To > sysdate)"));
    EXPECT_EQ(listed(), (QList<int> { 101, 102, 104, 105 }));
    // Turning the switch on again reuses the settings still held in the record, without opening
    // the window.
    m_form->actFilterStatus->trigger();
    EXPECT_EQ(listed(), (QList<int> { 104, 105 }));
}

// Cancel leaves the edit in the record but applies none of it. The switch ends unchecked and the
// query keeps only the live-contract condition.
TEST_P(CustomerFilterWindow, CancelTurnsTheSwitchOffAndKeepsWhatWasEdited)
{
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        click(dialog->cbCheckDebt);
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")));
    });
    m_form->actFilter->trigger();
    EXPECT_FALSE(m_form->actFilterStatus->isChecked());
    EXPECT_EQ(setting("CHECK_DEBT").toInt(), 1) << "the record keeps the edit";
    EXPECT_EQ(whereStr(), QStringLiteral("and (C.Valid_To > sysdate)"));
    EXPECT_EQ(listed(), (QList<int> { 101, 102, 104, 105 }));
}

// The record is first given a notice flag and a flat number. This shows that the preset starts
// from the window's defaults rather than from what the record held.
TEST_P(CustomerFilterWindow, DebtorsWithoutLettersPresetStartsFromDefaults)
{
    // Settings left from an earlier filter are dropped by the preset.
    TMemTable *record = m_dm->mdTempCFG();
    record->Edit();
    record->FieldByName(QStringLiteral("NOTICE_SGN"))->SetValue(1);
    record->FieldByName(QStringLiteral("FLAT_NO"))->SetValue(QStringLiteral("9"));
    record->Post();
    QVariant dateTo, dateFrom, notice;
    // The preset opens the window with the debt, state 6, second period and both letter boxes
    // ticked, and the notice box clear.
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        EXPECT_TRUE(dialog->cbCheckDebt->isChecked());
        EXPECT_TRUE(dialog->cbState6->isChecked());
        EXPECT_TRUE(dialog->cbPeriod2->isChecked());
        EXPECT_TRUE(dialog->cbCustLetter2->isChecked());
        EXPECT_TRUE(dialog->cbCustLetterNot2->isChecked());
        EXPECT_FALSE(dialog->cbNotice->isChecked());
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")));
    });
    m_form->actFilterNotSend->trigger();
    EXPECT_TRUE(answer.ran());
    // The upper date is filled in and the lower one is left null, so the letter condition covers
    // every letter up to that date. The flat number and the letter type are cleared.
    EXPECT_EQ(setting("DATE_TO2").toDate(), QDate(2024, 6, 20));
    EXPECT_TRUE(isNullValue(setting("DATE_FROM2")));
    EXPECT_TRUE(setting("FLAT_NO").toString().isEmpty());
    EXPECT_EQ(setting("LetterTypeId2").toInt(), 0);
    // 104 is the only customer who owes, is cut off for debt and has no letter. 105's letter falls
    // before the upper date, 101 and 102 are not in state 6, and 106's contract has ended.
    EXPECT_EQ(listed(), (QList<int> { 104 })) << "owes, cut off for debt, no letter up to today";
}

// A ticked state box clears the opposing ones when the focus leaves it, not when it is clicked. So
// the focus is moved between clicks, and the window is made active first so that setFocus takes
// effect.
TEST_P(CustomerFilterWindow, LeavingATickedStateClearsTheOppositeOnes)
{
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        click(dialog->cbState5);
        click(dialog->cbState6);
        dialog->cbState1->setFocus();
        click(dialog->cbState1);
        // Focus changes arrive through the event loop, so each move is waited for before the boxes
        // are checked.
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->cbState1->hasFocus(); }));
        dialog->cbNotice->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->cbNotice->hasFocus(); }));
        // Leaving state 1 cleared states 5 and 6.
        EXPECT_FALSE(dialog->cbState5->isChecked());
        EXPECT_FALSE(dialog->cbState6->isChecked());
        dialog->cbState6->setFocus();
        click(dialog->cbState6);
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->cbState6->hasFocus(); }));
        dialog->cbNotice->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->cbNotice->hasFocus(); }));
        // Leaving state 6 cleared state 1 in turn, so only state 6 reaches the record.
        EXPECT_FALSE(dialog->cbState1->isChecked());
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")));
    });
    m_form->actFilter->trigger();
    EXPECT_EQ(setting("STATE_1").toInt(), 0);
    EXPECT_EQ(setting("STATE_5").toInt(), 0);
    EXPECT_EQ(setting("STATE_6").toInt(), 1);
}

// A second street with one house, number 3, is added in the same locality, beside the fixture's
// street 5 with house 14.
TEST_P(CustomerFilterWindow, TheHouseNumberListFollowsTheChosenStreet)
{
    for (const char *sql : { "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME, STREET_TYPE_ID, "
                             "LOCATION_ID) values (6, '013', 'Садовая', 1, 3)",
             "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (9, 3, 6, '3', 1)" })
        m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
    QStringList houses;
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        TMemTable *record = m_dm->mdTempCFG();
        // Setting the street in the record and then focusing the house box rebuilds the house
        // lookup for that street.
        record->FieldByName(QStringLiteral("STREET_ID"))->SetValue(6);
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        dialog->cbHouseNo->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->cbHouseNo->hasFocus(); }));
        TDataSet *list = m_cust->ClientDataSet(QStringLiteral("cdsCustFiltHouseNoLookup"));
        for (list->First(); !list->Eof(); list->Next())
            houses << list->FieldByName(QStringLiteral("HOUSE_NO"))->AsString();
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")));
    });
    m_form->actFilter->trigger();
    // An empty row for any house comes first, then the street's only house. House 14, on the other
    // street, is not listed.
    EXPECT_EQ(houses.join(QLatin1Char(',')), QStringLiteral(",3")) << "any house, then the street's houses";
}

// The window made in SetUp is destroyed and the list closed, so the next window opens the list
// afresh. This time the setting asks for the filter first.
TEST_P(CustomerFilterWindow, TheListAsksForTheFilterBeforeItFirstOpensWhenTheUserWantsIt)
{
    m_form.reset();
    customers()->Close();
    AppSettings().showCustFilter = true;
    ModalAnswer answer = onFilter([&](TfrmCustFilterOptions *dialog) {
        click(dialog->cbCheckDebt);
        click(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")));
    });
    m_form = std::make_unique<TfrmCustomer>();
    // Running the query shows the filter window before the list is read. With the debt check
    // ticked, 101, 104 and 105 owe, 102 owes nothing and 106 has ended.
    SendMessage(m_form.get(), AMRunQuery);
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(listed(), (QList<int> { 101, 104, 105 }));
}

// Every test runs once per engine, each instance named by engineName.
INSTANTIATE_TEST_SUITE_P(
    Customer, CustomerFilterWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
