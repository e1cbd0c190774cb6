// The rules every customer row follows whatever window edits it, on both engines.
#include "CustomerFixture.h"
#include "Periods.h"
#include "dmuDM.h"
#include "uLog.h"
#include "uSettings.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parameterised by the instantiation further down, so each TEST_P of this suite in the file runs
// once on SQLite and once on PostgreSQL; the helpers customers(), field(), seen(), addCustomer()
// and the data modules come from CustomerFixture.
class CustomerModule : public CustomerFixture
{
protected:
    // The service that connects the periods the tests store, which they name.
    void addActivationService()
    {
        // Id 2 is the ACT_SERV_ID that every SUBSCR_HIST row in these tests carries, so the call
        // comes before those history inserts.
        m_dmr->dbConnection()->Execute(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, "
                                                      "CHILDSERV_ID, SERV_PACKAGE_ID) values (2, 'Подключение', 5, -1, -1)"));
    }
};

// The proposal on Append comes from stored data, not from AppSettings().AccountNo: after 500 is
// stored the next proposal is 501. Every posted insert raises the counter by one, and nothing else
// does.
TEST_P(CustomerModule, ProposesTheNextAccountNumberAndCountsEveryInsertOnly)
{
    // The proposal is the database's next free number whatever this user's counter says.
    AppSettings().AccountNo = 1;
    TKyv_ClientDataSet *c = customers();
    c->Open();
    c->Append();
    EXPECT_EQ(field(c, "ACCOUNT_NO")->AsString(), QStringLiteral("1"));
    field(c, "HOUSE_ID")->SetValue(HouseId);
    // A typed number replaces the proposal, yet the Post still moves the counter from 1 to 2.
    field(c, "ACCOUNT_NO")->SetValue(QStringLiteral("500"));
    c->Post();
    EXPECT_EQ(AppSettings().AccountNo, 2) << "the counter moves even when another number was typed";

    c->Append();
    EXPECT_EQ(field(c, "ACCOUNT_NO")->AsString(), QStringLiteral("501"));
    c->Cancel();
    EXPECT_EQ(AppSettings().AccountNo, 2) << "a cancelled insert hands out nothing";

    c->Edit();
    field(c, "NOTICE")->SetValue(QStringLiteral("edited"));
    c->Post();
    EXPECT_EQ(AppSettings().AccountNo, 2) << "an edit is no new customer";
}

TEST_P(CustomerModule, NewRowStartsWithTheModulesDefaults)
{
    // A work date in the open month: its day starts the contract.
    const QDate work = StartOfMonth(m_dm->AccDate()).addDays(5);
    // mdTempCFG is left in edit state without a Post, so the WORK_DATE that Append reads is the
    // edited, unposted value.
    m_dm->mdTempCFG()->Edit();
    field(m_dm->mdTempCFG(), "WORK_DATE")->SetValue(QDateTime(work, QTime(13, 45)));
    TKyv_ClientDataSet *c = customers();
    c->Open();
    c->Append();
    // 13:45 on the work date becomes midnight of the same day.
    EXPECT_EQ(field(c, "CONTRACT_DATE")->Value().toDateTime(), QDateTime(work, QTime(0, 0)));
    EXPECT_TRUE(field(c, "VALID_TO")->IsNull());
    EXPECT_EQ(field(c, "CUST_STATE_DESCR")->AsString(), QStringLiteral("Не подключался"));
    EXPECT_EQ(field(c, "HOUSE_ID")->AsInteger(), 0);
    EXPECT_EQ(field(c, "DEBT_SUM")->AsFloat(), 0.0);
    // A positive id is already assigned on Append, before any Post.
    EXPECT_GT(field(c, "CUSTOMER_ID")->AsInteger(), 0);
    c->Cancel();
}

// One row of the table below: the values typed into a new customer, then the values the database
// must hold for them after Post.
struct NameCase
{
    const char *label;
    int isCompany;
    const char *surname, *firstName, *initials, *phone;
    const char *storedSurname, *storedFirstName, *storedInitials, *storedPhone;
};

