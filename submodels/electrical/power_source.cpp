// EBPS03: a current source that follows the current drawing a demanded power, limited to
// [Imin, Imax], through a first-order lag. Integer stores: 0 the voltage branch (1 for U >= 0,
// 2 for U < 0), 1 the limit branch (1 and 2 the two limits, 3 in range).
#include <cmath>
#include <cstdio>

#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

// The in-range target D / U is not finite at U = 0 (and held there by a locked evaluation): the
// target then takes the limit the quotient tends to, or 0 for 0 / 0, within [Imin, Imax].
double InRange(double D, double U, double imax, double imin)
{
    double target = D / U;
    if (std::isfinite(target)) return target;
    if (std::isnan(target)) target = 0.0;
    return std::fmin(std::fmax(target, imin), imax);
}

}  // namespace

extern "C" {

void ebps03in_(int* n, double* realPar, int*, double*)
{
    zyr::submodels::Checks checks("EBPS03", *n);
    // Written so that a NaN fails the checks: every derivative would be NaN.
    if (!(realPar[0] > realPar[1]))
        checks.Fatal(" \nmaximum current must be strictly greater than minimum current\n");
    if (!(realPar[2] > 0.0)) checks.Fatal(" \n time constant must be strictly positive \n");
    checks.Finish();
}

void ebps03_(int*, double* v1, double* v2, double* demand, double* U, double* P, double* I, double* dI, double* realPar,
             int* intStore, int* flag)
{
    const double imax = realPar[0], imin = realPar[1], tau = realPar[2];
    const double D = *demand;
    *U = *v2 - *v1;
    const double u = *U;
    int& sign = intStore[0];
    int& limit = intStore[1];
    if (*flag == 0) {
        if (u >= 0.0) {
            sign = 1;
            limit = D > u * imax ? 1 : (u * imin > D ? 2 : 3);
        } else {
            sign = 2;
            limit = D > u * imin ? 1 : (u * imax > D ? 2 : 3);
        }
    }
    // A stored sign branch other than 1 counts as 2, a limit branch other than 1 or 2 as 3.
    const int s = sign == 1 ? 1 : 2;
    const int l = (limit == 1 || limit == 2) ? limit : 3;
    double target;
    if (s == 1)
        target = l == 1 ? imax : (l == 2 ? imin : InRange(D, u, imax, imin));
    else
        target = l == 1 ? imin : (l == 2 ? imax : InRange(D, u, imax, imin));
    if (*flag != 0) {
        bool changed;
        if (s == 1)
            changed = u < 0.0 || (l == 1 ? u * imax >= D : l == 2 ? D >= u * imin : (D > u * imax || u * imin > D));
        else
            changed = u >= 0.0 || (l == 1 ? u * imin >= D : l == 2 ? D >= u * imax : (D > u * imin || u * imax > D));
        zyr::submodels::ReportBranch(changed);
    } else {
        zyr::submodels::ReportBranch(false);
    }
    *dI = (target - *I) / tau;
    *P = *U * *I;
}

}  // extern "C"
