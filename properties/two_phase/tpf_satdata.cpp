#include "properties/two_phase/tpf_satdata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_spline_values.h"
#include "core/messages.h"

namespace {

using zyr::properties::tpf::CurveFloor;
using zyr::properties::tpf::SplineSlope;
using zyr::properties::tpf::SplineValue;
double CapT(const tpf_satdata* sd, double t) { return t > sd->t_top ? sd->t_top : t; }
double CapP(const tpf_satdata* sd, double p) { return p > sd->p_top ? sd->p_top : p; }

// The root of residual(T) (with its slope) from t, kept inside [lo, hi] where the residual is
// negative at lo and positive at hi (bisection where a Newton step leaves the bracket), to
// 1e-12 K. Without that sign change the Newton steps alone answer (at most `free_steps`), kept
// below `cap`.
template <class Residual>
double LineRoot(Residual residual, double t, double lo, double hi, int free_steps, double cap)
{
    double d = 0.0;
    const bool bracket = hi > lo && residual(lo, &d) < 0.0 && residual(hi, &d) > 0.0;
    if (bracket && !(t > lo && t < hi)) t = 0.5 * (lo + hi);
    const int passes = bracket ? 200 : free_steps;
    for (int k = 0; k < passes; ++k) {
        const double g = residual(t, &d);
        if (g == 0.0 || !std::isfinite(g)) break;
        if (bracket) (g < 0.0 ? lo : hi) = t;
        // A flat or broken slope keeps the present temperature where nothing brackets the root.
        if (!bracket && (d == 0.0 || !std::isfinite(d))) break;
        double next = t - g / d;
        if (!std::isfinite(next) && !bracket) break;
        if (bracket && !(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (!bracket) next = std::min(next, cap);
        const double step = next - t;
        t = next;
        if (std::fabs(step) < 1e-12 || (bracket && hi - lo < 1e-12)) break;
    }
    return t;
}

// The temperature at which the two-phase line's pressure icpt(T) + slope(T) rho is p, from T.
// Between the bubble and dew temperatures tb and td at p the line's pressure at a density between
// its phases rises from below p to above it, and the root is bracketed there: the free Newton
// steps (at most 12) diverged on a glide of tens of kelvin (CH4/C3H8 0.5/0.5 by mass at 1 bar,
// x 0.3: 111.2 K for 199.8 K; NaN at x 0.1). Where the curves' rounding leaves no sign change
// (near the top, where the pressure curves and the temperature curves part) the free steps answer.
double LineTemperature(const tpf_satdata* sd, double p, double rho, double t, double tb, double td)
{
    auto residual = [&](double tt, double* slope) {
        *slope = tpf_sd_dslope(sd, tt) * rho + tpf_sd_dicpt(sd, tt);
        return tpf_sd_icpt(sd, tt) + tpf_sd_slope(sd, tt) * rho - p;
    };
    return LineRoot(residual, t, std::min(tb, td), std::max(tb, td), 12, std::numeric_limits<double>::infinity());
}

// The density of vapour fraction x between the temperature curves' phase densities at T, and its
// T derivative.
double LeverDensity(const tpf_satdata* sd, double t, double x, double* d_rho)
{
    const double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
    const double rho = rl * rv / ((rl - rv) * x + rv);
    const double dv = -(1.0 - x) * tpf_sd_drhol_dt(sd, t) / (rl * rl) - x * tpf_sd_drhov_dt(sd, t) / (rv * rv);
    *d_rho = -dv * rho * rho;
    return rho;
}

// The temperature between the bubble temperature tb and the dew temperature td at p where the
// line's pressure at the density of vapour fraction x is p: Newton from the temperature
// interpolated in x, kept inside the bracket that the ends give (bisection where a step leaves
// it), to 1e-12 K. The residual is negative at the bubble end and positive at the dew end; where
// the curves' rounding leaves no sign change there, the Newton steps alone answer, kept below the
// top of the temperature curves (above their top pressure, which can lie below that of the
// pressure curves, the line reaches no p and the steps ran past the top: 361.2 K for R455A at
// 4.59 MPa, whose dew temperature is 358.9 K).
double LineTemperatureAtX(const tpf_satdata* sd, double p, double x, double tb, double td)
{
    auto residual = [&](double t, double* slope) {
        double d_rho = 0.0;
        const double rho = LeverDensity(sd, t, x, &d_rho);
        const double s = tpf_sd_slope(sd, t);
        *slope = tpf_sd_dslope(sd, t) * rho + tpf_sd_dicpt(sd, t) + s * d_rho;
        return tpf_sd_icpt(sd, t) + s * rho - p;
    };
    const double lo = std::min(tb, td), hi = std::max(tb, td);
    if (!(hi > lo)) return tb;  // no glide: every vapour fraction has the one saturation temperature
    return LineRoot(residual, (1.0 - x) * tb + x * td, lo, hi, 100, sd->t_top);
}

}  // namespace

extern "C" {

tpf_satdata* tpf_satdata_new(void)
{
    auto* sd = static_cast<tpf_satdata*>(std::calloc(1, sizeof(tpf_satdata)));
    if (!sd) FatalAllocError("tpf_satdata_new");
    sd->t_crit = sd->p_crit = sd->rho_crit = -1.0;
    sd->t_top = sd->p_top_t = sd->rho_top_t = -1.0;
    sd->t_top_p = sd->p_top = sd->rho_top_p = -1.0;
    sd->t_low = sd->p_low = -1.0;
    return sd;
}

int tpf_sd_fit_t(tpf_satdata* sd, int n, const double* t, const double* pl, const double* pv, const double* rhol,
                 const double* rhov)
{
    sd->sp_pl_t = tpf_spline_1d(n, t, pl, "(liquid) pSatA=f(tSatK)");
    sd->sp_pv_t = tpf_spline_1d(n, t, pv, "(vapor) pSatA=f(tSatK)");
    sd->sp_rhol_t = tpf_spline_1d(n, t, rhol, "(liquid) rhoSat=f(tSatK)");
    sd->sp_rhov_t = tpf_spline_1d(n, t, rhov, "(vapor) rhoSat=f(tSatK)");
    if (n > 0) sd->t_low = *std::min_element(t, t + n);
    return sd->sp_pl_t < 0 || sd->sp_pv_t < 0 || sd->sp_rhol_t < 0 || sd->sp_rhov_t < 0 ? 2 : 0;
}

int tpf_sd_fit_p(tpf_satdata* sd, int n, const double* p, const double* tl, const double* tv, const double* rhol,
                 const double* rhov)
{
    sd->sp_tl_p = tpf_spline_1d(n, p, tl, "(liquid) tSatK=f(pSatA)");
    sd->sp_tv_p = tpf_spline_1d(n, p, tv, "(vapor) tSatK=f(pSatA)");
    sd->sp_rhol_p = tpf_spline_1d(n, p, rhol, "(liquid) rhoSat=f(pSatA)");
    sd->sp_rhov_p = tpf_spline_1d(n, p, rhov, "(vapor) rhoSat=f(pSatA)");
    if (n > 0) sd->p_low = *std::min_element(p, p + n);
    return sd->sp_tl_p < 0 || sd->sp_tv_p < 0 || sd->sp_rhol_p < 0 || sd->sp_rhov_p < 0 ? 2 : 0;
}

int tpf_sd_fit_line(tpf_satdata* sd, int n, const double* t, const double* pl, const double* pv, const double* rhol,
                    const double* rhov)
{
    std::vector<double> slope, icpt;
    try {
        slope.resize(static_cast<size_t>(n));
        icpt.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        FPrintMessage(stderr, "\nMemory error while creating saturation data!");
        return 2;
    }
    for (int i = 0; i < n; ++i) {
        if (std::fabs(rhol[i] - rhov[i]) < 1e-15) {
            slope[i] = 0.0;
            icpt[i] = 0.5 * (pl[i] + pv[i]);
        } else {
            slope[i] = (pl[i] - pv[i]) / (rhol[i] - rhov[i]);
            icpt[i] = pv[i] - slope[i] * rhov[i];
        }
    }
    int count = n, natural = 1, extrapolation = 1;
    double zero = 0.0;
    double* x = const_cast<double*>(t);
    sd->sp_slope_t =
        splinit_(&count, x, slope.data(), &natural, &zero, &natural, &zero, &extrapolation, &extrapolation);
    sd->sp_icpt_t = splinit_(&count, x, icpt.data(), &natural, &zero, &natural, &zero, &extrapolation, &extrapolation);
    return 0;
}

double tpf_sd_pl_t(const tpf_satdata* sd, double t) { return CurveFloor(SplineValue(sd->sp_pl_t, CapT(sd, t))); }
double tpf_sd_pv_t(const tpf_satdata* sd, double t) { return CurveFloor(SplineValue(sd->sp_pv_t, CapT(sd, t))); }
double tpf_sd_pv_t_free(const tpf_satdata* sd, double t) { return CurveFloor(SplineValue(sd->sp_pv_t, t)); }
double tpf_sd_dpv_dt(const tpf_satdata* sd, double t) { return SplineSlope(sd->sp_pv_t, CapT(sd, t)); }
double tpf_sd_rhol_t(const tpf_satdata* sd, double t) { return CurveFloor(SplineValue(sd->sp_rhol_t, CapT(sd, t))); }
double tpf_sd_rhov_t(const tpf_satdata* sd, double t) { return CurveFloor(SplineValue(sd->sp_rhov_t, CapT(sd, t))); }
double tpf_sd_drhol_dt(const tpf_satdata* sd, double t) { return SplineSlope(sd->sp_rhol_t, CapT(sd, t)); }
double tpf_sd_drhov_dt(const tpf_satdata* sd, double t) { return SplineSlope(sd->sp_rhov_t, CapT(sd, t)); }
double tpf_sd_drhov_dt_free(const tpf_satdata* sd, double t) { return SplineSlope(sd->sp_rhov_t, t); }
double tpf_sd_tl_p(const tpf_satdata* sd, double p) { return CurveFloor(SplineValue(sd->sp_tl_p, CapP(sd, p))); }
double tpf_sd_tv_p(const tpf_satdata* sd, double p) { return CurveFloor(SplineValue(sd->sp_tv_p, CapP(sd, p))); }
double tpf_sd_dtl_dp(const tpf_satdata* sd, double p) { return SplineSlope(sd->sp_tl_p, CapP(sd, p)); }
double tpf_sd_rhol_p(const tpf_satdata* sd, double p) { return CurveFloor(SplineValue(sd->sp_rhol_p, CapP(sd, p))); }
double tpf_sd_rhov_p(const tpf_satdata* sd, double p) { return CurveFloor(SplineValue(sd->sp_rhov_p, CapP(sd, p))); }
double tpf_sd_drhol_dp(const tpf_satdata* sd, double p) { return SplineSlope(sd->sp_rhol_p, CapP(sd, p)); }
double tpf_sd_drhov_dp(const tpf_satdata* sd, double p) { return SplineSlope(sd->sp_rhov_p, CapP(sd, p)); }

double tpf_sd_slope(const tpf_satdata* sd, double t)
{
    int h = sd->sp_slope_t;
    double x = CapT(sd, t);
    return getspl(&h, &x);
}
double tpf_sd_icpt(const tpf_satdata* sd, double t)
{
    int h = sd->sp_icpt_t;
    double x = CapT(sd, t);
    return getspl(&h, &x);
}
double tpf_sd_dslope(const tpf_satdata* sd, double t)
{
    int h = sd->sp_slope_t;
    double x = CapT(sd, t);
    return getspd(&h, &x);
}
double tpf_sd_dicpt(const tpf_satdata* sd, double t)
{
    int h = sd->sp_icpt_t;
    double x = CapT(sd, t);
    return getspd(&h, &x);
}

void tpf_sd_sat_t(const tpf_satdata* sd, double t, double* rho_v, double* rho_l, double* p)
{
    if (t > sd->t_top) {
        *p = sd->p_top_t;
        *rho_v = sd->rho_top_t;
        *rho_l = -1.0;
        return;
    }
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    *p = 0.5 * (tpf_sd_pl_t(sd, t) + tpf_sd_pv_t(sd, t));
}

void tpf_sd_state_trho(const tpf_satdata* sd, double t, double rho, double* rho_v, double* rho_l, double* p)
{
    if (t > sd->t_top) return tpf_sd_sat_t(sd, t, rho_v, rho_l, p);
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    if (rho >= *rho_l) {
        *p = tpf_sd_pl_t(sd, t);
    } else if (rho <= *rho_v) {
        *p = tpf_sd_pv_t(sd, t);
    } else {
        // The rule of replacing the phase densities by the pressure curves' at the line pressure
        // would give this state a second vapour fraction and energy beside those of the (p, rho),
        // (T, x) and (p, h) roads (R407C at 260 K: h 2.1 kJ/kg apart); we keep the temperature
        // curves' densities, the one two-phase line that every road shares.
        *p = tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rho;
    }
}

void tpf_sd_state_tx(const tpf_satdata* sd, double t, double x, double* rho_v, double* rho_l, double* p)
{
    if (t > sd->t_top) return tpf_sd_sat_t(sd, t, rho_v, rho_l, p);
    *rho_v = tpf_sd_rhov_t(sd, t);
    *rho_l = tpf_sd_rhol_t(sd, t);
    if (x <= 0.0) {
        *p = tpf_sd_pl_t(sd, t);
    } else if (x >= 1.0) {
        *p = tpf_sd_pv_t(sd, t);
    } else {
        const double rho = *rho_l * *rho_v / (x * (*rho_l - *rho_v) + *rho_v);
        *p = tpf_sd_icpt(sd, t) + tpf_sd_slope(sd, t) * rho;
    }
}

void tpf_sd_sat_p(const tpf_satdata* sd, double p, double* rho_v, double* rho_l, double* t)
{
    if (p >= sd->p_top) {
        *t = sd->t_top_p;
        *rho_v = sd->rho_top_p;
        *rho_l = -1.0;
        return;
    }
    *t = 0.5 * (tpf_sd_tl_p(sd, p) + tpf_sd_tv_p(sd, p));
    *rho_v = tpf_sd_rhov_t(sd, *t);
    *rho_l = tpf_sd_rhol_t(sd, *t);
}

void tpf_sd_state_prho(const tpf_satdata* sd, double p, double rho, double* rho_v, double* rho_l, double* t)
{
    if (p >= sd->p_top) return tpf_sd_sat_p(sd, p, rho_v, rho_l, t);
    const double rv = tpf_sd_rhov_p(sd, p), rl = tpf_sd_rhol_p(sd, p);
    const bool outside = rho >= rl || rho <= rv;
    if (rho >= rl) {
        *t = tpf_sd_tl_p(sd, p);
    } else if (rho <= rv) {
        *t = tpf_sd_tv_p(sd, p);
    } else {
        const double x = rv * (rl - rho) / ((rl - rv) * rho);
        const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
        *t = LineTemperature(sd, p, rho, (1.0 - x) * tb + x * td, tb, td);
    }
    *rho_v = tpf_sd_rhov_t(sd, *t);
    *rho_l = tpf_sd_rhol_t(sd, *t);
    // Near the top the pressure curves and the temperature curves part: a density outside the
    // former can lie on the two-phase line between the latter's densities (R404A at 0.98 of the top
    // pressure, the (p, x) road's state of x 0.001 came back at x 0.0025 and 0.014 K off, read as
    // two-phase at the bubble temperature; R407C at 0.99 as a liquid): the line's temperature where
    // it holds there, the state of every other two-phase road.
    if (outside) {
        const double tl = LineTemperature(sd, p, rho, *t, tpf_sd_tl_p(sd, p), tpf_sd_tv_p(sd, p));
        const double rvl = tpf_sd_rhov_t(sd, tl), rll = tpf_sd_rhol_t(sd, tl);
        const double line = tpf_sd_icpt(sd, tl) + tpf_sd_slope(sd, tl) * rho;
        // Beyond the line's ends at its temperature the state is single-phase: the densities at the
        // bubble or dew temperature of the pressure curves can still bracket it there, read as
        // two-phase off the line (R404A by its own equation at 0.98 of the top, 1e-4 above the
        // line's bubble density: x 0.0031 at a temperature 26 mK below the line's).
        const bool misread = *rho_v < rho && rho < *rho_l;
        if (std::fabs(line - p) <= 1e-9 * p && ((rvl < rho && rho < rll) || misread)) {
            *t = tl;
            *rho_v = rvl;
            *rho_l = rll;
        }
    }
}

void tpf_sd_state_px(const tpf_satdata* sd, double p, double x, double* rho_v, double* rho_l, double* t)
{
    if (p >= sd->p_top) return tpf_sd_sat_p(sd, p, rho_v, rho_l, t);
    // The rule of keeping the densities at p would give the state another x and h than the
    // (p, rho) road finds at its own density (R455A at 15 bar, x 0.2: 0.18328); we take the
    // temperature whose line density of vapour fraction x, over the temperature curves'
    // densities, has the pressure p, and those densities. The bubble and dew ends too: the
    // pressure curves' ends lie off that line near the top, where the component read the (p, x)
    // road's bubble density as x 0.10 (R407C by its own equation at 0.995 of the top).
    const double along = x <= 0.0 ? 0.0 : x >= 1.0 ? 1.0 : x;
    *t = LineTemperatureAtX(sd, p, along, tpf_sd_tl_p(sd, p), tpf_sd_tv_p(sd, p));
    *rho_v = tpf_sd_rhov_t(sd, *t);
    *rho_l = tpf_sd_rhol_t(sd, *t);
}

int tpf_sd_predefined(int index, tpf_satdata* sd)
{
    using zyr::properties::tables::kSatTables;
    const zyr::properties::tables::SatTable *tt = nullptr, *tp = nullptr;
    for (const auto& table : kSatTables) {
        if (table.fluid != index) continue;
        (table.kind == 'T' ? tt : tp) = &table;
    }
    if (!tt || !tp) {
        FPrintMessage(stderr, "\nTwo-phase fluid %d has no predefined saturation tables", index);
        return 2;
    }
    // Point 0 is the critical point, then the rows from the highest down.
    auto columns = [](const zyr::properties::tables::SatTable* s, std::vector<double>(&c)[5]) {
        const double top[5] = {0, 0, 0, s->rhoc, s->rhoc};
        for (int j = 0; j < 5; ++j) c[j].assign(1, top[j]);
        for (int r = s->rows - 1; r >= 0; --r)
            for (int j = 0; j < 5; ++j) c[j].push_back(s->values[5 * r + j]);
    };
    std::vector<double> t[5], p[5];
    columns(tt, t);
    t[0][0] = tt->tc;
    t[1][0] = t[2][0] = tt->pc;
    sd->t_top = tt->tc;
    sd->p_top_t = tt->pc;
    sd->rho_top_t = tt->rhoc;
    const int nt = static_cast<int>(t[0].size());
    // The tables are compiled in and fit; a spline that fails all the same has printed its
    // builder's message, and its handle stays -1 in the record.
    tpf_sd_fit_t(sd, nt, t[0].data(), t[1].data(), t[2].data(), t[3].data(), t[4].data());
    tpf_sd_fit_line(sd, nt, t[0].data(), t[1].data(), t[2].data(), t[3].data(), t[4].data());
    columns(tp, p);
    p[0][0] = tp->pc;
    p[1][0] = p[2][0] = tp->tc;
    sd->t_top_p = tp->tc;
    sd->p_top = tp->pc;
    sd->rho_top_p = tp->rhoc;
    const int np = static_cast<int>(p[0].size());
    tpf_sd_fit_p(sd, np, p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data());
    return 0;
}

}  // extern "C"
