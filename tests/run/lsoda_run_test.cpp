// The variable-step drivers on a small system of two decaying states: start and steps with
// outputs at print times, the refusals at the start, the residual adapters, the accessors and the
// snapshot of the next print time, and the release of the run record with the system.
#include "run/lsoda_run.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <vector>

#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/run/support/driver_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

std::vector<double>& OutputTimes()
{
    static std::vector<double> times;
    return times;
}

int Decay(ZYRSystem* s, double, double* y, double* ydot, void*, int*)
{
    s->firstCall = 0;  // as a model evaluation does
    ydot[0] = -y[0];
    ydot[1] = -3.0 * y[1];
    return 0;
}

int RecordOutput(ZYRSystem* s, double t, double*, double*, int*)
{
    OutputTimes().push_back(t);
    s->lastOutputTime = t;
    return 0;
}

class LsodaDriverRun : public ::testing::Test {
protected:
    LsodaDriverRun() : system_(2, 4, 0)
    {
        ZYRSystem* s = system_.get();
        s->explicitSolverWork = static_cast<double*>(std::calloc(13 * 2, sizeof(double)));
        s->modelEvaluate = Decay;
        s->outputAfterStep = RecordOutput;
        s->states[0] = 1.0;
        s->states[1] = 2.0;
        zyr::test::SetDriverTestOptions(s);
        OutputTimes().clear();
    }
    ZYRSystem* s() { return system_.get(); }

    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

TEST_F(LsodaDriverRun, StepsWriteEveryPrintTimeOnceAndReachTheClosedForm)
{
    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
    EXPECT_EQ(GetNumDiscontinuities(s()), 0);
    ASSERT_EQ(IntegrateStep(s(), 0.0, 0.4), 1);
    ASSERT_EQ(IntegrateStep(s(), 0.4, 1.0), 1);
    EXPECT_NEAR(s()->states[0], std::exp(-1.0), 1e-7);
    EXPECT_NEAR(s()->states[1], 2 * std::exp(-3.0), 1e-7);
    const std::vector<double> expected = {0.0, 0.25, 0.5, 0.75, 1.0};
    ASSERT_EQ(OutputTimes().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(OutputTimes()[k], expected[k], 1e-12);
    // A step to a time not after the current one writes nothing.
    ASSERT_EQ(IntegrateStep(s(), 1.0, 1.0), 1);
    EXPECT_EQ(OutputTimes().size(), expected.size());
}

// A host that steps from communication time to communication time gets one record per print
// time start + k interval, the last at the stop time itself and none after it, whatever the start
// time: the print times are not a sum of intervals whose rounding would put the stop time's just
// before it (a second record at the stop time) or just after it.
TEST_F(LsodaDriverRun, EachPrintTimeOnceAndTheLastAtTheStopTime)
{
    struct Case {
        double start, stop, interval, comm;
    };
    const Case cases[] = {
        {0, 100, 0.1, 0.1}, {2, 3, 0.1, 0.1}, {10, 11, 0.1, 0.1}, {3600, 3610, 0.1, 0.1}, {0, 600, 0.1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " every " << c.interval);
        SImOptions* o = s()->options;
        o->startTime = c.start;
        o->finalTime = c.stop;
        o->printInterval = c.interval;
        s()->states[0] = 1.0;
        s()->states[1] = 2.0;
        OutputTimes().clear();
        ASSERT_EQ(Integrate(s(), c.start, c.start), 1);
        double t = c.start;
        for (long k = 1; t < c.stop; ++k) {
            const double next = std::fmin(c.start + static_cast<double>(k) * c.comm, c.stop);
            ASSERT_EQ(IntegrateStep(s(), t, next), 1) << capture_.all();
            t = next;
        }
        const std::vector<double>& times = OutputTimes();
        const auto printTimes = static_cast<size_t>(std::lround((c.stop - c.start) / c.interval)) + 1;
        ASSERT_EQ(times.size(), printTimes);
        EXPECT_EQ(times.back(), c.stop);
        for (size_t k = 0; k < times.size(); ++k) {
            EXPECT_LE(times[k], c.stop) << k;
            EXPECT_NEAR(times[k], c.start + static_cast<double>(k) * c.interval, 1e-9 * c.interval) << k;
        }
    }
}

// x' = -x with a held value that a sampler takes once, at 0.900001 (the discontinuity protocol of
// a model: the evaluation time, the mode from the flag, the check's answer); each record keeps
// the held value of its print evaluation.
struct HeldRecord {
    double t, held;
};
std::vector<HeldRecord>& HeldRecords()
{
    static std::vector<HeldRecord> records;
    return records;
}
double g_held = 0.0;

// x0' = -x0, x1' = -3 x1 under the discontinuity protocol of a model: the evaluation time, the
// mode from the flag, `body` (the submodels), the check's answer.
template <class Body>
int DecayUnderProtocol(ZYRSystem* s, double t, double* y, double* ydot, int* flag, Body body)
{
    s->firstCall = 0;
    SetEvalTime(t);
    const int mode = *flag;
    SetDisconModeAndState(&mode);
    body();
    ydot[0] = -y[0];
    ydot[1] = -3.0 * y[1];
    if (*flag == 2) *flag = GetDisconState();
    return 0;
}

int SampledDecay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    return DecayUnderProtocol(s, t, y, ydot, flag, [&] {
        const double ts = 0.900001;
        if (g_held == 0.0 && RequestSampleTime(&ts)) g_held = y[0];
    });
}

int RecordHeld(ZYRSystem* s, double t, double* y, double* yp, int* flag)
{
    s->modelEvaluate(s, t, y, yp, nullptr, flag);  // the print evaluation, as the results do
    HeldRecords().push_back({t, g_held});
    s->lastOutputTime = t;
    return 0;
}

TEST_F(LsodaDriverRun, APrintTimeBeforeASampleInItsStepIsWrittenOnceWithTheValueBeforeTheSample)
{
    // Print times every 0.3, calls every 1 s: 0.9 is the last print time of the first call (the
    // next, 1.2, lies beyond it), and the step that crosses it holds the sample at 0.900001. Its
    // record holds the value before the sample, once; it used to hold the sampled 0.406569.
    s()->modelEvaluate = SampledDecay;
    s()->outputAfterStep = RecordHeld;
    s()->options->finalTime = 2.0;
    s()->options->printInterval = 0.3;
    g_held = 0.0;
    HeldRecords().clear();
    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
    ASSERT_EQ(IntegrateStep(s(), 0.0, 1.0), 1);
    ASSERT_EQ(IntegrateStep(s(), 1.0, 2.0), 1);
    EXPECT_NEAR(g_held, std::exp(-0.900001), 1e-6);
    std::vector<double> times;
    for (const HeldRecord& r : HeldRecords()) {
        times.push_back(r.t);
        EXPECT_EQ(r.held, r.t < 0.900001 ? 0.0 : g_held) << r.t;
    }
    const std::vector<double> expected = {0.0, 0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.0};
    ASSERT_EQ(times.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(times[k], expected[k], 1e-12) << k;
}

// x0' = -x0 + u with a sampler that holds x0 every 0.01 s, and a host that sets u = 1 for the
// calls after the one that ends at 0.5 (x1' = -3 x1 aside). Each sample is taken once, by the
// call that reaches its time (one at a call's end by that call), holding the closed form there:
// x = e^-t to 0.5, then 1 + (e^-0.5 - 1) e^-(t - 0.5). The samples inside the integrator's last
// step after the requested time used to be taken in that call, on the old input (the one at 0.51
// held 0.6004956 for 0.6104457), and never again; one passed by a call that takes no step (its
// end a few doubles from its start) was never taken, and the sampler stopped there.
struct TakenSample {
    double t, x;
    int call;
};
std::vector<TakenSample> g_taken;
int g_call = 0;
double g_input = 0.0;

int SampledInputDecay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    return DecayUnderProtocol(s, t, y, ydot, flag, [&] {
        const double ts = 0.01 * static_cast<double>(g_taken.size() + 1);
        if (RequestSampleTime(&ts)) g_taken.push_back({t, y[0], g_call});
    });
}

int SampledInputDecayWithInput(ZYRSystem* s, double t, double* y, double* ydot, void* work, int* flag)
{
    const int result = SampledInputDecay(s, t, y, ydot, work, flag);
    ydot[0] += g_input;
    return result;
}

TEST_F(LsodaDriverRun, EachSampleIsTakenByTheCallThatReachesItsTimeWithThatCallsInput)
{
    struct Case {
        std::vector<double> ends;  // the host's communication times; one of them is 0.5
        double maximumStep;
    };
    const Case cases[] = {
        {{0.25, 0.5, 0.75, 1.0}, 0.1},       {{0.5, 1.0}, 0.1},  {{0.13, 0.37, 0.5, 0.77, 1.0}, 0.1},
        {{0.5, 0.51, 0.515, 1.0}, 0.1},      {{0.25, 0.5, 0.75, 1.0}, 10.0}, {{0.5, 1.0}, 10.0},
        {{0.3, 0.5, 0.505, 0.8, 1.0}, 10.0},
        // Calls a few doubles before and after the sample at 0.29, too close for the integrator
        // to tell apart: the second takes no step, and the sample it passed was never taken, nor
        // any after it (28 of 100).
        {{0.2899999999999999, 0.29000000000000004, 0.5, 0.5000000000000001, 1.0}, 10.0},
        {{0.2899999999999999, 0.29000000000000004, 0.5, 0.5000000000000001, 1.0}, 0.1},
    };
    const auto closedForm = [](double t) {
        return t <= 0.5 ? std::exp(-t) : 1.0 + (std::exp(-0.5) - 1.0) * std::exp(-(t - 0.5));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum step " << c.maximumStep << ", last call to " << c.ends.back()
                                        << " in " << c.ends.size() << " calls");
        s()->modelEvaluate = SampledInputDecayWithInput;
        zyr::test::SetDriverTestOptions(s());
        s()->options->maximumStep = c.maximumStep;
        s()->states[0] = 1.0;
        s()->states[1] = 2.0;
        g_taken.clear();
        g_input = 0.0;
        g_call = 0;
        ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
        double t = 0.0;
        for (size_t k = 0; k < c.ends.size(); ++k) {
            g_call = static_cast<int>(k) + 1;
            ASSERT_EQ(IntegrateStep(s(), t, c.ends[k]), 1) << capture_.all();
            t = c.ends[k];
            // Every sample due at or before the call's end is taken, and none after it.
            size_t due = 0;
            while (0.01 * static_cast<double>(due + 1) <= t) ++due;
            ASSERT_EQ(g_taken.size(), due) << "after the call to " << t;
            if (t >= 0.5) g_input = 1.0;
        }
        ASSERT_EQ(g_taken.size(), 100u);
        for (size_t j = 0; j < g_taken.size(); ++j) {
            const TakenSample& sample = g_taken[j];
            const double ts = 0.01 * static_cast<double>(j + 1);
            EXPECT_EQ(sample.t, ts) << j;
            const int call = sample.call;
            ASSERT_GE(call, 1) << ts;
            EXPECT_LE(ts, c.ends[static_cast<size_t>(call - 1)]) << ts;
            if (call > 1) {
                EXPECT_GT(ts, c.ends[static_cast<size_t>(call - 2)]) << ts;
            }
            EXPECT_NEAR(sample.x, closedForm(ts), 1e-6) << ts;
        }
        EXPECT_NEAR(s()->states[0], closedForm(1.0), 1e-6);
    }
}

