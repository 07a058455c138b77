// Block parameters written in MATLAB-like syntax, as a user types them into a block's
// dialog: a number (3, -1.5e-3, Inf, NaN), a matrix of numbers ([0 0.1], [1, 2; 3, 4]),
// a text ('it''s'), a char matrix of texts of one length (['ab'; 'cd']) or a list of
// texts ({'a', 'bc'}), which becomes a char matrix with one text per row, shorter texts
// padded with blanks.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyr::platform {

struct BlockParam {
    enum class Kind { Double, Char };
    Kind kind = Kind::Double;
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> reals;       // Double: rows*cols values, column by column
    std::vector<std::string> texts;  // Char: rows texts of cols characters each
};

// Thrown for text that is not a valid block parameter; what() says where ("column N: ", from 1)
// and why. Column() is that column (0 when the fault has no one place) and Why() the reason
// alone, for a caller that shows the parameter within a longer text and counts columns there.
class BlockParamError : public std::invalid_argument {
public:
    explicit BlockParamError(const std::string& why) : std::invalid_argument(why), why_(why) {}
    BlockParamError(std::size_t column, const std::string& why)
        : std::invalid_argument("column " + std::to_string(column) + ": " + why), column_(column), why_(why)
    {}
    std::size_t Column() const { return column_; }
    const std::string& Why() const { return why_; }

private:
    std::size_t column_ = 0;
    std::string why_;
};

// How numbers are read. kAsMatlab: as MATLAB reads them, a number beyond the range of doubles
// becoming Inf (or 0 below it). kRangeChecked, for values a user typed on a command line: such
// such a number is refused (BlockParamError), as the readers of run files refuse it.
enum class NumberCheck { kAsMatlab, kRangeChecked };

BlockParam ParseBlockParam(std::string_view text, NumberCheck check = NumberCheck::kAsMatlab);

}  // namespace zyr::platform
