// The DASSL driver (the published DDASSL with this system's changes, see dassl.h): input checks,
// the first step size, the continuation entry, the step loop and the end-of-call tests.
//
// info (counted from 0): [0] 0 first call, 1 continuation (-1 after a failure); [1] 0 or 1,
// without effect (tolerances are vectors); [2] 1 return after every step; [3] 1 never step past
// tstop = rwork[0]; [4] 0 finite-difference matrix (1, a user Jacobian, stops the run); [5] 1
// banded, iwork[0] = ml, iwork[1] = mu; [6] 1 maximum step rwork[1]; [7] 1 first step rwork[2];
// [8] 1 maximum order iwork[2]; [9] 1 keep y non-negative; [10] not read.
#include <cmath>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/dassl/dassl_impl.h"

namespace zyr::solvers::dassl {
namespace {

void ErrorHeader() { FPrintMessage(stderr, "\n\nError detected in DASSL\n\n"); }

// An illegal input: idid -33 and info[0] = -1; a repeated one stops the run.
void IllegalInput(int* info, int* idid)
{
    if (info[0] == -1) {
        FPrintMessage(stderr, "\n\nRepeated illegal input values.\n");
        ExitSimulation(1);
    }
    *idid = DASSL_ILLEGAL_INPUT;
    info[0] = -1;
}

// Returns false (with the message) when a tolerance is refused.
bool ToleranceCheck(int n, const double* rtol, const double* atol)
{
    for (int i = 0; i < n; ++i) {
        if (rtol[i] < 0.0) {
            FPrintMessage(stderr, "Value of rtol -ve\n\n");
            return false;
        }
        if (atol[i] < 0.0) {
            FPrintMessage(stderr, "Value of atol -ve\n\n");
            return false;
        }
        if (rtol[i] == 0.0 && atol[i] == 0.0) {
            FPrintMessage(stderr, "Values of rtol and atol zero\n\n");
            return false;
        }
    }
    return true;
}

// A weight that is not a positive finite number (also a NaN, which passes "<= 0").
bool BadWeight(int n, const double* wt)
{
    for (int i = 0; i < n; ++i)
        if (!(wt[i] > 0.0) || !std::isfinite(wt[i])) return true;
    return false;
}

void TightWeights(DaeRecord& r, const double* rtol, const double* atol, const double* y)
{
    for (int i = 0; i < r.n; ++i)
        r.tightWt[i] = (atol[i] > 1e-5 || rtol[i] > 1e-5) ? (1.0 + std::fabs(y[i])) * 1e-5 : r.wt[i];
}

struct Call {
    ZYRSystem* system;
    DaeRecord& r;
    int n;
    double* t;
    double* y;
    double* yprime;
    double* tout;
    int* info;
    int* idid;
    double* rwork;
    int* iwork;

    double& tn() { return rwork[3]; }
    double& h() { return rwork[2]; }
    double Uround() { return rwork[8]; }

    void Interpolate(double at, double* yo, double* ypo)
    {
        ddatrp(&rwork[3], &at, yo, ypo, &n, &iwork[7], r.phi.data(), rwork + 28);
    }

    bool CloseToTstop() { return std::fabs(tn() - rwork[0]) <= 100.0 * Uround() * (std::fabs(tn()) + std::fabs(h())); }

    // The end-of-call tests after a step; true when the call returns.
    bool EndOfCall()
    {
        if (!info[3]) {
            if (!info[2]) {
                if (tn() < *tout) return false;
                Interpolate(*tout, y, yprime);
                *idid = DASSL_AT_TOUT;
                *t = *tout;
                return true;
            }
            if (tn() < *tout) {
                *t = tn();
                *idid = DASSL_STEP;
                return true;
            }
            Interpolate(*tout, y, yprime);
            *idid = DASSL_AT_TOUT;
            *t = *tout;
            return true;
        }
        const double tstop = rwork[0];
        if (!info[2]) {
            if (tn() >= *tout) {
                Interpolate(*tout, y, yprime);
                *t = *tout;
                *idid = DASSL_AT_TOUT;
                return true;
            }
            if (CloseToTstop()) {
                Interpolate(tstop, y, yprime);
                *idid = DASSL_AT_TSTOP;
                *t = tstop;
                return true;
            }
            if (tn() + h() > tstop) h() = tstop - tn();
            return false;
        }
        if (tn() >= *tout) {
            Interpolate(*tout, y, yprime);
            *t = *tout;
            *idid = DASSL_AT_TOUT;
            return true;
        }
        if (CloseToTstop()) {
            Interpolate(tstop, y, yprime);
            *idid = DASSL_AT_TSTOP;
            *t = tstop;
            return true;
        }
        *t = tn();
        *idid = DASSL_STEP;
        return true;
    }