// x' = -x with an output that counts the time events passed (a step source, say): an event is
// passed by the free evaluation at or after its time, as a model's timer does.
struct EventRecord {
    double t, passed, x;
};
std::vector<EventRecord>& EventRecords()
{
    static std::vector<EventRecord> records;
    return records;
}
std::vector<double> g_events;
size_t g_passed = 0;

int EventCountingDecay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    return DecayUnderProtocol(s, t, y, ydot, flag, [&] {
        if (GetDisconMode() == DISCON_MODE_FREE)
            while (g_passed < g_events.size() && t >= g_events[g_passed]) ++g_passed;
        if (g_passed < g_events.size()) ScheduleTimeDiscon(&g_events[g_passed]);
    });
}

// The output a record holds, read after the print evaluation.
double (*g_output)() = nullptr;

int RecordWithOutput(ZYRSystem* s, double t, double* y, double* yp, int* flag)
{
    s->modelEvaluate(s, t, y, yp, nullptr, flag);  // the print evaluation, as the results do
    EventRecords().push_back({t, g_output(), y[0]});
    s->lastOutputTime = t;
    return 0;
}

// The records come in time order with the state e^-t, each passes `check` (given the record
// before it, null for the first), and each print time k interval, k = 0 .. count, has one.
void ExpectRecordsInOrderAtEveryPrintTime(double interval, int count,
                                          const std::function<void(const EventRecord&, const EventRecord*)>& check)
{
    const std::vector<EventRecord>& records = EventRecords();
    ASSERT_FALSE(records.empty());
    for (size_t r = 0; r < records.size(); ++r) {
        const EventRecord& rec = records[r];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "record " << r << " at " << rec.t);
        const EventRecord* previous = r > 0 ? &records[r - 1] : nullptr;
        if (previous) {
            EXPECT_GE(rec.t, previous->t);
        }
        EXPECT_NEAR(rec.x, std::exp(-rec.t), 1e-6);
        check(rec, previous);
    }
    for (int k = 0; k <= count; ++k) {
        const double printTime = static_cast<double>(k) * interval;
        bool found = false;
        for (const EventRecord& rec : records) found = found || std::fabs(rec.t - printTime) <= 1e-9 * interval;
        EXPECT_TRUE(found) << "print time " << printTime;
    }
}

