// A small harness that runs the LSODA integrator directly on a system record whose model
// evaluation is a plain C++ function: the run's vectors, matrix and records, and the restart loop
// of the kernel's driver reduced to what the tests need.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "numerics/linalg/sparse_matrix.h"
#include "core/zyr_system.h"
#include "solvers/lsoda/lsoda.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

using Rhs = std::function<void(double t, const double* y, double* ydot, int* flag)>;

class LsodaHarness {
public:
    LsodaHarness(int n, Rhs rhs, bool sparse = false) : system_(n, 4, 1), n_(n), rhs_(std::move(rhs))
    {
        current_ = this;
        system_->firstCall = 0;
        system_->modelEvaluate = &LsodaHarness::Evaluate;
        system_->outputAfterStep = &LsodaHarness::Output;
        yh_.assign(13 * n, 0.0);
        yp_.assign(n, 0.0);
        acor_.assign(n, 0.0);
        ewt_.assign(n, 0.0);
        savf_.assign(n, 0.0);
        marks_.assign(n, 1);
        rtol_.assign(n, 1e-6);
        atol_.assign(n, 1e-6);
        jacbuf_.assign(n, 0.0);
        ysafe_.assign(n, 0.0);
        std::memset(&common_, 0, sizeof common_);
        common_.jacbuf = jacbuf_.data();
        common_.ysafe = ysafe_.data();
        common_.npanicsteps = 100;
        jac_ = GetSparseMatrixPtr(n, n, sparse ? 1 : 0);
        problem_ = LsodaProblem{system_.get(), jac_, n, 0.0, 2, rtol_.data(), atol_.data(), 1.0, 0, 1e30, 0, 0.0};
        vectors_ = LsodaVectors{yh_.data(), yp_.data(), acor_.data(), ewt_.data(), savf_.data(), marks_.data()};
        counters_ =
            LsodaCounters{adams_, bdf_, &nsteps_, &callerSteps_, &hminUsed_, &hmaxUsed_, &methodRequest_, &stepDone_};
    }
    ~LsodaHarness()
    {
        FreeSparseMatrix(jac_);
        if (current_ == this) current_ = nullptr;
    }

    void SetTolerances(double rtol, double atol)
    {
        rtol_.assign(n_, rtol);
        atol_.assign(n_, atol);
    }

    // Integrates from t0 to tend in calls of lsoda, restarting (istate 1) after every flag-4
    // return as the kernel does; outputs every comm. Returns the last istate.
    int Run(std::vector<double>& y, double t0, double tend, double comm)
    {
        problem_.comm = comm;
        problem_.tcrit = tend + comm;
        double t = t0;
        int k = 1;
        double tout = t0 + comm;
        int istate = 1;
        while (t < tend - 1e-12 * (1 + std::fabs(tend))) {
            if (tout > tend) tout = tend;
            int flag = 1;
            int smooth = 0;
            double restart = 0;
            LsodaCall call{y.data(), &t, &tout, tend, &istate, &flag, &smooth, &restart};
            lsoda(&problem_, &vectors_, &counters_, &call, &common_);
            ++calls;
            if (istate < 0) return istate;
            // The integrator advances tout past the outputs it makes itself before a restart.
            k = std::max(k, static_cast<int>(std::lround((tout - t0) / comm)));
            if (flag == 4) {
                ++restarts;
                // As the kernel's restart: one evaluation with free choice of branches.
                int free = 0;
                std::vector<double> ydot(n_);
                Evaluate(system_.get(), t, y.data(), ydot.data(), nullptr, &free);
                istate = 1;
                marks_.assign(n_, 1);
                while (tout <= t) tout = t0 + ++k * comm;
            } else if (t >= tout - 1e-12 * (1 + std::fabs(tout))) {
                outputs.push_back(t);
                tout = t0 + ++k * comm;
            }
        }
        return istate;
    }

    int64_t Steps() const { return nsteps_; }
    int64_t AdamsSteps() const
    {
        int64_t s = 0;
        for (int64_t v : adams_) s += v;
        return s;
    }
    int64_t BdfSteps() const
    {
        int64_t s = 0;
        for (int64_t v : bdf_) s += v;
        return s;
    }

    CurrentSystem system_;
    int n_;
    Rhs rhs_;
    LsodaCommon common_;
    LsodaProblem problem_;
    LsodaVectors vectors_;
    LsodaCounters counters_;
    SparseMatrix* jac_ = nullptr;
    std::vector<double> yh_, yp_, acor_, ewt_, savf_, rtol_, atol_, jacbuf_, ysafe_;
    std::vector<int> marks_;
    int64_t adams_[12] = {};
    int64_t bdf_[5] = {};
    int nsteps_ = 0, callerSteps_ = 0, methodRequest_ = 0, stepDone_ = 0;
    double hminUsed_ = 1e30, hmaxUsed_ = -1e30;
    long evaluations = 0;
    int calls = 0;
    int restarts = 0;
    std::vector<double> outputs;      // times at which Run saw a flag-1 return at an output time
    std::vector<double> outputCalls;  // times handed to the output callback by the integrator

    static LsodaHarness* current_;

private:
    static int Evaluate(ZYRSystem*, double t, double* y, double* ydot, void*, int* flag)
    {
        ++current_->evaluations;
        current_->rhs_(t, y, ydot, flag);
        return 0;
    }
    static int Output(ZYRSystem*, double t, double*, double*, int*)
    {
        current_->outputCalls.push_back(t);
        return 0;
    }
};

inline LsodaHarness* LsodaHarness::current_ = nullptr;

}  // namespace zyr::test
