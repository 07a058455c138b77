/*
 * Tests the EBPOT1 power observer through its C entry points. ebpot1_ turns a current and a
 * voltage into a power and its positive and negative parts. ebpot1out_ maps the power, the
 * energies or the activity to one output chosen by the computation parameter. ebpot1in_ checks the
 * parameters against the state pointers it receives. Observer builds the six real and two int
 * parameters (computation, convention) that every case starts from, and the energy test calls init
 * before the harness integrates the two energy states.
 */
#include <gtest/gtest.h>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

Slices Observer(int computation, int convention)
{
    Slices s(6, 2);
    s.realPar = {0.5, 2.0, 1.0, 3.0, 0.25, 4.0};
    s.intPar = {computation, convention};
    return s;
}

TEST(Ebpot1, PowerAndItsParts)
{
    // Sign convention 1 reverses the product, so 3 A at 2 V gives P = -6, all of it in Pneg.
    Slices s = Observer(1, 1);
    int n = 1;
    double current = 3.0, voltage = 2.0, P, Ppos, Pneg;
    // computation 1 creates no states: their pointers are null and never touched
    ebpot1_(&n, &current, nullptr, &voltage, &P, &Ppos, &Pneg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, s.rp(), s.ip());
    EXPECT_EQ(P, -6.0);
    EXPECT_EQ(Ppos, 0.0);
    EXPECT_EQ(Pneg, -6.0);
    // Convention 2 keeps the sign, so the same inputs give +6 and the power moves to Ppos.
    s.intPar[1] = 2;
    ebpot1_(&n, &current, nullptr, &voltage, &P, &Ppos, &Pneg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, s.rp(), s.ip());
    EXPECT_EQ(P, 6.0);
    EXPECT_EQ(Ppos, 6.0);
    EXPECT_EQ(Pneg, 0.0);
}

TEST(Ebpot1, OutputByComputation)
{
    double current = 3.0, voltage = 2.0, Enpos = 5.0, Enneg = -2.0, activity = 1.25;
    int zero = 0, n = 1;
    // Under convention 2, P = Ppos = 6 and Pneg = 0. Computations 1 and 2 read 6 and computation 3
    // reads Pneg, each less 0.5 then times 2. Computations 4 to 6 read Enpos + Enneg, Enpos or
    // Enneg, each less 1 then times 3. Computation 7 reads the activity less 0.25, times 4.
    const struct {
        int computation;
        double expected;
    } cases[] = {
        {1, (6.0 - 0.5) * 2.0}, {2, (6.0 - 0.5) * 2.0},  {3, (0.0 - 0.5) * 2.0},   {4, (5.0 - 2.0 - 1.0) * 3.0},
        {5, (5.0 - 1.0) * 3.0}, {6, (-2.0 - 1.0) * 3.0}, {7, 4.0 * (1.25 - 0.25)},
    };
    for (const auto& c : cases) {
        Slices s = Observer(c.computation, 2);
        EXPECT_EQ(ebpot1out_(&n, &current, &voltage, &Enpos, &Enneg, &activity, s.rp(), s.ip(), &zero), c.expected)
            << c.computation;
    }
}

// Enpos = P t at constant positive power, Enneg unchanged.
TEST(Ebpot1, EnergiesIntegrateThePowerParts)
{
    SubmodelHarness h;
    // Computation 4 needs both energy states, so init gets their pointers and a null activity.
    Slices s = Observer(4, 2);
    double Enpos = 0.5, Enneg = -0.25;
    ASSERT_TRUE(h.init([&] { ebpot1in_(&h.instance, s.rp(), s.ip(), &Enpos, &Enneg, nullptr); }));
    double current = 1.5, voltage = 4.0, P, Ppos, Pneg, En, dEnpos, dEnneg;
    auto evaluate = [&](int flag) {
        return h.eval(flag, "EBPOT1", [&](int*) {
            ebpot1_(&h.instance, &current, nullptr, &voltage, &P, &Ppos, &Pneg, &En, &Enpos, &dEnpos, &Enneg, &dEnneg,
                    nullptr, nullptr, s.rp(), s.ip());
        });
    };
    // Every evaluation sees 1.5 A times 4 V = 6 W, all of it positive. The positive energy
    // therefore grows by 6 per second over 2 s, giving 0.5 + 12 = 12.5, while Enneg keeps its
    // start value.
    ASSERT_TRUE(h.integrate({&Enpos, &Enneg}, {&dEnpos, &dEnneg}, evaluate, 2.0, 0.1));
    EXPECT_NEAR(Enpos, 0.5 + 6.0 * 2.0, 1e-12);
    EXPECT_EQ(Enneg, -0.25);
    // A last free evaluation fills En with the sum 12.5 + (-0.25) = 12.25.
    evaluate(0);
    EXPECT_NEAR(En, 12.25, 1e-12);
}

TEST(Ebpot1, InitialiserRefusesComputationsWithoutTheirStates)
{
    struct Case {
        int computation, convention;
        bool energies, activity;
        double Enpos, Enneg, start, gain;
        std::string errors;
    };
    // Each case breaks different rules: a computation whose state pointer is null, energies of the
    // wrong sign, a non-positive gain and start activity together with a convention out of range,
    // and a computation past 7. All messages of a case come before its one fatal trailer.
    const Case cases[] = {
        {7, 1, true, false, 0, 0, 0, 4.0,
         "\noutput computation 7 needs the activity state, which this model does not create.\n"},
        {5, 1, false, false, 0, 0, 0, 4.0,
         "\noutput computation 5 needs the energy states, which this model does not create.\n"},
        {4, 1, true, false, -1.0, 1.0, 0, 4.0,
         "\ninitial value of positive energy must be > 0\n\ninitial value of negative energy must be < 0\n"},
        {7, 3, false, true, 0, 0, -1.0, -1.0,
         "\nactivity gain for signal output must be > 0\n\ninitial value of activity must be > 0\n"
         "\nsign convention: positive from must be in range [1..2].\n"},
        {8, 1, true, true, 0, 0, 0, 4.0, "\noutput computation must be in range [1..7].\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        Slices s = Observer(c.computation, c.convention);
        s.realPar[5] = c.gain;
        double Enpos = c.Enpos, Enneg = c.Enneg, activity = c.start;
        EXPECT_FALSE(h.init([&] {
            ebpot1in_(&h.instance, s.rp(), s.ip(), c.energies ? &Enpos : nullptr, c.energies ? &Enneg : nullptr,
                      c.activity ? &activity : nullptr);
        }));
        EXPECT_EQ(h.errors(), c.errors + FatalLines("EBPOT1", 1)) << c.computation;
    }
    SubmodelHarness h;
    Slices s = Observer(2, 2);
    // Computation 2 reads only the power, so it initialises with all three state pointers null.
    EXPECT_TRUE(h.init([&] { ebpot1in_(&h.instance, s.rp(), s.ip(), nullptr, nullptr, nullptr); }));
}

}  // namespace
