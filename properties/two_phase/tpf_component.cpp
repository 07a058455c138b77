#include "properties/two_phase/tpf_component.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"

namespace {

tpf_component* Component(TPF_system* sys, int i, const char* entry)
{
    if (i < 0 || i >= sys->component_count) {
        FPrintMessage(stderr, "\nTwo-phase component %d does not exist (%d components) in %s\n", i,
                      sys->component_count, entry);
        ExitSimulation(1);
    }
    return sys->components + i;
}

tpf_component* Component(int i, const char* entry) { return Component(InitGlobalTPF_SYSTEM(), i, entry); }

bool Perturbing() { return isjacperturbation() || islinperturbation(); }

double CpOf(double cv, double t, double dpdt, double dpdv) { return cv - t * dpdt * dpdt / dpdv; }

[[noreturn]] void NoModel(const tpf_fluid* f, const char* property)
{
    FPrintMessage(stderr, "\nTwo-phase fluid %s (database index %d) has no %s model", f->name, f->db_index, property);
    ExitSimulation(1);
}

double Conductivity(tpf_fluid* f, double rho, double t, double mu)
{
    if (!f->slot_cond || !f->slot_enh) NoModel(f, "thermal conductivity");
    return f->slot_cond(f, rho, t, f->slot_enh(f, rho, t, mu));
}

// The state of a definition entry that carries one, while initialisation is necessary.
bool EntryState(TPF_system* sys, const tpf_component* c, double* p, double* rho)
{
    if (!sys->use_fpdef_state || !sys->fpdefs || c->fluid_no < 1 || c->fluid_no > sys->fpdef_count) return false;
    const tpf_fpdef* def = sys->fpdefs + c->fluid_no;
    if (!def->has_state || !initnec()) return false;
    if (c->from_state) {
        *p = def->p_init;
        *rho = def->rho_init;
        return true;
    }
    if (c->from_mass) {
        *p = def->p_init;
        *rho = def->mass / def->volume;
        return true;
    }
    return false;
}

enum class Start { kInline, kWithSplit, kNone };

// A pressure and a density that can be a component state: positive and finite.
bool IsState(double p, double rho) { return p > 0.0 && rho > 0.0 && std::isfinite(p) && std::isfinite(rho); }

void CheckDomain(TPF_system* sys, tpf_component* c)
{
    const tpf_fluid* f = c->fluid;
    if (sys->checks_off != 0) {
        if (c->status == 2) {
            FPrintMessage(stderr, "\nFatal error !\n");
            FPrintMessage(stderr, "\nTerminating the program.\n");
            ExitSimulation(1);
        }
        return;
    }
    // A fatal status left by an earlier excursion stops the run at this update.
    if (c->status == 2 && c->reported) {
        FPrintMessage(stderr, "\nFatal error !\n");
        FPrintMessage(stderr, "\nTerminating the program.\n");
        ExitSimulation(1);
    }
    const double rho_max = f->rho_max * f->molar_mass;
    const bool hot = c->t >= f->t_max, high = c->p >= f->p_max, dense = c->rho >= rho_max;
    const bool cold = c->t <= f->t_triple && c->rho >= c->rho_v;
    if (!(hot || high || dense || cold) || c->reported) return;
    c->reported = 1;
    c->status = sys->fpdefs && c->fluid_no >= 1 && c->fluid_no <= sys->fpdef_count ? sys->fpdefs[c->fluid_no].user_flag
                                                                                   : c->status;
    if (hot) {
        FPrintMessage(stderr, "\nThe temperature (%6.2f K) exceeds the validity domain", c->t);
        FPrintMessage(stderr, "\nMax = %6.2f K\n", f->t_max);
    }
    if (high) {
        FPrintMessage(stderr, "\nThe pressure (%9.2f barA) exceeds the validity domain", c->p * 1e-5);
        FPrintMessage(stderr, "\nMax = %6.2f barA\n", f->p_max * 1e-5);
    }
    if (dense) {
        FPrintMessage(stderr, "\nThe density (%6.2f kg/m**3) exceeds the validity domain", c->rho);
        FPrintMessage(stderr, "\nMax = %6.2f kg/m**3\n", rho_max);
    }
    if (cold) {
        FPrintMessage(stderr, "\nThe temperature (%6.2f K) exceeds the validity domain", c->t);
        FPrintMessage(stderr, "\nMin = %6.2f K\n", f->t_triple);
    }
    std::fflush(stderr);
}

// The status an update entry returns for a refused state (a NaN or infinite output) where the
// component's own status is 0.
constexpr int kRefusedState = 1;

// True when every quantity an update entry hands out is finite.
bool Whole(const tpf_component* c)
{
    const double out[] = {c->t, c->h, c->x, c->alpha, c->rho_v, c->rho_l, c->tsat, c->cv, c->cp, c->gas_share};
    for (double q : out)
        if (!std::isfinite(q)) return false;
    return true;
}

// One check at the boundary of every update entry: a state is answered whole or refused. The
// component's own status where it has one, else 0 for a whole state and kRefusedState for a
// refused one (its outputs NaN): a state that was NaN or of the equation's unstable branch came
// back with status 0.
int Status(const tpf_component* c) { return c->status != 0 ? c->status : Whole(c) ? 0 : kRefusedState; }

// The two-phase state of density rho between the saturated phases rho_v and rho_l at tsat (p the
// component's); returns its specific internal energy.
double TwoPhase(tpf_component* c, double rho, double rho_v, double rho_l, double tsat)
{
    tpf_fluid* f = c->fluid;
    int n = c->fluid_no;
    c->phase = 1;
    // Kept within [0, 1]: a density at an end of a blend's line within rounding is its end.
    c->alpha = std::clamp((rho_l - rho) / (rho_l - rho_v), 0.0, 1.0);
    c->x = std::clamp(rho_v * c->alpha / rho, 0.0, 1.0);
    c->t = tsat;
    tpf_u_pair_(&tsat, &rho_v, &rho_l, &c->u_v, &c->u_l, &n);
    // Pure fluids: the saturation slope and a flat isotherm. With constituents the dome's
    // pressure depends on the density along an isotherm, and the back-end gives both slopes.
    const bool mixture = f->eos_kind == TPF_KIND_MIX;
    if (f->n_comp < 2) {
        c->dpdt = c->dpsat_dt;
        c->dpdv = 0.0;
    } else if (mixture) {
        c->dpdt = tpf_mix_dpdt_2ph(f, rho, tsat);
        c->dpdv = tpf_mix_dpdv_2ph(f, rho, tsat);
    } else {
        c->dpdt = tpf_helm_dpdt_2ph(f, rho, tsat);
        c->dpdv = tpf_helm_dpdv_2ph(f, rho, tsat);
    }
    c->dpdt_v = f->slot_dpdt(f, rho_v, tsat);
    c->dpdv_v = f->slot_dpdv(f, rho_v, tsat);
    c->cv_v = f->slot_cvs(f, rho_v, tsat);
    c->cp_v = CpOf(c->cv_v, tsat, c->dpdt_v, c->dpdv_v);
    c->dpdt_l = f->slot_dpdt(f, rho_l, tsat);
    c->dpdv_l = f->slot_dpdv(f, rho_l, tsat);
    c->cv_l = f->slot_cvs(f, rho_l, tsat);
    c->cp_l = CpOf(c->cv_l, tsat, c->dpdt_l, c->dpdv_l);
    if (f->n_comp < 2) {
        const double dv = c->dpsat_dt - c->dpdt_v, dl = c->dpsat_dt - c->dpdt_l;
        const double kv = c->cv_v - tsat * dv * dv / c->dpdv_v, kl = c->cv_l - tsat * dl * dl / c->dpdv_l;
        c->cv = kl + c->x * (kv - kl);
    } else if (mixture) {
        double cvres = 0.0;
        tpf_mix_cvres_2ph(f, tsat, rho, &cvres);
        c->cv = tpf_cv0_mix(f, tsat) + cvres;
    } else {
        c->cv = tpf_cv0(f, tsat) + tpf_helm_cvres_2ph(f, rho, tsat);
    }
    c->dudv = (c->u_v - c->u_l) / (c->v_v - c->v_l);
    c->cp = c->x * c->cp_v + (1.0 - c->x) * c->cp_l;
    return c->u_l + c->x * (c->u_v - c->u_l);
}

// The state of c from its p and rho. A scratch record (a derivative query's) asks no step
// reduction and has no validity domain checked: it is no state of the run.
void Update(TPF_system* sys, tpf_component* c, bool scratch = false)
{
    tpf_fluid* f = c->fluid;
    double p = c->p, rho = c->rho, rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
    if (f->n_comp < 2) {
        // The back-end's query: below the lowest point of the curves (a vapour under the triple
        // pressure) it extrapolates them instead of answering NaN as the entry point does.
        c->dpsat_dt = tpf_back_sat_p_rho(f, p, &rho_v, &rho_l, &tsat);
    } else {
        double x = 0.0;
        tpf_x_prho(f, p, rho, &rho_v, &rho_l, &tsat, &x);
        c->dpsat_dt = -1.0;
    }
    c->rho_v = rho_v;
    c->rho_l = rho_l;
    c->tsat = tsat;
    c->v_v = 1.0 / rho_v;
    c->v_l = 1.0 / rho_l;
    const bool perturbing = Perturbing();
    double u = 0.0;
    if (rho >= rho_l || rho <= rho_v) {
        c->x = c->alpha = rho <= rho_v ? 1.0 : 0.0;
        double start = !perturbing && c->perturbed != 1 ? c->t_guess : c->t_start;
        if (!(start > f->t_min && start < f->t_max)) start = tsat;
        c->t_start = start;
        c->t = tpf_t_prho(f, p, rho, start);
        tpf_comp_pderivs(c);
        tpf_comp_heat_caps(c);
        u = tpf_u_state(f, rho, c->t);
        if (!tpf_single_phase_state(f, p, rho, c->t, c->dpdt, c->dpdv)) {
            if (!std::isnan(tpf_line_end_t(f, p, rho))) {
                // A blend's bubble or dew state where its equation's own dome parts from its curves
                // (near the top: R404A at 0.99 of it, the dew state had no single-phase root): the
                // end of its two-phase line, the limit of the states inside it.
                u = TwoPhase(c, rho, rho_v, rho_l, tsat);
            } else {
                // No state of the equation has this p and rho here (a root on its unstable branch,
                // or none): refused whole rather than handed out with status 0.
                const double nan = std::numeric_limits<double>::quiet_NaN();
                c->t = c->dpdt = c->dpdv = c->cv = c->cp = c->dudv = u = nan;
            }
        }
        if (p < 1000.0 * f->p_crit || c->t < f->t_crit)
            c->phase = rho_v < rho ? 0 : 2;
        else
            c->phase = 3;
    } else {
        u = TwoPhase(c, rho, rho_v, rho_l, tsat);
    }
    if ((f->n_comp >= 2 || f->eos_kind == TPF_KIND_MIX) && tpf_sat_none_at_t(f, c->t)) {
        // Below a mixture's lowest temperature its curves end and its equation's pressure lies in
        // its unstable region: no state there, as on its (T, rho) roads (a two-phase state at
        // 105.8 K came back for C2H6/C3H8 0.5/0.5 at 1 Pa, t_min 109.39 K).
        const double nan = std::numeric_limits<double>::quiet_NaN();
        c->t = c->dpdt = c->dpdv = c->cv = c->cp = c->dudv = u = nan;
    }
    const double e = f->elem27;
    c->gas_share = e > 0.0 ? e / (1.0 - c->x + e) : 0.0;
    c->h = p / rho + u;
    if (!perturbing) c->t_guess = c->t;
    if (scratch) return;
    if (c->t <= 0.0 || !Whole(c)) RequestStepReduction();
    CheckDomain(sys, c);
}

tpf_component* Common(int* i, double* p, double* rho, Start start, bool set_current, bool write_invalid,
                      const char* entry)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    tpf_component* c = Component(sys, *i, entry);
    if (set_current) sys->current_component = *i;
    if (start == Start::kWithSplit)
        tpf_comp_initial_state(i, p, rho);
    else
        EntryState(sys, c, p, rho);
    // A NaN or infinite p or rho is refused as a non-positive one is: it would pass the test
    // and give T and h NaN with status 0.
    if (!IsState(*p, *rho)) {
        RequestStepReduction();
        if (write_invalid) c->invalid = 1;
    } else {
        if (write_invalid) c->invalid = 0;
        if (*p != c->p || *rho != c->rho) {
            c->p = *p;
            c->rho = *rho;
            c->v = 1.0 / *rho;
            Update(sys, c);
        }
    }
    int flag = 0;
    tpf_perturbation_flag(&flag);
    c->perturbed = flag;
    return c;
}

}  // namespace

