// A small model of the generated shape, for the tests of the model-instance road.
//
// Five submodel instances own entries of the variable table:
//   DECAY0 1   x' = -k x + u0            real k; state x; output y0 = x c
//   OSC0 1     p' = w q, q' = -w p        real w; integer mode; text label; states p, q
//   SWITCH0 1  out = gain when x > threshold, else 0, the branch kept in its integer store;
//              threshold and gain are tunable parameters mirrored into the fixed variables
//              threshold0GEN and gain0GEN; a branch change under locked reporting is a
//              discontinuity
//   TIMER0 1   a time event at tevent     real tevent; text file; the event's state in its
//              integer store
//   CONST0 1   the constant variable c
// Inputs u0 (slot 3) and u1 (slot 11, after every other slot); outputs y0 and the switch.
// The initialisation registers p for set-value requests and allocates a pointer store that the
// end sequence frees.
#pragma once

#include <cstdlib>

#include "interfaces/instance/model_descriptor.h"
#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/enable_states.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "params/initial_state.h"
#include "params/model_params.h"
#include "run/model_system.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace zyr::test::road {

enum Slot {
    kX = 0,
    kP = 1,
    kQ = 2,
    kU0 = 3,
    kDxdt = 4,
    kThreshold0GEN = 5,
    kGain0GEN = 6,
    kC = 7,
    kSwitchOut = 8,
    kY0 = 9,
    kEnergy = 10,
    kU1 = 11,
    kSlots = 12
};

// Variable-table indexes, in table order.
enum Index {
    iK = 0,
    iX = 1,
    iW = 2,
    iMode = 3,
    iLabel = 4,
    iP = 5,
    iQ = 6,
    iThreshold = 7,
    iGain = 8,
    iThreshold0GEN = 9,
    iGain0GEN = 10,
    iTevent = 11,
    iFile = 12,
    iC = 13,
    kEntries = 14
};

inline constexpr ModelDescription kDescription = {
    1,               // explicit model
    3,        0, 0,  // explicit states, implicit states, reserved
    2,               // fixed variables
    kSlots,          // working variables
    kEntries,        // variable-table entries
    4,        2, 2,  // real, integer, text parameters
    3,        2, 1,  // state start values, fixed-variable values, constant variables
    2,        2,     // inputs, outputs
    1,        2, 1,  // real, integer, pointer stores
    0,               // array-input buffer
    11,              // variable-name entries
};

inline constexpr VariableTableEntry kVariables[kEntries] = {
    {1, 0, 0, -1, 0, 0},              // DECAY0 k
    {4, 0, 0, kX, 0, 0},              // DECAY0 x
    {1, 0, 1, -1, 1, 0},              // OSC0 w
    {0, 0, 0, -1, 1, 0},              // OSC0 mode
    {2, 0, 0, -1, 1, 0},              // OSC0 label
    {4, 0, 1, kP, 1, 0},              // OSC0 p
    {4, 0, 2, kQ, 1, 0},              // OSC0 q
    {1, 0, 2, -1, 2, 1},              // SWITCH0 threshold (tunable)
    {0, 0, 1, -1, 2, 1},              // SWITCH0 gain (tunable)
    {5, 0, 0, kThreshold0GEN, 2, 0},  // SWITCH0 threshold0GEN
    {5, 0, 1, kGain0GEN, 2, 0},       // SWITCH0 gain0GEN
    {1, 0, 3, -1, 3, 0},              // TIMER0 tevent
    {2, 0, 1, -1, 3, 0},              // TIMER0 file
    {3, 0, 0, kC, 4, 0},              // CONST0 c
};

inline constexpr VariableNameEntry kNames[11] = {
    {kX, 1, 1, 1, "DECAY0", "x"},
    {kP, 1, 1, 1, "OSC0", "p"},
    {kQ, 1, 1, 1, "OSC0", "q"},
    {kU0, 1, 1, 1, "expseu", "u0"},
    {kDxdt, 1, 1, 1, "DECAY0", "dxdt"},
    {kThreshold0GEN, 1, 1, 1, "SWITCH0", "threshold0GEN"},
    {kGain0GEN, 1, 1, 1, "SWITCH0", "gain0GEN"},
    {kC, 1, 1, 1, "CONST0", "c"},
    {kSwitchOut, 1, 1, 1, "SWITCH0", "out"},
    {kY0, 0, 2, 1, "DECAY0", "y0"},  // names y0 and the oscillator energy
    {kU1, 1, 1, 1, "expseu", "u1"},
};

