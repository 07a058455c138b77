// Values and slopes of the one-axis splines that hold saturation curves, and the floor that keeps
// a curve value positive: shared by the curve builder and the saturation records.
#pragma once

#include "numerics/interpolation/nd_spline.h"

namespace zyr::properties::tpf {

constexpr double kCurveFloor = 1e-12;

inline double SplineValue(int handle, double x)
{
    double v = 0.0;
    spleval(&handle, &x, &v);
    return v;
}

inline double SplineSlope(int handle, double x)
{
    double v = 0.0;
    int direction = 1;
    splevald(&handle, &direction, &x, &v);
    return v;
}

inline double CurveFloor(double v) { return v > kCurveFloor ? v : kCurveFloor; }

}  // namespace zyr::properties::tpf
