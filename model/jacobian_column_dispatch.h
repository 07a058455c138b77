// The Jacobian-column callback of the battery-pack model: one column of the model's Jacobian from
// the column evaluator of its state, at the cost of the calculations that depend on that state.
#pragma once

#include "core/zyr_system.h"

namespace zyr::model {

// Column k of the derivative vector at the state vector y, in which the caller has changed state
// k: the rows that depend on state k are recomputed into `column` from the working area of the
// last evaluation with state k replaced; every other row keeps what the caller stored. The
// evaluator receives the run's start time while the inputs are held. The working area comes
// back unchanged, and the system's working-area backup holds a copy of it. Rows of disabled
// states are multiplied by their enable flags, as in an evaluation. A k outside 0 .. states - 1
// is refused: message and end of the run (status 1). Returns the system's model-evaluation count
// after counting this call.
int ModelJacobianColumn(ZYRSystem* system, double t, double* y, double* column, void* work, int k);

}  // namespace zyr::model
