// Column arithmetic and sparse LU on the column lists of SparseMatrix.
#include "numerics/linalg/matrix_arithmetic.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/messages.h"
#include "numerics/linalg/dense_lu.h"

namespace zyr::numerics {
void GrowSparseColumn(SparseMatrix* m, int c, int capacity, const char* site);
}

namespace {

using zyr::numerics::GrowSparseColumn;

// Process-wide scratch of the column operations, kept for the process. Each pair grows with
// the largest column it has had to hold, so a later, larger matrix cannot overflow it.
struct ScratchPair {
    // Values and rows grow together; assign discards old contents, which is harmless for scratch
    // that is refilled on every use.
    std::vector<double> values;
    std::vector<int32_t> rows;
    void Reserve(size_t n, const char* site)
    {
        if (values.size() >= n) return;
        try {
            values.assign(n, 0.0);
            rows.assign(n, 0);
        } catch (const std::bad_alloc&) {
            // Both vectors are emptied before the fatal report, so the pair never keeps a
            // half-grown size.
            values.clear();
            rows.clear();
            FatalAllocError(site);
        }
    }
};

// Each operation has its own pair, so one operation's scratch is never overwritten by another's.
ScratchPair g_addScratch;
ScratchPair g_subtractScratch;
ScratchPair g_expandScratch;
std::vector<double> g_normScratch;

// Merges column j with t * source from row lb on, combining the values of a row present in
// both with combine(y, t * x) and of a source-only row with combine(0, t * x); keep(v) decides
// whether a merged value is stored.
template <typename Combine, typename Keep>
void MergeColumn(const double* xv, const int32_t* xr, int32_t xn, SparseMatrix* m, int32_t j, double t, int32_t lb,
                 ScratchPair& scratch, const char* site, Combine combine, Keep keep)
{
    // Both row lists must be ascending; the merge relies on it. Example: column rows {0, 3, 5},
    // source rows {3, 4}, lb = 2 gives s = 1, then row 3 combined, row 4 from the source, row 5
    // kept, so count = 4.
    const int32_t yn = m->col_count[j];
    const double* yv = m->col_values[j];
    const int32_t* yr = m->col_rows[j];
    // The merge cannot hold more than yn + xn entries.
    scratch.Reserve(static_cast<size_t>(yn) + static_cast<size_t>(xn) + 1, site);
    double* outV = scratch.values.data();
    int32_t* outR = scratch.rows.data();

    // Rows below lb are not touched and keep their positions at the front of the column.
    int32_t s = 0;  // entries of column j below lb lead the column and stay
    while (s < yn && yr[s] < lb) ++s;
    // Source rows below lb are ignored entirely.
    int32_t px = 0;
    while (px < xn && xr[px] < lb) ++px;
    int32_t py = s;
    int32_t merged = 0;
    while (px < xn || py < yn) {
        double v;
        int32_t r;
        if (py >= yn || (px < xn && xr[px] < yr[py])) {
            r = xr[px];
            v = combine(0.0, t * xv[px]);
            ++px;
        } else if (px >= xn || yr[py] < xr[px]) {
            r = yr[py];
            v = yv[py];
            ++py;
        } else {
            r = yr[py];
            v = combine(yv[py], t * xv[px]);
            ++px;
            ++py;
        }
        // For addition every value is stored; for subtraction a value that cancelled to zero is
        // dropped.
        if (keep(v)) {
            outV[merged] = v;
            outR[merged] = r;
            ++merged;
        }
    }
    const int32_t count = s + merged;
    // Grows with ten spare slots; column pointers are read only afterwards because growth may move
    // the storage.
    if (count > m->col_capacity[j]) GrowSparseColumn(m, j, count + 10, site);
    double* dv = m->col_values[j];
    int32_t* dr = m->col_rows[j];
    for (int32_t k = 0; k < merged; ++k) {
        dv[s + k] = outV[k];
        dr[s + k] = outR[k];
    }
    m->col_count[j] = count;
}

// Rounds to single precision as IEEE does: magnitudes beyond the float range become infinite
// (a plain conversion of such a value is undefined in C++).
float ToFloat(double x)
{
    // Finite values between float max and the halfway point round down to float max, as
    // round-to-nearest does; a NaN fails both tests and is converted directly.
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kHalfway = 0x1.ffffffp+127;  // float max plus half a unit: rounds to infinity
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (x > kMax) return x >= kHalfway ? kInf : std::numeric_limits<float>::max();
    if (x < -kMax) return x <= -kHalfway ? -kInf : -std::numeric_limits<float>::max();
    return static_cast<float>(x);
}

}  // namespace

