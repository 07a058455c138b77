// The Helmholtz evaluators at zero density: every result depends on (coefficients, delta, tau)
// alone, whatever the work memory held before, and is the limit of small densities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_helmholtz.h"
#include "tests/support/system_fixture.h"

namespace {

using Evaluator = double (*)(const tpf_helm_coef*, tpf_helm_work*, double, double);
const Evaluator kAll[10] = {helm_ar,    helm_ar_d,   helm_ar_t,   helm_ar_dd,  helm_ar_tt,
                            helm_ar_dt, helm_ar_ddd, helm_ar_ttt, helm_ar_dtt, helm_ar_ddt};
const char* const kNames[10] = {"ar", "ar_d", "ar_t", "ar_dd", "ar_tt", "ar_dt", "ar_ddd", "ar_ttt", "ar_dtt", "ar_ddt"};

// Fresh work memory for a row (work_row above the fast rows forces the general path).
struct Work {
    tpf_helm_fluid* h;
    Work(tpf_helm_coef* c, int row)
    {
        h = tpf_helm_fluid_new();
        h->coef = c;
        h->work->row = row;
    }
    ~Work()
    {
        tpf_helm_fluid_clear(h);
        std::free(h);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
};

bool IntegerExponents(const tpf_helm_coef* c)
{
    for (int i = 0; i < c->npoly; ++i)
        if (c->n[i] != 0.0 && (c->d[i] != std::floor(c->d[i]) || c->l[i] != std::floor(c->l[i]))) return false;
    for (int j = 0; j < c->ngauss; ++j)
        if (c->gn[j] != 0.0 && c->gd[j] != std::floor(c->gd[j])) return false;
    return true;
}

}  // namespace

// On fresh work memory, after another state, on the fast and the general path: the same value,
// and for rows with integer density exponents the limit of small densities (extrapolated from
// delta = h, 2h, 4h to third order, a second method). helm_ar_d gave 0 on fresh memory (the
// keys started at 0) and NaN after any other state (d / delta times a term that is 0). Row 3 at
// tau 1.2 has the limit -2.18177.
TEST(HelmholtzZeroDensity, ResultsAreTheLimitWhateverTheWorkHeld)
{
    zyr::test::CurrentSystem sys;
    const double tau = 1.2;
    int rows = 0;
    for (int r = 0; r < TPF_HELM_ROWS; ++r) {
        if (zyr::properties::tables::kHelmTable[r][4] <= 0.0) continue;
        double v[6];
        tpf_helm_coef* c = tpf_helm_coef_get(r, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (!c) continue;
        ++rows;
        for (int e = 0; e < 10; ++e) {
            const std::string at = "row " + std::to_string(r) + " " + kNames[e];
            Work fresh(c, r), used(c, r), general(c, TPF_HELM_FAST_LAST_ROW + 1);
            const double first = kAll[e](c, fresh.h->work, 0.0, tau);
            for (int k = 0; k < 10; ++k) kAll[k](c, used.h->work, 0.7, 1.5);
            for (int k = 0; k < 10; ++k) kAll[k](c, used.h->work, 0.7, tau);
            const double after = kAll[e](c, used.h->work, 0.0, tau);
            const double slow = kAll[e](c, general.h->work, 0.0, tau);
            if (std::isnan(first)) {
                ADD_FAILURE() << at << " is NaN";
                continue;
            }
            EXPECT_EQ(after, first) << at;
            EXPECT_EQ(slow, first) << at;
            if (!IntegerExponents(c)) continue;
            Work probe(c, TPF_HELM_FAST_LAST_ROW + 1);
            const double h = 1e-4;
            const double f1 = kAll[e](c, probe.h->work, h, tau), f2 = kAll[e](c, probe.h->work, 2 * h, tau),
                         f4 = kAll[e](c, probe.h->work, 4 * h, tau);
            const double limit = (8.0 * f1 - 6.0 * f2 + f4) / 3.0;
            // The third delta derivative at delta = h carries 1 / h^3 cancellations: 1e-6.
            const double tol = e == 6 ? 1e-6 : 1e-7;
            EXPECT_NEAR(first, limit, tol * (1.0 + std::fabs(limit))) << at;
        }
        if (r == 3) {
            Work w(c, r);
            EXPECT_NEAR(helm_ar_d(c, w.h->work, 0.0, tau), -2.18177, 1e-5) << "row 3";
        }
    }
    EXPECT_GT(rows, 50);
}
