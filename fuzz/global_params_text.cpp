// Fuzzes the global-parameter text-file readers: arbitrary lines of any length must be parsed
// into records or dropped, never overflow a field, and what the writer takes of it must read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_files.h"
#include "params/global_params_files.h"

namespace {

const std::string& Dir() { return zyr::fuzz::ScratchDir(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Dir() + "/in_.gp";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    GPParameterList list{};
    if (GPTextReadFile(path.c_str(), &list) == 0) {
        const std::string out = Dir() + "/out_.gp";
        // The writer refuses, before the file is touched, what would not read back as it is (a
        // field that the reading of its Latin-1 bytes left empty); what it writes reads back whole.
        if (GPTextWriteFile(out.c_str(), &list) != 0) {
            if (access(out.c_str(), F_OK) == 0) abort();
        } else {
            GPParameterList back{};
            if (GPTextReadFile(out.c_str(), &back) != 0 || back.count != list.count) abort();
            GPParameterListFreeItems(&back);
            free(back.items);
        }
    }
    GPParameterListFreeItems(&list);
    free(list.items);

    unsigned count = 0;
    char** names = nullptr;
    if (GPTextReadNames(path.c_str(), &count, &names) == 0) GPStringArrayFree(&names, count);
    free(names);
    zyr::fuzz::EmptyScratchDir();
    return 0;
}
