// Saturation curves traced from an equation of state at set-up (MBWR and Helmholtz energy):
// the critical point of the equation is refined, then the coexistence curve is traced on a
// 400-point quadratic grid from it down to the lower temperature limit.
#pragma once

#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_types.h"

extern "C" {

enum { TPF_SAT_POINTS = 400 };

// The traces alone: the accepted points (critical point first) into four arrays of
// TPF_SAT_POINTS values; returns their number. The critical point of the record is refined.
int tpf_mbwr_sat_trace(tpf_mbwr_model* m, double omega, double t_min, double* t, double* p, double* rhol, double* rhov);
int tpf_helm_sat_trace(tpf_helm_fluid* h, double omega, double t_min, double* t, double* p, double* rhol, double* rhov);
// Trace and build the curves; a curve that cannot be built stops the run. Returns the number
// of points.
int tpf_mbwr_sat_build(tpf_mbwr_model* m, double omega, double t_min);
int tpf_helm_sat_build(tpf_helm_fluid* h, double omega, double t_min);

// Curves of a mixture code from its stored tables (temperature-based with the two-phase line,
// or pressure-based), the stored rows ascending and the code's top point appended: 0, or 2
// with a message when the code has no table. The database holds no such table yet, so every
// code is refused.
int tpf_sd_mix_table_t(int code, tpf_satdata* sd);
int tpf_sd_mix_table_p(int code, tpf_satdata* sd);

}  // extern "C"

namespace zyr::properties::tables {
struct SatTable;
}

namespace zyr::properties {

// The builders of tpf_sd_mix_table_t and tpf_sd_mix_table_p on one stored table (kind 'T' or
// 'p'): the rows ascending, then the table's top point; a curve that cannot be built stops
// the run.
void TpfSdFromTableT(const tables::SatTable& table, tpf_satdata* sd);
void TpfSdFromTableP(const tables::SatTable& table, tpf_satdata* sd);

}  // namespace zyr::properties
