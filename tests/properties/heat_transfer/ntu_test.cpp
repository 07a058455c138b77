// Effectiveness-NTU relations: parallel and counter flow against an integration of the two-stream
// equations (tools/make_ntu_reference.py), the closed-form limits, the problem reduction, the
// user expressions and the clipping of the result.
#include "properties/heat_transfer/ntu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "tests/properties/support/property_fixture.h"

namespace {

using zyr::test::PropertyTest;

class NtuTest : public PropertyTest {
public:
    // Effectiveness of problem 0 through thntueps_; its result in *status.
    static double Eps(int config, double ntu, double cr, int* status = nullptr, double factor = 1.0, int report = 0,
                      int handle = -1, double x1 = 0.0, double x2 = 0.0, double x0 = 0.0, double ta = 0.0,
                      double ca = 1.0, double tb = 0.0, double cb = 1.0, int problem = 0)
    {
        double eps = -9.0;
        const int s =
            thntueps_(&problem, &config, &ntu, &cr, &x1, &ta, &ca, &x2, &tb, &cb, &x0, &factor, &handle, &report, &eps);
        if (status) *status = s;
        return eps;
    }
};

TEST_F(NtuTest, ParallelAndCounterFlowMatchTheTwoStreamEquations)
{
    std::ifstream in(ZYR_TEST_DIR "/heat_transfer/reference/ntu_two_stream.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int config;
        double ntu, cr, expected;
        char c;
        s >> config >> c >> ntu >> c >> cr >> c >> expected;
        EXPECT_NEAR(Eps(config, ntu, cr), expected, 1e-6) << line;
        ++rows;
    }
    EXPECT_GT(rows, 50);
}

TEST_F(NtuTest, ClosedFormsAtTheirLimits)
{
    EXPECT_DOUBLE_EQ(Eps(1, 1.0, 1.0), 0.5);  // counter flow, balanced streams: NTU/(1+NTU)
    EXPECT_NEAR(Eps(5, 10.0, 0.1), 0.9516, 5e-5);
    EXPECT_DOUBLE_EQ(Eps(5, 2.0, 1.0), Eps(4, 2.0, 1.0));  // mixed-stream relations agree at Cr = 1
    // one stream of unbounded capacity: every configuration reduces to 1 - exp(-NTU)
    for (int config = 1; config <= 6; ++config) {
        EXPECT_NEAR(Eps(config, 1.5, 0.0), 1.0 - std::exp(-1.5), 1e-15) << config;
        EXPECT_NEAR(Eps(config, 1.5, 1e-7), 1.0 - std::exp(-1.5), 1e-15) << config;
    }
    EXPECT_NEAR(Eps(6, 1.5, 0.7), 1.0 - std::exp(-1.5), 1e-15);
    // problems 1 and 2 ignore the configuration, even an unknown one
    int status = 0;
    EXPECT_NEAR(Eps(99, 0.8, 0.5, &status, 1.0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 2), 1.0 - std::exp(-0.8), 1e-15);
    EXPECT_EQ(status, 1);
    // unmixed cross flow lies between counter and parallel flow
    EXPECT_LT(Eps(3, 2.0, 0.5), Eps(1, 2.0, 0.5));
    EXPECT_GT(Eps(3, 2.0, 0.5), Eps(2, 2.0, 0.5));
}

TEST_F(NtuTest, UnboundedNtuGivesTheLimitOfEachRelation)
{
    const double inf = std::numeric_limits<double>::infinity();
    // lim NTU -> inf of each closed form, worked by hand
    struct Case {
        int config;
        double cr, expected;
    } cases[] = {
        {1, 1.0, 1.0},                                 // counter flow, balanced: NTU/(1+NTU) -> 1
        {1, 0.5, 1.0},                                 // counter flow, unbalanced
        {2, 1.0, 0.5},                                 // parallel flow: 1/(1+Cr)
        {3, 1.0, 1.0},                                 // unmixed cross flow
        {4, 1.0, 1.0 - std::exp(-1.0)},                // Cmin mixed: 1 - exp(-1/Cr)
        {5, 1.0, 1.0 - std::exp(-1.0)},                // Cmax mixed: (1 - exp(-Cr))/Cr
        {6, 1.0, 1.0},                                 // single stream
    };
    for (const Case& c : cases) {
        int status = 0;
        const double eps = Eps(c.config, inf, c.cr, &status);
        EXPECT_NEAR(eps, c.expected, 1e-15) << c.config << " Cr " << c.cr;
        EXPECT_EQ(status, 1) << c.config << " Cr " << c.cr;
    }
}

// Counter flow with a caller's capacity ratio above 1: the exponential of NTU (Cr - 1) overflowed
// past 709.8 and the clamp passed the NaN on with status 2. References from mpmath at 40 digits
// of (1 - exp(-NTU (1 - Cr))) / (1 - Cr exp(-NTU (1 - Cr))), whose limit is 1/Cr.
TEST_F(NtuTest, CounterFlowAboveCapacityRatioOneStaysFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double ntu, cr, expected;
    } cases[] = {
        {2.0, 1.5, 0.55835092287577003262}, {0.5, 3.0, 0.24015638520368042406}, {700.0, 2.0, 0.5},
        {1000.0, 2.0, 0.5},                 {1e6, 1.001, 0.999000999000999001}, {inf, 4.0, 0.25},
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_NEAR(Eps(1, c.ntu, c.cr, &status), c.expected, 1e-14) << c.ntu << " Cr " << c.cr;
        EXPECT_EQ(status, 1) << c.ntu << " Cr " << c.cr;
    }
    // An effectiveness that is not a number (a NaN NTU) is a failure with a message, not a value.
    ClearMessages();
    int status = 0;
    EXPECT_EQ(Eps(1, std::nan(""), 0.5, &status), 0.0);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Err().find("thermal effectiveness cannot be computed"), std::string::npos) << Err();
}

