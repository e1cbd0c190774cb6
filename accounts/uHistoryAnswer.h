#pragma once

#include "ClosedMonthsAnswer.h"

#include <optional>

// What the operator answered about the closed months a subscription period posted from the history window changes
// (the window asks before the post): the period's store checks it, once, with the open month it reads
// (RequireClosedMonthsAnswered). Without one the store checks nothing of it.
std::optional<TClosedMonthsAnswer> &HistoryPostAnswer();
