// A new card as an operator fills it in: the account number proposed is the database's next free one whoever
// gave the last, and names and phones are stored as typed (capitals after a hyphen or an apostrophe kept, no blanks
// around a name, a phone without a blank before it, no phone as none); on both engines.
#include "OperatorFixture.h"
#include "DBCtrlsEh.h"
#include "dmuCust.h"
#include "frmuCustomer.h"
#include "TypedKeys.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OperatorNewCustomer : public OperatorFixture
{
protected:
    TfrmCustomer *customerWindow()
    {
        openMain(QStringLiteral("ru"));
        return qobject_cast<TfrmCustomer *>(openChild(QStringLiteral("TfrmCustomer")));
    }

    static void type(TDBEditEh *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        TypeKeys(edit, text);
    }

    QVariant stored(const char *field, const QString &flat)
    {
        return m_other->dbConnection()->SelectValue(
            QStringLiteral("select %1 from ZOLT.CUSTOMER where FLAT_NO = :P_FLAT").arg(QLatin1String(field)),
            { { QStringLiteral("P_FLAT"), flat } });
    }
};

TEST_P(OperatorNewCustomer, TheAccountProposedIsTheDatabasesNextFreeNumberWhoeverGaveTheLast)
{
    // This workplace's own count says 1; the file holds 100201 to 100203.
    AppSettings().AccountNo = 1;
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    AppSettings().AccountNo = 1;
    form->actNewCustomer->trigger();
    EXPECT_EQ(form->edAccountNo->Text(), QStringLiteral("100204"));
    form->actCancel->trigger();

    // Another operator stores the next one meanwhile, and a card whose account is no number.
    ExecuteSeed(*m_other->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, "
                                                    "SURNAME, FLAT_NO) values (40, 8, '100204', 'Сидоров', '40')"));
    ExecuteSeed(*m_other->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, "
                                                    "SURNAME, FLAT_NO) values (41, 8, '9999999-А', 'Петров', '41')"));
    m_other->CommitWork();
    form->actNewCustomer->trigger();
    EXPECT_EQ(form->edAccountNo->Text(), QStringLiteral("100205"));
    form->actCancel->trigger();
    form->close();
}

// Two operators begin new cards at once, both proposed the same account number; the other stores its card first.
// This card is stored whole under the next free number, which the operator is told (it goes on the contract), and
// the list shows it; the other customer keeps the number it was given.
TEST_P(OperatorNewCustomer, TwoCardsBegunTogetherAreStoredUnderAccountNumbersOfTheirOwn)
{
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    form->actNewCustomer->trigger();
    ASSERT_EQ(form->edAccountNo->Text(), QStringLiteral("100204"));
    type(form->edSurname, QStringLiteral("Новикова"));
    custDM->cdsCustomer()->FieldByName(QStringLiteral("HOUSE_ID"))->SetValue(8);
    type(form->edFlatNo, QStringLiteral("70"));
    ExecuteSeed(*m_other->dbConnection(), QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, ACCOUNT_NO, "
                                                    "SURNAME, FLAT_NO) values (40, 8, '100204', 'Сидоров', '40')"));
    m_other->CommitWork();
    m_messages.requests.clear();
    form->actApply->trigger();
    EXPECT_EQ(m_messages.lastText().toStdString(),
        "Лицевой счет 100204 тем временем выдан на другом рабочем месте.\rКлиент записан с лицевым счетом 100205.");
    EXPECT_EQ(stored("SURNAME", QStringLiteral("70")).toString(), QStringLiteral("Новикова"));
    EXPECT_EQ(stored("ACCOUNT_NO", QStringLiteral("70")).toString(), QStringLiteral("100205"));
    EXPECT_EQ(stored("ACCOUNT_NO", QStringLiteral("40")).toString(), QStringLiteral("100204"));
    EXPECT_EQ(custDM->cdsCustomer()->FieldByName(QStringLiteral("ACCOUNT_NO"))->AsString(), QStringLiteral("100205"));
    form->close();
}

