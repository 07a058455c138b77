// The start of a run that the runtime integrates, shared by the entries that start one: the
// run's files, and the start of the variable-step integrator.
#pragma once

#include "core/zyr_system.h"

namespace zyr::instance {

// After the model's initialisation: the results header (in a continuation run it gives the
// start time t0 and, with the final values of an earlier run, the states), the state locks, and
// in a continuation run the start time.
void OpenRunFiles(ZYRSystem* system, double t0);

// The variable-step integrator's start at t (in a stabilizing run, the search for the
// equilibrium first); false when the run cannot start.
bool StartVariableStepIntegrator(ZYRSystem* system, double t);

// Whether a variable-step run reinitialised by ZYRReinitialize still waits for its start.
bool VariableStepStartPending(ZYRSystem* system);

// The start of a reinitialised variable-step run at its first step, as the variable-step start
// makes it: the run's files, the current time at the start time, then the integrator's start.
// False when the run cannot start.
bool StartReinitializedRun(ZYRSystem* system);

}  // namespace zyr::instance
