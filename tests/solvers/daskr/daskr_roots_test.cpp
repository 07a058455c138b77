// DASKR's root finding: the roots of y - 0.5 and y - 0.25 along y = exp(-t), located to the
// search resolution and returned once each; zeros at the start; the secant search alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/discontinuity.h"
#include "tests/solvers/daskr/daskr_harness.h"
#include "tests/support/capture_sink.h"

namespace zyr::test {
namespace {

void Decay(double, const double* y, const double* yp, double* d, int*) { d[0] = -y[0] - yp[0]; }

int HalfAndQuarter(int*, double*, double* y, double*, int*, double* r, double*, int*)
{
    r[0] = y[0] - 0.5;
    r[1] = y[0] - 0.25;
    return 0;
}

int ZeroAtStart(int*, double* t, double*, double*, int*, double* r, double*, int*)
{
    r[0] = *t;  // zero at t = 0, positive after
    return 0;
}

int AlwaysZero(int*, double*, double*, double*, int*, double* r, double*, int*)
{
    r[0] = 0.0;
    return 0;
}

TEST(DaskrRoots, FindsEachRootOnceWithItsDirection)
{
    DaskrHarness h(1, Decay, Method::kDense, -1, -1, 2);
    h.rootFn = HalfAndQuarter;
    h.SetTolerances(1e-10, 1e-12);
    std::vector<double> y = {1.0}, yp = {-1.0};
    double t = 0.0;
    const double expected[] = {std::log(2.0), std::log(4.0)};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(h.Call(y, yp, t, 3.0), 5) << k;
        const double hminr = 100.0 * 2.220446049250313e-16 * (std::fabs(t) + std::fabs(h.rwork[2]) + 1.0);
        EXPECT_NEAR(t, expected[k], std::fmax(hminr, 1e-9)) << k;
        EXPECT_NEAR(y[0], k == 0 ? 0.5 : 0.25, 1e-8) << k;
        EXPECT_EQ(h.jroot[k], -1) << k;     // falling through zero
        EXPECT_EQ(h.jroot[1 - k], 0) << k;  // the other function has no root here
        EXPECT_EQ(h.iwork[36], 1);          // root-found flag
    }
    // No root is returned again: the call reaches TOUT.
    ASSERT_EQ(h.Call(y, yp, t, 3.0), 3);
    EXPECT_DOUBLE_EQ(t, 3.0);
    EXPECT_NEAR(y[0], std::exp(-3.0), 1e-7);
    EXPECT_GT(h.iwork[35], 4);  // root-function evaluations counted
}

TEST(DaskrRoots, SearchStopsAtToutWhenToutLiesInsideTheStep)
{
    // With intermediate output the whole step is searched; otherwise only up to TOUT, and the
    // root beyond TOUT is returned by the next call.
    DaskrHarness h(1, Decay, Method::kDense, -1, -1, 2);
    h.rootFn = HalfAndQuarter;
    h.SetTolerances(1e-8, 1e-10);
    std::vector<double> y = {1.0}, yp = {-1.0};
    double t = 0.0;
    int id = 0;
    double tout = 0.6;  // below ln 2
    while ((id = h.Call(y, yp, t, tout)) == 1) {
    }
    EXPECT_EQ(id, 3);
    EXPECT_DOUBLE_EQ(t, 0.6);
    EXPECT_EQ(h.Call(y, yp, t, 1.0), 5);
    EXPECT_NEAR(t, std::log(2.0), 1e-7);  // the solution's own accuracy at rtol 1e-8
}

TEST(DaskrRoots, ZeroAtTheStart)
{
    struct Case {
        const char* name;
        DaskrRootFunc fn;
        int idid;  // of the first call
    };
    const Case cases[] = {{"zero only at t0", ZeroAtStart, 3}, {"zero everywhere", AlwaysZero, -33}};
    for (const Case& c : cases) {
        DaskrHarness h(1, Decay, Method::kDense, -1, -1, 1);
        h.rootFn = c.fn;
        std::vector<double> y = {1.0}, yp = {-1.0};
        double t = 0.0;
        ScopedCapture capture;
        EXPECT_EQ(h.Call(y, yp, t, 1.0), c.idid) << c.name;
        if (c.idid < 0) {
            EXPECT_EQ(h.info[0], -1) << c.name;
            EXPECT_NE(capture.all().find("Two zero values were found at very close times"), std::string::npos);
        }
    }
}

// The secant search alone on R = (x - 0.3, x - 0.7, 1) over [0, 1]: the first root, rising.
TEST(DaskrRoots, SecantSearchReturnsTheFirstRootInTheInterval)
{
    int nrt = 3, jflag = 0;
    double hmin = 1e-12, x0 = 0.0, x1 = 1.0, x = 0.0;
    auto f = [](double s, double* r) {
        r[0] = s - 0.3;
        r[1] = s - 0.7;
        r[2] = 1.0;
    };
    double r0[3], r1[3], rx[3];
    int jroot[3];
    f(x0, r0);
    f(x1, r1);
    int calls = 0;
    for (;;) {
        DROOTS(&nrt, &hmin, &jflag, &x0, &x1, r0, r1, rx, &x, jroot);
        if (jflag > 1) break;
        f(x, rx);
        ASSERT_LT(++calls, 100);
    }
    EXPECT_EQ(jflag, 2);
    EXPECT_NEAR(x, 0.3, 1e-12);
    EXPECT_EQ(jroot[0], 1);
    EXPECT_EQ(jroot[1], 0);
    EXPECT_EQ(jroot[2], 0);

    // No sign change: 4; a zero at the right end only: 3 with the direction.
    double a0 = 0.0, a1 = 0.2, s0[3], s1[3], sx[3];
    f(a0, s0);
    f(a1, s1);
    jflag = 0;
    DROOTS(&nrt, &hmin, &jflag, &a0, &a1, s0, s1, sx, &x, jroot);
    EXPECT_EQ(jflag, 4);
    a1 = 0.3;
    f(a1, s1);
    s1[0] = 0.0;
    jflag = 0;
    DROOTS(&nrt, &hmin, &jflag, &a0, &a1, s0, s1, sx, &x, jroot);
    EXPECT_EQ(jflag, 3);
    EXPECT_EQ(jroot[0], 1);
}

TEST(DaskrRoots, NegativeZeroHasThePositiveSign)
{
    // Signs are those of the sign transfer: -0 counts as positive, like +0. So R0 = -0 against
    // R1 = 1 is no sign change (JFLAG 4, as for +0), and a zero at X1 after R0 = -0 gets the
    // direction -sign(R0) = -1 (JFLAG 3).
    struct Case {
        double r0, r1;
        int jflag, jroot;
    };
    for (const Case& c : {Case{0.0, 1.0, 4, 0}, Case{-0.0, 1.0, 4, 0}, Case{0.0, 0.0, 3, -1}, Case{-0.0, 0.0, 3, -1},
                          Case{-1.0, 0.0, 3, 1}}) {
        int nrt = 1, jflag = 0, jroot = 0;
        double hmin = 1e-10, x0 = 0.0, x1 = 1.0, r0 = c.r0, r1 = c.r1, rx = 0.0, x = 0.0;
        DROOTS(&nrt, &hmin, &jflag, &x0, &x1, &r0, &r1, &rx, &x, &jroot);
        EXPECT_EQ(jflag, c.jflag) << c.r0 << " " << c.r1;
        EXPECT_EQ(jroot, c.jroot) << c.r0 << " " << c.r1;
        EXPECT_EQ(x, 1.0);
    }
}

// y' = 1 before the time event at 0.5 and 2 after it (the model's side of the discontinuity
// protocol), y(0) = 0; one root function y - level.
struct EventAndRoot {
    static bool& Passed()
    {
        static bool passed;
        return passed;
    }
    static double& Level()
    {
        static double level;
        return level;
    }
    static void Residual(double t, const double*, const double* yp, double* d, int* flag)
    {
        const double te = 0.5;
        SetEvalTime(t);
        const int mode = *flag;
        SetDisconModeAndState(&mode);
        if (GetDisconMode() == DISCON_MODE_FREE && t >= te) Passed() = true;
        if (!Passed()) ScheduleTimeDiscon(&te);
        d[0] = (Passed() ? 2.0 : 1.0) - yp[0];
        if (*flag == 2) *flag = GetDisconState();
    }
    static int Root(int*, double*, double* y, double*, int*, double* r, double*, int*)
    {
        r[0] = y[0] - Level();
        return 0;
    }
};

TEST(DaskrRoots, ARootBeforeADiscontinuityComesFirstAndTheOldBranchIsNotSearchedPastIt)
{
    // The returns of calls to each output time in turn, restarting after IDID 4 as the drivers
    // do. A root that lies before the discontinuity is returned first, also when one step
    // crosses both; a discontinuity held back beyond TOUT ends the next call's root search, so
    // the roots after it come from the new branch y = 0.5 + 2 (t - 0.5). The old code returned
    // 4 then 3 (the root at 0.3 or 0.45 lost), and 5 at 0.51214375 (the old branch extended past
    // the discontinuity), then 4 at 0.5, back in time.
    const double te = std::nextafter(0.5, 1.0);
    struct Return {
        int idid;
        double t;
    };
    struct Case {
        double level;
        std::vector<double> outputs;
        bool oneStepCrossesBoth;
        std::vector<Return> expected;
    };
    const Case cases[] = {
        {0.3, {1.0}, true, {{5, 0.3}, {4, te}, {3, 1.0}}},
        {0.45, {1.0}, true, {{5, 0.45}, {4, te}, {3, 1.0}}},
        {0.51214375, {0.4, 1.0}, false, {{3, 0.4}, {4, te}, {5, 0.506071875}, {3, 1.0}}},
        {0.45, {0.4, 1.0}, false, {{3, 0.4}, {5, 0.45}, {4, te}, {3, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EventAndRoot::Passed() = false;
        EventAndRoot::Level() = c.level;
        DaskrHarness h(1, EventAndRoot::Residual, Method::kDense, -1, -1, 1);
        h.rootFn = EventAndRoot::Root;
        h.SetTolerances(1e-8, 1e-8);
        // a first step of 0.27/1024 that doubles on the straight line: the 11th step runs from
        // 0.2697 to 0.539, over both the root and the event
        h.info[7] = 1;
        h.rwork[2] = 0.27 / 1024.0;
        std::vector<double> y = {0.0}, yp = {1.0};
        double t = 0.0;
        std::vector<Return> got;
        for (double tout : c.outputs) {
            for (int calls = 0; calls < 10; ++calls) {
                const int id = h.Call(y, yp, t, tout);
                got.push_back({id, t});
                if (got.size() == 1 && c.oneStepCrossesBoth) {
                    EXPECT_GT(h.rwork[3], 0.5);  // TN
                }
                if (id == 4) {
                    int flag = 0;
                    double d = 0.0;
                    EventAndRoot::Residual(t, y.data(), yp.data(), &d, &flag);
                    h.info[0] = 0;
                    h.info[7] = 0;
                } else {
                    h.info[0] = 1;
                }
                if (id == 3 || id < 0) break;
            }
        }
        // the returns as text (times to 9 digits), and the discontinuity's time exactly
        auto text = [](const std::vector<Return>& rs) {
            std::string out;
            char buf[64];
            for (const Return& r : rs) {
                std::snprintf(buf, sizeof buf, "%d@%.9g ", r.idid, r.t);
                out += buf;
            }
            return out;
        };
        EXPECT_EQ(text(got), text(c.expected));
        for (const Return& r : got) {
            if (r.idid == 4) {
                EXPECT_EQ(r.t, te);
            }
        }
        EXPECT_NEAR(y[0], 1.5, 1e-7);
    }
}

}  // namespace
}  // namespace zyr::test
