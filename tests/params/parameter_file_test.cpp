// The parameter file reader over the road model's table: expressions over global parameters,
// integer truncation, text expansion, protected entries, and short or unreadable files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/file_names.h"
#include "core/global_params.h"
#include "core/result_codes.h"
#include "params/global_params_read.h"
#include "params/model_params.h"
#include "params/parameter_file.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_model/road_model.h"

namespace {

namespace road = zyr::test::road;

// The road model's parameter lines, one per variable-table entry.
std::vector<std::string> GoodLines()
{
    return {"kk*2", "1",    "6.25",      "2.9", "  ${DIR}/label.txt  ", "1", "0", "0.5", "-2.9", "0",
            "0",    "0.25", "plain.txt", "2"};
}

class ParamFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateModelParams(&store_, &road::kDescription, road::kVariables, road::kNames, road::InstanceNames,
                                    road::kIndexMaps, road::kIndexMaps + 8),
                  0);
        ASSERT_EQ(SetRealGlobalParam("kk", 0.5, 1), 0);
        ASSERT_EQ(SetTextGlobalParam("DIR", "/data", 1), 0);
        ASSERT_TRUE(dir_.ok());
        path_ = dir_.file("m.data");
    }
    void TearDown() override { FreeModelParams(&store_); }
    void Write(const std::vector<std::string>& lines, bool finalNewline = true)
    {
        std::ofstream out(path_, std::ios::binary);
        for (size_t i = 0; i < lines.size(); ++i) out << lines[i] << (i + 1 < lines.size() || finalNewline ? "\n" : "");
    }
    double Real(int index)
    {
        double v = 0;
        EXPECT_EQ(GetRealParam(store_, index, &v), 0);
        return v;
    }
    int Int(int index)
    {
        int v = 0;
        EXPECT_EQ(GetIntParam(store_, index, &v), 0);
        return v;
    }
    // Writes the good lines with `value` as the line of `entry`, and reads them with the message
    // buffer and the report of what could not be used (the error stream captured).
    int ReadWithLine(int entry, const std::string& value, std::string* where)
    {
        std::vector<std::string> lines = GoodLines();
        lines[static_cast<size_t>(entry)] = value;
        Write(lines);
        zyr::test::ScopedCapture capture;
        return zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, where);
    }
    std::string Text(int index)
    {
        char* v = nullptr;
        EXPECT_EQ(GetTextParam(store_, index, &v), 0);
        return v ? v : "(null)";
    }

    zyr::test::CurrentSystem system_{3, 12, 2};
    ModelParams* store_ = nullptr;
    zyr::test::TempDir dir_{"road_params"};
    std::string path_;
    char message_[PARAM_MESSAGE_SIZE] = "";
};

TEST_F(ParamFile, ReadsEveryKind)
{
    Write(GoodLines());
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), 0);
    EXPECT_EQ(Real(road::iK), 1.0);  // kk*2
    EXPECT_EQ(Real(road::iW), 6.25);
    EXPECT_EQ(Int(road::iMode), 2);   // 2.9 truncated toward zero
    EXPECT_EQ(Int(road::iGain), -2);  // -2.9 likewise
    EXPECT_EQ(Text(road::iLabel), "/data/label.txt");
    EXPECT_EQ(Text(road::iFile), "plain.txt");  // stored as written, less the blanks around it
    EXPECT_EQ(Real(road::iX), 1.0);
    EXPECT_EQ(Real(road::iC), 2.0);
    EXPECT_EQ(Real(road::iTevent), 0.25);
    EXPECT_STREQ(message_, "");
    // A last line without a newline counts as well.
    Write(GoodLines(), false);
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), 0);
}

TEST_F(ParamFile, ShortFileKeepsWhatWasRead)
{
    std::vector<std::string> lines = GoodLines();
    lines.pop_back();
    Write(lines);
    SetRealParam(store_, road::iC, 7.0);
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), -103);
    EXPECT_EQ(Real(road::iTevent), 0.25);  // read before the end
    EXPECT_EQ(Real(road::iC), 7.0);        // missing: unchanged
    Write({});
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), -103);
}

