// The incomplete-LU preconditioner of the Krylov method of the DAE solver.
//
// DJSETUP approximates the iteration matrix G = dF/dy + ccoef dF/dy' of the residual F by
// grouped finite differences in compressed sparse rows (DJCAL), scales its columns and rows,
// renumbers it by a reversed breadth-first ordering (DJRCM) and factors it with ILUT or ILUTP
// (DJILU); DJPSOL applies scalings, renumberings and factors to a vector. All storage is the two
// work arrays PWORK and IPWORK; the options come from IPARAM (30 ints) and RPARAM (4 doubles),
// and the positions of the factors go back to IPARAM slots 21 to 27. Every argument is passed
// by reference and every position counts from 1.
//
// IPARAM slots: 1 JACLBW, 2 JACUBW (bandwidths >= 1), 3 LENPFAC (>= 2), 4 LENPLUFAC (>= 2),
// 5 ILUMETH (1 ILUT, 2 ILUTP), 6 LFILILUT (>= 0), 7 RCMREORD, 8 ROWSCAL, 9 ROWNORM (0..2),
// 10 JACEXPORT, 11 COLSCAL (each 0 or 1), 20 the residual flag word, 21 LOCLUVAL, 22 LOCUPTR,
// 23 LOCLUIND, 24 LOCROWNRM, 25 LOCPERM, 26 LOCQPERM (0 without renumbering), 27 LOCPIVPERM
// (position of ILUTP's column renumbering, 0 for ILUT), 28 LUSIZENEED (written by every set-up
// that gets past its option check: the factor storage that the factors needed when they did not
// fit, 0 otherwise), 29 JACUNIT (> 0 with JACEXPORT = 1),
// 30 NRESJAC (residual evaluations made by DJCAL, running count). RPARAM: 1 ILUDROPTOL (>= 0),
// 2 ILUPIVTOL (>= 0 for ILUTP).
#pragma once

#include "core/zyr_system.h"

extern "C" {

// The solver's residual routine: (system, t, y, y', ccoef, delta, resstat, RPARAM, IPARAM).
typedef int (*DaskrResidualRoutine)(ZYRSystem* system, double* t, double* y, double* yp, double* ccoef, double* delta,
                                    int* resstat, double* rparam, int* iparam);

// The residual F(t, y, y') into delta through the system's residual slot, with a flag word of
// its own set to 1 before the call; resstat 0 (-2 when the system has no residual routine).
// Returns 0.
int DaskrResPrec(ZYRSystem* system, double* t, double* y, double* yp, double* ccoef, double* delta, int* resstat,
                 double* rparam, int* iparam);

// A residual routine that does nothing; returns 0.
int DJNULLRES(ZYRSystem* system, double* t, double* y, double* yp, double* ccoef, double* delta, int* resstat,
              double* rparam, int* iparam);

// Builds the preconditioner with the options as given (DJCHECK's tests are not made: a
// negative LFILILUT, for one, reaches the factorisation, which gives pstat -4). pstat 0 on
// success; resstat -2 asks the solver to stop (LENPFAC or LENPLUFAC below 2 or a method other
// than ILUT and ILUTP, refused before anything is written; storage exhausted, factor overflow,
// Jacobian export). On a factor overflow the
// set-up measures the storage the factors need (slot 28) and says it, with the LENPLUFAC that
// gives it.
void DJSETUP(ZYRSystem* system, int* resstat, int* neq, double* t, double* y, double* yp, double* recipwt,
             double* rbase, double* wvec, double* hstep, double* ccoef, double* pwork, int* ipwork, int* pstat,
             double* rparam, int* iparam);

// Replaces rhs by the preconditioned vector; pstat 0. With COLSCAL = 1 the result is divided by
// the column weights recipwt / sqrt(n) of the set-up that made the factors (kept in PWORK after
// the factors), not by colwt: weights change from step to step, and an unknown near 0 changes
// its weight by large factors. colwt is not read.
// Without factors (IPARAM slot 21 not positive: no set-up has reached the factorisation since
// the slots were cleared) rhs is left as it is.
void DJPSOL(int* neq, double* t, double* y, double* yp, double* rbase, double* wvec, double* ccoef, double* colwt,
            double* pwork, int* ipwork, double* rhs, double* lintol, int* pstat, double* rparam, int* iparam);

// Finite-difference Jacobian of the given band in compressed sparse rows (jac, ja, ia); res is
// not called. pstat 1 and resstat -2 when more than jacsize entries are nonzero.
void DJCAL(ZYRSystem* system, int* neq, double* t, double* y, double* yp, double* rbase, int* jaclbw, int* jacubw,
           double* wvec, double* recipwt, DaskrResidualRoutine res, double* hstep, double* ccoef, int* jacsize,
           double* jac, int* ja, int* ia, double* cooval, int* coocol, int* coorow, int* iparam, double* rparam,
           int* resstat, int* nres, int* pstat);

// Runs the factorisation named by method (8 characters, blank-padded: "ILUT" or "ILUTP"); pstat
// its status (any other name does nothing).
void DJILU(int* neq, int* size1, int* size2, double* jac, int* ja, int* ia, int* uptr, double* luval, int* luind,
           double* wv, int* wi, int* lusize, double* droptol, int* lfil, double* pivtol, const char* method,
           int* pivperm, int* pstat);

// Renumbers the matrix in place by the reversed breadth-first order from node 1.
void DJRCM(int* neq, double* jac, int* ja, int* ia, double* copyval, int* copycol, int* copyrow, int* perm, int* qperm,
           int* levels, int* mask);

// DJRCM when flag is 1.
void DJRCMIF(int* neq, void* ignored1, void* ignored2, void* ignored3, double* jac, int* ja, int* ia, double* copyval,
             int* copycol, int* copyrow, int* perm, int* qperm, int* levels, int* mask, int* flag);

// The smallest LENPLUFAC with which the factors of the last set-up fit, from IPARAM slot 28
// (at least 2, the smallest value allowed); 0 when that set-up's factors fitted.
int DJLENPLUFACNEEDED(int* neq, int* iparam);

// Validates the options and the work lengths: code 0, or the first failing test (1..12, 21, 22
// for the parameters, 30 PWORK too short, 31 IPWORK too short), with the minimum lengths.
void DJCHECK(int* neq, int* lenpwork, int* lenipwork, double* rparam, int* iparam, int* code, int* minpwork,
             int* minipwork);

}  // extern "C"
