/*
 * Tests the table-gas builders and evaluators: gases built through registration, the EoS record,
 * the cp table and the two transport tables. The checks cover continuity where cp ranges meet,
 * every extrapolation kind beyond the outer bounds, the caps and floors of the transport fits, the
 * refusals that stop the run, the cubic EoS constants, and the cp range reported for each gas
 * type. Properties are read through the Fortran-style pointer entry points, and messages and stop
 * statuses come from the shared GasTest fixture.
 */
#include "properties/gases/gas_laws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "properties/gases/gas_properties.h"
#include "properties/gases/gases_impl.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using GasLawTest = GasTest;

// An ideal table gas of number n with r = 8.3145 / M and the given specific-heat table values.
pn_gas* TableGas(int n, const std::vector<double>& cp, int kind, double M = 0.02)
{
    // The EoS record is set before the cp table. The checks below treat cp coefficients as
    // multiples of r = 8.3145 / M by dividing by that value.
    pn_gas* g = sag_register_blank_gas_(n, "test", 1, PN_GAS_TABLE);
    // The EoS record has the layout used in EosConstantsOfTheFourKinds: kind, M, Tc, pc, acentric
    // factor, Tmin, Tmax, mixing scalar. Kind 0 leaves the critical entries at zero.
    const double eos[8] = {0, M, 0, 0, 0, 100, 2000, 0};
    // A transport record is a range count, count + 1 bounds, then four coefficients per range.
    // This one is a single range over 100 to 2000 K.
    const double fit[] = {1, 100, 2000, 0.6, -30, -1400, 1.8};
    SetGasEosParameters(eos, g);
    SetCpTable(cp.data(), kind, g);
    SetViscosityTable(fit, g);
    SetConductivityTable(fit, g);
    return g;
}

// Cp, H and S evaluate gas n at a fixed 1e5 Pa, so only T varies in the comparisons.
double Cp(int n, double T)
{
    double p = 1e5;
    return pncp_(&p, &T, &n);
}
double H(int n, double T)
{
    double p = 1e5;
    return pnh_(&p, &T, &n);
}
double S(int n, double T)
{
    double p = 1e5;
    return pns_(&p, &T, &n);
}

// Two ranges that disagree at 500 K in cp, H and S.
const std::vector<double> kDisagreeing = {2, 200, 500,  1500, 1000, -20,  3.1,   1e-3, -2e-7, 3e-11, 0,
                                          5, 2,   -500, 40,   3.4,  5e-4, -1e-8, 0,    0,     -7,    9};

TEST_F(GasLawTest, InnerBoundsAreMadeContinuousAndTheUpperRangeHoldsTheBound)
{
    // kDisagreeing has count 2 and bounds 200, 500 and 1500. Its set 1 starts at element 4 and its
    // set 2 at element 13, with nine values each.
    pn_gas* g = TableGas(1, kDisagreeing, 3);
    // Raw sets differ at the bound; after set-up cp, h and s agree on both sides to rounding.
    EXPECT_GT(std::fabs(zyr::properties::gases::SetCp(kDisagreeing.data() + 4, 500.0) -
                        zyr::properties::gases::SetCp(kDisagreeing.data() + 13, 500.0)),
              0.1);
    // The largest double below 500 is still evaluated with set 1, so each pair compares the two
    // sides of the inner bound.
    const double below = std::nextafter(500.0, 0.0);
    EXPECT_LT(Rel(Cp(1, below), Cp(1, 500.0)), 1e-12);
    EXPECT_LT(Rel(H(1, below), H(1, 500.0)), 1e-12);
    EXPECT_LT(Rel(S(1, below), S(1, 500.0)), 1e-12);
    // Set 1 is never changed.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(g->cp_sets[1][k], kDisagreeing[4 + k]);
    // A bound belongs to the range above it. T = 500 gives set 2, 100 K below the table gives set
    // 0, and the outer bound 1500 gives set 3, the extrapolation set past the last range.
    double T = 500.0, *set = nullptr;
    int one = 1;
    EXPECT_EQ(FindCpSet(&T, &set, &one), 2);
    T = 100.0;
    EXPECT_EQ(FindCpSet(&T, &set, &one), 0);
    T = 1500.0;
    EXPECT_EQ(FindCpSet(&T, &set, &one), 3);
}

