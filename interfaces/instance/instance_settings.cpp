// Run-setting, value, global-parameter, name and fact entries of the model-instance interface.
// They check their operation against the instance state and change settings only; none of
// them runs model code or changes the state (the stop request applies a transition that
// changes nothing).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "params/global_params_files.h"
#include "params/global_params_read.h"
#include "params/model_params.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace {

using zyr::instance::Guarded;

// Makes the system current and checks the operation.
int Enter(ZYRSystem* system, int operation)
{
    SetCurrentSystem(system);
    // ZYRCheckOperation gives 0 when the state allows the operation and -1 otherwise, including -1
    // for a null system unless the operation is ZYR_OP_ALWAYS. The system is made current before
    // the check, so it is made current even when the check refuses.
    return ZYRCheckOperation(system, operation);
}

// Both operations pass only in exactly the set-up state, so OR-ing their two 0/-1 results gives 0
// or -1. The set-up entries below return that -1 itself rather than ZYR_REFUSED.
int EnterSetUp(ZYRSystem* system)
{
    SetCurrentSystem(system);
    return ZYRCheckOperation(system, ZYR_OP_SET_RUN_OPTIONS) | ZYRCheckOperation(system, ZYR_OP_SET_INTEGRATION_PARAMS);
}

// The fact entries below treat a null descriptor as refused.
const ZYRModelDescriptor* Model() { return ZYRGetModelDescriptor(); }

// Values set through the interface: the call is checked with "set values"; each entry again
// with "set values" when it is tunable, else with "set before initialisation".
template <class Set>
int SetValues(ZYRSystem* system, int n, const int* indexes, bool numeric, Set set)
{
    // SET_VALUES passes in any live state, from set up to ended early. The check on each entry
    // below limits entries that are not tunable to the set-up state alone.
    if (Enter(system, ZYR_OP_SET_VALUES) != 0) return ZYR_REFUSED;
    ModelParams* store = system->modelParams;
    int result = 0;
    // Stops at the first failing entry, and the entries set before it stay set. With n of zero or
    // less nothing is set and 0 is returned.
    for (int i = 0; i < n && result == 0; ++i) {
        int tunable = 0;
        // Fills `tunable` for this index. A nonzero result ends the loop before the entry is
        // checked or set.
        result = IsParamFlagged(store, indexes[i], &tunable);
        if (result != 0) break;
        result = ZYRCheckOperation(system, tunable ? ZYR_OP_SET_VALUES : ZYR_OP_SET_BEFORE_INIT);
        if (result != 0) break;
        result = set(store, indexes[i], i);
        if (result != 0) break;
        // Only integer and real values mark an input-change discontinuity; texts never do.
        if (numeric) SetInputChangeDiscon();
        // Only an entry whose set succeeded reaches SkipParamOnRead, so a refused or failed entry
        // is not marked.
        SkipParamOnRead(store, indexes[i]);
    }
    return result;
}

// Whether the store holds `name` in the list of the other kind: as a number when a text is set,
// as a text when a number is.
bool HeldAsOtherKind(const ZYRSystem* system, const char* name, bool text)
{
    const ZYRGlobalParams* gp = system->globalParams;
    // No global-parameter store, or a null name, counts as not held.
    if (!gp || !name) return false;
    // A text set searches the numeric names and a number set searches the text names. The match is
    // exact and case-sensitive, and null slots are skipped.
    char* const* names = text ? gp->numericNames : gp->textNames;
    const int count = text ? gp->numericCount : gp->textCount;
    for (int i = 0; i < count; ++i)
        if (names[i] && std::strcmp(names[i], name) == 0) return true;
    return false;
}

