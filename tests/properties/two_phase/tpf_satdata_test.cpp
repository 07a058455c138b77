// Saturation data with bubble and dew lines, on the predefined tables of the blends and air:
// their critical points and ranges, the curves through their rows.
#include "properties/two_phase/tpf_satdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_system.h"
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

// The predefined tables start at the blends' and air's critical points and cover the ranges
// the library is documented with; a blend loaded with its constituents takes that point as its
// critical point.
TEST(TpfSatData, PredefinedTablesStartAtTheCriticalPointAndCoverTheirRanges)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int fluid;
        double tc, pc, rhoc;  // K, Pa, kg/m3
        int t_rows, p_rows;
    } cases[] = {
        {23, 345.27, 3734800.0, 482.162772, 47, 56},    {24, 359.345, 4631703.05354, 453.430936, 81, 142},
        {25, 344.494, 4901200.0, 459.0300696, 61, 488}, {26, 343.765, 3704900.0, 490.7370688, 61, 61},
        {39, 132.6312, 3785020.0, 302.622436, 84, 91},
    };
    for (const auto& c : cases) {
        const SatTable& t = Table(c.fluid, 'T');
        const SatTable& p = Table(c.fluid, 'p');
        ASSERT_EQ(t.fluid, c.fluid);
        ASSERT_EQ(p.fluid, c.fluid);
        EXPECT_EQ(t.rows, c.t_rows) << c.fluid;
        EXPECT_EQ(p.rows, c.p_rows) << c.fluid;
        tpf_satdata* sd = tpf_satdata_new();
        ASSERT_EQ(tpf_sd_predefined(c.fluid, sd), 0);
        // Point 0 of both curve families.
        EXPECT_EQ(sd->t_top, c.tc) << c.fluid;
        EXPECT_EQ(sd->p_top_t, c.pc) << c.fluid;
        EXPECT_EQ(sd->rho_top_t, c.rhoc) << c.fluid;
        EXPECT_EQ(sd->t_top_p, c.tc) << c.fluid;
        EXPECT_EQ(sd->p_top, c.pc) << c.fluid;
        EXPECT_EQ(sd->rho_top_p, c.rhoc) << c.fluid;
        EXPECT_NEAR(tpf_sd_pl_t(sd, c.tc), c.pc, 1e-9 * c.pc) << c.fluid;
        EXPECT_NEAR(tpf_sd_pv_t(sd, c.tc), c.pc, 1e-9 * c.pc) << c.fluid;
        EXPECT_NEAR(tpf_sd_rhol_t(sd, c.tc), c.rhoc, 1e-9 * c.rhoc) << c.fluid;
        EXPECT_NEAR(tpf_sd_rhov_t(sd, c.tc), c.rhoc, 1e-9 * c.rhoc) << c.fluid;
        EXPECT_NEAR(tpf_sd_tl_p(sd, c.pc), c.tc, 1e-9 * c.tc) << c.fluid;
        EXPECT_NEAR(tpf_sd_tv_p(sd, c.pc), c.tc, 1e-9 * c.tc) << c.fluid;
        // The stored rows ascend below the critical point.
        for (int r = 0; r < t.rows; ++r) {
            EXPECT_LT(t.values[5 * r], c.tc) << c.fluid << " T row " << r;
            if (r > 0) {
                EXPECT_GT(t.values[5 * r], t.values[5 * (r - 1)]) << c.fluid << " T row " << r;
            }
        }
        for (int r = 0; r < p.rows; ++r) {
            EXPECT_LT(p.values[5 * r], c.pc) << c.fluid << " p row " << r;
            if (r > 0) {
                EXPECT_GT(p.values[5 * r], p.values[5 * (r - 1)]) << c.fluid << " p row " << r;
            }
        }
        std::free(sd);
        // With its constituents the fluid's saturation record takes the table's critical point.
        if (c.fluid == 39) continue;
        int count = 0, idx[5], n = 0;
        double w[5];
        tpf_predefined_mixture(c.fluid, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(c.fluid, 21768, count, idx, w, 1, 1, &n), 0) << c.fluid;
        double pc = 0.0, vc = 0.0, tc = 0.0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        EXPECT_EQ(tc, c.tc) << c.fluid;
        EXPECT_EQ(pc, c.pc) << c.fluid;
        EXPECT_NEAR(1.0 / vc, c.rhoc, 1e-12 * c.rhoc) << c.fluid;
    }
    // The ends of the ranges given for R404A (T from 200 to 345.265 K, p from 50000 to
    // 3734700 Pa) and air (T from 60 to 132.6311 K).
    const SatTable& r404a_t = Table(23, 'T');
    const SatTable& r404a_p = Table(23, 'p');
    const SatTable& air_t = Table(39, 'T');
    EXPECT_NEAR(r404a_t.values[0], 200.0, 1e-9);
    EXPECT_NEAR(r404a_t.values[5 * (r404a_t.rows - 1)], 345.265, 1e-9);
    EXPECT_NEAR(r404a_p.values[0], 50000.0, 1e-6);
    EXPECT_NEAR(r404a_p.values[5 * (r404a_p.rows - 1)], 3734700.0, 1e-6);
    EXPECT_NEAR(air_t.values[0], 60.0, 1e-9);
    EXPECT_NEAR(air_t.values[5 * (air_t.rows - 1)], 132.6311, 1e-9);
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
