/*
 * Tests the FXY0 block, which evaluates a two-variable expression text or one of its partial
 * derivatives, chosen by the output value parameter. y sits on the first port and x on the third.
 * Fxy builds the slices (two ints, one text, one int store), fxy0in_ parses and checks them, and
 * fxy0_ evaluates. The quiet level set through expsetquieteval decides what a failed evaluation
 * does: stop with a fatal trailer, go on with a warning, or stay silent.
 */
#include <gtest/gtest.h>

#include "numerics/expressions/expression_handles.h"
#include "submodels/submodels.h"
#include "tests/submodels/support/harness.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;
using zyr::test::WarningLines;

Slices Fxy(const char* text, int outputValue, int discontinuity = 1)
{
    Slices s(0, 2, 1, 0, 1);
    s.intPar = {outputValue, discontinuity};
    s.texts[0] = text;
    return s;
}

TEST(Fxy0, ValueAndPartialDerivatives)
{
    // y comes first in the argument list (port 1), x last (port 3).
    const struct {
        // At x = 3 and y = 2, the value is 3 * 4 + 1 = 13, d/dx is y^2 = 4 and d/dy is 2xy = 12.
        int outputValue;
        double expected;
    } cases[] = {{1, 3.0 * 2.0 * 2.0 + 1.0}, {2, 2.0 * 2.0}, {3, 2.0 * 3.0 * 2.0}};
    for (const auto& c : cases) {
        SubmodelHarness h;
        Slices s = Fxy("x*y^2+1", c.outputValue);
        ASSERT_TRUE(h.init([&] { fxy0in_(&h.instance, s.ip(), s.tp(), s.is()); }));
        double x = 3.0, y = 2.0, out = 0.0;
        h.eval(0, "FXY0", [&](int*) { fxy0_(&h.instance, &y, &out, &x, s.ip(), s.tp(), s.is()); });
        EXPECT_DOUBLE_EQ(out, c.expected) << c.outputValue;
    }
}

TEST(Fxy0, FailedEvaluationByQuietLevel)
{
    // sqrt(-4) fails; the evaluator prints the values of the variables and the block then names
    // the expression.
    const std::string evaluator =
        "\n\nExpression evaluation error : unable to compute sqrt(-4.000000)\n"
        "Expression variables values :\nx = -4.000000\ny = 0.500000\n";
    struct Case {
        int level, outputValue;
        std::string messages;
        bool stops;
    };
    // At level 0 the evaluation gives a negative result and a fatal trailer. Level 1 prints the
    // same text with a warning trailer and goes on. Level 2 prints nothing.
    const Case cases[] = {
        {0, 1, evaluator + "Please check expression 'sqrt(x)+y'\n" + FatalLines("FXY0", 1), true},
        {1, 1, evaluator + "Please check expression 'sqrt(x)+y'\n" + WarningLines("FXY0", 1), false},
        {2, 1, "", false},
    };
    for (const Case& c : cases) {
        SubmodelHarness h;
        Slices s = Fxy("sqrt(x)+y", c.outputValue);
        ASSERT_TRUE(h.init([&] { fxy0in_(&h.instance, s.ip(), s.tp(), s.is()); }));
        int level = c.level;
        expsetquieteval(&level);
        double x = -4.0, y = 0.5, out = 7.0;
        const int result = h.eval(0, "FXY0", [&](int*) { fxy0_(&h.instance, &y, &out, &x, s.ip(), s.tp(), s.is()); });
        EXPECT_EQ(result < 0, c.stops) << c.level;
        EXPECT_EQ(h.errors(), c.messages) << c.level;
    }
}

// A partial derivative (output values 2 and 3) that meets a domain error stops the block as a
// failed value does, at every call (the first builds the derivative, the later ones take it from
// the cache): d/dx sqrt(x) y = y / (2 sqrt x) and d/dy sqrt(x) y = sqrt(x) at x < 0, and the
// shifted 1 + sqrt(x - 100) of a model file at x = 0.
TEST(Fxy0, FailedDerivativeStopsAsAFailedValue)
{
    // In the last case the derivative 1 / (2 sqrt(x - 100)) at x = 99.5 has to take the root of
    // -0.5.
    const struct {
        const char* text;
        int outputValue;
        double x;
    } cases[] = {{"sqrt(x)*y", 1, -4.0}, {"sqrt(x)*y", 2, -4.0}, {"sqrt(x)*y", 3, -4.0},
                 {"1+sqrt(x-100)", 1, 0.0}, {"1+sqrt(x-100)", 2, 0.0}, {"1+sqrt(x-100)", 2, 99.5}};
    for (const auto& c : cases) {
        for (int level : {0, 1}) {
            SubmodelHarness h;
            Slices s = Fxy(c.text, c.outputValue);
            ASSERT_TRUE(h.init([&] { fxy0in_(&h.instance, s.ip(), s.tp(), s.is()); }));
            int quiet = level;
            expsetquieteval(&quiet);
            // A failed derivative is named differently from a failed value, so the expected text
            // depends on the output value.
            const std::string check = c.outputValue == 1 ? "Please check expression '" : "Please check derivative of expression '";
            for (int call = 0; call < 3; ++call) {
                // Messages are cleared before each call so that each of the three calls must
                // report on its own; level 0 stops after the first call.
                h.clearMessages();
                double x = c.x, y = 0.5, out = 7.0;
                const int result =
                    h.eval(0, "FXY0", [&](int*) { fxy0_(&h.instance, &y, &out, &x, s.ip(), s.tp(), s.is()); });
                const std::string errors = h.errors();
                EXPECT_EQ(result < 0, level == 0) << c.text << " output " << c.outputValue << " call " << call;
                // The match uses find rather than equality because the evaluator's own lines come
                // first.
                EXPECT_NE(errors.find(check + c.text + "'\n" + (level == 0 ? FatalLines("FXY0", 1) : WarningLines("FXY0", 1))),
                          std::string::npos)
                    << errors;
                if (level == 0) break;
            }
        }
    }
}

TEST(Fxy0, InitialiserFaults)
{
    {
        SubmodelHarness h;
        Slices s = Fxy("x*", 1);
        EXPECT_FALSE(h.init([&] { fxy0in_(&h.instance, s.ip(), s.tp(), s.is()); }));
        // The parser's text comes before the block's line, so only the tail is matched.
        const std::string errors = h.errors();
        EXPECT_NE(errors.find("Cannot interpret expression 'x*'\n" + FatalLines("FXY0", 1)), std::string::npos)
            << errors;
    }
    {
        SubmodelHarness h;
        // Output value 4 and discontinuity 3 are both out of range. The 3 reaches exphandledisc as
        // the flag 2, and that refusal is printed before the block's two range messages.
        Slices s = Fxy("x*y", 4, 3);
        EXPECT_FALSE(h.init([&] { fxy0in_(&h.instance, s.ip(), s.tp(), s.is()); }));
        EXPECT_EQ(h.errors(),
                  "Call to exphandledisc with invalid argument\nhandle_disc flag must be 1 or 0 and is 2.\n"
                  "\noutput value must be in range [1..3].\n"
                  "\ndiscontinuity handling must be in range [1..2].\n" +
                      FatalLines("FXY0", 1));
    }
}

}  // namespace
