// DaskrIntegrate (see daskr_integrate.h).
//
// The work arrays, the Jacobian matrix and the copies at discontinuities belong to the call (its
// DaskrDriverStore) and are sized for its n and lengths; a failed allocation stops the run with
// FatalAllocError. A communication interval that is not positive is refused before the loop.
#include "run/daskr_integrate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/discon_log.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/time_grid.h"
#include "linear_analysis/ala.h"
#include "linear_analysis/implicit_jacobian_file.h"
#include "linear_analysis/la_listed_times.h"
#include "numerics/linalg/sparse_matrix.h"
#include "run/dae_driver.h"
#include "run/daskr_options.h"
#include "run/realtime.h"
#include "run/run_statistics.h"
#include "run/sim_tolerances.h"
#include "run/start_search.h"
#include "solvers/daskr/daskr.h"
#include "solvers/dassl/dassl.h"
#include "solvers/sparse/ilu_precond.h"

namespace {

// The driver's store: the integrators' work arrays, the preconditioner's parameters, the root
// flag, the state flags, the copies of y and y' at a discontinuity and the Jacobian matrix. Each
// call makes its own, sized for its n and work lengths, and frees it when it returns. A store
// shared by every instance in the process, kept from one call to the next, would break two
// instances that run at once: each would size, fill and resize the other's work arrays and matrix
// in the middle of its integration.
struct DaskrDriverStore {
    std::vector<double> rwork, rpar, yret, ypret;
    std::vector<int> iwork, ipar, flags;
    int jroot[1] = {0};
    SparseMatrix* jac = nullptr;
    DaskrDriverStore() = default;
    DaskrDriverStore(const DaskrDriverStore&) = delete;
    DaskrDriverStore& operator=(const DaskrDriverStore&) = delete;
    ~DaskrDriverStore() { FreeSparseMatrix(jac); }
};

void Output(ZYRSystem* s, double t, double* y, double* yp)
{
    int flag = 1;
    if (s->outputAfterStep) s->outputAfterStep(s, t, y, yp, &flag);
}

}  // namespace

