/*
 * Checks fluid registration through the Tait-law entry point, the gas-data routines and the
 * user-function fluids, each against a record prepared by the LiquidTest fixture helpers. Each
 * test defines or fetches a th_fluid, calls a registration routine with Fortran-style pointer
 * arguments, then reads the record's fields and evaluates properties with the tf*pti_ routines to
 * confirm what was stored. Returned statuses are compared directly: 0 on success and 2 when a law
 * text cannot be interpreted, with the message read back through Err.
 */
#include "properties/liquids/fluid_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "properties/liquids/density.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using FluidDefinitionTest = LiquidTest;

// Passed unchanged to every Register call; the DatabaseRegistration test expects kC[2] to arrive
// as c_coef[2] under density law 2 and to be zeroed under law 1.
const double kTait[7] = {1100.0, 6e-4, 0.0894, 6e8, -1.5e6, 1000.0, -1.0};
const double kC[3] = {2000.0, 3.0, 0.01};

// Registers fluid `index` with the Tait law about (p, T) and returns the status.
int Register(int index, double p, double T, int densityLaw, int viscLaw = 1, const char* viscText = nullptr)
{
    // The first two entries are the reference pressure and temperature; the last one is expected
    // back as T_max.
    const double ref[6] = {p, T, 0.0, 1e9, -50.0, 200.0};
    int cpMode = 2, viscKind = 1, condLaw = 1;
    // Every argument goes by address, which is why the index parameter is passed as &index and the
    // modes are kept in locals.
    return RegisterThFluidBdProp_(&index, "oil", ref, kTait, kC, &cpMode, &viscKind, &viscLaw, viscText, &condLaw,
                                  nullptr, &densityLaw);
}

