#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/messages.h"
#include "core/registry.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

std::vector<std::string> g_calls;

void Record(int status, int argument)
{
    g_calls.push_back("int " + std::to_string(status) + "/" + std::to_string(argument));
}
void RecordData(int status, void* p)
{
    g_calls.push_back("data " + std::to_string(status) + "/" + static_cast<const char*>(p));
}
void RegistersAnother(int, int) { InstallAtEnd(Record, 99); }
void Stops(int, int status)
{
    g_calls.push_back("stop " + std::to_string(status));
    ExitSimulation(status);
}
void Throws(int, int) { throw std::runtime_error("callback failed"); }
void RunsTheRegistry(int status, int) { ZyrcallAtEnd(status); }

class AtEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZyrcallAtEnd(0);  // start from empty lists: the system's constructor registers its own resets
        g_calls.clear();
    }
    zyr::test::CurrentSystem system_;
};

TEST_F(AtEndTest, CallbacksRunLastFirstWithTheStatus)
{
    static char b[] = "B";
    InstallAtEnd(Record, 1);
    InstallAtEndData(RecordData, b);
    InstallAtEndForSystem(system_.get(), Record, 3);
    ZyrcallAtEnd(7);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 7/3", "data 7/B", "int 7/1"}));
    g_calls.clear();
    ZyrcallAtEnd(0);  // the lists are gone: nothing runs twice
    EXPECT_TRUE(g_calls.empty());
    AtEndRegistry* registry = GetAtEndRegistry(system_.get());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->callbacks, nullptr);
    EXPECT_EQ(registry->ints, nullptr);
    EXPECT_EQ(registry->doubles, nullptr);
}

TEST_F(AtEndTest, RestoresKeepTheEarliestRegistration)
{
    int i = 0;
    double d = 0.0;
    ResetIntAtEnd(&i, 5);
    ResetIntAtEnd(&i, 7);
    ResetDoubleAtEnd(&d, 1.5);
    ResetDoubleAtEnd(&d, 2.5);
    i = 100;
    d = 100.0;
    ZyrcallAtEnd(0);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(d, 1.5);
}

TEST_F(AtEndTest, ListsGrowByFifty)
{
    int values[51];
    for (int k = 0; k < 51; ++k) {
        InstallAtEnd(Record, k);
        ResetIntAtEnd(&values[k], k);
    }
    AtEndRegistry* registry = GetAtEndRegistry(system_.get());
    EXPECT_EQ(registry->callbacks->count, 51u);
    EXPECT_EQ(registry->callbacks->capacity, 100u);
    EXPECT_EQ(registry->ints->capacity, 100u);
    ZyrcallAtEnd(0);
    ASSERT_EQ(g_calls.size(), 51u);
    EXPECT_EQ(g_calls.front(), "int 0/50");
    EXPECT_EQ(values[50], 50);
}

TEST_F(AtEndTest, NullFunctionCreatesTheListOnly)
{
    InstallAtEndCall(system_.get(), 0, nullptr, 0, nullptr);
    AtEndRegistry* registry = GetAtEndRegistry(system_.get());
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->callbacks, nullptr);
    EXPECT_EQ(registry->callbacks->count, 0u);
    EXPECT_EQ(registry->callbacks->capacity, 0u);
}

