// The suites of this program whose seeds still make databases the program could not hold: customers stored by
// statement and never queued, payments and periods written or deleted behind the program's back, the open month
// moved by editing the configuration row, rows of guides deleted under the rows that name them. The invariant check
// would report these before any fault of the program's own; each suite leaves this list once its seeds are mended.
#include "DatabaseInvariants.h"

namespace {

const bool databaseInvariantsDeferred = [] {
    for (const char *suite : {
        "Hardening7ClosedMonths",
        "Hardening7Rows",
         })
        DatabaseInvariantsDeferred().insert(QString::fromLatin1(suite));
    return true;
}();

} // namespace
