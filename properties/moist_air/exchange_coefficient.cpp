// The exchange coefficient of a moist-air stream: power laws, expressions, Colburn factors of
// finned geometries (offset-strip and plain fins after Manglik-Bergles, Joshi-Webb and
// Wieting, louvred and wavy fins after their authors' fits), imposed values.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "numerics/expressions/expression_tree.h"
#include "properties/heat_transfer/correlations.h"
#include "properties/heat_transfer/expression_call.h"
#include "properties/moist_air/wet_coil.h"
#include "core/messages.h"
#include "core/run_flags.h"

namespace {

// Shared by the Nusselt limits of selectors 0, 1, 2 and 5.
const char* const kNegativeNu = "\nNusselt number evaluation is negative, its value is limited to 0.0";

// Prints the message once per flag in print evaluations; 1 when it printed now.
int Report(const char* message, int* warned)
{
    // The flag is set only when the message actually prints, so a non-print evaluation leaves a
    // later print evaluation free to report.
    if (*warned || !isprintevaluation()) return 0;
    FPrintMessage(stderr, "%s", message);
    *warned = 1;
    return 1;
}

// Replaces a negative value by 0 and reports it.
int Limit(double* value, const char* message, int* warned)
{
    // A NaN is not below zero, so it passes unchanged and unreported.
    if (!(*value < 0.0)) return 0;
    *value = 0.0;
    return Report(message, warned);
}

// Arguments are passed in list order, so each expression sees (Re, Pr) or (Re, g[1], g[2]) exactly
// as the caller lists them.
double Value(int handle, std::initializer_list<double> args)
{
    double v = 0.0;
    zyr::properties::EvaluateObject(handle, args.begin(), static_cast<int>(args.size()), &v);
    return v;
}

// Colburn factor of a fin geometry (family, variant); D and Re are recomputed and written back.
// False for a variant without correlation in families 2 to 4 or a flow without Reynolds number.
// A family other than 2, 3 and 4 has no correlation here: D, Re and *j stay as they are, so j
// keeps the value already in the caller's output.
bool FinColburn(int family, int variant, const double* g, double G, double mu, double* D, double* Re, double* j)
{
    using std::pow;
    // Here D is g[4] itself. A non-positive Re returns false after D and Re have already been
    // written back.
    if (family == 3 && (variant == 1 || variant == 2)) {
        *D = g[4];
        *Re = G * g[4] / mu;
        const double re = *Re;
        if (re <= 0.0) return false;
        if (variant == 1) {
            *j = 0.249 * pow(re, -0.42) * pow(1000.0 * g[8], 0.33) * pow(g[5] / g[2], 1.1) * pow(1000.0 * g[2], 0.26);
        } else {
            const double d = g[4];
            *j = pow(re, -0.49) * pow(g[7] / 90.0, 0.27) * pow(g[0] / d, -0.14) * pow(g[2] / d, -0.29) *
                 pow(g[9] / d, -0.23) * pow(g[5] / d, 0.68) * pow(g[10] / d, -0.28) * pow(g[3] / d, -0.05);
        }
        return true;
    }
    if (family == 4 && variant == 10) {
        *Re = G * *D / mu;
        // g[0] selects the coefficient: -1 gives 0.22, 1 gives 0.38, and any other value has no
        // correlation. The caller's D is used as it stands.
        const double c = g[0] == -1.0 ? 0.22 : g[0] == 1.0 ? 0.38 : 0.0;
        if (c == 0.0 || *Re <= 0.0) return false;
        *j = c * pow(*Re, -0.4) * pow(g[1] / g[2], -0.15);
        return true;
    }
    if (family == 2 && variant >= 1 && variant <= 3) {
        // Example: g[0] = 2, g[3] = 0.1 and g[10] = 5 give s = 1.9, hh = 4.9 and alpha = 0.388.
        const double t = g[3], l = g[1], s = g[0] - t, hh = g[10] - t, alpha = s / hh;
        double d;
        if (variant == 1)
            d = 4.0 * s * hh * l / (2.0 * (t * hh + l * hh + l * s) + t * s);
        else if (variant == 2)
            d = 2.0 * (s - t) * hh / (hh + s + t * hh / l);
        else
            d = 2.0 * s * hh / (hh + s);
        *D = d;
        *Re = G * d / mu;
        double re = *Re;
        if (re <= 0.0) return false;
        if (variant == 1) {
            *j = 0.6522 * pow(re, -0.5403) * pow(alpha, -0.1541) * pow(t / l, 0.1499) * pow(t / s, -0.0678) *
                 pow(1.0 + 5.269e-5 * pow(re, 1.34) * pow(alpha, 0.504) * pow(t / l, 0.456) * pow(t / s, -1.055), 0.1);
        } else if (variant == 2) {
            // Below the geometry-dependent reStar the laminar fit holds, above reStar + 1000 the
            // turbulent one holds, and a tanh blend joins them in between.
            double reStar = 257.0 * pow(l / s, 1.23) * pow(t / l, 0.58) * d / (1.328 * pow(re / (l * d), -0.5) + t);
            double lj = 0.53 * pow(re, -0.5) * pow(l / d, -0.15) * pow(alpha, -0.14);
            double tj = 0.21 * pow(re, -0.4) * pow(l / d, -0.24) * pow(t / d, 0.02);
            double upper = reStar + 1000.0;
            *j = re < reStar ? lj : re > upper ? tj : tanhtransition(&lj, &tj, &re, &reStar, &upper);
        } else {
            // The blend's end values are the laminar fit at Re 1000 and the turbulent fit at Re
            // 2000, not fits at the current Re.
            double lj = 0.483 * pow(1000.0, -0.536) * pow(l / d, -0.162) * pow(alpha, -0.184);
            double tj = 0.242 * pow(2000.0, -0.368) * pow(l / d, -0.322) * pow(t / d, 0.089);
            double lo = 1000.0, hi = 2000.0;
            if (re < 1000.0)
                *j = 0.483 * pow(re, -0.536) * pow(l / d, -0.162) * pow(alpha, -0.184);
            else if (re > 2000.0)
                *j = 0.242 * pow(re, -0.368) * pow(l / d, -0.322) * pow(t / d, 0.089);
            else
                *j = tanhtransition(&lj, &tj, &re, &lo, &hi);
        }
        return true;
    }
    // Example: family 2 with variant 4 returns false, so the caller zeroes Nu, j and hc; family 5
    // returns true with j untouched.
    return family < 2 || family > 4;  // another family keeps j; another variant has none
}

}  // namespace