extern "C" {

// Column j becomes column j plus t times the source, from row lb down.
void AddSparseColumns(const double* xv, const int32_t* xr, int32_t xn, SparseMatrix* m, int32_t j, double t, int32_t lb)
{
    MergeColumn(
        xv, xr, xn, m, j, t, lb, g_addScratch, "AddSparseColumns", [](double y, double tx) { return y + tx; },
        [](double) { return true; });
}

// Column j becomes column j minus t times the source; differences within SignificantDifference's
// tolerance become zero and are removed.
void SubtractSparseColumns(const double* xv, const int32_t* xr, int32_t xn, SparseMatrix* m, int32_t j, double t,
                           int32_t lb)
{
    MergeColumn(
        xv, xr, xn, m, j, t, lb, g_subtractScratch, "SubtractSparseColumns",
        [](double y, double tx) { return SignificantDifference(y, tx); }, [](double v) { return v != 0.0; });
}

// Computes c += a b one element at a time through element lookups, so the cost grows with rows ×
// columns of b × entries per column of b.
void AddSparseProduct(const SparseMatrix* a, const SparseMatrix* b, SparseMatrix* c)
{
    for (int32_t col = 0; col < b->ncols; ++col) {
        for (int32_t r = 0; r < a->nrows; ++r) {
            double x = GetMatrixElement(c, r, col);
            const int32_t n = b->col_count[col];
            for (int32_t p = 0; p < n; ++p) x += GetMatrixElement(a, r, b->col_rows[col][p]) * b->col_values[col][p];
            SetMatrixElement(c, r, col, x);
        }
    }
}

// Returns max over rows i of w_i times the sum over j of |m_ij| / w_j. Example: row entries 2 in
// column 0 and -4 in column 1 with w = {1, 2} give 1 × (2 + 2) = 4.
double MatrixNorm(const SparseMatrix* m, const double* w)
{
    const size_t nr = static_cast<size_t>(m->nrows);
    if (g_normScratch.size() < nr) {
        try {
            g_normScratch.resize(nr);
        } catch (const std::bad_alloc&) {
            FatalAllocError("MatrixNorm");
        }
    }
    double* s = g_normScratch.data();
    for (size_t i = 0; i < nr; ++i) s[i] = 0.0;
    for (int32_t j = 0; j < m->ncols; ++j) {
        const double q = 1.0 / w[j];
        for (int32_t p = 0; p < m->col_count[j]; ++p) s[m->col_rows[j][p]] += std::fabs(m->col_values[j][p]) * q;
    }
    double norm = 0.0;
    for (size_t i = 0; i < nr; ++i) {
        s[i] *= w[i];
        if (s[i] > norm) norm = s[i];
    }
    return norm;
}

// Replaces column j by the non-zeros of the dense vector v, in ascending row order; an all-zero v
// leaves the column empty.
void IncludeExpandedColumnToSparseMatrix(SparseMatrix* m, const double* v, int32_t j)
{
    g_expandScratch.Reserve(static_cast<size_t>(m->nrows), "IncludeExpandedColumnToSparseMatrix");
    double* sv = g_expandScratch.values.data();
    int32_t* sr = g_expandScratch.rows.data();
    int32_t n = 0;
    for (int32_t r = 0; r < m->nrows; ++r) {
        if (v[r] != 0.0) {
            sv[n] = v[r];
            sr[n] = r;
            ++n;
        }
    }
    m->col_count[j] = n;
    if (n == 0) return;
    // Grows to twice the needed count, leaving room for later fill-in.
    if (n > m->col_capacity[j]) GrowSparseColumn(m, j, 2 * n, "IncludeExpandedColumnToSparseMatrix");
    for (int32_t k = 0; k < n; ++k) {
        m->col_values[j][k] = sv[k];
        m->col_rows[j][k] = sr[k];
    }
}

// Sparse counterpart of lufact with 0-based pivots; diag_pos[k] records where row k sits in column
// k for SparseLUSolve. Unlike lufact, it stops at the first singular step.
void SparseLUFactor(SparseMatrix* m, int32_t* info)
{
    *info = 0;
    const int32_t n = m->ncols;
    // A single column has no elimination step; only its one element is tested.
    if (n == 1) {
        m->pivot[0] = 0;
        if (GetMatrixElement(m, 0, 0) == 0.0) *info = 1;
        return;
    }
    for (int32_t k = 0; k < n - 1; ++k) {
        int32_t cnt = m->col_count[k];
        // An empty column has no candidate pivot.
        if (cnt == 0) {
            *info = k + 1;
            return;
        }
        int32_t* rows = m->col_rows[k];
        // Skips the rows above k, which belong to U; the pivot is searched only among rows k and
        // below.
        int32_t p = 0;
        while (p < cnt && rows[p] < k) ++p;
        if (p == cnt) {
            *info = k + 1;
            return;
        }
        const bool diagonalPresent = rows[p] == k;
        m->diag_pos[k] = p;
        int32_t best = p;
        double bestMag = std::fabs(m->col_values[k][p]);
        for (int32_t q = p + 1; q < cnt; ++q) {
            const double mag = std::fabs(m->col_values[k][q]);
            if (mag > bestMag) {  // strictly greater: the first maximum wins, a NaN never replaces
                best = q;
                bestMag = mag;
            }
        }
        // A NaN at the diagonal position cannot be beaten; keep the first candidate then.
        const int32_t l = rows[best];
        m->pivot[k] = l;
        if (l != k) {
            // With a stored diagonal entry, only the two values are swapped, so the row list stays
            // sorted.
            if (diagonalPresent) {
                double tmp = m->col_values[k][p];
                m->col_values[k][p] = m->col_values[k][best];
                m->col_values[k][best] = tmp;
            } else {
                InterchangeColumnRows(m, k, k, l);
            }
        }
        double* values = m->col_values[k];
        cnt = m->col_count[k];
        if (values[p] == 0.0) {
            // Every candidate is a stored zero: the column has no pivot, as if it held no entry,
            // rather than multipliers of -1/0.
            *info = k + 1;
            return;
        }
        // Only the entries after position p, the rows below k, become multipliers.
        zyr::numerics::NegatedMultipliers(cnt - p - 1, values[p], values + p + 1);
        for (int32_t j = k + 1; j < n; ++j) {
            // t is the pivot row's element of column j after the swap; lb = k + 1 makes the update
            // skip column k's U part and leaves rows up to k of column j unchanged.
            const double t = (l == k) ? GetMatrixElement(m, k, j) : InterchangeColumnRows(m, j, k, l);
            if (t != 0.0) AddSparseColumns(m->col_values[k], m->col_rows[k], m->col_count[k], m, j, t, k + 1);
        }
    }
    // The last column has no elimination; its diagonal entry is the last stored one, since row n -
    // 1 is the largest row.
    if (GetMatrixElement(m, n - 1, n - 1) == 0.0) {
        *info = n;
    } else {
        m->pivot[n - 1] = n - 1;
        m->diag_pos[n - 1] = m->col_count[n - 1] - 1;
    }
}

// Use only after SparseLUFactor with info 0. Entries after diag_pos are the multipliers of the
// forward pass; entries before it are the U part for back substitution.
void SparseLUSolve(const SparseMatrix* m, double* b)
{
    const int32_t n = m->ncols;
    for (int32_t k = 0; k < n - 1; ++k) {
        const int32_t l = m->pivot[k];
        const double t = b[l];
        if (l != k) {
            b[l] = b[k];
            b[k] = t;
        }
        const int32_t cnt = m->col_count[k];
        for (int32_t q = m->diag_pos[k] + 1; q < cnt; ++q) b[m->col_rows[k][q]] += m->col_values[k][q] * t;
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        const int32_t d = m->diag_pos[k];
        b[k] /= m->col_values[k][d];
        const double t = -b[k];
        for (int32_t q = 0; q < d; ++q) b[m->col_rows[k][q]] += m->col_values[k][q] * t;
    }
}

// Column-oriented product y = m x: each column adds its entries scaled by x[c].
void SparseMatrixVectorProduct(const SparseMatrix* m, const double* x, double* y)
{
    for (int32_t r = 0; r < m->nrows; ++r) y[r] = 0.0;
    for (int32_t c = 0; c < m->ncols; ++c) {
        const int32_t cnt = m->col_count[c];
        const double* v = m->col_values[c];
        const int32_t* rows = m->col_rows[c];
        const double xc = x[c];
        for (int32_t p = 0; p < cnt; ++p) y[rows[p]] += v[p] * xc;
    }
}

// Prints one undifferentiated message for each unequal element; a NaN on either side always counts
// as unequal.
void CompareSparseWithDense(const SparseMatrix* m, const double* a)
{
    const int32_t n = m->ncols;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const double e = GetMatrixElement(m, i, j);
            const double d = a[i + static_cast<size_t>(j) * static_cast<size_t>(n)];
            if (!(e == d)) FPrintMessage(stderr, "diff in the matrix\n");
        }
}

