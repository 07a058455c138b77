// Reading and interpolating input time series.
#include "platform/params/input_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace zyr::platform {
namespace {

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Splits a line at its commas. A field may be quoted as spreadsheets write it ("a,b", with
// "" for a quote inside); blanks around a field are dropped. Fails on an unterminated quote.
std::vector<std::string> SplitFields(const std::string& line, bool* ok)
{
    std::vector<std::string> fields;
    *ok = true;
    std::size_t pos = 0;
    for (;;) {
        const auto start = line.find_first_not_of(" \t\r", pos);
        std::string field;
        std::size_t end = 0;
        if (start != std::string::npos && line[start] == '"') {
            std::size_t i = start + 1;
            for (;;) {
                const auto quote = line.find('"', i);
                if (quote == std::string::npos) {
                    *ok = false;
                    return fields;
                }
                field.append(line, i, quote - i);
                if (quote + 1 < line.size() && line[quote + 1] == '"') {
                    field += '"';
                    i = quote + 2;
                    continue;
                }
                i = quote + 1;
                break;
            }
            end = line.find(',', i);
            // Only blanks may follow the closing quote.
            if (!Trim(line.substr(i, end == std::string::npos ? std::string::npos : end - i)).empty()) {
                *ok = false;
                return fields;
            }
        } else {
            end = line.find(',', pos);
            field = Trim(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        }
        fields.push_back(std::move(field));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return fields;
}

}  // namespace

bool NextLine(const std::string& text, std::size_t* pos, std::string* line)
{
    if (*pos >= text.size()) return false;
    const std::size_t end = text.find_first_of("\r\n", *pos);
    if (end == std::string::npos) {
        line->assign(text, *pos, std::string::npos);
        *pos = text.size();
        return true;
    }
    line->assign(text, *pos, end - *pos);
    // Carriage returns that run into a line feed, or into the end of the text, end the line with
    // it ("\r\n", "\r\r\n"); a carriage return followed by anything else ends a line alone.
    std::size_t after = end;
    while (after < text.size() && text[after] == '\r') ++after;
    if (after < text.size() && text[after] == '\n')
        *pos = after + 1;
    else
        *pos = after == text.size() ? after : end + 1;
    return true;
}

std::string QuoteField(const std::string& text)
{
    constexpr std::size_t kShown = 80;
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            const char* const hex = "0123456789abcdef";
            quoted += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            quoted += text[i];
        }
    }
    quoted += '\'';
    if (text.size() <= kShown) return quoted;
    return quoted.insert(quoted.size() - 1, "...") + " (" + std::to_string(text.size()) + " characters)";
}

bool IsDecimalNumber(const std::string& text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

InputTable InputTable::Parse(const std::string& text, const std::string& source, const std::function<void()>& poll)
{
    InputTable table;
    std::string line;
    int line_number = 0;
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(source + ":" + std::to_string(line_number) + ": " + why);
    };
    std::size_t pos = 0;
    while (NextLine(text, &pos, &line)) {
        ++line_number;
        if (poll && line_number % 4096 == 0) poll();
        // A UTF-8 byte-order mark, as spreadsheets write it, starts the text.
        if (line_number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (Trim(line).empty()) continue;
        bool ok = true;
        const std::vector<std::string> fields = SplitFields(line, &ok);
        if (!ok) fail("a quoted field has no closing quote, or text follows it");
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
            const bool whole = !field.empty() && end == field.c_str() + field.size();
            // Written in decimals, as the command line and the run files take numbers: strtod
            // would also read a hexadecimal number.
            const bool decimal = IsDecimalNumber(field);
            // strtod reports a number too large for a double (made infinite) or too small (a
            // non-zero value made subnormal or 0) with ERANGE.
            if (whole && decimal && errno == ERANGE) fail(QuoteField(field) + " is out of the range of doubles");
            if (whole && !decimal && std::isfinite(v)) fail(QuoteField(field) + " is not a decimal number");
            if (!whole || !decimal || !std::isfinite(v)) fail(QuoteField(field) + " is not a finite number");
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

double InputTable::Value(std::size_t c, double t) const
{
    const std::vector<double>& v = values_[c];
    if (t < times_.front()) return v.front();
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

double InputTable::ValueBefore(std::size_t c, double t) const
{
    const std::vector<double>& v = values_[c];
    if (t <= times_.front()) return v.front();
    if (t > times_.back()) return v.back();
    // The first row at or after t: the value rises to it, to the first of the rows of a jump.
    const auto lower = std::lower_bound(times_.begin(), times_.end(), t);
    const auto i = static_cast<std::size_t>(lower - times_.begin());
    const double t0 = times_[i - 1];
    const double t1 = times_[i];
    const double w = (0.5 * t - 0.5 * t0) / (0.5 * t1 - 0.5 * t0);
    return (1.0 - w) * v[i - 1] + w * v[i];
}

std::vector<double> InputTable::Jumps() const
{
    std::vector<double> jumps;
    for (std::size_t i = 1; i < times_.size(); ++i) {
        if (times_[i] != times_[i - 1] || (!jumps.empty() && jumps.back() == times_[i])) continue;
        for (const std::vector<double>& v : values_) {
            if (v[i] != v[i - 1]) {
                jumps.push_back(times_[i]);
                break;
            }
        }
    }
    return jumps;
}

}  // namespace zyr::platform
