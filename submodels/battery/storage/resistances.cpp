// Faradic efficiency, ohmic resistance (one value or a charge and a discharge value) and the
// charge-transfer resistance and capacitance of the battery cell, each a table or an expression
// of soc [%], Temp [degC] and the reference cell's current I [A] (positive when charging).
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;
using zyr::submodels::storage::RangeRule;
using zyr::submodels::storage::SelectBranch;

namespace {

// Every object here takes soc, Temp and I, in this order.
const char* const kTokens[] = {"soc", "Temp", "I"};
// The result unit comes first, followed by the units of the three tokens.
const char* const kEfficiencyUnits[] = {"%", "%", "degC", "A"};
const char* const kResistanceUnits[] = {"Ohm", "%", "degC", "A"};
const char* const kCapacitanceUnits[] = {"F", "%", "degC", "A"};

// Creates one object of (soc, Temp, I); prints `failure` and returns false when it cannot.
bool Create(char* text, const char* const* units, int interpolation, int linearMode, int discontinuity, int cubicMode,
            int* handle, const char* failure)
{
    // The same mode is used for all six entries.
    const int linear[6] = {linearMode, linearMode, linearMode, linearMode, linearMode, linearMode};
    *handle = CreateCellFunction(text, 3, kTokens, units, interpolation, linear, cubicMode, discontinuity);
    if (*handle >= 0) return true;
    FPrintMessage(stderr, "%s", failure);
    return false;
}

// Evaluates one object at (soc, Temp, I); prints `failure` and returns false when it cannot.
bool Evaluate(int* handle, double soc, double temperature, double current, double* value, const char* failure)
{
    double point[3] = {soc, temperature, current};
    if (streval(handle, point, value)) return true;
    FPrintMessage(stderr, "%s", failure);
    return false;
}

}  // namespace

