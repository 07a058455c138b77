// Diffusion branch of the battery cell: n RC cells in series, from one table or expression per
// cell or from a Warburg impedance turned into a ladder of RC cells whose time constants are
// spread geometrically between the lowest and the highest pulsation.
#include <cmath>
#include <cstdio>

#include "numerics/strfun/string_functions.h"
#include "core/messages.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;
using zyr::submodels::storage::RangeRule;

namespace {

const char* const kTokens[] = {"soc", "Temp", "I"};
const char* const kOhm[] = {"Ohm", "%", "degC", "A"};
const char* const kFarad[] = {"F", "%", "degC", "A"};
const char* const kPulsation[] = {"rad/s", "%", "degC", "A"};
const char* const kSecond[] = {"s", "%", "degC", "A"};

struct Options {
    int interpolation, linearMode, discontinuity, cubicMode;
};

bool Create(char* text, const char* const* units, const Options& o, int* handle, const char* failure)
{
    const int linear[6] = {o.linearMode, o.linearMode, o.linearMode, o.linearMode, o.linearMode, o.linearMode};
    *handle = CreateCellFunction(text, 3, kTokens, units, o.interpolation, linear, o.cubicMode, o.discontinuity);
    if (*handle >= 0) return true;
    FPrintMessage(stderr, "%s", failure);
    return false;
}

// A message that may name one index (index >= 0: the format holds one %d); formatted only when
// it is printed, so that an evaluation that passes its tests formats nothing.
void PrintIndexed(const char* format, int index)
{
    if (index < 0)
        FPrintMessage(stderr, "%s", format);
    else
        FPrintMessage(stderr, format, index);
}

bool RangeRuleIndexed(bool inside, const char* format, int index)
{
    if (inside) return true;
    char message[160];
    if (index < 0)
        snprintf(message, sizeof message, "%s", format);
    else
        snprintf(message, sizeof message, format, index);
    return RangeRule(false, message);
}

// Evaluates a function at (soc, Temp, I) and applies the range rule (strictly positive and
// finite); false when the routine must fail.
bool Positive(int* handle, double* point, double* value, const char* failure, const char* range, int index = -1)
{
    if (!streval(handle, point, value)) {
        PrintIndexed(failure, index);
        return false;
    }
    return RangeRuleIndexed(*value > 0.0 && std::isfinite(*value), range, index);
}

}  // namespace

