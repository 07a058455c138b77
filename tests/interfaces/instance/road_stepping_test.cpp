// Co-simulation steps over the road model: whole fixed steps to the communication time, the
// order of inputs and outputs, stop requests, early ends and refused steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "interfaces/instance/instance.h"
#include "core/run_flags.h"
#include "run/cfd1d_coupling.h"
#include "run/fixed_step.h"
#include "run/realtime.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"

namespace {

namespace road = zyr::test::road;

// A running co-simulation instance with Runge-Kutta steps of `step` and print interval 0.1.
class Stepping : public ::testing::Test {
protected:
    void Start(double step, double start = 0.0, int adamsBashforth = 0)
    {
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        if (start != 0.0) ZYRSetFinalTime(s_, start + 10.0);
        ASSERT_EQ(ZYRSetFixedStepOptions(s_, start, 0, adamsBashforth, 4, step, 0.1), 0);
        ASSERT_EQ(ZYRInitialize(s_), 0);
        ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
        ASSERT_EQ(ZYRGetState(s_), ZYR_STATE_RUNNING);
    }
    void TearDown() override
    {
        if (!s_) return;
        ZYRTerminate(s_);
        EXPECT_EQ(ZYRFree(&s_), 0);
    }
    int steps() const { return s_->fixedStep->stepCount; }

    road::WorkDir dir_;
    zyr::test::ScopedCapture capture_;
    ZYRSystem* s_ = nullptr;
    double in_[2] = {0, 0};
    double out_[2] = {};
};

TEST_F(Stepping, WholeStepsToTheCommunicationTime)
{
    Start(0.1);
    ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), 0);
    EXPECT_EQ(steps(), 10);
    EXPECT_EQ(s_->currentTime, 1.0);
    EXPECT_NEAR(out_[0], 2 * std::exp(-1.0), 1e-5);  // y0 = x c
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_RUNNING);
    ASSERT_EQ(ZYRTerminate(s_), 0);
    // A record at the start and at every print time.
    const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(dir_.file("road_model_.results"), road::kSlots);
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 11u);
    for (size_t j = 0; j < r.records.size(); ++j) {
        EXPECT_NEAR(r.records[j][0], 0.1 * static_cast<double>(j), 1e-12);
        EXPECT_NEAR(r.records[j][1 + road::kX], std::exp(-0.1 * static_cast<double>(j)), 1e-6);
    }
}

TEST_F(Stepping, StepsAreAdaptedOrSkipped)
{
    Start(0.1);
    // 0.25 / 3 differs from 0.1 by more than 0.1 %: two steps of 0.125 instead.
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.25, in_, out_), 0);
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(s_->currentTime, 0.25);
    // Shorter than one step: no advance, the time stays.
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.3, in_, out_), 0);
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(s_->currentTime, 0.25);
    // The current time itself: nothing changes, the outputs are still copied.
    out_[0] = -5;
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.25, in_, out_), 0);
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(out_[0], s_->outputs[0]);
}

// The road model that paces itself: each evaluation asks the fixed-step pacing to wait, and
// those that are not a stage note their time and the paced time.
std::vector<std::pair<double, double>> g_paced;

int PacedRoad(ZYRSystem* s, double t, double* y, double* yp, void* work, int* flag)
{
    road::EvaluateSlot(s, t, y, yp, work, flag);
    double elapsed = 0.0, wait = 0.0;
    RealTimeWaitFixedStep(&elapsed, &wait);
    if (!isintermstep()) g_paced.emplace_back(t, s->realTimeClock->fixedStepTime);
    return 0;
}

