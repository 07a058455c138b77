// Jacobian blocks of an implicit system by central differences of residual evaluations, and
// the perturbation of a model-computed control from inside a residual evaluation.
#include "linear_analysis/implicit_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "linear_analysis/perturbation_impl.h"
#include "core/messages.h"
#include "solvers/difference_step.h"

namespace {

using zyr::linear_analysis::CompleteColumn;
using zyr::linear_analysis::kNoWorkMemory;
using zyr::linear_analysis::kUncomputed;
using zyr::linear_analysis::PendingImplicit;
using zyr::linear_analysis::PendingIndexReset;
using zyr::linear_analysis::PerturbingScope;
using zyr::linear_analysis::StoreColumn;
using zyr::linear_analysis::ValueRestore;

// The rows of a block: residual components (E, A, B) or observers (C, D, H).
enum class Rows { kResiduals, kObservers };

// The work arrays of one block, released on every way out (a fatal stop inside a residual
// evaluation included). Residual rows keep the residuals of the plus (p) and minus (m)
// evaluation; observer rows let every residual go into the column, whose length is at least n.
struct ImplicitWork {
    double* p = nullptr;
    double* m = nullptr;
    double** estimates = nullptr;
    double* column = nullptr;
    ~ImplicitWork() { FreeLAWorkArrays(p, m, estimates, column); }
    bool Allocate(Rows kind, int rows, int n)
    {
        const bool residuals = kind == Rows::kResiduals;
        if (AllocLAWorkArrays(residuals ? &p : nullptr, residuals ? &m : nullptr, &estimates, &column,
                              residuals ? 1 : 0, rows, n))
            return true;
        FPrintMessage(stderr, "%s", kNoWorkMemory);
        return false;
    }
    double* PlusOut(Rows kind) const { return kind == Rows::kResiduals ? p : column; }
    double* MinusOut(Rows kind) const { return kind == Rows::kResiduals ? m : column; }
};

void EvaluateResidual(ZYRSystem* system, double t, double* y, double* yprime, double* out, int flagValue)
{
    int flag = flagValue;  // written before every call: the model may change it
    system->residual(system, t, y, yprime, out, &flag);
}

// Residual rows of one estimate: factor * (P[k] - M[k]) * 0.5 / step for every kept component
// (every one in the all-unknowns mode, else those of free states). E passes -1, written as
// (M[k] - P[k]) * 0.5 / step.
void ResidualDifferences(int n, int rows, bool all, bool negate, const double* p, const double* m, double step,
                         double* estimate)
{
    int r = 0;
    for (int k = 0; k < n && r < rows; ++k) {
        if (!all && !IsStateFree(k)) continue;
        estimate[r] = negate ? (m[k] - p[k]) * 0.5 / step : (p[k] - m[k]) * 0.5 / step;
        ++r;
    }
}

// The rows of one evaluation: the kept residual components (all, or those of free states).
void ResidualRows(int n, int rows, bool all, const double* out, double* values)
{
    int r = 0;
    for (int k = 0; k < n && r < rows; ++k)
        if (all || IsStateFree(k)) values[r++] = out[k];
}

void ReadObservers(ZYRSystem* system, int o, double* values)
{
    for (int r = 0; r < o; ++r) values[r] = GetSystemVariable(system, GetObserverVariable(r));
}

// E and A (residual rows, all-unknowns mode available), C and H (observer rows, free states):
// one column per state, y[i] (A, C) or y'[i] (E, H) perturbed.
int StateColumns(ZYRSystem* system, int n, int rows, Rows kind, bool derivative, bool all, double t, double* y,
                 double* yprime, SparseMatrix* matrix)
{
    if (!matrix) return 0;
    ImplicitWork w;
    if (!w.Allocate(kind, rows, n)) return 0;
    if (kind == Rows::kObservers) PendingImplicit().index = -1;
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (!all && !IsStateFree(i)) continue;
        double* q = derivative ? &yprime[i] : &y[i];
        {
            PerturbingScope perturbing;
            const double x = *q;
            ValueRestore restore{q, x};
            auto central = [&](double step, double* estimate) {
                *q = x + step;
                EvaluateResidual(system, t, y, yprime, w.PlusOut(kind), 5);
                if (kind == Rows::kObservers) ReadObservers(system, rows, estimate);
                *q = x - step;
                EvaluateResidual(system, t, y, yprime, w.MinusOut(kind), 5);
                *q = x;
                if (kind == Rows::kResiduals) {
                    ResidualDifferences(n, rows, all, derivative, w.p, w.m, step, estimate);
                    return;
                }
                for (int r = 0; r < rows; ++r)
                    estimate[r] = (estimate[r] - GetSystemVariable(system, GetObserverVariable(r))) / step * 0.5;
            };
            // E's rows are minus the derivatives: its samples are negated.
            auto sample = [&](double offset, double* values) {
                *q = x + offset;
                EvaluateResidual(system, t, y, yprime, w.PlusOut(kind), 5);
                *q = x;
                if (kind == Rows::kResiduals) {
                    ResidualRows(n, rows, all, w.p, values);
                    if (derivative)
                        for (int r = 0; r < rows; ++r) values[r] = -values[r];
                } else {
                    ReadObservers(system, rows, values);
                }
            };
            if (!CompleteColumn(x, rows, w.estimates, w.column, central, sample, [](double) {})) return 0;
        }
        StoreColumn(matrix, w.column, j);
        ++j;
    }
    return 1;
}

