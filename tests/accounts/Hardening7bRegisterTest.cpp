// A payment register is known by its file, through the register window's own commands on both engines: a register
// whose stored document was corrected in "Платежные документы" (payments and header alike) and loaded again, a bank's
// corrected register of one or two payments, the bound of the "all but a few" rule, and a table ending with its total
// under a number or a customer's account.
#include "RegisterLayoutsFixture.h"

#include "frmuPayDoc.h"
#include "uPayDocData.h"

#include <vector>

using namespace registerswindow;
using namespace registerlayouts;

namespace {

const QString kPaidAgain = QStringLiteral("Сохраненные платежи будут добавлены еще раз.");

class Hardening7bRegisters : public LayoutRegisters
{
protected:
    // Corrects the first payment of the one stored document in "Платежные документы" as the operator does: sets
    // `field` to `value`, or deletes the payment when no field is given. Nothing is to be told.
    void correctFirstPayment(const char *field, const QVariant &value)
    {
        TfrmPayDoc window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(&window, AMRunQuery);
        window.actOpenDoc->trigger();
        TDataSet *payments = window.Data()->cdsPayDocPayment();
        ASSERT_GT(payments->RecordCount(), 0);
        m_messages.requests.clear();
        if (field) {
            window.actEditPayment->trigger();
            payments->FieldByName(QLatin1String(field))->SetValue(value);
            window.actPaymentOk->trigger();
        } else {
            m_messages.answer(mrYes);
            window.actDeletePayment->trigger();
            ASSERT_FALSE(m_messages.requests.isEmpty());
            m_messages.requests.removeFirst(); // "Удалять запись?"
        }
        window.actDocOk->trigger();
        ASSERT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    }

    // "документ № ..." of the one stored document, with the number the documents window lists it under (the date a
    // question names is the file's where the layout states none).
    QString storedDocName() const
    {
        return QStringLiteral("документ № %1 от ").arg(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString());
    }

    // Expects storing to ask once, "Нет" the default, naming `document` and saying that "Да" pays the stored payments
    // again: "Нет" stores nothing, "Да" the register whole.
    void expectAskedThenStoredOnYes(const QString &document, int payments)
    {
        const QString before = stored();
        const int paid = count("PAYMENT");
        const QList<MessageRequest> asked = storeAnswering({ mrNo });
        ASSERT_EQ(asked.size(), 1) << asked.value(1).text.toStdString();
        EXPECT_EQ(asked[0].buttons, mbYesNo) << asked[0].text.toStdString();
        EXPECT_EQ(asked[0].defaultButton, mbNo);
        EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("В базе уже есть"))) << asked[0].text.toStdString();
        EXPECT_TRUE(asked[0].text.contains(document)) << asked[0].text.toStdString() << "\n" << document.toStdString();
        EXPECT_TRUE(asked[0].text.endsWith(kPaidAgain)) << asked[0].text.toStdString();
        EXPECT_EQ(stored(), before) << "nothing stored on \"Нет\"";

        const QList<MessageRequest> told = storeAnswering({ mrYes });
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last().type, mtInformation) << told.last().text.toStdString();
        EXPECT_EQ(count("PAYMENT"), paid + payments) << "stored whole on \"Да\"";
    }

    // Expects storing to ask nothing and store the register whole.
    void expectStoredUnasked(int payments)
    {
        const int paid = count("PAYMENT");
        const QList<MessageRequest> told = storeAnswering({ mrNo });
        ASSERT_EQ(told.size(), 1) << told.value(0).text.toStdString();
        EXPECT_EQ(told[0].type, mtInformation) << told[0].text.toStdString();
        EXPECT_EQ(count("PAYMENT"), paid + payments);
    }
};

// The operator stores a register (25.00) and corrects its document in "Платежные документы" so that it agrees with
// itself again: a payment mended (10 -> 12) and the header's sum (27), a payment deleted and the sum (15), or a
// payment mended and the header's date or number. Loading the same file again, in any layout, asks, naming the stored
// document ("Нет" the default): the document keeps the fingerprint of what its file stated.
TEST_P(Hardening7bRegisters, ADocumentCorrectedToAgreeWithItselfIsKnownByItsFileInEveryLayout)
{
    const auto januaryBack = documentsOfJanuary();
    const struct
    {
        const char *name;
        const char *paymentField; // none: the payment is deleted
        QVariant paymentValue;
        const char *headerField;
        QVariant headerValue;
    } corrections[] = {
        { "a payment and the header's sum", "PAY_SUM", 12.0, "PAY_DOC_SUM", 27.0 },
        { "a payment deleted and the header's sum", nullptr, {}, "PAY_DOC_SUM", 15.0 },
        { "a payment and the header's date", "PAY_SUM", 12.0, "PAY_DOC_DATE",
            QDateTime(QDate(2026, 1, 11), QTime(0, 0)) },
        { "a payment and the header's number", "PAY_SUM", 12.0, "PAY_DOC_NO", QStringLiteral("77") },
    };
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        for (const auto &c : corrections) {
            SCOPED_TRACE(c.name);
            forget();
            loadRegister(l, writeRegister(l, kRegister));
            ASSERT_EQ(storeAnswering({}).size(), 1) << m_messages.lastText().toStdString();
            ASSERT_EQ(count("PAYMENT"), 3) << m_messages.lastText().toStdString();

            correctFirstPayment(c.paymentField, c.paymentValue);
            ASSERT_FALSE(HasFatalFailure());
            correctTheStoredDocument(QLatin1String(c.headerField), c.headerValue);

            loadRegister(l, writeRegister(l, kRegister, 1));
            expectAskedThenStoredOnYes(storedDocName(), 3);
        }
    }
}

