#include "properties/gases/gas_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_mixtures.h"
#include "properties/gases/gas_user_hooks.h"
#include "properties/gases/gases_impl.h"
#include "properties/liquids/density.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/transport.h"
#include "properties/moist_air/moist_air.h"
#include "properties/two_phase/tpf_system.h"
#include "core/run_flags.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using GasPropertyTest = GasTest;
using namespace zyr::properties::gases;

TEST_F(GasPropertyTest, MoistAirGasesAreContinuousAtTheirBoundsAfterSetUp)
{
    DefineMoistAirGases();
    double p = 101325.0;
    for (int gas : {kDryAirGas, kWaterVapourGas}) {
        const double* raw = gas == kDryAirGas ? kDryAirCp : kWaterVapourCp;
        // The raw NASA sets jump slightly at 1000 K.
        EXPECT_GT(std::fabs(SetCp(raw + 4, 1000.0) / SetCp(raw + 13, 1000.0) - 1.0), 1e-9) << gas;
        for (double q : {200.0, 1000.0, 6000.0}) {
            double below = std::nextafter(q, 0.0), at = q;
            EXPECT_LT(Rel(pncp_(&p, &below, &gas), pncp_(&p, &at, &gas)), 1e-12) << gas << " " << q;
            EXPECT_LT(Rel(pnh_(&p, &below, &gas), pnh_(&p, &at, &gas)), 1e-12) << gas << " " << q;
            EXPECT_LT(Rel(pns_(&p, &below, &gas), pns_(&p, &at, &gas)), 1e-12) << gas << " " << q;
        }
        // Transport fits continuous at their inner bounds.
        const double* mu = gas == kDryAirGas ? kDryAirViscosity : kWaterVapourViscosity;
        for (int k = 2; k <= 3; ++k) {
            double below = std::nextafter(mu[k], 0.0), at = mu[k];
            EXPECT_LT(Rel(pnmu_(&p, &below, &gas), pnmu_(&p, &at, &gas)), 1e-12) << gas;
            EXPECT_LT(Rel(pnlam_(&p, &below, &gas), pnlam_(&p, &at, &gas)), 1e-12) << gas;
        }
    }
    // Enthalpy is the integral of cp (Simpson over 250..350 K).
    int air = kDryAirGas;
    double lo = 250.0, hi = 350.0, sum = 0.0;
    for (int k = 0; k <= 100; ++k) {
        double T = lo + k;
        const double w = (k == 0 || k == 100) ? 1.0 : (k % 2 ? 4.0 : 2.0);
        sum += w * pncp_(&p, &T, &air);
    }
    EXPECT_LT(Rel(pnh_(&p, &hi, &air) - pnh_(&p, &lo, &air), sum / 3.0), 1e-9);
}

TEST_F(GasPropertyTest, DryAirAgreesWithLemmonAndJacobsen)
{
    DefineMoistAirGases();
    const auto rows = ReadReference("air_lemmon.txt");
    ASSERT_GT(rows.size(), 30u);
    int air = kDryAirGas;
    double p = 101325.0, worst_cp = 0.0, worst_mu = 0.0, worst_lam = 0.0;
    for (const auto& row : rows) {
        double T = row[0];
        if (row.size() == 2) {
            worst_cp = std::max(worst_cp, Rel(pncp_(&p, &T, &air), row[1]));
        } else if (row.size() == 3) {
            worst_mu = std::max(worst_mu, Rel(pnmu_(&p, &T, &air), row[1]));
            worst_lam = std::max(worst_lam, Rel(pnlam_(&p, &T, &air), row[2]));
        } else {
            double T300 = 300.0;
            const double err = Rel(pnsound_(&p, &T300, &air), row[0]);
            EXPECT_LT(err, 2e-3);
            RecordProperty("sound_speed", Sci(err));
        }
    }
    EXPECT_LT(worst_cp, 5e-3);
    EXPECT_LT(worst_mu, 5e-3);
    EXPECT_LT(worst_lam, 2e-2);
    RecordProperty("worst_cp", Sci(worst_cp));
    RecordProperty("worst_mu", Sci(worst_mu));
    RecordProperty("worst_lambda", Sci(worst_lam));
}

