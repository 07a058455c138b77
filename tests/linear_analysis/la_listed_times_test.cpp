// The linear-analysis specification file and the walk over its listed times: a complete file,
// the refusals with their messages, the effect on automatic analysis, the deletion of old
// Jacobian files and the setter from the model's inputs and outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linear_analysis/ala.h"
#include "linear_analysis/la_listed_times.h"
#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "tests/linear_analysis/support/la_test_system.h"
#include "tests/support/capture_sink.h"

namespace {

namespace fs = std::filesystem;
using zyr::linear_analysis::Specification;
using zyr::test::LaSystem;
using zyr::test::ScopedCapture;

class LaFile : public ::testing::Test {
protected:
    LaFile() : system_(5, 2000, zyr::test::MatrixModel) { dir_ = system_.UseDirectory(); }
    // Reads the text as the run's .la file for 5 states and 2000 working variables.
    void Read(const std::string& text, double t0 = 0.0, int states = 5)
    {
        std::ofstream(dir_ / "m_.la") << text;
        ReadLAFile((dir_ / "m_.la").c_str(), states, 2000, t0);
    }
    LaSystem system_;
    fs::path dir_;
};

TEST_F(LaFile, CompleteFile)
{
    ScopedCapture capture;
    Read("2\n1.0\n0.5\n1 fixed states 0\n3\n1\n1296\n1\n254\n");
    EXPECT_EQ(capture.all(), "");
    EXPECT_EQ(LAIsActive(), 1);
    const auto& s = Specification();
    EXPECT_EQ(s.times, (std::vector<double>{0.5, 1.0}));
    int fixed = 0, c = 0, o = 0, n = 0;
    GetLASpecification(&fixed, &c, &o, &n);
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(IsStateFree(3), 0);
    EXPECT_EQ(IsStateFree(2), 1);
    EXPECT_EQ(GetControlVariable(0), 1296);
    EXPECT_EQ(GetObserverVariable(0), 254);
}

TEST_F(LaFile, BlankLinesAndIndexListsOverSeveralLines)
{
    Read("\n   3\n  3\n\n1\n2\n  2 fixed states 0\n4\n\n1\n2\n7\n  8\n1\n9\n");
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(Specification().times, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(IsStateFree(4), 0);
    EXPECT_EQ(IsStateFree(1), 0);
    EXPECT_EQ(zyr::linear_analysis::CountFreeStates(5), 3);
    EXPECT_EQ(Specification().controls, (std::vector<int>{7, 8}));
    EXPECT_EQ(Specification().observers, (std::vector<int>{9}));
}

struct Refusal {
    const char* name;
    const char* text;
    const char* message;
};

class LaFileRefusals : public LaFile, public ::testing::WithParamInterface<Refusal> {};

// Every refusal prints its message when more than one time was listed, empties the variable
// part and keeps the run going.
TEST_P(LaFileRefusals, MessageAndEmptySpecification)
{
    Read("2\n0\n1\n1 fixed states\n0\n1\n5\n1\n6\n");  // an earlier, good specification
    ASSERT_EQ(LAIsActive(), 1);
    ScopedCapture capture;
    Read(GetParam().text);
    EXPECT_EQ(capture.all(stderr), std::string(GetParam().message) + "\n");
    int fixed = -1, c = -1, o = -1;
    GetLASpecification(&fixed, &c, &o, nullptr);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(o, 0);
    EXPECT_TRUE(Specification().times.empty());
    EXPECT_EQ(IsStateFree(0), 1);
    EXPECT_EQ(LANextTime(100.0), 1e30);  // no time of the refused list comes out
}

INSTANTIATE_TEST_SUITE_P(
    Files, LaFileRefusals,
    ::testing::Values(
        Refusal{"MissingTime", "2\n1\n", "Can't read linear analysis file"},
        Refusal{"TimeNotANumber", "2\n1\nx\n", "Can't read linear analysis file"},
        // Counts beyond int are refused, not wrapped (4294967298 would be read as 2), and times
        // that are not finite doubles are refused, not kept as inf or NaN.
        Refusal{"TimeCountBeyondInt", "4294967298\n1\n2\n0 fixed states\n0\n1\n6\n",
                "Can't read linear analysis file"},
        Refusal{"TimeBeyondDouble", "2\n1e999\n2\n0 fixed states\n0\n1\n6\n", "Can't read linear analysis file"},
        Refusal{"TimeInfinite", "2\n1\ninf\n0 fixed states\n0\n1\n6\n", "Can't read linear analysis file"},
        Refusal{"TimeNaN", "2\nnan\n2\n0 fixed states\n0\n1\n6\n", "Can't read linear analysis file"},
        Refusal{"FixedCountBeyondInt", "2\n1\n2\n4294967296 fixed states 0\n0\n1\n6\n",
                "Can't read linear analysis file"},
        Refusal{"ExtraCountBeyondIntWritten", "2\n1\n2\n0 fixed states 4294967296\n0\n1\n6\n",
                "Can't read linear analysis file"},
        Refusal{"ControlCountBeyondInt", "2\n1\n2\n0 fixed states\n4294967297\n5\n1\n6\n",
                "Can't read linear analysis file"},
        Refusal{"MissingFixedLine", "2\n1\n2\n", "Can't read linear analysis file"},
        Refusal{"FixedLineWithoutNumber", "2\n1\n2\nfixed states\n", "Can't read linear analysis file"},
        Refusal{"TooFewFixedIndices", "2\n1\n2\n2 fixed states\n0\n", "Can't read linear analysis file"},
        Refusal{"NegativeFixedCount", "2\n1\n2\n-1 fixed states\n",
                "Error in specification of fixed states in linear analysis file"},
        Refusal{"NegativeExtraCount", "2\n1\n2\n0 fixed states -1\n",
                "Error in specification of fixed states in linear analysis file"},
        Refusal{"MoreFixedThanStates", "2\n1\n2\n6 fixed states 0\n",
                "Error in specification of fixed states in linear analysis file"},
        Refusal{"FixedIndexBeyondStates", "2\n1\n2\n1 fixed states 0\n5\n",
                "Error in specification of fixed states in linear analysis file"},
        Refusal{"ExtraCountBeyondInt", "2\n1\n2\n0 fixed states 2147483647\n",
                "Error in specification of fixed states in linear analysis file"},
        Refusal{"MissingControlCount", "2\n1\n2\n0 fixed states\n", "Can't read linear analysis file"},
        Refusal{"TooFewControls", "2\n1\n2\n0 fixed states\n2147483647\n1 2\n", "Can't read linear analysis file"},
        Refusal{"ControlAtVariableCount", "2\n1\n2\n0 fixed states\n1\n2000\n0\n",
                "Error in specification of control variable in linear analysis file"},
        Refusal{"NegativeControl", "2\n1\n2\n0 fixed states\n1\n-1\n0\n",
                "Error in specification of control variable in linear analysis file"},
        Refusal{"MissingObserverCount", "2\n1\n2\n0 fixed states\n0\n", "Can't read linear analysis file"},
        Refusal{"ObserverAtVariableCount", "2\n1\n2\n0 fixed states\n0\n1\n2000\n",
                "Error in specification of observer variable in linear analysis file"},
        Refusal{"AllBlocksEmpty", "2\n1\n2\n5 fixed states 0\n0 1 2 3 4\n0\n0\n",
                "Arrays A, B, C and D are all null, can't do linear analysis\n"},
        // Negative counts enter the block count as read: 5 (5 - 5 + 0) + 0 = 0, and with one free
        // state, C = -1 and O = 1: 1 (1 - 1 + 1) + 1 (-1) = 0.
        Refusal{"NegativeControlCountCancelsTheStates", "2\n1\n2\n0 fixed states\n-5\n0\n",
                "Arrays A, B, C and D are all null, can't do linear analysis\n"},
        Refusal{"NegativeControlCountCancelsTheObserverProduct", "2\n1\n2\n4 fixed states\n0 1 2 3\n-1\n1\n7\n",
                "Arrays A, B, C and D are all null, can't do linear analysis\n"},
        // Any other negative count is a faulty list.
        Refusal{"NegativeControlCount", "2\n1\n2\n0 fixed states\n-1\n0\n",
                "Error in specification of control variable in linear analysis file"},
        Refusal{"NegativeObserverCount", "2\n1\n2\n0 fixed states\n0\n-2\n",
                "Error in specification of observer variable in linear analysis file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(LaFile, MissingFileIsSilentWithOneTimeOrLess)
{
    ScopedCapture capture;
    ReadLAFile((dir_ / "absent.la").c_str(), 5, 2000, 0.0);
    EXPECT_EQ(capture.all(), "");
    Read("1\n1\n");  // one time, then nothing: refused without a word
    EXPECT_EQ(capture.all(), "");
}

// A refusal prints when the file being read lists more than one time, whatever the earlier
// specification held; before the time count is read, the earlier count decides.
TEST_F(LaFile, ARefusalAfterTheTimeCountTestsThatCount)
{
    struct Case {
        const char* name;
        const char* earlier;  // a specification read first, or none
        const char* text;
        const char* printed;
    } cases[] = {
        {"three announced, two given, nothing before", nullptr, "3\n1.0\n2.0\n", "Can't read linear analysis file\n"},
        {"one announced, none given, two before", "2\n0\n1\n0 fixed states\n0\n1\n3\n", "1\n", ""},
        {"one time, no fixed line, two before", "2\n0\n1\n0 fixed states\n0\n1\n3\n", "1\n1\n", ""},
        {"no count, two before", "2\n0\n1\n0 fixed states\n0\n1\n3\n", "x\n", "Can't read linear analysis file\n"},
        {"no count, nothing before", nullptr, "x\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr::linear_analysis::ResetLASpecificationForTesting();
        if (c.earlier) {
            Read(c.earlier);
            ASSERT_EQ(LAIsActive(), 1);
        }
        ScopedCapture capture;
        Read(c.text);
        EXPECT_EQ(capture.all(stderr), c.printed);
        EXPECT_TRUE(Specification().times.empty());
    }
}

// Three states, none fixed, C = -3 and O = 0: 3 (3 - 3 + 0) + 0 = 0, so every block is empty.
// A line that holds a NUL byte ("2<NUL>junk" would read as the time 2) refuses the file with
// the file and the line named, wherever it stands.
TEST_F(LaFile, ALineHoldingANulByteRefusesTheFile)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"2\n1\n2\0junk\n0 fixed states\n0\n1\n6\n"s, 3},
        {"\n\0\n2\n1\n2\n0 fixed states\n0\n1\n6\n"s, 2},
        {"2\n1\n2\n0 fixed\0 states 4\n0\n1\n6\n"s, 4},
        {"2\n1\n2\n0 fixed states\n0\n1\0\n6\n"s, 6},
    };
    for (const Case& c : cases) {
        Read("2\n0\n1\n1 fixed states\n0\n1\n5\n1\n6\n");  // an earlier, good specification
        ASSERT_EQ(LAIsActive(), 1);
        ScopedCapture capture;
        Read(c.text);
        EXPECT_EQ(capture.all(stderr), "Line " + std::to_string(c.line) + " of file '" + (dir_ / "m_.la").string() +
                                           "' holds a NUL byte (character code 0), which no line of a text file "
                                           "may hold.\nCan't read linear analysis file\n")
            << c.line;
        EXPECT_TRUE(Specification().times.empty()) << c.line;
    }
}

// States and extra equations that together reach INT_MAX: the test for empty blocks forms
// products of counts beyond the range of int64 ((2^32 - 2) (2^31 + 2) for no states, E = INT_MAX,
// two controls and one observer) and still sees blocks to analyse.
TEST_F(LaFile, CountsNearIntMaxAreFormedWithoutOverflow)
{
    ScopedCapture capture;
    Read("1\n0\n0 fixed states 2147483647\n2\n5 6\n1\n7\n", 0.0, 0);
    EXPECT_EQ(capture.all(stderr), "");
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(Specification().controls, (std::vector<int>{5, 6}));
}

TEST_F(LaFile, NegativeControlCountOfAFreshSpecificationLeavesNoBlock)
{
    ScopedCapture capture;
    Read("2\n1\n2\n0 fixed states 0\n-3\n0\n", 0.0, 3);
    EXPECT_EQ(capture.all(stderr), "Arrays A, B, C and D are all null, can't do linear analysis\n\n");
    EXPECT_EQ(LAIsActive(), 0);
    int fixed = -1, c = -1, o = -1;
    GetLASpecification(&fixed, &c, &o, nullptr);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(o, 0);
}

TEST_F(LaFile, RefusalSwitchesAutomaticAnalysisOff)
{
    LASetParam(1, 1, 0.5);
    ASSERT_EQ(ALA_IsActive(), 1);
    ScopedCapture capture;
    Read("1\n1\n");
    EXPECT_EQ(capture.all(stderr), "Can't read linear analysis file\nAutomated linearization has been disabled.\n");
    EXPECT_EQ(ALA_IsActive(), 0);
    EXPECT_EQ(system_->alaState->eigenFile, 0);
}

TEST_F(LaFile, NoTimesLeavesTheEarlierSpecification)
{
    Read("1\n0\n1 fixed states\n2\n1\n5\n0\n");
    ASSERT_EQ(LAIsActive(), 1);
    std::ofstream(dir_ / "m_.jac0") << "old";
    ScopedCapture capture;
    Read("0\n");
    EXPECT_EQ(capture.all(), "");
    EXPECT_EQ(IsStateFree(2), 0);
    EXPECT_EQ(GetControlVariable(0), 5);
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac0"));  // nothing deleted
}

TEST_F(LaFile, FixedLineWithoutExtraCountKeepsThePreviousOne)
{
    Read("1\n0\n0 fixed states 2\n0\n1\n3\n");
    EXPECT_EQ(Specification().extraCount, 2);
    EXPECT_EQ(IsStateFree(6), 1);
    Read("1\n0\n2 fixed states\n6 0\n0\n1\n3\n");  // index 6 needs the kept extra count
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(Specification().extraCount, 2);
    EXPECT_EQ(IsStateFree(6), 0);
    EXPECT_EQ(IsStateFree(0), 0);
}

TEST_F(LaFile, ListedTimesComeOutOncePerCall)
{
    Read("2\n2\n1\n0 fixed states\n0\n1\n3\n");
    // The reading positioned the walk at the first time not before t0 = 0.
    EXPECT_EQ(LANextTime(0.5), 1e30);
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(LANextTime(2.5), 1.0);
    EXPECT_EQ(LANextTime(2.5), 2.0);
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(LANextTime(2.5), 1e30);
    EXPECT_EQ(LAIsActive(), 0);
}

TEST_F(LaFile, StartAfterEveryTimeDeactivatesAtOnce)
{
    Read("3\n3\n1\n2\n0 fixed states\n0\n1\n3\n", 5.0);
    EXPECT_EQ(LAIsActive(), 0);
    EXPECT_EQ(LANextTime(10.0), 1e30);
}

TEST_F(LaFile, EachRunPositionsTheWalkAgain)
{
    Read("2\n0\n1\n0 fixed states\n0\n1\n3\n");
    EXPECT_EQ(LANextTime(0.0), 0.0);
    EXPECT_EQ(LANextTime(1.0), 1.0);
    ZyrcallAtEnd(0);  // the run ends; the next call is a positioning call again
    EXPECT_EQ(LANextTime(0.5), 1e30);
    EXPECT_EQ(LANextTime(1.0), 1.0);
}

// A second read in the same run walks its own list from the first time not before t0, after a
// good file as after a refused one.
TEST_F(LaFile, EveryReadPositionsTheWalkOnItsOwnList)
{
    ScopedCapture capture;
    Read("2\n5\n6\n0 fixed states\n0\n1\n3\n");
    EXPECT_EQ(LANextTime(0.0), 1e30);
    Read("2\n1\n2\n0 fixed states\n0\n1\n3\n");
    EXPECT_EQ(LANextTime(1.5), 1.0);
    EXPECT_EQ(LANextTime(2.5), 2.0);
    EXPECT_EQ(LANextTime(5.5), 1e30);
    EXPECT_EQ(LAIsActive(), 0);
    // a refused file, then a good one: the good one is walked
    Read("2\n1\n2\nno fixed line\n");
    EXPECT_NE(capture.all(stderr).find("Can't read linear analysis file"), std::string::npos);
    Read("2\n3\n4\n0 fixed states\n0\n1\n3\n", 2.0);
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(LANextTime(3.5), 3.0);
    EXPECT_EQ(LANextTime(4.0), 4.0);
    // a read from t0 between the listed times starts at the first not before it
    Read("3\n1\n2\n3\n0 fixed states\n0\n1\n3\n", 1.5);
    EXPECT_EQ(LAIsActive(), 1);
    EXPECT_EQ(LANextTime(3.0), 2.0);
    EXPECT_EQ(LANextTime(3.0), 3.0);
    EXPECT_EQ(LANextTime(3.0), 1e30);
}

// Exactly the numbered files the writers make go: the stem, decimal digits, and the run's suffix.
TEST_F(LaFile, ReadingDeletesTheJacobianFilesOfEarlierRuns)
{
    for (const char* name : {"m_.jac", "m_.jac0", "m_.jac12", "m_.jac123", "m_.jac7.case2", "m_.jacobian", "n_.jac1",
                             "m_.la.jac1", "m_.jacXY", "m_.jac_", "m_.jac1x"})
        std::ofstream(dir_ / name) << "x";
    fs::create_directories(dir_ / "m_.jac9");  // not a file: left alone
    Read("1\n0\n0 fixed states\n0\n1\n3\n");
    ASSERT_EQ(LAIsActive(), 1);
    for (const char* gone : {"m_.jac0", "m_.jac12", "m_.jac123"}) EXPECT_FALSE(fs::exists(dir_ / gone)) << gone;
    for (const char* kept : {"m_.jac", "m_.jac7.case2", "m_.jacobian", "n_.jac1", "m_.la.jac1", "m_.jac9", "m_.jacXY",
                             "m_.jac_", "m_.jac1x"})
        EXPECT_TRUE(fs::exists(dir_ / kept)) << kept;

    // With a run suffix only that suffix's files go.
    SetSystemName(system_.get(), "m_", "case2");
    BuildFileNames(system_.get());
    std::ofstream(dir_ / "m_.jac0") << "x";
    std::ofstream(dir_ / "m_.jac0.case2x") << "x";
    Read("1\n0\n0 fixed states\n0\n1\n3\n");
    EXPECT_FALSE(fs::exists(dir_ / "m_.jac7.case2"));
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac0"));
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac0.case2x"));
}

// The writers write into the output directory: that is where old files go, not beside the input.
TEST_F(LaFile, OldJacobianFilesAreDeletedInTheOutputDirectory)
{
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    SetOutputDir(system_.get(), out.c_str());
    BuildFileNames(system_.get());
    std::ofstream(dir_ / "m_.jac0") << "input side";
    std::ofstream(out / "m_.jac0") << "old result";
    std::ofstream(out / "m_.jac3") << "old result";
    Read("1\n0\n0 fixed states\n0\n1\n3\n");
    ASSERT_EQ(LAIsActive(), 1);
    EXPECT_TRUE(fs::exists(dir_ / "m_.jac0"));
    EXPECT_FALSE(fs::exists(out / "m_.jac0"));
    EXPECT_FALSE(fs::exists(out / "m_.jac3"));
}

TEST(LaSpecificationSetter, MapsPositionsToVariables)
{
    LaSystem system(3, 10, zyr::test::MatrixModel);
    const int inputs[3] = {7, 8, 9};
    const int outputs[2] = {4, 5};
    const int controls[2] = {2, 0};
    const int observers[1] = {1};
    ASSERT_EQ(SetLASpecification(3, 0, 3, 2, 2, 1, controls, observers, inputs, outputs), 0);
    EXPECT_EQ(GetControlVariable(0), 9);
    EXPECT_EQ(GetControlVariable(1), 7);
    EXPECT_EQ(GetObserverVariable(0), 5);
    int fixed = -1, c = 0, o = 0, n = 0;
    GetLASpecification(&fixed, &c, &o, &n);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(LAIsActive(), 0);  // times and the active flag are not touched

    const int bad[2] = {0, 3};
    EXPECT_EQ(SetLASpecification(3, 0, 3, 2, 2, 1, bad, observers, inputs, outputs), -1);  // position past inputs
    GetLASpecification(&fixed, &c, &o, nullptr);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(SetLASpecification(3, 0, 1, 2, 2, 1, controls, observers, inputs, outputs), -1);  // more than inputs
    const int badObserver[1] = {2};
    EXPECT_EQ(SetLASpecification(3, 0, 3, 2, 2, 1, controls, badObserver, inputs, outputs), -1);
    EXPECT_EQ(SetLASpecification(0, 0, 3, 2, 0, 0, nullptr, nullptr, inputs, outputs), -1);  // nothing at all
    EXPECT_EQ(SetLASpecification(2, 0, 3, 2, 0, 0, nullptr, nullptr, inputs, outputs), 0);
}

TEST(LaSpecificationSetter, CompareDoubles)
{
    const double a = 1, b = 2, nan = NAN;
    EXPECT_EQ(CompareDoubles(&a, &b), -1);
    EXPECT_EQ(CompareDoubles(&b, &a), 1);
    EXPECT_EQ(CompareDoubles(&a, &a), 0);
    EXPECT_EQ(CompareDoubles(&a, &nan), 0);
}

}  // namespace
