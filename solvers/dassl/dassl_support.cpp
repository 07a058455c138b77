// The integration record, the services table and the small routines of the DASSL family:
// residual evaluation, weights, norms, interpolation, the solve with the iteration matrix.
#include <cfloat>
#include <cmath>
#include <memory>

#include "numerics/linalg/matrix_arithmetic.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/lu.h"
#include "solvers/sparse/band_lu.h"

namespace zyr::solvers::dassl {
namespace {

std::unique_ptr<DaeRecord> g_record;
bool g_registered = false;
DaeServices g_services = {};
DaeProcessState g_process;

void EndOfRun(int, int)
{
    g_record.reset();
    g_registered = false;
}

}  // namespace

DaeRecord& Record(int n)
{
    if (n < 1) n = 1;
    if (!g_record || g_record->n != n) {
        std::unique_ptr<DaeRecord> made(new (std::nothrow) DaeRecord(n));
        if (!made) FatalAllocError("ddassl");
        g_record = std::move(made);
    }
    if (!g_registered && GetCurrentSystem()) {
        InstallAtEnd(EndOfRun, 0);
        g_registered = true;
    }
    return *g_record;
}

DaeRecord* CurrentRecord() { return g_record.get(); }

DaeProcessState& Process() { return g_process; }

void ResetProcessStateForTesting() { g_process = DaeProcessState{}; }

const DaeServices& Services() { return g_services; }

const IntegratorServices* RunServices(ZYRSystem* system)
{
    static const IntegratorServices kNone = {};
    return system && system->integratorServices ? system->integratorServices : &kNone;
}

bool AlaIsActive(ZYRSystem* system)
{
    const IntegratorServices* s = RunServices(system);
    return s->alaIsActive && s->alaIsActive() && s->alaDoJob;
}

}  // namespace zyr::solvers::dassl

using zyr::solvers::dassl::DaeRecord;

extern "C" {

void SetDaeServices(const DaeServices* services)
{
    zyr::solvers::dassl::g_services = services ? *services : DaeServices{};
}

void evalfunc(ZYRSystem* system, double* t, double* y, double* yprime, double* delta, int* flag)
{
    zyr::solvers::dassl::DaeProcessState& p = zyr::solvers::dassl::Process();
    if (!p.lockedMode || *flag == 0 || *flag == 5) {
        system->residual(system, *t, y, yprime, delta, flag);
        return;
    }
    DaeRecord* r = zyr::solvers::dassl::CurrentRecord();
    if (!r) r = &zyr::solvers::dassl::Record(p.lockedModeN);
    zyr::solvers::dassl::Allocate(r->evalY, r->n, "evalfunc");
    // Locked-state mode: the model works on a copy of y (it may move states in this mode) and
    // on a flag of its own, kept between calls, whatever the caller's flag says; its answer is
    // not passed back. A moved state at a check evaluation counts as a discontinuity.
    //
    // An answer that reports a discontinuity or a time event (3, 4, 6, 8) is not kept as the
    // next call's start flag: the model would take it as the flag it was called with and record
    // every submodel as reporting, so the next call starts again from 0.
    for (int i = 0; i < r->n; ++i) r->evalY[i] = y[i];
    ClearStatesModified(system);
    if (p.evalFlag > DISCON_NONE) p.evalFlag = 0;
    system->residual(system, *t, r->evalY.data(), yprime, delta, &p.evalFlag);
    if (StatesModified(system) && *flag == 2) *flag = 3;
}

void ddawts(int* neq, double* rtol, double* atol, double* y, double* wt)
{
    for (int i = 0; i < *neq; ++i) wt[i] = rtol[i] * std::fabs(y[i]) + atol[i];
}

double ddanrm(int* neq, double* v, double* wt)
{
    if (*neq <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < *neq; ++i) {
        const double q = v[i] / wt[i];
        sum += q * q;
    }
    return std::sqrt(sum / *neq);
}

double ddanrm_masked(int* neq, double* v, double* wt, int* flags)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < *neq; ++i) {
        if (flags && flags[i]) continue;
        const double q = v[i] / wt[i];
        sum += q * q;
        ++count;
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

void ddacoef(int kp1, double h, double* psi, double* alpha, double* beta, double* gamma, double* sigma)
{
    beta[1] = 1.0;
    alpha[1] = 1.0;
    double temp1 = h;
    gamma[1] = 0.0;
    sigma[1] = 1.0;
    for (int i = 2; i <= kp1; ++i) {
        const double temp2 = psi[i - 1];
        psi[i - 1] = temp1;
        beta[i] = beta[i - 1] * psi[i - 1] / temp2;
        temp1 = temp2 + h;
        alpha[i] = h / temp1;
        sigma[i] = (i - 1) * sigma[i - 1] * alpha[i];
        gamma[i] = gamma[i - 1] + alpha[i - 1] / h;
    }
    psi[kp1] = temp1;
}

void ddatrp(double* t, double* tout, double* yout, double* ypout, int* neq, int* kold, double* phi, double* psi)
{
    const int n = *neq;
    const double temp1 = *tout - *t;
    for (int i = 0; i < n; ++i) {
        yout[i] = phi[i];
        ypout[i] = 0.0;
    }
    double c = 1.0;
    double d = 0.0;
    double gamma = temp1 / psi[0];
    for (int j = 2; j <= *kold + 1; ++j) {
        d = d * gamma + c / psi[j - 2];
        c = c * gamma;
        gamma = (temp1 + psi[j - 2]) / psi[j - 1];
        const double* col = phi + static_cast<long>(j - 1) * n;
        for (int i = 0; i < n; ++i) {
            yout[i] += c * col[i];
            ypout[i] += d * col[i];
        }
    }
}

// rwork beyond the published (matrix, neq, delta, iwork): the band factors live in rwork from
// element 40, which the iteration matrix record does not reach.
void ddaslv(SparseMatrix* matrix, int* neq, double* delta, int* iwork, double* rwork)
{
    switch (iwork[3]) {
    case 3: return;
    case 4:
    case 5: {
        int ml = iwork[0];
        int mu = iwork[1];
        int meband = 2 * ml + mu + 1;
        int job = 0;
        bandsolve(rwork + 40, &meband, neq, &ml, &mu, iwork + 20, delta, &job);
        return;
    }
    default:
        if (matrix->is_sparse)
            SparseLUSolve(matrix, delta);
        else
            lusolve(matrix->dense, neq, matrix->pivot, delta);
    }
}

void StepControllingComponent(int* n, double* a, double* b, int* index)
{
    double best = 0.0;
    *index = 1;
    for (int i = 0; i < *n; ++i) {
        const double v = std::fabs(a[i] * b[i]);
        if (v > best) {
            best = v;
            *index = i + 1;
        }
    }
}

double DaeSmallestStep(double uround, double tn, double tout, double span)
{
    return 4.0 * uround * std::fmax(std::fabs(tn), std::fmin(std::fabs(tout), span));
}

double DaeStepWithinRange(double tn, double h)
{
    // At most 1/16 of the largest double, so that the sums of the last steps that the history
    // keeps stay finite, and no further than the largest double from tn.
    double m = std::fmin(std::fabs(h), DBL_MAX / 16.0);
    const double room = h >= 0.0 ? DBL_MAX - tn : DBL_MAX + tn;
    if (room > 0.0 && room < m) m = room;
    return std::copysign(m, h);
}

double signtransfer(double* a, double* b)
{
    const double m = std::fabs(*a);
    return *b >= 0.0 ? m : -m;
}

}  // extern "C"
