#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

// The iteration limit under which every pole of the set is located.
constexpr int kPoleLimit = 2000;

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

// Every bracket of the set is located at the root or sign change that brentq finds. Smooth
// functions and steps take at most 100 iterations, and on average within a small margin of
// brentq's. Near a pole the quadratic mode goes on as long as each step shrinks the bracket by
// more than 0.1 %, which can take up to about a thousand iterations before the search turns to
// secant steps or halving; poles are only required to be located.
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
        const int limit = r.family == "pole" ? kPoleLimit : 100;
        EXPECT_EQ(SolveReference(r, limit, &x), 1) << r.family << " " << r.parameter;
        // within the final bracket width of the sign change: exactly at the pole or step, or
        // within brentq's own width of its root
        const double width = 1000.0 * 2.3e-16 * std::max(std::fabs(r.a), std::fabs(r.b));
        if (r.family == "smooth")
            EXPECT_NEAR(x, r.root, 2.0 * width) << r.family << " " << r.parameter;
        else
            EXPECT_NEAR(x, r.parameter, width) << r.family << " " << r.parameter;
        int lo = 1, hi = kPoleLimit;  // the smallest limit that succeeds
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
        if (family == "pole") {
            EXPECT_LE(t.worst, kPoleLimit) << family;
            continue;
        }
        EXPECT_LE(mean, 1.5 * brentqMean + 5.0) << family;
        EXPECT_LE(t.worst, 100) << family;
    }
}

// The evaluation points of a search, in order, and the reference sequences of
// tools/make_root_sequences.py (the algorithm transcribed in Python from its description).
std::vector<double> g_points;
double (*g_recorded)(double) = nullptr;

double Recorded(double* x)
{
    g_points.push_back(*x);
    return g_recorded(*x);
}

std::map<std::string, std::vector<double>> ReadReferenceSequences()
{
    std::map<std::string, std::vector<double>> sequences;
    std::ifstream in(ZYR_TEST_DIR "/solve/reference/root_sequences.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        if (kind != "case") continue;
        double v = 0.0;
        while (fields >> v) sequences[name].push_back(v);
    }
    return sequences;
}

// Quadratic steps first; a step that shrinks the bracket by less than 0.1 % switches to secant
// steps, and a secant step that does so to bisection, for good. The first points are worked out
// by hand:
// - x^2 - 2 on [0, 2] from 1: the ends, the guess, then the root of the parabola through
//   (0, -2), (1, -1), (2, 2), which is x^2 - 2 itself, so sqrt 2 rounded. The next parabola's
//   root lies just above sqrt 2, beyond the bracket [1, 1.4142135623730951] that the step left,
//   so the estimate becomes that bracket's midpoint, 1.2071067811865475, evaluated before the
//   next parabola is built.
// - the step -1 (x < 0.3), 1 on [0, 1] from 0.5: the parabola through (0, -1), (0.5, 1), (1, 1)
//   is -1 + 6x - 4x^2, root (3 - sqrt 5)/4; the one through (0, -1), (q, -1), (0.5, 1) with that
//   root q is -1 + k x (x - q), root (3 - sqrt 5 + sqrt(10 - 2 sqrt 5))/8. Every later point is a
//   parabola's root too: each step keeps shrinking the bracket enough.
// - exp(20 x) - 100 on [0, 1] from 0.5: two parabola roots just below 0.5 and at 0.4447 barely
//   shrink the bracket, so the search turns to secant steps; the first, through (0, -99) and
//   (0.44470522870193147, e^8.894 - 100 = 7187.7), is 0.0060409672276; secant points then
//   creep up from 0, each shrinking the bracket a little less, until the search turns to halving.
TEST(RootsTest, EvaluationPointsFollowTheModes)
{
    struct SequenceCase {
        const char* name;
        double (*f)(double);
        double xl, guess, xr;
        int max;
        std::vector<double> first;  // by hand
        double tolerance;           // of the hand values
        double root;
    };
    const double s5 = std::sqrt(5.0);
    const SequenceCase cases[] = {
        {"square",
         [](double x) { return x * x - 2.0; },
         0.0,
         1.0,
         2.0,
         100,
         {0.0, 2.0, 1.0, std::sqrt(2.0)},
         0.0,
         std::sqrt(2.0)},
        {"step",
         [](double x) { return x < 0.3 ? -1.0 : 1.0; },
         0.0,
         0.5,
         1.0,
         200,
         {0.0, 1.0, 0.5, (3.0 - s5) / 4.0, (3.0 - s5 + std::sqrt(10.0 - 2.0 * s5)) / 8.0},
         1e-15,
         0.3},
        {"exponential",
         [](double x) { return std::exp(20.0 * x) - 100.0; },
         0.0,
         0.5,
         1.0,
         200,
         {0.0, 1.0, 0.5},
         0.0,
         std::log(100.0) / 20.0},
    };
    const std::map<std::string, std::vector<double>> reference = ReadReferenceSequences();
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_points.clear();
        g_recorded = c.f;
        double xl = c.xl, xr = c.xr, x = c.guess;
        int max = c.max, ier = -1;
        nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
        EXPECT_EQ(ier, 1);
        EXPECT_NEAR(x, c.root, 1000.0 * 2.3e-16);
        ASSERT_GE(g_points.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_NEAR(g_points[i], c.first[i], c.tolerance) << i;
        const auto it = reference.find(c.name);
        ASSERT_NE(it, reference.end());
        ASSERT_EQ(g_points.size(), it->second.size());
        for (size_t i = 0; i < g_points.size(); ++i)
            EXPECT_NEAR(g_points[i], it->second[i], 1e-13 * std::fabs(it->second[i])) << i;
    }
    // the estimate evaluated before the third parabola of x^2 - 2
    g_points.clear();
    g_recorded = [](double x) { return x * x - 2.0; };
    double xl = 0.0, xr = 2.0, x = 1.0;
    int max = 100, ier = 0;
    nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
    ASSERT_GT(g_points.size(), 5u);
    EXPECT_EQ(g_points[5], 0.5 * (1.0 + 1.4142135623730951));
    // the first secant point of the exponential, and the secant points that follow it rise
    // from 0 without a midpoint among them
    g_points.clear();
    g_recorded = [](double x) { return std::exp(20.0 * x) - 100.0; };
    xl = 0.0;
    xr = 1.0;
    x = 0.5;
    max = 200;
    nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
    ASSERT_GT(g_points.size(), 20u);
    EXPECT_NEAR(g_points[5], 0.0060409672276, 1e-12);
    for (size_t i = 6; i < 20; ++i) EXPECT_GT(g_points[i], g_points[i - 1]) << i;
}

