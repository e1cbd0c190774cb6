// Two workplaces editing one customer, on both engines: an edit is stored only over what its card read. The later of
// two corrections of one field is refused, naming the field and what the other workplace stored, and the card shows
// the row as stored; corrections of different fields both stay, and the card's own successive edits are never taken
// for another workplace's.
#include "CustomerProgramFixture.h"
#include "SecondSession.h"

#include "AdoDataSet.h"
#include "ClosedMonthsAnswer.h"
#include "DataSetProvider.h"
#include "Kyv_db.h"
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
    void otherStores(const QString &assignment, const QVariant &value = {})
    {
        TParams params;
        if (value.isValid())
            params = ParamsOf({ { QStringLiteral("P_V"), value } });
        m_other->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set %1 where CUSTOMER_ID = %2").arg(assignment).arg(m_id), params);
        m_other->CommitWork();
    }
    // The card edits the customer: `edit` on its row, then "Готово"; the boxes it showed other than the questions it
    // asked (the closed months' one a starting debt asks is answered "Да").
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
            if (r.type != mtConfirmation)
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

    // A column as stored, in the form of `like`: money to its kopecks, text as it is.
    QVariant storedValue(const char *column) const
    {
        return seen(QStringLiteral("select %1 from ZOLT.CUSTOMER where CUSTOMER_ID = %2")
                        .arg(QLatin1String(column))
                        .arg(m_id));
    }
    int m_id = 0;
    TfrmCustomer *m_list = nullptr;
};

// Another workplace's correction of one column of the customer, stored as a list of the program stores a row:
// read through a provider that writes only over what was read, edited, applied. A starting debt is stored as the card
// stores it: in one transaction with the customer's queue row, the closed months it moves agreed to by the operator
// there. Its refusal, or nothing.
QString h7RowsStoreAsAWorkplace(TDMR &dmr, int customerId, const QString &column, const QVariant &value)
{
    TKyv_ADODataSet ods;
    ods.SetConnection(dmr.dbConnection());
    ods.SetUniqueFields(QStringLiteral("CUSTOMER_ID"));
    TDataSetProvider dsp;
    dsp.SetDataSet(&ods);
    dsp.SetOptions(poAllowCommandText | poAutoRefresh);
    dsp.SetUpdateMode(upWhereChanged);
    dsp.OnGetTableName = [](TDataSetProvider *, TDataSet *) { return QStringLiteral("ZOLT.CUSTOMER"); };
    TKyv_ClientDataSet cds;
    cds.SetDataProvider(&dsp);
    cds.SetCommandText(QStringLiteral("select * from ZOLT.CUSTOMER where CUSTOMER_ID = %1").arg(customerId));
    QString refusal;
    cds.OnReconcileError = [&](TClientDataSet *, const EReconcileError &e, TUpdateKind, TReconcileAction &action) {
        refusal = e.message();
        action = raCancel;
    };
    cds.Open();
    cds.Edit();
    cds.FieldByName(column)->SetValue(value);
    cds.Post();
    if (column != QLatin1String("START_DEBT_SUM")) {
        cds.ApplyUpdates(-1);
        dmr.CommitWork();
        return refusal;
    }
    const QDate init = dmr.InitDate();
    const QDate open = dmr.AccDate();
    const bool stored = dmr.runOwnTransaction([&] {
        RequireClosedMonthsAnswered(dmr, { open, init, true });
        cds.ApplyUpdates(-1);
        if (refusal.isEmpty())
            dmr.QueueFromChange(customerId, init, open);
    });
    if (!stored)
        refusal = dmr.LastCommandError();
    return refusal;
}

// Values compared as the form of the expected one shows them: money to its kopecks.
QString h7RowsShown(const QVariant &v, const QVariant &like)
{
    return like.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString();
}

void h7RowsSetText(TDataSet *row, const char *name, const QString &value)
{
    row->FieldByName(QString::fromLatin1(name))->SetValue(value);
}

} // namespace

