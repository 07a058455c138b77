// The component table on Peng-Robinson R134A: states from (p, rho) on every side of the dome,
// the update that computes nothing for an unchanged state, perturbations, the validity-domain
// messages and fatal status, the selection codes, the cached accessors, index checks and the
// bounded value with its branch protocol.
#include "properties/two_phase/tpf_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <utility>

#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "tests/properties/two_phase/pure_equilibrium.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

int LoadR134a()
{
    int entry = 0, idx = 12;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(12, 5, 1, &idx, &w, 1, 1, &entry), 0);
    return entry;
}

tpf_component* At(int i) { return tpf_component_at(InitGlobalTPF_SYSTEM(), i); }

double Prt(double rho, double t, int n) { return tpf_p_rt_(&rho, &t, &n); }

struct Out {
    double t, h, x, v_v, v_l, tsat;
    int status;
};

Out State(int i, double p, double rho)
{
    Out o{};
    tpf_comp_state(&i, &p, &rho, &o.t, &o.h, &o.x, &o.v_v, &o.v_l, &o.tsat, &o.status);
    return o;
}

}  // namespace

TEST(TpfComponent, TableAndStartValues)
{
    CurrentSystem sys;
    int n = LoadR134a();
    EXPECT_EQ(tpf_current_component_ptr(), nullptr);
    EXPECT_EQ(tpf_current_component(), -1);
    EXPECT_EQ(tpf_cnum_(&n), 0);
    EXPECT_EQ(tpf_cnum_(&n), 1);
    const tpf_component* c = At(1);
    EXPECT_EQ(c->fluid_no, n);
    EXPECT_EQ(c->fluid, tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
    EXPECT_EQ(c->phase, -1);
    EXPECT_EQ(c->x, -1.0);
    EXPECT_EQ(c->alpha, -1.0);
    EXPECT_EQ(c->t, -1000.0);
    EXPECT_EQ(c->isen_rho, -1000.0);
    EXPECT_EQ(c->spare_d4[5], -1000.0);
    EXPECT_EQ(c->gas_share, -1000.0);
    EXPECT_EQ(c->spare_d5[1], -1.0);
    EXPECT_EQ(c->volume, 0.0);
    EXPECT_EQ(c->spare_i4, -1000);
    EXPECT_EQ(c->status + c->reported + c->invalid + c->toggle + c->perturbed, 0);
    EXPECT_EQ(tpf_components(), At(0));
    State(1, 1e5, 5.0);
    EXPECT_EQ(tpf_current_component(), 1);
    EXPECT_EQ(tpf_current_component_ptr(), At(1));

    zyr::test::ScopedCapture capture;
    int i = 0, other = n + 1;
    EXPECT_EQ(tpf_check_cnum(&i, &n), 0);
    EXPECT_EQ(capture.all(stderr), "");
    EXPECT_EQ(tpf_check_cnum(&i, &other), 1);
    EXPECT_NE(capture.all(stderr).find("two different index of fluid"), std::string::npos);
}

TEST(TpfComponent, StatesOnEverySideOfTheDome)
{
    CurrentSystem sys;
    int n = LoadR134a();
    // Some states lie past the validity domain (the vapour at 5 bar and 10 kg/m3 is above t_max):
    // the check, tested on its own below, is off here so that every state reports status 0.
    InitGlobalTPF_SYSTEM()->checks_off = -1;
    int i = tpf_cnum_(&n);
    double p = 5e5, rho_v = 0, rho_l = 0, ts = 0;
    const double slope = tpf_sat_p_rho_(&p, &rho_v, &rho_l, &ts, &n);
    double pc = 0, vc = 0, tc = 0;
    tpf_crit_sat_(&pc, &vc, &tc, &n);
    struct Case {
        double p, rho;
        int phase;
        double x;
    };
    const Case cases[] = {
        {p, 1300.0, 0, 0.0},       {p, 10.0, 2, 1.0},         {p, rho_l, 0, 0.0}, {p, 0.5 * (rho_v + rho_l), 1, -1},
        {1.5 * pc, 600.0, 3, 0.0}, {1.5 * pc, 100.0, 3, 1.0},
    };
    for (const Case& c : cases) {
        const Out o = State(i, c.p, c.rho);
        const tpf_component* r = At(i);
        EXPECT_EQ(r->phase, c.phase) << c.p << " " << c.rho;
        double rho = c.rho, t = r->t;
        const double u = tpf_u_rt_(&rho, &t, &n);
        if (c.phase == 1) {
            EXPECT_EQ(o.t, ts);
            EXPECT_NEAR(r->alpha, (rho_l - c.rho) / (rho_l - rho_v), 1e-15);
            EXPECT_NEAR(o.x, rho_v * r->alpha / c.rho, 1e-15);
            EXPECT_EQ(r->dpdt, slope);
            EXPECT_EQ(r->dpdv, 0.0);
            const double u_mix = r->u_l + o.x * (r->u_v - r->u_l);
            EXPECT_NEAR(o.h, c.p / c.rho + u_mix, 1e-9 * std::fabs(o.h));
            EXPECT_NEAR(r->cp, o.x * r->cp_v + (1 - o.x) * r->cp_l, 1e-9 * r->cp);
            EXPECT_NEAR(r->dudv, (r->u_v - r->u_l) / (r->v_v - r->v_l), 1e-9 * r->dudv);
        } else {
            EXPECT_EQ(o.x, c.x);
            EXPECT_NEAR(Prt(c.rho, o.t, n), c.p, 1e-9 * c.p);  // T reproduces the state
            EXPECT_NEAR(o.h, c.p / c.rho + u, 1e-9 * std::fabs(o.h));
            EXPECT_DOUBLE_EQ(r->cp, r->cv - o.t * r->dpdt * r->dpdt / r->dpdv);
            EXPECT_EQ(r->t_guess, o.t);
        }
        EXPECT_EQ(o.status, 0);
    }
}

// R410A with its constituents, as a mixture (kind 6) and by its own Helmholtz equation (kind 3),
// inside the dome at 1 MPa and 300 kg/m3: the dome's pressure grows with the density along an
// isotherm, so dpdv is negative, and dpdt is the slope in T at fixed density of that pressure
// (a central difference of the dome pressure along the saturation line); cv is the ideal gas's
// plus the dome's residual part. The mixture's values lie near 1976 J/(kg K), 30184 Pa/K and
// -268839 Pa kg/m3.
TEST(TpfComponent, DomeDerivativesOfFluidsWithConstituents)
{
    CurrentSystem sys;
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(25, &count, idx, w);
    for (const int eos : {6, tpf_default_eos(25)}) {
        int n = 0;
        ASSERT_EQ(tpf_load_fluid(25, eos, count, idx, w, 1, 1, &n), 0) << eos;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        ASSERT_GE(f->n_comp, 2);
        const bool mixture = f->eos_kind == TPF_KIND_MIX;
        ASSERT_EQ(f->eos_kind, eos == 6 ? TPF_KIND_MIX : TPF_KIND_HELM);
        const int i = tpf_cnum_(&n);
        const double rho = 300.0;
        State(i, 1e6, rho);
        const tpf_component* r = At(i);
        ASSERT_EQ(r->phase, 1) << eos;
        const double t = r->tsat;
        double cvres = 0.0;
        if (mixture)
            tpf_mix_cvres_2ph(f, t, rho, &cvres);
        else
            cvres = tpf_helm_cvres_2ph(f, rho, t);
        EXPECT_EQ(r->dpdt, mixture ? tpf_mix_dpdt_2ph(f, rho, t) : tpf_helm_dpdt_2ph(f, rho, t)) << eos;
        EXPECT_EQ(r->dpdv, mixture ? tpf_mix_dpdv_2ph(f, rho, t) : tpf_helm_dpdv_2ph(f, rho, t)) << eos;
        EXPECT_EQ(r->cv, (mixture ? tpf_cv0_mix(f, t) : tpf_cv0(f, t)) + cvres) << eos;
        EXPECT_GT(r->dpdt, 0.0) << eos;
        EXPECT_LT(r->dpdv, 0.0) << eos;
        EXPECT_GT(r->cv, 0.0) << eos;
        if (mixture) {
            EXPECT_NEAR(r->cv, 1976.0, 2.0);
            EXPECT_NEAR(r->dpdt, 30184.0, 30.0);
            EXPECT_NEAR(r->dpdv, -268839.0, 270.0);
        }
        auto dome = [&](double tt) {
            double rv = 0.0, rl = 0.0, pd = 0.0;
            if (mixture) return tpf_mix_p2ph(f, tt, rho, &pd);
            tpf_helm_sat_t(f, tt, rho, &rv, &rl, &pd);
            return pd;
        };
        EXPECT_NEAR(dome(t), 1e6, 1e-6 * 1e6) << eos;  // the state's own pressure
        const double ht = 0.01;
        EXPECT_NEAR((dome(t + ht) - dome(t - ht)) / (2.0 * ht), r->dpdt, 1e-4 * r->dpdt) << eos;
        // The same along the isotherm in v: dp/dv from a central difference in the density.
        const double hv = 1e-4 / rho;
        auto dome_v = [&](double v) {
            double rv = 0.0, rl = 0.0, pd = 0.0;
            if (mixture) return tpf_mix_p2ph(f, t, 1.0 / v, &pd);
            tpf_helm_sat_t(f, t, 1.0 / v, &rv, &rl, &pd);
            return pd;
        };
        EXPECT_NEAR((dome_v(1.0 / rho + hv) - dome_v(1.0 / rho - hv)) / (2.0 * hv), r->dpdv, 1e-4 * std::fabs(r->dpdv))
            << eos;
    }
}

TEST(TpfComponent, UnchangedStateComputesNothingAndBadInputKeepsTheState)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n);
    const Out first = State(i, 3e5, 12.0);
    At(i)->h = 12345.0;  // a recomputation would overwrite it
    EXPECT_EQ(State(i, 3e5, 12.0).h, 12345.0);
    At(i)->h = first.h;
    // A non-positive pressure or density: invalid, state unchanged; the derivative accessor then
    // gives the stored values.
    for (const auto& [p, rho] : {std::pair{0.0, 12.0}, std::pair{3e5, -1.0}}) {
        const Out o = State(i, p, rho);
        EXPECT_EQ(At(i)->invalid, 1);
        EXPECT_EQ(o.t, first.t);
        double r = 100.0, t = 200.0, dpdt = 0, dpdv = 0, cv = 0;
        EXPECT_EQ(tpf_comp_derivs(&r, &t, &dpdt, &dpdv, &cv, &i), At(i)->cp);
        EXPECT_EQ(dpdt, At(i)->dpdt);
    }
    State(i, 3e5, 12.0);
    EXPECT_EQ(At(i)->invalid, 0);
    // A hit of the derivative accessor returns the record; a miss computes without storing.
    double r = 12.0, t = At(i)->t, dpdt = 0, dpdv = 0, cv = 0;
    EXPECT_EQ(tpf_comp_derivs(&r, &t, &dpdt, &dpdv, &cv, &i), At(i)->cp);
    double r2 = 20.0, t2 = 320.0;
    const double cp2 = tpf_comp_derivs(&r2, &t2, &dpdt, &dpdv, &cv, &i);
    double v2 = 1.0 / r2;
    EXPECT_DOUBLE_EQ(cp2, tpf_cp_vt_(&v2, &t2, &n));
    EXPECT_EQ(At(i)->rho, 12.0);
    // Saturated pair: the stored phase values on a hit.
    double p = 5e5, rho_v = 0, rho_l = 0, ts = 0;
    tpf_sat_p_rho_(&p, &rho_v, &rho_l, &ts, &n);
    State(i, p, 500.0);
    double o[8];
    tpf_comp_derivs_pair(&rho_v, &rho_l, &ts, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &i);
    EXPECT_EQ(o[3], At(i)->cp_v);
    EXPECT_EQ(o[7], At(i)->cp_l);
    // A viscosity hit returns the cached value without asking the fluid's model.
    tpf_component* c = At(i);
    c->mu = 1.5e-4;
    c->mu_key_t = 300.0;
    c->mu_key_rho = 12.0;
    double mr = 12.0, mt = 300.0;
    EXPECT_EQ(tpf_comp_mu(&mr, &mt, &i), 1.5e-4);
}

