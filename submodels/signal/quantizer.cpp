// QUAN0: quantizes its input to a multiple of a resolution, the level held under the
// discontinuity protocol.
#include <cmath>

#include "numerics/random/random.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

void CheckResolution(int instance, double resolution)
{
    if (resolution > 0.0 && std::isfinite(resolution)) return;
    zyr::submodels::Checks checks("QUAN0", instance);
    // An infinite resolution is refused too: every input would quantize to 0 * inf, a NaN.
    if (resolution > 0.0)
        checks.Fatal("Quantizing resolution (%g) must be finite.", resolution);
    else
        checks.Fatal("Quantizing resolution (%g) must be strictly positive.", resolution);
    checks.Finish();
}

}  // namespace

extern "C" {

void quan0in_(int* n, double* realPar, int*, double* resol0GEN)
{
    CheckResolution(*n, realPar[0]);
    *resol0GEN = realPar[0];
}

void quan0_(int* n, double* output, double* input, double* resol0GEN, double*, int* intStore, int* flag, double*)
{
    if (*flag == 0) CheckResolution(*n, *resol0GEN);
    *output = quantize(input, resol0GEN, &intStore[0]);
}

}  // extern "C"
