// Corresponding states: the mapping's derivatives against differences of the mapped
// variables, the shared object, and R236EA through R134A against R236EA's own equation.
#include "properties/two_phase/tpf_ecs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kR236ea = 16;

// Passed as the fluid index to both loads in the last test, so the corresponding-states model and
// the fluid's own equation describe the same fluid.
tpf_ecs_coef* Ecs(double rhored, double tred)
{
    // The eight outputs land in this local array and are thrown away; only the returned object is
    // used.
    double v[8];
    return tpf_ecs_coef_get(0, rhored, tred, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
}

}  // namespace

TEST(CorrespondingStates, MappingDerivativesMatchDifferencesOfTheMappedVariables)
{
    zyr::test::CurrentSystem sys;
    // The expected tau0 below scales by this tred (374.18), and the expected delta0 divides by
    // this rhored times 152.0384, the molar mass the third test reads back.
    const tpf_ecs_coef* e = Ecs(4.97883, 374.18);
    ASSERT_NE(e, nullptr);
    // The row's shape factors: c0 = c4 = 0, so 1/T0 = (c2 + c3 ln T + c5 rho)/(c1 T).
    const tpf_ecs_map m = ecs_map_at(e, 800.0, 300.0);
    EXPECT_NEAR(m.tau0,
                374.18 * (1.129935 - 0.027511 * std::log(300.0) + 2.021890554811638e-05 * 800.0) / (0.907308 * 300.0),
                1e-14);
    EXPECT_NEAR(m.delta0,
                800.0 * (1.333525 + 0.005841 * std::log(300.0) + 6.415508345992224e-05 * 300.0) / (4.97883 * 152.0384),
                1e-14);
    // A three-by-three grid from dilute gas to dense liquid and from below to above the reduction
    // temperature.
    for (const double rho : {5.0, 300.0, 1400.0})
        for (const double t : {250.0, 330.0, 480.0}) {
            const tpf_ecs_map x = ecs_map_at(e, rho, t);
            // The relative step 1e-4 keeps the central-difference truncation error, of order step
            // squared, well under the 1e-7 relative tolerance used below.
            const double hr = 1e-4 * rho, ht = 1e-4 * t;
            // Each lambda takes a field accessor, so one difference formula checks any member of
            // the map, including first derivatives differenced to check the second ones.
            auto dT = [&](auto field) {
                return (field(ecs_map_at(e, rho, t + ht)) - field(ecs_map_at(e, rho, t - ht))) / (2.0 * ht);
            };
            auto dR = [&](auto field) {
                return (field(ecs_map_at(e, rho + hr, t)) - field(ecs_map_at(e, rho - hr, t))) / (2.0 * hr);
            };
            // Relative to the sum of both magnitudes, with a 1e-14 floor so that derivatives near
            // zero do not fail on rounding alone.
            auto near = [](double a, double b) { EXPECT_NEAR(a, b, 1e-7 * (std::fabs(a) + std::fabs(b)) + 1e-14); };
            near(x.dtau0_dT, dT([](const tpf_ecs_map& k) { return k.tau0; }));
            near(x.ddelta0_dT, dT([](const tpf_ecs_map& k) { return k.delta0; }));
            near(x.dtau0_drho, dR([](const tpf_ecs_map& k) { return k.tau0; }));
            near(x.ddelta0_drho, dR([](const tpf_ecs_map& k) { return k.delta0; }));
            // Second derivatives are compared against differences of the analytic first
            // derivatives, so each order is checked against the one below it.
            near(x.d2tau0_dT2, dT([](const tpf_ecs_map& k) { return k.dtau0_dT; }));
            near(x.d2delta0_dT2, dT([](const tpf_ecs_map& k) { return k.ddelta0_dT; }));
            near(x.d2tau0_dTdrho, dR([](const tpf_ecs_map& k) { return k.dtau0_dT; }));
            near(x.d2delta0_dTdrho, dR([](const tpf_ecs_map& k) { return k.ddelta0_dT; }));
            // Linear in rho: no second density derivative.
            near(dR([](const tpf_ecs_map& k) { return k.dtau0_drho; }), 0.0);
            near(dR([](const tpf_ecs_map& k) { return k.ddelta0_drho; }), 0.0);
        }
}

TEST(CorrespondingStates, ObjectIsSharedWithTheReferenceValuesOfTheFirstCall)
{
    zyr::test::CurrentSystem sys;
    double a[8], b[8];
    // This first call fixes the reduction values stored in the shared object.
    tpf_ecs_coef* first = tpf_ecs_coef_get(0, 4.97883, 374.18, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]);
    // A later call with other reduction values gets the same pointer, and the first call's values
    // stay in place.
    tpf_ecs_coef* second = tpf_ecs_coef_get(0, 1.0, 100.0, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->tred_ref, 374.18);
    // Stored as the reciprocal of rhored times the molar mass: 1 / (4.97883 * 152.0384).
    EXPECT_DOUBLE_EQ(second->inv_rhored_mass, 1.0 / (4.97883 * 152.0384));
    const double want[8] = {152.0384, 412.44, 3501.98, 3.70302, 242.0, 500.0, 60000.0e3, 10.465};
    // Both calls must fill the same eight outputs, so these outputs do not depend on the reduction
    // arguments.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[i], want[i]) << i;
        EXPECT_EQ(b[i], want[i]) << i;
    }
    EXPECT_EQ(first->k, 9);
    EXPECT_EQ(first->c[9], -1.0);
    // Row 1 gives no object, so the call returns null.
    EXPECT_EQ(tpf_ecs_coef_get(1, 1.0, 1.0, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]), nullptr);
}

