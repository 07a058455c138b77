// Jacobian blocks of an explicit system by central differences with Richardson extrapolation,
// the analysis specification accessors they read and the perturbation of a model-computed control.
#include "linear_analysis/perturbation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation_impl.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "solvers/difference_step.h"

namespace zyr::linear_analysis {

LASpecification& Specification()
{
    static LASpecification specification;
    return specification;
}

PendingPerturbation& Pending()
{
    static PendingPerturbation pending;
    return pending;
}

PendingImplicitPerturbation& PendingImplicit()
{
    static PendingImplicitPerturbation pending;
    return pending;
}

int CountFreeStates(int n)
{
    int f = 0;
    for (int i = 0; i < n; ++i) f += IsStateFree(i);
    return f;
}

double PerturbationStep(double x) { return x >= 0 ? x * 1e-7 + 1e-8 : 1e-8 - x * 1e-7; }

void ResetLASpecificationForTesting()
{
    Specification() = LASpecification{};
    Pending() = PendingPerturbation{};
    PendingImplicit() = PendingImplicitPerturbation{};
}

}  // namespace zyr::linear_analysis

namespace {

using zyr::linear_analysis::Pending;
using namespace zyr::linear_analysis;

// The work arrays of one block computation, released on every way out (a fatal stop inside
// a model evaluation included).
struct BlockWork {
    double* p = nullptr;  // derivatives of the plus evaluation
    double* m = nullptr;  // derivatives of the minus evaluation (A and B only)
    double** estimates = nullptr;
    double* column = nullptr;
    ~BlockWork() { FreeLAWorkArrays(p, m, estimates, column); }
    bool Allocate(bool both, int rows, int n)
    {
        if (AllocLAWorkArrays(&p, both ? &m : nullptr, &estimates, &column, 1, rows, n)) return true;
        FPrintMessage(stderr, "%s", kNoWorkMemory);
        return false;
    }
};

int Evaluate(ZYRSystem* system, double t, double* y, double* out, int* flag)
{
    return system->modelEvaluate(system, t, y, out, nullptr, flag);
}

// Derivative rows of the free states: (P[k] - M[k]) * 0.5 / step. The row count bounds the
// walk as well as the states do: a caller whose row count is below the number of free states
// would otherwise have the rows written past the end of the estimate vectors.
void FreeStateDifferences(int n, int rows, const double* p, const double* m, double step, double* estimate)
{
    int r = 0;
    for (int k = 0; k < n && r < rows; ++k)
        if (IsStateFree(k)) {
            estimate[r] = (p[k] - m[k]) * 0.5 / step;
            ++r;
        }
}

// The rows of one evaluation: the derivatives of the free states out of the model's output.
void FreeStateRows(int n, int rows, const double* out, double* values)
{
    int r = 0;
    for (int k = 0; k < n && r < rows; ++k)
        if (IsStateFree(k)) values[r++] = out[k];
}

void ReadObservers(ZYRSystem* system, int o, double* values)
{
    for (int r = 0; r < o; ++r) values[r] = GetSystemVariable(system, GetObserverVariable(r));
}

// The rows of a block: the derivatives of the free states (A and B) or the observers (C and D).
enum class Rows { kFreeStates, kObservers };

// The observer quotient of a column: C's, whose column perturbs a state, divides by the step
// before halving; D's, whose column perturbs a control, halves before dividing. The two orders
// round differently where the quotient overflows or falls into the subnormal range.
enum class Quotient { kDivideFirst, kHalveFirst };

// One estimate of a column by central differences: perturb(+step) and perturb(-step) set the
// perturbed variable (and the evaluation flag) before each model evaluation, unperturb() puts
// the variable back after the second.
template <class Perturb, class Unperturb>
void CentralDifference(ZYRSystem* system, double t, double* y, int n, int rows, Rows kind, Quotient quotient,
                       BlockWork& w, int* flag, double step, double* estimate, Perturb perturb, Unperturb unperturb)
{
    perturb(step);
    Evaluate(system, t, y, w.p, flag);
    if (kind == Rows::kObservers) ReadObservers(system, rows, estimate);
    perturb(-step);
    Evaluate(system, t, y, kind == Rows::kObservers ? w.p : w.m, flag);
    if (kind == Rows::kFreeStates) {
        unperturb();
        FreeStateDifferences(n, rows, w.p, w.m, step, estimate);
        return;
    }
    // The minus evaluation's observers are read before the variable is put back: an observer
    // that is the perturbed control itself would otherwise read its unperturbed value (du/du 0.5).
    for (int r = 0; r < rows; ++r) {
        const double difference = estimate[r] - GetSystemVariable(system, GetObserverVariable(r));
        estimate[r] = quotient == Quotient::kDivideFirst ? difference / step * 0.5 : difference * 0.5 / step;
    }
    unperturb();
}

// A and C: one column per free state, the state itself perturbed.
int StateColumns(ZYRSystem* system, int n, int rows, Rows kind, double t, double* y, SparseMatrix* matrix)
{
    if (!matrix) return 0;
    BlockWork w;
    if (!w.Allocate(kind == Rows::kFreeStates, rows, n)) return 0;
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsStateFree(i)) continue;
        int flag = 1;
        {
            PerturbingScope perturbing;
            const double x = y[i];
            ValueRestore restore{&y[i], x};
            auto perturb = [&](double s) { y[i] = x + s; };
            auto unperturb = [&] { y[i] = x; };
            auto central = [&](double step, double* estimate) {
                CentralDifference(system, t, y, n, rows, kind, Quotient::kDivideFirst, w, &flag, step, estimate,
                                  perturb, unperturb);
            };
            auto sample = [&](double offset, double* values) {
                y[i] = x + offset;
                Evaluate(system, t, y, w.p, &flag);
                y[i] = x;
                if (kind == Rows::kFreeStates)
                    FreeStateRows(n, rows, w.p, values);
                else
                    ReadObservers(system, rows, values);
            };
            if (!CompleteColumn(x, rows, w.estimates, w.column, central, sample, [](double) {})) return 0;
        }
        StoreColumn(matrix, w.column, j);
        ++j;
    }
    return 1;
}

