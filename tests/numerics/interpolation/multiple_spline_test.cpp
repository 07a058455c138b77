// Multiple 1-D and 3-D splines: level sorting, creation checks, interpolation and
// extrapolation in y and z, derivatives, release and handle reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/interpolation/multiple_spline.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/numerics/support/periodic_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Member j of a family is z_j(x) = a_j + b_j x on its own abscissas.
struct Family {
    std::vector<int> counts;
    std::vector<double> x, levels, z;
    void Add(double level, std::vector<double> xs, double a, double b)
    {
        counts.push_back(static_cast<int>(xs.size()));
        levels.push_back(level);
        for (double v : xs) {
            x.push_back(v);
            z.push_back(a + b * v);
        }
    }
};

class MultipleSplineTest : public ::testing::Test {
protected:
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;

    int Create(const Family& f, int top = 2, int bottom = 2, int left = 1, int right = 1, int type = 0)
    {
        const int ny = static_cast<int>(f.levels.size());
        const int cond = 1;
        const double slope = 0.0;
        return CreateMultiSplineSpace(&ny, f.counts.data(), f.x.data(), f.levels.data(), f.z.data(), &top, &bottom,
                                      &cond, &slope, &cond, &slope, &left, &right, &type);
    }
    double Value(int h, double x, double y, int sw = 0) { return getmspl_(&h, &x, &y, &sw); }
    double Dx(int h, double x, double y, int sw = 0) { return getmspdx_(&h, &x, &y, &sw); }
    double Dy(int h, double x, double y, int sw = 0) { return getmspdy_(&h, &x, &y, &sw); }
};

TEST_F(MultipleSplineTest, LevelsAreSortedWithTheirMembers)
{
    Family f;
    f.Add(3.0, {0, 1}, 30, 0);  // A
    f.Add(1.0, {0, 2}, 10, 0);  // B
    f.Add(2.0, {0, 3}, 20, 0);  // C
    const int h = Create(f);
    ASSERT_GE(h, 0);
    int count = 0;
    const double* levels = nullptr;
    const int* members = nullptr;
    ASSERT_TRUE(zyr::numerics::GetMultiSplineLevels(h, &count, &levels, &members));
    EXPECT_EQ(std::vector<double>(levels, levels + count), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Value(h, 0.5, 1.0), 10.0);
    EXPECT_EQ(Value(h, 0.5, 2.0), 20.0);
    EXPECT_EQ(Value(h, 0.5, 3.0), 30.0);
    EXPECT_DOUBLE_EQ(Value(h, 0.5, 2.25), 22.5);
}

TEST_F(MultipleSplineTest, CreationChecksTable)
{
    auto base = [] {
        Family f;
        f.Add(0.0, {0, 1, 2}, 0, 1);
        f.Add(1.0, {0, 1, 2}, 1, 1);
        return f;
    };
    struct Case {
        Family f;
        int top, left, type;
        const char* text;
    };
    std::vector<Case> cases;
    {
        Family f;
        f.Add(0.0, {0, 1}, 0, 1);
        cases.push_back({f, 2, 1, 0, " at least 2 splines!"});
    }
    {
        Family f = base();
        f.Add(2.0, {5}, 0, 0);
        f.x.push_back(std::nan(""));  // never read: the point-count check comes first
        cases.push_back({f, 2, 1, 0, "This is not the case for the spline # 3"});
    }
    {
        Family f = base();
        f.Add(2.0, {0, 1, 2, 3}, 0, 1);
        f.x[2 * 3 + 2] = NAN;
        cases.push_back({f, 2, 1, 0, "the 3th x-value of the spline # 3 is NaN of Inf."});
    }
    {
        Family f = base();
        f.levels[1] = INFINITY;
        cases.push_back({f, 2, 1, 0, "the 2th y-value is NaN of Inf."});
    }
    {
        Family f = base();
        f.x[5] = 0.5;
        cases.push_back({f, 2, 1, 0, "of the spline # 2 are not strictly monotonic (see items 2 and 3"});
    }
    cases.push_back({base(), 2, 1, 2, "the spline type indicator must be 0 or 1."});
    cases.push_back({base(), 2, 4, 0, "the left-hand data out of range indicator must be 1, 2 or 3."});
    cases.push_back({base(), 0, 1, 0, "the top data out of range indicator must be 1, 2 or 3."});
    cases.push_back({base(), 2, 3, 0, "This is not the case in the spline 1."});
    cases.push_back({base(), 3, 1, 0, "last z-values must be the same."});
    {
        Family f = base();
        f.levels[1] = 0.0;
        cases.push_back({f, 2, 1, 0, "the y-values are not strictly monotonic (see items which values are 0)"});
    }
    for (const auto& c : cases) {
        capture.clear();
        EXPECT_EQ(Create(c.f, c.top, 2, c.left, 1, c.type), -1) << c.text;
        EXPECT_NE(capture.all(stderr).find(c.text), std::string::npos) << capture.all(stderr);
    }
    // Failed creations leave nothing behind: the next one takes handle 0.
    EXPECT_EQ(Create(base()), 0);
}

