// Fuzzes the saved-variable selection reader: whatever the file holds, the selection stays
// within the working variables and the count equals the flags that are set.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "run/results_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "selection.ssf");
    const int n = 6;
    ResultsStream* stream = CreateResultsStream(n);
    if (!stream) return 0;
    const int count = zyr::runtime::ReadSelectionFile(stream, path.c_str(), n);
    int set = 0;
    for (int i = 0; i < n; ++i) set += stream->selection[i] != 0;
    if (count != set || count < 0 || count > n) abort();
    if (stream->headerSize != (count < n ? 8 + 4 * count : 8)) abort();
    FreeResultsStream(stream);
    return 0;
}
