// The system record of one model instance and the process-wide current system.
//
// A ZYRSystem holds the sizes, vectors and run state of one instance, pointers to the
// sub-records that other parts of the kernel own, the library registry slots, the named list
// and the callback slots through which kernel, integrators and instance interface call each
// other. Sub-record pointers stay null until the part that owns the record creates it.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

typedef struct ZYRSystem ZYRSystem;
typedef struct SystemItem SystemItem;
typedef struct SystemSnapshot SystemSnapshot;
struct ModelParams;
struct SImOptions;
struct TimePolynomials;
struct FixedStepState;
struct FileNames;
struct ZYRGlobalParams;
struct ResultsStream;
struct DisconState;
struct ZYRRunFlags;
struct RunStatistics;
struct RealTimeClock;
struct ALAState;
struct DISCLOG;
struct ZYRRunServices;
struct IntegratorServices;

typedef void (*ExitFunc)(ZYRSystem* system, int status);
typedef void (*FatalMessageHook)(ZYRSystem* system, const char* text);
typedef int (*DerivFunc)(ZYRSystem* system, double t, double* y, double* ydot, void* work, int* flag);
typedef int (*JacColumnFunc)(ZYRSystem* system, double t, double* y, double* column, void* work, int stateIndex);
typedef int (*ResidualFunc)(ZYRSystem* system, double t, double* y, double* yprime, double* residual, int* flag);
typedef int (*ResidualColumnFunc)(ZYRSystem* system, double t, double* y, double* yprime, double* column,
                                  int stateIndex);
typedef int (*OutputFunc)(ZYRSystem* system, double t, double* y, double* yprime, int* flag);
typedef void (*ResultsOutputFunc)(ZYRSystem* system, double t);
typedef struct ResultsStream* (*ResultsStreamFactory)(int savedVariables);
typedef int (*ResultsHeaderFunc)(ZYRSystem* system, double* t, double* y);
typedef int (*CloseResultsFunc)(ZYRSystem* system);
typedef void (*SlaveResultsOutputFunc)(ZYRSystem* system, double t);
typedef void (*SlaveResultsFlushFunc)(ZYRSystem* system);
typedef void (*StepSizeHook)(ZYRSystem* system, double h);

struct SystemItem {
    char* name;
    int key;
    void* data;
    SystemItem* next;
};

struct SystemSnapshot {
    double time;
    double nextOutputTime;
    double lastOutputTime;
    double* states;
    double* fixedVariables;
    double* WorkingArea;
};

enum { ZYR_REGISTRY_SLOTS = 100 };

// The registry slots of a system, untyped pointers: slot 0 points to an int holding the slot
// count, slots 1 to 56 belong to the names of the property index (ZyrGetPropertyIndex), the rest
// are unused. A slot is null until its library creates its record, and the library clears it
// again when it releases the record.
typedef void* PropertyRegistry[ZYR_REGISTRY_SLOTS];

struct ZYRSystem {
    PropertyRegistry* registrySlots;  // null only before the record is complete
    unsigned int InstanceState;
    int exitCode;
    struct ModelParams* modelParams;
    int forcedStateUpdate;
    int statesModified;
    double unitRoundoff;
    int commIntervalChanged;
    double commInterval;
    double timeSteppingInitial;
    double* absTolerances;
    double* relTolerances;
    int buildVersion;
    int firstCall;
    int preEvaluation;
    int evalPass;
    double currentTime;
    int inputsChanged;
    int coSimSteps;
    double requestedTime;
    int stopRequest;
    int* disconModePtr;
    int* disconStatePtr;
    struct SImOptions* options;
    struct SImOptions* masterOptions;
    struct TimePolynomials* inputPolynomials;
    void* solverRun;
    struct FixedStepState* fixedStep;
    int explicitStates;
    int unknowns;
    double* states;
    double* derivatives;
    int* stepControlCounts;
    int* loggedStepControlCounts;
    int fixedCount;
    double* fixedVariables;
    double* explicitSolverWork;
    int* implicitSolverWork;
    int workingCount;
    double* WorkingArea;
    // Copy of workingCount doubles. SaveSystemVariables copies the working area into it and
    // SystemVariablesChanged compares against it (the consistent start, with only model
    // evaluations in between); a model's Jacobian column saves the whole working area into it
    // before the column and copies it back after it, so after a column the copy mirrors the
    // working area as the column found and left it.
    double* workingBackup;
    int inputCount;
    int outputCount;
    double* inputs;
    double* outputs;
    int fixedListCount;
    int* fixedList;
    struct FileNames* fileNames;
    struct ZYRGlobalParams* globalParams;
    struct ResultsStream* results;
    struct DisconState* discon;
    struct ZYRRunFlags* runFlags;
    struct RunStatistics* statistics;
    SystemItem* namedList;
    FILE* stepControlLog;
    int stepControlLogClosed;
    // callback slots, in this order: exit, fatal-message hook, (reserved), model evaluation,
    // Jacobian column, residual, column residual, output after step, results output, results
    // stream factory, results header, close results
    ExitFunc exitCallback;
    FatalMessageHook fatalMessageHook;
    void* reservedSlot;
    DerivFunc modelEvaluate;
    JacColumnFunc jacobianColumn;
    ResidualFunc residual;
    ResidualColumnFunc residualColumn;
    OutputFunc outputAfterStep;
    ResultsOutputFunc resultsOutput;
    ResultsStreamFactory resultsStreamFactory;
    ResultsHeaderFunc resultsHeader;
    CloseResultsFunc closeResults;
    int* lockFlags;
    struct RealTimeClock* realTimeClock;
    FILE* performanceLog;
    struct ALAState* alaState;
    struct DISCLOG* disconLog;
    double lastOutputTime;
    SlaveResultsOutputFunc slaveResultsOutput;
    SlaveResultsFlushFunc slaveResultsFlush;
    SystemSnapshot* snapshot;
    StepSizeHook recordStepSize;               // the run statistics' record of a fixed step, where they exist
    const struct ZYRRunServices* runServices;  // what the run layer lends below it (run_services.h)
    // What the integrators call in the layers above them (statistics, logs, pacing, linear
    // analysis); filled by the run layer, null without it.
    const struct IntegratorServices* integratorServices;
    // The record hung on solverRun: its kind (ZYR_SOLVER_RUN_*) and the release routine of the
    // layer that made it, which DeleteSystem calls before it frees the solver work arrays.
    int solverRunKind;
    void (*releaseSolverRun)(ZYRSystem* system);
};

