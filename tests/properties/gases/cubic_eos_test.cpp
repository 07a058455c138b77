#include "properties/gases/cubic_eos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_mixtures.h"
#include "properties/gases/gas_properties.h"
#include "properties/gases/gas_registry.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquid_water.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using CubicEosTest = GasTest;

// A real gas record of number n with the cubic constants of a reference row (kind a b m Tc r).
pn_gas* CubicGas(int n, const std::vector<double>& row)
{
    pn_gas* g = IsGasDefined(&n) ? GetGasRecord(&n) : sag_register_blank_gas_(n, "test", 1, PN_GAS_TABLE);
    g->cubic_kind = static_cast<int>(row[0]);
    g->eos_coef[0] = row[1];
    g->eos_coef[1] = row[2];
    g->eos_coef[2] = row[3];
    g->eos_coef[3] = row[4];
    *g->r = row[5];
    *g->molar_mass = 8.3145 / row[5];
    g->solver_last_p = -1.0;
    return g;
}

double Volume(pn_gas* g, double p, double T)
{
    g->solver_last_p = -1.0;  // bypass the cache
    double v = 0.0;
    CubicEosVolume(&v, &p, &T, g);
    return v;
}

TEST_F(CubicEosTest, VolumesAreTheLargestRealRootForTheFourKinds)
{
    const auto rows = ReadReference("cubic_volumes.txt");
    ASSERT_GT(rows.size(), 500u);
    int series = 0;
    double worst = 0.0;
    for (const auto& row : rows) {
        pn_gas* g = CubicGas(1, row);
        const double p = row[6], T = row[7], expected = row[8];
        // At the critical point the root is (nearly) triple: rounding of the coefficients moves it
        // by about the cube root of the rounding, 6e-6; every kind's (pc, Tc) is such a point.
        const bool critical = p == 7.3773e6 && T == 304.13;
        const double err = Rel(Volume(g, p, T), expected);
        EXPECT_LT(err, critical ? 1e-5 : 1e-12) << row[0] << " p=" << p << " T=" << T;
        if (!critical) worst = std::max(worst, err);
        series += static_cast<int>(row[9]);
    }
    EXPECT_GT(series, 8);  // the series branch is exercised
    RecordProperty("worst_volume", Sci(worst));
}

// The largest root in long double by Newton's method on p(v) = r T / (v - b) - A(T) / D(v), from
// above the ideal-gas volume, for states where the gas is the only phase (the reference for a
// record's current constants, computed without the library).
long double LongDoubleAttraction(const pn_gas* g, long double t)
{
    const long double a = g->eos_coef[0], m = g->eos_coef[2], Tc = g->eos_coef[3];
    if (g->cubic_kind == 2) return a / std::sqrt(t);
    if (g->cubic_kind >= 3) {
        const long double alpha = 1.0L + m * (1.0L - std::sqrt(t / Tc));
        return a * alpha * alpha;
    }
    return a;
}

long double LongDoubleVolume(const pn_gas* g, double p, double T)
{
    const long double b = g->eos_coef[1];
    const long double r = *g->r, t = T;
    const long double A = LongDoubleAttraction(g, t);
    auto D = [&](long double v) {
        return g->cubic_kind == 1 ? v * v : g->cubic_kind == 4 ? v * v + 2.0L * b * v - b * b : v * (v + b);
    };
    auto dD = [&](long double v) {
        return g->cubic_kind == 1 ? 2.0L * v : g->cubic_kind == 4 ? 2.0L * (v + b) : 2.0L * v + b;
    };
    long double v = r * t / p + b;
    for (int i = 0; i < 200; ++i) {
        const long double f = r * t / (v - b) - A / D(v) - p;
        const long double df = -r * t / ((v - b) * (v - b)) + A * dD(v) / (D(v) * D(v));
        const long double step = f / df;
        v -= step;
        if (std::fabs(step) <= 1e-17L * v) break;
    }
    return v;
}

// From 1e-300 Pa, where the volume is the ideal gas's r T / p beyond 1e304 m3/kg, to 1e9 Pa, every
// kind below, at and above the critical temperature: the largest real root of the cubic at 50
// digits.
TEST_F(CubicEosTest, VolumesFromTheIdealLimitToHighPressures)
{
    const auto rows = ReadReference("cubic_volumes_wide.txt");
    ASSERT_EQ(rows.size(), 168u);
    double worst = 0.0;
    for (const auto& row : rows) {
        pn_gas* g = CubicGas(1, row);
        const double p = row[6], T = row[7], expected = row[8];
        const double v = Volume(g, p, T);
        EXPECT_LT(Rel(v, expected), 1e-12) << row[0] << " p=" << p << " T=" << T << " v=" << v;
        worst = std::max(worst, Rel(v, expected));
        if (p < 1e-20) {
            EXPECT_LT(Rel(v, row[5] * T / p), 1e-15) << row[0] << " p=" << p;
        }
    }
    RecordProperty("worst_volume", Sci(worst));
}

