// Small routines of the DAE solver package: the machine precision, a stored sum and the package's
// message settings (an output channel, not set until first asked for, and a message flag). Every
// argument is passed by reference.
#pragma once

extern "C" {

// 2^-52 (2.220446049250313e-16) whatever the selector.
double dmacheps(int* selector);

// c = a + b.
void storedsum(double* a, double* b, double* c);

// Selector 1 addresses the channel (-1 until first asked for, then 6), selector 2 the message
// flag (starts at 1): returns the current value, then stores value when set is not 0. Any other
// selector changes nothing and returns 0.
int msgsetting(int* selector, int* value, int* set);

// Sets the message flag when flag is 0 or 1.
void setmsgflag(int* flag);

// Sets the channel when it is positive.
void setmsgunit(int* channel);

}  // extern "C"
