// Central-difference linearization blocks of the residual (perturbation 1e-7 |v| + 1e-8, model
// evaluations with the linearization flag 5), for runs without the linear analysis: the
// locked-system blocks of the rank analysis and the rebuild of a DASSL iteration matrix whose
// finite-difference form came out singular (the one-sided increment of ddajac can vanish against
// a large residual term; the central blocks use an increment of at least 1e-8).
#include <cmath>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/difference_step.h"
#include "solvers/lu.h"

namespace zyr::solvers::dassl {

using zyr::solvers::CentralStepCarriesAcrossZero;
using zyr::solvers::OneSidedDerivative;
using zyr::solvers::OneSidedStep;

// Column j of dF/dy by the one-sided difference away from 0 at the unknown y[j] = save (step d
// of the central one's size on save's own side), F(y) into the column first; false when the
// column is not finite.
bool OneSidedColumn(ZYRSystem* system, int n, double t, double* y, double* yp, int j, double dv, double* column,
                    double* plus, double* minus)
{
    const double save = y[j];
    const double d = OneSidedStep(save, dv);
    int flag = 5;
    system->residual(system, t, y, yp, column, &flag);
    y[j] = save + d;
    flag = 5;
    system->residual(system, t, y, yp, plus, &flag);
    y[j] = save + 2.0 * d;
    flag = 5;
    system->residual(system, t, y, yp, minus, &flag);
    y[j] = save;
    for (int i = 0; i < n; ++i) {
        column[i] = OneSidedDerivative(column[i], plus[i], minus[i], d);
        if (!std::isfinite(column[i])) return false;
    }
    return true;
}

// Column j of dF/dv (v = y when ofDerivative is false, else y') into column; false when the
// column is not finite. A column of an unknown within the step of 0 that is not finite (a model
// of a root has no value beyond 0, where the central difference took it) is formed once more by
// the one-sided difference away from 0; a finite central column stays as it is.
bool CentralColumn(ZYRSystem* system, int n, double t, double* y, double* yp, int j, bool ofDerivative, double* column,
                   double* plus, double* minus)
{
    double* v = ofDerivative ? yp : y;
    const double save = v[j];
    const double dv = 1e-7 * std::fabs(save) + 1e-8;
    v[j] = save + dv;
    int flag = 5;
    system->residual(system, t, y, yp, plus, &flag);
    v[j] = save - dv;
    flag = 5;
    system->residual(system, t, y, yp, minus, &flag);
    v[j] = save;
    const double inv = 1.0 / (2.0 * dv);
    for (int i = 0; i < n; ++i) {
        column[i] = (plus[i] - minus[i]) * inv;
        if (!std::isfinite(column[i]))
            return !ofDerivative && CentralStepCarriesAcrossZero(save, dv) &&
                   OneSidedColumn(system, n, t, y, yp, j, dv, column, plus, minus);
    }
    return true;
}

void StoreColumn(SparseMatrix* m, int n, int j, const double* column)
{
    if (m->is_sparse)
        IncludeExpandedColumnToSparseMatrix(m, column, j);
    else
        for (int i = 0; i < n; ++i) m->dense[i + static_cast<long>(j) * n] = column[i];
}

// Rebuilds matrix = dF/dy + cj dF/dy' from central differences and factors it; info as lufact.
void RebuildIterationMatrix(ZYRSystem* system, SparseMatrix* matrix, double t, int n, double cj, double* y, double* yp,
                            int* info)
{
    std::vector<double> a, b, plus, minus;
    for (std::vector<double>* v : {&a, &b, &plus, &minus}) Allocate(*v, n, "MakeIterationMatrix", 0.0);
    ZeroSparseMatrix(matrix);
    SetLinPerturbation(1);
    bool ok = true;
    for (int j = 0; j < n && ok; ++j) {
        ok = CentralColumn(system, n, t, y, yp, j, false, a.data(), plus.data(), minus.data()) &&
             CentralColumn(system, n, t, y, yp, j, true, b.data(), plus.data(), minus.data());
        if (!ok) break;
        for (int i = 0; i < n; ++i) a[i] += cj * b[i];
        StoreColumn(matrix, n, j, a.data());
    }
    SetLinPerturbation(0);
    if (!ok) ZeroSparseMatrix(matrix);
    if (matrix->is_sparse) {
        SparseLUFactor(matrix, info);
    } else {
        int order = n;
        lufact(matrix->dense, &order, matrix->pivot, info);
    }
    const IntegratorServices* s = RunServices(system);
    if (s->countJacobianEval) s->countJacobianEval(system);
}

int LinearizeLockedCentral(ZYRSystem* system, int n, double t, double* y, double* yprime, int* status, double dt,
                           SparseMatrix* matrix, double* d, SparseMatrix* P, SparseMatrix* Q)
{
    if (n < 1) return 0;
    std::vector<double> column, plus, minus;
    for (std::vector<double>* v : {&column, &plus, &minus}) Allocate(*v, n, "LinearizeLockedSystem", 0.0);
    ZeroSparseMatrix(P);
    ZeroSparseMatrix(Q);
    SetLinPerturbation(1);
    bool ok = true;
    for (int j = 0; j < n && ok; ++j) {
        ok = CentralColumn(system, n, t, y, yprime, j, true, column.data(), plus.data(), minus.data());
        if (!ok) break;
        for (double& c : column) c = -c;
        StoreColumn(P, n, j, column.data());
    }
    for (int j = 0; j < n && ok; ++j) {
        ok = CentralColumn(system, n, t, y, yprime, j, false, column.data(), plus.data(), minus.data());
        if (!ok) break;
        for (double& c : column) c = -c;
        StoreColumn(Q, n, j, column.data());
    }
    SetLinPerturbation(0);
    if (!ok) {
        FreeSparseMatrix(P);
        FreeSparseMatrix(Q);
        return -1;
    }
    AssembleLockedJacobian(n, status, dt, d, matrix, P, Q);
    return 0;
}

}  // namespace zyr::solvers::dassl
