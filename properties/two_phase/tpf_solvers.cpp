#include "properties/two_phase/tpf_solvers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "properties/two_phase/tpf_backend.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_mbwr.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_pr.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"

namespace {

tpf_fluid* Fluid(const int* n, const char* entry) { return tpf_get_fluid_at(InitGlobalTPF_SYSTEM(), *n, entry); }

bool IsPr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_PR && f->pr_model; }
bool IsMbwr(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MBWR && f->mbwr_model; }
bool IsHelm(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_HELM && f->helm_model; }
bool IsMix(const tpf_fluid* f) { return f->eos_kind == TPF_KIND_MIX && f->mix_model; }
const tpf_mbwr_model* Mb(const tpf_fluid* f) { return static_cast<const tpf_mbwr_model*>(f->mbwr_model); }
tpf_helm_fluid* Helm(const tpf_fluid* f) { return static_cast<tpf_helm_fluid*>(f->helm_model); }

// A pressure and a temperature that can be a state: both positive and finite; any other gives
// NaN instead of an iteration from a state that cannot exist.
bool StateInputs(double p, double t) { return p > 0.0 && t > 0.0 && std::isfinite(p) && std::isfinite(t); }

bool Perturbing() { return isjacperturbation() || islinperturbation(); }

// True when rho lies inside the dome at T (by the saturation curves), more than the share
// `margin` of the dome's width away from both saturated densities.
bool InsideDome(tpf_fluid* f, double rho, double t, double margin)
{
    double rv = 0.0, rl = 0.0, ps = 0.0;
    tpf_back_sat_tx_rho(f, t, 0.0, &rv, &rl, &ps);
    if (!(rl > rv && rv > 0.0)) return false;
    const double gap = margin * (rl - rv);
    return rho > rv + gap && rho < rl - gap;
}

// The temperature at (p, rho) from a temperature t0 outside the dome: the root is bracketed by
// steps of 25 % from t0 (upward where the pressure at t0 is below p, downward otherwise, never
// into the dome, where no single-phase state has this density) and found by Newton steps that
// fall back to bisection when they leave the bracket. NaN when no bracket is found.
double BracketedT(tpf_fluid* f, double p, double rho, double t0)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double a = t0, fa = tpf_back_p(f, rho, a) - p;
    if (fa == 0.0) return a;
    if (!std::isfinite(fa)) return nan;
    double b = a, fb = fa;
    if (fa < 0.0) {
        for (int k = 0; !(fb > 0.0); ++k) {
            if (k == 60 || !std::isfinite(fb)) return nan;
            a = b;
            fa = fb;
            b *= 1.25;
            fb = tpf_back_p(f, rho, b) - p;
        }
    } else {
        for (int k = 0; !(fa < 0.0); ++k) {
            if (k == 60 || !std::isfinite(fa)) return nan;
            b = a;
            fb = fa;
            a /= 1.25;
            if (InsideDome(f, rho, a, 0.0)) {
                // The step entered the dome: the lowest end is the temperature where rho leaves it.
                double lo = a, hi = b;
                for (int j = 0; j < 60; ++j) {
                    const double mid = 0.5 * (lo + hi);
                    (InsideDome(f, rho, mid, 0.0) ? lo : hi) = mid;
                }
                a = hi;
                fa = tpf_back_p(f, rho, a) - p;
                if (!(fa < 0.0)) return fa == 0.0 ? a : nan;
                break;
            }
            fa = tpf_back_p(f, rho, a) - p;
        }
    }
    double t = fa > -fb ? a : b;
    for (int k = 0; k < 200; ++k) {
        const double ft = tpf_back_p(f, rho, t) - p;
        if (ft == 0.0) return t;
        (ft < 0.0 ? a : b) = t;
        double next = t - ft / tpf_back_dpdt(f, rho, t);
        if (!(next > a && next < b)) next = 0.5 * (a + b);
        const double step = next - t;
        t = next;
        if (std::fabs(step) <= 1e-13 * t) break;
    }
    return t;
}

