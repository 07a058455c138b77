// Enclosure convection correlations (inclined cavities after Hollands et al. and Catton, the
// concentric-cylinder annulus after Raithby and Hollands).
#include "submodels/thermal/enclosure/th_enclosure.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "numerics/strfun/string_functions.h"
#include "core/at_end.h"
#include "core/messages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;

int g_viewFactorHandle = -1;
int g_viewFactorAtEndInstalled = 0;

double Plus(double x) { return x > 0.0 ? x : 0.0; }

// The horizontal cavity heated from below, at the effective Rayleigh number raCos (Ra cos tau;
// Ra when horizontal), in two forms:
// sum form (2 <= AR < 10): 1 + 1.44 [1 - 1708/Ra]+ + [(Ra/5830)^(1/3) - 1]+;
// product form (AR < 2, 10 <= AR < 12, and AR >= 12 up to the critical tilt, where tiltTerm is
// 1 - 1708 (sin 1.8 tau)^1.6 / (Ra cos tau); 1 when horizontal):
// 1 + 1.44 [1 - 1708/(Ra cos tau)]+ x tiltTerm x [(Ra cos tau/5830)^(1/3)]+.
double HorizontalSum(double ra) { return 1.0 + 1.44 * Plus(1.0 - 1708.0 / ra) + Plus(std::cbrt(ra / 5830.0) - 1.0); }

double HorizontalProduct(double raCos, double tiltTerm)
{
    return 1.0 + 1.44 * Plus(1.0 - 1708.0 / raCos) * tiltTerm * Plus(std::cbrt(raCos / 5830.0));
}

// The radial enclosure exists: a finite outer diameter above zero, a finite inner diameter from
// zero (a line source, the table's first column) up to the outer one (no gap: F = 1), a finite
// length above zero. Otherwise says why and returns false.
bool RadialGeometryIsPossible(double d1, double d2, double L)
{
    if (!(std::isfinite(d2) && d2 > 0.0)) {
        FPrintMessage(stderr,
                      "\nError in thviewfactorradial_: the outer diameter (%g) must be finite and greater "
                      "than zero.\n",
                      d2);
    } else if (!(std::isfinite(d1) && d1 >= 0.0)) {
        FPrintMessage(stderr,
                      "\nError in thviewfactorradial_: the inner diameter (%g) must be finite and not "
                      "negative.\n",
                      d1);
    } else if (d1 > d2) {
        // With as many digits as it takes to tell them apart (6 at least, as %g).
        char inner[32], outer[32];
        for (int digits = 6; digits <= 17; ++digits) {
            std::snprintf(inner, sizeof inner, "%.*g", digits, d1);
            std::snprintf(outer, sizeof outer, "%.*g", digits, d2);
            if (std::strcmp(inner, outer) != 0) break;
        }
        FPrintMessage(stderr,
                      "\nError in thviewfactorradial_: the inner diameter (%s) is larger than the outer diameter "
                      "(%s).\n",
                      inner, outer);
    } else if (!(std::isfinite(L) && L > 0.0)) {
        FPrintMessage(stderr, "\nError in thviewfactorradial_: the length (%g) must be finite and greater than zero.\n",
                      L);
    } else {
        return true;
    }
    return false;
}

// ln(Do/Di) / ((Di^-0.6 + Do^-0.6)^5 gap^3)^(1/4) of the annulus, formed in x = Di / gap, where it
// is the same number without the powers of the diameters and the gap that overflow at extreme
// scales; 0 in the limits of a line source (x = 0) and of a vanishing gap (x infinite).
double AnnulusShape(double x)
{
    if (x == 0.0 || std::isinf(x)) return 0.0;
    const double y = x + 2.0;
    const double logRatio = x < 1.0 ? std::log(y) - std::log(x) : std::log1p(2.0 / x);
    return logRatio / std::pow(std::pow(x, -0.6) + std::pow(y, -0.6), 1.25);
}

}  // namespace

