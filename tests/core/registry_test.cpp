/*
 * Tests the property registry and the named item list of the current system. ZyrGetPropertyIndex
 * maps each known property name to a fixed slot, and ZyrGetPropertyName maps slots 1 to
 * ZYR_PROPERTY_NAMES back to names. An unknown name prints a message, sets the exit code to 1 and
 * throws SimulationExit. Named items are keyed by a case-sensitive name plus an index, and each
 * key can be set, replaced or looked up.
 */
#include <gtest/gtest.h>

#include "core/exit_trap.h"
#include "core/registry.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;

TEST(RegistryTest, NamesMapToTheirSlots)
{
    zyr::test::CurrentSystem system;
    struct Case {
        const char* name;
        int slot;
    };
    for (Case c : {Case{"ZYR_STATE_STATUS", 1}, Case{"BINARYTREE", 31}, Case{"XCD_Notches", 56},
                   Case{"TH_Material", 24}, Case{"TPF_system", 40}, Case{"INITIAL_STATE_REGISTER", 32}})
        EXPECT_EQ(ZyrGetPropertyIndex(c.name), c.slot) << c.name;
    // The round trip over every slot checks that the two tables agree, so no name maps to a
    // different slot than the one it is listed under.
    for (int i = 1; i <= ZYR_PROPERTY_NAMES; ++i) EXPECT_EQ(ZyrGetPropertyIndex(ZyrGetPropertyName(i)), i);
    // Slot 0 of registrySlots holds a count rather than a property, and here that count is 100.
    int* slotCount = static_cast<int*>((*system->registrySlots)[0]);
    EXPECT_EQ(*slotCount, 100);
}

TEST(RegistryTest, UnknownNamesStopTheRun)
{
    zyr::test::CurrentSystem system;
    zyr::test::ScopedCapture capture;
    // Lowercase "tpf_system" fails, while "TPF_system" maps to 40, so the lookup is
    // case-sensitive.
    for (const char* name : {"Zero position is not used", "tpf_system", "nothing"}) {
        // The capture is cleared on each pass, so each message is compared on its own and not
        // after the previous one.
        capture.clear();
        EXPECT_THROW(ZyrGetPropertyIndex(name), SimulationExit) << name;
        EXPECT_EQ(capture.all(stderr), std::string("ZyrGetPropertyIndex: Asked for an unknown property (") + name +
                                           ")- probably mismatch in library versions\n");
        EXPECT_EQ(system->exitCode, 1);
    }
}

TEST(RegistryTest, NamedListKeysNamesAndReplacement)
{
    zyr::test::CurrentSystem system;
    int a = 1, b = 2, c = 3;
    SetSystemItem(system.get(), "item", 0, &a);
    SetSystemItem(system.get(), "item", 1, &b);
    EXPECT_EQ(GetSystemItem(system.get(), "item", 0), &a);
    EXPECT_EQ(GetSystemItem(system.get(), "item", 1), &b);
    EXPECT_EQ(GetSystemItem(system.get(), "Item", 0), nullptr);
    // Setting a name and index that already exist replaces the stored pointer instead of adding a
    // second entry.
    SetSystemItem(system.get(), "item", 0, &c);
    EXPECT_EQ(GetSystemItem(system.get(), "item", 0), &c);
    // ReplaceSystemItem returns 0 when the entry exists and it swapped the pointer, and 1 when no
    // such entry exists.
    EXPECT_EQ(ReplaceSystemItem(system.get(), "item", 1, &a), 0);
    EXPECT_EQ(GetSystemItem(system.get(), "item", 1), &a);
    SystemItem* before = system->namedList;
    EXPECT_EQ(ReplaceSystemItem(system.get(), "missing", 0, &a), 1);
    // A failed replace leaves the list head as it was, so it does not create the missing entry.
    EXPECT_EQ(system->namedList, before);
    EXPECT_EQ(FindSystemItem(system.get(), "missing", 0), nullptr);
}

}  // namespace
