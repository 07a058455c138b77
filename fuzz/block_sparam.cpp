// Fuzzes the block's decoding of its S-function parameters: a parameter typed as text becomes
// an array, which the block reads as titles, reals and integers and as the results settings of
// its first parameter; the lines of the input, each a parameter, go through the block's check of
// their number and form. Every decoded string ends within its row; malformed settings and
// parameters end in the block's MATLAB error, never in a crash.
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

mxArray* ToArray(const zyr::platform::BlockParam& p)
{
    if (p.kind == zyr::platform::BlockParam::Kind::Double) {
        mxArray* array = mxCreateDoubleMatrix(p.rows, p.cols, mxREAL);
        if (array && !p.reals.empty()) std::copy(p.reals.begin(), p.reals.end(), mxGetPr(array));
        return array;
    }
    std::vector<const char*> rows;
    for (const auto& t : p.texts) rows.push_back(t.c_str());
    return mxCreateCharMatrixFromStrings(rows.size(), rows.data());
}

// Each line a parameter (at most 9, so that too many is tried too), checked as the block checks
// them while it is sized: accepted or refused with the block's MATLAB error.
void CheckParameterLines(std::string_view text)
{
    std::vector<mxArray*> params;
    bool parsed = true;
    while (parsed && params.size() < 9 && !text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        try {
            mxArray* array = ToArray(zyr::platform::ParseBlockParam(text.substr(0, end)));
            if (array) params.push_back(array);
        } catch (const zyr::platform::BlockParamError&) {
            parsed = false;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (parsed) {
        std::vector<const mxArray*> given(params.begin(), params.end());
        SimStruct S{};
        S.numSFcnParamsGiven = static_cast<int_T>(given.size());
        S.sfcnParams = given.data();
        try {
            zyrCheckRunParams(&S);
        } catch (const zyr::mex::MexError&) {
        }
    }
    for (mxArray* array : params) mxDestroyArray(array);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetMessageSink(Quiet);
    CheckParameterLines(std::string_view(reinterpret_cast<const char*>(data), size));
    zyr::platform::BlockParam p;
    try {
        p = zyr::platform::ParseBlockParam(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const zyr::platform::BlockParamError&) {
        return 0;
    }
    mxArray* array = ToArray(p);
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
