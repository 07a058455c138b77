// Fixed transport correlations: helium viscosity across its blend at 100 K to 110 K, the three
// hydrogen rows alike, the dilute limits of the helium conductivity (r ln r at r = 0) and of
// ethylene, and what the fixed conductivities do with the enhancement argument.
#include "properties/two_phase/tpf_fixed_transport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_transport.h"
#include "tests/support/system_fixture.h"

namespace {

tpf_fluid Named(double m)
{
    tpf_fluid f{};
    f.molar_mass = m;
    f.molar_mass_kg = m / 1000.0;
    return f;
}

}  // namespace

TEST(TpfFixedTransport, HeliumViscosityIsContinuousAcrossItsBlend)
{
    tpf_fluid he = Named(4.002602);
    for (const double rho : {0.0, 2.0, 20.0})
        for (const double t : {100.0, 110.0}) {
            const double below = tpf_mu_he(&he, rho, t - 1e-9, nullptr), above = tpf_mu_he(&he, rho, t + 1e-9, nullptr);
            EXPECT_NEAR(below, above, 1e-7 * above) << t << " K, " << rho;
        }
}

TEST(TpfFixedTransport, HydrogenRowsAgreeAndDiluteLimits)
{
    zyr::test::CurrentSystem sys;
    // Para-, normal and ortho-hydrogen (viscosity rows 2, 1, 3) share the correlation.
    double values[3];
    int k = 0;
    for (const int index : {0, 1, 40}) {
        tpf_fluid f = Named(2.016);
        tpf_fluid_name(index, f.name);
        tpf_transport_setup(&f, index);
        ASSERT_EQ(f.slot_visc, tpf_mu_h2) << index;
        values[k++] = f.slot_visc(&f, 40.0, 30.0, nullptr);
    }
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(values[2], values[1]);
    // Liquid hydrogen near 20 K: about 13 micro-Pa s.
    tpf_fluid h2 = Named(2.01588);
    EXPECT_NEAR(tpf_mu_h2(&h2, 71.0, 20.0, nullptr) * 1e6, 13.3, 1.0);

    // Helium conductivity at zero density: finite and the limit of small densities.
    tpf_fluid he = Named(4.002602);
    const double at0 = tpf_lambda_he(&he, 0.0, 300.0, 0.0);
    EXPECT_TRUE(std::isfinite(at0));
    EXPECT_NEAR(tpf_lambda_he(&he, 1e-9, 300.0, 0.0), at0, 1e-12);
    EXPECT_NEAR(at0, 0.155, 0.005);  // helium gas at 300 K: 0.155 W/(m K)
    EXPECT_DOUBLE_EQ(tpf_lambda_he(&he, 0.0, 300.0, 0.25), at0 + 0.25);

    // Ethylene: no excess part at zero density (continuous limit), enhancement added in full;
    // water ignores it.
    tpf_fluid c2h4 = Named(28.05376);
    EXPECT_NEAR(tpf_mu_c2h4(&c2h4, 1e-9, 300.0, nullptr), tpf_mu_c2h4(&c2h4, 0.0, 300.0, nullptr), 1e-11);
    EXPECT_NEAR(tpf_mu_c2h4(&c2h4, 0.0, 300.0, nullptr) * 1e6, 10.3, 0.3);  // ethylene gas, 300 K
    EXPECT_DOUBLE_EQ(tpf_lambda_c2h4(&c2h4, 300.0, 300.0, 0.5), tpf_lambda_c2h4(&c2h4, 300.0, 300.0, 0.0) + 0.5);
    tpf_fluid water = Named(18.015268);
    EXPECT_EQ(tpf_lambda_h2o(&water, 998.0, 300.0, 5.0), tpf_lambda_h2o(&water, 998.0, 300.0, 0.0));
    EXPECT_TRUE(std::isfinite(tpf_lambda_h2o(&water, 0.0, 400.0, 0.0)));
}

TEST(TpfFixedTransport, MethanolAndXenon)
{
    zyr::test::CurrentSystem sys;
    // Methanol: liquid at 298.15 K (published 0.544 mPa s) and the gas limit.
    tpf_fluid ch4o = Named(32.04216);
    EXPECT_NEAR(tpf_mu_ch4o(&ch4o, 786.6, 298.15, nullptr) * 1e3, 0.544, 0.03);
    EXPECT_NEAR(tpf_mu_ch4o(&ch4o, 1e-6, 400.0, nullptr), tpf_mu_ch4o(&ch4o, 0.0, 400.0, nullptr), 1e-12);
    // Xenon has no viscosity model: its own critical term is left out rather than divided by 0.
    int entry = 0, idx = 38;
    double w = 1.0;
    ASSERT_EQ(tpf_load_fluid(38, tpf_default_eos(38), 1, &idx, &w, 1, 1, &entry), 0);
    double v = 1.0 / 1100.0, t = 290.0, unused = 0.0;
    const double l = tpf_lambda_vt_(&unused, &v, &t, &unused, &entry);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_GT(l, 0.0);
}
