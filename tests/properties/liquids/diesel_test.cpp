#include "properties/liquids/diesel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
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

// The band table: density, viscosity, conductivity and expansion in the three pressure bands,
// and the specific heat above and below the vapour band, without air (phi0 = 0) and with air.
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
            // The phases' specific heats weighed by mass outside the vapour band; inside it the
            // band's cp = T (ds/dT)_p (checked against differences of h and s elsewhere). The
            // vapour's cp is (dh/dT)_p of its enthalpy, which continues the band's from pvapl.
            const double xt = f->xt_default, yv = rho_v * fv / rho_lv;
            auto hv = [&](double t) {
                double q = p, tq = t;
                thh_node v;
                thh_state_init(&v, &q, &tq, &index);
                return thh_vapour_enthalpy(&v);
            };
            const double cp_v = Derivative(hv, T, 1e-3);
            if (p >= f->pvaph || p <= f->pvapl) {
                const double expected = (1.0 - xt) * ((1.0 - yv) * cp_l + yv * cp_v) + xt * f->gas_cp;
                EXPECT_NEAR(tfcppti_(&pp, &tt, &index), expected, 1e-7 * expected) << where;
            }
        }
    }
}

// The bulk modulus (frozen plus release term) is rho dp/drho of the library's own density, with
// the gas the node carries: aeration modes 1 to 3, gas mass fractions from none to 30 %, the
// three pressure bands and temperatures from 0 to 80 degC. (With the fluid's default gas in
// place of the node's, xt 1e-4 at 20 degC and 1 bar gave 1.289e7 Pa for 1.813e6.)
TEST_F(DieselTest, BulkModulusIsThatOfTheDensityTheNodeHas)
{
    int index = 10;
    for (int aeration : {1, 2, 3}) {
        for (double gas : {0.0, 2.0}) {
            th_fluid* f = DefineDiesel(++index, gas);
            f->aeration_mode = aeration;
            const std::vector<double> fractions =
                aeration == 1 ? std::vector<double>{f->xt_default} : std::vector<double>{0.0, 1e-6, 1e-4, 1e-2, 0.3};
            for (double xt : fractions) {
                for (double T : {0.0, 20.0, 50.0, 80.0}) {
                    for (double p : {1e5, 1e6, 1.5e4, 1.2e4, 5e3}) {
                        SCOPED_TRACE("aeration " + std::to_string(aeration) + " gas " + std::to_string(gas) + " xt " +
                                     std::to_string(xt) + " T " + std::to_string(T) + " p " + std::to_string(p));
                        double x = xt, u = xt;
                        double* xu = aeration == 3 ? &u : nullptr;
                        auto rho = [&](double pp) {
                            double t = T;
                            return tfrhoptix_(&pp, &t, &index, &x, xu);
                        };
                        const double h = 1e-5 * p;  // the stencil stays inside the pressure band
                        const double drdp = Derivative(rho, p, h);
                        double pp = p, t = T;
                        const double K = tfbulkptxi_(&pp, &t, &index, &x, xu);
                        EXPECT_NEAR(K, rho(p) / drdp, 1e-6 * K);
                    }
                }
            }
        }
    }
}

