// Open-circuit voltage of the battery cell: one curve or charge and discharge curves with a
// hysteresis state, the entropic coefficient (none, its own table of soc, or the temperature
// derivative of OCV tables of soc and Temp) and the equilibrium OCV.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/strfun/string_functions.h"
#include "numerics/tables/table_file_services.h"
#include "numerics/tables/table_readers.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/strings.h"
#include "submodels/battery/storage/storage_library.h"

using zyr::submodels::storage::CreateCellFunction;
using zyr::submodels::storage::RangeRule;

namespace {

// OCV objects take soc alone, or soc and Temp when entropic is 3, always in this order.
const char* const kTokens[] = {"soc", "Temp"};
// The result unit comes first, followed by the units of the tokens.
const char* const kOcvUnits[] = {"V", "%", "degC"};
const char* const kEntropicUnits[] = {"V/K", "%", "degC"};

// Prints the message; 0 (false), the failure result of every routine here.
int Fail(const char* message)
{
    FPrintMessage(stderr, "%s", message);
    return 0;
}

// The temperature derivative of one OCV curve: its spline when there is one, else strevald.
bool Derivative(int* curve, int* spline, double* point, double* value, const char* expressionFailure)
{
    // A negative spline handle means no derivative spline exists. ESSInitOCV_ sets every spline
    // handle to −1, and only ESSInitdUdTFromOCV_ replaces one.
    if (*spline >= 0) {
        if (spleval(spline, point, value)) return true;
        return Fail("\nError in evaluation of derivative of Open Circuit Voltage filename.\n");
    }
    // Axis 2 is Temp, the second token.
    int temperatureAxis = 2;
    if (strevald(curve, &temperatureAxis, point, value)) return true;
    return Fail(expressionFailure);
}

}  // namespace

