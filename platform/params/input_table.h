// Input time series read from a CSV file: a header line "time,<column>,..." and rows of
// numbers; values between rows are interpolated linearly, before the first row and after the
// last the end values hold. Fields may be quoted as spreadsheets write them, a UTF-8 byte-order
// mark may start the file, and lines may end in "\n", "\r\n" or "\r".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zyr::platform {

// A text of the input in quotes for a message: at most its first 80 characters, followed by
// "..." and the full length when it is longer. A control character (a NUL byte among them,
// which would end the message) is shown as \xHH.
std::string QuoteField(const std::string& text);

// Whether text is a decimal number as a user writes one: a sign, digits with at most one point
// (a digit at least), and an exponent with digits; no hexadecimal number, no blank, no "inf" or
// "nan".
bool IsDecimalNumber(const std::string& text);

// The line of text that starts at *pos, without its end, and *pos moved past it; false at the
// end of the text. A line ends in "\n" with any carriage returns before it ("\r\n", "\r\r\n"),
// or in a "\r" alone, as editors and spreadsheets of either kind of system write them.
bool NextLine(const std::string& text, std::size_t* pos, std::string* line);

class InputTable {
public:
    // The table of the text of a file; throws std::runtime_error naming `source` and the line
    // on bad content. (The programs read their inputs file within bounds, apps/common/input_file.h.)
    // `poll`, when given, is called every few thousand lines, so that a caller can end the
    // reading of a large text (it throws to do so).
    static InputTable Parse(const std::string& text, const std::string& source,
                            const std::function<void()>& poll = {});

    const std::vector<std::string>& Columns() const { return columns_; }
    // Value of column c at time t. Rows with one time make a jump there: from the time on, the
    // value is that of the last of them.
    double Value(std::size_t c, double t) const;
    // The limit of column c's value as the time rises to t: at a jump, the value before it.
    double ValueBefore(std::size_t c, double t) const;
    // The times, in increasing order, at which a column's value jumps (rows of one time whose
    // values of some column differ).
    std::vector<double> Jumps() const;

private:
    std::vector<std::string> columns_;
    std::vector<double> times_;
    std::vector<std::vector<double>> values_;  // per column
};

}  // namespace zyr::platform
