#include "properties/liquids/bulk_expansion.h"

#include <gtest/gtest.h>

#include <vector>

#include "properties/liquids/density.h"
#include "properties/liquids/sound_speed.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using BulkExpansionTest = LiquidTest;

// Liquid water carrying 1 % gas, with no vapour pressure (pvaph = pvapl = 0), as fluid `index`.
void DefineGasCarryingWaterWithoutVapour(int index)
{
    std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
    d[59] = 1.0;  // gas content [%]
    d[62] = 0.0;  // pvaph
    d[63] = 0.0;  // pvapl
    thh_define_fluid_from_data(d.data(), "aerated water", index, 2);
}

TEST_F(BulkExpansionTest, BandEdgeCases)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double T = 20.0, low = 3e4, high = 2e7;
    for (int mode : {1, 2}) {
        f->aeration_mode = mode;
        EXPECT_DOUBLE_EQ(tfbulkfrpti_(&low, &T, &four), 1.4 * 3e4) << "n p below pvapl, mode " << mode;
        EXPECT_DOUBLE_EQ(tfbulkpti_(&low, &T, &four), tfbulkfrpti_(&low, &T, &four));
        EXPECT_DOUBLE_EQ(tfbulkpti_(&high, &T, &four), tfbulkfrpti_(&high, &T, &four)) << "above psat";
    }
    double mid = 1e6;
    EXPECT_LT(tfbulkpti_(&mid, &T, &four), tfbulkfrpti_(&mid, &T, &four)) << "release softens the mixture";
    // The liquid modulus sees model 0 only during the call.
    f->cav_model = 0;
    const double liquid = tfbulkfrpti_(&mid, &T, &four);
    f->cav_model = 2;
    EXPECT_DOUBLE_EQ(tfbulkliqpti_(&mid, &T, &four), liquid);
    EXPECT_EQ(f->cav_model, 2);
    // Below pvapl without gas the expansion is that of the vapour: 1/T_K for model 2.
    double zero = 0.0;
    f->aeration_mode = 2;
    EXPECT_DOUBLE_EQ(tfalphaptxi_(&low, &T, &four, &zero, nullptr), 1.0 / 293.15);
}

// Gas-carrying water without vapour (pvaph = pvapl = 0, so fv = 0 and dfv/dT = 0) in aeration
// mode 3: alpha = [(1 - xt) a_l/rho_l + d xu/rho_g] / [(1 - xt)/rho_l + xu/rho_g]. By hand, from
// the water data at 2e5 Pa and 20 degC (= the reference temperature, dp = 1e5 Pa):
//   v_l = v_ref (1 - 4.6e-10 * 1e5), rho_l = 998.0 / (1 - 4.6e-5) = 998.04591 kg/m3,
//   a_l = rho_l * 2.115e-4 v_ref = 2.1150973e-4 1/K,
//   rho_g = 1.2 (273.15/293.15) (2e5/101300)^(1/1.4) = 1.8176373 kg/m3, d = 1/293.15 = 3.4112229e-3;
// 1 % gas by volume at 101300 Pa and 0 degC (v_l = v_ref (1 - 20 * 2.115e-4 + 400 * 3.831e-6
// - 1300 * 4.6e-10), rho_l = 1000.7001) gives xt = 0.012 / (0.99 * 1000.7001 + 0.012)
// = 1.2112585e-5, all undissolved (psat far above): alpha = 2.3265034e-4; with xt = 0.01 and
// xu = 5e-4 given: alpha = 9.0619823e-4.
// At the pressure floor (p <= 0, below the low vapour pressure) the gas and vapour densities are
// 0; the laws give their limits p -> 0: all vapour and gas, so the expansion coefficient is that
// of a perfect gas, 1/T (the vapour pressures of model 2 do not move with T), and the bulk
// modulus n p is 0.
TEST_F(BulkExpansionTest, MixtureLawsAtThePressureFloor)
{
    for (int mode : {1, 2, 3}) {
        for (double floor : {0.0, -100.0}) {
            SCOPED_TRACE("aeration " + std::to_string(mode) + " p " + std::to_string(floor));
            int index = 10 * mode + (floor == 0.0 ? 0 : 1);
            th_fluid* f = DefineCavitatingWater(index, mode);
            double xt = f->xt_default, T = 20.0, p = floor;
            EXPECT_NEAR(tfalphaptxi_(&p, &T, &index, &xt, nullptr), 1.0 / 293.15, 1e-15);
            EXPECT_EQ(p, 0.0);
            p = floor;
            EXPECT_EQ(tfbulkptxi_(&p, &T, &index, &xt, nullptr), 0.0);
            p = floor;
            EXPECT_EQ(tfbulkfrptxi_(&p, &T, &index, &xt, nullptr), 0.0);
            // just above the floor: the same expansion, a bulk modulus of n p
            double tiny = 1e-6;
            EXPECT_NEAR(tfalphaptxi_(&tiny, &T, &index, &xt, nullptr), 1.0 / 293.15, 1e-12);
            tiny = 1e-6;
            EXPECT_NEAR(tfbulkfrptxi_(&tiny, &T, &index, &xt, nullptr), 1.4e-6, 1e-12);
        }
    }
}

