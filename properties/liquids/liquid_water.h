// Liquid water as a thermal-hydraulic fluid: its 71-value characteristic data vector.
#pragma once

extern "C" {

// The fluid index under which the moist-air library defines liquid water.
enum { THH_LIQUID_WATER_INDEX = 203 };

// Reduced polynomials (data code 2) about 20 degC and 1 bar; see liquid_water.cpp for the
// meaning of the positions and the measured distance from IAPWS-95.
extern const double thh_liquid_water_data[71];

}  // extern "C"