extern "C" {

// Returns 1 when a limiting message was reported in this call, else 0. Nu, j and hc are outputs,
// and selector 4 also rewrites D and Re.
int thcvexchcoef_(double* G, double* lambda, double* mu, double* cp, double* D, double* hImposed, double* NuImposed,
                  double* NuFloor, double* cmn, int* selector, int* kind, double* g, int* expressions, double* ReLam,
                  double* ReTurb, double* k, double* Re, double* Pr, double* Nu, double* j, double* hc, int* warned)
{
    const int sel = *selector;
    const double pr = *Pr;
    int result = 0;
    double nu = 0.0;
    // Selectors 0, 1, 2, 5 and 7 set nu and fall through to the common tail. That tail writes Nu,
    // j = Nu / (Re Pr^(1/3)) (0 at Re 0) and hc = Nu lambda k / D. Example: Nu 50, Re 10000, Pr
    // 0.7 give j = 50 / 8879 = 0.00563.
    switch (sel) {
    case 0: {
        nu = cmn[0] * std::pow(*Re, cmn[1]) * std::pow(pr, cmn[2]);
        // The floor is applied through a smooth maximum of width 0.01, not a hard clip.
        if (*NuFloor > 0.0) {
            double w = 0.01;
            nu = thsmoothmax_(NuFloor, &nu, &w);
        }
        result = Limit(&nu, kNegativeNu, warned);
        break;
    }
    case 1: {
        double jj;
        // The j-factor this call returns in jj is discarded; the tail derives j from nu instead.
        thcvpower_(cmn, Pr, Re, &expressions[0], &jj, &nu);
        result = Limit(&nu, kNegativeNu, warned);
        break;
    }
    case 2: {
        double a = Value(expressions[0], {*Re, pr}), b = Value(expressions[1], {*Re, pr}), w = 0.01;
        // b alone is used when the first expression is not positive.
        nu = a > 0.0 ? thsmoothmax_(&a, &b, &w) : b;
        result = Limit(&nu, kNegativeNu, warned);
        break;
    }
    case 3:
    case 4: {
        double jj = 0.0;
        // Selectors 3 and 4 start from a Colburn factor: hc = G cp j / Pr^(2/3) and Nu = hc D /
        // lambda, with k not applied. Example: G 5, cp 1006, j 0.01, Pr 0.7 give hc = 63.8.
        if (sel == 3) {
            if (!(*Re > 0.0)) {
                *Nu = *j = *hc = 0.0;
                return 0;
            }
            jj = Value(expressions[2], {*Re, g[1], g[2]});
            if (jj < 0.0) {
                // result becomes 1 whenever jj was negative, even when the message had already
                // been printed.
                Limit(&jj, "\nColburn j-factor evaluation is negative, its value is limited to 0.0", warned);
                result = 1;
            }
        } else {
            // Starting from the caller's j lets families outside 2 to 4 keep it.
            jj = *j;
            if (!FinColburn(kind[0], kind[1], g, *G, *mu, D, Re, &jj)) {
                *Nu = *j = *hc = 0.0;
                return 0;
            }
            // Selector 4 clamps a negative j silently.
            if (jj < 0.0) jj = 0.0;
        }
        *j = jj;
        *hc = *G * *cp * jj / std::pow(pr, 2.0 / 3.0);
        *Nu = *hc * *D / *lambda;
        return result;
    }
    case 5:
        nu = *NuImposed;
        result = Limit(&nu, kNegativeNu, warned);
        break;
    case 6: {
        double h = *hImposed;
        result = Limit(&h, "\nImposed convective heat exchange coefficient is negative, its value is limited to 0.0",
                       warned);
        *hc = h;
        *Nu = h * *D / *lambda;
        *j = *G == 0.0 ? 0.0 : h * std::pow(pr, 2.0 / 3.0) / (*G * *cp);
        return result;
    }
    case 7: {
        double re = *Re;
        double lam = Value(expressions[0], {re, pr, g[1], g[2]});
        double turb = Value(expressions[1], {re, pr, g[1], g[2]});
        // Each negative branch is reported only inside its own regime, above ReTurb for the
        // turbulent branch and below ReLam for the laminar one, but it is clamped in either case.
        if (turb < 0.0) {
            turb = 0.0;
            if (re > *ReTurb)
                result |=
                    Report("\nTurbulent Nusselt number evaluation is negative, its value is limited to 0.0", warned);
        }
        if (lam < 0.0) {
            lam = 0.0;
            if (re < *ReLam)
                result |=
                    Report("\nLaminar Nusselt number evaluation is negative, its value is limited to 0.0", warned);
        }
        nu = tanhtransition(&lam, &turb, &re, ReTurb, ReLam);
        break;
    }
    // An unknown selector leaves every output as it was.
    default: return 0;  // nothing computed or written
    }
    *Nu = nu;
    *j = *Re == 0.0 ? 0.0 : nu / (*Re * std::cbrt(pr));
    *hc = nu * *lambda * *k / *D;
    return result;
}

}  // extern "C"
