#pragma once

#include <cstddef>
#include <functional>

// Pure work over memory cut into parts that run on several threads at once. A part other than part 0 must touch no
// connection and no widget: it runs off the calling thread, on one of the threads that live on from call to call.

// How many parts `count` items are worth: one for each processor at most, each of at least `minPart` items; one
// when there are fewer.
size_t ParallelParts(size_t count, size_t minPart);

// Runs f(part) for every part from 0 to parts - 1 and returns when all have ended; part 0 runs on the calling
// thread, and so does any part that no other thread has taken by the time the calling thread is free for it.
// What a part raises is raised here once every part has ended, the lowest part's when several raise.
void RunParts(size_t parts, const std::function<void(size_t part)> &f);

// f(part, begin, end) for `parts` consecutive ranges of about one size covering 0..count, run as RunParts runs them.
void RunRanges(size_t count, size_t parts, const std::function<void(size_t part, size_t begin, size_t end)> &f);

// f(begin, end) over consecutive ranges covering 0..count, as many as ParallelParts(count, minPart) gives.
void ForEachRange(size_t count, size_t minPart, const std::function<void(size_t begin, size_t end)> &f);