// Whatever sets the constants of the equation of state anew empties the volume cache: a gas whose
// critical temperature is set again, and a mixture rebuilt with other fractions, give at the same
// (p, T) the density of their new constants.
TEST_F(CubicEosTest, ConstantsSetAnewAreSeenAtTheSameState)
{
    const double states[][2] = {{1e5, 300.0}, {5e6, 300.0}, {2e7, 400.0}, {1e3, 250.0}};
    auto density = [](int n, double p, double T) { return pnrho_(&p, &T, &n); };
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        // A nitrogen-like gas whose critical temperature goes from 126.19 K to 150 K.
        const int n = 10 * kind;
        pn_gas* g = sag_register_blank_gas_(n, "species", 1, PN_GAS_TABLE);
        double eos[8] = {static_cast<double>(kind), 0.0280134, 126.19, 3.3958e6, 0.0372, 60, 2000, 0};
        SetGasEosParameters(eos, g);
        // The cache holds one state: each state is evaluated, the constants set anew, and the
        // same state evaluated again.
        for (const auto& s : states) {
            for (double Tc : {150.0, 126.19, 200.0}) {
                density(n, s[0], s[1]);
                eos[2] = Tc;
                SetGasEosParameters(eos, Gas(n));
                const double expected = static_cast<double>(1.0L / LongDoubleVolume(Gas(n), s[0], s[1]));
                EXPECT_LT(Rel(density(n, s[0], s[1]), expected), 1e-12) << Tc << " " << s[0] << " " << s[1];
            }
        }
        // A mixture of two such gases rebuilt from 50/50 to 90/10 and on.
        const int n2 = n + 1, mixture = n + 2;
        double other[8] = {static_cast<double>(kind), 0.04401, 304.13, 7.3773e6, 0.225, 60, 2000, 0};
        SetGasEosParameters(other, sag_register_blank_gas_(n2, "species", 1, PN_GAS_TABLE));
        const double cp[] = {1, 60, 2000, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
        const double fit[] = {1, 60, 2000, 0.6, -30, -1400, 1.8};
        for (int species : {n, n2}) {
            SetCpTable(cp, 2, Gas(species));
            SetViscosityTable(fit, Gas(species));
            SetConductivityTable(fit, Gas(species));
        }
        int both[2] = {n, n2};
        double half[2] = {0.5, 0.5};
        ASSERT_EQ(sag_register_gas_mixture_(half, both, 2, 3, mixture, "PNMX01", 1), 0);
        for (const auto& s : states) {
            for (const auto& w : {std::pair{0.9, 0.1}, std::pair{0.1, 0.9}, std::pair{0.5, 0.5}}) {
                density(mixture, s[0], s[1]);
                double fractions[2] = {w.first, w.second};
                ASSERT_EQ(BuildMixtureData(fractions, both, 2, Gas(mixture)), 0);
                const double expected = static_cast<double>(1.0L / LongDoubleVolume(Gas(mixture), s[0], s[1]));
                EXPECT_LT(Rel(density(mixture, s[0], s[1]), expected), 1e-12)
                    << w.first << " " << s[0] << " " << s[1];
            }
        }
    }
}

TEST_F(CubicEosTest, ResidualFunctionsMatchTheDepartureIntegrals)
{
    const auto rows = ReadReference("cubic_departures.txt");
    ASSERT_EQ(rows.size(), 24u);
    for (const auto& row : rows) {
        pn_gas* g = CubicGas(1, row);
        double p = row[6], T = row[7];
        double v = Volume(g, p, T);
        ASSERT_LT(Rel(v, row[8]), 1e-12);
        const double r = row[5];
        // Tolerances relative to r T (the scale of the energies) and r (entropy, cp).
        EXPECT_NEAR(CubicEosResidualU(&v, &p, &T, g), row[9], 1e-9 * r * T) << row[0];
        EXPECT_NEAR(CubicEosResidualH(&v, &p, &T, g), row[10], 1e-9 * r * T) << row[0];
        EXPECT_NEAR(CubicEosResidualS(&v, &p, &T, g), row[11], 1e-9 * r) << row[0];
        EXPECT_NEAR(CubicEosResidualCp(&v, &p, &T, g), row[12], 1e-7 * r) << row[0];
    }
}

