// Saturation data with bubble and dew lines, on the predefined tables of R404A and air.
#include "properties/two_phase/tpf_satdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

using zyr::properties::tables::kSatTables;
using zyr::properties::tables::SatTable;

namespace {

const SatTable& Table(int fluid, char kind)
{
    for (const auto& t : kSatTables)
        if (t.fluid == fluid && t.kind == kind) return t;
    return kSatTables[0];
}

}  // namespace

TEST(TpfSatData, PredefinedTablesPassThroughTheirRowsAndTopPoints)
{
    zyr::test::CurrentSystem sys;
    for (int fluid : {23, 24, 25, 26, 39}) {
        tpf_satdata* sd = tpf_satdata_new();
        ASSERT_EQ(tpf_sd_predefined(fluid, sd), 0);
        const SatTable& t = Table(fluid, 'T');
        const SatTable& p = Table(fluid, 'p');
        EXPECT_EQ(sd->t_top, t.tc);
        EXPECT_EQ(sd->p_top, p.pc);
        for (int r = 0; r < t.rows; r += 7) {
            const double* row = t.values + 5 * r;
            EXPECT_NEAR(tpf_sd_pl_t(sd, row[0]), row[1], 1e-9 * row[1]) << fluid << " T " << row[0];
            EXPECT_NEAR(tpf_sd_pv_t(sd, row[0]), row[2], 1e-9 * row[2]);
            EXPECT_NEAR(tpf_sd_rhol_t(sd, row[0]), row[3], 1e-9 * row[3]);
            EXPECT_NEAR(tpf_sd_rhov_t(sd, row[0]), row[4], 1e-9 * row[4]);
        }
        for (int r = 0; r < p.rows; r += 9) {
            const double* row = p.values + 5 * r;
            EXPECT_NEAR(tpf_sd_tl_p(sd, row[0]), row[1], 1e-9 * row[1]) << fluid << " p " << row[0];
            EXPECT_NEAR(tpf_sd_tv_p(sd, row[0]), row[2], 1e-9 * row[2]);
        }
        // At the top: the critical point; above it the top case with liquid density -1.
        EXPECT_NEAR(tpf_sd_pl_t(sd, t.tc), t.pc, 1e-9 * t.pc);
        EXPECT_EQ(tpf_sd_pl_t(sd, t.tc + 5.0), tpf_sd_pl_t(sd, t.tc));
        double rv = 0, rl = 0, x = 0;
        tpf_sd_sat_t(sd, t.tc + 1.0, &rv, &rl, &x);
        EXPECT_EQ(rl, -1.0);
        EXPECT_EQ(rv, t.rhoc);
        EXPECT_EQ(x, t.pc);
        tpf_sd_sat_p(sd, p.pc, &rv, &rl, &x);
        EXPECT_EQ(rl, -1.0);
        EXPECT_EQ(x, p.tc);
        std::free(sd);
    }
}

TEST(TpfSatData, TwoPhaseStatesOnTheLine)
{
    zyr::test::CurrentSystem sys;
    tpf_satdata* sd = tpf_satdata_new();
    ASSERT_EQ(tpf_sd_predefined(23, sd), 0);
    const double t = Table(23, 'T').values[5 * 30];  // a tabulated temperature: the line is exact there
    const double rl = tpf_sd_rhol_t(sd, t), rv = tpf_sd_rhov_t(sd, t);
    const double pl = tpf_sd_pl_t(sd, t), pv = tpf_sd_pv_t(sd, t);
    EXPECT_GT(pl, pv);  // a blend with glide
    double a = 0, b = 0, p = 0;
    tpf_sd_state_trho(sd, t, rl, &a, &b, &p);  // on the liquid density: liquid, not two-phase
    EXPECT_EQ(p, pl);
    tpf_sd_state_trho(sd, t, rv, &a, &b, &p);
    EXPECT_EQ(p, pv);
    // The line runs from (rhoV, p_dew) to (rhoL, p_bubble).
    const double rho_half = rl * rv / (0.5 * (rl - rv) + rv);  // density of a half-vapour mixture
    tpf_sd_state_tx(sd, t, 0.5, &a, &b, &p);
    const double line = pv + (pl - pv) * (rho_half - rv) / (rl - rv);
    EXPECT_NEAR(p, line, 1e-6 * line);
    EXPECT_LT(std::fabs(p - 0.5 * (pl + pv)), 0.5 * (pl - pv));
    // The inverse: at that pressure and density the line gives back the temperature.
    double tt = 0;
    tpf_sd_state_prho(sd, p, rho_half, &a, &b, &tt);
    EXPECT_NEAR(tt, t, 1e-7);
    tpf_sd_state_px(sd, p, 0.5, &a, &b, &tt);
    EXPECT_GT(tt, tpf_sd_tl_p(sd, p));
    EXPECT_LT(tt, tpf_sd_tv_p(sd, p));
    std::free(sd);
}

TEST(TpfSatData, OtherFluidsHaveNoPredefinedTables)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_satdata* sd = tpf_satdata_new();
    EXPECT_EQ(sd->t_top, -1.0);
    EXPECT_EQ(sd->sp_pl_t, 0);
    EXPECT_EQ(tpf_sd_predefined(12, sd), 2);
    std::free(sd);
}
