// The initial-condition calculation of DASKR: a damped Newton iteration with a line search makes
// Y and Y' consistent, F(t0, y0, y0') = 0. With ICOPT = 1 the algebraic components of Y and the
// differential components of Y' are computed from the differential components of Y (ID vector);
// with ICOPT = 2, Y from Y'. DDASIC retries with smaller step sizes; DDASID / DNSID / DLINSD /
// DFNRMD use the direct method, DDASIK / DNSIK / DLINSK / DFNRMK the Krylov method; DYYPNW and
// DCNSTR form the new iterate and test the constraints.
//
// Departure from the published routines: every residual of the calculation is evaluated with
// IPAR(20) = 1.
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "solvers/daskr/daskr_impl.h"

namespace zyr::solvers::daskr {
namespace {

// Default convergence-rate bound. When DNSID or DNSIK reach maxit, a last rate at or below it
// gives 1 (recoverable with a fresh matrix or preconditioner) and a higher rate gives 2. DDASIC
// passes this value to the nonlinear solver.
constexpr double kRateMax = 0.8;
// Default bound on the relative change of a component with constraint code 2 or -2. DCNSTR
// shortens the step once the largest such change reaches it.
constexpr double kRlx = 0.4;

// Holds the controls of one initial-condition call around a borrowed Ctx. It only points into the
// caller's arrays and owns none of them; each extern entry below builds one, overrides the fields
// its argument list supplies, and runs a single member routine.
struct Ic {
    Ctx& c;
    int icopt;
    int* id;
    // A null pointer makes the line search skip the constraint loop entirely.
    int* icnstr;  // null without constraints
    // When positive, every norm of the calculation is multiplied by tscale * |cj|, in Norm and in
    // DNSID's first norm alike.
    double tscale;
    double epcon;
    double stptol;
    double cj;
    double h;
    double* ynew;  // YIC
    double* ypnew;  // YPIC
    // After each norm evaluation this holds the solved residual (J^-1 F or P^-1 F) of the last
    // trial point; DNSID reuses it as the next Newton direction.
    double* r;      // E, the work vector of the norms
    double* pwk;    // the preconditioner solve's work vector
    int kprin;
    // controls that a direct call of a routine passes as arguments: from IWM and the constants
    int lsoff;
    int maxit;
    double rlx = kRlx;
    double ratemx = kRateMax;
    double eplin;
    double* wp;  // the preconditioner's work
    int* iwp;

    // eplin starts as epli * epcon. kprin, lsoff and maxit stay 0 and wp, iwp stay null unless IWM
    // is present.
    Ic(Ctx& ctx, int opt, int* idv, int icnflg, int* icnstrv, double ts, double ep, double st, double cjv, double hv,
       double* yic, double* ypic, double* rv, double* pwkv)
        : c(ctx), icopt(opt), id(idv), icnstr(icnflg != 0 ? icnstrv : nullptr), tscale(ts), epcon(ep), stptol(st),
          cj(cjv), h(hv), ynew(yic), ypnew(ypic), r(rv), pwk(pwkv), kprin(0), lsoff(0), maxit(0),
          eplin(ctx.epli * ep), wp(nullptr), iwp(nullptr)
    {
        // DFNRMK is built with a null IWM, so its caller must set wp, iwp and eplin itself
        // afterwards.
        if (!c.iwork) return;  // a routine called without IWM
        kprin = c.I(LKPRIN);
        lsoff = c.I(LLSOFF);
        maxit = c.I(LMXNIT);
        // LLOCWP and LLCIWP are 1-based offsets into WM and IWM; a value of 0 or less leaves no
        // preconditioner work arrays.
        if (c.I(LLOCWP) > 0) wp = c.wm + c.I(LLOCWP) - 1;
        if (c.I(LLCIWP) > 0) iwp = c.iwork + c.I(LLCIWP) - 1;
    }

