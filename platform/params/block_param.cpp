// Parser of block parameters in MATLAB-like syntax.
#include "platform/params/block_param.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zyr::platform {
namespace {

// A line feed is not a blank, because it separates rows in Matrix and texts in Cell.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One element of a row: a number or a text.
struct Element {
    bool is_text = false;
    double value = 0.0;
    std::string text;
};

// A single-pass reader with pos_ as its cursor. Each reading method starts at its first character
// and leaves pos_ just past what it read. Fail reports pos_ + 1 as the column, so each error path
// first sets pos_ where the column should point.
class Parser {
public:
    Parser(std::string_view text, NumberCheck check) : text_(text), check_(check) {}

    // Dispatches on the first non-blank character; the whole text must then be used up, so "3 4"
    // fails after the 3.
    BlockParam Parse()
    {
        SkipBlanks();
        if (AtEnd()) Fail("empty parameter; write [] for an empty matrix");
        BlockParam result;
        const char c = text_[pos_];
        if (c == '[') {
            result = Matrix();
        } else if (c == '{') {
            result = Cell();
        } else if (c == '\'') {
            // A lone text or number goes through FromRows as a 1x1 row, so it obeys the same rules
            // as a bracketed matrix. For example, 'ab' becomes a 1x2 char matrix and '' becomes
            // 0x0.
            result = FromRows({{Element{true, 0.0, Text()}}});
        } else {
            result = FromRows({{Element{false, Number(), {}}}});
        }
        SkipBlanks();
        if (!AtEnd()) Fail("unexpected text after the parameter");
        return result;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw BlockParamError(pos_ + 1, why);
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
    }

    // 'text' with '' standing for one quote.
    std::string Text()
    {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("text without its closing quote");
            // pos_ moves before the check, so after the closing quote it already points past it.
            // For example, 'it''s' reads as it's.
            const char c = text_[pos_++];
            if (c == '\'') {
                if (!AtEnd() && text_[pos_] == '\'') {
                    out.push_back('\'');
                    ++pos_;
                    continue;
                }
                return out;
            }
            if (c == '\n') Fail("line break inside a text");
            out.push_back(c);
        }
    }

