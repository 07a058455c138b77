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
    // The ends of the two-phase line at p bracket every state on it, where the bubble and dew
    // temperatures of the pressure curves need not: with a glide narrower than the curves part, the
    // line lies partly outside them, or they cross, and the line's vapour fraction beyond its ends
    // gave other roots (R507A at 37 kPa: the state of x 0.3 came back at the dew temperature, 1 mK
    // and v 7e-5 off; R134A with 1e-6 of R32 at 41 kPa, x 1e-4: v 0.5 % off).
    {
        double rv = 0.0, rl = 0.0, t0 = 0.0, t1 = 0.0;
        tpf_sd_state_px(sd, p, 0.0, &rv, &rl, &t0);
        tpf_sd_state_px(sd, p, 1.0, &rv, &rl, &t1);
        const double f0 = excess(t0), f1 = excess(t1);
        if (f0 < 0.0 && f1 > 0.0 && std::isfinite(f0) && std::isfinite(f1)) a = t0, fa = f0, b = t1, fb = f1;
    }
    // Near an azeotrope the line's vapour fraction is not monotone at the ends of a narrow glide
    // (R507A at 111 kPa: it rises to 0.17 and is -0.105 at the dew temperature), so an end's value
    // beyond y (or not finite) does not rule out a state inside: the glide is sampled for a bracket
    // first (without it the (p, h) state at x 0.0098 came back at the dew temperature, 0.38 mK and
    // v 1.7e-4 off, and the (p, s) state at the glide's midpoint only by the midpoint fallback).
    if (!(fa < 0.0 && fb > 0.0 && std::isfinite(fa) && std::isfinite(fb))) {
        const int kSamples = 64;
        double ta = a, fta = fa;
        for (int k = 1; k <= kSamples; ++k) {
            const double tk = tb + (td - tb) * k / kSamples, fk = k == kSamples ? fb : excess(tk);
            if (std::isfinite(fta) && std::isfinite(fk) && fta < 0.0 && fk >= 0.0) {
                a = ta, fa = fta, b = tk, fb = fk;
                break;
            }
            ta = tk, fta = fk;
        }
    }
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
