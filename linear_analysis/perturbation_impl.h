// The step rule and column completion shared by the explicit and the implicit Jacobian blocks:
// the column bracket, the storage of a finished column and the central-difference step rule with
// its extrapolation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "linear_analysis/perturbation.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "numerics/linalg/sparse_matrix.h"
#include "numerics/solve/difference_column.h"
#include "core/run_flags.h"
#include "solvers/difference_step.h"

namespace zyr::linear_analysis {

inline constexpr char kNoWorkMemory[] = "\n\nCan't malloc storage for linear analysis array\n\n";
inline constexpr double kUncomputed = -1e30;  // marks a control that the model has not yet written
inline constexpr int kEstimates = 5;
inline constexpr double kRatio = 16.0;
inline constexpr double kLargestStepFactor = 256.0;  // 4^(kEstimates - 1): the last estimate's step

// Brackets one column: the process-wide perturbing flag is cleared even when a fatal stop
// leaves the column early.
struct PerturbingScope {
    PerturbingScope() { SetPerturbing(); }
    ~PerturbingScope() { ClearPerturbing(); }
    PerturbingScope(const PerturbingScope&) = delete;
    PerturbingScope& operator=(const PerturbingScope&) = delete;
};

// Puts a value back on every way out of a column.
struct ValueRestore {
    double* slot;
    double value;
    ~ValueRestore() { *slot = value; }
};

// Sets a pending control index to -1 on every way out of a block.
struct PendingIndexReset {
    int* index;
    ~PendingIndexReset() { *index = -1; }
};

// Stores a finished column j of a block (dense: rows consecutive doubles; sparse: its non-zero
// values). A column beyond the matrix is dropped: a caller that counts more free states or
// controls than the block was made for would otherwise write past its values.
inline void StoreColumn(SparseMatrix* matrix, const double* column, int j)
{
    if (j >= matrix->ncols) return;
    if (matrix->is_sparse == 1)
        IncludeExpandedColumnToSparseMatrix(matrix, column, j);
    else
        std::memcpy(matrix->dense + static_cast<size_t>(j) * static_cast<size_t>(matrix->nrows), column,
                    sizeof(double) * static_cast<size_t>(matrix->nrows));
}

// Runs the step rule for one column: attempt(step, estimate, largest) fills one estimate at the
// given step, where largest is the largest step of the estimates extrapolated together (an
// attempt that changes its difference formula near 0 decides by it, so that every estimate of one
// extrapolation has the same error expansion); the column is zero when three attempts (s, 1000 s,
// 1e6 s) give zero vectors, and the extrapolation of five estimates (h, 4h, 16h, 64h, 256h)
// otherwise. setStep lets the control blocks keep the current step in their pending perturbation.
template <class Attempt, class SetStep>
void ColumnByStepRule(double x, int rows, double** estimates, double* column, Attempt attempt, SetStep setStep)
{
    double step = PerturbationStep(x);
    setStep(step);
    bool zero = true;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            step *= 1000.0;
            setStep(step);
        }
        attempt(step, estimates[0], step * kLargestStepFactor);
        if (!IsZeroVector(rows, estimates[0])) {
            zero = false;
            break;
        }
    }
    if (zero) {
        std::fill(column, column + rows, 0.0);
        return;
    }
    const double largest = step * kLargestStepFactor;
    for (int k = 1; k < kEstimates; ++k) {
        step *= 4.0;
        setStep(step);
        attempt(step, estimates[k], largest);
    }
    ExtrapolateDerivative(estimates, rows, kEstimates, kRatio, column);
}

inline bool AllFinite(const double* v, int m)
{
    for (int k = 0; k < m; ++k)
        if (!std::isfinite(v[k])) return false;
    return true;
}

// The one rule by which every block (explicit and implicit, state and control columns) forms a
// column: the step rule with central differences (central(step, estimate)), from sample(offset,
// rows) = the block's rows with the quantity at x + offset where needed. A quantity x other than 0
// that lies within the rule's largest step of 0 takes the library's difference column rule
// instead, from the rule's first step: steps of 1e-8 and above at a square root or logarithm of a
// quantity of 1e-9 took their differences from far beyond the quantity's own scale and gave 9242
// for the derivative 15811 (square root) and 3.4e8 for 1e9 (logarithm). Where the step rule's
// finished column is not finite and the perturbed quantity lies within the steps of 0 (a model
// of a root has no value beyond 0, where a central difference took it), the step rule once more,
// the estimates whose central step would carry x across 0 taken by the one-sided difference away
// from 0 of the same order. True when the column is finite; a block refuses a column that is not.
template <class Central, class Sample, class SetStep>
bool CompleteColumn(double x, int rows, double** estimates, double* column, Central central, Sample sample,
                    SetStep setStep)
{
    if (x != 0.0 && zyr::solvers::CentralStepCarriesAcrossZero(x, PerturbationStep(x) * kLargestStepFactor)) {
        std::vector<double> work(4 * static_cast<size_t>(rows > 0 ? rows : 1));
        double* f0 = work.data() + 3 * static_cast<size_t>(rows);
        sample(0.0, f0);
        zyr::numerics::DifferenceColumn(x, PerturbationStep(x), rows, f0, sample, column, work.data());
        return AllFinite(column, rows);
    }
    ColumnByStepRule(
        x, rows, estimates, column, [&](double step, double* estimate, double) { central(step, estimate); }, setStep);
    // (only a quantity within the largest step of the rule has a side to keep to)
    if (AllFinite(column, rows)) return true;
    if (!zyr::solvers::CentralStepCarriesAcrossZero(x, PerturbationStep(x) * 1e6 * kLargestStepFactor)) return false;
    std::vector<double> f(3 * static_cast<size_t>(rows > 0 ? rows : 1));
    double* f0 = f.data();
    double* f1 = f0 + rows;
    double* f2 = f1 + rows;
    ColumnByStepRule(
        x, rows, estimates, column,
        [&](double step, double* estimate, double largest) {
            if (!zyr::solvers::CentralStepCarriesAcrossZero(x, largest)) {
                central(step, estimate);
                return;
            }
            const double d = zyr::solvers::OneSidedStep(x, step);
            sample(0.0, f0);
            sample(d, f1);
            sample(2.0 * d, f2);
            for (int r = 0; r < rows; ++r) estimate[r] = zyr::solvers::OneSidedDerivative(f0[r], f1[r], f2[r], d);
        },
        setStep);
    return AllFinite(column, rows);
}

}  // namespace zyr::linear_analysis
