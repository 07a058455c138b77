// The model parameter store and the model system built on it, over the small road model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "params/model_params.h"
#include "run/model_system.h"
#include "tests/support/system_fixture.h"
#include "tests/support/test_model/road_model.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::CurrentSystem;

// Each test gets a store built from the road model, and teardown checks that freeing it succeeds
// and nulls the pointer.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last two arguments are the start and end of the eight index maps.
        ASSERT_EQ(CreateModelParams(&store_, &road::kDescription, road::kVariables, road::kNames, road::InstanceNames,
                                    road::kIndexMaps, road::kIndexMaps + 8),
                  0);
    }
    void TearDown() override
    {
        EXPECT_EQ(FreeModelParams(&store_), 0);
        EXPECT_EQ(store_, nullptr);
    }
    ModelParams* store_ = nullptr;
};

TEST_F(StoreTest, ArraysFollowTheDescription)
{
    EXPECT_NE(store_->WorkingArea, nullptr);
    EXPECT_NE(store_->TextParams, nullptr);
    EXPECT_EQ(store_->ArrayInputBuffer, nullptr);  // length 0: not allocated
    const ModelDescription* d = nullptr;
    EXPECT_EQ(GetModelDescription(store_, &d), 0);
    EXPECT_EQ(d, &road::kDescription);
    EXPECT_EQ(GetVariableCount(store_), road::kEntries);
    // Every working-area slot starts at zero.
    for (int i = 0; i < road::kSlots; ++i) EXPECT_EQ(store_->WorkingArea[i], 0.0);
}

TEST_F(StoreTest, ValuesByKindAndIndex)
{
    // Real entries of kinds 1, 3, 4, 5 each live in the array of their kind.
    struct RealCase {
        int index;
        double value;
        double* where;
    } reals[] = {
        {road::iK, 1.5, &store_->RealParams[0]},       {road::iX, 2.5, &store_->stateStartValues[0]},
        {road::iQ, 3.5, &store_->stateStartValues[2]}, {road::iGain0GEN, 4.5, &store_->fixedValues[1]},
        {road::iC, 5.5, &store_->constantValues[0]},
    };
    for (const RealCase& c : reals) {
        EXPECT_EQ(SetRealParam(store_, c.index, c.value), 0);
        EXPECT_EQ(*c.where, c.value);
        double out = 0;
        EXPECT_EQ(GetRealParam(store_, c.index, &out), 0);
        EXPECT_EQ(out, c.value);
    }
    int i = 0;
    EXPECT_EQ(SetIntParam(store_, road::iGain, 7), 0);
    EXPECT_EQ(GetIntParam(store_, road::iGain, &i), 0);
    EXPECT_EQ(i, 7);
    // Wrong kinds and indexes outside the table.
    const int refused[][2] = {{road::iK, 0}, {road::iLabel, 0}, {-1, 0}, {road::kEntries, 0}};
    for (const auto& r : refused) EXPECT_EQ(GetIntParam(store_, r[0], &i), -101) << r[0];
    double x = 0;
    EXPECT_EQ(GetRealParam(store_, road::iMode, &x), -101);
    EXPECT_EQ(GetRealParam(store_, road::iLabel, &x), -101);
    EXPECT_EQ(SetRealParam(store_, road::kEntries, 1.0), -101);
    char* text = nullptr;
    EXPECT_EQ(GetTextParam(store_, road::iK, &text), -101);
    EXPECT_EQ(SetTextParam(store_, road::iW, "x"), -101);
}

TEST_F(StoreTest, TextParametersKeepOnlyTheLastCopy)
{
    char source[] = "first";
    EXPECT_EQ(SetTextParam(store_, road::iLabel, source), 0);
    strcpy(source, "later");  // the store holds a copy
    char* text = nullptr;
    EXPECT_EQ(GetTextParam(store_, road::iLabel, &text), 0);
    EXPECT_STREQ(text, "first");
    // Setting the same text entry again replaces the stored copy.
    EXPECT_EQ(SetTextParam(store_, road::iLabel, "second"), 0);
    EXPECT_EQ(GetTextParam(store_, road::iLabel, &text), 0);
    EXPECT_STREQ(text, "second");  // the first copy was freed (checked by the sanitizers)
}

