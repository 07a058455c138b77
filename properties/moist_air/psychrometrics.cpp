// Psychrometric routines of moist air: saturation, humidity ratio and relative humidity,
// enthalpy, density and specific heat with their derivatives, transport properties, temperature
// from enthalpy, wet bulb, mixing and condensation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "properties/gases/gas_properties.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/moist_air/moist_air_impl.h"
#include "core/discontinuity.h"
#include "core/messages.h"

using namespace zyr::properties::moist_air;

namespace {

constexpr int kNewtonSteps = 12;
// Further steps of a bracketed iteration that halve its bracket instead of taking a Newton step.
constexpr int kBisectionSteps = 80;

const Constants& C() { return g_constants; }

// ws and dws/dT at (p, T).
void SaturationRatioAndSlope(double p, double T, double* ws, double* dwsdT)
{
    const double ps = SaturationPressure(T);
    const double dps = SaturationSlope(T, ps);
    const double d = p - ps;
    *ws = SaturationRatio(p, ps);
    *dwsdT = d > kCap ? p * C().eps * dps / (d * d) : p * C().eps * dps * 1e18;
}

}  // namespace

extern "C" {

double thmapsat_(double* T, double* ps) { return *ps = SaturationPressure(*T); }

double thmadpsat_(double* T, double* dps)
{
    const double ps = SaturationPressure(*T);
    *dps = SaturationSlope(*T, ps);
    return ps;
}

int thmawsat_(double* p, double* T, double* ws)
{
    EnsureInitialised();
    const double ps = SaturationPressure(*T);
    *ws = SaturationRatio(*p, ps);
    return *p - ps <= kCap ? 1 : 0;
}

void thmadwsatdp_(double* p, double* T, double* dws)
{
    EnsureInitialised();
    const double ps = SaturationPressure(*T);
    const double d = *p - ps;
    *dws = d > kCap ? -C().eps * ps / (d * d) : -C().eps * ps * 1e18;
}

void thmadwsatdt_(double* p, double* T, double* dws)
{
    EnsureInitialised();
    double ws;
    SaturationRatioAndSlope(*p, *T, &ws, dws);
}

double thmatsat_(double* pv, double* T)
{
    EnsureInitialised();
    const double target = *pv;
    double t = InverseSaturation(target);
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double ps = SaturationPressure(t);
        const double e = target - ps;
        t += e / SaturationSlope(t, ps);
        if (std::fabs(e) < 1.0000000000000002e-10) break;
    }
    return *T = t;
}

void thmatransgas_(double* p, double* T, double w, double* mu, double* lambda)
{
    const Constants& c = C();
    const double xa = 1.0 / (1.0 + w / c.eps), xv = 1.0 - xa;
    const double mua = DryViscosity(*p, *T), muv = VapourViscosity(*p, *T);
    const double la = DryConductivity(*p, *T), lv = VapourConductivity(*p, *T);
    const double r = std::sqrt(muv / mua) / c.eps14;
    const double phiVA = (1.0 + r) * (1.0 + r) / c.sqrt8;
    const double phiAV = phiVA * c.eps * mua / muv;
    *mu = mua / (1.0 + xv / xa * phiAV) + muv / (1.0 + xa / xv * phiVA);
    const double s = 1.0 + std::sqrt(lv / la) * c.eps14;
    const double A = s * s / c.sqrt8;
    *lambda = la / (1.0 + xv / xa * A * la / lv) + lv / (1.0 + xa / xv * A);
}

void thmatrans_(double* p, double* TC, double* w, double* mu, double* lambda)
{
    EnsureInitialised();
    double T = *TC + kKelvin;
    const double x = *w;
    if (x <= 0.0) {
        *mu = DryViscosity(*p, T);
        *lambda = DryConductivity(*p, T);
        return;
    }
    const double ws = SaturationRatio(*p, SaturationPressure(T));
    if (x <= ws) {
        thmatransgas_(p, &T, x, mu, lambda);
        return;
    }
    // Mist: droplets suspended in the saturated gas, a dilute suspension (a volume fraction phi of
    // order 1e-5, however large their share of the mass): the gas phase's viscosity and
    // conductivity with Einstein's 1 + 2.5 phi and Maxwell's 1 + 3 phi (k_l - k_g)/(k_l + 2 k_g).
    // Mixing the liquid's own by mass fraction made saturated air cooled to 17.5 degC 84 % more
    // viscous and 32 % more conducting.
    double mug, lg;
    thmatransgas_(p, &T, ws, &mug, &lg);
    const double vl = LiquidVolume(*p, *TC), kl = LiquidConductivity(*p, *TC);
    const Constants& c = C();
    const double liquid = (x - ws) * vl, gas = (c.ra + c.rv * ws) * T / *p;  // per kg of dry air
    const double phi = liquid / (liquid + gas);
    *mu = zyr::properties::gases::SuspensionViscosity(mug, phi);
    *lambda = zyr::properties::gases::SuspensionConductivity(lg, kl, phi);
}