    double Number()
    {
        // start lets an error point at the sign rather than at the digits.
        const std::size_t start = pos_;
        bool negative = false;
        if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        const std::string_view rest = text_.substr(pos_);
        double value = 0.0;
        // A word matches only when no letter, digit, '_' or '.' follows it, so "Inf" and "-nan"
        // are read, while "Info" and "inf.5" are not.
        const auto word = [&rest](std::string_view w) {
            return rest.substr(0, w.size()) == w &&
                   (rest.size() == w.size() || !(std::isalnum(static_cast<unsigned char>(rest[w.size()])) ||
                                                 rest[w.size()] == '_' || rest[w.size()] == '.'));
        };
        if (word("Inf") || word("inf")) {
            value = std::numeric_limits<double>::infinity();
            pos_ += 3;
        } else if (word("NaN") || word("nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            pos_ += 3;
        } else {
            // The sign was taken off above, and from_chars would not take a '+'. This check
            // requires a digit, or a '.' followed by a digit, so ".5" passes while ".", "--1" and
            // "x" fail, with the column reset to the start.
            if (rest.empty() || !(IsDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && IsDigit(rest[1])))) {
                pos_ = start;
                Fail("expected a number, a text in quotes, [ or {");
            }
            const auto parsed =
                std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
            // Beyond the largest double, or a non-zero number below the smallest normal one.
            const bool out_of_range = parsed.ec == std::errc::result_out_of_range ||
                                      (parsed.ec == std::errc() && value != 0.0 &&
                                       std::fabs(value) < std::numeric_limits<double>::min());
            if (out_of_range && check_ == NumberCheck::kRangeChecked) {
                const std::size_t length = static_cast<std::size_t>(parsed.ptr - rest.data());
                // The token includes the sign: for "-1e400" the message shows -1e400.
                const std::string token(text_.substr(start, pos_ - start + length));
                pos_ = start;
                Fail("the number '" + token + "' is out of the range of doubles");
            }
            // from_chars leaves value unset on this error, so strtod re-reads the same characters.
            // For example, 1e400 becomes Inf and 1e-400 becomes 0.
            if (parsed.ec == std::errc::result_out_of_range) {
                // Beyond the range of a double: read it as the C library does (Inf or 0).
                const std::size_t length = static_cast<std::size_t>(parsed.ptr - rest.data());
                const std::string token(rest.substr(0, length));
                value = std::strtod(token.c_str(), nullptr);
                pos_ += length;
            } else if (parsed.ec != std::errc()) {
                pos_ = start;
                Fail("malformed number");
            } else {
                pos_ += static_cast<std::size_t>(parsed.ptr - rest.data());
            }
        }
        // The number must end at a separator, so "3x", "1.2.3", "1e" (read as 1, then e) and "2'"
        // all fail. A '-' right after a number is not caught here.
        if (!AtEnd()) {
            const char c = text_[pos_];
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '\'') {
                Fail("malformed number");
            }
        }
        // The sign is applied last: "-Inf" gives -Inf and "-0" gives -0.0.
        return negative ? -value : value;
    }

    // [ rows ]: elements separated by blanks or commas, rows by semicolons or line breaks.
    BlockParam Matrix()
    {
        ++pos_;  // [
        // Rows start with one empty row; each ';' or line break adds another.
        std::vector<std::vector<Element>> rows(1);
        // Set after an element and cleared by a separator, so "[,1]" and "[1,,2]" fail.
        bool need_separator = false;
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("matrix without its closing ]");
            const char c = text_[pos_];
            if (c == ']') {
                ++pos_;
                break;
            }
            if (c == ';' || c == '\n') {
                ++pos_;
                rows.emplace_back();
                need_separator = false;
                continue;
            }
            if (c == ',') {
                if (!need_separator) Fail("missing element before ,");
                ++pos_;
                need_separator = false;
                continue;
            }
            // SkipBlanks has already run, so a blank just before pos_ means the elements were
            // split by blanks. "[1 -2]" gives two elements, while "[1-2]" fails here.
            const bool after_blank = pos_ > 0 && IsBlank(text_[pos_ - 1]);
            if (need_separator && !after_blank) Fail("missing blank or comma between elements");
            if (c == '[' || c == '{') Fail("nested matrices and lists are not supported");
            if (c == '\'') {
                rows.back().push_back(Element{true, 0.0, Text()});
            } else {
                rows.back().push_back(Element{false, Number(), {}});
            }
            need_separator = true;
        }
        // Empty rows (from a trailing or doubled ;) do not count, as in MATLAB.
        std::vector<std::vector<Element>> kept;
        for (auto& row : rows) {
            if (!row.empty()) kept.push_back(std::move(row));
        }
        return FromRows(kept);
    }

    // { 'text', ... }: one text per row of a char matrix.
    BlockParam Cell()
    {
        ++pos_;  // {
        std::vector<std::string> texts;
        bool need_separator = false;
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("list without its closing }");
            const char c = text_[pos_];
            if (c == '}') {
                ++pos_;
                break;
            }
            // Commas, semicolons and line breaks all separate texts alike, and each must follow a
            // text, so "{,'a'}" fails.
            if (c == ',' || c == ';' || c == '\n') {
                if (!need_separator) Fail("missing text before separator");
                ++pos_;
                need_separator = false;
                continue;
            }
            if (c != '\'') Fail("a list may hold texts in quotes only");
            // pos_ is past the '{' here, so pos_ - 1 is in range.
            if (need_separator && !IsBlank(text_[pos_ - 1])) Fail("missing blank or comma between texts");
            texts.push_back(Text());
            need_separator = true;
        }
        BlockParam result;
        result.kind = BlockParam::Kind::Char;
        std::size_t width = 0;
        for (const auto& t : texts) width = std::max(width, t.size());
        // Shorter texts are padded to the widest: {'a', 'bc'} gives "a " and "bc", a 2x2 char
        // matrix. {} or texts that are all empty give a 0x0 char matrix with no texts.
        for (auto& t : texts) t.resize(width, ' ');
        result.rows = width == 0 ? 0 : texts.size();
        result.cols = width;
        if (width != 0) result.texts = std::move(texts);
        return result;
    }

    BlockParam FromRows(const std::vector<std::vector<Element>>& rows) const
    {
        BlockParam result;
        // An empty input gives the default value: Double, 0x0, no values.
        if (rows.empty()) return result;  // [] : 0x0 double
        bool any_text = false;
        bool any_number = false;
        for (const auto& row : rows) {
            for (const auto& e : row) (e.is_text ? any_text : any_number) = true;
        }
        if (any_text && any_number) {
            // This error has no column; Column() is 0 because the fault spans the whole matrix.
            throw BlockParamError("numbers and texts cannot be mixed in one matrix");
        }
        if (any_text) {
            result.kind = BlockParam::Kind::Char;
            for (const auto& row : rows) {
                std::string line;
                // The texts of a row are joined: ['ab' 'c'] gives "abc".
                for (const auto& e : row) line += e.text;
                result.texts.push_back(std::move(line));
            }
            result.cols = result.texts.front().size();
            for (const auto& line : result.texts) {
                if (line.size() != result.cols) {
                    throw BlockParamError("the texts of a char matrix must have the same length in every row");
                }
            }
            result.rows = result.cols == 0 ? 0 : result.texts.size();
            if (result.cols == 0) result.texts.clear();
            return result;
        }
        result.kind = BlockParam::Kind::Double;
        result.rows = rows.size();
        // front() is safe: Matrix drops empty rows, and the other callers pass exactly one
        // element.
        result.cols = rows.front().size();
        for (const auto& row : rows) {
            if (row.size() != result.cols) {
                throw BlockParamError("every row of a matrix must have the same number of elements");
            }
        }
        result.reals.resize(result.rows * result.cols);
        for (std::size_t i = 0; i < result.rows; ++i) {
            // Stored column by column at i + rows * j. For example, [1 2; 3 4] gives reals 1, 3,
            // 2, 4.
            for (std::size_t j = 0; j < result.cols; ++j) result.reals[i + result.rows * j] = rows[i][j].value;
        }
        return result;
    }

    // The view does not own the text; the caller's text must outlive the Parser, as it does within
    // ParseBlockParam.
    std::string_view text_;
    NumberCheck check_;
    std::size_t pos_ = 0;
};

}  // namespace

BlockParam ParseBlockParam(std::string_view text, NumberCheck check) { return Parser(text, check).Parse(); }

}  // namespace zyr::platform
