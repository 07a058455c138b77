#include "runtime/system_parts.h"

#include <cstdlib>

#include "runtime/discon_log.h"
#include "runtime/discontinuity.h"
#include "runtime/fixed_step.h"
#include "runtime/results_file.h"

// The kernel's sub-records, created in the order of the system record's constructor. A record
// whose part is not built yet keeps a null pointer in the system record.

extern "C" {

int CreateSystemParts(ZYRSystem* system)
{
    if (!CreateDisconState(system)) return 1;
    system->disconLog = CreateDiscLog();
    if (!system->disconLog) return 1;
    return 0;
}

void ResetSystemParts(ZYRSystem*) {}

void FreeSystemParts(ZYRSystem* system)
{
    FreeResultsStream(system->results);
    system->results = nullptr;
    FreeFixedStepState(system);
    FreeDisconState(system);
    // The discontinuity log is normally released when the performance log closes; a system
    // deleted without that still releases it here.
    if (system->disconLog) {
        free(system->disconLog->sorted);
        free(system->disconLog->entries);
        free(system->disconLog);
        system->disconLog = nullptr;
    }
}

}  // extern "C"