extern "C" {

int tpf_cnum_(int* fluid)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    tpf_fluid* f = tpf_get_fluid_at(sys, *fluid, "tpf_cnum_");
    // A fluid whose load failed (or that has no equation of state) lacks the slots an update
    // calls: refused here rather than crashing at the first update.
    if (!f->slot_p || !f->slot_dpdt || !f->slot_dpdv || !f->slot_cvs || !f->slot_dudv) NoModel(f, "equation of state");
    auto* grown = static_cast<tpf_component*>(
        std::realloc(sys->components, static_cast<size_t>(sys->component_count + 1) * sizeof(tpf_component)));
    if (!grown) FatalAllocError("tpf_cnum_");
    sys->components = grown;
    tpf_component* c = sys->components + sys->component_count++;
    tpf_component_init(c, *fluid);
    c->fluid = f;
    return sys->component_count - 1;
}

void tpf_component_init(tpf_component* c, int fluid)
{
    // The record starts with its doubles, t to gas_share, without padding.
    static_assert(offsetof(tpf_component, t) == 0);
    constexpr size_t kDoubles = offsetof(tpf_component, gas_share) / sizeof(double) + 1;
    std::fill_n(reinterpret_cast<double*>(c), kDoubles, -1000.0);
    c->spare_d5[0] = c->spare_d5[1] = -1.0;
    c->x = c->alpha = -1.0;
    c->phase_volume = c->volume = 0.0;
    c->spare_i1 = c->from_state = c->from_mass = c->t_given = c->spare_i2 = 0;
    c->liquid_side = c->vapour_side = 0;
    c->fluid_no = fluid;
    c->phase = -1;
    c->status = c->reported = c->invalid = c->toggle = c->perturbed = 0;
    c->spare_i3 = 0;
    c->spare_i4 = -1000;
    c->fluid = nullptr;
}

