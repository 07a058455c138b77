#include "properties/liquids/density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/sound_speed.h"
#include "properties/liquids/transport.h"
#include "properties/liquids/enthalpy.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using DensityTest = LiquidTest;

// The equilibrium bulk modulus and the expansion coefficient are the pressure and temperature
// derivatives of the fluid density, in every pressure band of cavitation models 0, 2 and 3 and
// aeration modes 1 to 3 (xt given for mode 2, xt and xu held for mode 3).
TEST_F(DensityTest, BulkModulusAndExpansionAreDerivativesOfTheDensity)
{
    struct Fluid {
        const char* law;
        int index;
        int model;
    };
    std::vector<Fluid> fluids;
    int next = 10;
    for (int model : {0, 2, 3}) {
        DefineFullPolynomial(next, model);
        fluids.push_back({"polynomial", next++, model});
        DefineTait(next, model);
        fluids.push_back({"Tait", next++, model});
    }
    for (const Fluid& fl : fluids)
        if (fl.model == 3) SetVapourLaws(fl.index);

    double T = 30.0;
    for (const Fluid& fl : fluids) {
        int index = fl.index;
        th_fluid* f = Record(index);
        if (fl.model == 3) thh_update_vapour_pressures(&T, &index);
        const double pvh = f->pvaph, pvl = f->pvapl;
        const double bands[4] = {2e7, 1e6, 0.5 * (pvh + pvl), 0.8 * pvl};
        const char* bandNames[4] = {"above psat", "gas release", "vapour", "below pvapl"};
        for (int aeration : {1, 2, 3}) {
            f->aeration_mode = aeration;
            double xt = 0.02, xu = 0.005;
            double* xtp = aeration == 1 ? nullptr : &xt;
            double* xup = aeration == 3 ? &xu : nullptr;
            for (int b = 0; b < 4; ++b) {
                const std::string where = std::string(fl.law) + ", model " + std::to_string(fl.model) + ", aeration " +
                                          std::to_string(aeration) + ", " + bandNames[b];
                double p = bands[b], t = T;
                auto rho = [&](double pp, double tt) { return tfrhoptix_(&pp, &tt, &index, xtp, xup); };
                const double r = rho(p, t);
                const double drdp = Derivative([&](double x) { return rho(x, t); }, p, 1e-4 * p);
                const double drdT = Derivative([&](double x) { return rho(p, x); }, t, 1e-3);
                const double K = tfbulkptxi_(&p, &t, &index, xtp, xup);
                const double alpha = tfalphaptxi_(&p, &t, &index, xtp, xup);
                EXPECT_NEAR(K / (r / drdp), 1.0, 1e-6) << where << ": K " << K << " vs " << r / drdp;
                EXPECT_NEAR(alpha, -drdT / r, 1e-6 * std::fabs(drdT / r) + 1e-12) << where;
            }
        }
    }
}

