// The converter loss library: the discontinuity report of the DC/DC converter's losses, the
// semiconductor characteristic tables (resistance and threshold voltage against temperature,
// switching energy against voltage, current and temperature), the dispatchers to the inverter
// loss formulas, the space-vector sector of a two-axis voltage and an angle wrap. Failures print
// their reason and return 0; nothing here ends the run.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "numerics/strfun/string_functions.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/submodels.h"

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr int kMaxVariables = 3;

// A string-function object of n variables (table dimension n) with the units of the table.
int InitTable(char* text, int n, const char* const* names, const char* const* units, int* interpolation,
              int* linearMode, int* discontinuity, int* cubicMode, int* handle)
{
    int code = *interpolation + 1;
    int flag = *discontinuity - 1;
    if (code == 3) *linearMode = 1;  // cubic interpolation: the linear modes are not used
    int linear[2 * kMaxVariables], cubic[2 * kMaxVariables];
    double bounds[2 * kMaxVariables];
    for (int i = 0; i < 2 * n; ++i) {
        linear[i] = *linearMode;
        cubic[i] = *cubicMode;
        bounds[i] = 0.0;
    }
    // The services may edit the names and units in place (blanks are dropped): local copies.
    char nameText[kMaxVariables][8] = {}, unitText[kMaxVariables + 1][8] = {};
    char* tokens[kMaxVariables];
    char* unitList[kMaxVariables + 1];
    for (int i = 0; i < n; ++i) tokens[i] = strncpy(nameText[i], names[i], sizeof nameText[i] - 1);
    for (int i = 0; i <= n; ++i) unitList[i] = strncpy(unitText[i], units[i], sizeof unitText[i] - 1);
    int dimension = n, count = n;
    *handle = strinitu(text, &dimension, tokens, &count, &code, linear, cubic, bounds, &flag, unitList);
    if (*handle == -1) {
        FPrintMessage(stderr, "\nError in strinitu initialization.\n");
        return 0;
    }
    return 1;
}

// Whether a dispatcher knows the method; an unknown one is reported.
bool KnownMethod(const int* method)
{
    if (*method >= 1 && *method <= 6) return true;
    FPrintMessage(stderr, "Unknown modulation method %i.\n", *method);
    return false;
}

// Whether the power factor is a finite number; otherwise reported with the current it came with.
bool PowerFactorKnown(double powerFactor, const char* kind, double current)
{
    if (std::isfinite(powerFactor)) return true;
    if (std::isnan(powerFactor))
        FPrintMessage(stderr, "The power factor is not a number (%s current %g).\n", kind, current);
    else
        FPrintMessage(stderr, "The power factor is infinite (%s current %g).\n", kind, current);
    return false;
}

// The result of a known method's formulas: 0 only for inputs without finite losses.
int Computed(int result, const char* losses)
{
    if (result == 0) FPrintMessage(stderr, "The %s losses are not finite for these inputs.\n", losses);
    return result;
}

}  // namespace

extern "C" {

void escsflagdiscon_(void)
{
    const int changed = 1;
    FlagDiscon(&changed);
}

int escsinitrtable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle)
{
    static const char* const names[] = {"temp"};
    static const char* const units[] = {"Ohm", "degC"};
    return InitTable(text, 1, names, units, interpolation, linearMode, discontinuity, cubicMode, handle);
}

int escsinitvtable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle)
{
    static const char* const names[] = {"temp"};
    static const char* const units[] = {"V", "degC"};
    return InitTable(text, 1, names, units, interpolation, linearMode, discontinuity, cubicMode, handle);
}

int escsinitetable_(char* text, int* interpolation, int* linearMode, int* discontinuity, int* cubicMode, int* handle)
{
    static const char* const names[] = {"u", "i", "temp"};
    static const char* const units[] = {"J", "V", "A", "degC"};
    return InitTable(text, 3, names, units, interpolation, linearMode, discontinuity, cubicMode, handle);
}

int escsswitchenergy_(int* method, double* referenceEnergy, double* current, double* referenceCurrent, double* voltage,
                      double* referenceVoltage, double* temperature, int* handle, double* energy)
{
    const char* const notFinite = "The switching energy is not finite for these inputs.\n";
    if (*method == 1) {
        // An input that is not finite, or a zero reference, gives no energy: refused rather than
        // returned as a NaN or infinite energy with success.
        const double e =
            std::fabs(*current) * (std::fabs(*voltage) * *referenceEnergy / *referenceVoltage) / *referenceCurrent;
        if (!std::isfinite(e) || !std::isfinite(*current) || !std::isfinite(*voltage) ||
            !std::isfinite(*referenceEnergy) || !std::isfinite(*referenceVoltage) || !std::isfinite(*referenceCurrent)) {
            FPrintMessage(stderr, "%s", notFinite);
            return 0;
        }
        *energy = e;
        return 1;
    }
    // The table refuses what the reference point refuses: an input that is not finite (a NaN or
    // infinite temperature gave a NaN energy with success) or an energy that is not finite.
    if (!std::isfinite(*current) || !std::isfinite(*voltage) || !std::isfinite(*temperature)) {
        FPrintMessage(stderr, "%s", notFinite);
        return 0;
    }
    double point[3] = {std::fabs(*voltage), std::fabs(*current), *temperature};
    double e = 0.0;
    if (!streval(handle, point, &e)) return 0;
    if (!std::isfinite(e)) {
        FPrintMessage(stderr, "%s", notFinite);
        return 0;
    }
    *energy = e;
    return 1;
}