extern "C" {

// With hysteresis 1 it creates one OCV curve; otherwise it creates a charge curve and a discharge
// curve. With entropic 2 it adds a dUdT object of soc only. With entropic 3 the OCV texts become
// soc-and-Temp curves, and with interpolation 1 each curve also gets a derivative spline. Returns
// 1 on success and 0 after the first failure.
int ESSInitOCV_(int hysteresis, int entropic, char* ocv, char* ocvCharge, char* ocvDischarge, char* entropicText,
                char* ocvT, char* ocvChargeT, char* ocvDischargeT, int interpolation, int linearMode, int socLinearMode,
                int discontinuity, int cubicMode, int* ocvHandle, int* chargeHandle, int* dischargeHandle,
                int* entropicHandle, int* ocvSpline, int* chargeSpline, int* dischargeSpline)
{
    *ocvSpline = *chargeSpline = *dischargeSpline = -1;
    // The first two mode entries take socLinearMode and the last two take linearMode. The dUdT
    // object uses linearMode throughout.
    const int ocvModes[4] = {socLinearMode, socLinearMode, linearMode, linearMode};
    const int otherModes[4] = {linearMode, linearMode, linearMode, linearMode};
    const bool twoAxes = entropic == 3;
    const int tokenCount = twoAxes ? 2 : 1;
    // With entropic 3 the Temp-dependent texts replace the plain ones, keeping the order plain,
    // charge, discharge.
    char* texts[3] = {twoAxes ? ocvT : ocv, twoAxes ? ocvChargeT : ocvCharge, twoAxes ? ocvDischargeT : ocvDischarge};
    auto create = [&](char* text, int* handle, const char* failure) {
        *handle =
            CreateCellFunction(text, tokenCount, kTokens, kOcvUnits, interpolation, ocvModes, cubicMode, discontinuity);
        // Fail returns 0, so a failed creation makes the lambda return false after printing.
        return *handle >= 0 || Fail(failure) != 0;
    };
    if (hysteresis == 1) {
        if (!create(texts[0], ocvHandle,
                    "\nError in strinitu initialization of open circuit voltage filename or expression.\n"))
            return 0;
    } else {
        if (!create(texts[1], chargeHandle,
                    "\nError in strinitu initialization of charge open circuit voltage filename or expression.\n"))
            return 0;
        if (!create(texts[2], dischargeHandle,
                    "\nError in strinitu initialization of discharge open circuit voltage filename or expression.\n"))
            return 0;
    }
    // The entropic object has one token, soc, and its result is in V/K.
    if (entropic == 2) {
        *entropicHandle = CreateCellFunction(entropicText, 1, kTokens, kEntropicUnits, interpolation, otherModes,
                                             cubicMode, discontinuity);
        if (*entropicHandle < 0)
            return Fail("\nError in strinitu initialization of entropic coefficient filename or expression.\n");
    }
    // Without interpolation 1, no spline is built and Derivative falls back to strevald on the OCV
    // object itself.
    if (entropic == 3 && interpolation == 1) {
        char nameText[2][8] = {"soc", "Temp"}, unitText[3][8] = {"V", "%", "degC"};
        char* names[2] = {nameText[0], nameText[1]};
        char* units[3] = {unitText[0], unitText[1], unitText[2]};
        // The flag is discontinuity shifted by −1 and reaches lsplinitnd through
        // ESSInitdUdTFromOCV_.
        int count = 2, flag = discontinuity - 1;
        struct Curve {
            char* text;
            int* handle;
            int* spline;
            const char* failure;
        };
        const Curve one[] = {
            {texts[0], ocvHandle, ocvSpline,
             "\nError in strinitu initialization of derivative of open circuit voltage filename or expression.\n"}};
        const Curve two[] = {
            {texts[1], chargeHandle, chargeSpline,
             "\nError in strinitu initialization of derivative of charge open circuit voltage filename or "
             "expression.\n"},
            {texts[2], dischargeHandle, dischargeSpline,
             "\nError in strinitu initialization of derivative of discharge open circuit voltage filename or "
             "expression.\n"}};
        const Curve* curves = hysteresis == 1 ? one : two;
        const int n = hysteresis == 1 ? 1 : 2;
        // On failure the helper's own message prints first, then this curve's message.
        for (int i = 0; i < n; ++i)
            if (!ESSInitdUdTFromOCV_(curves[i].text, curves[i].handle, names, &count, &flag, units, curves[i].spline))
                return Fail(curves[i].failure);
    }
    return 1;
}

// Reads the OCV table file and samples the temperature derivative of the OCV object on a shifted
// temperature axis and an extended soc axis. From these samples it builds a spline into
// splineHandle. The tokens and tokenCount arguments are ignored. Returns 1 on success and 0 after
// printing on any failure.
int ESSInitdUdTFromOCV_(char* fileName, int* ocvHandle, char** tokens, int* tokenCount, int* discontinuity,
                        char** units, int* splineHandle)
{
    // Only one table file kind passes this check; any other kind, an expression included, is
    // refused.
    if (rtablefiletype(fileName) != TABLE_KIND_1D + 1) {
        FPrintMessage(stderr,
                      "\nWith entropic coefficient modeling set to \"dUdT calculated from OCV data\" and interpolation "
                      "type to \"linear\", only 2D table format is accepted for Open Circuit Voltage.\n");
        FPrintMessage(stderr,
                      "\nIf your data only depends on soc, please set entropic coefficient modeling to \"no\".\n");
        return 0;
    }
    char** axisTokens = nullptr;
    int axisCount = 0;
    if (!rtabletokens(fileName, &axisTokens, &axisCount)) return Fail("\nUnable to get list of tokens.\n");
    // Temperature-first order is detected by a first token starting with 'T'. The list is freed
    // before either branch continues.
    const bool temperatureFirst = axisTokens && axisCount > 0 && axisTokens[0] && axisTokens[0][0] == 'T';
    FreeStringList(axisTokens, axisCount);
    if (temperatureFirst) {
        FPrintMessage(stderr,
                      "\n\"dUdT calculated from OCV data\" mode is not compatible with axis reordering "
                      "mechanism.\n");
        FPrintMessage(stderr,
                      "\nPlease set the Open Circuit Voltage table as a function of soc and temperature in "
                      "this order (X1:soc, X2:Temp).\n");
        FPrintMessage(stderr, "\nNote that the Table Editor can be used to interchanges axes.\n");
        return 0;
    }
    (void)tokens;
    (void)tokenCount;
    int dimensions = 2;
    int* sizes = nullptr;
    double* axes = nullptr;
    double* values = nullptr;
    // rtablendu allocates sizes, axes and values. The soc points and then the temperatures lie end
    // to end in axes; values is not used.
    if (!rtablendu(fileName, &dimensions, &sizes, &axes, &values, units)) return Fail("\nUnable to read table.\n");
    const int ns = sizes[0], nT = sizes[1];
    // Both axes are copied into vectors before the three buffers are freed.
    std::vector<double> soc(axes, axes + ns), temperatures(axes + ns, axes + ns + nT);
    free(sizes);
    free(axes);
    free(values);
    // Two temperatures at least: the axis is built from the first and the last interval.
    if (nT < 2) {
        FPrintMessage(stderr,
                      "\nThe Open Circuit Voltage table must hold at least two temperatures to give its "
                      "temperature derivative (%d found).\n",
                      nT);
        return 0;
    }
    // Each temperature interval gives two samples 1% of its width inside each end. The first and
    // last temperatures get one sample each 1% outside. Example: T = {0, 25} gives {−0.25, 0.25,
    // 24.75, 25.25}, so no sample ever lies on a table temperature.
    std::vector<double> axis(2 * static_cast<size_t>(nT));
    const double* T = temperatures.data();
    axis[0] = T[0] - 0.01 * (T[1] - T[0]);
    for (int j = 0; j + 1 < nT; ++j) {
        axis[2 * j + 1] = T[j] + 0.01 * (T[j + 1] - T[j]);
        axis[2 * j + 2] = T[j + 1] - 0.01 * (T[j + 1] - T[j]);
    }
    axis[2 * nT - 1] = T[nT - 1] + 0.01 * (T[nT - 1] - T[nT - 2]);
    const int nAxis = 2 * nT;
    // Beyond its soc axis the OCV follows its own out-of-range mode, held or extrapolated: a
    // point one axis span beyond each end carries the derivative of what the OCV does there,
    // and linear extrapolation past it continues that exactly in either mode.
    if (ns >= 2) {
        // Example: soc {0, 100} has a span of 100 and becomes {−100, 0, 100, 200}.
        const double span = soc[ns - 1] - soc[0];
        soc.insert(soc.begin(), soc[0] - span);
        soc.push_back(soc.back() + span);
    }
    const int nSoc = static_cast<int>(soc.size());
    // The samples are stored with soc varying fastest: the value at soc i and axis point j sits at
    // i + nSoc·j.
    std::vector<double> derivative(static_cast<size_t>(nSoc) * nAxis);
    int temperatureAxis = 2;
    for (int j = 0; j < nAxis; ++j)
        for (int i = 0; i < nSoc; ++i) {
            double point[2] = {soc[i], axis[j]};
            if (!strevald(ocvHandle, &temperatureAxis, point, &derivative[i + static_cast<size_t>(nSoc) * j]))
                return Fail("\nError in evaluation of derivative of Open Circuit Voltage filename or expression.\n");
        }
    // An end where the outer column equals the end column (the OCV held) holds it: extrapolated,
    // a soc at infinity gave inf * 0.
    auto heldAt = [&](int outer, int end) {
        if (ns < 2) return false;  // one soc: no extension, no soc axis to hold
        // An end counts as held only if every temperature column matches exactly.
        for (int j = 0; j < nAxis; ++j)
            if (derivative[outer + static_cast<size_t>(nSoc) * j] != derivative[end + static_cast<size_t>(nSoc) * j])
                return false;
        return true;
    };
    int two = 2, points[2] = {nSoc, nAxis};
    // The soc end codes are 2 where heldAt found the end held and 1 otherwise; both temperature
    // ends always take 2.
    int codes[4] = {heldAt(0, 1) ? 2 : 1, heldAt(nSoc - 1, nSoc - 2) ? 2 : 1, 2, 2};
    double* axisArrays[2] = {soc.data(), axis.data()};
    *splineHandle = lsplinitnd(&two, points, axisArrays, derivative.data(), codes, discontinuity);
    // On failure, the spline handle keeps the negative value.
    if (*splineHandle < 0) {
        FPrintMessage(stderr, "\nError in lsplinitnd initialization of derivative of Open Circuit Voltage.\n");
        FPrintMessage(stderr, "Terminating the program.\n");
        return 0;
    }
    return 1;
}

// Updates the charge branch, then computes dUdT and the OCV curves with their entropic shift. With
// hysteresis it also blends the charge and discharge curves through x and gives x's rate dxdt.
// Returns 0 at the first failed evaluation or failed capacity rule.
int ESSOCV_(int hysteresis, int entropic, int transition, double* minimumCurrent, double* hysteresisWidth,
            double* referenceTemperature, double* soc, double* temperature, double* current, double* x,
            double* capacity, double* faradeff, int* ocvHandle, int* chargeHandle, int* dischargeHandle,
            int* entropicHandle, int* ocvSpline, int* chargeSpline, int* dischargeSpline, int* branch, double* dxdt,
            double* ocv, double* ocvc, double* ocvd, double* dUdT, double* ocveq)
{
    const double I = *current;
    // The branch is used only with hysteresis 2 and transition 1. In mode 0 it follows the sign of
    // the current, and zero current counts as discharging. In any other mode it stays frozen, and
    // a sign change flags a discontinuity.
    if (hysteresis == 2 && transition == 1) {
        const int charging = I > 0.0 ? 1 : 0;
        if (GetDisconMode() == 0)
            *branch = charging;
        else if (*branch != charging)
            ESSFlagDiscon_();
    }
    double point[2] = {*soc, *temperature};
    // entropic 1 gives no temperature effect. entropic 2 reads the dUdT object. Otherwise dUdT is
    // the temperature derivative of the OCV curves.
    if (entropic == 1) {
        *dUdT = 0.0;
    } else if (entropic == 2) {
        if (!streval(entropicHandle, point, dUdT))
            return Fail("\nError in evaluation of open circuit voltage filename or expression.\n");
    } else if (hysteresis == 1) {
        if (!Derivative(ocvHandle, ocvSpline, point, dUdT,
                        "\nError in evaluation of derivative of Open Circuit Voltage expression.\n"))
            return 0;
    } else {
        // dUdT is the mean of both branches: 0.2e−3 and 0.4e−3 give 0.3e−3.
        double dc = 0.0, dd = 0.0;
        if (!Derivative(chargeHandle, chargeSpline, point, &dc,
                        "\nError in evaluation of charge derivative of Open Circuit Voltage expression.\n"))
            return 0;
        if (!Derivative(dischargeHandle, dischargeSpline, point, &dd,
                        "\nError in evaluation of discharge derivative of Open Circuit Voltage expression.\n"))
            return 0;
        *dUdT = 0.5 * (dc + dd);
    }
    // Only entropic 2 shifts the curves, because with entropic 3 the curves already depend on
    // Temp. Example: (35 − 25) × 0.0002 adds 0.002 V.
    const double entropicShift = entropic == 2 ? (*temperature - *referenceTemperature) * *dUdT : 0.0;
    // With one curve, ocveq equals ocv, while ocvc, ocvd, x and dxdt are not written.
    if (hysteresis == 1) {
        if (!streval(ocvHandle, point, ocv))
            return Fail("\nError in evaluation of open circuit voltage filename or expression.\n");
        *ocv += entropicShift;
        *ocveq = *ocv;
        return 1;
    }
    if (!streval(chargeHandle, point, ocvc))
        return Fail("\nError in evaluation of charge open circuit voltage filename or expression.\n");
    if (!streval(dischargeHandle, point, ocvd))
        return Fail("\nError in evaluation of discharge open circuit voltage filename or expression.\n");
    *ocvc += entropicShift;
    *ocvd += entropicShift;
    // The hysteresis rate divides by the capacity: a capacity that is not positive stops a free
    // evaluation; a locked one keeps x where it is.
    double K = 0.0;
    if (!RangeRule(*capacity > 0.0, "\nError: capacity must be strictly positive for the hysteresis rate.\n")) return 0;
    // Example: I = 36, capacity 100, faradeff 1, width 3 gives 100·36/100/3600·1·3/3 = 0.01. K
    // stays 0 when the capacity is not positive, so dxdt is 0.
    if (*capacity > 0.0) K = 100.0 * I / *capacity / 3600.0 * *faradeff * 3.0 / *hysteresisWidth;
    // L drives x toward 1 while K is positive (charging). K·x drives x toward 0 while K is
    // negative.
    const double L = (1.0 - *x) * K;
    // With transition 1 the branch selects one term outright. Otherwise a tanh weight blends them:
    // the weight is 0.5 at I = 0, about 0.0025 at I = minimumCurrent (K·x barely counts), and near
    // 1 below −minimumCurrent.
    if (transition == 1)
        *dxdt = *branch == 1 ? L : K * *x;
    else
        *dxdt = L + (0.5 + 0.5 * std::tanh(-3.0 * I / *minimumCurrent)) * (K * *x - L);
    *ocv = *ocvd + *x * (*ocvc - *ocvd);
    *ocveq = 0.5 * (*ocvc + *ocvd);
    return 1;
}

}  // extern "C"
