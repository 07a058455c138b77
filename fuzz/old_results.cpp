// Fuzzes the reader of old results files: any bytes end in a found record, a file that is
// ignored, or a stop of the run with status 1; the working area changes only with a complete
// record.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "interfaces/instance/instance_state.h"
#include "core/messages.h"
#include "run/results_file.h"
#include "run/system_parts.h"

namespace {
int Quiet(FILE*, const char*, va_list) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte chooses the present selection (bit i selects variable i of 3).
    const zyr::fuzz::InputFile path(data + 1, size - 1, "old.results");
    SetMessageSink(Quiet);
    ZYRSystem* s = nullptr;
    zyr::runtime::InstallSystemParts();
    if (CreateSystem(&s, 1, 3, 1, 0) != 0) return 0;
    s->exitCallback = ZYRErrorExit;
    SetCurrentSystem(s);
    const int n = 3;
    ResultsStream* stream = CreateResultsStream(n);
    for (int i = 0; i < n; ++i) stream->selection[i] = (data[0] >> i) & 1;
    int count = 0;
    for (int i = 0; i < n; ++i) count += stream->selection[i];
    if (data[0] & 8) {
        for (int i = 0; i < n; ++i) stream->selection[i] = 1;
        count = n;
    }
    stream->savedCount = count;
    double w[3] = {-1, -2, -3};
    double restart = -4;
    const zyr::runtime::OldResultsRun run{path.c_str(), n, (data[0] & 16) != 0, (data[0] & 32) != 0, 1.0};
    try {
        const int found = zyr::runtime::ReadOldResultsFile(stream, run, w, &restart);
        if (!found && (w[0] != -1 || w[1] != -2 || w[2] != -3 || restart != -4)) abort();
    } catch (const zyr::runtime::SimulationExit& stop) {
        if (stop.status() != 1) abort();
    }
    FreeResultsStream(stream);
    SetCurrentSystem(nullptr);
    DeleteSystem(&s);
    return 0;
}
