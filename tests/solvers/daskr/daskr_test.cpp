// DASKR's direct method on the test-set problems, checked against their published reference
// solutions, and the heat equation against its closed-form semi-discrete solution.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/solvers/daskr/daskr_harness.h"

namespace zyr::test {
namespace {

struct ScdCase {
    dae::Problem (*make)();
    double minScd;
    std::vector<double> atol;  // empty: 1e-8
};

// Output times at every decade from first to last (Robertson's long interval).
std::vector<double> Decades(double first, double last)
{
    std::vector<double> out;
    for (double t = first; t < last; t *= 10.0) out.push_back(t);
    out.push_back(last);
    return out;
}

TEST(DaskrDirect, ReachesTheReferenceSolutionsOfTheTestSet)
{
    const ScdCase cases[] = {
        {dae::Chemakzo, 6.0, {}}, {dae::Robertson, 5.0, {1e-14, 1e-20, 1e-8}}, {dae::Transamp, 4.0, {}}};
    for (const ScdCase& cs : cases) {
        dae::Problem p = cs.make();
        DaskrHarness h(p.n, PlainResidual(p.residual));
        h.SetTolerances(1e-8, 1e-8);
        if (!cs.atol.empty()) h.atol = cs.atol;
        h.info[1] = 1;
        std::vector<double> y = p.y0, yp = p.yp0;
        const int id = h.Run(y, yp, p.t0, p.tend > 1e3 ? Decades(1e-6, p.tend) : std::vector<double>{p.tend});
        ASSERT_GT(id, 0) << p.name;
        const double scd = dae::Scd(y, p.reference);
        RecordProperty(std::string("scd_") + p.name, std::to_string(scd));
        std::printf("%s: scd %.2f, %d steps, %d residuals, %d matrices, %d etf, %d ncf, %d nni\n", p.name, scd,
                    h.Steps(), h.iwork[11], h.iwork[12], h.iwork[13], h.iwork[14], h.iwork[18]);
        EXPECT_GE(scd, cs.minScd) << p.name;
        EXPECT_EQ(h.TotalSteps(), h.Steps()) << p.name;
    }
}

TEST(DaskrDirect, BandedMatrixAgreesWithTheExactHeatSolution)
{
    dae::Problem p = dae::Heat(20, 0.1);
    for (Method m : {Method::kDense, Method::kBanded}) {
        dae::HeatPoints() = 20;
        DaskrHarness h(p.n, PlainResidual(p.residual), m, 1, 1);
        h.SetTolerances(1e-8, 1e-10);
        std::vector<double> y = p.y0, yp = p.yp0;
        ASSERT_GT(h.Run(y, yp, 0.0, {p.tend}), 0);
        for (int i = 0; i < p.n; ++i) EXPECT_NEAR(y[i], p.reference[i], 1e-6) << i;
    }
}

}  // namespace
}  // namespace zyr::test
