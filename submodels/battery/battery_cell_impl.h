// Private to the battery cell's files (battery_cell.cpp, battery_cell_checks.cpp,
// terminal_voltage.cpp): the layout of the cell's slices, the view of its options, the scratch
// cells that stand in for null pointers, and the steps of the initialiser and of the
// calculation that live in files of their own.
#pragma once

#include "submodels/common/contract.h"

namespace zyr::submodels::battery {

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

// The parameter checks of the initialiser (battery_cell_checks.cpp). states holds the addresses
// of the eleven thermal-runaway states, from the positive advancement to the vent state, null
// where the model creates no state.
void CheckParameters(Checks& c, const double* rp, const Options& o, const double* states[11]);

// The initial terminal voltage U, when the run initialises its states (terminal_voltage.cpp).
void InitialTerminalVoltage(int instance, const double* rp, const Options& o, int* s, int nd, double* soc,
                            const double* hysteresis, const double* chargeTransferVoltage, const double* deltaUdiff,
                            double* U);

// What the rest of the calculation uses of the terminal voltage's step [V, A].
struct CellVoltages {
    double uct;      // the charge-transfer state (with the RC branch), else 0
    double sumDiff;  // the sum of the diffusion voltages
    double hyst;     // the hysteresis voltage: equilibrium less branch open-circuit voltage
    double uCt2;     // the charge-transfer voltage: the state, or the drop of the resistive branch
    double uOhm;     // the ohmic voltage drop
    double i;        // the internal current
};

// The terminal voltage of one evaluation (terminal_voltage.cpp): U at the first evaluation of a
// run that initialises its states, the voltage drops and the internal current, and the rate of
// U, the first-order filter that makes the terminal voltage a state. ocvOut and ocveqOut are the
// open-circuit and equilibrium voltages, rOhm and rCt the admissible ohmic and charge-transfer
// resistances, du the nd diffusion voltages; the deltaU addresses receive the drops.
CellVoltages TerminalVoltage(const Options& o, const double* rp, Scratch<128>& z, int ct, int nd, double ratio,
                             double rOhm, double rCt, const double* Iref, const double* ocvOut, const double* ocveqOut,
                             const double* du, double* U, double* dU, double* chargeTransferVoltage, double* deltaUhyst,
                             double* deltaUohm, double* deltaUct2, double* deltaUdifftotal, double* deltaUtotal);

}  // namespace zyr::submodels::battery
