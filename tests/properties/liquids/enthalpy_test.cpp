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

}  // namespace
}  // namespace zyr::test
