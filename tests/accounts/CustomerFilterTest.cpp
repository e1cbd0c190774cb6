// The customer filter: the record's settings against the conditions they build, each run on both engines
// for the customers it lists.
#include "CustomerFixture.h"
#include "MemTable.h"
#include "uCustFilter.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Fixture for the customer filter, run once per engine. SetUp seeds four customers with the
// houses, payments, letters and service history the filter conditions test, then snapshots the
// config record so that each case starts from the same settings.
class CustomerFilter : public CustomerFixture
{
protected:
    void SetUp() override
    {
        CustomerFixture::SetUp();
        // Seeding is skipped when the base fixture failed, since its connection and datasets are
        // missing.
        if (HasFatalFailure())
            return;
        // 101 owes, is connected and has a notice and a payment; 102 lives in a flat holding a quote, was cut
        // off on request and got a letter; 103 in the other house owes nothing, has a short status and was cut off
        // for debt; 104's contract has ended. Each debt is a starting debt (101's less his payment before the
        // initialisation month), which his balances are recalculated from.
        for (const char *sql : {
                 "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')",
                 "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, HOUSE_NO, Q_PORCH) "
                 "values (8, 3, 5, 2, '16', 1)",
                 "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, START_DEBT_SUM, DEBT_SUM, "
                 "CUST_STATE, NOTICE, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (101, '101', 7, '1', 30.5, 10.5, 1, "
                 "'звонить', "
                 "'4712-12-31 00:00:00', 0, 0, 1)",
                 "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, START_DEBT_SUM, DEBT_SUM, "
                 "CUST_STATE, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (102, '102', 7, 'O''Neil', -5, -5, 5, "
                 "'4712-12-31 00:00:00', 0, 0, 1)",
                 "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, DEBT_SUM, CUST_STATE, "
                 "CUST_PROP_DESCR, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (103, '103', 8, '2', 0, 6, 'ВИП', "
                 "'4712-12-31 00:00:00', 0, 0, 1)",
                 "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, START_DEBT_SUM, DEBT_SUM, "
                 "CUST_STATE, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (104, '104', 7, '3', 100, 100, 6, "
                 "'2001-01-01 00:00:00', "
                 "0, 0, 1)",
                 "insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                 "values (1, 1, '1', '2024-03-05 00:00:00', 20)",
                 "insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                 "values (1, 1, 101, -1, '2024-03-05 00:00:00', 20)",
                 "insert into ZOLT.CUSTLETTER (CUSTOMER_ID, CUSTLETTERID, LETTERTYPEID, CUSTLETTERDATE) "
                 "values (102, 1, 2, '2024-02-01 00:00:00')",
                 "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (77, 'Базовый')",
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, IS_DTV_PACKAGE, "
                 "DTV_PACKAGE_CODE, SERV_PACKAGE_ID) values (50, 'Отключение за долг', 5, 4, 0, 0, 77)",
                 // The package the period is of, the service that connected it and its subscription, which the
                 // period names.
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) values "
                 "(4, 'Кабельное ТВ', 0, -1, 77)",
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, IS_DTV_PACKAGE, "
                 "DTV_PACKAGE_CODE, SERV_PACKAGE_ID) values (2, 'Подключение', 5, 4, 0, 0, 77)",
                 "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, 103, 4, 0)",
                 "insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                 "DATE_TO, "
                 "ACT_SERV_ID, DISACT_SERV_ID) values (200, 103, 1, 4, '2024-01-01 00:00:00', '2024-05-01 00:00:00', "
                 "2, 50)",
             })
            ExecuteSeed(*m_dmr->dbConnection(), QString::fromUtf8(sql));
        // The record's field values right after seeding are kept in field order, for resetRecord
        // to restore.
        TMemTable *r = m_dm->mdTempCFG();
        for (int i = 0; i < r->FieldCount(); ++i)
            m_startValues << r->Fields()[i]->Value();
    }

public:
    // Public so that the FilterCase lambdas, which receive a CustomerFilter&, can change settings.
    void set(const char *name, const QVariant &value)
    {
        record()->FieldByName(QString::fromLatin1(name))->SetValue(value);
    }

protected:
    // The config record whose filter settings BuildCustFilter reads.
    TMemTable *record() const { return m_dm->mdTempCFG(); }

    // Every field of the record back to its start value, the record in edit state.
    void resetRecord()
    {
        TMemTable *r = record();
        // Edit is called only when the record is not already editing or inserting.
        if (r->State() != dsEdit && r->State() != dsInsert)
            r->Edit();
        // m_startValues is indexed like Fields(), so the record's field count must match the one
        // at the snapshot.
        for (int i = 0; i < r->FieldCount(); ++i)
            r->Fields()[i]->SetValue(m_startValues[i]);
    }

    // Start values of the config record taken in SetUp, in field order.
    QVariantList m_startValues;
};

