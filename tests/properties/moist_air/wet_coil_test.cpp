// The wet coil: no flow, dry wall (with its cap), wet wall at and below full contact, the
// saturated exit correction, fins, and the imposed-coefficient entry.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/liquids/enthalpy.h"
#include "properties/moist_air/moist_air.h"
#include "properties/moist_air/wet_coil.h"
#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::PropertyTest;

constexpr double kAtm = 101325.0;

struct Coil {
    double Tin = 303.15, p = kAtm, win = 0.015, m = 0.2, Tw = 283.15, A = 2.0, D = 0.005, aFlow = 0.05;
    double Lf = -1.0, share = 80.0, hImposed = 50.0, NuImposed = 0.0, floor = 0.0, cmn[3] = {0, 0, 0};
    int selector = 6, kind[2] = {0, 0}, expressions[3] = {-1, -1, -1};
    double g[11] = {}, reLam = 0, reTurb = 0, k = 1;
    double u, Re, Pr, Nu, j, hc, Q, hOut, wOut, wsWall, cond, condFlow, fin;
    int warned = 0;

    int Run()
    {
        return thmacoil_(&Tin, &p, &win, &m, &Tw, &A, &D, &aFlow, &Lf, &share, &hImposed, &NuImposed, &floor, cmn,
                         &selector, kind, g, expressions, &reLam, &reTurb, &k, &u, &Re, &Pr, &Nu, &j, &hc, &Q, &hOut,
                         &wOut, &wsWall, &cond, &condFlow, &fin, &warned);
    }
};

class WetCoilTest : public PropertyTest {
public:
    static double H(double p, double T, double w) { return thmah_(&p, &T, &w); }
    static double Ws(double p, double T)
    {
        double ws;
        thmawsat_(&p, &T, &ws);
        return ws;
    }
};

TEST_F(WetCoilTest, NoFlowLeavesTheAirAtTheWall)
{
    Coil c;
    c.m = 0.0;
    c.Run();
    EXPECT_EQ(c.Q, 0.0);
    EXPECT_EQ(c.cond, 0.0);
    EXPECT_EQ(c.wOut, Ws(kAtm, c.Tw));  // w_in above saturation at the wall
    EXPECT_EQ(c.hOut, H(kAtm, c.Tw, c.wOut));
}

TEST_F(WetCoilTest, ReverseFlowExchangesAsNoFlow)
{
    // power law with a floor of 3 and fins: without flow the law gives 0 and the smooth maximum
    // the floor itself (a = -69 < -42), so Nu = 3 and h_c = 3 lambda / D
    auto run = [](double m) {
        Coil c;
        c.m = m;
        c.selector = 0;
        c.cmn[0] = 0.05, c.cmn[1] = 0.8, c.cmn[2] = 0.33;
        c.floor = 3.0;
        c.Lf = 0.5;
        c.Run();
        return c;
    };
    const Coil still = run(0.0);
    double p = kAtm, w = 0.015, TC = 30.0, mu, lambda;
    thmatrans_(&p, &TC, &w, &mu, &lambda);
    EXPECT_DOUBLE_EQ(still.Nu, 3.0);
    EXPECT_DOUBLE_EQ(still.hc, 3.0 * lambda / 0.005);
    for (double m : {-0.2, -1e-9}) {
        SCOPED_TRACE(m);
        const Coil c = run(m);
        EXPECT_LT(c.Re, 0.0);  // the signed Reynolds number of the stream
        EXPECT_EQ(c.Nu, still.Nu);
        EXPECT_EQ(c.j, 0.0);
        EXPECT_EQ(c.hc, still.hc);
        EXPECT_EQ(c.fin, still.fin);
        EXPECT_TRUE(std::isfinite(c.fin));
        EXPECT_EQ(c.Q, 0.0);
        EXPECT_EQ(c.cond, 0.0);
        EXPECT_EQ(c.hOut, still.hOut);
    }
}

