// Message output and fatal stops.
//
// Every text of the runtime goes through FPrintMessage to the one installed message sink.
// Before the sink, a phrase "<submodel> instance <n>" in the format is rewritten through the
// instance-alias table. ExitSimulation, FatalError and FatalAllocError never return: they end
// in the exit callback of the current system (see exit_trap.h).
#pragma once

#include <cstdarg>
#include <cstdio>

extern "C" {

typedef int (*ZYRMessageSink)(FILE* stream, const char* format, va_list args);

typedef struct InstanceAlias {
    char* aliasName;
    char* submodelName;
    int aliasInstance;
    int submodelInstance;
} InstanceAlias;

void SetMessageSink(ZYRMessageSink sink);
ZYRMessageSink GetMessageSink(void);

int VFPrintMessage(FILE* stream, const char* format, va_list args);
int FPrintMessage(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintOutMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ForwardMessage(FILE* stream, const char* format, va_list args);

InstanceAlias* RegisterInstanceAlias(const char* aliasName, const int* aliasInstance, const char* submodelName,
                                     const int* instance);
InstanceAlias* FindInstanceAlias(const char* submodelName, int instance);
// 1 when the instance has an alias (*aliasName a new string the caller frees), else 0.
int GetInstanceAlias(const char* submodelName, char** aliasName, int instance, int* aliasInstance);
void FreeInstanceAliases(int status, int unused);
int GetInstanceAliasCount(void);

[[noreturn]] void ExitSimulation(int status);
[[noreturn]] void ExitSimulationPtr(const int* status);
// Returns only when the current system has a fatal-message hook, which then handles the text.
void FatalError(const char* text);
[[noreturn]] void FatalAllocError(const char* routine);

// The keeping sink: keeps the last 20 messages instead of printing them and prints them at the
// end of a run that failed; at the end of every run (PrintKeptMessages) the sink installed before
// it comes back.
void InstallKeepingSink(void);
int KeepingSink(FILE* stream, const char* format, va_list args);
int KeepMessage(const char* format, va_list args);
void PrintKeptMessages(int status, int unused);

}  // extern "C"
