// The saturation curves of a mixture fluid from its phase envelope: envelope splines over the
// feed density, critical point, cricondentherm and cricondenbar, the bubble and dew splines of
// the mixture's saturation record by temperature and by pressure, and the two-phase line.
#pragma once

#include "properties/two_phase/tpf_mixture_envelope.h"

extern "C" {

// 0 on success, 1 on failure.
int tpf_mix_saturation_build(tpf_fluid* m);
// The two branches of an envelope split at feed density d_s: liquid (the split point first, then
// every point of larger D) and vapour (every point of smaller D, the split point last), as
// (mass density kg/m3, pressure Pa, temperature K) triples; counts returned.
void tpf_envelope_split(const tpf_envelope* e, double d_s, double t_s, double p_s, double* liquid, int* n_liquid,
                        double* vapour, int* n_vapour);

}  // extern "C"