    // Weighted norm of v through DDWNRM, with the optional time scaling. Example: a raw norm of
    // 0.01 with tscale 2 and cj 10 becomes 0.2.
    double Norm(double* v)
    {
        int n = c.neq;
        double f = DDWNRM(&n, v, c.wt, c.rpar, c.ipar);
        if (tscale > 0.0) f *= tscale * std::fabs(cj);
        return f;
    }

    // DYYPNW: the new iterate at step length rl along p into ynew, ypnew.
    void NewIterate(double* y, double* yp, double rl, double* p)
    {
        // Local copies give the C interface addresses without handing it the members themselves.
        int n = c.neq, opt = icopt;
        double cjv = cj;
        ::DYYPNW(&n, y, yp, &cjv, &rl, p, &opt, id, ynew, ypnew);
    }

    // DCNSTR: 1 when the new iterate breaks a constraint or changes a constrained component too much.
    int Constraints(double* y, double& tau, int& ivar)
    {
        int n = c.neq, iret = 0;
        double rlxv = rlx;
        ::DCNSTR(&n, y, ynew, icnstr, &tau, &rlxv, &iret, &ivar);
        return iret;
    }

    // DFNRMD: r = J^-1 F at (y, yp) and its norm; returns IRES.
    int DFNRMD(double x, double* y, double* yp, double& fnorm)
    {
        // The residual into r always uses IPAR(20) = 1. A negative IRES is returned before any
        // solve, and fnorm is left as it was.
        const int ires = c.ResFlag(x, y, yp, r, 1);
        if (ires < 0) return ires;
        // Solves in place with the matrix last factored by DMATD, so DMATD must already have run
        // for this cj.
        DSLVD(c, r);
        fnorm = Norm(r);
        return 0;
    }

    // DFNRMK: SAVR = F (unless already there), r = P^-1 SAVR, its norm; returns IRES, ier set.
    int DFNRMK(double x, double* y, double* yp, bool residualReady, int& ier, double& fnorm)
    {
        int ires = 0;
        if (!residualReady) {
            ires = c.ResFlag(x, y, yp, c.savr, 1);
            if (ires < 0) return ires;
        }
        // r gets its own copy of F because PSOL replaces its right-hand side with the solution,
        // while SAVR must keep F for the Krylov solver.
        for (int i = 0; i < c.neq; ++i) r[i] = c.savr[i];
        const double rs = c.rsqrtn, sq = c.sqrtn;
        // PSOL sees the weights scaled by 1/sqrt(N); multiplying by sqrt(N) afterwards brings them
        // back up to rounding.
        for (int i = 0; i < c.neq; ++i) c.wt[i] *= rs;
        ier = 0;
        int n = c.neq;
        double cjv = cj, xv = x, eplinv = eplin;
        c.psol(&n, &xv, y, yp, c.savr, pwk, &cjv, c.wt, wp, iwp, r, &eplinv, &ier, c.rpar, c.ipar);
        for (int i = 0; i < c.neq; ++i) c.wt[i] *= sq;
        // On a PSOL failure fnorm is left unchanged and 0 is returned; the caller must check ier.
        if (ier != 0) return 0;
        fnorm = Norm(r);
        return 0;
    }

