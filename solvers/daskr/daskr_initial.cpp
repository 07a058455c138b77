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
#include <vector>

#include "core/messages.h"
#include "solvers/daskr/daskr_impl.h"

namespace zyr::solvers::daskr {
namespace {

constexpr double kRateMax = 0.8;
constexpr double kRlx = 0.4;

struct Ic {
    Ctx& c;
    int icopt;
    const int* id;
    const int* icnstr;  // null without constraints
    double tscale;
    double epcon;
    double stptol;
    double cj;
    double h;
    std::vector<double> ynew, ypnew, r, pwk;
    int kprin;

    Ic(Ctx& ctx, int opt, double ts, double ep, double st)
        : c(ctx), icopt(opt), tscale(ts), epcon(ep), stptol(st), ynew(ctx.neq), ypnew(ctx.neq), r(ctx.neq), pwk(ctx.neq)
    {
        const int lenic = (c.Info(10) == 1 || c.Info(10) == 3) ? c.neq : 0;
        icnstr = lenic ? c.iwork + LICNS - 1 : nullptr;
        id = c.iwork + LICNS - 1 + lenic;
        kprin = c.I(LKPRIN);
    }

    double Norm(double* v)
    {
        int n = c.neq;
        double f = DDWNRM(&n, v, c.wt, c.rpar, c.ipar);
        if (tscale > 0.0) f *= tscale * std::fabs(cj);
        return f;
    }

    // DYYPNW: the new iterate at step length rl along p into ynew, ypnew.
    void DYYPNW(double* y, double* yp, double rl, const double* p)
    {
        for (int i = 0; i < c.neq; ++i) {
            if (icopt == 1 && id[i] >= 0) {
                ynew[i] = y[i];
                ypnew[i] = yp[i] - rl * cj * p[i];
            } else {
                ynew[i] = y[i] - rl * p[i];
                ypnew[i] = yp[i];
            }
        }
    }

    // DCNSTR: 1 when the new iterate breaks a constraint or changes a constrained component too much.
    int DCNSTR(const double* y, double& tau, int& ivar)
    {
        double rdymx = 0.0;
        ivar = 0;
        for (int i = 0; i < c.neq; ++i) {
            const int code = icnstr[i];
            if (code == 2 || code == -2) {
                const double rdy = std::fabs((ynew[i] - y[i]) / y[i]);
                if (rdy > rdymx) {
                    rdymx = rdy;
                    ivar = i + 1;
                }
            }
            const bool bad = (code == 2 && ynew[i] <= 0.0) || (code == 1 && ynew[i] < 0.0) ||
                             (code == -1 && ynew[i] > 0.0) || (code == -2 && ynew[i] >= 0.0);
            if (bad) {
                tau *= 0.6;
                ivar = i + 1;
                return 1;
            }
        }
        if (rdymx >= kRlx) {
            tau = 0.9 * tau * kRlx / rdymx;
            return 1;
        }
        return 0;
    }

    // DFNRMD: r = J^-1 F at (y, yp) and its norm; returns IRES.
    int DFNRMD(double x, double* y, double* yp, double& fnorm)
    {
        const int ires = c.ResFlag(x, y, yp, r.data(), 1);
        if (ires < 0) return ires;
        DSLVD(c, r.data());
        fnorm = Norm(r.data());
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
        for (int i = 0; i < c.neq; ++i) r[i] = c.savr[i];
        const double rs = c.R(LRSQRN), sq = c.R(LSQRN);
        for (int i = 0; i < c.neq; ++i) c.wt[i] *= rs;
        ier = 0;
        int n = c.neq;
        double cjv = cj, xv = x, eplin = c.R(LEPLI) * epcon;
        c.psol(&n, &xv, y, yp, c.savr, pwk.data(), &cjv, c.wt, c.wm + c.I(LLOCWP) - 1, c.iwork + c.I(LLCIWP) - 1,
               r.data(), &eplin, &ier, c.rpar, c.ipar);
        for (int i = 0; i < c.neq; ++i) c.wt[i] *= sq;
        if (ier != 0) return 0;
        fnorm = Norm(r.data());
        return 0;
    }

