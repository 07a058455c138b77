/*
 * Exercises the fluid registry: creation and growth of the index-addressed table of th_fluid
 * records, index resolution with its stop messages, the generated field accessors, ownership of
 * the law texts, loading of characteristic data, limit and positivity checks under the three
 * modes, the message reporters, release hooks at the end of a run, accumulators and spline-backed
 * lookups. Most tests run on the LiquidTest fixture, which gives a current system, captured
 * messages (Err, ClearMessages), StopStatus for calls that may stop the run, and SetMode for the
 * free mode 0 and the locked modes 1 and 2. Two tests open their own CurrentSystem to watch what
 * the end of a run does.
 */
#include "properties/liquids/fluid_registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/fluid_accessors.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/sound_speed.h"
#include "properties/liquids/transport.h"
#include "core/at_end.h"
#include "core/registry.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

using RegistryTest = LiquidTest;

TEST_F(RegistryTest, CreationFillsTheTableAndKeepsRecordsInPlace)
{
    // Creating 5 before 3 checks that the highest and lowest indices are tracked whatever the
    // creation order.
    thCreateFluidProp(5);
    th_fluid* five = Record(5);
    // A marker value for checking, after the table grows, that the record of 5 kept its contents.
    five->amb_temp = 42.0;
    thCreateFluidProp(3);
    // The registry object is held in the system's registry slot found under the name "THH_Fluid".
    const THH_Fluid* r = static_cast<THH_Fluid*>((*system_->registrySlots)[ZyrGetPropertyIndex("THH_Fluid")]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->highest_index, 5);
    EXPECT_EQ(r->lowest_index, 3);
    EXPECT_EQ(thh_fluid_count(), 2);
    int four = 4, three = 3, minusOne = -1, six = 6;
    // Index −1 counts as defined because it stands for the lowest defined index, here 3; the gap
    // index 4 and index 6 above the highest are not defined.
    EXPECT_EQ(thh_fluid_is_defined(&four), 0);
    EXPECT_EQ(thh_fluid_is_defined(&three), 1);
    EXPECT_EQ(thh_fluid_is_defined(&minusOne), 1);
    EXPECT_EQ(thh_fluid_is_defined(&six), 0);
    // Creation values.
    th_fluid* f = Record(3);
    // Creation defaults; a handle of −1 means no expression or spline is attached.
    EXPECT_EQ(f->psat, 250000000.0);
    EXPECT_EQ(f->thh_mode, 1);
    EXPECT_EQ(f->aeration_mode, 1);
    EXPECT_EQ(f->solubility_mode, 1);
    EXPECT_EQ(f->visc_handle, -1);
    EXPECT_EQ(f->isent_temp_spline, -1);
    // Growing the table to index 60 leaves the record of 5 where it was.
    thCreateFluidProp(60);
    EXPECT_EQ(Record(5), five);
    EXPECT_EQ(Record(5)->amb_temp, 42.0);
}

TEST_F(RegistryTest, IndexErrorsStopTheRunWithTheirMessages)
{
    struct Case {
        const char* what;
        int index;
        const char* message;
    };
    int undefined = 5;
    // With no fluid created at all the message differs from the per-index one below.
    EXPECT_EQ(StopStatus([&] { thh_check_fluid(&undefined); }), 1) << "no fluid at all";
    EXPECT_NE(Err().find("ThermoFluid Data not set"), std::string::npos);

    thCreateFluidProp(7);
    thCreateFluidProp(2);
    int lowest = -1;
    // thh_check_fluid rewrites −1 in place to the lowest defined index, here 2, unlike the entry
    // routines (see EntryRoutinesResolveAndCheckTheirIndex).
    thh_check_fluid(&lowest);
    EXPECT_EQ(lowest, 2);

    // Covers a gap between the lowest and highest index, an index above the highest and an index
    // below −1.
    for (const Case& c :
         {Case{"below highest, never created", 5, "ThermoFluid 5 not set"},
          Case{"above highest", 900, "ThermoFluid 900 not set"}, Case{"below -1", -4, "ThermoFluid -4 not set"}}) {
        ClearMessages();
        int i = c.index;
        EXPECT_EQ(StopStatus([&] { thh_check_fluid(&i); }), 1) << c.what;
        EXPECT_NE(Err().find(c.message), std::string::npos) << c.what << ": " << Err();
    }
    ClearMessages();
    // Creating an index that already exists stops the run with the duplicate-definition message.
    EXPECT_EQ(StopStatus([] { thCreateFluidProp(7); }), 1);
    EXPECT_NE(Err().find("The same index of fluid (7) is defined in several TFFDx submodels"), std::string::npos);
    ClearMessages();
    EXPECT_EQ(StopStatus([] { thCreateFluidProp(-3); }), 1);
    EXPECT_NE(Err().find("(-3)"), std::string::npos);
    // the largest int has no record count (index + 1) in int: refused, the table unchanged
    ClearMessages();
    // INT_MAX + 1 records cannot be counted in an int, so the creation is refused with a "too
    // large" message.
    EXPECT_EQ(StopStatus([] { thCreateFluidProp(INT_MAX); }), 1);
    EXPECT_NE(Err().find("too large"), std::string::npos);
}

