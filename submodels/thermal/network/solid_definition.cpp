// THSD00 solid definition: registers the properties of a solid type (constant, polynomial from
// a material data file, expressions or tables of T, or one of the predefined materials) and
// gathers the total mass and the energy of the capacities made of it.
#include <string>

#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"

namespace {

using zyr::submodels::Checks;
using zyr::submodels::kFatal;

const char* const kPredefined[16] = {
    "pure_aluminum",     "pure_copper", "pure_iron", "gold",           "lead",
    "pure_nickel",       "titanium",    "zinc",      "cast_iron_GS53", "plain_carbon_steel",
    "commercial_bronze", "AISI347",     "AISI316",   "AISI304",        "AISI302",
    "AISI1010"};

// Real parameters.
enum {
    kTmin,
    kTmax,
    kDensity,
    kSpecificHeat,
    kConductivity,
    kDensityStart,
    kDensityEnd,
    kSpecificHeatStart,
    kSpecificHeatEnd,
    kConductivityStart,
    kConductivityEnd,
};
// Integer parameters.
enum { kSolidIndex, kMaterial, kDefinition, kSplineType, kLinearMode, kCubicBoundary, kCubicMode };

}  // namespace

extern "C" {

void thsd00in_(int* n, double* rp, int* ip, char** tp, double*, int*)
{
    Checks c("THSD00", *n);
    c.Range("solid type index", ip[kSolidIndex], 1, TH_MAX_SOLID_INDEX);
    c.Range("material definition", ip[kMaterial], 1, 17);
    c.Range("type of definition", ip[kDefinition], 1, 3);
    c.Range("type of spline", ip[kSplineType], 1, 2);
    c.Range("data out of range mode for linear splines", ip[kLinearMode], 1, 3);
    c.Range("boundary conditions for cubic splines", ip[kCubicBoundary], 1, 3);
    c.Range("data out of range mode for cubic splines", ip[kCubicMode], 1, 2);
    c.Finish();

    int* index = &ip[kSolidIndex];
    const int material = ip[kMaterial];
    double values[12] = {};
    int count = 12;
    int registered = -1;
    if (material == 1 && ip[kDefinition] == 1) {
        const char* names[3] = {"density", "specific heat", "thermal conductivity"};
        for (int p = 0; p < 3; ++p)
            if (rp[kDensity + p] <= 0)
                c.Fatal("\n%s of the material (value = %f) must be > 0 \n", names[p], rp[kDensity + p]);
        registered = RegisterThSolidConstProps_(&rp[kDensity], &rp[kSpecificHeat], &rp[kConductivity], &rp[kTmin],
                                                &rp[kTmax], index);
    } else if (material == 1 && ip[kDefinition] == 2) {
        if (thReadMaterialDataFile(tp[0], values, &count)) registered = RegisterThSolidPolyProps_(values, index);
    } else if (material == 1) {
        // One expression of T or table file per property, with the boundary values of the
        // splines at the first and at the last point of each table.
        double start[3] = {rp[kDensityStart], rp[kSpecificHeatStart], rp[kConductivityStart]};
        double end[3] = {rp[kDensityEnd], rp[kSpecificHeatEnd], rp[kConductivityEnd]};
        registered = RegisterThSolidProps_(tp[1], tp[2], tp[3], &ip[kSplineType], &ip[kLinearMode], &ip[kCubicBoundary],
                                           &ip[kCubicMode], start, end, &rp[kTmin], &rp[kTmax], index);
    } else {
        const std::string path = std::string("$ZYR/libth/data/") + kPredefined[material - 2] + ".data";
        if (thReadMaterialDataFile(path.c_str(), values, &count)) registered = RegisterThSolidPolyProps_(values, index);
    }
    if (registered < 0) c.Raise(kFatal);
    c.Finish();
}

void thsd00_(int*, double* mtot, double* se, double*, int* ip, char**, double* rs, int*)
{
    int* index = &ip[kSolidIndex];
    if (isfirstcall()) rs[0] = thgetmass_(index);
    if (isoutputcall()) *mtot = rs[0];
    thinit_energy_(se, index);
}

}  // extern "C"
