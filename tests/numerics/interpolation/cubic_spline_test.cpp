/*
 * Checks the cubic spline routines through their pointer-argument interface. splinit_ builds a
 * spline from knots, end types and extrapolation modes and returns a handle, or -1 with a message.
 * getspl, getspd and getsp2 give the value, slope and curvature at a point, and freespl releases a
 * handle. Results are compared against a reference file, central differences, closed forms and the
 * N-dimensional spline, and refusals and bad handles are checked against their exact stderr text.
 * getsp2 also reads and updates a held interval and the shared discontinuity state, which the last
 * test drives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// One spline from the reference file: a header line "case name lowerType lowerSlope upperType
// upperSlope", a line of x, a line of y, then rows of x, value, slope and curvature until a line
// "end".
struct ReferenceCase {
    std::string name;
    int lowerType = 1, upperType = 1;
    double lowerSlope = 0.0, upperSlope = 0.0;
    std::vector<double> x, y;
    struct Row {
        double x, f, d1, d2;
    };
    std::vector<Row> rows;
};

// Collects every number on the line, stopping at the first token that does not read as a number.
std::vector<double> ParseLine(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

// Lines outside a case are skipped. A file that cannot be read yields no cases, which the count
// check in the first test catches.
std::vector<ReferenceCase> LoadReference()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/cubic_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        // rfind starting at position 0 is a prefix test for "case ".
        if (line.rfind("case ", 0) != 0) continue;
        ReferenceCase c;
        std::istringstream head(line.substr(5));
        head >> c.name >> c.lowerType >> c.lowerSlope >> c.upperType >> c.upperSlope;
        std::getline(in, line);
        c.x = ParseLine(line);
        std::getline(in, line);
        c.y = ParseLine(line);
        while (std::getline(in, line) && line != "end") {
            const auto v = ParseLine(line);
            c.rows.push_back({v[0], v[1], v[2], v[3]});
        }
        cases.push_back(c);
    }
    return cases;
}

// Takes the vectors by value, so their data can be passed as non-const pointers. Both ends default
// to extrapolation mode 2, the cubic one.
int Make(std::vector<double> x, std::vector<double> y, int lowerType, double lowerSlope, int upperType,
         double upperSlope, int lowerExtrapolation = 2, int upperExtrapolation = 2)
{
    int n = static_cast<int>(x.size());
    return splinit_(&n, x.data(), y.data(), &lowerType, &lowerSlope, &upperType, &upperSlope, &lowerExtrapolation,
                    &upperExtrapolation);
}

class CubicSplineTest : public ::testing::Test {
protected:
    CurrentSystem system_;
};

TEST_F(CubicSplineTest, MatchesTheReferenceSplines)
{
    const auto cases = LoadReference();
    // Exactly four cases are expected; an empty list means the file was not read.
    ASSERT_EQ(cases.size(), 4u);
    for (const ReferenceCase& c : cases) {
        int h = Make(c.x, c.y, c.lowerType, c.lowerSlope, c.upperType, c.upperSlope);
        ASSERT_GE(h, 0) << c.name;
        // the cyclic solve iterates a fixed number of sweeps instead of solving exactly
        const double tol = c.name == "periodic" ? 1e-9 : 1e-12;
        // -2 means no interval is held yet, so getsp2 takes the interval that contains x.
        int held = -2;
        for (const auto& r : c.rows) {
            double x = r.x;
            EXPECT_NEAR(getspl(&h, &x), r.f, tol) << c.name << " x=" << x;
            // Each derivative order widens the tolerance tenfold: 1e-12 for values, 1e-11 for
            // slopes and 1e-10 for curvatures outside the periodic case.
            EXPECT_NEAR(getspd(&h, &x), r.d1, 10 * tol) << c.name << " x=" << x;
            // Curvature is skipped for the periodic case, because getsp2 stops the run on cyclic
            // data (see the last test).
            if (c.name != "periodic") {
                EXPECT_NEAR(getsp2(&h, &x, &held), r.d2, 100 * tol) << c.name << " x=" << x;
            }
        }
        for (size_t i = 0; i < c.x.size(); ++i) {
            double x = c.x[i];
            // The spline must pass through every knot to within 1e-14.
            EXPECT_NEAR(getspl(&h, &x), c.y[i], 1e-14) << c.name << " knot " << i;
        }
    }
}

TEST_F(CubicSplineTest, DerivativesMatchFiniteDifferences)
{
    // The lower end is clamped to slope 0.3 and the upper end is type 1.
    int h = Make({0.0, 0.5, 1.7, 2.0, 3.3}, {1.0, -0.5, 0.25, 2.0, 1.5}, 2, 0.3, 1, 0.0);
    int held = -2;
    for (double x : {0.1, 0.49, 1.0, 1.9, 2.7, 3.2}) {
        // Central differences with step 1e-6 carry rounding error of about 1e-16/1e-6, hence the
        // tolerances of 1e-7 for the slope and 1e-6 for the curvature.
        const double e = 1e-6;
        double lo = x - e, hi = x + e, at = x;
        EXPECT_NEAR(getspd(&h, &at), (getspl(&h, &hi) - getspl(&h, &lo)) / (2 * e), 1e-7);
        EXPECT_NEAR(getsp2(&h, &at, &held), (getspd(&h, &hi) - getspd(&h, &lo)) / (2 * e), 1e-6);
    }
}

TEST_F(CubicSplineTest, EndsLinesAndExtrapolation)
{
    // three points on a line: no curvature anywhere, the spline is the line
    int line = Make({0.0, 1.0, 3.0}, {1.0, 3.0, 7.0}, 1, 0.0, 1, 0.0);
    int held = -2;
    for (double x : {-2.0, 0.5, 2.0, 5.0}) {
        // The knots lie on y = 1 + 2x, so the value follows that line even outside the knots and
        // the curvature is 0.
        EXPECT_NEAR(getspl(&line, &x), 1.0 + 2.0 * x, 1e-14);
        EXPECT_NEAR(getsp2(&line, &x, &held), 0.0, 1e-14);
    }
    // clamped lower end takes the given slope
    int clamped = Make({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 0.0, 1.0}, 2, -4.0, 1, 0.0);
    double x0 = 0.0;
    // The slope at the lower knot equals the clamped value -4.
    EXPECT_NEAR(getspd(&clamped, &x0), -4.0, 1e-13);
    // linear extrapolation: constant slope and no curvature outside; cubic: the end cubic goes on
    int linear = Make({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 0.0, 1.0}, 1, 0.0, 1, 0.0, 1, 1);
    int cubic = Make({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 0.0, 1.0}, 1, 0.0, 1, 0.0, 2, 2);
    double a = -1.0, b = -2.0, zero = 0.0, top = 3.0, c = 4.0;
    // Under linear extrapolation the slopes at -1, -2 and the first knot are all equal.
    EXPECT_DOUBLE_EQ(getspd(&linear, &a), getspd(&linear, &b));
    EXPECT_DOUBLE_EQ(getspd(&linear, &a), getspd(&linear, &zero));
    // One unit below the first knot (y = 0) the value drops by one slope, y(-1) = 0 - y'(0).
    // Likewise one unit above the last knot, y(4) = 1 + y'(3).
    EXPECT_DOUBLE_EQ(getspl(&linear, &a), 0.0 - getspd(&linear, &zero));
    EXPECT_DOUBLE_EQ(getspl(&linear, &c), 1.0 + getspd(&linear, &top));
    EXPECT_EQ(getsp2(&linear, &a, &held), 0.0);
    EXPECT_EQ(getsp2(&linear, &c, &held), 0.0);
    // Cubic extrapolation carries the end cubic on, so the slope changes and the curvature is not
    // zero outside the knots.
    EXPECT_NE(getspd(&cubic, &a), getspd(&cubic, &b));
    EXPECT_NE(getsp2(&cubic, &c, &held), 0.0);
}

// Type 4 keeps the second derivative constant over the end interval, as code 4 of the
// N-dimensional cubic spline: a quadratic is then reproduced exactly (closed form), and on other
// data the curve is the N-dimensional spline's with code 4 and cubic extrapolation at that end,
// inside and beyond the ends. With linear extrapolation at that end it is refused, as there.
// Type 4 was refused ("indicator must be 1, 2 or 3").
TEST_F(CubicSplineTest, ConstantEndCurvatureAsTheNdSplinesCodeFour)
{
    const std::vector<double> xs = {-1.0, 0.0, 0.5, 1.7, 2.0, 3.3};
    std::vector<double> square, wave;
    for (double x : xs) {
        // square has a constant second derivative of 4, which type 4 at both ends reproduces
        // exactly, even beyond the ends under cubic extrapolation.
        square.push_back(2.0 * x * x - x + 0.5);
        wave.push_back(std::sin(1.3 * x) + 0.2 * x);
    }
    struct Ends {
        int lower, upper;
    };
    for (const Ends e : {Ends{4, 4}, Ends{4, 1}, Ends{2, 4}}) {
        SCOPED_TRACE(testing::Message() << "types " << e.lower << ", " << e.upper);
        if (e.lower == 4 && e.upper == 4) {
            int hq = Make(xs, square, 4, 0.0, 4, 0.0);
            ASSERT_GE(hq, 0);
            int held = -2;
            for (double x : {-2.0, -0.5, 0.2, 1.0, 1.9, 2.8, 4.0}) {
                EXPECT_NEAR(getspl(&hq, &x), 2.0 * x * x - x + 0.5, 1e-12) << x;
                EXPECT_NEAR(getsp2(&hq, &x, &held), 4.0, 1e-11) << x;
            }
        }
        // The exact slope of wave at x = -1: d/dx(sin(1.3x) + 0.2x) = 1.3cos(1.3x) + 0.2.
        const double lowerSlope = 1.3 * std::cos(-1.3) + 0.2;
        int h = Make(xs, wave, e.lower, lowerSlope, e.upper, 0.0);
        ASSERT_GE(h, 0);
        // The N-dimensional spline is set up as a one-dimensional one with the same end codes and
        // boundary slopes, and with cubic extrapolation (mode 2) at both ends.
        int method = 1, dimension = 1, points = static_cast<int>(xs.size()), discontinuity = 0;
        std::vector<double> axis = xs, values = wave;
        double* axes[1] = {axis.data()};
        int codes[2] = {e.lower, e.upper}, modes[2] = {2, 2};
        double boundary[2] = {lowerSlope, 0.0};
        int nd = zyrsplinitnd(&method, &dimension, &points, axes, values.data(), codes, boundary, modes, &discontinuity);
        ASSERT_GE(nd, 0);
        for (double x : {-2.0, -0.9, -0.2, 0.3, 1.1, 1.8, 2.5, 3.3, 4.5}) {
            double at = x, ndValue = 0.0;
            // spleval returns 1 on success and writes the value to ndValue. The points run past
            // both ends.
            ASSERT_EQ(spleval(&nd, &at, &ndValue), 1);
            EXPECT_NEAR(getspl(&h, &at), ndValue, 1e-12) << x;
        }
        EXPECT_EQ(splfree(&nd), 1);
    }
    ScopedCapture capture;
    // Type 4 combined with linear extrapolation at its own end is refused at either end, and the
    // message is checked once.
    EXPECT_EQ(Make(xs, wave, 4, 0.0, 1, 0.0, 1, 2), -1);
    EXPECT_EQ(Make(xs, wave, 1, 0.0, 4, 0.0, 2, 1), -1);
    EXPECT_NE(capture.all(stderr).find("Boundary condition 'constant y\"' is not compatible with 'linear extrapolation'"),
              std::string::npos);
}

TEST_F(CubicSplineTest, DecreasingAbscissaeGiveTheSameSplineAndCyclicWraps)
{
    // Reversed input must give the identical spline, compared with EXPECT_EQ and no tolerance.
    int up = Make({0.0, 1.0, 2.5, 4.0}, {2.0, -1.0, 3.0, 0.5}, 2, 1.0, 2, -2.0);
    int down = Make({4.0, 2.5, 1.0, 0.0}, {0.5, 3.0, -1.0, 2.0}, 2, 1.0, 2, -2.0);
    for (double x : {-0.5, 0.3, 1.7, 3.9, 4.5}) EXPECT_EQ(getspl(&up, &x), getspl(&down, &x));

    // Cyclic lower type 3 with y equal at both ends, accepted with upper type 99. The period is 4
    // - 0 = 4.
    int cyc = Make({0.0, 1.0, 2.0, 4.0}, {1.0, 2.0, 0.0, 1.0}, 3, 0.0, 99, 0.0);
    ASSERT_GE(cyc, 0);
    for (double x : {0.0, 0.7, 3.1}) {
        // Shifting x by +4 or -8 (one and two periods) must leave the value unchanged.
        double shifted = x + 4.0, back = x - 8.0, at = x;
        EXPECT_NEAR(getspl(&cyc, &shifted), getspl(&cyc, &at), 1e-14);
        EXPECT_NEAR(getspl(&cyc, &back), getspl(&cyc, &at), 1e-14);
    }
    // slope continuity across the period's end
    double lo = 1e-9, hi = 4.0 - 1e-9;
    // Within 1e-9 of both ends of the period, the slopes must agree to 1e-6.
    EXPECT_NEAR(getspd(&cyc, &lo), getspd(&cyc, &hi), 1e-6);
}

TEST_F(CubicSplineTest, CreationRefusals)
{
    struct Refusal {
        std::vector<double> x, y;
        int lowerType, upperType;
        const char* text;
    };
    // Each entry breaks one rule: only two points, a repeated x (items 2 and 3 are both 1), lower
    // types 0 and 5, a cyclic end with y of 0 and 2, and upper type 3 without a cyclic lower end.
    const Refusal refusals[] = {
        {{0, 1}, {0, 1}, 1, 1, "\n\nFor cubic splines there must be at least 3 data points.\n\n"},
        {{0, 1, 1, 2},
         {0, 1, 2, 3},
         1,
         1,
         "\n\nFor cubic splines the x-values must be strictly monotonic (see items 2 and 3 which values are 1 and "
         "1).\n\n"},
        {{0, 1, 2},
         {0, 1, 2},
         0,
         1,
         "\n\nFor cubic splines the left-hand data out of range indicator must be 1, 2, 3 or 4.\n\n"},
        {{0, 1, 2},
         {0, 1, 2},
         5,
         1,
         "\n\nFor cubic splines the left-hand data out of range indicator must be 1, 2, 3 or 4.\n\n"},
        {{0, 1, 2}, {0, 1, 2}, 3, 1, "\n\nFor cyclic cubic splines the first and last y-values must be the same.\n\n"},
        {{0, 1, 2},
         {0, 1, 2},
         1,
         3,
         "\n\nFor cubic splines the right-hand data is inconsistent with the left-hand indicator.\n\n"},
    };
    for (const Refusal& r : refusals) {
        ScopedCapture capture;
        EXPECT_EQ(Make(r.x, r.y, r.lowerType, 0.0, r.upperType, 0.0), -1);
        EXPECT_EQ(capture.all(stderr), r.text);
    }
    // Refused creations leave no entry in the table.
    EXPECT_EQ(GetCubicSplineCount(), 0);
}

TEST_F(CubicSplineTest, HandlesFreedAndNeverCreatedStopTheRun)
{
    int a = Make({0, 1, 2}, {0, 1, 0}, 1, 0, 1, 0);
    int b = Make({0, 1, 2}, {0, 2, 0}, 1, 0, 1, 0);
    int c = Make({0, 1, 2}, {0, 3, 0}, 1, 0, 1, 0);
    // Handles are handed out in creation order, starting from 0.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    freespl(&b);  // a lower handle: stays in the table, marked
    EXPECT_EQ(GetCubicSplineCount(), 3);
    double x = 1.0;
    int held = -2;
    {
        ScopedCapture capture;
        EXPECT_THROW(getspl(&b, &x), SimulationExit);
        EXPECT_EQ(
            capture.all(stderr),
            "\n\nCall to getspl with invalid index 1\nThis cubic spline has been freed.\nTerminating program.\n\n");
        capture.clear();
        int never = 7;
        // An index that was never handed out stops the run with its own message.
        EXPECT_THROW(getspd(&never, &x), SimulationExit);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nCall to getspd with invalid index 7\nNo cubic spline with this index has "
                  "been created.\nTerminating program.\n\n");
        capture.clear();
        int negative = -1;
        // A negative index also stops the run; its text is not checked.
        EXPECT_THROW(getsp2(&negative, &x, &held), SimulationExit);
        capture.clear();
        // Freeing a handle twice, or freeing an unknown index, only warns and does not stop the
        // run.
        freespl(&b);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nWarning.\n\nCall to freespl with index 1\nThis cubic spline has already "
                  "been freed.\nNon-fatal error.\n\n");
        capture.clear();
        freespl(&never);
        EXPECT_EQ(capture.all(stderr),
                  "\n\nWarning.\n\nCall to freespl with invalid index 7\nNo cubic spline with "
                  "this index has been created.\nNon-fatal error.\n\n");
    }
    EXPECT_EQ(Make({0, 1, 2}, {0, 4, 0}, 1, 0, 1, 0), 3);  // the freed lower handle is not reused
    int top = 3;
    freespl(&top);  // the highest one: the table shrinks and hands it out again
    EXPECT_EQ(GetCubicSplineCount(), 3);
    // After the table shrinks back to three entries, handle 3 is handed out again.
    EXPECT_EQ(Make({0, 1, 2}, {0, 5, 0}, 1, 0, 1, 0), 3);
    // Spline c passes through its middle knot (1, 3), and the frees leave it untouched.
    EXPECT_EQ(getspl(&c, &x), 3.0);
    // the end of the run empties the table
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetCubicSplineCount(), 0);
    // Captures the stop message of the cleared handle.
    ScopedCapture capture;
    EXPECT_THROW(getspl(&a, &x), SimulationExit);
}

TEST_F(CubicSplineTest, CurvatureKeepsTheHeldIntervalUnderTheLock)
{
    // Natural ends, so the curvature is 0 at the first knot and linear within each interval.
    int h = Make({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 0.0, 2.0}, 1, 0.0, 1, 0.0);
    // The discontinuity state is shared with getsp2. Its mode decides whether the held interval is
    // kept, and resultState changes from 2 to 3 below when a locked call lands outside the held
    // interval.
    DisconState* d = system_->discon;
    int held = -2;
    double x = 0.5;
    // Mode 0 finds x = 0.5 in interval 0 and records it in held.
    d->mode = 0;
    const double inFirst = getsp2(&h, &x, &held);
    EXPECT_EQ(held, 0);
    // In mode 2, x = 1.5 lies in interval 1, yet held stays 0 and resultState moves from 2 to 3.
    d->mode = 2;
    d->resultState = 2;
    double crossed = 1.5;
    const double locked = getsp2(&h, &crossed, &held);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(d->resultState, 3);
    // the held interval's linear curvature continued beyond its end: M(x) = x M_1 on interval 0
    // (M_0 = 0 at the natural end)
    double one = 1.0;
    int probe = 0;
    d->mode = 0;
    // probe in mode 0 gives the curvature at the knot x = 1, M_1.
    const double m1 = getsp2(&h, &one, &probe);
    // The locked value at 1.5 is 1.5 M_1, and the in-interval value at 0.5 is 0.5 M_1.
    EXPECT_NEAR(locked, 1.5 * m1, 1e-14);
    EXPECT_NEAR(inFirst, 0.5 * m1, 1e-14);
    d->mode = 1;
    d->resultState = 2;
    getsp2(&h, &crossed, &held);
    EXPECT_EQ(d->resultState, 2);  // mode 1 keeps the branch silently
    d->mode = 0;
    // Back in mode 0, the held interval follows x into interval 1.
    getsp2(&h, &crossed, &held);
    EXPECT_EQ(held, 1);
    // a locked call with nothing held takes the interval found
    int fresh = -2;
    d->mode = 2;
    d->resultState = 2;
    getsp2(&h, &crossed, &fresh);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(d->resultState, 2);

    // A cyclic spline (type 3, y of 1 at both ends) is built only to show that getsp2 refuses it
    // and stops the run.
    int cyc = Make({0.0, 1.0, 2.0}, {1.0, 0.0, 1.0}, 3, 0.0, 1, 0.0);
    ScopedCapture capture;
    EXPECT_THROW(getsp2(&cyc, &x, &held), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "\n\nCall to getsp2 for cyclic data.\nThis is not supported.\nTerminating program.\n\n");
}

}  // namespace