TEST_F(WetCoilTest, DryWallNeverRemovesMoreThanCoolingToTheWall)
{
    Coil c;
    c.win = 0.005;  // below saturation at 10 degC
    c.hImposed = 20.0;
    c.A = 0.5;
    c.Run();
    EXPECT_EQ(c.cond, 0.0);
    EXPECT_EQ(c.wOut, 0.005);
    EXPECT_DOUBLE_EQ(c.Q, 20.0 * 0.5 * 20.0);
    EXPECT_DOUBLE_EQ(c.hOut, H(kAtm, 303.15, 0.005) - c.Q / 0.2);
    c.A = 1e4;
    c.Run();
    EXPECT_DOUBLE_EQ(c.Q, (H(kAtm, 303.15, 0.005) - H(kAtm, 283.15, 0.005)) * 0.2);
    EXPECT_EQ(c.hOut, H(kAtm, 283.15, 0.005));
}

TEST_F(WetCoilTest, FinsOfAStraightFinEfficiency)
{
    Coil c;
    c.win = 0.005;
    c.hImposed = 40.0;
    c.Lf = 10.0;  // (m L)^2 = h / Lf
    c.share = 100.0;
    c.Run();
    const double phi = std::sqrt(4.0);
    EXPECT_DOUBLE_EQ(c.fin, std::tanh(phi) / phi);
    EXPECT_DOUBLE_EQ(c.Q, c.fin * 40.0 * 2.0 * 20.0);
    c.Lf = -1.0;
    c.Run();
    EXPECT_EQ(c.fin, 0.0);
    EXPECT_DOUBLE_EQ(c.Q, 40.0 * 2.0 * 20.0);
    // a wet fin works harder: the latent part raises its parameter, so its efficiency drops
    Coil wet;
    wet.Lf = 10.0;
    wet.hImposed = 40.0;
    wet.Run();
    EXPECT_LT(wet.fin, std::tanh(phi) / phi);
}

TEST_F(WetCoilTest, WetWallCondensesAndBalancesItsEnergy)
{
    double p = kAtm;
    for (double A : {1e4, 0.5}) {  // full contact and a partial one
        Coil c;
        c.A = A;
        c.Run();
        const double ws = Ws(kAtm, c.Tw);
        EXPECT_EQ(c.wsWall, ws);
        EXPECT_GT(c.cond, 0.0);
        EXPECT_LE(c.wOut, c.win);
        EXPECT_GE(c.wOut, ws);
        EXPECT_NEAR(c.cond, c.m * (c.win - c.wOut) / (1.0 + c.win), 1e-15);
        int liquid = 203;
        double TC = c.Tw - 273.15;
        EXPECT_DOUBLE_EQ(c.condFlow, tfhpti_(&p, &TC, &liquid) * c.cond);
        if (A > 1.0) {
            EXPECT_EQ(c.hOut, H(kAtm, c.Tw, ws));
            EXPECT_EQ(c.wOut, ws);
        }
        // the exit state is not supersaturated (an exactly saturated state comes back 1e-6 K low)
        double T;
        thmath_(&p, &c.hOut, &c.wOut, &T);
        EXPECT_LE(c.wOut, Ws(kAtm, T + 2e-6));
        EXPECT_GT(c.Q, 0.0);
    }
}

TEST_F(WetCoilTest, SaturatedExitKeepsTheHeatRemovalOfTheEstimate)
{
    double p = kAtm, m = 0.2, Tin = 303.15, win = 0.015, Tw = 283.15;
    double Tout = 293.15, wout = 0.0155;  // above saturation at 20 degC
    int liquid = 203;
    H(p, Tin, win);  // defines the liquid of the library
    double TC = Tw - 273.15, p0 = 611.0, T0 = 0.01;
    const double hl = tfhpti_(&p, &TC, &liquid) - tfhpti_(&p0, &T0, &liquid);
    auto removal = [&](double T, double w) {
        return H(p, Tin, win) * m - (1 + w) * m / (1 + win) * H(p, T, w) - (win - w) * m / (1 + win) * hl;
    };
    const double q0 = removal(Tout, wout);
    thmacoilexit_(&p, &m, &Tin, &win, &Tw, &Tout, &wout);
    EXPECT_NEAR(wout, Ws(p, Tout), 1e-14);
    EXPECT_NEAR(removal(Tout, wout), q0, 1e-9 * std::fabs(q0));
    EXPECT_GT(Tout, 293.15);  // condensing releases heat
}

