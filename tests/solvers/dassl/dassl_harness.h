// Runs ddassl on a system record whose residual is a plain C++ function: the work arrays, the
// matrix, the counters and the restart loop of a DAE driver reduced to what the tests need.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "numerics/linalg/sparse_matrix.h"
#include "solvers/dassl/dassl.h"
#include "tests/solvers/support/dae_problems.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

// F(t, y, y') into delta; flag as the integrators pass it (the model may answer in it).
using DaeResidual = std::function<void(double t, const double* y, const double* yp, double* delta, int* flag)>;

class DasslHarness {
public:
    DasslHarness(int n, DaeResidual residual, bool sparse = false, int ml = -1, int mu = -1)
        : system_(n, 4, 1), n_(n), residual_(std::move(residual))
    {
        Harnesses()[system_.get()] = this;
        system_->firstCall = 0;
        system_->unknowns = n;
        system_->residual = &DasslHarness::Residual;
        system_->residualColumn = nullptr;
        matrix_ = GetSparseMatrixPtr(n, n, sparse ? 1 : 0);
        info.assign(15, 0);
        if (ml >= 0) {
            info[5] = 1;
            ml_ = ml;
            mu_ = mu;
        }
        const int lenpd = ml >= 0 ? (2 * ml + mu + 1) * n + 2 * (n / (ml + mu + 1) + 1) : n * n;
        rwork.assign(40 + 9 * n + lenpd, 0.0);
        iwork.assign(20 + n + 1, 0);
        rtol.assign(n, 1e-6);
        atol.assign(n, 1e-6);
        exclusion.assign(n, 0);
        yleft.assign(n, 0.0);
        ypleft.assign(n, 0.0);
    }
    ~DasslHarness()
    {
        FreeSparseMatrix(matrix_);
        Harnesses().erase(system_.get());
    }

    void SetTolerances(double r, double a)
    {
        rtol.assign(n_, r);
        atol.assign(n_, a);
    }

    // One ddassl call with the harness's arrays.
    int Call(std::vector<double>& y, std::vector<double>& yp, double& t, double tout)
    {
        if (info[5]) {
            iwork[0] = ml_;
            iwork[1] = mu_;
        }
        int n = n_;
        int lrw = static_cast<int>(rwork.size());
        int liw = static_cast<int>(iwork.size());
        ddassl(system_.get(), matrix_, &n, &t, y.data(), yp.data(), &tout, info.data(), rtol.data(), atol.data(), &idid,
               rwork.data(), &lrw, iwork.data(), &liw, &hmin, &hmax, orders, exclusion.data(), &tleft, yleft.data(),
               ypleft.data());
        ++calls;
        return idid;
    }

    // Integrates to each output time in turn, restarting (info[0] = 0) after every idid 4 with one
    // free evaluation, as the drivers do. Returns the last idid.
    int Run(std::vector<double>& y, std::vector<double>& yp, double t0, const std::vector<double>& outputs)
    {
        double t = t0;
        info[0] = 0;
        for (double tout : outputs) {
            while (t < tout) {
                const int id = Call(y, yp, t, tout);
                if (id < 0) return id;
                if (id == 4) {
                    ++restarts;
                    restartTimes.push_back(t);
                    int flag = 0;
                    std::vector<double> d(n_);
                    Residual(system(), t, y.data(), yp.data(), d.data(), &flag);
                    info[0] = 0;
                }
                if (id == 3) break;
            }
        }
        return idid;
    }

    // One myaini call on the harness's system (rwork, iwork and the matrix shared with ddassl).
    int Start(int ne, std::vector<double>& y, std::vector<double>& yp, double t, double span, int modeBits,
              std::vector<int> algebraic = {}, int firstRun = 1, int lockedMode = 0)
    {
        int n = n_;
        double uround = 2.220446049250313e-16;
        if (algebraic.empty()) algebraic.assign(n, 0);
        int result = -1;
        myaini(system_.get(), matrix_, &ne, &t, y.data(), yp.data(), &n, rwork.data(), iwork.data(), &uround,
               rtol.data(), atol.data(), &span, &pseudoAccepted, algebraic.data(), &pseudoRejected,
               &pseudoDiscontinuities, &modeBits, &result, &lockedMode, &firstRun);
        return result;
    }
    int64_t pseudoAccepted = 0;
    int pseudoRejected = 0;
    int64_t pseudoDiscontinuities = 0;

    int Steps() const { return iwork[10]; }
    int64_t TotalSteps() const
    {
        int64_t s = 0;
        for (int64_t o : orders) s += o;
        return s;
    }

    ZYRSystem* system() const { return system_.get(); }
    SparseMatrix* matrix() const { return matrix_; }

    std::vector<int> info;
    std::vector<double> rwork;
    std::vector<int> iwork;
    std::vector<double> rtol, atol;
    std::vector<int> exclusion;
    std::vector<double> yleft, ypleft;
    double tleft = 0.0;
    int idid = 0;
    double hmin = 1e30, hmax = -1e30;
    int64_t orders[5] = {0, 0, 0, 0, 0};
    int calls = 0;
    int restarts = 0;
    long residuals = 0;  // every evaluation, matrix columns included
    long checks = 0;     // evaluations with the check flag 2
    std::vector<double> restartTimes;

private:
    static std::map<ZYRSystem*, DasslHarness*>& Harnesses()
    {
        static std::map<ZYRSystem*, DasslHarness*> map;
        return map;
    }
    static int Residual(ZYRSystem* s, double t, double* y, double* yp, double* delta, int* flag)
    {
        DasslHarness* h = Harnesses().at(s);
        ++h->residuals;
        if (*flag == 2) ++h->checks;
        h->residual_(t, y, yp, delta, flag);
        return 0;
    }

    CurrentSystem system_;
    int n_;
    DaeResidual residual_;
    SparseMatrix* matrix_ = nullptr;
    int ml_ = 0, mu_ = 0;
};

// A residual of a test problem as a harness residual (the flag is left as it is).
inline DaeResidual Plain(dae::ResidualFn f)
{
    return [f](double t, const double* y, const double* yp, double* d, int*) { f(t, y, yp, d); };
}

}  // namespace zyr::test
