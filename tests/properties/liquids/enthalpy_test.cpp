#include "properties/liquids/enthalpy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/liquids/density.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_state.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using EnthalpyTest = LiquidTest;

TEST_F(EnthalpyTest, MixtureEnthalpyCountsAllGasAlsoAbovePsat)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    f->ref_T = 0.0;
    f->h_ref = 500.0;
    int four = 4;
    double T = 40.0, xt = 0.03;
    const double hg = 500.0 + f->gas_cp * 40.0;
    for (double p : {2e7, 1e6}) {
        f->cav_model = 0;
        const double hl = tfhpti_(&p, &T, &four);
        f->cav_model = 2;
        EXPECT_NEAR(tfhptxi_(&p, &T, &four, &xt, nullptr), (1.0 - xt) * hl + xt * hg, 1e-9) << p;
    }
    double low = 3e4;
    thh_node vapour;
    thh_state_init(&vapour, &low, &T, &four);
    const double hv = thh_vapour_enthalpy(&vapour);
    EXPECT_NEAR(tfhptxi_(&low, &T, &four, &xt, nullptr), (1.0 - xt) * hv + xt * hg, 1e-9);
}

TEST_F(EnthalpyTest, VoidFractionAndGasTransferTerms)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double T = 20.0, zero = 0.0, low = 3e4, high = 2e7;
    thh_node s;
    thh_state_init_gas(&s, &low, &T, &four, &zero, nullptr);
    EXPECT_EQ(thh_void_fraction(&s), 1.0) << "below pvapl, even without gas";
    thh_state_init(&s, &high, &T, &four);
    EXPECT_EQ(thh_void_fraction(&s), 0.0) << "above psat";

    // Temporary states and aeration mode 1 have no gas-transfer source terms.
    double rate = 1.0;
    s.dxtdt = &rate;
    f->aeration_mode = 2;
    EXPECT_EQ(thh_gas_density_rate(&s), 0.0);
    EXPECT_EQ(thh_gas_enthalpy_rate(&s), 0.0);
    s.kind = 0;
    EXPECT_NE(thh_gas_density_rate(&s), 0.0);
    f->aeration_mode = 1;
    EXPECT_EQ(thh_gas_density_rate(&s), 0.0);
    EXPECT_EQ(thh_gas_enthalpy_rate(&s), 0.0);

    // Mode 2 above psat: the gas joins the liquid, R = rho dxt/dt / rho_l.
    f->aeration_mode = 2;
    double xt = 0.01;
    thh_state_init_gas(&s, &high, &T, &four, &xt, nullptr);
    s.kind = 0;
    s.dxtdt = &rate;
    EXPECT_DOUBLE_EQ(thh_gas_density_rate(&s), thh_density(&s) / thh_liquid_density(&s));
}

// At the pressure floor the gas and vapour densities are 0: the void fraction of aeration mode 3
// is 1 (all gas and vapour), and the density rate, weighted by the mixture density of 0, is 0.
TEST_F(EnthalpyTest, GasTransferTermsAtThePressureFloor)
{
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        th_fluid* f = DefineCavitatingWater(mode, mode);
        int index = mode;
        double T = 20.0, p = 0.0, xt = f->xt_default, xu = xt, rate = 0.5, urate = 0.25;
        thh_node s;
        thh_state_init_gas(&s, &p, &T, &index, &xt, &xu);
        s.kind = 0;
        s.dxtdt = &rate;
        s.dxudt = &urate;
        EXPECT_DOUBLE_EQ(thh_void_fraction(&s), 1.0);
        SetMode(1);  // a locked evaluation: the zero mixture density is not refused here
        EXPECT_EQ(thh_gas_density_rate(&s), 0.0);
        SetMode(0);
    }
}

