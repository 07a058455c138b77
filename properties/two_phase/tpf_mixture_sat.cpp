#include "properties/two_phase/tpf_mixture_sat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_sigma.h"
#include "properties/two_phase/tpf_spline_values.h"
#include "properties/two_phase/tpf_transport.h"
#include "core/messages.h"

namespace {

using zyr::properties::tpf::SplineValue;

constexpr int kCap = TPF_ENVELOPE_CAPACITY;
constexpr int kParachorPoints = 50, kSigmaPoints = 400;
constexpr double kParachorExponent = 3.87;

// Deletes point i of the envelope.
void Erase(tpf_envelope* e, int n_comp, int i)
{
    auto del = [&](auto* a) { std::copy(a + i + 1, a + e->count, a + i); };
    del(e->d);
    del(e->t);
    del(e->p);
    del(e->d_inc);
    del(e->label_feed);
    del(e->label_inc);
    for (int k = 0; k < n_comp; ++k) del(e->x[k]);
    --e->count;
}

// The parachor of a constituent, sigma^(1/3.87) / (rho_L - rho_V) with the densities in mol/L, as
// a spline over 50 temperatures from 0.99 times the top of its saturation curves down to t_end;
// -1 when the constituent has no surface-tension record or no such range.
int ParachorSpline(const tpf_fluid* c, double t_end)
{
    const auto* h = static_cast<const tpf_helm_fluid*>(c->helm_model);
    if (!h || !h->sat || !c->sigma) return -1;
    const tpf_satdata* sd = h->sat;
    const double t_hi = 0.99 * sd->t_top, M = c->molar_mass;
    if (!(t_hi > t_end)) return -1;
    std::vector<double> t(kParachorPoints), par(kParachorPoints);
    tpf_grid_quadratic(kParachorPoints, t_hi, t_end, t.data());
    std::reverse(t.begin(), t.end());
    for (size_t i = 0; i < t.size(); ++i) {
        const double sigma = tpf_sigma_eval(c->sigma, t[i]);
        const double dr = tpf_sd_rhol_t(sd, t[i]) / M - tpf_sd_rhov_t(sd, t[i]) / M;
        par[i] = std::pow(sigma, 1.0 / kParachorExponent) / dr;
    }
    return tpf_spline_1d(kParachorPoints, t.data(), par.data(), "parachor=f(tK)");
}

// The mixture's surface tension over 400 temperatures from the cricondentherm down to t_end, as
// the mean of its dew-point and bubble-point values by the parachor rule: at the dew point the
// feed vapour (density rho_V, feed composition) meets its incipient liquid, at the bubble point
// the feed liquid meets its incipient vapour; the incipient densities and compositions come from
// the envelope splines at the feed density. Returns the spline handle, or -1 when a constituent
// has no parachor.
int SurfaceTensionSpline(tpf_fluid* m, const tpf_envelope* e, double t_end)
{
    const int nc = m->n_comp;
    const tpf_satdata* sd = static_cast<const tpf_mix_model*>(m->mix_model)->satdata;
    if (e->sp_d_inc < 0) return -1;
    int parachor[TPF_MAX_CONSTITUENTS];
    for (int i = 0; i < nc; ++i)
        if (e->sp_x[i] < 0 || (parachor[i] = ParachorSpline(m->comp[i], t_end)) < 0) return -1;
    const double M = m->molar_mass;
    const double* x = m->x;
    std::vector<double> t(kSigmaPoints), sigma(kSigmaPoints);
    tpf_grid_quadratic(kSigmaPoints, sd->t_top, t_end, t.data());
    std::reverse(t.begin(), t.end());
    for (size_t k = 0; k < t.size(); ++k) {
        double P[TPF_MAX_CONSTITUENTS], xl[TPF_MAX_CONSTITUENTS], xv[TPF_MAX_CONSTITUENTS];
        const double rho_l = tpf_sd_rhol_t(sd, t[k]) / M, rho_v = tpf_sd_rhov_t(sd, t[k]) / M;
        for (int i = 0; i < nc; ++i) {
            P[i] = SplineValue(parachor[i], t[k]);
            xl[i] = SplineValue(e->sp_x[i], rho_l);
            xv[i] = SplineValue(e->sp_x[i], rho_v);
        }
        const double d_l = SplineValue(e->sp_d_inc, rho_l), d_v = SplineValue(e->sp_d_inc, rho_v);
        auto mix = [&](const double* y) {
            double s = 0.0;
            for (int i = 0; i < nc; ++i)
                for (int j = 0; j < nc; ++j) s += y[i] * y[j] * 0.5 * (P[i] + P[j]);
            return s;
        };
        const double a = d_v * mix(xv) - rho_v * mix(x), b = rho_l * mix(x) - d_l * mix(xl);
        auto power = [](double v) { return v > 0.0 ? std::pow(v, kParachorExponent) : 0.0; };
        sigma[k] = 0.5 * (power(a) + power(b));
    }
    return tpf_spline_1d(kSigmaPoints, t.data(), sigma.data(), "sigma=f(tK)");
}

// True when the envelope's step from point i - 1 to point i, however wide in T, lies on the curve
// its neighbours follow: the chord's slope of ln p over 1/T within 5 % of the slope on either side
// (a near-pure feed's dew branch, walked in steps of ln D: water with 1e-6 of CO2 by mass has no
// point between 274.39 and 314.64 K on a curve as smooth as water's own). A gap over which the
// curve turns is no such step.
bool SmoothStep(const tpf_envelope* e, int i)
{
    if (i < 2 || i + 1 >= e->count) return false;
    auto slope = [e](int a, int b) {
        return (std::log(e->p[b]) - std::log(e->p[a])) / (1.0 / e->t[b] - 1.0 / e->t[a]);
    };
    const double before = slope(i - 2, i - 1), chord = slope(i - 1, i), after = slope(i, i + 1);
    auto near = [chord](double s) { return std::fabs(chord - s) <= 0.05 * std::fabs(s); };
    return std::isfinite(chord) && near(before) && near(after);
}

struct Build {
    tpf_fluid* m;
    tpf_spinodal* s = nullptr;
    tpf_envelope* e = nullptr;
    ~Build()
    {
        if (s) {
            tpf_spinodal_free(s);
            std::free(s);
        }
        if (e) {
            tpf_envelope_free(e);
            std::free(e);
        }
    }
};

}  // namespace

