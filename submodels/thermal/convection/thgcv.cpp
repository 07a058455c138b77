// THGCV2 and THGCV0: convective heat flow between a wall and a fluid. Free and forced Nusselt
// numbers (plate, cylinder or user correlations with laminar-to-turbulent transitions) are joined
// by the cube law; the fluid is moist air at a given pressure and relative humidity or has given
// properties.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/expression_tree.h"
#include "properties/heat_transfer/correlations.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/moist_air/moist_air.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/convection/th_convection.h"
#include "submodels/thermal/convection/th_fluid_access.h"

namespace {

using zyr::submodels::Checks;

constexpr double kPi = 3.141592653589793;
constexpr double kKelvin = 273.15;
constexpr double kAbsoluteZero = -kKelvin;  // degC

// Real parameters up to the radius (both types).
enum { kArea, kLength, kTheta, kWidth, kPlateLength, kRadius };
// Real parameters after the radius: THGCV0 has its fluid temperature first, so these indices are
// shifted by one there.
enum {
    kPressure = 6,
    kHumidity,
    kDensity,
    kCp,
    kViscosity,
    kConductivity,
    kExpansion,
    kImposed,
    kVelocity,
    kRaTrans1,
    kRaTrans2,
    kReTrans1,
    kReTrans2,
    kGain
};
constexpr int kFluidTemperature = 6;  // THGCV0 only

enum { kType, kFluid };                                             // integer parameters
enum { kStoreArea, kStoreLength, kStoreUnused, kStoreK, kStoreW };  // real store
enum { kFlagStore = 4 };                                            // THGCV2's once-only flag
enum { kPlate = 1, kCylinder = 2, kImposedType = 3, kUser = 4 };
enum { kMoistAir = 1, kGiven = 2 };

// The parameters of one instance, with the shift of THGCV0.
struct Params {
    double* rp;
    int shift;
    double& operator[](int i) const { return rp[i < kPressure ? i : i + shift]; }
};

// Warning when v lies outside [lo, hi] (also for a value that is not a number).
void Closed(Checks& c, const char* text, double v, double lo, double hi)
{
    if (!(v >= lo && v <= hi)) c.Warn(text, v);
}

void Initialise(const char* type, int n, double* rp, int* ip, char** tp, double* rs, int* is, bool fixedFluid)
{
    Checks c(type, n);
    const Params P{rp, fixedFluid ? 1 : 0};
    const int calc = ip[kType], fluid = ip[kFluid];
    const bool correlated = calc == kPlate || calc == kCylinder || calc == kUser;

    if (calc == kUser) {
        if (P[kRaTrans1] > P[kRaTrans2])
            c.Fatal(
                "\nError in %s instance %d: parameter RaTrans1 (%f) should be inferior to parameter RaTrans2 (%f).\n",
                type, n, P[kRaTrans1], P[kRaTrans2]);
        if (P[kReTrans1] > P[kReTrans2])
            c.Fatal(
                "\nError in %s instance %d: parameter ReTrans1 (%f) should be inferior to parameter ReTrans2 (%f).\n",
                type, n, P[kReTrans1], P[kReTrans2]);
    }
    const bool inclined = calc == kPlate || calc == kUser;
    const bool thetaOut = !(P[kTheta] >= 0.0 && P[kTheta] <= 180.0);
    if (inclined && thetaOut)
        c.Fatal("\nError in %s instance %d: parameter theta (%f degree) should be between 0 and 180 degrees.\n", type,
                n, P[kTheta]);
    if (calc == kImposedType || calc == kUser)
        Closed(c, "convective heat exchange area [mm**2] (value = %.6e) is not in range [0.0001 .. 1e+12]\n", P[kArea],
               0.0001, 1e12);
    if (calc == kUser) {
        const char* text =
            "characteristic length of the heat exchange [mm] (value = %.6e) is not in range [0.0001 .. "
            "1e+06]\n";
        if (P[kLength] <= 0.0)
            c.Fatal(text, P[kLength]);  // the heat transfer coefficient divides by it
        else
            Closed(c, text, P[kLength], 0.0001, 1e6);
    }
    if (inclined && thetaOut)
        c.Warn(
            "inclination angle with respect to horizontal (fluid is above port 1 if angle = 0) [degree] (value = "
            "%.6e) is not in range [0 .. 180]\n",
            P[kTheta]);
    if (calc == kPlate && !(P[kWidth] > 0.0 && P[kWidth] < 1e9))
        c.Fatal("width [mm] (value = %.6e) is not in range ]0 .. 1e+09]\n", P[kWidth]);
    if ((calc == kPlate || calc == kCylinder) && !(P[kPlateLength] > 0.0 && P[kPlateLength] < 1e9))
        c.Fatal("length [mm] (value = %.6e) is not in range ]0 .. 1e+09]\n", P[kPlateLength]);
    if (calc == kCylinder) {
        const char* text = "radius [mm] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kRadius] <= 0.0)
            c.Fatal(text, P[kRadius]);  // a cylinder of no diameter
        else
            Closed(c, text, P[kRadius], 0.0, 1e9);
    }
    if (fixedFluid) {
        const char* text = "temperature of the fluid [degC] (value = %.6e) is not in range [-273.1 .. 1e+05]\n";
        if (rp[kFluidTemperature] <= kAbsoluteZero)
            c.Fatal(text, rp[kFluidTemperature]);  // no fluid is at or below absolute zero
        else
            Closed(c, text, rp[kFluidTemperature], -273.14, 1e5);
    }
    if (fluid == kMoistAir && calc != kImposedType) {
        // Moist air at a negative pressure has a negative density: Re and Gr turn negative and the
        // correlations' roots of them NaN at every evaluation, so it is refused like a negative
        // density of a given fluid.
        const char* pressure =
            "pressure (absolute) of the fluid [barA] (value = %.6e) is not in range [1e-06 .. 1e+08]\n";
        if (P[kPressure] < 0.0)
            c.Fatal(pressure, P[kPressure]);
        else
            Closed(c, pressure, P[kPressure], 1e-6, 1e8);
        Closed(c, "moist air relative humidity (%%) [null] (value = %.6e) is not in range [0 .. 100]\n", P[kHumidity],
               0.0, 100.0);
    }
    if (fluid == kGiven && calc != kImposedType) {
        // A negative density or specific heat makes Re, Gr or Pr negative, and the correlations take
        // roots of them: refused like the viscosity and the conductivity.
        const char* rho = "density of the fluid [kg/m**3] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kDensity] < 0.0)
            c.Fatal(rho, P[kDensity]);
        else
            Closed(c, rho, P[kDensity], 0.0, 1e9);
        const char* cp = "specific heat of the fluid [J/kg/K] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kCp] < 0.0)
            c.Fatal(cp, P[kCp]);
        else
            Closed(c, cp, P[kCp], 0.0, 1e9);
        // Re, Gr and Pr divide by the viscosity, the heat transfer coefficient by the conductivity
        const char* mu = "absolute viscosity of the fluid [cP] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kViscosity] <= 0.0)
            c.Fatal(mu, P[kViscosity]);
        else
            Closed(c, mu, P[kViscosity], 0.0, 1e9);
        const char* lambda =
            "thermal conductivity of the fluid [W/m/degC] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kConductivity] <= 0.0)
            c.Fatal(lambda, P[kConductivity]);
        else
            Closed(c, lambda, P[kConductivity], 0.0, 1e9);
        Closed(c,
               "volumetric expansion coefficient at constant pressure of the fluid [1/K] (value = %.6e) is not in "
               "range [0 .. 1e+09]\n",
               P[kExpansion], 0.0, 1e9);
    }
    if (calc == kImposedType) {
        Closed(c,
               fixedFluid ? "convective heat exchange coefficient [W/m**2/degC] (value = %.6e) is not in range [0 .. "
                            "1e+09]\n"
                          : "imposed convective heat exchange coefficient [W/m**2/degC] (value = %.6e) is not in "
                            "range [0 .. 1e+09]\n",
               P[kImposed], 0.0, 1e9);
    } else {
        const char* velocity = "velocity of the fluid [m/s] (value = %.6e) is not in range [0 .. 1e+09]\n";
        if (P[kVelocity] < 0.0)
            c.Fatal(velocity, P[kVelocity]);  // the Reynolds number of a negative speed has no power law
        else
            Closed(c, velocity, P[kVelocity], 0.0, 1e9);
        if (calc == kUser) {
            Closed(c,
                   "laminar to turbulent transition for free convection: lower Rayleigh number [null] (value = %.6e) "
                   "is not in range [0 .. 1e+12]\n",
                   P[kRaTrans1], 0.0, 1e12);
            Closed(c,
                   "laminar to turbulent transition for free convection: upper Rayleigh number [null] (value = %.6e) "
                   "is not in range [0 .. 1e+16]\n",
                   P[kRaTrans2], 0.0, 1e16);
            Closed(c,
                   "laminar to turbulent transition for forced convection: lower Reynolds number [null] (value = "
                   "%.6e) is not in range [0 .. 1e+06]\n",
                   P[kReTrans1], 0.0, 1e6);
            Closed(c,
                   "laminar to turbulent transition for forced convection: upper Reynolds number [null] (value = "
                   "%.6e) is not in range [0 .. 1e+09]\n",
                   P[kReTrans2], 0.0, 1e9);
        }
    }
    if (calc == kPlate || calc == kCylinder)
        Closed(c, "gain on heat exchange [null] (value = %.6e) is not in range [0 .. 1e+30]\n", P[kGain], 0.0, 1e30);
    c.Range("calculation type", calc, 1, 4);
    c.Range("fluid properties", fluid, 1, 2);
    c.Finish();

    // SI units; the angle as a fraction of pi, so that 90 and 180 degrees give pi/2 and pi exactly
    const bool horizontal = P[kTheta] == 0.0 || P[kTheta] == 180.0;
    for (int i : {int{kLength}, int{kWidth}, int{kPlateLength}, int{kRadius}, int{kViscosity}}) P[i] *= 0.001;
    P[kArea] *= 1e-6;
    P[kPressure] *= 1e5;
    P[kTheta] = P[kTheta] / 180.0 * kPi;

    double area = P[kArea], length = P[kLength];
    if (calc == kPlate) {
        const double w = P[kWidth], l = P[kPlateLength];
        const double lh = w * l / (2.0 * w + 2.0 * l);
        area = w * l;
        rs[kStoreK] = lh / l;
        length = horizontal ? lh : l;
    } else if (calc == kCylinder) {
        area = 2.0 * kPi * P[kRadius] * P[kPlateLength];
        length = 2.0 * P[kRadius];
    }
    rs[kStoreArea] = area;
    rs[kStoreLength] = length;

    if (calc == kUser) {
        static char gr[] = "Gr", pr[] = "Pr", cdim[] = "cdim", theta[] = "theta", tWall[] = "tWall",
                    tFluid[] = "tFluid", re[] = "Re", mu[] = "mu", mus[] = "mus";
        char* freeNames[6] = {gr, pr, cdim, theta, tWall, tFluid};
        char* forcedNames[5] = {re, pr, cdim, mu, mus};
        static const char* const refusals[4] = {"Invalid expression for the free Nusselt number in laminar flow\n",
                                                "Invalid expression for the free Nusselt number in turbulent flow\n",
                                                "Invalid expression for the forced Nusselt number in laminar flow\n",
                                                "Invalid expression for the forced Nusselt number in turbulent flow\n"};
        bool refused = false;
        for (int k = 0; k < 4; ++k) {
            is[k] = k < 2 ? expinit(tp[k], 6, freeNames) : expinit(tp[k], 5, forcedNames);
            if (is[k] < 0) {
                FPrintMessage(stderr, "%s", refusals[k]);
                refused = true;
            }
        }
        if (refused) zyr::submodels::FatalStop(type, n);
    }
    if (!fixedFluid) {
        is[kFlagStore] = 0;
    } else if (fluid == kMoistAir && correlated) {
        double T = rp[kFluidTemperature] + kKelvin, h = 0.0;
        int capped = 0;
        th_mawrhh_(&P[kPressure], &T, &P[kHumidity], &rs[kStoreW], &h, &capped);
        if (capped) {
            FPrintMessage(stderr,
                          "\nInconsistent moist air definition: at temperature = %.3f degC, relative humidity = %.3f "
                          "%%, water vapour partial pressure is superior to the supplied moist air pressure (%.3f "
                          "barA).\n",
                          rp[kFluidTemperature], P[kHumidity], P[kPressure] * 1e-5);
            zyr::submodels::FatalStop(type, n);
        }
    }
}

// Liquid-property reads without their range reports while it lives (restored also when a read
// stops the run).
struct QuietLiquid {
    const int saved = thh_get_quiet();
    QuietLiquid() { thh_set_quiet(1); }
    ~QuietLiquid() { thh_set_quiet(saved); }
    QuietLiquid(const QuietLiquid&) = delete;
    QuietLiquid& operator=(const QuietLiquid&) = delete;
};

void Calculate(const char* type, int n, double* dh1, double tw, double tf, double* Re, double* Pr, double* Gr,
               double* NuFree, double* NuForced, double* hconv, double* rp, int* ip, double* rs, int* is,
               bool fixedFluid)
{
    const Params P{rp, fixedFluid ? 1 : 0};
    const int calc = ip[kType];
    const double area = rs[kStoreArea], lc = rs[kStoreLength];
    if (calc == kImposedType) {
        *NuFree = 0.0;
        *NuForced = 0.0;
        *hconv = P[kImposed];
        *dh1 = *hconv * area * (tf - tw);
        return;
    }
    double rho, beta, cp, mu, mus, lambda;
    if (ip[kFluid] == kMoistAir) {
        double w;
        double* p = &P[kPressure];
        if (fixedFluid) {
            w = rs[kStoreW];
        } else {
            // The enthalpy is not used here, but its evaluation runs the range checks of the
            // liquid water that a supersaturated state holds (warning and crossing report).
            double T = tf + kKelvin, h;
            int capped = 0;
            th_mawrhh_(p, &T, &P[kHumidity], &w, &h, &capped);
            if (capped && is[kFlagStore] == 0 && isprintevaluation()) {
                FPrintMessage(stderr,
                              "\nPort 2, inconsistent moist air definition at t = %f s: at temperature = %.3f degC, "
                              "relative humidity = %.3f %%, water vapour partial pressure is superior to the supplied "
                              "moist air pressure (%.3f barA).\n",
                              GetEvalTime(), tf, P[kHumidity], *p * 1e-5);
                zyr::submodels::WarningLine(type, n);
                FPrintMessage(stderr, "\nThis message will not be repeated\n");
                is[kFlagStore] = 1;
            }
        }
        // The film (and the wall) is a state at which the correlations read the air, not a state
        // the air is in: below the dew point it holds mist at the ambient humidity ratio, and below
        // 0 degC that mist's liquid water lay outside its range and was warned about (and reported
        // as a discontinuity) although the air itself holds none. Those reads are quiet; the liquid
        // of supersaturated air is range-checked at the fluid's own state above.
        const QuietLiquid quiet;
        if (calc == kUser) {
            double T = tf + kKelvin, twc = tw, tfc = tf, lambdaWall;
            th_marhocp_(p, &w, &T, &rho, &beta, &cp);
            th_matrans_(p, &twc, &w, &mus, &lambdaWall);
            th_matrans_(p, &tfc, &w, &mu, &lambda);
        } else {
            double tm = 0.5 * (tw + tf), T = tm + kKelvin;
            th_marhocp_(p, &w, &T, &rho, &beta, &cp);
            th_matrans_(p, &tm, &w, &mu, &lambda);
        }
        mus = calc == kUser ? mus : mu;
    } else {
        rho = P[kDensity];
        cp = P[kCp];
        mu = P[kViscosity];
        lambda = P[kConductivity];
        beta = P[kExpansion];
        mus = mu;
    }
    double pr = cp * mu / lambda;
    double re = P[kVelocity] * lc * rho / mu;
    // A negative expansion coefficient (water between 0 and 4 degC) made Gr and Ra negative and the
    // free correlations NaN: the buoyancy is |g beta dT|, and it acts the other way (a warm wall
    // makes the fluid sink), so the plate relation sees the wall and fluid temperatures exchanged.
    const double buoyancy = getgravity_() * beta;
    const double gr = lc * lc * lc * rho * rho * std::fabs(buoyancy * (tw - tf)) / (mu * mu);
    double ra = pr * gr;
    *Pr = pr;
    *Re = re;
    *Gr = gr;
    double gain = P[kGain];
    double free = 0.0, forced = 0.0;
    if (calc == kPlate) {
        double t1 = tf, t2 = tw;
        if (buoyancy < 0.0) std::swap(t1, t2);
        // Each Nusselt number is referred to Lc before the cube law, so that h = Nu lambda / Lc
        // divides it by the length it was formed with: the horizontal relations near 0 and pi are
        // formed with the plate's area over perimeter, and the forced flow runs along the plate's
        // length at any inclination, so that h is continuous in the inclination and the forced
        // coefficient does not depend on it.
        free = zyr::properties::PlateFreeNusseltOverLength(pr, ra, P[kTheta], t1, t2, rs[kStoreK]);
        const double lcOverL = lc / P[kPlateLength];
        double reL = re / lcOverL;
        thcvplateforced_(&pr, &reL, &forced);
        forced *= lcOverL;
    } else if (calc == kCylinder) {
        thcvcylfree_(&pr, &ra, &free);
        thcvcylforced_(&pr, &re, &forced);
    } else {
        double freeVars[6] = {gr, pr, lc * 1000.0, P[kTheta], tw + kKelvin, tf + kKelvin};
        double forcedVars[5] = {re, pr, lc * 1000.0, mu, mus};
        // A Nusselt expression that cannot be computed (a root of a negative number, a division
        // by zero) stops the run: the value it leaves behind would make h negative or NaN.
        static const char* const names[4] = {"free Nusselt number in laminar flow",
                                             "free Nusselt number in turbulent flow",
                                             "forced Nusselt number in laminar flow",
                                             "forced Nusselt number in turbulent flow"};
        double nusselt[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < 4; ++k) {
            if (expeval(&is[k], k < 2 ? freeVars : forcedVars, &nusselt[k]) == 1 && std::isfinite(nusselt[k]))
                continue;
            if (k < 2)
                FPrintMessage(stderr,
                              "\nThe expression of the %s cannot be computed at t = %f s (Gr = %g, Pr = %g, "
                              "tWall = %g K, tFluid = %g K).\n",
                              names[k], GetEvalTime(), gr, pr, tw + kKelvin, tf + kKelvin);
            else
                FPrintMessage(stderr,
                              "\nThe expression of the %s cannot be computed at t = %f s (Re = %g, Pr = %g, mu = %g "
                              "Pa s, mus = %g Pa s).\n",
                              names[k], GetEvalTime(), re, pr, mu, mus);
            zyr::submodels::FatalStop(type, n);
        }
        free = tanhtransition(&nusselt[0], &nusselt[1], &ra, &P[kRaTrans1], &P[kRaTrans2]);
        forced = tanhtransition(&nusselt[2], &nusselt[3], &re, &P[kReTrans1], &P[kReTrans2]);
        gain = 1.0;
    }
    *NuFree = free;
    *NuForced = forced;
    const double nu = std::cbrt(free * free * free + forced * forced * forced);
    *hconv = nu * lambda / lc;
    *dh1 = *hconv * gain * area * (tf - tw);
}

}  // namespace

extern "C" {

void thgcv2in_(int* n, double* rp, int* ip, char** tp, double* rs, int* is)
{
    Initialise("THGCV2", *n, rp, ip, tp, rs, is, false);
}

void thgcv2_(int* n, double* dh1, double* t1, double* t2, double* Re, double* Pr, double* Gr, double* NuFree,
             double* NuForced, double* hconv, double* rp, int* ip, char**, double* rs, int* is)
{
    Calculate("THGCV2", *n, dh1, *t1, *t2, Re, Pr, Gr, NuFree, NuForced, hconv, rp, ip, rs, is, false);
}

void thgcv0in_(int* n, double* rp, int* ip, char** tp, double* rs, int* is)
{
    Initialise("THGCV0", *n, rp, ip, tp, rs, is, true);
}

void thgcv0_(int* n, double* dh1, double* t1, double* Re, double* Pr, double* Gr, double* NuFree, double* NuForced,
             double* hconv, double* rp, int* ip, char**, double* rs, int* is)
{
    Calculate("THGCV0", *n, dh1, *t1, rp[kFluidTemperature], Re, Pr, Gr, NuFree, NuForced, hconv, rp, ip, rs, is, true);
}

}  // extern "C"