// Returns a lower-case copy of name, byte by byte; name must not be null. The cast to unsigned
// char keeps bytes above 127 valid input for std::tolower. Example: "FlowRate" gives "flowrate".
std::string Folded(const char* name)
{
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The names (folded to lower case) that the system's global-parameter files give the other kind
// than a set's (`text`) and never its own. The store does not hold the files' parameters before
// the start reads them, and then passes over a parameter of a file whose name a host has set:
// a number named as a file's text would take the text's place, and a text named as a file's
// number would leave the model's expressions without it.
std::set<std::string> FileNamesOfOtherKind(ZYRSystem* system, bool text)
{
    std::vector<zyr::runtime::GlobalParamName> known;
    zyr::runtime::ReadGlobalParamFileNames(system, &known);
    std::set<std::string> other, own;
    // A file parameter goes to `other` when its kind differs from the set's. For a text set (text
    // true), numeric file parameters go to other and text ones to own.
    for (const auto& parameter : known)
        ((parameter.type == GP_TYPE_TEXT) != text ? other : own).insert(Folded(parameter.name.c_str()));
    // A name that the files give both kinds is removed, so only names given solely the other kind
    // are refused. Example: number "Gain" and text "gain" both fold to "gain", land in both sets,
    // and are erased from other.
    for (const std::string& name : own) other.erase(name);
    return other;
}

// Global parameters set by name, every one of them: one that cannot be set is said on standard
// error and does not keep the names after it from theirs. A name that the store holds in another
// case is that parameter, as the model's expressions and references find it (the store refuses
// a second spelling). A name that the store or the global-parameter files hold as the other kind
// is not set. ZYR_PARAMETERS_FAILED when any name was not set.
template <class Set>
int SetGlobalParams(ZYRSystem* system, const char* entry, int n, const char* const* names, bool text, Set set)
{
    // SET_BEFORE_INIT passes only in exactly the set-up state, so no global parameter can be set
    // once initialisation has begun.
    if (Enter(system, ZYR_OP_SET_BEFORE_INIT) != 0) return ZYR_REFUSED;
    // The files are read only when there is a name to check. With n of zero or less the loop does
    // not run and 0 is returned.
    const std::set<std::string> fileOtherKind = n > 0 ? FileNamesOfOtherKind(system, text) : std::set<std::string>();
    int result = 0;
    for (int i = 0; i < n; ++i) {
        // A null name gets no twin and stays null. A non-empty twin replaces the given spelling
        // for the set and for every check after it.
        const std::string twin = names[i] ? zyr::runtime::GlobalParamCaseTwin(system, names[i]) : std::string();
        const char* name = twin.empty() ? names[i] : twin.c_str();
        // Folding lets a file name in any case match. A name the files give only the other kind
        // skips the set call altogether.
        const bool filesOtherKind = name && fileOtherKind.count(Folded(name)) != 0;
        // A successful set moves on without a message and leaves result as it was.
        if (!filesOtherKind && set(name, i) == 0) continue;
        // One refused or failed name makes the whole call fail, yet the loop still goes on to the
        // names after it.
        result = ZYR_PARAMETERS_FAILED;
        if (!zyr::runtime::IsGlobalParamName(name)) {
            // Positions count from 1, so a failure at names[2] is reported as global parameter 3.
            FPrintMessage(stderr, "%s> global parameter %d has no name: it is not set\n", entry, i + 1);
            continue;
        }
        // The name as given, and as the store holds it where the case differs.
        const std::string shown = std::string(names[i]) + (twin.empty() ? "" : " (" + twin + ")");
        // A kind held by the files or by the store's other list gets the message naming both
        // kinds. Any other failure of set gets the plain message.
        if (filesOtherKind || HeldAsOtherKind(system, name, text))
            FPrintMessage(stderr, "%s> the global parameter %s is not set: it is a %s parameter, not a %s one\n",
                          entry, shown.c_str(), text ? "numeric" : "text", text ? "text" : "numeric");
        else
            FPrintMessage(stderr, "%s> the global parameter %s is not set\n", entry, shown.c_str());
    }
    return result;
}

template <class Get>
int GetValues(ZYRSystem* system, int n, const int* indexes, Get get)
{
    // GET_VALUES passes in the live states and in the error state.
    if (Enter(system, ZYR_OP_GET_VALUES) != 0) return ZYR_REFUSED;
    int result = 0;
    // Stops at the first nonzero result. Outputs before it are filled; those after it are left
    // untouched.
    for (int i = 0; i < n && result == 0; ++i) result = get(system->modelParams, indexes[i], i);
    return result;
}

}  // namespace

