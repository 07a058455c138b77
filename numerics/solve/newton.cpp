// N-dimensional Newton-Raphson solver.
#include "numerics/solve/newton.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "core/messages.h"
#include "numerics/solve/root_finding.h"

namespace {

// Process-wide work blocks: n (n + 9) doubles for ndnr, n (n + 10) for the damped variant.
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

// max_i |dx_i| / size_i at the point x the step reached (0 for a zero step, infinite for a step
// onto 0 from a start at 0). The size is |x_i|: relative in every unit, where a measure absolute
// below 1 took a step of 5e-9 from 1e-8 as converged for unknowns of order 1e-9, at half the
// root's size from it. Once the unknown has fallen below the tolerance times its size at the
// start s_i, it is 0 at the scale it started from, and the size is s_i: at a root at 0 every step
// is about as large as the unknown it reaches, and a measure relative to |x_i| alone never fell
// below the tolerance. Only there: measured against s_i everywhere, a double root at 1 from a
// start at 1e6 was taken as converged 6e-5 from it for the tolerance 1e-10.
double StepMeasure(const double* dx, const double* x, const double* start, int n, double xtol)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
        if (dx[i] == 0.0) continue;
        const double magnitude = std::fabs(x[i]);
        const double size = magnitude < xtol * start[i] ? std::fmax(magnitude, start[i]) : magnitude;
        m = std::fmax(m, size > 0.0 ? std::fabs(dx[i]) / size : HUGE_VAL);
    }
    return m;
}

