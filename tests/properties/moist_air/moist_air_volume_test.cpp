// Moist-air volumes against their conservation laws: mass, water and energy balances of the
// derivatives, with h and rho differentiated by central differences.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/moist_air/moist_air.h"
#include "properties/moist_air/wet_coil.h"
#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::Derivative;
using zyr::test::PropertyTest;

constexpr double kAtm = 101325.0;

class MoistAirVolumeTest : public PropertyTest {
public:
    static double H(double p, double T, double w) { return thmah_(&p, &T, &w); }
    static double Rho(double p, double T, double w)
    {
        double rho, beta, cp;
        thmarhocp_(&p, &w, &T, &rho, &beta, &cp);
        return rho;
    }
    static double Ws(double p, double T)
    {
        double ws;
        thmawsat_(&p, &T, &ws);
        return ws;
    }
    // Rate of change of f(p, T, w) along the derivatives.
    template <class F>
    static double Along(F f, double p, double T, double w, double dp, double dT, double dw)
    {
        return Derivative([&](double v) { return f(v, T, w); }, p, 10.0) * dp +
               Derivative([&](double v) { return f(p, v, w); }, T, 1e-3) * dT +
               Derivative([&](double v) { return f(p, T, v); }, w, 1e-7) * dw;
    }
};

TEST_F(MoistAirVolumeTest, OneInflowVolume)
{
    double p = kAtm, T = 300.0, w = 0.01, V = 2.0, dw, dT;
    double h = H(p, T, w);
    // an inflow of the volume's own state changes nothing
    double wIn = w, hIn = h, mIn = 0.3, Q = 0.0, mV = 0.0;
    thmadtdt_(&p, nullptr, &wIn, &hIn, &T, &w, &h, &mIn, &Q, &V, &mV, &dw, &dT);
    EXPECT_EQ(dw, 0.0);
    EXPECT_NEAR(dT, 0.0, 1e-15);
    // heat alone: dT/dt = Q / (M dh/dT), unsaturated and saturated, and below w = 0, where thmah_
    // is the dry air's enthalpy over 1 + w
    for (double x : {0.01, 2.0 * Ws(p, T), -0.002, -0.3}) {
        double hx = H(p, T, x);
        mIn = 0.0;
        Q = 500.0;
        thmadtdt_(&p, nullptr, &wIn, &hIn, &T, &x, &hx, &mIn, &Q, &V, &mV, &dw, &dT);
        const double M = V * Rho(p, T, x);
        const double dhdT = Derivative([&](double v) { return H(p, v, x); }, T, 1e-3);
        EXPECT_EQ(dw, 0.0);
        EXPECT_NEAR(dT, Q / (M * dhdT), 1e-6 * dT) << x;
    }
    // a vapour source: dw/dt = m_v (1 + w) / M
    Q = 0.0;
    mV = 1e-3;
    thmadtdt_(&p, nullptr, &wIn, &hIn, &T, &w, &h, &mIn, &Q, &V, &mV, &dw, &dT);
    EXPECT_DOUBLE_EQ(dw, mV * (1.0 + w) / (V * Rho(p, T, w)));
}