TEST_P(CustomerModule, NormalisesNamesBeforeEveryPost)
{
    // For persons each space-separated word gets a capital first letter and a lowered rest, a
    // hyphen starts no new word and initials are upper-cased. A company keeps its surname as
    // typed, and its empty first name and initials become one blank. A phone is stored as typed,
    // even when it is only blanks.
    const NameCase cases[] = {
        // No phone is none, not a blank.
        { "person with a hyphen", 0, "иванова-петрова", "анна мария", "ап", "", "Иванова-петрова", "Анна Мария", "АП",
            "" },
        { "company keeps its name", 1, "ооо СВЕТ-плюс", "", "", "123", "ооо СВЕТ-плюс", " ", " ", "123" },
        { "person in capitals", 0, "СИДОРОВ", "ПЁТР", "п", "  ", "Сидоров", "Пётр", "П", "  " },
    };
    for (const NameCase &k : cases) {
        SCOPED_TRACE(k.label);
        TKyv_ClientDataSet *c = customers();
        // The same dataset serves every case, so it is opened only when it is not already active.
        if (!c->Active())
            c->Open();
        c->Append();
        field(c, "HOUSE_ID")->SetValue(HouseId);
        field(c, "IS_COMPANY")->SetValue(k.isCompany);
        field(c, "SURNAME")->SetValue(QString::fromUtf8(k.surname));
        field(c, "FIRSTNAME")->SetValue(QString::fromUtf8(k.firstName));
        field(c, "INITIALS")->SetValue(QString::fromUtf8(k.initials));
        field(c, "PHONE_NO")->SetValue(QString::fromUtf8(k.phone));
        c->Post();
        const QString id = field(c, "CUSTOMER_ID")->AsString();
        // Reads the column back by this row's id with seen(), so the checks cover what was stored
        // and not the dataset's field buffer.
        const auto stored = [&](const char *column) {
            return seen(QStringLiteral("select %1 from ZOLT.CUSTOMER where CUSTOMER_ID=%2")
                            .arg(QString::fromLatin1(column), id))
                .toString();
        };
        EXPECT_EQ(stored("SURNAME"), QString::fromUtf8(k.storedSurname));
        EXPECT_EQ(stored("FIRSTNAME"), QString::fromUtf8(k.storedFirstName));
        EXPECT_EQ(stored("MIDLENAME"), QStringLiteral(" ")) << "an empty name is one blank, never null";
        EXPECT_EQ(stored("INITIALS"), QString::fromUtf8(k.storedInitials));
        EXPECT_EQ(stored("PHONE_NO"), QString::fromUtf8(k.storedPhone));
    }
}

