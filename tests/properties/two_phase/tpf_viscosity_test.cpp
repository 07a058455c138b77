// The viscosity row parser and its forms on small rows with closed-form values: each
// collision-integral form, the code-111 residual with and without the close-packed function,
// both virial series against their plain power sums, the code-222 form, and the row cache.
#include "properties/two_phase/tpf_viscosity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

struct Built {
    tpf_visc_model* m;
    Built(const std::vector<double>& row, int number = 1)
        : m(tpf_visc_model_build(row.data(), static_cast<int>(row.size()), number))
    {}
    ~Built()
    {
        tpf_visc_model_release(m);
        std::free(m);
    }
};

const std::vector<double> kLimits = {100.0, 500.0, 1e4, 20.0};

std::vector<double> Row(std::initializer_list<double> rest)
{
    std::vector<double> r = kLimits;
    r.insert(r.end(), rest);
    return r;
}

}  // namespace

TEST(TpfViscosity, CollisionIntegralFormsAndDiluteGas)
{
    const double sigma = 0.5, eps = 100.0, z = 2e-7, t = 300.0;
    // Form 210 with only a0: Omega = T* / a0. No residual (code 333).
    Built b210(Row({sigma, eps, z, 210.0, 2.0, 0, 0, 0, 0, 0, 0, 0, 0, 333.0}));
    EXPECT_NEAR(tpf_visc_dilute(b210.m, t), z * std::sqrt(t) / (sigma * sigma * 1.5), 1e-20);
    EXPECT_EQ(tpf_visc_excess(b210.m, t, 5.0), 0.0);
    // Form 120 with only a0 = ln 2: Omega = 2.
    Built b120(Row({sigma, eps, z, 120.0, std::log(2.0), 0, 0, 0, 0, 333.0}));
    EXPECT_NEAR(tpf_visc_dilute(b120.m, t), z * std::sqrt(t) / (sigma * sigma * 2.0), 1e-20);
    // Default form: the Neufeld integral, 1.0 at T* = 1.6 within its fit (published table value
    // of the Lennard-Jones collision integral Omega(2,2)* at T* = 1.6: 1.2808).
    Built bdef(Row({sigma, eps, z, 121.0, 333.0}));
    EXPECT_NEAR(tpf_visc_omega_neufeld(1.6), 1.2808, 2e-3);
    EXPECT_NEAR(tpf_visc_dilute(bdef.m, 160.0) * sigma * sigma * tpf_visc_omega_neufeld(1.6) / std::sqrt(160.0), z,
                1e-20);
    // Rows 7 and 9 ignore sigma, epsilon/k and the integral.
    Built r9(Row({sigma, eps, 0.0, 121.0, 333.0}), 9);
    EXPECT_NEAR(tpf_visc_dilute(r9.m, 415.0), (-2.402786e-5 * 415.0 * 415.0 + 0.05099859 * 415.0 - 2.273638) * 1e-6,
                1e-20);
}

TEST(TpfViscosity, CodeOneElevenResidualAndVirialSeries)
{
    const double sigma = 0.4, eps = 150.0, z = 1.5e-7;
    // n_X = 0, one term N delta (X factor skipped), virial 444 with three coefficients.
    Built b(Row({sigma, eps,   z,     121.0, 111.0, 0.0, 1.0, 0.0, 0.0, 0.0,
                 0.0,   100.0, 10.0,  3.0,   2.0,   0.0, 1.0, 0.0, 0.0,  // term N=2, t=0, d=1, e=0, l=0
                 3.0,   444.0, 200.0, 0.5,   1.0,   2.0, 3.0}));
    const double t = 250.0, rho_m = 4.0, x = 200.0 / t;
    const double eta0 = tpf_visc_dilute(b.m, t);
    const double bv = 0.5 * (1.0 + 2.0 * std::sqrt(x) + 3.0 * x);
    EXPECT_NEAR(tpf_visc_virial_half(b.m, t), bv, 1e-15);
    EXPECT_NEAR(tpf_visc_excess(b.m, t, rho_m), 3.0 * 2.0 * (rho_m / 10.0) * 1e-6 + rho_m * eta0 * bv, 1e-18);
    tpf_fluid f{};
    f.molar_mass = 20.0;
    f.visc = b.m;
    EXPECT_NEAR(tpf_mu_model(&f, rho_m * 20.0, t, nullptr), eta0 * (1.0 + bv * rho_m) + 6.0 * 0.4 * 1e-6, 1e-18);
    EXPECT_EQ(tpf_mu_model(&f, 0.0, t, nullptr), eta0);

    // Rational close-packed function X = c0 Tr^e0 / (1 + c1 Tr^e1), a term N X^1 over S3 = 1 - delta,
    // and the quarter-power virial series of nine coefficients against its plain sum.
    Built r(Row({sigma, eps,   z,     121.0, 111.0, -2.0, 0.0, 1.0, 2.0, 0.0, 0.0, 100.0, 10.0,
                 1.0,   3.0,   1.0,   0.5,   -1.0,                             // X items
                 4.0,   0.0,   0.0,   1.0,   0.0,                              // K2: N=4 X
                 1.0,   0.0,   0.0,   0.0,   0.0,   -1.0, 0.0, 1.0, 0.0, 0.0,  // K3: 1 - delta
                 9.0,   555.0, 300.0, 0.1,   1,     2,    3,   4,   5,   6,   7,   8,     9}));
    const double tr = t / 100.0, xx = 3.0 * tr / (1.0 + 0.5 / tr), delta = 0.3;
    EXPECT_NEAR(tpf_visc_residual_terms(r.m, t, delta * 10.0), (4.0 * xx / (1.0 - delta)) * 1e-6, 1e-18);
    const double y = 300.0 / t;
    double sum = 1.0;
    for (int i = 1; i <= 6; ++i) sum += (i + 1) * std::pow(y, i / 4.0);
    sum += 8.0 * std::pow(y, 2.5) + 9.0 * std::pow(y, 5.5);
    EXPECT_NEAR(tpf_visc_virial_quarter(r.m, t), 0.1 * sum, 1e-13);

    // A virial count of 0 gives no second virial term.
    Built v0(Row({sigma, eps, z, 121.0, 111.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 100.0, 10.0, 1.0, 0.0}));
    EXPECT_EQ(tpf_visc_excess(v0.m, t, 3.0), 0.0);
}

