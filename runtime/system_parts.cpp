#include "runtime/system_parts.h"

// The kernel's sub-records are added here in the order of the system record's constructor:
// options, file names, global parameters and run flags; then the discontinuity record, the
// real-time clock, the run statistics, the linear-analysis state and the discontinuity log.
// Until one of them exists its pointer in the record stays null.

extern "C" {

int CreateSystemParts(ZYRSystem*) { return 0; }

void ResetSystemParts(ZYRSystem*) {}

void FreeSystemParts(ZYRSystem*) {}

}  // extern "C"
