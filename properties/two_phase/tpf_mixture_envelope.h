// The phase envelope of a mixture's feed composition, traced point by point in the feed molar
// density D (mol/L): saturation temperature T (K), pressure P (kPa), the incipient phase's
// density and composition, and the phase labels of feed and incipient phase. Each point is a
// vapour-liquid equilibrium solved by Newton iterations on the equality of fugacities, with
// both phases on their own side of the spinodals.
#pragma once

#include <functional>

#include "properties/two_phase/tpf_mixture_spinodal.h"
#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_ENVELOPE_CAPACITY = 1500 };

typedef struct tpf_envelope {
    tpf_fluid* fluid;
    int count;
    double* d;
    double* x[TPF_MAX_CONSTITUENTS];
    double* t;
    double* p;
    double* d_inc;
    int* label_feed;
    int* label_inc;
    int sp_t, sp_p, sp_d_inc, sp_x[TPF_MAX_CONSTITUENTS];
} tpf_envelope;

tpf_envelope* tpf_envelope_new(tpf_fluid* m);
// Frees the arrays; the caller frees the record.
void tpf_envelope_free(tpf_envelope* e);
void tpf_envelope_insert(tpf_fluid* m, double p, double t, double d, double d_inc, const double* x, int label_feed,
                         int label_inc, int column, tpf_envelope* e);
void tpf_envelope_reverse(tpf_envelope* e);

int tpf_envelope_trace(tpf_fluid* m, tpf_spinodal* s, tpf_envelope* e);
int tpf_envelope_point_at_pressure(tpf_fluid* m, tpf_spinodal* s, double p, int column, tpf_envelope* e);
int tpf_envelope_point_at_density(tpf_fluid* m, tpf_spinodal* s, int column, double d, int direction, tpf_envelope* e);

void tpf_incipient_fractions(int n, const double* z, const double* ln_k, double* k, double* x);
void tpf_mix_phase_id(tpf_fluid* m, const double* x, double t, double rho, int* label);
int tpf_mix_density_tp(tpf_fluid* m, tpf_spinodal* s, int* label, const double* x, double p, double t, double* rho);
int tpf_envelope_accept(tpf_fluid* m, tpf_spinodal* s, int label, const double* x, double t, double rho);

// The data of the dew-point temperature residual: the pressure (kPa) and the mixture fluid
// whose feed fractions and constituents' critical constants and acentric factors it reads.
typedef struct tpf_wilson_data {
    double p;
    tpf_fluid* m;
} tpf_wilson_data;
// Residual callback of ndnr for the dew temperature t[0] by Wilson's K values:
// f[0] = 1 - sum x_i p / (pc_i exp((omega_i + 1) 5.373 (1 - Tc_i / T))); user is a tpf_wilson_data.
void tpf_dew_wilson_residual(double* t, int* n, void* user, double* f, int* status);

}  // extern "C"

namespace zyr::properties::tpf {

// Solves one point at feed density d and inserts it at the column (tpf_envelope_point_at_density
// with its column, density and direction); 0 on success.
using EnvelopePointSolver = std::function<int(int column, double d, int direction)>;

// The refinement of a traced envelope whose start temperature is t0: between neighbours (e-1, e)
// with T(e-1) >= t0 that lie more than 0.15 mol/L or 2 K apart, a point at D(e-1) + (D(e) -
// D(e-1)) min(2 / |dT|, 0.5) (direction 0); when that fails and at least two points follow, up to
// 9 retries at D(e) - (2 / |dT| / l)(D(e) - D(e-1)) (direction +1), only while the trial lies
// between 1.01 times the pair's smaller and 0.99 times its larger density; after a success the
// same pair is examined again.
void RefineEnvelope(tpf_envelope* e, double t0, const EnvelopePointSolver& solve);

}  // namespace zyr::properties::tpf
