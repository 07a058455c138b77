/*
 * Factors a band matrix in place by LU with partial pivoting and solves with the factors. Column j
 * sits in column j of abd, with the diagonal in row m = ml + mu + 1, the upper diagonals above it
 * and the ml lower diagonals below it. The ml rows on top receive the fill-in that row swaps
 * create, so lda must be at least 2 ml + mu + 1. bandfact writes 1-based pivot rows to ipvt and
 * sets info to the last step with a zero pivot. bandsolve takes abd and ipvt as bandfact left them
 * and solves A x = b when job is 0, and A^T x = b otherwise.
 */
#include "solvers/sparse/band_lu.h"

#include <algorithm>

#include "numerics/linalg/dense_lu.h"

extern "C" {
int idamax_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
}

namespace {

const int kOne = 1;

// Element (i, j) of the band array, 1-based.
inline double& At(double* abd, int lda, int i, int j) { return abd[(i - 1) + static_cast<long>(j - 1) * lda]; }

}  // namespace

extern "C" {

void bandfact(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, int* info)
{
    const int ld = *lda;
    const int nn = *n;
    const int lower = *ml;
    // For ml = 1 and mu = 2, m = 4: row 1 takes fill-in, rows 2 and 3 hold the upper diagonals,
    // row 4 the diagonal and row 5 the lower one.
    const int m = lower + *mu + 1;
    *info = 0;
    // An empty system has nothing to factor (the last pivot below would be ipvt(0)).
    if (nn <= 0) return;

    // The fill-in rows of the first columns that a step can reach.
    const int j0 = *mu + 2;
    const int j1 = std::min(nn, m) - 1;
    for (int jz = j0; jz <= j1; ++jz) {
        for (int i = m + 1 - jz; i <= lower; ++i) At(abd, ld, i, jz) = 0.0;
    }
    int jz = j1;
    int ju = 0;

    for (int k = 1; k <= nn - 1; ++k) {
        ++jz;
        if (jz <= nn && lower >= 1) {
            for (int i = 1; i <= lower; ++i) At(abd, ld, i, jz) = 0.0;
        }
        int lm = std::min(lower, nn - k);
        const int lmp1 = lm + 1;
        // idamax counts from 1 at the diagonal, so adding m - 1 gives the band row of the largest
        // entry, and l + k - m its matrix row.
        int l = idamax_(&lmp1, &At(abd, ld, m, k), &kOne) + m - 1;
        ipvt[k - 1] = l + k - m;
        // A zero pivot leaves column k unreduced; info keeps the latest such k, and bandsolve
        // would divide by that zero.
        if (At(abd, ld, l, k) == 0.0) {
            *info = k;
            continue;
        }
        if (l != m) std::swap(At(abd, ld, l, k), At(abd, ld, m, k));
        zyr::numerics::NegatedMultipliers(lm, At(abd, ld, m, k), &At(abd, ld, m + 1, k));

        // ju is the last column the pivot row reaches (mu past it). It never shrinks, so columns
        // filled by earlier swaps are still updated.
        ju = std::min(std::max(ju, *mu + ipvt[k - 1]), nn);
        int mm = m;
        for (int j = k + 1; j <= ju; ++j) {
            // Each next column keeps its band one row lower, so row l and the target row mm both
            // move up by one.
            --l;
            --mm;
            const double s = At(abd, ld, l, j);
            if (l != mm) {
                At(abd, ld, l, j) = At(abd, ld, mm, j);
                At(abd, ld, mm, j) = s;
            }
            daxpy_(&lm, &s, &At(abd, ld, m + 1, k), &kOne, &At(abd, ld, mm + 1, j), &kOne);
        }
    }
    // The last column has no step of its own; only its diagonal is checked.
    ipvt[nn - 1] = nn;
    if (At(abd, ld, m, nn) == 0.0) *info = nn;
}

void bandsolve(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, double* b, int* job)
{
    const int ld = *lda;
    const int nn = *n;
    const int lower = *ml;
    const int m = lower + *mu + 1;

    if (*job == 0) {
        // L y = b, then U x = y.
        if (lower != 0 && nn >= 2) {
            for (int k = 1; k <= nn - 1; ++k) {
                int lm = std::min(lower, nn - k);
                const int l = ipvt[k - 1];
                const double t = b[l - 1];
                if (l != k) {
                    b[l - 1] = b[k - 1];
                    b[k - 1] = t;
                }
                daxpy_(&lm, &t, &At(abd, ld, m + 1, k), &kOne, &b[k], &kOne);
            }
        }
        for (int k = nn; k >= 1; --k) {
            b[k - 1] /= At(abd, ld, m, k);
            int lm = std::min(k, m) - 1;
            const double t = -b[k - 1];
            daxpy_(&lm, &t, &At(abd, ld, m - lm, k), &kOne, &b[k - lm - 1], &kOne);
        }
        return;
    }

    // U^T y = b, then L^T x = y.
    for (int k = 1; k <= nn; ++k) {
        int lm = std::min(k, m) - 1;
        const double t = ddot_(&lm, &At(abd, ld, m - lm, k), &kOne, &b[k - lm - 1], &kOne);
        b[k - 1] = (b[k - 1] - t) / At(abd, ld, m, k);
    }
    if (lower != 0 && nn >= 2) {
        for (int k = nn - 1; k >= 1; --k) {
            int lm = std::min(lower, nn - k);
            b[k - 1] += ddot_(&lm, &At(abd, ld, m + 1, k), &kOne, &b[k], &kOne);
            // The swaps run in the reverse order of bandfact's interchanges.
            const int l = ipvt[k - 1];
            if (l != k) std::swap(b[l - 1], b[k - 1]);
        }
    }
}

}  // extern "C"
