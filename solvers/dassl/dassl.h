// DASSL: variable-order (1 to 5), variable-step, fixed-leading-coefficient BDF integration of an
// implicit system F(t, y, y') = 0, after the published DDASSL, with this system's changes:
// vector tolerances and forward integration only (a tout behind t is refused); no local error
// test (a step is accepted when its corrector converges, the error estimates only choose the
// next order and step); a corrector failure that is not a singular matrix divides the step by 10
// and tries again, down to the smallest step (DaeSmallestStep); a tight weight vector for the
// corrector's convergence test; components whose residual has never been nonzero
// since the last restart are not corrected; components excluded from the error estimates;
// discontinuity location inside a step (idid 4 with the states on both sides); the in-step
// samples, listed and automatic linear-analysis times; statistics and messages.
//
// The residual is the system record's ResidualFunc; every routine of C linkage takes its
// arguments by address, as the published code does. Work-array positions count from 0:
//   iwork: 0 ml, 1 mu, 2 maximum order, 3 matrix type, 4 jcalc, 5 phase, 6 k, 7 kold, 8 ns,
//          9 steps at the start of this call, 10 steps, 11 residual evaluations, 12 iteration
//          matrices, 13 error-test failures (always 0), 14 corrector failures, 15 lenpd,
//          20.. band pivots.
//   rwork: 0 tstop, 1 hmax, 2 h, 3 tn, 4 cj, 5 cjold, 6 hold, 7 s, 8 unit roundoff,
//          9 the span of the smallest step (DaeSmallestStep), 10-15 alpha, 16-21 beta, 22-27 gamma,
//          28-33 psi, 34-39 sigma, 40.. banded matrix.
// The history, weights and work vectors live in one integration record made for the call's neq
// (re-made when neq changes) and emptied when the run ends; the pending-discontinuity mark has
// its own storage there (the whole of iwork is the caller's).
//
// Matrix types (iwork[3]): 2 dense finite differences, 5 banded finite differences, 3 none;
// the user-Jacobian types 1 and 4 stop the run.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"

// The magnitude at or below which an entry of a column counts as zero in the rank routines
// (DoColumnOps, DoSparseColumnOps): n times the unit roundoff 2^-53 times the column's rounding
// scale, n being the matrix's order. That scale starts as the column's 2-norm; an elimination
// step with pivot u_kk in column k, whose scale is s_k, raises it to at least s_k |u_kc| / |u_kk|,
// the size of the error the step's multipliers carry into column c. The 2-norm alone is finer
// than that rounding once a pivot has lost digits to cancellation ([[8, -20, -28], [26, -51,
// -13], [46, -80, 34]], of rank 2, left 2.1e-14 in its last column against 1.5e-14), while
// regular ill-conditioned matrices (Hilbert's of order 10) keep their full rank.
inline double ColumnRankTolerance(int n, double columnNorm) { return n * 0x1p-53 * columnNorm; }

// The 2-norm of a column's count entries, scaled by their largest magnitude so that columns with
// entries above 1e154 (or below 1e-154) do not overflow (or flush) the sum of squares.
inline double ColumnTwoNorm(const double* v, int count)
{
    double scale = 0.0;
    for (int i = 0; i < count; ++i) scale = std::fmax(scale, std::fabs(v[i]));
    if (scale == 0.0 || !std::isfinite(scale)) return scale;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double r = v[i] / scale;
        sum += r * r;
    }
    return scale * std::sqrt(sum);
}