// The paced time follows the simulated time on the co-simulation road, one fixed step (0.125 s)
// ahead of each point evaluated, whichever method and order, communication step and start: the
// start, the start of each communication step and every step's end are evaluated several times
// and each evaluation added a step (from 0 to 2 s in communication steps of 0.5 s: 5.5 s on
// Runge-Kutta, 8.25 s on AB4). Steps of 0.3 s are taken as two steps of 0.15 s. The factor is so
// small that no evaluation waits.
TEST_F(Stepping, PacingFollowsTheSimulatedTime)
{
    const double h = 0.125;
    for (const double start : {0.0, 1000.0}) {
        for (const double comm : {0.5, 0.25, 0.3}) {
            for (const int adamsBashforth : {0, 1}) {
                for (int order = 1; order <= 4; ++order) {
                    SCOPED_TRACE(testing::Message() << (adamsBashforth ? "Adams-Bashforth " : "Runge-Kutta ") << order
                                                    << ", communication step " << comm << ", start " << start);
                    s_ = road::Instantiate(dir_);
                    ASSERT_EQ(ZYRSetup(s_, 1), 0);
                    ZYRSetFinalTime(s_, start + 10.0);
                    ASSERT_EQ(ZYRSetFixedStepOptions(s_, start, 0, adamsBashforth, order, h, 0.1), 0);
                    ASSERT_EQ(ZYRInitialize(s_), 0);
                    s_->modelEvaluate = PacedRoad;
                    SetRealTimeMode(1, 1e-9);
                    StartRealTimeClock();
                    g_paced.clear();
                    ASSERT_EQ(ZYROutputsAtStart(s_, in_, out_), 0);
                    double t = start;
                    for (int k = 1; t < start + 2.0; ++k) {
                        t = std::fmin(start + k * comm, start + 2.0);
                        ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << t;
                    }
                    ASSERT_FALSE(g_paced.empty());
                    double worst = 0.0, worstAt = start;
                    for (const auto& [when, paced] : g_paced) {
                        const double off = std::fabs(paced - ((when - start) + h));
                        if (!(off <= worst)) worst = off, worstAt = when;
                    }
                    EXPECT_LT(worst, 1e-9) << "at " << worstAt << "; paced to " << g_paced.back().second;
                    EXPECT_EQ(g_paced.back().first, start + 2.0);
                    ASSERT_EQ(ZYRTerminate(s_), 0);
                    ASSERT_EQ(ZYRFree(&s_), 0);
                }
            }
        }
    }
}

// A host that adds 0.1 to its time ten times reaches times a little below or above the multiples
// of 0.1, so each communication step is a whole number of fixed steps give or take a rounding.
// Every call still advances to its time in that whole number of steps, and the decay follows the
// Runge-Kutta solution of x' = -x: x(n+1) = R(h) x(n) with R(h) = 1 - h + h^2/2 - h^3/6 + h^4/24,
// the same for every explicit four-stage method of order four.
TEST_F(Stepping, TimesSummedByTheHostTakeWholeSteps)
{
    for (const int perStep : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << perStep << " fixed steps per communication step");
        Start(0.1 / perStep);
        double t = 0;
        double x = 1;
        for (int k = 1; k <= 10; ++k) {
            const double previous = t;
            t += 0.1;
            ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << k;
            EXPECT_EQ(s_->currentTime, t) << k;
            EXPECT_EQ(steps(), k * perStep) << k;
            const double h = (t - previous) / perStep;
            const double r = 1 - h + h * h / 2 - h * h * h / 6 + h * h * h * h / 24;
            for (int i = 0; i < perStep; ++i) x *= r;
            EXPECT_NEAR(s_->states[road::kX], x, 1e-13) << k;
            EXPECT_NEAR(out_[0], 2 * x, 2e-13) << k;  // y0 = c x at the new time
        }
        ZYRTerminate(s_);
        ASSERT_EQ(ZYRFree(&s_), 0);
    }
}

