#include "properties/liquids/splines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/nodes.h"
#include "properties/liquids/sound_speed.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using SplinesTest = LiquidTest;

// T2 with s(p2, T2) = s(p1, T1), by bisection on the entropy.
double DirectIsentropic(double p1, double T1, double p2, int index)
{
    const double s1 = tfentropypti_(&p1, &T1, &index);
    double lo = T1 - 30.0, hi = T1 + 30.0;
    for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
        double mid = 0.5 * (lo + hi);
        (tfentropypti_(&p2, &mid, &index) < s1 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(SplinesTest, WaterIsentropicTemperatures)
{
    DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    ASSERT_EQ(tfcreate_isentropic_temp_spline_(&water), 0);
    ASSERT_GE(Record(water)->isent_temp_spline, 0);
    double worst = 0.0;
    for (double p1 : {1e5, 3.3e6, 2.2e7, 4.9e7})
        for (double p2 : {1e5, 7.7e6, 3.1e7, 5e7 - 2.0})
            for (double T1 : {1.5, 23.0, 61.0, 88.0}) {
                const double T2 = thh_isent_temp_lookup(&p2, &p1, &T1, &water);
                const double expected = p1 == p2 ? T1 : DirectIsentropic(p1, T1, p2, water);
                worst = std::max(worst, std::fabs(T2 - expected));
                EXPECT_NEAR(T2, expected, 0.01) << p1 << " -> " << p2 << " at " << T1;
            }
    EXPECT_GT(worst, 0.0) << "the checks saw spline values";
}

TEST_F(SplinesTest, WaterGammaSpline)
{
    DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    ASSERT_EQ(tfcreate_gamma_spline_(&water), 0);
    ASSERT_GE(Record(water)->gamma_spline, 0);
    for (double p : {2e5, 1.3e7, 4.4e7})
        for (double T : {3.0, 37.0, 77.0}) {
            thh_node s;
            thh_state_init(&s, &p, &T, &water);
            EXPECT_NEAR(thh_gamma_lookup(&s), tfgammapti_(&p, &T, &water), 1e-4) << p << " " << T;
        }
}

TEST_F(SplinesTest, BuildFailuresAndQuiet)
{
    th_fluid* f = DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    for (int quiet : {0, 1}) {
        thh_set_quiet(quiet);
        f->p_max = f->pvaph + 2.0;  // pressure step 0
        ClearMessages();
        EXPECT_EQ(tfcreate_isentropic_temp_spline_(&water), 2);
        EXPECT_EQ(f->isent_temp_spline, -1);
        EXPECT_NE(Err().find("isentropic temperature for Thermal Hydraulic fluid index 203\nCheck pressure ranges.\n"),
                  std::string::npos);
        EXPECT_EQ(thh_get_quiet(), quiet);
        f->p_max = 10001.0;  // every gamma pressure point at 10000 Pa
        ClearMessages();
        EXPECT_EQ(tfcreate_gamma_spline_(&water), 2);
        EXPECT_EQ(f->gamma_spline, -1);
        EXPECT_NE(Err().find("Error while creating spline for specific heat ratio (gamma)\nCheck pressure ranges.\n"),
                  std::string::npos);
        EXPECT_EQ(thh_get_quiet(), 0) << "the gamma builder leaves quiet at 0";
        f->p_max = 5e7;
        thh_set_quiet(quiet);
        EXPECT_EQ(tfcreate_gamma_spline_(&water), 0);
        EXPECT_EQ(thh_get_quiet(), 0);
    }
    thh_set_quiet(0);
    // Transport modes compute gamma directly.
    f->aeration_mode = 2;
    f->gamma_spline = 5;
    EXPECT_EQ(tfcreate_gamma_spline_(&water), 0);
    EXPECT_EQ(f->gamma_spline, -1);
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// The spline p = f(rho) inverts the density along the compression path.
TEST_F(SplinesTest, PressureOfDensitySpline)
{
    th_fluid* f = DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    ASSERT_EQ(tfcreate_isentropic_temp_spline_(&water), 0);
    double p0 = 2e6, T0 = 30.0;
    f->thh_mode = 1;
    EXPECT_EQ(StopStatus([&] { tf_create_iso_patrho_(&p0, &T0, &water); }), 1);
    EXPECT_NE(Err().find("full energy balance mode\nError in thermal hydraulic fluid 203.\n"), std::string::npos);
    for (int mode : {2, 3})
        for (int inittemp : {1, 2}) {
            SCOPED_TRACE(mode * 10 + inittemp);
            f->thh_mode = mode;
            f->inittemp = inittemp;
            int handle = tf_create_iso_patrho_(&p0, &T0, &water);
            ASSERT_GE(handle, 0);
            // The isentrope passes through the caller's (p0, T0); the isotherm is that of the
            // fluid's starting temperature.
            double TStart = inittemp == 2 ? T0 : f->amb_temp;
            for (double p : {1.5e5, 1e6, 7e6, 2.5e7, 4.5e7}) {
                double T = mode == 2 ? thh_isent_temp_lookup(&p, &p0, &T0, &water) : TStart;
                double rho = tfrhopti_(&p, &T, &water);
                EXPECT_NEAR(getspl(&handle, &rho) / p, 1.0, 1e-5) << p;
            }
        }
    // Isentropic mode with the fluid's own starting point (1 atm, ambient temperature): the curve
    // through (2e6 Pa, 70 degC) passes through 4e6 Pa at the density of water at 4e6 Pa on that
    // isentrope, 979.95 kg/m3.
    f->thh_mode = 2;
    f->inittemp = 1;
    p0 = 2e6;
    T0 = 70.0;
    int handle = tf_create_iso_patrho_(&p0, &T0, &water);
    ASSERT_GE(handle, 0);
    double p4 = 4e6, T4 = DirectIsentropic(p0, T0, p4, water);
    double rho4 = tfrhopti_(&p4, &T4, &water);
    EXPECT_NEAR(rho4, 979.95, 0.01);
    EXPECT_NEAR(getspl(&handle, &rho4), 4e6, 4e6 * 1e-4);
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A node state of fluid `index` starting at (p0, T0) with its own start (inittemp 2).
struct StartedNode {
    StartedNode(int index, double p0, double T0) : p(p0), T(T0)
    {
        thh_state_init(&node, &p, &T, &index);
        node.fluid->inittemp = 2;
    }
    double p, T;
    thh_node node;
};

TEST_F(SplinesTest, WaterNodeSplineFollowsTheIsentrope)
{
    th_fluid* f = DefineWater();
    f->p_max = 5e7;
    for (const double p0 : {1e5, 2.2e7}) {
        const double T0 = 31.0;
        StartedNode n(THH_LIQUID_WATER_INDEX, p0, T0);
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0);
        ASSERT_GE(n.node.isentropic_spline, 0);
        for (double p2 : {1e5, 2.5e6, 1.1e7, 2.2e7, 3.7e7, 5e7 - 2.0}) {
            n.p = p2;
            const double T2 = thh_isentropic_temperature(&n.node);
            const double expected = p2 == p0 ? T0 : DirectIsentropic(p0, T0, p2, THH_LIQUID_WATER_INDEX);
            EXPECT_NEAR(T2, expected, 0.01) << p0 << " -> " << p2;
        }
    }
}

// With transported gas (aeration mode 3, gas release of model 2) every table value lies on the
// isentrope through the node's start state, taken at the (xt, xu) of the axes that the lookup
// uses; the undissolved gas moves the temperature by tenths of a kelvin at low pressure, the
// interpolation over 40 pressure points stays within 0.05 K.
TEST_F(SplinesTest, GasNodeSplineUsesItsOwnAxes)
{
    const int index = 7;
    th_fluid* f = DefineFullPolynomial(index, 2);
    f->aeration_mode = 3;
    f->p_max = 5e7;
    double xt = 0.0006, xu = 0.0003;
    double p = 3e6, T = 25.0;
    int i = index;
    thh_node n;
    thh_state_init_gas(&n, &p, &T, &i, &xt, &xu);
    f->inittemp = 2;
    ASSERT_EQ(tfcreate_isentropic_temp_node_(&n), 0);
    // xt = 2/9000 is an xt axis point, xu = 0.001 an xu axis point (0 .. 0.001 in steps of 0.00025).
    double maxShift = 0.0;
    for (double p2 : {1.2e5, 4e5, 1.2e7}) {
        p = p2;
        xt = 2.0 / 9000.0;
        xu = 0.001;
        const double T2 = thh_isentropic_temperature(&n);
        EXPECT_NEAR(T2, DirectIsentropicGas(3e6, 25.0, 0.0006, 0.0003, p2, index, xt, xu), 0.05) << p2;
        // The value integrated at xu = 4 xt / 4 would be this one.
        maxShift =
            std::max(maxShift, std::fabs(T2 - DirectIsentropicGas(3e6, 25.0, 0.0006, 0.0003, p2, index, xt, xt)));
    }
    // (0.18 K with the gas entropy referred to normal pressure, 0.2 K and more referred to 0 Pa.)
    EXPECT_GT(maxShift, 0.15) << "the check tells the two xu apart";
}

// Gas transport (aeration mode 2) with water: the table's xt axis runs from 0 to 0.001 while the
// node carries xt = 0.0005. Every value lies on the isentrope through the node's own start state,
// at the start pressure too, where the other gas contents need another temperature to have the
// node's entropy.
TEST_F(SplinesTest, NodeSplineFollowsTheNodesOwnIsentropeAtEveryXt)
{
    const int water = THH_LIQUID_WATER_INDEX;
    thh_define_fluid_from_data(thh_liquid_water_data, "water", water, 2);
    th_fluid* f = Record(water);
    f->aeration_mode = 2;
    f->inittemp = 2;
    const double p0 = 2e5, T0 = 30.0, xt0 = 0.0005;
    double p = p0, T = T0, xt = xt0, xu = 0.0;
    int i = water;
    thh_node n;
    thh_state_init_gas(&n, &p, &T, &i, &xt, &xu);
    xu = thh_node_xu_equilibrium(&n);
    const double xu0 = xu;
    ASSERT_EQ(tfcreate_isentropic_temp_node_(&n), 0);
    ASSERT_GE(n.isentropic_spline, 0);
    // At the start pressure, on the xt axis points 0 and 0.001 (found where this was first seen,
    // with the gas entropy that keeps the Maxwell relation: 29.9510 and 30.0490 degC with the gas
    // entropy referred to 0 Pa; the data leave the reference pressure unset, which now stands for
    // normal pressure: 29.9903 and 30.0097 degC).
    const double found[2] = {29.9903, 30.0097};
    for (int k = 0; k < 2; ++k) {
        xt = 0.001 * k;
        p = p0;
        const double expected = DirectIsentropicGas(p0, T0, xt0, xu0, p0, water, xt, xu);
        EXPECT_NEAR(expected, found[k], 5e-4) << "the reference search, xt " << xt;
        EXPECT_NEAR(thh_isentropic_temperature(&n), expected, 1e-6) << "xt " << xt;
    }
    // The node's own gas content at its start state gives its start temperature.
    xt = xt0;
    EXPECT_NEAR(thh_isentropic_temperature(&n), T0, 0.01);
    // Other pressures, on and between the axis points of xt. (Near p_max the isentrope at xt =
    // 0.001 lies more than 10 K above the integral estimate, which then stays in the table.)
    for (double p2 : {1e5, 1.5e5, 3e6, 1e7})
        for (double x : {0.0, 3.0 / 9000.0, 0.0005, 0.001}) {
            p = p2;
            xt = x;
            EXPECT_NEAR(thh_isentropic_temperature(&n), DirectIsentropicGas(p0, T0, xt0, xu0, p2, water, x, xu), 0.05)
                << p2 << " xt " << x;
        }
}

// A fluid transporting its free gas (aeration mode 3, gas release of model 2, saturation at
// 5 MPa): every value of the fluid's isentropic-temperature table lies on the isentrope at the gas
// fractions of the fluid at 101300 Pa and 0 degC, including the free gas released there, which
// stays free above the saturation pressure.
TEST_F(SplinesTest, FluidSplineKeepsTheGasFractionsOfItsReferenceState)
{
    const int index = 7;
    thh_define_fluid_from_data(thh_liquid_water_data, "aerated", index, 2);
    th_fluid* f = Record(index);
    f->aeration_mode = 3;
    f->xt_default = 0.002;
    f->psat = 5e6;
    f->p_max = 1e7 + 1.0;  // pressure axis from pvaph + 1 = 50001 Pa to 1e7 Pa
    f->T_min = 0.0;
    f->T_max = 99.0;  // temperature axis from 0.01 to 98.99 degC in 19 steps
    int i = index;
    double pRef = 101300.0, TRef = 0.0;
    thh_node reference;
    thh_state_init(&reference, &pRef, &TRef, &i);
    const double xt0 = *reference.xt, xu0 = *reference.xu;
    ASSERT_EQ(xt0, 0.002);
    ASSERT_GT(xu0, 1e-4) << "free gas at the reference state";
    ASSERT_EQ(tfcreate_isentropic_temp_spline_(&i), 0);
    const double dp = (1e7 - 50001.0) / 19.0, dT = (98.99 - 0.01) / 19.0;
    struct Point {
        int p1, T1, p2;
    };
    // Points where the isentrope lies within the 10 K that the builder searches around its
    // integral estimate (elsewhere the estimate stays in the table).
    for (const Point& c : {Point{0, 3, 7}, Point{12, 15, 2}, Point{5, 18, 11}, Point{3, 8, 9}, Point{16, 12, 13}}) {
        double p1 = 50001.0 + c.p1 * dp, T1 = 0.01 + c.T1 * dT, p2 = 50001.0 + c.p2 * dp;
        const double expected = DirectIsentropicGas(p1, T1, xt0, xu0, p2, index, xt0, xu0);
        EXPECT_NEAR(thh_isent_temp_lookup(&p2, &p1, &T1, &i), expected, 1e-3) << p1 << " " << T1 << " -> " << p2;
    }
    // From (50001 Pa, 52.105 degC) to 1e7 Pa (the free gas heats by compression; with all gas
    // dissolved above 5 MPa the table held 48.740 degC). Second method: the isentrope as the
    // solution of dT/dp = T_K (dv/dT)_p / cp at the fixed gas fractions, by RK4 over 400 steps.
    double p1 = 50001.0, T1 = 0.01 + 10 * dT, p2 = 1e7;
    EXPECT_NEAR(T1, 52.105, 1e-3);
    double xt = xt0, xu = xu0;
    auto slope = [&](double p, double T) {
        const double h = 1e-3;
        double Tu = T + h, Td = T - h;
        const double dvdT =
            (1.0 / tfrhoptix_(&p, &Tu, &i, &xt, &xu) - 1.0 / tfrhoptix_(&p, &Td, &i, &xt, &xu)) / (2.0 * h);
        return (T + 273.15) * dvdT / tfcpptix_(&p, &T, &i, &xt, &xu);
    };
    double T = T1;
    const int steps = 400;
    const double hp = (p2 - p1) / steps;
    for (int k = 0; k < steps; ++k) {
        const double p = p1 + k * hp;
        const double k1 = slope(p, T), k2 = slope(p + 0.5 * hp, T + 0.5 * hp * k1);
        const double k3 = slope(p + 0.5 * hp, T + 0.5 * hp * k2), k4 = slope(p + hp, T + hp * k3);
        T += hp * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
    }
    EXPECT_NEAR(thh_isent_temp_lookup(&p2, &p1, &T1, &i), T, 2e-3);
    EXPECT_NEAR(T, 52.956, 2e-3);
}

TEST_F(SplinesTest, NodeSplineFailuresAndFluidFunctions)
{
    th_fluid* f = DefineWater();
    for (int quiet : {0, 1}) {
        thh_set_quiet(quiet);
        StartedNode n(THH_LIQUID_WATER_INDEX, 2e5, 20.0);
        f->p_max = f->pvaph + 2.0;  // empty pressure axis
        ClearMessages();
        EXPECT_EQ(tfcreate_isentropic_temp_node_(&n.node), 2);
        EXPECT_EQ(n.node.isentropic_spline, -1);
        EXPECT_EQ(Err(), "Error while creating spline for isentropic temperature\nCheck pressure ranges.\n");
        EXPECT_EQ(thh_get_quiet(), quiet);
        f->p_max = 5e7;
        EXPECT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0);
        EXPECT_EQ(thh_get_quiet(), quiet);
    }
    thh_set_quiet(0);
    // A fluid that gives the temperature itself gets no spline.
    f->user_mode = 3;
    f->user_fn_node[THH_NODE_ISENTROPIC_TEMPERATURE] = [](thh_node*) { return 42.0; };
    StartedNode n(THH_LIQUID_WATER_INDEX, 2e5, 20.0);
    EXPECT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0);
    EXPECT_EQ(n.node.isentropic_spline, -1);
    EXPECT_EQ(thh_isentropic_temperature(&n.node), 42.0);
}

double CompressibleUserDensity(double* p, double*, int*, int*) { return 900.0 * (1.0 + *p / 2e9); }

// The p = f(rho) spline of fluids at the edges of the vapour pressures, isothermal: a saturation
// pressure equal to pvaph (the points between them collapsed onto pvaph and ended the list: 19896
// Pa read back at the density of 1 MPa), no vapour pressure at all (the points below it were
// 0 / 0 and the build stopped), and a user fluid of data code 2 built twice (its first build
// clears pvaph). Each reads back the pressure at the fluid's density to 1e-5.
TEST_F(SplinesTest, PressureOfDensityAtTheEdgesOfTheVapourPressures)
{
    struct Case {
        const char* what;
        int cavitation;
        double pvaph, pvapl, psat;
        bool user;
    } cases[] = {
        {"psat = pvaph", 2, 2e4, 1e4, 2e4, false},
        {"psat above pvaph", 2, 2e4, 1e4, 1e6, false},
        {"no vapour pressures", 0, 0.0, 0.0, 2.5e8, false},
        {"user fluid of data code 2", 2, 2e4, 1e4, 1e6, true},
    };
    int index = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++index;
        th_fluid* f = DefineCavitatingWater(index, 1);
        f->cav_model = c.cavitation;
        f->pvaph = c.pvaph;
        f->pvapl = c.pvapl;
        f->psat = c.psat;
        if (c.user) {
            f->data_code = 2.0;
            f->user_fn_pti[THH_PTI_DENSITY] = CompressibleUserDensity;
        }
        f->thh_mode = 3;
        f->inittemp = 1;  // the isotherm of the fluid's ambient temperature
        double p0 = 2e6, T0 = 20.0;
        for (int build = 0; build < (c.user ? 2 : 1); ++build) {
            SCOPED_TRACE(build);
            ClearMessages();
            int handle = -1;
            ASSERT_EQ(StopStatus([&] { handle = tf_create_iso_patrho_(&p0, &T0, &index); }), -1) << Err();
            ASSERT_GE(handle, 0);
            for (double p : {1.5e5, 1e6, 1e7, 1e8}) {
                double T = f->amb_temp, pp = p;
                double rho = tfrhopti_(&pp, &T, &index);
                EXPECT_NEAR(getspl(&handle, &rho) / p, 1.0, 1e-5) << p;
            }
        }
    }
}

