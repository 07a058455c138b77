// The coefficient, interpolation, weight and evaluation routines of the LSODA integrator.
#include <cmath>
#include <cstdio>

#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "solvers/lsoda/lsoda_impl.h"

namespace zyr::solvers::lsoda {

double vmnorm(int n, const double* v, const double* w)
{
    double vm = 0.0;
    for (int i = 0; i < n; ++i) vm = std::fmax(vm, std::fabs(v[i]) * w[i]);
    return vm;
}

double NextOutputTime(LsodaCommon* common, double interval, double current)
{
    double& origin = common->toutOrigin;
    const double k = std::nearbyint((current - origin) / interval);
    double next;
    if (std::isfinite(k) && std::fabs(origin + k * interval - current) <= 1e-3 * interval) {
        next = origin + (k + 1.0) * interval;
    } else {
        origin = current;
        next = current + interval;
    }
    // An interval that no longer moves the time would make the same output time for ever.
    if (!(next > current)) {
        FPrintMessage(stderr, "\n\nThe communication interval %g is below the resolution of the time %g.\n\n", interval,
                      current);
        ExitSimulation(1);
    }
    return next;
}

const IntegratorServices* Services(ZYRSystem* system)
{
    static const IntegratorServices kNone = {};
    return system && system->integratorServices ? system->integratorServices : &kNone;
}

bool AlaIsActive(ZYRSystem* system)
{
    const IntegratorServices* s = Services(system);
    return s->alaIsActive && s->alaIsActive();
}

}  // namespace zyr::solvers::lsoda