TEST_F(GasPropertyTest, WaterVapourAgreesWithIapws95IdealGas)
{
    DefineMoistAirGases();
    const auto rows = ReadReference("vapour_iapws95.txt");
    ASSERT_GT(rows.size(), 20u);
    int vapour = kWaterVapourGas;
    double p = 1000.0, worst = 0.0, worst_mu = 0.0, worst_lam = 0.0;
    for (const auto& row : rows) {
        double T = row[0];
        if (row.size() == 2) {
            worst = std::max(worst, Rel(pncp_(&p, &T, &vapour), row[1]));
        } else {
            worst_mu = std::max(worst_mu, Rel(pnmu_(&p, &T, &vapour), row[1]));
            worst_lam = std::max(worst_lam, Rel(pnlam_(&p, &T, &vapour), row[2]));
        }
    }
    EXPECT_LT(worst, 1e-3);
    // The transport fits of the vapour, measured against the IAPWS formulations at 400-1000 K.
    EXPECT_LT(worst_mu, 1e-2);
    EXPECT_LT(worst_lam, 3e-2);
    RecordProperty("worst_cp", Sci(worst));
    RecordProperty("worst_mu", Sci(worst_mu));
    RecordProperty("worst_lambda", Sci(worst_lam));
}

// A variable mixture of dry air and water vapour (the moist-air library's gases 201 and 202, in the
// proportion of saturated air) carrying a share x_l of its mass as liquid water (fluid 203): its
// viscosity and conductivity are the gas phase's with the dilute-suspension factors, Einstein's
// 1 + 2.5 phi and Maxwell's 1 + 3 phi (k_l - k_g)/(k_l + 2 k_g), phi the liquid's volume fraction
// from the gas phase's density and the liquid's volume, as thmatrans_ gives for the same dry air
// and total water. They were the liquid's blended by mass: 2.6593e-5 Pa s and 0.031786 W/(m K) at
// 300 K, 1 atm and 1 % for thmatrans_'s 1.823e-5 and 0.025949. The kinematic viscosity follows.
TEST_F(GasPropertyTest, CondensateIsADiluteSuspensionInTheGasPhasesTransport)
{
    {
        double p = 101325.0, TC = 20.0, dry = 0.0, mu = 0.0, lambda = 0.0;
        thmatrans_(&p, &TC, &dry, &mu, &lambda);  // the moist-air library defines 201, 202 and 203
    }
    int species[2] = {kDryAirGas, kWaterVapourGas}, water = THH_LIQUID_WATER_INDEX, mix = 90;
    for (double p : {0.6e5, 101325.0, 2e5})
        for (double T : {280.0, 300.0, 330.0}) {
            double pp = p, TT = T, Tc = T - 273.15, ws = 0.0;
            thmawsat_(&pp, &TT, &ws);
            double w[2] = {1.0 / (1.0 + ws), ws / (1.0 + ws)};
            ++mix;
            ASSERT_LE(sag_register_gas_mixture_(w, species, 2, 4, mix, "PNMX01", 1), 1);
            MIXTURE_DATA* m = GetMixtureData(mix);
            const double muGas = pnmu_(&pp, &TT, &mix), kGas = pnlam_(&pp, &TT, &mix), rhoGas = pnrho_(&pp, &TT, &mix);
            const double vl = tfvpti_(&pp, &Tc, &water), kl = tflambdapti_(&pp, &Tc, &water);
            for (double xl : {1e-9, 1e-3, 0.01, 0.1}) {
                SCOPED_TRACE(testing::Message() << "p " << p << " T " << T << " x_l " << xl);
                CondensedSecondSpecies condensate;
                condensate.Attach(m, water);
                condensate.state.x_g = 1.0 - xl;
                condensate.x_l[1] = xl;
                const double phi = xl * vl / ((1.0 - xl) / rhoGas + xl * vl);
                const double mu = pnmu_(&pp, &TT, &mix), lambda = pnlam_(&pp, &TT, &mix);
                EXPECT_LT(Rel(mu, muGas * (1.0 + 2.5 * phi)), 1e-13);
                EXPECT_LT(Rel(lambda, kGas * (1.0 + 3.0 * phi * (kl - kGas) / (kl + 2.0 * kGas))), 1e-13);
                EXPECT_LT(Rel(pnnu_(&pp, &TT, &mix), mu / pnrho_(&pp, &TT, &mix)), 1e-15);
                // the same dry air and total water through the moist-air library
                double wTotal = (ws + xl * (1.0 + ws) / (1.0 - xl)), tc = Tc, muAir = 0.0, lambdaAir = 0.0;
                thmatrans_(&pp, &tc, &wTotal, &muAir, &lambdaAir);
                EXPECT_LT(Rel(mu, muAir), 1e-9);
                EXPECT_LT(Rel(lambda, lambdaAir), 1e-9);
                if (p == 101325.0 && T == 300.0 && xl == 0.01) {
                    EXPECT_NEAR(mu, 1.823e-5, 5e-4 * 1.823e-5);
                    EXPECT_NEAR(lambda, 0.025949, 5e-4 * 0.025949);
                }
                m->state = nullptr;
            }
        }
    EXPECT_EQ(Err(), "");
}

