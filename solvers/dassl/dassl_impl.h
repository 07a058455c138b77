// The integration record shared by the files of the DASSL family (ddassl, its step, ddajac,
// the in-step work, myaini and the rank analysis).
//
// One record is made for the unknown count of the call that needs it and re-made when a call
// comes with another count; it is emptied when the run ends (at-end registry), so that a second
// run in the process starts with fresh statuses, counts and flags. Restarts within a run keep
// what they are meant to keep (lock statuses, pseudo-step, damping, the factored matrix state).
#pragma once

#include <algorithm>
#include <vector>

#include "solvers/dassl/dassl.h"

namespace zyr::solvers::dassl {

// Lock statuses of the consistent start.
enum { kFree = 0, kFreeImplicit = 1, kLocked = 2, kNonPropagating = 3 };

// Which components a Newton iteration leaves uncorrected: an entry is 1 (frozen) while the
// component's residual has stayed exactly zero since the mask was last reset, and cleared for good
// (until the next reset) once that residual is anything else, a NaN included. ddassl keeps one,
// reset at allocation and after every located discontinuity; myaini keeps another of the same
// kind, reset at every call and after every discontinuity it locates.
class FrozenComponentMask {
public:
    explicit FrozenComponentMask(int n) : entries_(static_cast<size_t>(n), 1) {}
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

struct DaeRecord {
    explicit DaeRecord(int n);
    int n;

    // ddassl and its step
    std::vector<double> wt, tightWt, phi, delta, e;  // phi: 6 columns of n
    FrozenComponentMask frozen;
    double tdisc = 1e30;
    int pendingDiscon = 0;  // a discontinuity located beyond tout
    int stepsSinceRestart = 0;
    int consecutiveRestarts = 0;
    int wholeModel = -1;         // ddajac's whole-model switch, decided at its first call of the run
    std::vector<double> column;  // ddajac's column buffer

    // evalfunc's locked-state mode (switched on by myaini)
    int lockedMode = 0;
    std::vector<double> evalY;
    int evalFlag = 0;  // the model's flag in that mode, kept between calls (0 at start)

    // myaini and the rank analysis
    int modeBits = -1;  // read at the first myaini call of the run
    std::vector<double> u0, mwt, mdelta, work1, work2, d, ya, ypa, yt, ypt;
    FrozenComponentMask mfrozen;  // myaini's mask
    std::vector<int> status;
    double dt = -1.0;
    double T = 0.0;
    bool matrixValid = false;
    double damping = 0.75;
    double rcond = 1.0;
    int firstRun = 1;
    int firstAnalysis = 1;
    int freeAlgebraic = 0;
    int zeroColumn = 0;
};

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
