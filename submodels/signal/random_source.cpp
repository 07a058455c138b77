// SIGRAND0: a pseudo-random signal, one draw per sample time, uniform between two bounds or
// Gaussian. Real store 0: the next sample time; integer store 0: the generator.
#include "numerics/random/random.h"
#include "core/discontinuity.h"
#include "core/run_services.h"
#include "core/zyr_system.h"
#include "submodels/common/contract.h"
#include "submodels/signal/sample_times.h"
#include "submodels/submodels.h"

extern "C" {

void sigrand0in_(int* n, double* realPar, int* intPar, double*, int* intStore)
{
    zyr::submodels::Checks checks("SIGRAND0", *n);
    if (realPar[4] <= 0.0) checks.Fatal("\nThe sample time must be strictly positive.\n");
    if (intPar[0] == 2 && realPar[3] < 0.0) checks.Fatal("\nThe variance must be positive.\n");
    intStore[0] = InitRandStructure(&intPar[1], &intPar[0], &realPar[0], &realPar[1], &realPar[2], &realPar[3]);
    if (intStore[0] < 0) checks.Fatal("\nUnable to initialize pseudo-random sequence.\n");
    checks.Range("sequence law", intPar[0], 1, 2);
    // compared without sign: a negative seed is out of range
    if (static_cast<unsigned>(intPar[1]) > 10000u) checks.Fatal("\nseed must be in range [0..10000].\n");
    checks.Finish();
}

void sigrand0_(int*, double* random, double* realPar, int*, double* realStore, int* intStore, int* flag, double* t)
{
    const double sample = realPar[4];
    if (isfirstcall()) {
        zyrrandeval(&intStore[0], random);
        realStore[0] = *t + sample;
    } else if (*flag == 0 && zyr::submodels::SampleDue(*t, realStore[0])) {
        zyrrandeval(&intStore[0], random);
        // the draws lie on start + k sample time
        realStore[0] = zyr::submodels::NextSampleTime(realStore[0], ZyrRunStartTime(), sample);
    }
    ScheduleTimeDiscon(&realStore[0]);
}

}  // extern "C"
