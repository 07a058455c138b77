// Electrical sensors: the current sensor EBCT10 and the voltage sensor EBVT01. Pass-through port
// currents and the current sensor's signal are computed by the generated evaluation.
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

extern "C" {

void ebct10in_(int* n, double*, int* intPar, double* realStore, double*)
{
    zyr::submodels::Checks checks("EBCT10", *n);
    if (checks.Range("sign convention: positive from", intPar[0], 1, 2)) realStore[0] = intPar[0] == 1 ? 1.0 : -1.0;
    checks.Finish();
}

double ebct10_(int*, double* current, double*, double* I, double*, int*, double*)
{
    *I = *current;
    return *I;
}

void ebvt01in_(int* n, double*, int* intPar, double*, double*, double*)
{
    zyr::submodels::Checks checks("EBVT01", *n);
    checks.Range("sign convention: positive pin", intPar[0], 1, 2);
    checks.Finish();
}

void ebvt01_(int*, double* v1, double* vsig, double* v3, double* U, double* realPar, int* intPar)
{
    *U = *v3 - *v1;
    const double s = intPar[0] == 1 ? 1.0 : -1.0;
    *vsig = (*U * s - realPar[0]) * realPar[1];
}

void ebas03_(int*, double* v1, double* v2, double* demand, double* U, double* I)
{
    *U = *v2 - *v1;
    *I = *demand;
}

}  // extern "C"