// Samples on every print time k × interval, and a host that stops stepping at a communication
// time before the final time (it ends the run there) or at the final time. Every print time up to
// the last communication time has a record at its time, holding the state e^-t and the samples
// due at its time: the print time at a step's requested time used to wait for the next step (lost
// when none came), and the final time's was written before the sample taken there.
TEST_F(LsodaDriverRun, EveryPrintTimeReachedIsRecordedAfterItsSamples)
{
    s()->modelEvaluate = EventCountingDecay;
    s()->outputAfterStep = RecordWithOutput;
    g_output = [] { return static_cast<double>(g_passed); };
    const int printTimes = 12;
    for (const double p : {0.1, 0.3, 0.01, 0.25, 7.0, 1e-4}) {
        for (const double commPerInterval : {1.0, 2.0, 0.5, 3.0}) {
            for (const int atDiscontinuities : {0, 1}) {
                // k: the host's last communication time is k comm (the final time, or before it).
                for (const int lastComm : {printTimes, 7}) {
                    const double comm = commPerInterval * p;
                    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "interval " << p << " communication step "
                                                    << comm << " records at discontinuities " << atDiscontinuities
                                                    << " host stops after " << lastComm << " steps");
                    SImOptions* o = s()->options;
                    o->startTime = 0.0;
                    o->finalTime = static_cast<double>(printTimes) * p;
                    o->printInterval = p;
                    o->maximumStep = p;
                    o->outputAtDiscontinuities = atDiscontinuities;
                    s()->states[0] = 1.0;
                    s()->states[1] = 2.0;
                    g_events.clear();
                    for (int k = 1; k <= printTimes; ++k) g_events.push_back(static_cast<double>(k) * p);
                    g_passed = 0;
                    EventRecords().clear();
                    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
                    double t = 0.0;
                    for (int k = 1; k <= lastComm && t < o->finalTime; ++k) {
                        const double next = std::fmin(static_cast<double>(k) * comm, o->finalTime);
                        ASSERT_EQ(IntegrateStep(s(), t, next), 1) << capture_.all();
                        t = next;
                    }
                    const std::vector<EventRecord>& records = EventRecords();
                    for (const EventRecord& rec : records) {
                        EXPECT_LE(rec.t, t);
                        EXPECT_NEAR(rec.x, std::exp(-rec.t), 1e-6) << rec.t;
                    }
                    for (int k = 0; k <= printTimes && static_cast<double>(k) * p <= t * (1 + 1e-12); ++k) {
                        const double printTime = static_cast<double>(k) * p;
                        // The samples due at the record's own time are taken (a record at
                        // discontinuities before an event may stand beside it).
                        bool found = false;
                        for (const EventRecord& rec : records) {
                            size_t due = 0;
                            for (const double te : g_events) due += te <= rec.t;
                            found = found || (std::fabs(rec.t - printTime) <= 1e-9 * p && rec.passed == due);
                        }
                        EXPECT_TRUE(found) << "print time " << printTime;
                    }
                }
            }
        }
    }
}

