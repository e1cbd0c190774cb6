#pragma once

#include <QVariant>

class TDMR;
struct TClosedMonthsAnswer;

// Removes every subscription of the customer with its periods, queued from his first period's month, in a
// transaction of its own, as TDMR::DeleteCustSubscr does, after checking there the closed months the operator was
// asked about (RequireClosedMonthsAnswered): a month another workplace closed meanwhile is not rewritten unasked.
// A failure leaves all of it and raises EDatabaseError with the reason.
void DeleteCustSubscrAsked(TDMR &dmr, const QVariant &customerId, const TClosedMonthsAnswer &answer);
