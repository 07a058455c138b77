// Moist-air properties against IAPWS-IF97 saturation, IAPWS G8-10 humid air, the dry-air
// formulations of Lemmon et al., the ASHRAE psychrometric relations (reference tables made by
// tools/make_moist_air_reference.py), and their own identities: derivatives by central
// differences, temperature from enthalpy back to the temperature, RH -> w -> RH.
#include "properties/moist_air/moist_air.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/registry.h"
#include "core/zyr_system.h"
#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::Derivative;
using zyr::test::PropertyTest;

constexpr double kAtm = 101325.0;

// The rows of a reference table (comment lines skipped; empty fields are NaN).
std::vector<std::vector<double>> Table(const std::string& name)
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/moist_air/reference/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> row;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, ',')) row.push_back(field.empty() ? std::nan("") : std::stod(field));
        if (line.back() == ',') row.push_back(std::nan(""));
        rows.push_back(row);
    }
    return rows;
}

class MoistAirTest : public PropertyTest {
public:
    static double Ws(double p, double T)
    {
        double ws;
        thmawsat_(&p, &T, &ws);
        return ws;
    }
    static double H(double p, double T, double w) { return thmah_(&p, &T, &w); }
    static double Rho(double p, double T, double w)
    {
        double rho, beta, cp;
        thmarhocp_(&p, &w, &T, &rho, &beta, &cp);
        return rho;
    }
    static double Cp(double p, double T, double w)
    {
        double rho, beta, cp;
        thmarhocp_(&p, &w, &T, &rho, &beta, &cp);
        return cp;
    }
    static double Psat(double T)
    {
        double ps;
        return thmapsat_(&T, &ps);
    }
};

TEST_F(MoistAirTest, SaturationFollowsIf97)
{
    for (const auto& r : Table("saturation_if97.csv")) {
        const double T = r[0] + 273.15;
        EXPECT_NEAR(Psat(T) / r[1], 1.0, 2e-3) << r[0];
    }
    // 20 degC at 1 atm: ps about 2.34 kPa, ws = eps ps / (p - ps)
    const double ps = Psat(293.15);
    EXPECT_NEAR(ps, 2.34e3, 10.0);
    EXPECT_NEAR(Ws(kAtm, 293.15), 0.621945 * ps / (kAtm - ps), 1e-4 * 0.0147);
    // slope by differences, and the temperature of a saturation pressure
    for (double T : {260.0, 300.0, 373.15, 500.0, 640.0}) {
        double dps;
        const double psT = thmadpsat_(&T, &dps);
        EXPECT_EQ(psT, Psat(T));
        EXPECT_NEAR(dps, Derivative(Psat, T, 1e-3), 1e-8 * dps) << T;
        double pv = psT, back = 0.0;
        EXPECT_EQ(thmatsat_(&pv, &back), back);
        EXPECT_NEAR(back, T, 1e-9) << T;
    }
}

TEST_F(MoistAirTest, HumidAirFollowsIapwsG810)
{
    for (const auto& r : Table("humid_air_g810.csv")) {
        const double p = r[0], T = r[1], w = r[2];
        // the ideal mixture leaves out the compressibility of air: 0.1 % at 1 atm, 0.12 % at 2 bar
        EXPECT_NEAR(Rho(p, T, w) / r[3], 1.0, p < 1.5e5 ? 1e-3 : 1.3e-3) << p << " " << T << " " << w;
        EXPECT_NEAR(Cp(p, T, w) / r[4], 1.0, 6e-3) << p << " " << T << " " << w;
    }
}

TEST_F(MoistAirTest, DryAirFollowsLemmon)
{
    for (const auto& r : Table("dry_air_lemmon.csv")) {
        const double T = r[0];
        EXPECT_NEAR(Cp(kAtm, T, 0.0) / r[1], 1.0, 5e-3) << T;
        if (std::isnan(r[2])) continue;
        double p = kAtm, TC = T - 273.15, w = 0.0, mu, lambda;
        thmatrans_(&p, &TC, &w, &mu, &lambda);
        EXPECT_NEAR(mu / r[2], 1.0, 5e-3) << T;
        EXPECT_NEAR(lambda / r[3], 1.0, 2e-2) << T;
    }
}

