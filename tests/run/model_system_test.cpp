// A model system for more unknowns than its solver work array can index is refused before
// anything is allocated.
#include <gtest/gtest.h>

#include <limits>

#include "core/result_codes.h"
#include "params/model_params.h"
#include "run/model_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/test_model/road_model.h"

namespace {

namespace road = zyr::test::road;

TEST(ModelSystemSize, WorkArraysBeyondAnIntAreRefused)
{
    struct Case {
        int explicitModel, n;
        const char* message;
    };
    // 13 n doubles for an explicit model (n states), n + 21 ints for an implicit one.
    const Case cases[] = {
        {1, 165191050,
         "\nA model of 165191050 unknowns is refused: its solver work array cannot be indexed with an int.\n"},
        {0, std::numeric_limits<int>::max() - 20,
         "\nA model of 2147483627 unknowns is refused: its solver work array cannot be indexed with an int.\n"},
    };
    for (const Case& c : cases) {
        ModelDescription d = road::kDescription;
        d.explicitModel = c.explicitModel;
        d.explicitStates = 0;
        ModelParams* store = nullptr;
        ASSERT_EQ(CreateModelParams(&store, &d, road::kVariables, road::kNames, road::InstanceNames, road::kIndexMaps,
                                    road::kIndexMaps + 8),
                  0);
        ZYRSystem* s = nullptr;
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(CreateModelSystem(&s, store, c.n, 1), ZYR_SYSTEM_NO_MEMORY);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(capture.all(stderr), c.message);
        FreeModelParams(&store);
    }
}

}  // namespace
