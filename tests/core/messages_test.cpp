#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/exit_trap.h"
#include "core/messages.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

namespace {

// Prints one message and returns it as the sink received it.
template <class... Args>
std::string Emit(const char* format, Args... args)
{
    FPrintMessage(stderr, format, args...);
    return zyr::test::Captured().back().text;
}

class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override { FreeInstanceAliases(0, 0); }
    void Alias(const char* alias, int aliasInstance, const char* name, int instance)
    {
        RegisterInstanceAlias(alias, &aliasInstance, name, &instance);
    }
    CurrentSystem system_;
    ScopedCapture capture_;
};

TEST_F(MessagesTest, NoSinkDropsMessages)
{
    SetMessageSink(nullptr);
    EXPECT_EQ(FPrintMessage(stdout, "hello %d\n", 3), 0);
    SetMessageSink(zyr::test::CaptureSink);
    EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(MessagesTest, StreamsAndArgumentsReachTheSink)
{
    PrintMessage("a%d", 1);
    PrintErrorMessage("b%s", "x");
    PrintOutMessage("c%.1f", 2.5);
    ASSERT_EQ(capture_.messages().size(), 3u);
    EXPECT_EQ(capture_.messages()[0].stream, stdout);
    EXPECT_EQ(capture_.messages()[0].text, "a1");
    EXPECT_EQ(capture_.messages()[1].stream, stderr);
    EXPECT_EQ(capture_.messages()[1].text, "bx");
    EXPECT_EQ(capture_.messages()[2].text, "c2.5");
}

TEST_F(MessagesTest, AliasRewriting)
{
    Alias("Heater", 1, "THC000", 3);
    Alias("Wall", 2, "THCD00", 4);
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"name and number as arguments", Emit("\nFatal error in %s instance %d.\n", "THC000", 3),
         "\nFatal error in Heater instance 1.\n"},
        {"no alias for the pair", Emit("\nFatal error in %s instance %d.\n", "THC000", 4),
         "\nFatal error in THC000 instance 4.\n"},
        {"literal phrase, arguments untouched", Emit("THCD00 instance 4: T=%g K\n", 300.0),
         "Wall instance 2: T=300 K\n"},
        {"literal name, number as argument", Emit("in THCD00 instance %d, x=%d\n", 4, 7), "in Wall instance 2, x=7\n"},
        {"conversion before the name word is left alone", Emit("x=%g at THCD00 instance 4\n", 1.5),
         "x=1.5 at THCD00 instance 4\n"},
        {"nothing after instance", Emit("THCD00 instance \n"), "THCD00 instance \n"},
        {"no instance phrase at all", Emit("plain %s %d\n", "text", 5), "plain text 5\n"},
        // A conversion inside the name word other than exactly "%s": the format goes on unchanged
        // with every argument in its place.
        {"quoted name", Emit("Submodel '%s' instance %d: %s\n", "THC000", 3, "too hot"),
         "Submodel 'THC000' instance 3: too hot\n"},
        {"name with a width", Emit("%-7s instance %d, %s\n", "THCD00", 4, "x"), "THCD00  instance 4, x\n"},
        {"name after a colon", Emit("Error:%s instance %d %s\n", "THC000", 3, "end"), "Error:THC000 instance 3 end\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST_F(MessagesTest, AliasChainsResolveToTheLastLinkAndLoopsStop)
{
    Alias("B", 2, "A", 1);
    Alias("C", 3, "B", 2);
    const InstanceAlias* a = FindInstanceAlias("A", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->aliasName, "C");
    EXPECT_EQ(a->aliasInstance, 3);

    // C 3 -> A 1 closes the loop A -> B -> C -> A: lookups must end.
    Alias("A", 1, "C", 3);
    EXPECT_NE(FindInstanceAlias("A", 1), nullptr);
    FPrintMessage(stderr, "%s instance %d failed\n", "A", 1);
    EXPECT_NE(capture_.all().find(" instance "), std::string::npos);
}

TEST_F(MessagesTest, FirstRegistrationWinsAndFreeingStopsRewriting)
{
    Alias("First", 1, "THC000", 3);
    Alias("Second", 2, "THC000", 3);
    EXPECT_EQ(GetInstanceAliasCount(), 1);
    char* name = nullptr;
    int instance = 0;
    ASSERT_EQ(GetInstanceAlias("THC000", &name, 3, &instance), 1);
    EXPECT_STREQ(name, "First");
    EXPECT_EQ(instance, 1);
    free(name);

    FreeInstanceAliases(0, 0);
    FPrintMessage(stderr, "%s instance %d\n", "THC000", 3);
    EXPECT_EQ(capture_.messages().back().text, "THC000 instance 3\n");
}

TEST_F(MessagesTest, AliasTableIsFreedByTheAtEndRegistry)
{
    Alias("Heater", 1, "THC000", 3);
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetInstanceAliasCount(), 0);
}

TEST_F(MessagesTest, LongNamesAndPercentInAliasesAreSafe)
{
    std::string longName(300, 'N');
    std::string longAlias = std::string(200, 'A') + "%s%n";
    Alias(longAlias.c_str(), 9, longName.c_str(), 1);
    std::string format = "in " + longName + " instance %d!\n";
    FPrintMessage(stderr, format.c_str(), 1);
    EXPECT_EQ(capture_.messages().back().text, "in " + longAlias + " instance 9!\n");
}

TEST_F(MessagesTest, ExitSimulationGoesThroughTheExitCallback)
{
    try {
        ExitSimulation(1);
        FAIL() << "ExitSimulation returned";
    } catch (const SimulationExit& e) {
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(system_->exitCode, 1);
    int zero = 0;
    EXPECT_THROW(ExitSimulationPtr(&zero), SimulationExit);
    EXPECT_EQ(system_->exitCode, 0);
}

TEST_F(MessagesTest, FatalErrorPrintsAndStops)
{
    EXPECT_THROW(FatalError("boom"), SimulationExit);
    EXPECT_EQ(capture_.all(stderr), "boom\n");
    capture_.clear();
    EXPECT_THROW(FatalError(nullptr), SimulationExit);
    EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(MessagesTest, FatalErrorHandsTheTextToTheHook)
{
    static std::string hooked;
    system_->fatalMessageHook = [](ZYRSystem*, const char* text) { hooked = text; };
    EXPECT_NO_THROW(FatalError("to the hook"));
    EXPECT_EQ(hooked, "to the hook");
    EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(MessagesTest, FatalAllocErrorNamesTheRoutine)
{
    EXPECT_THROW(FatalAllocError("CreateSImOptions"), SimulationExit);
    EXPECT_EQ(capture_.all(stderr), "\n\nCould not allocate storage in CreateSImOptions\nTerminating program\n");
    EXPECT_EQ(system_->exitCode, 1);
}

TEST_F(MessagesTest, KeepingSinkPrintsTheLastTwentyOldestFirst)
{
    struct Case {
        int messages;
        int firstShown;
    };
    for (Case c : {Case{25, 5}, Case{3, 0}}) {
        capture_.clear();
        {
            CurrentSystem run;
            InstallKeepingSink();
            for (int i = 0; i < c.messages; ++i) PrintErrorMessage("m%d\n", i);
            EXPECT_TRUE(capture_.messages().empty());
            ZyrcallAtEnd(1);
        }
        std::string expected = "***********************************\n";
        int shown = c.messages - c.firstShown;
        expected += "The last " + std::to_string(shown) + " messages from the model\n";
        for (int i = c.firstShown; i < c.messages; ++i) expected += "m" + std::to_string(i) + "\n";
        EXPECT_EQ(capture_.all(stderr), expected) << c.messages << " messages";
        EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
    }
}

TEST_F(MessagesTest, KeepingSinkPrintsNothingAfterANormalEndAndCutsLongMessages)
{
    {
        CurrentSystem run;
        InstallKeepingSink();
        std::string longText(5000, 'x');
        PrintErrorMessage("%s", longText.c_str());
        ZyrcallAtEnd(0);
        EXPECT_TRUE(capture_.messages().empty());
        // the sink stays installed after a normal end; a failing end prints what was kept
        PrintKeptMessages(1, 0);
    }
    std::string all = capture_.all(stderr);
    EXPECT_NE(all.find("The last 1 messages"), std::string::npos);
    EXPECT_NE(all.find(std::string(1023, 'x')), std::string::npos);
    EXPECT_EQ(all.find(std::string(1024, 'x')), std::string::npos);
}

// Installed again while it is still installed (a second run after one that ended normally, or a
// second installation within one run), the keeping sink prints what it kept once at the end of
// each failing run and then hands the messages back to the sink before it.
TEST_F(MessagesTest, KeepingSinkInstalledAgainStillPrintsAtAFailingEnd)
{
    {
        CurrentSystem first;
        InstallKeepingSink();
        PrintErrorMessage("first run\n");
        ZyrcallAtEnd(0);
    }
    EXPECT_TRUE(capture_.messages().empty());
    {
        CurrentSystem second;
        InstallKeepingSink();
        InstallKeepingSink();
        PrintErrorMessage("second run failed\n");
        EXPECT_TRUE(capture_.messages().empty());
        ZyrcallAtEnd(1);
    }
    EXPECT_EQ(capture_.all(stderr),
              "***********************************\n"
              "The last 2 messages from the model\n"
              "first run\n"
              "second run failed\n");
    EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
    capture_.clear();
    PrintErrorMessage("printed again\n");
    EXPECT_EQ(capture_.all(stderr), "printed again\n");
}

}  // namespace