// From a start of 1e9 s the communication times start + k * 1e-4 lie 838 or 839 spacings of the
// doubles apart, 0.1 % short of or beyond a step of 1e-4: every call still takes the steps its
// communication step holds, and the decay follows x' = -x over the time that passed.
TEST_F(Stepping, LargeStartTimeTakesEveryStepOfTheCommunicationStep)
{
    // Adams-Bashforth takes the steps of 838 and 839 spacings as equal ones: a little less
    // accurate than Runge-Kutta there.
    struct Case {
        const char* name;
        int adamsBashforth;
        double step, comm, tolerance;
    };
    const Case cases[] = {{"rk 1e-4", 0, 1e-4, 1e-4, 1e-9},
                          {"ab 1e-4", 1, 1e-4, 1e-4, 2e-8},
                          {"rk 1e-5", 0, 1e-5, 1e-5, 1e-9},
                          {"rk 1e-5 in steps of 1e-4", 0, 1e-5, 1e-4, 1e-9}};
    const double start = 1e9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.step, start, c.adamsBashforth);
        const long perStep = std::lround(c.comm / c.step);
        double t = start;
        int skipped = 0;
        for (int k = 1; k <= 1000; ++k) {
            t = start + k * c.comm;
            ASSERT_EQ(ZYRDoStep(s_, 1, t, in_, out_), 0) << k;
            EXPECT_EQ(s_->currentTime, t) << k;
            skipped += steps() != k * perStep;
        }
        EXPECT_EQ(skipped, 0);
        EXPECT_EQ(steps(), 1000 * perStep);
        const double x = std::exp(-(t - start));
        EXPECT_NEAR(s_->states[road::kX], x, c.tolerance);
        EXPECT_NEAR(out_[0], 2 * x, 2 * c.tolerance);  // y0 = c x
        ZYRTerminate(s_);
        ASSERT_EQ(ZYRFree(&s_), 0);
    }
}

// Spends CPU time until the process has used `seconds` more of it (the loop ends on the CPU time
// used, however loaded the machine: no measure of speed).
void SpendCpuTime(double seconds)
{
    const std::clock_t start = std::clock();
    volatile double sink = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds) sink = sink + std::sqrt(sink + 1.0);
}

// The run's CPU and wall-clock times (what the run statistics block reports) count from the
// start and are measured at each print evaluation, as on the variable-step road.
TEST_F(Stepping, PrintEvaluationsMeasureTheRunTimes)
{
    // Times left by an earlier measurement.
    MeasureCpuTime(0);
    SpendCpuTime(0.02);
    ASSERT_GT(MeasureCpuTime(1), 0.0);
    Start(0.05);
    EXPECT_EQ(GetCpuTime(), 0.0);
    EXPECT_EQ(GetElapsedTime(), 0.0);
    SpendCpuTime(0.02);
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.1, in_, out_), 0);  // a record at 0.1
    EXPECT_GE(GetCpuTime(), 0.01);
    EXPECT_GE(GetElapsedTime(), 0.01);
}

TEST_F(Stepping, InputsAfterTheStepUseThePreviousInputs)
{
    Start(0.05);
    const double driven[2] = {1.0, 0.0};
    ASSERT_EQ(ZYRDoStep(s_, 0, 0.5, driven, out_), 0);
    EXPECT_NEAR(s_->states[0], std::exp(-0.5), 1e-7);  // computed with u0 = 0
    EXPECT_EQ(s_->inputs[0], 1.0);                     // kept for the next step
    ASSERT_EQ(ZYRDoStep(s_, 1, 1.0, driven, out_), 0);
    // x' = -x + 1 from x(0.5) = e^-0.5.
    EXPECT_NEAR(s_->states[0], 1 + (std::exp(-0.5) - 1) * std::exp(-0.5), 1e-7);  // no stale first stage
    EXPECT_EQ(s_->coSimSteps, 2);
}

// Starts the road model on the fixed-step road (Runge-Kutta, step 0.1) or on the variable-step
// one (tolerance 1e-8); print interval 0.1.
ZYRSystem* StartRoad(road::WorkDir& dir, bool fixed)
{
    ZYRSystem* s = road::Instantiate(dir);
    EXPECT_EQ(ZYRSetup(s, 1), 0);
    if (fixed) {
        EXPECT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, 0, 4, 0.1, 0.1), 0);
        EXPECT_EQ(ZYRInitialize(s), 0);
    } else {
        EXPECT_EQ(ZYRSetVariableStepOptions(s, 0.0, 0.1, 0.1, 1e-8, 0, 2, 1, 0, 8, 0), 0);
        EXPECT_EQ(zyr::apps::InitializeVariableStepRun(s), 0);
    }
    return s;
}