extern "C" {

double thcvenclosure_(double* Pr, double* Ra, double* tilt, double* criticalTilt, double* aspectRatio)
{
    const double pr = *Pr, tauc = *criticalTilt, ar = *aspectRatio;
    // Ra < 0 (the sign of the temperature difference kept) is the cavity turned over, tilt pi - tau
    // at |Ra|: a horizontal one heated from above conducts (Nu 1), a vertical one is the same.
    const bool turned = *Ra < 0.0;
    const double ra = std::fabs(*Ra), tau = turned ? kPi - *tilt : *tilt;
    // sin(pi - tau) formed from tau itself: exactly 0 for the horizontal cavity turned over
    const double sinTau = std::sin(*tilt);
    double nu90;
    if (ar < 2.0)
        nu90 = 0.18 * std::pow(pr / (0.2 + pr) * ra, 0.29);
    else if (ar < 10.0)
        nu90 = 0.22 * std::pow(pr / (0.2 + pr) * ra, 0.28) * std::pow(ar, -0.25);
    else
        nu90 = 0.42 * std::pow(ra, 0.25) * std::pow(pr, 0.012) * std::pow(ar, -0.3);
    double nu;
    if (tau > kHalfPi) {
        nu = 1.0 + (nu90 - 1.0) * sinTau;
    } else if (tau > tauc) {
        nu = nu90 * std::pow(sinTau, 0.25);
    } else if (ar < 12.0) {
        const double nu0 = ar >= 2.0 && ar < 10.0 ? HorizontalSum(ra) : HorizontalProduct(ra, 1.0);
        // A critical tilt of 0 (aspect ratio up to 0.991) leaves only the horizontal cavity, where
        // tau / tauc would be 0 / 0 and the NaN would end as Nu = 1: its share of the tilt is 0.
        const double share = tauc == 0.0 ? 0.0 : tau / tauc;
        nu = nu0 * std::pow(nu90 / nu0, share) * std::pow(std::sin(tauc), share / 4.0);
    } else {
        const double raCos = ra * std::cos(tau);
        nu = HorizontalProduct(raCos, 1.0 - 1708.0 * std::pow(std::sin(1.8 * tau), 1.6) / raCos);
    }
    return nu >= 1.0 ? nu : 1.0;  // also 1 for a result that is not a number
}

double thcvenclcritangle_(double* aspectRatio)
{
    const double x = Plus(1.614 * *aspectRatio - 1.6);
    const double degrees = 45.038 * std::pow(x, 0.138);
    if (degrees >= 70.0) return 1.2217304763960306;
    return degrees * kPi / 180.0;
}

int thcvannulus_(double* Pr, double* Ra, double* innerDiameter, double* gap, double* ratio)
{
    const double di = *innerDiameter, L = *gap;
    if (!(std::isfinite(di) && di > 0.0)) {
        FPrintMessage(stderr, "\nError in thcvannulus_: the inner diameter (%g) must be finite and greater than zero.\n",
                      di);
        return 2;
    }
    if (!(std::isfinite(L) && L > 0.0)) {
        FPrintMessage(stderr, "\nError in thcvannulus_: the gap (%g) must be finite and greater than zero.\n", L);
        return 2;
    }
    // A colder inner cylinder gives a negative Ra: the annulus turned upside down is the same
    // annulus, so the flow and the ratio are those of |Ra| (the fourth root of Ra < 0 was NaN).
    const double r =
        0.386 * std::pow(*Pr / (0.861 + *Pr), 0.25) * AnnulusShape(di / L) * std::pow(std::fabs(*Ra), 0.25);
    // A still layer conducts: the correlation's value below 1 at small Ra (0 at Ra 0) is floored
    // at 1 as the cavity's Nusselt number is; a NaN stays NaN.
    *ratio = r < 1.0 ? 1.0 : r;
    return 0;
}

void thViewFactorAtEnd(int, int)
{
    g_viewFactorHandle = -1;
    g_viewFactorAtEndInstalled = 0;
}

int thviewfactorradial_(double* innerDiameter, double* outerDiameter, double* length, double* F)
{
    if (!g_viewFactorAtEndInstalled) {
        InstallAtEnd(thViewFactorAtEnd, 0);
        g_viewFactorAtEndInstalled = 1;
    }
    const double d1 = *innerDiameter, d2 = *outerDiameter, L = *length;
    if (!RadialGeometryIsPossible(d1, d2, L)) return 2;
    if (g_viewFactorHandle == -1) {
        char file[] = "$ZYR/libth/data/viewFactor_radial_enclosure_M1D.data";
        char r1r2[] = "r1r2", lr2[] = "lr2", null[] = "null";
        char* tokens[2] = {r1r2, lr2};
        char* units[3] = {null, null, null};
        int arguments = 2, tokenCount = 2, interpolation = 2, discontinuity = 0;
        int codes[4] = {2, 2, 2, 1}, modes[4] = {1, 1, 1, 1};
        double bounds[4] = {0, 0, 0, 0};
        g_viewFactorHandle = strinitu(file, &arguments, tokens, &tokenCount, &interpolation, codes, modes, bounds,
                                      &discontinuity, units);
        if (g_viewFactorHandle == -1) return 2;
    }
    double at[2] = {d1 / d2, L / (d2 / 2.0)};
    double f = 1.0;
    streval(&g_viewFactorHandle, at, &f);
    if (f <= 0.0)
        f = 0.0;
    else if (!(f <= 1.0))
        f = 1.0;  // above 1, or not a number
    *F = f;
    return 0;
}

}  // extern "C"
