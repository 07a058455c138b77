#include "core/number_text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/messages.h"

namespace zyr {

namespace {

// The line (from 1) of a byte position of a seekable file and the text from there to `end`
// (at most 80 characters); the stream stands at `end` afterwards. Line 0 and no text where the
// stream cannot be positioned.
long LineAt(FILE* file, long start, long end, std::string* text)
{
    if (start < 0 || end < start || fseek(file, 0, SEEK_SET) != 0) return 0;
    long line = 1;
    for (long i = 0; i < start; ++i) {
        const int c = getc(file);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    for (long i = start; i < end && text->size() < 80; ++i) {
        const int c = getc(file);
        if (c == EOF) break;
        text->push_back(static_cast<char>(c));
    }
    fseek(file, end, SEEK_SET);
    return line;
}

[[noreturn]] void Refuse(const char* path, long line, const std::string& text, bool outOfRange)
{
    FatalError(DataNumberMessage(path, line, text, outOfRange).c_str());
    ExitSimulation(1);  // a fatal-message hook that returns still ends the run
}

}  // namespace

NumberText ReadNumberText(const char* text, const char** end, double* value)
{
    char* stop = nullptr;
    errno = 0;
    const double v = std::strtod(text, &stop);
    const int error = errno;
    *end = stop;
    if (stop == text) return NumberText::kNone;
    if (NumberOutOfRange(error)) return NumberText::kOutOfRange;
    *value = v;
    return NumberText::kOk;
}

NumberText ReadIntegerText(const char* text, const char** end, int* value)
{
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    const int error = errno;
    *end = stop;
    if (stop == text) return NumberText::kNone;
    if (NumberOutOfRange(error) || v < INT_MIN || v > INT_MAX) return NumberText::kOutOfRange;
    *value = static_cast<int>(v);
    return NumberText::kOk;
}

bool IsWholeInt(double value)
{
    return value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX) && std::trunc(value) == value;
}

const char* const kWholeIntRange = "a whole number from -2147483648 to 2147483647";

// The C library reports both an overflow and an underflow (a result that is subnormal or 0
// although the text was not zero) with ERANGE.
bool NumberOutOfRange(int errorNumber) { return errorNumber == ERANGE; }

bool ReadDataNumber(const char* text, const char** end, double* value, const char* path, long line)
{
    double v = 0.0;
    const NumberText read = ReadNumberText(text, end, &v);
    if (read == NumberText::kNone) return false;
    if (read == NumberText::kOutOfRange || !std::isfinite(v)) {
        const char* start = text;
        while (start < *end && (*start == ' ' || *start == '\t')) ++start;
        Refuse(path, line, std::string(start, static_cast<size_t>(*end - start)), read == NumberText::kOutOfRange);
    }
    *value = v;
    return true;
}

bool ReadStreamReal(FILE* file, const char* path, double* value)
{
    if (fscanf(file, " ") < 0) return false;
    const long start = ftell(file);
    double v = 0.0;
    errno = 0;
    const int read = fscanf(file, "%le", &v);
    const int error = errno;
    if (read != 1) return false;
    const bool outOfRange = NumberOutOfRange(error);
    if (outOfRange || !std::isfinite(v)) {
        std::string text;
        const long line = LineAt(file, start, ftell(file), &text);
        Refuse(path, line, text, outOfRange);
    }
    *value = v;
    return true;
}

long LineNumberAt(FILE* file, long position)
{
    const long kept = ftell(file);
    std::string none;
    const long line = LineAt(file, position, position, &none);
    if (kept >= 0) fseek(file, kept, SEEK_SET);
    return line;
}

std::string DataNumberMessage(const char* path, long line, const std::string& text, bool outOfRange)
{
    const std::string where = line > 0 ? " on line " + std::to_string(line) : std::string();
    return "The number '" + text + "'" + where + " of file '" + (path ? path : "") + "' is " +
           (outOfRange ? "out of the range of doubles." : "not a finite number.");
}

}  // namespace zyr
