// The results operations reached through a system's callback slots: header and records with
// progress lines, output after a step, and the slave buffer with its flush and discard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "run/results_file.h"
#include "run/sim_options.h"
#include "run/system_parts.h"
#include "tests/support/capture_sink.h"
#include "tests/support/results_reader.h"
#include "tests/support/temp_dir.h"

namespace {

int g_evaluations = 0;
int g_reportAt = -1;  // evaluation number that reports a discontinuity

int Evaluate(ZYRSystem* s, double t, double*, double* ydot, void*, int* flag)
{
    ++g_evaluations;
    EXPECT_EQ(isprintevaluation(), 1);
    for (int i = 0; i < s->workingCount; ++i) s->WorkingArea[i] = t + i;
    ydot[0] = 0;
    if (g_evaluations == g_reportAt) *flag = 3;
    return 0;
}

class Slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_.clear();
        zyr::runtime::InstallSystemParts();
        s_ = InstantiateSystem(1, 3, 1, 0);
        ASSERT_NE(s_, nullptr);
        SetCurrentSystem(s_);
        s_->modelEvaluate = Evaluate;
        ASSERT_TRUE(temp_.ok());
        dir_ = temp_.path();
        SetInputDir(s_, dir_.c_str());
        SetOutputDir(s_, dir_.c_str());
        SetSystemName(s_, "m", nullptr);
        BuildFileNames(s_);
        SetRunType(ZYR_RUN_DYNAMIC);
        g_evaluations = 0;
        g_reportAt = -1;
        capture_.clear();
    }
    void TearDown() override
    {
        SetCurrentSystem(s_);
        FreeStandaloneSystem(s_);
        SetCurrentSystem(nullptr);
    }
    zyr::test::ResultsContent Read() { return zyr::test::ReadResultsFile(dir_ + "/m.results", 3); }

    zyr::test::ScopedCapture capture_;
    ZYRSystem* s_ = nullptr;
    zyr::test::TempDir temp_{"road_slots"};
    std::string dir_;
};

TEST_F(Slots, HeaderRecordsAndProgressLines)
{
    double t0 = 0;
    EXPECT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
    for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = 10 + i;
    s_->options->monitorMode = 0;
    s_->resultsOutput(s_, 0.5);
    EXPECT_EQ(capture_.all(stdout), "Time = 0.5\n");
    s_->options->monitorMode = 2;  // quiet
    s_->resultsOutput(s_, 1.5);
    EXPECT_EQ(capture_.all(stdout), "Time = 0.5\n");
    EXPECT_EQ(s_->results->lastOutputTime, 1.5);
    s_->closeResults(s_);
    s_->resultsOutput(s_, 2.5);  // closed: nothing more is written
    const zyr::test::ResultsContent r = Read();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[1], (std::vector<double>{1.5, 10, 11, 12}));
}

// An error from closing the results file is said, naming the file and the cause, and the close
// reports it; the descriptor is given up all the same. (Here the descriptor was closed behind the
// stream's back, so closing it fails as it would after a write the disk lost.)
TEST_F(Slots, CloseThatFailsIsReported)
{
    double t0 = 0;
    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
    s_->options->monitorMode = 2;
    s_->resultsOutput(s_, 0.5);
    ASSERT_GE(s_->results->file, 0);
    ASSERT_EQ(close(s_->results->file), 0);
    capture_.clear();
    EXPECT_EQ(s_->closeResults(s_), 1);
    EXPECT_EQ(capture_.all(stderr), "Cannot close the results file `" + std::string(GetResultsFileName()) +
                                        "': Bad file descriptor; its last records may be lost\n");
    EXPECT_EQ(s_->results->file, -1);
    // Closed: a second close has nothing to report.
    capture_.clear();
    EXPECT_EQ(s_->closeResults(s_), 0);
    EXPECT_EQ(capture_.all(stderr), "");
}

