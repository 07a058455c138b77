// Run flags of a system: the kind of run (dynamic, stabilizing, continuation, held inputs), its
// phase (initialisation, print evaluation, perturbations) and the fixed-step method. Submodels
// and libraries read them through small predicates; the guarded ones refuse to answer (message
// and fatal stop) until SetRunType has fixed the run type.
#pragma once

#include "core/zyr_system.h"

extern "C" {

struct ZYRRunFlags {
    int continuationRun;
    int useOldFinalValues;
    int stabilizingRun;
    int dynamicRun;
    int continuationStart;
    int holdInputs;
    int fixedStepMethod;  // 0 variable step; 100+order Adams-Bashforth; 200+order Runge-Kutta; 300..308 host solvers
    int linearizationPerturbation;
    int initInProgress;
    int initPassed;
    int printEvaluation;
    int observation;
    int iterativeLinearSolver;
    int maxDaeOrder;
    double fixedTimeStep;
    int initialised;
    int jacobianPerturbation;
};

// Run-type bits of SetRunType.
enum {
    ZYR_RUN_CONTINUATION = 0x1,
    ZYR_RUN_USE_FINAL_VALUES = 0x2,
    ZYR_RUN_STABILIZING = 0x4,
    ZYR_RUN_DYNAMIC = 0x8,
    ZYR_RUN_HOLD_INPUTS = 0x10,
    ZYR_RUN_FULL_MODEL_JACOBIAN = 0x100,
};

struct ZYRRunFlags* CreateZYRRunFlags(void);
void ResetZYRRunFlags(struct ZYRRunFlags* flags);
void FreeZYRRunFlags(struct ZYRRunFlags* flags);

void SetRunType(unsigned int bits);
// SetRunType(bits) when the current system's run type is not set yet; otherwise nothing.
void SetRunTypeUnlessSet(unsigned int bits);
void SetConRun(void);
void ClearConRun(void);
void SetUseFinVal(void);
void ClearUseFinVal(void);
void SetStabilizingRun(void);
void ClearStabilizingRun(void);
void SetDynamicRun(void);
void ClearDynamicRun(void);
void SetConStartRun(void);
void ClearConStartRun(void);
void SetHoldInputs(void);
void ClearHoldInputs(void);
void SetInitPhase(void);
void SetInitPassed(void);
// Returns the code it stored (no check).
int SetFixedStepMethod(int code);
int isfixedstep(void);
void setfixedtimestep(double h);
double getfixedtimestep(void);
void SetJacPerturbation(unsigned int value);
int isjacperturbation(void);
void SetLinPerturbation(unsigned int value);
int islinperturbation(void);
void SetPrintEvaluation(ZYRSystem* system);
void ClearPrintEvaluation(ZYRSystem* system);
int isprintevaluation(void);
void SetObservation(ZYRSystem* system);
void ClearObservation(ZYRSystem* system);
int isobservation(void);
void SetIterativeMethod(int on);
int IsIterativeMethod(void);
void SetPerturbing(void);
void ClearPerturbing(void);
int IsPerturbing(void);
void SetFullModelJacobian(void);
int IsFullModelJacobian(void);
int isoutputcall(void);
// 1 when the options ask for activity indexes, power variables or the extra output (bits 1, 2,
// 4 of the optional-output bits) and the evaluation is a print evaluation; 0 otherwise.
int isactivitycalc(void);
int ispowercalc(void);
int isextracalc(void);

// Guarded predicates: each stops the run when the run type has not been set yet.
int isconrun(void);
int isusefinval(void);
int isstabrun(void);
int isbatchrun(void);
int isinit(void);
int InitPassed(void);
int isdynrun(void);
int isconstartrun(void);
int initnec(void);
int staborcs(void);
int holdinputs(void);

// Whether the process runs as a slave executable (set by the slave's handshake). A process-wide
// flag, readable at any time.
int IsSlaveMode(void);
void SetSlaveMode(int on);

}  // extern "C"

namespace zyr::runtime {
// The run-flags record with its start values, or null when memory runs out (no stop).
ZYRRunFlags* NewZYRRunFlags();
}  // namespace zyr::runtime
