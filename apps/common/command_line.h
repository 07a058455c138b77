// Reading a command line of long options: "--name value" or "--name=value", and plain
// arguments.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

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

}  // namespace zyr::apps
