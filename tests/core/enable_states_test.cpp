/*
 * Tests the per-state enable flags. EnableState switches a state off or on by its address inside
 * the system's state array and keeps a count of disabled states. IsStateEnabled looks a state up
 * by index, and ApplyEnableStates forces the derivatives of disabled states to zero. The flag
 * table is created on demand, and the at-end call removes its registry slot, so the next run
 * starts with every state enabled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/at_end.h"
#include "core/enable_states.h"
#include "core/registry.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

TEST(EnableStatesTest, DisableAndEnableKeepTheCount)
{
    CurrentSystem s(41);
    const unsigned off = 0, on = 1;
    EXPECT_EQ(EnableState(&s->states[7], &off), 1);
    // Disabling the same state again still returns 1 but does not raise the count.
    EXPECT_EQ(EnableState(&s->states[7], &off), 1);
    EnableStates* e = InitializeEnableStatesIfNecessary();
    EXPECT_EQ(e->disabledCount, 1);
    int seven = 7, six = 6;
    EXPECT_EQ(IsStateEnabled(&seven), 0);
    EXPECT_EQ(IsStateEnabled(&six), 1);

    double derivatives[41];
    for (int i = 0; i < 41; ++i) derivatives[i] = -(i + 1.0);
    ApplyEnableStates(derivatives, 41);
    for (int i = 0; i < 41; ++i) {
        if (i == 7) {
            EXPECT_EQ(derivatives[i], 0.0);
            EXPECT_TRUE(std::signbit(derivatives[i]));  // a negative derivative becomes -0
        } else {
            EXPECT_EQ(derivatives[i], -(i + 1.0));
        }
    }
    // An infinite or NaN derivative of a disabled state is 0 as well.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        derivatives[7] = bad;
        ApplyEnableStates(derivatives, 41);
        EXPECT_EQ(derivatives[7], 0.0) << bad;
    }
    // Re-enabling lowers the count back to 0, and the derivative then passes through unchanged.
    EXPECT_EQ(EnableState(&s->states[7], &on), 1);
    EXPECT_EQ(e->disabledCount, 0);
    derivatives[7] = 5.0;
    ApplyEnableStates(derivatives, 41);
    EXPECT_EQ(derivatives[7], 5.0);
}

TEST(EnableStatesTest, BadFlagAndBadAddress)
{
    CurrentSystem s(3);
    const unsigned two = 2, off = 0;
    // A flag other than 0 or 1 returns 0 and leaves the state enabled.
    EXPECT_EQ(EnableState(&s->states[0], &two), 0);
    EnableStates* e = InitializeEnableStatesIfNecessary();
    EXPECT_EQ(e->disabledCount, 0);
    EXPECT_EQ(e->flags[0], 1);
    zyr::test::ScopedCapture capture;
    double elsewhere = 0;
    // An address outside the state array returns 0, prints an error and changes no count.
    EXPECT_EQ(EnableState(&elsewhere, &off), 0);
    EXPECT_EQ(capture.all(stderr), "\nEnableState error: variable not found in Y array.\n");
    EXPECT_EQ(e->disabledCount, 0);
    int outside = 3, negative = -1;
    // Indices outside the array, whether too large or negative, are reported as enabled.
    EXPECT_EQ(IsStateEnabled(&outside), 1);
    EXPECT_EQ(IsStateEnabled(&negative), 1);
}

TEST(EnableStatesTest, NextRunStartsWithEveryStateEnabled)
{
    CurrentSystem s(3);
    const unsigned off = 0;
    EnableState(&s->states[1], &off);
    int slot = ZyrGetPropertyIndex("ZYR_STATE_STATUS");
    EXPECT_NE((*s->registrySlots)[slot], nullptr);
    ZyrcallAtEnd(0);
    EXPECT_EQ((*s->registrySlots)[slot], nullptr);
    int one = 1;
    EXPECT_EQ(IsStateEnabled(&one), 1);
    EXPECT_EQ(InitializeEnableStatesIfNecessary()->disabledCount, 0);
}

}  // namespace