// Time events on print times (the grid's print times k × interval × (1 + 10 eps) land a few
// doubles after them), a few doubles before and after them, and inside print intervals; print
// intervals that are not binary fractions; communication steps longer and shorter than the print
// interval; records at discontinuities on and off. The records come in time order; one after an
// event holds the output after it, one before holds the output before it (a record at the event's
// own time may hold either); each print time has its record; the state is e^-t throughout. A
// print time a few doubles after an event used to be written before the event's record, with the
// output from before the event.
TEST_F(LsodaDriverRun, RecordsAroundTimeEventsComeInTimeOrderWithTheOutputsOfTheirSide)
{
    s()->modelEvaluate = EventCountingDecay;
    s()->outputAfterStep = RecordWithOutput;
    g_output = [] { return static_cast<double>(g_passed); };
    const auto ulpsAway = [](double t, int ulps) {
        for (int k = 0; k < std::abs(ulps); ++k) t = std::nextafter(t, ulps < 0 ? -INFINITY : INFINITY);
        return t;
    };
    for (const double p : {0.1, 0.3, 0.01, 0.25}) {
        const auto grid = [p](int k) { return static_cast<double>(k) * p; };
        // the seventh print time as the run counts it, which a restart just after an event one
        // double before it reaches exactly
        const double seventh = 7.0 * (p * (1.0 + 10.0 * DBL_EPSILON));
        std::vector<double> events = {ulpsAway(grid(1), -2), grid(2), ulpsAway(grid(3), -1), 3.37 * p};
        events.insert(events.end(), {ulpsAway(grid(4), 2), ulpsAway(grid(5), -4), grid(6), ulpsAway(seventh, -1)});
        events.insert(events.end(), {ulpsAway(grid(8), -3), 9.5 * p});
        const int printTimes = 12;
        for (const double comm : {4.0 * p, 2.0 * p, p, 0.5 * p, 3.0 * p}) {
            for (const int atDiscontinuities : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "interval " << p << " communication step " << comm
                                                << " records at discontinuities " << atDiscontinuities);
                SImOptions* o = s()->options;
                o->startTime = 0.0;
                o->finalTime = grid(printTimes);
                o->printInterval = p;
                o->maximumStep = p;
                o->outputAtDiscontinuities = atDiscontinuities;
                s()->states[0] = 1.0;
                s()->states[1] = 2.0;
                g_events = events;
                g_passed = 0;
                EventRecords().clear();
                ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
                double t = 0.0;
                for (int k = 1; t < o->finalTime; ++k) {
                    const double next = std::fmin(static_cast<double>(k) * comm, o->finalTime);
                    ASSERT_EQ(IntegrateStep(s(), t, next), 1) << capture_.all();
                    t = next;
                }
                EXPECT_EQ(g_passed, events.size());
                ExpectRecordsInOrderAtEveryPrintTime(p, printTimes, [&](const EventRecord& rec, const EventRecord*) {
                    size_t strictlyBefore = 0, upTo = 0;
                    for (double te : events) {
                        if (te < rec.t) ++strictlyBefore;
                        if (te <= rec.t) ++upTo;
                    }
                    EXPECT_GE(rec.passed, static_cast<double>(strictlyBefore));
                    EXPECT_LE(rec.passed, static_cast<double>(upTo));
                });
            }
        }
    }
}

