// Critical enhancement: the crossover form with the reference equation of nitrogen (zero at
// and above its reference temperature, positive near the critical point), and the fixed
// forms inside and outside their bands.
#include "properties/two_phase/tpf_enhancement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_transport.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

int LoadDefault(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &fraction, 1, 1, &entry), 0);
    return entry;
}

tpf_fluid* Loaded(int index) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), LoadDefault(index)); }

}  // namespace

TEST(TpfEnhancement, CrossoverFormOfNitrogen)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* f = Loaded(2);
    ASSERT_EQ(f->slot_enh, tpf_lambda_crit_os);
    const auto* p = static_cast<const tpf_enh_params*>(f->enhancement);
    EXPECT_EQ(p, tpf_enh_params_get(2));  // the cached record of the fluid's row
    EXPECT_DOUBLE_EQ(p->nu_over_gamma, p->nu / p->gamma);
    const double mu = 2e-5, rho_c = f->rho_crit * f->molar_mass;
    // Zero at T_ref and above, at zero density and without a viscosity.
    EXPECT_EQ(tpf_lambda_crit_os(f, rho_c, p->t_ref, mu), 0.0);
    EXPECT_EQ(tpf_lambda_crit_os(f, rho_c, 1.2 * p->t_ref, mu), 0.0);
    EXPECT_EQ(tpf_lambda_crit_os(f, 0.0, 130.0, mu), 0.0);
    EXPECT_EQ(tpf_lambda_crit_os(f, rho_c, 130.0, 0.0), 0.0);
    // Growing towards the critical point along the critical isochore.
    const double far = tpf_lambda_crit_os(f, rho_c, 160.0, mu), near = tpf_lambda_crit_os(f, rho_c, 127.0, mu);
    EXPECT_GT(far, 0.0);
    EXPECT_GT(near, 5.0 * far);
}

TEST(TpfEnhancement, FixedForms)
{
    zyr::test::CurrentSystem sys;
    // Ammonia at exactly 405.4 K with a density inside 9.6 to 18 mol/L: G = 1e6, C = 1e4.
    tpf_fluid* nh3 = Loaded(7);
    ASSERT_EQ(nh3->slot_enh, tpf_lambda_crit_nh3);
    const double rho = 12.0 * nh3->molar_mass;
    EXPECT_DOUBLE_EQ(tpf_lambda_crit_nh3(nh3, rho, 405.4, 1e-5), 1e6 / (1e4 + (rho - 225.6) * (rho - 225.6)));
    // Inside the special band (T near 405.4 K, density below 9.6 mol/L) the form stays finite.
    EXPECT_TRUE(std::isfinite(tpf_lambda_crit_nh3(nh3, 5.0 * nh3->molar_mass, 405.4, 1e-5)));

    // Helium: zero outside 3.5 K to 12 K; continuous across the edge of the blending ellipse.
    tpf_fluid* he = Loaded(36);
    ASSERT_EQ(he->slot_enh, tpf_lambda_crit_he);
    EXPECT_EQ(tpf_lambda_crit_he(he, 69.158, 3.4, 3e-6), 0.0);
    EXPECT_EQ(tpf_lambda_crit_he(he, 69.158, 12.1, 3e-6), 0.0);
    EXPECT_GT(tpf_lambda_crit_he(he, 60.0, 5.6, 3e-6), 0.0);
    const double edge = 69.158 * (1.0 + 0.25);  // s = 1 at T = 5.18992 K
    const double in = tpf_lambda_crit_he(he, edge - 1e-7, 5.18992, 3e-6);
    const double out = tpf_lambda_crit_he(he, edge + 1e-7, 5.18992, 3e-6);
    EXPECT_NEAR(in, out, 1e-5 * std::fabs(out));

    // R123: negligible at 180 K in the liquid, largest at its critical point.
    tpf_fluid* r123 = Loaded(10);
    ASSERT_EQ(r123->slot_enh, tpf_lambda_crit_r123);
    EXPECT_LT(tpf_lambda_crit_r123(r123, 1739.0, 180.0, 1e-3), 1e-12);
    EXPECT_NEAR(tpf_lambda_crit_r123(r123, 3.596417 * r123->molar_mass, 456.831, 1e-5), 0.00486742, 1e-12);

    // Rows 4 and 5 of kind 2 give 0 (xenon names row 4).
    tpf_fluid* xe = Loaded(38);
    EXPECT_EQ(xe->slot_enh, tpf_lambda_crit_none);
    EXPECT_EQ(tpf_lambda_crit_none(xe, 1000.0, 290.0, 1e-5), 0.0);
}

// Helium at its enhancement's centre density 69.158 kg/m3: the scaling-law blend at that density
// is the value its neighbouring densities give (it was 46 times below them), and it sits between
// the values a little further away on both sides.
TEST(TpfEnhancement, HeliumAtTheCentreDensityIsTheLimitOfItsNeighbours)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* he = Loaded(36);
    ASSERT_EQ(he->slot_enh, tpf_lambda_crit_he);
    for (double t : {5.0, 5.3, 5.6}) {
        const double c = 69.158, below = std::nextafter(c, 0.0), above = std::nextafter(c, 100.0);
        const double at = tpf_lambda_crit_he(he, c, t, 3e-6);
        EXPECT_GT(at, 0.0) << t;
        EXPECT_NEAR(at, tpf_lambda_crit_he(he, below, t, 3e-6), 1e-9 * at) << t;
        EXPECT_NEAR(at, tpf_lambda_crit_he(he, above, t, 3e-6), 1e-9 * at) << t;
        const double near_lo = tpf_lambda_crit_he(he, c * (1.0 - 1e-9), t, 3e-6);
        const double near_hi = tpf_lambda_crit_he(he, c * (1.0 + 1e-9), t, 3e-6);
        // The form varies there as d_rho^-8e-5: 0.13 % between d_rho = 1e-9 and one rounding unit.
        EXPECT_NEAR(at, near_lo, 2e-3 * at) << t;
        EXPECT_NEAR(at, near_hi, 2e-3 * at) << t;
    }
}

// An enhancement of kind 1 naming a row without data installs no enhancement and says nothing.
TEST(TpfEnhancement, KindOneRowWithoutDataIsSilent)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* n2 = Loaded(2);
    for (int row : {36, 37, 50}) {
        n2->slot_enh = nullptr;
        n2->enhancement = nullptr;
        const size_t before = capture.messages().size();
        tpf_transport_install(n2, 0, 0, 0, 0, 1, row);
        EXPECT_EQ(capture.messages().size(), before) << row;
        EXPECT_EQ(n2->slot_enh, nullptr) << row;
    }
}
