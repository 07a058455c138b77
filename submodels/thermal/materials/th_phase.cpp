// The evaluators that the thermal network calls with its stored phase region. Materials are solid
// only (state 1): the region is kept by the caller and the solid laws answer.
#include "submodels/thermal/materials/th_materials.h"

namespace {

int PhaseValue(int property, int* region, double* T, int* index, double* value)
{
    (void)region;
    ThSolidProp* m = thGetSolidProp(index);
    int p = property;
    const int status = thSolidPropValue(m, &p, T, value);
    return status < 0 ? 0 : status;
}

}  // namespace

extern "C" {

int thrhoti_(int* region, double* T, int* index, double* value)
{
    return PhaseValue(TH_DENSITY, region, T, index, value);
}
int thcpti_(int* region, double* T, int* index, double* value)
{
    return PhaseValue(TH_SPECIFIC_HEAT, region, T, index, value);
}
int thlamti_(int* region, double* T, int* index, double* value)
{
    return PhaseValue(TH_CONDUCTIVITY, region, T, index, value);
}
int thhti_(int* region, double* T, int* index, double* value)
{
    return PhaseValue(TH_ENTHALPY, region, T, index, value);
}

int thsolidfraction_(int* region, double* T, int* index, double* fraction)
{
    (void)region;
    (void)T;
    thGetSolidProp(index);
    *fraction = 1.0;
    return 0;
}

int thdtdt_(double* T, double* heatFlow, double* mass, int* pair, double* specificHeat, double* derivative)
{
    const int status = thcpti_(&pair[1], T, &pair[0], specificHeat);
    *derivative = *heatFlow / (*specificHeat * *mass);
    return status;
}

}  // extern "C"
