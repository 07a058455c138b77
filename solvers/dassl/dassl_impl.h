// The records shared by the files of the DASSL family (ddassl, its step, ddajac, the in-step
// work, myaini and the rank analysis).
//
// Two kinds of state:
// - the run's work vectors (history, weights, residual and Newton work, trial points, the frozen
//   masks), in one record made for the unknown count of the call that needs it, re-made when a
//   call comes with another count, and emptied when the run ends (at-end registry). Each routine
//   allocates the vectors it uses on its first call, a failure going to FatalAllocError with the
//   routine's name;
// - what the routines keep for the whole process: DASSL's discontinuity time, its count of steps
//   since the last restart and its restart streak; the consistent start's mode bits, locked-state
//   mode, first-run flag, pseudo-step size, damping and matrix state; the rank analysis's lock
//   statuses and flags. A later run (and a restart within a run) starts where the last one
//   stopped; only the lock statuses start again, when the unknown count changes (statuses of
//   another count mean nothing) and at every stabilizing start (its system's locks decide them).
#pragma once

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/messages.h"
#include "solvers/dassl/dassl.h"

namespace zyr::solvers::dassl {

// Lock statuses of the consistent start.
enum { kFree = 0, kFreeImplicit = 1, kLocked = 2, kNonPropagating = 3 };

// v becomes n values (kept when it already has n); a failed allocation stops the run through
// FatalAllocError with the routine's name.
template <class T>
void Allocate(std::vector<T>& v, long n, const char* routine, T value = T())
{
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    if (v.size() == count) return;
    try {
        v.assign(count, value);
    } catch (const std::bad_alloc&) {
        FatalAllocError(routine);
    } catch (const std::length_error&) {
        FatalAllocError(routine);
    }
}

// Which components a Newton iteration leaves uncorrected: an entry is 1 (frozen) while the
// component's residual has stayed exactly zero since the mask was last reset, and cleared for good
// (until the next reset) once that residual is anything else, a NaN included. ddassl keeps one,
// reset at allocation and after every located discontinuity; myaini keeps another of the same
// kind, reset at every call and after every discontinuity it locates.
class FrozenComponentMask {
public:
    // n entries, all 1 when they are new.
    void Allocate(int n, const char* routine) { dassl::Allocate(entries_, n, routine, 1); }
    void Reset() { std::fill(entries_.begin(), entries_.end(), 1); }
    // Clears the entries whose residual is not exactly zero.
    void Thaw(const double* residual)
    {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] && residual[i] != 0.0) entries_[i] = 0;  // NaN != 0 too
    }
    bool IsFrozen(int i) const { return entries_[static_cast<size_t>(i)] != 0; }

private:
    std::vector<int> entries_;
};

// The run's work vectors.
struct DaeRecord {
    explicit DaeRecord(int count) : n(count) {}
    int n;

    // ddassl ("ddassl": weights, mask, history; "ddastp": delta, e)
    std::vector<double> wt, tightWt, phi, delta, e;  // phi: 6 columns of n
    FrozenComponentMask frozen;
    // A discontinuity located beyond tout. Kept here, not in iwork[liw - 1]: with liw = 20 + neq
    // the band pivots from iwork[20] reach that element, and the mark would corrupt the last one.
    int pendingDiscon = 0;
    // The last clean time before that discontinuity, handed back with it by the later call: the
    // caller's tleft is a cell of the call that located it.
    double tleftHeld = 0.0;
    int wholeModel = -1;         // ddajac's whole-model switch, decided at its first call of the run
    std::vector<double> column;  // ddajac's column buffer ("ddajac")

    std::vector<double> evalY;  // evalfunc's copy of y in the locked-state mode ("evalfunc")

    // myaini ("myaini")
    std::vector<double> u0, mwt, mdelta, work1, work2, d, start;
    FrozenComponentMask mfrozen;
    std::vector<double> ya, ypa, lo, hi;      // LocateDiscontinuity's trial point and bracket
    std::vector<double> yt, ypt, ydelta, ye;  // ddaini's Newton iteration
    std::vector<double> jacBuffer;            // myjac's residual buffer ("GetColumnOfJac")
    std::vector<double> jacColumn;            // myjac's column ("myjac")
};

// What the DAE routines keep for the process (see the head of this file).
struct DaeProcessState {
    // ddassl and its step
    double tdisc = 1e30;
    int stepsSinceRestart = 0;
    int consecutiveRestarts = 0;

