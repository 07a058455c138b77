// A run directory whose analysis file lists one time, for the drivers that write a Jacobian file
// when a run starts at a listed time. The file asks for every state, no controls and no
// observers; the directory is removed with the object.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linear_analysis/la_listed_times.h"
#include "core/file_names.h"
#include "core/zyr_system.h"
#include "tests/support/temp_dir.h"

namespace zyr::test {

class ListedAnalysis {
public:
    ListedAnalysis(ZYRSystem* system, double t, int states, int variables)
    {
        SetInputDir(system, dir_.path().c_str());
        SetOutputDir(system, dir_.path().c_str());
        SetSystemName(system, "m_", nullptr);
        BuildFileNames(system);
        const auto la = dir_ / "m_.la";
        std::ofstream(la) << "1\n" << t << "\n0 fixed states 0\n0\n0\n";
        ReadLAFile(la.c_str(), states, variables, t);
    }
    ListedAnalysis(const ListedAnalysis&) = delete;
    ListedAnalysis& operator=(const ListedAnalysis&) = delete;

    // The lines of the numbered Jacobian file; empty when it was not written.
    std::vector<std::string> JacobianLines(int number) const
    {
        std::ifstream in(dir_ / ("m_.jac" + std::to_string(number)));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Checks the file written for y0' = -r y0, y1 = 2 y0 at time t: two free states, no controls
    // or observers, and the reduced model y' = [[-r, 0], [-2 r, 0]] y of index 1 (y1' = 2 y0').
    void ExpectReducedPair(int number, double r, double t) const
    {
        const auto lines = JacobianLines(number);
        ASSERT_GE(lines.size(), 4u);
        const std::vector<std::vector<double>> expected = {{2, 0, 0, t}, {-r, 0}, {-2 * r, 0}};
        for (size_t i = 0; i < expected.size(); ++i) {
            std::istringstream in(lines[i]);
            std::vector<double> got;
            for (double x; in >> x;) got.push_back(x);
            ASSERT_EQ(got.size(), expected[i].size()) << lines[i];
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[i][k], 1e-6) << lines[i];
        }
        EXPECT_EQ(lines[3], "Index of nilpotency is 1");
    }

private:
    TempDir dir_{"zyr_listed"};
};

}  // namespace zyr::test
