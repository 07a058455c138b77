/*
 * Tests the run-type flags of the current system. SetRunType decodes a bit set into continuation
 * (1), use final values (2), stabilizing (4), dynamic (8), hold inputs (16) and full-model
 * Jacobian (0x100), and the predicates read these flags back. The guarded predicates refuse with a
 * message and a SimulationExit of status 1 until SetRunType has run, or when there is no current
 * system. A second SetRunType writes back the start values of the step and phase settings. Print
 * evaluation, perturbing and observation combine into isoutputcall, and together with the
 * output-option bits they decide the optional-output predicates.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "run/sim_options.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// Pairs a predicate with the name it is reported under, so the refusal message can be checked for
// each function.
struct Predicate {
    const char* name;
    int (*function)(void);
};

// Each predicate listed here must refuse before SetRunType, and its name is built into the
// expected message.
const Predicate kGuarded[] = {
    {"isconrun", isconrun}, {"isusefinval", isusefinval}, {"isstabrun", isstabrun},   {"isbatchrun", isbatchrun},
    {"isinit", isinit},     {"InitPassed", InitPassed},   {"isdynrun", isdynrun},     {"isconstartrun", isconstartrun},
    {"initnec", initnec},   {"staborcs", staborcs},       {"holdinputs", holdinputs},
};

TEST(RunFlagsTest, GuardedPredicatesRefuseBeforeTheRunTypeIsSet)
{
    CurrentSystem s;
    for (const Predicate& p : kGuarded) {
        ScopedCapture capture;
        // A predicate that returns instead of throwing is reported as a failure under its own
        // name.
        try {
            p.function();
            ADD_FAILURE() << p.name << " answered before SetRunType";
        } catch (const SimulationExit& e) {
            EXPECT_EQ(e.status(), 1) << p.name;
        }
        EXPECT_EQ(capture.all(stderr), std::string("A call has been made to the function ") + p.name +
                                           " before critical variables have been initialized. \n"
                                           "Do not call this function from the initialization "
                                           " function of a submodel.\n")
            << p.name;
    }
    // isoutputcall goes through staborcs and is refused as well.
    ScopedCapture capture;
    EXPECT_THROW(isoutputcall(), SimulationExit);
}

TEST(RunFlagsTest, GuardedPredicatesRefuseWithoutACurrentSystem)
{
    ScopedCapture capture;
    // With no current system at all, the guard refuses in the same way as before SetRunType.
    SetCurrentSystem(nullptr);
    EXPECT_THROW(isdynrun(), SimulationExit);
}

TEST(RunFlagsTest, RunTypeCombinations)
{
    CurrentSystem s;
    struct Case {
        unsigned bits;
        int con, usefin, stab, dyn, hold, initnec, staborcs;
        bool warning;
    };
    // Each row gives the bits passed to SetRunType and the flags expected back. initnec is 1
    // unless continuation or use final values is set. staborcs follows the stabilizing bit. Only
    // with the dynamic bit are continuation and use final values cut down to continuation alone.
    const Case cases[] = {
        {8, 0, 0, 0, 1, 0, 1, 0, false},
        {4, 0, 0, 1, 0, 0, 1, 1, false},
        {4 | 8, 0, 0, 1, 1, 0, 1, 1, false},
        {1 | 8, 1, 0, 0, 1, 0, 0, 0, false},
        {2 | 8, 0, 1, 0, 1, 0, 0, 0, false},
        {1 | 2 | 8, 1, 0, 0, 1, 0, 0, 0, true},   // the second option is dropped with a warning
        {1 | 2 | 4, 1, 1, 1, 0, 0, 0, 1, false},  // no dynamic bit: both kept, no warning
        {8 | 16, 0, 0, 0, 1, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        SetRunType(c.bits);
        EXPECT_EQ(isconrun(), c.con) << c.bits;
        EXPECT_EQ(isusefinval(), c.usefin) << c.bits;
        EXPECT_EQ(isstabrun(), c.stab) << c.bits;
        EXPECT_EQ(isdynrun(), c.dyn) << c.bits;
        EXPECT_EQ(holdinputs(), c.hold) << c.bits;
        EXPECT_EQ(initnec(), c.initnec) << c.bits;
        EXPECT_EQ(staborcs(), c.staborcs) << c.bits;
        // SetRunType never sets the continuation-start flag, so it stays 0 in every row.
        EXPECT_EQ(isconstartrun(), 0);
        // stderr stays empty in every row except the one that expects the warning.
        EXPECT_EQ(capture.all(stderr).empty(), !c.warning) << c.bits;
        if (c.warning) {
            EXPECT_EQ(capture.all(stderr),
                      "\nWarning: continuation run selected with 'use old final values' "
                      "option. The second one is not needed.\n");
        }
    }
}

TEST(RunFlagsTest, RunTypeWithoutDynamicOrStabilizingStops)
{
    CurrentSystem s;
    ScopedCapture capture;
    // 0x10 is hold inputs alone, with neither bit 4 nor bit 8, so SetRunType stops the run.
    EXPECT_THROW(SetRunType(0x10), SimulationExit);
    EXPECT_EQ(capture.all(stderr),
              "\nThe runtype option is not valid\nDynamic or Stabilizing, or both, needs to be selected\n");
    // A refused run type leaves the flags uninitialised, so the guarded predicates still refuse
    // afterwards.
    EXPECT_EQ(s->runFlags->initialised, 0);
}

TEST(RunFlagsTest, SecondRunTypeRestoresStartValues)
{
    CurrentSystem s;
    // These calls set non-default step, phase and print values, so the second SetRunType can be
    // seen resetting each of them.
    SetRunType(8);
    SetFixedStepMethod(204);
    setfixedtimestep(0.01);
    SetInitPhase();
    SetConStartRun();
    SetPrintEvaluation(s.get());
    EXPECT_EQ(isfixedstep(), 204);
    EXPECT_EQ(getfixedtimestep(), 0.01);
    EXPECT_EQ(isinit(), 1);
    // SetInitPassed ends the init phase: isinit drops to 0 and InitPassed rises to 1.
    SetInitPassed();
    EXPECT_EQ(isinit(), 0);
    EXPECT_EQ(InitPassed(), 1);

    SetRunType(8);
    EXPECT_EQ(isfixedstep(), 0);
    // -0.1 and 5 are the start values that the second SetRunType writes back for the fixed time
    // step and the maximum DAE order.
    EXPECT_EQ(s->runFlags->fixedTimeStep, -0.1);
    EXPECT_EQ(s->runFlags->maxDaeOrder, 5);
    EXPECT_EQ(InitPassed(), 0);
    EXPECT_EQ(isconstartrun(), 0);
    EXPECT_EQ(isprintevaluation(), 0);
}

TEST(RunFlagsTest, FixedTimeStepIsRecordedAndRefusedUnderVariableStep)
{
    CurrentSystem s;
    SetRunType(8);
    // The step is recorded in the run statistics even though no fixed-step method was chosen.
    setfixedtimestep(0.5);
    EXPECT_EQ(s->statistics->lastRecordedStep, 0.5);
    ScopedCapture capture;
    // Reading the step back while the variable-step solver is in use throws instead of returning
    // it.
    EXPECT_THROW(getfixedtimestep(), SimulationExit);
    EXPECT_EQ(capture.all(stderr), "getfixedtimestep> using variable step solver\n");
}

TEST(RunFlagsTest, PerturbationFlagsAcceptOnlyZeroAndOne)
{
    CurrentSystem s;
    // Only 0 and 1 are taken: 2 leaves the earlier 1 in place, and later 7 leaves 0.
    SetJacPerturbation(1);
    SetJacPerturbation(2);
    EXPECT_EQ(isjacperturbation(), 1);
    SetJacPerturbation(0);
    EXPECT_EQ(isjacperturbation(), 0);
    SetLinPerturbation(7);
    EXPECT_EQ(islinperturbation(), 0);
    SetLinPerturbation(1);
    EXPECT_EQ(islinperturbation(), 1);
}

TEST(RunFlagsTest, PrintAndObservationDefaultToOneWithoutFlags)
{
    // With no current system both report 1, while a fresh system starts both at 0.
    SetCurrentSystem(nullptr);
    EXPECT_EQ(isprintevaluation(), 1);
    EXPECT_EQ(isobservation(), 1);
    CurrentSystem s;
    EXPECT_EQ(isprintevaluation(), 0);
    EXPECT_EQ(isobservation(), 0);
    SetObservation(s.get());
    EXPECT_EQ(isobservation(), 1);
    ClearObservation(s.get());
    EXPECT_EQ(isobservation(), 0);
}

TEST(RunFlagsTest, OutputCall)
{
    CurrentSystem s;
    SetRunType(8);
    // Print evaluation, perturbing and observation are each tested alone, clearing the previous
    // one first, and any one of them makes isoutputcall 1.
    EXPECT_EQ(isoutputcall(), 0);
    SetPrintEvaluation(s.get());
    EXPECT_EQ(isoutputcall(), 1);
    ClearPrintEvaluation(s.get());
    SetPerturbing();
    EXPECT_EQ(isoutputcall(), 1);
    ClearPerturbing();
    SetObservation(s.get());
    EXPECT_EQ(isoutputcall(), 1);
    // a stabilizing run or a continuation start never counts as an output call
    SetRunType(4);
    SetPrintEvaluation(s.get());
    EXPECT_EQ(isoutputcall(), 0);
    SetRunType(8);
    SetPrintEvaluation(s.get());
    SetConStartRun();
    EXPECT_EQ(isoutputcall(), 0);
}

TEST(RunFlagsTest, BatchRunFollowsTheRunSuffix)
{
    CurrentSystem s;
    SetRunType(8);
    EXPECT_EQ(isbatchrun(), 0);
    // A run suffix passed as the third argument of SetSystemName turns isbatchrun on.
    SetSystemName(s.get(), "m_", "2");
    EXPECT_EQ(isbatchrun(), 1);
}

TEST(RunFlagsTest, SingleFlagSetters)
{
    CurrentSystem s;
    SetRunType(8);
    SetConRun();
    SetUseFinVal();
    SetStabilizingRun();
    SetHoldInputs();
    EXPECT_EQ(isconrun() + isusefinval() + isstabrun() + holdinputs(), 4);
    ClearConRun();
    ClearUseFinVal();
    ClearStabilizingRun();
    ClearHoldInputs();
    ClearDynamicRun();
    EXPECT_EQ(isconrun() + isusefinval() + isstabrun() + holdinputs() + isdynrun(), 0);
    SetDynamicRun();
    EXPECT_EQ(isdynrun(), 1);
    SetIterativeMethod(1);
    EXPECT_EQ(IsIterativeMethod(), 1);
}

// Last in this file: the flag stays set for the life of the process.
TEST(RunFlagsTest, FullModelJacobianBitSetsTheProcessFlag)
{
    CurrentSystem s;
    // Any test placed after this one would see IsFullModelJacobian answer 1.
    SetRunType(8 | 0x100);
    EXPECT_EQ(IsFullModelJacobian(), 1);
    SetRunType(8);
    EXPECT_EQ(IsFullModelJacobian(), 1);
}

}  // namespace

// Bit 1 enables the activity output, bit 2 the power output and bit 4 the extra output. Each
// answers 1 only when its bit is set and print evaluation is on, as the row with 7 and no print
// evaluation shows.
TEST(RunFlagsTest, OptionalOutputsNeedTheirOptionBitAndAPrintEvaluation)
{
    struct Case {
        int bits;
        bool print;
        int activity, power, extra;
    };
    const Case cases[] = {
        {0, true, 0, 0, 0}, {1, true, 1, 0, 0},  {2, true, 0, 1, 0}, {4, true, 0, 0, 1},
        {7, true, 1, 1, 1}, {7, false, 0, 0, 0}, {6, true, 0, 1, 1},
    };
    CurrentSystem s;
    for (const Case& c : cases) {
        // No SetRunType is called here, so these three predicates answer without the run-type
        // guard.
        s->options->outputOptions = c.bits;
        if (c.print)
            SetPrintEvaluation(s.get());
        else
            ClearPrintEvaluation(s.get());
        EXPECT_EQ(isactivitycalc(), c.activity) << c.bits << " " << c.print;
        EXPECT_EQ(ispowercalc(), c.power) << c.bits << " " << c.print;
        EXPECT_EQ(isextracalc(), c.extra) << c.bits << " " << c.print;
    }
}