// Every bracket of the reference set, searched from its midpoint, takes as many evaluations as
// the transcription of the algorithm and ends at the same point.
TEST(RootsTest, BracketSetMatchesTheTranscribedAlgorithm)
{
    const std::vector<ReferenceBracket> brackets = ReadReferenceBrackets();
    std::map<std::pair<std::string, double>, const ReferenceBracket*> byKey;
    for (const ReferenceBracket& r : brackets) byKey[{r.family, r.parameter}] = &r;
    std::ifstream in(ZYR_TEST_DIR "/solve/reference/root_counts.txt");
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string family;
        double parameter = 0.0, root = 0.0;
        int evaluations = 0, expectedIer = 0;
        fields >> family >> parameter >> evaluations >> root >> expectedIer;
        const auto it = byKey.find({family, parameter});
        ASSERT_NE(it, byKey.end()) << line;
        g_calls = 0;
        double x = 0.0;
        EXPECT_EQ(SolveReference(*it->second, 4000, &x), expectedIer) << line;
        EXPECT_EQ(g_calls, evaluations) << line;
        EXPECT_NEAR(x, root, 1e-13 * std::max(1.0, std::fabs(root))) << line;
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(brackets.size()));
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

// A root at 0 never meets a test relative to the bracket's ends, which close in on 0 from both
// sides; it is found to within a unit roundoff of the caller's bracket.
TEST(RootsTest, RootsAtZeroAreFound)
{
    struct Case {
        const char* name;
        double (*f)(double);
        double xl, xr;
    };
    const Case cases[] = {
        {"x exp x", [](double x) { return x * std::exp(x); }, -1.0, 2.0},
        {"sin x", [](double x) { return std::sin(x); }, -1.0, 0.5},
        {"x^3", [](double x) { return x * x * x; }, -1.0, 2.0},
        {"atan(100 x)", [](double x) { return std::atan(100.0 * x); }, 3.0, -0.25},
    };
    for (const Case& c : cases) {
        g_recorded = c.f;
        double xl = c.xl, xr = c.xr, x = 0.5 * (c.xl + c.xr);
        int max = 100, ier = -1;  // within 100 iterations, where halving to the smallest doubles needs 1000
        nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
        EXPECT_EQ(ier, 1) << c.name;
        EXPECT_LE(std::fabs(x), 2.3e-16 * std::max(std::fabs(c.xl), std::fabs(c.xr))) << c.name;
    }
}

