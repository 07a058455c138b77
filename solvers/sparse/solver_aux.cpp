/*
 * Keeps the package's message channel and message flag as two process-wide values that msgsetting
 * reads and writes, and the two setters filter their input before going through it. dmacheps
 * builds 2^-53 by halving and then doubles it.
 */
#include "solvers/sparse/solver_aux.h"

namespace {

// The package's message settings: one channel and one flag per process.
int g_channel = -1;
int g_messageFlag = 1;

}  // namespace

extern "C" {

double dmacheps(int* /*selector*/)
{
    double u = 1.0;
    for (int i = 0; i < 53; ++i) u *= 0.5;
    return 2.0 * u;
}

void storedsum(double* a, double* b, double* c) { *c = *a + *b; }

int msgsetting(int* selector, int* value, int* set)
{
    int* setting = nullptr;
    if (*selector == 1) {
        // The channel becomes 6 only when selector 1 reads it while it is still -1.
        if (g_channel == -1) g_channel = 6;
        setting = &g_channel;
    } else if (*selector == 2) {
        setting = &g_messageFlag;
    } else {
        return 0;
    }
    const int current = *setting;
    if (*set != 0) *setting = *value;
    return current;
}

void setmsgflag(int* flag)
{
    if (*flag < 0 || *flag > 1) return;
    int selector = 2;
    int set = 1;
    msgsetting(&selector, flag, &set);
}

void setmsgunit(int* channel)
{
    if (*channel <= 0) return;
    int selector = 1;
    int set = 1;
    msgsetting(&selector, channel, &set);
}

}  // extern "C"
