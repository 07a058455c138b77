// Numbers read from text with their range checked: where a number ends, and which values are
// refused as out of range, at the limits of int and of double; words that are numbers only as
// a whole, and whether numbers follow the word where a body's reading stopped.
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::NumberText;

TEST(NumberText, IntegersAtTheLimitsOfInt)
{
    struct Case {
        const char* text;
        NumberText result;
        int value;     // when kOk
        size_t length;  // characters taken
    };
    const Case cases[] = {
        {"42 rest", NumberText::kOk, 42, 2},
        {"  \t-7,", NumberText::kOk, -7, 5},
        {"+3", NumberText::kOk, 3, 2},
        {"2147483647", NumberText::kOk, 2147483647, 10},
        {"-2147483648", NumberText::kOk, -2147483647 - 1, 11},
        {"2147483648", NumberText::kOutOfRange, 0, 10},
        {"-2147483649", NumberText::kOutOfRange, 0, 11},
        {"99999999999999999999999", NumberText::kOutOfRange, 0, 23},
        {"x1", NumberText::kNone, 0, 0},
        {"", NumberText::kNone, 0, 0},
        {"-", NumberText::kNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        int value = -99;
        EXPECT_EQ(zyr::ReadIntegerText(c.text, &end, &value), c.result);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.length);
        // The value is written only when it was read.
        EXPECT_EQ(value, c.result == NumberText::kOk ? c.value : -99);
    }
}

TEST(NumberText, RealsBeyondTheRangeOfDoubles)
{
    struct Case {
        const char* text;
        NumberText result;
        size_t length;
    };
    const Case cases[] = {
        {"1.5e308", NumberText::kOk, 7},      {"-1e400", NumberText::kOutOfRange, 6},
        {"1e400", NumberText::kOutOfRange, 5}, {"1e-400", NumberText::kOutOfRange, 6},
        {"2.3e-308", NumberText::kOk, 8},     {"0e-400", NumberText::kOk, 6},
        {" 0.25x", NumberText::kOk, 5},       {"e5", NumberText::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        double value = -99.0;
        EXPECT_EQ(zyr::ReadNumberText(c.text, &end, &value), c.result);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.length);
        if (c.result != NumberText::kOk) {
            EXPECT_EQ(value, -99.0);
        }
    }
}

// The shortest text that reads back as the value, written without an exponent where that is no
// longer (40, not 4e+01); a NaN is "nan" whatever its sign bit, which an overflowing difference
// such as inf - inf sets.
TEST(NumberText, ShortestTextOfAValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},          {1e10, "1e+10"},  {2147483648.0, "2147483648"}, {1.78e308, "1.78e+308"},
        {-inf, "-inf"},        {inf, "inf"},     {inf - inf, "nan"},          {-std::nan(""), "nan"},
        {1.0 / 3, "0.3333333333333333"},
        {40.0, "40"},          {-40.0, "-40"},   {300.0, "300"},              {1000.0, "1000"},
        {1e5, "1e+05"},        {100000001.0, "100000001"},                    {0.09999999, "0.09999999"},
        {1e-8, "1e-08"},       {2.5e-308, "2.5e-308"},                        {1e300, "1e+300"},
        {0.0, "0"},            {123456789012.0, "123456789012"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(zyr::ShortestNumberText(value), text) << text;
        if (std::isfinite(value)) {
            EXPECT_EQ(std::strtod(zyr::ShortestNumberText(value).c_str(), nullptr), value);
        }
    }
}

// A word is a number only when the whole of it is one.

TEST(NumberText, WholeWordsOnly)
{
    const std::pair<const char*, bool> words[] = {
        {"3.7078", true},     {"-2.7e3", true}, {"+5", true},    {"1e400", true}, {"3,7078", false},
        {"3.7078abc", false}, {"2,7e3", false}, {"abc", false},  {"#", false},    {"", false},
        {"1e", false},        {"-", false},     {"0.5.", false}, {"7%", false},
    };
    for (const auto& [word, number] : words) EXPECT_EQ(zyr::IsNumberWord(word), number) << word;
    EXPECT_FALSE(zyr::IsNumberWord("1" + std::string(5000, '0')));  // beyond any number's length
}

// A stream read word by word: a word that is only partly a number is none, and the stream stands
// before it again, on the line where it stands.
TEST(NumberText, StreamWordsAndWhereTheyStand)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("1.5  2\n\n 3.7abc 4\n", f);
    std::rewind(f);
    double v = 0.0;
    EXPECT_TRUE(zyr::ReadStreamReal(f, "f", &v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(zyr::ReadStreamReal(f, "f", &v));
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(zyr::ReadStreamReal(f, "f", &v));
    EXPECT_EQ(v, 2.0);
    const zyr::StopWord stop = zyr::StopWordAt(f);
    EXPECT_EQ(stop.word, "3.7abc");
    EXPECT_EQ(stop.line, 3);
    EXPECT_FALSE(zyr::ReadStreamReal(f, "f", &v));  // still before the same word
    EXPECT_TRUE(zyr::NumberFollowsInStream(f));
    std::fclose(f);
}

// A word that holds a NUL byte is no number (read as a C string, "2.5<NUL>junk" was 2.5 and
// the rest of the word lost): the stream readers refuse it with the file and line named.
TEST(NumberText, AWordHoldingANulByteIsRefused)
{
    zyr::test::CurrentSystem system;
    const std::string nul(1, '\0');
    EXPECT_FALSE(zyr::IsNumberWord("2.5" + nul + "junk"));
    EXPECT_FALSE(zyr::IsNumberWord("2.5" + nul));
    const std::string refusal =
        "Line 2 of file 'm.data' holds a NUL byte (character code 0), which no line of a text file may hold.";
    for (const std::string& word : {"2.5" + nul + "junk", nul + "7"}) {
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const std::string text = "1\n" + word + " 3\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        double v = 0.0;
        EXPECT_TRUE(zyr::ReadStreamReal(f, "m.data", &v));
        EXPECT_EQ(zyr::StopWordProblem(f, "m.data"), refusal);
        EXPECT_EQ(std::ftell(f), 2);  // before the word
        int n = 0;
        EXPECT_FALSE(zyr::ReadStreamInteger(f, &n));
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(zyr::ReadStreamReal(f, "m.data", &v), zyr::runtime::SimulationExit);
        EXPECT_EQ(capture.all(stderr), refusal + "\n");
        EXPECT_EQ(v, 1.0);
        std::fclose(f);
    }
}

// Whether a number follows the word where the reading of a body stopped: on that word's line
// after it, or on a later line, but not inside a '#' comment.
TEST(NumberText, NumbersAfterTheStoppingWord)
{
    struct Case {
        const char* stopLine;
        const char* after;  // the lines below
        bool follows;
    };
    const Case cases[] = {
        {"# 50 3.7078", "# more\nend of the table\n", false},
        {"# 50 3.7078", "55 3.7573\n", true},
        {"abc", "", false},
        {"abc 5", "", true},
        {"abc # 5", "", false},
        {"end of the table", "  # measured 2020\ntext, 5%\n", false},
        {"end", "\n\n  x 2.5e3\n", true},
        {"50abc", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stopLine) + " / " + c.after);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(c.after, f);
        std::rewind(f);
        EXPECT_EQ(zyr::NumberFollows(c.stopLine, f), c.follows);
        std::fclose(f);
    }
}

}  // namespace
