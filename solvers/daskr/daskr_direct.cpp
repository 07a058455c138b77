// The direct method of DASKR: modified Newton iteration (DNEDD, DNSD) with the iteration matrix
// dF/dY + CJ dF/dY' formed by finite differences or by the user (DMATD) and factored by the
// system's dense LU or the banded LU; DSLVD solves with the factors.
//
// Departures from the published routines: finite-difference columns come from the system's
// column residual, which recomputes only the equations that the perturbed unknown reaches (E
// starts as a copy of the unperturbed residual, so rows it leaves alone give zero entries); the
// whole residual is used once a matrix of NEQ <= 3 was formed or the run asked for whole-model
// Jacobians (a switch of the process, never switched off again). Every residual of the iteration and of the matrix is evaluated
// with IPAR(20) = 1. A correction or CJ that is not finite fails the iteration without touching
// Y, E and Y'. Every component is corrected (the published iteration). A finite-difference
// column that comes out exactly zero is formed once more on its own with the increment floored
// at the unknown's error weight (FlooredIncrement), so that an unknown whose increment vanished
// in the residual does not make the matrix singular; the other columns are as published. A matrix
// that still comes out singular is formed once more with every column's increment the larger of
// the two and factored again before the step fails on it: an increment lost in one row only (an
// order-1 term beside it) leaves a column that is not zero but dependent on others.
#include <cmath>

#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/dassl/dassl.h"
#include "solvers/difference_step.h"
#include "solvers/equilibration.h"
#include "solvers/lu.h"
#include "solvers/sparse/band_lu.h"

