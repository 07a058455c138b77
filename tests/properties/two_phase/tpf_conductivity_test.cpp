// The conductivity row forms: the modified Eucken code, the fixed -99 dilute form over a
// denominator, the -99 background code acting only below its reducing point and only on the
// terms before it, and the unchanged enhancement of kind 1.
#include "properties/two_phase/tpf_conductivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "tests/support/system_fixture.h"

namespace {

struct Built {
    tpf_cond_model* m;
    explicit Built(const std::vector<double>& row) : m(tpf_cond_model_build(row.data(), static_cast<int>(row.size())))
    {}
    ~Built()
    {
        tpf_cond_model_release(m);
        std::free(m);
    }
};

double FixedDilute(double t)
{
    const double x = 0.01 * t;
    const double c = 3.5 + std::exp(-183.5 / t) *
                               (0.02387869 * x + 4.350794 - 10.33404 / x + 7.98159 / (x * x) - 1.940558 / (x * x * x));
    return 0.4 * c * 0.475598 * std::sqrt(t);
}

}  // namespace

TEST(TpfConductivity, DiluteGasCodes)
{
    zyr::test::CurrentSystem sys;
    // Nitrogen's viscosity row and cp0 row supply eta0 and cv0.
    tpf_fluid f{};
    f.molar_mass = 28.01348;
    f.molar_mass_kg = 0.02801348;
    f.r_molar = 8.314462618;
    f.r_specific = f.r_molar / f.molar_mass_kg;
    f.visc = tpf_visc_model_get(6);
    f.cp0 = tpf_cp0_get(23);
    ASSERT_NE(f.visc, nullptr);
    ASSERT_NE(f.cp0, nullptr);
    const double t = 250.0, td = 126.192;
    Built eucken({0, 0, 0, 0, 3.0, 0.0, td, 1.0, 1.45885, 0.0, -0.4377162, -1.0, 0.0, -96.0, 0.0, 0.0, 1.0, 1.0, 1.0});
    f.cond = eucken.m;
    const double eta0 = tpf_visc_dilute(static_cast<const tpf_visc_model*>(f.visc), t);
    const double r = 1000.0 * f.r_molar / f.molar_mass, cv0 = tpf_cv0(&f, t);
    const double fint = 1.45885 - 0.4377162 * td / t;
    EXPECT_NEAR(tpf_lambda_dilute(&f, t), eta0 * r * (3.75 + fint * (cv0 / r - 1.5)), 1e-12);
    // For a diatomic gas the Eucken value lies near the measured 22 mW/(m K) of nitrogen at 250 K.
    EXPECT_NEAR(tpf_lambda_dilute(&f, t), 0.0223, 0.002);

    // -99: the fixed form replaces the sum before it, then the denominator divides.
    Built fixed({0,   0,   0,   0,   2.0, 6.0, 100.0, 1.0, 7.5378307, 0.5, 0.048109652, -99.0, 1.0, 0.0, 0.5,
                 1.0, 0.0, 2.0, 0.0, 3.0, 0.0, 4.0,   0.0, 5.0,       0.0, 0.0,         0.0,   1.0, 1.0, 1.0});
    f.cond = fixed.m;
    const double d = 1.0 + 0.5 * (t / 100.0);  // zero coefficients add nothing
    EXPECT_NEAR(tpf_lambda_dilute(&f, t), FixedDilute(t) / d, 1e-12);
}

TEST(TpfConductivity, BackgroundCodeActsBelowTheReducingPointOnEarlierTerms)
{
    // Terms: y, then the -99 code, then 2 y (T_b = 200 K, rho_b = 10 mol/L).
    Built b({0,   0,   0,   0,   0.0, 0.0, 1.0, 1.0,   3.0, 0.0, 200.0, 10.0, 1.0,
             1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, -99.0, 2.0, 0.0, 1.0,   0.0});
    const tpf_cond_coef* c = b.m->coef;
    auto divisor = [](double x) {
        const double s = std::pow(1.0 - x, 1.0 / 6.0), u = s * s;
        const double a = -2.8526531 * std::pow(s, 5) - 3.000648 * std::pow(s, 9) - 5.251169 * std::pow(s, 15) -
                         13.191869 * std::pow(s, 25) - 37.553961 * std::pow(s, 43);
        return std::exp(a - 1.880284 * std::pow(u, 1.062));
    };
    struct Case {
        double t, rho, want;
    };
    const Case cases[] = {
        {150.0, 5.0, 0.5 / divisor(0.75) + 1.0},  // below both: only the first term is divided
        {250.0, 5.0, 1.5},                        // above T_b: no effect
        {150.0, 12.0, 3.6},                       // above rho_b: no effect
    };
    for (const Case& k : cases) EXPECT_NEAR(tpf_lambda_residual(c, k.t, k.rho), k.want, 1e-12) << k.t << " " << k.rho;
    EXPECT_NE(divisor(0.75), 1.0);
}

TEST(TpfConductivity, KindOneAddsAnyEnhancementInFull)
{
    Built b({0, 0, 0, 0, 1.0, 0.0, 100.0, 1e-3, 10.0, 0.0, 1.0, 0.0, 100.0, 10.0, 1e-3, 5.0, 0.0, 1.0, 0.0});
    tpf_fluid f{};
    f.molar_mass = 20.0;
    f.cond = b.m;
    const double base = tpf_lambda_model(&f, 100.0, 300.0, 0.0);
    EXPECT_NEAR(base, 0.01 + 0.005 * 0.5, 1e-15);
    EXPECT_DOUBLE_EQ(tpf_lambda_model(&f, 100.0, 300.0, 1.0), base + 1.0);
}
