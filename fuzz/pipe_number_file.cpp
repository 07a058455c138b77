// Fuzzes the slave's reading of the pipe-number file: any text gives the two numbers that
// "%d\n%d\n" reads from it, or a stop with its message.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "core/exit_trap.h"
#include "core/messages.h"
#include "run/slaves.h"

namespace {

int Quiet(FILE*, const char*, va_list) { return 0; }

// The process's working directory, returned to after each input: the fuzzer writes the input
// that finds a fault there.
int g_startDirectory = -1;

bool Prepare()
{
    g_startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_startDirectory < 0) return false;
    SetMessageSink(Quiet);
    return true;
}

// The file is read from the current directory: the process's private folder while it is read.
struct InScratchDir {
    InScratchDir()
    {
        if (chdir(zyr::fuzz::ScratchDir().c_str()) != 0) abort();
    }
    ~InScratchDir()
    {
        unlink("ZYRfileind");
        if (fchdir(g_startDirectory) != 0) abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Prepare();
    if (!ready) abort();
    const InScratchDir inScratch;
    const int fd = open("ZYRfileind", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
    close(fd);
    int fds[2] = {-1, -1};
    try {
        ReadPipeNumberFile(fds);
    } catch (const zyr::runtime::SimulationExit&) {
        return 0;
    }
    // The same text read by the C library's scanner gives the same two numbers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    int first = 0, second = 0;
    if (std::sscanf(text.c_str(), "%d\n%d\n", &first, &second) != 2) abort();
    if (fds[0] != first || fds[1] != second) abort();
    return 0;
}
