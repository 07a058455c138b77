// The outer extrema of a mixture isotherm found on a fine density grid, as an independent
// reference for the spinodal curves that the set-up traces.
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_mixture_props.h"

namespace zyr::test {

// The first maximum and the last minimum of p(rho) on an isotherm, from the sign changes of
// dp/drho on a grid of 20000 densities (evenly in ln rho from 1e-6 mol/L to the fluid's maximum,
// or to `top` where one is given) refined by bisection; -1 where there is none.
struct Extrema {
    double first_max = -1.0, last_min = -1.0;
};

inline Extrema OuterExtremaOnAFineGrid(tpf_fluid* m, const double* x, double t, double top = 0.0)
{
    auto slope = [&](double r) {
        double v = 0.0;
        tpf_mix_dpdrho_x(m, x, r, t, &v);
        return v;
    };
    auto refine = [&](double a, double b) {
        const bool up = slope(a) > 0.0;
        for (int k = 0; k < 100; ++k) {
            const double c = 0.5 * (a + b);
            ((slope(c) > 0.0) == up ? a : b) = c;
        }
        return 0.5 * (a + b);
    };
    const int n = 20000;
    const double lo = 1e-6, hi = top > 0.0 ? top : m->rho_max;
    Extrema e;
    double prev_r = lo, prev = slope(lo);
    for (int k = 1; k < n; ++k) {
        const double r = lo * std::pow(hi / lo, static_cast<double>(k) / (n - 1)), f = slope(r);
        if (prev > 0.0 && f <= 0.0 && e.first_max < 0.0) e.first_max = refine(prev_r, r);
        if (prev < 0.0 && f >= 0.0) e.last_min = refine(prev_r, r);
        prev_r = r, prev = f;
    }
    return e;
}

}  // namespace zyr::test
