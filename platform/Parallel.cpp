#include "Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Past this many the parts of a register or a list only wait for memory, and the machine is usually shared.
constexpr size_t kMostParts = 8;

// One call's parts, taken one at a time by whichever thread is free: a part whose thread the machine keeps waiting
// is not waited for while another could take the parts left.
struct Job
{
    const std::function<void(size_t)> *f = nullptr;
    size_t parts = 0;
    std::atomic<size_t> next { 1 }; // part 0 is the caller's
    std::vector<std::exception_ptr> failures;
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;
    size_t helpers = 0; // workers still inside the job

    // Runs parts until none is left; answers how many it ran.
    size_t work()
    {
        size_t ran = 0;
        for (size_t part; (part = next.fetch_add(1)) < parts; ++ran) {
            try {
                (*f)(part);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        }
        return ran;
    }
};

// The threads that help with the parts live as long as the program: each call started threads of its own, which the
// system made, gave memory to and ended again, up to ten of them for each register loaded.
class Workers
{
public:
    static Workers &instance()
    {
        // Never destroyed: its threads wait for work until the program ends.
        static Workers *workers = new Workers;
        return *workers;
    }

    // Offers the job to `wanted` helpers, starting threads as needed (fewer when no thread can be had: the caller
    // then runs the parts left itself). A thread busy with another call's parts is no help: a call made while
    // others run (a file read beside a reading of customers that holds its threads for as long as it lasts) would
    // wait for them to end, with its parts run one after another on the calling thread.
    void offer(const std::shared_ptr<Job> &job, size_t wanted)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < wanted; ++i)
            m_jobs.push_back(job);
        while (m_idle < m_jobs.size() && m_threads < kMostThreads) {
            try {
                std::thread(&Workers::run, this).detach();
                ++m_threads;
                ++m_idle;
            } catch (const std::system_error &) {
                break;
            }
        }
        m_wake.notify_all();
    }

    // Takes back what is left of the job's offers once the caller has taken every part itself.
    void withdraw(const std::shared_ptr<Job> &job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
    }

private:
    // Calls within calls and calls from several threads share the threads; past this many they wait for each other.
    static constexpr size_t kMostThreads = 4 * kMostParts;

    void run()
    {
        // A thread is counted idle from its start.
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                --m_idle;
            }
            {
                std::lock_guard<std::mutex> guard(job->lock);
                ++job->helpers;
            }
            const size_t ran = job->work();
            {
                std::lock_guard<std::mutex> guard(job->lock);
                job->done += ran;
                --job->helpers;
            }
            job->finished.notify_all();
            job.reset();
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_idle;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    size_t m_threads = 0;
    size_t m_idle = 0; // threads waiting for work
};

} // namespace

size_t ParallelParts(size_t count, size_t minPart)
{
    // The processors the program may run on, which may be fewer than the machine's.
    const size_t processors = std::clamp<size_t>(size_t(std::max(QThread::idealThreadCount(), 1)), 1, kMostParts);
    return std::clamp<size_t>(count / std::max<size_t>(minPart, 1), 1, processors);
}

void RunParts(size_t parts, const std::function<void(size_t part)> &f)
{
    if (parts <= 1) {
        if (parts == 1)
            f(0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->f = &f;
    job->parts = parts;
    job->failures.resize(parts);
    Workers::instance().offer(job, parts - 1);
    try {
        f(0);
    } catch (...) {
        job->failures[0] = std::current_exception();
    }
    const size_t ran = 1 + job->work();
    Workers::instance().withdraw(job);
    std::vector<std::exception_ptr> failures;
    {
        // Every part has been taken: those the helpers took are waited for, and no helper touches the job (nor `f`)
        // after it has left it. What the parts raised leaves the job, which a helper may be the last to let go of.
        std::unique_lock<std::mutex> guard(job->lock);
        job->done += ran;
        job->finished.wait(guard, [&] { return job->done == parts && job->helpers == 0; });
        failures = std::move(job->failures);
    }
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void RunRanges(size_t count, size_t parts, const std::function<void(size_t part, size_t begin, size_t end)> &f)
{
    RunParts(parts, [&](size_t part) { f(part, count * part / parts, count * (part + 1) / parts); });
}

void ForEachRange(size_t count, size_t minPart, const std::function<void(size_t begin, size_t end)> &f)
{
    RunRanges(count, ParallelParts(count, minPart), [&](size_t, size_t begin, size_t end) { f(begin, end); });
}
