/*
 * Checks that the forced-last-interval flag reads 0 in a fresh process and stays 1 once set.
 */
#include "solvers/last_interval.h"

#include <gtest/gtest.h>

namespace {

TEST(LastInterval, OffAtLoadOnForGoodOnceSet)
{
    EXPECT_EQ(isforcedlastinterval(), 0);
    SetForcedLastInterval();
    EXPECT_EQ(isforcedlastinterval(), 1);
    SetForcedLastInterval();
    EXPECT_EQ(isforcedlastinterval(), 1);
}

}  // namespace
