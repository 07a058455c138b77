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

#include "core/discontinuity.h"
#include "core/numeric_routines.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/equilibration.h"
#include "solvers/sparse/ilu_precond.h"

namespace {

double Nrm2(int n, const double* x)
{
    double scale = 0.0, ssq = 1.0;
    for (int i = 0; i < n; ++i) {
        if (x[i] != 0.0) {
            const double a = std::fabs(x[i]);
            if (scale < a) {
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
    if (vnrm + 0.001 * *snormw != vnrm) return;
    // Reorthogonalise when the new vector lost most of its length.
    double sumdsq = 0.0;
    for (int i = i0; i <= l; ++i) {
        const double tem = -Dot(nn, V(i), vnew);
        if (H(i, l) + 0.001 * tem == H(i, l)) continue;
        H(i, l) -= tem;
        Axpy(nn, tem, V(i), vnew);
        sumdsq += tem * tem;
    }
    if (sumdsq == 0.0) return;
    *snormw = std::sqrt(std::fmax(0.0, *snormw * *snormw - sumdsq));
}

void DHEQR(double* a, int* lda, int* n, double* q, int* info, int* ijob)
{
    const long ld = *lda;
    auto A = [&](int i, int j) -> double& { return a[(i - 1) + (j - 1) * ld]; };
    *info = 0;
    if (*ijob <= 1) {
        for (int k = 1; k <= *n; ++k) {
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

double* Wp(Ctx& c) { return c.wm + c.I(LLOCWP) - 1; }
int* Iwp(Ctx& c) { return c.iwork + c.I(LLCIWP) - 1; }

// P^-1 b through the sparse kit's solve; returns IER.
int PrecondSolve(Ctx& c, double tn, double* y, double* yprime, double* savr, double* wk, double cj, double* wght,
                 double* b, double eplin)
{
    int neq = c.neq;
    int ier = 0;
    DJPSOL(&neq, &tn, y, yprime, savr, wk, &cj, wght, Wp(c), Iwp(c), b, &eplin, &ier, c.rpar, c.ipar);
    return ier;
}

// z = D P^-1 J D^-1 v by a difference quotient of the residual.
void DATV(Ctx& c, double* y, double tn, double* yprime, double* savr, double* v, double* wght, double* yptem, int& ires,
          double* z, double* vtem, double cj, double eplin, int& ier, int& nre, int& npsl)
{
    const int n = c.neq;
    ires = 0;
    for (int i = 0; i < n; ++i) vtem[i] = v[i] / wght[i];
    ier = 0;
    for (int i = 0; i < n; ++i) {
        yptem[i] = yprime[i] + vtem[i] * cj;
        z[i] = y[i] + vtem[i];
    }
    ires = c.ResFlag(tn, z, yptem, vtem, 1);
    ++nre;
    if (ires < 0) return;
    for (int i = 0; i < n; ++i) z[i] = vtem[i] - savr[i];
    ier = PrecondSolve(c, tn, y, yprime, savr, yptem, cj, wght, z, eplin);
    ++npsl;
    if (ier != 0) return;
    for (int i = 0; i < n; ++i) z[i] *= wght[i];
}

struct KrylovWork {
    double *v, *r, *hes, *q, *wk, *dl, *z;
};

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

// SPIGMR on the scaled, left-preconditioned system. iflag 0 converged, 1 partial progress (DL
// holds the residual for a restart), 2 no progress, -1 / 3 preconditioner failure.
void DSPIGM(Ctx& c, double tn, double* y, double* yprime, double* savr, double* r, double* wght, int maxl, int kmp,
            double eplin, double cj, int& ires, int& nre, int& npsl, double* z, double* v, double* hes, double* q,
            int& lgmr, double* wk, double* dl, double& rhok, int& iflag, int irst, int nrsts)
{
    const int n = c.neq;
    const int maxlp1 = maxl + 1;
    auto V = [&](int i) { return v + static_cast<long>(i - 1) * n; };
    auto H = [&](int i, int j) -> double& { return hes[(i - 1) + static_cast<long>(j - 1) * maxlp1]; };
    int ier = 0;
    iflag = 0;
    lgmr = 0;
    npsl = 0;
    nre = 0;
    ires = 0;
    for (int i = 0; i < n; ++i) z[i] = 0.0;
    if (nrsts == 0) {
        ier = PrecondSolve(c, tn, y, yprime, savr, wk, cj, wght, r, eplin);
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
    if (rnrm <= eplin) {
        rhok = rnrm;
        return;
    }
    for (int i = 0; i < n; ++i) V(1)[i] /= rnrm;
    for (int j = 1; j <= maxl; ++j)
        for (int i = 1; i <= maxlp1; ++i) H(i, j) = 0.0;

    double prod = 1.0;
    double rho = rnrm;
    double snormw = 0.0;
    bool converged = false;
    for (int ll = 1; ll <= maxl; ++ll) {
        lgmr = ll;
        DATV(c, y, tn, yprime, savr, V(ll), wght, z, ires, V(ll + 1), wk, cj, eplin, ier, nre, npsl);
        if (ires < 0) return;
        if (ier != 0) {
            iflag = ier < 0 ? -1 : 3;
            return;
        }
        int nn = n, l = ll, ld = maxlp1, k = kmp;
        DORTH(V(ll + 1), v, hes, &nn, &l, &ld, &k, &snormw);
        H(ll + 1, ll) = snormw;
        int info = 0;
        DHEQR(hes, &ld, &l, q, &info, &l);
        if (info == ll) {
            iflag = 2;
            for (int i = 0; i < n; ++i) z[i] = 0.0;
            return;
        }
        prod *= q[2 * ll - 1];
        rho = std::fabs(prod * rnrm);
        if (ll > kmp && kmp < maxl) {
            if (ll == kmp + 1) {
                for (int i = 0; i < n; ++i) dl[i] = V(1)[i];
                for (int i = 1; i <= kmp; ++i) {
                    const double s = q[2 * i - 1], cc = q[2 * i - 2];
                    for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(i + 1)[kk];
                }
            }
            const double s = q[2 * ll - 1], cc = q[2 * ll - 2] / snormw;
            for (int kk = 0; kk < n; ++kk) dl[kk] = s * dl[kk] + cc * V(ll + 1)[kk];
            rho *= Nrm2(n, dl);
        }
        if (rho <= eplin) {
            converged = true;
            break;
        }
        if (ll == maxl) break;
        for (int i = 0; i < n; ++i) V(ll + 1)[i] /= snormw;
    }
    if (!converged) {
        if (!(rho < rnrm)) {
            iflag = 2;
            for (int i = 0; i < n; ++i) z[i] = 0.0;
            return;
        }
        iflag = 1;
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
    for (int k = 0; k <= ll; ++k) r[k] = 0.0;
    r[0] = rnrm;
    int ld = maxlp1;
    DHELS(hes, &ld, &ll, q, r);
    for (int k = 0; k < n; ++k) z[k] = 0.0;
    for (int i = 1; i <= ll; ++i) Axpy(n, r[i - 1], V(i), z);
    for (int i = 0; i < n; ++i) z[i] /= wght[i];
    rhok = rho;
}

}  // namespace

int DSLVK(Ctx& c, double* y, double tn, double* yprime, double* savr, double* x, double* ewt, double cj, double eplin,
          double& rhok, int& ires)
{
    const int n = c.neq;
    const int maxl = c.I(LMAXL);
    const int kmp = c.I(LKMP);
    const int nrmax = c.I(LNRMAX);
    const double sqrtn = c.R(LSQRN), rsqrtn = c.R(LRSQRN);
    KrylovWork w = Layout(c);
    int iersl = 0;
    ires = 0;
    const int irst = 1;
    for (int i = 0; i < n; ++i) ewt[i] *= rsqrtn;
    for (int i = 0; i < n; ++i) w.r[i] = x[i];
    for (int i = 0; i < n; ++i) x[i] = 0.0;
    int nrsts = 0;
    int iflag = 0;
    for (;;) {
        if (nrsts > 0)
            for (int i = 0; i < n; ++i) w.r[i] = w.dl[i];
        int nres = 0, npsol = 0, lgmr = 0;
        DSPIGM(c, tn, y, yprime, savr, w.r, ewt, maxl, kmp, eplin, cj, ires, nres, npsol, w.z, w.v, w.hes, w.q, lgmr,
               w.wk, w.dl, rhok, iflag, irst, nrsts);
        c.I(LNLI) += lgmr;
        c.I(LNPS) += npsol;
        c.I(LNRE) += nres;
        for (int i = 0; i < n; ++i) x[i] += w.z[i];
        if (iflag == 1 && nrsts < nrmax && ires == 0) {
            ++nrsts;
            continue;
        }
        break;
    }
    if (ires < 0) {
        ++c.I(LNCFL);
    } else if (iflag != 0) {
        ++c.I(LNCFL);
        iersl = iflag > 0 ? 1 : -1;
    }
    for (int i = 0; i < n; ++i) ewt[i] *= sqrtn;
    return iersl;
}

int PrecondSetup(Ctx& c, double x, double* y, double* yprime, double* savr, double* wk, double h, double cj, int& ires)
{
    int neq = c.neq;
    int ier = 0;
    ires = 0;
    DJSETUP(c.system, &ires, &neq, &x, y, yprime, c.wt, savr, wk, &h, &cj, Wp(c), Iwp(c), &ier, c.rpar, c.ipar);
    return ier;
}

namespace {

// The Newton iteration with Krylov solves; returns IERNEW.
int DNSK(Ctx& c, double x, double* y, double* yprime, double* savr, double* delta, double* e, double cj, double eplin,
         double epcon, double& s, double tolnew, int maxit, int& ires, int& iersl)
{
    const int n = c.neq;
    int m = 0;
    double oldnrm = 0.0;
    for (int i = 0; i < n; ++i) e[i] = 0.0;
    for (;;) {
        ++c.I(LNNI);
        for (int i = 0; i < n; ++i) savr[i] = delta[i];
        double rhok = 0.0;
        iersl = DSLVK(c, y, x, yprime, savr, delta, c.wt, cj, eplin, rhok, ires);
        if (ires != 0 || iersl != 0) break;
        const NewtonOutcome outcome = NewtonCorrection(c, y, yprime, e, delta, cj, m, oldnrm, s, tolnew, epcon);
        if (outcome == NewtonOutcome::Converged) return 0;
        if (outcome == NewtonOutcome::Failed) break;
        ++m;
        if (m >= maxit) break;
        ++c.I(LNRE);
        SetEvalTime(x);
        ires = c.ResFlag(x, y, yprime, delta, 1);
        if (ires < 0) break;
    }
    return (ires <= -2 || iersl < 0) ? -1 : 1;
}

}  // namespace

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
    if (c.Info(15) != 0) {
        const double temp1 = (1.0 - xrate) / (1.0 + xrate);
        const double temp2 = 1.0 / temp1;
        if (cj / cjold < temp1 || cj / cjold > temp2) jcalc = -1;
        if (cj != cjlast) s = 100.0;
    } else {
        jcalc = 0;
    }
    const double epcon = c.R(LEPCON);
    for (;;) {
        int ierpj = 0, ires = 0, iersl = 0, iernew = 0;
        Predict(c, kp1, y, yprime);
        const double eplin = c.R(LEPLI) * epcon;
        const double tolnew = eplin;
        ++c.I(LNRE);
        SetEvalTime(x);
        {
            PredictorEvaluationScope predicted;
            ires = c.ResFlag(x, y, yprime, c.delta, 1);
        }
        bool failed = ires < 0;
        if (!failed && jcalc == -1) {
            ++c.I(LNJE);
            jcalc = 0;
            ierpj = PrecondSetup(c, x, y, yprime, c.delta, c.e, h, cj, ires);
            cjold = cj;
            s = 100.0;
            failed = ires < 0 || ierpj != 0;
        }
        if (!failed) {
            iernew = DNSK(c, x, y, yprime, c.savr, c.delta, c.e, cj, eplin, epcon, s, tolnew, maxit, ires, iersl);
            if (iernew > 0 && jcalc != 0) {
                jcalc = -1;
                continue;
            }
            if (iernew == 0) {
                if (c.Info(10) == 2 || c.Info(10) == 3) {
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
