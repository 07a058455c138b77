// Block parameters in MATLAB-like syntax.
#include "platform/params/block_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zyr::platform {
namespace {

struct NumericCase {
    const char* text;
    std::size_t rows;
    std::size_t cols;
    std::vector<double> column_major;
};

// Without a number check, overflow reads as infinity and underflow as zero, so 1e400 gives inf and
// 1e-400 gives 0. A newline splits rows just as a semicolon does, and a trailing semicolon adds no
// row.
TEST(BlockParam, NumbersAndMatrices)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Values are listed in column-major order, so "[1, 2; 3, 4]" expects {1, 3, 2, 4}.
    const NumericCase cases[] = {
        {"3", 1, 1, {3.0}},
        {"  -1.5e-3 ", 1, 1, {-1.5e-3}},
        {"+.5", 1, 1, {0.5}},
        {"[0 0.1]", 1, 2, {0.0, 0.1}},
        {"[1, 2, 3]", 1, 3, {1.0, 2.0, 3.0}},
        {"[1 -2]", 1, 2, {1.0, -2.0}},
        {"[1, 2; 3, 4]", 2, 2, {1.0, 3.0, 2.0, 4.0}},
        {"[1;2;3]", 3, 1, {1.0, 2.0, 3.0}},
        {"[1 2\n3 4]", 2, 2, {1.0, 3.0, 2.0, 4.0}},
        {"[1 2;]", 1, 2, {1.0, 2.0}},
        {"[]", 0, 0, {}},
        {"[ ]", 0, 0, {}},
        {"[Inf -inf 1e400 1e-400]", 1, 4, {inf, -inf, inf, 0.0}},
    };
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(c.text);
        const BlockParam p = ParseBlockParam(c.text);
        EXPECT_EQ(p.kind, BlockParam::Kind::Double);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.cols, c.cols);
        // Vector equality compares the doubles exactly, so each parsed value must equal the double
        // of the same literal.
        EXPECT_EQ(p.reals, c.column_major);
    }
    // NaN is checked on its own because NaN never equals itself, so a vector equality could not
    // match it.
    const BlockParam nan = ParseBlockParam("[NaN 1]");
    ASSERT_EQ(nan.reals.size(), 2u);
    EXPECT_TRUE(std::isnan(nan.reals[0]));
}

// Read with their range checked, as for a command line: a number beyond the largest double or,
// unless zero, below the smallest normal one is refused with its column; the rest reads as above.
TEST(BlockParam, RangeCheckedNumbersRefuseOverflowAndUnderflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    // These are the largest double, the smallest normal double, and negative zero with an exponent
    // far below range. Zero is exempt from the underflow check, and an Inf literal is no overflow.
    const std::pair<const char*, std::vector<double>> accepted[] = {
        {"1.7976931348623157e308", {1.7976931348623157e308}},
        {"[2.2250738585072014e-308 -0e-999]", {2.2250738585072014e-308, 0.0}},
        {"[Inf 1e-300]", {inf, 1e-300}},
    };
    for (const auto& [text, values] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseBlockParam(text, NumberCheck::kRangeChecked).reals, values);
    }
    // The column is the 1-based place where the number starts: in "[1 -1e-400]" the minus sign is
    // at column 4. 2e-308 lies below the smallest normal double 2.2250738585072014e-308, so it is
    // refused.
    const std::pair<const char*, std::string> refused[] = {
        {"1e400", "column 1: the number '1e400' is out of the range of doubles"},
        {"[1 -1e-400]", "column 4: the number '-1e-400' is out of the range of doubles"},
        {"[0, 2e-308]", "column 5: the number '2e-308' is out of the range of doubles"},
        {"-1.8e308", "column 1: the number '-1.8e308' is out of the range of doubles"},
    };
    // Each text must throw BlockParamError in range-checked mode, and must still parse in the
    // default mode.
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        try {
            ParseBlockParam(text, NumberCheck::kRangeChecked);
            ADD_FAILURE() << "accepted";
        } catch (const BlockParamError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
        // As MATLAB reads it, the same text is a number.
        EXPECT_NO_THROW(ParseBlockParam(text));
    }
}

struct TextCase {
    const char* text;
    std::vector<std::string> rows;
};

TEST(BlockParam, TextsBecomeCharMatrices)
{
    // In a {} list the texts become rows padded with spaces to the longest, so {'a', 'bcd'} gives
    // "a  ". Texts in a list are never joined, so {'a' 'b'; 'c'} gives three rows. Inside [] a
    // space joins texts, as "['ab' 'c']" gives "abc".
    const TextCase cases[] = {
        {"'text'", {"text"}},
        {"'it''s'", {"it's"}},
        {"''", {}},
        {"['ab'; 'cd']", {"ab", "cd"}},
        {"['ab' 'c']", {"abc"}},
        {"{'a', 'bcd'}", {"a  ", "bcd"}},
        {"{'a' 'b'; 'c'}", {"a", "b", "c"}},
        {"{}", {}},
        {"'a b, c; [d]'", {"a b, c; [d]"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const BlockParam p = ParseBlockParam(c.text);
        EXPECT_EQ(p.kind, BlockParam::Kind::Char);
        EXPECT_EQ(p.texts, c.rows);
        EXPECT_EQ(p.rows, c.rows.size());
        // An empty matrix expects 0 by 0. Otherwise cols is the length of the first row, which is
        // the same for every row.
        EXPECT_EQ(p.cols, c.rows.empty() ? 0u : c.rows.front().size());
    }
}

TEST(BlockParam, BadTextIsRefusedWithItsPlace)
{
    // The column is where reading stopped: "[1 2" has four characters, so column 5 is just past
    // its end. Errors about the matrix shape, or about mixing numbers with texts, carry no column.
    const std::pair<const char*, const char*> cases[] = {
        {"", "column 1: empty parameter; write [] for an empty matrix"},
        {"abc", "column 1: expected a number, a text in quotes, [ or {"},
        {"[1 2", "column 5: matrix without its closing ]"},
        {"[1 2] 3", "column 7: unexpected text after the parameter"},
        {"'open", "column 6: text without its closing quote"},
        {"[1 2; 3]", "every row of a matrix must have the same number of elements"},
        {"['ab'; 'c']", "the texts of a char matrix must have the same length in every row"},
        {"[1 'a']", "numbers and texts cannot be mixed in one matrix"},
        {"[1,,2]", "column 4: missing element before ,"},
        {"[1 [2]]", "column 4: nested matrices and lists are not supported"},
        {"{1}", "column 2: a list may hold texts in quotes only"},
        {"1.2.3", "column 4: malformed number"},
        {"1e", "column 2: malformed number"},
        {"[1 - 2]", "column 4: expected a number, a text in quotes, [ or {"},
        {"[1'a']", "column 3: malformed number"},
        {"{'a'", "column 5: list without its closing }"},
    };
    // An accepted text is reported as a failure, so every case must throw BlockParamError with
    // exactly the message listed.
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            ParseBlockParam(text);
            ADD_FAILURE() << "accepted";
        } catch (const BlockParamError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

}  // namespace
}  // namespace zyr::platform
