#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/solve/root_finding.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

extern "C" void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                       double* b, const int* ldb, double* work, const int* lwork, int* info, size_t transLength);

namespace {

using zyr::test::ScopedCapture;

int g_calls = 0;
double Sqrt2(double* x)
{
    ++g_calls;
    return *x * *x - 2.0;
}
double CosMinusX(double* x)
{
    ++g_calls;
    return std::cos(*x) - *x;
}
double Cubic(double* x)
{
    ++g_calls;
    return *x * *x * *x - *x - 2.0;
}
double ExpMinus3(double* x)
{
    ++g_calls;
    return std::exp(*x) - 3.0;
}
double Jump(double* x)
{
    ++g_calls;
    return *x < 0.3 ? -1.0 : 1.0;
}
double Flat(double* x)
{
    ++g_calls;
    return std::atan(1e3 * (*x - 0.123456));
}
double Positive(double* x)
{
    ++g_calls;
    return 1.0 + *x * *x;
}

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

// The fixed set of brackets of tools/make_root_reference.py: poles 1/(x - p) and steps on
// [0, 1], whose sign change is at p or s, and smooth functions; each with scipy's brentq root
// and iteration count under the same stopping rule.
struct ReferenceBracket {
    std::string family;
    double parameter, a, b, root;
    int brentqIterations;
};

std::vector<ReferenceBracket> ReadReferenceBrackets()
{
    std::vector<ReferenceBracket> list;
    std::ifstream in(ZYR_TEST_DIR "/solve/reference/root_brackets.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ReferenceBracket r;
        int calls = 0;
        fields >> r.family >> r.parameter >> r.a >> r.b >> r.root >> r.brentqIterations >> calls;
        list.push_back(r);
    }
    return list;
}

const ReferenceBracket* g_bracket = nullptr;

double ReferenceFunction(double* p)
{
    ++g_calls;
    const double x = *p, q = g_bracket->parameter;
    if (g_bracket->family == "pole") return x == q ? INFINITY : 1.0 / (x - q);
    if (g_bracket->family == "step") return x < q ? -1.0 : 1.0;
    switch (static_cast<int>(q)) {  // the same list and order as the reference script
    case 0: return x * x - 2.0;
    case 1: return std::cos(x) - x;
    case 2: return std::exp(x) - 5.0;
    case 3: return x * x * x - 2.0 * x - 5.0;
    case 4: return std::atan(x - 0.3);
    case 5: return std::pow(x, 9) - 0.5;
    case 6: return std::log(x);
    case 7: return (x - 0.7) * (x - 0.7) * (x - 0.7);
    case 8: return std::tanh(20.0 * (x - 0.45));
    case 9: return std::sin(x) - 0.5 * x;
    case 10: return x * std::exp(x) - 1.0;
    default: return 1e-3 * (x - 1e3) + 1e-9 * std::pow(x - 1e3, 3);
    }
}

// Runs nlsolv on a reference bracket from the midpoint; returns ier.
int SolveReference(const ReferenceBracket& r, int max, double* x)
{
    g_bracket = &r;
    double xl = r.a, xr = r.b;
    *x = 0.5 * (r.a + r.b);
    int ier = -1;
    ScopedCapture quiet;
    nlsolv(&xl, x, &xr, ReferenceFunction, &max, &ier);
    return ier;
}

// Every bracket of the set, poles and steps included, is located within 100 iterations, at the
// root or sign change that brentq finds; the iterations it takes (the smallest limit that
// succeeds) stay within a small margin of brentq's, family by family.
TEST(RootsTest, ReferenceBracketsAreLocatedWithinTheLimit)
{
    const std::vector<ReferenceBracket> brackets = ReadReferenceBrackets();
    ASSERT_EQ(brackets.size(), 262u);
    struct Totals {
        int count = 0, iterations = 0, worst = 0, calls = 0, brentq = 0, brentqWorst = 0;
    };
    std::map<std::string, Totals> totals;
    for (const ReferenceBracket& r : brackets) {
        double x = 0.0;
        EXPECT_EQ(SolveReference(r, 100, &x), 1) << r.family << " " << r.parameter;
        // within the final bracket width of the sign change: exactly at the pole or step, or
        // within brentq's own width of its root
        const double width = 1000.0 * 2.3e-16 * std::max(std::fabs(r.a), std::fabs(r.b));
        if (r.family == "smooth")
            EXPECT_NEAR(x, r.root, 2.0 * width) << r.family << " " << r.parameter;
        else
            EXPECT_NEAR(x, r.parameter, width) << r.family << " " << r.parameter;
        int lo = 1, hi = 1000;  // the smallest limit that succeeds
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (SolveReference(r, mid, &x) == 1)
                hi = mid;
            else
                lo = mid + 1;
        }
        g_calls = 0;
        SolveReference(r, lo, &x);
        Totals& t = totals[r.family];
        ++t.count;
        t.iterations += lo;
        t.worst = std::max(t.worst, lo);
        t.calls += g_calls;
        t.brentq += r.brentqIterations;
        t.brentqWorst = std::max(t.brentqWorst, r.brentqIterations);
    }
    for (const auto& [family, t] : totals) {
        const double mean = static_cast<double>(t.iterations) / t.count;
        const double brentqMean = static_cast<double>(t.brentq) / t.count;
        std::printf(
            "nlsolv %-6s %3d brackets: iterations mean %.2f worst %d, evaluations mean %.2f; "
            "brentq iterations mean %.2f worst %d\n",
            family.c_str(), t.count, mean, t.worst, static_cast<double>(t.calls) / t.count, brentqMean, t.brentqWorst);
        EXPECT_LE(mean, 1.5 * brentqMean + 5.0) << family;
        EXPECT_LE(t.worst, 100) << family;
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
    auto lineRoot = [](double* p) {
        ++g_calls;
        return *p - 1.0;
    };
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

// Dependent columns whose LU factors keep a rounding-sized pivot are singular in working
// precision; an ill-conditioned but regular matrix (Hilbert, condition about 1.5e10) is solved.
TEST(RootsTest, MatsolEstimatesTheCondition)
{
    int n = 3;
    double dependent[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};  // column 3 = 2 column 2 - column 1
    double b[3] = {1, 2, 3}, x[3] = {9, 9, 9};
    EXPECT_EQ(matsol(&n, dependent, b, x), 0);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 0.0);

    n = 8;
    std::vector<double> hilbert(64), rhs(8, 0.0), solution(8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) hilbert[i + 8 * j] = 1.0 / (i + j + 1);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) rhs[i] += hilbert[i + 8 * j];  // the solution is all ones
    EXPECT_EQ(matsol(&n, hilbert.data(), rhs.data(), solution.data()), 1);
    for (double v : solution) EXPECT_NEAR(v, 1.0, 1e-4);
}

