// Mixture spinodal curves where the isotherm's outer loop is narrower than the walk's density
// step, and where the curves jump between pieces: N2/O2 0.7/0.3 (by mass). The references are the
// first maximum and the last minimum of each isotherm on a fine density grid.
#include <gtest/gtest.h>


#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_mixture_spinodal.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/binary_mixture.h"
#include "tests/properties/two_phase/spinodal_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

double Slope(tpf_fluid* m, const double* x, double rho, double t)
{
    double v = 0.0;
    tpf_mix_dpdrho_x(m, x, rho, t, &v);
    return v;
}

}  // namespace

// From 105.6294 K to about 105.655 K the last minimum (22.1 mol/L) bounds a loop 0.4 % wide in
// density, narrower than the walk's 1.3 % step: the liquid curve gave the inner minimum 14.08
// there, and a liquid of 22.1158 mol/L with dp/drho = -3.5 was accepted. Between a piece's last
// point and the next piece the earlier spline was extrapolated: at 122.40404 K the vapour curve
// gave 10.886 mol/L where the first maximum is 5.711. Each break of the curves now lies at the
// jump itself: half a millikelvin below and above it the curves follow the isotherm (closer to
// the jump the loop that opens or closes there is narrower than the reference grid's step).
TEST(SpinodalNarrowLoop, CurvesFollowTheOuterExtremaAtNarrowLoopsAndJumps)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    ASSERT_EQ(zyr::test::LoadBinary(2, 3, 0.7, &m), 0);
    zyr::test::SpinodalCurves curves(m);
    ASSERT_TRUE(curves.built);
    tpf_spinodal* s = curves.s;
    auto check = [&](double t) {
        const zyr::test::Extrema ref = zyr::test::OuterExtremaOnAFineGrid(m, m->x, t);
        ASSERT_GT(ref.first_max, 0.0) << t;
        ASSERT_GT(ref.last_min, ref.first_max) << t;
        int above = 0;
        EXPECT_NEAR(tpf_spinodal_rho_liq(s, t, &above) / ref.last_min, 1.0, 2e-3) << t;
        EXPECT_EQ(above, 0) << t;
        EXPECT_NEAR(tpf_spinodal_rho_vap(s, t, &above) / ref.first_max, 1.0, 2e-3) << t;
    };
    for (double t : {105.6294, 105.64, 105.65, 105.655, 122.40404})
        check(t);
    ASSERT_GE(s->breaks, 2);
    for (int j = 0; j < s->breaks; ++j) {
        SCOPED_TRACE(s->break_t[j]);
        check(s->break_t[j] - 5e-4);
        check(s->break_t[j] + 5e-4);
    }
    // A liquid at a pressure reached inside the narrow loop: its density lies above the last
    // minimum, where the isotherm rises.
    for (double t : {105.64, 105.655}) {
        const zyr::test::Extrema ref = zyr::test::OuterExtremaOnAFineGrid(m, m->x, t);
        const double inside = ref.last_min * (1.0 - 3e-4);
        ASSERT_LT(Slope(m, m->x, inside, t), 0.0) << t;
        const double p = 1000.0 * tpf_mix_p_x(m, m->x, inside, t);
        double rho = inside;
        ASSERT_EQ(tpf_mix_density_phase(m, s, TPF_PHASE_LIQUID, m->x, p, t, &rho), 0) << t;
        EXPECT_GT(rho, ref.last_min) << t;
        EXPECT_GT(Slope(m, m->x, rho, t), 0.0) << t;
        EXPECT_NEAR(1000.0 * tpf_mix_p_x(m, m->x, rho, t) / p, 1.0, 1e-8) << t;
    }
}
