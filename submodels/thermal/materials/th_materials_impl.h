// What the files of the thermal material library share: the registry lookups, the creation of a
// material entry and the evaluation of one law.
#pragma once

#include "numerics/expressions/expression_handles.h"
#include "numerics/interpolation/nd_spline.h"
#include "submodels/thermal/materials/th_materials.h"

namespace zyr::submodels::thermal {

// The registry of the current system, or null before the first definition of the run.
ThMaterialRegistry* CurrentRegistry();
// The entry of a solid type index; -1 stands for the lowest entry number recorded. An index
// outside 1..99 or without a material stops the run.
ThSolidProp* Lookup(int* index);
// Common steps of the definitions: the registry, the index checks and the new, initialised
// entry; null after a message.
ThSolidProp* NewEntry(int index);
// 0 when tmin < tmax, else -1 after the message naming the phase ("solid" or "liquid").
int CheckDomain(double tmin, double tmax, const char* phase);

// Reads a 1-D table in the property's unit against degC (units) or as written; the arrays
// belong to the caller. False when the file cannot be read.
bool ReadPropertyTable(const char* path, int property, bool convertUnits, int* n, double** x, double** y);
// Registers a text as an expression of "T": the handle, or -1 when the text is not one.
int ExpressionOfT(const char* text);

// The value of property p of one phase's laws at T: constants and polynomials by their
// coefficients, splines and expressions through their handles (status 2 when that fails). An
// unset law leaves the value as it was.
inline int LawValue(const ThPhaseLaws& laws, int p, double T, double* value)
{
    const double* c = laws.c[p];
    switch (laws.kind[p]) {
    case TH_LAW_CONSTANT: *value = c[1]; return 0;
    case TH_LAW_POLYNOMIAL: {
        const double d = T - c[0];
        *value = c[1] * (c[2] + d * (c[3] + d * (c[4] + d * c[5])));
        return 0;
    }
    case TH_LAW_LINEAR_SPLINE:
    case TH_LAW_CUBIC_SPLINE: {
        int handle = laws.handle[p];
        double x = T;
        return spleval(&handle, &x, value) ? 0 : 2;
    }
    case TH_LAW_EXPRESSION: {
        int handle = laws.handle[p];
        double x = T;
        return expeval(&handle, &x, value) ? 0 : 2;
    }
    default: return 0;
    }
}

}  // namespace zyr::submodels::thermal
