// Payment registers stored while other workplaces work the same database, on both engines: a register two
// workplaces store at once is stored once, and a stored register's customers owe what they paid before the store
// ends.
#include "RegisterFixture.h"
#include "SecondSession.h"

#include "Kyv_Translator.h"
#include "uRegisterImport.h"
#include "uRegisterTexts.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace registers;

namespace {

class ConcurrencyRegisterWindow : public ExternalPaymentsWindow
{
protected:
    // Customers 1 (account 101) and 2 (account 103) pay 5 and 7 in November.
    static QStringList lines() { return { QStringLiteral("101|5|10.11.26"), QStringLiteral("103|7|12.11.26"), QStringLiteral("-") }; }

    TfrmExternalPayments *loaded()
    {
        TfrmExternalPayments *form = open();
        if (!form)
            return nullptr;
        m_dialogs.answerOpen(writeFile(QStringLiteral("day.txt"), lines()));
        form->actLoadFromFile->trigger();
        EXPECT_EQ(form->cdsPayment->RecordCount(), 2);
        return form;
    }
    double debt(int customer) const
    {
        return seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(customer)).toDouble();
    }
};

// The other workplace stores the same file while this one stores it: the second store waits for the first, finds
// the document stored, and says so instead of storing it again.
TEST_P(ConcurrencyRegisterWindow, ARegisterTwoWorkplacesStoreAtOnceIsStoredOnce)
{
    TfrmExternalPayments *form = loaded();
    ASSERT_NE(form, nullptr);
    const QDate today = Services::clock()->today();
    TPaymentRegister other;
    ReadTextRegister(59, lines(), QStringLiteral("day.txt"), 1, today, other);
    SecondSession workplace(m_data);
    ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
    TRegisterStoreResult otherResult;
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("insert into ZOLT.PAY_DOC"), [&] {
        workplace.start([&](TDMR &session) {
            ResolveRegisterAccounts(session, other);
            const QList<bool> asked = StoredRegisterDocs(session, other, false);
            otherResult = StoreRegister(session, other, false, today, session.AccDate(), asked, asked);
        });
        EXPECT_TRUE(workplace.doneOrWaiting());
    });
    form->actAddPayments->trigger();
    ASSERT_TRUE(workplace.finished());
    EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();

    EXPECT_EQ(count("PAY_DOC"), 1);
    EXPECT_EQ(count("PAYMENT"), 2);
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("Сохранено документов: 1, платежей: 2 на сумму 12.00")))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(otherResult.storedDocs, 0);
    EXPECT_EQ(otherResult.problems,
        QStringList { QStringLiteral("Не сохранен документ № 0 от %1: он уже сохранен на другом рабочем месте")
                          .arg(today.toString(QStringLiteral("dd.MM.yyyy"))) });
}

// Another workplace deletes customer 2 (account 103) while this one stores a register that pays it: the store
// waits for the deletion and then refuses the whole document, naming it and the account in the interface language
// of the register window's boxes, so that customer 1's payment of the same document is not stored either; nothing
// is left without its customer.
TEST_P(ConcurrencyRegisterWindow, ADocumentPayingACustomerBeingDeletedIsNotStoredAndNamesTheAccount)
{
    const struct
    {
        const char *language;
        const char *refusal;
    } cases[] = {
        { "ru",
            "Не сохранен документ № 0 от %1: Клиента нет в картотеке: его запись удалена на другом рабочем месте "
            "(лицевой счет 103)" },
        { "en",
            "Not stored: document No. 0 of %1: the customer is not in the card index: another workplace has deleted "
            "the record (account 103)" },
    };
    const QDate today = Services::clock()->today();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        TKyv_Translator dictionary;
        dictionary.SetDictionaryFileName(
            QStringLiteral(TARVIK_SOURCE_DIR "/resources/dictionaries/tarvik_%1.ini").arg(QLatin1String(c.language)));
        dictionary.SetStringsSection(QStringLiteral("frmExternalPayments"));
        dictionary.LoadStrings();
        LoadRegisterTexts([&](const QString &key) { return dictionary.GetString(key); });
        const auto russianAgain = qScopeGuard([] { LoadRegisterTexts({}); });
        // The customer the first case's other workplace deleted is back.
        if (seen(QStringLiteral("select count(*) from ZOLT.CUSTOMER where CUSTOMER_ID = 2")).toInt() == 0)
            addCustomer(2, QStringLiteral("103"));
        TPaymentRegister reg;
        ReadTextRegister(59, lines(), QStringLiteral("day.txt"), 1, today, reg);
        ResolveRegisterAccounts(*m_dmr, reg);
        SecondSession workplace(m_data);
        ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
        TRegisterStoreResult result;
        holdBefore(*m_dmr->dbConnection(), QStringLiteral("delete from ZOLT.PAY_ACCOUNT"), [&] {
            workplace.start([&](TDMR &session) {
                const QList<bool> asked = StoredRegisterDocs(session, reg, false);
                result = StoreRegister(session, reg, false, today, session.AccDate(), asked, asked);
            });
            EXPECT_TRUE(workplace.doneOrWaiting());
        });
        EXPECT_TRUE(m_dmr->DeleteCustomer(2)) << m_dmr->LastCommandError().toStdString();
        ASSERT_TRUE(workplace.finished());
        EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();

        EXPECT_EQ(result.storedDocs, 0);
        EXPECT_EQ(result.problems,
            QStringList { QString::fromUtf8(c.refusal).arg(RegisterDateShown(reg.docs.value(0).PayDocDateStr)) });
        EXPECT_EQ(count("PAY_DOC"), 0);
        EXPECT_EQ(count("PAYMENT"), 0);
        EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
    }
}

