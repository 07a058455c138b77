// Allocations that fail on request, for the tests of what the runtime does when memory runs out.
// Including this header replaces the global operator new and delete of the program, so it
// belongs in a program of its own (a test below tests/<folder>/own_process/), included once.
// Sanitizer builds keep their own allocator, which replaces operator new itself; there
// FailingAllocations::Available() is false and the tests skip.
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
    static constexpr bool Available()
    {
#ifdef ZYR_SANITIZER_ALLOCATOR
        return false;
#else
        return true;
#endif
    }

private:
    static constexpr size_t kNever = static_cast<size_t>(-1);
};

}  // namespace zyr::test

#ifndef ZYR_SANITIZER_ALLOCATOR
void* operator new(size_t size)
{
    if (size >= zyr::test::FailingAllocations::Threshold()) {
        ++zyr::test::FailingAllocations::Failed();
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
