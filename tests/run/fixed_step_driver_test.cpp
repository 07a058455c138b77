// The fixed-step driver: print intervals adapted to the step, the warning, print times and the
// stop request, on y' = -y.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/run_flags.h"
#include "run/fixed_step.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

std::vector<double> g_prints;
int g_stopAfter = -1;
ZYRSystem* g_system = nullptr;

int Decay(ZYRSystem*, double, double* y, double* ydot, void*, int*)
{
    ydot[0] = -y[0];
    return 0;
}

void RecordPrint(ZYRSystem*, double t)
{
    g_prints.push_back(t);
    if (g_stopAfter >= 0 && static_cast<int>(g_prints.size()) >= g_stopAfter) g_system->stopRequest = 1;
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_prints.clear();
        g_stopAfter = -1;
        g_system = system_.get();
        system_->modelEvaluate = Decay;
        system_->resultsOutput = RecordPrint;
        SetRunType(ZYR_RUN_DYNAMIC);
        InitFixedStepState(system_.get());
    }
    // Runs RK4 from 0 to tout with print interval 0.1 and step h.
    double Run(double h, double printInterval, double tout = 1.0)
    {
        system_->options->printInterval = printInterval;
        UpdateCommInterval(system_.get());
        SetFixedStepMethod(204);
        setfixedtimestep(h);
        y_[0] = 1.0;
        FixedStepIntegrate(system_.get(), 1, 0.0, tout, printInterval, y_, k_, 0, 4, h);
        return y_[0];
    }
    zyr::test::CurrentSystem system_{1, 1, 0};
    double y_[1] = {1.0};
    double k_[5] = {};
};

TEST_F(Driver, CommunicationIntervalAdaptsToTheStep)
{
    system_->options->printInterval = 0.1;
    UpdateCommInterval(system_.get());
    const double c = GetCommInterval();
    EXPECT_EQ(c, 0.1 * (1 + 10 * std::ldexp(1.0, -52)));
    EXPECT_EQ(FixedStepCommInterval(0.03, c), c);                          // unchanged: returned as it is
    EXPECT_DOUBLE_EQ(FixedStepCommInterval(0.03, 0.1), 0.12);              // smallest multiple of h above c
    EXPECT_EQ(FixedStepCommInterval(0.025, 0.1), c);                       // an integral multiple already
    EXPECT_EQ(FixedStepCommInterval(c / 2.9999999, 0.1), c * 0.99999999);  // just below a multiple
    double interval = 0;
    EXPECT_DOUBLE_EQ(NextFixedStepPrintTime(&interval, 0.5, 0.55, 0.1, 0.03), 0.55);
    EXPECT_DOUBLE_EQ(interval, 0.12);
    EXPECT_DOUBLE_EQ(NextFixedStepPrintTime(&interval, 0.5, 2.0, 0.1, 0.03), 0.62);
}

TEST_F(Driver, PrintTimesOnAnIntegralStep)
{
    zyr::test::ScopedCapture capture;
    const double y = Run(0.025, 0.1);
    EXPECT_EQ(capture.all(stdout), "");  // no warning
    ASSERT_EQ(g_prints.size(), 11u);
    for (size_t i = 0; i < g_prints.size(); ++i) EXPECT_NEAR(g_prints[i], 0.1 * static_cast<double>(i), 1e-12);
    EXPECT_NEAR(y, std::exp(-1.0), 1e-8);
    EXPECT_EQ(system_->fixedStep->stepCount, 40);
}

TEST_F(Driver, StepThatIsNoSubmultipleWarnsAndPrintsAtItsMultiples)
{
    zyr::test::ScopedCapture capture;
    Run(0.03, 0.1, 0.6);
    EXPECT_NE(capture.all(stdout).find("   The step size (0.03) is not an integer submultiple\n"
                                       "   of the communication interval (0.1).\n"),
              std::string::npos);
    // Records at 0 and then every four steps (0.12), the last at the first step after 0.6.
    ASSERT_GE(g_prints.size(), 5u);
    EXPECT_EQ(g_prints[0], 0.0);
    for (size_t i = 1; i + 1 < g_prints.size(); ++i) EXPECT_NEAR(g_prints[i], 0.12 * static_cast<double>(i), 1e-9);
}

TEST_F(Driver, NearlyIntegralQuotientGivesNoWarning)
{
    zyr::test::ScopedCapture capture;
    Run(0.1, 0.3, 0.9);  // 0.3 / 0.1 = 2.9999999999999996
    EXPECT_EQ(capture.all(stdout), "");
    ASSERT_EQ(g_prints.size(), 4u);
    EXPECT_NEAR(g_prints[3], 0.9, 1e-12);
}

TEST_F(Driver, StopRequestEndsTheLoop)
{
    g_stopAfter = 3;
    Run(0.025, 0.1);
    EXPECT_EQ(g_prints.size(), 3u);
    EXPECT_EQ(system_->fixedStep->stepCount, 8);
}

TEST_F(Driver, ContinuationWritesNoRecordAtTheStart)
{
    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION);
    Run(0.05, 0.1, 0.2);
    ASSERT_EQ(g_prints.size(), 2u);
    EXPECT_NEAR(g_prints[0], 0.1, 1e-12);
}

TEST_F(Driver, AdamsFamily)
{
    system_->options->printInterval = 0.1;
    UpdateCommInterval(system_.get());
    SetFixedStepMethod(104);
    setfixedtimestep(0.01);
    y_[0] = 1.0;
    FixedStepIntegrate(system_.get(), 1, 0.0, 1.0, 0.1, y_, k_, 1, 4, 0.01);
    EXPECT_NEAR(y_[0], std::exp(-1.0), 1e-4);
    EXPECT_EQ(g_prints.size(), 11u);
}

TEST_F(Driver, NonPositiveStepStopsTheRun)
{
    system_->options->printInterval = 0.1;
    UpdateCommInterval(system_.get());
    zyr::test::ScopedCapture capture;
    EXPECT_THROW(FixedStepIntegrate(system_.get(), 1, 0.0, 1.0, 0.1, y_, k_, 0, 4, 0.0), zyr::runtime::SimulationExit);
    EXPECT_THROW(FixedStepIntegrate(system_.get(), 1, 0.0, 1.0, 0.0, y_, k_, 0, 4, 0.1), zyr::runtime::SimulationExit);
}

}  // namespace
