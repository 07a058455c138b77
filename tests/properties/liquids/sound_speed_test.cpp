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
#include "properties/liquids/diesel.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/gas_release.h"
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

// The frozen gamma, isentropic modulus and sound speed are those of the mixture at a fixed
// composition: each phase (liquid, vapour, free gas; the dissolved gas carries its enthalpy and no
// volume) follows its own density and enthalpy laws with its mass held, so by differences of the
// library's phase laws alpha_fr = (dv/dT)_p / v, K_fr = -v / (dv/dp)_T, cp_fr = (dh/dT)_p and
// gamma_fr = cp_fr / (cp_fr - T v alpha_fr^2 K_fr): cavitation models 1 to 3, aeration modes 1 to 3,
// water and Tait liquids, n = 1.4 and 1, in the vapour band, the release band, above psat and below
// pvapl. gamma_fr >= 1, Ks >= K > 0 and c finite. (The frozen gamma took the equilibrium
// expansion: model 3 at 4000 Pa gave gamma < 0, Ks -49.8 Pa and c NaN.)
TEST_F(SoundSpeedTest, FrozenGammaIsThatOfAFixedComposition)
{
    int index = 200;
    for (int model : {1, 2, 3}) {
        for (bool tait : {false, true}) {
            if (model == 1 && tait) continue;
            for (int aeration : {1, 2, 3}) {
                for (double n : {1.4, 1.0}) {
                    th_fluid* f = DefineBandFluid(++index, model, tait ? 2 : 0);
                    f->aeration_mode = aeration;
                    f->gas_n = n;
                    f->gas_n_inv = 1.0 / n;
                    double x = aeration == 1 ? f->xt_default : 0.02, u = 0.4 * x;
                    double* xu = aeration == 3 ? &u : nullptr;
                    const double m = model == 1 && aeration == 1 ? f->xt_default : x;  // the diesel air
                    for (double T : {20.0, 60.0}) {
                        double t = T;
                        if (model == 3) thh_update_vapour_pressures(&t, &index);
                        const double pvh = f->pvaph, pvl = f->pvapl;
                        for (double p : {0.5 * pvl, pvl + 0.3 * (pvh - pvl), pvl + 0.8 * (pvh - pvl), 2.0 * pvh, 1e6, 2e7}) {
                            SCOPED_TRACE("model " + std::to_string(model) + (tait ? " Tait" : " water") + " aeration " +
                                         std::to_string(aeration) + " n " + std::to_string(n) + " T " +
                                         std::to_string(T) + " p " + std::to_string(p));
                            // the composition at (p, T)
                            double pp = p, tt = T;
                            thh_node st;
                            thh_state_init_gas(&st, &pp, &tt, &index, &x, xu);
                            double yv, free;
                            if (model == 1) {
                                yv = thh_vapour_mass_fraction_diesel(&st, thh_liquid_density(&st));
                                free = m;
                            } else {
                                yv = thh_vapour_fraction(&st);
                                free = aeration == 3 ? u : x * thh_gas_release_fraction(&st);
                            }
                            const double liquid = (1.0 - (model == 1 ? m : x)) * (1.0 - yv);
                            const double vapour = (1.0 - (model == 1 ? m : x)) * yv;
                            auto phases = [&](double q, double tq, double* v, double* h) {
                                thh_node a;
                                thh_state_init_gas(&a, &q, &tq, &index, &x, xu);
                                const int saved = f->cav_model;
                                f->cav_model = 0;
                                const double rl = tfliqrhopti_(&q, &tq, &index), hl = tfhpti_(&q, &tq, &index);
                                f->cav_model = saved;
                                double rg, rv;
                                if (model == 1) {
                                    rg = thh_air_density(&a);
                                    rv = thh_vapour_density_diesel(&a);
                                } else {
                                    rg = f->gas_density_n * 273.15 / (tq + 273.15) * std::pow(q / 101300.0, 1.0 / n);
                                    rv = thh_vapour_density(&a);
                                }
                                *v = liquid / rl + (vapour > 0.0 ? vapour / rv : 0.0) + (free > 0.0 ? free / rg : 0.0);
                                const double hv = thh_vapour_enthalpy(&a);
                                const double hg = f->h_ref + (tq - f->ref_T) * f->gas_cp;
                                *h = liquid * hl + vapour * hv + (model == 1 ? m : x) * hg;
                            };
                            auto vAt = [&](double q, double tq) {
                                double v, h;
                                phases(q, tq, &v, &h);
                                return v;
                            };
                            auto hAt = [&](double q, double tq) {
                                double v, h;
                                phases(q, tq, &v, &h);
                                return h;
                            };
                            const double v = vAt(p, T), TK = T + 273.15;
                            ASSERT_NEAR(v * tfrhoptix_(&pp, &tt, &index, &x, xu), 1.0, 1e-9) << "the same mixture";
                            const double alpha = Derivative([&](double q) { return vAt(p, q); }, T, 1e-3) / v;
                            const double K = -v / Derivative([&](double q) { return vAt(q, T); }, p, 1e-5 * p);
                            const double cp = Derivative([&](double q) { return hAt(p, q); }, T, 1e-3);
                            const double gamma = cp / (cp - TK * v * alpha * alpha * K);
                            EXPECT_NEAR(tfbulkfrptxi_(&pp, &tt, &index, &x, xu), K, 1e-6 * K);
                            EXPECT_NEAR(tfgammaptxi_(&pp, &tt, &index, &x, xu), gamma, 1e-6 * gamma);
                            const double Ks = tfbulkisfrptxi_(&pp, &tt, &index, &x, xu);
                            EXPECT_NEAR(Ks, gamma * K, 1e-6 * gamma * K);
                            EXPECT_GE(gamma, 1.0 - 1e-12);
                            EXPECT_GE(Ks, K * (1.0 - 1e-12));
                            EXPECT_NEAR(tfsoundptxi_(&pp, &tt, &index, &x, xu), std::sqrt(gamma * K * v),
                                        1e-6 * std::sqrt(gamma * K * v));
                        }
                    }
                }
            }
        }
    }
}

