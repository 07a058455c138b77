// Block parameters: decoding of titles and values, the results settings of parameter 1, the
// overrides of global parameters, the refusal of parameters of the wrong number or form, and the
// start-up from Simulink's times.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/interfaces/simulink/support/block_harness.h"

namespace {

using namespace zyr::test::block;
namespace road = zyr::test::road;

std::vector<std::string> Strings(char** strings, int rows)
{
    std::vector<std::string> out;
    for (int i = 0; strings && i < rows; ++i) out.emplace_back(strings[i]);
    zyrFreeStrings(strings, rows);
    return out;
}

TEST(BlockParams, CharMatrixRowsWithTrailingBlanksCut)
{
    const ArrayPtr titles = MakeParam("{'alpha', 'be', '   '}");
    int count = 0, rows = 0, columns = 0;
    char** strings = zyrGetStringsFromSParam(titles.get(), &count, &rows, &columns);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(Strings(strings, rows), (std::vector<std::string>{"alpha", "be", ""}));

    // Column-major characters straight from a buffer.
    const char chars[] = {'a', 'c', 'b', 'd'};
    EXPECT_EQ(Strings(zyrGetCharVectorFromSParam(1, 4, 2, 2, chars, nullptr), 2),
              (std::vector<std::string>{"ab", "cd"}));
}

TEST(BlockParams, CharacterCodesOutsideTheByteRangeBecomeUnderscores)
{
    ZYRSetMessageSink(zyrMexPrintf);
    const ArrayPtr codes = MakeParam("[107 300; 78 78]");
    int count = 0, rows = 0, columns = 0;
    testing::internal::CaptureStdout();
    char** strings = zyrGetStringsFromSParam(codes.get(), &count, &rows, &columns);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "zyrGetCharVectorFromSParam> Trying to convert 300 to a char - NOT OK\n");
    EXPECT_EQ(Strings(strings, rows), (std::vector<std::string>{"k_", "NN"}));

