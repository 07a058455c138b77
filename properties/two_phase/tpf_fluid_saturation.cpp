#include "properties/two_phase/tpf_fluid_saturation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_glide.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_satdata.h"

namespace {

using zyr::properties::two_phase::CorrectionHolds;

tpf_helm_fluid* Helm(tpf_fluid* f) { return static_cast<tpf_helm_fluid*>(f->helm_model); }
const tpf_satdata* Sat(tpf_fluid* f) { return Helm(f)->sat; }
bool Multi(const tpf_fluid* f) { return f->n_comp > 1; }

// One linearised step on equal pressure and equal area of the two phase volumes, each
// correction scaled by the root of its second-order expansion; the phase pressures at the
// corrected volumes.
void Correct(tpf_helm_fluid* h, double t, double& vl, double& vv, double& pl, double& pv)
{
    const double rl = 1.0 / vl, rv = 1.0 / vv;
    const double p_v = tpf_helm_p(h, rv, t), p_l = tpf_helm_p(h, rl, t);
    const double a_v = tpf_helm_dpdv(h, rv, t), a_l = tpf_helm_dpdv(h, rl, t);
    const double b_v = tpf_helm_d2pdv2(h, rv, t), b_l = tpf_helm_d2pdv2(h, rl, t);
    const double A_v = tpf_helm_pdv(h, rv, t), A_l = tpf_helm_pdv(h, rl, t);
    const double dv = vv - vl;
    const double C = (p_l - p_v) / dv;
    const double Bq = -2.0 * (A_l - A_v) / dv - (p_l + p_v);
    const double D = (a_v + a_l) * C - 2.0 * a_l * a_v;
    double E = ((C + a_v) * (p_l - p_v) - Bq * a_v) / D;
    double I = (-a_l * Bq - (a_l + C) * (p_l - p_v)) / D;
    auto scale = [](double& corr, double a, double b) {
        const double F = a * corr, G = b * corr * corr;
        const double H = F * (F + 2.0 * G);
        if (H < 0.0 || G == 0.0) return;
        const double s = F > 0.0 ? (std::sqrt(H) - F) / G : (-F - std::sqrt(H)) / G;
        if (s >= 0.0) corr *= s;
    };
    scale(E, a_l, b_l);
    scale(I, a_v, b_v);
    vl += E;
    vv += I;
    pl = tpf_helm_p(h, 1.0 / vl, t);
    pv = tpf_helm_p(h, 1.0 / vv, t);
}

// The phase equilibrium of a single-constituent Helmholtz fluid at T: Newton's method on the
// logarithms of the two densities for equal pressures and equal Gibbs energies,
//     p(rl) = p(rv),   gres(rl) - gres(rv) + R T ln(rl/rv) = 0,
// from the given densities (the saturation curves' values), with the analytic Jacobian
// (d p/d ln rho = -(dp/dv)/rho, d g/d ln rho = -(dp/dv)/rho^2). At low reduced temperature the
// liquid pressure is a near-cancellation whose rounding error exceeds the saturation pressure
// itself (propane at its triple point: 1e-4 Pa against 1.7e-4 Pa), so the pressure to report is
// the vapour side's at the solved densities. False (densities unchanged) when the iteration does
// not settle on two distinct phases.
bool Coexist(tpf_helm_fluid* h, double t, double& rl, double& rv)
{
    if (!(rl > rv && rv > 0.0) || !std::isfinite(rl)) return false;
    const double rt = h->r_gas * t;
    double ll = std::log(rl), lv = std::log(rv), last = HUGE_VAL;
    for (int k = 0; k < 60; ++k) {
        const double l = std::exp(ll), v = std::exp(lv);
        const double f1 = tpf_helm_p(h, l, t) - tpf_helm_p(h, v, t);
        const double f2 = tpf_helm_gres(h, l, t) - tpf_helm_gres(h, v, t) + rt * (ll - lv);
        const double a = -tpf_helm_dpdv(h, l, t) / l, b = -tpf_helm_dpdv(h, v, t) / v;
        // [a, -b; a/l, -b/v] (d ll, d lv) = -(f1, f2)
        const double det = a * b * (1.0 / l - 1.0 / v);
        if (!(a > 0.0 && b > 0.0) || det == 0.0 || !std::isfinite(det)) return false;
        double dl = (-f1 * (-b / v) + b * -f2) / det;
        double dv = (a * -f2 - (a / l) * -f1) / det;
        if (!std::isfinite(dl) || !std::isfinite(dv)) return false;
        const double m = std::max(std::fabs(dl), std::fabs(dv));
        if (m > 0.5) {
            dl *= 0.5 / m;
            dv *= 0.5 / m;
        }
        ll += dl;
        lv += dv;
        // The liquid's pressure is a near-cancellation whose rounding moves the steps by some
        // 1e-12 near the triple point, where they settle into a cycle: a step below 1e-9 that no
        // longer shrinks is the iteration's resolution, and the densities are converged.
        const bool stalled = m < 1e-9 && m >= 0.5 * last;
        last = m;
        if (m < 1e-12 || stalled) {
            if (!(ll > lv + 1e-9)) return false;
            rl = std::exp(ll);
            rv = std::exp(lv);
            return true;
        }
    }
    return false;
}

// Curve densities within 1e-6 of each other are one merged phase; the curves' rounding can put
// the vapour value a little above the liquid value at the top, which callers read as crossed
// phases: the smaller is taken as the vapour density.
void OrderMerged(double* rho_v, double* rho_l)
{
    if (*rho_v > *rho_l) std::swap(*rho_v, *rho_l);
}

inline double Fraction(double rho, double rv, double rl) { return (rv / rho) * (rl - rho) / (rl - rv); }

void SatPSingle(const tpf_satdata* sd, double p, double* rho_v, double* rho_l, double* t)
{
    if (p >= sd->p_top) {
        *t = sd->t_top_p;
        *rho_v = sd->rho_top_p;
        *rho_l = -1.0;
        return;
    }
    *t = tpf_sd_tl_p(sd, p);
    *rho_v = tpf_sd_rhov_t(sd, *t);
    *rho_l = tpf_sd_rhol_t(sd, *t);
}

// The phase properties the two-phase functions combine, of a Helmholtz fluid or of a mixture:
// u0(T), cv0(T), u_res, cv_res, (dp/dT)_v, (dp/dv)_T and (du/dv)_T at (rho, T).
struct HelmPhase {
    tpf_fluid* f;
    tpf_helm_fluid* h;
    double u0(double t) const { return tpf_u0(f, t); }
    double cv0(double t) const { return tpf_cv0(f, t); }
    double ures(double r, double t) const { return tpf_helm_ures(h, r, t); }
    double cvres(double r, double t) const { return tpf_helm_cvres(h, r, t); }
    double dpdt(double r, double t) const { return tpf_helm_dpdt(h, r, t); }
    double dpdv(double r, double t) const { return tpf_helm_dpdv(h, r, t); }
    double dudv(double r, double t) const { return tpf_helm_dudv(h, r, t); }
};

struct MixPhase {
    tpf_fluid* m;
    double u0(double t) const { return tpf_u0_mix(m, t); }
    double cv0(double t) const { return tpf_cv0_mix(m, t); }
    double ures(double r, double t) const { return tpf_mix_ures(m, r, t); }
    double cvres(double r, double t) const { return tpf_mix_cvres(m, r, t); }
    double dpdt(double r, double t) const { return tpf_mix_dpdt(m, r, t); }
    double dpdv(double r, double t) const { return tpf_mix_dpdv(m, r, t); }
    double dudv(double r, double t) const { return tpf_mix_dudv(m, r, t); }
};

const tpf_satdata* MixSat(const tpf_fluid* m) { return static_cast<const tpf_mix_model*>(m->mix_model)->satdata; }

// The saturation state at p for the enthalpy h of a fluid with bubble and dew lines: the bubble
// point below its enthalpy, the dew point above its enthalpy, in between the temperature on the
// two-phase line whose lever-rule enthalpy is h (Newton, at most 12 steps, kept between the
// bubble and dew temperatures). Each phase's enthalpy is u + p/rho at the state's pressure p, as
// at the bubble and dew points and in the lever rule of the flash that takes this temperature:
// with the equation's pressure at the phase density (the dew pressure at T, not p, for the
// vapour) the root lay off the state by up to 1e-5 K. The slope carries the ideal-gas cv0 of
// both phases, and where the steps do not settle the temperature is bracketed between bubble and
// dew on the same equation: without cv0 the twelve steps stopped 0.342 K below the state of
// R455A at 1 bar and a vapour fraction of 0.001 (v +56 %, its own two-phase pressure 84.3 kPa).
template <class Phase>
void SatPhGlide(const tpf_satdata* sd, const Phase& ph, double p, double h, double* rho_v, double* rho_l, double* t)
{
    if (p >= sd->p_top) {
        *t = sd->t_top_p;
        *rho_v = sd->rho_top_p;
        *rho_l = -1.0;
        return;
    }
    const double Td = tpf_sd_tv_p(sd, p), rd = tpf_sd_rhov_p(sd, p);
    const double Tb = tpf_sd_tl_p(sd, p), rb = tpf_sd_rhol_p(sd, p);
    auto enthalpy = [&](double r, double T) { return ph.u0(T) + ph.ures(r, T) + p / r; };
    const double hd = enthalpy(rd, Td);
    const double hb = enthalpy(rb, Tb);
    double T;
    if (h <= hb) {
        T = Tb;
    } else if (h >= hd) {
        T = Td;
    } else {
        const double T0 = Tb + (h - hb) * (Td - Tb) / (hd - hb);
        T = T0;
        const double lo = std::min(Tb, Td), hi = std::max(Tb, Td);
        bool settled = false, finite = true;
        for (int k = 0; k < 12; ++k) {
            const double rv = tpf_sd_rhov_t(sd, T), rl = tpf_sd_rhol_t(sd, T);
            const double A = tpf_sd_drhov_dt(sd, T), B = tpf_sd_drhol_dt(sd, T);
            const double slope = tpf_sd_slope(sd, T);
            const double rs = (p - tpf_sd_icpt(sd, T)) / slope;
            const double x = Fraction(rs, rv, rl);
            const double c = T < sd->t_top ? (tpf_sd_dslope(sd, T) + tpf_sd_dicpt(sd, T) / rs) / (rs * slope) : 0.0;
            const double hv = enthalpy(rv, T), hl = enthalpy(rl, T);
            auto cres = [&](double r) {
                const double dpdt = ph.dpdt(r, T);
                return ph.cvres(r, T) - T * dpdt * dpdt / ph.dpdv(r, T);
            };
            const double Cv = cres(rv), Cl = cres(rl);
            const double dT =
                (h - hl - x * (hv - hl)) /
                ((hv - hl) * (rl * rv / (rl - rv)) * ((A / (rv * rv) - B / (rl * rl)) * x + c + B / (rl * rl)) +
                 ph.cv0(T) + Cl + x * (Cv - Cl));
            // Just below the top of the curves the dew temperature can lie above t_top, where
            // the curves stop and the line's slope is 0: the step is not finite there, and the
            // temperature interpolated in h stays instead of a NaN.
            if (!std::isfinite(dT)) {
                T = T0;
                finite = false;
                break;
            }
            T = std::clamp(T + dT, lo, hi);
            if (std::fabs(dT) < 1e-12) {
                settled = true;
                break;
            }
        }
        if (finite && !settled) T = zyr::properties::two_phase::GlideTemperature(sd, p, h, Tb, Td, enthalpy);
    }
    *t = T;
    *rho_v = tpf_sd_rhov_t(sd, T);
    *rho_l = tpf_sd_rhol_t(sd, T);
}

// Residual cv of the two-phase state of density rho at T between the saturated densities rv, rl,
// whose derivatives in T at constant rho are drv, drl.
template <class Phase>
double CvRes2ph(const Phase& ph, double rho, double t, double rv, double rl, double drv, double drl)
{
    const double dvv = -drv / (rv * rv), dvl = -drl / (rl * rl);
    const double x = Fraction(rho, rv, rl);
    const double cv_v = ph.cvres(rv, t) + ph.dudv(rv, t) * dvv;
    const double cv_l = ph.cvres(rl, t) + ph.dudv(rl, t) * dvl;
    return x * cv_v + (1.0 - x) * cv_l -
           (x * dvv + (1.0 - x) * dvl) * (ph.ures(rv, t) - ph.ures(rl, t)) / (1.0 / rv - 1.0 / rl);
}

// The residual cv at (T, rho) below the top of a fluid with bubble and dew lines: the derivative
// at constant rho of the two-phase energy over the temperature curves' phase densities at T, the
// densities that the (T, rho) evaluator and every other two-phase road give the state.
template <class Phase>
double CvRes2phLine(const tpf_satdata* sd, const Phase& ph, double rho, double t)
{
    return CvRes2ph(ph, rho, t, tpf_sd_rhov_t(sd, t), tpf_sd_rhol_t(sd, t), tpf_sd_drhov_dt(sd, t),
                    tpf_sd_drhol_dt(sd, t));
}

}  // namespace

