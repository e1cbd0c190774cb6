// The parts of a call run on threads that outlive it and serve every later call, from any thread: each call still
// runs each of its parts once, returns only when all have ended, and raises the lowest failing part's own failure,
// whichever thread ran it, also while other calls share the threads.
#include "Exceptions.h"
#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a call of `parts` parts raised when the parts in `failing` (a bit each) raise, told as "<kind> <part>", and
// whether every part ran once and had ended by the time the call returned or raised.
struct Hardening7bPoolOutcome
{
    std::string raised;
    bool eachOnceAndEnded = true;
};

Hardening7bPoolOutcome hardening7bRunFailing(size_t parts, unsigned failing, int caller)
{
    std::vector<std::atomic<int>> runs(parts);
    std::atomic<size_t> ended { 0 };
    Hardening7bPoolOutcome out;
    try {
        RunParts(parts, [&](size_t part) {
            ++runs[part];
            struct Ended
            {
                std::atomic<size_t> &n;
                ~Ended() { ++n; }
            } end { ended };
            if (!(failing >> part & 1))
                return;
            // Each kind of failure arrives as itself.
            switch (part % 3) {
            case 0:
                throw Exception(QStringLiteral("%1 %2").arg(caller).arg(part));
            case 1:
                throw std::runtime_error(std::to_string(caller) + " " + std::to_string(part));
            default:
                throw std::bad_alloc();
            }
        });
    } catch (const Exception &e) {
        out.raised = "Exception " + e.message().toStdString();
    } catch (const std::runtime_error &e) {
        out.raised = std::string("runtime_error ") + e.what();
    } catch (const std::bad_alloc &) {
        out.raised = "bad_alloc";
    }
    out.eachOnceAndEnded = ended.load() == parts;
    for (const std::atomic<int> &r : runs)
        out.eachOnceAndEnded = out.eachOnceAndEnded && r.load() == 1;
    return out;
}

// What the call should raise: the lowest failing part's failure.
std::string hardening7bExpectedFailure(size_t parts, unsigned failing, int caller)
{
    for (size_t part = 0; part < parts; ++part)
        if (failing >> part & 1) {
            const std::string said = std::to_string(caller) + " " + std::to_string(part);
            return part % 3 == 0 ? "Exception " + said : part % 3 == 1 ? "runtime_error " + said : "bad_alloc";
        }
    return {};
}

} // namespace

TEST(Hardening7bPartsPool, EveryCallRaisesItsOwnLowestFailureAndTheThreadsServeOnAfterIt)
{
    // Calls one after another, failing in every pattern of the first parts (the caller's own part among them) and
    // not at all: a failure leaves nothing behind for the next call.
    constexpr size_t parts = 6;
    for (unsigned failing = 0; failing < (1u << parts); ++failing) {
        const Hardening7bPoolOutcome out = hardening7bRunFailing(parts, failing, 0);
        EXPECT_EQ(out.raised, hardening7bExpectedFailure(parts, failing, 0)) << "failing parts " << failing;
        EXPECT_TRUE(out.eachOnceAndEnded) << "failing parts " << failing;
    }

    // Several callers at once share the threads: each gets its own parts run and its own failure back.
    constexpr int callers = 4;
    std::vector<std::string> wrong(callers);
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller)
        threads.emplace_back([caller, &wrong] {
            for (unsigned round = 0; round < 200 && wrong[size_t(caller)].empty(); ++round) {
                const unsigned failing = (round * 7 + unsigned(caller)) % 9 == 0 ? 0 : (round * 37 + 5) & 0xff;
                const size_t n = 2 + (round + unsigned(caller)) % 7;
                const Hardening7bPoolOutcome out = hardening7bRunFailing(n, failing, caller + 1);
                const std::string expected = hardening7bExpectedFailure(n, failing, caller + 1);
                if (out.raised != expected || !out.eachOnceAndEnded)
                    wrong[size_t(caller)] = "round " + std::to_string(round) + ": raised '" + out.raised
                        + "', expected '" + expected + "'" + (out.eachOnceAndEnded ? "" : ", a part not run once");
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int caller = 0; caller < callers; ++caller)
        EXPECT_TRUE(wrong[size_t(caller)].empty()) << "caller " << caller << ": " << wrong[size_t(caller)];
}

TEST(Hardening7bPartsPool, ACallMadeWhileEveryHelperIsBusyGetsAThreadOfItsOwn)
{
    // Every part of the outer call but the caller's holds a helper until the inner call's second part has run; the
    // inner call's first part waits for that too. The inner call finds no helper free: unless a thread is started
    // for it, its second part waits for its first, which waits for it.
    std::mutex lock;
    std::condition_variable ran;
    bool innerRan = false;
    const auto awaitInner = [&] {
        std::unique_lock<std::mutex> guard(lock);
        return ran.wait_for(guard, std::chrono::seconds(30), [&] { return innerRan; });
    };
    std::atomic<int> waitsMet { 0 };
    RunParts(8, [&](size_t outer) {
        if (outer != 0) {
            waitsMet += awaitInner();
            return;
        }
        RunParts(2, [&](size_t inner) {
            if (inner == 0) {
                waitsMet += awaitInner();
                return;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                innerRan = true;
            }
            ran.notify_all();
        });
    });
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(waitsMet.load(), 8) << "parts waited for a part no thread could run";
}
