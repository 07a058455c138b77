// The thermal material library: registry, definitions by constants and by the 12-value
// polynomial law, property evaluation with domain and positivity checks, mass and energy sums.
#include "submodels/thermal/materials/th_materials.h"

#include <cstdlib>
#include <cstring>

#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/registry.h"
#include "core/zyr_system.h"
#include "numerics/tables/table_readers.h"
#include "submodels/thermal/materials/th_materials_impl.h"

extern "C" {
// Indexed by the property code (0 density, 1 specific heat, 2 conductivity, 3 enthalpy) to name a
// property in messages; the units at the same index go into messages too, and are the units a
// table is converted to when it is read with unit conversion.
const char* const thPropertyNames[4] = {"density", "specific heat", "thermal conductivity", "specific enthalpy"};
const char* const thPropertyUnits[4] = {"kg/m**3", "J/kg/K", "W/m/K", "J/kg"};
}

namespace {

// The registry's own release: at the end of the run the record leaves its slot, so the next
// run starts from an empty map.
void FreeRegistryRecord(int status, void* record)
{
    // The entries are released before the record itself, and the slot is cleared only while it
    // still holds this record, so a registry installed in that slot afterwards is left in place.
    thFreeSolidProps(status, record);
    ZYRSystem* system = GetCurrentSystem();
    if (system && system->registrySlots && zyr::submodels::thermal::g_materialSlot > 0 &&
        (*system->registrySlots)[zyr::submodels::thermal::g_materialSlot] == record)
        (*system->registrySlots)[zyr::submodels::thermal::g_materialSlot] = nullptr;
    std::free(record);
}

// Two texts: one for when no registry exists yet (no solid was ever defined), one for when the
// index has no entry in an existing registry; both end the simulation with status 1.
[[noreturn]] void NotSet(int index, bool registryExists)
{
    if (!registryExists) {
        FPrintMessage(stderr, "\nSolid with index %d is not set.", index);
        FPrintMessage(stderr, "\nA solid definition submodel with index %d should be available in your circuit.\n",
                      index);
    } else {
        FPrintMessage(stderr, "\nSolid %d not set. You should define", index);
        FPrintMessage(stderr, "\nthis solid in a TH SOLID submodel THSDx.");
    }
    ExitSimulation(1);
}

// The once-per-run notice of a solid-only evaluator used on a phase-change material.
void SolidOnlyNotice(const char* routine, const char* phaseRoutine)
{
    FPrintMessage(stderr, "\n%s is used whereas material is PCM (Phase Change Material).\n", routine);
    FPrintMessage(stderr, "\nOnly solid properties will be considered.\n");
    FPrintMessage(stderr, "\nProper handling of phase change requires using %s.\n", phaseRoutine);
}

// Statuses merge by taking the highest: the PCM notice on a first call counts as 1, and the
// solid-phase evaluation may raise it. For example, a PCM material whose first evaluation returns
// 0 ends with status 1: a warning is printed and the value is still returned. Only 2 or more ends
// the simulation.
double SolidEvaluator(const char* routine, const char* phaseRoutine, int property, double* T, int* index)
{
    ThSolidProp* m = zyr::submodels::thermal::Lookup(index);
    int status = 0;
    if (m->state == TH_STATE_PCM && isfirstcall()) {
        SolidOnlyNotice(routine, phaseRoutine);
        status = 1;
    }
    int p = property;
    double value = 0.0;
    const int s = thSolidPropValue(m, &p, T, &value);
    if (s > status) status = s;
    if (status == 1) FPrintMessage(stderr, "\nWarning in %s at %f degC for solid index %d!\n", routine, *T, *index);
    if (status >= 2) {
        FPrintMessage(stderr, "\nFatal error in %s at %f degC for solid index %d!\n", routine, *T, *index);
        ExitSimulation(1);
    }
    return value;
}

}  // namespace