// Roots of both signs at scales 1e-12 to 1e12, in brackets away from 0 and brackets that hold
// 0, through nlsolv and nlsolvb: each found to the relative accuracy of the search (a bracket
// 1000 unit roundoffs wide at the root, its midpoint within 500: the function changes sign
// between x -+ 1000 u |x|), against the closed form: log(x/r) = 0 at r, tanh((x - r)/(|r| + 1))
// = 0 at r, exp(x) - 1 - c = 0 at log1p(c), the last within the rounding of exp(x) - 1 itself
// (a few 1e-16 near 0). The cases of the issue: log(x/1e-12) on [1e-14, 1] and
// exp(x) - 1 - 1e-12 on [-1, 1].
TEST(RootsTest, RootsOfEveryScaleToTheRelativeAccuracy)
{
    static double r = 0.0, c = 0.0;
    struct Family {
        const char* name;
        double (*f)(double);
    };
    const Family families[] = {
        {"log(x/r)", [](double x) { return std::log(x / r); }},
        {"tanh((x-r)/(|r|+1))", [](double x) { return std::tanh((x - r) / (std::fabs(r) + 1.0)); }},
        {"exp(x)-1-c", [](double x) { return std::exp(x) - 1.0 - c; }},
    };
    int checked = 0;
    for (int k = -12; k <= 12; ++k) {
        for (double sign : {1.0, -1.0}) {
            for (const Family& family : families) {
                r = sign * std::pow(10.0, k);
                double xl = 0.0, xr = 0.0, root = r;
                if (family.name[0] == 'l') {
                    xl = r * (k == -12 && sign > 0 ? 1e-2 : 0.5e-2);
                    xr = r * (k == -12 && sign > 0 ? 1e12 : 100.0);
                } else if (family.name[0] == 't') {
                    xl = -3.0 * (std::fabs(r) + 1.0);
                    xr = 5.0 * (std::fabs(r) + 1.0);
                } else {
                    if (k > 0 || (sign < 0 && k == 0)) continue;  // c > -1 and a root in [-1, 1]
                    c = sign * std::pow(10.0, k);
                    root = std::log1p(c);
                    xl = -1.0;
                    xr = 1.0;
                }
                g_recorded = family.f;
                for (bool supplied : {false, true}) {
                    double a = xl, b = xr, x = 0.5 * (xl + xr);
                    int max = 200, ier = -1;
                    if (supplied) {
                        double fa = family.f(a), fb = family.f(b);
                        nlsolvb(&a, &x, &b, &fa, &fb, Recorded, &max, &ier);
                    } else {
                        nlsolv(&a, &x, &b, Recorded, &max, &ier);
                    }
                    EXPECT_EQ(ier, 1) << family.name << " root " << root;
                    const double u = 2.3e-16;
                    const double rounding = family.name[0] == 'e' ? 4.0 * u : 0.0;
                    EXPECT_NEAR(x, root, 500.0 * u * std::fabs(root) + rounding)
                        << family.name << " root " << root << " in [" << xl << ", " << xr << "]"
                        << (supplied ? " (nlsolvb)" : "");
                    const double below = family.f(x - 1000.0 * u * std::fabs(x));
                    const double above = family.f(x + 1000.0 * u * std::fabs(x));
                    EXPECT_TRUE(below == 0.0 || above == 0.0 || (below < 0.0) != (above < 0.0))
                        << family.name << " root " << root << ": no sign change about " << x
                        << (supplied ? " (nlsolvb)" : "");
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 200);
}

// Brackets whose width or whose midpoint's sum leaves the doubles: [-1e308, 1e308] (b - a is inf)
// and [1e308, 1.7e308] (a + b is inf). The roots are found like any other, to the bracket's
// relative tolerance.
TEST(RootsTest, BracketsNearTheEndsOfTheDoubles)
{
    struct Case {
        const char* name;
        double (*f)(double);
        double xl, xr, root;
    };
    const Case cases[] = {
        {"x - 5e307", [](double x) { return x - 5e307; }, -1e308, 1e308, 5e307},
        {"x + 3e307", [](double x) { return x / 1e300 + 3e7; }, -1e308, 1e308, -3e307},
        {"x - 1.5e308", [](double x) { return x / 1e300 - 1.5e8; }, 1e308, 1.7e308, 1.5e308},
        {"x + 1.5e308", [](double x) { return x / 1e300 + 1.5e8; }, -1.7e308, -1e308, -1.5e308},
        {"cube", [](double x) { return x / 1e308 * (x / 1e308) * (x / 1e308) - 0.125; }, -1.7e308, 1.7e308, 0.5e308},
    };
    for (const Case& c : cases) {
        g_recorded = c.f;
        double xl = c.xl, xr = c.xr, x = 0.0;
        int max = 200, ier = -1;
        nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
        EXPECT_EQ(ier, 1) << c.name;
        EXPECT_NEAR(x, c.root, 1e-9 * std::fabs(c.root)) << c.name;
    }
}

// A function that is not a number at an end has no sign there: no bracket, refused.
TEST(RootsTest, EndValuesThatAreNotNumbersAreRefused)
{
    struct Case {
        double (*f)(double);
        double xl, xr;
    };
    const Case cases[] = {
        {[](double x) { return std::sqrt(x) - 1.0; }, -1.0, 4.0},
        {[](double x) { return std::sqrt(x) - 1.0; }, 4.0, -1.0},
        {[](double x) { return std::log(x); }, 0.5, -2.0},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        g_recorded = c.f;
        double xl = c.xl, xr = c.xr, x = 0.5 * (c.xl + c.xr);
        int max = 100, ier = 7;
        nlsolv(&xl, &x, &xr, Recorded, &max, &ier);
        EXPECT_EQ(ier, 0) << c.xl << " " << c.xr;
        EXPECT_EQ(capture.all(stderr), "Error detected in nlsolv.\nfunc(xl) or func(xr) is not a number.\n");
    }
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

// A pivot of 2^-51 against entries of 1, left by columns that differ by one rounding step, is
// above the rounding of its row and is solved, and so is an ill-conditioned but regular matrix
// (Hilbert, condition about 1.5e10); pivots that are exactly zero are refused.
TEST(RootsTest, MatsolRefusesOnlyAZeroPivot)
{
    struct PivotCase {
        std::vector<double> a, b;  // by columns
        int result;
        std::vector<double> x;
    };
    const double tiny = std::ldexp(1.0, -51);
    const PivotCase cases[] = {
        // [1 1; 1 1 + 2^-51]: pivots 1 and 2^-51, solution (1, 1) exactly
        {{1.0, 1.0, 1.0, 1.0 + tiny}, {2.0, 2.0 + tiny}, 1, {1.0, 1.0}},
        // the same with b = (1, 1 + 2^-51): solution (0, 1)
        {{1.0, 1.0, 1.0, 1.0 + tiny}, {1.0, 1.0 + tiny}, 1, {0.0, 1.0}},
        // [1 2; 2 4]: after the interchange the second pivot is 2 - 0.5 * 4 = 0 exactly
        {{1.0, 2.0, 2.0, 4.0}, {1.0, 2.0}, 0, {0.0, 0.0}},
        // a zero column: the first pivot is 0
        {{0.0, 0.0, 1.0, 3.0}, {1.0, 3.0}, 0, {0.0, 0.0}},
    };
    for (const PivotCase& c : cases) {
        std::vector<double> a = c.a, b = c.b, x{9.0, 9.0};
        int n = 2;
        EXPECT_EQ(matsol(&n, a.data(), b.data(), x.data()), c.result) << c.b[1];
        EXPECT_EQ(x, c.x) << c.b[1];
        EXPECT_EQ(b, c.b);
    }

    int n = 8;
    std::vector<double> hilbert(64), rhs(8, 0.0), solution(8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) hilbert[i + 8 * j] = 1.0 / (i + j + 1);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) rhs[i] += hilbert[i + 8 * j];  // the solution is all ones
    EXPECT_EQ(matsol(&n, hilbert.data(), rhs.data(), solution.data()), 1);
    for (double v : solution) EXPECT_NEAR(v, 1.0, 1e-4);
}

// Singular matrices whose elimination leaves rounding noise instead of a zero pivot: the third
// row the sum of the first two (the last pivot 2^-51 against entries up to 7), or (in decimals) three times the
// first; refused with zeros like an exact zero pivot. The same matrices with one entry moved by 1
// are regular and solved (the solution checked by its residual).
TEST(RootsTest, MatsolRefusesPivotsAtTheRoundingOfTheirRow)
{
    struct Case {
        std::vector<double> rows;  // row by row
        int result;
    };
    const Case cases[] = {
        {{7, 3, 5, 2, 9, 4, 9, 12, 9}, 0},
        {{0.1, 0.7, 0.3, 0.2, 0.9, 0.4, 0.3, 2.1, 0.9}, 0},
        {{7, 3, 5, 2, 9, 4, 9, 12, 10}, 1},
        {{1e-3, 3e-3, 5e-3, 2e5, 9e5, 4e5, 9, 12, 10}, 1},  // rows of very different scales
    };
    for (const Case& c : cases) {
        std::vector<double> a(9), x(3, 9.0), b = {1.0, 2.0, 3.0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[static_cast<size_t>(i + 3 * j)] = c.rows[static_cast<size_t>(3 * i + j)];
        int n = 3;
        EXPECT_EQ(matsol(&n, a.data(), b.data(), x.data()), c.result) << c.rows[0];
        if (c.result == 0) {
            EXPECT_EQ(x, std::vector<double>(3, 0.0));
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            double r = -b[static_cast<size_t>(i)];
            for (int j = 0; j < 3; ++j) r += c.rows[static_cast<size_t>(3 * i + j)] * x[static_cast<size_t>(j)];
            EXPECT_NEAR(r, 0.0, 1e-9 * std::fabs(b[static_cast<size_t>(i)])) << c.rows[0] << " row " << i;
        }
    }
}

// The factors left in a are the column-oriented elimination's: U on and above the diagonal and
// the multipliers negated below it, each where it was computed. By hand for the columns
// (2, 4, -2), (1, -6, 7), (1, 0, 2): row 2 is the first pivot (4), the multipliers of step 1 are
// -(2/4) and -(-2/4), the second column becomes (-6, 4, 4), whose multiplier is -(4/4), and the
// third (0, 1, 1). The solution of b = (7, -8, 18) is (1, 2, 3); every step is exact.
TEST(RootsTest, MatsolLeavesTheColumnEliminationsFactors)
{
    double a[9] = {2, 4, -2, 1, -6, 7, 1, 0, 2};
    double b[3] = {7, -8, 18};
    double x[3] = {0, 0, 0};
    int n = 3;
    ASSERT_EQ(matsol(&n, a, b, x), 1);
    const double factors[9] = {4, -0.5, 0.5, -6, 4, -1, 0, 1, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], factors[i]) << "element " << i % 3 << "," << i / 3;
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(x[2], 3.0);
    EXPECT_EQ(b[0], 7.0);
    EXPECT_EQ(b[1], -8.0);
    EXPECT_EQ(b[2], 18.0);
}

// Beyond the pivots kept on the stack the same solve runs on allocated pivots: a 40 by 40 system
// with a known solution, and one with a zero row (singular: the row stays zero through every
// elimination step, so its last pivot is exactly 0).
TEST(RootsTest, MatsolOfLargerSystems)
{
    int n = 40;
    std::vector<double> a(n * n), b(n, 0.0), x(n, 9.0), want(n);
    for (int i = 0; i < n; ++i) want[i] = i % 7 - 3;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i + j * n] = i == j ? 4.0 * n : ((i * 7 + j * 3) % 11) - 5;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) b[i] += a[i + j * n] * want[j];
    ASSERT_EQ(matsol(&n, a.data(), b.data(), x.data()), 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 1e-12) << i;

    std::vector<double> singular(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) singular[i + j * n] = i == j ? 4.0 * n : ((i * 7 + j * 3) % 11) - 5;
    for (int j = 0; j < n; ++j) singular[17 + j * n] = 0.0;
    EXPECT_EQ(matsol(&n, singular.data(), b.data(), x.data()), 0);
    EXPECT_EQ(x, std::vector<double>(n, 0.0));
}

// The exact determinant of a small integer matrix (rows of ints) by fraction-free elimination.
__int128 IntegerDeterminant(std::vector<std::vector<__int128>> m)
{
    const size_t n = m.size();
    __int128 previous = 1, sign = 1;
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        while (p < n && m[p][k] == 0) ++p;
        if (p == n) return 0;
        if (p != k) {
            std::swap(m[p], m[k]);
            sign = -sign;
        }
        for (size_t i = k + 1; i < n; ++i)
            for (size_t j = k + 1; j < n; ++j) m[i][j] = (m[i][j] * m[k][k] - m[i][k] * m[k][j]) / previous;
        previous = m[k][k];
    }
    return sign * m[n - 1][n - 1];
}