// B and D: one column per control. A control fixed in the system is set to the perturbed
// value; one the model computes is marked uncomputed and the model asked (flag 5) to compute it,
// the pending perturbation adding the current step.
int ControlColumns(ZYRSystem* system, int n, int rows, int c, Rows kind, double t, double* y, SparseMatrix* matrix)
{
    if (!matrix) return 0;
    BlockWork w;
    if (!w.Allocate(kind == Rows::kFreeStates, rows, n)) return 0;
    auto& pending = Pending();
    // No control stays pending after the block, whichever way it ends: a later evaluation in
    // perturbation mode would otherwise shift the last control by its last step.
    PendingIndexReset reset{&pending.index};
    for (int k = 0; k < c; ++k) {
        int flag = 1;
        Evaluate(system, t, y, kind == Rows::kObservers ? w.p : w.m, &flag);
        const int v = GetControlVariable(k);
        pending.index = v;
        const double x = GetSystemVariable(system, v);
        {
            PerturbingScope perturbing;
            const bool fixed = IsGlobalSystemFixed(v) != 0;
            pending.sign = 1.0;
            auto perturb = [&](double s) {
                if (fixed) {
                    SetSystemVariable(system, v, x + s);
                    flag = 1;
                } else {
                    SetSystemVariable(system, v, kUncomputed);
                    flag = 5;
                }
            };
            auto unperturb = [&] {
                if (fixed) SetSystemVariable(system, v, x);
            };
            auto central = [&](double step, double* estimate) {
                CentralDifference(system, t, y, n, rows, kind, Quotient::kHalveFirst, w, &flag, step, estimate, perturb,
                                  unperturb);
            };
            // The control at x + offset: set so, or added by the pending perturbation.
            auto sample = [&](double offset, double* values) {
                if (fixed) {
                    SetSystemVariable(system, v, x + offset);
                    flag = 1;
                } else {
                    SetSystemVariable(system, v, kUncomputed);
                    pending.step = std::fabs(offset);
                    pending.sign = offset > 0.0 ? 1.0 : (offset < 0.0 ? -1.0 : 0.0);
                    flag = 5;
                }
                Evaluate(system, t, y, w.p, &flag);
                if (kind == Rows::kFreeStates)
                    FreeStateRows(n, rows, w.p, values);
                else
                    ReadObservers(system, rows, values);
                if (fixed)
                    SetSystemVariable(system, v, x);
                else
                    pending.sign = 1.0;  // as a central pair leaves it
            };
            if (!CompleteColumn(x, rows, w.estimates, w.column, central, sample, [&](double s) { pending.step = s; }))
                return 0;
        }
        StoreColumn(matrix, w.column, k);
    }
    return 1;
}

}  // namespace

