// The ring of the last 20 discontinuity messages (kept in the discontinuity record) and the
// optional per-instance discontinuity log (DISCLOG) that feeds the performance log.
#pragma once

#include <cstdio>

#include "core/zyr_system.h"

extern "C" {

enum { DISCON_TEXT_SIZE = 160, DISCLOG_NAME_SIZE = 80 };

typedef struct DiscLogEntry {
    int kind;
    char name[DISCLOG_NAME_SIZE];
    int instance;
    int count;
} DiscLogEntry;

struct DISCLOG {
    int capacity;
    int count;
    DiscLogEntry** sorted;  // by name (byte-wise), then instance, ascending
    DiscLogEntry* entries;
    int enabled;
};

void RecordDisconMessage(int kind, const char* name, int instance);
void TruncateDisconMessages(double t);
void CountDisconMessage(void);
double GetDisconMessageTime(void);
void SuppressDisconMessages(void);
void AllowDisconMessages(void);
int GetDisconMessageCount(void);
// The time and ring slot of the newest message: 1, or 0 (nothing written) when the ring is empty.
int GetNewestDisconMessage(double* time, int* slot);
// text must hold DISCON_TEXT_SIZE bytes, name DISCON_NAME_SIZE. 0: formatted; 1: no message at
// that position (0 is the oldest, GetDisconMessageCount() - 1 the newest): text and name empty.
int FormatDisconMessage(int position, char* text, int* kind, char* name, int* instance);
void PrintDisconMessages(int advice);
void PrintLastDisconMessage(FILE* stream);
void LogLastDisconMessage(void);

struct DISCLOG* CreateDiscLog(void);
void DISCLOG_SetParam(unsigned int mode);
int IsDiscLogOn(void);
void InitDiscLog(struct DISCLOG* log, int capacity);
void ClearDiscLog(struct DISCLOG* log);
void FreeDiscLog(void);
void AddDiscLogEntry(int kind, const char* name, int instance);

}  // extern "C"