TEST_F(ParamFile, BadValuesNameTheirInstance)
{
    struct Case {
        int line;
        const char* value;
        const char* message;
    } cases[] = {
        {road::iW, "1+", "Check parameters of OSC0 instance 1.\n"},
        {road::iMode, "1e300", "Check parameters of OSC0 instance 1.\n"},  // no int holds it
        {road::iGain, "unknownName", "Check parameters of SWITCH0 instance 1.\n"},
        {road::iC, "", "Check parameters of CONST0 instance 1.\n"},
        {road::iK, "\x01\xfe", "Check parameters of DECAY0 instance 1.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = GoodLines();
        lines[static_cast<size_t>(c.line)] = c.value;
        Write(lines);
        SetRealParam(store_, road::iTevent, -1.0);
        message_[0] = '\0';
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), -104) << c.value;
        EXPECT_STREQ(message_, c.message) << c.value;
        if (c.line < road::iTevent) {
            EXPECT_EQ(Real(road::iTevent), -1.0);  // reading stopped there
        }
    }
}

// A number beyond the doubles (or, not zero, below the normal ones) is refused as the literals
// inf and nan are: the message names the file, the line and the value, and the expression's
// reading says why. An ordinary small or large value is read.
TEST_F(ParamFile, NumbersOutOfRangeAreRefusedWithFileLineAndValue)
{
    struct Case {
        const char* value;
        bool refused;
        double read;
    } cases[] = {
        {"1e400", true, 0},  {"-1e400", true, 0}, {"1e-400", true, 0},  {"2*1e-310", true, 0},
        {"inf", true, 0},    {"nan", true, 0},    {"1e-300", false, 1e-300}, {"-1.5e307", false, -1.5e307},
        {"0e-999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> lines = GoodLines();
        lines[static_cast<size_t>(road::iW)] = c.value;
        Write(lines);
        SetRealParam(store_, road::iW, -7.0);
        std::string where;
        zyr::test::ScopedCapture capture;
        const int result = zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where);
        if (!c.refused) {
            EXPECT_EQ(result, 0) << capture.all();
            EXPECT_EQ(Real(road::iW), c.read);
            continue;
        }
        EXPECT_EQ(result, -104);
        EXPECT_EQ(where, "The parameter file " + path_ + ", line " + std::to_string(road::iW + 1) +
                             ": cannot use the value '" + c.value + "'.\n");
        EXPECT_EQ(Real(road::iW), -7.0);
        const bool range = std::string(c.value).find('e') != std::string::npos;
        if (range) {
            EXPECT_NE(capture.all(stderr).find("Number out of the range of doubles"), std::string::npos)
                << capture.all();
        }
    }
}

// An integer entry takes the value of an integer global parameter truncated toward zero (the
// global-parameter list holds it as evaluated, 3.7 as 3.7); a real entry takes it as it is. A
// value that no int holds is refused, and the message names the line of the parameter file and
// the global parameter with the file and line that defined it.
TEST_F(ParamFile, IntegerEntriesTruncateGlobalParametersAndRefuseWhatNoIntHolds)
{
    struct Case {
        const char* nn;  // NN of the global-parameter file
        bool taken;
        int gain;        // the integer entry given as NN
        const char* shown;
    };
    const Case cases[] = {
        {"3.7", true, 3, ""},
        {"-3.7", true, -3, ""},
        {"2147483647.9", true, 2147483647, ""},
        {"-2147483648.5", true, -2147483647 - 1, ""},
        {"1e10", false, 0, "1e+10"},
        {"-2147483649", false, 0, "-2147483649"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nn);
        ZYRSystem* system = system_.get();
        ClearGlobalParams();
        ASSERT_EQ(SetTextGlobalParam("DIR", "/data", 1), 0);
        SetSystemName(system, "road_model_", nullptr);
        SetInputDir(system, dir_.path().c_str());
        const std::string gp = dir_.file("road_model_.gp");
        std::ofstream(gp) << "# integer parameters\nNN Gain_count " << c.nn
                          << " 0 10 3\n# real parameters\nkk Decay_rate 0.5 0 10 0.5 1/s\n# text parameters\n";
        ASSERT_EQ(ZyrReadGPFile(system), 0);
        char gpMessage[GP_MESSAGE_SIZE] = "";
        ASSERT_EQ(EvaluateGlobalParams(system, 1, gpMessage), 0);
        std::vector<std::string> lines = GoodLines();
        lines[road::iGain] = "NN";
        lines[road::iW] = "NN";
        Write(lines);
        SetIntParam(store_, road::iGain, 99);
        std::string where;
        zyr::test::ScopedCapture capture;
        const int result = zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where);
        if (c.taken) {
            EXPECT_EQ(result, 0) << where;
            EXPECT_EQ(Int(road::iGain), c.gain);
            EXPECT_EQ(Real(road::iW), std::strtod(c.nn, nullptr));
            EXPECT_EQ(capture.all(stderr), "");
            continue;
        }
        EXPECT_EQ(result, -104);
        EXPECT_EQ(Int(road::iGain), 99);
        EXPECT_STREQ(message_, "Check parameters of SWITCH0 instance 1.\n");
        EXPECT_EQ(where, "The parameter file " + path_ + ", line 9: cannot use the value 'NN': its value " + c.shown +
                             " is beyond the range of int (-2147483648 to 2147483647); the global parameter NN of the "
                             "global-parameter file " + gp + ", line 2, has the value " + c.shown + ".\n");
    }
}

