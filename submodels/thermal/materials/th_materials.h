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
enum { TH_LAW_UNSET = 0, TH_LAW_CONSTANT = 1, TH_LAW_POLYNOMIAL = 2 };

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

struct ThSolidProp {
    int solidIndex;
    int state;  // 1 solid only
    double totalMass;
    double* energyOutput;
    ThPhaseLaws solid;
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
void thFreeSolidProps(int status, void* registry);
// The registry / material of a registered index; the run stops when the index is not set.
ThMaterialRegistry* thGetSolidRegistry(int* index);
ThSolidProp* thGetSolidProp(int* index);
// 1 when the index has a material; else prints why, sets *status to 2 and returns 0.
int thIsSolidSet(int* index, int* status);

int RegisterThSolidConstProps_(double* density, double* specificHeat, double* conductivity, double* tmin, double* tmax,
                               int* index);
int RegisterThSolidPolyProps_(double* values, int* index);
// Reads a material data file (0D table) into values[0..n-1]; 1 when n values were read.
int thReadMaterialDataFile(const char* path, double* values, int* n);

int thSolidPropValue(ThSolidProp* material, int* property, double* T, double* value);
int thCheckTemperatureDomain(ThSolidProp* material, int* phase, double* T);
int thcheckti_(double* T, int* index);
int thBuildEnthalpy(ThSolidProp* material, int phase);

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

// Phase-aware evaluators: density, specific heat, conductivity, specific enthalpy of a material
// at T for the caller's phase region (updated in place). A solid-only material (state 1) answers
// with its solid laws whatever the region holds. Status 0/1/2.
int thrhoti_(int* region, double* T, int* index, double* value);
int thcpti_(int* region, double* T, int* index, double* value);
int thlamti_(int* region, double* T, int* index, double* value);
int thhti_(int* region, double* T, int* index, double* value);
// Solid mass fraction: 1 for a solid-only material.
int thsolidfraction_(int* region, double* T, int* index, double* fraction);
// pair = (solid type index, region): writes the specific heat and derivative = heat flow /
// (specific heat x mass); returns the status of thcpti_.
int thdtdt_(double* T, double* heatFlow, double* mass, int* pair, double* specificHeat, double* derivative);

}  // extern "C"
