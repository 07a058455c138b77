#include "core/line_readers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/number_text.h"
#include "core/strings.h"

namespace {

// The first size of a growing line buffer; it grows by half of its size when a line needs more.
constexpr size_t kFirstCapacity = 512;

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

// The line of the byte read last, from the stream's position; 0 when it cannot be told.
long LineOfLastByte(FILE* stream)
{
    const long position = ftell(stream);
    return position > 0 ? zyr::LineNumberAt(stream, position - 1) : 0;
}

// One piece of a line into a fixed buffer: up to size - 1 bytes, or through the line end. A
// piece that fills the buffer takes the line end that follows it ("\n", "\r\n", "\r\r\n") along, so
// that a line of exactly size - 1 characters is one line. *ended tells whether the piece ends
// its line (a line end read, or the end of the file); *length counts the bytes stored. False at
// the end of the file with nothing read.
bool ReadPiece(FILE* stream, char* buffer, int size, size_t* length, bool* ended)
{
    const size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    int c = EOF;
    *ended = false;
    flockfile(stream);
    while (n < room && (c = getc_unlocked(stream)) != EOF) {
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (c == EOF) {
        *ended = true;
    } else if (c == '\n') {
        *ended = true;
    } else {
        // The buffer is full: a line end that follows belongs to this piece, with every carriage
        // return before its newline ("\r\r\n" ends a line as "\r\n" does, at every buffer size).
        c = getc_unlocked(stream);
        if (c == '\r') {
            int after;
            do
                after = getc_unlocked(stream);
            while (after == '\r');
            if (after == '\n' || after == EOF)
                *ended = true;
            else
                ungetc(after, stream);  // carriage returns inside a line too long for the buffer are dropped here
        } else if (c == '\n' || c == EOF) {
            *ended = true;
        } else {
            ungetc(c, stream);
        }
    }
    funlockfile(stream);
    buffer[n] = '\0';
    *length = n;
    return n > 0;
}

// ReadPiece with the refusal of a NUL byte.
bool ReadCheckedPiece(FILE* stream, char* buffer, int size, bool* ended)
{
    size_t length = 0;
    if (!ReadPiece(stream, buffer, size, &length, ended)) return false;
    if (zyr::HoldsNul(buffer, length)) zyr::RefuseNulLine(nullptr, LineOfLastByte(stream));
    return true;
}

// The line end and leading blanks of a line read removed. An empty line is one of a line end
// alone ("\n", "\r\n"); a blank one holds blanks only. Returns the line when something is left,
// or, for an empty line when empty lines count, the empty text; null when the line is skipped.
char* DataLine(char* line, int skipEmpty)
{
    StripLineEnd(line);
    if (line[0] == '\0') return skipEmpty ? nullptr : line;
    TrimLeadingSpaces(line);
    return line[0] != '\0' ? line : nullptr;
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
    size_t length = 0;
    char* line = zyr::ReadWholeLineBytes(stream, buffer, capacity, &length);
    if (line && zyr::HoldsNul(line, length)) zyr::RefuseNulLine(nullptr, LineOfLastByte(stream));
    return line;
}

char* ReadFileLine(FILE* stream, char** buffer, size_t* capacity, const char* path, long* line)
{
    size_t length = 0;
    char* text = zyr::ReadWholeLineBytes(stream, buffer, capacity, &length);
    if (!text) return nullptr;
    if (line) ++*line;
    if (zyr::HoldsNul(text, length)) zyr::RefuseNulLine(path, line ? *line : LineOfLastByte(stream));
    return text;
}

char* ReadDataLine(FILE* stream, char** buffer, size_t* capacity, int skipEmpty)
{
    while (char* line = ReadWholeLine(stream, buffer, capacity))
        if (char* data = DataLine(line, skipEmpty)) return data;
    return nullptr;
}

char* ReadLine(char* buffer, int size, FILE* stream, int skipEmpty)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    bool ended = false;
    while (ReadCheckedPiece(stream, buffer, size, &ended))
        if (char* data = DataLine(buffer, skipEmpty)) return data;
    return nullptr;
}

char* ReadNonBlankLine(char* buffer, int size, FILE* stream) { return ReadLine(buffer, size, stream, 1); }

char* ReadNonBlankLineCounted(char* buffer, int size, int* count, FILE* stream)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    bool ended = false;
    while (ReadCheckedPiece(stream, buffer, size, &ended)) {
        // A line that comes in pieces is counted with its last piece.
        if (count && ended) ++*count;
        if (Clean(buffer)) return buffer;
    }
    return nullptr;
}

char* ReadRawLine(char* buffer, int size, FILE* stream)
{
    if (!Usable(buffer, size, stream)) return nullptr;
    bool ended = false;
    if (!ReadCheckedPiece(stream, buffer, size, &ended)) return nullptr;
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

namespace zyr {

std::string NulLineMessage(const char* path, long line)
{
    const std::string file = path ? "file '" + std::string(path) + "'" : std::string("a file");
    return (line > 0 ? "Line " + std::to_string(line) + " of " : std::string("A line of ")) + file +
           " holds a NUL byte (character code 0), which no line of a text file may hold.";
}

void RefuseNulLine(const char* path, long line)
{
    FatalError(NulLineMessage(path, line).c_str());
    ExitSimulation(1);  // a fatal-message hook that returns still ends the run
}

bool HoldsNul(const char* text, size_t length) { return text && memchr(text, '\0', length) != nullptr; }

char* ReadWholeLineBytes(FILE* stream, char** buffer, size_t* capacity, size_t* length)
{
    if (length) *length = 0;
    if (!stream || !buffer || !capacity) return nullptr;
    size_t n = 0;
    bool any = false;
    bool failed = false;
    flockfile(stream);
    for (int c; (c = getc_unlocked(stream)) != EOF;) {
        any = true;
        // Room for this byte and the terminator.
        if (!*buffer || n + 2 > *capacity) {
            const size_t wanted = std::max<size_t>({n + 2, *capacity + *capacity / 2, kFirstCapacity});
            char* grown = static_cast<char*>(realloc(*buffer, wanted));
            if (!grown) {
                failed = true;
                break;
            }
            *buffer = grown;
            *capacity = wanted;
        }
        (*buffer)[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    funlockfile(stream);
    if (failed) {
        // Freed before the pointer is cleared: the caller's only reference would go and leak it.
        free(*buffer);
        *buffer = nullptr;
        *capacity = 0;
        return nullptr;
    }
    if (!any) return nullptr;
    (*buffer)[n] = '\0';
    if (length) *length = n;
    return *buffer;
}

}  // namespace zyr
