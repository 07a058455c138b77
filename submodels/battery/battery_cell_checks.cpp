// The parameter checks of the battery cell's initialiser: every fault of the parameters and of
// the initial thermal-runaway states is reported before the initialiser stops.
#include <initializer_list>

#include "core/messages.h"
#include "submodels/battery/battery_cell.h"
#include "submodels/battery/battery_cell_impl.h"
#include "submodels/common/contract.h"

namespace zyr::submodels::battery {

// The parameter checks of the initialiser, in the order their messages appear: the runaway
// extrapolation temperature, the capacity, the transition, hysteresis and entropic parameters,
// the aging parameters of the chosen aging option, the thermal-runaway parameters and initial
// states, resizing, voltage filtering, the operating limits, the minimum resistance and
// capacitance, and last the range of every option.
void CheckParameters(Checks& c, const double* rp, const Options& o, const double* states[11])
{
    // runaway is read once because it gates both the extrapolation temperature here and the whole
    // thermal-runaway block further down.
    const bool runaway = o.runaway();
    if (runaway && rp[rMaximumTemperature] < kAbsoluteZero)
        c.Fatal("maximum temperature for extrapolation must be higher than -273.15 degC\n");
    // Checks are written as !(x > 0.0) throughout, so a NaN parameter fails just as zero or a
    // negative value does.
    if (!(rp[rCapacity] > 0.0)) c.Fatal("cell capacity must be strictly positive\n");
    // branches is false only when hysteresis is none, efficiency is unity and ohmic is single. Any
    // one charge/discharge distinction makes the smooth transition need a positive minimum
    // current. For example, hysteresis on with a minimum current of 0 is fatal, while all three
    // off lets 0 pass.
    const bool branches = !(o[kHysteresis] == kHysteresisNone && o[kEfficiency] == kEfficiencyUnity && o[kOhmic] == kOhmicSingle);
    if (o[kTransition] == kTransitionSmooth && branches && !(rp[rMinimumCurrent] > 0.0))
        c.Fatal("minimum current for full charge/discharge transition must be strictly positive\n");
    // The width is required only when hysteresis distinguishes charge from discharge; other
    // hysteresis choices leave it unchecked.
    if (o[kHysteresis] == kHysteresisChargeDischarge && !(rp[rHysteresisWidth] > 0.0))
        c.Fatal(
            "state of charge variation for full charge/discharge open circuit voltage transition (hysteresis width) "
            "must be strictly positive\n");
    // The reference temperature is checked only with the table option of entropic modeling.
    if (o[kEntropic] == kEntropicTable && rp[rReferenceTemperature] < kAbsoluteZero)
        c.Fatal("reference temperature for open circuit voltage must be higher than -273.15 degC\n");
    const int aging = o[kAging];
    // The time constant is required only when filtering is on and aging is dynamic SOH or
    // calendar-and-cycle; other aging options skip it.
    if (o[kCurrentFiltering] == kAgingCurrentFiltered && (aging == kAgingDynamicSoh || aging == kAgingCalendarAndCycle) && !(rp[rCurrentTau] > 0.0))
        c.Fatal("current filtering time constant must be strictly positive\n");
    // Both flags hold when the influence option is "both", so that choice runs the capacity and
    // the resistance checks alike.
    const bool capacityAging = o[kAgingInfluence] == kAgingOfCapacity || o[kAgingInfluence] == kAgingOfBoth;
    const bool resistanceAging = o[kAgingInfluence] == kAgingOfResistances || o[kAgingInfluence] == kAgingOfBoth;
    // The negated range keeps NaN outside: 0 and 100 pass, while 100.5 and NaN fail.
    auto outside100 = [](double v) { return !(v >= 0.0 && v <= 100.0); };
    // A static SOH value is checked only for the quantity the chosen influence ages.
    if (aging == kAgingStaticSoh) {
        if (capacityAging && outside100(rp[rStaticSohc]))
            c.Fatal("static capacity state of health must be in range [0, 100]\n");
        if (resistanceAging && outside100(rp[rStaticSohr]))
            c.Fatal("static resistance state of health must be in range [0, 100]\n");
    }
    // End-of-life ratios are checked for both SOH options, and only when the matching law is
    // linear.
    if (aging == kAgingStaticSoh || aging == kAgingDynamicSoh) {
        if (o[kCapacityWithSoh] == kCapacitySohLinear && capacityAging && outside100(rp[rEndCapacity]))
            c.Fatal("end of life capacity ratio must be in range [0, 100]\n");
        if (o[kResistanceWithSoh] == kResistanceSohLinear && resistanceAging) {
            // A ratio of 0 or less is fatal; a ratio in (0, 100] only warns. For example, 80 warns
            // and 150 passes silently.
            auto ratio = [&](double v, const char* name) {
                if (!(v > 0.0))
                    c.Fatal("end of life %s resistance ratio must be strictly positive\n", name);
                else if (v <= 100.0)
                    c.Warn("end of life %s resistance ratio should be greater than 100\n", name);
            };
            ratio(rp[rEndOhmic], "ohmic");
            // Each ratio is checked only when its branch exists: charge transfer when it is not
            // none, diffusion when diffusion is modelled.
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
        // The four resistance law parameters are required only with the gain option of resistance
        // aging.
        if (o[kResistanceAging] == kResistanceAgingGain) {
            positive(rCalendarCoefficient, "resistance calendar aging coefficient");
            positive(rCalendarExponent, "resistance calendar aging exponent");
            positive(rCycleCoefficient, "resistance cycle aging coefficient");
            positive(rCycleExponentR, "resistance cycle aging exponent");
        }
        // The laws raise the effective loss, never below this minimum, to negative powers:
        // required with every aging law, not only with the side reaction.
        positive(rMinimumLoss, "minimum capacity loss for aging calculation");
        // This combination is fatal even when every parameter above passed.
        if (o[kResistanceAging] == kResistanceAgingGain && o[kSideReaction] == kSideReactionOn)
            c.Fatal("resistance aging modeling and cycle aging side reaction can't be activated simultaneously\n");
    }
    if (runaway) {
        // Notes: printed, severity unchanged. The parameters that divide are fatal.
        auto note = [](const char* text) { FPrintMessage(stderr, "%s", text); };
        static const char* const kReactions[] = {"positive decomposition", "negative decomposition",
                                                 "SEI stabilization", "electrolyte decomposition", "self-discharge"};
        // Frequency factors are checked for reactions 0, 2, 3 and 4 of kReactions, activation
        // energies for all five, and reaction orders for the first four. These messages print
        // directly and are neither fatal nor warnings.
        for (int r : {0, 2, 3, 4})
            if (rp[rFrequency + r] < 0.0)
                FPrintMessage(stderr, "%s - frequency factor must be positive.\n", kReactions[r]);
        for (int r = 0; r < 5; ++r)
            if (rp[rActivation + r] < 0.0)
                FPrintMessage(stderr, "%s - activation energy must be positive.\n", kReactions[r]);
        for (int r = 0; r < 4; ++r)
            if (rp[rOrder + r] < 0.0) FPrintMessage(stderr, "%s - reaction order must be positive.\n", kReactions[r]);
        // A negative mass only prints a note; a mass of zero passes without one.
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
        // Headspace volume is fatal when not strictly positive, while vent area with the same test
        // below only prints a note.
        if (!(rp[rHeadspace] > 0.0)) c.Fatal("cell headspace volume must be strictly positive.\n");
        if (!(rp[rVentArea] > 0.0)) note("vent area must be strictly positive.\n");
        if (!(rp[rMolarMass] > 0.0)) c.Fatal("formed gas molar mass must be strictly positive.\n");
        // The nozzle relations divide by gamma - 1.
        if (!(rp[rGamma] > 1.0)) c.Fatal("formed gas heat capacity ratio must be greater than 1.\n");
        if (!(rp[rResidualFraction] > 0.0))
            note("residual capacity fraction after positive decomposition must be strictly positive.\n");
        // fracQtr divides by 1 - the advancement before runaway.
        const double before = rp[rAdvancementBefore];
        // A value of 1.0 or NaN is fatal and 0.0 or less prints a note, so 0.5 passes. The fatal
        // text names ]0, 1[ and the note names ]0, 1].
        if (!(before < 1.0))
            c.Fatal(
                "positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1[.\n");
        else if (before <= 0.0)
            note("positive electrode decomposition reaction advancement before thermal runaway must be in ]0, 1].\n");
        // The initial states, when the caller passed them.
        auto initial = [&](int i, bool bad, const char* text) {
            // A null state is skipped whatever its test gives, so a caller that passes no runaway
            // states gets no notes for them.
            if (states[i] && bad) note(text);
        };
        // v yields 0.0 for a null pointer so the tests can be evaluated without dereferencing. For
        // example, a null states[0] gives v(0) = 0, which would fail ]0, 1], but initial ignores
        // it.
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
        // Any vent state other than exactly 0.0 or 1.0, such as 0.5, prints the note.
        initial(10, v(10) != 0.0 && v(10) != 1.0, "vent state must be 0 or 1.\n");
    }
    // The resized capacity is checked only when resizing is on; otherwise its value is ignored.
    if (o[kResizing] == kResizingOn && !(rp[rResizedCapacity] > 0.0))
        c.Fatal("resized cell capacity must be strictly positive\n");
    // Only the constant of the chosen filtering method is checked: a time constant or a
    // capacitance.
    if (o[kFiltering] == kFilterTimeConstant && !(rp[rVoltageTau] > 0.0))
        c.Fatal("voltage filtering time constant must be strictly positive\n");
    if (o[kFiltering] == kFilterCapacitance && !(rp[rFilterCapacitance] > 0.0))
        c.Fatal("filtering capacitance must be strictly positive\n");
    // The temperature and SOC limits are validated only with a warn choice of range checking; with
    // any other choice, limits in any order pass.
    if (o[kCheckRange] == kRangeWarn || o[kCheckRange] == kRangeWarnAndStop) {
        if (rp[rLowTemperature] < kAbsoluteZero) c.Fatal("low temperature limit must be higher than -273.15 degC\n");
        // The comparison is strict, so equal low and high limits are fatal.
        if (!(rp[rHighTemperature] > rp[rLowTemperature]))
            c.Fatal("high temperature limit must be higher than low temperature limit\n");
        if (!(rp[rHighSoc] > rp[rLowSoc]))
            c.Fatal("high state of charge limit must be higher than low state of charge limit\n");
    }
    // The minimum resistance is required with every option set.
    if (!(rp[rMinimumResistance] > 0.0)) c.Fatal("minimum admissible resistance must be strictly positive\n");
    // The minimum capacitance is needed only when an RC element exists: a diffusion chain or the
    // RC charge-transfer branch.
    if ((o.diffusion() || o[kChargeTransfer] == kChargeTransferRC) && !(rp[rMinimumCapacitance] > 0.0))
        c.Fatal("minimum admissible capacitance must be strictly positive\n");
    // Each entry pairs an option's message title with its highest admissible value; the lowest is
    // 1 for every option.
    struct Range {
        const char* title;
        int high;
    };
    // Entries follow integer parameter order, so index 7 is the diffusion count, bounded by
    // kCellMaxDiffusionCount rather than a small choice count.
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
    // The bound is kCellIntParameters, 27, matching the 27 entries. Every option outside 1..high
    // is reported by c.Range without stopping the loop.
    for (int i = 0; i < zyr::submodels::battery::kCellIntParameters; ++i)
        c.Range(kRanges[i].title, o.p[i], 1, kRanges[i].high);
    // 49 + 2 n falls below 2 only for n of -24 or less. The sum is formed in long so that 2 n
    // cannot overflow int, and the message is only printed.
    if (49 + 2 * static_cast<long>(o.n()) < 2) FPrintMessage(stderr, "Size of integer store array must be positive.\n");
}

}  // namespace zyr::submodels::battery
