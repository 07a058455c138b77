#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/activity.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "core/registry.h"
#include "core/run_flags.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

class ActivityTest : public ::testing::Test {
protected:
    void SetUp() override { SetRunType(8); }
    // One report of value at time t.
    void Report(int* handle, double* output, double value, double t, const char* variable = "RS", int instance = 1)
    {
        SetEvalTime(t);
        setactivity(handle, output, &value, "ESCSDCDCI06", &instance, "electrical", variable);
    }
    CurrentSystem system_;
};

TEST_F(ActivityTest, IntegratesTheAbsoluteValue)
{
    int h = 0;
    double out = 99;
    Report(&h, &out, 2.0, 0.0);  // registration at t = 0 with the value 2
    EXPECT_EQ(h, 1);
    EXPECT_EQ(out, 0.0);
    Report(&h, &out, 2.0, 1.0);  // the first interval starts from the registered 2: adds 2
    EXPECT_DOUBLE_EQ(out, 2.0);
    Report(&h, &out, 2.0, 2.0);  // stays at 2 for 1 s: adds 2
    EXPECT_DOUBLE_EQ(out, 4.0);

    int g = 0;
    double out2 = 0;
    Report(&g, &out2, 0.0, 2.0, "RP");
    Report(&g, &out2, 1.0, 2.0, "RP");  // no time passed
    EXPECT_EQ(out2, 0.0);
    Report(&g, &out2, -1.0, 3.0, "RP");  // 1 to -1 in 1 s: adds 0.5
    EXPECT_DOUBLE_EQ(out2, 0.5);
    int first = 0, second = 1;
    EXPECT_DOUBLE_EQ(GetActivity(&first), 4.0);
    EXPECT_DOUBLE_EQ(GetActivity(&second), 0.5);
    ResetActivities();
    EXPECT_EQ(GetActivity(&first), 0.0);
    EXPECT_EQ(GetActivity(&second), 0.0);
    // After the reset the first interval starts from the last value: 2 held for 1 s adds 2,
    // and -1 to 1 in 1 s adds 0.5.
    Report(&h, &out, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(out, 2.0);
    Report(&g, &out2, 1.0, 4.0, "RP");
    EXPECT_DOUBLE_EQ(out2, 0.5);
}

TEST_F(ActivityTest, KeysListAndGrowth)
{
    int handles[11] = {};
    double outputs[11] = {};
    for (int i = 0; i < 11; ++i) Report(&handles[i], &outputs[i], 1.0, 0.0, "RS", 10000 * (i + 1));
    EXPECT_EQ(handles[10], 11);
    EXPECT_EQ(GetActivityCount(), 11);
    auto* list = static_cast<ActivityList*>((*system_->registrySlots)[ZyrGetPropertyIndex("ACTIVITY")]);
    EXPECT_EQ(list->capacity, 20);
    EXPECT_STREQ(list->entries[10].key, "ESCSDCDCI06_RS_110000");  // instance numbers beyond 9999
    ScopedCapture capture;
    PrintActivityIndexList();
    std::string text = capture.all(stdout);
    EXPECT_EQ(text.rfind("\n INDEX LIST\n1: ESCSDCDCI06_RS_10000\n2: ESCSDCDCI06_RS_20000\n", 0), 0u);
    EXPECT_NE(text.find("\n11: ESCSDCDCI06_RS_110000\n"), std::string::npos);
}

TEST_F(ActivityTest, ContinuationRunKeepsTheStoredActivity)
{
    SetRunType(1 | 8);
    int h = 0;
    double out = 42.0;
    Report(&h, &out, 2.0, 5.0);
    EXPECT_EQ(out, 42.0);
    Report(&h, &out, 2.0, 6.0);
    EXPECT_DOUBLE_EQ(out, 44.0);
}

// Increments over one interval of 1 s against the area under |x| for x linear from p to c, by
// hand: a trapezoid when the signs agree, two triangles p^2/(2(p-c)) + c^2/(2(p-c)) when x
// crosses zero; magnitudes far beyond 1e154 keep a finite, exact answer.
TEST_F(ActivityTest, IncrementsOfOneIntervalIncludingHugeValues)
{
    struct Case {
        double p, c, area;
    };
    const Case cases[] = {
        {2.0, 2.0, 2.0},         {1.0, -1.0, 0.5},         {-3.0, 1.0, 1.25},       {0.0, -4.0, 2.0},
        {1e200, -1e200, 5e199},  {5e199, -5e199, 2.5e199}, {-1e300, 1e300, 5e299},  {1e300, 1e300, 1e300},
        {1.7e308, 1.7e308, 1.7e308}, {3e200, -1e200, 1.25e200},
        // |p| + |c| overflows: (p^2 + c^2) / (|p| + |c|) / 2, in exact fractions.
        {1e308, -1e308, 5e307},  {-1.7e308, 1.7e308, 8.5e307}, {1.7e308, -1e308, 7.203703703703704e307},
    };
    for (const Case& k : cases) {
        int h = 0;
        double out = 0;
        Report(&h, &out, k.p, 0.0, "RS", 7);
        Report(&h, &out, k.c, 1.0, "RS", 7);
        EXPECT_DOUBLE_EQ(out, k.area) << k.p << " to " << k.c;
        ZyrcallAtEnd(0);
    }
}

// One interval's increment over a family of values of both signs and of every scale, the tiny
// ones whose product underflows included: the exact integral of |x| for x linear from p to c,
// formed in long double (the area of one or two triangles and a trapezium).
TEST_F(ActivityTest, IncrementsFollowTheExactIntegralAtEveryScaleAndSign)
{
    std::mt19937_64 rng(93024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-320.0, 308.0);
    auto draw = [&] { return std::pow(10.0, exponent(rng)) * unit(rng); };
    auto exact = [](long double p, long double c) {
        if ((p < 0) == (c < 0) || p == 0 || c == 0) return (std::fabs(p) + std::fabs(c)) / 2;
        return (p * p + c * c) / (2 * (std::fabs(p) + std::fabs(c)));
    };
    struct Case {
        double p, c;
    };
    std::vector<Case> cases = {{-1e-162, 1e-162}, {1e-162, -3e-162}, {-1e-200, 1e-200}, {5e-324, -5e-324},
                               {-1e-300, 2e-310}, {0.0, -1e-162},    {1.0, -1.0}};
    for (int i = 0; i < 3000; ++i) cases.push_back({draw(), draw()});
    for (const Case& k : cases) {
        int h = 0;
        double out = 0;
        Report(&h, &out, k.p, 0.0, "RS", 5);
        Report(&h, &out, k.c, 1.0, "RS", 5);
        const long double expected = exact(k.p, k.c);
        EXPECT_NEAR(static_cast<long double>(out), expected, 1e-15L * expected + 5e-324L) << k.p << " to " << k.c;
        ZyrcallAtEnd(0);
    }
}

TEST_F(ActivityTest, InvalidRegistrations)
{
    int h = 0;
    double out = 0, value = 1;
    int instance = 0;
    {
        ScopedCapture capture;
        EXPECT_THROW(setactivity(&h, &out, &value, "X", &instance, "c", "v"), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "\nInvalid instance in setactivity.\n");
    }
    instance = 1;
    ScopedCapture capture;
    EXPECT_THROW(setactivity(&h, &out, &value, nullptr, &instance, "c", "v"), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "\nInvalid text string in setactivity.\n");
    EXPECT_EQ(h, 0);
}

TEST_F(ActivityTest, FixedLengthFieldsAndEndOfRun)
{
    int h = 0;
    double out = 0, value = 1;
    int instance = 3;
    char submodel[8], category[12], variable[4];
    memcpy(submodel, "THC000xx", 8);
    memcpy(category, "thermalyyyyy", 12);
    memcpy(variable, "Pzzz", 4);
    SetEvalTime(0);
    setactivity_(&h, &out, &value, &instance, submodel, category, variable, 6, 7, 1);
    auto* list = static_cast<ActivityList*>((*system_->registrySlots)[ZyrGetPropertyIndex("ACTIVITY")]);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->entries[0].key, "THC000_P_3");
    EXPECT_STREQ(list->entries[0].category, "thermal");
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetActivityCount(), 0);
    // a handle of the ended run is ignored
    EXPECT_EQ(setactivity(&h, &out, &value, "THC000", &instance, "thermal", "P"), 1);
}

}  // namespace
