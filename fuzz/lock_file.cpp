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
    const std::string path = zyr::fuzz::WriteInput(data, size, "input.lock");
    if (path.empty()) return 0;
    const std::string base = path.substr(0, path.size() - 5);  // the reader adds ".lock"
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
    std::remove(path.c_str());
    return 0;
}