    // The line search of DLINSD and DLINSK along p; returns IRET (0, 1 no acceptable step, 2
    // residual or preconditioner error).
    int LineSearch(double x, double* y, double* yp, double* p, double pnrm, double& fnrm, bool krylov)
    {
        // The acceptance test works with half the squared norm.
        const double f1nrm = fnrm * fnrm / 2.0;
        double ratio = 1.0;
        if (kprin >= 2) {
            FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
            FPrintMessage(stderr, "PNRM= %g.\n\n", pnrm);
        }
        // tau starts at the full step norm, and DCNSTR shrinks it on each constraint violation.
        double tau = pnrm;
        double rl = 1.0;
        // Each violation scales p by tau / pnrm and multiplies that factor into ratio, which later
        // reduces the expected slope. Example: pnrm 1 with a violation gives tau 0.6, so p is
        // scaled by 0.6 and ratio becomes 0.6. The search gives up with 1 once pnrm falls to
        // stptol.
        if (icnstr) {
            for (;;) {
                NewIterate(y, yp, rl, p);
                int ivar = 0;
                if (Constraints(y, tau, ivar) != 1) break;
                const double ratio1 = tau / pnrm;
                ratio *= ratio1;
                for (int i = 0; i < c.neq; ++i) p[i] *= ratio1;
                pnrm = tau;
                if (kprin >= 2) {
                    FPrintMessage(stderr, "\n\nConstraint violation In Linesearch algorithm for IC calculation\n\n");
                    FPrintMessage(stderr, "PNRM= %g, Index=%d.\n\n", pnrm, ivar);
                }
                if (pnrm <= stptol) return 1;
            }
        }
        // A Newton step or residual norm that is not a finite number has no step length to
        // search for (the minimum length stptol / pnrm would be NaN and the halving never end).
        if (!std::isfinite(pnrm) || !std::isfinite(fnrm)) return 1;
        // Expected slope of the merit function along p, which is -fnrm^2 times the constraint
        // shrink factor.
        const double slpi = -2.0 * f1nrm * ratio;
        // Example: stptol 1e-6 and pnrm 1e-2 give rlmin 1e-4. Trials then run at rl = 1, 1/2, ...,
        // 2^-14, and the search stops after the 15th, since 2^-14 (about 6.1e-5) is below rlmin.
        const double rlmin = stptol / pnrm;
        if (lsoff == 0 && kprin >= 2) {
            FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
            FPrintMessage(stderr, "Min. Lambda= %g.\n\n", rlmin);
        }
        for (;;) {
            // Each trial is formed from the unchanged y and yp, because they are only overwritten
            // on acceptance.
            NewIterate(y, yp, rl, p);
            double fnrmp = 0.0;
            int ires = 0, ier = 0;
            if (krylov) {
                ires = DFNRMK(x, ynew, ypnew, false, ier, fnrmp);
            } else {
                ires = DFNRMD(x, ynew, ypnew, fnrmp);
            }
            // Every trial counts one residual evaluation, whether or not it succeeds.
            ++c.I(LNRE);
            // Every Krylov norm that reached PSOL counts a preconditioner solve, failed or not.
            if (krylov && ires >= 0) ++c.I(LNPS);
            // Any residual or preconditioner error ends the search with 2 and leaves y and yp as
            // they were on entry.
            if (ires != 0 || ier != 0) return 2;
            // With lsoff 1 the first trial (the full step) is taken without the
            // sufficient-decrease test.
            bool accept = lsoff == 1;
            if (!accept) {
                const double f1nrmp = fnrmp * fnrmp / 2.0;
                if (kprin >= 2) {
                    FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
                    FPrintMessage(stderr, "Lambda= %g.\n\n", rl);
                    FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
                    FPrintMessage(stderr, "||F1||= %g,\t ||F1new||=%g.\n\n", f1nrm, f1nrmp);
                }
                // Armijo test. Example: fnrm 1 gives f1nrm 0.5 and slpi -1 (ratio 1), so at rl 1
                // the trial needs f1nrmp <= 0.4999, that is fnrmp at most about 0.9999.
                accept = f1nrmp <= f1nrm + 1e-4 * slpi * rl;
            }
            // a trial whose residual is no number is never taken, not even without the search
            if (std::isnan(fnrmp)) accept = false;
            if (accept) {
                for (int i = 0; i < c.neq; ++i) {
                    y[i] = ynew[i];
                    yp[i] = ypnew[i];
                }
                fnrm = fnrmp;
                if (kprin >= 1) {
                    FPrintMessage(stderr, "\n\nLeaving Linesearch algorithm \n\n");
                    FPrintMessage(stderr, "with FNRM=%g.\n\n", fnrm);
                }
                return 0;
            }
            // On failure y and yp still hold their entry values, and ynew and ypnew hold the last
            // rejected trial.
            if (rl < rlmin) return 1;
            rl /= 2.0;
        }
    }

