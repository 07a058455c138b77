// The locked-state rank analysis of the consistent start: which unknowns are states and which
// are derivatives (the lock statuses), whether the Newton matrix of that choice has full rank,
// the pseudo-step size at which it has, the factored matrix for the first Newton iterations, and
// a report naming the states that make the start unsolvable and the single lock changes that
// would help.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "numerics/linalg/matrix_arithmetic.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/equilibration.h"
#include "solvers/lu.h"

namespace zyr::solvers::dassl {
namespace {

int ModeBits()
{
    const int bits = Process().modeBits;
    return bits > 0 ? bits : 0;
}

bool ZeroColumn(const SparseMatrix* m, int j)
{
    if (m->is_sparse) {
        for (int k = 0; k < m->col_count[j]; ++k)
            if (m->col_values[j][k] != 0.0) return false;
        return true;
    }
    const double* c = m->dense + static_cast<long>(j) * m->nrows;
    for (int i = 0; i < m->nrows; ++i)
        if (c[i] != 0.0) return false;
    return true;
}

void CopyColumn(const SparseMatrix* from, SparseMatrix* to, int j)
{
    if (to->is_sparse) {
        if (from->col_count[j] > 0)
            AddSparseColumns(from->col_values[j], from->col_rows[j], from->col_count[j], to, j, 1.0, 0);
        return;
    }
    const long n = to->nrows;
    for (long i = 0; i < n; ++i) to->dense[i + j * n] = from->dense[i + j * n];
}

double ColumnSum(const SparseMatrix* m, int j)
{
    double c = 0.0;
    if (m->is_sparse) {
        for (int k = 0; k < m->col_count[j]; ++k) c += std::fabs(m->col_values[j][k]);
    } else {
        const double* col = m->dense + static_cast<long>(j) * m->nrows;
        for (int i = 0; i < m->nrows; ++i) c += std::fabs(col[i]);
    }
    return c;
}

void Title(int number)
{
    const DaeServices& hooks = Services();
    if (hooks.printStateTitle)
        hooks.printStateTitle(stderr, number);
    else  // without a title printer the state is still named, by its number
        FPrintMessage(stderr, "State %d\n", number);
}

// Factors with a condition estimate; true when regular. A NaN estimate counts as singular: its
// damping would be NaN (no comparison of SetNewtonDamping holds) and every Newton update with it.
bool FactorWithCondition(SparseMatrix* matrix, double* work, double* rcond)
{
    int info = 0;
    const int n = matrix->ncols;
    if (matrix->is_sparse)
        SparseLUCond(matrix, rcond, work, &info);
    else
        lucond(matrix->dense, n, matrix->pivot, rcond, work, &info);
    return info == 0 && !std::isnan(*rcond);
}

// The reciprocal condition estimate of the matrix with its rows and columns equilibrated (as
// DGEEQU), so that it does not depend on the units of the unknowns or of the equations; 0 when
// the factorisation meets a zero pivot, NaN when the estimate is not a number. The matrix itself
// is left as it is.
double EquilibratedReciprocalCondition(const SparseMatrix* matrix, double* work)
{
    const int n = matrix->ncols;
    SparseMatrix* copy = GetSparseMatrixPtr(n, n, matrix->is_sparse);
    if (!copy) FatalAllocError("LockedRankAnalysis");
    ZeroSparseMatrix(copy);
    for (int j = 0; j < n; ++j) CopyColumn(matrix, copy, j);
    double rowcnd = 1.0, colcnd = 1.0, amax = 0.0, rcond = 0.0;
    int32_t info = 0;
    char equed = 'N';
    if (copy->is_sparse) {
        ComputeSparseScaleFactors(copy, copy->row_scale, copy->col_scale, &rowcnd, &colcnd, &amax, &info);
        if (info == 0) ApplySparseScaleFactors(copy, copy->row_scale, copy->col_scale, rowcnd, colcnd, amax, &equed);
    } else {
        ComputeScaleFactors(n, n, copy->dense, copy->row_scale, copy->col_scale, &rowcnd, &colcnd, &amax, &info);
        if (info == 0) ApplyScaleFactors(n, n, copy->dense, copy->row_scale, copy->col_scale, rowcnd, colcnd, amax, &equed);
    }
    if (!FactorWithCondition(copy, work, &rcond) && !std::isnan(rcond)) rcond = 0.0;
    FreeSparseMatrix(copy);
    return rcond;
}

int RankWith(int n, int* status, double dt, double* d, SparseMatrix* matrix, SparseMatrix* P, SparseMatrix* Q)
{
    AssembleLockedJacobian(n, status, dt, d, matrix, P, Q);
    return DoColumnOps(matrix);
}

void Report(int n, int best, int* status, double dt, double* d, SparseMatrix* matrix, SparseMatrix* P, SparseMatrix* Q)
{
    FPrintMessage(stderr, "\n\nLinearization indicates that the system with\n");
    FPrintMessage(stderr, "current locked variables and starting values\n");
    FPrintMessage(stderr, "may not be solvable.\n");
    FPrintMessage(stderr, "\nThere are %d states. Rank of Jacobian is %d.\n", n, best);
    FPrintMessage(stderr, "Cannot solve due to the following state variable(s):\n");
    for (int k = n - 1; k >= best; --k) Title(matrix->pivot[k] + 1);
    bool helped = false;
    int unlockTrials = 0;
    int lockTrials = 0;
    for (int i = 0; i < n; ++i) {
        if (status[i] != kLocked) continue;
        ++unlockTrials;
        status[i] = kFree;
        const int rank = RankWith(n, status, dt, d, matrix, P, Q);
        if (rank > best) {
            helped = true;
            FPrintMessage(stderr, "Unlocking the following state increases the rank of Jacobian: new rank is %d\n",
                          rank);
            Title(i + 1);
            if (rank == n) FPrintMessage(stderr, "Unlocking the previous state solves the Jacobian ranking problem\n");
        }
        status[i] = kLocked;
    }
    for (int i = 0; i < n; ++i) {
        if (status[i] != kFree) continue;
        ++lockTrials;
        status[i] = kLocked;
        const int rank = RankWith(n, status, dt, d, matrix, P, Q);
        if (rank > best) {
            helped = true;
            FPrintMessage(stderr, "Locking the following state increases the rank of Jacobian: new rank is %d\n", rank);
            Title(i + 1);
            if (rank == n) FPrintMessage(stderr, "Locking the previous state solves the Jacobian ranking problem\n");
        }
        status[i] = kFree;
    }
    if (!helped) {
        FPrintMessage(stderr, "   Changing the locked/unlocked status of a single\n");
        FPrintMessage(stderr, "   state does not help.\n");
        if (unlockTrials > 1) FPrintMessage(stderr, "   Try unlocking two or more locked states.\n\n");
        if (lockTrials > 1) FPrintMessage(stderr, "   Try locking two or more unlocked states.\n\n");
    }
    FPrintMessage(stderr, "Will try to do run anyway!\n");
}

}  // namespace
}  // namespace zyr::solvers::dassl

