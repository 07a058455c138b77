// Private state of the moist-air library: its constants, the lookup of the per-system record and
// the property calls on its two gases and its liquid.
#pragma once

#include <cmath>

#include "properties/moist_air/moist_air.h"

namespace zyr::properties::moist_air {

// Sources: the saturation pressure is Yaws' vapour-pressure correlation of water, log10 of the
// pressure in mmHg (C. L. Yaws, Chemical Properties Handbook, McGraw-Hill 1999; valid 273.16 to
// 647.13 K), converted with 133.32 Pa/mmHg; measured against IAPWS-IF97 within 0.18 % from 0 to
// 100 degC. L0 is the latent heat of water at its triple point (IAPWS-95, rounded to 100 J/kg).
constexpr double kR = 8.3145;       // universal gas constant [J/(mol K)]
constexpr double kL0 = 2500900.0;   // latent heat at the reference point [J/kg]
constexpr double kP0 = 611.0;       // reference pressure [Pa]
constexpr double kT0 = 273.16;      // reference temperature of the gases [K]
constexpr double kT0Liquid = 0.01;  // reference temperature of the liquid [degC]
constexpr double kKelvin = 273.15;
constexpr double kLn10 = 2.302585092994046;
constexpr double kCap = 1e-9;  // p - ps below this caps the humidity ratio

struct Constants {
    double ra = 0.0, rv = 0.0;                       // specific gas constants of dry air and vapour [J/(kg K)]
    double Ma = 0.0, Mv = 0.0;                       // molar masses [kg/mol]
    double eps = 0.0;                                // Mv / Ma
    double ha0 = 0.0, hv0 = 0.0;                     // gas enthalpies at (p0, T0)
    double hl0 = 0.0;                                // liquid enthalpy at (p0, 0.01 degC)
    double sqrtEps = 0.0, eps14 = 0.0, wilke = 0.0;  // sqrt(eps), eps^(1/4), sqrt(8 (1 + eps)) / eps^(1/4)
    double sqrt8 = 0.0;                              // sqrt(8 (1 + eps))
};

// Valid after the first initialising call of a run.
extern Constants g_constants;

// The run's record, created when its slot is empty; nullptr only without a current system.
TH_Air* Record();
// Runs thmainit_ when the record asks for it.
inline void EnsureInitialised()
{
    TH_Air* r = Record();
    if (r && r->needs_init) {
        r->needs_init = 0;
        thmainit_();
    }
}

// Saturation pressure (Yaws' correlation for water, in mmHg times 133.32).
// The last temperature and its pressure: the routines of one evaluation often ask for the same
// temperature in turn.
struct SaturationMemo {
    double T = -1.0, ps = 0.0;
};
extern SaturationMemo g_saturationMemo;

inline double SaturationPressure(double T)
{
    SaturationMemo& m = g_saturationMemo;
    if (T == m.T) return m.ps;
    const double x = 29.8605 - 3152.2 / T - 7.3037 * std::log10(T) + 2.4247e-9 * T + 1.809e-6 * T * T;
    m.ps = 133.32 * std::exp(kLn10 * x);  // 10^x
    m.T = T;
    return m.ps;
}
inline double SaturationSlope(double T, double ps)
{
    return kLn10 * ps * (3152.2 / (T * T) - 7.3037 / (T * kLn10) + 2.4247e-9 + 3.618e-6 * T);
}
// Saturation humidity ratio at (p, ps); capped when ps reaches p.
inline double SaturationRatio(double p, double ps)
{
    const double d = p - ps;
    return d <= kCap ? g_constants.eps * ps * 1e9 : g_constants.eps * ps / d;
}

// Gas properties of dry air and vapour at (p, T [K]).
double DryEnthalpy(double p, double T);     // h_air - h_a0
double VapourEnthalpy(double p, double T);  // h_vap - h_v0
double DryCp(double p, double T);
double VapourCp(double p, double T);
double DryViscosity(double p, double T);
double DryConductivity(double p, double T);
double VapourViscosity(double p, double T);
double VapourConductivity(double p, double T);
// Liquid properties at (p, T [degC]).
double LiquidEnthalpy(double p, double TC);  // h_liq - h_l0
double LiquidCp(double p, double TC);
double LiquidVolume(double p, double TC);
double LiquidViscosity(double p, double TC);
double LiquidConductivity(double p, double TC);
double LiquidBulkModulus(double p, double TC);
double LiquidExpansion(double p, double TC);

// Inverse saturation spline T(pv) of the run.
double InverseSaturation(double pv);

}  // namespace zyr::properties::moist_air
