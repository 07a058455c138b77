#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";
constexpr double kPi = 3.14159265358979323846;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The phase in degrees of the chain's impedance sum R_i / (1 + j w R_i C_i).
double PhaseDegrees(const std::vector<double>& R, const std::vector<double>& C, double w)
{
    std::complex<double> z = 0.0;
    for (size_t i = 0; i < R.size(); ++i) z += R[i] / std::complex<double>(1.0, w * R[i] * C[i]);
    return std::arg(z) * 180.0 / kPi;
}

TEST(StorageLadder, TotalResistanceTimeConstantsAndPhaseOfTheWarburgApproximation)
{
    struct Case {
        int n;
        double wlp, rwlp, whp;
    } cases[] = {
        {2, 1.0, 1.0, 10.0},     {3, 0.5, 0.02, 100.0}, {8, 1e-3, 5e-3, 10.0},
        {16, 0.1, 2e-3, 1000.0}, {30, 1e-2, 1.0, 1e4},  {50, 1e-4, 3e-3, 1e6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        std::vector<double> R(static_cast<size_t>(k.n)), C(static_cast<size_t>(k.n));
        double wlp = k.wlp, rwlp = k.rwlp, whp = k.whp;
        ASSERT_EQ(ESSWarburgLadder_(k.n, &wlp, &rwlp, &whp, R.data(), C.data()), 1);
        const double c = k.wlp / 11.6;
        double total = 0.0;
        for (int i = 0; i < k.n; ++i) {
            ASSERT_GT(R[i], 0.0);
            ASSERT_GT(C[i], 0.0);
            total += R[i];
        }
        EXPECT_NEAR(total, 6.1 * k.rwlp, 1e-12 * 6.1 * k.rwlp);
        // Time constants: 1/c for the first cell, 1/whp for the last, a constant ratio between.
        EXPECT_NEAR(R[0] * C[0], 1.0 / c, 1e-9 / c);
        EXPECT_NEAR(R[k.n - 1] * C[k.n - 1], 1.0 / k.whp, 1e-9 / k.whp);
        const double ratio = std::pow(k.whp / c, 1.0 / (k.n - 1));
        for (int i = 1; i < k.n; ++i) EXPECT_NEAR(R[i - 1] * C[i - 1] / (R[i] * C[i]), ratio, 1e-9 * ratio);
        // The phase is -45 degrees at the geometric mean of c and whp, whatever n.
        EXPECT_NEAR(PhaseDegrees(R, C, std::sqrt(c * k.whp)), -45.0, 1e-9);
        // From 10 c to whp / 10 within 3 degrees of it once the chain has 8 cells.
        if (k.n >= 8 && k.whp / 10.0 > 10.0 * c) {
            for (double w = 10.0 * c; w <= k.whp / 10.0; w *= 1.1) EXPECT_NEAR(PhaseDegrees(R, C, w), -45.0, 3.0) << w;
        }
    }
}

// The chain against the ladder's defining products evaluated at 60 digits
// (tools/make_warburg_ladder_reference.py): long chains whose products overflow a double, and a
// pulsation ratio whp / c of exactly 1, where every factor is 0 / 0 and the chain is its limit.
TEST(StorageLadder, ChainsAgainstTheExtendedPrecisionReference)
{
    struct Row {
        int i;
        double R, C;
    };
    struct Chain {
        int n;
        double wlp, rwlp, whp;
        std::vector<Row> rows;
    };
    std::vector<Chain> chains;
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/battery/reference/warburg_ladder.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Chain key{};
        Row row{};
        char comma = 0;
        fields >> key.n >> comma >> key.wlp >> comma >> key.rwlp >> comma >> key.whp >> comma >> row.i >> comma >>
            row.R >> comma >> row.C;
        ASSERT_FALSE(fields.fail()) << line;
        if (chains.empty() || chains.back().n != key.n || chains.back().wlp != key.wlp ||
            chains.back().whp != key.whp || chains.back().rwlp != key.rwlp)
            chains.push_back(key);
        chains.back().rows.push_back(row);
    }
    ASSERT_EQ(chains.size(), 4u);
    for (Chain& k : chains) {
        SCOPED_TRACE(k.n);
        ASSERT_EQ(k.rows.size(), static_cast<size_t>(k.n));
        std::vector<double> R(static_cast<size_t>(k.n)), C(static_cast<size_t>(k.n));
        ASSERT_EQ(ESSWarburgLadder_(k.n, &k.wlp, &k.rwlp, &k.whp, R.data(), C.data()), 1);
        double total = 0.0;
        for (const Row& row : k.rows) {
            EXPECT_NEAR(R[row.i], row.R, 1e-12 * row.R) << row.i;
            EXPECT_NEAR(C[row.i], row.C, 1e-12 * row.C) << row.i;
            total += R[row.i];
        }
        EXPECT_NEAR(total, 6.1 * k.rwlp, 1e-12 * 6.1 * k.rwlp);
    }
}

