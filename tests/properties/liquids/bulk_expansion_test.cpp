#include "properties/liquids/bulk_expansion.h"

#include <gtest/gtest.h>

#include "properties/liquids/density.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using BulkExpansionTest = LiquidTest;

TEST_F(BulkExpansionTest, BandEdgeCases)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    int four = 4;
    double T = 20.0, low = 3e4, high = 2e7;
    for (int mode : {1, 2}) {
        f->aeration_mode = mode;
        EXPECT_DOUBLE_EQ(tfbulkfrpti_(&low, &T, &four), 1.4 * 3e4) << "n p below pvapl, mode " << mode;
        EXPECT_DOUBLE_EQ(tfbulkpti_(&low, &T, &four), tfbulkfrpti_(&low, &T, &four));
        EXPECT_DOUBLE_EQ(tfbulkpti_(&high, &T, &four), tfbulkfrpti_(&high, &T, &four)) << "above psat";
    }
    double mid = 1e6;
    EXPECT_LT(tfbulkpti_(&mid, &T, &four), tfbulkfrpti_(&mid, &T, &four)) << "release softens the mixture";
    // The liquid modulus sees model 0 only during the call.
    f->cav_model = 0;
    const double liquid = tfbulkfrpti_(&mid, &T, &four);
    f->cav_model = 2;
    EXPECT_DOUBLE_EQ(tfbulkliqpti_(&mid, &T, &four), liquid);
    EXPECT_EQ(f->cav_model, 2);
    // Below pvapl without gas the expansion is that of the vapour: 1/T_K for model 2.
    double zero = 0.0;
    f->aeration_mode = 2;
    EXPECT_DOUBLE_EQ(tfalphaptxi_(&low, &T, &four, &zero, nullptr), 1.0 / 293.15);
}

}  // namespace
}  // namespace zyr::test
