/*
 * Tests the setting routines of the liquid fluid records. Each routine takes the fluid index by
 * pointer and returns a status: 0 when accepted and 2 when refused, with 1 seen once as a warning
 * in a continuation run. It writes fields of the th_fluid record and reports problems on the error
 * stream. The table test builds a fresh registry and fluid 4 for each case, presets the fields it
 * checks, and compares fields and message substrings after one call. The other tests cover law
 * tables, continuation warnings, an undefined fluid, the Walther law, direct setters and an unset
 * gas reference pressure.
 */
#include "properties/liquids/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/run_flags.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_definition.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"
#include "tests/support/temp_dir.h"

namespace zyr::test {
namespace {

using SettingsTest = LiquidTest;

// One setting on a fresh fluid 4 (water data, given cavitation model and aeration mode).
struct SettingCase {
    // Shown through SCOPED_TRACE so a failing expectation names its case.
    const char* name;
    // Passed as the second argument of DefineFullPolynomial when fluid 4 is built.
    int cavModel;
    // Written to aeration_mode after the fluid is defined and before the call, overriding what the
    // definition left there.
    int aerationMode;
    std::function<int(int*)> call;               // the setting, given the index
    int status;                                  // expected result
    std::function<void(const th_fluid*)> check;  // fields afterwards
    std::vector<std::string> messages;           // each must appear on the error stream
};

TEST_F(SettingsTest, SettingsTable)
{
    // Static, so the capture-free lambdas below can take their addresses. tauA and tauD differ
    // from the presets 0.5 and 0.6, so a stored value is visible. zero makes the dissolution
    // constant invalid.
    static double tauA = 0.01, tauD = 0.2, zero = 0.0, bunsen = 0.05;
    const std::vector<SettingCase> cases = {
        {"mode 2",
         0,
         1,
         [](int* i) {
             // 2 lies inside the accepted range 1 to 3 that the refusal message below states.
             int m = 2;
             return tfsetmode(i, &m);
         },
         0,
         [](const th_fluid* f) { EXPECT_EQ(f->thh_mode, 2); },
         {}},
        {"mode 0 refused",
         0,
         1,
         [](int* i) {
             // 0 is just below the range: the call returns 2 and thh_mode must still read 1.
             int m = 0;
             return tfsetmode(i, &m);
         },
         2,
         [](const th_fluid* f) { EXPECT_EQ(f->thh_mode, 1); },
         {"Error in tfsetmode.\n", "thh_mode in th_fluid structure of thermal-hydraulic fluid # 4.\n",
          "expected value is between 1 and 3.\n"}},
        {"mode 4 refused",
         0,
         1,
         [](int* i) {
             // 4 is just above the range, the other boundary of the same check.
             int m = 4;
             return tfsetmode(i, &m);
         },
         2,
         [](const th_fluid* f) { EXPECT_EQ(f->thh_mode, 1); },
         {"Error in tfsetmode.\n"}},
        {"inittemp 2",
         0,
         1,
         [](int* i) {
             int v = 2;
             return tfsetinittemp(i, &v);
         },
         0,
         [](const th_fluid* f) { EXPECT_EQ(f->inittemp, 2); },
         {}},
        {"inittemp 3 refused",
         0,
         1,
         [](int* i) {
             // Only 1 and 2 are accepted, so inittemp keeps the preset 1 from the loop.
             int v = 3;
             return tfsetinittemp(i, &v);
         },
         2,
         [](const th_fluid* f) { EXPECT_EQ(f->inittemp, 1); },
         {"Error in tfsetinittemp.\n", "expected value is 1 or 2.\n"}},
        {"init modes keep the larger result",
         0,
         1,
         [](int* i) {
             double amb = 35.0;
             int m = 3, t = 2;
             // The index comes last here, unlike tfsetmode and tfsetinittemp. Ambient temperature,
             // mode and initial temperature are all stored on success.
             return thh_set_init_modes(&amb, &m, &t, i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->amb_temp, 35.0);
             EXPECT_EQ(f->thh_mode, 3);
             EXPECT_EQ(f->inittemp, 2);
         },
         {}},
        {"init modes stop at a bad mode",
         0,
         1,
         [](int* i) {
             double amb = 35.0;
             int m = 9, t = 2;
             // Mode 9 is refused after amb_temp is already stored, and inittemp keeps its preset
             // 1. The routine therefore stops at the first failing step instead of running the
             // rest.
             return thh_set_init_modes(&amb, &m, &t, i);
         },
         2,
         [](const th_fluid* f) {
             EXPECT_EQ(f->amb_temp, 35.0);
             EXPECT_EQ(f->inittemp, 1) << "inittemp not reached";
         },
         {"Error in tfsetmode.\n"}},
        {"aeration 3 with gas",
         2,
         1,
         [](int* i) {
             int m = 3;
             // With cavModel 2 the mode and both time constants are stored.
             return tfsetaerdyn(&m, &tauA, &tauD, i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->aeration_mode, 3);
             EXPECT_EQ(f->tau_aeration, 0.01);
             EXPECT_EQ(f->tau_dissolution, 0.2);
         },
         {}},
        {"aeration 2 without cavitation is reset",
         0,
         1,
         [](int* i) {
             int m = 2;
             // With cavModel 0 the call still returns 0, but aeration_mode falls back to 1 with a
             // warning. tau_aeration is updated all the same.
             return tfsetaerdyn(&m, &tauA, &tauD, i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->aeration_mode, 1);
             EXPECT_EQ(f->tau_aeration, 0.01);
         },
         {"currently set to \"gas transport\" for thermal-hydraulic fluid # 4.\n",
          "has been reset to \"constant gas content\" "}},
        {"aeration 3 without cavitation is reset",
         0,
         1,
         [](int* i) {
             int m = 3;
             // A zero dissolution constant is refused with status 2. The mode still falls back to
             // 1 and both constants keep their presets.
             return tfsetaerdyn(&m, &tauA, &zero, i);
         },
         2,
         [](const th_fluid* f) {
             EXPECT_EQ(f->aeration_mode, 1);
             EXPECT_EQ(f->tau_aeration, 0.5) << "time constants unchanged";
             EXPECT_EQ(f->tau_dissolution, 0.6);
         },
         {"\"gas transport and dynamics\"", "time constants must be positive"}},
        {"aeration 3 with diesel cavitation",
         1,
         1,
         [](int* i) {
             int m = 3;
             // With cavModel 1 the call returns 2 while aeration_mode reads 3 and tau_aeration
             // keeps its preset 0.5.
             return tfsetaerdyn(&m, &tauA, &tauD, i);
         },
         2,
         [](const th_fluid* f) {
             EXPECT_EQ(f->aeration_mode, 3);
             EXPECT_EQ(f->tau_aeration, 0.5);
         },
         {"Error in tfsetaerdyn.\n", "with diesel cavitation\n", "thermal-hydraulic fluid # 4.\n"}},
        {"dynamics by expressions",
         2,
         3,
         [](int* i) {
             int d = 2;
             // Mode 2 takes two expression texts, aeration first and dissolution second. Both are
             // stored and compiled to handles of at least 0.
             return tfsetdynaeradiss_(&d, "(xueq-xu)*p/psat", "(xueq-xu)*T", i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->dyn_mode, 2);
             EXPECT_STREQ(f->aer_text, "(xueq-xu)*p/psat");
             EXPECT_STREQ(f->diss_text, "(xueq-xu)*T");
             EXPECT_GE(f->aer_handle, 0);
             EXPECT_GE(f->diss_handle, 0);
         },
         {}},
        {"dissolution expression not understood",
         2,
         3,
         [](int* i) {
             int d = 2;
             // The aeration text parses but the dissolution text does not, so diss_handle stays -1
             // and the status is 2.
             return tfsetdynaeradiss_(&d, "xu", "xu*unknown(", i);
         },
         2,
         [](const th_fluid* f) {
             EXPECT_EQ(f->dyn_mode, 2);
             EXPECT_EQ(f->diss_handle, -1);
         },
         {"Cannot interpret expression 'xu*unknown(' for thermal-hydraulic fluid # 4.\n"}},
        {"dynamics by expressions in transport mode",
         2,
         2,
         [](int* i) {
             int d = 2;
             // With aeration mode 2 the call is accepted silently, but dyn_mode drops to 1 and no
             // aeration text or handle is kept.
             return tfsetdynaeradiss_(&d, "xu", "xu", i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->dyn_mode, 1);
             EXPECT_EQ(f->aer_handle, -1);
             EXPECT_EQ(f->aer_text, nullptr);
         },
         {}},
        {"solubility 2 with gas transport",
         2,
         2,
         [](int* i) {
             int m = 2;
             // bunsen is stored and solubility mode 2 is kept with cavModel 2 and aeration mode 2.
             return tfsetsolubility(&m, &bunsen, i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->solubility_mode, 2);
             EXPECT_EQ(f->bunsen, 0.05);
         },
         {}},
        {"solubility 2 with model 3",
         3,
         2,
         [](int* i) {
             int m = 2;
             // With cavModel 3 the coefficient is still stored, but solubility_mode stays 1 and
             // nothing is printed.
             return tfsetsolubility(&m, &bunsen, i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->solubility_mode, 1);
             EXPECT_EQ(f->bunsen, 0.05);
         },
         {}},
        {"solubility 2 at constant gas content",
         2,
         1,
         [](int* i) {
             int m = 2;
             // At aeration mode 1 the mode stays 1, again without a message.
             return tfsetsolubility(&m, &bunsen, i);
         },
         0,
         [](const th_fluid* f) { EXPECT_EQ(f->solubility_mode, 1); },
         {}},
        {"viscosity expression in cSt",
         0,
         1,
         [](int* i) {
             int k = 2;
             // Kind 2 is recorded in visc_kind next to visc_law 2 and the stored text.
             return registerFilenameOrExpressionAsViscosity(&k, "40-0.1*T+0.01*P", i);
         },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->visc_law, 2);
             EXPECT_EQ(f->visc_kind, 2);
             EXPECT_STREQ(f->visc_text, "40-0.1*T+0.01*P");
             EXPECT_GE(f->visc_handle, 0);
         },
         {}},
        {"viscosity text not understood",
         0,
         1,
         [](int* i) {
             int k = 1;
             // Unparsable text leaves no handle and returns 2.
             return registerFilenameOrExpressionAsViscosity(&k, "T*(", i);
         },
         2,
         [](const th_fluid* f) { EXPECT_EQ(f->visc_handle, -1); },
         {"Error while interpreting expression or table T*(\n"}},
        {"conductivity expression",
         0,
         1,
         [](int* i) { return registerThermalConductivityAsFilenameOrExpression("0.13-1e-4*T", i); },
         0,
         [](const th_fluid* f) {
             EXPECT_EQ(f->cond_law, 2);
             EXPECT_STREQ(f->cond_text, "0.13-1e-4*T");
             EXPECT_GE(f->cond_handle, 0);
         },
         {}},
        {"Walther with equal temperatures",
         0,
         1,
         [](int* i) {
             // The same T is passed for both points, so the two temperatures are equal and the law
             // is not installed.
             double T = 40.0, nu1 = 4e-5, nu2 = 3e-5, a = 0.7;
             return thh_set_walther_viscosity(&T, &nu1, &T, &nu2, &a, i);
         },
         2,
         [](const th_fluid* f) { EXPECT_NE(f->visc_law, 3); },
         {"thermal-hydraulic fluid # 4", "Walther"}},
        {"Walther with a non-positive double logarithm",
         0,
         1,
         [](int* i) {
             double T1 = 40.0, T2 = 100.0, nu1 = 4e-5, nu2 = 2e-7, a = 0.7;
             // Distinct temperatures, yet the points are refused; the check only requires that
             // visc_law is not 3.
             return thh_set_walther_viscosity(&T1, &nu1, &T2, &nu2, &a, i);
         },
         2,
         [](const th_fluid* f) { EXPECT_NE(f->visc_law, 3); },
         {"thermal-hydraulic fluid # 4"}},
    };
    // Each case starts from its own registry, so state left by one case cannot reach the next.
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSystem run;  // a fresh registry for each case
        SetRunType(ZYR_RUN_DYNAMIC);
        // Fluid 4 is rebuilt with the case's cavModel before each call.
        th_fluid* f = DefineFullPolynomial(4, c.cavModel);
        f->aeration_mode = c.aerationMode;
        // The presets differ from every value the calls write, so an unchanged field can be told
        // from a written one.
        f->inittemp = 1;
        f->tau_aeration = 0.5;
        f->tau_dissolution = 0.6;
        // Drops messages from the fluid definition so only the call's own output is checked.
        ClearMessages();
        // Kept in a local because every routine takes the index by pointer.
        int index = 4;
        EXPECT_EQ(c.call(&index), c.status);
        c.check(Record(4));
        // Substring search; on failure the missing text and the whole error stream are printed.
        for (const std::string& m : c.messages) EXPECT_NE(Err().find(m), std::string::npos) << m << "\n" << Err();
        // An empty message list means the call must print nothing at all.
        if (c.messages.empty()) {
            EXPECT_EQ(Err(), "");
        }
    }
}