    const double odd[] = {-1.0, std::nan(""), 65.9};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Strings(zyrGetCharVectorFromSParam(0, 3, 1, 3, nullptr, odd), 1), (std::vector<std::string>{"__A"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "zyrGetCharVectorFromSParam> Trying to convert -1 to a char - NOT OK\n"
              "zyrGetCharVectorFromSParam> Trying to convert nan to a char - NOT OK\n");
}

TEST(BlockParams, EmptyAndUnsupportedParametersGiveNothing)
{
    int count = 9, rows = 9, columns = 9;
    const ArrayPtr empty = MakeParam("[]");
    EXPECT_EQ(zyrGetStringsFromSParam(empty.get(), &count, &rows, &columns), nullptr);
    EXPECT_EQ(count + rows + columns, 0);
    EXPECT_EQ(zyrGetRealsFromSParam(empty.get(), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(zyrGetIntsFromSParam(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);

    ArrayPtr handle(mxCreateNumericMatrix(1, 2, mxUINT64_CLASS, mxREAL));
    EXPECT_EQ(zyrGetStringsFromSParam(handle.get(), &count, &rows, &columns), nullptr);
    EXPECT_EQ(rows, 1);  // the counts are returned for every non-empty parameter
    EXPECT_EQ(columns, 2);
    // Text where numbers are expected gives no values.
    const ArrayPtr text = MakeParam("'12'");
    EXPECT_EQ(zyrGetRealsFromSParam(text.get(), &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(BlockParams, RealsAndIntsTruncatedTowardZero)
{
    const ArrayPtr values = MakeParam("[2.9 -2.9; 1e20 -1e20]");
    int count = 0;
    double* reals = zyrGetRealsFromSParam(values.get(), &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<double>(reals, reals + 4), (std::vector<double>{2.9, 1e20, -2.9, -1e20}));
    free(reals);
    int* ints = zyrGetIntsFromSParam(values.get(), &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{2, INT_MAX, -2, INT_MIN}));
    free(ints);
    const ArrayPtr nan = MakeParam("NaN");
    ints = zyrGetIntsFromSParam(nan.get(), &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ints[0], 0);
    free(ints);
}

struct PrintCase {
    std::vector<std::string> params;
    int resultsOff;
    double recordInterval;  // the block's own: not positive records at every major step
    double runInterval;     // handed to the run
};

// The run-parameter file of the work directory asks for a print interval of 0.05, so that the
// cases without an interval of their own show where theirs comes from. An interval that is not
// positive stays in the block's record (which then records at every major step); the run is
// handed 0.1. w is truncated toward zero.
TEST(BlockParams, ResultsSettingsOfTheFirstParameter)
{
    const PrintCase cases[] = {
        {{}, 0, 0.05, 0.05},
        {{"[0]"}, 1, 0, 0.1},
        {{"[1]"}, 0, 0, 0.1},
        {{"[1 0.01]"}, 0, 0.01, 0.01},
        {{"[1 -1]"}, 0, -1, 0.1},
        {{"[1 0]"}, 0, 0, 0.1},
        {{"1", "0.01"}, 0, 0.01, 0.01},
        {{"[1 0.02]", "['kk']", "[0.25]"}, 0, 0.02, 0.02},
        {{"[]", "0.5"}, 1, 0, 0.1},  // an empty first parameter: no values, results off
        // Truncated toward zero: below 1 is off, from 1 to below 2 on.
        {{"[0.5]"}, 1, 0, 0.1},
        {{"[0.999 0.02]"}, 1, 0.02, 0.02},
        {{"[-0.9 0.02]"}, 1, 0.02, 0.02},
        {{"[1.5 0.02]"}, 0, 0.02, 0.02},
        {{"1.999", "0.03"}, 0, 0.03, 0.03},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& p : c.params) label += p + " ";
        SCOPED_TRACE(label);
        Harness h(c.params);
        h.dir.write("road_model_.sim", "0 1 0.05 0.1 1e-6 0.01 4 0\n0 2 0 0 104 0 0 0 0 0\n");
        testing::internal::CaptureStdout();
        h.Start();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(h.record(), nullptr);
        EXPECT_EQ(h.record()->resultsOff, c.resultsOff);
        EXPECT_EQ(h.record()->printInterval, c.recordInterval);
        EXPECT_EQ(h.instance()->options->printInterval, c.runInterval);
        EXPECT_EQ(h.instance()->options->resultsOff, c.resultsOff);
    }
}

// With verbose set, the settings are announced (the block itself calls it quietly).
TEST(BlockParams, VerbosePrintOptionsAnnounceTheSettings)
{
    ZYRSetMessageSink(zyrMexPrintf);
    SimStruct S{};
    SImOptions record{};
    const std::pair<std::vector<double>, std::string> cases[] = {
        {{1.0, 0.5}, "Quarnwell Velkor will try to print use its print interval or something close to it (tInc=0.5)\n"},
        {{1.0, -1.0}, "Quarnwell Velkor will try to print each Simulink step.\n"},
        {{1.0}, "Quarnwell Velkor will try to print each Simulink step.\n"},
        {{0.0, 0.5}, ""},
        {{}, ""},
    };
    for (const auto& [values, text] : cases) {
        testing::internal::CaptureStdout();
        zyrSetPrintOptions(&S, static_cast<int>(values.size()), values.data(), &record, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    }
}

// Parameters whose number or form does not fit their positions are refused while the block is
// sized, before an instance exists: the host calls no further method, and a driver reports a
// usage error. The message names the position (as the host passes them, from 1) and the form it
// needs.
TEST(BlockParams, ParametersOfTheWrongFormAreRefusedWhileSized)
{
    const std::string w_t = "[w T]: results written (w = 1) or not (w = 0) and the print interval T in s";
    const std::string reals = "the values of the real global parameters named by parameter 2, one number per name";
    const std::string ints = "the values of the integer global parameters named by parameter 4, one number per name";
    const std::string texts =
        "the values of the text global parameters named by parameter 6, one text per name, e.g. {'/data'}";
    const std::string single = "(T of [w T]: when every parameter is a single value, they are w and T)";
    const std::string wholePart = "must be a number whose whole part is from -2147483648 to 2147483647";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        // The first parameter: [w T].
        {{"1", "0.01", "3"}, "Quarnwell Velkor model exchange blocks need at most 2 arguments "},
        {{"[1 0.1 3]", "['kk']"}, "Quarnwell Velkor model exchange blocks need at most 2 arguments "},
        {{"[2 0.1]"}, "S-function arg 2 (outoff) must be 0 or 1, is now 2"},
        {{"[-1]"}, "S-function arg 2 (outoff) must be 0 or 1, is now -1"},
        // w truncated toward zero, neither 0 nor 1: the truncated value is named.
        {{"[2.5 0.1]"}, "S-function arg 2 (outoff) must be 0 or 1, is now 2"},
        {{"[-1.5]"}, "S-function arg 2 (outoff) must be 0 or 1, is now -1"},
        {{"-2147483648.9"}, "S-function arg 2 (outoff) must be 0 or 1, is now -2147483648"},
        // A w that no int holds has no truncated value: named as given.
        {{"NaN", "1"}, "S-function arg 2 (outoff) must be 0 or 1, is now nan"},
        {{"[1e10 1]"}, "S-function arg 2 (outoff) must be 0 or 1, is now 1e+10"},
        {{"[2147483648 1]"}, "S-function arg 2 (outoff) must be 0 or 1, is now 2147483648"},
        {{"-Inf"}, "S-function arg 2 (outoff) must be 0 or 1, is now -inf"},
        {{"{'kk'}", "0.8"}, "S-function parameter 1 must be " + w_t + "; it is a text"},
        {{"{'kk';'NN'}", "[0.8 3]"}, "S-function parameter 1 must be " + w_t + "; it is 2 texts"},
        {{"'1'"}, "S-function parameter 1 must be a number (w of [w T]: when every parameter is a single value, "
                  "they are w and T); it is a text"},
        {{"1", "'k'"}, "S-function parameter 2 must be a number " + single + "; it is a text"},
        // Names and values of the global parameters.
        {{"[1 1]", "{'kk','NN'}", "30"}, "S-function parameter 3 must be " + reals + "; it is 1 number for 2 names"},
        {{"[1 0.1]", "{'kk'}"}, "S-function parameter 3 must be " + reals + "; it is missing"},
        {{"[1 0.1]", "{'kk'}", "'0.8'"}, "S-function parameter 3 must be " + reals + "; it is a text"},
        {{"[1 0.1]", "[]", "[0.25]"}, "S-function parameter 3 must be " + reals + "; it is 1 number for 0 names"},
        {{"[1 0.1]", "{'kk'}", "[]"}, "S-function parameter 3 must be " + reals + "; it is empty for 1 name"},
        {{"[1 0.1]", "{'kk'}", "0.25", "{'NN'}", "[7 8]"},
         "S-function parameter 5 must be " + ints + "; it is 2 numbers for 1 name"},
        {{"[1 0.1]", "{'kk'}", "0.25", "{'NN'}", "'7'"}, "S-function parameter 5 must be " + ints + "; it is a text"},
        {{"[1 0.1]", "[]", "[]", "{'NN'}"}, "S-function parameter 5 must be " + ints + "; it is missing"},
        // An integer value that no int holds once truncated, named with its parameter.
        {{"[1 0.1]", "[]", "[]", "{'NN'}", "1e10"},
         "S-function parameter 5: the value 1e+10 of the integer global parameter 'NN' " + wholePart},
        {{"[1 0.1]", "[]", "[]", "{'NN','MM'}", "[3.7 2147483648]"},
         "S-function parameter 5: the value 2147483648 of the integer global parameter 'MM' " + wholePart},
        {{"[1 0.1]", "[]", "[]", "{'NN','MM'}", "[-2147483649 1]"},
         "S-function parameter 5: the value -2147483649 of the integer global parameter 'NN' " + wholePart},
        {{"[1 0.1]", "[]", "[]", "['NN']", "NaN"},
         "S-function parameter 5: the value nan of the integer global parameter 'NN' " + wholePart},
        {{"[1 0.1]", "[]", "[]", "['NN']", "Inf"},
         "S-function parameter 5: the value inf of the integer global parameter 'NN' " + wholePart},
        {{"[1 0.1]", "{'kk'}", "0.25", "{'NN'}", "7", "{'DIR','XX'}", "['/a']"},
         "S-function parameter 7 must be " + texts + "; it is a text for 2 names"},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'DIR'}"}, "S-function parameter 7 must be " + texts + "; it is missing"},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'DIR'}", "[]"},
         "S-function parameter 7 must be " + texts + "; it is empty for 1 name"},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "[]", "[]", "0"}, "The block takes at most 7 S-function parameters, not 8"},
    };
    for (const auto& [params, message] : cases) {
        SCOPED_TRACE(message);
        Harness h(params);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ErrorOf([&] { h.Size(); }),
                  "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\n" + message + ", EXIT\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(h.instance(), nullptr);
        EXPECT_FALSE(mexIsLocked());
    }
}