TEST_F(MultipleSplineTest, ExtrapolationInYAndDerivatives)
{
    Family f;
    f.Add(0.0, {0, 1, 4}, 0, 2);  // z0 = 2x
    f.Add(2.0, {0, 3}, 1, 1);     // z1 = 1 + x
    const int hold = Create(f, 2, 2);
    EXPECT_DOUBLE_EQ(Value(hold, 1.0, -1.0), 2.0);
    EXPECT_EQ(Dy(hold, 1.0, -1.0), 0.0);
    EXPECT_DOUBLE_EQ(Value(hold, 1.0, 5.0), 2.0);
    EXPECT_DOUBLE_EQ(Value(hold, 1.0, 1.0), 2.0);
    EXPECT_DOUBLE_EQ(Dx(hold, 1.0, 1.0), 1.5);
    const int lin = Create(f, 1, 1);
    // y = -1: z = z0 + (y - 0) (z1 - z0) / 2 = 2 - 0.5 * 0 = 2 at x = 1; at x = 2: 4 - 0.5*(3-4)
    EXPECT_DOUBLE_EQ(Value(lin, 2.0, -1.0), 4.5);
    EXPECT_DOUBLE_EQ(Dy(lin, 2.0, -1.0), -0.5);
    EXPECT_DOUBLE_EQ(Dy(lin, 2.0, 7.0), -0.5);
    // Finite differences of the value in x and y inside the levels.
    for (double x : {0.5, 2.5}) {
        for (double y : {0.3, 1.7}) {
            EXPECT_NEAR((Value(lin, x + 1e-6, y) - Value(lin, x - 1e-6, y)) / 2e-6, Dx(lin, x, y), 1e-7);
            EXPECT_NEAR((Value(lin, x, y + 1e-6) - Value(lin, x, y - 1e-6)) / 2e-6, Dy(lin, x, y), 1e-7);
        }
    }
}

// Locked moves across three periodic levels 0, 180, 360 whose level parts are 0, 10, 0: from a
// free evaluation at `free` to a locked one at `locked`, the level part of the held level
// interval continued.
struct LevelCrossing {
    double free, locked, expected;
};
const LevelCrossing kThreeLevelCrossings[] = {
    {170.0, 190.0, 10.0 * 190.0 / 180.0},
    {190.0, 170.0, 10.0 + 10.0 * 10.0 / 180.0},
    {10.0, -10.0, -10.0 * 10.0 / 180.0},
    {350.0, 370.0, 10.0 - 10.0 * 190.0 / 180.0},
};

// Levels 0, 180, 360 of one period with the members x, 10 + x, x.
Family ThreePeriodicLevels()
{
    Family f;
    f.Add(0.0, {0, 1}, 0, 1);
    f.Add(180.0, {0, 1}, 10, 1);
    f.Add(360.0, {0, 1}, 0, 1);
    return f;
}

