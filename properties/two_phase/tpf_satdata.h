// Saturation data with separate bubble and dew lines (Helmholtz fluids and mixtures): the
// record, the spline builders, the evaluators, the two-phase state operations on the splines
// and the predefined tables of the pseudo-pure fluids. Outputs give the vapour value before the
// liquid one; in the top case (above the curves) the liquid density is -1.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

// A record with -1 in the nine doubles and 0 in the handles; FatalAllocError on failure.
tpf_satdata* tpf_satdata_new(void);
// Builders: 0, or 2 when a spline cannot be built (its label in the message).
int tpf_sd_fit_t(tpf_satdata* sd, int n, const double* t, const double* pl, const double* pv, const double* rhol,
                 const double* rhov);
int tpf_sd_fit_p(tpf_satdata* sd, int n, const double* p, const double* tl, const double* tv, const double* rhol,
                 const double* rhov);
int tpf_sd_fit_line(tpf_satdata* sd, int n, const double* t, const double* pl, const double* pv, const double* rhol,
                    const double* rhov);

double tpf_sd_pl_t(const tpf_satdata* sd, double t);
double tpf_sd_pv_t(const tpf_satdata* sd, double t);
double tpf_sd_pv_t_free(const tpf_satdata* sd, double t);
double tpf_sd_dpv_dt(const tpf_satdata* sd, double t);
double tpf_sd_rhol_t(const tpf_satdata* sd, double t);
double tpf_sd_rhov_t(const tpf_satdata* sd, double t);
double tpf_sd_drhol_dt(const tpf_satdata* sd, double t);
double tpf_sd_drhov_dt(const tpf_satdata* sd, double t);
double tpf_sd_drhov_dt_free(const tpf_satdata* sd, double t);
double tpf_sd_tl_p(const tpf_satdata* sd, double p);
double tpf_sd_tv_p(const tpf_satdata* sd, double p);
double tpf_sd_dtl_dp(const tpf_satdata* sd, double p);
double tpf_sd_rhol_p(const tpf_satdata* sd, double p);
double tpf_sd_rhov_p(const tpf_satdata* sd, double p);
double tpf_sd_drhol_dp(const tpf_satdata* sd, double p);
double tpf_sd_drhov_dp(const tpf_satdata* sd, double p);
double tpf_sd_slope(const tpf_satdata* sd, double t);
double tpf_sd_icpt(const tpf_satdata* sd, double t);
double tpf_sd_dslope(const tpf_satdata* sd, double t);
double tpf_sd_dicpt(const tpf_satdata* sd, double t);

void tpf_sd_sat_t(const tpf_satdata* sd, double t, double* rho_v, double* rho_l, double* p);
void tpf_sd_state_trho(const tpf_satdata* sd, double t, double rho, double* rho_v, double* rho_l, double* p);
void tpf_sd_state_tx(const tpf_satdata* sd, double t, double x, double* rho_v, double* rho_l, double* p);
void tpf_sd_sat_p(const tpf_satdata* sd, double p, double* rho_v, double* rho_l, double* t);
void tpf_sd_state_prho(const tpf_satdata* sd, double p, double rho, double* rho_v, double* rho_l, double* t);
void tpf_sd_state_px(const tpf_satdata* sd, double p, double x, double* rho_v, double* rho_l, double* t);

// Fills the record from the predefined tables of database index 23, 24, 25, 26 or 39; any
// other index is refused with 2. The fits are not checked: the tables are compiled in.
int tpf_sd_predefined(int index, tpf_satdata* sd);

}  // extern "C"
