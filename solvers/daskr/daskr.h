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
// restart counters, the counts of the call); it is made for the call's NEQ, re-made when NEQ
// changes and emptied when the run ends. The switch that makes the finite-difference matrix take
// its columns from the whole residual lives for the process: once on (a matrix of NEQ <= 3, or
// whole-model Jacobians asked for), it stays on.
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
    DASKR_WRONG_METHOD = -15,             // a nonlinear solver was called for the other method's systems
                                          // (NTYPE); the driver never does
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
void DDAWTS(int* neq, int* iwt, double* rtol, double* atol, double* y, double* wt);
// ier = 1-based index of the first wt(i) <= 0 or NaN; when none, wt(i) = 1/wt(i) and ier = 0.
void DINVWT(int* neq, double* wt, int* ier);
// iret = 1-based index of the first y(i) breaking its constraint code, 0 when none.
void DCNST0(int* neq, double* y, int* icnstr, int* iret);
// Y and Y' at XOUT from the modified divided differences PHI (NEQ rows) of orders up to KOLD, with
// PSI the step history; X is the time of the last step (the interpolation of the DASSL family).
void DDATRP(double* x, double* xout, double* yout, double* ypout, int* neq, int* kold, double* phi, double* psi);

// The routines of the step, the corrector and the initial-condition calculation, with their
// published argument lists (the system record first; the residual is always DaskrRes). Arrays
// are the published ones from their element 1: ALPHA ... SIGMA of the step, the history PHI
// (NEQ rows), WM the matrix or Krylov work and IWM the integer work IWORK (its positions as
// DASKR lays them out: the matrix type, band, counters, Krylov parameters, pivots or the
// preconditioner's work).

// The nonlinear solver of a step (DNEDD or DNEDK): IERNLS 0, 1 recoverable failure, -1 not.
// NTYPE names the method whose systems the caller hands over (0 direct, 1 Krylov).
typedef void (*DaskrNlsFunc)(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac,
                             DaskrPsolFunc psol, double* h, double* wt, int* jstart, int* idid, double* rpar,
                             int* ipar, double* phi, double* gamma, double* savr, double* delta, double* e,
                             double* wm, int* iwm, double* cj, double* cjold, double* cjlast, double* s,
                             double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* jcalc,
                             int* jflg, int* kp1, int* nonneg, int* ntype, int* iernls);
void DNEDD(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac, DaskrPsolFunc psol,
           double* h, double* wt, int* jstart, int* idid, double* rpar, int* ipar, double* phi, double* gamma,
           double* savr, double* delta, double* e, double* wm, int* iwm, double* cj, double* cjold, double* cjlast,
           double* s, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* jcalc, int* jflg,
           int* kp1, int* nonneg, int* ntype, int* iernls);
void DNEDK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac, DaskrPsolFunc psol,
           double* h, double* wt, int* jstart, int* idid, double* rpar, int* ipar, double* phi, double* gamma,
           double* savr, double* delta, double* e, double* wm, int* iwm, double* cj, double* cjold, double* cjlast,
           double* s, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* jcalc, int* jflg,
           int* kp1, int* nonneg, int* ntype, int* iernls);
// Newton iterations of the corrector: IERNEW 0 converged, 1 recoverable failure, -1 not.
void DNSD(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrPsolFunc psol, double* wt,
          double* rpar, int* ipar, double* savr, double* delta, double* e, double* wm, int* iwm, double* cj,
          double* sqrtn, double* rsqrtn, double* eplin, double* epcon, double* s, double* confac, double* tolnew,
          int* muldel, int* maxit, int* ires, int* idum, int* iernew);
void DNSK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrPsolFunc psol, double* wt,
          double* rpar, int* ipar, double* savr, double* delta, double* e, double* wm, int* iwm, double* cj,
          double* sqrtn, double* rsqrtn, double* eplin, double* epcon, double* s, double* confac, double* tolnew,
          int* muldel, int* maxit, int* ires, int* iersl, int* iernew);
