// The DASSL iteration matrix dF/dy + cj dF/dy' by finite differences (ddajac, the published
// DDAJAC with the column callback and the rebuild of a singular matrix from linearization
// blocks), and the numerical rank of a square matrix by elimination (DoColumnOps).
#include <cmath>
#include <utility>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/difference_step.h"
#include "solvers/lu.h"
#include "solvers/sparse/band_lu.h"

namespace {

using zyr::solvers::dassl::DaeRecord;

// The published increment: sqrt(uround) max(|y|, |h y'|, |wt|), signed like h y', then rounded
// to a representable difference; on y's own side where it would carry y across 0 (an unknown
// decayed below sqrt(uround) times its weight, where a model of a root has no value).
double Increment(double squr, double y, double yp, double h, double wt)
{
    double del = squr * std::fmax(std::fabs(y), std::fmax(std::fabs(h * yp), std::fabs(wt)));
    double hyp = h * yp;
    del = signtransfer(&del, &hyp);
    return zyr::solvers::IncrementAwayFromZero(y, (y + del) - y);
}

// The larger of the published increment and the error weight itself, signed and rounded alike:
// the increment sqrt(uround) ATOL of an unknown at 0 is lost beside the order-1 terms of a row
// (a conservation law), which leaves that entry 0 and can make the matrix singular while the
// true one is regular; a change of the size of the weight is seen there, and is still a change
// the tolerances call negligible. An unknown within its weight of 0 is stepped away from 0, never
// across it (a step signed like h y' took a decaying root's unknown to -5.6e-10, where the column
// is NaN).
double LargerIncrement(double squr, double y, double yp, double h, double wt)
{
    const double del = Increment(squr, y, yp, h, wt);
    double floor = std::fmax(squr * std::fmax(std::fabs(y), std::fabs(h * yp)), std::fabs(wt));
    double hyp = h * yp;
    floor = signtransfer(&floor, &hyp);
    floor = zyr::solvers::IncrementAwayFromZero(y, (y + floor) - y);
    return std::fabs(floor) > std::fabs(del) ? floor : del;
}

void DenseColumns(ZYRSystem* system, SparseMatrix* matrix, DaeRecord& r, int n, double t, double* y, double* yprime,
                  const double* delta, double cj, double h, const double* wt, double* e, double uround)
{
    const double squr = std::sqrt(uround);
    const bool wholeModel = r.wholeModel == 1 || !system->residualColumn;
    double* column = r.column.data();
    for (int i = 0; i < n; ++i) {
        const double del = Increment(squr, y[i], yprime[i], h, wt[i]);
        const double ysave = y[i];
        const double ypsave = yprime[i];
        y[i] += del;
        yprime[i] += cj * del;
        for (int k = 0; k < n; ++k) e[k] = delta[k];
        if (wholeModel) {
            // A fresh flag 1 for every column: a flag kept between evaluations would carry a
            // discontinuity or time-event answer of one column into the next as its call flag.
            int flag = 1;
            system->residual(system, t, y, yprime, e, &flag);
        } else {
            system->residualColumn(system, t, y, yprime, e, i);
        }
        const double delinv = 1.0 / del;
        if (matrix->is_sparse) {
            for (int k = 0; k < n; ++k) column[k] = (e[k] - delta[k]) * delinv;
            IncludeExpandedColumnToSparseMatrix(matrix, column, i);
        } else {
            double* col = matrix->dense + static_cast<long>(i) * n;
            for (int k = 0; k < n; ++k) col[k] = (e[k] - delta[k]) * delinv;
        }
        y[i] = ysave;
        yprime[i] = ypsave;
    }
}

// The band's columns group by group; with `larger` every increment is the larger one.
void BandedColumns(ZYRSystem* system, int n, double t, double* y, double* yprime, const double* delta, double cj,
                   double h, const double* wt, double* e, double* wm, const int* iwork, double uround, int ntemp,
                   bool larger)
{
    const double squr = std::sqrt(uround);
    auto increment = [&](int col) {
        return larger ? LargerIncrement(squr, y[col], yprime[col], h, wt[col])
                      : Increment(squr, y[col], yprime[col], h, wt[col]);
    };
    const int ml = iwork[0];
    const int mu = iwork[1];
    const int mband = ml + mu + 1;
    const int mba = std::min(mband, n);
    const int meband = mband + ml;
    const int msave = n / mband + 1;
    double* save = wm + ntemp;
    double* psave = save + msave;
    for (int j = 0; j < mba; ++j) {
        for (int col = j; col < n; col += mband) {
            const int k = (col - j) / mband;
            save[k] = y[col];
            psave[k] = yprime[col];
            const double del = increment(col);
            y[col] += del;
            yprime[col] += cj * del;
        }
        int flag = 1;  // fresh for every group, as for the dense columns
        system->residual(system, t, y, yprime, e, &flag);
        for (int col = j; col < n; col += mband) {
            const int k = (col - j) / mband;
            y[col] = save[k];
            yprime[col] = psave[k];
            const double del = increment(col);
            const double delinv = 1.0 / del;
            const int i1 = std::max(0, col - mu);
            const int i2 = std::min(n - 1, col + ml);
            // element (i, col) at abd(i - col + ml + mu, col) in 0-based band storage
            double* abdcol = wm + static_cast<long>(col) * meband + ml + mu - col;
            for (int i = i1; i <= i2; ++i) abdcol[i] = (e[i] - delta[i]) * delinv;
        }
    }
}

}  // namespace