// x' = -x with a switch that turns on when x falls below 1/2 and reports the change as a
// discontinuity at the point of the check (the step that finds it ends at the restart): the
// print times inside that step are written from the step, after the record at its start (the last
// clean time) and before the restart's. They used to come before the record at the step's start.
int g_switch = 0;

int SwitchedDecay(ZYRSystem* s, double t, double* y, double* ydot, void*, int* flag)
{
    return DecayUnderProtocol(s, t, y, ydot, flag, [&] {
        const int fresh = y[0] < 0.5 ? 1 : 0;
        if (GetDisconMode() == DISCON_MODE_FREE) {
            g_switch = fresh;
        } else {
            const int changed = fresh != g_switch ? 1 : 0;
            const int atPoint = 1;
            FlagDisconWithKind(&changed, &atPoint);
        }
    });
}

TEST_F(LsodaDriverRun, PrintTimesInsideAStepEndingAtADiscontinuityFollowTheRecordAtItsStart)
{
    s()->modelEvaluate = SwitchedDecay;
    s()->outputAfterStep = RecordWithOutput;
    g_output = [] { return static_cast<double>(g_switch); };
    for (const double p : {0.01, 0.03, 0.1}) {
        for (const double maximumStep : {0.1, 0.3}) {
            for (const int atDiscontinuities : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "interval " << p << " maximum step " << maximumStep
                                                << " records at discontinuities " << atDiscontinuities);
                SImOptions* o = s()->options;
                o->startTime = 0.0;
                o->finalTime = 1.0;
                o->printInterval = p;
                o->maximumStep = maximumStep;
                o->outputAtDiscontinuities = atDiscontinuities;
                s()->states[0] = 1.0;
                s()->states[1] = 2.0;
                g_switch = 0;
                EventRecords().clear();
                ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
                ASSERT_EQ(IntegrateStep(s(), 0.0, 1.0), 1) << capture_.all();
                EXPECT_EQ(g_switch, 1);
                const int printTimes = static_cast<int>(std::lround(1.0 / p));
                // once on, the switch stays on; off before x reaches 1/2 at ln 2
                const auto switched = [](const EventRecord& rec, const EventRecord* previous) {
                    if (previous) {
                        EXPECT_GE(rec.passed, previous->passed);
                    }
                    if (rec.t < std::log(2.0) - 1e-9) {
                        EXPECT_EQ(rec.passed, 0.0);
                    }
                };
                ExpectRecordsInOrderAtEveryPrintTime(p, printTimes, switched);
            }
        }
    }
}

