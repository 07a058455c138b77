// Line and number readers of the runtime's text input files. They work on an open stream and
// never open or close it. All of them treat line ends ('\n', '\r') and leading blanks alike.
//
// The files a user writes hold text, and a NUL byte is no text: C strings would cut a line at it
// (dropping what follows, or a whole row when it stands first) or, in place of a line end, merge
// two lines into one. A line that holds a NUL byte is therefore refused, never cut or merged:
// the line readers below stop the run with NulLineMessage (status 1), and the readers of user
// files that answer with result codes refuse it with the same message.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {

// Next line of any length, with its line end, into a growing buffer (*buffer, *capacity bytes;
// null and 0 are a valid empty buffer). Null at end of file with nothing read, or when memory
// runs out (then the buffer is released: *buffer null, *capacity 0). A line that holds a NUL
// byte stops the run, naming the line (its number found from the stream's position).
char* ReadWholeLine(FILE* stream, char** buffer, size_t* capacity);
// The same for a file of known name: counts the line in *line (when not null) and names the
// file and that line when the line holds a NUL byte.
char* ReadFileLine(FILE* stream, char** buffer, size_t* capacity, const char* path, long* line);
// The fixed-buffer readers need a size of at least 2 (one character and the terminator); a
// smaller size gives null. A line longer than size - 1 characters comes back in pieces of at
// most size - 1 characters; a line end that follows a full piece ends that piece's line (it is
// no empty line of its own).
// Next data line: line end and leading blanks removed; blank lines are skipped, and empty lines
// (a line end alone, "\n" or "\r\n") too when skipEmpty is non-zero. Null at end of file.
char* ReadDataLine(FILE* stream, char** buffer, size_t* capacity, int skipEmpty);
char* ReadLine(char* buffer, int size, FILE* stream, int skipEmpty);
char* ReadNonBlankLine(char* buffer, int size, FILE* stream);
// As ReadNonBlankLine; adds every physical line read, skipped ones included, to *count (a line
// that comes in pieces counts once, with its last piece).
char* ReadNonBlankLineCounted(char* buffer, int size, int* count, FILE* stream);
// One line with its line end removed; an empty line becomes a single blank.
char* ReadRawLine(char* buffer, int size, FILE* stream);
// Reads n data lines into lines[0..n-1] (freeing what was there); stops the run with the
// message when the stream ends first.
void ReadLinesOrFail(FILE* stream, char** lines, int n, const char* message);
// The number of integers read: n on success, fewer at end of file or at a bad number.
int ReadIntegers(FILE* stream, int n, int* values);
// n reals then m integers; 1 when all were read. At the first failure: stops the run with the
// message, or returns 0 when the message is null.
int ReadRealsAndInts(FILE* stream, double* reals, int n, int* integers, int m, const char* message);
// Writes the line and a newline to the stream; then, when restart is not null, copies restart
// into the line (the line's buffer must hold it).
void FlushLineBuffer(char* line, FILE* stream, const char* restart);
// Appends text to the line (the line's buffer must hold it) and flushes the line when it is
// then longer than width characters.
void AppendToLineBuffer(char* line, const char* text, FILE* stream, const char* restart, int width);

}  // extern "C"

#include <string>

namespace zyr {

// "Line <line> of file '<path>' holds a NUL byte (character code 0), which no line of a text
// file may hold." ("A line of file ..." without a line number (0), "... of a file ..." without a
// path).
std::string NulLineMessage(const char* path, long line);
// Stops the run (status 1, through FatalError) with NulLineMessage.
[[noreturn]] void RefuseNulLine(const char* path, long line);
// Whether the length bytes at text hold a NUL byte.
bool HoldsNul(const char* text, size_t length);
// ReadWholeLine without the refusal: *length receives the number of bytes read (line end and
// NUL bytes included; 0 with a null result), so that a caller that answers with a result code
// can refuse a line that holds a NUL byte (HoldsNul) itself.
char* ReadWholeLineBytes(FILE* stream, char** buffer, size_t* capacity, size_t* length);

}  // namespace zyr