TEST_F(CubicEosTest, DerivativesAgreeWithCentralDifferences)
{
    const auto rows = ReadReference("cubic_departures.txt");
    for (const auto& row : rows) {
        pn_gas* g = CubicGas(1, row);
        int one = 1;
        double p = row[6], T = row[7];
        double v = Volume(g, p, T);
        const double hp = p * 1e-6, hT = T * 1e-6;
        const double dvdp = (Volume(g, p + hp, T) - Volume(g, p - hp, T)) / (2 * hp);
        const double dvdt = (Volume(g, p, T + hT) - Volume(g, p, T - hT)) / (2 * hT);
        v = Volume(g, p, T);
        EXPECT_LT(Rel(CubicEosDvDp(&v, &p, &T, g), dvdp), 1e-6) << row[0] << " " << p << " " << T;
        EXPECT_LT(Rel(CubicEosDvDT(&v, &p, &T, g), dvdt), 1e-6) << row[0];
        EXPECT_LT(Rel(CubicEosDpDT(&v, &p, &T, g), -dvdt / dvdp), 1e-6) << row[0];
        // With respect to the constants a and b at constant p and T.
        for (int k = 0; k < 2; ++k) {
            const double c = g->eos_coef[k], h = c * 1e-6;
            g->eos_coef[k] = c + h;
            const double up = Volume(g, p, T);
            g->eos_coef[k] = c - h;
            const double down = Volume(g, p, T);
            g->eos_coef[k] = c;
            v = Volume(g, p, T);
            const double fd = (up - down) / (2 * h);
            const double an = k == 0 ? CubicEosDvDa(&v, &p, &T, &one) : CubicEosDvDb(&v, &p, &T, &one);
            EXPECT_LT(Rel(an, fd), 1e-5) << row[0] << " constant " << k << " p=" << p << " T=" << T;
            // Residual enthalpy at constant v and T.
            g->eos_coef[k] = c + h;
            const double hu = CubicEosResidualH(&v, &p, &T, g);
            g->eos_coef[k] = c - h;
            const double hd = CubicEosResidualH(&v, &p, &T, g);
            g->eos_coef[k] = c;
            const double dh = k == 0 ? CubicEosDhDa(&v, &p, &T, &one) : CubicEosDhDb(&v, &p, &T, &one);
            EXPECT_LT(Rel(dh, (hu - hd) / (2 * h)), 1e-6) << row[0] << " constant " << k;
        }
        EXPECT_LT(Rel(CubicEosRepulsionTerm(&v, &p, &T, &one), T * row[2] / (v - row[2])), 1e-9) << row[0];
        EXPECT_DOUBLE_EQ(CubicEosCompressibility(&v, &p, &T, &one), p * v / (row[5] * T));
    }
}

TEST_F(CubicEosTest, DerivativesInTheConstantsAtZeroAttraction)
{
    // a = 0: v = r T / p + b, so dv/db = 1 for every kind; dv/da and dh/da against a one-sided
    // difference from a = 0, and for kind 1 with b = 0 the closed forms -1/(r T) and -2/v
    const double r = 188.92297205180643, p = 5e6, T = 320.0;
    for (int kind = 1; kind <= 4; ++kind) {
        for (double b : {0.0, 0.00097354627523138352}) {
            SCOPED_TRACE(std::to_string(kind) + " b " + std::to_string(b));
            pn_gas* g = CubicGas(1, {static_cast<double>(kind), 0.0, b, 0.3, 304.13, r});
            int one = 1;
            double pp = p, TT = T, v = Volume(g, p, T);
            EXPECT_LT(Rel(v, r * T / p + b), 1e-12);
            const double dvda = CubicEosDvDa(&v, &pp, &TT, &one), dvdb = CubicEosDvDb(&v, &pp, &TT, &one);
            const double dhda = CubicEosDhDa(&v, &pp, &TT, &one);
            EXPECT_NEAR(dvdb, 1.0, 1e-12);
            const double h = 1e-3;
            g->eos_coef[0] = h;
            const double vh = Volume(g, p, T), hres = CubicEosResidualH(&v, &pp, &TT, g);
            g->eos_coef[0] = 0.0;
            EXPECT_LT(Rel(dvda, (vh - v) / h), 1e-5);  // one-sided: first order in h
            EXPECT_LT(Rel(dhda, (hres - CubicEosResidualH(&v, &pp, &TT, g)) / h), 1e-9);
            if (kind == 1 && b == 0.0) {
                EXPECT_LT(Rel(dvda, -1.0 / (r * T)), 1e-12);
                EXPECT_LT(Rel(dhda, -2.0 / v), 1e-12);
            }
        }
    }
}

// dh/db at b = 0 (and at a b that is tiny beside v) is the limit of the logarithmic forms, not
// 0 / 0: against central differences of the residual enthalpy at constant v and T over b, with
// the attraction of the carbon dioxide rows of each kind, at 1 MPa and 350 K.
TEST_F(CubicEosTest, EnthalpyDerivativeInBAtAndNearZero)
{
    const double r = 188.92297205180643;
    const struct {
        int kind;
        double a, m;
    } kinds[] = {{2, 3336.078743874149, 0.0}, {3, 191.29634051272828, 0.82524}, {4, 204.61178224308995, 0.7079838}};
    for (const auto& k : kinds) {
        for (double ratio : {0.0, 1e-12, -1e-9, 1e-7, 5e-4, 2e-3}) {
            SCOPED_TRACE(std::to_string(k.kind) + " b/v " + std::to_string(ratio));
            pn_gas* g = CubicGas(1, {static_cast<double>(k.kind), k.a, 0.0, k.m, 304.13, r});
            int one = 1;
            double p = 1e6, T = 350.0, v = Volume(g, p, T);
            const double b = ratio * v;
            g->eos_coef[1] = b;
            const double dh = CubicEosDhDb(&v, &p, &T, &one);
            ASSERT_TRUE(std::isfinite(dh));
            const double step = 1e-4 * v;
            g->eos_coef[1] = b + step;
            const double up = CubicEosResidualH(&v, &p, &T, g);
            g->eos_coef[1] = b - step;
            const double down = CubicEosResidualH(&v, &p, &T, g);
            g->eos_coef[1] = b;
            EXPECT_LT(Rel(dh, (up - down) / (2.0 * step)), 1e-7) << dh;
        }
    }
}

