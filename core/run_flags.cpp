/*
 * Keeps the run flags in the current system's record and offers setters and predicates over them.
 * Each accessor goes through GetCurrentSystem, so it acts on whichever system is current at the
 * call. Setters do nothing without a record, unguarded readers return a default, and guarded
 * readers stop the run until SetRunType has marked the record initialised. SetRunType creates or
 * resets the record, so flags set before it are not kept. The perturbing, full-model Jacobian and
 * slave-mode flags are process-wide and belong to no record.
 */
#include "core/run_flags.h"

#include <cstdlib>

#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_services.h"

namespace {

// Process-wide: set by the linear analysis around each perturbation.
int g_perturbing = 0;
// Process-wide and never cleared: every Jacobian column comes from a whole-model evaluation.
int g_fullModelJacobian = 0;

ZYRRunFlags* CurrentFlags()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->runFlags : nullptr;
}

// Zero-fills every field, then sets the only non-zero starts: DAE order 5 and a fixed step of
// -0.1. initialised stays 0, so the guarded predicates refuse to answer until SetRunType.
void StartValues(ZYRRunFlags* f)
{
    *f = ZYRRunFlags{};
    f->maxDaeOrder = 5;
    f->fixedTimeStep = -0.1;
}

// The guard of the predicates: before SetRunType the answer would be meaningless, so the run
// stops with the name of the predicate that was asked. Without a record the stop is the same.
const ZYRRunFlags& Guarded(const char* name)
{
    static const ZYRRunFlags kNoFlags{};
    ZYRRunFlags* f = CurrentFlags();
    if (!f || !f->initialised) {
        FPrintMessage(stderr, "A call has been made to the function %s ", name);
        FPrintMessage(stderr, "before critical variables have been initialized. \n");
        FPrintMessage(stderr, "Do not call this function from the initialization ");
        FPrintMessage(stderr, " function of a submodel.\n");
        ExitSimulation(1);
    }
    // A reference must name an object even on the path where no record exists, hence the static
    // zeroed record.
    return f ? *f : kNoFlags;
}

// Writes one member through a pointer-to-member into the current record, and does nothing when
// there is no current system or no record.
template <class Field>
void SetField(Field ZYRRunFlags::*field, Field value)
{
    if (ZYRRunFlags* f = CurrentFlags()) f->*field = value;
}

}  // namespace

namespace zyr::runtime {

ZYRRunFlags* NewZYRRunFlags()
{
    // malloc rather than new, because FreeZYRRunFlags releases the record with free.
    auto* f = static_cast<ZYRRunFlags*>(malloc(sizeof(ZYRRunFlags)));
    if (f) StartValues(f);
    return f;
}

}  // namespace zyr::runtime