namespace zyr::submodels::thermal {

int g_materialSlot = -1;

// The slot index is looked up once and cached; -1 means not yet looked up, and a lookup result of
// 0 or less means the library has no slot, so no registry is returned.
ThMaterialRegistry* FindRegistry()
{
    ZYRSystem* system = GetCurrentSystem();
    if (g_materialSlot < 0) g_materialSlot = ZyrGetPropertyIndex("TH_Material");
    if (!system || !system->registrySlots || g_materialSlot <= 0) return nullptr;
    return static_cast<ThMaterialRegistry*>((*system->registrySlots)[g_materialSlot]);
}

// An index of -1 is replaced by the registry's lowestEntry and is refused when no material was
// created. Every failure ends the simulation, so a returned pointer is never null.
ThSolidProp* LookupChecked(int* index)
{
    ThMaterialRegistry* r = CurrentRegistry();
    if (!r || !r->mapInitialised) NotSet(*index, false);
    int i = *index;
    if (i == -1) {
        if (r->lowestEntry <= 0) {
            FPrintMessage(stderr, "\nSolid with index -1 is not set: no thermal material has been defined.\n");
            ExitSimulation(1);
        }
        i = r->lowestEntry;
    }
    // An index of 100 or more, or of -2 or less, would read outside the 100-slot map: refused.
    if (i < 0 || i > TH_MAX_SOLID_INDEX) {
        FPrintMessage(stderr, "\nSolid type index (%d) must be in range [1..%d].\n", i, TH_MAX_SOLID_INDEX);
        ExitSimulation(1);
    }
    // Slot 0 is never registered, so index 0 is a solid that is not set.
    const int n = r->map[i];
    // The map holds 1-based entry numbers, and -1 for a free index, so anything outside
    // 1..entryCount means the index is not set.
    if (n < 1 || n > r->entryCount) NotSet(i, true);
    return &r->entries[n - 1];
}

// The registry is created and its map reset on first use. Entry numbers follow the order of
// registration from 1: registering index 7 and then index 3 gives map[7] = 1 and map[3] = 2. An
// out-of-range or already taken index returns nullptr after a message.
ThSolidProp* NewEntry(int index)
{
    ThMaterialRegistry* r = CurrentRegistry();
    if (!r) r = InitGlobalTHSystem();
    if (!r->mapInitialised) thResetSolidIndexMap();
    if (index < 1 || index > TH_MAX_SOLID_INDEX) {
        FPrintMessage(stderr, "\nSolid type index (%d) must be in range [1..%d].\n", index, TH_MAX_SOLID_INDEX);
        return nullptr;
    }
    if (r->map[index] != -1) {
        FPrintMessage(stderr, "\nSolid type index %d is already defined.\n", index);
        return nullptr;
    }
    r->map[index] = r->nextEntry++;
    return thCreateSolidProp(r, index);
}

// Needs thinit_energy_ to have stored the output pointer first; the energy is then added to that
// output, otherwise status 2.
int AddEnergy(ThSolidProp* m, double* energy)
{
    if (!m->energyOutput) {
        FPrintMessage(stderr,
                      "\nCannot add energy for thermal material with solid type index %d because it has not been "
                      "initialized.\n",
                      m->solidIndex);
        FPrintMessage(stderr, "\nPlease use thinit_energy_ in the portless icon that defines this thermal material.\n");
        return 2;
    }
    *m->energyOutput += *energy;
    return 0;
}
// DisconMax is applied against zero using the phase's branch state for this property. Only a
// branch of -1 in free discontinuity mode reports the value and raises the status to 2; otherwise
// the incoming status is returned unchanged.
int PositivityGuard(ThSolidProp* material, int phase, int p, double T, double* value, int status)
{
    ThPhaseLaws& laws = phase == 0 ? material->solid : material->liquid;
    const double zero = 0.0;
    DisconMax(value, &zero, &laws.positivityBranch[p]);
    if (laws.positivityBranch[p] == -1 && GetDisconMode() == DISCON_MODE_FREE) {
        FPrintMessage(stderr, "\n%s %s (%f %s at T = %f degC) should be greater than zero",
                      phase == 0 ? "Solid" : "Liquid", thPropertyNames[p], *value, thPropertyUnits[p], T);
        status = 2;
    }
    return status;
}

// Equal bounds are refused (20 and 20 gives -1), and so is a NaN bound, because the comparison
// then fails.
int CheckDomain(double tmin, double tmax, const char* phase)
{
    if (tmax > tmin) return 0;
    FPrintMessage(stderr, "\nMinimal temperature should be lower than maximal temperature for %s validity domain.\n",
                  phase);
    return -1;
}

}  // namespace zyr::submodels::thermal

using zyr::submodels::thermal::CheckDomain;
using zyr::submodels::thermal::CurrentRegistry;
using zyr::submodels::thermal::Lookup;
using zyr::submodels::thermal::NewEntry;