TEST_F(NtuTest, ProblemReduction)
{
    struct Case {
        int problem;
        double ca, cb, cmin, cr, ntu;
    } cases[] = {
        {0, 200.0, 100.0, 100.0, 0.5, 1.0 / 0.01 / 100.0},
        {0, 0.0, 0.0, 0.0, 1.0, 1e6},
        {1, 200.0, 100.0, 100.0, 0.0, 1.0},
        {2, 200.0, 100.0, 200.0, 0.0, 0.5},
    };
    for (const Case& c : cases) {
        int problem = c.problem;
        double ta = 20.0, ca = c.ca, ra = 0.004, tb = 80.0, cb = c.cb, rw = 0.001, rb = 0.005;
        double ntu = -1, cmin = -1, cr = -1, q = -1;
        EXPECT_EQ(thntuparam_(&problem, &ta, &ca, &ra, &tb, &cb, &rw, &rb, &ntu, &cmin, &cr, &q), 1);
        EXPECT_DOUBLE_EQ(cmin, c.cmin);
        EXPECT_DOUBLE_EQ(cr, c.cr);
        EXPECT_DOUBLE_EQ(ntu, c.ntu);
        EXPECT_DOUBLE_EQ(q, 60.0 * c.cmin);
        // an absent resistance leaves NTU alone
        ntu = -1;
        EXPECT_EQ(thntuparam_(&problem, &ta, &ca, nullptr, &tb, &cb, &rw, &rb, &ntu, &cmin, &cr, &q), 1);
        EXPECT_EQ(ntu, -1.0);
    }
    int problem = 3;
    double t = 0, c = 1, r = 1, ntu = -1, cmin = -1, cr = -1, q = -1;
    EXPECT_EQ(thntuparam_(&problem, &t, &c, &r, &t, &c, &r, &r, &ntu, &cmin, &cr, &q), -1);
    EXPECT_EQ(Err(), "Unknown identifier for NTU problem. Please use of the predefined identifiers in NTU_public.h.\n");
    EXPECT_EQ(ntu + cmin + cr + q, -4.0);
}

// A capacity rate that is not a number, in either stream of two finite streams and in either
// order: Cmin, Cr, NTU and qmax are NaN (a NaN in C_b gave Cmin 5, Cr 1, NTU 1, qmax 300), the
// effectiveness built on them is refused, and the side effectiveness and the user side
// configurations see the NaN as well.
TEST_F(NtuTest, ANaNCapacityInEitherStreamGivesNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int side = 0; side < 2; ++side)
        for (double other : {5.0, 0.0, -5.0, 1e12, HUGE_VAL}) {
            int problem = 0;
            double ta = 20.0, tb = 80.0, ra = 0.1, rw = 0.05, rb = 0.05;
            double ca = side == 0 ? nan : other, cb = side == 0 ? other : nan;
            double ntu = -1, cmin = -1, cr = -1, q = -1;
            EXPECT_EQ(thntuparam_(&problem, &ta, &ca, &ra, &tb, &cb, &rw, &rb, &ntu, &cmin, &cr, &q), 1);
            EXPECT_TRUE(std::isnan(cmin)) << side << " " << other;
            EXPECT_TRUE(std::isnan(cr)) << side << " " << other;
            EXPECT_TRUE(std::isnan(ntu)) << side << " " << other;
            EXPECT_TRUE(std::isnan(q)) << side << " " << other;
            for (int config = 1; config <= 6; ++config) {
                int status = 0;
                EXPECT_EQ(Eps(config, ntu, cr, &status), 0.0) << config;
                EXPECT_EQ(status, -1) << config;
            }
            double eps = 0.8, ea = -1, eb = -1;
            EXPECT_EQ(thntusideeps_(&ca, &cb, &eps, &ea, &eb), 1);
            EXPECT_TRUE(std::isnan(ea)) << side << " " << other;
            EXPECT_TRUE(std::isnan(eb)) << side << " " << other;
        }
    const int h = Expression("u/10+v", {"u", "v"});
    ASSERT_GE(h, 0);
    for (int config = 22; config <= 24; ++config)
        for (int side = 0; side < 2; ++side)
            for (double ta : {20.0, 80.0}) {
                ClearMessages();
                int status = 0;
                const double ca = side == 0 ? nan : 1.0, cb = side == 0 ? 0.5 : nan;
                EXPECT_EQ(Eps(config, 1.0, 0.5, &status, 1.0, 0, h, 2.0, 0.1, 0.0, ta, ca, 50.0, cb), 0.0)
                    << config << " " << side << " " << ta;
                EXPECT_EQ(status, -1) << config << " " << side << " " << ta;
            }
}

