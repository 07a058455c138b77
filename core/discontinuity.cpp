/*
 * Holds each system's discontinuity record and the services through which submodels lock branches,
 * report branch changes, schedule time events and request step reductions. An integrator starts
 * each step with StartDisconStep and each evaluation with SetEvalTime, which clear pending events;
 * submodels then flag or schedule, and CheckSubmodelDisconFlag merges each submodel's report into
 * the evaluation flag. The schedulers keep at most one pending event, sharp or smooth, the earlier
 * one displacing the other. The branch helpers choose and store a branch in free mode and
 * otherwise keep it, flagging when it no longer holds.
 */
#include "core/discontinuity.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/at_end.h"
#include "core/discon_log.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every field starts at zero; then smooth events count as sharp and are allowed, the first step
// reduction request is counted, and ring position k uses slot k.
void StartValues(DisconState* d)
{
    *d = DisconState{};
    d->smoothAsSharp = 1;
    d->smoothEnabled = 1;
    d->firstRequest = 1;
    for (int k = 0; k < DISCON_RING_SIZE; ++k) d->messageSlots[k] = k;
}

inline DisconState* Record() { return CurrentDisconState(); }

// An event later than the evaluation time lies in a future step: it only lowers the next event time.
// A NaN time fails every comparison, so it is taken here and lowers nothing: ScheduleTimeDiscon and
// ScheduleSmoothTimeDiscon ignore it instead of scheduling an event at a time no step can reach.
bool FutureEvent(DisconState* d, double t)
{
    if (t <= d->evalTime) return false;
    if (t < d->nextEventTime) d->nextEventTime = t;
    return true;
}

[[noreturn]] void NoPendingEvent(const char* utility, const char* what)
{
    FPrintMessage(stderr, "Utility %s reports the following error:\n", utility);
    FPrintMessage(stderr, "Request for time of %sdiscontinuity when none has been reported.\n", what);
    FPrintMessage(stderr, "This error is fatal.\n");
    ExitSimulation(1);
}

// Two representable doubles below d, so that a located time event lies just before the event.
double TwoBelow(double d)
{
    // Each pass moves one representable double toward a target below d, so 1.0 becomes 1 - 2^-52
    // after the second pass.
    for (int i = 0; i < 2; ++i) d = std::nextafter(d, d >= 0 ? -2 * d - 1 : 2 * d - 1);
    return d;
}

}  // namespace

extern "C" {

DisconState* CreateDisconState(ZYRSystem* system)
{
    // An existing record is reset in place; otherwise a new one is attached and registered with
    // ResetDisconState. A failed allocation returns null and attaches nothing.
    if (system->discon) {
        StartValues(system->discon);
        return system->discon;
    }
    auto* d = static_cast<DisconState*>(malloc(sizeof(DisconState)));
    if (!d) return nullptr;
    StartValues(d);
    system->discon = d;
    InstallAtEndDataForSystem(system, ResetDisconState, d);
    return d;
}

DisconState* CurrentDisconState(void)
{
    const ZYRSystem* s = GetCurrentSystem();
    if (s && s->discon) return s->discon;
    // Without a system the record would be read through a null pointer (a crash).
    static DisconState detached;
    StartValues(&detached);
    return &detached;
}

void ResetDisconState(int, void* record)
{
    if (record) StartValues(static_cast<DisconState*>(record));
}

void FreeDisconState(ZYRSystem* system)
{
    free(system->discon);
    system->discon = nullptr;
}

void GetDisconFlagPointers(int** mode, int** state)
{
    DisconState* d = Record();
    *mode = &d->mode;
    *state = &d->resultState;
}

int GetDisconMode(void) { return Record()->mode; }

int GetDisconState(void) { return Record()->resultState; }

// One value for both: 2 gives reporting mode with result state none, both being 2.
void SetDisconModeAndState(const int* value)
{
    DisconState* d = Record();
    d->mode = *value;
    d->resultState = *value;
}

void FlagDiscon(const int* changed)
{
    DisconState* d = Record();
    // A change turns none or at point into locate; time events and the perturbation marker stay.
    if (d->mode != DISCON_MODE_REPORTING || !*changed) return;
    if (d->resultState == DISCON_NONE || d->resultState == DISCON_AT_POINT) d->resultState = DISCON_LOCATE;
}

void FlagDisconWithKind(const int* changed, const int* atPoint)
{
    DisconState* d = Record();
    if (d->mode != DISCON_MODE_REPORTING || !*changed) return;
    // At point is taken only from none; locate overrides at point, never the reverse.
    if (d->resultState == DISCON_NONE)
        d->resultState = *atPoint ? DISCON_AT_POINT : DISCON_LOCATE;
    else if (d->resultState == DISCON_AT_POINT && !*atPoint)
        d->resultState = DISCON_LOCATE;
}

void FlagDisconLocal(int* state, const int* changed, const int* atPoint)
{
    // Writes the caller's own state with no mode check; only none takes the report.
    if (*changed && *state == DISCON_NONE) *state = *atPoint ? DISCON_AT_POINT : DISCON_LOCATE;
}

// Free mode stores the fresh value. Otherwise the stored one is returned, and in reporting mode a
// difference sets the result state to locate whatever it held.
int LockedIntChoice(const int* fresh, int* stored)
{
    DisconState* d = Record();
    if (d->mode == DISCON_MODE_FREE) {
        *stored = *fresh;
        return *stored;
    }
    if (d->mode == DISCON_MODE_REPORTING && *fresh != *stored) d->resultState = DISCON_LOCATE;
    return *stored;
}

void StartDisconStep(double t)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->discon) return;
    DisconState* d = s->discon;
    d->stepStartTime = t;
    d->sharpPending = 0;
    d->smoothPending = 0;
    // Only events earlier than the requested time lower nextEventTime.
    d->nextEventTime = s->requestedTime;
    d->smoothEnabled = 1;
}