enum { ZYR_SOLVER_RUN_NONE = 0, ZYR_SOLVER_RUN_LSODA = 1, ZYR_SOLVER_RUN_DAE = 2 };

// The services of the run layer that the integrators reach through the system record. Every
// entry may be null: a missing statistic or log is not kept, a missing analysis is inactive.
struct IntegratorServices {
    void (*countJacobianEval)(ZYRSystem* system);
    void (*realTimeWait)(double t);
    void (*writePerfStepControl)(ZYRSystem* system);
    void (*writePerfDiscon)(ZYRSystem* system);
    double (*initialTimeStep)(ZYRSystem* system);
    int (*alaIsActive)(void);
    int (*alaAtEachStep)(void);
    int (*alaCheckStep)(double t);
    int (*alaIsTimeDue)(double t);
    double (*alaGetNextTime)(void);
    double (*alaAdvanceTime)(void);
    double (*alaGetEndTime)(void);
    void (*alaDoJob)(int kind, ZYRSystem* system, int n, double t, double* y, double* yprime);
    void (*alaRollback)(double t);
    int (*laIsActive)(void);
    double (*laNextTime)(double t);
    void (*writeJacobianFile)(ZYRSystem* system, int n, double t, const double* y);
};

// The sub-records that layers above the core own (options, clocks, statistics, analysis state,
// results) are created with the system, reset with it and released with it by the routines that
// those layers install here once per process. Without them a system has the core's parts only.
typedef struct SystemPartsHooks {
    int (*create)(ZYRSystem* system);  // 0 on success, non-zero when memory runs out
    void (*reset)(ZYRSystem* system);
    void (*release)(ZYRSystem* system);
} SystemPartsHooks;

void SetSystemPartsHooks(const SystemPartsHooks* hooks);

// 0 on success, ZYR_SYSTEM_NO_MEMORY when memory runs out.
int CreateSystem(ZYRSystem** out, int explicitStates, int workingCount, int unknowns, int fixedCount);
void DeleteSystem(ZYRSystem** system);
// The length of the solver work array of a system of n unknowns: 13 n doubles for an explicit
// system, n + 21 ints otherwise (computed without overflow). SolverWorkFits is 1 when n is not
// negative and that length fits an int, as the solvers index the array with ints.
int64_t SolverWorkLength(int explicitSystem, int unknowns);
int SolverWorkFits(int explicitSystem, int unknowns);
// Null when memory runs out, or with a message when the solver work array of so many unknowns
// cannot be indexed.
ZYRSystem* InstantiateSystem(int explicitStates, int workingCount, int unknowns, int fixedCount);
void FreeStandaloneSystem(ZYRSystem* system);
void ResetSystem(ZYRSystem* system);

void SetCurrentSystem(ZYRSystem* system);
ZYRSystem* GetCurrentSystem(void);
// The variable behind GetCurrentSystem, for the per-evaluation paths that read it inline
// (zyr::runtime::CurrentSystem); it is written only by SetCurrentSystem and DeleteSystem.
extern ZYRSystem* zyrCurrentSystem;

void CreateSystemSnapshot(ZYRSystem* system);
void FreeSnapshotArrays(SystemSnapshot* snapshot);
// Saves and restores time, last output time, states, fixed variables and working area; the
// solver's next output time is handed in and out by the integrator that owns it.
void SaveSnapshot(ZYRSystem* system, double t, double nextOutputTime);
double RestoreSnapshot(ZYRSystem* system);

// Returns the system's forced-update flag, not whether the value changed.
int UpdateStateValue(ZYRSystem* system, double* value, double x);
int ValueChanged(double oldValue, double newValue);

int isfirstcall(void);
int getevalpass(void);
void SetPreEvaluation(const int* on);
int IsPreEvaluationOn(void);
int GetNumStates(void);
int GetStateIndex(const double* p);
int GetWorkingIndex(const double* p);
double GetSystemVariable(ZYRSystem* system, int i);
void SetSystemVariable(ZYRSystem* system, int i, double value);
void SaveSystemVariables(ZYRSystem* system);
int SystemVariablesChanged(ZYRSystem* system);
void SetGlobalSystemFixed(ZYRSystem* system, int count, const int* slots);
int IsGlobalSystemFixed(int slot);
void IncrStepControlCount(ZYRSystem* system, int i);
void SetForcedStateUpdate(ZYRSystem* system);
void ClearForcedStateUpdate(ZYRSystem* system);
void ClearStatesModified(ZYRSystem* system);
int StatesModified(ZYRSystem* system);
double GetLastOutputTime(void);

}  // extern "C"

namespace zyr::runtime {
// GetCurrentSystem without a call.
inline ZYRSystem* CurrentSystem() { return zyrCurrentSystem; }
}  // namespace zyr::runtime
