#include "solvers/sparse/ilu_precond.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/messages.h"
#include "solvers/difference_step.h"
#include "solvers/sparse/csr_kit.h"
#include "solvers/sparse/ilu.h"
#include "solvers/sparse/level_sets.h"
#include "solvers/sparse/solver_aux.h"

// Arrays are addressed 1-based: x[k - 1] is x(k); IPARAM slot s is iparam[s - 1].

namespace {

// IPARAM slots.
enum Slot {
    JACLBW = 1,
    JACUBW = 2,
    LENPFAC = 3,
    LENPLUFAC = 4,
    ILUMETH = 5,
    LFILILUT = 6,
    RCMREORD = 7,
    ROWSCAL = 8,
    ROWNORM = 9,
    JACEXPORT = 10,
    COLSCAL = 11,
    RESFLAG = 20,
    LOCLUVAL = 21,
    LOCUPTR = 22,
    LOCLUIND = 23,
    LOCROWNRM = 24,
    LOCPERM = 25,
    LOCQPERM = 26,
    LOCPIVPERM = 27,
    LUSIZENEED = 28,
    JACUNIT = 29,
    NRESJAC = 30,
};

// RPARAM slots.
enum RealSlot {
    ILUDROPTOL = 1,
    ILUPIVTOL = 2,
};

inline int& Slot(int* iparam, int slot) { return iparam[slot - 1]; }
inline double Slot(const double* rparam, RealSlot slot) { return rparam[slot - 1]; }

// The method names, 8 characters each, blank-padded.
const char kMethodNames[] = "ILUT    ILUTP   ILU0    MILU0   ";
constexpr int kNameLength = 8;

// Equality of two fixed-length texts, the shorter counting as padded with blanks.
bool BlankPaddedEqual(const char* a, int la, const char* b, int lb)
{
    const int common = std::min(la, lb);
    for (int i = 0; i < common; ++i) {
        if (a[i] != b[i]) return false;
    }
    for (int i = common; i < la; ++i) {
        if (a[i] != ' ') return false;
    }
    for (int i = common; i < lb; ++i) {
        if (b[i] != ' ') return false;
    }
    return true;
}

bool IsOneOf(int value, int low, int high) { return value >= low && value <= high; }

// The parameter tests of DJCHECK, those that need no work length: 0 or the first failing code.
int CheckParameters(const double* rparam, int* iparam)
{
    if (Slot(iparam, JACLBW) <= 0) return 1;
    if (Slot(iparam, JACUBW) <= 0) return 2;
    if (Slot(iparam, LENPFAC) < 2) return 3;
    if (Slot(iparam, LENPLUFAC) < 2) return 4;
    if (!IsOneOf(Slot(iparam, ILUMETH), 1, 2)) return 5;
    if (Slot(iparam, LFILILUT) < 0) return 6;
    if (!IsOneOf(Slot(iparam, RCMREORD), 0, 1)) return 7;
    if (!IsOneOf(Slot(iparam, ROWSCAL), 0, 1)) return 8;
    if (!IsOneOf(Slot(iparam, ROWNORM), 0, 2)) return 9;
    if (!IsOneOf(Slot(iparam, JACEXPORT), 0, 1)) return 10;
    if (!IsOneOf(Slot(iparam, COLSCAL), 0, 1)) return 11;
    if (Slot(iparam, JACEXPORT) == 1 && Slot(iparam, JACUNIT) <= 0) return 12;
    if (Slot(rparam, ILUDROPTOL) < 0.0) return 21;
    if (Slot(iparam, ILUMETH) == 2 && Slot(rparam, ILUPIVTOL) < 0.0) return 22;
    return 0;
}

// The minimum lengths of PWORK and IPWORK for NEQ = n (> 0) and the options, in 64 bits: with
// large storage factors they exceed an int, which no work array can then hold.
struct WorkMinima {
    long long real;
    long long integer;
};

WorkMinima MinimumWorkLengths(int n, const int* iparam)
{
    const long long nn = n;
    const long long jacsize = static_cast<long long>(iparam[LENPFAC - 1]) * nn;
    const long long lusize = jacsize + static_cast<long long>(iparam[LENPLUFAC - 1]) * nn;
    WorkMinima m{};
    m.real = jacsize + lusize + nn + (iparam[ROWSCAL - 1] == 1 ? nn : 0);
    m.integer = nn + jacsize + 2 + std::max(nn + 1, lusize) + lusize + (iparam[RCMREORD - 1] != 0 ? 2 * nn : 0) +
                2 * nn - 1 + (iparam[ILUMETH - 1] == 2 ? 2 * nn : 0);
    return m;
}

// The magnitude of a with the sign of b (positive when b is 0).
double SignTransfer(double a, double b)
{
    const double x = a >= 0.0 ? a : -a;
    return b >= 0.0 ? x : -x;
}

// The perturbation of column N: sq max(|y|, |h y'|, 1/|recipwt|) with the sign of h y', rounded
// to a representable step of y. Here and in FlooredIncrement a step that would carry y across 0
// goes to y's own side instead (a model of a root has no value beyond 0).
double Increment(double yn, double ypn, double h, double recipwt, double sq)
{
    double del = sq * std::max({std::fabs(yn), std::fabs(h * ypn), std::fabs(1.0 / recipwt)});
    del = SignTransfer(del, h * ypn);
    return zyr::solvers::IncrementAwayFromZero(yn, (yn + del) - yn);
}

// The perturbation of a column whose increment left the residual unchanged: the error weight
// 1/|recipwt| itself when it exceeds sq max(|y|, |h y'|). An unknown at 0 has the step sq ATOL
// (1.5e-18 for ATOL 1e-10), lost beside the order-1 terms of its rows: its column came out
// empty. A change of the size of the weight is seen and is one the tolerances call negligible.
double FlooredIncrement(double yn, double ypn, double h, double recipwt, double sq)
{
    double del = std::max(sq * std::max(std::fabs(yn), std::fabs(h * ypn)), std::fabs(1.0 / recipwt));
    del = SignTransfer(del, h * ypn);
    return zyr::solvers::IncrementAwayFromZero(yn, (yn + del) - yn);
}

// The perturbation of column N in the set-up: that of FlooredIncrement for an unknown that lies
// within its error weight of 0 (|y| and |h y'| at most 1/|recipwt|), the published one otherwise.
// The published step of such an unknown is sq ATOL, lost beside an order-1 term of one of its rows
// (a conservation law) while kept exactly in rows where the unknown stands alone: the column is
// not empty but wrong (G(1,1) = 0 for 5), and the incomplete factors cannot tell. Its value is one
// the tolerances cannot tell from 0, so a step of its weight is as small as any that matters.
double ColumnIncrement(double yn, double ypn, double h, double recipwt, double sq)
{
    const double weight = std::fabs(1.0 / recipwt);
    if (std::fabs(yn) <= weight && std::fabs(h * ypn) <= weight) return FlooredIncrement(yn, ypn, h, recipwt, sq);
    return Increment(yn, ypn, h, recipwt, sq);
}

// The factor storage (lusize) with which the factorisation of (jac, ja, ia) that overflowed
// `given` positions succeeds: it is run again into scratch storage that doubles until the
// factors fit, up to what fill allows (n+1 header positions and per row at most fill entries of
// L and fill-1 of U). The need is one past the next free position luind(n+1), because the U test
// of a row counts its diagonal, which is stored among the header positions. 0 when the
// factorisation fails for another reason or the need
// exceeds an int. Only the failure path of a set-up comes here, so the scratch storage is
// allocated here rather than taken from the work arrays, which are too short by definition; when
// that storage cannot be had the need stays unknown (0) and the set-up fails as it would anyway.
int FactorStorageNeededIn(int n, const double* jac, const int* ja, const int* ia, int fill, double droptol,
                          double pivtol, bool pivoting, int given);

int FactorStorageNeeded(int n, const double* jac, const int* ja, const int* ia, int fill, double droptol, double pivtol,
                        bool pivoting, int given)
{
    try {
        return FactorStorageNeededIn(n, jac, ja, ia, fill, droptol, pivtol, pivoting, given);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int FactorStorageNeededIn(int n, const double* jac, const int* ja, const int* ia, int fill, double droptol,
                          double pivtol, bool pivoting, int given)
{
    const long perRow = static_cast<long>(std::min(fill, n - 1)) + std::max(std::min(fill, n) - 1, 0);
    const long bound = n + 2 + static_cast<long>(n) * perRow;
    if (bound > INT_MAX) return 0;
    std::vector<double> a(jac, jac + ia[n] - 1);
    std::vector<int> jcopy(ja, ja + ia[n] - 1);  // ILUTP renumbers the columns when it succeeds
    std::vector<int> icopy(ia, ia + n + 1);
    std::vector<int> uptr(n), wi(2 * n), pivperm(2 * n);
    std::vector<double> wv(n);
    int nn = n;
    for (long cap = std::min(2L * std::max(given, 1), bound);; cap = std::min(2 * cap, bound)) {
        std::vector<double> luval(cap);
        std::vector<int> luind(cap);
        int lusize = static_cast<int>(cap);
        int ierr = 0;
        if (pivoting) {
            ILUTP(&nn, a.data(), jcopy.data(), icopy.data(), &fill, &droptol, &pivtol, &nn, luval.data(), luind.data(),
                  uptr.data(), &lusize, wv.data(), wi.data(), pivperm.data(), &ierr);
        } else {
            ILUT(&nn, a.data(), jcopy.data(), icopy.data(), &fill, &droptol, luval.data(), luind.data(), uptr.data(),
                 &lusize, wv.data(), wi.data(), &ierr);
        }
        if (ierr == 0) return luind[n] + 1;
        if ((ierr != -2 && ierr != -3) || cap >= bound) return 0;
    }
}

// Puts back y and y' of the columns g, g+band, ... from the save area.
void RestoreGroup(int neq, int g, int band, const double* jac, double* y, double* yp)
{
    for (int n = g; n <= neq; n += band) {
        y[n - 1] = jac[n - 1];
        yp[n - 1] = jac[neq + n - 1];
    }
}

}  // namespace

extern "C" {

int DaskrResPrec(ZYRSystem* system, double* t, double* y, double* yp, double* /*ccoef*/, double* delta, int* resstat,
                 double* /*rparam*/, int* /*iparam*/)
{
    if (!system || !system->residual) {
        *resstat = -2;
        return 0;
    }
    // A fresh flag word of 1 for every evaluation, not one word kept from call to call: the model
    // writes its answer into the word (2 nothing, 3 or 4 a discontinuity, 6 a time event), and a
    // kept word would hand that answer to the next evaluation as its kind, where it must say 1,
    // an evaluation inside a Jacobian (with 2 the model would take it for the check of an
    // accepted point).
    int flag = 1;
    system->residual(system, *t, y, yp, delta, &flag);
    *resstat = 0;
    return 0;
}

int DJNULLRES(ZYRSystem* /*system*/, double* /*t*/, double* /*y*/, double* /*yp*/, double* /*ccoef*/, double* /*delta*/,
              int* /*resstat*/, double* /*rparam*/, int* /*iparam*/)
{
    return 0;
}

void DJCAL(ZYRSystem* system, int* neq, double* t, double* y, double* yp, double* rbase, int* jaclbw, int* jacubw,
           double* wvec, double* recipwt, DaskrResidualRoutine /*res*/, double* hstep, double* ccoef, int* jacsize,
           double* jac, int* ja, int* ia, double* cooval, int* coocol, int* coorow, int* iparam, double* rparam,
           int* resstat, int* nres, int* pstat)
{
    // The run layer counts the Jacobian evaluation, when it is there.
    if (system && system->integratorServices && system->integratorServices->countJacobianEval)
        system->integratorServices->countJacobianEval(system);
    const int n = *neq;
    const double h = *hstep;
    int next = 1;
    // The band is clamped to the matrix: no entry lies more than n - 1 off the diagonal, and
    // bandwidths near INT_MAX (which the check accepts) would overflow the band's width.
    // A negative bandwidth (the set-up takes the options as given) is clamped to the diagonal:
    // INT_MIN with -1 overflowed the band's width.
    const int lbw = std::clamp(*jaclbw, 0, std::max(n - 1, 0));
    const int ubw = std::clamp(*jacubw, 0, std::max(n - 1, 0));
    const int band = lbw + ubw + 1;
    const int groups = std::min(band, n);
    int selector = 4;
    const double sq = std::sqrt(dmacheps(&selector));
    *pstat = 0;
    *resstat = 0;

    // Column col of the matrix from the residual in wvec after an increment del: its entries
    // within the band go to the coordinate lists. False when they do not fit (then the caller
    // stops); empty is set when the column has no entry.
    auto record = [&](int col, double del, bool& empty) {
        const double delinv = 1.0 / del;
        const int first = std::max(1, col - ubw);
        const int last = std::min(n, col + lbw);
        empty = true;
        for (int i = first; i <= last; ++i) {
            const double q = (wvec[i - 1] - rbase[i - 1]) * delinv;
            if (q == 0.0) continue;
            empty = false;
            if (next > *jacsize) {
                FPrintMessage(stderr, "\nDJCAL -- More storage neeeded for Jacobian\n");
                FPrintMessage(stderr, "\nIncrease LENPFAC\n");
                FPrintMessage(stderr, "\nStorage exceeded at (i,j)=(%d,%d)\n\n", i, col);
                *pstat = 1;
                *resstat = -2;
                return false;
            }
            cooval[next - 1] = q;
            coocol[next - 1] = col;
            coorow[next - 1] = i;
            ++next;
        }
        return true;
    };
    // The residual with y and y' of the listed columns perturbed (each col by its increment);
    // false when the residual asks to stop.
    auto evaluate = [&]() {
        Slot(iparam, RESFLAG) = 1;
        DaskrResPrec(system, t, y, yp, ccoef, wvec, resstat, rparam, iparam);
        Slot(iparam, RESFLAG) = 1;
        if (*resstat < 0) return false;
        *nres += 1;
        return true;
    };

    for (int g = 1; g <= groups; ++g) {
        for (int col = g; col <= n; col += band) {
            jac[col - 1] = y[col - 1];
            jac[n + col - 1] = yp[col - 1];
            const double del = ColumnIncrement(y[col - 1], yp[col - 1], h, recipwt[col - 1], sq);
            y[col - 1] += del;
            yp[col - 1] += *ccoef * del;
        }

        if (!evaluate()) {
            // y and y' are put back before the return: left perturbed, they would hand the solver
            // a corrupted iterate.
            RestoreGroup(n, g, band, jac, y, yp);
            return;
        }

        for (int col = g; col <= n; col += band) {
            y[col - 1] = jac[col - 1];
            yp[col - 1] = jac[n + col - 1];
            const double del = ColumnIncrement(y[col - 1], yp[col - 1], h, recipwt[col - 1], sq);
            bool empty = false;
            if (!record(col, del, empty)) {
                // The columns of this group not yet restored get their values back, so that
                // the solver does not go on from a perturbed y and y'.
                RestoreGroup(n, col + band, band, jac, y, yp);
                return;
            }
            // The saved y of a restored column is free: it marks a column that came out empty.
            jac[col - 1] = empty ? 1.0 : 0.0;
        }

        // A column that came out empty, again on its own with the floored increment, as the
        // direct method's matrix does.
        for (int col = g; col <= n; col += band) {
            if (jac[col - 1] != 1.0) continue;
            const double del = ColumnIncrement(y[col - 1], yp[col - 1], h, recipwt[col - 1], sq);
            const double floor = FlooredIncrement(y[col - 1], yp[col - 1], h, recipwt[col - 1], sq);
            if (!(std::fabs(floor) > std::fabs(del))) continue;
            const double ysave = y[col - 1], ypsave = yp[col - 1];
            y[col - 1] += floor;
            yp[col - 1] += *ccoef * floor;
            const bool evaluated = evaluate();
            y[col - 1] = ysave;
            yp[col - 1] = ypsave;
            bool empty = false;
            if (!evaluated || !record(col, floor, empty)) return;
        }
    }
    int nnz = next - 1;
    COOTOCSR(neq, &nnz, cooval, coorow, coocol, jac, ja, ia);
}

void DJILU(int* neq, int* /*size1*/, int* /*size2*/, double* jac, int* ja, int* ia, int* uptr, double* luval,
           int* luind, double* wv, int* wi, int* lusize, double* droptol, int* lfil, double* pivtol, const char* method,
           int* pivperm, int* pstat)
{
    if (BlankPaddedEqual(method, kNameLength, "ILUT", 4)) {
        ILUT(neq, jac, ja, ia, lfil, droptol, luval, luind, uptr, lusize, wv, wi, pstat);
        if (*pstat == 0) return;
        FPrintMessage(stderr, "\n\nDJILU -- Error return from ILUT:ierr=%d\n\n", *pstat);
    } else if (BlankPaddedEqual(method, kNameLength, "ILUTP", 5)) {
        ILUTP(neq, jac, ja, ia, lfil, droptol, pivtol, neq, luval, luind, uptr, lusize, wv, wi, pivperm, pstat);
        if (*pstat == 0) return;
        FPrintMessage(stderr, "\n\nDJILU -- Error return from ILUTP:ierr=%d\n\n", *pstat);
    } else {
        return;
    }
    const int ierr = *pstat;
    if (ierr > 0) {
        FPrintMessage(stderr, "ierr>0 --> Zero pivot encoutered at step number ierr\n\n");
    } else if (ierr == -1) {
        FPrintMessage(stderr, "ierr=-1 --> Error. input matrix may be wrong.\n");
        FPrintMessage(stderr, "(The elimination process has generated a\n");
        FPrintMessage(stderr, "row in L or U with length > NEQ.\n");
    } else if (ierr == -2 || ierr == -3) {
        FPrintMessage(stderr, ierr == -2 ? "ierr=-2 --> Matrix L overflows.\n" : "ierr=-3 --> Matrix U overflows.\n");
        FPrintMessage(stderr, "Increase value of LENPLUFAC if possible.\n");
        FPrintMessage(stderr, "Otherwhise decrease the value of LFILILUT.\n");
    } else if (ierr == -4) {
        FPrintMessage(stderr, "ierr=-4 --> Illegal value for LFILILUT.\n");
    } else if (ierr == -5) {
        FPrintMessage(stderr, "ierr=-5 --> Zero row encountered.\n");
    }
}

void DJRCM(int* neq, double* jac, int* ja, int* ia, double* copyval, int* copycol, int* copyrow, int* perm, int* qperm,
           int* levels, int* mask)
{
    const int n = *neq;
    CSRCOPY(neq, jac, ja, ia, copyval, copycol, copyrow);
    perm[0] = 0;
    for (int i = 1; i <= n; ++i) mask[i - 1] = 1;
    qperm[0] = 1;
    int one = 1;
    int nlevels = 0;
    LEVELSETS(neq, copycol, copyrow, &one, perm, mask, &one, qperm, levels, &nlevels);
    REVERSEORDER(neq, qperm);
    for (int i = 1; i <= n; ++i) perm[qperm[i - 1] - 1] = i;
    CSRPERMUTE(neq, copyval, copycol, copyrow, jac, ja, ia, perm, perm, &one);
}

void DJRCMIF(int* neq, void* /*ignored1*/, void* /*ignored2*/, void* /*ignored3*/, double* jac, int* ja, int* ia,
             double* copyval, int* copycol, int* copyrow, int* perm, int* qperm, int* levels, int* mask, int* flag)
{
    if (*flag == 1) DJRCM(neq, jac, ja, ia, copyval, copycol, copyrow, perm, qperm, levels, mask);
}

int DJLENPLUFACNEEDED(int* neq, int* iparam)
{
    const int need = Slot(iparam, LUSIZENEED);
    if (need <= 0) return 0;
    const long beyond = static_cast<long>(need) - static_cast<long>(Slot(iparam, LENPFAC)) * *neq;
    return static_cast<int>(std::max(2L, (beyond + *neq - 1) / *neq));
}

void DJCHECK(int* neq, int* lenpwork, int* lenipwork, double* rparam, int* iparam, int* code, int* minpwork,
             int* minipwork)
{
    *code = CheckParameters(rparam, iparam);
    if (*code != 0) return;
    const int n = *neq;
    // An empty system needs no work arrays (the set-up touches nothing for it).
    if (n <= 0) {
        *minpwork = 0;
        *minipwork = 0;
        return;
    }
    // The minima are formed in 64 bits; one beyond an int is returned as INT_MAX, and no array
    // of an int length can hold it.
    const WorkMinima m = MinimumWorkLengths(n, iparam);
    *minpwork = static_cast<int>(std::min<long long>(m.real, INT_MAX));
    if (*lenpwork < m.real) {
        *code = 30;
        return;
    }
    *minipwork = static_cast<int>(std::min<long long>(m.integer, INT_MAX));
    if (*lenipwork < m.integer) *code = 31;
}

void DJSETUP(ZYRSystem* system, int* resstat, int* neq, double* t, double* y, double* yp, double* recipwt,
             double* rbase, double* wvec, double* hstep, double* ccoef, double* pwork, int* ipwork, int* pstat,
             double* rparam, int* iparam)
{
    int nres = 0;
    const int n = *neq;
    // An empty system has no Jacobian to approximate: nothing is touched.
    if (n <= 0) {
        *pstat = 0;
        return;
    }

    // The options are taken as they are (DJCHECK's tests are the caller's to make), with two
    // refusals before anything is written: storage factors below 2 would put the save area of
    // y and y', or the renumbering's level and mask arrays, on top of other work areas; and a
    // method without a factorisation (or outside the method table) would leave the solve
    // nothing to apply, or read past the table.
    int code = 0;
    if (Slot(iparam, LENPFAC) < 2) {
        code = 3;
    } else if (Slot(iparam, LENPLUFAC) < 2) {
        code = 4;
    } else if (!IsOneOf(Slot(iparam, ILUMETH), 1, 2)) {
        code = 5;
    } else {
        // Storage factors whose areas do not fit an int would overflow the positions below; no
        // work array can be that long, so they are refused with the check's length codes.
        const WorkMinima m = MinimumWorkLengths(n, iparam);
        if (m.real > INT_MAX) {
            code = 30;
        } else if (m.integer > INT_MAX) {
            code = 31;
        }
    }
    if (code != 0) {
        if (code >= 30) {
            FPrintMessage(stderr,
                          "\n\nDJSETUP -- The work areas for NEQ=%d, LENPFAC=%d and LENPLUFAC=%d exceed the largest "
                          "work array (DJCHECK code %d)\n\n",
                          n, Slot(iparam, LENPFAC), Slot(iparam, LENPLUFAC), code);
        } else {
            FPrintMessage(stderr, "\n\nDJSETUP -- Illegal preconditioner option (DJCHECK code %d)\n\n", code);
        }
        *pstat = code;
        *resstat = -2;
        return;
    }
    Slot(iparam, LUSIZENEED) = 0;
    int lbw = Slot(iparam, JACLBW);
    int ubw = Slot(iparam, JACUBW);
    const int method = Slot(iparam, ILUMETH);
    int lfil = Slot(iparam, LFILILUT);
    const int rcm = Slot(iparam, RCMREORD);
    const int rowscal = Slot(iparam, ROWSCAL);
    int rownorm = Slot(iparam, ROWNORM);
    const int colscal = Slot(iparam, COLSCAL);
    double droptol = Slot(rparam, ILUDROPTOL);
    double pivtol = Slot(rparam, ILUPIVTOL);
    char methodName[kNameLength];
    std::memcpy(methodName, kMethodNames + (method - 1) * kNameLength, kNameLength);
    const bool pivoting = BlankPaddedEqual(methodName, kNameLength, "ILUTP", 5);

    int jacsize = Slot(iparam, LENPFAC) * n;
    int lusize = jacsize + Slot(iparam, LENPLUFAC) * n;
    const int locrownrm = jacsize + 1;
    const int locluval = jacsize + 1 + (rowscal == 1 ? n : 0);
    const int locwv = locluval + lusize;
    const int locuptr = jacsize + n + 2;
    int* ia = ipwork;
    int* ja = ipwork + n + 1;
    *pstat = 0;

    DJCAL(system, neq, t, y, yp, rbase, &lbw, &ubw, wvec, recipwt, DJNULLRES, hstep, ccoef, &jacsize, pwork, ja, ia,
          pwork + jacsize, &ipwork[locuptr + lusize - 1], &ipwork[locuptr - 1], iparam, rparam, resstat, &nres, pstat);
    if (*resstat < 0 || *pstat != 0) return;
    Slot(iparam, NRESJAC) += nres;

    const int locluind = locuptr + n + 1;
    int locperm = 0;
    int locqperm = 0;
    int locwi = locluind + lusize;
    int loclevels = 0;
    if (rcm != 0) {
        locperm = locluind + lusize;
        locqperm = locperm + n;
        locwi = locqperm + n;
        loclevels = locluind + jacsize;
    }
    const int locpivperm = pivoting ? locwi + 2 * n : locwi;

    int job = 0;
    if (colscal == 1) {
        const double root = std::sqrt(static_cast<double>(n));
        for (int j = 1; j <= n; ++j) wvec[j - 1] = root / recipwt[j - 1];
        CSRSCALECOLS(neq, &job, pwork, ja, ia, wvec, pwork, ja, ia);
    }
    if (rowscal == 1) {
        int ierr = 0;
        CSRNORMALIZEROWS(neq, &job, &rownorm, pwork, ja, ia, &pwork[locrownrm - 1], pwork, ja, ia, &ierr);
        // A row whose norm is so small that its reciprocal is beyond the doubles is refused as a
        // zero row is: its scale could not be carried to the right-hand side of the solve.
        for (int i = 1; ierr == 0 && i <= n; ++i)
            if (!std::isfinite(pwork[locrownrm + i - 2])) ierr = i;
        if (ierr != 0) {
            *pstat = ierr;
            return;
        }
    }
    if (rcm == 1) {
        DJRCM(neq, pwork, ja, ia, &pwork[locluval - 1], &ipwork[locluind - 1], &ipwork[locuptr - 1],
              &ipwork[locperm - 1], &ipwork[locqperm - 1], &ipwork[loclevels - 1], &ipwork[loclevels + n - 1]);
    }
    if (Slot(iparam, JACEXPORT) == 1) {
        if (rowscal == 1) {
            for (int i = 1; i <= n; ++i) rbase[i - 1] *= pwork[locrownrm + i - 2];
        }
        if (rcm != 0) VECPERMUTE(neq, rbase, &ipwork[locperm - 1]);
        *pstat = 1;
        *resstat = -2;
        return;
    }

    DJILU(neq, &jacsize, &jacsize, pwork, ja, ia, &ipwork[locuptr - 1], &pwork[locluval - 1], &ipwork[locluind - 1],
          &pwork[locwv - 1], &ipwork[locwi - 1], &lusize, &droptol, &lfil, &pivtol, methodName, &ipwork[locpivperm - 1],
          pstat);
    if (*pstat == -2 || *pstat == -3) {
        // The factors did not fit: how much they need, and the storage factor that gives it.
        *resstat = -2;
        const int need = FactorStorageNeeded(n, pwork, ja, ia, lfil, droptol, pivtol, pivoting, lusize);
        Slot(iparam, LUSIZENEED) = need;
        if (need > 0) {
            FPrintMessage(stderr,
                          "The incomplete factors need %d entries; LENPFAC*NEQ + LENPLUFAC*NEQ = %d were given.\n",
                          need, lusize);
            FPrintMessage(stderr, "LENPLUFAC must be at least %d with LFILILUT = %d.\n\n",
                          DJLENPLUFACNEEDED(neq, iparam), lfil);
        }
    }

    // The column weights of the scaling, kept where the factorisation's work vector was: the
    // solves undo the scaling the factors were made with. The caller's weights of a later step
    // differ, for an unknown near 0 by large factors (its weight follows |y|), and undoing with
    // them scaled that unknown's component of every solve wrongly until the next set-up.
    if (colscal == 1) {
        const double rroot = 1.0 / std::sqrt(static_cast<double>(n));
        for (int j = 1; j <= n; ++j) pwork[locwv + j - 2] = recipwt[j - 1] * rroot;
    }
    Slot(iparam, LOCLUVAL) = locluval;
    Slot(iparam, LOCUPTR) = locuptr;
    Slot(iparam, LOCLUIND) = locluind;
    Slot(iparam, LOCROWNRM) = locrownrm;
    Slot(iparam, LOCPERM) = locperm;
    Slot(iparam, LOCQPERM) = locqperm;
    Slot(iparam, LOCPIVPERM) = pivoting ? locpivperm : 0;
}

void DJPSOL(int* neq, double* /*t*/, double* /*y*/, double* /*yp*/, double* /*rbase*/, double* wvec, double* /*ccoef*/,
            double* /*colwt*/, double* pwork, int* ipwork, double* rhs, double* /*lintol*/, int* pstat, double* /*rparam*/,
            int* iparam)
{
    const int n = *neq;
    const int method = Slot(iparam, ILUMETH);
    const int rcm = Slot(iparam, RCMREORD);
    // No set-up has written factor positions (the solver calls no set-up when it was told the
    // preconditioner needs none): the vector is left unpreconditioned, rather than solved with
    // whatever the work arrays hold at position 0, which gave wrong answers reported as success.
    if (Slot(iparam, LOCLUVAL) <= 0) {
        *pstat = 0;
        return;
    }
    if (Slot(iparam, ROWSCAL) == 1) {
        const double* rownorm = &pwork[Slot(iparam, LOCROWNRM) - 1];
        for (int i = 1; i <= n; ++i) rhs[i - 1] *= rownorm[i - 1];
    }
    if (method == 1 || method == 2) {
        if (rcm == 1) VECPERMUTE(neq, rhs, &ipwork[Slot(iparam, LOCPERM) - 1]);
        ILUSOLVE(neq, rhs, wvec, &pwork[Slot(iparam, LOCLUVAL) - 1], &ipwork[Slot(iparam, LOCLUIND) - 1],
                 &ipwork[Slot(iparam, LOCUPTR) - 1]);
        // ILUTP's factors solve for the columns in its own numbering: component pivperm(i) of
        // the solution is the i-th solved value.
        if (Slot(iparam, LOCPIVPERM) > 0) VECPERMUTE(neq, wvec, &ipwork[Slot(iparam, LOCPIVPERM) - 1]);
        if (rcm == 1) VECPERMUTE(neq, wvec, &ipwork[Slot(iparam, LOCQPERM) - 1]);
    }
    if (Slot(iparam, COLSCAL) == 1) {
        // The set-up's column weights, behind the factor storage (see DJSETUP).
        const long long lusize = static_cast<long long>(Slot(iparam, LENPFAC) + Slot(iparam, LENPLUFAC)) * n;
        const double* setupwt = &pwork[Slot(iparam, LOCLUVAL) - 1 + lusize];
        for (int i = 1; i <= n; ++i) rhs[i - 1] = wvec[i - 1] / setupwt[i - 1];
    } else {
        for (int i = 1; i <= n; ++i) rhs[i - 1] = wvec[i - 1];
    }
    *pstat = 0;
}

}  // extern "C"
