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

// The shortest text of a value that reads back as it ("0.1", not "0.10000000000000001"; "1e+10",
// "nan", also for a NaN with its sign bit set), for a message that shows a value as the user gave it.
std::string ShortestNumberText(double value);

// A count as a message shows it: every digit while doubles hold each whole number (100000001
// beside 1e+08), three significant digits beyond, where the last digits are those of rounding.
std::string CountNumberText(double count);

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

// A data file's numbers are words: the characters between white space. A word is a number
// only when the whole of it is one ("3,7078", "3.7078abc", "2,7e3" and one that holds a NUL
// byte are none).
bool IsNumberWord(const std::string& word);

// The first word of text (leading blanks skipped) when the whole of it is a number, refused as
// ReadDataNumber refuses one; false, with nothing read, when the first word is no number.
bool ReadDataWord(const char* text, double* value, const char* path, long line);

// The next word of a stream (leading white space skipped) into *word and the position of its
// first character into *start (-1 when the stream cannot tell); false at the end of the stream.
bool ReadStreamWord(FILE* file, std::string* word, long* start);

// The same as ReadDataNumber for a stream: the next word, when the whole of it is a number; its
// line is found from its position in the file. When the word is no number the result is false
// and the stream stands again before that word, for the caller to name it or to look past it.
// With invalidDataFirst, a refused number's message follows the line "Invalid data in file %s."
// of the bounded data readers. A word that holds a NUL byte stops the run with NulLineMessage
// (core/line_readers.h).
bool ReadStreamReal(FILE* file, const char* path, double* value, bool invalidDataFirst = false);

// The next word of a stream when the whole of it is an integer within the range of int; false
// otherwise, the stream then standing before that word again.
bool ReadStreamInteger(FILE* file, int* value);

// Where the reading of a body stopped: the word before which a stream stands (empty at the end
// of the stream) and its line (0 when the stream cannot be positioned); the stream stays before
// the word.
struct StopWord {
    std::string word;
    long line = 0;
};
StopWord StopWordAt(FILE* file);

// For a stream that stands before a word that is no number: NotNumberMessage for that word and
// its line (without "numbers follow it"), or NulLineMessage when the word holds a NUL byte;
// empty at the end of the stream or before a number.
std::string StopWordProblem(FILE* file, const char* path);

// The first word of text that is a number, before a word that begins with '#' (a comment to the
// end of the line); empty when there is none.
std::string FirstNumberWord(const char* text);

// Whether a number follows the word at which the reading of a body stopped: `rest` is the text
// of that word's line from the word on, `file` stands at the start of the next line and is read
// to its end. A word that begins with '#' makes the rest of its line a comment, whose words count
// as none.
// A line of the file that holds a NUL byte stops the run, naming `path` and the line.
bool NumberFollows(const char* rest, FILE* file, const char* path = nullptr);
// The same for a stream that stands before the word where the reading stopped.
bool NumberFollowsInStream(FILE* file, const char* path = nullptr);

// "The word '<word>' on line <line> of file '<path>' is not a number." or, when numbersFollow,
// "... is not a number, and numbers follow it (only text may follow the last number)." (the
// line left out when it is 0, the word cut at 80 characters).
std::string NotNumberMessage(const char* path, long line, const std::string& word, bool numbersFollow);

// "The number '<word>' on line <line> of file '<path>' is left over: <reason>." for a number that
// a file holds beyond what its counts declare (the line left out when it is 0, the word cut at 80
// characters).
std::string LeftOverMessage(const char* path, long line, const std::string& word, const std::string& reason);

// The line (from 1) of the byte at `position` of a seekable file, the stream's position kept;
// 0 when the stream cannot be positioned.
long LineNumberAt(FILE* file, long position);

// "The number '<text>' on line <line> of file '<path>' is out of the range of doubles." (or
// "... is not a finite number." when outOfRange is false); without a line (0) it is left out.
std::string DataNumberMessage(const char* path, long line, const std::string& text, bool outOfRange);

}  // namespace zyr