TEST_F(CubicEosTest, TemperatureDerivativeWithTheAttractionHeldConstant)
{
    // With m = 0 the attraction of kinds 3 and 4 is the constant a, as for kind 1.
    const auto rows = ReadReference("cubic_departures.txt");
    for (const auto& base : rows) {
        if (base[0] == 2) continue;
        auto row = base;
        row[3] = 0.0;
        pn_gas* g = CubicGas(1, row);
        int one = 1;
        double p = row[6], T = row[7];
        double v = Volume(g, p, T);
        EXPECT_LT(Rel(CubicEosDvDTFixedA(&v, &p, &T, &one), T / row[5] * CubicEosDvDT(&v, &p, &T, g)), 1e-9)
            << row[0] << " " << p << " " << T;
    }
}

TEST_F(CubicEosTest, CacheSkipsRepeatedStatesExceptForVariableMixtures)
{
    const auto rows = ReadReference("cubic_departures.txt");
    pn_gas* g = CubicGas(1, rows[3]);
    double p = rows[3][6], T = rows[3][7], v1 = 0.0, v2 = 0.0;
    CubicEosVolume(&v1, &p, &T, g);
    EXPECT_EQ(g->solver_last_p, p);
    EXPECT_EQ(g->solver_last_v, v1);
    g->eos_coef[0] *= 1.1;  // a changed constant is not seen while p and T repeat
    CubicEosVolume(&v2, &p, &T, g);
    EXPECT_EQ(v2, v1);
    double p2 = p * 1.01;
    CubicEosVolume(&v2, &p2, &T, g);
    EXPECT_EQ(g->solver_last_p, p2);
    CubicEosVolume(&v2, &p, &T, g);
    EXPECT_NE(v2, v1);
    // A variable-composition mixture computes every time and leaves the cache alone.
    g->gas_type = PN_GAS_MIXTURE_VARIABLE;
    g->eos_coef[0] /= 1.1;
    CubicEosVolume(&v2, &p, &T, g);
    EXPECT_LT(Rel(v2, v1), 1e-15);
    EXPECT_NE(g->solver_last_v, v2);
}

TEST_F(CubicEosTest, DegenerateConstantsIdealKindAndUnknownKinds)
{
    pn_gas* g = CubicGas(1, {1, 0, 0, 0, 300, 287});
    double p = 1e5, T = 300.0;
    EXPECT_LT(Rel(Volume(g, p, T), 287.0 * 300.0 / 1e5), 1e-15);
    for (int kind : {0, 99, -1}) {
        g->cubic_kind = kind;
        double v = 0.8;
        EXPECT_EQ(CubicEosDvDp(&v, &p, &T, g), -v / p);
        EXPECT_EQ(CubicEosDpDT(&v, &p, &T, g), p / T);
        EXPECT_EQ(CubicEosResidualH(&v, &p, &T, g), 0.0);
        EXPECT_EQ(CubicEosResidualS(&v, &p, &T, g), 0.0);
        EXPECT_EQ(CubicEosResidualCp(&v, &p, &T, g), 0.0);
        EXPECT_EQ(CubicEosResidualU(&v, &p, &T, g), 0.0);
        if (kind == 0) {
            EXPECT_EQ(CubicEosDvDT(&v, &p, &T, g), v / T);
        }
    }
    // The volume of a kind outside 1 to 4 is an error, also when reached through the density law.
    for (int kind : {0, 5, 99}) {
        g->cubic_kind = kind;
        ClearMessages();
        double v = 0.0;
        EXPECT_EQ(StopStatus([&] { CubicEosVolume(&v, &p, &T, g); }), 1) << kind;
        EXPECT_NE(Err().find("has equation-of-state kind " + std::to_string(kind)), std::string::npos);
    }
    g->cubic_kind = 99;
    EXPECT_EQ(StopStatus([&] { GasDensityLaw(&p, &T, g); }), 1);
    EXPECT_EQ(CubicEosInit(), 1);  // set up when the registry was created
}

// Carbon dioxide with NASA 7-coefficient ideal-gas cp as gas n, with the equation of state of the
// given kind (0 the perfect gas).
void DefineCarbonDioxide(int kind, int n)
{
    const double critical[6] = {0.04401, 304.13, 7.3773e6, 0.225, 200, 1500};
    const double nasa7[19] = {0,
                              0,
                              200,
                              3500,
                              1000,
                              3.85746029,
                              4.41437026e-3,
                              -2.21481404e-6,
                              5.23490188e-10,
                              -4.72084164e-14,
                              -48759.166,
                              2.27163806,
                              2.35677352,
                              8.98459677e-3,
                              -7.12356269e-6,
                              2.45919022e-9,
                              -1.43699548e-13,
                              -48371.9697,
                              9.90105222};
    double law[18] = {};
    law[2] = 300;
    law[5] = 1.5e-5;
    law[6] = 0.017;
    law[7] = 200;
    law[8] = 1500;
    law[15] = 1.0;
    DefineRealGas("carbon dioxide", critical, nasa7, law, &kind, &n);
}

