#include "properties/two_phase/tpf_backend_sat.h"

#include <cmath>
#include <limits>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_fluid_saturation.h"

namespace {

double Invert(double x) { return x < 0.0 ? -1.0 : 1.0 / x; }
const tpf_mbwr_model* Mb(const tpf_fluid* f) { return static_cast<const tpf_mbwr_model*>(f->mbwr_model); }
bool IsMbwr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MBWR && f->mbwr_model; }
bool IsHelm(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_HELM && f->helm_model; }
bool IsPr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_PR && f->pr_model; }
bool IsMix(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MIX && f->mix_model; }
const tpf_satdata* MixSat(const tpf_fluid* f) { return static_cast<const tpf_mix_model*>(f->mix_model)->satdata; }

// True when T lies below the lowest point of the fluid's saturation curves (or is not a
// temperature); false where the curves do not say (t_low -1).
bool BelowCurves(const tpf_fluid* f, double t)
{
    if (!tpf_back_has(f)) return false;
    double t_low = -1.0;
    if (const tpf_satdata* sd = tpf_back_satdata(f))
        t_low = sd->t_low;
    else if (IsPr(f))
        t_low = f->pr_model->sat->t_low;
    else if (IsMbwr(f))
        t_low = Mb(f)->sat->t_low;
    if (std::isnan(t)) return true;
    return t_low > 0.0 && t < t_low * (1.0 - 1e-9);
}

// The saturation state at p of each back-end with the slope the back-end gives.
double SatPV(tpf_fluid* f, double p, double* v_v, double* v_l, double* tsat)
{
    if (IsMbwr(f)) return mbwr_sat_p_v(Mb(f), p, v_v, v_l, tsat);
    if (IsPr(f)) return pr_sat_p_v(f->pr_model, p, v_v, v_l, tsat);
    if (IsHelm(f)) {
        double rv = 0.0, rl = 0.0;
        tpf_helm_sat_p(f, p, &rv, &rl, tsat);
        *v_v = Invert(rv);
        *v_l = Invert(rl);
        return tpf_helm_dpdt_2ph(f, rl, *tsat);
    }
    if (IsMix(f)) {
        double rv = 0.0, rl = 0.0;
        tpf_sd_sat_p(MixSat(f), p, &rv, &rl, tsat);
        *v_v = Invert(rv);
        *v_l = Invert(rl);
        return tpf_mix_dpdt_2ph(f, rl, *tsat);
    }
    *v_v = *v_l = *tsat = 0.0;
    return 0.0;
}

double SatPRho(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* tsat)
{
    if (IsMbwr(f)) return mbwr_sat_p_rho(Mb(f), p, rho_v, rho_l, tsat);
    if (IsPr(f)) return pr_sat_p_rho(f->pr_model, p, rho_v, rho_l, tsat);
    if (IsHelm(f)) {
        tpf_helm_sat_p(f, p, rho_v, rho_l, tsat);
        return tpf_helm_dpdt_2ph(f, *rho_l, *tsat);
    }
    if (IsMix(f)) {
        tpf_sd_sat_p(MixSat(f), p, rho_v, rho_l, tsat);
        return tpf_mix_dpdt_2ph(f, *rho_l, *tsat);
    }
    *rho_v = *rho_l = *tsat = 0.0;
    return 0.0;
}

// The slope of the saturation pressure of a single-constituent fluid at Tsat by Clausius-Clapeyron,
// dpsat/dT = (h_v - h_l) / (T (v_v - v_l)), over the back-end's own phase equilibrium at Tsat.
// The slope of the vapour-pressure curve, which it returned before, was off the equilibrium by
// -0.2 ... -1.7 % at ordinary states and -10 % near a triple point; it stays where the
// equilibrium has no two distinct phases (at and above the top of the curves).
double EquilibriumSlope(tpf_fluid* f, double tsat, double curve_slope)
{
    double vv = 0.0, vl = 0.0, ps = 0.0;
    tpf_back_sat_t_v(f, tsat, &vv, &vl, &ps);
    if (!(vl > 0.0 && vv > vl) || !std::isfinite(vv) || !std::isfinite(ps)) return curve_slope;
    const double dv = vv - vl;
    const double du = tpf_back_ures(f, 1.0 / vv, tsat) - tpf_back_ures(f, 1.0 / vl, tsat);
    const double slope = (du + ps * dv) / (tsat * dv);
    return std::isfinite(slope) ? slope : curve_slope;
}

