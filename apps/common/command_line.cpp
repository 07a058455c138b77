#include "apps/common/command_line.h"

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

}  // namespace zyr::apps
