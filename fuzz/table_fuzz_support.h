// Shared frame of the table-file fuzz targets: a current system whose fatal stops throw, a
// silent message sink, and the end of a run after every input so that the table store and the
// units database start empty each time. The input goes to a file in the process's private
// folder (fuzz/scratch_files.h).
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/process_system.h"
#include "fuzz/scratch_files.h"
#include "interfaces/instance/instance_state.h"
#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace zyr::fuzz {

// One run per input: created current, ended (at-end registry) and deleted on scope exit.
class FuzzRun {
public:
    FuzzRun()
    {
        SetMessageSink(DiscardMessage);
        zyr::runtime::InstallSystemParts();
        CreateSystem(&system_, 1, 1, 1, 1);
        system_->exitCallback = ZYRErrorExit;
        SetCurrentSystem(system_);
        setenv("ZYR", ZYR_SOURCE_DIR "/data", 1);
    }
    ~FuzzRun()
    {
        SetCurrentSystem(system_);
        try {
            ZyrcallAtEnd(0);
        } catch (const zyr::runtime::SimulationExit&) {
        }
        FreeAtEndRegistry();
        DeleteSystem(&system_);
        SetCurrentSystem(nullptr);
    }
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;

private:
    ZYRSystem* system_ = nullptr;
};

}  // namespace zyr::fuzz