extern "C" {

// ---- options ----

int ZYRSetIntegrationParams(ZYRSystem* system, const ZYRIntegrationParams* params)
{
    // A refused check returns ZYR_REFUSED before the options are touched. The same pattern holds
    // for each checked entry below.
    return Guarded(system, "ZYRSetIntegrationParams", [&]() -> int {
        // Integration parameters can be set only in exactly the set-up state.
        if (Enter(system, ZYR_OP_SET_INTEGRATION_PARAMS) != 0) return ZYR_REFUSED;
        SetIntegrationParams(system->options, params);
        return 0;
    });
}

int ZYRGetIntegrationParams(ZYRSystem* system, ZYRIntegrationParams* params)
{
    return Guarded(system, "ZYRGetIntegrationParams", [&]() -> int {
        // Reading is allowed in the live states and in the error state.
        if (Enter(system, ZYR_OP_GET_INTEGRATION_PARAMS) != 0) return ZYR_REFUSED;
        GetIntegrationParams(system->options, params);
        return 0;
    });
}

int ZYRSetRunParams(ZYRSystem* system, const ZYRRunParams* params)
{
    return Guarded(system, "ZYRSetRunParams", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        SetRunParams(system->options, params);
        return 0;
    });
}

int ZYRGetRunParams(ZYRSystem* system, ZYRRunParams* params)
{
    return Guarded(system, "ZYRGetRunParams", [&]() -> int {
        if (Enter(system, ZYR_OP_GET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        GetRunParams(system->options, params);
        return 0;
    });
}

int ZYRSetRunParamFlag(ZYRSystem* system, int code, int flag)
{
    return Guarded(system, "ZYRSetRunParamFlag", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        // Any nonzero result from SetRunParamFlag is returned as ZYR_UNKNOWN_FLAG.
        return SetRunParamFlag(system->options, code, flag) == 0 ? 0 : static_cast<int>(ZYR_UNKNOWN_FLAG);
    });
}

int ZYRSetSolverOptions(ZYRSystem* system, const ZYRSolverOptions* options)
{
    return Guarded(system, "ZYRSetSolverOptions", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        SetSolverOptions(system->options, options);
        return 0;
    });
}

int ZYRGetSolverOptions(ZYRSystem* system, ZYRSolverOptions* options)
{
    return Guarded(system, "ZYRGetSolverOptions", [&]() -> int {
        if (Enter(system, ZYR_OP_GET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        GetSolverOptions(system->options, options);
        return 0;
    });
}

int ZYRSetSolverOptionFlag(ZYRSystem* system, int code, int flag)
{
    return Guarded(system, "ZYRSetSolverOptionFlag", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        return SetSolverOptionFlag(system->options, code, flag) == 0 ? 0 : static_cast<int>(ZYR_UNKNOWN_FLAG);
    });
}

int ZYRSetResultsOutput(ZYRSystem* system, int on)
{
    return Guarded(system, "ZYRSetResultsOutput", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        // Any nonzero `on` turns results output on; zero turns it off.
        system->options->resultsOff = on == 0;
        return 0;
    });
}

int ZYRSetFinalTime(ZYRSystem* system, double t)
{
    return Guarded(system, "ZYRSetFinalTime", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        // The value is stored as given, with no range check here.
        system->options->finalTime = t;
        return 0;
    });
}

int ZYRSetStartTime(ZYRSystem* system, double t)
{
    return Guarded(system, "ZYRSetStartTime", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        system->options->startTime = t;
        return 0;
    });
}

int ZYRSetPrintInterval(ZYRSystem* system, double interval)
{
    return Guarded(system, "ZYRSetPrintInterval", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_RUN_OPTIONS) != 0) return ZYR_REFUSED;
        system->options->printInterval = interval;
        return 0;
    });
}

