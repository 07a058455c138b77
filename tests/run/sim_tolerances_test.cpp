/*
 * Tests of the tolerance and time-step settings held by the current system: per-state error-test
 * overrides, the defaults taken from the options, the pointer-argument setters, the communication
 * interval and the moving of the next print time. Each test first builds a CurrentSystem fixture,
 * because calls such as SetErrorTestMode, setintol and SetCommInterval take no system argument and
 * act on the current one. Failures are checked as a thrown SimulationExit together with the exact
 * text captured from stderr or stdout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/exit_trap.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

TEST(TolerancesTest, ErrorTestModeOverridesOneState)
{
    CurrentSystem s(3);
    s->options->tolerance = 1e-4;
    // Mode 1 is relative: state 1 gets the current tolerance 1e-4 as its relative tolerance and
    // 1e-16 as its absolute one.
    SetErrorTestMode(&s->states[1], 1);
    const unsigned two = 2;
    const double tighter = 1e-8;
    // This changes the options to tolerance 1e-8 and error type 2 (absolute); the override already
    // stored for state 1 stays at 1e-16 and 1e-4.
    setintol(&tighter, &two);
    SetErrorTestMode(&s->states[2], 2);
    // the first override keeps the tolerance of its own call
    EXPECT_EQ(s->absTolerances[1], 1e-16);
    EXPECT_EQ(s->relTolerances[1], 1e-4);
    EXPECT_EQ(s->absTolerances[2], 1e-8);
    EXPECT_EQ(s->relTolerances[2], 0.0);

    double a[3], r[3];
    // GetStateTolerances fills both arrays for all three states, taking a stored override where
    // there is one and the options (now 1e-8, type 2) otherwise.
    GetStateTolerances(s.get(), a, r, 3);
    EXPECT_EQ(a[0], 1e-8);  // no override: options, absolute error type
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(a[1], 1e-16);
    EXPECT_EQ(r[1], 1e-4);
    EXPECT_EQ(a[2], 1e-8);
}

// A stored pair that is zero in both parts counts as no override, so state 0 takes the options:
// type 0 (mixed) gives 1e-3 for both parts. State 1 has a nonzero pair and keeps it, even though
// its relative part is zero.
TEST(TolerancesTest, OverridePairsOfZeroUseTheOptions)
{
    CurrentSystem s(2);
    s->options->tolerance = 1e-3;
    s->options->errorType = 0;
    s->absTolerances[0] = 0.0;
    s->relTolerances[0] = 0.0;
    s->absTolerances[1] = 1e-6;
    s->relTolerances[1] = 0.0;
    double a[2], r[2];
    GetStateTolerances(s.get(), a, r, 2);
    EXPECT_EQ(a[0], 1e-3);
    EXPECT_EQ(r[0], 1e-3);
    EXPECT_EQ(a[1], 1e-6);
    EXPECT_EQ(r[1], 0.0);
    // an error type outside 0..2 leaves entries without override untouched
    s->options->errorType = 7;
    // The -1 sentinels show that state 0 is skipped, not written.
    a[0] = r[0] = -1;
    GetStateTolerances(s.get(), a, r, 2);
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(a[1], 1e-6);
}

TEST(TolerancesTest, ErrorTestModeFailures)
{
    {
        ScopedCapture capture;
        // With no current system there is nowhere to record the mode, so the call stops the run.
        SetCurrentSystem(nullptr);
        double x = 0;
        EXPECT_THROW(SetErrorTestMode(&x, 0), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "no structure to record error tst. Exiting ! \n");
    }
    CurrentSystem s(3);
    {
        ScopedCapture capture;
        // A pointer that is not an element of the states array has no rank and is refused.
        double elsewhere = 0;
        EXPECT_THROW(SetErrorTestMode(&elsewhere, 0), SimulationExit);
        EXPECT_EQ(capture.all(stderr),
                  "Unable to locate given variable in state array\nwhile trying to enforce error test mode.\n");
    }
    {
        ScopedCapture capture;
        // Mode 3 is outside 0..2. The message names rank 2, the index of the given element.
        EXPECT_THROW(SetErrorTestMode(&s->states[2], 3), SimulationExit);
        EXPECT_EQ(capture.all(stderr),
                  "Trying to enforce invalid mode for error test and var. rank 2.\n"
                  "Valid values are 0:mixed, 1:relative, 2:absolute.\n");
    }
}

// Each system is checked against its own number of unknowns: a first, small system does not
// limit a second, larger one in the same process.
TEST(TolerancesTest, ErrorTestModeUsesTheSizeOfEachSystem)
{
    {
        CurrentSystem small(2);
        SetErrorTestMode(&small->states[1], 0);
        // Mode 0 (mixed) puts the options' tolerance into the absolute part.
        EXPECT_EQ(small->absTolerances[1], small->options->tolerance);
    }
    CurrentSystem large(6);
    large->options->tolerance = 1e-5;
    // Index 5 is valid only against the six states of this second system.
    SetErrorTestMode(&large->states[5], 2);
    EXPECT_EQ(large->absTolerances[5], 1e-5);
    EXPECT_EQ(large->relTolerances[5], 0.0);
}

TEST(TolerancesTest, DefaultTolerancesAndMaximumStep)
{
    CurrentSystem s;
    s->options->tolerance = 1e-3;
    s->options->errorType = 1;
    s->options->maximumStep = 0.5;
    double a = -1, r = -1, h = 2.0;
    // Type 1 gives 1e-16 and the tolerance. A step of 2.0, above the maximum 0.5, is lowered to
    // 0.5.
    GetDefaultTolerances(s.get(), &a, &r, &h);
    EXPECT_EQ(a, 1e-16);
    EXPECT_EQ(r, 1e-3);
    EXPECT_EQ(h, 0.5);
    h = 0.1;
    // With an unknown type, a and r keep -1. The step 0.1 is already below the maximum and stays.
    s->options->errorType = 9;
    a = r = -1;
    GetDefaultTolerances(s.get(), &a, &r, &h);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(h, 0.1);
}

TEST(TolerancesTest, SetIntolAndSetMaxStep)
{
    CurrentSystem s;
    s->options->tolerance = 1e-3;
    s->options->maximumStep = 1.0;
    {
        ScopedCapture capture;
        const double zero = 0;
        const unsigned bad = 3;
        // Both values are invalid, but only the tolerance message appears, so the tolerance is
        // checked before the error type.
        setintol(&zero, &bad);  // the tolerance message wins
        EXPECT_EQ(capture.all(stderr), "Invalid value for error tolerance in setintol\n");
        capture.clear();
        const double tol = 1e-6;
        setintol(&tol, &bad);
        EXPECT_EQ(capture.all(stderr), "Invalid value error test in setintol\n");
        EXPECT_EQ(s->options->tolerance, 1e-3);
    }
    double h = 2.0;
    // A step of 2.0, above the current maximum 1.0, is not taken and the call returns 0. A step of
    // 0.25 lowers the maximum and returns 1. Zero returns -1 with a message.
    EXPECT_EQ(setmaxstep(&h), 0);
    EXPECT_EQ(s->options->maximumStep, 1.0);
    h = 0.25;
    EXPECT_EQ(setmaxstep(&h), 1);
    EXPECT_EQ(s->options->maximumStep, 0.25);
    h = 0.0;
    ScopedCapture capture;
    EXPECT_EQ(setmaxstep(&h), -1);
    EXPECT_EQ(capture.all(stderr), "Invalid value for maximum time step in setmaxstep\n");
}

TEST(TolerancesTest, CommunicationInterval)
{
    CurrentSystem s;
    s->options->printInterval = 1.0;
    // The interval is the print interval times 1 + 10·2^-52, so 1.0 becomes 1 + 10·2^-52.
    // UpdateCommInterval leaves the change flag at 0, while SetCommInterval applies the same
    // factor and sets it to 1.
    UpdateCommInterval(s.get());
    EXPECT_EQ(GetCommInterval(), 1.0 + 10.0 * std::ldexp(1.0, -52));
    EXPECT_EQ(s->commIntervalChanged, 0);
    SetCommInterval(0.5);
    EXPECT_EQ(GetCommInterval(), 0.5 * (1.0 + 10.0 * std::ldexp(1.0, -52)));
    EXPECT_EQ(s->commIntervalChanged, 1);
}

TEST(TolerancesTest, NextPrintTimeComesBackAfterTheIntervalShrinks)
{
    CurrentSystem s;
    SetCommInterval(0.1);
    double interval = 0, next = 1.0;
    // Starting from t = 0.25 and next = 1.0, the gap 0.75 exceeds the interval of about 0.1, so
    // next moves back by whole intervals until it lies in (t, t + interval]. After 6 steps it is
    // 0.4, a gap of 0.15, still too large; after 7 it is 0.3, a gap of 0.05. The flag is then
    // cleared.
    AdjustNextPrintTime(s.get(), 0.25, &interval, &next, 1e-12);
    EXPECT_EQ(interval, GetCommInterval());
    EXPECT_GT(next - 0.25, 0.0);
    EXPECT_LE(next - 0.25, interval + 1e-12);
    EXPECT_NEAR(next, 1.0 - 7 * interval, 1e-12);
    EXPECT_EQ(s->commIntervalChanged, 0);
    // flag cleared: nothing moves any more
    double again = 5.0;
    // With the flag cleared, a print time of 5.0 is left alone although it is far beyond t.
    AdjustNextPrintTime(s.get(), 0.25, &interval, &again, 1e-12);
    EXPECT_EQ(again, 5.0);
    // within one interval: nothing changes and the flag stays set
    SetCommInterval(0.1);
    double near = 0.3;
    AdjustNextPrintTime(s.get(), 0.25, &interval, &near, 1e-12);
    // Here the gap is 0.3 − 0.25 = 0.05, under one interval of about 0.1.
    EXPECT_EQ(near, 0.3);
    EXPECT_EQ(s->commIntervalChanged, 1);
    // a print time very far away ends near t as well, in a bounded number of steps
    double far = 1e12;
    AdjustNextPrintTime(s.get(), 0.25, &interval, &far, 1e-12);
    EXPECT_GT(far - 0.25, 0.0);
    // The bound 1e-3 is much looser than the 1e-12 tolerance passed, since 1e12 is some 1e13
    // intervals away.
    EXPECT_LE(far - 0.25, interval + 1e-3);
}

TEST(TolerancesTest, IllegalCommunicationIntervalStops)
{
    CurrentSystem s;
    ScopedCapture capture;
    double interval = 1, next = 1;
    // The call stops with a message that shows the illegal value, 0.
    EXPECT_THROW(AdjustNextPrintTime(s.get(), 0, &interval, &next, 0), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "\nIllegal communication interval detected (0).\nValue should be positive.\n");
}

TEST(TolerancesTest, TimesAndInitialStep)
{
    CurrentSystem s;
    SetStartTime(2.0);
    SetFinalTime(9.0);
    s->options->printInterval = 0.5;
    EXPECT_EQ(GetStartTime(), 2.0);
    EXPECT_EQ(GetFinalTime(), 9.0);
    EXPECT_EQ(GetPrintInterval(s.get()), 0.5);
    // The initial step reads 0 until SetInitialTimeStep sets it; the setter also announces the new
    // value on stdout.
    EXPECT_EQ(GetInitialTimeStep(s.get()), 0.0);
    ScopedCapture capture;
    SetInitialTimeStep(1e-4);
    EXPECT_EQ(capture.all(stdout), "Setting time stepping initial value to 0.0001...\n");
    EXPECT_EQ(GetInitialTimeStep(s.get()), 1e-4);
}

}  // namespace
