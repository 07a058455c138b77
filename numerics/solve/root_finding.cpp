// Root finding, small linear solve and polynomial fit.
#include "numerics/solve/root_finding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/numeric_routines.h"
#include "numerics/linalg/dense_lu.h"

namespace {

int g_toleranceUnset = 1;
double g_unitRoundoff = 0.0;

double ConvergenceRoundoff()
{
    if (g_toleranceUnset) {
        g_unitRoundoff = unitroundoff();
        g_toleranceUnset = 0;
    }
    return g_unitRoundoff;
}

bool SameSign(double v, double w) { return (v < 0.0) == (w < 0.0); }

// The midpoint of a bracket, halved before the sum: (a + b) / 2 is inf for ends near the largest
// doubles (1e308 and 1.7e308), and the search then reported inf as the root.
double Mid(double a, double b) { return 0.5 * a + 0.5 * b; }

// The bracket [a, b] with f(a) = c and f(b) = e of opposite signs, searched for a root by
// quadratic interpolation, then secant steps, then bisection. A mode is left for the next one as
// soon as it stops shrinking the bracket (the 1.001 rule), and only that rule changes the mode,
// which is never taken up again; a quadratic step that cannot be made (no usable parabola) is
// replaced by a secant step for that iteration only, and a secant step that cannot be made by a
// bisection step.
// A parabola through a point whose value is not known would give a meaningless root: the
// estimate that a quadratic step needs (the unevaluated midpoint left by a secant step, or an
// estimate that is no longer strictly inside the bracket, replaced by the midpoint) is
// evaluated before the parabola is built.
class BracketedRootSearch {
public:
    BracketedRootSearch(double a, double b, double c, double e, RootFunction f) : a_(a), b_(b), c_(c), e_(e), f_(f)
    {
        // An absolute floor on the width, one unit roundoff of the caller's bracket, for a
        // bracket that holds 0: a root at or next to 0 never meets the relative test, and the
        // search ran out of iterations halving towards the smallest doubles.
        floor_ = ConvergenceRoundoff() * std::max(std::fabs(a), std::fabs(b));
    }

    // Returns true on success with the root in *x; on failure *x holds the last estimate.
    bool Run(double* x, int max)
    {
        if (!(a_ < *x && *x < b_)) {
            *x = Mid(a_, b_);
            if (*x == a_ || *x == b_) return true;
        }
        x_ = *x;
        g_ = Eval(x_);
        gKnown_ = true;
        if (g_ == 0.0) {
            *x = x_;
            return true;
        }
        double m = b_ - a_;
        const double u = ConvergenceRoundoff();
        for (int iteration = 0; iteration < max; ++iteration) {
            bool done = false;
            if (mode_ == kQuadratic) {
                done = QuadraticStep(m);
            } else if (mode_ == kSecant) {
                done = SecantStep(m);
            } else {
                done = BisectionStep();
            }
            if (done) {
                *x = x_;
                return true;
            }
            m = b_ - a_;
            // The floor only while the bracket still holds 0: a bracket that holds a root away
            // from 0 meets the relative test, and the floor cut it short (log(x/1e-12) on
            // [1e-14, 1] stopped at 9.9994e-13).
            const double relative = 1000.0 * u * std::max(std::fabs(a_), std::fabs(b_));
            const bool holdsZero = a_ <= 0.0 && b_ >= 0.0;
            if (b_ - a_ <= (holdsZero ? std::max(relative, floor_) : relative)) {
                *x = Mid(a_, b_);
                return true;
            }
        }
        *x = x_;
        return false;
    }

private:
    enum Mode { kQuadratic, kSecant, kBisection };

    double Eval(double p) { return f_(&p); }

    // Replaces the end whose value has the sign of v (a zero counts with the upper end).
    void Shrink(double p, double v)
    {
        if (v != 0.0 && SameSign(v, c_)) {
            a_ = p;
            c_ = v;
        } else {
            b_ = p;
            e_ = v;
        }
    }

