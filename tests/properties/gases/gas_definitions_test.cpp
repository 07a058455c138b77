#include "properties/gases/gas_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_properties.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using GasDefinitionTest = GasTest;
using zyr::properties::gases::kDryAirGas;
using zyr::properties::gases::kWaterVapourGas;

TEST_F(GasDefinitionTest, PerfectGasAndItsRefusals)
{
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 1);
    pn_gas* g = Gas(1);
    EXPECT_EQ(g->gas_type, PN_GAS_LAW);
    EXPECT_STREQ(g->name, "air");
    EXPECT_EQ(g->cubic_kind, 0);
    EXPECT_EQ(g->eos_tmin, 100.0);
    EXPECT_EQ(g->eos_tmax, 1000.0);
    int one = 1;
    for (double T : {50.0, 300.0, 2000.0}) {
        double p = 3e5;
        EXPECT_DOUBLE_EQ(pncp_(&p, &T, &one), 1004.5) << T;
        EXPECT_NEAR(pnh_(&p, &T, &one), 1004.5 * T, 1e-9 * T) << T;
        EXPECT_NEAR(pns_(&p, &T, &one), 1004.5 * std::log(T) - 287.0 * std::log(p), 1e-9) << T;
    }
    // Viscosity must be positive; the gas constant cp - cv too.
    EXPECT_EQ(StopStatus([] { DefinePerfectGas(1004.5, 717.5, 0.0, 0.026, "bad", 2); }), 1);
    EXPECT_NE(Err().find("\nError in pneumatic data of gas 2.\n\nAbsolute viscosity should be greater than zero."),
              std::string::npos);
    for (double cv : {1004.5, 1100.0}) {
        ClearMessages();
        const int n = cv == 1004.5 ? 3 : 4;
        EXPECT_EQ(StopStatus([&] { DefinePerfectGas(1004.5, cv, 1.8e-5, 0.026, "bad", n); }), 1) << cv;
        EXPECT_NE(Err().find("Gas constant should be greater than zero"), std::string::npos);
    }

    DefinePerfectGasRange(1004.5, 717.5, 1.8e-5, 0.026, 150.0, 800.0, 5);
    EXPECT_STREQ(Gas(5)->name, "gas with index = 5");
    EXPECT_EQ(Gas(5)->eos_tmin, 150.0);
    EXPECT_EQ(Gas(5)->eos_tmax, 800.0);
    // The declared range is the cp validity domain: GetCpRange reads (150, 800), and the domain
    // warnings come below 150 K and above 800 K, not above 1000 K.
    double lo = 0.0, hi = 0.0, mid = 0.0;
    int five = 5;
    GetCpRange(&lo, &hi, &mid, &five);
    EXPECT_EQ(lo, 150.0);
    EXPECT_EQ(hi, 800.0);
    DefinePerfectGasRange(1004.5, 717.5, 1.8e-5, 0.026, 200.0, 2000.0, 6);
    int six = 6;
    GetCpRange(&lo, &hi, &mid, &six);
    EXPECT_EQ(lo, 200.0);
    EXPECT_EQ(hi, 2000.0);
    // The specific heat stays the constant one everywhere.
    for (double T : {100.0, 500.0, 1500.0, 3000.0}) {
        double p = 1e5;
        EXPECT_DOUBLE_EQ(pncp_(&p, &T, &six), 1004.5) << T;
    }
}

TEST_F(GasDefinitionTest, PolynomialGasFollowsItsQuadraticLaws)
{
    // law: [2] Tref, [3] s, [4] r, [5] mu0, [6] lambda0, [7] Tmin, [8] Tmax, [9..11] f g h,
    // [12..14] viscosity c1..c3, [15..17] conductivity c1..c3.
    double L[18] = {0, 0, 300, 2.0, 260.0, 1.5e-5, 0.02, 200, 900, 500, 0.3, 2e-4, 0.01, 1e-3, 0, 1.0, 2e-3, 0};
    DefinePolynomialGas(L, "poly", 1);
    int one = 1;
    for (double T : {250.0, 300.0, 600.0, 850.0}) {
        double p = 1e5;
        const double dT = T - 300.0;
        EXPECT_LT(Rel(pncp_(&p, &T, &one), 2.0 * (500 + 0.3 * dT + 2e-4 * dT * dT)), 1e-12) << T;
        EXPECT_LT(Rel(pnmu_(&p, &T, &one), 1.5e-5 * std::pow(10.0, 0.01 + 1e-3 * dT)), 1e-12) << T;
        EXPECT_LT(Rel(pnlam_(&p, &T, &one), 0.02 * (1.0 + 2e-3 * dT)), 1e-12) << T;
    }
    double p = 1e5, Tref = 300.0;
    EXPECT_LT(Rel(pnh_(&p, &Tref, &one), 2.0 * 500 * 300), 1e-12);
    // Conductivity is clipped to the table bounds, viscosity is not.
    double above = 1200.0, top = 900.0;
    EXPECT_DOUBLE_EQ(pnlam_(&p, &above, &one), pnlam_(&p, &top, &one));
    EXPECT_NE(pnmu_(&p, &above, &one), pnmu_(&p, &top, &one));

    // g = h = 0: constant cp = s f and h(Tref) = s f Tref.
    L[10] = L[11] = 0.0;
    DefinePolynomialGas(L, "flat", 2);
    int two = 2;
    double T = 700.0;
    EXPECT_DOUBLE_EQ(pncp_(&p, &T, &two), 1000.0);
    EXPECT_NEAR(pnh_(&p, &Tref, &two), 300000.0, 1e-9);

    for (double r : {0.0, -10.0}) {
        L[4] = r;
        ClearMessages();
        EXPECT_EQ(StopStatus([&] { DefinePolynomialGas(L, "bad", r == 0.0 ? 3 : 4); }), 1);
        EXPECT_NE(Err().find("Gas constant should be greater than zero"), std::string::npos);
    }
    L[4] = 260.0;
    L[5] = 0.0;
    EXPECT_EQ(StopStatus([&] { DefinePolynomialGas(L, "bad", 6); }), 1);
}

