// Polynomial response surfaces: enumeration, values, derivatives against finite differences,
// handles and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/tables/response_surface.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Coefficient rows held for CreateRsmSpace: per response, rows of rowLength doubles.
struct Matrices {
    // Storage owned by the helper, indexed as data[response][row][column]; the pointer arrays
    // built by get() point into these vectors, so data must not be resized while a handle created
    // from them is still being built.
    std::vector<std::vector<std::vector<double>>> data;
    std::vector<std::vector<double*>> rowPointers;
    std::vector<double**> list;

    // Rebuilds both pointer layers on each call, so pointers from an earlier get() are invalid
    // afterwards. The outer list is filled in a second loop, after rowPointers has stopped
    // growing, so each rp.data() it stores is taken from a vector in its final place.
    double*** get()
    {
        rowPointers.clear();
        list.clear();
        for (auto& m : data) {
            rowPointers.emplace_back();
            for (auto& row : m) rowPointers.back().push_back(row.data());
        }
        for (auto& rp : rowPointers) list.push_back(rp.data());
        return list.data();
    }
};

// CreateRsmSpace takes every scalar by address, so order, n and the response count (one per outer
// entry of m.data) are passed as pointers; a negative result is treated by the tests as a refused
// surface.
int Create(int order, int n, Matrices& m, char* const* inputs = nullptr, char* const* outputs = nullptr)
{
    int responses = static_cast<int>(m.data.size());
    return CreateRsmSpace(&order, &n, &responses, m.get(), inputs, outputs);
}