extern "C" {

int IsStateFree(int i)
{
    const auto& fixed = zyr::linear_analysis::Specification().fixedStates;
    return std::binary_search(fixed.begin(), fixed.end(), i) ? 0 : 1;
}

int GetControlVariable(int k) { return zyr::linear_analysis::Specification().controls[static_cast<size_t>(k)]; }

int GetObserverVariable(int k) { return zyr::linear_analysis::Specification().observers[static_cast<size_t>(k)]; }

void GetLASpecification(int* fixedCount, int* controlCount, int* observerCount, int* stateCount)
{
    const auto& s = zyr::linear_analysis::Specification();
    if (fixedCount) *fixedCount = s.fixedCount;
    if (controlCount) *controlCount = static_cast<int>(s.controls.size());
    if (observerCount) *observerCount = static_cast<int>(s.observers.size());
    if (stateCount) *stateCount = s.stateCount;
}

int IsZeroVector(int n, const double* v)
{
    for (int i = 0; i < n; ++i)
        if (!(v[i] == 0.0)) return 0;
    return 1;
}

void ExtrapolateDerivative(double** estimates, int m, int N, double ratio, double* out)
{
    const int S = N * (N + 1) / 2;
    auto* T = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(S > 0 ? S : 1)));
    // Fewer than two estimates leave no cluster of three to choose from (the search would read
    // past the table): the first estimate is the result, as when the table cannot be had.
    if (!T || N < 2) {
        for (int i = 0; i < m; ++i) out[i] = estimates[0][i];
        std::free(T);
        return;
    }
    for (int i = 0; i < m; ++i) {
        bool allZero = true;
        for (int k = 0; k < N; ++k) {
            T[k] = estimates[k][i];
            if (!(T[k] == 0.0)) allZero = false;
        }
        if (allZero) {
            out[i] = 0.0;
            continue;
        }
        // Richardson table: each level stored after the previous one.
        int prev = 0;
        int next = N;
        double q = 1.0;
        for (int L = 1; L < N; ++L) {
            q *= ratio;
            const int count = N - L;
            for (int k = 0; k < count; ++k) T[next + k] = (T[prev + k] * q - T[prev + k + 1]) / (q - 1.0);
            prev = next;
            next += count;
        }
        // Non-finite entries (a step that left the model's domain) are left out: a NaN stays
        // where the sort finds it and could be picked as the result. When nothing is finite the
        // infinities stand (a quotient that overflows at every step); a NaN never does.
        bool anyFinite = false;
        for (int k = 0; k < S; ++k) anyFinite = anyFinite || std::isfinite(T[k]);
        int count = 0;
        for (int k = 0; k < S; ++k)
            if (anyFinite ? std::isfinite(T[k]) : !std::isnan(T[k])) T[count++] = T[k];
        if (count < 3) {
            // no cluster of three: the smaller entry kept, NaN when none is
            out[i] = count == 0 ? std::numeric_limits<double>::quiet_NaN() : std::fmin(T[0], count > 1 ? T[1] : T[0]);
            continue;
        }
        // Bubble sort of all levels, stopping after a pass without a swap.
        for (int p = 0; p < count - 1; ++p) {
            bool swapped = false;
            for (int k = 0; k <= count - 2 - p; ++k)
                if (T[k] > T[k + 1]) {
                    std::swap(T[k], T[k + 1]);
                    swapped = true;
                }
            if (!swapped) break;
        }
        // The centre of the tightest cluster of three neighbours; the lowest on equal widths.
        int best = 1;
        double bestWidth = T[2] - T[0];
        for (int c = 2; c <= count - 2; ++c) {
            const double width = T[c + 1] - T[c - 1];
            if (width < bestWidth) {
                bestWidth = width;
                best = c;
            }
        }
        out[i] = T[best];
    }
    std::free(T);
}