    // DLINSD: the line search of the direct method.
    int DLINSD(double x, double* y, double* yp, double* p, double pnrm, double& fnrm)
    {
        return LineSearch(x, y, yp, p, pnrm, fnrm, false);
    }

    // DLINSK: the line search of the Krylov method.
    int DLINSK(double x, double* y, double* yp, double* p, double pnrm, double& fnrm)
    {
        return LineSearch(x, y, yp, p, pnrm, fnrm, true);
    }

    // DNSID: returns IERNEW.
    int DNSID(double x, double* y, double* yp)
    {
        // On entry delta holds F at (y, yp) from DDASID; the solve turns it into the Newton step
        // J^-1 F. Each later pass reuses r, which the line search's DFNRMD left as J^-1 F at the
        // accepted point, so no extra solve is needed per iteration.
        int m = 0;
        double rate = 1.0;
        DSLVD(c, c.delta);
        int n = c.neq;
        double delnrm = DDWNRM(&n, c.delta, c.wt, c.rpar, c.ipar);
        double fnrm = delnrm;
        if (tscale > 0.0) fnrm *= tscale * std::fabs(cj);
        // An already consistent start returns 0 before any line search.
        if (fnrm <= epcon) return 0;
        for (;;) {
            ++c.I(LNNI);
            const double oldfnm = fnrm;
            const int iret = DLINSD(x, y, yp, c.delta, delnrm, fnrm);
            // The rate is taken before the failure check, but a line-search failure returns 3
            // regardless of it.
            rate = fnrm / oldfnm;
            if (iret != 0) return 3;
            if (fnrm <= epcon) return 0;
            ++m;
            // At maxit, example: a rate of 0.5 with ratemx 0.8 gives 1, so DDASID re-forms the
            // matrix; a rate of 0.9 gives 2.
            if (m >= maxit) return rate <= ratemx ? 1 : 2;
            // The next direction is r from the accepted point, and its norm is taken from fnrm.
            for (int i = 0; i < c.neq; ++i) c.delta[i] = r[i];
            delnrm = fnrm;
        }
    }

    // DDASID: returns IERNLS.
    int DDASID(double x, double* y, double* yp)
    {
        // Evaluates F into delta, then forms and factors the matrix and runs DNSID. A result of 1
        // re-evaluates F and re-factors, up to mxnj matrix evaluations in total.
        const int mxnj = c.I(LMXNJ);
        int nj = 0;
        ++c.I(LNRE);
        c.ResFlag(x, y, yp, c.delta, 1);
        for (;;) {
            ++nj;
            ++c.I(LNJE);
            const int ierj = DMATD(c, x, y, yp, c.delta, cj, h, c.e);
            // A singular matrix is reported as 2, so DDASIC may retry with a smaller h.
            if (ierj != 0) return 2;
            const int iernew = DNSID(x, y, yp);
            if (iernew == 1 && nj < mxnj) {
                ++c.I(LNRE);
                c.ResFlag(x, y, yp, c.delta, 1);
                continue;
            }
            // DNSID's 3 (line-search failure) is folded into 2. Because DNSID returns no negative
            // value here, the result is 0, 1 or 2.
            return iernew == 0 ? 0 : std::min(iernew, 2);
        }
    }

