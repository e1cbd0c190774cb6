#pragma once

#include <QDate>
#include <QVariant>

class TDMR;

// Queues, in the caller's transaction, every customer whose charges the service's price makes from the month of
// `changeDay` on (the open month when it is later or not given): a period of it running into that month, or a
// connection, disconnection or one-off service of it dated there; each from that month. A price changed after they
// were charged thus reaches their debts, and a change dated into a closed month (which the operator agreed to)
// reprices that month for every customer alike, so that no later recalculation of one of them reprices it alone.
void QueueCustomersPricedBy(TDMR &dmr, const QVariant &servId, const QDate &changeDay = {});