bool SingleConstituent(const tpf_fluid* f) { return IsMbwr(f) || IsPr(f) || (IsHelm(f) && f->n_comp < 2); }

}  // namespace

extern "C" {

double tpf_back_sat_p_v(tpf_fluid* f, double p, double* v_v, double* v_l, double* tsat)
{
    const double slope = SatPV(f, p, v_v, v_l, tsat);
    return SingleConstituent(f) ? EquilibriumSlope(f, *tsat, slope) : slope;
}

double tpf_back_sat_p_rho(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* tsat)
{
    const double slope = SatPRho(f, p, rho_v, rho_l, tsat);
    return SingleConstituent(f) ? EquilibriumSlope(f, *tsat, slope) : slope;
}

void tpf_back_sat_tx_rho(tpf_fluid* f, double t, double x, double* rho_v, double* rho_l, double* psat)
{
    if (IsHelm(f)) return tpf_helm_sat_tx(f, t, x, rho_v, rho_l, psat);
    if (IsMix(f)) return tpf_sd_state_tx(MixSat(f), t, x, rho_v, rho_l, psat);
    double vv = 0.0, vl = 0.0;
    if (IsMbwr(f))
        mbwr_sat_t_curve(Mb(f), t, 0.0, &vv, &vl, psat);
    else if (IsPr(f))
        pr_sat_t_curve(f->pr_model, t, 0.0, &vv, &vl, psat);
    else {
        *rho_v = *rho_l = *psat = 0.0;
        return;
    }
    *rho_v = Invert(vv);
    *rho_l = Invert(vl);
}

void tpf_back_sat_t_v(tpf_fluid* f, double t, double* v_v, double* v_l, double* psat)
{
    if (IsMbwr(f)) return mbwr_sat_t(Mb(f), t, v_v, v_l, psat);
    if (IsPr(f)) return pr_sat_t(f->pr_model, t, v_v, v_l, psat);
    if (IsHelm(f)) {
        double rv = 0.0, rl = 0.0;
        tpf_helm_sat_t_rho(f, t, &rv, &rl, psat);
        *v_v = Invert(rv);
        *v_l = Invert(rl);
        return;
    }
    if (IsMix(f)) {
        double rv = 0.0, rl = 0.0;
        tpf_sd_sat_t(MixSat(f), t, &rv, &rl, psat);
        *v_v = Invert(rv);
        *v_l = Invert(rl);
        return;
    }
    *v_v = *v_l = *psat = 0.0;
}

void tpf_back_sat_t_rho(tpf_fluid* f, double t, double* rho_v, double* rho_l, double* psat)
{
    if (IsHelm(f)) return tpf_helm_sat_t_rho(f, t, rho_v, rho_l, psat);
    if (IsMix(f)) return tpf_sd_sat_t(MixSat(f), t, rho_v, rho_l, psat);
    double vv = 0.0, vl = 0.0;
    tpf_back_sat_t_v(f, t, &vv, &vl, psat);
    *rho_v = vv == 0.0 ? 0.0 : Invert(vv);
    *rho_l = vl == 0.0 ? 0.0 : Invert(vl);
}

void tpf_back_x_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* tsat, double* x)
{
    if (IsHelm(f))
        tpf_helm_sat_prho(f, p, rho, rho_v, rho_l, tsat);
    else if (IsMix(f))
        tpf_sd_state_prho(MixSat(f), p, rho, rho_v, rho_l, tsat);
    else if (IsMbwr(f) || IsPr(f))
        tpf_back_sat_p_rho(f, p, rho_v, rho_l, tsat);
    else {
        *rho_v = *rho_l = *tsat = *x = 0.0;
        return;
    }
    *x = *rho_v * (*rho_l - rho) / ((*rho_l - *rho_v) * rho);
}

