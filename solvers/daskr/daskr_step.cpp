// One step of DASKR (the published DDSTP) with this system's additions: the start-of-step call
// into the discontinuity protocol, the statistics of accepted steps, the check of accepted points
// for model discontinuities and time events, their location (bisection, or the exact time of a
// time event), the restart bookkeeping with its limit of 20 consecutive restarts, and the work
// inside an accepted step (outputs, samples, listed linear-analysis times).
//
// A check result other than 2, 3, 4 and 6 follows the DASSL rule: 5 (and below 2) is nothing,
// 8 a smooth time event located like 6 at its own time, any other value is located like 3.
#include <algorithm>
#include <cmath>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/dassl/dassl.h"

namespace zyr::solvers::daskr {
namespace {

// Maps a check flag to how it is located: 2 nothing, 4 at the point itself, 6 or 8 a time event, 3
// a bisection. For example flag 7 passes both tests and gives 3, while flag 1 gives 2.
int CheckKind(int flag)
{
    if (flag <= 2 || flag == 5) return 2;
    if (flag == 4 || flag == 6 || flag == 8) return flag;
    return 3;
}

// False when the system, its services or the hook is missing, so a run without linear analysis
// skips the listed times.
bool LaIsActive(ZYRSystem* system)
{
    const IntegratorServices* s = system ? system->integratorServices : nullptr;
    return s && s->laIsActive && s->laIsActive();
}

// Samples, outputs and listed linear-analysis times inside [xold, tend].
void InStepWork(Ctx& c, double x, double xold, double tend)
{
    int neq = c.neq;
    int kold = *c.kold;
    // InStepWork gets x and tend by value, so the callees' pointer arguments can only ever change
    // these copies.
    double tbase = x;
    double end = tend;
    // Samples are looked for only when a time event falls between xold and tend.
    if (IsTimeEventInInterval(xold, tend))
        DAESamplesInStep(c.system, &tbase, &end, &neq, &kold, c.yleft, c.ypleft, c.delta, c.phi, c.psi, c.tout);
    // The listed times are interpolated into YLEFT and YPLEFT as scratch: into Y and Y' they
    // would overwrite the accepted point that the step returns.
    if (LaIsActive(c.system))
        DAEListedTimesInStep(c.system, &end, &tbase, c.yleft, c.ypleft, &neq, &kold, c.phi, c.psi);
}

// The check of an accepted point and the location of what it finds; idid 4 when located.
void CheckAcceptedPoint(Ctx& c, double x, double xold, double* y, double* yprime, int* idid)
{
    DaskrRecord& r = *c.rec;
    // Counts accepted steps since the last restart. It is raised first, so the first step after a
    // restart sees 1 and skips the model check below.
    ++r.stepsSinceDiscon;
    // Without the check, the flag is whatever the last residual call left in ipar[19], where
    // DaskrRes passes the model's flag.
    int flag = c.ipar[19];
    if (r.stepsSinceDiscon >= 2) {
        // The residual is called with flag 2, the check, and the model writes its verdict into
        // ipar[19].
        c.ResFlag(x, y, yprime, c.delta, 2);
        flag = c.ipar[19];
        if (flag == 3 || flag == 4) {
            // A restart found on the second step after the previous one counts as consecutive. At
            // the second in a row the forced state update is set, and at 20 the run ends. A
            // restart found any later clears the update and the count.
            if (r.stepsSinceDiscon == 2) {
                ++r.consecutiveRestarts;
                if (r.consecutiveRestarts == 2) SetForcedStateUpdate(c.system);
                if (r.consecutiveRestarts >= 20) {
                    FPrintMessage(stderr, "\n\nThere have been 20 consecutive restarts.\n");
                    PrintDisconMessages(1);
                    ExitSimulation(1);
                }
            } else {
                ClearForcedStateUpdate(c.system);
                r.consecutiveRestarts = 0;
            }
            // Only flags 3 and 4 reset the step count. Time events (6, 8) are located below
            // without entering the restart count.
            r.stepsSinceDiscon = 0;
        }
    }
    int kind = CheckKind(flag);
    if (kind == 2) {
        InStepWork(c, x, xold, x);
        return;
    }
    // Left and right start at x, so kind 4, a discontinuity at the point, is located at x with no
    // search.
    double left = x, right = x;
    if (kind == 6 || kind == 8) {
        const double tev = kind == 6 ? GetTimeDiscon() : GetTimeSmoothDiscon();
        // Y and Y' are taken at the event time from the step's history.
        DDATRP(c, x, tev, y, yprime);
        // The model is checked at t1, a time moved from tev towards a value below every time of
        // size |x|. This shows whether the state already has a discontinuity before the event.
        const double t1 = NextAfter(tev, -(2.0 * std::fabs(x) + 0.1));
        SetEvalTime(t1);
        c.ResFlag(t1, y, yprime, c.delta, 2);
        const int before = CheckKind(c.ipar[19]);
        // Nothing found before the event, so the bracket is tev and the neighbouring time on the
        // far side of it.
        if (before == 2) {
            left = tev;
            right = NextAfter(tev, 2.0 * std::fabs(x) + 0.1);
        } else {
            // Something found before the event: the model's own flag decides between the point
            // itself (4) and a bisection over the whole step (3).
            kind = before == 4 ? 4 : 3;
        }
    }
    if (kind == 3) {
        double a = xold, b = x;
        for (;;) {
            // Dividing by 1.99999 puts mid just past the middle, towards b: with a = 0 and b = 1,
            // mid = 0.500003.
            const double mid = a + (b - a) / 1.99999;
            // Strictly between a and b in either direction of time: integrating backwards a lies
            // above b, and the test mid <= a || mid >= b ended the search before its first trial.
            if (!(std::fmin(a, b) < mid && mid < std::fmax(a, b))) {
                // No double lies strictly between a and b, so the bracket is as narrow as it can
                // be and counts as located.
                c.ipar[19] = 4;
                break;
            }
            DDATRP(c, x, mid, y, yprime);
            c.ResFlag(mid, y, yprime, c.delta, 2);
            const int f = CheckKind(c.ipar[19]);
            // With no discontinuity at mid, the left end moves up. Otherwise the right end moves
            // down, and a 4 from the model means mid itself is the point.
            if (f == 2) {
                a = mid;
                CountDisconMessage();
            } else {
                b = mid;
                if (f == 4) break;
            }
        }
        // The bracket becomes the location: left the last point without the discontinuity, right
        // the first point with it.
        left = a;
        right = b;
    }
    *c.tdisc = left;
    // The state at the left end goes into YLEFT and YPLEFT before the in-step work up to that
    // time.
    DDATRP(c, x, left, c.yleft, c.ypleft);
    *c.tleft = left;
    InStepWork(c, x, xold, left);
    // Interpolated again because the listed-time work in InStepWork uses YLEFT and YPLEFT as
    // scratch.
    DDATRP(c, x, left, c.yleft, c.ypleft);
    // The step returns the state just past the discontinuity, at right, with TDISC naming that
    // time.
    DDATRP(c, x, right, y, yprime);
    *c.tdisc = right;
    *idid = DASKR_DISCONTINUITY;
}

}  // namespace

}  // namespace zyr::solvers::daskr

