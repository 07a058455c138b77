// The current system of a benchmark program: messages discarded and the run's parts installed.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "interfaces/instance/instance_state.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace zyr::bench {

inline int Silent(FILE*, const char*, va_list) { return 0; }

// Creates a system of the given sizes and makes it current; with trapExits, fatal stops throw
// SimulationExit instead of ending the program.
inline ZYRSystem* MakeBenchSystem(int states, int working, int fixed, bool trapExits)
{
    SetMessageSink(Silent);
    zyr::runtime::InstallSystemParts();
    ZYRSystem* system = nullptr;
    CreateSystem(&system, states, working, states, fixed);
    if (trapExits) system->exitCallback = ZYRErrorExit;
    SetCurrentSystem(system);
    return system;
}

}  // namespace zyr::bench
