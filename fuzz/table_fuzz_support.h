// Shared frame of the table-file fuzz targets: a current system whose fatal stops throw, a
// silent message sink, the fuzz input written to a file of its own, and the end of a run after
// every input so that the table store and the units database start empty each time.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/process_system.h"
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

// The input as a file in the temporary directory; the same name for every input of a process.
inline std::string WriteInput(const uint8_t* data, size_t size, const char* name)
{
    std::string path = std::string(P_tmpdir) + "/zyr_fuzz_" + std::to_string(getpid()) + "_" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return std::string();
    fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

}  // namespace zyr::fuzz