TEST_F(NtuTest, ClippingAndItsMessages)
{
    int status = 0;
    // counter flow of effectiveness 0.7 doubled
    const double ntu = -std::log(0.3);
    EXPECT_NEAR(Eps(1, ntu, 0.0), 0.7, 1e-15);
    EXPECT_EQ(Eps(1, ntu, 0.0, &status, 2.0, 0), 1.0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Eps(1, ntu, 0.0, &status, 2.0, 1), 1.0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Err(),
              "\nAt t=0 the thermal effectiveness value (1.400000) is not in range [0-1].\n"
              "\nThe thermal effectiveness is therefore saturated at 1.000000.\n");
    ClearMessages();
    EXPECT_EQ(Eps(1, ntu, 0.0, &status, -1.0, 1), 0.0);
    EXPECT_EQ(status, 2);
    // the variant without factor never reports
    int problem = 0, config = 1, handle = -1;
    double n = 50.0, cr = 0.5, zero = 0.0, one = 1.0, eps = -1;
    EXPECT_EQ(thntueps2_(&problem, &config, &n, &cr, &zero, &zero, &one, &zero, &zero, &one, &zero, &handle, &eps), 1);
    EXPECT_LE(eps, 1.0);
    config = 7;
    EXPECT_EQ(thntueps2_(&problem, &config, &n, &cr, &zero, &zero, &one, &zero, &zero, &one, &zero, &handle, &eps), -1);
}

TEST_F(NtuTest, UnknownConfigurationsAreRefused)
{
    for (int config : {0, 7, 10, 13, 20, 25}) {
        ClearMessages();
        int status = 0;
        EXPECT_EQ(Eps(config, 1.0, 0.5, &status), 0.0);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(Err(), "Unknown identifier of efficiency expression (" + std::to_string(config) + ").\n");
    }
}

TEST_F(NtuTest, UserExpressions)
{
    const int h = Expression("u/10+v", {"u", "v"});
    ASSERT_GE(h, 0);
    int status = 0;
    // 11: (NTU, Cr); 12: (x0, Cr); 21: (x1, x2)
    EXPECT_DOUBLE_EQ(Eps(11, 3.0, 0.25, &status, 1.0, 0, h), 0.55);
    EXPECT_DOUBLE_EQ(Eps(12, 3.0, 0.25, &status, 1.0, 0, h, 0.0, 0.0, 4.0), 0.65);
    EXPECT_DOUBLE_EQ(Eps(21, 3.0, 0.25, &status, 1.0, 0, h, 2.0, 0.1), 0.3);
    // 22 to 24: temperature effectiveness of one side, E(x1, x2) C_side / Cmin; E = 0.3 here
    struct Side {
        int config;
        double ta, tb, expected;
    } sides[] = {{22, 80.0, 20.0, 0.3 * 1.0 / 0.5},
                 {22, 20.0, 80.0, 0.3},
                 {22, 50.0, 50.0, 0.6},
                 {23, 20.0, 80.0, 0.6},
                 {24, 80.0, 20.0, 0.3}};
    for (const Side& s : sides) {
        EXPECT_DOUBLE_EQ(Eps(s.config, 1.0, 0.5, &status, 1.0, 0, h, 2.0, 0.1, 0.0, s.ta, 1.0, s.tb, 0.5), s.expected)
            << s.config << " " << s.ta;
        EXPECT_EQ(status, 1);
    }
    // a vanishing capacity: 1 without evaluating anything
    EXPECT_EQ(Eps(23, 1.0, 0.5, &status, 1.0, 0, -5, 2.0, 0.1, 0.0, 20.0, 0.0, 80.0, 0.5), 1.0);
    // an expression that cannot be evaluated: -1 and effectiveness 0
    ClearMessages();
    EXPECT_EQ(Eps(11, 3.0, 0.25, &status, 1.0, 0, 777), 0.0);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Err().find("invalid index 777"), std::string::npos);
}

TEST_F(NtuTest, SideEffectiveness)
{
    double ca = 100.0, cb = 400.0, eps = 0.8, ea = -1, eb = -1;
    EXPECT_EQ(thntusideeps_(&ca, &cb, &eps, &ea, &eb), 1);
    EXPECT_DOUBLE_EQ(ea, 0.8);
    EXPECT_DOUBLE_EQ(eb, 0.2);
    ca = 0.0;
    thntusideeps_(&ca, &cb, &eps, &ea, &eb);
    EXPECT_DOUBLE_EQ(ea, 0.8);
    EXPECT_DOUBLE_EQ(eb, 0.0);
}

}  // namespace