TEST(TpfComponent, PerturbationsKeepTheTemperatureGuess)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n);
    State(i, 3e5, 12.0);
    const double first = At(i)->t_guess;
    State(i, 3e5 * (1 + 1e-6), 12.0);  // starts from the previous temperature
    EXPECT_EQ(At(i)->t_start, first);
    const double guess = At(i)->t_guess;
    SetJacPerturbation(1);
    State(i, 3e5 * (1 + 1e-7), 12.0);
    EXPECT_EQ(At(i)->t_guess, guess);
    EXPECT_EQ(At(i)->perturbed, 1);
    EXPECT_EQ(At(i)->t_start, first);
    At(i)->t_guess = 1.0;  // ignored while perturbing: the start stays t_start
    State(i, 3e5 * (1 - 1e-7), 12.0);
    EXPECT_EQ(At(i)->t_start, first);
    EXPECT_EQ(At(i)->t_guess, 1.0);
    At(i)->t_guess = guess;
    SetJacPerturbation(0);
    // The first update after the perturbation still starts from t_start (perturbed was 1).
    State(i, 3e5 * (1 + 2e-7), 12.0);
    EXPECT_EQ(At(i)->t_start, first);
    EXPECT_EQ(At(i)->perturbed, 0);
    EXPECT_EQ(At(i)->t_guess, At(i)->t);
}

