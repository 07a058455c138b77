// Root finding of DASKR: DRCHEK checks the root functions at the start, on a continuation and
// after each step; DROOTS locates the first root in an interval by the Illinois variant of the
// secant method, in reverse communication (JFLAG = 1 asks the caller for R at X).
#include <cmath>

#include "solvers/daskr/daskr_impl.h"
#include "solvers/dassl/dassl.h"

namespace {

using zyr::solvers::daskr::LIRFND;
using zyr::solvers::daskr::LNRTE;
using zyr::solvers::daskr::LT0;
using zyr::solvers::daskr::LTLAST;

// The sign of v as signtransfer gives it: +1 for v >= 0 (-0 included), else -1.
int Sign(double v)
{
    double one = 1.0;
    return signtransfer(&one, &v) > 0.0 ? 1 : -1;
}

// DROOTS's state between the calls of one search (set again at the first call of each interval).
struct RootState {
    double alpha = 1.0;
    double x2 = 0.0;
    int imax = 0;
    int last = 0;
};

RootState& State()
{
    static RootState s;
    return s;
}

// Places the trial point at least HMIN/2 away from both ends.
double Trial(double x0, double x1, double r0, double r1, double alpha, double hmin)
{
    double x2 = x1 - (x1 - x0) * r1 / (r1 - alpha * r0);
    const double fracint = std::fabs(x1 - x0) / hmin;
    const double fracsub = fracint > 5.0 ? 0.1 : 0.5 / fracint;
    if (std::fabs(x2 - x0) < 0.5 * hmin) x2 = x0 + fracsub * (x1 - x0);
    if (std::fabs(x1 - x2) < 0.5 * hmin) x2 = x1 - fracsub * (x1 - x0);
    return x2;
}

}  // namespace