// The model's evaluation, wrapped so that a stop is requested at a chosen evaluation (as a
// signal would, while a step runs).
ZYRSystem* g_stopping = nullptr;
int g_evaluationsToStop = -1;
decltype(ZYRSystem::modelEvaluate) g_modelEvaluate = nullptr;

int EvaluateThenStop(ZYRSystem* s, double t, double* y, double* ydot, void* w, int* flag)
{
    const int r = g_modelEvaluate(s, t, y, ydot, w, flag);
    if (s == g_stopping && g_evaluationsToStop >= 0 && g_evaluationsToStop-- == 0) s->stopRequest = 1;
    return r;
}

// A stop requested before a step (in the initialised state, or after a step) takes effect at its
// end: the step reaches its time, with the states of that time (x = e^-t, the closed form), and
// the instance stops there. One requested while a step runs ends it early: the step reports that
// it did not reach its time, and the time and the states agree where it ended. Both roads.
TEST_F(Stepping, AStopRequestNeverLeavesTheTimeAheadOfTheStates)
{
    for (const bool fixed : {true, false}) {
        for (const int when : {0, 1, 2}) {  // before the start, after a step, while the step runs
            SCOPED_TRACE(testing::Message() << (fixed ? "fixed step" : "variable step") << ", stop "
                                            << (when == 0 ? "before the start" : when == 1 ? "after a step" : "in the step"));
            ZYRSystem* s = StartRoad(dir_, fixed);
            if (when == 0) {
                ASSERT_EQ(ZYRRequestStop(s), 0);
            }
            ASSERT_EQ(ZYROutputsAtStart(s, in_, out_), 0);
            double t = 1.0;
            if (when == 1) {
                ASSERT_EQ(ZYRDoStep(s, 1, 0.5, in_, out_), 0);
                ASSERT_EQ(ZYRRequestStop(s), 0);
            }
            if (when == 2) {
                g_stopping = s;
                g_evaluationsToStop = 12;
                g_modelEvaluate = s->modelEvaluate;
                s->modelEvaluate = EvaluateThenStop;
            }
            const int r = ZYRDoStep(s, 1, t, in_, out_);
            g_stopping = nullptr;
            if (when < 2) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(s->currentTime, t);
            } else {
                EXPECT_EQ(r, ZYR_STEP_FAILED);
                EXPECT_LT(s->currentTime, t);
                EXPECT_GT(s->currentTime, 0.0);
            }
            EXPECT_NEAR(s->states[0], std::exp(-s->currentTime), 1e-6) << "t = " << s->currentTime;
            EXPECT_NEAR(out_[0], 2 * std::exp(-s->currentTime), 2e-6);  // y0 = x c
            EXPECT_EQ(ZYRGetState(s), ZYR_STATE_STOPPED);
            EXPECT_EQ(s->stopRequest, 0);
            EXPECT_EQ(ZYRDoStep(s, 1, 2.0, in_, out_), ZYR_REFUSED);
            EXPECT_EQ(capture_.all(stderr), "");
            EXPECT_EQ(ZYRTerminate(s), 0);
            EXPECT_EQ(ZYRFree(&s), 0);
        }
    }
}

// The road model's evaluation, wrapped so that the 1-D flow coupling's partner asks to stop at the
// first free evaluation at or after a chosen time (the coupling switched to mode 2 then: its stop
// request, once made, stays for the whole process).
double g_coupledStopAt = INFINITY;
decltype(ZYRSystem::modelEvaluate) g_coupledEvaluate = nullptr;

int EvaluateThenCouplingStop(ZYRSystem* s, double t, double* y, double* ydot, void* w, int* flag)
{
    const bool free = *flag == 0;
    const int r = g_coupledEvaluate(s, t, y, ydot, w, flag);
    if (free && t >= g_coupledStopAt && !Cfd1dStopRequested()) {
        SetCfd1dMode2(1, 2);
        RequestCfd1dStop(t);
    }
    return r;
}