extern "C" {

void cfode(int meth, double elco[13][14], double tesco[13][4])
{
    double pc[13];
    if (meth == 1) {
        elco[1][1] = 1.0;
        elco[1][2] = 1.0;
        tesco[1][1] = 0.0;
        tesco[1][2] = 2.0;
        tesco[2][1] = 1.0;
        tesco[12][3] = 0.0;
        pc[1] = 1.0;
        double rqfac = 1.0;
        for (int nq = 2; nq <= 12; ++nq) {
            // coefficients of p(x) (x + nq - 1), p the product of (x + i) for i = 1 .. nq - 2
            const double rq1fac = rqfac;
            rqfac = rqfac / nq;
            const int nqm1 = nq - 1;
            const double fnqm1 = nqm1;
            const int nqp1 = nq + 1;
            pc[nq] = 0.0;
            for (int i = nq; i >= 2; --i) pc[i] = pc[i - 1] + fnqm1 * pc[i];
            pc[1] = fnqm1 * pc[1];
            // integrals from -1 to 0 of p(x) and x p(x)
            double pint = pc[1];
            double xpin = pc[1] / 2.0;
            double tsign = 1.0;
            for (int i = 2; i <= nq; ++i) {
                tsign = -tsign;
                pint += tsign * pc[i] / i;
                xpin += tsign * pc[i] / (i + 1);
            }
            elco[nq][1] = pint * rq1fac;
            elco[nq][2] = 1.0;
            for (int i = 2; i <= nq; ++i) elco[nq][i + 1] = rq1fac * pc[i] / i;
            const double agamq = rqfac * xpin;
            const double ragq = 1.0 / agamq;
            tesco[nq][2] = ragq;
            if (nq < 12) tesco[nqp1][1] = ragq * rqfac / nqp1;
            tesco[nqm1][3] = ragq;
        }
        return;
    }
    pc[1] = 1.0;
    double rq1fac = 1.0;
    for (int nq = 1; nq <= 5; ++nq) {
        // coefficients of p(x) (x + nq), p the product of (x + i) for i = 0 .. nq - 1
        const double fnq = nq;
        const int nqp1 = nq + 1;
        pc[nqp1] = 0.0;
        for (int i = nq + 1; i >= 2; --i) pc[i] = pc[i - 1] + fnq * pc[i];
        pc[1] *= fnq;
        for (int i = 1; i <= nqp1; ++i) elco[nq][i] = pc[i] / pc[2];
        elco[nq][2] = 1.0;
        tesco[nq][1] = rq1fac;
        tesco[nq][2] = nqp1 / elco[nq][1];
        tesco[nq][3] = (nq + 2) / elco[nq][1];
        rq1fac /= fnq;
    }
}

void intdy(int n, double t, int k, const double* yh, double* dky, int* iflag, const LsodaCommon* c)
{
    using zyr::solvers::lsoda::Column;
    *iflag = 0;
    if (k < 0 || k > c->nq) {
        FPrintMessage(stderr, "\n\nIllegal value of k (%d) in function intdy\n\n", k);
        *iflag = -1;
        return;
    }
    const int nq = c->nq;
    const double s = (t - c->tn) / c->h;
    long ic = 1;
    for (int jj = nq + 1 - k; jj <= nq; ++jj) ic *= jj;
    double cc = static_cast<double>(ic);
    const double* top = Column(yh, n, nq);
    for (int i = 0; i < n; ++i) dky[i] = cc * top[i];
    for (int j = nq - 1; j >= k; --j) {
        ic = 1;
        for (int jj = j + 1 - k; jj <= j; ++jj) ic *= jj;
        cc = static_cast<double>(ic);
        const double* col = Column(yh, n, j);
        for (int i = 0; i < n; ++i) dky[i] = cc * col[i] + s * dky[i];
    }
    if (k == 0) return;
    const int minusK = -k;
    const double r = IntPower(&c->h, &minusK);
    for (int i = 0; i < n; ++i) dky[i] *= r;
}

void ewset(int n, const double* rtol, const double* atol, const double* ycur, double* ewt, int cap, double t)
{
    using zyr::solvers::lsoda::kCappedTolerance;
    for (int i = 0; i < n; ++i) {
        const double a = atol[i];
        const double r = rtol[i];
        const double y = std::fabs(ycur[i]);
        ewt[i] = a + r * y;
        if (cap) {
            // The capped weight is not taken below kCappedTolerance |y| (unless the caller's own
            // weight is below that): with a small rtol, and with rtol 0 (an absolute error test)
            // above all, the absolute cap alone would ask a large state for more digits than a
            // double holds, and the accuracy check would refuse a tolerance the caller can have.
            const double capped = std::fmin(a, kCappedTolerance) + std::fmin(r, kCappedTolerance) * y;
            ewt[i] = std::fmax(capped, std::fmin(ewt[i], kCappedTolerance * y));
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!(ewt[i] > 0.0)) {
            FPrintMessage(stderr, "\n\nError detected in ewset at time %g.\n", t);
            FPrintMessage(stderr, "Illegal value of ewt(%d)=%25.14e\n\n", i, ewt[i]);
            ExitSimulation(1);
        }
        ewt[i] = 1.0 / ewt[i];
    }
}

void lsodaderiv(ZYRSystem* system, double* ydot, double* y, double t, int* flag, int lockmode, double* ysafe,
                double* scratch)
{
    if (lockmode == 0 || *flag == 0 || *flag == 5) {
        system->modelEvaluate(system, t, y, ydot, nullptr, flag);
        return;
    }
    // The check adds the detection of changed states and nothing else: the model runs on the
    // copy with the caller's flag, so that its branches stay locked and its switches and time
    // events are reported and located as without the check. A free evaluation for every
    // corrector pass (a flag of 0 throughout) would let every branch and timer move silently.
    const int n = system->explicitStates;
    for (int i = 0; i < n; ++i) ysafe[i] = y[i];
    const int asked = *flag;
    system->modelEvaluate(system, t, ysafe, ydot, nullptr, flag);
    if (asked != DISCON_NONE || *flag != DISCON_NONE || !scratch) return;
    // A clean check point: the model changes states only when it chooses its branches freely, so
    // one free evaluation on the copy tells whether it would move them here. It finds the branches
    // the locked check just confirmed; the discontinuity record (sample times, pending events and
    // step-reduction requests of the check) is kept as the check left it.
    DisconState* record = system->discon;
    DisconState kept{};
    if (record) kept = *record;
    for (int i = 0; i < n; ++i) ysafe[i] = y[i];
    ClearStatesModified(system);
    int local = 0;
    system->modelEvaluate(system, t, ysafe, scratch, nullptr, &local);
    if (record) *record = kept;
    if (StatesModified(system)) {
        *flag = DISCON_LOCATE;
        RecordDisconMessage(3, "none", 0);
    }
}

}  // extern "C"
