// Arrays of the host's matrix interface.
#include "platform/mex/matrix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Array record with m rows and n columns; element (i, j) sits at data[i + m * j] in column order,
// as mxCreateCharMatrixFromStrings writes it.
struct mxArray_tag {
    mxClassID classid = mxUNKNOWN_CLASS;
    mwSize m = 0;
    mwSize n = 0;
    void* data = nullptr;  // m*n elements of the class, malloc'ed
};

namespace {

// Byte size of one element for the three classes this file can allocate; 0 marks any other class,
// and Create refuses it.
std::size_t ElementSize(mxClassID classid)
{
    switch (classid) {
    case mxDOUBLE_CLASS: return sizeof(double);
    case mxUINT64_CLASS: return sizeof(std::uint64_t);
    case mxCHAR_CLASS: return sizeof(mxChar);
    default: return 0;
    }
}

mxArray* Create(mxClassID classid, mwSize m, mwSize n)
{
    const std::size_t size = ElementSize(classid);
    if (size == 0) return nullptr;
    // Both products are checked before they are formed: with n = 2 and m above SIZE_MAX / 2, m * n
    // would wrap, so the array is refused and null is returned.
    if (n != 0 && m > SIZE_MAX / n) return nullptr;
    const std::size_t count = m * n;
    if (count != 0 && count > SIZE_MAX / size) return nullptr;
    auto* array = new (std::nothrow) mxArray_tag;
    if (array == nullptr) return nullptr;
    array->classid = classid;
    array->m = m;
    array->n = n;
    // One extra element keeps the pointer valid (and distinct) for empty arrays.
    array->data = std::calloc(count + 1, size);
    if (array->data == nullptr) {
        delete array;
        return nullptr;
    }
    return array;
}

}  // namespace

extern "C" {

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity)
{
    if (complexity != mxREAL) return nullptr;
    return Create(mxDOUBLE_CLASS, m, n);
}

mxArray* mxCreateDoubleScalar(double value)
{
    mxArray* array = Create(mxDOUBLE_CLASS, 1, 1);
    if (array != nullptr) static_cast<double*>(array->data)[0] = value;
    return array;
}

mxArray* mxCreateString(const char* text)
{
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    // An empty or null text gives a 0-by-0 char array; any other text gives a 1-by-length row
    // whose bytes are copied without a terminator.
    mxArray* array = Create(mxCHAR_CLASS, length == 0 ? 0 : 1, length);
    if (array != nullptr && length != 0) std::memcpy(array->data, text, length);
    return array;
}

// Each string becomes one row, padded with blanks to the longest; null entries count as empty. For
// "ab" and "c" the data reads 'a', 'c', 'b', ' '.
mxArray* mxCreateCharMatrixFromStrings(mwSize m, const char** strings)
{
    std::size_t n = 0;
    for (mwSize i = 0; i < m; ++i) {
        const std::size_t length = strings[i] == nullptr ? 0 : std::strlen(strings[i]);
        if (length > n) n = length;
    }
    mxArray* array = Create(mxCHAR_CLASS, m, n);
    if (array == nullptr) return nullptr;
    auto* chars = static_cast<mxChar*>(array->data);
    for (mwSize i = 0; i < m; ++i) {
        const std::size_t length = strings[i] == nullptr ? 0 : std::strlen(strings[i]);
        for (std::size_t j = 0; j < n; ++j) chars[i + m * j] = j < length ? strings[i][j] : ' ';
    }
    return array;
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity)
{
    if (complexity != mxREAL) return nullptr;
    // Only the two numeric classes that ElementSize can size are accepted here.
    if (classid != mxDOUBLE_CLASS && classid != mxUINT64_CLASS) return nullptr;
    return Create(classid, m, n);
}

void mxDestroyArray(mxArray* array)
{
    if (array == nullptr) return;
    std::free(array->data);
    delete array;
}

mxClassID mxGetClassID(const mxArray* array) { return array == nullptr ? mxUNKNOWN_CLASS : array->classid; }
mwSize mxGetM(const mxArray* array) { return array == nullptr ? 0 : array->m; }
mwSize mxGetN(const mxArray* array) { return array == nullptr ? 0 : array->n; }
mwSize mxGetNumberOfElements(const mxArray* array) { return array == nullptr ? 0 : array->m * array->n; }
bool mxIsEmpty(const mxArray* array) { return mxGetNumberOfElements(array) == 0; }
bool mxIsChar(const mxArray* array) { return mxGetClassID(array) == mxCHAR_CLASS; }
bool mxIsDouble(const mxArray* array) { return mxGetClassID(array) == mxDOUBLE_CLASS; }

bool mxIsNumeric(const mxArray* array)
{
    const mxClassID id = mxGetClassID(array);
    // Every class ID that lies between mxDOUBLE_CLASS and mxUINT64_CLASS in the enum counts as
    // numeric.
    return id >= mxDOUBLE_CLASS && id <= mxUINT64_CLASS;
}

// No creator here makes anything but mxREAL, so no array is complex.
bool mxIsComplex(const mxArray*) { return false; }

double* mxGetPr(const mxArray* array) { return mxIsDouble(array) ? static_cast<double*>(array->data) : nullptr; }

void* mxGetData(const mxArray* array) { return array == nullptr ? nullptr : array->data; }

mxChar* mxGetChars(const mxArray* array) { return mxIsChar(array) ? static_cast<mxChar*>(array->data) : nullptr; }

// Returns the first element as a double, and 0.0 for a null or empty array.
double mxGetScalar(const mxArray* array)
{
    if (mxIsEmpty(array)) return 0.0;
    switch (array->classid) {
    case mxDOUBLE_CLASS: return static_cast<double*>(array->data)[0];
    case mxUINT64_CLASS: return static_cast<double>(static_cast<std::uint64_t*>(array->data)[0]);
    case mxCHAR_CLASS: return static_cast<unsigned char>(static_cast<mxChar*>(array->data)[0]);
    default: return 0.0;
    }
}

// Copies at most buflen - 1 elements and always ends the buffer with NUL. With 5 characters and
// buflen 4, three are copied and 1 is returned. With 3 characters and buflen 4, all are copied and
// 0 is returned.
int mxGetString(const mxArray* array, char* buffer, mwSize buflen)
{
    if (buffer == nullptr || buflen == 0) return 1;
    if (!mxIsChar(array)) {
        buffer[0] = '\0';
        return 1;
    }
    const std::size_t count = mxGetNumberOfElements(array);
    const std::size_t copied = count < buflen ? count : buflen - 1;
    std::memcpy(buffer, array->data, copied);
    buffer[copied] = '\0';
    return copied == count ? 0 : 1;
}

// The text is malloc'ed, so the caller releases it with free or mxFree.
char* mxArrayToString(const mxArray* array)
{
    if (!mxIsChar(array)) return nullptr;
    const std::size_t count = mxGetNumberOfElements(array);
    auto* text = static_cast<char*>(std::malloc(count + 1));
    if (text == nullptr) return nullptr;
    std::memcpy(text, array->data, count);
    text[count] = '\0';
    return text;
}

// These pass straight to the C allocator, so mxFree also releases the text from mxArrayToString.
void* mxCalloc(std::size_t n, std::size_t size) { return std::calloc(n, size); }
void* mxMalloc(std::size_t size) { return std::malloc(size); }
void mxFree(void* ptr) { std::free(ptr); }

}  // extern "C"
