// Explicit fixed-step integration: Adams-Bashforth and Runge-Kutta of order 1 to 4.
//
// The stage buffer k that the caller passes holds blocks of n doubles. Block 0 is the
// derivative at the current point. Adams-Bashforth keeps the older derivatives in blocks 1 to
// order - 1 (newest first); Runge-Kutta puts its stage derivatives in blocks 1 to order - 1 and
// the stage state in block `order`, so the buffer holds (order + 1) * n doubles. Every model
// evaluation goes through the system's model-evaluation slot.
//
// Runge-Kutta variants: variant 1 selects the first coefficient set (order 2 Heun, order 3
// Ralston, order 4 the classical scheme); the default variant gives order 2 the midpoint rule,
// order 3 Heun's third-order scheme and order 4 Kutta's three-eighths rule with its own stages
// at t + h/3 and t + 2h/3.
#pragma once

#include "core/zyr_system.h"

extern "C" {

struct FixedStepState {
    int variant;            // 1 selects the first coefficient set of the Runge-Kutta schemes
    int intermediateStage;  // 1 while a Runge-Kutta step evaluates its stages
    int stepCount;          // steps since the last initialisation
};

struct FixedStepState* InitFixedStepState(ZYRSystem* system);
void FreeFixedStepState(ZYRSystem* system);
// 1 when stored, 0 without a fixed-step record.
int setintermstep(ZYRSystem* system, int value);
int isintermstep(void);
void SetRKVariant(int variant);
int GetRKVariant(void);

void AdamsBashforthStep(ZYRSystem* system, int n, unsigned order, double* t, double h, double* y, double* k);
void RungeKuttaStep(ZYRSystem* system, int n, int order, double* t, double h, double* y, double* k);

void FixedStepWarning(double h, double interval);

}  // extern "C"

namespace zyr::runtime {

// The evaluation of a point that a fixed step reached or starts from, into ydot: a free
// evaluation takes the events and samples due at t from y (and may change y), then one with the
// branches it chose gives the derivatives, the outputs and, with print, the print values. A
// submodel that acts on an event gives the derivative of the point before it in the evaluation
// that takes it (a reset integrator's rate is 0 there): that one cannot start the next step.
void EvaluateFixedStepPoint(ZYRSystem* system, double t, double* y, double* ydot, bool print);

// EvaluateFixedStepPoint on the Adams-Bashforth road, for the n rates the steps integrate: where
// the events taken at t change a rate, the history is dropped and the next step starts the
// method again from ydot.
void EvaluateAdamsBashforthPoint(ZYRSystem* system, int n, double t, double* y, double* ydot, bool print);

// One Adams-Bashforth step of s on a history spaced h: s = h is AdamsBashforthStep; a shorter s
// (a last step that ends at the final time) integrates the polynomial through the history over
// s, and the next step starts the method again, as the history then has no common spacing.
void AdamsBashforthAdvance(ZYRSystem* system, int n, unsigned order, double* t, double h, double s, double* y,
                           double* k);

}  // namespace zyr::runtime

extern "C" {

// The print interval adapted to the step h: just below a nearly integral multiple of h, or the
// smallest multiple of h not below the communication interval.
double FixedStepCommInterval(double h, double previous);
double NextFixedStepPrintTime(double* intervalOut, double t, double finalTime, double previous, double h);
// Integrates from t to tout with a results record at t (unless continuing) and at print times;
// a step that would end beyond tout is cut to end there, where the last record is written.
// Always 1; a step or interval that is not positive stops the run.
int FixedStepIntegrate(ZYRSystem* system, int n, double t, double tout, double interval, double* y, double* k,
                       int family, int order, double h);

}  // extern "C"