TEST_F(RegistryTest, EntryRoutinesResolveAndCheckTheirIndex)
{
    DefineWater();
    double p = 1e5, T = 20.0;
    int lowest = -1, bad = 12, negative = -7;
    // −1 resolves to the only fluid, water at 203, so both calls give the same density.
    const double rho = tfrhopti_(&p, &T, &lowest);
    int water = 203;
    EXPECT_EQ(rho, tfrhopti_(&p, &T, &water));
    EXPECT_EQ(lowest, -1) << "the caller's index is not rewritten by an entry routine";
    EXPECT_EQ(StopStatus([&] { tfrhopti_(&p, &T, &bad); }), 1);
    EXPECT_NE(Err().find("ThermoFluid 12 not set"), std::string::npos);
    EXPECT_EQ(StopStatus([&] { tfrhopti_(&p, &T, &negative); }), 1);
    double xt = 0.0;
    // Each entry routine family checks the index on its own, so each one is called with the
    // undefined index 12.
    EXPECT_EQ(StopStatus([&] { tfrhoptix_(&p, &T, &bad, &xt, nullptr); }), 1);
    EXPECT_EQ(StopStatus([&] { tfmixrhopti_(&p, &T, &bad, 1000.0); }), 1);
}

TEST_F(RegistryTest, GeneratedAccessorsReachTheirOwnFields)
{
    thCreateFluidProp(1);
    th_fluid* f = Record(1);
    // Each scalar setter writes its field and nothing else.
    double value = 1.0;
// Snapshots the whole record, sets one field, copies the new value into the snapshot and compares
// all bytes, so a setter that writes any other byte fails; value grows by 1 per field so each
// field gets a distinct value.
#define CHECK_SCALAR(type, field)                                                              \
    {                                                                                          \
        th_fluid before;                                                                       \
        std::memcpy(&before, f, sizeof before);                                                \
        th_fluid_set_##field(f, static_cast<type>(value));                                     \
        EXPECT_EQ(f->field, static_cast<type>(value)) << #field;                               \
        EXPECT_EQ(th_fluid_get_##field(f), static_cast<type>(value)) << #field;                \
        before.field = f->field;                                                               \
        EXPECT_EQ(std::memcmp(&before, f, sizeof before), 0) << #field " wrote another field"; \
        value += 1.0;                                                                          \
    }
    // Expands CHECK_SCALAR once for each (type, field) pair of the scalar field list.
    THH_FLUID_SCALAR_FIELDS(CHECK_SCALAR)
#undef CHECK_SCALAR
    th_fluid_set_v_coef_10(f, 3.5);
    th_fluid_set_h_coef_14(f, -2.0);
    th_fluid_set_mu_coef_0(f, 7.0);
    th_fluid_set_tait_coef_6(f, 9.0);
    th_fluid_set_c_coef_2(f, 4.0);
    EXPECT_EQ(f->v_coef[10], 3.5);
    EXPECT_EQ(f->h_coef[14], -2.0);
    EXPECT_EQ(f->mu_coef[0], 7.0);
    EXPECT_EQ(f->tait_coef[6], 9.0);
    EXPECT_EQ(th_fluid_get_c_coef_2(f), 4.0);
}

// Allocated with malloc because the text setters take over the text and the record frees it.
char* MallocText(const char* text)
{
    char* p = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// The six law texts of a record, each a setter and a getter.
struct TextField {
    void (*set)(th_fluid*, char*);
    const char* (*get)(const th_fluid*);
};
const TextField kTextFields[] = {
    {th_fluid_set_visc_text, th_fluid_get_visc_text}, {th_fluid_set_cond_text, th_fluid_get_cond_text},
    {th_fluid_set_pvaph2T, th_fluid_get_pvaph2T},     {th_fluid_set_pvapl2T, th_fluid_get_pvapl2T},
    {th_fluid_set_aer_text, th_fluid_get_aer_text},   {th_fluid_set_diss_text, th_fluid_get_diss_text},
};

// A text setter keeps the very text it is given and the record frees it: the one it replaces at
// once, the ones it holds at the end of the run. Under the sanitizers a copy shows as a leak of
// the given text, a missing free as a leak of the replaced one, a second free as a double free.
TEST_F(RegistryTest, TextSettersTakeOverTheTextTheyAreGiven)
{
    // Two runs check that the end of a run frees the held texts and drops the table, so the next
    // run starts without fluid 1.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        thCreateFluidProp(1);
        th_fluid* f = Record(1);
        for (const TextField& t : kTextFields) {
            EXPECT_EQ(t.get(f), nullptr);
            char* first = MallocText("2*T+1");
            t.set(f, first);
            EXPECT_EQ(t.get(f), first);
            char* second = MallocText("a longer expression of T and p");
            t.set(f, second);  // frees the first text
            EXPECT_EQ(t.get(f), second);
            // Setting the text already held must neither free nor replace it.
            t.set(f, second);  // the text it already holds stays
            EXPECT_EQ(t.get(f), second);
            EXPECT_STREQ(t.get(f), "a longer expression of T and p");
        }
        // A null setter frees the held text and leaves the field null, so only five texts remain
        // for the end of the run.
        th_fluid_set_diss_text(f, nullptr);
        EXPECT_EQ(f->diss_text, nullptr);
        // The end of the run frees the other five; the next run starts on a new table.
        ZyrcallAtEnd(0);
        int one = 1;
        EXPECT_EQ(thh_fluid_is_defined(&one), 0);
    }
    // The third set of texts is left to the fixture's end of run.
    thCreateFluidProp(1);
    // A third set of texts is left held so the fixture's own end of run has to free them.
    for (const TextField& t : kTextFields) t.set(Record(1), MallocText("T"));
}

TEST_F(RegistryTest, CharacteristicDataFillTheRecord)
{
    th_fluid* w = DefineWater();
    EXPECT_STREQ(w->name, "water");
    EXPECT_EQ(w->data_code, 2.0);
    // The expected coefficients are derived from the built-in water data: volume terms scaled by
    // v_ref, specific-heat terms scaled by 4183.
    EXPECT_EQ(w->v_coef[0], 2.115e-4 * w->v_ref);
    EXPECT_EQ(w->mu_coef[2], -0.01059);
    EXPECT_EQ(w->mu_coef[0], 4.6e-10);
    EXPECT_EQ(w->cp_coef[2], -5.381e-10 * 4183.0);
    EXPECT_EQ(w->cp_coef[3], -1.836e-12 * 4183.0);
    EXPECT_EQ(w->poly_ref_T, 20.0);
    EXPECT_EQ(w->cp_ref_p, 100000.0);
    // 293.15 K is the polynomial reference temperature of 20 °C in kelvin.
    EXPECT_DOUBLE_EQ(w->h_coef[3], w->v_ref - w->v_coef[0] * 293.15);
    EXPECT_DOUBLE_EQ(w->vap_density_n, 50000.0 * 200.0 * 0.001 / 2271.1085977049997);
    // Normal-conditions density of water (IAPWS-95 at 0 degC, 1 atm: 999.84 kg/m3).
    EXPECT_NEAR(w->liq_density_n, 999.84, 1.0);
    EXPECT_EQ(w->xt_default, 0.0);
    EXPECT_EQ(thh_get_quiet(), 0);
    EXPECT_EQ(w->setup_flag, 0);

    // 1 % gas by volume at normal conditions.
    std::vector<double> data(thh_liquid_water_data, thh_liquid_water_data + 71);
    data[59] = 1.0;
    thh_define_fluid_from_data(data.data(), "aerated", 4, 2);
    th_fluid* a = Record(4);
    // Same gas mass fraction form as elsewhere, with gas density 1.2 and a liquid fraction of
    // 0.99.
    EXPECT_DOUBLE_EQ(a->xt_default, 1.2 * 0.01 / (0.99 * a->liq_density_n + 1.2 * 0.01));

    // Gas data only.
    data[1] = 200.0;
    thh_define_fluid_from_data(data.data(), "gas only", 9, 0);
    th_fluid* g = Record(9);
    EXPECT_EQ(g->v_ref, 0.0);
    EXPECT_EQ(g->liq_density_n, 0.0);
    EXPECT_EQ(g->xt_default, 0.0);
    EXPECT_EQ(g->gas_n, 1.4);

    // 7 in entry 1 is not a known kind of characteristic data, so the run stops.
    data[1] = 7.0;
    EXPECT_EQ(StopStatus([&] { thh_define_fluid_from_data(data.data(), "bad", 11, 0); }), 1);
    EXPECT_NE(Err().find("is not a fluid characteristic file"), std::string::npos);
}

TEST_F(RegistryTest, LimitWarningsOnceInFreeModeAndReportedWhenLocked)
{
    th_fluid* w = DefineWater();
    int water = 203;
    double p = -5.0e4, T = 20.0;
    // The reporting mode records a discontinuity (state 3) instead of printing, and leaves
    // warned[0] unset so the free mode still warns once later.
    SetMode(2);
    EXPECT_EQ(tfchecklimitspti_(&p, &T, &water), 1);
    EXPECT_EQ(GetDisconState(), 3) << "locked: a discontinuity is reported";
    EXPECT_EQ(Err(), "") << "locked: nothing printed";
    EXPECT_EQ(w->warned[0], 0);
    // In the free mode the warning is printed and warned[0] is set, so the next call below returns
    // 0 and prints nothing.
    SetMode(0);
    EXPECT_EQ(tfchecklimitspti_(&p, &T, &water), 1);
    EXPECT_NE(Err().find("Minimum pressure (0 [barA]) has been reached"), std::string::npos) << Err();
    EXPECT_NE(Err().find("liquid water of Environmental Moist Air"), std::string::npos);
    EXPECT_NE(Err().find("This warning will not be displayed again."), std::string::npos);
    EXPECT_EQ(w->warned[0], 1);
    ClearMessages();
    EXPECT_EQ(tfchecklimitspti_(&p, &T, &water), 0);
    EXPECT_EQ(Err(), "");

    int before[4];
    // Takes the limit flags before the new crossings, so thh_limit_flags_raised can tell whether
    // any flag was raised since then.
    thh_get_limit_flags(&water, before);
    double hot = 120.0, cold = -300.0, ok = 1e5;
    tfchecklimitspti_(&ok, &hot, &water);
    EXPECT_NE(Err().find("Maximum temperature (100 [degC])"), std::string::npos);
    EXPECT_EQ(thh_limit_flags_raised(&water, before), 1);
    thh_node s;
    // The node refers to the caller's cold, so clamping to −273.15 °C by thh_check_limits shows in
    // that variable.
    thh_state_init(&s, &ok, &cold, &water);
    thh_check_limits(&s);
    EXPECT_EQ(cold, -273.15);

    ClearMessages();
    // Quiet mode suppresses the high-pressure warning and the call returns 0.
    thh_set_quiet(1);
    double high = 6e7;
    EXPECT_EQ(tfchecklimitspti_(&high, &T, &water), 0);
    EXPECT_EQ(Err(), "");
    thh_set_quiet(0);
}

// A branch flag left at -1 by an earlier quiet evaluation in the free mode must not stop a locked
// evaluation: the value is returned and, in the reporting mode, a crossing is reported.
TEST_F(RegistryTest, PositivityChecksInLockedModesKeepTheFlagAndReportACrossing)
{
    struct Case {
        const char* name;
        int cavModel;
        int branch;
        double (*call)(double* p, double* T, int* index);
    };
    // Each case names the slot of f->branch its routine sets; the mixture routines need cavitation
    // model 2.
    const Case cases[] = {
        {"liquid density", 0, THH_BRANCH_LIQUID_DENSITY, tfliqrhopti_},
        {"mixture density", 2, THH_BRANCH_MIXTURE_DENSITY,
         [](double* p, double* T, int* i) { return tfmixrhopti_(p, T, i, 998.0); }},
        {"mixture viscosity", 2, THH_BRANCH_VISCOSITY,
         [](double* p, double* T, int* i) { return tfmumixpti_(p, T, i, 998.0, 1e-3); }},
        {"cp", 0, THH_BRANCH_CP, tfcppti_},
        {"conductivity", 0, THH_BRANCH_CONDUCTIVITY, tflambdapti_},
        {"bulk modulus", 0, THH_BRANCH_BULK, tfbulkfrpti_},
        {"gamma", 0, THH_BRANCH_GAMMA, tfgammapti_},
    };
    int index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ++index gives each case its own fresh fluid, 11 to 17, and that index is then passed to
        // the routine.
        th_fluid* f = DefineFullPolynomial(++index, c.cavModel);
        double p = 1e5, T = 20.0;
        SetMode(0);
        // A free-mode evaluation gives the reference value and must leave the branch flag at 0.
        const double value = c.call(&p, &T, &index);
        ASSERT_GT(value, 0.0);
        ASSERT_EQ(f->branch[c.branch], 0);
        for (int mode : {1, 2}) {
            // Forces the flag left by an earlier quiet negative evaluation before each locked
            // call.
            f->branch[c.branch] = -1;
            SetMode(mode);
            double result = 0.0;
            // StopStatus −1 goes here with a returned result equal to the free-mode value and the
            // flag left at −1.
            EXPECT_EQ(StopStatus([&] { result = c.call(&p, &T, &index); }), -1) << "mode " << mode;
            EXPECT_EQ(result, value) << "mode " << mode;
            EXPECT_EQ(f->branch[c.branch], -1) << "mode " << mode;
            // Mode 2 reports the crossing as state 3; mode 1 gives state 1.
            EXPECT_EQ(GetDisconState(), mode == 2 ? 3 : 1) << "mode " << mode;
        }
        EXPECT_EQ(Err(), "");
        SetMode(0);
    }

    // The bulk modulus of water whose compressibility has the wrong sign: quietly negative in
    // the free mode, then, with the data restored, the positive modulus (about 2.2 GPa at 20 degC)
    // and a reported crossing in the reporting mode.
    th_fluid* w = DefineWater();
    int water = 203;
    double p = 101325.0, T = 20.0;
    // Flipping the sign of v_coef[2] turns the compressibility, and so the bulk modulus, negative.
    w->v_coef[2] = -w->v_coef[2];
    thh_set_quiet(1);
    SetMode(0);
    EXPECT_NEAR(tfbulkfrpti_(&p, &T, &water), -2.17e9, 0.02e9);
    EXPECT_EQ(w->branch[THH_BRANCH_BULK], -1);
    thh_set_quiet(0);
    w->v_coef[2] = -w->v_coef[2];
    SetMode(2);
    double K = 0.0;
    EXPECT_EQ(StopStatus([&] { K = tfbulkfrpti_(&p, &T, &water); }), -1);
    EXPECT_NEAR(K, 2.17e9, 0.02e9);
    EXPECT_EQ(GetDisconState(), 3);
    EXPECT_EQ(Err(), "");
    SetMode(0);
}