int ZYRSetVariableStepOptions(ZYRSystem* system, double startTime, double printInterval, double maximumStep,
                              double tolerance, int errorType, int monitorMode, int outputAtDiscontinuities,
                              int runParamFlag8, int runTypeBits, int maxStepWithinPrintInterval)
{
    return Guarded(system, "ZYRSetVariableStepOptions", [&]() -> int {
        // On refusal the -1 from EnterSetUp is returned unchanged.
        const int check = EnterSetUp(system);
        if (check != 0) return check;
        SImOptions* o = system->options;
        // Value-initialised, so each field not set below reaches SetIntegrationParams as zero; the
        // same holds for the run and solver structures.
        ZYRIntegrationParams integration{};
        integration.fixed = 0;
        integration.step = maximumStep;
        integration.tolerance = tolerance;
        integration.errorType = errorType;
        SetIntegrationParams(o, &integration);

        ZYRRunParams run{};
        run.startTime = startTime;
        // The final time already held is passed back, so SetRunParams receives it rather than a
        // zero.
        run.finalTime = o->finalTime;
        // A negative interval keeps its magnitude, and a zero or negative one turns results off
        // below. Example: -0.5 gives an interval of 0.5 with no results output.
        run.printInterval = std::fabs(printInterval);
        // Continuation and use-final-values come from runTypeBits. Every monitorMode except 2 sets
        // the monitor flag, and any nonzero runParamFlag8 sets its flag.
        run.flags = (runTypeBits & ZYR_RUNTYPE_CONTINUATION ? ZYR_RUN_FLAG_CONTINUATION : 0) |
                    (runTypeBits & ZYR_RUNTYPE_USE_FINAL_VALUES ? ZYR_RUN_FLAG_USE_FINAL_VALUES : 0) |
                    (monitorMode != 2 ? ZYR_RUN_FLAG_MONITOR : 0) | (runParamFlag8 ? ZYR_RUN_FLAG_PARAM_FLAG_8 : 0);
        SetRunParams(o, &run);
        o->resultsOff = printInterval <= 0 ? 1 : 0;

        ZYRSolverOptions solver{};
        // The stabilizing and dynamic bits as 1 stabilizing, 2 dynamic, 3 both.
        solver.runType = (runTypeBits / ZYR_RUNTYPE_STABILIZING) % 4;
        int bits = 0;
        if (outputAtDiscontinuities) bits |= ZYR_SOLVER_OUTPUT_AT_DISCONTINUITIES;
        if (runTypeBits & ZYR_RUNTYPE_HOLD_INPUTS) bits |= ZYR_SOLVER_HOLD_INPUTS;
        // These solver bits are read from the options already held, not from the arguments, so
        // their current settings are carried into the new solver options.
        if (o->stabilizingOptions & ZYR_STABILIZING_LOCK_NON_PROPAGATING)
            bits |= ZYR_SOLVER_STABILIZING_LOCK_NON_PROPAGATING;
        if (o->stabilizingOptions & ZYR_STABILIZING_REPORT_RANK) bits |= ZYR_SOLVER_STABILIZING_REPORT_RANK;
        if (maxStepWithinPrintInterval) bits |= ZYR_SOLVER_MAX_STEP_WITHIN_PRINT_INTERVAL;
        if (o->stateModificationCheck) bits |= ZYR_SOLVER_STATE_MODIFICATION_CHECK;
        if (runTypeBits & ZYR_RUNTYPE_FULL_MODEL_JACOBIAN) bits |= ZYR_SOLVER_FULL_MODEL_JACOBIAN;
        if (o->outputOptions & ZYR_OUTPUT_ACTIVITY) bits |= ZYR_SOLVER_OUTPUT_ACTIVITY;
        if (o->outputOptions & ZYR_OUTPUT_POWER) bits |= ZYR_SOLVER_OUTPUT_POWER;
        if (o->outputOptions & ZYR_OUTPUT_EXTRA) bits |= ZYR_SOLVER_OUTPUT_EXTRA;
        solver.optionBits = bits;
        // SetSolverOptions receives the whole bit set, built from both the arguments and the held
        // options.
        SetSolverOptions(o, &solver);
        return 0;
    });
}

int ZYRSetFixedStepOptions(ZYRSystem* system, double startTime, int runFlags, int adamsBashforth, int order,
                           double fixedStep, double printInterval)
{
    return Guarded(system, "ZYRSetFixedStepOptions", [&]() -> int {
        // On refusal the -1 from EnterSetUp is returned unchanged.
        const int check = EnterSetUp(system);
        if (check != 0) return check;
        SImOptions* o = system->options;
        ZYRIntegrationParams integration{};
        // A fixed-step set-up: adamsBashforth is passed as the family, and order and step as
        // given.
        integration.fixed = 1;
        integration.step = fixedStep;
        integration.order = order;
        integration.family = adamsBashforth;
        SetIntegrationParams(o, &integration);
        o->startTime = startTime;
        // resultsOff is decided from the signed interval before the magnitude is stored, so zero
        // or any negative interval turns results off.
        o->resultsOff = printInterval <= 0 ? 1 : 0;
        o->printInterval = std::fabs(printInterval);
        // Only the continuation and use-final-values bits of runFlags are used. Each call gets its
        // masked bit (nonzero) or 0 as the flag, and the other bits are ignored.
        SetRunParamFlag(o, ZYR_RUN_FLAG_CONTINUATION, runFlags & ZYR_RUN_FLAG_CONTINUATION);
        SetRunParamFlag(o, ZYR_RUN_FLAG_USE_FINAL_VALUES, runFlags & ZYR_RUN_FLAG_USE_FINAL_VALUES);
        return 0;
    });
}