    // DNSIK: returns IERNEW.
    int DNSIK(double x, double* y, double* yp)
    {
        int m = 0;
        double rate = 1.0;
        // SAVR takes F from delta so DFNRMK can skip re-evaluating the residual.
        for (int i = 0; i < c.neq; ++i) c.savr[i] = c.delta[i];
        int ier = 0;
        double fnrm = 0.0;
        DFNRMK(x, y, yp, true, ier, fnrm);
        // Counts the PSOL call made inside the first norm.
        ++c.I(LNPS);
        if (ier != 0) return 3;
        if (fnrm <= epcon) return 0;
        const double fnrm0 = fnrm;
        for (;;) {
            ++c.I(LNNI);
            int ires = 0;
            double rhok = 0.0;
            // delta, which enters holding F, is replaced in place by the Krylov solution; rhok is
            // not used further.
            const int iersl = DSLVK(c, y, x, yp, c.savr, c.delta, c.wt, cj, eplin, rhok, ires);
            if (ires != 0 || iersl != 0) {
                if (ires <= -2 || iersl < 0) return -1;
                // IRES <= -2 or a negative IERSL is unrecoverable. A non-convergent linear solve
                // (IERSL 1) counts as recoverable only after at least two iterations whose last
                // norm decreased; everything else gives 3.
                return (ires == 0 && iersl == 1 && m >= 2 && rate < 1.0) ? 1 : 3;
            }
            int n = c.neq;
            const double delnrm = DDWNRM(&n, c.delta, c.wt, c.rpar, c.ipar);
            // A zero Newton step counts as converged, which also keeps the line search from
            // dividing stptol by zero.
            if (delnrm == 0.0) return 0;
            const double oldfnm = fnrm;
            const int iret = DLINSK(x, y, yp, c.delta, delnrm, fnrm);
            rate = fnrm / oldfnm;
            if (iret != 0) return 3;
            if (fnrm <= epcon) return 0;
            ++m;
            // The result is also 1 when the norm has fallen below a tenth of its first value.
            // Example: fnrm0 1, fnrm 0.05 and rate 0.9 give 1.
            if (m >= maxit) return (rate <= ratemx || fnrm <= 0.1 * fnrm0) ? 1 : 2;
            // SAVR was refilled by DFNRMK with F at the accepted point, so it becomes the next
            // right-hand side.
            for (int i = 0; i < c.neq; ++i) c.delta[i] = c.savr[i];
        }
    }

    // DDASIK: returns IERNLS.
    int DDASIK(double x, double* y, double* yp, int jskip)
    {
        // With jflg 1 a preconditioner set-up precedes each DNSIK; jskip 1 skips only the first
        // one, since the flag is cleared after the first pass.
        const int mxnj = c.I(LMXNJ);
        const int jflg = c.jflg;
        int nj = 0;
        ++c.I(LNRE);
        c.ResFlag(x, y, yp, c.delta, 1);
        for (;;) {
            if (jflg == 1 && jskip == 0) {
                ++nj;
                ++c.I(LNJE);
                int ires = 0;
                // r serves as the set-up's work vector.
                const int ierpj = PrecondSetup(c, x, y, yp, c.delta, r, h, cj, ires);
                // Only IRES -2 makes a set-up failure unrecoverable; any other failure (a zero
                // row, the incomplete factorisation's refusal) is retried with a smaller step.
                if (ires <= -2) return -1;
                if (ires < 0 || ierpj != 0) return 2;
            }
            jskip = 0;
            const int iernew = DNSIK(x, y, yp);
            // Retries require a set-up (jflg 1). delta is refilled with F at the current iterate
            // from SAVR before the new set-up.
            if (iernew == 1 && nj < mxnj && jflg == 1) {
                for (int i = 0; i < c.neq; ++i) c.delta[i] = c.savr[i];
                continue;
            }
            if (iernew == 0) return 0;
            // A 3 from DNSIK becomes 2, and any negative result becomes -1.
            return iernew < 0 ? -1 : std::min(iernew, 2);
        }
    }
};

}  // namespace

// The context and the calculation of one NLSIC call from its published arguments.
Ic IcFromArguments(Ctx& c, int* icopt, int* id, double* h, double* tscale, double* wt, double* savr, double* delta,
                   double* r, double* yic, double* ypic, double* pwk, double* cj, double* uround, double* epli,
                   double* sqrtn, double* rsqrtn, double* epcon, double* stptol, int* jflg, int* icnflg, int* icnstr,
                   DaskrJacFunc jac, DaskrPsolFunc psol)
{
    // The context's own phi, gamma and nonneg are passed back in unchanged, so only the callbacks,
    // weights, work vectors and convergence constants come from the arguments.
    SetCorrectorArguments(c, jac, psol, wt, c.phi, c.gamma, savr, delta, r, uround, epli, sqrtn, rsqrtn, epcon, jflg,
                          &c.nonneg);
    // ratemx keeps its default here; both callers overwrite it with their argument.
    return Ic(c, *icopt, id, *icnflg, icnstr, *tscale, *epcon, *stptol, *cj, *h, yic, ypic, r, pwk);
}

}  // namespace zyr::solvers::daskr

