// The 2-D heat equation with an algebraic boundary (the DASKR tests' problem, 100 unknowns) as
// the model of a system record, for the DAE run drivers: its residual, a column residual that
// counts the calls made later than a tenth of the run (the consistent start evaluates at the
// start time and a thousandth of the run after it), and an output callback.
#pragma once

#include <vector>

#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/sim_options.h"
#include "tests/solvers/support/dae_problems.h"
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

}  // namespace zyr::test