TEST_F(WetCoilTest, SaturatedExitWithoutFlowIsTheSaturatedEstimate)
{
    double p = kAtm, m = 0.0, Tin = 303.15, win = 0.015, Tw = 283.15;
    double Tout = 293.15, wout = 0.0155;
    thmacoilexit_(&p, &m, &Tin, &win, &Tw, &Tout, &wout);
    EXPECT_EQ(Tout, 293.15);
    // saturated at 20 degC: IF97 ps = 2339.2 Pa, w = 0.621945 ps / (p - ps) = 0.014700
    EXPECT_NEAR(wout, 0.014700, 0.0001);
}

// With no exchange coefficient (an imposed h of 0, or a negative one limited to 0) and Lf = 0
// nothing is exchanged: the fins conduct nothing, Q = 0, the air leaves as it came.
TEST_F(WetCoilTest, NoCoefficientOnFinsWithLfZeroExchangesNothing)
{
    for (double win : {0.005, 0.015}) {  // dry and wet wall at 10 degC
        for (double hImposed : {0.0, -5.0}) {
            SCOPED_TRACE(::testing::Message() << win << " " << hImposed);
            Coil c;
            c.Lf = 0.0;
            c.win = win;
            c.hImposed = hImposed;
            c.Run();
            EXPECT_EQ(c.hc, 0.0);
            EXPECT_EQ(c.fin, 1.0);
            EXPECT_EQ(c.Q, 0.0);
            EXPECT_EQ(c.cond, 0.0);
            EXPECT_EQ(c.wOut, win);
            EXPECT_DOUBLE_EQ(c.hOut, H(kAtm, c.Tin, win));

            double Tin = 303.15, p = kAtm, G = 4.0, Tw = 283.15, A = 2.0, D = 0.005, aFlow = 0.05, Lf = 0.0,
                   share = 80.0, k = 1, NuImposed = 0, h = hImposed, x = win;
            double m, u, hc, Q, Tout, wout, RH, ws, cond, condFlow, fin;
            int warned = 0, selector = 6;
            thmacoilg_(&Tin, &p, &x, &G, &Tw, &A, &D, &aFlow, &Lf, &share, &k, &NuImposed, &h, &selector, &m, &u, &hc,
                       &Q, &Tout, &wout, &RH, &ws, &cond, &condFlow, &fin, &warned);
            EXPECT_EQ(m, 0.2);
            EXPECT_EQ(Q, 0.0);
            EXPECT_EQ(fin, 1.0);
            EXPECT_NEAR(Tout, Tin, 1e-9);
            EXPECT_EQ(wout, win);
        }
    }
}

