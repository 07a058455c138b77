// Numbers read from the text of a file, with their range checked.
//
// strtod turns a number too large for a double into an infinity and one too small into a
// subnormal value or 0, and says so only through errno: a file value written 1e400 would
// silently become infinite. The readers of run files refuse such a number instead; the readers
// of data files (tables, material data) also refuse the texts inf and nan, which no table
// means as a value.
#pragma once

#include <cstdio>
#include <string>

namespace zyr {

enum class NumberText {
    kOk,
    kNone,        // no number at the start of the text
    kOutOfRange,  // a number whose magnitude is beyond the largest double or, unless it is
                  // zero, below the smallest normal one (about 2.2e-308)
};

// strtod of text (leading white space skipped, the longest number taken): *end points behind
// the number (at text when there is none) and *value holds it when the result is kOk.
NumberText ReadNumberText(const char* text, const char** end, double* value);

// strtol of text in base 10 (leading white space skipped, the longest integer taken), as
// ReadNumberText: *end points behind the digits (at text when there are none) and *value holds
// the integer when the result is kOk; kOutOfRange for one beyond the range of int.
NumberText ReadIntegerText(const char* text, const char** end, int* value);

// Whether an int holds the value exactly: a whole number from -2147483648 to 2147483647 (not
// NaN, not infinite). An integer parameter takes no other value: truncating 3.7 to 3 or clamping
// 1e10 to the largest int would change what the user wrote without a word.
bool IsWholeInt(double value);
// The range that IsWholeInt accepts, as messages say it: "a whole number from -2147483648 to
// 2147483647".
extern const char* const kWholeIntRange;

// Whether the errno that strtod (or a "%le" conversion of fscanf) left, cleared before the
// read, says that the value read was out of range.
bool NumberOutOfRange(int errorNumber);

// A number of a data file: ReadNumberText, and a value that is not finite (the texts inf and
// nan) is refused as well. Returns false when the text holds no number at its start. A number
// refused stops the run (status 1, through FatalError) with DataNumberMessage for the file
// `path` and `line`.
bool ReadDataNumber(const char* text, const char** end, double* value, const char* path, long line);

// The same for a stream: one real read as fscanf's "%le" reads it (leading white space
// skipped), its line found from its position in the file.
bool ReadStreamReal(FILE* file, const char* path, double* value);

// The line (from 1) of the byte at `position` of a seekable file, the stream's position kept;
// 0 when the stream cannot be positioned.
long LineNumberAt(FILE* file, long position);

// "The number '<text>' on line <line> of file '<path>' is out of the range of doubles." (or
// "... is not a finite number." when outOfRange is false); without a line (0) it is left out.
std::string DataNumberMessage(const char* path, long line, const std::string& text, bool outOfRange);

}  // namespace zyr
