// Enable flags of a system's states: a disabled state's derivative is forced to zero after
// every model evaluation, and the integrators skip its Jacobian column. The record lives in the
// registry slot "ZYR_STATE_STATUS" for one run and is released at its end.
#pragma once

extern "C" {

typedef struct EnableStates {
    int disabledCount;
    int* flags;  // one per unknown: 1 enabled, 0 disabled
} EnableStates;

EnableStates* InitializeEnableStatesIfNecessary(void);
// 1 when the flag was stored; 0 for a flag other than 0 or 1, or a value that is not a state.
int EnableState(const double* stateValue, const unsigned int* flag);
int IsStateEnabled(const int* index);
void ApplyEnableStates(double* values, int n);
// The value of a state's derivative (or of its row in a Jacobian column) under its enable flag:
// itself when enabled, a zero of its sign when disabled (an inf or NaN derivative too).
double ApplyEnableFlag(double value, int flag);

}  // extern "C"
