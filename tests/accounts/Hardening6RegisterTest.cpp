// Payment registers met again after the office worked them, through the register window's own commands on both
// engines: a register corrected after it was stored and loaded again, a table ending with its own total, a day a
// spreadsheet wrote back month first or still to come, and payments dated in months closed before or while the
// register is stored.
#include "RegisterLayoutsFixture.h"
#include "SecondSession.h"

#include "Periods.h"
#include "dmuDebtCalc.h"

#include <vector>

using namespace registerswindow;
using namespace registerlayouts;

namespace {

class Hardening6Registers : public LayoutRegisters
{
};

// The operator stores a register, corrects one of its payments in "Платежные документы" (gives it to another
// customer, mends its sum, deletes it) and loads the same file again under another name: the stored document is that
// register corrected, whether or not the layout states its number, and storing asks, "Нет" the default. Another
// register of the same sum that shares few payments with it stores without a question.
TEST_P(Hardening6Registers, ARegisterCorrectedAfterItWasStoredIsAskedAboutInEveryLayout)
{
    const auto januaryBack = documentsOfJanuary();
    // Customer 4 holds account 202.
    const struct
    {
        const char *name;
        const char *field; // none: the payment is deleted
        QVariant value;
    } corrections[] = { { "its sum", "PAY_SUM", 12.0 }, { "its customer", "CUSTOMER_ID", 4 },
        { "deleted", nullptr, {} } };
    // One payment shared, two others: the same sum.
    const std::vector<Paid> another
        = { kRegister[0], { "402", 7, QDate(2026, 1, 15) }, { "501", 8, QDate(2026, 1, 16) } };
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        for (const auto &c : corrections) {
            SCOPED_TRACE(c.name);
            forget();
            loadRegister(l, writeRegister(l, kRegister));
            ASSERT_EQ(storeAnswering({}).size(), 1) << m_messages.lastText().toStdString();
            ASSERT_EQ(count("PAYMENT"), 3) << m_messages.lastText().toStdString();

            {
                TfrmPayDoc window;
                window.setAttribute(Qt::WA_DeleteOnClose, false);
                SendMessage(&window, AMRunQuery);
                window.actOpenDoc->trigger();
                TDataSet *payments = window.Data()->cdsPayDocPayment();
                ASSERT_EQ(payments->RecordCount(), 3);
                m_messages.requests.clear();
                if (c.field) {
                    window.actEditPayment->trigger();
                    payments->FieldByName(QLatin1String(c.field))->SetValue(c.value);
                    window.actPaymentOk->trigger();
                } else {
                    m_messages.answer(mrYes);
                    window.actDeletePayment->trigger();
                    m_messages.requests.removeFirst(); // "Удалять запись?"
                }
                window.actDocOk->trigger();
                ASSERT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            }
            const QString corrected = stored();
            const int correctedPayments = count("PAYMENT");

            loadRegister(l, writeRegister(l, kRegister, 1));
            const QList<MessageRequest> asked = storeAnswering({ mrNo });
            ASSERT_EQ(asked.size(), 1) << asked.value(0).text.toStdString();
            EXPECT_EQ(asked[0].buttons, mbYesNo) << asked[0].text.toStdString();
            EXPECT_EQ(asked[0].defaultButton, mbNo);
            EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("В базе уже есть"))) << asked[0].text.toStdString();
            EXPECT_EQ(stored().toStdString(), corrected.toStdString()) << "nothing stored on \"Нет\"";

            const QList<MessageRequest> told = storeAnswering({ mrYes });
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last().type, mtInformation) << told.last().text.toStdString();
            EXPECT_EQ(count("PAYMENT"), correctedPayments + 3) << "stored on \"Да\"";
        }
        if (l.numbered)
            continue;
        SCOPED_TRACE("another register of the same sum");
        forget();
        loadRegister(l, writeRegister(l, kRegister));
        storeAnswering({});
        loadRegister(l, writeRegister(l, another, 1));
        const QList<MessageRequest> told = storeAnswering({ mrNo });
        ASSERT_EQ(told.size(), 1) << told.value(0).text.toStdString();
        EXPECT_EQ(told[0].type, mtInformation) << told[0].text.toStdString();
        EXPECT_EQ(count("PAYMENT"), 6);
    }
}

