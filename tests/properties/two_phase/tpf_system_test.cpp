// The library record, definition entries, loading and initialisation of fluids, and the
// mended faults: unchecked fluid numbers, unlisted codes, constituent counts, the
// parameter defaults without surface tension, and the release of the record.
#include "properties/two_phase/tpf_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_saturation.h"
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
        EXPECT_EQ(s->checks_off, 0);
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

TEST(TpfSystem, DefinitionEntryOutsideTheTableReadsNoState)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    double rho = -1, p = -1, reg_a = -1;
    int has_state = -1;
    // An empty table, then numbers around one load's entry.
    for (int n : {1, 0, 2, 9, -1}) {
        if (n == 0) Load(12, 5);
        zyr::test::Captured().clear();
        tpf_fpdef_get(&n, &rho, &p, &reg_a, &has_state);
        EXPECT_EQ(has_state, 0) << n;
        EXPECT_EQ(rho + p + reg_a, 0.0) << n;
        EXPECT_NE(AllText().find("entry " + std::to_string(n) + " does not exist"), std::string::npos) << AllText();
    }
    int one = 1;
    double reg_b = 0.0, a = 273.15;
    int state = 1, option = 1, mode = 2;
    ASSERT_EQ(tpf_set_fpdef(&one, &reg_b, &a, &state, &option, &mode), 0);
    tpf_fpdef_get(&one, &rho, &p, &reg_a, &has_state);
    EXPECT_EQ(reg_a, 273.15);
    EXPECT_EQ(has_state, 0);
}

// A registration takes an entry number without a fluid; the fluids loaded after it keep the
// number of their entry, which is the number the gas library asks for.
TEST(TpfSystem, EntryAndFluidNumbersStayPairedAfterARegistration)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int unused = 0, label = 50, state = 1;
    double reg_b = 0.0, reg_a = 273.15;
    ASSERT_EQ(tpf_register_fpdef(&unused, &label, &reg_b, &reg_a, &state), 1);
    const int r134a = Load(12, 5, 2), water = Load(5, 3, 3);
    EXPECT_EQ(r134a, 2);
    EXPECT_EQ(water, 3);
    TPF_system* s = InitGlobalTPF_SYSTEM();
    EXPECT_STREQ(tpf_get_fluid(s, r134a)->name, "R134A");
    EXPECT_STREQ(tpf_get_fluid(s, water)->name, "H2O");
    EXPECT_EQ(tpf_fpdef_at(s, r134a)->label, 2);
    // Entry 1 has no fluid: asking for it stops the run instead of answering with another fluid.
    zyr::test::Captured().clear();
    EXPECT_THROW(tpf_get_fluid(s, 1), zyr::runtime::SimulationExit);
    EXPECT_NE(AllText().find("number 1 is not a loaded fluid"), std::string::npos) << AllText();
    int one = 1;
    EXPECT_THROW(tpf_cnum_(&one), zyr::runtime::SimulationExit);
}