// capture_ collects what the library prints, so the tests can compare its messages to stderr and
// stdout text exactly.
class RsmTest : public ::testing::Test {
protected:
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

// Independent evaluation of a monomial-form surface: enumerate the non-decreasing sequences.
double MonomialValue(const std::vector<double>& c, int n, int k, const double* x)
{
    // s holds k factor indices in non-decreasing order, where 0 stands for the constant 1 and v >
    // 0 for x[v-1]. For n = 2, k = 3 the walk is 000, 001, 002, 011, 012, 022, 111, 112, 122, 222,
    // which gives 1, x1, x2, x1^2, x1 x2, x2^2, x1^3, ... in the coefficient order under test.
    std::vector<int> s(static_cast<size_t>(k), 0);
    double y = 0.0;
    size_t j = 0;
    for (;;) {
        double m = 1.0;
        for (int v : s)
            if (v > 0) m *= x[v - 1];
        y += c[j++] * m;
        // Find the rightmost index that can still grow; when every entry equals n, all C(n+k, k)
        // terms have been visited.
        int i = k - 1;
        while (i >= 0 && s[static_cast<size_t>(i)] == n) --i;
        if (i < 0) break;
        // Raising s[i] and copying it to every later slot keeps the sequence non-decreasing, so
        // each monomial is produced once; for example, 022 becomes 111.
        int v = s[static_cast<size_t>(i)] + 1;
        for (int q = i; q < k; ++q) s[static_cast<size_t>(q)] = v;
    }
    // j must match the coefficient count exactly; a mismatch means the test's row count and the
    // enumeration disagree.
    EXPECT_EQ(j, c.size());
    return y;
}

TEST_F(RsmTest, TermCountsAndEnumerationOrder)
{
    // The counts match C(n+k, k) - 1, which is the number of terms without the constant: C(5,3) -
    // 1 = 9 and C(5,2) - 1 = 9, so rows are RsmTermCount + 1 elsewhere. A result of -1 marks a
    // count that overflows int.
    EXPECT_EQ(RsmTermCount(2, 3), 9);
    EXPECT_EQ(RsmTermCount(2, 0), 0);
    EXPECT_EQ(RsmTermCount(3, 2), 9);
    EXPECT_EQ(RsmTermCount(2147483647, 2), -1);
    EXPECT_EQ(RsmTermCount(100, 100), -1);  // C(200, 100) does not fit an int

    // n = 2, k = 3: 1, x1, x2, x1^2, x1 x2, x2^2, x1^3, x1^2 x2, x1 x2^2, x2^3
    const double x[2] = {2.0, 3.0};
    // Each term evaluated at x1 = 2, x2 = 3, for example x1 x2^2 = 2 * 9 = 18.
    const double expected[10] = {1, 2, 3, 4, 6, 9, 8, 12, 18, 27};
    for (int term = 0; term < 10; ++term) {
        Matrices m;
        m.data.resize(1);
        // Order-3 surfaces take one coefficient per row, and a unit vector isolates a single term.
        for (int j = 0; j < 10; ++j) m.data[0].push_back({j == term ? 1.0 : 0.0});
        int h = Create(3, 2, m);
        ASSERT_GE(h, 0);
        // Response index -1 asks for every response, one output value each; this surface has one.
        int all = -1;
        double y = 0;
        ASSERT_EQ(rsmeval(&h, &all, x, &y), 1);
        EXPECT_EQ(y, expected[term]) << term;
        rsmfree(&h);
    }
}

TEST_F(RsmTest, QuadraticFormExample)
{
    Matrices m;
    // With only row 0, column 1 set, the surface reduces to 2*x1: at x1 = 1.5 its value is 3 and
    // its slope is 2, so the entry is counted once rather than mirrored, and there is no
    // curvature.
    m.data = {{{0, 2, 0}, {0, 0, 0}, {0, 0, 0}}};
    int h = Create(2, 2, m);
    const double x[2] = {1.5, -4.0};
    int one = 1, axis = 1;
    double v = 0;
    ASSERT_EQ(rsmeval(&h, &one, x, &v), 1);
    EXPECT_EQ(v, 3.0);
    ASSERT_EQ(rsmevald(&h, &one, &axis, x, &v), 1);
    EXPECT_EQ(v, 2.0);
    // Prefilled with 9 so the test shows that each of the n(n+1)/2 = 3 upper-triangle entries is
    // written.
    double all2[3] = {9, 9, 9};
    ASSERT_EQ(rsmevalalld2(&h, &one, x, all2), 1);
    EXPECT_EQ(all2[0], 0.0);
    EXPECT_EQ(all2[1], 0.0);
    EXPECT_EQ(all2[2], 0.0);
}

TEST_F(RsmTest, CubeTermSecondDerivative)
{
    Matrices m;
    m.data.resize(1);
    // Coefficient 6 is x1^3 in the enumeration order, so d2/dx1^2 = 6*x1 = 7.5, and the mixed
    // second derivative is 0 because x2 does not appear. Axes are numbered from 1.
    for (int j = 0; j < 10; ++j) m.data[0].push_back({j == 6 ? 1.0 : 0.0});  // x1^3
    int h = Create(3, 2, m);
    const double x[2] = {1.25, 7.0};
    int one = 1;
    int axes[2] = {1, 1};
    double v = 0;
    ASSERT_EQ(rsmevald2(&h, &one, axes, x, &v), 1);
    EXPECT_DOUBLE_EQ(v, 6 * 1.25);
    axes[1] = 2;
    ASSERT_EQ(rsmevald2(&h, &one, axes, x, &v), 1);
    EXPECT_EQ(v, 0.0);
}

// Random surfaces of several forms: derivatives against central differences of the values,
// values of the monomial form against an independent enumeration.
TEST_F(RsmTest, DerivativesMatchFiniteDifferences)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct Form {
        int order, n;
    } forms[] = {{0, 3}, {2, 3}, {3, 2}, {4, 3}, {5, 2}};
    for (const Form& f : forms) {
        SCOPED_TRACE(std::to_string(f.order) + " " + std::to_string(f.n));
        // Orders 0 to 2 take an (n+1) x (n+1) matrix per response, and higher orders take
        // RsmTermCount + 1 rows of one coefficient; for order 5 with n = 2 that is C(7,5) = 21
        // rows.
        const int rows = f.order <= 2 ? f.n + 1 : RsmTermCount(f.n, f.order) + 1;
        const int len = f.order <= 2 ? f.n + 1 : 1;
        Matrices m;
        m.data.resize(2);
        for (auto& mat : m.data)
            for (int r = 0; r < rows; ++r) {
                mat.emplace_back();
                for (int c = 0; c < len; ++c) mat.back().push_back(u(rng));
            }
        int h = Create(f.order, f.n, m);
        ASSERT_GE(h, 0);
        int all = -1;
        std::vector<double> x(static_cast<size_t>(f.n));
        for (double& v : x) v = u(rng);
        std::vector<double> y(2);
        ASSERT_EQ(rsmeval(&h, &all, x.data(), y.data()), 1);
        // Only the monomial form has an independent evaluator, checked on the second response so
        // that response indexing is covered as well.
        if (f.order > 2) {
            std::vector<double> c0;
            for (auto& row : m.data[1]) c0.push_back(row[0]);
            EXPECT_NEAR(y[1], MonomialValue(c0, f.n, f.order, x.data()), 1e-13);
        }
        // The gradient is laid out as n entries per response, and the Hessian as n(n+1)/2
        // upper-triangle entries per response.
        std::vector<double> grad(static_cast<size_t>(2 * f.n)), hess(static_cast<size_t>(f.n * (f.n + 1)));
        ASSERT_EQ(rsmevalalld(&h, &all, x.data(), grad.data()), 1);
        ASSERT_EQ(rsmevalalld2(&h, &all, x.data(), hess.data()), 1);
        // Central differences have O(step^2) error, so a step of 1e-5 leaves room within the 1e-7
        // and 1e-6 tolerances.
        const double step = 1e-5;
        for (int a = 0; a < f.n; ++a) {
            std::vector<double> xp = x, xm = x;
            xp[static_cast<size_t>(a)] += step;
            xm[static_cast<size_t>(a)] -= step;
            std::vector<double> yp(2), ym(2), gp(static_cast<size_t>(2 * f.n)), gm(static_cast<size_t>(2 * f.n));
            rsmeval(&h, &all, xp.data(), yp.data());
            rsmeval(&h, &all, xm.data(), ym.data());
            rsmevalalld(&h, &all, xp.data(), gp.data());
            rsmevalalld(&h, &all, xm.data(), gm.data());
            for (int r = 0; r < 2; ++r) {
                EXPECT_NEAR(grad[static_cast<size_t>(r * f.n + a)], (yp[r] - ym[r]) / (2 * step), 1e-7);
                // Hessian row a against the difference of the gradients, upper triangle
                int offset = r * f.n * (f.n + 1) / 2;
                for (int a2 = 0; a2 < f.n; ++a2) {
                    int i = std::min(a, a2), j = std::max(a, a2);
                    // Row i of the packed upper triangle starts at i*n - i*(i-1)/2. For n = 3,
                    // rows start at 0, 3 and 5, and (1,2) maps to 3 + 1 = 4.
                    int pos = offset + i * f.n - i * (i - 1) / 2 + (j - i);
                    const double fd =
                        (gp[static_cast<size_t>(r * f.n + a2)] - gm[static_cast<size_t>(r * f.n + a2)]) / (2 * step);
                    EXPECT_NEAR(hess[static_cast<size_t>(pos)], fd, 1e-6);
                }
            }
        }
        // single-derivative entries agree with the all-derivative blocks
        int second = 2, axis = f.n;
        double d = 0;
        ASSERT_EQ(rsmevald(&h, &second, &axis, x.data(), &d), 1);
        EXPECT_DOUBLE_EQ(d, grad[static_cast<size_t>(f.n + f.n - 1)]);
        rsmfree(&h);
    }
}