    // The published entry tests of a continuation call; true when the call returns at once.
    bool ContinuationEntry()
    {
        if (!info[3]) {
            if (!info[2]) {
                if (tn() < *tout) return false;
                Interpolate(*tout, y, yprime);
                *t = *tout;
                *idid = DASSL_AT_TOUT;
                return true;
            }
            if (tn() <= *t) return false;
            if (tn() <= *tout) {
                Interpolate(tn(), y, yprime);
                *t = tn();
                *idid = DASSL_STEP;
                return true;
            }
            Interpolate(*tout, y, yprime);
            *t = *tout;
            *idid = DASSL_AT_TOUT;
            return true;
        }
        const double tstop = rwork[0];
        if (tn() > tstop || tstop < *tout) {
            FPrintMessage(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop,
                          tn() > tstop ? tn() : *tout);
            IllegalInput(info, idid);
            return true;
        }
        if (!info[2]) {
            if (tn() >= *tout) {
                Interpolate(*tout, y, yprime);
                *t = *tout;
                *idid = DASSL_AT_TOUT;
                return true;
            }
        } else if (tn() > *t) {
            if (tn() <= *tout) {
                Interpolate(tn(), y, yprime);
                *t = tn();
                *idid = DASSL_STEP;
            } else {
                Interpolate(*tout, y, yprime);
                *t = *tout;
                *idid = DASSL_AT_TOUT;
            }
            return true;
        }
        if (CloseToTstop()) {
            Interpolate(tstop, y, yprime);
            *idid = DASSL_AT_TSTOP;
            *t = tstop;
            return true;
        }
        if (tn() + h() > tstop) h() = tstop - tn();
        return false;
    }

    void Fail(double* rtol, double* atol)
    {
        (void)rtol;
        (void)atol;
        ErrorHeader();
        switch (*idid) {
        case DASSL_TOO_MANY_STEPS:
            FPrintMessage(stderr, "At t=%g 500000 steps taken without reaching %g.\n\n", tn(), *tout);
            break;
        case DASSL_TOO_ACCURATE:
            FPrintMessage(stderr, "Too much accuracy requested for precision of machine.\n\n");
            FPrintMessage(stderr, "Try again with a increased tolerance.\n\n");
            break;
        case DASSL_BAD_WEIGHT:
            FPrintMessage(stderr, "At t=%g an invalid number has been generated.\n", tn());
            FPrintMessage(stderr, "This is usually the result of an invalid operation like a division by zero.\n\n");
            break;
        case DASSL_CORRECTOR_FAILED:
            FPrintMessage(stderr, "At t=%g and step size h=%g the corrector has failed to converge repeatedly.\n\n",
                          tn(), h());
            break;
        case DASSL_SINGULAR:
            FPrintMessage(stderr, "At t=%g and step size h=%g the Jacobian matrix is repeatedly singular\n", tn(), h());
            FPrintMessage(stderr, "This means the equations being solved are badly conditioned.\n");
            FPrintMessage(stderr, "A system of differential algebraic equations is being solved\n");
            FPrintMessage(stderr, "and such systems do not always have a solution.\n");
            FPrintMessage(stderr, "Check the parameters of the submodels.\n");
            FPrintMessage(stderr, "If you have just added a new submodel, check the code.\n\n");
            break;
        case DASSL_STEP_TOO_SMALL:
            FPrintMessage(stderr, "At t=%g and step size h=%g the step is\n", tn(), h());
            FPrintMessage(stderr, " unacceptably small.\n\n");
            break;
        case DASSL_NO_START:
            FPrintMessage(stderr, "Failed to get initial derivative vector\n");
            FPrintMessage(stderr, "and hence could not get started.\n\n");
            break;
        default: break;
        }
        info[0] = -1;
        *t = tn();
    }
};

// The -7 block with a panic request pending is the panic explanation instead of the header.
void PanicMessage(double t, double h)
{
    PrintLastDisconMessage(stderr);
    FPrintMessage(stderr, "at t=%g.\nThe integrator indicates that there is a ", t);
    FPrintMessage(stderr, "problem with panic step reductions.\n\n");
    FPrintMessage(stderr, "With VELKor submodels, this normally means that ");
    FPrintMessage(stderr, "a value (such as a pressure or temperature) has ");
    FPrintMessage(stderr, "reached a physically impossible value.\n\n");
    FPrintMessage(stderr, "Try the Cautious option and/or a severe reduction ");
    FPrintMessage(stderr, "in the maximum step size. Currently the step size ");
    FPrintMessage(stderr, "used is %g.\n\n", h);
}

}  // namespace
}  // namespace zyr::solvers::dassl