TEST_F(RegistryTest, ReporterNamesTheSubmodelTheWaterOrTheFluid)
{
    DefineWater();
    thCreateFluidProp(7);
    double p = 1e5, T = 20.0;
    int water = 203, seven = 7;
    thh_node a, b;
    thh_state_init(&a, &p, &T, &water);
    thh_state_init(&b, &p, &T, &seven);
    // With no submodel set, the message is followed by a line naming the fluid by its index.
    thh_warning(&b, "\nfirst\n");
    EXPECT_EQ(Err(), "\nfirst\n\nWarning in Thermal Hydraulic fluid 7\n");
    ClearMessages();
    EXPECT_EQ(StopStatus([&] { thh_error(&a, "\nsecond\n"); }), 1);
    EXPECT_EQ(Err(), "\nsecond\n\nError in liquid water of Environmental Moist Air\n");
    ClearMessages();
    // Once a submodel name and instance are set, the trailer names them instead of the fluid.
    std::strcpy(b.submodel, "TFVOL1");
    b.instance = 4;
    thh_warning(&b, "third\n");
    EXPECT_EQ(Err(), "third\nWarning in TFVOL1 instance 4\n");
    ClearMessages();
    thh_set_quiet(1);
    // In quiet mode an error prints nothing and gives StopStatus −1 instead of 1.
    EXPECT_EQ(StopStatus([&] { thh_error(&b, "quiet\n"); }), -1);
    EXPECT_EQ(Err(), "");
}