int escsconductionlosses_(double* vT0, double* rT, double* vD0, double* rD, double* peakCurrent, double* powerFactor,
                          double* modulationIndex, int* method, double* transistorLosses, double* diodeLosses)
{
    if (!KnownMethod(method)) return 0;
    // A power factor that is not a finite number under a current is refused with its own message.
    if (*peakCurrent != 0.0 && !PowerFactorKnown(*powerFactor, "peak", *peakCurrent)) return 0;
    return Computed(escsconductionformulas_(vT0, rT, vD0, rD, peakCurrent, powerFactor, modulationIndex, method,
                                            transistorLosses, diodeLosses),
                    "conduction");
}

int escsswitchinglosses_(double* referenceVoltage, double* referenceCurrent, double* factor3, double* factor4,
                         double* powerFactor, int* method, double* dcVoltage, double* rmsCurrent,
                         double* switchingLosses)
{
    if (!KnownMethod(method)) return 0;
    // As for the conduction losses, where the method switches according to the phase angle (the
    // clamped ones): a NaN power factor gave the continuous switching losses as a success.
    if (*method >= 4 && *rmsCurrent != 0.0 && !PowerFactorKnown(*powerFactor, "rms", *rmsCurrent)) return 0;
    return Computed(escsswitchingformulas_(referenceVoltage, referenceCurrent, factor3, factor4, powerFactor, method,
                                           dcVoltage, rmsCurrent, switchingLosses),
                    "switching");
}

void escssvmsector_(double* xp, double* yp, double* firstDuty, double* secondDuty, int* sector)
{
    const double x = *xp, y = *yp, s = kSqrt3;
    if (x == 0.0 && y == 0.0) {
        *sector = 0;
        *firstDuty = 0.0;
        *secondDuty = 0.0;
        return;
    }
    // Sector k holds the angles in ((k-1) 30, k 30] degrees, sector 1 also the angle 0. The
    // vector lies at or before boundary b when the cross product x b_y - y b_x is not negative;
    // the boundaries are scaled so that the products are exact on them.
    static const double kBoundaries[11][2] = {{kSqrt3, 1.0},  {1.0, kSqrt3},  {0.0, 1.0},      {-1.0, kSqrt3},
                                              {-kSqrt3, 1.0}, {-1.0, 0.0},    {-kSqrt3, -1.0}, {-1.0, -kSqrt3},
                                              {0.0, -1.0},    {1.0, -kSqrt3}, {kSqrt3, -1.0}};
    const bool upper = y >= 0.0;  // angles in [0, 180]
    int k = 12;
    for (int b = upper ? 0 : 6; b < (upper ? 6 : 11); ++b) {
        if (x * kBoundaries[b][1] - y * kBoundaries[b][0] >= 0.0) {
            k = b + 1;
            break;
        }
    }
    *sector = k;
    switch ((k + 1) / 2) {
    case 1:
        *firstDuty = x - y / s;
        *secondDuty = 2.0 * y / s;
        break;
    case 2:
        *firstDuty = y / s - x;
        *secondDuty = y / s + x;
        break;
    case 3:
        *firstDuty = 2.0 * y / s;
        *secondDuty = -x - y / s;
        break;
    case 4:
        *firstDuty = -2.0 * y / s;
        *secondDuty = y / s - x;
        break;
    case 5:
        *firstDuty = -x - y / s;
        *secondDuty = x - y / s;
        break;
    default:
        *firstDuty = x + y / s;
        *secondDuty = -2.0 * y / s;
        break;
    }
}

double escswrapangle_(double* angle, double* offset, double* lower, double* upper)
{
    const double period = *upper - *lower;
    if (!(period > 0.0)) return *angle;
    double v = *angle + *offset;
    if (std::isinf(period)) {
        // Bounds whose width overflows (-1e308, 1e308) or that are infinite: inf / inf and 0 * inf
        // would make v NaN. A v inside needs no wrap; one beyond finite bounds is wrapped by one
        // period formed from its distance to the bound, which stays finite; beyond an infinite
        // period nothing repeats, and v is returned as it is.
        if (v > *upper && std::isfinite(*lower) && std::isfinite(*upper)) return *lower + (v - *upper);
        if (v < *lower && std::isfinite(*lower) && std::isfinite(*upper)) return *upper - (*lower - v);
        return v;
    }
    // The whole periods are taken off in floating point: no integer conversion to overflow.
    v = v - std::trunc(v / period) * period;
    // Bounds far from zero would take many single periods. All but the last one or two are taken
    // in one move that stops short of the bound, so the plain loops below make the final steps and
    // v lands where they alone would land: in (lower, upper] from above, [lower, upper) from below.
    constexpr double kFar = 64.0;
    if (v - *upper > kFar * period)
        v -= (std::floor((v - *upper) / period) - 1.0) * period;
    else if (*lower - v > kFar * period)
        v += (std::floor((*lower - v) / period) - 1.0) * period;
    // Near the bounds a few single periods remain; the count is capped for bounds so large that
    // adding a period no longer changes v.
    for (int i = 0; v > *upper && i < 2 * kFar; ++i) v -= period;
    for (int i = 0; v < *lower && i < 2 * kFar; ++i) v += period;
    return v;
}

}  // extern "C"