// A stop of the 1-D flow coupling, asked for at the step's start, inside it (before, on and
// between the model's events: the timer at 0.25 and the switch's crossing at ln 2) and at its
// end. The variable-step road ends the step at the first restart after it; both roads report
// the time their states reached: a step that returns 0 reached t, one that ended before t
// returns -700 and the instance stops there, x = e^-t (the closed form) at the instance's time.
TEST_F(Stepping, ACouplingStopNeverLeavesTheTimeAheadOfTheStates)
{
    struct SwitchOffAtEnd {
        ~SwitchOffAtEnd() { SetCfd1dMode(0); }
    } off;
    const double ln2 = std::log(2.0);
    for (const bool fixed : {true, false}) {
        for (const double stopAt : {0.0, 0.1, 0.25, 0.4, 0.69, 0.9, 1.0}) {
            SCOPED_TRACE(testing::Message() << (fixed ? "fixed step" : "variable step") << ", stop at " << stopAt);
            SetCfd1dMode(0);
            ZYRSystem* s = StartRoad(dir_, fixed);
            ASSERT_EQ(ZYROutputsAtStart(s, in_, out_), 0);
            g_coupledStopAt = stopAt;
            g_coupledEvaluate = s->modelEvaluate;
            s->modelEvaluate = EvaluateThenCouplingStop;
            const double t = 1.0;
            const int r = ZYRDoStep(s, 1, t, in_, out_);
            s->modelEvaluate = g_coupledEvaluate;
            // The fixed-step road does not poll the coupling; the variable-step road's restarts
            // after the stop lie at the timer's event and at the switch's crossing.
            const double expected = fixed || stopAt > ln2 ? t : stopAt <= 0.25 ? 0.25 : ln2;
            EXPECT_NEAR(s->currentTime, expected, 1e-5);
            if (s->currentTime < t) {
                EXPECT_EQ(r, ZYR_STEP_FAILED);
                EXPECT_EQ(ZYRGetState(s), ZYR_STATE_STOPPED);
                EXPECT_EQ(ZYRDoStep(s, 1, 2.0, in_, out_), ZYR_REFUSED);
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(s->currentTime, t);
            }
            EXPECT_NEAR(s->states[0], std::exp(-s->currentTime), 1e-6) << "t = " << s->currentTime;
            EXPECT_NEAR(out_[0], 2 * std::exp(-s->currentTime), 2e-6);  // y0 = x c
            EXPECT_EQ(capture_.all(stderr), "");
            EXPECT_EQ(ZYRTerminate(s), 0);
            EXPECT_EQ(ZYRFree(&s), 0);
            SetCfd1dMode(0);
        }
    }
}

// The host may pass one array for the inputs and the outputs: the inputs are read before the
// outputs are written, on both roads and in both orders of inputs and outputs.
TEST_F(Stepping, OneArrayForInputsAndOutputs)
{
    for (const bool fixed : {true, false}) {
        for (const int inputsFirst : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (fixed ? "fixed step" : "variable step") << ", inputs first "
                                            << inputsFirst);
            ZYRSystem* s = StartRoad(dir_, fixed);
            ASSERT_EQ(ZYROutputsAtStart(s, in_, out_), 0);
            double buffer[2] = {1.0, 0.0};
            ASSERT_EQ(ZYRDoStep(s, inputsFirst, 0.3, buffer, buffer), 0);
            // x' = -x + u0 from x(0) = 1: with u0 = 1 (inputs first) x stays 1; with the inputs
            // after the step, the step runs with u0 = 0 and u0 = 1 is kept for the next one.
            const double x = inputsFirst ? 1.0 : std::exp(-0.3);
            EXPECT_NEAR(s->states[0], x, 1e-6);
            EXPECT_EQ(s->inputs[0], 1.0);
            EXPECT_EQ(s->inputs[1], 0.0);
            EXPECT_NEAR(buffer[0], 2 * x, 2e-6);
            ASSERT_EQ(ZYRDoStep(s, 1, 0.6, in_, out_), 0);
            EXPECT_NEAR(s->states[0], x * std::exp(-0.3), 1e-6);  // u0 = 0 from here
            EXPECT_EQ(ZYRTerminate(s), 0);
            EXPECT_EQ(ZYRFree(&s), 0);
        }
    }
}