    // An exact zero at an end or at the estimate ends the search there.
    bool ExactZero()
    {
        if (c_ == 0.0)
            x_ = a_;
        else if (e_ == 0.0)
            x_ = b_;
        else if (gKnown_ && g_ == 0.0)
            return true;
        else
            return false;
        return true;
    }

    bool QuadraticStep(double m)
    {
        // The parabola needs the value at an estimate strictly inside the bracket.
        if (!(a_ < x_ && x_ < b_)) {
            x_ = Mid(a_, b_);
            gKnown_ = false;
        }
        if (!gKnown_) {
            g_ = Eval(x_);
            gKnown_ = true;
            if (g_ == 0.0) return true;
        }
        const double xa = x_ - a_, ba = b_ - a_, bx = b_ - x_;
        double q = 0.0;
        bool usable = xa != 0.0 && ba != 0.0 && bx != 0.0;
        if (usable) {
            const double wa = c_ / (xa * ba), wx = -g_ / (xa * bx), wb = e_ / (ba * bx);
            const double A = wa + wx + wb;
            const double B = -(b_ + x_) * wa - (b_ + a_) * wx - (a_ + x_) * wb;
            const double C = b_ * x_ * wa + b_ * a_ * wx + a_ * x_ * wb;
            const double D = B * B - 4.0 * A * C;
            usable = A != 0.0 && std::isfinite(A) && D >= 0.0 && std::isfinite(D);
            if (usable) {
                q = (-B + std::sqrt(D)) / (2.0 * A);
                if (!(q >= a_ && q <= b_)) q = (-B - std::sqrt(D)) / (2.0 * A);
                usable = q >= a_ && q <= b_;
            }
        }
        if (!usable) return SecantStep(m);  // for this iteration only
        Shrink(x_, g_);
        x_ = q;
        g_ = Eval(q);
        if (q == a_ || q == b_) {
            Shrink(q, g_);
            if (ExactZero()) return true;
            return SecantStep(m);
        }
        if (ExactZero()) return true;
        if ((b_ - a_) * 1.001 > m) {
            Shrink(q, g_);
            mode_ = kSecant;
        }
        return false;
    }

    bool SecantStep(double m)
    {
        const double t = a_ - c_ * (b_ - a_) / (e_ - c_);
        if (!std::isfinite(t) || t == a_ || t == b_) return BisectionStep();
        const double ft = Eval(t);
        Shrink(t, ft);
        // The estimate becomes the midpoint of the new bracket, which a secant step does not
        // evaluate.
        x_ = Mid(a_, b_);
        gKnown_ = false;
        if (ExactZero()) return true;
        if ((b_ - a_) * 1.001 > m) mode_ = kBisection;
        return false;
    }

    bool BisectionStep()
    {
        const double mid = Mid(a_, b_);
        const double oldA = a_, oldB = b_;
        const double fm = Eval(mid);
        Shrink(mid, fm);
        if (a_ == oldA && b_ == oldB) {
            x_ = mid;
            return true;
        }
        // A bisection step made in place of a quadratic step leaves that search's estimate where
        // it was; elsewhere the estimate is the midpoint.
        if (!(mode_ == kQuadratic && gKnown_ && a_ < x_ && x_ < b_)) {
            x_ = mid;
            g_ = fm;
            gKnown_ = true;
        }
        return ExactZero();
    }

