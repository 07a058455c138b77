// Data of the two gases of environmental moist air, dry air and water vapour, in the layouts that
// DefineTableGas takes: the 8-value equation-of-state record, the specific-heat table values
// (n, bounds, n sets of 9) and the viscosity and conductivity table values (n, bounds, n sets of 4).
//
// Sources:
// - Specific heat, enthalpy and entropy: NASA Glenn 9-coefficient polynomials, cp/R = a1/T^2 +
//   a2/T + a3 + a4 T + a5 T^2 + a6 T^3 + a7 T^4 with integration constants b1 (enthalpy) and b2
//   (entropy), two ranges 200-1000 K and 1000-6000 K; B. J. McBride, M. J. Zehe and S. Gordon,
//   "NASA Glenn Coefficients for Calculating Thermodynamic Properties of Individual Species",
//   NASA/TP-2002-211556 (2002), species "Air" and "H2O". Molar masses 28.9651159 g/mol (air) and
//   18.01528 g/mol (H2O) from the same report.
// - Viscosity and conductivity: fits in the NASA transport form ln(x) = A ln T + B/T + C/T^2 + D
//   (x in micropoise and microwatt/(cm K)), three ranges each, as the model data give them. The
//   tests measured them against the dry-air correlations of Lemmon and Jacobsen (2004) at
//   250-350 K and 1 atm (viscosity within 0.12 %, conductivity within 1.7 %) and against the
//   IAPWS 2008 viscosity and IAPWS 2011 conductivity of water vapour at 400-1000 K and 1 kPa
//   (within 0.6 % and 2.3 %).
// - Critical data, as the model data give them: dry air 132.45 K and 3.79 MPa (a pseudo-critical
//   point of the air mixture, close to its maxcondentherm), acentric factor 0.037; water 647.1 K
//   and 22.064 MPa (the IAPWS-95 critical point), acentric factor 0.3443. Both gases are ideal
//   gases (kind 0): these numbers only fill the record.
// - Measured against python3-iapws: dry-air ideal-gas cp of Lemmon et al. (2000) within 0.02 %
//   at 200-800 K; water-vapour ideal-gas cp of IAPWS-95 within 0.06 % at 273.16-1000 K.
#pragma once

namespace zyr::properties::gases {

inline constexpr int kDryAirGas = 201;
inline constexpr int kWaterVapourGas = 202;

// kind, M [kg/mol], Tc [K], pc [Pa], acentric factor, Tmin [K], Tmax [K], mixing scalar.
inline constexpr double kDryAirEos[8] = {0, 0.0289651159, 132.45, 3790000, 0.037, 67.9, 1790, 0};
inline constexpr double kWaterVapourEos[8] = {0, 0.01801528, 647.1, 22064000, 0.3443, 273.16, 2000, 0};

inline constexpr double kDryAirCp[1 + 3 + 2 * 9] = {
    2, 200, 1000, 6000,
    // 200-1000 K
    10099.5, -196.8276, 5.009155, -0.005761014, 1.06686e-05, -7.940298e-09, 2.185232e-12, -176.7967, -3.921504,
    // 1000-6000 K
    241521.4, -1257.875, 5.144559, -0.0002138542, 7.065228e-08, -1.071483e-11, 6.5778e-16, 6462.263, -8.147412};

inline constexpr double kWaterVapourCp[1 + 3 + 2 * 9] = {
    2, 200, 1000, 6000,
    // 200-1000 K
    -39479.61, 575.5731, 0.9317827, 0.007222713, -7.342557e-06, 4.955043e-09, -1.336933e-12, -33039.74, 17.24206,
    // 1000-6000 K
    1034972.0, -2412.699, 4.646111, 0.002291998, -6.83683e-07, 9.426469e-11, -4.822381e-15, -13842.87, -7.978149};

inline constexpr double kDryAirViscosity[1 + 4 + 3 * 4] = {
    3,         200,      1000,      5000,        15000,     0.6216316, -36.60056, -1396.818, 1.815022,
    0.8388077, 471.4665, -146780.7, -0.04785247, 0.8509112, 781.7794,  -639388.8, -0.1933531};

inline constexpr double kDryAirConductivity[1 + 4 + 3 * 4] = {
    3,         200,      1000,      5000,      15000,    0.8351316, 83.79024,   -10912.53, 0.6451952,
    0.8943614, 193.1717, -37924.99, 0.1534105, 1.406851, -1354.762, 13532350.0, -4.438968};

inline constexpr double kWaterVapourViscosity[1 + 4 + 3 * 4] = {
    3,         373.2,     1073.2,   5000,     15000,     0.5001956, -697.128,  88163.89, 3.083651,
    0.5898854, -537.6981, 54263.51, 2.338637, 0.6433009, -95.66891, -377422.8, 1.812519};

inline constexpr double kWaterVapourConductivity[1 + 4 + 3 * 4] = {
    3,         373.2,     1073.2,   5000,     15000,      1.096639,  -555.1343,  106234.1, -0.2466455,
    0.3936793, -2252.423, 612174.6, 5.801132, -0.4185874, -14096.65, 19179190.0, 14.34561};

}  // namespace zyr::properties::gases