// The iteration matrix dF/dY + CJ dF/dY' formed (IWM(4) says how) and factored; IER 0 or the
// first zero pivot.
void DMATD(ZYRSystem* system, int* neq, double* x, double* y, double* yprime, double* delta, double* cj, double* h,
           int* ier, double* wt, double* e, double* wm, int* iwm, int* ires, double* uround, DaskrJacFunc jac,
           double* rpar, int* ipar);
// DELTA replaced by the solution with the factors of DMATD.
void DSLVD(int* neq, double* delta, double* wm, int* iwm);
// X (in: the right-hand side) replaced by the approximate solution with the iteration matrix,
// by restarted, left-preconditioned GMRES; IERSL 0, 1 not converged, -1 preconditioner failure.
void DSLVK(ZYRSystem* system, int* neq, double* y, double* tn, double* yprime, double* savr, double* x, double* ewt,
           double* wm, int* iwm, int* ires, DaskrPsolFunc psol, int* iersl, double* cj, double* eplin, double* sqrtn,
           double* rsqrtn, double* rhok, double* rpar, int* ipar);
// One pass of scaled preconditioned GMRES (IFLAG 0 converged, 1 progress, 2 none, -1 and 3
// preconditioner failures), and the Jacobian-vector product by a difference quotient.
void DSPIGM(ZYRSystem* system, int* neq, double* tn, double* y, double* yprime, double* savr, double* r, double* wght,
            int* maxl, int* maxlp1, int* kmp, double* eplin, double* cj, int* ires, int* nre, DaskrPsolFunc psol,
            int* npsl, double* z, double* v, double* hes, double* q, int* lgmr, double* wp, int* iwp, double* wk,
            double* dl, double* rhok, int* iflag, int* irst, int* nrsts, double* rpar, int* ipar);
void DATV(ZYRSystem* system, int* neq, double* y, double* tn, double* yprime, double* savr, double* v, double* wght,
          double* yptem, int* ires, DaskrPsolFunc psol, double* z, double* vtem, double* wp, int* iwp, double* cj,
          double* eplin, int* ier, int* nre, int* npsl, double* rpar, int* ipar);
// One step, with this system's extras after the published list: the pending discontinuity time
// (in/out), the step statistics, TOUT and the point before a located discontinuity.
void DDSTP(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, DaskrJacFunc jac, DaskrPsolFunc psol,
           double* h, double* wt, double* vt, int* jstart, int* idid, double* rpar, int* ipar, double* phi,
           double* savr, double* delta, double* e, double* wm, int* iwm, double* alpha, double* beta, double* gamma,
           double* psi, double* sigma, double* cj, double* cjold, double* hold, double* s, double* hmin,
           double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, int* iphase, int* jcalc,
           int* jflg, int* k, int* kold, int* ns, int* nonneg, int* ntype, DaskrNlsFunc nls, double* tdisc,
           double* hminused, double* hmaxused, int64_t* ordercount, double* tout, double* tleft, double* yleft,
           double* ypleft);

// The initial-condition calculation. NLSIC is DDASID (direct) or DDASIK (Krylov); IDID 1 or -12.
typedef void (*DaskrNlsicFunc)(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id,
                               DaskrJacFunc jac, DaskrPsolFunc psol, double* h, double* tscale, double* wt,
                               int* jskip, double* rpar, int* ipar, double* savr, double* delta, double* r,
                               double* yic, double* ypic, double* pwk, double* wm, int* iwm, double* cj,
                               double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon,
                               double* ratemx, double* stptol, int* jflg, int* icnflg, int* icnstr, int* iernls);
void DDASIC(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* nic, int* idid, double* rpar, int* ipar,
            double* phi, double* savr, double* delta, double* e, double* yic, double* ypic, double* pwk, double* wm,
            int* iwm, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epconi, double* stptol,
            int* jflg, int* icnflg, int* icnstr, DaskrNlsicFunc nlsic);
