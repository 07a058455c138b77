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
// Builds the six splines from n points (T, p, rhoL, rhoV); 0, or 2 when a spline fails (no
// message of its own: the caller names the equation of state).
int tpf_sc_build(tpf_satcurve* sc, int n, const double* t, const double* p, const double* rhol, const double* rhov);

double tpf_sc_psat(const tpf_satcurve* sc, double t);
double tpf_sc_dpsat_dt(const tpf_satcurve* sc, double t);
double tpf_sc_rhol_t(const tpf_satcurve* sc, double t);
double tpf_sc_rhov_t(const tpf_satcurve* sc, double t);
double tpf_sc_tsat(const tpf_satcurve* sc, double p);
double tpf_sc_dtsat_dp(const tpf_satcurve* sc, double p);
double tpf_sc_rhol_p(const tpf_satcurve* sc, double p);
double tpf_sc_rhov_p(const tpf_satcurve* sc, double p);

// The saturated volumes and pressure at t read off the curves; above the critical temperature the
// critical pressure, the critical volume as the vapour's and -1 for the liquid's.
void tpf_sc_sat_t(const tpf_satcurve* sc, double t, double* v_vap, double* v_liq, double* psat);
// The saturated volumes and temperature at p; at or above the critical pressure the critical
// temperature, the critical volume as the vapour's and -1 for the liquid's.
void tpf_sc_sat_p(const tpf_satcurve* sc, double p, double* v_vap, double* v_liq, double* tsat);
// tpf_sc_sat_p, returning dpsat/dT at the saturation temperature (0 at or above the critical pressure).
double tpf_sc_sat_p_v(const tpf_satcurve* sc, double p, double* v_vap, double* v_liq, double* tsat);
// The same with densities (the liquid's -1 at or above the critical pressure).
double tpf_sc_sat_p_rho(const tpf_satcurve* sc, double p, double* rho_vap, double* rho_liq, double* tsat);
// The saturation pressure at t below the critical temperature, refined so that the curves' Tsat
// gives t back (the critical pressure above it); 1 when the volume v lies between the saturated
// volumes at that pressure (a two-phase state), else 0.
int tpf_sc_p2ph(const tpf_satcurve* sc, double v, double t, double* psat);

}  // extern "C"
