#include "run/lsoda_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <limits>
#include <vector>

#include "linear_analysis/ala.h"
#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "core/time_grid.h"
#include "run/cfd1d_coupling.h"
#include "run/perf_log.h"
#include "run/print_times.h"
#include "run/realtime.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "run/start_search.h"
#include "solvers/dassl/dassl.h"
#include "solvers/last_interval.h"

namespace {

template <class T>
T* Zeros(int n)
{
    T* p = static_cast<T*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(T)));
    if (!p) FatalAllocError("Integrate");
    return p;
}

// The explicit model as a residual system for the DAE routines: delta = f(t, y) - y'.
int OdeResidual(ZYRSystem* s, double t, double* y, double* yprime, double* delta, int* flag)
{
    s->modelEvaluate(s, t, y, delta, nullptr, flag);
    for (int i = 0; i < s->explicitStates; ++i) delta[i] -= yprime[i];
    return 0;
}

// A quiet not-a-number with a payload of its own: the rows a column evaluator leaves alone.
constexpr uint64_t kUnwrittenBits = 0x7ffdeadbeefcafe0ULL;

bool Unwritten(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnwrittenBits;
}

// The column of the residual: every row the residual at the perturbed point, as the whole
// residual gives it. The caller hands in the base residual f - y'. A column evaluator recomputes
// only the rows of its state into the run's work column; each row it leaves alone keeps the base
// residual as handed in (subtracting y' from it too gave f - 2y', a Jacobian entry -y'/del where
// the derivative is 0).
int OdeResidualColumn(ZYRSystem* s, double t, double* y, double* yprime, double* column, int index)
{
    const int n = s->explicitStates;
    LsodaRun* run = GetLsodaRun(s);
    const auto whole = [&] {
        int flag = 1;
        s->modelEvaluate(s, t, y, column, nullptr, &flag);
        for (int i = 0; i < n; ++i) column[i] -= yprime[i];
        return 0;
    };
    if (!s->jacobianColumn || !run) return whole();
    double unwritten;
    std::memcpy(&unwritten, &kUnwrittenBits, sizeof unwritten);
    double* f = run->columnWork;
    for (int i = 0; i < n; ++i) f[i] = unwritten;
    s->jacobianColumn(s, t, y, f, nullptr, index);
    // The DAE callers move y'[index] with y[index], so the perturbed state's own row changes even
    // where f does not depend on that state; when the evaluator leaves that row alone, its f is
    // not at hand here, and the whole residual gives the column instead.
    if (index >= 0 && index < n && Unwritten(f[index])) return whole();
    for (int i = 0; i < n; ++i)
        if (!Unwritten(f[i])) column[i] = f[i] - yprime[i];
    return 0;
}

void ReleaseRun(ZYRSystem* system) { FreeLsodaRun(system); }

LsodaRun* CreateRun(ZYRSystem* s)
{
    const int n = s->explicitStates;
    auto* run = static_cast<LsodaRun*>(std::calloc(1, sizeof(LsodaRun)));
    if (!run) FatalAllocError("Integrate");
    run->n = n;
    run->acor = Zeros<double>(n);
    run->savf = Zeros<double>(n);
    run->ewt = Zeros<double>(n);
    run->marks = Zeros<int>(n);
    run->atol = Zeros<double>(n);
    run->rtol = Zeros<double>(n);
    run->yp = Zeros<double>(n);
    run->jacbuf = Zeros<double>(n);
    run->ysafe = Zeros<double>(n);
    run->columnWork = Zeros<double>(n);
    run->jac = GetSparseMatrixPtr(n, n, UseSparseMatrix());
    run->uround = unitroundoff();
    run->common = Zeros<LsodaCommon>(1);
    s->solverRun = run;
    s->solverRunKind = ZYR_SOLVER_RUN_LSODA;
    s->releaseSolverRun = ReleaseRun;
    s->residual = OdeResidual;
    s->residualColumn = OdeResidualColumn;
    return run;
}

