/*
 * Builds, resets and tears down the per-instance system record, and keeps the process-wide current
 * system that the argument-less accessors read. CreateSystem allocates the core's vectors and
 * sub-records, then runs the installed parts hook. InstantiateSystem adds the working area and one
 * solver work array, and FreeStandaloneSystem releases that working area before DeleteSystem frees
 * the rest. SaveSnapshot and RestoreSnapshot copy time, states, fixed variables and working area
 * to and from one snapshot made on first use. ValueChanged decides whether a new value counts as
 * different, both for state updates and for the working-area comparison.
 */
#include "core/zyr_system.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "core/at_end.h"
#include "core/c_arrays.h"
#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/registry.h"
#include "core/result_codes.h"
#include "core/run_flags.h"

ZYRSystem* zyrCurrentSystem = nullptr;

namespace {

// A reference to the exported variable, so inline readers of zyrCurrentSystem see each write made
// here.
ZYRSystem*& g_currentSystem = zyrCurrentSystem;
// Zero-initialised: every null entry is skipped, so without installed hooks a system gets only the
// core's parts.
SystemPartsHooks g_partsHooks = {};

using zyr::runtime::AllocateZeroed;
using zyr::runtime::CopyElements;
using zyr::runtime::FreeAndNull;
using zyr::runtime::ZeroElements;

// The core's own sub-records: file names, global parameters, run flags, the discontinuity
// record and its log. Non-zero when one could not be allocated.
int CreateCoreParts(ZYRSystem* s)
{
    s->fileNames = CreateFileNames();
    s->globalParams = CreateZYRGlobalParams();
    s->runFlags = zyr::runtime::NewZYRRunFlags();
    // An early return leaves the parts already made on the record, and DeleteSystem releases them
    // through FreeCoreParts.
    if (!s->fileNames || !s->runFlags) return 1;
    if (!CreateDisconState(s)) return 1;
    s->disconLog = CreateDiscLog();
    return s->disconLog ? 0 : 1;
}

void FreeCoreParts(ZYRSystem* s)
{
    // The names' contents are released first, then the record itself.
    FreeFileNames(s->fileNames);
    free(s->fileNames);
    s->fileNames = nullptr;
    FreeZYRGlobalParams(&s->globalParams);
    FreeZYRRunFlags(s->runFlags);
    s->runFlags = nullptr;
    FreeDisconState(s);
    // The discontinuity log is normally released when the performance log closes; a system
    // deleted without that still releases it here.
    if (s->disconLog) {
        // The log's two arrays go before the log record that holds them.
        free(s->disconLog->sorted);
        free(s->disconLog->entries);
        free(s->disconLog);
        s->disconLog = nullptr;
    }
}

}  // namespace

