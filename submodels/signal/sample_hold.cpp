// Sample and hold, and the zero-order hold ZOH00 built on it. The held value and the next sample
// time live in working-area variables of the caller between evaluations.
#include <cstdio>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/run_services.h"
#include "core/zyr_system.h"
#include "submodels/common/contract.h"
#include "submodels/signal/sample_times.h"
#include "submodels/submodels.h"

extern "C" {

int samplehold_(double* input, double* period, double* offset, double* t, double* tnext, double* output)
{
    const double time = *t, h = *period, o = *offset;
    const bool first = isfirstcall() != 0;
    if (first && isusefinval()) *tnext = time;
    if (first && initnec()) {
        *output = *input;
        if (staborcs()) {
            if (o > 0.0 && !(o > h))
                *tnext = time + o - h;
            else if (o > h)
                *tnext = time + o;
            else
                *tnext = time;
            return 0;
        }
        int result = 0;
        if (getevalpass() == 0) {
            *tnext = o > 0.0 ? time + o : time + h;
            result = 1;
        }
        ScheduleTimeDiscon(tnext);
        return result;
    }
    // (a stabilizing run is a stabilizing run or continuation start: one query serves both)
    if (staborcs() && (zyr::submodels::SampleDue(time, *tnext) || isstabrun())) {
        if (initnec()) *output = *input;
        return 0;
    }
    if (GetDisconMode() != 0) {
        ScheduleTimeDiscon(tnext);
        return 0;
    }
    int result = 0;
    if (zyr::submodels::SampleDue(time, *tnext)) {
        // The samples lie on start + offset + k period (the start when there is no offset).
        *tnext = zyr::submodels::NextSampleTime(*tnext, ZyrRunStartTime() + (o > 0.0 ? o : 0.0), h);
        *output = *input;
        result = 1;
    }
    ScheduleTimeDiscon(tnext);
    return result;
}

double sampleholdval_(double* input, double* period, double* offset, double* t, double* tnext, double* output)
{
    samplehold_(input, period, offset, t, tnext, output);
    return *output;
}

void zoh00in_(int* n, double* realPar, double*)
{
    zyr::submodels::Checks checks("ZOH00", *n);
    if (realPar[0] < 0.0)
        checks.Fatal("Sample period (%le) cannot be negative.", realPar[0]);
    else if (realPar[1] < 0.0)
        checks.Fatal("Negative offset (%le) not allowed.", realPar[1]);
    checks.Finish();
    if (isfixedstep()) return;
    if (ZyrRunSetMaxStep(&realPar[0]) == 1)
        FPrintMessage(stdout, "\nZOH00 instance %d reduced the maximum time step to %gs.\n", *n, realPar[0]);
}

void zoh00_(int*, double* output, double* input, double* tnext, double* realPar, int*, double* t)
{
    samplehold_(input, &realPar[0], &realPar[1], t, tnext, output);
}

}  // extern "C"