TEST_P(CustomerModule, StoresAnOpenEndedContractAndTheCustomerCode)
{
    addCustomer(QStringLiteral("Петров"), QStringLiteral("12"));
    TKyv_ClientDataSet *c = customers();
    const QString id = field(c, "CUSTOMER_ID")->AsString();
    // The new row showed VALID_TO as null, but an open-ended contract is stored as 4712-12-31
    // 00:00.
    EXPECT_EQ(seen(QStringLiteral("select VALID_TO from ZOLT.CUSTOMER where CUSTOMER_ID=") + id).toDateTime(),
        QDateTime(QDate(4712, 12, 31), QTime(0, 0)));
    // GetCustCode gets the house id and the flat "12" as text. Both the stored CUST_CODE and the
    // dataset field must equal its result.
    const QString code = m_dm->GetCustCode(QString::number(HouseId), QStringLiteral("12"));
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(seen(QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER where CUSTOMER_ID=") + id).toString(), code);
    EXPECT_EQ(field(c, "CUST_CODE")->AsString(), code);
    EXPECT_EQ(field(c, "COMPANY_ID")->AsInteger(), 1) << "the operator's company";

    // Reopened, the list pads the flat for its text order and names the street.
    c->Close();
    c->Open();
    ASSERT_TRUE(c->Locate(QStringLiteral("CUSTOMER_ID"), id.toDouble()));
    // The flat "12" comes back right-aligned to six characters, "    12", so text ordering puts
    // flat 9, "     9", before it.
    EXPECT_EQ(field(c, "RO_FLAT_NO")->AsString(), QStringLiteral("    12"));
    EXPECT_EQ(field(c, "RO_STREET_NAME")->AsString(), QStringLiteral("Лесная"));
    EXPECT_EQ(field(c, "PP_ACT_SGN")->AsFloat(), 0.0);
    // The field is the account number with SKT in front, so account 7 would show SKT7.
    EXPECT_EQ(field(c, "C_SKT_ACCOUNT_NO")->AsString(), QStringLiteral("SKT") + field(c, "ACCOUNT_NO")->AsString());
}

TEST_P(CustomerModule, ListsLiveContractsInTextOrderOfTheAccountNumber)
{
    // In text order "10" comes before "9", and that is the order the list must show.
    for (const char *account : { "9", "10" }) {
        addCustomer(QStringLiteral("Клиент"));
        TKyv_ClientDataSet *c = customers();
        c->Edit();
        field(c, "ACCOUNT_NO")->SetValue(QString::fromLatin1(account));
        c->Post();
    }
    // Written through the second connection with a VALID_TO in the past, so the row exists but its
    // contract has ended.
    ExecuteSeed(*m_other->dbConnection(), 
        QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, VALID_TO, IS_COMPANY, SEX, "
                       "COMPANY_ID) values (900, '1', 7, %1, 0, 0, 1)")
            .arg(QStringLiteral("'2001-01-01 00:00:00'")));
    TKyv_ClientDataSet *c = customers();
    // Closed and reopened so the list reads the table again, including the row that the other
    // connection wrote.
    c->Close();
    c->Open();
    QStringList accounts;
    for (c->First(); !c->Eof(); c->Next())
        accounts << field(c, "ACCOUNT_NO")->AsString();
    EXPECT_EQ(accounts, (QStringList { QStringLiteral("10"), QStringLiteral("9") }))
        << "an ended contract stays out of the list";
}

TEST_P(CustomerModule, HistoryRowKeepsAnOpenPeriodOpenWhenEdited)
{
    addCustomer(QStringLiteral("Орлов"));
    const int id = field(customers(), "CUSTOMER_ID")->AsInteger();
    addActivationService();
    // Subscription 40 gets a single history row 41, open from 2024-01-01 to 4712-12-31 and
    // activated by service 2.
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                       "values (40, %1, -1, 1)")
            .arg(id));
    m_dmr->dbConnection()->Execute(
        QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, DATE_FROM, "
                       "DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (41, %1, 40, -1, '2024-01-01 00:00:00', "
                       "'4712-12-31 00:00:00', 2, -1)")
            .arg(id));
    TKyv_ClientDataSet *serv = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
    TKyv_ClientDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
    serv->Open();
    ASSERT_EQ(serv->RecordCount(), 1);
    hist->Open();
    ASSERT_EQ(hist->RecordCount(), 1);
    // The stored far-future end shows as a null RO_DATE_TO.
    EXPECT_TRUE(field(hist, "RO_DATE_TO")->IsNull());

    hist->Edit();
    // A date typed on an existing open period does not reach the table: DATE_TO stays 4712-12-31
    // after the Post.
    field(hist, "DATE_TO")->SetValue(QDateTime(QDate(2024, 6, 30), QTime(0, 0)));
    hist->Post();
    EXPECT_EQ(seen(QStringLiteral("select DATE_TO from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID=41")).toDateTime(),
        QDateTime(QDate(4712, 12, 31), QTime(0, 0)));

    // The appended row is prefilled with subscription 40 and activation service 2, matching the
    // row above.
    hist->Append();
    EXPECT_EQ(field(hist, "SUBSCR_SERV_ID")->AsInteger(), 40);
    EXPECT_EQ(field(hist, "ACT_SERV_ID")->AsInteger(), 2);
    // Both typed times are dropped: 09:30 and 18:00 are stored as midnight of their days.
    field(hist, "DATE_FROM")->SetValue(QDateTime(QDate(2024, 7, 1), QTime(9, 30)));
    field(hist, "DATE_TO")->SetValue(QDateTime(QDate(2024, 8, 31), QTime(18, 0)));
    hist->Post();
    const QString newId = field(hist, "SUBSCR_HIST_ID")->AsString();
    EXPECT_EQ(seen(QStringLiteral("select DATE_TO from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID=") + newId).toDateTime(),
        QDateTime(QDate(2024, 8, 31), QTime(0, 0)))
        << "a new row keeps the typed end, cut to the day";
    EXPECT_EQ(seen(QStringLiteral("select DATE_FROM from ZOLT.SUBSCR_HIST where SUBSCR_HIST_ID=") + newId).toDateTime(),
        QDateTime(QDate(2024, 7, 1), QTime(0, 0)));
}

