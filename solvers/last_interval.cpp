/*
 * Holds the forced-last-interval switch: set once, never cleared.
 */
#include "solvers/last_interval.h"

namespace {
int g_forcedLastInterval = 0;
}

extern "C" {

void SetForcedLastInterval(void) { g_forcedLastInterval = 1; }
int isforcedlastinterval(void) { return g_forcedLastInterval; }

}  // extern "C"