TEST(TpfComponent, ValidityDomainMessagesOnceAndFatalStatus)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadR134a();
    TPF_system* tpf = InitGlobalTPF_SYSTEM();
    tpf->checks_off = 0;
    int i = tpf_cnum_(&n);
    const double p_hot = Prt(100.0, 460.0, n);
    const Out o = State(i, p_hot, 100.0);
    const std::string err = capture.all(stderr);
    EXPECT_NE(err.find("The temperature (460.00 K) exceeds the validity domain"), std::string::npos) << err;
    EXPECT_NE(err.find("Max = 455.00 K"), std::string::npos) << err;
    EXPECT_EQ(err.find("pressure"), std::string::npos);
    EXPECT_EQ(o.status, tpf->fpdefs[n].user_flag);
    zyr::test::Captured().clear();
    State(i, Prt(100.0, 470.0, n), 100.0);
    EXPECT_EQ(capture.all(stderr), "");
    // A component inside the domain prints nothing; another outside it prints its own lines.
    int j = tpf_cnum_(&n);
    State(j, 3e5, 12.0);
    EXPECT_EQ(capture.all(stderr), "");

    // A definition whose user flag is 2 makes the excursion fatal at the next update.
    tpf->fpdefs[n].user_flag = 2;
    int k = tpf_cnum_(&n);
    EXPECT_EQ(State(k, p_hot, 100.0).status, 2);
    EXPECT_THROW(State(k, p_hot * 1.01, 100.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("Fatal error !"), std::string::npos);
    // With the checks off, a fatal status stops the run at the update too.
    tpf->checks_off = -1;
    int m = tpf_cnum_(&n);
    At(m)->status = 2;
    EXPECT_THROW(State(m, 3e5, 12.0), zyr::runtime::SimulationExit);
}

