/*
 * Keeps a single saturation curve as six one-axis cubic splines and reads states off them.
 * tpf_satcurve_new gives a record whose values and spline handles are all -10; tpf_sc_build then
 * fills the six handles and the lowest T and p from n traced points. The evaluators compare their
 * argument with t_crit or p_crit in the record, which tpf_sc_build does not set: at or beyond them
 * they return the critical values, below them the splines. The sat_* functions and tpf_sc_p2ph
 * combine these single readers.
 */
#include "properties/two_phase/tpf_satcurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tpf_spline_values.h"
#include "core/messages.h"

namespace {

using zyr::properties::tpf::CurveFloor;
using zyr::properties::tpf::SplineSlope;
using zyr::properties::tpf::SplineValue;

// One spline of a saturation curve, with the settings of tpf_spline_1d but no message of its
// own: the builders of the curves name the equation of state when one fails.
int CurveSpline(int n, const double* x, const double* y)
{
    int method = 2, dimension = 1, points = n, discontinuity = 0;
    int codes[2] = {1, 1}, modes[2] = {1, 1};
    double ends[2] = {0.0, 0.0};
    double* axes[1] = {const_cast<double*>(x)};
    return zyrsplinitnd(&method, &dimension, &points, axes, const_cast<double*>(y), codes, ends, modes, &discontinuity);
}

}  // namespace