// Vapour pressures that the cavitation models accept still give the builders a valid pressure
// axis: a low vapour pressure of 0, and a saturation pressure equal to the high vapour pressure
// (no gas-release band).
TEST_F(SplinesTest, AxesForEdgeVapourAndSaturationPressures)
{
    struct Case {
        const char* what;
        double pvapl, psat;
    } cases[] = {{"pvapl 0", 0.0, 5e6}, {"psat = pvaph", 10000.0, 20000.0}, {"both", 0.0, 20000.0}};
    int index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th_fluid* f = DefineCavitatingWater(++index, 1);
        f->pvapl = c.pvapl;
        f->psat = c.psat;
        ClearMessages();
        ASSERT_EQ(tfcreate_gamma_spline_(&index), 0) << Err();
        ASSERT_GE(f->gamma_spline, 0);
        EXPECT_EQ(thh_get_quiet(), 0);
        // the spline holds finite values over the whole pressure range, below pvaph too
        for (double p : {50.0, 5000.0, 19999.0, 20000.0, 1e5, 1e7})
            for (double T : {5.0, 50.0}) {
                thh_node s;
                thh_state_init(&s, &p, &T, &index);
                EXPECT_TRUE(std::isfinite(thh_gamma_lookup(&s))) << p << " " << T;
            }
        StartedNode n(index, 2e5, 20.0);
        EXPECT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0) << Err();
        EXPECT_GE(n.node.isentropic_spline, 0);
        EXPECT_TRUE(std::isfinite(thh_isentropic_temperature(&n.node)));
        EXPECT_EQ(Err(), "");
    }
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// T2 with s(p2, T2) = s(p1, T1) at the gas fractions (xt, xu) on the isentrope through (p1, T1):
// the root of the library's entropy where it crosses s1 upwards nearest T1 (a scan by 0.1 K over
// T1 +- 30 K, then bisection). Across its vapour band s(p, T) need not be monotonic over such a
// span, so a bisection over the whole span may land on another branch.
double IsentropeNearStart(double p1, double T1, double p2, int index, double xt, double xu)
{
    const double s1 = tfentropyptix_(&p1, &T1, &index, &xt, &xu);
    auto r = [&](double T) { return tfentropyptix_(&p2, &T, &index, &xt, &xu) - s1; };
    double best = NAN;
    for (int k = -300; k < 300; ++k) {
        double lo = T1 + 0.1 * k, hi = lo + 0.1;
        if (!(r(lo) <= 0.0 && r(hi) > 0.0)) continue;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (r(mid) <= 0.0 ? lo : hi) = mid;
        }
        const double root = 0.5 * (lo + hi);
        if (std::isnan(best) || std::fabs(root - T1) < std::fabs(best - T1)) best = root;
    }
    return best;
}