TEST_F(StoreTest, KindsFlagsAndLookups)
{
    const int expectedKinds[road::kEntries] = {1, 1, 1, 0, 2, 1, 1, 1, 0, 1, 1, 1, 2, 1};
    for (int i = 0; i < road::kEntries; ++i) {
        int kind = -1;
        EXPECT_EQ(GetItemKind(store_, i, &kind), 0);
        EXPECT_EQ(kind, expectedKinds[i]) << i;
        int flagged = -1;
        EXPECT_EQ(IsParamFlagged(store_, i, &flagged), 0);
        // Among all entries, only iThreshold and iGain carry the flag.
        EXPECT_EQ(flagged, i == road::iThreshold || i == road::iGain ? 1 : 0) << i;
    }
    int flagged = 5;
    EXPECT_EQ(IsParamFlagged(store_, 99, &flagged), -101);
    // A refused lookup still writes 0 into the output, replacing the 5 put there.
    EXPECT_EQ(flagged, 0);
    int index = -1, kind = -1;
    // The lookup maps a working-area slot back to the entry index and that entry's kind.
    EXPECT_EQ(FindVariableBySlot(store_, road::kC, &index, &kind), 0);
    EXPECT_EQ(index, road::iC);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(FindVariableBySlot(store_, road::kU1, &index, &kind), -101);  // inputs are no entries
    // The lookup takes an instance name, an instance number and a variable name and returns a
    // working-area slot; a mismatch in any of them gives -1.
    EXPECT_EQ(FindNamedVariable(store_, "SWITCH0", 1, "gain0GEN"), road::kGain0GEN);
    EXPECT_EQ(FindNamedVariable(store_, "SWITCH0", 2, "gain0GEN"), -1);  // another instance
    EXPECT_EQ(FindNamedVariable(store_, "SWITCH0", 1, "nothing"), -1);
    // Skipping an entry on read marks it with 2 in readMarks.
    EXPECT_EQ(SkipParamOnRead(store_, road::iK), 0);
    EXPECT_EQ(store_->readMarks[road::iK], 2);
    EXPECT_EQ(SkipParamOnRead(store_, road::kEntries), -101);
}

TEST_F(StoreTest, InitialValuesGoToStatesFixedVariablesAndWorkingArea)
{
    SetRealParam(store_, road::iX, 1.0);
    SetRealParam(store_, road::iP, 2.0);
    SetRealParam(store_, road::iQ, 3.0);
    SetRealParam(store_, road::iThreshold0GEN, 4.0);
    SetRealParam(store_, road::iGain0GEN, 5.0);
    SetRealParam(store_, road::iC, 6.0);
    store_->WorkingArea[road::kEnergy] = 9.0;
    store_->inputs[1] = 9.0;
    double states[3] = {}, fixed[2] = {};
    // The copy clears the working area and the inputs, then writes state start values into states,
    // fixed values into fixed and constants into the working area.
    EXPECT_EQ(CopyParamInitialValues(store_, states, fixed), 0);
    EXPECT_EQ(states[0], 1.0);
    EXPECT_EQ(states[2], 3.0);
    EXPECT_EQ(fixed[0], 4.0);
    EXPECT_EQ(fixed[1], 5.0);
    EXPECT_EQ(store_->WorkingArea[road::kC], 6.0);
    EXPECT_EQ(store_->WorkingArea[road::kEnergy], 0.0);  // the arrays were cleared first
    EXPECT_EQ(store_->inputs[1], 0.0);
    EXPECT_EQ(CopyParamInitialValues(store_, nullptr, nullptr), 0);  // vectors are optional

    store_->IntStores[0] = 3;
    store_->RealStores[0] = 3;
    // Clearing the work resets the integer and real stores to zero.
    EXPECT_EQ(ClearModelParamWork(store_), 0);
    EXPECT_EQ(store_->IntStores[0], 0);
    EXPECT_EQ(store_->RealStores[0], 0.0);

    const double in[2] = {1.25, 2.25};
    // The road model has two inputs, so exactly two values are copied in.
    EXPECT_EQ(SetModelInputs(store_, in), 0);
    EXPECT_EQ(store_->inputs[1], 2.25);
    store_->outputs[0] = 7;
    double out[2] = {};
    // The outputs are copied out into the caller's array.
    EXPECT_EQ(GetModelOutputs(store_, out), 0);
    EXPECT_EQ(out[0], 7.0);
}

