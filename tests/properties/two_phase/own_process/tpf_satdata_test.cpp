// The predefined saturation tables when a curve cannot be fitted: the tables are built as far as
// they go and the set-up goes on; only the spline builder reports. Allocations fail from a chosen
// size on (tests/support/failing_allocations.h); sanitizer builds keep their own allocator and skip.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/exit_trap.h"
#include "core/messages.h"
#include "numerics/interpolation/nd_spline.h"
#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_satdata.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::FailingAllocations;

// A message sink that allocates nothing: the messages go into a fixed buffer.
char g_messages[8192];
size_t g_messageLength = 0;
int FixedSink(FILE*, const char* format, va_list args)
{
    const size_t room = sizeof g_messages - g_messageLength;
    const int n = vsnprintf(g_messages + g_messageLength, room, format, args);
    if (n > 0) g_messageLength += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
    return n;
}

const zyr::properties::tables::SatTable& Table(int fluid, char kind)
{
    for (const auto& t : zyr::properties::tables::kSatTables)
        if (t.fluid == fluid && t.kind == kind) return t;
    return zyr::properties::tables::kSatTables[0];
}

void FreeCurves(tpf_satdata* sd)
{
    int handles[8] = {sd->sp_pl_t, sd->sp_pv_t, sd->sp_rhol_t, sd->sp_rhov_t,
                      sd->sp_tl_p, sd->sp_tv_p, sd->sp_rhol_p, sd->sp_rhov_p};
    for (int& h : handles)
        if (h >= 0) splfree(&h);
    std::free(sd);
}

}  // namespace

// R410A: 62 points on the temperature side, 489 on the pressure side. Allocations of 8 kB and
// more fail: the pressure curves' coefficient arrays (about 4 doubles per point) cannot be made,
// while the routine's own columns (at most 512 doubles) and the temperature curves can.
TEST(TpfSatDataOutOfMemory, PredefinedTablesGoOnWhenACurveCannotBeFitted)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
    zyr::test::CurrentSystem sys;
    {
        // A first build gives the spline service its tables; its curves are freed again, so the
        // build below finds room for its handles without growing them.
        tpf_satdata* first = tpf_satdata_new();
        ASSERT_EQ(tpf_sd_predefined(25, first), 0);
        FreeCurves(first);
    }
    tpf_satdata* sd = tpf_satdata_new();
    g_messageLength = 0;
    g_messages[0] = '\0';
    const ZYRMessageSink previous = GetMessageSink();
    SetMessageSink(FixedSink);
    int status = -1;
    bool stopped = false;
    size_t failed = 0;
    try {
        FailingAllocations fail(8192);
        status = tpf_sd_predefined(25, sd);
        failed = FailingAllocations::Failed();
    } catch (const zyr::runtime::SimulationExit&) {
        stopped = true;
    }
    SetMessageSink(previous);
    const std::string messages = g_messages;
    EXPECT_FALSE(stopped) << messages;
    EXPECT_EQ(status, 0);
    EXPECT_GT(failed, 0u);
    // The pressure curves failed and say so through the spline builder; nothing stops the run.
    EXPECT_EQ(sd->sp_tl_p, -1);
    EXPECT_EQ(sd->sp_tv_p, -1);
    EXPECT_EQ(sd->sp_rhol_p, -1);
    EXPECT_EQ(sd->sp_rhov_p, -1);
    for (const char* curve :
         {"(liquid) tSatK=f(pSatA)", "(vapor) tSatK=f(pSatA)", "(liquid) rhoSat=f(pSatA)", "(vapor) rhoSat=f(pSatA)"})
        EXPECT_NE(messages.find(std::string("Error when building '") + curve + "' cubic spline!"), std::string::npos)
            << curve;
    EXPECT_EQ(messages.find("Terminating"), std::string::npos) << messages;
    // The critical point of the pressure side is written all the same, and the temperature
    // curves pass through their rows.
    const auto& tt = Table(25, 'T');
    const auto& tp = Table(25, 'p');
    EXPECT_EQ(sd->t_top_p, tp.tc);
    EXPECT_EQ(sd->p_top, tp.pc);
    EXPECT_EQ(sd->rho_top_p, tp.rhoc);
    EXPECT_EQ(sd->t_top, tt.tc);
    for (int r = 0; r < tt.rows; r += 10) {
        const double* row = tt.values + 5 * r;
        EXPECT_NEAR(tpf_sd_pl_t(sd, row[0]), row[1], 1e-9 * row[1]) << row[0];
        EXPECT_NEAR(tpf_sd_rhov_t(sd, row[0]), row[4], 1e-9 * row[4]) << row[0];
    }
    FreeCurves(sd);
}
