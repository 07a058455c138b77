// Operating limits of the battery cell (soc, temperature, current, voltage; each excursion
// reported once) and a few small helpers of the storage library.
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;

namespace {

const char* const kTokens[] = {"soc", "Temp"};
const char* const kAmpere[] = {"A", "%", "degC"};
const char* const kVolt[] = {"V", "%", "degC"};

}  // namespace

extern "C" {

// Creates the four limit objects in the order high current, low current, high voltage, low
// voltage, each a function of soc and Temp. Returns 1 when all four are created. At the first
// failure it prints that limit's message and returns 0; handles created before it are already
// written and later ones are left untouched.
int ESSInitOperatingLimits_(char* highCurrent, char* lowCurrent, char* highVoltage, char* lowVoltage, int interpolation,
                            int linearMode, int discontinuity, int cubicMode, int* highCurrentHandle,
                            int* lowCurrentHandle, int* highVoltageHandle, int* lowVoltageHandle)
{
    // One mode array, with linearMode repeated four times, is shared by all four limits.
    const int linear[4] = {linearMode, linearMode, linearMode, linearMode};
    // Bundles each input text with its units, its output handle and its message, so one loop
    // performs all four creations.
    struct Limit {
        char* text;
        const char* const* units;
        int* handle;
        const char* failure;
    } limits[] = {
        {highCurrent, kAmpere, highCurrentHandle,
         "\nError in strinitu initialization of high current limit filename or expression.\n"},
        {lowCurrent, kAmpere, lowCurrentHandle,
         "\nError in strinitu initialization of low current limit filename or expression.\n"},
        {highVoltage, kVolt, highVoltageHandle,
         "\nError in strinitu initialization of high voltage limit filename or expression.\n"},
        {lowVoltage, kVolt, lowVoltageHandle,
         "\nError in strinitu initialization of low voltage limit filename or expression.\n"},
    };
    for (const Limit& l : limits) {
        *l.handle = CreateCellFunction(l.text, 2, kTokens, l.units, interpolation, linear, cubicMode, discontinuity);
        // A negative handle is the failure signal.
        if (*l.handle < 0) {
            FPrintMessage(stderr, "%s", l.failure);
            return 0;
        }
    }
    return 1;
}

// Evaluates the four current and voltage limits at (soc, Temp) and then tests eight excursions
// against their flags. Returns 0 when an evaluation fails, 2 when a new excursion is reported, and
// 1 otherwise.
int ESSOperatingLimits_(double* soc, double* temperature, double* current, double* voltage, double* lowSoc,
                        double* highSoc, double* lowTemperature, double* highTemperature, int* lowCurrentHandle,
                        int* highCurrentHandle, int* lowVoltageHandle, int* highVoltageHandle, int* lowSocFlag,
                        int* highSocFlag, int* lowTemperatureFlag, int* highTemperatureFlag, int* lowCurrentFlag,
                        int* highCurrentFlag, int* lowVoltageFlag, int* highVoltageFlag, double* imin, double* imax,
                        double* umin, double* umax)
{
    // The point order (soc, Temp) matches kTokens, the order used when the limit objects were
    // created.
    double point[2] = {*soc, *temperature};
    struct Bound {
        int* handle;
        double* value;
        const char* failure;
    } bounds[] = {
        {lowCurrentHandle, imin, "\nError in evaluation of low current limit filename or expression.\n"},
        {highCurrentHandle, imax, "\nError in evaluation of high current limit filename or expression.\n"},
        {lowVoltageHandle, umin, "\nError in evaluation of low voltage limit filename or expression.\n"},
        {highVoltageHandle, umax, "\nError in evaluation of high voltage limit filename or expression.\n"},
    };
    // Each evaluation writes straight into imin, imax, umin or umax, so the current and voltage
    // tests below use these fresh limits. A failure returns before any flag is read or changed.
    for (const Bound& b : bounds)
        if (!streval(b.handle, point, b.value)) {
            FPrintMessage(stderr, "%s", b.failure);
            return 0;
        }
    // The comparisons are strict, so a value equal to its limit is not an excursion. The order is
    // low then high for soc, temperature, current and voltage, matching flags and kMessages index
    // for index.
    const bool conditions[8] = {*soc<*lowSoc, *soc> * highSoc,
                                *temperature<*lowTemperature, *temperature> * highTemperature,
                                *current<*imin, *current> * imax, *voltage<*umin, *voltage> * umax};
    int* flags[8] = {lowSocFlag,     highSocFlag,     lowTemperatureFlag, highTemperatureFlag,
                     lowCurrentFlag, highCurrentFlag, lowVoltageFlag,     highVoltageFlag};
    static const char* const kMessages[8] = {
        "\nlow state of charge limit was exceeded\n", "\nhigh state of charge limit was exceeded\n",
        "\nlow temperature limit was exceeded\n",     "\nhigh temperature limit was exceeded\n",
        "\nlow current limit was exceeded\n",         "\nhigh current limit was exceeded\n",
        "\nlow voltage limit was exceeded\n",         "\nhigh voltage limit was exceeded\n"};
    int result = 1;
    // Messages and flag updates happen only when GetDisconMode() returns 0; otherwise the flags
    // stay frozen. A message needs the condition true while its flag is still 0. Example: soc
    // drops below lowSoc, so it is reported and the flag becomes 1. It stays below on the next
    // call, so there is no message. It returns inside, so the flag goes back to 0, and a later
    // drop is reported again.
    if (GetDisconMode() == 0) {
        for (int i = 0; i < 8; ++i)
            if (conditions[i] && *flags[i] == 0) {
                // The separator is printed once per call, before the first new message only.
                if (result == 1) FPrintMessage(stderr, "\n-----------------------\n");
                FPrintMessage(stderr, "%s", kMessages[i]);
                result = 2;
            }
        // Flags are stored only after reporting, so the test above compares against the previous
        // call's state.
        for (int i = 0; i < 8; ++i) *flags[i] = conditions[i] ? 1 : 0;
    }
    // Right after the update in mode 0 no flag can differ. In any other mode, a condition that has
    // changed against the frozen flags calls ESSFlagDiscon_ once, and break stops the search.
    for (int i = 0; i < 8; ++i)
        if ((conditions[i] ? 1 : 0) != *flags[i]) {
            ESSFlagDiscon_();
            break;
        }
    return result;
}

// soc is charge as a percentage of capacity: charge 20 with capacity 40 gives 50. dod comes from
// x, not from soc: x = 30 gives 70, which is also the return value.
double ESSSocDod_(double* capacity, double* charge, double* x, double* soc, double* dod)
{
    *soc = *charge * 100.0 / *capacity;
    *dod = 100.0 - *x;
    return *dod;
}

// soc grows with the square of the voltage ratio: 3 V against a 4 V maximum gives 0.75² × 100 =
// 56.25. On a zero maximum the function prints a message, returns 0 and leaves soc unwritten.
int ESSSocFromVoltage_(double* voltage, double* maximumVoltage, double* soc)
{
    if (*maximumVoltage == 0.0) {
        FPrintMessage(stderr, "\nError Umax=0 encountered in SoC calcultaion.\n");
        return 0;
    }
    const double ratio = *voltage / *maximumVoltage;
    *soc = 100.0 * ratio * ratio;
    return 1;
}

// Solves a·x + b = c: a = 2, b = 1, c = 7 gives x = 3. A zero a returns 0 with no message and
// leaves x unwritten.
int ESSSolveLinear_(double* a, double* b, double* c, double* x)
{
    if (*a == 0.0) return 0;
    *x = (*c - *b) / *a;
    return 1;
}

// Creates the maximum-power object of soc, Temp and tpulse by calling strinitu directly. It passes
// interpolation shifted by +1 and discontinuity by −1, and returns 0 with a message on a negative
// handle.
int ESSInitMaxPower_(char* text, int interpolation, int discontinuity, int* handle)
{
    // These are writable copies because strinitu takes char**. The units list the result first and
    // then the three inputs in token order.
    char nameText[3][8] = {"soc", "Temp", "tpulse"}, unitText[4][8] = {"W", "null", "degC", "s"};
    char* names[3] = {nameText[0], nameText[1], nameText[2]};
    char* units[4] = {unitText[0], unitText[1], unitText[2], unitText[3]};
    int dimension = 3, count = 3, code = interpolation + 1, flag = discontinuity - 1;
    // The linear and cubic modes are fixed at 2 and 1 for all six entries, whatever the caller's
    // settings; the boundaries are all zero.
    int linear[6] = {2, 2, 2, 2, 2, 2}, cubic[6] = {1, 1, 1, 1, 1, 1};
    double boundaries[6] = {};
    *handle = strinitu(text, &dimension, names, &count, &code, linear, cubic, boundaries, &flag, units);
    if (*handle < 0) {
        FPrintMessage(stderr, "\nError in strinitu initialisation of datafile or expression maximum power.\n");
        return 0;
    }
    return 1;
}

int ESSMaxPower_(double* soc, double* temperature, double* pulseTime, int* handle, double* power)
{
    // The point order matches the token order set in ESSInitMaxPower_.
    double point[3] = {*soc, *temperature, *pulseTime};
    if (streval(handle, point, power)) return 1;
    FPrintMessage(stderr, "\nError in streval.\n");
    return 0;
}

}  // extern "C"
