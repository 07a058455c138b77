// The work inside an accepted DAE step, served by interpolation from the step's history: results
// output at the communication times before a requested sample, linear analysis at listed and
// automatic job times, the model's evaluation at the sample time, and the warning about a
// discontinuity that appears at the end of the step only after a sample was taken.
#include <cmath>
#include <cstdio>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/time_grid.h"
#include "solvers/dassl/dassl_impl.h"

namespace {

// The output flag handed to the output callback.
int g_outputFlag = 1;

// Discontinuities that showed up at the end of a step only after a sample was taken. The count
// lives for the whole process and is not emptied at the end of a run: the warning about them is
// given once per process.
int g_lateDisconCount = 0;

}  // namespace

namespace zyr::solvers::dassl {

int LateDisconCount() { return g_lateDisconCount; }

void ResetLateDisconCountForTesting() { g_lateDisconCount = 0; }

}  // namespace zyr::solvers::dassl

extern "C" {

void DAEListedTimesInStep(ZYRSystem* system, double* t, double* tbase, double* y, double* yprime, int* neq, int* kold,
                          double* phi, double* psi)
{
    const IntegratorServices* s = zyr::solvers::dassl::RunServices(system);
    const DaeServices& hooks = zyr::solvers::dassl::Services();
    if (!s->laNextTime) return;
    for (;;) {
        double ta = s->laNextTime(*t);
        if (*t < ta) return;
        ddatrp(tbase, &ta, y, yprime, neq, kold, phi, psi);
        if (hooks.writeImplicitJacobianFile) hooks.writeImplicitJacobianFile(system, *neq, ta, y, yprime);
        if (zyr::solvers::dassl::AlaIsActive(system)) s->alaDoJob(1, system, *neq, ta, y, yprime);
    }
}

void DAESamplesInStep(ZYRSystem* system, double* tbase, double* tend, int* neq, int* kold, double* yw, double* ypw,
                      double* delta, double* phi, double* psi, double* tprint)
{
    const IntegratorServices* s = zyr::solvers::dassl::RunServices(system);
    const DaeServices& hooks = zyr::solvers::dassl::Services();
    // Without a positive communication interval (a direct call of the integrator outside a run
    // driver, which always sets one) there are no outputs before the sample: they would never
    // catch up with it. The sample itself is taken.
    const double comm = hooks.commInterval ? hooks.commInterval() : 0.0;
    const bool outputs = comm > 0.0;
    if (!std::isfinite(GetTimeEventTime())) return;
    // The print times inside the step lie on the grid from the first one due, origin + k comm,
    // each built by one product, not by adding comm again and again (which drifts over many
    // print times in one long step).
    double printOrigin = *tprint;
    double ts;
    do {
        StartTimeEventSearch();
        ts = GetTimeEventTime();
        if (outputs) {
            // A negative sample time would put 0.999999999999 ts above it (a print time equal to
            // the sample written before it), so the margin is taken relative to |ts|.
            const double margin = ts >= 0.0 ? 0.999999999999 * ts : 1.000000000001 * ts;
            while (*tprint < margin) {
                ddatrp(tbase, tprint, yw, ypw, neq, kold, phi, psi);
                if (system->outputAfterStep) system->outputAfterStep(system, *tprint, yw, ypw, &g_outputFlag);
                // a print time that the interval no longer moves (tprint + comm == tprint) would
                // write the same record for ever: the pass ends with it written once
                const double next = zyr::runtime::NextPrintTimeOnGrid(&printOrigin, comm, *tprint);
                if (!(next > *tprint)) break;
                *tprint = next;
            }
        }
        if (s->laIsActive && s->laIsActive()) DAEListedTimesInStep(system, &ts, tbase, yw, ypw, neq, kold, phi, psi);
        if (zyr::solvers::dassl::AlaIsActive(system) && s->alaIsTimeDue(ts)) {
            for (double tj = s->alaGetNextTime(); tj < ts && tj <= s->alaGetEndTime();) {
                ddatrp(tbase, &tj, yw, ypw, neq, kold, phi, psi);
                s->alaDoJob(1, system, *neq, tj, yw, ypw);
                // a grid that no longer moves (t + step == t) would repeat the job for ever
                const double next = s->alaAdvanceTime();
                if (!(next > tj)) break;
                tj = next;
            }
        }
        ddatrp(tbase, &ts, yw, ypw, neq, kold, phi, psi);
        int flag = 1;
        system->residual(system, ts, yw, ypw, delta, &flag);
        StopTimeEventSearch();
        ddatrp(tbase, tend, yw, ypw, neq, kold, phi, psi);
        flag = 2;
        system->residual(system, *tend, yw, ypw, delta, &flag);
        const bool fine = flag == 2 || (flag == 6 && GetTimeDiscon() == *tend);
        if (!fine && ++g_lateDisconCount == 1) {
            FPrintMessage(stderr, "Be careful!\n");
            FPrintMessage(stderr, "A discontinuity has been registered too late.\n");
            FPrintMessage(stderr, "No discontinuities were registered in the step\n");
            FPrintMessage(stderr, "but one was registered after a sample was taken\n");
            FPrintMessage(stderr, "at time %g\n", ts);
            FPrintMessage(stderr, "This message will only be printed once.\n");
        }
        // No sample asked for leaves the sample time infinite, which an infinite step end would
        // count as inside the step: only a finite time is a sample.
    } while (std::isfinite(GetTimeEventTime()) && IsTimeEventInInterval(ts, *tend));
}

}  // extern "C"