TEST_F(CubicEosTest, RealGasPropertiesAreThermodynamicallyConsistent)
{
    // A Peng-Robinson (and a Soave) carbon dioxide.
    for (int kind : {3, 4}) {
        int n = kind;
        DefineCarbonDioxide(kind, n);
        EXPECT_NE(Out().find("\nEoS validity domain for real gas " + std::to_string(n) +
                             ": [Tmin = 200.000 K ; Tmax = 1500.000 K]\n"),
                  std::string::npos);
        for (double p : {1e5, 3e6, 1.5e7}) {
            for (double T : {320.0, 450.0}) {
                const double hp = p * 1e-5, hT = 1e-3;
                double pu = p + hp, pd = p - hp, Tu = T + hT, Td = T - hT, pp = p, TT = T;
                const double cp = pncp_(&pp, &TT, &n);
                EXPECT_LT(Rel(cp, (pnh_(&pp, &Tu, &n) - pnh_(&pp, &Td, &n)) / (2 * hT)), 1e-7) << kind << p << T;
                EXPECT_LT(Rel(cp / T, (pns_(&pp, &Tu, &n) - pns_(&pp, &Td, &n)) / (2 * hT)), 1e-6) << kind;
                EXPECT_LT(Rel(pndhdp_(&pp, &TT, &n), (pnh_(&pu, &TT, &n) - pnh_(&pd, &TT, &n)) / (2 * hp)), 1e-6)
                    << kind << " " << p << " " << T;
                // (ds/dp)_T = -(dv/dT)_p (a Maxwell relation).
                EXPECT_LT(Rel(-pndvdt_(&pp, &TT, &n), (pns_(&pu, &TT, &n) - pns_(&pd, &TT, &n)) / (2 * hp)), 1e-6);
                const double v = 1.0 / pnrho_(&pp, &TT, &n);
                EXPECT_DOUBLE_EQ(pnz_(&pp, &TT, &n), p * v / (*Gas(n)->r * T));
                EXPECT_LT(
                    Rel(pnsound_(&pp, &TT, &n), std::sqrt(-pngamma_(&pp, &TT, &n) * v * v / pndvdp_(&pp, &TT, &n))),
                    1e-12);
                EXPECT_LT(Rel(pninvk_(&pp, &TT, &n), -p * pndvdp_(&pp, &TT, &n) / (v * pngamma_(&pp, &TT, &n))), 1e-12);
            }
        }
        // Isentropic end temperature of the real gas: close to the one found by equal entropy.
        double p1 = 3e6, T1 = 400.0, p2 = 2.9e6;
        const double T2 = pntisen_(&p1, &T1, &p2, &n);
        double lo = 350.0, hi = 400.0, s1 = pns_(&p1, &T1, &n);
        for (int k = 0; k < 60; ++k) {
            double mid = 0.5 * (lo + hi);
            (pns_(&p2, &mid, &n) > s1 ? hi : lo) = mid;
        }
        EXPECT_NEAR(T2, lo, 0.05) << kind;
        double ratio = 0.8;
        const double mean = pnmeaninvk_(&ratio, &p1, &T1, &n);
        EXPECT_GT(mean, 0.5);
        EXPECT_LT(mean, 1.0);
        EXPECT_TRUE(std::isfinite(pnflowfn_(&ratio, &p1, &T1, &n)));
        // a full expansion (ratio 0) passes no flow function, as for the ideal gas, and the flow
        // function falls towards it
        ratio = 0.0;
        EXPECT_EQ(pnflowfn_(&ratio, &p1, &T1, &n), 0.0) << kind;
        EXPECT_TRUE(std::isfinite(pnmeaninvk_(&ratio, &p1, &T1, &n))) << kind;
        ratio = 1e-9;
        EXPECT_LT(pnflowfn_(&ratio, &p1, &T1, &n), 1e-3) << kind;
        ClearMessages();
    }
}


// The mean exponent and flow function of gas n's expansion from 3e6 Pa, 400 K to ratios from 0.1
// down to below the smallest doubles (and 0): finite, between 0.5 and 1, the flow function falling
// with the ratio; from 1e-50 on, the mean of the inlet's exponent and inverse_gamma(p2, T2), the
// outlet's perfect-gas 1 / gamma on the isentrope's temperature, or the inlet's exponent alone
// where the outlet pressure is below the normal doubles, as at 0; the flow function is the closed
// form of that exponent.
template <class InverseGamma>
void ExpectDiluteExpansion(int n, InverseGamma inverse_gamma)
{
    double p1 = 3e6, T1 = 400.0;
    const double nIn = pninvk_(&p1, &T1, &n);
    const double gamma = pngamma_(&p1, &T1, &n);
    const double e = (gamma - 1.0) * p1 / (gamma * T1 * pndpdt_(&p1, &T1, &n));
    const double rho = pnrho_(&p1, &T1, &n);
    double previous = 0.0;
    for (int k : {1, 5, 9, 20, 50, 100, 150, 200, 250, 300, 307, 320}) {
        double ratio = std::pow(10.0, -k);
        const double mean = pnmeaninvk_(&ratio, &p1, &T1, &n);
        const double flow = pnflowfn_(&ratio, &p1, &T1, &n);
        ASSERT_TRUE(std::isfinite(mean)) << k;
        ASSERT_TRUE(std::isfinite(flow)) << k;
        EXPECT_GT(mean, 0.5) << k;
        EXPECT_LT(mean, 1.0) << k;
        EXPECT_GE(flow, 0.0) << k;
        if (k > 1) {
            EXPECT_LE(flow, previous) << k;  // below the critical ratio it falls with the ratio
        }
        previous = flow;
        if (k < 50) continue;
        double expected = nIn;
        const double p2 = ratio * p1;
        if (p2 >= 2.2250738585072014e-308) expected = 0.5 * (nIn + inverse_gamma(p2, T1 * std::pow(ratio, e)));
        EXPECT_LT(Rel(mean, expected), 1e-12) << k;
        const long double x = ratio, m = expected;
        const long double closed =
            std::sqrt(2.0L / (1.0L - m) * rho * T1 / p1 * (std::pow(x, 2.0L * m) - std::pow(x, 1.0L + m)));
        EXPECT_NEAR(flow, static_cast<double>(closed), 1e-9 * static_cast<double>(closed) + 1e-200) << k;
    }
    double zero = 0.0;
    EXPECT_EQ(pnmeaninvk_(&zero, &p1, &T1, &n), nIn);
}

