// The process-wide switch with which a host makes the variable-step driver treat every interval
// it is asked to integrate as the last interval of the run. 0 at load; never cleared once set.
#pragma once

extern "C" {

void SetForcedLastInterval(void);
int isforcedlastinterval(void);

}  // extern "C"
