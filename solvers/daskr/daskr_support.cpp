// The integration record and the small routines of the DASKR family: residual adapter, weighted
// norm, weights, the initial constraint test and the interpolation from the history.
#include <cmath>
#include <memory>
#include <new>

#include "core/at_end.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/daskr/daskr_impl.h"
#include "solvers/dassl/dassl.h"

namespace zyr::solvers::daskr {
namespace {

// A single record for the process. Record replaces it when the equation count changes.
std::unique_ptr<DaskrRecord> g_record;
bool g_registered = false;

// Clears the registration as well, so the next record registers this cleanup again.
void EndOfRun(int, int)
{
    g_record.reset();
    g_registered = false;
}

}  // namespace

DaskrRecord& Record(int n)
{
    // A record of another size is dropped, and the new one starts from default values.
    if (!g_record || g_record->n != n) {
        DaskrRecord* made = new (std::nothrow) DaskrRecord();
        if (!made) FatalAllocError("DASKR");
        g_record.reset(made);
        g_record->n = n;
    }
    // Registration waits for a current system, so a call before one exists retries on the next
    // call.
    if (!g_registered && GetCurrentSystem()) {
        InstallAtEnd(EndOfRun, 0);
        g_registered = true;
    }
    return *g_record;
}

DaskrRecord* CurrentRecord() { return g_record.get(); }

int Ctx::Res(double t, double* y, double* yp, double* out)
{
    // DaskrRes always sets ires to 0, so this always returns 0.
    int ires = 0;
    double cjv = 0.0;  // not used by the residual
    DaskrRes(system, &t, y, yp, &cjv, out, &ires, rpar, ipar);
    return ires;
}

void DDATRP(Ctx& c, double x, double xout, double* yout, double* ypout)
{
    // Interpolates with kold, the order of the last accepted step.
    int neq = c.neq;
    ::DDATRP(&x, &xout, yout, ypout, &neq, c.kold, c.phi, c.psi);
}

void SetCorrectorArguments(Ctx& c, DaskrJacFunc jac, DaskrPsolFunc psol, double* wt, double* phi, double* gamma,
                           double* savr, double* delta, double* e, const double* uround, const double* epli,
                           const double* sqrtn, const double* rsqrtn, const double* epcon, const int* jflg,
                           const int* nonneg)
{
    c.jac = jac;
    c.psol = psol;
    c.wt = wt;
    c.phi = phi;
    c.gamma = gamma;
    c.savr = savr;
    c.delta = delta;
    c.e = e;
    c.uround = *uround;
    c.epli = *epli;
    c.sqrtn = *sqrtn;
    c.rsqrtn = *rsqrtn;
    c.epcon = *epcon;
    c.jflg = *jflg;
    c.nonneg = *nonneg;
}

void SetStepReportArguments(Ctx& c, double* tout, double* tleft, double* yleft, double* ypleft, double* hminused,
                            double* hmaxused, int64_t* ordercount)
{
    c.tout = tout;
    c.tleft = tleft;
    c.yleft = yleft;
    c.ypleft = ypleft;
    c.hminused = hminused;
    c.hmaxused = hmaxused;
    c.ordercount = ordercount;
}

Ctx RoutineCtx(ZYRSystem* system, int neq, double* rpar, int* ipar, double* wm, int* iwm)
{
    Ctx c;
    c.system = system;
    c.neq = neq;
    c.rpar = rpar;
    c.ipar = ipar;
    c.wm = wm;
    c.iwork = iwm;
    // LKOLD is a 1-based position in iwm. A null iwm leaves kold null.
    c.kold = iwm ? iwm + LKOLD - 1 : nullptr;
    return c;
}

// y is the sum of phi(1) to phi(k+1), and y' is the sum of gamma(j) phi(j) from j = 2. gamma is
// read 0-based, hence j - 1.
void Predict(Ctx& c, int kp1, double* y, double* yprime)
{
    const int n = c.neq;
    for (int i = 0; i < n; ++i) {
        y[i] = c.Phi(1)[i];
        yprime[i] = 0.0;
    }
    for (int j = 2; j <= kp1; ++j) {
        const double* pj = c.Phi(j);
        const double g = c.gamma[j - 1];  // GAMMA(j)
        for (int i = 0; i < n; ++i) {
            y[i] += pj[i];
            yprime[i] += g * pj[i];
        }
    }
}

// On the first iteration (m = 0) the norm is stored, and the step converges only within tolnew.
// After that, rate = (delnrm / oldnrm)^(1/m): oldnrm 1, delnrm 0.01 and m = 2 give rate 0.1 and s
// of about 0.111, and convergence needs 0.111 * 0.01 <= epcon. At m = 0, s keeps the caller's
// value.
NewtonOutcome NewtonCorrection(Ctx& c, double* y, double* yprime, double* e, double* delta, double cj, int m,
                               double& oldnrm, double& s, double tolnew, double epcon)
{
    int n = c.neq;
    if (FindNotFinite(&n, delta) || IsNotFinite(&cj)) return NewtonOutcome::Failed;
    for (int i = 0; i < n; ++i) {
        y[i] -= delta[i];
        e[i] -= delta[i];
        yprime[i] -= cj * delta[i];
    }
    const double delnrm = DDWNRM(&n, delta, c.wt, c.rpar, c.ipar);
    if (m == 0) {
        oldnrm = delnrm;
        if (delnrm <= tolnew) return NewtonOutcome::Converged;
    } else {
        double q = delnrm / oldnrm;
        double p = 1.0 / m;
        const double rate = SafePow(&q, &p);
        if (rate > 0.9) return NewtonOutcome::Failed;
        s = rate / (1.0 - rate);
    }
    return s * delnrm <= epcon ? NewtonOutcome::Converged : NewtonOutcome::Continue;
}

}  // namespace zyr::solvers::daskr