TEST_F(Stepping, EarlyEndAndFailures)
{
    Start(0.1);
    const double end[2] = {0.0, -1.0};
    EXPECT_EQ(ZYRDoStep(s_, 1, 0.5, end, out_), 0);
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_ENDED_EARLY);
    EXPECT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), ZYR_REFUSED);
    ZYRTerminate(s_);
    ZYRFree(&s_);

    Start(0.1);
    capture_.clear();
    ASSERT_EQ(ZYRDoStep(s_, 1, 0.5, in_, out_), 0);
    EXPECT_EQ(ZYRDoStep(s_, 1, 0.2, in_, out_), ZYR_TRAPPED);
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_ERROR);
    EXPECT_EQ(capture_.all(stderr), "trying to integrate backwards\n\nQuarnwell Velkor model: simulation failed.\n");
}

// Times that no whole number of steps reaches are refused, whatever the fixed step (a step of
// 0 or below takes the whole communication step at once): no step is taken and the states and
// outputs keep their finite values.
TEST_F(Stepping, TimesThatCannotBeReached)
{
    struct Case {
        double step;
        double t;
        const char* message;
    };
    const Case cases[] = {
        {0.1, NAN, "the communication time nan is not a finite number"},
        {0.1, INFINITY, "the communication time inf is not a finite number"},
        {0.1, 1e300, "more fixed steps than can be counted"},
        {0.0, NAN, "the communication time nan is not a finite number"},
        {0.0, INFINITY, "the communication time inf is not a finite number"},
        {-1.0, INFINITY, "the communication time inf is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", time " << c.t);
        Start(c.step);
        const double x = s_->states[road::kX];
        capture_.clear();
        EXPECT_EQ(ZYRDoStep(s_, 1, c.t, in_, out_), ZYR_TRAPPED);
        EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_ERROR);
        EXPECT_NE(capture_.all(stderr).find(c.message), std::string::npos) << capture_.all(stderr);
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(s_->states[road::kX], x);
        EXPECT_TRUE(std::isfinite(s_->outputs[0]));
        ZYRTerminate(s_);
        ASSERT_EQ(ZYRFree(&s_), 0);
    }
}

// An infinite fixed step would take no step at all: every step would leave the states at their
// start values while the time went on. The start refuses it, whether the host or the .sim file
// gives it.
TEST_F(Stepping, InfiniteFixedStepIsRefusedAtTheStart)
{
    for (const bool fromSimFile : {false, true}) {
        SCOPED_TRACE(fromSimFile ? ".sim file" : "host");
        if (fromSimFile) dir_.replaceLine("road_model_.sim", 0, "0 1 0.1 0.1 1e-6 inf 4 0");
        s_ = road::Instantiate(dir_);
        ASSERT_EQ(ZYRSetup(s_, 1), 0);
        if (!fromSimFile) {
            ASSERT_EQ(ZYRSetFixedStepOptions(s_, 0.0, 0, 0, 4, INFINITY, 0.1), 0);
        }
        capture_.clear();
        EXPECT_EQ(ZYRInitialize(s_), ZYR_START_FAILED);
        EXPECT_NE(ZYRGetState(s_), ZYR_STATE_INITIALISED);
        EXPECT_NE(capture_.all(stderr).find("The fixed step inf cannot advance the time: it must be finite.\n"),
                  std::string::npos)
            << capture_.all(stderr);
        ZYRTerminate(s_);
        EXPECT_EQ(ZYRFree(&s_), 0);
    }
}

