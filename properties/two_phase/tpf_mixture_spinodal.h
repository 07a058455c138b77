// Spinodals of mixture compositions (where dp/drho = 0 at constant T and composition): the
// vapour spinodal (first maximum of an isotherm) and the liquid spinodal (last minimum), traced
// over temperature and kept as splines, their tests, and the phase densities at (p, T) bounded
// by them. Densities mol/L, temperatures K, pressures handed in and out in Pa.
#pragma once

#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_PHASE_LIQUID = 111111, TPF_PHASE_VAPOUR = 222222, TPF_SPINODAL_OK = 44, TPF_SPINODAL_BAD = 85 };
enum { TPF_SPINODAL_MAX_BREAKS = 8 };

typedef struct tpf_spinodal {
    int capacity, count;
    double* rho_liq;
    double* rho_vap;
    double* t;
    double t_top;  // -1 at creation
    int sp_liq, sp_vap;
    double last_liq, last_vap;  // last densities found for a foreign composition
    double last_tcs, last_rcs;  // last critical spinodal point found for one (0 when none)
    int flag;                   // -1 at creation, 1 while the last foreign composition was above its spinodals
    // Where the traced pair of extrema is lost below the critical point and the isotherm keeps a
    // loop between other extrema, the curves jump: from break_t[j] on (the last break at or
    // below T) the curves are the splines break_liq[j] and break_vap[j]; below the first break,
    // sp_liq and sp_vap. 0 breaks at creation.
    int breaks;
    double break_t[TPF_SPINODAL_MAX_BREAKS];
    int break_liq[TPF_SPINODAL_MAX_BREAKS], break_vap[TPF_SPINODAL_MAX_BREAKS];
} tpf_spinodal;

tpf_spinodal* tpf_spinodal_new(int capacity);
// Frees the arrays; the caller frees the record.
void tpf_spinodal_free(tpf_spinodal* s);

int tpf_spinodal_build(tpf_fluid* m, const double* x, tpf_spinodal* s);
double tpf_spinodal_rho_liq(const tpf_spinodal* s, double t, int* above);
double tpf_spinodal_rho_vap(const tpf_spinodal* s, double t, int* above);
// The evaluations of dp/drho and d2p/drho2 made so far in this process by the walks along
// isotherms that look for their outer extrema: the measure of most of a mixture set-up's work.
long tpf_spinodal_walk_evaluations(void);
int tpf_spinodal_at(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double t, double* rho, double* p,
                    int* above);
int tpf_mix_density_phase(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double p, double t, double* rho);
int tpf_spinodal_critical(tpf_fluid* m, const double* x, double* t, double* rho);
int tpf_spinodal_density(tpf_fluid* m, const double* x, double t, double* rho);
int tpf_spinodal_density_phase(tpf_fluid* m, int label, const double* x, double t, double* rho);
int tpf_spinodal_scan(tpf_fluid* m, const double* x, double t, double rho_from, double rho_to);
int tpf_spinodal_test_vap(tpf_fluid* m, const double* x, double t, double rho);
int tpf_spinodal_test_liq(tpf_fluid* m, const double* x, double t, double rho);

// The two self-test drivers: R32/R125 set up with mass fractions 0.5 and 0.5, three extremum
// tests of its 293 K isotherm, verdicts on the error stream.
void tpf_spinodal_selftest_liq(void);
void tpf_spinodal_selftest_vap(void);

}  // extern "C"
