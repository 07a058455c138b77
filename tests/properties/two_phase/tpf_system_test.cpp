// The library record, definition entries, loading and initialisation of fluids, and the
// mended faults: unchecked fluid numbers, unlisted codes, constituent counts, the
// parameter defaults without surface tension, and the release of the record.
#include "properties/two_phase/tpf_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/registry.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

int Load(int code, int eos, int label = 1, int* status = nullptr)
{
    int entry = 0, idx = code;
    double w = 1.0;
    const int st = tpf_load_fluid(code, eos, 1, &idx, &w, label, 7, &entry);
    if (status) *status = st;
    return entry;
}

std::string AllText()
{
    std::string all;
    for (const auto& m : zyr::test::Captured()) all += m.text;
    return all;
}

}  // namespace

TEST(TpfSystem, FluidNumbersFollowTheLoadsAndFailedLoadsKeepTheirNumber)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int status = -1;
    EXPECT_EQ(Load(12, 5, 1, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Load(49, 3, 2, &status), 2);  // invalid index: status 2, entry and object kept
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Load(40, 0, 3), 3);
    EXPECT_EQ(Load(5, 5, 4), 4);
    EXPECT_EQ(Load(12, 5, 5), 5);
    TPF_system* s = InitGlobalTPF_SYSTEM();
    EXPECT_EQ(s->fluid_count, 5);
    EXPECT_EQ(s->fpdef_count, 5);
    EXPECT_EQ(tpf_get_fluid(s, 5), s->fluids[4]);
    EXPECT_STREQ(tpf_get_fluid(s, 4)->name, "H2O");
    EXPECT_EQ(tpf_get_fluid(s, 2)->db_index, 49);
    EXPECT_EQ(tpf_fpdef_at(s, 3)->label, 3);
    EXPECT_EQ(tpf_fpdef_at(s, 3)->instance, 7);
    // Fluids of one row share the coefficient and ideal-gas objects of the record's caches.
    EXPECT_EQ(tpf_get_fluid(s, 1)->pr_model->coef, tpf_get_fluid(s, 5)->pr_model->coef);
    EXPECT_EQ(tpf_get_fluid(s, 1)->cp0, tpf_get_fluid(s, 5)->cp0);
    EXPECT_NE(tpf_get_fluid(s, 1)->pr_model, tpf_get_fluid(s, 5)->pr_model);
}

TEST(TpfSystem, FluidNumberOutsideTheLoadedFluidsStopsTheRunNamingNumberAndEntry)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    Load(12, 5);
    double v = 0.01, t = 300.0, m = 0;
    for (int bad : {0, 2, -3}) {
        zyr::test::Captured().clear();
        EXPECT_THROW(tpf_p_vt_(&v, &t, &bad), zyr::runtime::SimulationExit);
        EXPECT_NE(AllText().find("number " + std::to_string(bad)), std::string::npos) << AllText();
        EXPECT_NE(AllText().find("tpf_p_vt_"), std::string::npos);
    }
    int bad = 9;
    EXPECT_THROW(tpf_molar_mass_(&m, &bad), zyr::runtime::SimulationExit);
    EXPECT_NE(AllText().find("tpf_molar_mass_"), std::string::npos);
    EXPECT_THROW(tpf_get_fluid(InitGlobalTPF_SYSTEM(), 2), zyr::runtime::SimulationExit);
}

