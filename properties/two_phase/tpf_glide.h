// The temperature of a two-phase state on the glide of a fluid with bubble and dew lines, found
// by bracketing: the (p, s) and the (p, h) saturation queries share it.
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_satdata.h"

namespace zyr::properties::two_phase {

// The temperature between the bubble temperature tb and the dew temperature td at p whose
// lever-rule value of a phase property, x value(rho_v, T) + (1 - x) value(rho_l, T) with the
// phase densities of the curves at T and x the vapour fraction of the two-phase line's density
// (p - icpt(T)) / slope(T), is y. That value rises from the bubble to the dew point; regula falsi
// (Illinois) between the two temperatures, to 1e-12 of T. The line's density at an end of the
// glide is not exactly that end's: where the value at an end already lies beyond y the state is
// that end's (the midpoint of the glide was 2.3 K off for R407C at 2 MPa). With a value at an end
// that is not finite the midpoint of the glide is returned.
template <class Value>
double GlideTemperature(const tpf_satdata* sd, double p, double y, double tb, double td, Value value)
{
    auto excess = [&](double t) {
        const double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
        const double rho = (p - tpf_sd_icpt(sd, t)) / tpf_sd_slope(sd, t);
        const double x = (rv / rho) * (rl - rho) / (rl - rv);
        return x * value(rv, t) + (1.0 - x) * value(rl, t) - y;
    };
    double a = tb, b = td, fa = excess(a), fb = excess(b);
    double t = a + (b - a) * 0.5;
    if (std::isfinite(fb) && !(fb > 0.0))
        t = b;
    else if (std::isfinite(fa) && !(fa < 0.0))
        t = a;
    else if (std::isfinite(fa) && std::isfinite(fb)) {
        int side = 0;
        for (int k = 0; k < 100; ++k) {
            t = (a * fb - b * fa) / (fb - fa);
            const double ft = excess(t);
            if (!std::isfinite(ft) || ft == 0.0 || std::fabs(b - a) <= 1e-12 * t) break;
            if (ft < 0.0) {
                a = t;
                fa = ft;
                if (side == -1) fb *= 0.5;
                side = -1;
            } else {
                b = t;
                fb = ft;
                if (side == 1) fa *= 0.5;
                side = 1;
            }
        }
    }
    return t;
}

}  // namespace zyr::properties::two_phase
