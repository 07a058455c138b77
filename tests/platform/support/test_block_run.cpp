/*
 * Runs the test block through the engine and records what happens. Each parameter string is parsed
 * and turned into an mxArray. Hooks log every method call with the continuous states it saw, feed
 * the constants u and k to the first two input ports, and append one output row per output. The
 * caller's adjust may then change those hooks. The arrays are freed only after the block library
 * has gone out of scope.
 */
#include "tests/platform/support/test_block_run.h"

#include <algorithm>
#include <stdexcept>

#include "platform/params/block_param.h"
#include "platform/simulink/block_library.h"

namespace zyr::platform::testing {
namespace {

// Double parameters become a rows x cols real matrix filled in the order of reals; any other kind
// becomes a char matrix with one row per text.
mxArray* ToArray(const BlockParam& param)
{
    if (param.kind == BlockParam::Kind::Double) {
        mxArray* array = mxCreateDoubleMatrix(param.rows, param.cols, mxREAL);
        std::copy(param.reals.begin(), param.reals.end(), mxGetPr(array));
        return array;
    }
    std::vector<const char*> rows;
    for (const auto& text : param.texts) rows.push_back(text.c_str());
    return mxCreateCharMatrixFromStrings(rows.size(), rows.data());
}

}  // namespace

const char* MethodName(ZyrSFunctionMethod method)
{
    switch (method) {
    case ZYR_SFCN_INITIALIZE_SIZES: return "sizes";
    case ZYR_SFCN_INITIALIZE_SAMPLE_TIMES: return "sampletimes";
    case ZYR_SFCN_INITIALIZE_CONDITIONS: return "initconditions";
    case ZYR_SFCN_OUTPUTS: return "outputs";
    case ZYR_SFCN_UPDATE: return "update";
    case ZYR_SFCN_DERIVATIVES: return "derivatives";
    case ZYR_SFCN_ZERO_CROSSINGS: return "zerocrossings";
    case ZYR_SFCN_TERMINATE: return "terminate";
    }
    // Reached only for a value outside the listed methods.
    return "?";
}

BlockRun RunTestBlock(const std::vector<std::string>& params, const SolverSettings& settings, double u, double k,
                      const std::function<void(EngineHooks&)>& adjust)
{
    std::vector<mxArray*> arrays;
    for (const auto& text : params) arrays.push_back(ToArray(ParseBlockParam(text)));
    std::vector<const mxArray*> views(arrays.begin(), arrays.end());

    BlockRun run;
    EngineHooks hooks;
    // Captures run by reference; run lives on past RunSimulation, so the hook is never left
    // dangling.
    hooks.before_call = [&run](const MethodCall& call, const SimStruct& S) {
        RecordedCall recorded{call.method, call.t, call.major, {}};
        // contStates is null before sizing, so x stays empty there.
        if (S.contStates != nullptr) recorded.x.assign(S.contStates, S.contStates + S.numContStates);
        // The solver settings are read once, at initialize conditions.
        if (call.method == ZYR_SFCN_INITIALIZE_CONDITIONS) {
            run.solver_seen = ssGetSolverName(&S);
            run.fixed_step_seen = ssGetFixedStepSize(&S);
            run.variable_step_seen = ssIsVariableStepSolver(&S);
        }
        run.calls.push_back(std::move(recorded));
    };
    hooks.set_inputs = [u, k](double, SimStruct& S) {
        S.inputPorts[0].signal[0] = u;
        S.inputPorts[1].signal[0] = k;
    };
    hooks.on_output = [&run](const SimStruct& S) {
        run.outputs.push_back(RecordedOutput{ssGetT(&S), ssGetOutputPortRealSignal(&S, 0)[0],
                                             ssGetOutputPortRealSignal(&S, 1)[0], ssGetOutputPortRealSignal(&S, 1)[1],
                                             ssGetOutputPortRealSignal(&S, 2)[0], ssGetOutputPortRealSignal(&S, 3)[0]});
    };
    // Runs after the default hooks are set, so adjust can replace any of them or wrap them.
    if (adjust) adjust(hooks);
    {
        BlockLibrary block(ZYR_TEST_BLOCK);
        run.result = RunSimulation(block, views, settings, hooks);
    }
    for (mxArray* array : arrays) mxDestroyArray(array);
    return run;
}

}  // namespace zyr::platform::testing