// The print time one interval after *time. It is counted on the run's grid of print times,
// origin + k × interval, rather than added to *time: a sum of many intervals would gather the
// rounding of every addition (a print time meant for the stop time would fall just before it
// and be written twice, or just after it). A time off the grid (one the integrator advanced by
// itself lies within rounding of it) or a new interval starts a grid at *time.
void AdvanceByInterval(LsodaRun* run, double* time, double interval)
{
    double next = *time + interval;
    if (run) {
        const double k = std::nearbyint((*time - run->printOrigin) / interval);
        if (interval == run->printStep && std::fabs(run->printOrigin + k * interval - *time) <= 1e-3 * interval) {
            next = run->printOrigin + (k + 1.0) * interval;
        } else {
            run->printOrigin = *time;
            run->printStep = interval;
        }
    }
    // An interval that no longer moves the time would write the same print time for ever.
    if (!(next > *time)) {
        FPrintMessage(stderr, "\n\nThe communication interval %g is below the resolution of the time %g.\n\n", interval,
                      *time);
        ExitSimulation(1);
    }
    *time = next;
}

// Whether the ring's newest discontinuity message is one that no restart of the run has named
// yet, the run then marking it as named: one recorded later than the last one named, or at its
// time in another slot. A discontinuity located without a message of its own finds that of an
// earlier one newest (or an older one, where a truncation dropped the last): it names none.
bool TakeUnreportedDisconMessage(LsodaRun* run)
{
    double time = 0.0;
    int slot = 0;
    if (!GetNewestDisconMessage(&time, &slot)) return false;
    if (!run) return true;
    const bool unreported = run->reportedMessageSlot < 0 || time > run->reportedMessageTime ||
                            (time == run->reportedMessageTime && slot != run->reportedMessageSlot);
    if (unreported) {
        run->reportedMessageTime = time;
        run->reportedMessageSlot = slot;
    }
    return unreported;
}

void Output(ZYRSystem* s, double t, double* y, double* yprime)
{
    int flag = 1;
    if (s->outputAfterStep) s->outputAfterStep(s, t, y, yprime, &flag);
}

// The states at tout from the integrator's last step, which began before tout and ended after it.
void BackToRequestedTime(LsodaRun* run, double* history, double tout, double* y)
{
    int iflag = 0;
    intdy(run->n, tout, 0, history, y, &iflag, run->common);
    if (iflag != 0) {
        FPrintMessage(stderr, "\n\nThe states at the requested time %g cannot be interpolated.\n\n", tout);
        ExitSimulation(1);
    }
}

// The print time that follows tout on the grid of `first` + k interval, stepped as the
// integrator steps it, with the integrator's tolerance for a print time at tout.
double FirstPrintTimeAfter(LsodaRun* run, double first, double interval, double tout)
{
    double next = first;
    // An infinite print time (an infinite interval) lies after every tout: its tolerance is
    // infinite too, and stepping on from it would stop the run.
    while (std::isfinite(next) && next - tout <= 2.0 * run->uround * (1.0 + std::fabs(next)))
        AdvanceByInterval(run, &next, interval);
    return next;
}

// How far the next print time may lie from the requested time tout and still be tout's own.
double PrintTimeSlackAt(const LsodaRun* run, double tout, double interval)
{
    return zyr::runtime::PrintTimeSlack(run->nextPrintTime, run->printOrigin, tout, interval);
}

