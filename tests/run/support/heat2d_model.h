// The 2-D heat equation with an algebraic boundary (the DASKR tests' problem, 100 unknowns) as
// the model of a system record, for the DAE run drivers: its residual, a column residual that
// counts the calls made later than a tenth of the run (the consistent start evaluates at the
// start time and a thousandth of the run after it), and an output callback. ExpectRoadsAgree
// runs a driver by both roads and checks them against each other and the closed form.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/sim_options.h"
#include "tests/solvers/support/dae_problems.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

class Heat2dModel {
public:
    explicit Heat2dModel(double tend, double tolerance)
        : problem(dae::Heat2d(tend)), late_(0.1 * tend), system_(problem.n, 4, 0)
    {
        Current() = this;
        ZYRSystem* s = system_.get();
        s->WorkingArea = work_.data();
        s->residual = Residual;
        s->residualColumn = Column;
        s->outputAfterStep = Output;
        SImOptions* o = s->options;
        o->startTime = 0.0;
        o->finalTime = tend;
        o->printInterval = tend / 2.0;
        o->maximumStep = tend;
        o->tolerance = tolerance;
        o->errorType = 0;
        o->monitorMode = 2;
        SetRunType(ZYR_RUNTYPE_DYNAMIC);
        y = problem.y0;
        yp = problem.yp0;
    }
    ~Heat2dModel() { Current() = nullptr; }
    Heat2dModel(const Heat2dModel&) = delete;
    Heat2dModel& operator=(const Heat2dModel&) = delete;

    ZYRSystem* get() const { return system_.get(); }

    dae::Problem problem;
    std::vector<double> y, yp;
    long lateColumns = 0;  // column residuals evaluated later than a tenth of the run
    int outputs = 0;

private:
    static Heat2dModel*& Current()
    {
        static Heat2dModel* model = nullptr;
        return model;
    }
    static int Residual(ZYRSystem* s, double t, double* u, double* up, double* d, int*)
    {
        s->firstCall = 0;
        dae::Heat2dResidual(t, u, up, d);
        return 0;
    }
    static int Column(ZYRSystem*, double t, double* u, double* up, double* column, int)
    {
        if (t > Current()->late_) ++Current()->lateColumns;
        dae::Heat2dResidual(t, u, up, column);
        return 0;
    }
    static int Output(ZYRSystem* s, double t, double*, double*, int*)
    {
        ++Current()->outputs;
        s->lastOutputTime = t;
        return 0;
    }

    double late_;
    std::vector<double> work_ = std::vector<double>(4, 0.0);  // outlives the system
    CurrentSystem system_;
};

// Runs the heat equation to tend with the given tolerance by the direct road and by the
// iterative road of a driver (run: the driver's call on the model, its result). The iterative
// road runs DASKR's Krylov method with the incomplete-LU preconditioner: past the consistent start
// it forms no iteration matrix from column residuals (the direct road does). Both roads meet the
// semi-discrete solution and each other within five times the tolerance.
inline void ExpectRoadsAgree(double tend, double tolerance, const std::function<int(Heat2dModel&)>& run)
{
    std::vector<double> answer[2];
    long columns[2] = {-1, -1};
    for (int iterative : {0, 1}) {
        SCOPED_TRACE(iterative ? "iterative" : "direct");
        Heat2dModel model(tend, tolerance);
        ScopedCapture capture;
        struct Choice {
            explicit Choice(int on) { SetIterativeMethod(on); }
            ~Choice() { SetIterativeMethod(0); }
        } choice(iterative);
        ASSERT_EQ(run(model), 1) << capture.all();
        EXPECT_EQ(IsIterativeMethod(), iterative);
        EXPECT_GT(model.outputs, 2);
        double worst = 0.0;
        for (int k = 0; k < model.problem.n; ++k)
            worst = std::fmax(worst, std::fabs(model.y[k] - model.problem.reference[k]));
        EXPECT_LT(worst, 5.0 * tolerance);
        answer[iterative] = model.y;
        columns[iterative] = model.lateColumns;
    }
    EXPECT_GT(columns[0], 0);
    EXPECT_EQ(columns[1], 0);
    ASSERT_EQ(answer[0].size(), answer[1].size());
    for (size_t k = 0; k < answer[0].size(); ++k) EXPECT_NEAR(answer[1][k], answer[0][k], 5.0 * tolerance) << k;
}

}  // namespace zyr::test
