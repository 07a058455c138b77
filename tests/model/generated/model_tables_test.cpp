// The battery-pack model's description tables as the kernel and the instance layer read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/generated/battery_pack_model.h"
#include "params/model_description.h"

namespace zyr::model {
namespace {

// Returns a pointer into ModelIndexMaps at the given offset, so that Section(states)[i] reads
// entry i of one section; the offsets come from the ModelIndexMap*Offset functions, for example 48
// for the fixed variables.
const int32_t* Section(int offset) { return ModelIndexMaps + offset; }

TEST(ModelTables, DescriptionAndEntryCountsAgree)
{
    const ModelDescription& d = kModelDescription;
    const std::array<int32_t, 20> want = {1,  41, 0,  0,  84, 1460, 2274, 1216, 531, 350,
                                          41, 84, 52, 10, 10, 152,  562,  48,   2,   1445};
    // Compares the description's first twenty 32-bit fields with want in declaration order, so it
    // holds only while ModelDescription starts with twenty contiguous int32_t fields in this
    // order.
    EXPECT_EQ(0, std::memcmp(&d, want.data(), sizeof want));
    std::array<int, 6> kinds{};
    int flagged = 0, flaggedReal = 0;
    for (const VariableTableEntry& e : VariableTable) {
        // Both bounds are asserted before ++kinds[e.kind], so an entry of unknown kind stops the
        // test instead of writing outside the six counters.
        ASSERT_GE(e.kind, 0);
        ASSERT_LE(e.kind, 5);
        ++kinds[e.kind];
        EXPECT_EQ(e.reserved, 0);
        EXPECT_EQ(e.slot == -1, e.kind <= 2);
        EXPECT_LE(e.owner, 200);
        // Bit 0 of flags marks a parameter mirrored into a fixed variable; the 75 flagged entries,
        // 72 of them real, match kRealPairs plus kIntPairs below.
        if (e.flags & 1) {
            ++flagged;
            flaggedReal += e.kind == 1;
        }
    }
    EXPECT_EQ(kinds, (std::array<int, 6>{d.integerParameters, d.realParameters, d.textParameters, d.constantVariables,
                                         d.stateStartValues, d.fixedVariableValues}));
    EXPECT_EQ(flagged, 75);
    EXPECT_EQ(flaggedReal, 72);
}

TEST(ModelTables, FirstAndLastEntries)
{
    auto tuple = [](const VariableTableEntry& e) {
        return std::make_tuple(e.kind, e.reserved, e.index, e.slot, e.owner, e.flags);
    };
    // Tuple order is kind, reserved, index, slot, owner, flags.
    EXPECT_EQ(tuple(VariableTable[0]), std::make_tuple(3, 0, 0, 13, 0, 0));
    EXPECT_EQ(tuple(VariableTable[1]), std::make_tuple(3, 0, 1, 30, 1, 0));
    // Integer parameters do not start the table, so the first one is found by search.
    const auto firstInt = std::find_if(std::begin(VariableTable), std::end(VariableTable),
                                       [](const VariableTableEntry& e) { return e.kind == 0; });
    EXPECT_EQ(tuple(*firstInt), std::make_tuple(0, 0, 0, -1, 8, 0));
    EXPECT_EQ(tuple(VariableTable[kVariableTableEntries - 1]), std::make_tuple(0, 0, 530, -1, 200, 0));
    const auto lastState = std::find_if(std::rbegin(VariableTable), std::rend(VariableTable),
                                        [](const VariableTableEntry& e) { return e.kind == 4; });
    // The reverse search finds the last state entry, index 40, the 41st state.
    EXPECT_EQ(tuple(*lastState), std::make_tuple(4, 0, 40, 1443, 199, 0));
    // InstanceNames is indexed by the owner field of the entries.
    EXPECT_STREQ(InstanceNames[0], "THTS1 instance 1");
    EXPECT_STREQ(InstanceNames[8], "SIGTRANS0 instance 1");
    EXPECT_STREQ(InstanceNames[199], "ESSBATCA01 instance 8");
    EXPECT_STREQ(InstanceNames[200], "SIGTRANS0 instance 18");
}

TEST(ModelTables, NameTableCoversEverySlotOnceInOrder)
{
    // next is the slot each entry must start at, so the entries must follow each other with no gap
    // or overlap.
    int next = 0, flagZero = 0;
    for (const VariableNameEntry& e : VariableNameTable) {
        ASSERT_EQ(e.slot, next) << e.typeName << " " << e.variableName;
        next += e.length;
        flagZero += e.flag == 0;
        // Only RSTAT's adams_1 (12 slots) and bdf_1 (5 slots) span more than one slot.
        if (e.length != 1) {
            EXPECT_STREQ(e.typeName, "RSTAT");
            EXPECT_TRUE((std::string(e.variableName) == "adams_1" && e.length == 12) ||
                        (std::string(e.variableName) == "bdf_1" && e.length == 5));
        }
    }
    // The lengths add up to the whole working area.
    EXPECT_EQ(next, kWorkingVariables);
    EXPECT_EQ(flagZero, 54);
    // Entry 514 spans 12 slots and the next entry starts at 526, so entry 514 starts at slot 514
    // and every entry before it has length 1.
    EXPECT_EQ(VariableNameTable[514].length, 12);
    EXPECT_EQ(VariableNameTable[515].slot, 526);
}

TEST(ModelTables, IndexMapsAgreeWithTheVariableTable)
{
    const ModelDescription& d = kModelDescription;
    // A key missing from this map reads as slot 0 through operator[] in the loops below.
    std::map<std::pair<int, int>, int> slotOf;  // (kind, index) -> slot
    for (const VariableTableEntry& e : VariableTable)
        if (e.kind >= 3) slotOf[{e.kind, e.index}] = e.slot;
    const int states = ModelIndexMapStateOffset(&d), fixed = ModelIndexMapFixedOffset(&d);
    const int inputs = ModelIndexMapInputOffset(&d), outputs = ModelIndexMapOutputOffset(&d);
    const int constants = ModelIndexMapConstantOffset(&d);
    // Each offset equals the previous one plus its section's length rounded up to a multiple of
    // eight: 41 states give 48, and 48 + 84 = 132 gives 136.
    EXPECT_EQ((std::array<int, 5>{states, fixed, inputs, outputs, constants}),
              (std::array<int, 5>{0, 48, 136, 152, 168}));
    EXPECT_EQ(ModelIndexMapLength(&d), kIndexMapLength);
    for (int i = 0; i < 41; ++i) EXPECT_EQ(Section(states)[i], (slotOf[{4, i}])) << i;
    for (int i = 0; i < 84; ++i) EXPECT_EQ(Section(fixed)[i], (slotOf[{5, i}])) << i;
    for (int i = 0; i < 52; ++i) EXPECT_EQ(Section(constants)[i], (slotOf[{3, i}])) << i;
    const std::vector<int> stateSlots = {266,  283,  298,  313,  328,  343,  358,  373,  388,  403,  418,
                                         433,  558,  680,  821,  827,  828,  891,  892,  946,  962,  963,
                                         1017, 1033, 1034, 1088, 1104, 1105, 1159, 1175, 1176, 1230, 1246,
                                         1247, 1301, 1317, 1318, 1372, 1388, 1389, 1443};
    EXPECT_EQ(std::vector<int>(Section(states), Section(states) + 41), stateSlots);
    EXPECT_EQ(std::vector<int>(Section(inputs), Section(inputs) + 10),
              (std::vector<int>{254, 255, 256, 1459, 257, 258, 259, 260, 576, 560}));
    EXPECT_EQ(std::vector<int>(Section(outputs), Section(outputs) + 10),
              (std::vector<int>{442, 443, 445, 447, 449, 451, 453, 455, 457, 497}));
    // The seven entries between the 41 state slots and offset 48 are zero.
    for (int i = 41; i < 48; ++i) EXPECT_EQ(ModelIndexMaps[i], 0);
    // The fixed variables named by the model's tables.
    const std::vector<int> fixedHead = {533, 537, 566, 567, 568, 569, 570, 571, 573, 574, 575, 579, 587};
    EXPECT_EQ(std::vector<int>(Section(fixed), Section(fixed) + 13), fixedHead);
    EXPECT_EQ(Section(fixed)[83], 813);
    // Inputs own no entry of the variable table: a lookup by slot finds nothing.
    for (int i = 0; i < 10; ++i) {
        const int s = Section(inputs)[i];
        EXPECT_TRUE(std::none_of(std::begin(VariableTable), std::end(VariableTable),
                                 [s](const VariableTableEntry& e) { return e.slot == s; }));
    }
}

TEST(ModelTables, MirroredParametersPointAtTheirOwnFixedVariables)
{
    std::set<int> fixedSlots(Section(48), Section(48) + 84);
    std::map<int, int> ownerOfSlot, ownerOfReal, ownerOfInt;
    for (const VariableTableEntry& e : VariableTable) {
        if (e.slot >= 0) ownerOfSlot[e.slot] = e.owner;
        if (e.flags & 1) {
            (e.kind == 1 ? ownerOfReal : ownerOfInt)[e.index] = e.owner;
        }
    }
    // The first kRealPairs pairs are real and the rest integer; each pair's slot must be a fixed
    // variable owned by the same instance as its parameter.
    for (int i = 0; i < kRealPairs + kIntPairs; ++i) {
        const ParamVarPair& p = ParamVarPairs[i];
        EXPECT_TRUE(fixedSlots.count(p.slot)) << i;
        auto& owners = i < kRealPairs ? ownerOfReal : ownerOfInt;
        ASSERT_TRUE(owners.count(p.parameterIndex)) << i;
        EXPECT_EQ(owners[p.parameterIndex], ownerOfSlot[p.slot]) << i;
        // Indices rise strictly within each group; the comparison is skipped at the first pair of
        // each group.
        if (i > 0 && i != kRealPairs) {
            EXPECT_LT(ParamVarPairs[i - 1].parameterIndex, p.parameterIndex);
        }
    }
    EXPECT_EQ(kRealPairs, 72);
    EXPECT_EQ(kIntPairs, 3);
    // The first real pair ties RealParams[302] to slot 537, the second fixed variable
    // (fixedHead[1]).
    EXPECT_EQ(ParamVarPairs[0].parameterIndex, 302);
    EXPECT_EQ(ParamVarPairs[0].slot, 537);
    // Integer parameters 188 to 190 map to slots 566 to 568, fixedHead[2] to fixedHead[4].
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ParamVarPairs[72 + k].parameterIndex, 188 + k);
        EXPECT_EQ(ParamVarPairs[72 + k].slot, 566 + k);
    }
}

