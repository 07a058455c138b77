/*
 * Computes and applies LAPACK-style row and column scale factors for dense (column-major) and
 * column-compressed sparse matrices, estimates the reciprocal condition of a sparse LU
 * factorisation, and holds two process-wide flags. The Equilibrate* drivers compute factors into
 * the matrix's row_scale and col_scale, apply them only where ScalingKind finds the ratios or
 * magnitude call for it, and record the outcome in rows_scaled and cols_scaled. They and
 * ScaleVector return at once while g_equilibration is 0. SparseLUCond scales the matrix by a power
 * of two before factoring it and scales the factors back afterwards.
 */
#include "solvers/equilibration.h"

#include <cctype>
#include <cfloat>
#include <cmath>

#include "numerics/linalg/matrix_arithmetic.h"
#include "solvers/condition_estimate.h"

namespace {

// Zero at load; only SetEquilibration changes it, and the Equilibrate* drivers and ScaleVector
// test it first.
int32_t g_equilibration = 0;
// Raised and lowered by SetPredictorEvaluation and ClearPredictorEvaluation; read through
// InPredictorEvaluation.
int32_t g_predictorEvaluation = 0;

// DLAMCH('S'), and DLAMCH('S') / DLAMCH('P') for the decision to scale.
const double kSmlnum = DBL_MIN;
const double kBignum = 1.0 / DBL_MIN;
// A largest magnitude outside [kSmall, kLarge] makes ScalingKind choose row scaling even when the
// row ratio is good.
const double kSmall = DBL_MIN / DBL_EPSILON;
const double kLarge = 1.0 / kSmall;
// A ratio of smallest to largest factor below 0.1 calls for scaling on that side.
const double kThresh = 0.1;

// The factors of SparseLUFactor as the condition estimator reads them: after the factorisation the
// entries of column k below row k are the multipliers, those above it U's column.
class SparseFactors {
public:
    explicit SparseFactors(const SparseMatrix* m) : m_(m) {}
    int n() const { return m_->ncols; }
    double Diagonal(int k) const { return GetMatrixElement(m_, k, k); }
    double Upper(int k, int j) const { return GetMatrixElement(m_, k, j); }
    // Multipliers of column k against z: only stored rows below k count, so U's part and the
    // diagonal are skipped.
    double LowerDot(int k, const double* z) const
    {
        double sum = 0.0;
        for (int32_t q = 0; q < m_->col_count[k]; ++q)
            if (m_->col_rows[k][q] > k) sum += m_->col_values[k][q] * z[m_->col_rows[k][q]];
        return sum;
    }
    void LowerAxpy(int k, double t, double* z) const
    {
        for (int32_t q = 0; q < m_->col_count[k]; ++q)
            if (m_->col_rows[k][q] > k) z[m_->col_rows[k][q]] += m_->col_values[k][q] * t;
    }
    // Only rows above k are used; the diagonal is read separately through Diagonal.
    void UpperAxpy(int k, double t, double* z) const
    {
        for (int32_t q = 0; q < m_->col_count[k]; ++q)
            if (m_->col_rows[k][q] < k) z[m_->col_rows[k][q]] += m_->col_values[k][q] * t;
    }
    int Pivot(int k) const { return m_->pivot[k]; }

private:
    const SparseMatrix* m_;
};

// Sums only stored entries; SparseLUCond takes the maximum over columns as the 1-norm of the
// matrix.
double ColumnAbsSum(const SparseMatrix* m, int32_t j)
{
    double s = 0.0;
    for (int32_t q = 0; q < m->col_count[j]; ++q) s += std::fabs(m->col_values[j][q]);
    return s;
}

// The DLAQGE decision shared by the dense and the sparse application.
char ScalingKind(double rowcnd, double colcnd, double amax)
{
    // 'N' needs both ratios at least 0.1 and amax in range. For example, rowcnd 0.5, colcnd 0.05
    // and amax 1 give 'C'; rowcnd 0.05 with colcnd 0.5 gives 'R'.
    if (rowcnd >= kThresh && amax >= kSmall && amax <= kLarge) return colcnd >= kThresh ? 'N' : 'C';
    return colcnd >= kThresh ? 'R' : 'B';
}

void SetScaledFlags(SparseMatrix* a, char equed)
{
    // Upper-cased so that a lower-case code sets the same flags.
    const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(equed)));
    a->rows_scaled = (e == 'R' || e == 'B') ? 1 : 0;
    a->cols_scaled = (e == 'C' || e == 'B') ? 1 : 0;
}

