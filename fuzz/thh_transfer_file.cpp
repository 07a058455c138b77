// Fuzzes the reader of the thermal-hydraulic transfer file: arbitrary bytes as the file a slave
// reads, in a fresh system for each input. Bad data must end in the run's fatal stop, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/process_system.h"
#include "fuzz/scratch_files.h"
#include "properties/liquids/transfer_file.h"
#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader adds ".thhdp" to the base name.
    static const std::string base = zyr::fuzz::ScratchPath("transfer");
    const zyr::fuzz::InputFile input(data, size, "transfer.thhdp");

    zyr::runtime::InstallSystemParts();
    zyr::fuzz::ProcessSystem();  // installs the message sink once
    ZYRSystem* system = nullptr;
    if (CreateSystem(&system, 1, 1, 1, 1) != 0) return 0;
    system->exitCallback = ZYRErrorExit;
    SetCurrentSystem(system);
    try {
        SetRunType(ZYR_RUN_DYNAMIC);
        thh_read_transfer_file(base.c_str(), 0, nullptr);
    } catch (const zyr::runtime::SimulationExit&) {
    }
    ZyrcallAtEnd(0);
    FreeAtEndRegistry();
    DeleteSystem(&system);
    SetCurrentSystem(nullptr);
    return 0;
}