extern "C" {

ZYRRunFlags* CreateZYRRunFlags(void)
{
    ZYRRunFlags* f = zyr::runtime::NewZYRRunFlags();
    if (!f) FatalAllocError("CreateZYRRunFlags");
    return f;
}

void ResetZYRRunFlags(ZYRRunFlags* flags)
{
    if (flags) StartValues(flags);
}

void FreeZYRRunFlags(ZYRRunFlags* flags) { free(flags); }

void SetRunType(unsigned int bits)
{
    // At least one of stabilizing and dynamic must be requested; for example, bits 0x1 alone
    // (continuation only) are refused.
    if (!(bits & (ZYR_RUN_STABILIZING | ZYR_RUN_DYNAMIC))) {
        FPrintMessage(stderr, "\nThe runtype option is not valid\n");
        FPrintMessage(stderr, "Dynamic or Stabilizing, or both, needs to be selected\n");
        ExitSimulation(1);
    }
    ZYRSystem* s = GetCurrentSystem();
    if (!s) return;
    // A second call resets every field first, so flags written by the single setters before it are
    // not carried over.
    if (s->runFlags)
        StartValues(s->runFlags);
    else
        s->runFlags = CreateZYRRunFlags();
    ZYRRunFlags* f = s->runFlags;
    const unsigned all = ZYR_RUN_CONTINUATION | ZYR_RUN_USE_FINAL_VALUES | ZYR_RUN_DYNAMIC;
    // Final values are dropped only when continuation, final values and dynamic are all present.
    // So 0x1|0x2|0x8 = 0xB becomes 0x9, while 0x3 without dynamic keeps both bits.
    if ((bits & all) == all) {
        FPrintMessage(stderr,
                      "\nWarning: continuation run selected with 'use old final values' option. "
                      "The second one is not needed.\n");
        bits &= ~static_cast<unsigned>(ZYR_RUN_USE_FINAL_VALUES);
    }
    f->continuationRun = (bits & ZYR_RUN_CONTINUATION) ? 1 : 0;
    // continuationStart is never taken from the bits; it is cleared here and set only by
    // SetConStartRun.
    f->continuationStart = 0;
    f->useOldFinalValues = (bits & ZYR_RUN_USE_FINAL_VALUES) ? 1 : 0;
    f->stabilizingRun = (bits & ZYR_RUN_STABILIZING) ? 1 : 0;
    f->dynamicRun = (bits & ZYR_RUN_DYNAMIC) ? 1 : 0;
    f->holdInputs = (bits & ZYR_RUN_HOLD_INPUTS) ? 1 : 0;
    // This sets the process-wide flag, which nothing here clears, so it outlives a later
    // SetRunType without the bit.
    if (bits & ZYR_RUN_FULL_MODEL_JACOBIAN) SetFullModelJacobian();
    f->initialised = 1;
}

void SetRunTypeUnlessSet(unsigned int bits)
{
    const ZYRRunFlags* f = CurrentFlags();
    // A missing record and an uninitialised one both count as unset; a type already set is left
    // alone even when bits differ.
    if (!f || !f->initialised) SetRunType(bits);
}

void SetConRun(void) { SetField(&ZYRRunFlags::continuationRun, 1); }
void ClearConRun(void) { SetField(&ZYRRunFlags::continuationRun, 0); }
void SetUseFinVal(void) { SetField(&ZYRRunFlags::useOldFinalValues, 1); }
void ClearUseFinVal(void) { SetField(&ZYRRunFlags::useOldFinalValues, 0); }
void SetStabilizingRun(void) { SetField(&ZYRRunFlags::stabilizingRun, 1); }
void ClearStabilizingRun(void) { SetField(&ZYRRunFlags::stabilizingRun, 0); }
void SetDynamicRun(void) { SetField(&ZYRRunFlags::dynamicRun, 1); }
void ClearDynamicRun(void) { SetField(&ZYRRunFlags::dynamicRun, 0); }
void SetConStartRun(void) { SetField(&ZYRRunFlags::continuationStart, 1); }
void ClearConStartRun(void) { SetField(&ZYRRunFlags::continuationStart, 0); }
void SetHoldInputs(void) { SetField(&ZYRRunFlags::holdInputs, 1); }
void ClearHoldInputs(void) { SetField(&ZYRRunFlags::holdInputs, 0); }
void SetInitPhase(void) { SetField(&ZYRRunFlags::initInProgress, 1); }

void SetInitPassed(void)
{
    SetField(&ZYRRunFlags::initInProgress, 0);
    SetField(&ZYRRunFlags::initPassed, 1);
}

int SetFixedStepMethod(int code)
{
    SetField(&ZYRRunFlags::fixedStepMethod, code);
    return code;
}

int isfixedstep(void)
{
    ZYRRunFlags* f = CurrentFlags();
    return f ? f->fixedStepMethod : 0;
}

void setfixedtimestep(double h)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s) return;
    // The system's step hook, when present, is told the new step first; the record keeps h only so
    // that getfixedtimestep can read it back.
    if (s->recordStepSize) s->recordStepSize(s, h);
    if (s->runFlags) s->runFlags->fixedTimeStep = h;
}

double getfixedtimestep(void)
{
    ZYRRunFlags* f = CurrentFlags();
    // Asking for the step under a variable-step method (code 0), or with no record, stops the run.
    if (f && f->fixedStepMethod != 0) return f->fixedTimeStep;
    FPrintMessage(stderr, "getfixedtimestep> using variable step solver\n");
    ExitSimulation(1);
}

void SetJacPerturbation(unsigned int value)
{
    // Values above 1 are ignored, so the flag only ever holds 0 or 1.
    if (value <= 1) SetField(&ZYRRunFlags::jacobianPerturbation, static_cast<int>(value));
}

