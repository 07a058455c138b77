// The phase equilibrium of a single-constituent fluid at T solved from its own equation by
// fluid number, as an independent reference for its saturation curves: Newton in (ln rho_l,
// ln rho_v) on equal pressures and equal Gibbs energies, from given densities.
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_dispatch.h"

namespace zyr::test {

struct Equilibrium {
    double p, rho_l, rho_v;  // Pa (the vapour's: the liquid's is a near-cancellation when cold), kg/m3
    bool ok;                 // distinct phases with Gibbs energies equal to 1e-9 of p/rho_v
};

inline Equilibrium SolvePureEquilibrium(int n, double t, double rho_l, double rho_v)
{
    double ll = std::log(rho_l), lv = std::log(rho_v);
    for (int k = 0; k < 100; ++k) {
        double l = std::exp(ll), v = std::exp(lv);
        const double f1 = tpf_p_rt_(&l, &t, &n) - tpf_p_rt_(&v, &t, &n);
        const double f2 = tpf_g_rt_(&l, &t, &n) - tpf_g_rt_(&v, &t, &n);
        const double a = tpf_dpdrho_rt_(&l, &t, &n) * l, b = tpf_dpdrho_rt_(&v, &t, &n) * v;
        const double det = a * b * (1.0 / l - 1.0 / v);
        const double dl = (f1 * b / v - b * f2) / det, dv = (-a * f2 + a / l * f1) / det;
        ll += dl;
        lv += dv;
        if (std::fabs(dl) + std::fabs(dv) < 1e-13) break;
    }
    double l = std::exp(ll), v = std::exp(lv);
    const double p = tpf_p_rt_(&v, &t, &n);
    const bool ok = std::isfinite(p) && l > 1.01 * v &&
                    std::fabs(tpf_g_rt_(&l, &t, &n) - tpf_g_rt_(&v, &t, &n)) <= 1e-9 * p / v;
    return {p, l, v, ok};
}

}  // namespace zyr::test
