// Aging of the battery cell: fixed or table-driven states of health turned into capacity and
// resistance ratios, and calendar and cycle aging laws of Arrhenius and power-law form.
#include <cmath>
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;
using zyr::submodels::storage::RangeRule;

namespace {

// Converts the rate tables' %/week into %/s (7 × 24 × 3600 s). ESSAgingRatios_ divides by its
// negative, so a table value of 0.5 %/week becomes a state-of-health derivative of about -8.27e-7
// %/s.
constexpr double kSecondsPerWeek = 604800.0;

// Prints the message and returns 0. In `ok || Fail(msg) != 0` the result is ok when it holds;
// otherwise the message is printed and the result is false.
int Fail(const char* message)
{
    FPrintMessage(stderr, "%s", message);
    return 0;
}

// The four table settings every aging table is created with; each entry point fills one from its
// own arguments.
struct Options {
    int interpolation, linearMode, discontinuity, cubicMode;
};

// dimension: -1 leaves the table dimension to the file (the ratio and rate tables), 1 for the
// one-dimensional aging-law tables.
bool Create(char* text, int tokenCount, const char* const* tokens, const char* const* units, const Options& o,
            int* handle, const char* failure, int dimension = -1)
{
    // The same linear mode for each of the eight slots CreateCellFunction reads, whatever the
    // table's token count.
    const int linear[8] = {o.linearMode, o.linearMode, o.linearMode, o.linearMode,
                           o.linearMode, o.linearMode, o.linearMode, o.linearMode};
    *handle = CreateCellFunction(text, tokenCount, tokens, units, o.interpolation, linear, o.cubicMode, o.discontinuity,
                                 dimension);
    // The handle is written even on failure; only a negative one prints the failure and gives
    // false.
    return *handle >= 0 || Fail(failure) != 0;
}

// A zero return from streval prints the failure and yields false.
bool Evaluate(int* handle, double* point, double* value, const char* failure)
{
    return streval(handle, point, value) || Fail(failure) != 0;
}

}  // namespace