extern "C" {

void ddajac(ZYRSystem* system, SparseMatrix* matrix, int* neq, double* t, double* y, double* yprime, double* delta,
            double* cj, double* h, int* ier, double* wt, double* e, double* wm, int* iwork, double* uround, int* ntemp)
{
    const int n = *neq;
    DaeRecord& r = zyr::solvers::dassl::Record(n);
    zyr::solvers::dassl::Allocate(r.column, n, "ddajac");
    if (r.wholeModel < 0) r.wholeModel = (n <= 3 || IsFullModelJacobian()) ? 1 : 0;
    *ier = 0;
    const IntegratorServices* services = zyr::solvers::dassl::RunServices(system);
    if (services->countJacobianEval) services->countJacobianEval(system);
    const int type = iwork[3];
    if (type == 3) return;
    // only finite-difference matrices are formed: a user Jacobian type (or any other) stops the run
    if (type != 2 && type != 5) ExitSimulation(1);
    SetJacPerturbation(1);
    if (type == 2) {
        ZeroSparseMatrix(matrix);
        DenseColumns(system, matrix, r, n, *t, y, yprime, delta, *cj, *h, wt, e, *uround);
        if (matrix->is_sparse) {
            SparseLUFactor(matrix, ier);
        } else {
            int order = n;
            lufact(matrix->dense, &order, matrix->pivot, ier);
        }
        const DaeServices& hooks = zyr::solvers::dassl::Services();
        if (*ier != 0) {
            if (hooks.makeIterationMatrix)
                hooks.makeIterationMatrix(system, matrix, *t, n, *cj, y, yprime, ier);
            else
                zyr::solvers::dassl::RebuildIterationMatrix(system, matrix, *t, n, *cj, y, yprime, ier);
        }
    } else {
        const int ml = iwork[0];
        const int mu = iwork[1];
        int meband = 2 * ml + mu + 1;
        const long lenpd = static_cast<long>(meband) * n;
        for (long k = 0; k < lenpd; ++k) wm[k] = 0.0;
        BandedColumns(system, n, *t, y, yprime, delta, *cj, *h, wt, e, wm, iwork, *uround, *ntemp, false);
        int order = n;
        int lower = ml;
        int upper = mu;
        bandfact(wm, &meband, &order, &lower, &upper, iwork + 20, ier);
        if (*ier != 0) {
            // A singular band is formed once more with the larger increments and factored again
            // before the step fails on it (the dense and sparse matrices are rebuilt instead).
            BandedColumns(system, n, *t, y, yprime, delta, *cj, *h, wt, e, wm, iwork, *uround, *ntemp, true);
            lower = ml;
            upper = mu;
            bandfact(wm, &meband, &order, &lower, &upper, iwork + 20, ier);
        }
    }
    SetJacPerturbation(0);
}

int DoColumnOps(SparseMatrix* matrix)
{
    const int n = matrix->ncols;
    if (matrix->is_sparse) {
        const DaeServices& hooks = zyr::solvers::dassl::Services();
        if (hooks.doSparseColumnOps) return hooks.doSparseColumnOps(matrix);
    }
    std::vector<double> copy;
    double* a = matrix->dense;
    if (matrix->is_sparse) {
        zyr::solvers::dassl::Allocate(copy, static_cast<long>(n) * n, "DoColumnOps", 0.0);
        CopyMatrixToDense(matrix, copy.data());
        a = copy.data();
    }
    auto A = [a, n](int i, int j) -> double& { return a[i + static_cast<long>(j) * n]; };
    int* p = matrix->pivot;
    // The rounding scale of each column, by its original index (p maps positions to those): its
    // 2-norm, raised at each elimination step by the scale the step carries into it (see
    // ColumnRankTolerance).
    std::vector<double> scale;
    zyr::solvers::dassl::Allocate(scale, n, "DoColumnOps", 0.0);
    for (int j = 0; j < n; ++j) scale[static_cast<size_t>(j)] = ColumnTwoNorm(&A(0, j), n);
    const auto zero = [&](int position) { return ColumnRankTolerance(n, scale[static_cast<size_t>(p[position])]); };
    for (int k = 0; k < n; ++k) p[k] = k;
    for (int k = 0; k < n; ++k) {
        int jmax = k;
        double amax = 0.0;
        bool nonzero = false;
        const double zeroK = zero(k);
        for (int j = k; j < n; ++j) {
            const double v = std::fabs(A(j, k));
            if (v > zeroK && (!nonzero || v > amax)) {
                nonzero = true;
                jmax = j;
                amax = v;
            }
        }
        if (nonzero) {
            if (jmax != k)
                for (int c = k; c < n; ++c) std::swap(A(k, c), A(jmax, c));
        } else {
            // the column is zero from the diagonal down: take the largest element of the rest
            int bi = -1;
            int bj = -1;
            double best = 0.0;
            for (int i = k; i < n; ++i)
                for (int j = k + 1; j < n; ++j) {
                    const double v = std::fabs(A(i, j));
                    if (v > zero(j) && (bi < 0 || v > best)) {
                        best = v;
                        bi = i;
                        bj = j;
                    }
                }
            if (bi < 0) return k;
            if (bi != k)
                for (int c = k + 1; c < n; ++c) std::swap(A(k, c), A(bi, c));
            for (int i = 0; i < n; ++i) std::swap(A(i, k), A(i, bj));
            std::swap(p[k], p[bj]);
        }
        if (k == n - 1) return n;
        const double pivot = A(k, k);
        const double carried = scale[static_cast<size_t>(p[k])] / std::fabs(pivot);
        for (int c = k + 1; c < n; ++c) {
            double& s = scale[static_cast<size_t>(p[c])];
            s = std::fmax(s, carried * std::fabs(A(k, c)));
        }
        for (int j = k + 1; j < n; ++j) {
            const double f = A(j, k) / pivot;
            if (f == 0.0) continue;
            for (int c = k + 1; c < n; ++c) A(j, c) -= f * A(k, c);
        }
    }
    return n;
}

}  // extern "C"
