#include "apps/common/command_line.h"

#include <cstdlib>
#include <iostream>

namespace zyr::apps {

bool CommandLine::Next()
{
    if (++i_ >= argc_) return false;
    name_ = argv_[i_];
    inline_.reset();
    const auto eq = name_.find('=');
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
    if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtol(key.c_str(), nullptr, 10);
}

}  // namespace zyr::apps