TEST_F(GasLawTest, ExtrapolationKindsMatchValueSlopeAndIntegralsAtTheBounds)
{
    // h and s continuous at both bounds for every kind; kind 0 constant cp, kind 1 and 2 the slope.
    for (int kind : {0, 1, 2, 7}) {
        // Giving each kind its own gas number keeps the four tables apart.
        const int n = 10 + kind;
        TableGas(n, kDisagreeing, kind);
        for (double q : {200.0, 1500.0}) {
            // At 200 K the bound itself is inside and the value just below it is outside. At 1500
            // K the bound is outside, matching FindCpSet returning 3 there.
            const double in = q == 200.0 ? q : std::nextafter(q, 0.0);
            const double out = q == 200.0 ? std::nextafter(q, 0.0) : q;
            EXPECT_LT(Rel(Cp(n, out), Cp(n, in)), 1e-12) << kind << " " << q;
            EXPECT_LT(Rel(H(n, out), H(n, in)), 1e-12) << kind << " " << q;
            EXPECT_LT(Rel(S(n, out), S(n, in)), 1e-12) << kind << " " << q;
        }
        // These are one-sided differences with a 1e-3 K step, one just inside and one just outside
        // the upper bound. Kinds 1 and 2 must match the slope there.
        const double slope_in = (Cp(n, 1500.0 - 1e-3) - Cp(n, 1500.0 - 2e-3)) / 1e-3;
        const double slope_out = (Cp(n, 1500.0 + 2e-3) - Cp(n, 1500.0 + 1e-3)) / 1e-3;
        if (kind == 0) {
            EXPECT_DOUBLE_EQ(Cp(n, 150.0), Cp(n, 200.0));
            EXPECT_DOUBLE_EQ(Cp(n, 3000.0), Cp(n, 1500.0));
        } else if (kind == 1 || kind == 2) {
            EXPECT_NEAR(slope_out, slope_in, 1e-6 * std::fabs(slope_in) + 1e-9) << kind;
        }
    }
    // Kind 2 is the quadratic with curvature slope^2 / (2 cp/r): check the curvature at 3000 K.
    const int n = 12;
    // c is cp/r at the bound and l is the inner slope in r units. d2 is a central second
    // difference with a 10 K step, so it is divided by 100. The quadratic coefficient l² / (2c)
    // gives the second derivative l² / |c| being checked.
    const double c = Cp(n, 1500.0) / (8.3145 / 0.02);
    const double l = (Cp(n, 1500.0 - 1e-3) - Cp(n, 1500.0 - 2e-3)) / 1e-3 / (8.3145 / 0.02);
    const double d2 = (Cp(n, 3010.0) - 2.0 * Cp(n, 3000.0) + Cp(n, 2990.0)) / 100.0 / (8.3145 / 0.02);
    EXPECT_NEAR(d2, l * l / std::fabs(c), 1e-6 * l * l / std::fabs(c));
}