// Model 3's node isentrope through its vapour band, wherever the band lies: water's data with
// 2 % gas, vapour pressures of temperature by the Magnus formula (pvapl 0.8 pvaph) or by
// 0.02/0.01 e^(0.05 T) barA, nodes started at 2 bar and 5 to 80 degC. The node's temperature at
// pressures through its band and above it lies within 0.1 K of the library's own entropy root
// (bisection on s(p, T) at the node's gas fractions). (The pressure axis laid out at the vapour
// pressures of 49.5 degC left the band of a node at 20 degC below it: 1.08 K and 3.27 K.)
TEST_F(SplinesTest, Model3NodeIsentropeThroughItsVapourBand)
{
    struct Laws {
        const char* high;
        const char* low;
    } laws[] = {{"0.006112*exp(17.62*T/(243.12+T))", "0.8*0.006112*exp(17.62*T/(243.12+T))"},
                {"0.02*exp(0.05*T)", "0.01*exp(0.05*T)"}};
    int index = 40;
    double worst = 0.0;
    for (const Laws& l : laws)
        for (double T0 : {5.0, 20.0, 45.0, 80.0}) {
            SCOPED_TRACE(std::string(l.high) + " from " + std::to_string(T0) + " degC");
            ++index;
            th_fluid* f = DefineBandFluid(index, 3, 0);
            ASSERT_EQ(thh_set_pvap_laws_(l.high, l.low, &index), 0);
            StartedNode n(index, 2e5, T0);
            ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0) << Err();
            const double xt = *n.node.xt, xu = *n.node.xu;
            double TB = T0;
            thh_update_vapour_pressures(&TB, &n.node.fluid_index);
            const double H = f->pvaph, L = f->pvapl;
            std::vector<double> pressures = {2e5, 1e6, 3e7, 1.5 * H, 1.05 * H, 0.8 * L};
            for (int k = 0; k <= 12; ++k) pressures.push_back(L + k * (H - L) / 12.0);
            for (double p2 : pressures) {
                n.p = p2;
                const double T2 = thh_isentropic_temperature(&n.node);
                const double expected = IsentropeNearStart(2e5, T0, p2, index, xt, xu);
                worst = std::max(worst, std::fabs(T2 - expected));
                EXPECT_NEAR(T2, expected, 0.1) << p2;
            }
        }
    EXPECT_GT(worst, 0.0) << "the checks saw spline values";
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A node whose isentrope starts deep in the vapour below its band (its own start at 1 to 1000 Pa,
// or the fluid's global start at a gas reference pressure of 1000 Pa) meets the liquid far from
// its start temperature. Every cavitation model with water's data and 2 % gas (vapour pressures
// 20 and 10 kPa; under model 3 0.02/0.01 e^(0.05 T) barA): the node's temperature at pressures
// above its band lies within 0.02 K of the library's entropy root at the start's entropy (bisection
// over the fluid's temperature range, where one Gibbs function makes s(p, T) rise with T).
// (The estimate of a path integral at the start temperature kept where the root lay more than
// 10 K away: 36.8 for 26.4 degC from 1000 Pa under model 1, 24.0 for 82.3 under model 3,
// 3.4e5 degC from 1 Pa.)
TEST_F(SplinesTest, NodeIsentropeStartedDeepInTheVapour)
{
    int index = 60;
    double farthest = 0.0;
    for (int model : {1, 2, 3})
        for (double p0 : {1.0, 100.0, 1000.0})
            for (bool global : {false, true}) {
                if (global && p0 != 1000.0) continue;
                SCOPED_TRACE("model " + std::to_string(model) + " start " + std::to_string(p0) + " Pa" +
                             (global ? " (gas reference pressure)" : ""));
                ++index;
                th_fluid* f = DefineBandFluid(index, model, 0);
                f->aeration_mode = 1;
                const double T0 = 20.0;
                StartedNode n(index, global ? 2e5 : p0, global ? 35.0 : T0);
                if (global) {
                    f->inittemp = 1;
                    f->ref_p = p0;
                    f->amb_temp = T0;
                }
                ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0) << Err();
                double s0 = 0.0;
                {
                    double p = p0, T = T0;
                    s0 = tfentropypti_(&p, &T, &index);
                }
                for (double p2 : {2e5, 1e6, 1e7}) {
                    double lo = f->T_min + 0.01, hi = f->T_max - 0.01;
                    double q = p2;
                    ASSERT_LT(tfentropypti_(&q, &lo, &index), s0);
                    ASSERT_GT(tfentropypti_(&q, &hi, &index), s0);
                    for (int k = 0; k < 100; ++k) {
                        double mid = 0.5 * (lo + hi);
                        (tfentropypti_(&q, &mid, &index) < s0 ? lo : hi) = mid;
                    }
                    const double expected = 0.5 * (lo + hi);
                    farthest = std::max(farthest, expected - T0);
                    n.p = p2;
                    EXPECT_NEAR(thh_isentropic_temperature(&n.node), expected, 0.02) << p2;
                }
            }
    EXPECT_GT(farthest, 50.0) << "isentropes that meet the liquid far from their start";
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// The temperature between lo and hi at which the library's entropy at p and the gas fractions
// (xt, xu) equals s0, by bisection (s rises with T there); NaN where s - s0 does not change sign
// from lo to hi.
double EntropyRootBetween(double p, double s0, double lo, double hi, int index, double xt, double xu)
{
    const auto s = [&](double T) {
        double q = p;
        return tfentropyptix_(&q, &T, &index, &xt, &xu);
    };
    if (!(s(lo) < s0 && s(hi) > s0)) return NAN;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (s(mid) < s0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A node's isentrope from its start at 2 bar down to the pressure floor, 0 Pa: water's data with
// 2 % gas, vapour pressures 50 and 40 kPa (models 1 and 2) or laws of temperature (model 3: the
// Magnus formula with pvapl = 0.8 pvaph, or 0.02/0.01 e^(0.05 T) barA), in every aeration mode.
// At pressures from 0 Pa through the vapour, the band and the liquid up to the start, the node's
// temperature lies within 0.1 K of the library's own entropy root at the node's start entropy
// and gas fractions (bisection on s(p, T), which rises with T, over -100 degC to 10 K above the
// start). (Read by linear extrapolation below 0.75 pvapl the spline gave at 0 Pa 16.67 for
// 10.52 degC under model 1 from 20 degC, 55.93 for 48.91 under model 2 from 60 degC, 31.37 for
// -3.52 under model 3 (Magnus) from 60 degC; at 7746 Pa 43.78 for 42.28.)
TEST_F(SplinesTest, NodeIsentropeDownToTheFloor)
{
    const char* magnus = "0.006112*exp(17.62*T/(243.12+T))";
    const char* magnusLow = "0.8*0.006112*exp(17.62*T/(243.12+T))";
    struct Case {
        int model;
        const char* high;
        const char* low;
        double T0;
        int aeration;
    } cases[] = {
        {3, magnus, magnusLow, 60.0, 1},
        {3, magnus, magnusLow, 20.0, 1},
        {3, magnus, magnusLow, 5.0, 1},
        {3, "0.02*exp(0.05*T)", "0.01*exp(0.05*T)", 60.0, 1},
        {1, nullptr, nullptr, 20.0, 1},
        {2, nullptr, nullptr, 60.0, 1},
        {3, magnus, magnusLow, 20.0, 2},
        {1, nullptr, nullptr, 20.0, 2},
        {3, magnus, magnusLow, 60.0, 3},
        {2, nullptr, nullptr, 20.0, 3},
    };
    std::vector<double> pressures = {0.0, 300.0, 575.0, 4043.0, 7746.0, 10700.0};
    for (double e = -4.0; e < 5.3; e += 0.125) pressures.push_back(2.0 * std::pow(10.0, e));
    for (double e = 1.0; e < 3.0; e += 1.0 / 32) pressures.push_back(std::pow(10.0, e));
    int index = 80;
    double worst = 0.0, lowest = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + (c.high ? std::string(" ") + c.high : std::string()) +
                     " from " + std::to_string(c.T0) + " degC, aeration " + std::to_string(c.aeration));
        ++index;
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[59] = 2.0;
        thh_define_fluid_from_data(d.data(), "water", index, c.model);
        th_fluid* f = Record(index);
        if (c.high) {
            ASSERT_EQ(thh_set_pvap_laws_(c.high, c.low, &index), 0);
        }
        f->aeration_mode = c.aeration;
        double p = 2e5, T = c.T0, xt = f->xt_default, xu = 0.0;
        thh_node n;
        thh_state_init_gas(&n, &p, &T, &index, &xt, &xu);
        xu = c.aeration == 1 ? 0.0 : thh_node_xu_equilibrium(&n);
        f->inittemp = 2;
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n), 0) << Err();
        double p0 = 2e5, T0 = c.T0;
        const double s0 = tfentropyptix_(&p0, &T0, &index, &xt, &xu);
        for (double p2 : pressures) {
            const double expected = EntropyRootBetween(p2, s0, -100.0, c.T0 + 10.0, index, xt, xu);
            ASSERT_FALSE(std::isnan(expected)) << "s(p, T) does not cross the start's entropy at " << p2;
            p = p2;
            const double T2 = thh_isentropic_temperature(&n);
            worst = std::max(worst, std::fabs(T2 - expected));
            lowest = std::min(lowest, expected);
            EXPECT_NEAR(T2, expected, 0.1) << p2;
        }
    }
    EXPECT_GT(worst, 0.0) << "the checks saw spline values";
    EXPECT_LT(lowest, -20.0) << "an isentrope that follows its band far down";
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A Tait liquid given a sound speed below its isothermal one (1500 - 2 dT m/s against 1652 m/s at
// 20 degC) has cp < 0: with its gamma spline built, every read of the isentropic bulk modulus at
// 100 bar and 20 degC refuses it as the direct road does (through the spline it gave Ks 2.1301e9
// Pa, gamma 0.828, with success), and so do the isentropes through that state: a node's spline
// and the fluid's (temperature mode 2), which went on with their quiet builds' estimates. The
// same liquid with its polynomial specific heat keeps its gamma spline, which reads the direct
// value, and builds and reads its node isentrope.
TEST_F(SplinesTest, GammaSplineRefusesANegativeSpecificHeat)
{
    int index = 700;
    for (int model : {0, 2})
        for (bool negative : {true, false}) {
            SCOPED_TRACE("model " + std::to_string(model) + (negative ? " cp < 0" : " ordinary cp"));
            th_fluid* f = DefineTait(++index, model);
            if (negative) {
                f->tait_cp_mode = 2;
                f->c_coef[0] = 1500.0;
                f->c_coef[1] = -2.0;
                f->c_coef[2] = 0.0;
            }
            ClearMessages();
            ASSERT_EQ(tfcreate_gamma_spline_(&index), 0) << Err();
            EXPECT_EQ(f->gamma_spline >= 0, !negative);
            double p = 1e7, T = 20.0;
            for (int road = 0; road < 2; ++road) {
                ClearMessages();
                double Ks = 0.0;
                const int status = StopStatus([&] {
                    Ks = road == 0 ? tfbulkispti_(&p, &T, &index) : tfbulkisptxi_(&p, &T, &index, nullptr, nullptr);
                });
                if (negative) {
                    EXPECT_EQ(status, 1) << "road " << road;
                    EXPECT_NE(Err().find("specific heat should be greater than zero"), std::string::npos) << Err();
                } else {
                    ASSERT_EQ(status, -1) << Err();
                    const int handle = f->gamma_spline;
                    f->gamma_spline = -1;
                    const double direct = tfbulkispti_(&p, &T, &index);
                    f->gamma_spline = handle;
                    EXPECT_NEAR(Ks / direct, 1.0, 1e-4) << "road " << road;
                }
            }
            thh_node n;
            thh_state_init(&n, &p, &T, &index);
            f->inittemp = 2;
            ClearMessages();
            int built = -1;
            const int nodeStatus = StopStatus([&] { built = tfcreate_isentropic_temp_node_(&n); });
            if (!negative) {
                EXPECT_EQ(nodeStatus, -1) << Err();
                EXPECT_EQ(built, 0);
                double p2 = 2e7;
                n.p = &p2;
                EXPECT_NEAR(thh_isentropic_temperature(&n), DirectIsentropic(p, T, p2, index), 0.05);
                continue;
            }
            EXPECT_EQ(nodeStatus, 1);
            EXPECT_NE(Err().find("specific heat should be greater than zero"), std::string::npos) << Err();
            // The fluid's isentrope (temperature mode 2) is refused before its spline is read.
            f->thh_mode = 2;
            double p2 = 2e7, T2 = 0.0, p1 = p, T1 = T;
            ClearMessages();
            EXPECT_EQ(StopStatus([&] { thh_init_temperature(&p2, &T2, &p1, &T1, &index); }), 1);
            EXPECT_NE(Err().find("specific heat should be greater than zero"), std::string::npos) << Err();
        }
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A node started below its band, in the vapour down to the pressure floor itself, and a node of
// a band without an all-vapour part below it (pvapl = 0), which runs down to the floor (water's
// data with 2 % gas, vapour pressures 20 and 10 kPa or 0.02/0.01 e^(0.05 T) barA, aeration 1):
// from the floor up through the vapour, the band and the liquid to 2 bar the node's temperature
// lies within 0.1 K of the library's own entropy root at the start's entropy (bisection on
// s(p, T), which rises with T), and below the floor it is the floor's, as the properties read the
// floor's state there. (With the start in the place of the band's first point nothing lay
// between it and the band's second: from 10 Pa at 5 degC under model 1 the spline gave 116.3 for
// 10.5 degC at 11 kPa, from 1e-3 Pa 2.8e5 degC; extrapolated below the floor, -2372 degC at
// -100 Pa. With pvapl = 0 the band's axis from a hundredth of pvaph gave 4.23 for 2.18 degC at
// 2 kPa under model 2, 17.80 for 22.93 at 1413 Pa under model 3.)
TEST_F(SplinesTest, NodeIsentropeBelowItsBandAxis)
{
    struct Case {
        int model;
        double p0, T0;
        bool noLowVapourPressure;
    } cases[] = {
        {1, 1000.0, 5.0, false}, {1, 10.0, 60.0, false}, {1, 1e-3, 20.0, false}, {2, 1000.0, 60.0, false},
        {2, 1e-3, 5.0, false},   {2, 0.0, 20.0, false},  {3, 10.0, 5.0, false},  {3, 1e-3, 20.0, false},
        {2, 2e5, 5.0, true},     {1, 2e5, 60.0, true},   {3, 2e5, 60.0, true},   {3, 2e5, 5.0, true},
    };
    std::vector<double> pressures = {0.0};
    for (double e = -5.0; e < 5.35; e += 0.15) pressures.push_back(std::pow(10.0, e));
    int index = 120;
    double worst = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " from " + std::to_string(c.p0) + " Pa, " +
                     std::to_string(c.T0) + " degC" + (c.noLowVapourPressure ? ", pvapl 0" : ""));
        ++index;
        th_fluid* f = DefineBandFluid(index, c.model, 0);
        f->aeration_mode = 1;
        if (c.noLowVapourPressure && c.model == 3) {
            ASSERT_EQ(thh_set_pvap_laws_("0.02*exp(0.05*T)", "0", &index), 0);
        } else if (c.noLowVapourPressure) {
            f->pvapl = 0.0;
        }
        StartedNode n(index, c.p0, c.T0);
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0) << Err();
        double xt = *n.node.xt, xu = *n.node.xu;
        double p0 = c.p0, T0 = c.T0;
        const double s0 = tfentropyptix_(&p0, &T0, &index, &xt, &xu);
        std::vector<double> at = pressures;
        at.push_back(c.p0);
        for (double p2 : at) {
            const double expected = EntropyRootBetween(p2, s0, -150.0, 150.0, index, xt, xu);
            ASSERT_FALSE(std::isnan(expected)) << "s(p, T) does not cross the start's entropy at " << p2;
            n.p = p2;
            const double T2 = thh_isentropic_temperature(&n.node);
            worst = std::max(worst, std::fabs(T2 - expected));
            EXPECT_NEAR(T2, expected, 0.1) << p2;
        }
        n.p = 0.0;
        const double floor = thh_isentropic_temperature(&n.node);
        for (double below : {-1e-3, -1.0, -100.0, -1e4}) {
            n.p = below;
            EXPECT_EQ(thh_isentropic_temperature(&n.node), floor) << below;
        }
    }
    EXPECT_GT(worst, 0.0) << "the checks saw spline values";
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