// In the vapour band the equilibrium isentropic modulus is rho (dp/drho)_s along the isentrope of
// the library's own entropy, and the equilibrium gamma >= 1: models 1 to 3 with water's liquid and
// 2 % gas. At 4000 Pa and 20 degC under model 3 the consistent laws give cp 45773 J/(kg K),
// gamma 4.541 and Ks 2600.8 Pa (values worked out independently of this code).
TEST_F(SoundSpeedTest, VapourBandIsentropicModulusFollowsTheIsentrope)
{
    int index = 300;
    for (int model : {1, 2, 3}) {
        th_fluid* f = DefineBandFluid(++index, model, 0);
        for (double T : {20.0, 50.0}) {
            double t = T;
            if (model == 3) thh_update_vapour_pressures(&t, &index);
            const double pvh = f->pvaph, pvl = f->pvapl;
            for (double w : {0.2, 0.5, 0.8}) {
                double p = pvl + w * (pvh - pvl);
                SCOPED_TRACE("model " + std::to_string(model) + " T " + std::to_string(T) + " p " + std::to_string(p));
                const double s = tfentropypti_(&p, &t, &index), h = 1e-4 * p;
                auto isentrope = [&](double q) {
                    double lo = T - 5.0, hi = T + 5.0;
                    for (int k = 0; k < 200 && hi - lo > 1e-13; ++k) {
                        double mid = 0.5 * (lo + hi);
                        (tfentropypti_(&q, &mid, &index) < s ? lo : hi) = mid;
                    }
                    double Tq = 0.5 * (lo + hi);
                    return tfrhopti_(&q, &Tq, &index);
                };
                const double expected = tfrhopti_(&p, &t, &index) * 2.0 * h / (isentrope(p + h) - isentrope(p - h));
                const double Ks = tfbulkispti_(&p, &t, &index), K = tfbulkpti_(&p, &t, &index);
                EXPECT_NEAR(Ks, expected, 1e-5 * expected);
                EXPECT_GE(Ks, K);
                EXPECT_GT(K, 0.0);
            }
        }
    }
    int three = 303;
    double p = 4000.0, T = 20.0;
    EXPECT_NEAR(tfcppti_(&p, &T, &three), 45773.0, 1.0);
    EXPECT_NEAR(tfbulkispti_(&p, &T, &three) / tfbulkpti_(&p, &T, &three), 4.541, 1e-3);
    EXPECT_NEAR(tfbulkispti_(&p, &T, &three), 2600.8, 0.1);
    const double c = tfsoundpti_(&p, &T, &three);
    EXPECT_TRUE(std::isfinite(c) && c > 0.0);
}