extern "C" {

void tpf_envelope_split(const tpf_envelope* e, double d_s, double t_s, double p_s, double* liquid, int* n_liquid,
                        double* vapour, int* n_vapour)
{
    const double M = e->fluid->molar_mass;
    int nl = 0, nv = 0;
    liquid[0] = M * d_s, liquid[1] = p_s, liquid[2] = t_s;
    nl = 1;
    for (int k = 0; k < e->count; ++k) {
        double* dst = nullptr;
        if (e->d[k] > d_s)
            dst = liquid + 3 * nl++;
        else if (e->d[k] < d_s)
            dst = vapour + 3 * nv++;
        if (dst) dst[0] = M * e->d[k], dst[1] = 1000.0 * e->p[k], dst[2] = e->t[k];
    }
    vapour[3 * nv] = M * d_s, vapour[3 * nv + 1] = p_s, vapour[3 * nv + 2] = t_s;
    ++nv;
    *n_liquid = nl;
    *n_vapour = nv;
}

int tpf_mix_saturation_build(tpf_fluid* m)
{
    Build b{m};
    b.e = tpf_envelope_new(m);
    b.s = tpf_spinodal_new(3000);
    if (tpf_spinodal_build(m, m->x, b.s) != 0) return 1;
    if (tpf_envelope_trace(m, b.s, b.e) != 0) return 1;
    tpf_spinodal_free(b.s);
    std::free(b.s);
    b.s = nullptr;
    return tpf_mix_saturation_from_envelope(m, b.e);
}

int tpf_mix_saturation_from_envelope(tpf_fluid* m, tpf_envelope* e)
{
    auto* mm = static_cast<tpf_mix_model*>(m->mix_model);
    tpf_satdata* sd = mm->satdata;
    const int nc = m->n_comp;
    if (e->count < 2) return 1;
    // Extension to low density by linear extrapolation in ln D.
    tpf_envelope_reverse(e);
    {
        const int k0 = static_cast<int>(std::log10(e->d[e->count - 1]));
        for (int k = k0 - 1; k >= -10; --k) {
            if (e->count >= kCap) return 1;
            const int a = e->count - 2, c = e->count - 1;
            if (a < 0) break;
            const double la = std::log(e->d[a]), lc = std::log(e->d[c]), ld = std::log(std::pow(10.0, k));
            if (!(ld < lc)) continue;
            auto lin = [&](const double* v) {
                const double ya = std::log(v[a]), yc = std::log(v[c]);
                return std::exp(yc + (yc - ya) / (lc - la) * (ld - lc));
            };
            double x[TPF_MAX_CONSTITUENTS], sum = 0.0;
            for (int i = 0; i < nc; ++i) sum += x[i] = e->x[i][a] > 0.0 && e->x[i][c] > 0.0 ? lin(e->x[i]) : 0.0;
            if (std::fabs(sum) > 1e-10)
                for (int i = 0; i < nc; ++i) x[i] /= sum;
            tpf_envelope_insert(m, lin(e->p), lin(e->t), std::pow(10.0, k), lin(e->d_inc), x, TPF_PHASE_VAPOUR,
                                TPF_PHASE_LIQUID, e->count, e);
        }
    }
    tpf_envelope_reverse(e);
    // Spike removal on ln P.
    for (int i = e->count - 6; i >= 12; --i) {
        auto step = [&](int j) { return std::fabs(std::log(e->p[j]) - std::log(e->p[j + 1])); };
        double sum = 0.0;
        for (int j = i - 5; j <= i + 4; ++j)
            if (j != i - 1 && j != i) sum += step(j);
        // A spike jumps away and back: both of its steps exceed the others. One large step is a
        // gap in the trace, and deleting the point beside it widened the gap, point after point,
        // down the whole branch.
        if (sum < step(i - 1) && sum < step(i)) Erase(e, nc, i);
    }
    for (int i = 1; i < e->count;)
        if (e->d[i] <= e->d[i - 1])
            Erase(e, nc, i);
        else
            ++i;
    // The liquid branch ends where its pressure stops falling as the density rises. Below that a
    // trace of a light constituent raises the bubble pressure again as the temperature falls (CO2
    // with 1e-4 N2 by mass: from 41.47 kPa at 155.5 K to 6.8 MPa at 98 K, far below CO2's
    // triple point), and no curve by pressure has one temperature for a pressure there.
    // Deliberately trimmed rather than refused: the curves above that end hold.
    while (e->count > 2 && e->label_feed[e->count - 1] == TPF_PHASE_LIQUID &&
           !(e->p[e->count - 1] < e->p[e->count - 2]))
        Erase(e, nc, e->count - 1);
    // Lower temperature limit. Both ends of the envelope bound it: below the end of the liquid
    // branch (C2H6/C3H8 0.5/0.5 by mass: 109.39 K, where the walk came back to the temperature
    // of its first dew point) the bubble curve would only be extrapolated, and the two-phase
    // line and the surface tension with it.
    const double t_end = std::max(e->t[0], e->t[e->count - 1]);
    double t_low = t_end;
    for (int i = 1; i < e->count; ++i)
        if (std::fabs(e->t[i] - e->t[i - 1]) >= 5.0 && !SmoothStep(e, i))
            t_low = std::max(t_low, std::max(e->t[i], e->t[i - 1]));
    m->t_min = std::max(m->t_min, t_low);
    // Envelope splines over D.
    const int n = e->count;
    e->sp_p = tpf_spline_1d(n, e->d, e->p, "P=f(D)");
    e->sp_t = tpf_spline_1d(n, e->d, e->t, "T=f(D)");
    e->sp_d_inc = tpf_spline_1d(n, e->d, e->d_inc, "Dincipient=f(D)");
    for (int i = 0; i < nc; ++i) e->sp_x[i] = tpf_spline_1d(n, e->d, e->x[i], "Xincipient[i]=f(D)");
    if (e->sp_p < 0 || e->sp_t < 0 || e->sp_d_inc < 0) return 1;
    const double M = m->molar_mass, rho_c = m->rho_crit;
    double tc_est = 0.0, rc_est = 0.0;
    tpf_mix_crit_estimate(m, m->x, &tc_est, &rc_est);
    auto estimate = [&](double* t, double* p, double* rho) {
        *t = tc_est;
        *rho = M * rc_est;
        *p = m->slot_p(m, *rho, tc_est);
    };
    // Cricondentherm.
    double d = 0.25 * rho_c;
    if (tpf_spline_dzero(&e->sp_t, &d) == 0 && SplineValue(e->sp_t, d) > 1.0 && SplineValue(e->sp_t, d) < 5000.0) {
        sd->t_top = SplineValue(e->sp_t, d);
        sd->p_top_t = 1000.0 * SplineValue(e->sp_p, d);
        sd->rho_top_t = M * d;
    } else {
        estimate(&sd->t_top, &sd->p_top_t, &sd->rho_top_t);
    }
    const double d_ct = sd->rho_top_t / M;
    // Cricondenbar.
    d = rho_c;
    int found = tpf_spline_dzero(&e->sp_p, &d) == 0;
    if (!found) {
        double best = -2e6, bd = -2e6;
        for (int i = 0; i < n; ++i)
            if (e->p[i] > best) best = e->p[i], bd = e->d[i];
        if (bd > -1e6 && best > -1e6) {
            d = bd;
            found = tpf_spline_dzero(&e->sp_p, &d) == 0;
        }
    }
    if (found && SplineValue(e->sp_t, d) > 1.0 && SplineValue(e->sp_t, d) < 5000.0) {
        sd->p_top = 1000.0 * SplineValue(e->sp_p, d);
        sd->t_top_p = SplineValue(e->sp_t, d);
        sd->rho_top_p = M * d;
    } else {
        estimate(&sd->t_top_p, &sd->p_top, &sd->rho_top_p);
    }
    const double d_cb = sd->rho_top_p / M;
    // Critical point: where the incipient phase has the feed's composition.
    int kmax = 0;
    for (int i = 1; i < nc; ++i)
        if (m->x[i] > m->x[kmax]) kmax = i;
    {
        std::vector<double> diff(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) diff[static_cast<size_t>(i)] = e->x[kmax][i] - m->x[kmax];
        int h = tpf_spline_1d(n, e->d, diff.data(), "Xincipient[constiIsMax]=f(D)");
        double dc = rho_c;
        bool ok = h >= 0 && tpf_spline_zero(&h, &dc) == 0;
        if (!ok && h >= 0) {
            dc = 0.5 * rho_c;
            ok = tpf_spline_zero(&h, &dc) == 0;
        }
        const double tcv = ok ? SplineValue(e->sp_t, dc) : 0.0, pcv = ok ? SplineValue(e->sp_p, dc) : 0.0;
        if (ok && pcv > 0.0 && pcv < 50000.0 && tcv > 1.0 && tcv < 5000.0) {
            sd->t_crit = tcv;
            sd->p_crit = 1000.0 * pcv;
            sd->rho_crit = M * dc;
        } else {
            estimate(&sd->t_crit, &sd->p_crit, &sd->rho_crit);
        }
    }
    // The fluid takes the envelope's critical point, which its defaults, the flashes' restarts
    // and the solvers' subcritical tests read. The estimate it was set up with reduces to the
    // constituents' critical points weighted by x where the interaction table has no critical
    // lines (C2H4/C7H16 0.5/0.5 by mass: 338.73 K and -4530 kPa for the envelope's 432.15 K,
    // 12.46 MPa); where the envelope gives none the estimate is kept, as the record keeps it.
    m->t_crit = sd->t_crit;
    m->p_crit = 0.001 * sd->p_crit;
    m->rho_crit = sd->rho_crit / M;
    // Curves by temperature (split at the cricondentherm) and by pressure (at the cricondenbar),
    // each over its branch as split; a branch whose abscissae are not strictly monotone gives no
    // spline, and the build fails.
    std::vector<double> liq(3 * (kCap + 2)), vap(3 * (kCap + 2));
    int nl = 0, nv = 0;
    auto column = [](const std::vector<double>& a, int count, int c) {
        std::vector<double> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) out[static_cast<size_t>(i)] = a[static_cast<size_t>(3 * i + c)];
        return out;
    };
    auto branch = [](const std::vector<double>& x, const std::vector<double>& y, const char* label) {
        return tpf_spline_1d(static_cast<int>(x.size()), x.data(), y.data(), label);
    };
    tpf_envelope_split(e, d_ct, sd->t_top, sd->p_top_t, liq.data(), &nl, vap.data(), &nv);
    if (nl < 20 || nv < 20) return 1;
    sd->sp_pl_t = branch(column(liq, nl, 2), column(liq, nl, 1), "(liquid) pSatA=f(tSatK)");
    sd->sp_pv_t = branch(column(vap, nv, 2), column(vap, nv, 1), "(vapor) pSatA=f(tSatK)");
    sd->sp_rhol_t = branch(column(liq, nl, 2), column(liq, nl, 0), "(liquid) rhoSat=f(tSatK)");
    sd->sp_rhov_t = branch(column(vap, nv, 2), column(vap, nv, 0), "(vapor) rhoSat=f(tSatK)");
    tpf_envelope_split(e, d_cb, sd->t_top_p, sd->p_top, liq.data(), &nl, vap.data(), &nv);
    if (nl < 20 || nv < 20) return 1;
    sd->sp_tl_p = branch(column(liq, nl, 1), column(liq, nl, 2), "(liquid) T=f(P)");
    sd->sp_tv_p = branch(column(vap, nv, 1), column(vap, nv, 2), "(vapor) T=f(P)");
    sd->sp_rhol_p = branch(column(liq, nl, 1), column(liq, nl, 0), "(liquid) D=f(P)");
    sd->sp_rhov_p = branch(column(vap, nv, 1), column(vap, nv, 0), "(vapor) D=f(P)");
    if (sd->sp_pl_t < 0 || sd->sp_pv_t < 0 || sd->sp_rhol_t < 0 || sd->sp_rhov_t < 0 || sd->sp_tl_p < 0 ||
        sd->sp_tv_p < 0 || sd->sp_rhol_p < 0 || sd->sp_rhov_p < 0)
        return 1;
    // Two-phase line on an ascending grid, dense near the upper temperature.
    std::vector<double> t(400), pl(400), pv(400), rl(400), rv(400);
    tpf_grid_quadratic(400, sd->t_top - 0.0001, t_end, t.data());
    std::reverse(t.begin(), t.end());
    for (size_t i = 0; i < t.size(); ++i) {
        pl[i] = tpf_sd_pl_t(sd, t[i]);
        pv[i] = tpf_sd_pv_t(sd, t[i]);
        rl[i] = tpf_sd_rhol_t(sd, t[i]);
        rv[i] = tpf_sd_rhov_t(sd, t[i]);
    }
    if (tpf_sd_fit_line(sd, 400, t.data(), pl.data(), pv.data(), rl.data(), rv.data()) == 2) ExitSimulation(1);
    // The bottom of the curves, below which the saturation queries refuse: the fluid's t_min, and
    // the pressure from which both curves by pressure stay at or above it (a blend's bubble
    // pressure there). Without it the curves answered below t_min from their extrapolation, with
    // success.
    sd->t_low = m->t_min;
    sd->p_low = std::max(tpf_sd_pl_t(sd, m->t_min), tpf_sd_pv_t(sd, m->t_min));
    mm->sigma_spline = SurfaceTensionSpline(m, e, t_end);
    return 0;
}

double tpf_mix_sigma(tpf_fluid* m, double t)
{
    const auto* mm = static_cast<const tpf_mix_model*>(m->mix_model);
    if (!mm || mm->sigma_spline < 0) {
        tpf_transport_missing(m, "surface tension");
        return 0.0;
    }
    // No two phases exist above the cricondentherm; a spline overshoot never gives a negative value.
    if (t > mm->satdata->t_top) return 0.0;
    return std::max(SplineValue(mm->sigma_spline, t), 0.0);
}

}  // extern "C"