tpf_component* tpf_components(void) { return InitGlobalTPF_SYSTEM()->components; }

tpf_component* tpf_component_at(TPF_system* sys, int i) { return sys->components + i; }

int tpf_current_component(void) { return InitGlobalTPF_SYSTEM()->current_component; }

tpf_component* tpf_current_component_ptr(void)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    const int i = sys->current_component;
    if (i < 0 || i >= sys->component_count) return nullptr;
    return sys->components + i;
}

int tpf_check_cnum(int* i, int* fluid)
{
    const tpf_component* c = Component(*i, "tpf_check_cnum");
    if (c->fluid_no == *fluid) return 0;
    FPrintMessage(stderr, "\nThere are at least two components connected together");
    FPrintMessage(stderr, "\nwhich have two different index of fluid ");
    FPrintMessage(stderr, "\nThis is not allowed. \n");
    return 1;
}

void tpf_comp_update(int* i)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    Update(sys, Component(sys, *i, "tpf_comp_update"));
}

void tpf_comp_initial_state(int* i, double* p, double* rho)
{
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    tpf_component* c = Component(sys, *i, "tpf_comp_initial_state");
    sys->current_component = *i;
    if (!sys->use_fpdef_state || !sys->fpdefs || c->fluid_no < 1 || c->fluid_no > sys->fpdef_count) return;
    const tpf_fpdef* def = sys->fpdefs + c->fluid_no;
    if (!def->has_state || !initnec()) return;
    if (EntryState(sys, c, p, rho)) return;
    if (!c->liquid_side && !c->vapour_side) return;
    *p = def->p_init;
    *rho = def->mass / def->volume;
    double rho_v = 0.0, rho_l = 0.0, tsat = 0.0, x = 0.0;
    tpf_x_prho(c->fluid, *p, *rho, &rho_v, &rho_l, &tsat, &x);
    const double volume = c->volume;
    if (c->liquid_side) {
        if (*rho <= rho_v) {
            c->phase_volume = 0.0;
        } else if (*rho >= rho_l) {
            c->phase_volume = volume;
        } else {
            c->phase_volume = volume * (*rho - rho_v) / (rho_l - rho_v);
            *rho = rho_l;
        }
    } else {
        if (*rho >= rho_l) {
            c->phase_volume = 0.0;
        } else if (*rho <= rho_v) {
            c->phase_volume = volume;
        } else {
            c->phase_volume = volume * (rho_l - *rho) / (rho_l - rho_v);
            *rho = rho_v;
        }
    }
}

