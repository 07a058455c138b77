#include "properties/two_phase/tpf_isentropic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_numerics.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"

namespace {

// A component state as the short update gives it.
struct State {
    double t, h, x, rho_v, rho_l, tsat;
    int phase;
};

State Refresh(int* i, double p, double rho)
{
    State s{};
    int status = 0;
    tpf_comp_state_short(i, &p, &rho, &s.t, &s.h, &s.x, &s.rho_v, &s.rho_l, &s.tsat, &status);
    s.phase = tpf_component_at(InitGlobalTPF_SYSTEM(), *i)->phase;
    return s;
}

struct Point {
    double rho, t;
};

// Where the iteration starts, or the two-phase answer at p_j.
struct Plan {
    bool two_phase;
    Point start;
    double dh;  // the two-phase result
};

struct Problem {
    tpf_fluid* f;
    int n;
    double p_i, p_j, rho_i;
    State si, sj;
    double s_i;
    double s_lj, s_vj;  // saturated entropies at p_j (when subcritical)
    bool floor;         // p_j below the bottom of the curves: the lowest vapour state answered
    bool refused;       // p_j below the bottom of the curves: the saturation for s_i lies below them
    double rho_floor, t_floor, s_floor;
};

double S(Problem& q, double rho, double t) { return tpf_s_rt_(&rho, &t, &q.n); }

// The pressure up to which a pressure of the change can have two phases: where the fluid's own
// saturation curves end, or its database critical pressure where that lies higher (the saturation
// query then answers rho_l = -1 in between, and the state is taken as supercritical by that). The
// database's pressure alone ended the dome below the curves' top of 22 pure fluid and code pairs
// (R236EA by code 77777: 3.502 for 3.855 MPa), where an expansion into the dome gave a point of the
// equation's loop (-252.144 J/kg for the lever rule's -270.035 from 3.7136 to 3.5725 MPa).
double DomeTop(const tpf_fluid* f) { return std::max(1000.0 * f->p_crit, tpf_back_p_top(f)); }

double H(Problem& q, double rho, double t) { return q.p_j / rho + tpf_u_rt_(&rho, &t, &q.n); }

// The lever-rule state at p_j for s_i between the saturated entropies.
Plan TwoPhase(Problem& q)
{
    const double x = (q.s_i - q.s_lj) / (q.s_vj - q.s_lj);
    const double v_l = 1.0 / q.sj.rho_l, v_v = 1.0 / q.sj.rho_v;
    const double h_l = H(q, q.sj.rho_l, q.sj.tsat), h_v = H(q, q.sj.rho_v, q.sj.tsat);
    return {true, {1.0 / (v_l + x * (v_v - v_l)), q.sj.tsat}, h_l + x * (h_v - h_l) - q.si.h};
}

// The start of a rebuilt iteration.
Plan Rebuild(Problem& q)
{
    if (q.floor) return {false, {q.rho_floor, q.t_floor}, 0.0};
    const double pc = DomeTop(q.f);
    // A p_j below the dome's top whose saturation query answers rho_l = -1 (the curves' own
    // critical pressure can lie below p_crit) is handled as supercritical: the saturated
    // states would have a negative liquid volume.
    if (q.p_j <= pc && q.sj.rho_l > 0.0) {
        if (q.s_i < q.s_lj) return {false, {q.rho_i, q.si.t}, 0.0};
        if (q.s_i > q.s_vj) return {false, {q.sj.rho_v, q.sj.tsat}, 0.0};
        return TwoPhase(q);
    }
    if (q.p_i > pc || q.si.phase == 0) return {false, {q.rho_i, q.si.t}, 0.0};
    double t_start = 1.01 * q.f->t_crit, rho_v = q.sj.rho_v, p_j = q.p_j;
    int one = 1, count = 0;
    const double t1 = tpf_t_prho_(&p_j, &rho_v, &t_start, &one, &count, &q.n);
    const double s1 = S(q, rho_v, t1);
    if (!(q.s_i < s1)) return {false, {rho_v, t1}, 0.0};
    double rho_i = q.rho_i, t_i = q.si.t;
    const double t2 = tpf_t_prho_(&p_j, &rho_i, &t_i, &one, &count, &q.n);
    const double s2 = S(q, rho_i, t2);
    // The start is interpolated between the two states, never extrapolated beyond them: a
    // weight above 1 sent the start, and the iteration with it, to a root far below (97.8 K for
    // propane vapour compressed tenfold) or to NaN.
    const double w = std::clamp((q.s_i - s2) / (s1 - s2), 0.0, 1.0);
    return {false, {rho_i + w * (rho_v - rho_i), t2 + w * (t1 - t2)}, 0.0};
}

// The start clamp at two strictly subcritical pressures; false when the state is two-phase.
bool Clamp(const Problem& q, Point& start)
{
    if (q.s_i < q.s_lj) {
        if (start.rho < q.sj.rho_l) start = {q.sj.rho_l, q.sj.tsat};
        return true;
    }
    if (q.s_i > q.s_vj) {
        if (start.rho > q.sj.rho_v) start = {q.sj.rho_v, q.sj.tsat};
        return true;
    }
    return false;
}

// The greatest density of the iterate: rho_max M, kept below the co-volume pole of a
// Peng-Robinson fluid (v + c = b), as the flashes bound their volume. The doubling of the damped
// step passed the pole (NaN for R134A from 5 to 50 MPa at 340 K) and, on MBWR rows, rho_max,
// beyond which the equation has roots that are no state (-3.9e6 J/kg from 400 K).
double DensityBound(const tpf_fluid* f)
{
    const double rho_max = f->rho_max * f->molar_mass;
    if (f->eos_kind != TPF_KIND_PR || !f->pr_model) return rho_max;
    const double pole = f->pr_model->coef->b - f->pr_model->coef->c;
    return pole > 0.0 ? std::min(rho_max, 1.0 / (pole * (1.0 + 1e-6))) : rho_max;
}

// A density step that would pass the bound goes halfway to it instead.
double Bounded(double rho, double next, double bound) { return next < bound ? next : 0.5 * (rho + bound); }

// Newton in (T, v) on (s, p) with the damping of large negative steps. use_slots takes the
// derivatives and the pressure from the fluid's slots. The density stays below DensityBound; NaN
// when the pass limit ends on no state.
Point Iterate(Problem& q, Point start, bool use_slots)
{
    tpf_fluid* f = q.f;
    double rho = start.rho, t = start.t;
    const double bound = DensityBound(f);
    for (int k = 0; k < 100; ++k) {
        double a, b, cv, p;
        if (use_slots) {
            a = f->slot_dpdv(f, rho, t);
            b = f->slot_dpdt(f, rho, t);
            cv = f->slot_cvs(f, rho, t);
            p = f->slot_p(f, rho, t);
        } else {
            a = tpf_dpdv_rt_(&rho, &t, &q.n);
            b = tpf_dpdt_rt_(&rho, &t, &q.n);
            cv = tpf_cv_rt_(&rho, &t, &q.n);
            p = tpf_p_rt_(&rho, &t, &q.n);
        }
        double m[4] = {cv / t, b, b, a}, r[2] = {q.s_i - S(q, rho, t), q.p_j - p}, d[2] = {0.0, 0.0};
        tpf_solve2(m, r, d);
        const double dt = d[0], dv = d[1];
        const double M = dt / t, L = dv * rho;
        if (M < -0.5 || L < -0.5) {
            // The damped step is the Newton step scaled by the share that halves T or doubles
            // rho, whichever relative step is the more negative; the other variable moves by the
            // same share of its step. Moving it by the factor 1 - M L / 2 multiplied its step
            // where the share divides it: R134A by MBWR from 411.6 K at 4.87 MPa went to 2969 K
            // in one step and ended at 3716 K for a state at 521 K.
            const double share = -0.5 / std::min(M, L);
            if (M < L) {
                t = 0.5 * t;
                rho = Bounded(rho, rho / (1.0 + share * L), bound);
            } else {
                rho = Bounded(rho, 2.0 * rho, bound);
                t = t * (1.0 + share * M);
            }
            continue;
        }
        t += dt;
        rho = Bounded(rho, rho / (1.0 + L), bound);
        if (std::fabs(M) <= 1e-14 && std::fabs(L) <= 1e-14) return {rho, t};
    }
    // The pass limit: the last iterate is the answer only where it is the state (p_j within 1e-7
    // of the density it moves, s_i within 1e-7 of cv). Held below the density bound it was returned
    // at another pressure (water from 1 bar, 300 K to 2000 bar ended at 141.5 MPa, dh 200528 J/kg
    // for 193200): refused with NaN.
    const double a = tpf_dpdv_rt_(&rho, &t, &q.n), cv = tpf_cv_rt_(&rho, &t, &q.n);
    const double dp = (q.p_j - tpf_p_rt_(&rho, &t, &q.n)) * rho / a, ds = (q.s_i - S(q, rho, t)) / cv;
    if (std::fabs(dp) <= 1e-7 && std::fabs(ds) <= 1e-7) return {rho, t};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// The common first steps: refreshed states, the entropy of state i, the saturated entropies at
// p_j. The fluid is component i's; component j's fluid number is not compared with it, since two
// entries (two gases of the gas library, say) may hold the same substance under two numbers.
void Prepare(Problem& q, double* p_i, double* p_j, double* rho_i, double* rho_j, int* i, int* j)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    q.si = Refresh(i, *p_i, *rho_i);
    q.sj = Refresh(j, *p_j, *rho_j);
    const tpf_component* ci = tpf_component_at(sys, *i);
    q.f = ci->fluid;
    q.n = ci->fluid_no;
    q.p_i = *p_i;
    q.p_j = *p_j;
    q.rho_i = *rho_i;
    if (q.si.phase == 1) {
        const double s_l = S(q, q.si.rho_l, q.si.tsat), s_v = S(q, q.si.rho_v, q.si.tsat);
        q.s_i = s_l + q.si.x * (s_v - s_l);
    } else {
        q.s_i = S(q, q.rho_i, q.si.t);
    }
    q.s_lj = q.s_vj = 0.0;
    // Below the bottom of a mixture's curves the saturation at p_j would be extrapolated: as in
    // the (p, s) flash, no end state lies under the vapour at t_min or has its saturation below it.
    double v_floor = 0.0;
    q.floor = tpf_sat_vapour_floor(q.f, q.p_j, &v_floor, &q.t_floor) != 0;
    if (q.floor) {
        q.rho_floor = 1.0 / v_floor;
        q.s_floor = S(q, q.rho_floor, q.t_floor);
        q.sj.rho_l = -1.0;
    }
    if (q.p_j <= DomeTop(q.f) && q.sj.rho_l > 0.0) {
        // A blend's saturated states at p_j are chosen by s_i, as the (p, s) flash chooses them:
        // the bubble and dew points have two temperatures.
        double rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
        if (tpf_sat_ps(q.f, &q.n, q.p_j, q.s_i, &rho_v, &rho_l, &tsat) && rho_l > 0.0) {
            q.sj.rho_v = rho_v;
            q.sj.rho_l = rho_l;
            q.sj.tsat = tsat;
        }
        q.s_lj = S(q, q.sj.rho_l, q.sj.tsat);
        q.s_vj = S(q, q.sj.rho_v, q.sj.tsat);
        q.refused = tpf_sat_below_bottom(q.f, q.p_j, q.sj.tsat) != 0;
    }
}

bool BothBelow(const Problem& q)
{
    const double pc = DomeTop(q.f);
    return q.p_i < pc && q.p_j < pc && q.sj.rho_l > 0.0;
}

// Below the bottom of the curves at p_j: true when s_i lies under the lowest vapour state's entropy
// or its saturation below the curves (no end state); otherwise a start on the liquid side of the
// lowest vapour state is moved to it.
bool UnderFloor(const Problem& q, Point& start)
{
    if (q.refused) return true;
    if (!q.floor) return false;
    if (!(q.s_i >= q.s_floor)) return true;
    if (!(start.rho <= q.rho_floor)) start = {q.rho_floor, q.t_floor};
    return false;
}

// True when a stored start can be a state: density and temperature positive and finite.
bool HoldsState(Point x) { return x.rho > 0.0 && x.t > 0.0 && std::isfinite(x.rho) && std::isfinite(x.t); }

void Store(tpf_component* c, Point x)
{
    c->isen_t = x.t;
    c->isen_rho = x.rho;
}

}  // namespace

