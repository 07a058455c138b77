// Phase-change materials: liquid laws, melting and freezing ranges with their latent heat, the
// phase region that every user of a material keeps, and the phase-aware evaluators that the
// thermal network calls. A solid-only material answers these evaluators with its solid laws.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/zyr_system.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/materials/th_materials_impl.h"

namespace {

using zyr::submodels::thermal::CheckDomain;
using zyr::submodels::thermal::ExpressionOfT;
using zyr::submodels::thermal::Lookup;
using zyr::submodels::thermal::ReadPropertyTable;

enum { kMelting = 0, kFreezing = 1 };

int Worst(int a, int b) { return a > b ? a : b; }

// True while T lies in the band of the region.
bool InBand(const ThPhaseChange& c, int region, double T)
{
    const double* B = c.boundary;
    switch (region) {
    case TH_REGION_SOLID: return T <= B[0];
    case TH_REGION_SOLID_BETWEEN: return T > B[1] && T <= B[2];
    case TH_REGION_MELTING: return T > B[3] && T < B[4];
    case TH_REGION_FREEZING: return T > B[5] && T < B[6];
    case TH_REGION_LIQUID_BETWEEN: return T >= B[7] && T < B[8];
    case TH_REGION_LIQUID: return T >= B[9];
    default: return true;
    }
}

// The region that T belongs to at the start of a run, band 4 tested before band 3 so that a
// material between the two solidus temperatures counts as solid; -1 when T fits none.
int RegionOf(const ThPhaseChange& c, double T)
{
    const int order[6] = {TH_REGION_SOLID,         TH_REGION_LIQUID,   TH_REGION_MELTING,
                          TH_REGION_SOLID_BETWEEN, TH_REGION_FREEZING, TH_REGION_LIQUID_BETWEEN};
    for (int region : order)
        if (InBand(c, region, T)) return region;
    return -1;
}

// One transition out of a region whose band T has left.
int NextRegion(const ThPhaseChange& c, int region, double T)
{
    const double* B = c.boundary;
    const int* N = c.next;
    switch (region) {
    case TH_REGION_SOLID: return T > B[0] ? N[0] : region;
    case TH_REGION_SOLID_BETWEEN: return T <= B[1] ? N[1] : T > B[2] ? N[2] : region;
    case TH_REGION_MELTING: return T <= B[3] ? N[3] : T >= B[4] ? N[4] : region;
    case TH_REGION_FREEZING: return T <= B[5] ? N[5] : T >= B[6] ? N[6] : region;
    case TH_REGION_LIQUID_BETWEEN: return T < B[7] ? N[7] : T >= B[8] ? N[8] : region;
    case TH_REGION_LIQUID: return T < B[9] ? N[9] : region;
    default: return region;
    }
}

// The mushy laws hold inside their range only. A caller whose region has not caught up with T
// (a locked evaluation keeps the region) would otherwise extrapolate them: beyond the peak's
// triangle the specific heat turns negative. Outside the range the laws take their end values
// (T held at the nearer end), and the enthalpy goes on from its end value with the end specific
// heat, the slope of the quadratic law there.
double InRange(const double* t, double T) { return T < t[0] ? t[0] : T > t[1] ? t[1] : T; }

// The enthalpy of a range by its quadratic law: slopes equal to the end specific heats at the
// range ends and the value row[2] at the peak; straight on with those slopes beyond the ends.
double QuadraticLaw(const double* t, const double* r, double T)
{
    const double Ts = t[0], Tl = t[1], Tp = t[2];
    if (T < Ts) return r[0] + r[3] * (T - Ts);
    if (T > Tl) return r[1] + r[4] * (T - Tl);
    const bool low = T <= Tp;
    const double a = low ? r[0] : r[1], s = low ? r[3] : r[4], T0 = low ? Ts : Tl;
    const double d = Tp - T0, x = T - T0;
    return a + s * x + x * x * (r[2] - a - s * d) / (d * d);
}

// The solid mass fraction inside a range, from the enthalpy that its quadratic law gives.
double RangeSolidFraction(const ThSolidProp* m, int range, double T)
{
    const double* t = range == kMelting ? m->pcm.melting : m->pcm.freezing;
    const double* h = m->pcm.row[TH_ENTHALPY] + 5 * range;
    return (QuadraticLaw(t, h, InRange(t, T)) - h[1]) / (h[0] - h[1]);
}

int MixValue(ThSolidProp* m, int range, int p, double T, double* value)
{
    const double* t = range == kMelting ? m->pcm.melting : m->pcm.freezing;
    const double* r = m->pcm.row[p] + 5 * range;
    const double Ts = t[0], Tl = t[1], Tp = t[2];
    const double Tin = InRange(t, T);
    switch (m->pcm.law[p]) {
    case TH_MUSHY_LINEAR: *value = r[0] + (r[1] - r[0]) * (Tin - Ts) / (Tl - Ts); break;
    case TH_MUSHY_TRIANGULAR:
        *value = Tin <= Tp ? r[0] + (r[2] - r[0]) * (Tin - Ts) / (Tp - Ts)
                           : r[1] + (r[2] - r[1]) * (Tin - Tl) / (Tp - Tl);
        break;
    case TH_MUSHY_QUADRATIC: *value = QuadraticLaw(t, r, T); break;
    case TH_MUSHY_FRACTION: {
        const double f = RangeSolidFraction(m, range, T);
        *value = f * r[0] + (1.0 - f) * r[1];
        break;
    }
    default: break;
    }
    return 0;
}

int PhaseEvaluator(int property, int* region, double* T, int* index, double* value)
{
    return zyr::submodels::thermal::MaterialValue(Lookup(index), property, region, T, value);
}

// A property value of one phase at T, the status kept as the worst seen.
double SolidAt(ThSolidProp* m, int p, double T, int* status)
{
    double value = 0.0;
    *status = Worst(*status, thSolidPropValue(m, &p, &T, &value));
    return value;
}
double LiquidAt(ThSolidProp* m, int p, double T, int* status)
{
    double value = 0.0;
    *status = Worst(*status, thLiquidPropValue(m, &p, &T, &value));
    return value;
}

// A range narrower than 1e-4 K becomes 1e-4 K wide around its mean with the peak in the middle;
// a peak within 1e-4 K of an end moves 5e-5 K inside.
void WidenRange(double* t)
{
    double &Ts = t[0], &Tl = t[1], &Tp = t[2];
    if (std::fabs(Ts - Tl) < 1e-4) {
        Tp = (Ts + Tl) / 2;
        Ts = Tp - 5e-5;
        Tl = Tp + 5e-5;
    } else if (std::fabs(Tp - Ts) < 1e-4) {
        Tp = Ts + 5e-5;
    } else if (std::fabs(Tp - Tl) < 1e-4) {
        Tp = Tl - 5e-5;
    }
}

void SetRegionBoundaries(ThPhaseChange& c)
{
    const double Ms = c.melting[0], Ml = c.melting[1], Fs = c.freezing[0], Fl = c.freezing[1];
    double* B = c.boundary;
    int* N = c.next;
    B[3] = Ms;
    B[4] = Ml;
    B[5] = Fs;
    B[6] = Fl;
    N[1] = TH_REGION_SOLID;
    N[8] = TH_REGION_LIQUID;
    if (Fs < Ms) {
        B[0] = B[1] = Fs;
        B[2] = Ms;
        N[0] = TH_REGION_SOLID_BETWEEN;
        N[2] = TH_REGION_MELTING;
        N[3] = TH_REGION_SOLID_BETWEEN;
        N[5] = TH_REGION_SOLID;
    } else {
        B[0] = B[1] = Ms;
        B[2] = Fs;
        N[0] = TH_REGION_MELTING;
        N[2] = TH_REGION_FREEZING;
        N[3] = TH_REGION_SOLID;
        N[5] = Fs == Ms ? TH_REGION_SOLID : TH_REGION_SOLID_BETWEEN;
    }
    if (Fl < Ml) {
        B[9] = B[8] = Ml;
        B[7] = Fl;
        N[9] = TH_REGION_LIQUID_BETWEEN;
        N[7] = TH_REGION_FREEZING;
        N[4] = TH_REGION_LIQUID;
        N[6] = TH_REGION_LIQUID_BETWEEN;
    } else {
        B[9] = B[8] = Fl;
        B[7] = Ml;
        N[9] = TH_REGION_FREEZING;
        N[7] = TH_REGION_MELTING;
        N[6] = TH_REGION_LIQUID;
        N[4] = Fl == Ml ? TH_REGION_LIQUID : TH_REGION_LIQUID_BETWEEN;
    }
}

int MeltingFreezingError(int index)
{
    FPrintMessage(stderr,
                  "\nError during melting/freezing initialization for thermal material with solid type index %d.\n",
                  index);
    return 2;
}

// The checks of a melting/freezing setting: true when it may be set up.
bool CheckMeltingFreezing(const ThSolidProp* m, double L, const double* melting, const double* freezing)
{
    if (!m->liquidSet) {
        FPrintMessage(stderr, "\nLiquid properties should be defined before setting melting/freezing!\n");
        FPrintMessage(stderr, "\nConsider using RegisterThLiquidProps_.\n");
        return false;
    }
    bool ok = true;
    const char* names[2] = {"Melting", "Freezing"};
    const double* ranges[2] = {melting, freezing};
    for (int r = 0; r < 2; ++r) {
        const double Ts = ranges[r][0], Tl = ranges[r][1], Tp = ranges[r][2];
        if (Ts > Tl) {
            FPrintMessage(stderr,
                          "\n%s: minimal temperature (pure solid) (%f degC) should be lower than maximal temperature "
                          "(pure liquid) (%f degC)!\n",
                          names[r], Ts, Tl);
            ok = false;
        }
        if (Tp < Ts) {
            FPrintMessage(stderr,
                          "\n%s: temperature for max Cp (%f degC) should be higher than minimal temperature (pure "
                          "solid) (%f degC)!\n",
                          names[r], Tp, Ts);
            ok = false;
        }
        if (Tp > Tl) {
            FPrintMessage(stderr,
                          "\n%s: temperature for max Cp (%f degC) should be lower than maximal temperature (pure "
                          "liquid) (%f degC)!\n",
                          names[r], Tp, Tl);
            ok = false;
        }
    }
    if (L < 0) {
        FPrintMessage(stderr, "\nA positive latent heat should be provided!\n");
        return false;
    }
    if (!ok) return false;
    const ThPhaseLaws &S = m->solid, &Lq = m->liquid;
    const struct {
        double T;
        const ThPhaseLaws& laws;
        const char* text;
    } bounds[4] = {
        {melting[0], S,
         "\nMinimal temperature for melting should be in temperature validity domain for solid (%f .. %f degC)!\n"},
        {melting[1], Lq,
         "\nMaximal temperature for melting should be in temperature validity domain for liquid (%f .. %f degC)!\n"},
        {freezing[0], S,
         "\nMinimal temperature for freezing should be in temperature validity domain for solid (%f .. %f degC)!\n"},
        {freezing[1], Lq,
         "\nMaximal temperature for freezing should be in temperature validity domain for liquid (%f .. %f degC)!\n"},
    };
    for (const auto& b : bounds) {
        if (b.T >= b.laws.tmin && b.T <= b.laws.tmax) continue;
        FPrintMessage(stderr, b.text, b.laws.tmin, b.laws.tmax);
        ok = false;
    }
    return ok;
}

}  // namespace

