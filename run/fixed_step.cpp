#include "run/fixed_step.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"

namespace {

constexpr int kCountWrap = 9999999;

FixedStepState* StateOf(ZYRSystem* system)
{
    if (!system) return nullptr;
    if (!system->fixedStep) InitFixedStepState(system);
    return system->fixedStep;
}

void Evaluate(ZYRSystem* system, double t, double* y, double* ydot, int* flag)
{
    if (!system->modelEvaluate) {
        FatalError("Fixed step integration: the system has no model evaluation");
        ExitSimulation(1);
    }
    system->modelEvaluate(system, t, y, ydot, nullptr, flag);
}

// A stage of a Runge-Kutta step only evaluates: its branches, samples and events stay as the
// step's start left them, and those due at the step's end are taken once, by the caller's
// evaluation of the step's result. A free stage at the step's end would take them from the
// stage's own state (a sample holding that state, a reset lost with the stage's copy of the
// states), so the stages run locked rather than with the free flag of the other evaluations.
void EvaluateStage(ZYRSystem* system, double t, double* y, double* ydot)
{
    int flag = DISCON_MODE_LOCKED;
    Evaluate(system, t, y, ydot, &flag);
}

// Resets the intermediate-stage flag when a stage evaluation leaves the step by a fatal stop.
class StageGuard {
public:
    explicit StageGuard(FixedStepState* state) : state_(state) { state_->intermediateStage = 1; }
    ~StageGuard() { state_->intermediateStage = 0; }
    StageGuard(const StageGuard&) = delete;
    StageGuard& operator=(const StageGuard&) = delete;

private:
    FixedStepState* state_;
};

}  // namespace

