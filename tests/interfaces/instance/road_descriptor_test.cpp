// The road model's description tables follow the layout and order every model descriptor keeps.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/descriptor_checks.h"
#include "tests/support/test_model/road_model.h"

namespace {

TEST(RoadDescriptor, TablesAreConsistent) { zyr::test::CheckModelDescriptor(zyr::test::road::Descriptor()); }

// The number of check failures for a descriptor, intercepted so they fail nothing here.
int FailuresOf(const ZYRModelDescriptor& m)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        zyr::test::CheckModelDescriptor(m);
    }
    return results.size();
}

// Copies of the road model with one table broken each; the checks must notice.
int32_t g_swappedMaps[33];
VariableTableEntry g_misordered[zyr::test::road::kEntries];
ParamVarPair g_wrongPairs[2];
ZYRModelDescriptor g_broken;

TEST(RoadDescriptor, ChecksNoticeBrokenTables)
{
    namespace road = zyr::test::road;
    memcpy(g_swappedMaps, road::kIndexMaps, sizeof g_swappedMaps);
    std::swap(g_swappedMaps[1], g_swappedMaps[2]);  // states p and q exchanged
    g_broken = road::Descriptor();
    g_broken.indexMaps = g_swappedMaps;
    EXPECT_GT(FailuresOf(g_broken), 0);

    memcpy(g_misordered, road::kVariables, sizeof g_misordered);
    std::swap(g_misordered[road::iW], g_misordered[road::iMode]);  // integer before real
    g_broken = road::Descriptor();
    g_broken.variableTable = g_misordered;
    EXPECT_GT(FailuresOf(g_broken), 0);

    memcpy(g_wrongPairs, road::kPairs, sizeof g_wrongPairs);
    g_wrongPairs[0].slot = road::kC;  // into a constant, not a fixed variable of its owner
    g_broken = road::Descriptor();
    g_broken.paramVarPairs = g_wrongPairs;
    EXPECT_GT(FailuresOf(g_broken), 0);

    EXPECT_EQ(FailuresOf(road::Descriptor()), 0);
}

TEST(RoadDescriptor, IndexMapSectionsStartAtMultiplesOfEight)
{
    ModelDescription d{};
    d.explicitStates = 41;
    d.fixedVariables = 84;
    d.inputs = 10;
    d.outputs = 10;
    d.constantVariables = 52;
    // The battery-pack model's sections: 0, 48, 136, 152 and 168 to 219.
    EXPECT_EQ(ModelIndexMapFixedOffset(&d), 48);
    EXPECT_EQ(ModelIndexMapInputOffset(&d), 136);
    EXPECT_EQ(ModelIndexMapOutputOffset(&d), 152);
    EXPECT_EQ(ModelIndexMapConstantOffset(&d), 168);
    EXPECT_EQ(ModelIndexMapLength(&d), 220);
}

}  // namespace