// An integer entry whose value no int holds is refused, and the message says why: the value it
// gives and the range of int, with the global parameters it uses and where they come from (a
// file and line, or the block's parameters). A value just inside the range is taken.
TEST_F(ParamFile, AnIntegerBeyondTheRangeOfIntIsNamedWithItsValue)
{
    ASSERT_EQ(SetRealGlobalParam("SEED_BASE", 2147483647, 1), 0);
    ASSERT_EQ(SetRealGlobalParam("LOW", -2147483648.0, 1), 0);
    struct Case {
        const char* value;
        const char* why;  // empty: taken
        int taken;
    };
    const Case cases[] = {
        {"SEED_BASE+1", ": its value 2147483648 is beyond the range of int (-2147483648 to 2147483647); the global "
                        "parameter SEED_BASE, set by the block's parameters, has the value 2147483647", 0},
        {"LOW-1", ": its value -2147483649 is beyond the range of int (-2147483648 to 2147483647); the global "
                  "parameter LOW, set by the block's parameters, has the value -2147483648", 0},
        {"2^31", ": its value 2147483648 is beyond the range of int (-2147483648 to 2147483647)", 0},
        {"SEED_BASE-LOW", ": its value 4294967295 is beyond the range of int (-2147483648 to 2147483647); the global "
                          "parameter SEED_BASE, set by the block's parameters, has the value 2147483647; the global "
                          "parameter LOW, set by the block's parameters, has the value -2147483648", 0},
        {"SEED_BASE+0.5", "", 2147483647},
        {"LOW-0.5", "", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string where;
        const int result = ReadWithLine(road::iMode, c.value, &where);
        if (!*c.why) {
            EXPECT_EQ(result, 0) << where;
            EXPECT_EQ(Int(road::iMode), c.taken);
            continue;
        }
        EXPECT_EQ(result, -104);
        EXPECT_EQ(where, "The parameter file " + path_ + ", line 4: cannot use the value '" + c.value + "'" + c.why +
                             ".\n");
    }
}

// A value whose expression gives a number that is not finite (an overflow of the arithmetic, not
// a literal out of range) is refused, real or integer entry alike: the entry keeps its value, the
// reading stops there and the message names the file, the line, the text and the number, with
// the global parameters the text uses (here set by the host, as the block's parameters set them).
// The largest finite results are taken.
TEST_F(ParamFile, AValueThatIsNotFiniteIsRefusedWithTheGlobalParametersItUses)
{
    ASSERT_EQ(SetRealGlobalParam("Q_NOM", 1.78e308, 1), 0);
    struct Case {
        int entry;
        const char* value;
        const char* why;  // empty: taken
        double taken;
    };
    const Case cases[] = {
        {road::iW, "1e308*10", ": its value inf is not a finite number", 0},
        {road::iW, "-1e308*10", ": its value -inf is not a finite number", 0},
        {road::iW, "exp(709)*10", ": its value inf is not a finite number", 0},
        {road::iW, "1e308*10-1e308*10", ": its value nan is not a finite number", 0},
        {road::iW, "Q_NOM*1.018", ": its value inf is not a finite number; the global parameter Q_NOM, set by the "
                                  "block's parameters, has the value 1.78e+308", 0},
        {road::iMode, "1e308*10", ": its value inf is not a finite number", 0},
        {road::iW, "Q_NOM*1.0099", "", 1.78e308 * 1.0099},
        {road::iW, "1e308*1.7", "", 1e308 * 1.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetRealParam(store_, road::iW, -7.0);
        SetIntParam(store_, road::iMode, -7);
        SetRealParam(store_, road::iTevent, -1.0);
        std::string where;
        const int result = ReadWithLine(c.entry, c.value, &where);
        if (!*c.why) {
            EXPECT_EQ(result, 0) << where;
            EXPECT_EQ(Real(road::iW), c.taken);
            continue;
        }
        EXPECT_EQ(result, -104);
        EXPECT_EQ(where, "The parameter file " + path_ + ", line " + std::to_string(c.entry + 1) +
                             ": cannot use the value '" + c.value + "'" + c.why + ".\n");
        EXPECT_STREQ(message_, "Check parameters of OSC0 instance 1.\n");
        const auto kept = [&] { return c.entry == road::iMode ? Int(road::iMode) == -7 : Real(road::iW) == -7.0; };
        EXPECT_TRUE(kept());
        EXPECT_EQ(Real(road::iTevent), -1.0);  // the reading stopped at the value
        // Neither is the value taken through the interface's single-value entry.
        EXPECT_EQ(InterpretParamValue(store_, c.entry, c.value), -104);
        EXPECT_TRUE(kept());
    }
}

// A text value is expanded however many references it holds (12000 ${DIR} are 12000 copies of
// the folder); one whose references multiply at every level is refused with its file and line,
// never taken as written.
TEST_F(ParamFile, ATextValueIsExpandedOrRefusedNeverTakenAsWritten)
{
    std::string many, expected;
    for (int i = 0; i < 12000; ++i) {
        many += "${DIR}";
        expected += "/data";
    }
    std::string where;
    EXPECT_EQ(ReadWithLine(road::iLabel, many, &where), 0) << where;
    EXPECT_EQ(Text(road::iLabel), expected);

    // d0 = "${d1}${d1}", d1 = "${d2}${d2}", ...: 2^40 copies of the last.
    for (int i = 0; i < 40; ++i) {
        const std::string next = "${d" + std::to_string(i + 1) + "}";
        ASSERT_EQ(SetTextGlobalParam(("d" + std::to_string(i)).c_str(), (next + next).c_str(), 1), 0);
    }
    SetTextParam(store_, road::iLabel, "kept");
    EXPECT_EQ(ReadWithLine(road::iLabel, "${d0}/x", &where), -104);
    EXPECT_EQ(where, "The parameter file " + path_ + ", line " + std::to_string(road::iLabel + 1) +
                         ": cannot use the value '${d0}/x': its references to text global parameters cannot be "
                         "expanded (said above).\n");
    EXPECT_EQ(Text(road::iLabel), "kept");
    zyr::test::ScopedCapture capture;
    EXPECT_EQ(InterpretParamValue(store_, road::iLabel, "${d0}/x"), -104);
    EXPECT_NE(capture.all(stderr).find("The text '${d0}/x' cannot be expanded"), std::string::npos);
    EXPECT_EQ(Text(road::iLabel), "kept");
}

// A text value that refers to a text global parameter whose value was refused (itself, or one
// it refers to, refused) is refused too, naming the parameter, never taken as written; a value
// that refers to none keeps its expansion.
TEST_F(ParamFile, ATextValueThatRefersToARefusedTextIsRefusedNamingIt)
{
    const std::string next = "${b}";
    ASSERT_EQ(SetTextGlobalParam("b", std::string(1 << 20, 'x').c_str(), 1), 0);
    char message[GP_MESSAGE_SIZE] = "";
    for (const auto& [name, value] :
         {std::pair{"big", next + next + next + next + next}, std::pair{"t", std::string("${big}${big}")}})
        ASSERT_EQ(DefineGlobalParam(GetCurrentSystem(), name, value.c_str(), 3, message), 0);
    {
        zyr::test::ScopedCapture capture;
        ASSERT_EQ(EvaluateGlobalParams(GetCurrentSystem(), 1, message), ZYR_PARAMETERS_FAILED);
    }
    for (const char* name : {"big", "t"}) {
        SCOPED_TRACE(name);
        const std::string value = std::string("${") + name + "}/label.txt";
        std::string where;
        SetTextParam(store_, road::iLabel, "kept");
        EXPECT_EQ(ReadWithLine(road::iLabel, value, &where), -104);
        EXPECT_EQ(where, "The parameter file " + path_ + ", line " + std::to_string(road::iLabel + 1) +
                             ": cannot use the value '" + value +
                             "': its references to text global parameters cannot be expanded (said above).\n");
        EXPECT_EQ(Text(road::iLabel), "kept");
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(InterpretParamValue(store_, road::iLabel, value.c_str()), -104);
        EXPECT_EQ(capture.all(stderr), "The text '" + value +
                                           "' cannot be expanded: it refers to the text global "
                                           "parameter " +
                                           name + ", whose value was refused.\n");
    }
    std::string where;
    EXPECT_EQ(ReadWithLine(road::iLabel, "${DIR}/big/t.txt", &where), 0) << where;
    EXPECT_EQ(Text(road::iLabel), "/data/big/t.txt");
}

// Blank lines may follow the last value; any other line after it is refused (-103), named with
// its number and text: a line inserted among the values leaves one at the end, and every value
// after it has been read into the next entry.
TEST_F(ParamFile, ALineMoreThanTheModelReadsIsRefused)
{
    const auto tooMany = [&](int line, const std::string& text) {
        return "The parameter file " + path_ + ", line " + std::to_string(line) + ": '" + text +
               "' is a line more than the model reads (14 lines, one value each); a line too many shifts every "
               "value after it to the next entry.\n";
    };
    struct Case {
        const char* label;
        std::vector<std::string> after;  // lines after the 14 values
        int result;
        int line;
        std::string text;
    };
    const Case cases[] = {
        {"two surplus lines", {"3", "4"}, -103, 15, "3"},
        {"blank lines, then one", {"", "  \t", "x y"}, -103, 17, "x y"},
        {"blank lines only", {"", "   ", "\t"}, 0, 0, ""},
        {"a line of blanks without a newline", {"  "}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> lines = GoodLines();
        lines.insert(lines.end(), c.after.begin(), c.after.end());
        Write(lines, c.after.size() != 1);
        std::string where;
        EXPECT_EQ(zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where), c.result) << where;
        EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), c.result);
        EXPECT_EQ(ReadParamFile(store_, path_.c_str(), nullptr), c.result);
        EXPECT_EQ(where, c.result ? tooMany(c.line, c.text) : "");
    }
    // A line inserted among the values: the values after it move down one entry (the last entry
    // takes the inserted value), and the last value is left over.
    std::vector<std::string> lines = GoodLines();
    lines.insert(lines.begin() + road::iC, "0.125");
    Write(lines);
    std::string where;
    EXPECT_EQ(zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where), -103);
    EXPECT_EQ(where, tooMany(15, "2"));
    EXPECT_EQ(Real(road::iC), 0.125);
}