// B and D: one column per control, opened by an unperturbed evaluation. A control fixed in the
// system is set to the perturbed value and back after each evaluation; one that the model
// computes is marked uncomputed, and the pending perturbation adds +step, then -step, when the
// model has computed it.
int ControlColumns(ZYRSystem* system, int n, int rows, int c, Rows kind, double t, double* y, double* yprime,
                   SparseMatrix* matrix)
{
    if (c <= 0) return 1;
    if (!matrix) return 0;
    ImplicitWork w;
    if (!w.Allocate(kind, rows, n)) return 0;
    auto& pending = PendingImplicit();
    // No control stays pending after the block: a later evaluation in perturbation mode (the
    // iteration matrix, the next linearisation) would otherwise shift it by its last step.
    PendingIndexReset reset{&pending.index};
    for (int k = 0; k < c; ++k) {
        EvaluateResidual(system, t, y, yprime, w.column, 1);
        const int v = GetControlVariable(k);
        pending.index = v;
        const double x = GetSystemVariable(system, v);
        {
            PerturbingScope perturbing;
            const bool fixed = IsGlobalSystemFixed(v) != 0;
            if (fixed) pending.sign = 0.0;
            // read() takes the observers of the evaluation before a fixed control is put back:
            // an observer that is the control itself reads the perturbed value (du/du = 1).
            auto evaluate = [&](double s, double* out, auto&& read) {
                if (fixed) {
                    SetSystemVariable(system, v, x + s);
                    EvaluateResidual(system, t, y, yprime, out, 5);
                    read();
                    SetSystemVariable(system, v, x);
                } else {
                    SetSystemVariable(system, v, kUncomputed);
                    pending.sign = s > 0 ? 1.0 : -1.0;
                    EvaluateResidual(system, t, y, yprime, out, 5);
                    read();
                }
            };
            auto attempt = [&](double step, double* estimate, double) {
                const bool observers = kind == Rows::kObservers;
                evaluate(step, w.PlusOut(kind), [&] {
                    if (observers) ReadObservers(system, rows, estimate);
                });
                evaluate(-step, w.MinusOut(kind), [&] {
                    if (!observers) return;
                    for (int r = 0; r < rows; ++r)
                        estimate[r] = (estimate[r] - GetSystemVariable(system, GetObserverVariable(r))) * 0.5 / step;
                });
                if (!observers) ResidualDifferences(n, rows, false, false, w.p, w.m, step, estimate);
            };
            // The control at x + offset: set so and put back, or added by the pending perturbation.
            auto sample = [&](double offset, double* values) {
                const bool observers = kind == Rows::kObservers;
                auto read = [&] {
                    if (observers)
                        ReadObservers(system, rows, values);
                    else
                        ResidualRows(n, rows, false, w.p, values);
                };
                if (fixed) {
                    SetSystemVariable(system, v, x + offset);
                    EvaluateResidual(system, t, y, yprime, w.PlusOut(kind), 5);
                    read();
                    SetSystemVariable(system, v, x);
                } else {
                    SetSystemVariable(system, v, kUncomputed);
                    pending.step = std::fabs(offset);
                    pending.sign = offset > 0.0 ? 1.0 : (offset < 0.0 ? -1.0 : 0.0);
                    EvaluateResidual(system, t, y, yprime, w.PlusOut(kind), 5);
                    read();
                }
            };
            auto central = [&](double step, double* estimate) { attempt(step, estimate, 0.0); };
            if (!CompleteColumn(x, rows, w.estimates, w.column, central, sample, [&](double s) { pending.step = s; }))
                return 0;
        }
        StoreColumn(matrix, w.column, k);
    }
    return 1;
}

}  // namespace