// At 1.7e9 s doubles lie 2.4e-7 s apart: every step's end is rounded by that much, and a state
// integrated over 1 s at the tolerance 1e-10 misses y = e^-(t - start) by about 1e-6 (against
// 1e-11 from the start 0). The start says so, naming the start time and the tolerance; a start
// whose times are fine enough says nothing.
TEST_F(LsodaDriverRun, TimeResolutionBelowTheToleranceIsReported)
{
    struct Case {
        double start, tolerance;
        bool warned;
        double error;  // the most y may miss the closed form by
    };
    for (const Case& c : {Case{1.7e9, 1e-10, true, 1e-4}, Case{1.7e9, 1e-4, false, 1e-3}, Case{0, 1e-10, false, 1e-8},
                          Case{3600, 1e-10, false, 1e-8}}) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.tolerance);
        capture_.clear();
        SImOptions* o = s()->options;
        o->startTime = c.start;
        o->finalTime = c.start + 1;
        o->tolerance = c.tolerance;
        s()->states[0] = 1.0;
        s()->states[1] = 2.0;
        ASSERT_EQ(Integrate(s(), c.start, c.start), 1);
        ASSERT_EQ(IntegrateStep(s(), c.start, c.start + 1), 1);
        EXPECT_NEAR(s()->states[0], std::exp(-1.0), c.error);
        const std::string err = capture_.all(stderr);
        if (c.warned) {
            EXPECT_NE(err.find("Warning: the tolerance 1e-10 cannot be met from the start time 1.7e+09 s"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
        }
    }
}

// The warning names the time whose spacing limits the run, its largest: the start time where the
// spacing there is the same (1.7e9 s and 1.7e9 + 1 s both lie 2^-22 s apart), else that time
// (3610 s, 2^-41 s apart, where the start 0 is far finer); and it advises a start nearer 0 only
// where the same run from 0 would meet the tolerance: 3000 to 5000 s at 5e-12 (2^-40 s at 5000 s
// against 2^-42 s at 2000 s, over steps of 0.1 s), not 0 to 3610 s nor -3610 to 0 s at 1e-12.
TEST_F(LsodaDriverRun, TimeResolutionWarningNamesTheLargestTime)
{
    struct Case {
        double start, final, tolerance;
        std::string line;
    };
    const std::string advice = " A start time nearer 0 keeps the resolution.";
    const Case cases[] = {
        {1.7e9, 1.7e9 + 1, 1e-10,
         "the tolerance 1e-10 cannot be met from the start time 1.7e+09 s: times there are resolved to 2.38419e-07 "
         "s only, and with steps of at most 0.1 s the results may be off by about 2.38419e-06." + advice},
        {1.7e9, 1e30, 1e-10,
         "the tolerance 1e-10 cannot be met from the start time 1.7e+09 s: times there are resolved to 2.38419e-07 "
         "s only, and with steps of at most 0.1 s the results may be off by about 2.38419e-06." + advice},
        {0, 3610, 1e-12,
         "the tolerance 1e-12 cannot be met at the time 3610 s: times there are resolved to 4.54747e-13 s only, and "
         "with steps of at most 0.1 s the results may be off by about 4.54747e-12."},
        {-3610, 0, 1e-12,
         "the tolerance 1e-12 cannot be met from the start time -3610 s: times there are resolved to 4.54747e-13 s "
         "only, and with steps of at most 0.1 s the results may be off by about 4.54747e-12."},
        {3000, 5000, 5e-12,
         "the tolerance 5e-12 cannot be met at the time 5000 s: times there are resolved to 9.09495e-13 s only, and "
         "with steps of at most 0.1 s the results may be off by about 9.09495e-12." + advice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.final);
        capture_.clear();
        SImOptions* o = s()->options;
        o->startTime = c.start;
        o->finalTime = c.final;
        o->tolerance = c.tolerance;
        ASSERT_EQ(Integrate(s(), c.start, c.start), 1);
        EXPECT_EQ(capture_.all(stderr), "\nWarning: " + c.line + "\n");
    }
}

TEST_F(LsodaDriverRun, StartsThatCannotRunAreRefused)
{
    for (double h : {0.0, -1.0, std::nan("")}) {
        s()->options->maximumStep = h;
        EXPECT_EQ(Integrate(s(), 0.0, 0.0), 0);
        EXPECT_EQ(GetLsodaRun(s()), nullptr);
    }
    EXPECT_NE(capture_.all(stderr).find("maximum step"), std::string::npos);
}

