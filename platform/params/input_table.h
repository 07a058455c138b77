// Input time series read from a CSV file: a header line "time,<column>,..." and rows of
// numbers; values between rows are interpolated linearly, before the first row and after
// the last the end values hold.
#pragma once

#include <string>
#include <vector>

namespace zyr::platform {

class InputTable {
public:
    // Reads the file; throws std::runtime_error naming the file and line on bad content.
    static InputTable Read(const std::string& path);
    static InputTable Parse(const std::string& text, const std::string& source);

    const std::vector<std::string>& Columns() const { return columns_; }
    // Value of column c at time t.
    double Value(std::size_t c, double t) const;

private:
    std::vector<std::string> columns_;
    std::vector<double> times_;
    std::vector<std::vector<double>> values_;  // per column
};

}  // namespace zyr::platform