// Returns a - b, or 0 when the difference is under 100 units in the last place of the larger
// magnitude. Example: a = 1, b = 1 + 1e-15, spacing at 1 about 2.2e-16, threshold about 2.2e-14,
// so 0.
double SignificantDifference(double a, double b)
{
    const double d = a - b;
    if (d == 0.0) return d;
    const double mag = std::fmax(std::fabs(a), std::fabs(b));
    double gap = std::nextafter(mag, std::numeric_limits<double>::infinity()) - mag;
    // Above the largest double the spacing would be infinite and flush every difference: the
    // spacing below it (the same there) is taken instead.
    if (std::isinf(gap)) gap = mag - std::nextafter(mag, 0.0);
    if (std::fabs(d) < 100.0 * gap) return 0.0;
    return d;
}

// Returns 1 when one n-th of the step from b to a is lost when added to a. Example: a = 1, b = 0,
// n = 1e17 gives 1.
int32_t IsBelowResolution(double a, double b, int32_t n) { return (a + (a - b) / static_cast<double>(n)) == a ? 1 : 0; }

// Compares only the entries whose mask is non-zero, after rounding both to single precision; with
// no masked entries it returns 1.
int32_t MaskedEqualAsFloat(const double* p, const double* q, const int32_t* mask, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (mask[i] == 0) continue;
        if (!(ToFloat(p[i]) == ToFloat(q[i]))) return 0;
    }
    return 1;
}

// The tolerance is taken from p alone, 1e-6 |p| plus an absolute 1e-12, so swapping p and q can
// change the result.
int32_t MaskedRelativelyClose(const double* p, const double* q, const int32_t* mask, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (mask[i] == 0) continue;
        if (std::fabs(p[i] - q[i]) > 1e-6 * std::fabs(p[i]) + 1e-12) return 0;
    }
    return 1;
}

}  // extern "C"