// Many bank programs end a table with a record of the others' total. A record that names no account refuses the
// table, naming the record; one whose account is a word nobody holds and whose sum is that of the others is listed as
// the table's probable total, and storing asks ("Нет" stores nothing, "Да" a document of the payments' sum). A word
// of another sum is a payment to nobody, as before.
TEST_P(Hardening6Registers, ATableEndingWithItsTotalIsRefusedOrAskedNeverStoredAsTwiceItsSum)
{
    for (const Layout &l : kLayouts) {
        if (!l.table)
            continue;
        SCOPED_TRACE(l.name);
        const char *accountField = l.mode == 63 ? "LS" : l.mode == 65 ? "N_NAB" : "LICH";
        const auto totalRecord = [&l](const char *account, const char *sum) {
            const QString a = QString::fromUtf8(account), s = QLatin1String(sum);
            return l.mode == 63 ? QStringList { "итог", "20260115", a, s }
                : l.mode == 65  ? QStringList { "20260115", a, s, "", "", "" }
                                : QStringList { a, "", "", s, "20260115" };
        };

        forget();
        m_messages.requests.clear();
        loadRegister(l, writeRegister(l, kRegister, 0, { totalRecord("", "25.00") }));
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_TRUE(m_messages.requests[0].text.endsWith(
            QStringLiteral("Запись 4, поле %1: \"\" - не платеж (нет лицевого счета или даты).").arg(accountField)))
            << m_messages.requests[0].text.toStdString();
        storeAnswering({ mrYes });
        EXPECT_EQ(stored(), QString()) << "the table is refused whole";

        m_messages.requests.clear();
        loadRegister(l, writeRegister(l, kRegister, 0, { totalRecord("ИТОГО", "25.00") }));
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        const QString total = QStringLiteral("Запись 4, Л/C \"ИТОГО\": сумма 25.00 равна сумме остальных записей - это, "
                                             "вероятно, итог таблицы, а не платеж; она не сохраняется");
        EXPECT_TRUE(form()->memErrors->toPlainText().contains(total)) << form()->memErrors->toPlainText().toStdString();
        EXPECT_FALSE(form()->memErrors->toPlainText().contains(QStringLiteral("Л/C:ИТОГО")))
            << "not listed as an account nobody holds";
        const QList<MessageRequest> asked = storeAnswering({ mrNo });
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].buttons, mbYesNo);
        EXPECT_EQ(asked[0].defaultButton, mbNo);
        EXPECT_TRUE(asked[0].text.contains(total)) << asked[0].text.toStdString();
        EXPECT_EQ(stored(), QString()) << "nothing stored on \"Нет\"";
        storeAnswering({ mrYes });
        EXPECT_EQ(stored(), QStringLiteral("25: 101 10, 103 5, 201 10"));

        forget();
        loadRegister(l, writeRegister(l, kRegister, 0, { totalRecord("ИТОГО", "20.00") }));
        EXPECT_TRUE(form()->memErrors->toPlainText().contains(QStringLiteral("Не найден клиент с Л/C:ИТОГО")))
            << form()->memErrors->toPlainText().toStdString();
        const QList<MessageRequest> told = storeAnswering({ mrNo });
        ASSERT_EQ(told.size(), 1) << told[0].text.toStdString();
        EXPECT_EQ(told[0].type, mtInformation);
        EXPECT_EQ(stored(), QStringLiteral("45: 101 10, 103 5, 201 10"));
    }
}

// A register of the banks' short layouts opened in a spreadsheet and saved back writes its days month first
// ("01/05/26" for the 5th of January): read by the places of its figures, that was the 1st of May. Such a day refuses
// the file naming its line; a payment dated after the day the register is loaded is listed and storing asks.
TEST_P(Hardening6Registers, ADayWrittenBackMonthFirstIsRefusedAndADayStillToComeIsAsked)
{
    const QString notDate = QStringLiteral("Строка 1: \"%1\" - не дата (ожидается ДД.ММ.ГГ).");
    const QString future = QStringLiteral("Строка 1, Л/C 101: дата платежа %1 позже дня загрузки реестра 20.01.2026");
    const auto r58 = [](const char *day) {
        return textBytes({ QStringLiteral("101;Иванов;10,00;x;%1").arg(QLatin1String(day)), ";ИТОГО;10,00;;" });
    };
    const auto r59 = [](const char *day) {
        return textBytes({ QStringLiteral("101|10,00|%1").arg(QLatin1String(day)), "итого|10|" });
    };
    const auto refused = [&notDate](const char *day) { return notDate.arg(QLatin1String(day)); };
    const auto asked = [&future](const char *day) { return future.arg(QLatin1String(day)); };
    const Case cases[] = {
        { "month first", 58, QStringLiteral("r58.txt"), r58("01/05/26"), Outcome::Refused, refused("01/05/26") },
        { "month first", 59, QStringLiteral("r59.txt"), r59("01/12/26"), Outcome::Refused, refused("01/12/26") },
        { "dashes", 59, QStringLiteral("r59.txt"), r59("05-01-26"), Outcome::Refused, refused("05-01-26") },
        { "tomorrow", 58, QStringLiteral("r58.txt"), r58("21.01.26"), Outcome::Asked, asked("21.01.2026") },
        { "in May", 59, QStringLiteral("r59.txt"), r59("01.05.26"), Outcome::Asked, asked("01.05.2026") },
        { "today", 59, QStringLiteral("r59.txt"), r59("20.01.26"), Outcome::Stored, QStringLiteral("10: 101 10") },
    };
    for (const Case &c : cases)
        expectOutcome(c);
}