void tpf_comp_state(int* i, double* p, double* rho, double* t, double* h, double* x, double* v_v, double* v_l,
                    double* tsat, int* status)
{
    const tpf_component* c = Common(i, p, rho, Start::kInline, true, true, "tpf_comp_state");
    *t = c->t;
    *h = c->h;
    *x = c->x;
    *v_v = c->v_v;
    *v_l = c->v_l;
    *tsat = c->tsat;
    *status = Status(c);
}

int tpf_comp_state_ext(int* i, double* p, double* rho, double* t, double* h, double* x, double* rho_v, double* rho_l,
                       double* tsat, double* cv, double* cp, int* phase)
{
    const tpf_component* c = Common(i, p, rho, Start::kWithSplit, true, true, "tpf_comp_state_ext");
    *t = c->t;
    *h = c->h;
    *x = c->x;
    *rho_v = c->rho_v;
    *rho_l = c->rho_l;
    *tsat = c->tsat;
    *cv = c->cv;
    *cp = c->cp;
    *phase = c->phase;
    return Status(c);
}

void tpf_comp_state_short(int* i, double* p, double* rho, double* t, double* h, double* x, double* rho_v, double* rho_l,
                          double* tsat, int* status)
{
    const tpf_component* c = Common(i, p, rho, Start::kWithSplit, true, true, "tpf_comp_state_short");
    *t = c->t;
    *h = c->h;
    *x = c->x;
    *rho_v = c->rho_v;
    *rho_l = c->rho_l;
    *tsat = c->tsat;
    *status = Status(c);
}