extern "C" {

double tpf_dh_isentropic_(double* p_i, double* p_j, double* rho_i, double* rho_j, int* i, int* j)
{
    Problem q{};
    Prepare(q, p_i, p_j, rho_i, rho_j, i, j);
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    tpf_component* ci = tpf_component_at(sys, *i);
    tpf_component* cj = tpf_component_at(sys, *j);
    const int mode = GetDisconMode();
    Point start{ci->isen_rho, ci->isen_t};
    // Start fields that hold no state (-1000 as a component starts, or zeroed) are rebuilt in
    // every mode: modes 1 and 2 iterated from them to NaN.
    if (isfirstcall() || mode == 0 || !HoldsState(start)) {
        const Plan plan = Rebuild(q);
        Store(ci, plan.start);
        Store(cj, plan.start);
        if (plan.two_phase) return plan.dh;
        start = plan.start;
    }
    if (UnderFloor(q, start)) return std::numeric_limits<double>::quiet_NaN();
    if (BothBelow(q) && !Clamp(q, start)) {
        const Plan plan = TwoPhase(q);
        if (mode != 1 && !std::isnan(plan.start.rho) && !std::isnan(plan.start.t)) Store(ci, plan.start);
        return plan.dh;
    }
    const Point end = Iterate(q, start, false);
    if (mode != 1 && !std::isnan(end.t) && !std::isnan(end.rho)) Store(ci, end);
    return H(q, end.rho, end.t) - q.si.h;
}

double tpf_dh_isentropic_jac_(double* p_i, double* p_j, double* rho_i, double* rho_j, int* i, int* j,
                              tpf_isen_cache cache)
{
    Problem q{};
    Prepare(q, p_i, p_j, rho_i, rho_j, i, j);
    const bool first = isfirstcall() != 0;
    if (first) cache[4] = cache[5] = 0.0;
    const int failed = static_cast<int>(std::lround(cache[4]));
    const int was_perturbing = static_cast<int>(std::lround(cache[5]));
    const bool perturbing = isjacperturbation() || islinperturbation();
    const int mode = GetDisconMode();
    auto finish = [&](Point end, double dh) {
        cache[5] = perturbing ? 1.0 : 0.0;
        if (perturbing) return dh;
        if (std::isnan(end.t) || std::isnan(end.rho)) {
            cache[4] = 1.0;
            return dh;
        }
        cache[0] = end.rho;
        cache[1] = end.t;
        cache[4] = 0.0;
        return dh;
    };
    Point start{cache[0], cache[1]};
    // A state cache without a state is rebuilt, as the component start fields are.
    if (first || mode == 0 || failed == 1 || !HoldsState(start)) {
        const Plan plan = Rebuild(q);
        if (plan.two_phase) return finish(plan.start, plan.dh);
        start = plan.start;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (UnderFloor(q, start)) return finish({nan, nan}, nan);
    if (BothBelow(q) && !Clamp(q, start)) {
        const Plan plan = TwoPhase(q);
        return finish(plan.start, plan.dh);
    }
    if (!perturbing && was_perturbing == 0) {
        cache[2] = start.rho;
        cache[3] = start.t;
    } else {
        start = {cache[2], cache[3]};
    }
    const Point end = Iterate(q, start, true);
    return finish(end, H(q, end.rho, end.t) - q.si.h);
}

}  // extern "C"
