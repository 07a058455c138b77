// Consistency checks of a model descriptor's description tables, for the tests of any model
// that plugs into the instance layer: counts by kind, index maps against the variable table,
// mirrored-parameter pairs, the order of the table and the coverage of the name table.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "interfaces/instance/model_descriptor.h"

namespace zyr::test {

inline void CheckModelDescriptor(const ZYRModelDescriptor& m)
{
    const ModelDescription& d = *m.description;
    const int entries = d.variableTableEntries;
    // Counts by kind and indexes that cover each kind's array once.
    const int expected[6] = {d.integerParameters, d.realParameters,   d.textParameters,
                             d.constantVariables, d.stateStartValues, d.fixedVariableValues};
    std::vector<std::set<int>> indexes(6);
    for (int i = 0; i < entries; ++i) {
        const VariableTableEntry& e = m.variableTable[i];
        ASSERT_GE(e.kind, 0) << i;
        ASSERT_LE(e.kind, 5) << i;
        EXPECT_EQ(e.reserved, 0) << i;
        EXPECT_TRUE(indexes[static_cast<size_t>(e.kind)].insert(e.index).second) << "index used twice at " << i;
        EXPECT_GE(e.index, 0) << i;
        EXPECT_LT(e.index, expected[e.kind]) << i;
        const bool parameter = e.kind <= 2;
        if (parameter) {
            EXPECT_EQ(e.slot, -1) << i;
        } else {
            EXPECT_GE(e.slot, 0) << i;
            EXPECT_LT(e.slot, d.workingVariables) << i;
        }
        EXPECT_EQ(e.flags & ~1, 0) << i;
        if (e.flags & 1) {
            EXPECT_TRUE(e.kind == 0 || e.kind == 1) << "only numeric parameters are mirrored, " << i;
        }
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(static_cast<int>(indexes[static_cast<size_t>(k)].size()), expected[k]) << k;
    EXPECT_EQ(d.stateStartValues, d.explicitStates + d.implicitStates);
    EXPECT_EQ(d.fixedVariableValues, d.fixedVariables);

    // Table order: by owner, within an owner real, integer, text, constants, states, fixed.
    const int rank[6] = {1, 0, 2, 3, 4, 5};
    for (int i = 1; i < entries; ++i) {
        const VariableTableEntry& a = m.variableTable[i - 1];
        const VariableTableEntry& b = m.variableTable[i];
        EXPECT_LE(a.owner, b.owner) << i;
        if (a.owner == b.owner) {
            EXPECT_LE(rank[a.kind], rank[b.kind]) << i;
            if (a.kind == b.kind) {
                EXPECT_LT(a.index, b.index) << i;
            }
        }
    }

    // Index maps against the table.
    auto slotOf = [&](int kind, int index) {
        for (int i = 0; i < entries; ++i)
            if (m.variableTable[i].kind == kind && m.variableTable[i].index == index) return m.variableTable[i].slot;
        return -2;
    };
    for (int i = 0; i < d.stateStartValues; ++i) EXPECT_EQ(ModelStateMap(&m)[i], slotOf(4, i)) << "state " << i;
    for (int i = 0; i < d.fixedVariables; ++i) EXPECT_EQ(ModelFixedMap(&m)[i], slotOf(5, i)) << "fixed " << i;
    for (int i = 0; i < d.constantVariables; ++i) EXPECT_EQ(ModelConstantMap(&m)[i], slotOf(3, i)) << "constant " << i;
    std::set<int> ports;
    for (int i = 0; i < d.inputs; ++i) {
        const int slot = ModelInputMap(&m)[i];
        EXPECT_EQ(ports.insert(slot).second, true) << "input " << i;
        for (int e = 0; e < entries; ++e) EXPECT_NE(m.variableTable[e].slot, slot) << "inputs are no entries";
    }

    // Mirrored parameters: one pair each, into a fixed variable of the same owner.
    const int pairs = m.realPairCount + m.intPairCount;
    int flagged = 0;
    for (int i = 0; i < entries; ++i) flagged += m.variableTable[i].flags & 1;
    EXPECT_EQ(pairs, flagged);
    for (int p = 0; p < pairs; ++p) {
        const ParamVarPair& pair = m.paramVarPairs[p];
        const int kind = p < m.realPairCount ? 1 : 0;
        int owner = -1, fixedOwner = -2;
        for (int i = 0; i < entries; ++i) {
            const VariableTableEntry& e = m.variableTable[i];
            if (e.kind == kind && e.index == pair.parameterIndex) {
                owner = e.owner;
                EXPECT_EQ(e.flags & 1, 1) << "pair " << p;
            }
            if (e.kind == 5 && e.slot == pair.slot) fixedOwner = e.owner;
        }
        EXPECT_EQ(owner, fixedOwner) << "pair " << p;
    }

    // The name table is sorted by slot and covers every slot exactly once.
    int next = 0;
    for (int i = 0; i < d.variableNameEntries; ++i) {
        const VariableNameEntry& n = m.variableNames[i];
        EXPECT_EQ(n.slot, next) << "name " << i;
        EXPECT_GE(n.length, 1) << "name " << i;
        next = n.slot + n.length;
    }
    EXPECT_EQ(next, d.workingVariables);
}

}  // namespace zyr::test
