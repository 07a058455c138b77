// Saturation queries and state solvers of a fluid chosen by its EoS kind (MBWR, Helmholtz
// energy, Peng-Robinson, mixture), in the conventions of the entry points by fluid number: the vapour
// value before the liquid one, -1 in the liquid slot above the critical point (also after
// inversion), Helmholtz densities inverted where volumes are asked and MBWR/Peng-Robinson
// volumes inverted where densities are asked. A kind without a back-end writes 0 to every
// output and returns 0.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// Saturation at p; the result is dp_sat/dT (0 above the critical point).
double tpf_back_sat_p_v(tpf_fluid* f, double p, double* v_v, double* v_l, double* tsat);
double tpf_back_sat_p_rho(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* tsat);
// Saturation at T from the curves alone; for fluids with constituents x, the vapour mass
// fraction, chooses the bubble point (x <= 0), the dew point (x >= 1) or the two-phase line.
void tpf_back_sat_tx_rho(tpf_fluid* f, double t, double x, double* rho_v, double* rho_l, double* psat);
// Saturation at T with the phase equilibrium of the equation where the back-end solves it.
void tpf_back_sat_t_v(tpf_fluid* f, double t, double* v_v, double* v_l, double* psat);
void tpf_back_sat_t_rho(tpf_fluid* f, double t, double* rho_v, double* rho_l, double* psat);
// Saturation at p for a state of density rho, with its vapour fraction (not clamped).
void tpf_back_x_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* tsat, double* x);
// The saturation query of the flashes: h without the fluid's energy offset chooses between
// bubble and dew for fluids with constituents.
void tpf_back_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* tsat);
// v at (p, T) following the side of the curve in *phase (-1: no tracking); *crossed is 1 when
// the crossing warning was printed.
double tpf_back_v_pt(tpf_fluid* f, double p, double t, int* phase, int* crossed);
// v when it is a single-phase state at (p, T): p(1/v, T) within 1e-7 of p in the density it
// moves (|p - p(rho)| <= 1e-7 rho dp/drho) on a rising isotherm (dp/drho > 0). Otherwise the
// root that passes this test from the ideal-gas density and the saturated densities at T (the
// nearest to v in density where several do), or NaN where none does.
double tpf_back_stable_volume(tpf_fluid* f, double p, double t, double v);
// Damped Newton passes (at most 51) on p(rho, T) = p from rho, those of every road's density at
// (p, T); *settled when the last pass moved rho by less than 1e-14 of itself; *passes (when not
// null) grows by the passes taken; *dpdv (when not null) receives dp/dv where the last pass
// started (a settled root with dp/dv < 0 there is a state). Returns rho.
double tpf_back_density_at(const tpf_fluid* f, double p, double t, double rho, bool* settled, int* passes,
                           double* dpdv = nullptr);
// T at (p, rho) with the dome check (mode 1 starts from t_start).
double tpf_back_t_prho(tpf_fluid* f, double p, double rho, double t_start, int mode, int* count);
// p at (v, T) with the saturation pressure inside the dome; below the lowest temperature of the
// saturation curves *psat is NaN and p the equation's pressure.
double tpf_back_p2ph(tpf_fluid* f, double v, double t, double* psat);
// The pressure at which the fluid's saturation curves end (Pa): at and above it the saturation
// queries at p answer no liquid (rho_l = -1). The top of a record with bubble and dew lines, the
// critical pressure of an MBWR or Peng-Robinson curve; the database's critical pressure for a
// fluid without curves.
double tpf_back_p_top(const tpf_fluid* f);
// The saturation record with separate bubble and dew lines of a Helmholtz fluid or a mixture;
// null for other kinds.
const tpf_satdata* tpf_back_satdata(const tpf_fluid* f);

}  // extern "C"
