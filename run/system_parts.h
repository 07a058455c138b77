// The sub-records of a system record that the run owns: options, the real-time clock, the run
// statistics, the linear-analysis state, the fixed-step record and the results stream.
#pragma once

#include "core/zyr_system.h"

namespace zyr::runtime {

// Makes every system created from now on in this process carry the run's sub-records, reset
// them with ResetSystem and release them with DeleteSystem, and gives the DAE routines their
// services (lock store, state titles, communication interval, locked linearisation, iteration
// matrix rebuild, implicit Jacobian files). A program that links the run layer has them
// installed as it starts; calling this again is harmless, and puts them back where a test
// replaced them (SetSystemPartsHooks, SetDaeServices).
void InstallSystemParts();

}  // namespace zyr::runtime
