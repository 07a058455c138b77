// The battery cell ESSBATCA01: its initialiser (parameter checks, tables, initial terminal
// voltage) and its calculation (equivalent circuit, heat flow, derivatives, limits, aging and
// thermal runaway).
#include "submodels/battery/battery_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/battery/storage/storage_library.h"
#include "submodels/common/contract.h"

namespace {

using zyr::submodels::Checks;

constexpr const char* kType = "ESSBATCA01";
constexpr double kAbsoluteZero = -273.15;

// Integer parameters.
enum IntParameter {
    kResizing,
    kEfficiency,
    kEntropic,
    kHysteresis,
    kOhmic,
    kChargeTransfer,
    kDiffusion,
    kDiffusionCount,
    kHeatFlow,
    kRunaway,
    kAging,
    kAgingInfluence,
    kCapacityWithSoh,
    kResistanceWithSoh,
    kCurrentFiltering,
    kResistanceAging,
    kSideReaction,
    kCheckRange,
    kLimitScope,
    kFiltering,
    kTransition,
    kVoltageInit,
    kInterpolation,
    kOcvLinearMode,
    kLinearMode,
    kDiscontinuity,
    kCubicMode,
};

// The values of the options, 1-based as the parameter file gives them.
enum ResizingOption { kResizingOff = 1, kResizingOn = 2 };  // on: the cell stands for the resized capacity
enum EfficiencyOption { kEfficiencyUnity = 1, kEfficiencyTable = 2 };
enum EntropicOption { kEntropicNone = 1, kEntropicTable = 2, kEntropicFromOcv = 3 };
enum HysteresisOption { kHysteresisNone = 1, kHysteresisChargeDischarge = 2 };  // one OCV curve, or two
enum OhmicOption { kOhmicSingle = 1, kOhmicChargeDischarge = 2 };               // one resistance, or two
enum ChargeTransferOption {
    kChargeTransferNone = 1,
    kChargeTransferResistance = 2,  // a resistance only
    kChargeTransferRC = 3,          // a resistance and a capacitance, with its own voltage state
};
enum DiffusionOption {
    kDiffusionNone = 1,
    kDiffusionRcTables = 2,            // n RC cells from their tables
    kDiffusionWarburgPulsations = 3,   // Warburg from its impedance at the lowest pulsation and its two pulsations
    kDiffusionWarburgSteadyState = 4,  // Warburg from a steady-state resistance and a time coefficient
};
// The heat of the charge-transfer and diffusion branches: their voltage drop times the current,
// or the dissipation in their resistors.
enum HeatFlowOption { kHeatFromVoltageDrop = 1, kHeatFromDissipation = 2 };
enum RunawayOption { kRunawayOff = 1, kRunawayOn = 2 };
enum AgingOption {
    kAgingNone = 1,
    kAgingStaticSoh = 2,         // static states of health
    kAgingDynamicSoh = 3,        // states of health from aging-rate tables
    kAgingCalendarAndCycle = 4,  // calendar and cycle aging laws
};
enum AgingInfluenceOption { kAgingOfCapacity = 1, kAgingOfResistances = 2, kAgingOfBoth = 3 };
// With the states of health: linear between 100 % and the end-of-life ratio, or a ratio table.
enum CapacityWithSohOption { kCapacitySohLinear = 1, kCapacitySohTable = 2 };
enum ResistanceWithSohOption { kResistanceSohLinear = 1, kResistanceSohTable = 2 };
// The current of the aging laws: as it is, or filtered (first order, its own state).
enum CurrentFilteringOption { kAgingCurrentDirect = 1, kAgingCurrentFiltered = 2 };
enum ResistanceAgingOption { kResistanceAgingOff = 1, kResistanceAgingGain = 2 };  // gain of the aging laws
enum SideReactionOption { kSideReactionOff = 1, kSideReactionOn = 2 };
enum CheckRangeOption { kRangeUnchecked = 1, kRangeWarn = 2, kRangeWarnAndStop = 3 };
// The current the current limits apply to.
enum LimitScopeOption { kLimitsOnCellCurrent = 1, kLimitsOnReferenceCell = 2 };
// The filter that makes the terminal voltage a state.
enum FilteringOption { kFilterTimeConstant = 1, kFilterCapacitance = 2 };
// The charge/discharge transition: a sharp switch on the sign of the current, or smooth over the
// minimum current.
enum TransitionOption { kTransitionSharp = 1, kTransitionSmooth = 2 };
// The initial terminal voltage: the OCV, or real parameter rInitialVoltage.
enum VoltageInitOption { kVoltageFromOcv = 1, kVoltageFromParameter = 2 };

// Real parameters.
enum RealParameter {
    rInitialVoltage = 0,
    rCapacity = 1,
    rHysteresisWidth = 2,
    rReferenceTemperature = 3,
    rHeat = 4,         // 4 to 7
    rFrequency = 8,    // 8 to 12
    rActivation = 13,  // 13 to 17
    rOrder = 18,       // 18 to 21
    rPositiveMass = 22,
    rCarbonMass = 23,
    rSeiThickness = 24,
    rElectrolyteMass = 25,
    rGasYield = 26,  // 26 to 29
    rAmbientPressure = 30,
    rInternalPressure = 31,
    rBurstPressure = 32,
    rHeadspace = 33,
    rVentArea = 34,
    rMolarMass = 35,
    rGamma = 36,
    rResidualFraction = 37,
    rAdvancementBefore = 38,
    rCurrentTau = 39,
    rStaticSohc = 40,
    rStaticSohr = 41,
    rEndCapacity = 42,
    rEndOhmic = 43,
    rEndChargeTransfer = 44,
    rEndDiffusion = 45,
    rMinimumCrate = 46,
    rCycleActivation = 47,
    rCycleAcceleration = 48,
    rCycleExponent = 49,
    rCalendarCoefficient = 50,
    rCalendarExponent = 51,
    rCycleCoefficient = 52,
    rCycleExponentR = 53,
    rResizedCapacity = 54,
    rVoltageTau = 55,
    rFilterCapacitance = 56,
    rMaximumTemperature = 57,
    rMinimumCurrent = 58,
    rLowSoc = 59,
    rHighSoc = 60,
    rLowTemperature = 61,
    rHighTemperature = 62,
    rMinimumResistance = 63,
    rMinimumCapacitance = 64,
    rMinimumLoss = 65,
};

// Integer store entries that do not depend on n.
enum StoreEntry {
    sBranch = 0,
    sCapacityRatio = 1,
    sOhmicRatio = 2,
    sChargeTransferRatio = 3,
    sDiffusionRatio = 4,
    sCapacityRate = 5,
    sResistanceRate = 6,
    sBcycA = 7,
    sBcal = 8,
    sZcal = 9,
    sEacal = 10,
    sEfficiency = 11,
    sOcv = 12,              // 12 to 18: OCV, charge, discharge, entropic, three derivative splines
    sOhmicResistance = 19,  // 19 to 21
    sDiffusionFirst = 22,   // 22 to 26, then 27 + j, 27 + n + j
};

// The entries placed after the diffusion handles, at 2 n + offset.
enum StoreAfterDiffusion {
    aChargeTransferR = 27,
    aChargeTransferC = 28,
    aHighCurrent = 29,
    aLowCurrent = 30,
    aHighVoltage = 31,
    aLowVoltage = 32,
    aLimitFlags = 33,  // 33 to 40
    aTemperatureClip = 41,
    aChokedVent = 42,
    aBcycSR = 43,  // 43 to 46
};

struct Options {
    const int* p;
    int operator[](IntParameter i) const { return p[i]; }
    int n() const { return p[kDiffusionCount]; }
    bool diffusion() const { return p[kDiffusion] != kDiffusionNone; }
    bool runaway() const { return p[kRunaway] == kRunawayOn; }
    int store(StoreAfterDiffusion offset) const { return 2 * n() + offset; }
    // The first text of the aging and limit groups.
    int k() const { return 18 + (p[kDiffusion] == kDiffusionRcTables ? 2 * n() : 0); }
};

// A cell the routine may write or read when the caller passed a null pointer.
template <int N>
struct Scratch {
    double cells[N];
    int used = 0;
    double* operator()(double* p)
    {
        if (p) [[likely]]
            return p;
        return Next();
    }
    [[gnu::noinline]] double* Next()
    {
        double* s = &cells[used < N - 1 ? used++ : N - 1];
        *s = 0.0;
        return s;
    }
};

// A run of n values (Rdiff, Cdiff, deltaUdiff and its derivative) that the caller passed as
// null: one buffer per run, grown to the largest n seen, reused afterwards.
double* RunOrScratch(double* p, int n, int which)
{
    if (p || n <= 0) return p;
    thread_local std::vector<double> runs[4];
    std::vector<double>& run = runs[which];
    if (run.size() < static_cast<size_t>(n)) run.resize(static_cast<size_t>(n));
    std::fill(run.begin(), run.begin() + n, 0.0);
    return run.data();
}

// The run-time stop after a library failure or a minimum check.
[[noreturn]] void StopAtTime(int instance, double t)
{
    FPrintMessage(stderr, "Error in %s instance %d at time = %g s\n", kType, instance, t);
    zyr::submodels::TerminateRun(1);
}

[[noreturn]] void StopInInit(int instance)
{
    FPrintMessage(stderr, "Error in %s instance %d.\n", kType, instance);
    zyr::submodels::TerminateRun(1);
}

// The value a locked evaluation divides by: the value when it is at least the admissible
// minimum, else the minimum (a NaN counts as below).
double Admissible(double value, double minimum) { return value >= minimum ? value : minimum; }

// The parameter checks of the initialiser, in the documented order.
void CheckParameters(Checks& c, const double* rp, const Options& o, const double* states[11])
{
    const bool runaway = o.runaway();
    if (runaway && rp[rMaximumTemperature] < kAbsoluteZero)
        c.Fatal("maximum temperature for extrapolation must be higher than -273.15 degC\n");
    if (!(rp[rCapacity] > 0.0)) c.Fatal("cell capacity must be strictly positive\n");
    const bool branches =
        !(o[kHysteresis] == kHysteresisNone && o[kEfficiency] == kEfficiencyUnity && o[kOhmic] == kOhmicSingle);
    if (o[kTransition] == kTransitionSmooth && branches && !(rp[rMinimumCurrent] > 0.0))
        c.Fatal("minimum current for full charge/discharge transition must be strictly positive\n");
    if (o[kHysteresis] == kHysteresisChargeDischarge && !(rp[rHysteresisWidth] > 0.0))
        c.Fatal(
            "state of charge variation for full charge/discharge open circuit voltage transition (hysteresis width) "
            "must be strictly positive\n");
    if (o[kEntropic] == kEntropicTable && rp[rReferenceTemperature] < kAbsoluteZero)
        c.Fatal("reference temperature for open circuit voltage must be higher than -273.15 degC\n");
    const int aging = o[kAging];
    if (o[kCurrentFiltering] == kAgingCurrentFiltered &&
        (aging == kAgingDynamicSoh || aging == kAgingCalendarAndCycle) && !(rp[rCurrentTau] > 0.0))
        c.Fatal("current filtering time constant must be strictly positive\n");
    const bool capacityAging = o[kAgingInfluence] == kAgingOfCapacity || o[kAgingInfluence] == kAgingOfBoth;
    const bool resistanceAging = o[kAgingInfluence] == kAgingOfResistances || o[kAgingInfluence] == kAgingOfBoth;
    auto outside100 = [](double v) { return !(v >= 0.0 && v <= 100.0); };
    if (aging == kAgingStaticSoh) {
        if (capacityAging && outside100(rp[rStaticSohc]))
            c.Fatal("static capacity state of health must be in range [0, 100]\n");
        if (resistanceAging && outside100(rp[rStaticSohr]))
            c.Fatal("static resistance state of health must be in range [0, 100]\n");
    }
    if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        if (o[kCapacityWithSoh] == kCapacitySohLinear && capacityAging && outside100(rp[rEndCapacity]))
            c.Fatal("end of life capacity ratio must be in range [0, 100]\n");
        if (o[kResistanceWithSoh] == kResistanceSohLinear && resistanceAging) {
            auto ratio = [&](double v, const char* name) {
                if (!(v > 0.0))
                    c.Fatal("end of life %s resistance ratio must be strictly positive\n", name);
                else if (v <= 100.0)
                    c.Warn("end of life %s resistance ratio should be greater than 100\n", name);
            };
            ratio(rp[rEndOhmic], "ohmic");
            if (o[kChargeTransfer] != kChargeTransferNone) ratio(rp[rEndChargeTransfer], "charge transfer");
            if (o.diffusion()) ratio(rp[rEndDiffusion], "diffusion");
        }
    }
    if (aging == kAgingCalendarAndCycle) {
        auto positive = [&](int i, const char* text) {
            if (!(rp[i] > 0.0)) c.Fatal("%s must be strictly positive\n", text);
        };
        positive(rMinimumCrate, "minimum C-rate for full cycle aging");
        positive(rCycleActivation, "cycle aging Arrhenius mechanism activation energy");
        positive(rCycleAcceleration, "cycle aging Arrhenius mechanism acceleration coefficient");
        positive(rCycleExponent, "cycle aging Arrhenius mechanism time exponent");
        if (o[kResistanceAging] == kResistanceAgingGain) {
            positive(rCalendarCoefficient, "resistance calendar aging coefficient");
            positive(rCalendarExponent, "resistance calendar aging exponent");
            positive(rCycleCoefficient, "resistance cycle aging coefficient");
            positive(rCycleExponentR, "resistance cycle aging exponent");
        }
        // The laws raise the effective loss, never below this minimum, to negative powers:
        // required with every aging law, not only with the side reaction.
        positive(rMinimumLoss, "minimum capacity loss for aging calculation");
        if (o[kResistanceAging] == kResistanceAgingGain && o[kSideReaction] == kSideReactionOn)
            c.Fatal("resistance aging modeling and cycle aging side reaction can't be activated simultaneously\n");
    }
    if (runaway) {
        // Notes: printed, severity unchanged. The parameters that divide are fatal.
        auto note = [](const char* text) { FPrintMessage(stderr, "%s", text); };
        static const char* const kReactions[] = {"positive decomposition", "negative decomposition",
                                                 "SEI stabilization", "electrolyte decomposition", "self-discharge"};
        for (int r : {0, 2, 3, 4})
            if (rp[rFrequency + r] < 0.0)
                FPrintMessage(stderr, "%s - frequency factor must be positive.\n", kReactions[r]);
        for (int r = 0; r < 5; ++r)
            if (rp[rActivation + r] < 0.0)
                FPrintMessage(stderr, "%s - activation energy must be positive.\n", kReactions[r]);
        for (int r = 0; r < 4; ++r)
            if (rp[rOrder + r] < 0.0) FPrintMessage(stderr, "%s - reaction order must be positive.\n", kReactions[r]);
        if (rp[rPositiveMass] < 0.0) note("positive active material mass must be positive.\n");
        if (rp[rCarbonMass] < 0.0) note("negative active material mass must be positive.\n");
        if (!(rp[rSeiThickness] > 0.0)) c.Fatal("reference SEI thickness coefficient must be strictly positive.\n");
        if (rp[rElectrolyteMass] < 0.0) note("electrolyte mass must be positive.\n");
        static const char* const kYields[] = {
            "positive decomposition - gas amount released per active material mass must be positive.\n",
            "negative decomposition - gas amount released per carbon mass must be positive.\n",
            "SEI stabilization - gas amount released by per carbon mass must be positive.\n",
            "electrolyte decomposition - gas amount released per electrolyte mass must be positive.\n"};
        for (int r = 0; r < 4; ++r)
            if (rp[rGasYield + r] < 0.0) note(kYields[r]);
        if (rp[rAmbientPressure] < 0.0) note("ambient pressure must be positive.\n");
        if (rp[rInternalPressure] < 0.0) note("internal pressure before gas release must be positive.\n");
        if (rp[rBurstPressure] < 0.0) note("vent burst pressure must be positive.\n");
        if (!(rp[rHeadspace] > 0.0)) c.Fatal("cell headspace volume must be strictly positive.\n");
        if (!(rp[rVentArea] > 0.0)) note("vent area must be strictly positive.\n");
        if (!(rp[rMolarMass] > 0.0)) c.Fatal("formed gas molar mass must be strictly positive.\n");
        // The nozzle relations divide by gamma - 1.
        if (!(rp[rGamma] > 1.0)) c.Fatal("formed gas heat capacity ratio must be greater than 1.\n");
        if (!(rp[rResidualFraction] > 0.0))
            note("residual capacity fraction after positive decomposition must be strictly positive.\n");
        // fracQtr divides by 1 - the advancement before runaway.
        const double before = rp[rAdvancementBefore];
        if (!(before < 1.0))
            c.Fatal(
                "positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1[.\n");
        else if (before <= 0.0)
            note("positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1[.\n");
        // The initial states, when the caller passed them.
        auto initial = [&](int i, bool bad, const char* text) {
            if (states[i] && bad) note(text);
        };
        auto v = [&](int i) { return states[i] ? *states[i] : 0.0; };
        initial(0, v(0) <= 0.0 || v(0) > 1.0,
                "initial positive electrode decomposition reaction advancement must be in ]0, 1].\n");
        initial(1, v(1) < 0.0 || v(1) >= 1.0, "initial negative electrode insertion rate must be in [0, 1[.\n");
        initial(2, v(2) < 0.0 || v(2) >= 1.0, "initial fraction of metastable SEI must be in [0, 1[.\n");
        initial(3, v(3) <= 0.0, "initial SEI thickness coefficient must be strictly positive.\n");
        initial(4, v(4) < 0.0 || v(4) > 1.0, "initial reduced to oxidized electrolyte ratio must be in [0, 1].\n");
        initial(5, v(5) < 0.0, "initial gas amount released by positive decomposition must be positive.\n");
        initial(6, v(6) < 0.0, "initial gas amount released by negative decomposition must be positive.\n");
        initial(7, v(7) < 0.0, "initial gas amount released by SEI stabilization must be positive.\n");
        initial(8, v(8) < 0.0, "initial gas amount released by electrolyte decomposition must be positive.\n");
        initial(9, v(9) < 0.0, "initial gas amount ejected through the vent must be positive.\n");
        initial(10, v(10) != 0.0 && v(10) != 1.0, "vent state must be 0 or 1.\n");
    }
    if (o[kResizing] == kResizingOn && !(rp[rResizedCapacity] > 0.0))
        c.Fatal("resized cell capacity must be strictly positive\n");
    if (o[kFiltering] == kFilterTimeConstant && !(rp[rVoltageTau] > 0.0))
        c.Fatal("voltage filtering time constant must be strictly positive\n");
    if (o[kFiltering] == kFilterCapacitance && !(rp[rFilterCapacitance] > 0.0))
        c.Fatal("filtering capacitance must be strictly positive\n");
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        if (rp[rLowTemperature] < kAbsoluteZero) c.Fatal("low temperature limit must be higher than -273.15 degC\n");
        if (!(rp[rHighTemperature] > rp[rLowTemperature]))
            c.Fatal("high temperature limit must be higher than low temperature limit\n");
        if (!(rp[rHighSoc] > rp[rLowSoc]))
            c.Fatal("high state of charge limit must be higher than low state of charge limit\n");
    }
    if (!(rp[rMinimumResistance] > 0.0)) c.Fatal("minimum admissible resistance must be strictly positive\n");
    if ((o.diffusion() || o[kChargeTransfer] == kChargeTransferRC) && !(rp[rMinimumCapacitance] > 0.0))
        c.Fatal("minimum admissible capacitance must be strictly positive\n");
    struct Range {
        const char* title;
        int high;
    };
    static const Range kRanges[] = {
        {"enable resizing", 2},
        {"faradic efficiency modeling", 2},
        {"entropic coefficient modeling", 3},
        {"hysteresis modeling", 2},
        {"charge/discharge ohmic resistance modeling", 2},
        {"charge transfer modeling", 3},
        {"diffusion modeling", 4},
        {"number of diffusion lumped states", zyr::submodels::battery::kCellMaxDiffusionCount},
        {"heat flow calculation", 2},
        {"thermal runaway modeling", 2},
        {"aging modeling", 4},
        {"aging influence", 3},
        {"capacity aging with SOHc", 2},
        {"resistance aging with SOHr", 2},
        {"current filtering for aging computation", 2},
        {"resistance aging modeling", 2},
        {"cycle aging side reaction modeling", 2},
        {"check operating range", 3},
        {"scope of operating range limits", 2},
        {"filtering method", 2},
        {"charge/discharge transition type", 2},
        {"input voltage initialization", 2},
        {"interpolation type", 2},
        {"open circuit voltage linear data out of range mode with respect to state of charge", 2},
        {"other datafile linear data out of range mode", 2},
        {"discontinuity handling", 2},
        {"cubic data out of range mode", 2},
    };
    for (int i = 0; i < zyr::submodels::battery::kCellIntParameters; ++i)
        c.Range(kRanges[i].title, o.p[i], 1, kRanges[i].high);
    if (49 + 2 * static_cast<long>(o.n()) < 2) FPrintMessage(stderr, "Size of integer store array must be positive.\n");
}

}  // namespace