int tpf_comp_state_sel(int* i, double* p, double* rho, int* count, const int* codes, void* const* dest)
{
    const bool bad_input = !IsState(*p, *rho);
    tpf_component* c = Common(i, p, rho, Start::kWithSplit, true, true, "tpf_comp_state_sel");
    if (bad_input) c->toggle = c->toggle == 0 ? 1 : -1;
    for (int k = 0; k < *count; ++k) {
        auto* d = static_cast<double*>(dest[k]);
        switch (codes[k]) {
        case 10: *d = c->t; break;
        case 20: *d = c->h; break;
        case 30: *d = c->x; break;
        case 40: *d = c->alpha; break;
        case 50: *d = c->rho_v; break;
        case 60: *d = c->rho_l; break;
        case 70: *d = c->tsat; break;
        case 80: *d = c->cv; break;
        case 90: *d = c->cp; break;
        case 100: *static_cast<int*>(dest[k]) = c->phase; break;
        case 110: *d = c->gas_share; break;
        case 120: *static_cast<int*>(dest[k]) = c->toggle; break;
        default:
            // Nothing is written: the destination's type is not known (it may be an int).
            c->status = 2;
            break;
        }
    }
    return Status(c);
}

void tpf_comp_state_num(int* i, double* p, double* rho, double* t, double* h, double* x, double* v_v, double* v_l,
                        double* dpsat_dt, int* fluid, int* status)
{
    const tpf_component* c = Common(i, p, rho, Start::kInline, true, true, "tpf_comp_state_num");
    *t = c->t;
    *h = c->h;
    *x = c->x;
    *v_v = c->v_v;
    *v_l = c->v_l;
    *dpsat_dt = c->dpsat_dt;
    *fluid = c->fluid_no;
    *status = Status(c);
}