// The print time that lies at tout is recorded when the step reaches tout, at tout, with the
// states and outputs there after the samples due at tout (a free evaluation takes them, as the
// fixed-step road's print evaluation does). Left to the next step, it was lost when none followed
// (the host ended the run, or the model ended it at the next step's start), and the integrator,
// asked to write it itself, wrote it before the samples of its time.
void RecordPrintTimeAtTout(ZYRSystem* system, LsodaRun* run, double t, double* y, double interval)
{
    if (!(std::fabs(run->nextPrintTime - t) <= PrintTimeSlackAt(run, t, interval))) return;
    int flag = 0;
    system->modelEvaluate(system, t, y, run->yp, nullptr, &flag);
    // Its time is tout, the time of its states: a time event between tout and the print time
    // (which lies a few doubles after it) comes after the record, as its time says.
    if (system->lastOutputTime != t) Output(system, t, y, run->yp);
    AdvanceByInterval(run, &run->nextPrintTime, interval);
}

// The samples due after `from` up to `to` when the run moves from one to the other without a
// step (the two times too close for the integrator to tell apart): each is taken at its time
// with the states held, as a step over it would take it. Left pending, a sample before the next
// step's start is never inside a step, and the sampler would hold its last value for the rest of
// the run.
void TakeSamplesWithoutAStep(ZYRSystem* system, LsodaRun* run, double from, double to, double* y)
{
    // A reporting evaluation names the next sample due (the restart forgot it), then one after
    // each sample taken.
    int flag = 2;
    system->modelEvaluate(system, from, y, run->yp, nullptr, &flag);
    double previous = from;
    for (double ts = GetTimeEventTime(); ts > previous && ts <= to; ts = GetTimeEventTime()) {
        previous = ts;
        StartTimeEventSearch();
        flag = 1;
        system->modelEvaluate(system, ts, y, run->yp, nullptr, &flag);
        StopTimeEventSearch();
        flag = 2;
        system->modelEvaluate(system, to, y, run->yp, nullptr, &flag);
    }
}

// The spacing of doubles at |t|.
double SpacingAt(double t)
{
    const double magnitude = std::fabs(t);
    return std::nextafter(magnitude, INFINITY) - magnitude;
}

// The integrator's clock holds the time as a double, whose spacing grows with the time: at
// 1.7e9 s (a start in seconds since an epoch) times lie 2.4e-7 s apart. Each step's end is
// rounded to that spacing, so a state is off by about spacing / step relative to its change,
// whatever the tolerance. A tolerance below that at the run's largest time cannot be met: the run
// says so at its start, naming that time (the start time where its spacing is the same), and
// advises a start nearer 0 only where the same run from 0 would meet the tolerance.
void WarnOfTimeResolution(const SImOptions* o, double start)
{
    const bool endless = !(std::fabs(o->finalTime) < zyr::runtime::kEndlessFinalTime);
    const double largest = endless || !(std::fabs(o->finalTime) > std::fabs(start)) ? start : o->finalTime;
    const double spacing = SpacingAt(largest);
    double step = std::fmin(o->maximumStep, o->printInterval > 0 ? o->printInterval : INFINITY);
    if (!endless && o->finalTime > start) step = std::fmin(step, o->finalTime - start);
    const double floor = spacing / step;
    if (!(floor > o->tolerance)) return;
    // The same run moved to start at 0 ends at its length, without end at 0 itself.
    const double fromZero = endless ? 0.0 : std::fabs(o->finalTime - start);
    const bool nearerZeroHelps = !(SpacingAt(fromZero) / step > o->tolerance);
    const bool atStart = SpacingAt(start) == spacing;
    FPrintMessage(stderr,
                  "\nWarning: the tolerance %g cannot be met %s %g s: times there are resolved to %g s only, and "
                  "with steps of at most %g s the results may be off by about %g.%s\n",
                  o->tolerance, atStart ? "from the start time" : "at the time", atStart ? start : largest, spacing,
                  step, floor, nearerZeroHelps ? " A start time nearer 0 keeps the resolution." : "");
}

