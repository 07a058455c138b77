// The Krylov method of DASKR: an inexact Newton iteration (DNEDK, DNSK) whose linear systems are
// solved by the scaled preconditioned incomplete GMRES method with restarts (DSLVK, DSPIGM),
// with Jacobian-vector products by difference quotients (DATV), modified Gram-Schmidt (DORTH)
// and the Givens QR of the Hessenberg matrix (DHEQR, DHELS). The preconditioner is the sparse
// kit's incomplete LU (DJSETUP, DJPSOL), called directly.
//
// Departures from the published routines: the residuals of the Newton iteration and of DATV are
// evaluated with IPAR(20) = 1; a correction or CJ that is not finite fails the iteration
// without touching Y, E and Y'.
#include <cmath>
#include <vector>

#include "core/discontinuity.h"
#include "core/numeric_routines.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/difference_step.h"
#include "solvers/equilibration.h"
#include "solvers/sparse/ilu_precond.h"

namespace {

// Returns the Euclidean norm of x without squaring large or tiny entries directly: scale is the
// largest magnitude seen so far and ssq is the sum of (x/scale)^2. For {3, 4}, after 3 scale=3 and
// ssq=1, then after 4 ssq=1+(3/4)^2=1.5625 and scale=4, giving 4*1.25=5. With n zero or all
// entries zero, scale stays 0 and the result is 0.
double Nrm2(int n, const double* x)
{
    double scale = 0.0, ssq = 1.0;
    for (int i = 0; i < n; ++i) {
        if (x[i] != 0.0) {
            const double a = std::fabs(x[i]);
            if (scale < a) {
                // A new largest magnitude rescales the sum gathered so far to the new scale before
                // adding its own term of 1.
                ssq = 1.0 + ssq * (scale / a) * (scale / a);
                scale = a;
            } else {
                ssq += (a / scale) * (a / scale);
            }
        }
    }
    return scale * std::sqrt(ssq);
}

double Dot(int n, const double* x, const double* y)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += x[i] * y[i];
    return s;
}

void Axpy(int n, double a, const double* x, double* y)
{
    for (int i = 0; i < n; ++i) y[i] += a * x[i];
}

// One Givens rotation that zeroes t2 below t1.
void Givens(double t1, double t2, double& c, double& s)
{
    // The rotation is chosen so that s*t1 + c*t2 = 0 and c*t1 - s*t2 is the kept value. Dividing
    // by the larger magnitude keeps t within [-1, 1]. For t1=0 and t2=2 the result is s=-1 and
    // c=0, and the kept value is 2.
    if (t2 == 0.0) {
        c = 1.0;
        s = 0.0;
    } else if (std::fabs(t2) >= std::fabs(t1)) {
        const double t = t1 / t2;
        s = -1.0 / std::sqrt(1.0 + t * t);
        c = -s * t;
    } else {
        const double t = t2 / t1;
        c = 1.0 / std::sqrt(1.0 + t * t);
        s = -c * t;
    }
}

}  // namespace

