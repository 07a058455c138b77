// Root finding, small linear solve and polynomial fit.
#include "numerics/solve/root_finding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/numeric_routines.h"

extern "C" {
// LAPACK: LU factorisation with partial pivoting of a column-major matrix, its solve and its
// condition estimate; the 1-norm of a matrix; least squares by QR and the condition estimate of
// a triangular factor.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t transLength);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info, size_t normLength);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda, double* work,
               size_t normLength);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, double* work, const int* lwork, int* info, size_t transLength);
void dtrcon_(const char* norm, const char* uplo, const char* diag, const int* n, const double* a, const int* lda,
             double* rcond, double* work, int* iwork, int* info, size_t normLength, size_t uploLength,
             size_t diagLength);
}

namespace {

// Reciprocal condition numbers (1-norm) below which a matrix counts as singular: the machine
// epsilon 2^-52, the limit LAPACK's expert drivers use, for the square solve and for the
// triangular factor of the scaled least-squares design.
constexpr double kMatsolMinRcond = 0x1p-52;
constexpr double kPolyfitMinRcond = 0x1p-52;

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

// The bracket [a, b] with f(a) = c and f(b) = e of opposite signs, searched for a root by
// quadratic interpolation, then secant steps, then bisection. A mode is left for the next one as
// soon as it stops shrinking the bracket (the 1.001 rule) and is never taken up again; a
// quadratic step that cannot be made (no usable parabola) is replaced by a secant step for that
// iteration only. Two safeguards make every valid bracket shrink: a step that leaves more than
// half of the bracket twice running is followed by a bisection step, and the estimate that a
// quadratic step needs (the midpoint left by a secant step, or an estimate that is no longer
// inside the bracket) is evaluated first and shrinks the bracket like any point.
class BracketedRootSearch {
public:
    BracketedRootSearch(double a, double b, double c, double e, RootFunction f) : a_(a), b_(b), c_(c), e_(e), f_(f) {}

