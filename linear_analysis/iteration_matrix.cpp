// The DASSL iteration matrix and the locked-state blocks from the implicit blocks, and the rank
// of a sparse matrix.
#include "linear_analysis/iteration_matrix.h"

#include <cmath>
#include <memory>
#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "linear_analysis/implicit_reduction.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "solvers/dassl/dassl.h"
#include "solvers/lu.h"

extern "C" void dscal_(const int* n, const double* a, double* x, const int* incx);

namespace {

struct MatrixDeleter {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using MatrixPtr = std::unique_ptr<SparseMatrix, MatrixDeleter>;

}  // namespace

extern "C" {

void MakeIterationMatrix(ZYRSystem* system, SparseMatrix* M, double t, int n, double cj, double* y, double* yprime,
                         int* info)
{
    {
        MatrixPtr T(GetSparseMatrixPtr(M->ncols, M->nrows, M->is_sparse));
        ZeroSparseMatrix(M);
        // T = -dF/dy', M = dF/dy
        bool ok = ComputeImplicitEMatrix(system, n, n, t, y, yprime, 1, T.get()) == 1;
        ok = ok && ComputeImplicitAMatrix(system, n, n, t, y, yprime, 1, M) == 1;
        // A block that is not finite fails as a block that cannot be formed: the zero matrix
        // factors with info != 0.
        ok = ok && zyr::linear_analysis::BlockIsFinite(T.get()) && zyr::linear_analysis::BlockIsFinite(M);
        if (!ok) {
            ZeroSparseMatrix(M);
        } else if (M->is_sparse == 1) {
            for (int i = 0; i < M->ncols; ++i)
                AddSparseColumns(T->col_values[i], T->col_rows[i], T->col_count[i], M, i, -cj, 0);
        } else {
            const size_t count = static_cast<size_t>(M->nrows) * static_cast<size_t>(M->ncols);
            for (size_t k = 0; k < count; ++k) M->dense[k] = M->dense[k] - T->dense[k] * cj;
        }
    }
    if (M->is_sparse == 1) {
        int32_t status = 0;
        SparseLUFactor(M, &status);
        *info = status;
    } else {
        int size = n;
        lufact(M->dense, &size, M->pivot, info);
    }
    if (system && system->integratorServices && system->integratorServices->countJacobianEval)
        system->integratorServices->countJacobianEval(system);
}

int LinearizeLockedSystem(ZYRSystem* system, int n, double t, double* y, double* yprime, int* status, double step,
                          SparseMatrix* M, double* work, SparseMatrix* Ey, SparseMatrix* Ay)
{
    if (n < 1) return 0;
    if (ComputeImplicitEMatrix(system, n, n, t, y, yprime, 1, Ey) == 0) {
        // Ay is released too: the caller hands both blocks over and must not release them after
        // a failure, so a block kept here would be lost.
        FreeSparseMatrix(Ey);
        FreeSparseMatrix(Ay);
        return -1;
    }
    if (ComputeImplicitAMatrix(system, n, n, t, y, yprime, 1, Ay) == 0 || !zyr::linear_analysis::BlockIsFinite(Ey) ||
        !zyr::linear_analysis::BlockIsFinite(Ay)) {
        FreeSparseMatrix(Ey);
        FreeSparseMatrix(Ay);
        return -1;
    }
    // Ay = -dF/dy
    if (Ay->is_sparse == 1) {
        for (int j = 0; j < Ay->ncols; ++j)
            for (int p = 0; p < Ay->col_count[j]; ++p) Ay->col_values[j][p] = -Ay->col_values[j][p];
    } else {
        const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
        for (size_t k = 0; k < count; ++k) Ay->dense[k] = -Ay->dense[k];
    }
    AssembleLockedJacobian(n, status, step, work, M, Ey, Ay);
    return 0;
}

int DoSparseColumnOps(SparseMatrix* M)
{
    const int n = M->ncols;
    if (n <= 0) return 0;
    int* position = M->pivot;
    // The rounding scale of each column, by its original index (position maps to those): its
    // 2-norm, raised at each elimination step by the scale the step carries into it (see
    // ColumnRankTolerance).
    std::vector<double> scale(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        position[j] = j;
        scale[static_cast<size_t>(j)] = ColumnTwoNorm(M->col_values[j], M->col_count[j]);
    }
    const auto zero = [&](int at) { return ColumnRankTolerance(n, scale[static_cast<size_t>(position[at])]); };
    for (int i = 0; i + 1 < n; ++i) {
        // Candidates: the stored entries of column i at rows >= i.
        int first = 0;
        while (first < M->col_count[i] && M->col_rows[i][first] < i) ++first;
        double best = 0.0;
        int r = i;
        const double zeroI = zero(i);
        for (int p = first; p < M->col_count[i]; ++p) {
            const double v = std::fabs(M->col_values[i][p]);
            if (v > zeroI && v > best) {
                best = v;
                r = M->col_rows[i][p];
            }
        }
        bool pending = false;
        if (!(best > 0.0)) {
            // Residue below a column's threshold is zero: flushed, so that the full search
            // takes only real pivots.
            for (int c = i; c < n; ++c)
                for (int p = 0; p < M->col_count[c]; ++p)
                    if (M->col_rows[c][p] >= i &&
                        std::fabs(M->col_values[c][p]) <= zero(c))
                        M->col_values[c][p] = 0.0;
            double max = 0.0;
            zyr::linear_analysis::FindSparsePivotRecorded(i, &max, M, nullptr, 0,
                                                          zyr::linear_analysis::PivotRecord::kStateAtPosition);
            if (!(max > 0.0)) return i;
        } else if (r != i) {
            InterchangeColumnRows(M, i, i, r);
            pending = true;
        }
        // The entries below the pivot become the negated multipliers.
        int p = 0;
        while (M->col_rows[i][p] != i) ++p;
        const int below = M->col_count[i] - p - 1;
        const double carried = scale[static_cast<size_t>(position[i])] / std::fabs(M->col_values[i][p]);
        if (below > 0) {
            const double scale = -1.0 / M->col_values[i][p];
            const int one = 1;
            dscal_(&below, &scale, M->col_values[i] + p + 1, &one);
        }
        for (int k = i + 1; k < n; ++k) {
            const double h = pending ? InterchangeColumnRows(M, k, i, r) : GetMatrixElement(M, i, k);
            double& s = scale[static_cast<size_t>(position[k])];
            s = std::fmax(s, carried * std::fabs(h));
            if (h != 0.0 && below > 0)
                AddSparseColumns(M->col_values[i] + p + 1, M->col_rows[i] + p + 1, below, M, k, h, i + 1);
        }
    }
    return std::fabs(GetMatrixElement(M, n - 1, n - 1)) > zero(n - 1) ? n : n - 1;
}

}  // extern "C"