TEST(TpfSystem, CodesWithoutAUsableRowGiveStatus2WithAMessage)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int code, eos;
        const char* says;
    } cases[] = {
        {12, 77777, "not listed"},  // a code R134A's block does not list
        {12, 6, "mixture"},         // mixture model not available yet
        {49, 3, "not a valid two-phase fluid index"},
        {1521, 5, "not a valid two-phase fluid index"},
    };
    for (const auto& c : cases) {
        zyr::test::Captured().clear();
        int status = 0;
        Load(c.code, c.eos, 1, &status);
        EXPECT_EQ(status, 2) << c.code << "/" << c.eos;
        EXPECT_NE(AllText().find(c.says), std::string::npos) << c.code << "/" << c.eos << ": " << AllText();
    }
    // Constituent counts outside 1..5 and an invalid constituent.
    const int idx[6] = {9, 11, 12, 14, 20, 21};
    const double w[6] = {0.2, 0.2, 0.2, 0.2, 0.1, 0.1};
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(1521, 6, 0, idx, w, 1, 1, &entry), 2);
    EXPECT_EQ(tpf_load_fluid(1521, 6, 6, idx, w, 1, 1, &entry), 2);
    zyr::test::Captured().clear();
    const int bad[2] = {60, 12};
    EXPECT_EQ(tpf_load_fluid(1521, 6, 2, bad, w, 1, 1, &entry), 2);
    EXPECT_NE(AllText().find("not a valid two-phase fluid index"), std::string::npos);
    EXPECT_NE(AllText().find("Two-phase fluid initialization failure"), std::string::npos);
    TPF_system* s = InitGlobalTPF_SYSTEM();
    EXPECT_EQ(tpf_get_fluid(s, entry)->comp[1]->eos_kind, 0);  // later constituents are not set up
}

TEST(TpfSystem, DefinitionEntryLabelsAndModes)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int mode, label;
    } modes[] = {{0, 3}, {1, 103}, {2, 3}, {7, -100}, {-1, -100}};
    for (const auto& m : modes) {
        const int n = Load(12, 5, 3);
        double reg_b = 0, reg_a = 273.15;
        int state = 1, option = 1, mode = m.mode, nn = n;
        tpf_set_fpdef(&nn, &reg_b, &reg_a, &state, &option, &mode);
        EXPECT_EQ(tpf_fpdef_at(InitGlobalTPF_SYSTEM(), n)->label, m.label) << "mode " << m.mode;
    }
    // Entries 1, 3 hold 3 and 4, 5 hold -100: a second 3 or -100 collides with an earlier entry.
    TPF_system* s = InitGlobalTPF_SYSTEM();
    EXPECT_EQ(tpf_fpdef_at(s, 2)->label, 103);
    double reg_b = 0, reg_a = 1;
    int state = 2, option = 4, mode = 0, n = 6;
    Load(12, 5, 103);
    zyr::test::Captured().clear();
    EXPECT_EQ(tpf_set_fpdef(&n, &reg_b, &reg_a, &state, &option, &mode), 2);
    EXPECT_NE(AllText().find("Index of fluid 103 already used by another fluid (TPF_FP01 instance 7)"),
              std::string::npos);
    EXPECT_EQ(tpf_fpdef_at(s, 6)->option, 4);
    EXPECT_EQ(tpf_fpdef_at(s, 6)->has_state, 1);
    // Only earlier entries are compared: entry 1 may take a label of a later one.
    n = 1;
    mode = 2;
    tpf_fpdef_at(s, 1)->label = 103;
    EXPECT_EQ(tpf_set_fpdef(&n, &reg_b, &reg_a, &state, &option, &mode), 0);
    // An entry that does not exist is refused instead of written.
    n = 99;
    EXPECT_EQ(tpf_set_fpdef(&n, &reg_b, &reg_a, &state, &option, &mode), 2);
    int label = 103, unused = 0;
    EXPECT_EQ(tpf_register_fpdef(&unused, &label, &reg_b, &reg_a, &state), -1);
    label = 555;
    EXPECT_EQ(tpf_register_fpdef(&unused, &label, &reg_b, &reg_a, &state), 8);
    EXPECT_EQ(tpf_fpdef_at(s, 8)->user_flag, 1);
}