void tpf_comp_state_tguess(int* i, double* p, double* rho, double* t_guess, int* status)
{
    tpf_component* c = Component(*i, "tpf_comp_state_tguess");
    c->t_guess = *t_guess;
    c->t_given = 1;
    c = Common(i, p, rho, Start::kInline, false, false, "tpf_comp_state_tguess");
    *status = Status(c);
}

void tpf_perturbation_flag(int* flag) { *flag = Perturbing() ? 1 : 0; }

void tpf_comp_pderivs(tpf_component* c)
{
    tpf_fluid* f = c->fluid;
    c->dpdt = f->slot_dpdt(f, c->rho, c->t);
    c->dpdv = f->slot_dpdv(f, c->rho, c->t);
}

void tpf_comp_heat_caps(tpf_component* c)
{
    tpf_fluid* f = c->fluid;
    c->cv = f->slot_cvs(f, c->rho, c->t);
    c->dudv = f->slot_dudv(f, c->rho, c->t);
    c->cp = CpOf(c->cv, c->t, c->dpdt, c->dpdv);
}

double tpf_comp_mu(double* rho, double* t, int* i)
{
    tpf_component* c = Component(*i, "tpf_comp_mu");
    if (c->invalid || (*t == c->mu_key_t && *rho == c->mu_key_rho)) return c->mu;
    double e = c->gas_share;
    int flag = c->phase;
    c->mu = tpf_mu(c->fluid, rho, t, &e, &flag);
    c->mu_key_t = *t;
    c->mu_key_rho = *rho;
    return c->mu;
}

double tpf_comp_lambda(double* rho, double* t, int* i)
{
    tpf_component* c = Component(*i, "tpf_comp_lambda");
    if (c->invalid || (*t == c->lambda_key_t && *rho == c->lambda_key_rho)) return c->lambda;
    int n = c->fluid_no;
    const double l = tpf_lambda_rt_(rho, t, &n, i);
    c = Component(*i, "tpf_comp_lambda");
    c->lambda = l;
    c->lambda_key_t = *t;
    c->lambda_key_rho = *rho;
    return l;
}

void tpf_comp_mu_pair(double* rho_a, double* rho_b, double* t, double* mu_a, double* mu_b, int* i)
{
    tpf_component* c = Component(*i, "tpf_comp_mu_pair");
    if (!c->invalid && !(*t == c->mu2_key_t && *rho_a == c->mu2_key_rho_a && *rho_b == c->mu2_key_rho_b)) {
        double e = c->gas_share;
        tpf_mu_pair(c->fluid, rho_a, rho_b, t, &e, &c->mu2_a, &c->mu2_b);
        c->mu2_key_t = *t;
        c->mu2_key_rho_a = *rho_a;
        c->mu2_key_rho_b = *rho_b;
    }
    *mu_a = c->mu2_a;
    *mu_b = c->mu2_b;
}

