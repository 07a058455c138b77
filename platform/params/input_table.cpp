// Reading and interpolating input time series.
#include "platform/params/input_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zyr::platform {
namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, ',')) fields.push_back(Trim(field));
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

}  // namespace

InputTable InputTable::Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read the inputs file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path);
}

InputTable InputTable::Parse(const std::string& text, const std::string& source) {
    InputTable table;
    std::istringstream stream(text);
    std::string line;
    int line_number = 0;
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(source + ":" + std::to_string(line_number) + ": " + why);
    };
    while (std::getline(stream, line)) {
        ++line_number;
        if (Trim(line).empty()) continue;
        const std::vector<std::string> fields = SplitFields(line);
        if (table.columns_.empty() && table.times_.empty()) {
            if (fields.size() < 2) fail("the header needs a time column and at least one input column");
            if (fields[0] != "time" && fields[0] != "t") fail("the first column must be named time");
            for (std::size_t i = 1; i < fields.size(); ++i) {
                if (fields[i].empty()) fail("empty column name");
                table.columns_.push_back(fields[i]);
            }
            table.values_.resize(table.columns_.size());
            continue;
        }
        if (fields.size() != table.columns_.size() + 1) {
            fail("expected " + std::to_string(table.columns_.size() + 1) + " values, found " +
                 std::to_string(fields.size()));
        }
        std::vector<double> row;
        for (const auto& field : fields) {
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(field.c_str(), &end);
            if (field.empty() || end != field.c_str() + field.size() || !std::isfinite(v)) {
                fail("'" + field + "' is not a finite number");
            }
            row.push_back(v);
        }
        if (!table.times_.empty() && row[0] < table.times_.back()) fail("times must not decrease");
        table.times_.push_back(row[0]);
        for (std::size_t c = 0; c < table.columns_.size(); ++c) table.values_[c].push_back(row[c + 1]);
    }
    if (table.columns_.empty()) throw std::runtime_error(source + ": no header line");
    if (table.times_.empty()) throw std::runtime_error(source + ": no rows of values");
    return table;
}

double InputTable::Value(std::size_t c, double t) const {
    const std::vector<double>& v = values_[c];
    if (t <= times_.front()) return v.front();
    if (t >= times_.back()) return v.back();
    // The first row after t; equal times (a step) take the later row's value.
    const auto upper = std::upper_bound(times_.begin(), times_.end(), t);
    const auto i = static_cast<std::size_t>(upper - times_.begin());
    const double t0 = times_[i - 1];
    const double t1 = times_[i];
    if (t1 == t0) return v[i];
    // Halved differences and a convex combination keep every finite row finite.
    const double w = (0.5 * t - 0.5 * t0) / (0.5 * t1 - 0.5 * t0);
    return (1.0 - w) * v[i - 1] + w * v[i];
}

}  // namespace zyr::platform