    // Returns true on success with the root in *x; on failure *x holds the last estimate.
    bool Run(double* x, int max)
    {
        if (!(a_ < *x && *x < b_)) {
            *x = 0.5 * (a_ + b_);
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
        int slowSteps = 0;  // steps in a row that left more than half of the bracket
        for (int iteration = 0; iteration < max; ++iteration) {
            bool done = false;
            if (slowSteps >= 2) {
                done = BisectionStep();
                slowSteps = 0;
            } else if (mode_ == kQuadratic) {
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
            slowSteps = (b_ - a_) > 0.5 * m ? slowSteps + 1 : 0;
            m = b_ - a_;
            if (b_ - a_ <= 1000.0 * u * std::max(std::fabs(a_), std::fabs(b_))) {
                *x = 0.5 * (a_ + b_);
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
            x_ = 0.5 * (a_ + b_);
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
        // evaluate; a quadratic search keeps instead its evaluated estimate while that lies
        // inside the bracket, so that its next parabola needs no extra evaluation.
        if (!(mode_ == kQuadratic && gKnown_ && a_ < x_ && x_ < b_)) {
            x_ = 0.5 * (a_ + b_);
            gKnown_ = false;
        }
        if (ExactZero()) return true;
        if ((b_ - a_) * 1.001 > m) mode_ = kBisection;
        return false;
    }

    bool BisectionStep()
    {
        const double mid = 0.5 * (a_ + b_);
        const double oldA = a_, oldB = b_;
        const double fm = Eval(mid);
        Shrink(mid, fm);
        if (a_ == oldA && b_ == oldB) {
            x_ = mid;
            return true;
        }
        // A quadratic search keeps its evaluated estimate while it lies inside the bracket.
        if (!(mode_ == kQuadratic && gKnown_ && a_ < x_ && x_ < b_)) {
            x_ = mid;
            g_ = fm;
            gKnown_ = true;
        }
        return ExactZero();
    }

    double a_, b_, c_, e_;
    double x_ = 0.0, g_ = 0.0;
    bool gKnown_ = false;
    RootFunction f_;
    Mode mode_ = kQuadratic;
};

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
    const int size = *n;
    if (size <= 0) return 1;
    std::vector<int> pivots, iwork;
    std::vector<double> work;
    try {
        pivots.resize(static_cast<size_t>(size));
        iwork.resize(static_cast<size_t>(size));
        work.resize(4 * static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        FatalAllocError("matsol");
    }
    auto singular = [&] {
        for (int i = 0; i < size; ++i) x[i] = 0.0;
        return 0;
    };
    const double anorm = dlange_("1", &size, &size, a, &size, work.data(), 1);
    if (!std::isfinite(anorm)) return singular();
    int info = 0;
    dgetrf_(&size, &size, a, &size, pivots.data(), &info);
    if (info != 0) return singular();
    // A matrix whose factors leave only rounding in a pivot is singular in working precision:
    // refused when its estimated reciprocal condition is below kMatsolMinRcond.
    double rcond = 0.0;
    dgecon_("1", &size, a, &size, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
    if (info != 0 || !(rcond >= kMatsolMinRcond)) return singular();
    for (int i = 0; i < size; ++i) x[i] = b[i];
    const int one = 1;
    dgetrs_("N", &size, &one, a, &size, pivots.data(), x, &size, &info, 1);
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
    const int cols = degree + 1;
    if (n < cols) {  // fewer points than coefficients: no unique fit
        *ier = 1;
        return nullptr;
    }
    // The fit is made in the abscissa t = (x - centre) / scale, which lies in [-1, 1], by QR
    // (LAPACK dgels), and turned into powers of x afterwards; the singularity test is made on
    // this scaled problem, so a spread of the abscissae that is mere rounding counts as none.
    double centre = 0.0, largest = 0.0;
    for (int i = 0; i < n; ++i) {
        centre += x[i];
        largest = std::max(largest, std::fabs(x[i]));
    }
    centre /= n;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(x[i] - centre));
    if (!std::isfinite(centre) || !(scale > 8.0 * unitroundoff() * largest)) {
        *ier = 1;
        return nullptr;
    }
    std::vector<double> design, rhs, work;
    std::vector<int> iwork;
    try {
        design.resize(static_cast<size_t>(n) * static_cast<size_t>(cols));
        rhs.assign(y, y + n);
        iwork.resize(static_cast<size_t>(cols));
    } catch (const std::bad_alloc&) {
        *ier = 2;
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - centre) / scale;
        double p = 1.0;
        for (int k = 0; k < cols; ++k) {
            design[static_cast<size_t>(i) + static_cast<size_t>(n) * static_cast<size_t>(k)] = p;
            p *= t;
        }
    }
    const int one = 1;
    int info = 0, lwork = -1;
    double query = 0.0;
    dgels_("N", &n, &cols, &one, design.data(), &n, rhs.data(), &n, &query, &lwork, &info, 1);
    lwork = std::max(static_cast<int>(query), 3 * cols);
    try {
        work.resize(static_cast<size_t>(lwork));
    } catch (const std::bad_alloc&) {
        *ier = 2;
        return nullptr;
    }
    dgels_("N", &n, &cols, &one, design.data(), &n, rhs.data(), &n, work.data(), &lwork, &info, 1);
    double rcond = 0.0;
    if (info == 0) {
        // the triangular factor R of the scaled design is in its upper triangle
        dtrcon_("1", "U", "N", &cols, design.data(), &n, &rcond, work.data(), iwork.data(), &info, 1, 1, 1);
    }
    if (info != 0 || !(rcond >= kPolyfitMinRcond)) {
        *ier = 1;
        return nullptr;
    }
    // sum_k c_k ((x - centre) / scale)^k in ascending powers of x
    const double c0 = rhs[0], c1 = rhs[1] / scale, c2 = degree == 2 ? rhs[2] / (scale * scale) : 0.0;
    double coefficients[3] = {c0 - c1 * centre + c2 * centre * centre, c1 - 2.0 * c2 * centre, c2};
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
