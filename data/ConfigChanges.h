#pragma once

#include <QDate>
#include <QString>

class TClientDataSet;
class TDMR;

// What the configuration's debt mode and initialisation date do to every customer's balances, and what the operator
// is asked and told about it.

// The question asked before the initialisation date moves from `oldInit` to `newInit` with `open` the open month,
// naming what the reset then throws away; "Нет" is its default. Empty when there is nothing to throw away (no
// balance row stored and no month closed), as on a database set up a moment ago.
QString InitDateChangeQuestion(TDMR &dmr, const QDate &oldInit, const QDate &newInit, const QDate &open);

// What was done once the initialisation date moved to `newInit` and every calculation was thrown away; `oldInit`
// and `open` as they were before.
QString InitDateChangedText(const QDate &oldInit, const QDate &newInit, const QDate &open);

// Stores the posted configuration row `cfg`, whose debt mode changed to `debtMode`, with every customer queued from
// the open month as read in the storing transaction (each owes the open month in the other mode), then works the
// queue off and tells the operator. False with the database's reason shown and the row read again as stored.
bool StoreDebtModeChange(TDMR &dmr, TClientDataSet &cfg, int debtMode);