TEST(TpfComponent, SelectionCodes)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n);
    double p = 5e5, rho = 400.0;
    double d[12];
    int phase = -5, toggle = -5;
    const int codes[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 999};
    double bad = 77.0;
    void* dest[] = {&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &phase, &d[9], &toggle, &bad};
    int count = 12;
    EXPECT_EQ(tpf_comp_state_sel(&i, &p, &rho, &count, codes, dest), 0);
    const tpf_component* c = At(i);
    const double expected[] = {c->t, c->h, c->x, c->alpha, c->rho_v, c->rho_l, c->tsat, c->cv, c->cp, c->gas_share};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(d[k], expected[k]) << k;
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(toggle, 0);
    EXPECT_EQ(d[9], 0.0);  // no gas share without elem27
    // An unknown code: status 2, and its destination, a double or an int, is left as it was.
    count = 13;
    EXPECT_EQ(tpf_comp_state_sel(&i, &p, &rho, &count, codes, dest), 2);
    EXPECT_EQ(bad, 77.0);
    EXPECT_EQ(d[0], expected[0]);
    {
        const int unknown[] = {5};
        int small[2] = {41, 42};
        void* to_int[] = {&small[0]};
        int one = 1;
        EXPECT_EQ(tpf_comp_state_sel(&i, &p, &rho, &one, unknown, to_int), 2);
        EXPECT_EQ(small[0], 41);
        EXPECT_EQ(small[1], 42);
    }
    // Invalid input flips the toggle: 0 -> 1, then nonzero -> -1.
    double zero = 0.0;
    count = 12;
    tpf_comp_state_sel(&i, &zero, &rho, &count, codes, dest);
    EXPECT_EQ(toggle, 1);
    tpf_comp_state_sel(&i, &zero, &rho, &count, codes, dest);
    EXPECT_EQ(toggle, -1);
}

TEST(TpfComponent, OtherEntryPoints)
{
    CurrentSystem sys;
    int n = LoadR134a();
    int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
    double p = 5e5, rho = 400.0, t = 0, h = 0, x = 0, rv = 0, rl = 0, ts = 0, cv = 0, cp = 0, vv = 0, vl = 0, slope = 0;
    int phase = -9, status = -9, fluid = 0;
    EXPECT_EQ(tpf_comp_state_ext(&i, &p, &rho, &t, &h, &x, &rv, &rl, &ts, &cv, &cp, &phase), 0);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(cp, At(i)->cp);
    tpf_comp_state_num(&j, &p, &rho, &t, &h, &x, &vv, &vl, &slope, &fluid, &status);
    EXPECT_EQ(fluid, n);
    EXPECT_EQ(slope, At(i)->dpsat_dt);
    EXPECT_DOUBLE_EQ(vv, 1.0 / rv);
    double rho2 = 12.0, guess = 300.0;
    tpf_comp_state_tguess(&i, &p, &rho2, &guess, &status);
    EXPECT_EQ(At(i)->t_given, 1);
    EXPECT_EQ(At(i)->t_start, guess);  // the given temperature started the solve
    EXPECT_EQ(tpf_current_component(), j);
}

