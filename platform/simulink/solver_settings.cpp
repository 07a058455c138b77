// Checks of a run's solver settings before the engine starts.
#include "platform/simulink/solver_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/simulink/rk_tableaus.h"

namespace zyr::platform {
namespace {

const char* const kSolverList = "ode45, ode23, ode1, ode2, ode3, ode4, ode5, ode8";

// The shortest text of a value that reads back as it ("0.09999999" beside "0.1", "100000001"
// beside "1e+08"), for a message that must tell numbers apart. The core's ShortestNumberText
// does the same; the host layer uses nothing of the layers below it.
std::string NumberText(double value)
{
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    // %g writes an exponent once it passes the digits asked for (40 with one digit is 4e+01);
    // where the plain form is no longer, it is the one a reader expects.
    if (const char* e = std::strchr(text, 'e')) {
        const int exponent = std::atoi(e + 1);
        char plain[32];
        if (exponent >= 0 && exponent < 17) {
            std::snprintf(plain, sizeof plain, "%.*g", exponent + 1, value);
            if (std::strlen(plain) <= std::strlen(text)) return plain;
        }
    }
    return text;
}

// A count as a message shows it: every digit while doubles hold each whole number (100000001
// beside 1e+08), three digits beyond, where the last digits are those of rounding. The core's
// CountNumberText does the same, out of this layer's reach as above.
std::string CountText(double count)
{
    char text[32];
    if (count < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", count);
        return text;
    }
    std::snprintf(text, sizeof text, "%.3g", count);
    return text;
}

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
    if (finite) {
        // Output times: every major step (a fixed-step run's steps) or every output interval.
        const double outputs = s.output_interval > 0.0 ? span / s.output_interval + 1.0 : variable ? 0.0 : steps + 1.0;
        if (outputs > kMaxOutputTimes) {
            // A whole count: the output times of the grid, and at least one more than allowed
            // (the stop time's own when the grid has just the limit).
            const double count = std::max(std::floor(outputs), kMaxOutputTimes + 1.0);
            return "The run would have " + CountText(count) + " output times (" +
                   (s.output_interval > 0.0 ? "output interval" : what) + " " +
                   NumberText(s.output_interval > 0.0 ? s.output_interval : step) + "); at most " +
                   NumberText(kMaxOutputTimes) + " are allowed.";
        }
    }
    return {};
}

}  // namespace zyr::platform
