// Checks of a run's solver settings before the engine starts.
#include "platform/simulink/solver_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/simulink/rk_tableaus.h"

namespace zyr::platform {
namespace {

const char* const kSolverList = "ode45, ode23, ode1, ode2, ode3, ode4, ode5, ode8";

}  // namespace

bool IsVariableStepSolver(const std::string& solver)
{
    const ButcherTableau* tableau = FindTableau(solver);
    return tableau != nullptr && !tableau->bhat.empty();
}

std::string CheckStepCount(const char* what, double step, double start, double stop, double limit)
{
    // The step must advance the time wherever the run goes: above the spacing of doubles at
    // the start and stop times (the largest spacing the run meets), so that the times of
    // successive steps differ even after rounding. An infinite stop time has no bound; its step
    // is checked at the start time.
    const bool finite = std::isfinite(stop);
    const double far = finite ? std::max(std::fabs(start), std::fabs(stop)) : std::fabs(start);
    const double spacing = std::nextafter(far, std::numeric_limits<double>::infinity()) - far;
    const double steps = finite ? (stop - start) / step : 0.0;
    char text[320];
    if (step > 0.0 && steps > limit) {
        std::snprintf(text, sizeof text, "The %s %g would take %.4g steps to the stop time; at most %g are allowed.",
                      what, step, steps, limit);
        return text;
    }
    if (!(step > spacing)) {
        std::snprintf(text, sizeof text,
                      "The %s %g cannot advance the time: it must be above %g, the spacing of numbers at time %g.",
                      what, step, spacing, far);
        return text;
    }
    return {};
}

std::string ValidateSettings(const SolverSettings& s)
{
    if (FindTableau(s.solver) == nullptr) {
        return "Unknown solver '" + s.solver + "'; choose one of " + kSolverList + ".";
    }
    if (!std::isfinite(s.start_time)) return "The start time must be a finite number.";
    if (!(s.stop_time > s.start_time)) return "The stop time must be later than the start time.";
    const bool variable = IsVariableStepSolver(s.solver);
    if (std::isinf(s.stop_time) && (variable ? s.max_step <= 0.0 : s.fixed_step <= 0.0)) {
        return variable ? "An infinite stop time needs a maximum step size."
                        : "An infinite stop time needs a fixed step size.";
    }
    const auto bad = [](double v) { return !std::isfinite(v) || v < 0.0; };
    if (bad(s.fixed_step)) return "The fixed step size must be a finite number of at least 0.";
    if (bad(s.max_step)) return "The maximum step size must be a finite number of at least 0.";
    if (bad(s.initial_step)) return "The initial step size must be a finite number of at least 0.";
    if (bad(s.output_interval)) return "The output interval must be a finite number of at least 0.";
    if (!(s.reltol > 0.0) || !(s.reltol < 1.0)) return "The relative tolerance must lie between 0 and 1.";
    if (!(s.abstol > 0.0) || !std::isfinite(s.abstol)) return "The absolute tolerance must be a finite number above 0.";
    const double span = s.stop_time - s.start_time;
    const double given = variable ? s.max_step : s.fixed_step;
    const double step = given > 0.0 ? given : span / 50.0;
    const char* what = variable ? (given > 0.0 ? "maximum step size" : "maximum step size (stop time / 50)")
                                : (given > 0.0 ? "fixed step size" : "fixed step size (stop time / 50)");
    const std::string problem = CheckStepCount(what, step, s.start_time, s.stop_time, kMaxRunSteps);
    if (!problem.empty()) return problem;
    const bool finite = std::isfinite(s.stop_time);
    const double steps = finite ? span / step : 0.0;
    char text[320];
    if (finite) {
        // Output times: every major step (a fixed-step run's steps) or every output interval.
        const double outputs = s.output_interval > 0.0 ? span / s.output_interval + 1.0 : variable ? 0.0 : steps + 1.0;
        if (outputs > kMaxOutputTimes) {
            std::snprintf(text, sizeof text, "The run would have %.4g output times (%s %g); at most %g are allowed.",
                          outputs, s.output_interval > 0.0 ? "output interval" : what,
                          s.output_interval > 0.0 ? s.output_interval : step, kMaxOutputTimes);
            return text;
        }
    }
    return {};
}

}  // namespace zyr::platform