// The search for an equilibrium at the start of a stabilizing run: the free states are driven to
// a steady state with the locked ones held, then the start is written as a result. False when
// none was found: the run fails, and nothing is written from the failed point.
bool StabilizingStart(ZYRSystem* s, LsodaRun* run, double t)
{
    SImOptions* o = s->options;
    const int n = run->n;
    *run->ndisc = 0;
    std::vector<double> rwork(40, 0.0);
    std::vector<int> iwork(static_cast<size_t>(n) + 20, 0);
    int rejected = 0;
    zyr::runtime::StartSearch search;
    search.matrix = run->jac;
    search.ne = n;
    search.t = t;
    search.y = s->states;
    search.yp = run->yp;
    search.n = n;
    search.rwork = rwork.data();
    search.iwork = iwork.data();
    search.uround = run->uround;
    search.rtol = run->rtol;
    search.atol = run->atol;
    search.span = o->finalTime - t;
    search.accepted = run->bdf;
    search.algebraic = s->implicitSolverWork;
    search.rejected = &rejected;
    search.discontinuities = run->ndisc;
    search.modeBits = o->stabilizingOptions;
    search.lockedMode = o->stateModificationCheck;
    SuppressDisconMessages();
    const bool found = zyr::runtime::RunStartSearch(s, search);
    AllowDisconMessages();
    if (!found) return false;
    Output(s, t, s->states, run->yp);
    run->nextPrintTime += o->printInterval;
    if (LAIsActive() && LANextTime(t) == t) WriteJacobianFile(s, n, t, s->states);
    return true;
}

// RestartOde, told whether the restart is that of a located discontinuity (or the start). The
// rule of naming the newest message at every restart would report the last discontinuity again at
// each communication time, or one that a step beyond it has seen but not reached before its time;
// we name a message on the monitor and in the discontinuity log at its own restart only.
void RestartRun(ZYRSystem* system, int* itol, int* kind, int64_t* ndisc, int* marks, int first,
                int outputAtDiscontinuities, int n, double t, double* y, double* interval, double* nextPrintTime,
                double* derivatives, double uround, int monitorMode, int notCounted, bool located)
{
    *itol = 2;
    *kind = 1;
    if (isfirstcall()) *nextPrintTime = t;
    // A discontinuity that lay within the rounding of a communication time just after it had its
    // restart there already; where the model's evaluation at that time did not take it, the next
    // step finds it again at its located time: the same discontinuity, neither counted nor named
    // a second time.
    LsodaRun* run = GetLsodaRun(system);
    const bool refound =
        located && run && std::fabs(t - run->restartedAheadTime) <= 2.0 * uround * (1.0 + std::fabs(t));
    if (refound) run->restartedAheadTime = std::numeric_limits<double>::quiet_NaN();
    if (!notCounted && !refound) *ndisc += 1;
    int flag = 0;
    system->modelEvaluate(system, t, y, derivatives, nullptr, &flag);
    ClearInputChangeDiscon();
    AdjustNextPrintTime(system, t, interval, nextPrintTime, uround);
    if (!isstabrun()) {
        const bool unreported = located && TakeUnreportedDisconMessage(run) && !refound;
        if (first || outputAtDiscontinuities) {
            if (monitorMode != 2 && unreported) PrintLastDisconMessage(stdout);
            Output(system, t, y, derivatives);
            if (first)
                AdvanceByInterval(GetLsodaRun(system), nextPrintTime, *interval);
            else if (unreported)
                LogLastDisconMessage();
        } else if (unreported) {
            LogLastDisconMessage();
        }
    }
    const double tol = 2.0 * uround * (t >= 0 ? t + 1.0 : 1.0 - t);
    if (t - *nextPrintTime >= tol) AdvanceByInterval(GetLsodaRun(system), nextPrintTime, *interval);
    for (int i = 0; i < n; ++i) {
        marks[i] = 1;
        derivatives[i] = 0.0;
    }
}

}  // namespace

