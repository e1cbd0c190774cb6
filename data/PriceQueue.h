#pragma once

#include <QVariant>

class TDMR;

// Queues, in the caller's transaction, from the open month every customer whose charges of the open month or later
// the service's price makes: a period of it running into that month, or a connection, disconnection or one-off
// service of it dated there. A price changed after they were charged thus reaches their debts; the months already
// closed keep what they were charged.
void QueueCustomersPricedBy(TDMR &dmr, const QVariant &servId);
