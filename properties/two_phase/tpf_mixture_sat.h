// The saturation curves of a mixture fluid from its phase envelope: envelope splines over the
// feed density, critical point, cricondentherm and cricondenbar, the bubble and dew splines of
// the mixture's saturation record by temperature and by pressure, the two-phase line and the
// surface tension by the parachor rule.
#pragma once

#include "properties/two_phase/tpf_mixture_envelope.h"

extern "C" {

// 0 on success, 1 on failure: spinodals, envelope trace, then tpf_mix_saturation_from_envelope.
int tpf_mix_saturation_build(tpf_fluid* m);
// Everything after the trace, from a traced envelope (points by increasing feed density): the
// extension to 1e-10 mol/L, spike removal, the envelope splines, the top and critical points,
// the saturation splines, the two-phase line and the surface tension. The envelope is changed
// in place and keeps its spline handles; the caller frees it. 0 on success, 1 on failure.
int tpf_mix_saturation_from_envelope(tpf_fluid* m, tpf_envelope* e);
// Surface tension of a mixture fluid (N/m) from its "sigma=f(tK)" spline: 0 above the
// cricondentherm, never negative; without a spline 0 after a note on the error stream.
double tpf_mix_sigma(tpf_fluid* m, double t);
// The two branches of an envelope split at feed density d_s: liquid (the split point first, then
// every point of larger D) and vapour (every point of smaller D, the split point last), as
// (mass density kg/m3, pressure Pa, temperature K) triples; counts returned.
void tpf_envelope_split(const tpf_envelope* e, double d_s, double t_s, double p_s, double* liquid, int* n_liquid,
                        double* vapour, int* n_vapour);

}  // extern "C"
