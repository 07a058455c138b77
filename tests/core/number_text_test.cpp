// Numbers read from text with their range checked: where a number ends, and which values are
// refused as out of range, at the limits of int and of double.
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zyr::NumberText;

TEST(NumberText, IntegersAtTheLimitsOfInt)
{
    struct Case {
        const char* text;
        NumberText result;
        int value;     // when kOk
        size_t length;  // characters taken
    };
    const Case cases[] = {
        {"42 rest", NumberText::kOk, 42, 2},
        {"  \t-7,", NumberText::kOk, -7, 5},
        {"+3", NumberText::kOk, 3, 2},
        {"2147483647", NumberText::kOk, 2147483647, 10},
        {"-2147483648", NumberText::kOk, -2147483647 - 1, 11},
        {"2147483648", NumberText::kOutOfRange, 0, 10},
        {"-2147483649", NumberText::kOutOfRange, 0, 11},
        {"99999999999999999999999", NumberText::kOutOfRange, 0, 23},
        {"x1", NumberText::kNone, 0, 0},
        {"", NumberText::kNone, 0, 0},
        {"-", NumberText::kNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        int value = -99;
        EXPECT_EQ(zyr::ReadIntegerText(c.text, &end, &value), c.result);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.length);
        // The value is written only when it was read.
        EXPECT_EQ(value, c.result == NumberText::kOk ? c.value : -99);
    }
}

TEST(NumberText, RealsBeyondTheRangeOfDoubles)
{
    struct Case {
        const char* text;
        NumberText result;
        size_t length;
    };
    const Case cases[] = {
        {"1.5e308", NumberText::kOk, 7},      {"-1e400", NumberText::kOutOfRange, 6},
        {"1e400", NumberText::kOutOfRange, 5}, {"1e-400", NumberText::kOutOfRange, 6},
        {"2.3e-308", NumberText::kOk, 8},     {"0e-400", NumberText::kOk, 6},
        {" 0.25x", NumberText::kOk, 5},       {"e5", NumberText::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        double value = -99.0;
        EXPECT_EQ(zyr::ReadNumberText(c.text, &end, &value), c.result);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.length);
        if (c.result != NumberText::kOk) {
            EXPECT_EQ(value, -99.0);
        }
    }
}

}  // namespace
