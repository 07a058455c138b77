#include "properties/liquids/liquid_water.h"

// Characteristic data of liquid water, defined as fluid 203 ("water") with cavitation model 0.
// Data code 2: reduced polynomials about the reference point 20 degC and 1 bar (100000 Pa):
//   v  = v_ref (1 + 2.115e-4 dT + 3.831e-6 dT^2 - 4.6e-10 dp + 1.058e-19 dp^2)   v_ref = 1/998.0 m3/kg
//   cp = 4183 (1 - 1.922e-4 dT + 3.437e-6 dT^2 - 5.381e-10 dp - 1.836e-12 dp dT)  J/(kg K)
//   log10(mu / 1.005e-3 Pa s) = -0.01059 dT + 4.522e-5 dT^2 + 4.6e-10 dp
//   lambda = 0.598 (1 + 0.002952 dT - 1.448e-5 dT^2)  W/(m K)
// with limits 0 .. 50 MPa and -1 .. 100 degC; positions 59 to 70 hold the gas and vapour block
// (no gas content, n = 1.4, vapour pressures 50000 / 40000 Pa, molar mass 200, air data). The
// vapour's cp (position 68) is read but no law uses it: the vapour's h, s and cp follow from the
// liquid's laws, the vapour band's density and the vapour pressures (properties/liquids/README.md).
//
// Distance from IAPWS-95 (R6-95(2018)) with the IAPWS 2008 viscosity and 2011 conductivity
// releases, measured against tests/properties/liquids/reference/water_iapws.csv (made offline by
// tools/make_liquid_water_reference.py): at 1 atm from 0.01 to 99 degC the density lies within
// 0.086 %, cp within 0.35 %, h(T) - h(20 degC) within 0.20 %, s(T) - s(20 degC) within 0.19 %, the
// viscosity within 4.8 % and the conductivity within 0.97 %; up to 50 MPa the density within 0.23 %.
// The expansion coefficient alpha = -(1/rho) drho/dT follows the volume law's slope, whose density
// maximum lies at -7.6 degC (IAPWS-95: 3.98 degC): at 1 atm alpha has the wrong sign below 4 degC
// (6.61e-5 for -4.99e-5 1/K at 1 degC, 8.15e-5 for -1.58e-5 at 3 degC), lies 71 % above at 9 degC,
// 25 % at 13 degC, within 8.5 % from 17 degC and within 6.1 % from 19 to 99 degC. The isothermal
// bulk modulus follows from the constant compressibility coefficient (4.6e-10 1/Pa): at 1 atm the
// isentropic bulk modulus lies within 4 % from 10 to 80 degC, 9.5 % above at 1 degC (10.3 % at
// 0.01 degC) and 13.5 % above at 99 degC, the isothermal one 9.5 % and 10.5 % above. (alpha and
// the moduli against IAPWS-95's own, from the same python3-iapws as the reference: the reference's
// densities give them to about 0.1 %, but a difference over its 0.01 and 3 degC rows is alpha at
// 1.5 degC, -4.13e-5.)
extern "C" const double thh_liquid_water_data[71] = {
    20.0,                  // 0 ambient temperature [degC]
    2.0,                   // 1 data code: reduced polynomials
    100000.0,              // 2 reference pressure [Pa]
    20.0,                  // 3 reference temperature [degC]
    0.001002004008016032,  // 4 v_ref [m3/kg]
    0.001005,              // 5 mu_ref [Pa s]
    4183.0,                // 6 cp_ref [J/(kg K)]
    0.598,                 // 7 lambda_ref [W/(m K)]
    0.0,                   // 8 p_min [Pa]
    5e7,                   // 9 p_max [Pa]
    -1.0,                  // 10 T_min [degC]
    100.0,                 // 11 T_max [degC]
    2.115e-4,
    3.831e-6,
    -4.6e-10,
    0.0,
    1.058e-19,  // 12-16 v_coef 0..4 (x v_ref)
    -0.01059,
    4.522e-5,
    4.6e-10,  // 17-19 mu_coef 2, 3, 0
    -1.922e-4,
    3.437e-6,  // 20-21 cp_coef 0, 1 (x cp_ref)
    -1.836e-12,
    -5.381e-10,  // 22-23 cp_coef 3, 2 (x cp_ref)
    0.002952,
    -1.448e-5,  // 24-25 lambda_coef 0, 1 (x lambda_ref)
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,  // 26-37
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,  // 38-49
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,      // 50-59 (59: gas content [%])
    1.4,      // 60 polytropic index n
    2e-5,     // 61 gas viscosity [Pa s]
    50000.0,  // 62 pvaph [Pa]
    40000.0,  // 63 pvapl [Pa]
    2e-5,     // 64 vapour viscosity [Pa s]
    200.0,    // 65 vapour molar mass [g/mol]
    1.2,      // 66 gas density at normal conditions [kg/m3]
    1004.0,   // 67 gas cp [J/(kg K)]
    1850.0,   // 68 vapour cp [J/(kg K)] (unused: follows from the band at pvapl)
    0.026,    // 69 gas conductivity [W/(m K)]
    0.017,    // 70 vapour conductivity [W/(m K)]
};