// A pulsation ratio of exactly 1 with two cells: each cell takes half of 6.1 rwlp, and the two
// time constants 11.6 / wlp and 1 / whp coincide (R = 3.05 Ohm, C = 1 / 3.05 F).
TEST(StorageLadder, TwoCellsAtAPulsationRatioOfOne)
{
    double wlp = 11.6, rwlp = 1.0, whp = 1.0, R[2] = {}, C[2] = {};
    ASSERT_EQ(ESSWarburgLadder_(2, &wlp, &rwlp, &whp, R, C), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(R[i], 3.05, 1e-14) << i;
        EXPECT_NEAR(C[i], 1.0 / 3.05, 1e-15) << i;
    }
}

TEST(StorageLadder, TimeCoefficientFormAndTwoCellChain)
{
    double dssr = 6.1, dtc = 100.0, wlp = 0, rwlp = 0, whp = 0;
    EXPECT_EQ(ESSWarburgFromTimeConstant_(&dssr, &dtc, &wlp, &rwlp, &whp), 1);
    EXPECT_NEAR(wlp, 1.0, 1e-15);
    EXPECT_NEAR(rwlp, 1.0, 1e-15);
    EXPECT_EQ(whp, 1.0);
    // Two cells: time constants 11.6 / wlp and 1 / whp.
    double R[2], C[2];
    wlp = 2.0;
    whp = 50.0;
    ASSERT_EQ(ESSWarburgLadder_(2, &wlp, &rwlp, &whp, R, C), 1);
    EXPECT_NEAR(R[0] * C[0], 11.6 / 2.0, 1e-12);
    EXPECT_NEAR(R[1] * C[1], 1.0 / 50.0, 1e-15);
}

// The diffusion functions of one cell: handles 22..26, then n resistances and n capacitances.
struct DiffusionCell {
    int modeling, n;
    int handles[5] = {-1, -1, -1, -1, -1};
    std::vector<int> resistance, capacitance;
    double dssr = -1, dtc = -1, rwlp = -1, wlp = -1, whp = -1;
    std::vector<double> R, C;

    DiffusionCell(int mode, int count)
        : modeling(mode), n(count), resistance(count, -1), capacitance(count, -1), R(count), C(count)
    {}
    int init(std::vector<std::string> texts, std::vector<std::string> rTexts = {}, std::vector<std::string> cTexts = {})
    {
        std::vector<char*> rp, cp;
        for (std::string& t : rTexts) rp.push_back(t.data());
        for (std::string& t : cTexts) cp.push_back(t.data());
        return ESSInitDiffusion3_(modeling, n, texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data(),
                                  texts[4].data(), rp.data(), cp.data(), 1, 1, 1, 1, &handles[0], &handles[1],
                                  &handles[2], &handles[3], &handles[4], resistance.data(), capacitance.data());
    }
    int eval(double soc, double temp, double current)
    {
        return ESSDiffusion3_(modeling, n, &soc, &temp, &current, &handles[0], &handles[1], &handles[2], &handles[3],
                              &handles[4], resistance.data(), capacitance.data(), &dssr, &dtc, &rwlp, &wlp, &whp,
                              R.data(), C.data());
    }
};