TEST_P(CustomerModule, EachSubscriptionShowsTheStartOfItsLatestHistoryRow)
{
    addCustomer(QStringLiteral("Соколов"));
    const int other = field(customers(), "CUSTOMER_ID")->AsInteger();
    addCustomer(QStringLiteral("Орлов"));
    const int id = field(customers(), "CUSTOMER_ID")->AsInteger();
    const auto subscription = [this](int serv, int customer) {
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                           "values (%1, %2, -1, 1)")
                .arg(serv)
                .arg(customer));
    };
    const auto history = [this](int hist, int serv, int customer, const char *from) {
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                           "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (%1, %2, %3, -1, '%4', "
                           "'4712-12-31 00:00:00', 2, -1)")
                .arg(hist)
                .arg(customer)
                .arg(serv)
                .arg(QLatin1String(from)));
    };
    addActivationService();
    // The latest start, not the latest row; a service without history; a later start of another customer.
    subscription(60, id);
    history(61, 60, id, "2023-01-01 00:00:00");
    history(62, 60, id, "2024-03-01 00:00:00");
    // Row 63 has the highest id but the earliest start. Only taking the latest DATE_FROM gives
    // 2024-03-01, from row 62.
    history(63, 60, id, "2022-06-01 00:00:00");
    subscription(70, id);
    subscription(80, id);
    history(81, 80, id, "2023-05-01 00:00:00");
    // This start is later than any of the current customer's, and it must not show, because the
    // list covers the current customer only.
    subscription(90, other);
    history(91, 90, other, "2025-01-01 00:00:00");

    TKyv_ClientDataSet *serv = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
    serv->Open();
    QList<int> order;
    QMap<int, QVariant> starts;
    // `order` keeps only subscriptions that have a start, in dataset order. `starts` maps every
    // listed subscription to its start, or to an invalid QVariant when it has none.
    for (serv->First(); !serv->Eof(); serv->Next()) {
        const int s = field(serv, "SUBSCR_SERV_ID")->AsInteger();
        if (!field(serv, "DATE_FROM")->IsNull())
            order << s;
        starts[s] = field(serv, "DATE_FROM")->IsNull() ? QVariant() : field(serv, "DATE_FROM")->Value();
    }
    // QMap keys come back sorted, so this checks which subscriptions are listed, not the order
    // they are listed in.
    EXPECT_EQ(starts.keys(), (QList<int> { 60, 70, 80 }));
    EXPECT_EQ(starts.value(60).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_FALSE(starts.value(70).isValid());
    EXPECT_EQ(starts.value(80).toDateTime(), QDateTime(QDate(2023, 5, 1), QTime(0, 0)));
    // 60, starting 2024-03-01, comes before 80, starting 2023-05-01. Subscription 70 has no
    // history, so it has no start and is left out of `order`.
    EXPECT_EQ(order, (QList<int> { 60, 80 })) << "the latest start first";
}

TEST_P(CustomerModule, CommitsEveryChangeForOtherConnections)
{
    addCustomer(QStringLiteral("Зайцев"));
    TKyv_ClientDataSet *c = customers();
    const QString id = field(c, "CUSTOMER_ID")->AsString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER where CUSTOMER_ID=") + id).toInt(), 1);

    // No CUSTOMER_ID is set on the document, yet the check below finds it under the current
    // customer's id.
    TKyv_ClientDataSet *docs = m_cust->ClientDataSet(QStringLiteral("cdsCustDoc"));
    docs->Open();
    docs->Append();
    field(docs, "DOC_NAME")->SetValue(QStringLiteral("Договор"));
    docs->Post();
    EXPECT_EQ(seen(QStringLiteral("select DOC_NAME from ZOLT.CUST_DOC where CUSTOMER_ID=") + id).toString(),
        QStringLiteral("Договор"));

    // Deleting through the dataset alone removes the row from the table, with no separate commit
    // step in the test.
    c->Delete();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER where CUSTOMER_ID=") + id).toInt(), 0);
}

