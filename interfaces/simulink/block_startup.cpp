// Start-up of the block's run from Simulink's settings, the message sink, the mask display and
// clear callbacks installed through MATLAB, and the two error exits.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/instance/model_descriptor.h"
#include "interfaces/simulink/block_impl.h"
#include "interfaces/simulink/zyr_simulink_me.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/strings.h"
#include "run/fixed_step.h"
#include "run/sim_options.h"

namespace zyr::simulink {

ModelSizes Sizes()
{
    ModelSizes sizes;
    int fourth = 0;
    if (ZYRGetSizes(&sizes.inputs, &sizes.outputs, &sizes.states, &fourth) != 0) return ModelSizes{};
    return sizes;
}

std::vector<double>& Scratch()
{
    static std::vector<double> scratch;
    return scratch;
}

const char* const* StateNames(int states)
{
    // Made once for the bound model, which every block of the S-function runs.
    static const ZYRModelDescriptor* madeFor = nullptr;
    static std::vector<std::string> names;
    static std::vector<const char*> pointers;
    const ZYRModelDescriptor* model = ZYRGetModelDescriptor();
    if (!model || states <= 0) return nullptr;
    if (model != madeFor || names.size() != static_cast<size_t>(states)) {
        names.clear();
        for (int k = 0; k < states; ++k) names.push_back(zyr::instance::StateName(model, k));
        pointers.clear();
        for (const std::string& name : names) pointers.push_back(name.c_str());
        madeFor = model;
    }
    return pointers.data();
}

namespace {

// Largest message the sink passes on; longer messages are cut.
constexpr int kSinkBuffer = 10000;

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// The block's path as a MATLAB expression, or null when it cannot be quoted.
CString QuotedPath(const SimStruct* S)
{
    const char* path = ssGetPath(S);
    if (!path) return nullptr;
    return CString(QuoteForMatlab(path));
}

// Text placed inside a MATLAB string literal that is itself inside a string literal of the
// command: each quote becomes four.
std::string InnerLiteral(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\'')
            out += "''''";
        else
            out += *p;
    }
    return out;
}

// Text placed inside one string literal of the command: each quote becomes two.
std::string Literal(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\'')
            out += "''";
        else
            out += *p;
    }
    return out;
}

int FixedStepMethodCode(const char* solver)
{
    static const std::array<std::pair<const char*, int>, 6> methods = {{
        {"ode1", 301},
        {"ode2", 302},
        {"ode3", 303},
        {"ode4", 304},
        {"ode5", 305},
        {"ode8", 308},
    }};
    if (solver) {
        for (const auto& [name, code] : methods)
            if (std::strcmp(solver, name) == 0) return code;
    }
    return 300;
}

void UnlockMexFile()
{
    for (int i = 0; i < 7 && mexIsLocked(); ++i) mexUnlock();
}

}  // namespace
}  // namespace zyr::simulink

extern "C" {

int zyrEvaluate(ZYRSystem* system, double t, double* y, double* ydot, int* flag)
{
    return ZYREvaluate(system, t, y, ydot, nullptr, flag);
}

int zyrMexPrintf(FILE* stream, const char* format, va_list args)
{
    static char buffer[zyr::simulink::kSinkBuffer + 1];
    int length = vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0) return length;
    if (length > zyr::simulink::kSinkBuffer) length = zyr::simulink::kSinkBuffer;
    // Both streams are printed alike; the host learns which texts were meant for the error
    // stream (the model's warnings and the explanations of its errors) and counts them.
    if (stream == stderr)
        zyrMexPrintErrorText(buffer);
    else
        mexPrintf("%s", buffer);
    return length;
}