TEST_F(RegistryTest, QuietFlagWorksBeforeAnyFluid)
{
    EXPECT_EQ(thh_get_quiet(), 0);
    thh_set_quiet(1);
    EXPECT_EQ(thh_get_quiet(), 1);
}

int g_hookCalls = 0;
int g_hookWrite = 0;
// The hook counts its calls and writes g_hookWrite into the index the release loop continues from.
void ReleaseHook(int* index, th_fluid** table)
{
    ++g_hookCalls;
    EXPECT_NE(table[*index], nullptr);
    *index = g_hookWrite;
}

TEST(RegistryRelease, LoopContinuesFromTheHookNeverBackwardsNorBeyond)
{
    for (int write : {-5, 0, 2, 1000}) {
        g_hookCalls = 0;
        g_hookWrite = write;
        {
            CurrentSystem system;
            ScopedCapture capture;
            for (int i : {0, 1, 3}) {
                thCreateFluidProp(i);
                int k = i;
                thh_fluid_record(&k)->release_data = &g_hookCalls;
                thh_fluid_record(&k)->release_fn = ReleaseHook;
            }
        }  // the end of the run releases the registry
        // Records are 0, 1 and 3. Writing −5 or 0 never moves the loop back, so all three hooks
        // run; writing 2 skips record 1 and reaches only 3 (two calls); writing 1000 lies beyond
        // the table and ends the loop after one call.
        const int expected = write <= 0 ? 3 : write == 2 ? 2 : 1;
        EXPECT_EQ(g_hookCalls, expected) << "hook writes " << write;
    }
}

