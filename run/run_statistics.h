// Run statistics of a system: model and Jacobian evaluations, successful steps by method and
// order, discontinuities and the step sizes used, with the summary printed at the end of a run.
#pragma once

#include <cstdint>

#include "core/zyr_system.h"

extern "C" {

enum { ZYR_ADAMS_ORDERS = 12, ZYR_BDF_ORDERS = 5 };

struct RunStatistics {
    int64_t functionEvaluations;
    int64_t jacobianEvaluations;
    int64_t adamsSteps[ZYR_ADAMS_ORDERS];  // adamsSteps[0] == -1: no Adams integrator in the run
    int64_t bdfSteps[ZYR_BDF_ORDERS];
    int64_t discontinuities;
    double minimumStep;  // kept by the variable-step integrator, 1e30 until it records a step
    double maximumStep;  // kept by the variable-step integrator, -1e30 until it records a step
    double lastRecordedStep;
    double largestRecordedStep;   // 0: none yet
    double smallestRecordedStep;  // 0: none yet
    int64_t fixedSteps;           // steps of the fixed-step schemes since their initialisation
};

struct RunStatistics* CreateRunStatistics(void);
void FreeRunStatistics(struct RunStatistics* statistics);
void ResetRunStatistics(ZYRSystem* system);
void CountFunctionEval(ZYRSystem* system);
void CountJacobianEval(ZYRSystem* system);
// A step of a fixed-step scheme (Runge-Kutta, Adams-Bashforth); ResetFixedStepCount starts the
// count of a run's fixed steps again.
void CountFixedStep(ZYRSystem* system);
void ResetFixedStepCount(ZYRSystem* system);
void GetStatisticsCounters(ZYRSystem* system, int64_t** discontinuities, int64_t** adams, int64_t** bdf,
                           double** maximumStep, double** minimumStep);
void RecordStepSize(ZYRSystem* system, double h);
int64_t GetNumFunctionEvals(ZYRSystem* system);
int64_t GetNumJacobianEvals(ZYRSystem* system);
int64_t GetNumDiscontinuities(ZYRSystem* system);
int64_t GetNumSteps(ZYRSystem* system);
void GetAdamsStepCounts(ZYRSystem* system, double out[ZYR_ADAMS_ORDERS]);
void GetBDFStepCounts(ZYRSystem* system, double out[ZYR_BDF_ORDERS]);
double GetLogLastStep(ZYRSystem* system);
double GetLogMinStep(ZYRSystem* system);
double GetLogMaxStep(ZYRSystem* system);
void PrintRunStatistics(ZYRSystem* system);

}  // extern "C"
