// The DAE run drivers (see dae_driver.h).
//
// Both integrators are asked for min(next print time, tout) with tout as their stop time, so an
// interval end off the print grid is reached and outputs are written at print times only. The
// work arrays are sized from the lengths the integrators are told.
#include "run/dae_driver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "core/time_grid.h"
#include "linear_analysis/ala.h"
#include "linear_analysis/implicit_jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "numerics/linalg/sparse_matrix.h"
#include "run/cfd1d_coupling.h"
#include "run/daskr_options.h"
#include "run/perf_log.h"
#include "run/realtime.h"
#include "run/run_statistics.h"
#include "run/sim_tolerances.h"
#include "run/start_search.h"
#include "solvers/daskr/daskr.h"
#include "solvers/dassl/dassl.h"
#include "solvers/sparse/ilu_precond.h"

struct DAESolver {
    double span = 0.0;
    double tstart = 0.0;
    double tnext = 0.0;
    double printOrigin = 0.0;  // origin of the grid of print times that tnext follows
    double ttol = 1e30;
    double tmark = -1e30;
    double* hmaxused = nullptr;
    double* hminused = nullptr;
    int info[21] = {};
    int lrw = 0;
    int liw = 0;
    int64_t* ndisc = nullptr;
    int64_t* bdfcount = nullptr;
    int64_t* adamscount = nullptr;
    std::vector<int> iwork;
    std::vector<int> ipar;
    int nrt[1] = {0};
    double tfinal = 0.0;
    SparseMatrix* jac = nullptr;
    std::vector<double> rwork;
    std::vector<double> rpar;
    std::vector<double> yleft, ypleft;
    std::vector<double> delta, lockedDelta;  // the residuals at tout before a record there
    std::vector<double> atol, rtol;
    std::vector<int> noMarks;  // the zero marks handed on when the caller passes none
    int n = 0;
    bool started = false;  // the integrator has been called in this run
    // statistics storage when the run layer keeps none
    double ownHmax = -1e30, ownHmin = 1e30;
    int64_t ownNdisc = 0, ownBdf[5] = {}, ownAdams[12] = {};
};