TEST_F(WetCoilTest, EntriesAndTheirRefusals)
{
    double Tin = 303.15, p = kAtm, win = 0.015, G = 4.0, Tw = 283.15, A = 0.5, D = 0.005, aFlow = 0.05, Lf = -1,
           share = 0, k = 1, NuImposed = 0, hImposed = 50;
    double m, u, hc, Q, Tout, wout, RH, ws, cond, condFlow, fin;
    int warned = 0;
    int selector = 6;
    thmacoilg_(&Tin, &p, &win, &G, &Tw, &A, &D, &aFlow, &Lf, &share, &k, &NuImposed, &hImposed, &selector, &m, &u, &hc,
               &Q, &Tout, &wout, &RH, &ws, &cond, &condFlow, &fin, &warned);
    EXPECT_EQ(m, 0.2);
    EXPECT_EQ(hc, 50.0);
    EXPECT_GT(Tout, Tw);
    EXPECT_LT(Tout, Tin);
    EXPECT_GT(RH, 50.0);
    EXPECT_LE(RH, 100.0 + 1e-6);
    // without correlation data only the imposed selectors make sense
    for (int bad : {0, 1, 2, 3, 4, 7}) {
        ClearMessages();
        selector = bad;
        EXPECT_EQ(StopStatus([&] {
                      thmacoilg_(&Tin, &p, &win, &G, &Tw, &A, &D, &aFlow, &Lf, &share, &k, &NuImposed, &hImposed,
                                 &selector, &m, &u, &hc, &Q, &Tout, &wout, &RH, &ws, &cond, &condFlow, &fin, &warned);
                  }),
                  1)
            << bad;
        EXPECT_NE(Err().find("not " + std::to_string(bad)), std::string::npos);
    }
    // A selector without a correlation computes nothing: a dry wall (w_in below saturation at
    // 10 degC) exchanges with the coefficient already in h_c, 20 W/m2/K x 2 m2 x 20 K = 800 W.
    for (int none : {8, 9, -1}) {
        SCOPED_TRACE(none);
        Coil c;
        c.selector = none;
        c.win = 0.005;
        c.hc = 20.0;
        c.Nu = -7.0;
        c.j = -8.0;
        EXPECT_EQ(StopStatus([&] { EXPECT_EQ(c.Run(), 0); }), -1);
        EXPECT_DOUBLE_EQ(c.Q, 800.0);
        EXPECT_EQ(c.hc, 20.0);
        EXPECT_EQ(c.Nu, -7.0);
        EXPECT_EQ(c.j, -8.0);
        double dryWin = 0.005, dryA = 2.0;
        selector = none;
        hc = 20.0;
        EXPECT_EQ(StopStatus([&] {
                      thmacoilg_(&Tin, &p, &dryWin, &G, &Tw, &dryA, &D, &aFlow, &Lf, &share, &k, &NuImposed, &hImposed,
                                 &selector, &m, &u, &hc, &Q, &Tout, &wout, &RH, &ws, &cond, &condFlow, &fin, &warned);
                  }),
                  -1);
        EXPECT_DOUBLE_EQ(Q, 800.0);
        EXPECT_EQ(cond, 0.0);
    }
    ClearMessages();
    // the power-law entries: the law's coefficient and the clipped status
    double cmnf[4] = {0.05, 0.8, 0.33, 0.0}, Re, Pr, hOut;
    m = 0.2;
    thmacoilpow_(&Tin, &p, &win, &m, &Tw, &A, &D, &aFlow, &Lf, &share, cmnf, &u, &Re, &Pr, &hc, &Q, &hOut, &wout, &ws,
                 &cond, &condFlow, &fin);
    double rho, beta, cp, lambda, mu;
    thmarhocp_(&p, &win, &Tin, &rho, &beta, &cp);
    double TC = Tin - 273.15;
    thmatrans_(&p, &TC, &win, &mu, &lambda);
    EXPECT_DOUBLE_EQ(Re, 4.0 * D / mu);
    EXPECT_DOUBLE_EQ(hc, 0.05 * std::pow(Re, 0.8) * std::pow(Pr, 0.33) * lambda / D);
    for (int status : {-3, 0, 2}) {
        int s = status;
        EXPECT_EQ(thmacoilpowg_(&Tin, &p, &win, &G, &Tw, &A, &D, &aFlow, &Lf, &share, cmnf, &m, &u, &Re, &Pr, &hc, &Q,
                                &Tout, &wout, &RH, &ws, &cond, &condFlow, &fin, &s),
                  std::max(status, 0));
        EXPECT_EQ(s, std::max(status, 0));
    }
}

}  // namespace