void DDASID(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* jskip, double* rpar, int* ipar,
            double* savr, double* delta, double* r, double* yic, double* ypic, double* pwk, double* wm, int* iwm,
            double* cj, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, double* ratemx,
            double* stptol, int* jflg, int* icnflg, int* icnstr, int* iernls);
void DDASIK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrJacFunc jac,
            DaskrPsolFunc psol, double* h, double* tscale, double* wt, int* jskip, double* rpar, int* ipar,
            double* savr, double* delta, double* r, double* yic, double* ypic, double* pwk, double* wm, int* iwm,
            double* cj, double* uround, double* epli, double* sqrtn, double* rsqrtn, double* epcon, double* ratemx,
            double* stptol, int* jflg, int* icnflg, int* icnstr, int* iernls);
// The Newton iterations of the calculation (IERNEW 0 converged, 1 slow progress, 2 none, 3 a
// failed line search or linear solve, -1 unrecoverable), their line searches along P (IRET 0
// accepted, 1 no acceptable step, 2 residual or preconditioner error) and the norms of P^-1 F
// (DFNRMD with the factors of DMATD, DFNRMK with PSOL; IRIN 1: F already in SAVR).
void DNSID(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, double* wt,
           double* rpar, int* ipar, double* delta, double* r, double* yic, double* ypic, double* wm, int* iwm,
           double* cj, double* tscale, double* epcon, double* ratemx, int* maxit, double* stptol, int* icnflg,
           int* icnstr, int* iernew);
void DLINSD(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* cj, double* tscale, double* p,
            double* pnrm, double* wt, int* lsoff, double* stptol, int* iret, int* ires, double* wm, int* iwm,
            double* fnrm, int* icopt, int* id, double* r, double* ynew, double* ypnew, int* icnflg, int* icnstr,
            double* rlx, double* rpar, int* ipar);
void DFNRMD(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* r, double* cj, double* tscale,
            double* wt, int* ires, double* fnorm, double* wm, int* iwm, double* rpar, int* ipar);
void DNSIK(ZYRSystem* system, double* x, double* y, double* yprime, int* neq, int* icopt, int* id, DaskrPsolFunc psol,
           double* wt, double* rpar, int* ipar, double* savr, double* delta, double* r, double* yic, double* ypic,
           double* pwk, double* wm, int* iwm, double* cj, double* tscale, double* sqrtn, double* rsqrtn,
           double* eplin, double* epcon, double* ratemx, int* maxit, double* stptol, int* icnflg, int* icnstr,
           int* iernew);
void DLINSK(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* savr, double* cj,
            double* tscale, double* p, double* pnrm, double* wt, double* sqrtn, double* rsqrtn, int* lsoff,
            double* stptol, int* iret, int* ires, DaskrPsolFunc psol, double* wm, int* iwm, double* rhok,
            double* fnrm, int* icopt, int* id, double* wp, int* iwp, double* r, double* eplin, double* ynew,
            double* ypnew, double* pwk, int* icnflg, int* icnstr, double* rlx, double* rpar, int* ipar);
void DFNRMK(ZYRSystem* system, int* neq, double* y, double* t, double* yprime, double* savr, double* r, double* cj,
            double* tscale, double* wt, double* sqrtn, double* rsqrtn, int* ires, DaskrPsolFunc psol, int* irin,
            int* ier, double* fnorm, double* eplin, double* wp, int* iwp, double* pwk, double* rpar, int* ipar);
// The new iterate at step length RL along P (ICOPT 1: algebraic Y and differential Y'; 2: Y).
void DYYPNW(int* neq, double* y, double* yprime, double* cj, double* rl, double* p, int* icopt, int* id, double* ynew,
            double* ypnew);
// IRET 1 when YNEW breaks a constraint (TAU scaled by 0.6) or moves a constrained component by a
// relative RLX or more (TAU scaled to keep it below RLX); IVAR the component.
void DCNSTR(int* neq, double* y, double* ynew, int* icnstr, double* tau, double* rlx, int* iret, int* ivar);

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