namespace zyr::solvers::daskr {
namespace {

using zyr::solvers::IncrementAwayFromZero;

// Whole-residual columns: off at program start, on from the first matrix formed for NEQ <= 3 or
// under whole-model Jacobians, and on for the rest of the process (a new run, another NEQ and
// the end of a run leave it on).
bool g_wholeResidual = false;

int* Pivots(Ctx& c) { return c.iwork + c.I(LLCIWP) - 1; }

// The increment of size del with the sign of h y', as it survives being added to yi; on yi's own
// side where it would carry yi across 0 (a step of the error weight took a decaying root's
// unknown below 0, where the column is NaN).
double SignedIncrement(double yi, double ypi, double h, double del)
{
    double hyp = h * ypi;
    del = signtransfer(&del, &hyp);
    return IncrementAwayFromZero(yi, (yi + del) - yi);
}

// DEL for unknown i, as the published increment.
double Increment(double yi, double ypi, double h, double weight, double squr)
{
    return SignedIncrement(yi, ypi, h,
                           squr * std::fmax(std::fmax(std::fabs(yi), std::fabs(h * ypi)), std::fabs(weight)));
}

// The increment of a column whose published increment left the residual unchanged: the error
// weight itself when it exceeds sqrt(uround) max(|y|, |h y'|). A residual term of order 1 beside
// an unknown whose weight is tiny (a conservation law over species of very different sizes)
// swallows sqrt(uround) times that weight, which leaves an exactly zero column and a singular
// matrix however small the step; a change of the size of the weight is seen and is still a
// change the tolerances call negligible.
double FlooredIncrement(double yi, double ypi, double h, double weight, double squr)
{
    return SignedIncrement(yi, ypi, h,
                           std::fmax(squr * std::fmax(std::fabs(yi), std::fabs(h * ypi)), std::fabs(weight)));
}

// Whether entries first..last of a column are all exactly zero.
bool ZeroColumn(const double* col, int first, int last)
{
    for (int l = first; l <= last; ++l)
        if (col[l] != 0.0) return false;
    return true;
}

// Column i of the dense matrix from the difference quotient with increment del (y and y' are
// restored exactly).
void DenseColumn(Ctx& c, double x, double* y, double* yprime, const double* delta, double cj, double* e, int i,
                 double del, double* col)
{
    const int n = c.neq;
    const double ysave = y[i], ypsave = yprime[i];
    y[i] += del;
    yprime[i] += cj * del;
    ++c.I(LNRE);
    c.ipar[20] = i + 1;
    c.ipar[19] = 1;
    for (int l = 0; l < n; ++l) e[l] = delta[l];
    // A system without a column callback gets its columns from the whole residual: the callback
    // is optional, and calling a missing one would crash.
    if (g_wholeResidual || !c.system->residualColumn) {
        c.system->residual(c.system, x, y, yprime, e, &c.ipar[19]);
    } else {
        c.system->residualColumn(c.system, x, y, yprime, e, i);
    }
    const double delinv = 1.0 / del;
    for (int l = 0; l < n; ++l) col[l] = (e[l] - delta[l]) * delinv;
    y[i] = ysave;
    yprime[i] = ypsave;
}

}  // namespace

int DNSD(Ctx& c, double x, double* y, double* yprime, double* delta, double* e, double cj, double epcon, double& s,
         double confac, double tolnew, int muldel, int maxit, int& ires)
{
    const int n = c.neq;
    int m = 0;
    double oldnrm = 0.0;
    for (int i = 0; i < n; ++i) e[i] = 0.0;
    for (;;) {
        ++c.I(LNNI);
        if (muldel == 1)
            for (int i = 0; i < n; ++i) delta[i] *= confac;
        DSLVD(c, delta);
        const NewtonOutcome outcome = NewtonCorrection(c, y, yprime, e, delta, cj, m, oldnrm, s, tolnew, epcon);
        if (outcome == NewtonOutcome::Converged) return 0;
        if (outcome == NewtonOutcome::Failed) break;
        ++m;
        if (m >= maxit) break;
        ++c.I(LNRE);
        ires = c.ResFlag(x, y, yprime, delta, 1);
        if (ires < 0) break;
    }
    return ires <= -2 ? -1 : 1;
}

int DMATD(Ctx& c, double x, double* y, double* yprime, double* delta, double cj, double h, double* e)
{
    const int n = c.neq;
    if (n <= 3 || IsFullModelJacobian()) g_wholeResidual = true;
    int ier = 0;
    const double squr = std::sqrt(c.uround);
    double* wm = c.wm;
    int* ipvt = Pivots(c);
    int nn = n;
    const int mtype = c.I(LMTYPE);
    const int ml = c.I(LML), mu = c.I(LMU);
    int lda = 2 * ml + mu + 1;
    switch (mtype) {
    case 1:
    case 4: {
        const long len = mtype == 1 ? static_cast<long>(n) * n : static_cast<long>(lda) * n;
        for (long i = 0; i < len; ++i) wm[i] = 0.0;
        double cjv = cj, xv = x;
        c.jac(&xv, y, yprime, wm, &cjv, c.rpar, c.ipar);
        if (mtype == 1) {
            lufact(wm, &nn, ipvt, &ier);
        } else {
            int mlv = ml, muv = mu;
            bandfact(wm, &lda, &nn, &mlv, &muv, ipvt, &ier);
        }
        return ier;
    }
    case 2: {
        for (int i = 0; i < n; ++i) {
            double* col = wm + static_cast<long>(i) * n;
            const double del = Increment(y[i], yprime[i], h, 1.0 / c.wt[i], squr);
            DenseColumn(c, x, y, yprime, delta, cj, e, i, del, col);
            if (!ZeroColumn(col, 0, n - 1)) continue;
            const double floor = FlooredIncrement(y[i], yprime[i], h, 1.0 / c.wt[i], squr);
            if (std::fabs(floor) > std::fabs(del)) DenseColumn(c, x, y, yprime, delta, cj, e, i, floor, col);
        }
        lufact(wm, &nn, ipvt, &ier);
        if (ier == 0) return 0;
        // A singular matrix is formed once more, every column with the larger of its two
        // increments, and factored again before the step fails on it.
        for (int i = 0; i < n; ++i) {
            const double del = Increment(y[i], yprime[i], h, 1.0 / c.wt[i], squr);
            const double floor = FlooredIncrement(y[i], yprime[i], h, 1.0 / c.wt[i], squr);
            DenseColumn(c, x, y, yprime, delta, cj, e, i, std::fabs(floor) > std::fabs(del) ? floor : del,
                        wm + static_cast<long>(i) * n);
        }
        lufact(wm, &nn, ipvt, &ier);
        return ier;
    }
    case 5: {
        const int mband = ml + mu + 1;
        const int mba = mband < n ? mband : n;
        int meband = mband + ml;
        const int meb1 = meband - 1;
        const int msave = n / mband + 1;
        double* ysv = wm + c.I(LNPD);
        double* ypsv = ysv + msave;
        // The increment of column k (1-based): the published one, or the larger of it and the
        // floored one.
        auto increment = [&](int k, bool floored) {
            const double del = Increment(y[k - 1], yprime[k - 1], h, 1.0 / c.wt[k - 1], squr);
            if (!floored) return del;
            const double floor = FlooredIncrement(y[k - 1], yprime[k - 1], h, 1.0 / c.wt[k - 1], squr);
            return std::fabs(floor) > std::fabs(del) ? floor : del;
        };
        // The band's columns group by group; false when the residual asks to stop.
        auto columns = [&](bool floored) {
            for (int j = 1; j <= mba; ++j) {
                for (int k = j; k <= n; k += mband) {
                    const int kk = (k - j) / mband;
                    ysv[kk] = y[k - 1];
                    ypsv[kk] = yprime[k - 1];
                    const double del = increment(k, floored);
                    y[k - 1] += del;
                    yprime[k - 1] += cj * del;
                }
                ++c.I(LNRE);
                const int ires = c.ResFlag(x, y, yprime, e, 1);
                if (ires < 0) return false;
                for (int k = j; k <= n; k += mband) {
                    const int kk = (k - j) / mband;
                    y[k - 1] = ysv[kk];
                    yprime[k - 1] = ypsv[kk];
                    const double del = increment(k, floored);
                    const double delinv = 1.0 / del;
                    const int i1 = k - mu > 1 ? k - mu : 1;
                    const int i2 = k + ml < n ? k + ml : n;
                    const long ii = static_cast<long>(k) * meb1 - ml;
                    for (int i = i1; i <= i2; ++i) wm[ii + i - 1] = (e[i - 1] - delta[i - 1]) * delinv;
                }
                if (floored) continue;
                // A column that came out zero, again on its own with the floored increment.
                for (int k = j; k <= n; k += mband) {
                    const int i1 = k - mu > 1 ? k - mu : 1;
                    const int i2 = k + ml < n ? k + ml : n;
                    const long ii = static_cast<long>(k) * meb1 - ml;
                    if (!ZeroColumn(wm + ii - 1, i1, i2)) continue;
                    const double del = Increment(y[k - 1], yprime[k - 1], h, 1.0 / c.wt[k - 1], squr);
                    const double floor = FlooredIncrement(y[k - 1], yprime[k - 1], h, 1.0 / c.wt[k - 1], squr);
                    if (!(std::fabs(floor) > std::fabs(del))) continue;
                    const double ysave = y[k - 1], ypsave = yprime[k - 1];
                    y[k - 1] += floor;
                    yprime[k - 1] += cj * floor;
                    ++c.I(LNRE);
                    const int ires = c.ResFlag(x, y, yprime, e, 1);
                    y[k - 1] = ysave;
                    yprime[k - 1] = ypsave;
                    if (ires < 0) return false;
                    const double delinv = 1.0 / floor;
                    for (int i = i1; i <= i2; ++i) wm[ii + i - 1] = (e[i - 1] - delta[i - 1]) * delinv;
                }
            }
            return true;
        };
        if (!columns(false)) return 0;
        int mlv = ml, muv = mu;
        bandfact(wm, &meband, &nn, &mlv, &muv, ipvt, &ier);
        if (ier == 0) return 0;
        // A singular matrix is formed once more with the larger increments (as the dense one)
        // and factored again; the factorisation overwrote the band, whose entries are set anew.
        if (!columns(true)) return 0;
        mlv = ml;
        muv = mu;
        bandfact(wm, &meband, &nn, &mlv, &muv, ipvt, &ier);
        return ier;
    }
    default: return 0;
    }
}

void DSLVD(Ctx& c, double* delta)
{
    int nn = c.neq;
    const int mtype = c.I(LMTYPE);
    if (mtype == 1 || mtype == 2) {
        lusolve(c.wm, &nn, Pivots(c), delta);
    } else if (mtype == 4 || mtype == 5) {
        int ml = c.I(LML), mu = c.I(LMU);
        int lda = 2 * ml + mu + 1;
        int job = 0;
        bandsolve(c.wm, &lda, &nn, &ml, &mu, Pivots(c), delta, &job);
    }
}

int DNEDD(Ctx& c, double x, double* y, double* yprime, double h, int jstart, int* idid, double cj, double& cjold,
          double cjlast, double& s, int& jcalc, int kp1)
{
    const int n = c.neq;
    const double xrate = 0.25;
    const int maxit = 4;
    if (jstart == 0) {
        cjold = cj;
        jcalc = -1;
    }
    const double temp1 = (1.0 - xrate) / (1.0 + xrate);
    const double temp2 = 1.0 / temp1;
    if (cj / cjold < temp1 || cj / cjold > temp2) jcalc = -1;
    if (cj != cjlast) s = 100.0;
    const double epcon = c.epcon;
    const double uround = c.uround;
    for (;;) {
        int ierj = 0, ires = 0, iernew = 0;
        Predict(c, kp1, y, yprime);
        int nn = n;
        const double tolnew = 100.0 * uround * DDWNRM(&nn, y, c.wt, c.rpar, c.ipar);
        ++c.I(LNRE);
        {
            PredictorEvaluationScope predicted;
            ires = c.ResFlag(x, y, yprime, c.delta, 1);
        }
        bool failed = ires < 0;
        if (!failed && jcalc == -1) {
            ++c.I(LNJE);
            jcalc = 0;
            ierj = DMATD(c, x, y, yprime, c.delta, cj, h, c.e);
            cjold = cj;
            s = 100.0;
            failed = ierj != 0;
        }
        if (!failed) {
            const double confac = 2.0 / (1.0 + cj / cjold);
            iernew = DNSD(c, x, y, yprime, c.delta, c.e, cj, epcon, s, confac, tolnew, 1, maxit, ires);
            if (iernew > 0 && jcalc != 0) {
                jcalc = -1;
                continue;
            }
            if (iernew == 0) {
                if (c.nonneg != 0) {
                    for (int i = 0; i < n; ++i) c.delta[i] = std::fmin(y[i], 0.0);
                    const double delnrm = DDWNRM(&nn, c.delta, c.wt, c.rpar, c.ipar);
                    if (delnrm > epcon) {
                        failed = true;
                    } else {
                        for (int i = 0; i < n; ++i) c.e[i] -= c.delta[i];
                    }
                }
                if (!failed) {
                    jcalc = 1;
                    return 0;
                }
            }
        }
        int iernls;
        if (ires <= -2 || iernew < 0) {
            iernls = -1;
            *idid = DASKR_UNRECOVERABLE;
        } else {
            iernls = 1;
            if (ires == -1) *idid = DASKR_ILLEGAL_STATE;
            if (ierj != 0) *idid = DASKR_SINGULAR;
        }
        jcalc = 1;
        return iernls;
    }
}

}  // namespace zyr::solvers::daskr

