// The steps the MBWR and Peng-Robinson back-ends share around their single-curve saturation
// records: one damped equal-pressure, equal-area correction of the curve volumes at T, and the
// damped Newton iteration for the density at (p, T). Each back-end supplies its own pressure
// function and derivatives; the arithmetic here is the same for both.
#pragma once

#include <algorithm>
#include <cmath>

#include "properties/two_phase/tpf_satcurve.h"

namespace zyr::properties::two_phase {

// p, dp/dv, d2p/dv2 and the antiderivative P of p over v of one phase at its volume.
struct SatPhaseValues {
    double p, p1, p2, P;
};

// One damping factor of the equal-area correction: e solves I e^2 / 2 + H e = H.
inline void DampCorrection(double& dv, double p1, double p2)
{
    const double H = p1 * dv, I = p2 * dv * dv, J = (2.0 * I + H) * H;
    if (J < 0.0 || I == 0.0) return;
    const double e = H > 0.0 ? (std::sqrt(J) - H) / I : (-H - std::sqrt(J)) / I;
    if (e >= 0.0) dv *= e;
}

// One correction step of the liquid and vapour volumes toward equal pressures and equal areas,
// from the phase values at vl and vv, each correction damped to second order.
inline void CorrectSatVolumes(const SatPhaseValues& L, const SatPhaseValues& V, double& vl, double& vv)
{
    const double dp = L.p - V.p;
    const double E = dp / (vv - vl);
    const double A = 2.0 * (V.P - L.P) / (vv - vl) - (L.p + V.p);
    const double F = (V.p1 + L.p1) * E - 2.0 * L.p1 * V.p1;
    double dvl = ((E + V.p1) * dp - A * V.p1) / F;
    double dvv = (-L.p1 * A - (L.p1 + E) * dp) / F;
    DampCorrection(dvl, L.p1, L.p2);
    DampCorrection(dvv, V.p1, V.p2);
    vl += dvl;
    vv += dvv;
}

// Whether one correction step from the volumes (vl0, vv0) to (vl, vv) can be kept. The step
// divides by the gap vv0 - vl0: one that moves either volume by more than that gap, or leaves
// them not finite, not positive or with the liquid volume not below the vapour volume, lies
// outside the reach of its linearisation. (Near the top of the curves, where the gap vanishes,
// such steps gave negative or crossed densities and NaN or negative pressures.)
inline bool CorrectionHolds(double vl0, double vv0, double vl, double vv)
{
    const double gap = vv0 - vl0;
    return std::isfinite(vl) && std::isfinite(vv) && vl > 0.0 && vl < vv && std::fabs(vl - vl0) <= gap &&
           std::fabs(vv - vv0) <= gap;
}

// The saturation state at t: the curve values, corrected once below the critical temperature
// unless the curve densities differ by 1e-6 or less. correct(vl, vv, pl, pv) corrects the
// volumes and gives the phase pressures at them. With x the vapour fraction of v is written and
// the pressure interpolated at it; without x the mean pressure is taken and limited to the
// critical pressure. A negative pressure with a negative phase pressure falls back to the
// curve's. A correction that does not hold (CorrectionHolds) is dropped: the curve values stay,
// with x taken between the curve volumes. A step that leaves the phase pressures apart gives way
// to equilibrium(vl, vv, p), which solves the phase equilibrium from the curve values
// (SatEquilibrium) and returns false when it cannot.
// The skip of coincident densities also serves the x form: at the critical temperature the
// correction would divide 0 by 0 and give NaN volumes, pressure and fraction (x is then not
// written, there being no two phases to take it between).
template <class Correct, class Equilibrium>
void SatTCorrected(const tpf_satcurve* sc, double t, double v, double* v_vap, double* v_liq, double* psat, double* x,
                   Correct correct, Equilibrium equilibrium)
{
    tpf_sc_sat_t(sc, t, v_vap, v_liq, psat);
    if (t > sc->t_crit) return;
    const double rl = 1.0 / *v_liq, rv = 1.0 / *v_vap;
    if ((rl - rv) * (rl - rv) <= 1e-12) return;
    double vl = *v_liq, vv = *v_vap, pl = 0.0, pv = 0.0;
    correct(vl, vv, pl, pv);
    if (!CorrectionHolds(*v_liq, *v_vap, vl, vv)) {
        if (x) *x = (v - *v_liq) / std::fabs(*v_vap - *v_liq);
        return;
    }
    // Where the step leaves the phase pressures apart (near the triple point, where the liquid's
    // pressure moves by hundreds of pascals per part in 1e9 of its volume), their mean was wrong
    // by orders of magnitude: the equilibrium is then solved from the curve values instead. A
    // step that leaves them 1e-6 apart is not converged either (C3H8 at 138.4 K: 5e-7 high).
    if (std::fabs(pl - pv) > 1e-10 * (std::fabs(pl) + std::fabs(pv))) {
        double vl_e = *v_liq, vv_e = *v_vap, p_e = *psat;
        if (equilibrium(vl_e, vv_e, p_e)) vl = vl_e, vv = vv_e, pl = pv = p_e;
    }
    *v_liq = vl;
    *v_vap = vv;
    double p = 0.0;
    if (x) {
        *x = (v - vl) / std::fabs(vv - vl);
        p = pl + (pv - pl) * *x;
    } else {
        p = 0.5 * (pl + pv);
    }
    if (p < 0.0 && (pl < 0.0 || pv < 0.0)) p = tpf_sc_psat(sc, t);
    *psat = x ? p : std::min(p, sc->p_crit);
}

// The density at pressure p from the starting density rho by at most 51 damped Newton passes on
// the volume, with the quadratic correction of the step; state(rho, p, p1, p2) gives the pressure,
// dp/dv and d2p/dv2 at rho. Returns the last density. settled (where given) tells whether the
// last pass moved the density by less than 1e-14 of itself, dpdv (where given) receives dp/dv at
// the density that pass started from (a settled root with dpdv < 0 lies on a falling isotherm: a
// state), and count (where given) the passes taken. A pass that would reach rho_pole (an
// equation's pole, such as a cubic's co-volume) goes halfway there instead, and has not settled:
// past the pole the pressure is that of no fluid, and the iteration settled on a volume far from
// the state's. Every road that settles a density from (p, T) takes its passes from here.
template <class State>
double SettleDensity(double p, double rho, State state, bool* settled, double* dpdv, int* count,
                     double rho_pole = HUGE_VAL)
{
    if (settled) *settled = false;
    for (int k = 1; k <= 51; ++k) {
        if (count) *count = k;
        double pr = 0.0, p1 = 0.0, p2 = 0.0;
        state(rho, pr, p1, p2);
        if (dpdv) *dpdv = p1;
        double h = p - pr;
        const double l = (-p2 - 2.0 * p1 * rho) * h / (p1 * p1);
        // In a gas below about 1e-150 Pa dp/dv squared underflows and l is infinite: the plain
        // Newton step then (the correction would be inf / inf).
        if (std::isfinite(l) && 1.0 - 2.0 * l > 1.001) h = h * (1.0 - std::sqrt(1.0 - 2.0 * l)) / l;
        const double f = -h * rho / p1;
        const double before = rho;
        bool done = false;
        if (f < -0.95) {
            rho *= 0.05;
        } else if (f > 1.0) {
            rho *= 2.0;
        } else {
            rho *= 1.0 + f;
            done = std::fabs(f) < 1e-14;
        }
        if (rho >= rho_pole && before < rho_pole) {
            rho = 0.5 * (before + rho_pole);
        } else if (done && settled) {
            *settled = true;
        }
        if (done) break;
    }
    return rho;
}

// The phase equilibrium at a temperature by Newton on the pressure: at p the phase volumes
// vl, vv solve p(v) = p from their previous values (volume(p, v)), and the equal-area condition
// int_vl^vv (p(v) - p) dv = 0 has the derivative -(vv - vl) in p, so that the Newton step is
// p = (P(vv) - P(vl)) / (vv - vl) with P the antiderivative of p over v (area(v)). From the
// curve values (vl, vv, p); false, with the arguments unchanged, when the phases merge or an
// iterate is not a pressure.
template <class Volume, class Area>
bool SatEquilibrium(double& vl, double& vv, double& p, Volume volume, Area area)
{
    double l = vl, g = vv, q = p, last = HUGE_VAL;
    for (int k = 0; k < 60; ++k) {
        l = volume(q, l);
        g = volume(q, g);
        if (!(std::isfinite(l) && std::isfinite(g) && l > 0.0 && l < (1.0 - 1e-9) * g)) return false;
        const double next = (area(g) - area(l)) / (g - l);
        if (!(next > 0.0) || !std::isfinite(next)) return false;
        // Near the triple point the liquid's antiderivative carries rounding that moves each
        // iterate by some 1e-13 of the pressure, and the steps settle into a cycle there: a
        // step below 1e-9 of the pressure that no longer shrinks is the iteration's resolution.
        const double change = std::fabs(next - q);
        const bool done = change <= 1e-13 * q || (change <= 1e-9 * q && change >= 0.5 * last);
        last = change;
        q = next;
        if (done) {
            vl = volume(q, l);
            vv = volume(q, g);
            p = q;
            return std::isfinite(vl) && std::isfinite(vv) && vl < vv;
        }
    }
    return false;
}

// The starting density of the (p, T) solve: 1.01 times the curve's liquid density on the liquid
// side, 0.99 times the saturated vapour density otherwise.
inline double SatStartDensity(const tpf_satcurve* sc, double p, double t)
{
    double vv = 0.0, vl = 0.0, tsat = 0.0;
    tpf_sc_sat_p(sc, p, &vv, &vl, &tsat);
    const bool liquid = p < sc->p_crit ? t <= tsat : t < sc->t_crit;
    return liquid ? 1.01 * tpf_sc_rhol_t(sc, t) : 0.99 / vv;
}

}  // namespace zyr::properties::two_phase