// x of A x = b by an elimination in long double with scaled partial pivoting (rows by rows).
std::vector<long double> ExtendedSolve(std::vector<std::vector<long double>> a, std::vector<long double> b)
{
    const size_t n = a.size();
    std::vector<long double> scale(n, 0.0L);
    for (size_t i = 0; i < n; ++i)
        for (long double v : a[i]) scale[i] = std::max(scale[i], std::fabs(v));
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) / scale[i] > std::fabs(a[p][k]) / scale[p]) p = i;
        std::swap(a[p], a[k]);
        std::swap(b[p], b[k]);
        std::swap(scale[p], scale[k]);
        for (size_t i = k + 1; i < n; ++i) {
            const long double l = a[i][k] / a[k][k];
            for (size_t j = k; j < n; ++j) a[i][j] -= l * a[k][j];
            b[i] -= l * b[k];
        }
    }
    std::vector<long double> x(n);
    for (size_t i = n; i-- > 0;) {
        long double r = b[i];
        for (size_t j = i + 1; j < n; ++j) r -= a[i][j] * x[j];
        x[i] = r / a[i][i];
    }
    return x;
}

// Rows of every scale from about 1e-12 to 1e12: a fixed-seed family of integer matrices of order
// 2 to 8 with rows scaled by powers of two (exact) or of ten. Singular ones have a row that is an
// exact combination of two others of scales up to 2^40 apart (in doubles, every entry exact):
// refused with zeros. Regular ones (a non-zero exact integer determinant) are solved to the
// solution of a long double elimination. The case of the issue: rows (1e10, 3e10, 5e10),
// (2, 9, 4) and their exact sum.
TEST(RootsTest, MatsolRankOfRowsOfEveryScale)
{
    {
        const double rows[9] = {1e10, 3e10, 5e10, 2, 9, 4, 1e10 + 2, 3e10 + 9, 5e10 + 4};
        std::vector<double> a(9), b = {1.0, 2.0, 3.0}, x(3, 9.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[size_t(i + 3 * j)] = rows[3 * i + j];
        int n = 3;
        EXPECT_EQ(matsol(&n, a.data(), b.data(), x.data()), 0);
        EXPECT_EQ(x, std::vector<double>(3, 0.0));
    }
    std::mt19937 rng(9408);
    std::uniform_int_distribution<int> entry(-9, 9), coefficient(1, 3), exponent(-40, 40), decade(-12, 12);
    int singularSeen = 0, regularSeen = 0;
    for (int trial = 0; trial < 600; ++trial) {
        int n = 2 + trial % 7;
        const size_t un = static_cast<size_t>(n);
        std::vector<std::vector<double>> rows(un, std::vector<double>(un));
        std::vector<std::vector<__int128>> integers(un, std::vector<__int128>(un));
        for (size_t i = 0; i < un; ++i)
            for (size_t j = 0; j < un; ++j) integers[i][j] = entry(rng);
        const bool powersOfTwo = trial % 2 == 0;
        std::vector<double> scale(un);
        for (double& f : scale) f = powersOfTwo ? std::ldexp(1.0, exponent(rng)) : std::pow(10.0, decade(rng));
        for (size_t i = 0; i < un; ++i)
            for (size_t j = 0; j < un; ++j) rows[i][j] = static_cast<double>(integers[i][j]) * scale[i];
        bool singular = IntegerDeterminant(integers) == 0;
        // with rows scaled by powers of ten the rounded entries no longer keep an exact singularity
        if (singular && !powersOfTwo) continue;
        if (powersOfTwo && n >= 3 && trial % 4 == 0) {
            // row d = c1 row r + c2 row q, the two of scales at most 2^40 apart, then scaled
            const size_t d = rng() % un, r = (d + 1) % un, q = (d + 2) % un;
            scale[q] = std::ldexp(scale[r], std::uniform_int_distribution<int>(-40, 40)(rng));
            for (size_t j = 0; j < un; ++j) rows[q][j] = static_cast<double>(integers[q][j]) * scale[q];
            const double c1 = coefficient(rng), c2 = -coefficient(rng);
            const double s = std::ldexp(1.0, exponent(rng) / 2);
            for (size_t j = 0; j < un; ++j) rows[d][j] = (c1 * rows[r][j] + c2 * rows[q][j]) * s;
            singular = true;
        }
        std::vector<double> a(un * un), b(un), x(un, 9.0);
        for (size_t i = 0; i < un; ++i) {
            b[i] = static_cast<double>(entry(rng)) * scale[i];
            for (size_t j = 0; j < un; ++j) a[i + j * un] = rows[i][j];
        }
        const std::vector<double> bCopy = b;
        const int result = matsol(&n, a.data(), b.data(), x.data());
        if (singular) {
            ++singularSeen;
            EXPECT_EQ(result, 0) << "trial " << trial;
            EXPECT_EQ(x, std::vector<double>(un, 0.0)) << "trial " << trial;
            continue;
        }
        ++regularSeen;
        ASSERT_EQ(result, 1) << "trial " << trial;
        EXPECT_EQ(b, bCopy);
        std::vector<std::vector<long double>> ea(un, std::vector<long double>(un));
        std::vector<long double> eb(un);
        for (size_t i = 0; i < un; ++i) {
            eb[i] = bCopy[i];
            for (size_t j = 0; j < un; ++j) ea[i][j] = rows[i][j];
        }
        const std::vector<long double> reference = ExtendedSolve(ea, eb);
        long double largest = 0;
        for (long double v : reference) largest = std::max(largest, std::fabs(v));
        for (size_t j = 0; j < un; ++j)
            EXPECT_NEAR(x[j], static_cast<double>(reference[j]), 1e-9 * static_cast<double>(largest))
                << "trial " << trial << " x" << j;
    }
    EXPECT_GT(singularSeen, 100);
    EXPECT_GT(regularSeen, 300);
}

// Solves the system given by rows with matsol and checks it against the long double elimination,
// each unknown in its own scale, to the relative accuracy given; returns matsol's result.
int SolveAgainstExtended(const std::vector<std::vector<double>>& rows, const std::vector<double>& b,
                         const std::string& name, double accuracy = 1e-9)
{
    const size_t un = rows.size();
    int n = static_cast<int>(un);
    std::vector<double> a(un * un), x(un, 9.0), bCopy = b;
    for (size_t i = 0; i < un; ++i)
        for (size_t j = 0; j < un; ++j) a[i + j * un] = rows[i][j];
    const int result = matsol(&n, a.data(), bCopy.data(), x.data());
    EXPECT_EQ(bCopy, b) << name;
    if (result != 1) {
        EXPECT_EQ(x, std::vector<double>(un, 0.0)) << name;
        return result;
    }
    std::vector<std::vector<long double>> ea(un, std::vector<long double>(un));
    std::vector<long double> eb(b.begin(), b.end());
    for (size_t i = 0; i < un; ++i)
        for (size_t j = 0; j < un; ++j) ea[i][j] = rows[i][j];
    const std::vector<long double> reference = ExtendedSolve(ea, eb);
    // in units where each column's largest entry is about 1, the unknowns are compared together
    std::vector<long double> unit(un, 0.0L);
    long double largest = 0;
    for (size_t j = 0; j < un; ++j) {
        for (size_t i = 0; i < un; ++i) unit[j] = std::max(unit[j], std::fabs(ea[i][j]));
        largest = std::max(largest, std::fabs(reference[j] * unit[j]));
    }
    for (size_t j = 0; j < un; ++j)
        EXPECT_NEAR(static_cast<double>(x[j] * unit[j]), static_cast<double>(reference[j] * unit[j]),
                    accuracy * static_cast<double>(largest))
            << name << " x" << j;
    return result;
}

// The verdict does not depend on the units of the unknowns (the scale of the columns) any more
// than on those of the equations: [[1, 1e20], [1, 0]] (determinant -1e20) and [[1e9, 1e-9], [1e9,
// 2e-9]] (determinant 1) are solved; Hilbert's matrix of order 8 and the regular 3 x 3 matrices
// above, with their columns scaled by powers of two from 2^-30 to 2^30 (exact), are solved to the
// long double solution; the singular ones so scaled (the row sum, three times a row in
// decimals, [1 2; 2 4], a zero column, rows near 1e10 beside their sum) stay refused.
TEST(RootsTest, MatsolOfUnknownsOfEveryScale)
{
    EXPECT_EQ(SolveAgainstExtended({{1.0, 1e20}, {1.0, 0.0}}, {2.0, 1.0}, "[1 1e20; 1 0]"), 1);
    EXPECT_EQ(SolveAgainstExtended({{1e9, 1e-9}, {1e9, 2e-9}}, {1.0, 2.0}, "[1e9 1e-9; 1e9 2e-9]"), 1);
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
        int result;
    };
    const std::vector<Case> cases = {
        {"regular 3x3", {{0.0, 1.0, 4.0}, {2.0, 1.0, -1.0}, {1.0, 3.0, 2.0}}, 1},
        {"regular 7 3 5", {{7, 3, 5}, {2, 9, 4}, {9, 12, 10}}, 1},
        {"regular rows of unlike scale", {{1e-3, 3e-3, 5e-3}, {2e5, 9e5, 4e5}, {9, 12, 10}}, 1},
        {"regular factors", {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}}, 1},
        {"row sum", {{7, 3, 5}, {2, 9, 4}, {9, 12, 9}}, 0},
        {"three times a row in decimals", {{0.1, 0.7, 0.3}, {0.2, 0.9, 0.4}, {0.3, 2.1, 0.9}}, 0},
        {"rows near 1e10 and their sum", {{1e10, 3e10, 5e10}, {2, 9, 4}, {1e10 + 2, 3e10 + 9, 5e10 + 4}}, 0},
        {"[1 2; 2 4]", {{1.0, 2.0}, {2.0, 4.0}}, 0},
        {"zero column", {{0.0, 1.0}, {0.0, 3.0}}, 0},
    };
    const std::vector<std::vector<int>> shifts = {{0, 0, 0}, {-30, 30, 0}, {30, 0, -30}, {-30, -30, 30}};
    for (const Case& c : cases)
        for (const auto& shift : shifts) {
            std::vector<std::vector<double>> rows = c.rows;
            for (auto& r : rows)
                for (size_t j = 0; j < r.size(); ++j) r[j] = std::ldexp(r[j], shift[j]);
            const std::vector<double> b(rows.size(), 1.0);
            EXPECT_EQ(SolveAgainstExtended(rows, b, c.name), c.result)
                << c.name << " shifts " << shift[0] << " " << shift[1] << " " << shift[2];
        }
    for (const bool ascending : {true, false}) {
        std::vector<std::vector<double>> hilbert(8, std::vector<double>(8));
        std::vector<double> rhs(8, 0.0);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                rhs[size_t(i)] += 1.0 / (i + j + 1);
                hilbert[size_t(i)][size_t(j)] = std::ldexp(1.0 / (i + j + 1), (ascending ? 1 : -1) * (-30 + 60 * j / 7));
            }
        // condition about 1.5e10: the double solve is good to about 1e-6
        EXPECT_EQ(SolveAgainstExtended(hilbert, rhs, "hilbert 8 scaled", 1e-5), 1);
    }
}

