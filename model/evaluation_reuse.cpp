#include "model/evaluation_reuse.h"

#include <cstring>

#include "model/generated/battery_pack_model.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "run/sim_tolerances.h"

namespace zyr::model {
namespace {

// The last evaluation that a repeated call may take over: its point and what it gave. One per
// process; the system is part of the point, and the end of a run forgets it.
struct LastEvaluation {
    bool valid = false;
    const ZYRSystem* system = nullptr;
    double t = 0.0;
    double y[kStates] = {};
    double inputs[kInputs] = {};
    double fixed[kFixedVariables] = {};
    double yp[kStates] = {};
    double outputs[kOutputs] = {};
    // The working area as the evaluation left it, the system's evaluation count after it, and
    // whether the inputs were held.
    double working[kWorkingVariables] = {};
    int64_t evaluations = 0;
    int heldInputs = 0;
};

LastEvaluation g_last;
int64_t g_reused = 0;

bool Same(const double* a, const double* b, int n) { return std::memcmp(a, b, sizeof(double) * n) == 0; }

// Calls whose evaluation depends on more than the point, or does more than evaluate: a
// perturbation of any kind (linearisation, Jacobian, a column of either) or an observation
// counts as such.
bool Plain(const ZYRSystem* system, const int* flag)
{
    return *flag == 1 && !system->firstCall && !isprintevaluation() && !isstabrun() && !IsTimeEventSearch() &&
           !system->discon->stepReductionRequested && !IsPerturbing() && !islinperturbation() &&
           !isjacperturbation() && !isobservation();
}

// The point of the kept evaluation, and nothing changed since: no evaluation or column counted,
// every slot of the working area as the evaluation left it (a slot that a linearisation perturbs
// in place, a fixed control, is seen here), the inputs held or free as then.
bool AtLastPoint(ZYRSystem* system, double t, const double* y)
{
    const LastEvaluation& e = g_last;
    return e.valid && e.system == system && Same(&e.t, &t, 1) && Same(e.y, y, kStates) &&
           Same(e.inputs, system->inputs, kInputs) && Same(e.fixed, system->fixedVariables, kFixedVariables) &&
           GetNumFunctionEvals(system) == e.evaluations && Same(e.working, system->WorkingArea, kWorkingVariables) &&
           holdinputs() == e.heldInputs;
}

void ForgetAtEnd(int, void*) { ForgetLastEvaluation(); }

}  // namespace

int ModelEvaluateReusing(ZYRSystem* system, double t, double* y, double* yp, void* work, int* flag)
{
    SetCurrentSystem(system);
    const bool plain = Plain(system, flag);
    if (plain && AtLastPoint(system, t, y)) {
        SetEvalTime(t);
        std::memcpy(yp, g_last.yp, sizeof g_last.yp);
        std::memcpy(system->outputs, g_last.outputs, sizeof g_last.outputs);
        // The run's statistics (and the statistics block of the model, which records them)
        // count the evaluations the host asked for, answered or run.
        CountFunctionEval(system);
        g_last.evaluations = GetNumFunctionEvals(system);
        ++g_reused;
        return 0;
    }
    if (system->firstCall) InstallAtEndDataForSystem(system, ForgetAtEnd, nullptr);
    // Forgotten first: an evaluation that stops the run leaves nothing to take over.
    g_last.valid = false;
    const int result = ModelEvaluate(system, t, y, yp, work, flag);
    if (plain && *flag == 1 && !system->discon->stepReductionRequested) {
        LastEvaluation& e = g_last;
        e.system = system;
        e.t = t;
        std::memcpy(e.y, y, sizeof e.y);
        std::memcpy(e.inputs, system->inputs, sizeof e.inputs);
        std::memcpy(e.fixed, system->fixedVariables, sizeof e.fixed);
        std::memcpy(e.yp, yp, sizeof e.yp);
        std::memcpy(e.outputs, system->outputs, sizeof e.outputs);
        std::memcpy(e.working, system->WorkingArea, sizeof e.working);
        e.evaluations = GetNumFunctionEvals(system);
        e.heldInputs = holdinputs();
        e.valid = true;
    }
    return result;
}

int64_t ReusedEvaluations() { return g_reused; }

void ForgetLastEvaluation() { g_last.valid = false; }

}  // namespace zyr::model