TEST_F(LsodaDriverRun, StabilizingStartReachesTheSteadyStateFirst)
{
    // y' = -y, -3 y: the steady state is 0; it is written at the start time before any step
    SetRunType(ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC);
    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
    EXPECT_NEAR(s()->states[0], 0.0, 1e-8);
    EXPECT_NEAR(s()->states[1], 0.0, 1e-8);
    ASSERT_FALSE(OutputTimes().empty());
    EXPECT_EQ(OutputTimes().back(), 0.0);
    EXPECT_EQ(isstabrun(), 0);  // the start clears the stabilizing phase
}

// Two models without a steady state: y0' = -y0 beside y1' = 1, and a fed exchange y0' = 1e-3 - a,
// y1' = a with a = 2 y0 - 0.5 y1 (the total grows at 1e-3 everywhere).
int ConstantRate(ZYRSystem* s, double, double* y, double* ydot, void*, int*)
{
    s->firstCall = 0;
    ydot[0] = -y[0];
    ydot[1] = 1.0;
    return 0;
}

int FedExchange(ZYRSystem* s, double, double* y, double* ydot, void*, int*)
{
    s->firstCall = 0;
    const double a = 2.0 * y[0] - 0.5 * y[1];
    ydot[0] = 1e-3 - a;
    ydot[1] = a;
    return 0;
}

// A stabilizing start that finds no steady state fails the run: Integrate returns 0 with the
// message, and no result is written from the failed point (the run went on from it, writing it
// as the first result).
TEST_F(LsodaDriverRun, AStabilizingStartWithoutASteadyStateFailsTheRunAndWritesNothing)
{
    for (DerivFunc model : {ConstantRate, FedExchange}) {
        s()->modelEvaluate = model;
        s()->states[0] = 1.0;
        s()->states[1] = 2.0;
        OutputTimes().clear();
        capture_.clear();
        SetRunType(ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC);
        EXPECT_EQ(Integrate(s(), 0.0, 0.0), 0);
        EXPECT_TRUE(OutputTimes().empty());
        EXPECT_NE(capture_.all(stderr).find("The stabilizing start found no steady state"), std::string::npos)
            << capture_.all(stderr);
    }
}

// Every stabilizing start searches, however many ran before it in the process (a later one took
// its start values as the steady state: the model moves nothing in the working area).
TEST_F(LsodaDriverRun, EveryStabilizingStartOfAProcessSearches)
{
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        s()->states[0] = 1.0;
        s()->states[1] = 2.0;
        SetRunType(ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC);
        ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
        EXPECT_NEAR(s()->states[0], 0.0, 1e-8);
        EXPECT_NEAR(s()->states[1], 0.0, 1e-8);
    }
}