// One filter case in the table below.
struct FilterCase
{
    // Shown through SCOPED_TRACE, so a failure names its case.
    const char *label;
    // The filter switch. When it is off, every group setting is ignored.
    bool filterOn;
    // Changes the reset record into the settings of this case.
    std::function<void(CustomerFilter &)> settings;
    // The chosen house number passed to BuildCustFilter, or empty for none.
    const char *houseNo;
    // The exact condition text expected, compared character for character.
    const char *text;
    // Customer ids the list must show after the condition is applied, in list order.
    QList<int> customers;
};

TEST_P(CustomerFilter, BuildsEachSettingIntoItsConditionAndListsItsCustomers)
{
    // Unless the contract setting is changed, each text ends with "and (C.Valid_To > sysdate)",
    // which leaves out 104, whose contract ended in 2001. In the debt cases, DEBT_SIGN 9 falls
    // back to >, so > 0 keeps only 101 at 10.5. <= 2.5 keeps 102 at -5 and 103 at 0, and the range
    // -10 to 10.5 keeps all three. Quotes in the flat number are doubled and blanks around it
    // trimmed, so the text that tries to end the literal matches no flat.
    const QList<FilterCase> cases = {
        { "switch off ignores every group", false, [](CustomerFilter &f) { f.set("CHECK_DEBT", 1); }, "",
            "and (C.Valid_To > sysdate)", { 101, 102, 103 } },
        { "switch on with no group", true, [](CustomerFilter &) {}, "", "and (C.Valid_To > sysdate)",
            { 101, 102, 103 } },
        { "states 5 and 6", true, [](CustomerFilter &f) { f.set("STATE_5", 1), f.set("STATE_6", 1); }, "",
            " and (C.Cust_State in (5,6))and (C.Valid_To > sysdate)", { 102, 103 } },
        { "state 1 alone", true, [](CustomerFilter &f) { f.set("STATE_1", 1); }, "",
            " and (C.Cust_State = 1)and (C.Valid_To > sysdate)", { 101 } },
        { "debt comparison out of range is >", true,
            [](CustomerFilter &f) { f.set("CHECK_DEBT", 1), f.set("DEBT_SIGN", 9), f.set("DEBT_SUM", 0.0); }, "",
            " and (C.Debt_Sum > 0)and (C.Valid_To > sysdate)", { 101 } },
        { "debt with decimals", true,
            [](CustomerFilter &f) { f.set("CHECK_DEBT", 1), f.set("DEBT_SIGN", 1), f.set("DEBT_SUM", 2.5); }, "",
            " and (C.Debt_Sum <= 2.5)and (C.Valid_To > sysdate)", { 102, 103 } },
        { "debt range", true,
            [](CustomerFilter &f) {
                // The comma operator runs the set calls left to right in one statement.
                f.set("CHECK_DEBT", 1), f.set("DebtMode", 1), f.set("DebtFrom", -10.0), f.set("DebtTo", 10.5);
            },
            "", " and (C.Debt_Sum between -10 and 10.5)and (C.Valid_To > sysdate)", { 101, 102, 103 } },
        { "flat holding a quote", true,
            [](CustomerFilter &f) { f.set("CHECK_ADRESS", 1), f.set("FLAT_NO", QStringLiteral("O'Neil")); }, "",
            " and (C.Flat_No = 'O''Neil')and (C.Valid_To > sysdate)", { 102 } },
        { "flat typed with blanks around it", true,
            [](CustomerFilter &f) { f.set("CHECK_ADRESS", 1), f.set("FLAT_NO", QStringLiteral(" 1 ")); }, "",
            " and (C.Flat_No = '1')and (C.Valid_To > sysdate)", { 101 } },
        { "flat trying to end the literal", true,
            [](CustomerFilter &f) { f.set("CHECK_ADRESS", 1), f.set("FLAT_NO", QStringLiteral("1' or '1'='1")); }, "",
            " and (C.Flat_No = '1'' or ''1''=''1')and (C.Valid_To > sysdate)", {} },
        { "street and chosen house", true, [](CustomerFilter &f) { f.set("CHECK_ADRESS", 1), f.set("STREET_ID", 5); },
            "16",
            " and (C.House_Id in (select HOUSE_ID from ZOLT.HOUSE where STREET_ID=5 and HOUSE_NO='16'))"
            "and (C.Valid_To > sysdate)",
            { 103 } },
        { "locality, house in every street and district", true,
            [](CustomerFilter &f) { f.set("CHECK_ADRESS", 1), f.set("CITY_ID", 3), f.set("AREA_ID", 2); }, "16",
            " and (C.House_Id in (select HOUSE_ID from ZOLT.HOUSE where LOCATION_ID=3))"
            " and (C.House_Id in (select HOUSE_ID from ZOLT.HOUSE where HOUSE_NO='16'))"
            " and (C.House_Id in (select HOUSE_ID from ZOLT.HOUSE where AREA_ID=2))and (C.Valid_To > sysdate)",
            { 103 } },
        { "ended contracts", true, [](CustomerFilter &f) { f.set("VALID_TO_SGN", 1), f.set("VALID_TO_OFF", 1); }, "",
            " and (C.Valid_To <= sysdate)", { 104 } },
        { "live and ended contracts", true,
            [](CustomerFilter &f) { f.set("VALID_TO_SGN", 1), f.set("VALID_TO_ON", 1), f.set("VALID_TO_OFF", 1); }, "",
            "", { 101, 102, 103, 104 } },
        { "short status", true, [](CustomerFilter &f) { f.set("CUST_PROP_DESCR", QStringLiteral("ВИП")); }, "",
            " and (C.CUST_PROP_DESCR = 'ВИП')and (C.Valid_To > sysdate)", { 103 } },
        { "no short status", true, [](CustomerFilter &f) { f.set("CUST_PROP_DESCR", QString()); }, "",
            " and (C.CUST_PROP_DESCR is NULL)and (C.Valid_To > sysdate)", { 101, 102 } },
        { "notice filled", true, [](CustomerFilter &f) { f.set("NOTICE_SGN", 1); }, "",
            " and (C.Notice is not null)and (C.Valid_To > sysdate)", { 101 } },
        { "paid in the period", true,
            [](CustomerFilter &f) {
                // Both dates set: 101's payment on 2024-03-05 falls in 2024, so only 101 is
                // listed.
                f.set("PERIOD_SGN", 1), f.set("PAY_SGN", 1), f.set("DATE_FROM", QDate(2024, 1, 1)),
                    f.set("DATE_TO", QDate(2024, 12, 31));
            },
            "",
            " and (C.Customer_Id in (select P.Customer_Id from ZOLT.Payment P where  (P.Pay_Date between "
            "TO_DATE('01/01/2024','DD/MM/YYYY') and TO_DATE('31/12/2024','DD/MM/YYYY'))))and (C.Valid_To > sysdate)",
            { 101 } },
        { "period without an end", true,
            [](CustomerFilter &f) {
                // With no end date, the payment subquery's date test becomes (0=0) even though a
                // start date is set.
                f.set("PERIOD_SGN", 1), f.set("PAY_SGN", 1), f.set("DATE_FROM", QDate(2024, 1, 1)),
                    f.set("DATE_TO", QVariant());
            },
            "",
            " and (C.Customer_Id in (select P.Customer_Id from ZOLT.Payment P where  (0=0)))and (C.Valid_To > sysdate)",
            { 101 } },
        { "letters of any type", true,
            [](CustomerFilter &f) {
                // Type 0 adds no type condition, and 102's letter of 2024-02-01 falls in the
                // period.
                f.set("PERIOD_SGN", 1), f.set("CUSTLETTER_SGN", 1), f.set("LetterTypeId1", 0),
                    f.set("DATE_FROM", QDate(2024, 1, 1)), f.set("DATE_TO", QDate(2024, 12, 31));
            },
            "",
            " and (C.Customer_Id  in (select CL.Customer_Id from ZOLT.CUSTLETTER CL where (CL.CustLetterDate between "
            "TO_DATE('01/01/2024','DD/MM/YYYY') and TO_DATE('31/12/2024','DD/MM/YYYY')) and CL.Customer_Id = "
            "C.Customer_Id))and (C.Valid_To > sysdate)",
            { 102 } },
        { "no letter of type 2 up to a day", true,
            [](CustomerFilter &f) {
                // Only an upper date, type 2 and "not": 102 got a type-2 letter before 2024-06-01,
                // so 101 and 103 remain.
                f.set("Period_Sgn2", 1), f.set("CustLetter_Sgn2", 1), f.set("CustLetterNotSgn2", 1),
                    f.set("LetterTypeId2", 2), f.set("DATE_FROM2", QVariant()), f.set("DATE_TO2", QDate(2024, 6, 1));
            },
            "",
            " and (C.Customer_Id not  in (select CL2.Customer_Id from ZOLT.CUSTLETTER CL2 where (CL2.CustLetterDate <= "
            "TO_DATE('01/06/2024','DD/MM/YYYY')) and CL2.Customer_Id = C.Customer_Id and CL2.LetterTypeId  = 2))"
            "and (C.Valid_To > sysdate)",
            { 101, 103 } },
        { "cut off on request or for debt", true,
            [](CustomerFilter &f) {
                // The subquery finds histories whose disconnecting service is of type 4 or 5 with
                // CHILDSERV_ID 4. Service 50 in 103's history qualifies, and with no end date the
                // date test is (0=0).
                f.set("PERIOD_SGN", 1), f.set("DIZACT_SGN", 1), f.set("DIZACT_N_SGN", 1), f.set("SERV_ID", 4),
                    f.set("DATE_TO", QVariant());
            },
            "",
            "and (C.Customer_Id in (select SH.Customer_Id from ZOLT.Subscr_Hist SH,ZOLT.Serv S where  (0=0) and "
            "S.Serv_Id "
            "= SH.DisAct_Serv_Id and ( S.ServType_Id=4 or S.ServType_Id=5)  and S.CHILDSERV_ID = 4))"
            "and (C.Valid_To > sysdate)",
            { 103 } },
    };
    for (const FilterCase &k : cases) {
        // Failures in this iteration are reported with the case label.
        SCOPED_TRACE(k.label);
        // Each case starts from the seeded settings, so no setting carries over from the case
        // before.
        resetRecord();
        k.settings(*this);
        const QString text = BuildCustFilter(record(), k.filterOn, QString::fromUtf8(k.houseNo));
        EXPECT_EQ(text.toStdString(), std::string(k.text));
        ApplyCustFilter(customers(), k.filterOn, text);
        // The ASSERT ends the whole test at the first case that leaves the list closed.
        ASSERT_TRUE(customers()->Active());
        // listed() gives the ids shown by the list, compared with the expected order.
        EXPECT_EQ(listed(), k.customers);
    }
}

