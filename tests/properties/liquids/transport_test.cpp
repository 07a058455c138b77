#include "properties/liquids/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numerics/strfun/string_functions.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/settings.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

// A string-function law of (T [degC], p [barA]).
int MakeLaw(const char* text)
{
    std::string buffer(text);
    char t[] = "T", p[] = "p";
    char* tokens[2] = {t, p};
    int arguments = 2, count = 2, interpolation = 2, discontinuity = 0;
    int codes[4] = {1, 1, 1, 1}, modes[4] = {1, 1, 1, 1};
    double bounds[4] = {0, 0, 0, 0};
    return strinitu(buffer.data(), &arguments, tokens, &count, &interpolation, codes, modes, bounds, &discontinuity,
                    nullptr);
}

using TransportTest = LiquidTest;

TEST_F(TransportTest, ReducedFormIgnoresTheHigherCoefficients)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 2e7, T = 60.0;
    const double mu = tfmupti_(&p, &T, &water), lambda = tflambdapti_(&p, &T, &water);
    w->mu_coef[1] = 1e-3;
    for (int k = 4; k < 15; ++k) w->mu_coef[k] = 1e-3;
    for (int k = 2; k < 11; ++k) w->lambda_coef[k] = 1e-3;
    EXPECT_EQ(tfmupti_(&p, &T, &water), mu);
    EXPECT_EQ(tflambdapti_(&p, &T, &water), lambda);
    // At the reference point the laws give their reference values.
    double pr = 1e5, Tr = 20.0;
    EXPECT_DOUBLE_EQ(tfmupti_(&pr, &Tr, &water), 0.001005);
    EXPECT_DOUBLE_EQ(tflambdapti_(&pr, &Tr, &water), 0.598);
    double patm = 101300.0;
    EXPECT_DOUBLE_EQ(tfnustdi_(&water), tfmupti_(&patm, &Tr, &water) / thh_density_standard(&water));
}

TEST_F(TransportTest, WaltherLawUsesTheDensityAtOneAtmosphere)
{
    th_fluid* w = DefineWater();
    w->visc_law = 3;
    w->walther_A = 9.0;
    w->walther_B = 3.5;
    w->walther_a = 0.7;
    int water = 203;
    double T = 40.0, p1 = 2e5, p2 = 3e7, patm = 101300.0;
    const double mu = tfmupti_(&p1, &T, &water);
    EXPECT_EQ(tfmupti_(&p2, &T, &water), mu);
    const double nu = std::pow(10.0, std::pow(10.0, 9.0) * std::pow(313.15, -3.5)) - 0.7;
    EXPECT_NEAR(mu, 1e-6 * nu * tfliqrhopti_(&patm, &T, &water), 1e-12 * mu);
}

TEST_F(TransportTest, TableLawsAndTheirFailures)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 2e5, T = 30.0;
    w->cond_law = 2;
    w->cond_handle = MakeLaw("-0.5+0*T+0*p");
    ASSERT_GE(w->cond_handle, 0);
    EXPECT_EQ(tflambdapti_(&p, &T, &water), -0.5) << "a table conductivity of any sign is returned";
    w->visc_law = 2;
    w->visc_kind = 1;
    w->visc_handle = MakeLaw("2+sqrt(T)+0*p");
    ASSERT_GE(w->visc_handle, 0);
    EXPECT_DOUBLE_EQ(tfmupti_(&p, &T, &water), (2.0 + std::sqrt(30.0)) / 1000.0);
    w->visc_kind = 2;
    EXPECT_DOUBLE_EQ(tfmupti_(&p, &T, &water), (2.0 + std::sqrt(30.0)) * tfliqrhopti_(&p, &T, &water) / 1e6);
    double cold = -0.5;
    EXPECT_EQ(StopStatus([&] { tfmupti_(&p, &cold, &water); }), 1);
    EXPECT_NE(Err().find("viscosity law at -0.5 [degC]"), std::string::npos) << Err();
    EXPECT_NE(Err().find("Fluid 203"), std::string::npos) << Err();
    // A polynomial conductivity <= 0 is fatal.
    ClearMessages();
    w->cond_law = 0;
    w->lambda_ref = -1.0;
    EXPECT_EQ(StopStatus([&] { tflambdapti_(&p, &T, &water); }), 1);
    EXPECT_NE(Err().find("Thermal conductivity should be greater than zero."), std::string::npos);
}

TEST_F(TransportTest, ViscosityKindsReadTheUnitTheLawWasRegisteredWith)
{
    // kind 1 is a dynamic viscosity in cP, kinds 0 and 2 a kinematic one in cSt
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 2e5, T = 30.0;
    const double rho = tfliqrhopti_(&p, &T, &water);
    struct Case {
        int kind;
        double mu;
    } cases[] = {{0, 10.0 * 1e-6 * rho}, {1, 10.0 * 1e-3}, {2, 10.0 * 1e-6 * rho}};
    for (const Case& c : cases) {
        int kind = c.kind;
        ASSERT_EQ(registerFilenameOrExpressionAsViscosity(&kind, "10", &water), 0) << c.kind;
        EXPECT_EQ(w->visc_kind, c.kind);
        EXPECT_DOUBLE_EQ(tfmupti_(&p, &T, &water), c.mu) << c.kind;
    }
}

