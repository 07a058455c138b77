// Natural convection in enclosures: inclined rectangular cavity between two plates and the
// annulus between two concentric cylinders. Arguments by address; angles in radians.
#pragma once

extern "C" {

// Nusselt number of the inclined cavity (aspect ratio = height over gap), never below 1.
double thcvenclosure_(double* Pr, double* Ra, double* tilt, double* criticalTilt, double* aspectRatio);
// Critical tilt angle [rad] of the cavity.
double thcvenclcritangle_(double* aspectRatio);
// Ratio of effective to molecular conductivity in the annulus (Ra based on the gap); returns 0.
int thcvannulus_(double* Pr, double* Ra, double* innerDiameter, double* gap, double* ratio);

}  // extern "C"
