// Convection correlations (Churchill and Chu for vertical plates and cylinders, the horizontal-plate
// relations of McAdams and Lloyd-Moran, Blasius and the turbulent flat plate, Hilpert for
// cylinders in cross flow).
#include "properties/heat_transfer/correlations.h"

#include <cmath>
#include <cstdio>

#include "properties/heat_transfer/expression_call.h"
#include "core/messages.h"

namespace {

constexpr double kSixthPi = 0.5235987755982988;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kFiveSixthPi = 2.6179938779914944;
constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.69314718056;

// Vertical plate (Churchill and Chu), at the Rayleigh number x.
double Vertical(double pr, double x)
{
    const double d = std::pow(1.0 + std::pow(0.492 / pr, 0.5625), 0.2962962962962963);
    const double s = 0.825 + 0.387 * std::pow(x, 1.0 / 6.0) / d;
    return s * s;
}

// Upper face of a heated plate (or lower face of a cooled one).
double HorizontalUp(double x) { return x < 4738381.34 ? 0.54 * std::pow(x, 0.25) : 0.15 * std::cbrt(x); }

// Lower face of a heated plate (or upper face of a cooled one).
double HorizontalDown(double x) { return 0.27 * std::pow(x, 0.25); }

// Free convection on an inclined plate. The horizontal relations are taken at Ra* = k^3 Ra and
// multiplied by hScale where they are blended with the vertical one: 1 gives the blend as a
// plain sum of Nusselt numbers, 1/k refers the horizontal ones to the length of Ra.
double PlateFreeNusselt(double pr, double ra, double b, double t1, double t2, double k, double hScale)
{
    if (b < 0.0) {
        FPrintMessage(stderr,
                      "\nAn inclination angle inferior to 0 (beta = %f rad) is not allowed for the calculation of "
                      "external free convection for a plate.\n",
                      b);
        ExitSimulation(1);
    }
    if (!(b <= kPi)) {
        FPrintMessage(stderr,
                      "\nAn inclination angle superior to PI (beta = %f rad) is not allowed for the calculation of "
                      "external free convection for a plate.\n",
                      b);
        ExitSimulation(1);
    }
    const bool fluidHotter = t1 > t2;
    // The temperatures give the buoyancy's direction: a Rayleigh number passed with the sign of
    // t2 - t1 is read by its magnitude (its roots were NaN).
    ra = std::fabs(ra);
    const double raStar = k * k * k * ra;
    const double s30 = std::sin(kSixthPi);
    const double sb = std::sin(b);
    const double up = HorizontalUp(raStar) * hScale, down = HorizontalDown(raStar) * hScale;
    // The blends between a horizontal relation at Ra* and the vertical one.
    auto upBlend = [&] { return up + (Vertical(pr, ra) - up) * sb; };
    if (b == 0.0) return fluidHotter ? HorizontalDown(ra) : HorizontalUp(ra);
    if (b < kSixthPi) return fluidHotter ? down + (Vertical(pr, ra * s30) - down) * sb / s30 : upBlend();
    if (b < kHalfPi) return fluidHotter ? Vertical(pr, ra * sb) : upBlend();
    if (b == kHalfPi) return Vertical(pr, ra * sb);
    if (b <= kFiveSixthPi) return fluidHotter ? upBlend() : Vertical(pr, ra * sb);
    if (b < kPi)
        return fluidHotter ? upBlend() : down + (Vertical(pr, ra * std::sin(kFiveSixthPi)) - down) * sb / s30;
    return fluidHotter ? HorizontalUp(ra) : HorizontalDown(ra);
}

}  // namespace

namespace zyr::properties {

double PlateFreeNusseltOverLength(double pr, double ra, double beta, double t1, double t2, double k)
{
    return PlateFreeNusselt(pr, ra, beta, t1, t2, k, 1.0 / k);
}

}  // namespace zyr::properties

extern "C" {

void thcvplatefree_(double* Pr, double* Ra, double* beta, double* T1, double* T2, double* k, double* Nu)
{
    *Nu = PlateFreeNusselt(*Pr, *Ra, *beta, *T1, *T2, *k, 1.0);
}

void thcvplateforced_(double* Pr, double* Re, double* Nu)
{
    const double re = *Re;
    const double p3 = std::cbrt(*Pr);
    *Nu = re < 15131.7 ? 0.664 * std::sqrt(re) * p3 : 0.037 * std::pow(re, 0.8) * p3;
}

void thcvcylfree_(double* Pr, double* Ra, double* Nu)
{
    const double d = std::pow(1.0 + std::pow(0.559 / *Pr, 0.5625), 0.2962962962962963);
    // A cylinder colder than the fluid (Ra < 0 for a caller that keeps the sign) sees the same flow
    // upside down: the Nusselt number of |Ra| (the sixth root of Ra < 0 was NaN).
    const double s = 0.6 + 0.387 * std::pow(std::fabs(*Ra), 1.0 / 6.0) / d;
    *Nu = s * s;
}

void thcvcylforced_(double* Pr, double* Re, double* Nu)
{
    const double re = *Re;
    double c, m;
    if (re < 4.0) {
        c = 0.989, m = 0.33;
    } else if (re < 40.0) {
        c = 0.911, m = 0.385;
    } else if (re < 4000.0) {
        c = 0.683, m = 0.466;
    } else if (re < 40000.0) {
        c = 0.193, m = 0.618;
    } else {
        c = 0.027, m = 0.805;
    }
    *Nu = c * std::pow(re, m) * std::cbrt(*Pr);
}

double thsmoothmax_(double* x1, double* x2, void* width)
{
    const double a1 = *x1, a2 = *x2;
    // The smooth form divides by x1 and is a relative blend around it: for x1 = 0 it divides by
    // zero and for x1 < 0 it bends the wrong way, so a floor that is not positive gives the plain
    // maximum.
    if (a1 <= 0.0) return a1 >= a2 ? a1 : a2;
    const double w = *static_cast<const double*>(width);
    // A width of zero is the sharp maximum; the blend would divide by it (0/0 = NaN at x1 = x2).
    if (w <= 0.0) return a1 >= a2 ? a1 : a2;
    const double a = (a2 - a1) * kLn2 / a1 / w;
    if (a < -42.0) return a1;
    if (a > 42.0) return a2;
    return a1 * (1.0 + w / kLn2 * std::log(1.0 + std::exp(a)));
}

void thcvpower_(double* cmn, double* Pr, double* Re, int* handle, double* j, double* Nu)
{
    const double pr = *Pr;
    double re = *Re;
    double nu0 = cmn[0] * std::pow(re, cmn[1]) * std::pow(pr, cmn[2]);
    double floor = 0.0;
    zyr::properties::EvaluateObject(*handle, &re, 1, &floor);
    double w = 0.01;
    const double nu = thsmoothmax_(&floor, &nu0, &w);
    *Nu = nu;
    // At rest (Re = 0) the Colburn factor would divide by zero; there is no flow to carry heat
    // by it, so it is 0 rather than infinite or NaN.
    *j = re == 0.0 ? 0.0 : nu / (std::cbrt(pr) * re);
}

}  // extern "C"
