// The database invariants of this program's tests list a document's payments by the payment documents window's own
// statement.
#include "DatabaseInvariants.h"
#include "uPayDoc.h"

namespace {

[[maybe_unused]] const bool paymentListInvariantSourceSet = [] {
    PaymentListStatementSource() = [] { return PayDocPaymentStatement(); };
    return true;
}();

} // namespace