// The single-phase temperature at (p, rho) above a root t_in that lies inside the dome. The
// first temperature above t_in at which rho leaves the dome is found by bisection; above it the
// pressure rises with T, and the root is found by BracketedT. NaN when no single-phase state
// has this p and rho.
double AboveDome(tpf_fluid* f, double p, double rho, double t_in)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double lo = t_in, hi = t_in;
    // The climb doubles until rho leaves the dome: 60 steps of 5 % stopped 18.7 times above a
    // root far below the dome (hydrogen: from 0.757 K), short of the dome's top.
    while (InsideDome(f, rho, hi, 0.0)) {
        if (!std::isfinite(hi)) return nan;
        lo = hi;
        hi *= 2.0;
    }
    for (int k = 0; k < 60 && lo < hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        (InsideDome(f, rho, mid, 0.0) ? lo : hi) = mid;
    }
    const double excess = tpf_back_p(f, rho, hi) - p;
    // At the dome's edge the equation's pressure can lie above p by the curves' rounding alone (a
    // density on the liquid line: CO2 at 5.9 MPa, +0.063 Pa at Tsat 294.4058 K): the state is the
    // saturated phase at the edge, not a refusal, where the correction to reach p is below 1e-5 T.
    if (excess > 0.0 && excess <= 1e-5 * hi * tpf_back_dpdt(f, rho, hi)) return hi;
    if (!(excess <= 0.0)) return nan;
    return BracketedT(f, p, rho, hi);
}

// The Newton root t of a back-end at (p, rho), checked: a root inside the dome is a loop of the
// equation, no state, and the single-phase root above the dome is taken instead; a root that
// is not converged (the back-ends stop after 21 passes: water at 1249.129 K for 1249.5825) or
// not finite is bracketed and solved from its start.
double SinglePhaseT(tpf_fluid* f, double p, double rho, double t, double t_start)
{
    if (std::isfinite(t) && t > 0.0 && InsideDome(f, rho, t, 0.01)) return AboveDome(f, p, rho, t);
    if (std::isfinite(t) && t > 0.0) {
        const double step = (p - tpf_back_p(f, rho, t)) / tpf_back_dpdt(f, rho, t);
        if (std::fabs(step) <= 1e-9 * t) return t;
    }
    double from = std::isfinite(t) && t > 0.0 ? t : t_start;
    // Without a usable start (a NaN saturation temperature below the curves) the critical
    // temperature, which lies outside the dome, is one.
    if (!(std::isfinite(from) && from > 0.0)) from = f->t_crit;
    if (!(std::isfinite(from) && from > 0.0)) return t;
    if (InsideDome(f, rho, from, 0.0)) return AboveDome(f, p, rho, from);
    return BracketedT(f, p, rho, from);
}

// The single-phase root of SinglePhaseT where it is a state of (p, rho), or the line end's
// temperature where it is none (NaN elsewhere).
double StateT(tpf_fluid* f, double p, double rho, double t, double t_start)
{
    const double root = SinglePhaseT(f, p, rho, t, t_start);
    if (std::isfinite(root) &&
        tpf_single_phase_state(f, p, rho, root, f->slot_dpdt(f, rho, root), f->slot_dpdv(f, rho, root)))
        return root;
    // Near the top a blend's own dome parts from its curves, and its bubble or dew state at p can
    // have no single-phase root.
    return tpf_line_end_t(f, p, rho);
}

// Which pair a flash solves for: (p, h) or (p, s).
enum class Pair { kEnthalpy, kEntropy };

// The saturated states at the flash pressure, with h or s of each phase.
struct Saturation {
    bool below;  // a subcritical pressure with a liquid phase
    bool floor;  // below the bottom of the curves: (v_v, tsat) is the lowest vapour state answered
    bool refused;  // below the bottom of the curves: the saturation for y lies below them
    double v_v, v_l, tsat, y_v, y_l;
};