void SetEvalTime(double t)
{
    DisconState* d = Record();
    d->evalTime = t;
    d->sharpPending = 0;
    d->smoothPending = 0;
    // During a time-event search the earliest sample time is kept across evaluations.
    if (!d->timeEventSearch) d->earliestSampleTime = kInfinity;
}

double GetEvalTime(void) { return Record()->evalTime; }

double GetStepStartTime(void) { return Record()->stepStartTime; }

double GetNextEventTime(void) { return Record()->nextEventTime; }

void ScheduleTimeDiscon(const double* tp)
{
    DisconState* d = Record();
    const double t = *tp;
    // Mode is tested first, so outside reporting mode nextEventTime is untouched. Only a time
    // after the step start and no later than the evaluation time is scheduled.
    if (d->mode != DISCON_MODE_REPORTING || FutureEvent(d, t) || t <= d->stepStartTime) return;
    // A sharp event at or before a pending smooth one replaces it, so sharp wins ties; a pending
    // sharp is only moved earlier.
    if (d->smoothPending) {
        if (t <= d->smoothTime) {
            d->sharpTime = t;
            d->sharpPending = 1;
            d->smoothPending = 0;
            d->resultState = DISCON_TIME_EVENT;
        }
    } else if (d->sharpPending) {
        if (t < d->sharpTime) {
            d->sharpTime = t;
            d->resultState = DISCON_TIME_EVENT;
        }
    } else {
        d->sharpTime = t;
        d->sharpPending = 1;
        d->resultState = DISCON_TIME_EVENT;
    }
}

void ScheduleSmoothTimeDiscon(const double* tp)
{
    DisconState* d = Record();
    if (d->mode != DISCON_MODE_REPORTING) return;
    if (d->smoothAsSharp) {
        ScheduleTimeDiscon(tp);
        return;
    }
    const double t = *tp;
    if (!d->smoothEnabled || FutureEvent(d, t) || t <= d->stepStartTime) return;
    // A smooth event displaces a sharp one only when strictly earlier: both at 1.5 keeps the sharp
    // one.
    if (d->sharpPending) {
        if (t < d->sharpTime) {
            d->smoothTime = t;
            d->smoothPending = 1;
            d->sharpPending = 0;
            d->resultState = DISCON_SMOOTH_TIME_EVENT;
        }
    } else if (d->smoothPending) {
        if (t < d->smoothTime) d->smoothTime = t;
        d->resultState = DISCON_SMOOTH_TIME_EVENT;
    } else {
        d->smoothTime = t;
        d->smoothPending = 1;
        d->resultState = DISCON_SMOOTH_TIME_EVENT;
    }
}

void SetSmoothAsSharp(const int* value) { Record()->smoothAsSharp = *value; }

int GetSmoothAsSharp(void) { return Record()->smoothAsSharp; }

void DisableSmoothDiscon(void) { Record()->smoothEnabled = 0; }

double GetTimeDiscon(void)
{
    DisconState* d = Record();
    if (!d->sharpPending) NoPendingEvent("GetTimeDiscon", "");
    return d->sharpTime;
}

double GetTimeSmoothDiscon(void)
{
    DisconState* d = Record();
    if (!d->smoothPending) NoPendingEvent("GetTimeSmoothDiscon", "smooth ");
    return d->smoothTime;
}

