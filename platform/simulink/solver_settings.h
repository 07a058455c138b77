// The settings of one run of the engine: the solver, the start and stop times, the steps and
// the error tolerances. The driver fills them from its command line (--solver, --stop-time,
// --fixed-step, --reltol, --abstol, --max-step, --initial-step, --output-interval) and the
// engine's solvers read them; ValidateSettings says why settings cannot run.
#pragma once

#include <string>

namespace zyr::platform {

struct SolverSettings {
    std::string solver = "ode45";
    double start_time = 0.0;
    double stop_time = 10.0;
    double fixed_step = 0.0;  // fixed-step solvers; <= 0: (stop - start) / 50
    double reltol = 1e-5;     // variable-step solvers
    double abstol = 1e-6;
    double max_step = 0.0;         // <= 0: (stop - start) / 50
    double initial_step = 0.0;     // <= 0: estimated from the first derivative
    double output_interval = 0.0;  // <= 0: output at every major step
};

// Bounds of a run with a finite stop time: the steps it must take at least (the span over
// the fixed or maximum step) and the output times it has.
constexpr double kMaxRunSteps = 1e9;
constexpr double kMaxOutputTimes = 1e8;

// Empty when the settings can run, else the reason they cannot. Refused besides values out
// of range: a step of the solver (fixed, or maximum; given or the default) that is not above
// the spacing of doubles at the start or stop time, so that it could not advance the time,
// and a finite run of more than kMaxRunSteps steps or kMaxOutputTimes output times. Step
// settings of the other kind of solver are ignored.
std::string ValidateSettings(const SolverSettings& settings);
// Empty when steps of `step` from start to stop advance the time (the step is above the spacing
// of doubles at the start and a finite stop time) and number at most `limit`, else why not, with
// the step named as `what` ("fixed step size").
std::string CheckStepCount(const char* what, double step, double start, double stop, double limit);
bool IsVariableStepSolver(const std::string& solver);

}  // namespace zyr::platform
