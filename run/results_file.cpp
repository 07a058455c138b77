#include "run/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/c_arrays.h"
#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/run_file_open.h"

static_assert(std::endian::native == std::endian::little, "the results file is written little-endian");

namespace zyr::runtime {

bool WriteFully(int fd, const void* data, size_t bytes, int64_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t w = pwrite(fd, p, bytes, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = EIO;  // nothing taken: the cause the caller reports
        if (w <= 0) return false;
        p += w;
        bytes -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

[[noreturn]] void ResultsWriteFailure(const char* path, int error)
{
    std::string text = std::string("Cannot write to file `") + (path ? path : "") + "': " + std::strerror(error);
    FatalError(text.c_str());
    ExitSimulation(1);  // a fatal-message hook that returns still ends the run
}

namespace {

// The header's write failure quotes the path with plain apostrophes; the records' failure
// (ResultsWriteFailure) opens the quote with a backquote. Both end with the cause.
[[noreturn]] void HeaderWriteFailure(const char* path, int error)
{
    std::string text = std::string("Cannot write to file '") + (path ? path : "") + "': " + std::strerror(error);
    FatalError(text.c_str());
    ExitSimulation(1);
}

void CloseFile(ResultsStream* stream)
{
    if (stream->file >= 0) close(stream->file);
    stream->file = -1;
}

}  // namespace

bool CloseResultsDescriptor(ResultsStream* stream, const char* path)
{
    if (stream->file < 0) return true;
    const int fd = stream->file;
    stream->file = -1;
    // After EINTR the descriptor is gone all the same on Linux, and nothing is known lost.
    if (close(fd) == 0 || errno == EINTR) return true;
    const int error = errno;
    FPrintMessage(stderr, "Cannot close the results file `%s': %s; its last records may be lost\n", path ? path : "",
                  std::strerror(error));
    return false;
}

int ReadSelectionFile(ResultsStream* stream, const char* path, int n)
{
    int count = 0;
    const RunFileOpen opened = OpenRunFile(path);
    // The stream and the line are released also when a bad line stops the run.
    const std::unique_ptr<FILE, int (*)(FILE*)> f(opened.file, fclose);
    if (!f && !opened.Missing()) {
        // A directory or a pipe in its place would otherwise save every variable or none, unsaid.
        FPrintMessage(stderr, "The selection file %s cannot be read: %s.\n", path, opened.problem.c_str());
        ExitSimulation(1);
    }
    if (f) {
        // Every flag is re-read, so that the count always equals the flags that are set.
        for (int i = 0; i < n; ++i) stream->selection[i] = 0;
        char* line = nullptr;
        const std::unique_ptr<char*, void (*)(char**)> lineOwner(&line, [](char** p) { free(*p); });
        size_t capacity = 0;
        // Each line whole, whatever its length: line i belongs to variable i.
        for (int i = 0; i < n; ++i) {
            const ssize_t length = getline(&line, &capacity, f.get());
            if (length < 0) break;
            // A NUL byte would cut the line: "<NUL>1" read as no flag.
            if (HoldsNul(line, static_cast<size_t>(length))) {
                FPrintMessage(stderr, "%s\n", NulLineMessage(path, i + 1).c_str());
                ExitSimulation(1);
            }
            const char* end = nullptr;
            int value = 0;
            const NumberText read = ReadIntegerText(line, &end, &value);
            if (read == NumberText::kOutOfRange) {
                const char* start = line;
                while (start < end && isspace(static_cast<unsigned char>(*start))) ++start;
                std::string text(start, static_cast<size_t>(end - start));
                if (text.size() > 40) text = text.substr(0, 40) + "...";
                FPrintMessage(stderr, "The selection file %s, line %d: the integer %s is out of range.\n", path, i + 1,
                              text.c_str());
                ExitSimulation(1);
            }
            if (read == NumberText::kOk) stream->selection[i] = value != 0 ? 1 : 0;
        }
        for (int i = 0; i < n; ++i) count += stream->selection[i] != 0;
        stream->headerSize = count < n ? 8 + 4 * count : 8;
    } else {
        for (int i = 0; i < n; ++i) stream->selection[i] = 1;
        count = n;
        stream->headerSize = 8;
    }
    stream->savedCount = count;
    return count;
}

namespace {

// An old results file that ends before the record its header counts: 0 (not usable) when only
// the final values were asked for. A continuation run stops with a message instead: taken for a
// missing file, it would be recreated empty and its whole records lost without a word.
int Incomplete(int fd, const OldResultsRun& run)
{
    close(fd);
    if (!run.continuation) return 0;
    FPrintMessage(stderr, "\nThe results file %s ends before its last record,\ncannot perform continuation run.\n",
                  run.path);
    ExitSimulation(1);
}

}  // namespace

int ReadOldResultsFile(ResultsStream* stream, const OldResultsRun& run, double* WorkingArea, double* restartTime)
{
    if (!run.path || access(run.path, R_OK) != 0) return 0;
    int fd = open(run.path, O_RDWR);
    if (fd < 0) return 0;
    const int n = run.n;
    const int saved = stream->savedCount;
    int32_t header[2] = {0, 0};
    bool countsRead = ReadFully(fd, header, sizeof header, 0);
    const int32_t R = header[0];
    const int32_t N = header[1];
    // N == 0 is a selection of no variable when there are variables to save.
    const bool selected = N < 0 || (N == 0 && n > 0);
    // A full file must also hold as many variables as the working area has.
    const bool mismatch = !countsRead || R <= 0 || (!selected && (N != saved || N != n)) || (selected && N != -saved);
    if (mismatch) {
        FPrintMessage(stderr, "\nNumber of variables to be saved has changed,");
        FPrintMessage(stderr,
                      run.continuation ? "\ncannot perform continuation run.\n" : "\ncannot use old final values.\n");
        close(fd);
        ExitSimulation(1);
    }
    const int64_t m = selected ? saved : n;
    int64_t position;
    if (selected) {
        // The saved indices must be the ones selected now; they go through the record buffer.
        int32_t index = 0;
        for (int64_t j = 0; j < m; ++j) {
            if (!ReadFully(fd, &index, sizeof index, 8 + 4 * j)) return Incomplete(fd, run);
            if (index < 0 || index >= n || !stream->selection[index]) {
                FPrintMessage(stderr, "\nVariables to be saved are not the same as in the");
                FPrintMessage(stderr, run.continuation ? "\nprevious run: cannot perform continuation run.\n"
                                                       : "\nprevious run: cannot use old final values.\n");
                close(fd);
                ExitSimulation(1);
            }
        }
        position = 8 + 4 * m + int64_t{R} * (m + 1) * 8;
    } else {
        position = 8 + (int64_t{R} - 1) * (n + 1) * 8;
    }
    // Time and values go to the record buffer first; the working area changes only when the
    // whole record was there.
    double* record = stream->recordBuffer;
    if (!ReadFully(fd, record, static_cast<size_t>(n + 1) * sizeof(double), position)) return Incomplete(fd, run);
    const double t = record[0];
    if (run.continuation) {
        if (restartTime) *restartTime = t;
        if (t >= run.finalTime)
            FPrintMessage(stderr,
                          "\nWarning: continuation run with empty time interval\nstart time = %g s\nfinal "
                          "time = %g s\n",
                          t, run.finalTime);
    }
    if (n > 0) memcpy(WorkingArea, record + 1, static_cast<size_t>(n) * sizeof(double));
    if (run.continuation) {
        // The old records are in the file: they count as flushed, so that discarding what a
        // slave collected since goes back to them and not to none.
        stream->recordCount = R;
        stream->flushedRecordCount = R;
        stream->doublesWritten = int64_t{R} * (m + 1);
        if (run.resultsOn) {
            stream->file = fd;
        } else {
            close(fd);
        }
    } else {
        close(fd);
    }
    return 1;
}

void CreateResultsFileAndHeader(ResultsStream* stream, const char* path, int n)
{
    // Owner read and write only, whatever the umask allows.
    int fd = path ? open(path, O_RDWR | O_CREAT | O_TRUNC, 0600) : -1;
    if (fd < 0) {
        std::string text = std::string("Cannot open results file '") + (path ? path : "") + "'";
        FatalError(text.c_str());
        ExitSimulation(1);
    }
    stream->file = fd;
    const bool selected = stream->savedCount < n;
    int32_t header[2] = {0, selected ? -stream->savedCount : n};
    if (!WriteFully(fd, header, sizeof header, 0)) HeaderWriteFailure(path, errno);
    if (selected) {
        int64_t offset = 8;
        for (int32_t i = 0; i < n; ++i) {
            if (!stream->selection[i]) continue;
            if (!WriteFully(fd, &i, sizeof i, offset)) HeaderWriteFailure(path, errno);
            offset += 4;
        }
    }
}

int WriteRecordToFile(ResultsStream* stream, const char* path, double t, const double* WorkingArea, int n)
{
    double* record = stream->recordBuffer;
    const bool selected = stream->savedCount != n;
    int length = 0;
    record[length++] = t;
    for (int i = 0; i < n; ++i)
        if (stream->selection[i]) record[length++] = WorkingArea[i];
    const int64_t position = stream->headerSize + 8 * stream->doublesWritten;
    stream->doublesWritten += length;
    int writeLength = length;
    if (selected) {
        record[writeLength++] = t;
        for (int i = 0; i < n; ++i) record[writeLength++] = WorkingArea[i];
    }
    // Counted in 64 bits, so the guard cannot wrap around.
    if (stream->headerSize + 8 * (stream->doublesWritten + writeLength + n) >= kResultsFileLimit) {
        FPrintMessage(stderr, "The result file has reached the 2 Gigabytes limit\n");
        FPrintMessage(stderr, "and simulation results are no longer being stored.\n");
        FPrintMessage(stderr, "To avoid this problem, reduce the number of saved variables\n");
        FPrintMessage(stderr, "or increase the print interval.\n\n");
        CloseFile(stream);
        return 1;
    }
    if (!WriteFully(stream->file, record, static_cast<size_t>(writeLength) * sizeof(double), position))
        ResultsWriteFailure(path, errno);
    ++stream->recordCount;
    int32_t count = stream->recordCount;
    if (!WriteFully(stream->file, &count, sizeof count, 0)) ResultsWriteFailure(path, errno);
    return 0;
}

}  // namespace zyr::runtime

extern "C" {

ResultsStream* CreateResultsStream(int n)
{
    if (n < 0) n = 0;
    // The slave buffer starts with 10 n + 10 doubles and is indexed with ints, as the record
    // buffer of 2 n + 2 is: a count whose lengths pass INT_MAX is refused before anything is
    // allocated (no record of so many values would fit in a results file either).
    if (int64_t{10} * n + 10 > std::numeric_limits<int>::max()) {
        FPrintMessage(stderr,
                      "\nThe results of %d variables are refused: their buffers cannot be indexed with an int.\n", n);
        return nullptr;
    }
    auto* s = zyr::runtime::AllocateZeroed<ResultsStream>(1);
    if (!s) return nullptr;
    s->variableCount = n;
    s->recordBuffer = zyr::runtime::AllocateZeroed<double>(2 * n + 2);
    s->selection = zyr::runtime::AllocateZeroed<int>(n > 0 ? n : 1);
    s->slaveCapacity = 10 * n + 10;
    s->slaveBuffer = zyr::runtime::AllocateZeroed<double>(s->slaveCapacity);
    s->file = -1;
    s->lastOutputTime = -1e30;
    if (!s->recordBuffer || !s->selection || !s->slaveBuffer) {
        FreeResultsStream(s);
        return nullptr;
    }
    return s;
}

void FreeResultsStream(ResultsStream* stream)
{
    if (!stream) return;
    if (stream->file >= 0) close(stream->file);
    free(stream->recordBuffer);
    free(stream->slaveBuffer);
    free(stream->selection);
    free(stream);
}

}  // extern "C"