TEST_F(DieselTest, EnergyTermsStayInTheBand)
{
    DefineDiesel(4, 2.0);
    int four = 4;
    double p = 1e6, T = 20.0;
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

// Aeration mode 1 (constant gas content): the density follows the fluid's gas content whatever xt
// a caller hands to the entries, and so do the entropy, enthalpy, cp, the isentrope's release
// term and the cavitation energy terms: at any xt they equal those of the default fraction, and
// (ds/dp)_T = -(dv/dT)_p, cp = (dh/dT)_p = T (ds/dT)_p hold, by differences of the library's laws,
// in the three bands. (At xt 5e-5, 1 bar, 20 degC, 2 % gas (ds/dp)_T was -3.548e-7 for
// -(dv/dT)_p = -2.873e-7.)
TEST_F(DieselTest, AerationModeOneWeighsEveryLawByOneGasFraction)
{
    th_fluid* f = DefineDiesel(7, 2.0);
    int index = 7;
    ASSERT_EQ(f->aeration_mode, 1);
    const double T = 20.0, TK = T + 273.15;
    for (double p : {1e5, 1.2e4, 1.5e4, 1.9e4, 5e3}) {
        for (double xt : {0.0, 5e-5, 1e-2, 0.3}) {
            SCOPED_TRACE("p " + std::to_string(p) + " xt " + std::to_string(xt));
            double x = xt, def = f->xt_default;
            using Law = double (*)(double*, double*, int*, double*, double*);
            auto at = [&](Law law, double q, double t, double* y) { return law(&q, &t, &index, y, nullptr); };
            for (Law law : {Law(tfrhoptix_), Law(tfentropyptix_), Law(tfhptxi_), Law(tfcpptix_)})
                EXPECT_DOUBLE_EQ(at(law, p, T, &x), at(law, p, T, &def));
            const double v = 1.0 / at(tfrhoptix_, p, T, &x);
            const double dvdT = Derivative([&](double t) { return 1.0 / at(tfrhoptix_, p, t, &x); }, T, 1e-3);
            const double dsdp = Derivative([&](double q) { return at(tfentropyptix_, q, T, &x); }, p, 1e-5 * p);
            const double dhdp = Derivative([&](double q) { return at(tfhptxi_, q, T, &x); }, p, 1e-5 * p);
            EXPECT_NEAR(dsdp, -dvdT, 1e-6 * std::fabs(dvdT));
            EXPECT_NEAR(dhdp, v - TK * dvdT, 1e-6 * (v + TK * std::fabs(dvdT)));
            const double dhdT = Derivative([&](double t) { return at(tfhptxi_, p, t, &x); }, T, 1e-3);
            const double dsdT = Derivative([&](double t) { return at(tfentropyptix_, p, t, &x); }, T, 1e-3);
            const double cp = at(tfcpptix_, p, T, &x);
            EXPECT_NEAR(cp, dhdT, 1e-6 * cp);
            EXPECT_NEAR(cp, TK * dsdT, 1e-6 * cp);
            // the node terms of the vapour band
            double pp = p, tt = T;
            thh_node mine, fluids;
            thh_state_init_gas(&mine, &pp, &tt, &index, &x, nullptr);
            thh_state_init_gas(&fluids, &pp, &tt, &index, &def, nullptr);
            EXPECT_DOUBLE_EQ(thh_isentropic_release_diesel(&mine), thh_isentropic_release_diesel(&fluids));
            double a[3] = {0.0, 0.0, 0.0}, b[3] = {0.0, 0.0, 0.0};
            thh_cavitation_energy_terms_diesel(&mine, &a[0], &a[1], &a[2]);
            thh_cavitation_energy_terms_diesel(&fluids, &b[0], &b[1], &b[2]);
            for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(a[k], b[k]) << k;
        }
    }
}

// At the pressure floor (p = -5 Pa floored to 0, below pvapl) the vapour and air densities are
// 0 and phi = b / (f (1 - phi0) + b) was 0/0; its limit, by hand (water data, 2 % air,
// pvaph 20 kPa, n = 1.4, 20 degC):
//   rho_v / rho_a = vap_density_n T_v0 / 353.18295 (101300 / pvaph)^(1/n), with vap_density_n =
//   2e4 * 200e-3 / (8.3145 * 273.15) = 1.761264, g = 2e4 - 101300, T_v0 = 273.15 + g (1.41e-7 -
//   1.98e-16 g) = 273.138535: ratio = 4.339892; liq_density_n = rho_l(101300 Pa, 0 degC) = 1000.7001;
//   b/f = 1.293 * 0.02 * 4.339892 / 1000.7001 = 1.121511e-4, phi = (b/f) / (0.98 + b/f) = 1.144268e-4.
// Expansion: (1 - phi)/T_K + phi/T_K = 1/293.15 = 3.4112229e-3. Viscosity: mu_v = mu_a = 2e-5.
// Conductivity: 0.017 (1 - phi) + 0.026 phi = 0.0170010298. Frozen bulk modulus: the vapour and
// air volumes go as p^(-1/n), their compressibilities as p^(-1-1/n), so K = n p = 0, and the
// equilibrium modulus 1/(1/K + 0) = 0. Density: (1 - phi) rho_v + phi rho_a = 0.
TEST_F(DieselTest, LawsAtThePressureFloorTakeTheirLimits)
{
    DefineDiesel(4, 2.0);
    int four = 4;
    const double T = 20.0;
    auto at = [&](double (*law)(double*, double*, int*)) {
        double p = -5.0, t = T, value = 0.0;
        EXPECT_EQ(StopStatus([&] { value = law(&p, &t, &four); }), -1);
        EXPECT_EQ(p, 0.0);
        return value;
    };
    EXPECT_DOUBLE_EQ(at(tfalphapti_), 1.0 / 293.15);
    EXPECT_DOUBLE_EQ(at(tfmupti_), 2e-5);
    EXPECT_NEAR(at(tflambdapti_), 0.0170010298, 1e-10);
    EXPECT_EQ(at(tfbulkfrpti_), 0.0);
    EXPECT_EQ(at(tfbulkpti_), 0.0);
    // The density is 0: a crossing in the reporting mode, the value returned.
    SetMode(2);
    EXPECT_EQ(at(tfrhopti_), 0.0);
    EXPECT_EQ(GetDisconState(), 3);
    SetMode(0);
}

// At the pressure floor without gas transfer (dxt/dt = 0) the relative density rate is 0, not
// 0 * inf; with a transfer it stays what it was.
TEST_F(DieselTest, DensityRateAtThePressureFloorWithoutTransferIsZero)
{
    DefineDiesel(4, 2.0);
    int four = 4;
    double T = 20.0, p = 0.0, xt = Record(4)->xt_default, zero = 0.0;
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &four, &xt, nullptr);
    s.kind = 0;
    s.dxtdt = &zero;
    EXPECT_EQ(thh_gas_density_rate_diesel(&s), 0.0);
    double high = 2e5, rate = 1e-3;
    thh_state_init_gas(&s, &high, &T, &four, &xt, nullptr);
    s.kind = 0;
    s.dxtdt = &rate;
    const double r = thh_gas_density_rate_diesel(&s);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GT(r, 0.0);  // air is lighter than the liquid it joins
}