extern "C" {

int ComputeImplicitEMatrix(ZYRSystem* system, int n, int f, double t, double* y, double* yprime, int all,
                           SparseMatrix* E)
{
    return StateColumns(system, n, f, Rows::kResiduals, true, all != 0, t, y, yprime, E);
}

int ComputeImplicitAMatrix(ZYRSystem* system, int n, int f, double t, double* y, double* yprime, int all,
                           SparseMatrix* A)
{
    return StateColumns(system, n, f, Rows::kResiduals, false, all != 0, t, y, yprime, A);
}

int ComputeImplicitBMatrix(ZYRSystem* system, int n, int f, int c, double t, double* y, double* yprime, SparseMatrix* B)
{
    return ControlColumns(system, n, f, c, Rows::kResiduals, t, y, yprime, B);
}

int ComputeImplicitCMatrix(ZYRSystem* system, int n, int o, double t, double* y, double* yprime, SparseMatrix* C)
{
    return StateColumns(system, n, o, Rows::kObservers, false, false, t, y, yprime, C);
}

int ComputeImplicitDMatrix(ZYRSystem* system, int n, int o, int c, double t, double* y, double* yprime, SparseMatrix* D)
{
    return ControlColumns(system, n, o, c, Rows::kObservers, t, y, yprime, D);
}

int ComputeImplicitHMatrix(ZYRSystem* system, int n, int o, double t, double* y, double* yprime, SparseMatrix* H)
{
    return StateColumns(system, n, o, Rows::kObservers, true, false, t, y, yprime, H);
}

void ApplyImplicitLAPerturbation(ZYRSystem* system, int* flag)
{
    const auto& pending = PendingImplicit();
    if (pending.index == -1) return;
    const double x = GetSystemVariable(system, pending.index);
    if (x == kUncomputed) return;
    SetSystemVariable(system, pending.index, pending.sign * pending.step + x);
    *flag = 1;
}

}  // extern "C"

namespace zyr::linear_analysis {

bool BlockIsFinite(const SparseMatrix* block)
{
    if (!block) return true;
    if (block->is_sparse == 1) {
        for (int j = 0; j < block->ncols; ++j)
            for (int p = 0; p < block->col_count[j]; ++p)
                if (!std::isfinite(block->col_values[j][p])) return false;
        return true;
    }
    const size_t count = static_cast<size_t>(block->nrows) * static_cast<size_t>(block->ncols);
    for (size_t k = 0; k < count; ++k)
        if (!std::isfinite(block->dense[k])) return false;
    return true;
}

}  // namespace zyr::linear_analysis