    // The norm of the residual at the new iterate ynew, ypnew: DFNRMD (direct) or DFNRMK (Krylov);
    // 0, or not 0 on a residual or preconditioner error.
    int NormAtNewIterate(double x, double& fnrmp, bool krylov)
    {
        if (!krylov) return DFNRMD(x, ynew.data(), ypnew.data(), fnrmp);
        int ier = 0;
        const int ires = DFNRMK(x, ynew.data(), ypnew.data(), false, ier, fnrmp);
        return ires != 0 ? ires : (ier != 0 ? 1 : 0);
    }

    // The line search of DLINSD and DLINSK along p; returns IRET (0, 1 no acceptable step, 2
    // residual or preconditioner error).
    int LineSearch(double x, double* y, double* yp, double* p, double pnrm, double& fnrm, bool krylov)
    {
        const int lsoff = c.I(LLSOFF);
        const double f1nrm = fnrm * fnrm / 2.0;
        double ratio = 1.0;
        if (kprin >= 2) {
            FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
            FPrintMessage(stderr, "PNRM= %g.\n\n", pnrm);
        }
        double tau = pnrm;
        double rl = 1.0;
        if (icnstr) {
            for (;;) {
                DYYPNW(y, yp, rl, p);
                int ivar = 0;
                if (DCNSTR(y, tau, ivar) != 1) break;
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
        const double slpi = -2.0 * f1nrm * ratio;
        const double rlmin = stptol / pnrm;
        if (lsoff == 0 && kprin >= 2) {
            FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
            FPrintMessage(stderr, "Min. Lambda= %g.\n\n", rlmin);
        }
        for (;;) {
            DYYPNW(y, yp, rl, p);
            double fnrmp = 0.0;
            const int err = NormAtNewIterate(x, fnrmp, krylov);
            ++c.I(LNRE);
            if (krylov && err <= 0) ++c.I(LNPS);
            if (err != 0) return 2;
            bool accept = lsoff == 1;
            if (!accept) {
                const double f1nrmp = fnrmp * fnrmp / 2.0;
                if (kprin >= 2) {
                    FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
                    FPrintMessage(stderr, "Lambda= %g.\n\n", rl);
                    FPrintMessage(stderr, "\n\nIn Linesearch algorithm for IC calculation\n\n");
                    FPrintMessage(stderr, "||F1||= %g,\t ||F1new||=%g.\n\n", f1nrm, f1nrmp);
                }
                accept = f1nrmp <= f1nrm + 1e-4 * slpi * rl;
            }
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
        const int maxit = c.I(LMXNIT);
        int m = 0;
        double rate = 1.0;
        DSLVD(c, c.delta);
        int n = c.neq;
        double delnrm = DDWNRM(&n, c.delta, c.wt, c.rpar, c.ipar);
        double fnrm = delnrm;
        if (tscale > 0.0) fnrm *= tscale * std::fabs(cj);
        if (fnrm <= epcon) return 0;
        for (;;) {
            ++c.I(LNNI);
            const double oldfnm = fnrm;
            const int iret = DLINSD(x, y, yp, c.delta, delnrm, fnrm);
            rate = fnrm / oldfnm;
            if (iret != 0) return 3;
            if (fnrm <= epcon) return 0;
            ++m;
            if (m >= maxit) return rate <= kRateMax ? 1 : 2;
            for (int i = 0; i < c.neq; ++i) c.delta[i] = r[i];
            delnrm = fnrm;
        }
    }

    // DDASID: returns IERNLS.
    int DDASID(double x, double* y, double* yp)
    {
        const int mxnj = c.I(LMXNJ);
        int nj = 0;
        ++c.I(LNRE);
        c.ResFlag(x, y, yp, c.delta, 1);
        for (;;) {
            ++nj;
            ++c.I(LNJE);
            const int ierj = DMATD(c, x, y, yp, c.delta, cj, h, c.e);
            if (ierj != 0) return 2;
            const int iernew = DNSID(x, y, yp);
            if (iernew == 1 && nj < mxnj) {
                ++c.I(LNRE);
                c.ResFlag(x, y, yp, c.delta, 1);
                continue;
            }
            return iernew == 0 ? 0 : std::min(iernew, 2);
        }
    }

    // DNSIK: returns IERNEW.
    int DNSIK(double x, double* y, double* yp)
    {
        const int maxit = c.I(LMXNIT);
        int m = 0;
        double rate = 1.0;
        for (int i = 0; i < c.neq; ++i) c.savr[i] = c.delta[i];
        int ier = 0;
        double fnrm = 0.0;
        DFNRMK(x, y, yp, true, ier, fnrm);
        ++c.I(LNPS);
        if (ier != 0) return 3;
        if (fnrm <= epcon) return 0;
        const double fnrm0 = fnrm;
        const double eplin = c.R(LEPLI) * epcon;
        for (;;) {
            ++c.I(LNNI);
            int ires = 0;
            double rhok = 0.0;
            const int iersl = DSLVK(c, y, x, yp, c.savr, c.delta, c.wt, cj, eplin, rhok, ires);
            if (ires != 0 || iersl != 0) {
                if (ires <= -2 || iersl < 0) return -1;
                return (ires == 0 && iersl == 1 && m >= 2 && rate < 1.0) ? 1 : 3;
            }
            int n = c.neq;
            const double delnrm = DDWNRM(&n, c.delta, c.wt, c.rpar, c.ipar);
            if (delnrm == 0.0) return 0;
            const double oldfnm = fnrm;
            const int iret = DLINSK(x, y, yp, c.delta, delnrm, fnrm);
            rate = fnrm / oldfnm;
            if (iret != 0) return 3;
            if (fnrm <= epcon) return 0;
            ++m;
            if (m >= maxit) return (rate <= kRateMax || fnrm <= 0.1 * fnrm0) ? 1 : 2;
            for (int i = 0; i < c.neq; ++i) c.delta[i] = c.savr[i];
        }
    }

    // DDASIK: returns IERNLS.
    int DDASIK(double x, double* y, double* yp, int jskip)
    {
        const int mxnj = c.I(LMXNJ);
        const int jflg = c.Info(15);
        int nj = 0;
        ++c.I(LNRE);
        c.ResFlag(x, y, yp, c.delta, 1);
        for (;;) {
            if (jflg == 1 && jskip == 0) {
                ++nj;
                ++c.I(LNJE);
                int ires = 0;
                const int ierpj = PrecondSetup(c, x, y, yp, c.delta, r.data(), h, cj, ires);
                // Only IRES -2 makes a set-up failure unrecoverable; any other failure (a zero
                // row, the incomplete factorisation's refusal) is retried with a smaller step.
                if (ires <= -2) return -1;
                if (ires < 0 || ierpj != 0) return 2;
            }
            jskip = 0;
            const int iernew = DNSIK(x, y, yp);
            if (iernew == 1 && nj < mxnj && jflg == 1) {
                for (int i = 0; i < c.neq; ++i) c.delta[i] = c.savr[i];
                continue;
            }
            if (iernew == 0) return 0;
            return iernew < 0 ? -1 : std::min(iernew, 2);
        }
    }
};

}  // namespace

int DDASIC(Ctx& c, double x, double* y, double* yprime, double& h, double tscale, int nic, double epconi, double stptol)
{
    Ic ic(c, c.Info(11), tscale, epconi, stptol);
    const bool krylov = c.Info(12) != 0;
    const int mxnh = c.I(LMXNH);
    int nh = 1;
    int jskip = nic == 2 ? 1 : 0;
    for (int i = 0; i < c.neq; ++i) {
        c.Phi(1)[i] = y[i];
        c.Phi(2)[i] = yprime[i];
    }
    ic.h = h;
    ic.cj = ic.icopt == 2 ? 0.0 : 1.0 / h;
    for (;;) {
        const int iernls = krylov ? ic.DDASIK(x, y, yprime, jskip) : ic.DDASID(x, y, yprime);
        if (iernls == 0) return 1;
        ++c.I(LNCFN);
        jskip = 0;
        if (iernls == -1 || ic.icopt == 2 || nh == mxnh) return DASKR_NO_INITIAL_CONDITION;
        ++nh;
        h *= 0.1;
        ic.h = h;
        ic.cj = 1.0 / h;
        if (iernls != 1) {
            for (int i = 0; i < c.neq; ++i) {
                y[i] = c.Phi(1)[i];
                yprime[i] = c.Phi(2)[i];
            }
        }
    }
}

}  // namespace zyr::solvers::daskr
