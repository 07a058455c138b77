// The thermal material library: the solid materials of one model instance, registered under a
// solid type index 1..99, and their density, specific heat, conductivity and specific enthalpy
// as functions of temperature [degC]. It also sums, per material, the masses and the energies of
// the capacities that use it.
//
// Status results: 0 ok, 1 warning given, 2 fatal. Definition routines return 0 or -1.
#pragma once

extern "C" {

enum { TH_MAX_SOLID_INDEX = 99, TH_INDEX_MAP_SIZE = 100 };

// Law kinds of a property.
enum {
    TH_LAW_UNSET = 0,
    TH_LAW_CONSTANT = 1,
    TH_LAW_POLYNOMIAL = 2,
    TH_LAW_LINEAR_SPLINE = 3,
    TH_LAW_CUBIC_SPLINE = 4,
    TH_LAW_EXPRESSION = 5,
};

// Mushy-zone laws of a phase-change material.
enum { TH_MUSHY_LINEAR = 10, TH_MUSHY_TRIANGULAR = 11, TH_MUSHY_QUADRATIC = 12, TH_MUSHY_FRACTION = 13 };

// Phase regions, kept by every user of a material.
enum {
    TH_REGION_SOLID = 0,
    TH_REGION_LIQUID = 1,
    TH_REGION_MELTING = 2,
    TH_REGION_FREEZING = 3,
    TH_REGION_SOLID_BETWEEN = 4,
    TH_REGION_LIQUID_BETWEEN = 5,
};

// Material states.
enum { TH_STATE_SOLID = 1, TH_STATE_PCM = 2 };

// Property numbers.
enum { TH_DENSITY = 0, TH_SPECIFIC_HEAT = 1, TH_CONDUCTIVITY = 2, TH_ENTHALPY = 3 };

// The laws of one phase.
struct ThPhaseLaws {
    int kind[4];
    int handle[4];
    double c[4][6];  // polynomial: c1 (c2 + c3 d + c4 d^2 + c5 d^3), d = T - c0
    double tmin, tmax;
    int minWarned, maxWarned;
    int positivityBranch[3];
};

// Melting and freezing of a phase-change material.
struct ThPhaseChange {
    int law[4];         // mushy-zone law per property
    double melting[3];  // solidus, liquidus, peak (temperature of maximum specific heat)
    double freezing[3];
    // Per property: [0] solid value at the melting solidus, [1] liquid value at the melting
    // liquidus, [2] value at the melting peak, [3], [4] slopes at the solidus and the liquidus;
    // [5]..[9] the same for the freezing range.
    double row[4][10];
    double boundary[10];  // region boundaries B0..B9
    int next[10];         // next-region codes N0..N9
};

struct ThSolidProp {
    int solidIndex;
    int state;  // 1 solid only, 2 phase-change material
    double totalMass;
    double* energyOutput;
    ThPhaseLaws solid;
    ThPhaseLaws liquid;   // kinds 3, 4, 5 only
    int liquidSet;        // 1 once the liquid laws were registered without error
    double liquidOffset;  // added to every liquid enthalpy
    ThPhaseChange pcm;
    double** energyList;
    int energyCount;
    int energyCapacity;
};

struct ThMaterialRegistry {
    int map[TH_INDEX_MAP_SIZE];
    int nextEntry;
    int mapInitialised;
    int entryCount;
    ThSolidProp* entries;
    int lowestEntry;
};

extern const char* const thPropertyNames[4];
extern const char* const thPropertyUnits[4];

ThMaterialRegistry* InitGlobalTHSystem(void);
void thResetSolidIndexMap(void);
// Makes the entry map[index] of the registry exist and initialises it for the index.
ThSolidProp* thCreateSolidProp(ThMaterialRegistry* registry, int index);
void thFreeSolidProps(int status, void* registry);
// The registry / material of a registered index; the run stops when the index is not set.
ThMaterialRegistry* thGetSolidRegistry(int* index);
ThSolidProp* thGetSolidProp(int* index);
// 1 when the index has a material; else prints why, sets *status to 2 and returns 0.
int thIsSolidSet(int* index, int* status);

int RegisterThSolidConstProps_(double* density, double* specificHeat, double* conductivity, double* tmin, double* tmax,
                               int* index);
int RegisterThSolidPolyProps_(double* values, int* index);
// Each text is an expression of "T" [degC] or a 1-D table file. Spline type 1 linear splines with
// the linear out-of-range mode at both ends, 2 cubic splines with the boundary-condition code and
// the extrapolation mode at both ends; start and end hold the boundary values per property.
int RegisterThSolidProps_(char* density, char* specificHeat, char* conductivity, int* splineType, int* linearMode,
                          int* cubicBoundary, int* cubicMode, double* start, double* end, double* tmin, double* tmax,
                          int* index);
// Three 1-D table files; choice 0 linear, 1 cubic splines; the domain is the tables' common range.
int RegisterThSolidFileProps_(int splineChoice, int linearMode, int splineOption, int cubicBoundary, int cubicMode,
                              double startValue, double endValue, const char* densityFile, const char* specificHeatFile,
                              const char* conductivityFile, int index);
// Reads a material data file (0D table) into values[0..n-1]; 1 when n values were read.
int thReadMaterialDataFile(const char* path, double* values, int* n);

int thSolidPropValue(ThSolidProp* material, int* property, double* T, double* value);
int thLiquidPropValue(ThSolidProp* material, int* property, double* T, double* value);
int thCheckTemperatureDomain(ThSolidProp* material, int* phase, double* T);
int thcheckti_(double* T, int* index);
// The enthalpy law of a phase (0 solid, 1 liquid) from its specific heat; abscissae and count are
// those of a specific-heat table (unused for the other laws). Status 0 or 2.
int thBuildEnthalpy(ThSolidProp* material, int phase, const double* abscissae, int count);

double srhoti_(double* T, int* index);
double scpti_(double* T, int* index);
double slamti_(double* T, int* index);
double salpha2ti_(double* T, int* index);

double thaddmass_(double* mass, int* index);
double thgetmass_(int* index);
void thinit_energy_(double* energy, int* index);
int thadd_energy_(double* energy, int* index);
void thregister_energy_(double* energy, int* index);
double thsum_energy_(int* index);

}  // extern "C"