TEST_F(Slots, OutputAfterStepWritesUnlessANewDiscontinuity)
{
    double t0 = 0;
    s_->resultsHeader(s_, &t0, s_->states);
    s_->options->monitorMode = 2;
    double y[1] = {0}, yp[1] = {0};
    int flag = 2;
    s_->outputAfterStep(s_, 1.0, y, yp, &flag);
    EXPECT_EQ(isprintevaluation(), 0);
    EXPECT_EQ(s_->lastOutputTime, 1.0);
    g_reportAt = 2;
    s_->outputAfterStep(s_, 2.0, y, yp, &flag);
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(s_->lastOutputTime, 1.0);
    const zyr::test::ResultsContent r = Read();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0], (std::vector<double>{1.0, 1.0, 2.0, 3.0}));
}

TEST_F(Slots, SlaveBufferFlushAndDiscard)
{
    std::ofstream(dir_ + "/m.ssf") << "1\n0\n1\n";
    double t0 = 0;
    s_->resultsHeader(s_, &t0, s_->states);
    // Enough records to grow the buffer beyond its first 10 n + 10 doubles.
    for (int j = 0; j < 14; ++j) {
        for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = j * 10 + i;
        s_->slaveResultsOutput(s_, j);
    }
    EXPECT_GT(s_->results->slaveCapacity, 40);
    s_->slaveResultsFlush(s_);
    for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = 900 + i;
    s_->slaveResultsOutput(s_, 99);
    DiscardSlaveResults(s_);  // the record since the flush is dropped
    EXPECT_EQ(s_->results->recordCount, 14);
    s_->slaveResultsFlush(s_);
    const zyr::test::ResultsContent r = Read();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 14u);
    EXPECT_EQ(r.records[13], (std::vector<double>{13, 130, 132}));
    EXPECT_EQ(r.trailing, (std::vector<double>{13, 130, 131, 132}));
}

// The slave buffer starts with 10 n + 10 doubles and grows by as much once the used length + n
// reaches its capacity. Here n = 3, so 40 doubles: without a selection a record takes 4 of them,
// and ten records fill the buffer exactly (used length 36 + 3 < 40 before the tenth); the
// eleventh (used length 40) grows it to 80. With a selection of 2 the records take 3 doubles and
// the trailing full record 4 more, used length 3 j + 4 after j records: 3 j + 7 reaches 40 first
// for j = 11, so the twelfth record grows the buffer.
TEST_F(Slots, SlaveBufferGrowsWhenTheUsedLengthPlusNReachesTheCapacity)
{
    struct Case {
        const char* selection;  // .ssf text, or null for all variables
        int lastRecordInFirstBuffer;
    };
    const Case cases[] = {{nullptr, 10}, {"1\n0\n1\n", 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection ? "selection" : "all variables");
        std::remove((dir_ + "/m.ssf").c_str());
        if (c.selection) std::ofstream(dir_ + "/m.ssf") << c.selection;
        FreeResultsStream(s_->results);
        s_->results = nullptr;
        double t0 = 0;
        ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
        ASSERT_EQ(s_->results->slaveCapacity, 40);
        for (int j = 1; j <= c.lastRecordInFirstBuffer + 1; ++j) {
            for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = j * 10 + i;
            s_->slaveResultsOutput(s_, j);
            EXPECT_EQ(s_->results->slaveCapacity, j <= c.lastRecordInFirstBuffer ? 40 : 80) << "record " << j;
        }
        s_->slaveResultsFlush(s_);
        const zyr::test::ResultsContent r = Read();
        ASSERT_TRUE(r.ok) << r.problem;
        ASSERT_EQ(r.records.size(), static_cast<size_t>(c.lastRecordInFirstBuffer + 1));
        const double last = c.lastRecordInFirstBuffer + 1;
        if (c.selection)
            EXPECT_EQ(r.records.back(), (std::vector<double>{last, last * 10, last * 10 + 2}));
        else
            EXPECT_EQ(r.records.back(), (std::vector<double>{last, last * 10, last * 10 + 1, last * 10 + 2}));
        s_->closeResults(s_);
    }
}

