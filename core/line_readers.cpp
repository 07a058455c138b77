#include "core/line_readers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/strings.h"

namespace {

constexpr int kPiece = 512;  // pieces of up to 511 characters

// A fixed buffer needs room for one character and the terminator: with less, a read would
// return the same empty text for ever without advancing in the stream.
bool Usable(const char* buffer, int size, FILE* stream) { return buffer && size >= 2 && stream; }

// Removes line end and leading blanks; true when something is left.
bool Clean(char* line)
{
    StripLineEnd(line);
    TrimLeadingSpaces(line);
    return line[0] != '\0';
}

// One number of a stream, refused when it does not fit: a plain int read would wrap
// 4294967297 to 1 and a plain double read would take 1e999 as inf, both as if they were read.
bool ReadOneInt(FILE* stream, int* value)
{
    long v = 0;
    errno = 0;
    if (fscanf(stream, "%ld", &v) != 1) return false;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool ReadOneReal(FILE* stream, double* value)
{
    double v = 0;
    errno = 0;
    if (fscanf(stream, "%le", &v) != 1) return false;
    if (errno == ERANGE && std::isinf(v)) return false;
    *value = v;
    return true;
}

}  // namespace

extern "C" {

char* ReadWholeLine(FILE* stream, char** buffer, size_t* capacity)
{
    if (!stream || !buffer || !capacity) return nullptr;
    char piece[kPiece];
    size_t length = 0;
    bool any = false;
    while (fgets(piece, kPiece, stream)) {
        size_t n = strlen(piece);
        if (length + n + 1 > *capacity || !*buffer) {
            size_t wanted = length + n + 1;
            char* grown = static_cast<char*>(realloc(*buffer, wanted));
            if (!grown) {
                // Freed before the pointer is cleared: the caller's only reference would go and leak it.
                free(*buffer);
                *buffer = nullptr;
                *capacity = 0;
                return nullptr;
            }
            *buffer = grown;
            *capacity = wanted;
        }
        memcpy(*buffer + length, piece, n + 1);
        length += n;
        any = true;
        if (n > 0 && piece[n - 1] == '\n') break;
    }
    return any ? *buffer : nullptr;
}

char* ReadDataLine(FILE* stream, char** buffer, size_t* capacity, int skipEmpty)
{
    while (char* line = ReadWholeLine(stream, buffer, capacity)) {
        if (!skipEmpty && line[0] == '\n') {
            line[0] = '\0';
            return line;
        }
        if (Clean(line)) return line;
    }
    return nullptr;
}

char* ReadLine(char* buffer, int size, FILE* stream, int skipEmpty)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    while (fgets(buffer, size, stream)) {
        if (!skipEmpty && buffer[0] == '\n') {
            buffer[0] = '\0';
            return buffer;
        }
        if (Clean(buffer)) return buffer;
    }
    return nullptr;
}

char* ReadNonBlankLine(char* buffer, int size, FILE* stream) { return ReadLine(buffer, size, stream, 1); }

char* ReadNonBlankLineCounted(char* buffer, int size, int* count, FILE* stream)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    while (fgets(buffer, size, stream)) {
        if (count) ++*count;
        if (Clean(buffer)) return buffer;
    }
    return nullptr;
}

char* ReadRawLine(char* buffer, int size, FILE* stream)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    if (!fgets(buffer, size, stream)) return nullptr;
    StripLineEnd(buffer);
    if (buffer[0] == '\0') {
        buffer[0] = ' ';
        buffer[1] = '\0';
    }
    return buffer;
}

void ReadLinesOrFail(FILE* stream, char** lines, int n, const char* message)
{
    char* buffer = nullptr;
    size_t capacity = 0;
    for (int i = 0; i < n; ++i) {
        char* line = ReadDataLine(stream, &buffer, &capacity, 1);
        if (!line) {
            free(buffer);
            FatalError(message);
            return;
        }
        free(lines[i]);
        lines[i] = getCopyOfString(line);
    }
    free(buffer);
}

int ReadIntegers(FILE* stream, int n, int* values)
{
    int read = 0;
    while (read < n && ReadOneInt(stream, &values[read])) ++read;
    return read;
}

int ReadRealsAndInts(FILE* stream, double* reals, int n, int* integers, int m, const char* message)
{
    bool ok = true;
    for (int i = 0; ok && i < n; ++i) ok = ReadOneReal(stream, &reals[i]);
    for (int i = 0; ok && i < m; ++i) ok = ReadOneInt(stream, &integers[i]);
    if (ok) return 1;
    if (message) FatalError(message);
    return 0;
}

void FlushLineBuffer(char* line, FILE* stream, const char* restart)
{
    if (!line) return;
    if (stream == stdout || stream == stderr)
        FPrintMessage(stream, "%s\n", line);
    else if (stream)
        fprintf(stream, "%s\n", line);
    if (restart) strcpy(line, restart);
}

void AppendToLineBuffer(char* line, const char* text, FILE* stream, const char* restart, int width)
{
    if (!line) return;
    if (text) strcat(line, text);
    if (static_cast<int>(strlen(line)) > width) FlushLineBuffer(line, stream, restart);
}

}  // extern "C"