TEST(OperatorNames, ProperCaseKeepsTheCapitalsAfterAHyphenOrAnApostrophe)
{
    const std::pair<const char *, const char *> cases[] = {
        { "иванов", "Иванов" },
        { "ИВАНОВ", "Иванов" },
        { "О'Нил", "О'Нил" },
        { "о'нил", "О'нил" },
        { "Петрова-Водкина", "Петрова-Водкина" },
        { "ПЕТРОВА-ВОДКИНА", "Петрова-Водкина" },
        { "петрова-водкина", "Петрова-водкина" },
        { "д’Артаньян", "Д’Артаньян" },
        { "анна мария", "Анна Мария" },
        // A letter whose lower case is two letters long: the name is still cased, without reading past its end.
        { "\u0130Z-ALI", "I\u0307z-ali" },
    };
    for (const auto &[typed, stored] : cases)
        EXPECT_EQ(ProperCaseName(QString::fromUtf8(typed)), QString::fromUtf8(stored)) << typed;
}

TEST_P(OperatorNewCustomer, NamesAndPhonesAreStoredAsTypedAndNoPhoneAsNone)
{
    struct Case
    {
        const char *surname, *firstName, *phone, *flat;
        const char *storedSurname, *storedFirstName;
        QVariant storedPhone; // null: none
    };
    const Case cases[] = {
        { "О'Нил", "Анна-Мария", "+375291112233", "60", "О'Нил", "Анна-Мария", QStringLiteral("+375291112233") },
        { "петрова-Водкина", "ольга", "", "61", "Петрова-Водкина", "Ольга", QVariant() },
        // Blanks typed or pasted around a name are no part of it.
        { "  ким ", " ли  ", "", "62", "Ким", "Ли", QVariant() },
    };
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flat);
        form->actNewCustomer->trigger();
        type(form->edSurname, QString::fromUtf8(c.surname));
        type(form->edFirstName, QString::fromUtf8(c.firstName));
        type(form->edPhone, QString::fromUtf8(c.phone));
        custDM->cdsCustomer()->FieldByName(QStringLiteral("HOUSE_ID"))->SetValue(8);
        type(form->edFlatNo, QString::fromLatin1(c.flat));
        form->actApply->trigger();
        const QString flat = QString::fromLatin1(c.flat);
        EXPECT_EQ(stored("SURNAME", flat).toString(), QString::fromUtf8(c.storedSurname));
        EXPECT_EQ(stored("FIRSTNAME", flat).toString(), QString::fromUtf8(c.storedFirstName));
        const QVariant phone = stored("PHONE_NO", flat);
        if (c.storedPhone.isNull())
            EXPECT_TRUE(phone.isNull()) << phone.toString().toStdString();
        else
            EXPECT_EQ(phone.toString(), c.storedPhone.toString());
    }
    form->close();
}

// Blanks typed or pasted around an account number are no part of it: " 100300 " was stored so, a second account
// beside the card index's own, never found by the cabinet's sign-in, and "100203 " beside a customer holding 100203
// drew no warning.
TEST_P(OperatorNewCustomer, AnAccountNumberIsStoredWithoutTheBlanksAroundItAndAHeldOneWarns)
{
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    // The account's check runs as its edit loses the focus, which needs the window active.
    form->window()->activateWindow();
    QApplication::setActiveWindow(form->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    const struct
    {
        const char *typed, *stored, *flat;
        const char *warning; // none: nullptr
    } cases[] = {
        { " 100300 ", "100300", "70", nullptr },
        { "100203 ", "100203", "71", "Лицевой счет 100203 уже есть в картотеке" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.requests.clear();
        form->actNewCustomer->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->edAccountNo->hasFocus(); }));
        form->edAccountNo->selectAll();
        QTest::keyClicks(form->edAccountNo, QString::fromLatin1(c.typed));
        form->edSurname->setFocus();
        if (c.warning) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.requests.isEmpty(); }));
            EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.warning));
            EXPECT_EQ(m_messages.requests.last().type, mtWarning);
        }
        type(form->edSurname, QStringLiteral("Пробный"));
        custDM->cdsCustomer()->FieldByName(QStringLiteral("HOUSE_ID"))->SetValue(8);
        type(form->edFlatNo, QString::fromLatin1(c.flat));
        form->actApply->trigger();
        EXPECT_EQ(stored("ACCOUNT_NO", QString::fromLatin1(c.flat)).toString(), QString::fromLatin1(c.stored));
    }
    form->close();
}