extern "C" {

tpf_satcurve* tpf_satcurve_new(void)
{
    auto* sc = static_cast<tpf_satcurve*>(std::malloc(sizeof(tpf_satcurve)));
    if (!sc) FatalAllocError("tpf_satcurve_new");
    // -10 marks every value as unset; as negative handles the splines also read as unbuilt, as a
    // failed build would leave them.
    sc->t_crit = sc->p_crit = sc->rho_crit = -10.0;
    sc->t_low = sc->p_low = -10.0;
    sc->sp_tsat_p = sc->sp_psat_t = sc->sp_rhol_p = sc->sp_rhov_p = sc->sp_rhol_t = sc->sp_rhov_t = -10;
    return sc;
}

int tpf_spline_1d(int n, const double* x, const double* y, const char* label)
{
    int method = 2, dimension = 1, points = n, discontinuity = 0;
    int codes[2] = {1, 1}, modes[2] = {1, 1};
    double ends[2] = {0.0, 0.0};
    double* axes[1] = {const_cast<double*>(x)};
    const int handle =
        zyrsplinitnd(&method, &dimension, &points, axes, const_cast<double*>(y), codes, ends, modes, &discontinuity);
    if (handle < 0) FPrintMessage(stderr, "\nError when building '%s' cubic spline!\n", label);
    return handle;
}

int tpf_sc_build(tpf_satcurve* sc, int n, const double* t, const double* p, const double* rhol, const double* rhov)
{
    // All six are built even after one fails; the failure shows only in the return value, 2.
    sc->sp_tsat_p = CurveSpline(n, p, t);
    sc->sp_psat_t = CurveSpline(n, t, p);
    sc->sp_rhol_p = CurveSpline(n, p, rhol);
    sc->sp_rhov_p = CurveSpline(n, p, rhov);
    sc->sp_rhol_t = CurveSpline(n, t, rhol);
    sc->sp_rhov_t = CurveSpline(n, t, rhov);
    // min_element on an empty range returns its end, which must not be read: with n of 0, t_low
    // and p_low keep -10.
    if (n > 0) {
        sc->t_low = *std::min_element(t, t + n);
        sc->p_low = *std::min_element(p, p + n);
    }
    const bool failed = sc->sp_tsat_p < 0 || sc->sp_psat_t < 0 || sc->sp_rhol_p < 0 || sc->sp_rhov_p < 0 ||
                        sc->sp_rhol_t < 0 || sc->sp_rhov_t < 0;
    return failed ? 2 : 0;
}

double tpf_sc_psat(const tpf_satcurve* sc, double t)
{
    return t >= sc->t_crit ? sc->p_crit : CurveFloor(SplineValue(sc->sp_psat_t, t));
}

double tpf_sc_dpsat_dt(const tpf_satcurve* sc, double t)
{
    // The slope is not zeroed above the critical temperature: t is clamped to t_crit, so the
    // spline's slope there is returned.
    return SplineSlope(sc->sp_psat_t, t > sc->t_crit ? sc->t_crit : t);
}

double tpf_sc_rhol_t(const tpf_satcurve* sc, double t)
{
    return t >= sc->t_crit ? sc->rho_crit : CurveFloor(SplineValue(sc->sp_rhol_t, t));
}

double tpf_sc_rhov_t(const tpf_satcurve* sc, double t)
{
    return t >= sc->t_crit ? sc->rho_crit : CurveFloor(SplineValue(sc->sp_rhov_t, t));
}

double tpf_sc_tsat(const tpf_satcurve* sc, double p)
{
    return p >= sc->p_crit ? sc->t_crit : CurveFloor(SplineValue(sc->sp_tsat_p, p));
}

double tpf_sc_dtsat_dp(const tpf_satcurve* sc, double p)
{
    return SplineSlope(sc->sp_tsat_p, p > sc->p_crit ? sc->p_crit : p);
}

double tpf_sc_rhol_p(const tpf_satcurve* sc, double p)
{
    return p >= sc->p_crit ? sc->rho_crit : CurveFloor(SplineValue(sc->sp_rhol_p, p));
}

double tpf_sc_rhov_p(const tpf_satcurve* sc, double p)
{
    return p >= sc->p_crit ? sc->rho_crit : CurveFloor(SplineValue(sc->sp_rhov_p, p));
}

void tpf_sc_sat_t(const tpf_satcurve* sc, double t, double* v_vap, double* v_liq, double* psat)
{
    // Strictly above: at t equal to t_crit the readers below return p_crit and rho_crit, so both
    // volumes come out as 1/rho_crit.
    if (t > sc->t_crit) {
        *psat = sc->p_crit;
        *v_vap = 1.0 / sc->rho_crit;
        *v_liq = -1.0;
        return;
    }
    *psat = tpf_sc_psat(sc, t);
    *v_liq = 1.0 / tpf_sc_rhol_t(sc, t);
    *v_vap = 1.0 / tpf_sc_rhov_t(sc, t);
}

void tpf_sc_sat_p(const tpf_satcurve* sc, double p, double* v_vap, double* v_liq, double* tsat)
{
    if (p >= sc->p_crit) {
        *tsat = sc->t_crit;
        *v_vap = 1.0 / sc->rho_crit;
        *v_liq = -1.0;
        return;
    }
    *tsat = tpf_sc_tsat(sc, p);
    *v_liq = 1.0 / tpf_sc_rhol_p(sc, p);
    *v_vap = 1.0 / tpf_sc_rhov_p(sc, p);
}

double tpf_sc_sat_p_v(const tpf_satcurve* sc, double p, double* v_vap, double* v_liq, double* tsat)
{
    tpf_sc_sat_p(sc, p, v_vap, v_liq, tsat);
    // The slope is read at the saturation temperature just written through tsat.
    return p >= sc->p_crit ? 0.0 : tpf_sc_dpsat_dt(sc, *tsat);
}

double tpf_sc_sat_p_rho(const tpf_satcurve* sc, double p, double* rho_vap, double* rho_liq, double* tsat)
{
    double vv = 0.0, vl = 0.0;
    const double slope = tpf_sc_sat_p_v(sc, p, &vv, &vl, tsat);
    *rho_vap = 1.0 / vv;
    *rho_liq = vl < 0.0 ? -1.0 : 1.0 / vl;
    return slope;
}

int tpf_sc_p2ph(const tpf_satcurve* sc, double v, double t, double* psat)
{
    if (t >= sc->t_crit) {
        *psat = sc->p_crit;
        return 0;
    }
    double p = tpf_sc_psat(sc, t);
    // Newton in ln p: dp/p = dT / (p dTsat/dp), so e is the relative step. Example: Tsat(p) 0.1 K
    // below t with p dTsat/dp of 20 K gives e 0.005, and p rises 0.5 %; at most 52 steps, ending
    // once |e| < 1e-14.
    for (int k = 0; k < 52; ++k) {
        const double e = (t - tpf_sc_tsat(sc, p)) / (p * tpf_sc_dtsat_dp(sc, p));
        p *= 1.0 + e;
        if (std::fabs(e) < 1e-14) break;
    }
    *psat = p;
    const double vl = 1.0 / tpf_sc_rhol_p(sc, p), vv = 1.0 / tpf_sc_rhov_p(sc, p);
    // The vapour fraction by the lever rule on volumes: 0 at the liquid's volume, 1 at the
    // vapour's; both ends count as two-phase.
    const double x = (v - vl) / (vv - vl);
    return x >= 0.0 && x <= 1.0 ? 1 : 0;
}

}  // extern "C"
