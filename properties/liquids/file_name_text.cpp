#include "properties/liquids/file_name_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/path_expansion.h"
#include "core/strings.h"

namespace {

bool FileExists(const std::string& name)
{
    std::error_code ec;
    return !name.empty() && std::filesystem::exists(name, ec) && !ec;
}

// The text of the next line. A line that holds a NUL byte stops the run with the line readers'
// message when path is not null (a file of known name), and is refused with that message (null)
// otherwise.
char* ReadNameLine(FILE* stream, const char* path)
{
    const long start = stream ? std::ftell(stream) : -1;
    char* line = nullptr;
    size_t capacity = 0;
    // The whole line is read, whatever its length: a line cut at a fixed buffer size would give a
    // truncated name and leave its rest to be read as the next item. At the end of the stream or
    // after a read error there is no line, and the caller gets none.
    const ssize_t read = stream ? getline(&line, &capacity, stream) : -1;
    if (read < 0 || std::ferror(stream)) {
        std::free(line);
        return nullptr;
    }
    size_t n = static_cast<size_t>(read);
    // A NUL byte inside the line cannot be part of a name or expression (counting the line by its
    // text length merged the next line into it): the line is refused, the next stays its own item.
    if (zyr::HoldsNul(line, n)) {
        std::free(line);
        const long number = start >= 0 ? zyr::LineNumberAt(stream, start) : 0;
        if (path) zyr::RefuseNulLine(path, number);
        FPrintMessage(stderr, "\n%s\n", zyr::NulLineMessage(nullptr, number).c_str());
        return nullptr;
    }
    // The line end is no part of the name: the line feed with every carriage return before it
    // ("\n", "\r\n", "\r\r\n"), as the other line readers strip it.
    StripLineEnd(line);
    char* expanded = nullptr;
    ExpandEnvInPath(line, &expanded);
    std::string candidate = expanded ? expanded : line;
    std::free(expanded);
    std::free(line);
    // An empty line names no file: it is not turned into "../", the parent directory itself.
    if (!candidate.empty() && !FileExists(candidate) && FileExists("../" + candidate)) candidate = "../" + candidate;
    char* result = static_cast<char*>(std::malloc(candidate.size() + 1));
    if (!result) FatalAllocError("GetFileNameFromText");
    std::memcpy(result, candidate.c_str(), candidate.size() + 1);
    return result;
}

}  // namespace

extern "C" {

char* GetFileNameFromText(FILE* stream) { return ReadNameLine(stream, nullptr); }

}  // extern "C"

namespace zyr::properties::liquids {

char* GetFileNameFromFileText(FILE* stream, const char* path) { return ReadNameLine(stream, path); }

}  // namespace zyr::properties::liquids