// A payment as the generated registers of the bound's cases write it: the `i`-th of a register, to one of the
// customers, on a day of January up to the day of loading, of a sum no other payment or sum of others comes to.
Paid boundPayment(int i)
{
    static const char *const accounts[]
        = { "101", "103", "201", "202", "301", "401", "402", "501", "601", "602", "701", "702" };
    return { accounts[i % 12], 10.0 + i, QDate(2026, 1, 1 + i % 19) };
}

// The bank sends a register again corrected (a payment's sum or customer mended, a payment left out): in the six
// layouts without numbers, a stored document of the source whose payments agree with the file's in all but a few is
// that register, a payment agreeing with a stored one in two of customer, day and sum counting as corrected, and
// storing asks. A register of one or two payments is no exception. The few are one in ten: ten payments with one
// corrected are asked about, eleven with two are stored; a deletion together with another correction is two.
TEST_P(Hardening7bRegisters, ARegisterCorrectedByTheBankIsAskedAboutWithinTheBoundOfAFew)
{
    const struct
    {
        const char *name;
        int payments;
        std::vector<int> mendedSums; // the payments (by place) whose sums the bank corrected
        std::vector<int> newCustomers; // the payments given to another customer
        int left; // the payment left out, or -1
        bool asked;
    } cases[] = {
        { "one payment, its sum", 1, { 0 }, {}, -1, true },
        { "one payment, its customer", 1, {}, { 0 }, -1, true },
        { "two payments, one's sum", 2, { 1 }, {}, -1, true },
        { "two payments, one's customer", 2, {}, { 1 }, -1, true },
        { "ten payments, one corrected", 10, { 4 }, {}, -1, true },
        { "eleven payments, two corrected", 11, { 3 }, { 7 }, -1, false },
        { "twenty-one payments, one left out and one corrected", 21, { 5 }, {}, 9, true },
        { "eleven payments, one left out and one corrected", 11, { 5 }, {}, 9, false },
    };
    for (const Layout &l : kLayouts) {
        if (l.numbered)
            continue;
        SCOPED_TRACE(l.name);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<Paid> sent, corrected;
            for (int i = 0; i < c.payments; ++i)
                sent.push_back(boundPayment(i));
            for (int i = 0; i < c.payments; ++i) {
                Paid p = sent[size_t(i)];
                if (std::find(c.mendedSums.cbegin(), c.mendedSums.cend(), i) != c.mendedSums.cend())
                    p.sum += 0.5;
                if (std::find(c.newCustomers.cbegin(), c.newCustomers.cend(), i) != c.newCustomers.cend())
                    p.account = "302";
                if (i != c.left)
                    corrected.push_back(p);
            }
            forget();
            loadRegister(l, writeRegister(l, sent));
            ASSERT_EQ(storeAnswering({}).size(), 1) << m_messages.lastText().toStdString();
            ASSERT_EQ(count("PAYMENT"), c.payments) << m_messages.lastText().toStdString();

            loadRegister(l, writeRegister(l, corrected, 1));
            if (c.asked)
                expectAskedThenStoredOnYes(storedDocName(), int(corrected.size()));
            else
                expectStoredUnasked(int(corrected.size()));
        }
    }
}

// A table ending with a record of the others' total under an account that is a number (999999, 0) or a customer's
// would be stored as a document of twice its sum: the record is listed as the table's probable total, and storing
// asks ("Нет" stores nothing, "Да" the payments, 25.00).
TEST_P(Hardening7bRegisters, ATableEndingWithItsTotalUnderANumberOrACustomersAccountIsAsked)
{
    for (const Layout &l : kLayouts) {
        if (!l.table)
            continue;
        SCOPED_TRACE(l.name);
        const auto totalRecord = [&l](const char *account, const char *sum) {
            const QString a = QString::fromUtf8(account), s = QLatin1String(sum);
            return l.mode == 63 ? QStringList { "итог", "20260115", a, s }
                : l.mode == 65  ? QStringList { "20260115", a, s, "", "", "" }
                                : QStringList { a, "", "", s, "20260115" };
        };
        // The bank's layout drops the zeros before an account: "0" names none there, and the table is refused.
        std::vector<const char *> accounts { "999999", "101" };
        if (l.mode != 64)
            accounts.push_back("0");
        for (const char *account : accounts) {
            SCOPED_TRACE(account);
            forget();
            m_messages.requests.clear();
            loadRegister(l, writeRegister(l, kRegister, 0, { totalRecord(account, "25.00") }));
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            const QString total = QStringLiteral("Запись 4, Л/C \"%1\": сумма 25.00 равна сумме остальных записей - "
                                                 "это, вероятно, итог таблицы, а не платеж; она не сохраняется")
                                      .arg(QLatin1String(account));
            EXPECT_TRUE(form()->memErrors->toPlainText().contains(total))
                << form()->memErrors->toPlainText().toStdString();
            const QList<MessageRequest> asked = storeAnswering({ mrNo });
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].buttons, mbYesNo);
            EXPECT_EQ(asked[0].defaultButton, mbNo);
            EXPECT_TRUE(asked[0].text.contains(total)) << asked[0].text.toStdString();
            EXPECT_EQ(stored(), QString()) << "nothing stored on \"Нет\"";
            storeAnswering({ mrYes });
            EXPECT_EQ(stored(), QStringLiteral("25: 101 10, 103 5, 201 10"));
        }

    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7b, Hardening7bRegisters, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