extern "C" {

FixedStepState* InitFixedStepState(ZYRSystem* system)
{
    if (!system) return nullptr;
    if (!system->fixedStep) {
        system->fixedStep = static_cast<FixedStepState*>(calloc(1, sizeof(FixedStepState)));
        if (!system->fixedStep) FatalAllocError("InitFixedStepState");
    }
    system->fixedStep->variant = 0;
    system->fixedStep->intermediateStage = 0;
    system->fixedStep->stepCount = 0;
    ResetFixedStepCount(system);
    return system->fixedStep;
}

void FreeFixedStepState(ZYRSystem* system)
{
    if (!system) return;
    free(system->fixedStep);
    system->fixedStep = nullptr;
}

int setintermstep(ZYRSystem* system, int value)
{
    if (!system || !system->fixedStep) return 0;
    system->fixedStep->intermediateStage = value;
    return 1;
}

int isintermstep(void)
{
    ZYRSystem* s = GetCurrentSystem();
    return s && s->fixedStep ? s->fixedStep->intermediateStage : 0;
}

void SetRKVariant(int variant)
{
    ZYRSystem* s = GetCurrentSystem();
    if (s && s->fixedStep) s->fixedStep->variant = variant;
}

int GetRKVariant(void)
{
    ZYRSystem* s = GetCurrentSystem();
    return s && s->fixedStep ? s->fixedStep->variant : 0;
}

void AdamsBashforthStep(ZYRSystem* system, int n, unsigned order, double* t, double h, double* y, double* k)
{
    zyr::runtime::AdamsBashforthAdvance(system, n, order, t, h, h, y, k);
}

void RungeKuttaStep(ZYRSystem* system, int n, int order, double* t, double h, double* y, double* k)
{
    FixedStepState* state = StateOf(system);
    double* k0 = k;
    if (state->stepCount == 0) zyr::runtime::EvaluateFixedStepPoint(system, *t, y, k0, false);
    StageGuard stage(state);
    CountFixedStep(system);
    state->stepCount = state->stepCount >= kCountWrap - 1 ? 10 : state->stepCount + 1;
    const bool first = state->variant == 1;
    const double t0 = *t;
    double* k1 = k + n;
    double* k2 = k + 2 * n;
    double* k3 = k + 3 * n;
    // An order of 0 or below takes the first-order step: the fourth-order stages that any other
    // order takes would not fit in the caller's buffer of order + 1 blocks.
    if (order <= 1) {
        for (int i = 0; i < n; ++i) y[i] += h * k0[i];
    } else if (order == 2) {
        double* ys = k + 2 * n;
        const double e = first ? 1.0 : 0.5;
        for (int i = 0; i < n; ++i) ys[i] = y[i] + e * h * k0[i];
        EvaluateStage(system, t0 + e * h, ys, k1);
        if (first)
            for (int i = 0; i < n; ++i) y[i] += (h / 2) * (k1[i] + k0[i]);
        else
            for (int i = 0; i < n; ++i) y[i] += h * k1[i];
    } else if (order == 3) {
        double* ys = k + 3 * n;
        // The stage steps are divisions of h, not products with rounded constants: 1.0 / 3.0 * h
        // misses h / 3 (0.0099999999999999985 for 0.01 with h = 0.03), and so the stage times.
        const double h1 = first ? h / 2 : h / 3;
        const double h2 = first ? 3 * h / 4 : 2 * h / 3;
        for (int i = 0; i < n; ++i) ys[i] = y[i] + h1 * k0[i];
        EvaluateStage(system, t0 + h1, ys, k1);
        for (int i = 0; i < n; ++i) ys[i] = y[i] + h2 * k1[i];
        EvaluateStage(system, t0 + h2, ys, k2);
        if (first)
            for (int i = 0; i < n; ++i) y[i] += h * (2 * k0[i] + 3 * k1[i] + 4 * k2[i]) / 9;
        else
            for (int i = 0; i < n; ++i) y[i] += h * (0.25 * k0[i] + 0.75 * k2[i]);
    } else {
        double* ys = k + 4 * n;
        if (first) {
            // Classical fourth-order scheme.
            for (int i = 0; i < n; ++i) ys[i] = y[i] + (h / 2) * k0[i];
            EvaluateStage(system, t0 + h / 2, ys, k1);
            for (int i = 0; i < n; ++i) ys[i] = y[i] + (h / 2) * k1[i];
            EvaluateStage(system, t0 + h / 2, ys, k2);
            for (int i = 0; i < n; ++i) ys[i] = y[i] + h * k2[i];
            EvaluateStage(system, t0 + h, ys, k3);
            for (int i = 0; i < n; ++i) y[i] += h * (k0[i] + 2 * (k1[i] + k2[i]) + k3[i]) / 6;
        } else {
            // Three-eighths rule: stages at t + h/3, t + 2h/3 and t + h with the tableau
            // (1/3), (-1/3, 1), (1, -1, 1) and weights 1/8, 3/8, 3/8, 1/8; fourth order.
            for (int i = 0; i < n; ++i) ys[i] = y[i] + (h / 3) * k0[i];
            EvaluateStage(system, t0 + h / 3, ys, k1);
            for (int i = 0; i < n; ++i) ys[i] = y[i] + h * (k1[i] - k0[i] / 3);
            EvaluateStage(system, t0 + 2 * h / 3, ys, k2);
            for (int i = 0; i < n; ++i) ys[i] = y[i] + h * (k0[i] - k1[i] + k2[i]);
            EvaluateStage(system, t0 + h, ys, k3);
            for (int i = 0; i < n; ++i) y[i] += (h / 8) * (k0[i] + 3 * (k1[i] + k2[i]) + k3[i]);
        }
    }
    *t = t0 + h;
}

void FixedStepWarning(double h, double interval)
{
    FPrintMessage(stdout, "\n\nFixed step integration:\n");
    FPrintMessage(stdout, "   The step size (%g) is not an integer submultiple\n", h);
    FPrintMessage(stdout, "   of the communication interval (%g).\n", interval);
    FPrintMessage(stdout, "   Output will occur at the next integration step after\n");
    FPrintMessage(stdout, "   the communication time.\n\n");
}

}  // extern "C"