// The end of an expansion to 1e-300 of the inlet pressure and below: the outlet state is so dilute
// that the real gas is the perfect gas there, and the mean exponent is the mean of the inlet's and
// the perfect gas's 1 / gamma at the outlet temperature (a perfect-gas twin of the same specific
// heat); the flow function is the closed form of that exponent. Every kind, ratios from 0.1 down
// to the smallest doubles (and 0), where the outlet state cannot be formed and the inlet's
// exponent stands, as at 0.
TEST_F(CubicEosTest, ExpansionToDiluteOutletStates)
{
    int ideal = 9;
    DefineCarbonDioxide(0, ideal);
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        int n = kind;
        DefineCarbonDioxide(kind, n);
        ExpectDiluteExpansion(n, [&](double, double T2) {
            double p1 = 3e6;
            return 1.0 - *Gas(ideal)->r / pncp_(&p1, &T2, &ideal);
        });
    }
}

// The same expansion through the routes that form the exponent from the mixture's volume: a
// simple-mixing mixture (fixed and variable) whose only weighted species is the real gas, and a
// mixture of the real gas with 1 % condensate blended in. At moderate pressures the isothermal
// exponent and dp/dT are those of central differences of the gas's own volume; down to 1e-300 of
// the inlet pressure the outlet is the perfect gas (-p dv/dp / v = 1, 1 / gamma = 1 - x_g r / cp)
// and the mean exponent and flow function follow as for the pure gas. The ideal gas (kind 0)
// too, whose condensate's volume the exponent counts as the cubic kinds' does.
// The mixture roads of the real gas of a kind, numbered by kind: simple-mixing mixtures, fixed
// and variable, whose only weighted species is the gas (a user species of no weight makes them
// simple-mixing without changing the gas); a cubic mixture of two records of the gas, fixed (dry)
// and variable with the condensate blended in (wet); and a simple-mixing mixture that also holds a
// second record of the gas of no mass (massless).
struct MixtureRoads {
    int fixed = 0, variable = 0, wet = 0, dry = 0, massless = 0;
};

MixtureRoads DefineMixtureRoads(int kind, CondensedSecondSpecies& condensate)
{
    int co2 = 10 + kind, other = 20 + kind, user = 30 + kind;
    DefineCarbonDioxide(kind, co2);
    DefineCarbonDioxide(kind, other);
    GasTest::DefineUserSpecies(user, kind);
    int simple[2] = {user, co2}, pair[2] = {co2, other}, three[3] = {user, other, co2};
    double none_first[2] = {0.0, 1.0}, mostly_first[2] = {0.97, 0.03}, last_only[3] = {0.0, 0.0, 1.0};
    MixtureRoads m{40 + kind, 50 + kind, 60 + kind, 70 + kind, 80 + kind};
    EXPECT_EQ(sag_register_gas_mixture_(none_first, simple, 2, 3, m.fixed, "PNMX01", 1), 0);
    EXPECT_EQ(sag_register_gas_mixture_(none_first, simple, 2, 4, m.variable, "PNMX01", 1), 0);
    EXPECT_LE(sag_register_gas_mixture_(mostly_first, pair, 2, 4, m.wet, "PNMX01", 1), 1);
    EXPECT_LE(sag_register_gas_mixture_(mostly_first, pair, 2, 3, m.dry, "PNMX01", 1), 1);
    EXPECT_EQ(sag_register_gas_mixture_(last_only, three, 3, 3, m.massless, "PNMX01", 1), 0);
    EXPECT_EQ(GasTest::Gas(m.fixed)->gas_type, PN_GAS_MIXTURE_SIMPLE_FIXED);
    EXPECT_EQ(GasTest::Gas(m.variable)->gas_type, PN_GAS_MIXTURE_SIMPLE_VARIABLE);
    EXPECT_EQ(GasTest::Gas(m.massless)->gas_type, PN_GAS_MIXTURE_SIMPLE_FIXED);
    condensate.Attach(GetMixtureData(m.wet), THH_LIQUID_WATER_INDEX);
    return m;
}

