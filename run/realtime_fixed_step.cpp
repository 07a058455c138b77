// Pacing of the fixed-step integration against the wall clock. Kept apart from the other
// clock routines because it reads the fixed-step integration's stage flag.
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/realtime.h"

extern "C" void RealTimeWaitFixedStep(double* elapsed, double* wait)
{
    ZYRSystem* s = GetCurrentSystem();
    RealTimeClock* c = s ? s->realTimeClock : nullptr;
    if (!c || !c->enabled) return;
    *elapsed = RealTimeElapsed();
    if (c->mode != 1) return;
    if (!isintermstep()) {
        double h = getfixedtimestep();
        // The rule of adding a step at every evaluation that is not a stage would pace a run two
        // to four times too slowly, as the fixed-step roads evaluate each point they reach two or
        // three times (the events due there taken, then the derivatives; again where a step or a
        // communication step starts or a history restarts); we pace each point once. The paced
        // time follows the simulated time one step ahead of the point evaluated: the first point
        // adds a step, each later one the simulated time since the first.
        zyr::runtime::FixedStepPacing* p = zyr::runtime::FixedStepPacingOf(c);
        const double t = GetEvalTime();
        if (!p->paced) {
            p->paced = 1;
            p->firstTime = t;
            p->latestTime = t;
            p->firstPacedTime = c->fixedStepTime + h;
            c->fixedStepTime = p->firstPacedTime;
        } else if (t > p->latestTime) {
            // Counted from the first point, so that the rounding of many sums does not gather.
            p->latestTime = t;
            c->fixedStepTime = p->firstPacedTime + (t - p->firstTime);
        }
        *wait = c->fixedStepTime * c->factor - *elapsed;
    }
    zyr::runtime::SleepSeconds(*wait);
    if (*wait < 0.0) *wait = 0.0;
}
