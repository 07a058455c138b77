// Reading a results file back: its layout checked against the file's length, then records by
// number. Sizes are computed in 128 bits so that no header can make them wrap around.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/results_file.h"

namespace zyr::runtime {
namespace {

using Size = unsigned __int128;

std::string Text(Size value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value > 0);
    return digits;
}

// Empty when a file of `size` bytes holds exactly the `R` records of 1 + `values` doubles that
// its header promises after `offset` bytes (`expected` in all), else what the header says and
// what the file holds.
std::string RecordsMismatch(Size size, int32_t R, int64_t offset, int64_t values, Size expected)
{
    if (size == expected) return {};
    const Size record = (Size(values) + 1) * 8;
    std::string text = std::string("the file is ") + (size < expected ? "shorter" : "longer") + " than its " +
                       std::to_string(R) + " records: the header says " + std::to_string(R) + " records of 1 + " +
                       std::to_string(values) + " values (" + Text(expected) +
                       " bytes with the header), the file holds " + Text(size) + " bytes";
    if (size > expected) {
        const Size more = size - expected;
        const Size whole = more / record;
        if (whole > 0) text += ", " + Text(whole) + (whole == 1 ? " whole record" : " whole records");
        if (more % record > 0) text += (whole > 0 ? " and " : ", ") + Text(more % record) + " bytes";
        text += " more";
    }
    // A changed count of values per record: say which count the file's length fits (any count
    // fits one record, so only from two records on).
    const Size body = size - Size(offset);
    if (R > 1 && size > Size(offset) && body % (Size(R) * 8) == 0 && body / (Size(R) * 8) > 0 &&
        body / (Size(R) * 8) - 1 != Size(values))
        text +=
            " (" + std::to_string(R) + " records of 1 + " + Text(body / (Size(R) * 8) - 1) + " values would fill it)";
    return text;
}

// Empty when the full record at the end of a selection file repeats the last of its records, as
// a run writes them (the time and, at each saved index, the saved value, bit for bit), else
// what disagrees. A record more than the header counts, or a changed count of saved variables,
// puts another record there.
std::string TrailingRecordMismatch(int fd, const ResultsFileLayout& layout, int64_t trailing, Size size)
{
    const int64_t values = int64_t{layout.savedCount} + 1;
    const int64_t last = layout.recordsOffset + (int64_t{layout.recordCount} - 1) * values * 8;
    double lastTime = 0, trailingTime = 0;
    if (!ReadFully(fd, &lastTime, 8, last) || !ReadFully(fd, &trailingTime, 8, trailing)) return "cannot read the file";
    bool same = std::memcmp(&lastTime, &trailingTime, 8) == 0;
    for (int64_t j = 0; same && j < layout.savedCount; ++j) {
        double saved = 0, full = 0;
        if (!ReadFully(fd, &saved, 8, last + 8 * (j + 1)) ||
            !ReadFully(fd, &full, 8, trailing + 8 * (int64_t{layout.indices[static_cast<size_t>(j)]} + 1)))
            return "cannot read the file";
        same = std::memcmp(&saved, &full, 8) == 0;
    }
    if (same) return {};
    char times[96];
    std::snprintf(times, sizeof times, "%.17g, the last record's %.17g", trailingTime, lastTime);
    return "the file does not match its header: the header says " + std::to_string(layout.recordCount) +
           " records of 1 + " + std::to_string(layout.savedCount) +
           " values and a full record of the last at the end, but the " + Text(size) +
           "-byte file ends with a record that does not repeat the last one (its time is " + times + ")";
}

// Empty when the times of a file whose records hold the time alone (`R` records from `offset`)
// never decrease, as print times do not; else what is wrong. Nothing but this tells such a file
// from one whose variable count was changed to 0, whose values would be read as times.
std::string TimesMismatch(int fd, int32_t R, int64_t offset)
{
    std::vector<double> chunk(8192);
    double previous = -HUGE_VAL;
    for (int32_t r = 0; r < R;) {
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(int64_t{R} - r, int64_t(chunk.size())));
        if (!ReadFully(fd, chunk.data(), static_cast<size_t>(count) * 8, offset + int64_t{r} * 8))
            return "cannot read the file";
        for (int32_t j = 0; j < count; ++j, ++r) {
            const double t = chunk[static_cast<size_t>(j)];
            if (t >= previous && std::isfinite(t)) {
                previous = t;
                continue;
            }
            char times[96];
            std::snprintf(times, sizeof times, "%.17g after %.17g", t, previous);
            return "the header says that the " + std::to_string(R) +
                   " records hold the time alone (variable count 0), but record " + std::to_string(r + 1) +
                   " would hold the time " + times + ": the records hold more values than the header says";
        }
    }
    return {};
}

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

    if (N > 0 || (N == 0 && size == 8 + Size(R) * 8)) {
        // Every working variable in every record (none in a model without working variables):
        // the records fill the file exactly. A run writes a record before it counts it, so a
        // file with more is one whose writing did not end, or one whose header was changed.
        layout->savedCount = N;
        layout->variableCount = N;
        layout->recordsOffset = 8;
        const std::string mismatch = RecordsMismatch(size, R, 8, N, 8 + Size(R) * (Size(N) + 1) * 8);
        if (!mismatch.empty()) return mismatch;
        // A run writes no file beyond the results-file limit, so the header and one record must
        // fit in it: a header without records that promises more values belongs to no results
        // file (and would have its reader name billions of columns).
        const Size firstRecord = 8 + (Size(N) + 1) * 8;
        if (firstRecord > Size(kResultsFileLimit))
            return "the variable count " + std::to_string(N) + " cannot be right: the header and one record of 1 + " +
                   std::to_string(N) + " values take " + Text(firstRecord) +
                   " bytes, more than a results file holds (" + std::to_string(kResultsFileLimit) + " bytes)";
        if (N > 0) return mismatch;
        return TimesMismatch(fd, R, 8);
    }

    // A selection of k variables: their indices, the records, then one full record.
    const int64_t k = -static_cast<int64_t>(N);
    layout->selection = true;
    layout->savedCount = static_cast<int>(k);
    layout->recordsOffset = 8 + 4 * k;
    const Size records = Size(layout->recordsOffset) + Size(R) * (Size(k) + 1) * 8;
    if (size < records) return RecordsMismatch(size, R, layout->recordsOffset, k, records);
    const Size rest = size - records;
    // The header, the k indices and whole values: a selection file's length is 4k bytes more than
    // a multiple of 8.
    if (rest % 8 != 0)
        return "the variable count " + std::to_string(N) + " cannot be right for the file's " + Text(size) +
               " bytes: with the header and " + std::to_string(k) +
               " indices of saved variables, its records and trailing full record would end in a partial "
               "value (a changed count, or a file cut inside a value)";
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
    // Before its first record a file holds no full record either.
    if (R == 0) return RecordsMismatch(size, R, layout->recordsOffset, k, records);
    const std::string mismatch = TrailingRecordMismatch(fd, *layout, static_cast<int64_t>(records), size);
    if (!mismatch.empty()) return mismatch;
    // A selection saves fewer than all working variables: the full record holds more.
    if (int64_t{layout->variableCount} <= k)
        return "the trailing full record holds " + std::to_string(layout->variableCount) +
               " values after the time, but a selection of " + std::to_string(k) +
               " working variables leaves out at least one: the file is cut short or its variable count is not "
               "its own";
    return k > 0 ? std::string() : TimesMismatch(fd, R, layout->recordsOffset);
}

bool ReadResultsRecord(int fd, const ResultsFileLayout& layout, int32_t r, double* record)
{
    if (r < 0 || r >= layout.recordCount) return false;
    const int64_t values = int64_t{layout.savedCount} + 1;
    return ReadFully(fd, record, static_cast<size_t>(values) * sizeof(double),
                     layout.recordsOffset + int64_t{r} * values * 8);
}

}  // namespace zyr::runtime
