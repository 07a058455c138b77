// The runtime's defaults for the DAE solver DASKR: InitDaskrOptions fills the preconditioner
// parameters, the INFO options and the work lengths; InitDaskrWork marks differential and
// algebraic equations and completes the work arrays. Positions in the comments count from 1, as
// the solver documents them (INFO(k) is info[k - 1]).
#pragma once

extern "C" {

// ipar: the 11 preconditioner parameters (the array the solver receives holds at least 30);
// rpar: 2 tolerances; info: 20 options; rwork, iwork: the solver's work arrays (RWORK(2),
// RWORK(3), IWORK(27), IWORK(28) are set); lrw, liw: the real and integer work lengths needed.
// The Krylov method with the incomplete-LU preconditioner is chosen (INFO(12) = 1): the lengths
// are the solver's for its Krylov vectors (MAXL = KMP = n, as InitDaskrWork sets them), the
// preconditioner's work and the ID vector. The maximum order comes from the current system's run
// flags (5 without).
void InitDaskrOptions(int* ipar, double* rpar, int* info, double* rwork, int* iwork, int* lrw, int* liw, int n);

// Equation i (0-based) is differential for i < differential, else algebraic where algflags[i]
// is non-zero (algflags may be null: none); the maximum order, the Krylov parameters and the
// initial-condition controls (when INFO(17) > 0) complete the arrays. Uses the values that the
// last InitDaskrOptions kept.
void InitDaskrWork(int* iwork, double* rwork, const int* info, const int* algflags, int n, int differential);

}  // extern "C"
