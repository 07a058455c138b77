// A program of its own: it replaces the global operator new, so that an allocation above a size
// fails while a test arms it. The scanner's working copy of a long expression text then fails,
// and the run stops through the documented allocation failure instead of letting the exception
// escape.
#include <gtest/gtest.h>

#include <string>

#include "core/exit_trap.h"
#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/expression_tree.h"
#include "tests/support/capture_sink.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::FailingAllocations;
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
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocation functions cannot be replaced";
    CurrentSystem system;
    const std::string text = LongText();
    std::string x = "x";
    char* names[] = {x.data()};
    ScopedCapture capture;
    {
        FailingAllocations armed(1u << 20);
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
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocation functions cannot be replaced";
    CurrentSystem system;
    const std::string text = LongText();
    std::string x = "x";
    char* names[] = {x.data()};
    ScopedCapture capture;
    {
        FailingAllocations armed(1u << 20);
        EXPECT_THROW(expinit(text.c_str(), 1, names), zyr::runtime::SimulationExit);
    }
    EXPECT_EQ(capture.all(stderr), kStop);
    EXPECT_EQ(GetBinaryTreeList()->count, 0);
}

}  // namespace
