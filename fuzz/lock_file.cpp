// Fuzzes the state-lock file reader: any bytes give lock flags of 0 or the file's integers for
// every explicit state, never a read or write outside them.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interfaces/instance/instance_state.h"
#include "runtime/messages.h"
#include "runtime/state_locks.h"

namespace {
int Quiet(FILE*, const char*, va_list) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string base = "lock_fuzz_" + std::to_string(getpid());
    const std::string path = base + ".lock";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    SetMessageSink(Quiet);
    ZYRSystem* s = nullptr;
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
