#pragma once

#include <cstddef>

// Room that the rows packed on one thread share while one of these lives there: each row packed by
// TRowValues::Builder::finish takes its block from a large piece of memory instead of an allocation of its own. A
// list of a hundred thousand rows made at once took as many allocations (a quarter of its making) and as many
// releases later. A piece is let go of with the last of its rows, wherever they went; a row copied or packed again
// takes a block of its own. Scopes nest: the innermost serves.
class TRowSlabScope
{
public:
    TRowSlabScope();
    ~TRowSlabScope();
    TRowSlabScope(const TRowSlabScope &) = delete;
    TRowSlabScope &operator=(const TRowSlabScope &) = delete;

    // The scope serving this thread, if any.
    static TRowSlabScope *current();
    // Room for a block of n bytes, preceded by what finds its piece again; null when the row is better given a
    // block of its own.
    char *take(size_t n);

private:
    TRowSlabScope *m_outer;
    char *m_piece = nullptr;
    size_t m_used = 0;
};
