#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "numerics/solve/root_finding.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

extern "C" void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                       double* b, const int* ldb, double* work, const int* lwork, int* info, size_t transLength);

namespace {

using zyr::test::ScopedCapture;

int g_calls = 0;
double Sqrt2(double* x) { ++g_calls; return *x * *x - 2.0; }
double CosMinusX(double* x) { ++g_calls; return std::cos(*x) - *x; }
double Cubic(double* x) { ++g_calls; return *x * *x * *x - *x - 2.0; }
double ExpMinus3(double* x) { ++g_calls; return std::exp(*x) - 3.0; }
double Jump(double* x) { ++g_calls; return *x < 0.3 ? -1.0 : 1.0; }
double Flat(double* x) { ++g_calls; return std::atan(1e3 * (*x - 0.123456)); }
double Positive(double* x) { ++g_calls; return 1.0 + *x * *x; }

struct RootCase {
    const char* name;
    RootFunction f;
    double xl, xr, root;  // reference roots: closed forms, or the published root of cos x = x
};

TEST(RootsTest, FindsRootsToTheBracketTolerance)
{
    const RootCase cases[] = {
        {"x^2-2", Sqrt2, 0.0, 2.0, std::sqrt(2.0)},
        {"x^2-2 reversed", Sqrt2, 2.0, 0.0, std::sqrt(2.0)},
        {"cos x - x", CosMinusX, 0.0, 1.0, 0.739085133215160641655},
        {"x^3-x-2", Cubic, 1.0, 2.0, 1.52137970680456756},
        {"exp x - 3", ExpMinus3, -1.0, 4.0, std::log(3.0)},
        {"steep atan", Flat, -1.0, 1.0, 0.123456},
        {"jump", Jump, 0.0, 1.0, 0.3},
    };
    for (const RootCase& c : cases) {
        double xl = c.xl, xr = c.xr, x = 0.5 * (c.xl + c.xr);
        int max = 200, ier = -1;
        g_calls = 0;
        nlsolv(&xl, &x, &xr, c.f, &max, &ier);
        EXPECT_EQ(ier, 1) << c.name;
        // the search stops when the bracket is 1000 unit roundoffs wide relative to its ends
        EXPECT_NEAR(x, c.root, 1000.0 * 2.3e-16 * std::max(std::fabs(c.xl), std::fabs(c.xr))) << c.name;
        EXPECT_LT(g_calls, 80) << c.name;
        EXPECT_EQ(xl, c.xl);
        EXPECT_EQ(xr, c.xr);
    }
}

TEST(RootsTest, SmoothRootsNeedFewEvaluations)
{
    double xl = 0.0, xr = 2.0, x = 1.0;
    int max = 100, ier = 0;
    g_calls = 0;
    nlsolv(&xl, &x, &xr, Sqrt2, &max, &ier);
    EXPECT_EQ(ier, 1);
    EXPECT_LE(g_calls, 20);  // bisection alone would need about 45
}

TEST(RootsTest, ExactEndZerosAndRefusals)
{
    ScopedCapture capture;
    double xl = 0.0, xr = 5.0, x = 3.0;
    int max = 100, ier = 0;
    double root = 1.0;
    auto lineRoot = [](double* p) { ++g_calls; return *p - 1.0; };
    g_calls = 0;
    nlsolv(&root, &x, &xr, +lineRoot, &max, &ier);
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(g_calls, 1);  // the other end is not looked at
    xl = 0.0;
    xr = 1.0;
    nlsolv(&xl, &x, &xr, +lineRoot, &max, &ier);
    EXPECT_EQ(x, 1.0);
    EXPECT_TRUE(capture.all().empty());

    struct Refusal {
        double xl, xr;
        int max;
        const char* text;
    };
    const Refusal refusals[] = {
        {0.0, 1.0, 0, "Error detected in nlsolv. max must be positive.\n"},
        {-1.0, 1.0, 10, "Error detected in nlsolv.\nfunc(xl) and func(xr) have the same sign.\n"},
        {0.5, 0.5, 10, "Error detected in nlsolv. xl and xr must be distinct.\n"},
    };
    for (const Refusal& r : refusals) {
        capture.clear();
        double a = r.xl, b = r.xr, guess = 0.0;
        int m = r.max;
        ier = 7;
        nlsolv(&a, &guess, &b, Positive, &m, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(capture.all(stderr), r.text);
    }
    capture.clear();
    xl = -1.0;
    xr = 1.0;
    max = 2;
    nlsolv(&xl, &x, &xr, Flat, &max, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(capture.all(stderr), "Convergence not obtained in nlsolv using 2 iterations\n");
}

TEST(RootsTest, SuppliedEndValues)
{
    double xl = 0.0, xr = 2.0, x = 0.0, fl = -2.0, fr = 2.0;
    int max = 100, ier = 0;
    nlsolvb(&xl, &x, &xr, &fl, &fr, Sqrt2, &max, &ier);
    EXPECT_EQ(ier, 1);
    EXPECT_NEAR(x, std::sqrt(2.0), 1e-12);
    fl = 0.0;
    nlsolvb(&xl, &x, &xr, &fl, &fr, Sqrt2, &max, &ier);
    EXPECT_EQ(x, 0.0);
    ScopedCapture capture;
    fl = 1.0;
    ier = 1;
    nlsolvb(&xl, &x, &xr, &fl, &fr, Sqrt2, &max, &ier);  // no sign change: refused, not searched
    EXPECT_EQ(ier, 0);
    EXPECT_FALSE(capture.all(stderr).empty());
}

TEST(RootsTest, MatsolSolvesAndReportsSingularMatrices)
{
    // column-major 3x3 with a pivot that needs row interchange
    const double a0[9] = {0.0, 2.0, 1.0, 1.0, 1.0, 3.0, 4.0, -1.0, 2.0};
    const double expected[3] = {1.5, -2.0, 0.25};
    double b[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i] += a0[i + 3 * j] * expected[j];
    double a[9], x[3], bCopy[3] = {b[0], b[1], b[2]};
    std::copy(a0, a0 + 9, a);
    int n = 3;
    EXPECT_EQ(matsol(&n, a, b, x), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], expected[i], 1e-14);
        EXPECT_EQ(b[i], bCopy[i]);
    }
    double singular[9] = {1.0, 2.0, 3.0, 2.0, 4.0, 6.0, 0.0, 1.0, 1.0};
    x[0] = x[1] = x[2] = 9.0;
    EXPECT_EQ(matsol(&n, singular, b, x), 0);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 0.0);
}