// A fixed step that is not a finite number (NaN, either infinity) is refused at the start,
// whether the host or the .sim file gives it; so is an order whose method code cannot be formed
// (below 0, above 99, a .sim order of 1e10 read as INT_MAX). The orders taken run: a step from 0
// to 1 follows x = e^-t within the error of their scheme (orders above 4 take the fourth).
TEST_F(Stepping, StepsAndOrdersThatCannotRunAreRefusedAtTheStart)
{
    struct Case {
        const char* simStep;  // the .sim file's step and order, or null for the host's
        const char* simOrder;
        double step;
        int order;
        bool taken;
    };
    const Case cases[] = {
        {nullptr, nullptr, NAN, 4, false},       {nullptr, nullptr, -INFINITY, 4, false},
        {"nan", "4", 0, 0, false},               {"-inf", "4", 0, 0, false},
        {nullptr, nullptr, 0.1, -1, false},      {nullptr, nullptr, 0.1, 100, false},
        {nullptr, nullptr, 0.1, INT_MAX, false}, {nullptr, nullptr, 0.1, INT_MIN, false},
        {"0.1", "1e10", 0, 0, false},            {"0.1", "-1e10", 0, 0, false},
        {"0.1", "-1", 0, 0, false},              {nullptr, nullptr, 0.1, 0, true},
        {nullptr, nullptr, 0.1, 1, true},        {nullptr, nullptr, 0.1, 4, true},
        {nullptr, nullptr, 0.1, 5, true},        {"0.1", "99", 0, 0, true},
    };
    for (const Case& c : cases) {
        for (const int adamsBashforth : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (c.simStep ? "sim " : "host ") << (c.simStep ? c.simStep : "") << " "
                                            << (c.simOrder ? c.simOrder : "") << " " << c.step << " " << c.order
                                            << (adamsBashforth ? " AB" : " RK"));
            road::WorkDir dir;
            if (c.simStep)
                dir.replaceLine("road_model_.sim", 0, std::string("0 1 0.1 0.1 1e-6 ") + c.simStep + " " + c.simOrder + " 0");
            ZYRSystem* s = road::Instantiate(dir);
            capture_.clear();
            if (ZYRSetup(s, 1) != 0) {
                // The .sim file's reader refuses it already (a step that is not a number).
                EXPECT_FALSE(c.taken);
                EXPECT_TRUE(c.simStep != nullptr);
                EXPECT_NE(capture_.all(stderr), "");
                ZYRFree(&s);
                continue;
            }
            if (!c.simStep) {
                ASSERT_EQ(ZYRSetFixedStepOptions(s, 0.0, 0, adamsBashforth, c.order, c.step, 0.1), 0);
            } else {
                s->options->adamsBashforth = adamsBashforth;
            }
            capture_.clear();
            if (!c.taken) {
                EXPECT_EQ(ZYRInitialize(s), ZYR_START_FAILED);
                EXPECT_NE(ZYRGetState(s), ZYR_STATE_INITIALISED);
                const bool stepRefused = !std::isfinite(c.simStep ? std::strtod(c.simStep, nullptr) : c.step);
                EXPECT_NE(capture_.all(stderr).find(stepRefused ? "The fixed step " : "The fixed-step order "),
                          std::string::npos)
                    << capture_.all(stderr);
            } else {
                ASSERT_EQ(ZYRInitialize(s), 0);
                ASSERT_EQ(ZYROutputsAtStart(s, in_, out_), 0);
                ASSERT_EQ(ZYRDoStep(s, 1, 1.0, in_, out_), 0);
                EXPECT_EQ(s->currentTime, 1.0);
                const int order = std::min(std::max(s->options->fixedStepOrder, 1), 4);
                const int p = adamsBashforth ? std::min(order, 2) : order;
                EXPECT_NEAR(s->states[0], std::exp(-1.0), std::pow(0.1, p));
            }
            ZYRTerminate(s);
            EXPECT_EQ(ZYRFree(&s), 0);
        }
    }
}

TEST_F(Stepping, RefusedBeforeTheStart)
{
    s_ = road::Instantiate(dir_);
    EXPECT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), ZYR_REFUSED);
    ASSERT_EQ(ZYRSetup(s_, 1), 0);
    ASSERT_EQ(ZYRInitialize(s_), 0);
    EXPECT_EQ(ZYRDoStep(s_, 1, 1.0, in_, out_), ZYR_REFUSED);  // outputs at start come first
    EXPECT_EQ(ZYRGetState(s_), ZYR_STATE_INITIALISED);
}

}  // namespace