TEST_F(CubicEosTest, ExpansionToDiluteOutletStatesThroughMixtureRoutes)
{
    thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
    CondensedSecondSpecies condensate;
    for (int kind = 0; kind <= 4; ++kind) {
        const MixtureRoads roads = DefineMixtureRoads(kind, condensate);
        ASSERT_FALSE(HasFailure());
        const int wet = roads.wet;
        for (int n : {roads.fixed, roads.variable, wet}) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(n));
            const double x_g = n == wet ? condensate.state.x_g : 1.0;
            for (double p : {1e5, 3e6}) {
                for (double T : {320.0, 400.0}) {
                    const double hp = p * 1e-5, hT = 1e-3;
                    double pu = p + hp, pd = p - hp, Tu = T + hT, Td = T - hT, pp = p, TT = T;
                    const double v = 1.0 / pnrho_(&pp, &TT, &n);
                    const double dvdp = (1.0 / pnrho_(&pu, &TT, &n) - 1.0 / pnrho_(&pd, &TT, &n)) / (2 * hp);
                    const double dvdT = (1.0 / pnrho_(&pp, &Tu, &n) - 1.0 / pnrho_(&pp, &Td, &n)) / (2 * hT);
                    const double exponent = pninvk_(&pp, &TT, &n) * pngamma_(&pp, &TT, &n);
                    EXPECT_LT(Rel(exponent, -p * dvdp / v), 1e-7) << p << " " << T;
                    EXPECT_LT(Rel(pndpdt_(&pp, &TT, &n), -dvdT / dvdp), 1e-6) << p << " " << T;
                }
            }
            ExpectDiluteExpansion(n,
                                  [&](double p2, double T2) { return 1.0 - x_g * *Gas(n)->r / pncp_(&p2, &T2, &n); });
        }
        GetMixtureData(wet)->state = nullptr;
    }
}

// (dh/dp)_T of gas g in long double: v - T (dv/dT)_p from the long-double volume from 1e3 Pa, and
// below 10 Pa its limit at 0 Pa (the next term is below 1e-7 of it there), B - T B' of the second
// virial coefficient B = b - A(T) / (r T), that is b - 2 A / (r T) + A' / r (A' by a central
// difference).
long double LongDoubleDhDp(const pn_gas* g, double p, double T)
{
    const long double t = T, h = 1e-3L, r = *g->r;
    if (p < 10.0) {
        const long double A = LongDoubleAttraction(g, t);
        const long double dA = (LongDoubleAttraction(g, t + h) - LongDoubleAttraction(g, t - h)) / (2 * h);
        return g->eos_coef[1] - 2 * A / (r * t) + dA / r;
    }
    const double up = T + 1e-2, down = T - 1e-2;  // the step as the doubles hold it
    const long double dvdT = (LongDoubleVolume(g, p, up) - LongDoubleVolume(g, p, down)) /
                             (static_cast<long double>(up) - static_cast<long double>(down));
    return LongDoubleVolume(g, p, T) - t * dvdT;
}

// At 0 Pa, and wherever the volume is beyond the doubles (1e-320 Pa) or dilute (down from 1e-150
// Pa), a cubic gas of every kind is its ideal-gas limit: density 0 at 0 Pa, h, cp, cv and gamma
// those of its perfect-gas twin, the sound speed sqrt(gamma r T) (NaN from 1e-160 Pa and at 0 Pa),
// the isothermal exponent and Z 1, dp/dT p / T, the expansion 1 / T, and dh/dp the second virial
// limit (the difference v - T dv/dT was rounding of v from about 1e-10 Pa). At moderate pressures
// the sound speed and dh/dp are those of the long-double volume.
TEST_F(CubicEosTest, ZeroAndDilutePressuresGiveTheIdealGasLimit)
{
    int ideal = 9;
    DefineCarbonDioxide(0, ideal);
    const double pressures[] = {0.0, 1e-320, 1e-300, 1e-250, 1e-200, 1e-160, 1e-150, 1e-100, 1e-10};
    for (int kind = 1; kind <= 4; ++kind) {
        int n = kind;
        DefineCarbonDioxide(kind, n);
        const pn_gas* g = Gas(n);
        const double r = *g->r;
        for (double T : {300.0, 450.0}) {
            double t = T, low = 1e-200;
            const double cp0 = pncp_(&low, &t, &ideal), h0 = pnh_(&low, &t, &ideal);
            const double gamma0 = cp0 / (cp0 - r);
            for (double p : pressures) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " T " + std::to_string(T) + " p " + Sci(p));
                double pp = p;
                const double rho = pnrho_(&pp, &t, &n);
                if (p == 0.0) {
                    EXPECT_EQ(rho, 0.0);
                } else if (p >= 1e-300) {
                    EXPECT_LT(Rel(rho, static_cast<double>(1.0L / LongDoubleVolume(g, p, T))), 1e-12);
                }
                const double tolerance = p <= 1e-100 ? 1e-14 : 1e-9;
                EXPECT_LT(Rel(pnh_(&pp, &t, &n), h0), tolerance);
                EXPECT_LT(Rel(pncp_(&pp, &t, &n), cp0), tolerance);
                EXPECT_LT(Rel(pncv_(&pp, &t, &n), cp0 - r), tolerance);
                EXPECT_LT(Rel(pngamma_(&pp, &t, &n), gamma0), tolerance);
                EXPECT_LT(Rel(pnsound_(&pp, &t, &n), std::sqrt(gamma0 * r * T)), tolerance);
                EXPECT_LT(Rel(pninvk_(&pp, &t, &n), 1.0 / gamma0), tolerance);
                EXPECT_LT(Rel(pnz_(&pp, &t, &n), 1.0), tolerance);
                EXPECT_LT(Rel(pnbeta_(&pp, &t, &n), 1.0 / T), tolerance);
                EXPECT_LT(Rel(pndpdt_(&pp, &t, &n), p / T), tolerance);
                EXPECT_LT(Rel(pndhdp_(&pp, &t, &n), static_cast<double>(LongDoubleDhDp(g, p, T))), 1e-9);
            }
            // the ordinary road: c = sqrt(-gamma v^2 / (dv/dp)_T) and dh/dp of the long-double volume
            for (double p : {1e-5, 1.0, 1e3, 1e5, 3e6}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " T " + std::to_string(T) + " p " + Sci(p));
                double pp = p;
                const double up = p * (1.0 + 1e-4), down = p * (1.0 - 1e-4);
                const long double v = LongDoubleVolume(g, p, T);
                const long double dvdp = (LongDoubleVolume(g, up, T) - LongDoubleVolume(g, down, T)) /
                                         (static_cast<long double>(up) - static_cast<long double>(down));
                const long double c2 = -static_cast<long double>(pngamma_(&pp, &t, &n)) * v * v / dvdp;
                EXPECT_LT(Rel(pnsound_(&pp, &t, &n), static_cast<double>(std::sqrt(c2))), 1e-7);
                EXPECT_LT(Rel(pndhdp_(&pp, &t, &n), static_cast<double>(LongDoubleDhDp(g, p, T))), 1e-7);
            }
        }
    }
}

