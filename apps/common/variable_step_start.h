// The start of a co-simulation run that the runtime integrates with its variable-step
// integrator. The instance interface's ZYRInitialize serves hosts that integrate with a fixed
// step and refuses such a run, so the host takes the initialisation's inner steps itself: the
// variable-step parameters from the options that ZYRSetVariableStepOptions set, the model's
// initialisation under the error trap, and the initialise transition. ZYROutputsAtStart then
// starts the integrator and writes the first results record.
#pragma once

#include "interfaces/instance/instance.h"
#include "run/sim_options.h"

namespace zyr::apps {

// 0 on success (the instance is initialised); ZYR_REFUSED outside the set-up state,
// ZYR_START_FAILED when the model's parameters cannot be loaded, ZYR_TRAPPED after a fatal stop
// (both leave the instance in the error state, with "initialization failed" printed).
inline int InitializeVariableStepRun(ZYRSystem* system)
{
    SetCurrentSystem(system);
    if (ZYRCheckOperation(system, ZYR_OP_INITIALISE) != 0) return ZYR_REFUSED;
    return zyr::instance::RunTrapped(system, ZYR_OP_INITIALISE, "ZYRInitializeModel", [&] {
        const SImOptions* o = system->options;
        ZYRSetVariableStepParams(system, o->printInterval, o->maximumStep, o->tolerance, o->errorType, o->monitorMode,
                                 o->outputAtDiscontinuities, o->runParamFlag8, o->runType,
                                 o->maxStepWithinPrintInterval);
        return ZYRInitializeModel(system) ? 0 : static_cast<int>(ZYR_START_FAILED);
    });
}

}  // namespace zyr::apps