double thmah_(double* p, double* T, double* w)
{
    EnsureInitialised();
    const double x = *w, t = *T;
    const double ha = DryEnthalpy(*p, t);
    if (x <= 0.0) return ha / (1.0 + x);
    const double ws = SaturationRatio(*p, SaturationPressure(t));
    const double hv = VapourEnthalpy(*p, t) + kL0;
    if (x <= ws) return (ha + x * hv) / (1.0 + x);
    return (ha + ws * hv + (x - ws) * LiquidEnthalpy(*p, t - kKelvin)) / (1.0 + x);
}

void thmadh_(double* p, double* T, double* w, double* /* rho: the liquid term uses the liquid volume */, double* dhdp,
             double* dhdT, double* dhdw)
{
    EnsureInitialised();
    const double P = *p, t = *T, x = *w, TC = t - kKelvin;
    double ws, dwsdT;
    SaturationRatioAndSlope(P, t, &ws, &dwsdT);
    const double ha = DryEnthalpy(P, t), hv = VapourEnthalpy(P, t) + kL0;
    const double cpa = DryCp(P, t), cpv = VapourCp(P, t);
    const double w1 = 1.0 + x;
    // Below w = 0 thmah_ is the dry air's enthalpy over 1 + w: its own derivatives (at w = 0,
    // where both forms meet, the humid side's).
    if (x < 0.0) {
        *dhdp = 0.0;
        *dhdT = cpa / w1;
        *dhdw = -ha / (w1 * w1);
        return;
    }
    if (ws >= x) {
        *dhdp = 0.0;
        *dhdT = (cpa + x * cpv) / w1;
        *dhdw = (hv - ha) / (w1 * w1);
        return;
    }
    double dwsdp;
    thmadwsatdp_(p, T, &dwsdp);
    const double hl = LiquidEnthalpy(P, TC);
    const double l = hv - hl;
    const double alpha = LiquidExpansion(P, TC), cpl = LiquidCp(P, TC);
    // the liquid's enthalpy changes with pressure by its own volume, v_l (1 - alpha_l T)
    *dhdp = ((x - ws) * (1.0 - alpha * t) * LiquidVolume(P, TC) + dwsdp * l) / w1;
    *dhdT = (l * dwsdT + cpa + cpv * ws + cpl * (x - ws)) / w1;
    *dhdw = (hl * (1.0 + ws) - hv * ws - ha) / (w1 * w1);
}

void thmarhocp_(double* p, double* w, double* T, double* rho, double* beta, double* cp)
{
    EnsureInitialised();
    const Constants& c = C();
    const double P = *p, x = *w, t = *T;
    *beta = 1.0 / t;
    const double cpa = DryCp(P, t);
    if (x <= 0.0) {
        *cp = cpa;
        *rho = P / (c.ra * t);
        return;
    }
    const double ws = SaturationRatio(P, SaturationPressure(t));
    const double cpv = VapourCp(P, t);
    if (x <= ws) {
        *cp = (cpa + x * cpv) / (1.0 + x);
        *rho = (1.0 + x) * P / ((c.ra + x * c.rv) * t);
        return;
    }
    const double TC = t - kKelvin;
    *cp = (cpa + ws * cpv + (x - ws) * LiquidCp(P, TC)) / (1.0 + x);
    *rho = (1.0 + x) / ((c.ra + c.rv * ws) * t / P + (x - ws) * LiquidVolume(P, TC));
}