namespace zyr::submodels::battery {

CellSliceLengths CellSlices(int diffusionModeling, int diffusionCount)
{
    CellSliceLengths lengths;
    if (diffusionCount < 1 || diffusionCount > kCellMaxDiffusionCount) return lengths;
    lengths.texts = 36 + (diffusionModeling == kDiffusionRcTables ? 2 * diffusionCount : 0);
    lengths.intStore = 49 + 2 * diffusionCount;
    const bool modelled = diffusionModeling >= kDiffusionRcTables && diffusionModeling <= kDiffusionWarburgSteadyState;
    lengths.diffusionRun = modelled ? diffusionCount : 0;
    return lengths;
}

}  // namespace zyr::submodels::battery

extern "C" {

void essbatca01in_(int* n, double* realPar, int* intPar, char** textPar, int* intStore, double* soc, double* U,
                   double* filteredCurrent, double* hysteresis, double* alpha, double* insertion, double* seiFraction,
                   double* seiThickness, double* electrolyteRatio, double* gasPositive, double* gasNegative,
                   double* gasSei, double* gasElectrolyte, double* gasVented, double* ventState, double* sohc,
                   double* sohr, double* capacityLoss, double* resistanceGain, double* chargeTransferVoltage,
                   double* deltaUdiff, double* energy1, double* energy2, double* energy3, double* energy4)
{
    (void)filteredCurrent;
    (void)sohc;
    (void)sohr;
    (void)capacityLoss;
    (void)resistanceGain;
    (void)energy1;
    (void)energy2;
    (void)energy3;
    (void)energy4;
    const int instance = *n;
    const double* rp = realPar;
    const Options o{intPar};
    const double* runawayStates[11] = {alpha,       insertion,   seiFraction, seiThickness,   electrolyteRatio,
                                       gasPositive, gasNegative, gasSei,      gasElectrolyte, gasVented,
                                       ventState};
    Checks checks(kType, instance);
    CheckParameters(checks, rp, o, runawayStates);
    checks.Finish();

    const int nd = o.n();
    int* s = intStore;
    char** text = textPar;
    const int k = o.k();
    const int interpolation = o[kInterpolation], linear = o[kLinearMode], discontinuity = o[kDiscontinuity],
              cubic = o[kCubicMode];
    const int aging = o[kAging];
    if (aging == kAgingCalendarAndCycle) {
        int side = o[kSideReaction];
        if (!ESSInitAgingLaws_(&s[sBcal], text[k + 7], &s[sEacal], text[k + 8], &s[sZcal], text[k + 9], &s[sBcycA],
                               text[k + 6], &side, &s[o.store(aBcycSR)], text[k + 10], &s[o.store(aBcycSR) + 1],
                               text[k + 11], &s[o.store(aBcycSR) + 2], text[k + 12], &s[o.store(aBcycSR) + 3],
                               text[k + 13], interpolation, linear, discontinuity, cubic))
            StopInInit(instance);
    }
    if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        if (!ESSInitAgingRatios_(aging, o[kAgingInfluence], o[kCapacityWithSoh], o[kResistanceWithSoh], text[k],
                                 text[k + 1], text[k + 2], text[k + 3], text[k + 4], text[k + 5], interpolation, linear,
                                 discontinuity, cubic, &s[sCapacityRatio], &s[sOhmicRatio], &s[sChargeTransferRatio],
                                 &s[sDiffusionRatio], &s[sCapacityRate], &s[sResistanceRate]))
            StopInInit(instance);
    }
    if (o[kEfficiency] == kEfficiencyTable &&
        !ESSInitfaradeff_(o[kEfficiency], text[0], interpolation, linear, discontinuity, cubic, &s[sEfficiency]))
        StopInInit(instance);
    if (!ESSInitOCV_(o[kHysteresis], o[kEntropic], text[1], text[2], text[3], text[7], text[4], text[5], text[6],
                     interpolation, linear, o[kOcvLinearMode], discontinuity, cubic, &s[sOcv], &s[sOcv + 1],
                     &s[sOcv + 2], &s[sOcv + 3], &s[sOcv + 4], &s[sOcv + 5], &s[sOcv + 6]))
        StopInInit(instance);
    if (!ESSInitOhmicResistance_(o[kOhmic], text[8], text[9], text[10], interpolation, linear, discontinuity, cubic,
                                 &s[sOhmicResistance], &s[sOhmicResistance + 1], &s[sOhmicResistance + 2]))
        StopInInit(instance);
    if (o[kChargeTransfer] != kChargeTransferNone &&
        !ESSInitChargeTransfer2_(o[kChargeTransfer], text[11], text[12], interpolation, linear, discontinuity, cubic,
                                 &s[o.store(aChargeTransferR)], &s[o.store(aChargeTransferC)]))
        StopInInit(instance);
    if (o.diffusion() &&
        !ESSInitDiffusion3_(o[kDiffusion], nd, text[13], text[14], text[15], text[16], text[17],
                            o[kDiffusion] == kDiffusionRcTables ? &text[18] : nullptr,
                            o[kDiffusion] == kDiffusionRcTables ? &text[18 + nd] : nullptr, interpolation, linear,
                            discontinuity, cubic, &s[sDiffusionFirst], &s[sDiffusionFirst + 1], &s[sDiffusionFirst + 2],
                            &s[sDiffusionFirst + 3], &s[sDiffusionFirst + 4], &s[27], &s[27 + nd]))
        StopInInit(instance);
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        if (!ESSInitOperatingLimits_(text[k + 15], text[k + 14], text[k + 17], text[k + 16], interpolation, linear,
                                     discontinuity, cubic, &s[o.store(aHighCurrent)], &s[o.store(aLowCurrent)],
                                     &s[o.store(aHighVoltage)], &s[o.store(aLowVoltage)]))
            StopInInit(instance);
        for (int i = 0; i < 8; ++i) s[o.store(aLimitFlags) + i] = 0;
    }

    if (!initnec()) return;
    if (o[kVoltageInit] == kVoltageFromParameter) {
        *U = rp[rInitialVoltage];
        return;
    }
    // The OCV at the initial soc, 25 degC, no current and the initial hysteresis state.
    double temperature = 25.0, current = 0.0, capacity = rp[rCapacity], efficiency = 1.0,
           x = hysteresis ? *hysteresis : 0.0;
    double minimumCurrent = rp[rMinimumCurrent], width = rp[rHysteresisWidth], reference = rp[rReferenceTemperature];
    double dxdt = 0, ocv = 0, ocvc = 0, ocvd = 0, dUdT = 0, ocveq = 0;
    int branch = 0;
    if (!ESSOCV_(o[kHysteresis], o[kEntropic], o[kTransition], &minimumCurrent, &width, &reference, soc, &temperature,
                 &current, &x, &capacity, &efficiency, &s[sOcv], &s[sOcv + 1], &s[sOcv + 2], &s[sOcv + 3], &s[sOcv + 4],
                 &s[sOcv + 5], &s[sOcv + 6], &branch, &dxdt, &ocv, &ocvc, &ocvd, &dUdT, &ocveq)) {
        FPrintMessage(stderr, "Error in %s instance %d in initialization of input voltage\n", kType, instance);
        zyr::submodels::TerminateRun(1);
    }
    double u = ocv;
    if (o[kChargeTransfer] == kChargeTransferRC && chargeTransferVoltage) u -= *chargeTransferVoltage;
    if (o.diffusion() && deltaUdiff)
        for (int j = 0; j < nd; ++j) u -= deltaUdiff[j];
    *U = u;
}

