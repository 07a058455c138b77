// Path handling of the table readers, over the kernel's path expansion and run file names.
#include "numerics/tables/table_paths.h"

#include <cstdlib>

#include "core/file_names.h"
#include "core/path_expansion.h"
#include "core/strings.h"

namespace zyr::numerics {

namespace {

std::string TakeString(char* p)
{
    std::string s = p ? p : "";
    free(p);
    return s;
}

}  // namespace

std::string ResolveTablePath(const std::string& name)
{
    char* resolved = ResolvePath(name.c_str());
    return resolved ? TakeString(resolved) : name;
}

bool ExpandCircuitPlaceholder(const std::string& text, std::string* out)
{
    char* expanded = nullptr;
    if (!ExpandCircuitName(text.c_str(), &expanded)) return false;
    *out = TakeString(expanded);
    return true;
}

std::string TableInputDirectory()
{
    const char* dir = GetInputDir();
    return dir ? std::string(dir) : std::string();
}

}  // namespace zyr::numerics
