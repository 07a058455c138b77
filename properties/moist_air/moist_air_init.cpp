// The moist-air library's per-system record, its set-up in each run (gases 201 and 202, liquid
// 203, constants, saturation expression and inverse saturation spline) and the property calls on
// its gases and liquid.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/strfun/string_functions.h"
#include "properties/gases/gas_definitions.h"
#include "properties/gases/gas_properties.h"
#include "properties/gases/gas_registry.h"
#include "properties/gases/standard_gases.h"
#include "properties/liquids/bulk_expansion.h"
#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/transport.h"
#include "properties/moist_air/moist_air_impl.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace zyr::properties::moist_air {

// Reference enthalpies and derived molar-mass ratios filled by thmainit_; the enthalpy calls below
// subtract ha0, hv0 and hl0 from them.
Constants g_constants;
SaturationMemo g_saturationMemo;

namespace {

int g_slot = -1;  // slot index of "TH_Air", looked up once

// The gas and fluid numbers are held in variables because every property call takes them by
// pointer.
int g_dry = MOIST_AIR_DRY_GAS;
int g_vapour = MOIST_AIR_VAPOUR_GAS;
int g_liquid = MOIST_AIR_LIQUID_FLUID;

// Every record made in the process. A caller may keep the pointer that InitGlobalTHAir returned
// beyond the end of the run, so ResetGlobalTHAir leaves the record in place (freeing it there left
// that pointer dangling); the records are released here when the process ends.
struct RecordKeeper {
    std::vector<TH_Air*> records;
    ~RecordKeeper()
    {
        for (TH_Air* r : records) free(r);
    }
};

// The keeper is a function-local static, so it is built on first use and its destructor frees
// every record at process end.
RecordKeeper& Keeper()
{
    static RecordKeeper keeper;
    return keeper;
}

// The inverse spline samples 100 temperatures from 253.15 K, the last being 253.15 + 99 *
// 3.97959595959596 = 647.13 K.
constexpr int kSplinePoints = 100;
constexpr double kSplineStart = 253.15;
constexpr double kSplineStep = 3.97959595959596;

void** Slots()
{
    ZYRSystem* s = zyr::runtime::CurrentSystem();
    return s && s->registrySlots ? *s->registrySlots : nullptr;
}

// The lookup repeats on each call until it yields an index of 1 or more; 0 and -1 are never
// cached.
int Slot()
{
    if (g_slot < 1) g_slot = ZyrGetPropertyIndex("TH_Air");
    return g_slot;
}

void DefineGas(int number, const char* name, const double* eos, const double* cp, const double* mu,
               const double* lambda)
{
    // A blank gas is registered under the given number first, and DefineTableGas then fills that
    // entry from the four coefficient tables.
    pn_gas* gas = sag_register_blank_gas_(number, "not applicable", 0, 1);
    DefineTableGas(eos, cp, mu, lambda, name, gas);
}

[[noreturn]] void InitFailure(const char* what)
{
    FPrintMessage(stderr, "%s", what);
    FPrintMessage(stderr, "\nTerminating the program.");
    ExitSimulation(1);
}

}  // namespace

// Returns null when there is no current system or slot array; otherwise the record in the slot, or
// a new one made and stored by InitGlobalTHAir.
TH_Air* Record()
{
    void** slots = Slots();
    if (!slots) return nullptr;
    const int slot = Slot();
    if (slot >= 1 && slots[slot]) return static_cast<TH_Air*>(slots[slot]);
    return InitGlobalTHAir();
}

// Gas properties take T in kelvin and the liquid ones below take TC; each enthalpy is relative to
// its reference, so DryEnthalpy(kP0, kT0) is 0.
double DryEnthalpy(double p, double T) { return pnh_(&p, &T, &g_dry) - g_constants.ha0; }
double VapourEnthalpy(double p, double T) { return pnh_(&p, &T, &g_vapour) - g_constants.hv0; }
double DryCp(double p, double T) { return pncp_(&p, &T, &g_dry); }
double VapourCp(double p, double T) { return pncp_(&p, &T, &g_vapour); }
double DryViscosity(double p, double T) { return pnmu_(&p, &T, &g_dry); }
double DryConductivity(double p, double T) { return pnlam_(&p, &T, &g_dry); }
double VapourViscosity(double p, double T) { return pnmu_(&p, &T, &g_vapour); }
double VapourConductivity(double p, double T) { return pnlam_(&p, &T, &g_vapour); }
double LiquidEnthalpy(double p, double TC) { return tfhpti_(&p, &TC, &g_liquid) - g_constants.hl0; }
double LiquidCp(double p, double TC) { return tfcppti_(&p, &TC, &g_liquid); }
double LiquidVolume(double p, double TC) { return tfvpti_(&p, &TC, &g_liquid); }
double LiquidViscosity(double p, double TC) { return tfmupti_(&p, &TC, &g_liquid); }
double LiquidConductivity(double p, double TC) { return tflambdapti_(&p, &TC, &g_liquid); }
double LiquidBulkModulus(double p, double TC) { return tfbulkpti_(&p, &TC, &g_liquid); }
double LiquidExpansion(double p, double TC) { return tfalphapti_(&p, &TC, &g_liquid); }

