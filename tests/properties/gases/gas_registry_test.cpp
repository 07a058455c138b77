/*
 * Tests for the gas registry, which numbers gas records. They cover registering blank records and
 * growing the table, resolving the number -1 to the lowest defined gas, and stopping the run on
 * duplicate, non-positive or undefined numbers. They also cover the constant selectors, the
 * pressure ratio transition setting, freeing a number, and the registry slot being emptied at the
 * end of a run. Most tests use the GasTest fixture and its captured output and error messages;
 * StopStatus is expected to return 1 when a call ends in a fatal stop.
 */
#include "properties/gases/gas_registry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "properties/gases/gas_properties.h"
#include "tests/properties/gases/gas_fixture.h"

namespace zyr::test {
namespace {

using GasRegistryTest = GasTest;

TEST_F(GasRegistryTest, RegistrationGrowsTheTableAndTracksTheLowestNumber)
{
    // Registering number 5 in an empty table sizes it to 5 records, so numbers 1 to 4 exist but
    // stay free.
    pn_gas* five = sag_register_blank_gas_(5, "PNGD001", 2, PN_GAS_TABLE);
    ASSERT_NE(Props(), nullptr);
    EXPECT_EQ(Props()->gas_count, 5);
    EXPECT_EQ(Props()->lowest_gas, 5);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Gas(n)->gas_type, PN_GAS_FREE) << n;
    // Registration values.
    EXPECT_STREQ(five->name, "undefined name");
    EXPECT_STREQ(five->submodel, "PNGD001");
    EXPECT_EQ(five->instance, 2);
    EXPECT_EQ(five->number, 5);
    EXPECT_EQ(five->cubic_kind, -1);
    EXPECT_EQ(five->user_expression, -1);
    EXPECT_EQ(five->solver_last_p, -1.0);
    EXPECT_EQ(five->solver_last_T, -10.0);
    // r and molar_mass point at the first two entries of the record's own constants, not at shared
    // storage.
    EXPECT_EQ(five->r, five->own_constants);
    EXPECT_EQ(five->molar_mass, five->own_constants + 1);
    *five->r = 287.0;