// The gas pressure function of the diesel entropy with a reference pressure of 0: normal pressure
// stands for it, as in the liquid laws (the entropy was -inf for n = 1), and the entropy is the
// same as with the reference pressure set to normal pressure.
TEST_F(DieselTest, EntropyWithAReferencePressureOfZeroIsFinite)
{
    for (double n : {1.0, 1.4}) {
        SCOPED_TRACE(n);
        int four = n == 1.0 ? 4 : 5;
        th_fluid* f = nullptr;
        ASSERT_EQ(StopStatus([&] { f = DefineDiesel(four, 2.0); }), -1) << Err();
        f->gas_n = n;
        f->gas_n_inv = 1.0 / n;
        double p = 5e4, T = 30.0;
        double s0 = 0.0, sAtm = 0.0;
        f->ref_p = 0.0;
        ASSERT_EQ(StopStatus([&] { s0 = tfsdieselpti_(&p, &T, &four, 0.0); }), -1) << Err();
        f->ref_p = 101300.0;  // the normal pressure of the laws
        ASSERT_EQ(StopStatus([&] { sAtm = tfsdieselpti_(&p, &T, &four, 0.0); }), -1) << Err();
        EXPECT_TRUE(std::isfinite(s0));
        if (n == 1.0)
            EXPECT_DOUBLE_EQ(s0, sAtm);
        else
            EXPECT_TRUE(std::isfinite(sAtm));
    }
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