int ZYRSetVariableStepParams(ZYRSystem* system, double printInterval, double maximumStep, double tolerance,
                             int errorType, int monitorMode, int outputAtDiscontinuities, int runParamFlag8,
                             int runTypeWord, int maxStepWithinPrintInterval)
{
    // Writes the fields straight into the system's options, then copies the whole options into
    // masterOptions. The copy is taken before the runtime calls below, and the entry returns 1.
    SImOptions* o = system->options;
    o->printInterval = printInterval;
    o->maximumStep = maximumStep;
    o->tolerance = tolerance;
    o->errorType = errorType;
    o->monitorMode = monitorMode;
    o->outputAtDiscontinuities = outputAtDiscontinuities;
    o->runParamFlag8 = runParamFlag8;
    o->runType = runTypeWord;
    o->maxStepWithinPrintInterval = maxStepWithinPrintInterval;
    *system->masterOptions = *o;
    // setmaxstep gets the address of the local print interval, and only when
    // maxStepWithinPrintInterval is nonzero.
    if (maxStepWithinPrintInterval) setmaxstep(&printInterval);
    UpdateCommInterval(system);
    // The run type goes to SetRunType whole, as unsigned, rather than being split into run flags
    // and solver bits as in ZYRSetVariableStepOptions.
    SetRunType(static_cast<unsigned>(runTypeWord));
    SetDefaultTolerances(o);
    return 1;
}

int ZYRSetFixedStepParams(ZYRSystem* system, double printInterval, int adamsBashforth, int order, double fixedStep,
                          int runTypeWord)
{
    SImOptions* o = system->options;
    // 2 is the one monitorMode value that ZYRSetVariableStepOptions maps to no monitor flag.
    o->monitorMode = 2;
    SetRunType(static_cast<unsigned>(runTypeWord));
    // ClearStabilizingRun follows SetRunType, so it acts after the run type just set.
    ClearStabilizingRun();
    o->fixedStepOrder = order;
    o->fixedStepIntegration = 1;
    o->fixedStep = fixedStep;
    o->printInterval = printInterval;
    o->adamsBashforth = adamsBashforth;
    // The method code is the order plus 100 when adamsBashforth is 1, and plus 200 for any other
    // value. Example: order 4 gives 104 or 204.
    SetFixedStepMethod(adamsBashforth == 1 ? order + 100 : order + 200);
    setfixedtimestep(fixedStep);
    return 1;
}

// ---- values by variable-table index ----

int ZYRGetIntValues(ZYRSystem* system, int n, const int* indexes, int* values)
{
    return Guarded(system, "ZYRGetIntValues", [&]() -> int {
        // Reads by variable-table index; each value goes to the position in values that matches
        // its index in indexes.
        return GetValues(system, n, indexes,
                         [&](ModelParams* s, int index, int i) { return GetIntParam(s, index, &values[i]); });
    });
}

int ZYRGetRealValues(ZYRSystem* system, int n, const int* indexes, double* values)
{
    return Guarded(system, "ZYRGetRealValues", [&]() -> int {
        return GetValues(system, n, indexes,
                         [&](ModelParams* s, int index, int i) { return GetRealParam(s, index, &values[i]); });
    });
}

int ZYRGetTextValues(ZYRSystem* system, int n, const int* indexes, char** values)
{
    // Each text arrives in values[i] as the char pointer that GetTextParam writes.
    return Guarded(system, "ZYRGetTextValues", [&]() -> int {
        return GetValues(system, n, indexes,
                         [&](ModelParams* s, int index, int i) { return GetTextParam(s, index, &values[i]); });
    });
}

int ZYRSetIntValues(ZYRSystem* system, int n, const int* indexes, const int* values)
{
    return Guarded(system, "ZYRSetIntValues", [&]() -> int {
        // Integer values count as numeric, so each one set marks an input-change discontinuity.
        return SetValues(system, n, indexes, true,
                         [&](ModelParams* s, int index, int i) { return SetIntParam(s, index, values[i]); });
    });
}

