// The run options that the tests of the variable-step and DAE drivers share: a dynamic run from 0
// to the final time with print interval 0.25, maximum step 0.1, tolerance 1e-8 and no monitor
// output.
#pragma once

#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/sim_options.h"

namespace zyr::test {

inline void SetDriverTestOptions(ZYRSystem* s, double finalTime = 1.0)
{
    SImOptions* o = s->options;
    o->startTime = 0.0;
    o->finalTime = finalTime;
    o->printInterval = 0.25;
    o->maximumStep = 0.1;
    o->tolerance = 1e-8;
    o->errorType = 0;
    o->monitorMode = 2;
    SetRunType(ZYR_RUNTYPE_DYNAMIC);
}

}  // namespace zyr::test