const char* const kMagnus = "0.006112*exp(17.62*T/(243.12+T))";

// Water's data with `gas` % gas and psat 5 MPa under a cavitation model: vapour pressures pvaph and
// pvapl = ratio pvaph, or under model 3 the law `high` with pvapl = ratio times it (null: the
// data's own 50 and 40 kPa).
th_fluid* DefineIsentropeFluid(int index, int model, double gas, const char* high, double ratio, double pvaph = 0.0)
{
    std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
    d[59] = gas;
    thh_define_fluid_from_data(d.data(), "water", index, model);
    th_fluid* f = thh_fluid_record(&index);
    if (model == 0) return f;
    f->psat = 5e6;
    if (model == 3) {
        const std::string low = std::to_string(ratio) + "*" + high;
        EXPECT_EQ(thh_set_pvap_laws_(high, low.c_str(), &index), 0);
    } else if (pvaph > 0.0) {
        f->pvaph = pvaph;
        f->pvapl = ratio * pvaph;
    }
    return f;
}

// The reference: the temperature at p where the library's entropy at the gas fractions (xt, xu)
// equals s0, by bisection over -150 degC to the fluid's upper limit. NaN with *above set where
// the entropy stays below s0 up to the limit (no root in the fluid's range), NaN alone where the
// root lies below -150 degC.
double ReferenceRoot(double p, double s0, int index, double xt, double xu, bool* above)
{
    const double Tmax = thh_fluid_record(&index)->T_max;
    double q = p, top = Tmax;
    *above = tfentropyptix_(&q, &top, &index, &xt, &xu) < s0;
    return *above ? NAN : EntropyRootBetween(p, s0, -150.0, Tmax, index, xt, xu);
}

