// The binary results file of a run.
//
// At every print time one record holds the time and the saved model variables: the whole
// working area, or a selection read from the ".ssf" file. File layout (little-endian):
//   int32 record count R (rewritten after every record)
//   int32 N: n when all n working variables are saved, -k for a selection of k
//   with a selection: k int32 indices (0-based, ascending)
//   R records of (1 + m) doubles: time, then the saved values (m = n or k)
//   with a selection: one trailing full record (time and all n values), overwritten by the
//   next record, so that a finished file ends with the complete last state.
// A selection of no variable writes N = 0 followed by records of the time alone and the
// trailing full record; readers treat N = 0 with n > 0 as that case.
//
// The operations are installed in the system's callback slots (results stream factory,
// results header, results output at print time, output after step, close results, slave
// results output and flush), so that integrators, drivers and hosts reach them through the
// system record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/zyr_system.h"

extern "C" {

struct ResultsStream {
    double* recordBuffer;     // 2n + 2 doubles: one record plus a full record behind it
    double* slaveBuffer;      // records collected in slave mode
    int slaveCapacity;        // in doubles
    int slaveWritePosition;   // end of the collected records
    int slaveUsedLength;      // end of the collected records plus the trailing full record
    int flushedRecordCount;   // record count at the last flush
    int64_t lastStreamFlush;  // wall-clock seconds of the last flush of the standard streams
    double lastOutputTime;    // time of the last record
    int64_t doublesWritten;   // doubles of records in the file after the header
    int recordCount;
    int file;        // descriptor, -1 when closed
    int noResults;   // 1: nothing is written
    int headerSize;  // bytes before the first record
    int savedCount;
    int* selection;     // one flag per working variable
    int variableCount;  // n, the working variables the stream was made for
};

// Factory slot: a stream for n saved variables (null when memory runs out).
struct ResultsStream* CreateResultsStream(int n);
void FreeResultsStream(struct ResultsStream* stream);

// Header slot: prepares the system's stream and writes the header (or continues an old file). Always 0; a
// failure to allocate or write stops the run.
int OpenResultsFile(ZYRSystem* system, double* restartTime, double* unused);
// The number of saved variables; 0 without a results stream.
int ReadSavedVariableSelection(ZYRSystem* system);
void ReadOldResults(ZYRSystem* system, double* restartTime, double* unused, int* found);
void WriteResultsRecord(ZYRSystem* system, double t);
// Always 0.
int ResultsOutputAfterStep(ZYRSystem* system, double t, double* y, double* yprime, int* flag);
void ZYRResOutputResultsSlave(ZYRSystem* system, double t);
void FlushSlaveResults(ZYRSystem* system);
// 0; 1 when the results file could not be closed (its records may be lost), after a message
// on standard error.
int CloseResultsFile(ZYRSystem* system);
void DiscardSlaveResults(ZYRSystem* system);

// Installs the results operations in the system's callback slots.
void InstallResultsCallbacks(ZYRSystem* system);

}  // extern "C"

namespace zyr::runtime {

// Reads a selection file into the stream's flags for n working variables; returns the number
// of selected variables and sets the header size. A missing file (or a null path) selects all.
// Lines past the n-th are ignored, so a long file cannot overrun the selection. A file that is
// there but cannot be read (a directory, a named pipe) and a line whose integer is beyond the
// range of int stop the run (status 1) with a message that names the file (and the line).
int ReadSelectionFile(ResultsStream* stream, const char* path, int n);

// What a results reader needs to know about the run; gathered from the system by the slots.
struct OldResultsRun {
    const char* path;
    int n;              // working variables
    bool continuation;  // continuation run (else: use of old final values)
    bool resultsOn;
    double finalTime;
};

// Reads the last record of an old results file into the working area. Returns 1 when the file
// was found and read completely; 0 when it is absent, unreadable or truncated (the working
// area then keeps its values). A file whose counts do not match the current selection stops
// the run with status 1 after its message.
int ReadOldResultsFile(ResultsStream* stream, const OldResultsRun& run, double* WorkingArea, double* restartTime);

// Creates (truncates) the results file, readable and writable by its owner only (0600), and
// writes its header; a failure is fatal.
void CreateResultsFileAndHeader(ResultsStream* stream, const char* path, int n);

// Writes one record at time t from the working area. A record that would take the file to its
// 2 GB limit is not written: the file is closed with the four-line "The result file has reached
// the 2 Gigabytes limit" message and 1 is returned. A failed write stops the run. Returns 0 when
// the record was written.
int WriteRecordToFile(ResultsStream* stream, const char* path, double t, const double* WorkingArea, int n);

// The byte limit of a results file.
constexpr int64_t kResultsFileLimit = int64_t{1} << 31;

// Reading a results file back, for tools that print or compare the records of a run.
struct ResultsFileLayout {
    int32_t recordCount = 0;
    int savedCount = 0;            // values per record after the time
    int variableCount = -1;        // working variables of the run; -1 when the file does not tell
    bool selection = false;        // the file holds a selection of the working variables
    std::vector<int32_t> indices;  // with a selection: working-area index of each saved value
    int64_t recordsOffset = 0;     // bytes before the first record
};

// Working-area index of saved value j (a file without a selection saves 0 .. savedCount - 1).
inline int32_t SavedIndex(const ResultsFileLayout& layout, int j)
{
    return layout.selection ? layout.indices[static_cast<size_t>(j)] : j;
}

// Writes all of a buffer at an offset of the file open on fd, again after an interruption;
// false on a short write or an error, with errno telling why.
bool WriteFully(int fd, const void* data, size_t bytes, int64_t offset);

// Stops the run with the message that the results file `path` cannot be written, and why (the
// errno value `error`).
[[noreturn]] void ResultsWriteFailure(const char* path, int error);

// Closes the results file of the stream; false (after a message naming the file and the cause)
// when closing reports an error, which may be the loss of records written before.
bool CloseResultsDescriptor(ResultsStream* stream, const char* path);

// Reads all of a buffer from an offset of the file open on fd, again after an interruption;
// false on a short read or an error.
bool ReadFully(int fd, void* data, size_t bytes, int64_t offset);

// Reads and checks the header of the results file open on fd against the file's length: the
// records it counts fill the file exactly (with a selection, followed by the full record that
// repeats the last of them). A run counts a record only once it is written, so a file with more
// is one still being written, one whose run was killed, or one whose header was changed; it is
// refused as is a shorter one. Returns an empty text on success, else what is wrong with the
// file (for a length that does not fit: what the header says and what the file holds).
std::string ReadResultsLayout(int fd, ResultsFileLayout* layout);

// Reads record r (0-based, below the record count) into 1 + savedCount doubles: the time, then
// the saved values. False when the record cannot be read.
bool ReadResultsRecord(int fd, const ResultsFileLayout& layout, int32_t r, double* record);

}  // namespace zyr::runtime
