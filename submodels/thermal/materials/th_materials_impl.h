// What the files of the thermal material library share: the registry lookups, the creation of a
// material entry and the evaluation of one law.
#pragma once

#include "numerics/expressions/expression_handles.h"
#include "numerics/interpolation/nd_spline.h"
#include "core/zyr_system.h"
#include "submodels/thermal/materials/th_materials.h"

namespace zyr::submodels::thermal {

// The registry slot index of "TH_Material", -1 until first looked up.
extern int g_materialSlot;

// The registry of the current system, or null before the first definition of the run.
ThMaterialRegistry* FindRegistry();
inline ThMaterialRegistry* CurrentRegistry()
{
    ZYRSystem* system = GetCurrentSystem();
    if (g_materialSlot > 0 && system && system->registrySlots)
        return static_cast<ThMaterialRegistry*>((*system->registrySlots)[g_materialSlot]);
    return FindRegistry();
}

// The entry of a solid type index with every check and message: -1 stands for the lowest entry
// number recorded; an index outside 1..99 or without a material stops the run.
ThSolidProp* LookupChecked(int* index);
// The same, the registered index of a set-up registry taken without further ado.
inline ThSolidProp* Lookup(int* index)
{
    ThMaterialRegistry* r = CurrentRegistry();
    const int i = *index;
    if (r && r->mapInitialised && i >= 1 && i <= TH_MAX_SOLID_INDEX) {
        const int n = r->map[i];
        if (n >= 1 && n <= r->entryCount) return &r->entries[n - 1];
    }
    return LookupChecked(index);
}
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

// The positivity guard of a density, specific heat or conductivity: a non-positive value is
// fatal in the free mode (status 2 after the message) and a reported discontinuity in the locked
// modes; the value itself is never clipped. Returns the status, at least the one given.
int PositivityGuard(ThSolidProp* material, int phase, int p, double T, double* value, int status);

// One property of one phase (0 solid, 1 liquid) at T: the domain check, the law (a solid law
// preset to 1.0), the positivity guard, the liquid enthalpy offset. Inside the domain, and for a
// positive value on the positive branch, the checks have nothing to do and are passed by.
inline int PhaseLawValue(ThSolidProp* material, int phase, int p, double* T, double* value)
{
    ThPhaseLaws& laws = phase == 0 ? material->solid : material->liquid;
    int status = 0;
    if (!(*T > laws.tmin && *T < laws.tmax)) status = thCheckTemperatureDomain(material, &phase, T);
    if (phase == 0) *value = 1.0;
    if (LawValue(laws, p, *T, value) != 0) return 2;
    if (p <= TH_CONDUCTIVITY) {
        if (*value > 0.0 && laws.positivityBranch[p] == 0) return status;
        return PositivityGuard(material, phase, p, *T, value, status);
    }
    if (phase == 1) *value += material->liquidOffset;
    return status;
}

}  // namespace zyr::submodels::thermal