// The same limits through the mixture roads at 0 Pa and in the dilute range: the simple-mixing
// mixtures (fixed and variable) whose only weighted species is the real gas, the cubic mixture of
// two real gases, and that mixture with 1 % condensate blended in. Density 0 at 0 Pa and h, cp,
// gamma, sound speed, exponent, Z, expansion and dp/dT those of the same road at 1e-200 Pa (the
// perfect gas twin's for the mixtures without condensate, whose gas phase is all of the mass;
// x_g r for cp - cv and Z with the condensate); a species of no mass adds nothing at 0 Pa. The
// ideal gas (kind 0) alike.
TEST_F(CubicEosTest, ZeroAndDilutePressuresThroughMixtureRoutes)
{
    thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
    int ideal = 9;
    DefineCarbonDioxide(0, ideal);
    CondensedSecondSpecies condensate;
    for (int kind = 0; kind <= 4; ++kind) {
        const MixtureRoads roads = DefineMixtureRoads(kind, condensate);
        ASSERT_FALSE(HasFailure());
        const int wet = roads.wet;
        for (int n : {roads.fixed, roads.variable, roads.dry, roads.massless, wet}) {
            const double x_g = n == wet ? condensate.state.x_g : 1.0;
            const double r = *Gas(n)->r;
            for (double T : {300.0, 450.0}) {
                double t = T, low = 1e-200;
                const double h0 = pnh_(&low, &t, &n), cp0 = pncp_(&low, &t, &n), gamma0 = pngamma_(&low, &t, &n);
                const double c0 = pnsound_(&low, &t, &n), n0 = pninvk_(&low, &t, &n);
                if (n != wet) {
                    // all of the mass is gas: the perfect-gas twin's values
                    const double twin = pncp_(&low, &t, &ideal);
                    EXPECT_LT(Rel(cp0, twin), 1e-14) << n;
                    EXPECT_LT(Rel(h0, pnh_(&low, &t, &ideal)), 1e-14) << n;
                    EXPECT_LT(Rel(gamma0, twin / (twin - r)), 1e-14) << n;
                }
                EXPECT_LT(Rel(c0 * c0, gamma0 * x_g * r * T), 1e-14) << n;
                EXPECT_LT(Rel(n0 * gamma0, 1.0), 1e-14) << n;
                for (double p : {0.0, 1e-320, 1e-300, 1e-250, 1e-160, 1e-150}) {
                    SCOPED_TRACE("kind " + std::to_string(kind) + " mixture " + std::to_string(n) + " T " +
                                 std::to_string(T) + " p " + Sci(p));
                    double pp = p;
                    if (p == 0.0) {
                        EXPECT_EQ(pnrho_(&pp, &t, &n), 0.0);
                    }
                    EXPECT_LT(Rel(pnh_(&pp, &t, &n), h0), 1e-14);
                    EXPECT_LT(Rel(pncp_(&pp, &t, &n), cp0), 1e-14);
                    EXPECT_LT(Rel(pncp_(&pp, &t, &n) - pncv_(&pp, &t, &n), x_g * r), 1e-12);
                    EXPECT_LT(Rel(pngamma_(&pp, &t, &n), gamma0), 1e-14);
                    EXPECT_LT(Rel(pnsound_(&pp, &t, &n), c0), 1e-14);
                    EXPECT_LT(Rel(pninvk_(&pp, &t, &n), n0), 1e-14);
                    EXPECT_LT(Rel(pnz_(&pp, &t, &n), x_g), 1e-12);
                    EXPECT_LT(Rel(pnbeta_(&pp, &t, &n), 1.0 / T), 1e-12);
                    EXPECT_LT(Rel(pndpdt_(&pp, &t, &n), p / T), 1e-12);
                    EXPECT_TRUE(std::isfinite(pndhdp_(&pp, &t, &n)));
                }
            }
        }
        GetMixtureData(wet)->state = nullptr;
    }
}

}  // namespace
}  // namespace zyr::test