extern "C" {

// modeling 1 needs no object: it prints a notice, returns 1 and leaves the handle unwritten.
int ESSInitfaradeff_(int modeling, char* text, int interpolation, int linearMode, int discontinuity, int cubicMode,
                     int* handle)
{
    if (modeling == 1) {
        FPrintMessage(stderr, "\nUseless call to ESSInitfaradeff_.\n");
        return 1;
    }
    return Create(text, kEfficiencyUnits, interpolation, linearMode, discontinuity, cubicMode, handle,
                  "\nError in strinitu initialization of faradic efficiency filename or expression.\n")
               ? 1
               : 0;
}

// Evaluates the efficiency and passes it with 1.0 to SelectBranch. Returns 0 if the evaluation
// fails or the result falls outside [0, 1].
int ESSfaradeff_(int transition, double* minimumCurrent, double* soc, double* temperature, double* current, int* handle,
                 int* branch, double* faradeff)
{
    double e = 0.0;
    if (!Evaluate(handle, *soc, *temperature, *current, &e,
                  "\nError in evaluation of faradic efficiency filename or expression.\n"))
        return 0;
    *faradeff = SelectBranch(transition, *minimumCurrent, *current, branch, e, 1.0);
    // With transition 1, branch 0 and a current that is not positive, the range check is skipped.
    if (transition == 1 && *branch == 0 && *current <= 0.0) return 1;
    return RangeRule(*faradeff >= 0.0 && *faradeff <= 1.0,
                     "\nError: faradic efficiency should be in the range [0,1].\n")
               ? 1
               : 0;
}

// modeling 1 creates one object into handle. Any other value creates the charge object and then
// the discharge object, and a failed charge creation returns before the discharge one is
// attempted.
int ESSInitOhmicResistance_(int modeling, char* ohmic, char* charge, char* discharge, int interpolation, int linearMode,
                            int discontinuity, int cubicMode, int* handle, int* chargeHandle, int* dischargeHandle)
{
    if (modeling == 1)
        return Create(ohmic, kResistanceUnits, interpolation, linearMode, discontinuity, cubicMode, handle,
                      "\nError in strinitu initialization of ohmic resistance filename or expression.\n")
                   ? 1
                   : 0;
    if (!Create(charge, kResistanceUnits, interpolation, linearMode, discontinuity, cubicMode, chargeHandle,
                "\nError in strinitu initialization of charge ohmic resistance filename or expression.\n"))
        return 0;
    return Create(discharge, kResistanceUnits, interpolation, linearMode, discontinuity, cubicMode, dischargeHandle,
                  "\nError in strinitu initialization of discharge ohmic resistance filename or expression.\n")
               ? 1
               : 0;
}

// Each evaluated resistance must be strictly positive, and the discharge value is not evaluated if
// the charge value fails. With modeling 1, Rohmc and Rohmd are not written. Otherwise both stay
// written, and Rohm comes from SelectBranch.
int ESSOhmicResistance_(int modeling, int transition, double* minimumCurrent, double* soc, double* temperature,
                        double* current, int* handle, int* chargeHandle, int* dischargeHandle, int* branch,
                        double* Rohm, double* Rohmc, double* Rohmd)
{
    if (modeling == 1) {
        if (!Evaluate(handle, *soc, *temperature, *current, Rohm,
                      "\nError in evaluation of ohmic resistance filename or expression.\n"))
            return 0;
        return RangeRule(*Rohm > 0.0, "\nohmic resistance must be strictly positive.\n") ? 1 : 0;
    }
    if (!Evaluate(chargeHandle, *soc, *temperature, *current, Rohmc,
                  "\nError in evaluation of charge ohmic resistance filename or expression.\n"))
        return 0;
    if (!RangeRule(*Rohmc > 0.0, "\ncharge ohmic resistance must be strictly positive.\n")) return 0;
    if (!Evaluate(dischargeHandle, *soc, *temperature, *current, Rohmd,
                  "\nError in evaluation of discharge ohmic resistance filename or expression.\n"))
        return 0;
    if (!RangeRule(*Rohmd > 0.0, "\ndischarge ohmic resistance must be strictly positive.\n")) return 0;
    *Rohm = SelectBranch(transition, *minimumCurrent, *current, branch, *Rohmc, *Rohmd);
    return 1;
}

// modeling 1 creates nothing. Value 3 creates the resistance and the capacitance. Any other value
// creates the resistance only.
int ESSInitChargeTransfer2_(int modeling, char* resistance, char* capacitance, int interpolation, int linearMode,
                            int discontinuity, int cubicMode, int* resistanceHandle, int* capacitanceHandle)
{
    if (modeling == 1) {
        FPrintMessage(stderr, "\nUseless call to ESSInitChargeTransfer2_.\n");
        return 1;
    }
    if (!Create(resistance, kResistanceUnits, interpolation, linearMode, discontinuity, cubicMode, resistanceHandle,
                "\nError in strinitu initialization of charge transfer resistance filename or expression.\n"))
        return 0;
    if (modeling != 3) return 1;
    return Create(capacitance, kCapacitanceUnits, interpolation, linearMode, discontinuity, cubicMode,
                  capacitanceHandle,
                  "\nError in strinitu initialization of charge transfer capacitance filename or expression.\n")
               ? 1
               : 0;
}

// Rct may be zero, while Cct must be strictly positive. Cct is evaluated only with modeling 3 and
// is not written otherwise.
int ESSChargeTransfer2_(int modeling, double* soc, double* temperature, double* current, int* resistanceHandle,
                        int* capacitanceHandle, double* Rct, double* Cct)
{
    if (modeling == 1) {
        FPrintMessage(stderr, "\nUseless call to ESSChargeTransfer2_.\n");
        return 1;
    }
    if (!Evaluate(resistanceHandle, *soc, *temperature, *current, Rct,
                  "\nError in evaluation of charge transfer resistance filename or expression.\n"))
        return 0;
    if (!RangeRule(*Rct >= 0.0, "\ncharge transfer resistance must be positive.\n")) return 0;
    if (modeling != 3) return 1;
    if (!Evaluate(capacitanceHandle, *soc, *temperature, *current, Cct,
                  "\nError in evaluation of charge transfer capacitance filename or expression.\n"))
        return 0;
    return RangeRule(*Cct > 0.0, "\ncharge transfer capacitance must be strictly positive.\n") ? 1 : 0;
}

}  // extern "C"
