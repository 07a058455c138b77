/*
 * Factors an n by n column-major matrix in place by Gaussian elimination with partial pivoting,
 * then solves with the factors. Each step's pivot division goes through DivideByPivot, which
 * scales by the reciprocal only for a normal pivot. lusolve must follow lufact on the same matrix
 * and pivot vector, replaying its interchanges in the same order.
 */
#include "numerics/linalg/dense_lu.h"

#include <cmath>
#include <limits>

extern "C" {
int idamax_(const int* n, const double* x, const int* incx);
void dscal_(const int* n, const double* a, double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
}

namespace {
const int kOne = 1;
}

namespace zyr::numerics {

namespace {

// x[0..count) divided by the pivot (d = pivot, or -pivot for the negated multipliers).
void DivideByPivot(int count, double d, double* x)
{
    // Nothing to scale when no rows lie below the pivot, as at the last step.
    if (count <= 0) return;
    if (std::fabs(d) >= std::numeric_limits<double>::min()) {
        const double t = 1.0 / d;
        dscal_(&count, &t, x, &kOne);
    } else {
        for (int i = 0; i < count; ++i) x[i] = x[i] / d;
    }
}

}  // namespace

void NegatedMultipliers(int count, double pivot, double* x) { DivideByPivot(count, -pivot, x); }

void Multipliers(int count, double pivot, double* x) { DivideByPivot(count, pivot, x); }

double Multiplier(double x, double pivot, double reciprocal)
{
    return std::fabs(pivot) >= std::numeric_limits<double>::min() ? x * reciprocal : x / pivot;
}

}  // namespace zyr::numerics

extern "C" {

void lufact(double* a, int* np, int* ipvt, int* info)
{
    const int n = *np;
    *info = 0;
    for (int k = 0; k < n - 1; ++k) {
        double* colk = a + k * n;
        const int m = n - k;
        // idamax_ counts from 1 within the subcolumn starting at row k: with k = 2 and a result of
        // 1, l = 2 and no rows are swapped.
        const int l = idamax_(&m, colk + k, &kOne) - 1 + k;
        ipvt[k] = l + 1;
        // The largest magnitude is zero, so the whole subcolumn is zero; the step is skipped but
        // later columns are still eliminated, leaving info at the last such step.
        if (colk[l] == 0.0) {
            *info = k + 1;
            continue;
        }
        if (l != k) {
            const double t = colk[l];
            colk[l] = colk[k];
            colk[k] = t;
        }
        const int below = n - k - 1;
        zyr::numerics::NegatedMultipliers(below, colk[k], colk + k + 1);
        // The row interchange and the elimination are applied one later column at a time, with tj
        // the pivot row's element after the swap.
        for (int j = k + 1; j < n; ++j) {
            double* colj = a + j * n;
            const double tj = colj[l];
            if (l != k) {
                colj[l] = colj[k];
                colj[k] = tj;
            }
            if (tj != 0.0) daxpy_(&below, &tj, colk + k + 1, &kOne, colj + k + 1, &kOne);
        }
    }
    // The last step has nothing below it to eliminate.
    if (n > 0) {
        ipvt[n - 1] = n;
        if (a[(n - 1) + (n - 1) * n] == 0.0) *info = n;
    }
}

void lusolve(double* a, int* np, int* ipvt, double* b)
{
    const int n = *np;
    // Forward pass: replays each interchange, then adds t times the stored negated multipliers to
    // the rows below k.
    for (int k = 0; k < n - 1; ++k) {
        const int l = ipvt[k] - 1;
        const double t = b[l];
        if (l != k) {
            b[l] = b[k];
            b[k] = t;
        }
        const int below = n - k - 1;
        daxpy_(&below, &t, a + k + 1 + k * n, &kOne, b + k + 1, &kOne);
    }
    // Back substitution by columns of U: divides by the diagonal, then removes b_k times column k
    // from the rows above it.
    for (int k = n - 1; k >= 0; --k) {
        b[k] /= a[k + k * n];
        const double t = -b[k];
        if (k > 0) daxpy_(&k, &t, a + k * n, &kOne, b, &kOne);
    }
}

}  // extern "C"
