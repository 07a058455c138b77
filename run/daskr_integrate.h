// DaskrIntegrate: a whole DAE integration of the current model from t0 to tend in one call, with
// DASKR (iterative choice) or DASSL, consistent initial values, outputs at the communication
// times, restarts after discontinuities and the listed and automatic linear analysis.
#pragma once

#include "core/zyr_system.h"

extern "C" {

// Returns 1 when the last integrator status is not negative, else 0 (also, with a message, when
// the span from t0 to tend is not finite or a stabilizing start found no steady state, which
// writes no record). nExplicit leading equations
// are differential; stateFlags (n, may be null) mark further algebraic equations. iwork (liw
// ints, may be null) receives the integer work of the direct method at the end. Arguments named
// unused* are not read; uround is the tolerance of the print-time adjustment and is handed to
// the consistent start with rtol, atol, option18 and option20.
int DaskrIntegrate(ZYRSystem* system, int nExplicit, double t0, double tend, double unused5, double* y, double* yprime,
                   double hmax, int n, int* iwork, double uround, double* rtol, double* atol, int outputAtDiscontinuity,
                   int liw, int lrw, int unused17, int option18, int messageMode, int option20, int* stateFlags);

// The root function that DaskrIntegrate hands to DASKR (no root functions); returns 0.
int DaskrNoRoots(int* neq, double* t, double* y, double* yprime, int* nrt, double* rval, double* rpar, int* ipar);

}  // extern "C"
