// ESCSDCDCI06: an ideal DC/DC converter driven by an output-current set-point, with losses from a
// constant efficiency (definition 1) or a table or expression of the operating point (definition
// 2), fading out below the minimum input voltage UinMin instead of dividing by a vanishing
// voltage. Its calculation comes in pieces, one per variable, in the order Uout, Uin, Iout, Ku,
// dh4, Iin, then the activity bookkeeping.
//
// Integer stores: 0 the active switch (1 while |Uin| > UinMin), 1 the losses object, 2 the
// negative-losses warning given, 3 the activity handle. The pieces keep the exact forms of the
// model's calls (operand order included), so a value never depends on which caller asked.
#include <cmath>
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "core/activity.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "submodels/common/contract.h"
#include "submodels/submodels.h"

namespace {

constexpr const char* kType = "ESCSDCDCI06";

enum { kSwitch = 0, kLosses = 1, kWarned = 2, kActivity = 3 };

inline double Eff(const double* realPar) { return realPar[0]; }
inline double UinMin(const double* realPar) { return realPar[1]; }

// The active branch divides by Uin. Held at a locked evaluation it may meet Uin = 0 (or a Uin so
// small that the quotient overflows): the fade-out form, finite there, takes its place; the
// held branch is reported by the Uin piece all the same.
inline bool QuotientUsable(double quotient, double numerator)
{
    return std::isfinite(quotient) || !std::isfinite(numerator);
}

inline double FadeOutKu(double Uin, double Uout, double uinMin) { return (Uout * Uin) / uinMin / uinMin; }

inline double FadeOutIinTable(double Uin, double Uout, double Iout, double dh4, double uinMin)
{
    return ((Uout * Iout + dh4) / uinMin) * std::copysign(1.0, Uin);
}

}  // namespace

