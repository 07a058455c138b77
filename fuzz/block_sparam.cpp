// Fuzzes the block's decoding of its S-function parameters: a parameter typed as text becomes
// an array, which the block reads as titles, reals and integers and as the results settings of
// its first parameter. Every decoded string ends within its row; malformed settings end in the
// block's MATLAB error, never in a crash.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "interfaces/simulink/zyr_simulink_me.h"
#include "platform/mex/mex_host.h"
#include "platform/params/block_param.h"
#include "core/messages.h"

namespace {
int Quiet(FILE*, const char*, va_list) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetMessageSink(Quiet);
    zyr::platform::BlockParam p;
    try {
        p = zyr::platform::ParseBlockParam(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const zyr::platform::BlockParamError&) {
        return 0;
    }
    mxArray* array = nullptr;
    if (p.kind == zyr::platform::BlockParam::Kind::Double) {
        array = mxCreateDoubleMatrix(p.rows, p.cols, mxREAL);
        if (array && !p.reals.empty()) std::copy(p.reals.begin(), p.reals.end(), mxGetPr(array));
    } else {
        std::vector<const char*> rows;
        for (const auto& t : p.texts) rows.push_back(t.c_str());
        array = mxCreateCharMatrixFromStrings(rows.size(), rows.data());
    }
    if (!array) return 0;

    int count = 0, rows = 0, columns = 0;
    char** strings = zyrGetStringsFromSParam(array, &count, &rows, &columns);
    for (int i = 0; strings && i < rows; ++i)
        if (std::strlen(strings[i]) > static_cast<std::size_t>(columns)) abort();
    zyrFreeStrings(strings, rows);

    double* reals = zyrGetRealsFromSParam(array, &count);
    int intCount = 0;
    int* ints = zyrGetIntsFromSParam(array, &intCount);
    if (intCount != count) abort();
    if (reals) {
        SimStruct S{};
        SImOptions record{};
        try {
            zyrSetPrintOptions(&S, count, reals, &record, 1);
            if (record.resultsOff != 0 && record.resultsOff != 1) abort();
        } catch (const zyr::mex::MexError&) {
        }
    }
    free(reals);
    free(ints);
    mxDestroyArray(array);
    return 0;
}
