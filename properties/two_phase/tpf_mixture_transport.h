// Viscosity and thermal conductivity of mixture fluids (a mixture of EoS kind 6, or a blend
// described by its own equation whose transport comes from its constituents): extended
// corresponding states on a fixed reference fluid with shape factors mixed from the
// constituents, each constituent's own density-dependent part giving its effective molar mass,
// and the dilute gas mixed by kinetic theory. Slots take rho in kg/m3 and T in K; results in
// Pa s and W/(m K).
#pragma once

#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_types.h"

extern "C" {

// Viscosity slot of kind 6 and conductivity slot of kind 5.
double tpf_mu_mix(tpf_fluid* fluid, double rho, double t, double* weight);
double tpf_lambda_mix(tpf_fluid* fluid, double rho, double t, double enhancement);
// The critical enhancement of a fluid with constituents, W/(m K): each constituent's own
// enhancement (a fixed form, or what its own conductivity correlation adds for it) at the
// fluid's temperature and molar density, weighted by its mole fraction, and the crossover form
// of the fluid's mixed record weighted by the remaining fraction.
double tpf_lambda_crit_mix(tpf_fluid* fluid, double rho, double t, double mu);

// Reduced collision integrals: (1, 1) gives Omega(1,1)*, any other pair Omega(2,2)*.
double tpf_omega_ce(int a, int b, double tstar);
// c_0 + c_1 x + ... + c_(n-1) x^(n-1); c_0 alone when n <= 1.
double tpf_poly_eval(int n, const double* c, double x);

// Solves a b = rhs for n <= 5 by Gauss-Jordan elimination with partial pivoting; a and rhs are
// overwritten, the solution is left in rhs. 0, or 1 for a singular matrix (a and rhs are then
// partly eliminated and hold no solution).
int tpf_mix_gauss_jordan(int n, double a[][TPF_MAX_CONSTITUENTS], double* rhs);

// Dilute-gas viscosity (Pa s) of n species at T by the first Chapman-Enskog approximation:
// mole fractions x, molar masses m (g/mol), Lennard-Jones sigma (nm) and epsilon/k (K), the
// pair corrections k_sigma and k_eps, and each species' own dilute-gas viscosity eta0 (Pa s),
// which replaces its Lennard-Jones value in the weights. 0 when an epsilon_ik is 0.
double tpf_mix_dilute_viscosity(int n, const double* x, const double* m, const double* sigma, const double* eps,
                                const double (*k_sigma)[TPF_MAX_CONSTITUENTS],
                                const double (*k_eps)[TPF_MAX_CONSTITUENTS], const double* eta0, double t);

// The transport step of a mixture's set-up: the fluid's own ECS record on the fixed reference
// fluid (database fluid 2) with its constituents' equations, the reference's viscosity and
// conductivity models, the mixed critical enhancement, and the slots (viscosity kind 6,
// conductivity kind 5). The fluid's constituents, mole fractions, molar mass and limits must
// be in place. 0, or 2 with a message.
int tpf_mix_transport_setup(tpf_fluid* fluid);

}  // extern "C"

namespace zyr::properties::tpf {

// The density-dependent part of a mixture's viscosity or conductivity: the reference fluid's
// value v0 at the conformal state, mapped onto n constituents (mole fractions x, molar masses m
// in g/mol) with the mixture's h and the constituents' shape factors f_i, h_i; each constituent
// with its own value v_i (own[i]) enters through its effective molar mass, the others follow
// the reference by corresponding states. m0 is the reference's molar mass, k_h and k_f the
// pair corrections (null: none).
struct MixedDensityInput {
    int n;
    const double* x;
    double h;
    const double* f_i;
    const double* h_i;
    double m0, v0;
    const double* v;
    const bool* own;
    const double* m;
    const tpf_mat5* k_h;
    const tpf_mat5* k_f;
};
// E0 F of the viscosity (v0 = E0, v_i = E_i), Pa s.
double MixedViscosityExcess(const MixedDensityInput& in);
// sqrt(M0) (G / h^2) L0 of the conductivity (v0 = L0, v_i = L_i), W/(m K).
double MixedConductivityBackground(const MixedDensityInput& in);

}  // namespace zyr::properties::tpf