using namespace zyr::solvers::daskr;

// Takes one BDF step of fixed-leading-coefficient form. On a failed corrector or error test it
// shrinks h (and maybe the order) and tries again, until the step passes or gives up. An accepted
// step sets the next h and order, updates the history, and passes to CheckAcceptedPoint.
extern "C" void DDSTP(ZYRSystem* system, double* xp, double* y, double* yprime, int* neqp, DaskrJacFunc jac,
                      DaskrPsolFunc psol, double* hp, double* wt, double* vt, int* jstartp, int* idid, double* rpar,
                      int* ipar, double* phi, double* savr, double* delta, double* e, double* wm, int* iwm,
                      double* alphap, double* betap, double* gammap, double* psip, double* sigmap, double* cjp,
                      double* cjoldp, double* holdp, double* sp, double* hminp, double* uround, double* epli,
                      double* sqrtn, double* rsqrtn, double* epcon, int* iphasep, int* jcalcp, int* jflg, int* kp,
                      int* koldp, int* nsp, int* nonneg, int* ntype, DaskrNlsFunc nls, double* tdisc,
                      double* hminused, double* hmaxused, int64_t* ordercount, double* tout, double* tleft,
                      double* yleft, double* ypleft)
{
    const int neq = *neqp;
    Ctx c = RoutineCtx(system, neq, rpar, ipar, wm, iwm);
    // The record is built afresh whenever neq changes, which also resets the restart counts.
    c.rec = &Record(neq);
    SetCorrectorArguments(c, jac, psol, wt, phi, gammap, savr, delta, e, uround, epli, sqrtn, rsqrtn, epcon, jflg,
                          nonneg);
    c.vt = vt;
    c.alpha = alphap;
    c.beta = betap;
    c.psi = psip;
    c.sigma = sigmap;
    c.kold = koldp;
    c.tdisc = tdisc;
    SetStepReportArguments(c, tout, tleft, yleft, ypleft, hminused, hmaxused, ordercount);
    // References write every change to h, k, x and the other scalars back into the caller's
    // storage, which the next call reads again.
    double& x = *xp;
    double& h = *hp;
    int& jstart = *jstartp;
    const double hmin = *hminp;
    double* alpha = c.Alpha();
    double* beta = c.Beta();
    double* gamma = c.Gamma();
    double* psi = c.Psi();
    double* sigma = c.Sigma();
    int& k = *kp;
    int& kold = *koldp;
    int& ns = *nsp;
    int& iphase = *iphasep;
    int& jcalc = *jcalcp;
    double& cj = *cjp;
    double& cjold = *cjoldp;
    double& hold = *holdp;
    double& s = *sp;
    const int mxord = c.I(LMXORD);
    // A non-const copy, because DDWNRM takes its count through int*.
    int nn = neq;

    const double xold = x;
    *tdisc = 1e30;
    StartDisconStep(xold);

    // First step: order 1, with psi[1] and cj taken from the initial h. Phase 0 doubles h and
    // raises the order until the error estimate says otherwise.
    if (jstart == 0) {
        k = 1;
        kold = 0;
        hold = 0.0;
        psi[1] = h;
        cj = 1.0 / h;
        iphase = 0;
        ns = 0;
    }
    int ncf = 0, nef = 0;
    for (;;) {
        // Coefficients of the fixed-leading-coefficient BDF of order k.
        const int kp1 = k + 1, kp2 = k + 2, km1 = k - 1;
        // ns counts steps taken at the current h and order. It restarts at 1 when either changes,
        // and is capped at kold + 2.
        if (h != hold || k != kold) ns = 0;
        ns = std::min(ns + 1, kold + 2);
        const int nsp1 = ns + 1;
        // With k + 1 < ns, h and the order have been constant long enough that the earlier
        // coefficients still hold.
        if (kp1 >= ns) ddacoef(kp1, h, psi, alpha, beta, gamma, sigma);
        double alphas = 0.0, alpha0 = 0.0;
        for (int i = 1; i <= k; ++i) {
            alphas -= 1.0 / i;
            alpha0 -= alpha[i];
        }
        const double cjlast = cj;
        // For k = 2, alphas = -(1 + 1/2) = -1.5, so cj = 1.5 / h.
        cj = -alphas / h;
        double ck = std::fabs(alpha[kp1] + alphas - alpha0);
        ck = std::fmax(ck, alpha[kp1]);
        // These scaled differences are scaled back by 1 / beta if the step fails.
        if (kp1 >= nsp1) {
            for (int j = nsp1; j <= kp1; ++j) {
                double* pj = c.Phi(j);
                for (int i = 0; i < neq; ++i) pj[i] *= beta[j];
            }
        }
        // x is advanced before the corrector and set back to xold on failure.
        x += h;
        *idid = 1;
        int iernls = 0;
        {
            // Copies, because nls takes these by pointer.
            double cjl = cjlast;
            int kp1v = kp1;
            nls(system, &x, y, yprime, neqp, jac, psol, &h, wt, &jstart, idid, rpar, ipar, phi, gammap, savr, delta, e,
                wm, iwm, &cj, &cjold, &cjl, &s, uround, epli, sqrtn, rsqrtn, epcon, &jcalc, jflg, &kp1v, nonneg, ntype,
                &iernls);
        }
        int knew = k;
        double est = 0.0, erk = 0.0, terk = 0.0, erkm1 = 0.0, terkm1 = 0.0;
        bool errorFailed = false;
        if (iernls == 0) {
            const double enorm = DDWNRM(&nn, c.e, c.vt, c.rpar, c.ipar);
            erk = sigma[k + 1] * enorm;
            terk = (k + 1) * erk;
            est = erk;
            if (k > 1) {
                // delta is scratch here and holds the differences needed for the lower-order
                // estimates.
                for (int i = 0; i < neq; ++i) c.delta[i] = c.Phi(kp1)[i] + c.e[i];
                erkm1 = sigma[k] * DDWNRM(&nn, c.delta, c.vt, c.rpar, c.ipar);
                terkm1 = k * erkm1;
                bool lower;
                if (k > 2) {
                    for (int i = 0; i < neq; ++i) c.delta[i] += c.Phi(k)[i];
                    const double erkm2 = sigma[k - 1] * DDWNRM(&nn, c.delta, c.vt, c.rpar, c.ipar);
                    const double terkm2 = (k - 1) * erkm2;
                    lower = std::fmax(terkm1, terkm2) <= terk;
                } else {
                    lower = terkm1 <= 0.5 * terk;
                }
                if (lower) {
                    knew = k - 1;
                    est = erkm1;
                }
            }
            const double err = ck * enorm;
            int ic = 1;
            StepControllingComponent(&nn, c.delta, c.wt, &ic);
            IncrStepControlCount(c.system, ic);
            // The negated test also fails a NaN error, because NaN <= 1 is false.
            errorFailed = !(err <= 1.0);
        }
        if (iernls == 0 && !errorFailed) {
            // Accepted step: order and step size for the next one.
            *idid = 1;
            ++c.I(LNST);
            const int kdiff = k - kold;
            kold = k;
            hold = h;
            // Once the order drops or reaches mxord, phase 1 begins, and h is never doubled
            // blindly again.
            if (knew == km1 || k == mxord) iphase = 1;
            double hnew = h;
            bool doubled = false;
            if (iphase == 0) {
                k = kp1;
                h = h * 2.0;
                doubled = true;
            } else {
                bool select = true;
                if (knew == km1) {
                    k = km1;
                    est = erkm1;
                } else if (k != mxord && kp1 < ns && kdiff != 1) {
                    for (int i = 0; i < neq; ++i) c.delta[i] = c.e[i] - c.Phi(kp2)[i];
                    const double erkp1 = (1.0 / (k + 2)) * DDWNRM(&nn, c.delta, c.vt, c.rpar, c.ipar);
                    const double terkp1 = (k + 2) * erkp1;
                    if (k > 1) {
                        if (terkm1 <= std::fmin(terk, terkp1)) {
                            k = km1;
                            est = erkm1;
                        } else if (!(terkp1 >= terk || k == mxord)) {
                            k = kp1;
                            est = erkp1;
                        }
                    } else if (terkp1 < 0.5 * terk) {
                        k = kp1;
                        est = erkp1;
                    }
                }
                if (select) {
                    double base = 2.0 * est + 0.0001;
                    double expo = -1.0 / (k + 1);
                    // rr = (2 est + 1e-4)^(-1/(k+1)). With est = 0.01 and k = 1, rr is about 7.05,
                    // so h doubles. With est = 1, rr is about 0.707, so h shrinks to 0.707 h.
                    // Between 1 and 2, h is kept.
                    double rr = SafePow(&base, &expo);
                    if (rr >= 2.0) {
                        hnew = 2.0 * h;
                    } else if (rr <= 1.0) {
                        rr = std::fmax(0.5, std::fmin(0.9, rr));
                        hnew = h * rr;
                    }
                    h = hnew;
                }
            }
            (void)doubled;
            // Here kold already holds the order just used, so phi(k+2) keeps e only below the
            // maximum order.
            if (kold != mxord)
                for (int i = 0; i < neq; ++i) c.Phi(kp2)[i] = c.e[i];
            for (int i = 0; i < neq; ++i) c.Phi(kp1)[i] += c.e[i];
            // Going from j = k down to 1, each difference adds the next one, after phi(k+1) took
            // e.
            for (int j1 = 2; j1 <= kp1; ++j1) {
                const int j = kp1 - j1 + 1;
                double* pj = c.Phi(j);
                const double* pj1 = c.Phi(j + 1);
                for (int i = 0; i < neq; ++i) pj[i] += pj1[i];
            }
            jstart = 1;
            // This system's additions.
            c.ordercount[kold - 1] += 1;
            *c.hminused = std::fmin(*c.hminused, hold);
            *c.hmaxused = std::fmax(*c.hmaxused, hold);
            if (c.system->recordStepSize) c.system->recordStepSize(c.system, hold);
            CheckAcceptedPoint(c, x, xold, y, yprime, idid);
            return;
        }

        // Failed step: restore x, phi and psi.
        iphase = 1;
        x = xold;
        if (kp1 >= nsp1) {
            for (int j = nsp1; j <= kp1; ++j) {
                const double temp1 = 1.0 / beta[j];
                double* pj = c.Phi(j);
                for (int i = 0; i < neq; ++i) pj[i] *= temp1;
            }
        }
        // Undoes the advance of psi done by the coefficients, for i from 2 to k+1.
        for (int i = 2; i <= kp1; ++i) psi[i - 1] = psi[i] - h;
        double rr = 0.25;
        bool giveUp = false;
        // A negative code from the corrector gives up at once. Otherwise h is quartered, until 10
        // failures or |h| < hmin.
        if (iernls != 0) {
            ++c.I(LNCFN);
            if (iernls < 0) {
                giveUp = true;
            } else {
                ++ncf;
                rr = 0.25;
                h *= rr;
                if (!(ncf < 10 && std::fabs(h) >= hmin)) {
                    if (*idid == 1) *idid = DASKR_CORRECTOR_FAILED;
                    if (nef >= 3) *idid = DASKR_CORRECTOR_AND_ERROR_TEST;
                    giveUp = true;
                }
            }
        } else {
            ++nef;
            ++c.I(LETF);
            // The first error failure uses the estimate: est = 4 and k = 2 give rr = 0.9 *
            // 8.0001^(-1/3), about 0.45. The second quarters h at the chosen order, and later ones
            // fall back to order 1.
            if (nef == 1) {
                k = knew;
                double base = 2.0 * est + 0.0001;
                double expo = -1.0 / (k + 1);
                rr = 0.9 * SafePow(&base, &expo);
                rr = std::fmax(0.25, std::fmin(0.9, rr));
            } else if (nef == 2) {
                k = knew;
                rr = 0.25;
            } else {
                k = 1;
                rr = 0.25;
            }
            h *= rr;
            if (!(std::fabs(h) >= hmin)) {
                *idid = DASKR_ERROR_TEST_FAILED;
                giveUp = true;
            }
        }
        if (giveUp) {
            // Y and Y' back at X, interpolated with the current order K (KOLD is 0 after a
            // failed first step, which would give Y' = 0).
            ::DDATRP(&x, &x, y, yprime, &nn, &k, phi, psip);
            jstart = 1;
            return;
        }
        // After a failed first step, psi[1] and phi(2) follow the new h by the same factor rr.
        if (kold == 0) {
            psi[1] = h;
            double* p2 = c.Phi(2);
            for (int i = 0; i < neq; ++i) p2[i] *= rr;
        }
    }
}
