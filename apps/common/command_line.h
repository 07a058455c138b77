// Reading a command line of long options: "--name value" or "--name=value", and plain
// arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyr::apps {

// A wrong command line, or a request the program cannot meet: it says so and ends with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks the arguments after the program's name, one at a time.
class CommandLine {
public:
    CommandLine(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false past the last.
    bool Next();
    // The argument, without the "=value" of a long option.
    const std::string& Name() const { return name_; }
    // The argument as it was given.
    const char* Raw() const { return argv_[i_]; }
    // The option's value: its "=value", else the next argument (a UsageError when there is none).
    std::string Value();
    // A UsageError when the option was given a "=value".
    void NoValue() const;

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    std::string name_;
    std::optional<std::string> inline_;
};

// Says on standard error what is wrong with the command line of `program` and where its help is;
// returns the exit status of a usage error, 2.
int ReportUsageError(const std::string& program, const UsageError& error);

// A port given by number in an option (--input 3=..., a column "3" of --inputs): the number
// written as digits, or -1 for any other text (a port name).
long PortNumber(const std::string& key);

// The readers of the command lines of marrowfen-sim and marrowfen-cosim, so that both read the
// same text the same way. Each throws UsageError with a plain message naming the option.

// A number of the option `option`: a decimal number (sign, digits, point, exponent), read with
// its range checked as the readers of run files check it: a magnitude beyond the largest double
// or, unless zero, below the smallest normal one is refused, and so are NaN and (unless
// `infinite_allowed`, where "inf" asks for an endless value) an infinity.
double ReadNumber(const std::string& option, const std::string& text, bool infinite_allowed = false);

// A path of the option `option`: any text but an empty one.
std::string ReadPath(const std::string& option, const std::string& text);

// One --input PORT=VALUE: the port's name or number, and its value: one number, or a vector of
// numbers for a port of several elements ([1 2 3]), written as block parameters are and read
// with their range checked; every value finite.
struct InputAssignment {
    std::string text;
    std::string key;
    std::vector<double> values;
};
InputAssignment ReadInputAssignment(const std::string& text);

// A column of an inputs file: a port ("SoC", "3") or one element of a port ("ball(2)", from 1).
struct ColumnKey {
    std::string port;
    std::size_t element = 0;  // from 0
    bool has_element = false;
};
ColumnKey ReadColumnKey(const std::string& column);

}  // namespace zyr::apps