// Whether an answer T at p whose root lies beyond the fluid's upper limit is within 0.05 K of it
// (the root lying within 0.05 K above the limit).
bool AtTheLimit(double p, double s0, double T, int index, double xt, double xu)
{
    const double Tmax = thh_fluid_record(&index)->T_max;
    return T >= Tmax - 0.05 && !std::isnan(EntropyRootBetween(p, s0, Tmax, T + 0.05, index, xt, xu));
}

// The fluid's isentrope (temperature mode 2, read through thh_init_temperature) from starts at
// 1 mPa to 50 bar and 0 to 99 degC, to ends at 1 mPa to 50 bar, for every cavitation model and
// aeration mode: the answer lies within 0.05 K of the library's entropy root at the start's
// entropy and the table's gas fractions (those of the fluid at 101300 Pa and 0 degC), or the read
// refuses where no root lies up to the fluid's limit. (Under model 3 with the Magnus law the table
// gave 806.5 degC for 20.0 at the start pressure of 2 bar, 121093 for 20.07 at 50 bar; under
// models 1 and 2 with the shipped 50 / 40 kPa 19.997 for 19.164 and 18.918 at 30 kPa.)
TEST_F(SplinesTest, FluidIsentropeIsTheEntropyRootOrRefused)
{
    struct Case {
        const char* what;
        int model;
        double gas;
        const char* high;
        double ratio, pvaph;
        int aeration;
    } cases[] = {
        {"shipped water, model 0", 0, 0.0, nullptr, 0.0, 0.0, 1},
        {"model 0, 2 % gas", 0, 2.0, nullptr, 0.0, 0.0, 1},
        {"model 1, 50 / 40 kPa", 1, 2.0, nullptr, 0.0, 0.0, 1},
        {"model 2, 50 / 40 kPa", 2, 2.0, nullptr, 0.0, 0.0, 1},
        {"model 2, 20 / 10 kPa", 2, 2.0, nullptr, 0.5, 2e4, 1},
        {"model 3, Magnus 0.8", 3, 2.0, kMagnus, 0.8, 0.0, 1},
        {"model 3, 0.02 e^(0.05 T) 0.5", 3, 2.0, "0.02*exp(0.05*T)", 0.5, 0.0, 1},
        {"model 1, 50 / 40 kPa", 1, 2.0, nullptr, 0.0, 0.0, 3},
        {"model 2, 50 / 40 kPa", 2, 2.0, nullptr, 0.0, 0.0, 2},
        {"model 3, Magnus 0.8", 3, 2.0, kMagnus, 0.8, 0.0, 2},
        {"model 3, Magnus 0.8", 3, 2.0, kMagnus, 0.8, 0.0, 3},
    };
    const double starts[] = {1e-3, 100.0, 3000.0, 30000.0, 2e5, 1e6, 5e6};
    const double temperatures[] = {0.0, 20.0, 60.0, 99.0};
    const double ends[] = {1e-3, 10.0, 1000.0, 5000.0, 12000.0, 30000.0, 1e5, 2e5, 1e6, 5e6};
    int index = 900;
    int refused = 0, read = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", aeration " + std::to_string(c.aeration));
        th_fluid* f = DefineIsentropeFluid(++index, c.model, c.gas, c.high, c.ratio, c.pvaph);
        f->aeration_mode = c.aeration;
        f->thh_mode = 2;
        f->inittemp = 2;
        ASSERT_EQ(tfcreate_isentropic_temp_spline_(&index), 0) << Err();
        double pRef = 101300.0, TRef = 0.0;
        thh_node reference;
        thh_state_init(&reference, &pRef, &TRef, &index);
        const double xt = *reference.xt, xu = *reference.xu;
        for (double p1 : starts)
            for (double T1 : temperatures) {
                double q1 = p1, t1 = T1, x = xt, y = xu;
                const double s1 = tfentropyptix_(&q1, &t1, &index, &x, &y);
                for (double p2 : ends) {
                    bool above = false;
                    const double expected = ReferenceRoot(p2, s1, index, xt, xu, &above);
                    double q2 = p2, T2 = 0.0, a = p1, b = T1;
                    ClearMessages();
                    const int status = StopStatus([&] { thh_init_temperature(&q2, &T2, &a, &b, &index); });
                    if (above) {
                        EXPECT_TRUE(status == 1 || AtTheLimit(p2, s1, T2, index, xt, xu))
                            << p1 << " Pa, " << T1 << " degC -> " << p2 << " Pa: " << T2;
                        refused += status == 1;
                        continue;
                    }
                    ASSERT_EQ(status, -1) << p1 << " Pa, " << T1 << " degC -> " << p2 << " Pa\n" << Err();
                    ++read;
                    if (std::isnan(expected))
                        EXPECT_LT(T2, -150.0) << p1 << " Pa, " << T1 << " degC -> " << p2 << " Pa";
                    else
                        EXPECT_NEAR(T2, expected, 0.05) << p1 << " Pa, " << T1 << " degC -> " << p2 << " Pa";
                }
            }
    }
    EXPECT_GT(refused, 0) << "isentropes that leave the fluid's range";
    EXPECT_GT(read, refused) << "isentropes that stay in it";
}

