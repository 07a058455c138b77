// Tolerances, steps and the communication interval: what the integrators take from the
// simulation options, with per-state error-test overrides that submodels may request.
#pragma once

#include "core/zyr_system.h"

extern "C" {

void SetInitialTimeStep(double h);
double GetInitialTimeStep(ZYRSystem* system);
// Overrides the error test of the state whose value lives at the given address: mode 0 mixed,
// 1 relative, 2 absolute, with the options' tolerance at the time of the call.
void SetErrorTestMode(const double* stateValue, unsigned int mode);
void GetStateTolerances(ZYRSystem* system, double* absolute, double* relative, int n);
void GetDefaultTolerances(ZYRSystem* system, double* absolute, double* relative, double* maximumStep);
void setintol(const double* tolerance, const unsigned int* errorType);
// 1 when the maximum step was lowered to h, 0 when it was kept, -1 (with a message) for h not positive.
int setmaxstep(const double* h);
void SetCommInterval(double interval);
void UpdateCommInterval(ZYRSystem* system);
double GetCommInterval(void);
void AdjustNextPrintTime(ZYRSystem* system, double t, double* interval, double* nextPrintTime, double tolerance);
double GetStartTime(void);
void SetStartTime(double t);
double GetFinalTime(void);
void SetFinalTime(double t);
double GetPrintInterval(ZYRSystem* system);

}  // extern "C"