// The ladder needs two cells and has no upper bound: a chain of one cell is refused at the
// evaluation (the initialiser takes it), and 60 cells from a Warburg impedance of modes 3 and 4
// give finite, positive cells whose time constants are 11.6 / wlp down to 1 / whp.
// The product ratio num / den formed literally: num the product of (x - r^q) for q = m .. 1, then
// (x - r) and (r^t x - 1) while a counter from m stays below L = n - 1 - j; den the product of
// (r^q - 1), then (r - 1)^k and the geometric sums 1 + r + ... + r^s under the same counter;
// times r^(k - 1) when k > 1.
double LiteralProductRatio(int n, int i, int j, double x, double r)
{
    const int m = n - 1 - i, L = n - 1 - j, k = i - j;
    double num = 1.0, den = 1.0;
    for (int q = m; q >= 1; --q) num *= x - std::pow(r, q);
    for (int q = m; q >= 1; --q) den *= std::pow(r, q) - 1.0;
    if (i >= 1) {
        int c = m;
        if (c < L) num *= x - r, ++c;
        for (int t = 0; t <= i - 2; ++t)
            if (c < L) num *= std::pow(r, t) * x - 1.0, ++c;
        c = m;
        if (c < L) den *= std::pow(r - 1.0, k), ++c;
        for (int s = 1; s <= i - 1; ++s)
            if (c < L) {
                double g = 0.0;
                for (int e = 0; e <= s; ++e) g += std::pow(r, e);
                den *= g;
                ++c;
            }
    }
    return num / den * (k > 1 ? std::pow(r, k - 1) : 1.0);
}

// Outside the ladder's domain (x <= 0, r < 0) the ratios are the finite products, not the NaN
// of their logarithms; inside it the two forms agree.
TEST(StorageLadder, ProductRatioOutsideTheLadderIsTheProduct)
{
    struct Case {
        int n, i, j;
        double x, r, expected;
    } cases[] = {
        {3, 1, 0, -1.0, 2.0, 9.0},
        {3, 1, 0, 0.0, 2.0, 4.0},
        {4, 2, 0, -0.5, 3.0, -1.72265625},
        {3, 2, 1, 1.5, -2.0, -1.1666666666666667},
    };
    for (const Case& c : cases) {
        double x = c.x, r = c.r;
        EXPECT_NEAR(ESSLadderProductRatio_(c.n, c.i, c.j, &x, &r), c.expected, 1e-15 * std::fabs(c.expected))
            << c.n << c.i << c.j << " x " << x << " r " << r;
    }
    for (int n = 2; n <= 6; ++n)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                for (double x : {-2.0, -0.5, 0.0, 0.7, 1.5})
                    for (double r : {-3.0, -0.5, 0.4, 2.5}) {
                        double xx = x, rr = r;
                        const double got = ESSLadderProductRatio_(n, i, j, &xx, &rr);
                        const double want = LiteralProductRatio(n, i, j, x, r);
                        EXPECT_NEAR(got, want, 1e-12 * std::fabs(want) + 1e-300)
                            << n << " " << i << " " << j << " x " << x << " r " << r;
                    }
}

TEST(StorageLadder, ChainCounts)
{
    SubmodelHarness h;
    double wlp = 1, rwlp = 1, whp = 100, R[60], C[60];
    EXPECT_EQ(ESSWarburgLadder_(1, &wlp, &rwlp, &whp, R, C), 0);
    EXPECT_TRUE(EndsWith(h.errors(), "number of diffusion lumped states must greater than 1.\n"));
    ASSERT_TRUE(h.run([&] {
        int handles[8] = {};
        char text[] = "1 + 0*soc*Temp*I";
        for (int mode : {3, 4})
            EXPECT_EQ(ESSInitDiffusion3_(mode, 1, text, text, text, text, text, nullptr, nullptr, 1, 1, 1, 1,
                                         &handles[0], &handles[1], &handles[2], &handles[3], &handles[4], &handles[5],
                                         &handles[6]),
                      1);
    }));
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        DiffusionCell cell(mode, 60);
        // Mode 3: rwlp 0.5 Ohm, wlp 0.2 rad/s, whp 50 rad/s; mode 4: dssr 0.05 Ohm, dtc 500 s,
        // so wlp = 0.2 rad/s and whp = 1 rad/s.
        ASSERT_TRUE(h.run([&] {
            ASSERT_EQ(mode == 3 ? cell.init({"", "", "0.5 + 0*soc*Temp*I", "0.2 + 0*soc*Temp*I", "50 + 0*soc*Temp*I"})
                                : cell.init({"0.05 + 0*soc*Temp*I", "500 + 0*soc*Temp*I", "", "", ""}),
                      1);
            ASSERT_EQ(cell.eval(50.0, 25.0, 1.0), 1) << h.errors();
        }));
        const double first = 11.6 / 0.2, last = mode == 3 ? 1.0 / 50.0 : 1.0;
        for (int i = 0; i < 60; ++i) {
            EXPECT_TRUE(std::isfinite(cell.R[i]) && cell.R[i] > 0.0) << i << " " << cell.R[i];
            EXPECT_TRUE(std::isfinite(cell.C[i]) && cell.C[i] > 0.0) << i << " " << cell.C[i];
            EXPECT_NEAR(cell.R[i] * cell.C[i], first * std::pow(last / first, i / 59.0), 1e-9 * first) << i;
        }
    }
}

