// The battery-pack model's evaluation for a host that asks twice at one point: a variable-step
// host evaluates for the outputs and again for the derivatives at the same time and states, and
// once more for the outputs at the end of a step whose last stage it has just evaluated.
#pragma once

#include <cstdint>

#include "core/zyr_system.h"

namespace zyr::model {

// ModelEvaluate, except that a flag-1 evaluation repeated at the point of the system's last
// evaluation is answered from that evaluation: the derivatives and outputs it gave, the working
// area it left. The point is the system, the time, the states, the inputs and the fixed
// variables, all equal to the bit; the working area must still be, slot for slot, what the
// evaluation left, nothing else may have evaluated the system or taken a column since (the
// system's evaluation count tells), and the inputs must be held or free as they were. Only a
// flag-1 evaluation that ended with flag 1 and no step reduction request is kept; print
// evaluations, observations, stabilising runs, time-event searches, the first call of a run and
// every call made while a linearisation or Jacobian perturbs the model always evaluate. A flag-1
// evaluation keeps its branches and changes no store, so the evaluation it replaces would have
// given the same numbers. An answered call counts as a model evaluation in the run's
// statistics, as the call it replaces did.
int ModelEvaluateReusing(ZYRSystem* system, double t, double* y, double* yp, void* work, int* flag);

// The number of evaluations that ModelEvaluateReusing answered without evaluating since the
// process started (for benchmarks and tests).
int64_t ReusedEvaluations();

// Forgets the kept evaluation; the next call evaluates.
void ForgetLastEvaluation();

}  // namespace zyr::model
