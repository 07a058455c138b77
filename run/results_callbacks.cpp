// The results operations installed in a system's callback slots: they gather the run's
// settings (options, run flags, file names) and drive the file core of results_file.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "run/realtime.h"
#include "run/results_file.h"
#include "run/sim_options.h"
#include "run/sim_tolerances.h"

namespace {

bool ResultsOff(const ResultsStream* stream) { return !stream || stream->noResults; }

using zyr::runtime::WriteFully;

[[noreturn]] void WriteFailure()
{
    const int error = errno;
    zyr::runtime::ResultsWriteFailure(GetResultsFileName(), error);
}

}  // namespace

extern "C" {

void InstallResultsCallbacks(ZYRSystem* system)
{
    system->resultsStreamFactory = CreateResultsStream;
    system->outputAfterStep = ResultsOutputAfterStep;
    system->resultsOutput = WriteResultsRecord;
    system->slaveResultsOutput = ZYRResOutputResultsSlave;
    system->slaveResultsFlush = FlushSlaveResults;
    system->resultsHeader = OpenResultsFile;
    system->closeResults = CloseResultsFile;
}

int ReadSavedVariableSelection(ZYRSystem* system)
{
    if (!system || !system->results) return 0;
    return zyr::runtime::ReadSelectionFile(system->results, GetSsfFileName(), system->workingCount);
}

void ReadOldResults(ZYRSystem* system, double* restartTime, double*, int* found)
{
    if (found) *found = 0;
    if (!system || !system->results) return;
    const zyr::runtime::OldResultsRun run{GetResultsFileName(), system->workingCount, isconrun() != 0,
                                          !system->results->noResults, GetFinalTime()};
    const int read = zyr::runtime::ReadOldResultsFile(system->results, run, system->WorkingArea, restartTime);
    if (found) *found = read;
}

int OpenResultsFile(ZYRSystem* system, double* restartTime, double* unused)
{
    if (!system) return 0;
    ResultsStream* s = system->results;
    const int resultsOff = system->options ? system->options->resultsOff : 0;
    if (s) {
        s->doublesWritten = 0;
        s->recordCount = 0;
        s->lastOutputTime = -1e30;
        // Records a slave collected in the last run and never flushed belong to that run: kept,
        // they would be written ahead of the new run's and miscounted in its header.
        s->slaveWritePosition = 0;
        s->slaveUsedLength = 0;
        s->flushedRecordCount = 0;
        // A file still open from the last run is closed before it is forgotten: its descriptor would leak.
        if (s->file >= 0) close(s->file);
        s->file = -1;
        s->headerSize = 0;
        s->savedCount = 0;
        // A later initialisation honours results off as the first one does.
        s->noResults = resultsOff;
    } else {
        s = system->resultsStreamFactory ? system->resultsStreamFactory(system->workingCount)
                                         : CreateResultsStream(system->workingCount);
        if (!s) FatalAllocError("OpenResultsFile");
        s->noResults = resultsOff;
        system->results = s;
    }
    ReadSavedVariableSelection(system);
    int found = 0;
    if (isconrun()) {
        ReadOldResults(system, restartTime, unused, &found);
        if (found) return 0;
        ClearConRun();
    } else if (isusefinval()) {
        ReadOldResults(system, restartTime, unused, &found);
        if (!found) ClearUseFinVal();
    }
    if (s->noResults) return 0;
    zyr::runtime::CreateResultsFileAndHeader(s, GetResultsFileName(), system->workingCount);
    return 0;
}

void WriteResultsRecord(ZYRSystem* system, double t)
{
    ResultsStream* s = system ? system->results : nullptr;
    if (ResultsOff(s)) return;
    s->lastOutputTime = t;
    const bool explicitSystem = system->explicitStates == system->unknowns;
    const bool quiet = system->options && system->options->monitorMode == 2;
    if (!quiet && !(explicitSystem ? isstabrun() : staborcs())) {
        FPrintMessage(stdout, "Time = %g\n", t);
        const int64_t now = static_cast<int64_t>(time(nullptr));
        if (now - s->lastStreamFlush > 0) {
            fflush(stderr);
            fflush(stdout);
            s->lastStreamFlush = now;
        }
    }
    if (s->file < 0) return;
    zyr::runtime::WriteRecordToFile(s, GetResultsFileName(), t, system->WorkingArea, system->workingCount);
}

int ResultsOutputAfterStep(ZYRSystem* system, double t, double* y, double* yprime, int* flag)
{
    if (!system || ResultsOff(system->results)) return 0;
    const int before = *flag;
    MeasureCpuTime(1);
    SetPrintEvaluation(system);
    if (system->explicitStates == system->unknowns) {
        if (system->modelEvaluate) system->modelEvaluate(system, t, y, yprime, nullptr, flag);
    } else if (system->residual) {
        system->residual(system, t, y, yprime, system->derivatives, flag);
    }
    ClearPrintEvaluation(system);
    if (*flag == before) {
        system->lastOutputTime = t;
        // A slave executable collects its records and writes them in blocks.
        if (IsSlaveMode()) {
            if (system->slaveResultsOutput) system->slaveResultsOutput(system, t);
        } else if (system->resultsOutput) {
            system->resultsOutput(system, t);
        }
    }
    return 0;
}

void ZYRResOutputResultsSlave(ZYRSystem* system, double t)
{
    ResultsStream* s = system ? system->results : nullptr;
    if (ResultsOff(s)) return;
    const int n = system->workingCount;
    // The buffer grows by 10 n + 10 doubles once the used length + n reaches its capacity. Below
    // that there is room for the record and the trailing full record: the write position is at
    // most the used length, and both end within 2 n + 2 doubles of the used length + n.
    while (int64_t{s->slaveUsedLength} + n >= s->slaveCapacity) {
        // A buffer beyond INT_MAX doubles (16 GB) could never be flushed into a results file
        // (2 GB): the run stops as at that file's limit, before the int capacity overflows.
        const int64_t wanted = int64_t{s->slaveCapacity} + 10 * int64_t{n} + 10;
        if (wanted > std::numeric_limits<int>::max()) {
            FPrintMessage(stderr, "The simulation has been stopped before\n");
            FPrintMessage(stderr, "the results file exceeds the 2 GigaBytes limit.\n");
            FPrintMessage(stderr, "To avoid this problem, reduce the number of saved variables\n");
            FPrintMessage(stderr, "or increase the communication interval.\n\n");
            ExitSimulation(1);
        }
        const int capacity = static_cast<int>(wanted);
        auto* grown = static_cast<double*>(realloc(s->slaveBuffer, static_cast<size_t>(capacity) * sizeof(double)));
        if (!grown) FatalAllocError("ZYRResOutputResultsSlave");
        s->slaveBuffer = grown;
        s->slaveCapacity = capacity;
    }
    s->lastOutputTime = t;
    double* b = s->slaveBuffer;
    int at = s->slaveWritePosition;
    b[at++] = t;
    for (int i = 0; i < n; ++i)
        if (s->selection[i]) b[at++] = system->WorkingArea[i];
    s->slaveWritePosition = at;
    s->slaveUsedLength = at;
    if (s->savedCount != n) {
        b[at++] = t;
        for (int i = 0; i < n; ++i) b[at++] = system->WorkingArea[i];
        s->slaveUsedLength = at;
    }
    ++s->recordCount;
}

void FlushSlaveResults(ZYRSystem* system)
{
    ResultsStream* s = system ? system->results : nullptr;
    if (ResultsOff(s)) return;
    const int64_t position = s->headerSize + 8 * s->doublesWritten;
    // The records count as written only once they are in the file.
    const int64_t written = s->doublesWritten + s->slaveWritePosition;
    if (s->headerSize + 8 * (written + s->slaveWritePosition + system->workingCount) >=
        zyr::runtime::kResultsFileLimit) {
        FPrintMessage(stderr, "The simulation has been stopped before\n");
        FPrintMessage(stderr, "the results file exceeds the 2 GigaBytes limit.\n");
        FPrintMessage(stderr, "To avoid this problem, reduce the number of saved variables\n");
        FPrintMessage(stderr, "or increase the communication interval.\n\n");
        ExitSimulation(1);
    }
    // A closed file takes nothing: its write fails as a short write does, and the run stops
    // instead of counting the collected records as written.
    if (!WriteFully(s->file, s->slaveBuffer, static_cast<size_t>(s->slaveUsedLength) * sizeof(double), position))
        WriteFailure();
    int32_t count = s->recordCount;
    if (!WriteFully(s->file, &count, sizeof count, 0)) WriteFailure();
    s->doublesWritten = written;
    s->slaveWritePosition = 0;
    s->slaveUsedLength = 0;
    s->flushedRecordCount = s->recordCount;
}

int CloseResultsFile(ZYRSystem* system)
{
    ResultsStream* s = system ? system->results : nullptr;
    if (!s || s->file < 0) return 0;
    // Records collected since the last update request go to the file before it closes; when
    // their write stops the run, the file is closed on the way out.
    struct CloseFile {
        ResultsStream* s;
        ~CloseFile()
        {
            if (s->file >= 0) close(s->file);
            s->file = -1;
        }
    } closeFile{s};
    if (s->slaveUsedLength > 0 && system->slaveResultsFlush) system->slaveResultsFlush(system);
    return zyr::runtime::CloseResultsDescriptor(s, GetResultsFileName()) ? 0 : 1;
}

void DiscardSlaveResults(ZYRSystem* system)
{
    ResultsStream* s = system ? system->results : nullptr;
    if (!s) return;
    s->slaveWritePosition = 0;
    s->slaveUsedLength = 0;
    s->recordCount = s->flushedRecordCount;
}

}  // extern "C"
