#include "run/start_search.h"

#include "core/messages.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"

namespace zyr::runtime {

bool RunStartSearch(ZYRSystem* system, StartSearch& a, int* result)
{
    // The search clears the stabilizing flag when it ends: ask before.
    const bool stabilizing = isstabrun() != 0;
    // Every stabilizing start searches, whatever started before it in the process.
    int firstRun = stabilizing ? 1 : a.firstRun;
    int outcome = 0;
    myaini(system, a.matrix, &a.ne, &a.t, a.y, a.yp, &a.n, a.rwork, a.iwork, &a.uround, a.rtol, a.atol, &a.span,
           a.accepted, a.algebraic, a.rejected, a.discontinuities, &a.modeBits, &outcome, &a.lockedMode, &firstRun);
    if (result) *result = outcome;
    // Deliberately a failed run rather than a warning: the dynamic run from the failed point
    // would start from values that are no steady state, often extreme, and report success.
    if (stabilizing && outcome == 1 && !system->stopRequest) {
        FPrintMessage(stderr,
                      "The stabilizing start found no steady state of the free states with the locked ones held: "
                      "the run stops here, with no results from the failed point.\n");
        return false;
    }
    return true;
}

}  // namespace zyr::runtime