// Payments dated in a closed month recalculate it: storing the register asks first, naming the months, "Нет" storing
// nothing. Before the initialisation month no month was ever closed.
TEST_P(Hardening6Registers, ARegisterPayingInClosedMonthsAsksNamingThem)
{
    const Layout r59 = kLayouts[1];
    const std::vector<Paid> late = { { "101", 10, QDate(2025, 11, 28) }, { "103", 5, QDate(2026, 1, 5) } };
    loadRegister(r59, writeRegister(r59, late));
    ASSERT_EQ(storeAnswering({ mrNo }).size(), 1) << "January, the open month, is the initialisation month";
    EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.lastText().toStdString();
    EXPECT_EQ(stored(), QStringLiteral("15: 101 10, 103 5"));

    forget();
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = '2025-10-01 00:00:00'"));
    recalculateAll();
    m_dm->OpenMainCFG(true);
    loadRegister(r59, writeRegister(r59, late));
    const QList<MessageRequest> asked = storeAnswering({ mrNo });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text,
        QStringLiteral("Дата 28.11.2025 относится к закрытому периоду.\rБудут пересчитаны закрытые месяцы: %1, %2\r"
                       "Пересчитать закрытые месяцы?")
            .arg(MonthYearCaption(QDate(2025, 11, 1)), MonthYearCaption(QDate(2025, 12, 1))));
    EXPECT_EQ(asked[0].buttons, mbYesNo);
    EXPECT_EQ(asked[0].defaultButton, mbNo);
    EXPECT_EQ(stored(), QString()) << "nothing stored on \"Нет\"";
    storeAnswering({ mrYes });
    EXPECT_EQ(stored(), QStringLiteral("15: 101 10, 103 5"));
}

// The register of the last days of December is loaded while December is open, and another workplace closes December
// after the store was asked for but before it writes: the store reads the open month in its own transaction, stores
// nothing and says why; storing again asks about December.
TEST_P(Hardening6Registers, AMonthClosedElsewhereWhileTheRegisterIsStoredStoresNothingUnasked)
{
    m_dmr->dbConnection()->Execute(
        QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = '2025-12-01 00:00:00', ACC_DATE = '2025-12-01 00:00:00'"));
    // The customers were stored into December: they have no balances of January yet.
    m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.PAY_ACCOUNT"));
    recalculateAll();
    m_dm->OpenMainCFG(true);
    const Layout r59 = kLayouts[1];
    loadRegister(r59, writeRegister(r59, { { "101", 10, QDate(2025, 12, 30) }, { "103", 5, QDate(2025, 12, 31) } }));
    SecondSession workplace(m_data);
    ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
    bool closed = false;
    holdBefore(*m_dmr->dbConnection(), QStringLiteral("select PAYSOURCE_ID from ZOLT.PAYSOURCE"), [&] {
        workplace.start([&](TDMR &session) {
            TdmDebtCalc close(&session);
            closed = close.closeAccountingMonth(0, QDate(2025, 12, 1));
        });
        EXPECT_TRUE(workplace.finished());
    });
    const QList<MessageRequest> told = storeAnswering({});
    EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();
    ASSERT_TRUE(closed);
    ASSERT_EQ(told.size(), 1) << "nothing asked before the store: December was open";
    EXPECT_EQ(told[0].type, mtWarning);
    EXPECT_TRUE(told[0].text.endsWith(QStringLiteral(
        "Не сохранен документ № 0 от 20.01.2026: после вопроса о закрытых месяцах на другом рабочем месте закрыт "
        "месяц (%1): добавьте платежи снова")
                                          .arg(MonthYearCaption(QDate(2025, 12, 1)))))
        << told[0].text.toStdString();
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);

    const QList<MessageRequest> asked = storeAnswering({ mrNo });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Дата 30.12.2025 относится к закрытому периоду.")))
        << asked[0].text.toStdString();
    EXPECT_EQ(stored(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Hardening6, Hardening6Registers, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