// Records collected while the results file is closed cannot be flushed: the flush fails as a
// short write does and stops the run, and the records are not counted as written.
TEST_F(Slots, FlushIntoAClosedFileStopsTheRun)
{
    double t0 = 0;
    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
    s_->slaveResultsOutput(s_, 1.0);
    s_->slaveResultsOutput(s_, 2.0);
    ResultsStream* r = s_->results;
    ASSERT_EQ(close(r->file), 0);
    r->file = -1;
    capture_.clear();
    int status = -1;
    try {
        s_->slaveResultsFlush(s_);
    } catch (const zyr::runtime::SimulationExit& stop) {
        status = stop.status();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(capture_.all(stderr),
              "Cannot write to file `" + std::string(GetResultsFileName()) + "': Bad file descriptor\n");
    EXPECT_EQ(r->recordCount, 2);
    EXPECT_EQ(r->flushedRecordCount, 0);
    EXPECT_EQ(r->doublesWritten, 0);
    EXPECT_EQ(r->slaveWritePosition, 8);
}

TEST_F(Slots, SlaveModeBuffersUntilAnUpdateOrTheClose)
{
    double t0 = 0;
    s_->resultsHeader(s_, &t0, s_->states);
    s_->options->monitorMode = 2;
    SetSlaveMode(1);
    double y[1] = {0}, yp[1] = {0};
    int flag = 2;
    for (int j = 1; j <= 3; ++j) s_->outputAfterStep(s_, j, y, yp, &flag);
    EXPECT_EQ(s_->results->recordCount, 3);
    EXPECT_EQ(s_->results->flushedRecordCount, 0);  // collected, not yet written
    s_->slaveResultsFlush(s_);                      // an update request
    s_->outputAfterStep(s_, 4, y, yp, &flag);
    s_->closeResults(s_);  // the record after the last update is not lost
    SetSlaveMode(0);
    const zyr::test::ResultsContent r = Read();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 4u);
    // The print evaluation sets variable i to t + i.
    EXPECT_EQ(r.records[1], (std::vector<double>{2, 2, 3, 4}));
    EXPECT_EQ(r.records[3], (std::vector<double>{4, 4, 5, 6}));
}

// A new run opened on the same stream forgets the records that the last run collected and never
// flushed: the new file holds the new run's records only, and its header counts them.
TEST_F(Slots, ANewRunForgetsTheRecordsTheLastOneNeverFlushed)
{
    double t0 = 0;
    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
    s_->options->monitorMode = 2;
    SetSlaveMode(1);
    double y[1] = {0}, yp[1] = {0};
    int flag = 2;
    for (int j = 1; j <= 3; ++j) s_->outputAfterStep(s_, j, y, yp, &flag);
    ASSERT_EQ(s_->results->flushedRecordCount, 0);  // collected, not written
    t0 = 0;
    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);  // the next run, without a close
    EXPECT_EQ(s_->results->slaveWritePosition, 0);
    EXPECT_EQ(s_->results->slaveUsedLength, 0);
    EXPECT_EQ(s_->results->flushedRecordCount, 0);
    s_->outputAfterStep(s_, 10, y, yp, &flag);
    s_->slaveResultsFlush(s_);
    SetSlaveMode(0);
    const zyr::test::ResultsContent r = Read();
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0], (std::vector<double>{10, 10, 11, 12}));
}

