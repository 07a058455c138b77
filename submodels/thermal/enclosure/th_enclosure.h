// Natural convection in enclosures (inclined rectangular cavity between two plates, annulus
// between two concentric cylinders) and the view factor of a radial enclosure. Arguments by address; angles in radians.
#pragma once

extern "C" {

// Nusselt number of the inclined cavity (aspect ratio = height over gap), never below 1.
double thcvenclosure_(double* Pr, double* Ra, double* tilt, double* criticalTilt, double* aspectRatio);
// Critical tilt angle [rad] of the cavity.
double thcvenclcritangle_(double* aspectRatio);
// Ratio of effective to molecular conductivity in the annulus (Ra based on the gap), never below
// 1 (NaN for a Pr or Ra that gives none). Returns 0; 2 after a message when the geometry is
// impossible (inner diameter or gap not finite or not above zero), ratio then left as it was.
int thcvannulus_(double* Pr, double* Ra, double* innerDiameter, double* gap, double* ratio);

// View factor of a radial enclosure (coaxial cylinders of equal length) from the inner to the
// outer cylinder, interpolated in $ZYR/libth/data/viewFactor_radial_enclosure_M1D.data over the
// diameter ratio and the length over the outer radius (the table's range and accuracy are in its
// header). Returns 0; 2 after a message when the geometry is impossible (outer diameter not above
// zero, inner diameter negative or above the outer one, length not above zero, or a value not
// finite) or when the table cannot be read, F then left as it was.
int thviewfactorradial_(double* innerDiameter, double* outerDiameter, double* length, double* F);
// At the end of the run: the table is read again by the next run.
void thViewFactorAtEnd(int status, int unused);

}  // extern "C"