extern "C" {

void DROOTS(int* nrt, double* hmin, int* jflag, double* x0, double* x1, double* r0, double* r1, double* rx, double* x,
            int* jroot)
{
    RootState& st = State();
    const int n = *nrt;
    bool zroot = false;
    bool xroot = false;
    int nxlast = 0;

    if (*jflag != 1) {
        // First call of an interval: a sign change, or a zero at X1.
        st.imax = 0;
        double tmax = 0.0;
        for (int i = 0; i < n; ++i) {
            if (!(std::fabs(r1[i]) > 0.0)) {
                zroot = true;
                continue;
            }
            if (Sign(r0[i]) == Sign(r1[i])) continue;
            const double t2 = std::fabs(r1[i] / (r1[i] - r0[i]));
            if (t2 > tmax) {
                tmax = t2;
                st.imax = i + 1;
            }
        }
        if (st.imax == 0) {
            for (int i = 0; i < n; ++i) rx[i] = r1[i];
            *x = *x1;
            if (zroot) {
                for (int i = 0; i < n; ++i) jroot[i] = std::fabs(r1[i]) == 0.0 ? -Sign(r0[i]) : 0;
                *jflag = 3;
            } else {
                *jflag = 4;
            }
            return;
        }
        st.last = 1;
        nxlast = 0;
    } else {
        // RX = R(X2) came back: in which part does R change sign?
        const int imxold = st.imax;
        st.imax = 0;
        double tmax = 0.0;
        for (int i = 0; i < n; ++i) {
            if (!(std::fabs(rx[i]) > 0.0)) {
                zroot = true;
                continue;
            }
            if (Sign(r0[i]) == Sign(rx[i])) continue;
            const double t2 = std::fabs(rx[i] / (rx[i] - r0[i]));
            if (t2 > tmax) {
                tmax = t2;
                st.imax = i + 1;
            }
        }
        const bool sgnchg = st.imax > 0;
        if (!sgnchg) st.imax = imxold;
        nxlast = st.last;
        if (sgnchg) {
            *x1 = st.x2;
            for (int i = 0; i < n; ++i) r1[i] = rx[i];
            st.last = 1;
        } else if (zroot) {
            *x1 = st.x2;
            for (int i = 0; i < n; ++i) r1[i] = rx[i];
            xroot = true;
        } else {
            for (int i = 0; i < n; ++i) r0[i] = rx[i];
            *x0 = st.x2;
            st.last = 0;
        }
        if (std::fabs(*x1 - *x0) <= *hmin) xroot = true;
    }

    if (xroot) {
        *jflag = 2;
        *x = *x1;
        for (int i = 0; i < n; ++i) {
            rx[i] = r1[i];
            jroot[i] = 0;
            if (std::fabs(r1[i]) == 0.0) {
                jroot[i] = -Sign(r0[i]);
            } else if (Sign(r0[i]) != Sign(r1[i])) {
                jroot[i] = Sign(r1[i] - r0[i]);
            }
        }
        return;
    }
    // The Illinois weight: 1 when the other end moved last, halved or doubled when one end moved
    // twice in a row.
    if (nxlast != st.last) {
        st.alpha = 1.0;
    } else if (st.last != 0) {
        st.alpha *= 0.5;
    } else {
        st.alpha *= 2.0;
    }
    const int m = st.imax - 1;
    st.x2 = Trial(*x0, *x1, r0[m], r1[m], st.alpha, *hmin);
    *jflag = 1;
    *x = st.x2;
}

void DRCHEK(int* job, DaskrRootFunc rt, int* nrt, int* neq, double* tn, double* tout, double* y, double* yp,
            double* phi, double* psi, int* kold, double* r0, double* r1, double* rx, int* jroot, int* irt,
            double* uround, int* info3, double* rwork, int* iwork, double* rpar, int* ipar)
{
    const double h = psi[0];
    const int n = *nrt;
    *irt = 0;
    for (int i = 0; i < n; ++i) jroot[i] = 0;
    double hminr = (std::fabs(*tn) + std::fabs(h)) * *uround * 100.0;
    double& t0 = rwork[LT0 - 1];
    int& nrte = iwork[LNRTE - 1];
    auto anyZero = [&](const double* r) {
        for (int i = 0; i < n; ++i)
            if (std::fabs(r[i]) == 0.0) return true;
        return false;
    };

    if (*job == 1) {
        DDATRP(tn, &t0, y, yp, neq, kold, phi, psi);
        rt(neq, &t0, y, yp, nrt, r0, rpar, ipar);
        nrte = 1;
        if (!anyZero(r0)) return;
        // A zero at the start: look a little later, at least HMINR on: a fixed tenth of H can be
        // lost in T0 + 0.1 H (T0 large beside H), which would test the same point again.
        const double temp2 = std::fmax(hminr / std::fabs(h), 0.1);
        t0 += temp2 * h;
        for (int i = 0; i < *neq; ++i) y[i] += temp2 * phi[*neq + i];
        rt(neq, &t0, y, yp, nrt, r0, rpar, ipar);
        ++nrte;
        if (anyZero(r0)) *irt = -1;
        return;
    }

    if (*job == 2) {
        if (iwork[LIRFND - 1] != 0) {
            // A root was returned last time: R at T0, and past T0 by HMINR.
            DDATRP(tn, &t0, y, yp, neq, kold, phi, psi);
            rt(neq, &t0, y, yp, nrt, r0, rpar, ipar);
            ++nrte;
            bool zroot = false;
            for (int i = 0; i < n; ++i) {
                if (std::fabs(r0[i]) == 0.0) {
                    zroot = true;
                    jroot[i] = 1;
                }
            }
            if (zroot) {
                const double temp1 = std::copysign(hminr, h);
                t0 += temp1;
                if ((t0 - *tn) * h < 0.0) {
                    DDATRP(tn, &t0, y, yp, neq, kold, phi, psi);
                } else {
                    const double temp2 = temp1 / h;
                    for (int i = 0; i < *neq; ++i) y[i] += temp2 * phi[*neq + i];
                }
                rt(neq, &t0, y, yp, nrt, r0, rpar, ipar);
                ++nrte;
                for (int i = 0; i < n; ++i) {
                    if (std::fabs(r0[i]) > 0.0) {
                        if (jroot[i] == 1) jroot[i] = 0;
                        continue;
                    }
                    if (jroot[i] == 1) {
                        *irt = -2;
                        return;
                    }
                    jroot[i] = -Sign(r0[i]);
                    *irt = 1;
                }
                if (*irt == 1) return;
            }
        }
        if (*tn == rwork[LTLAST - 1]) return;
    }

    // Jobs 2 and 3: search (T0, T1], T1 = TN or TOUT, whichever comes first.
    double t1;
    if (*info3 == 1 || (*tout - *tn) * h >= 0.0) {
        t1 = *tn;
    } else {
        t1 = *tout;
        if ((t1 - t0) * h <= 0.0) return;
    }
    DDATRP(tn, &t1, y, yp, neq, kold, phi, psi);
    rt(neq, &t1, y, yp, nrt, r1, rpar, ipar);
    ++nrte;
    int jflag = 0;
    double x = t1;
    for (;;) {
        DROOTS(nrt, &hminr, &jflag, &t0, &t1, r0, r1, rx, &x, jroot);
        if (jflag > 1) break;
        DDATRP(tn, &x, y, yp, neq, kold, phi, psi);
        rt(neq, &x, y, yp, nrt, rx, rpar, ipar);
        ++nrte;
    }
    t0 = x;
    for (int i = 0; i < n; ++i) r0[i] = rx[i];
    if (jflag == 4) return;
    DDATRP(tn, &x, y, yp, neq, kold, phi, psi);
    *irt = 1;
}

}  // extern "C"