// A continuation run whose old results file lost the end of its last record stops with a
// message that names the file, and the file keeps every byte: read as a missing file, it would be
// recreated empty. With and without a selection of saved variables.
TEST_F(Slots, AContinuationOfAFileCutInsideItsLastRecordStopsAndKeepsTheFile)
{
    for (const char* selection : {"1\n0\n1\n", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(selection ? "selection" : "all variables");
        std::remove((dir_ + "/m.ssf").c_str());
        if (selection) std::ofstream(dir_ + "/m.ssf") << selection;
        FreeResultsStream(s_->results);
        s_->results = nullptr;
        SetRunType(ZYR_RUN_DYNAMIC);
        double t0 = 0;
        ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = j * 10 + i;
            s_->resultsOutput(s_, j);
        }
        s_->closeResults(s_);
        const std::string path = dir_ + "/m.results";
        const auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, size - 8);
        SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION);
        capture_.clear();
        t0 = 0;
        EXPECT_THROW(s_->resultsHeader(s_, &t0, s_->states), zyr::runtime::SimulationExit);
        EXPECT_NE(capture_.all(stderr).find("The results file " + std::string(GetResultsFileName()) +
                                            " ends before its last record"),
                  std::string::npos)
            << capture_.all(stderr);
        EXPECT_EQ(std::filesystem::file_size(path), size - 8);
    }
}

// A slave's continuation run goes on from the old records: what it discards (the records since
// its last flush) leaves the old ones and the flushed new ones counted, and the header of the
// closed file counts every record in it. Every number of old, flushed and discarded records,
// with and without a selection of saved variables.
TEST_F(Slots, ASlaveContinuationDiscardsBackToTheRecordsInTheFile)
{
    s_->options->monitorMode = 2;
    for (const char* selection : {"1\n0\n1\n", static_cast<const char*>(nullptr)}) {
        for (int old : {1, 3, 6}) {
            for (int flushed : {0, 1, 2}) {
                for (int discarded : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << (selection ? "selection" : "all variables") << ", " << old
                                                    << " old, " << flushed << " flushed, " << discarded << " discarded");
                    std::remove((dir_ + "/m.ssf").c_str());
                    if (selection) std::ofstream(dir_ + "/m.ssf") << selection;
                    FreeResultsStream(s_->results);
                    s_->results = nullptr;
                    SetSlaveMode(0);
                    SetRunType(ZYR_RUN_DYNAMIC);
                    double t0 = 0;
                    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
                    for (int j = 0; j < old; ++j) s_->resultsOutput(s_, j);
                    s_->closeResults(s_);

                    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION);
                    SetSlaveMode(1);
                    ASSERT_EQ(s_->resultsHeader(s_, &t0, s_->states), 0);
                    ASSERT_EQ(t0, old - 1.0);
                    for (int j = 0; j < flushed; ++j) s_->slaveResultsOutput(s_, old + j);
                    if (flushed > 0) s_->slaveResultsFlush(s_);
                    for (int j = 0; j < discarded; ++j) s_->slaveResultsOutput(s_, 100 + j);
                    DiscardSlaveResults(s_);
                    EXPECT_EQ(s_->results->recordCount, old + flushed);
                    s_->closeResults(s_);
                    SetSlaveMode(0);
                    const zyr::test::ResultsContent r = Read();
                    ASSERT_TRUE(r.ok) << r.problem;
                    ASSERT_EQ(r.records.size(), static_cast<size_t>(old + flushed));
                    for (int j = 0; j < old + flushed; ++j) EXPECT_EQ(r.records[j][0], j);
                }
            }
        }
    }
}

TEST_F(Slots, UseOfOldFinalValues)
{
    double t0 = 0;
    s_->resultsHeader(s_, &t0, s_->states);
    for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = 5 + i;
    s_->resultsOutput(s_, 4.0);
    s_->closeResults(s_);
    for (int i = 0; i < 3; ++i) s_->WorkingArea[i] = 0;
    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_USE_FINAL_VALUES);
    t0 = 0;
    s_->resultsHeader(s_, &t0, s_->states);
    EXPECT_EQ(s_->WorkingArea[2], 7.0);
    EXPECT_EQ(t0, 0.0);
    EXPECT_EQ(isusefinval(), 1);
    // A new file was started.
    EXPECT_EQ(Read().records.size(), 0u);
    std::remove((dir_ + "/m.results").c_str());
    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_USE_FINAL_VALUES);
    s_->resultsHeader(s_, &t0, s_->states);
    EXPECT_EQ(isusefinval(), 0);  // no old file: the flag is cleared
}

}  // namespace
