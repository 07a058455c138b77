// The phase envelope: at every traced point the fugacities of feed and incipient phase are
// equal and both phases have the point's pressure; the traced curve runs from dew points at
// low density through the critical region to bubble points.
#include "properties/two_phase/tpf_mixture_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"

namespace {

void Check(int n_comp, const int* idx, const double* w)
{
    zyr::test::CurrentSystem sys;
    int entry = 0;
    ASSERT_EQ(tpf_load_fluid(1521, 6, n_comp, idx, w, 1, 1, &entry), 0);
    tpf_fluid* m = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
    tpf_spinodal* s = tpf_spinodal_new(3000);
    ASSERT_EQ(tpf_spinodal_build(m, m->x, s), 0);
    tpf_envelope* e = tpf_envelope_new(m);
    ASSERT_EQ(tpf_envelope_trace(m, s, e), 0);
    ASSERT_GT(e->count, 100);
    int dew = 0, bubble = 0;
    double p_max = 0.0;
    for (int k = 0; k < e->count; ++k) {
        if (k > 0) {
            EXPECT_GT(e->d[k], e->d[k - 1]) << k;
        }
        double xi[5], sum = 0.0;
        for (int i = 0; i < m->n_comp; ++i) sum += xi[i] = e->x[i][k];
        EXPECT_NEAR(sum, 1.0, 1e-9) << k;
        double ff[5], fi[5];
        tpf_mix_fugacity(m, m->x, e->t[k], e->d[k], ff);
        tpf_mix_fugacity(m, xi, e->t[k], e->d_inc[k], fi);
        // Below 1 kPa the liquid's pressure is fixed only to its density's rounding times
        // dp/drho (1e-4 relative at 1e-6 kPa): the extension points there are checked looser.
        const double tol = e->p[k] >= 1.0 ? 1e-8 : 1e-3;
        for (int i = 0; i < m->n_comp; ++i) EXPECT_NEAR(ff[i] / fi[i], 1.0, tol) << k << " " << i;
        EXPECT_NEAR(tpf_mix_p_x(m, m->x, e->d[k], e->t[k]) / e->p[k], 1.0, tol) << k;
        EXPECT_NEAR(tpf_mix_p_x(m, xi, e->d_inc[k], e->t[k]) / e->p[k], 1.0, tol) << k;
        if (e->label_feed[k] == TPF_PHASE_VAPOUR) ++dew;
        if (e->label_feed[k] == TPF_PHASE_LIQUID) ++bubble;
        p_max = std::max(p_max, e->p[k]);
    }
    EXPECT_GT(dew, 20);
    EXPECT_GT(bubble, 20);
    // The feed is the vapour at the low-density end and the liquid at the high-density end.
    EXPECT_EQ(e->label_feed[0], TPF_PHASE_VAPOUR);
    EXPECT_EQ(e->label_feed[e->count - 1], TPF_PHASE_LIQUID);
    EXPECT_GT(p_max, 3000.0);
    tpf_envelope_free(e);
    std::free(e);
    tpf_spinodal_free(s);
    std::free(s);
}

}  // namespace

TEST(MixtureEnvelope, EveryPointIsAnEquilibrium)
{
    struct Case {
        const char* name;
        int n;
        int idx[3];
        double w[3];  // mass fractions
    };
    const Case cases[] = {
        {"R32/R125/R134a (R407C)", 3, {9, 11, 12}, {0.23, 0.25, 0.52}},
        {"N2/O2", 2, {2, 3}, {0.767, 0.233, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c.n, c.idx, c.w);
    }
}
