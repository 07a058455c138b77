// Evaluation of a caller's string-function object with a fixed number of arguments and one value:
// an object made for more variables gets zeros for the missing ones, and only its first value is
// kept, so that no object can read or write past the caller's arrays.
#pragma once

#include <algorithm>

#include "numerics/strfun/string_functions.h"

namespace zyr::properties {

// 1 when the value was written, 0 on failure (after the string-function message for a bad handle).
inline int EvaluateObject(int handle, const double* args, int n, double* value)
{
    const ExpressStructure* e = GetExpressStructure(handle);
    if (e && e->arguments <= n && e->outputs <= 1) return streval(&handle, const_cast<double*>(args), value);
    if (!e) return streval(&handle, const_cast<double*>(args), value);  // reports the bad handle
    static thread_local double in[STRFUN_MAX_ARGUMENTS], out[STRFUN_MAX_ARGUMENTS];
    const int count = std::min(e->arguments, static_cast<int>(STRFUN_MAX_ARGUMENTS));
    std::fill(in, in + count, 0.0);
    std::copy(args, args + std::min(n, count), in);
    const int status = streval(&handle, in, out);
    if (status) *value = out[0];
    return status;
}

}  // namespace zyr::properties
