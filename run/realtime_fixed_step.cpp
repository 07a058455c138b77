// Pacing of the fixed-step integration against the wall clock. Kept apart from the other
// clock routines because it reads the fixed-step integration's stage flag.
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
        *wait = (c->fixedStepTime + h) * c->factor - *elapsed;
        c->fixedStepTime += h;
    }
    zyr::runtime::SleepSeconds(*wait);
    if (*wait < 0.0) *wait = 0.0;
}