// Steps 2 and 4 of DGEEQU over the row (or column) quantities v; returns the 1-based position of
// the first zero, 0 when none, and writes the ratio.
int32_t InvertFactors(int32_t count, double* v, double* cnd)
{
    double vmin = kBignum;
    double vmax = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        vmax = std::fmax(vmax, v[i]);
        vmin = std::fmin(vmin, v[i]);
    }
    // A zero row or column leaves v untouched. For example, v = {2, 0, 5} returns 2.
    if (vmin == 0.0) {
        for (int32_t i = 0; i < count; ++i)
            if (v[i] == 0.0) return i + 1;
    }
    // Clamped into [kSmlnum, kBignum] before inverting, so no factor is infinite. For example, v =
    // {4, 0.5} becomes {0.25, 2} with ratio 0.5 / 4 = 0.125.
    for (int32_t i = 0; i < count; ++i) v[i] = 1.0 / std::fmin(std::fmax(v[i], kSmlnum), kBignum);
    *cnd = std::fmax(vmin, kSmlnum) / std::fmin(vmax, kBignum);
    return 0;
}

double LargestOf(int32_t count, const double* v)
{
    double vmax = 0.0;
    for (int32_t i = 0; i < count; ++i) vmax = std::fmax(vmax, v[i]);
    return vmax;
}

}  // namespace

extern "C" {

void SparseLUCond(SparseMatrix* a, double* rcond, double* z, int32_t* info)
{
    const int32_t n = a->ncols;
    double amax = 0.0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t q = 0; q < a->col_count[j]; ++q) amax = std::fmax(amax, std::fabs(a->col_values[j][q]));
    // Factored and estimated as A / 2^e, the factors then brought back to A's: U times 2^e, the
    // multipliers as they are (a column not reached by an early stop is scaled back whole).
    const int e = zyr::solvers::ConditionScaleExponent(amax);
    // Multiplies by 2^by the entries of column j whose row is at most rowsUpTo: with n that is the
    // whole column, with j only U's part and the diagonal, leaving the multipliers as they are.
    auto scale = [a](int32_t j, int32_t rowsUpTo, int by) {
        for (int32_t q = 0; q < a->col_count[j]; ++q)
            if (a->col_rows[j][q] <= rowsUpTo) a->col_values[j][q] = std::ldexp(a->col_values[j][q], by);
    };
    // A power-of-two scale changes no digit unless an entry under- or overflows.
    if (e != 0)
        for (int32_t j = 0; j < n; ++j) scale(j, n, -e);
    // Measured after the scaling, so it matches the factors that the estimator reads; rcond is the
    // same for A and A / 2^e.
    double anorm = 0.0;
    for (int32_t j = 0; j < n; ++j) anorm = std::fmax(anorm, ColumnAbsSum(a, j));
    SparseLUFactor(a, info);
    *rcond = (*info != 0 || anorm == 0.0) ? 0.0 : zyr::solvers::EstimateReciprocalCondition(SparseFactors(a), anorm, z);
    if (e == 0) return;
    // info is 1-based, so info 3 means columns 0 and 1 were factored and only their U part is
    // scaled back, while columns from 2 on are scaled whole.
    const int32_t factored = *info != 0 ? *info - 1 : n;
    for (int32_t j = 0; j < n; ++j) scale(j, j < factored ? j : n, e);
    // U of a matrix near the largest double may overflow where its estimate does not: such
    // factors cannot serve a solve, and the column is reported as the factorisation's failure.
    for (int32_t j = 0; j < factored && *info == 0; ++j)
        for (int32_t q = 0; q < a->col_count[j]; ++q)
            if (a->col_rows[j][q] <= j && !std::isfinite(a->col_values[j][q])) {
                *info = j + 1;
                break;
            }
}