TEST_F(MultipleSplineTest, PeriodicLevelsWrap)
{
    const int h = Create(ThreePeriodicLevels(), 3, 2);
    ASSERT_GE(h, 0);
    EXPECT_DOUBLE_EQ(Value(h, 0.0, 370.0), Value(h, 0.0, 10.0));
    EXPECT_DOUBLE_EQ(Value(h, 0.0, 10.0), 10.0 * 10.0 / 180.0);
}

// Three periodic levels: the two level intervals meet at 180 and at the period's end. A locked
// evaluation continues the held level interval across the nearer of the two: in y, slope
// 10/180 on the first, -10/180 on the second (x = 0.5 adds 0.5 to every member).
TEST_F(MultipleSplineTest, LockedCrossingsOfThreePeriodicLevels)
{
    const int h = Create(ThreePeriodicLevels(), 3, 3);
    ASSERT_GE(h, 0);
    sys->firstCall = 0;
    const int free = 0, reporting = 2;
    for (const LevelCrossing& c : kThreeLevelCrossings) {
        SetDisconModeAndState(&free);
        Value(h, 0.5, c.free, 1);
        SetDisconModeAndState(&reporting);
        EXPECT_NEAR(Value(h, 0.5, c.locked, 1), 0.5 + c.expected, 1e-12) << c.free << " -> " << c.locked;
    }
    SetDisconModeAndState(&free);
}

TEST_F(MultipleSplineTest, PeriodicCheckComparesTheLowestAndHighestLevels)
{
    // Passed out of order: the period joins levels 0 and 360, not the first and last passed.
    Family f;
    f.Add(180.0, {0, 1, 2}, 10, 1);
    f.Add(0.0, {0, 1}, 0, 1);
    f.Add(360.0, {0, 1}, 0, 1);
    const int h = Create(f, 3, 2);
    ASSERT_GE(h, 0) << capture.all(stderr);
    EXPECT_DOUBLE_EQ(Value(h, 1.0, 370.0), Value(h, 1.0, 10.0));
    Family g;
    g.Add(0.0, {0, 1}, 0, 1);
    g.Add(360.0, {0, 1}, 5, 1);
    g.Add(180.0, {0, 1}, 0, 1);  // last passed equals the first, but 360 does not
    capture.clear();
    EXPECT_EQ(Create(g, 3, 2), -1);
    EXPECT_NE(capture.all(stderr).find("last z-values must be the same."), std::string::npos);
}

TEST_F(MultipleSplineTest, LockedEvaluationKeepsTheLevelIntervalAndReports)
{
    Family f;
    f.Add(0.0, {0, 1}, 0, 0);
    f.Add(1.0, {0, 1}, 1, 0);
    f.Add(2.0, {0, 1}, 4, 0);
    const int h = Create(f);
    sys->firstCall = 0;
    const int free = 0, reporting = 2;
    SetDisconModeAndState(&free);
    EXPECT_DOUBLE_EQ(Value(h, 0.5, 0.5, 1), 0.5);
    SetDisconModeAndState(&reporting);
    EXPECT_DOUBLE_EQ(Value(h, 0.5, 1.5, 1), 1.5);  // continues level interval 0
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetDisconModeAndState(&free);
    EXPECT_DOUBLE_EQ(Value(h, 0.5, 1.5, 1), 2.5);
}