// At the pressure floor (p = 0 or -5 Pa, a locked evaluation) every mixture law gives its limit
// p -> 0+, the value of the same law at 1e-9 Pa, and nothing is NaN: fluids with and without
// gas and with and without vapour, cavitation models 2 and 3, aeration modes 1 to 3 with xt and
// xu of 0 or not. Where gas or vapour is left the density is 0, without either the liquid's.
// (A gas-free fluid, and aeration mode 3 with xu = 0, gave a density of NaN.)
TEST_F(DensityTest, MixtureLawsAtThePressureFloorTakeTheirLimits)
{
    using Law = double (*)(double*, double*, int*, double*, double*);
    struct Named {
        const char* name;
        Law law;
    };
    const Named laws[] = {{"rho", tfrhoptix_},    {"K", tfbulkptxi_},       {"K frozen", tfbulkfrptxi_},
                          {"alpha", tfalphaptxi_}, {"gamma", tfgammaptxi_}, {"mu", tfmuptxi_},
                          {"lambda", tflambdaptxi_}};
    int index = 40;
    for (int model : {2, 3}) {
        for (bool vapour : {true, false}) {
            if (model == 3 && !vapour) continue;  // model 3's vapour pressures are laws of T
            for (double gas : {0.0, 2.0}) {
                for (int aeration : {1, 2, 3}) {
                    std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
                    d[59] = gas;
                    d[62] = vapour ? 2e4 : 0.0;
                    d[63] = vapour ? 1e4 : 0.0;
                    thh_define_fluid_from_data(d.data(), "water", ++index, model);
                    if (model == 3) SetVapourLaws(index);
                    th_fluid* f = Record(index);
                    f->aeration_mode = aeration;
                    for (double xt : {0.0, 0.02}) {
                        for (double xu : {0.0, 0.01}) {
                            if (aeration != 3 && xu != 0.0) continue;
                            const std::string member = "model " + std::to_string(model) + (vapour ? "" : " no vapour") +
                                                       " gas " + std::to_string(gas) + " aeration " +
                                                       std::to_string(aeration) + " xt " + std::to_string(xt) +
                                                       " xu " + std::to_string(xu);
                            for (const Named& l : laws) {
                                auto at = [&](double p) {
                                    double pp = p, t = 20.0, x = xt, u = xu, v = 0.0;
                                    EXPECT_EQ(StopStatus([&] { v = l.law(&pp, &t, &index, &x, aeration == 3 ? &u : nullptr); }), -1)
                                        << Err();
                                    return v;
                                };
                                SCOPED_TRACE(member + " " + l.name);
                                const double scale = std::fabs(at(1e6)), limit = at(1e-9);
                                for (double floor : {0.0, -5.0}) {
                                    SCOPED_TRACE(floor);
                                    SetMode(1);
                                    const double v = at(floor);
                                    SetMode(0);
                                    EXPECT_FALSE(std::isnan(v));
                                    EXPECT_NEAR(v, limit, 1e-4 * scale + 1e-3 * std::fabs(limit));
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST_F(DensityTest, TaitDerivativesAndBulkModulus)
{
    DefineTait(3, 0);
    int index = 3;
    for (double p : {1e5, 3e7, 2e8}) {
        for (double T : {-10.0, 40.0, 95.0}) {
            thh_node s;
            double pp = p, tt = T;
            thh_state_init(&s, &pp, &tt, &index);
            auto rho = [&](double a, double b) {
                double x = a, y = b;
                thh_node q;
                thh_state_init(&q, &x, &y, &index);
                return thh_tait_density(&q);
            };
            const double hp = 1e-5 * p + 1.0, hT = 1e-2;
            const double dp = (rho(p + hp, T) - rho(p - hp, T)) / (2.0 * hp);
            const double dT = (rho(p, T + hT) - rho(p, T - hT)) / (2.0 * hT);
            const double d2T = (rho(p, T + hT) - 2.0 * rho(p, T) + rho(p, T - hT)) / (hT * hT);
            const double r = thh_tait_density(&s);
            EXPECT_NEAR(thh_tait_drho_dp(&s) / dp, 1.0, 1e-7) << p << " " << T;
            EXPECT_NEAR(thh_tait_drho_dT(&s) / dT, 1.0, 1e-7) << p << " " << T;
            EXPECT_NEAR(thh_tait_d2rho_dT2(&s), d2T, 1e-4 * std::fabs(d2T) + 1e-7) << p << " " << T;
            EXPECT_NEAR(thh_tait_bulk_modulus(&s) / (r / dp), 1.0, 1e-7);
            EXPECT_NEAR(thh_tait_expansion(&s), -dT / r, 1e-9);
            EXPECT_NEAR(tfdvsdppti_(&pp, &tt, &index), -dp / (r * r), 1e-7 * std::fabs(dp / (r * r)));
            EXPECT_NEAR(tfdvsdtpti_(&pp, &tt, &index), -dT / (r * r), 1e-7 * std::fabs(dT / (r * r)));
        }
    }
    // At the reference pressure the Tait density is rho_r (1 - alpha T_K).
    double p = 1e5, T = 25.0;
    EXPECT_DOUBLE_EQ(tfliqrhopti_(&p, &T, &index), 1100.0 * (1.0 - 6e-4 * 298.15));
}

// dv/dp and dv/dT of a Tait liquid are the liquid's, whatever gas and vapour the fluid carries:
// central differences of 1 / (the library's liquid density), for cavitation models 0, 2 and 3,
// every aeration mode, pressures in every band (above psat, gas release, vapour, below pvapl)
// and temperatures from 0 to 80 degC. (Under model 2 the mixture density squared divided: at
// 15 kPa, 20 degC, 2 % gas, -5.15e-8 for the liquid's -4.46e-13.)
TEST_F(DensityTest, TaitVolumeDerivativesAreTheLiquidsInEveryBand)
{
    int next = 20;
    for (int model : {0, 2, 3}) {
        for (int aeration : {1, 2, 3}) {
            int index = next++;
            th_fluid* f = DefineTait(index, model);
            if (model == 3) SetVapourLaws(index);
            f->aeration_mode = aeration;
            for (double T : {0.0, 20.0, 50.0, 80.0}) {
                double t = T;
                if (model == 3) thh_update_vapour_pressures(&t, &index);
                const double pvh = f->pvaph > 0.0 ? f->pvaph : 5e4, pvl = f->pvapl > 0.0 ? f->pvapl : 4e4;
                for (double p : {2e7, 1e6, 0.5 * (pvh + pvl), 0.5 * pvl, 1.5e4}) {
                    SCOPED_TRACE("model " + std::to_string(model) + " aeration " + std::to_string(aeration) + " T " +
                                 std::to_string(T) + " p " + std::to_string(p));
                    auto v = [&](double pp, double tt) { return 1.0 / tfliqrhopti_(&pp, &tt, &index); };
                    const double dvdp = Derivative([&](double x) { return v(x, T); }, p, 1e-3 * p);
                    const double dvdT = Derivative([&](double x) { return v(p, x); }, T, 1e-2);
                    double pp = p, tt = T;
                    EXPECT_NEAR(tfdvsdppti_(&pp, &tt, &index), dvdp, 1e-7 * std::fabs(dvdp));
                    EXPECT_NEAR(tfdvsdtpti_(&pp, &tt, &index), dvdT, 1e-7 * std::fabs(dvdT));
                }
            }
        }
    }
}

TEST_F(DensityTest, EdgeCasesOfTheLaws)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 3e6, T = 40.0;
    // A reduced-form fluid ignores v_coef 5 to 10.
    const double before = tfliqrhopti_(&p, &T, &water);
    for (int k = 5; k < 11; ++k) w->v_coef[k] = 1e-3;
    EXPECT_EQ(tfliqrhopti_(&p, &T, &water), before);

    // Model 2 above psat: rho_l / (1 - xt).
    DefineFullPolynomial(4, 2);
    int four = 4;
    double xt = 0.01, high = 2e7;
    EXPECT_DOUBLE_EQ(tfrhoptix_(&high, &T, &four, &xt, nullptr), tfliqrhopti_(&high, &T, &four) / 0.99);

    // A Tait law past its pole (1 + dp/B <= 0) fails like a non-positive density.
    DefineTait(5, 0);
    int five = 5;
    double negative = -5e8;
    EXPECT_EQ(StopStatus([&] { tfliqrhopti_(&negative, &T, &five); }), 1);
    EXPECT_NE(Err().find("density should be greater than zero."), std::string::npos);

    // tfdvsdppti_ on a polynomial fluid stops with its message.
    ClearMessages();
    EXPECT_EQ(StopStatus([&] { tfdvsdppti_(&p, &T, &water); }), 1);
    EXPECT_NE(Err().find("tfdvsdppti_ supported only for TFFD4/TFFD04"), std::string::npos);
}

TEST_F(DensityTest, NonPositiveDensities)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 1e5, T = 20.0;
    // A polynomial giving v <= 0 stops even when quiet.
    w->v_ref = -1.0;
    thh_set_quiet(1);
    EXPECT_EQ(StopStatus([&] { tfliqrhopti_(&p, &T, &water); }), 1);
    thh_set_quiet(0);
    w->v_ref = 0.001;
    // A NaN temperature is no positive density either.
    ClearMessages();
    double nan = std::nan("");
    EXPECT_EQ(StopStatus([&] { tfliqrhopti_(&p, &nan, &water); }), 1);
    EXPECT_NE(Err().find("density should be greater than zero."), std::string::npos);
    // A mixture density <= 0 while quiet is returned silently.
    DefineFullPolynomial(4, 2);
    int four = 4;
    thh_set_quiet(1);
    ClearMessages();
    EXPECT_LT(tfmixrhopti_(&p, &T, &four, -1000.0), 0.0);
    EXPECT_EQ(Err(), "");
    thh_set_quiet(0);
    EXPECT_EQ(StopStatus([&] { tfmixrhopti_(&p, &T, &four, -1000.0); }), 1);
}

TEST_F(DensityTest, PressureFloorSetsTheCallersPressureAndAsksForAStepReduction)
{
    DefineFullPolynomial(4, 2);
    int four = 4;
    double p = -2e3, T = 20.0;
    const int before = GetStepReductionCount();
    const double cp = tfmixcppti_(&p, &T, &four, 4000.0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(GetStepReductionCount(), before + 1);
    // vapour and gas only: their cp, the same at every pressure below the band
    double below = 0.5 * Record(4)->pvapl;
    EXPECT_NEAR(cp, tfcppti_(&below, &T, &four), 1e-12 * cp) << "vapour and gas only";
}

}  // namespace
}  // namespace zyr::test