// Row maxima first, inverted, then column maxima of the row-scaled entries, as DGEEQU does. info
// is i for a zero row i and m + j for a zero column j (both 1-based). amax is read before r is
// inverted.
void ComputeScaleFactors(int32_t m, int32_t n, const double* a, double* r, double* c, double* rowcnd, double* colcnd,
                         double* amax, int32_t* info)
{
    for (int32_t i = 0; i < m; ++i) r[i] = 0.0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < m; ++i) r[i] = std::fmax(r[i], std::fabs(a[i + j * m]));
    *amax = LargestOf(m, r);
    *info = InvertFactors(m, r, rowcnd);
    if (*info != 0) return;
    for (int32_t j = 0; j < n; ++j) {
        c[j] = 0.0;
        for (int32_t i = 0; i < m; ++i) c[j] = std::fmax(c[j], std::fabs(a[i + j * m]) * r[i]);
    }
    // For example, m = 3 with the second column zero gives info 5.
    const int32_t zero = InvertFactors(n, c, colcnd);
    *info = zero != 0 ? m + zero : 0;
}

// A row with no stored entry keeps r 0 and is reported as a zero row.
void ComputeSparseScaleFactors(const SparseMatrix* a, double* r, double* c, double* rowcnd, double* colcnd,
                               double* amax, int32_t* info)
{
    const int32_t m = a->nrows;
    const int32_t n = a->ncols;
    for (int32_t i = 0; i < m; ++i) r[i] = 0.0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t q = 0; q < a->col_count[j]; ++q) {
            const int32_t i = a->col_rows[j][q];
            r[i] = std::fmax(r[i], std::fabs(a->col_values[j][q]));
        }
    *amax = LargestOf(m, r);
    *info = InvertFactors(m, r, rowcnd);
    if (*info != 0) return;
    for (int32_t j = 0; j < n; ++j) {
        c[j] = 0.0;
        for (int32_t q = 0; q < a->col_count[j]; ++q)
            c[j] = std::fmax(c[j], std::fabs(a->col_values[j][q]) * r[a->col_rows[j][q]]);
    }
    const int32_t zero = InvertFactors(n, c, colcnd);
    *info = zero != 0 ? m + zero : 0;
}

// Each entry is multiplied by r_i, c_j or their product, as equed says; with 'N' the matrix is
// left unchanged.
void ApplyScaleFactors(int32_t m, int32_t n, double* a, const double* r, const double* c, double rowcnd, double colcnd,
                       double amax, char* equed)
{
    *equed = ScalingKind(rowcnd, colcnd, amax);
    const bool rows = *equed == 'R' || *equed == 'B';
    const bool cols = *equed == 'C' || *equed == 'B';
    if (!rows && !cols) return;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < m; ++i) {
            const double f = rows && cols ? r[i] * c[j] : (rows ? r[i] : c[j]);
            a[i + j * m] = f * a[i + j * m];
        }
}

// The r and c arguments are not read: the factors come from a->row_scale and a->col_scale, where
// the sparse driver computes them.
void ApplySparseScaleFactors(SparseMatrix* a, const double*, const double*, double rowcnd, double colcnd, double amax,
                             char* equed)
{
    if (a->nrows <= 0 || a->ncols <= 0) {
        *equed = 'N';
        return;
    }
    *equed = ScalingKind(rowcnd, colcnd, amax);
    const bool rows = *equed == 'R' || *equed == 'B';
    const bool cols = *equed == 'C' || *equed == 'B';
    if (!rows && !cols) return;
    for (int32_t j = 0; j < a->ncols; ++j)
        for (int32_t q = 0; q < a->col_count[j]; ++q) {
            const int32_t i = a->col_rows[j][q];
            const double f =
                rows && cols ? a->row_scale[i] * a->col_scale[j] : (rows ? a->row_scale[i] : a->col_scale[j]);
            a->col_values[j][q] = f * a->col_values[j][q];
        }
}

