/*
 * Returns 2^-52: 0.5 halved 52 times is 2^-53, doubled.
 */
#include "solvers/integrator_services.h"

extern "C" double unitroundoff(void)
{
    double u = 0.5;
    for (int i = 0; i < 52; ++i) u *= 0.5;
    return 2.0 * u;
}
