#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/at_end.h"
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

// A message as the sink received it, and as it should read.
struct RewriteCase {
    const char* what;
    std::string text;
    std::string expected;
};

class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override { FreeInstanceAliases(0, 0); }
    void Alias(const char* alias, int aliasInstance, const char* name, int instance)
    {
        RegisterInstanceAlias(alias, &aliasInstance, name, &instance);
    }
    void AliasHeaterAndWall()
    {
        Alias("Heater", 1, "THC000", 3);
        Alias("Wall", 2, "THCD00", 4);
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
    AliasHeaterAndWall();
    const RewriteCase cases[] = {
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
    for (const RewriteCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// Every phrase of a format keeps its own name and number, whatever the order of the phrases and
// of their kinds (name and number as arguments or as text): a phrase is rewritten in place when
// the text before it holds no other conversion, and everything else reaches the sink as given.
TEST_F(MessagesTest, EveryPhraseKeepsItsOwnNameAndNumber)
{
    AliasHeaterAndWall();
    Alias("Feed", 7, "PUMP", 3);
    const RewriteCase cases[] = {
        {"name argument, number as text, then a full phrase",
         Emit("%s instance 3 is linked to %s instance %d", "PUMP", "THC000", 1),
         "Feed instance 7 is linked to THC000 instance 1"},
        {"the same with both pairs aliased", Emit("%s instance 3 is linked to %s instance %d", "PUMP", "THC000", 3),
         "Feed instance 7 is linked to Heater instance 1"},
        {"a number that is no phrase's own", Emit("Link from %s instance #%d to %s instance %d refused\n", "PUMP", 3, "VALVE", 4),
         "Link from PUMP instance #3 to VALVE instance 4 refused\n"},
        {"two argument phrases", Emit("%s instance %d and %s instance %d\n", "THC000", 3, "THCD00", 4),
         "Heater instance 1 and Wall instance 2\n"},
        {"the same in the other order", Emit("%s instance %d and %s instance %d\n", "THCD00", 4, "THC000", 3),
         "Wall instance 2 and Heater instance 1\n"},
        {"text phrase, argument phrase, a later conversion",
         Emit("THCD00 instance 4 feeds %s instance %d at %g K\n", "THC000", 3, 300.0),
         "Wall instance 2 feeds Heater instance 1 at 300 K\n"},
        {"argument phrase, text phrase, a later conversion",
         Emit("%s instance %d feeds THCD00 instance 4, %s\n", "THC000", 3, "ok"), "Heater instance 1 feeds Wall instance 2, ok\n"},
        {"three phrases, the first without an alias",
         Emit("%s instance %d, %s instance %d, %s instance %d\n", "THC000", 4, "PUMP", 3, "THCD00", 4),
         "THC000 instance 4, Feed instance 7, Wall instance 2\n"},
        {"a conversion between two phrases keeps the second as given",
         Emit("%s instance %d at %g then %s instance %d\n", "THC000", 3, 1.5, "THCD00", 4),
         "Heater instance 1 at 1.5 then THCD00 instance 4\n"},
        {"name argument with a number as text, then an int", Emit("%s instance 4 and %d more\n", "THCD00", 5),
         "Wall instance 2 and 5 more\n"},
        {"number as %i", Emit("%s instance %i: %s\n", "THC000", 3, "hot"), "Heater instance 1: hot\n"},
        {"a number of another width is left alone", Emit("%s instance %ld: %s\n", "THC000", 3L, "hot"),
         "THC000 instance 3: hot\n"},
        {"a number with a field width is left alone", Emit("%s instance %5d: %s\n", "THC000", 3, "hot"),
         "THC000 instance     3: hot\n"},
        {"a word that is no phrase, then a phrase", Emit("THC000 instance of %s instance %d: %d\n", "PUMP", 3, 9),
         "THC000 instance of Feed instance 7: 9\n"},
    };
    for (const RewriteCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

// An entry that RegisterInstanceAlias returned stays where it is, with its own names and numbers,
// however many entries follow, until the table is freed.
TEST_F(MessagesTest, RegisteredEntriesStayValidWhileOthersFollow)
{
    std::vector<const InstanceAlias*> entries;
    std::vector<std::string> aliasNames, names;
    for (int i = 0; i < 100; ++i) {
        aliasNames.push_back("Alias" + std::to_string(i));
        names.push_back("SUB" + std::to_string(i % 7));
        const int aliasInstance = 1000 + i;
        const int instance = i;
        entries.push_back(RegisterInstanceAlias(aliasNames.back().c_str(), &aliasInstance, names.back().c_str(), &instance));
        ASSERT_NE(entries.back(), nullptr);
        for (int j = 0; j <= i; ++j) {
            ASSERT_EQ(FindInstanceAlias(names[j].c_str(), j), entries[j]) << "entry " << j << " after " << i + 1;
            EXPECT_STREQ(entries[j]->aliasName, aliasNames[j].c_str());
            EXPECT_STREQ(entries[j]->submodelName, names[j].c_str());
            EXPECT_EQ(entries[j]->aliasInstance, 1000 + j);
            EXPECT_EQ(entries[j]->submodelInstance, j);
        }
    }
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
        PrintErrorMessage("kept, never printed\n");
        ZyrcallAtEnd(0);
        EXPECT_TRUE(capture_.messages().empty());
        // the host's sink is back after a normal end, and a later end prints nothing kept
        EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
        PrintKeptMessages(1, 0);
        EXPECT_TRUE(capture_.messages().empty());
    }
    {
        CurrentSystem run;
        InstallKeepingSink();
        std::string longText(5000, 'x');
        PrintErrorMessage("%s", longText.c_str());
        ZyrcallAtEnd(1);
    }
    std::string all = capture_.all(stderr);
    EXPECT_NE(all.find("The last 1 messages"), std::string::npos);
    EXPECT_NE(all.find(std::string(1023, 'x')), std::string::npos);
    EXPECT_EQ(all.find(std::string(1024, 'x')), std::string::npos);
}

// Installed again while it is still installed (a second run after one that ended normally, or a
// second installation within one run), the keeping sink prints what the failing run kept once at
// its end and then hands the messages back to the sink before it.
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
              "The last 1 messages from the model\n"
              "second run failed\n");
    EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
    capture_.clear();
    PrintErrorMessage("printed again\n");
    EXPECT_EQ(capture_.all(stderr), "printed again\n");
}

// A run that does not install the keeping sink, after one that installed it and ended normally:
// its messages reach the host's sink as they come, a fatal one and those of a failing end too.
// A sink the host installed during the earlier run stays after its normal end.
int OtherSink(FILE*, const char*, va_list) { return 0; }

TEST_F(MessagesTest, AFailingRunAfterAKeepingRunThatEndedNormallyReachesTheHostSink)
{
    for (const bool hostChangesSink : {false, true}) {
        SCOPED_TRACE(hostChangesSink ? "the host installs another sink during the first run" : "plain");
        capture_.clear();
        {
            CurrentSystem first;
            InstallKeepingSink();
            PrintErrorMessage("first run\n");
            if (hostChangesSink) SetMessageSink(OtherSink);
            ZyrcallAtEnd(0);
        }
        EXPECT_EQ(GetMessageSink(), hostChangesSink ? OtherSink : zyr::test::CaptureSink);
        SetMessageSink(zyr::test::CaptureSink);
        EXPECT_TRUE(capture_.messages().empty());
        {
            CurrentSystem second;
            try {
                FatalError("second run failed");
                ADD_FAILURE() << "FatalError returned";
            } catch (const SimulationExit& e) {
                EXPECT_EQ(e.status(), 1);
            }
            EXPECT_EQ(capture_.all(stderr), "second run failed\n");
            ZyrcallAtEnd(1);
        }
        EXPECT_EQ(capture_.all(stderr), "second run failed\n");
        EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
    }
}

// A host that installs its own sink during a failing run keeps it: the failing end gives the
// kept messages to that sink and does not put back the one the keeping sink replaced.
int g_droppedCalls = 0;
int DroppingSink(FILE*, const char*, va_list)
{
    ++g_droppedCalls;
    return 0;
}

TEST_F(MessagesTest, ASinkTheHostInstalledDuringAFailingRunStays)
{
    g_droppedCalls = 0;
    SetMessageSink(DroppingSink);
    {
        CurrentSystem run;
        InstallKeepingSink();
        PrintErrorMessage("kept before the host's new sink\n");
        SetMessageSink(zyr::test::CaptureSink);
        PrintErrorMessage("straight to the new sink\n");
        ZyrcallAtEnd(1);
    }
    EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
    EXPECT_EQ(g_droppedCalls, 0);
    const std::string all = capture_.all(stderr);
    EXPECT_EQ(all.find("straight to the new sink\n"), 0u);
    EXPECT_NE(all.find("The last 1 messages"), std::string::npos);
    EXPECT_NE(all.find("kept before the host's new sink\n"), std::string::npos);
}

}  // namespace

namespace {

// A failing run lists its own messages and none of an earlier run, whatever the earlier runs'
// ends (normal, failed) and however many there were; a second installation within a run keeps
// what the run has kept so far.
TEST_F(MessagesTest, AFailingRunListsOnlyItsOwnMessages)
{
    const std::vector<std::vector<int>> sequences = {{0, 1}, {1, 1}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0, 1}, {1}};
    for (const std::vector<int>& ends : sequences) {
        capture_.clear();
        std::string expected;
        for (size_t run = 0; run < ends.size(); ++run) {
            CurrentSystem system;
            InstallKeepingSink();
            const int messages = static_cast<int>(run % 3) + 1;
            std::string own;
            for (int i = 0; i < messages; ++i) {
                PrintErrorMessage("message %d of run %d\n", i, static_cast<int>(run));
                if (i == 0) InstallKeepingSink();
                own += "message " + std::to_string(i) + " of run " + std::to_string(run) + "\n";
            }
            ZyrcallAtEnd(ends[run]);
            if (ends[run] != 0)
                expected += "***********************************\nThe last " + std::to_string(messages) +
                            " messages from the model\n" + own;
        }
        std::string trace;
        for (int e : ends) trace += std::to_string(e) + " ";
        EXPECT_EQ(capture_.all(stderr), expected) << "ends " << trace;
        SetMessageSink(zyr::test::CaptureSink);
    }
}

}  // namespace