extern "C" {

int DaskrNoRoots(int*, double*, double*, double*, int*, double*, double*, int*) { return 0; }

int DaskrIntegrate(ZYRSystem* system, int nExplicit, double t0, double tend, double, double* y, double* yprime,
                   double hmax, int n, int* iwork, double uround, double* rtol, double* atol, int outputAtDiscontinuity,
                   int liw, int lrw, int, int option18, int messageMode, int option20, int* stateFlags)
{
    // A size whose work lengths (n squared for the direct method) an int cannot hold is refused
    // before anything is allocated; the iterative road's own lengths are checked by
    // InitDaskrOptions.
    if (!IsIterativeMethod() || n < 2) {
        int directLrw = 0, directLiw = 0;
        DaeDirectWorkLengths(n, &directLrw, &directLiw);
    }
    // A start or end that is not finite, or a span between them beyond the largest double:
    // nothing to integrate to (a NaN end fails every test of the loop, which would report success
    // for a run never made; an infinite one never ends; the consistent start steps by a
    // thousandth of the span).
    if (!std::isfinite(tend - t0)) {
        FPrintMessage(stderr, "DaskrIntegrate> the span from t0=%g to tend=%g must be finite.\n", t0, tend);
        return 0;
    }
    DaskrDriverStore w;
    int info[20] = {};
    const int callerLiw = liw;
    if (n < 2 && IsIterativeMethod()) {
        SetIterativeMethod(0);
        FPrintMessage(stderr, "Iterative methods can only be used with more than 2 state variables\n");
        FPrintMessage(stderr, "An automatic switch to direct algorithm has been processed.\n");
    }
    const bool iterative = IsIterativeMethod() != 0;
    try {
        w.rpar.assign(4, 0.0);
        w.ipar.assign(30, 0);
        // The iterative road's lengths are checked (and a size they cannot hold refused) before
        // anything of n is allocated.
        std::vector<double> r(40, 0.0);
        std::vector<int> i(40, 0);
        if (iterative) InitDaskrOptions(w.ipar.data(), w.rpar.data(), info, r.data(), i.data(), &lrw, &liw, n);
        w.yret.assign(static_cast<size_t>(n), 0.0);
        w.ypret.assign(static_cast<size_t>(n), 0.0);
        w.flags.assign(static_cast<size_t>(n), 0);
        if (stateFlags) std::copy(stateFlags, stateFlags + n, w.flags.begin());
        if (iterative) {
            w.rwork.assign(static_cast<size_t>(lrw), 0.0);
            w.iwork.assign(static_cast<size_t>(liw), 0);
            std::copy(r.begin(), r.end(), w.rwork.begin());
            std::copy(i.begin(), i.end(), w.iwork.begin());
            InitDaskrWork(w.iwork.data(), w.rwork.data(), info, w.flags.data(), n, nExplicit);
        } else {
            // The direct method works on an integer array of its own, at least n + 40 long, and
            // hands it to the caller's iwork at the end (as much as the caller's liw holds). The
            // caller's array is not worked on in place: its length may be below what the method
            // needs, and the method would then write past its end.
            DaeDirectWorkLengths(n, &lrw, &liw);
            w.rwork.assign(static_cast<size_t>(lrw), 0.0);
            w.iwork.assign(static_cast<size_t>(liw), 0);
            info[6] = 1;
            w.iwork[3] = 2;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("DaskrIntegrate");
    }
    w.jac = GetSparseMatrixPtr(n, n, UseSparseMatrix());
    if (!w.jac) FatalAllocError("DaskrIntegrate");

    int64_t ownNdisc = 0, ownAdams[12] = {}, ownBdf[5] = {};
    double ownHmax = -1e30, ownHmin = 1e30;
    int64_t* ndisc = &ownNdisc;
    int64_t* adams = ownAdams;
    int64_t* bdf = ownBdf;
    double* hmaxused = &ownHmax;
    double* hminused = &ownHmin;
    if (system->statistics) GetStatisticsCounters(system, &ndisc, &adams, &bdf, &hmaxused, &hminused);
    if (isfirstcall()) {
        *ndisc = 0;
        adams[0] = -1;
        for (int k = 0; k < 5; ++k) bdf[k] = 0;
        *hmaxused = -1e30;
        *hminused = 1e30;
    }
    double span = tend - t0;
    double t = t0;
    int ne = nExplicit;
    int nn = n;
    // The start's search at t (RunStartSearch): myaini's result; *goesOn false when a stabilizing
    // start found no steady state (the run fails there).
    auto consistent = [&](int firstRun, bool* goesOn) {
        int idid = 0;
        int rejected = 0;
        zyr::runtime::StartSearch search;
        search.matrix = w.jac;
        search.ne = ne;
        search.t = t;
        search.y = y;
        search.yp = yprime;
        search.n = nn;
        search.rwork = w.rwork.data();
        search.iwork = w.iwork.data();
        search.uround = uround;
        search.rtol = rtol;
        search.atol = atol;
        search.span = span;
        search.accepted = bdf;
        search.algebraic = w.flags.data();
        search.rejected = &rejected;
        search.discontinuities = ndisc;
        search.modeBits = option18;
        search.lockedMode = option20;
        search.firstRun = firstRun;
        *goesOn = zyr::runtime::RunStartSearch(system, search, &idid);
        return idid;
    };

    SuppressDisconMessages();
    int idid = 1;
    MeasureCpuTime(0);
    SetInitPhase();
    const bool ala = ALA_IsActive() != 0;
    if (ala) ALA_Suspend();
    bool goesOn = true;
    if (!(iterative && info[10] > 0)) idid = consistent(1, &goesOn);
    if (ala) ALA_Resume();
    if (!goesOn) {
        // no steady state: the run fails, with no record from the failed point
        AllowDisconMessages();
        return 0;
    }
    // Output times advance by the communication interval: one that is not positive would never
    // reach tend, so it is refused with a message before the loop.
    double interval = GetCommInterval();
    if (!(interval > 0.0)) {
        AllowDisconMessages();
        FPrintMessage(stderr, "DaskrIntegrate> the communication interval %g is not positive.\n", interval);
        return 0;
    }
    double printOrigin = t;
    double tout = zyr::runtime::NextPrintTimeOnGrid(&printOrigin, interval, t);
    AllowDisconMessages();
    Output(system, t, y, yprime);
    SetInitPassed();
    if (idid != 0) {
        FPrintMessage(stderr, "Warning stabilizing/consistent starting values run may have");
        FPrintMessage(stderr, " been unsuccessful.\n");
        FPrintMessage(stderr, "Examine results carefully!\n\n");
    }
    if (LAIsActive() && LANextTime(t) == t) {
        WriteImplicitJacobianFile(system, n, t, y, yprime);
        if (ala) ALA_DoJob(1, system, n, t, y, yprime);
    }
    idid = 1;
    w.iwork[13] = w.iwork[14] = 0;
    w.rwork[1] = hmax;
    // The first output time is clamped to tend like every later one: an interval longer than the
    // span would otherwise integrate past tend and write an output beyond it.
    if (tout > tend || interval * 1e-4 > tend - tout) tout = tend;

    while (isdynrun() && tend > t) {
        double tret = 0.0;
        // The run's end is the integrator's stop time, set before every call (a restart at a
        // discontinuity starts the integrator afresh): no step passes it, so a sample after the
        // end is not taken and no output lies beyond it. When a sample inside the last step
        // moves the output time past the end, the integrator returns at the end itself (idid 2).
        info[3] = 1;
        w.rwork[0] = tend;
        if (iterative) {
            int nrt = 0;
            DASKR(system, &nn, &t, y, yprime, &tout, info, rtol, atol, &idid, w.rwork.data(), &lrw, w.iwork.data(),
                  &liw, w.rpar.data(), w.ipar.data(), nullptr, DJPSOL, DaskrNoRoots, &nrt, w.jroot, hminused, hmaxused,
                  bdf, &tret, w.yret.data(), w.ypret.data());
        } else {
            ddassl(system, w.jac, &nn, &t, y, yprime, &tout, info, rtol, atol, &idid, w.rwork.data(), &lrw,
                   w.iwork.data(), &liw, hminused, hmaxused, bdf, w.flags.data(), &tret, w.yret.data(), w.ypret.data());
        }
        if (ala) ALA_FlushJobs();
        // An integrator that returned without starting (tout within rounding of t) leaves
        // info[0] at 0: continuing would step from an earlier integration's history.
        if (info[0] != 0) info[0] = 1;
        if (idid == 4) {
            info[0] = 0;
            *ndisc += 1;
            info[10] = 0;
            if (outputAtDiscontinuity) {
                Output(system, tret, w.yret.data(), w.ypret.data());
                if (messageMode != 2) PrintLastDisconMessage(stdout);
            }
            LogLastDisconMessage();
            idid = 1;
            w.iwork[3] = 2;
            SuppressDisconMessages();
            consistent(0, &goesOn);
            AdjustNextPrintTime(system, t, &interval, &tout, uround);
            if (interval * 1e-6 > tout - t) {
                Output(system, t, y, yprime);
                tout = zyr::runtime::NextPrintTimeOnGrid(&printOrigin, interval, tout);
            }
            AllowDisconMessages();
            if (t == t0 || outputAtDiscontinuity) Output(system, t, y, yprime);
            w.rwork[1] = hmax;
        } else if (idid == 3 || idid == 2) {
            // An output time that a sample inside the step moved on into the sliver before the
            // end, where the clamp below puts the end instead, is not written: the run goes on to
            // the end and writes that.
            if (!(t < tend && interval * 1e-4 > tend - t)) Output(system, t, y, yprime);
            tout = zyr::runtime::NextPrintTimeOnGrid(&printOrigin, interval, tout);
        } else if (idid != -1) {
            FPrintMessage(stderr, "Did not complete the solution\n");
            break;
        }
        if (tout > tend || interval * 1e-4 > tend - tout) tout = tend;
    }
    if (iwork && !iterative && callerLiw > 0)
        std::copy(w.iwork.begin(), w.iwork.begin() + std::min<size_t>(static_cast<size_t>(callerLiw), w.iwork.size()),
                  iwork);
    return idid >= 0 ? 1 : 0;
}

}  // extern "C"