    double a_, b_, c_, e_;
    double floor_ = 0.0;
    double x_ = 0.0, g_ = 0.0;
    bool gKnown_ = false;
    RootFunction f_;
    Mode mode_ = kQuadratic;
};

// Whether an elimination in the precision Real finds the matrix (n by n, by columns) singular.
// Every entry keeps the largest magnitude that has entered it: its own value, then the multiples
// of pivot-row entries subtracted from it and the error a multiplier carries from its own
// entry's magnitude (m_ik |u_kj| / |u_kk|). A pivot candidate not above noise times its entry's
// magnitude is rounding residue, i.e. 0; the candidate kept is the one least cancelled. The
// verdict depends neither on the scale of the rows (equations) nor on that of the columns
// (unknowns): judged against its row's largest entry, a pivot made [[1e9, 1e-9], [1e9, 2e-9]]
// (determinant 1) singular. The extended elimination tells a pivot of 2^-51 from 0 where rows of
// very different scales leave double noise far above it (a singular matrix of rows near 1e10
// and near 1 left a last pivot of 1e-6 against entries of 9). w and m hold n * n values each.
template <typename Real>
bool EliminationSingular(const double* a, int n, Real noise, Real* w, Real* m)
{
    const auto at = [n](int i, int j) { return static_cast<size_t>(i) + static_cast<size_t>(j) * n; };
    for (size_t k = 0; k < static_cast<size_t>(n) * static_cast<size_t>(n); ++k) {
        w[k] = a[k];
        m[k] = std::fabs(w[k]);
    }
    for (int k = 0; k < n; ++k) {
        int p = -1;
        Real best = 0, bestSize = 0;
        for (int i = k; i < n; ++i) {
            const Real v = std::fabs(w[at(i, k)]);
            if (!(v > noise * m[at(i, k)])) continue;
            const Real ratio = v / m[at(i, k)];
            if (p < 0 || ratio > best || (ratio == best && v > bestSize)) {
                best = ratio;
                bestSize = v;
                p = i;
            }
        }
        if (p < 0) return true;
        if (p != k)
            for (int j = 0; j < n; ++j) {
                std::swap(w[at(p, j)], w[at(k, j)]);
                std::swap(m[at(p, j)], m[at(k, j)]);
            }
        const Real pivot = w[at(k, k)];
        for (int i = k + 1; i < n; ++i) {
            const Real l = w[at(i, k)] / pivot;
            if (l == 0) continue;
            const Real carried = m[at(i, k)] / std::fabs(pivot);
            for (int j = k + 1; j < n; ++j) {
                w[at(i, j)] -= l * w[at(k, j)];
                m[at(i, j)] = std::max({m[at(i, j)], std::fabs(l) * m[at(k, j)], carried * std::fabs(w[at(k, j)])});
            }
        }
    }
    return false;
}

}  // namespace