// Blanks typed or pasted around a flat number are no part of it: "11 " in a house whose flat 11 has its customer
// was stored beside him without the warning, and " 72 " was stored so, a flat the search by flat and the filter's
// "Кв." never find.
TEST_P(OperatorNewCustomer, AFlatIsStoredWithoutTheBlanksAroundItAndAnOccupiedOneWarns)
{
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    const QString surnames = QStringLiteral("select count(*) from ZOLT.CUSTOMER where SURNAME = 'Пробный'");
    const struct
    {
        const char *typed, *stored;
        const char *warning; // none: nullptr
    } cases[] = {
        { "11 ", nullptr, "По выбранному адресу уже есть запись в картотеке" },
        { " 11", nullptr, "По выбранному адресу уже есть запись в картотеке" },
        { " 72 ", "72", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.requests.clear();
        form->actNewCustomer->trigger();
        type(form->edSurname, QStringLiteral("Пробный"));
        custDM->cdsCustomer()->FieldByName(QStringLiteral("HOUSE_ID"))->SetValue(8);
        type(form->edFlatNo, QString::fromLatin1(c.typed));
        form->actApply->trigger();
        if (c.warning) {
            EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.warning));
            EXPECT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_other->dbConnection()->SelectValue(surnames).toInt(), 0);
            form->actCancel->trigger();
        } else {
            EXPECT_EQ(stored("SURNAME", QString::fromLatin1(c.stored)).toString(), QStringLiteral("Пробный"));
        }
    }
    form->close();
}

// "Договор по" earlier than "С:" is a contract that ended before it began: the card was stored and dropped out of the
// list of live contracts at once, without a word. It is refused, the card kept as typed and nothing stored; put
// right, it is stored. A company's card, which needs no flat, is checked alike.
TEST_P(OperatorNewCustomer, AContractEndingBeforeItBeginsIsRefusedAndTheCardKeptAsTyped)
{
    TfrmCustomer *form = customerWindow();
    ASSERT_TRUE(form);
    const auto typeDate = [](TDBDateTimeEditEh *edit, const char *date) {
        edit->setFocus();
        edit->selectAll();
        TypeKeys(edit, QString::fromLatin1(date));
    };
    for (const bool company : { false, true }) {
        SCOPED_TRACE(company ? "a company" : "a person");
        const QString flat = company ? QString() : QStringLiteral("73");
        const QString name = company ? QStringLiteral("ООО Ромашка") : QStringLiteral("Пробный");
        const QString storedName = QStringLiteral("select count(*) from ZOLT.CUSTOMER where SURNAME = '%1'").arg(name);
        form->actNewCustomer->trigger();
        if (company)
            custDM->cdsCustomer()->FieldByName(QStringLiteral("IS_COMPANY"))->SetValue(1);
        custDM->cdsCustomer()->FieldByName(QStringLiteral("SURNAME"))->SetValue(name);
        custDM->cdsCustomer()->FieldByName(QStringLiteral("HOUSE_ID"))->SetValue(8);
        if (!company)
            type(form->edFlatNo, flat);
        typeDate(form->edContractDate, "10.05.2024");
        typeDate(form->edValidTo, "09.05.2024");
        m_messages.requests.clear();
        form->actApply->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText(),
            QStringLiteral("Не верная дата: договор заканчивается 09.05.2024, раньше, чем начинается (10.05.2024)"));
        EXPECT_EQ(custDM->cdsCustomer()->State(), dsInsert) << "the card stays as typed";
        EXPECT_EQ(m_other->dbConnection()->SelectValue(storedName).toInt(), 0);

        typeDate(form->edValidTo, "31.12.2026");
        m_messages.requests.clear();
        form->actApply->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_other->dbConnection()->SelectValue(storedName).toInt(), 1);
    }
    form->close();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorNewCustomer, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
