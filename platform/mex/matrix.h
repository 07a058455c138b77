// The matrix calls a MEX file makes: arrays of class double (real) and char, the few
// creators the S-function host needs, and mxCalloc/mxFree.
//
// An mxArray is an M-by-N matrix stored column-major. Char arrays hold one byte per
// character. Complex arrays are not supported: every array is real.
#pragma once

#include <cstddef>

extern "C" {

typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef char mxChar;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX } mxComplexity;

typedef struct mxArray_tag mxArray;

// Creators. Every creator returns a new array owned by the caller (mxDestroyArray), or
// null when memory is exhausted or a requested class or complexity is not supported.
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateString(const char* text);
// A char matrix with one row per string, shorter rows padded with blanks.
mxArray* mxCreateCharMatrixFromStrings(mwSize m, const char** strings);
// Only mxDOUBLE_CLASS and mxUINT64_CLASS numeric matrices are supported.
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity);
void mxDestroyArray(mxArray* array);

// Queries.
mxClassID mxGetClassID(const mxArray* array);
mwSize mxGetM(const mxArray* array);
mwSize mxGetN(const mxArray* array);
mwSize mxGetNumberOfElements(const mxArray* array);
bool mxIsEmpty(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsComplex(const mxArray* array);

// Data. mxGetPr gives the real values of a double array (null for other classes);
// mxGetData the raw elements of a numeric array; mxGetScalar the first element as a double.
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
mxChar* mxGetChars(const mxArray* array);
double mxGetScalar(const mxArray* array);

// Copies the characters of a char array, column by column, into buffer and terminates
// them. Returns 0 on success; 1 when the array is not a char array or the buffer is too
// short (then as many characters as fit are copied and terminated).
int mxGetString(const mxArray* array, char* buffer, mwSize buflen);
// A new malloc'ed NUL-terminated copy of the characters (column-major), null for non-char.
char* mxArrayToString(const mxArray* array);

// Zero-filled memory; release it with mxFree.
void* mxCalloc(std::size_t n, std::size_t size);
void* mxMalloc(std::size_t size);
void mxFree(void* ptr);

}  // extern "C"
