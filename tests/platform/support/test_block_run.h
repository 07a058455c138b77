// Runs the test block (tests/platform/blocks/test_sfunction.cpp) through the engine and
// records every method call and every output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simulink/engine.h"

namespace zyr::platform::testing {

struct RecordedCall {
    ZyrSFunctionMethod method;
    double t;
    bool major;
    std::vector<double> x;  // continuous states as the method saw them (empty before sizing)
};

struct RecordedOutput {
    double t;
    double y;
    double p;
    double v;
    double bounces;
    double ky;
};

struct BlockRun {
    RunResult result;
    std::vector<RecordedCall> calls;
    std::vector<RecordedOutput> outputs;
    std::string solver_seen;  // ssGetSolverName at mdlInitializeConditions
    double fixed_step_seen = -1.0;
    bool variable_step_seen = false;
};

// params: block parameters in the driver's MATLAB-like syntax; u and k: constant inputs.
// adjust, when given, changes the hooks before the run (inputs of a test's own, further records).
BlockRun RunTestBlock(const std::vector<std::string>& params, const SolverSettings& settings, double u = 0.0,
                      double k = 1.0, const std::function<void(EngineHooks&)>& adjust = {});

const char* MethodName(ZyrSFunctionMethod method);

}  // namespace zyr::platform::testing
