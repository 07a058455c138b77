// The co-simulation host end to end on the road model: the variable-step and fixed-step runs to
// the stop time with their CSV and run statistics, and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/interfaces/instance/support/road_fixture.h"
#include "tests/support/spawn.h"
#include "tests/support/text_files.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::Spawn;

TEST(CosimApp, RunsTheModelToTheStopTimeWithEachSolver)
{
    struct Case {
        std::vector<std::string> solver;
        double tolerance;
    };
    const Case cases[] = {
        {{"--solver", "lsoda", "--tolerance", "1e-8"}, 1e-6},
        {{"--solver", "rk", "--order", "4", "--fixed-step", "0.01"}, 1e-6},
        {{"--solver", "ab", "--order", "2", "--fixed-step", "0.001"}, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver[1]);
        road::WorkDir dir;
        std::vector<std::string> args = {"--workdir", dir.path(), "--stop-time",      "1", "--comm-step", "0.1",
                                         "--stats",   "--output", dir.file("out.csv")};
        args.insert(args.end(), c.solver.begin(), c.solver.end());
        const auto run = Spawn(ZYR_COSIM_APP, args, dir.path(), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Run statistics"), std::string::npos);
        if (c.solver[1] == "lsoda") {
            EXPECT_NE(run.out.find("Number of Adams steps order"), std::string::npos);
        }
        std::string header;
        const auto rows = zyr::test::ReadCsv(zyr::test::ReadFileText(dir.file("out.csv")), &header);
        EXPECT_EQ(header, "time,y0,switch");
        ASSERT_EQ(rows.size(), 11u);
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(rows[k][0], 0.1 * static_cast<double>(k), 1e-12);
            EXPECT_NEAR(rows[k][1], 2 * std::exp(-rows[k][0]), c.tolerance) << rows[k][0];
        }
    }
}

TEST(CosimApp, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {{"--solver", "euler"}, {"--comm-step", "0"},
                                                         {"--order", "7"},      {"--input", "nothing=1"},
                                                         {"--stop-time"},       {"--tolerance", "nan"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        road::WorkDir dir;
        std::vector<std::string> all = {"--workdir", dir.path()};
        all.insert(all.end(), args.begin(), args.end());
        const auto run = Spawn(ZYR_COSIM_APP, all, dir.path(), dir.path());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
