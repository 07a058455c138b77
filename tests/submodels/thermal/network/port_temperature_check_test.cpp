/*
 * THTS1's initialiser refuses a port temperature of −273.15 with its message and fatal lines, and
 * accepts −273.0 once the messages are cleared.
 */
#include <gtest/gtest.h>

#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::SubmodelHarness;

TEST(PortTemperatureCheck, StopsAtAbsoluteZeroAndPassesAbove)
{
    SubmodelHarness h;
    double t1 = -273.15;
    EXPECT_FALSE(h.init([&] { thts1in_(&h.instance, &t1); }));
    EXPECT_EQ(h.errors(), "\ntemperature at port 1 below absolute zero !\n" + FatalLines("THTS1", 1));
    h.clearMessages();
    t1 = -273.0;
    EXPECT_TRUE(h.init([&] { thts1in_(&h.instance, &t1); }));
    EXPECT_EQ(h.errors(), "");
}

}  // namespace