// Rows and columns of every scale at once: the fixed-seed family of integer matrices of order 2
// to 8 with rows and columns scaled by powers of two from 2^-40 to 2^40 (exact). Singular ones
// have a row, or a column, that is an exact combination of two others (the combination formed
// before the scaling, in integers): refused with zeros. Regular ones are solved to the long
// double solution.
TEST(RootsTest, MatsolRankOfRowsAndColumnsOfEveryScale)
{
    std::mt19937 rng(10102);
    std::uniform_int_distribution<int> entry(-9, 9), coefficient(1, 3), exponent(-40, 40);
    int singularSeen = 0, regularSeen = 0;
    for (int trial = 0; trial < 800; ++trial) {
        const size_t un = static_cast<size_t>(2 + trial % 7);
        std::vector<std::vector<__int128>> integers(un, std::vector<__int128>(un));
        for (auto& r : integers)
            for (auto& v : r) v = entry(rng);
        if (un >= 3 && trial % 3 != 0) {
            const size_t d = rng() % un, r = (d + 1) % un, q = (d + 2) % un;
            const int c1 = coefficient(rng), c2 = -coefficient(rng);
            for (size_t k = 0; k < un; ++k) {
                if (trial % 3 == 1)
                    integers[d][k] = c1 * integers[r][k] + c2 * integers[q][k];
                else
                    integers[k][d] = c1 * integers[k][r] + c2 * integers[k][q];
            }
        }
        const bool singular = IntegerDeterminant(integers) == 0;
        std::vector<int> rowShift(un), columnShift(un);
        for (int& e : rowShift) e = exponent(rng);
        for (int& e : columnShift) e = exponent(rng);
        std::vector<std::vector<double>> rows(un, std::vector<double>(un));
        std::vector<double> b(un);
        for (size_t i = 0; i < un; ++i) {
            b[i] = std::ldexp(static_cast<double>(entry(rng)), rowShift[i]);
            for (size_t j = 0; j < un; ++j)
                rows[i][j] = std::ldexp(static_cast<double>(integers[i][j]), rowShift[i] + columnShift[j]);
        }
        const int result = SolveAgainstExtended(rows, b, "trial " + std::to_string(trial));
        if (singular) {
            ++singularSeen;
            EXPECT_EQ(result, 0) << "trial " << trial;
        } else {
            ++regularSeen;
            EXPECT_EQ(result, 1) << "trial " << trial;
        }
    }
    EXPECT_GT(singularSeen, 300);
    EXPECT_GT(regularSeen, 200);
}