double RealValue(ZYRSystem* system, int index)
{
    double value = 0.0;
    EXPECT_EQ(ZYRGetRealValues(system, 1, &index, &value), 0);
    return value;
}

int IntValue(ZYRSystem* system, int index)
{
    int value = 0;
    EXPECT_EQ(ZYRGetIntValues(system, 1, &index, &value), 0);
    return value;
}

std::string TextValue(ZYRSystem* system, int index)
{
    char* value = nullptr;
    EXPECT_EQ(ZYRGetTextValues(system, 1, &index, &value), 0);
    return value ? value : "";
}

// The road model's parameter file uses kk (real), NN (integer) and DIR (text).
TEST(BlockParams, GlobalParameterOverrides)
{
    Harness h({"[1 0.1]", "['kk'; 'zz']", "[0.25 3]", "[78 78]", "[7]", "['DIR']", "['/elsewhere']"});
    testing::internal::CaptureStdout();
    h.Start();
    const std::string out = testing::internal::GetCapturedStdout();
    ZYRSystem* system = h.instance();
    EXPECT_EQ(RealValue(system, road::iK), 0.5);  // kk * 2
    EXPECT_EQ(IntValue(system, road::iGain), 7);
    EXPECT_EQ(TextValue(system, road::iLabel), "/elsewhere/label.txt");
    EXPECT_EQ(out.find("Quarnwell Velkor>"), std::string::npos) << out;
}