int IsSmoothEventInInterval(double a, double b)
{
    DisconState* d = Record();
    return d->smoothPending && a <= d->smoothTime && d->smoothTime <= b;
}

double GetStepsToTimeEvent(double t, double h)
{
    DisconState* d = Record();
    // Steps of size h to the next event: t = 0, event at 1, h = 0.25 gives 4; 0 once reached.
    return t >= d->nextEventTime ? 0.0 : (d->nextEventTime - t) / h;
}

void StartTimeEventSearch(void) { Record()->timeEventSearch = 1; }

void StopTimeEventSearch(void)
{
    DisconState* d = Record();
    d->timeEventSearch = 0;
    d->earliestSampleTime = kInfinity;
}

int IsTimeEventSearch(void) { return Record()->timeEventSearch; }

int RequestSampleTime(const double* t)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->discon) return 0;
    DisconState* d = s->discon;
    if (s->firstCall) return 1;
    if (d->timeEventSearch && *t == d->evalTime) return 1;
    // Keeps the minimum: samples asked at 3 then 2 leave 2.
    if (d->mode == DISCON_MODE_REPORTING && *t < d->earliestSampleTime) d->earliestSampleTime = *t;
    return 0;
}

int IsTimeEventInInterval(double a, double b)
{
    DisconState* d = Record();
    return a <= d->earliestSampleTime && d->earliestSampleTime <= b;
}

double GetTimeEventTime(void) { return Record()->earliestSampleTime; }

void SetInputChangeDiscon(void) { Record()->inputChange = 1; }

void ClearInputChangeDiscon(void) { Record()->inputChange = 0; }

int IsInputChangeDiscon(void) { return Record()->inputChange; }

void ScheduleInputChangeDiscon(void)
{
    DisconState* d = Record();
    if (!d->inputChange) return;
    if (isstabrun()) {
        d->inputChange = 0;
        return;
    }
    if (d->mode != DISCON_MODE_REPORTING) return;
    // The changed inputs act from the first representable time after the step start.
    const double t = NextAfter(d->stepStartTime, 2.0 * std::fabs(d->stepStartTime) + 0.1);
    ScheduleTimeDiscon(&t);
}

void CompareInputValues(const double* fresh, const double* previous, int n, int callNumber, int* changed)
{
    // Before the second call changed is left untouched.
    if (callNumber < 2) return;
    *changed = 0;
    for (int i = 0; i < n; ++i) {
        // Equal values are no change, infinite ones too (their difference is NaN).
        if (previous[i] == fresh[i]) continue;
        // A NaN on either side fails both equality tests, so it counts as a change.
        double probe = fresh[i] + (fresh[i] - previous[i]) / 5.0;
        if (!(previous[i] == probe)) *changed = 1;
    }
}

void RequestStepReduction(void)
{
    DisconState* d = Record();
    d->stepReductionRequested = 1;
    // Counts once per evaluation time and only for a later time: two requests at 1.0 count once,
    // one at 0.8 after them not at all.
    if (d->firstRequest || d->evalTime > d->lastRequestTime) {
        ++d->stepReductionCount;
        d->lastRequestTime = d->evalTime;
        d->firstRequest = 0;
    }
}

int TestStepReductionRequest(void)
{
    DisconState* d = Record();
    if (!d->stepReductionRequested) return 0;
    d->stepReductionRequested = 0;
    return 1;
}

int GetStepReductionCount(void) { return Record()->stepReductionCount; }

