#include "Parallel.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>
#include <vector>

namespace {

// Past this many the parts of a register or a list only wait for memory, and the machine is usually shared.
constexpr size_t kMostParts = 8;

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
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](size_t part) {
        try {
            f(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::future<void>> started;
    started.reserve(parts - 1);
    size_t part = 1;
    try {
        for (; part < parts; ++part)
            started.push_back(std::async(std::launch::async, run, part));
    } catch (const std::system_error &) {
        // No more threads to be had: the parts left run here.
    }
    run(0);
    for (size_t left = part; left < parts; ++left)
        run(left);
    for (std::future<void> &done : started)
        done.get();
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