extern "C" {

// Incomplete modified Gram-Schmidt. vnew is orthogonalised against only the last kmp basis
// vectors, V(i0) to V(l), and the coefficients go into column l of hes. snormw receives the norm
// of what remains. For l=7 and kmp=5, i0=3, so V(3) to V(7) are used.
void DORTH(double* vnew, double* v, double* hes, int* n, int* ll, int* ldhes, int* kmp, double* snormw)
{
    const int nn = *n;
    const int l = *ll;
    const long ld = *ldhes;
    auto H = [&](int i, int j) -> double& { return hes[(i - 1) + (j - 1) * ld]; };
    auto V = [&](int i) { return v + static_cast<long>(i - 1) * nn; };
    const double vnrm = Nrm2(nn, vnew);
    const int i0 = l - *kmp + 1 > 1 ? l - *kmp + 1 : 1;
    for (int i = i0; i <= l; ++i) {
        H(i, l) = Dot(nn, V(i), vnew);
        Axpy(nn, -H(i, l), V(i), vnew);
    }
    *snormw = Nrm2(nn, vnew);
    // Return when 0.001*snormw still changes vnrm in floating point. For vnrm=1, snormw=1e-10
    // returns, while snormw=1e-14 goes on to a second pass.
    if (vnrm + 0.001 * *snormw != vnrm) return;
    // Reorthogonalise when the new vector lost most of its length.
    double sumdsq = 0.0;
    for (int i = i0; i <= l; ++i) {
        const double tem = -Dot(nn, V(i), vnew);
        // Skip corrections too small to change the stored coefficient.
        if (H(i, l) + 0.001 * tem == H(i, l)) continue;
        H(i, l) -= tem;
        Axpy(nn, tem, V(i), vnew);
        sumdsq += tem * tem;
    }
    // The fmax below keeps rounding from giving a negative square.
    if (sumdsq == 0.0) return;
    *snormw = std::sqrt(std::fmax(0.0, *snormw * *snormw - sumdsq));
}

// Givens QR of an upper Hessenberg matrix. Rotation k is stored as c in q[2(k-1)] and s in
// q[2(k-1)+1]. An ijob of 1 or less factors all n columns. Any other value applies the stored
// rotations to the new last column and adds one rotation. info is set to the index of a zero
// diagonal entry of R, the last one found when several are zero. DSPIGM passes its step number as
// ijob, so its first step takes the full path over one column.
void DHEQR(double* a, int* lda, int* n, double* q, int* info, int* ijob)
{
    const long ld = *lda;
    auto A = [&](int i, int j) -> double& { return a[(i - 1) + (j - 1) * ld]; };
    *info = 0;
    if (*ijob <= 1) {
        for (int k = 1; k <= *n; ++k) {
            // Earlier rotations must be applied to column k, in order, before its own rotation is
            // formed.
            for (int j = 1; j < k; ++j) {
                const int i = 2 * (j - 1);
                const double t1 = A(j, k), t2 = A(j + 1, k);
                A(j, k) = q[i] * t1 - q[i + 1] * t2;
                A(j + 1, k) = q[i + 1] * t1 + q[i] * t2;
            }
            double c, s;
            const double t1 = A(k, k), t2 = A(k + 1, k);
            Givens(t1, t2, c, s);
            q[2 * (k - 1)] = c;
            q[2 * (k - 1) + 1] = s;
            A(k, k) = c * t1 - s * t2;
            if (A(k, k) == 0.0) *info = k;
        }
        return;
    }
    // A column and a row were added: update the last column only.
    const int nn = *n;
    for (int k = 1; k < nn; ++k) {
        const int i = 2 * (k - 1);
        const double t1 = A(k, nn), t2 = A(k + 1, nn);
        A(k, nn) = q[i] * t1 - q[i + 1] * t2;
        A(k + 1, nn) = q[i + 1] * t1 + q[i] * t2;
    }
    double c, s;
    const double t1 = A(nn, nn), t2 = A(nn + 1, nn);
    Givens(t1, t2, c, s);
    q[2 * nn - 2] = c;
    q[2 * nn - 1] = s;
    A(nn, nn) = c * t1 - s * t2;
    if (A(nn, nn) == 0.0) *info = nn;
}

// Solves the least-squares problem left by DHEQR. b has n+1 entries. The stored rotations are
// applied to b, then R is back-substituted column by column. The solution is left in b[0..n-1]. A
// zero diagonal in R is not checked here.
void DHELS(double* a, int* lda, int* n, double* q, double* b)
{
    const long ld = *lda;
    auto A = [&](int i, int j) -> double& { return a[(i - 1) + (j - 1) * ld]; };
    for (int k = 1; k <= *n; ++k) {
        const double c = q[2 * (k - 1)], s = q[2 * (k - 1) + 1];
        const double t1 = b[k - 1], t2 = b[k];
        b[k - 1] = c * t1 - s * t2;
        b[k] = s * t1 + c * t2;
    }
    for (int k = *n; k >= 1; --k) {
        b[k - 1] /= A(k, k);
        const double t = -b[k - 1];
        for (int i = 1; i < k; ++i) b[i - 1] += t * A(i, k);
    }
}

}  // extern "C"