using namespace zyr::solvers::daskr;

extern "C" {

void DNEDD(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac, DaskrPsolFunc psol,
           double* h, double* wt, int* jstart, int* idid, double* rpar, int* ipar, double* phi, double* gamma,
           double* savr, double* delta, double* e, double* wm, int* iwm, double* cj, double* cjold, double* cjlast,
           double* s, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* jcalc, int* jflg,
           int* kp1, int* nonneg, int* ntype, int* iernls)
{
    // The direct method solves only the systems of its own kind.
    if (*ntype != 0) {
        *iernls = -1;
        *idid = DASKR_WRONG_METHOD;
        return;
    }
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    SetCorrectorArguments(c, jac, psol, wt, phi, gamma, savr, delta, e, uround, epli, sqrtn, rsqrtn, epcon, jflg,
                          nonneg);
    *iernls = zyr::solvers::daskr::DNEDD(c, *x, y, yprime, *h, *jstart, idid, *cj, *cjold, *cjlast, *s, *jcalc, *kp1);
}

void DNSD(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrPsolFunc psol, double* wt,
          double* rpar, int* ipar, double* savr, double* delta, double* e, double* wm, int* iwm, double* cj,
          double* sqrtn, double* rsqrtn, double* /*eplin*/, double* epcon, double* s, double* confac, double* tolnew,
          int* muldel, int* maxit, int* ires, int* /*idum*/, int* iernew)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.psol = psol;
    c.wt = wt;
    c.savr = savr;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    c.epcon = *epcon;
    *ires = 0;
    *iernew = zyr::solvers::daskr::DNSD(c, *x, y, yprime, delta, e, *cj, *epcon, *s, *confac, *tolnew, *muldel, *maxit,
                                        *ires);
}

void DMATD(ZYRSystem* system, int* neq, double* x, double* y, double* yprime, double* delta, double* cj, double* h,
           int* ier, double* wt, double* e, double* wm, int* iwm, int* ires, double* uround, DaskrJacFunc jac,
           double* rpar, int* ipar)
{
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.jac = jac;
    c.wt = wt;
    c.uround = *uround;
    *ires = 0;
    *ier = zyr::solvers::daskr::DMATD(c, *x, y, yprime, delta, *cj, *h, e);
}

void DSLVD(int* neq, double* delta, double* wm, int* iwm)
{
    Ctx c = RoutineCtx(nullptr, *neq, nullptr, nullptr, wm, iwm);
    zyr::solvers::daskr::DSLVD(c, delta);
}

}  // extern "C"
