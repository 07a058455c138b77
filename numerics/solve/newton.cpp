// N-dimensional Newton-Raphson solver.
#include "numerics/solve/newton.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "core/messages.h"
#include "numerics/solve/difference_column.h"
#include "numerics/solve/root_finding.h"

namespace {

// Process-wide work blocks of n (n + 8) doubles, one for ndnr and one for the damped variant.
// They only grow.
std::vector<double> g_work;
std::vector<double> g_dampedWork;

bool Grow(std::vector<double>& block, int n, int extra)
{
    const long long need = static_cast<long long>(n) * (static_cast<long long>(n) + extra);
    if (need <= static_cast<long long>(block.size())) return true;
    try {
        if (need > static_cast<long long>(INT_MAX)) throw std::bad_alloc();
        block.resize(static_cast<size_t>(need));
    } catch (const std::bad_alloc&) {
        std::vector<double>().swap(block);
        return false;
    }
    return true;
}

bool AllFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

double MaxNorm(const double* v, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(v[i]));
    return m;
}

// The step measure: max_i |dx_i| / size_i at the point x the step reached, with size_i = |x_i|
// while the unknown is at least the tolerance's part of its typical size t_i (the start's |x_i|,
// 1 where the start is 0 or not finite), and t_i once it has fallen below that (it is 0 at the
// scale it started from). Relative to |x| alone every step onto a root at 0 is about as large as
// the unknown it reaches and never met the tolerance; relative to t_i alone a double root at 1
// from a start at 1e6 was taken as converged 6e-5 from it for the tolerance 1e-10. Deliberately
// the typical size rather than 1 as the floor: with a floor of 1, steps of 1.3e-9 and 4.95e-9
// toward a root at 1e-9 were taken as converged at 1.667e-9 and 5.05e-9.
double StepMeasure(const double* dx, const double* x, const double* typical, int n, double xtol)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
        if (dx[i] == 0.0) continue;
        const double magnitude = std::fabs(x[i]);
        const double size = magnitude < xtol * typical[i] ? typical[i] : magnitude;
        m = std::fmax(m, size > 0.0 ? std::fabs(dx[i]) / size : HUGE_VAL);
    }
    return m;
}

// The typical size of each unknown: its size at the start, 1 where that is 0 or not finite.
void TypicalSizes(const double* x, int n, double* typical)
{
    for (int i = 0; i < n; ++i) typical[i] = std::isfinite(x[i]) && x[i] != 0.0 ? std::fabs(x[i]) : 1.0;
}

struct Problem {
    int n;
    NdnrResidual residual;
    NdnrJacobian jacobian;
    void* user;

    void F(double* x, double* f) const
    {
        int nn = n, status = 1;
        residual(x, &nn, user, f, &status);
    }

    // The Jacobian into J (column i = d f / d x_i), analytic or by the library's difference
    // column rule (numerics/solve/difference_column.h) from the residuals f at x, its first step
    // sqrt(eps) max(|x_i|, t_i) with t_i the unknown's typical size; work holds 3 n doubles.
    // Deliberately not the step |x_i| sqrt(eps) alone: near a root at 0 it falls below a
    // residual's rounding (e^x - 1 - sin(x) / 2 at 1e-12 gave -1/2 for +1/2).
    void J(double* x, const double* f, double* jac, double* work, const double* typical) const
    {
        if (jacobian) {
            int nn = n, status = 1;
            jacobian(x, &nn, user, jac, &status);
            return;
        }
        const double root = std::sqrt(DBL_EPSILON);
        for (int i = 0; i < n; ++i) {
            const double xi = x[i];
            auto sample = [&](double offset, double* out) {
                x[i] = xi + offset;
                F(x, out);
                x[i] = xi;
            };
            zyr::numerics::DifferenceColumn(xi, root * std::fmax(std::fabs(xi), typical[i]), n, f, sample,
                                            jac + static_cast<size_t>(i) * n, work);
        }
    }
};

}  // namespace

