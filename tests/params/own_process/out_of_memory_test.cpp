// Running out of memory in the parameter readers and in the set-value report: the documented
// result or message, the open file closed. Allocations fail from a chosen size on
// (tests/support/failing_allocations.h); sanitizer builds keep their own allocator and skip.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "core/exit_trap.h"
#include "core/messages.h"
#include "params/global_params_files.h"
#include "params/initial_state.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::FailingAllocations;

// The descriptors open in this process.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A message sink that allocates nothing: the messages go into a fixed buffer.
char g_messages[4096];
size_t g_messageLength = 0;
int FixedSink(FILE*, const char* format, va_list args)
{
    const size_t room = sizeof g_messages - g_messageLength;
    const int n = vsnprintf(g_messages + g_messageLength, room, format, args);
    if (n > 0) g_messageLength += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
    return n;
}

// A text file whose third line is `length` characters long.
std::string WriteLongLineFile(const zyr::test::TempDir& dir, size_t length)
{
    const std::string path = dir.file("long.gp");
    std::ofstream out(path);
    out << "# integer parameters\nn Cells 8 1 16 8\n" << std::string(length, 'x') << "\n# real parameters\n";
    return path;
}

// The readers of a text file return -1 when a line does not fit in the memory left, and close
// the file.
TEST(OutOfMemory, TextReadersReturnMinusOneAndCloseTheFile)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    zyr::test::TempDir dir("zyr_oom");
    const std::string path = WriteLongLineFile(dir, 4u << 20);
    // Without a limit both read the file.
    {
        GPParameterList list{};
        ASSERT_EQ(GPTextReadFile(path.c_str(), &list), 0);
        EXPECT_EQ(list.count, 1u);
        GPParameterListFreeItems(&list);
        free(list.items);
        unsigned count = 0;
        char** names = nullptr;
        ASSERT_EQ(GPTextReadNames(path.c_str(), &count, &names), 0);
        EXPECT_EQ(count, 2u);
        for (unsigned i = 0; i < count; ++i) free(names[i]);
        free(names);
    }
    const int before = OpenDescriptors();
    int readFile = 0, readNames = 0;
    size_t failed = 0;
    unsigned count = 0;
    char** names = nullptr;
    GPParameterList list{};
    {
        FailingAllocations limit(1u << 20);
        readFile = GPTextReadFile(path.c_str(), &list);
        readNames = GPTextReadNames(path.c_str(), &count, &names);
        failed = FailingAllocations::Failed();
    }
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(readFile, -1);
    EXPECT_EQ(readNames, -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(OpenDescriptors(), before);
    GPParameterListFreeItems(&list);
    free(list.items);
    free(names);
}

// The set-value report whose work arrays cannot be allocated stops the run with the report's
// own allocation failure.
TEST(OutOfMemory, SetValueReportStopsWithItsAllocationFailure)
{
    if (!FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocator serves this build";
    zyr::test::CurrentSystem system(3, 4, 0);
    RegisterInitialState(nullptr, "A", &system->states[0], 0, "a state");
    AddSetValueRequest(nullptr, "A", 2.0, 0, "set a");
    struct multimapIntInt byStateRequest, byStateRegistered, byRequestRegistered;
    multimapIntIntInit(&byStateRequest);
    multimapIntIntInit(&byStateRegistered);
    multimapIntIntInit(&byRequestRegistered);
    multimapIntInt(&byStateRequest, 0, 0);
    multimapIntInt(&byStateRegistered, 0, 0);
    multimapIntInt(&byRequestRegistered, 0, 0);
    const double original[1] = {0.0};
    const ZYRMessageSink previous = GetMessageSink();
    SetMessageSink(FixedSink);
    g_messageLength = 0;
    g_messages[0] = '\0';
    int status = -1;
    bool returned = false;
    {
        FailingAllocations limit(0);
        try {
            ReportSetValueRequests(initregister(system.get()),
                                   &byStateRequest, &byStateRegistered, &byRequestRegistered, system->states,
                                   original, 1);
            returned = true;
        } catch (const zyr::runtime::SimulationExit& stop) {
            status = stop.status();
        }
    }
    SetMessageSink(previous);
    EXPECT_FALSE(returned);
    EXPECT_EQ(status, 1);
    EXPECT_STREQ(g_messages, "\n\nCould not allocate storage in Register\nTerminating program\n");
    multimapIntIntFree(&byStateRequest);
    multimapIntIntFree(&byStateRegistered);
    multimapIntIntFree(&byRequestRegistered);
}

}  // namespace
