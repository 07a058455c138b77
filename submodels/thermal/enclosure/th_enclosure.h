// Natural convection in enclosures (inclined rectangular cavity between two plates, annulus
// between two concentric cylinders) and the view factor of a radial enclosure. Arguments by address; angles in radians.
#pragma once

extern "C" {

// Nusselt number of the inclined cavity (aspect ratio = height over gap), never below 1.
double thcvenclosure_(double* Pr, double* Ra, double* tilt, double* criticalTilt, double* aspectRatio);
// Critical tilt angle [rad] of the cavity.
double thcvenclcritangle_(double* aspectRatio);
// Ratio of effective to molecular conductivity in the annulus (Ra based on the gap); returns 0.
int thcvannulus_(double* Pr, double* Ra, double* innerDiameter, double* gap, double* ratio);

// View factor of a radial enclosure (coaxial cylinders of equal length) from the inner to the
// outer cylinder, read from $ZYR/libth/data/viewFactor_radial_enclosure_M1D.data; returns 0, or 2
// when the table cannot be read.
int thviewfactorradial_(double* innerDiameter, double* outerDiameter, double* length, double* F);
// At the end of the run: the table is read again by the next run.
void thViewFactorAtEnd(int status, int unused);

}  // extern "C"
