// A program of its own: it replaces the global operator new, so that an allocation above a size
// fails while a test arms it. The scanner's working copy of a long expression text then fails,
// and the run stops through the documented allocation failure instead of letting the exception
// escape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/exit_trap.h"
#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/expression_tree.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Allocations of at least this many bytes fail while it is not 0.
std::size_t g_failFrom = 0;

void* Allocate(std::size_t size)
{
    if (g_failFrom != 0 && size >= g_failFrom) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Arms the failure for the lifetime of the object.
class FailLargeAllocations {
public:
    explicit FailLargeAllocations(std::size_t from) { g_failFrom = from; }
    ~FailLargeAllocations() { g_failFrom = 0; }
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

const char kStop[] = "\n\nCould not allocate storage in BuildTree\nTerminating program\n";

// A sum of a million terms, far above the armed size once copied.
std::string LongText()
{
    std::string text = "x";
    while (text.size() < (1u << 21)) text += "+x";
    return text;
}

TEST(ExpressionParserMemory, TheScannersCopyStopsTheRunWhenMemoryRunsOut)
{
    CurrentSystem system;
    const std::string text = LongText();
    std::string x = "x";
    char* names[] = {x.data()};
    ScopedCapture capture;
    {
        FailLargeAllocations armed(1u << 20);
        EXPECT_THROW(BuildTree(0, text.c_str(), 1, names), zyr::runtime::SimulationExit);
    }
    EXPECT_EQ(capture.all(stderr), kStop);
    // Disarmed, the scanner works again.
    BinaryTree* tree = BuildTree(0, "x+1", 1, names);
    EXPECT_NE(tree, nullptr);
    FreeBinaryTree(tree);
}

TEST(ExpressionParserMemory, RegistrationStopsTheRunWhenItsCopyFails)
{
    CurrentSystem system;
    const std::string text = LongText();
    std::string x = "x";
    char* names[] = {x.data()};
    ScopedCapture capture;
    {
        FailLargeAllocations armed(1u << 20);
        EXPECT_THROW(expinit(text.c_str(), 1, names), zyr::runtime::SimulationExit);
    }
    EXPECT_EQ(capture.all(stderr), kStop);
    EXPECT_EQ(GetBinaryTreeList()->count, 0);
}

}  // namespace
