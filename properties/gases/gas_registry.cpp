/*
 * Keeps the pneumatic gas records in one slot of the current system's property registry. The slot
 * is created on first use with the default pressure-ratio transition and released by an at-end
 * handler. Records sit at index number minus one, and the table grows by realloc when a higher
 * number is registered. Lookups go through CheckGas or CheckedGas, which turn -1 into the lowest
 * defined gas and stop the run on any undefined number. Releasing a record marks it free and moves
 * the lowest-gas number up to the next defined record.
 */
#include "properties/gases/gas_registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "properties/gases/cubic_eos.h"
#include "properties/gases/gas_mixtures.h"
#include "properties/gases/gases_impl.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/registry.h"
#include "core/zyr_system.h"

namespace zyr::properties::gases {
namespace {

// Cached slot number of "PN_Gas_Props"; kept across runs.
int g_slot = 0;

// Null when there is no current system or the system has no registry slot array.
void** Slots()
{
    ZYRSystem* s = GetCurrentSystem();
    return s && s->registrySlots ? *s->registrySlots : nullptr;
}

// Only a positive index is cached; a result of 0 or below is looked up again on the next call.
int Slot()
{
    if (g_slot <= 0) g_slot = ZyrGetPropertyIndex("PN_Gas_Props");
    return g_slot;
}

// snprintf with "%s" truncates the text to size - 1 characters and always terminates it, given
// size > 0.
void CopyText(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// Frees each of the `allocated` set pointers, then the arrays, and resets the table to its
// value-initialized state, so a second call on the same table frees nothing twice.
void FreeTable(pn_table* t)
{
    if (t->sets) {
        for (int i = 0; i < t->allocated; ++i) std::free(t->sets[i]);
        std::free(t->sets);
    }
    std::free(t->bounds);
    *t = pn_table{};
}

[[noreturn]] void NoGasData()
{
    FPrintMessage(stderr, "\nPneumatic data of gas is not set.");
    FPrintMessage(stderr, "\nA Submodel PNGD00x for gas properties definition should be included in your circuit.\n");
    ExitSimulation(1);
}

}  // namespace

// Null without a slot array or a positive index, and also null before InitGlobalPropsIfNecessary
// has filled the slot.
PN_Gas_Props* Props()
{
    void** slots = Slots();
    if (!slots) return nullptr;
    const int slot = Slot();
    return slot > 0 ? static_cast<PN_Gas_Props*>(slots[slot]) : nullptr;
}

// The fast path returns a defined record directly. Otherwise CheckGas either stops the run or
// rewrites *number from -1 to the lowest gas, so the caller's variable is changed and the second
// lookup uses the new number.
pn_gas* CheckedGas(int* number)
{
    PN_Gas_Props* g = Props();
    const int n = *number;
    if (g && n >= 1 && n <= g->gas_count && g->gases[n - 1].gas_type != PN_GAS_FREE) return &g->gases[n - 1];
    CheckGas(number);
    return &Props()->gases[*number - 1];
}

// A zero count or size is raised to 1, so a null result can only mean a failed allocation, which
// FatalAllocError handles.
void* CheckedCalloc(std::size_t count, std::size_t size, const char* routine)
{
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) FatalAllocError(routine);
    return p;
}

// A zero size is raised to 1 because realloc(block, 0) may free the block and return null, which
// would be taken for a failure.
void* CheckedRealloc(void* block, std::size_t size, const char* routine)
{
    void* p = std::realloc(block, size ? size : 1);
    if (!p) FatalAllocError(routine);
    return p;
}

const char* GasKindText(int gas_type)
{
    return gas_type == PN_GAS_MIXTURE_FIXED || gas_type == PN_GAS_MIXTURE_VARIABLE ? "gas mixture" : "pneumatic gas";
}

// Reports the record's kind, number, name and type, then stops the run.
void UnknownGasType(const pn_gas* gas, const char* routine)
{
    FPrintMessage(stderr, "\nError in %s: %s %d (%s) has the unknown gas type %d.\n", routine,
                  GasKindText(gas->gas_type), gas->number, gas->name, gas->gas_type);
    ExitSimulation(1);
}

}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

// Returns the slot index even when there is no slot array, in which case nothing is created. The
// stored logarithm equals ln(0.9999), matching the log(value) that SetPressureRatioTransition
// keeps alongside the ratio. The at-end handler gets the address of the slot cell so it can null
// it.
int InitGlobalPropsIfNecessary(void)
{
    const int slot = Slot();
    void** slots = Slots();
    if (!slots || slot <= 0) return slot;
    if (!slots[slot]) {
        auto* g = static_cast<PN_Gas_Props*>(std::calloc(1, sizeof(PN_Gas_Props)));
        if (!g) FatalAllocError("InitGlobalPropsIfNecessary");
        g->pratio_transition = 0.9999;
        g->log_pratio_transition = -0.000100005000333347;
        g->pratio_default = 1;
        slots[slot] = g;
        InstallAtEndData(FreeGlobalProps, &slots[slot]);
        CubicEosInit();
    }
    return slot;
}

