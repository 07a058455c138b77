// RIN00: an integrator with optional limits and a reset by a trigger signal. Its parameters are
// mirrored in fixed variables (outlim0GEN, triggerevent0GEN, resetValue0GEN, k0GEN, smax0GEN,
// smin0GEN), which the calculation reads. Real stores: 0 the reset value, 1 the initial value;
// integer stores: 0 the held sign of the trigger, 1 the limit state (1 upper, -1 lower, 0 none).
#include <cstdio>

#include "numerics/tables/data_readers.h"
#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

constexpr const char* kType = "RIN00";

[[noreturn]] void BadLimits(int instance, double upper, double lower)
{
    FPrintMessage(stderr, "\nThe upper limit (%f) must be greater than the lower limit (%f).", upper, lower);
    zyr::submodels::FatalStop(kType, instance);
}

}  // namespace

extern "C" {

void rin00in_(int* n, double* realPar, int* intPar, double* realStore, int*, double* output, double* outlim0GEN,
              double* triggerevent0GEN, double* resetValue0GEN, double* k0GEN, double* smax0GEN, double* smin0GEN)
{
    zyr::submodels::Checks checks(kType, *n);
    const double upper = realPar[1], lower = realPar[2];
    if (intPar[0] == 2) {
        // Limits that are not numbers are refused like crossed ones: no clamp would hold them.
        if (!(lower < upper)) {
            checks.Fatal("\nThe upper limit (%f) must be greater than the lower limit (%f).", upper, lower);
        } else if (*output > upper) {
            checks.Warn("\nThe initial value (%f) is greater than the upper limit (%f).", *output, upper);
            checks.Warn("\nReset initial value to %f.", upper);
            *output = upper;
        } else if (*output < lower) {
            checks.Warn("\nThe initial value (%f) is lower than the lower limit (%f).", *output, lower);
            checks.Warn("\nReset initial value to %f.", lower);
            *output = lower;
        }
    } else {
        checks.Range("limit output", intPar[0], 1, 2);
    }
    checks.Range("reset event", intPar[1], 1, 4);
    checks.Range("value after reset", intPar[2], 1, 2);
    checks.Finish();

    *outlim0GEN = intPar[0];
    *triggerevent0GEN = intPar[1];
    *resetValue0GEN = intPar[2];
    *k0GEN = realPar[0];
    *smax0GEN = upper;
    *smin0GEN = lower;
    realStore[0] = intPar[2] == 1 ? 0.0 : *output;
    realStore[1] = *output;
}

void rin00_(int* n, double* output, double* derivative, double* trigger, double* input, double* outlim0GEN,
            double* triggerevent0GEN, double* resetValue0GEN, double* k0GEN, double* smax0GEN, double* smin0GEN,
            double*, int*, double* realStore, int* intStore, int* flag)
{
    const bool free = *flag == 0;
    *derivative = *k0GEN * *input;
    if (free) realStore[0] = *resetValue0GEN == 1.0 ? 0.0 : realStore[1];

    int& sign = intStore[0];
    int& limitState = intStore[1];
    // The event is compared as the double it is stored as: a value outside the int range (or a
    // NaN) would make the conversion undefined, and no event but 1 to 4 has a meaning.
    const double e = *triggerevent0GEN;
    const int event = (e >= 1.0 && e <= 4.0) ? static_cast<int>(e) : 0;
    if (event == 1 || event == 2) {
        double s = event == 1 ? *trigger - 0.5 : 0.5 - *trigger;
        if (discsignup(&s, &sign)) {
            *output = realStore[0];
            *derivative = 0.0;
        }
    } else if (event == 3 || event == 4) {
        double s = *trigger - 0.5;
        discsign(&s, &sign);
        if (sign == (event == 3 ? 1 : -1)) {
            if (free) {
                *output = realStore[0];
                limitState = 0;
            }
            *derivative = 0.0;
        }
    }

    if (*outlim0GEN != 2.0) return;
    const double upper = *smax0GEN, lower = *smin0GEN;
    if (free && !(lower < upper)) BadLimits(*n, upper, lower);
    const bool atUpper = *output >= upper && *derivative > 0.0;
    const bool atLower = *output <= lower && *derivative < 0.0;
    if (free) {
        if (*output > upper) *output = upper;
        if (*output < lower) *output = lower;
        if (atUpper) {
            limitState = 1;
            *derivative = 0.0;
        } else if (atLower) {
            limitState = -1;
            *derivative = 0.0;
        } else {
            limitState = 0;
        }
        return;
    }
    if (limitState == 0) {
        zyr::submodels::ReportBranch(atUpper || atLower);
    } else if (limitState == 1) {
        *derivative = 0.0;
        zyr::submodels::ReportBranch(!atUpper);
    } else {
        *derivative = 0.0;
        zyr::submodels::ReportBranch(!atLower);
    }
}

}  // extern "C"