// Loads that would leave a fluid unusable are refused with status 2 and a message naming why;
// a component of such a fluid stops the run at its creation instead of crashing at its update.
TEST(TpfSystem, FluidsThatCannotBeUsedAreRefusedAtTheirLoad)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const struct {
        int code, eos, n;
        int idx[3];
        double w[3];
        const char* says;
    } cases[] = {
        {40, 0, 1, {40}, {1.0}, "no equation of state"},        // OH2 through its code 0
        {6, 5, 1, {6}, {1.0}, "no ideal-gas heat capacity"},    // H2O2: no ideal-gas row
        {13, 5, 1, {13}, {1.0}, "no ideal-gas heat capacity"},  // R13B1: no ideal-gas row
        // R134A carrying constituents under codes that build no curves for them.
        {12, 5, 2, {12, 9}, {0.5, 0.5}, "no saturation curves"},
        {12, 1, 2, {12, 9}, {0.5, 0.5}, "no saturation curves"},
        {12, 3, 2, {12, 9}, {0.5, 0.5}, "no saturation curves"},
        {12, 19634, 2, {12, 9}, {0.5, 0.5}, "no saturation curves"},
        // R404A with mass fractions that sum to 0, and one that is negative.
        {23, 21768, 3, {11, 12, 14}, {0.0, 0.0, 0.0}, "mass fractions"},
        {23, 21768, 3, {11, 12, 14}, {0.5, 0.6, -0.1}, "mass fractions"},
    };
    TPF_system* s = InitGlobalTPF_SYSTEM();
    for (const auto& c : cases) {
        zyr::test::Captured().clear();
        int entry = 0;
        EXPECT_EQ(tpf_load_fluid(c.code, c.eos, c.n, c.idx, c.w, 1, 1, &entry), 2) << c.code << "/" << c.eos;
        EXPECT_NE(AllText().find(c.says), std::string::npos) << c.code << "/" << c.eos << ": " << AllText();
        zyr::test::Captured().clear();
        EXPECT_THROW(tpf_cnum_(&entry), zyr::runtime::SimulationExit) << c.code << "/" << c.eos;
    }
    // The same constituents under the predefined-mixture code with its own fractions load.
    int count = 0, idx[5] = {};
    double w[5] = {};
    tpf_predefined_mixture(23, &count, idx, w);
    ASSERT_EQ(count, 3);
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(23, 21768, count, idx, w, 1, 1, &entry), 0) << AllText();
    // A fluid without an equation leaves its reference offsets at 0 instead of NaN.
    int oh2 = 0, i40 = 40, mode = 1;
    double one = 1.0, t = 20.0, p = 1e5, h = 1000.0, sref = 10.0, h0 = 0.0, s0 = 0.0;
    tpf_load_fluid(40, 0, 1, &i40, &one, 1, 1, &oh2);
    for (int m : {1, 2}) {
        mode = m;
        tpf_set_refstate_(&t, &p, &h, &sref, &h0, &s0, &mode, &oh2);
        EXPECT_EQ(tpf_get_fluid(s, oh2)->u_offset, 0.0) << "mode " << m;
        EXPECT_EQ(tpf_get_fluid(s, oh2)->s_offset, 0.0) << "mode " << m;
    }
}

// With the validity check on from creation, a state past the fluid's density limit reports the
// definition's flag instead of status 0.
TEST(TpfSystem, StatesPastTheValidityDomainAreReported)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = Load(12, 5);
    ASSERT_GT(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n)->rho_max * 102.032, 1600.0);
    int i = tpf_cnum_(&n);
    double p = 1e5, rho = 5000.0, t = 0, h = 0, x = 0, vv = 0, vl = 0, ts = 0;
    int status = 0;
    tpf_comp_state(&i, &p, &rho, &t, &h, &x, &vv, &vl, &ts, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(AllText().find("The density (5000.00 kg/m**3) exceeds the validity domain"), std::string::npos)
        << AllText();
}

// The liquid's viscosity blend with the reference viscosity (element 45) runs only once that is
// set: mu = mu45^e mu^(1 - e) with e = e27 / (1 - x + e27).
TEST(TpfSystem, ViscosityBlendWaitsForItsReferenceViscosity)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = Load(12, 5);
    int i = tpf_cnum_(&n);
    double p = 2e6, rho = 1200.0, t = 0, h = 0, x = 0, vv = 0, vl = 0, ts = 0;
    int status = -1;
    int id = 27;
    double e27 = 1.0;  // e = 0.5 in the liquid (x = 0)
    ASSERT_EQ(setPropsTPF_(&n, &id, &e27), 0);
    tpf_comp_state(&i, &p, &rho, &t, &h, &x, &vv, &vl, &ts, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(x, 0.0);
    double v = 1.0 / rho, dummy = 0.0;
    const double plain = tpf_mu_vt_(&dummy, &v, &t, &dummy, &n);
    ASSERT_GT(plain, 0.0);
    EXPECT_DOUBLE_EQ(tpf_comp_mu(&rho, &t, &i), plain);
    double rho_b = 1.0 / v, mu_a = 0, mu_b = 0;
    tpf_comp_mu_pair(&rho, &rho_b, &t, &mu_a, &mu_b, &i);
    EXPECT_DOUBLE_EQ(mu_b, plain);
    // Set to four times the plain value: the geometric blend at e = 0.5 doubles it.
    id = 45;
    double ref = 4.0 * plain;
    ASSERT_EQ(setPropsTPF_(&n, &id, &ref), 0);
    double t2 = t * (1.0 + 1e-12);  // a new key, so the cached value is not reused
    const double mu = tpf_comp_mu(&rho, &t2, &i);
    EXPECT_NEAR(mu, 2.0 * tpf_mu_vt_(&dummy, &v, &t2, &dummy, &n), 1e-12 * mu);
}