extern "C" {

LsodaRun* GetLsodaRun(ZYRSystem* system)
{
    if (!system || system->solverRunKind != ZYR_SOLVER_RUN_LSODA) return nullptr;
    return static_cast<LsodaRun*>(system->solverRun);
}

void FreeLsodaRun(ZYRSystem* system)
{
    LsodaRun* run = GetLsodaRun(system);
    if (!run) return;
    std::free(run->acor);
    std::free(run->savf);
    std::free(run->ewt);
    std::free(run->marks);
    std::free(run->atol);
    std::free(run->rtol);
    std::free(run->yp);
    std::free(run->jacbuf);
    std::free(run->ysafe);
    std::free(run->columnWork);
    std::free(run->common);
    FreeSparseMatrix(run->jac);
    std::free(run);
    system->solverRun = nullptr;
    system->solverRunKind = ZYR_SOLVER_RUN_NONE;
    system->releaseSolverRun = nullptr;
}

void RestartOde(ZYRSystem* system, int* itol, int* kind, int64_t* ndisc, int* marks, int first,
                int outputAtDiscontinuities, int n, double t, double* y, double* interval, double* nextPrintTime,
                double* derivatives, double uround, int monitorMode, int notCounted)
{
    RestartRun(system, itol, kind, ndisc, marks, first, outputAtDiscontinuities, n, t, y, interval, nextPrintTime,
               derivatives, uround, monitorMode, notCounted, true);
}

int Integrate(ZYRSystem* system, double t, double)
{
    SImOptions* o = system->options;
    // A maximum step of 0 would stall the run and a negative one would run it backwards.
    if (!(o->maximumStep > 0.0)) {
        FPrintMessage(stderr, "\n\nThe maximum step size %g is not positive.\n", o->maximumStep);
        FPrintMessage(stderr, "A variable-step run needs a positive maximum step.\n\n");
        return 0;
    }
    if (!system->explicitSolverWork || system->explicitStates != system->unknowns) {
        FPrintMessage(stderr, "\n\nThe variable-step integrator needs an explicit model.\n\n");
        return 0;
    }
    LsodaRun* run = GetLsodaRun(system);
    if (!run) run = CreateRun(system);
    const int n = run->n;
    GetStateTolerances(system, run->atol, run->rtol, n);
    run->flag = 0;
    run->nextPrintTime = t;
    run->printOrigin = t;
    run->printStep = 0.0;
    run->nsteps = 0;
    run->callerSteps = 0;
    run->restartRequest = 0;
    run->reportedMessageTime = 0.0;
    run->reportedMessageSlot = -1;
    run->locatedRestartPending = 0;
    run->restartedAheadTime = std::numeric_limits<double>::quiet_NaN();
    GetStatisticsCounters(system, &run->ndisc, &run->adams, &run->bdf, &run->hmaxUsed, &run->hminUsed);
    ResetRunStatistics(system);
    *run->hmaxUsed = -1e30;
    *run->hminUsed = 1e30;
    for (int i = 0; i < 12; ++i) run->adams[i] = 0;
    for (int i = 0; i < 5; ++i) run->bdf[i] = 0;
    *run->ndisc = -1;
    UpdateCommInterval(system);
    run->common->npanicsteps = 100;
    run->common->jacbuf = run->jacbuf;
    run->common->ysafe = run->ysafe;
    MeasureCpuTime(0);
    WarnOfTimeResolution(o, t);
    double interval = o->printInterval;
    RestartOde(system, &run->itol, &run->flag, run->ndisc, run->marks, 1, o->outputAtDiscontinuities, n, t,
               system->states, &interval, &run->nextPrintTime, run->yp, run->uround, o->monitorMode, 0);
    run->finalTime = o->finalTime;
    run->started = 1;
    if (!isstabrun()) return 1;
    if (StabilizingStart(system, run, t)) return 1;
    // a failed start is no start: a later step does not run on from its point
    run->started = 0;
    return 0;
}

}  // extern "C"