void tpf_comp_lambda_pair(double* rho_a, double* rho_b, double* t, double* l_a, double* l_b, int* i)
{
    tpf_component* c = Component(*i, "tpf_comp_lambda_pair");
    if (!c->invalid && !(*t == c->lambda2_key_t && *rho_a == c->lambda2_key_rho_a && *rho_b == c->lambda2_key_rho_b)) {
        int n = c->fluid_no;
        double la = 0.0, lb = 0.0;
        tpf_lambda_pair_rt_(rho_a, rho_b, t, &la, &lb, &n, i);
        c->lambda2_a = la;
        c->lambda2_b = lb;
        c->lambda2_key_t = *t;
        c->lambda2_key_rho_a = *rho_a;
        c->lambda2_key_rho_b = *rho_b;
    }
    *l_a = c->lambda2_a;
    *l_b = c->lambda2_b;
}

double tpf_comp_derivs(double* rho, double* t, double* dpdt, double* dpdv, double* cv, int* i)
{
    const tpf_component* c = Component(*i, "tpf_comp_derivs");
    // A two-phase state's neighbour within rounding (1e-9 in rho and T) is that state: a fresh
    // scratch state there reads its pressure from the temperature curve, not the pressure curve
    // the stored state came from, and their rounding moved cv by 1.1e-6 and dp/dT by 1.6e-6 (water
    // at 3 bar, T (1 + 1e-13)).
    const bool beside = c->phase == 1 && std::fabs(*rho - c->rho) <= 1e-9 * c->rho &&
                        std::fabs(*t - c->t) <= 1e-9 * c->t;
    if (c->invalid || (*rho == c->rho && *t == c->t) || beside) {
        *dpdt = c->dpdt;
        *dpdv = c->dpdv;
        *cv = c->cv;
        return c->cp;
    }
    int n = c->fluid_no;
    *dpdt = tpf_dpdt_rt_(rho, t, &n);
    *dpdv = tpf_dpdv_rt_(rho, t, &n);
    *cv = tpf_cv_rt_(rho, t, &n);
    // Inside the dome at T the equation's own derivatives are those of its unstable branch (R134A
    // at 3 bar one rounding off its two-phase state: dp/dv +1.5e11 for 0), or of a metastable phase
    // beside a two-phase state: there the two-phase state at (rho, T) answers, computed in a
    // scratch record at the (T, rho) road's pressure. A single-phase state's neighbour on a falling
    // isotherm (a saturated liquid's, one rounding colder) keeps the equation's.
    if (c->phase == 1 || !(*dpdv < 0.0)) {
        double x_mid = 0.5, rho_v = 0.0, rho_l = 0.0, psat = 0.0;
        tpf_sat_tx_rho_(t, &x_mid, &rho_v, &rho_l, &psat, &n);
        if (rho_l > rho_v && rho_v > 0.0 && *rho > rho_v && *rho < rho_l) {
            double p = 0.0, h = 0.0;
            tpf_ph_trho_(t, rho, &p, &h, &n);
            tpf_component scratch = *c;
            scratch.p = p;
            scratch.rho = *rho;
            scratch.v = 1.0 / *rho;
            const bool state = IsState(p, *rho);
            if (state) Update(InitGlobalTPF_SYSTEM(), &scratch, true);
            const bool two_phase = state && scratch.phase == 1;
            const double nan = std::numeric_limits<double>::quiet_NaN();
            *dpdt = two_phase ? scratch.dpdt : nan;
            *dpdv = two_phase ? scratch.dpdv : nan;
            *cv = two_phase ? scratch.cv : nan;
            return two_phase ? scratch.cp : nan;
        }
    }
    return CpOf(*cv, *t, *dpdt, *dpdv);
}

