// The fixed-step driver: print intervals adapted to the step, the warning, print times and the
// stop request, on y' = -y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// A print interval beyond the run (or an infinite one): the run integrates to tout in its steps,
// with records at the start and at tout alone.
TEST_F(Driver, PrintIntervalBeyondTheRunStillIntegratesToTout)
{
    for (double interval : {1e12, std::numeric_limits<double>::infinity()}) {
        g_prints.clear();
        InitFixedStepState(system_.get());
        const double y = Run(0.025, interval);
        EXPECT_NEAR(y, std::exp(-1.0), 1e-8) << interval;
        EXPECT_EQ(system_->fixedStep->stepCount, 40) << interval;
        ASSERT_EQ(g_prints.size(), 2u) << interval;
        EXPECT_EQ(g_prints[0], 0.0);
        EXPECT_NEAR(g_prints[1], 1.0, 1e-12);
    }
}

// From a start of 1e9 s each sum t + 1e-4 rounds to 839 spacings of the doubles (0.06 % more than
// the step): the step times are start + i * step instead, so one second takes 10000 steps, the
// records lie on the grid and y follows e^-(t - start).
TEST_F(Driver, StepTimesFromALargeStartDoNotDrift)
{
    const double start = 1e9;
    system_->options->printInterval = 0.1;
    UpdateCommInterval(system_.get());
    SetFixedStepMethod(204);
    setfixedtimestep(1e-4);
    y_[0] = 1.0;
    FixedStepIntegrate(system_.get(), 1, start, start + 1.0, 0.1, y_, k_, 0, 4, 1e-4);
    EXPECT_EQ(system_->fixedStep->stepCount, 10000);
    EXPECT_NEAR(y_[0], std::exp(-1.0), 1e-12);
    ASSERT_EQ(g_prints.size(), 11u);
    for (size_t i = 0; i < g_prints.size(); ++i)
        EXPECT_NEAR(g_prints[i] - start, 0.1 * static_cast<double>(i), 2.4e-7) << i;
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

int One(ZYRSystem*, double, double*, double* ydot, void*, int*)
{
    ydot[0] = 1.0;
    return 0;
}

// The caller's interval gives way to the system's communication interval, and a step that is not
// positive to the fixed time step of the run flags: y' = 1 from 0 to 1 s with RK order 1 and
// communication interval 0.1 ends at y = 1 with a record every 0.1 s.
TEST_F(Driver, IntervalAndStepFallBackOnTheSystemsValues)
{
    struct Case {
        const char* name;
        double interval;  // the caller's
        double h;         // the caller's
        double fixed;     // the run flags' fixed time step
        bool warning;
    };
    const Case cases[] = {
        {"negative interval", -1.0, 0.1, 0.0, true},
        {"zero interval", 0.0, 0.1, 0.1, true},
        {"zero step", 0.1, 0.0, 0.1, false},
        {"negative step", 0.1, -0.2, 0.1, true},  // 0.1 / -0.2 is no whole number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_prints.clear();
        system_->modelEvaluate = One;
        system_->options->printInterval = 0.1;
        UpdateCommInterval(system_.get());
        InitFixedStepState(system_.get());
        SetFixedStepMethod(201);
        setfixedtimestep(c.fixed);
        y_[0] = 0.0;
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(FixedStepIntegrate(system_.get(), 1, 0.0, 1.0, c.interval, y_, k_, 0, 1, c.h), 1);
        EXPECT_NEAR(y_[0], 1.0, 1e-12);
        ASSERT_EQ(g_prints.size(), 11u);
        for (size_t i = 0; i < g_prints.size(); ++i) EXPECT_NEAR(g_prints[i], 0.1 * static_cast<double>(i), 1e-12);
        EXPECT_EQ(system_->fixedStep->stepCount, 10);
        EXPECT_EQ(capture.all(stdout).find("is not an integer submultiple") != std::string::npos, c.warning);
        EXPECT_EQ(capture.all(stderr), "");
    }
}

// What could never advance is refused: no positive communication interval, or no positive step
// to fall back on.
TEST_F(Driver, RunThatCannotAdvanceStops)
{
    struct Case {
        const char* name;
        double commInterval;
        double h;
        double fixed;
    };
    const Case cases[] = {
        {"zero step, no fixed step", 0.1, 0.0, 0.0},
        {"NaN step, negative fixed step", 0.1, std::nan(""), -0.1},
        {"zero communication interval", 0.0, 0.1, 0.1},
        {"negative communication interval", -0.1, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_prints.clear();
        system_->commInterval = c.commInterval;
        SetFixedStepMethod(204);
        setfixedtimestep(c.fixed);
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(FixedStepIntegrate(system_.get(), 1, 0.0, 1.0, 0.1, y_, k_, 0, 4, c.h),
                     zyr::runtime::SimulationExit);
        EXPECT_NE(capture.all(stderr).find("must be positive"), std::string::npos) << capture.all();
        EXPECT_TRUE(g_prints.empty());
    }
}

// A step below the spacing of the doubles at the time (2.4e-7 at 1.7e9 s, a start in seconds
// since an epoch) leaves the time where it was: the run stops with a message instead of
// stepping in place for ever.
TEST_F(Driver, StepBelowTheResolutionOfTheTimeStops)
{
    const double start = 1.7e9;
    ASSERT_EQ(start + 1e-7, start);  // the premise: the step is lost in the sum
    system_->options->printInterval = 0.1;
    UpdateCommInterval(system_.get());
    SetFixedStepMethod(204);
    setfixedtimestep(1e-7);
    y_[0] = 1.0;
    zyr::test::ScopedCapture capture;
    EXPECT_THROW(FixedStepIntegrate(system_.get(), 1, start, start + 1.0, 0.1, y_, k_, 0, 4, 1e-7),
                 zyr::runtime::SimulationExit);
    EXPECT_NE(capture.all(stderr).find("the step 1e-07 does not advance the time 1700000000"), std::string::npos)
        << capture.all();
}

}  // namespace

namespace {

// The run ends at tout, whatever the step: a step that would pass tout is cut to end there, the
// last record lies at tout and none after it, and y(tout) of y' = -y is e^-tout within the
// error of the scheme (checked against the closed form, not a run). Every family, order and
// Runge-Kutta variant; steps that divide tout and steps that do not, one beyond tout too.
TEST_F(Driver, TheRunEndsAtToutWithALastShorterStep)
{
    for (int family : {0, 1}) {
        for (int order = 1; order <= 4; ++order) {
            for (int variant : {0, 1}) {
                if (family == 1 && variant == 1) continue;
                for (double tout : {1.0, 0.95, 2.5}) {
                    for (double h : {0.3, 0.07, 0.25, 0.45, 0.6, 3.0}) {
                        SCOPED_TRACE(testing::Message() << (family == 1 ? "AB" : "RK") << order << " variant " << variant
                                                        << ", tout " << tout << ", h " << h);
                        g_prints.clear();
                        InitFixedStepState(system_.get());
                        SetRKVariant(variant);
                        system_->options->printInterval = 0.1;
                        UpdateCommInterval(system_.get());
                        SetFixedStepMethod((family == 1 ? 100 : 200) + order);
                        setfixedtimestep(h);
                        y_[0] = 1.0;
                        double k[5] = {};
                        FixedStepIntegrate(system_.get(), 1, 0.0, tout, 0.1, y_, k, family, order, h);
                        ASSERT_FALSE(g_prints.empty());
                        EXPECT_EQ(g_prints.back(), tout);
                        for (double t : g_prints) EXPECT_LE(t, tout);
                        // Global error of a scheme of order p on y' = -y over at most a few units:
                        // below h^p (the Adams-Bashforth start takes orders 1 to p - 1 first).
                        const double step = std::min(h, tout);
                        const double p = family == 1 ? std::min(order, 2) : order;
                        EXPECT_NEAR(y_[0], std::exp(-tout), std::pow(step, p)) << "y " << y_[0];
                    }
                }
            }
        }
    }
}

// A last step shorter than the history's spacing integrates the Adams-Bashforth polynomial over
// that length: on y' = t^(p-1) (exact for the scheme of order p) it gives the closed form.
TEST_F(Driver, AShortAdamsBashforthStepIntegratesTheHistoryPolynomial)
{
    static int power = 0;
    system_->modelEvaluate = [](ZYRSystem*, double t, double*, double* ydot, void*, int*) {
        ydot[0] = std::pow(t, power);
        return 0;
    };
    for (int order = 1; order <= 4; ++order) {
        for (double r : {0.1, 0.5, 0.75, 0.999}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", r " << r);
            power = order - 1;
            InitFixedStepState(system_.get());
            const double h = 0.2;
            double t = 0, y[1] = {0}, k[5] = {};
            for (int i = 0; i < order + 1; ++i) {
                AdamsBashforthStep(system_.get(), 1, static_cast<unsigned>(order), &t, h, y, k);
                int flag = 0;
                system_->modelEvaluate(system_.get(), t, y, k, nullptr, &flag);
            }
            // From here the full order works on an exact history: a full step is exact too.
            const double t0 = t;
            const double y0 = y[0];
            zyr::runtime::AdamsBashforthAdvance(system_.get(), 1, static_cast<unsigned>(order), &t, h, r * h, y, k);
            EXPECT_DOUBLE_EQ(t, t0 + r * h);
            const double exact = (std::pow(t, order) - std::pow(t0, order)) / order;
            EXPECT_NEAR(y[0] - y0, exact, 1e-13);
            EXPECT_EQ(system_->fixedStep->stepCount, 0);  // the next step starts afresh
        }
    }
}

// A model whose events are taken in free evaluations only, as the submodels take theirs: at
// t = 1 the rate of y0 steps from 1 to 0 (a time event), a sample holds y1 (y1' = -y1), and a
// reset integrator y2 (rate 1) is set back to 0, its rate 0 in the evaluation that resets it.
// Every fixed-step road of the driver, with steps of 0.125 landing on 1, must take the events
// once, from the step's result: y0(2) = 1, y2(2) = 1, and the sample is the state at 1.
struct EventModel {
    bool switched = false;
    bool reset = false;
    double sample = NAN;
    double stateAtOne = NAN;  // y1 as recorded at t = 1
    const double* y = nullptr;
};
EventModel g_events;

int EventEvaluate(ZYRSystem*, double t, double* y, double* ydot, void*, int* flag)
{
    const bool free = *flag == 0;
    if (free && t >= 1.0) {
        g_events.switched = true;
        if (std::isnan(g_events.sample)) g_events.sample = y[1];
    }
    ydot[0] = g_events.switched ? 0.0 : 1.0;
    ydot[1] = -y[1];
    ydot[2] = 1.0;
    if (free && t >= 1.0 && !g_events.reset) {
        g_events.reset = true;
        y[2] = 0.0;
        ydot[2] = 0.0;
    }
    return 0;
}

void RecordStateAtOne(ZYRSystem*, double t)
{
    if (t == 1.0) g_events.stateAtOne = g_events.y[1];
}

TEST(FixedStepEvents, EveryRoadTakesTheEventsDueAtTheStepsEndFromItsResult)
{
    for (int family : {0, 1}) {
        for (int order = 1; order <= 4; ++order) {
            for (int variant : {0, 1}) {
                if (family == 1 && variant == 1) continue;
                SCOPED_TRACE(testing::Message() << (family == 1 ? "AB" : "RK") << order << " variant " << variant);
                zyr::test::CurrentSystem system(3, 1, 0);
                system->modelEvaluate = EventEvaluate;
                system->resultsOutput = RecordStateAtOne;
                SetRunType(ZYR_RUN_DYNAMIC);
                InitFixedStepState(system.get());
                SetRKVariant(variant);
                system->options->printInterval = 0.25;
                UpdateCommInterval(system.get());
                SetFixedStepMethod((family == 1 ? 100 : 200) + order);
                const double h = 0.125;
                setfixedtimestep(h);
                g_events = EventModel{};
                double y[3] = {0.0, 1.0, 0.0};
                double k[15] = {};
                g_events.y = y;
                FixedStepIntegrate(system.get(), 3, 0.0, 2.0, 0.25, y, k, family, order, h);
                // The rate is 1 up to the switch and 0 after it: every road integrates it exactly,
                // the multistep formulas too (their history starts again at the switch).
                EXPECT_NEAR(y[0], 1.0, 1e-14);
                EXPECT_NEAR(y[2], 1.0, 1e-14);
                // The sample is the state the step reached at 1, the scheme's approximation of e^-1.
                ASSERT_FALSE(std::isnan(g_events.stateAtOne));
                EXPECT_EQ(g_events.sample, g_events.stateAtOne);
                EXPECT_NEAR(g_events.sample, std::exp(-1.0), order == 1 || family == 1 ? 0.03 : 2e-3);
            }
        }
    }
}

}  // namespace
