// Private to the thermal network submodels: what more than one of them uses.
#pragma once

namespace zyr::submodels::thermal {

// A capacity or a port at or below this temperature [degC] is refused.
constexpr double kAbsoluteZero = -273.15;

}  // namespace zyr::submodels::thermal
