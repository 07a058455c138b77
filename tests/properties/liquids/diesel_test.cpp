#include "properties/liquids/diesel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

class DieselTest : public LiquidTest {
protected:
    // Water's liquid data with a diesel-cavitation gas block; gas content in percent.
    th_fluid* DefineDiesel(int index, double gasPercent)
    {
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[59] = gasPercent;
        d[62] = 2e4;  // pvaph
        d[63] = 1e4;  // pvapl
        thh_define_fluid_from_data(d.data(), "diesel", index, 1);
        return Record(index);
    }
};

TEST_F(DieselTest, SetUpRewritesTheNormalDensityAndTheDefaultGasFraction)
{
    th_fluid* f = DefineDiesel(4, 2.0);
    int four = 4;
    double p = 101300.0, T = 0.0;
    const double rho_l = tfliqrhopti_(&p, &T, &four);
    EXPECT_DOUBLE_EQ(f->liq_density_n, rho_l);
    EXPECT_DOUBLE_EQ(f->xt_default, 1.293 * 0.02 / (0.98 * rho_l + 1.293 * 0.02));
    EXPECT_EQ(f->setup_flag, 0);
}

// The band table: density, viscosity, conductivity, expansion and specific heat in the three
// pressure bands, without air (phi0 = 0) and with air.
TEST_F(DieselTest, BandLaws)
{
    for (double gas : {0.0, 2.0}) {
        th_fluid* f = DefineDiesel(gas == 0.0 ? 4 : 5, gas);
        int index = gas == 0.0 ? 4 : 5;
        const double T = 30.0, TK = T + 273.15;
        for (double p : {5e4, 1.5e4, 5e3}) {
            double pp = p, tt = T;
            thh_node s;
            thh_state_init(&s, &pp, &tt, &index);
            const double rho_l = thh_liquid_density(&s);
            const double fv = p >= f->pvaph ? 0.0 : p <= f->pvapl ? 1.0 : thh_vapour_fraction(&s);
            const double rho_v = thh_vapour_density_diesel(&s), rho_a = thh_air_density(&s);
            const double rho_lv = (1.0 - fv) * rho_l + fv * rho_v;
            const double phi0 = f->gas_content;
            const double b = 1.293 * phi0 / rho_a;
            const double phi = phi0 > 0.0 ? b / (f->liq_density_n / rho_lv * (1.0 - phi0) + b) : 0.0;
            const std::string where = "gas " + std::to_string(gas) + " p " + std::to_string(p);
            EXPECT_NEAR(tfrhopti_(&pp, &tt, &index), (1.0 - phi) * rho_lv + phi * rho_a, 1e-10 * rho_lv) << where;
            f->cav_model = 0;
            const double mu_l = tfmupti_(&pp, &tt, &index), lambda_l = tflambdapti_(&pp, &tt, &index);
            const double alpha_l = tfalphapti_(&pp, &tt, &index), cp_l = tfcppti_(&pp, &tt, &index);
            f->cav_model = 1;
            const double mu_lv = (1.0 - fv) * mu_l + fv * f->vap_viscosity;
            EXPECT_NEAR(tfmupti_(&pp, &tt, &index), (1.0 - phi) * mu_lv + phi * f->gas_viscosity, 1e-12) << where;
            const double l_lv = (1.0 - fv) * lambda_l + fv * f->vap_lambda;
            EXPECT_NEAR(tflambdapti_(&pp, &tt, &index), (1.0 - phi) * l_lv + phi * f->gas_lambda, 1e-12) << where;
            const double a_lv = p <= f->pvapl ? 1.0 / TK : (rho_l * (1.0 - fv) * alpha_l + rho_v * fv / TK) / rho_lv;
            EXPECT_NEAR(tfalphapti_(&pp, &tt, &index), (1.0 - phi) * a_lv + phi / TK, 1e-12) << where;
            if (p <= f->pvapl) {
                EXPECT_DOUBLE_EQ(tfalphapti_(&pp, &tt, &index), 1.0 / TK) << where;
            }
            const double xt = f->xt_default, yv = rho_v * fv / rho_lv;
            EXPECT_NEAR(tfcppti_(&pp, &tt, &index), (1.0 - xt) * ((1.0 - yv) * cp_l + yv * f->vap_cp) + xt * f->gas_cp,
                        1e-9)
                << where;
        }
    }
}

TEST_F(DieselTest, BulkModulusFollowsTheDefaultGasFractionAndEnergyTermsStayInTheBand)
{
    th_fluid* f = DefineDiesel(4, 2.0);
    int four = 4;
    double p = 1e6, T = 20.0;
    const double frozen = tfbulkfrpti_(&p, &T, &four);
    f->aeration_mode = 2;
    double xt = 0.3;
    EXPECT_DOUBLE_EQ(tfbulkfrptxi_(&p, &T, &four, &xt, nullptr), frozen) << "m is xt_default, not the node's xt";
    f->aeration_mode = 1;

    double a = -1.0, b = -2.0, c = -3.0;
    thh_node s;
    thh_state_init(&s, &p, &T, &four);
    thh_cavitation_energy_terms_diesel(&s, &a, &b, &c);
    EXPECT_EQ(a, -1.0);
    EXPECT_EQ(b, -2.0);
    EXPECT_EQ(c, -3.0);
    double mid = 1.5e4;
    thh_state_init(&s, &mid, &T, &four);
    thh_cavitation_energy_terms_diesel(&s, &a, &b, &c);
    EXPECT_GT(a, 0.0);
}

TEST_F(DieselTest, NonPositiveDensityIsFatalEvenWhenQuiet)
{
    DefineDiesel(4, 0.0);
    int four = 4;
    double p = 1e6, T = 20.0;
    thh_set_quiet(1);
    EXPECT_EQ(StopStatus([&] { tfrhodieselpti_(&p, &T, &four, -5.0); }), 1);
    EXPECT_NE(Err().find("Error in thermal hydraulic fluid 4"), std::string::npos);
    thh_set_quiet(0);
}

}  // namespace
}  // namespace zyr::test