TEST_F(MoistAirVolumeTest, ChamberBalancesWithAndWithoutCondensation)
{
    // a saturated chamber holds some liquid (w above ws), so that its properties are smooth
    struct Case {
        const char* name;
        double T, w;         // chamber; w <= 0: 1.02 times saturation
        double TIn, wIn[2];  // inflows
        double Q;
        bool condenses;
    } cases[] = {
        {"unsaturated", 300.0, 0.008, 310.0, {0.012, 0.004}, -200.0, false},
        {"saturated, cooled humid inflow condenses", 300.0, 0.0, 303.0, {0.028, 0.026}, -3000.0, true},
        {"saturated, dry inflow evaporates", 300.0, 0.0, 320.0, {0.0005, 0.001}, -200.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double p = kAtm, T = c.T, w = c.w > 0.0 ? c.w : 1.02 * Ws(kAtm, c.T), V = 0.5, mV = 1e-4, Q = c.Q;
        double m[2] = {0.02, 0.01}, pIn[2] = {kAtm, kAtm}, TIn[2] = {c.TIn, c.TIn - 5.0};
        double wIn[2] = {c.wIn[0], c.wIn[1]};
        int n = 2;
        double cond = -1, condFlow = -1, dp, dT, dw;
        thmachamber_(&p, &T, &w, m, pIn, TIn, wIn, &n, &mV, &Q, &V, &cond, &condFlow, &dp, &dT, &dw);
        if (c.condenses) {
            EXPECT_GT(cond, 0.0);
        } else {
            EXPECT_EQ(cond, 0.0);
            EXPECT_EQ(condFlow, 0.0);
        }
        const double M = V * Rho(p, T, w);
        const double hlWall = condFlow == 0.0 ? 0.0 : condFlow / cond;
        double F = mV, W = mV, dry = 0.0, inflowEnthalpy = 0.0;
        for (int i = 0; i < 2; ++i) {
            F += m[i];
            W += m[i] * wIn[i] / (1.0 + wIn[i]);
            dry += m[i] / (1.0 + wIn[i]);
            inflowEnthalpy += m[i] * H(pIn[i], TIn[i], wIn[i]);
        }
        // mass: V drho/dt = F - c
        const double drho = Along(Rho, p, T, w, dp, dT, dw);
        EXPECT_NEAR(V * drho, F - cond, 1e-5 * F);
        // water, with the dry air fixed: M/(1+w) dw/dt = W - w Dry - c
        EXPECT_NEAR(M / (1.0 + w) * dw, W - w * dry - cond, 1e-8 * W);
        // energy: M dh/dt + h dM/dt - V dp/dt = inflows + vapour source + Q - condensate
        // enthalpy that the vapour source brings, h_v' + L0: the slope of (1 + w) h in w below saturation
        const double wsmall = 1e-9;
        const double hvl = (H(p, T, wsmall) * (1.0 + wsmall) - H(p, T, 0.0)) / wsmall;
        const double h = H(p, T, w);
        const double dh = Along(H, p, T, w, dp, dT, dw);
        const double lhs = M * dh + h * (F - cond) - V * dp;
        const double rhs = inflowEnthalpy + mV * hvl + Q - cond * hlWall;
        EXPECT_NEAR(lhs, rhs, 1e-4 * std::fabs(inflowEnthalpy)) << lhs << " " << rhs;
        if (c.condenses) {
            // the chamber stays saturated
            const double dws = Along([](double a, double b, double) { return Ws(a, b); }, p, T, w, dp, dT, dw);
            EXPECT_NEAR(dw, dws, 1e-6 * std::fabs(dw));
        }
    }
}

// A chamber or a volume of no volume neither changes nor condenses, saturated (a singular
// system) or not (flows over a mass of 0 gave NaN and inf).
TEST_F(MoistAirVolumeTest, VolumeOfNoVolumeGivesZeros)
{
    for (double ratio : {1.02, 0.5}) {
        SCOPED_TRACE(ratio);
        double p = kAtm, T = 300.0, w = ratio * Ws(kAtm, 300.0), V = 0.0, mV = 1e-4, Q = -3000.0;
        double m[2] = {0.02, 0.01}, pIn[2] = {kAtm, kAtm}, TIn[2] = {303.0, 298.0}, wIn[2] = {0.028, 0.026};
        int n = 2;
        double cond = -1, condFlow = -1, dp = -1, dT = -1, dw = -1;
        thmachamber_(&p, &T, &w, m, pIn, TIn, wIn, &n, &mV, &Q, &V, &cond, &condFlow, &dp, &dT, &dw);
        EXPECT_EQ(dp, 0.0);
        EXPECT_EQ(dT, 0.0);
        EXPECT_EQ(dw, 0.0);
        EXPECT_EQ(cond, 0.0);
        EXPECT_EQ(condFlow, 0.0);
        double h = H(p, T, w), hIn = H(p, 303.0, 0.028), mIn = 0.02;
        dw = dT = -1;
        thmadtdt_(&p, nullptr, &wIn[0], &hIn, &T, &w, &h, &mIn, &Q, &V, &mV, &dw, &dT);
        EXPECT_EQ(dw, 0.0);
        EXPECT_EQ(dT, 0.0);
    }
}

}  // namespace
