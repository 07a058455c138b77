// The kernel's string routines: copying with ownership, searching, editing in place,
// replacing, splitting, path pieces and MATLAB quoting. Strings are NUL-terminated; positions
// are 0-based, -1 when not found. A routine that returns or stores a new string allocates it
// with malloc and the caller frees it.
#pragma once

#include <cstddef>

extern "C" {

// Both: 1 on success (null source: *destination null); 0 with a message for a null destination or no memory.
int CopyString(char** destination, const char* source);
int CopyStringTo(char** destination, const char* source);
char* CopyStringInto(char* buffer, const char* source);
char* getCopyOfString(const char* source);
void ResetNewString(char** destination, const char* source);
char* AppendString(char** string, const char* suffix);
int CompareStrings(const char* a, const char* b);
int FindStringInList(const char* string, char* const* list, int count);
void FreeStringList(char** list, int count);
char** DuplicateStringList(char*** destination, char* const* list, int count);

int FindSubstring(const char* string, const char* pattern);
int FindLastSubstring(const char* string, const char* pattern);
// 1 with *position at the match, else 0 (*position the string's length when not found).
int LocateSubstring(const char* string, const char* pattern, int* position);
int FindSubstringNoCase(const char* string, const char* pattern);

void RemoveLeadingChars(char* string, int n);
void TrimLeadingSpaces(char* string);
void TrimTrailingSpaces(char* string);
void RemoveSpaces(char* string);
void CollapseBlanks(char* string);
char* TrimWhitespace(char* string);
void StripLineEnd(char* string);
int ReplaceChar(char* string, char oldChar, char newChar);
void LowercaseString(char* string);
int LowercaseCopy(char* buffer, const char* string);
char* CopySubstring(char* buffer, const char* string, int a, int b);
void SkipFirstWord(char* string);
int CountLeadingBlanks(const char* string);

// 1 when the strlen(oldText) characters at the position were replaced by newText (*string
// becomes a new string), whatever they were; 0 for a negative position or a span that ends past
// the string.
int ReplaceAtPosition(char** string, const char* oldText, const char* newText, int position);
// These two: 1 when replaced (*string becomes a new string), 0 when oldText is not there.
int ReplaceFirst(char** string, const char* oldText, const char* newText);
int ReplaceFirstNoCase(char** string, const char* oldText, const char* newText);
void ReplaceRange(char* buffer, int a, int b, const char* text);
char* InsertChar(const char* string, char c, int position);
char* InsertParentheses(const char* string, int a, int b);

char** SplitString(const char* string, const char* separators, int* count);
int AllSameNumber(char* const* list, int n);

char* PathBaseName(const char* path, char* buffer);
char* PathDirName(const char* path, char* buffer);
// The length of the removed extension (without its dot), -1 when there is none.
int StripExtension(char* string);
// In place: "//" and "/./" become "/", each "/.." takes the component before it along, a last
// "/." and a trailing '/' go. A path that starts with "/.." cannot climb further: the operation
// ends there and leaves the rest as it is.
void NormalizePath(char* path);
// 1 for a path that starts with '/' or with two backslashes, or whose second character is ':'.
int IsAbsolutePath(const char* path);
// A new string: the path itself when it is absolute or the current system's input directory is
// "." (or there is none), else input directory "/" path; then written the Windows way, every
// '/' a '\\'. A name to hand to a Windows program, not one to open here.
char* MakeAbsoluteWindowsPath(const char* path);
// 1 when expanded in place, 0 when the buffer is left as it was.
int ExpandLeadingEnvVar(char* buffer, size_t bufferSize);
// A new string: the circuit-name markers replaced, then a leading environment reference
// expanded; a copy of the path when neither applies (null for a null path).
char* ResolvePath(const char* path);

char* QuoteForMatlab(const char* text);

}  // extern "C"
