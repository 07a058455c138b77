// A small S-function block that exercises the host: three continuous states, two input
// and four output ports, work vectors of every kind, one zero-crossing signal, a state
// reset with a solver-reset request, errors through ssSetErrorStatus and mexErrMsgTxt,
// printing through mexPrintf and a mask display through mexEvalString.
//
// States: y' = lambda*y^q + u (input 1); a falling ball p' = v, v' = -9.81 that bounces
// with restitution e when it reaches p = 0 (the zero-crossing signal is p).
// Outputs: y; [p v]; the number of bounces; k*y (k is input 2, direct feedthrough).
// Parameters (all optional): 1 [lambda p0 e q] (defaults -1, 10, 0.8, 1); 2 a mode text;
// 3 the time from which the mode's failure happens (default 0). Modes: 'none',
// 'status' (ssSetErrorStatus in a major mdlOutputs), 'errmsg' (mexErrMsgTxt there),
// 'deriv_errmsg' (mexErrMsgTxt in mdlDerivatives), 'init_errmsg' (in
// mdlInitializeConditions); 'throw' throws an exception that is no MATLAB error in a
// major mdlOutputs; 'nan' gives a derivative NaN from that time on; 'zc_y' makes y - 0.5 the zero-crossing signal; 'jump' adds 1 to y at the first major step from that time on
// and asks for a solver reset, 'jump_no_reset' does the same without asking, 'negate' turns y
// into -y there and asks for a reset (with q = 0.5 the derivative of y at that major step is
// then not finite). 'sample' and
// 'sample_alternating' take a sample at instants of period P (parameter 3; 'sample': P, 2P,
// 3P ...; 'sample_alternating': 1.25P, 2P, 3.25P, 4P ...) as a sampled signal inside a
// continuous block does: the zero-crossing signal is -0.5 before the next instant and +0.5 from
// it on, and the first major step at or after the instant takes the sample (output 3 counts
// them) and asks for a solver reset.
// Built as a shared library and loaded like a MEX file; this source is compiled only into
// that library.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/mex/mex.h"
#include "platform/simulink/sfunction.h"

namespace {

constexpr double kGravity = 9.81;

enum IWorkSlot { kBounces = 0, kInitCalls = 1, kJumped = 2, kIWorkCount = 3 };
enum PWorkSlot { kBuffer = 0, kPWorkCount = 1 };

double Param1(const SimStruct* S, int index, double fallback)
{
    const mxArray* p = ssGetSFcnParam(S, 0);
    if (p == nullptr || static_cast<int>(mxGetNumberOfElements(p)) <= index) return fallback;
    return mxGetPr(p)[index];
}

std::string Mode(const SimStruct* S)
{
    const mxArray* p = ssGetSFcnParam(S, 1);
    if (p == nullptr || mxGetClassID(p) != mxCHAR_CLASS) return "none";
    char buffer[64];
    if (mxGetString(p, buffer, sizeof buffer) != 0) return "invalid";
    return buffer;
}

bool SampleMode(const std::string& mode) { return mode == "sample" || mode == "sample_alternating"; }

// Sample instant n (from 1) of the sample modes.
double SampleInstant(const SimStruct* S, int n)
{
    const double period = ssGetSFcnParam(S, 2) ? mxGetScalar(ssGetSFcnParam(S, 2)) : 1.0;
    const double skew = Mode(S) == "sample_alternating" && n % 2 == 1 ? 0.25 : 0.0;
    return (n + skew) * period;
}

double FailTime(const SimStruct* S)
{
    const mxArray* p = ssGetSFcnParam(S, 2);
    return p == nullptr || mxGetNumberOfElements(p) == 0 ? 0.0 : mxGetScalar(p);
}

char g_error_text[128];

}  // namespace

extern "C" void mdlInitializeSizes(SimStruct* S)
{
    const int given = ssGetSFcnParamsCount(S);
    ssSetNumSFcnParams(S, given <= 3 ? given : 3);
    if (given >= 1 && mxGetClassID(ssGetSFcnParam(S, 0)) != mxDOUBLE_CLASS) {
        ssSetErrorStatus(S, "zyr_test_sfunction: parameter 1 must be numeric");
        return;
    }
    ssSetNumContStates(S, 3);
    ssSetNumDiscStates(S, 0);
    if (!ssSetNumInputPorts(S, 2)) return;
    for (int i = 0; i < 2; ++i) {
        ssSetInputPortWidth(S, i, 1);
        ssSetInputPortDirectFeedThrough(S, i, 1);
        ssSetInputPortRequiredContiguous(S, i, 1);
    }
    if (!ssSetNumOutputPorts(S, 4)) return;
    ssSetOutputPortWidth(S, 0, 1);
    ssSetOutputPortWidth(S, 1, 2);
    ssSetOutputPortWidth(S, 2, 1);
    ssSetOutputPortWidth(S, 3, 1);
    ssSetNumSampleTimes(S, 1);
    ssSetNumRWork(S, 2);
    ssSetNumIWork(S, kIWorkCount);
    ssSetNumPWork(S, kPWorkCount);
    ssSetNumNonsampledZCs(S, 1);
    ssSetOptions(S, SS_OPTION_EXCEPTION_FREE_CODE);
}

extern "C" void mdlInitializeSampleTimes(SimStruct* S)
{
    ssSetSampleTime(S, 0, CONTINUOUS_SAMPLE_TIME);
    ssSetOffsetTime(S, 0, 0.0);
}