TEST(StorageDiffusion, TablePerCellAndItsRangeRule)
{
    SubmodelHarness h;
    DiffusionCell cell(2, 2);
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(cell.init({"0", "0", "0", "0", "0"}, {"7e-4 + 0*soc*Temp*I", "1e-3 + 1e-5*soc + 0*Temp*I"},
                            {"40/7e-4 + 0*soc*Temp*I", "1000 - 20*soc + 0*Temp*I"}),
                  1);
    }));
    int result = -1;
    h.eval(0, kType, [&](int*) { result = cell.eval(30.0, 25.0, 10.0); });
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(cell.R[0] * cell.C[0], 40.0, 1e-12);
    EXPECT_NEAR(cell.R[1], 1.3e-3, 1e-15);
    EXPECT_NEAR(cell.C[1], 400.0, 1e-12);
    EXPECT_EQ(cell.dssr, 0.0);
    EXPECT_EQ(cell.whp, 0.0);
    // soc 55: capacitance of cell 1 is -100 F. Free: the message with index 1 and failure.
    h.eval(0, kType, [&](int*) { result = cell.eval(55.0, 25.0, 10.0); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EndsWith(h.errors(), "\ndiffusion capacitance 1 must be strictly positive.\n"));
    // Locked and reporting: the value as computed and a reported discontinuity.
    h.clearMessages();
    EXPECT_EQ(h.eval(2, kType, [&](int*) { result = cell.eval(55.0, 25.0, 10.0); }), 3);
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(cell.C[1], -100.0, 1e-12);
    EXPECT_EQ(h.errors(), "");
}

TEST(StorageDiffusion, WarburgModesAndTheDegenerateLadder)
{
    SubmodelHarness h;
    DiffusionCell mode4(4, 5);
    DiffusionCell mode3(3, 4);
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(mode4.init({"6.1e-3 + 0*soc*Temp*I", "100 + 0*soc*Temp*I", "0", "0", "0"}), 1);
        // The highest pulsation follows I: at I = 1 it is wlp / 11.6, where the ladder's ratio is 1.
        ASSERT_EQ(mode3.init({"0", "0", "2e-3 + 0*soc*Temp*I", "11.6 + 0*soc*Temp", "I + 0*soc*Temp"}), 1);
    }));
    int result = -1;
    h.eval(0, kType, [&](int*) { result = mode4.eval(50.0, 25.0, 0.0); });
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(mode4.wlp, 1.0, 1e-15);
    EXPECT_NEAR(mode4.rwlp, 1e-3, 1e-18);
    double total = 0.0;
    for (double r : mode4.R) total += r;
    EXPECT_NEAR(total, 6.1e-3, 1e-15);

    h.eval(0, kType, [&](int*) { result = mode3.eval(50.0, 25.0, 100.0); });
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(mode3.R[3] * mode3.C[3], 0.01, 1e-14);
    EXPECT_EQ(mode3.dssr, 0.0);
    // Ratio 1: the ladder's limit, every time constant 11.6 / wlp = 1 / whp = 1 s, in a free
    // and in a locked evaluation alike (its cells are checked against the reference chain in
    // ChainsAgainstTheExtendedPrecisionReference).
    h.clearMessages();
    for (int flag : {0, 2}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(h.eval(flag, kType, [&](int*) { result = mode3.eval(50.0, 25.0, 1.0); }), flag);  // nothing reported
        ASSERT_EQ(result, 1) << h.errors();
        EXPECT_EQ(h.errors(), "");
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(mode3.R[i] * mode3.C[i], 1.0, 1e-12) << i;
            sum += mode3.R[i];
        }
        EXPECT_NEAR(sum, 6.1 * 2e-3, 1e-15);
    }
    // A non-positive highest pulsation names itself.
    h.clearMessages();
    h.eval(0, kType, [&](int*) { result = mode3.eval(50.0, 25.0, -1.0); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EndsWith(h.errors(), "\ndiffusion Warburg highest pulsation must be strictly positive.\n"));
}

