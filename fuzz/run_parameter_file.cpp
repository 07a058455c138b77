// Fuzzes the run-parameter (.sim) reader: any bytes give either the options or an error text,
// and a failed read leaves the options untouched.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch_files.h"
#include "run/sim_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zyr::fuzz::InputFile path(data, size, "run.sim");

    SImOptions* options = CreateSImOptions();
    SImOptions before;
    memcpy(&before, options, sizeof before);
    char error[ZYR_RUN_PARAM_ERROR_SIZE];
    error[0] = '\0';
    int ok = ReadRunParamFile(options, path.c_str(), error);
    if (!ok && (memcmp(&before, options, sizeof before) != 0 || error[0] == '\0')) abort();
    if (ok && error[0] != '\0') abort();

    // The same bytes as the two strings of the string reader.
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\n');
    std::string first = text.substr(0, cut);
    std::string second = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const char* strings[2] = {first.c_str(), second.c_str()};
    ReadRunParamStrings(options, strings, 2);
    SetDefaultTolerances(options);
    FreeSImOptions(options);
    return 0;
}