// The enthalpy source of gas transfer is (dh/dxt)_(p,T) dxt/dt, by central differences in xt of the
// library's own enthalpy: cavitation models 1 to 3, aeration modes 2 and 3, solubility modes 1
// and 2, every band (below pvapl, at it, the vapour band, the release band, above psat), both
// signs of the rate. (Model 3 left out the released gas's term -R_g T^2 I_T: water with 1 % gas,
// psat 5 MPa, 40 degC, xt 1e-3 gave Q / (dxt/dt) = -45966 at 3 MPa for -57313.)
TEST_F(EnthalpyTest, GasTransferEnthalpySourceIsTheEnthalpysDerivative)
{
    int index = 60;
    for (int model : {1, 2, 3}) {
        for (int aeration : {2, 3}) {
            for (int solubility : {1, 2}) {
                if (model == 1 && solubility == 2) continue;  // the diesel laws dissolve nothing
                th_fluid* f = DefineBandFluid(++index, model, 0, 1.0);
                f->aeration_mode = aeration;
                f->solubility_mode = solubility;
                f->bunsen = 0.02;
                const double T = 40.0;
                double t = T;
                if (model == 3) thh_update_vapour_pressures(&t, &index);
                const double pvh = f->pvaph, pvl = f->pvapl;
                for (double xt : {1e-3, 0.02}) {
                    for (double p : {0.5 * pvl, pvl, pvl + 0.4 * (pvh - pvl), 1.5 * pvh, 3e6, 6e6, 2e7}) {
                        for (double rate : {2e-3, -5e-4}) {
                            SCOPED_TRACE("model " + std::to_string(model) + " aeration " + std::to_string(aeration) +
                                         " solubility " + std::to_string(solubility) + " xt " + std::to_string(xt) +
                                         " p " + std::to_string(p) + " rate " + std::to_string(rate));
                            double x = xt, u = 0.3 * xt, pp = p, tt = T, r = rate;
                            double* xu = aeration == 3 ? &u : nullptr;
                            auto h = [&](double y) {
                                double q = p, tq = T;
                                return tfhptxi_(&q, &tq, &index, &y, xu);
                            };
                            const double dhdxt = Derivative(h, xt, 1e-6 * xt);
                            thh_node s;
                            thh_state_init_gas(&s, &pp, &tt, &index, &x, xu);
                            s.kind = 0;
                            s.dxtdt = &r;
                            EXPECT_NEAR(thh_gas_enthalpy_rate(&s), dhdxt * rate, 1e-6 * std::fabs(dhdxt * rate));
                        }
                    }
                }
                if (model == 3 && aeration == 2 && solubility == 1) {
                    // the values worked out independently of this code
                    const double expected[3][2] = {{3e6, -57313.0}, {6e6, -61515.0}, {2e7, -73938.0}};
                    for (const auto& e : expected) {
                        double x = 1e-3, pp = e[0], tt = T, r = 1.0;
                        thh_node s;
                        thh_state_init_gas(&s, &pp, &tt, &index, &x, nullptr);
                        s.kind = 0;
                        s.dxtdt = &r;
                        EXPECT_NEAR(thh_gas_enthalpy_rate(&s), e[1], 1.0) << e[0];
                    }
                }
            }
        }
    }
}

// The node refresh caches the mixture enthalpy; the liquid enthalpy of the same node is still the
// liquid's, and so is the material that transported gas joins above the vapour pressure.
TEST_F(EnthalpyTest, LiquidEnthalpyIsNotTheCachedMixture)
{
    const int water = THH_LIQUID_WATER_INDEX;
    thh_define_fluid_from_data(thh_liquid_water_data, "water", water, 2);
    th_fluid* f = Record(water);
    f->aeration_mode = 2;
    int index = water;
    double p = 2e7, T = 40.0, xt = 0.03, xu = 0.0, rate = 1e-3;
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &index, &xt, &xu);
    s.kind = 0;  // not a temporary state: the gas-transfer terms apply
    s.dxtdt = &rate;
    const double liquidBefore = thh_enthalpy_liquid(&s);
    const double mixture = thh_enthalpy(&s);
    // All gas at h_g = h_ref + gas_cp (T - ref_T) above the vapour pressure.
    const double hg = f->h_ref + f->gas_cp * (T - f->ref_T);
    EXPECT_NEAR(mixture, (1.0 - xt) * liquidBefore + xt * hg, 1e-8);
    EXPECT_NEAR(liquidBefore, 101223.839, 1e-3) << "where this was first seen";
    EXPECT_NEAR(mixture, 99391.924, 1e-3);

    s.last_p = -1.0;  // make the refresh compute
    thh_node_refresh(&s);
    ASSERT_EQ(s.valid[THH_VALID_ENTHALPY], 1);
    EXPECT_EQ(s.cache[THH_CACHE_ENTHALPY], mixture);
    EXPECT_EQ(thh_enthalpy_liquid(&s), liquidBefore);
    EXPECT_EQ(s.valid[THH_VALID_ENTHALPY], 1) << "the cache entry is kept";
    EXPECT_EQ(thh_enthalpy(&s), mixture);
    EXPECT_EQ(f->cav_model, 2);
    EXPECT_NEAR(thh_gas_enthalpy_rate(&s), (hg - liquidBefore) * rate, 1e-9);
}

}  // namespace
}  // namespace zyr::test
