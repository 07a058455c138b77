// Average losses of the semiconductors of a three-phase inverter over one fundamental period:
// conduction losses of one transistor and one diode, switching losses of the inverter, for six
// modulation methods (1 sinusoidal, 2 third harmonic, 3 min-max zero sequence, 4 to 6 clamped
// phases).
//
// Conduction: with the duty d = (1 + v)/2 of phase a, v = m cos(theta) + v0(theta), and the
// current I cos(theta - phi), the transistor conducts for d and the diode for 1 - d while the
// current is positive. With K_V and K_R the integrals of v cos(theta - phi) and v cos^2(theta - phi)
// over that half period, P_T = (V_T0 I (2 + K_V) + r_T I^2 (pi/2 + K_R)) / (4 pi) and P_D the same
// with 2 - K_V and pi/2 - K_R. Methods 1 and 2 have short closed forms; those of methods 3 to 6
// come piecewise in phi from tools/derive_inverter_losses.py (inverter_conduction_table.h).
#include <cmath>
#include <initializer_list>

#include "submodels/converter/inverter_conduction_table.h"
#include "submodels/submodels.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void TableMethod(int method, double m, double phi, double* kv, double* kr)
{
    // The interval is chosen in double before the conversion: a phi that is not a number takes
    // the first interval instead of an undefined conversion to int.
    const double x = phi / (kPi / 6.0);
    const int j = x >= 5.0 ? 5 : (x > 0.0 ? static_cast<int>(x) : 0);
    const double basis[8] = {1.0,
                             phi,
                             std::cos(phi),
                             std::sin(phi),
                             std::cos(2.0 * phi),
                             std::sin(2.0 * phi),
                             std::cos(3.0 * phi),
                             std::sin(3.0 * phi)};
    const auto& forms = zyr::submodels::inverter::kConductionForms[method - 3][j];
    double k[2];
    for (int q = 0; q < 2; ++q) {
        double sum = 0.0;
        for (int b = 0; b < 8; ++b) sum += (forms[q][0][b] + m * forms[q][1][b]) * basis[b];
        k[q] = sum;
    }
    *kv = k[0];
    *kr = k[1];
}

// The phase angle in [0, pi]. A power factor a rounding step past +-1 (P/S can give one) is
// clamped first: its arccos would be NaN and the losses NaN or doubled.
double PhaseAngle(double powerFactor)
{
    return std::acos(powerFactor > 1.0 ? 1.0 : (powerFactor < -1.0 ? -1.0 : powerFactor));
}

bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

