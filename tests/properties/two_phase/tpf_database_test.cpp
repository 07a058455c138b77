// The compiled-in database: regeneration from data/two_phase/, names, default codes, composed
// names, predefined mixtures, reference states and the rows every block points to.
#include "properties/two_phase/tpf_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/system_fixture.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zyr::properties;

namespace {

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Name(int code)
{
    char text[TPF_NAME_LENGTH];
    tpf_fluid_name(code, text);
    return text;
}

bool HasData(const double* row, int width)
{
    for (int i = 0; i < width; ++i)
        if (row[i] != 0.0) return true;
    return false;
}

}  // namespace

TEST(TwoPhaseTables, RegenerationChangesNothing)
{
    zyr::test::TempDir dir;
    const fs::path source = ZYR_SOURCE_DIR;
    const fs::path out = fs::path(dir.path()) / "tables";
    const auto run = zyr::test::Spawn("/usr/bin/python3",
                                      {(source / "tools/make_two_phase_tables.py").string(), "--data",
                                       (source / "data/two_phase").string(), "--out", out.string()},
                                      source, fs::path(dir.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path committed = source / "properties/two_phase/tables";
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(committed)) names.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
    EXPECT_GE(names.size(), 15u);
    for (const auto& name : names) EXPECT_EQ(Slurp(out / name), Slurp(committed / name)) << name;
}

TEST(TwoPhaseDatabase, NamesAndDefaultCodes)
{
    const std::pair<int, const char*> names[] = {
        {0, "PH2"},        {5, "H2O"},     {12, "R134A"},         {30, "C4H10"},           {41, "C4H10"},
        {44, "NOVEC7000"}, {48, "R601"},   {49, "Unknown fluid"}, {548, "R450A"},          {552, "R452B"},
        {476, "R454C"},    {802, "R455A"}, {23, "R404A"},         {1521, "Unknown fluid"}, {-1, "Unknown fluid"}};
    for (const auto& [code, name] : names) EXPECT_EQ(Name(code), name) << code;
    const std::pair<int, int> defaults[] = {{10, 35794}, {12, 3}, {7, 3}, {40, 0}, {5, 3}, {23, 21768}, {49, 0}};
    for (const auto& [index, code] : defaults) EXPECT_EQ(tpf_default_eos(index), code) << index;
}

TEST(TwoPhaseDatabase, TellingBlocksAreKeptExactly)
{
    const auto& water = tables::kBlocks[5];
    const double water_rows[][5] = {{2, 1, 1, 1, 3},    {273.16, 0.61166, 55.497, 0, 0},
                                    {3, 11, 64, 2, -1}, {5, 5, 10, 0, 0},
                                    {4, 45, 0, 0, 0},   {3, 0, 1, 5, 0},
                                    {2, 3, 0, 0, 0},    {150000, 25580, 0.72, 1.0037, 0}};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(water[r][c], water_rows[r][c]) << "H2O row " << r << " col " << c;
    const auto& r134a = tables::kBlocks[12];
    EXPECT_EQ(r134a[0][0], 5);
    EXPECT_EQ(r134a[5][0], 5);
    EXPECT_EQ(r134a[5][1], 3);
    EXPECT_EQ(r134a[10][0], 20000);
    EXPECT_EQ(r134a[10][3], 1.2146);
    EXPECT_EQ(tables::kPrTable[3][4], 102.032);
    EXPECT_EQ(tables::kPrTable[3][6], 374.21);
    EXPECT_EQ(tables::kPrTable[3][7], 4059.28);
    EXPECT_EQ(tables::kPrTable[3][10], 0.001032);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(tables::kBlocks[44][6][c], -123456789.0);
}

TEST(TwoPhaseDatabase, BlocksPointInsideTheirTablesAndAtRowsWithData)
{
    // H2O2 and R13B1 have their Peng-Robinson rows but no ideal-gas row (cp0 row -1).
    const std::set<int> no_cp0 = {6, 13};
    for (int f = 0; f < TPF_FLUID_COUNT; ++f) {
        const auto& b = tables::kBlocks[f];
        const int n = static_cast<int>(b[0][0]);
        ASSERT_GE(n, 1) << f;
        ASSERT_LE(n, 5) << f;
        EXPECT_NE(TpfFindEosRow(f, tpf_default_eos(f)), -1) << "default code of fluid " << f;
        for (int r = 2; r < 2 + n; ++r) {
            const int code = static_cast<int>(b[r][0]), row = static_cast<int>(b[r][1]),
                      cp0 = static_cast<int>(b[r][2]);
            ASSERT_GE(row, 0) << f;
            if (code == 5) {
                ASSERT_LT(row, TPF_PR_ROWS);
                EXPECT_TRUE(HasData(tables::kPrTable[row], 11)) << f;
            } else if (code == 1) {
                ASSERT_LT(row, TPF_MBWR_ROWS);
                EXPECT_TRUE(HasData(tables::kMbwrTable[row], 43)) << f;
            } else if (TpfIsHelmholtzCode(code)) {
                ASSERT_LT(row, TPF_HELM_ROWS);
                EXPECT_TRUE(HasData(tables::kHelmTable[row], 295)) << f << " code " << code;
            } else {
                EXPECT_EQ(code, 0) << f;
                continue;
            }
            if (no_cp0.count(f) > 0) {
                EXPECT_EQ(cp0, -1) << f;
                continue;
            }
            ASSERT_GE(cp0, 0);
            ASSERT_LT(cp0, TPF_CP0_ROWS);
            EXPECT_TRUE(HasData(tables::kCp0Table[cp0], 42)) << f << " cp0 " << cp0;
        }
        EXPECT_EQ(b[0][1], 1);
        EXPECT_EQ(b[0][2], 1);
        EXPECT_EQ(b[0][3], 1);
        const int sigma = TpfSigmaRow(f);
        const int model = static_cast<int>(b[sigma][0]), row = static_cast<int>(b[sigma][1]);
        EXPECT_TRUE(model >= 0 && model <= 3 && row >= 0 && row < 28) << f;
        const bool no_triple = f == 6 || f == 13;  // H2O2 and R13B1: no sourced triple point
        EXPECT_EQ(b[1][0] > 0.0, !no_triple) << "triple point of " << f;
    }
}

TEST(TwoPhaseDatabase, ComposedNamesPredefinedMixturesAndReferenceStates)
{
    char text[TPF_NAME_LENGTH];
    const struct {
        int n;
        double w[3];
        int idx[3];
        const char* name;
    } names[] = {
        {2, {0.5, 0.5}, {9, 11}, "user defined mixture of 50% R32, 50% R125"},
        {2, {1, 3}, {9, 11}, "user defined mixture of 25% R32, 75% R125"},
        {2, {1, 0}, {12, 9}, "user defined mixture of 100% R134A,  0% R32"},
        {3, {0.05, 0.9, 0.05}, {2, 3, 4}, "user defined mixture of  5% N2, 90% O2,  5% CO2"},
    };
    for (const auto& c : names) {
        tpf_mix_name(c.n, c.w, c.idx, text);
        EXPECT_STREQ(text, c.name);
    }

    int count = 0, idx[5] = {};
    double w[5] = {};
    tpf_predefined_mixture(802, &count, idx, w);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(idx[0], 4);
    EXPECT_EQ(w[2], 0.755);
    tpf_predefined_mixture(23, &count, idx, w);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(idx[2], 14);
    EXPECT_EQ(w[0], 0.44);
    tpf_predefined_mixture(27, &count, idx, w);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(w[0], 0.0);

    const struct {
        int code, eos, kind;
        double t, p, h, s;
    } refs[] = {
        {0, 1, 1, 20, 1000, 4354207.97132, 75508.2352489},
        {0, 3, 1, 20, 1000, 4353518.93182, 75498.0621783},
        {5, 3, 1, 20, 1000, 2538199.57583, 9060.47089882},
        {5, 5, 1, 20, 1000, 2538243.39916, 9060.61904251},
        {6, 3, 2, 20, 208, -379910, -1073.4},
        {6, 5, 2, 151.059516137, 50689.1996142, -65176.7239121, -149.868027496},
        {31, 3, 1, 20, 34640, -54521, -176.87},
        {37, 3, 1, 0, 100000, 146084.433612, 1106.29502976},
        {38, 3, 1, 20, 1000000, 114560, 527.04},
        {4, 3, 2, 0, 100000, 200000, 1000},
        {548, 6, 2, 0, 100000, 200000, 1000},
        {12, 5, 2, 0, 100000, 200000, 1000},
    };
    for (const auto& r : refs) {
        int kind = 0;
        double t = -1, p = -1, h = -1, s = -1;
        tpf_reference_state(r.code, r.eos, &kind, &t, &p, &h, &s);
        EXPECT_EQ(kind, r.kind) << r.code << "/" << r.eos;
        EXPECT_EQ(t, r.t) << r.code;
        EXPECT_EQ(p, r.p) << r.code;
        EXPECT_EQ(h, r.h) << r.code;
        EXPECT_EQ(s, r.s) << r.code;
    }
    // Water with another code: only the kind is written.
    int kind = 0;
    double t = -7, p = -7, h = -7, s = -7;
    tpf_reference_state(5, 1, &kind, &t, &p, &h, &s);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(t, -7);
    EXPECT_EQ(s, -7);
}

namespace {

struct RefState {
    int kind = 0;
    double t = -1, p = -1, h = -1, s = -1;
    bool operator==(const RefState&) const = default;
};

RefState Ref(int index, int code)
{
    RefState r;
    tpf_reference_state(index, code, &r.kind, &r.t, &r.p, &r.h, &r.s);
    return r;
}

const RefState kDefaultRef{2, 0.0, 100000.0, 200000.0, 1000.0};

}  // namespace

// Reference states are keyed by fluid: all codes of a fluid share its row, except the codes the
// table keys separately (N2 code 5, H2 code 5, HE code 1 and the quoted rows), and fluids
// without an equation or without an ideal-gas part keep the default row.
TEST(TwoPhaseDatabase, ReferenceStatesAreKeyedByFluidAndTheListedCodes)
{
    const struct {
        int index;
        std::vector<int> shared;  // codes that give one row
        std::vector<int> own;     // codes with a row of their own, each unlike the shared one
    } fluids[] = {
        {2, {3, 19634, 1, 35794}, {5}},  // N2
        {3, {3, 19634, 1, 35794}, {}},   // O2
        {28, {3, 1, 5, 35794}, {}},      // CH4
        {27, {3, 1, 35794}, {}},         // C2H4
        {47, {3, 19634, 1, 35794}, {}},  // C2H6
        {39, {21768, 5}, {}},            // AIR
        {7, {3, 5}, {}},                 // NH3
        {1, {3}, {5, 1}},                // H2
        {36, {3, 35794}, {1}},           // HE
        {0, {3, 35794}, {1}},            // PH2
    };
    for (const auto& f : fluids) {
        const RefState shared = Ref(f.index, f.shared.front());
        EXPECT_FALSE(shared == kDefaultRef) << f.index;
        EXPECT_EQ(shared.kind, 1) << f.index;
        for (int code : f.shared) EXPECT_TRUE(Ref(f.index, code) == shared) << f.index << " code " << code;
        for (int code : f.own) EXPECT_FALSE(Ref(f.index, code) == shared) << f.index << " code " << code;
    }
    // N2's two rows differ by what its Peng-Robinson equation and its reference equation say.
    const RefState n2 = Ref(2, 3), n2_pr = Ref(2, 5);
    EXPECT_NE(n2.h, n2_pr.h);
    EXPECT_NEAR(n2.h, n2_pr.h, 0.01 * n2.h);
    // No equation (OH2), no ideal-gas part (R13B1), no MBWR equation (H2 code 1): the default row.
    EXPECT_TRUE(Ref(40, 0) == kDefaultRef);
    EXPECT_TRUE(Ref(13, 5) == kDefaultRef);
    EXPECT_TRUE(Ref(1, 1) == kDefaultRef);
}

// A computed row puts h = 0 and s = 0 at the saturated liquid at the normal boiling point: set on
// a loaded fluid through its single-phase state at 20 degC and 1000 Pa, the library's own
// saturation curve at 101325 Pa gives the liquid back at (0, 0) for the equation the row was
// computed with (the generator solves the boiling point on its own, by equal Gibbs energies).
TEST(TwoPhaseDatabase, ComputedReferenceStatesZeroTheBoilingLiquid)
{
    zyr::test::CurrentSystem sys;
    const struct {
        int index, code;
    } cases[] = {{2, 3}, {2, 5}, {28, 3}, {7, 3}, {36, 1}};
    for (const auto& c : cases) {
        int idx = c.index, n = 0;
        double fraction = 1.0;
        ASSERT_EQ(tpf_load_fluid(c.index, c.code, 1, &idx, &fraction, 1, 1, &n), 0) << c.index;
        RefState r = Ref(c.index, c.code);
        ASSERT_EQ(r.kind, 1);
        double t = r.t + 273.15, zero = 0.0;
        tpf_set_refstate_(&t, &r.p, &r.h, &r.s, &zero, &zero, &r.kind, &n);
        double p = 101325.0, x = 0.0, rho = 0, tsat = 0, unused = 0;
        const double h = tpf_h_px_(&p, &x, &rho, &tsat, &unused, &n);
        // (h at 20 degC is 4e5 to 1.5e6 J/kg above the liquid.)
        EXPECT_NEAR(h, 0.0, 1.0) << c.index << " code " << c.code;
        EXPECT_NEAR(tpf_s_rt_(&rho, &tsat, &n), 0.0, 0.01) << c.index << " code " << c.code;
    }
}