// An empty system (order 0 or below) is solved without touching the arrays.
TEST(RootsTest, MatsolOfAnEmptySystem)
{
    for (int n : {0, -3}) EXPECT_EQ(matsol(&n, nullptr, nullptr, nullptr), 1) << n;
}

// The fit solves the normal equations by Cramer's rule. On data of known coefficients whose
// sums are small integers and quarters, every sum, determinant and quotient is exact, so the
// coefficients come back to the bit; a determinant of exactly 0 (equal abscissae, or too few
// distinct ones for a parabola) gives ier = 1 and no result.
TEST(RootsTest, PolyfitSolvesTheNormalEquationsByCramersRule)
{
    struct FitCase {
        std::vector<double> x;
        int degree;
        std::vector<double> coefficients;  // ascending powers; y is made from them
    };
    const FitCase exact[] = {
        {{-2, -1, 0, 1, 2, 3}, 2, {3.0, -2.0, 0.5}},
        {{0, 1, 2, 4, 8}, 2, {-1.0, 0.25, 2.0}},
        {{-3, -1, 2, 5}, 1, {1.5, -0.75}},
        {{0, 1, 2}, 1, {1.0, 2.0}},
    };
    for (const FitCase& c : exact) {
        std::vector<double> x = c.x, y;
        for (double v : x) {
            double value = 0.0, power = 1.0;
            for (double a : c.coefficients) {
                value += a * power;
                power *= v;
            }
            y.push_back(value);
        }
        int ier = -1;
        double* a = polyfit(x.data(), y.data(), static_cast<int>(x.size()), c.degree, &ier);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ier, 0);
        for (size_t k = 0; k < c.coefficients.size(); ++k) EXPECT_EQ(a[k], c.coefficients[k]) << "a" << k;
        std::free(a);
    }

    struct ZeroCase {
        std::vector<double> x;
        int degree;
    };
    const ZeroCase zeros[] = {
        {{2, 2, 2}, 1}, {{2, 2, 2}, 2}, {{2.0, 2.0, 5.0}, 2}, {{-1.5, 4.0}, 2}, {{0.25}, 1},
        // degenerate sets whose determinant rounds to a few units of the last place, not to 0
        {{0.3, 0.3, 0.3}, 1}, {{0.1, 0.1, 0.1, 0.1, 0.1}, 1}, {{0.3, 0.3, 0.3}, 2}, {{0.1, 0.7}, 2},
        {{0.3, 1.1}, 2}, {{-0.2, 0.9}, 2}, {{0.3, 0.3, 0.9}, 2}, {{1.3, 1.3, 2.7, 2.7}, 2},
    };
    for (const ZeroCase& c : zeros) {
        std::vector<double> x = c.x, y(c.x.size(), 1.0);
        int ier = -1;
        EXPECT_EQ(polyfit(x.data(), y.data(), static_cast<int>(x.size()), c.degree, &ier), nullptr) << c.x[0];
        EXPECT_EQ(ier, 1) << c.x[0];
    }
    // two equal abscissae of three fix no parabola, but a line: through (2, 1.5) and (5, 3)
    double three[3] = {2.0, 2.0, 5.0}, ys[3] = {1.0, 2.0, 3.0};
    int ier = -1;
    double* a = polyfit(three, ys, 3, 1, &ier);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(a[1], 0.5);
    EXPECT_EQ(a[0], 0.5);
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