TEST(ModelTables, PortsAndSizes)
{
    const char* in[] = {"command_cell1", "command_cell2", "command_cell3", "command_cell4", "command_cell5",
                        "command_cell6", "command_cell7", "command_cell8", "SoC",           "Ich_max"};
    const char* out[] = {"I", "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "T"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(InputPortNames[i], in[i]);
        EXPECT_STREQ(OutputPortNames[i], out[i]);
    }
    // The name arrays end in null entries after their ten ports.
    EXPECT_EQ(InputPortNames[10], nullptr);
    EXPECT_EQ(InputPortNames[11], nullptr);
    EXPECT_EQ(OutputPortNames[11], nullptr);
    // 18 + 18 pairs (1, 1), SIGFXA01's 1, GENSUM1's (2, 1).
    ASSERT_EQ(kSignalSizeCount, 75);
    for (int i = 0; i < 73; ++i) EXPECT_EQ(SignalSizes[i], 1) << i;
    EXPECT_EQ(SignalSizes[73], 2);
    EXPECT_EQ(SignalSizes[74], 1);
}

// Every slot that the column evaluators and the frame address by number names the variable they
// mean.
TEST(ModelTables, SlotsAddressedByNumber)
{
    // Each data line holds a slot, a type name, an instance number and a variable name, separated
    // by whitespace.
    std::ifstream f(std::string(ZYR_TEST_DIR) + "/reference/fixed_slots.txt");
    ASSERT_TRUE(f);
    std::map<int, const VariableNameEntry*> bySlot;
    for (const VariableNameEntry& e : VariableNameTable) bySlot[e.slot] = &e;
    std::string line;
    int rows = 0;
    while (std::getline(f, line)) {
        // Blank lines and lines starting with '#' are skipped and not counted.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int slot, instance;
        std::string type, variable;
        in >> slot >> type >> instance >> variable;
        // Asserted first because bySlot[slot] on a missing slot would insert and dereference a
        // null pointer.
        ASSERT_TRUE(bySlot.count(slot)) << line;
        EXPECT_EQ(bySlot[slot]->typeName, type) << line;
        EXPECT_EQ(bySlot[slot]->instance, instance) << line;
        EXPECT_EQ(bySlot[slot]->variableName, variable) << line;
        ++rows;
    }
    // 248 data rows in the reference file.
    EXPECT_EQ(rows, 248);
}

}  // namespace
}  // namespace zyr::model