// One field corrected on two workplaces: the surname "Альфа" there and "Бета" on the card, the starting debt 100.00
// there and 200.00 on the card. The other workplace (a session of its own, on its own thread, storing through a
// provider as every list does) stores after the card read the customer: before the card's "Готово", or while the
// card is about to write, held just before its statement. The later of the two is refused naming the field and what
// the earlier stored, and the earlier stays: on the server the card comes second; the embedded engine lets no one
// write while the card's transaction holds it, so there the other workplace comes second and is refused naming the
// card's value.
TEST_P(Hardening7Rows, TheLaterOfTwoCorrectionsOfOneFieldIsRefusedNamingWhatTheEarlierStored)
{
    const struct
    {
        const char *column, *label;
        QVariant before, other, card;
        const char *otherText, *cardText;
    } cases[] = {
        { "SURNAME", "Фамилия", QStringLiteral("Петров"), QStringLiteral("Альфа"), QStringLiteral("Бета"), "«Альфа»",
            "«Бета»" },
        { "START_DEBT_SUM", "Входящий долг на дату инициализации", 0.0, 100.0, 200.0, "«100»", "«200»" },
    };
    for (const auto &c : cases) {
        for (const bool atTheStatement : { false, true }) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(c.column),
                                 atTheStatement ? QStringLiteral("stored while the card writes")
                                                : QStringLiteral("stored before the card's Готово"))
                             .toStdString());
            // The field as it was before either correction, stored as a workplace stores it, and the queue worked.
            ASSERT_EQ(h7RowsStoreAsAWorkplace(*m_dmr, m_id, QString::fromLatin1(c.column), c.before), QString());
            m_dmr->CheckInvalidCustDebt(0, m_dmr->AccDate());
            m_dmr->CommitWork();
            customers()->Refresh();
            ASSERT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), m_id));

            SecondSession other(m_data);
            ASSERT_TRUE(other.logonError().isEmpty()) << other.logonError().toStdString();
            QString otherRefusal;
            // The other workplace's queue row worked there, so that one the card's refusal left would show.
            const auto otherWorks = [&, column = QString::fromLatin1(c.column), value = c.other](TDMR &dmr) {
                otherRefusal = h7RowsStoreAsAWorkplace(dmr, m_id, column, value);
                dmr.CheckInvalidCustDebtOf({ m_id }, 0, dmr.AccDate());
                dmr.CommitWork();
            };
            // A starting debt is stored in one transaction with its queue row, into which the embedded engine lets
            // no one else write: there the other workplace waits for the card and comes second.
            const bool otherFirst = !atTheStatement || GetParam() == TestEngine::PostgreSQL
                || QLatin1String(c.column) != QLatin1String("START_DEBT_SUM");
            if (atTheStatement) {
                holdBefore(*m_dmr->dbConnection(), QStringLiteral("update ZOLT.CUSTOMER"), [&] {
                    other.start(otherWorks);
                    ASSERT_TRUE(other.doneOrWaiting()) << "the other workplace neither stored nor waited";
                });
            } else {
                other.start(otherWorks);
                ASSERT_TRUE(other.finished());
            }
            const QStringList boxes = cardStores([&](TDataSet *row) {
                row->FieldByName(QString::fromLatin1(c.column))->SetValue(c.card);
            });
            m_dmr->dbConnection()->OnWillExecute = nullptr;
            ASSERT_TRUE(other.finished());
            EXPECT_TRUE(other.error().isEmpty()) << other.error().toStdString();

            const QVariant earlier = otherFirst ? c.other : c.card;
            const QString refusal = otherFirst ? boxes.value(0) : otherRefusal;
            EXPECT_EQ(boxes.size(), otherFirst ? 1 : 0) << boxes.join(u'\n').toStdString();
            EXPECT_EQ(otherRefusal.isEmpty(), otherFirst) << otherRefusal.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(otherFirst ? c.otherText : c.cardText)))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("другом рабочем месте"))) << refusal.toStdString();
            if (otherFirst) { // the card names the field as it shows it
                EXPECT_TRUE(refusal.contains(u'«' + QString::fromUtf8(c.label) + u'»')) << refusal.toStdString();
            }
            EXPECT_EQ(h7RowsShown(storedValue(c.column), earlier), h7RowsShown(earlier, earlier))
                << "the earlier correction is kept";
            EXPECT_EQ(customers()->State(), dsBrowse);
            EXPECT_EQ(customers()->ChangeCount(), 0);
            EXPECT_EQ(h7RowsShown(field(customers(), c.column)->Value(), earlier), h7RowsShown(earlier, earlier))
                << "the card shows the row as stored";
            if (otherFirst && QLatin1String(c.column) == QLatin1String("START_DEBT_SUM")) {
                EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.INVALIDCUSTDEBT")).toInt(), 0)
                    << "the refused starting debt queues nobody";
            }
        }
    }
}

// Corrections of different fields both stay; the card's own corrections one after another, of the surname and of
// the starting debt (money it rounds and dates it cuts on the way), are never refused.
TEST_P(Hardening7Rows, DifferentFieldsBothStayAndTheCardsOwnEditsAreNeverRefused)
{
    otherStores(QStringLiteral("INITIALS = 'А.А.'"));
    QStringList boxes = cardStores([](TDataSet *row) { h7RowsSetText(row, "SURNAME", QStringLiteral("Бета")); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(stored("SURNAME"), QStringLiteral("Бета"));
    EXPECT_EQ(stored("INITIALS"), QStringLiteral("А.А."));

    const struct
    {
        const char *surname;
        double startDebt;
    } edits[] = { { "Гамма", 60.54 }, { "Дельта", 60.54 }, { "Гамма", 0.1 + 0.2 }, { "Дельта", 100 } };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.surname);
        boxes = cardStores([&](TDataSet *row) {
            h7RowsSetText(row, "SURNAME", QString::fromUtf8(e.surname));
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

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7Rows, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