// Exact data far from 0 or on abscissas a rounding step apart: the abscissas are centred and
// scaled before the sums, so their powers do not cancel (numpy.polyfit fits these exactly:
// y = 0.5 x^2 - 998 x + 498001 on 1000..1004, y = 2 x + 1 far out).
TEST(RootsTest, PolyfitOfAbscissasFarFromZero)
{
    struct Case {
        std::vector<double> x;
        int degree;
        std::vector<double> a;  // ascending powers
        double tolerance;       // on each coefficient, relative to its size or 1
    };
    const double step = std::ldexp(1.0, -52);
    const Case cases[] = {
        {{1000, 1001, 1002, 1003, 1004}, 2, {498001.0, -998.0, 0.5}, 1e-6},
        {{1e6, 1e6 + 1, 1e6 + 2, 1e6 + 3, 1e6 + 4}, 1, {1.0, 2.0}, 1e-9},
        {{1e8, 1e8 + 1, 1e8 + 2, 1e8 + 3, 1e8 + 4}, 1, {1.0, 2.0}, 1e-7},
        {{-1e8, -1e8 + 2, -1e8 + 4}, 1, {-3.0, 0.25}, 1e-7},
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.x, y;
        for (double v : x) y.push_back(c.degree == 2 ? (c.a[2] * v + c.a[1]) * v + c.a[0] : c.a[1] * v + c.a[0]);
        int ier = -1;
        double* a = polyfit(x.data(), y.data(), static_cast<int>(x.size()), c.degree, &ier);
        ASSERT_NE(a, nullptr) << c.x[0];
        EXPECT_EQ(ier, 0);
        for (int k = 0; k <= c.degree; ++k)
            EXPECT_NEAR(a[k], c.a[static_cast<size_t>(k)], c.tolerance * std::max(1.0, std::fabs(c.a[static_cast<size_t>(k)])))
                << c.x[0] << " a" << k;
        std::free(a);
    }
    // two distinct abscissas a rounding step apart fix a line: through (1, 1) and (1 + 2^-52, 2)
    double two[3] = {1.0, 1.0 + step, 1.0}, ys[3] = {1.0, 2.0, 1.0};
    int ier = -1;
    double* a = polyfit(two, ys, 3, 1, &ier);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ier, 0);
    EXPECT_DOUBLE_EQ(a[1], 1.0 / step);  // y = 1 + (x - 1) / 2^-52
    EXPECT_DOUBLE_EQ(a[0], 1.0 - 1.0 / step);
    std::free(a);
    // ... and one abscissa three times stays refused
    double same[3] = {0.3, 0.3, 0.3};
    ier = -1;
    EXPECT_EQ(polyfit(same, ys, 3, 1, &ier), nullptr);
    EXPECT_EQ(ier, 1);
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
