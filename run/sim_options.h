// Simulation options of a run (SImOptions) and the run-parameter file (.sim) that fills them.
// Each system owns the current options, which the whole runtime reads, and a master copy.
#pragma once

#include "core/zyr_system.h"

extern "C" {

// Bits of the run-type word.
enum {
    ZYR_RUNTYPE_CONTINUATION = 1,
    ZYR_RUNTYPE_USE_FINAL_VALUES = 2,
    ZYR_RUNTYPE_STABILIZING = 4,
    ZYR_RUNTYPE_DYNAMIC = 8,
    ZYR_RUNTYPE_HOLD_INPUTS = 16,
    ZYR_RUNTYPE_FIXED_STEP = 32,
    ZYR_RUNTYPE_RUNGE_KUTTA = 64,
    ZYR_RUNTYPE_FULL_MODEL_JACOBIAN = 256,
};

// Bits of the output options.
enum { ZYR_OUTPUT_ACTIVITY = 1, ZYR_OUTPUT_POWER = 2, ZYR_OUTPUT_EXTRA = 4 };

// Bits of the stabilizing options that the solver options set; the options are handed to the
// integrator's stabilizing step.
enum {
    ZYR_STABILIZING_LOCK_NON_PROPAGATING = 1,  // lock the free states that no equation depends on
    ZYR_STABILIZING_REPORT_RANK = 2,           // report the states that keep the locked system from a solution
};

// Flags of the run parameters (ZYRRunParams.flags, SetRunParamFlag).
enum {
    ZYR_RUN_FLAG_CONTINUATION = 1,      // run-type bit ZYR_RUNTYPE_CONTINUATION
    ZYR_RUN_FLAG_USE_FINAL_VALUES = 2,  // run-type bit ZYR_RUNTYPE_USE_FINAL_VALUES
    ZYR_RUN_FLAG_MONITOR = 4,           // monitor mode 0 when set, 2 (quiet) when clear
    ZYR_RUN_FLAG_PARAM_FLAG_8 = 8,      // run-parameter flag 8
};

// Bits of the solver options (ZYRSolverOptions.optionBits, SetSolverOptionFlag): each sets one
// option of the record.
enum {
    ZYR_SOLVER_OUTPUT_AT_DISCONTINUITIES = 1,
    ZYR_SOLVER_HOLD_INPUTS = 2,  // run-type bit ZYR_RUNTYPE_HOLD_INPUTS
    ZYR_SOLVER_STABILIZING_LOCK_NON_PROPAGATING = 4,
    ZYR_SOLVER_STABILIZING_REPORT_RANK = 8,
    ZYR_SOLVER_MAX_STEP_WITHIN_PRINT_INTERVAL = 16,
    ZYR_SOLVER_STATE_MODIFICATION_CHECK = 32,
    ZYR_SOLVER_FULL_MODEL_JACOBIAN = 64,  // run-type bit ZYR_RUNTYPE_FULL_MODEL_JACOBIAN
    ZYR_SOLVER_OUTPUT_ACTIVITY = 128,
    ZYR_SOLVER_OUTPUT_EXTRA = 256,
    ZYR_SOLVER_OUTPUT_POWER = 512,  // the highest
};

struct SImOptions {
    double startTime;
    double finalTime;
    double printInterval;
    double maximumStep;
    double tolerance;
    double fixedStep;
    int fixedStepOrder;
    int errorType;    // 0 mixed, 1 relative, 2 absolute
    int monitorMode;  // 2 quiet
    int outputAtDiscontinuities;
    int runParamFlag8;
    int runType;  // ZYR_RUNTYPE_* bits
    double stabilizingTime;
    int fixedStepIntegration;
    int adamsBashforth;
    int maxStepWithinPrintInterval;
    int stabilizingOptions;
    int stateModificationCheck;
    int outputOptions;  // ZYR_OUTPUT_* bits
    double absoluteTolerance;
    double relativeTolerance;
    int resultsOff;
    int extraFlag;
    double extraValue;
};

typedef struct ZYRIntegrationParams {
    int fixed;
    double step;       // fixed step, or maximum step when fixed == 0
    int order;         // fixed: order
    int family;        // fixed: 1 Adams-Bashforth, 0 Runge-Kutta
    double tolerance;  // variable step
    int errorType;     // variable step
} ZYRIntegrationParams;

typedef struct ZYRRunParams {
    double startTime;
    double finalTime;
    double printInterval;
    int flags;  // ZYR_RUN_FLAG_* bits
} ZYRRunParams;

typedef struct ZYRSolverOptions {
    int runType;     // 1 stabilizing, 2 dynamic, 3 both
    int optionBits;  // ZYR_SOLVER_* bits
} ZYRSolverOptions;

typedef struct ZYRExtraOptions {
    double value;
    int flags;
} ZYRExtraOptions;

// Size of the error-text buffer that ReadRunParamFile writes into.
enum { ZYR_RUN_PARAM_ERROR_SIZE = 1024 };

struct SImOptions* CreateSImOptions(void);
void FreeSImOptions(struct SImOptions* options);
void ResetSImOptions(struct SImOptions* options);
// 1 on success; 0 when the file cannot be opened, holds fewer than 8 reals and 10 integers, or
// holds a number out of range (beyond the doubles or the ints, or a non-zero real below the
// smallest normal double), a real that is not a number or an integer written with a fraction or
// an exponent, with the reason in errorText (when not null; ZYR_RUN_PARAM_ERROR_SIZE bytes; it
// names the file, the line, the field and its text) and the options untouched. A number
// followed in its word by text that is not one ("1.0x") is a field that is not a number. Any
// print interval and error type are read: what a run does with them is its own road's choice
// (a road that cannot use one refuses it). Prints nothing.
int ReadRunParamFile(struct SImOptions* options, const char* path, char* errorText);
// 1 on success; 0 when the two strings do not hold 8 reals and 10 integers, or hold one that
// the file reader refuses (options untouched).
int ReadRunParamStrings(struct SImOptions* options, const char** strings, int count);
void ConvertRunParams(struct SImOptions* options, const double* reals, int realCount, const int* integers,
                      int integerCount);
void SetDefaultTolerances(struct SImOptions* options);
void SetIntegrationParams(struct SImOptions* options, const ZYRIntegrationParams* params);
void GetIntegrationParams(const struct SImOptions* options, ZYRIntegrationParams* params);
void SetRunParams(struct SImOptions* options, const ZYRRunParams* params);
void GetRunParams(const struct SImOptions* options, ZYRRunParams* params);
void SetSolverOptions(struct SImOptions* options, const ZYRSolverOptions* solver);
void GetSolverOptions(const struct SImOptions* options, ZYRSolverOptions* solver);
// These three: 0 on success, 1 for a null record or an unknown code.
int SetRunParamFlag(struct SImOptions* options, int code, int flag);
int SetSolverOptionFlag(struct SImOptions* options, int code, int flag);
int SetExtraOptionFlag(struct SImOptions* options, int code, int flag);
void SetExtraOptions(struct SImOptions* options, const ZYRExtraOptions* extra);
void SetStateModificationCheck(ZYRSystem* system);
int GetStateModificationCheck(ZYRSystem* system);
void LoadInterfaceRunParams(const int settings[11], int out[8], const double times[3], double outReals[3]);

}  // extern "C"

namespace zyr::runtime {
// The options record with its start values, or null when memory runs out (no stop).
SImOptions* NewSImOptions();

constexpr int kRunParamReals = 8;
constexpr int kRunParamIntegers = 10;
// The numbers of a run-parameter file as written, before ConvertRunParams (which truncates the
// fixed-step order, for one): 1 with the 8 reals and 10 integers, 0 as ReadRunParamFile (whose
// checks it makes) with the reason in errorText.
int ReadRunParamNumbers(const char* path, double* reals, int* integers, char* errorText);
}  // namespace zyr::runtime