// A line that holds a NUL byte is refused, with the file and the line named: read as a C
// string it was cut at the NUL, so "1<NUL>+1" was stored as 1 and "plain.txt<NUL>.bak" as
// plain.txt, without a word. The entry keeps its value; a NUL line after the values is refused too.
TEST_F(ParamFile, ALineHoldingANulByteIsRefused)
{
    const std::string nul(1, '\0');
    struct Case {
        int entry;          // the line's entry, or -1: a line after the last value
        std::string value;  // the line
        const char* instance;
    };
    const Case cases[] = {
        {road::iW, "1" + nul + "+1", "OSC0 instance 1"},
        {road::iFile, "plain.txt" + nul + ".bak", nullptr},
        {road::iW, nul + "2", "OSC0 instance 1"},
        {-1, nul, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::vector<std::string> lines = GoodLines();
        if (c.entry >= 0)
            lines[static_cast<size_t>(c.entry)] = c.value;
        else
            lines.push_back(c.value);
        Write(lines);
        SetRealParam(store_, road::iW, -7.0);
        SetTextParam(store_, road::iFile, "old.txt");
        const int line = c.entry >= 0 ? c.entry + 1 : 15;
        const std::string refusal = "Line " + std::to_string(line) + " of file '" + path_ +
                                    "' holds a NUL byte (character code 0), which no line of a text file may hold.\n";
        std::string where;
        message_[0] = '\0';
        // A NUL line after the values is one more line than the model reads (-103); it belongs to
        // no entry, so the message buffer stays as it was.
        const int code = c.entry >= 0 ? -104 : -103;
        EXPECT_EQ(zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where), code);
        EXPECT_EQ(where, refusal);
        if (c.instance) {
            EXPECT_EQ(message_, std::string("Check parameters of ") + c.instance + ".\n");
        } else if (c.entry < 0) {
            EXPECT_STREQ(message_, "");
        }
        if (c.entry == road::iW) {
            EXPECT_EQ(Real(road::iW), -7.0);
        }
        if (c.entry == road::iFile) {
            EXPECT_EQ(Text(road::iFile), "old.txt");
        }
        EXPECT_EQ(ReadParamFile(store_, path_.c_str(), nullptr), code);
    }
}

