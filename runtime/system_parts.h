// Creation, reset and release of the sub-records that a system record points to (options,
// run flags, file names, global parameters, discontinuity record, statistics, clocks, logs).
// Each part of the kernel that owns such a record adds its calls here, so the system record's
// constructor and destructor stay in one place.
#pragma once

#include "runtime/zyr_system.h"

extern "C" {

// Returns 0, or non-zero when a sub-record could not be allocated.
int CreateSystemParts(ZYRSystem* system);
void ResetSystemParts(ZYRSystem* system);
void FreeSystemParts(ZYRSystem* system);

}  // extern "C"