inline constexpr const char* InstanceNames[5] = {"DECAY0 instance 1", "OSC0 instance 1", "SWITCH0 instance 1",
                                                 "TIMER0 instance 1", "CONST0 instance 1"};

// Sections at multiples of 8: states 0..2, fixed 8..9, inputs 16..17, outputs 24..25, constants 32.
inline constexpr int32_t kIndexMaps[33] = {
    kX,  kP, kQ, 0, 0, 0, 0, 0,   kThreshold0GEN, kGain0GEN, 0, 0, 0, 0, 0, 0, kU0,
    kU1, 0,  0,  0, 0, 0, 0, kY0, kSwitchOut,     0,         0, 0, 0, 0, 0, kC};

inline constexpr ParamVarPair kPairs[2] = {{2, kThreshold0GEN}, {1, kGain0GEN}};

inline constexpr const char* kInputNames[4] = {"u0", "u1", nullptr, nullptr};
inline constexpr const char* kOutputNames[4] = {"y0", "switch", nullptr, nullptr};

// Counters the tests read.
struct Counters {
    int evaluations = 0;
    int initializations = 0;
    int terminations = 0;
    int preEvaluationPasses = 0;  // evaluations seen with a non-zero evaluation pass
    int printEvaluations = 0;     // evaluations seen as print evaluations
};
inline Counters& counters()
{
    static Counters c;
    return c;
}

// ---- submodel routines (every argument by address) ----

inline void decay0_(int*, const double* x, double* dxdt, const double* u, const double* k, double* y0, const double* c)
{
    *dxdt = -*k * *x + *u;
    *y0 = *x * *c;
}

inline void osc0_(int*, const double* p, const double* q, double* dp, double* dq, const double* w, double* energy)
{
    *dp = *w * *q;
    *dq = -*w * *p;
    *energy = *p * *p + *q * *q;
}

inline void switch0_(int*, const double* x, const double* threshold, const double* gain, double* out, int* branch)
{
    const int fresh = *x > *threshold ? 1 : 0;
    if (GetDisconMode() == DISCON_MODE_FREE) {
        *branch = fresh;
    } else if (fresh != *branch) {
        const int changed = 1;
        FlagDiscon(&changed);
    }
    *out = *branch ? *gain : 0.0;
}

// Schedules its event until a free evaluation at or after it marks it as passed.
inline void timer0_(int*, const double* t, const double* tevent, int* passed)
{
    if (GetDisconMode() == DISCON_MODE_FREE && *t >= *tevent) *passed = 1;
    if (!*passed) ScheduleTimeDiscon(tevent);
}