TEST_F(GasLawTest, QuadraticExtrapolationOfAFlatOrZeroSpecificHeat)
{
    // Slope 0: the extrapolation is the constant cp.
    const std::vector<double> flat = {1, 300, 900, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
    // With zero slope, kind 2 has nothing to curve, so cp stays 3.5 r on both sides.
    TableGas(1, flat, 2);
    EXPECT_DOUBLE_EQ(Cp(1, 100.0), Cp(1, 600.0));
    EXPECT_DOUBLE_EQ(Cp(1, 5000.0), Cp(1, 600.0));
    // cp/r = 0 at the upper bound (cp/r = 0.01 (900 - T)): curvature 0, a finite straight line.
    const std::vector<double> falling = {1, 300, 900, 0, 0, 9.0, -0.01, 0, 0, 0, 0, 0};
    // Here cp/r = 9 - 0.01 T reaches 0 at 900 K. Each coefficient of the upper extrapolation set
    // must still be finite, and the line gives 9 - 0.01 × 1000 = -1 at 1000 K.
    pn_gas* g = TableGas(2, falling, 2);
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(std::isfinite(g->cp_sets[2][k])) << k;
    EXPECT_EQ(g->cp_sets[2][4], 0.0);
    EXPECT_NEAR(Cp(2, 1000.0) / (8.3145 / 0.02), -1.0, 1e-12);
}

TEST_F(GasLawTest, TransportFitsAreContinuousCappedAndFloored)
{
    // The table builders are called without an EoS record here; only the fits are tested.
    pn_gas* g = sag_register_blank_gas_(1, "test", 1, PN_GAS_TABLE);
    // Two ranges disagreeing at 600 K; a first bound of 0 is stored as 1e-15.
    const double fit[] = {2, 0, 600, 1000, 0.6, -30, -1400, 1.8, 0.8, 400, -1e5, 0.0};
    SetViscosityTable(fit, g);
    SetConductivityTable(fit, g);
    // mu_count is the range count plus 2. Sets 0 and 3 are the copies below and above the table.
    EXPECT_EQ(g->mu_bounds[0], 1e-15);
    EXPECT_EQ(g->mu_count, 4);
    double T = 600.0, below = std::nextafter(600.0, 0.0), lo = 0.0, hi = 0.0;
    ViscosityFit(&below, g->mu_sets[1], &lo);
    ViscosityFit(&T, g->mu_sets[2], &hi);
    EXPECT_LT(Rel(lo, hi), 1e-12);
    ConductivityFit(&below, g->lambda_sets[1], &lo);
    ConductivityFit(&T, g->lambda_sets[2], &hi);
    EXPECT_LT(Rel(lo, hi), 1e-12);
    // Sets 0 and n + 1 copy the end sets.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g->mu_sets[0][k], g->mu_sets[1][k]);
        EXPECT_EQ(g->mu_sets[3][k], g->mu_sets[2][k]);
    }
    // Only the fourth coefficient is set. The exponent 80 is capped at 69 and then scaled by 1e-7
    // for viscosity or 1e-4 for conductivity. An exponent of -80 floors the viscosity at 1e-15.
    const double huge[4] = {0, 0, 0, 80.0}, tiny[4] = {0, 0, 0, -80.0};
    double x = 0.0;
    T = 300.0;
    ViscosityFit(&T, huge, &x);
    EXPECT_DOUBLE_EQ(x, std::exp(69.0) * 1e-7);
    ConductivityFit(&T, huge, &x);
    EXPECT_DOUBLE_EQ(x, std::exp(69.0) * 1e-4);
    ViscosityFit(&T, tiny, &x);
    EXPECT_EQ(x, 1e-15);
}