extern "C" {

void escsdcdci06in_(int* n, double* realPar, int* intPar, char** textPar, int* intStore, void*)
{
    zyr::submodels::Checks checks(kType, *n);
    const double eff = Eff(realPar);
    if (intPar[0] == 1 && !(eff > 0.0 && eff <= 1.0)) checks.Fatal("\nefficiency eff must be in the range ]0,1].\n");
    if (!(UinMin(realPar) > 0.0)) checks.Fatal("\nminimum input voltage UinMin must be strictly positive.\n");
    checks.Range("losses definition", intPar[0], 1, 2);
    checks.Range("interpolation type", intPar[1], 1, 2);
    checks.Range("linear data out of range mode", intPar[2], 1, 2);
    checks.Range("discontinuity handling", intPar[3], 1, 2);
    checks.Range("cubic data out of range mode", intPar[4], 1, 2);
    checks.Finish();

    if (intPar[0] == 2) {
        // The services may edit the names and units in place (blanks are dropped): local copies.
        char names[5][5] = {"Uout", "Iout", "Uin", "Ku", "Temp"};
        char units[6][5] = {"W", "V", "A", "V", "null", "degC"};
        int dimension = -1, count = 5;
        int code = intPar[1] + 1;
        int discontinuity = intPar[3] - 1;
        int linear[10], cubic[10];
        double bounds[10];
        for (int i = 0; i < 10; ++i) {
            linear[i] = code == 3 ? 1 : intPar[2];
            cubic[i] = intPar[4];
            bounds[i] = 0.0;
        }
        char* tokens[5];
        char* unitList[6];
        for (int i = 0; i < 5; ++i) tokens[i] = names[i];
        for (int i = 0; i < 6; ++i) unitList[i] = units[i];
        intStore[kLosses] =
            strinitu(textPar[0], &dimension, tokens, &count, &code, linear, cubic, bounds, &discontinuity, unitList);
        if (intStore[kLosses] == -1) {
            FPrintMessage(stderr, "\nError in %s instance %d strinitu initialization of losses table or expression.\n",
                          kType, *n);
            zyr::submodels::TerminateRun(1);
        }
    }
    intStore[kSwitch] = 0;
    intStore[kWarned] = 0;
}

double escsdcdci06uout_(int*, double* v5, double* v6, double*, int*, char**, int*, int*) { return *v5 - *v6; }

double escsdcdci06uin_(int*, double* v2, double* v3, double* realPar, int*, char**, int* intStore, int* flag)
{
    const double Uin = *v3 - *v2;
    const double d = std::fabs(Uin);
    const double uinMin = UinMin(realPar);
    if (*flag == 0) {
        intStore[kSwitch] = uinMin < d ? 1 : 0;
    } else {
        zyr::submodels::ReportBranch(intStore[kSwitch] != 0 ? uinMin >= d : uinMin < d);
    }
    return Uin;
}

double escsdcdci06iout_(int*, double* command, double* Uin, double* realPar, int*, char**, int* intStore, int*)
{
    if (intStore[kSwitch] != 0) return *command;
    const double uinMin = UinMin(realPar);
    return *Uin * (*command * *Uin) / uinMin / uinMin;
}

double escsdcdci06ku_(int*, double* Uin, double* Uout, double* realPar, int*, char**, int* intStore, int*)
{
    if (intStore[kSwitch] != 0) {
        const double ku = *Uout / *Uin;
        if (QuotientUsable(ku, *Uout)) return ku;
    }
    return FadeOutKu(*Uin, *Uout, UinMin(realPar));
}

double escsdcdci06dh4_(int* n, double* temperature, double* Uin, double* Uout, double* Iout, double* Ku,
                       double* realPar, int* intPar, char**, int* intStore, int* flag)
{
    if (intPar[0] == 1) {
        const double eff = Eff(realPar);
        const double P = *Uout * *Iout;
        if (P > 0.0) return (1.0 / eff - 1.0) * P;
        return (-*Uout * *Iout) * (1.0 - eff);
    }
    double point[5] = {*Uout, *Iout, *Uin, *Ku, *temperature};
    double losses = 0.0;
    if (!streval(&intStore[kLosses], point, &losses)) {
        FPrintMessage(stderr, "\nError in %s instance %d streval evaluation of losses.\n", kType, *n);
        zyr::submodels::TerminateRun(1);
    }
    if (losses < 0.0 && intStore[kWarned] == 0) {
        escsflagdiscon_();
        if (*flag == 0) {
            zyr::submodels::WarningAtTime(kType, *n, GetEvalTime());
            FPrintMessage(stderr, "\nLosses are negatives.\n");
            FPrintMessage(stderr, "\nPlease check the losses table or expression.\n");
            zyr::submodels::OnceOnlyLine();
            intStore[kWarned] = 1;
        }
    }
    return losses;
}

double escsdcdci06iin_(int*, double* command, double* dh4, double* Uin, double* Uout, double* Iout, double* Ku,
                       double* realPar, int* intPar, char**, int* intStore, int*)
{
    const double eff = Eff(realPar);
    const bool active = intStore[kSwitch] != 0;
    if (intPar[0] == 1) {
        const double P = *Uout * *Iout;
        if (active) {
            if (P > 0.0) return (((1.0 - eff) * *Iout) / eff + *Iout) * *Ku;
            return ((-(1.0 - eff)) * *Iout + *Iout) * *Ku;
        }
        if (P > 0.0) return (*command / eff) * *Ku;
        return (eff * *command) * *Ku;
    }
    if (active) {
        const double numerator = *Uout * *Iout + *dh4;
        const double iin = numerator / *Uin;
        if (QuotientUsable(iin, numerator)) return iin;
    }
    return FadeOutIinTable(*Uin, *Uout, *Iout, *dh4, UinMin(realPar));
}

void escsdcdci06activity_(int* n, double*, double*, double*, double* dh4, double*, double*, double*, double*, double*,
                          double*, double*, double* actRSlosses, double* powerRSlosses, double* optional,
                          double* optionalLosses, double*, int*, char**, int* intStore, int*)
{
    const int activity = isactivitycalc();
    const int power = ispowercalc();
    if (!activity && !optional && !power) return;
    double losses = *dh4;
    if (power) *powerRSlosses = losses;
    if (optional && optionalLosses) *optionalLosses = losses;
    if (activity) setactivity(&intStore[kActivity], actRSlosses, &losses, kType, n, "electrical", "RS");
}

}  // extern "C"