// A law given as a table file takes its dimension from the file: a table of T alone and a table
// of P and T (axes matched by name, in either order) both serve as viscosity and conductivity,
// whichever routine registers them.
TEST_F(SettingsTest, LawTablesOfOneAndTwoVariables)
{
    TempDir dir("zyr_thh_laws");
    // Without the directory the table files cannot be written, so the test stops here.
    ASSERT_TRUE(dir.ok());
    // 40 cP at 0 degC down to 0 cP at 100 degC: 20 cP at 50 degC by linear interpolation.
    const std::string oneD = dir.file("mu_T.data");
    // Linear from 40 at T = 0 to 0 at T = 100, which gives 40 - 0.4 * 50 = 20 at 50 degC.
    std::ofstream(oneD) << "# Table format: 1D\n# axis1_token = T\n0 40\n100 0\n";
    // 10 + 0.1 T + 0.5 P [P in barA], exact under bilinear interpolation: 30 at 50 degC, 30 barA.
    const std::string twoD = dir.file("mu_PT.data");
    // The corners 10, 60, 20 and 70 are 10 + 0.1T + 0.5P at P of 0 or 100 and T of 0 or 100. At T
    // = 50 and P = 30 this gives 10 + 5 + 15 = 30.
    std::ofstream(twoD) << "# Table format: 2D\n# axis1_token = P\n# axis2_token = T\n2 2\n0 100\n0 100\n"
                           "10 60\n20 70\n";
    struct Case {
        const char* name;
        // Held by reference; the strings outlive the case array within this test.
        const std::string& file;
        double p;         // [Pa]
        double expected;  // table value at 50 degC
    };
    // 3e6 Pa is 30 barA on the P axis. The 1D table ignores pressure, so any value serves there.
    const Case cases[] = {{"T alone", oneD, 2e5, 20.0}, {"P and T", twoD, 3e6, 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSystem run;
        SetRunType(ZYR_RUN_DYNAMIC);
        th_fluid* f = DefineFullPolynomial(4, 0);
        // cP = 1 is the viscosity kind; the conversion check below shows table values are read in
        // cP.
        int index = 4, cP = 1;
        double p = c.p, T = 50.0;
        ClearMessages();
        ASSERT_EQ(registerFilenameOrExpressionAsViscosity(&cP, c.file.c_str(), &index), 0) << Err();
        // A table value of 20 cP is 0.02 Pa s, hence the division by 1000.
        EXPECT_NEAR(tfmupti_(&p, &T, &index), c.expected / 1000.0, 1e-12) << "cP to Pa s";
        ASSERT_EQ(registerThermalConductivityAsFilenameOrExpression(c.file.c_str(), &index), 0) << Err();
        // Conductivity reads the same table value with no unit conversion.
        EXPECT_NEAR(tflambdapti_(&p, &T, &index), c.expected, 1e-10);
        // The database registration reaches the same law text.
        f->visc_handle = f->cond_handle = -1;
        const double ref[6] = {101300.0, 20.0, 0.0, 1e9, -50.0, 200.0};
        const double tait[7] = {0, 0, 0, 0, 0, 0, 0}, cc[3] = {0, 0, 0};
        // Law 2 for viscosity and conductivity matches visc_law and cond_law after the expression
        // registration above. The same file is given for both laws.
        int cpMode = 1, viscLaw = 2, condLaw = 2, densityLaw = 0;
        ASSERT_EQ(RegisterThFluidBdProp_(&index, "tabled", ref, tait, cc, &cpMode, &cP, &viscLaw, c.file.c_str(),
                                         &condLaw, c.file.c_str(), &densityLaw),
                  0)
            << Err();
        EXPECT_NEAR(tfmupti_(&p, &T, &index), c.expected / 1000.0, 1e-12);
        EXPECT_NEAR(tflambdapti_(&p, &T, &index), c.expected, 1e-10);
        EXPECT_EQ(Err(), "");
    }
}

TEST_F(SettingsTest, ContinuationRunWarnsOfGlobalInitialisation)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int index = 4, one = 1, two = 2;
    // Mode 2 is the state in which global initialisation draws a warning during continuation.
    f->thh_mode = 2;
    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION);
    // inittemp 2 is accepted silently even in a continuation run.
    EXPECT_EQ(tfsetinittemp(&index, &two), 0);
    EXPECT_EQ(Err(), "");
    // inittemp 1 returns 1 as a warning, and the value is still stored.
    EXPECT_EQ(tfsetinittemp(&index, &one), 1);
    EXPECT_EQ(f->inittemp, 1);
    EXPECT_NE(Err().find("'continuation run' or a run with 'use old final values'"), std::string::npos);
    EXPECT_NE(Err().find("Prefer local temperature initialization instead.\n"), std::string::npos);
    ClearMessages();
    // With thh_mode 1 the same request is silent again.
    f->thh_mode = 1;
    EXPECT_EQ(tfsetinittemp(&index, &one), 0);
    EXPECT_EQ(Err(), "");
}