TEST(CustomerSpelling, NamesAndTheCurrentDateAreSpelledAsTheModuleKeepsThem)
{
    // Only the letter at the start of a space-separated word is raised; after the hyphen "п" stays
    // lower.
    EXPECT_EQ(ProperCaseName(QStringLiteral("иванова-петрова")), QStringLiteral("Иванова-петрова"));
    // Two spaces survive unchanged, and the rest of each word is lowered.
    EXPECT_EQ(ProperCaseName(QStringLiteral("анна  МАРИЯ")), QStringLiteral("Анна  Мария"));
    // A NUL character also separates words: the "b" after it is capitalised.
    EXPECT_EQ(ProperCaseName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
        QStringLiteral("A") + QChar(0) + QStringLiteral("B"));
    // Every unquoted sysdate is replaced whatever its case, while the quoted 'sysdate' stays as
    // written.
    EXPECT_EQ(SpellSysdate(
                  QStringLiteral("and (C.Valid_To > sysdate) and N='sysdate' and X=SYSDATE"), QStringLiteral("NOW()")),
        QStringLiteral("and (C.Valid_To > NOW()) and N='sysdate' and X=NOW()"));
    // A doubled quote keeps the literal open, so "sysdate" inside it is left alone. sysdate_x is a
    // longer identifier, not sysdate, so the whole text is unchanged.
    EXPECT_EQ(SpellSysdate(QStringLiteral("F='it''s sysdate' or sysdate_x=1"), QStringLiteral("N")),
        QStringLiteral("F='it''s sysdate' or sysdate_x=1"));
}

// engineName is the name generator, giving each instance a test name for its engine.
INSTANTIATE_TEST_SUITE_P(
    Customer, CustomerModule, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace

namespace {

TEST_P(CustomerModule, EveryDatasetOpensOnTheCurrentCustomer)
{
    addCustomer(QStringLiteral("Лебедев"));
    const int id = field(customers(), "CUSTOMER_ID")->AsInteger();
    // One payment of 12.5 for the customer just added, on pay document 17 of 2024-03-05 whose own
    // sum is 20.
    for (const QString &sql :
        { QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR) values (1, 'Касса')"),
            QStringLiteral("insert into ZOLT.PAY_DOC (PAY_DOC_ID, PAYSOURCE_ID, PAY_DOC_NO, PAY_DOC_DATE, PAY_DOC_SUM) "
                         "values (1, 1, '17', '2024-03-05 00:00:00', 20)"),
            QStringLiteral("insert into ZOLT.PAYMENT (PAYMENT_ID, PAY_DOC_ID, CUSTOMER_ID, SERV_ID, PAY_DATE, PAY_SUM) "
                           "values (1, 1, %1, -1, '2024-03-05 00:00:00', 12.5)")
                .arg(id) })
        m_dmr->dbConnection()->Execute(sql);
    // Each of these client datasets must be found by name and must open without throwing on both
    // engines.
    const char *clients[] = { "cdsCustSingleServ", "cdsCustSubscrServ", "cdsCustSubscrServHist", "cdsCustDiscFactor",
        "cdsCustSingleService", "cdsCustDoc", "cdsCustLetter", "cdsCustSmartCards", "cdsSingleServLookUp",
        "cdsCustSingleServTarif", "cdsSubscrServLookUp", "cdsCustSubscrServHistActLookUp",
        "cdsCustSubscrServHistDisactLookUp", "cdsCustFiltStreetLookup", "cdsCustFiltHouseNoLookup",
        "cdsCustPaymentsSourceList" };
    for (const char *name : clients) {
        SCOPED_TRACE(name);
        TKyv_ClientDataSet *ds = m_cust->ClientDataSet(QString::fromLatin1(name));
        ASSERT_NE(ds, nullptr);
        EXPECT_NO_THROW(ds->Open());
        EXPECT_TRUE(ds->Active());
    }
    for (const char *name : { "odsCustCompany", "odsHouseLookup", "odsSingleServLookUp", "odsPlanTimeStartLookup",
             "odsPlanTimeEndLookup", "odsCustPayment", "odsCustTickets" }) {
        SCOPED_TRACE(name);
        TKyv_ADODataSet *ds = m_cust->ServerDataSet(QString::fromLatin1(name));
        ASSERT_NE(ds, nullptr);
        EXPECT_NO_THROW(ds->Open());
        EXPECT_TRUE(ds->Active());
    }
    TKyv_ADODataSet *payments = m_cust->ServerDataSet(QStringLiteral("odsCustPayment"));
    ASSERT_EQ(payments->RecordCount(), 1) << "the customer's own payments";
    // The label joins the document number and its date as dd/MM/yyyy: 17 and 2024-03-05 give "№ 17
    // от 05/03/2024".
    EXPECT_EQ(field(payments, "L_PAY_DOC")->AsString(), QStringLiteral("№ 17 от 05/03/2024"));
    // This is the payment's 12.5, not the document's 20.
    EXPECT_EQ(field(payments, "TOTAL_SUM")->AsFloat(), 12.5);
    // Adding a customer moves the current customer row, and the already open payment list follows
    // without a reopen. Locating the first customer again brings back its one payment.
    addCustomer(QStringLiteral("Новиков"));
    EXPECT_EQ(payments->RecordCount(), 0) << "the list moved to a customer without payments";
    ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), id));
    EXPECT_EQ(payments->RecordCount(), 1);
    TKyv_ADODataSet *houses = m_cust->ServerDataSet(QStringLiteral("odsHouseLookup"));
    ASSERT_TRUE(houses->Locate(QStringLiteral("HOUSE_ID"), HouseId));
    // The lookup spells the street and house number, then the bracketed name after two spaces.
    EXPECT_EQ(field(houses, "FULL_STREET_NAME")->AsString(), QStringLiteral("Лесная 14  (Гродно)"));
    EXPECT_EQ(field(customers(), "L_COMPANY")->AsString().isEmpty(), false);
}

} // namespace