TEST(TpfSystem, ParameterDefaultsAndElements)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    TPF_system* s = InitGlobalTPF_SYSTEM();
    tpf_fluid* r134a = tpf_get_fluid(s, Load(12, 5));
    EXPECT_EQ(r134a->tp_p1, 20000);
    EXPECT_EQ(r134a->tp_p2, 3500);
    EXPECT_EQ(r134a->tp_p3, 1.2543);
    EXPECT_EQ(r134a->tp_p4, 1.2146);
    EXPECT_EQ(r134a->tp_c1a, 0.8);
    EXPECT_EQ(r134a->tp_c2c, 0.66);
    // Air has no surface-tension record: the correlation for tp_p2 has no value there.
    tpf_fluid* air = tpf_get_fluid(s, Load(39, 5));
    EXPECT_EQ(air->sigma, nullptr);
    EXPECT_EQ(air->tp_p1, 20000);
    EXPECT_EQ(air->tp_p2, 3500);
    EXPECT_NEAR(air->tp_p3, 0.435 * std::pow(air->molar_mass / 2.01594, 0.27), 1e-15);
    EXPECT_NEAR(air->tp_p4, 0.789 * std::pow(air->molar_mass / 2.01594, 0.11), 1e-15);
    EXPECT_EQ(air->tp_c1a, 0.7);  // normal boiling point below 180 K
    EXPECT_EQ(air->tp_c2b, 0.18);
    // Water from its parameter row; methane takes the upper set whatever its boiling point.
    EXPECT_EQ(tpf_get_fluid(s, Load(5, 5))->tp_p2, 25580);
    EXPECT_EQ(tpf_get_fluid(s, Load(28, 5))->tp_c1c, 0.76);

    int n = 1, id = 27;
    double value = 0.05;
    EXPECT_EQ(setPropsTPF_(&n, &id, &value), 0);
    EXPECT_EQ(r134a->elem27, 0.05);
    id = 45;
    EXPECT_EQ(setPropsTPF_(&n, &id, &value), 0);
    EXPECT_EQ(r134a->elem45, 0.05);
    id = 28;
    EXPECT_EQ(setPropsTPF_(&n, &id, &value), 2);
    EXPECT_NE(AllText().find("Invalid element id = 28 when calling setPropsTPF_"), std::string::npos);
}

// NOVEC7000's block marks all four parameters for the defaults: they come from its molar mass
// (200.05 g/mol), its own saturation curve at a tenth of the critical pressure and its surface
// tension (Mulero and Cachadina 2014: 0.05031 (1 - T/437.7)^1.232 N/m); it boils at 307 K.
TEST(TpfSystem, ParameterDefaultsOfAFluidThatQuotesNone)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int status = -1;
    const int n = Load(44, 3, 1, &status);
    ASSERT_EQ(status, 0);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    ASSERT_EQ(f->tp_p1, 20000.0);
    EXPECT_NEAR(f->tp_p3, 0.435 * std::pow(200.05 / 2.01594, 0.27), 1e-4 * f->tp_p3);
    EXPECT_NEAR(f->tp_p4, 0.789 * std::pow(200.05 / 2.01594, 0.11), 1e-4 * f->tp_p4);
    // The saturation temperature at p_crit / 10 by bisection on the curve, its slope by a
    // central difference.
    auto psat = [f](double t) {
        double rv = 0.0, rl = 0.0, ps = 0.0;
        f->slot_sat_t(f, t, 1.0, &rv, &rl, &ps);
        return ps;
    };
    const double ps = 100.0 * f->p_crit;
    double lo = 250.0, hi = 430.0;
    for (int i = 0; i < 60; ++i) (psat(0.5 * (lo + hi)) < ps ? lo : hi) = 0.5 * (lo + hi);
    const double ts = 0.5 * (lo + hi), h = 1e-3;
    const double g = 0.001 * (psat(ts + h) - psat(ts - h)) / (2.0 * h);
    const double sigma = 0.05031 * std::pow(1.0 - ts / 437.7, 1.232);
    const double want = 3580.0 * std::pow(g / (1000.0 * sigma), 0.6);
    EXPECT_NEAR(f->tp_p2, want, 1e-4 * want);
    EXPECT_EQ(f->tp_c1a, 0.8);
    EXPECT_EQ(f->tp_c1b, 0.1);
    EXPECT_EQ(f->tp_c1c, 0.76);
    EXPECT_EQ(f->tp_c2a, 0.8);
    EXPECT_EQ(f->tp_c2b, 0.13);
    EXPECT_EQ(f->tp_c2c, 0.66);
}