void tpf_back_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* tsat)
{
    if (IsHelm(f)) return tpf_helm_sat_ph(f, p, h - f->u_offset, rho_v, rho_l, tsat);
    if (IsMix(f)) return tpf_mix_sat_ph(f, p, h - f->u_offset, rho_v, rho_l, tsat);
    tpf_back_sat_p_rho(f, p, rho_v, rho_l, tsat);
}

namespace {

// The test of tpf_back_stable_volume at the density rho.
bool IsStableRoot(const tpf_fluid* f, double p, double t, double rho)
{
    if (!(rho > 0.0) || !std::isfinite(rho)) return false;
    const double dpdv = tpf_back_dpdv(f, rho, t);
    return dpdv < 0.0 && std::fabs((p - tpf_back_p(f, rho, t)) * rho / dpdv) <= 1e-7;
}

// The root below a loop of the isotherm: rho_u is a root where p falls with rho, so p exceeds the
// request just below it and falls short of it further down, on the branch where p rises with rho.
// Bisection between the two; NaN where either side cannot be found.
double RootBelowLoop(const tpf_fluid* f, double p, double t, double rho_u)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double hi = rho_u * (1.0 - 1e-9);
    if (!(tpf_back_p(f, hi, t) > p)) hi = rho_u * (1.0 - 1e-6);
    if (!(tpf_back_p(f, hi, t) > p)) return nan;
    double lo = hi;
    for (int k = 0;; ++k) {
        if (k == 400) return nan;
        lo *= 0.9;
        const double pl = tpf_back_p(f, lo, t);
        if (!std::isfinite(pl)) return nan;
        if (pl < p) break;
    }
    while (hi - lo > 1e-15 * hi) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (tpf_back_p(f, mid, t) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double tpf_back_density_at(const tpf_fluid* f, double p, double t, double rho, bool* settled, int* passes, double* dpdv)
{
    int k = 0;
    rho = zyr::properties::two_phase::SettleDensity(
        p, rho,
        [&](double d, double& pr, double& p1, double& p2) {
            pr = tpf_back_p(f, d, t);
            p1 = tpf_back_dpdv(f, d, t);
            p2 = tpf_back_d2pdv2(f, d, t);
        },
        settled, dpdv, &k);
    if (passes) *passes += k;
    return rho;
}

double tpf_back_stable_volume(tpf_fluid* f, double p, double t, double v)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!(p > 0.0) || !(t > 0.0)) return v > 0.0 && IsStableRoot(f, p, t, 1.0 / v) ? v : nan;
    if (v > 0.0 && IsStableRoot(f, p, t, 1.0 / v)) return v;
    // A root where p falls with rho (helium at 21.6 MPa, 3.117 K: 257.96 kg/m3) has the state
    // below its loop (247.70).
    if (v > 0.0 && tpf_back_dpdv(f, 1.0 / v, t) > 0.0) {
        const double rho = RootBelowLoop(f, p, t, 1.0 / v);
        if (IsStableRoot(f, p, t, rho)) return 1.0 / rho;
    }
    // The road's answer is no state (the last iterate of a search that did not converge: a gas at
    // 1e-100 Pa stopped at 7e-70 kg/m3, 20 times denser at most each pass): the search again from
    // the ideal gas and from the saturated phases at T, for a root of the stable phase: below the
    // saturation pressure one less dense than the saturated vapour, above it one denser than the
    // saturated liquid (above the critical temperature any).
    double psat = -1.0, rho_v = 0.0, rho_l = 0.0;
    if (t < f->t_crit) tpf_back_sat_tx_rho(f, t, 0.0, &rho_v, &rho_l, &psat);
    const bool vapour = psat > 0.0 && p < psat, liquid = psat > 0.0 && p > psat;
    const double starts[3] = {f->r_specific > 0.0 ? p / (f->r_specific * t) : 0.0, 1.01 * rho_l, 0.99 * rho_v};
    for (double start : starts) {
        if (!(start > 0.0) || !std::isfinite(start)) continue;
        bool settled = false;
        double rho = tpf_back_density_at(f, p, t, start, &settled, nullptr);
        if (settled && tpf_back_dpdv(f, rho, t) > 0.0) rho = RootBelowLoop(f, p, t, rho);
        if (!IsStableRoot(f, p, t, rho)) continue;
        if ((vapour && rho > rho_v * (1.0 + 1e-6)) || (liquid && rho < rho_l * (1.0 - 1e-6))) continue;
        return 1.0 / rho;
    }
    return nan;
}

