#include "properties/liquids/sound_speed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/splines.h"
#include "core/run_flags.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using SoundSpeedTest = LiquidTest;

// Temperature of the state at pressure p with entropy s, by bisection on the entropy.
double IsentropicTemperature(double p, double s, int index)
{
    double lo = -20.0, hi = 150.0;
    for (int k = 0; k < 200 && hi - lo > 1e-13; ++k) {
        double mid = 0.5 * (lo + hi);
        (tfentropypti_(&p, &mid, &index) < s ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Ks = rho (dp/drho)_s by a central difference along the isentrope through (p, T).
double IsentropicBulkByDifferences(double p, double T, int index, double h)
{
    const double s = tfentropypti_(&p, &T, &index);
    double pPlus = p + h, pMinus = p - h;
    double TPlus = IsentropicTemperature(pPlus, s, index), TMinus = IsentropicTemperature(pMinus, s, index);
    const double rho = tfrhopti_(&p, &T, &index);
    return rho * 2.0 * h / (tfrhopti_(&pPlus, &TPlus, &index) - tfrhopti_(&pMinus, &TMinus, &index));
}

TEST_F(SoundSpeedTest, IsentropicBulkModulusFollowsTheIsentrope)
{
    DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    for (double T : {10.0, 20.0, 40.0, 70.0}) {
        double p = 1e5;  // the reference pressure of the polynomials
        const double expected = IsentropicBulkByDifferences(p, T, water, 5e4);
        EXPECT_NEAR(tfbulkispti_(&p, &T, &water) / expected, 1.0, 1e-4) << "water at " << T;
        EXPECT_DOUBLE_EQ(tfbulkisfrpti_(&p, &T, &water), tfbulkispti_(&p, &T, &water)) << "no gas: same variants";
    }
    DefineTait(5, 0);
    int tait = 5;
    for (double p : {1e5, 1e7, 1e8})
        for (double T : {0.0, 20.0, 60.0}) {
            const double expected = IsentropicBulkByDifferences(p, T, tait, 5e4);
            EXPECT_NEAR(tfbulkispti_(&p, &T, &tait) / expected, 1.0, 1e-4) << "Tait at " << p << " Pa, " << T;
        }
}

// Under cavitation model 3 the vapour pressures move with T, so the gamma spline (laid out at one
// temperature) is not read: the isentropic bulk modulus is gamma K of the identity
// gamma = cp / (cp - T alpha^2 K / rho), or its refusal where gamma is not positive.
TEST_F(SoundSpeedTest, ModelThreeIsentropicBulkModulusIsTheIdentity)
{
    th_fluid* f = DefineFullPolynomial(6, 3);
    SetVapourLaws(6);
    int six = 6;
    ASSERT_EQ(tfcreate_gamma_spline_(&six), 0);
    ASSERT_GE(f->gamma_spline, 0);
    double T = 20.0;
    int computed = 0;
    for (double p : {0.8e5, 1.0e5, 1.1e5, 1.2e5, 1.4e5, 1e6}) {
        SCOPED_TRACE(p);
        double pp = p;
        const double K = tfbulkpti_(&pp, &T, &six), cp = tfcppti_(&pp, &T, &six);
        const double alpha = tfalphapti_(&pp, &T, &six), rho = tfrhopti_(&pp, &T, &six);
        const double gamma = cp / (cp - alpha * alpha * K * (T + 273.15) / rho);
        ClearMessages();
        if (gamma > 0.0) {
            EXPECT_NEAR(tfbulkispti_(&pp, &T, &six), gamma * K, 1e-9 * std::fabs(gamma * K));
            ++computed;
        } else {
            EXPECT_EQ(StopStatus([&] { tfbulkispti_(&pp, &T, &six); }), 1);
            EXPECT_NE(Err().find("gamma is negative"), std::string::npos);
        }
    }
    EXPECT_GT(computed, 0);
}

TEST_F(SoundSpeedTest, TaitGammaIsTheThermodynamicIdentity)
{
    DefineTait(5, 0);
    int tait = 5;
    for (double p : {1e5, 3e7})
        for (double T : {5.0, 50.0}) {
            const double cp = tfcppti_(&p, &T, &tait), alpha = tfalphapti_(&p, &T, &tait);
            const double K = tfbulkpti_(&p, &T, &tait), rho = tfrhopti_(&p, &T, &tait);
            EXPECT_NEAR(tfgammapti_(&p, &T, &tait), cp / (cp - alpha * alpha * K * (T + 273.15) / rho), 1e-12);
        }
    // Without cavitation the Tait liquid uses its own thermodynamics whatever modulus is given.
    double p = 1e6, T = 20.0;
    thh_node s;
    thh_state_init(&s, &p, &T, &tait);
    double K1 = 1e9, K2 = 5e9;
    EXPECT_EQ(thh_gamma_from_bulk(&s, &K1), thh_gamma_from_bulk(&s, &K2));
}

// Near its reference pressure; the fitted compressibility is constant, so the fit drifts away from
// 10 to 40 degC and at higher pressures.
TEST_F(SoundSpeedTest, WaterSoundSpeedIsCloseToIapws)
{
    DefineWater();
    int water = THH_LIQUID_WATER_INDEX;
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/liquids/reference/water_sound_iapws.csv");
    std::string line;
    int rows = 0;
    double worst = 0.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream row(line);
        double p, T, w, Ks, gamma;
        row >> p >> T >> w >> Ks >> gamma;
        worst = std::max(worst, std::fabs(tfsoundpti_(&p, &T, &water) / w - 1.0));
        ++rows;
    }
    ASSERT_EQ(rows, 14);
    EXPECT_LT(worst, 0.02);
}

double UserModulus(thh_node*) { return 3e9; }
double UserGamma(thh_node*) { return 1.25; }
double NegativeCp(thh_node*) { return -1000.0; }
double SmallCp(thh_node*) { return 1e-3; }

TEST_F(SoundSpeedTest, UserSlotsAndVariants)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double p = 1e6, T = 20.0;
    // The isentropic slot serves both variants; the ratio slot only the ratio.
    f->user_fn_node[THH_NODE_ISENTROPIC_BULK] = UserModulus;
    f->user_fn_node[THH_NODE_GAMMA] = UserGamma;
    EXPECT_EQ(tfbulkispti_(&p, &T, &four), 3e9);
    EXPECT_EQ(tfbulkisfrpti_(&p, &T, &four), 3e9);
    EXPECT_EQ(tfgammapti_(&p, &T, &four), 1.25);
    EXPECT_DOUBLE_EQ(tfsoundpti_(&p, &T, &four), std::sqrt(3e9 / tfrhopti_(&p, &T, &four)));
    f->user_fn_node[THH_NODE_ISENTROPIC_BULK] = nullptr;
    f->user_fn_node[THH_NODE_GAMMA] = nullptr;

    // In the release band the equilibrium modulus is softer than the frozen one.
    EXPECT_LT(tfbulkispti_(&p, &T, &four), tfbulkisfrpti_(&p, &T, &four));

    // A gamma spline is read for aeration mode 1 with gas, computed directly without gas.
    std::vector<double> pAxis = {0.0, 1e8}, TAxis = {0.0, 100.0};
    double* axes[2] = {pAxis.data(), TAxis.data()};
    std::vector<double> values = {2.0, 2.0, 2.0, 2.0};
    int dim = 2, points[2] = {2, 2}, codes[4] = {1, 1, 1, 1}, disc = 0;
    f->gamma_spline = lsplinitnd(&dim, points, axes, values.data(), codes, &disc);
    ASSERT_GE(f->gamma_spline, 0);
    f->aeration_mode = 1;
    thh_node s;
    double xt = 1e-3, none = 1e-8;
    thh_state_init_gas(&s, &p, &T, &four, &xt, nullptr);
    EXPECT_DOUBLE_EQ(thh_isentropic_bulk_modulus(&s), 2.0 * thh_bulk_modulus_eq(&s));
    thh_state_init_gas(&s, &p, &T, &four, &none, nullptr);
    double K = thh_bulk_modulus_eq(&s);
    EXPECT_DOUBLE_EQ(thh_isentropic_bulk_modulus(&s), thh_gamma_from_bulk(&s, &K) * K);
    f->aeration_mode = 2;
    thh_state_init_gas(&s, &p, &T, &four, &xt, nullptr);
    K = thh_bulk_modulus_eq(&s);
    EXPECT_DOUBLE_EQ(thh_isentropic_bulk_modulus(&s), thh_gamma_from_bulk(&s, &K) * K) << "transport: no spline";
}

TEST_F(SoundSpeedTest, RatioChecks)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double p = 1e7, T = 20.0;
    // 0 < gamma < 1: one warning per fluid, in print evaluations only.
    f->user_fn_node[THH_NODE_CP] = NegativeCp;
    const double g = tfgammapti_(&p, &T, &four);
    EXPECT_GT(g, 0.0);
    EXPECT_LT(g, 1.0);
    EXPECT_EQ(Err(), "") << "not a print evaluation";
    SetPrintEvaluation(system_.get());
    EXPECT_EQ(tfgammapti_(&p, &T, &four), g);
    EXPECT_NE(Err().find("between 0 and 1"), std::string::npos);
    EXPECT_NE(Err().find("Warning in Thermal Hydraulic fluid 4"), std::string::npos);
    EXPECT_NE(Err().find("This warning will not be displayed again\n"), std::string::npos);
    EXPECT_EQ(f->gamma_warned, 1);
    ClearMessages();
    tfgammapti_(&p, &T, &four);
    EXPECT_EQ(Err(), "");
    // gamma < 0 stops the run; with quiet set the value is returned unchecked.
    f->user_fn_node[THH_NODE_CP] = SmallCp;
    SetMode(0);
    thh_set_quiet(1);
    EXPECT_LT(tfgammapti_(&p, &T, &four), 0.0);
    thh_set_quiet(0);
    EXPECT_EQ(StopStatus([&] { tfgammapti_(&p, &T, &four); }), 1);
    EXPECT_NE(Err().find("gamma is negative"), std::string::npos);
}

}  // namespace
}  // namespace zyr::test