void essbatca01_(int* n, double* V1, double* current, double* dh, double* portTemperature, double* soc, double* dsoc,
                 double* U, double* dU, double* I, double* Icellref, double* filteredCurrent, double* dFilteredCurrent,
                 double* Q, double* faradeff, double* hysteresis, double* dHysteresis, double* ocv, double* ocvc,
                 double* ocvd, double* ocveq, double* dUdT, double* Rohm, double* Rohmc, double* Rohmd, double* Rct,
                 double* Cct, double* dssr, double* dtc, double* rwlp, double* wlp, double* whp, double* Rdiff,
                 double* Cdiff, double* Phipos, double* Phineg, double* Phisei, double* Phie, double* Phivent,
                 double* Phiec, double* Itr, double* alpha, double* dAlpha, double* insertion, double* dInsertion,
                 double* seiFraction, double* dSeiFraction, double* seiThickness, double* dSeiThickness,
                 double* electrolyteRatio, double* dElectrolyteRatio, double* gasPositive, double* dGasPositive,
                 double* gasNegative, double* dGasNegative, double* gasSei, double* dGasSei, double* gasElectrolyte,
                 double* dGasElectrolyte, double* gasVented, double* dGasVented, double* P, double* ventState,
                 double* Pvent, double* Tvent, double* Vvent, double* M, double* fracQtr, double* sohc, double* dSohc,
                 double* sohr, double* dSohr, double* dsohcvar, double* dsohrvar, double* ratioQ, double* ratioRohm,
                 double* ratioRct, double* ratioRdiff, double* Bcal, double* zcal, double* Eacal, double* BcycA,
                 double* BcycSR, double* alphacycSR, double* betacycSR, double* zcycSR, double* dQlossvar,
                 double* drgainvar, double* capacityLoss, double* dCapacityLoss, double* resistanceGain,
                 double* dResistanceGain, double* deltaUhyst, double* deltaUohm, double* chargeTransferVoltage,
                 double* dChargeTransferVoltage, double* deltaUct2, double* deltaUdiff, double* dDeltaUdiff,
                 double* deltaUdifftotal, double* deltaUtotal, double* Phifaradeff, double* PhidUdT, double* Phihyst,
                 double* Phiohm, double* Phict, double* Phidiff, double* Phitr, double* imin, double* imax,
                 double* umin, double* umax, double* powerRSelec, double* powerCelec, double* energy1, double* dEnergy1,
                 double* energy2, double* dEnergy2, double* energy3, double* dEnergy3, double* energy4,
                 double* dEnergy4, double* realPar, int* intPar, char** textPar, int* intStore, int* flag, double* t)
{
    (void)V1;
    (void)textPar;
    (void)flag;
    (void)energy2;
    (void)energy4;
    const int instance = *n;
    const double* rp = realPar;
    const Options o{intPar};
    int* s = intStore;
    const int nd = o.diffusion() && o.n() > 0 ? o.n() : 0;
    const int aging = o[kAging];
    const int ct = o[kChargeTransfer];
    const bool runaway = o.runaway();
    Scratch<128> z;  // cells for the null pointers of the variables the options use

    auto fail = [&] { StopAtTime(instance, *t); };

    // Current, resize ratio, table temperature, reference-cell current.
    double* Iout = z(I);
    *Iout = *current;
    const double ratio = o[kResizing] == kResizingOff ? 1.0 : rp[rResizedCapacity] / rp[rCapacity];
    double T = *portTemperature;
    if (runaway) {
        double maximum = rp[rMaximumTemperature];
        T = DisconMin(portTemperature, &maximum, &s[o.store(aTemperatureClip)]);
    }
    double* Iref = z(Icellref);
    *Iref = ratio == 1.0 ? *current : *current / ratio;
    double* Qout = z(Q);
    *Qout = rp[rCapacity];

    // Aging.
    double* If = Iref;
    double* dIf = nullptr;
    double scratchDerivative = 0.0;
    if (aging != kAgingNone) {
        if (o[kCurrentFiltering] == kAgingCurrentFiltered) {
            If = z(filteredCurrent);
            dIf = z(dFilteredCurrent);
        } else {
            dIf = &scratchDerivative;
        }
    }
    double tau = rp[rCurrentTau];
    double gain = 1.0;  // resistance factor of the aging laws
    double rOhmRatio = 1.0, rCtRatio = 1.0, rDiffRatio = 1.0;
    // A capacity that is not positive divides the soc derivative, the hysteresis rate and the
    // aging C-rates: range rule; a locked evaluation goes on with the cell's nominal capacity in
    // its place (a small substitute would overflow the C-rate terms).
    auto checkCapacity = [&](double q) {
        if (zyr::submodels::storage::RangeRule(q > 0.0, "\ncapacity of the cell must be strictly positive.\n")) return;
        fail();
    };
    if (aging == kAgingCalendarAndCycle) {
        double* loss = z(capacityLoss);
        *Qout = rp[rCapacity] * (1.0 - *loss / 100.0);
        checkCapacity(*Qout);
        double q = *Qout > 0.0 ? *Qout : rp[rCapacity];
        double* dLoss = z(dCapacityLoss);
        double* dGain = z(dResistanceGain);
        int side = o[kSideReaction], resistanceAging = o[kResistanceAging];
        double minimumCrate = rp[rMinimumCrate], minimumLoss = rp[rMinimumLoss], Ea = rp[rCycleActivation],
               accel = rp[rCycleAcceleration], zexp = rp[rCycleExponent], a = rp[rCalendarCoefficient],
               b = rp[rCalendarExponent], c = rp[rCycleCoefficient], d = rp[rCycleExponentR];
        if (!ESSAgingLaws_(&q, loss, dLoss, &minimumCrate, &minimumLoss, Iref, If, dIf, &tau, &T, soc, &s[sBcal],
                           z(Bcal), &s[sEacal], z(Eacal), &s[sZcal], z(zcal), &s[sBcycA], z(BcycA), &Ea, &accel, &zexp,
                           &side, &s[o.store(aBcycSR)], z(BcycSR), &s[o.store(aBcycSR) + 1], z(alphacycSR),
                           &s[o.store(aBcycSR) + 2], z(betacycSR), &s[o.store(aBcycSR) + 3], z(zcycSR),
                           &resistanceAging, dGain, &a, &b, &c, &d))
            fail();
        if (resistanceAging == kResistanceAgingGain) {
            *z(drgainvar) = *dGain;
            gain = 1.0 + *z(resistanceGain) / 100.0;
        }
        *z(dQlossvar) = *dLoss;
    } else if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        const bool capacityAging = o[kAgingInfluence] == kAgingOfCapacity || o[kAgingInfluence] == kAgingOfBoth;
        const bool resistanceAging = o[kAgingInfluence] == kAgingOfResistances || o[kAgingInfluence] == kAgingOfBoth;
        double staticSohc = rp[rStaticSohc], staticSohr = rp[rStaticSohr];
        double hundred[2] = {100.0, 100.0};
        double* sc = aging == kAgingStaticSoh ? &staticSohc : capacityAging ? z(sohc) : &hundred[0];
        double* sr = aging == kAgingStaticSoh ? &staticSohr : resistanceAging ? z(sohr) : &hundred[1];
        double endQ = rp[rEndCapacity], endOhm = rp[rEndOhmic], endCt = rp[rEndChargeTransfer],
               endDiff = rp[rEndDiffusion];
        double *rq = z(ratioQ), *ro = z(ratioRohm), *rc = z(ratioRct), *rd = z(ratioRdiff);
        if (!ESSAgingRatios_(aging, o[kAgingInfluence], o[kCapacityWithSoh], o[kResistanceWithSoh], &tau, If, dIf, soc,
                             Iref, &T, sc, sr, &endQ, &endOhm, &endCt, &endDiff, &s[sCapacityRatio], &s[sOhmicRatio],
                             &s[sChargeTransferRatio], &s[sDiffusionRatio], &s[sCapacityRate], &s[sResistanceRate],
                             aging == kAgingDynamicSoh ? z(dSohc) : dSohc, aging == kAgingDynamicSoh ? z(dSohr) : dSohr,
                             rq, ro, rc, rd, z(dsohcvar), z(dsohrvar)))
            fail();
        *Qout = *rq / 100.0 * *Qout;
        rOhmRatio = *ro / 100.0;
        rCtRatio = *rc / 100.0;
        rDiffRatio = *rd / 100.0;
        checkCapacity(*Qout);
    }

    // Thermal runaway, with the port temperature.
    double heatPos = 0, heatNeg = 0, heatSei = 0, heatE = 0, heatVent = 0, heatEc = 0, selfDischarge = 0;
    if (runaway) {
        double* a = z(alpha);
        double rates[4] = {};
        ESSPositiveDecomposition_(rp[rHeat], rp[rFrequency], rp[rActivation], rp[rOrder], rp[rPositiveMass],
                                  rp[rGasYield], a, portTemperature, z(dAlpha), &heatPos, &rates[0]);
        ESSNegativeDecomposition_(rp[rHeat + 1], rp[rFrequency + 1], rp[rActivation + 1], rp[rOrder + 1],
                                  rp[rCarbonMass], rp[rGasYield + 1], rp[rSeiThickness], z(insertion), z(seiThickness),
                                  portTemperature, z(dInsertion), z(dSeiThickness), &heatNeg, &rates[1]);
        ESSSEIStabilization_(rp[rHeat + 2], rp[rFrequency + 2], rp[rActivation + 2], rp[rOrder + 2], rp[rCarbonMass],
                             rp[rGasYield + 2], z(seiFraction), portTemperature, z(dSeiFraction), &heatSei, &rates[2]);
        ESSElectrolyteDecomposition_(rp[rHeat + 3], rp[rFrequency + 3], rp[rActivation + 3], rp[rOrder + 3],
                                     rp[rElectrolyteMass], rp[rGasYield + 3], z(electrolyteRatio), portTemperature,
                                     z(dElectrolyteRatio), &heatE, &rates[3]);
        *z(dGasPositive) = rates[0];
        *z(dGasNegative) = rates[1];
        *z(dGasSei) = rates[2];
        *z(dGasElectrolyte) = rates[3];
        double molar = rp[rMolarMass], ambient = rp[rAmbientPressure], gamma = rp[rGamma], area = rp[rVentArea],
               volume = rp[rHeadspace], internal = rp[rInternalPressure], burst = rp[rBurstPressure];
        ESSVenting_(&molar, &ambient, &gamma, &area, &volume, &internal, &burst, portTemperature, z(gasSei),
                    z(gasNegative), z(gasPositive), z(gasElectrolyte), z(gasVented), &rates[2], &rates[1], &rates[0],
                    &rates[3], z(ventState), &s[o.store(aChokedVent)], z(P), z(M), z(Pvent), z(Tvent), z(Vvent),
                    z(dGasVented), &heatVent);
        const double residual = rp[rResidualFraction], before = rp[rAdvancementBefore];
        double* frac = z(fracQtr);
        *frac = residual + (1.0 - residual) * (1.0 - (*a - before) / (1.0 - before));
        *Qout = *frac * *Qout;
        checkCapacity(*Qout);
        ESSSelfDischarge_(rp[rFrequency + 4], rp[rActivation + 4], Qout, portTemperature, U, &selfDischarge, &heatEc);
        *Iref += selfDischarge;
    }
    const double q = *Qout > 0.0 ? *Qout : rp[rCapacity];  // the reference-cell capacity the rates divide by

    // Efficiency, OCV, resistances, charge transfer, diffusion.
    double* eff = z(faradeff);
    double minimumCurrent = rp[rMinimumCurrent];
    if (o[kEfficiency] == kEfficiencyUnity) {
        *eff = 1.0;
    } else if (!ESSfaradeff_(o[kTransition], &minimumCurrent, soc, &T, Iref, &s[sEfficiency], &s[sBranch], eff)) {
        fail();
    }
    double width = rp[rHysteresisWidth], reference = rp[rReferenceTemperature];
    // The hysteresis state and the rates of the states of health are touched only by the
    // options that create them.
    double* x = o[kHysteresis] == kHysteresisChargeDischarge ? z(hysteresis) : hysteresis;
    double* dx = o[kHysteresis] == kHysteresisChargeDischarge ? z(dHysteresis) : dHysteresis;
    double *ocvOut = z(ocv), *ocveqOut = z(ocveq), *dUdTOut = z(dUdT);
    double qCopy = q;
    if (!ESSOCV_(o[kHysteresis], o[kEntropic], o[kTransition], &minimumCurrent, &width, &reference, soc, &T, Iref, x,
                 &qCopy, eff, &s[sOcv], &s[sOcv + 1], &s[sOcv + 2], &s[sOcv + 3], &s[sOcv + 4], &s[sOcv + 5],
                 &s[sOcv + 6], &s[sBranch], dx, ocvOut, z(ocvc), z(ocvd), dUdTOut, ocveqOut))
        fail();
    double *r0 = z(Rohm), *r0c = z(Rohmc), *r0d = z(Rohmd);
    if (!ESSOhmicResistance_(o[kOhmic], o[kTransition], &minimumCurrent, soc, &T, Iref, &s[sOhmicResistance],
                             &s[sOhmicResistance + 1], &s[sOhmicResistance + 2], &s[sBranch], r0, r0c, r0d))
        fail();
    double *rct = z(Rct), *cct = z(Cct);
    if (ct != kChargeTransferNone &&
        !ESSChargeTransfer2_(ct, soc, &T, Iref, &s[o.store(aChargeTransferR)], &s[o.store(aChargeTransferC)], rct, cct))
        fail();
    double* R = RunOrScratch(Rdiff, nd, 0);
    double* C = RunOrScratch(Cdiff, nd, 1);
    double* du = RunOrScratch(deltaUdiff, nd, 2);
    double* ddu = RunOrScratch(dDeltaUdiff, nd, 3);
    double *ssr = z(dssr), *rw = z(rwlp);
    if (nd > 0 && !ESSDiffusion3_(o[kDiffusion], nd, soc, &T, Iref, &s[sDiffusionFirst], &s[sDiffusionFirst + 1],
                                  &s[sDiffusionFirst + 2], &s[sDiffusionFirst + 3], &s[sDiffusionFirst + 4], &s[27],
                                  &s[27 + nd], ssr, z(dtc), rw, z(wlp), z(whp), R, C))
        fail();

    // Aging of the circuit, then resizing. Only the values computed above are scaled.
    const bool twoOhmic = o[kOhmic] == kOhmicChargeDischarge;
    auto scaleOhmic = [&](double f) {
        *r0 *= f;
        if (twoOhmic) {
            *r0c *= f;
            *r0d *= f;
        }
    };
    auto scaleChargeTransfer = [&](double resistance, double capacitance) {
        if (ct == kChargeTransferNone) return;
        *rct *= resistance;
        if (ct == kChargeTransferRC) *cct *= capacitance;
    };
    auto scaleDiffusion = [&](double resistance, double capacitance) {
        if (nd == 0) return;
        *ssr *= resistance;
        *rw *= resistance;
        for (int j = 0; j < nd; ++j) {
            R[j] *= resistance;
            C[j] *= capacitance;
        }
    };
    if (aging == kAgingCalendarAndCycle && o[kResistanceAging] == kResistanceAgingGain) {
        scaleOhmic(gain);
        scaleChargeTransfer(gain, 1.0 / gain);
        scaleDiffusion(gain, 1.0 / gain);
    } else if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        scaleOhmic(rOhmRatio);
        scaleChargeTransfer(rCtRatio, 1.0 / rCtRatio);
        scaleDiffusion(rDiffRatio, 1.0 / rDiffRatio);
    }
    if (ratio != 1.0) {
        *Qout *= ratio;
        scaleOhmic(1.0 / ratio);
        scaleChargeTransfer(1.0 / ratio, ratio);
        scaleDiffusion(1.0 / ratio, ratio);
        heatPos *= ratio;
        heatNeg *= ratio;
        heatSei *= ratio;
        heatE *= ratio;
        heatVent *= ratio;
        heatEc *= ratio;
        selfDischarge *= ratio;
    }
    *z(Phipos) = heatPos;
    *z(Phineg) = heatNeg;
    *z(Phisei) = heatSei;
    *z(Phie) = heatE;
    *z(Phivent) = heatVent;
    *z(Phiec) = heatEc;
    *z(Itr) = selfDischarge;

    // Minimum admissible values, before anything divides by them. A free evaluation stops; a
    // locked one reports and goes on with the minimum in place of a smaller or NaN value.
    const double rMin = rp[rMinimumResistance], cMin = rp[rMinimumCapacitance];
    auto below = [&](double value, double minimum, const char* message, int index = -1) {
        if (value >= minimum) return;
        ESSFlagDiscon_();
        if (GetDisconMode() != 0) return;
        if (index >= 0)
            FPrintMessage(stderr, message, index);
        else
            FPrintMessage(stderr, "%s", message);
        fail();
    };
    below(*r0, rMin, "ohmic resistance is less than minimum admissible resistance.\n");
    if (ct == kChargeTransferRC) {
        below(*rct, rMin, "charge transfer resistance is less than minimum admissible resistance.\n");
        below(*cct, cMin, "charge transfer capacitance is less than minimum admissible capacitance.\n");
    }
    for (int j = 0; j < nd; ++j) {
        below(R[j], rMin, "diffusion resistance %d is less than minimum admissible resistance.\n", j);
        below(C[j], cMin, "diffusion capacitance %d is less than minimum admissible capacitance.\n", j);
    }
    const double rOhm = Admissible(*r0, rMin);
    const double rCt = ct == kChargeTransferRC ? Admissible(*rct, rMin)
                                               : (ct == kChargeTransferResistance && *rct >= 0.0 ? *rct : 0.0);
    const double cCt = ct == kChargeTransferRC ? Admissible(*cct, cMin) : 0.0;

    // The first evaluation of a run that initialises its states.
    const double uct = ct == kChargeTransferRC ? *z(chargeTransferVoltage) : 0.0;
    double sumDiff = 0.0;
    for (int j = 0; j < nd; ++j) sumDiff += du[j];
    if (o[kVoltageInit] == kVoltageFromOcv && isfirstcall() && initnec()) *U = *ocvOut - uct - sumDiff;

    // Voltage drops and the internal current.
    const double hyst = o[kHysteresis] == kHysteresisChargeDischarge ? *ocveqOut - *ocvOut : 0.0;
    double uCt2 = uct;
    const double resistance = rOhm + (ct == kChargeTransferResistance ? rCt : 0.0);
    double i = 0.0, filterCurrent = 0.0;
    if (o[kFiltering] == kFilterTimeConstant) {
        i = *Iref * ratio;
    } else {
        i = (*U + uCt2 + sumDiff - *ocvOut) / resistance;
        filterCurrent = *Iref * ratio - i;
    }
    const double uOhm = -rOhm * i;
    if (ct == kChargeTransferResistance) uCt2 = -rCt * i;
    const double uTotal = uOhm + hyst + uCt2 + sumDiff;
    *z(deltaUhyst) = hyst;
    *z(deltaUohm) = uOhm;
    *z(deltaUct2) = uCt2;
    *z(deltaUdifftotal) = sumDiff;
    *z(deltaUtotal) = uTotal;

    // Heat flows.
    const bool heatFromDrop = o[kHeatFlow] == kHeatFromVoltageDrop;
    const double phiEff = (1.0 - *eff) * *ocveqOut * i;
    const double phiT = (T + 273.15) * *dUdTOut * i * *eff;
    const double phiHyst = -hyst * i;
    const double phiOhm = -uOhm * i;
    double phiCt = 0.0;
    if (ct == kChargeTransferResistance || (ct == kChargeTransferRC && heatFromDrop))
        phiCt = -uCt2 * i;
    else if (ct == kChargeTransferRC)
        phiCt = uCt2 * uCt2 / rCt;
    double phiDiff = 0.0;
    if (heatFromDrop) {
        phiDiff = -sumDiff * i;
    } else {
        for (int j = 0; j < nd; ++j) phiDiff += du[j] * du[j] / Admissible(R[j], rMin);
    }
    const double phiTr = heatPos + heatNeg + heatSei + heatE + heatVent + heatEc;
    *z(Phifaradeff) = phiEff;
    *z(PhidUdT) = phiT;
    *z(Phihyst) = phiHyst;
    *z(Phiohm) = phiOhm;
    *z(Phict) = phiCt;
    *z(Phidiff) = phiDiff;
    *z(Phitr) = phiTr;
    *dh = phiTr + phiEff + phiT + phiHyst + phiOhm + phiCt + phiDiff;

    // Derivatives. The soc rate is that of the reference cell (i / ratio over q).
    *dsoc = i * (100.0 / 3600.0) * *eff / (q * ratio);
    if (ct == kChargeTransferRC) *z(dChargeTransferVoltage) = (-i - uct / rCt) / cCt;
    for (int j = 0; j < nd; ++j) ddu[j] = (-i - du[j] / Admissible(R[j], rMin)) / Admissible(C[j], cMin);
    if (o[kFiltering] == kFilterTimeConstant)
        *dU = (*ocveqOut - uTotal - *U) / rp[rVoltageTau];
    else
        *dU = filterCurrent / (rp[rFilterCapacitance] * ratio);

    // Operating limits.
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        double limitCurrent = o[kLimitScope] == kLimitsOnReferenceCell ? *current / ratio : *current;
        double lowSoc = rp[rLowSoc], highSoc = rp[rHighSoc], lowT = rp[rLowTemperature], highT = rp[rHighTemperature];
        int* f = &s[o.store(aLimitFlags)];
        const int result = ESSOperatingLimits_(soc, portTemperature, &limitCurrent, U, &lowSoc, &highSoc, &lowT, &highT,
                                               &s[o.store(aLowCurrent)], &s[o.store(aHighCurrent)],
                                               &s[o.store(aLowVoltage)], &s[o.store(aHighVoltage)], &f[0], &f[1], &f[2],
                                               &f[3], &f[4], &f[5], &f[6], &f[7], z(imin), z(imax), z(umin), z(umax));
        if (result == 0) fail();
        if (result == 2) {
            FPrintMessage(stderr, "in %s instance %d at time = %g s\n", kType, instance, *t);
            FPrintMessage(stderr, "-----------------------\n");
            if (o[kCheckRange] == kRangeWarnAndStop) {
                FPrintMessage(stderr, "Stop the simulation.\n");
                ExitSimulation(0);
            }
        }
    }

    // Powers.
    const bool power = ispowercalc() != 0;
    if (energy1 || energy3 || power) {
        const double pR = *dh - phiT - phiTr;
        const double pC = *current * *U - *dh;
        if (power) {
            if (powerRSelec) *powerRSelec = pR;
            if (powerCelec) *powerCelec = pC;
        }
        if (energy1) {
            if (dEnergy1) *dEnergy1 = pR;
            if (dEnergy2) *dEnergy2 = pC;
        }
        if (energy3) {
            if (dEnergy3) *dEnergy3 = std::fabs(pR);
            if (dEnergy4) *dEnergy4 = std::fabs(pC);
        }
    }
}

}  // extern "C"