TEST_F(SettingsTest, MissingFluidIsReportedBySettings)
{
    // No fluid 7 is defined, so every routine fails at the lookup.
    int index = 7, mode = 1;
    double tau = 0.1;
    EXPECT_EQ(tfsetmode(&index, &mode), 2);
    EXPECT_NE(Err().find("Error in tfsetmode.\nImpossible to retrieve thermal-hydraulic fluid # 7\n"),
              std::string::npos);
    // mode and tau serve as aeration mode and both time constants; the failure comes from the
    // missing fluid.
    EXPECT_EQ(tfsetaerdyn(&mode, &tau, &tau, &index), 2);
    EXPECT_NE(Err().find("Error in tfsetaerdyn.\n"), std::string::npos);
    // This routine's message ends the fluid number with a period, unlike tfsetmode's.
    EXPECT_EQ(tfsetdynaeradiss_(&mode, "xu", "xu", &index), 2);
    EXPECT_NE(Err().find("Error in tfsetdynaeradiss.\nImpossible to retrieve thermal-hydraulic fluid # 7.\n"),
              std::string::npos);
}

// The Walther law passes through both given points.
TEST_F(SettingsTest, WaltherLawPassesBothPoints)
{
    DefineFullPolynomial(4, 0);
    int index = 4;
    struct Points {
        double T1, nu1, T2, nu2, a;
    };
    // Three point pairs, including a negative temperature and viscosities below 1e-6.
    for (const Points& c : {Points{40.0, 46e-6, 100.0, 6.8e-6, 0.7}, Points{-10.0, 2e-3, 80.0, 1.1e-5, 0.8},
                            Points{20.0, 1e-6, 60.0, 4.7e-7, 0.6}}) {
        double T1 = c.T1, nu1 = c.nu1, T2 = c.T2, nu2 = c.nu2, a = c.a;
        ASSERT_EQ(thh_set_walther_viscosity(&T1, &nu1, &T2, &nu2, &a, &index), 0);
        double patm = 101300.0;
        for (auto [T, nu] : {std::pair{T1, nu1}, std::pair{T2, nu2}}) {
            // Kinematic viscosity is dynamic viscosity over density at normal pressure. Comparing
            // the ratio to 1 makes the tolerance relative.
            const double kinematic = tfmupti_(&patm, &T, &index) / tfliqrhopti_(&patm, &T, &index);
            EXPECT_NEAR(kinematic / nu, 1.0, 1e-12) << T;
        }
    }
}

