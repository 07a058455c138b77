#include "model/jacobian_column_dispatch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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

namespace {

// A column keeps the branches of the last free evaluation in force, as its flag cell of 1 says:
// after a free evaluation the discontinuity record is still in the free mode, in which the
// submodels that read the mode from the record would choose afresh at the perturbed state, print
// their warnings, stop the run or set their once-only marks there. The column runs in the locked
// mode, and the record's mode is put back after it (also when the column ends the run).
class LockedColumnMode {
public:
    LockedColumnMode()
    {
        int* state = nullptr;
        GetDisconFlagPointers(&mode_, &state);
        before_ = *mode_;
        if (before_ == DISCON_MODE_FREE) *mode_ = DISCON_MODE_LOCKED;
    }
    ~LockedColumnMode() { *mode_ = before_; }
    LockedColumnMode(const LockedColumnMode&) = delete;
    LockedColumnMode& operator=(const LockedColumnMode&) = delete;

private:
    int* mode_ = nullptr;
    int before_ = DISCON_MODE_FREE;
};

// The column is the given system's: its discontinuity record, enable flags, time and options are
// found through the current system, which is that system while the column runs (a host may ask
// for a column of one instance while another is current) and is the caller's again after it.
class CurrentSystemFor {
public:
    explicit CurrentSystemFor(ZYRSystem* system) : before_(GetCurrentSystem()) { SetCurrentSystem(system); }
    ~CurrentSystemFor() { SetCurrentSystem(before_); }
    CurrentSystemFor(const CurrentSystemFor&) = delete;
    CurrentSystemFor& operator=(const CurrentSystemFor&) = delete;

private:
    ZYRSystem* before_;
};

}  // namespace

int ModelJacobianColumn(ZYRSystem* system, double t, double* y, double* column, void* work, int k)
{
    const CurrentSystemFor current(system);
    // A k outside the table would call through an address beyond it: the run ends instead.
    if (k < 0 || k >= kJacobianColumns) {
        FPrintMessage(stderr, "\nJacobian column %d requested; the model has columns 0 to %d.\n", k,
                      kJacobianColumns - 1);
        FPrintMessage(stderr, "Terminating the program.\n");
        ExitSimulation(1);
    }
    SetEvalTime(t);
    if (holdinputs()) t = GetStartTime();
    // The whole working area goes into the system's backup copy and back, so that the area comes
    // back as it was and the backup mirrors it after the call.
    double* w = system->WorkingArea;
    std::memcpy(system->workingBackup, w, sizeof(double) * kWorkingVariables);
    {
        const LockedColumnMode locked;
        JacobianColumnTable[k](system, t, y, column, w, column, work, k);
    }
    std::memcpy(w, system->workingBackup, sizeof(double) * kWorkingVariables);
    // The evaluation puts every derivative under its state's enable flag; so does a column, by the
    // same rule (a disabled row is a zero of its sign, also where the derivative is inf or NaN).
    const EnableStates* enable = InitializeEnableStatesIfNecessary();
    if (enable && enable->disabledCount > 0) {
        for (int row = 0; row < kJacobianColumns; ++row)
            if (kJacobianColumnRows[k] >> row & 1u) column[row] = ApplyEnableFlag(column[row], enable->flags[row]);
    }
    CountFunctionEval(system);
    return static_cast<int>(GetNumFunctionEvals(system));
}

}  // namespace zyr::model
