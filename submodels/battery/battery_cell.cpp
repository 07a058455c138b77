// The battery cell ESSBATCA01: its initialiser (parameter checks, tables, initial terminal
// voltage) and its calculation (equivalent circuit, heat flow, derivatives, limits, aging and
// thermal runaway). The parameter checks are in battery_cell_checks.cpp, the terminal voltage
// (initial value, drops and internal current, first-order filter) in terminal_voltage.cpp.
#include "submodels/battery/battery_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "submodels/battery/battery_cell_impl.h"
#include "submodels/battery/storage/storage_library.h"
#include "submodels/common/contract.h"

namespace zyr::submodels::battery {

// Sizes the text, integer-store and diffusion-run slices from the diffusion options; a count
// outside 1..kCellMaxDiffusionCount returns the lengths as default-constructed. RC tables take two
// texts per element, matching the texts from 18 and 18 + n in the initialiser, so RC tables with 3
// elements give 42 texts, 55 store slots and a run of 3.
CellSliceLengths CellSlices(int diffusionModeling, int diffusionCount)
{
    CellSliceLengths lengths;
    if (diffusionCount < 1 || diffusionCount > kCellMaxDiffusionCount) return lengths;
    lengths.texts = 36 + (diffusionModeling == kDiffusionRcTables ? 2 * diffusionCount : 0);
    lengths.intStore = 49 + 2 * diffusionCount;
    lengths.diffusionRun = diffusionModeling >= kDiffusionRcTables && diffusionModeling <= kDiffusionWarburgSteadyState ? diffusionCount : 0;
    return lengths;
}

}  // namespace zyr::submodels::battery

namespace {

using namespace zyr::submodels::battery;  // the cell's layout and steps (battery_cell_impl.h)
using zyr::submodels::Checks;

// A run of n values (Rdiff, Cdiff, deltaUdiff and its derivative) that the caller passed as
// null: one buffer per run, grown to the largest n seen, reused afterwards.
double* RunOrScratch(double* p, int n, int which)
{
    // A caller's pointer is returned as it is, and a null pointer stays null when n <= 0. The
    // buffers are per thread, only grow, and are zeroed over n on every call; which (0..3) selects
    // the buffer, so two runs asked for with the same which would share storage.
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

}  // namespace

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
    // All parameter checks are gathered on checks and finished before any table is built.
    Checks checks(kType, instance);
    CheckParameters(checks, rp, o, runawayStates);
    checks.Finish();

    const int nd = o.n();
    int* s = intStore;
    char** text = textPar;
    // k is the text offset of the aging and limit tables: texts k..k+5 hold the state-of-health
    // ratios, k+6..k+13 the aging laws and k+14..k+17 the operating limits.
    const int k = o.k();
    const int interpolation = o[kInterpolation], linear = o[kLinearMode], discontinuity = o[kDiscontinuity],
              cubic = o[kCubicMode];
    const int aging = o[kAging];
    if (aging == kAgingCalendarAndCycle) {
        // The side-reaction option is copied because the library takes it by non-const pointer and
        // o is const.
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
    // OCV and ohmic resistance are built for every configuration, since the calculation calls both
    // without condition.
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
    // For RC tables the resistance and capacitance texts are nd each from text 18, and the other
    // models pass null; the tables get two store runs starting at s[27] and s[27 + nd].
    if (o.diffusion() &&
        !ESSInitDiffusion3_(o[kDiffusion], nd, text[13], text[14], text[15], text[16], text[17],
                            o[kDiffusion] == kDiffusionRcTables ? &text[18] : nullptr, o[kDiffusion] == kDiffusionRcTables ? &text[18 + nd] : nullptr,
                            interpolation, linear, discontinuity, cubic, &s[sDiffusionFirst], &s[sDiffusionFirst + 1],
                            &s[sDiffusionFirst + 2], &s[sDiffusionFirst + 3], &s[sDiffusionFirst + 4], &s[27],
                            &s[27 + nd]))
        StopInInit(instance);
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        if (!ESSInitOperatingLimits_(text[k + 15], text[k + 14], text[k + 17], text[k + 16], interpolation, linear,
                                     discontinuity, cubic, &s[o.store(aHighCurrent)], &s[o.store(aLowCurrent)],
                                     &s[o.store(aHighVoltage)], &s[o.store(aLowVoltage)]))
            StopInInit(instance);
        // The eight limit flags start at 0; ESSOperatingLimits_ reads and writes them at every
        // evaluation.
        for (int i = 0; i < 8; ++i) s[o.store(aLimitFlags) + i] = 0;
    }

