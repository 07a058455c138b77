// Viscosity rows whose counts and codes are no ints (NaN, inf, 1e300) or counts beyond what the
// row holds: the model is built without an undefined cast or an allocation sized by the count,
// and evaluates to finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "properties/two_phase/tpf_viscosity.h"

namespace {

std::vector<double> CodeOneEleven(double n_x, double k1, double virial_count)
{
    // limits, sigma, eps/k, z, form 121, code 111, n_x, k1, k2, k3, 2 spare, reducing (3),
    // one term, virial count and code 444 with its scale and factor, one coefficient.
    return {100.0, 500.0, 1e4, 20.0, 0.4, 150.0, 1.5e-7, 121.0, 111.0, n_x,   k1,
            0.0,   0.0,   0.0, 0.0,  100.0, 10.0, 3.0,    2.0,   0.0,   1.0, 0.0,
            0.0,   virial_count, 444.0, 200.0, 0.5, 1.0};
}

}  // namespace

TEST(TpfViscosityRows, CountsThatAreNoIntsOrExceedTheRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const struct {
        double n_x, k1, virial;
    } cases[] = {{nan, 1.0, 1.0},   {1.0, nan, 1.0},    {0.0, 1.0, nan},   {-inf, 1.0, 1.0}, {0.0, inf, 1.0},
                 {0.0, 1e300, 1.0}, {0.0, 1.0, -1e300}, {-2147483648.0, 1.0, 1.0}, {0.0, 4e8, 1.0},
                 {0.0, 1.0, 2e9}};
    for (const auto& c : cases) {
        const std::vector<double> row = CodeOneEleven(c.n_x, c.k1, c.virial);
        const int length = static_cast<int>(row.size());
        tpf_visc_model* m = tpf_visc_model_build(row.data(), length, 1);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(m->k1, length) << c.n_x << " " << c.k1 << " " << c.virial;
        EXPECT_LE(std::abs(m->n_x), length);
        EXPECT_LE(m->virial->m, length);
        EXPECT_TRUE(std::isfinite(tpf_visc_excess(m, 250.0, 4.0))) << c.n_x << " " << c.k1 << " " << c.virial;
        tpf_visc_model_release(m);
        std::free(m);
    }
    // A code that is no int is no code: no residual.
    std::vector<double> row = CodeOneEleven(0.0, 1.0, 1.0);
    row[8] = nan;
    tpf_visc_model* m = tpf_visc_model_build(row.data(), static_cast<int>(row.size()), 1);
    EXPECT_EQ(m->residual_fn, nullptr);
    tpf_visc_model_release(m);
    std::free(m);
}
