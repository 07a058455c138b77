// Fuzzes the results-file reader of marrowfen-results: any bytes give a layout that agrees with
// the file's length, or a reason; every record of an accepted layout can be read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "run/results_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("results_reader_fuzz", 0);
    if (fd < 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t w = write(fd, data + written, size - written);
        if (w <= 0) break;
        written += static_cast<size_t>(w);
    }
    zyr::runtime::ResultsFileLayout layout;
    if (written == size && zyr::runtime::ReadResultsLayout(fd, &layout).empty()) {
        // An accepted layout never promises more than the file holds.
        const int64_t values = int64_t{layout.savedCount} + 1;
        if (layout.recordsOffset + int64_t{layout.recordCount} * values * 8 > static_cast<int64_t>(size)) abort();
        if (layout.selection && static_cast<int64_t>(layout.indices.size()) != layout.savedCount) abort();
        // Records exist only where the file holds them, so their size is bounded by the file.
        std::vector<double> record(layout.recordCount > 0 ? static_cast<size_t>(values) : 0);
        for (int32_t r = 0; r < layout.recordCount; ++r)
            if (!zyr::runtime::ReadResultsRecord(fd, layout, r, record.data())) abort();
    }
    close(fd);
    return 0;
}