TEST(TpfSystem, CodeZeroFluidIsSetUpWithoutAnEquationOfState)
{
    zyr::test::CurrentSystem sys;
    int n = Load(40, 0);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    EXPECT_STREQ(f->name, "OH2");
    EXPECT_EQ(f->eos_kind, 0);
    EXPECT_EQ(f->pr_model, nullptr);
    EXPECT_EQ(f->slot_p, nullptr);
    EXPECT_EQ(f->slot_cp, tpf_cp);
    EXPECT_DOUBLE_EQ(f->t_triple, 14.008);
    EXPECT_EQ(f->tp_c1a, 0.7);
    double v = 0.1, t = 50.0;
    EXPECT_EQ(tpf_p_vt_(&v, &t, &n), 0.0);
    EXPECT_EQ(tpf_u_vt_(&v, &t, &n), f->u_offset);
    double p = 1, vv = 1, tt = 1;
    tpf_crit_sat_(&p, &vv, &tt, &n);
    EXPECT_EQ(p + vv + tt, 0.0);
    tpf_triple_db_(&p, &vv, &tt, &n);
    EXPECT_EQ(p + vv + tt, 0.0);
}

TEST(TpfSystem, TheEndOfARunReleasesTheRecordAndClearsItsSlot)
{
    const int slot = ZyrGetPropertyIndex("TPF_system");
    for (int run = 0; run < 2; ++run) {
        zyr::test::CurrentSystem sys;
        TPF_system* s = InitGlobalTPF_SYSTEM();
        EXPECT_EQ(s->fluid_count, 0) << "run " << run;
        EXPECT_EQ(s->fpdef_count, 1);
        EXPECT_EQ(s->checks_off, -1);
        EXPECT_EQ(s->current_component, -1);
        EXPECT_EQ(InitGlobalTPF_SYSTEM(), s);
        Load(12, 5);
        Load(29, 5);
        const int idx[2] = {9, 11};
        const double w[2] = {0.5, 0.5};
        int entry = 0;
        tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry);  // constituents are freed with it
        EXPECT_EQ((*sys->registrySlots)[slot], s);
        ZyrcallAtEnd(0);
        EXPECT_EQ((*sys->registrySlots)[slot], nullptr);
    }
}

TEST(TpfSystem, WithoutACurrentSystemTheRunStops)
{
    zyr::test::ScopedCapture capture;
    ZYRSystem* previous = GetCurrentSystem();
    SetCurrentSystem(nullptr);
    EXPECT_THROW(InitGlobalTPF_SYSTEM(), zyr::runtime::SimulationExit);
    SetCurrentSystem(previous);
    EXPECT_NE(zyr::test::Captured().back().text.find("without a current system"), std::string::npos);
}

TEST(TpfSystem, ParameterDefaultsFromTheSaturationRecordOfEveryKind)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    TPF_system* s = InitGlobalTPF_SYSTEM();
    // The same fluid through its Peng-Robinson, MBWR and Helmholtz rows: the defaults come from
    // saturation curves of nearly the same fluid, and the coefficient set from its boiling point.
    struct Case {
        int index, code;
    };
    const Case cases[] = {{12, 1}, {12, 3}, {5, 3}, {2, 1}, {2, 3}};
    for (const Case& c : cases) {
        const tpf_fluid* pr = tpf_get_fluid(s, Load(c.index, 5));
        const tpf_fluid* f = tpf_get_fluid(s, Load(c.index, c.code));
        EXPECT_EQ(f->tp_p1, pr->tp_p1) << c.index << " code " << c.code;
        EXPECT_NEAR(f->tp_p2, pr->tp_p2, 5e-3 * pr->tp_p2) << c.index << " code " << c.code;
        EXPECT_NEAR(f->tp_p3, pr->tp_p3, 1e-3 * pr->tp_p3) << c.index << " code " << c.code;
        EXPECT_NEAR(f->tp_p4, pr->tp_p4, 1e-3 * pr->tp_p4) << c.index << " code " << c.code;
        EXPECT_EQ(f->tp_c1a, pr->tp_c1a) << c.index << " code " << c.code;
        EXPECT_EQ(f->tp_c2c, pr->tp_c2c) << c.index << " code " << c.code;
    }
    // Nitrogen boils at 77 K: the lower set.
    EXPECT_EQ(tpf_get_fluid(s, Load(2, 3))->tp_c1a, 0.7);
}