extern "C" {

int ESSInitDiffusion3_(int modeling, int n, char* ssrText, char* timeText, char* imaginaryText, char* lowText,
                       char* highText, char** resistanceTexts, char** capacitanceTexts, int interpolation,
                       int linearMode, int discontinuity, int cubicMode, int* ssrHandle, int* timeHandle,
                       int* imaginaryHandle, int* lowHandle, int* highHandle, int* resistanceHandles,
                       int* capacitanceHandles)
{
    const Options o{interpolation, linearMode, discontinuity, cubicMode};
    switch (modeling) {
    case 1: FPrintMessage(stderr, "\nUseless call to ESSInitDiffusion3_.\n"); return 1;
    case 4:
        if (!Create(ssrText, kOhm, o, ssrHandle,
                    "\nError in strinitu initialization of diffusion steady-state resistance filename or "
                    "expression.\n"))
            return 0;
        return Create(timeText, kSecond, o, timeHandle,
                      "\nError in strinitu initialization of diffusion time coefficient filename or expression.\n")
                   ? 1
                   : 0;
    case 3:
        if (!Create(imaginaryText, kOhm, o, imaginaryHandle,
                    "\nError in strinitu initialization of diffusion impedance imaginary part at Warburg lowest "
                    "pulsation filename or expression.\n"))
            return 0;
        if (!Create(lowText, kPulsation, o, lowHandle,
                    "\nError in strinitu initialization of ddiffusion Warburg lowest pulsation filename or "
                    "expression.\n"))
            return 0;
        return Create(highText, kPulsation, o, highHandle,
                      "\nError in strinitu initialization of diffusion Warburg highest pulsation filename or "
                      "expression.\n")
                   ? 1
                   : 0;
    default:
        for (int j = 0; j < n; ++j) {
            char failure[160];
            snprintf(failure, sizeof failure,
                     "\nError in strinitu initialization of diffusion resistance %d filename or expression.\n", j);
            if (!Create(resistanceTexts[j], kOhm, o, &resistanceHandles[j], failure)) return 0;
            snprintf(failure, sizeof failure,
                     "\nError in strinitu initialization of diffusion capacitance %d filename or expression.\n", j);
            if (!Create(capacitanceTexts[j], kFarad, o, &capacitanceHandles[j], failure)) return 0;
        }
        return 1;
    }
}

int ESSDiffusion3_(int modeling, int n, double* soc, double* temperature, double* current, int* ssrHandle,
                   int* timeHandle, int* imaginaryHandle, int* lowHandle, int* highHandle, int* resistanceHandles,
                   int* capacitanceHandles, double* dssr, double* dtc, double* rwlp, double* wlp, double* whp,
                   double* Rdiff, double* Cdiff)
{
    double point[3] = {*soc, *temperature, *current};
    // The chain's values: finite and strictly positive, else the range rule.
    auto checkChain = [&] {
        for (int j = 0; j < n; ++j) {
            if (!RangeRuleIndexed(Rdiff[j] > 0.0 && std::isfinite(Rdiff[j]),
                                  "\ndiffusion resistance %d must be strictly positive.\n", j))
                return 0;
            if (!RangeRuleIndexed(Cdiff[j] > 0.0 && std::isfinite(Cdiff[j]),
                                  "\ndiffusion capacitance %d must be strictly positive.\n", j))
                return 0;
        }
        return 1;
    };
    switch (modeling) {
    case 1: FPrintMessage(stderr, "\nUseless call to ESSDiffusion3_.\n"); return 1;
    case 4:
        if (!Positive(ssrHandle, point, dssr,
                      "\nError in evaluation of diffusion steady-state resistance filename or expression.\n",
                      "\ndiffusion steady-state resistance must be strictly positive.\n"))
            return 0;
        if (!Positive(timeHandle, point, dtc,
                      "\nError in evaluation of diffusion time coefficient filename or expression.\n",
                      "\ndiffusion time coefficient must be strictly positive.\n"))
            return 0;
        ESSWarburgFromTimeConstant_(dssr, dtc, wlp, rwlp, whp);
        if (!ESSWarburgLadder_(n, wlp, rwlp, whp, Rdiff, Cdiff)) return 0;
        return checkChain();
    case 3:
        *dssr = 0.0;
        *dtc = 0.0;
        if (!Positive(imaginaryHandle, point, rwlp,
                      "\nError in evaluation of diffusion impedance imaginary part at Warburg lowest pulsation "
                      "filename or expression.\n",
                      "\ndiffusion impedance imaginary part at Warburg lowest pulsation must be strictly positive.\n"))
            return 0;
        if (!Positive(lowHandle, point, wlp,
                      "\nError in evaluation of diffusion Warburg lowest pulsation filename or expression.\n",
                      "\ndiffusion Warburg lowest pulsation must be strictly positive.\n"))
            return 0;
        if (!Positive(highHandle, point, whp,
                      "\nError in evaluation of diffusion Warburg highest pulsation filename or expression.\n",
                      "\ndiffusion Warburg highest pulsation must be strictly positive.\n"))
            return 0;
        if (!ESSWarburgLadder_(n, wlp, rwlp, whp, Rdiff, Cdiff)) return 0;
        return checkChain();
    default:
        *dssr = *dtc = *rwlp = *wlp = *whp = 0.0;
        for (int j = 0; j < n; ++j) {
            if (!Positive(&resistanceHandles[j], point, &Rdiff[j],
                          "\nError in strinitu initialization of diffusion resistance %d filename or expression.\n",
                          "\ndiffusion resistance %d must be strictly positive.\n", j))
                return 0;
            if (!Positive(&capacitanceHandles[j], point, &Cdiff[j],
                          "\nError in strinitu initialization of diffusion capacitance %d filename or expression.\n",
                          "\ndiffusion capacitance %d must be strictly positive.\n", j))
                return 0;
        }
        return 1;
    }
}

int ESSWarburgFromTimeConstant_(double* dssr, double* dtc, double* wlp, double* rwlp, double* whp)
{
    *wlp = 100.0 / *dtc;
    *rwlp = *dssr * 0.1639344262295082;
    *whp = 1.0;
    return 1;
}

int ESSWarburgLadder_(int n, double* wlp, double* rwlp, double* whp, double* Rdiff, double* Cdiff)
{
    if (n < 2) {
        FPrintMessage(stderr, "number of diffusion lumped states must greater than 1.\n");
        return 0;
    }
    // No upper bound on n: the product ratios below stay of order one whatever n and whp / c, and
    // a chain that still fails its finiteness check is refused in ESSDiffusion3_.
    double c = *wlp * 0.08620689655172414;
    double d = 6.1 * *rwlp;
    double r = std::pow(*whp / c, 1.0 / (n - 1));
    double x = std::pow(r, 0.5);
    for (int i = 0; i < n; ++i) {
        Cdiff[i] = ESSLadderCapacitance_(n, i, &x, &r, &d, &c);
        Rdiff[i] = -1.0 / (ESSLadderPole_(n, i, &c, &r) * Cdiff[i]);
    }
    return 1;
}

double ESSLadderCapacitance_(int n, int i, double* x, double* r, double* d, double* c)
{
    double sum = 0.0;
    const double sign = std::pow(-1.0, n + i + 1);
    for (int j = 0; j <= i; ++j) sum += sign * std::pow(*x, j) * ESSLadderProductRatio_(n, i, j, x, r);
    return 1.0 / (sum * *d * *c);
}

double ESSLadderPole_(int, int i, double* c, double* r) { return -*c * std::pow(*r, i); }

double ESSLadderProductRatio_(int n, int i, int j, double* xp, double* rp)
{
    // num / den is formed as a product of factor ratios, each numerator factor over its own
    // denominator factor: the separate products overflow or underflow once n or whp / c grows
    // (NaN from n = 124 at whp / c = 1.16e5, from n = 176 at 11.6), where each ratio stays of
    // order one. The denominator's (r - 1)^k times the geometric sums 1 + r + ... + r^s is
    // (r - 1) (r^2 - 1) ... (r^k - 1), so the k extra numerator factors pair with it in order, and
    // r^(k - 1) takes one r per factor (r^t x - 1 pairs with r^(t + 2) - 1).
    // With r = e^h and x = r^e every ratio is (r^a - 1) / (r^b - 1), taken through expm1 so that a
    // ratio whp / c near 1 keeps its digits and exactly 1 gives the limit a / b instead of 0 / 0.
    const double x = *xp, r = *rp;
    const int m = n - 1 - i, k = i - j;
    if (!(x > 0.0 && r > 0.0)) {
        // Outside the ladder's domain (x <= 0 or r <= 0) the logarithms below are NaN: the same
        // ratios with plain powers, which are the products themselves (the ladder passes
        // x = sqrt(r) > 0 and never comes here).
        double plain = 1.0;
        for (int q = m; q >= 1; --q) plain *= (x - std::pow(r, q)) / (std::pow(r, q) - 1.0);
        if (i >= 1 && k >= 1) {
            plain *= (x - r) / (r - 1.0);
            for (int t = 0; t <= k - 2; ++t) plain *= r * (std::pow(r, t) * x - 1.0) / (std::pow(r, t + 2) - 1.0);
        }
        return plain;
    }
    const double h = std::log(r);
    const double e = x == std::sqrt(r) ? 0.5 : std::log(x) / h;  // the ladder's x is sqrt(r)
    auto powerRatio = [h](double a, double b) { return h == 0.0 ? a / b : std::expm1(a * h) / std::expm1(b * h); };
    double result = 1.0;
    for (int q = m; q >= 1; --q) result *= -x * powerRatio(q - e, q);  // (x - r^q) / (r^q - 1)
    if (i >= 1 && k >= 1) {
        result *= -x * powerRatio(1.0 - e, 1.0);                                       // (x - r) / (r - 1)
        for (int t = 0; t <= k - 2; ++t) result *= r * powerRatio(t + e, t + 2.0);  // r (r^t x - 1) / (r^(t+2) - 1)
    }
    return result;
}

}  // extern "C"

