// Fuzzes the state-lock file reader: any bytes give lock flags of 0 or the file's integers for
// every explicit state, never a read or write outside them.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/table_fuzz_support.h"
#include "interfaces/instance/instance_state.h"
#include "core/messages.h"
#include "params/state_locks.h"
#include "run/system_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "input.lock");
    const std::string base = zyr::fuzz::ScratchPath("input");  // the reader adds ".lock"
    SetMessageSink(zyr::fuzz::DiscardMessage);
    ZYRSystem* s = nullptr;
    zyr::runtime::InstallSystemParts();
    if (CreateSystem(&s, 5, 2, 5, 0) != 0) return 0;
    s->exitCallback = ZYRErrorExit;
    SetCurrentSystem(s);
    ReadStateLockFile(base.c_str());
    for (int i = 0; i < 5; ++i) (void)IsStateLocked(i);
    try {
        IsStateLocked(5);
        abort();  // must stop
    } catch (const zyr::runtime::SimulationExit&) {
    }
    SetCurrentSystem(nullptr);
    DeleteSystem(&s);
    return 0;
}