int AllocLAWorkArrays(double** work1, double** work2, double*** estimates, double** column, int makeWork, int m, int n)
{
    const size_t mm = static_cast<size_t>(m > 0 ? m : 1);
    const size_t nn = static_cast<size_t>(n > 0 ? n : 1);
    double* w1 = nullptr;
    double* w2 = nullptr;
    double** table = nullptr;
    double* col = nullptr;
    auto fail = [&](bool print) {
        if (print) FPrintMessage(stderr, "%s", kNoWorkMemory);
        FreeLAWorkArrays(w1, w2, table, col);
        if (work1) *work1 = nullptr;
        if (work2) *work2 = nullptr;
        if (estimates) *estimates = nullptr;
        if (column) *column = nullptr;
        return 0;
    };
    if (makeWork) {
        w1 = static_cast<double*>(std::malloc(sizeof(double) * nn));
        if (!w1) return fail(true);
        if (work2) {
            w2 = static_cast<double*>(std::malloc(sizeof(double) * nn));
            if (!w2) return fail(true);
        }
    }
    table = static_cast<double**>(std::calloc(kEstimates, sizeof(double*)));
    if (!table) return fail(true);
    for (int k = 0; k < kEstimates; ++k) {
        table[k] = static_cast<double*>(std::malloc(sizeof(double) * mm));
        if (!table[k]) return fail(false);
    }
    if (column) {
        col = static_cast<double*>(std::malloc(sizeof(double) * std::max(mm, nn)));
        if (!col) return fail(false);
    }
    if (work1) *work1 = w1;
    if (work2) *work2 = w2;
    *estimates = table;
    if (column) *column = col;
    return 1;
}

void FreeLAWorkArrays(double* work1, double* work2, double** estimates, double* column)
{
    std::free(work1);
    std::free(work2);
    if (estimates)
        for (int k = 0; k < kEstimates; ++k) std::free(estimates[k]);
    std::free(estimates);
    std::free(column);
}

int ComputeAMatrix(ZYRSystem* system, int n, int f, double t, double* y, SparseMatrix* A)
{
    return StateColumns(system, n, f, Rows::kFreeStates, t, y, A);
}

int ComputeBMatrix(ZYRSystem* system, int n, int f, int c, double t, double* y, SparseMatrix* B)
{
    return ControlColumns(system, n, f, c, Rows::kFreeStates, t, y, B);
}

int ComputeCMatrix(ZYRSystem* system, int n, int o, double t, double* y, SparseMatrix* C)
{
    return StateColumns(system, n, o, Rows::kObservers, t, y, C);
}

int ComputeDMatrix(ZYRSystem* system, int n, int o, int c, double t, double* y, SparseMatrix* D)
{
    return ControlColumns(system, n, o, c, Rows::kObservers, t, y, D);
}

void ApplyLAPerturbation(ZYRSystem* system, int* flag)
{
    auto& pending = Pending();
    if (pending.index == -1) return;
    const double x = GetSystemVariable(system, pending.index);
    if (x == kUncomputed) return;
    SetSystemVariable(system, pending.index, pending.sign * pending.step + x);
    *flag = 1;
    pending.sign = -pending.sign;
}

}  // extern "C"
