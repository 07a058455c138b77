// Samples requested inside an accepted step: the step's interior is replayed in time order from
// the interpolation polynomial (listed analysis times first, then the outputs before the sample,
// the evaluation at the sample instant and the re-evaluation at the end of the step), pass after
// pass while the next requested sample time still lies inside the step and not after the end of
// the call. A step that ends after the call's end leaves the samples past it to a later call: the
// caller may change the model's inputs at its end, and a sample taken now would hold a value
// from the old inputs, before the time the caller asked for.
#include <cmath>
#include <cstdio>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "solvers/lsoda/lsoda_impl.h"

extern "C" {

void HandleSampleTimesInStep(ZYRSystem* system, const int* neq, const double* history, double* y, double tEnd,
                             double tLimit, double* yprime, double* nextOutput, double interval, double tFinal,
                             LsodaCommon* common)
{
    // (A limit that is not a number leaves none: the step's end is the limit then.)
    const double last = std::fmin(tEnd, tLimit);
    const auto leaveLater = [&] {
        if (!(GetTimeEventTime() <= tEnd)) return;
        common->samplesLeft = 1;
        common->samplesLeftAfter = last;
    };
    if (!(GetTimeEventTime() <= last)) {
        leaveLater();
        return;
    }
    const IntegratorServices* services = zyr::solvers::lsoda::Services(system);
    const int n = *neq;
    int iflag = 0;
    double previous = -1e300;
    int repeats = 0;
    // the print time written last, which the later samples of the step do not write again
    double lastWritten = -INFINITY;
    do {
        StartTimeEventSearch();
        const double ts = GetTimeEventTime();
        // A sample at the end of the step may ask for one more pass at the same time; a time
        // requested again after that would replay the step for ever.
        if (ts == previous) ++repeats;
        if (ts < previous || repeats > 1) {
            FPrintMessage(stderr, "\n\nA sample at time %g was requested again inside the step ending at %g.\n\n", ts,
                          tEnd);
            StopTimeEventSearch();
            ExitSimulation(1);
        }
        previous = ts;
        if (services->laIsActive && services->laIsActive() && services->laNextTime) {
            for (double tl = services->laNextTime(ts); tl <= ts; tl = services->laNextTime(ts)) {
                intdy(n, tl, 0, history, y, &iflag, common);
                if (services->writeJacobianFile) services->writeJacobianFile(system, n, tl, y);
            }
        }
        // A negative sample time would put ts * 0.999999999999 above it (a print time equal to the
        // sample written before it, then skipped), so the margin is taken relative to |ts|.
        const double margin = ts >= 0.0 ? ts * 0.999999999999 : ts * 1.000000000001;
        while (margin > *nextOutput) {
            // An output time beyond tFinal is the requested end of a call rather than a print
            // time, which gets no record. Every print time before the sample is written here,
            // before the sample changes the model's held values. The last one, which the next
            // one would pass tFinal, stays the integrator's output time: the call returns at it,
            // and the caller, finding its record written, does not write it again.
            if (!(*nextOutput <= tFinal) || *nextOutput == lastWritten) break;
            lastWritten = *nextOutput;
            intdy(n, *nextOutput, 0, history, y, &iflag, common);
            int flag = 1;
            if (system->outputAfterStep) system->outputAfterStep(system, *nextOutput, y, yprime, &flag);
            const double next = zyr::solvers::lsoda::NextOutputTime(common, interval, *nextOutput);
            if (!(tFinal >= next)) break;
            *nextOutput = next;
        }
        intdy(n, ts, 0, history, y, &iflag, common);
        int flag = 1;
        lsodaderiv(system, yprime, y, ts, &flag, common->lockmode, common->ysafe, common->jacbuf);
        StopTimeEventSearch();
        intdy(n, tEnd, 0, history, y, &iflag, common);
        flag = 2;
        lsodaderiv(system, yprime, y, tEnd, &flag, common->lockmode, common->ysafe, common->jacbuf);
        const bool fine = flag == 2 || (flag == 6 && GetTimeDiscon() == tEnd);
        if (!fine && ++common->nlate == 1) {
            FPrintMessage(stderr, "Be careful!\n");
            FPrintMessage(stderr, "A discontinuity has been registered too late.\n");
            FPrintMessage(stderr, "No discontinuities were registered in the step\n");
            FPrintMessage(stderr, "but one was registered after a sample was taken\n");
            FPrintMessage(stderr, "at time %g\n", ts);
            FPrintMessage(stderr, "This message will only be printed once.\n");
        }
    } while (IsTimeEventInInterval(previous, last));
    if (GetTimeEventTime() > last) leaveLater();
}

}  // extern "C"