using namespace zyr::solvers::daskr;

extern "C" {

// With ICOPT 1 and ID >= 0 (differential components), y is kept and y' moves by rl*cj*p; every
// other component, including all components under ICOPT 2, moves y by rl*p and keeps y'. Example:
// cj 10, rl 0.5 and p 0.2 lower y' by 1.
void DYYPNW(int* neq, double* y, double* yprime, double* cj, double* rl, double* p, int* icopt, int* id, double* ynew,
            double* ypnew)
{
    for (int i = 0; i < *neq; ++i) {
        if (*icopt == 1 && id[i] >= 0) {
            ynew[i] = y[i];
            ypnew[i] = yprime[i] - *rl * *cj * p[i];
        } else {
            ynew[i] = y[i] - *rl * p[i];
            ypnew[i] = yprime[i];
        }
    }
}

// Codes 1 and -1 require a non-negative and a non-positive value; codes 2 and -2 require a
// positive and a negative value and also limit the relative change. The first sign violation cuts
// tau to 0.6 tau, names that 1-based component in ivar and returns 1 at once.
void DCNSTR(int* neq, double* y, double* ynew, int* icnstr, double* tau, double* rlx, int* iret, int* ivar)
{
    double rdymx = 0.0;
    *ivar = 0;
    *iret = 0;
    for (int i = 0; i < *neq; ++i) {
        const int code = icnstr[i];
        if (code == 2 || code == -2) {
            // The relative change is recorded before the sign test, so a later violation can
            // replace the ivar set here.
            const double rdy = std::fabs((ynew[i] - y[i]) / y[i]);
            if (rdy > rdymx) {
                rdymx = rdy;
                *ivar = i + 1;
            }
        }
        const bool bad = (code == 2 && ynew[i] <= 0.0) || (code == 1 && ynew[i] < 0.0) ||
                         (code == -1 && ynew[i] > 0.0) || (code == -2 && ynew[i] >= 0.0);
        if (bad) {
            *tau *= 0.6;
            *ivar = i + 1;
            *iret = 1;
            return;
        }
    }
    // Example: tau 1, rlx 0.4 and a largest change of 0.8 give tau 0.45. Without a cut, ivar still
    // names the component with the largest relative change.
    if (rdymx >= *rlx) {
        *tau = 0.9 * *tau * *rlx / rdymx;
        *iret = 1;
    }
}

// The published argument list drives Ic::DDASID; jskip is ignored because the direct method has no
// preconditioner set-up.
void DDASID(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* /*jskip*/, double* rpar, int* ipar,
            double* savr, double* delta, double* r, double* yic, double* ypic, double* pwk, double* wm, int* iwm,
            double* cj, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon,
            double* ratemx, double* stptol, int* jflg, int* icnflg, int* icnstr, int* iernls)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    Ic ic = IcFromArguments(c, icopt, id, h, tscale, wt, savr, delta, r, yic, ypic, pwk, cj, uround, epli, sqrtn,
                            rsqrtn, epcon, stptol, jflg, icnflg, icnstr, jac, psol);
    // The caller's rate bound replaces the default.
    ic.ratemx = *ratemx;
    *iernls = ic.DDASID(*x, y, yprime);
}

void DDASIK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* jskip, double* rpar, int* ipar,
            double* savr, double* delta, double* r, double* yic, double* ypic, double* pwk, double* wm, int* iwm,
            double* cj, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon,
            double* ratemx, double* stptol, int* jflg, int* icnflg, int* icnstr, int* iernls)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    Ic ic = IcFromArguments(c, icopt, id, h, tscale, wt, savr, delta, r, yic, ypic, pwk, cj, uround, epli, sqrtn,
                            rsqrtn, epcon, stptol, jflg, icnflg, icnstr, jac, psol);
    ic.ratemx = *ratemx;
    *iernls = ic.DDASIK(*x, y, yprime, *jskip);
}