double InverseSaturation(double pv)
{
    TH_Air* r = Record();
    double T = 0.0;
    int handle = r ? r->inverse_spline : -1;
    // With no record the handle passed is -1.
    spleval(&handle, &pv, &T);
    return T;
}

}  // namespace zyr::properties::moist_air

using namespace zyr::properties::moist_air;

extern "C" {

TH_Air* InitGlobalTHAir(void)
{
    void** slots = Slots();
    const int slot = Slot();
    // calloc zeroes every field; the record is owned by the keeper, and on a failed push it is
    // freed before the fatal exit so nothing leaks.
    auto* r = static_cast<TH_Air*>(calloc(1, sizeof(TH_Air)));
    if (!r) FatalAllocError("InitGlobalTHAir");
    try {
        Keeper().records.push_back(r);
    } catch (const std::bad_alloc&) {
        free(r);
        FatalAllocError("InitGlobalTHAir");
    }
    r->needs_init = 1;
    // -1 marks spline and expression handles that are not yet built.
    r->inverse_spline = -1;
    r->saturation_expression = -1;
    // Without a slot array the record is still returned and kept, but Record will not find it
    // again.
    if (slots && slot >= 1) slots[slot] = r;
    return r;
}

void ResetGlobalTHAir(int, int)
{
    void** slots = Slots();
    const int slot = Slot();
    if (!slots || slot < 1 || !slots[slot]) return;
    // Only the flag is reset: the record, its handles and any pointer to it stay valid.
    static_cast<TH_Air*>(slots[slot])->needs_init = 1;
}

void thmainit_(void)
{
    namespace gases = zyr::properties::gases;
    // The gases and liquid must be defined before the constants, which read their gas constants
    // and enthalpies.
    DefineGas(MOIST_AIR_DRY_GAS, "dry air for environmental moist air mixture", gases::kDryAirEos, gases::kDryAirCp,
              gases::kDryAirViscosity, gases::kDryAirConductivity);
    DefineGas(MOIST_AIR_VAPOUR_GAS, "water vapour for environmental moist air mixture", gases::kWaterVapourEos,
              gases::kWaterVapourCp, gases::kWaterVapourViscosity, gases::kWaterVapourConductivity);
    thh_define_fluid_from_data(thh_liquid_water_data, "water", MOIST_AIR_LIQUID_FLUID, 0);

    Constants& c = g_constants;
    int selector = 1;
    GetGasConstant(&selector, &c.ra, &g_dry);
    GetGasConstant(&selector, &c.rv, &g_vapour);
    // Molar masses come from the universal constant over each specific gas constant; eps is then
    // their ratio, eps14 its fourth root, and wilke sqrt(8(1 + eps)) over eps14.
    c.Mv = kR / c.rv;
    c.Ma = kR / c.ra;
    double p0 = kP0, T0 = kT0, TL0 = kT0Liquid;
    c.ha0 = pnh_(&p0, &T0, &g_dry);
    c.hv0 = pnh_(&p0, &T0, &g_vapour);
    c.hl0 = tfhpti_(&p0, &TL0, &g_liquid);
    c.eps = c.Mv / c.Ma;
    c.sqrtEps = std::sqrt(c.eps);
    c.eps14 = std::sqrt(c.sqrtEps);
    c.sqrt8 = std::sqrt(8.0 * (1.0 + c.eps));
    c.wilke = c.sqrt8 / c.eps14;

    TH_Air* r = Record();
    if (r) r->needs_init = 0;  // also when called directly, before any initialising routine
    // Registers ResetGlobalTHAir to run at the end of each run, so the next run sets everything up
    // again.
    InstallAtEnd(ResetGlobalTHAir, 0);
    static char text[] = "133.32*10^(29.8605-3.1522e3/T-7.3037*log10(T)+2.4247e-9*T+1.809e-6*T*T)";
    static char variable[] = "T";
    char* names[1] = {variable};
    int arguments = 1, count = 1, interpolation = 1, disc = 0;
    const int expression = strinit(text, &arguments, names, &count, &interpolation, nullptr, nullptr, nullptr, &disc);
    // The handle is stored before the check, so a failure leaves the negative handle in the record
    // as the process exits.
    if (r) r->saturation_expression = expression;
    if (expression < 0) InitFailure("\nUnable to initialize saturation curves.");

    double temperatures[kSplinePoints], pressures[kSplinePoints];
    for (int i = 0; i < kSplinePoints; ++i) {
        temperatures[i] = i * kSplineStep + kSplineStart;
        // Each pressure comes from thmapsat_, which uses the saturation functions these constants
        // were just set up for.
        thmapsat_(&temperatures[i], &pressures[i]);
    }
    int dimension = 1, points = kSplinePoints, codes[2] = {1, 1}, modes[2] = {1, 1};
    double boundary[2] = {0.0, 0.0};
    // Pressures are the spline's axis and temperatures its values, so evaluating it at a vapour
    // pressure gives a temperature; InverseSaturation uses this as the start for Newton
    // iterations.
    double* axes[1] = {pressures};
    const int spline = cubsplinitnd(&dimension, &points, axes, temperatures, codes, boundary, modes, &disc);
    if (r) r->inverse_spline = spline;
    if (spline < 0) InitFailure("\nUnable to initialize inverse of saturation curves.");
}

}  // extern "C"