// ApplyCustFilter reports whether it reopened the list. The same settings applied twice leave the
// list alone and return false.
TEST_P(CustomerFilter, ReopensTheListOnlyWhenItsConditionsChange)
{
    resetRecord();
    set("NOTICE_SGN", 1);
    const QString text = BuildCustFilter(record(), true, {});
    EXPECT_TRUE(ApplyCustFilter(customers(), true, text));
    EXPECT_FALSE(ApplyCustFilter(customers(), true, text)) << "the same settings twice leave the list alone";
    // The condition lands in the list's where_str substitution as built.
    EXPECT_EQ(customers()->SubstitutionByName(QStringLiteral("where_str"))->Value, text);
    // Switching off always reopens the list, and only the contract condition is left, so 101 to
    // 103 are listed.
    EXPECT_TRUE(ApplyCustFilter(customers(), false, text)) << "switching off always reopens";
    EXPECT_EQ(customers()->SubstitutionByName(QStringLiteral("where_str"))->Value,
        QStringLiteral("and (C.Valid_To > sysdate)"));
    EXPECT_EQ(listed(), (QList<int> { 101, 102, 103 }));
}

TEST_P(CustomerFilter, TakesTheHouseNumberFromTheChosenRowOfTheStreetsHouseList)
{
    resetRecord();
    set("STREET_ID", 5);
    set("HOUSE_ID", 8);
    // The house lookup for street 5 lists three rows: any house, 14 and 16.
    TKyv_ClientDataSet *houses = m_cust->ClientDataSet(QStringLiteral("cdsCustFiltHouseNoLookup"));
    houses->Open();
    EXPECT_EQ(houses->RecordCount(), 3) << "any house, 14 and 16";
    // The house number is taken only when the list's current row is the record's HOUSE_ID,
    // otherwise it comes back empty.
    EXPECT_TRUE(ChosenHouseNo(houses, record()).isEmpty()) << "the list stands on another row";
    ASSERT_TRUE(houses->Locate(QStringLiteral("HOUSE_ID"), 8));
    // Once the list stands on house 8, its number 16 is returned.
    EXPECT_EQ(ChosenHouseNo(houses, record()), QStringLiteral("16"));
}

// Each test runs on SQLite and on PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(
    Customer, CustomerFilter, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
