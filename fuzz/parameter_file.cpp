// Fuzzes the parameter-file reader over a small table of every kind: any bytes give 0 (read),
// -100, -103 or -104 (refused, the last with a "Check parameters of " message) or a fatal stop,
// never a crash, and a protected entry keeps its value.
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/table_fuzz_support.h"
#include "interfaces/instance/instance_state.h"
#include "core/at_end.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "params/model_params.h"
#include "params/parameter_file.h"
#include "run/system_parts.h"

namespace {

constexpr ModelDescription kDescription = {1, 1, 0, 0, 1, 4, 7, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr VariableTableEntry kTable[7] = {
    {1, 0, 0, -1, 0, 0}, {0, 0, 0, -1, 0, 0}, {2, 0, 0, -1, 0, 0}, {3, 0, 0, 1, 1, 0},
    {4, 0, 0, 0, 1, 0},  {5, 0, 0, 2, 1, 0},  {0, 0, 1, -1, 1, 1},
};
constexpr const char* kInstances[2] = {"A instance 1", "B instance 1"};
constexpr int32_t kStates[1] = {0};
constexpr int32_t kFixed[1] = {2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "parameter.data");
    SetMessageSink(zyr::fuzz::DiscardMessage);
    ZYRSystem* s = nullptr;
    zyr::runtime::InstallSystemParts();
    if (CreateSystem(&s, 1, 4, 1, 1) != 0) return 0;
    s->exitCallback = ZYRErrorExit;
    SetCurrentSystem(s);
    SetRealGlobalParam("g", 1.5, 1);
    SetTextGlobalParam("T", "text", 1);
    ModelParams* store = nullptr;
    // Entry 6 is set to 42 and then marked as skipped on read, so after each reading below it must
    // still hold 42, whatever the file says.
    if (CreateModelParams(&store, &kDescription, kTable, nullptr, kInstances, kStates, kFixed) == 0) {
        SetIntParam(store, 6, 42);
        SkipParamOnRead(store, 6);
        char message[PARAM_MESSAGE_SIZE];
        // The same file is read twice, first with a message buffer and then with none, so both
        // paths are tried. The buffer is emptied before its reading, so the prefix check sees only
        // that reading's message.
        for (char* buffer : {message, static_cast<char*>(nullptr)}) {
            if (buffer) buffer[0] = '\0';
            try {
                const int r = ReadParamFile(store, path.c_str(), buffer);
                if (r != 0 && r != -103 && r != -104 && r != -100) abort();
                // The 20 is the length of "Check parameters of ".
                if (r == -104 && buffer && strncmp(buffer, "Check parameters of ", 20) != 0) abort();
            } catch (const zyr::runtime::SimulationExit&) {
            }
            int kept = 0;
            GetIntParam(store, 6, &kept);
            if (kept != 42) abort();
        }
        FreeModelParams(&store);
    }
    // Each input gets its own system and store, so the end-of-run work, the registry and the
    // current system are all cleared before the system is deleted.
    ZyrcallAtEnd(0);
    FreeAtEndRegistry();
    SetCurrentSystem(nullptr);
    DeleteSystem(&s);
    return 0;
}