void thmadrho_(double* p, double* T, double* w, double* rho, double* drhodp, double* drhodT, double* drhodw)
{
    EnsureInitialised();
    const Constants& c = C();
    const double P = *p, t = *T, x = *w, r = *rho;
    double ws, dwsdT;
    SaturationRatioAndSlope(P, t, &ws, &dwsdT);
    if (ws >= x) {
        *drhodp = r / P;
        *drhodT = -r / t;
        // below w = 0 thmarhocp_ gives the dry air's density, which no w changes
        const double d = x * c.rv + c.ra;
        *drhodw = x < 0.0 ? 0.0 : (c.ra - c.rv) / (d * d) * P / t;
        return;
    }
    double dwsdp;
    thmadwsatdp_(p, T, &dwsdp);
    const double TC = t - kKelvin;
    const double vl = LiquidVolume(P, TC), K = LiquidBulkModulus(P, TC), alpha = LiquidExpansion(P, TC);
    const double f = -r * r / (1.0 + x);
    const double g = c.rv * t / P - vl;
    // the liquid's volume (x - ws) v_l changes by -v_l/K_l with pressure and alpha_l v_l with temperature
    *drhodp = f * (g * dwsdp - (c.rv * ws + c.ra) * t / (P * P) - (x - ws) * vl / K);
    *drhodT = f * (g * dwsdT + (c.rv * ws + c.ra) / P + alpha * (x - ws) * vl);
    *drhodw = (1.0 - vl * r) * r / (1.0 + x);
}

void thmawrh_(double* p, double* T, double* RH, double* w, int* capped)
{
    EnsureInitialised();
    if (*RH <= 0.0) {
        *w = 0.0;
        *capped = 0;
        return;
    }
    const double phi = 0.01 * *RH;
    const double ps = SaturationPressure(*T);
    const double pv = *RH <= 100.0 ? phi * ps : ps;
    const double d = *p - pv;
    if (d <= kCap) {
        *w = C().eps * phi * ps * 1e9;
        *capped = 1;
    } else {
        *w = C().eps * phi * ps / d;
        *capped = 0;
    }
}

void thmarhw_(double* p, double* T, double* w, double* RH, double* excess)
{
    EnsureInitialised();
    const double x = *w;
    if (x <= 0.0) {
        *RH = 0.0;
        *excess = 0.0;
        return;
    }
    const double ps = SaturationPressure(*T);
    const double rh = 100.0 * (*p / ps) * x / (C().eps + x);
    if (rh > 100.0) {
        *RH = 100.0;
        *excess = x - SaturationRatio(*p, ps);
    } else {
        *RH = rh;
        *excess = 0.0;
    }
}

void thmarhw2_(double* p, double* T, double* w, double* RH, double* excess, int* clip)
{
    EnsureInitialised();
    const double x = *w;
    *excess = 0.0;
    if (x <= 0.0) {
        *RH = 0.0;
        return;
    }
    const double ps = SaturationPressure(*T);
    const double ws = SaturationRatio(*p, ps);
    if (x <= ws) {
        *RH = 100.0 * (x / (C().eps + x)) * *p / ps;
    } else if (*clip == 1) {
        *RH = 100.0;
        *excess = x - ws;
    } else {
        *RH = 100.0 * (*p - ps) * (x / C().eps) / ps;
    }
}

double thmath_(double* p, double* h, double* w, double* T)
{
    EnsureInitialised();
    const double P = *p, target = *h;
    double x = *w;
    // An enthalpy or humidity ratio that is not finite, or a ratio at or below -1 (1 + w is the
    // mass per kg of dry air), names no state: no temperature (the iteration evaluated liquid
    // water at a NaN dew point and stopped the run).
    if (!std::isfinite(target) || !std::isfinite(x) || x <= -1.0) return *T = std::numeric_limits<double>::quiet_NaN();
    // dew point; thmah_ takes w <= 0 as dry air, which carries no vapour (a negative w gave a
    // negative vapour pressure, a NaN dew point and a NaN temperature)
    const double pv = x <= 0.0 ? 0.0 : P * x / (x + C().eps);
    double td = InverseSaturation(pv);
    for (int i = 0; i < kNewtonSteps; ++i) {
        const double ps = SaturationPressure(td);
        const double step = (pv - ps) / SaturationSlope(td, ps);
        td += step;
        if (std::fabs(step / td) < 1e-12) break;
    }
    const bool saturated = thmah_(p, &td, w) >= target;
    const double lower = saturated ? 1e-6 : td;
    const double upper = saturated ? td - 1e-6 : 1e6 - 1e-6;
    double t = saturated ? (td + 1e-6) / 2.0 : 1.5 * td;
    const int quiet = thh_get_quiet();
    thh_set_quiet(1);
    for (int i = 0; i < kNewtonSteps; ++i) {
        double rho, beta, cp;
        thmarhocp_(p, &x, &t, &rho, &beta, &cp);
        // below w = 0 thmah_ is the dry air's enthalpy over 1 + w while cp is the dry air's
        double slope = x < 0.0 ? cp / (1.0 + x) : cp;
        if (saturated) {
            double ws, dwsdT;
            SaturationRatioAndSlope(P, t, &ws, &dwsdT);
            const double l = VapourEnthalpy(P, t) + kL0 - LiquidEnthalpy(P, t - kKelvin);
            slope = cp + l * dwsdT / (1.0 + x);
        }
        const double step = (target - thmah_(p, &t, &x)) / slope;
        t = std::min(std::max(t + step, lower), upper);
        if (std::fabs(step / t) < 1e-12) break;
    }
    if (saturated) {
        thh_set_quiet(0);
        double TC = t - kKelvin;
        int liquid = MOIST_AIR_LIQUID_FLUID;
        tfchecklimitspti_(p, &TC, &liquid);
    }
    thh_set_quiet(quiet);
    return *T = t;
}

