/*
 * Tests four simple signal blocks: a constant, a threshold switch, a signed sum and a
 * transmitter/receiver pair. Each test fills Slices with parameters, texts and stores, and runs
 * the block's initialiser through h.init, which reports whether it succeeded. It then calls the
 * block through h.eval with a given flag and checks outputs, stores, the returned result and the
 * error text built with FatalLines.
 */
#include <gtest/gtest.h>

#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

TEST(Cons00, OutputIsTheConstantThroughItsFixedVariable)
{
    SubmodelHarness h;
    Slices s(1);
    s.realPar[0] = 4.25;
    double k0GEN = 0.0, out = -1.0;
    ASSERT_TRUE(h.init([&] { cons00in_(&h.instance, s.rp(), &k0GEN); }));
    EXPECT_EQ(k0GEN, 4.25);
    // At flag 2 the harness returns 2, and the output takes the fixed variable that the
    // initialiser set.
    EXPECT_EQ(h.eval(2, "CONS00", [&](int* flag) { cons00_(&h.instance, &out, &k0GEN, s.rp(), flag); }), 2);
    EXPECT_EQ(out, 4.25);
}

struct SwitchCase {
    int heldBranch;  // -1: chosen by the free evaluation
    int flag;
    double input;
    double out;
    // Expected integer store after the call: 1 for the above branch, 0 for below.
    int branch;
    // Expected result: 0 when free, 1 when locked at flag 1, 2 at flag 2 when the held branch
    // still fits the input, 3 when it does not.
    int result;
};

TEST(Sw00, BranchChosenFreelyAndHeldUnderTheLock)
{
    const SwitchCase cases[] = {
        {-1, 0, 1.0, 3.0, 1, 0},   // at the threshold: the above value
        {-1, 0, 0.5, -2.0, 0, 0},  // below
        {1, 1, 0.5, 3.0, 1, 1},    // held above, locked silently
        {1, 2, 0.5, 3.0, 1, 3},    // held above, reported
        {1, 2, 1.0, 3.0, 1, 2},    // held and still right
        {0, 2, 1.0, -2.0, 0, 3},   // held below, input at the threshold: reported
        {0, 2, 0.0, -2.0, 0, 2},
    };
    for (const SwitchCase& c : cases) {
        SubmodelHarness h;
        Slices s(3, 0, 0, 0, 1);
        // Threshold, below value and above value, in the order the initialiser copies them into
        // thold, below and above.
        s.realPar = {1.0, -2.0, 3.0};
        double thold = 0, below = 0, above = 0, out = 0, input = c.input;
        ASSERT_TRUE(h.init([&] { sw00in_(&h.instance, s.rp(), s.is(), &thold, &below, &above); }));
        EXPECT_EQ(thold, 1.0);
        EXPECT_EQ(below, -2.0);
        EXPECT_EQ(above, 3.0);
        // Presets the branch as if an earlier free evaluation had chosen it, so the locked flags
        // must keep it.
        if (c.heldBranch >= 0) s.intStore[0] = c.heldBranch;
        const int result = h.eval(c.flag, "SW00", [&](int* flag) {
            sw00_(&h.instance, &out, &input, &thold, &below, &above, s.rp(), s.is(), flag);
        });
        EXPECT_EQ(out, c.out) << c.heldBranch << " " << c.flag << " " << c.input;
        EXPECT_EQ(s.intStore[0], c.branch);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(h.errors(), "");
    }
}

TEST(Sw00, BelowValueAboveTheAboveValueIsFatalEqualValuesAreNot)
{
    const std::string message =
        "\nOutput value when input below threshold must be less than \noutput value when input above threshold\n";
    {
        SubmodelHarness h;
        h.instance = 7;
        Slices s(3, 0, 0, 0, 1);
        // A below value of 2 exceeds the above value of 1, so the initialiser fails with instance
        // 7 in the fatal lines.
        s.realPar = {0.0, 2.0, 1.0};
        double thold, below, above;
        EXPECT_FALSE(h.init([&] { sw00in_(&h.instance, s.rp(), s.is(), &thold, &below, &above); }));
        EXPECT_EQ(h.errors(), message + FatalLines("SW00", 7));
    }
    {
        SubmodelHarness h;
        Slices s(3, 0, 0, 0, 1);
        s.realPar = {0.0, 1.5, 1.5};
        double thold, below, above, out, input = -1.0;
        ASSERT_TRUE(h.init([&] { sw00in_(&h.instance, s.rp(), s.is(), &thold, &below, &above); }));
        h.eval(0, "SW00",
               [&](int* flag) { sw00_(&h.instance, &out, &input, &thold, &below, &above, s.rp(), s.is(), flag); });
        EXPECT_EQ(out, 1.5);
        // The free evaluation repeats the check on the fixed variables.
        below = 2.0;
        // Raising below past above after initialisation makes the free evaluation return -1 with
        // the same message, under the default instance 1.
        EXPECT_EQ(
            h.eval(0, "SW00",
                   [&](int* flag) { sw00_(&h.instance, &out, &input, &thold, &below, &above, s.rp(), s.is(), flag); }),
            -1);
        EXPECT_EQ(h.errors(), message + FatalLines("SW00", 1));
    }
}