TEST(RegistryRuns, DefaultAmbientTemperatureFollowsTheRun)
{
    double first, second;
    {
        CurrentSystem system;
        thCreateFluidProp(4);
        int i = 4;
        thh_fluid_record(&i)->amb_temp = 30.0;
        // The default ambient temperature comes from the current run's fluid, so the second run
        // must not see the first run's 30 °C.
        first = thh_default_amb_temp();
    }
    {
        CurrentSystem system;
        thCreateFluidProp(2);
        int i = 2;
        thh_fluid_record(&i)->amb_temp = 10.0;
        second = thh_default_amb_temp();
    }
    EXPECT_EQ(first, 30.0);
    EXPECT_EQ(second, 10.0);
}

TEST_F(RegistryTest, AccumulatorsCollectFromTheirFluid)
{
    thCreateFluidProp(1);
    int one = 1;
    double a = 5.0, b = 5.0, v = 2.0;
    // Registration returns 1 and zeroes the accumulator; adding 2 then gives 1000 × 2 = 2000 in
    // accumulator a and 2 unchanged in accumulator b.
    EXPECT_EQ(thh_register_accumulator_a(&a, &one), 1);
    EXPECT_EQ(thh_register_accumulator_b(&b, &one), 1);
    EXPECT_EQ(a, 0.0);
    thh_add_accumulator_a(&v, &one);
    thh_add_accumulator_b(&v, &one);
    EXPECT_EQ(a, 2000.0);
    EXPECT_EQ(b, 2.0);
}