namespace {

TEST_P(CustomerModule, ANewRowWhoseDefaultsFailIsLoggedAndKeepsWhatWasFilled)
{
    QTemporaryDir logDir;
    // The log goes into a temporary directory so its text can be read back. The log file is reset
    // to empty before the file is opened.
    SetLogFile(logDir.filePath(QStringLiteral("tarvik.log")));
    addCustomer(QStringLiteral("Соколов"));
    TKyv_ClientDataSet *services = m_cust->ClientDataSet(QStringLiteral("cdsCustSingleService"));
    services->Open();
    // The tariff lookup is pointed at a table that does not exist, so filling the new row's
    // defaults fails during Append.
    m_cust->ServerDataSet(QStringLiteral("odsSingleServLookUp"))
        ->SetCommandText(QStringLiteral("select SINGLE_SERVICE_TARIF_ID from ZOLT.NO_SUCH_TABLE"));
    // The failure does not escape Append. The dataset stays in insert state with its id and
    // QUANTITY 1 already filled, and only the tariff is left null.
    EXPECT_NO_THROW(services->Append());
    EXPECT_EQ(services->State(), dsInsert);
    EXPECT_FALSE(field(services, "CUSTOMER_SERVICE_ID")->IsNull());
    EXPECT_EQ(field(services, "QUANTITY")->AsInteger(), 1);
    EXPECT_TRUE(field(services, "SINGLE_SERVICE_TARIF_ID")->IsNull());
    services->Cancel();
    SetLogFile({});
    QFile log(logDir.filePath(QStringLiteral("tarvik.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Ошибка инициализации данных записи в cdsCustSingleService")))
        << text.toStdString();
}

} // namespace

namespace {

TEST_P(CustomerModule, ANewCustomerIsQueuedWithHisRowWhateverHisStartingDebt)
{
    // Only the queue's worker writes a customer's balance of the initialisation month: a customer stored without one
    // and never queued would keep no balance at all.
    for (const double start : { 0.0, 25.0 }) {
        SCOPED_TRACE(start);
        TKyv_ClientDataSet *c = customers();
        if (!c->Active())
            c->Open();
        c->Append();
        field(c, "HOUSE_ID")->SetValue(HouseId);
        field(c, "SURNAME")->SetValue(QStringLiteral("Новиков"));
        // Both a zero and a positive starting debt must lead to a row in INVALIDCUSTDEBT.
        field(c, "START_DEBT_SUM")->SetValue(start);
        c->Post();
        const QString id = field(c, "CUSTOMER_ID")->AsString();
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER where CUSTOMER_ID=") + id).toInt(), 1);
        // The earliest queued DATE_FROM must fall on InitDate, whatever starting debt was typed.
        EXPECT_EQ(seen(QStringLiteral("select min(DATE_FROM) from ZOLT.INVALIDCUSTDEBT where CUSTOMER_ID=") + id)
                      .toDateTime()
                      .date(),
            m_dmr->InitDate());
    }
}

} // namespace
