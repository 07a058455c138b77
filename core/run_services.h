// Services of the run layer that the layers below it (submodels, libraries) need: the options'
// optional-output bits, the start time, the maximum-step request, the run statistics and the
// error-test mode of a state. The run layer fills the table in the system record when it creates
// the run's sub-records; a system without them (a bare core system) answers with neutral values.
#pragma once

#include "core/zyr_system.h"

extern "C" {

enum { ZYR_REPORT_ADAMS_ORDERS = 12, ZYR_REPORT_BDF_ORDERS = 5 };

// The run statistics as a submodel reports them (counts as doubles, step sizes as log10 of s).
typedef struct ZYRRunReport {
    double cpuTime;
    double elapsedTime;
    double functionEvaluations;
    double jacobianEvaluations;
    double discontinuities;
    double steps;
    double adams[ZYR_REPORT_ADAMS_ORDERS];
    double bdf[ZYR_REPORT_BDF_ORDERS];
    double logLastStep;
    double logMinStep;
    double logMaxStep;
} ZYRRunReport;

typedef struct ZYRRunServices {
    int (*outputOptions)(ZYRSystem* system);  // bits: 1 activity, 2 power, 4 extra output
    double (*startTime)(void);                // of the current system's options
    int (*setMaxStep)(const double* h);       // -1 refused (message), 1 lowered, 0 unchanged
    void (*report)(ZYRSystem* system, ZYRRunReport* report);
    void (*setErrorTestMode)(const double* stateValue, unsigned int mode);  // 0 mixed, 1 relative, 2 absolute
} ZYRRunServices;

// The optional-output bits of the current system's options; 0 without the run layer.
int ZyrRunOutputOptions(void);
// The start time of the run; 0 without the run layer.
double ZyrRunStartTime(void);
// Asks the run to lower its maximum step to *h; 0 (unchanged) without the run layer.
int ZyrRunSetMaxStep(const double* h);
// Fills the report from the current system's statistics; all zeros without the run layer.
void ZyrRunReportOf(ZYRRunReport* report);
// Gives the state at stateValue the error test of mode (0 mixed, 1 relative, 2 absolute); the run
// layer stops the run on a value that is not a state or a bad mode. Nothing without the run layer,
// whose options hold the tolerance.
void ZyrRunSetErrorTestMode(const double* stateValue, unsigned int mode);

}  // extern "C"