void CheckSubmodelDisconFlag(ZYRSystem* system, int* evaluationFlag, int* submodelFlag, const int* startFlag,
                             const char* name, int instance, int* reductionSeen)
{
    DisconState* d = system->discon;
    // During a step reduction request the submodel's flag is not merged; the first sighting
    // records one kind-1 message. Once reductionSeen is set, later flags are skipped even after
    // the request clears.
    if (d->stepReductionRequested) {
        if (*reductionSeen == 0) {
            *reductionSeen = 1;
            if (!d->messagesSuppressed) RecordDisconMessage(1, name, instance);
        }
        return;
    }
    if (*reductionSeen) return;
    const int v = *submodelFlag;
    // Values from startFlag to 8 pass; any other ends the run.
    if (v < *startFlag || v > DISCON_SMOOTH_TIME_EVENT) {
        FPrintMessage(stderr, "Submodel has set discontinuity flag to incorrect value %d\n", v);
        FPrintMessage(stderr, "Old value was %d\n", *evaluationFlag);
        FPrintMessage(stderr, "Terminating program\n\n");
        ExitSimulation(1);
    }
    if (v <= DISCON_NONE) return;

    if (!d->messagesSuppressed) {
        if (v != DISCON_TIME_EVENT && v != DISCON_SMOOTH_TIME_EVENT) {
            RecordDisconMessage(0, name, instance);
        } else {
            if (d->inputChange)
                RecordDisconMessage(2, "DYNAMIC_INPUT_CHANGE", 0);
            else
                RecordDisconMessage(0, name, instance);
            // The event must be pending, else the getter ends the run; the newest message is
            // stamped two doubles before it.
            double eventTime = v == DISCON_TIME_EVENT ? GetTimeDiscon() : GetTimeSmoothDiscon();
            d->messageTimes[d->messageCount - 1] = TwoBelow(eventTime);
        }
    }

    // Time events replace any flag; locate all but time events; perturbation all but locate; at
    // point only none, at point or 7. The merge runs even with messages suppressed.
    int& flag = *evaluationFlag;
    switch (v) {
    case DISCON_LOCATE:
        if (flag != DISCON_TIME_EVENT && flag != DISCON_SMOOTH_TIME_EVENT) flag = DISCON_LOCATE;
        break;
    case DISCON_AT_POINT:
        if (flag != DISCON_LOCATE && flag != DISCON_PERTURBATION && flag != DISCON_TIME_EVENT &&
            flag != DISCON_SMOOTH_TIME_EVENT)
            flag = DISCON_AT_POINT;
        break;
    case DISCON_PERTURBATION:
        if (flag != DISCON_LOCATE) flag = DISCON_PERTURBATION;
        break;
    case DISCON_TIME_EVENT:
    case DISCON_SMOOTH_TIME_EVENT: flag = v; break;
    default: break;  // 7: accepted, no change
    }
    *submodelFlag = *startFlag;
}

// Free mode stores the smaller side, b on a tie. Locked, the stored side is returned and flagged
// once free mode would choose the other: branch 0 with a = 3, b = 2 returns 3 and flags.
double DisconMin(const double* a, const double* b, int* branch)
{
    if (GetDisconMode() == DISCON_MODE_FREE) {
        if (*a < *b) {
            *branch = 0;
            return *a;
        }
        *branch = 1;
        return *b;
    }
    int changed;
    if (*branch == 1) {
        changed = *b > *a;
        FlagDiscon(&changed);
        return *b;
    }
    changed = *a >= *b;
    FlagDiscon(&changed);
    return *a;
}

// Free mode picks b on a tie (branch -1); locked, the stored side is returned and flagged once the
// other would win.
double DisconMax(const double* a, const double* b, int* branch)
{
    if (GetDisconMode() == DISCON_MODE_FREE) {
        if (*b >= *a) {
            *branch = -1;
            return *b;
        }
        *branch = 0;
        return *a;
    }
    int changed;
    if (*branch == -1) {
        changed = *a > *b;
        FlagDiscon(&changed);
        return *b;
    }
    changed = *b >= *a;
    FlagDiscon(&changed);
    return *a;
}

// Locked, x = -0.5 under branch 1 returns -0.5 and flags.
double DisconAbs(const double* x, int* branch)
{
    if (GetDisconMode() == DISCON_MODE_FREE) {
        if (*x >= 0) {
            *branch = 1;
            return *x;
        }
        *branch = -1;
        return -*x;
    }
    int changed;
    if (*branch == 1) {
        changed = *x < 0;
        FlagDiscon(&changed);
        return *x;
    }
    changed = *x >= 0;
    FlagDiscon(&changed);
    return -*x;
}

double SmoothAbs(const double* x, const double* eps)
{
    // The band is as wide as |eps|: a negative one would give -x for x in it.
    const double v = *x, e = std::fabs(*eps);
    // Inside the band v²/(2e) + e/2 meets |v| in value and slope at ±e; e = 1, v = 0.5 gives
    // 0.625.
    if (v >= e) return v;
    if (v <= -e) return -v;
    const double inverse = 1.0 / (e + e);
    if (std::isfinite(inverse) && inverse >= std::numeric_limits<double>::min()) return v * (inverse * v) + e * 0.5;
    // A band of a few subnormals (1 / (2 eps) overflows) or one near the largest double (2 eps
    // overflows, or its inverse is subnormal and has lost its digits): v / eps is at most 1 in
    // magnitude, and each half stays finite.
    return v * (v / e) * 0.5 + e * 0.5;
}

}  // extern "C"
