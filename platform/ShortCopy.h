#pragma once

#include <cstdint>
#include <cstring>

// Copies n bytes that do not overlap with plain word moves where n is small, and with the library's copy where it
// is not. The library picks its widest vector routine for every size; on processors with 512-bit units a list of a
// hundred thousand rows, each packed from a few short texts, spent more in those calls than in the rest of its
// packing. Words are copied from the front and from the back, overlapping in the middle: a fixed number of moves for
// each range of sizes, which the compiler does not turn back into a call.
inline void CopyShort(void *to, const void *from, std::size_t n)
{
    auto *d = static_cast<char *>(to);
    const auto *s = static_cast<const char *>(from);
    const auto word = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, s + at, 8);
        std::memcpy(d + at, &w, 8);
    };
    if (n > 128) {
        std::memcpy(d, s, n);
    } else if (n > 64) {
        for (std::size_t at : { 0, 8, 16, 24, 32, 40, 48, 56 })
            word(at), word(n - 64 + at);
    } else if (n > 32) {
        word(0), word(8), word(16), word(24);
        word(n - 32), word(n - 24), word(n - 16), word(n - 8);
    } else if (n > 16) {
        word(0), word(8);
        word(n - 16), word(n - 8);
    } else if (n >= 8) {
        word(0);
        word(n - 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {
        const char first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
    }
}
