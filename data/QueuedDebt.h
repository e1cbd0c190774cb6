#pragma once

#include "AdoConnection.h"

#include <QVariant>

#include <optional>

// The debt that working off the recalculation queue would give the customer: his queued months recalculated as the
// queue's worker recalculates them, in memory, on `connection` (any connection to the database, used on the caller's
// thread), and nothing written. Empty when none of his rows is queued or the database has no initialisation date
// or open month. For a reader that must not show a debt from before changes whose queue rows wait, and may not work
// the queue itself.
std::optional<double> DebtAfterQueue(TADOConnection &connection, const QVariant &customerId);