// A node adds its two accumulated quantities: nothing while they are 0, as every node starts,
// then 1000 x the first to accumulator a and the second to accumulator b.
TEST_F(RegistryTest, NodeAccumulatorsAddTheNodesQuantities)
{
    thCreateFluidProp(1);
    int one = 1;
    double p = 1e5, T = 20.0;
    thh_node node;
    thh_state_init(&node, &p, &T, &one);
    EXPECT_EQ(node.accumulated_a, 0.0);
    EXPECT_EQ(node.accumulated_b, 0.0);
    node.accumulated_a = 0.25;
    // With no accumulator registered yet the call must add nothing and must not fail.
    thh_add_node_accumulators(&node, &one);  // no accumulator registered yet: nothing to add to

    double a = 5.0, b = 5.0;
    thh_register_accumulator_a(&a, &one);
    thh_register_accumulator_b(&b, &one);
    // Zero quantities add nothing, so both accumulators stay at the 0 registration left them.
    node.accumulated_a = 0.0;
    thh_add_node_accumulators(&node, &one);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    node.accumulated_a = 0.25;
    node.accumulated_b = 3.0;
    thh_add_node_accumulators(&node, &one);
    thh_add_node_accumulators(&node, &one);
    // Two adds: 2 × 0.25 × 1000 = 500 in a and 2 × 3 = 6 in b.
    EXPECT_EQ(a, 500.0);
    EXPECT_EQ(b, 6.0);
}