TEST_F(AtEndTest, CallbacksRegisteredDuringThePassDoNotRun)
{
    InstallAtEnd(RegistersAnother, 0);
    InstallAtEnd(Record, 1);
    ZyrcallAtEnd(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/1"}));
    g_calls.clear();
    ZyrcallAtEnd(0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AtEndTest, UnknownKindIsReportedAndSkipped)
{
    zyr::test::ScopedCapture capture;
    InstallAtEndCall(system_.get(), 5, reinterpret_cast<void (*)(void)>(Record), 0, nullptr);
    InstallAtEnd(Record, 2);
    ZyrcallAtEnd(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/2"}));
    EXPECT_EQ(capture.all(stderr), "Internal error in ZyrcallAtEnd, unknown signature, function ignored.");
}

TEST_F(AtEndTest, FreeAtEndRegistryKeepsTheNamedEntry)
{
    InstallAtEnd(Record, 1);  // never run: released with the registry
    EXPECT_EQ(FreeAtEndRegistry(), 0);
    EXPECT_EQ(GetAtEndRegistry(system_.get()), nullptr);
    EXPECT_NE(FindSystemItem(system_.get(), "ZYR_Install_At_End", 0), nullptr);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AtEndTest, StopsInsideCallbacksStillCompleteThePass)
{
    // Run order: free, 2, stop 3, stop 5, 1. The first stop's status is the one that counts;
    // the callbacks before the stops, the restores and the freeing of the lists still happen.
    int i = 0;
    double d = 0.0;
    InstallAtEnd(Record, 1);
    InstallAtEnd(Stops, 5);
    ResetIntAtEnd(&i, 4);
    ResetDoubleAtEnd(&d, 2.5);
    InstallAtEnd(Stops, 3);
    InstallAtEnd(Record, 2);
    InstallAtEndData(FreePointerAtEnd, malloc(32));
    i = 100;
    d = 100.0;
    system_->exitCode = 0;
    int thrown = -1;
    try {
        ZyrcallAtEnd(7);
    } catch (const zyr::runtime::SimulationExit& stop) {
        thrown = stop.status();
    }
    EXPECT_EQ(thrown, 3);
    EXPECT_EQ(system_->exitCode, 3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 7/2", "stop 3", "stop 5", "int 7/1"}));
    EXPECT_EQ(i, 4);
    EXPECT_EQ(d, 2.5);
    AtEndRegistry* registry = GetAtEndRegistry(system_.get());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->callbacks, nullptr);
    EXPECT_EQ(registry->ints, nullptr);
    EXPECT_EQ(registry->doubles, nullptr);
    // Nothing runs a second time: the pointer is not freed again (the sanitizer build and the
    // allocator's own check would abort), no callback repeats.
    g_calls.clear();
    EXPECT_NO_THROW(ZyrcallAtEnd(7));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AtEndTest, OtherExceptionsInsideCallbacksComeOutAfterThePass)
{
    int i = 0;
    InstallAtEnd(Record, 1);
    ResetIntAtEnd(&i, 9);
    InstallAtEnd(Throws, 0);
    InstallAtEnd(Stops, 4);
    system_->exitCode = 0;
    // The stop ran first, so it is the one thrown again; the later exception is dropped.
    EXPECT_THROW(ZyrcallAtEnd(0), zyr::runtime::SimulationExit);
    EXPECT_EQ(system_->exitCode, 4);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stop 4", "int 0/1"}));
    EXPECT_EQ(i, 9);

    g_calls.clear();
    InstallAtEnd(Record, 1);
    InstallAtEnd(Throws, 0);
    EXPECT_THROW(ZyrcallAtEnd(0), std::runtime_error);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/1"}));
    EXPECT_EQ(GetAtEndRegistry(system_.get())->callbacks, nullptr);
}

TEST_F(AtEndTest, ACallbackThatRunsTheRegistryLeavesNothingToRunTwice)
{
    InstallAtEnd(Record, 1);
    InstallAtEnd(RunsTheRegistry, 0);
    InstallAtEnd(Record, 2);
    ZyrcallAtEnd(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/2", "int 0/1"}));
    EXPECT_EQ(GetAtEndRegistry(system_.get())->callbacks, nullptr);
}

// A process-wide table that several systems use in turn is released once, when the last system
// that uses it ends: by its run's end, or by being deleted without one. A system that makes many
// entries holds the release once per run.
TEST_F(AtEndTest, SharedReleaseRunsWhenTheLastUserEnds)
{
    static SharedAtEnd shared{Record, 0};
    ZYRSystem* other = nullptr;
    ASSERT_EQ(CreateSystem(&other, 1, 1, 1, 0), 0);
    const auto use = [](ZYRSystem* s) {
        SetCurrentSystem(s);
        InstallSharedAtEnd(&shared);
    };
    const auto end = [](ZYRSystem* s) {
        SetCurrentSystem(s);
        ZyrcallAtEnd(0);
    };
    use(system_.get());
    use(system_.get());  // a second entry of the same run
    use(other);
    EXPECT_EQ(shared.users, 2);
    end(system_.get());
    EXPECT_TRUE(g_calls.empty());  // the other system still uses the table
    use(system_.get());            // a new run of the first system
    end(other);
    EXPECT_TRUE(g_calls.empty());
    end(system_.get());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/0"}));
    EXPECT_EQ(shared.users, 0);
    g_calls.clear();

    // The other system deleted without ending its run: its use ends with it.
    use(system_.get());
    use(other);
    SetCurrentSystem(other);
    DeleteSystem(&other);
    EXPECT_TRUE(g_calls.empty());
    end(system_.get());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int 0/0"}));
    EXPECT_EQ(shared.users, 0);
    SetCurrentSystem(system_.get());
}

}  // namespace
