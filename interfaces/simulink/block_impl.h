// Private helpers shared by the files of the Simulink block.
#pragma once

#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/simulink/zyr_simulink_me.h"
#include "core/exit_trap.h"

namespace zyr::simulink {

inline ZYRSystem* Instance(const SimStruct* S)
{
    return static_cast<ZYRSystem*>(ssGetPWorkValue(S, ZYR_PWORK_INSTANCE));
}

inline SImOptions* RunParams(const SimStruct* S)
{
    return static_cast<SImOptions*>(ssGetPWorkValue(S, ZYR_PWORK_RUN_PARAMS));
}

// Counts of the model behind the block (ZYRGetSizes); zero when no model is bound.
struct ModelSizes {
    int inputs = 0;
    int outputs = 0;
    int states = 0;
};
ModelSizes Sizes();

// Runs kernel code that the block calls outside an instance entry (results header, lock file,
// pre-evaluation, run settings). A fatal stop inside it must not leave the block through the
// host's frames: it is caught here, the exit status is stored, a running instance takes the
// transition of a trapped evaluation (error, or ended early for status 0), and the result is
// ZYR_TRAPPED. Otherwise the result is 0 (success).
template <class Work>
int RunOutsideEntry(ZYRSystem* system, Work&& work)
{
    try {
        work();
        return 0;
    } catch (const zyr::runtime::SimulationExit& stop) {
        system->exitCode = stop.status();
        if (ZYRGetState(system) & (ZYR_STATE_RUNNING | ZYR_STATE_INITIALISED))
            ZYRSetState(system, ZYR_OP_EVALUATE, ZYR_TRAPPED);
        return ZYR_TRAPPED;
    }
}

// Derivatives of the evaluations whose derivatives are not kept (the variable-step outputs and
// zero crossings). Sized when an instance is created; shared by the blocks of the S-function,
// which evaluate one at a time and discard what it holds.
std::vector<double>& Scratch();

// The names of the bound model's states (one per state, "" where the model names none) for the
// host's messages; they live as long as the block library. Null without a model or states.
const char* const* StateNames(int states);

}  // namespace zyr::simulink