    // Runs after every table above is built, since it receives the store that holds them.
    InitialTerminalVoltage(instance, rp, o, s, nd, soc, hysteresis, chargeTransferVoltage, deltaUdiff, U);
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
    // Without diffusion nd is 0, so every diffusion run, loop and call below is skipped.
    const int nd = o.diffusion() && o.n() > 0 ? o.n() : 0;
    const int aging = o[kAging];
    const int ct = o[kChargeTransfer];
    const bool runaway = o.runaway();
    Scratch<128> z;  // cells for the null pointers of the variables the options use

    auto fail = [&] { StopAtTime(instance, *t); };

    // Current, resize ratio, table temperature, reference-cell current.
    double* Iout = z(I);
    *Iout = *current;
    // ratio is the resized capacity over the nominal one, and the reference cell carries current /
    // ratio: 10 Ah over 2.5 Ah gives 4, so 8 A at the port is 2 A in the reference cell.
    const double ratio = o[kResizing] == kResizingOff ? 1.0 : rp[rResizedCapacity] / rp[rCapacity];
    double T = *portTemperature;
    if (runaway) {
        double maximum = rp[rMaximumTemperature];
        // T, the temperature of the tables, is clipped at the maximum through DisconMin and its
        // store slot; the runaway reactions, venting, self-discharge and limits below get the
        // unclipped port temperature.
        T = DisconMin(portTemperature, &maximum, &s[o.store(aTemperatureClip)]);
    }
    double* Iref = z(Icellref);
    *Iref = ratio == 1.0 ? *current : *current / ratio;
    // Q starts at the nominal capacity and is then scaled by aging, runaway and resizing, in that
    // order.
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
            // Unfiltered aging still gets a derivative cell to write into, and nothing reads it
            // afterwards.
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
        // A true result from RangeRule returns; otherwise the run stops.
        if (zyr::submodels::storage::RangeRule(q > 0.0, "\ncapacity of the cell must be strictly positive.\n")) return;
        fail();
    };
    if (aging == kAgingCalendarAndCycle) {
        // The loss state is in percent, so a loss of 20 gives Q = 0.8 of the nominal capacity. The
        // check runs before the aging law, which gets q: the nominal capacity when Q is not
        // positive.
        double* loss = z(capacityLoss);
        *Qout = rp[rCapacity] * (1.0 - *loss / 100.0);
        checkCapacity(*Qout);
        double q = *Qout > 0.0 ? *Qout : rp[rCapacity];
        double* dLoss = z(dCapacityLoss);
        double* dGain = z(dResistanceGain);
        int side = o[kSideReaction], resistanceAging = o[kResistanceAging];
        // Local copies, because the library takes every value by non-const pointer.
        double minimumCrate = rp[rMinimumCrate], minimumLoss = rp[rMinimumLoss], Ea = rp[rCycleActivation],
               accel = rp[rCycleAcceleration], zexp = rp[rCycleExponent], a = rp[rCalendarCoefficient],
               b = rp[rCalendarExponent], c = rp[rCycleCoefficient], d = rp[rCycleExponentR];
        if (!ESSAgingLaws_(&q, loss, dLoss, &minimumCrate, &minimumLoss, Iref, If, dIf, &tau, &T, soc, &s[sBcal],
                           z(Bcal), &s[sEacal], z(Eacal), &s[sZcal], z(zcal), &s[sBcycA], z(BcycA), &Ea, &accel, &zexp,
                           &side, &s[o.store(aBcycSR)], z(BcycSR), &s[o.store(aBcycSR) + 1], z(alphacycSR),
                           &s[o.store(aBcycSR) + 2], z(betacycSR), &s[o.store(aBcycSR) + 3], z(zcycSR),
                           &resistanceAging, dGain, &a, &b, &c, &d))
            fail();
        // The resistance gain is in percent too: 5 gives a gain of 1.05, applied to the circuit
        // below.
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
        // Static SOH takes the parameters; dynamic SOH takes the state only where the influence
        // option ages that quantity, and 100 otherwise. The two 100s sit in separate cells because
        // each pointer is non-const.
        double* sc = aging == kAgingStaticSoh ? &staticSohc : capacityAging ? z(sohc) : &hundred[0];
        double* sr = aging == kAgingStaticSoh ? &staticSohr : resistanceAging ? z(sohr) : &hundred[1];
        double endQ = rp[rEndCapacity], endOhm = rp[rEndOhmic], endCt = rp[rEndChargeTransfer],
               endDiff = rp[rEndDiffusion];
        double *rq = z(ratioQ), *ro = z(ratioRohm), *rc = z(ratioRct), *rd = z(ratioRdiff);
        // The charge-transfer and diffusion ratios only for the branches the cell models; the
        // others stay 100.
        *rc = *rd = 100.0;
        // dSohc and dSohr go through z only for dynamic SOH; static SOH passes the caller's
        // pointers unchanged. rc and rd are passed as null when the cell has no charge transfer or
        // no diffusion, so they keep the 100 set above and their ratio is 1.
        if (!ESSAgingRatios_(aging, o[kAgingInfluence], o[kCapacityWithSoh], o[kResistanceWithSoh], &tau, If, dIf, soc,
                             Iref, &T, sc, sr, &endQ, &endOhm, &endCt, &endDiff, &s[sCapacityRatio], &s[sOhmicRatio],
                             &s[sChargeTransferRatio], &s[sDiffusionRatio], &s[sCapacityRate], &s[sResistanceRate],
                             aging == kAgingDynamicSoh ? z(dSohc) : dSohc, aging == kAgingDynamicSoh ? z(dSohr) : dSohr, rq, ro,
                             ct != kChargeTransferNone ? rc : nullptr, nd > 0 ? rd : nullptr, z(dsohcvar), z(dsohrvar)))
            fail();
        *Qout = *rq / 100.0 * *Qout;
        // The ratios come back in percent: 90 gives 0.9.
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
        // Each reaction uses its own index of the heat, frequency, activation and order runs
        // (positive 0, negative 1, SEI 2, electrolyte 3, self-discharge 4) and returns its heat
        // and a gas rate into rates.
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
        // Venting takes the gas rates in the order SEI, negative, positive, electrolyte, matching
        // its gas-state arguments, hence rates 2, 1, 0, 3.
        if (!ESSVenting_(&molar, &ambient, &gamma, &area, &volume, &internal, &burst, portTemperature, z(gasSei),
                         z(gasNegative), z(gasPositive), z(gasElectrolyte), z(gasVented), &rates[2], &rates[1],
                         &rates[0], &rates[3], z(ventState), &s[o.store(aChokedVent)], z(P), z(M), z(Pvent), z(Tvent),
                         z(Vvent), z(dGasVented), &heatVent))
            fail();
        // fracQtr falls linearly from 1 at alpha = before to the residual at alpha = 1: residual
        // 0.2, before 0.1 and alpha 0.55 give 0.2 + 0.8 · (1 − 0.45/0.9) = 0.6 of the capacity.
        const double residual = rp[rResidualFraction], before = rp[rAdvancementBefore];
        double* frac = z(fracQtr);
        *frac = residual + (1.0 - residual) * (1.0 - (*a - before) / (1.0 - before));
        *Qout = *frac * *Qout;
        checkCapacity(*Qout);
        // Self-discharge sees the capacity after runaway and adds its current to Iref, so the
        // efficiency, OCV, resistances and diffusion below see the sum, while the aging laws above
        // saw Iref without it.
        ESSSelfDischarge_(rp[rFrequency + 4], rp[rActivation + 4], Qout, portTemperature, U, &selfDischarge, &heatEc);
        *Iref += selfDischarge;
    }
    const double q = *Qout > 0.0 ? *Qout : rp[rCapacity];  // the reference-cell capacity the rates divide by

    // Efficiency, OCV, resistances, charge transfer, diffusion.
    double* eff = z(faradeff);
    double minimumCurrent = rp[rMinimumCurrent];
    // s[sBranch] is passed alike to the efficiency, OCV and ohmic tables.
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
    // q is const and ESSOCV_ takes a non-const pointer, so it gets a copy.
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
    // Null runs take separate per-thread buffers 0..3, so R, C, du and ddu never share storage;
    // with nd = 0 they can stay null, since no loop touches them.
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
    // Only an RC charge transfer has a capacitance to scale.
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
    // Aging multiplies each resistance and divides each capacitance by the same factor, so the
    // time constant R·C of each element is kept: a gain of 1.05 turns 2 mΩ and 1000 F into 2.1 mΩ
    // and about 952 F.
    if (aging == kAgingCalendarAndCycle && o[kResistanceAging] == kResistanceAgingGain) {
        scaleOhmic(gain);
        scaleChargeTransfer(gain, 1.0 / gain);
        scaleDiffusion(gain, 1.0 / gain);
    } else if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        scaleOhmic(rOhmRatio);
        scaleChargeTransfer(rCtRatio, 1.0 / rCtRatio);
        scaleDiffusion(rDiffRatio, 1.0 / rDiffRatio);
    }
    // Resizing divides resistances and multiplies capacitances by ratio, again keeping R·C, and
    // multiplies the capacity, runaway heat and self-discharge current by ratio. It comes after
    // aging, so both factors apply.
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

    // The minimum admissible values guard the divisions below: a value under its minimum (or a
    // NaN) is replaced by the minimum. A free evaluation stops on it after the operating limits.
    // A resistance that nothing divides by (Rohm, and Rct of a resistance-only charge transfer,
    // under the time-constant filter) goes on as computed in a locked evaluation: a substitute
    // there would give a wrong voltage drop and heat. Only a NaN takes the stand-in.
    const double rMin = rp[rMinimumResistance], cMin = rp[rMinimumCapacitance];
    const bool dividesByR = o[kFiltering] != kFilterTimeConstant;
    auto asComputed = [&](double value, double standIn) { return std::isnan(value) ? standIn : value; };
    // With rMin 1e-6, an ohmic resistance of 5e-7 becomes 1e-6 when the filter divides by R, but
    // stays 5e-7 under the time-constant filter.
    const double rOhm = dividesByR ? Admissible(*r0, rMin) : asComputed(*r0, rMin);
    double rCt = 0.0;
    // A resistance-only charge transfer that divides takes 0 for a negative or NaN value, since
    // NaN >= 0 is false.
    if (ct == kChargeTransferRC)
        rCt = Admissible(*rct, rMin);
    else if (ct == kChargeTransferResistance)
        rCt = dividesByR ? (*rct >= 0.0 ? *rct : 0.0) : asComputed(*rct, 0.0);
    const double cCt = ct == kChargeTransferRC ? Admissible(*cct, cMin) : 0.0;

    // The terminal voltage: its value at the first evaluation, the voltage drops, the internal
    // current and the rate of U.
    const auto [uct, sumDiff, hyst, uCt2, uOhm, i] =
        TerminalVoltage(o, rp, z, ct, nd, ratio, rOhm, rCt, Iref, ocvOut, ocveqOut, du, U, dU, chargeTransferVoltage,
                        deltaUhyst, deltaUohm, deltaUct2, deltaUdifftotal, deltaUtotal);

    // Heat flows.
    const bool heatFromDrop = o[kHeatFlow] == kHeatFromVoltageDrop;
    const double phiEff = (1.0 - *eff) * *ocveqOut * i;
    // Adding 273.15 to T puts the entropic heat in kelvin terms.
    const double phiT = (T + 273.15) * *dUdTOut * i * *eff;
    const double phiHyst = -hyst * i;
    const double phiOhm = -uOhm * i;
    double phiCt = 0.0;
    // With heat from the voltage drop, a charge transfer counts as −drop · current; otherwise an
    // RC element counts the power in its resistor, u²/R.
    if (ct == kChargeTransferResistance || (ct == kChargeTransferRC && heatFromDrop))
        phiCt = -uCt2 * i;
    else if (ct == kChargeTransferRC)
        phiCt = uCt2 * uCt2 / rCt;
    double phiDiff = 0.0;
    if (heatFromDrop) {
        phiDiff = -sumDiff * i;
    } else {
        // Diffusion heat by element power sums du²/R, with each R at least rMin.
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

    // Derivatives (that of U came with the terminal voltage). The soc rate is that of the
    // reference cell (i / ratio over q).
    *dsoc = i * (100.0 / 3600.0) * *eff / (q * ratio);
    // An RC element follows C du/dt = −i − u/R, with R and C at least their minimums: i = 1 A, u =
    // 0 and C = 1000 F give −0.001 V/s.
    if (ct == kChargeTransferRC) *z(dChargeTransferVoltage) = (-i - uct / rCt) / cCt;
    // Each diffusion element follows the same RC law.
    for (int j = 0; j < nd; ++j) ddu[j] = (-i - du[j] / Admissible(R[j], rMin)) / Admissible(C[j], cMin);

    // Operating limits.
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        // With limits on the reference cell, the current compared is current / ratio.
        double limitCurrent = o[kLimitScope] == kLimitsOnReferenceCell ? *current / ratio : *current;
        double lowSoc = rp[rLowSoc], highSoc = rp[rHighSoc], lowT = rp[rLowTemperature], highT = rp[rHighTemperature];
        int* f = &s[o.store(aLimitFlags)];
        const int result = ESSOperatingLimits_(soc, portTemperature, &limitCurrent, U, &lowSoc, &highSoc, &lowT, &highT,
                                               &s[o.store(aLowCurrent)], &s[o.store(aHighCurrent)],
                                               &s[o.store(aLowVoltage)], &s[o.store(aHighVoltage)], &f[0], &f[1], &f[2],
                                               &f[3], &f[4], &f[5], &f[6], &f[7], z(imin), z(imax), z(umin), z(umax));
        // Result 0 stops the run. Result 2 gets the instance and time added to the library's
        // message, and it stops the simulation only with kRangeWarnAndStop. Any other result goes
        // on.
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

    // Minimum admissible values. A free evaluation stops; a locked one reports and has gone on
    // with the minimum in place of a smaller or NaN value.
    auto below = [&](double value, double minimum, const char* message, int index = -1) {
        // A NaN fails the comparison and counts as below.
        if (value >= minimum) return;
        // Every value below its minimum flags a discontinuity; with GetDisconMode() not 0 the
        // check ends there, otherwise it prints and stops.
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
        // The element index in the message counts from 0.
        below(R[j], rMin, "diffusion resistance %d is less than minimum admissible resistance.\n", j);
        below(C[j], cMin, "diffusion capacitance %d is less than minimum admissible capacitance.\n", j);
    }

    // Powers.
    const bool power = ispowercalc() != 0;
    if (energy1 || energy3 || power) {
        // pR leaves out the entropic and runaway heat; pC is the port power minus all heat.
        const double pR = *dh - phiT - phiTr;
        const double pC = *current * *U - *dh;
        if (power) {
            if (powerRSelec) *powerRSelec = pR;
            if (powerCelec) *powerCelec = pC;
        }
        // A present energy1 enables both dEnergy1 and dEnergy2; a present energy3 enables both
        // absolute-valued rates, dEnergy3 and dEnergy4.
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
