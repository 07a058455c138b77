// DASKR: variable-order, variable-step BDF integration of an implicit system F(t, y, y') = 0 with
// a direct (dense or banded finite-difference matrix) or a Krylov (preconditioned GMRES) solution
// of the corrector, consistent initial conditions and root finding, after the published DDASKR
// in its algorithms, argument order, INFO options, IDID codes and work-array layout.
//
// This system's changes: the residual is the system record's ResidualFunc (through DaskrRes,
// with the in/out flag in IPAR(20), IRES always 0); accepted points are checked for model
// discontinuities and time events, which are located and returned with IDID = 4 (a discontinuity
// beyond TOUT is held back and delivered by a later call whose TOUT reaches it, also with
// INFO(1) = 1; the held-back mark has its own storage and is cleared on delivery); statistics of
// accepted steps; real-time pacing; the system's messages; the ILU preconditioner of the sparse
// kit (DJSETUP, DJPSOL) as the Krylov method's preconditioner; the smallest step of the shared
// DAE rule (DaeSmallestStep, which lets the first steps of a long first call shrink); a
// finite-difference matrix column that comes out exactly zero is formed again with a floored
// increment (daskr_direct.cpp).
//
// IDID 4 has a second published meaning: the initial-condition calculation is done and INFO(14)
// = 1 asked to return there. The DAE run drivers never set INFO(14), so for them IDID 4 always
// means a located discontinuity.
//
// INFO(k), IWORK(k) and RWORK(k) count from 1 as the published solver documents them: INFO(k) is
// info[k - 1]. IPAR must hold at least 21 ints (IPAR(20) the residual flag, IPAR(21) the column
// perturbed by the direct method); with the Krylov method the 30 ints of the preconditioner
// (solvers/sparse/ilu_precond.h) and RPAR its 4 doubles.
//
// The solver keeps one integration record for the process (the pending discontinuity, the
// restart counters, the whole-residual switch of the matrix, the counts of the call); it is made
// for the call's NEQ, re-made when NEQ changes and emptied when the run ends.
#pragma once

#include <cstdint>

#include "core/zyr_system.h"

