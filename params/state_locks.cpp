#include "params/state_locks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/run_file_open.h"

extern "C" {

void ReadStateLockFile(const char* basePath)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || s->explicitStates <= 0 || !s->lockFlags) return;
    // The name is built without a length limit, so a long base path is opened as given.
    const std::string path = std::string(basePath ? basePath : "") + ".lock";
    const zyr::RunFileOpen opened = zyr::OpenRunFile(path.c_str());
    FILE* f = opened.file;
    if (!f) {
        FPrintMessage(stderr, "Unable to open file %s%s\n", path.c_str(), opened.Detail().c_str());
        return;
    }
    // The integers of the file, line by line, one per explicit state; more are not read. A line
    // that holds a NUL byte is refused (read as a C string, what follows the NUL would be lost),
    // and so is a number beyond the range of int, which a plain "%d" read would wrap.
    char* buffer = nullptr;
    size_t capacity = 0;
    long line = 0;
    bool nul = false;
    bool stopped = false;
    int i = 0;
    while (i < s->explicitStates && !stopped) {
        size_t length = 0;
        if (!zyr::ReadWholeLineBytes(f, &buffer, &capacity, &length)) break;
        ++line;
        if (zyr::HoldsNul(buffer, length)) {
            nul = stopped = true;
            break;
        }
        for (const char* p = buffer; i < s->explicitStates;) {
            const char* end = nullptr;
            int value = 0;
            const zyr::NumberText read = zyr::ReadIntegerText(p, &end, &value);
            if (read == zyr::NumberText::kOk) {
                s->lockFlags[i++] = value;
                p = end;
                continue;
            }
            // No number: the end of the line, or a word that is none.
            stopped = read == zyr::NumberText::kOutOfRange || p[strspn(p, " \t\r\n\v\f")] != '\0';
            break;
        }
    }
    free(buffer);
    if (i < s->explicitStates) {
        if (nul)
            FPrintMessage(stderr, "%s\n", zyr::NulLineMessage(path.c_str(), line).c_str());
        else
            FPrintMessage(stderr, "Cannot read file %s.\n", path.c_str());
        FPrintMessage(stderr, "Will assume explicit states %d to %d are unlocked.\n", i + 1, s->explicitStates);
        for (; i < s->explicitStates; ++i) s->lockFlags[i] = 0;
    }
    fclose(f);
}

int IsStateLocked(int index)
{
    ZYRSystem* s = GetCurrentSystem();
    if (s && s->lockFlags && index >= 0 && index < s->explicitStates) return s->lockFlags[index];
    FPrintMessage(stderr, "Fatal error in IsStateLocked.\n");
    FPrintMessage(stderr, "Request for status of explicit state number %lld", static_cast<long long>(index) + 1);
    if (s && index >= s->explicitStates) FPrintMessage(stderr, " but there are %d explicit states", s->explicitStates);
    FPrintMessage(stderr, ".\nTerminating the simulation.\n\n");
    ExitSimulation(1);
}

int SetStateLocks(ZYRSystem* system, int count, const int* flags)
{
    if (!system || !system->lockFlags || !flags || system->explicitStates <= 0 || count < system->explicitStates)
        return 1;
    for (int i = 0; i < system->explicitStates; ++i) system->lockFlags[i] = flags[i];
    return 0;
}

}  // extern "C"