Saturation SaturationAt(tpf_fluid* f, int* n, Pair pair, double p, double y)
{
    Saturation s{false, false, false, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The dome ends where the fluid's own saturation curves end: a mixture's at the greatest
    // pressure of its envelope (the cricondenbar), above its critical pressure, and a pure fluid's
    // where its curves reach, which can lie above the database's critical pressure (R236EA by
    // code 77777: 3.855 for 3.502 MPa, where its two-phase states came back as points of the
    // equation's loop inside the dome). The saturation queries answer rho_l = -1 beyond it.
    if (p > tpf_back_p_top(f)) return s;
    // Below the bottom of a mixture's curves their saturation would be extrapolated (NH3/R134A
    // 0.5/0.5 at 2 kPa: a two-phase state at 181.2 K, under t_min 195.5 K): under the dew pressure
    // at t_min only the vapour at or above t_min is answered, and above it no state whose bubble
    // or glide temperature lies below t_min.
    if (tpf_sat_vapour_floor(f, p, &s.v_v, &s.tsat)) {
        s.floor = true;
        s.y_v = pair == Pair::kEnthalpy ? tpf_h_vt_(&s.v_v, &s.tsat, n) : tpf_s_vt_(&s.v_v, &s.tsat, n);
        return s;
    }
    if (pair == Pair::kEnthalpy) {
        double rho_v = 0.0, rho_l = 0.0;
        tpf_sat_ph(f, p, y, &rho_v, &rho_l, &s.tsat);
        // A query that answers rho_l = -1 at a pressure below the fluid's p_crit (the curves'
        // own critical pressure can lie below it) is taken as supercritical: the lever rule
        // with rho_l = -1 would give a negative volume.
        if (!(rho_l > 0.0)) return s;
        s.y_l = tpf_u_rt_(&rho_l, &s.tsat, n) + p / rho_l;
        s.y_v = tpf_u_rt_(&rho_v, &s.tsat, n) + p / rho_v;
        s.v_l = 1.0 / rho_l;
        s.v_v = 1.0 / rho_v;
    } else {
        double rho_v = 0.0, rho_l = 0.0;
        if (tpf_sat_ps(f, n, p, y, &rho_v, &rho_l, &s.tsat)) {
            s.v_l = rho_l > 0.0 ? 1.0 / rho_l : -1.0;
            s.v_v = 1.0 / rho_v;
        } else {
            tpf_back_sat_p_v(f, p, &s.v_v, &s.v_l, &s.tsat);
        }
        if (!(s.v_l > 0.0)) return s;  // as above: no liquid volume, no two-phase state
        s.y_l = tpf_s_vt_(&s.v_l, &s.tsat, n);
        s.y_v = tpf_s_vt_(&s.v_v, &s.tsat, n);
    }
    s.refused = tpf_sat_below_bottom(f, p, s.tsat) != 0;
    s.below = true;
    return s;
}

double LeverVolume(const Saturation& s, double y) { return s.v_l + (y - s.y_l) / (s.y_v - s.y_l) * (s.v_v - s.v_l); }

// The distance test of a (p, h) cache in discontinuity mode 0: true when p or h at the cached
// (v, T) differ from the request by more than 1000 (Pa, J/kg).
bool CacheFar(tpf_flash_cache cache, double p, double h, int* n)
{
    const double pc = tpf_p_vt_(&cache[0], &cache[1], n), hc = tpf_h_vt_(&cache[0], &cache[1], n);
    return !(std::fabs(pc - p) <= 1000.0 && std::fabs(hc - h) <= 1000.0);
}

// True when the cache's (v, T) can be a state: both positive and finite.
bool CacheHoldsState(const double* cache)
{
    return cache[0] > 0.0 && cache[1] > 0.0 && std::isfinite(cache[0]) && std::isfinite(cache[1]);
}

struct Start {
    double v, t;
};

// A key that no request matches (NaN compares unequal to everything).
constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();

// Writes a state and the request it answers to a flash cache.
void Store(tpf_flash_cache cache, Start x, double p, double y)
{
    cache[0] = x.v;
    cache[1] = x.t;
    cache[2] = p;
    cache[3] = y;
}

// Below the bottom of the curves a request below the lowest vapour state's h or s, or one whose
// saturation lies below them, is refused (NaN); any other starts from the vapour side.
constexpr Start kRefused{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
bool UnderFloor(const Saturation& s, double y) { return s.refused || (s.floor && !(y >= s.y_v)); }

Start SupercriticalStart(const tpf_fluid* f)
{
    const double vc = 1.0 / (f->rho_crit * f->molar_mass);
    return {0.5 * vc, std::min(f->t_max, f->t_crit + 10.0)};
}

// The start clamp at a subcritical pressure: false when the state is two-phase.
bool Clamp(const Saturation& s, double y, Start& start)
{
    if (y > s.y_v || s.floor) {  // below the bottom of the curves every state answered is a vapour
        if (s.v_v > start.v) start = {s.v_v, s.tsat};
        return true;
    }
    if (y < s.y_l) {
        if (start.v > s.v_l) start = {s.v_l, s.tsat};
        return true;
    }
    return false;
}

void LimitStep(double& d, double x)
{
    if (d > x)
        d = x;
    else
        d = std::max(d, -0.5 * x);
}

// The least volume of the flash iterate: 1/(rho_max M), kept above the co-volume pole of a
// Peng-Robinson fluid (v + c = b), which lies above 1/(rho_max M) for some rows. Below the pole
// the pressure turns negative and the iterate stuck at the bound ended at a wrong T (or NaN).
double VolumeFloor(const tpf_fluid* f)
{
    const double v_min = 1.0 / (f->rho_max * f->molar_mass);
    if (!IsPr(f)) return v_min;
    const tpf_pr_coef* c = f->pr_model->coef;
    const double pole = c->b - c->c;
    return pole > 0.0 ? std::max(v_min, pole * (1.0 + 1e-6)) : v_min;
}

// The last iterate of a Newton pass limit when it is the requested state: the pressure met within
// 1e-7 of the volume it moves (|dp / (v dp/dv)|) and h or s within 1e-7 of cv T or cv. Otherwise
// it is no state (held at the volume bound v_min, say: water at 200 MPa and 305.3 K ended at
// 1/v_min with 141.3 MPa) and the flash refuses it with NaN.
Start Settled(int* n, Pair pair, double p_req, double y_req, Start end)
{
    double v = end.v, t = end.t;
    const double a = tpf_dpdv_vt_(&v, &t, n), cv = tpf_cv_vt_(&v, &t, n);
    const double dp = (p_req - tpf_p_vt_(&v, &t, n)) / (v * a);
    const double dy =
        pair == Pair::kEnthalpy ? (y_req - tpf_h_vt_(&v, &t, n)) / (cv * t) : (y_req - tpf_s_vt_(&v, &t, n)) / cv;
    if (std::fabs(dp) <= 1e-7 && std::fabs(dy) <= 1e-7) return end;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// Two-variable Newton iteration in (T, v) on (h or s, p) from the start; NaN when the pass limit
// ends on no state.
Start Newton(tpf_fluid* f, int* n, Pair pair, double p_req, double y_req, Start start)
{
    const double v_min = VolumeFloor(f);
    double v = start.v, t = start.t;
    const int passes = pair == Pair::kEnthalpy ? 50 : 100;
    for (int k = 0; k < passes; ++k) {
        const double a = tpf_dpdv_vt_(&v, &t, n), b = tpf_dpdt_vt_(&v, &t, n), cv = tpf_cv_vt_(&v, &t, n);
        const double p = tpf_p_vt_(&v, &t, n);
        double m[4], r[2], d[2];
        if (pair == Pair::kEnthalpy) {
            const double h = tpf_h_vt_(&v, &t, n);
            m[0] = cv + v * b;  // row h, column T
            m[1] = b;           // row p, column T
            m[2] = v * a + t * b;
            m[3] = a;
            r[0] = y_req - h;
        } else {
            m[0] = cv / t;
            m[1] = b;
            m[2] = b;
            m[3] = a;
            r[0] = y_req - tpf_s_vt_(&v, &t, n);
        }
        r[1] = p_req - p;
        tpf_solve2(m, r, d);
        double dt = d[0], dv = d[1];
        LimitStep(dv, v);
        LimitStep(dt, t);
        const double v_old = v, t_old = t;
        v = v + dv > v_min ? v + dv : v_min;
        t = std::min(t + dt, f->t_max);
        if (pair == Pair::kEnthalpy) {
            if (std::fabs(dt / t) <= 1e-14 && std::fabs(dv / v) <= 1e-14) return {v, t};
        } else if (std::fabs(dt / t_old) <= 1e-14 && std::fabs(dv / v_old) <= 1e-14) {
            return {v, t};
        }
    }
    return Settled(n, pair, p_req, y_req, {v, t});
}

// A state whole or refused: a NaN in either of (v, T) makes both NaN.
Start Whole(Start x) { return std::isnan(x.v) || std::isnan(x.t) ? kRefused : x; }

void Flash(Pair pair, double p, double y, double* v, double* t, tpf_flash_cache cache, int* n)
{
    tpf_fluid* f = Fluid(n, pair == Pair::kEnthalpy ? "tpf_flash_ph_" : "tpf_flash_ps_");
    if (!tpf_back_has(f)) {
        *v = *t = 0.0;
        return;
    }
    // A NaN request is no state: inside the dome's comparisons it fell through to the lever rule,
    // a NaN volume beside the saturation temperature.
    if (std::isnan(p) || std::isnan(y)) {
        *v = *t = kRefused.v;
        return;
    }
    const int mode = GetDisconMode();
    // A cache that holds no state (still zero, as callers initialise it) is a restart in every
    // mode: modes 1 and 2 do not test it against the request and iterated from (0, 0) to NaN.
    bool restart = isfirstcall() != 0 || !CacheHoldsState(cache);
    if (!restart && mode == 0) restart = pair == Pair::kEntropy || CacheFar(cache, p, y, n);
    if (!restart && p == cache[2] && y == cache[3]) {
        *v = cache[0];
        *t = cache[1];
        return;
    }
    const Saturation s = SaturationAt(f, n, pair, p, y);
    if (UnderFloor(s, y)) {
        *v = *t = kRefused.v;
        return;
    }
    if (restart) {
        Start r = s.floor ? Start{s.v_v, s.tsat} : SupercriticalStart(f);
        if (s.below) {
            if (y < s.y_l)
                r = {s.v_l, s.tsat};
            else if (y > s.y_v)
                r = {s.v_v, s.tsat};
            else
                r = {LeverVolume(s, y), s.tsat};
        }
        // The restart values are no answer to any request: the key is cleared so that the
        // exact-match shortcut cannot hand them out for the (p, h) of an earlier call.
        Store(cache, r, kNoKey, kNoKey);
        if (s.below && y >= s.y_l && y <= s.y_v) {
            Store(cache, r, p, y);
            *v = r.v;
            *t = r.t;
            return;
        }
    }
    Start start{cache[0], cache[1]};
    if ((s.below || s.floor) && !Clamp(s, y, start)) {
        *v = LeverVolume(s, y);
        *t = s.tsat;
        // The whole key with the two-phase answer: a cache left with the (p, h) of an earlier
        // single-phase call would return this answer for that call's request.
        const Start lever = Whole({*v, *t});
        *v = lever.v;
        *t = lever.t;
        if (mode != 1 && !std::isnan(lever.v)) Store(cache, lever, p, y);
        return;
    }
    const Start end = Whole(Newton(f, n, pair, p, y, start));
    *v = end.v;
    *t = end.t;
    // A failed solve (NaN) is not cached: it would be the start of every later call (lost state).
    if (mode != 1 && !std::isnan(end.v) && !std::isnan(end.t)) Store(cache, end, p, y);
}

void FlashJac(Pair pair, double p, double y, double* v, double* t, tpf_flash_cache cache, tpf_flash_start start_cache,
              int* n, int* status)
{
    tpf_fluid* f = Fluid(n, pair == Pair::kEnthalpy ? "tpf_flash_ph_jac_" : "tpf_flash_ps_jac_");
    if (!tpf_back_has(f)) {
        *v = *t = 0.0;
        return;
    }
    const bool first = isfirstcall() != 0;
    if (first) status[0] = status[1] = 0;
    const bool perturbing = Perturbing();
    const int mode = GetDisconMode();
    // A state cache without a state restarts, as in the plain flashes.
    bool restart = first || status[1] == 1 || !CacheHoldsState(cache);
    if (!restart && mode == 0) restart = pair == Pair::kEntropy || CacheFar(cache, p, y, n);
    if (!restart && p == cache[2] && y == cache[3]) {
        *v = cache[0];
        *t = cache[1];
        status[0] = perturbing ? 1 : 0;
        return;
    }
    auto finish = [&](Start end) {
        // A state is answered whole or refused: a NaN in either output refuses both.
        end = Whole(end);
        *v = end.v;
        *t = end.t;
        const int was_perturbing = perturbing ? 1 : 0;
        status[0] = was_perturbing;
        if (perturbing) return;
        // The volume bound turns a NaN volume into v_min: a failed iteration shows in T as well.
        if (std::isnan(end.v) || std::isnan(end.t)) {
            status[1] = 1;
            return;
        }
        Store(cache, end, p, y);
        status[1] = 0;
    };
    if (std::isnan(p) || std::isnan(y)) return finish(kRefused);
    const Saturation s = SaturationAt(f, n, pair, p, y);
    if (UnderFloor(s, y)) return finish(kRefused);
    Start start{cache[0], cache[1]};
    if (restart) {
        start = s.floor ? Start{s.v_v, s.tsat} : SupercriticalStart(f);
        if (s.below) {
            if (y < s.y_l)
                start = {s.v_l, s.tsat};
            else if (y > s.y_v)
                start = {s.v_v, s.tsat};
            else
                return finish({LeverVolume(s, y), s.tsat});
        }
    }
    if ((s.below || s.floor) && !Clamp(s, y, start)) return finish({LeverVolume(s, y), s.tsat});
    if (!perturbing && status[0] == 0) {
        start_cache[0] = start.v;
        start_cache[1] = start.t;
    } else {
        start = {start_cache[0], start_cache[1]};
    }
    finish(Newton(f, n, pair, p, y, start));
}

}  // namespace

extern "C" {

double tpf_v_pt_(double* p, double* t, int* phase, int* crossed, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_v_pt_");
    if (!StateInputs(*p, *t)) {
        *crossed = 0;
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double v = tpf_back_v_pt(f, *p, *t, phase, crossed);
    // Below a blend's lowest temperature no two-phase line answers, and the volume is a state only
    // where its equation has one at (p, T): a root on a rising isotherm or away from p came back
    // (R407C at 146.64 K and 100 Pa: its equation's pressure there 1.5e12 Pa, dp/dv +2.4e17).
    // A state: on a falling isotherm, its pressure p within 1e-6 or within a volume correction of
    // 1e-9 (a liquid at its densest, whose isotherm is nearly vertical).
    if ((f->n_comp >= 2 || IsMix(f)) && tpf_back_has(f) && tpf_sat_none_at_t(f, *t)) {
        const double rho = 1.0 / v, dpdv = f->slot_dpdv(f, rho, *t);
        const double miss = std::fabs(f->slot_p(f, rho, *t) - *p);
        if (!(dpdv < 0.0 && (miss <= 1e-6 * *p || miss <= -1e-9 * v * dpdv)))
            return std::numeric_limits<double>::quiet_NaN();
    }
    return v;
}

double tpf_v_pt1_(double* p, double* t, int* count, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_v_pt1_");
    if (!StateInputs(*p, *t)) {
        *count = 0;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // A root the passes settled on a falling isotherm is the state; any other answer is checked.
    bool stable = false;
    if (IsPr(f) || IsMbwr(f)) {
        const double v =
            IsPr(f) ? pr_v_pt(f->pr_model, *p, *t, count, &stable) : mbwr_v_pt(Mb(f), *p, *t, count, &stable);
        return stable ? v : tpf_back_stable_volume(f, *p, *t, v);
    }
    if (IsHelm(f) || IsMix(f)) {
        *count = 0;
        return tpf_v_pt_hm(f, *p, *t, count);
    }
    *count = 0;
    return 0.0;
}

double tpf_v_pt_hm(tpf_fluid* f, double p, double t, int* count)
{
    if (!IsHelm(f) && !IsMix(f)) return 0.0;
    const tpf_satdata* sd = tpf_back_satdata(f);
    double rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
    if (IsHelm(f))
        tpf_helm_sat_p(f, p, &rho_v, &rho_l, &tsat);
    else
        tpf_sd_sat_p(sd, p, &rho_v, &rho_l, &tsat);
    // Below the pressure table of a blend the side comes from its bubble and dew pressures at T:
    // tsat of the extrapolated pressure-based curves put vapour states on the liquid side.
    const int known_side = IsHelm(f) ? tpf_helm_side_below_ptable(f, p, t) : -1;
    const bool liquid = known_side >= 0 ? known_side == 0 : rho_l > 0.0 ? t <= tsat : t < sd->t_crit;
    double rho = liquid ? 1.01 * tpf_sd_rhol_t(sd, t) : 0.99 * rho_v;
    bool settled = false;
    double dpdv = 0.0;
    rho = tpf_back_density_at(f, p, t, rho, &settled, count, &dpdv);
    // A root the passes settled on is the answer on a falling isotherm (dp/dv < 0 where the last
    // pass started, as on every road). Where the equation has no density at (p, T) the last
    // iterate of the pass limit was returned as the volume (helium at 14.9 MPa, 2.245 K: 15.93 kg/m3 where p is 31.1 kPa), and a root on a
    // rising isotherm is no state either (parahydrogen at 121 MPa, 36.8 K): the search from other
    // starts finds the state where there is one, and NaN is returned where there is none.
    if (settled && dpdv < 0.0) return 1.0 / rho;
    return tpf_back_stable_volume(f, p, t, 1.0 / rho);
}

double tpf_t_prho_(double* p, double* rho, double* t_start, int* mode, int* count, int* n)
{
    tpf_fluid* f = Fluid(n, "tpf_t_prho_");
    int passes = 0;
    const double t = tpf_back_t_prho(f, *p, *rho, *t_start, *mode, &passes);
    *count = 0;
    // A two-phase state answers its saturation temperature without passes; a Newton root gets
    // the checks of tpf_t_prho (mode 1 landed inside the dome: R134A 220.54 K for 392.89).
    const double answer = passes > 0 ? StateT(f, *p, *rho, t, *t_start) : t;
    // Below a mixture's lowest temperature it has no state, as its component answers there.
    if ((f->n_comp >= 2 || IsMix(f)) && tpf_back_has(f) && tpf_sat_none_at_t(f, answer))
        return std::numeric_limits<double>::quiet_NaN();
    return answer;
}

double tpf_t_prho(tpf_fluid* f, double p, double rho, double t_start)
{
    double t = 0.0;
    if (IsPr(f))
        t = pr_t_prho_free(f->pr_model, p, rho, t_start, nullptr);
    else if (IsMbwr(f))
        t = mbwr_t_prho_free(Mb(f), p, rho, t_start, nullptr);
    else if (IsHelm(f))
        t = tpf_helm_t_prho(Helm(f), p, rho, t_start, nullptr);
    else if (IsMix(f))
        t = tpf_mix_t_prho(f, p, rho, t_start, nullptr);
    else
        return 0.0;
    // A root inside the dome is a loop of the equation, no state: the iteration found one from
    // a start below it (220.5 K for R134A at 6.084 MPa and 612 kg/m3, whose state lies at
    // 392.9 K), and the single-phase root above the dome is taken instead.
    return StateT(f, p, rho, t, t_start);
}

int tpf_single_phase_state(tpf_fluid* f, double p, double rho, double t, double dpdt, double dpdv)
{
    if (!(dpdv < 0.0) || !std::isfinite(t)) return 0;
    const double miss = std::fabs(f->slot_p(f, rho, t) - p);
    return miss <= 1e-6 * p || miss <= 1e-5 * t * std::fabs(dpdt) ? 1 : 0;
}

double tpf_line_end_t(tpf_fluid* f, double p, double rho)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (f->n_comp < 2 && !IsMix(f)) return nan;
    double rv = 0.0, rl = 0.0, tsat = 0.0, x = 0.0;
    tpf_back_x_prho(f, p, rho, &rv, &rl, &tsat, &x);
    if (!(rl > rv && rv > 0.0) || !std::isfinite(tsat) || !(tsat > 0.0)) return nan;
    constexpr double kEnd = 1e-6;
    return std::fabs(rho - rv) <= kEnd * rv || std::fabs(rho - rl) <= kEnd * rl ? tsat : nan;
}

double tpf_p2ph_vt_(double* psat, double* v, double* t, int* n)
{
    return tpf_back_p2ph(Fluid(n, "tpf_p2ph_vt_"), *v, *t, psat);
}

void tpf_flash_ph_(double* p, double* h, double* v, double* t, tpf_flash_cache cache, int* n)
{
    Flash(Pair::kEnthalpy, *p, *h, v, t, cache, n);
}

void tpf_flash_ps_(double* p, double* s, double* v, double* t, tpf_flash_cache cache, int* n)
{
    Flash(Pair::kEntropy, *p, *s, v, t, cache, n);
}

void tpf_flash_ph_jac_(double* p, double* h, double* v, double* t, tpf_flash_cache cache, tpf_flash_start start, int* n,
                       int* status)
{
    FlashJac(Pair::kEnthalpy, *p, *h, v, t, cache, start, n, status);
}

void tpf_flash_ps_jac_(double* p, double* s, double* v, double* t, tpf_flash_cache cache, tpf_flash_start start, int* n,
                       int* status)
{
    FlashJac(Pair::kEntropy, *p, *s, v, t, cache, start, n, status);
}

}  // extern "C"