TEST_F(RegistryTest, SplineLookupsReadTheFluidsHandles)
{
    thCreateFluidProp(1);
    th_fluid* f = Record(1);
    // T(p, p0, T0) = T0 + 1e-6 (p - p0) and gamma(p, T) = 1 + 1e-9 p + 1e-3 T, both linear.
    std::vector<double> pAxis = {0.0, 1e7}, p0Axis = {0.0, 1e7}, T0Axis = {0.0, 100.0};
    double* axes3[3] = {pAxis.data(), p0Axis.data(), T0Axis.data()};
    std::vector<double> values3;
    // The innermost loop runs over the first axis, so p varies fastest in values3, then p0, then
    // T0.
    for (double T0 : T0Axis)
        for (double p0 : p0Axis)
            for (double p : pAxis) values3.push_back(T0 + 1e-6 * (p - p0));
    int dim3 = 3, points3[3] = {2, 2, 2}, codes3[6] = {1, 1, 1, 1, 1, 1}, disc = 0;
    f->isent_temp_spline = lsplinitnd(&dim3, points3, axes3, values3.data(), codes3, &disc);
    ASSERT_GE(f->isent_temp_spline, 0);
    std::vector<double> TAxis = {0.0, 100.0};
    double* axes2[2] = {pAxis.data(), TAxis.data()};
    std::vector<double> values2;
    for (double T : TAxis)
        for (double p : pAxis) values2.push_back(1.0 + 1e-9 * p + 1e-3 * T);
    int dim2 = 2, points2[2] = {2, 2}, codes2[4] = {1, 1, 1, 1};
    f->gamma_spline = lsplinitnd(&dim2, points2, axes2, values2.data(), codes2, &disc);
    ASSERT_GE(f->gamma_spline, 0);
    int one = 1;
    double p = 4e6, p0 = 1e6, T0 = 30.0;
    // 30 + 1e-6 × (4e6 − 1e6) = 33; the data are linear, so the spline gives it to within
    // rounding.
    EXPECT_NEAR(thh_isent_temp_lookup(&p, &p0, &T0, &one), 33.0, 1e-12);
    thh_node s;
    double T = 50.0;
    thh_state_init(&s, &p, &T, &one);
    // 1 + 1e-9 × 4e6 + 1e-3 × 50 = 1.054, read at the node's own p and T.
    EXPECT_NEAR(thh_gamma_lookup(&s), 1.0 + 4e-3 + 0.05, 1e-12);
    // Handle −1 means no gamma spline is attached, and the lookup then stops the run.
    f->gamma_spline = -1;
    EXPECT_EQ(StopStatus([&] { thh_gamma_lookup(&s); }), 1);
}

}  // namespace
}  // namespace zyr::test