double thmatwb_(double* p, double* T, double* w, double* Twb)
{
    EnsureInitialised();
    // w <= 0 is dry air, as for every other reader (a negative w put the wet bulb below the dry
    // air's).
    const double P = *p, t = *T, x = *w < 0.0 ? 0.0 : *w;
    // Air at or above saturation (fog) cannot cool by evaporating water: its wet bulb is its own
    // temperature. The balance below counts all of w as vapour and put the wet bulb above the dry
    // bulb there (308 K for 293 K at three times ws).
    if (x >= SaturationRatio(P, SaturationPressure(t))) return *Twb = t;
    double pp = P;
    double tb;
    thmatsat_(&pp, &tb);
    constexpr double kLow = 173.15;
    const double a = DryEnthalpy(P, kLow) + x * VapourEnthalpy(P, kLow);
    const double y = std::log(DryEnthalpy(P, t) + x * (VapourEnthalpy(P, t) + kL0) - a);
    // The Newton step works on ln(T_b - Twb): at Twb = T_b (air at or above boiling, where the
    // start T is clipped to T_b) it divided by zero and ran on with NaN, so every iterate is kept
    // 1e-6 K below T_b, where p - ps is still far above the humidity ratio's cap.
    const double top = tb - 1e-6;
    // The balance C(Twb) - exp(y) rises with Twb; every evaluated point narrows the bracket
    // [lo, hi] around its root, and a Newton step that leaves the bracket is replaced by its
    // midpoint in ln(T_b - Twb). Near boiling (ws steep) the step overshot far below the root,
    // was clipped to 173.15 K and stopped the run in the liquid's laws. The bisected steps do not
    // count as Newton steps.
    const double target = std::exp(y);
    double lo = kLow, hi = top;
    double twb = std::max(std::min(t, top), kLow);
    for (int newton = 0, i = 0; newton < kNewtonSteps && i < kNewtonSteps + kBisectionSteps; ++i) {
        double ws, dwsdT;
        SaturationRatioAndSlope(P, twb, &ws, &dwsdT);
        const double TC = twb - kKelvin;
        const double hl = LiquidEnthalpy(P, TC);
        const double l = VapourEnthalpy(P, twb) + kL0 - hl;
        const double c = ws * l + DryEnthalpy(P, twb) + x * hl - a;
        if (c < target)
            lo = twb;
        else
            hi = twb;
        const double cpl = LiquidCp(P, TC);
        const double slope = DryCp(P, twb) + x * cpl + dwsdT * l + (VapourCp(P, twb) - cpl) * ws;
        const double z = c * (y - std::log(c)) / (-(tb - twb) * slope);
        const double next = tb - std::exp(z) * (tb - twb);
        if (next > lo && next < hi) {
            twb = next;
            ++newton;
            if (std::fabs(z / twb) < 1e-12) break;
        } else {
            twb = tb - std::sqrt((tb - lo) * (tb - hi));
            if (hi - lo <= 1e-12 * twb) break;
        }
    }
    return *Twb = twb;
}

void thmawtwb_(double* p, double* T, double* Twb, double* w, int* warned)
{
    EnsureInitialised();
    const double P = *p, t = *T;
    double pp = P, tb;
    thmatsat_(&pp, &tb);
    if (*Twb > tb) {
        if (*warned == 0) {
            FPrintMessage(stderr,
                          "At t=%f s, wet-bulb temperature is higher than maximum allowed temperature (%f degC > %f "
                          "degC) considering P = %f barA! It has been reset to maximum allowed temperature (%f "
                          "degC).\n",
                          GetEvalTime(), *Twb - kKelvin, tb - kKelvin, P * 1e-5, tb - kKelvin);
            *warned = 1;
        }
        *Twb = tb;
        double rh = (P - 1e-8) * 100.0 / SaturationPressure(t);
        int capped;
        thmawrh_(p, T, &rh, w, &capped);
        return;
    }
    const double twb = *Twb;
    const double ws = SaturationRatio(P, SaturationPressure(twb));
    const double hvwb = VapourEnthalpy(P, twb);
    const double d = kL0 + hvwb - LiquidEnthalpy(P, twb - kKelvin);
    *w = (DryEnthalpy(P, twb) - DryEnthalpy(P, t) + ws * d) / (d + VapourEnthalpy(P, t) - hvwb);
}

