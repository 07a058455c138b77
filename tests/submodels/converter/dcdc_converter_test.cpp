/*
 * Tests the ESCSDCDCI06 converter submodel through a harness. The Converter fixture fills the
 * parameter slices and runs the initialiser once. Each evaluation then calls seven pieces in a
 * fixed order, so later pieces read the values that earlier ones returned. The tests check the
 * input/output power balance, set either by efficiency or by a losses expression. They also check
 * the switch at |Uin| = UinMin between normal and fade-out formulas, kept in intStore[0], and the
 * return codes of held and reporting evaluations. The rest cover the one-time negative-losses
 * warning, initialiser errors, and the trapezoidal activity integral taken at print evaluations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/activity.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::RunSetup;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

// One converter instance: its slices, its inputs (set-point, four node voltages, temperature)
// and the variables its pieces return, evaluated in the model's order.
struct Converter {
    // The constructor fills two real parameters and five integer ones, and the tests read intStore
    // slots 0 to 3.
    Slices s{2, 5, 1, 0, 5};
    double command = 0, v2 = 0, v3 = 0, v5 = 0, v6 = 0, temperature = 25.0;
    double Uout = 0, Uin = 0, Iout = 0, Ku = 0, dh4 = 0, Iin = 0, act = 0, power = 0;

    // realPar holds efficiency, then UinMin. intPar[0] selects the losses definition: the tests
    // use 1 with eff and 2 with the expression. intPar[1] is the interpolation type, which
    // InitialiserFaults overrides. texts[0] carries the losses expression and is left empty for
    // definition 1.
    Converter(int definition, double eff, double uinMin, const char* losses = "")
    {
        s.realPar = {eff, uinMin};
        s.intPar = {definition, 1, 1, 1, 1};
        s.texts[0] = losses;
    }
    bool init(SubmodelHarness& h)
    {
        return h.init([&] { escsdcdci06in_(&h.instance, s.rp(), s.ip(), s.tp(), s.is(), nullptr); });
    }
    // The pieces of one evaluation, each with the per-call handling of the model.
    int eval(SubmodelHarness& h, int flag, double uin, double uout, double setPoint)
    {
        // Node pairs carry nonzero offsets: Uin is v3 - v2 and Uout is v5 - v6. For uin 48 the
        // pieces see 48.25 - 0.25 = 48 exactly. ExactFormsOfThePieces recomputes the same
        // subtractions for inputs that round.
        v2 = 0.25;
        v3 = 0.25 + uin;
        v5 = uout - 1.0;
        v6 = -1.0;
        command = setPoint;
        char** tp = s.tp();
        // Order matters. Iout needs Uin, Ku needs Uin and Uout, dh4 needs Iout and Ku, Iin needs
        // dh4, and activity reads all of them. Reordering would feed the previous evaluation's
        // values.
        return h.evaluate(flag, [&] {
            const char* type = "ESCSDCDCI06";
            h.call(type,
                   [&](int* f) { Uout = escsdcdci06uout_(&h.instance, &v5, &v6, s.rp(), s.ip(), tp, s.is(), f); });
            h.call(type, [&](int* f) { Uin = escsdcdci06uin_(&h.instance, &v2, &v3, s.rp(), s.ip(), tp, s.is(), f); });
            h.call(type, [&](int* f) {
                Iout = escsdcdci06iout_(&h.instance, &command, &Uin, s.rp(), s.ip(), tp, s.is(), f);
            });
            h.call(type, [&](int* f) { Ku = escsdcdci06ku_(&h.instance, &Uin, &Uout, s.rp(), s.ip(), tp, s.is(), f); });
            h.call(type, [&](int* f) {
                dh4 =
                    escsdcdci06dh4_(&h.instance, &temperature, &Uin, &Uout, &Iout, &Ku, s.rp(), s.ip(), tp, s.is(), f);
            });
            h.call(type, [&](int* f) {
                Iin = escsdcdci06iin_(&h.instance, &command, &dh4, &Uin, &Uout, &Iout, &Ku, s.rp(), s.ip(), tp, s.is(),
                                      f);
            });
            h.call(type, [&](int* f) {
                escsdcdci06activity_(&h.instance, &command, &v2, &v3, &dh4, &v5, &v6, &Uin, &Iin, &Uout, &Iout, &Ku,
                                     &act, &power, nullptr, nullptr, s.rp(), s.ip(), tp, s.is(), f);
            });
        });
    }
};

// The bound scales with |expected|, so an expected value of 0 passes only on an exact match.
void ExpectRelative(double value, double expected, double tolerance, const std::string& what)
{
    EXPECT_LE(std::fabs(value - expected), tolerance * std::fabs(expected))
        << what << ": " << value << " vs " << expected;
}

// Worked case, eff 0.9. Forward: Pout = 12·5 = 60, so Pin = 66.67 and dh4 = 6.67. Reverse: Pout =
// -60, so Pin = -54 and dh4 = 6. The losses stay positive both ways.
TEST(Escsdcdci06, EfficiencyPowerBalanceBothWays)
{
    for (double eff : {0.9, 1.0}) {
        for (double setPoint : {5.0, -5.0}) {
            SubmodelHarness h;
            Converter c(1, eff, 2.0);
            ASSERT_TRUE(c.init(h));
            EXPECT_EQ(c.eval(h, 0, 48.0, 12.0, setPoint), 0);
            EXPECT_EQ(c.s.intStore[0], 1);
            const double out = c.Uout * c.Iout;
            EXPECT_EQ(c.Uout, 12.0);
            EXPECT_EQ(c.Uin, 48.0);
            EXPECT_EQ(c.Iout, setPoint);
            const std::string what = "eff " + std::to_string(eff) + " set-point " + std::to_string(setPoint);
            ExpectRelative(c.Uin * c.Iin, out > 0 ? out / eff : out * eff, 1e-14, what);
            // the losses close the balance and are never negative
            EXPECT_GE(c.dh4, 0.0);
            EXPECT_NEAR(c.Uin * c.Iin - out, c.dh4, 1e-12 * std::fabs(out)) << what;
            if (eff == 1.0) {
                EXPECT_EQ(c.dh4, 0.0);
            }
        }
    }
}

TEST(Escsdcdci06, LossesExpressionCloseTheBalance)
{
    SubmodelHarness h;
    // The zero-weighted term names the other variables without changing the value. With Iout = 5
    // the losses are 0.5 + 0.02·25 = 1.
    Converter c(2, 0.0, 2.0, "0.5 + 0.02*Iout*Iout + 0*(Uout+Uin+Ku+Temp)");
    ASSERT_TRUE(c.init(h));
    c.eval(h, 0, 48.0, 12.0, 5.0);
    EXPECT_DOUBLE_EQ(c.dh4, 0.5 + 0.02 * 25.0);
    ExpectRelative(c.Uin * c.Iin, c.Uout * c.Iout + c.dh4, 1e-14, "forward");
    c.eval(h, 0, 48.0, 12.0, -5.0);
    ExpectRelative(c.Uin * c.Iin, c.Uout * c.Iout + c.dh4, 1e-14, "reverse");
}

// Iout, Ku and Iin take the same values on both sides of |Uin| = UinMin.
TEST(Escsdcdci06, FadeOutIsContinuousAtTheMinimumInputVoltage)
{
    // Worked case: uin 3, uout 11, set-point 4. The fade-out branch gives Iout = 3·(4·3)/3/3 = 4
    // and Ku = 11·3/3/3 = 11/3. These match the normal Iout = 4 and Ku = 11/3.
    const double uinMin = 3.0;
    for (int definition : {1, 2}) {
        for (double uin : {uinMin, -uinMin}) {
            double values[2][3];
            for (int branch : {0, 1}) {
                SubmodelHarness h;
                Converter c(definition, 0.93, uinMin, "0.75 + 0.01*Iout*Iout + 0*(Uout+Uin+Ku+Temp)");
                ASSERT_TRUE(c.init(h));
                // The state is written after init and before a flag-1 evaluation, which holds the
                // switch. That makes the chosen branch's formulas the ones evaluated.
                c.s.intStore[0] = branch;
                c.eval(h, 1, uin, 11.0, 4.0);
                values[branch][0] = c.Iout;
                values[branch][1] = c.Ku;
                values[branch][2] = c.Iin;
            }
            for (int k = 0; k < 3; ++k)
                ExpectRelative(values[0][k], values[1][k], 1e-12,
                               "definition " + std::to_string(definition) + " quantity " + std::to_string(k));
        }
    }
}

TEST(Escsdcdci06, InputVoltageAtTheMinimumSelectsTheFadeOut)
{
    SubmodelHarness h;
    Converter c(1, 0.9, 2.0);
    ASSERT_TRUE(c.init(h));
    // Equality with UinMin 2 already selects fade-out, giving Iout = 2·(5·2)/2/2 = 5. At Uin 0 the
    // fade-out forms give 0 for Iout and Ku instead of dividing by zero.
    c.eval(h, 0, 2.0, 12.0, 5.0);
    EXPECT_EQ(c.s.intStore[0], 0);
    EXPECT_EQ(c.Iout, 2.0 * (5.0 * 2.0) / 2.0 / 2.0);
    c.eval(h, 0, 0.0, 12.0, 5.0);
    EXPECT_EQ(c.Iout, 0.0);
    EXPECT_EQ(c.Ku, 0.0);
    EXPECT_TRUE(std::isfinite(c.Iin));
    c.eval(h, 0, -2.5, 12.0, 5.0);
    EXPECT_EQ(c.s.intStore[0], 1);
}

// The held switch keeps its formulas under the lock; crossing UinMin is reported only in the
// reporting mode. Held active at Uin = 0, the pieces take the fade-out forms: no infinities.
TEST(Escsdcdci06, HeldSwitchUnderTheLock)
{
    for (int definition : {1, 2}) {
        SubmodelHarness h;
        Converter c(definition, 0.9, 2.0, "1 + 0*(Uout+Iout+Uin+Ku+Temp)");
        ASSERT_TRUE(c.init(h));
        c.eval(h, 0, 10.0, 12.0, 5.0);
        ASSERT_EQ(c.s.intStore[0], 1);
        // Under flag 1 the active state set at Uin 10 is kept at 1.5, below UinMin. So Ku stays
        // Uout/Uin = 8 and Iout stays the set-point. The tests read a return of 3 under flag 2 as
        // a reported crossing and 2 as nothing to report.
        EXPECT_EQ(c.eval(h, 1, 1.5, 12.0, 5.0), 1);
        EXPECT_EQ(c.Ku, 12.0 / 1.5);
        EXPECT_EQ(c.Iout, 5.0);
        EXPECT_EQ(c.eval(h, 2, 1.5, 12.0, 5.0), 3);
        EXPECT_EQ(c.eval(h, 2, 0.0, 12.0, 5.0), 3);
        EXPECT_EQ(c.Ku, 0.0);
        EXPECT_TRUE(std::isfinite(c.Iin)) << definition;
        // Held active at Uin 0, definition 2 gives (12·5 + 1)/2 = 30.5, with constant losses of 1
        // and UinMin 2. Definition 1 gives 0.
        EXPECT_EQ(c.Iin, definition == 1 ? 0.0 : (12.0 * 5.0 + 1.0) / 2.0) << definition;
        EXPECT_EQ(c.s.intStore[0], 1);
        // held fade-out while |Uin| rose above UinMin: reported
        c.eval(h, 0, 1.0, 12.0, 5.0);
        EXPECT_EQ(c.eval(h, 2, 2.5, 12.0, 5.0), 3);
        EXPECT_EQ(c.eval(h, 2, 1.5, 12.0, 5.0), 2);
    }
}

TEST(Escsdcdci06, SetPointReversingThePowerSwitchesFormulasSilently)
{
    SubmodelHarness h;
    Converter c(1, 0.8, 2.0);
    ASSERT_TRUE(c.init(h));
    c.eval(h, 0, 24.0, 12.0, 2.0);
    // Reversing the set-point changes formulas without a report (return 2). Output power is
    // 12·(-2) = -24, so input power is -24·0.8 = -19.2.
    EXPECT_EQ(c.eval(h, 2, 24.0, 12.0, -2.0), 2);
    ExpectRelative(c.Uin * c.Iin, -24.0 * 0.8, 1e-14, "reverse");
}

// The pieces keep the operand order of the model's forms.
TEST(Escsdcdci06, ExactFormsOfThePieces)
{
    const double eff = 0.87, uinMin = 3.3, uin = 1.7, uout = 13.1, command = 4.3;
    SubmodelHarness h;
    Converter c(1, eff, uinMin);
    ASSERT_TRUE(c.init(h));
    c.eval(h, 0, uin, uout, command);
    const double Uin = (0.25 + uin) - 0.25, Uout = (uout - 1.0) - (-1.0);
    // EXPECT_EQ needs identical rounding, so each expected expression keeps the piece's operand
    // order. uin 1.7 lies below UinMin 3.3 (fade-out); 23 lies above it (normal).
    EXPECT_EQ(c.Iout, Uin * (command * Uin) / uinMin / uinMin);
    EXPECT_EQ(c.Ku, (Uout * Uin) / uinMin / uinMin);
    EXPECT_EQ(c.Iin, (command / eff) * c.Ku);
    c.eval(h, 0, 23.0, uout, command);
    EXPECT_EQ(c.Iin, (((1.0 - eff) * command) / eff + command) * c.Ku);
    c.eval(h, 0, 23.0, uout, -command);
    // In the reverse normal form, the input current carries a -(1 - eff) term. The losses are the
    // negated output power times (1 - eff).
    EXPECT_EQ(c.Iin, ((-(1.0 - eff)) * -command + -command) * c.Ku);
    EXPECT_EQ(c.dh4, (-c.Uout * -command) * (1.0 - eff));
}

TEST(Escsdcdci06, NegativeLossesWarnOnceAndReportUntilThen)
{
    SubmodelHarness h;
    h.instance = 6;
    Converter c(2, 0.0, 2.0, "-5 + 0*(Uout+Iout+Uin+Ku+Temp)");
    ASSERT_TRUE(c.init(h));
    h.time = 0.5;
    // Flags 1 and 2 see losses of -5 without a message: flag 2 returns 3 and intStore[2] stays 0.
    // Only the flag-0 evaluation at time 1.25 writes the warning, naming instance and time.
    // Afterwards flag 2 returns 2, and the losses stay -5 rather than being clamped.
    EXPECT_EQ(c.eval(h, 1, 10.0, 12.0, 5.0), 1);
    EXPECT_EQ(c.eval(h, 2, 10.0, 12.0, 5.0), 3);
    EXPECT_EQ(h.errors(), "");
    EXPECT_EQ(c.s.intStore[2], 0);
    h.time = 1.25;
    c.eval(h, 0, 10.0, 12.0, 5.0);
    EXPECT_EQ(c.dh4, -5.0);
    EXPECT_EQ(h.errors(),
              "\nWarning in ESCSDCDCI06 instance 6 at time 1.25.\n\nLosses are negatives.\n"
              "\nPlease check the losses table or expression.\n"
              "\nSo as not to slow down the simulation, this warning will be issued only once.\n");
    h.clearMessages();
    EXPECT_EQ(c.eval(h, 2, 10.0, 12.0, 5.0), 2);
    c.eval(h, 0, 10.0, 12.0, 5.0);
    EXPECT_EQ(c.dh4, -5.0);
    EXPECT_EQ(h.errors(), "");
}

TEST(Escsdcdci06, InitialiserFaults)
{
    struct Case {
        int definition;
        double eff, uinMin;
        int interpolation;
        const char* losses;
        bool ok;
        std::string errors;
    };
    // The definition-2 case passes with eff 0, which the efficiency check does not reject there.
    // The definition-3 case reports all three parameter faults, in order, before the fatal lines.
    const Case cases[] = {
        {1, 0.0, 1.0, 1, "", false, "\nefficiency eff must be in the range ]0,1].\n" + FatalLines("ESCSDCDCI06", 2)},
        {1, 1.0000001, 1.0, 1, "", false,
         "\nefficiency eff must be in the range ]0,1].\n" + FatalLines("ESCSDCDCI06", 2)},
        {2, 0.0, 1.0, 1, "1+0*(Uout+Iout+Uin+Ku+Temp)", true, ""},
        {3, 0.5, 0.0, 3, "", false,
         "\nminimum input voltage UinMin must be strictly positive.\n\nlosses definition must be in range [1..2].\n"
         "\ninterpolation type must be in range [1..2].\n" +
             FatalLines("ESCSDCDCI06", 2)},
        {2, 0.5, 1.0, 1, "Uout*(", false, ""},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        h.instance = 2;
        Converter x(c.definition, c.eff, c.uinMin, c.losses);
        x.s.intPar[1] = c.interpolation;
        EXPECT_EQ(x.init(h), c.ok) << c.definition << " " << c.eff;
        // For the malformed expression only the tail is compared; this test does not fix the
        // messages before it.
        if (c.losses == std::string("Uout*(")) {
            const std::string errors = h.errors();
            const std::string tail =
                "\nError in ESCSDCDCI06 instance 2 strinitu initialization of losses table or "
                "expression.\nTerminating the program.\n";
            ASSERT_GE(errors.size(), tail.size());
            EXPECT_EQ(errors.substr(errors.size() - tail.size()), tail);
        } else {
            EXPECT_EQ(h.errors(), c.errors) << c.definition << " " << c.eff;
        }
    }
}

TEST(Escsdcdci06, LossesActivityAndPowerAtPrintEvaluations)
{
    RunSetup setup;
    // Losses are 20·(1/0.8 - 1) = 5 for Pout = 10·2 = 20. The first print evaluation registers
    // (intStore[3] = 1) with activity 0. At t = 2 activity is 2·(5 + 5)/2 = 10. At t = 3 reverse
    // flow gives losses 20·0.2 = 4, adding 1·(5 + 4)/2 for a total of 14.5.
    setup.outputOptions = 1 | 2;
    SubmodelHarness h(setup);
    h.instance = 3;
    Converter c(1, 0.8, 2.0);
    ASSERT_TRUE(c.init(h));
    h.time = 0.0;
    c.eval(h, 0, 24.0, 10.0, 2.0);  // not printed: nothing written
    EXPECT_EQ(c.power, 0.0);
    EXPECT_EQ(c.s.intStore[3], 0);
    h.print = true;
    c.eval(h, 0, 24.0, 10.0, 2.0);
    const double losses = 20.0 * (1.0 / 0.8 - 1.0);
    EXPECT_DOUBLE_EQ(c.power, losses);
    EXPECT_EQ(c.s.intStore[3], 1);
    EXPECT_EQ(c.act, 0.0);
    // trapezoids of |losses| from the registration, whose first interval starts at the losses'
    // first value (not at 0)
    h.time = 2.0;
    c.eval(h, 0, 24.0, 10.0, 2.0);
    EXPECT_DOUBLE_EQ(c.act, 2.0 * (losses + losses) / 2.0);
    h.time = 3.0;
    c.eval(h, 0, 24.0, 10.0, -2.0);  // reverse flow: the losses stay positive
    EXPECT_DOUBLE_EQ(c.act, 2.0 * losses + 1.0 * (losses + 20.0 * 0.2) / 2.0);
}

TEST(Escsdcdci06, OptionalLossesOutputWhenItExists)
{
    SubmodelHarness h;
    Converter c(1, 0.8, 2.0);
    ASSERT_TRUE(c.init(h));
    double dh4 = 3.5, optional = 0.0, optionalLosses = 0.0, unused = 0.0;
    // Called directly with the optional pointers set, optionalLosses receives dh4 = 3.5. Outside a
    // print evaluation, power stays 0 and nothing is registered.
    escsdcdci06activity_(&h.instance, &unused, &unused, &unused, &dh4, &unused, &unused, &unused, &unused, &unused,
                         &unused, &unused, &c.act, &c.power, &optional, &optionalLosses, c.s.rp(), c.s.ip(), c.s.tp(),
                         c.s.is(), &h.flagCell);
    EXPECT_EQ(optionalLosses, 3.5);
    EXPECT_EQ(c.power, 0.0);
    EXPECT_EQ(c.s.intStore[3], 0);
}

}  // namespace

namespace {

// A second run in one process starts from an empty string-function table and a clean warning.
TEST(Escsdcdci06, SecondRunInOneProcessStartsClean)
{
    // Each run uses negative losses so its warning fires. Equal intStore[1] values and messages
    // across both runs, with the second run's messages nonempty, show that no table entries or
    // warned state carry over.
    std::pair<int, std::string> runs[2];
    for (auto& run : runs) {
        zyr::test::SubmodelHarness h;
        Converter c(2, 0.0, 2.0, "-1 + 0*(Uout+Iout+Uin+Ku+Temp)");
        ASSERT_TRUE(c.init(h));
        c.eval(h, 0, 10.0, 12.0, 5.0);
        run = {c.s.intStore[1], h.errors()};
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_FALSE(runs[1].second.empty());
}

}  // namespace