    // A null submodel gets a placeholder text, and instance 0 reads back as -1.
    pn_gas* three = sag_register_blank_gas_(3, nullptr, 0, PN_GAS_USER);
    EXPECT_EQ(Props()->gas_count, 5);
    EXPECT_EQ(Props()->lowest_gas, 3);
    EXPECT_STREQ(three->submodel, "undefined (obsolete submodel)");
    EXPECT_EQ(three->instance, -1);
    // Growing keeps the contents of earlier records.
    sag_register_blank_gas_(9, nullptr, 1, PN_GAS_TABLE);
    EXPECT_EQ(*Gas(5)->r, 287.0);
    EXPECT_EQ(Gas(5)->r, Gas(5)->own_constants);
    EXPECT_EQ(LowestGasNumber(), 3);
}

TEST_F(GasRegistryTest, RegisteringANumberTwiceOrBelowOneStopsTheRun)
{
    sag_register_blank_gas_(2, nullptr, 1, PN_GAS_TABLE);
    // A duplicate number stops the run with status 1, as do 0 and negative numbers below.
    EXPECT_EQ(StopStatus([] { sag_register_blank_gas_(2, nullptr, 1, PN_GAS_TABLE); }), 1);
    EXPECT_NE(Err().find("Warning: gas with index 2 is already defined.\nFatal Error.\n"), std::string::npos);
    for (int bad : {0, -1, -7}) {
        ClearMessages();
        EXPECT_EQ(StopStatus([bad] { sag_register_blank_gas_(bad, nullptr, 1, PN_GAS_TABLE); }), 1) << bad;
        EXPECT_NE(Err().find("Invalid gas index"), std::string::npos);
    }
    // None of the refused registrations changed the count.
    EXPECT_EQ(Props()->gas_count, 2);
}

TEST_F(GasRegistryTest, CheckGasResolvesMinusOneAndRefusesUndefinedNumbers)
{
    int minus = -1;
    // With no gas defined, -1 has nothing to resolve to and stops the run.
    EXPECT_EQ(StopStatus([&] { CheckGas(&minus); }), 1);
    EXPECT_NE(Err().find("\nPneumatic data of gas is not set."), std::string::npos);
    sag_register_blank_gas_(4, nullptr, 1, PN_GAS_USER);
    sag_register_blank_gas_(6, nullptr, 1, PN_GAS_USER);
    // -1 becomes 4, the lowest defined number, not 6; the free 5 between them reads as undefined.
    CheckGas(&minus);
    EXPECT_EQ(minus, 4);
    for (int bad : {0, 2, 7, -2}) {
        ClearMessages();
        int n = bad;
        EXPECT_EQ(StopStatus([&] { CheckGas(&n); }), 1) << bad;
        EXPECT_NE(Err().find("\nPneumatic gas type index " + std::to_string(bad) + " is not set."), std::string::npos);
    }
    int four = 4, five = 5, seven = 7;
    EXPECT_EQ(IsGasDefined(&four), 1);
    EXPECT_EQ(IsGasDefined(&five), 0);
    EXPECT_EQ(IsGasDefined(&seven), 0);
    EXPECT_EQ(GasCategory(&four), 2);
}

TEST_F(GasRegistryTest, EveryPropertyCallChecksTheGasNumber)
{
    DefineMoistAirGases();
    double p = 1e5, T = 300.0;
    int good = 201;
    EXPECT_GT(pnrho_(&p, &T, &good), 0.0);
    // Later calls (the first-call flag no longer set) still refuse numbers outside the table.
    system_->firstCall = 0;
    // Zero, the numbers just around the defined 201, and one far past the table end are each
    // refused by three different property calls.
    for (int bad : {0, 200, 203, 5000}) {
        ClearMessages();
        int n = bad;
        EXPECT_EQ(StopStatus([&] { pnrho_(&p, &T, &n); }), 1) << bad;
        EXPECT_EQ(StopStatus([&] { pnmu_(&p, &T, &n); }), 1) << bad;
        EXPECT_EQ(StopStatus([&] { pndpdt_(&p, &T, &n); }), 1) << bad;
        EXPECT_NE(Err().find("is not set."), std::string::npos);
    }
    int lowest = -1;
    // -1 resolves to 201 here, so both calls give the same cp.
    EXPECT_DOUBLE_EQ(pncp_(&p, &T, &lowest), pncp_(&p, &T, &good));
}

TEST_F(GasRegistryTest, GasConstantSelectors)
{
    DefinePerfectGas(1004.5, 717.5, 1.8e-5, 0.026, "air", 1);
    Gas(1)->mixing_scalar = 3.5;
    int one = 1;
    double out = -5.0;
    const struct {
        int selector;
        double expected;
        int result;
    } cases[] = {{1, 287.0, 0}, {2, 8.3145 / 287.0, 0}, {3, 3.5, 0}, {4, -5.0, 2}, {0, -5.0, 2}};
    for (const auto& c : cases) {
        int sel = c.selector;
        out = -5.0;
        EXPECT_EQ(GetGasConstant(&sel, &out, &one), c.result) << c.selector;
        EXPECT_DOUBLE_EQ(out, c.expected) << c.selector;
    }
}

TEST_F(GasRegistryTest, PressureRatioTransitionReportsTheFormerValue)
{
    EXPECT_DOUBLE_EQ(GetPressureRatioTransition(), 0.9999);
    double first = 0.99;
    // The first setting returns 0 and reports on the output stream; replacing a user value returns
    // 1 and reports on the error stream.
    EXPECT_EQ(SetPressureRatioTransition(&first), 0);
    EXPECT_EQ(Out(), "Setting user defined pressure ratio transition value to 0.990000 (default was 0.999900)");
    EXPECT_DOUBLE_EQ(GetLogPressureRatioTransition(), std::log(0.99));
    double second = 0.95;
    EXPECT_EQ(SetPressureRatioTransition(&second), 1);
    EXPECT_EQ(Err(), "Erasing former pressure ratio transition value to 0.950000 (former was 0.990000)");
    EXPECT_DOUBLE_EQ(GetPressureRatioTransition(), 0.95);
    // a ratio without a finite logarithm is refused and the former value kept
    for (double bad : {0.0, -0.5, std::nan("")}) {
        ClearMessages();
        double v = bad;
        EXPECT_EQ(SetPressureRatioTransition(&v), 2) << bad;
        EXPECT_NE(Err().find("must be positive"), std::string::npos) << bad;
        EXPECT_DOUBLE_EQ(GetPressureRatioTransition(), 0.95) << bad;
        EXPECT_DOUBLE_EQ(GetLogPressureRatioTransition(), std::log(0.95)) << bad;
    }
}

TEST_F(GasRegistryTest, UserGasesKindMarksAndRelease)
{
    RegisterUserGas(3);
    RegisterUserGas(6);
    EXPECT_EQ(Gas(3)->gas_type, PN_GAS_USER);
    MarkGasEos99(3);
    EXPECT_EQ(Gas(3)->cubic_kind, 99);
    int three = 3;
    EXPECT_EQ(pnisideal_(&three), 0);
    // Freeing clears the constants pointer as well as the defined flag.
    FreeGasNumber(&three);
    EXPECT_EQ(IsGasDefined(&three), 0);
    EXPECT_EQ(Gas(3)->r, nullptr);
    int lowest = -1;
    CheckGas(&lowest);
    EXPECT_EQ(lowest, 6);  // the freed lowest number is no longer handed out
    // A freed number can be registered again in the same run.
    EXPECT_NE(sag_register_blank_gas_(3, nullptr, 1, PN_GAS_TABLE), nullptr);
}

TEST(GasRegistryRuns, TheEndOfARunEmptiesTheSlotAndTheNextRunStartsClean)
{
    ScopedCapture capture;
    // The registry's slot index is looked up by its name.
    const int slot = ZyrGetPropertyIndex("PN_Gas_Props");
    {
        CurrentSystem run;
        sag_register_blank_gas_(7, nullptr, 1, PN_GAS_TABLE);
        double v = 0.5;
        SetPressureRatioTransition(&v);
        ASSERT_NE((*run->registrySlots)[slot], nullptr);
        // Ending the run empties the slot, so the next CurrentSystem sees 7 undefined and the
        // 0.9999 default despite the 0.5 set here.
        ZyrcallAtEnd(0);
        EXPECT_EQ((*run->registrySlots)[slot], nullptr);
    }
    CurrentSystem next;
    int seven = 7;
    EXPECT_EQ(IsGasDefined(&seven), 0);
    sag_register_blank_gas_(7, nullptr, 1, PN_GAS_TABLE);
    EXPECT_DOUBLE_EQ(GetPressureRatioTransition(), 0.9999);
}

}  // namespace
}  // namespace zyr::test