TEST(StorageDiffusion, LumpedChainConservesChargeAndRelaxesToTheClosedForm)
{
    SubmodelHarness h;
    // capa0 + K U = 3000 + 100 * 3.7 F over 4 cells; RTref (1 - gamma (T - Tref)) = 0.04 (1 - 0.01 * 10) Ohm.
    double capa0 = 3000.0, K = 100.0, U = 3.7, RT = 0.04, gamma = 0.01, T = 35.0, Tref = 25.0, closing = 0.05;
    double current = 2.0, remaining = 0, power = 0;
    const int n = 4;
    double u[n] = {-0.01, -0.004, 0.002, 0.003}, du[n], R[n], C[n];
    h.eval(0, kType, [&](int*) {
        ASSERT_EQ(ESSDiffusionLumpedRC_(&capa0, &K, &U, &RT, &gamma, &T, &Tref, n, &closing, &current, u, du, R, C,
                                        &remaining, &power),
                  1);
    });
    const double a = 3370.0 / 4.0, x = 0.036 / 4.0;
    double charge = 0.0, dissipated = 0.0;
    for (int k = 0; k < n; ++k) {
        EXPECT_DOUBLE_EQ(R[k], x);
        EXPECT_DOUBLE_EQ(C[k], a);
        charge += a * du[k];
        dissipated += u[k] * u[k] / x;
    }
    // The chain's charge changes by the driving current less what leaves the last cell through its
    // own resistance and the closing resistance.
    EXPECT_NEAR(charge, -current - u[n - 1] / x - u[n - 1] / closing, 1e-12);
    EXPECT_EQ(remaining, u[n - 1]);
    EXPECT_NEAR(power, dissipated + u[n - 1] * u[n - 1] / closing, 1e-15);
    EXPECT_NEAR(du[1], (u[0] / x - u[1] / x) / a, 1e-15);
    // One cell with no current: the voltage decays through x and the closing resistance in
    // parallel, u(t) = u0 exp(-t / (a R)), R = x closing / (x + closing).
    double one = -0.02, done = 0, r1 = 0, c1 = 0, zero = 0.0;
    const int single = 1;
    ASSERT_TRUE(h.integrate(
        {&one}, {&done},
        [&](int flag) {
            return h.eval(flag, kType, [&](int*) {
                ESSDiffusionLumpedRC_(&capa0, &K, &U, &RT, &gamma, &T, &Tref, single, &closing, &zero, &one, &done, &r1,
                                      &c1, &remaining, &power);
            });
        },
        200.0, 0.5));
    const double xr = 0.036, Rp = xr * closing / (xr + closing);
    EXPECT_NEAR(one, -0.02 * std::exp(-200.0 / (3370.0 * Rp)), 1e-10);
}

