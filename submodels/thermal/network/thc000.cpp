// THC000 heat capacity, THSD00 solid definition and THTS1 port temperature check.
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"

namespace {

using zyr::submodels::Checks;
using zyr::submodels::kFatal;
using zyr::submodels::thermal::AddEnergy;
using zyr::submodels::thermal::MaterialValue;
using zyr::submodels::thermal::SolidFraction;

// Material codes 2 to 17 select entries 0 to 15 through material − 2; code 1 is a user-defined
// material.
const char* const kPredefined[16] = {
    "pure_aluminum",     "pure_copper", "pure_iron", "gold",           "lead",
    "pure_nickel",       "titanium",    "zinc",      "cast_iron_GS53", "plain_carbon_steel",
    "commercial_bronze", "AISI347",     "AISI316",   "AISI304",        "AISI302",
    "AISI1010"};

// THSD00 parameters.
enum {
    // The temperature bounds are passed with the constant and the expression or table definitions.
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
enum { kSolidIndex, kMaterial, kDefinition, kSplineType, kLinearMode, kCubicBoundary, kCubicMode };

// THC000 parameters.
enum { kMass, kVolume, kEnergy };
// THC000 integer parameters: the solid type index; the energy option, where 2 adds the energy
// state; and the mass option, where 1 means mass and 2 means volume.
enum { kIndex, kEnergyOption, kMassOption };

constexpr double kAbsoluteZero = -273.15;

// Statuses rise with severity: 0 is fine, 1 gives a warning and 2 or more stops the run.
int Worst(int a, int b) { return a > b ? a : b; }

}  // namespace

extern "C" {

// Registers the properties of solid type ip[kSolidIndex] by one of four routes after the option
// ranges pass. A registration result below 0 is raised as fatal, and the other submodels check the
// index with thIsSolidSet.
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
    // count starts at the buffer size, 12, and is passed by address to the reader.
    double values[12] = {};
    int count = 12;
    int registered = -1;
    // Constant properties: density, specific heat and conductivity must each be above 0, and they
    // are checked by their order in the enum.
    if (material == 1 && ip[kDefinition] == 1) {
        const char* names[3] = {"density", "specific heat", "thermal conductivity"};
        for (int p = 0; p < 3; ++p)
            if (rp[kDensity + p] <= 0)
                c.Fatal("\n%s of the material (value = %f) must be > 0 \n", names[p], rp[kDensity + p]);
        registered = RegisterThSolidConstProps_(&rp[kDensity], &rp[kSpecificHeat], &rp[kConductivity], &rp[kTmin],
                                                &rp[kTmax], index);
    } else if (material == 1 && ip[kDefinition] == 2) {
        // If the read fails, registered stays at −1 and the failure is reported below.
        if (thReadMaterialDataFile(tp[0], values, &count)) registered = RegisterThSolidPolyProps_(values, index);
    } else if (material == 1) {
        // One expression of T or table file per property, with the boundary values of the
        // splines at the first and at the last point of each table.
        double start[3] = {rp[kDensityStart], rp[kSpecificHeatStart], rp[kConductivityStart]};
        double end[3] = {rp[kDensityEnd], rp[kSpecificHeatEnd], rp[kConductivityEnd]};
        registered = RegisterThSolidProps_(tp[1], tp[2], tp[3], &ip[kSplineType], &ip[kLinearMode], &ip[kCubicBoundary],
                                           &ip[kCubicMode], start, end, &rp[kTmin], &rp[kTmax], index);
    } else {
        // Material 2 builds the path from "pure_aluminum", and material 17 builds it from
        // "AISI1010".
        const std::string path = std::string("$ZYR/libth/data/") + kPredefined[material - 2] + ".data";
        if (thReadMaterialDataFile(path.c_str(), values, &count)) registered = RegisterThSolidPolyProps_(values, index);
    }
    if (registered < 0) c.Raise(kFatal);
    // The second Finish reports the registration failure raised above.
    c.Finish();
}

// Reads the solid type's total mass once, on the first call, into the real store, so only masses
// added before that call are counted. Output calls return the total, and each call passes se to
// thinit_energy_.
void thsd00_(int*, double* mtot, double* se, double*, int* ip, char**, double* rs, int*)
{
    int* index = &ip[kSolidIndex];
    if (isfirstcall()) rs[0] = thgetmass_(index);
    if (isoutputcall()) *mtot = rs[0];
    thinit_energy_(se, index);
}

// Checks the parameters, allocates the phase region and the mass/offset block, adds the mass to
// the solid type's total and works out the energy offset. thc000_ reads these blocks, and
// thc000end_ frees them.
void thc000in_(int* n, double* rp, int* ip, int*, void** ps, double* T, void*, void*)
{
    Checks c("THC000", *n);
    int status = 0;
    thIsSolidSet(&ip[kIndex], &status);
    if (status >= 2) c.Raise(kFatal);
    if (ip[kMassOption] == 1 && rp[kMass] <= 0) c.Fatal("\nmass of material must be > 0 \n");
    if (ip[kMassOption] == 2 && rp[kVolume] <= 0) c.Fatal("\nvolume of material must be > 0 \n");
    if (*T <= kAbsoluteZero) c.Fatal("\nmaterial temperature below absolute zero \n");
    c.Range("solid type index", ip[kIndex], 1, TH_MAX_SOLID_INDEX);
    c.Range("adding energy state variable", ip[kEnergyOption], 1, 2);
    c.Range("mass or volume", ip[kMassOption], 1, 2);
    c.Finish();

    // The region starts at 0, and the property lookups update it through its address.
    auto* region = static_cast<int*>(std::calloc(1, sizeof(int)));
    auto* stored = static_cast<double*>(std::calloc(2, sizeof(double)));
    if (!region || !stored) {
        std::free(region);
        std::free(stored);
        FatalAllocError("thc000in_");
    }
    ps[0] = region;
    ps[1] = stored;
    double& mass = stored[0];
    double& offset = stored[1];
    status = 0;
    // With the volume option, mass is volume × density at the initial temperature: 0.001 × 2700
    // gives 2.7.
    if (ip[kMassOption] == 2) {
        double rho = 0.0;
        status = thrhoti_(region, T, &ip[kIndex], &rho);
        mass = rp[kVolume] * rho;
    } else {
        mass = rp[kMass];
    }
    // Each instance adds its mass to the solid type's total, which thsd00_ reads.
    thaddmass_(&mass, &ip[kIndex]);
    if (ip[kEnergyOption] == 2) {
        double h0 = 0.0;
        status = Worst(status, thhti_(region, T, &ip[kIndex], &h0));
        // The offset makes mass × h(T0) + offset equal the given energy: energy 1000, mass 2 and
        // h0 300 give an offset of 400.
        offset = rp[kEnergy] - mass * h0;
    }
    if (status == 1) zyr::submodels::WarningLine("THC000", *n);
    if (status >= 2) zyr::submodels::FatalStop("THC000", *n);
}

void thc000_(int* n, double* T, double* dTdt, double* dh1, double* dh2, double* dh3, double* dh4, double* se,
             int* absEnabled, double* absOutput, double* powerCmass, int* netEnabled, double* netOutput,
             double* calcmass, double* x, double*, int* ip, int*, void** ps)
{
    // Both blocks come from thc000in_, so this runs only between the initialiser and the end
    // routine.
    int* region = static_cast<int*>(ps[0]);
    const double* stored = static_cast<const double*>(ps[1]);
    double mass = stored[0];
    // The material is looked up once; the evaluations below are those of thhti_, thadd_energy_,
    // thdtdt_ and thsolidfraction_ without their own lookups.
    ThSolidProp* material = thGetSolidProp(&ip[kIndex]);
    int status = 0;
    if (ip[kEnergyOption] == 2) {
        double h = 0.0;
        // With the energy option, se is the mass's current energy, and AddEnergy adds it to the
        // material's total.
        status = MaterialValue(material, TH_ENTHALPY, region, T, &h);
        *se = mass * h + stored[1];
        status = Worst(status, AddEnergy(material, se));
    }
    // Net heat flow into the mass from all four port flows.
    const double Q = ((*dh1 + *dh2) + *dh3) + *dh4;
    // Temperature derivative: Q / (mass x cp), cp at T for the region (updated).
    double cp = 0.0;
    // The temperature derivative is Q/(cp·m): Q 100, cp 500 and m 2 give 0.1 per second.
    status = Worst(status, MaterialValue(material, TH_SPECIFIC_HEAT, region, T, &cp));
    *dTdt = Q / (cp * mass);
    // x receives the solid fraction at T.
    status = Worst(status, SolidFraction(material, region, T, x));
    // The computed mass is reported only in volume mode.
    if (ip[kMassOption] == 2 && isoutputcall()) *calcmass = mass;
    // The status is acted on after every lookup, before the power outputs are written.
    if (status == 1) zyr::submodels::WarningLine("THC000", *n);
    if (status >= 2) zyr::submodels::FatalStop("THC000", *n);
    if (ispowercalc()) *powerCmass = Q;
    if (absEnabled) *absOutput = Q < 0 ? -Q : Q;
    if (netEnabled) *netOutput = Q;
}

// The stores are nulled after freeing, so a repeated call has no effect.
void thc000end_(int*, double*, int*, int*, void** ps, double*, void*, void*)
{
    std::free(ps[0]);
    std::free(ps[1]);
    ps[0] = nullptr;
    ps[1] = nullptr;
}

void thts1in_(int* n, double* t1)
{
    // A temperature exactly at −273.15 also stops the run.
    if (*t1 > kAbsoluteZero) return;
    FPrintMessage(stderr, "\ntemperature at port 1 below absolute zero !\n");
    zyr::submodels::FatalStop("THTS1", *n);
}

}  // extern "C"
