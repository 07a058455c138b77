// Dispatch compiled into every block: the exported mexFunction calls the block's
// method for the method code the host passes, and mexfilerequiredapiversion reports the
// calling convention the block was built for.
#include <cstdint>
#include <cstring>

#include "platform/mex/mex.h"
#include "platform/simulink/sfunction.h"

extern "C" void mexFunction(int /*nlhs*/, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[])
{
    // The host passes exactly two scalars, a double method code and a uint64 SimStruct address;
    // any other call shape is refused before either argument is read.
    if (nrhs != 2 || prhs == nullptr || mxGetClassID(prhs[0]) != mxDOUBLE_CLASS ||
        mxGetNumberOfElements(prhs[0]) != 1 || mxGetClassID(prhs[1]) != mxUINT64_CLASS ||
        mxGetNumberOfElements(prhs[1]) != 1) {
        mexErrMsgTxt("This S-function block can only be called by a Simulink-like host.");
    }
    std::uint64_t address = 0;
    // Copying the eight bytes, rather than dereferencing a cast pointer, reads the address
    // whatever the alignment of the array's data.
    std::memcpy(&address, mxGetData(prhs[1]), sizeof address);
    auto* S = reinterpret_cast<SimStruct*>(static_cast<std::uintptr_t>(address));
    if (S == nullptr) mexErrMsgTxt("S-function called without a SimStruct.");

    // The cast truncates the code toward zero, so 3.0 and 3.9 both select mdlOutputs; mdlOutputs
    // and mdlUpdate always receive task id 0.
    switch (static_cast<int>(mxGetScalar(prhs[0]))) {
    case ZYR_SFCN_INITIALIZE_SIZES: mdlInitializeSizes(S); break;
    case ZYR_SFCN_INITIALIZE_SAMPLE_TIMES: mdlInitializeSampleTimes(S); break;
    case ZYR_SFCN_INITIALIZE_CONDITIONS: mdlInitializeConditions(S); break;
    case ZYR_SFCN_OUTPUTS: mdlOutputs(S, 0); break;
    case ZYR_SFCN_UPDATE: mdlUpdate(S, 0); break;
    case ZYR_SFCN_DERIVATIVES: mdlDerivatives(S); break;
    case ZYR_SFCN_ZERO_CROSSINGS: mdlZeroCrossings(S); break;
    case ZYR_SFCN_TERMINATE: mdlTerminate(S); break;
    default: mexErrMsgTxt("Unknown S-function method code.");
    }
}

// Both outputs report the same version, and a null pointer is skipped, so a caller may ask for
// just one of them.
extern "C" void mexfilerequiredapiversion(unsigned int* built_by_release, unsigned int* target_api_version)
{
    if (built_by_release != nullptr) *built_by_release = ZYR_MEX_API_VERSION;
    if (target_api_version != nullptr) *target_api_version = ZYR_MEX_API_VERSION;
}
