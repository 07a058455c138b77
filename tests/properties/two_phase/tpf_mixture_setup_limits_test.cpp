// Mixture set-ups that must end promptly: the spinodal of an incipient composition comes from
// its own isotherm at T instead of tracing that composition's whole curves, an envelope walk
// that leaves the equations' temperature range is refused with a message, and binaries whose
// envelope cannot be splined are refused after little work.
#include <gtest/gtest.h>

#include <string>

#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_mixture_spinodal.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/binary_mixture.h"
#include "tests/properties/two_phase/spinodal_reference.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

// An incipient liquid of air (N2/O2, 0.713 N2 by mole, 126.654 K) with no cached density to
// refine from: its liquid spinodal is the last minimum of its isotherm, found without tracing
// curves for that composition (each trace made splines, and an envelope made hundreds of them:
// N2/H2 50/50 took 81 s and C2H6/C3H8 most of its set-up there).
TEST(MixtureSetUpLimits, IncipientSpinodalFromItsOwnIsotherm)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    ASSERT_EQ(zyr::test::LoadBinary(2, 3, 0.757614, &m), 0);
    zyr::test::SpinodalCurves curves(m);
    ASSERT_TRUE(curves.built);
    tpf_spinodal* s = curves.s;
    const double t = 126.654, x[2] = {0.712975, 0.287025};
    const double ref = zyr::test::OuterExtremaOnAFineGrid(m, x, t).last_min;
    ASSERT_GT(ref, 13.0);
    s->flag = 0;  // the last foreign composition was found, but no density is cached
    s->last_liq = s->last_vap = 0.0;
    const int splines_before = GetNdSplineCount();
    double r = 20.0, p = 0.0;
    int above = 0;
    ASSERT_EQ(tpf_spinodal_at(m, s, TPF_PHASE_LIQUID, x, t, &r, &p, &above), 0);
    EXPECT_EQ(GetNdSplineCount(), splines_before);
    EXPECT_EQ(above, 0);
    EXPECT_NEAR(r / ref, 1.0, 1e-6);
    EXPECT_NEAR(p / (1000.0 * tpf_mix_p_x(m, x, ref, t)), 1.0, 1e-6);
}

// N2/C7H16 50/50 (mass): the envelope walk climbed past 8000 K, far above heptane's critical
// temperature (540 K) and the 600 K limit of its equation, for about three minutes and then
// failed. It is refused as soon as a point lies above 1.1 times the highest critical temperature
// of the constituents, with a message that says so.
TEST(MixtureSetUpLimits, EnvelopeAboveTheUpperTemperatureIsRefused)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    EXPECT_EQ(zyr::test::LoadBinary(2, 32, 0.5, &m), 2);
    const std::string text = capture.all(stderr);
    EXPECT_NE(text.find("the phase envelope leaves the temperature bound 594."), std::string::npos) << text;
    EXPECT_NE(text.find("two-phase fluid mixture initialization error"), std::string::npos) << text;
}

// Binaries whose traced envelope cannot be splined (its pressure turns back along a branch) are
// refused after a small part of the work they took: H2O/N2 0.7/0.3 (mass) walked whole
// isotherms 593 times, 4.75 million evaluations of dp/drho and d2p/drho2, where the critical
// spinodal point of a composition near the last one failed from its estimate (it starts from the
// last one found now); H2/N2 50/50 2.6 million, where a lookup for the feed replaced the start
// kept for its incipient phase. A mixture that sets up, N2/O2 0.7/0.3, takes 1.2 million.
// H2/N2 takes 0.66 million (0.43 before) since the dew-point Newton keeps a trace fraction
// positive: its walk starts at 1e-3 kPa (32 K, a liquid of 3e-11 H2) and is longer before it is
// refused.
TEST(MixtureSetUpLimits, BinariesWithoutAnEnvelopeAreRefusedAfterLittleWork)
{
    struct Case {
        int a, b;
        double wa;
    };
    const Case cases[] = {{5, 2, 0.7}, {1, 2, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        zyr::test::CurrentSystem sys;
        zyr::test::ScopedCapture capture;
        const long before = tpf_spinodal_walk_evaluations();
        tpf_fluid* m = nullptr;
        EXPECT_EQ(zyr::test::LoadBinary(c.a, c.b, c.wa, &m), 2);
        EXPECT_LT(tpf_spinodal_walk_evaluations() - before, 800000);
        const std::string text = capture.all(stderr);
        EXPECT_NE(text.find("two-phase fluid mixture initialization error"), std::string::npos) << text;
    }
}