TEST(RootsTest, PolyfitMatchesTheLeastSquaresSolution)
{
    struct Exact {
        std::vector<double> x, y;
        int degree;
        std::vector<double> a;
    };
    const Exact exact[] = {{{0, 1, 2}, {1, 3, 5}, 1, {1, 2}}, {{0, 1, 2}, {0, 1, 4}, 2, {0, 0, 1}}};
    for (const Exact& e : exact) {
        int ier = -1;
        double* a = polyfit(const_cast<double*>(e.x.data()), const_cast<double*>(e.y.data()), 3, e.degree, &ier);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ier, 0);
        for (size_t k = 0; k < e.a.size(); ++k) EXPECT_NEAR(a[k], e.a[k], 1e-13);
        std::free(a);
    }
    // scattered points against LAPACK's least-squares solver
    const int n = 25;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = -1.3 + 0.17 * i;
        y[i] = 0.7 - 1.9 * x[i] + 0.45 * x[i] * x[i] + 0.3 * std::sin(7.0 * i);
    }
    for (int degree : {1, 2}) {
        const int cols = degree + 1, one = 1, lwork = 256;
        std::vector<double> design(n * cols), rhs(y), work(lwork);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < cols; ++k) design[i + n * k] = std::pow(x[i], k);
        int info = 0;
        dgels_("N", &n, &cols, &one, design.data(), &n, rhs.data(), &n, work.data(), &lwork, &info, 1);
        ASSERT_EQ(info, 0);
        int ier = -1;
        double* a = polyfit(x.data(), y.data(), n, degree, &ier);
        ASSERT_NE(a, nullptr);
        for (int k = 0; k < cols; ++k) EXPECT_NEAR(a[k], rhs[k], 1e-11) << "degree " << degree << " a" << k;
        std::free(a);
    }
}

TEST(RootsTest, PolyfitRefusals)
{
    ScopedCapture capture;
    double x[3] = {2, 2, 2}, y[3] = {1, 2, 3};
    for (int degree : {1, 2}) {
        int ier = -1;
        EXPECT_EQ(polyfit(x, y, 3, degree, &ier), nullptr);
        EXPECT_EQ(ier, 1);
    }
    int ier = -1;
    EXPECT_EQ(polyfit(x, y, 0, 1, &ier), nullptr);
    EXPECT_EQ(ier, 1);
    ier = -5;
    EXPECT_EQ(polyfit(x, y, 3, 3, &ier), nullptr);
    EXPECT_EQ(ier, -5);
    EXPECT_EQ(polyfit(nullptr, y, 3, 1, &ier), nullptr);
    EXPECT_EQ(ier, -5);
    EXPECT_EQ(capture.all(stderr), "Error in polyfit.\nOne of the input arrays is NULL\n");
}

}  // namespace
