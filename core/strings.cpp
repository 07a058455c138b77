#include "core/strings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/c_arrays.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/path_expansion.h"

namespace {

using zyr::runtime::MallocString;

std::string Lower(const char* s, size_t limit = std::string::npos)
{
    std::string out(s, strnlen(s, limit == std::string::npos ? strlen(s) : limit));
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// Replaces the text at [at, at + oldLength) of *string by newText in a new allocation; `site`
// names the caller when memory runs out.
int ReplaceSpan(char** string, size_t at, size_t oldLength, const char* newText, const char* site)
{
    char* p = nullptr;
    try {
        std::string s(*string);
        s.replace(at, oldLength, newText ? newText : "");
        p = MallocString(s);
    } catch (const std::bad_alloc&) {
        p = nullptr;
    }
    if (!p) FatalAllocError(site);
    free(*string);
    *string = p;
    return 1;
}

// Limits of the copies that the splitting works on.
constexpr size_t kTokenLimit = 511;
constexpr size_t kEnvTextLimit = 527;

}  // namespace

extern "C" {

int CopyString(char** destination, const char* source)
{
    if (!destination) {
        FPrintMessage(stderr, "CopyString error : destination string is NULL.\n");
        return 0;
    }
    if (!source) {
        *destination = nullptr;
        return 1;
    }
    char* p = strdup(source);
    if (!p) {
        FPrintMessage(stderr, "CopyString error : unable to allocate memory.\n");
        return 0;
    }
    *destination = p;
    return 1;
}

int CopyStringTo(char** destination, const char* source) { return CopyString(destination, source); }

char* CopyStringInto(char* buffer, const char* source) { return strcpy(buffer, source); }

char* getCopyOfString(const char* source)
{
    // A null source gives a null copy instead of a read through the null pointer.
    if (!source) return nullptr;
    char* p = strdup(source);
    if (!p) FatalAllocError("getCopyOfString");
    return p;
}

void ResetNewString(char** destination, const char* source)
{
    if (!destination) return;
    free(*destination);
    *destination = nullptr;
    if (!source) return;
    *destination = strdup(source);
    if (!*destination) FatalAllocError("ResetNewString");
}

char* AppendString(char** string, const char* suffix)
{
    if (!string) return nullptr;
    if (!*string) {
        ResetNewString(string, suffix);
        return *string;
    }
    if (!suffix) return *string;
    size_t a = strlen(*string), b = strlen(suffix);
    char* p = static_cast<char*>(realloc(*string, a + b + 1));
    if (!p) FatalAllocError("AppendString");
    memcpy(p + a, suffix, b + 1);
    *string = p;
    return p;
}

int CompareStrings(const char* a, const char* b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return strcmp(a, b);
}

int FindStringInList(const char* string, char* const* list, int count)
{
    // A negative count finds nothing, and null entries are passed over: strcmp would read
    // through them.
    if (!string || !list || count <= 0) return -1;
    for (int i = 0; i < count; ++i)
        if (list[i] && strcmp(list[i], string) == 0) return i;
    return -1;
}

void FreeStringList(char** list, int count)
{
    if (!list) return;
    for (int i = 0; i < count; ++i) free(list[i]);
    free(list);
}

char** DuplicateStringList(char*** destination, char* const* list, int count)
{
    if (!destination || !list) return nullptr;
    if (count == 0) {
        *destination = nullptr;
        return nullptr;
    }
    int n = count;
    int slots = count;
    if (count < 0) {
        n = 0;
        while (list[n]) ++n;
        slots = n + 1;
    }
    char** copy = zyr::runtime::AllocateZeroed<char*>(slots);
    if (!copy) FatalAllocError("DuplicateStringList");
    // The list and the copies made so far are released also when a copy stops the run.
    struct Partial {
        char** list;
        int count;
        ~Partial() { FreeStringList(list, count); }
    } partial{copy, n};
    for (int i = 0; i < n; ++i) copy[i] = getCopyOfString(list[i]);
    partial.list = nullptr;
    *destination = copy;
    return copy;
}

int FindSubstring(const char* string, const char* pattern)
{
    if (!string || !pattern) return -1;
    size_t ls = strlen(string), lp = strlen(pattern);
    if (lp > ls) return -1;
    if (lp == 0) return static_cast<int>(ls);
    const char* at = strstr(string, pattern);
    return at ? static_cast<int>(at - string) : -1;
}

int FindLastSubstring(const char* string, const char* pattern)
{
    if (!string || !pattern || !*pattern) return -1;
    size_t ls = strlen(string), lp = strlen(pattern);
    if (lp > ls) return -1;
    for (size_t i = ls - lp + 1; i-- > 0;)
        if (memcmp(string + i, pattern, lp) == 0) return static_cast<int>(i);
    return -1;
}

int LocateSubstring(const char* string, const char* pattern, int* position)
{
    if (!string || !pattern || !position) return 0;
    const char* at = strstr(string, pattern);
    if (!at) {
        *position = static_cast<int>(strlen(string));
        return 0;
    }
    *position = static_cast<int>(at - string);
    return 1;
}

int FindSubstringNoCase(const char* string, const char* pattern)
{
    if (!string || !pattern) return -1;
    return FindSubstring(Lower(string).c_str(), Lower(pattern).c_str());
}

void RemoveLeadingChars(char* string, int n)
{
    if (!string || !*string || n <= 0) return;
    size_t len = strlen(string);
    if (static_cast<size_t>(n) >= len) {
        string[0] = '\0';
        return;
    }
    memmove(string, string + n, len - static_cast<size_t>(n) + 1);
}

void TrimLeadingSpaces(char* string)
{
    if (!string) return;
    size_t n = 0;
    while (string[n] == ' ') ++n;
    if (n) memmove(string, string + n, strlen(string + n) + 1);
}

void TrimTrailingSpaces(char* string)
{
    if (!string) return;
    size_t len = strlen(string);
    while (len > 0 && string[len - 1] == ' ') string[--len] = '\0';
}

void RemoveSpaces(char* string)
{
    if (!string) return;
    char* out = string;
    for (const char* in = string; *in; ++in)
        if (*in != ' ') *out++ = *in;
    *out = '\0';
}

void CollapseBlanks(char* string)
{
    if (!string) return;
    char* out = string;
    for (const char* in = string; *in; ++in)
        if (!(*in == ' ' && in > string && in[-1] == ' ')) *out++ = *in;
    *out = '\0';
}

char* TrimWhitespace(char* string)
{
    if (!string) return nullptr;
    size_t len = strlen(string);
    while (len > 0 && isspace(static_cast<unsigned char>(string[len - 1]))) string[--len] = '\0';
    char* p = string;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

void StripLineEnd(char* string)
{
    if (!string) return;
    size_t len = strlen(string);
    while (len > 0 && (string[len - 1] == '\n' || string[len - 1] == '\r')) string[--len] = '\0';
}

int ReplaceChar(char* string, char oldChar, char newChar)
{
    if (!string) return 0;
    int n = 0;
    for (char* p = string; *p; ++p)
        if (*p == oldChar) {
            *p = newChar;
            ++n;
        }
    return n;
}

void LowercaseString(char* string)
{
    if (!string) return;
    for (char* p = string; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

int LowercaseCopy(char* buffer, const char* string)
{
    int n = 0;
    for (; string[n]; ++n) buffer[n] = static_cast<char>(tolower(static_cast<unsigned char>(string[n])));
    buffer[n] = '\0';
    return n;
}

char* CopySubstring(char* buffer, const char* string, int a, int b)
{
    // a and b are clamped to the string: positions outside it would read before or past its end.
    int len = static_cast<int>(strlen(string));
    if (a < 0) a = 0;
    if (b >= len) b = len - 1;
    int n = b >= a ? b - a + 1 : 0;
    if (n) memcpy(buffer, string + a, static_cast<size_t>(n));
    buffer[n] = '\0';
    return buffer;
}

void SkipFirstWord(char* string)
{
    if (!string || !*string) return;
    TrimLeadingSpaces(string);
    char* blank = strchr(string, ' ');
    if (!blank) {
        string[0] = '\0';
        return;
    }
    memmove(string, blank + 1, strlen(blank + 1) + 1);
    TrimLeadingSpaces(string);
}

int CountLeadingBlanks(const char* string)
{
    if (!string) return -1;
    int n = 0;
    while (string[n] == ' ') ++n;
    return n;
}

int ReplaceAtPosition(char** string, const char* oldText, const char* newText, int position)
{
    if (position < 0 || !string || !*string || !oldText) return 0;
    // The characters at the position are replaced whatever they are: as many as oldText has.
    // A span that ends past the string's terminator is refused (0, the string unchanged): the
    // copy of what follows it would read past the string.
    size_t len = strlen(*string), lo = strlen(oldText);
    if (static_cast<size_t>(position) + lo > len) return 0;
    return ReplaceSpan(string, static_cast<size_t>(position), lo, newText, "ReplaceAtPosition");
}

int ReplaceFirst(char** string, const char* oldText, const char* newText)
{
    if (!string || !*string || !oldText) return 0;
    const char* at = strstr(*string, oldText);
    if (!at) return 0;
    return ReplaceSpan(string, static_cast<size_t>(at - *string), strlen(oldText), newText, "ReplaceFirst");
}

int ReplaceFirstNoCase(char** string, const char* oldText, const char* newText)
{
    if (!string || !*string || !oldText) return 0;
    // The whole string and old text are compared: copies cut at 2047 characters would replace
    // only the start of a longer old text, and miss an occurrence further on.
    std::string s = Lower(*string);
    std::string o = Lower(oldText);
    size_t at = s.find(o);
    if (at == std::string::npos) return 0;
    return ReplaceSpan(string, at, o.size(), newText, "ReplaceFirstNoCase");
}

void ReplaceRange(char* buffer, int a, int b, const char* text)
{
    size_t len = strlen(buffer), lt = strlen(text);
    size_t tail = static_cast<size_t>(b) + 1;
    memmove(buffer + a + lt, buffer + tail, len - tail + 1);
    memcpy(buffer + a, text, lt);
}

char* InsertChar(const char* string, char c, int position)
{
    // A position past the terminator gives null as a negative one does: the copy would read past
    // the string.
    if (!string || position < 0 || static_cast<size_t>(position) > strlen(string)) return nullptr;
    try {
        std::string s(string);
        s.insert(static_cast<size_t>(position), 1, c);
        return MallocString(s);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* InsertParentheses(const char* string, int a, int b)
{
    // a < 0 or b past the end is refused (null) as b < a is: it would insert outside the string.
    if (!string || b < a || a < 0 || static_cast<size_t>(b) > strlen(string)) return nullptr;
    std::string s(string);
    s.insert(static_cast<size_t>(b), 1, ')');
    s.insert(static_cast<size_t>(a), 1, '(');
    return MallocString(s);
}

char** SplitString(const char* string, const char* separators, int* count)
{
    if (!count) return nullptr;
    *count = 0;
    if (!string || !separators) return nullptr;
    int n = 1;
    for (const char* p = string; *p; ++p)
        if (strchr(separators, *p)) ++n;
    char** list = static_cast<char**>(calloc(static_cast<size_t>(n), sizeof(char*)));
    if (!list) return nullptr;
    const char* start = string;
    for (int i = 0; i < n; ++i) {
        const char* end = start;
        while (*end && !strchr(separators, *end)) ++end;
        size_t len = static_cast<size_t>(end - start);
        // A token is at most 511 characters: a longer one is cut there instead of overrunning
        // the token buffer that limit was made for.
        if (len > kTokenLimit) len = kTokenLimit;
        list[i] = static_cast<char*>(malloc(len + 1));
        if (!list[i]) return list;
        memcpy(list[i], start, len);
        list[i][len] = '\0';
        *count = i + 1;
        start = *end ? end + 1 : end;
    }
    return list;
}

int AllSameNumber(char* const* list, int n)
{
    if (!list || n <= 0) return 0;
    double first = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        if (list[i]) {
            if (sscanf(list[i], "%lf", &v) != 1) return 0;
        } else if (i > 0) {
            continue;
        }
        if (v != v) return 0;
        if (i == 0)
            first = v;
        else if (v != first)
            return 0;
    }
    return 1;
}

char* PathBaseName(const char* path, char* buffer)
{
    const char* slash = strrchr(path, '/');
    return strcpy(buffer, slash ? slash + 1 : path);
}

char* PathDirName(const char* path, char* buffer)
{
    const char* slash = strrchr(path, '/');
    if (!slash) return strcpy(buffer, ".");
    // The directory of a name in the root is the root: "/abc" without its last part is "/", not
    // the empty name (which reads as the current directory).
    if (slash == path) return strcpy(buffer, "/");
    size_t n = static_cast<size_t>(slash - path);
    memcpy(buffer, path, n);
    buffer[n] = '\0';
    return buffer;
}

int StripExtension(char* string)
{
    if (!string) return -1;
    size_t len = strlen(string);
    if (len < 2 || string[len - 1] == '/') return -1;
    char* slash = strrchr(string, '/');
    char* base = slash ? slash + 1 : string;
    char* dot = strrchr(base, '.');
    if (!dot || dot == base) return -1;
    int removed = static_cast<int>(strlen(dot + 1));
    *dot = '\0';
    return removed;
}

void NormalizePath(char* path)
{
    // Only a whole ".." component climbs ("/..x" is a name), and a path that climbs to nothing
    // becomes "." rather than an empty name ("/" when it was absolute).
    if (!path) return;
    const bool absolute = path[0] == '/';
    char* p;
    while ((p = strstr(path, "//"))) memmove(p, p + 1, strlen(p + 1) + 1);
    while ((p = strstr(path, "/./"))) memmove(p, p + 2, strlen(p + 2) + 1);
    char* from = path;  // climbs before this point cannot be taken
    for (;;) {
        p = from;
        char* dots = nullptr;
        while ((p = strstr(p, "/.."))) {
            if (p[3] == '/' || p[3] == '\0') {
                dots = p;
                break;
            }
            p += 3;
        }
        if (!dots) break;
        if (dots == path) return;  // a leading "/.." cannot climb further: the operation ends here
        char* start = dots;
        while (start > path && start[-1] != '/') --start;
        // A ".." or "." before it is no directory to climb out of: "../../x" is not "x".
        const size_t length = static_cast<size_t>(dots - start);
        if ((length == 2 && start[0] == '.' && start[1] == '.') || (length == 1 && start[0] == '.')) {
            from = dots + 3;
            continue;
        }
        char* end = dots + 3;
        if (start == path) {
            // "a/.." at the start: drop the component, the ".." and the separator after it
            if (*end == '/') ++end;
        } else {
            --start;  // drop the separator before the component instead
        }
        memmove(start, end, strlen(end) + 1);
        if (!*path) {
            strcpy(path, absolute ? "/" : ".");
            break;
        }
        from = start > path ? start : path;
    }
    size_t len = strlen(path);
    if (len >= 2 && path[len - 1] == '.' && path[len - 2] == '/') path[len -= 2] = '\0';
    if (len == 0 && absolute) strcpy(path, "/");  // "/." is the root, not an empty name
    len = strlen(path);
    if (len >= 2 && path[len - 1] == '/') path[len - 1] = '\0';
}

int IsAbsolutePath(const char* path)
{
    // A path from the root is absolute here too (prefixing a directory to it would name another
    // file), and an empty path has no second character to read.
    if (!path || !path[0]) return 0;
    return path[0] == '/' || (path[0] == '\\' && path[1] == '\\') || path[1] == ':';
}

char* MakeAbsoluteWindowsPath(const char* path)
{
    if (!path) return nullptr;
    const char* inputDirectory = GetInputDir();
    std::string s = IsAbsolutePath(path) || !inputDirectory || strcmp(inputDirectory, ".") == 0
                        ? std::string(path)
                        : std::string(inputDirectory) + "/" + path;
    std::replace(s.begin(), s.end(), '/', '\\');
    char* p = MallocString(s);
    if (!p) FatalAllocError("MakeAbsoluteWindowsPath");
    return p;
}

// Takes the size of the caller's buffer: an expanded result that does not fit is left unexpanded
// (0) instead of written past the buffer's end.
int ExpandLeadingEnvVar(char* buffer, size_t bufferSize)
{
    if (!buffer || !*buffer || (!strchr(buffer, '$') && !strchr(buffer, '%'))) return 0;
    std::string text(buffer + 1);
    if (text.size() > kEnvTextLimit) return 0;
    size_t sep = text.find_first_of("/\\");
    std::string name = text.substr(0, sep);
    const char* value = getenv(name.c_str());
    if (!value) return 0;
    std::string result = value;
    if (sep != std::string::npos) result += text.substr(sep);
    if (result.size() > kEnvTextLimit || result.size() + 1 > bufferSize) return 0;
    memcpy(buffer, result.c_str(), result.size() + 1);
    return 1;
}

char* ResolvePath(const char* path)
{
    if (!path) return nullptr;
    char* name = nullptr;
    ExpandCircuitName(path, &name);
    // Owned here until it is returned: an expansion that stops the run releases it.
    zyr::runtime::MallocPtr<char> named(name);
    const char* current = named ? named.get() : path;
    char* expanded = nullptr;
    ExpandEnvInPath(current, &expanded);
    if (expanded) return expanded;
    return named ? named.release() : getCopyOfString(path);
}

char* QuoteForMatlab(const char* text)
{
    if (!text) text = "";
    try {
        std::string out = "['";
        int breaks = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == '\n' && breaks < 50) {
                out += "' char(10) '";
                ++breaks;
            } else if (*p == '\'') {
                out += "''";  // a quote inside a MATLAB string literal is written twice
            } else {
                out += *p;
            }
        }
        out += "']";
        return MallocString(out);
    } catch (const std::bad_alloc&) {
        return nullptr;  // no memory for the quoted text
    }
}

}  // extern "C"
