// The LSODA integrator on the stiff problems of the Test Set (one call to the end time), on a
// heat equation with closed-form solution (dense against sparse), and on the edge cases of its
// driver and step.
#include "solvers/lsoda/lsoda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/solvers/lsoda/lsoda_harness.h"
#include "tests/solvers/lsoda/stiff_problems.h"

namespace {

using zyr::test::LsodaHarness;

struct OdepackFigures {
    long steps, evaluations, jacobians;
    double error;
};

std::map<std::string, OdepackFigures> ReadOdepack()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/odepack_stiff.txt");
    std::map<std::string, OdepackFigures> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string name, tol;
        OdepackFigures f{};
        s >> name >> tol >> f.steps >> f.evaluations >> f.jacobians >> f.error;
        out[name + " " + tol] = f;
    }
    return out;
}

TEST(Lsoda, StiffTestSetProblemsReachTheirReferenceSolutions)
{
    const auto odepack = ReadOdepack();
    ASSERT_EQ(odepack.size(), 8u);
    struct Tolerance {
        double tol;
        const char* key;
        double bound;
    };
    for (const Tolerance tol : {Tolerance{1e-6, "1e-06", 5e-5}, Tolerance{1e-8, "1e-08", 1e-6}}) {
        for (const auto& problem : zyr::test::StiffProblems()) {
            SCOPED_TRACE(problem.name + " " + tol.key);
            auto rhs = problem.rhs;
            LsodaHarness h(problem.n, [rhs](double t, const double* y, double* f, int*) { rhs(t, y, f); });
            h.SetTolerances(tol.tol, problem.relative ? 1e-16 : tol.tol);
            std::vector<double> y = problem.y0;
            const int istate = h.Run(y, 0.0, problem.tend, problem.tend);
            ASSERT_EQ(istate, 2);
            EXPECT_EQ(h.calls, 1);
            const double error = zyr::test::LargestRelativeError(y, problem.reference);
            EXPECT_LT(error, tol.bound);
            // The work stays of the published integrator's order (its figures counted without the
            // check evaluation of every accepted step).
            const auto& ref = odepack.at(problem.name + " " + tol.key);
            EXPECT_LT(h.Steps(), 2 * ref.steps);
            EXPECT_GT(h.BdfSteps(), 0);
            EXPECT_EQ(h.AdamsSteps() + h.BdfSteps(), h.Steps());
        }
    }
}

}  // namespace