namespace zyr::solvers::daskr {
namespace {

// Pointers into the real work array c.wm, carved out by Layout.
struct KrylovWork {
    double *v, *r, *hes, *q, *wk, *dl, *z;
};

// Partitions c.wm in this order: v (n*maxl), r (n+1), hes (maxl*(maxl+1)), q (2*maxl), wk (n only
// when maxl > kmp, otherwise none), dl (n), then z. For n=10 and maxl=kmp=5, r starts at 50, hes
// at 61, q at 91, and both wk and dl at 101, with z at 111. With no room of its own, wk shares
// storage with dl, which DSPIGM then writes only after its Arnoldi loop.
KrylovWork Layout(Ctx& c)
{
    const int n = c.neq;
    const int maxl = c.I(LMAXL);
    const int kmp = c.I(LKMP);
    KrylovWork w;
    w.v = c.wm;
    w.r = w.v + static_cast<long>(n) * maxl;
    w.hes = w.r + n + 1;
    w.q = w.hes + static_cast<long>(maxl) * (maxl + 1);
    w.wk = w.q + 2 * maxl;
    w.dl = w.wk + (maxl - kmp > 0 ? n : 0);
    w.z = w.dl + n;
    return w;
}

}  // namespace

// Solves the linear system for the Newton correction, with GMRES restarts. x enters as the
// right-hand side and leaves as the sum of the corrections from every cycle. ewt is scaled by
// c.rsqrtn for the solve and by c.sqrtn afterwards; both scalings run on every exit path. The
// return value is 0 on success, 1 for a recoverable failure and -1 for a preconditioner failure. A
// residual failure is reported through ires instead.
int DSLVK(Ctx& c, double* y, double tn, double* yprime, double* savr, double* x, double* ewt, double cj, double eplin,
          double& rhok, int& ires)
{
    const int n = c.neq;
    int maxl = c.I(LMAXL);
    int maxlp1 = maxl + 1;
    int kmp = c.I(LKMP);
    const int nrmax = c.I(LNRMAX);
    const double sqrtn = c.sqrtn, rsqrtn = c.rsqrtn;
    KrylovWork w = Layout(c);
    double* wp = c.wm + c.I(LLOCWP) - 1;
    int* iwp = c.iwork + c.I(LLCIWP) - 1;
    int iersl = 0;
    ires = 0;
    int irst = 1;
    for (int i = 0; i < n; ++i) ewt[i] *= rsqrtn;
    for (int i = 0; i < n; ++i) w.r[i] = x[i];
    // x becomes an accumulator; the right-hand side now lives only in w.r.
    for (int i = 0; i < n; ++i) x[i] = 0.0;
    int nrsts = 0;
    int iflag = 0;
    int neq = n;
    for (;;) {
        // On a restart, the right-hand side is the scaled residual that DSPIGM left in w.dl,
        // because irst is 1.
        if (nrsts > 0)
            for (int i = 0; i < n; ++i) w.r[i] = w.dl[i];
        int nres = 0, npsol = 0, lgmr = 0;
        ::DSPIGM(c.system, &neq, &tn, y, yprime, savr, w.r, ewt, &maxl, &maxlp1, &kmp, &eplin, &cj, &ires, &nres,
                 c.psol, &npsol, w.z, w.v, w.hes, w.q, &lgmr, wp, iwp, w.wk, w.dl, &rhok, &iflag, &irst, &nrsts,
                 c.rpar, c.ipar);
        c.I(LNLI) += lgmr;
        c.I(LNPS) += npsol;
        c.I(LNRE) += nres;
        for (int i = 0; i < n; ++i) x[i] += w.z[i];
        // Restart only after partial progress (iflag 1), while the restart budget nrmax lasts and
        // the residual evaluations succeed.
        if (iflag == 1 && nrsts < nrmax && ires == 0) {
            ++nrsts;
            continue;
        }
        break;
    }
    // A residual failure counts as a convergence failure but leaves iersl at 0, so callers must
    // test ires as well.
    if (ires < 0) {
        ++c.I(LNCFL);
    } else if (iflag != 0) {
        ++c.I(LNCFL);
        iersl = iflag > 0 ? 1 : -1;
    }
    for (int i = 0; i < n; ++i) ewt[i] *= sqrtn;
    return iersl;
}

// Builds the preconditioner through DJSETUP in the storage at the 1-based offsets LLOCWP and
// LLCIWP. These are the same areas that DSLVK hands to the solves. Returns DJSETUP's error flag;
// ires carries any residual failure.
int PrecondSetup(Ctx& c, double x, double* y, double* yprime, double* savr, double* wk, double h, double cj, int& ires)
{
    int neq = c.neq;
    int ier = 0;
    ires = 0;
    DJSETUP(c.system, &ires, &neq, &x, y, yprime, c.wt, savr, wk, &h, &cj, c.wm + c.I(LLOCWP) - 1,
            c.iwork + c.I(LLCIWP) - 1, &ier, c.rpar, c.ipar);
    return ier;
}

// Newton iteration with Krylov linear solves. e starts at zero. The returned value is 0 on
// convergence, -1 when ires <= -2 or iersl < 0, and 1 otherwise. The 1 covers reaching maxit, a
// Failed outcome, a recoverable solve failure and an ires of -1.
int DNSK(Ctx& c, double x, double* y, double* yprime, double* savr, double* delta, double* e, double cj, double eplin,
         double epcon, double& s, double confac, double tolnew, int muldel, int maxit, int& ires, int& iersl)
{
    const int n = c.neq;
    int m = 0;
    double oldnrm = 0.0;
    for (int i = 0; i < n; ++i) e[i] = 0.0;
    for (;;) {
        ++c.I(LNNI);
        // savr must hold the residual at the current iterate. DATV forms its difference quotients
        // against it, and DSLVK then overwrites delta with the correction.
        for (int i = 0; i < n; ++i) savr[i] = delta[i];
        double rhok = 0.0;
        iersl = DSLVK(c, y, x, yprime, savr, delta, c.wt, cj, eplin, rhok, ires);
        if (ires != 0 || iersl != 0) break;
        // With muldel 1 the correction is scaled by confac before NewtonCorrection judges it.
        if (muldel == 1)
            for (int i = 0; i < n; ++i) delta[i] *= confac;
        const NewtonOutcome outcome = NewtonCorrection(c, y, yprime, e, delta, cj, m, oldnrm, s, tolnew, epcon);
        if (outcome == NewtonOutcome::Converged) return 0;
        if (outcome == NewtonOutcome::Failed) break;
        ++m;
        if (m >= maxit) break;
        // This refreshes the residual at the current Y and Y' into delta for the next pass,
        // counted in LNRE.
        ++c.I(LNRE);
        SetEvalTime(x);
        ires = c.ResFlag(x, y, yprime, delta, 1);
        if (ires < 0) break;
    }
    return (ires <= -2 || iersl < 0) ? -1 : 1;
}

// One corrector attempt for a step. It predicts, evaluates the residual, and builds a new
// preconditioner when jcalc is -1, then runs DNSK. If DNSK fails recoverably with a preconditioner
// older than this step, it rebuilds and retries once from the predictor. Every exit leaves jcalc
// at 1. It returns 0, 1 (recoverable) or -1, setting idid on failure.
int DNEDK(Ctx& c, double x, double* y, double* yprime, double h, int jstart, int* idid, double cj, double& cjold,
          double cjlast, double& s, int& jcalc, int kp1)
{
    const int n = c.neq;
    const double xrate = 0.25;
    const int maxit = 4;
    if (jstart == 0) {
        cjold = cj;
        jcalc = -1;
        s = 100.0;
    }
    int iernls = 0;
    if (c.jflg != 0) {
        // temp1 = 0.75/1.25 = 0.6 and temp2 is about 1.667. A cj/cjold of 2, for example, falls
        // outside the band and forces a new preconditioner.
        const double temp1 = (1.0 - xrate) / (1.0 + xrate);
        const double temp2 = 1.0 / temp1;
        if (cj / cjold < temp1 || cj / cjold > temp2) jcalc = -1;
        if (cj != cjlast) s = 100.0;
    } else {
        // With jflg zero, jcalc is 0, so neither the setup below nor the retry after a failed
        // Newton iteration takes place.
        jcalc = 0;
    }
    const double epcon = c.epcon;
    for (;;) {
        int ierpj = 0, ires = 0, iersl = 0, iernew = 0;
        // The prediction is inside the loop, so a retry starts again from predicted values rather
        // than from the failed iterate.
        Predict(c, kp1, y, yprime);
        const double eplin = c.epli * epcon;
        const double tolnew = eplin;
        ++c.I(LNRE);
        SetEvalTime(x);
        {
            // The scope object lives only around this one residual evaluation at the predicted
            // values.
            PredictorEvaluationScope predicted;
            ires = c.ResFlag(x, y, yprime, c.delta, 1);
        }
        bool failed = ires < 0;
        if (!failed && jcalc == -1) {
            ++c.I(LNJE);
            jcalc = 0;
            // c.delta holds the residual at the predicted point, and c.e serves as work space for
            // the setup.
            ierpj = PrecondSetup(c, x, y, yprime, c.delta, c.e, h, cj, ires);
            cjold = cj;
            s = 100.0;
            failed = ires < 0 || ierpj != 0;
        }
        if (!failed) {
            iernew = DNSK(c, x, y, yprime, c.savr, c.delta, c.e, cj, eplin, epcon, s, 1.0, tolnew, 0, maxit, ires, iersl);
            // The retry needs jcalc != 0; after a setup in this call jcalc is 0, so a fresh
            // preconditioner is never rebuilt twice.
            if (iernew > 0 && jcalc != 0) {
                jcalc = -1;
                continue;
            }
            if (iernew == 0) {
                if (c.nonneg != 0) {
                    // Only the negative parts of y are measured. If they are small, e absorbs
                    // them: y_i = -1e-8 gives delta_i = -1e-8 and raises e_i by 1e-8. y itself is
                    // not changed here.
                    for (int i = 0; i < n; ++i) c.delta[i] = std::fmin(y[i], 0.0);
                    int nn = n;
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
        // Later assignments win. When both ires <= -2 and iersl < 0 hold, idid ends as
        // DASKR_PRECONDITIONER_SOLVE.
        if (ires <= -2 || iersl < 0 || iernew < 0) {
            iernls = -1;
            if (ires <= -2) *idid = DASKR_UNRECOVERABLE;
            if (iersl < 0) *idid = DASKR_PRECONDITIONER_SOLVE;
        } else {
            iernls = 1;
            if (ires == -1) *idid = DASKR_ILLEGAL_STATE;
            if (ierpj != 0) *idid = DASKR_PRECONDITIONER_FAILED;
            if (iersl > 0) *idid = DASKR_KRYLOV_FAILED;
        }
        jcalc = 1;
        return iernls;
    }
}

}  // namespace zyr::solvers::daskr

using namespace zyr::solvers::daskr;

extern "C" {

void DATV(ZYRSystem* system, int* neq, double* y, double* tn, double* yprime, double* savr, double* v, double* wght,
          double* yptem, int* ires, DaskrPsolFunc /*psol*/, double* z, double* vtem, double* wp, int* iwp, double* cj,
          double* eplin, int* ier, int* nre, int* npsl, double* rpar, int* ipar)
{
    // z = D P^-1 J D^-1 v by a difference quotient of the residual; the preconditioner's solve is
    // called directly.
    const int n = *neq;
    *ires = 0;
    // vtem = D^-1 v. No step size divides the differences below; because DSPIGM passes basis
    // vectors of unit scaled norm, vtem itself is the increment.
    for (int i = 0; i < n; ++i) vtem[i] = v[i] / wght[i];
    *ier = 0;
    // The direction's components that would carry a non-zero unknown across 0 (where a model of a
    // quantity that is never negative has no value) are differenced apart, backwards: J v is the
    // sum of the forward difference along the rest and minus the difference along their negation,
    // one more residual evaluation, and only when some component would cross.
    std::vector<double> across;
    // across is allocated only when some component crosses. Whether it is empty then serves as the
    // flag for both passes.
    for (int i = 0; i < n; ++i)
        if (zyr::solvers::CarriesAcrossZero(y[i], vtem[i])) {
            across.assign(static_cast<size_t>(n), 0.0);
            break;
        }
    if (!across.empty()) {
        // Backward point: only crossing components are subtracted from y, with y' moved by cj
        // times the same amount, which keeps the residual consistent.
        for (int i = 0; i < n; ++i) {
            const double d = zyr::solvers::CarriesAcrossZero(y[i], vtem[i]) ? vtem[i] : 0.0;
            z[i] = y[i] - d;
            yptem[i] = yprime[i] - d * *cj;
        }
        ipar[19] = 1;
        double cjv = *cj;
        DaskrRes(system, tn, z, yptem, &cjv, across.data(), ires, rpar, ipar);
        ++*nre;
        if (*ires < 0) return;
        // across now holds R(y) - R(y - d), the backward difference along the crossing components.
        for (int i = 0; i < n; ++i) across[i] = savr[i] - across[i];
    }
    for (int i = 0; i < n; ++i) {
        // The forward pass leaves out the crossing components when there are any; otherwise it
        // moves along all of vtem.
        const double d = !across.empty() && zyr::solvers::CarriesAcrossZero(y[i], vtem[i]) ? 0.0 : vtem[i];
        yptem[i] = yprime[i] + d * *cj;
        z[i] = y[i] + d;
    }
    ipar[19] = 1;
    double cjv = *cj;
    DaskrRes(system, tn, z, yptem, &cjv, vtem, ires, rpar, ipar);
    ++*nre;
    if (*ires < 0) return;
    // z = R(y + rest) - R(y) plus the backward part gives J times vtem, before the preconditioner
    // is applied.
    for (int i = 0; i < n; ++i) z[i] = vtem[i] - savr[i];
    for (size_t i = 0; i < across.size(); ++i) z[i] += across[i];
    // The preconditioner is solved in place on z, with yptem as work. On failure z is returned
    // unscaled and ier is set.
    DJPSOL(neq, tn, y, yprime, savr, yptem, cj, wght, wp, iwp, z, eplin, ier, rpar, ipar);
    ++*npsl;
    if (*ier != 0) return;
    for (int i = 0; i < n; ++i) z[i] *= wght[i];
}

// SPIGMR on the scaled, left-preconditioned system. IFLAG 0 converged, 1 partial progress (DL
// holds the residual for a restart), 2 no progress, -1 / 3 preconditioner failure.
void DSPIGM(ZYRSystem* system, int* neq, double* tn, double* y, double* yprime, double* savr, double* r, double* wght,
            int* maxlp, int* maxlp1p, int* kmpp, double* eplinp, double* cj, int* iresp, int* nrep, DaskrPsolFunc psol,
            int* npslp, double* z, double* v, double* hes, double* q, int* lgmrp, double* wp, int* iwp, double* wk,
            double* dl, double* rhokp, int* iflagp, int* irstp, int* nrstsp, double* rpar, int* ipar)
{
    // Pointer arguments are copied or bound by reference once, so the body reads like the
    // routine's own variables.
    const int n = *neq;
    const int maxl = *maxlp;
    const int maxlp1 = *maxlp1p;
    const int kmp = *kmpp;
    const int irst = *irstp;
    const int nrsts = *nrstsp;
    const double eplin = *eplinp;
    int& ires = *iresp;
    int& nre = *nrep;
    int& npsl = *npslp;
    int& lgmr = *lgmrp;
    double& rhok = *rhokp;
    int& iflag = *iflagp;
    auto V = [&](int i) { return v + static_cast<long>(i - 1) * n; };
    auto H = [&](int i, int j) -> double& { return hes[(i - 1) + static_cast<long>(j - 1) * maxlp1]; };
    int ier = 0;
    iflag = 0;
    lgmr = 0;
    npsl = 0;
    nre = 0;
    ires = 0;
    for (int i = 0; i < n; ++i) z[i] = 0.0;
    // On the first cycle, the right-hand side is preconditioned and scaled into V(1). A restart's
    // r is dl, which is already in the scaled, preconditioned space.
    if (nrsts == 0) {
        DJPSOL(neq, tn, y, yprime, savr, wk, cj, wght, wp, iwp, r, eplinp, &ier, rpar, ipar);
        npsl = 1;
        if (ier != 0) {
            iflag = ier < 0 ? -1 : 3;
            return;
        }
        for (int i = 0; i < n; ++i) V(1)[i] = r[i] * wght[i];
    } else {
        for (int i = 0; i < n; ++i) V(1)[i] = r[i];
    }
    const double rnrm = Nrm2(n, V(1));
    // An already small residual returns z = 0 with iflag 0.
    if (rnrm <= eplin) {
        rhok = rnrm;
        return;
    }
    for (int i = 0; i < n; ++i) V(1)[i] /= rnrm;
    for (int j = 1; j <= maxl; ++j)
        for (int i = 1; i <= maxlp1; ++i) H(i, j) = 0.0;

    // prod is the product of the Givens sines. With full orthogonalisation, |prod*rnrm| is the
    // least-squares residual norm.
    double prod = 1.0;
    double rho = rnrm;
    double snormw = 0.0;
    bool converged = false;
    for (int ll = 1; ll <= maxl; ++ll) {
        lgmr = ll;
        DATV(system, neq, y, tn, yprime, savr, V(ll), wght, z, iresp, psol, V(ll + 1), wk, wp, iwp, cj, eplinp, &ier,
             nrep, npslp, rpar, ipar);
        if (ires < 0) return;
        if (ier != 0) {
            iflag = ier < 0 ? -1 : 3;
            return;
        }
        int nn = n, l = ll, ld = maxlp1, k = kmp;
        DORTH(V(ll + 1), v, hes, &nn, &l, &ld, &k, &snormw);
        // The subdiagonal entry is the norm before normalisation; V(ll+1) is divided by it only
        // further down.
        H(ll + 1, ll) = snormw;
        int info = 0;
        DHEQR(hes, &ld, &l, q, &info, &l);
        // A zero diagonal in the newest column ends the solve with no progress and z = 0.
        if (info == ll) {
            iflag = 2;
            for (int i = 0; i < n; ++i) z[i] = 0.0;
            return;
        }
        prod *= q[2 * ll - 1];
        rho = std::fabs(prod * rnrm);
        // Under incomplete orthogonalisation, |prod*rnrm| alone is not the residual norm. dl
        // accumulates the residual direction through the rotations, and its norm corrects rho. It
        // is built from scratch the first time ll passes kmp.
        if (ll > kmp && kmp < maxl) {
            if (ll == kmp + 1) {
                for (int i = 0; i < n; ++i) dl[i] = V(1)[i];
                for (int i = 1; i <= kmp; ++i) {
                    const double s = q[2 * i - 1], cc = q[2 * i - 2];
                    for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(i + 1)[kk];
                }
            }
            // V(ll+1) is still unnormalised here, so its cosine is divided by snormw.
            const double s = q[2 * ll - 1], cc = q[2 * ll - 2] / snormw;
            for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(ll + 1)[kk];
            rho *= Nrm2(n, dl);
        }
        if (rho <= eplin) {
            converged = true;
            break;
        }
        // At maxl, V(maxlp1) is left unnormalised, which is why the restart vector divides by
        // snormw.
        if (ll == maxl) break;
        for (int i = 0; i < n; ++i) V(ll + 1)[i] /= snormw;
    }
    if (!converged) {
        // Written as a negation, so a NaN rho also counts as no progress.
        if (!(rho < rnrm)) {
            iflag = 2;
            for (int i = 0; i < n; ++i) z[i] = 0.0;
            return;
        }
        iflag = 1;
        // The restart residual is dl scaled by rnrm*prod. When kmp equals maxl, dl was not formed
        // in the loop and is built here over all maxl rotations.
        if (irst > 0) {
            if (kmp == maxl) {
                for (int i = 0; i < n; ++i) dl[i] = V(1)[i];
                for (int i = 1; i <= maxl - 1; ++i) {
                    const double s = q[2 * i - 1], cc = q[2 * i - 2];
                    for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(i + 1)[kk];
                }
                const double s = q[2 * maxl - 1], cc = q[2 * maxl - 2] / snormw;
                for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(maxlp1)[kk];
            }
            const double tem = rnrm * prod;
            for (int kk = 0; kk < n; ++kk) dl[kk] *= tem;
        }
    }
    // The approximation z = V y with y the least-squares solution.
    int ll = lgmr;
    // r is reused for the least-squares right-hand side rnrm*e1 of length lgmr+1. The original
    // right-hand side survives only as V(1).
    for (int k = 0; k <= ll; ++k) r[k] = 0.0;
    r[0] = rnrm;
    int ld = maxlp1;
    DHELS(hes, &ld, &ll, q, r);
    for (int k = 0; k < n; ++k) z[k] = 0.0;
    for (int i = 1; i <= ll; ++i) Axpy(n, r[i - 1], V(i), z);
    // Unscaling by wght turns the Krylov combination back into a correction in the original
    // variables.
    for (int i = 0; i < n; ++i) z[i] /= wght[i];
    rhok = rho;
}

void DSLVK(ZYRSystem* system, int* neq, double* y, double* tn, double* yprime, double* savr, double* x, double* ewt,
           double* wm, int* iwm, int* ires, DaskrPsolFunc psol, int* iersl, double* cj, double* eplin, double* sqrtn,
           double* rsqrtn, double* rhok, double* rpar, int* ipar)
{
    // Wraps the argument list in a Ctx. ewt travels separately because DSLVK scales it in place.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.psol = psol;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    *iersl = zyr::solvers::daskr::DSLVK(c, y, *tn, yprime, savr, x, ewt, *cj, *eplin, *rhok, *ires);
}

void DNSK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrPsolFunc psol, double* wt,
          double* rpar, int* ipar, double* savr, double* delta, double* e, double* wm, int* iwm, double* cj,
          double* sqrtn, double* rsqrtn, double* eplin, double* epcon, double* s, double* confac, double* tolnew,
          int* muldel, int* maxit, int* ires, int* iersl, int* iernew)
{
    // c.wt is set because DNSK passes it to DSLVK as the weights.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    c.psol = psol;
    c.wt = wt;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    c.epcon = *epcon;
    *ires = 0;
    *iersl = 0;
    *iernew = zyr::solvers::daskr::DNSK(c, *x, y, yprime, savr, delta, e, *cj, *eplin, *epcon, *s, *confac, *tolnew,
                                        *muldel, *maxit, *ires, *iersl);
}

void DNEDK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac, DaskrPsolFunc psol,
           double* h, double* wt, int* jstart, int* idid, double* rpar, int* ipar, double* phi, double* gamma,
           double* savr, double* delta, double* e, double* wm, int* iwm, double* cj, double* cjold, double* cjlast,
           double* s, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* jcalc, int* jflg,
           int* kp1, int* nonneg, int* ntype, int* iernls)
{
    // The Krylov method solves only the systems of its own kind.
    if (*ntype != 1) {
        *iernls = -1;
        *idid = DASKR_WRONG_METHOD;
        return;
    }
    // Past the method check, the arguments are moved into the Ctx and the C++ corrector does the
    // work.
    Ctx c = RoutineCtx(system, *neq, rpar, ipar, wm, iwm);
    SetCorrectorArguments(c, jac, psol, wt, phi, gamma, savr, delta, e, uround, epli, sqrtn, rsqrtn, epcon, jflg,
                          nonneg);
    *iernls = zyr::solvers::daskr::DNEDK(c, *x, y, yprime, *h, *jstart, idid, *cj, *cjold, *cjlast, *s, *jcalc, *kp1);
}

}  // extern "C"
