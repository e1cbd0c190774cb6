// The invariants every database test ends with: a database the program left sound breaks none of them, and each
// kind of damage is found by its own invariant, to the cent.
#include "EngineFixture.h"

#include "ClosedMonthsAnswer.h"

namespace {

class Hardening7Invariants : public EngineDb
{
protected:
    // The small operator, its queue worked.
    void makeSoundOperator()
    {
        makeOperator();
        dmr->CheckInvalidCustDebt(0, march());
    }

    // The invariant breaches of the database as it stands, through a logon of their own.
    std::map<Invariant, QStringList> breaches()
    {
        dmr->CommitWork();
        auto other = fixture->makeDmr();
        EXPECT_TRUE(other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST")));
        return DatabaseInvariantBreaches(*other, {});
    }
};

struct Hardening7InvariantsDamage
{
    const char *name;
    const char *statement;
    Invariant invariant;
    const char *found;
};

} // namespace

TEST_P(Hardening7Invariants, TheOperatorRecalculatedBreaksNone)
{
    makeSoundOperator();
    const auto found = breaches();
    for (const auto &[which, lines] : found)
        ADD_FAILURE() << InvariantName(which) << ": " << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_P(Hardening7Invariants, EachDamageIsFoundByItsInvariant)
{
    const Hardening7InvariantsDamage cases[] = {
        { "a balance row a cent off", "update ZOLT.PAY_ACCOUNT set DEBT_SUM = DEBT_SUM + 0.01 where CUSTOMER_ID = 1 "
                                      "and REL_DATE = '2024-02-01 00:00:00'",
            Invariant::Balances, "balance row of 2024-02-01" },
        { "a balance row missing", "delete from ZOLT.PAY_ACCOUNT where CUSTOMER_ID = 1 and REL_DATE = '2024-03-01 00:00:00'",
            Invariant::Balances, "no balance row of 2024-03-01" },
        { "a debt moved", "update ZOLT.CUSTOMER set DEBT_SUM = DEBT_SUM + 1 where CUSTOMER_ID = 2", Invariant::Balances,
            "customer 2: debts" },
        { "a stale row after the open month", "insert into ZOLT.PAY_ACCOUNT (CUSTOMER_ID, REL_DATE, DEBT_SUM) values "
                                              "(2, '2024-06-01 00:00:00', 3)",
            Invariant::Balances, "outside the months" },
        { "a payment's document gone", "delete from ZOLT.PAY_DOC", Invariant::References, "PAY_DOC.PAY_DOC_ID = 1" },
        { "a payment taken out of its document", "update ZOLT.PAYMENT set PAY_DOC_ID = null where PAYMENT_ID = 2",
            Invariant::PaymentLists, "payment 2 belongs to no document" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a database of its own: the one before is left, and checked, as the case left it.
        dmr.reset();
        fixture = std::make_unique<DataFixture>(GetParam());
        dmr = fixture->makeReadyDmr();
        makeSoundOperator();
        exec(QString::fromUtf8(c.statement));
        const auto found = breaches();
        ASSERT_TRUE(found.count(c.invariant)) << InvariantName(c.invariant);
        EXPECT_TRUE(found.at(c.invariant).join(QLatin1Char('\n')).contains(QString::fromUtf8(c.found)))
            << found.at(c.invariant).join(QLatin1Char('\n')).toStdString();
        fixture->skipInvariant(c.invariant, "the case damages the database to show the check finds the damage");
        if (c.invariant != Invariant::Balances)
            fixture->skipInvariant(c.invariant == Invariant::References ? Invariant::PaymentLists : Invariant::References,
                "a row taken away breaks both the references and the payment list");
    }
}

// The check works the queue first: a change queued and not yet worked is no breach, and the worker's result is
// what is compared.
TEST_P(Hardening7Invariants, AQueuedChangeIsWorkedBeforeTheComparison)
{
    makeSoundOperator();
    exec(QStringLiteral("update ZOLT.PAYMENT set PAY_SUM = 41 where PAYMENT_ID = 2"));
    {
        // The February payment's correction, agreed to as the window asks it.
        const TClosedMonthsAgreement agreed(*dmr, { march(), QDate(2024, 2, 29), true });
        dmr->MarkInvalidCustDebt(1, QDate(2024, 2, 29), march());
    }
    EXPECT_TRUE(breaches().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7, Hardening7Invariants, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
