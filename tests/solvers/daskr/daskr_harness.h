// Runs DASKR on a system record whose residual is a plain C++ function: the work arrays, the
// parameters, the counters and the restart loop of a DAE driver reduced to what the tests need.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "solvers/daskr/daskr.h"
#include "solvers/sparse/ilu_precond.h"
#include "tests/solvers/support/dae_problems.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

// F(t, y, y') into delta; flag as the integrator passes it (the model may answer in it).
using DaskrResidualFn = std::function<void(double t, const double* y, const double* yp, double* delta, int* flag)>;

enum class Method { kDense, kBanded, kKrylov };

class DaskrHarness {
public:
    // ml, mu: the band of the banded matrix, or of the preconditioner's Jacobian (Krylov).
    DaskrHarness(int n, DaskrResidualFn residual, Method method = Method::kDense, int ml = -1, int mu = -1, int nrt = 0)
        : system_(n, 4, 1), n_(n), nrt_(nrt), residual_(std::move(residual))
    {
        Harnesses()[system_.get()] = this;
        system_->firstCall = 0;
        system_->unknowns = n;
        system_->residual = &DaskrHarness::Residual;
        system_->residualColumn = nullptr;
        info.assign(20, 0);
        ipar.assign(30, 0);
        rpar.assign(4, 0.0);
        rtol.assign(n, 1e-6);
        atol.assign(n, 1e-6);
        yleft.assign(n, 0.0);
        ypleft.assign(n, 0.0);
        jroot.assign(nrt > 0 ? nrt : 1, 0);
        const int mxord = 5;
        long lenrw = 0, leniw = 0;
        if (method == Method::kDense) {
            lenrw = 60 + 3L * nrt + static_cast<long>(n) * (n + mxord + 4);
            leniw = 40 + n;
        } else if (method == Method::kBanded) {
            info[5] = 1;
            lenrw = 60 + 3L * nrt + static_cast<long>(2 * ml + mu + 1) * n + static_cast<long>(mxord + 4) * n +
                    2L * (n / (ml + mu + 1) + 1);
            leniw = 40 + n;
        } else {
            info[11] = 1;
            info[14] = 1;  // preconditioner set-ups
            // the incomplete LU with its own band, ILUTP, renumbering and row scaling
            ipar[0] = ml;
            ipar[1] = mu;
            ipar[2] = 5;   // nonzeros per row of the Jacobian
            ipar[3] = 10;  // and of the factors
            ipar[4] = 2;
            ipar[5] = 10;
            ipar[6] = 1;
            ipar[7] = 1;
            ipar[8] = 1;
            ipar[9] = 0;
            ipar[10] = 1;
            rpar[0] = 1e-3;
            rpar[1] = 0.05;
            int nn = n, lw = 0, liwp = 0, code = 0;
            DJCHECK(&nn, &lw, &liwp, rpar.data(), ipar.data(), &code, &lenwp, &leniwp);
            lw = lenwp;
            DJCHECK(&nn, &lw, &liwp, rpar.data(), ipar.data(), &code, &lenwp, &leniwp);
            const int maxl = n;  // room for any MAXL a test chooses
            lenrw = 60 + 3L * nrt + static_cast<long>(mxord + 5) * n + static_cast<long>(n) * (maxl + 3) +
                    static_cast<long>(maxl) * (maxl + 3) + 1 + lenwp;
            leniw = 40 + leniwp;
        }
        rwork.assign(lenrw + 2 * n, 0.0);  // room for the ID-vector and VT options of the tests
        iwork.assign(leniw + 2 * n, 0);
        if (method == Method::kBanded) {
            iwork[0] = ml;
            iwork[1] = mu;
        }
        if (method == Method::kKrylov) {
            iwork[26] = lenwp;
            iwork[27] = leniwp;
        }
    }
    ~DaskrHarness() { Harnesses().erase(system_.get()); }

    void SetTolerances(double r, double a)
    {
        rtol.assign(n_, r);
        atol.assign(n_, a);
    }

    // One DASKR call with the harness's arrays.
    int Call(std::vector<double>& y, std::vector<double>& yp, double& t, double tout)
    {
        int n = n_, nrt = nrt_;
        int lrw = static_cast<int>(rwork.size());
        int liw = static_cast<int>(iwork.size());
        DASKR(system_.get(), &n, &t, y.data(), yp.data(), &tout, info.data(), rtol.data(), atol.data(), &idid,
              rwork.data(), &lrw, iwork.data(), &liw, rpar.data(), ipar.data(), nullptr, DJPSOL, rootFn, &nrt,
              jroot.data(), &hmin, &hmax, orders, &tleft, yleft.data(), ypleft.data());
        ++calls;
        return idid;
    }

    // Integrates to each output time in turn, restarting (INFO(1) = 0) after every IDID 4, as the
    // drivers do. Returns the last IDID.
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
                if (id == 3 || id == 2) break;
            }
        }
        return idid;
    }

    int Steps() const { return iwork[10]; }
    int64_t TotalSteps() const
    {
        int64_t s = 0;
        for (int64_t o : orders) s += o;
        return s;
    }
    ZYRSystem* system() const { return system_.get(); }

    std::vector<int> info, ipar, iwork, jroot;
    std::vector<double> rpar, rwork, rtol, atol, yleft, ypleft;
    double tleft = 0.0;
    int idid = 0;
    double hmin = 1e30, hmax = -1e30;
    int64_t orders[5] = {0, 0, 0, 0, 0};
    int calls = 0;
    int restarts = 0;
    long residuals = 0;
    long checks = 0;
    std::vector<double> restartTimes;
    std::vector<int> flagsSeen;  // the flag of every evaluation, as passed in
    DaskrRootFunc rootFn = nullptr;
    int lenwp = 0, leniwp = 0;

private:
    static std::map<ZYRSystem*, DaskrHarness*>& Harnesses()
    {
        static std::map<ZYRSystem*, DaskrHarness*> map;
        return map;
    }
    static int Residual(ZYRSystem* s, double t, double* y, double* yp, double* delta, int* flag)
    {
        auto it = Harnesses().find(s);
        if (it == Harnesses().end()) return 0;
        DaskrHarness* h = it->second;
        ++h->residuals;
        if (*flag == 2) ++h->checks;
        h->flagsSeen.push_back(*flag);
        h->residual_(t, y, yp, delta, flag);
        return 0;
    }

    CurrentSystem system_;
    int n_;
    int nrt_;
    DaskrResidualFn residual_;
};

// A residual of a test problem as a harness residual (the flag is left as it is).
inline DaskrResidualFn PlainResidual(dae::ResidualFn f)
{
    return [f](double t, const double* y, const double* yp, double* d, int*) { f(t, y, yp, d); };
}

}  // namespace zyr::test