pn_gas* sag_register_blank_gas_(int number, const char* submodel, int instance, int gas_type)
{
    // A number below 1 would address the gas table before its first record: refused.
    if (number < 1) {
        FPrintMessage(stderr, "\nInvalid gas index %d: gas indices start at 1.\n", number);
        ExitSimulation(1);
    }
    InitGlobalPropsIfNecessary();
    PN_Gas_Props* g = Props();
    if (!g) FatalAllocError("sag_register_blank_gas_");
    // Example: with 2 records and number 5, the table is reallocated to 5 records and records 3 to
    // 5 (indices 2 to 4) are zeroed.
    if (number > g->gas_count) {
        g->gases = static_cast<pn_gas*>(
            CheckedRealloc(g->gases, static_cast<std::size_t>(number) * sizeof(pn_gas), "sag_register_blank_gas_"));
        std::memset(g->gases + g->gas_count, 0, static_cast<std::size_t>(number - g->gas_count) * sizeof(pn_gas));
        g->gas_count = number;
    }
    pn_gas* gas = &g->gases[number - 1];
    if (gas->gas_type != PN_GAS_FREE) {
        FPrintMessage(stderr, "Warning: gas with index %d is already defined.\n", number);
        FPrintMessage(stderr, "Fatal Error.\n");
        ExitSimulation(1);
    }
    // A lowest_gas of 0 means unset; any registration at or below the current lowest takes its
    // place.
    if (g->lowest_gas == 0 || g->lowest_gas >= number) g->lowest_gas = number;

    FreeGasRecord(gas);  // a record released earlier in the run keeps nothing
    *gas = pn_gas{};
    gas->gas_type = gas_type;
    CopyText(gas->name, sizeof gas->name, "undefined name");
    CopyText(gas->submodel, sizeof gas->submodel, submodel ? submodel : "undefined (obsolete submodel)");
    gas->instance = instance < 1 ? -1 : instance;
    gas->number = number;
    gas->user_expression = -1;
    gas->cubic_kind = -1;
    ForgetCachedVolume(gas);
    gas->own_constants = static_cast<double*>(CheckedCalloc(2, sizeof(double), "sag_register_blank_gas_"));
    gas->own_eos = static_cast<double*>(CheckedCalloc(4, sizeof(double), "sag_register_blank_gas_"));
    gas->own_lambda_law = static_cast<double*>(CheckedCalloc(PN_LAW_SIZE, sizeof(double), "sag_register_blank_gas_"));
    gas->own_mu_law = static_cast<double*>(CheckedCalloc(PN_LAW_SIZE, sizeof(double), "sag_register_blank_gas_"));
    // r and molar_mass point at own_constants[0] and [1], and the other pointers at the own_
    // blocks. FreeGasRecord therefore frees only the own_ blocks and then nulls every alias.
    gas->r = gas->own_constants;
    gas->molar_mass = gas->own_constants + 1;
    gas->eos_coef = gas->own_eos;
    gas->lambda_law = gas->own_lambda_law;
    gas->mu_law = gas->own_mu_law;
    return gas;
}

// The registry must exist and the number must be between 1 and the gas count.
pn_gas* GetGasRecord(int* number) { return &Props()->gases[*number - 1]; }

int LowestGasNumber(void)
{
    PN_Gas_Props* g = Props();
    return g ? g->lowest_gas : 0;
}

int GetGasConstant(int* selector, double* out, int* number)
{
    // A -1 number is rewritten here to the lowest gas before the selector is read.
    pn_gas* gas = CheckedGas(number);
    switch (*selector) {
    case 1: *out = *gas->r; return 0;
    case 2: *out = *gas->molar_mass; return 0;
    case 3: *out = gas->mixing_scalar; return 0;
    default: return 2;
    }
}

// Every gas access goes through here: -1 is rewritten to the lowest defined gas, and any other
// number outside the table or on a free record stops the run instead of reading outside the table.
void CheckGas(int* number)
{
    InitGlobalPropsIfNecessary();
    PN_Gas_Props* g = Props();
    if (!g || g->gas_count == 0) NoGasData();
    if (*number == -1) {
        // lowest_gas can be 0 here after FreeGasNumber released the last defined gas above it. The
        // scan takes the first defined record from the bottom.
        if (g->lowest_gas == 0) {
            for (int i = 0; i < g->gas_count; ++i)
                if (g->gases[i].gas_type != PN_GAS_FREE) {
                    g->lowest_gas = i + 1;
                    break;
                }
            if (g->lowest_gas == 0) {
                FPrintMessage(stderr, "\n%d pneumatic gas are defined, but none of them is active. \n", g->gas_count);
                FPrintMessage(stderr, " This should not happen! Please contact support.\n");
                ExitSimulation(1);
            }
        }
        *number = g->lowest_gas;
        return;
    }
    // The number 0 and any number beyond the count land here, as does a released record.
    if (*number >= 1 && *number <= g->gas_count && g->gases[*number - 1].gas_type != PN_GAS_FREE) return;
    FPrintMessage(stderr, "\nPneumatic gas type index %d is not set.", *number);
    FPrintMessage(stderr, "\nYou should define this gas in a PNGD00x submodel of gas properties.\n");
    ExitSimulation(1);
}

