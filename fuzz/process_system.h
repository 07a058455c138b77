// The system of a fuzz target that keeps one for the whole process: created on first use with
// fatal stops that throw SimulationExit, and messages discarded.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "interfaces/instance/instance_state.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace zyr::fuzz {

inline int DiscardMessage(FILE*, const char*, va_list) { return 0; }

inline ZYRSystem* ProcessSystem()
{
    static ZYRSystem* system = [] {
        ZYRSystem* s = nullptr;
        zyr::runtime::InstallSystemParts();
        CreateSystem(&s, 1, 1, 1, 1);
        s->exitCallback = ZYRErrorExit;
        SetMessageSink(DiscardMessage);
        return s;
    }();
    return system;
}

}  // namespace zyr::fuzz
