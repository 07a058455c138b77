// Shared pieces of the storage library: string-function creation with the cell's out-of-range
// settings, the charge/discharge selection and the range rule.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "numerics/strfun/string_functions.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

namespace zyr::submodels::storage {

namespace {
constexpr int kMaxTokens = 4;  // the aging-rate tables have four
}

int CreateCellFunction(char* text, int tokenCount, const char* const* tokens, const char* const* units,
                       int interpolation, const int* linearModes, int cubicMode, int discontinuity, int dimension)
{
    if (tokenCount < 1 || tokenCount > kMaxTokens) return -1;
    int code = interpolation + 1;
    int flag = discontinuity - 1;
    int linear[2 * kMaxTokens], cubic[2 * kMaxTokens];
    double bounds[2 * kMaxTokens] = {};
    for (int i = 0; i < 2 * tokenCount; ++i) {
        linear[i] = code == 3 ? 1 : linearModes[i];  // cubic interpolation: linear modes unused
        cubic[i] = cubicMode;
    }
    // The service may edit names and units in place: local copies.
    char nameText[kMaxTokens][8] = {}, unitText[kMaxTokens + 1][16] = {};
    char* names[kMaxTokens];
    char* unitList[kMaxTokens + 1];
    for (int i = 0; i < tokenCount; ++i) names[i] = strncpy(nameText[i], tokens[i], sizeof nameText[i] - 1);
    for (int i = 0; i <= tokenCount; ++i) unitList[i] = strncpy(unitText[i], units[i], sizeof unitText[i] - 1);
    int count = tokenCount;
    return strinitu(text, &dimension, names, &count, &code, linear, cubic, bounds, &flag, unitList);
}

double SelectBranch(int transition, double minimumCurrent, double current, int* branch, double c, double d)
{
    if (transition == 2) return c + (0.5 + 0.5 * std::tanh(-3.0 * current / minimumCurrent)) * (d - c);
    const int charging = current > 0.0 ? 1 : 0;
    if (GetDisconMode() == 0)
        *branch = charging;
    else if (*branch != charging)
        ESSFlagDiscon_();
    return *branch == 1 ? c : d;
}

bool RangeRule(bool inside, const char* message)
{
    if (inside) return true;
    ESSFlagDiscon_();
    if (GetDisconMode() != 0) return true;
    FPrintMessage(stderr, "%s", message);
    return false;
}

}  // namespace zyr::submodels::storage

extern "C" void ESSFlagDiscon_(void)
{
    const int changed = 1;
    FlagDiscon(&changed);
}