int IsGasDefined(int* number)
{
    PN_Gas_Props* g = Props();
    if (!g || !g->gases) return 0;
    return *number >= 1 && *number <= g->gas_count && g->gases[*number - 1].gas_type != PN_GAS_FREE ? 1 : 0;
}

int GasCategory(int* number)
{
    pn_gas* gas = CheckedGas(number);
    if (gas->gas_type == PN_GAS_USER) return 2;
    return gas->cubic_kind != 0 ? 1 : 0;
}

int pnisideal_(int* number) { return CheckedGas(number)->cubic_kind == 0 ? 1 : 0; }

void RegisterUserGas(int number) { sag_register_blank_gas_(number, nullptr, -1, PN_GAS_USER); }

// The number is taken by value, so CheckedGas's rewriting of -1 stays local to this call.
void MarkGasEos99(int number) { CheckedGas(&number)->cubic_kind = 99; }

int SetPressureRatioTransition(double* value)
{
    InitGlobalPropsIfNecessary();
    PN_Gas_Props* g = Props();
    if (!g) FatalAllocError("SetPressureRatioTransition");
    // A ratio that is not positive has no logarithm (ln 0 = -inf would be stored as a valid
    // transition): refused, the former value stays.
    if (!(*value > 0.0)) {
        FPrintMessage(stderr,
                      "\nThe pressure ratio transition value must be positive (%f given); the former value %f is "
                      "kept.\n",
                      *value, g->pratio_transition);
        return 2;
    }
    int result = 0;
    // pratio_default stays 1 from creation until the first accepted user setting.
    if (g->pratio_default == 1) {
        FPrintMessage(stdout, "Setting user defined pressure ratio transition value to %f (default was %f)", *value,
                      g->pratio_transition);
        g->pratio_default = 0;
    } else {
        FPrintMessage(stderr, "Erasing former pressure ratio transition value to %f (former was %f)", *value,
                      g->pratio_transition);
        result = 1;
    }
    g->pratio_transition = *value;
    // The logarithm is stored together with the ratio so the two stay consistent; 0.5, for
    // example, stores about -0.693.
    g->log_pratio_transition = std::log(*value);
    return result;
}

double GetPressureRatioTransition(void)
{
    InitGlobalPropsIfNecessary();
    PN_Gas_Props* g = Props();
    // The fallback values are the same defaults that InitGlobalPropsIfNecessary stores on
    // creation.
    return g ? g->pratio_transition : 0.9999;
}

double GetLogPressureRatioTransition(void)
{
    InitGlobalPropsIfNecessary();
    PN_Gas_Props* g = Props();
    return g ? g->log_pratio_transition : -0.000100005000333347;
}

void FreeGasRecord(pn_gas* gas)
{
    if (!gas) return;
    std::free(gas->own_constants);
    std::free(gas->own_eos);
    FreeTable(&gas->own_cp);
    FreeTable(&gas->own_mu);
    FreeTable(&gas->own_lambda);
    std::free(gas->own_lambda_law);
    std::free(gas->own_mu_law);
    if (gas->mixture) {
        FreeMixtureData(gas->mixture);
        std::free(gas->mixture);
    }
    gas->own_constants = gas->own_eos = gas->own_lambda_law = gas->own_mu_law = nullptr;
    gas->r = gas->molar_mass = gas->eos_coef = gas->lambda_law = gas->mu_law = nullptr;
    gas->cp_bounds = gas->mu_bounds = gas->lambda_bounds = nullptr;
    gas->cp_sets = gas->mu_sets = gas->lambda_sets = nullptr;
    gas->cp_count = gas->mu_count = gas->lambda_count = 0;
    gas->mixture = nullptr;
    gas->gas_type = PN_GAS_FREE;
}

void FreeGasNumber(int* number)
{
    PN_Gas_Props* g = Props();
    // Numbers outside the table are ignored. A record that is already free is released again
    // harmlessly, because its pointers are null.
    if (!g || *number < 1 || *number > g->gas_count) return;
    FreeGasRecord(&g->gases[*number - 1]);
    // The lowest number goes to the next defined record up. Clearing it instead would let the next
    // registration, whatever its number, become the lowest gas.
    if (g->lowest_gas == *number) {
        g->lowest_gas = 0;
        for (int i = *number; i < g->gas_count; ++i)
            if (g->gases[i].gas_type != PN_GAS_FREE) {
                g->lowest_gas = i + 1;
                break;
            }
    }
}

// The status is unused. The slot cell is nulled so Props returns null afterwards and a later
// InitGlobalPropsIfNecessary builds a fresh registry. g_slot is kept.
void FreeGlobalProps(int, void* slot)
{
    auto** cell = static_cast<void**>(slot);
    auto* g = static_cast<PN_Gas_Props*>(cell ? *cell : nullptr);
    if (!g) return;
    for (int i = 0; i < g->gas_count; ++i) FreeGasRecord(&g->gases[i]);
    std::free(g->gases);
    std::free(g);
    *cell = nullptr;
}

}  // extern "C"
