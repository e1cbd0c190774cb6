// Two workplaces editing one customer, on both engines: an edit is stored only over what its card read. The later of
// two corrections of one field is refused, naming the field and what the other workplace stored, and the card shows
// the row as stored; corrections of different fields both stay, and the card's own successive edits are never taken
// for another workplace's.
#include "CustomerProgramFixture.h"
#include "SecondSession.h"

#include "frmuMain.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Open month June 2024; two customers, the card on the first.
class Hardening7Rows : public CustomerWindowsFixture
{
protected:
    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterCustomerForms();
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.MAIN_CFG set INIT_DATE = TO_DATE('01/01/2024','DD/MM/YYYY'), "
                           "ACC_DATE = TO_DATE('01/06/2024','DD/MM/YYYY'), DEBTMODE = 0"));
        m_dm->OpenMainCFG(true);
        addCustomer(QStringLiteral("Петров"), QStringLiteral("1"));
        addCustomer(QStringLiteral("Сидоров"), QStringLiteral("2"));
        m_id = seen(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where SURNAME = 'Петров'")).toInt();
        m_scope.main()->UpdateMenu();
        m_scope.main()->actShowCustList->trigger();
        for (QWidget *child : m_scope.main()->ChildForms())
            if (auto *form = qobject_cast<TfrmCustomer *>(child))
                m_list = form;
        ASSERT_NE(m_list, nullptr);
        ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), m_id));
    }
    void TearDown() override
    {
        deleteChildForms();
        CustomerWindowsFixture::TearDown();
    }

    // Another workplace stores `assignment` on the customer, as its card's store writes it.
    void otherStores(const QString &assignment)
    {
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set %1 where CUSTOMER_ID = %2").arg(assignment).arg(m_id));
        m_other->CommitWork();
    }
    // The card edits the customer: `edit` on its row, then "Готово"; answers the boxes it showed.
    QStringList cardStores(const std::function<void(TDataSet *)> &edit)
    {
        m_messages.requests.clear();
        m_list->actEditCustomer->trigger();
        EXPECT_EQ(customers()->State(), dsEdit);
        edit(customers());
        m_list->actApply->trigger();
        QApplication::sendPostedEvents();
        QStringList boxes;
        for (const auto &r : m_messages.requests)
            boxes << r.text;
        return boxes;
    }
    QString stored(const char *column) const
    {
        return seen(QStringLiteral("select %1 from ZOLT.CUSTOMER where CUSTOMER_ID = %2")
                        .arg(QLatin1String(column))
                        .arg(m_id))
            .toString();
    }

    int m_id = 0;
    TfrmCustomer *m_list = nullptr;
};

void setText(TDataSet *row, const char *name, const QString &value)
{
    row->FieldByName(QString::fromLatin1(name))->SetValue(value);
}

} // namespace

// The other workplace stores "Альфа" after the card read the customer: before the card's "Готово", or just before
// the card's own statement, after the card looked at the row. The card's "Бета" is refused with one box naming the
// field and "Альфа", and the card shows "Альфа".
TEST_P(Hardening7Rows, TheLaterOfTwoCorrectionsOfOneFieldIsRefusedNamingWhatTheOtherStored)
{
    for (const bool atTheStatement : { false, true }) {
        SCOPED_TRACE(atTheStatement ? "stored just before the card's statement" : "stored before the card's Готово");
        otherStores(QStringLiteral("SURNAME = 'Петров'"));
        customers()->Refresh();
        ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), m_id));
        if (atTheStatement)
            holdBefore(*m_dmr->dbConnection(), QStringLiteral("update ZOLT.CUSTOMER"),
                [&] { otherStores(QStringLiteral("SURNAME = 'Альфа'")); });
        else
            otherStores(QStringLiteral("SURNAME = 'Альфа'"));
        const QStringList boxes = cardStores([](TDataSet *row) { setText(row, "SURNAME", QStringLiteral("Бета")); });
        m_dmr->dbConnection()->OnWillExecute = nullptr;
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("«Альфа»"))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("другом рабочем месте"))) << boxes[0].toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(stored("SURNAME"), QStringLiteral("Альфа")) << "the earlier correction is kept";
        EXPECT_EQ(customers()->State(), dsBrowse);
        EXPECT_EQ(field(customers(), "SURNAME")->AsString(), QStringLiteral("Альфа")) << "the card reads the row again";
        EXPECT_EQ(customers()->ChangeCount(), 0);
    }
}

// Corrections of different fields both stay; the card's own corrections one after another, of the surname and of
// the starting debt (money it rounds and dates it cuts on the way), are never refused.
TEST_P(Hardening7Rows, DifferentFieldsBothStayAndTheCardsOwnEditsAreNeverRefused)
{
    otherStores(QStringLiteral("INITIALS = 'А. А.'"));
    QStringList boxes = cardStores([](TDataSet *row) { setText(row, "SURNAME", QStringLiteral("Бета")); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(stored("SURNAME"), QStringLiteral("Бета"));
    EXPECT_EQ(stored("INITIALS"), QStringLiteral("А. А."));

    const struct
    {
        const char *surname;
        double startDebt;
    } edits[] = { { "Гамма", 60.54 }, { "Дельта", 60.54 }, { "Гамма", 0.1 + 0.2 }, { "Дельта", 100 } };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.surname);
        boxes = cardStores([&](TDataSet *row) {
            setText(row, "SURNAME", QString::fromUtf8(e.surname));
            row->FieldByName(QStringLiteral("START_DEBT_SUM"))->SetValue(e.startDebt);
            if (TField *notice = row->FindField(QStringLiteral("NOTICE")))
                notice->SetValue(QString());
        });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        EXPECT_EQ(stored("SURNAME"), QString::fromUtf8(e.surname));
        EXPECT_NEAR(seen(QStringLiteral("select START_DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(m_id))
                        .toDouble(),
            e.startDebt, 0.005);
    }
}

// The starting debt: the other workplace stored 100.00 after the card read the customer; the card's 200.00 is
// refused naming 100.00, and nothing of it is stored or queued.
TEST_P(Hardening7Rows, AStartingDebtAnotherWorkplaceStoredIsNotReplacedUnseen)
{
    m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
    otherStores(QStringLiteral("START_DEBT_SUM = 100"));
    m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
    const QStringList boxes = cardStores([](TDataSet *row) {
        row->FieldByName(QStringLiteral("START_DEBT_SUM"))->SetValue(200.0);
    });
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("«100»")) || boxes[0].contains(QStringLiteral("«100.00»")))
        << boxes[0].toStdString();
    EXPECT_EQ(seen(QStringLiteral("select START_DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(m_id))
                  .toDouble(),
        100.0);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0);
    EXPECT_EQ(field(customers(), "START_DEBT_SUM")->AsFloat(), 100.0) << "the card reads the row again";
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7Rows, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