extern "C" {

// User Jacobian of the direct method (INFO(5) = 1): PD = dF/dY + CJ dF/dY'.
typedef void (*DaskrJacFunc)(double* t, double* y, double* yprime, double* pd, double* cj, double* rpar, int* ipar);
// Preconditioner solve with the published 15-argument interface (DJPSOL has it).
typedef void (*DaskrPsolFunc)(int* neq, double* t, double* y, double* yprime, double* savr, double* wk, double* cj,
                              double* wght, double* wp, int* iwp, double* b, double* eplin, int* ier, double* rpar,
                              int* ipar);
// Root functions R(T, Y, Y') into rval (nrt values).
typedef int (*DaskrRootFunc)(int* neq, double* t, double* y, double* yprime, int* nrt, double* rval, double* rpar,
                             int* ipar);

// IDID values: how a call ended.
enum {
    DASKR_STEP = 1,                       // one step taken (INFO(3) = 1), TOUT not reached yet
    DASKR_AT_TSTOP = 2,                   // T is TSTOP (INFO(4) = 1)
    DASKR_AT_TOUT = 3,                    // T is TOUT, Y and Y' interpolated there
    DASKR_DISCONTINUITY = 4,              // a located discontinuity (with INFO(14) = 1: initial conditions done)
    DASKR_ROOT = 5,                       // a root function is zero at T; JROOT says which and in which direction
    DASKR_TOO_MANY_STEPS = -1,            // DASKR_MAX_STEPS_PER_CALL steps taken without reaching TOUT
    DASKR_TOO_ACCURATE = -2,              // tolerances too small for the machine precision; RTOL, ATOL raised
    DASKR_BAD_WEIGHT = -3,                // an error weight is not positive: a NaN in Y, or a zero Y with ATOL 0
    DASKR_PRECONDITIONER_FAILED = -5,     // the preconditioner set-up failed repeatedly (Krylov method)
    DASKR_ERROR_TEST_FAILED = -6,         // the error test failed repeatedly on the last step
    DASKR_CORRECTOR_FAILED = -7,          // the corrector failed to converge repeatedly
    DASKR_SINGULAR = -8,                  // the iteration matrix is repeatedly singular (direct method)
    DASKR_CORRECTOR_AND_ERROR_TEST = -9,  // the corrector failed to converge and the error test failed repeatedly
    DASKR_ILLEGAL_STATE = -10,            // the corrector failed because the residual found an illegal Y (IRES -1)
    DASKR_UNRECOVERABLE = -11,            // the residual reported an unrecoverable error (IRES -2), or the
                                          // preconditioner set-up stopped the run (its storage ran out:
                                          // with the factors' need in IPAR(28) the message says how much)
    DASKR_NO_INITIAL_CONDITION = -12,     // the initial-condition calculation failed
    DASKR_PRECONDITIONER_SOLVE = -13,     // the preconditioner solve (PSOL) failed unrecoverably
    DASKR_KRYLOV_FAILED = -14,            // the Krylov linear iteration failed to converge
    DASKR_ILLEGAL_INPUT = -33,            // an input was refused (its message says which); INFO(1) becomes -1
};

// The per-call step limit (the count its message names).
enum { DASKR_MAX_STEPS_PER_CALL = 500000 };

// One call: advances from *t towards *tout. jac: the user Jacobian of the direct method (only
// with INFO(5) = 1; may be null otherwise); psol: the preconditioner solve used by the Krylov
// initial-condition calculation; rt, nrt, jroot: root functions (nrt may be 0, rt then null).
// hminused, hmaxused, ordercount: running statistics of accepted steps (entry k - 1 counts
// order k). On IDID = 4, *t is just past the discontinuity and tleft, yleft, ypleft hold the
// last point before it.
void DASKR(ZYRSystem* system, int* neq, double* t, double* y, double* yprime, double* tout, int* info, double* rtol,
           double* atol, int* idid, double* rwork, int* lrw, int* iwork, int* liw, double* rpar, int* ipar,
           DaskrJacFunc jac, DaskrPsolFunc psol, DaskrRootFunc rt, int* nrt, int* jroot, double* hminused,
           double* hmaxused, int64_t* ordercount, double* tleft, double* yleft, double* ypleft);

// Residual adapter: the system's ResidualFunc(system, T, Y, YPRIME, DELTA, &IPAR(20)); IRES 0.
int DaskrRes(ZYRSystem* system, double* t, double* y, double* yprime, double* cj, double* delta, int* ires,
             double* rpar, int* ipar);

// Weighted RMS norm with inverted weights rwt.
double DDWNRM(int* neq, double* v, double* rwt, double* rpar, int* ipar);
// wt(i) = rtol |y(i)| + atol (vectors when iwt = 1).
void DDAWTS(int* neq, int* iwt, double* rtol, double* atol, double* y, double* wt, double* rpar, int* ipar);
// ier = 1-based index of the first wt(i) <= 0; when none, wt(i) = 1/wt(i) and ier = 0.
void DINVWT(int* neq, double* wt, int* ier);
// iret = 1-based index of the first y(i) breaking its constraint code, 0 when none.
void DCNST0(int* neq, double* y, int* icnstr, int* iret);
// Y and Y' at XOUT from the modified divided differences PHI (NEQ rows) of orders up to KOLD, with
// PSI the step history; X is the time of the last step (the interpolation of the DASSL family).
void DDATRP(double* x, double* xout, double* yout, double* ypout, int* neq, int* kold, double* phi, double* psi);

// Root finding (see daskr_roots.cpp). DRCHEK's JOB: the roots at the start of the integration,
// on a continuation call (at the root returned last and in the steps taken since), or in the
// step just taken.
enum { DASKR_ROOTS_AT_START = 1, DASKR_ROOTS_ON_CONTINUATION = 2, DASKR_ROOTS_AFTER_STEP = 3 };
void DRCHEK(int* job, DaskrRootFunc rt, int* nrt, int* neq, double* tn, double* tout, double* y, double* yp,
            double* phi, double* psi, int* kold, double* r0, double* r1, double* rx, int* jroot, int* irt,
            double* uround, int* info3, double* rwork, int* iwork, double* rpar, int* ipar);
void DROOTS(int* nrt, double* hmin, int* jflag, double* x0, double* x1, double* r0, double* r1, double* rx, double* x,
            int* jroot);

// Krylov kernels (see daskr_krylov.cpp); matrices by columns with leading dimension ldhes/lda.
void DORTH(double* vnew, double* v, double* hes, int* n, int* ll, int* ldhes, int* kmp, double* snormw);
void DHEQR(double* a, int* lda, int* n, double* q, int* info, int* ijob);
void DHELS(double* a, int* lda, int* n, double* q, double* b);

}  // extern "C"

namespace zyr::solvers::daskr {

// The work lengths that the Krylov method (INFO(12) = 1) needs, as the first call checks them:
// real 60 + 3 NRT + NEQ (MXORD + 5) + LENWM with the Krylov vectors and the preconditioner's work
// LENWM = NEQ (MAXL + 3 + min(1, MAXL - KMP)) + MAXL (MAXL + 3) + 1 + LENWP, plus NEQ with
// INFO(16); integer 40 + LENIWP, plus NEQ for the constraint codes (INFO(10) 1 or 3) and NEQ for
// the ID vector (INFO(11) = 1 or INFO(16) = 1). krylov is LENWM - LENWP (IWORK(22)).
struct KrylovWorkLengths {
    long real;
    long integer;
    long krylov;
};
KrylovWorkLengths KrylovLengths(int neq, int mxord, int nrt, int maxl, int kmp, int lenwp, int leniwp,
                                const int* info);

}  // namespace zyr::solvers::daskr