extern "C" {

void nlsolv(double* xl, double* x, double* xr, RootFunction f, int* max, int* ier)
{
    if (*max <= 0) {
        FPrintMessage(stderr, "Error detected in nlsolv. max must be positive.\n");
        *ier = 0;
        return;
    }
    double fl = f(xl);
    if (fl == 0.0) {
        *x = *xl;
        *ier = 1;
        return;
    }
    double fr = f(xr);
    if (fr == 0.0) {
        *x = *xr;
        *ier = 1;
        return;
    }
    if (*xl == *xr) {
        FPrintMessage(stderr, "Error detected in nlsolv. xl and xr must be distinct.\n");
        *ier = 0;
        return;
    }
    double a = *xl, b = *xr;
    if (a > b) {
        std::swap(a, b);
        std::swap(fl, fr);
    }
    if ((fl > 0.0 && fr > 0.0) || (fl < 0.0 && fr < 0.0)) {
        FPrintMessage(stderr, "Error detected in nlsolv.\n");
        FPrintMessage(stderr, "func(xl) and func(xr) have the same sign.\n");
        *ier = 0;
        return;
    }
    // A value that is not a number has no sign: it passed the test above, and the search then
    // reported a root where there is none.
    if (std::isnan(fl) || std::isnan(fr)) {
        FPrintMessage(stderr, "Error detected in nlsolv.\n");
        FPrintMessage(stderr, "func(xl) or func(xr) is not a number.\n");
        *ier = 0;
        return;
    }
    BracketedRootSearch search(a, b, fl, fr, f);
    if (search.Run(x, *max)) {
        *ier = 1;
    } else {
        FPrintMessage(stderr, "Convergence not obtained in nlsolv using %d iterations\n", *max);
        *ier = 0;
    }
}

void nlsolvb(double* xl, double* x, double* xr, double* fl, double* fr, RootFunction f, int* max, int* ier)
{
    if (*fl == 0.0) {
        *x = *xl;
        *ier = 1;
        return;
    }
    if (*fr == 0.0) {
        *x = *xr;
        *ier = 1;
        return;
    }
    // The callers pass an ordered bracket with a sign change. Ends given the other way round
    // are put in order; ends of the same sign cannot bracket a root and are refused.
    double a = *xl, b = *xr, c = *fl, e = *fr;
    if (a > b) {
        std::swap(a, b);
        std::swap(c, e);
    }
    if (SameSign(c, e) || !(a < b)) {
        FPrintMessage(stderr, "Error detected in nlsolvb.\n");
        FPrintMessage(stderr, "func(xl) and func(xr) have the same sign.\n");
        *ier = 0;
        return;
    }
    BracketedRootSearch search(a, b, c, e, f);
    if (search.Run(x, *max)) {
        *ier = 1;
    } else {
        FPrintMessage(stderr, "Convergence not obtained in nlsolvb using %d iterations\n", *max);
        *ier = 0;
    }
}

int matsol(int* n, double* a, double* b, double* x)
{
    int size = *n;
    // An empty system has nothing to solve: success, without touching a, b or x (a factorisation
    // of order 0 or less would index outside the arrays).
    if (size <= 0) return 1;
    // The pivot indices and the eliminations' work: on the stack for the small systems of the
    // Newton solvers and property iterations, so that a solve in an evaluation allocates nothing;
    // allocated above that.
    constexpr int kStack = 32;
    using Extended = long double;
    int stackPivots[kStack];
    double stackWork[2 * kStack * kStack];
    Extended stackExtendedWork[2 * kStack * kStack];
    std::vector<int> heapPivots;
    std::vector<double> heapWork;
    std::vector<Extended> heapExtendedWork;
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    if (size > kStack) {
        try {
            heapPivots.resize(static_cast<size_t>(size));
            heapWork.resize(2 * cells);
            heapExtendedWork.resize(2 * cells);
        } catch (const std::bad_alloc&) {
            FatalAllocError("matsol");
        }
    }
    int* pivots = size > kStack ? heapPivots.data() : stackPivots;
    double* work = size > kStack ? heapWork.data() : stackWork;
    Extended* extendedWork = size > kStack ? heapExtendedWork.data() : stackExtendedWork;
    // Singularity is decided before a is overwritten: by the elimination in extended precision
    // (where the platform's long double has more digits than double), which tells rounding
    // residue from a small pivot, and by the same elimination in double, which refuses what is
    // rounding residue at the precision of the solve (a singular matrix seldom leaves a pivot
    // that is exactly 0: the third row the sum of the other two left 2^-51 against entries up to
    // 7, and x near 1e15). A pivot of 2^-51 against entries of 1, left by columns that differ by
    // one rounding step, is above both.
    bool singular = false;
    if constexpr (std::numeric_limits<Extended>::digits > std::numeric_limits<double>::digits)
        singular = EliminationSingular<Extended>(a, size, 8 * static_cast<Extended>(size) *
                                                              std::numeric_limits<Extended>::epsilon(),
                                                 extendedWork, extendedWork + cells);
    singular = singular || EliminationSingular<double>(a, size, unitroundoff(), work, work + cells);
    int info = 0;
    lufact(a, &size, pivots, &info);
    singular = singular || info != 0;
    if (singular) {
        for (int i = 0; i < size; ++i) x[i] = 0.0;
        return 0;
    }
    for (int i = 0; i < size; ++i) x[i] = b[i];
    lusolve(a, &size, pivots, x);
    return 1;
}

double* polyfit(double* x, double* y, int n, int degree, int* ier)
{
    if (!x || !y) {
        FPrintMessage(stderr, "Error in polyfit.\nOne of the input arrays is NULL\n");
        return nullptr;
    }
    if (degree != 1 && degree != 2) return nullptr;
    *ier = 0;
    // The abscissas are centred and scaled to t = (x - c) / h, which lies in [-1, 1], before the
    // sums: sums of powers of x itself cancel in the determinant, so that exact data on
    // x = 1000..1004 (or two abscissas a unit in the last place apart) were refused as
    // degenerate. The fit in t is carried back to powers of x at the end.
    double lowest = 0.0, highest = 0.0;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || x[i] < lowest) lowest = x[i];
        if (i == 0 || x[i] > highest) highest = x[i];
    }
    const double half = highest / 2.0 - lowest / 2.0;  // halves first: the width of +-1e308 stays finite
    const double c = lowest / 2.0 + highest / 2.0;
    if (n <= 0 || !(half > 0.0) || !std::isfinite(half) || !std::isfinite(c)) {
        *ier = 1;
        return nullptr;
    }
    // The scale is the power of two at or above the half width, so that the division is exact.
    int exponent = 0;
    std::frexp(half, &exponent);
    const double h = std::ldexp(1.0, exponent);
    // the sums of the normal equations: S[k] = sum t^k, T[k] = sum t^k y
    double S[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double T[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - c) / h;
        double p = 1.0;
        for (int k = 0; k <= 2 * degree; ++k) {
            S[k] += p;
            if (k <= degree) T[k] += p * y[i];
            p *= t;
        }
    }
    const double count = static_cast<double>(n);
    double a[3] = {0.0, 0.0, 0.0};  // the fit in t
    // The determinant of a degenerate set (fewer distinct abscissas than coefficients) comes out
    // of the sums as rounding noise rather than 0, and an exact test let it give a fit that
    // misses its points: a determinant within 128 unit roundoffs of the product of the matrix's
    // diagonal (which bounds it, the matrix being a Gram matrix) counts as 0.
    const double noise = 128.0 * unitroundoff();
    if (degree == 1) {
        const double det = count * S[2] - S[1] * S[1];
        if (!(std::fabs(det) > noise * count * S[2])) {
            *ier = 1;
            return nullptr;
        }
        a[0] = (S[2] * T[0] - S[1] * T[1]) / det;
        a[1] = (count * T[1] - S[1] * T[0]) / det;
    } else {
        // Cramer's rule on [n S1 S2; S1 S2 S3; S2 S3 S4] (a0 a1 a2) = (T0 T1 T2), each
        // determinant expanded along its first row
        auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                       double m21, double m22) {
            return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
        };
        const double det = det3(count, S[1], S[2], S[1], S[2], S[3], S[2], S[3], S[4]);
        if (!(std::fabs(det) > noise * count * S[2] * S[4])) {
            *ier = 1;
            return nullptr;
        }
        a[0] = det3(T[0], S[1], S[2], T[1], S[2], S[3], T[2], S[3], S[4]) / det;
        a[1] = det3(count, T[0], S[2], S[1], T[1], S[3], S[2], T[2], S[4]) / det;
        a[2] = det3(count, S[1], T[0], S[1], S[2], T[1], S[2], S[3], T[2]) / det;
    }
    // a0 + a1 t + a2 t^2 with t = (x - c) / h, in powers of x
    const double b1 = a[1] / h, b2 = a[2] / h / h;
    double coefficients[3] = {a[0] - b1 * c + b2 * c * c, b1 - 2.0 * b2 * c, b2};
    if (degree == 1) coefficients[2] = 0.0;
    double* result = static_cast<double*>(std::malloc(3 * sizeof(double)));
    if (!result) {
        *ier = 2;
        return nullptr;
    }
    result[0] = coefficients[0];
    result[1] = coefficients[1];
    result[2] = coefficients[2];
    return result;
}

}  // extern "C"
