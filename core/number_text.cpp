/*
 * Reads numbers from text and from data files, and words the messages for text that cannot be
 * read. The strtod and strtol wrappers sort text into no number, out of range, or a value. The
 * word readers build on them: a word is a run of non-blank characters, and it counts as a number
 * only when all of it parses. The stream readers rewind to a word they reject, so a caller can
 * then ask which word stopped the reading (StopWordAt) and whether numbers follow it. A value that
 * is out of range or not finite ends the run through FatalError, with a message naming the file
 * and the line, which is recounted from the start of the file.
 */
#include "core/number_text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/line_readers.h"
#include "core/messages.h"

namespace zyr {

namespace {

// The line (from 1) of a byte position of a seekable file and the text from there to `end`
// (at most 80 characters); the stream stands at `end` afterwards. Line 0 and no text where the
// stream cannot be positioned.
long LineAt(FILE* file, long start, long end, std::string* text)
{
    // Counting lines needs every byte before start, so the read begins at offset 0. This makes
    // each call linear in the position and fit only for error paths.
    if (start < 0 || end < start || fseek(file, 0, SEEK_SET) != 0) return 0;
    long line = 1;
    for (long i = 0; i < start; ++i) {
        const int c = getc(file);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    // This stops at end, at 80 characters or at EOF, whichever comes first.
    for (long i = start; i < end && text->size() < 80; ++i) {
        const int c = getc(file);
        if (c == EOF) break;
        text->push_back(static_cast<char>(c));
    }
    // This leaves the stream at end even when EOF cut the counting short.
    fseek(file, end, SEEK_SET);
    return line;
}

// Words longer than this are no number.
constexpr size_t kWordLimit = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool LineHoldsNumber(const char* text) { return !FirstNumberWord(text).empty(); }

// A line buffer of ReadWholeLine, released on every path out.
struct LineBuffer {
    char* text = nullptr;
    size_t capacity = 0;
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer() { free(text); }
};

[[noreturn]] void Refuse(const char* path, long line, const std::string& text, bool outOfRange)
{
    FatalError(DataNumberMessage(path, line, text, outOfRange).c_str());
    // FatalError returns when a hook takes the text, so this call keeps the [[noreturn]] promise.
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
    // A text such as "1e999" parses (stop moves past it) but sets ERANGE, so it is out of range
    // and value is left untouched.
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
    // The range is checked here because long can be wider than int. For example, "3000000000" fits
    // a 64-bit long without ERANGE but is still refused.
    if (NumberOutOfRange(error) || v < INT_MIN || v > INT_MAX) return NumberText::kOutOfRange;
    *value = static_cast<int>(v);
    return NumberText::kOk;
}

std::string ShortestNumberText(double value)
{
    // A NaN has a sign bit, which printf shows ("-nan") though it means nothing.
    if (std::isnan(value)) return "nan";
    char text[32];
    // This tries the fewest significant digits that read back to the same double. 17 always
    // suffice for a finite double, and "inf" reads back at one digit. For example, 0.1 stops at
    // "0.1", while 1/3 needs 16 or 17 digits.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    // %g writes an exponent once it passes the digits asked for (40 with one digit is 4e+01);
    // where the plain form is no longer, it is the one a reader expects.
    if (const char* e = std::strchr(text, 'e')) {
        const int exponent = std::atoi(e + 1);
        char plain[32];
        // Only exponents 0 to 16 are tried as plain text. With 40, one digit gives "4e+01",
        // exponent 1 asks for two digits and gives "40", which is shorter and is returned.
        if (exponent >= 0 && exponent < 17) {
            std::snprintf(plain, sizeof plain, "%.*g", exponent + 1, value);
            if (std::strlen(plain) <= std::strlen(text)) return plain;
        }
    }
    return text;
}

bool IsWholeInt(double value)
{
    return value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX) && std::trunc(value) == value;
}

std::string CountNumberText(double count)
{
    char text[32];
    // Below 1e15, a double count prints as every digit, as in 123456. From there on it prints as
    // three significant digits, so 2.5e18 becomes "2.5e+18".
    std::snprintf(text, sizeof text, count < 1e15 ? "%.0f" : "%.3g", count);
    return text;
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
    // strtod also accepts "inf" and "nan", which have no ERANGE, so the isfinite test is what
    // refuses them.
    if (read == NumberText::kOutOfRange || !std::isfinite(v)) {
        const char* start = text;
        while (start < *end && (*start == ' ' || *start == '\t')) ++start;
        Refuse(path, line, std::string(start, static_cast<size_t>(*end - start)), read == NumberText::kOutOfRange);
    }
    *value = v;
    return true;
}

bool IsNumberWord(const std::string& word)
{
    // A word that holds a NUL byte is none: read as a C string, "1.5<NUL>junk" would be 1.5.
    if (word.empty() || word.size() > kWordLimit || word.find('\0') != std::string::npos) return false;
    const char* end = nullptr;
    double v = 0.0;
    // strtod skips leading whitespace itself, so " 1" would otherwise pass. Trailing text makes
    // *end non-NUL, so "1.5x" is no number.
    return ReadNumberText(word.c_str(), &end, &v) != NumberText::kNone && *end == '\0' && !IsBlank(word[0]);
}

bool ReadDataWord(const char* text, double* value, const char* path, long line)
{
    while (*text == ' ' || *text == '\t') ++text;
    const char* stop = text;
    while (*stop && !IsBlank(*stop)) ++stop;
    const std::string word(text, stop);
    if (!IsNumberWord(word)) return false;
    const char* end = nullptr;
    return ReadDataNumber(word.c_str(), &end, value, path, line);
}

std::string FirstNumberWord(const char* text)
{
    for (const char* p = text;;) {
        while (IsBlank(*p)) ++p;
        // A '#' that starts a word ends the search as a comment. A '#' inside a word only makes
        // that word no number.
        if (*p == '\0' || *p == '#') return {};
        const char* end = p;
        while (*end && !IsBlank(*end)) ++end;
        std::string word(p, end);
        if (IsNumberWord(word)) return word;
        p = end;
    }
}

bool ReadStreamWord(FILE* file, std::string* word, long* start)
{
    word->clear();
    int c;
    do c = getc(file);
    while (c != EOF && IsBlank(static_cast<char>(c)));
    if (c == EOF) {
        *start = -1;
        return false;
    }
    ungetc(c, file);
    *start = ftell(file);
    // Characters past kWordLimit+1 are read but dropped. The stored word is then longer than the
    // limit, so IsNumberWord rejects it, and the stream still ends up past the whole word.
    while ((c = getc(file)) != EOF && !IsBlank(static_cast<char>(c)))
        if (word->size() <= kWordLimit) word->push_back(static_cast<char>(c));  // longer: no number
    if (c != EOF) ungetc(c, file);
    return true;
}

bool ReadStreamReal(FILE* file, const char* path, double* value, bool invalidDataFirst)
{
    std::string word;
    long start = -1;
    if (!ReadStreamWord(file, &word, &start)) return false;
    if (word.find('\0') != std::string::npos) RefuseNulLine(path, LineNumberAt(file, start));
    // Rewinding to the word's start lets StopWordAt and the caller see the rejected word again.
    if (!IsNumberWord(word)) {
        if (start >= 0) fseek(file, start, SEEK_SET);
        return false;
    }
    const char* end = nullptr;
    double v = 0.0;
    const NumberText read = ReadNumberText(word.c_str(), &end, &v);
    if (read == NumberText::kOutOfRange || !std::isfinite(v)) {
        if (invalidDataFirst) FPrintMessage(stderr, "Invalid data in file %s.\n", path ? path : "");
        Refuse(path, LineNumberAt(file, start), word, read == NumberText::kOutOfRange);
    }
    *value = v;
    return true;
}

bool ReadStreamInteger(FILE* file, int* value)
{
    std::string word;
    long start = -1;
    if (!ReadStreamWord(file, &word, &start)) return false;
    const char* end = nullptr;
    // *end must be the terminating NUL, so "12.5" or "7kg" fail as a whole and the stream goes
    // back before them.
    if (ReadIntegerText(word.c_str(), &end, value) == NumberText::kOk && *end == '\0') return true;
    if (start >= 0) fseek(file, start, SEEK_SET);
    return false;
}

StopWord StopWordAt(FILE* file)
{
    StopWord stop;
    long start = -1;
    if (!ReadStreamWord(file, &stop.word, &start)) return stop;
    if (start >= 0) {
        stop.line = LineNumberAt(file, start);
        // After reading the stopping word, this puts the stream back before it. A word at EOF
        // leaves stop.word empty.
        fseek(file, start, SEEK_SET);
    }
    return stop;
}

std::string StopWordProblem(FILE* file, const char* path)
{
    const StopWord stop = StopWordAt(file);
    if (stop.word.find('\0') != std::string::npos) return NulLineMessage(path, stop.line);
    if (stop.word.empty() || IsNumberWord(stop.word)) return {};
    return NotNumberMessage(path, stop.line, stop.word, false);
}

bool NumberFollows(const char* rest, FILE* file, const char* path)
{
    if (rest) {
        while (*rest == ' ' || *rest == '\t') ++rest;
        if (*rest != '#') {
            while (*rest && !IsBlank(*rest)) ++rest;  // the word where the reading stopped
            if (LineHoldsNumber(rest)) return true;
        }
    }
    LineBuffer line;
    // The later lines are read to their end and not rewound. The stream is left past the first
    // line that holds a number, or at EOF.
    while (ReadFileLine(file, &line.text, &line.capacity, path, nullptr))
        if (LineHoldsNumber(line.text)) return true;
    return false;
}

bool NumberFollowsInStream(FILE* file, const char* path)
{
    LineBuffer rest;  // the rest of the stopping word's line
    // The line read here starts at the stopping word, which NumberFollows skips before looking for
    // a number. A null line (nothing left) skips straight to the later lines.
    return NumberFollows(ReadFileLine(file, &rest.text, &rest.capacity, path, nullptr), file, path);
}

long LineNumberAt(FILE* file, long position)
{
    const long kept = ftell(file);
    std::string none;
    const long line = LineAt(file, position, position, &none);
    // LineAt leaves the stream at position, so the caller's own position is put back. If ftell
    // failed, the stream stays at position.
    if (kept >= 0) fseek(file, kept, SEEK_SET);
    return line;
}

std::string NotNumberMessage(const char* path, long line, const std::string& word, bool numbersFollow)
{
    // A line of 0 (unknown) drops the " on line" part, and the word is cut to 80 characters.
    const std::string where = line > 0 ? " on line " + std::to_string(line) : std::string();
    return "The word '" + word.substr(0, 80) + "'" + where + " of file '" + (path ? path : "") + "' is not a number" +
           (numbersFollow ? ", and numbers follow it (only text may follow the last number)." : ".");
}

std::string LeftOverMessage(const char* path, long line, const std::string& word, const std::string& reason)
{
    const std::string where = line > 0 ? " on line " + std::to_string(line) : std::string();
    return "The number '" + word.substr(0, 80) + "'" + where + " of file '" + (path ? path : "") +
           "' is left over: " + reason + ".";
}

std::string DataNumberMessage(const char* path, long line, const std::string& text, bool outOfRange)
{
    const std::string where = line > 0 ? " on line " + std::to_string(line) : std::string();
    return "The number '" + text + "'" + where + " of file '" + (path ? path : "") + "' is " +
           (outOfRange ? "out of the range of doubles." : "not a finite number.");
}

}  // namespace zyr