namespace zyr::runtime {

int IntegrateStepTo(ZYRSystem* system, double t, double tout, double* reached)
{
    if (reached) *reached = tout;
    LsodaRun* run = GetLsodaRun(system);
    if (!run || !run->started) {
        // A run reinitialised without a new start: start it here, as the fixed-step road does its
        // first-call work, with the run type of the options when nothing has set it yet.
        SetRunTypeUnlessSet(static_cast<unsigned>(system->options->runType));
        if (!Integrate(system, t, t)) return 0;
        run = GetLsodaRun(system);
    }
    SImOptions* o = system->options;
    // A maximum step of 0 would stall the step and a negative one would run it backwards.
    if (!(o->maximumStep > 0.0)) {
        FPrintMessage(stderr, "\n\nThe maximum step size %g is not positive.\n\n", o->maximumStep);
        return 0;
    }
    if (isforcedlastinterval() || tout >= o->finalTime) system->inputsChanged = 1;
    SetSmoothAsSharp(&system->inputsChanged);
    double h = GetCommInterval();
    int istate = 1;
    const double tcrit = run->finalTime + h;
    int kind = 1;
    const int n = run->n;
    double* y = system->states;
    // The restart of a call is that of a located discontinuity only when the last call ended at
    // one and left its restart to this call; otherwise the communication time causes it, and it
    // neither names a discontinuity nor counts one (the count of the run statistics grew with
    // every call: 12 for the 2 of 1 s in steps of 0.1 s).
    if (!run->restartRequest) {
        const bool located = run->locatedRestartPending != 0;
        RestartRun(system, &run->itol, &kind, run->ndisc, run->marks, 0, o->outputAtDiscontinuities, n, t, y, &h,
                   &run->nextPrintTime, run->yp, run->uround, o->monitorMode, located ? 0 : 1, located);
    }
    run->locatedRestartPending = 0;
    LsodaProblem problem{system,
                         run->jac,
                         n,
                         tcrit,
                         run->itol,
                         run->rtol,
                         run->atol,
                         h,
                         o->outputAtDiscontinuities,
                         o->maximumStep,
                         o->stateModificationCheck,
                         GetInitialTimeStep(system)};
    LsodaVectors vectors{system->explicitSolverWork, run->yp, run->acor, run->ewt, run->savf, run->marks};
    LsodaCounters counters{run->adams,    run->bdf,      &run->nsteps,        &run->callerSteps,
                           run->hminUsed, run->hmaxUsed, &run->methodRequest, &run->stepDone};
    // A request for a time not after t takes no step and writes no record.
    const bool advancing = tout > t;
    while (tout > t && !system->stopRequest) {
        if (IsSlaveMode() && Cfd1dUpdateRequested()) {
            if (system->slaveResultsFlush) system->slaveResultsFlush(system);
            SaveSnapshotOde(system, t);
            Cfd1dClearUpdate();
        }
        kind = 1;
        // A print time beyond the final time, or one that only the rounding of the times puts
        // before it, is the final time's: the run's last record lies at the final time itself.
        // Once the final time is reached (a host that steps past it), the print times go on on
        // their grid: pulled back to the final time, the same record would be written for ever.
        const double endSlack = zyr::runtime::TimeRoundingSlack(run->printOrigin, run->finalTime, h);
        const bool finalAhead =
            run->finalTime - t > 2.0 * run->uround * std::fmax(std::fabs(t), std::fabs(run->finalTime));
        if (finalAhead && (run->nextPrintTime > run->finalTime || run->finalTime - run->nextPrintTime <= endSlack))
            run->nextPrintTime = run->finalTime;
        if (run->restartRequest) {
            istate = 2;
            t = run->restartTime;
            run->restartRequest = 0;
        }
        // The integrator returns at its output time. When the next print time lies beyond the
        // requested time, it is asked for the requested time itself and makes no output there.
        // Otherwise its outputs stop at the requested time: a discontinuity that its last step
        // finds beyond tout writes no record past tout (the print times there come again in the
        // next call).
        const bool capped = run->nextPrintTime > tout - PrintTimeSlackAt(run, tout, h);
        // A requested time that the integrator cannot tell from t (a restart found a discontinuity
        // just before it): no step is taken, the states hold at tout. The integrator would take
        // tout for an output time and write a record there, and the print time that follows would
        // get a second one.
        if (capped && 2.0 * run->uround * std::fmax(std::fabs(t), std::fabs(tout)) > tout - t) {
            TakeSamplesWithoutAStep(system, run, t, tout, y);
            t = tout;
            int flag = 1;
            system->modelEvaluate(system, t, y, run->yp, nullptr, &flag);
            continue;
        }
        // A print time that the integrator, starting afresh at t, cannot tell from t is written
        // here, with the states at t, and the next one is counted on the grid: the integrator
        // would write it and add an interval to it itself, to a print time past the final time
        // or the requested time, which it would then integrate to.
        if (istate == 1 && !capped &&
            2.0 * run->uround * std::fmax(std::fabs(t), std::fabs(run->nextPrintTime)) > run->nextPrintTime - t) {
            Output(system, run->nextPrintTime, y, run->yp);
            AdvanceByInterval(run, &run->nextPrintTime, h);
            continue;
        }
        double target = tout;
        double* toutArg = capped ? &target : &run->nextPrintTime;
        const double printTimeBefore = run->nextPrintTime;
        problem.comm = h;
        problem.tcrit = capped ? tout - 8.0 * run->uround * (1.0 + std::fabs(tout)) : std::fmin(tcrit, tout);
        run->flag = 1;
        LsodaCall call{y, &t, toutArg, tout, &istate, &run->flag, &run->restartRequest, &run->restartTime};
        lsoda(&problem, &vectors, &counters, &call, run->common);
        if (ALA_IsActive()) ALA_FlushJobs();
        if (istate < 0) return 0;
        kind = run->flag;
        const bool backToTout = kind == 4 && t > tout && !run->restartRequest;
        if (backToTout) {
            // The step that found the discontinuity ended beyond tout, and so does its restart
            // point. The run stops at tout instead: the states come from the step's interpolation
            // polynomial, which holds up to the discontinuity, and the next call starts there
            // with a restart and finds the discontinuity again. Keeping the states of the restart
            // point would integrate the stretch from tout to it a second time.
            BackToRequestedTime(run, system->explicitSolverWork, tout, y);
            const bool atTout = t - tout <= 2.0 * run->uround * (1.0 + std::fabs(tout));
            const double locatedTime = t;
            t = tout;
            if (!capped) run->nextPrintTime = FirstPrintTimeAfter(run, printTimeBefore, h, tout);
            if (atTout) {
                // The discontinuity lies at tout itself, a time event at the communication time
                // (a sample): the restart is made now, so that the states and outputs at tout are
                // those after the event, as a host's solver gives them at a sample hit. The next
                // call's restart at tout then finds nothing more to do.
                const double keptPrint = run->nextPrintTime;
                const double keptH = h;
                int restartKind = 1;
                RestartOde(system, &run->itol, &restartKind, run->ndisc, run->marks, 0, o->outputAtDiscontinuities, n,
                           t, y, &h, &run->nextPrintTime, run->yp, run->uround, o->monitorMode, 0);
                run->restartedAheadTime = locatedTime;
                if (keptPrint > t && h == keptH) run->nextPrintTime = keptPrint;
            }
        }
        if (kind == 1) {
            bool evaluated = false;
            if (!capped && t >= run->nextPrintTime) {
                // A print time that the integrator's replay of a step wrote before a sample inside
                // the step has its record: written again here it would hold the values after the
                // sample.
                if (system->lastOutputTime != t) {
                    Output(system, t, y, run->yp);
                    // A record written at t evaluated the model there; with the results off nothing did.
                    evaluated = system->lastOutputTime == t;
                }
                AdvanceByInterval(run, &run->nextPrintTime, h);
            }
            if (t >= tout && !evaluated) {
                // The integrator's last evaluation lies at the end of its step, beyond tout: the
                // model's working values and outputs are brought to the state at tout.
                int flag = 1;
                system->modelEvaluate(system, t, y, run->yp, nullptr, &flag);
            }
            continue;
        }
        if (kind == 4) {
            const double keptPrint = run->nextPrintTime;
            const double keptH = h;
            if (t >= tout) {
                // (States taken back to tout have not been evaluated there yet.)
                const bool evaluate = !o->outputAtDiscontinuities || backToTout;
                if (evaluate) {
                    int flag = 1;
                    system->modelEvaluate(system, t, y, run->yp, nullptr, &flag);
                }
                if (!run->restartRequest) RecordPrintTimeAtTout(system, run, t, y, h);
                // The final record is written once: unless one lies at the final time already.
                // (Kept out whenever a record lay within h/2 before it, it was lost after a
                // print time that falls just short of the final time.)
                if (evaluate && t >= run->finalTime && run->finalTime - system->lastOutputTime > endSlack)
                    Output(system, t, y, run->yp);
                for (int i = 0; i < n; ++i) system->derivatives[i] = run->yp[i];
                if (!run->restartRequest) {
                    // (States taken back to tout lie before the discontinuity, or have had its
                    // restart at tout already.)
                    run->locatedRestartPending = backToTout ? 0 : 1;
                    return 1;
                }
            }
            RestartOde(system, &run->itol, &kind, run->ndisc, run->marks, 0, o->outputAtDiscontinuities, n, t, y, &h,
                       &run->nextPrintTime, run->yp, run->uround, o->monitorMode, run->restartRequest);
            if (!run->restartRequest) istate = 1;
            if (keptPrint > t && h == keptH) run->nextPrintTime = keptPrint;
            // The coupling partner's stop ends the step here, at the restart: it leaves the loop
            // as a stop request does, so that the time reached is reported with the states'.
            if (Cfd1dStopRequested()) break;
            continue;
        }
        if (!system->stopRequest) {
            FPrintMessage(stderr, "Illegal return from lsoda\n");
            ExitSimulation(1);
        }
    }
    if (advancing && t >= tout && !system->stopRequest && !run->restartRequest)
        RecordPrintTimeAtTout(system, run, t, y, h);
    // A stop request (the system's or the coupling partner's) ended the step before tout: the
    // states are those of the integrator's time.
    if (reached && t < tout) *reached = t;
    return 1;
}

}  // namespace zyr::runtime