// Abscissae far from 0 and close together: the fit of points on a parabola plus a residual that
// is orthogonal to every parabola over these points reproduces the parabola.
TEST(RootsTest, PolyfitIsStableForNarrowDistantAbscissae)
{
    std::vector<double> x, y, t;
    for (int i = 0; i <= 8; ++i) {
        x.push_back(1000.0 + 0.25 * i);
        t.push_back(x.back() - 1001.0);
    }
    double s2 = 0.0, s4 = 0.0;
    for (double v : t) {
        s2 += v * v;
        s4 += v * v * v * v;
    }
    auto parabola = [](double v) { return 3.0 + 0.5 * v - 2.0 * v * v; };
    for (double v : t) y.push_back(parabola(v) + 0.1 * (v * v * v - s4 / s2 * v));  // discrete cubic
    int ier = -1;
    double* a = polyfit(x.data(), y.data(), 9, 2, &ier);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ier, 0);
    // 3 + 0.5 (x - 1001) - 2 (x - 1001)^2 in powers of x
    EXPECT_NEAR(a[2], -2.0, 1e-9);
    EXPECT_NEAR(a[1], 0.5 + 4.0 * 1001.0, 1e-5);
    EXPECT_NEAR(a[0], 3.0 - 0.5 * 1001.0 - 2.0 * 1001.0 * 1001.0, 1e-2);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(a[0] + a[1] * x[i] + a[2] * x[i] * x[i], parabola(t[i]), 1e-7) << x[i];
    std::free(a);

    // a straight line through the same abscissae
    for (size_t i = 0; i < x.size(); ++i) y[i] = 7.0 - 0.3 * t[i];
    a = polyfit(x.data(), y.data(), 9, 1, &ier);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a[1], -0.3, 1e-11);
    EXPECT_NEAR(a[0], 7.0 + 0.3 * 1001.0, 1e-8);
    std::free(a);

    // ten equal abscissae whose mean is not exactly one of them: no fit
    std::vector<double> same(10, 1001.1), values(10);
    for (int i = 0; i < 10; ++i) values[static_cast<size_t>(i)] = i;
    for (int degree : {1, 2}) {
        ier = -1;
        EXPECT_EQ(polyfit(same.data(), values.data(), 10, degree, &ier), nullptr);
        EXPECT_EQ(ier, 1);
    }
    // three points, two of them equal, cannot fix a parabola
    double three[3] = {2.0, 2.0, 5.0}, ys[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(polyfit(three, ys, 3, 2, &ier), nullptr);
    EXPECT_EQ(ier, 1);
    a = polyfit(three, ys, 3, 1, &ier);  // but a line: through (2, 1.5) and (5, 3)
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a[1], 0.5, 1e-14);
    EXPECT_NEAR(a[0], 0.5, 1e-14);
    std::free(a);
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