void DNSID(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, double* wt,
           double* rpar, int* ipar, double* delta, double* r, double* yic, double* ypic, double* wm, int* iwm,
           double* cj, double* tscale, double* epcon, double* ratemx, int* maxit, double* stptol, int* icnflg,
           int* icnstr, int* iernew)
{
    // Fills only the context fields DNSID reads. h is 0 because DNSID does not use it, and maxit
    // comes from the argument instead of IWM.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.wt = wt;
    c.delta = delta;
    c.e = r;
    c.epcon = *epcon;
    Ic ic(c, *icopt, id, *icnflg, icnstr, *tscale, *epcon, *stptol, *cj, 0.0, yic, ypic, r, nullptr);
    ic.ratemx = *ratemx;
    ic.maxit = *maxit;
    *iernew = ic.DNSID(*x, y, yprime);
}

void DLINSD(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* cj, double* tscale, double* p,
            double* pnrm, double* wt, int* lsoff, double* stptol, int* iret, int* ires, double* wm, int* iwm,
            double* fnrm, int* icopt, int* id, double* r, double* ynew, double* ypnew, int* icnflg, int* icnstr,
            double* rlx, double* rpar, int* ipar)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.wt = wt;
    // epcon 0 is passed because the line search only compares against stptol; lsoff and rlx come
    // from the arguments instead of IWM and the default.
    Ic ic(c, *icopt, id, *icnflg, icnstr, *tscale, 0.0, *stptol, *cj, 0.0, ynew, ypnew, r, nullptr);
    ic.lsoff = *lsoff;
    ic.rlx = *rlx;
    *ires = 0;
    *iret = ic.DLINSD(*t, y, yprime, p, *pnrm, *fnrm);
}

void DFNRMD(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* r, double* cj, double* tscale,
            double* wt, int* ires, double* fnorm, double* wm, int* iwm, double* rpar, int* ipar)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.wt = wt;
    // Only the residual, the solve and the scaled norm run here, so ICOPT, ID, the constraints and
    // the new-iterate vectors play no part.
    Ic ic(c, 1, nullptr, 0, nullptr, *tscale, 0.0, 0.0, *cj, 0.0, nullptr, nullptr, r, nullptr);
    *ires = ic.DFNRMD(*t, y, yprime, *fnorm);
}

void DNSIK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrPsolFunc psol,
           double* wt, double* rpar, int* ipar, double* savr, double* delta, double* r, double* yic, double* ypic,
           double* pwk, double* wm, int* iwm, double* cj, double* tscale, double* sqrtn, double* rsqrtn,
           double* eplin, double* epcon, double* ratemx, int* maxit, double* stptol, int* icnflg, int* icnstr,
           int* iernew)
{
    // Like DNSID, but also supplies PSOL, SAVR, the sqrt(N) factors and eplin, which the Krylov
    // norm and solve read.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.psol = psol;
    c.wt = wt;
    c.savr = savr;
    c.delta = delta;
    c.e = r;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    c.epcon = *epcon;
    Ic ic(c, *icopt, id, *icnflg, icnstr, *tscale, *epcon, *stptol, *cj, 0.0, yic, ypic, r, pwk);
    ic.ratemx = *ratemx;
    ic.maxit = *maxit;
    ic.eplin = *eplin;
    *iernew = ic.DNSIK(*x, y, yprime);
}

