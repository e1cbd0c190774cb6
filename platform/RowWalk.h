#pragma once

// A query's rows read one at a time as the engine's library holds them, for a reader of many rows that turns
// few of their cells into values of its own: no Qt value is made for a cell nobody asks for.
#include <QtGlobal>

#include <functional>
#include <string_view>

// One row of a walk. It and the bytes of its cells are valid only during the call that hands it over.
class TRowView
{
public:
    virtual ~TRowView() = default;
    virtual bool isNull(int column) const = 0;
    // A text cell's bytes in UTF-8, empty for a null (isNull tells it from an empty text). A number's text is the
    // engine's own writing of it, which differs between the engines ("10.50" on the server, "10.5" embedded).
    virtual std::string_view text(int column) const = 0;
    // A number cell's value; 0 for a null. A whole number asked for a fraction loses it, as a cast would.
    virtual qint64 integer(int column) const = 0;
    virtual double number(int column) const = 0;
};

using TRowWalker = std::function<void(const TRowView &)>;
