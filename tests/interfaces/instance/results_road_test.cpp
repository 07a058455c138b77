// Results files written through the road (initialise, outputs at start, fixed-step integration
// to print times, terminate), read back by the independent reader, with and without a
// selection file and across a continuation run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "run/fixed_step.h"
#include "run/sim_options.h"
#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/results_reader.h"

namespace {

namespace road = zyr::test::road;

// Runs one co-simulation lifecycle from the run files in dir up to tout.
void RunTo(const road::WorkDir& dir, double tout)
{
    zyr::test::ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 1), 0);
    ASSERT_EQ(ZYRInitialize(s), 0);
    double in[2] = {0, 0}, out[2] = {};
    ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
    const SImOptions* o = s->options;
    FixedStepIntegrate(s, s->unknowns, s->currentTime, tout, o->printInterval, s->states, s->explicitSolverWork,
                       o->adamsBashforth, o->fixedStepOrder, o->fixedStep);
    ASSERT_EQ(ZYRTerminate(s), 0);
    ASSERT_EQ(ZYRFree(&s), 0);
    EXPECT_EQ(capture.all(stderr), "");
    EXPECT_EQ(capture.all(stdout).find("Time ="), std::string::npos);  // the co-simulation set-up is quiet
}

// The closed-form solution of the road model with u0 = 0: x = e^-t, p = cos wt, q = -sin wt;
// fourth-order steps of 0.01 keep within 2e-6 of it up to t = 1.
double Exact(int slot, double t)
{
    const double w = 6.283185307179586;
    switch (slot) {
    case road::kX: return std::exp(-t);
    case road::kP: return std::cos(w * t);
    case road::kQ: return -std::sin(w * t);
    case road::kY0: return 2 * std::exp(-t);  // x c
    case road::kC: return 2.0;
    default: return NAN;
    }
}

void CheckRecords(const zyr::test::ResultsContent& r, const std::vector<double>& times, const std::vector<int>& slots)
{
    ASSERT_TRUE(r.ok) << r.problem;
    ASSERT_EQ(r.records.size(), times.size());
    for (size_t j = 0; j < times.size(); ++j) {
        EXPECT_NEAR(r.records[j][0], times[j], 1e-12) << j;
        for (size_t v = 0; v < slots.size(); ++v) {
            const double expected = Exact(slots[v], times[j]);
            if (std::isnan(expected)) continue;
            EXPECT_NEAR(r.records[j][v + 1], expected, 2e-6) << "record " << j << " slot " << slots[v];
        }
    }
}

struct Layout {
    const char* name;
    const char* ssf;         // null: all variables
    std::vector<int> slots;  // saved slots in order
};

TEST(ResultsRoad, WrittenByTheRoadAndContinued)
{
    std::vector<int> all;
    for (int i = 0; i < road::kSlots; ++i) all.push_back(i);
    const Layout layouts[] = {
        {"all variables", nullptr, all},
        {"selection", "1\n1\n0\n0\n0\n0\n0\n0\n0\n1\n0\n0\n", {road::kX, road::kP, road::kY0}},
        {"selection file longer than the working area",
         "1\n0\n0\n0\n0\n0\n0\n1\n0\n0\n0\n0\n1\n1\n1\n",
         {road::kX, road::kC}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        road::WorkDir dir;
        if (layout.ssf) dir.write("road_model_.ssf", layout.ssf);
        RunTo(dir, 0.5);
        const std::string path = dir.file("road_model_.results");
        zyr::test::ResultsContent r = zyr::test::ReadResultsFile(path, road::kSlots);
        // Outputs at start and the driver's own start record, then every print interval.
        CheckRecords(r, {0.0, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5}, layout.slots);
        if (layout.ssf) {
            std::vector<int32_t> indices(layout.slots.begin(), layout.slots.end());
            EXPECT_EQ(r.header, -static_cast<int>(layout.slots.size()));
            EXPECT_EQ(r.indices, indices);
            ASSERT_EQ(r.trailing.size(), static_cast<size_t>(road::kSlots + 1));
            EXPECT_NEAR(r.trailing[0], 0.5, 1e-12);
            EXPECT_NEAR(r.trailing[1 + road::kQ], Exact(road::kQ, 0.5), 2e-6);
        } else {
            EXPECT_EQ(r.header, road::kSlots);
        }

        // A continuation run starts from the last record and appends to the same file.
        dir.replaceLine("road_model_.sim", 1, "0 2 0 0 105 0 0 0 0 0");
        RunTo(dir, 1.0);
        r = zyr::test::ReadResultsFile(path, road::kSlots);
        CheckRecords(r, {0.0, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, layout.slots);
        // The continuation starts exactly from the state the first run saved last.
        ASSERT_EQ(r.records.size(), 13u);
        for (size_t v = 0; v < layout.slots.size(); ++v) EXPECT_EQ(r.records[7][v + 1], r.records[6][v + 1]) << v;
    }
}

TEST(ResultsRoad, ContinuationWithoutAnOldFileStartsFresh)
{
    road::WorkDir dir;
    dir.replaceLine("road_model_.sim", 1, "0 2 0 0 105 0 0 0 0 0");
    RunTo(dir, 0.2);
    const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
    std::vector<int> all;
    for (int i = 0; i < road::kSlots; ++i) all.push_back(i);
    // The run is no continuation any more: the driver writes its start record too.
    CheckRecords(r, {0.0, 0.0, 0.1, 0.2}, all);
}

TEST(ResultsRoad, ChangedSelectionRefusesTheContinuation)
{
    road::WorkDir dir;
    RunTo(dir, 0.2);
    dir.write("road_model_.ssf", "1\n");
    dir.replaceLine("road_model_.sim", 1, "0 2 0 0 105 0 0 0 0 0");
    zyr::test::ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 1), 0);
    EXPECT_EQ(ZYRInitialize(s), ZYR_TRAPPED);
    EXPECT_EQ(ZYRGetState(s), ZYR_STATE_ERROR);
    EXPECT_NE(
        capture.all(stderr).find("\nNumber of variables to be saved has changed,\ncannot perform continuation run.\n"),
        std::string::npos);
    ASSERT_EQ(ZYRTerminate(s), 0);
    ASSERT_EQ(ZYRFree(&s), 0);
    // The old file is untouched.
    const zyr::test::ResultsContent r = zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(r.records.size(), 4u);
}

TEST(ResultsRoad, ResultsOffWritesNoFile)
{
    road::WorkDir dir;
    zyr::test::ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 1), 0);
    ASSERT_EQ(ZYRSetResultsOutput(s, 0), 0);
    ASSERT_EQ(ZYRInitialize(s), 0);
    double in[2] = {0, 0}, out[2] = {};
    ASSERT_EQ(ZYROutputsAtStart(s, in, out), 0);
    ASSERT_EQ(ZYRTerminate(s), 0);
    ASSERT_EQ(ZYRFree(&s), 0);
    EXPECT_FALSE(zyr::test::ReadResultsFile(dir.file("road_model_.results"), road::kSlots).ok);
}

}  // namespace
