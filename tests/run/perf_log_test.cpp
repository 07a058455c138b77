/*
 * Tests the performance log and the state-title reading that its reports share. The fixture points
 * a three-state system's input and output at a fresh temporary directory under the name "m_", so
 * the tests find the logs at m_.err, m_.zyrperf and m_.eigen and write titles to m_.state. A test
 * opens the log with OpenPerfLog, then feeds it step-control counts and discontinuity entries
 * stamped with the current evaluation time. ClosePerfFile, the end-of-run registry or
 * PrintRunStatistics then closes it. Most expectations compare whole printed or written texts, so
 * a change in spacing or format fails them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "linear_analysis/ala.h"
#include "linear_analysis/linear_analysis_services.h"
#include "core/at_end.h"
#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "run/perf_log.h"
#include "run/run_statistics.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;
using zyr::test::CurrentSystem;
using zyr::test::ReadFileText;
using zyr::test::ScopedCapture;

// A system of three states whose run files live in a fresh temporary directory.
class PerfLogTest : public ::testing::Test {
protected:
    // ASSERT here ends the test before any file is made if the directory could not be created;
    // BuildFileNames comes last because the run file paths the tests read are formed from the
    // directory and name set just before.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        SetInputDir(system_.get(), dir_.path().c_str());
        SetOutputDir(system_.get(), dir_.path().c_str());
        SetSystemName(system_.get(), "m_", nullptr);
        BuildFileNames(system_.get());
    }
    // The log lines are stamped with the evaluation time, e.g. SetEvalTime(1.0) gives the stamp
    // 000001.00000000000000e+00 in the last test.
    void SetTime(double t) { SetEvalTime(t); }
    // Members are destroyed in reverse order of declaration, so the system is deleted and its
    // files released before this directory is removed.
    zyr::test::TempDir dir_{"zyr_perf"};  // removed after the system
    CurrentSystem system_{3};
};

// The scripted calls and their times must stay in step with the reference files, which are
// compared byte for byte.
TEST_F(PerfLogTest, GoldenLogsOfAScriptedRun)
{
    ZYRSystem* s = system_.get();
    // Discontinuity logging is switched on before the log is opened, so the header and the later
    // WritePerfDiscon lines include it.
    DISCLOG_SetParam(1);
    OpenPerfLog(s, 0.0, 2.0);

    SetTime(0.5);
    // Three step-control counts for state 2 at 0.5 s, so the first step-control write has a change
    // to log.
    for (int i = 0; i < 3; ++i) IncrStepControlCount(s, 2);
    WriteStepControlLog(s, 0);  // state 2 changed: written to the .err log
    WritePerfStepControl(s);    // already logged there: time only
    SetTime(0.75);
    IncrStepControlCount(s, 1);
    IncrStepControlCount(s, 3);
    WritePerfStepControl(s);
    WriteStepControlLog(s, 0);

    // The same name and code appear twice, so the reference shows how repeats are written; each
    // WritePerfDiscon empties the entry log, as the count of 0 below checks.
    AddDiscLogEntry(0, "THC000", 2);
    AddDiscLogEntry(0, "ESSBATCA01", 1);
    AddDiscLogEntry(0, "THC000", 2);
    AddDiscLogEntry(2, "MODEL_INPUT_CHANGE", 0);
    WritePerfDiscon(s);
    EXPECT_EQ(s->disconLog->count, 0);
    WritePerfDiscon(s);  // empty log: no line

    const int aliasInstance = 7, instance = 3;
    // The alias is registered only around this one write and freed right after it, so only the
    // entry at 1.25 s is written with it in place.
    RegisterInstanceAlias("Cell", &aliasInstance, "ESSBATCA01", &instance);
    SetTime(1.25);
    AddDiscLogEntry(0, "ESSBATCA01", 3);
    WritePerfDiscon(s);
    FreeInstanceAliases(0, 0);

    IncrStepControlCount(s, 2);
    SetTime(1.5);
    // Passing 1 writes the last step-control line; any count and write after it leave the .err
    // file unchanged.
    WriteStepControlLog(s, 1);  // last line, closes for good
    IncrStepControlCount(s, 1);
    WriteStepControlLog(s, 0);  // ignored
    ClosePerfFile(s);
    ClosePerfFile(s);  // a second close does nothing
    // Closing the log also frees the discontinuity entry log.
    EXPECT_EQ(s->disconLog, nullptr);

    const fs::path reference = fs::path(ZYR_TEST_DIR) / "reference";
    EXPECT_EQ(ReadFileText(dir_ / "m_.err"), ReadFileText(reference / "scripted.err"));
    EXPECT_EQ(ReadFileText(dir_ / "m_.zyrperf"), ReadFileText(reference / "scripted.zyrperf"));
}

TEST_F(PerfLogTest, HeaderBlocksFollowLinearAnalysisAndDiscontinuityLogging)
{
    ZYRSystem* s = system_.get();
    // Linear analysis on adds an LA event description to the header, while discontinuity logging
    // is off here, so no DISC block is written.
    LASetParam(1, 0, 0.1);
    OpenPerfLog(s, 0.0, 1.0);
    ClosePerfFile(s);
    std::string withLa = ReadFileText(dir_ / "m_.zyrperf");
    EXPECT_NE(withLa.find("         <event_desc id=\"LA\">\n"), std::string::npos);
    EXPECT_NE(withLa.find("            <property index=\"4\" key=\"instantaneous_damping\" type=\"double\"/>\n"),
              std::string::npos);
    EXPECT_EQ(withLa.find("DISC"), std::string::npos);
    // 11 is the length of "</zyrperf>\n", the closing tag each closed log ends with.
    EXPECT_EQ(withLa.substr(withLa.size() - 11), "</zyrperf>\n");

    LASetParam(0, 0, 0.1);
    // Opening again rewrites the file, so the second read sees only the header of the run without
    // linear analysis.
    OpenPerfLog(s, 0.0, 1.0);
    ClosePerfFile(s);
    std::string plain = ReadFileText(dir_ / "m_.zyrperf");
    EXPECT_EQ(plain.find("LA"), std::string::npos);
    EXPECT_EQ(plain, ReadFileText(fs::path(ZYR_TEST_DIR) / "reference" / "empty.zyrperf"));
}

// Opening the log starts the automatic linear analysis with the run's times, and closing it
// ends the analysis exactly once: the jobs are released and the eigenvalue file is written.
TEST_F(PerfLogTest, OpenAndCloseStartAndEndTheAutomaticAnalysis)
{
    ZYRSystem* s = system_.get();
    ASSERT_NE(s->alaState, nullptr);
    // With an interval of 0.5 and a start of 0.25, the next analysis time is 0.25 + 0.5 = 0.75,
    // and the end time is the final time 2.0.
    LASetParam(1, 1, 0.5);
    ScopedCapture capture;
    OpenPerfLog(s, 0.25, 2.0);
    EXPECT_EQ(capture.all(stderr), "Automatic linearization is active and this will slow down the simulation.\n");
    EXPECT_EQ(s->alaState->endTime, 2.0);
    EXPECT_EQ(s->alaState->nextTime, 0.75);
    // One job is queued so the close has a job to release.
    ALA_AppendJob(ALA_SetJob(1.0, nullptr, 1));
    ASSERT_EQ(ALA_CountJobs(s->alaState->jobs), 1);
    ClosePerfFile(s);
    EXPECT_EQ(s->alaState->jobs, nullptr);
    EXPECT_EQ(fs::file_size(dir_ / "m_.eigen"), 13u);
    // The eigenvalue file is removed, so its absence after the second close shows the analysis was
    // not ended again.
    fs::remove(dir_ / "m_.eigen");
    ClosePerfFile(s);  // closed already: the analysis is not ended twice
    EXPECT_FALSE(fs::exists(dir_ / "m_.eigen"));
    // Linear analysis is switched off again so tests that follow start without it.
    LASetParam(0, 0, 0.1);
}

TEST_F(PerfLogTest, AtEndClosesTheLog)
{
    OpenPerfLog(system_.get(), 0.0, 1.0);
    ASSERT_NE(system_->performanceLog, nullptr);
    // The end-of-run registry closes the log, which both clears the pointer and writes the closing
    // tag.
    ZyrcallAtEnd(0);
    EXPECT_EQ(system_->performanceLog, nullptr);
    std::string text = ReadFileText(dir_ / "m_.zyrperf");
    EXPECT_EQ(text.substr(text.size() - 11), "</zyrperf>\n");
}

TEST_F(PerfLogTest, UnwritableLogs)
{
    // Directories at the log paths make both opens fail; the failure is reported once on stdout,
    // and every later write and the close stay silent.
    fs::create_directories(dir_ / "m_.zyrperf");  // a directory where the file should be
    fs::create_directories(dir_ / "m_.err");
    ScopedCapture capture;
    OpenPerfLog(system_.get(), 0.0, 1.0);
    EXPECT_EQ(capture.all(stdout), "\nUnable to open the performance analyzer file \n");
    WritePerfStepControl(system_.get());
    WriteStepControlLog(system_.get(), 0);  // silently nothing
    EXPECT_EQ(system_->stepControlLog, nullptr);
    ClosePerfFile(system_.get());
    EXPECT_EQ(capture.all(stderr), "");
}

TEST_F(PerfLogTest, StateTitles)
{
    // Line n of the file is the title of state n.
    std::ofstream(dir_ / "m_.state") << "first title\nsecond title\n";
    {
        ScopedCapture capture;
        PrintStateTitle(stdout, 2);
        EXPECT_EQ(capture.all(stdout), " second title\n");
    }
    {
        ScopedCapture capture;
        // A state past the last line prints nothing and reports nothing.
        PrintStateTitle(stdout, 3);  // the file has no third line
        EXPECT_EQ(capture.all(), "");
    }
    {
        ScopedCapture capture;
        // The accepted range is 1 to the system's three states.
        PrintStateTitle(stdout, 0);
        EXPECT_EQ(capture.all(stderr),
                  "Call to PrintStateTitle ignored.\nState number 0 should be in the range 1 to 3\n");
        EXPECT_EQ(capture.all(stdout), "");
    }
    fs::remove(dir_ / "m_.state");
    {
        ScopedCapture capture;
        PrintStateTitle(stdout, 1);
        EXPECT_EQ(capture.all(stderr), "Can't open file " + (dir_ / "m_.state").string() + "\n");
    }
    // A named pipe is not waited on: the titles are left out, saying why.
    ASSERT_EQ(mkfifo((dir_ / "m_.state").c_str(), 0600), 0);
    {
        ScopedCapture capture;
        PrintStateTitle(stdout, 1);
        EXPECT_EQ(capture.all(stderr), "Can't open file " + (dir_ / "m_.state").string() +
                                           ": it is a named pipe, not a regular file\n");
        capture.clear();
        PrintStepControlReport(system_.get());
        std::string untitled = "\n";
        for (int i = 1; i <= 3; ++i) untitled += "State  " + std::to_string(i) + " controlled step     0 times\n\n";
        EXPECT_EQ(capture.all(stdout), untitled);
    }
    fs::remove(dir_ / "m_.state");
}

TEST_F(PerfLogTest, StepControlReportWithShortTitlesFile)
{
    // The second title is 3000 characters long and is printed cut to 2047; state 3 has no line, so
    // an empty line stands for its title.
    std::ofstream(dir_ / "m_.state") << "alpha\n" << std::string(3000, 'b') << "\n";
    // The counts are right-aligned in five columns: 12 prints as "   12" and 12345 fills the
    // field.
    system_->stepControlCounts[0] = 12;
    system_->stepControlCounts[2] = 12345;
    ScopedCapture capture;
    PrintStepControlReport(system_.get());
    EXPECT_EQ(capture.all(stdout),
              "\nState  1 controlled step    12 times\n    alpha\n"
              "State  2 controlled step     0 times\n    " +
                  std::string(2047, 'b') +
                  "\n"
                  "State  3 controlled step 12345 times\n\n");
    // Without the file every state gets an empty title line.
    fs::remove(dir_ / "m_.state");
    capture.clear();
    PrintStepControlReport(system_.get());
    EXPECT_EQ(capture.all(stdout),
              "\nState  1 controlled step    12 times\n\n"
              "State  2 controlled step     0 times\n\n"
              "State  3 controlled step 12345 times\n\n");
}

// A title line that holds a NUL byte is refused, naming the file and line: its state has no
// title, and every other state keeps its own (cut at the NUL, the line was taken for a long one
// whose rest is skipped, so the next title was lost and every later one moved up a state).
TEST_F(PerfLogTest, ATitleLineHoldingANulByteIsRefused)
{
    const std::string path = (dir_ / "m_.state").string();
    // The length 39 is given so the embedded NUL is written: 8 bytes up to and including it, 5 for
    // "junk\n", and 13 for each later line.
    std::ofstream(path, std::ios::binary) << std::string("decay x\0junk\noscillator p\noscillator q\n", 39);
    const std::string refusal =
        "Line 1 of file '" + path + "' holds a NUL byte (character code 0), which no line of a text file may hold.\n";
    {
        ScopedCapture capture;
        PrintStepControlReport(system_.get());
        EXPECT_EQ(capture.all(stdout),
                  "\nState  1 controlled step     0 times\n\n"
                  "State  2 controlled step     0 times\n    oscillator p\n"
                  "State  3 controlled step     0 times\n    oscillator q\n");
        EXPECT_EQ(capture.all(stderr), refusal);
    }
    // Each call reads the file again, so the refusal is printed once per call.
    for (int state : {1, 2, 3}) {
        ScopedCapture capture;
        PrintStateTitle(stdout, state);
        EXPECT_EQ(capture.all(stdout), state == 1 ? "" : state == 2 ? " oscillator p\n" : " oscillator q\n");
        EXPECT_EQ(capture.all(stderr), refusal);
    }
}

TEST_F(PerfLogTest, RunStatisticsWithoutAVariableStepIntegrator)
{
    // With adamsSteps[0] at -1 the report leaves out the Adams lines and the step-size lines and
    // counts zero BDF and zero successful steps.
    RunStatistics* r = system_->statistics;
    r->functionEvaluations = 1234;
    r->jacobianEvaluations = 5;
    r->adamsSteps[0] = -1;
    ScopedCapture capture;
    PrintRunStatistics(system_.get());
    EXPECT_EQ(capture.all(stdout),
              "\n\n----------------------- Run statistics -----------------------\n"
              "\nNumber of function evaluations  1234\n"
              "Number of Jacobian evaluations  5\n\n"
              "Total number of BDF steps is  0\n\n"
              "Total number of successful steps   0\n"
              "Discontinuities processed          0\n"
              "\n\n--------------------------------------------------------------\n");
}

TEST_F(PerfLogTest, RunStatisticsOfAVariableStepRun)
{
    // The log is opened with discontinuity logging on, so the statistics printout is also where
    // the log is closed, as the checks after it show.
    std::ofstream(dir_ / "m_.state") << "x1\nx2\nx3\n";
    DISCLOG_SetParam(1);
    OpenPerfLog(system_.get(), 0.0, 1.0);
    RunStatistics* r = system_->statistics;
    r->functionEvaluations = 300;
    r->jacobianEvaluations = 12;
    // Index i is printed as order i + 1: 10, 7 and 1 at indices 0, 2 and 11 give orders 1, 3 and
    // 12 and a total of 18; with 20 BDF steps of order 2 that makes 38 successful steps.
    r->adamsSteps[0] = 10;
    r->adamsSteps[2] = 7;
    r->adamsSteps[11] = 1;
    r->bdfSteps[1] = 20;
    r->discontinuities = 2;
    r->maximumStep = 0.25;
    r->minimumStep = 1e-5;
    system_->stepControlCounts[1] = 4;
    SetEvalTime(1.0);
    // This entry and state 2's count of 4, both at 1.0 s, become the DISC and SC lines written
    // before the closing tag.
    AddDiscLogEntry(0, "RIN00", 1);
    ScopedCapture capture;
    PrintRunStatistics(system_.get());
    EXPECT_EQ(capture.all(stdout),
              "\n\n----------------------- Run statistics -----------------------\n"
              "\nNumber of function evaluations  300\n"
              "Number of Jacobian evaluations  12\n\n"
              "Number of Adams steps order 1  10\n"
              "Number of Adams steps order 3  7\n"
              "Number of Adams steps order 12  1\n"
              "Total number of Adams steps is 18\n\n"
              "Number of BDF steps order 2   20\n"
              "Total number of BDF steps is  20\n\n"
              "Total number of successful steps   38\n"
              "Maximum integration step used      0.25\n"
              "Minimum integration step used      1e-05\n"
              "Discontinuities processed          2\n"
              "\n"
              "State  1 controlled step     0 times\n    x1\n"
              "State  2 controlled step     4 times\n    x2\n"
              "State  3 controlled step     0 times\n    x3\n"
              "\n\n--------------------------------------------------------------\n");
    EXPECT_EQ(system_->performanceLog, nullptr);
    std::string log = ReadFileText(dir_ / "m_.zyrperf");
    EXPECT_NE(log.find("\nSC;000001.00000000000000e+00;2,4 \nDISC;000001.00000000000000e+00;RIN00-1,1 \n</zyrperf>\n"),
              std::string::npos)
        << log;
}

}  // namespace