TEST_F(TransportTest, MixtureBands)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double T = 20.0, xt = 0.02;
    auto mu = [&](double p) { return tfmuptxi_(&p, &T, &four, &xt, nullptr); };
    auto liquid = [&](double p) {
        f->cav_model = 0;
        const double v = tfmupti_(&p, &T, &four);
        f->cav_model = 2;
        return v;
    };
    f->aeration_mode = 2;
    EXPECT_EQ(mu(f->psat), liquid(f->psat)) << "at psat the liquid value";
    // Between the vapour pressures all of xt counts as free gas.
    double p = 4.5e4;
    thh_node s;
    thh_state_init_gas(&s, &p, &T, &four, &xt, nullptr);
    const double fv = thh_vapour_fraction(&s), rl = tfliqrhopti_(&p, &T, &four);
    const double rv = thh_vapour_density(&s), rg = thh_gas_density(&s), ml = liquid(p);
    const double yl = (1 - xt) * (1 - fv), yv = (1 - xt) * fv, yg = xt;
    const double expected =
        (yl * ml / rl + yv * f->vap_viscosity / rv + yg * f->gas_viscosity / rg) / (yl / rl + yv / rv + yg / rg);
    EXPECT_NEAR(mu(p), expected, 1e-12 * expected);
    // A null xt selects the fluid's default.
    double pa = 1e6;
    EXPECT_EQ(tfmuptxi_(&pa, &T, &four, nullptr, nullptr), tfmupti_(&pa, &T, &four));
    // The diffusivity is lambda / (rho cp).
    EXPECT_DOUBLE_EQ(tfdiffuspti_(&pa, &T, &four),
                     tflambdapti_(&pa, &T, &four) / (tfrhopti_(&pa, &T, &four) * tfcppti_(&pa, &T, &four)));
}

// At the pressure floor (p <= 0, below the low vapour pressure) the gas and vapour densities are
// 0. Their ratio is that of any pressure (both go as p^(1/n)), so the phase-weighted viscosity and
// conductivity have finite limits, in every aeration mode (mode 3 weighs the free gas by the
// node's xu, here its equilibrium value xt).
TEST_F(TransportTest, MixtureLawsAtThePressureFloor)
{
    const double T = 20.0, n = 1.4;
    for (int mode : {1, 2, 3}) {
        for (double floor : {0.0, -100.0}) {
            SCOPED_TRACE("aeration " + std::to_string(mode) + " p " + std::to_string(floor));
            int four = 10 * mode + (floor == 0.0 ? 0 : 1);
            th_fluid* f = DefineCavitatingWater(four, mode);
            double xt = f->xt_default, t = T;
            // the limits by hand: vapour 1 - xt and gas xt by mass, weighted by 1/rho, with
            // rho_g / rho_v = 1.2 (p/101300)^(1/n) / (rho_vn (p/20000)^(1/n)),
            // rho_vn = 20000 Pa x 0.2 kg/mol / (R x 273.15 K)
            const double rho_vn = 20000.0 * 0.2 / 2271.1085977049997;
            const double ratio = 1.2 / rho_vn * std::pow(20000.0 / 101300.0, 1.0 / n);
            const double wv = 1.0 - xt, wg = xt / ratio;
            const double lambda = (wv * 0.017 + wg * 0.026) / (wv + wg);
            double p = floor;
            EXPECT_NEAR(tfmuptxi_(&p, &t, &four, &xt, nullptr), 2e-5, 1e-18);
            EXPECT_EQ(p, 0.0) << "floored in the caller's variable";
            p = floor;
            EXPECT_NEAR(tflambdaptxi_(&p, &t, &four, &xt, nullptr), lambda, 1e-10);
            // the value just above the floor agrees
            double tiny = 1e-6;
            EXPECT_NEAR(tflambdaptxi_(&tiny, &t, &four, &xt, nullptr), lambda, 1e-9);
            EXPECT_NEAR(lambda, 0.017001, 5e-7);
            EXPECT_EQ(Err().find("greater than zero"), std::string::npos) << Err();
        }
    }
}

// The mixture conductivity floors a negative pressure at 0 before it evaluates the liquid
// density, so the liquid's limit check sees p = 0, within its limits (0 barA), and prints
// nothing. With all gas dissolved from p = 0 on (psat 0) the value is the liquid's.
TEST_F(TransportTest, MixtureConductivityFloorsThePressureBeforeTheLiquidDensity)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    ASSERT_EQ(f->p_min, 0.0);
    f->psat = 0.0;
    int four = 4;
    double T = 20.0, p = -2e4;
    ClearMessages();
    EXPECT_EQ(tflambdamixpti_(&p, &T, &four, 0.6), 0.6);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace zyr::test