inline void ModelEvaluate(ZYRSystem* system, double t, double* y, double* yp, void*, int* flag)
{
    SetCurrentSystem(system);
    ModelParams* store = system->modelParams;
    double* w = system->WorkingArea;
    if (system->firstCall) GetDisconFlagPointers(&system->disconModePtr, &system->disconStatePtr);
    int instance = 0;
    int reductionSeen = 0;
    int submodelFlag = *flag;
    const int startFlag = *flag;
    TestStepReductionRequest();
    if (isstabrun())
        t = system->options->stabilizingTime;
    else if (*flag == 2)
        TruncateDisconMessages(t);
    SetEvalTime(t);
    if (holdinputs()) t = GetStartTime();
    for (int i = 0; i < 3; ++i) w[kIndexMaps[i]] = y[i];
    for (int i = 0; i < 2; ++i) w[kIndexMaps[8 + i]] = system->fixedVariables[i];
    for (int i = 0; i < 2; ++i) w[kIndexMaps[16 + i]] = system->inputs[i];
    if (*flag == 0) {
        w[kPairs[0].slot] = store->RealParams[kPairs[0].parameterIndex];
        w[kPairs[1].slot] = static_cast<double>(store->IntParams[kPairs[1].parameterIndex]);
    }
    if (getevalpass() != 0) ++counters().preEvaluationPasses;
    if (isprintevaluation()) ++counters().printEvaluations;
    // Input u1 asks for an early end (-1) or a fatal stop (-2) of the run.
    if (system->inputs[1] == -1.0) ExitSimulation(0);
    if (system->inputs[1] == -2.0) {
        FPrintMessage(stderr, "\nFatal error in %s instance %d.\n", "DECAY0", 1);
        ExitSimulation(1);
    }

    auto check = [&](const char* type) {
        if (submodelFlag <= 2) submodelFlag = GetDisconState();
        if (startFlag != 5)
            CheckSubmodelDisconFlag(system, flag, &submodelFlag, &startFlag, type, instance, &reductionSeen);
    };
    auto enter = [&](int number) {
        instance = number;
        *system->disconStatePtr = submodelFlag;
        *system->disconModePtr = *system->disconStatePtr;
    };

    enter(1);
    decay0_(&instance, &w[kX], &yp[0], &w[kU0], &store->RealParams[0], &w[kY0], &w[kC]);
    w[kDxdt] = yp[0];
    check("DECAY0");
    enter(1);
    osc0_(&instance, &w[kP], &w[kQ], &yp[1], &yp[2], &store->RealParams[1], &w[kEnergy]);
    check("OSC0");
    enter(1);
    switch0_(&instance, &w[kX], &w[kThreshold0GEN], &w[kGain0GEN], &w[kSwitchOut], &store->IntStores[0]);
    check("SWITCH0");
    enter(1);
    timer0_(&instance, &t, &store->RealParams[3], &store->IntStores[1]);
    check("TIMER0");

    for (int k = 0; k < 2; ++k) system->outputs[k] = w[kIndexMaps[24 + k]];
    ApplyEnableStates(yp, 3);
    if (*flag == 0) UpdateStatesFromModel(system, y, 3);
    if (IsTimeEventSearch()) UpdateStatesFromModel(system, y, 2);
    CountFunctionEval(system);
    ++counters().evaluations;
    system->firstCall = 0;
}

inline int EvaluateSlot(ZYRSystem* system, double t, double* y, double* yp, void* work, int* flag)
{
    ModelEvaluate(system, t, y, yp, work, flag);
    return 0;
}

inline void ModelInitialize(ZYRSystem* system, double* y)
{
    ModelParams* store = system->modelParams;
    ++counters().initializations;
    // SWITCH0 writes its fixed variables from its parameters.
    system->fixedVariables[0] = store->RealParams[2];
    system->fixedVariables[1] = static_cast<double>(store->IntParams[1]);
    // OSC0 registers its first state for set-value requests and keeps a record of its own.
    RegisterInitialState(system, "OSC0.p", &y[1], 1, "oscillator p");
    store->PtrStores[0] = malloc(64);
    if (!store->PtrStores[0]) FatalAllocError("osc0in_");
    if (store->RealParams[1] < 0) {
        FPrintMessage(stderr, "\nFatal error in %s instance %d.\n", "OSC0", 1);
        FPrintMessage(stderr, "Terminating the program.\n");
        ExitSimulation(1);
    }
}

inline void ModelTerminate(ZYRSystem* system)
{
    ++counters().terminations;
    free(system->modelParams->PtrStores[0]);
    system->modelParams->PtrStores[0] = nullptr;
}

inline const ZYRModelDescriptor& Descriptor()
{
    static const ZYRModelDescriptor model = {
        "road_model_",
        3,
        20200100,
        "2020.1",
        "road test build",
        0,
        &kDescription,
        kVariables,
        kNames,
        InstanceNames,
        kIndexMaps,
        kPairs,
        1,
        1,
        kInputNames,
        kOutputNames,
        EvaluateSlot,
        nullptr,
        ModelInitialize,
        ModelTerminate,
        nullptr,
        nullptr,
    };
    return model;
}

}  // namespace zyr::test::road
