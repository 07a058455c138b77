/*
 * Tests the simulation options. One group reads a run parameter file, eight reals on one line and
 * ten integers after them, into SImOptions; a bad file is refused with a message in a caller's
 * buffer and leaves every option unchanged. The same numbers are also read from two strings and
 * through the raw ReadRunParamNumbers. The setters and getters are tested too: they map interface
 * structs and single flags onto runType bits and other fields. The last tests load interface run
 * parameters from local settings or from the master copy, and check that the system owns two
 * separate options copies.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/exit_trap.h"
#include "run/sim_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::CurrentSystem;

// Every Write goes to the same file in the fixture's temporary directory, so a test that writes
// twice reads only the second text.
class RunParamFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        std::string path = dir_.file("m_.sim");
        // Binary mode keeps NUL and control bytes exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    zyr::test::TempDir dir_{"zyr_sim"};
};

// Eight reals, then ten integers; the text after the tenth integer is not read.
const char kComplete[] = "0 10 0.1 0.5 1e-6 0.01 3.9 42.5\n1 2 1 1 104 1 3 1 5 1 trailing text\n";

TEST_F(RunParamFile, FillsEveryOption)
{
    SImOptions* o = CreateSImOptions();
    EXPECT_EQ(o->finalTime, 1e30);
    EXPECT_EQ(o->maximumStep, 1e30);
    // The buffer is filled beforehand so the test can show that a successful read writes nothing
    // to it.
    char error[ZYR_RUN_PARAM_ERROR_SIZE] = "untouched";
    ASSERT_EQ(ReadRunParamFile(o, Write(kComplete).c_str(), error), 1);
    EXPECT_STREQ(error, "untouched");
    EXPECT_EQ(o->startTime, 0.0);
    EXPECT_EQ(o->finalTime, 10.0);
    EXPECT_EQ(o->printInterval, 0.1);
    EXPECT_EQ(o->maximumStep, 0.5);
    EXPECT_EQ(o->tolerance, 1e-6);
    EXPECT_EQ(o->fixedStep, 0.01);
    EXPECT_EQ(o->fixedStepOrder, 3);  // 3.9 is truncated
    EXPECT_EQ(o->extraValue, 42.5);
    EXPECT_EQ(o->errorType, 1);
    EXPECT_EQ(o->monitorMode, 2);
    EXPECT_EQ(o->outputAtDiscontinuities, 1);
    EXPECT_EQ(o->runParamFlag8, 1);
    EXPECT_EQ(o->runType, 104);
    // Bit 32 of runType gives fixed-step integration; with bit 64 also set, adamsBashforth stays
    // 0.
    EXPECT_EQ(o->fixedStepIntegration, 1);  // 104 = 8 | 32 | 64
    EXPECT_EQ(o->adamsBashforth, 0);
    EXPECT_EQ(o->maxStepWithinPrintInterval, 1);
    EXPECT_EQ(o->stabilizingOptions, 3);
    EXPECT_EQ(o->stateModificationCheck, 1);
    EXPECT_EQ(o->outputOptions, 5);
    EXPECT_EQ(o->extraFlag, 1);
    FreeSImOptions(o);
}

TEST_F(RunParamFile, AdamsBashforthFamilyFollowsBit64)
{
    SImOptions* o = CreateSImOptions();
    // 40 is 8 | 32, fixed step without bit 64, which gives adamsBashforth 1; a null error buffer
    // is accepted.
    ASSERT_EQ(ReadRunParamFile(o, Write("0 1 1 1 1 1 1 1  0 0 0 0 40 0 0 0 0 0").c_str(), nullptr), 1);
    EXPECT_EQ(o->fixedStepIntegration, 1);
    EXPECT_EQ(o->adamsBashforth, 1);
    // Without bit 32, fixed-step integration is off again.
    ASSERT_EQ(ReadRunParamFile(o, Write("0 1 1 1 1 1 1 1  0 0 0 0 8 0 0 0 0 0").c_str(), nullptr), 1);
    EXPECT_EQ(o->fixedStepIntegration, 0);
    FreeSImOptions(o);
}

// Missing, short and malformed files give their text and leave every option as it was.
TEST_F(RunParamFile, BadFilesLeaveTheOptionsUnchanged)
{
    struct Case {
        const char* content;  // null: no file
        const char* text;
    };
    // Each text holds %s for the path, filled in below; a quoted word longer than 40 characters is
    // cut to 40 and followed by "...".
    const Case cases[] = {
        {nullptr, "Unable to open file %s\n"},
        {"", "Unable to read file %s\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5\n", "Unable to read file %s\n"},  // 9 integers
        // A word that is not a number: named by position, the text quoted (with the word it
        // is the rest of).
        {"0 10 0.1 zero 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 4 (zero) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8.5 1 3 1 5 1\n",
         "Unable to read file %s, line 2: integer 5 (8.5) is not written as an integer\n"},
        // An integer written as a real is named whole, with the line it stands on.
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n0 1e400 0 0 8 0 0 0 2 0\n",
         "Unable to read file %s, line 2: integer 2 (1e400) is not written as an integer and is out of range\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n0 2 0 0\n\n8 0 0 0 2E1 0\n",
         "Unable to read file %s, line 4: integer 9 (2E1) is not written as an integer\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n0 2 0 0 8 0 0 0 -3e9 0\n",
         "Unable to read file %s, line 2: integer 9 (-3e9) is not written as an integer and is out of range\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n\n\n0 2 0 0 8 0 0 0 2 zero\n",
         "Unable to read file %s, line 4: integer 10 (zero) is not a number\n"},
        {"\x01\x02garbage", "Unable to read file %s, line 1: real 1 (\x01\x02garbage) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
         "Unable to read file %s, line 2: integer 10 (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...) is not a number\n"},
        // Values out of range: named by position, the text quoted.
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 99999999999999999999\n",
         "Unable to read file %s, line 2: integer 10 (99999999999999999999) is out of range\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 2147483648 1 3 1 5 1\n",
         "Unable to read file %s, line 2: integer 5 (2147483648) is out of range\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n-2147483649 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 2: integer 1 (-2147483649) is out of range\n"},
        {"0 1e999 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 2 (1e999) is out of range\n"},
        {"-1e400 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 1 (-1e400) is out of range\n"},
        // A non-zero real below the normal doubles underflows: out of range as well, whether
        // it would become 0 or a subnormal value.
        {"0 10 1e-400 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 3 (1e-400) is out of range\n"},
        {"0 10 0.1 0.5 -1e-310 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 5 (-1e-310) is out of range\n"},
        // Reals that are not numbers.
        {"0 10 nan 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 3 (nan) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 NAN(123) 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 6 (NAN(123)) is not a number\n"},
        // A number that its word goes on from: the field of that number is at fault, named with
        // its whole text (and the word it began within), not the field read after it.
        {"0 10 1.0x 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 3 (1.0x) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n0x1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 2: integer 1 (0x1) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3-1x\n1 2 1 1 8 1 3 1 5 1\n",
         "Unable to read file %s, line 1: real 8 (-1x of 3-1x) is not a number\n"},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5,5 1\n",
         "Unable to read file %s, line 2: integer 9 (5,5) is not a number\n"},
    };
    for (const Case& c : cases) {
        // A null content leaves the path pointing at a file that is never written.
        std::string path = c.content ? Write(c.content) : (dir_ / "missing.sim").string();
        SImOptions* o = CreateSImOptions();
        // These fields are set away from their creation values, so the byte comparison would also
        // catch a reset to defaults.
        o->tolerance = 7e-3;
        o->runType = 8;
        SImOptions before;
        memcpy(&before, o, sizeof before);
        char error[ZYR_RUN_PARAM_ERROR_SIZE] = "";
        // The capture shows the reader reports only through the buffer and writes nothing to the
        // output streams.
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(ReadRunParamFile(o, path.c_str(), error), 0);
        char expected[ZYR_RUN_PARAM_ERROR_SIZE];
        snprintf(expected, sizeof expected, c.text, path.c_str());
        EXPECT_STREQ(error, expected);
        EXPECT_EQ(memcmp(&before, o, sizeof before), 0);
        EXPECT_EQ(capture.all(), "");  // prints nothing itself
        // The read also fails, and returns 0, when no buffer is given.
        EXPECT_EQ(ReadRunParamFile(o, path.c_str(), nullptr), 0);
        FreeSImOptions(o);
    }
}

// A word that holds a NUL byte is refused, with the file and its line named: read as a C
// string it was cut at the NUL, and the message showed the text cut there.
TEST_F(RunParamFile, AWordHoldingANulByteIsRefused)
{
    // The NUL is kept in std::string pieces so that concatenation does not cut the text at it.
    const std::string nul(1, '\0');
    struct Case {
        std::string content;
        int line;
    };
    const Case cases[] = {
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n1 2" + nul + " 1 1 8 1 3 1 5 1\n", 2},
        {"0 10 0.1 " + nul + "0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n", 1},
        {"0 10 0.1 0.5 1e-6 0.01 3 0\n\n1 2 1 1 8 1 3 1 5 1" + nul + "\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string path = Write(c.content);
        SImOptions* o = CreateSImOptions();
        o->tolerance = 7e-3;
        char error[ZYR_RUN_PARAM_ERROR_SIZE] = "";
        EXPECT_EQ(ReadRunParamFile(o, path.c_str(), error), 0);
        // This message has a form of its own: the path is quoted and the line is named.
        EXPECT_EQ(std::string(error), "Line " + std::to_string(c.line) + " of file '" + path +
                                          "' holds a NUL byte (character code 0), which no line of a text file may hold.\n");
        EXPECT_EQ(o->tolerance, 7e-3);
        FreeSImOptions(o);
    }
}

// The ends of the int range, the smallest normal double, a zero written with a large exponent,
// a print interval of 0 or below (no grid) and any error type are values like any other: what a
// run does with them is its own road's choice.
TEST_F(RunParamFile, LimitsOfTheRangesAreRead)
{
    SImOptions* o = CreateSImOptions();
    // 0e-999 is an exact zero, not an underflow; 2.2250738585072014e-308 is the smallest normal
    // double and is read, while -1e-310 was refused above. The integers are the two ends of the
    // int range.
    ASSERT_EQ(ReadRunParamFile(o,
                               Write("0e-999 10 0 2.2250738585072014e-308 1e-6 0.01 3 0\n2 -2147483648 2147483647 1 "
                                     "8 1 3 1 5 1")
                                   .c_str(),
                               nullptr),
              1);
    EXPECT_EQ(o->startTime, 0.0);
    EXPECT_EQ(o->printInterval, 0.0);
    EXPECT_EQ(o->maximumStep, 2.2250738585072014e-308);
    EXPECT_EQ(o->errorType, 2);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before
    // negation.
    EXPECT_EQ(o->monitorMode, -2147483647 - 1);
    EXPECT_EQ(o->outputAtDiscontinuities, 2147483647);
    // Error types outside 0 to 2 and a negative print interval are read without complaint.
    for (const char* errorType : {"3", "5", "-1", "2147483647"}) {
        SCOPED_TRACE(errorType);
        const std::string text = std::string("0 10 -1 0.5 1e-6 0.01 3 0\n") + errorType + " 2 1 1 8 1 3 1 5 1\n";
        ASSERT_EQ(ReadRunParamFile(o, Write(text).c_str(), nullptr), 1);
        EXPECT_EQ(o->printInterval, -1.0);
        EXPECT_EQ(o->errorType, std::atoi(errorType));
        // The tolerances of such a type are those of the absolute test.
        o->tolerance = 1e-5;
        // An unknown type gets the absolute-only tolerances: absolute 1e-5, relative 0.
        SetDefaultTolerances(o);
        EXPECT_EQ(o->absoluteTolerance, 1e-5);
        EXPECT_EQ(o->relativeTolerance, 0.0);
    }
    FreeSImOptions(o);
}

// A number of 8 MiB of digits is read whole: one that fits is its value and the numbers
// after it keep their places; one that does not fit is out of range.
TEST_F(RunParamFile, HugeNumbersAreReadWhole)
{
    const std::string rest = " 10 0.1 0.5 1e-6 0.01 3 0\n1 2 1 1 8 1 3 1 5 1\n";
    SImOptions* o = CreateSImOptions();
    // 8 << 20 = 8388608 leading zeros before 2.5; the number is parsed whole, so the value is 2.5
    // and the fields after it keep their places.
    ASSERT_EQ(ReadRunParamFile(o, Write(std::string(8 << 20, '0') + "2.5" + rest).c_str(), nullptr), 1);
    EXPECT_EQ(o->startTime, 2.5);
    EXPECT_EQ(o->finalTime, 10.0);
    EXPECT_EQ(o->extraFlag, 1);
    SImOptions before;
    memcpy(&before, o, sizeof before);
    char error[ZYR_RUN_PARAM_ERROR_SIZE] = "";
    // 8 MiB of the digit 1 exceeds the double range; the quoted text is cut to 40 characters.
    const std::string path = Write(std::string(8 << 20, '1') + rest);
    EXPECT_EQ(ReadRunParamFile(o, path.c_str(), error), 0);
    EXPECT_EQ(std::string(error),
              "Unable to read file " + path + ", line 1: real 1 (" + std::string(40, '1') + "...) is out of range\n");
    EXPECT_EQ(memcmp(&before, o, sizeof before), 0);
    FreeSImOptions(o);
}

// The numbers as the file gives them, before the options convert them: an order of 1e300 is not
// yet the largest int; a file refused is refused as ReadRunParamFile refuses it.
TEST_F(RunParamFile, NumbersAreGivenAsWritten)
{
    // The arrays receive the numbers as written: 1e300 stays a real here, while ReadRunParamFile
    // later truncates that field to an int order, as 3.9 became 3.
    double reals[zyr::runtime::kRunParamReals];
    int integers[zyr::runtime::kRunParamIntegers];
    ASSERT_EQ(zyr::runtime::ReadRunParamNumbers(Write("0 10 0.1 0.5 1e-6 0.01 1e300 -2.5\n1 2 1 1 104 1 3 1 5 7\n").c_str(),
                                                reals, integers, nullptr),
              1);
    EXPECT_EQ(reals[6], 1e300);
    EXPECT_EQ(reals[7], -2.5);
    EXPECT_EQ(integers[4], 104);
    EXPECT_EQ(integers[9], 7);
    // 8.0 in an integer field is refused here exactly as ReadRunParamFile refuses it.
    const std::string path = Write("0 10 0.1 0.5 1e-6 0.01 3 0\n9 2 1 1 8.0 1 3 1 5 1\n");
    char error[ZYR_RUN_PARAM_ERROR_SIZE] = "";
    EXPECT_EQ(zyr::runtime::ReadRunParamNumbers(path.c_str(), reals, integers, error), 0);
    EXPECT_EQ(std::string(error),
              "Unable to read file " + path + ", line 2: integer 5 (8.0) is not written as an integer\n");
}

TEST_F(RunParamFile, VeryLongPathIsCutInTheErrorText)
{
    SImOptions* o = CreateSImOptions();
    std::string path = "/nonexistent/" + std::string(3000, 'p');
    // The buffer is 16 bytes larger and filled with 'z', so the checks show the message is cut to
    // ZYR_RUN_PARAM_ERROR_SIZE - 1 characters plus its terminator, and no byte past that limit is
    // written.
    char error[ZYR_RUN_PARAM_ERROR_SIZE + 16];
    memset(error, 'z', sizeof error);
    EXPECT_EQ(ReadRunParamFile(o, path.c_str(), error), 0);
    EXPECT_EQ(strlen(error), ZYR_RUN_PARAM_ERROR_SIZE - 1u);
    EXPECT_EQ(error[ZYR_RUN_PARAM_ERROR_SIZE + 1], 'z');
    FreeSImOptions(o);
}

TEST(SimOptionsTest, RunParamStrings)
{
    SImOptions* o = CreateSImOptions();
    // The first string holds the reals and the second the integers; a count of 1 fails below.
    const char* good[] = {"1 2 3 4 5 6 2 8", "0 0 0 0 8 0 0 0 0 0"};
    EXPECT_EQ(ReadRunParamStrings(o, good, 2), 1);
    EXPECT_EQ(o->startTime, 1.0);
    EXPECT_EQ(o->fixedStepOrder, 2);
    EXPECT_EQ(o->runType, 8);
    const char* shortReals[] = {"1 2 3", "0 0 0 0 8 0 0 0 0 0"};
    const char* shortInts[] = {"9 2 3 4 5 6 2 8", "0 0 0"};
    EXPECT_EQ(ReadRunParamStrings(o, shortReals, 2), 0);
    EXPECT_EQ(ReadRunParamStrings(o, shortInts, 2), 0);
    EXPECT_EQ(ReadRunParamStrings(o, good, 1), 0);
    const char* outOfRange[] = {"9 2 3 4 5 6 2 8", "0 0 0 0 8 0 0 0 0 99999999999"};
    EXPECT_EQ(ReadRunParamStrings(o, outOfRange, 2), 0);
    const char* tiny[] = {"9 2 1e-320 4 5 6 2 8", "0 0 0 0 8 0 0 0 0 0"};
    const char* notANumber[] = {"9 2 3 nan 5 6 2 8", "0 0 0 0 8 0 0 0 0 0"};
    EXPECT_EQ(ReadRunParamStrings(o, tiny, 2), 0);
    EXPECT_EQ(ReadRunParamStrings(o, notANumber, 2), 0);
    // startTime is still 1.0, so each failed read left the options as they were.
    EXPECT_EQ(o->startTime, 1.0);
    // A negative print interval and an error type outside 0 to 2 are read as the file reads them.
    const char* negativeInterval[] = {"9 2 -3 4 5 6 2 8", "5 0 0 0 8 0 0 0 0 0"};
    EXPECT_EQ(ReadRunParamStrings(o, negativeInterval, 2), 1);
    EXPECT_EQ(o->printInterval, -3.0);
    EXPECT_EQ(o->errorType, 5);
    FreeSImOptions(o);
}

TEST(SimOptionsTest, DefaultTolerances)
{
    SImOptions o{};
    o.tolerance = 1e-4;
    const struct {
        int type;
        double a, r;
    } cases[] = {{0, 1e-4, 1e-4}, {1, 1e-16, 1e-4}, {2, 1e-4, 0}, {5, 1e-4, 0}};
    for (const auto& c : cases) {
        o.errorType = c.type;
        SetDefaultTolerances(&o);
        EXPECT_EQ(o.absoluteTolerance, c.a);
        EXPECT_EQ(o.relativeTolerance, c.r);
    }
}

TEST(SimOptionsTest, IntegrationParamsRoundTrip)
{
    SImOptions o{};
    o.runType = 8;
    // The fields are read back as fixed, step, order, family, tolerance and errorType.
    ZYRIntegrationParams fixed{1, 0.01, 4, 0, 0, 0};
    SetIntegrationParams(&o, &fixed);
    // Fixed step sets bit 32 in runType; the variable-step parameters clear it again and leave
    // fixedStep alone.
    EXPECT_EQ(o.runType, 8 | 32);
    ZYRIntegrationParams back{};
    GetIntegrationParams(&o, &back);
    EXPECT_EQ(back.fixed, 1);
    EXPECT_EQ(back.step, 0.01);
    EXPECT_EQ(back.order, 4);
    EXPECT_EQ(back.family, 0);
    ZYRIntegrationParams variable{0, 0.2, 0, 0, 1e-5, 2};
    SetIntegrationParams(&o, &variable);
    EXPECT_EQ(o.runType, 8);
    EXPECT_EQ(o.fixedStep, 0.01);  // the fixed-step fields stay
    GetIntegrationParams(&o, &back);
    EXPECT_EQ(back.fixed, 0);
    EXPECT_EQ(back.step, 0.2);
    EXPECT_EQ(back.tolerance, 1e-5);
    EXPECT_EQ(back.errorType, 2);
}

TEST(SimOptionsTest, RunParamsAndFlags)
{
    SImOptions o{};
    o.runType = 8;
    // Flag 1 sets bit 1 of runType (8 becomes 9); flag 4 makes monitorMode 0.
    ZYRRunParams p{1, 5, 0.5, 1 | 4};
    SetRunParams(&o, &p);
    EXPECT_EQ(o.runType, 9);
    EXPECT_EQ(o.monitorMode, 0);
    ZYRRunParams back{};
    GetRunParams(&o, &back);
    EXPECT_EQ(back.startTime, 1);
    EXPECT_EQ(back.finalTime, 5);
    EXPECT_EQ(back.printInterval, 0.5);
    EXPECT_EQ(back.flags, 1 | 4);
    // A known flag returns 0: flag 4 off sets monitorMode 2 and on sets 0, flag 8 sets
    // runParamFlag8, and flag 2 sets runType bit 2. Flag 16 returns 1 and changes nothing.
    EXPECT_EQ(SetRunParamFlag(&o, 4, 0), 0);
    EXPECT_EQ(o.monitorMode, 2);  // quiet
    EXPECT_EQ(SetRunParamFlag(&o, 4, 1), 0);
    EXPECT_EQ(o.monitorMode, 0);
    EXPECT_EQ(SetRunParamFlag(&o, 8, 1), 0);
    EXPECT_EQ(o.runParamFlag8, 1);
    EXPECT_EQ(SetRunParamFlag(&o, 2, 1), 0);
    EXPECT_EQ(o.runType, 8 | 1 | 2);
    SImOptions before = o;
    EXPECT_EQ(SetRunParamFlag(&o, 16, 1), 1);
    EXPECT_EQ(memcmp(&before, &o, sizeof o), 0);
}

TEST(SimOptionsTest, SolverOptionsRoundTrip)
{
    // Bit patterns over the low ten bits (up to 0x3FF) come back unchanged for run types 1 to 3.
    for (int runType : {1, 2, 3})
        for (int bits : {0, 0x3FF, 0x155, 0x2AA, 1, 512}) {
            SImOptions o{};
            ZYRSolverOptions in{runType, bits};
            SetSolverOptions(&o, &in);
            ZYRSolverOptions out{};
            GetSolverOptions(&o, &out);
            EXPECT_EQ(out.runType, runType);
            EXPECT_EQ(out.optionBits, bits) << runType;
        }
    SImOptions o{};
    o.runType = 8;
    // A runType of 0 in the solver options leaves the existing runType 8 in place.
    ZYRSolverOptions keep{0, 0};
    SetSolverOptions(&o, &keep);
    EXPECT_EQ(o.runType, 8);
    // 1024 lies outside the ten bits, and 3 names two bits at once, so both are refused with 1;
    // 512 is accepted and sets outputOptions.
    EXPECT_EQ(SetSolverOptionFlag(&o, 1024, 1), 1);
    EXPECT_EQ(SetSolverOptionFlag(&o, 3, 1), 1);
    EXPECT_EQ(SetSolverOptionFlag(&o, 512, 1), 0);
    EXPECT_EQ(o.outputOptions, ZYR_OUTPUT_POWER);
    // A non-zero value is stored as 1; flag 2 is refused and leaves extraFlag as it was.
    EXPECT_EQ(SetExtraOptionFlag(&o, 1, 5), 0);
    EXPECT_EQ(o.extraFlag, 1);
    EXPECT_EQ(SetExtraOptionFlag(&o, 2, 0), 1);
    EXPECT_EQ(o.extraFlag, 1);
    ZYRExtraOptions extra{2.5, 3};
    // The value 2.5 is stored, while extraFlag reads 1 after the struct passes 3.
    SetExtraOptions(&o, &extra);
    EXPECT_EQ(o.extraValue, 2.5);
    EXPECT_EQ(o.extraFlag, 1);
}

TEST(SimOptionsTest, StateModificationCheck)
{
    CurrentSystem s;
    // The check starts at 0, and one call to the setter makes it 1.
    EXPECT_EQ(GetStateModificationCheck(s.get()), 0);
    SetStateModificationCheck(s.get());
    EXPECT_EQ(GetStateModificationCheck(s.get()), 1);
}

TEST(SimOptionsTest, InterfaceRunParams)
{
    CurrentSystem s;
    {
        // settings[0] of 0 takes the run parameters from the settings and times given. The three
        // times come back reordered: 0.02, 0.1, 1e-5. out[6] is 8 + 1 + 2 + 256 + 16 = 283, and
        // out[7] copies settings[10].
        const int settings[11] = {0, 3, 1, 0, 1, 2, 1, 1, 1, 1, 77};
        const double times[3] = {0.1, 1e-5, 0.02};
        int out[8];
        double reals[3];
        LoadInterfaceRunParams(settings, out, times, reals);
        const int expected[8] = {2, 0, 1, 1, 1, 0, 8 + 1 + 2 + 256 + 16, 77};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_EQ(reals[0], 0.02);
        EXPECT_EQ(reals[1], 0.1);
        EXPECT_EQ(reals[2], 1e-5);
    }
    {
        // settings[0] of 1 takes the master options with no times. While those hold their start
        // values, the call prints the message to stderr and throws SimulationExit.
        const int settings[11] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
        int out[8];
        double reals[3];
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(LoadInterfaceRunParams(settings, out, nullptr, reals), zyr::runtime::SimulationExit);
        EXPECT_EQ(capture.all(stderr),
                  "Impossible to load master run parameters when using this cosimulation\n"
                  "interface. Change slave settings to use local run parameters.\n");
        SImOptions* m = s->masterOptions;
        m->tolerance = 1e-6;
        m->errorType = 2;
        m->monitorMode = 2;
        m->outputAtDiscontinuities = 1;
        m->runParamFlag8 = 1;
        m->maxStepWithinPrintInterval = 1;
        m->runType = 8 | 4 | 16;
        m->maximumStep = 0.3;
        m->printInterval = 0.01;
        // Once the master fields are filled, they are copied: bit 4 of the master runType does not
        // reach out[6] (8 | 16), and out[7] is settings[10].
        LoadInterfaceRunParams(settings, out, nullptr, reals);
        const int expected[8] = {2, 2, 1, 1, 1, 0, 8 | 16, 5};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_EQ(reals[0], 0.3);
        EXPECT_EQ(reals[1], 0.01);
        EXPECT_EQ(reals[2], 1e-6);
    }
}

// Creation gives finalTime 1e30; ResetSystem zero-fills both the options and the master copy.
TEST(SimOptionsTest, SystemOwnsTwoCopiesAndResetZeroFills)
{
    CurrentSystem s;
    ASSERT_NE(s->options, nullptr);
    ASSERT_NE(s->masterOptions, nullptr);
    EXPECT_NE(s->options, s->masterOptions);
    EXPECT_EQ(s->options->finalTime, 1e30);
    ResetSystem(s.get());
    EXPECT_EQ(s->options->finalTime, 0.0);
    EXPECT_EQ(s->masterOptions->maximumStep, 0.0);
}

}  // namespace