TEST(TpfComponent, IndexOutsideTheTableStopsTheRun)
{
    CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadR134a();
    tpf_cnum_(&n);
    double p = 1e5, rho = 5.0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    int st = 0;
    for (int bad : {-1, 1, 7}) {
        zyr::test::Captured().clear();
        EXPECT_THROW(tpf_comp_state(&bad, &p, &rho, &a, &b, &c, &d, &e, &f, &st), zyr::runtime::SimulationExit);
        EXPECT_NE(capture.all(stderr).find("component " + std::to_string(bad) + " "), std::string::npos);
        EXPECT_THROW(tpf_comp_mu(&rho, &a, &bad), zyr::runtime::SimulationExit);
        EXPECT_THROW(tpf_comp_derivs(&rho, &a, &b, &c, &d, &bad), zyr::runtime::SimulationExit);
        EXPECT_THROW(tpf_comp_update(&bad), zyr::runtime::SimulationExit);
        EXPECT_THROW(tpf_check_cnum(&bad, &n), zyr::runtime::SimulationExit);
    }
}

TEST(TpfComponent, BoundedValue)
{
    CurrentSystem sys;
    TPF_system* tpf = InitGlobalTPF_SYSTEM();
    double lo = 1.0, hi = 2.0;
    struct Case {
        int branch_mode, checks_off, state_in;
        double x, result;
        int state_out;
        bool reported;
    };
    const Case cases[] = {
        // free choice
        {0, -1, 1, 0.5, 1.0, 0, false},
        {0, -1, 1, 3.0, 2.0, 2, false},
        {0, -1, 0, 1.5, 1.5, 1, false},
        // locked, checks off: the state stays, changes are reported
        {3, -1, 0, 1.5, 1.0, 0, true},
        {3, -1, 0, 0.5, 1.0, 0, false},
        {3, -1, 2, 1.5, 2.0, 2, true},
        {3, -1, 1, 2.5, 2.5, 1, true},
        {3, -1, 1, 1.5, 1.5, 1, false},
        // locked, checks on: the state moves, reports only on jumps across the interval
        {3, 0, 0, 0.5, 1.0, 0, false},
        {3, 0, 0, 1.5, 1.5, 1, false},
        {3, 0, 0, 2.5, 2.5, 1, true},
        {3, 0, 2, 0.5, 0.5, 1, true},
        {3, 0, 1, 0.5, 1.0, 0, false},
        {3, 0, 1, 2.5, 2.0, 2, false},
    };
    sys->firstCall = 0;
    for (const Case& c : cases) {
        int mode = 2;
        SetDisconModeAndState(&mode);
        tpf->branch_mode = c.branch_mode;
        tpf->checks_off = c.checks_off;
        int s = c.state_in;
        double x = c.x;
        EXPECT_EQ(tpf_bounded_value(&x, &lo, &hi, &s), c.result) << c.branch_mode << c.checks_off << c.state_in << x;
        EXPECT_EQ(s, c.state_out);
        EXPECT_EQ(GetDisconState() == 3, c.reported);
    }
    // The first call of a run chooses freely whatever the branch mode.
    sys->firstCall = 1;
    tpf->branch_mode = 3;
    int s = 0;
    double x = 3.0;
    EXPECT_EQ(tpf_bounded_value(&x, &lo, &hi, &s), 2.0);
    EXPECT_EQ(s, 2);
}