extern "C" {

// Services of the layers above the integrators (run layer, parameter stores, linear analysis)
// that the DAE routines use (the run layer installs them as a program starts). Any entry may be
// null: no communication interval, or one that is not positive, means no output in a step's
// samples, no title printer prints the number only, no lock store locks nothing, no
// iteration-matrix rebuild leaves a singular finite-difference matrix singular, no Jacobian file
// writer writes none; without the locked-state linearisation the rank analysis takes its blocks
// from single central differences of its own.
typedef struct DaeServices {
    double (*commInterval)(void);
    void (*printStateTitle)(FILE* stream, int stateNumber);  // 1-based
    int (*isStateLocked)(int index);                         // 0-based explicit state
    void (*makeIterationMatrix)(ZYRSystem* system, SparseMatrix* matrix, double t, int n, double cj, double* y,
                                double* yprime, int* info);
    void (*writeImplicitJacobianFile)(ZYRSystem* system, int n, double t, double* y, double* yprime);
    int (*doSparseColumnOps)(SparseMatrix* matrix);  // without it a sparse matrix is ranked as dense
    // P = -dF/dy', Q = -dF/dy over all unknowns, then AssembleLockedJacobian; 0, or -1 when a
    // block cannot be computed (both blocks are then released).
    int (*linearizeLockedSystem)(ZYRSystem* system, int n, double t, double* y, double* yprime, int* status,
                                 double dt, SparseMatrix* matrix, double* d, SparseMatrix* P, SparseMatrix* Q);
} DaeServices;

// Installs the table (copied); null removes it.
void SetDaeServices(const DaeServices* services);

// ddassl result codes (idid).
enum {
    DASSL_STEP = 1,
    DASSL_AT_TSTOP = 2,
    DASSL_AT_TOUT = 3,
    DASSL_DISCONTINUITY = 4,
    DASSL_TOO_MANY_STEPS = -1,
    DASSL_TOO_ACCURATE = -2,
    DASSL_BAD_WEIGHT = -3,        // an invalid number: a weight that is not a positive number
    DASSL_CORRECTOR_FAILED = -7,  // the corrector fails down to the smallest step (also on a
                                  // residual or correction that is no number)
    DASSL_SINGULAR = -8,
    DASSL_STEP_TOO_SMALL = -11,
    DASSL_NO_START = -12,
    DASSL_ILLEGAL_INPUT = -33,
};

// The per-call step limit (the count its message names).
enum { DASSL_MAX_STEPS_PER_CALL = 500000 };

// One call: advances from *t towards *tout (info: at least 11 options, see the table of the
// header comment in dassl.cpp). On idid 4, *t is just past the located discontinuity and tleft,
// yleft, ypleft hold the last point before it. exclusion: neq flags, nonzero removes a component
// from the error estimates. orderCounts: 5 counters of accepted steps by order.
void ddassl(ZYRSystem* system, SparseMatrix* matrix, int* neq, double* t, double* y, double* yprime, double* tout,
            int* info, double* rtol, double* atol, int* idid, double* rwork, int* lrw, int* iwork, int* liw,
            double* smallestStep, double* largestStep, int64_t* orderCounts, int* exclusion, double* tleft,
            double* yleft, double* ypleft);

// The residual evaluation of ddassl and myaini (see dassl_support.cpp for the locked-state mode).
void evalfunc(ZYRSystem* system, double* t, double* y, double* yprime, double* delta, int* flag);

// wt(i) = rtol(i) |y(i)| + atol(i).
void ddawts(int* neq, double* rtol, double* atol, double* y, double* wt);
// sqrt(sum (v(i)/wt(i))^2 / neq).
double ddanrm(int* neq, double* v, double* wt);
// The same over the components whose flag is 0 (flags may be null: all), divided by their count.
double ddanrm_masked(int* neq, double* v, double* wt, int* flags);
// The coefficients of a step of size h with kp1 = order + 1 (arrays 1-based): psi shifted by h,
// alpha, beta, gamma and sigma of the fixed-leading-coefficient BDF method.
void ddacoef(int kp1, double h, double* psi, double* alpha, double* beta, double* gamma, double* sigma);
// y and y' at tout interpolated from the history of order kold (phi: neq by kold + 1 columns).
void ddatrp(double* t, double* tout, double* yout, double* ypout, int* neq, int* kold, double* phi, double* psi);
// Solves with the factored iteration matrix in place of delta. rwork is an argument beyond the
// published list because the band factors (types 4 and 5) live there, from element 40.
void ddaslv(SparseMatrix* matrix, int* neq, double* delta, int* iwork, double* rwork);
// 1-based index of the largest |a(i) b(i)|, the first on ties, 1 when all are 0.
void StepControllingComponent(int* n, double* a, double* b, int* index);
// The smallest step of ddassl and DASKR at tn: 4 uround max(|tn|, |tout|) as published, with
// |tout| replaced by span = |t0| + 1000 |h0| of the first call when that is shorter (the published
// first step is at most a thousandth of the distance it was chosen for). A first call that
// reaches far beyond the problem's first time scale (a first step of 1e-15 towards a tout of
// 1e11) would otherwise forbid its first steps to shrink at all.
double DaeSmallestStep(double uround, double tn, double tout, double span);
// h limited so that the step from tn ends at a finite time and the sums of steps in the history
// stay finite (steps near the largest double overflowed to an infinite time: NaN states, or a
// call that never returned); any other step is returned as it is.
double DaeStepWithinRange(double tn, double h);
// |a| with the sign of b; b = -0 counts as positive (Fortran's SIGN).
double signtransfer(double* a, double* b);

// Forms and factors dF/dy + cj dF/dy' by finite differences (delta holds F at the point on
// entry; y and y' are restored exactly). ier 0, or the first zero pivot. wm: the banded matrix
// area (rwork + 40); ntemp: 0-based position in wm of the banded save area.
void ddajac(ZYRSystem* system, SparseMatrix* matrix, int* neq, double* t, double* y, double* yprime, double* delta,
            double* cj, double* h, int* ier, double* wt, double* e, double* wm, int* iwork, double* uround, int* ntemp);
// Numerical rank of a square matrix by elimination; the content is destroyed and the matrix's
// pivot vector records the column order used. A pivot candidate counts as zero when its magnitude
// is at most ColumnRankTolerance of its column: elimination leaves rounding residue where the
// exact value is 0, and an exact-zero test would count a dependent column as independent.
int DoColumnOps(SparseMatrix* matrix);

// The work inside an accepted step (listed analysis times, samples, outputs).
void DAEListedTimesInStep(ZYRSystem* system, double* t, double* tbase, double* y, double* yprime, int* neq, int* kold,
                          double* phi, double* psi);
void DAESamplesInStep(ZYRSystem* system, double* tbase, double* tend, int* neq, int* kold, double* yw, double* ypw,
                      double* delta, double* phi, double* psi, double* tprint);

// Consistent initial values and the stabilizing iteration (see consistent_start.cpp).
// algebraicFlags: read for unknowns ne..n-1; nonzero marks a free implicit differential unknown
// (lock status 1: no pseudo-time term); ddassl reads the same array as its error-estimate
// exclusion and the DASKR set-up as algebraic identities.
// result: 0 success, 1 no solution found, 2 success with extreme values or cut short by a stop.
void myaini(ZYRSystem* system, SparseMatrix* matrix, int* ne, double* t, double* y, double* yprime, int* n,
            double* rwork, int* iwork, double* uround, double* rtol, double* atol, double* span, int64_t* acceptedSteps,
            int* algebraicFlags, int* rejectedSteps, int64_t* discontinuities, int* modeBits, int* result,
            int* lockedStateMode, int* firstRunRequest);

// The locked-state rank analysis (see locked_rank.cpp).
int LockedRankAnalysis(ZYRSystem* system, SparseMatrix* matrix, int* n, int* ne, double* t, double* y, double* yprime,
                       double* work, int* status, double* d, int* algebraicFlags);
void AssembleLockedJacobian(int n, int* status, double dt, double* d, SparseMatrix* matrix, SparseMatrix* P,
                            SparseMatrix* Q);
void AddPseudoTimeDiagonal(int n, int* status, double dt, double* d, SparseMatrix* matrix);
void SetNewtonDamping(void);

}  // extern "C"

namespace zyr::solvers::dassl {

// The discontinuities found at the end of a step only after an in-step sample was taken, counted
// over the whole process (a run's end does not reset it; the warning comes with the first one).
int LateDisconCount();
// Forgets that count, so that a test sees the warning of its own first late discontinuity.
// Tests only: a process never resets it.
void ResetLateDisconCountForTesting();

// Returns what the DAE routines keep for the process (the lock statuses and the consistent
// start's flags, DASSL's restart counts) to its state at program start, so that a test sees a
// first run of its own. Tests only: a process never resets it.
void ResetProcessStateForTesting();

}  // namespace zyr::solvers::dassl
