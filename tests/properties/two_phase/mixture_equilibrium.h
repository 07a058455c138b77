// Bubble and dew points of a mixture fluid found directly from its fugacity coefficients, as an
// independent reference for the saturation curves that the set-up builds from the phase envelope:
// successive substitution on K_i = phi_i(liquid) / phi_i(vapour) at a given temperature, each
// phase density solved from the molar pressure function, started from the pure constituents'
// saturation curves (Raoult's law), never from the mixture's own curves.
#pragma once

#include <cmath>

#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satdata.h"

namespace zyr::test {

struct PhasePoint {
    double p = 0.0;                  // Pa
    double rho_feed = 0.0;           // kg/m3 of the phase with the feed composition
    double rho_incipient = 0.0;      // kg/m3 of the incipient phase
    double y[TPF_MAX_CONSTITUENTS];  // mole fractions of the incipient phase
    bool converged = false;
};

// Molar density (mol/dm3) at (x, p [kPa], T) by Newton on the molar pressure from rho.
inline double MolarDensityAt(tpf_fluid* m, const double* x, double p_kpa, double t, double rho)
{
    for (int k = 0; k < 200; ++k) {
        double d = 0.0;
        tpf_mix_dpdrho_x(m, x, rho, t, &d);
        double step = (p_kpa - tpf_mix_p_x(m, x, rho, t)) / d;
        if (d <= 0.0) step = rho * 0.05;  // in the unstable band: move towards the root's side
        if (step < -0.5 * rho) step = -0.5 * rho;
        rho += step;
        if (std::fabs(step) < 1e-14 * rho) break;
    }
    return rho;
}

inline double MolarMass(const tpf_fluid* m, const double* x)
{
    double s = 0.0;
    for (int i = 0; i < m->n_comp; ++i) s += x[i] * m->comp[i]->molar_mass;
    return s;
}

// bubble: the feed is the liquid, the incipient phase a vapour; otherwise the dew point.
inline PhasePoint EquilibriumAtT(tpf_fluid* m, double t, bool bubble)
{
    constexpr double kR = 8.3144598;
    const int n = m->n_comp;
    const double* z = m->x;
    double psat[TPF_MAX_CONSTITUENTS], rl[TPF_MAX_CONSTITUENTS];
    for (int i = 0; i < n; ++i) {
        const tpf_satdata* sd = static_cast<tpf_helm_fluid*>(m->comp[i]->helm_model)->sat;
        psat[i] = tpf_sd_pl_t(sd, t) / 1000.0;
        rl[i] = tpf_sd_rhol_t(sd, t) / m->comp[i]->molar_mass;
    }
    PhasePoint r;
    double p = 0.0, s = 0.0;
    for (int i = 0; i < n; ++i) {
        p += bubble ? z[i] * psat[i] : z[i] / psat[i];
    }
    if (!bubble) p = 1.0 / p;
    double y[TPF_MAX_CONSTITUENTS];
    for (int i = 0; i < n; ++i) {
        y[i] = bubble ? z[i] * psat[i] / p : z[i] * p / psat[i];
        s += y[i];
    }
    for (int i = 0; i < n; ++i) y[i] /= s;
    auto liquid_start = [&](const double* x) {
        double v = 0.0;
        for (int i = 0; i < n; ++i) v += x[i] / rl[i];
        return 1.0 / v;
    };
    const double* xl = bubble ? z : y;
    const double* xv = bubble ? y : z;
    double rho_l = liquid_start(xl), rho_v = p / (kR * t);
    for (int it = 0; it < 2000; ++it) {
        rho_l = MolarDensityAt(m, xl, p, t, liquid_start(xl));
        rho_v = MolarDensityAt(m, xv, p, t, std::fmin(rho_v, p / (kR * t)));
        double phl[TPF_MAX_CONSTITUENTS], phv[TPF_MAX_CONSTITUENTS], k[TPF_MAX_CONSTITUENTS];
        tpf_mix_lnphi(m, xl, rho_l, t, phl);
        tpf_mix_lnphi(m, xv, rho_v, t, phv);
        s = 0.0;
        for (int i = 0; i < n; ++i) {
            k[i] = std::exp(phl[i] - phv[i]);
            s += bubble ? z[i] * k[i] : z[i] / k[i];
        }
        double change = 0.0;
        for (int i = 0; i < n; ++i) {
            const double next = (bubble ? z[i] * k[i] : z[i] / k[i]) / s;
            change = std::fmax(change, std::fabs(next - y[i]));
            y[i] = next;
        }
        p = bubble ? p * s : p / s;
        if (std::fabs(s - 1.0) < 1e-12 && change < 1e-12) {
            r.converged = true;
            break;
        }
    }
    r.p = 1000.0 * p;
    const double m_feed = MolarMass(m, z), m_inc = MolarMass(m, y);
    r.rho_feed = (bubble ? rho_l : rho_v) * m_feed;
    r.rho_incipient = (bubble ? rho_v : rho_l) * m_inc;
    for (int i = 0; i < n; ++i) r.y[i] = y[i];
    return r;
}

// The isothermal flash of the feed at (T, p) inside the two-phase band: Rachford-Rice on the
// vapour mole fraction with K from the fugacity coefficients of both phases, started from
// Raoult's law on the constituents' vapour pressures.
struct FlashPoint {
    double quality = 0.0;  // vapour mass fraction
    double rho = 0.0;      // overall density, kg/m3
    double rho_v = 0.0, rho_l = 0.0;
    bool converged = false;
};

inline FlashPoint FlashAtTp(tpf_fluid* m, double t, double p_pa)
{
    constexpr double kR = 8.3144598;
    const int n = m->n_comp;
    const double* z = m->x;
    const double p = p_pa / 1000.0;
    double k[TPF_MAX_CONSTITUENTS], rl[TPF_MAX_CONSTITUENTS], x[TPF_MAX_CONSTITUENTS], y[TPF_MAX_CONSTITUENTS];
    for (int i = 0; i < n; ++i) {
        const tpf_satdata* sd = static_cast<tpf_helm_fluid*>(m->comp[i]->helm_model)->sat;
        k[i] = tpf_sd_pl_t(sd, t) / 1000.0 / p;
        rl[i] = tpf_sd_rhol_t(sd, t) / m->comp[i]->molar_mass;
    }
    FlashPoint r;
    double beta = 0.5, rho_l = 0.0, rho_v = p / (kR * t);
    for (int it = 0; it < 2000; ++it) {
        // Rachford-Rice by bisection between the poles, then the phase compositions.
        double lo = 0.0, hi = 1.0;
        for (int b = 0; b < 200; ++b) {
            beta = 0.5 * (lo + hi);
            double g = 0.0;
            for (int i = 0; i < n; ++i) g += z[i] * (k[i] - 1.0) / (1.0 + beta * (k[i] - 1.0));
            (g > 0.0 ? lo : hi) = beta;
        }
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < n; ++i) {
            x[i] = z[i] / (1.0 + beta * (k[i] - 1.0));
            y[i] = k[i] * x[i];
            sx += x[i];
            sy += y[i];
        }
        double v0 = 0.0;
        for (int i = 0; i < n; ++i) {
            x[i] /= sx;
            y[i] /= sy;
            v0 += x[i] / rl[i];
        }
        rho_l = MolarDensityAt(m, x, p, t, 1.0 / v0);
        rho_v = MolarDensityAt(m, y, p, t, std::fmin(rho_v, p / (kR * t)));
        double phl[TPF_MAX_CONSTITUENTS], phv[TPF_MAX_CONSTITUENTS];
        tpf_mix_lnphi(m, x, rho_l, t, phl);
        tpf_mix_lnphi(m, y, rho_v, t, phv);
        double change = 0.0;
        for (int i = 0; i < n; ++i) {
            const double next = std::exp(phl[i] - phv[i]);
            change = std::fmax(change, std::fabs(next / k[i] - 1.0));
            k[i] = next;
        }
        if (change < 1e-12) {
            r.converged = true;
            break;
        }
    }
    const double mv = beta * MolarMass(m, y), ml = (1.0 - beta) * MolarMass(m, x);
    r.quality = mv / (mv + ml);
    r.rho_v = rho_v * MolarMass(m, y);
    r.rho_l = rho_l * MolarMass(m, x);
    r.rho = 1.0 / (r.quality / r.rho_v + (1.0 - r.quality) / r.rho_l);
    return r;
}

}  // namespace zyr::test
