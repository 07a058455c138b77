// The step-control log (.err) and the performance-analyzer log (.zyrperf): which states
// limited the integrator's steps, and (when discontinuity logging is on) which submodel
// instances caused discontinuities; plus the per-state report printed with the run statistics
// and the title of a state from the state-titles file.
#pragma once

#include <cstdio>

#include "core/zyr_system.h"

extern "C" {

void WriteStepControlLog(ZYRSystem* system, int close);
void OpenPerfLog(ZYRSystem* system, double startTime, double finalTime);
void WritePerfStepControl(ZYRSystem* system);
void WritePerfDiscon(ZYRSystem* system);
void ClosePerfFile(ZYRSystem* system);
void ClosePerfFileAtEnd(int status, int unused);
void PrintStepControlReport(ZYRSystem* system);
void PrintStateTitle(FILE* stream, int stateNumber);

}  // extern "C"
