#include "core/path_expansion.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/c_arrays.h"
#include "core/file_names.h"
#include "core/messages.h"

namespace {

constexpr size_t kMaximumPath = 512;
const char kFullCircuitName[] = "${full_circuit_name}";
const char kCircuitName[] = "${circuit_name}";

char* NewString(const std::string& s)
{
    char* p = zyr::runtime::MallocString(s);
    if (!p) FatalAllocError("ExpandPath");
    return p;
}

void DropLast(std::string& s)
{
    if (!s.empty()) s.pop_back();
}

// The character dropped after a circuit name is the name's own last one (its closing
// underscore): without a system name nothing is dropped, where the caller's own separator
// before the marker was lost ("data/${circuit_name}.txt" became "data.txt").
bool HasSystemName()
{
    const char* name = GetSystemName();
    return name && *name;
}

// The base path of the current system: as built for the run, or from its directory and name
// when the run's paths are not built yet.
std::string BasePath()
{
    if (const char* base = GetBasePath()) return base;
    const char* directory = GetInputDir();
    const char* name = GetSystemName();
    return std::string(directory ? directory : ".") + "/" + (name ? name : "");
}

}  // namespace

extern "C" {

void ExpandEnvInPath(const char* path, char** out)
{
    if (!out) return;
    *out = nullptr;
    if (!path || (path[0] != '$' && path[0] != '%')) return;
    if (strlen(path) > kMaximumPath) {
        FPrintMessage(stderr, "Filename '%s' too long (exceeds %d characters).\n", path,
                      static_cast<int>(kMaximumPath));
        FPrintMessage(stderr, "Unable to interpret environment variable.\n");
        return;
    }
    const bool percentForm = path[0] == '%';
    std::string text(path + 1);
    if (text.find('\\') != std::string::npos && text.find('/') != std::string::npos)
        for (char& c : text)
            if (c == '\\') c = '/';
    size_t separator = text.find('/');
    if (separator == std::string::npos) separator = text.find('\\');
    std::string name = separator == std::string::npos ? text : text.substr(0, separator);
    // The '%' form loses its closing '%' only: a name written without one keeps its last
    // character, instead of being cut to the name of another variable.
    if (percentForm && !name.empty() && name.back() == '%') DropLast(name);
    // The '$' form may brace its name, as a text global parameter brings an environment reference
    // it leaves as written ("${TABLES}/v2"): "{TABLES}" names the variable TABLES.
    if (!percentForm && name.size() > 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
    const char* value = getenv(name.c_str());
    if (!value) {
        FPrintMessage(stderr, "Cannot interpret path of file %s. %s is not a known ", path, name.c_str());
        FPrintMessage(stderr, "environment variable.\n");
        return;
    }
    std::string result = value;
    // the rest keeps the caller's own separators
    if (separator != std::string::npos) result += path + 1 + separator;
    *out = NewString(result);
}

int ExpandCircuitName(const char* text, char** out)
{
    if (!out) return 0;
    *out = nullptr;
    if (!text) return 0;
    const size_t fullLength = sizeof kFullCircuitName - 1;
    if (strncmp(text, kFullCircuitName, fullLength) == 0) {
        std::string built = BasePath();
        if (HasSystemName()) DropLast(built);
        *out = NewString(built + (text + fullLength));
        return 1;
    }
    const char* marker = strstr(text, kCircuitName);
    if (!marker) return 0;
    const char* name = GetSystemName();
    std::string built = std::string(text, marker) + (name ? name : "");
    if (HasSystemName()) DropLast(built);
    *out = NewString(built + (marker + sizeof kCircuitName - 1));
    return 1;
}

}  // extern "C"