// Another workplace changes the account a register's line was matched by while the register waits in the window:
// the line pays whoever held its account when the file was loaded, so the document is not stored, naming the
// account, instead of crediting a customer the file no longer names (or whom it never named). A customer holding the
// account as the file writes it keeps being paid. Customer 3 holds 201, customer 20 00101 (a bank's padded form).
TEST_P(ConcurrencyRegisterWindow, ALineWhoseAccountAnotherWorkplaceChangedSinceLoadingIsNotStored)
{
    addCustomer(20, QStringLiteral("00101"));
    const struct
    {
        const char *name;
        QStringList lines;
        QStringList changes;
        const char *refused; // the account named; null: stored
    } cases[] = {
        { "customer 1 given another account", lines(),
            { "update ZOLT.CUSTOMER set ACCOUNT_NO = '104' where CUSTOMER_ID = 1" }, "101" },
        { "customers 1 and 3 swap their accounts", lines(),
            { "update ZOLT.CUSTOMER set ACCOUNT_NO = '201' where CUSTOMER_ID = 1",
                "update ZOLT.CUSTOMER set ACCOUNT_NO = '101' where CUSTOMER_ID = 3" },
            "101" },
        { "the padded account's holder given another one",
            { QStringLiteral("00101|5|10.11.26"), QStringLiteral("103|7|12.11.26"), QStringLiteral("-") },
            { "update ZOLT.CUSTOMER set ACCOUNT_NO = '00102' where CUSTOMER_ID = 20" }, "101" },
        { "the padded account still held as the file writes it",
            { QStringLiteral("00101|5|10.11.26"), QStringLiteral("103|7|12.11.26"), QStringLiteral("-") },
            { "update ZOLT.CUSTOMER set SURNAME = 'Другой' where CUSTOMER_ID = 20" }, nullptr },
    };
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.answerOpen(writeFile(QStringLiteral("day.txt"), c.lines));
        form->actLoadFromFile->trigger();
        ASSERT_EQ(form->cdsPayment->RecordCount(), 2);
        for (const QString &change : c.changes)
            m_other->dbConnection()->Execute(change);
        form->actAddPayments->trigger();
        if (c.refused) {
            EXPECT_EQ(count("PAY_DOC"), 0);
            EXPECT_EQ(count("PAYMENT"), 0);
            EXPECT_TRUE(m_messages.lastText().contains(
                QStringLiteral("Не сохранен документ № 0 от %1: Лицевой счет %2 изменен на другом рабочем месте "
                               "после загрузки реестра: загрузите реестр снова")
                    .arg(Services::clock()->today().toString(QStringLiteral("dd.MM.yyyy")), QLatin1String(c.refused))))
                << m_messages.lastText().toStdString();
        } else {
            EXPECT_EQ(
                seen(QStringLiteral("select sum(PAY_SUM) from ZOLT.PAYMENT where CUSTOMER_ID = 20")).toDouble(), 5);
            EXPECT_EQ(count("PAYMENT"), 2);
        }
        EXPECT_EQ(debt(1), 0);
        EXPECT_EQ(debt(3), 0);
        m_other->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAYMENT"));
        m_other->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAY_DOC"));
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101' where CUSTOMER_ID = 1"));
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '201' where CUSTOMER_ID = 3"));
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '00101' where CUSTOMER_ID = 20"));
        recalculateAll();
    }
}

// Storing a register brings its customers' debts up to date before it ends: no list need be opened for the
// cabinet or a bank export to read what they owe.
TEST_P(ConcurrencyRegisterWindow, AStoredRegistersCustomersOweWhatTheyPaidOnceTheStoreEnds)
{
    TfrmExternalPayments *form = loaded();
    ASSERT_NE(form, nullptr);
    form->actAddPayments->trigger();
    EXPECT_EQ(count("PAYMENT"), 2);
    EXPECT_EQ(debt(1), -5);
    EXPECT_EQ(debt(2), -7);
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyRegisterWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
