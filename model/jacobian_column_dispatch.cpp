#include "model/jacobian_column_dispatch.h"

#include <cstdio>
#include <cstdint>

#include "model/generated/battery_pack_model.h"
#include "model/generated/state_jacobian_columns.h"
#include "core/discontinuity.h"
#include "core/enable_states.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "run/sim_tolerances.h"

namespace zyr::model {

static_assert(kJacobianColumns == kStates, "one column evaluator per state");

int ModelJacobianColumn(ZYRSystem* system, double t, double* y, double* column, void* work, int k)
{
    if (k < 0 || k >= kJacobianColumns) {
        FPrintMessage(stderr, "\nJacobian column %d requested; the model has columns 0 to %d.\n", k,
                      kJacobianColumns - 1);
        FPrintMessage(stderr, "Terminating the program.\n");
        ExitSimulation(1);
    }
    SetEvalTime(t);
    if (holdinputs()) t = GetStartTime();
    // The column changes only the slots of its list: they are kept, at the start of the system's
    // backup area, and put back. Keeping the whole working area would cost more than most
    // columns; the backup area therefore no longer mirrors the working area after a column (its
    // one other user, the consistent start's change check, saves and compares with only model
    // evaluations in between).
    double* w = system->WorkingArea;
    double* kept = system->workingBackup;
    const uint16_t* slots = kJacobianColumnSlots + kJacobianColumnSlotStart[k];
    const int count = kJacobianColumnSlotStart[k + 1] - kJacobianColumnSlotStart[k];
    for (int i = 0; i < count; ++i) kept[i] = w[slots[i]];
    JacobianColumnTable[k](system, t, y, column, w, column, work, k);
    for (int i = 0; i < count; ++i) w[slots[i]] = kept[i];
    // The evaluation multiplies every derivative by its state's enable flag; so does a column.
    const EnableStates* enable = InitializeEnableStatesIfNecessary();
    if (enable && enable->disabledCount > 0) {
        for (int row = 0; row < kJacobianColumns; ++row)
            if (kJacobianColumnRows[k] >> row & 1u) column[row] *= enable->flags[row];
    }
    CountFunctionEval(system);
    return static_cast<int>(GetNumFunctionEvals(system));
}

}  // namespace zyr::model
