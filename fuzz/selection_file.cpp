// Fuzzes the saved-variable selection reader: whatever the file holds, the selection stays
// within the working variables and the count equals the flags that are set, or the file is
// refused through the error trap.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/exit_trap.h"
#include "fuzz/process_system.h"
#include "fuzz/scratch_files.h"
#include "run/results_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "selection.ssf");
    const int n = 6;
    SetMessageSink(zyr::fuzz::DiscardMessage);
    ResultsStream* stream = CreateResultsStream(n);
    if (!stream) return 0;
    int count = 0;
    try {
        count = zyr::runtime::ReadSelectionFile(stream, path.c_str(), n);
    } catch (const zyr::runtime::SimulationExit&) {
        // A line whose integer is beyond the range of int is refused.
        FreeResultsStream(stream);
        return 0;
    }
    int set = 0;
    for (int i = 0; i < n; ++i) set += stream->selection[i] != 0;
    if (count != set || count < 0 || count > n) abort();
    if (stream->headerSize != (count < n ? 8 + 4 * count : 8)) abort();
    FreeResultsStream(stream);
    return 0;
}
