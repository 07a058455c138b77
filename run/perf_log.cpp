#include "run/perf_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linear_analysis/linear_analysis_services.h"
#include "core/at_end.h"
#include "core/discon_log.h"
#include "core/discontinuity.h"
#include "core/file_names.h"
#include "core/line_readers.h"
#include "core/messages.h"
#include "core/run_file_open.h"

namespace {

constexpr int kTitleSize = 2048;  // titles of at most 2047 characters

double EvalTimeOf(const ZYRSystem* system) { return system->discon ? system->discon->evalTime : 0.0; }

// Writes "<before>number,count<after>" for every state whose count changed since it was last
// written to either log, and marks it written.
void WriteChangedCounts(ZYRSystem* s, FILE* f, const char* format)
{
    if (!s->stepControlCounts || !s->loggedStepControlCounts) return;
    for (int i = 0; i < s->unknowns; ++i) {
        if (s->stepControlCounts[i] == s->loggedStepControlCounts[i]) continue;
        fprintf(f, format, i + 1, s->stepControlCounts[i]);
        s->loggedStepControlCounts[i] = s->stepControlCounts[i];
    }
}

// Runs f with the given system current (the disc-log and linear-analysis routines act on the
// current system).
template <class F>
void WithCurrent(ZYRSystem* system, F f)
{
    ZYRSystem* previous = GetCurrentSystem();
    SetCurrentSystem(system);
    f();
    SetCurrentSystem(previous);
}

enum class Title { kRead, kEnd, kRefused };

// The titles of the states, one line each, from the state-titles file.
class TitleReader {
public:
    explicit TitleReader(const char* path) : opened_(zyr::OpenRunFile(path)), path_(path ? path : "") {}
    TitleReader(const TitleReader&) = delete;
    TitleReader& operator=(const TitleReader&) = delete;
    ~TitleReader()
    {
        free(buffer_);
        if (opened_.file) fclose(opened_.file);
    }

    const zyr::RunFileOpen& opened() const { return opened_; }

    // The next line, with its line end, into title: at most 2047 characters (the rest of a
    // longer line is skipped, so that the following title stays on its own state); kEnd at the
    // end of the file or without one. A line that holds a NUL byte is refused with a message on
    // the error stream, so that its state has no title and the next state the next line's (cut
    // at the NUL, the line's end was taken for a long line's and the next title skipped).
    Title Next(std::string& title)
    {
        size_t length = 0;
        if (!opened_.file || !zyr::ReadWholeLineBytes(opened_.file, &buffer_, &capacity_, &length)) return Title::kEnd;
        ++line_;
        if (zyr::HoldsNul(buffer_, length)) {
            FPrintMessage(stderr, "%s\n", zyr::NulLineMessage(path_.c_str(), line_).c_str());
            return Title::kRefused;
        }
        title.assign(buffer_, std::min(length, static_cast<size_t>(kTitleSize - 1)));
        return Title::kRead;
    }

private:
    zyr::RunFileOpen opened_;
    std::string path_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    long line_ = 0;
};

void WriteHeader(FILE* f, bool linearAnalysis, bool discontinuities)
{
    fputs("<zyrperf>\n", f);
    fputs("   <header run_analysis=\"true\" doc_version=\"1\">\n", f);
    fputs("      <events_desc separator=\";\">\n", f);
    fputs("         <event_desc id=\"SC\">\n", f);
    fputs("            <property index=\"1\" key=\"time\" type=\"double\"/>\n", f);
    fputs("            <property index=\"2\" key=\"var_id_counts\" type=\"string\"/>\n", f);
    fputs("         </event_desc>\n", f);
    if (linearAnalysis) {
        fputs("         <event_desc id=\"LA\">\n", f);
        fputs("            <property index=\"1\" key=\"time\" type=\"double\"/>\n", f);
        fputs("            <property index=\"2\" key=\"instantaneous_freq\" type=\"double\"/>\n", f);
        fputs("            <property index=\"3\" key=\"maximum_freq\" type=\"double\"/>\n", f);
        fputs("            <property index=\"4\" key=\"instantaneous_damping\" type=\"double\"/>\n", f);
        fputs("         </event_desc>\n", f);
    }
    if (discontinuities) {
        fputs("         <event_desc id=\"DISC\">\n", f);
        fputs("            <property index=\"1\" key=\"time\" type=\"double\"/>\n", f);
        fputs("            <property index=\"2\" key=\"submodelname_counts\" type=\"string\"/>\n", f);
        fputs("         </event_desc>\n", f);
    }
    fputs("      </events_desc>\n", f);
    fputs("   </header>\n", f);
    fflush(f);
}

}  // namespace