// At the pressure floor (p <= 0, a locked evaluation) only gas and vapour are left and the sound
// speed is its limit p -> 0+: 0 for n > 1 (K / rho goes as p^(1 - 1/n)), and for n = 1 the ideal
// gases' c^2 = gamma R T with R = p v / T = m R_g + (1 - m) R_v and gamma = cp / (cp - R), the value
// at 1e-9 Pa: cavitation models 1 to 3, aeration modes 1 and 3, with and without gas. NaN stays
// NaN; at 1e-300 Pa the speed is small, positive and reached without a refusal. (It was
// sqrt(0/0) = NaN; at 1e-300 Pa the diesel laws' and aeration mode 3's frozen modulus was NaN
// or 0 for n p.)
TEST_F(SoundSpeedTest, SoundSpeedAtThePressureFloorIsItsLimit)
{
    int index = 400;
    for (int model : {1, 2, 3}) {
        for (double n : {1.0, 1.4}) {
            for (double gas : {0.0, 2.0}) {
              for (int aeration : {1, 3}) {
                th_fluid* f = DefineBandFluid(++index, model, 0, gas);
                f->aeration_mode = aeration;
                f->gas_n = n;
                f->gas_n_inv = 1.0 / n;
                const double T = 20.0, TK = T + 273.15, m = f->xt_default;
                double Rg, Rv;
                if (model == 1) {
                    const double g = f->pvaph - 101300.0, Tv0 = 273.15 + g * (1.41e-7 - 1.98e-16 * g);
                    Rg = 101300.0 / (1.293 * 273.15);
                    Rv = f->pvaph / (Tv0 * f->vap_density_n);
                } else {
                    Rg = 101300.0 / (273.15 * f->gas_density_n);
                    Rv = model == 2 ? f->pvaph / (273.15 * f->vap_density_n)
                                    : 2271.1085977049997 / 273.15 / (1e-3 * f->vap_molar_mass);
                }
                // the cp of gas and vapour, the same at every pressure below the band
                double below = 0.5 * f->pvapl, tb = T;
                const double R = m * Rg + (1.0 - m) * Rv, cp = tfcppti_(&below, &tb, &index);
                const double ideal = n == 1.0 ? std::sqrt(cp / (cp - R) * R * TK) : 0.0;
                // that cp is (dh/dT)_p of the library's enthalpy there
                auto hBelow = [&](double t) { return tfhpti_(&below, &t, &index); };
                EXPECT_NEAR(cp, Derivative(hBelow, T, 1e-3), 1e-7 * cp);
                auto c = [&](double p) {
                    double pp = p, t = T, v = 0.0;
                    EXPECT_EQ(StopStatus([&] { v = tfsoundpti_(&pp, &t, &index); }), -1) << Err();
                    return v;
                };
                SCOPED_TRACE("model " + std::to_string(model) + " n " + std::to_string(n) + " gas " +
                             std::to_string(gas) + " aeration " + std::to_string(aeration));
                SetMode(1);
                for (double p : {0.0, -5.0, -HUGE_VAL}) {
                    EXPECT_NEAR(c(p), ideal, 1e-9 * ideal) << p;
                }
                EXPECT_TRUE(std::isnan(c(std::nan(""))));
                SetMode(0);
                if (n == 1.0) {
                    EXPECT_NEAR(c(1e-9), ideal, 1e-9 * ideal);
                } else {
                    EXPECT_LT(c(1e-300), 1e-30);
                    EXPECT_GT(c(1e-300), 0.0);
                    double p = 1e-300, t = T;
                    EXPECT_NEAR(tfbulkfrpti_(&p, &t, &index), n * p, 1e-9 * n * p) << "the gas's n p";
                }
              }
            }
        }
    }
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