TEST(TpfComponent, TwoRunsInOneProcessGiveTheSameStates)
{
    std::vector<double> runs[2];
    for (auto& values : runs) {
        CurrentSystem sys;
        int n = LoadR134a();
        int i = tpf_cnum_(&n);
        for (double rho : {1300.0, 400.0, 10.0}) {
            const Out o = State(i, 5e5, rho);
            values.insert(values.end(), {o.t, o.h, o.x, o.tsat, At(i)->cp});
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// The component update starts the temperature at (p, rho) from the last state's: R134A by its
// MBWR equation, a cold liquid at 6.084 MPa and then the state of 392.89 K at that pressure
// (612 kg/m3), whose start below the dome gave the equation's root inside it, 220.54 K, with
// status 0. The update reproduces both states' temperatures.
TEST(TpfComponent, UpdateAfterALiquidFindsTheStateAboveTheDome)
{
    CurrentSystem sys;
    int n = 0, idx = 12;
    double w = 1.0;
    ASSERT_EQ(tpf_load_fluid(12, 1, 1, &idx, &w, 1, 1, &n), 0);
    const int i = tpf_cnum_(&n);
    for (const double t : {261.93, 392.89}) {
        double p = 6.084e6, tt = t;
        int count = 0;
        const double rho = 1.0 / tpf_v_pt1_(&p, &tt, &count, &n);
        const Out o = State(i, p, rho);
        EXPECT_NEAR(o.t, t, 1e-8 * t) << rho;
        EXPECT_NEAR(Prt(rho, o.t, n), p, 1e-8 * p);
        EXPECT_EQ(o.status, 0);
    }
}

// The derivative pair asked at a component's own saturated densities and temperature answers at
// those densities and that temperature whatever the phase of the last update: the same eight values
// as a component that was never updated, and for the vapour density a central difference of the
// equation's p and u. The stored pair is a two-phase update's only: R134A by its Helmholtz equation
// after a vapour update at 3 bar and 10 kg/m3 gave the start values -1000, and after a two-phase
// update and a vapour update at 9 kg/m3 the two-phase state's 1415.51 and 762.78 for dp/dT and cv
// (1263.58 and 957.909).
TEST(TpfComponent, DerivativePairAnswersAtTheAskedStateAfterEveryUpdate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> updates;  // (p, rho) in turn
        int phase;                                        // of the last update
    };
    const Case cases[] = {
        {"vapour", {{3e5, 10.0}}, 2},
        {"two-phase then vapour", {{3e5, 100.0}, {3e5, 9.0}}, 2},
        {"two-phase then liquid", {{3e5, 100.0}, {3e5, 1330.0}}, 0},
        {"vapour then invalid", {{3e5, 10.0}, {-1.0, 10.0}}, 2},
        {"two-phase", {{3e5, 100.0}}, 1},
    };
    for (const Case& k : cases) {
        CurrentSystem sys;
        int n = 0, idx = 12;
        double w = 1.0;
        ASSERT_EQ(tpf_load_fluid(12, 3, 1, &idx, &w, 1, 1, &n), 0);
        int i = tpf_cnum_(&n), fresh = tpf_cnum_(&n);
        for (const auto& [p, rho] : k.updates) State(i, p, rho);
        const tpf_component* c = At(i);
        ASSERT_EQ(c->phase, k.phase) << k.name;
        double ra = c->rho_v, rb = c->rho_l, t = c->t, got[8], want[8];
        tpf_comp_derivs_pair(&ra, &rb, &t, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5], &got[6], &got[7], &i);
        tpf_comp_derivs_pair(&ra, &rb, &t, &want[0], &want[1], &want[2], &want[3], &want[4], &want[5], &want[6],
                             &want[7], &fresh);
        for (int j = 0; j < 8; ++j) EXPECT_NEAR(got[j], want[j], 1e-9 * std::fabs(want[j])) << k.name << " " << j;
        if (k.phase != 2) continue;
        const double dt = 1e-3;
        double tp = t + dt, tm = t - dt;
        const double dpdt = (Prt(ra, tp, n) - Prt(ra, tm, n)) / (2.0 * dt);
        const double cv = (tpf_u_rt_(&ra, &tp, &n) - tpf_u_rt_(&ra, &tm, &n)) / (2.0 * dt);
        EXPECT_NEAR(got[0], dpdt, 1e-6 * dpdt) << k.name;
        EXPECT_NEAR(got[2], cv, 1e-5 * cv) << k.name;
    }
}

namespace {

// A fluid by database index and equation code, or a predefined blend (code 1521: a user binary of
// indices a and b, mass fraction wa of a).
struct Loaded {
    const char* name;
    int code, eos, a, b;
    double wa;
};

int LoadAny(const Loaded& l)
{
    int count = 1, idx[5] = {l.code, l.b}, n = 0;
    double w[5] = {1.0, 0.0};
    if (l.code == 1521) {
        count = 2;
        idx[0] = l.a;
        w[0] = l.wa;
        w[1] = 1.0 - l.wa;
    } else {
        tpf_predefined_mixture(l.code, &count, idx, w);
    }
    EXPECT_EQ(tpf_load_fluid(l.code, l.eos, count, idx, w, 1, 1, &n), 0) << l.name;
    return n;
}

struct Ext {
    double t, h, x, rho_v, rho_l, tsat, cv, cp;
    int phase, status;
};

Ext StateExt(int i, double p, double rho)
{
    Ext e{};
    e.status = tpf_comp_state_ext(&i, &p, &rho, &e.t, &e.h, &e.x, &e.rho_v, &e.rho_l, &e.tsat, &e.cv, &e.cp, &e.phase);
    return e;
}

}  // namespace

// Every update entry answers a whole state or refuses it: over a grid of pressures and densities
// of pure fluids and blends, a state returned with status 0 has every output finite and, on a
// single-phase side, is a state of the equation (dp/dv < 0, its pressure at (rho, T) the
// request's); the two-phase states in the middle of the dome are answered. A wide glide's states
// came back NaN with status 0 (CH4/C3H8 0.5/0.5 at 1 bar), and so did a saturated liquid's
// density after a colder update and a blend's line end near its top.
TEST(TpfComponent, EveryUpdateAnswersAWholeStateOrRefusesIt)
{
    const Loaded fluids[] = {{"R134A", 12, 3, 0, 0, 1.0},       {"CO2", 4, 3, 0, 0, 1.0},
                             {"R134A by PR", 12, 5, 0, 0, 1.0}, {"R407C", 24, 6, 0, 0, 0.0},
                             {"R404A", 23, 21768, 0, 0, 0.0},   {"CH4/C3H8", 1521, 6, 28, 29, 0.5}};
    for (const Loaded& l : fluids) {
        CurrentSystem sys;
        zyr::test::ScopedCapture capture;  // the validity-domain messages
        int n = LoadAny(l);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const int i = tpf_cnum_(&n);
        const double p_top = 1000.0 * f->p_crit, rho_max = f->rho_max * f->molar_mass;
        for (double share : {0.003, 0.05, 0.3, 0.8, 0.97, 0.995, 1.5}) {
            const double p = share * p_top;
            double rho_v = 0.0, rho_l = 0.0, tsat = 0.0, pp = p;
            tpf_sat_p_rho_(&pp, &rho_v, &rho_l, &tsat, &n);
            std::vector<double> densities;
            for (double r = 1e-3; r < 0.9 * rho_max; r *= 1.6) densities.push_back(r);
            if (rho_l > rho_v && rho_v > 0.0) {
                // The saturated densities, the middle of the dome and the line's ends, reached
                // after a colder liquid (the densest state first).
                densities.push_back(0.9 * rho_max);
                for (double x : {0.0, 0.5, 1.0}) {
                    double xx = x, v = 0.0, t = 0.0;
                    tpf_vt_px_(&pp, &xx, &v, &t, &n);
                    if (v > 0.0) densities.push_back(1.0 / v);
                }
                densities.push_back(rho_v);
                densities.push_back(rho_l);
            }
            for (double rho : densities) {
                SCOPED_TRACE(testing::Message() << l.name << " at " << p << " Pa, " << rho << " kg/m3");
                // Each state judged alone: a validity-domain excursion of an earlier one would leave
                // its status on the component.
                At(i)->status = At(i)->reported = 0;
                const Ext e = StateExt(i, p, rho);
                const double out[] = {e.t, e.h, e.x, e.rho_v, e.rho_l, e.tsat, e.cv, e.cp};
                bool whole = true;
                for (double q : out) whole = whole && std::isfinite(q);
                if (e.status != 0) continue;  // refused (or outside the validity domain)
                EXPECT_TRUE(whole);
                if (!whole || e.phase == 1) continue;
                double r = rho, t = e.t;
                const double dpdv = tpf_dpdv_rt_(&r, &t, &n), pe = tpf_p_rt_(&r, &t, &n);
                const double miss = std::fabs(pe - p), dpdt = std::fabs(tpf_dpdt_rt_(&r, &t, &n));
                const bool on_line_end = f->n_comp >= 2 && (std::fabs(rho / e.rho_v - 1.0) <= 1e-6 ||
                                                             std::fabs(rho / e.rho_l - 1.0) <= 1e-6);
                // A blend's line end where its equation has no state: the line's temperature.
                if (on_line_end && e.t == e.tsat) continue;
                EXPECT_LT(dpdv, 0.0);
                EXPECT_TRUE(miss <= 1e-6 * p || miss <= 1e-5 * t * dpdt) << pe;
            }
            if (rho_l > rho_v && rho_v > 0.0 && share < 0.9) {
                double half = 0.5, v = 0.0, t = 0.0;
                tpf_vt_px_(&pp, &half, &v, &t, &n);
                At(i)->status = At(i)->reported = 0;
                const Ext mid = StateExt(i, p, 1.0 / v);
                EXPECT_EQ(mid.status, 0) << l.name << " " << p;
                EXPECT_EQ(mid.phase, 1);
            }
        }
    }
}

// A density on the liquid line after a colder liquid at the same pressure is the saturated liquid:
// its temperature the saturation temperature (the library's own phase equilibrium at it has the
// pressure p and that liquid density), status 0. The search for it started inside the dome and
// refused at its edge, where the equation's pressure lay above p by the curves' rounding (CO2:
// +0.063 Pa): T and h NaN, status 0.
TEST(TpfComponent, SaturatedLiquidAfterAColderLiquidIsAnswered)
{
    struct Case {
        Loaded fluid;
        double p, t_cold;
    };
    const Case cases[] = {{{"CO2", 4, 3, 0, 0, 1.0}, 5.9e6, 274.41},
                          {{"N2", 2, 3, 0, 0, 1.0}, 2e6, 95.60},
                          {{"R134A", 12, 3, 0, 0, 1.0}, 2e6, 240.0},
                          {{"R410A", 25, 6, 0, 0, 0.0}, 2.45e6, 273.56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fluid.name);
        CurrentSystem sys;
        int n = LoadAny(c.fluid);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const int i = tpf_cnum_(&n);
        double p = c.p, t_cold = c.t_cold, x = 0.0, v = 0.0, t_line = 0.0;
        int count = 0;
        StateExt(i, p, 1.0 / tpf_v_pt1_(&p, &t_cold, &count, &n));
        double rho = 0.0;
        if (f->n_comp < 2) {
            double rho_v = 0.0, rho_l = 0.0;
            tpf_sat_p_rho_(&p, &rho_v, &rho_l, &t_line, &n);
            rho = rho_l;
        } else {
            tpf_vt_px_(&p, &x, &v, &t_line, &n);
            rho = 1.0 / v;
        }
        const Ext e = StateExt(i, p, rho);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.phase, 0);
        EXPECT_TRUE(std::isfinite(e.h));
        EXPECT_NEAR(e.t, t_line, 0.01);
        if (f->n_comp < 2) {
            // The equilibrium at the component's temperature, solved from the equation's own
            // pressures and Gibbs energies: its pressure p and its liquid this density.
            const zyr::test::Equilibrium eq = zyr::test::SolvePureEquilibrium(n, e.t, rho, e.rho_v);
            ASSERT_TRUE(eq.ok);
            EXPECT_NEAR(eq.p, p, 1e-4 * p);
            EXPECT_NEAR(eq.rho_l, rho, 1e-4 * rho);
        }
    }
}