// Moving the polynomials to a new reference point keeps viscosity and conductivity everywhere.
TEST_F(FluidDefinitionTest, ReexpandedPolynomialsKeepTheirValues)
{
    // Runs once with data code 20 and once with data code 2; only the second has the reduced-law
    // check at the end.
    for (double code : {20.0, 2.0}) {
        SCOPED_TRACE(code);
        CurrentSystem run;
        th_fluid* f = DefineFullPolynomial(4, 0);
        f->data_code = code;
        int four = 4;
        // A fixed seed keeps the 20 sample points the same on every run.
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> P(1e5, 5e7), T(-20.0, 150.0);
        std::vector<double> ps, Ts, mu, lambda;
        for (int k = 0; k < 20; ++k) {
            ps.push_back(P(gen));
            Ts.push_back(T(gen));
            // Sampled at the polynomials' original reference point, before Register moves it, so
            // any change in value after re-expansion shows in the ratios below.
            mu.push_back(tfmupti_(&ps.back(), &Ts.back(), &four));
            lambda.push_back(tflambdapti_(&ps.back(), &Ts.back(), &four));
        }
        // Re-registers about p = 3e6 Pa and T = 60 °C, which become the new polynomial reference
        // point.
        ASSERT_EQ(Register(4, 3e6, 60.0, 2), 0);
        EXPECT_EQ(f->poly_ref_p, 3e6);
        EXPECT_EQ(f->poly_ref_T, 60.0);
        for (int k = 0; k < 20; ++k) {
            // A relative tolerance of 1e-12 allows only rounding from re-expanding the
            // coefficients.
            EXPECT_NEAR(tfmupti_(&ps[k], &Ts[k], &four) / mu[k], 1.0, 1e-12) << ps[k] << " " << Ts[k];
            EXPECT_NEAR(tflambdapti_(&ps[k], &Ts[k], &four) / lambda[k], 1.0, 1e-12) << ps[k] << " " << Ts[k];
        }
        if (code == 2.0) {  // the reduced law stays reduced
            // Terms that are zero in the reduced law must still be exactly zero after moving to
            // the new reference.
            for (int k : {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(f->mu_coef[k], 0.0) << k;
            for (int k = 2; k < 11; ++k) EXPECT_EQ(f->lambda_coef[k], 0.0) << k;
        }
    }
}

TEST_F(FluidDefinitionTest, DatabaseRegistration)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    ASSERT_EQ(Register(4, 2e5, 40.0, 1), 0);
    EXPECT_STREQ(f->name, "oil");
    EXPECT_EQ(f->density_law, 1);
    EXPECT_EQ(f->tait_cp_mode, 1) << "Tait law 1 forces a degree-1 specific heat";
    EXPECT_EQ(f->c_coef[2], 0.0);
    EXPECT_EQ(f->cp_ref_p, 2e5);
    EXPECT_EQ(f->ref_T, 40.0);
    EXPECT_EQ(f->T_max, 200.0);
    int four = 4;
    double p = 101300.0, T = 0.0;
    // cav_model 0 makes tfliqrhopti_ give the pure liquid density, which is compared with
    // liq_density_n once the model is set back to 2.
    f->cav_model = 0;
    const double rho = tfliqrhopti_(&p, &T, &four);
    f->cav_model = 2;
    EXPECT_EQ(f->liq_density_n, rho);
    // xt_default is expected to be the gas mass fraction: gas density times gas content over the
    // mixture density (1 − x) ρ + ρG x.
    EXPECT_NEAR(f->xt_default,
                f->gas_density_n * f->gas_content / ((1 - f->gas_content) * rho + f->gas_density_n * f->gas_content),
                1e-18);
    EXPECT_EQ(thh_get_quiet(), 0);
    EXPECT_EQ(f->setup_flag, 0);

    ASSERT_EQ(Register(4, 2e5, 40.0, 2), 0);
    EXPECT_EQ(f->tait_cp_mode, 2);
    EXPECT_EQ(f->c_coef[2], 0.01);

    EXPECT_EQ(Register(4, 2e5, 40.0, 2, 2, "12*exp(-0.02*T)"), 0);
    EXPECT_EQ(f->visc_law, 2);
    EXPECT_STREQ(f->visc_text, "12*exp(-0.02*T)");
    double T40 = 40.0;
    f->cav_model = 0;
    // At 40 °C the text gives 12·exp(−0.8); the result is multiplied by 1000 because the text is a
    // centipoise law.
    EXPECT_NEAR(tfmupti_(&p, &T40, &four) * 1000.0 / (12.0 * std::exp(-0.8)), 1.0, 1e-12) << "cP law";
    f->cav_model = 2;
    // The unbalanced parenthesis makes the text unreadable: status 2, and no expression handle is
    // kept (visc_handle −1).
    EXPECT_EQ(Register(4, 2e5, 40.0, 2, 2, "12*(T"), 2);
    EXPECT_EQ(f->visc_handle, -1);
    EXPECT_NE(Err().find("Error while interpreting expression or table 12*(T\n"), std::string::npos);
}

TEST_F(FluidDefinitionTest, GasData)
{
    DefineFullPolynomial(4, 0);
    int four = 4, model = 2, aeration = 3;
    double percent = 2.0, n = 1.3, gvisc = 1.8e-5, ph = 3e4, pl = 2e4, vvisc = 1e-5, M = 18.0, rhoG = 1.25,
           gcp = 1000.0, vcp = 1900.0, gl = 0.025, vl = 0.018, ta = 0.01, td = 0.2;
    EXPECT_EQ(thh_define_fluid_gas(&model, &percent, &n, &gvisc, &ph, &pl, &vvisc, &M, &rhoG, &gcp, &vcp, &gl, &vl,
                                   nullptr, nullptr, &aeration, &ta, &td, &four),
              0);
    th_fluid* f = Record(4);
    // The percentage 2.0 is stored as the fraction 0.02.
    EXPECT_EQ(f->gas_content, 0.02);
    EXPECT_DOUBLE_EQ(f->gas_n_inv, 1.0 / 1.3);
    // Ideal vapour at pvaph and 0 degC: p M / (R T), R = 8.314462618 J/(mol K) (the library's
    // constant is an older value of R, 1e-5 apart).
    EXPECT_NEAR(f->vap_density_n / (3e4 * 0.018 / (8.314462618 * 273.15)), 1.0, 1e-5);
    EXPECT_EQ(f->aeration_mode, 3);
    EXPECT_EQ(f->tau_dissolution, 0.2);
    EXPECT_GT(f->xt_default, 0.0);

    // Without a cavitation model the gas content is 0 and the aeration mode is reset (status 0).
    model = 0;
    EXPECT_EQ(thh_define_fluid_gas(&model, &percent, &n, &gvisc, &ph, &pl, &vvisc, &M, &rhoG, &gcp, &vcp, &gl, &vl,
                                   nullptr, nullptr, &aeration, &ta, &td, &four),
              0);
    EXPECT_EQ(f->gas_content, 0.0);
    EXPECT_EQ(f->xt_default, 0.0);
    EXPECT_EQ(f->aeration_mode, 1);
    // Model 3 with a law that cannot be read: 2.
    model = 3;
    // The second law text "0.2*exp(" is unterminated, so the call returns 2 and the message names
    // pvapl2T.
    EXPECT_EQ(thh_define_fluid_gas(&model, &percent, &n, &gvisc, &ph, &pl, &vvisc, &M, &rhoG, &gcp, &vcp, &gl, &vl,
                                   "0.3*exp(0.05*T)", "0.2*exp(", &aeration, &ta, &td, &four),
              2);
    EXPECT_NE(Err().find("Error while loading pvapl2T string\n"), std::string::npos);

    // The xt check below implies a 1 % gas content and a gas density of 1.2 given by the last
    // argument; the returned value is also stored as xt_default.
    const double xt = thh_define_fluid_gas_fixed(4, 2, 25.0, 4e4, 3e4, 18.0, 1.8e-5, 1e-5, 1.0, 1.4, 1.2);
    EXPECT_EQ(xt, f->xt_default);
    EXPECT_EQ(f->data_code, 20.0);
    EXPECT_EQ(f->amb_temp, 25.0);
    EXPECT_EQ(f->bunsen, 0.09);
    EXPECT_NEAR(xt, 1.2 * 0.01 / (0.99 * f->liq_density_n + 1.2 * 0.01), 1e-18);
}

// Each user function returns a constant so the property result shows which function was called.
double UserRho(double*, double*, int*, int*) { return 850.0; }
double UserMu(double*, double*, int*, int*) { return 0.02; }
double NodeRho(thh_node*) { return 900.0; }

TEST_F(FluidDefinitionTest, UserFunctionFluids)
{
    // The short form gives user_mode 2 and fills user_fn_pti slot 0 with the density and slot 3
    // with the viscosity function; the test expects the cavitation model 2 and the default psat,
    // ref_p and bunsen values as well.
    thh_define_user_fluid_short(6, UserRho, UserMu, nullptr, nullptr, nullptr, nullptr, nullptr);
    th_fluid* f = Record(6);
    EXPECT_EQ(f->user_mode, 2);
    EXPECT_EQ(f->user_fn_pti[0], UserRho);
    EXPECT_EQ(f->user_fn_pti[1], nullptr);
    EXPECT_EQ(f->user_fn_pti[3], UserMu);
    EXPECT_EQ(f->cav_model, 2);
    EXPECT_EQ(f->psat, 2.5e8);
    EXPECT_EQ(f->ref_p, 101300.0);
    EXPECT_EQ(f->bunsen, 0.09);
    int six = 6;
    double p = 2e5, T = 30.0;
    EXPECT_EQ(tfliqrhopti_(&p, &T, &six), 850.0);
    // A node fluid gets user_mode 3 and no cavitation model; tfrhopti_ on it returns NodeRho's
    // 900.
    thh_define_user_node_fluid(7, NodeRho, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    th_fluid* g = Record(7);
    EXPECT_EQ(g->user_mode, 3);
    EXPECT_EQ(g->cav_model, 0);
    EXPECT_EQ(g->user_fn_node[0], NodeRho);
    int seven = 7;
    EXPECT_EQ(tfrhopti_(&p, &T, &seven), 900.0);
}

}  // namespace
}  // namespace zyr::test