    // myaini: mode bits and the locked-state mode, read at its first call of the process
    int modeBits = -1;
    int lockedMode = 0;
    int lockedModeN = 0;  // the unknown count that call recorded (evalfunc's copy of y)
    int evalFlag = 0;     // the model's flag in the locked-state mode, kept between calls
    int firstRun = 1;
    double dt = -1.0;
    double T = 0.0;
    bool matrixValid = false;
    double damping = 0.75;
    double rcond = 1.0;

    // the rank analysis
    std::vector<int> status;  // lock statuses, for the unknown count of the analysis that set them
    int firstAnalysis = 1;
    int freeAlgebraic = 0;
    int zeroColumn = 0;
};

DaeProcessState& Process();

// The record for n unknowns (made or re-made as needed; registered for the end of the run).
DaeRecord& Record(int n);
// The record as it is, null when none exists.
DaeRecord* CurrentRecord();

const DaeServices& Services();
const IntegratorServices* RunServices(ZYRSystem* system);
bool AlaIsActive(ZYRSystem* system);

// matrix = dF/dy + cj dF/dy' from central differences, factored (info as lufact); used when no
// linear-analysis rebuild is installed.
void RebuildIterationMatrix(ZYRSystem* system, SparseMatrix* matrix, double t, int n, double cj, double* y, double* yp,
                            int* info);

// P = -dF/dy', Q = -dF/dy by single central differences (flag 5), then AssembleLockedJacobian;
// 0, or -1 when a column is not finite (both blocks are then released). Used when no
// locked-state linearisation is installed.
int LinearizeLockedCentral(ZYRSystem* system, int n, double t, double* y, double* yprime, int* status, double dt,
                           SparseMatrix* matrix, double* d, SparseMatrix* P, SparseMatrix* Q);

// Column j of the history.
inline double* Phi(DaeRecord& r, int j) { return r.phi.data() + static_cast<long>(j) * r.n; }

// The published step (ddastp) with this system's changes; stepTaken false after a corrector
// failure that leaves the step for the driver to try again.
void ddastp(ZYRSystem* system, SparseMatrix* matrix, DaeRecord& r, double* y, double* yprime, double* tout, int* info,
            double* rtol, double* atol, int* idid, double* rwork, int* iwork, double hmin, double* smallestStep,
            double* largestStep, int64_t* orderCounts, int* exclusion, double* tleft, double* yleft, double* ypleft,
            bool* stepTaken);

}  // namespace zyr::solvers::dassl

namespace zyr::solvers::dassl {

// One correction of a steady-state search on the scaled locked system: A (n by n, column-major)
// is the Jacobian of the residual in the unknowns, rows and columns scaled by the error weights,
// b the residual so scaled. The correction is kept in the range of A, so that a total the model
// conserves (a left null vector c of A: c'A = 0, hence c' delta = 0) keeps its value and a state
// that nothing moves gets none: with the singular value decomposition A = U S V', the rank r
// counts the singular values above `noise` (an estimate of the 2-norm of A's error), and
//     delta = U_r z,   (U_r' A U_r - shift I) z = -U_r' b,
// the Newton correction for shift 0 and the linearly implicit pseudo-time step of size 1/shift
// for shift > 0. Where that reduced matrix is singular, the minimum-norm least-squares solution
// -V_r S_r^-1 U_r' b is taken. A matrix that an LU factorisation shows to be of full rank (its
// smallest singular value, estimated by inverse iteration, well above `noise`) takes the same
// correction from that factorisation, without the decomposition. False when the decomposition
// fails or a value is not finite.
struct RangeCorrection {
    int rank = 0;
    double smallest = 0.0;  // the smallest singular value kept (0: none)
    double largest = 0.0;   // the largest singular value
    double outside = 0.0;   // 2-norm of the part of b outside the range of A
    double inside = 0.0;    // 2-norm of U_r' b
};
bool RangeNewtonCorrection(int n, const double* A, const double* b, double noise, double shift, double* delta,
                           RangeCorrection* info);
// 2-norm of U_r' b for the basis of the last successful RangeNewtonCorrection of order n (the
// in-range residual at another point, for the search's line test).
double InsideNormOfLastRange(int n, const double* b);
// The solution z of (A - shift I) z = -b (A n by n, column-major): the linearly implicit
// pseudo-time step of size 1/shift over every direction. False when it is singular or not finite.
bool ShiftedSolve(int n, const double* A, const double* b, double shift, double* z);
// Whether A (n by n, column-major) shows full rank by RangeNewtonCorrection's rule with the
// matrix error noise, found from an LU factorisation (with the margin its estimates need).
bool ShowsFullRank(int n, const double* A, double noise);

}  // namespace zyr::solvers::dassl