// A node's isentrope at every band ratio, from starts in the liquid just above its band, in or
// below it, and from hot starts (water's data with 2 % gas; the Magnus law or 0.02 e^(0.05 T) barA
// under model 3, 50 kPa or 20 kPa under models 1 and 2): at pressures from 0 Pa to 50 MPa, and
// through the band of the start temperature, the answer lies within 0.05 K of the library's
// entropy root at the node's start entropy and gas fractions, or the read refuses where no root
// lies up to the fluid's limit. (Model 3 with Magnus from 2 bar and 20 degC gave 20.292 for
// 19.996 degC at 2951 Pa at the ratio 0.9, 1.91 K off at 0.999; from 15 kPa at 60 degC 77.90 for
// 99.35 at 91.1 kPa; the shipped block under model 1 from 100 Pa at 90 degC 183.8 degC with
// success beyond the limit; from 90 degC at 10 mPa 8.043 for 8.184.)
TEST_F(SplinesTest, NodeIsentropeIsTheEntropyRootOrRefused)
{
    struct Case {
        int model;
        const char* high;
        double ratio, pvaph, p0, T0;
        int aeration;
    } cases[] = {
        {3, kMagnus, 0.8, 0.0, 2e5, 20.0, 1},     {3, kMagnus, 0.9, 0.0, 2e5, 20.0, 1},
        {3, kMagnus, 0.95, 0.0, 2e5, 20.0, 1},    {3, kMagnus, 0.98, 0.0, 2e5, 20.0, 1},
        {3, kMagnus, 0.999, 0.0, 2e5, 20.0, 1},   {3, kMagnus, 0.9, 0.0, 2e5, 60.0, 1},
        {3, kMagnus, 0.0, 0.0, 2e5, 20.0, 1},     {3, kMagnus, 0.8, 0.0, 2e5, 90.0, 1},
        {3, kMagnus, 0.8, 0.0, 15000.0, 60.0, 1}, {3, "0.02*exp(0.05*T)", 0.5, 0.0, 30000.0, 60.0, 1},
        {2, nullptr, 0.99, 5e4, 2e5, 20.0, 1},    {1, nullptr, 0.995, 5e4, 2e5, 20.0, 1},
        {1, nullptr, 0.8, 0.0, 100.0, 90.0, 1},   {2, nullptr, 0.8, 0.0, 100.0, 90.0, 1},
        {2, nullptr, 0.0, 2e4, 2e5, 60.0, 1},     {3, kMagnus, 0.9, 0.0, 2e5, 20.0, 2},
        {2, nullptr, 0.999, 2e4, 2e5, 20.0, 3},   {0, nullptr, 0.0, 0.0, 2e5, 60.0, 1},
    };
    int index = 950;
    int refused = 0;
    double worst = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + (c.high ? std::string(" ") + c.high : std::string()) +
                     " ratio " + std::to_string(c.ratio) + " from " + std::to_string(c.p0) + " Pa, " +
                     std::to_string(c.T0) + " degC, aeration " + std::to_string(c.aeration));
        th_fluid* f = DefineIsentropeFluid(++index, c.model, 2.0, c.high, c.ratio, c.pvaph);
        f->aeration_mode = c.aeration;
        double p = c.p0, T = c.T0, xt = f->xt_default, xu = 0.0;
        thh_node n;
        thh_state_init_gas(&n, &p, &T, &index, &xt, &xu);
        xu = c.aeration == 1 ? 0.0 : thh_node_xu_equilibrium(&n);
        f->inittemp = 2;
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n), 0) << Err();
        double p0 = c.p0, T0 = c.T0;
        const double s0 = tfentropyptix_(&p0, &T0, &index, &xt, &xu);
        std::vector<double> pressures = {0.0, c.p0};
        for (double e = -3.0; e <= 7.71; e += 0.25) pressures.push_back(std::pow(10.0, e));
        if (c.model != 0) {
            double t = c.T0;
            if (c.model == 3) thh_update_vapour_pressures(&t, &index);
            const double H = f->pvaph, L = f->pvapl;
            for (int k = -2; k <= 14; ++k) pressures.push_back(L + k * (H - L) / 12.0);
            pressures.push_back(1.02 * H);
            pressures.push_back(1.1 * H);
        }
        for (double p2 : pressures) {
            if (p2 < 0.0) continue;
            bool above = false;
            const double expected = ReferenceRoot(p2, s0, index, xt, xu, &above);
            p = p2;
            double T2 = 0.0;
            ClearMessages();
            const int status = StopStatus([&] { T2 = thh_isentropic_temperature(&n); });
            if (above) {
                EXPECT_TRUE(status == 1 || AtTheLimit(p2, s0, T2, index, xt, xu)) << p2 << ": " << T2;
                refused += status == 1;
                continue;
            }
            ASSERT_EQ(status, -1) << p2 << "\n" << Err();
            ASSERT_FALSE(std::isnan(expected)) << "a root below -150 degC at " << p2;
            worst = std::max(worst, std::fabs(T2 - expected));
            EXPECT_NEAR(T2, expected, 0.05) << p2;
        }
    }
    EXPECT_GT(worst, 0.0) << "the checks saw spline values";
    EXPECT_GT(refused, 0) << "isentropes that climb beyond the fluid's limit";
}