// The temperature at pressure q on the isentrope of gas n through (p, T), by bisection of the
// library's own entropy at the mixture's fixed composition.
double IsentropeTemperature(double p, double T, double q, int n)
{
    double pp = p, TT = T;
    const double s0 = pns_(&pp, &TT, &n);
    double lo = T * 0.9, hi = T * 1.1;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * T; ++i) {
        double mid = 0.5 * (lo + hi), qq = q;
        (pns_(&qq, &mid, &n) < s0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A kind-0 mixture carrying condensate: dry air and water vapour in the proportion of saturation
// (type 11), and two perfect gases of the obsolete definition (type 15), each with a share x_l of
// its mass as liquid water. Its sound speed is (dp/drho)_s^1/2 at fixed composition, by central
// differences of the library's own density along the isentrope found from its entropy; the
// isentropic exponent 1 / n = rho c^2 / p and the isentropic temperature follow the same
// isentrope. The dry gas's sqrt(gamma r T) was taken: 346.44 m/s for 344.707 at 1 % condensed,
// 304.0 for 215.2 at 50 %.
TEST_F(GasPropertyTest, CondensateCountsInTheSoundSpeedOfAnIdealMixture)
{
    {
        double p = 101325.0, TC = 20.0, dry = 0.0, mu = 0.0, lambda = 0.0;
        thmatrans_(&p, &TC, &dry, &mu, &lambda);  // the moist-air library defines 201, 202 and 203
    }
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 31);
    DefinePerfectGas(1864.0, 1402.5, 1.0e-5, 0.018, "vapour", 32);
    int water = THH_LIQUID_WATER_INDEX;
    struct Road {
        int species[2];
        int number;
        int type;
    } roads[] = {{{kDryAirGas, kWaterVapourGas}, 91, PN_GAS_MIXTURE_VARIABLE},
                 {{31, 32}, 92, PN_GAS_MIXTURE_LAW_VARIABLE}};
    for (Road& road : roads) {
        double p0 = 101325.0, T0 = 300.0, ws = 0.0;
        thmawsat_(&p0, &T0, &ws);
        double w[2] = {1.0 / (1.0 + ws), ws / (1.0 + ws)};
        ASSERT_LE(sag_register_gas_mixture_(w, road.species, 2, 4, road.number, "PNMX01", 1), 1);
        ASSERT_EQ(Gas(road.number)->gas_type, road.type);
        ASSERT_EQ(Gas(road.number)->cubic_kind, 0);
        MIXTURE_DATA* m = GetMixtureData(road.number);
        int n = road.number;
        for (double p : {0.8e5, 101325.0, 3e5})
            for (double T : {290.0, 300.0, 330.0})
                for (double xl : {0.0, 0.01, 0.1, 0.5}) {
                    SCOPED_TRACE(testing::Message() << "type " << road.type << " p " << p << " T " << T << " x_l " << xl);
                    CondensedSecondSpecies condensate;
                    if (xl > 0.0) {
                        condensate.Attach(m, water);
                        condensate.state.x_g = 1.0 - xl;
                        condensate.x_l[1] = xl;
                    }
                    const double dp = 1e-4 * p;
                    double up = p + dp, down = p - dp, Tu = IsentropeTemperature(p, T, up, n),
                           Td = IsentropeTemperature(p, T, down, n), pp = p, TT = T;
                    const double c2 = 2.0 * dp / (pnrho_(&up, &Tu, &n) - pnrho_(&down, &Td, &n));
                    const double c = pnsound_(&pp, &TT, &n);
                    EXPECT_LT(Rel(c, std::sqrt(c2)), 1e-6) << c << " for " << std::sqrt(c2);
                    EXPECT_LT(Rel(pninvk_(&pp, &TT, &n), p / (pnrho_(&pp, &TT, &n) * c2)), 1e-6);
                    double q = p * (1.0 - 1e-4);
                    const double dT = pntisen_(&pp, &TT, &q, &n) - T;
                    EXPECT_LT(Rel(dT, IsentropeTemperature(p, T, q, n) - T), 2e-3);
                    m->state = nullptr;
                }
    }
}

TEST_F(GasPropertyTest, IdealTableGasIdentities)
{
    DefineMoistAirGases();
    int air = kDryAirGas;
    const double r = 8.3145 / 0.0289651159;
    double p = 2e5, T = 320.0;
    EXPECT_DOUBLE_EQ(pnrho_(&p, &T, &air), p / (r * T));
    EXPECT_EQ(pndhdp_(&p, &T, &air), 0.0);
    EXPECT_DOUBLE_EQ(pncv_(&p, &T, &air), pncp_(&p, &T, &air) - r);
    EXPECT_DOUBLE_EQ(pninvk_(&p, &T, &air), 1.0 / pngamma_(&p, &T, &air));
    EXPECT_DOUBLE_EQ(pndvdt_(&p, &T, &air), r / p);
    EXPECT_DOUBLE_EQ(pndvdp_(&p, &T, &air), -r * T / (p * p));
    EXPECT_DOUBLE_EQ(pndpdt_(&p, &T, &air), p / T);
    EXPECT_DOUBLE_EQ(pnz_(&p, &T, &air), 1.0);
    EXPECT_DOUBLE_EQ(pnbeta_(&p, &T, &air), 1.0 / T);
    EXPECT_DOUBLE_EQ(pnnu_(&p, &T, &air), pnmu_(&p, &T, &air) / pnrho_(&p, &T, &air));
    const double gamma = pngamma_(&p, &T, &air);
    EXPECT_DOUBLE_EQ(pnsound_(&p, &T, &air), std::sqrt(gamma * r * T));
    double p2 = 1e5;
    EXPECT_DOUBLE_EQ(pntisen_(&p, &T, &p2, &air), T * std::pow(0.5, (gamma - 1.0) / gamma));
    // Entropy: s(p2) - s(p) = -r ln(p2 / p).
    EXPECT_NEAR(pns_(&p2, &T, &air) - pns_(&p, &T, &air), r * std::log(2.0), 1e-9);
    // The flow function of an ideal gas (n = 1/gamma).
    double ratio = 0.7;
    const double n = 1.0 / gamma;
    EXPECT_NEAR(pnflowfn_(&ratio, &p, &T, &air),
                std::sqrt(2.0 / (1.0 - n) / r * (std::pow(ratio, 2.0 * n) - std::pow(ratio, 1.0 + n))), 1e-12);
}

TEST_F(GasPropertyTest, PerfectGasCriticalRatioAndTemperatureFromEnthalpy)
{
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 1);
    int one = 1;
    double p = 1e5, T = 300.0;
    EXPECT_DOUBLE_EQ(pnh_(&p, &T, &one), 1004.5 * 300.0);
    EXPECT_NEAR(pncritratio_(&p, &T, &one), 0.528281787717174, 1e-12);
    EXPECT_DOUBLE_EQ(pnmu_(&p, &T, &one), 1.8e-5);
    EXPECT_DOUBLE_EQ(pnlam_(&p, &T, &one), 0.026);
    EXPECT_DOUBLE_EQ(*Gas(1)->r, 287.0);
    EXPECT_NEAR(*Gas(1)->molar_mass, 0.028970, 1e-6);

    // pnth_: started at the solution one step; from far away a few steps.
    DefineMoistAirGases();
    int air = kDryAirGas;
    double target = 450.0;
    double h = pnh_(&p, &target, &air);
    double Tstart = 450.0;
    int steps = 0;
    EXPECT_EQ(pnth_(&p, &h, &air, &Tstart, &steps), 0);
    EXPECT_EQ(steps, 1);
    EXPECT_DOUBLE_EQ(Tstart, 450.0);
    Tstart = 250.0;
    EXPECT_EQ(pnth2_(&p, &h, &air, &Tstart, &steps), 0);
    EXPECT_NEAR(Tstart, 450.0, 1e-9);
    EXPECT_GT(steps, 1);
}

