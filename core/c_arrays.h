// C arrays handed across the C interface: zeroed allocation, zero-fill, growth to a capacity,
// element copies, release, and malloc'd copies of vectors, ranges, strings and string lists.
//
// Memory from these helpers is malloc'd (malloc, calloc or realloc), so that C callers may free()
// it; MallocPtr owns such memory until it is handed over, and frees it on every other way out
// (a fatal stop included). Counts are element counts: a count of zero or less allocates nothing
// and gives null (or false), and a count whose byte size exceeds the largest object (PTRDIFF_MAX
// bytes) fails as an allocation does. None of these helpers stops the run: each caller decides what a failure means.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zyr::runtime {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Owns malloc'd memory (T or T[]) until release() hands it to its owner.
template <class T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

// The byte size of n elements of T; false when n <= 0 or the size exceeds the largest object.
template <class T, std::integral N>
bool ArrayBytes(N n, std::size_t* bytes)
{
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (!(n > 0)) return false;
    if (static_cast<std::make_unsigned_t<N>>(n) > kLargest / sizeof(T)) return false;
    *bytes = static_cast<std::size_t>(n) * sizeof(T);
    return true;
}

// n zeroed elements; null when n <= 0 or the allocation fails.
template <class T, std::integral N>
T* AllocateZeroed(N n)
{
    std::size_t bytes = 0;
    if (!ArrayBytes<T>(n, &bytes)) return nullptr;
    return static_cast<T*>(std::calloc(static_cast<std::size_t>(n), sizeof(T)));
}

// Sets the first n elements of p to zero bytes; nothing for a null p or n <= 0.
template <class T, std::integral N>
void ZeroElements(T* p, N n)
{
    std::size_t bytes = 0;
    if (p && ArrayBytes<T>(n, &bytes)) std::memset(static_cast<void*>(p), 0, bytes);
}

// Reallocates array to room for `capacity` elements (the new ones unset). False when capacity
// <= 0, its byte size is too large or realloc fails: the array is then unchanged.
template <class T, std::integral N>
bool GrowArray(T*& array, N capacity)
{
    std::size_t bytes = 0;
    if (!ArrayBytes<T>(capacity, &bytes)) return false;
    void* p = std::realloc(static_cast<void*>(array), bytes);
    if (!p) return false;
    array = static_cast<T*>(p);
    return true;
}

// Copies n elements from `from` to `to`; nothing when either is null or n <= 0.
template <class T, std::integral N>
void CopyElements(T* to, const T* from, N n)
{
    std::size_t bytes = 0;
    if (to && from && ArrayBytes<T>(n, &bytes)) std::memcpy(static_cast<void*>(to), from, bytes);
}

template <class T>
void FreeAndNull(T*& p) noexcept
{
    std::free(p);
    p = nullptr;
}

// A malloc'd copy of the n elements at data; null when n <= 0 or the allocation fails.
template <class T, std::integral N>
T* MallocCopy(const T* data, N n)
{
    static_assert(std::is_trivially_copyable_v<T>, "a malloc'd copy is a copy of bytes");
    std::size_t bytes = 0;
    if (!ArrayBytes<T>(n, &bytes)) return nullptr;
    T* p = static_cast<T*>(std::malloc(bytes));
    if (p) std::memcpy(static_cast<void*>(p), data, bytes);
    return p;
}

// A malloc'd copy of the elements of v; null when v is empty or the allocation fails.
template <class T>
T* MallocCopy(const std::vector<T>& v)
{
    return MallocCopy(v.data(), v.size());
}

// A malloc'd NUL-terminated copy of text; null when the allocation fails.
inline char* MallocString(std::string_view text)
{
    if (text.size() == std::numeric_limits<std::size_t>::max()) return nullptr;
    auto* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) return nullptr;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// A zeroed list of `entries` slots whose first slots hold malloc'd copies of the strings of list
// (as many as fit), null slots after them; free each slot and the list. Null when entries is 0
// or an allocation fails, and then nothing stays allocated.
inline char** MallocStringList(const std::vector<std::string>& list, std::size_t entries)
{
    char** out = AllocateZeroed<char*>(entries);
    if (!out) return nullptr;
    for (std::size_t i = 0; i < list.size() && i < entries; ++i) {
        out[i] = MallocString(list[i]);
        if (!out[i]) {
            for (std::size_t j = 0; j < i; ++j) std::free(out[j]);
            std::free(out);
            return nullptr;
        }
    }
    return out;
}

}  // namespace zyr::runtime