int ZYRSetRealValues(ZYRSystem* system, int n, const int* indexes, const double* values)
{
    return Guarded(system, "ZYRSetRealValues", [&]() -> int {
        return SetValues(system, n, indexes, true,
                         [&](ModelParams* s, int index, int i) { return SetRealParam(s, index, values[i]); });
    });
}

int ZYRSetTextValues(ZYRSystem* system, int n, const int* indexes, const char* const* values)
{
    return Guarded(system, "ZYRSetTextValues", [&]() -> int {
        // false: text values mark no input-change discontinuity.
        return SetValues(system, n, indexes, false,
                         [&](ModelParams* s, int index, int i) { return SetTextParam(s, index, values[i]); });
    });
}

// ---- global parameters by name ----

int ZYRGetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, double* values)
{
    return Guarded(system, "ZYRGetGlobalRealParams", [&]() -> int {
        // Unlike the setters, reading stops at the first name not found and returns
        // ZYR_PARAMETERS_FAILED without a message. Values before that name are already filled.
        if (Enter(system, ZYR_OP_GET_VALUES) != 0) return ZYR_REFUSED;
        for (int i = 0; i < n; ++i)
            if (!GetRealGlobalParam(names[i], &values[i])) return ZYR_PARAMETERS_FAILED;
        return 0;
    });
}

int ZYRGetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, char** values)
{
    return Guarded(system, "ZYRGetGlobalTextParams", [&]() -> int {
        if (Enter(system, ZYR_OP_GET_VALUES) != 0) return ZYR_REFUSED;
        for (int i = 0; i < n; ++i)
            if (!GetTextGlobalParam(names[i], &values[i])) return ZYR_PARAMETERS_FAILED;
        return 0;
    });
}

int ZYRSetGlobalIntParams(ZYRSystem* system, int n, const char* const* names, const int* values)
{
    return Guarded(system, "ZYRSetGlobalIntParams", [&]() -> int {
        // Integer and real parameters are both of the numeric kind (text false) for the kind
        // checks.
        return SetGlobalParams(system, "ZYRSetGlobalIntParams", n, names, false,
                               [&](const char* name, int i) { return SetIntGlobalParam(name, values[i], 1); });
    });
}

int ZYRSetGlobalRealParams(ZYRSystem* system, int n, const char* const* names, const double* values)
{
    return Guarded(system, "ZYRSetGlobalRealParams", [&]() -> int {
        return SetGlobalParams(system, "ZYRSetGlobalRealParams", n, names, false,
                               [&](const char* name, int i) { return SetRealGlobalParam(name, values[i], 1); });
    });
}

int ZYRSetGlobalTextParams(ZYRSystem* system, int n, const char* const* names, const char* const* values)
{
    return Guarded(system, "ZYRSetGlobalTextParams", [&]() -> int {
        return SetGlobalParams(system, "ZYRSetGlobalTextParams", n, names, true,
                               [&](const char* name, int i) { return SetTextGlobalParam(name, values[i], 1); });
    });
}

// ---- names, directories, control and facts ----

int ZYRSetInputDir(ZYRSystem* system, const char* directory)
{
    return Guarded(system, "ZYRSetInputDir", [&]() -> int {
        // Names and directories can be set only while the state has the instantiated bit.
        if (Enter(system, ZYR_OP_SET_NAMES) != 0) return ZYR_REFUSED;
        SetInputDir(system, directory);
        return 0;
    });
}

int ZYRSetOutputDir(ZYRSystem* system, const char* directory)
{
    return Guarded(system, "ZYRSetOutputDir", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_NAMES) != 0) return ZYR_REFUSED;
        SetOutputDir(system, directory);
        return 0;
    });
}

int ZYRSetSystemName(ZYRSystem* system, const char* name, const char* runSuffix)
{
    return Guarded(system, "ZYRSetSystemName", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_NAMES) != 0) return ZYR_REFUSED;
        SetSystemName(system, name, runSuffix);
        return 0;
    });
}

int ZYRSetResultsFileName(ZYRSystem* system, const char* path)
{
    return Guarded(system, "ZYRSetResultsFileName", [&]() -> int {
        if (Enter(system, ZYR_OP_SET_NAMES) != 0) return ZYR_REFUSED;
        SetResultsFileName(system, path);
        return 0;
    });
}