// The spline p = f(rho) of temperature mode 2, with water of 2 % gas: at the density of the
// isentrope (by the library's entropy root at the fluid's reference gas fractions) it reads the
// pressure back within 1e-3, from (2 bar, 20 degC) under model 3 (Magnus) and model 0 at 30 kPa to
// 40 MPa, and under the cavitation models below the band down to 0.1 Pa. (Under model 3 it read
// 7.2256e8 Pa at the isentrope's density at 1 bar and 4.10e9 at 2 bar; below the band its points
// ended at 100 Pa, some 200 Pa apart there: it read 154.9 Pa back at 151.4 Pa and -53 Pa at 1 Pa.)
TEST_F(SplinesTest, PressureOfDensityOnTheIsentrope)
{
    const std::vector<double> above = {3e4, 1e5, 2e5, 4.5e5, 1e6, 1e7, 4e7};
    const std::vector<double> below = {0.1, 1.0, 13.0, 151.4, 420.0, 1496.0, 5000.0, 12000.0, 30000.0};
    struct Case {
        int model, aeration;
        double p0, T0, lowest;  // the reference root's bracket runs from `lowest` to the fluid's limit
        const std::vector<double>* pressures;
    } cases[] = {{0, 1, 2e5, 20.0, 0.0, &above},        {3, 1, 2e5, 20.0, 0.0, &above},
                 {1, 1, 2e5, 20.0, -150.0, &below},     {2, 2, 2e5, 60.0, -150.0, &below},
                 {3, 1, 2e5, 90.0, -150.0, &below},     {3, 3, 2e5, 60.0, -150.0, &below},
                 {1, 3, 1000.0, 20.0, -150.0, &below}};
    int index = 990;
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + ", aeration " + std::to_string(c.aeration) + " from " +
                     std::to_string(c.p0) + " Pa, " + std::to_string(c.T0) + " degC");
        th_fluid* f = DefineIsentropeFluid(++index, c.model, 2.0, kMagnus, 0.8);
        f->aeration_mode = c.aeration;
        f->thh_mode = 2;
        f->inittemp = 2;
        ASSERT_EQ(tfcreate_isentropic_temp_spline_(&index), 0) << Err();
        double p0 = c.p0, T0 = c.T0;
        int handle = -1;
        ClearMessages();
        ASSERT_EQ(StopStatus([&] { handle = tf_create_iso_patrho_(&p0, &T0, &index); }), -1) << Err();
        ASSERT_GE(handle, 0);
        double pRef = 101300.0, TRef = 0.0;
        thh_node reference;
        thh_state_init(&reference, &pRef, &TRef, &index);
        double xt = *reference.xt, xu = *reference.xu;
        const double s0 = tfentropyptix_(&p0, &T0, &index, &xt, &xu);
        for (double p : *c.pressures) {
            const double T = EntropyRootBetween(p, s0, c.lowest, c.lowest == 0.0 ? 40.0 : f->T_max, index, xt, xu);
            ASSERT_FALSE(std::isnan(T)) << p;
            double q = p, t = T;
            double rho = tfrhopti_(&q, &t, &index);
            EXPECT_NEAR(getspl(&handle, &rho) / p, 1.0, 1e-3) << p;
        }
    }
}