extern "C" {

int DaskrRes(ZYRSystem* system, double* t, double* y, double* yprime, double*, double* delta, int* ires, double*,
             int* ipar)
{
    // The model's flag goes to ipar[19], where the step reads the result of a check.
    system->residual(system, *t, y, yprime, delta, &ipar[19]);
    *ires = 0;
    return 0;
}

void DDATRP(double* x, double* xout, double* yout, double* ypout, int* neq, int* kold, double* phi, double* psi)
{
    ddatrp(x, xout, yout, ypout, neq, kold, phi, psi);
}

// A root-mean-square norm scaled by the largest term so the squares cannot overflow. For v = {3,
// 4} with weights 1: vmax = 4, sum = 1.5625, and the result is 4 * sqrt(0.78125), about 3.536. A
// zero vector gives 0.
double DDWNRM(int* neq, double* v, double* rwt, double*, int*)
{
    double vmax = 0.0;
    for (int i = 0; i < *neq; ++i) {
        const double a = std::fabs(v[i] * rwt[i]);
        // fmax passes over NaN: a vector of NaN would have the norm 0 and pass every test
        if (std::isnan(a)) return a;
        vmax = std::fmax(vmax, a);
    }
    if (!(vmax > 0.0)) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < *neq; ++i) {
        const double q = v[i] * rwt[i] / vmax;
        sum += q * q;
    }
    return vmax * std::sqrt(sum / *neq);
}

void DDAWTS(int* neq, int* iwt, double* rtol, double* atol, double* y, double* wt)
{
    double rtoli = rtol[0];
    double atoli = atol[0];
    for (int i = 0; i < *neq; ++i) {
        // With iwt 0, the first entries of rtol and atol serve for every component.
        if (*iwt != 0) {
            rtoli = rtol[i];
            atoli = atol[i];
        }
        wt[i] = rtoli * std::fabs(y[i]) + atoli;
    }
}

void DINVWT(int* neq, double* wt, int* ier)
{
    for (int i = 0; i < *neq; ++i) {
        // A NaN weight (a NaN in Y) is refused like a non-positive one, so the call ends with
        // IDID -3 (an invalid number) instead of NaN norms failing every error test.
        if (!(wt[i] > 0.0)) {
            *ier = i + 1;
            return;
        }
    }
    for (int i = 0; i < *neq; ++i) wt[i] = 1.0 / wt[i];
    *ier = 0;
}

void DCNST0(int* neq, double* y, int* icnstr, int* iret)
{
    *iret = 0;
    for (int i = 0; i < *neq; ++i) {
        // Code 2 needs y > 0, 1 needs y >= 0, -1 needs y <= 0 and -2 needs y < 0. iret is the
        // 1-based index of the first component that fails.
        const bool bad = (icnstr[i] == 2 && !(y[i] > 0.0)) || (icnstr[i] == 1 && y[i] < 0.0) ||
                         (icnstr[i] == -1 && y[i] > 0.0) || (icnstr[i] == -2 && !(y[i] < 0.0));
        if (bad) {
            *iret = i + 1;
            return;
        }
    }
}

}  // extern "C"
