// The S-function engine: calls a loaded block's methods in the order a Simulink-like
// host does and integrates its continuous states.
//
// Start: mdlInitializeSizes, allocation of ports, states and work vectors (zeroed),
// mdlInitializeSampleTimes, mdlInitializeConditions (the first initial-condition call).
// Each major step: mdlOutputs (major), mdlUpdate.
// Variable-step solvers (ode45, ode23), whose step size follows a proportional-integral
// control of the local error, then take mdlZeroCrossings at the step's start,
// mdlDerivatives when the solver has no derivative at the start (first step, after a
// reset or a zero crossing; otherwise the last stage of the previous step is reused), and
// per further stage mdlOutputs (minor) and mdlDerivatives. An accepted step ends with
// mdlOutputs (minor) and mdlZeroCrossings; a sign change of a zero-crossing signal is
// located on the solver's dense output by further mdlOutputs (minor) and mdlZeroCrossings
// calls at trial times, and the next major step is taken just after the crossing. Crossings
// that keep the period of the last two (those of a sampled signal) are tried first at the
// predicted time, which brackets them with two trial times.
// Fixed-step solvers (ode1 to ode5, ode8) call mdlDerivatives after the major step and, per further
// stage, mdlOutputs (minor) then mdlDerivatives; they never evaluate zero crossings. A time at
// which an input jumps (EngineHooks::next_input_jump) is a breakpoint: every stage of a step that
// ends on it sees the inputs from before the jump, and the value after it holds from the major step
// at the breakpoint on. Variable-step solvers end a step on each breakpoint and start again there
// with a fresh derivative; a fixed step whose end lies within 1e-9 steps of one ends on it (the
// next steps keep their grid). A reset requested by the block (ssSetSolverNeedsReset) and a located
// crossing drop the solver's derivative history: the next step evaluates the derivative afresh and
// tries the step size the error control proposed last. Variable-step solvers treat a stage whose
// derivatives are not finite as a failed error test: the step is retried with a fifth of its size.
// Derivatives that are not finite end the run with an error at a point the solver has accepted (the
// start, a step after a reset or a crossing), when the retried step would fall below the smallest
// step (16 eps max(1, |t|)), and under a fixed-step solver, whose message then names the fixed
// step. A step that cannot advance the time ends the run too. mdlTerminate ends every run that got
// past mdlInitializeSizes, also a failed one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mex/matrix.h"
#include "platform/simulink/block_library.h"
#include "platform/simulink/sfunction.h"
#include "platform/simulink/solver_settings.h"

namespace zyr::platform {


struct MethodCall {
    ZyrSFunctionMethod method;
    double t;
    bool major;
};

struct EngineHooks {
    // Before every method call (tracing).
    std::function<void(const MethodCall&, const SimStruct&)> before_call;
    // After mdlInitializeSizes, once the ports, states and work vectors are allocated and
    // before mdlInitializeSampleTimes.
    std::function<void(SimStruct&)> after_sizes;
    // After mdlInitializeConditions, before the first major step.
    std::function<void(SimStruct&)> after_start;
    // Sets the input port signals for time t; called before every method that may read them.
    std::function<void(double t, SimStruct&)> set_inputs;
    // Inputs that jump. next_input_jump: the first time after t at which an input jumps
    // (infinity when none). set_inputs_before: the signals as the time rises to such a time, the
    // values before the jump; the engine sets them for the stages of a step that ends at it.
    std::function<double(double t)> next_input_jump;
    std::function<void(double t, SimStruct&)> set_inputs_before;
    // At each output time, after the major step's mdlOutputs and mdlUpdate.
    std::function<void(const SimStruct&)> on_output;
};

struct RunStatistics {
    long major_steps = 0;
    long rejected_steps = 0;
    long zero_crossings = 0;
    long solver_resets = 0;
    long method_calls = 0;
};

struct RunResult {
    bool ok = false;
    std::string error;  // the block's error text when the run failed
    // Number (from 1, counted as stats.method_calls) of the method call that failed; 0 when
    // the run did not fail in a method of the block (a refused setting or a hook).
    long failed_call = 0;
    double end_time = 0.0;
    RunStatistics stats;
};

// Runs one simulation of the block with the given block parameters (not owned; they must
// outlive the call). Never throws for a failure of the block: the result carries it.
RunResult RunSimulation(const BlockLibrary& block, const std::vector<const mxArray*>& params,
                        const SolverSettings& settings, const EngineHooks& hooks = {});

}  // namespace zyr::platform
