/*
 * Reads the command lines of the simulation programs. CommandLine steps through argv and splits a
 * long option's "=value" off its name; Value then returns that inline text or uses up the next
 * argument, and NoValue refuses an inline value. The reader functions turn option texts into
 * checked numbers, paths, port assignments and inputs-file column keys. Each fails with a
 * UsageError naming the option, which ReportUsageError prints before returning exit status 2.
 */
#include "apps/common/command_line.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "core/number_text.h"
#include "platform/params/block_param.h"
#include "platform/params/input_table.h"

namespace zyr::apps {

bool CommandLine::Next()
{
    // i_ starts at 0, the program's name, so the first call moves to argv[1].
    if (++i_ >= argc_) return false;
    name_ = argv_[i_];
    inline_.reset();
    const auto eq = name_.find('=');
    // Only arguments starting with "--" are split: "--end=5" gives name "--end" and inline "5",
    // and "--end=" gives an empty inline value that is still present. "-x=1" stays whole.
    if (name_.rfind("--", 0) == 0 && eq != std::string::npos) {
        inline_ = name_.substr(eq + 1);
        name_.resize(eq);
    }
    return true;
}

std::string CommandLine::Value()
{
    if (inline_) return *inline_;
    if (i_ + 1 >= argc_) throw UsageError("option " + name_ + " needs a value");
    // Advancing i_ here makes the next Next skip the value, so it is not read as an option.
    return argv_[++i_];
}

void CommandLine::NoValue() const
{
    if (inline_) throw UsageError("option " + name_ + " takes no value");
}

int ReportUsageError(const std::string& program, const UsageError& error)
{
    std::cerr << program << ": " << error.what() << "\nTry '" << program << " --help' for more information.\n";
    return 2;
}

long PortNumber(const std::string& key)
{
    // At most nine digits keeps the number below 10^9, well within long. "" and "3a" give -1, and
    // "007" gives 7.
    if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtol(key.c_str(), nullptr, 10);
}

double ReadNumber(const std::string& option, const std::string& text, bool infinite_allowed)
{
    using platform::QuoteField;
    std::string word = text;
    // The sign is dropped only to match the infinity words; "-inf" still gives -HUGE_VAL through
    // text[0].
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
    if (word == "inf" || word == "Inf" || word == "infinity" || word == "Infinity") {
        if (!infinite_allowed) throw UsageError("option " + option + " needs a finite number, not " + QuoteField(text));
        return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    if (!platform::IsDecimalNumber(text)) throw UsageError("option " + option + " needs a number, not " + QuoteField(text));
    const char* end = nullptr;
    double value = 0.0;
    // Every result other than kOk is reported as out of range.
    if (ReadNumberText(text.c_str(), &end, &value) != NumberText::kOk) {
        throw UsageError("option " + option + ": the number " + QuoteField(text) +
                         " is out of the range of doubles" +
                         (infinite_allowed ? " (write inf for an endless value)" : ""));
    }
    return value;
}

std::string ReadPath(const std::string& option, const std::string& text)
{
    if (text.empty()) throw UsageError("option " + option + " needs a path, not an empty text");
    return text;
}

InputAssignment ReadInputAssignment(const std::string& text)
{
    using platform::QuoteField;
    const auto eq = text.find('=');
    // eq == 0 refuses an empty port, as in "=3".
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--input " + QuoteField(text) + " needs the form PORT=VALUE");
    InputAssignment input;
    input.text = text;
    input.key = text.substr(0, eq);
    const std::string given = text.substr(eq + 1);
    // A value of only spaces, tabs or carriage returns counts as missing.
    if (given.find_first_not_of(" \t\r") == std::string::npos)
        throw UsageError("--input " + QuoteField(text) + ": the value is missing; write one number after '=', or a vector of "
                         "numbers ([1 2 3]) for a port of several elements");
    platform::BlockParam value;
    try {
        value = platform::ParseBlockParam(given, platform::NumberCheck::kRangeChecked);
    } catch (const platform::BlockParamError& error) {
        // Columns of the argument as the message shows it, PORT= included.
        if (error.Column() == 0) throw UsageError("--input " + QuoteField(text) + ": " + error.what());
        // Error columns count within the value, so eq + 1 is added: for "ball=[1 x]", eq is 4 and
        // column 4 of the value becomes column 9.
        throw UsageError("--input " + QuoteField(text) + ": column " + std::to_string(error.Column() + eq + 1) +
                         ": " + error.Why());
    }
    // Any other kind of value is refused here, and so is an empty vector "[]".
    if (value.kind != platform::BlockParam::Kind::Double || value.reals.empty()) {
        throw UsageError("--input " + QuoteField(text) + ": the value must be one number or a vector of numbers");
    }
    for (double v : value.reals) {
        // A single non-finite element refuses the whole value.
        if (!std::isfinite(v))
            throw UsageError("--input " + QuoteField(text) + ": the value must be finite, not " +
                             QuoteField(text.substr(eq + 1)));
    }
    input.values = value.reals;
    return input;
}

ColumnKey ReadColumnKey(const std::string& column)
{
    ColumnKey key{column};
    // Needs at least "x(1)". "ball(2)" gives port "ball" and element 1. "(2)", "ball(0)" and
    // "ball(x)" keep the whole text as the port.
    if (column.size() > 3 && column.back() == ')') {
        const auto open = column.rfind('(');
        if (open != std::string::npos && open > 0) {
            const std::string digits = column.substr(open + 1, column.size() - open - 2);
            const long e = PortNumber(digits);
            if (e >= 1) {
                key.element = static_cast<std::size_t>(e - 1);
                key.has_element = true;
                key.port = column.substr(0, open);
            }
        }
    }
    return key;
}

}  // namespace zyr::apps