extern "C" {

// Liquid laws of a registered material: spline[0] 2 linear (spline[1], spline[2] out-of-range
// modes at start and end) or 3 cubic (spline[1], spline[2] boundary codes, spline[3], spline[4]
// extrapolation modes); boundary[2p], boundary[2p+1] the boundary values of property p; domain the
// liquid Tmin, Tmax. Status 0 or 2.
int RegisterThLiquidProps_(char* density, char* specificHeat, char* conductivity, int* spline, double* boundary,
                           double* domain, int* index);
// Melting and freezing ranges, each (solidus, liquidus, peak), and the latent heat [J/kg] of a
// material with liquid laws. Status 0, 1 or 2.
int RegisterThMeltingFreezing_(double* latentHeat, double* melting, double* freezing, int* index);

// The phase region at T: recomputed at the first call of a run, else moved on from *stored by one
// transition in free mode. Status 0 or 2.
int thGetPhaseRegion(ThSolidProp* material, int* stored, double* T, int* region);
// Reports a discontinuity when T has left the band of the region. Status 0.
int thCheckPhaseRegion(ThSolidProp* material, int* region, double* T);
int thPhasePropValue(ThSolidProp* material, int* region, int* property, double* T, double* value);
int thMeltingMixValue(ThSolidProp* material, int* property, double* T, double* value);
int thFreezingMixValue(ThSolidProp* material, int* property, double* T, double* value);

// Phase-aware evaluators: density, specific heat, conductivity, specific enthalpy of a material
// at T for the caller's phase region (updated in place). A solid-only material (state 1) answers
// with its solid laws whatever the region holds. Status 0/1/2.
int thrhoti_(int* region, double* T, int* index, double* value);
int thcpti_(int* region, double* T, int* index, double* value);
int thlamti_(int* region, double* T, int* index, double* value);
int thhti_(int* region, double* T, int* index, double* value);
int thalpha2ti_(int* region, double* T, int* index, double* value);
// Solid mass fraction: 1 for a solid-only material.
int thsolidfraction_(int* region, double* T, int* index, double* fraction);
// pair = (solid type index, region): writes the specific heat and derivative = heat flow /
// (specific heat x mass); returns the status of thcpti_.
int thdtdt_(double* T, double* heatFlow, double* mass, int* pair, double* specificHeat, double* derivative);

}  // extern "C"

namespace zyr::submodels::thermal {

// For the thermal network, which looks its material up once per call (thGetSolidProp): the
// phase-aware value of a property (thrhoti_, thcpti_, thlamti_, thhti_ after their lookup), the
// energy added to the material's output (thadd_energy_) and the solid fraction
// (thsolidfraction_).
int MaterialValue(ThSolidProp* material, int property, int* region, double* T, double* value);
int AddEnergy(ThSolidProp* material, double* energy);
int SolidFraction(ThSolidProp* material, int* region, double* T, double* fraction);

}  // namespace zyr::submodels::thermal