TEST_F(ParamFile, WithoutMessageBufferTheFirstFailureIsKept)
{
    std::vector<std::string> lines = GoodLines();
    lines[road::iW] = "1+";
    Write(lines);
    zyr::test::ScopedCapture capture;
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), nullptr), -104);
    EXPECT_EQ(Real(road::iC), 2.0);  // read on to the end
}

TEST_F(ParamFile, ProtectedEntriesKeepTheirValue)
{
    Write(GoodLines());
    SetRealParam(store_, road::iThreshold, 9.5);
    SkipParamOnRead(store_, road::iThreshold);
    std::vector<std::string> lines = GoodLines();
    lines[road::iThreshold] = "garbage that is never read";
    Write(lines);
    EXPECT_EQ(ReadParamFile(store_, path_.c_str(), message_), 0);
    EXPECT_EQ(Real(road::iThreshold), 9.5);
}

TEST_F(ParamFile, MissingFileAndArguments)
{
    EXPECT_EQ(ReadParamFile(store_, "/nonexistent/m.data", message_), -102);
    EXPECT_EQ(ReadParamFile(store_, nullptr, message_), -100);
    EXPECT_EQ(ReadParamFile(nullptr, path_.c_str(), message_), -100);
    EXPECT_EQ(InterpretParamValue(store_, road::kEntries, "1"), -101);
    EXPECT_EQ(InterpretParamValue(nullptr, 0, "1"), -100);
}