extern "C" {

int64_t SolverWorkLength(int explicitSystem, int unknowns)
{
    // Computed in 64 bits so that 13 n cannot overflow: 1000 unknowns give 13000 (explicit) or
    // 1021 (implicit).
    return explicitSystem ? int64_t{13} * unknowns : int64_t{unknowns} + 21;
}

int SolverWorkFits(int explicitSystem, int unknowns)
{
    // With an int max of 2147483647, an explicit system fits up to 165191049 unknowns (13 ×
    // 165191049 = 2147483637) and an implicit one up to 2147483626.
    return unknowns >= 0 && SolverWorkLength(explicitSystem, unknowns) <= std::numeric_limits<int>::max() ? 1 : 0;
}

// A null argument restores the empty hooks.
void SetSystemPartsHooks(const SystemPartsHooks* hooks) { g_partsHooks = hooks ? *hooks : SystemPartsHooks{}; }

int CreateSystem(ZYRSystem** out, int explicitStates, int workingCount, int unknowns, int fixedCount)
{
    if (!out) return ZYR_SYSTEM_NO_MEMORY;
    *out = nullptr;
    auto* s = AllocateZeroed<ZYRSystem>(1);
    if (!s) return ZYR_SYSTEM_NO_MEMORY;
    // The record and its parts are released also when creating a part stops the run.
    struct Partial {
        ZYRSystem* record;
        ~Partial() { DeleteSystem(&record); }
    } partial{s};
    s->unitRoundoff = unitroundoff();
    // The same sentinel start values that ResetSystem writes back.
    s->currentTime = -1e30;
    s->firstCall = 1;
    s->explicitStates = explicitStates;
    s->workingCount = workingCount;
    s->unknowns = unknowns;

    s->states = AllocateZeroed<double>(unknowns);
    s->stepControlCounts = AllocateZeroed<int>(unknowns);
    s->loggedStepControlCounts = AllocateZeroed<int>(unknowns);
    s->derivatives = AllocateZeroed<double>(unknowns);
    s->workingBackup = AllocateZeroed<double>(workingCount);
    s->absTolerances = AllocateZeroed<double>(unknowns);
    s->relTolerances = AllocateZeroed<double>(unknowns);
    // A null array counts as a failure only when its count is positive.
    bool failed = (unknowns > 0 && (!s->states || !s->stepControlCounts || !s->loggedStepControlCounts ||
                                    !s->derivatives || !s->absTolerances || !s->relTolerances)) ||
                  (workingCount > 0 && !s->workingBackup);
    if (!failed && fixedCount > 0) {
        s->fixedCount = fixedCount;
        s->fixedVariables = AllocateZeroed<double>(fixedCount);
        failed = !s->fixedVariables;
    }
    if (!failed) {
        // Slot 0 holds a pointer to an int with the slot count; when the registry itself fails,
        // the count is freed here, since nothing else would reach it.
        s->registrySlots = AllocateZeroed<PropertyRegistry>(1);
        int* slotCount = static_cast<int*>(malloc(sizeof(int)));
        failed = !s->registrySlots || !slotCount;
        if (slotCount) *slotCount = ZYR_REGISTRY_SLOTS;
        if (s->registrySlots)
            (*s->registrySlots)[0] = slotCount;
        else
            free(slotCount);
    }
    if (!failed) {
        s->requestedTime = 1e30;
        if (explicitStates > 0) {
            s->lockFlags = AllocateZeroed<int>(explicitStates);
            failed = !s->lockFlags;
        }
    }
    // The value RestoreSnapshot and GetLastOutputTime also fall back to.
    s->lastOutputTime = 1e-30;
    if (!failed) failed = CreateCoreParts(s) != 0;
    // The layers' create hook runs last; when it fails, the guard's DeleteSystem still calls the
    // release hook for whatever it made.
    if (!failed && g_partsHooks.create) failed = g_partsHooks.create(s) != 0;
    if (failed) return ZYR_SYSTEM_NO_MEMORY;
    // Disarms the guard: the record now belongs to the caller.
    partial.record = nullptr;
    *out = s;
    return 0;
}

void DeleteSystem(ZYRSystem** system)
{
    if (!system || !*system) return;
    ZYRSystem* s = *system;
    // Keeps the argument-less accessors from reading a freed record.
    if (g_currentSystem == s) g_currentSystem = nullptr;
    // The solver's run record goes first, by its kind, while the arrays it may refer to exist.
    if (s->solverRun && s->releaseSolverRun) s->releaseSolverRun(s);
    s->solverRun = nullptr;
    s->solverRunKind = ZYR_SOLVER_RUN_NONE;
    FreeAndNull(s->states);
    FreeAndNull(s->stepControlCounts);
    FreeAndNull(s->loggedStepControlCounts);
    FreeAndNull(s->derivatives);
    FreeAndNull(s->workingBackup);
    FreeAndNull(s->fixedList);
    FreeAndNull(s->fixedVariables);
    FreeAndNull(s->explicitSolverWork);
    FreeAndNull(s->implicitSolverWork);
    // The layers' parts go while the core parts they sit beside still exist.
    if (g_partsHooks.release) g_partsHooks.release(s);
    FreeCoreParts(s);
    FreeAtEndRegistryOf(s);
    FreeSystemItems(s);
    if (s->registrySlots) {
        // The slot-count int goes first, then the slot array that points to it.
        FreeAndNull((*s->registrySlots)[0]);
        FreeAndNull(s->registrySlots);
    }
    FreeAndNull(s->absTolerances);
    FreeAndNull(s->relTolerances);
    FreeAndNull(s->lockFlags);
    FreeSnapshotArrays(s->snapshot);
    FreeAndNull(s->snapshot);
    free(s);
    *system = nullptr;
}

ZYRSystem* InstantiateSystem(int explicitStates, int workingCount, int unknowns, int fixedCount)
{
    // The solver's work array holds 13 n doubles (explicit) or n + 21 ints: counts whose length
    // does not fit an int are refused before anything is allocated.
    if (!SolverWorkFits(explicitStates == unknowns, unknowns)) {
        FPrintMessage(stderr,
                      "\nA system of %d unknowns is refused: its solver work array cannot be indexed with an int.\n",
                      unknowns);
        return nullptr;
    }
    ZYRSystem* s = nullptr;
    // CreateSystem leaves the working area and the solver work arrays unallocated; they are made
    // here.
    if (CreateSystem(&s, explicitStates, workingCount, unknowns, fixedCount) != 0) return nullptr;
    s->WorkingArea = AllocateZeroed<double>(workingCount);
    bool failed = workingCount > 0 && !s->WorkingArea;
    if (explicitStates == unknowns) {
        s->explicitSolverWork = AllocateZeroed<double>(SolverWorkLength(true, unknowns));
        // An explicit system of 0 unknowns may get a null array without failing; an implicit one
        // always asks for at least 21 ints.
        failed = failed || (unknowns > 0 && !s->explicitSolverWork);
    } else {
        s->implicitSolverWork = AllocateZeroed<int>(SolverWorkLength(false, unknowns));
        failed = failed || !s->implicitSolverWork;
    }
    if (failed) {
        // Goes through FreeStandaloneSystem because DeleteSystem does not free the working area.
        FreeStandaloneSystem(s);
        return nullptr;
    }
    FPrintMessage(stdout, "Instantiating a system with %d unknowns.\n", unknowns);
    return s;
}

void FreeStandaloneSystem(ZYRSystem* system)
{
    if (!system) return;
    // DeleteSystem leaves the working area alone, so it is freed here first.
    FreeAndNull(system->WorkingArea);
    DeleteSystem(&system);
}

void ResetSystem(ZYRSystem* s)
{
    if (!s) return;
    // Tolerances, fixed variables and the last output time keep their values.
    s->preEvaluation = 0;
    s->requestedTime = 1e30;
    s->firstCall = 1;
    s->currentTime = -1e30;
    ZeroElements(s->states, s->unknowns);
    ZeroElements(s->stepControlCounts, s->unknowns);
    ZeroElements(s->loggedStepControlCounts, s->unknowns);
    ZeroElements(s->derivatives, s->unknowns);
    ZeroElements(s->WorkingArea, s->workingCount);
    ZeroElements(s->inputs, s->inputCount);
    ZeroElements(s->outputs, s->outputCount);
    ZeroElements(s->workingBackup, s->workingCount);
    // The same test as in InstantiateSystem picks which work array exists.
    if (s->unknowns == s->explicitStates)
        ZeroElements(s->explicitSolverWork, SolverWorkLength(true, s->unknowns));
    else
        ZeroElements(s->implicitSolverWork, SolverWorkLength(false, s->unknowns));
    ZeroElements(s->lockFlags, s->explicitStates);
    ResetZYRRunFlags(s->runFlags);
    if (g_partsHooks.reset) g_partsHooks.reset(s);
}

void SetCurrentSystem(ZYRSystem* system) { g_currentSystem = system; }

ZYRSystem* GetCurrentSystem(void) { return g_currentSystem; }

void CreateSystemSnapshot(ZYRSystem* s)
{
    // An existing snapshot is kept and reused.
    if (!s || s->snapshot) return;
    auto* snap = AllocateZeroed<SystemSnapshot>(1);
    if (!snap) FatalAllocError("CreateSystemSnapshot");
    snap->states = AllocateZeroed<double>(s->unknowns);
    snap->fixedVariables = AllocateZeroed<double>(s->fixedCount);
    snap->WorkingArea = AllocateZeroed<double>(s->workingCount);
    if ((s->unknowns > 0 && !snap->states) || (s->fixedCount > 0 && !snap->fixedVariables) ||
        (s->workingCount > 0 && !snap->WorkingArea)) {
        FreeSnapshotArrays(snap);
        free(snap);
        FatalAllocError("CreateSystemSnapshot");
    }
    s->snapshot = snap;
}

void FreeSnapshotArrays(SystemSnapshot* snapshot)
{
    if (!snapshot) return;
    FreeAndNull(snapshot->states);
    FreeAndNull(snapshot->fixedVariables);
    FreeAndNull(snapshot->WorkingArea);
}

void SaveSnapshot(ZYRSystem* s, double t, double nextOutputTime)
{
    if (!s) return;
    // The snapshot is made on the first save.
    CreateSystemSnapshot(s);
    SystemSnapshot* snap = s->snapshot;
    snap->time = t;
    snap->nextOutputTime = nextOutputTime;
    snap->lastOutputTime = s->lastOutputTime;
    CopyElements(snap->states, s->states, s->unknowns);
    CopyElements(snap->WorkingArea, s->WorkingArea, s->workingCount);
    CopyElements(snap->fixedVariables, s->fixedVariables, s->fixedCount);
}

double RestoreSnapshot(ZYRSystem* s)
{
    // Without a snapshot nothing changes, and the initial last output time comes back.
    if (!s || !s->snapshot) return 1e-30;
    SystemSnapshot* snap = s->snapshot;
    s->currentTime = snap->time;
    s->lastOutputTime = snap->lastOutputTime;
    CopyElements(s->states, snap->states, s->unknowns);
    CopyElements(s->WorkingArea, snap->WorkingArea, s->workingCount);
    CopyElements(s->fixedVariables, snap->fixedVariables, s->fixedCount);
    return snap->nextOutputTime;
}

// A new value d differs from an old value c when a fifth of the difference is not lost in
// rounding when added to c (about two and a half units in the last place); NaN differs. Equal
// values never differ, infinite ones included (their difference is NaN).
int ValueChanged(double c, double d)
{
    if (c == d) return 0;
    double probe = c + (d - c) / 5.0;
    // From c = 1, d = 1 + 2 ulp adds 0.4 ulp, rounds back to 1 and counts as unchanged; d = 1 + 3
    // ulp adds 0.6 ulp and counts as changed.
    return !(probe == c);
}

int UpdateStateValue(ZYRSystem* s, double* value, double x)
{
    // A forced update writes and marks the states modified even for an equal value.
    if (s->forcedStateUpdate || ValueChanged(*value, x)) {
        *value = x;
        s->statesModified = 1;
    }
    return s->forcedStateUpdate;
}

// These accessors give 0 when no system is current.
int isfirstcall(void) { return g_currentSystem ? g_currentSystem->firstCall : 0; }

int getevalpass(void) { return g_currentSystem ? g_currentSystem->evalPass : 0; }

void SetPreEvaluation(const int* on)
{
    if (g_currentSystem && on) g_currentSystem->preEvaluation = *on;
}

int IsPreEvaluationOn(void) { return g_currentSystem ? g_currentSystem->preEvaluation : 0; }

int GetNumStates(void) { return g_currentSystem ? g_currentSystem->unknowns : 0; }

int GetStateIndex(const double* p)
{
    const ZYRSystem* s = g_currentSystem;
    if (!s || s->unknowns <= 0 || !s->states || !p) return -1;
    // std::less gives a total order even for pointers outside the array, where a plain < would be
    // unspecified; the accepted range is [states, states + unknowns).
    if (std::less<const double*>()(p, s->states) || !std::less<const double*>()(p, s->states + s->unknowns)) return -1;
    // For example, states + 3 gives 3.
    return static_cast<int>(p - s->states);
}

int GetWorkingIndex(const double* p)
{
    const ZYRSystem* s = g_currentSystem;
    if (!s || s->workingCount <= 0 || !s->WorkingArea || !p) return -1;
    if (std::less<const double*>()(p, s->WorkingArea) ||
        !std::less<const double*>()(p, s->WorkingArea + s->workingCount))
        return -1;
    return static_cast<int>(p - s->WorkingArea);
}

double GetSystemVariable(ZYRSystem* s, int i) { return s->WorkingArea[i]; }

void SetSystemVariable(ZYRSystem* s, int i, double value) { s->WorkingArea[i] = value; }

void SaveSystemVariables(ZYRSystem* s) { CopyElements(s->workingBackup, s->WorkingArea, s->workingCount); }

int SystemVariablesChanged(ZYRSystem* s)
{
    // Stops at the first slot that differs from the copy taken by SaveSystemVariables.
    for (int i = 0; i < s->workingCount; ++i)
        if (ValueChanged(s->workingBackup[i], s->WorkingArea[i])) return 1;
    return 0;
}

void SetGlobalSystemFixed(ZYRSystem* s, int count, const int* slots)
{
    // The new list is copied before the old one goes: the slots may be the record's own list.
    int* copy = nullptr;
    if (count > 0) {
        copy = zyr::runtime::MallocCopy(slots, count);
        if (!copy) FatalAllocError("SetGlobalSystemFixed");
    }
    free(s->fixedList);
    s->fixedList = copy;
    // A count of zero or less leaves an empty list.
    s->fixedListCount = count > 0 ? count : 0;
}

int IsGlobalSystemFixed(int slot)
{
    const ZYRSystem* s = g_currentSystem;
    if (!s) return 0;
    // A linear search of the current system's list; with no current system nothing is fixed.
    for (int i = 0; i < s->fixedListCount; ++i)
        if (s->fixedList[i] == slot) return 1;
    return 0;
}

// i is 1-based: i = 1 counts stepControlCounts[0].
void IncrStepControlCount(ZYRSystem* s, int i) { ++s->stepControlCounts[i - 1]; }

void SetForcedStateUpdate(ZYRSystem* s) { s->forcedStateUpdate = 1; }

void ClearForcedStateUpdate(ZYRSystem* s) { s->forcedStateUpdate = 0; }

void ClearStatesModified(ZYRSystem* s) { s->statesModified = 0; }

int StatesModified(ZYRSystem* s) { return s->statesModified; }

// Falls back to the value a new record starts with.
double GetLastOutputTime(void) { return g_currentSystem ? g_currentSystem->lastOutputTime : 1e-30; }

}  // extern "C"