double tpf_back_v_pt(tpf_fluid* f, double p, double t, int* phase, int* crossed)
{
    // Every road takes a root its passes settled on a falling isotherm, and checks any other answer
    // (the Helmholtz and mixture roads their own: a blend's glide volume is none).
    bool stable = false;
    if (IsMbwr(f)) {
        const double v = mbwr_v_pt_track(Mb(f), p, t, -9999999.0, phase, crossed, &stable);
        return stable ? v : tpf_back_stable_volume(f, p, t, v);
    }
    if (IsPr(f)) {
        const double v = pr_v_pt_track(f->pr_model, p, t, -9999999.0, phase, crossed, &stable);
        return stable ? v : tpf_back_stable_volume(f, p, t, v);
    }
    if (IsHelm(f)) return tpf_helm_v_pt(f, p, t, -9999999.0, phase, crossed);
    if (IsMix(f)) return tpf_mix_v_pt(f, p, t, -9999999.0, phase, crossed);
    *crossed = 0;
    return 0.0;
}

double tpf_back_t_prho(tpf_fluid* f, double p, double rho, double t_start, int mode, int* count)
{
    if (IsMbwr(f)) return mbwr_t_prho(Mb(f), p, rho, t_start, mode, count);
    if (IsPr(f)) return pr_t_prho(f->pr_model, p, rho, t_start, mode, count);
    if (IsHelm(f)) return tpf_helm_t_prho_sat(f, p, rho, t_start, mode, count);
    if (IsMix(f)) return tpf_mix_t_prho_sat(f, p, rho, t_start, mode, count);
    if (count) *count = 0;
    return 0.0;
}

const tpf_satdata* tpf_back_satdata(const tpf_fluid* f)
{
    if (IsHelm(f)) return static_cast<const tpf_helm_fluid*>(f->helm_model)->sat;
    if (IsMix(f)) return MixSat(f);
    return nullptr;
}

double tpf_back_p_top(const tpf_fluid* f)
{
    if (const tpf_satdata* sd = tpf_back_satdata(f)) return sd->p_top;
    if (IsPr(f)) return f->pr_model->sat->p_crit;
    if (IsMbwr(f)) return Mb(f)->sat->p_crit;
    return 1000.0 * f->p_crit;
}

double tpf_back_p2ph(tpf_fluid* f, double v, double t, double* psat)
{
    // Below the lowest temperature of the saturation curves there is no saturation pressure:
    // psat is NaN, as the saturation queries answer there, and the pressure is the equation's.
    // The curves' extrapolation gave -424 Pa for water vapour at 250 K and 1000 m3/kg.
    // A fluid with constituents has no state there at all: its equation's own pressure below its
    // lowest temperature lies in its unstable region (C2H6/C3H8 0.5/0.5 by mass at 100 K and
    // 1 kg/m3: -8.3e8 Pa where equal fugacities give 6.3 Pa), and the pressure is NaN too.
    if (BelowCurves(f, t)) {
        *psat = std::numeric_limits<double>::quiet_NaN();
        if (f->n_comp >= 2 || IsMix(f)) return *psat;
        return tpf_back_p(f, 1.0 / v, t);
    }
    if (IsMbwr(f)) return mbwr_p2ph(Mb(f), v, t, psat);
    if (IsPr(f)) return pr_p2ph(f->pr_model, v, t, psat);
    if (IsHelm(f)) return tpf_helm_p2ph(f, 1.0 / v, t, psat);
    if (IsMix(f)) return tpf_mix_p2ph(f, t, 1.0 / v, psat);
    *psat = 0.0;
    return 0.0;
}

}  // extern "C"