TEST_F(GasPropertyTest, UserGasesUseTheHooks)
{
    RegisterUserGas(4);
    int four = 4;
    double p = 1e5, T = 300.0;
    for (auto f : {pnrho_, pncp_, pncv_, pnmu_, pnlam_, pnh_, pns_, pndhdp_}) EXPECT_EQ(f(&p, &T, &four), 1.0);
    EXPECT_EQ(pndvdt_(&p, &T, &four), -1.0);
    EXPECT_EQ(pndvdp_(&p, &T, &four), -1.0);
    int flag = 0;
    tpfuserflag_(&flag, nullptr);
    EXPECT_EQ(flag, 1);
}

TEST_F(GasPropertyTest, UnknownGasTypesStopNamingTheGas)
{
    DefineMoistAirGases();
    double p = 1e5, T = 300.0;
    int air = kDryAirGas;
    Gas(air)->gas_type = 7;
    for (auto f : {pnrho_, pncp_, pnh_, pns_, pnmu_, pnlam_, pndvdt_, pndvdp_, pndpdt_, pndhdp_}) {
        ClearMessages();
        EXPECT_EQ(StopStatus([&] { f(&p, &T, &air); }), 1);
        EXPECT_NE(
            Err().find("pneumatic gas 201 (dry air for environmental moist air mixture) has the unknown gas type 7"),
            std::string::npos);
    }
}