extern "C" {

void tpf_helm_sat_t_spline(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p)
{
    const tpf_satdata* sd = Sat(f);
    if (Multi(f)) return tpf_sd_state_trho(sd, t, rho, rho_v, rho_l, p);
    if (t >= sd->t_top) {
        *p = sd->p_top;
        *rho_v = sd->rho_top_p;
        *rho_l = -1.0;
        return;
    }
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    *p = tpf_sd_pl_t(sd, t);
}

void tpf_helm_sat_tx(tpf_fluid* f, double t, double x, double* rho_v, double* rho_l, double* p)
{
    const tpf_satdata* sd = Sat(f);
    if (t >= sd->t_top) {
        *p = sd->p_top_t;
        *rho_v = sd->rho_top_t;
        *rho_l = t == sd->t_top ? sd->rho_top_t : -1.0;
        return;
    }
    if (Multi(f)) return tpf_sd_state_tx(sd, t, x, rho_v, rho_l, p);
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    *p = tpf_sd_pl_t(sd, t);
}

void tpf_helm_sat_t(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* p)
{
    const tpf_satdata* sd = Sat(f);
    if (Multi(f)) return tpf_sd_state_trho(sd, t, rho, rho_v, rho_l, p);
    if (t > sd->t_top) {
        *p = sd->p_top_t;
        *rho_v = sd->rho_top_t;
        *rho_l = -1.0;
        return;
    }
    const double ps = tpf_sd_pl_t(sd, t);
    double rl = tpf_sd_rhol_t(sd, t), rv = tpf_sd_rhov_t(sd, t);
    if (Coexist(Helm(f), t, rl, rv)) {
        // Both phases have the saturation pressure: the vapour side's is the accurate one.
        *rho_l = rl;
        *rho_v = rv;
        *p = tpf_helm_p(Helm(f), rv, t);
        return;
    }
    // Close to the critical point, where the phases merge: one equal-area step from the curves,
    // kept only where it holds. At the top the curve densities coincide and the step divides by
    // their vanishing gap (crossed or negative densities, NaN pressures): the curve values stay.
    *rho_l = rl;
    *rho_v = rv;
    *p = ps;
    if ((rl - rv) * (rl - rv) <= 1e-12) return OrderMerged(rho_v, rho_l);
    double vv = 1.0 / rv, vl = 1.0 / rl, pl = 0.0, pv = 0.0;
    Correct(Helm(f), t, vl, vv, pl, pv);
    if (!CorrectionHolds(1.0 / rl, 1.0 / rv, vl, vv)) return;
    *rho_l = 1.0 / vl;
    *rho_v = 1.0 / vv;
    const double x = Fraction(rho, *rho_v, *rho_l);
    double P = pl + x * (pv - pl);
    if (P < 0.0 && (pl < 0.0 || pv < 0.0)) P = ps;
    *p = P;
}

void tpf_helm_sat_t_rho(tpf_fluid* f, double t, double* rho_v, double* rho_l, double* p)
{
    const tpf_satdata* sd = Sat(f);
    if (t > sd->t_top) {
        *p = sd->p_top_t;
        *rho_v = sd->rho_top_t;
        *rho_l = -1.0;
        return;
    }
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    const double ps = 0.5 * (tpf_sd_pl_t(sd, t) + tpf_sd_pv_t(sd, t));
    *p = ps;
    if ((*rho_l - *rho_v) * (*rho_l - *rho_v) <= 1e-12) return OrderMerged(rho_v, rho_l);
    if (!Multi(f)) {
        double rl = *rho_l, rv = *rho_v;
        if (Coexist(Helm(f), t, rl, rv)) {
            *rho_l = rl;
            *rho_v = rv;
            *p = std::min(tpf_helm_p(Helm(f), rv, t), sd->p_crit);
            return;
        }
        // One equal-area step, kept only where it holds (near the top it crossed the phases).
        double vv = 1.0 / rv, vl = 1.0 / rl, pl = 0.0, pv = 0.0;
        Correct(Helm(f), t, vl, vv, pl, pv);
        if (CorrectionHolds(1.0 / rl, 1.0 / rv, vl, vv)) {
            *rho_l = 1.0 / vl;
            *rho_v = 1.0 / vv;
            double P = 0.5 * (pl + pv);
            if (P < 0.0 && (pl < 0.0 || pv < 0.0)) P = ps;
            *p = P;
        }
    }
    *p = std::min(*p, sd->p_crit);
}

void tpf_helm_sat_p(tpf_fluid* f, double p, double* rho_v, double* rho_l, double* t)
{
    if (Multi(f)) return tpf_sd_sat_p(Sat(f), p, rho_v, rho_l, t);
    SatPSingle(Sat(f), p, rho_v, rho_l, t);
}

void tpf_helm_sat_prho(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t)
{
    if (Multi(f)) return tpf_sd_state_prho(Sat(f), p, rho, rho_v, rho_l, t);
    SatPSingle(Sat(f), p, rho_v, rho_l, t);
}

void tpf_helm_sat_prho_b(tpf_fluid* f, double p, double rho, double* rho_v, double* rho_l, double* t)
{
    if (Multi(f)) {
        // rho chooses between bubble and dew as a vapour fraction: at or below 0 the bubble
        // line, at or above 1 the dew line.
        return tpf_sd_state_px(Sat(f), p, rho, rho_v, rho_l, t);
    }
    SatPSingle(Sat(f), p, rho_v, rho_l, t);
}

void tpf_helm_sat_ph(tpf_fluid* f, double p, double h, double* rho_v, double* rho_l, double* t)
{
    const tpf_satdata* sd = Sat(f);
    if (!Multi(f)) return SatPSingle(sd, p, rho_v, rho_l, t);
    SatPhGlide(sd, HelmPhase{f, Helm(f)}, p, h, rho_v, rho_l, t);
}

double tpf_helm_dpdt_2ph(tpf_fluid* f, double rho, double t)
{
    const tpf_satdata* sd = Sat(f);
    if (t >= sd->t_top) return 0.0;
    if (!Multi(f)) return tpf_sd_dpv_dt(sd, t);
    return tpf_sd_dslope(sd, t) * rho + tpf_sd_dicpt(sd, t);
}

double tpf_helm_dpdv_2ph(tpf_fluid* f, double rho, double t)
{
    const tpf_satdata* sd = Sat(f);
    if (t < sd->t_top && f->n_comp != 0) return -tpf_sd_slope(sd, t) * rho * rho;
    return 0.0;
}

double tpf_helm_cvres_2ph(tpf_fluid* f, double rho, double t)
{
    const tpf_satdata* sd = Sat(f);
    if (t >= sd->t_top) return 0.0;
    if (Multi(f)) return CvRes2phLine(sd, HelmPhase{f, Helm(f)}, rho, t);
    double rv = 0.0, rl = 0.0, ps = 0.0;
    tpf_helm_sat_t_spline(f, t, rho, &rv, &rl, &ps);
    return CvRes2ph(HelmPhase{f, Helm(f)}, rho, t, rv, rl, tpf_sd_drhov_dt(sd, t), tpf_sd_drhol_dt(sd, t));
}

// ---- mixtures --------------------------------------------------------------------------------

double tpf_mix_dpdt_2ph(tpf_fluid* m, double rho, double t)
{
    const tpf_satdata* sd = MixSat(m);
    if (t >= sd->t_top || m->n_comp < 2) return 0.0;
    return tpf_sd_dslope(sd, t) * rho + tpf_sd_dicpt(sd, t);
}

double tpf_mix_dpdv_2ph(tpf_fluid* m, double rho, double t)
{
    const tpf_satdata* sd = MixSat(m);
    return t < sd->t_top ? -tpf_sd_slope(sd, t) * rho * rho : 0.0;
}

void tpf_mix_cvres_2ph(tpf_fluid* m, double t, double rho, double* cv)
{
    const tpf_satdata* sd = MixSat(m);
    if (t >= sd->t_top) {
        *cv = 0.0;
        return;
    }
    *cv = CvRes2phLine(sd, MixPhase{m}, rho, t);
}

double tpf_mix_p2ph(tpf_fluid* m, double t, double rho, double* p_dome)
{
    const tpf_satdata* sd = MixSat(m);
    if (t >= sd->t_top) {
        *p_dome = sd->p_top_t;
        return tpf_mix_p(m, rho, t);
    }
    double rv = 0.0, rl = 0.0;
    tpf_sd_state_trho(sd, t, rho, &rv, &rl, p_dome);
    if (rv < rho && rho < rl) return *p_dome;
    return tpf_mix_p(m, rho, t);
}

void tpf_mix_sat_ph(tpf_fluid* m, double p, double h, double* rho_v, double* rho_l, double* t)
{
    SatPhGlide(MixSat(m), MixPhase{m}, p, h, rho_v, rho_l, t);
}

double tpf_sat_t_mix(tpf_fluid* m, double t, double rho, double* rho_v, double* rho_l, double* psat)
{
    tpf_sd_state_trho(MixSat(m), t, rho, rho_v, rho_l, psat);
    return *rho_v;
}

}  // extern "C"