TEST_F(MultipleSplineTest, ReleaseReuseAndInvalidHandles)
{
    Family f;
    f.Add(0.0, {0, 1}, 0, 1);
    f.Add(1.0, {0, 1}, 1, 1);
    const int h = Create(f);
    EXPECT_EQ(msplfree_(&h), 1);
    EXPECT_EQ(msplfree_(&h), 1);  // released again: nothing more to do
    EXPECT_THROW(Value(h, 0.0, 0.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("This multiple spline has been freed."), std::string::npos);
    EXPECT_EQ(Create(f), h);  // the released slot is reused
    const int bad = 42;
    EXPECT_EQ(msplfree_(&bad), 0);
    EXPECT_THROW(Value(bad, 0.0, 0.0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("Call to getmspl_ with invalid index 42"), std::string::npos);
}

TEST_F(MultipleSplineTest, CubicMembers)
{
    // Members z_j(x) = (j + 1) x^2 sampled densely enough that natural cubics follow them
    // closely inside; the family is linear in y.
    Family f;
    std::vector<double> xs;
    for (int i = 0; i <= 20; ++i) xs.push_back(0.1 * i);
    for (int j = 0; j < 2; ++j) {
        f.counts.push_back(static_cast<int>(xs.size()));
        f.levels.push_back(j);
        for (double v : xs) {
            f.x.push_back(v);
            f.z.push_back((j + 1) * v * v);
        }
    }
    const int h = Create(f, 2, 2, 1, 1, 1);
    ASSERT_GE(h, 0) << capture.all(stderr);
    // At the knots the members reproduce their data exactly; between levels, linear in y.
    EXPECT_NEAR(Value(h, 1.0, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(Value(h, 1.0, 0.25), 1.25, 1e-12);
    EXPECT_NEAR(Value(h, 1.05, 0.5), 1.5 * 1.05 * 1.05, 1e-4);
    EXPECT_NEAR(Dx(h, 1.05, 0.5), 1.5 * 2 * 1.05, 1e-3);
    EXPECT_NEAR(Dy(h, 1.0, 0.5), 1.0, 1e-12);
    EXPECT_NEAR((Value(h, 1.05 + 1e-6, 0.5) - Value(h, 1.05 - 1e-6, 0.5)) / 2e-6, Dx(h, 1.05, 0.5), 1e-6);
    EXPECT_EQ(msplfree_(&h), 1);

    // A cubic member needs 3 points: the family fails and releases what it made.
    Family g;
    g.Add(0.0, {0, 1, 2}, 0, 1);
    g.Add(1.0, {0, 1}, 1, 1);
    capture.clear();
    EXPECT_EQ(Create(g, 2, 2, 1, 1, 1), -1);
    EXPECT_NE(capture.all(stderr).find("Error in multiple spline structure initialisation."), std::string::npos);
}

// Multiple 3-D splines: w = x + 10 y + 100 z sampled on two members per y-level.
class Multiple3dTest : public MultipleSplineTest {
protected:
    int Create3d(const std::vector<double>& zLevels, int top = 2, int bottom = 2)
    {
        std::vector<int> counts, members;
        std::vector<double> x, y, w;
        for (double z : zLevels) {
            members.push_back(2);
            for (double yl : {0.0, 1.0}) {
                counts.push_back(3);
                y.push_back(yl);
                for (double xv : {0.0, 1.0, 2.0}) {
                    x.push_back(xv);
                    w.push_back(xv + 10 * yl + 100 * z);
                }
            }
        }
        const int nz = static_cast<int>(zLevels.size());
        const int cond = 1, left = 1, right = 1, type = 0, unused = 0;
        const double slope = 0.0;
        return CreateMultiSpline3dSpace(&nz, &unused, counts.data(), members.data(), x.data(), y.data(), zLevels.data(),
                                        w.data(), &top, &bottom, &cond, &slope, &cond, &slope, &left, &right, &type);
    }
    // Periodic z-levels with w = x + c_k on level k, two members per level: the indicators apply
    // to the y-levels too, so w does not depend on y.
    int CreatePeriodicLevels(const std::vector<double>& zLevels, const std::vector<double>& zParts)
    {
        std::vector<int> counts, members;
        std::vector<double> x, y, w;
        for (double c : zParts) {
            members.push_back(2);
            for (double yl : {0.0, 1.0}) {
                counts.push_back(2);
                y.push_back(yl);
                for (double xv : {0.0, 1.0}) {
                    x.push_back(xv);
                    w.push_back(xv + c);
                }
            }
        }
        const int nz = static_cast<int>(zLevels.size()), cond = 1, periodic = 3, linear = 1, type = 0, unused = 0;
        const double slope = 0.0;
        return CreateMultiSpline3dSpace(&nz, &unused, counts.data(), members.data(), x.data(), y.data(),
                                        zLevels.data(), w.data(), &periodic, &periodic, &cond, &slope, &cond, &slope,
                                        &linear, &linear, &type);
    }
    double W(int h, double x, double y, double z,
             double (*f)(const int*, const double*, const double*, const double*, const int*) = getm3dspl_)
    {
        const int sw = 0;
        return f(&h, &x, &y, &z, &sw);
    }
};

TEST_F(Multiple3dTest, LevelsInterpolationAndDerivatives)
{
    EXPECT_EQ(Create3d({1, 3, 2}), -1);
    EXPECT_NE(capture.all(stderr).find("(see items 2 and 3 which values are 3 and 2)"), std::string::npos);
    const int h = Create3d({3, 2, 1});
    ASSERT_GE(h, 0);
    EXPECT_DOUBLE_EQ(W(h, 0.5, 0.5, 1.5), 0.5 + 5 + 150);
    EXPECT_DOUBLE_EQ(W(h, 0.5, 0.5, 1.5, getm3dspdx_), 1.0);
    EXPECT_DOUBLE_EQ(W(h, 0.5, 0.5, 1.5, getm3dspdy_), 10.0);
    EXPECT_DOUBLE_EQ(W(h, 0.5, 0.5, 1.5, getmspdz_), 100.0);
    // Bottom indicator 2: the lowest level's value, zero z-derivative.
    EXPECT_DOUBLE_EQ(W(h, 0.5, 0.5, 0.0), 0.5 + 5 + 100);
    EXPECT_EQ(W(h, 0.5, 0.5, 0.0, getmspdz_), 0.0);
    const int lin = Create3d({1, 2}, 1, 1);
    EXPECT_DOUBLE_EQ(W(lin, 0.5, 0.5, 0.0), 0.5 + 5);
    EXPECT_DOUBLE_EQ(W(lin, 0.5, 0.5, 0.0, getmspdz_), 100.0);
    EXPECT_EQ(m3dsplfree_(&h), 1);
    EXPECT_EQ(m3dsplfree_(&h), 1);
    EXPECT_THROW(W(h, 0, 0, 0), zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("This multiple 3d spline has been freed."), std::string::npos);
    const int bad = 9;
    EXPECT_EQ(m3dsplfree_(&bad), 0);
}

// Three periodic z-levels 0, 180, 360 with z-parts 0, 10, 0: as for the multiple spline, a
// locked evaluation continues the held z-interval across the nearer knot.
TEST_F(Multiple3dTest, LockedCrossingsOfThreePeriodicLevels)
{
    const int h = CreatePeriodicLevels({0.0, 180.0, 360.0}, {0.0, 10.0, 0.0});
    ASSERT_GE(h, 0) << capture.all(stderr);
    sys->firstCall = 0;
    const int free = 0, reporting = 2, sw = 1;
    for (const LevelCrossing& c : kThreeLevelCrossings) {
        double px = 0.5, py = 0.5, z = c.free;
        SetDisconModeAndState(&free);
        getm3dspl_(&h, &px, &py, &z, &sw);
        SetDisconModeAndState(&reporting);
        z = c.locked;
        EXPECT_NEAR(getm3dspl_(&h, &px, &py, &z, &sw), 0.5 + c.expected, 1e-12) << c.free << " -> " << c.locked;
    }
    SetDisconModeAndState(&free);
}

// Periodic level axes of 3 to 12 uneven levels, for the multiple 1-D spline (levels in y) and
// the multiple 3-D spline (levels in z), members x + c_j: held where a free evaluation left the
// level interval, a locked evaluation continues it to the copy of the level coordinate nearest
// to it (the move took the shorter way, across the seam or across interior levels, either
// direction, whole periods away). The case of the issue: levels 0, 10, 30, 360 with parts
// 0, 10, 40, 0, held in interval 0 and locked at 35, give 35.
TEST_F(Multiple3dTest, LockedPeriodicLevelMovesTakeTheShorterWay)
{
    sys->firstCall = 0;
    std::mt19937 rng(9407);
    std::uniform_real_distribution<double> gap(0.1, 10.0), part(-5.0, 5.0), unit(0.0, 1.0);
    const int free = 0, reporting = 2, sw = 1;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = trial < 2 ? 4 : 3 + trial % 10;
        const double scale = std::pow(10.0, trial % 5 - 2);
        std::vector<double> levels = {0.0}, parts = {trial < 2 ? 0.0 : part(rng)};
        for (int i = 1; i < n; ++i) {
            levels.push_back(trial < 2 ? std::vector<double>{0, 10, 30, 360}[size_t(i)] : levels.back() + gap(rng) * scale);
            parts.push_back(i == n - 1 ? parts[0] : (trial < 2 ? std::vector<double>{0, 10, 40, 0}[size_t(i)] : part(rng)));
        }
        const double period = levels.back() - levels.front();
        const bool threeD = trial % 2 == 1;
        int h = -1;
        if (threeD) {
            h = CreatePeriodicLevels(levels, parts);
        } else {
            Family f;
            for (int i = 0; i < n; ++i) f.Add(levels[size_t(i)], {0, 1}, parts[size_t(i)], 1);
            h = Create(f, 3, 3);
        }
        ASSERT_GE(h, 0) << capture.all(stderr);
        int held = static_cast<int>(rng() % static_cast<unsigned>(n - 1));
        const double shift = period * static_cast<double>(static_cast<int>(rng() % 5) - 2);
        double locked = levels.front() + unit(rng) * period + shift;
        double start = 0.0;
        if (trial < 2) {
            held = 0;
            locked = 35.0;
            start = 5.0;
        }
        const double low = levels[size_t(held)], high = levels[size_t(held) + 1];
        if (trial >= 2) start = low + (0.05 + 0.9 * unit(rng)) * (high - low) - shift;
        const zyr::test::NearestCopy copy = zyr::test::NearestPeriodicCopy(locked, low, high, period);
        if (copy.margin < 1e-6 * period) continue;
        const double expected =
            0.5 + zyr::test::SegmentAt(low, high, parts[size_t(held)], parts[size_t(held) + 1], copy.position);
        double px = 0.5, py = 0.5, v = start;
        SetDisconModeAndState(&free);
        if (threeD)
            getm3dspl_(&h, &px, &py, &v, &sw);
        else
            getmspl_(&h, &px, &v, &sw);
        SetDisconModeAndState(&reporting);
        v = locked;
        const double got = threeD ? getm3dspl_(&h, &px, &py, &v, &sw) : getmspl_(&h, &px, &v, &sw);
        EXPECT_NEAR(got, expected, 1e-9 * (std::fabs(expected) + 10.0))
            << (threeD ? "3-D " : "1-D ") << n << " levels, held " << held << ", locked at " << locked;
        SetDisconModeAndState(&free);
        if (threeD)
            m3dsplfree_(&h);
        else
            msplfree_(&h);
    }
}

TEST_F(Multiple3dTest, FirstEvaluationOfEachEvaluatorHoldsItsOwnInterval)
{
    const int h = Create3d({0, 1, 2});
    sys->firstCall = 0;
    const int reporting = 2, free = 0;
    const int sw = 1;
    SetDisconModeAndState(&reporting);
    // Nothing held yet: each evaluator takes its found interval without a report.
    double x = 0.5, y = 0.5, z = 1.5;
    getmspdz_(&h, &x, &y, &z, &sw);
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
    z = 0.5;
    getmspdz_(&h, &x, &y, &z, &sw);  // interval 0 differs from the held 1
    EXPECT_EQ(GetDisconState(), DISCON_LOCATE);
    SetDisconModeAndState(&reporting);
    getm3dspl_(&h, &x, &y, &z, &sw);  // its own interval: none held yet
    EXPECT_EQ(GetDisconState(), DISCON_NONE);
    SetDisconModeAndState(&free);
}

}  // namespace