extern "C" {

int ndnr(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
         const double* xtol, const int* maxit, int* converged, double* history, const int* verbosity)
{
    const bool talk = verbosity && *verbosity == 1;
    const int nn = *n;
    *converged = 0;
    // n <= 0 returns at once: a negative n would size the work block of n (n + 8) doubles.
    if (nn <= 0 || !residual) return 0;
    if (!Grow(g_work, nn, 8)) {
        if (talk) FPrintMessage(stderr, "\nMemory failure in ndnr.\n");
        return 0;
    }
    const size_t un = static_cast<size_t>(nn);
    double* xold = g_work.data();
    double* f = xold + un;
    double* minusf = f + un;
    double* dx = minusf + un;
    double* work = dx + un;  // 3 n: the difference columns' samples
    double* typical = work + 3 * un;
    double* jac = typical + un;
    const Problem p{nn, residual, jacobian, user};
    TypicalSizes(x, nn, typical);

    p.F(x, f);
    if (!AllFinite(f, nn)) {
        if (talk) FPrintMessage(stderr, "\nNaN detected in f(x).\n");
        return 0;
    }
    if (MaxNorm(f, nn) < 0.01 * *ftol) {
        *converged = 1;
        return 0;
    }
    if (history)
        for (int i = 0; i < nn; ++i) history[i] = x[i];
    int count = 1;
    if (*maxit <= 1) return 1;
    for (;;) {
        p.J(x, f, jac, work, typical);
        if (!AllFinite(jac, nn * nn)) {
            if (talk) FPrintMessage(stderr, "\nNaN detected in jacobian.\n");
            return count;
        }
        // J dx = -f; J is overwritten by its factors. A singular J ends the solve silently.
        for (int i = 0; i < nn; ++i) minusf[i] = -f[i];
        int size = nn;
        if (matsol(&size, jac, minusf, dx) != 1) return count;
        for (int i = 0; i < nn; ++i) {
            xold[i] = x[i];
            x[i] += dx[i];
        }
        p.F(x, f);
        // Convergence is judged at the point reached, and only where f is finite there.
        if (!AllFinite(f, nn)) {
            if (talk) FPrintMessage(stderr, "\nNaN detected in f(x) during iteration %d.\n", count);
            return count;
        }
        if (StepMeasure(dx, x, typical, nn, *xtol) < *xtol || MaxNorm(f, nn) < *ftol) *converged = 1;
        if (history)
            for (int i = 0; i < nn; ++i) history[static_cast<size_t>(count) * un + static_cast<size_t>(i)] = x[i];
        ++count;
        if (count >= *maxit || *converged) return count;
    }
}

int ndnr_verbose(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
                 const double* xtol, const int* maxit, int* converged, double* history)
{
    const int verbose = 1;
    return ndnr(x, n, residual, jacobian, user, ftol, xtol, maxit, converged, history, &verbose);
}

int ndnr_damped(double* x, const int* n, NdnrResidual residual, NdnrJacobian jacobian, void* user, const double* ftol,
                const double* xtol, const int* maxit, int* converged)
{
    const int nn = *n;
    *converged = 0;
    if (nn <= 0 || !residual) return 0;
    if (!Grow(g_dampedWork, nn, 8)) {
        FPrintMessage(stderr, "\nMemory failure in ndnr.\n");
        return 0;
    }
    const size_t un = static_cast<size_t>(nn);
    double* xold = g_dampedWork.data();
    double* f = xold + un;
    double* minusf = f + un;
    double* dx = minusf + un;
    double* work = dx + un;  // 3 n: the difference columns' samples
    double* typical = work + 3 * un;
    double* jac = typical + un;
    const Problem p{nn, residual, jacobian, user};
    TypicalSizes(x, nn, typical);
    auto halfSquares = [&]() {
        double s = 0.0;
        for (int i = 0; i < nn; ++i) s += f[i] * f[i];
        return 0.5 * s;
    };
    auto nanInF = [&]() {
        if (AllFinite(f, nn)) return false;
        FPrintMessage(stderr, "\nNaN detected in f(x).\n");
        return true;
    };

    p.F(x, f);
    if (nanInF()) return 0;
    if (MaxNorm(f, nn) < 0.01 * *ftol) {
        *converged = 1;
        return 0;
    }
    int count = 1;
    if (*maxit < 2) return 1;
    do {
        p.J(x, f, jac, work, typical);
        if (!AllFinite(jac, nn * nn)) {
            FPrintMessage(stderr, "\nNaN detected in jacobian.\n");
            return count;
        }
        for (int i = 0; i < nn; ++i) minusf[i] = -f[i];
        int size = nn;
        if (matsol(&size, jac, minusf, dx) != 1) {
            *converged = 0;
            return count;
        }
        for (int i = 0; i < nn; ++i) {
            xold[i] = x[i];
            x[i] = xold[i] + dx[i];
        }
        p.F(x, f);
        if (nanInF()) return count;
        double phi = halfSquares();
        double u = 1.0, t = 1.0;
        for (int k = 0; k < 10; ++k) {
            u *= 0.7;
            for (int i = 0; i < nn; ++i) x[i] = xold[i] + u * dx[i];
            p.F(x, f);
            if (nanInF()) return count;
            const double trial = halfSquares();
            if (trial < phi) {
                phi = trial;
                t = u;
            }
        }
        if (t != u) {
            for (int i = 0; i < nn; ++i) x[i] = xold[i] + t * dx[i];
            p.F(x, f);
        }
        if (MaxNorm(f, nn) < *ftol) *converged = 1;
        if (StepMeasure(dx, x, typical, nn, *xtol) < *xtol) {
            *converged = 1;
            return count + 1;
        }
        ++count;
    } while (count < *maxit && !*converged);
    return count;
}

}  // extern "C"

namespace zyr::numerics {

long NdnrWorkSize() { return static_cast<long>(g_work.size()); }

long NdnrDampedWorkSize() { return static_cast<long>(g_dampedWork.size()); }

}  // namespace zyr::numerics