extern "C" {

void AssembleLockedJacobian(int n, int* status, double dt, double* d, SparseMatrix* matrix, SparseMatrix* P,
                            SparseMatrix* Q)
{
    using namespace zyr::solvers::dassl;
    ZeroSparseMatrix(matrix);
    const bool lockNonPropagating = (ModeBits() & 1) != 0;
    for (int i = 0; i < n; ++i) {
        if (status[i] == kNonPropagating) status[i] = kFree;
        if (status[i] == kLocked) {
            CopyColumn(P, matrix, i);
        } else if (status[i] == kFree && lockNonPropagating && ZeroColumn(Q, i)) {
            status[i] = kNonPropagating;
            CopyColumn(P, matrix, i);
        } else {
            CopyColumn(Q, matrix, i);
        }
    }
    AddPseudoTimeDiagonal(n, status, dt, d, matrix);
}

void AddPseudoTimeDiagonal(int n, int* status, double dt, double* d, SparseMatrix* matrix)
{
    using namespace zyr::solvers::dassl;
    const bool signedTerms = (ModeBits() & 4) != 0;
    int zeroColumn = 0;
    for (int j = 0; j < n; ++j) {
        const double c = ColumnSum(matrix, j);
        if (c == 0.0) {
            zeroColumn = 1;
            d[j] = status[j] == kNonPropagating ? 0.0 : dt / 2.0;
        } else if (status[j] == kFree) {
            d[j] = dt;
        } else if (signedTerms) {
            d[j] = GetMatrixElement(matrix, j, j) >= 0.0 ? dt : -dt;
        } else {
            d[j] = 1e30;
        }
    }
    Process().zeroColumn = zeroColumn;
    if (!(dt < 1e30)) return;
    std::vector<double> unit;
    for (int j = 0; j < n; ++j) {
        if (d[j] == 0.0) {
            // A frozen unknown: its column and its row become unit vectors, so that its correction
            // is its right-hand side, which the caller sets to 0, and the other unknowns are solved
            // without it. (An infinite diagonal term would do the same in exact arithmetic, but
            // its products with zeros turn the factors into NaN.)
            unit.clear();
            Allocate(unit, n, "AddPseudoTimeDiagonal", 0.0);
            unit[j] = 1.0;
            if (matrix->is_sparse)
                IncludeExpandedColumnToSparseMatrix(matrix, unit.data(), j);
            else
                for (int i = 0; i < n; ++i) matrix->dense[i + static_cast<long>(j) * n] = unit[i];
            for (int k = 0; k < n; ++k)
                if (k != j && GetMatrixElement(matrix, j, k) != 0.0) SetMatrixElement(matrix, j, k, 0.0);
            continue;
        }
        SetMatrixElement(matrix, j, j, GetMatrixElement(matrix, j, j) + 1.0 / d[j]);
    }
}

void SetNewtonDamping(void)
{
    using namespace zyr::solvers::dassl;
    DaeProcessState& p = Process();
    if (p.rcond < 1e-7)
        p.damping = 0.1;
    else if (p.rcond > 1e-5)
        p.damping = 0.75;
    else
        p.damping = 0.325 * (std::log10(p.rcond) + 7.0) + 0.1;
}

int LockedRankAnalysis(ZYRSystem* system, SparseMatrix* matrix, int* n_, int* ne_, double* t, double* y, double* yprime,
                       double* work, int* status, double* d, int* algebraicFlags)
{
    using namespace zyr::solvers::dassl;
    const int n = *n_;
    const int ne = *ne_;
    DaeProcessState& r = Process();
    int flag = 1;
    system->residual(system, *t, y, yprime, work, &flag);
    const bool stab = isstabrun() != 0;
    const DaeServices& hooks = Services();
    if (r.firstAnalysis) {
        for (int i = 0; i < n; ++i) {
            if (i < ne) {
                status[i] = !stab ? kLocked : (hooks.isStateLocked && hooks.isStateLocked(i) ? kLocked : kFree);
            } else {
                // an implicit unknown: a marked one is a free implicit differential unknown
                // (status 1, whose column takes no pseudo-time term)
                status[i] = algebraicFlags && algebraicFlags[i] ? kFreeImplicit : (stab ? kFree : kLocked);
                r.freeAlgebraic = 1;
            }
        }
    } else if (!stab) {
        for (int i = 0; i < n; ++i)
            if (status[i] != kFreeImplicit) status[i] = kLocked;
    }
    r.firstAnalysis = 0;
    if (r.dt < 0.0) r.dt = 1e30;
    SparseMatrix* P = GetSparseMatrixPtr(n, n, matrix->is_sparse);
    SparseMatrix* Q = GetSparseMatrixPtr(n, n, matrix->is_sparse);
    ZeroSparseMatrix(P);
    ZeroSparseMatrix(Q);
    const IntegratorServices* services = RunServices(system);
    int best = 0;
    bool finish = false;
    for (int pass = 1; pass <= 20; ++pass) {
        ZeroSparseMatrix(matrix);
        if (pass == 1) {
            const auto linearize = hooks.linearizeLockedSystem ? hooks.linearizeLockedSystem : LinearizeLockedCentral;
            if (linearize(system, n, *t, y, yprime, status, r.dt, matrix, d, P, Q) != 0) {
                r.dt = 1.0;
                r.matrixValid = false;
                return r.freeAlgebraic;
            }
            if (services->countJacobianEval) services->countJacobianEval(system);
            // Outside a stabilizing run an implicit unknown whose derivative no equation contains
            // (an algebraic one) is free: its value is the unknown. Locked, its value could never
            // be made consistent, and the start would take the point with its equation unsolved.
            if (!stab) {
                bool unlocked = false;
                for (int i = std::max(ne, 0); i < n; ++i)
                    if (status[i] == kLocked && ZeroColumn(P, i)) {
                        status[i] = kFree;
                        unlocked = true;
                    }
                if (unlocked) AssembleLockedJacobian(n, status, r.dt, d, matrix, P, Q);
            }
        } else {
            AssembleLockedJacobian(n, status, r.dt, d, matrix, P, Q);
        }
        const int rank = DoColumnOps(matrix);
        if (rank < best && rank < n) break;
        if (rank == n) {
            // A difference Jacobian of a singular model (one that keeps a total) is regular by
            // rounding alone, and a march at that pseudo-step takes its free direction from the
            // differences' noise and loses the total: a stabilizing run treats a matrix as
            // singular while its equilibrated condition is beyond the differences' accuracy
            // (the square root of the unit roundoff), and takes a smaller pseudo-step instead. (An
            // estimate that is not a number ends the analysis as before: no step size mends it.)
            if (stab && pass < 20) {
                AssembleLockedJacobian(n, status, r.dt, d, matrix, P, Q);
                if (EquilibratedReciprocalCondition(matrix, work) < std::sqrt(unitroundoff())) {
                    r.dt /= 1000.0;
                    continue;
                }
            }
            finish = true;
            break;
        }
        best = std::max(best, rank);
        if (r.dt == 1e30 && (ModeBits() & 2)) Report(n, best, status, r.dt, d, matrix, P, Q);
        r.dt /= 1000.0;
    }
    if (finish) {
        AssembleLockedJacobian(n, status, r.dt, d, matrix, P, Q);
        r.matrixValid = FactorWithCondition(matrix, work, &r.rcond);
        if (r.matrixValid) SetNewtonDamping();
    } else {
        // the passes left the matrix destroyed by the elimination
        r.matrixValid = false;
    }
    FreeSparseMatrix(P);
    FreeSparseMatrix(Q);
    return r.freeAlgebraic;
}

}  // extern "C"