extern "C" void mdlInitializeConditions(SimStruct* S)
{
    ssSetIWorkValue(S, kInitCalls, ssGetIWorkValue(S, kInitCalls) + 1);
    if (!ssIsFirstInitCond(S)) return;
    if (SampleMode(Mode(S))) ssSetRWorkValue(S, 1, SampleInstant(S, 1));
    if (Mode(S) == "init_errmsg") mexErrMsgTxt("zyr_test_sfunction: failure in mdlInitializeConditions");
    real_T* x = ssGetContStates(S);
    x[0] = 1.0;
    x[1] = Param1(S, 1, 10.0);
    x[2] = 0.0;
    // Held until mdlTerminate, so that a run which skips it leaks.
    ssSetPWorkValue(S, kBuffer, std::malloc(64));
    const std::string command = std::string("set_param('") + ssGetPath(S) +
                                "', 'MaskDisplay', 'port_label(''input'',1,''u''); port_label(''input'',2,''k'');"
                                " port_label(''output'',1,''y''); port_label(''output'',2,''ball'');"
                                " port_label(''output'',3,''bounces''); port_label(''output'',4,''ky'');')";
    if (mexEvalString(command.c_str()) != 0) mexPrintf("zyr_test_sfunction: mask not installed\n");
    mexPrintf("zyr_test_sfunction: started %s with solver %s\n", ssGetPath(S), ssGetSolverName(S));
    // Where the block runs and where it finds the product data.
    char cwd[4096];
    const char* zyr = std::getenv("ZYR");
    mexPrintf("zyr_test_sfunction: ZYR=%s in %s\n", zyr == nullptr ? "(unset)" : zyr,
              getcwd(cwd, sizeof cwd) == nullptr ? "?" : cwd);
}

extern "C" void mdlOutputs(SimStruct* S, int_T /*tid*/)
{
    real_T* x = ssGetContStates(S);
    const std::string mode = Mode(S);
    if (ssIsMajorTimeStep(S)) {
        if (ssGetT(S) >= FailTime(S)) {
            if (mode == "status") {
                std::snprintf(g_error_text, sizeof g_error_text, "zyr_test_sfunction: error status at t = %g",
                              ssGetT(S));
                ssSetErrorStatus(S, g_error_text);
                return;
            }
            if (mode == "errmsg") mexErrMsgTxt("zyr_test_sfunction: mexErrMsgTxt in mdlOutputs");
            if (mode == "throw") throw 42;
            if ((mode == "jump" || mode == "jump_no_reset" || mode == "negate") && ssGetIWorkValue(S, kJumped) == 0) {
                x[0] = mode == "negate" ? -x[0] : x[0] + 1.0;
                ssSetIWorkValue(S, kJumped, 1);
                if (mode != "jump_no_reset") ssSetSolverNeedsReset(S);
            }
        }
        if (SampleMode(mode) && ssGetT(S) >= ssGetRWorkValue(S, 1)) {
            const int taken = ssGetIWorkValue(S, kBounces) + 1;
            ssSetIWorkValue(S, kBounces, taken);
            ssSetRWorkValue(S, 1, SampleInstant(S, taken + 1));
            ssSetSolverNeedsReset(S);
        }
        if (x[1] < 0.0 && x[2] < 0.0) {
            x[1] = -x[1];
            x[2] = -Param1(S, 2, 0.8) * x[2];
            ssSetIWorkValue(S, kBounces, ssGetIWorkValue(S, kBounces) + 1);
            ssSetRWorkValue(S, 0, ssGetT(S));
            ssSetSolverNeedsReset(S);
        }
    }
    // k is read through the element pointers, u through the contiguous signal.
    const real_T k = *ssGetInputPortRealSignalPtrs(S, 1)[0];
    ssGetOutputPortRealSignal(S, 0)[0] = x[0];
    ssGetOutputPortRealSignal(S, 1)[0] = x[1];
    ssGetOutputPortRealSignal(S, 1)[1] = x[2];
    ssGetOutputPortRealSignal(S, 2)[0] = ssGetIWorkValue(S, kBounces);
    ssGetOutputPortRealSignal(S, 3)[0] = k * x[0];
}

extern "C" void mdlUpdate(SimStruct* /*S*/, int_T /*tid*/) {}

extern "C" void mdlDerivatives(SimStruct* S)
{
    if (Mode(S) == "deriv_errmsg" && ssGetT(S) >= FailTime(S)) {
        mexErrMsgTxt("zyr_test_sfunction: mexErrMsgTxt in mdlDerivatives");
    }
    const real_T* x = ssGetContStates(S);
    real_T* dx = ssGetdX(S);
    const double q = Param1(S, 3, 1.0);
    dx[0] = Param1(S, 0, -1.0) * (q == 1.0 ? x[0] : std::pow(x[0], q)) + ssGetInputPortRealSignal(S, 0)[0];
    dx[1] = x[2];
    dx[2] = -kGravity;
    if (Mode(S) == "nan" && ssGetT(S) >= FailTime(S)) dx[2] = std::nan("");
}

extern "C" void mdlZeroCrossings(SimStruct* S)
{
    const real_T* x = ssGetContStates(S);
    const std::string mode = Mode(S);
    if (SampleMode(mode))
        ssGetNonsampledZCs(S)[0] = ssGetT(S) >= ssGetRWorkValue(S, 1) ? 0.5 : -0.5;
    else
        ssGetNonsampledZCs(S)[0] = mode == "zc_y" ? x[0] - 0.5 : x[1];
}

extern "C" void mdlTerminate(SimStruct* S)
{
    std::free(ssGetPWorkValue(S, kBuffer));
    ssSetPWorkValue(S, kBuffer, nullptr);
    mexPrintf("zyr_test_sfunction: terminated after %d bounces\n", ssGetIWorkValue(S, kBounces));
}