// The sizes of the start point's unknowns that scale the step measure; an unknown that is not
// finite there gives no scale (its steps are measured against the points reached).
void StartSizes(const double* x, int n, double* start)
{
    for (int i = 0; i < n; ++i) start[i] = std::isfinite(x[i]) ? std::fabs(x[i]) : 0.0;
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

    // The Jacobian into J (column i = d f / d x_i), analytic or by central differences
    // with the two difference columns fp and fm and the two spare columns wide and middle;
    // start holds the sizes of the start point's unknowns.
    void J(double* x, double* jac, double* fp, double* fm, double* wide, double* middle, const double* start) const
    {
        if (jacobian) {
            int nn = n, status = 1;
            jacobian(x, &nn, user, jac, &status);
            return;
        }
        const double root = std::sqrt(DBL_EPSILON);
        for (int i = 0; i < n; ++i) {
            // The step follows the unknown's own scale, |x| root: an unknown of 1e-9 (farads)
            // differenced with a step of at least root (15 times itself) gave a Jacobian from
            // beyond its sign and a solve that wandered off. Where a residual cannot resolve that
            // step (x at or near 0: x +- h round to the same value of that residual) its entry is
            // taken with the step at the size the unknown had at the start, and failing that at
            // the scale 1 (at the scale 1 alone an unknown of order 1e12 near a root at 0 got a
            // zero column and the solve ended there as singular). The rule of one step per column
            // would take a column whole from a step that moved some residual but not all: near a
            // root at 0, e^x0 - 1 rounds to one value at x0 +- h while x1 - 2 + sin x0 still moves,
            // and d/dx0 of the first was carried as 0 (the solve left the root or ended on a
            // singular matrix); we take each entry from the first step that moves its residual.
            const double size = std::fabs(x[i]);
            const double sizes[3] = {size, std::fmax(size, start[i]), std::fmax(size, 1.0)};
            double* column = jac + static_cast<size_t>(i) * n;
            std::fill(column, column + n, 0.0);
            bool moved = false;
            for (int k = 0; k < 3; ++k) {
                if (k > 0 && sizes[k] == sizes[k - 1]) continue;
                bool complete = Column(x, i, root * sizes[k], column, fp, fm, moved);
                if (k == 0 && moved && sizes[1] > sizes[0])
                    complete = Reconcile(x, i, root * sizes[0], root * sizes[1], column, wide, middle, fp, fm);
                if (complete) break;
            }
        }
    }

    // Below its size at the start, an unknown's step |x| root can be too small for one term of a
    // residual and not for another: near a root at 0, e^x0 - 1 - sin(x0) / 2 keeps e^x0 at one
    // value at x0 +- h while sin x0 moves, and the quotient is -1/2 for the derivative +1/2 (the
    // solve wandered about 1e-9 from the root, unconverged). Each entry of the column taken with
    // the step h is checked against the step hWide at the start's size: kept where the two agree;
    // else the one that agrees with the step between them (their geometric mean) is taken, and
    // failing both, that step's own. The step at the start's size alone would cross the pole of
    // 1/x for an unknown that came down from 1 to a root at 1e-9. An entry that is not finite at
    // the step h stays as it is. True when every entry is resolved (none is 0).
    bool Reconcile(double* x, int i, double h, double hWide, double* column, double* wide, double* middle, double* fp,
                   double* fm) const
    {
        auto agree = [](double a, double b) {
            return std::fabs(a - b) <= 0.01 * std::fmax(std::fabs(a), std::fabs(b));
        };
        bool movedWide = false, movedMiddle = false, haveMiddle = false;
        std::fill(wide, wide + n, 0.0);
        Column(x, i, hWide, wide, fp, fm, movedWide);
        bool complete = true;
        for (int j = 0; j < n; ++j) {
            if (std::isfinite(column[j]) && !agree(column[j], wide[j])) {
                if (!haveMiddle) {
                    std::fill(middle, middle + n, 0.0);
                    Column(x, i, std::sqrt(h) * std::sqrt(hWide), middle, fp, fm, movedMiddle);
                    haveMiddle = true;
                }
                if (agree(middle[j], column[j])) {
                    // the step h resolved it
                } else if (std::isfinite(wide[j]) && agree(middle[j], wide[j])) {
                    column[j] = wide[j];
                } else if (std::isfinite(middle[j])) {
                    column[j] = middle[j];
                }
            }
            complete = complete && column[j] != 0.0;
        }
        return complete;
    }

    // Column i of the Jacobian by central differences with the step h. Until some residual has
    // moved (moved false) every entry is written; after that only the entries still 0 are, and
    // only with a finite quotient, so that a larger step never replaces what a smaller one
    // resolved nor brings a residual's failure beyond the unknown's domain into the matrix.
    // True when every entry is resolved (none is 0 any more); false as well when the step
    // leaves x_i where it was.
    bool Column(double* x, int i, double h, double* column, double* fp, double* fm, bool& moved) const
    {
        const double xi = x[i];
        const double up = xi + h, down = xi - h;
        if (up == down) return false;
        x[i] = up;
        F(x, fp);
        x[i] = down;
        F(x, fm);
        x[i] = xi;
        bool complete = true;
        if (!moved) {
            for (int j = 0; j < n; ++j) {
                column[j] = (fp[j] - fm[j]) / (up - down);
                moved = moved || fp[j] != fm[j];
            }
        } else {
            for (int j = 0; j < n; ++j) {
                if (column[j] != 0.0) continue;
                const double quotient = (fp[j] - fm[j]) / (up - down);
                if (std::isfinite(quotient)) column[j] = quotient;
            }
        }
        if (!moved) return false;
        for (int j = 0; j < n; ++j) complete = complete && column[j] != 0.0;
        return complete;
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
    // n <= 0 returns at once: a negative n would size the work block of n (n + 9) doubles.
    if (nn <= 0 || !residual) return 0;
    if (!Grow(g_work, nn, 9)) {
        if (talk) FPrintMessage(stderr, "\nMemory failure in ndnr.\n");
        return 0;
    }
    const size_t un = static_cast<size_t>(nn);
    double* xold = g_work.data();
    double* f = xold + un;
    double* minusf = f + un;
    double* dx = minusf + un;
    double* fp = dx + un;
    double* fm = fp + un;
    double* start = fm + un;
    double* wide = start + un;
    double* middle = wide + un;
    double* jac = middle + un;
    const Problem p{nn, residual, jacobian, user};
    StartSizes(x, nn, start);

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
        p.J(x, jac, fp, fm, wide, middle, start);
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
        if (StepMeasure(dx, x, start, nn, *xtol) < *xtol || MaxNorm(f, nn) < *ftol) *converged = 1;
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
    if (!Grow(g_dampedWork, nn, 10)) {
        FPrintMessage(stderr, "\nMemory failure in ndnr.\n");
        return 0;
    }
    const size_t un = static_cast<size_t>(nn);
    double* xold = g_dampedWork.data();
    double* f = xold + un;
    double* minusf = f + un;
    double* dx = minusf + un;
    double* fp = dx + un;
    double* fm = fp + un;
    double* spare = fm + un;
    double* start = spare + un;
    double* wide = start + un;
    double* middle = wide + un;
    double* jac = middle + un;
    const Problem p{nn, residual, jacobian, user};
    StartSizes(x, nn, start);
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
        p.J(x, jac, fp, fm, wide, middle, start);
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
        if (StepMeasure(dx, x, start, nn, *xtol) < *xtol) {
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