// A gas-carrying liquid without vapour (pvaph = pvapl = 0) meets the pressure floor in the band
// of released gas: the limits p -> 0 are those of the gas alone, a bulk modulus n p = 0, the
// expansion of a perfect gas 1/T and the gas's viscosity and conductivity (NaN before, and the
// viscosity of the mixture at 1 Pa; mpmath gives 2.0000009e-5 Pa s at 1e-9 Pa).
TEST_F(BulkExpansionTest, GasCarryingLiquidWithoutVapourAtThePressureFloor)
{
    int index = 7;
    DefineGasCarryingWaterWithoutVapour(index);
    th_fluid* f = Record(index);
    f->aeration_mode = 1;
    for (double floor : {0.0, -50.0}) {
        SCOPED_TRACE(floor);
        const double T = 20.0;
        auto at = [&](double (*law)(double*, double*, int*)) {
            double p = floor, t = T, value = 0.0;
            EXPECT_EQ(StopStatus([&] { value = law(&p, &t, &index); }), -1) << Err();
            EXPECT_EQ(p, 0.0);
            return value;
        };
        EXPECT_EQ(at(tfbulkpti_), 0.0);
        EXPECT_EQ(at(tfbulkfrpti_), 0.0);
        EXPECT_NEAR(at(tfalphapti_), 1.0 / 293.15, 1e-15);
        EXPECT_NEAR(at(tfmupti_), f->gas_viscosity, 1e-15);
        EXPECT_NEAR(f->gas_viscosity, 2.0e-5, 1e-12);
        // and just above the floor the laws approach these limits
        double tiny = 1e-9, t = T;
        EXPECT_NEAR(tfmupti_(&tiny, &t, &index), 2.0e-5, 1e-9);
        tiny = 1e-9;
        EXPECT_NEAR(tfalphapti_(&tiny, &t, &index), 1.0 / 293.15, 1e-9);
        tiny = 1e-9;
        EXPECT_LT(tfbulkfrpti_(&tiny, &t, &index), 1e-8);
    }
}

TEST_F(BulkExpansionTest, GasCarryingLiquidWithoutVapour)
{
    int index = 7;
    DefineGasCarryingWaterWithoutVapour(index);
    Record(index)->aeration_mode = 3;
    double p = 2e5, T = 20.0, xt = 0.01, xu = 5e-4;
    EXPECT_NEAR(tfalphapti_(&p, &T, &index), 2.3265034e-4, 1e-6 * 2.3265034e-4);
    EXPECT_NEAR(tfalphaptxi_(&p, &T, &index, &xt, &xu), 9.0619823e-4, 1e-6 * 9.0619823e-4);
    // the specific-heat ratio built on it: cp/cv >= 1, and no stop
    double gamma = 0.0;
    EXPECT_EQ(StopStatus([&] { gamma = tfgammaptxi_(&p, &T, &index, &xt, &xu); }), -1);
    EXPECT_GE(gamma, 1.0);
    EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace zyr::test