extern "C" {

int ESSDiffusionLumpedRC_(double* capacitance0, double* capacitanceSlope, double* voltage, double* resistance0,
                          double* temperatureCoefficient, double* temperature, double* referenceTemperature, int count,
                          double* closingResistance, double* current, double* u, double* dudt, double* Rcells,
                          double* Ccells, double* remainingVoltage, double* power)
{
    // With no cell the per-cell values divide by 0 and the chain has no last cell: refused.
    if (count < 1) {
        FPrintMessage(stderr, "\nnumber of diffusion lumped states must be strictly positive.\n");
        return 0;
    }
    const double a = (*capacitance0 + *capacitanceSlope * *voltage) / count;
    const double x = *resistance0 * (1.0 - (*temperatureCoefficient * (*temperature - *referenceTemperature))) / count;
    if (!RangeRule(a > 0.0 && std::isfinite(a),
                   "\ndiffusion lumped capacitance ((capa0 + K * U)/NRC) must be strictly positive.\n"))
        return 0;
    if (!RangeRule(x > 0.0 && std::isfinite(x),
                   "\ndiffusion resistance (RTref * (1.0 - (gamma*(*T3 - Tref)))/NRC) must be strictly positive.\n"))
        return 0;
    // The last cell discharges through the closing resistance: one of 0 or below would give an
    // infinite or reversed current, so it follows the range rule like the cells' values.
    if (!RangeRule(*closingResistance > 0.0, "\ndiffusion closing resistance must be strictly positive.\n")) return 0;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        Rcells[k] = x;
        Ccells[k] = a;
        const double inflow = k == 0 ? -*current : u[k - 1] / x;
        dudt[k] = (inflow - u[k] / x) / a;
        sum += u[k] * u[k] / x;
    }
    *remainingVoltage = u[count - 1];
    dudt[count - 1] -= *remainingVoltage / *closingResistance / a;
    *power = sum + *remainingVoltage * *remainingVoltage / *closingResistance;
    return 1;
}

