// The register window reads every customer while the user is still choosing a file, on connections of its own: a
// long register's first load found them to be read from scratch. What was read ahead is kept as the window's own
// reading keeps it, and a change of who holds which account made after it, on the window's connection or another
// workplace's, is matched as it stands.
#include "RegisterFixture.h"

#include "AdoConnection.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace registers;

namespace {

class Hardening7bRegisterReadAhead : public ExternalPaymentsWindow
{
};

// A register long enough to be matched against every customer: account 101 first, then 600 accounts nobody holds.
QStringList longRegisterPaying101()
{
    QStringList lines { QStringLiteral("101|10|15.01.26") };
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("%1|1|15.01.26").arg(80000 + i);
    lines << QStringLiteral("-");
    return lines;
}

} // namespace

TEST_P(Hardening7bRegisterReadAhead, TheWindowReadsTheCustomersBeforeAFileIsChosen)
{
    ASSERT_FALSE(KeptCustomerAccounts(*m_dmr)) << "nothing is read for this connection yet";
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    // Closed without a file: what the window read meanwhile is kept, as a reading now finds the customers.
    delete form;
    const std::optional<TCustomerAccounts> kept = KeptCustomerAccounts(*m_dmr);
    ASSERT_TRUE(kept);
    const std::string read = CustomerLines(ReadCustomerAccounts(*m_dmr, 1));
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(CustomerLines(*kept), read);
}

TEST_P(Hardening7bRegisterReadAhead, AnAccountMovedAfterTheReadingAheadIsMatchedAsItStands)
{
    // Account 101 moves from customer 1 to customer 3 once the window has read the customers, as the card would move
    // it: on the window's own connection, or on another workplace.
    for (const bool elsewhere : { false, true }) {
        SCOPED_TRACE(elsewhere ? "moved on another workplace" : "moved on the window's connection");
        TADOConnection &own = *m_dmr->dbConnection();
        TADOConnection &mover = elsewhere ? *m_other->dbConnection() : own;
        const QString holder = elsewhere ? QStringLiteral("3") : QStringLiteral("1");
        const QString taker = elsewhere ? QStringLiteral("1") : QStringLiteral("3");
        // Each round begins with the customers changed since the last reading.
        own.Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = SURNAME where CUSTOMER_ID = 2"));
        TfrmExternalPayments *form = open();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return KeptCustomerAccounts(*m_dmr).has_value(); }, 60000))
            << "the window read no customers ahead";
        mover.Execute(QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101-old' where CUSTOMER_ID = %1").arg(holder));
        mover.Execute(QStringLiteral("update ZOLT.CUSTOMER set ACCOUNT_NO = '101' where CUSTOMER_ID = %1").arg(taker));

        m_messages.requests.clear();
        m_dialogs.answerOpen(writeFile(QStringLiteral("ahead59.txt"), longRegisterPaying101()));
        form->actLoadFromFile->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        ASSERT_EQ(form->cdsPayment->RecordCount(), 601);
        form->cdsPayment->First();
        EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toString(), taker);
        EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerFIO"))->Value().toString(),
            QStringLiteral("Абонент%1 А.Б.").arg(taker));
        delete form;
    }
}

// A file chosen at once found the reading ahead still opening its connection, and waited for that opening before
// the customers were even read.
TEST_P(Hardening7bRegisterReadAhead, AFileChosenWhileTheReadingStillOpensItsConnectionIsNotKeptWaiting)
{
    // The reading ahead is held before its connection opens, until the register is loaded or a generous while has
    // passed: a load that waited for it ends only then.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false, waitedOut = false;
    std::unique_ptr<TfrmExternalPayments> form;
    TCustomersReadAhead::BeforeOpening = [&] {
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        waitedOut = !changed.wait_for(guard, std::chrono::seconds(60), [&] { return released; });
    };
    // Whatever fails first, the reading is let go of and the window closed (which waits for the reading's thread)
    // before the hook goes: the thread may still be in it.
    struct Release
    {
        std::mutex &lock;
        std::condition_variable &changed;
        bool &released;
        std::unique_ptr<TfrmExternalPayments> &form;
        ~Release()
        {
            {
                const std::lock_guard<std::mutex> guard(lock);
                released = true;
            }
            changed.notify_all();
            form.reset();
            TCustomersReadAhead::BeforeOpening = nullptr;
        }
    } release { lock, changed, released, form };
    TADOConnection &own = *m_dmr->dbConnection();
    own.Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = SURNAME where CUSTOMER_ID = 2"));
    form.reset(open());
    ASSERT_NE(form, nullptr);
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return held; }))
            << "the window read nothing ahead";
    }
    m_messages.requests.clear();
    m_dialogs.answerOpen(writeFile(QStringLiteral("atonce59.txt"), longRegisterPaying101()));
    form->actLoadFromFile->trigger();
    {
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(waitedOut) << "the load waited for the reading ahead to open its connection";
    }
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    ASSERT_EQ(form->cdsPayment->RecordCount(), 601);
    form->cdsPayment->First();
    EXPECT_EQ(form->cdsPayment->FieldByName(QStringLiteral("CustomerId"))->Value().toString(), QStringLiteral("1"));
    // The reading given up goes with the window, having read and kept nothing: what is kept is the load's own.
    {
        const std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    form.reset();
    const std::optional<TCustomerAccounts> kept = KeptCustomerAccounts(*m_dmr);
    ASSERT_TRUE(kept);
    EXPECT_EQ(CustomerLines(*kept), CustomerLines(ReadCustomerAccounts(*m_dmr, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, Hardening7bRegisterReadAhead, testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
