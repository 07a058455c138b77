/*
 * Tests of the system record: CreateSystem and DeleteSystem, InstantiateSystem and
 * FreeStandaloneSystem set its start values and give it solver work by solver kind,
 * SolverWorkLength and SolverWorkFits keep that work indexable by int, and the lookup,
 * change-test, fixed-list, snapshot and reset functions act on one record. Most tests use
 * zyr::test::CurrentSystem, which builds a record that GetCurrentSystem then returns, so calls
 * without a record argument reach it. The last test swaps the parts hooks and reinstalls the
 * defaults in a destructor, so later tests see them even when an expectation fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/exit_trap.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// The record reaches its registry slots as one array of 100 untyped pointers.
static_assert(std::extent_v<PropertyRegistry> == 100);
// The record holds a pointer to the whole array, so a slot is reached as (*registrySlots)[i], as
// CreationValues does.
static_assert(std::is_same_v<std::remove_extent_t<PropertyRegistry>, void*>);
static_assert(std::is_same_v<decltype(ZYRSystem::registrySlots), PropertyRegistry*>);

// A new record starts with current time -1e30, requested time 1e30 and its first-call flag set;
// ResetSystem brings back the same values.
TEST(SystemTest, CreationValues)
{
    ZYRSystem* s = nullptr;
    ASSERT_EQ(CreateSystem(&s, 4, 12, 4, 0), 0);
    // 2^-52 is the spacing of doubles just above 1.
    EXPECT_EQ(s->unitRoundoff, std::ldexp(1.0, -52));
    EXPECT_EQ(s->currentTime, -1e30);
    EXPECT_EQ(s->requestedTime, 1e30);
    EXPECT_EQ(s->lastOutputTime, 1e-30);
    EXPECT_EQ(s->firstCall, 1);
    EXPECT_EQ(s->InstanceState, 0u);
    EXPECT_EQ(s->fixedVariables, nullptr);
    ASSERT_NE(s->lockFlags, nullptr);
    ASSERT_NE(s->workingBackup, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->states[i], 0.0);
    // Slot 0 points at an int holding the array's length, 100, the extent asserted above; slots 1
    // to ZYR_REGISTRY_SLOTS - 1 start null.
    EXPECT_EQ(*static_cast<int*>((*s->registrySlots)[0]), 100);
    for (int i = 1; i < ZYR_REGISTRY_SLOTS; ++i) EXPECT_EQ((*s->registrySlots)[i], nullptr);
    DeleteSystem(&s);
    EXPECT_EQ(s, nullptr);
    // DeleteSystem sets the caller's pointer to null, so this second call gets a null record.
    DeleteSystem(&s);  // a null record is ignored
    DeleteSystem(nullptr);
}

TEST(SystemTest, StandaloneSystemHasItsOwnWorkingArea)
{
    zyr::test::ScopedCapture capture;
    // With a last argument of 1 the record gets explicit solver work only; the instance below,
    // made with 0, gets implicit work only.
    ZYRSystem* s = InstantiateSystem(3, 8, 3, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(capture.all(stdout), "Instantiating a system with 3 unknowns.\n");
    ASSERT_NE(s->WorkingArea, nullptr);
    ASSERT_NE(s->explicitSolverWork, nullptr);
    EXPECT_EQ(s->implicitSolverWork, nullptr);
    FreeStandaloneSystem(s);

    ZYRSystem* implicit = InstantiateSystem(2, 8, 5, 0);
    ASSERT_NE(implicit, nullptr);
    EXPECT_NE(implicit->implicitSolverWork, nullptr);
    EXPECT_EQ(implicit->explicitSolverWork, nullptr);
    FreeStandaloneSystem(implicit);
}

// The solver work array holds 13 n doubles (explicit) or n + 21 ints, indexed with ints: a count
// whose length passes INT_MAX is refused with a message, before anything is allocated.
TEST(SystemTest, SolverWorkLengthsBeyondAnIntAreRefused)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int explicitSystem, unknowns;
        int64_t length;
        int fits;
    };
    // Explicit work is 13 n doubles: 13 × 165191049 = 2147483637 fits under INT_MAX = 2147483647,
    // while 13 × 165191050 = 2147483650 does not. Implicit work is n + 21 ints: kMax - 21 gives
    // exactly INT_MAX and fits, kMax - 20 gives one past it. Negative counts still get a computed
    // length (20, -13) but never fit.
    const Case cases[] = {{1, 0, 0, 1},
                          {1, 3, 39, 1},
                          {1, 165191049, 2147483637, 1},
                          {1, 165191050, 2147483650, 0},
                          {1, kMax, 27917287411, 0},
                          {0, 5, 26, 1},
                          {0, kMax - 21, kMax, 1},
                          {0, kMax - 20, int64_t{kMax} + 1, 0},
                          {0, kMax, int64_t{kMax} + 21, 0},
                          {0, -1, 20, 0},
                          {1, -1, -13, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SolverWorkLength(c.explicitSystem, c.unknowns), c.length) << c.unknowns;
        EXPECT_EQ(SolverWorkFits(c.explicitSystem, c.unknowns), c.fits) << c.unknowns;
    }
    zyr::test::ScopedCapture capture;
    // The second count, kMax - 20, is 2147483627 in the message; stdout stays empty because a
    // refused system never prints its instantiation line.
    EXPECT_EQ(InstantiateSystem(165191050, 1, 165191050, 0), nullptr);
    EXPECT_EQ(InstantiateSystem(1, 1, kMax - 20, 0), nullptr);
    EXPECT_EQ(capture.all(stderr),
              "\nA system of 165191050 unknowns is refused: its solver work array cannot be indexed with an int.\n"
              "\nA system of 2147483627 unknowns is refused: its solver work array cannot be indexed with an int.\n");
    EXPECT_EQ(capture.all(stdout), "");
}

TEST(SystemTest, CurrentSystemAndIndexLookups)
{
    // The test owns this working area: it allocates it here, then frees it and sets the field back
    // to null at the end.
    zyr::test::CurrentSystem s(3, 10, 2);
    s->WorkingArea = new double[10]();
    EXPECT_EQ(GetCurrentSystem(), s.get());
    EXPECT_EQ(GetNumStates(), 3);
    EXPECT_EQ(GetStateIndex(&s->states[0]), 0);
    EXPECT_EQ(GetStateIndex(&s->states[2]), 2);
    // An address one past the states, or one in another array such as the derivatives, gives -1.
    EXPECT_EQ(GetStateIndex(s->states + 3), -1);
    EXPECT_EQ(GetStateIndex(&s->derivatives[0]), -1);
    EXPECT_EQ(GetWorkingIndex(&s->WorkingArea[9]), 9);
    EXPECT_EQ(GetWorkingIndex(s->WorkingArea + 10), -1);
    SetSystemVariable(s.get(), 4, 2.5);
    EXPECT_EQ(GetSystemVariable(s.get(), 4), 2.5);
    // SaveSystemVariables keeps a copy that SystemVariablesChanged compares against with the same
    // test ValueChanged uses: a step of one ulp at 2.5 counts as no change, 2.5001 counts as a
    // change.
    SaveSystemVariables(s.get());
    EXPECT_EQ(SystemVariablesChanged(s.get()), 0);
    s->WorkingArea[4] = std::nextafter(2.5, 3.0);  // below the change test's resolution
    EXPECT_EQ(SystemVariablesChanged(s.get()), 0);
    s->WorkingArea[4] = 2.5001;
    EXPECT_EQ(SystemVariablesChanged(s.get()), 1);
    delete[] s->WorkingArea;
    s->WorkingArea = nullptr;
}

TEST(SystemTest, ChangeTest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double oldValue, newValue;
        int changed;
    };
    // A relative step of 4.5e-16 counts as no change and 1e-14 counts as one. A NaN on either side
    // is always a change, while an unchanged infinity of the same sign is not.
    for (Case c : {Case{1.0, 1.0, 0}, Case{1.0, 1.0 + 1e-17, 0}, Case{1.0, 1.0 + 4.5e-16, 0}, Case{1.0, 1.0 + 1e-14, 1},
                   Case{0.0, 1e-300, 1}, Case{1.0, nan, 1}, Case{nan, 1.0, 1}, Case{nan, nan, 1},
                   // Held at an infinity is no change; moving to or from one, or across the
                   // whole range, is.
                   Case{inf, inf, 0}, Case{-inf, -inf, 0}, Case{inf, -inf, 1}, Case{1.0, inf, 1}, Case{inf, 1.0, 1},
                   Case{-1.7e308, 1.7e308, 1}, Case{1.7e308, 1.7e308, 0}})
        EXPECT_EQ(ValueChanged(c.oldValue, c.newValue), c.changed) << c.oldValue << " -> " << c.newValue;

    zyr::test::CurrentSystem s;
    double value = 1.0;
    // A new value within the resolution is not written and returns 0. A NaN is written and sets
    // the modified flag. While the forced update is set, even an equal value counts as a change
    // and returns 1.
    EXPECT_EQ(UpdateStateValue(s.get(), &value, 1.0 + 1e-17), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(StatesModified(s.get()), 0);
    UpdateStateValue(s.get(), &value, nan);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(StatesModified(s.get()), 1);
    ClearStatesModified(s.get());
    value = 1.0;
    SetForcedStateUpdate(s.get());
    EXPECT_EQ(UpdateStateValue(s.get(), &value, 1.0), 1);
    EXPECT_EQ(StatesModified(s.get()), 1);
    ClearForcedStateUpdate(s.get());
}

TEST(SystemTest, FixedListAndStepControl)
{
    zyr::test::CurrentSystem s;
    const int slots[] = {4, 7};
    // IsGlobalSystemFixed takes no record: it asks the current system, the one set up here.
    SetGlobalSystemFixed(s.get(), 2, slots);
    EXPECT_EQ(IsGlobalSystemFixed(7), 1);
    EXPECT_EQ(IsGlobalSystemFixed(5), 0);
    // A step-control index of 1 counts into stepControlCounts[0].
    IncrStepControlCount(s.get(), 1);
    IncrStepControlCount(s.get(), 1);
    EXPECT_EQ(s->stepControlCounts[0], 2);
}

// The setter copies the slots it is given before it lets the old list go: the system's own list,
// handed back whole, in part or emptied, gives the slots it held (under the address sanitizer: no
// read of freed memory).
TEST(SystemTest, TheFixedListHandedBackToItsSetterKeepsItsSlots)
{
    struct Case {
        int count;
        std::vector<int> fixed;
    };
    for (const Case& c : {Case{2, {3, 5}}, Case{3, {3, 5, 7}}, Case{1, {3}}, Case{0, {}}}) {
        SCOPED_TRACE(c.count);
        zyr::test::CurrentSystem s;
        const int slots[] = {3, 5, 7};
        SetGlobalSystemFixed(s.get(), 3, slots);
        // The source is the record's own list: its first c.count slots must survive the release of
        // that list.
        SetGlobalSystemFixed(s.get(), c.count, s->fixedList);
        EXPECT_EQ(s->fixedListCount, c.count);
        for (int slot = 0; slot <= 8; ++slot) {
            const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), slot) != c.fixed.end();
            EXPECT_EQ(IsGlobalSystemFixed(slot), fixed ? 1 : 0) << "slot " << slot;
        }
    }
}

TEST(SystemTest, SnapshotSavesAndRestores)
{
    zyr::test::CurrentSystem s(2, 3, 1);
    s->WorkingArea = new double[3]{1, 2, 3};
    // Only the first call allocates; later calls keep that snapshot, as the pointer check shows.
    CreateSystemSnapshot(s.get());
    SystemSnapshot* first = s->snapshot;
    CreateSystemSnapshot(s.get());
    EXPECT_EQ(s->snapshot, first);  // a second call keeps the first snapshot

    s->states[0] = 5;
    s->fixedVariables[0] = 6;
    s->lastOutputTime = 0.25;
    // The time 0.5 goes back into currentTime on restore, and 0.75 is what RestoreSnapshot
    // returns. States, fixed variables, the working area and lastOutputTime are restored with it.
    SaveSnapshot(s.get(), 0.5, 0.75);
    s->states[0] = -1;
    s->fixedVariables[0] = -1;
    s->WorkingArea[2] = -1;
    s->lastOutputTime = 9;
    EXPECT_EQ(RestoreSnapshot(s.get()), 0.75);
    EXPECT_EQ(s->currentTime, 0.5);
    EXPECT_EQ(s->lastOutputTime, 0.25);
    EXPECT_EQ(s->states[0], 5);
    EXPECT_EQ(s->fixedVariables[0], 6);
    EXPECT_EQ(s->WorkingArea[2], 3);
    delete[] s->WorkingArea;
    s->WorkingArea = nullptr;
}

TEST(SystemTest, ResetReturnsToStartValues)
{
    zyr::test::CurrentSystem s(2, 3, 0);
    s->currentTime = 4;
    s->firstCall = 0;
    s->preEvaluation = 1;
    s->requestedTime = 3;
    s->states[1] = 2;
    s->lockFlags[1] = 1;
    // Times and flags go back to their creation values, and states and lock flags go back to 0.
    ResetSystem(s.get());
    EXPECT_EQ(s->currentTime, -1e30);
    EXPECT_EQ(s->firstCall, 1);
    EXPECT_EQ(s->preEvaluation, 0);
    EXPECT_EQ(s->requestedTime, 1e30);
    EXPECT_EQ(s->states[1], 0);
    EXPECT_EQ(s->lockFlags[1], 0);
}

// Creating a part can stop the run (a part made with a routine that stops when memory runs out):
// the record and what was created of it are released on that path, the parts' release included,
// and nothing is handed out. The sanitizer build reports the record as leaked otherwise.
int g_partsReleased = 0;

TEST(SystemTest, StopWhileCreatingPartsReleasesTheRecord)
{
    // The first hook stops the run through FatalAllocError, which surfaces as SimulationExit. The
    // third hook counts calls, so a release made while the run is stopping shows up in
    // g_partsReleased.
    const SystemPartsHooks stopping = {[](ZYRSystem*) -> int { FatalAllocError("a test part"); }, nullptr,
                                       [](ZYRSystem*) { ++g_partsReleased; }};
    struct RestoreHooks {
        ~RestoreHooks() { zyr::runtime::InstallSystemParts(); }
    } restore;
    SetSystemPartsHooks(&stopping);
    g_partsReleased = 0;
    zyr::test::ScopedCapture capture;
    ZYRSystem* s = nullptr;
    // Nothing is handed out: s stays null, and the release hook has run exactly once.
    EXPECT_THROW(CreateSystem(&s, 4, 12, 4, 2), zyr::runtime::SimulationExit);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(g_partsReleased, 1);
    EXPECT_NE(capture.all(stderr).find("Could not allocate storage in a test part"), std::string::npos);
}

}  // namespace