TEST(CorrespondingStates, R236eaThroughR134aIsCloseToItsOwnEquation)
{
    zyr::test::CurrentSystem sys;
    // The same index loaded with two equation codes gives two separate entries, one through the
    // mapping and one by the fluid's own equation.
    int ecs = zyr::test::LoadPureFluid(kR236ea, 77777), own = zyr::test::LoadPureFluid(kR236ea, 3);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), ecs);
    auto* h = static_cast<tpf_helm_fluid*>(f->helm_model);
    // Confirms that the first load really took the mapping residual, so the comparisons below test
    // the mapping.
    EXPECT_EQ(h->res_kind, TPF_RES_ECS);
    EXPECT_EQ(f->molar_mass, 152.0384);
    // Vapour and supercritical states: pressures within 3 %.
    const double gas[][2] = {{10.0, 300.0}, {60.0, 380.0}, {700.0, 450.0}, {300.0, 420.0}};
    for (const auto& s : gas) {
        double v = 1.0 / s[0], t = s[1];
        const double pe = tpf_p_vt_(&v, &t, &ecs), po = tpf_p_vt_(&v, &t, &own);
        // Tolerance is 3 % of the own equation's pressure.
        EXPECT_NEAR(pe, po, 0.03 * po) << s[0] << " " << s[1];
    }
    // Compressed liquid: the pressure of R236EA's own equation 2 % above its saturated
    // liquid density, and the corresponding-states density at that pressure within 3 %.
    tpf_fluid* fo = tpf_get_fluid(InitGlobalTPF_SYSTEM(), own);
    for (const double t : {250.0, 300.0, 350.0}) {
        double rv = 0, rl = 0, ps = 0;
        // Fills the vapour density, the liquid density and the saturation pressure at t from the
        // own equation.
        tpf_helm_sat_t_rho(fo, t, &rv, &rl, &ps);
        double v = 1.0 / (1.02 * rl), tt = t;
        const double p = tpf_p_vt_(&v, &tt, &own);
        // Required so that the state is compressed liquid and not a two-phase state.
        ASSERT_GT(p, ps);
        int phase = -1, crossed = 0;
        // The own equation's volume is the starting guess; the phase and crossing outputs are not
        // checked.
        const double ve = tpf_helm_v_pt(f, p, t, v, &phase, &crossed);
        // Compared as densities: 0.03 / v is 3 % of the own equation's density.
        EXPECT_NEAR(1.0 / ve, 1.0 / v, 0.03 / v) << t;
    }
    // The residual derivatives of the mapping kind against differences of its own functions.
    const double states[][2] = {{1400.0, 260.0}, {1200.0, 330.0}, {10.0, 300.0}, {700.0, 450.0}};
    for (const auto& s : states) {
        // A relative step of 1e-5 in both variables for every state.
        const double rho = s[0], t = s[1], hr = 1e-5 * rho, ht = 1e-5 * t;
        auto d = [](double up, double dn, double step) { return (up - dn) / (2.0 * step); };
        auto near = [](double a, double b) { EXPECT_NEAR(a, b, 1e-6 * (std::fabs(a) + std::fabs(b)) + 1e-9); };
        // Each derivative is checked against a central difference of the function one order below
        // it, so the chain reaches the third density derivative.
        near(tpf_helm_a_t(h, rho, t), d(tpf_helm_a(h, rho, t + ht), tpf_helm_a(h, rho, t - ht), ht));
        near(tpf_helm_a_rho(h, rho, t), d(tpf_helm_a(h, rho + hr, t), tpf_helm_a(h, rho - hr, t), hr));
        near(tpf_helm_a_tt(h, rho, t), d(tpf_helm_a_t(h, rho, t + ht), tpf_helm_a_t(h, rho, t - ht), ht));
        near(tpf_helm_a_rhot(h, rho, t), d(tpf_helm_a_rho(h, rho, t + ht), tpf_helm_a_rho(h, rho, t - ht), ht));
        near(tpf_helm_a_rhorho(h, rho, t), d(tpf_helm_a_rho(h, rho + hr, t), tpf_helm_a_rho(h, rho - hr, t), hr));
        near(tpf_helm_a_rhorhorho(h, rho, t),
             d(tpf_helm_a_rhorho(h, rho + hr, t), tpf_helm_a_rhorho(h, rho - hr, t), hr));
    }
}
