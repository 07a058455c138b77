// The 32-coefficient modified Benedict-Webb-Rubin equation (EoS kind 1): coefficient objects
// per table row, property functions of (rho [kg/m3], T [K]) per unit mass in SI units, the
// saturation queries on the fluid's one saturation curve with one equal-area correction, and
// the state solvers.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

typedef struct tpf_mbwr_coef {
    double M;       // g/mol
    double R;       // J/(mol K)
    double R_spec;  // J/(kg K)
    double b[32];
    double rho_gamma2;
    double neg_gamma;
} tpf_mbwr_coef;

typedef struct tpf_mbwr_model {
    tpf_mbwr_coef* coef;  // shared
    tpf_satcurve* sat;    // owned
} tpf_mbwr_model;

// The temperature coefficients at one T: c0 .. c5 (a(10+k) = ck/T^2), then a9 .. a1.
typedef struct mbwr_tcoefs {
    double c[6];
    double a9, a8, a7, a6, a5, a4, a3, a2, a1;
} mbwr_tcoefs;

tpf_mbwr_coef* tpf_mbwr_coef_get(int row, double* tc, double* pc, double* rhoc, double* t_min, double* t_max,
                                 double* p_max, double* rho_max, double* r_molar, double* omega);
tpf_mbwr_model* tpf_mbwr_model_new(void);
void tpf_mbwr_model_release(tpf_mbwr_model* m);

double mbwr_p(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_dpdv(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_d2pdv2(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_dpdt(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_ares(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_ures(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_sres(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_cvres(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_dudv(const tpf_mbwr_coef* c, double rho, double t);
double mbwr_pdv(const tpf_mbwr_coef* c, double rho, double t);

// Iteration variants: the temperature coefficients built once per T; rho_m in mol/dm3 and
// E = exp(neg_gamma rho_m^2)/T^2.
mbwr_tcoefs mbwr_tcoefs_at(const tpf_mbwr_coef* c, double t);
double mbwr_p_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double rho_m, double E);
double mbwr_dpdv_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double rho_m, double E);
double mbwr_d2pdv2_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double rho_m, double E);
double mbwr_pdv_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double rho_m, double E);
// Pressure and (dp/dT)_v with F = exp(neg_gamma rho_m^2) given.
double mbwr_p_rx(const tpf_mbwr_coef* c, double rho, double t, double F);
double mbwr_dpdt_rx(const tpf_mbwr_coef* c, double rho, double t, double F);

void mbwr_sat_t_curve(const tpf_mbwr_model* m, double t, double unused, double* v_vap, double* v_liq, double* psat);
void mbwr_sat_t(const tpf_mbwr_model* m, double t, double* v_vap, double* v_liq, double* psat);
void mbwr_sat_t_x(const tpf_mbwr_model* m, double t, double v, double* v_vap, double* v_liq, double* psat, double* x);
void mbwr_sat_p(const tpf_mbwr_model* m, double p, double* v_vap, double* v_liq, double* tsat);
double mbwr_sat_p_v(const tpf_mbwr_model* m, double p, double* v_vap, double* v_liq, double* tsat);
double mbwr_sat_p_rho(const tpf_mbwr_model* m, double p, double* rho_vap, double* rho_liq, double* tsat);
double mbwr_p2ph(const tpf_mbwr_model* m, double v, double t, double* psat);
// The volume at (p, T) by the damped Newton passes; stable (where given) tells whether they settled
// on a falling isotherm (a state: any other answer wants the check of tpf_back_stable_volume).
double mbwr_v_pt(const tpf_mbwr_model* m, double p, double t, int* count, bool* stable = nullptr);
double mbwr_v_pt_track(const tpf_mbwr_model* m, double p, double t, double guess, int* phase, int* warned,
                       bool* stable = nullptr);
double mbwr_t_prho(const tpf_mbwr_model* m, double p, double rho, double t_guess, int guess_mode, int* count);
double mbwr_t_prho_free(const tpf_mbwr_model* m, double p, double rho, double t_guess, int* count);

// Slot functions of kind 1.
double tpf_p_mbwr(tpf_fluid* f, double rho, double t);
double tpf_dpdv_mbwr(tpf_fluid* f, double rho, double t);
double tpf_dpdt_mbwr(tpf_fluid* f, double rho, double t);
double tpf_dudv_mbwr(tpf_fluid* f, double rho, double t);
double tpf_cv_mbwr(tpf_fluid* f, double rho, double t);
double tpf_cvs_mbwr(tpf_fluid* f, double rho, double t);
double tpf_sat_t_mbwr(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat);

// Sets up the MBWR model of a fluid from its MBWR row and builds its saturation curve; 0, or
// 2 with a message for a row without data.
int tpf_mbwr_setup(tpf_fluid* f, int model_row);

}  // extern "C"