TEST_F(MoistAirTest, AshraeHumidityRatioEnthalpyAndWetBulb)
{
    for (double t : {0.5, 10.0, 25.0, 40.0, 60.0}) {
        for (double rh : {10.0, 50.0, 100.0}) {
            double p = kAtm, T = t + 273.15, RH = rh, w;
            int capped = -1;
            thmawrh_(&p, &T, &RH, &w, &capped);
            EXPECT_EQ(capped, 0);
            const double pw = 0.01 * rh * Psat(T);
            const double W = 0.621945 * pw / (kAtm - pw);
            EXPECT_NEAR(w / W, 1.0, 2e-3) << t << " " << rh;
            // per kg of dry air, ASHRAE's zero being dry air and liquid water at 0 degC
            const double h = H(kAtm, T, w) * (1.0 + w);
            EXPECT_NEAR(h, 1e3 * (1.006 * t + w * (2501.0 + 1.86 * t)), 100.0) << t << " " << rh;
        }
    }
    for (const auto& r : Table("wet_bulb_ashrae.csv")) {
        double p = r[0], T = r[1], w = r[2], twb = 0.0;
        EXPECT_EQ(thmatwb_(&p, &T, &w, &twb), twb);
        EXPECT_NEAR(twb, r[3], 0.05) << p << " " << T << " " << w;
    }
}

// Air at or above the boiling temperature at its pressure still has a wet bulb well below it.
// References from the same adiabatic-saturation equation with the IF97 saturation pressure
// (tools/make_moist_air_hot_wet_bulb.py): 101325 Pa, 110 degC, w = 0.01 gives 36.95 degC.
TEST_F(MoistAirTest, WetBulbOfAirAboveBoiling)
{
    const double rows[][4] = {
        {101325.0, 383.15, 0.01, 310.1013834},
        {101325.0, 423.15, 0.05, 324.9074131},
        {80000.0, 373.15, 0.02, 308.4455857},
    };
    for (const auto& r : rows) {
        double p = r[0], T = r[1], w = r[2], twb = 0.0;
        EXPECT_EQ(thmatwb_(&p, &T, &w, &twb), twb);
        EXPECT_NEAR(twb, r[3], 0.1) << p << " " << T << " " << w;
    }
    // exactly at this library's boiling temperature (99.97 degC at 101325 Pa)
    double p = kAtm, tb = 0.0, w = 0.01, twb = 0.0;
    thmatsat_(&p, &tb);
    ASSERT_NEAR(tb, 373.1243, 0.05);
    thmatwb_(&p, &tb, &w, &twb);
    EXPECT_NEAR(twb, 308.5142750, 0.1);
    // The iterates pass through liquid temperatures outside its limits, which the liquid
    // library reports once; none of them stops the run.
    EXPECT_EQ(Err().find("greater than zero"), std::string::npos);
}