TEST_F(SettingsTest, DirectSetters)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int index = 4;
    double v[16];
    for (int k = 0; k < 16; ++k) v[k] = 100.0 + k;
    // v[0] goes to mu_ref and the other fifteen go to mu_coef. The first four coefficients come in
    // the order v[3], v[4], v[1], v[2], then v[5] onward in sequence.
    thh_set_viscosity_poly(v, &index);
    EXPECT_EQ(f->mu_ref, 100.0);
    const double expectedMu[15] = {103, 104, 101, 102, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115};
    for (int k = 0; k < 15; ++k) EXPECT_EQ(f->mu_coef[k], expectedMu[k]) << k;
    double l[12];
    for (int k = 0; k < 12; ++k) l[k] = 2.0 + k;
    thh_set_conductivity_poly(l, &index);
    EXPECT_EQ(f->lambda_ref, 2.0);
    // lambda_coef[k] is twice l[k + 1]; for example lambda_coef[0] = 2 * 3 = 6.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(f->lambda_coef[k], 2.0 * (3.0 + k)) << k;
    double a[7] = {1, 2, 3, 4, 5, 6, 7}, c[3] = {8, 9, 10};
    int cpMode = 2;
    // Preset to 0 to show that setting the Tait coefficients does not switch the density law.
    f->density_law = 0;
    thh_set_tait_law(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &cpMode, &c[0], &c[1], &c[2], &index);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(f->tait_coef[k], a[k]);
    EXPECT_EQ(f->tait_cp_mode, 2);
    EXPECT_EQ(f->c_coef[2], 10.0);
    EXPECT_EQ(f->density_law, 0) << "the density law is not switched";
    double p = 2e5, T = 25.0, h = 3.0, s = 4.0, lo = 1.0, hi = 2.0;
    thh_set_gas_reference(&p, &T, &h, &s, &index);
    EXPECT_EQ(f->ref_p, 2e5);
    EXPECT_EQ(f->ref_T, 25.0);
    EXPECT_EQ(f->h_ref, 3.0);
    EXPECT_EQ(f->s_ref, 4.0);
    // Both the polynomial and the s_poly reference pairs receive the same p and T.
    thh_set_density_reference(&p, &T, &index);
    EXPECT_EQ(f->poly_ref_p, 2e5);
    EXPECT_EQ(f->s_poly_ref_p, 2e5);
    EXPECT_EQ(f->poly_ref_T, 25.0);
    EXPECT_EQ(f->s_poly_ref_T, 25.0);
    // Arguments are passed as T then p, and the first one lands in cp_ref_p. The swapped values
    // make the argument order visible.
    thh_set_cp_reference(&T, &p, &index);
    EXPECT_EQ(f->cp_ref_p, 25.0);
    EXPECT_EQ(f->cp_ref_T, 2e5);
    // lo and hi go to p_min and p_max; T and p go to T_min and T_max in argument order.
    thh_set_limits(&lo, &hi, &T, &p, &index);
    EXPECT_EQ(f->p_min, 1.0);
    EXPECT_EQ(f->p_max, 2.0);
    EXPECT_EQ(f->T_min, 25.0);
    EXPECT_EQ(f->T_max, 2e5);
    thh_set_psat(&p, &index);
    EXPECT_EQ(f->psat, 2e5);
    const std::string longName(300, 'x');
    thh_set_name(longName.c_str(), &index);
    // A 300-character name is kept only up to its first 256 characters.
    EXPECT_EQ(std::string(f->name), longName.substr(0, 256));
}