TEST_F(GasLawTest, TableBuildersRefuseAMissingRangeAndTheEosRecordANonPositiveMolarMass)
{
    pn_gas* g = sag_register_blank_gas_(3, "test", 1, PN_GAS_TABLE);
    // A range count of 0 or -2 is refused by each of the three builders. Each call stops the run
    // with status 1.
    const double none[] = {0, 100, 200};
    const double negative[] = {-2, 100, 200};
    for (const double* values : {none, negative}) {
        ClearMessages();
        EXPECT_EQ(StopStatus([&] { SetCpTable(values, 2, g); }), 1);
        EXPECT_EQ(StopStatus([&] { SetViscosityTable(values, g); }), 1);
        EXPECT_EQ(StopStatus([&] { SetConductivityTable(values, g); }), 1);
        EXPECT_NE(Err().find("Error in pneumatic data of gas 3."), std::string::npos);
    }
    // A molar mass of 0 or below is refused before any constant is derived from it.
    for (double M : {0.0, -0.02}) {
        const double eos[8] = {0, M, 0, 0, 0, 0, 1000, 0};
        EXPECT_EQ(StopStatus([&] { SetGasEosParameters(eos, g); }), 1) << M;
    }
    // A kind that is not a number or lies beyond the int range (its cast was undefined).
    for (double kind : {std::nan(""), 1e300, -3e9}) {
        ClearMessages();
        const double eos[8] = {kind, 0.02, 0, 0, 0, 0, 1000, 0};
        EXPECT_EQ(StopStatus([&] { SetGasEosParameters(eos, g); }), 1) << kind;
        EXPECT_NE(Err().find("is not a kind."), std::string::npos) << Err();
    }
    // After all these refusals the gas still has no cp sets.
    EXPECT_EQ(g->cp_count, 0);
}

TEST_F(GasLawTest, EosConstantsOfTheFourKinds)
{
    pn_gas* g = sag_register_blank_gas_(1, "test", 1, PN_GAS_TABLE);
    const double M = 0.04401, Tc = 304.13, pc = 7.3773e6, w = 0.225;
    const double r = 8.3145 / M;
    struct Case {
        int kind;
        double a, b, m;
    } cases[] = {
        {1, 27.0 * r * r * Tc * Tc / (64.0 * pc), r * Tc / (8.0 * pc), 0.0},
        {2, 0.42748024 * r * r * std::pow(Tc, 2.5) / pc, 0.08664035 * r * Tc / pc, 0.0},
        {3, 0.42748024 * r * r * Tc * Tc / pc, 0.08664035 * r * Tc / pc, 0.48 + 1.574 * w - 0.176 * w * w},
        {4, 0.457235583 * r * r * Tc * Tc / pc, 0.07779607 * r * Tc / pc, 0.37464 + 1.54226 * w - 0.26992 * w * w},
        {7, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // The fractional 0.3 shows the kind is truncated to an integer. Tc is kept as the fourth
        // constant for every kind, while kind 7 leaves a, b and m at zero.
        const double rec[8] = {c.kind + 0.3, M, Tc, pc, w, 200, 1000, 4.0};
        SetGasEosParameters(rec, g);
        EXPECT_EQ(g->cubic_kind, c.kind);
        EXPECT_DOUBLE_EQ(*g->r, r);
        EXPECT_DOUBLE_EQ(g->eos_coef[0], c.a) << c.kind;
        EXPECT_DOUBLE_EQ(g->eos_coef[1], c.b) << c.kind;
        EXPECT_DOUBLE_EQ(g->eos_coef[2], c.m) << c.kind;
        EXPECT_EQ(g->eos_coef[3], Tc);
        EXPECT_EQ(g->eos_tmin, 200.0);
        EXPECT_EQ(g->mixing_scalar, 4.0);
        EXPECT_EQ(g->acentric, w);
    }
}

TEST_F(GasLawTest, CpRangeByGasType)
{
    TableGas(1, kDisagreeing, 2);
    double lo = 0, hi = 0, mid = 0;
    int one = 1;
    // For a table gas the range spans the table bounds 200 to 1500 K, with mid 850 as their
    // average.
    GetCpRange(&lo, &hi, &mid, &one);
    EXPECT_EQ(lo, 200.0);
    EXPECT_EQ(hi, 1500.0);
    EXPECT_EQ(mid, 850.0);
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 2);
    int two = 2;
    // A perfect gas without a declared range reports 100 to 1000 K.
    GetCpRange(&lo, &hi, &mid, &two);
    EXPECT_EQ(lo, 100.0);
    EXPECT_EQ(hi, 1000.0);
    EXPECT_EQ(mid, 10.0);
}

}  // namespace
}  // namespace zyr::test