// Indexes just outside the table are refused before the table is read: the table here is a heap
// copy of exactly its entries, so that the address sanitizer reports any read of the entry
// before or after it (a generated model's table is a constant array, where such a read goes
// unnoticed).
TEST(ModelParamsIndexes, OutsideTheTableAreRefusedBeforeAnyRead)
{
    std::vector<VariableTableEntry> table(road::kVariables, road::kVariables + road::kEntries);
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &road::kDescription, table.data(), road::kNames, road::InstanceNames,
                                road::kIndexMaps, road::kIndexMaps + 8),
              0);
    // Both the values just outside the table and far-off values must be refused.
    for (int index : {-1, static_cast<int>(road::kEntries), -1000000, 1000000}) {
        SCOPED_TRACE(index);
        int kind = 7, flagged = 7, i = 7;
        double x = 7;
        char* text = nullptr;
        EXPECT_EQ(GetItemKind(store, index, &kind), -101);
        EXPECT_EQ(IsParamFlagged(store, index, &flagged), -101);
        EXPECT_EQ(SkipParamOnRead(store, index), -101);
        EXPECT_EQ(GetIntParam(store, index, &i), -101);
        EXPECT_EQ(SetIntParam(store, index, 1), -101);
        EXPECT_EQ(GetRealParam(store, index, &x), -101);
        EXPECT_EQ(SetRealParam(store, index, 1.0), -101);
        EXPECT_EQ(GetTextParam(store, index, &text), -101);
        EXPECT_EQ(SetTextParam(store, index, "x"), -101);
        // Refused calls leave their outputs unchanged.
        EXPECT_EQ(i, 7);
        EXPECT_EQ(x, 7.0);
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(FreeModelParams(&store), 0);
}

TEST(ModelParamsCreation, NullDescriptionIsOutOfMemory)
{
    // A non-null garbage pointer shows that a failed creation resets the caller's pointer.
    ModelParams* store = reinterpret_cast<ModelParams*>(0x1);
    EXPECT_EQ(CreateModelParams(&store, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -401);
    EXPECT_EQ(store, nullptr);
    // Freeing a null store succeeds.
    EXPECT_EQ(FreeModelParams(&store), 0);
}

TEST(ModelSystem, BuiltFromTheStore)
{
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &road::kDescription, road::kVariables, road::kNames, road::InstanceNames,
                                road::kIndexMaps, road::kIndexMaps + 8),
              0);
    ZYRSystem* s = nullptr;
    // The arguments are the store, the unknown count and a build version that is copied into the
    // system.
    ASSERT_EQ(CreateModelSystem(&s, store, 3, 20200100), 0);
    EXPECT_EQ(s->unknowns, 3);
    EXPECT_EQ(s->explicitStates, 3);
    EXPECT_EQ(s->fixedCount, 2);
    // The system shares the store's working area and inputs rather than copying them: the pointers
    // are equal.
    EXPECT_EQ(s->WorkingArea, store->WorkingArea);
    EXPECT_EQ(s->inputs, store->inputs);
    EXPECT_EQ(s->inputCount, 2);
    EXPECT_EQ(s->buildVersion, 20200100);
    EXPECT_NE(s->explicitSolverWork, nullptr);
    EXPECT_EQ(DeleteModelSystem(&s), 0);
    EXPECT_EQ(s, nullptr);
    // A null store gives -402.
    EXPECT_EQ(CreateModelSystem(&s, nullptr, 3, 1), -402);
}