namespace zyr::submodels::thermal {

int MaterialValue(ThSolidProp* material, int property, int* region, double* T, double* value)
{
    if (material->state != TH_STATE_PCM) return Worst(PhaseLawValue(material, 0, property, T, value), 0);
    int p = property;
    return thPhasePropValue(material, region, &p, T, value);
}

int SolidFraction(ThSolidProp* m, int* region, double* T, double* fraction)
{
    if (m->state != TH_STATE_PCM) {
        *fraction = 1.0;
        return 0;
    }
    const int status = thGetPhaseRegion(m, region, T, region);
    switch (*region) {
    case TH_REGION_SOLID:
    case TH_REGION_SOLID_BETWEEN: *fraction = 1.0; break;
    case TH_REGION_LIQUID:
    case TH_REGION_LIQUID_BETWEEN: *fraction = 0.0; break;
    case TH_REGION_MELTING: *fraction = RangeSolidFraction(m, kMelting, *T); break;
    case TH_REGION_FREEZING: *fraction = RangeSolidFraction(m, kFreezing, *T); break;
    default: break;
    }
    thCheckPhaseRegion(m, region, T);
    return status;
}

}  // namespace zyr::submodels::thermal

extern "C" {

int RegisterThLiquidProps_(char* density, char* specificHeat, char* conductivity, int* spline, double* boundary,
                           double* domain, int* index)
{
    thGetSolidRegistry(index);
    ThSolidProp* m = Lookup(index);
    m->liquidSet = 0;
    const char* texts[3] = {density, specificHeat, conductivity};
    std::vector<double> cpAxis;
    for (int p = 0; p < 3; ++p) {
        const int expression = ExpressionOfT(texts[p]);
        if (expression >= 0) {
            m->liquid.kind[p] = TH_LAW_EXPRESSION;
            m->liquid.handle[p] = expression;
            continue;
        }
        int n = 0;
        double *x = nullptr, *y = nullptr;
        if (!ReadPropertyTable(texts[p], p, true, &n, &x, &y)) {
            FPrintMessage(stderr, "\nInvalid file \"%s\" for liquid %s of thermal material with solid type index %d\n",
                          texts[p] ? texts[p] : "", thPropertyNames[p], *index);
            return 2;
        }
        int handle = -1, dimension = 1, discontinuity = 0;
        double* axes[1] = {x};
        if (spline[0] == 2) {
            int codes[2] = {spline[1], spline[2]};
            m->liquid.kind[p] = TH_LAW_LINEAR_SPLINE;
            handle = lsplinitnd(&dimension, &n, axes, y, codes, &discontinuity);
        } else if (spline[0] == 3) {
            int codes[2] = {spline[1], spline[2]};
            int modes[2] = {spline[3], spline[4]};
            double values[2] = {boundary[2 * p], boundary[2 * p + 1]};
            m->liquid.kind[p] = TH_LAW_CUBIC_SPLINE;
            handle = cubsplinitnd(&dimension, &n, axes, y, codes, values, modes, &discontinuity);
        }
        if (p == TH_SPECIFIC_HEAT) cpAxis.assign(x, x + n);
        std::free(x);
        std::free(y);
        if (handle < 0) {
            FPrintMessage(stderr,
                          "\nCannot create liquid properties for %s of thermal material with solid type index %d\n",
                          thPropertyNames[p], *index);
            return 2;
        }
        m->liquid.handle[p] = handle;
    }
    if (CheckDomain(domain[0], domain[1], "liquid") != 0) return 2;
    m->liquid.tmin = domain[0];
    m->liquid.tmax = domain[1];
    const int status = thBuildEnthalpy(m, 1, cpAxis.data(), static_cast<int>(cpAxis.size()));
    if (status == 0) m->liquidSet = 1;
    return status;
}

int RegisterThMeltingFreezing_(double* latentHeat, double* melting, double* freezing, int* index)
{
    ThSolidProp* m = Lookup(index);
    const double L = *latentHeat;
    if (!CheckMeltingFreezing(m, L, melting, freezing)) return MeltingFreezingError(*index);

    ThPhaseChange& c = m->pcm;
    for (int i = 0; i < 3; ++i) {
        c.melting[i] = melting[i];
        c.freezing[i] = freezing[i];
    }
    WidenRange(c.melting);
    WidenRange(c.freezing);
    SetRegionBoundaries(c);
    const double Ms = c.melting[0], Ml = c.melting[1], Mp = c.melting[2];
    const double Fs = c.freezing[0], Fl = c.freezing[1], Fp = c.freezing[2];

    // End values of density, specific heat and conductivity; inside the ranges weighted by the
    // solid fraction, the specific heat as a triangle and the enthalpy as a quadratic.
    int status = 0;
    for (int p = 0; p < 3; ++p) {
        double* r = c.row[p];
        r[0] = SolidAt(m, p, Ms, &status);
        r[5] = SolidAt(m, p, Fs, &status);
        r[1] = LiquidAt(m, p, Ml, &status);
        r[6] = LiquidAt(m, p, Fl, &status);
        r[2] = (r[0] + r[1]) / 2;
        r[7] = (r[5] + r[6]) / 2;
        r[3] = r[4] = r[8] = r[9] = 0.0;
        c.law[p] = TH_MUSHY_FRACTION;
    }
    c.law[TH_SPECIFIC_HEAT] = TH_MUSHY_TRIANGULAR;
    c.law[TH_ENTHALPY] = TH_MUSHY_QUADRATIC;

    // Latent heat: the enthalpy rise from the pure solid at T_lo to the pure liquid at T_hi.
    const double Tlo = Ms < Fs ? Ms : Fs, Thi = Ml > Fl ? Ml : Fl;
    const double* cp = c.row[TH_SPECIFIC_HEAT];
    const double cpSM = cp[0], cpLM = cp[1], cpSF = cp[5], cpLF = cp[6];
    const double hSlo = SolidAt(m, TH_ENTHALPY, Tlo, &status);
    const double hSM = SolidAt(m, TH_ENTHALPY, Ms, &status);
    const double hSF = SolidAt(m, TH_ENTHALPY, Fs, &status);
    const double hLhi = LiquidAt(m, TH_ENTHALPY, Thi, &status);
    const double hLM = LiquidAt(m, TH_ENTHALPY, Ml, &status);
    const double hLF = LiquidAt(m, TH_ENTHALPY, Fl, &status);
    const double Lm = (Mp - Ms) * cpSM / 2 + (hSM - hSlo) + (Ml - Mp) * cpLM / 2 + (hLhi - hLM);
    const double Lf = (Fl - Fp) * cpLF / 2 + (Fp - Fs) * cpSF / 2 + (hSF - hSlo) + (hLhi - hLF);
    const double least = Lm > Lf ? Lm : Lf;
    // A latent heat of the least value leaves a peak of 0 (or a rounding residue of it), where the
    // specific heat vanishes and dT/dt is unbounded: refused like a smaller one, within a relative
    // 1e-9 that lies far above the rounding of the sums (and a NaN with it).
    if (!(L > least + 1e-9 * std::fabs(least))) {
        FPrintMessage(stderr,
                      "\nGiven latent heat (%f J/kg) is inconsistent with melting/freezing setting. It should be "
                      "higher than %f J/kg to ensure a positive specific heat.\n",
                      L, least);
        return MeltingFreezingError(*index);
    }
    const double peakM = (L - Lm) / ((Ml - Ms) / 2), peakF = (L - Lf) / ((Fl - Fs) / 2);
    double* cpRow = c.row[TH_SPECIFIC_HEAT];
    cpRow[2] = peakM;
    cpRow[7] = peakF;
    // The liquid enthalpy is shifted so that it reads hS(T_lo) + L at T_hi.
    const double shift = hSlo + L - hLhi;
    m->liquidOffset += shift;
    double* h = c.row[TH_ENTHALPY];
    h[0] = hSM;
    h[5] = hSF;
    h[1] = hLM + shift;
    h[6] = hLF + shift;
    h[3] = cpSM;
    h[4] = cpLM;
    h[8] = cpSF;
    h[9] = cpLF;
    h[2] = (Mp - Ms) * (peakM + cpSM) / 2 + hSM;
    h[7] = (Fp - Fs) * (peakF + cpSF) / 2 + hSF;
    // The material becomes a phase-change material only here, with every row complete. A
    // material whose latent heat was refused above stays solid-only: its specific-heat peaks and
    // enthalpy row were never set, and the phase-aware evaluators would read them.
    m->state = TH_STATE_PCM;
    return status;
}

int thGetPhaseRegion(ThSolidProp* material, int* stored, double* T, int* region)
{
    const ThPhaseChange& c = material->pcm;
    int r = *stored, status = 0;
    if (isfirstcall()) {
        const int fresh = RegionOf(c, *T);
        if (fresh < 0)
            status = 2;
        else
            r = fresh;
    }
    // A free evaluation follows T through as many bands as it has crossed since the last one (a
    // step from the solid to beyond the liquidus ends liquid); one transition per call left the
    // region a band behind, with the mushy laws evaluated outside their range. The six bands are
    // crossed in at most five transitions.
    if (GetDisconMode() == DISCON_MODE_FREE)
        for (int step = 0; step < 6; ++step) {
            const int next = NextRegion(c, r, *T);
            if (next == r) break;
            r = next;
        }
    *region = r;
    return status;
}

int thCheckPhaseRegion(ThSolidProp* material, int* region, double* T)
{
    const int changed = InBand(material->pcm, *region, *T) ? 0 : 1;
    FlagDiscon(&changed);
    return 0;
}

int thMeltingMixValue(ThSolidProp* material, int* property, double* T, double* value)
{
    return MixValue(material, kMelting, *property, *T, value);
}

int thFreezingMixValue(ThSolidProp* material, int* property, double* T, double* value)
{
    return MixValue(material, kFreezing, *property, *T, value);
}

int thPhasePropValue(ThSolidProp* material, int* region, int* property, double* T, double* value)
{
    int status = thGetPhaseRegion(material, region, T, region);
    int s = 0;
    switch (*region) {
    case TH_REGION_SOLID:
    case TH_REGION_SOLID_BETWEEN: s = thSolidPropValue(material, property, T, value); break;
    case TH_REGION_LIQUID:
    case TH_REGION_LIQUID_BETWEEN: s = thLiquidPropValue(material, property, T, value); break;
    case TH_REGION_MELTING: s = thMeltingMixValue(material, property, T, value); break;
    case TH_REGION_FREEZING: s = thFreezingMixValue(material, property, T, value); break;
    default: break;
    }
    status = Worst(status, s);
    status = Worst(status, thCheckPhaseRegion(material, region, T));
    return Worst(status, 0);
}

int thrhoti_(int* region, double* T, int* index, double* value)
{
    return PhaseEvaluator(TH_DENSITY, region, T, index, value);
}
int thcpti_(int* region, double* T, int* index, double* value)
{
    return PhaseEvaluator(TH_SPECIFIC_HEAT, region, T, index, value);
}
int thlamti_(int* region, double* T, int* index, double* value)
{
    return PhaseEvaluator(TH_CONDUCTIVITY, region, T, index, value);
}
int thhti_(int* region, double* T, int* index, double* value)
{
    return PhaseEvaluator(TH_ENTHALPY, region, T, index, value);
}

int thalpha2ti_(int* region, double* T, int* index, double* value)
{
    double rho = 0.0, cp = 0.0, k = 0.0;
    int status = thrhoti_(region, T, index, &rho);
    status = Worst(status, thcpti_(region, T, index, &cp));
    status = Worst(status, thlamti_(region, T, index, &k));
    *value = k / (rho * cp);
    return status;
}

int thsolidfraction_(int* region, double* T, int* index, double* fraction)
{
    return zyr::submodels::thermal::SolidFraction(Lookup(index), region, T, fraction);
}

int thdtdt_(double* T, double* heatFlow, double* mass, int* pair, double* specificHeat, double* derivative)
{
    const int status = thcpti_(&pair[1], T, &pair[0], specificHeat);
    *derivative = *heatFlow / (*specificHeat * *mass);
    return status;
}

}  // extern "C"