// A fluid defined from characteristic data leaves its gas reference pressure at 0 until the
// caller sets it; the laws that read the reference state take normal pressure for it, alike: the
// gas and vapour entropies for every polytropic index (n = 1.4 referred them to 0 Pa, n <= 1 to
// normal pressure), the enthalpy, and the offsets that anchor the liquid at the reference state
// (the diesel liquid had no density at 0 Pa). Each value equals that of the same fluid with the
// reference set to 101300 Pa, and after the offsets the liquid's entropy and enthalpy at
// (101300 Pa, ref_T) are s_ref and h_ref.
TEST_F(SettingsTest, UnsetGasReferencePressureIsNormalPressureInTheLaws)
{
    // Incremented before each definition, so the 36 fluids get indices 31 to 66 and never share a
    // record.
    int index = 30;
    for (int model : {1, 2, 3})
        for (int aeration : {1, 3})
            for (double n : {1.4, 1.0, 0.8}) {
                SCOPED_TRACE("model " + std::to_string(model) + " aeration " + std::to_string(aeration) + " n " +
                             std::to_string(n));
                double values[2][4 * 6];
                for (int set = 0; set < 2; ++set) {
                    ++index;
                    // A private copy of the 71 data entries, so the edits below leave the shared
                    // data untouched.
                    std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
                    d[59] = 2.0;
                    // Entry 60 carries the polytropic index n of this combination.
                    d[60] = n;
                    thh_define_fluid_from_data(d.data(), "aerated water", index, model);
                    th_fluid* f = Record(index);
                    if (model == 3) {
                        // Model 3 fluids get two vapour pressure laws before the offsets are
                        // computed.
                        ASSERT_EQ(thh_set_pvap_laws_("0.02*exp(0.05*T)", "0.01*exp(0.05*T)", &index), 0);
                    }
                    f->aeration_mode = aeration;
                    f->s_ref = 7.0;
                    f->h_ref = 3000.0;
                    // The definition must leave the reference pressure at 0. The second set then
                    // sets it to normal pressure explicitly.
                    ASSERT_EQ(f->ref_p, 0.0);
                    if (set == 1) f->ref_p = 101300.0;
                    // Per the assertion, -1 means neither offset routine stopped the run; on a
                    // stop the error stream is shown.
                    int stop = StopStatus([&] {
                        thh_set_entropy_offset(&index);
                        thh_set_enthalpy_offset(&index);
                    });
                    ASSERT_EQ(stop, -1) << Err();
                    {
                        const int saved = f->cav_model;
                        // With the cavitation model off only the liquid is evaluated. The saved
                        // model is restored so the grid below sees the full model.
                        f->cav_model = 0;  // the liquid alone
                        double p = 101300.0, T = f->ref_T;
                        EXPECT_NEAR(tfentropypti_(&p, &T, &index), 7.0, 1e-9);
                        EXPECT_NEAR(tfhpti_(&p, &T, &index), 3000.0, 1e-7);
                        f->cav_model = saved;
                    }
                    // 4 pressures by 3 temperatures by 2 properties fill all 24 slots.
                    int k = 0;
                    for (double p : {3e3, 1.5e4, 2e5, 3e6})
                        for (double T : {5.0, 20.0, 60.0}) {
                            double pp = p, TT = T;
                            values[set][k++] = tfentropypti_(&pp, &TT, &index);
                            values[set][k++] = tfhpti_(&pp, &TT, &index);
                        }
                }
                // Exact equality, so an unset reference must be treated just as 101300 Pa is.
                for (int k = 0; k < 24; ++k) EXPECT_EQ(values[0][k], values[1][k]) << k;
            }
}

}  // namespace
}  // namespace zyr::test