TEST_F(RsmTest, InvalidArgumentsAndFreedHandles)
{
    Matrices m;
    m.data = {{{1, 0}, {0, 1}}};
    // This is the first handle of a fresh table, hence 0.
    int h = Create(2, 1, m);
    ASSERT_EQ(h, 0);
    const double x[1] = {2.0};
    double v = -5;
    struct Case {
        int handle, response, axis0, axis1;
        int routine;  // 0 eval, 1 d, 2 d2, 3 alld, 4 alld2
        const char* message;
    } cases[] = {
        {3, 1, 1, 1, 0, "\n\nCall to rsmeval with invalid index 3\n"},
        {0, 0, 1, 1, 0, "\n\nCall to rsmeval with invalid response index 0\n"},
        {0, 2, 1, 1, 1, "\n\nCall to rsmevald with invalid response index 2\n"},
        {0, 1, 2, 1, 1, "\n\nCall to rsmevald with invalid axis direction 2\n"},
        {0, 1, 0, 1, 2, "\n\nCall to rsmevald2 with invalid first axis direction 0\n"},
        {0, 1, 1, 5, 2, "\n\nCall to rsmevald2 with invalid second axis direction 5\n"},
        {-1, 1, 1, 1, 3, "\n\nCall to rsmevalalld with invalid index -1\n"},
        {0, 7, 1, 1, 4, "\n\nCall to rsmevalalld2 with invalid response index 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        capture_.clear();
        int axes[2] = {c.axis0, c.axis1};
        int result = -1;
        switch (c.routine) {
        case 0: result = rsmeval(&c.handle, &c.response, x, &v); break;
        case 1: result = rsmevald(&c.handle, &c.response, &c.axis0, x, &v); break;
        case 2: result = rsmevald2(&c.handle, &c.response, axes, x, &v); break;
        case 3: result = rsmevalalld(&c.handle, &c.response, x, &v); break;
        case 4: result = rsmevalalld2(&c.handle, &c.response, x, &v); break;
        }
        EXPECT_EQ(result, 0);
        // Each refused call returns 0 and leaves the output untouched.
        EXPECT_EQ(v, -5.0);
        EXPECT_EQ(capture_.all(stderr), c.message);
    }
    capture_.clear();
    // Only slot 0 exists, so 4 is out of range and the call returns 0 with a message.
    int bad = 4;
    EXPECT_EQ(rsmfree(&bad), 0);
    EXPECT_EQ(capture_.all(stderr), "\n\nCall to rsmfree with invalid index 4\n");

    // A freed handle is refused with a clear message, and its slot is the next one handed out.
    ASSERT_EQ(rsmfree(&h), 1);
    capture_.clear();
    int one = 1;
    EXPECT_EQ(rsmeval(&h, &one, x, &v), 0);
    EXPECT_EQ(capture_.all(stderr),
              "\n\nCall to rsmeval with invalid index 0\nThis response surface has been freed.\n");
    // Freeing the freed slot again is valid and silent: the handle is still one of the table.
    capture_.clear();
    // The slot is still in the table, so a second free succeeds and prints nothing, while
    // evaluating it still fails.
    EXPECT_EQ(rsmfree(&h), 1);
    EXPECT_EQ(capture_.all(), "");
    EXPECT_EQ(rsmeval(&h, &one, x, &v), 0);  // still free
    // The freed slot 0 is reused before the table grows to slot 1.
    EXPECT_EQ(Create(2, 1, m), 0);
    EXPECT_EQ(Create(2, 1, m), 1);
}

TEST_F(RsmTest, AbsurdOrderIsRefused)
{
    Matrices m;
    m.data.resize(1);
    m.data[0].push_back({1.0});
    // Order 60 over 30 factors needs C(90, 60) terms, far past the int range, so creation returns
    // -1.
    EXPECT_EQ(Create(60, 30, m), -1);
    EXPECT_NE(capture_.all(stderr).find("cannot be held"), std::string::npos);
}

TEST_F(RsmTest, TableIsEmptiedAtTheEndOfTheRun)
{
    Matrices m;
    m.data = {{{1}}};
    EXPECT_EQ(Create(0, 0, m), 0);
    EXPECT_EQ(Create(0, 0, m), 1);
    // After the end-of-run call the table is empty, and handle numbering starts again at 0.
    ZyrcallAtEnd(0);
    EXPECT_EQ(Create(0, 0, m), 0);
}

}  // namespace
