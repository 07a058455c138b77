// Binary mixtures set up as a model would (database constituents, mass fractions), and the
// spinodal curves of a mixture's own composition, freed with their holder.
#pragma once

#include <cstdlib>

#include "properties/two_phase/tpf_mixture_spinodal.h"
#include "properties/two_phase/tpf_system.h"

namespace zyr::test {

// The set-up's status (0, or 2 when refused) of constituents a and b (database indices) with
// mass fractions wa and 1 - wa; *m is the fluid, null when refused.
inline int LoadBinary(int a, int b, double wa, tpf_fluid** m)
{
    const int idx[2] = {a, b};
    const double w[2] = {wa, 1.0 - wa};
    int entry = 0;
    const int status = tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry);
    *m = status == 0 ? tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry) : nullptr;
    return status;
}

// The spinodal curves of the mixture's own composition; `built` says whether they could be traced.
struct SpinodalCurves {
    tpf_spinodal* s;
    bool built;
    explicit SpinodalCurves(tpf_fluid* m) : s(tpf_spinodal_new(3000)), built(tpf_spinodal_build(m, m->x, s) == 0) {}
    ~SpinodalCurves()
    {
        tpf_spinodal_free(s);
        std::free(s);
    }
    SpinodalCurves(const SpinodalCurves&) = delete;
    SpinodalCurves& operator=(const SpinodalCurves&) = delete;
};

}  // namespace zyr::test
