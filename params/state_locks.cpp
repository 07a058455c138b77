#include "params/state_locks.h"

#include <cstdio>
#include <string>

#include "core/messages.h"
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
    int i = 0;
    for (; i < s->explicitStates; ++i) {
        int value = 0;
        if (fscanf(f, "%d", &value) != 1) break;
        s->lockFlags[i] = value;
    }
    if (i < s->explicitStates) {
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
    FPrintMessage(stderr, "Request for status of explicit state number %d", index + 1);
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
