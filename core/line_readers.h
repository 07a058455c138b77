// Line and number readers of the runtime's text input files. They work on an open stream and
// never open or close it. All of them treat line ends ('\n', '\r') and leading blanks alike.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {

// Next line of any length, with its line end, into a growing buffer (*buffer, *capacity bytes;
// null and 0 are a valid empty buffer). Null at end of file with nothing read, or when memory
// runs out (then the buffer is released: *buffer null, *capacity 0).
char* ReadWholeLine(FILE* stream, char** buffer, size_t* capacity);
// The fixed-buffer readers need a size of at least 2 (one character and the terminator); a
// smaller size gives null.
// Next data line: line end and leading blanks removed; blank lines are skipped, and empty lines
// too when skipEmpty is non-zero. Null at end of file.
char* ReadDataLine(FILE* stream, char** buffer, size_t* capacity, int skipEmpty);
char* ReadLine(char* buffer, int size, FILE* stream, int skipEmpty);
char* ReadNonBlankLine(char* buffer, int size, FILE* stream);
// As ReadNonBlankLine; adds every physical line read, skipped ones included, to *count.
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