extern "C" {

int IntegrateStep(ZYRSystem* system, double t, double tout)
{
    return zyr::runtime::IntegrateStepTo(system, t, tout, nullptr);
}

double GetOdeNextOutputTime(ZYRSystem* system)
{
    LsodaRun* run = GetLsodaRun(system);
    return run ? run->nextPrintTime : 1e-30;
}

void SetOdeNextOutputTime(ZYRSystem* system, double t)
{
    if (LsodaRun* run = GetLsodaRun(system)) run->nextPrintTime = t;
}

void SetOdeFinalTime(ZYRSystem* system, double t)
{
    if (LsodaRun* run = GetLsodaRun(system)) run->finalTime = t;
}

void SetOdeValue(ZYRSystem* system, double value)
{
    if (LsodaRun* run = GetLsodaRun(system)) run->storedValue = value;
}

void SaveSnapshotOde(ZYRSystem* system, double t)
{
    // A missing snapshot is made first: saving into none would write through a null pointer.
    CreateSystemSnapshot(system);
    SaveSnapshot(system, t, GetOdeNextOutputTime(system));
}

double RestoreSnapshotOde(ZYRSystem* system)
{
    // Without a snapshot there is nothing to restore: the solver's next output time stays as it
    // is, so that the print times still to come are neither repeated nor skipped.
    if (!system || !system->snapshot) return 1e-30;
    SetOdeNextOutputTime(system, RestoreSnapshot(system));
    return system->snapshot->time;
}

}  // extern "C"