double thmamix_(double* p, double* m, double* h, double* w, int* n, double* total, double* TC, double* hOut,
                double* wOut)
{
    const int count = *n;
    if (count < 1) {
        FPrintMessage(stderr, "\nThe adiabatic mixing of moist air needs at least one stream (%d given).\n", count);
        ExitSimulation(1);
    }
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += std::max(m[i], 0.0);
    double hm = 0.0, gw = 0.0, g = 0.0;
    for (int i = 0; i < count; ++i) {
        const double weight = sum > 0.0 ? std::max(m[i], 0.0) : 1.0;
        hm += weight * h[i];
        const double gi = weight / (1.0 + w[i]);
        gw += gi * w[i];
        g += gi;
    }
    hm = sum > 0.0 ? hm / sum : hm / count;
    double x = gw / g;
    *total = sum > 0.0 ? sum : 0.0;
    *hOut = hm;
    *wOut = x;
    double T;
    thmath_(p, &hm, &x, &T);
    return *TC = T - kKelvin;
}

void thmacond_(double* p, double* T, double* w, double* hd, double* TOut, double* wOut)
{
    EnsureInitialised();
    const double P = *p;
    double t = *T;
    double ws, dwsdT;
    SaturationRatioAndSlope(P, t, &ws, &dwsdT);
    if (ws >= *w) {
        *TOut = *T;
        *wOut = *w;
        return;
    }
    // The residual hd - h_sat(T) falls with T up to the boiling temperature, where ws has no bound:
    // every evaluated point narrows the bracket [lo, hi] around the root, and a Newton step that
    // leaves it is replaced by the midpoint. Unbracketed, a step past boiling returned a
    // temperature there with a humidity ratio of 1e14. The bisected steps do not count as Newton
    // steps.
    double pp = P, tb;
    thmatsat_(&pp, &tb);
    double lo = 173.15, hi = tb - 1e-6;
    t = std::max(std::min(t, hi), lo);
    for (int newton = 0, i = 0; newton < kNewtonSteps && i < kNewtonSteps + kBisectionSteps; ++i) {
        SaturationRatioAndSlope(P, t, &ws, &dwsdT);
        const double hv = VapourEnthalpy(P, t) + kL0;
        const double residual = *hd - (DryEnthalpy(P, t) + ws * hv);
        if (residual > 0.0)
            lo = t;
        else
            hi = t;
        const double d = residual / (hv * dwsdT + DryCp(P, t) + VapourCp(P, t) * ws) / t;
        const double next = (1.0 + d) * t;
        if (next > lo && next < hi) {
            t = next;
            ++newton;
            if (std::fabs(d) < 1e-12) break;
        } else {
            t = 0.5 * (lo + hi);
            if (hi - lo <= 1e-12 * t) break;
        }
    }
    *TOut = t;
    *wOut = ws;
}

void thmaconst_(double* ha0, double* hv0, double* hl0, double* eps, double* p0, double* T0, double* L0, int* expression,
                int* dryGas, int* vapourGas, int* liquidFluid)
{
    EnsureInitialised();
    const Constants& c = C();
    *ha0 = c.ha0;
    *hv0 = c.hv0;
    *hl0 = c.hl0;
    *eps = c.eps;
    *p0 = kP0;
    *T0 = kT0;
    *L0 = kL0;
    TH_Air* r = Record();
    *expression = r ? r->saturation_expression : -1;
    *dryGas = MOIST_AIR_DRY_GAS;
    *vapourGas = MOIST_AIR_VAPOUR_GAS;
    *liquidFluid = MOIST_AIR_LIQUID_FLUID;
}

double thmaflowprops_(double* T, double* p, double* w, double* G, double* D, double* rho, double* cp, double* lambda,
                      double* mu, double* u, double* Re, double* Pr)
{
    EnsureInitialised();
    double beta;
    thmarhocp_(p, w, T, rho, &beta, cp);
    double TC = *T - kKelvin;
    thmatrans_(p, &TC, w, mu, lambda);
    *u = *G / *rho;
    *Re = *G * *D / *mu;
    return *Pr = *mu * *cp / *lambda;
}

}  // extern "C"