// The derivatives asked one rounding away from a two-phase state are the two-phase state's, not
// those of the equation's unstable branch inside the dome: R134A at 3 bar, 258.51 kg/m3 gave
// dp/dv +1.489e11 and cp 33987.8 for 0 and 1322.42 at T (1 + 1e-13); R407C +2.26e11.
TEST(TpfComponent, DerivativesOneRoundingOffATwoPhaseStateAreItsOwn)
{
    const Loaded fluids[] = {{"R134A", 12, 3, 0, 0, 1.0},
                             {"R134A by PR", 12, 5, 0, 0, 1.0},
                             {"R407C", 24, 6, 0, 0, 0.0},
                             {"R407C by its own equation", 24, 21768, 0, 0, 0.0},
                             {"NH3", 7, 3, 0, 0, 1.0},
                             {"water", 5, 3, 0, 0, 1.0}};
    // Water's (p, x = 0) density lies inside the component's dome within rounding (x 2e-19): the
    // saturated liquid's neighbour is checked on the others.
    const int liquid_checked = 5;
    for (int k = 0; k < 6; ++k) {
        const Loaded& l = fluids[k];
        CurrentSystem sys;
        int n = LoadAny(l);
        int i = tpf_cnum_(&n);
        double p = 3e5, rho_v = 0.0, rho_l = 0.0, tsat = 0.0;
        tpf_sat_p_rho_(&p, &rho_v, &rho_l, &tsat, &n);
        for (double share : {0.02, 0.5, 0.98}) {
            const double rho = rho_v + share * (rho_l - rho_v);
            const Ext e = StateExt(i, p, rho);
            ASSERT_EQ(e.phase, 1);
            double r = rho, t = e.t, stored[3] = {0, 0, 0};
            const double cp = tpf_comp_derivs(&r, &t, &stored[0], &stored[1], &stored[2], &i);
            for (double dt : {1e-13, -1e-13, 0.0}) {
                for (double dr : {0.0, 1e-13}) {
                    if (dt == 0.0 && dr == 0.0) continue;
                    SCOPED_TRACE(testing::Message() << l.name << " share " << share << " dT " << dt << " drho " << dr);
                    double rr = rho * (1.0 + dr), tt = e.t * (1.0 + dt), got[3] = {0, 0, 0};
                    const double cp_off = tpf_comp_derivs(&rr, &tt, &got[0], &got[1], &got[2], &i);
                    EXPECT_NEAR(cp_off, cp, 1e-6 * std::fabs(cp));
                    EXPECT_NEAR(got[0], stored[0], 1e-6 * std::fabs(stored[0]));
                    EXPECT_NEAR(got[1], stored[1], 1e-6 * std::fabs(stored[1]) + 1e-9);
                    EXPECT_NEAR(got[2], stored[2], 1e-6 * std::fabs(stored[2]));
                }
            }
        }
        // The saturated liquid's neighbour one rounding colder lies inside the dome by the curves,
        // on the liquid's own falling isotherm: it keeps the equation's derivatives there.
        if (k >= liquid_checked) continue;
        double x0 = 0.0, v_l = 0.0, t_l = 0.0;
        tpf_vt_px_(&p, &x0, &v_l, &t_l, &n);
        const Ext liquid = StateExt(i, p, 1.0 / v_l);
        ASSERT_EQ(liquid.phase, 0) << l.name;
        double r = 1.0 / v_l, t = liquid.t * (1.0 - 1e-13), got[3] = {0, 0, 0};
        tpf_comp_derivs(&r, &t, &got[0], &got[1], &got[2], &i);
        EXPECT_EQ(got[1], tpf_dpdv_rt_(&r, &t, &n)) << l.name;
        EXPECT_LT(got[1], 0.0) << l.name;
    }
}