TEST_F(GasPropertyTest, ValidityWarningsAreLimitedToSixteenPerDirection)
{
    DefineMoistAirGases();
    double p = 1e5, cold = 150.0, hot = 2500.0;
    int air = kDryAirGas, vapour = kWaterVapourGas;
    // Outside print evaluations nothing is printed or counted.
    ClearPrintEvaluation(system_.get());
    CheckGasValidity(&p, &cold, &air);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Props()->low_warnings, 0);
    SetPrintEvaluation(system_.get());
    // One call below every range of dry air: equation of state, cp, mu and lambda.
    CheckGasValidity(&p, &cold, &air);
    EXPECT_EQ(Props()->low_warnings, 3);  // 150 K is inside the equation-of-state domain (67.9 K)
    EXPECT_NE(Err().find("\nWarning: minimum temperature of validity domain for lambda has been reached (T = "
                         "150.000K < Tmin = 200.000K) at t= "),
              std::string::npos);
    EXPECT_NE(Err().find("\nusing pneumatic gas 201 (dry air for environmental moist air mixture).\n"),
              std::string::npos);
    for (int k = 0; k < 10; ++k) CheckGasValidity(&p, &cold, &vapour);
    EXPECT_EQ(Props()->low_warnings, 16);
    CheckGasValidity(&p, &hot, &air);
    EXPECT_EQ(Props()->high_warnings, 1);  // only the equation-of-state domain ends below 2500 K
    ClearMessages();
    for (int k = 0; k < 20; ++k) CheckGasValidity(&p, &hot, &vapour);
    EXPECT_EQ(Props()->high_warnings, 16);
    EXPECT_EQ(Props()->low_warnings, 16);
}

}  // namespace
}  // namespace zyr::test
