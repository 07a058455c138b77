// Aging of the battery cell: fixed or table-driven states of health turned into capacity and
// resistance ratios, and calendar and cycle aging laws of Arrhenius and power-law form.
#include <cmath>
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "runtime/core/messages.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;
using zyr::submodels::storage::RangeRule;

namespace {

constexpr double kSecondsPerWeek = 604800.0;

int Fail(const char* message)
{
    FPrintMessage(stderr, "%s", message);
    return 0;
}

struct Options {
    int interpolation, linearMode, discontinuity, cubicMode;
};

bool Create(char* text, int tokenCount, const char* const* tokens, const char* const* units, const Options& o,
            int* handle, const char* failure)
{
    const int linear[8] = {o.linearMode, o.linearMode, o.linearMode, o.linearMode,
                           o.linearMode, o.linearMode, o.linearMode, o.linearMode};
    *handle =
        CreateCellFunction(text, tokenCount, tokens, units, o.interpolation, linear, o.cubicMode, o.discontinuity);
    return *handle >= 0 || Fail(failure) != 0;
}

bool Evaluate(int* handle, double* point, double* value, const char* failure)
{
    return streval(handle, point, value) || Fail(failure) != 0;
}

}  // namespace

extern "C" {

double ESSSignedPow_(double* x, double* y) { return *x >= 0.0 ? std::pow(*x, *y) : -std::pow(-*x, *y); }

int ESSInitAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, char* capacityRatio,
                        char* ohmicRatio, char* chargeTransferRatio, char* diffusionRatio, char* capacityRate,
                        char* resistanceRate, int interpolation, int linearMode, int discontinuity, int cubicMode,
                        int* capacityRatioHandle, int* ohmicRatioHandle, int* chargeTransferRatioHandle,
                        int* diffusionRatioHandle, int* capacityRateHandle, int* resistanceRateHandle)
{
    if (modeling != 2 && modeling != 3) return 1;
    const Options o{interpolation, linearMode, discontinuity, cubicMode};
    static const char* const kSohc[] = {"sohc"};
    static const char* const kSohr[] = {"sohr"};
    static const char* const kRatioUnits[] = {"%", "%"};
    const bool capacity = influence == 1 || influence == 3;
    const bool resistance = influence == 2 || influence == 3;
    if (capacity && capacityWithSoh == 2 &&
        !Create(capacityRatio, 1, kSohc, kRatioUnits, o, capacityRatioHandle,
                "\nError in strinit: initialization of capacity ratio.\n"))
        return 0;
    if (resistance && resistanceWithSoh == 2) {
        if (!Create(ohmicRatio, 1, kSohr, kRatioUnits, o, ohmicRatioHandle,
                    "\nError in strinit: initialization of ohmic resistance ratio.\n"))
            return 0;
        if (!Create(chargeTransferRatio, 1, kSohr, kRatioUnits, o, chargeTransferRatioHandle,
                    "\nError in strinit: initialization of charge transfer resistance ratio.\n"))
            return 0;
        if (!Create(diffusionRatio, 1, kSohr, kRatioUnits, o, diffusionRatioHandle,
                    "\nError in strinit: initialization of diffusion resistance ratio.\n"))
            return 0;
    }
    if (modeling == 3) {
        static const char* const kCapacityTokens[] = {"soc", "I", "Temp", "sohc"};
        static const char* const kResistanceTokens[] = {"soc", "I", "Temp", "sohr"};
        static const char* const kRateUnits[] = {"%/week", "%", "A", "degC", "%"};
        if (capacity && !Create(capacityRate, 4, kCapacityTokens, kRateUnits, o, capacityRateHandle,
                                "\nError in strinit: initialization of capacity aging rate (derivative of SOHc).\n"))
            return 0;
        if (resistance &&
            !Create(resistanceRate, 4, kResistanceTokens, kRateUnits, o, resistanceRateHandle,
                    "\nError in strinit: initialization of resistance aging rate (derivative of SOHc).\n"))
            return 0;
    }
    return 1;
}

int ESSAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, double* tau,
                    double* filteredCurrent, double* filteredCurrentDerivative, double* soc, double* current,
                    double* temperature, double* sohc, double* sohr, double* endCapacityRatio, double* endOhmicRatio,
                    double* endChargeTransferRatio, double* endDiffusionRatio, int* capacityRatioHandle,
                    int* ohmicRatioHandle, int* chargeTransferRatioHandle, int* diffusionRatioHandle,
                    int* capacityRateHandle, int* resistanceRateHandle, double* dsohc, double* dsohr, double* ratioQ,
                    double* ratioRohm, double* ratioRct, double* ratioRdiff, double* dsohcvar, double* dsohrvar)
{
    *ratioQ = *ratioRohm = *ratioRct = *ratioRdiff = 100.0;
    if (modeling != 2 && modeling != 3) return 1;
    const bool capacity = influence == 1 || influence == 3;
    const bool resistance = influence == 2 || influence == 3;
    if (modeling == 3) {
        *filteredCurrentDerivative = (*current - *filteredCurrent) / *tau;
        if (capacity) {
            double point[4] = {*soc, *filteredCurrent, *temperature, *sohc};
            if (!Evaluate(capacityRateHandle, point, dsohcvar,
                          "\nError in evaluation of capacity aging rate (derivative of SOHc).\n"))
                return 0;
            *dsohc = *dsohcvar / -kSecondsPerWeek;
        }
        if (resistance) {
            double point[4] = {*soc, *filteredCurrent, *temperature, *sohr};
            if (!Evaluate(resistanceRateHandle, point, dsohrvar,
                          "\nError in evaluation of resistance aging rate (derivative of SOHr).\n"))
                return 0;
            *dsohr = *dsohrvar / -kSecondsPerWeek;
        }
    }
    // Linear from 100 % at a new cell to the end-of-life ratio E at a state of health of 0.
    auto linear = [](double soh, double end) { return soh + end - end * soh / 100.0; };
    if (capacity) {
        if (capacityWithSoh == 1)
            *ratioQ = linear(*sohc, *endCapacityRatio);
        else if (!Evaluate(capacityRatioHandle, sohc, ratioQ, "\nError in evaluation of capacity ratio.\n"))
            return 0;
        if (!RangeRule(*ratioQ > 0.0, "\ncapacity ratio must be strictly positive.\n")) return 0;
    }
    if (resistance) {
        if (resistanceWithSoh == 1) {
            *ratioRohm = linear(*sohr, *endOhmicRatio);
            *ratioRct = linear(*sohr, *endChargeTransferRatio);
            *ratioRdiff = linear(*sohr, *endDiffusionRatio);
        } else {
            if (!Evaluate(ohmicRatioHandle, sohr, ratioRohm, "\nError in evaluation of ohmic resistance ratio.\n"))
                return 0;
            if (!Evaluate(chargeTransferRatioHandle, sohr, ratioRct,
                          "\nError in evaluation of charge transfer resistance ratio.\n"))
                return 0;
            if (!Evaluate(diffusionRatioHandle, sohr, ratioRdiff,
                          "\nError in evaluation of diffusion resistance ratio.\n"))
                return 0;
        }
        if (!RangeRule(*ratioRohm > 0.0, "\nohmic resistance ratio must be strictly positive.\n")) return 0;
        if (!RangeRule(*ratioRct > 0.0, "\ncharge transfer resistance ratio must be strictly positive.\n")) return 0;
        if (!RangeRule(*ratioRdiff > 0.0, "\ndiffusion resistance ratio must be strictly positive.\n")) return 0;
    }
    return 1;
}

}  // extern "C"