// Quarter-power virial series shorter than three coefficients follow the series
// b0 + sum b_i x^(i/4) + b(m-2) x^(1 + (m-3)/4) + b(m-1) x^(4 + (m-3)/4); longer ones keep
// their Horner evaluation. Expected values are the series summed by hand.
TEST(TpfViscosity, QuarterPowerVirialOfShortSeries)
{
    const double sigma = 0.4, eps = 150.0, z = 1.5e-7;
    auto row = [&](std::initializer_list<double> virial) {
        std::vector<double> r = Row({sigma, eps, z, 121.0, 111.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 300.0, 10.0, 1.0});
        r.insert(r.end(), virial);
        return r;
    };
    // m = 2, T_v 300 K, V 0.8, b0 1.5, b1 -0.7: 0.8 (1.5 + 1.5 x^(3/4) - 0.7 x^(15/4)).
    Built two(row({2.0, 555.0, 300.0, 0.8, 1.5, -0.7}));
    EXPECT_NEAR(tpf_visc_virial_quarter(two.m, 150.0), -4.316280484064367, 1e-12);  // x = 2
    EXPECT_NEAR(tpf_visc_virial_quarter(two.m, 600.0), 1.8719020199765375, 1e-12);  // x = 1/2
    // m = 1: b0 + b0 x^(7/2) (the b(m-2) term has no coefficient); x = 2: 2 (1 + 2^3.5).
    Built one(row({1.0, 555.0, 300.0, 2.0, 1.0}));
    EXPECT_NEAR(tpf_visc_virial_quarter(one.m, 150.0), 2.0 * (1.0 + 8.0 * std::sqrt(2.0)), 1e-12);
    // m = 3 and 4 as before: b0 + b1 x + b2 x^4 and b0 + b1 x^(1/4) + b2 x^(5/4) + b3 x^(17/4),
    // at x = 16 where the quarter powers are integers.
    const double t = 300.0 / 16.0;
    Built three(row({3.0, 555.0, 300.0, 1.0, 1.0, 2.0, 3.0}));
    EXPECT_NEAR(tpf_visc_virial_quarter(three.m, t), 1.0 + 2.0 * 16.0 + 3.0 * 65536.0, 1e-9);
    Built four(row({4.0, 555.0, 300.0, 1.0, 1.0, 2.0, 3.0, 4.0}));
    EXPECT_NEAR(tpf_visc_virial_quarter(four.m, t), 1.0 + 2.0 * 2.0 + 3.0 * 32.0 + 4.0 * 131072.0, 1e-8);
}

TEST(TpfViscosity, CodeTwoTwentyTwoHydrocarbonForm)
{
    const std::vector<double> q = {0.1, 0.02, 0.5, 150.0}, p = {-10.0, 300.0, 5.0, -200.0, 0.3, 20.0, -500.0, 12.0};
    std::vector<double> row = Row({0.45, 200.0, 25.0, 121.0, 222.0, 4.0, 8.0, 0.5});
    row.insert(row.end(), q.begin(), q.end());
    row.insert(row.end(), p.begin(), p.end());
    Built b(row, 12);
    const double t = 280.0, rho = 6.0;
    EXPECT_EQ(tpf_visc_residual_hc(b.m, t, 0.0), 0.0);  // nothing at zero density
    const double bq = 0.1 + 0.02 * std::pow(0.5 - std::log(t / 150.0), 2);
    const double f = -10.0 + 300.0 / t;
    const double theta = std::sqrt(rho) * (rho - 12.0) / 12.0;
    const double g =
        f + std::pow(rho, 0.1) * (5.0 - 200.0 * std::pow(t, -1.5)) + theta * (0.3 + 20.0 / t - 500.0 / (t * t));
    const double want = (std::exp(g) - std::exp(f) + bq * rho) * 1e-6;
    EXPECT_NEAR(tpf_visc_residual_hc(b.m, t, rho), want, 1e-12 * std::fabs(want));
    // No virial record: the excess part is the residual alone; row 12 uses the power form.
    EXPECT_NEAR(tpf_visc_excess(b.m, t, rho), want, 1e-12 * std::fabs(want));
    EXPECT_NEAR(tpf_visc_dilute(b.m, t), 25.0 * std::sqrt(t) / (0.45 * 0.45 * tpf_visc_omega_neufeld(t / 200.0)) * 1e-6,
                1e-18);
}

TEST(TpfViscosity, RowsAreBuiltOnceAndShared)
{
    zyr::test::CurrentSystem sys;
    tpf_visc_model* a = tpf_visc_model_get(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(tpf_visc_model_get(1), a);
    EXPECT_EQ(InitGlobalTPF_SYSTEM()->visc_cache[1], a);
    EXPECT_EQ(tpf_visc_model_get(0), nullptr);  // residual code 333 row without data here
    EXPECT_EQ(tpf_visc_model_get(-1), nullptr);
}
