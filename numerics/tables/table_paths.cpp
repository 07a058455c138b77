// Path handling of the table readers, over the kernel's path expansion and run file names.
#include "numerics/tables/table_paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/file_names.h"
#include "core/path_expansion.h"
#include "core/strings.h"

namespace zyr::numerics {

namespace {

// Takes ownership of a malloc'd C string: copies it into a std::string, frees it, and yields ""
// for null.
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
    // A null result from ResolvePath gives back the name as it was passed.
    return resolved ? TakeString(resolved) : name;
}

bool ExpandCircuitPlaceholder(const std::string& text, std::string* out)
{
    char* expanded = nullptr;
    // On false, out is left untouched; on true the expanded text replaces its content.
    if (!ExpandCircuitName(text.c_str(), &expanded)) return false;
    *out = TakeString(expanded);
    return true;
}

std::string TableInputDirectory()
{
    const char* dir = GetInputDir();
    return dir ? std::string(dir) : std::string();
}

std::string DataFolderNote(const std::string& name)
{
    // "%ZYR%" counts as a plain prefix, but "$ZYR" counts only when the name ends there or a slash
    // or backslash follows, so "$ZYRX/a" gets no note.
    const bool named = name.rfind("%ZYR%", 0) == 0 ||
                       (name.rfind("$ZYR", 0) == 0 && (name.size() == 4 || name[4] == '/' || name[4] == '\\'));
    if (!named) return std::string();
    const std::string what =
        "The environment variable ZYR names the data folder (the units file ZYR.units and the material data "
        "of libth/data); ";
    const char* value = std::getenv("ZYR");
    if (!value) return what + "it is not set.";
    if (!*value) return what + "it is empty now.";
    struct stat status {};
    // A value that stat cannot read is reported as no folder.
    const bool folder = stat(value, &status) == 0 && S_ISDIR(status.st_mode);
    return what + "it holds '" + value + "' now" + (folder ? "." : ", which is no folder.");
}

}  // namespace zyr::numerics
