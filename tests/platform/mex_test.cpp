// The host's MEX and matrix calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mex/mex.h"
#include "platform/mex/mex_host.h"

namespace {

// Deleter that lets ArrayPtr release each array through mxDestroyArray when a test scope ends,
// including when an ASSERT returns early.
struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

TEST(Matrix, DoubleArrays)
{
    ArrayPtr m(mxCreateDoubleMatrix(2, 3, mxREAL));
    ASSERT_TRUE(m);
    EXPECT_EQ(mxGetClassID(m.get()), mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(m.get()), 2u);
    EXPECT_EQ(mxGetN(m.get()), 3u);
    EXPECT_EQ(mxGetNumberOfElements(m.get()), 6u);
    EXPECT_TRUE(mxIsNumeric(m.get()));
    EXPECT_FALSE(mxIsComplex(m.get()));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mxGetPr(m.get())[i], 0.0);
    // Complex storage is refused: the call returns null rather than an array, so there is nothing
    // to destroy.
    EXPECT_EQ(mxCreateDoubleMatrix(1, 1, mxCOMPLEX), nullptr);

    ArrayPtr s(mxCreateDoubleScalar(2.5));
    EXPECT_EQ(mxGetScalar(s.get()), 2.5);
    ArrayPtr empty(mxCreateDoubleMatrix(0, 0, mxREAL));
    EXPECT_TRUE(mxIsEmpty(empty.get()));
    // Even a 0-by-0 double matrix has a non-null data pointer, unlike the char array below.
    EXPECT_NE(mxGetPr(empty.get()), nullptr);
    // Sizes whose product overflows are refused, not wrapped.
    EXPECT_EQ(mxCreateDoubleMatrix(SIZE_MAX / 2, 4, mxREAL), nullptr);
}

TEST(Matrix, CharArraysAreCopiedColumnByColumn)
{
    const char* rows[] = {"ab", "cde"};
    // Rows of lengths 2 and 3 give a 2-by-3 matrix, so the width is the longest row.
    ArrayPtr m(mxCreateCharMatrixFromStrings(2, rows));
    ASSERT_TRUE(m);
    EXPECT_EQ(mxGetClassID(m.get()), mxCHAR_CLASS);
    EXPECT_FALSE(mxIsNumeric(m.get()));
    EXPECT_EQ(mxGetPr(m.get()), nullptr);
    EXPECT_EQ(mxGetM(m.get()), 2u);
    EXPECT_EQ(mxGetN(m.get()), 3u);
    char buffer[16];
    EXPECT_EQ(mxGetString(m.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "acbd e");  // column-major, the short row padded with a blank

    // A buffer too short gets what fits, terminated, and the call reports it.
    char small[4];
    // Returns 1 on truncation: four bytes hold three characters of the column-major text plus the
    // terminator.
    EXPECT_EQ(mxGetString(m.get(), small, sizeof small), 1);
    EXPECT_STREQ(small, "acb");

    ArrayPtr s(mxCreateString("hello"));
    EXPECT_EQ(mxGetM(s.get()), 1u);
    EXPECT_EQ(mxGetN(s.get()), 5u);
    // The caller owns the returned copy and releases it with std::free.
    char* copy = mxArrayToString(s.get());
    EXPECT_STREQ(copy, "hello");
    std::free(copy);
    ArrayPtr blank(mxCreateString(""));
    EXPECT_TRUE(mxIsEmpty(blank.get()));

    ArrayPtr d(mxCreateDoubleScalar(1.0));
    // On a non-char array mxGetString returns 1 and leaves an empty string in the buffer, and
    // mxArrayToString returns null.
    EXPECT_EQ(mxGetString(d.get(), buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(mxArrayToString(d.get()), nullptr);
}

TEST(Mex, ErrorsEvalStringNameAndLocks)
{
    // mexErrMsgTxt does not return but throws MexError, so the FAIL line runs only if it returns.
    try {
        mexErrMsgTxt("block failed");
        FAIL() << "mexErrMsgTxt returned";
    } catch (const zyr::mex::MexError& error) {
        EXPECT_STREQ(error.what(), "block failed");
    }
    try {
        // The id is not part of what(): only the printf-formatted message is.
        mexErrMsgIdAndTxt("zyr:test", "value %d out of range", 7);
        FAIL() << "mexErrMsgIdAndTxt returned";
    } catch (const zyr::mex::MexError& error) {
        EXPECT_STREQ(error.what(), "value 7 out of range");
    }

    EXPECT_EQ(mexEvalString("disp(1)"), 1);  // no handler: the command cannot run
    std::vector<std::string> seen;
    zyr::mex::SetEvalStringHandler([&seen](const char* command) {
        seen.emplace_back(command);
        return 0;
    });
    EXPECT_EQ(mexEvalString("set_param(gcb, 'InitFcn', 'clear x')"), 0);
    // The handler is cleared before the check so that later calls cannot write into this test's
    // local vector once it is gone.
    zyr::mex::SetEvalStringHandler(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"set_param(gcb, 'InitFcn', 'clear x')"});

    zyr::mex::SetFunctionName("Some_Block");
    EXPECT_STREQ(mexFunctionName(), "Some_Block");

    // Lock state persists between tests, so it is reset first. Locks are counted, and the file
    // stays locked until the count is back to zero.
    zyr::mex::ResetLocks();
    EXPECT_FALSE(mexIsLocked());
    mexLock();
    mexLock();
    EXPECT_TRUE(mexIsLocked());
    mexUnlock();
    EXPECT_TRUE(mexIsLocked());
    mexUnlock();
    mexUnlock();  // unlocking an unlocked file changes nothing
    EXPECT_FALSE(mexIsLocked());
    EXPECT_EQ(zyr::mex::LockCount(), 0);

    testing::internal::CaptureStdout();
    // The return value is the number of characters written: "n=42\n" is 5.
    EXPECT_EQ(mexPrintf("%s=%d\n", "n", 42), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=42\n");
}

}  // namespace
