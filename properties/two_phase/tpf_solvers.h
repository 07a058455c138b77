// Inverse state routines of the two-phase library: specific volume at (p, T) with and without
// phase tracking, temperature at (p, rho), pressure at (v, T) with the saturation pressure
// inside the dome, and the (p, h) and (p, s) flashes. Arguments by pointer, the fluid number
// last; fluids of an EoS kind without a built back-end get 0 in every output.
//
// Caller-owned memory (the routines keep no state of their own; the first call of a run does
// not read any of it, so the caller may leave it uninitialised):
//   tpf_flash_cache  double[4]: v, T, p, h of the last converged (p, h) flash (s in place of h
//                    for the (p, s) flashes); Newton start and exact-match shortcut.
//   tpf_flash_start  double[2]: v, T, the Newton start of the perturbation-aware flashes while a
//                    Jacobian or linearization perturbation runs.
//   status           int[2]: [0] 1 when the previous call ran inside a perturbation, [1] 1 when the
//                previous result was NaN (the next call then restarts).
//   phase flag       int (in/out) of tpf_v_pt_: -1 no tracking, 0 liquid side, 1 vapour side.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// The caches as parameters are pointers to their first elements, as the callers pass them.
typedef double tpf_flash_cache[4];
typedef double tpf_flash_start[2];

// The volume at (p, T), following the side of the saturation curve in *phase; *crossed is 1 when
// this call printed the crossing warning. NaN for a p or T that is not positive and finite, and
// below a blend's lowest temperature where its equation has no state at (p, T).
double tpf_v_pt_(double* p, double* t, int* phase, int* crossed, int* fluid);
double tpf_v_pt1_(double* p, double* t, int* count, int* fluid);
// The volume at (p, T) of a Helmholtz fluid by a damped second-order Newton iteration on the
// density, started beside the saturated density of the side of T (at most 51 passes, counted in
// *count); 0 for other kinds.
double tpf_v_pt_hm(tpf_fluid* f, double p, double t, int* count);
// T at (p, rho): the saturation temperature inside the dome; mode 1 starts from *t_start,
// another mode from Tsat(p). *count is set to 0. NaN where (p, rho) is no state: a root on the
// equation's unstable branch, or a mixture's state below its lowest temperature.
double tpf_t_prho_(double* p, double* rho, double* t_start, int* mode, int* count, int* fluid);
double tpf_t_prho(tpf_fluid* f, double p, double rho, double t_start);
// 1 when a single-phase temperature t is the state of (p, rho): on a falling isotherm (dpdv, the
// equation's dp/dv there, negative) and the equation's pressure at (rho, t) that of the request (a
// correction of at most 1e-5 t by dpdt, or 1e-6 of p); 0 otherwise.
int tpf_single_phase_state(tpf_fluid* f, double p, double rho, double t, double dpdt, double dpdv);
// The temperature of a density at an end of a blend's two-phase line at p (its bubble or dew
// state, within 1e-6), NaN for any other density and for a fluid without constituents.
double tpf_line_end_t(tpf_fluid* f, double p, double rho);
double tpf_p2ph_vt_(double* psat, double* v, double* t, int* fluid);

void tpf_flash_ph_(double* p, double* h, double* v, double* t, tpf_flash_cache cache, int* fluid);
void tpf_flash_ps_(double* p, double* s, double* v, double* t, tpf_flash_cache cache, int* fluid);
void tpf_flash_ph_jac_(double* p, double* h, double* v, double* t, tpf_flash_cache cache, tpf_flash_start start,
                       int* fluid, int* status);
void tpf_flash_ps_jac_(double* p, double* s, double* v, double* t, tpf_flash_cache cache, tpf_flash_start start,
                       int* fluid, int* status);

}  // extern "C"