namespace {

const char kKeptHeader[] = "***********************************\n";

// The keeping sink installed while no system is current, or while another system is: the messages
// of a run that fails reach the host's sink at that run's end, and only that run's; the host's sink
// is back after it. A message printed while no system is current has no run to end, and reaches
// the host's sink as it comes. The system that installed it, ending later, gives back its own.
TEST_F(MessagesTest, AFailingRunGetsItsMessagesBackWhicheverSystemInstalledTheKeepingSink)
{
    struct Case {
        const char* label;
        bool installerIsA;  // installed while A is current, else while none is
        int endOfB;         // status of B's end
        int endOfA;         // status of A's end, when there is an A
    };
    const Case cases[] = {
        {"installed with no system, B fails", false, 1, 0},
        {"installed with no system, B ends normally", false, 0, 0},
        {"installed for A, B fails, A ends normally", true, 1, 0},
        {"installed for A, B fails, A fails", true, 1, 1},
        {"installed for A, B ends normally, A fails", true, 0, 1},
    };
    ZYRSystem* const fixture = GetCurrentSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        capture_.clear();
        std::string expected;
        {
            SetCurrentSystem(nullptr);
            CurrentSystem a;
            if (!c.installerIsA) SetCurrentSystem(nullptr);
            InstallKeepingSink();
            PrintErrorMessage("between runs\n");                // A's when A is current
            if (!c.installerIsA) expected += "between runs\n";  // no run: handed on at once
            SetCurrentSystem(a.get());
            PrintErrorMessage("a before b\n");
            {
                CurrentSystem b;
                PrintErrorMessage("b %d\n", 1);
                PrintMessage("b %d\n", 2);
                EXPECT_EQ(capture_.all(), expected);  // kept, not printed yet
                ZyrcallAtEnd(c.endOfB);
                if (c.endOfB != 0)
                    expected += std::string(kKeptHeader) + "The last 2 messages from the model\nb 1\nb 2\n";
                EXPECT_EQ(capture_.all(stderr), expected);
                EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
            }
            // After B's end the host's sink takes every message as it comes.
            SetCurrentSystem(a.get());
            PrintErrorMessage("a after b\n");
            expected += "a after b\n";
            ZyrcallAtEnd(c.endOfA);
            // A's own message kept before B ran, given back at A's failing end.
            if (c.endOfA != 0)
                expected += std::string(kKeptHeader) +
                            (c.installerIsA ? "The last 2 messages from the model\nbetween runs\n"
                                            : "The last 1 messages from the model\n") +
                            "a before b\n";
            EXPECT_EQ(capture_.all(stderr), expected);
            EXPECT_EQ(GetMessageSink(), zyr::test::CaptureSink);
        }
        // A later failing run that does not install the keeping sink: its messages come as they come.
        capture_.clear();
        {
            CurrentSystem later;
            PrintErrorMessage("later\n");
            ZyrcallAtEnd(1);
        }
        EXPECT_EQ(capture_.all(stderr), "later\n");
        SetCurrentSystem(fixture);
    }
}

