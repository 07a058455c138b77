// Saturation curves of MBWR and Peng-Robinson fluids (one curve: bubble and dew lines
// coincide), kept as one-axis cubic splines built once at set-up, and their evaluators.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// A record with -10 in every field; FatalAllocError on allocation failure.
tpf_satcurve* tpf_satcurve_new(void);
// One spline of n points (coefficient method 2, boundary codes 1, extrapolation mode 1 at both
// ends); a negative handle after "\nError when building '%s' cubic spline!\n".
int tpf_spline_1d(int n, const double* x, const double* y, const char* label);
// Builds the six splines from n points (T, p, rhoL, rhoV); 0, or 2 when a spline fails.
int tpf_sc_build(tpf_satcurve* sc, int n, const double* t, const double* p, const double* rhol, const double* rhov);

double tpf_sc_psat(const tpf_satcurve* sc, double t);
double tpf_sc_dpsat_dt(const tpf_satcurve* sc, double t);
double tpf_sc_rhol_t(const tpf_satcurve* sc, double t);
double tpf_sc_rhov_t(const tpf_satcurve* sc, double t);
double tpf_sc_tsat(const tpf_satcurve* sc, double p);
double tpf_sc_dtsat_dp(const tpf_satcurve* sc, double p);
double tpf_sc_rhol_p(const tpf_satcurve* sc, double p);
double tpf_sc_rhov_p(const tpf_satcurve* sc, double p);

}  // extern "C"
