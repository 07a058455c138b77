// Path handling of the table readers.
#include "numerics/table_paths.h"

#include <cstdlib>

namespace zyr::numerics {

namespace {

// "$NAME/rest", "${NAME}/rest" or "%NAME%/rest" with NAME set in the environment.
bool ExpandLeadingEnvironment(const std::string& path, std::string* out)
{
    // Two characters is the shortest form that can name a variable: "$X" gives the name "X" and an
    // empty rest.
    if (path.size() < 2) return false;
    std::string name, rest;
    // The name runs from after "${" to the first '}' in the path, so "${HOME}/a" gives "HOME" and
    // the rest "/a".
    if (path[0] == '$' && path[1] == '{') {
        size_t close = path.find('}');
        if (close == std::string::npos) return false;
        name = path.substr(2, close - 2);
        rest = path.substr(close + 1);
    } else if (path[0] == '$') {
        // A bare '$' name ends at the first slash or backslash, or at the end of the path.
        size_t sep = path.find_first_of("/\\");
        name = path.substr(1, sep == std::string::npos ? std::string::npos : sep - 1);
        rest = sep == std::string::npos ? std::string() : path.substr(sep);
    } else if (path[0] == '%') {
        size_t close = path.find('%', 1);
        if (close == std::string::npos) return false;
        name = path.substr(1, close - 1);
        rest = path.substr(close + 1);
    } else {
        return false;
    }
    // "${}" or "%%" gives an empty name, and the path is left as it is.
    if (name.empty()) return false;
    const char* value = getenv(name.c_str());
    // An unset variable leaves the path unexpanded.
    if (!value) return false;
    *out = value + rest;
    return true;
}

}  // namespace

std::string ResolveTablePath(const std::string& name)
{
    std::string path = name;
    std::string expanded;
    // The placeholder is expanded before the environment, so a placeholder result that begins with
    // a variable is expanded as well.
    if (ExpandCircuitPlaceholder(path, &expanded)) path = expanded;
    if (ExpandLeadingEnvironment(path, &expanded)) path = expanded;
    return path;
}

}  // namespace zyr::numerics

namespace zyr::numerics {

bool ExpandCircuitPlaceholder(const std::string&, std::string*)
{
    return false;
}

std::string TableInputDirectory()
{
    return std::string();
}

}  // namespace zyr::numerics