// Every set may be left empty ([] names and [] values) to reach a later one; names may be given
// as rows of character codes. An empty text is a value: '' or {''} sets the empty text.
TEST(BlockParams, EmptySetsAndCharacterCodesAreAccepted)
{
    struct Case {
        std::vector<std::string> params;
        double k;
        int gain;
        std::string label;
    };
    const Case cases[] = {
        {{"[1 0.1]", "[]", "[]", "['NN']", "[7]"}, 1.0, 7, "/data/label.txt"},
        {{"[1 0.1]", "[107 107]", "[0.25]"}, 0.5, 3, "/data/label.txt"},
        {{"[]", "[]", "[]", "[]", "[]", "{'DIR'}", "'/x'"}, 1.0, 3, "/x/label.txt"},
        {{"[]", "[]", "[]", "[]", "[]", "{'DIR'}", "{''}"}, 1.0, 3, "/label.txt"},
        {{"[]", "[]", "[]", "[]", "[]", "['DIR']", "''"}, 1.0, 3, "/label.txt"},
        {{"[]", "[]", "[]", "[]", "[]", "{'XX','DIR'}", "{'',''}"}, 1.0, 3, "/label.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params[1] + " " + c.params.back());
        Harness h(c.params);
        testing::internal::CaptureStdout();
        h.Start();
        testing::internal::GetCapturedStdout();
        ZYRSystem* system = h.instance();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(ZYRGetState(system), ZYR_STATE_RUNNING);
        EXPECT_EQ(RealValue(system, road::iK), c.k);
        EXPECT_EQ(IntValue(system, road::iGain), c.gain);
        EXPECT_EQ(TextValue(system, road::iLabel), c.label);
    }
}

// Integer values are truncated toward zero, as far as an int holds them.
TEST(BlockParams, IntegerValuesAreTruncatedTowardZero)
{
    const std::pair<std::string, int> cases[] = {
        {"5.99", 5}, {"-2.5", -2}, {"-0.9", 0}, {"2147483647.9", INT_MAX}, {"-2147483648.9", INT_MIN},
    };
    for (const auto& [value, gain] : cases) {
        SCOPED_TRACE(value);
        Harness h({"[1 0.1]", "[]", "[]", "{'NN'}", value});
        testing::internal::CaptureStdout();
        h.Start();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(h.instance(), nullptr);
        EXPECT_EQ(IntValue(h.instance(), road::iGain), gain);
    }
}

// A name given more than once in one set (names compare without regard to case) is set in
// order: its last value holds, whatever the case of each spelling, and a warning names it.
TEST(BlockParams, NameGivenTwiceInOneSetTakesItsLastValue)
{
    struct Case {
        std::vector<std::string> params;
        double k;  // 2·kk
        int gain;
        std::string label;
        std::string warnings;
    };
    const std::string w = "Warning: Quarnwell Velkor> S-function parameter ";
    const Case cases[] = {
        {{"[1 0.1]", "{'kk','kk'}", "[0.8 0.9]"}, 1.8, 3, "/data/label.txt",
         w + "2 names the global parameter 'kk' twice ('kk', 'kk'); the last value, 0.9, is used\n"},
        {{"[1 0.1]", "{'kk','KK'}", "[0.8 0.9]"}, 1.8, 3, "/data/label.txt",
         w + "2 names the global parameter 'KK' twice ('kk', 'KK'); the last value, 0.9, is used\n"},
        {{"[1 0.1]", "{'Kk','kk'}", "[0.9 0.8]"}, 1.6, 3, "/data/label.txt",
         w + "2 names the global parameter 'kk' twice ('Kk', 'kk'); the last value, 0.8, is used\n"},
        {{"[1 0.1]", "{'KK','kK','kk'}", "[0.1 0.2 0.35]"}, 0.7, 3, "/data/label.txt",
         w + "2 names the global parameter 'kk' 3 times ('KK', 'kK', 'kk'); the last value, 0.35, is used\n"},
        {{"[1 0.1]", "[]", "[]", "{'nn','NN'}", "[5 6.5]"}, 1.0, 6, "/data/label.txt",
         w + "4 names the global parameter 'NN' twice ('nn', 'NN'); the last value, 6, is used\n"},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'DIR','dir'}", "{'/a','/b'}"}, 1.0, 3, "/b/label.txt",
         w + "6 names the global parameter 'dir' twice ('DIR', 'dir'); the last value, '/b', is used\n"},
        // Names set once each: no warning.
        {{"[1 0.1]", "{'kk'}", "0.4", "{'NN'}", "4"}, 0.8, 4, "/data/label.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params[1] + " " + c.params[2]);
        Harness h(c.params);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        h.Start();
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ZYRSystem* system = h.instance();
        ASSERT_NE(system, nullptr);
        EXPECT_DOUBLE_EQ(RealValue(system, road::iK), c.k);
        EXPECT_EQ(IntValue(system, road::iGain), c.gain);
        EXPECT_EQ(TextValue(system, road::iLabel), c.label);
        EXPECT_EQ(err, c.warnings);
    }
}