int zyrSetupRun(SimStruct* S)
{
    using namespace zyr::simulink;
    ZYRSystem* system = Instance(S);
    SImOptions* record = RunParams(S);
    SetCurrentSystem(system);

    const double finalTime = ssGetTFinal(S);
    record->finalTime = std::isfinite(finalTime) ? finalTime : 1e200;
    ZYRSetStartTime(system, ssGetTStart(S));
    ZYRSetFinalTime(system, record->finalTime);
    // The run takes 0.1 for an interval that is not positive; the record keeps its own, and the
    // block then records at every major step.
    ZYRSetPrintInterval(system, record->printInterval > 0.0 ? record->printInterval : 0.1);
    ZYRSetResultsOutput(system, 1 - record->resultsOff);

    int result = RunOutsideEntry(system, [&] {
        SImOptions* options = system->options;
        for (int code : {1, 2, 4, 8}) SetRunParamFlag(options, code, 0);
        for (int code : {1, 2, 4, 8, 16, 32, 64}) SetSolverOptionFlag(options, code, 0);
        SetExtraOptionFlag(options, 1, 0);
        SetRunType(ZYR_RUN_DYNAMIC);
        if (!ssIsVariableStepSolver(S)) {
            InitFixedStepState(system);
            SetFixedStepMethod(FixedStepMethodCode(ssGetSolverName(S)));
            setfixedtimestep(ssGetFixedStepSize(S));
        }
    });
    if (result == 0) result = ZYRReinitialize(system, 0);
    if (result == 0) {
        const int n = ssGetNumContStates(S);
        double* x = ssGetContStates(S);
        for (int i = 0; i < n && i < system->unknowns; ++i) x[i] = system->states[i];
        if (!record->resultsOff && system->resultsHeader) {
            double t = ssGetT(S);
            result = RunOutsideEntry(system, [&] { system->resultsHeader(system, &t, x); });
        }
    }
    const int lockResult = RunOutsideEntry(system, [&] { ZYRReadLockFile(system); });
    return result != 0 ? result : lockResult;
}

void zyrInstallMask(SimStruct* S)
{
    using namespace zyr::simulink;
    if (ssGetIWorkValue(S, ZYR_IWORK_MASK)) return;
    ssSetIWorkValue(S, ZYR_IWORK_MASK, 1);
    const CString path = QuotedPath(S);
    if (!path) {
        FPrintMessage(stderr, "** Failed to install a Mask : invalid subsystem path\n");
        return;
    }
    const ModelSizes sizes = Sizes();
    const char* const* inputNames = nullptr;
    const char* const* outputNames = nullptr;
    ZYRGetPortNames(&inputNames, &outputNames);
    std::string command = "set_param(" + std::string(path.get()) + ", 'MaskDisplay', '";
    for (int i = 0; i < sizes.outputs; ++i) {
        command += "port_label(''output''," + std::to_string(i + 1) + ",''" +
                   InnerLiteral(outputNames ? outputNames[i] : nullptr) + "'');";
    }
    for (int i = 0; i < sizes.inputs; ++i) {
        command += "port_label(''input''," + std::to_string(i + 1) + ",''" +
                   InnerLiteral(inputNames ? inputNames[i] : nullptr) + "'');";
    }
    command += "disp(''Quarnwell Velkor:\\n " + InnerLiteral(mexFunctionName()) + "'')')";
    if (mexEvalString(command.c_str()) != 0)
        FPrintMessage(stderr, "** Failed to install a Mask with %s\n", command.c_str());
}

void zyrInstallClearCallbacks(SimStruct* S)
{
    using namespace zyr::simulink;
    if (ssGetIWorkValue(S, ZYR_IWORK_CALLBACKS)) return;
    ssSetIWorkValue(S, ZYR_IWORK_CALLBACKS, 1);
    const char* name = mexFunctionName();
    const CString path = QuotedPath(S);
    if (!path) {
        FPrintMessage(stderr, "** Failed to install InitFcn and StopFcn callback : invalid subsystem path\n");
        FPrintMessage(stderr, "** Suggest that you do a 'clear %s' manually after each simulation\n", name);
        return;
    }
    for (const char* callback : {"InitFcn", "StopFcn"}) {
        const std::string command =
            "set_param(" + std::string(path.get()) + ", '" + callback + "', 'clear " + Literal(name) + "')";
        if (mexEvalString(command.c_str()) != 0) {
            FPrintMessage(stderr, "** Failed to install a %s callback with %s\n", callback, command.c_str());
            FPrintMessage(stderr, "** Suggest that you do a 'clear %s' manually after each simulation\n", name);
        }
    }
}

void zyrAbnormalExit(SimStruct* S)
{
    const ZYRSystem* system = zyr::simulink::Instance(S);
    const unsigned int state = system ? ZYRGetState(system) : 0;
    const std::string message =
        std::string("Quarnwell Velkor mexfunction ") + mexFunctionName() +
        (state < ZYR_STATE_ERROR ? " terminated normally (but early)" : " did an abnormal exit!");
    zyr::simulink::UnlockMexFile();
    mexErrMsgTxt(message.c_str());
}

void zyrFatalExit(SimStruct*, const char* message)
{
    // The message as given: one that ends in a line end leaves ", EXIT" on a line of its own.
    const std::string text = std::string("In Quarnwell Velkor mexfunction: ") + mexFunctionName() +
                             ", Quarnwell Velkor fatal error\n" + (message ? message : "") + ", EXIT\n";
    zyr::simulink::UnlockMexFile();
    mexErrMsgTxt(text.c_str());
}

}  // extern "C"
