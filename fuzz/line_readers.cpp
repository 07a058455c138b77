// Fuzzes the text line readers: every reader over the same bytes, with small fixed buffers and
// a growing buffer, must end without reading or writing outside its buffers. A line that holds
// a NUL byte ends a reader in the run's fatal stop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/exit_trap.h"
#include "core/line_readers.h"
#include "fuzz/process_system.h"

namespace {

FILE* Open(const uint8_t* data, size_t size)
{
    // fmemopen needs a non-empty buffer; an empty input is one empty file.
    static char empty[1];
    return size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(empty, 0, "rb");
}

// Runs one reading; a refused line stops it as it stops a run.
template <class Read>
void Stopping(Read read)
{
    try {
        read();
    } catch (const zyr::runtime::SimulationExit&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetCurrentSystem(zyr::fuzz::ProcessSystem());
    if (FILE* f = Open(data, size)) {
        char* buffer = nullptr;
        size_t capacity = 0;
        Stopping([&] {
            for (int skip = 0; ReadDataLine(f, &buffer, &capacity, skip & 1); ++skip)
                if (strlen(buffer) >= capacity) abort();
        });
        free(buffer);
        fclose(f);
    }
    for (int size_ : {1, 2, 7, 64}) {
        if (FILE* f = Open(data, size)) {
            char line[64];
            int count = 0;
            Stopping([&] {
                while (ReadLine(line, size_, f, 0) && strlen(line) < static_cast<size_t>(size_)) {
                }
            });
            rewind(f);
            Stopping([&] {
                while (ReadNonBlankLineCounted(line, size_, &count, f)) {
                }
            });
            rewind(f);
            Stopping([&] {
                while (ReadRawLine(line, size_, f)) {
                }
            });
            fclose(f);
        }
    }
    if (FILE* f = Open(data, size)) {
        int integers[8];
        ReadIntegers(f, 8, integers);
        rewind(f);
        double reals[4];
        ReadRealsAndInts(f, reals, 4, integers, 4, nullptr);
        fclose(f);
    }
    return 0;
}