extern "C" {

// Both formulas refuse (0, outputs untouched) what has no finite losses: a power factor that is
// not a finite number under a current where the method uses it, another input that is not
// finite, or losses that come out infinite (a zero reference). Given a NaN power factor the
// clamped phase angle made the clamped methods switch continuously, a NaN input gave NaN losses,
// and both were reported as success.

int escsconductionformulas_(double* vT0, double* rT, double* vD0, double* rD, double* peakCurrent, double* powerFactor,
                            double* modulationIndex, int* method, double* transistorLosses, double* diodeLosses)
{
    const int mm = *method;
    if (mm < 1 || mm > 6) return 0;
    const double I = *peakCurrent;
    if (I == 0.0) {
        // No current, no conduction losses: every term carries I. The power factor of no load is
        // 0/0, a NaN that the clamp of the phase angle would let through into the losses.
        *transistorLosses = 0.0;
        *diodeLosses = 0.0;
        return 1;
    }
    if (!Finite({*powerFactor, *vT0, *rT, *vD0, *rD, I, *modulationIndex})) return 0;
    const double phi = PhaseAngle(*powerFactor);
    const double m = *modulationIndex, c = std::cos(phi);
    const double vti = *vT0 * I, rti = *rT * I * I, vdi = *vD0 * I, rdi = *rD * I * I;
    double pt, pd;
    if (mm == 1) {
        pt = vti / (2.0 * kPi) + rti / 8.0 + m * c * (vti / 8.0 + rti / (3.0 * kPi));
        pd = vdi / (2.0 * kPi) + rdi / 8.0 - m * c * (vdi / 8.0 + rdi / (3.0 * kPi));
    } else if (mm == 2) {
        // One fraction over 360 pi: the terms of method 1 and the third-harmonic term of r I^2.
        const double c3 = std::cos(3.0 * phi);
        pt = (180.0 * vti + 45.0 * kPi * rti + 45.0 * kPi * m * c * vti + 120.0 * m * c * rti - 4.0 * m * rti * c3) /
             (360.0 * kPi);
        pd = (180.0 * vdi + 45.0 * kPi * rdi - 45.0 * kPi * m * c * vdi - 120.0 * m * c * rdi + 4.0 * m * rdi * c3) /
             (360.0 * kPi);
    } else {
        double kv, kr;
        TableMethod(mm, m, phi, &kv, &kr);
        pt = (vti * (2.0 + kv) + rti * (kPi / 2.0 + kr)) / (4.0 * kPi);
        pd = (vdi * (2.0 - kv) + rdi * (kPi / 2.0 - kr)) / (4.0 * kPi);
    }
    if (!Finite({pt, pd})) return 0;
    *transistorLosses = pt;
    *diodeLosses = pd;
    return 1;
}

int escsswitchingformulas_(double* referenceVoltage, double* referenceCurrent, double* factor3, double* factor4,
                           double* powerFactor, int* method, double* dcVoltage, double* rmsCurrent,
                           double* switchingLosses)
{
    const int mm = *method;
    if (mm < 1 || mm > 6) return 0;
    if (!Finite({*referenceVoltage, *referenceCurrent, *factor3, *factor4, *dcVoltage, *rmsCurrent})) return 0;
    // The clamped methods switch according to the phase angle: without a current there is
    // nothing to switch whatever the power factor (0/0 at no load), with one it must be known.
    if (mm >= 4 && *rmsCurrent != 0.0 && !std::isfinite(*powerFactor)) return 0;
    const double phi = PhaseAngle(*powerFactor);
    const double average = (2.0 * std::sqrt(2.0) / kPi) * *rmsCurrent;
    double p = 3.0 * *factor3 * *factor4 * (*dcVoltage / *referenceVoltage) * (average / *referenceCurrent);
    if (mm == 4 || mm == 5) {
        // One clamped interval of 60 degrees per half period.
        const double a = mm == 5 ? phi - kPi / 6.0 : phi;
        double o = 0.0;
        if (a > 2.0 * kPi / 3.0)
            o = std::fabs(1.0 - std::cos(a - 2.0 * kPi / 3.0));
        else if (a < kPi / 3.0)
            o = std::fabs(1.0 - std::cos(kPi / 3.0 - a));
        const double l = std::fmax(0.0, a - kPi / 3.0);
        const double u = a < 2.0 * kPi / 3.0 ? kPi - (2.0 * kPi / 3.0 - a) : kPi;
        p *= (std::fabs(std::cos(l) - std::cos(u)) + o) / 2.0;
    } else if (mm == 6) {
        // Two clamped intervals of 30 degrees per half period; the factor repeats every 90
        // degrees of phi and is symmetric about 45.
        double a = phi;
        if (std::isnan(a)) a = 0.0;
        if (a > kPi / 2.0) a -= kPi / 2.0;
        if (a > kPi / 4.0) a = kPi / 2.0 - a;
        const double c = std::fabs(std::cos(kPi / 3.0 - a) - std::cos(2.0 * kPi / 3.0 - a));
        double o, u;
        if (a < kPi / 6.0) {
            o = std::fabs(1.0 - std::cos(kPi / 6.0 - a)) + c;
            u = kPi;
        } else {
            o = c;
            u = 7.0 * kPi / 6.0 - a;
        }
        const double l = 5.0 * kPi / 6.0 - a;
        p *= (std::fabs(std::cos(l) - std::cos(u)) + o) / 2.0;
    }
    if (!std::isfinite(p)) return 0;
    *switchingLosses = p;
    return 1;
}

}  // extern "C"