extern "C" {

// calloc leaves the map not initialised, entryCount and lowestEntry at 0; nextEntry starts at 1 to
// match the 1-based entry numbers. The at-end hook releases the record when the run ends.
ThMaterialRegistry* InitGlobalTHSystem(void)
{
    ZYRSystem* system = GetCurrentSystem();
    if (zyr::submodels::thermal::g_materialSlot < 0)
        zyr::submodels::thermal::g_materialSlot = ZyrGetPropertyIndex("TH_Material");
    if (!system || !system->registrySlots || zyr::submodels::thermal::g_materialSlot <= 0) {
        FPrintMessage(stderr, "\nThe thermal material library is used without a current system (InitGlobalTHSystem)\n");
        ExitSimulation(1);
    }
    auto* r = static_cast<ThMaterialRegistry*>(std::calloc(1, sizeof(ThMaterialRegistry)));
    if (!r) FatalAllocError("InitGlobalTHSystem");
    r->nextEntry = 1;
    (*system->registrySlots)[zyr::submodels::thermal::g_materialSlot] = r;
    InstallAtEndData(FreeRegistryRecord, r);
    return r;
}

// The array grows to exactly the new entry number with realloc, which may move it, so an entry's
// address holds only until the next registration.
ThSolidProp* thCreateSolidProp(ThMaterialRegistry* r, int index)
{
    const int n = r->map[index];
    if (r->entryCount < n) {
        void* grown = std::realloc(r->entries, sizeof(ThSolidProp) * static_cast<size_t>(n));
        if (!grown) FatalAllocError("thCreateSolidProp");
        r->entries = static_cast<ThSolidProp*>(grown);
        r->entryCount = n;
    }
    // lowestEntry keeps the smallest entry number created so far; 0 means none yet.
    if (r->lowestEntry == 0 || r->lowestEntry > n) r->lowestEntry = n;
    ThSolidProp* m = &r->entries[n - 1];
    // Zeroing comes first; the handles are then set to -1 (no law) and the phase-change links to
    // -1, and the energy list starts with room for one pointer.
    std::memset(m, 0, sizeof(*m));
    m->solidIndex = index;
    m->state = TH_STATE_SOLID;
    for (int p = 0; p < 4; ++p) {
        m->solid.handle[p] = -1;
        m->liquid.handle[p] = -1;
    }
    for (int& code : m->pcm.next) code = -1;
    m->energyList = static_cast<double**>(std::malloc(sizeof(double*)));
    if (!m->energyList) FatalAllocError("thCreateSolidProp");
    m->energyCapacity = 1;
    return m;
}

// -1 marks a free index; NewEntry relies on it to refuse duplicates.
void thResetSolidIndexMap(void)
{
    ThMaterialRegistry* r = CurrentRegistry();
    if (!r) return;
    for (int& slot : r->map) slot = -1;
    r->mapInitialised = 1;
}

// Empties the registry's contents and resets its counters but does not free the record itself;
// FreeRegistryRecord does that.
void thFreeSolidProps(int, void* record)
{
    auto* r = static_cast<ThMaterialRegistry*>(record);
    if (!r) return;
    for (int i = 0; i < r->entryCount; ++i) std::free(r->entries[i].energyList);
    std::free(r->entries);
    r->entries = nullptr;
    r->entryCount = 0;
    r->nextEntry = 1;
    r->mapInitialised = 0;
    r->lowestEntry = 0;
}

// Lookup is called for its checks, which end the simulation when the index is unset.
ThMaterialRegistry* thGetSolidRegistry(int* index)
{
    Lookup(index);
    return CurrentRegistry();
}

ThSolidProp* thGetSolidProp(int* index) { return Lookup(index); }

// Unlike Lookup, this neither exits nor accepts -1: an unset index gives a message, status 2 and
// 0.
int thIsSolidSet(int* index, int* status)
{
    ThMaterialRegistry* r = CurrentRegistry();
    const int i = *index;
    if (r && r->mapInitialised && r->entryCount > 0 && i >= 1 && i <= TH_MAX_SOLID_INDEX && r->map[i] >= 1) return 1;
    FPrintMessage(stderr, "\nSolid with index %d is not set.", i);
    if (!r)
        FPrintMessage(stderr, "\nA solid definition submodel with index %d should be available in your circuit.\n", i);
    *status = 2;
    return 0;
}

int RegisterThSolidConstProps_(double* density, double* specificHeat, double* conductivity, double* tmin, double* tmax,
                               int* index)
{
    ThSolidProp* m = NewEntry(*index);
    if (!m) return -1;
    // The enthalpy kind set here is replaced by thBuildEnthalpy, which turns a constant specific
    // heat c into the polynomial c*T counted from 0 degC.
    for (int p = 0; p < 4; ++p) m->solid.kind[p] = TH_LAW_CONSTANT;
    if (CheckDomain(*tmin, *tmax, "solid") != 0) return -1;
    m->solid.tmin = *tmin;
    m->solid.tmax = *tmax;
    m->solid.c[0][1] = *density;
    m->solid.c[1][1] = *specificHeat;
    m->solid.c[2][1] = *conductivity;
    return thBuildEnthalpy(m, 0, nullptr, 0) == 0 ? 0 : -1;
}

// Layout of the 12 values: v[0] is the reference temperature shared by all three laws, v[1..3] the
// factor of each law, v[4] and v[5] the domain, then one pair of higher coefficients per property
// (v[6], v[7] density; v[8], v[9] specific heat; v[10], v[11] conductivity).
int RegisterThSolidPolyProps_(double* v, int* index)
{
    ThSolidProp* m = NewEntry(*index);
    if (!m) return -1;
    for (int p = 0; p < 4; ++p) {
        m->solid.kind[p] = TH_LAW_POLYNOMIAL;
        m->solid.c[p][2] = 1.0;
    }
    if (CheckDomain(v[4], v[5], "solid") != 0) return -1;
    m->solid.tmin = v[4];
    m->solid.tmax = v[5];
    for (int p = 0; p < 3; ++p) {
        m->solid.c[p][0] = v[0];
        m->solid.c[p][1] = v[1 + p];
        m->solid.c[p][3] = v[6 + 2 * p];
        m->solid.c[p][4] = v[7 + 2 * p];
    }
    return thBuildEnthalpy(m, 0, nullptr, 0) == 0 ? 0 : -1;
}

// Exactly *n values are accepted; fewer or more return 0 after a message, and the read buffer is
// freed on every path.
int thReadMaterialDataFile(const char* path, double* values, int* n)
{
    int count = -1;
    double* read = nullptr;
    rtable0d(path, &count, &read);
    if (count < 0) {  // the reader has said why
        std::free(read);
        return 0;
    }
    if (count < *n) {  // an empty list too: the file is named
        FPrintMessage(stderr, "Only %d data read from file '%s'\n", count, path);
        std::free(read);
        return 0;
    }
    if (count > *n) {  // a value added or repeated: the data after it would shift or be lost
        const int next = *n + 1;
        // The ordinal suffix follows the teens rule: 12 gives "th", 22 gives "nd", 13 gives "th",
        // 21 gives "st".
        const char* suffix = next % 100 / 10 == 1 ? "th" : next % 10 == 1 ? "st" : next % 10 == 2 ? "nd" : next % 10 == 3 ? "rd" : "th";
        FPrintMessage(stderr,
                      "%d data read from file '%s', where a material is defined by %d: the %d%s (%s) and any after it "
                      "would be ignored.\n",
                      count, path, *n, next, suffix, zyr::ShortestNumberText(read[*n]).c_str());
        std::free(read);
        return 0;
    }
    for (int i = 0; i < *n; ++i) values[i] = read[i];
    std::free(read);
    return 1;
}

// Bounds count as reached when equal. Outside free discontinuity mode a crossing only flags a
// discontinuity and returns 0. In free mode each bound warns once per phase, because its flag
// stays set, and returns 1; only one bound is reported per call.
int thCheckTemperatureDomain(ThSolidProp* material, int* phase, double* T)
{
    ThPhaseLaws& laws = *phase == 0 ? material->solid : material->liquid;
    int one = 1;
    if (*T <= laws.tmin && !laws.minWarned) {
        if (GetDisconMode() != DISCON_MODE_FREE) {
            FlagDiscon(&one);
            return 0;
        }
        FPrintMessage(stderr,
                      "\nMinimum temperature (%f degC) has been reached (at t = %f s) using thermal material with "
                      "solid type index %d.\n",
                      laws.tmin, GetEvalTime(), material->solidIndex);
        FPrintMessage(stderr, "This warning will not be repeated.\n");
        laws.minWarned = 1;
        return 1;
    }
    if (*T >= laws.tmax && !laws.maxWarned) {
        if (GetDisconMode() != DISCON_MODE_FREE) {
            FlagDiscon(&one);
            return 0;
        }
        FPrintMessage(stderr,
                      "\nMaximum temperature (%f degC) has been reached (at t = %f s) using thermal material with "
                      "solid type index %d.\n",
                      laws.tmax, GetEvalTime(), material->solidIndex);
        FPrintMessage(stderr, "This warning will not be repeated.\n");
        laws.maxWarned = 1;
        return 1;
    }
    return 0;
}

// Phase 0 selects the solid laws; thLiquidPropValue below passes 1 for the liquid ones.
int thSolidPropValue(ThSolidProp* material, int* property, double* T, double* value)
{
    return zyr::submodels::thermal::PhaseLawValue(material, 0, *property, T, value);
}

int thLiquidPropValue(ThSolidProp* material, int* property, double* T, double* value)
{
    return zyr::submodels::thermal::PhaseLawValue(material, 1, *property, T, value);
}

// Checks the solid phase's domain only.
int thcheckti_(double* T, int* index)
{
    int phase = 0;
    return thCheckTemperatureDomain(Lookup(index), &phase, T);
}

// Each evaluator passes its own name and the name of the phase-aware routine that the PCM notice
// points to.
double srhoti_(double* T, int* index) { return SolidEvaluator("srhoti_", "thrhoti_", TH_DENSITY, T, index); }
double scpti_(double* T, int* index) { return SolidEvaluator("scpti_", "thcpti_", TH_SPECIFIC_HEAT, T, index); }
double slamti_(double* T, int* index) { return SolidEvaluator("slamti_", "thlamti_", TH_CONDUCTIVITY, T, index); }

// All three properties are evaluated before the merged status is judged. The result is the
// diffusivity k/(rho cp): for k = 50, rho = 8000 and cp = 500 it gives 1.25e-5.
double salpha2ti_(double* T, int* index)
{
    ThSolidProp* m = Lookup(index);
    double v[3];
    int status = 0;
    if (m->state == TH_STATE_PCM && isfirstcall()) {
        SolidOnlyNotice("salpha2ti_", "thalpha2ti_");
        status = 1;
    }
    for (int p = 0; p < 3; ++p) {
        const int s = thSolidPropValue(m, &p, T, &v[p]);
        if (s > status) status = s;
    }
    if (status == 1) FPrintMessage(stderr, "\nWarning in salpha2ti_ at %f degC for solid index %d!\n", *T, *index);
    if (status >= 2) {
        FPrintMessage(stderr, "\nFatal error in salpha2ti_ at %f degC for solid index %d!\n", *T, *index);
        ExitSimulation(1);
    }
    return v[TH_CONDUCTIVITY] / (v[TH_DENSITY] * v[TH_SPECIFIC_HEAT]);
}

// Accumulates across calls and returns the new total.
double thaddmass_(double* mass, int* index)
{
    ThSolidProp* m = Lookup(index);
    m->totalMass += *mass;
    return m->totalMass;
}

double thgetmass_(int* index) { return Lookup(index)->totalMass; }

// Reads the current values behind the registered pointers, so the sum reflects the values at the
// time of the call.
double thsum_energy_(int* index)
{
    ThSolidProp* m = Lookup(index);
    double sum = 0.0;
    for (int i = 0; i < m->energyCount; ++i) sum += *m->energyList[i];
    return sum;
}

// On a first call the pointer is stored, and every call writes the current sum into the stored
// output.
void thinit_energy_(double* energy, int* index)
{
    ThSolidProp* m = Lookup(index);
    // A later call that finds no stored output (no first call this run) stores its argument rather
    // than writing through a null pointer.
    if (isfirstcall() || !m->energyOutput) m->energyOutput = energy;
    *m->energyOutput = thsum_energy_(index);
}

int thadd_energy_(double* energy, int* index) { return zyr::submodels::thermal::AddEnergy(Lookup(index), energy); }

// Capacity doubles as it fills (1, 2, 4 ...). Only the pointer is kept, and registering the same
// pointer twice counts it twice in thsum_energy_.
void thregister_energy_(double* energy, int* index)
{
    ThSolidProp* m = Lookup(index);
    if (m->energyCount == m->energyCapacity) {
        const int capacity = m->energyCapacity * 2;
        void* grown = std::realloc(m->energyList, sizeof(double*) * static_cast<size_t>(capacity));
        if (!grown) FatalAllocError("thregister_energy_");
        m->energyList = static_cast<double**>(grown);
        m->energyCapacity = capacity;
    }
    m->energyList[m->energyCount++] = energy;
}

}  // extern "C"