// Restoring without a saved snapshot restores nothing: the next print time and the states stay,
// so the following step writes the print times still to come, each once and in order.
TEST_F(LsodaDriverRun, RestoreWithoutASnapshotLeavesThePrintTimeAlone)
{
    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
    ASSERT_EQ(IntegrateStep(s(), 0.0, 0.4), 1);
    ASSERT_EQ(s()->snapshot, nullptr);
    const double next = GetOdeNextOutputTime(s());
    EXPECT_NEAR(next, 0.5, 1e-14);
    const double y0 = s()->states[0];
    EXPECT_EQ(RestoreSnapshotOde(s()), 1e-30);
    EXPECT_EQ(GetOdeNextOutputTime(s()), next);
    EXPECT_EQ(s()->states[0], y0);
    ASSERT_EQ(IntegrateStep(s(), 0.4, 1.0), 1);
    const std::vector<double> expected = {0.0, 0.25, 0.5, 0.75, 1.0};
    ASSERT_EQ(OutputTimes().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(OutputTimes()[k], expected[k], 1e-12) << k;
    EXPECT_NEAR(s()->states[0], std::exp(-1.0), 1e-7);
}

TEST_F(LsodaDriverRun, AdaptersAccessorsAndSnapshot)
{
    EXPECT_EQ(GetOdeNextOutputTime(s()), 1e-30);
    SetOdeNextOutputTime(s(), 5.0);  // no record: nothing happens
    ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
    EXPECT_NEAR(GetOdeNextOutputTime(s()), 0.25, 1e-14);
    // The residual adapters: delta = f(t, y) - y'.
    double y[2] = {1.0, 1.0}, yp[2] = {0.5, 0.5}, delta[2] = {};
    int flag = 1;
    s()->residual(s(), 0.0, y, yp, delta, &flag);
    EXPECT_DOUBLE_EQ(delta[0], -1.5);
    EXPECT_DOUBLE_EQ(delta[1], -3.5);
    double column[2] = {};
    s()->residualColumn(s(), 0.0, y, yp, column, 1);  // no column evaluator: whole-model column
    EXPECT_DOUBLE_EQ(column[1], -3.5);
    // The snapshot keeps the next print time with the states.
    SaveSnapshotOde(s(), 0.0);
    SetOdeNextOutputTime(s(), 0.75);
    s()->states[0] = 9.0;
    EXPECT_EQ(RestoreSnapshotOde(s()), 0.0);
    EXPECT_NEAR(GetOdeNextOutputTime(s()), 0.25, 1e-14);
    EXPECT_EQ(s()->states[0], 1.0);
    SetOdeFinalTime(s(), 0.5);
    EXPECT_EQ(GetLsodaRun(s())->finalTime, 0.5);
    EXPECT_EQ(s()->solverRunKind, ZYR_SOLVER_RUN_LSODA);
    // The run record goes with the system (the sanitizer build sees a leak otherwise).
}

// x0' = -x0, x1' = x0^2 - 3 x1, and a column evaluator that writes the rows of its state only, as
// the model's evaluators do: row 0 and row 1 for x0, row 1 for x1.
int Coupled(ZYRSystem* s, double, double* y, double* ydot, void*, int*)
{
    s->firstCall = 0;
    ydot[0] = -y[0];
    ydot[1] = y[0] * y[0] - 3.0 * y[1];
    return 0;
}

int CoupledColumn(ZYRSystem*, double, double* y, double* column, void*, int k)
{
    if (k == 0) column[0] = -y[0];
    column[1] = y[0] * y[0] - 3.0 * y[1];
    return 0;
}

// x0' = -x0, x1' = x0 (an integrator): the column of x1 writes no row at all, its own included.
int Integrator(ZYRSystem* s, double, double* y, double* ydot, void*, int*)
{
    s->firstCall = 0;
    ydot[0] = -y[0];
    ydot[1] = y[0];
    return 0;
}

int IntegratorColumn(ZYRSystem*, double, double* y, double* column, void*, int k)
{
    if (k == 0) {
        column[0] = -y[0];
        column[1] = y[0];
    }
    return 0;
}

TEST_F(LsodaDriverRun, ResidualColumnEqualsTheWholeResidualAtThePerturbedPoint)
{
    // The DAE Jacobians hand the adapter the base residual f - y', move y_k by del and y'_k by
    // cj del, and take (column - base) / del as Jacobian column k. Every row equals the whole
    // residual at the perturbed point, bit for bit, so the quotient is df/dy_k - cj on the
    // diagonal and df/dy_k elsewhere: 0 where f does not depend on y_k, whatever y' is, also on
    // the diagonal of a column whose evaluator writes no row of its own.
    struct Case {
        const char* name;
        DerivFunc model;
        JacColumnFunc column;
        double dfdy[2][2];  // [row][column] at y = (1.5, 0.5)
    };
    const Case cases[] = {
        {"coupled", Coupled, CoupledColumn, {{-1.0, 0.0}, {2.0 * 1.5, -3.0}}},
        {"integrator", Integrator, IntegratorColumn, {{-1.0, 0.0}, {1.0, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s()->modelEvaluate = c.model;
        s()->jacobianColumn = nullptr;
        ASSERT_EQ(Integrate(s(), 0.0, 0.0), 1);
        s()->jacobianColumn = c.column;
        const double y0[2] = {1.5, 0.5}, yp[2] = {0.25, -4.0};
        const double cj = 2.0, del = 1e-7;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            double y[2] = {y0[0], y0[1]}, ypk[2] = {yp[0], yp[1]}, base[2];
            int flag = 1;
            s()->residual(s(), 0.0, y, ypk, base, &flag);
            y[k] += del;
            ypk[k] += cj * del;
            double column[2] = {base[0], base[1]};
            s()->residualColumn(s(), 0.0, y, ypk, column, k);
            double whole[2];
            flag = 1;
            s()->residual(s(), 0.0, y, ypk, whole, &flag);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(column[i], whole[i]) << "row " << i;
                EXPECT_NEAR((column[i] - base[i]) / del, c.dfdy[i][k] - (i == k ? cj : 0.0), 1e-6) << "row " << i;
            }
        }
    }
}

}  // namespace