// A directory or a named pipe in place of the file is named for what it is: neither read as a
// file that ends at once, nor waited on for a writer.
TEST_F(ParamFile, ADirectoryOrAPipeIsNamedForWhatItIs)
{
    struct Case {
        const char* name;
        bool pipe;
        const char* reason;
    };
    for (const Case& c : {Case{"a directory", false, "it is a directory"},
                          Case{"a named pipe", true, "it is a named pipe, not a regular file"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path_);
        if (c.pipe)
            ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(path_);
        std::string where;
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(zyr::runtime::ReadParamFileReporting(store_, path_.c_str(), message_, &where), -102);
        EXPECT_EQ(where, "Cannot open the parameter file " + path_ + ": " + c.reason + ".\n");
    }
}

TEST_F(ParamFile, ValuesFromMemory)
{
    std::vector<std::string> lines = GoodLines();
    std::vector<const char*> texts;
    for (const std::string& l : lines) texts.push_back(l.c_str());
    EXPECT_EQ(ReadParamValues(store_, texts.data(), message_), 0);
    EXPECT_EQ(Real(road::iK), 1.0);
    EXPECT_EQ(Text(road::iLabel), "/data/label.txt");
    texts[road::iK] = "1/";
    zyr::test::ScopedCapture capture;
    EXPECT_EQ(ReadParamValues(store_, texts.data(), message_), -104);
    EXPECT_STREQ(message_, "Check parameters of DECAY0 instance 1.\n");
}

}  // namespace