// A name that a later set gives in another case than an earlier set is that parameter: every
// name of the later set is set, as when it is spelt alike (the reference of each case; NN was
// dropped after KK, the switch staying 3). A name that cannot be set (a text for a numeric
// parameter) stops the start with a message naming it: the run is refused, never half set.
TEST(BlockParams, EveryNameOfASetIsSetOrTheStartRefused)
{
    struct Case {
        std::vector<std::string> params;
        std::vector<std::string> alike;  // empty: refused
        double k;                        // 2·kk
        int gain;
        std::string label;
    };
    const Case cases[] = {
        {{"[1 0.1]", "{'kk'}", "0.8", "{'KK','NN'}", "[2 5]"},
         {"[1 0.1]", "{'kk'}", "0.8", "{'kk','NN'}", "[2 5]"},
         4.0,
         5,
         "/data/label.txt"},
        {{"[1 0.1]", "{'NN'}", "0.8", "{'nn','kk'}", "[6 1]", "{'DIR'}", "'/a'"},
         {"[1 0.1]", "{'NN'}", "0.8", "{'NN','kk'}", "[6 1]", "{'DIR'}", "'/a'"},
         2.0,
         6,
         "/a/label.txt"},
        {{"[1 0.1]", "{'kk'}", "0.8", "[]", "[]", "{'KK','DIR'}", "{'/a','/b'}"}, {}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[3]);
        double alikeK = NAN;
        int alikeGain = -1;
        if (!c.alike.empty()) {
            Harness alike(c.alike);
            testing::internal::CaptureStdout();
            alike.Start();
            testing::internal::GetCapturedStdout();
            ASSERT_NE(alike.instance(), nullptr);
            alikeK = RealValue(alike.instance(), road::iK);
            alikeGain = IntValue(alike.instance(), road::iGain);
        }
        Harness h(c.params);
        testing::internal::CaptureStdout();
        const std::string error = ErrorOf([&] { h.Start(); });
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.alike.empty()) {
            EXPECT_EQ(error,
                      "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\nQuarnwell Velkor> "
                      "the global parameters named by S-function parameter 6 could not all be set, EXIT\n");
            EXPECT_NE(out.find("ZYRSetGlobalTextParams> the global parameter KK (kk) is not set: it is a numeric "
                               "parameter, not a text one\n"),
                      std::string::npos)
                << out;
            continue;
        }
        ASSERT_EQ(error, "");
        ZYRSystem* system = h.instance();
        ASSERT_NE(system, nullptr);
        EXPECT_DOUBLE_EQ(RealValue(system, road::iK), c.k);
        EXPECT_EQ(IntValue(system, road::iGain), c.gain);
        EXPECT_EQ(TextValue(system, road::iLabel), c.label);
        EXPECT_EQ(RealValue(system, road::iK), alikeK);
        EXPECT_EQ(IntValue(system, road::iGain), alikeGain);
    }
}