void tpf_comp_derivs_pair(double* rho_a, double* rho_b, double* t, double* dpdt_a, double* dpdv_a, double* cv_a,
                          double* cp_a, double* dpdt_b, double* dpdv_b, double* cv_b, double* cp_b, int* i)
{
    const tpf_component* c = Component(*i, "tpf_comp_derivs_pair");
    // The stored pair belongs to the last two-phase update only: a single-phase update keeps the
    // saturated densities at p and its own T, at which the rule of answering from the stored pair
    // gave the start values or those of an earlier two-phase state; we answer it afresh.
    const bool stored = c->phase == 1;
    if (stored && (c->invalid || (*rho_a == c->rho_v && *rho_b == c->rho_l && *t == c->t))) {
        *dpdt_a = c->dpdt_v;
        *dpdv_a = c->dpdv_v;
        *cv_a = c->cv_v;
        *cp_a = c->cp_v;
        *dpdt_b = c->dpdt_l;
        *dpdv_b = c->dpdv_l;
        *cv_b = c->cv_l;
        *cp_b = c->cp_l;
        return;
    }
    int n = c->fluid_no;
    *dpdt_a = tpf_dpdt_rt_(rho_a, t, &n);
    *dpdv_a = tpf_dpdv_rt_(rho_a, t, &n);
    *cv_a = tpf_cv_rt_(rho_a, t, &n);
    *cp_a = CpOf(*cv_a, *t, *dpdt_a, *dpdv_a);
    *dpdt_b = tpf_dpdt_rt_(rho_b, t, &n);
    *dpdv_b = tpf_dpdv_rt_(rho_b, t, &n);
    *cv_b = tpf_cv_rt_(rho_b, t, &n);
    *cp_b = CpOf(*cv_b, *t, *dpdt_b, *dpdv_b);
}

double tpf_lambda_rt_(double* rho, double* t, int* fluid, int* i)
{
    tpf_fluid* f = tpf_get_fluid_at(InitGlobalTPF_SYSTEM(), *fluid, "tpf_lambda_rt_");
    if (!f->slot_cond || !f->slot_enh) NoModel(f, "thermal conductivity");
    const double mu = tpf_comp_mu(rho, t, i);
    return Conductivity(f, *rho, *t, mu);
}

void tpf_lambda_pair_rt_(double* rho1, double* rho2, double* t, double* l1, double* l2, int* fluid, int* i)
{
    *l1 = tpf_lambda_rt_(rho1, t, fluid, i);
    *l2 = tpf_lambda_rt_(rho2, t, fluid, i);
}

double tpf_bounded_value(double* x, double* lo, double* hi, int* s)
{
    const TPF_system* sys = InitGlobalTPF_SYSTEM();
    const int changed = 1;
    if (isfirstcall() || sys->branch_mode <= 2) {
        if (*x < *lo) {
            *s = 0;
            return *lo;
        }
        if (*x > *hi) {
            *s = 2;
            return *hi;
        }
        *s = 1;
        return *x;
    }
    if (sys->checks_off != 0) {
        if (*s == 0) {
            if (*x > *lo) FlagDiscon(&changed);
            return *lo;
        }
        if (*s == 2) {
            if (*x < *hi) FlagDiscon(&changed);
            return *hi;
        }
        if (*x < *lo || *x > *hi) FlagDiscon(&changed);
        return *x;
    }
    if (*s == 0) {
        if (*x <= *lo) return *lo;
        *s = 1;
        if (*x > *hi) FlagDiscon(&changed);
        return *x;
    }
    if (*s == 2) {
        if (*x >= *hi) return *hi;
        *s = 1;
        if (*x < *lo) FlagDiscon(&changed);
        return *x;
    }
    if (*x < *lo) {
        *s = 0;
        return *lo;
    }
    if (*x > *hi) {
        *s = 2;
        return *hi;
    }
    return *x;
}

}  // extern "C"