TEST_F(GasDefinitionTest, RealGasNasa7TableAndItsReplacement)
{
    // Nitrogen-like NASA 7-coefficient polynomials.
    const double critical[6] = {0.0280134, 126.19, 3.3958e6, 0.0372, 100, 2000};
    const double nasa7[19] = {0,
                              0,
                              300,
                              5000,
                              1000,
                              0.02926640e2,
                              0.14879768e-2,
                              -0.05684760e-5,
                              0.10097038e-9,
                              -0.06753351e-13,
                              -0.09227977e4,
                              0.05980528e2,
                              0.03298677e2,
                              0.14082404e-2,
                              -0.03963222e-4,
                              0.05641515e-7,
                              -0.02444854e-10,
                              -0.10208999e4,
                              0.03950372e2};
    double law[18] = {};
    law[2] = 300;
    law[5] = 1.78e-5;
    law[6] = 0.026;
    law[7] = 100;
    law[8] = 2000;
    law[15] = 1.0;
    int kind = 4, n = 7;
    DefineRealGas("nitrogen", critical, nasa7, law, &kind, &n);
    EXPECT_NE(Out().find("\nEoS validity domain for real gas 7: [Tmin = 100.000 K ; Tmax = 2000.000 K]\n"),
              std::string::npos);
    EXPECT_EQ(Err().find("EoS validity"), std::string::npos);
    pn_gas* g = Gas(7);
    EXPECT_EQ(g->cubic_kind, 4);
    EXPECT_EQ(g->mixing_scalar, 999999999999999.0);
    EXPECT_DOUBLE_EQ(*g->r, 8.3145 / 0.0280134);
    // The ideal-gas part is the NASA 7-coefficient polynomial of the record: the lower range
    // below Tcommon, the upper one above (at 10 Pa the residual part is below 1e-7 of cp; the
    // upper range is shifted by the polynomials' jump at 1000 K, 3e-7 of cp).
    double p = 10.0;
    for (double T : {350.0, 800.0, 1500.0, 4000.0}) {
        const double* c = T < 1000.0 ? nasa7 + 12 : nasa7 + 5;
        const double cpR = c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * c[4])));
        EXPECT_LT(Rel(pncp_(&p, &T, &n), cpR * *g->r), 1e-6) << T;
    }
    double T300 = 300.0;
    // Linear extrapolation above 5000 K keeps cp and its slope continuous.
    double top = 5000.0, below = std::nextafter(5000.0, 0.0);
    EXPECT_LT(Rel(pncp_(&p, &below, &n), pncp_(&p, &top, &n)), 1e-12);

    // SetNasa7Cp: the lower range becomes the upper one (a constant 3.5 R) and the acentric factor 0.
    double flat[19] = {0, 0, 300, 5000, 1000, 3.5, 0, 0, 0, 0, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
    SetNasa7Cp(flat, 7);
    EXPECT_EQ(g->acentric, 0.0);
    g->cubic_kind = 0;
    EXPECT_DOUBLE_EQ(pncp_(&p, &T300, &n), 3.5 * *g->r);
}

TEST_F(GasDefinitionTest, UserExpressionIsReadOrWarned)
{
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 1);
    int one = 1;
    EXPECT_EQ(ReadGasExpression("2*T+1", &one), 1);
    EXPECT_GE(Gas(1)->user_expression, 0);
    EXPECT_EQ(ReadGasExpression("/no/such/file/gas.data", &one), 0);
    EXPECT_EQ(Gas(1)->user_expression, -1);
    EXPECT_NE(Err().find("\nWarning: Did not manage to read file /no/such/file/gas.data.\n"), std::string::npos);
}

TEST_F(GasDefinitionTest, FreezingKeepsTheStateValuesAsConstants)
{
    DefineMoistAirGases();
    int air = kDryAirGas;
    double p = 1e5, T = 350.0, Tref = 298.15;
    const double cp = pncp_(&p, &T, &air), mu = pnmu_(&p, &T, &air), lam = pnlam_(&p, &T, &air);
    const double h0 = pnh_(&p, &Tref, &air);
    EXPECT_EQ(FreezeGasProperties(p, T, Gas(air)), 0);
    EXPECT_EQ(Err(), "");
    for (double t : {250.0, 350.0, 900.0}) {
        EXPECT_LT(Rel(pncp_(&p, &t, &air), cp), 1e-12) << t;
        EXPECT_LT(Rel(pnmu_(&p, &t, &air), mu), 1e-12) << t;
        EXPECT_LT(Rel(pnlam_(&p, &t, &air), lam), 1e-12) << t;
    }
    EXPECT_LT(Rel(pnh_(&p, &Tref, &air), h0), 1e-12);
    EXPECT_EQ(Gas(air)->gas_type, PN_GAS_TABLE);
    // Outside the ranges of the vapour: the three warnings.
    int vapour = kWaterVapourGas;
    EXPECT_EQ(FreezeGasProperties(p, 150.0, Gas(vapour)), 1);
    EXPECT_NE(Err().find("\nOperating temperature (150.0000 K) is outside the validity domain for cp"),
              std::string::npos);
    EXPECT_NE(Err().find("validity domain for mu [Tmin = 373.200 K"), std::string::npos);
    EXPECT_NE(Err().find("validity domain for lam [Tmin = 373.200 K"), std::string::npos);
}

}  // namespace
}  // namespace zyr::test
