/*
 * Tests THSD00's initialiser: a predefined material is accepted, then refused definitions must
 * report all their faults at once. These are every out-of-range option, a negative user specific
 * heat, and an index already taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"
#include "tests/submodels/thermal/network/network_fixture.h"

namespace {

using zyr::test::Definition;
using zyr::test::FatalLines;
using zyr::test::SubmodelHarness;

const std::string kData = std::string(ZYR_TEST_DIR) + "/../../data";

TEST(SolidDefinition, InitialiserMessages)
{
    setenv("ZYR", kData.c_str(), 1);
    SubmodelHarness h;
    // Material 11 with definition type 1 loads from the data directory set in ZYR above.
    Definition good(1, 11, 1);
    ASSERT_TRUE(h.init([&] { good.init(h); }));  // predefined plain carbon steel
    EXPECT_EQ(h.errors(), "");

    // Every bad option, then a non-positive user value, then an index defined twice.
    Definition d(0, 18, 4);
    // All seven integers out of range; the messages come in parameter order, followed by one set
    // of fatal lines.
    d.s.intPar = {0, 18, 4, 3, 0, 4, 3};
    EXPECT_FALSE(h.init([&] { d.init(h); }));
    EXPECT_EQ(h.errors(),
              "\nsolid type index must be in range [1..99].\n"
              "\nmaterial definition must be in range [1..17].\n"
              "\ntype of definition must be in range [1..3].\n"
              "\ntype of spline must be in range [1..2].\n"
              "\ndata out of range mode for linear splines must be in range [1..3].\n"
              "\nboundary conditions for cubic splines must be in range [1..3].\n"
              "\ndata out of range mode for cubic splines must be in range [1..2].\n" +
                  FatalLines("THSD00", 1));
    h.clearMessages();
    Definition negative(2, 1, 1, 2700, -900, 200);
    EXPECT_FALSE(h.init([&] { negative.init(h); }));
    EXPECT_EQ(h.errors(),
              "\nspecific heat of the material (value = -900.000000) must be > 0 \n" + FatalLines("THSD00", 1));
    h.clearMessages();
    // Refused only because index 1 stays registered from the first definition; clearing messages
    // does not clear it.
    Definition twice(1, 2, 1);
    EXPECT_FALSE(h.init([&] { twice.init(h); }));
    EXPECT_EQ(h.errors(), "\nSolid type index 1 is already defined.\n" + FatalLines("THSD00", 1));
}

}  // namespace