extern "C" {

void ddassl(ZYRSystem* system, SparseMatrix* matrix, int* neq, double* t, double* y, double* yprime, double* tout,
            int* info, double* rtol, double* atol, int* idid, double* rwork, int* lrw, int* iwork, int* liw,
            double* smallestStep, double* largestStep, int64_t* orderCounts, int* exclusion, double* tleft,
            double* yleft, double* ypleft)
{
    using namespace zyr::solvers::dassl;
    if (info[0] == -1) {
        ErrorHeader();
        FPrintMessage(stderr, "The last step terminated with idid = %d\n", *idid);
        FPrintMessage(stderr, "\nRun terminating\n\n");
        ExitSimulation(1);
    }
    if (info[0] != 0 && info[0] != 1) {
        *idid = DASSL_ILLEGAL_INPUT;
        info[0] = -1;
        return;
    }
    // A first call checks its options before neq.
    if (info[0] == 0)
        for (int i = 1; i <= 10; ++i)
            if (info[i] != 0 && info[i] != 1) {
                IllegalInput(info, idid);
                return;
            }
    if (*neq <= 0) {
        FPrintMessage(stderr, "\n\nIllegal value of neq %d\n\n", *neq);
        IllegalInput(info, idid);
        return;
    }
    const int n = *neq;
    DaeRecord& r = Record(n);
    // The vectors kept for the process, made once the work lengths are known to hold neq: a neq
    // that the work arrays cannot hold is refused before anything of its size is allocated.
    auto allocate = [&r, n] {
        Allocate(r.wt, n, "ddassl");
        Allocate(r.tightWt, n, "ddassl");
        r.frozen.Allocate(n, "ddassl");
        Allocate(r.phi, 6L * n, "ddassl");
    };
    DaeProcessState& process = Process();
    Call c{system, r, n, t, y, yprime, tout, info, idid, rwork, iwork};
    const IntegratorServices* services = RunServices(system);

    if (info[0] == 0) {
        r.pendingDiscon = 0;
        process.tdisc = 1e30;
        if (info[8]) {
            if (iwork[2] < 1 || iwork[2] > 5) {
                FPrintMessage(stderr, "\n\nIllegal value of maximum order %d\n\n", iwork[2]);
                IllegalInput(info, idid);
                return;
            }
        } else {
            iwork[2] = 5;
        }
        long lenpd;
        if (info[5]) {
            if (iwork[0] < 0 || iwork[0] >= n) {
                FPrintMessage(stderr, "\n\nThe value of ml=%d should be between 0 and %d inclusive\n\n", iwork[0],
                              n - 1);
                IllegalInput(info, idid);
                return;
            }
            if (iwork[1] < 0 || iwork[1] >= n) {
                FPrintMessage(stderr, "\n\nThe value of mj=%d should be between 0 and %d inclusive\n\n", iwork[1],
                              n - 1);
                IllegalInput(info, idid);
                return;
            }
            iwork[3] = info[4] ? 4 : 5;
            lenpd = (2L * iwork[0] + iwork[1] + 1) * n;
        } else {
            iwork[3] = info[4] ? 1 : 2;
            lenpd = static_cast<long>(n) * n;
        }
        // A banded finite-difference matrix keeps the columns it perturbs together after the band.
        const long saveArea = info[5] && !info[4] ? 2 * (n / (1L + iwork[0] + iwork[1]) + 1) : 0;
        const long lenrw = 40 + static_cast<long>(iwork[2] + 4) * n + lenpd + saveArea;
        if (*lrw < lenrw) {
            FPrintMessage(stderr, "\n\nNot enough real storage space\n\n");
            IllegalInput(info, idid);
            return;
        }
        // lenpd, which fits an int once lrw holds it; ddastp hands it to ddajac as the position
        // of the banded save area.
        iwork[15] = static_cast<int>(lenpd);
        if (*liw < 20L + n) {
            FPrintMessage(stderr, "\n\nNot enough integer storage space\n\n");
            IllegalInput(info, idid);
            return;
        }
        allocate();
        // A time that is not finite is refused before it is compared or stepped towards: an
        // infinite tout would double the step until it is infinite, a NaN fill y with NaN.
        if (!std::isfinite(*t) || !std::isfinite(*tout)) {
            FPrintMessage(stderr, "\n\nThe values of t=%g and tout=%g must be finite\n\n", *t, *tout);
            IllegalInput(info, idid);
            return;
        }
        if (*tout == *t) {
            *idid = DASSL_AT_TOUT;
            return;
        }
        if (info[6] && !(rwork[1] > 0.0)) {
            FPrintMessage(stderr, "\n\nThe value of hmax (%g) is -ve\n\n", rwork[1]);
            IllegalInput(info, idid);
            return;
        }
        iwork[9] = iwork[10] = iwork[11] = iwork[12] = 0;
        *idid = DASSL_STEP;
        if (!ToleranceCheck(n, rtol, atol)) {
            IllegalInput(info, idid);
            return;
        }
        c.tn() = *t;
        ddawts(&c.n, rtol, atol, y, r.wt.data());
        if (BadWeight(n, r.wt.data())) {
            FPrintMessage(stderr, "\n\nSome value of the wt array is zero\n\n");
            IllegalInput(info, idid);
            return;
        }
        TightWeights(r, rtol, atol, y);
        rwork[8] = machunitroundoff();
        const double hmin = 4.0 * rwork[8] * std::fmax(std::fabs(*t), std::fabs(*tout));
        // An interval below the smallest step, or a tstop at t, cannot be stepped: the call
        // returns there with y and y' as given (the state at the end is the starting state) and
        // info[0] left at 0, so that the next call starts afresh instead of continuing from the
        // history of an earlier integration (or a zero step giving -7).
        if (std::fabs(*tout - *t) < hmin) {
            *t = *tout;
            *idid = DASSL_AT_TOUT;
            return;
        }
        if (info[3] && rwork[0] >= *t && rwork[0] - *t < hmin) {
            *t = rwork[0];
            *idid = DASSL_AT_TSTOP;
            return;
        }
        // The steps, the end-of-call tests and the interpolation all assume t grows: a tout
        // behind t is refused with or without a given first step.
        if (*tout < *t) {
            FPrintMessage(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
            IllegalInput(info, idid);
            return;
        }
        double h0;
        if (info[7]) {
            h0 = rwork[2];
            if (!(h0 > 0.0)) {
                FPrintMessage(stderr, "\n\nThe value of info[7]=1 and ho=0\n\n");
                IllegalInput(info, idid);
                return;
            }
            if (!std::isfinite(h0)) {
                FPrintMessage(stderr, "\n\nThe value of info[7]=1 and ho=%g is not finite\n\n", h0);
                IllegalInput(info, idid);
                return;
            }
        } else {
            h0 = 0.001 * (*tout - *t);
            // tout - t overflows for ends of opposite signs near the largest double
            if (!std::isfinite(h0)) h0 = 0.001 * *tout - 0.001 * *t;
            const double ypnorm = ddanrm(&c.n, yprime, r.wt.data());
            if (ypnorm > 0.5 / h0) h0 = 0.5 / ypnorm;
        }
        if (info[6] && std::fabs(h0) > rwork[1]) h0 = rwork[1];
        if (info[3]) {
            const double tstop = rwork[0];
            if (!(tstop >= *t)) {
                FPrintMessage(stderr, "\n\nThe value of info[3]=1 and tstop=%g is less than t=%g\n\n", tstop, *t);
                IllegalInput(info, idid);
                return;
            }
            if (*t + h0 > tstop) h0 = tstop - *t;
        }
        rwork[2] = h0;
        rwork[9] = std::fabs(*t) + 1000.0 * std::fabs(h0);
        for (int i = 0; i < n; ++i) {
            Phi(r, 0)[i] = y[i];
            Phi(r, 1)[i] = h0 * yprime[i];
        }
        rwork[6] = 0.0;
        iwork[7] = 0;
    } else {
        allocate();
        iwork[9] = iwork[10];
        if (!std::isfinite(*t) || !std::isfinite(*tout)) {
            FPrintMessage(stderr, "\n\nThe values of t=%g and tout=%g must be finite\n\n", *t, *tout);
            IllegalInput(info, idid);
            return;
        }
        if (!ToleranceCheck(n, rtol, atol)) {
            IllegalInput(info, idid);
            return;
        }
        // A maximum step that is not positive is not applied: h would become 0 or negative and
        // the step loop would never leave tn.
        if (info[6] && rwork[1] > 0.0 && std::fabs(c.h()) > rwork[1]) c.h() = rwork[1];
        if (r.pendingDiscon && process.tdisc <= *tout) {
            *tleft = r.tleftHeld;
            c.Interpolate(process.tdisc, y, yprime);
            c.Interpolate(*tleft, yleft, ypleft);
            // cleared once delivered: a flag kept would return the same discontinuity on every call
            r.pendingDiscon = 0;
            *t = process.tdisc;
            *idid = DASSL_DISCONTINUITY;
            return;
        }
        if (*tout == *t) {
            *idid = DASSL_AT_TOUT;
            return;
        }
        if (*tout < *t) {
            FPrintMessage(stderr, "\n\nThe value of tout=%g is less than t=%g\n\n", *tout, *t);
            IllegalInput(info, idid);
            return;
        }
        if (*idid != DASSL_NO_START) *idid = DASSL_STEP;
        if (c.ContinuationEntry()) return;
    }

    // the step loop
    for (;;) {
        if (*idid != DASSL_NO_START && iwork[10] - iwork[9] >= DASSL_MAX_STEPS_PER_CALL) *idid = DASSL_TOO_MANY_STEPS;
        if (*idid >= 0) {
            ddawts(&c.n, rtol, atol, Phi(r, 0), r.wt.data());
            if (BadWeight(n, r.wt.data())) *idid = DASSL_BAD_WEIGHT;
        }
        if (*idid >= 0) {
            TightWeights(r, rtol, atol, Phi(r, 0));
            const double rr = ddanrm(&c.n, Phi(r, 0), r.wt.data()) * 100.0 * c.Uround();
            if (rr > 1.0) {
                for (int i = 0; i < n; ++i) {
                    rtol[i] *= rr;
                    atol[i] *= rr;
                }
                *idid = DASSL_TOO_ACCURATE;
            }
        }
        if (*idid < 0) {
            c.Fail(rtol, atol);
            return;
        }
        const double hmin = DaeSmallestStep(c.Uround(), c.tn(), *tout, rwork[9]);
        if (info[6] && rwork[1] > 0.0 && std::fabs(c.h()) > rwork[1]) c.h() = rwork[1];
        c.h() = DaeStepWithinRange(c.tn(), c.h());
        bool taken = true;
        ddastp(system, matrix, r, y, yprime, tout, info, rtol, atol, idid, rwork, iwork, hmin, smallestStep,
               largestStep, orderCounts, exclusion, tleft, yleft, ypleft, &taken);
        if (services->realTimeWait) services->realTimeWait(c.tn());
        if (system->stopRequest) {
            info[0] = -1;
            *t = c.tn();
            return;
        }
        // Only a step that did not fail is judged too small: a failure's own status and message
        // (a singular matrix, a corrector failure) would otherwise be replaced by -11.
        if (*idid >= 0 && c.tn() + 1000.0 * c.h() == c.tn()) *idid = DASSL_STEP_TOO_SMALL;
        if (*idid < 0) {
            if (*idid == DASSL_CORRECTOR_FAILED && TestStepReductionRequest()) {
                PanicMessage(c.tn(), c.h());
                info[0] = -1;
                *t = c.tn();
                return;
            }
            c.Fail(rtol, atol);
            return;
        }
        if (!taken) continue;
        if (*idid == DASSL_DISCONTINUITY) {
            r.frozen.Reset();
            if (process.tdisc <= *tout) {
                *t = process.tdisc;
                return;
            }
            r.pendingDiscon = 1;
            r.tleftHeld = *tleft;
            *idid = DASSL_STEP;
        }
        if (c.EndOfCall()) return;
    }
}

}  // extern "C"