// A name that the global-parameter file holds as the other kind stops the start, naming the set
// and the name: a number named dir went on with status 0 and the file's text DIR lost (the label
// "${DIR}/label.txt"), a text named NN stopped it only at the initialisation, naming nothing.
TEST(BlockParams, NameOfTheOtherKindInTheFileStopsTheStart)
{
    struct Case {
        std::vector<std::string> params;
        int position;
        std::string said;
    };
    const Case cases[] = {
        {{"[1 0.1]", "[]", "[]", "{'dir','NN'}", "[1 5]"},
         4,
         "ZYRSetGlobalIntParams> the global parameter dir is not set: it is a text parameter, not a numeric one\n"},
        {{"[1 0.1]", "{'DIR'}", "7"},
         2,
         "ZYRSetGlobalRealParams> the global parameter DIR is not set: it is a text parameter, not a numeric one\n"},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'NN'}", "{'x'}"},
         6,
         "ZYRSetGlobalTextParams> the global parameter NN is not set: it is a numeric parameter, not a text one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Harness h(c.params);
        testing::internal::CaptureStdout();
        const std::string error = ErrorOf([&] { h.Start(); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\nQuarnwell Velkor> "
                         "the global parameters named by S-function parameter " +
                             std::to_string(c.position) + " could not all be set, EXIT\n");
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
}

// A name of the block's sets that is empty or only blanks (a row of blanks is cut to nothing)
// names no parameter: the start stops, naming the set and the entry, and no value is set under
// it (an empty text of the file took the value set under an empty name).
TEST(BlockParams, NameWithoutACharacterStopsTheStart)
{
    struct Case {
        std::vector<std::string> params;
        int position;
        int entry;
    };
    const Case cases[] = {
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{' '}", "{'_v1'}"}, 6, 1},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'', 'DIR'}", "{'_v1', '/a'}"}, 6, 1},
        {{"[1 0.1]", "[]", "[]", "[]", "[]", "{'DIR', '   '}", "{'/a', '_v1'}"}, 6, 2},
        {{"[1 0.1]", "{' '}", "7"}, 2, 1},
        {{"[1 0.1]", "[]", "[]", "{'NN', ''}", "[1 5]"}, 4, 2},
    };
    const char* entries[] = {"", "ZYRSetGlobalRealParams", "", "ZYRSetGlobalIntParams", "", "ZYRSetGlobalTextParams"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[static_cast<size_t>(c.position) - 1]);
        Harness h(c.params);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string error = ErrorOf([&] { h.Start(); });
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "In Quarnwell Velkor mexfunction: road_model_, Quarnwell Velkor fatal error\nQuarnwell Velkor> "
                         "the global parameters named by S-function parameter " +
                             std::to_string(c.position) + " could not all be set, EXIT\n");
        EXPECT_NE(out.find(std::string(entries[c.position - 1]) + "> global parameter " + std::to_string(c.entry) +
                           " has no name: it is not set\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ((out + err).find("global parameter ''"), std::string::npos) << out << err;
    }
}

TEST(BlockParams, SimulinkTimesGoToTheRun)
{
    HarnessSettings settings;
    settings.tStart = 0.5;
    settings.tFinal = std::numeric_limits<double>::infinity();
    Harness h({}, settings);
    testing::internal::CaptureStdout();
    h.Start();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.record()->finalTime, 1e200);
    EXPECT_EQ(h.instance()->options->finalTime, 1e200);
    EXPECT_EQ(h.instance()->options->startTime, 0.5);
    EXPECT_EQ(h.instance()->runFlags->dynamicRun, 1);
    EXPECT_EQ(h.instance()->options->runType & (ZYR_RUNTYPE_CONTINUATION | ZYR_RUNTYPE_USE_FINAL_VALUES), 0);
}

}  // namespace