// An empty matrix gives ratios of 1, amax 0 and info 0, and leaves r and c unwritten.
void ComputeSparseScaleFactorsSafe(const SparseMatrix* a, double* r, double* c, double* rowcnd, double* colcnd,
                                   double* amax, int32_t* info)
{
    *info = 0;
    if (a->nrows <= 0 || a->ncols <= 0) {
        *rowcnd = *colcnd = 1.0;
        *amax = 0.0;
        return;
    }
    ComputeSparseScaleFactors(a, r, c, rowcnd, colcnd, amax, info);
}

void ComputeScaleFactorsSafe(int32_t m, int32_t n, const double* a, double* r, double* c, double* rowcnd,
                             double* colcnd, double* amax, int32_t* info)
{
    *info = 0;
    if (m == 0 || n == 0) {
        *rowcnd = *colcnd = 1.0;
        *amax = 0.0;
        return;
    }
    ComputeScaleFactors(m, n, a, r, c, rowcnd, colcnd, amax, info);
}

// An empty matrix is reported as 'N' without ScalingKind being consulted.
void ApplyScaleFactorsSafe(int32_t m, int32_t n, double* a, const double* r, const double* c, double rowcnd,
                           double colcnd, double amax, char* equed)
{
    if (m <= 0 || n <= 0) {
        *equed = 'N';
        return;
    }
    ApplyScaleFactors(m, n, a, r, c, rowcnd, colcnd, amax, equed);
}

void EquilibrateDenseMatrix(SparseMatrix* a)
{
    if (!g_equilibration) return;
    const int32_t n = a->ncols;
    char equed = 'N';
    // With n 0, equed stays 'N' and SetScaledFlags clears both flags.
    if (n > 0) {
        double rowcnd = 1.0, colcnd = 1.0, amax = 0.0;
        int32_t info = 0;
        ComputeScaleFactors(n, n, a->dense, a->row_scale, a->col_scale, &rowcnd, &colcnd, &amax, &info);
        // row_scale may already hold inverted row factors here.
        if (info != 0) {
            a->rows_scaled = a->cols_scaled = 0;
            return;
        }
        ApplyScaleFactors(n, n, a->dense, a->row_scale, a->col_scale, rowcnd, colcnd, amax, &equed);
    }
    SetScaledFlags(a, equed);
}

void EquilibrateSparseMatrix(SparseMatrix* a)
{
    if (!g_equilibration) return;
    char equed = 'N';
    // Both dimensions must be positive, or the flags are cleared as for 'N'.
    if (a->nrows > 0 && a->ncols > 0) {
        double rowcnd = 1.0, colcnd = 1.0, amax = 0.0;
        int32_t info = 0;
        ComputeSparseScaleFactors(a, a->row_scale, a->col_scale, &rowcnd, &colcnd, &amax, &info);
        if (info != 0) {
            a->rows_scaled = a->cols_scaled = 0;
            return;
        }
        ApplySparseScaleFactors(a, a->row_scale, a->col_scale, rowcnd, colcnd, amax, &equed);
    }
    SetScaledFlags(a, equed);
}

void EquilibrateMatrix(SparseMatrix* a) { EquilibrateDenseMatrix(a); }

// Only while the switch is on; a vector scaled with the switch off is left unchanged even if a
// matrix was equilibrated earlier.
void ScaleVector(int32_t n, double* x, const double* s)
{
    if (!g_equilibration) return;
    for (int32_t i = 0; i < n; ++i) x[i] *= s[i];
}

// Any non-zero value turns equilibration on.
void SetEquilibration(int32_t value) { g_equilibration = value; }
int32_t GetEquilibration(void) { return g_equilibration; }

void SetPredictorEvaluation(void) { g_predictorEvaluation = 1; }
void ClearPredictorEvaluation(void) { g_predictorEvaluation = 0; }
int32_t InPredictorEvaluation(void) { return g_predictorEvaluation; }

}  // extern "C"
