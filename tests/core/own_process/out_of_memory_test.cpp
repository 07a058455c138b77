// Running out of memory while a global parameter is defined: the definition fails with -200 and
// the documented message, and the lists and their name index stay as they were, so that the
// same names can be defined and found once memory is back. The string copies that report a
// failed allocation by a null result give null. Allocations fail on request
// (tests/support/failing_allocations.h); sanitizer builds keep their own allocator and skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/global_params.h"
#include "core/strings.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::FailingAllocations;

TEST(OutOfMemory, AGlobalParameterThatCannotBeDefinedLeavesTheListsAsTheyWere)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    zyr::test::CurrentSystem system;
    char message[GP_MESSAGE_SIZE] = "";
    ASSERT_EQ(DefineGlobalParam(system.get(), "a", "1", 1, message), 0);
    ASSERT_EQ(DefineGlobalParam(system.get(), "d", "x", 3, message), 0);
    struct Case {
        const char* name;
        int type;
    };
    // A short name fails where it is added to the index; a long one already where it is looked up.
    const Case cases[] = {{"b", 1}, {"t", 3}, {"a_name_too_long_for_a_short_string", 2}, {"c", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        size_t failed = 0;
        {
            FailingAllocations none(0);
            result = DefineGlobalParam(system.get(), c.name, "2", c.type, message);
            failed = FailingAllocations::Failed();
        }
        EXPECT_GT(failed, 0u);
        EXPECT_EQ(result, -200);
        EXPECT_STREQ(message, "Memory error in reading global parameter file\n");
        EXPECT_EQ(system->globalParams->numericCount, 1);
        EXPECT_EQ(system->globalParams->textCount, 1);
    }
    // With memory back, every name is defined once and found by its exact name.
    int numeric = 1, text = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DefineGlobalParam(system.get(), c.name, "2", c.type, message), 0);
        EXPECT_STREQ(message, "");
        (c.type == 3 ? text : numeric) += 1;
        EXPECT_EQ(system->globalParams->numericCount, numeric);
        EXPECT_EQ(system->globalParams->textCount, text);
        ASSERT_EQ(DefineGlobalParam(system.get(), c.name, "3", c.type, message), 0);  // known: ignored
        EXPECT_EQ(system->globalParams->numericCount, numeric);
        EXPECT_EQ(system->globalParams->textCount, text);
    }
    // A name that differs from one of them only in case is refused.
    EXPECT_EQ(DefineGlobalParam(system.get(), "B", "2", 1, message), -200);
    EXPECT_EQ(system->globalParams->numericCount, numeric);
    double value = 0.0;
    for (const char* name : {"a", "b", "c", "a_name_too_long_for_a_short_string"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SetRealGlobalParam(name, 7.0, 0), 0);
        EXPECT_EQ(GetRealGlobalParam(name, &value), 1);
        EXPECT_EQ(value, 7.0);
    }
    EXPECT_EQ(SetTextGlobalParam("t", "v", 0), 0);
    char* found = nullptr;
    ASSERT_EQ(GetTextGlobalParam("t", &found), 1);
    EXPECT_STREQ(found, "v");
}

// The copies that cannot be made come back as null, and nothing else is lost: the same calls
// succeed once memory is back, and a short text is copied even while long ones fail.
TEST(OutOfMemory, QuotingAndInsertingGiveNullWhenTheCopyCannotBeMade)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    const std::string longText(2u << 20, 'a');  // 2 MiB: its working copy cannot be made below
    struct Case {
        const char* name;
        char* (*make)(const char*);
        const char* shortResult;  // of the text "x'y"
        size_t added;             // characters added to a text without quotes or line breaks
    };
    const Case cases[] = {
        {"QuoteForMatlab", [](const char* text) { return QuoteForMatlab(text); }, "['x''y']", 4},
        {"InsertChar", [](const char* text) { return InsertChar(text, '-', 1); }, "x-'y", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* failed = nullptr;
        char* small = nullptr;
        size_t failures = 0;
        {
            FailingAllocations from(1u << 20);
            failed = c.make(longText.c_str());
            failures = FailingAllocations::Failed();
            small = c.make("x'y");
        }
        EXPECT_GT(failures, 0u);
        EXPECT_EQ(failed, nullptr);
        free(failed);
        ASSERT_NE(small, nullptr);
        EXPECT_STREQ(small, c.shortResult);
        free(small);
        char* done = c.make(longText.c_str());
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(strlen(done), longText.size() + c.added);
        free(done);
    }
}

}  // namespace