extern "C" {

void WriteStepControlLog(ZYRSystem* system, int close)
{
    if (!system || system->stepControlLogClosed) return;
    if (!system->stepControlLog) {
        const char* path = system->fileNames ? system->fileNames->stepControlLogPath : nullptr;
        system->stepControlLog = path ? fopen(path, "w") : nullptr;
        if (!system->stepControlLog) return;
        fputs("#2.0 11.0.0\n", system->stepControlLog);
    }
    FILE* f = system->stepControlLog;
    fprintf(f, "%25.14f", EvalTimeOf(system));
    WriteChangedCounts(system, f, " %d,%d");
    fputs("\n", f);
    fflush(f);
    if (close) {
        fclose(f);
        system->stepControlLog = nullptr;
        system->stepControlLogClosed = 1;
    }
}

void OpenPerfLog(ZYRSystem* system, double startTime, double finalTime)
{
    // A log that is open already stays as it is: opening it again would leak the open file, cut
    // the records written so far and register its closing a second time.
    if (!system || system->performanceLog) return;
    InstallAtEndForSystem(system, ClosePerfFileAtEnd, 0);
    WithCurrent(system, [&] {
        ALA_Init(startTime, finalTime);
        InitDiscLog(system->disconLog, 20);
    });
    const char* path = system->fileNames ? system->fileNames->performanceLogPath : nullptr;
    system->performanceLog = path ? fopen(path, "w") : nullptr;
    if (!system->performanceLog) {
        FPrintMessage(stdout, "\nUnable to open the performance analyzer file \n");
        return;
    }
    bool linearAnalysis = false;
    WithCurrent(system, [&] { linearAnalysis = ALA_IsActive() != 0; });
    bool discontinuities = system->disconLog && system->disconLog->enabled;
    WriteHeader(system->performanceLog, linearAnalysis, discontinuities);
}

void WritePerfStepControl(ZYRSystem* system)
{
    if (!system || !system->performanceLog) return;
    FILE* f = system->performanceLog;
    fprintf(f, "SC;%025.14e;", EvalTimeOf(system));
    WriteChangedCounts(system, f, "%d,%d ");
    fputs("\n", f);
    fflush(f);
}

void WritePerfDiscon(ZYRSystem* system)
{
    if (!system || !system->performanceLog) return;
    DISCLOG* log = system->disconLog;
    if (!log || !log->enabled || log->count <= 0 || !log->sorted) return;
    FILE* f = system->performanceLog;
    fprintf(f, "DISC;%025.14e;", EvalTimeOf(system));
    for (int i = 0; i < log->count; ++i) {
        const DiscLogEntry* e = log->sorted[i];
        if (!e) continue;
        if (e->kind == 0) {
            const InstanceAlias* alias = FindInstanceAlias(e->name, e->instance);
            if (alias)
                fprintf(f, "%s-%d,%d ", alias->aliasName, alias->aliasInstance, e->count);
            else
                fprintf(f, "%s-%d,%d ", e->name, e->instance, e->count);
        } else if (e->kind == 2) {
            fprintf(f, "%s,%d ", "DYNAMIC_INPUT_CHANGE", e->count);
        }
        fflush(f);
    }
    fputs("\n", f);
    ClearDiscLog(log);
}

void ClosePerfFile(ZYRSystem* system)
{
    if (!system || !system->performanceLog) return;
    WithCurrent(system, [] {
        FreeDiscLog();
        ALA_End();
    });
    fputs("</zyrperf>\n", system->performanceLog);
    fclose(system->performanceLog);
    system->performanceLog = nullptr;
}

void ClosePerfFileAtEnd(int, int) { ClosePerfFile(GetCurrentSystem()); }

void PrintStepControlReport(ZYRSystem* system)
{
    if (!system) return;
    TitleReader titles(system->fileNames ? system->fileNames->stateTitlePath : nullptr);
    FPrintMessage(stdout, "\n");
    std::string line;
    for (int i = 0; i < system->unknowns; ++i) {
        FPrintMessage(stdout, "State %2d controlled step %5d times\n", i + 1,
                      system->stepControlCounts ? system->stepControlCounts[i] : 0);
        if (titles.Next(line) != Title::kRead)
            FPrintMessage(stdout, "\n");
        else  // a last title without its newline still ends its line
            FPrintMessage(stdout, (!line.empty() && line.back() == '\n') ? "    %s" : "    %s\n", line.c_str());
    }
}

void PrintStateTitle(FILE* stream, int stateNumber)
{
    ZYRSystem* s = GetCurrentSystem();
    int unknowns = s ? s->unknowns : 0;
    if (stateNumber < 1 || stateNumber > unknowns) {
        FPrintMessage(stderr, "Call to PrintStateTitle ignored.\n");
        FPrintMessage(stderr, "State number %d should be in the range 1 to %d\n", stateNumber, unknowns);
        return;
    }
    const char* path = GetStateFileName();
    TitleReader titles(path);
    if (!titles.opened().file) {
        FPrintMessage(stderr, "Can't open file %s%s\n", path ? path : "", titles.opened().Detail().c_str());
        return;
    }
    std::string line;
    for (int n = 1;; ++n) {
        const Title read = titles.Next(line);
        if (read == Title::kEnd) break;
        if (n != stateNumber) continue;
        if (read == Title::kRead) FPrintMessage(stream, " %s\n", line.substr(0, line.find_first_of("\r\n")).c_str());
        break;
    }
}

}  // extern "C"
