// Allocations that fail on request, for the tests of what the runtime does when memory runs out.
// Including this header replaces the global operator new and delete of the program, so it
// belongs in a program of its own (a test below tests/<folder>/own_process/), included once.
// The sanitizers bring allocation functions of their own: clang's cannot be defined beside
// these, and GCC's, replaced, report every block that passes between the two (a new of the
// library's against a delete of ours) as a mismatch. There FailingAllocations::Available() is
// false and the tests skip; the optimised build runs them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZYR_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYR_SANITIZER_ALLOCATOR 1
#endif

namespace zyr::test {

// While an object lives, every operator new of `from` bytes or more fails with std::bad_alloc.
class FailingAllocations {
public:
    explicit FailingAllocations(size_t from)
    {
        Failed() = 0;
        Threshold() = from;
    }
    ~FailingAllocations() { Threshold() = kNever; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations have failed since the object was made.
    static size_t& Failed()
    {
        static size_t failed = 0;
        return failed;
    }
    static size_t& Threshold()
    {
        static size_t threshold = kNever;
        return threshold;
    }
    // The size of the next allocation that fails, once (0: none), set by FailNextOfSize.
    static size_t& NextSize()
    {
        static size_t size = 0;
        return size;
    }
    // The next operator new of exactly `size` bytes fails; NextSize() is 0 again once it has.
    static void FailNextOfSize(size_t size) { NextSize() = size; }
    static constexpr bool Available()
    {
#ifdef ZYR_SANITIZER_ALLOCATOR
        return false;
#else
        return true;
#endif
    }

    static constexpr size_t kNever = static_cast<size_t>(-1);
};

}  // namespace zyr::test

#ifndef ZYR_SANITIZER_ALLOCATOR
// The replacement pairs allocate with malloc and release with free; the compiler's check for a
// mismatched pair cannot see that both replace the defaults.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size)
{
    using zyr::test::FailingAllocations;
    if (size >= FailingAllocations::Threshold() || (size != 0 && size == FailingAllocations::NextSize())) {
        if (size == FailingAllocations::NextSize()) FailingAllocations::NextSize() = 0;
        ++FailingAllocations::Failed();
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