int isjacperturbation(void)
{
    ZYRRunFlags* f = CurrentFlags();
    return f ? f->jacobianPerturbation : 0;
}

void SetLinPerturbation(unsigned int value)
{
    if (value <= 1) SetField(&ZYRRunFlags::linearizationPerturbation, static_cast<int>(value));
}

int islinperturbation(void)
{
    ZYRRunFlags* f = CurrentFlags();
    return f ? f->linearizationPerturbation : 0;
}

void SetPrintEvaluation(ZYRSystem* system)
{
    if (system && system->runFlags) system->runFlags->printEvaluation = 1;
}

void ClearPrintEvaluation(ZYRSystem* system)
{
    if (system && system->runFlags) system->runFlags->printEvaluation = 0;
}

int isprintevaluation(void)
{
    ZYRRunFlags* f = CurrentFlags();
    // Without a record this reads as 1, unlike the fixed-step and perturbation readers, which give
    // 0.
    return f ? f->printEvaluation : 1;
}

void SetObservation(ZYRSystem* system)
{
    if (system && system->runFlags) system->runFlags->observation = 1;
}

void ClearObservation(ZYRSystem* system)
{
    if (system && system->runFlags) system->runFlags->observation = 0;
}

int isobservation(void)
{
    ZYRRunFlags* f = CurrentFlags();
    return f ? f->observation : 1;
}

void SetIterativeMethod(int on) { SetField(&ZYRRunFlags::iterativeLinearSolver, on); }

int IsIterativeMethod(void)
{
    ZYRRunFlags* f = CurrentFlags();
    return f ? f->iterativeLinearSolver : 0;
}

void SetPerturbing(void) { g_perturbing = 1; }
void ClearPerturbing(void) { g_perturbing = 0; }
int IsPerturbing(void) { return g_perturbing; }
void SetFullModelJacobian(void) { g_fullModelJacobian = 1; }
int IsFullModelJacobian(void) { return g_fullModelJacobian; }

int isoutputcall(void)
{
    // staborcs is guarded, so this stops the run before SetRunType. During a stabilizing or
    // continuation-start run, no call counts as an output call.
    if (staborcs()) return 0;
    return (isprintevaluation() || IsPerturbing() || isobservation()) ? 1 : 0;
}

// Each needs its option bit and a print evaluation; for example, options 6 enable power and extra
// output but not activity.
int isactivitycalc(void) { return (ZyrRunOutputOptions() & 1) && isprintevaluation() ? 1 : 0; }
int ispowercalc(void) { return (ZyrRunOutputOptions() & 2) && isprintevaluation() ? 1 : 0; }
int isextracalc(void) { return (ZyrRunOutputOptions() & 4) && isprintevaluation() ? 1 : 0; }

int isconrun(void) { return Guarded("isconrun").continuationRun; }
int isusefinval(void) { return Guarded("isusefinval").useOldFinalValues; }
int isstabrun(void) { return Guarded("isstabrun").stabilizingRun; }

int isbatchrun(void)
{
    Guarded("isbatchrun");
    // The guard only enforces call order here; the answer comes from the run suffix, not from the
    // record.
    return GetRunSuffix() ? 1 : 0;
}

int isinit(void) { return Guarded("isinit").initInProgress; }
int InitPassed(void) { return Guarded("InitPassed").initPassed; }
int isdynrun(void) { return Guarded("isdynrun").dynamicRun; }
int isconstartrun(void) { return Guarded("isconstartrun").continuationStart; }

int initnec(void)
{
    const ZYRRunFlags& f = Guarded("initnec");
    // Initialisation is needed only when neither a continuation run nor old final values is
    // chosen.
    return (f.continuationRun == 0 && f.useOldFinalValues == 0) ? 1 : 0;
}

int staborcs(void)
{
    const ZYRRunFlags& f = Guarded("staborcs");
    return (f.stabilizingRun || f.continuationStart) ? 1 : 0;
}

int holdinputs(void) { return Guarded("holdinputs").holdInputs; }

namespace {
// Process-wide and outside the guard, so it can be read even before any system exists.
int g_slaveMode = 0;
}  // namespace

int IsSlaveMode(void) { return g_slaveMode; }
void SetSlaveMode(int on) { g_slaveMode = on ? 1 : 0; }

}  // extern "C"