// Near boiling at reduced pressure the wet bulb stays bracketed: over a grid of dry-bulb
// temperatures up to just below boiling and humidity ratios up to saturation, the wet bulb found
// gives back the humidity ratio through the closed form of thmawtwb_ (a second method), and no
// iterate reaches the 173.15 K floor.
TEST_F(MoistAirTest, WetBulbAtReducedPressureNearBoiling)
{
    // the measured case: 80000 Pa, 367.5 K, w 1e-4 has its wet bulb at 299.628 K
    {
        double p = 80000.0, T = 367.5, w = 1e-4, twb = 0.0;
        thmatwb_(&p, &T, &w, &twb);
        EXPECT_NEAR(twb, 299.628, 0.01);
    }
    int cases = 0;
    for (double p : {80000.0, 50000.0, 10000.0}) {
        double pp = p, tb = 0.0;
        thmatsat_(&pp, &tb);
        for (double dT : {40.0, 10.0, 2.0, 0.5, 0.05}) {
            double T = tb - dT;
            const double ws = Ws(p, T);
            for (double share : {1e-4, 0.01, 0.3, 0.9}) {
                double w = std::min(share, 0.9 * ws), twb = 0.0, back = 0.0;
                int warned = 0;
                thmatwb_(&pp, &T, &w, &twb);
                SCOPED_TRACE(std::to_string(p) + " T " + std::to_string(T) + " w " + std::to_string(w));
                EXPECT_GT(twb, 200.0);
                EXPECT_LE(twb, T + 1e-9);
                thmawtwb_(&pp, &T, &twb, &back, &warned);
                EXPECT_NEAR(back, w, 1e-8 * std::max(1.0, w));
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 60);
    EXPECT_EQ(Err().find("greater than zero"), std::string::npos);
}

// The derivatives of h and rho are those of thmah_ and thmarhocp_ themselves in every band: below
// w = 0 (dry air: dh/dT was 1002.77 for 1006.51, dh/dw 2.528e6 for -20152, drho/dw -0.737 for 0
// at w = -0.002), unsaturated and with liquid; at w = 0, where the dry and the humid forms meet,
// the humid side's.
TEST_F(MoistAirTest, DerivativesMatchCentralDifferences)
{
    for (double p : {8e4, kAtm, 3e5})
        for (double T : {260.0, 285.0, 300.0, 320.0}) {
            const double ws = Ws(p, T);
            for (double w : {-0.5, -0.002, -1e-6, 0.0, 0.5 * ws, 1.5 * ws}) {
                const double rho = Rho(p, T, w);
                const double step = w == 0.0 ? 1e-9 : 1e-4 * std::fabs(w);
                // at w = 0 the humid side's slope, by a forward difference of second order
                auto dw_of = [&](auto f) {
                    if (w != 0.0) return Derivative(f, w, step);
                    return (-3.0 * f(0.0) + 4.0 * f(step) - f(2.0 * step)) / (2.0 * step);
                };
                double P = p, t = T, x = w, r = rho, dp, dT, dw;
                thmadh_(&P, &t, &x, &r, &dp, &dT, &dw);
                const double hp = Derivative([&](double v) { return H(v, T, w); }, p, 10.0);
                const double hT = Derivative([&](double v) { return H(p, v, w); }, T, 1e-3);
                const double hw = dw_of([&](double v) { return H(p, T, v); });
                SCOPED_TRACE(std::to_string(p) + " T " + std::to_string(T) + " w " + std::to_string(w));
                EXPECT_NEAR(dp, hp, 1e-5 * std::fabs(hp) + 1e-9);
                EXPECT_NEAR(dT, hT, 1e-5 * hT);
                EXPECT_NEAR(dw, hw, 1e-5 * std::fabs(hw));
                thmadrho_(&P, &t, &x, &r, &dp, &dT, &dw);
                const double rp = Derivative([&](double v) { return Rho(v, T, w); }, p, 10.0);
                const double rT = Derivative([&](double v) { return Rho(p, v, w); }, T, 1e-3);
                const double rw = dw_of([&](double v) { return Rho(p, T, v); });
                EXPECT_NEAR(dp, rp, 1e-5 * std::fabs(rp));
                EXPECT_NEAR(dT, rT, 1e-5 * std::fabs(rT));
                EXPECT_NEAR(dw, rw, 1e-5 * std::fabs(rw) + 1e-12);
            }
            double P = p, t = T, dwsdT, dwsdp;
            thmadwsatdt_(&P, &t, &dwsdT);
            thmadwsatdp_(&P, &t, &dwsdp);
            EXPECT_NEAR(dwsdT, Derivative([&](double v) { return Ws(p, v); }, T, 1e-3), 1e-6 * dwsdT);
            EXPECT_NEAR(dwsdp, Derivative([&](double v) { return Ws(v, T); }, p, 10.0), 1e-6 * std::fabs(dwsdp));
        }
}

// Air at or above saturation (fog) cannot cool by evaporation: its wet bulb is its dry bulb (the
// balance put it above: 298.04 K for 293.15 K at 1.5 ws); just below saturation the wet bulb
// meets the dry bulb from below. A humidity ratio at or below 0 is dry air's (277.69 K for the
// dry air's 278.98 K at w = -0.001).
TEST_F(MoistAirTest, WetBulbOfFogIsItsTemperatureAndOfNegativeWOfDryAir)
{
    for (double p : {kAtm, 79500.0, 3e5})
        for (double T : {263.15, 293.15, 313.15, 340.0}) {
            const double ws = Ws(p, T);
            SCOPED_TRACE(std::to_string(p) + " T " + std::to_string(T));
            for (double share : {1.0, 1.000001, 1.5, 3.0, 100.0}) {
                double P = p, t = T, w = share * ws, twb = 0.0;
                EXPECT_EQ(thmatwb_(&P, &t, &w, &twb), T) << share;
                EXPECT_EQ(twb, T) << share;
            }
            double P = p, t = T, w = 0.999999 * ws, twb = 0.0;
            thmatwb_(&P, &t, &w, &twb);
            EXPECT_LE(twb, T);
            EXPECT_NEAR(twb, T, 1e-3);
            double zero = 0.0, dry = 0.0;
            thmatwb_(&P, &t, &zero, &dry);
            EXPECT_LT(dry, T);
            for (double w : {-0.0, -1e-300, -1e-3, -0.5}) {
                double x = w, twbNeg = 0.0;
                thmatwb_(&P, &t, &x, &twbNeg);
                EXPECT_EQ(twbNeg, dry) << w;
            }
        }
}

TEST_F(MoistAirTest, TemperatureFromEnthalpyAndHumidityRoundTrips)
{
    for (double p : {8e4, kAtm, 3e5}) {
        for (double T : {275.0, 300.0, 330.0}) {
            const double ws = Ws(p, T);
            for (double w : {0.0, 0.3 * ws, 0.999999 * ws, 1.000001 * ws, 2.0 * ws}) {
                double P = p, h = H(p, T, w), x = w, back = 0.0;
                EXPECT_EQ(thmath_(&P, &h, &x, &back), back);
                EXPECT_NEAR(back, T, 1e-12 * T) << p << " " << T << " " << w;
            }
            // exactly saturated the liquid branch is searched below the dew point less 1e-6 K
            double P = p, x = ws, h = H(p, T, ws), back = 0.0;
            thmath_(&P, &h, &x, &back);
            EXPECT_NEAR(back, T, 1.01e-6);
            for (double rh : {5.0, 40.0, 99.0}) {
                double P = p, t = T, RH = rh, w, back, excess;
                int capped, clip = 0;
                thmawrh_(&P, &t, &RH, &w, &capped);
                thmarhw_(&P, &t, &w, &back, &excess);
                EXPECT_NEAR(back, rh, 1e-10 * rh);
                EXPECT_EQ(excess, 0.0);
                thmarhw2_(&P, &t, &w, &back, &excess, &clip);
                EXPECT_NEAR(back, rh, 1e-10 * rh);
            }
        }
    }
}

// The temperature of an enthalpy at every humidity ratio that thmah_ takes, below 0 (dry air)
// included, is the temperature the enthalpy was formed at; a humidity ratio or enthalpy that is
// NaN or infinite, or a ratio at or below -1 (no moist air), has no temperature: NaN.
TEST_F(MoistAirTest, TemperatureFromEnthalpyAtEveryHumidityRatio)
{
    for (double p : {8e4, kAtm, 3e5}) {
        for (double T : {250.0, 293.15, 330.0}) {
            const double ws = Ws(p, T);
            for (double w : {-0.5, -0.1, -1e-3, -1e-6, -1e-12, -1e-300, -0.0, 0.0, 1e-300, 1e-12, 1e-6, 0.5 * ws,
                             2.0 * ws}) {
                double P = p, h = H(p, T, w), x = w, back = 0.0, result = 0.0;
                ASSERT_EQ(StopStatus([&] { result = thmath_(&P, &h, &x, &back); }), -1) << p << " " << T << " " << w;
                EXPECT_EQ(result, back);
                EXPECT_NEAR(back, T, 1e-12 * T) << p << " " << T << " " << w;
            }
            const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
            for (double w : {nan, inf, -inf, -1.0, -2.0}) {
                double P = p, h = H(p, T, 0.0), x = w, back = 0.0;
                ASSERT_EQ(StopStatus([&] { thmath_(&P, &h, &x, &back); }), -1) << p << " " << T << " " << w;
                EXPECT_TRUE(std::isnan(thmath_(&P, &h, &x, &back))) << w << " gave " << back;
            }
            for (double h : {nan, inf, -inf}) {
                double P = p, hh = h, x = 0.3 * ws, back = 0.0;
                ASSERT_EQ(StopStatus([&] { thmath_(&P, &hh, &x, &back); }), -1) << p << " " << T << " " << h;
                EXPECT_TRUE(std::isnan(thmath_(&P, &hh, &x, &back))) << h << " gave " << back;
            }
        }
    }
}

TEST_F(MoistAirTest, BranchesAtZeroSaturationAndBeyond)
{
    const double p = kAtm, T = 300.0, ws = Ws(p, T);
    // w = 0: dry air exactly, w = ws: still all gas
    EXPECT_EQ(Rho(p, T, 0.0), p / (p / Rho(p, T, 0.0)));
    EXPECT_NEAR(Rho(p, T, 0.0), p / (8.3145 / 0.0289651159 * T), 1e-12);
    const double rhoGas = (1.0 + ws) * p / ((8.3145 / 0.0289651159 + ws * 8.3145 / 0.01801528) * T);
    EXPECT_NEAR(Rho(p, T, ws), rhoGas, 1e-12 * rhoGas);
    EXPECT_LT(Rho(p, T, ws * 1.000001), rhoGas * 1.0001);
    // RH above 100 scales the saturation ratio; none at or below 0
    struct RhCase {
        double rh, expected;
    } cases[] = {{150.0, 1.5 * ws}, {100.0, ws}, {0.0, 0.0}, {-5.0, 0.0}};
    for (const RhCase& c : cases) {
        double P = p, t = T, RH = c.rh, w = -1.0;
        int capped = -1;
        thmawrh_(&P, &t, &RH, &w, &capped);
        EXPECT_NEAR(w, c.expected, 1e-12 * ws) << c.rh;
        EXPECT_EQ(capped, 0);
    }
    // supersaturated: RH 200 unclipped, 100 with excess ws clipped
    double P = p, t = T, w = 2.0 * ws, RH, excess;
    int clip = 0;
    thmarhw2_(&P, &t, &w, &RH, &excess, &clip);
    EXPECT_NEAR(RH, 200.0, 1e-9);
    EXPECT_EQ(excess, 0.0);
    clip = 1;
    thmarhw2_(&P, &t, &w, &RH, &excess, &clip);
    EXPECT_EQ(RH, 100.0);
    EXPECT_NEAR(excess, ws, 1e-15);
    thmarhw_(&P, &t, &w, &RH, &excess);
    EXPECT_EQ(RH, 100.0);
    EXPECT_NEAR(excess, ws, 1e-15);
    // boiling: saturation at the total pressure caps ws and reports it
    double boil = Psat(373.15), T2 = 373.15, cappedWs;
    EXPECT_EQ(thmawsat_(&boil, &T2, &cappedWs), 1);
    EXPECT_NEAR(cappedWs, 0.0180152 / 0.0289651 * boil * 1e9, 1e-4 * cappedWs);
    double RH100 = 100.0, wCap;
    int capped = 0;
    thmawrh_(&boil, &T2, &RH100, &wCap, &capped);
    EXPECT_EQ(capped, 1);
}

TEST_F(MoistAirTest, WetBulbAboveBoilingIsResetOnceWarned)
{
    double p = kAtm, T = 380.0, twb = 390.0, w = -1.0;
    int warned = 0;
    thmawtwb_(&p, &T, &twb, &w, &warned);
    double pp = p, tb;
    thmatsat_(&pp, &tb);
    EXPECT_EQ(twb, tb);
    EXPECT_EQ(warned, 1);
    EXPECT_NE(Err().find("wet-bulb temperature is higher than maximum allowed temperature"), std::string::npos);
    EXPECT_GT(w, 0.0);
    ClearMessages();
    twb = 390.0;
    thmawtwb_(&p, &T, &twb, &w, &warned);
    EXPECT_EQ(Err(), "");
    // below boiling: the humidity ratio whose wet bulb is the given one
    double t = 303.15, x = 0.012, wb = 0.0, back = 0.0;
    thmatwb_(&p, &t, &x, &wb);
    thmawtwb_(&p, &t, &wb, &back, &warned);
    EXPECT_NEAR(back, x, 1e-9);
}

TEST_F(MoistAirTest, MixingAndCondensation)
{
    double p = kAtm;
    const double w1 = 0.004, w2 = 0.012, T1 = 290.0, T2 = 310.0;
    double m[2] = {1.0, 3.0}, h[2] = {H(p, T1, w1), H(p, T2, w2)}, w[2] = {w1, w2};
    int n = 2;
    double total, TC, hm, wm;
    EXPECT_EQ(thmamix_(&p, m, h, w, &n, &total, &TC, &hm, &wm), TC);
    EXPECT_EQ(total, 4.0);
    EXPECT_DOUBLE_EQ(hm, (h[0] + 3.0 * h[1]) / 4.0);
    EXPECT_DOUBLE_EQ(wm, (w1 / (1 + w1) + 3.0 * w2 / (1 + w2)) / (1 / (1 + w1) + 3 / (1 + w2)));
    EXPECT_NEAR(H(p, TC + 273.15, wm), hm, 1e-8);
    // no flow: plain average of the enthalpies and a total of 0
    double zero[2] = {0.0, -1.0};
    thmamix_(&p, zero, h, w, &n, &total, &TC, &hm, &wm);
    EXPECT_EQ(total, 0.0);
    EXPECT_DOUBLE_EQ(hm, (h[0] + h[1]) / 2.0);
    // no stream at all is refused
    n = 0;
    EXPECT_EQ(StopStatus([&] { thmamix_(&p, m, h, w, &n, &total, &TC, &hm, &wm); }), 1);
    EXPECT_NE(Err().find("at least one stream"), std::string::npos);
    // condensation at constant enthalpy per kg of dry air ends saturated with that enthalpy
    double T = 300.0, x = 2.0 * Ws(p, 300.0), hd = H(p, 300.0, Ws(p, 300.0)) * (1.0 + Ws(p, 300.0)) + 5000.0;
    double Tout, wout;
    thmacond_(&p, &T, &x, &hd, &Tout, &wout);
    EXPECT_NEAR(wout, Ws(p, Tout), 1e-12);
    EXPECT_NEAR(H(p, Tout, wout) * (1.0 + wout), hd, 1e-6);
    x = 0.5 * Ws(p, 300.0);
    thmacond_(&p, &T, &x, &hd, &Tout, &wout);
    EXPECT_EQ(Tout, 300.0);
    EXPECT_EQ(wout, x);
    // far above saturation, with the enthalpy of saturated air at 336.111 K (ws 0.181): the
    // iteration from 300 K stays below boiling and ends at that saturated state
    x = 0.2;
    const double Ts = 336.111, wsTs = Ws(p, Ts);
    EXPECT_NEAR(wsTs, 0.181, 1e-3);
    hd = H(p, Ts, wsTs) * (1.0 + wsTs);
    thmacond_(&p, &T, &x, &hd, &Tout, &wout);
    EXPECT_NEAR(Tout, Ts, 1e-9);
    EXPECT_NEAR(wout, wsTs, 1e-10);
}

TEST_F(MoistAirTest, FlowPropertiesOfAStream)
{
    double T = 300.0, p = kAtm, w = 0.01, G = 5.0, D = 0.02, rho, cp, lambda, mu, u, Re, Pr;
    const double pr = thmaflowprops_(&T, &p, &w, &G, &D, &rho, &cp, &lambda, &mu, &u, &Re, &Pr);
    EXPECT_EQ(pr, Pr);
    EXPECT_EQ(rho, Rho(p, T, w));
    EXPECT_EQ(u, G / rho);
    EXPECT_EQ(Re, G * D / mu);
    EXPECT_DOUBLE_EQ(Pr, mu * cp / lambda);
    EXPECT_NEAR(Pr, 0.71, 0.02);
}

// Mist (w above ws) is a dilute suspension of droplets in the saturated gas, their volume fraction
// phi of order 1e-5 whatever their share of the mass: its viscosity and conductivity are the gas
// phase's raised by Einstein's 2.5 phi and Maxwell's 3 phi (k_l - k_g)/(k_l + 2 k_g), here with
// phi from the ideal gas and the liquid at 1000 kg/m3 and k_l 0.6 W/(m K) (handbook water, to the
// few per cent these corrections are checked to). Mixed by mass fraction, the liquid's own made
// saturated 30 degC air cooled to 17.5 degC (w 0.02722) 84 % more viscous and 32 % more conducting
// than its gas phase's 1.792e-5 Pa s and 0.02539 W/(m K). The same reaches a stream's Reynolds
// number (thmaflowprops_), and nothing steps at saturation.
TEST_F(MoistAirTest, MistTakesTheGasPhaseTransportWithTheDiluteSuspensionCorrection)
{
    const double ra = 8.3145 / 0.0289651159, rv = 8.3145 / 0.01801528;
    {
        double p = kAtm, TC = 17.5, w = 0.02722, mu, lambda;
        thmatrans_(&p, &TC, &w, &mu, &lambda);
        EXPECT_NEAR(mu, 1.792e-5, 1e-3 * 1.792e-5);
        EXPECT_NEAR(lambda, 0.02539, 1e-3 * 0.02539);
    }
    for (double p : {0.6e5, kAtm, 2e5})
        for (double TC : {0.5, 17.5, 40.0, 60.0}) {
            const double T = TC + 273.15, ws = Ws(p, T);
            double P = p, t = T, mug, lg;
            thmatransgas_(&P, &t, ws, &mug, &lg);
            for (double excess : {1e-9, 1e-4, 0.0147, 0.05}) {
                SCOPED_TRACE(testing::Message() << "p " << p << " T " << TC << " w - ws " << excess);
                double pp = p, tc = TC, w = ws + excess, mu, lambda;
                thmatrans_(&pp, &tc, &w, &mu, &lambda);
                const double liquid = excess / 1000.0, gas = (ra + rv * ws) * T / p;
                const double phi = liquid / (liquid + gas);
                const double beta = (0.6 - lg) / (0.6 + 2.0 * lg);
                EXPECT_LT(phi, 2e-4);
                EXPECT_NEAR(mu / mug - 1.0, 2.5 * phi, 0.03 * 2.5 * phi + 1e-15);
                EXPECT_NEAR(lambda / lg - 1.0, 3.0 * phi * beta, 0.05 * 3.0 * phi * beta + 1e-15);
                double Tk = T, G = 5.0, D = 0.02, rho, cp, l2, mu2, u, Re, Pr;
                thmaflowprops_(&Tk, &pp, &w, &G, &D, &rho, &cp, &l2, &mu2, &u, &Re, &Pr);
                EXPECT_EQ(mu2, mu);
                EXPECT_NEAR(Re, G * D / (mug * (1.0 + 2.5 * phi)), 2e-5 * G * D / mug);
            }
            // no step at saturation: just below it the gas phase, just above it the same
            double below[2], above[2];
            double pp = p, tc = TC, wb = ws * (1.0 - 1e-12), wa = ws * (1.0 + 1e-12);
            thmatrans_(&pp, &tc, &wb, &below[0], &below[1]);
            thmatrans_(&pp, &tc, &wa, &above[0], &above[1]);
            EXPECT_NEAR(above[0], below[0], 1e-10 * below[0]);
            EXPECT_NEAR(above[1], below[1], 1e-10 * below[1]);
        }
    EXPECT_EQ(Err(), "");
    // hot and cold mist, the liquid here 4 % lighter (90 degC) or outside its range (below -1 degC):
    // the same corrections to within the liquid's density, and thmatrans_ still range-checks the
    // liquid it reads (once)
    for (double TC : {90.0, -5.0, -40.0})
        for (double excess : {1e-4, 0.05}) {
            SCOPED_TRACE(testing::Message() << "T " << TC << " w - ws " << excess);
            const double T = TC + 273.15, ws = Ws(kAtm, T);
            double P = kAtm, t = T, mug, lg, pp = kAtm, tc = TC, w = ws + excess, mu, lambda;
            thmatransgas_(&P, &t, ws, &mug, &lg);
            thmatrans_(&pp, &tc, &w, &mu, &lambda);
            const double liquid = excess / 1000.0, gas = (ra + rv * ws) * T / kAtm;
            const double phi = liquid / (liquid + gas);
            const double beta = (0.6 - lg) / (0.6 + 2.0 * lg);
            EXPECT_NEAR(mu / mug - 1.0, 2.5 * phi, 0.05 * 2.5 * phi);
            EXPECT_NEAR(lambda / lg - 1.0, 3.0 * phi * beta, 0.07 * 3.0 * phi * beta);
        }
    EXPECT_EQ(Err(),
              "\nMinimum temperature (-1 [degC]) has been reached (at time t = 0 s).\n\nWarning in liquid water of "
              "Environmental Moist Air\nThis warning will not be displayed again.\n");
}

TEST_F(MoistAirTest, EachRunInitialisesAgainWithIdenticalConstants)
{
    double first[7], second[7];
    int ints[4];
    thmaconst_(&first[0], &first[1], &first[2], &first[3], &first[4], &first[5], &first[6], &ints[0], &ints[1],
               &ints[2], &ints[3]);
    EXPECT_EQ(ints[1], 201);
    EXPECT_EQ(ints[2], 202);
    EXPECT_EQ(ints[3], 203);
    EXPECT_GE(ints[0], 0);
    EXPECT_NEAR(first[3], 0.01801528 / 0.0289651159, 1e-12);
    const int slot = ZyrGetPropertyIndex("TH_Air");
    ASSERT_GE(slot, 1);
    const auto* record = static_cast<TH_Air*>((*system_->registrySlots)[slot]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->needs_init, 0);
    // Each end of run only marks the record for a new set-up: the record a caller holds stays
    // valid and in its slot (the sanitizer build sees a read of a freed record), and the next
    // run, the third too, defines the gases and the liquid again.
    for (int run = 0; run < 2; ++run) {
        ZyrcallAtEnd(0);
        EXPECT_EQ((*system_->registrySlots)[slot], record);
        EXPECT_EQ(record->needs_init, 1);
        thmaconst_(&second[0], &second[1], &second[2], &second[3], &second[4], &second[5], &second[6], &ints[0],
                   &ints[1], &ints[2], &ints[3]);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(first[i], second[i]) << i;
        EXPECT_EQ((*system_->registrySlots)[slot], record);
        EXPECT_EQ(record->needs_init, 0);
        EXPECT_GE(record->inverse_spline, 0);
    }
    EXPECT_EQ(Err(), "");
}

}  // namespace
