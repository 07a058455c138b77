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
    const double hv = 500.0 + f->vap_cp * 40.0;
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