// Ordinary reads in the liquid keep the table's own answer (one entropy evaluation confirms it):
// the shipped water under model 0 and the shipped block's data under model 1, the fluid's table
// and a node's.
TEST_F(SplinesTest, OrdinaryReadsKeepTheTablesAnswer)
{
    int index = 995;
    for (int model : {0, 1}) {
        SCOPED_TRACE("model " + std::to_string(model));
        th_fluid* f = DefineIsentropeFluid(++index, model, model == 0 ? 0.0 : 2.0, nullptr, 0.0);
        ASSERT_EQ(tfcreate_isentropic_temp_spline_(&index), 0);
        for (double p1 : {2e5, 3.3e6, 2.2e7})
            for (double p2 : {1.5e5, 7.7e6, 3.1e7})
                for (double T1 : {5.0, 23.0, 61.0}) {
                    double x[3] = {p2, p1, T1}, table = 0.0;
                    ASSERT_EQ(spleval(&f->isent_temp_spline, x, &table), 1);
                    EXPECT_EQ(thh_isent_temp_lookup(&p2, &p1, &T1, &index), table) << p1 << " " << T1 << " " << p2;
                }
        StartedNode n(index, 2e5, 31.0);
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0);
        for (double p2 : {1.5e5, 2.5e6, 1.1e7, 3.7e7}) {
            n.p = p2;
            double x[3] = {p2, *n.node.xt, *n.node.xu}, table = 0.0;
            ASSERT_EQ(spleval(&n.node.isentropic_spline, x, &table), 1);
            EXPECT_EQ(thh_isentropic_temperature(&n.node), table) << p2;
        }
    }
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A read of an isentrope (a node's, the fluid's) at a pressure, or from a start, that is not
// finite refuses: the run stops, and with the library quiet the answer is not a number. (Under the
// cavitation models a pressure that is not a number was read as the floor's, and came back as the
// floor's temperature: -21.08 degC under model 3, 10.52 under model 1; quiet, +inf gave 49.5.)
TEST_F(SplinesTest, IsentropeReadsRefuseNonFiniteInputs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Input {
        bool node;
        double p2, p1;
    } inputs[] = {{true, nan, 2e5}, {true, inf, 2e5}, {false, nan, 2e5}, {false, inf, 2e5}, {false, 1e5, nan}};
    int index = 880;
    for (int model : {0, 1, 3}) {
        th_fluid* f = DefineIsentropeFluid(++index, model, 2.0, kMagnus, 0.8);
        f->thh_mode = 2;
        f->inittemp = 2;
        ASSERT_EQ(tfcreate_isentropic_temp_spline_(&index), 0) << Err();
        StartedNode n(index, 2e5, 20.0);
        ASSERT_EQ(tfcreate_isentropic_temp_node_(&n.node), 0) << Err();
        for (const Input& in : inputs)
            for (int quiet : {0, 1}) {
                SCOPED_TRACE("model " + std::to_string(model) + (in.node ? ", node" : ", fluid") + " at " +
                             std::to_string(in.p2) + " Pa from " + std::to_string(in.p1) + " Pa, quiet " +
                             std::to_string(quiet));
                double T = 0.0, p2 = in.p2, p1 = in.p1, T1 = 20.0;
                n.p = in.p2;
                thh_set_quiet(quiet);
                ClearMessages();
                const int status = StopStatus([&] {
                    T = in.node ? thh_isentropic_temperature(&n.node) : thh_isent_temp_lookup(&p2, &p1, &T1, &index);
                });
                thh_set_quiet(0);
                if (quiet) {
                    EXPECT_TRUE(status == 1 || std::isnan(T)) << T;
                } else {
                    EXPECT_EQ(status, 1) << T;
                }
            }
    }
}

}  // namespace
}  // namespace zyr::test
