// The coupling state of a one-dimensional flow computation and the slave-mode flag that the
// variable-step driver polls: the coupling mode, two coupling numbers, the coupling data file
// name "%s.cfd1d.dp", a stop request with its time, and a separate update-request flag.
//
// The record is created by the first mode setter and lives until the process ends. The calls
// that need it (GetCfd1dNumbers, SetCfd1dFileName, RequestCfd1dStop, GetCfd1dStopFlag,
// GetCfd1dStopTime) leave their outputs at 0 (SetCfd1dFileName returns -1) when no mode was set.
#pragma once

// IsSlaveMode and SetSlaveMode.
#include "core/run_flags.h"

extern "C" {

struct Cfd1dState;

struct Cfd1dState* SetCfd1dMode(int mode);
struct Cfd1dState* SetCfd1dMode2(int first, int second);
int IsCfd1dActive(void);
int IsCfd1dMode1(void);
int IsCfd1dMode2(void);
void GetCfd1dNumbers(int* first, int* second);
// 0 and the name "%s.cfd1d.dp.%s" (or "%s.cfd1d.dp" for a null suffix); -1 and no name when it
// needs more than 511 characters.
int SetCfd1dFileName(const char* base, const char* suffix);
const char* GetCfd1dFileName(void);
void RequestCfd1dStop(double t);
int GetCfd1dStopFlag(void);
int Cfd1dStopRequested(void);
double GetCfd1dStopTime(void);
void RequestCfd1dUpdate(void);
int Cfd1dUpdateRequested(void);
void Cfd1dClearUpdate(void);

}  // extern "C"