int ZYRRequestStop(ZYRSystem* system)
{
    return Guarded(system, "ZYRRequestStop", [&]() -> int {
        // A stop can be requested in the instantiated, set-up, initialised or running state. Every
        // other state refuses it.
        if (Enter(system, ZYR_OP_REQUEST_STOP) != 0) return ZYR_REFUSED;
        // The next step's transition reads this flag. It turns a successful step, or one ended
        // with ZYR_STEP_FAILED, into the stopped state and clears the flag.
        system->stopRequest = 1;
        // ZYRSetState leaves the state as it was for this operation and prints nothing, so the
        // request returns 0.
        return ZYRSetState(system, ZYR_OP_REQUEST_STOP, 0);
    });
}

int ZYRSetMessageSink(ZYRMessageSink sink)
{
    // The sink is set with no system and no state check.
    SetMessageSink(sink);
    return 0;
}

int ZYRGetSizes(int* inputs, int* outputs, int* states, int* fourth)
{
    const ZYRModelDescriptor* m = Model();
    // Null output pointers are skipped, so a caller can ask for any subset. A missing descriptor
    // or description refuses.
    if (!m || !m->description) return ZYR_REFUSED;
    if (inputs) *inputs = m->description->inputs;
    if (outputs) *outputs = m->description->outputs;
    // States come from the descriptor's unknowns, and fourth from its fourthSize, not from the
    // description.
    if (states) *states = m->unknowns;
    if (fourth) *fourth = m->fourthSize;
    return 0;
}

int ZYRGetPortNames(const char* const** inputNames, const char* const** outputNames)
{
    const ZYRModelDescriptor* m = Model();
    // Only the descriptor is needed here. The pointers are handed out as the descriptor holds
    // them.
    if (!m) return ZYR_REFUSED;
    if (inputNames) *inputNames = m->inputPortNames;
    if (outputNames) *outputNames = m->outputPortNames;
    return 0;
}

int ZYRGetNumVariables(int* count)
{
    const ZYRModelDescriptor* m = Model();
    if (!m || !m->description) return ZYR_REFUSED;
    if (count) *count = m->description->variableTableEntries;
    return 0;
}

int ZYRGetVariableKind(int n, const int* indexes, int* kinds)
{
    const ZYRModelDescriptor* m = Model();
    if (!m || !m->description) return ZYR_REFUSED;
    for (int i = 0; i < n; ++i) {
        const int index = indexes[i];
        // Valid indexes run from 0 to variableTableEntries - 1. A bad one stops the call, with the
        // kinds before it already written.
        if (index < 0 || index >= m->description->variableTableEntries) return MODEL_PARAMS_BAD_INDEX;
        const int kind = m->variableTable[index].kind;
        // Integer parameters map to 0, text parameters to 2 and every other kind to 1.
        kinds[i] = kind == VARIABLE_INT_PARAM ? 0 : kind == VARIABLE_TEXT_PARAM ? 2 : 1;
    }
    return 0;
}

int ZYRGetVariableIndex(int n, const int* ids, int* indexes, int* kinds)
{
    const ZYRModelDescriptor* m = Model();
    if (!m || !m->description) return ZYR_REFUSED;
    const ModelDescription* d = m->description;
    for (int i = 0; i < n; ++i) {
        // Ids are working-area slots; the parameters' slot -1 is no id.
        const int id = ids[i];
        int found = -1;
        // Only ids in [0, workingVariables) are searched, so the parameters' slot -1 never
        // matches. The search does not stop at a match, so the last entry with the slot wins: slot
        // 5 at entries 3 and 7 gives 7.
        if (id >= 0 && id < d->workingVariables)
            for (int e = 0; e < d->variableTableEntries; ++e)
                if (m->variableTable[e].slot == id) found = e;
        // An id out of range, or matched by no entry, ends the call with the results before it
        // already written.
        if (found < 0) return MODEL_PARAMS_BAD_INDEX;
        indexes[i] = found;
        const int kind = m->variableTable[found].kind;
        kinds[i] = kind == VARIABLE_INT_PARAM ? 0 : kind == VARIABLE_TEXT_PARAM ? 2 : 1;
    }
    return 0;
}

int ZYRGetBuildVersion(void)
{
    const ZYRModelDescriptor* m = Model();
    // Returns 0 when there is no model descriptor.
    return m ? m->buildVersion : 0;
}

const char* ZYRGetBuildLabel(void)
{
    const ZYRModelDescriptor* m = Model();
    // Never returns null: a missing descriptor or label gives an empty string.
    return m && m->buildLabel ? m->buildLabel : "";
}

}  // extern "C"
