/*
 * Tests the C-style array helpers: zero-filled allocation, in-place growth, zeroing and copying a
 * run of elements, and heap copies of vectors, strings and string lists. Each test checks the
 * normal result first, then the edge inputs: zero, negative and oversized counts, and null
 * pointers. Depending on the helper, these give null, false or no change at all. Results are
 * released through MallocPtr, FreeAndNull or std::free.
 */
#include "core/c_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zyr::runtime;

// For an 8-byte double this count times the element size exceeds SIZE_MAX, so the helpers must
// catch the overflow instead of wrapping to a small size.
constexpr std::size_t kTooMany = std::numeric_limits<std::size_t>::max() / 4;  // more bytes than an object holds

TEST(CArraysTest, AllocationGivesZeroedElementsOrNull)
{
    MallocPtr<double[]> values(AllocateZeroed<double>(5));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], 0.0);

    // Nothing to allocate, or more bytes than an object can hold: null.
    EXPECT_EQ(AllocateZeroed<int>(0), nullptr);
    // A negative signed count gives null rather than turning into a huge size.
    EXPECT_EQ(AllocateZeroed<int>(-3), nullptr);
    // An unsigned zero count is also accepted and also gives null.
    EXPECT_EQ(AllocateZeroed<std::uint32_t>(0u), nullptr);
    EXPECT_EQ(AllocateZeroed<double>(kTooMany), nullptr);
    // The pointer-and-count form of MallocCopy refuses the same oversized count.
    EXPECT_EQ(MallocCopy(values.get(), kTooMany), nullptr);
}

TEST(CArraysTest, GrowKeepsTheElementsAndLeavesTheArrayOnFailure)
{
    int* array = AllocateZeroed<int>(2);
    ASSERT_NE(array, nullptr);
    array[0] = 7;
    array[1] = 8;
    // GrowArray takes the pointer by reference and replaces it on success; writing element 999
    // checks that all 1000 slots are usable.
    ASSERT_TRUE(GrowArray(array, 1000));
    array[999] = 9;
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[1], 8);

    int* before = array;
    // Every failed growth, whether oversized, zero or negative, returns false and leaves both the
    // pointer and its contents as they were, so the caller still owns the old array.
    EXPECT_FALSE(GrowArray(array, kTooMany));
    EXPECT_FALSE(GrowArray(array, 0));
    EXPECT_FALSE(GrowArray(array, -1));
    EXPECT_EQ(array, before);
    EXPECT_EQ(array[999], 9);

    // FreeAndNull releases the array and nulls the pointer, which lets the next GrowArray start
    // from nothing.
    FreeAndNull(array);
    EXPECT_EQ(array, nullptr);
    ASSERT_TRUE(GrowArray(array, 3));  // a null array grows like a fresh allocation
    FreeAndNull(array);
}

TEST(CArraysTest, ZeroAndCopyTouchOnlyTheGivenElements)
{
    double a[4] = {1, 2, 3, 4};
    double b[4] = {5, 6, 7, 8};
    // The destination comes first: a[0] and a[1] take 5 and 6 from b.
    CopyElements(a, b, 2);
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{5, 6, 3, 4}));
    ZeroElements(a + 1, 2);
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{5, 0, 0, 4}));

    // Null arrays and counts of zero or less change nothing.
    CopyElements(a, b, 0);
    CopyElements(a, b, -2);
    // The casts give the template a pointer type to deduce from, which a bare nullptr cannot do.
    CopyElements(a, static_cast<const double*>(nullptr), 4);
    CopyElements(static_cast<double*>(nullptr), b, 4);
    ZeroElements(a, -1);
    ZeroElements(static_cast<double*>(nullptr), 4);
    EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{5, 0, 0, 4}));
}

TEST(CArraysTest, MallocCopiesOfVectorsStringsAndStringLists)
{
    const std::vector<int> ints = {3, -1, 4};
    MallocPtr<int[]> copy(MallocCopy(ints));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<int>(copy.get(), copy.get() + 3), ints);
    EXPECT_EQ(MallocCopy(std::vector<int>()), nullptr);

    // The embedded NUL is copied with the other bytes and a terminator is added, so the copy goes
    // by the string's size rather than by strlen.
    MallocPtr<char[]> text(MallocString(std::string("a\0b", 3)));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get(), 4), std::string("a\0b\0", 4));
    // Unlike an empty vector, which gives null, an empty string gives a one-byte buffer holding
    // the terminator.
    MallocPtr<char[]> empty(MallocString(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');

    // More slots than names: the rest are null (a null-terminated list); fewer: the first ones.
    const std::vector<std::string> names = {"x", "yy"};
    const struct {
        std::size_t entries;
        std::vector<const char*> expected;
    } cases[] = {{3, {"x", "yy", nullptr}}, {2, {"x", "yy"}}, {1, {"x"}}};
    for (const auto& c : cases) {
        char** list = MallocStringList(names, c.entries);
        ASSERT_NE(list, nullptr) << c.entries;
        for (std::size_t i = 0; i < c.entries; ++i) {
            if (c.expected[i])
                EXPECT_STREQ(list[i], c.expected[i]) << c.entries << " " << i;
            else
                EXPECT_EQ(list[i], nullptr) << c.entries << " " << i;
            // Each name is a separate allocation freed on its own, and freeing a null slot does
            // nothing.
            std::free(list[i]);
        }
        std::free(list);
    }
    // Zero slots give null even when names exist.
    EXPECT_EQ(MallocStringList(names, 0), nullptr);
    EXPECT_EQ(MallocStringList({}, 0), nullptr);
}

}  // namespace
