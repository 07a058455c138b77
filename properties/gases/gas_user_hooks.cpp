/*
 * Defines the default user property hooks for type-4 gases. Each one ignores its pressure,
 * temperature and gas-number arguments and returns the constant 1.0, so a default user gas has
 * unit values everywhere.
 */
#include "properties/gases/gas_user_hooks.h"

extern "C" {

double pnuserrho_(double*, double*, int*) { return 1.0; }
double pnusermu_(double*, double*, int*) { return 1.0; }
double pnusercp_(double*, double*, int*) { return 1.0; }
double pnusercv_(double*, double*, int*) { return 1.0; }
double pnuserlam_(double*, double*, int*) { return 1.0; }
double pnuserh_(double*, double*, int*) { return 1.0; }
double pnusers_(double*, double*, int*) { return 1.0; }
// The derivative hooks also return 1.0, so a default user gas reports unit slopes rather than zero
// ones.
double pnuserdvdp_(double*, double*, int*) { return 1.0; }
double pnuserdvdt_(double*, double*, int*) { return 1.0; }
double pnuserdhdp_(double*, double*, int*) { return 1.0; }
double pnuserhook_(double*, double*, int*) { return 1.0; }

}  // extern "C"