TEST(StorageDiffusion, LumpedChainAndRedistributionRangeRules)
{
    SubmodelHarness h;
    double capa0 = -10.0, K = 1.0, U = 3.7, RT = 0.04, gamma = 0.0, T = 25.0, Tref = 25.0, closing = 0.05;
    double current = 1.0, u = 0.0, du = 0.0, R = 0.0, C = 0.0, remaining = 0.0, power = 0.0;
    h.eval(0, kType, [&](int*) {
        EXPECT_EQ(ESSDiffusionLumpedRC_(&capa0, &K, &U, &RT, &gamma, &T, &Tref, 1, &closing, &current, &u, &du, &R, &C,
                                        &remaining, &power),
                  0);
    });
    EXPECT_EQ(h.errors(), "\ndiffusion lumped capacitance ((capa0 + K * U)/NRC) must be strictly positive.\n");
    h.clearMessages();
    capa0 = 100.0;
    gamma = 1.0;
    T = 26.5;  // 1 - gamma (T - Tref) < 0
    h.eval(0, kType, [&](int*) {
        EXPECT_EQ(ESSDiffusionLumpedRC_(&capa0, &K, &U, &RT, &gamma, &T, &Tref, 1, &closing, &current, &u, &du, &R, &C,
                                        &remaining, &power),
                  0);
    });
    EXPECT_EQ(h.errors(),
              "\ndiffusion resistance (RTref * (1.0 - (gamma*(*T3 - Tref)))/NRC) must be strictly positive.\n");
    h.clearMessages();
    // Redistribution: the four values in their order; locked evaluations report and go on.
    double CP1 = 10, kC1 = 0, CP2 = 20, kC2 = 0, RP1 = 0.1, kR1 = -1.0, RP2 = 0.2, kR2 = 0, v1 = 0, v2 = 0, dv1 = 0,
           dv2 = 0, last = 0.01, Clast = 100.0, dlast = 0.0;
    h.eval(0, kType, [&](int*) {
        EXPECT_EQ(ESSChargeRedistribution_(&CP1, &kC1, &CP2, &kC2, &RP1, &kR1, &RP2, &kR2, &U, &last, &Clast, &dlast,
                                           &v1, &v2, &dv1, &dv2, &power),
                  0);
    });
    EXPECT_EQ(h.errors(), "\ncharge redistribution resistance 1 (RP1 + coeffRP1 * U) must be strictly positive.\n");
    h.clearMessages();
    h.eval(2, kType, [&](int*) {
        EXPECT_EQ(ESSChargeRedistribution_(&CP1, &kC1, &CP2, &kC2, &RP1, &kR1, &RP2, &kR2, &U, &last, &Clast, &dlast,
                                           &v1, &v2, &dv1, &dv2, &power),
                  1);
    });
    EXPECT_NE(h.lastCallState, DISCON_NONE);
    EXPECT_TRUE(h.errors().empty());
}

TEST(StorageDiffusion, ChargeRedistributionMovesChargeWithoutLosingIt)
{
    SubmodelHarness h;
    // CP = 10 + 2 U F, 20 F; RP = 0.1 Ohm, 0.2 + 0.01 U Ohm at U = 3.5 V.
    double CP1 = 10, kC1 = 2, CP2 = 20, kC2 = 0, RP1 = 0.1, kR1 = 0, RP2 = 0.2, kR2 = 0.01, U = 3.5;
    double last = 0.02, Clast = 500.0, dlast = -1e-4, v1 = 0.005, v2 = -0.01, dv1 = 0, dv2 = 0, power = 0;
    const double before = dlast;
    h.eval(0, kType, [&](int*) {
        ASSERT_EQ(ESSChargeRedistribution_(&CP1, &kC1, &CP2, &kC2, &RP1, &kR1, &RP2, &kR2, &U, &last, &Clast, &dlast,
                                           &v1, &v2, &dv1, &dv2, &power),
                  1);
    });
    const double c1 = 17.0, c2 = 20.0, r1 = 0.1, r2 = 0.235;
    const double i1 = (0.02 - 0.005) / r1, i2 = (0.02 + 0.01) / r2;
    EXPECT_NEAR(dv1, i1 / c1, 1e-12);
    EXPECT_NEAR(dv2, i2 / c2, 1e-12);
    // What the last cell loses, the two branches gain.
    EXPECT_NEAR(Clast * (dlast - before) + c1 * dv1 + c2 * dv2, 0.0, 1e-12);
    EXPECT_NEAR(power, i1 * i1 * r1 + i2 * i2 * r2, 1e-15);
}

}  // namespace