namespace zyr::runtime {

void EvaluateFixedStepPoint(ZYRSystem* system, double t, double* y, double* ydot, bool print)
{
    int flag = DISCON_MODE_FREE;
    Evaluate(system, t, y, ydot, &flag);
    if (print) SetPrintEvaluation(system);
    flag = DISCON_MODE_LOCKED;
    try {
        Evaluate(system, t, y, ydot, &flag);
    } catch (...) {
        if (print) ClearPrintEvaluation(system);
        throw;
    }
    if (print) ClearPrintEvaluation(system);
}

void EvaluateAdamsBashforthPoint(ZYRSystem* system, int n, double t, double* y, double* ydot, bool print)
{
    // The rates with the branches the step ran on, before the events due at t are taken.
    std::vector<double> before(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) {
        int flag = DISCON_MODE_LOCKED;
        Evaluate(system, t, y, before.data(), &flag);
    }
    EvaluateFixedStepPoint(system, t, y, ydot, print);
    // An event that changed a rate ends the history: a multistep formula across it would carry
    // the rates from before it into order - 1 more steps (a clock started at 120 s read 21.025 s
    // at 141 s with steps of 0.05 s on the fourth order). The next step starts the method again.
    // The tolerance keeps the history where only an inner iteration's last digits moved.
    for (int i = 0; i < n; ++i) {
        if (std::fabs(ydot[i] - before[static_cast<size_t>(i)]) >
            1e-9 * std::fmax(std::fabs(ydot[i]), std::fabs(before[static_cast<size_t>(i)]))) {
            StateOf(system)->stepCount = 0;
            break;
        }
    }
}

void AdamsBashforthAdvance(ZYRSystem* system, int n, unsigned order, double* t, double h, double s, double* y,
                           double* k)
{
    FixedStepState* state = StateOf(system);
    // An order of 0 takes the first-order step, as the Runge-Kutta road does: the four-step
    // formula on an empty history would read derivatives that were never evaluated (a wrong
    // result, and reads past a caller's buffer of order + 1 blocks).
    const int requested = std::max(1, static_cast<int>(std::min(order, 10000u)));
    CountFixedStep(system);
    int c = ++state->stepCount;
    int used;
    if (c >= kCountWrap) {
        state->stepCount = c = 10;
        used = std::min(requested, 10);
    } else {
        used = std::min(c, requested);
    }
    if (c == 1) EvaluateFixedStepPoint(system, *t, y, k, false);
    const double* f0 = k;
    const double* f1 = k + n;
    const double* f2 = k + 2 * n;
    const double* f3 = k + 3 * n;
    if (s != h) {
        // The polynomial through the history (spaced h) integrated over [t, t + s], r = s / h:
        // backward differences with the weights r, r^2/2, r^3/6 + r^2/4, r^4/24 + r^3/6 + r^2/6
        // (at r = 1 the weights of the full step).
        const double r = s / h;
        const double g[4] = {r, r * r / 2, r * r * r / 6 + r * r / 4, r * r * r * r / 24 + r * r * r / 6 + r * r / 6};
        // The weights of f0 to f3 from those of the differences up to the order used.
        static constexpr double kDifference[4][4] = {{1, 0, 0, 0}, {1, -1, 0, 0}, {1, -2, 1, 0}, {1, -3, 3, -1}};
        double w[4] = {0, 0, 0, 0};
        for (int j = 0; j < std::min(used, 4); ++j)
            for (int i = 0; i < 4; ++i) w[i] += g[j] * kDifference[j][i];
        for (int i = 0; i < n; ++i) {
            double sum = w[0] * f0[i];
            if (used > 1) sum += w[1] * f1[i];
            if (used > 2) sum += w[2] * f2[i];
            if (used > 3) sum += w[3] * f3[i];
            y[i] += h * sum;
        }
        // The history no longer has the spacing of a step: a next step starts the method again.
        state->stepCount = 0;
        *t += s;
        return;
    }
    switch (used) {
    case 1:
        for (int i = 0; i < n; ++i) y[i] += h * f0[i];
        break;
    case 2:
        for (int i = 0; i < n; ++i) y[i] += h * (1.5 * f0[i] - 0.5 * f1[i]);
        break;
    case 3: {
        const double a = 23.0 / 12.0, b = -4.0 / 3.0, e = 5.0 / 12.0;
        for (int i = 0; i < n; ++i) y[i] += h * (a * f0[i] + b * f1[i] + e * f2[i]);
        break;
    }
    default: {
        const double a = 55.0 / 24.0, b = -59.0 / 24.0, e = 37.0 / 24.0, g = -0.375;
        for (int i = 0; i < n; ++i) y[i] += h * (a * f0[i] + b * f1[i] + e * f2[i] + g * f3[i]);
        break;
    }
    }
    // Make room for the derivative that the caller evaluates at the new point: the next step
    // uses min(c + 1, order) derivatives, so min(used, order - 1) of the present ones move up.
    const int kept = std::min(used, std::min(requested, 4) - 1);
    if (requested > 1 && kept > 0)
        memmove(k + n, k, static_cast<size_t>(kept) * static_cast<size_t>(n) * sizeof(double));
    *t += h;
}

}  // namespace zyr::runtime