int ESSChargeRedistribution_(double* CP1, double* coeffCP1, double* CP2, double* coeffCP2, double* RP1,
                             double* coeffRP1, double* RP2, double* coeffRP2, double* voltage, double* u,
                             double* capacitance, double* dudt, double* v1, double* v2, double* dv1, double* dv2,
                             double* power)
{
    const double c1 = *CP1 + *coeffCP1 * *voltage, c2 = *CP2 + *coeffCP2 * *voltage;
    const double r1 = *RP1 + *coeffRP1 * *voltage, r2 = *RP2 + *coeffRP2 * *voltage;
    if (!RangeRule(c1 > 0.0 && std::isfinite(c1),
                   "\ncharge redistribution capacitance 1 (CP1 + coeffCP1 * U) must be strictly positive.\n"))
        return 0;
    if (!RangeRule(c2 > 0.0 && std::isfinite(c2),
                   "\ncharge redistribution capacitance 2 (CP2 + coeffCP2 * U) must be strictly positive.\n"))
        return 0;
    if (!RangeRule(r1 > 0.0 && std::isfinite(r1),
                   "\ncharge redistribution resistance 1 (RP1 + coeffRP1 * U) must be strictly positive.\n"))
        return 0;
    if (!RangeRule(r2 > 0.0 && std::isfinite(r2),
                   "\ncharge redistribution resistance 2 (RP2 + coeffRP2 * U) must be strictly positive.\n"))
        return 0;
    const double i1 = (*u - *v1) / r1, i2 = (*u - *v2) / r2;
    *dudt -= (i1 + i2) / *capacitance;
    *dv1 = i1 / c1;
    *dv2 = i2 / c2;
    *power = i1 * i1 * r1 + i2 * i2 * r2;
    return 1;
}

}  // extern "C"
