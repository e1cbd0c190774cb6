// "Тарифные планы" keeps a service's tariffs consecutive: a correction that would leave days without a price is
// refused naming them, and an addition or a deletion that moves another tariff's end asks about the closed months
// from the first day it reprices and queues from there, so that the debts window and the stored balances agree. A
// tariff row is stored as it is left; after "Нет" to the closed months' question it shows what is stored.
#include "Hardening7OfficeFixture.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "dmuDebtCalc.h"
#include "frmuServTypeGuide.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class Hardening7Tariffs : public Hardening7Office
{
protected:
    // The cable package's tariffs as "DATE_FROM|DATE_TO|TARIF_SUM", in start order, one a line.
    QString tariffs()
    {
        QStringList rows;
        QSqlQuery q = m_dmr->dbConnection()->OpenQuery(QStringLiteral(
            "select DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF where SERV_ID = 10 order by DATE_FROM"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(ColumnDate(q.value(0)).toString(QStringLiteral("dd.MM.yyyy")),
                            ColumnDate(q.value(1)).toString(QStringLiteral("dd.MM.yyyy")))
                        .arg(RoundCents(ColumnMoney(q.value(2))));
        return rows.join(QLatin1Char('\n'));
    }

    // Opens "Тарифные планы" on the cable package and hands it to `act`.
    void inGuide(const std::function<void(TfrmServTypeGuide *)> &act)
    {
        bool shown = false;
        whenModal(
            [&](QWidget *dialog) {
                shown = true;
                auto *guide = qobject_cast<TfrmServTypeGuide *>(dialog);
                ASSERT_TRUE(guide);
                ASSERT_TRUE(guide->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
                ASSERT_TRUE(guide->cdsServ->Locate(QStringLiteral("SERV_ID"), 10));
                act(guide);
            },
            "TfrmServTypeGuide");
        trigger("actServicePackages");
        EXPECT_TRUE(shown);
    }

    static QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }
};

TEST_P(Hardening7Tariffs, TariffsStayConsecutiveAndAMovedEndAsksFromTheFirstDayItReprices)
{
    openMain(QStringLiteral("ru"));
    ASSERT_DOUBLE_EQ(balance(1, "2024-02"), 27);
    ASSERT_DOUBLE_EQ(balance(1, "2024-03"), 58);
    const QStringList february { question("01.02.2024", "Февраль 2024 г.") };
    inGuide([&](TfrmServTypeGuide *guide) {
        TKyv_ClientDataSet *tarif = guide->cdsTarif;
        const auto post = [&](TModalResult answer) {
            m_messages.requests.clear();
            m_messages.answer(answer);
            QTest::mouseClick(guide->navTarif->Button(nbPost), Qt::LeftButton);
        };
        const auto add = [&](const QDateTime &from, TModalResult answer) {
            guide->actNewTarif->trigger();
            ASSERT_EQ(tarif->State(), dsInsert);
            tarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(from);
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(40.0);
            post(answer);
        };
        // The debts window's outgoing of February is the balance March starts from.
        const auto agreed = [&](double march) {
            EXPECT_EQ(queued(), QString());
            EXPECT_DOUBLE_EQ(balance(1, "2024-03"), march);
            EXPECT_DOUBLE_EQ(debtsWindowOutgoing(1, QDate(2024, 2, 1)), march);
        };

        // 40.00 from 1 February, agreed: every subscriber's February at the new price.
        add(day(2024, 2, 1), mrYes);
        EXPECT_EQ(closedMonthQuestions(), february);
        EXPECT_EQ(tariffs(), "01.01.2000|31.01.2024|31\n01.02.2024|31.12.4712|40");
        agreed(67);

        // Its start moved to 1 March would leave February without a price: refused, nothing asked or stored.
        ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_SUM"), 40.0));
        guide->actEditTarif->trigger();
        tarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(day(2024, 3, 1));
        m_reported.clear();
        post(mrYes);
        EXPECT_EQ(closedMonthQuestions(), QStringList());
        EXPECT_EQ(refusals(),
            QStringList { QStringLiteral("Не верная дата: дни с 01.02.2024 по 29.02.2024 остались бы без тарифа") });
        EXPECT_EQ(tariffs(), "01.01.2000|31.01.2024|31\n01.02.2024|31.12.4712|40");
        tarif->Cancel();
        agreed(67);

        // Deleted: the old price is reopened over February, asked from its first day and queued from there.
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        m_messages.answer(mrYes);
        guide->actDelTarif->trigger();
        EXPECT_EQ(closedMonthQuestions(), february);
        EXPECT_EQ(tariffs(), "01.01.2000|31.12.4712|31");
        agreed(58);

        // The price ended on 31 January (asked from 1 February), then a new one from 1 March: the ended price is
        // carried over February, asked from 1 February; "Нет" stores nothing and the list shows what is stored.
        ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_SUM"), 31.0));
        guide->actEditTarif->trigger();
        tarif->FieldByName(QStringLiteral("DATE_TO"))->SetValue(day(2024, 1, 31));
        post(mrYes);
        EXPECT_EQ(closedMonthQuestions(), february);
        agreed(27);
        add(day(2024, 3, 1), mrNo);
        EXPECT_EQ(closedMonthQuestions(), february);
        EXPECT_EQ(tariffs(), "01.01.2000|31.01.2024|31");
        EXPECT_EQ(tarif->State(), dsBrowse);
        EXPECT_EQ(tarif->RecordCount(), 1);
        agreed(27);
        add(day(2024, 3, 1), mrYes);
        EXPECT_EQ(closedMonthQuestions(), february);
        EXPECT_EQ(tariffs(), "01.01.2000|29.02.2024|31\n01.03.2024|31.12.4712|40");
        agreed(58);
    });
    EXPECT_DOUBLE_EQ(balance(2, "2024-03"), 43.03) << "the subscriber disconnected in February is repriced alike";
}

TEST_P(Hardening7Tariffs, ATariffRowIsStoredAsItIsLeftAndAfterNoShowsWhatIsStored)
{
    openMain(QStringLiteral("ru"));
    inGuide([&](TfrmServTypeGuide *guide) {
        TKyv_ClientDataSet *tarif = guide->cdsTarif;
        const auto leaveRow = [&] {
            guide->dbgTarif->setFocus();
            QTest::keyClick(guide->dbgTarif, Qt::Key_Up);
        };
        const auto postRow = [&] { QTest::mouseClick(guide->navTarif->Button(nbPost), Qt::LeftButton); };
        const auto newTarifFrom = [&](const QDateTime &from) {
            guide->actNewTarif->trigger();
            ASSERT_EQ(tarif->State(), dsInsert);
            tarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(from);
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(40.0);
        };
        const auto sumCorrected = [&] {
            ASSERT_TRUE(tarif->Locate(QStringLiteral("TARIF_SUM"), 31.0));
            guide->actEditTarif->trigger();
            tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(35.0);
        };
        // A row typed into a closed month, or a stored one repriced there, and left or posted with "Нет": the list
        // shows the tariffs as stored.
        struct Case
        {
            const char *how;
            std::function<void()> type, leave;
            QStringList asked, reported;
        };
        const Case cases[] = {
            { "a new tariff from 1 February, the row left", [&] { newTarifFrom(day(2024, 2, 1)); }, leaveRow,
                { question("01.02.2024", "Февраль 2024 г.") },
                { QStringLiteral("Изменение не записано: закрытые месяцы не пересчитаны") } },
            { "a new tariff from 1 February, posted", [&] { newTarifFrom(day(2024, 2, 1)); }, postRow,
                { question("01.02.2024", "Февраль 2024 г.") }, {} },
            { "the stored tariff's fee corrected, posted", sumCorrected, postRow,
                { question("01.01.2000", "Январь 2000 г. - Февраль 2024 г. (290 мес.)") }, {} },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.how);
            c.type();
            m_messages.requests.clear();
            m_reported.clear();
            m_messages.answer(mrNo);
            c.leave();
            EXPECT_EQ(closedMonthQuestions(), c.asked);
            ASSERT_TRUE(QTest::qWaitFor([&] { return tarif->State() == dsBrowse; }));
            EXPECT_EQ(refusals(), c.reported);
            EXPECT_EQ(tarif->RecordCount(), 1);
            EXPECT_EQ(tarif->FieldByName(QStringLiteral("TARIF_SUM"))->AsFloat(), 31.0);
            EXPECT_EQ(tarif->FieldByName(QStringLiteral("DATE_FROM"))->AsDateTime().date(), QDate(2000, 1, 1));
            EXPECT_EQ(tariffs(), "01.01.2000|31.12.4712|31");
            EXPECT_EQ(queued(), QString());
        }

        // "+", a fee, and the row left: stored from the work day, the old price ended the day before.
        guide->actNewTarif->trigger();
        ASSERT_EQ(tarif->State(), dsInsert);
        tarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(40.0);
        m_messages.requests.clear();
        leaveRow();
        EXPECT_EQ(closedMonthQuestions(), QStringList());
        ASSERT_EQ(tarif->State(), dsBrowse);
        EXPECT_EQ(tariffs(), "01.01.2000|19.06.2024|31\n20.06.2024|31.12.4712|40");
    });
}

INSTANTIATE_TEST_SUITE_P(Hardening7Tariffs, Hardening7Tariffs,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
