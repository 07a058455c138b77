// Reading a results file back: its layout checked against the file's length, then records by
// number. Sizes are computed in 128 bits so that no header can make them wrap around.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "run/results_file.h"

namespace zyr::runtime {
namespace {

using Size = unsigned __int128;

}  // namespace

bool ReadFully(int fd, void* data, size_t bytes, int64_t offset)
{
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t r = pread(fd, p, bytes, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        bytes -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

std::string ReadResultsLayout(int fd, ResultsFileLayout* layout)
{
    *layout = ResultsFileLayout{};
    struct stat info {};
    if (fstat(fd, &info) != 0) return "cannot read the file";
    const Size size = static_cast<Size>(info.st_size);
    int32_t header[2] = {0, 0};
    if (size < 8 || !ReadFully(fd, header, sizeof header, 0)) return "the file is shorter than its header";
    const int32_t R = header[0];
    const int32_t N = header[1];
    if (R < 0) return "the record count " + std::to_string(R) + " is negative";
    layout->recordCount = R;

    if (N > 0) {
        // Every working variable in every record.
        layout->savedCount = N;
        layout->variableCount = N;
        layout->recordsOffset = 8;
        if (size < 8 + Size(R) * (Size(N) + 1) * 8)
            return "the file is shorter than its " + std::to_string(R) + " records";
        return {};
    }
    if (N == 0 && size == 8 + Size(R) * 8) {
        // A model without working variables: records of the time alone.
        layout->variableCount = 0;
        layout->recordsOffset = 8;
        return {};
    }

    // A selection of k variables: their indices, the records, then one full record.
    const int64_t k = -static_cast<int64_t>(N);
    layout->selection = true;
    layout->savedCount = static_cast<int>(k);
    layout->recordsOffset = 8 + 4 * k;
    const Size records = Size(layout->recordsOffset) + Size(R) * (Size(k) + 1) * 8;
    if (size < records) return "the file is shorter than its " + std::to_string(R) + " records";
    const Size rest = size - records;
    if (rest % 8 != 0) return "the trailing full record has a partial value";
    if (rest > 0) {
        if (rest / 8 - 1 > Size(INT32_MAX)) return "the trailing full record is too long";
        layout->variableCount = static_cast<int>(rest / 8 - 1);
    } else if (R > 0) {
        return "the trailing full record is missing";
    }
    layout->indices.resize(static_cast<size_t>(k));
    if (k > 0 && !ReadFully(fd, layout->indices.data(), static_cast<size_t>(k) * 4, 8))
        return "the list of saved variables is incomplete";
    for (int64_t j = 0; j < k; ++j) {
        const int32_t index = layout->indices[static_cast<size_t>(j)];
        if (index < 0 || (layout->variableCount >= 0 && index >= layout->variableCount) ||
            (j > 0 && index <= layout->indices[static_cast<size_t>(j - 1)]))
            return "saved variable " + std::to_string(j + 1) + " has the index " + std::to_string(index) +
                   ", out of order or beyond the working variables";
    }
    return {};
}

bool ReadResultsRecord(int fd, const ResultsFileLayout& layout, int32_t r, double* record)
{
    if (r < 0 || r >= layout.recordCount) return false;
    const int64_t values = int64_t{layout.savedCount} + 1;
    return ReadFully(fd, record, static_cast<size_t>(values) * sizeof(double),
                     layout.recordsOffset + int64_t{r} * values * 8);
}

}  // namespace zyr::runtime