TEST(ModelSystem, ZeroExplicitStatesTakeN)
{
    ModelDescription d = road::kDescription;
    // With explicitStates at 0, the system takes the unknown count passed to creation, here 5.
    d.explicitStates = 0;
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &d, road::kVariables, road::kNames, road::InstanceNames, road::kIndexMaps,
                                road::kIndexMaps + 8),
              0);
    ZYRSystem* s = nullptr;
    ASSERT_EQ(CreateModelSystem(&s, store, 5, 1), 0);
    EXPECT_EQ(s->explicitStates, 5);
    EXPECT_EQ(s->unknowns, 5);
    DeleteModelSystem(&s);
}

TEST(ModelSystem, UpdateStatesFromModelUsesTheChangeTest)
{
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &road::kDescription, road::kVariables, road::kNames, road::InstanceNames,
                                road::kIndexMaps, road::kIndexMaps + 8),
              0);
    ZYRSystem* s = nullptr;
    ASSERT_EQ(CreateModelSystem(&s, store, 3, 1), 0);
    double y[3] = {1.0, 2.0, 3.0};
    double* w = s->WorkingArea;
    w[road::kX] = 1.0;
    w[road::kP] = 2.0;
    w[road::kQ] = 3.0;
    // With an unchanged working area, the update does not raise the modified flag.
    EXPECT_EQ(UpdateStatesFromModel(s, y, 3), 0);
    EXPECT_EQ(StatesModified(s), 0);  // unchanged working area
    // 1.0 + 1e-17 rounds to 1.0 in double, so the stored value does not change.
    w[road::kX] = 1.0 + 1e-17;        // lost in rounding
    UpdateStatesFromModel(s, y, 1);
    EXPECT_EQ(StatesModified(s), 0);
    // NaN never compares equal, so it counts as a change, is copied into y[2] and sets the
    // modified flag.
    w[road::kQ] = std::nan("");
    w[road::kGain0GEN] = 4.0;
    // With argument 1, fixed variables are left alone, so fixedVariables[1] stays 0.0.
    UpdateStatesFromModel(s, y, 1);  // states only
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_EQ(s->fixedVariables[1], 0.0);
    EXPECT_EQ(StatesModified(s), 1);
    // With argument 2, the fixed variables are copied too.
    UpdateStatesFromModel(s, y, 2);
    EXPECT_EQ(s->fixedVariables[1], 4.0);
    // The flag is cleared first, so the next check shows that the forced pass set it again.
    ClearStatesModified(s);
    SetForcedStateUpdate(s);
    w[road::kP] = 2.0;
    y[1] = 5.0;
    UpdateStatesFromModel(s, y, 1);  // forced: copied although equal
    EXPECT_EQ(y[1], 2.0);
    EXPECT_EQ(StatesModified(s), 1);
    DeleteModelSystem(&s);
}

TEST(ModelVariableTest, FindModelVariable)
{
    CurrentSystem s;
    // Without model parameters on the current system, the lookup returns -1.
    EXPECT_EQ(FindModelVariable("SWITCH0", 1, "gain0GEN"), -1);  // no model
    ModelParams* store = nullptr;
    ASSERT_EQ(CreateModelParams(&store, &road::kDescription, road::kVariables, road::kNames, road::InstanceNames,
                                road::kIndexMaps, road::kIndexMaps + 8),
              0);
    // FindModelVariable reads the current system's model parameters, so attaching the store here
    // makes the lookup work.
    s->modelParams = store;
    EXPECT_EQ(FindModelVariable("SWITCH0", 1, "gain0GEN"), road::kGain0GEN);
    EXPECT_EQ(FindModelVariable("SWITCH0", 2, "gain0GEN"), -1);
    // Detach the store before freeing it so that the current system holds no pointer to freed
    // memory.
    s->modelParams = nullptr;
    FreeModelParams(&store);
}

}  // namespace