TEST(Gensum1, SignsFromTheStringAndTheSignedSum)
{
    SubmodelHarness h;
    // One integer parameter, one sign text and two integer stores, which receive one sign per
    // input.
    Slices s(0, 1, 1, 0, 2);
    s.intPar[0] = 1;
    s.texts[0] = "+ - x";
    int n = 2, m = 2;
    ASSERT_TRUE(h.init([&] { gensum1in_(&h.instance, &n, &m, s.ip(), s.tp(), s.is()); }));
    // The text gives two signs, + then -, stored as 1 and 0; the x and the spaces are not counted
    // as sign characters.
    EXPECT_EQ(s.intStore, (std::vector<int>{1, 0}));
    // The gathered values lie input by input, m of each: output[0] = 1.5 - 0.25 = 1.25 and
    // output[1] = -2.0 - 4.0 = -6.0.
    double gathered[4] = {1.5, -2.0, 0.25, 4.0}, output[2];
    h.eval(0, "GENSUM1", [&](int*) { gensum1_(&h.instance, &n, &m, output, gathered, s.ip(), s.tp(), s.is()); });
    EXPECT_EQ(output[0], 1.25);
    EXPECT_EQ(output[1], -6.0);
}

TEST(Gensum1, FaultsArePrintedTogether)
{
    struct Case {
        const char* signs;
        int n, sign;
        std::string message;
    };
    // Each check adds its line to one message, so a count mismatch and an out-of-range sign appear
    // together before the fatal lines.
    const Case cases[] = {
        {"+++", 2, 1, "\nFound 3 sign characters in '+++' whereas 2 were expected.\n"},
        {"+-", 2, 2, "\nsign for input  must be in range [1..1].\n"},
        {"+", 2, 0,
         "\nFound 1 sign characters in '+' whereas 2 were expected.\n\nsign for input  must be in range [1..1].\n"},
        {"", -1, 1,
         "\nFound 0 sign characters in '' whereas -1 were expected.\nSize of integer store array must be positive.\n"},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        Slices s(0, 1, 1, 0, 3);
        s.intPar[0] = c.sign;
        s.texts[0] = c.signs;
        int n = c.n, m = 1;
        EXPECT_FALSE(h.init([&] { gensum1in_(&h.instance, &n, &m, s.ip(), s.tp(), s.is()); }));
        EXPECT_EQ(h.errors(), c.message + FatalLines("GENSUM1", 1)) << c.signs;
    }
}

TEST(SignalLink, TransmitterAndReceiverCopyTheirValues)
{
    SubmodelHarness h;
    Slices s(0, 2);
    // A display label of 27 and a digit of 11, the upper ends of their allowed ranges.
    s.intPar = {27, 11};
    int rows = 2, columns = 3;
    ASSERT_TRUE(h.init([&] { sigtrans0in_(&h.instance, &rows, &columns, s.ip()); }));
    ASSERT_TRUE(h.init([&] { sigrecei0in_(&h.instance, &rows, &columns, s.ip()); }));
    // The last output element is a sentinel: the receiver copies rows times columns values, six
    // here, and must leave it at -9.
    double input[6] = {1, 2, 3, 4, 5, 6}, transout[6] = {}, output[7] = {0, 0, 0, 0, 0, 0, -9};
    sigtrans0_(&h.instance, &rows, &columns, transout, input, s.ip());
    sigrecei0_(&h.instance, &rows, &columns, output, transout, s.ip());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(output[i], input[i]);
    EXPECT_EQ(output[6], -9.0);
    // rows x columns = 0 copies nothing
    int zero = 0;
    output[0] = -1.0;
    sigrecei0_(&h.instance, &zero, &columns, output, transout, s.ip());
    EXPECT_EQ(output[0], -1.0);
}

TEST(SignalLink, BadLabelAndDigitAreBothReported)
{
    for (const char* type : {"SIGTRANS0", "SIGRECEI0"}) {
        SubmodelHarness h;
        h.instance = 18;
        Slices s(0, 2);
        // Label 28 and digit 0 are both out of range; each block reports both before failing.
        s.intPar = {28, 0};
        int one = 1;
        EXPECT_FALSE(h.init([&] {
            if (std::string(type) == "SIGTRANS0")
                sigtrans0in_(&h.instance, &one, &one, s.ip());
            else
                sigrecei0in_(&h.instance, &one, &one, s.ip());
        }));
        EXPECT_EQ(h.errors(), "\ndisplay label must be in range [1..27].\n\ndisplay digit must be in range [1..11].\n" +
                                  FatalLines(type, 18));
    }
}

}  // namespace