extern "C" {

// Odd-symmetric power: the sign of x is taken out and put back, so a negative base with a
// fractional exponent gives a real result instead of NaN; x = -8, y = 1/3 gives -2.
double ESSSignedPow_(double* x, double* y) { return *x >= 0.0 ? std::pow(*x, *y) : -std::pow(-*x, *y); }

// Creates the ratio and rate tables the chosen aging mode needs, which ESSAgingRatios_ then
// evaluates through the same handles. Returns 1 on success or 0 after printing the first failure,
// and leaves untouched the handles of tables it does not create.
int ESSInitAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, char* capacityRatio,
                        char* ohmicRatio, char* chargeTransferRatio, char* diffusionRatio, char* capacityRate,
                        char* resistanceRate, int interpolation, int linearMode, int discontinuity, int cubicMode,
                        int* capacityRatioHandle, int* ohmicRatioHandle, int* chargeTransferRatioHandle,
                        int* diffusionRatioHandle, int* capacityRateHandle, int* resistanceRateHandle)
{
    // Only modes 2 and 3 use tables; any other mode succeeds without creating one.
    if (modeling != 2 && modeling != 3) return 1;
    const Options o{interpolation, linearMode, discontinuity, cubicMode};
    static const char* const kSohc[] = {"sohc"};
    static const char* const kSohr[] = {"sohr"};
    // One unit more than tokens: the value's unit first, then one per token in token order (below:
    // %/week for the rate, then soc, I, Temp and soh).
    static const char* const kRatioUnits[] = {"%", "%"};
    // influence 1 ages the capacity, 2 the resistances, 3 both; any other value ages neither, and
    // no table is created.
    const bool capacity = influence == 1 || influence == 3;
    const bool resistance = influence == 2 || influence == 3;
    // A capacity table only when its ratio comes from a table (option 2); the linear option needs
    // none and uses the end-of-life ratio at evaluation.
    if (capacity && capacityWithSoh == 2 &&
        !Create(capacityRatio, 1, kSohc, kRatioUnits, o, capacityRatioHandle,
                "\nError in strinit: initialization of capacity ratio.\n"))
        return 0;
    // All three resistance ratio tables share the sohr axis and are created together; at
    // evaluation a branch passing a null ratio skips its own.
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
    // The dynamic mode also needs the aging-rate tables, read at (soc, I, Temp, soh) in that
    // order.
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

// Fills the capacity and resistance ratios, in %, for the current states of health. In mode 3 it
// also fills the derivatives of the states of health and of the filtered current. Each ratio
// starts at 100 %, so a quantity the mode or influence does not age keeps its nominal value.
// ratioQ and ratioRohm are written unconditionally and must point to storage; ratioRct and
// ratioRdiff may be null. Returns 0 after the first failed evaluation or range test, with the
// later outputs not yet written.
int ESSAgingRatios_(int modeling, int influence, int capacityWithSoh, int resistanceWithSoh, double* tau,
                    double* filteredCurrent, double* filteredCurrentDerivative, double* soc, double* current,
                    double* temperature, double* sohc, double* sohr, double* endCapacityRatio, double* endOhmicRatio,
                    double* endChargeTransferRatio, double* endDiffusionRatio, int* capacityRatioHandle,
                    int* ohmicRatioHandle, int* chargeTransferRatioHandle, int* diffusionRatioHandle,
                    int* capacityRateHandle, int* resistanceRateHandle, double* dsohc, double* dsohr, double* ratioQ,
                    double* ratioRohm, double* ratioRct, double* ratioRdiff, double* dsohcvar, double* dsohrvar)
{
    *ratioQ = *ratioRohm = 100.0;
    if (ratioRct) *ratioRct = 100.0;
    if (ratioRdiff) *ratioRdiff = 100.0;
    if (modeling != 2 && modeling != 3) return 1;
    const bool capacity = influence == 1 || influence == 3;
    const bool resistance = influence == 2 || influence == 3;
    // The rate tables take the filtered current, a first-order filter of time constant tau whose
    // derivative is written here; with current 10 A, filtered 0 A and tau 100 s it is 0.1 A/s.
    if (modeling == 3) {
        *filteredCurrentDerivative = (*current - *filteredCurrent) / *tau;
        if (capacity) {
            // Point order matches kCapacityTokens: soc, I, Temp, sohc.
            double point[4] = {*soc, *filteredCurrent, *temperature, *sohc};
            // dsohcvar keeps the table's %/week value; the negative divisor makes a positive table
            // rate lower the state of health.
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
        // Example: sohc 80 % with an end-of-life ratio of 70 % gives 80 + 70 - 56 = 94 %; sohc 100
        // gives 100 % and sohc 0 gives the end ratio.
        if (capacityWithSoh == 1)
            *ratioQ = linear(*sohc, *endCapacityRatio);
        else if (!Evaluate(capacityRatioHandle, sohc, ratioQ, "\nError in evaluation of capacity ratio.\n"))
            return 0;
        // A ratio at or below 0, or NaN, goes to the range rule; the routine fails only when
        // RangeRule returns false.
        if (!RangeRule(*ratioQ > 0.0, "\ncapacity ratio must be strictly positive.\n")) return 0;
    }
    // A ratio scales only its own branch: a branch the cell does not model passes a null ratio
    // and is neither evaluated nor range-checked (its ratio would otherwise stop a cell that never
    // uses it, as a zero end-of-life ratio at a state of health of 0 did).
    if (resistance) {
        // Each branch's ratio uses the same sohr with its own end-of-life ratio.
        if (resistanceWithSoh == 1) {
            *ratioRohm = linear(*sohr, *endOhmicRatio);
            if (ratioRct) *ratioRct = linear(*sohr, *endChargeTransferRatio);
            if (ratioRdiff) *ratioRdiff = linear(*sohr, *endDiffusionRatio);
        } else {
            // The ohmic ratio is always evaluated when resistances age; the other two only when
            // their output is passed.
            if (!Evaluate(ohmicRatioHandle, sohr, ratioRohm, "\nError in evaluation of ohmic resistance ratio.\n"))
                return 0;
            if (ratioRct && !Evaluate(chargeTransferRatioHandle, sohr, ratioRct,
                                      "\nError in evaluation of charge transfer resistance ratio.\n"))
                return 0;
            if (ratioRdiff && !Evaluate(diffusionRatioHandle, sohr, ratioRdiff,
                                        "\nError in evaluation of diffusion resistance ratio.\n"))
                return 0;
        }
        if (!RangeRule(*ratioRohm > 0.0, "\nohmic resistance ratio must be strictly positive.\n")) return 0;
        if (ratioRct && !RangeRule(*ratioRct > 0.0, "\ncharge transfer resistance ratio must be strictly positive.\n"))
            return 0;
        if (ratioRdiff && !RangeRule(*ratioRdiff > 0.0, "\ndiffusion resistance ratio must be strictly positive.\n"))
            return 0;
    }
    return 1;
}

}  // extern "C"

namespace {

// Gas constant in J/(mol K), used in the Arrhenius factors with the temperature in kelvin.
constexpr double kGasConstant = 8.314;

// A one-axis law parameter: evaluated, then tested with the range rule (strictly positive, or
// non-negative when zeroAllowed). A NaN counts as outside.
bool LawParameter(int* handle, double* point, double* value, const char* failure, const char* range,
                  bool zeroAllowed = false)
{
    // An evaluation failure prints and fails before the range test. A NaN fails both comparisons,
    // so it always goes to the range rule.
    if (!Evaluate(handle, point, value, failure)) return false;
    return RangeRule(zeroAllowed ? *value >= 0.0 : *value > 0.0, range);
}

}  // namespace

extern "C" {

// Creates the one-dimensional tables of the aging laws: the calendar pre-factor, activation energy
// and exponent over soc, and the cycle pre-factor over current. Only when sideReaction is 2 does
// it also create the four side-reaction tables: the pre-factor over temperature, the acceleration
// and exponent over soc, and the time exponent over current. Returns 1 on success, 0 after
// printing the first failure.
int ESSInitAgingLaws_(int* BcalHandle, char* BcalText, int* EacalHandle, char* EacalText, int* zcalHandle,
                      char* zcalText, int* BcycAHandle, char* BcycAText, int* sideReaction, int* BcycSRHandle,
                      char* BcycSRText, int* alphacycSRHandle, char* alphacycSRText, int* betacycSRHandle,
                      char* betacycSRText, int* zcycSRHandle, char* zcycSRText, int interpolation, int linearMode,
                      int discontinuity, int cubicMode)
{
    const Options o{interpolation, linearMode, discontinuity, cubicMode};
    static const char* const kSoc[] = {"soc"};
    static const char* const kI[] = {"I"};
    static const char* const kTemp[] = {"Temp"};
    static const char* const kSocUnits[] = {"null", "%"};
    static const char* const kIUnits[] = {"null", "A"};
    static const char* const kTempUnits[] = {"null", "degC"};
    if (!Create(BcalText, 1, kSoc, kSocUnits, o, BcalHandle,
                "\nError in strinitu initialization of calendar aging pre-exponential factor table or expression.\n",
                1))
        return 0;
    if (!Create(EacalText, 1, kSoc, kSocUnits, o, EacalHandle,
                "\nError in strinitu initialization of calendar aging activation energy table or expression.\n", 1))
        return 0;
    if (!Create(zcalText, 1, kSoc, kSocUnits, o, zcalHandle,
                "\nError in strinitu initialization of calendar aging time exponent table or expression.\n", 1))
        return 0;
    if (!Create(BcycAText, 1, kI, kIUnits, o, BcycAHandle,
                "\nError in strinitu initialization of cycle aging Arrhenius mechanism pre-exponential factor table "
                "or expression.\n",
                1))
        return 0;
    // Without the side reaction its handles stay untouched; ESSAgingLaws_ reads them only under
    // the same test.
    if (*sideReaction != 2) return 1;
    if (!Create(BcycSRText, 1, kTemp, kTempUnits, o, BcycSRHandle,
                "\nError in strinitu initialization of cycle aging side reaction pre-power factor table or "
                "expression.\n",
                1))
        return 0;
    if (!Create(alphacycSRText, 1, kSoc, kSocUnits, o, alphacycSRHandle,
                "\nError in strinitu initialization of cycle aging side reaction acceleration coefficient table or "
                "expression.\n",
                1))
        return 0;
    if (!Create(betacycSRText, 1, kSoc, kSocUnits, o, betacycSRHandle,
                "\nError in strinitu initialization of cycle aging side reaction power exponent table or "
                "expression.\n",
                1))
        return 0;
    return Create(zcycSRText, 1, kI, kIUnits, o, zcycSRHandle,
                  "\nError in strinitu initialization of cycle aging side reaction time exponent table or "
                  "expression.\n",
                  1)
               ? 1
               : 0;
}

// Computes the rate of the capacity loss from the calendar law, the Arrhenius cycle law and the
// optional side-reaction law, all at the filtered current. With resistance aging option 2 it also
// computes the rate of the resistance gain. Every law parameter is evaluated and range-checked
// first; a failure returns 0 with the loss rates unwritten, though the filter derivative is
// already set.
int ESSAgingLaws_(double* capacity, double* capacityLoss, double* dCapacityLoss, double* minimumCrate,
                  double* minimumLoss, double* current, double* filteredCurrent, double* dFilteredCurrent, double* tau,
                  double* temperature, double* soc, int* BcalHandle, double* Bcal, int* EacalHandle, double* Eacal,
                  int* zcalHandle, double* zcal, int* BcycAHandle, double* BcycA, double* cycleActivationEnergy,
                  double* cycleAcceleration, double* cycleExponent, int* sideReaction, int* BcycSRHandle,
                  double* BcycSR, int* alphacycSRHandle, double* alphacycSR, int* betacycSRHandle, double* betacycSR,
                  int* zcycSRHandle, double* zcycSR, int* resistanceAging, double* dResistanceGain,
                  double* calendarCoefficient, double* calendarExponent, double* cycleCoefficient,
                  double* cycleExponentR)
{
    *dFilteredCurrent = (*current - *filteredCurrent) / *tau;
    // The filtered current, used for the cycle lookups, the rates and the blend weight.
    const double I = *filteredCurrent;
    if (!LawParameter(BcalHandle, soc, Bcal, "\nError in evaluation of Bcal file.\n",
                      "\ncalendar aging pre-exponential factor must be strictly positive.\n"))
        return 0;
    if (!LawParameter(EacalHandle, soc, Eacal, "\nError in evaluation of Eacal file.\n",
                      "\ncalendar aging activation energy must be strictly positive.\n"))
        return 0;
    if (!LawParameter(zcalHandle, soc, zcal, "\nError in evaluation of zcal file.\n",
                      "\ncalendar aging parameter zcal must be strictly positive.\n"))
        return 0;
    // A mutable copy of I, since evaluation takes a non-const point; it is reused for zcycSR.
    double point = I;
    if (!LawParameter(BcycAHandle, &point, BcycA, "\nError in evaluation of BcycA file.\n",
                      "\ncycle aging Arrhenius mechanism pre-exponential factor must be strictly positive.\n"))
        return 0;
    const bool side = *sideReaction == 2;
    if (side) {
        if (!LawParameter(BcycSRHandle, temperature, BcycSR, "\nError in evaluation of BcycSR file.\n",
                          "\ncycle aging side reaction pre-power factor must be strictly positive.\n"))
            return 0;
        // Only this parameter may be 0. Then the side-reaction rate base is 0, kSR is 0 for a
        // positive exponent, and SR vanishes.
        if (!LawParameter(alphacycSRHandle, soc, alphacycSR, "\nError in evaluation of alphacycSR file.\n",
                          "\ncycle aging side reaction acceleration coefficient must be positive.\n", true))
            return 0;
        if (!LawParameter(betacycSRHandle, soc, betacycSR, "\nError in evaluation of betacycSR file.\n",
                          "\ncycle aging side reaction power exponent must be strictly positive.\n"))
            return 0;
        if (!LawParameter(zcycSRHandle, &point, zcycSR, "\nError in evaluation of zcycSR file.\n",
                          "\ncycle aging side reaction time exponent must be strictly positive.\n"))
            return 0;
    }
    const double Q = *capacity;
    // Celsius to kelvin.
    const double TK = *temperature + 273.15;
    // The effective loss: never below the minimum capacity loss, smooth through it.
    double L = *minimumLoss;
    // A negative loss state takes the minimum itself; from zero up, SmoothAbs is given a band of
    // twice the minimum. The floor keeps L^(1 - 1/z) finite when z < 1, where a zero loss would
    // give an infinite rate.
    if (*capacityLoss >= 0.0) {
        const double band = 2.0 * *minimumLoss;
        L = SmoothAbs(capacityLoss, &band);
    }
    const double kcal = *Bcal * std::exp(-*Eacal / (kGasConstant * TK));
    // cal is the time derivative of L = kcal t^zcal expressed in L rather than t: t =
    // (L/kcal)^(1/zcal), so dL/dt = kcal zcal (L/kcal)^(1 - 1/zcal). With kcal 1, zcal 0.5 and L 4
    // it is 0.5 × 4^-1 = 0.125, the slope of t^0.5 at t = 16. The rate thus follows changing
    // conditions without a time state.
    double ratio = L / kcal, exponent = 1.0 - 1.0 / *zcal;
    const double cal = kcal * *zcal * ESSSignedPow_(&ratio, &exponent);
    // Arrhenius factor whose exponent gains cycleAcceleration I/Q, which with a positive
    // acceleration and current lowers the effective activation energy.
    double kcyc = *BcycA * std::exp((*cycleAcceleration * I / Q - *cycleActivationEnergy) / (kGasConstant * TK));
    double inverse = 1.0 / *cycleExponent, lossExponent = 1.0 - 1.0 / *cycleExponent;
    // The same form over charge throughput: with L = kcyc Ah^zcyc, dL/dAh = zcyc kcyc^(1/zcyc)
    // L^(1 - 1/zcyc), times dAh/dt = I / 3600 to go from amperes to ampere-hours per second.
    const double cyc = I / 3600.0 * *cycleExponent * ESSSignedPow_(&kcyc, &inverse) * ESSSignedPow_(&L, &lossExponent);
    double SR = 0.0;
    if (side) {
        double rate = *alphacycSR * I / Q;
        double kSR = *BcycSR * ESSSignedPow_(&rate, betacycSR);
        double inverseSR = 1.0 / *zcycSR, lossExponentSR = 1.0 - 1.0 / *zcycSR;
        SR = I / 3600.0 * *zcycSR * ESSSignedPow_(&kSR, &inverseSR) * ESSSignedPow_(&L, &lossExponentSR);
    }
    const bool resistance = *resistanceAging == 2;
    double rcal = 0.0, rcyc = 0.0;
    if (resistance) {
        // Resistance gain as a power law of the loss, G = a L^b. By the chain rule dG/dt = a b
        // L^(b - 1) dL/dt, taken separately for the calendar and cycle rates; the side reaction
        // adds no resistance gain.
        double calendarPower = *calendarExponent - 1.0, cyclePower = *cycleExponentR - 1.0;
        rcal = *calendarCoefficient * *calendarExponent * ESSSignedPow_(&L, &calendarPower) * cal;
        rcyc = *cycleCoefficient * *cycleExponentR * ESSSignedPow_(&L, &cyclePower) * cyc;
    }
    // At zero or negative filtered current only calendar aging acts; the blend below would give
    // the same at I = 0, where its weight is 0.
    if (I <= 0.0) {
        *dCapacityLoss = cal;
        if (resistance) *dResistanceGain = rcal;
        return 1;
    }
    // Weight from calendar to cycle aging: 0 at I = 0, 1 - e^-3 ≈ 0.95 when I/Q equals
    // minimumCrate, and near 1 above. At that current, with cal 1, cyc 3 and SR 0, the loss rate
    // is 1 + 0.95 × 2 = 2.9.
    const double w = 1.0 - std::exp(-3.0 * I / (Q * *minimumCrate));
    *dCapacityLoss = cal + (cyc + SR - cal) * w;
    // Resistance gain blended with the same weight, from its calendar to its cycle rate.
    if (resistance) *dResistanceGain = rcal + (rcyc - rcal) * w;
    return 1;
}

}  // extern "C"