// A clean-up that prints while its run ends.
void SayAtEnd(int status, int) { PrintErrorMessage("closing after status %d\n", status); }

// A run whose first message comes from its own end (a clean-up that prints), the keeping sink
// installed with no system or for another one: the end under way runs nothing registered once it
// has begun, so that message reaches the host's sink at a failing end as it comes, and is dropped
// at a normal end, as the kept messages of a normal end are.
TEST_F(MessagesTest, AMessageOfARunsOwnEndIsHandedOnWhenTheRunFails)
{
    struct Case {
        const char* label;
        bool installerIsA;  // installed while A is current, else while none is
        int status;         // of B's end
    };
    const Case cases[] = {
        {"installed with no system, B fails", false, 1},
        {"installed with no system, B ends normally", false, 0},
        {"installed for A, B fails", true, 1},
        {"installed for A, B ends normally", true, 0},
    };
    ZYRSystem* const fixture = GetCurrentSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        capture_.clear();
        {
            CurrentSystem a;
            if (!c.installerIsA) SetCurrentSystem(nullptr);
            InstallKeepingSink();
            {
                CurrentSystem b;
                InstallAtEnd(SayAtEnd, 0);
                ZyrcallAtEnd(c.status);
                EXPECT_EQ(capture_.all(stderr), c.status != 0 ? "closing after status 1\n" : "");
            }
            SetCurrentSystem(a.get());
        }
        SetMessageSink(zyr::test::CaptureSink);
        SetCurrentSystem(fixture);
    }
}

}  // namespace