namespace {

void Release(ZYRSystem* system) { FreeDAESolver(system); }

DAESolver* Hang(ZYRSystem* s, int n)
{
    DAESolver* d = GetDAESolver(s);
    if (d && d->n == n) return d;
    // A run of another size gets a record of its own: the arrays and the matrix of the earlier
    // run are sized for its n, and the new run would work past their ends.
    if (d) FreeDAESolver(s);
    d = new (std::nothrow) DAESolver;
    if (!d) FatalAllocError("DIntegrate");
    d->n = n;
    s->solverRun = d;
    s->solverRunKind = ZYR_SOLVER_RUN_DAE;
    s->releaseSolverRun = Release;
    return d;
}

// Makes the arrays that are still missing (the run reuses them).
void Allocate(DAESolver* d, int n, int iworkLength, const char* routine)
{
    try {
        if (d->rwork.empty()) d->rwork.assign(40, 0.0);
        if (d->iwork.empty()) d->iwork.assign(static_cast<size_t>(iworkLength), 0);
        if (d->rpar.empty()) d->rpar.assign(4, 0.0);
        if (d->ipar.empty()) d->ipar.assign(30, 0);
        if (d->yleft.empty()) {
            d->yleft.assign(static_cast<size_t>(n), 0.0);
            d->ypleft.assign(static_cast<size_t>(n), 0.0);
        }
        if (d->delta.size() != static_cast<size_t>(n)) {
            d->delta.assign(static_cast<size_t>(n), 0.0);
            d->lockedDelta.assign(static_cast<size_t>(n), 0.0);
        }
        if (d->noMarks.size() != static_cast<size_t>(n)) d->noMarks.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        FatalAllocError(routine);
    }
    if (!d->jac) d->jac = GetSparseMatrixPtr(n, n, UseSparseMatrix());
}

// Sizes the work arrays to the lengths the integrators are told: those passed, and at least
// what the dense direct method needs (a caller's short length, passed on, refused the run).
void FitWork(DAESolver* d, int n)
{
    DaeDirectWorkLengths(n, &d->lrw, &d->liw);
    try {
        if (static_cast<int>(d->rwork.size()) < d->lrw) d->rwork.resize(static_cast<size_t>(d->lrw), 0.0);
        if (static_cast<int>(d->iwork.size()) < d->liw) d->iwork.resize(static_cast<size_t>(d->liw), 0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("DIntegrateStep");
    }
}

void Statistics(ZYRSystem* s, DAESolver* d)
{
    d->ndisc = &d->ownNdisc;
    d->adamscount = d->ownAdams;
    d->bdfcount = d->ownBdf;
    d->hmaxused = &d->ownHmax;
    d->hminused = &d->ownHmin;
    if (s->statistics) {
        GetStatisticsCounters(s, &d->ndisc, &d->adamscount, &d->bdfcount, &d->hmaxused, &d->hminused);
        ResetRunStatistics(s);
    }
}

void Output(ZYRSystem* s, double t, double* y, double* yp)
{
    int flag = 1;
    if (s->outputAfterStep) s->outputAfterStep(s, t, y, yp, &flag);
}

// Whether a free evaluation at (t, y, y') changes the residual that a locked one gives there: it
// took a sample or passed a time event due at t (the free evaluation stays in force).
bool FreeEvaluationChangesTheModel(ZYRSystem* s, DAESolver* d, double t, double* y, double* yp)
{
    int flag = 1;
    s->residual(s, t, y, yp, d->lockedDelta.data(), &flag);
    flag = 0;
    s->residual(s, t, y, yp, d->delta.data(), &flag);
    return std::memcmp(d->delta.data(), d->lockedDelta.data(), d->delta.size() * sizeof(double)) != 0;
}

// The start's search at t (RunStartSearch): myaini's result; *goesOn false when a stabilizing
// start found no steady state (the run fails there).
int Consistent(ZYRSystem* s, DAESolver* d, int ne, double t, double* y, double* yp, int n, int modebits, int lockmode,
               int* algflags, int firstRun, bool* goesOn = nullptr)
{
    d->ttol = 4.0 * s->unitRoundoff * std::fmax(std::fabs(d->tnext), std::fabs(t));
    d->iwork[3] = 2;
    zyr::runtime::StartSearch search;
    search.matrix = d->jac;
    search.ne = ne;
    search.t = t;
    search.y = y;
    search.yp = yp;
    search.n = n;
    search.rwork = d->rwork.data();
    search.iwork = d->iwork.data();
    search.uround = unitroundoff();
    search.rtol = d->rtol.data();
    search.atol = d->atol.data();
    search.span = d->span;
    search.accepted = d->bdfcount;
    search.algebraic = algflags ? algflags : d->noMarks.data();
    search.rejected = &d->info[20];
    search.discontinuities = d->ndisc;
    search.modeBits = modebits;
    search.lockedMode = lockmode;
    search.firstRun = firstRun;
    int result = 0;
    SuppressDisconMessages();
    const bool holds = zyr::runtime::RunStartSearch(s, search, &result);
    AllowDisconMessages();
    if (goesOn) *goesOn = holds;
    return result;
}

}  // namespace

extern "C" {

void DaeDirectWorkLengths(int n, int* lrw, int* liw)
{
    const char* problem = nullptr;
    const int64_t wide = static_cast<int64_t>(n);
    const int64_t real = 40 + 9 * wide + wide * wide;
    if (n < 1)
        problem = "it needs at least one equation";
    else if (real > INT_MAX)
        problem = "its work arrays would be longer than the largest array length";
    if (problem) {
        const std::string text =
            "The direct DAE solver cannot work on " + std::to_string(n) + " equations: " + problem + ".";
        FatalError(text.c_str());
        ExitSimulation(1);  // a fatal-message hook may return
    }
    *lrw = std::max(*lrw, static_cast<int>(real));
    *liw = std::max(*liw, n + 40);
}

DAESolver* GetDAESolver(ZYRSystem* system)
{
    if (!system || system->solverRunKind != ZYR_SOLVER_RUN_DAE) return nullptr;
    return static_cast<DAESolver*>(system->solverRun);
}

void FreeDAESolver(ZYRSystem* system)
{
    DAESolver* d = GetDAESolver(system);
    if (!d) return;
    FreeSparseMatrix(d->jac);
    delete d;
    system->solverRun = nullptr;
    system->solverRunKind = ZYR_SOLVER_RUN_NONE;
    system->releaseSolverRun = nullptr;
}

int DIntegrate(ZYRSystem* system, int ne, double t, double tout, double, double* y, double* yprime, double hmax, int n,
               int, int, int, int, int liw, int lrw, int, int modebits, int, int lockmode, int* algflags)
{
    // The size is checked before the record and its arrays are made for it.
    int directLrw = 0, directLiw = 0;
    DaeDirectWorkLengths(n, &directLrw, &directLiw);
    // A start or end that is not finite, or a span between them beyond the largest double, gives
    // no consistent start (the derivative solve steps by a thousandth of the span) and no time to
    // integrate to.
    if (!std::isfinite(tout - t)) {
        FPrintMessage(stderr, "DIntegrate> the span from t=%g to tout=%g must be finite.\n", t, tout);
        return 0;
    }
    ALA_Suspend();
    DAESolver* d = Hang(system, n);
    Allocate(d, n, n + 40, "DIntegrate");
    try {
        d->atol.assign(static_cast<size_t>(n), 0.0);
        d->rtol.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("DIntegrate");
    }
    GetStateTolerances(system, d->atol.data(), d->rtol.data(), n);
    UpdateCommInterval(system);
    d->tnext = d->tstart = t;
    d->lrw = lrw;
    d->liw = liw;
    Statistics(system, d);
    d->adamscount[0] = -1;
    for (int i = 0; i < 5; ++i) d->bdfcount[i] = 0;
    *d->ndisc = 0;
    *d->hminused = 1e30;
    *d->hmaxused = -1e30;
    d->ttol = 1e30;
    d->tmark = -1e30;
    for (int i = 0; i < 15; ++i) d->info[i] = 0;
    d->tfinal = GetFinalTime();
    d->span = tout - t;
    d->started = false;

    if (n < 2 && IsIterativeMethod()) {
        SetIterativeMethod(0);
        FPrintMessage(stderr, "Iterative methods can only be used with more than 2 state variables\n");
        FPrintMessage(stderr, "An automatic switch to direct algorithm has been processed.\n");
    }
    if (IsIterativeMethod()) {
        int lr = 0, li = 0;
        InitDaskrOptions(d->ipar.data(), d->rpar.data(), d->info, d->rwork.data(), d->iwork.data(), &lr, &li, n);
        const int lenwp = d->iwork[26], leniwp = d->iwork[27];
        d->lrw = std::max(d->lrw, lr);
        d->liw = std::max(d->liw, li);
        try {
            d->rwork.assign(static_cast<size_t>(d->lrw), 0.0);
            d->iwork.assign(static_cast<size_t>(d->liw), 0);
        } catch (const std::bad_alloc&) {
            FatalAllocError("DIntegrate");
        }
        d->iwork[26] = lenwp;
        d->iwork[27] = leniwp;
        InitDaskrWork(d->iwork.data(), d->rwork.data(), d->info, algflags, n, ne);
    } else {
        d->info[6] = 1;
    }
    FitWork(d, n);
    d->iwork[3] = 2;
    MeasureCpuTime(0);
    SetInitPhase();
    // The consistent start clears the stabilizing flag when it ends: ask before.
    const bool stabilizing = isstabrun() != 0;
    bool goesOn = true;
    const int result = Consistent(system, d, ne, t, y, yprime, n, modebits, lockmode, algflags, 1, &goesOn);
    if (!goesOn) {
        // no steady state: the run fails, with no record from the failed point
        ALA_Resume();
        return 0;
    }
    double comm = GetCommInterval();
    Output(system, t, y, yprime);
    SetInitPassed();
    if (stabilizing) {
        if (result != 0) {
            FPrintMessage(stderr, "Warning stabilizing run may have been unsuccessful.\n");
            FPrintMessage(stderr, "Examine results carefully!\n\n");
        }
        if (LAIsActive() && LANextTime(t) == t) WriteImplicitJacobianFile(system, n, t, y, yprime);
        d->iwork[13] = d->iwork[14] = 0;
    }
    d->rwork[1] = hmax;
    d->printOrigin = d->tnext;
    d->tnext = zyr::runtime::NextPrintTimeOnGrid(&d->printOrigin, comm, d->tnext);
    ALA_Resume();
    return 1;
}

}  // extern "C"

namespace zyr::runtime {

int DIntegrateStepTo(ZYRSystem* system, int ne, double t, double tout, double* comm, double* y, double* yprime,
                     double hmax, int n, int everystep, int modebits, int discprint, int lockmode, int consistent,
                     int* algflags, int* stop, double* reached)
{
    if (reached) *reached = t;
    const double requested = tout;
    DAESolver* d = GetDAESolver(system);
    if (!d) {
        FPrintMessage(stderr, "DIntegrateStep> no DAE run on this system: DIntegrate starts one.\n");
        return 0;
    }
    // A NaN time fails every comparison of the loop below, which would end at once and report
    // success for a run never made.
    if (std::isnan(t) || std::isnan(tout)) {
        FPrintMessage(stderr, "DIntegrateStep> the times t=%g and tout=%g must be numbers.\n", t, tout);
        return 0;
    }
    if (n != d->n) {
        FPrintMessage(
            stderr, "DIntegrateStep> %d unknowns for a run started with %d: DIntegrate starts a run of another size.\n",
            n, d->n);
        return 0;
    }
    Allocate(d, n, n + 21, "DIntegrateStep");
    if (d->atol.empty()) {
        try {
            d->atol.assign(static_cast<size_t>(n), 0.0);
            d->rtol.assign(static_cast<size_t>(n), 0.0);
        } catch (const std::bad_alloc&) {
            FatalAllocError("DIntegrateStep");
        }
        FPrintMessage(stderr, "DIntegrateStep> solver->atol=NULL\n");
    }
    FitWork(d, n);
    const double uround = unitroundoff();
    double interval = comm ? *comm : GetCommInterval();
    AdjustNextPrintTime(system, t, &interval, &d->tnext, uround);
    if (comm) *comm = interval;
    d->rwork[1] = hmax;
    if (consistent) {
        if (Consistent(system, d, ne, t, y, yprime, n, modebits, lockmode, algflags, 0) != 0) {
            FPrintMessage(stderr, "Warning consistent starting values run may have been unsuccessful.\n");
            FPrintMessage(stderr, "Examine results carefully!\n\n");
        }
        d->info[0] = 0;
        d->rwork[1] = hmax;
    } else {
        // A continuation (info[0] = 1) of an integrator never called would step from history it
        // has not set up: a run whose integrator has not been called yet starts it.
        d->info[0] = d->started ? 1 : 0;
    }
    const bool iterative = IsIterativeMethod() != 0;
    int idid = 0;
    double tleft = 0.0;
    while (isdynrun() && tout > t && !(stop && *stop)) {
        if (IsSlaveMode() && Cfd1dUpdateRequested()) {
            if (system->slaveResultsFlush) system->slaveResultsFlush(system);
            SaveSnapshotDae(system, t);
            Cfd1dClearUpdate();
        }
        d->tnext = std::min(d->tnext, d->tfinal);
        d->tnext = std::max(d->tnext, t);
        tout = std::min(tout, d->tfinal);
        // A tout clamped at or below t would call the integrator for nothing on every turn, for ever.
        if (!(tout > t)) break;
        // The integrator is asked for the next print time or the interval end, whichever comes
        // first; the interval end is its stop time.
        double target = std::min(d->tnext, tout);
        const bool atPrintTime = target == d->tnext;
        if (atPrintTime && !(target > t)) {
            // A print time due at t (one set back to t by the caller) is written here, as the
            // direct road's integrator answers a call for it; the iterative one refuses an output
            // time equal to t, which ended the run.
            Output(system, t, y, yprime);
            const double next = zyr::runtime::NextPrintTimeOnGrid(&d->printOrigin, interval, d->tnext);
            if (!(next > t)) {
                FPrintMessage(stderr, "The print interval %g is below the resolution of the time %g.\n", interval, t);
                return 0;
            }
            d->tnext = next;
            continue;
        }
        d->info[3] = 1;
        d->rwork[0] = tout;
        int nn = n;
        if (iterative) {
            int lrw = static_cast<int>(d->rwork.size()), liw = static_cast<int>(d->iwork.size());
            DASKR(system, &nn, &t, y, yprime, &target, d->info, d->rtol.data(), d->atol.data(), &idid, d->rwork.data(),
                  &lrw, d->iwork.data(), &liw, d->rpar.data(), d->ipar.data(), nullptr, DJPSOL, DAERootNone, d->nrt,
                  d->nrt, d->hminused, d->hmaxused, d->bdfcount, &tleft, d->yleft.data(), d->ypleft.data());
        } else {
            int lrw = static_cast<int>(d->rwork.size()), liw = static_cast<int>(d->iwork.size());
            int* flags = algflags ? algflags : d->noMarks.data();
            ddassl(system, d->jac, &nn, &t, y, yprime, &target, d->info, d->rtol.data(), d->atol.data(), &idid,
                   d->rwork.data(), &lrw, d->iwork.data(), &liw, d->hminused, d->hmaxused, d->bdfcount, flags, &tleft,
                   d->yleft.data(), d->ypleft.data());
        }
        // A sample inside a step makes the integrator write the print times before it and move
        // its output time on to the next one due: the driver's next print time follows it, or
        // it would trail by the times written there, be clamped up to t and write t again (or
        // an interval end off the grid).
        if (atPrintTime && target > d->tnext) d->tnext = target;
        // An integrator that returned without starting (tout or tstop within rounding of t)
        // leaves info[0] at 0: continuing would step from an earlier integration's history.
        if (d->info[0] != 0) d->info[0] = 1;
        d->started = d->info[0] != 0;
        if (ALA_IsActive()) ALA_FlushJobs();
        if (idid == 4) {
            ClearInputChangeDiscon();
            d->info[0] = 0;
            d->started = false;
            *d->ndisc += 1;
            if (everystep) {
                Output(system, tleft, d->yleft.data(), d->ypleft.data());
                if (discprint != 2) PrintLastDisconMessage(stdout);
            }
            LogLastDisconMessage();
            // The restart is made at a discontinuity at tout too: the states and the record
            // there are those after it, and the next call starts from them rather than from the
            // history before the discontinuity.
            if (tout >= t) {
                Consistent(system, d, ne, t, y, yprime, n, modebits, lockmode, algflags, 0);
                AdjustNextPrintTime(system, t, &interval, &d->tnext, uround);
                if (comm) *comm = interval;
                // A restart just before a print time writes one record there, not a second one
                // at the same time for everystep or the start time.
                if (interval * 1e-6 > d->tnext - t) {
                    Output(system, t, y, yprime);
                    d->tnext = zyr::runtime::NextPrintTimeOnGrid(&d->printOrigin, interval, d->tnext);
                } else if (everystep || t == d->tstart) {
                    Output(system, t, y, yprime);
                }
                d->rwork[1] = hmax;
                // The coupling partner's stop ends the step here, at the restart: it leaves the
                // loop as the stop flag does, so that the time reached is reported with the states.
                if (Cfd1dStopRequested()) break;
            }
        } else if (idid == 3 || idid == 2) {
            // The print time that lies a few doubles past the requested time (the grid is stretched
            // by 10 epsilon per interval) is tout's own and is recorded at tout: left to the next
            // step, it was lost when none came (the host ended the run there).
            const bool printTimeAtTout =
                !atPrintTime && t >= tout &&
                std::fabs(d->tnext - t) <= zyr::runtime::PrintTimeSlack(d->tnext, d->printOrigin, t, interval);
            if ((atPrintTime && t >= d->tnext) || printTimeAtTout) {
                // The record at the requested time holds the samples due there: a free evaluation
                // takes them first, as on the variable-step road (the integrator stopped at tout
                // without passing its time events, and the record held the sample before them).
                // One that changed the model restarts the integrator from a consistent point
                // there, as a located event does, so that the record and the next step see the
                // algebraic unknowns that follow the sample.
                if (t >= tout && FreeEvaluationChangesTheModel(system, d, t, y, yprime)) {
                    d->info[0] = 0;
                    d->started = false;
                    *d->ndisc += 1;
                    Consistent(system, d, ne, t, y, yprime, n, modebits, lockmode, algflags, 0);
                    d->rwork[1] = hmax;
                }
                Output(system, t, y, yprime);
                d->tnext = zyr::runtime::NextPrintTimeOnGrid(&d->printOrigin, interval, d->tnext);
            } else if (everystep) {
                Output(system, t, y, yprime);
            }
        } else if (idid == 1 || idid == -1) {
            if (idid == 1 && everystep) Output(system, t, y, yprime);
        } else if (!system->stopRequest) {
            FPrintMessage(stderr, "Did not complete the solution\n");
            WritePerfStepControl(system);
            WritePerfDiscon(system);
            ClosePerfFile(system);
            return 0;
        }
    }
    // A stop (the flag or the coupling partner's), the final time or the end of the dynamic run
    // ended the step before tout: the states are those of the integrator's time.
    if (reached) *reached = t < requested ? t : requested;
    return 1;
}

}  // namespace zyr::runtime

extern "C" {

int DIntegrateStep(ZYRSystem* system, int ne, double t, double tout, double* comm, double* y, double* yprime,
                   double hmax, int n, int, int, int, int everystep, int, int, int, int modebits, int discprint,
                   int lockmode, int consistent, int* algflags, int* stop)
{
    return zyr::runtime::DIntegrateStepTo(system, ne, t, tout, comm, y, yprime, hmax, n, everystep, modebits,
                                          discprint, lockmode, consistent, algflags, stop, nullptr);
}

double GetDAENextOutputTime(ZYRSystem* system)
{
    DAESolver* d = GetDAESolver(system);
    return d ? d->tnext : 1e-30;
}

void SetDAENextOutputTime(ZYRSystem* system, double t)
{
    if (DAESolver* d = GetDAESolver(system)) d->tnext = t;
}

void SetDAEFinalTime(ZYRSystem* system, double t)
{
    if (DAESolver* d = GetDAESolver(system)) d->tfinal = t;
}

int DAEDriverFlag(void) { return 1; }

int DAERootNone(int*, double*, double*, double*, int*, double*, double*, int*) { return 0; }

void SaveSnapshotDae(ZYRSystem* system, double t)
{
    // A missing snapshot is made first: saving into none would write through a null pointer.
    CreateSystemSnapshot(system);
    SaveSnapshot(system, t, GetDAENextOutputTime(system));
}

double RestoreSnapshotDae(ZYRSystem* system)
{
    // Without a snapshot there is nothing to restore: the solver's next output time stays as it
    // is, so that the print times still to come are neither repeated nor skipped.
    if (!system || !system->snapshot) return 1e-30;
    SetDAENextOutputTime(system, RestoreSnapshot(system));
    return system->snapshot->time;
}

}  // extern "C"