void DLINSK(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* savr, double* cj,
            double* tscale, double* p, double* pnrm, double* wt, double* sqrtn, double* rsqrtn, int* lsoff,
            double* stptol, int* iret, int* ires, DaskrPsolFunc psol, double* wm, int* iwm, double* /*rhok*/,
            double* fnrm, int* icopt, int* id, double* wp, int* iwp, double* r, double* eplin, double* ynew,
            double* ypnew, double* pwk, int* icnflg, int* icnstr, double* rlx, double* rpar, int* ipar)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.psol = psol;
    c.wt = wt;
    c.savr = savr;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    // Builds the Krylov line search from its arguments; wp and iwp are taken from the argument
    // list rather than from IWM.
    Ic ic(c, *icopt, id, *icnflg, icnstr, *tscale, 0.0, *stptol, *cj, 0.0, ynew, ypnew, r, pwk);
    ic.lsoff = *lsoff;
    ic.rlx = *rlx;
    ic.eplin = *eplin;
    ic.wp = wp;
    ic.iwp = iwp;
    *ires = 0;
    *iret = ic.DLINSK(*t, y, yprime, p, *pnrm, *fnrm);
}

void DFNRMK(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* savr, double* r, double* cj,
            double* tscale, double* wt, double* sqrtn, double* rsqrtn, int* ires, DaskrPsolFunc psol, int* irin,
            int* ier, double* fnorm, double* eplin, double* wp, int* iwp, double* pwk, double* rpar, int* ipar)
{
    // Without IWM the constructor keeps its defaults. wp, iwp and eplin are set from the
    // arguments, and IRIN 1 means SAVR already holds F.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, nullptr, nullptr);
    c.psol = psol;
    c.wt = wt;
    c.savr = savr;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    Ic ic(c, 1, nullptr, 0, nullptr, *tscale, 0.0, 0.0, *cj, 0.0, nullptr, nullptr, r, pwk);
    ic.eplin = *eplin;
    ic.wp = wp;
    ic.iwp = iwp;
    *ires = ic.DFNRMK(*t, y, yprime, *irin == 1, *ier, *fnorm);
}

// Saves y and y' in the first two PHI columns, then calls NLSIC (DDASID or DDASIK) until it
// succeeds. After a recoverable failure under ICOPT 1, h is divided by 10 and cj reset to 1/h, up
// to mxnh attempts in total.
void DDASIC(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* nic, int* idid, double* rpar, int* ipar,
            double* phi, double* savr, double* delta, double* e, double* yic, double* ypic, double* pwk, double* wm,
            int* iwm, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epconi, double* stptol,
            int* jflg, int* icnflg, int* icnstr, DaskrNlsicFunc nlsic)
{
    const int n = *neq;
    const int mxnh = iwm[LMXNH - 1];
    int nh = 1;
    // NIC 2 lets the first attempt skip the preconditioner set-up; every retry clears jskip, so
    // the set-up runs again.
    int jskip = *nic == 2 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        phi[i] = y[i];
        phi[n + i] = yprime[i];
    }
    // Under ICOPT 2 y' is given, so cj is 0. Example: h 0.01 gives cj 100.
    double cj = *icopt == 2 ? 0.0 : 1.0 / *h;
    double ratemx = kRateMax;
    *idid = 1;
    for (;;) {
        int iernls = 0;
        nlsic(system, x, y, yprime, neq, icopt, id, jac, psol, h, tscale, wt, &jskip, rpar, ipar, savr, delta, e, yic,
              ypic, pwk, wm, iwm, &cj, uround, epli, sqrtn, rsqrtn, epconi, &ratemx, stptol, jflg, icnflg, icnstr,
              &iernls);
        if (iernls == 0) return;
        // Each failed attempt counts as one nonlinear convergence failure.
        ++iwm[LNCFN - 1];
        jskip = 0;
        // ICOPT 2 has no h to shrink, so any failure there is final.
        if (iernls == -1 || *icopt == 2 || nh == mxnh) {
            *idid = DASKR_NO_INITIAL_CONDITION;
            return;
        }
        ++nh;
        *h *= 0.1;
        cj = 1.0 / *h;
        // A result of 1 keeps the partly converged iterate; 2 restarts from the saved y and y'.
        if (iernls != 1) {
            for (int i = 0; i < n; ++i) {
                y[i] = phi[i];
                yprime[i] = phi[n + i];
            }
        }
    }
}

}  // extern "C"
