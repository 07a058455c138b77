/*
 * Builds and evaluates gas mixtures. A caller registers a blank record, and BuildMixtureData fills
 * its MIXTURE_DATA with the species, normalized mass fractions, mole fractions and Wilke pair
 * factors F and G. It then derives, in order, the mixture gas constant, a pseudo-pure cubic
 * equation-of-state record, a merged specific-heat table and the transport breakpoints, each over
 * the intersection of the weighted species' validity ranges. When a species uses the law type,
 * BuildMixtureLawRecords then replaces those records with quadratic transport fits sampled at 31
 * temperatures. Results follow one status rule: 0 for success, 1 after a warning, 2 for a refusal.
 */
#include "properties/gases/gas_mixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numerics/interpolation/linear_lookup.h"
#include "numerics/solve/root_finding.h"
#include "properties/gases/gas_laws.h"
#include "properties/gases/gas_properties.h"
#include "properties/gases/gas_registry.h"
#include "properties/gases/gases_impl.h"
#include "core/messages.h"

namespace zyr::properties::gases {
namespace {

// The label handed to every checked allocation of the mixture block and to FatalAllocError.
constexpr const char* kNoMixture = "unable to create MIXTURE_DATA structure";

// Nested variable-composition mixtures are refused in step 1 of BuildMixtureData.
bool IsVariableMixture(int t)
{
    return t == PN_GAS_MIXTURE_VARIABLE || t == PN_GAS_MIXTURE_SIMPLE_VARIABLE || t == PN_GAS_MIXTURE_LAW_VARIABLE;
}

// Fixed-composition species are accepted with a warning about transport accuracy.
bool IsFixedMixture(int t)
{
    return t == PN_GAS_MIXTURE_FIXED || t == PN_GAS_MIXTURE_SIMPLE_FIXED || t == PN_GAS_MIXTURE_LAW_FIXED;
}


// Takes the number by value so GetGasRecord can be given the address of a local copy.
pn_gas* Species(int number) { return GetGasRecord(&number); }

// The largest species count whose n x n pair tables an int can index.
constexpr int kMaxMixtureSpecies = 46340;

// Reallocates a mixture array to n doubles; a null block (first build) is allocated fresh, so a
// rebuilt record reuses its arrays.
double* Resized(double* block, int n)
{
    return static_cast<double*>(CheckedRealloc(block, static_cast<std::size_t>(n) * sizeof(double), kNoMixture));
}

// Frees the arrays only a variable composition uses and nulls every pointer, so a second call
// (rebuild, then FreeMixtureData) frees nothing twice.
void FreeVariableBlock(MIXTURE_DATA* m)
{
    std::free(m->fluid);
    std::free(m->r);
    std::free(m->M);
    std::free(m->h_liquid_ref);
    std::free(m->s_liquid_ref);
    // The reference lets the loop null each work slot in place.
    for (double*& w : m->work) {
        std::free(w);
        w = nullptr;
    }
    m->fluid = nullptr;
    m->r = m->M = m->h_liquid_ref = m->s_liquid_ref = nullptr;
}

double* ZeroedArray(int n)
{
    return static_cast<double*>(CheckedCalloc(static_cast<std::size_t>(n), sizeof(double), kNoMixture));
}

// Intersection of the species' [lo, hi] bounds given by `bounds`, over the first species and every
// further species with mass fraction above 1e-15. 0 with the domain line, or 2 with the
// no-intersection message.
template <class Bounds>
int Intersect(int number, Bounds&& bounds, double* Tmin, double* Tmax, const char* none_msg, const char* line_msg,
              bool print_line)
{
    const MIXTURE_DATA* m = GetMixtureData(number);
    double lo = 0.0, hi = 0.0;
    // The first species seeds both bounds whatever its fraction, so it always takes part; later
    // species count only when weighted.
    bounds(m->species[0], &lo, &hi);
    int lo_gas = m->species[0], hi_gas = m->species[0];
    for (int i = 1; i < m->count; ++i) {
        // The negated test also skips NaN fractions.
        if (!(m->mass_fractions[i] > 1e-15)) continue;
        double l = 0.0, h = 0.0;
        bounds(m->species[i], &l, &h);
        // Raising the lower and lowering the upper bound intersects the ranges: [200, 6000] and
        // [300, 1000] give [300, 1000], with lo_gas and hi_gas naming the species that set each
        // bound for the message.
        if (l > lo) {
            lo = l;
            lo_gas = m->species[i];
        }
        if (h < hi) {
            hi = h;
            hi_gas = m->species[i];
        }
    }
    *Tmin = lo;
    *Tmax = hi;
    // Equal bounds count as no intersection; Tmin and Tmax are written even then.
    if (lo >= hi) {
        FPrintMessage(stderr, none_msg, lo, lo_gas, hi, hi_gas);
        return 2;
    }
    if (print_line) FPrintMessage(stdout, line_msg, number, lo, hi);
    return 0;
}

// A table of count sets has count - 1 bounds, so bounds[count - 2] is the last. Example: n = 2
// ranges give count 4 and bounds q0..q2. A missing table gives [0, 0], which empties the
// intersection once any weighted species has a positive lower bound.
void TableBounds(const pn_gas* g, int count, const double* bounds, double* lo, double* hi)
{
    if (count >= 2 && bounds) {
        *lo = bounds[0];
        *hi = bounds[count - 2];
    } else {
        *lo = *hi = 0.0;
    }
    (void)g;
}

// Transport breakpoints of the species merged over [Tmin, Tmax], installed with zero fit sets.
void InstallTransportBreakpoints(pn_gas* gas, double Tmin, double Tmax, bool viscosity)
{
    const MIXTURE_DATA* m = gas->mixture;
    std::vector<int> counts(static_cast<std::size_t>(m->count));
    std::vector<double*> arrays(static_cast<std::size_t>(m->count));
    for (int i = 0; i < m->count; ++i) {
        const pn_gas* s = Species(m->species[i]);
        const int c = viscosity ? s->mu_count : s->lambda_count;
        // c - 1 is the species' bound count; a species without mole weight or with fewer than two
        // sets adds no breakpoints.
        counts[static_cast<std::size_t>(i)] = m->mole_fractions[i] > 1e-15 && c >= 2 ? c - 1 : 0;
        arrays[static_cast<std::size_t>(i)] = viscosity ? s->mu_bounds : s->lambda_bounds;
    }
    int count = 0;
    double* list = nullptr;
    MergeBreakpoints(counts.data(), arrays.data(), m->count, Tmin, Tmax, &count, &list);
    const int intervals = count - 1;
    // Laid out as SetViscosityTable reads it: interval count, count bounds, then one all-zero fit
    // set per interval. A zero set evaluates to exp(0) times the table's scale.
    std::vector<double> values(static_cast<std::size_t>(1 + count + PN_FIT_SET_SIZE * intervals), 0.0);
    // MergeBreakpoints always returns at least Tmin and Tmax, so intervals is at least 1 and
    // RangeCount accepts it.
    values[0] = intervals;
    std::copy(list, list + count, values.begin() + 1);
    // The list is allocated by MergeBreakpoints and owned here.
    std::free(list);
    if (viscosity)
        SetViscosityTable(values.data(), gas);
    else
        SetConductivityTable(values.data(), gas);
}

// The pseudo-pure equation-of-state record of a mixture: kind, M, Tc, pc, omega, Tmin, Tmax, s.
void SetMixtureEos(pn_gas* gas, int kind, double Tmin, double Tmax, double mixing_scalar)
{
    const MIXTURE_DATA* m = gas->mixture;
    // rec[1] is the molar mass R/r, so SetGasEosParameters recomputes the same gas constant. With
    // kind 0, Tc, pc and omega stay 0.
    double rec[PN_EOS_RECORD_SIZE] = {static_cast<double>(kind), kRgas / *gas->r, 0, 0, 0, Tmin, Tmax, mixing_scalar};
    if (kind != 0) {
        // The mixture a and b come from the species' own a and b. The pseudo-critical point
        // inverts the pure-gas formulas, so SetGasEosParameters, applying them, yields these a and
        // b again.
        const double a = MixtureEosA(m->mass_fractions, m->species, m->count);
        const double b = MixtureEosB(m->mass_fractions, m->species, m->count);
        rec[2] = PseudoCriticalTemperature(a, b, *gas->r, kind);
        rec[3] = PseudoCriticalPressure(a, b, *gas->r, kind);
        rec[4] = MixtureAcentricFactor(m->mole_fractions, m->species, m->count);
    }
    // Also stores the domain and mixing scalar and forgets the cached volume.
    SetGasEosParameters(rec, gas);
}

// The mixture's piecewise specific heat over [Tmin, Tmax]: the species' breakpoints merged, and
// on each interval the mole-weighted sum of the set that each species uses at its middle.
// A species of no weight takes no part (it may have no specific-heat table at all, a gas with
// two-phase properties for instance); a weighted species without one is refused: 2 after a
// message, else 0.
int InstallMergedCpTable(pn_gas* gas, double Tmin, double Tmax, int extrapolation)
{
    const MIXTURE_DATA* m = gas->mixture;
    const int n = m->count;
    std::vector<int> counts(static_cast<std::size_t>(n));
    std::vector<double*> arrays(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const pn_gas* s = Species(m->species[i]);
        const bool weighted = m->mole_fractions[i] > 1e-15;
        // Only weighted species are checked, because only they are read below.
        if (weighted && (s->cp_count < 2 || !s->cp_sets || !s->cp_bounds)) {
            FPrintMessage(stderr,
                          "\nIn the mixture index %d, the species #%d with index %d has no specific-heat table.\n",
                          gas->number, i + 1, m->species[i]);
            return 2;
        }
        // cp_count - 1 is the species' bound count; an unweighted species contributes no
        // breakpoints.
        counts[static_cast<std::size_t>(i)] = weighted ? s->cp_count - 1 : 0;
        arrays[static_cast<std::size_t>(i)] = s->cp_bounds;
    }
    int count = 0;
    double* list = nullptr;
    MergeBreakpoints(counts.data(), arrays.data(), n, Tmin, Tmax, &count, &list);
    const int intervals = count - 1;
    std::vector<double> values(static_cast<std::size_t>(1 + count + PN_CP_SET_SIZE * intervals), 0.0);
    values[0] = intervals;
    std::copy(list, list + count, values.begin() + 1);
    for (int k = 0; k < intervals; ++k) {
        // The interval middle chooses each species' set without landing on a breakpoint. Example:
        // the interval [200, 1000] uses the set that holds 600 K.
        double Tm = 0.5 * (list[k] + list[k + 1]);
        double* block = values.data() + 1 + count + PN_CP_SET_SIZE * k;
        for (int i = 0; i < n; ++i) {
            if (counts[static_cast<std::size_t>(i)] == 0) continue;
            double* set = nullptr;
            int s = m->species[i];
            // FindCpSet takes pointers, hence the local copies Tm and s.
            FindCpSet(&Tm, &set, &s);
            // With x_i = w_i r_i / r, the sum gives r * sum x_i cp_i/r_i = sum w_i cp_i: the
            // mass-weighted cp, h and s constants. SetCpTable then shifts the upper sets'
            // constants to keep cp, h and s continuous at each breakpoint.
            for (int c = 0; c < PN_CP_SET_SIZE; ++c) block[c] += m->mole_fractions[i] * set[c];
        }
    }
    std::free(list);
    // BuildMixtureData passes 2 (quadratic ends); BuildMixtureLawRecords passes 1 (linear).
    SetCpTable(values.data(), extrapolation, gas);
    return 0;
}

}  // namespace
}  // namespace zyr::properties::gases

using namespace zyr::properties::gases;

extern "C" {

int sag_register_gas_mixture_(double* mass_fractions, int* species, int n, int kind, int number,
                              const char* description, int instance)
{
    // Only kinds 3 and 4 have a mixture gas type; another kind would register a record no
    // property function can evaluate: refused.
    if (kind != 3 && kind != 4) {
        FPrintMessage(stderr,
                      "\nGas mixture with index %d: kind %d is neither 3 (fixed composition) nor 4 (variable "
                      "composition); the mixture is not registered.\n",
                      number, kind);
        return 2;
    }
    // Kind 3 registers a fixed composition, kind 4 a variable one; BuildMixtureData may switch the
    // type to a simple or law variant.
    pn_gas* gas = sag_register_blank_gas_(number, description, instance,
                                          kind == 3 ? PN_GAS_MIXTURE_FIXED : PN_GAS_MIXTURE_VARIABLE);
    int status = BuildMixtureData(mass_fractions, species, n, gas);
    if (status == 2) {
        FreeGasNumber(&number);  // a half-built mixture must not be evaluated
        return 2;
    }
    // A law type is set in step 5 when any species uses the obsolete law definition. The law
    // records then overwrite the equation of state, transport tables and cp table just built.
    if (gas->gas_type == PN_GAS_MIXTURE_LAW_FIXED || gas->gas_type == PN_GAS_MIXTURE_LAW_VARIABLE) {
        status = std::max(status, BuildMixtureLawRecords(&number));
        // The record is looked up again by number, as BuildMixtureLawRecords found it.
        gas = GetGasRecord(&number);
    }
    // Simple mixtures end with cubic kind -1, replacing the kind SetMixtureEos stored.
    if (gas->gas_type == PN_GAS_MIXTURE_SIMPLE_FIXED || gas->gas_type == PN_GAS_MIXTURE_SIMPLE_VARIABLE)
        gas->cubic_kind = -1;
    return status;
}

// Returns 0, 1 (obsolete law species, or fractions reset) or 2. It may run again on the same
// record: its arrays are reallocated and the variable block is rebuilt.
int BuildMixtureData(double* mass_fractions, int* species, int n, pn_gas* gas)
{
    // Without species the mixing rules divide by empty sums: refused.
    if (n < 1 || !mass_fractions || !species) {
        FPrintMessage(stderr, "\nThe mixture with index %d has no species; a mixture needs at least one.\n",
                      gas->number);
        // Refused before anything is allocated or named.
        return 2;
    }
    // The pair tables hold n x n entries indexed by int: a count whose square does not fit is
    // refused before anything is allocated.
    if (n > kMaxMixtureSpecies) {
        FPrintMessage(stderr, "\nThe mixture with index %d has %d species; at most %d are allowed.\n", gas->number, n,
                      kMaxMixtureSpecies);
        return 2;
    }
    PN_Gas_Props* props = Props();
    // Gas numbers are 1-based and must name a record that is not free; without a property store
    // nothing is defined.
    auto defined = [props](int s) {
        return s >= 1 && props && s <= props->gas_count && props->gases[s - 1].gas_type != PN_GAS_FREE;
    };
    // Step 1: species check (an undefined species is no mixture; it is refused in step 3).
    for (int i = 0; i < n; ++i) {
        const int s = species[i];
        // Undefined species are skipped here so that no missing record is read.
        if (!defined(s)) continue;
        const int t = Species(s)->gas_type;
        if (IsVariableMixture(t)) {
            FPrintMessage(stderr, "\nIn the mixture index %d, the species #%d with index %d is a GM mixture.\n",
                          gas->number, i + 1, s);
            FPrintMessage(stderr, "\nThis is not allowed.\n");
            return 2;
        }
        if (IsFixedMixture(t)) {
            FPrintMessage(stderr, "\nIn the mixture index %d, the species #%d with index %d is a PN mixture.\n",
                          gas->number, i + 1, s);
            FPrintMessage(
                stderr, "\nFor absolute viscosity and thermal conductivity, this could lead to inaccurate results.\n");
            FPrintMessage(stderr, "\nWarning in %s instance %d.\n", gas->submodel, gas->instance);
        }
    }
    // Step 2: name and record.
    std::snprintf(gas->name, sizeof gas->name, "Mixture of %d species", n);
    // The zeroed block starts with null pointers, so the first reallocations act as allocations.
    if (!gas->mixture) {
        gas->mixture = static_cast<MIXTURE_DATA*>(std::calloc(1, sizeof(MIXTURE_DATA)));
        if (!gas->mixture) FatalAllocError(kNoMixture);
    }
    MIXTURE_DATA* m = gas->mixture;
    m->count = n;
    m->species = static_cast<int*>(CheckedRealloc(m->species, static_cast<std::size_t>(n) * sizeof(int), kNoMixture));
    // Example of the count bound: 46340 squared is 2147395600, which is within the int maximum of
    // 2147483647, while 46341 squared is not.
    m->F = Resized(m->F, n * n);
    m->G = Resized(m->G, n * n);
    m->mole_fractions = Resized(m->mole_fractions, n);
    m->mass_fractions = Resized(m->mass_fractions, n);
    std::copy(species, species + n, m->species);
    // Step 3: variable-composition block. A species that is not defined stops the run for a
    // variable composition; a fixed composition is refused with status 2. Nothing below may read
    // the record of an undefined species.
    const int registered = gas->gas_type;
    for (int i = 0; i < n; ++i) {
        if (defined(species[i])) continue;
        FPrintMessage(stderr, "Gas with index %d is not defined.\n", species[i]);
        // A variable composition stops the run. A fixed one returns 2, and
        // sag_register_gas_mixture_ then frees the number.
        if (registered == PN_GAS_MIXTURE_VARIABLE) {
            FPrintMessage(stderr, "Fatal error while registering gas mixture with index %d.\n", gas->number);
            ExitSimulation(1);
        }
        return 2;
    }
    m->var_a = m->var_b = -1;
    m->liquid_phase = 0;
    m->condensing = -1;
    m->state = nullptr;
    // The block is freed before it is reallocated, so a rebuilt variable mixture drops its old
    // arrays and a fixed one keeps none.
    FreeVariableBlock(m);
    if (registered == PN_GAS_MIXTURE_VARIABLE) {
        m->fluid = static_cast<int*>(CheckedCalloc(static_cast<std::size_t>(n), sizeof(int), kNoMixture));
        m->r = ZeroedArray(n);
        m->M = ZeroedArray(n);
        m->h_liquid_ref = ZeroedArray(n);
        m->s_liquid_ref = ZeroedArray(n);
        for (double*& w : m->work) w = ZeroedArray(n);
        for (int i = 0; i < n; ++i) {
            const pn_gas* s = Species(species[i]);
            m->fluid[i] = -2;
            m->r[i] = *s->r;
            m->M[i] = *s->molar_mass;
        }
    }
    // Step 4: Wilke's factors.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // ratio is M_i/M_j, giving F = 1/sqrt(8(1 + ratio)) and G = ratio^(1/4). Example:
            // equal molar masses give F = 1/4 and G = 1.
            const double ratio = *Species(species[i])->molar_mass / *Species(species[j])->molar_mass;
            m->F[i * n + j] = 1.0 / std::sqrt(8.0 * (1.0 + ratio));
            m->G[i * n + j] = std::pow(ratio, 0.25);
        }
    // Step 5: species scan.
    int status = 0;
    const bool fixed = registered == PN_GAS_MIXTURE_FIXED;
    for (int i = 0; i < n; ++i) {
        // The scan stops at the first user or TPF species, whose simple type replaces a law type
        // set by an earlier species; a law species after it is not reported.
        const int t = Species(species[i])->gas_type;
        if (t == PN_GAS_USER || t == PN_GAS_TPF) {
            FPrintMessage(stdout,
                          "\nIn the mixture index %d, the species #%d with index %d is a %s. Simple mixing rules will "
                          "apply, whatever the setting for other species.\n",
                          gas->number, i + 1, species[i],
                          t == PN_GAS_USER ? "user defined gas" : "gas using TPF properties");
            gas->gas_type = fixed ? PN_GAS_MIXTURE_SIMPLE_FIXED : PN_GAS_MIXTURE_SIMPLE_VARIABLE;
            break;
        }
        if (t == PN_GAS_LAW) {
            FPrintMessage(stderr,
                          "\nThe mixture with index %d is built with an obsolete gas definition (gas index %d).",
                          gas->number, species[i]);
            FPrintMessage(stderr, "\nYou should update the submodel defining this gas in the sketch.\n");
            gas->gas_type = fixed ? PN_GAS_MIXTURE_LAW_FIXED : PN_GAS_MIXTURE_LAW_VARIABLE;
            status = std::max(status, 1);
        }
    }
    // Step 6: fractions and gas constant.
    double S = 0.0;
    // Raw fractions are normalized by their sum. Example: 2 and 6 become 0.25 and 0.75.
    for (int i = 0; i < n; ++i) S += mass_fractions[i];
    double r = 0.0;
    // The negated test also catches a NaN sum.
    if (!(S > 0.0)) {
        FPrintMessage(stderr,
                      "\nSum of mass fractions of all %d species is negative or null (%f <= 0) which is not allowed.\n",
                      n, S);
        FPrintMessage(stderr,
                      "\nMass fraction of the first species (index %d) has been arbitrarily set to 1. All other mass "
                      "fractions have been arbitrarily set to 0.\n",
                      species[0]);
        for (int i = 0; i < n; ++i) m->mass_fractions[i] = i == 0 ? 1.0 : 0.0;
        r = *Species(species[0])->r;
        status = std::max(status, 1);
    } else {
        for (int i = 0; i < n; ++i) {
            m->mass_fractions[i] = mass_fractions[i] / S;
            if (m->mass_fractions[i] != 0.0) r += m->mass_fractions[i] * *Species(species[i])->r;
        }
    }
    // r <= 0 made the mole fractions below (and every density) infinite or negative: refused.
    if (!(r > 0.0)) {
        FPrintMessage(stderr, "\nThe mixture with index %d has a gas constant of %g J/kg/K; it must be positive.\n",
                      gas->number, r);
        return 2;
    }
    // x_i = w_i r_i / r, with r = sum w_i r_i, so the fractions sum to 1. Example: w = 0.5 and 0.5
    // with r_i = 4124 and 297 give r = 2210.5 and x = 0.933 and 0.067.
    for (int i = 0; i < n; ++i) m->mole_fractions[i] = m->mass_fractions[i] * *Species(species[i])->r / r;
    // Also sets the molar mass R/r and forgets the cached volume.
    SetGasConstant(gas, r);
    // Steps 7 and 8: equation of state.
    int number = gas->number;
    int kind = 0;
    double Tmin = 0.0, Tmax = 0.0;
    // Each domain failure returns 2 with the record half-built; the steps run in order because
    // each builds on the gas constant and the mixture block.
    if (MixtureEosDomain(&kind, &Tmin, &Tmax, &number) == 2) return 2;
    // The mixing scalar is mole-weighted.
    SetMixtureEos(gas, kind, Tmin, Tmax, MixtureMixingScalar(m->mole_fractions, m->species, n));
    // Step 9: specific heat.
    if (MixtureCpDomain(&Tmin, &Tmax, &number) == 2) return 2;
    if (InstallMergedCpTable(gas, Tmin, Tmax, 2) == 2) return 2;
    // Steps 10 and 11: transport breakpoints.
    if (MixtureViscosityDomain(&Tmin, &Tmax, &number) == 2) return 2;
    InstallTransportBreakpoints(gas, Tmin, Tmax, true);
    if (MixtureConductivityDomain(&Tmin, &Tmax, &number) == 2) return 2;
    InstallTransportBreakpoints(gas, Tmin, Tmax, false);
    return status;
}

int BuildMixtureLawRecords(int* number)
{
    pn_gas* gas = CheckedGas(number);
    MIXTURE_DATA* m = gas->mixture;
    if (!m) return 2;
    int kind = 0, status = 0;
    double Tmin = 0.0, Tmax = 0.0;
    // std::max(0, ...) ignores negative results. The equation-of-state bounds are saved before the
    // cp domain overwrites Tmin and Tmax.
    status = std::max(status, std::max(0, MixtureEosDomain(&kind, &Tmin, &Tmax, number)));
    const double eos_min = Tmin, eos_max = Tmax;
    // The cp domain is checked only for its status; its bounds are replaced next.
    status = std::max(status, std::max(0, MixtureCpDomain(&Tmin, &Tmax, number)));
    status = std::max(status, std::max(0, MixtureViscosityDomain(&Tmin, &Tmax, number)));
    const double mu_min = Tmin, mu_max = Tmax;
    status = std::max(status, std::max(0, MixtureConductivityDomain(&Tmin, &Tmax, number)));
    // All four domains are checked before refusing, so every no-intersection message prints.
    if (status == 2) return 2;
    // Both transport fits use the viscosity domain.
    Tmin = mu_min;
    Tmax = mu_max;
    // A fixed mixing scalar replaces the mole-weighted one that BuildMixtureData stored.
    SetMixtureEos(gas, kind, eos_min, eos_max, 999999999999999.0);
    if (kind != 0) {
        const double Tc = gas->eos_coef[3];
        // Each species after the first is compared, weighted or not, with the mixture's
        // pseudo-critical temperature. Example: a 150 K mixture with a 300 K species warns once,
        // then the loop ends.
        for (int i = 1; i < m->count; ++i) {
            if (Species(m->species[i])->eos_coef[3] >= 2.0 * Tc) {
                FPrintMessage(stderr,
                              "Mixture index %d does mix gas species having really different critical temperature\n",
                              gas->number);
                FPrintMessage(stderr,
                              "This could lead to trouble in computed mixture properties and/or slow down "
                              "drastically computations time.\n");
                FPrintMessage(stderr, "This warning will not be again displayed.\n");
                FPrintMessage(stderr, "\nWarning in %s instance %d (gas index = %d).\n", gas->submodel, gas->instance,
                              gas->number);
                break;
            }
        }
    }
    // Transport law records fitted over the viscosity domain.
    double Tk[31], mu[31], lam[31], y[31], z[31], dT[31];
    const double Tm = 0.5 * (Tmin + Tmax);
    for (int k = 0; k <= 30; ++k) {
        // 31 evenly spaced points at 101300 Pa. Example: [200, 1000] K gives steps of 26.67 K.
        Tk[k] = Tmin + k * (Tmax - Tmin) / 30.0;
        mu[k] = MixtureViscosity(101300.0, Tk[k], m->mole_fractions, m->species, m->count, gas->number);
        lam[k] = MixtureConductivity(101300.0, Tk[k], m->mole_fractions, m->species, m->count, gas->number);
    }
    int n31 = 31, held = -1, extrapolate = 1;
    double x = Tm;
    // Tm equals Tk[15] up to rounding, so the interpolated value is about mu[15].
    const double mum = lininterp1d(&x, Tk, mu, &n31, &held, &extrapolate);
    held = -1;
    const double lamm = lininterp1d(&x, Tk, lam, &n31, &held, &extrapolate);
    for (int k = 0; k <= 30; ++k) {
        // Viscosity is fitted as log10 of its ratio to the middle value and conductivity as its
        // plain ratio, both as quadratics in T - Tm.
        y[k] = std::log10(mu[k] / mum);
        z[k] = lam[k] / lamm;
        dT[k] = Tk[k] - Tm;
    }
    int ier = 0;
    double* c = polyfit(dT, y, 31, 2, &ier);
    // d is fitted only after c succeeds, so the failure branch frees at most c.
    double* d = c ? polyfit(dT, z, 31, 2, &ier) : nullptr;
    if (!c || !d) {
        std::free(c);
        FPrintMessage(stderr, "\nThe transport laws of the mixture with index %d could not be fitted.\n", gas->number);
        return 2;
    }
    // One range [Tmin, Tmax] with an all-zero fit set replaces both transport tables.
    const double bounds[1 + 2 + PN_FIT_SET_SIZE] = {1, Tmin, Tmax, 0, 0, 0, 0};
    SetViscosityTable(bounds, gas);
    SetConductivityTable(bounds, gas);
    // Each record holds the middle value, the three fitted coefficients and Tm.
    const double mu_law[PN_LAW_SIZE] = {mum, c[0], c[1], c[2], Tm};
    const double lam_law[PN_LAW_SIZE] = {lamm, d[0], d[1], d[2], Tm};
    std::copy(mu_law, mu_law + PN_LAW_SIZE, gas->mu_law);
    std::copy(lam_law, lam_law + PN_LAW_SIZE, gas->lambda_law);
    std::free(c);
    std::free(d);
    // Specific heat over the species' specific-heat ranges (the smallest lower and the largest
    // upper bound), piecewise on their merged breakpoints. Two intervals split at the largest
    // species middle (3100 K for a table gas of [200, 6000] K) extrapolated the other species'
    // low sets far past their own breakpoints: cp 24 % high at 1800 K inside the domain.
    // Species of no weight take no part, the first one included (it may have no table).
    double lo = 0.0, hi = 0.0;
    // The first weighted species seeds the range and the others widen it (a union). With no
    // weighted species it stays [0, 0].
    bool first = true;
    for (int i = 0; i < m->count; ++i) {
        if (!(m->mole_fractions[i] > 1e-15)) continue;
        int s = m->species[i];
        double l = 0.0, h = 0.0, md = 0.0;
        GetCpRange(&l, &h, &md, &s);
        lo = first ? l : std::min(lo, l);
        hi = first ? h : std::max(hi, h);
        first = false;
    }
    // Linear extrapolation beyond the union.
    if (InstallMergedCpTable(gas, lo, hi, 1) == 2) return 2;
    return status;
}

int MixtureEosDomain(int* kind, double* Tmin, double* Tmax, int* number)
{
    const MIXTURE_DATA* m = GetMixtureData(*number);
    if (!m || m->count < 1) return 2;
    // The first species' kind is used even when its fraction is negligible; only weighted later
    // species must match it.
    const int first_kind = Species(m->species[0])->cubic_kind;
    for (int i = 1; i < m->count; ++i) {
        if (!(m->mass_fractions[i] > 1e-15)) continue;
        if (Species(m->species[i])->cubic_kind != first_kind) {
            FPrintMessage(stderr,
                          "\nAll species in the mixture should have the same equation of state, which is not the case "
                          "for species #%d with index %d.\n",
                          i + 1, m->species[i]);
            return 2;
        }
    }
    *kind = first_kind;
    // The domain line prints only for cubic kinds 1 to 4.
    return Intersect(
        *number,
        [](int s, double* lo, double* hi) {
            const pn_gas* g = Species(s);
            *lo = g->eos_tmin;
            *hi = g->eos_tmax;
        },
        Tmin, Tmax,
        "\nThere is no intersection of validity domain for equation of state: higher minimal temperature = %.3f (in "
        "species #%d), lower maximal temperature = %.3f (in species #%d).\n",
        "\nValidity domain for equation of state for mixture with index %d: [Tmin = %.3f K ; Tmax = %.3f K]",
        first_kind >= 1 && first_kind <= 4);
}

int MixtureCpDomain(double* Tmin, double* Tmax, int* number)
{
    const MIXTURE_DATA* m = GetMixtureData(*number);
    if (!m || m->count < 1) return 2;
    return Intersect(
        *number,
        [](int s, double* lo, double* hi) {
            double mid = 0.0;
            // GetCpRange gives [0, 0] for tables with fewer than three entries.
            GetCpRange(lo, hi, &mid, &s);
        },
        Tmin, Tmax,
        "\nThere is no intersection of validity domain for Cp, h and s: higher minimal temperature = %.3f (in species "
        "#%d), lower maximal temperature = %.3f (in species #%d).\n",
        "\nValidity domain for Cp, h and s for mixture with index %d: [Tmin = %.3f K ; Tmax = %.3f K]", true);
}

int MixtureViscosityDomain(double* Tmin, double* Tmax, int* number)
{
    const MIXTURE_DATA* m = GetMixtureData(*number);
    if (!m || m->count < 1) return 2;
    return Intersect(
        *number,
        [](int s, double* lo, double* hi) {
            const pn_gas* g = Species(s);
            TableBounds(g, g->mu_count, g->mu_bounds, lo, hi);
        },
        Tmin, Tmax,
        "\nThere is no intersection of validity domain for mu: higher minimal temperature = %.3f (in species #%d), "
        "lower maximal temperature = %.3f (in species #%d).\n",
        "\nValidity domain for mu for mixture with index %d: [Tmin = %.3f K ; Tmax = %.3f K]", true);
}

int MixtureConductivityDomain(double* Tmin, double* Tmax, int* number)
{
    const MIXTURE_DATA* m = GetMixtureData(*number);
    if (!m || m->count < 1) return 2;
    return Intersect(
        *number,
        [](int s, double* lo, double* hi) {
            const pn_gas* g = Species(s);
            TableBounds(g, g->lambda_count, g->lambda_bounds, lo, hi);
        },
        Tmin, Tmax,
        "\nThere is no intersection of validity domain for lambda: higher minimal temperature = %.3f (in species "
        "#%d), lower maximal temperature = %.3f (in species #%d).\n",
        "\nValidity domain for lambda for mixture with index %d: [Tmin = %.3f K ; Tmax = %.3f K]", true);
}

void MergeBreakpoints(const int* counts, double* const* breakpoints, int n, double Tmin, double Tmax, int* count,
                      double** list)
{
    // Seeded with the domain ends. Bounds outside [Tmin, Tmax] and exact duplicates are dropped,
    // and upper_bound insertion keeps the list sorted. Example: [300, 2000] with bounds {200,
    // 1000, 6000} and {300, 1000, 5000} gives {300, 1000, 2000}.
    std::vector<double> merged{Tmin, Tmax};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < counts[i]; ++k) {
            const double c = breakpoints[i][k];
            if (c < Tmin || c > Tmax) continue;
            if (std::find(merged.begin(), merged.end(), c) != merged.end()) continue;
            merged.insert(std::upper_bound(merged.begin(), merged.end(), c), c);
        }
    *count = static_cast<int>(merged.size());
    *list = static_cast<double*>(CheckedCalloc(merged.size(), sizeof(double), "MergeBreakpoints"));
    std::copy(merged.begin(), merged.end(), *list);
}

double MixtureEosA(const double* mass_fractions, const int* species, int n)
{
    double s = 0.0;
    // a mixes as (sum w_i sqrt(a_i))^2 with mass fractions. Example: a = 1 and 4 at 0.5 each give
    // 2.25.
    for (int i = 0; i < n; ++i) s += mass_fractions[i] * std::sqrt(Species(species[i])->eos_coef[0]);
    return s * s;
}

double MixtureEosB(const double* mass_fractions, const int* species, int n)
{
    double s = 0.0;
    // b is the mass-weighted mean.
    for (int i = 0; i < n; ++i) s += mass_fractions[i] * Species(species[i])->eos_coef[1];
    return s;
}

double MixtureAcentricFactor(const double* mole_fractions, const int* species, int n)
{
    double s = 0.0;
    // Omega is mole-weighted, as the mixing scalar below.
    for (int i = 0; i < n; ++i) s += mole_fractions[i] * Species(species[i])->acentric;
    return s;
}

double MixtureMixingScalar(const double* mole_fractions, const int* species, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += mole_fractions[i] * Species(species[i])->mixing_scalar;
    return s;
}

// The constants invert a = Omega_a r^2 Tc^2 / pc and b = Omega_b r Tc / pc of SetGasEosParameters:
// 8/27 and 1/27 (van der Waals), Omega_b / Omega_a and Omega_b^2 / Omega_a (Redlich-Kwong, Soave,
// Peng-Robinson; Redlich-Kwong's a carries a further sqrt(Tc)).
double PseudoCriticalTemperature(double a, double b, double r, int kind)
{
    switch (kind) {
    case 1: return 0.2962962962962963 * a / (b * r);
    case 2: return std::pow(0.20267685355468126 * a / (b * r), 2.0 / 3.0);
    case 3: return 0.20267685355468126 * a / (b * r);
    case 4: return 0.17014439140883747 * a / (b * r);
    default: return 0.0;
    }
}

double PseudoCriticalPressure(double a, double b, double r, int kind)
{
    switch (kind) {
    case 1: return 0.037037037037037035 * a / (b * b);
    // Eliminating Tc = b pc / (Omega_b r) from Redlich-Kwong's a gives pc^(3/2) = sqrt(r) a
    // Omega_b^(5/2) / (Omega_a b^(5/2)), hence the 2/3 and 5/3 powers.
    case 2: return std::pow(std::sqrt(r) * a / 0.42748024, 2.0 / 3.0) * std::pow(0.08664035 / b, 5.0 / 3.0);
    case 3: return 0.01755999352887633 * a / (b * b);
    case 4: return 0.013236564984149319 * a / (b * b);
    default: return 0.0;
    }
}

// The pair factors are indexed by position, so fractions and species must follow the record's
// order and n must be its count. Species without a positive fraction are skipped on both sides.
double MixtureViscosity(double p, double T, double* fractions, int* species, int n, int mixture)
{
    const MIXTURE_DATA* m = GetMixtureData(mixture);
    double mu = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!(fractions[i] > 0.0)) continue;
        int si = species[i];
        // Each pair calls pnmu_ again for species j, n^2 calls in all.
        const double mui = pnmu_(&p, &T, &si);
        double denominator = 0.0;
        for (int j = 0; j < n; ++j) {
            if (!(fractions[j] > 0.0)) continue;
            if (i == j) {
                // The diagonal term has a factor of 1.
                denominator += fractions[j];
                continue;
            }
            int sj = species[j];
            const double muj = pnmu_(&p, &T, &sj);
            // Example: identical species have G = 1 and t = 2, so F t^2 = 1, the denominator is
            // the fraction sum, and the mixture keeps the species viscosity.
            const double t = 1.0 + std::sqrt(std::fabs(mui / muj)) / m->G[i * n + j];
            denominator += fractions[j] * m->F[i * n + j] * t * t;
        }
        mu += fractions[i] * mui / denominator;
    }
    return mu;
}

double MixtureConductivity(double p, double T, double* fractions, int* species, int n, int mixture)
{
    const MIXTURE_DATA* m = GetMixtureData(mixture);
    double lam = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!(fractions[i] > 0.0)) continue;
        int si = species[i];
        const double li = pnlam_(&p, &T, &si);
        double denominator = 0.0;
        for (int j = 0; j < n; ++j) {
            if (!(fractions[j] > 0.0)) continue;
            if (i == j) {
                denominator += fractions[j];
                continue;
            }
            int sj = species[j];
            const double lj = pnlam_(&p, &T, &sj);
            // Conductivity multiplies by G where viscosity divides by it.
            const double t = 1.0 + std::sqrt(std::fabs(li / lj)) * m->G[i * n + j];
            denominator += fractions[j] * m->F[i * n + j] * t * t;
        }
        lam += fractions[i] * li / denominator;
    }
    return lam;
}

double MixtureMTerm(double omega, int number)
{
    const int kind = CheckedGas(&number)->cubic_kind;
    switch (kind) {
    // Kinds 1 and 2 have no alpha slope; 3 and 4 use the same slopes as SetGasEosParameters; any
    // other kind stops the run.
    case 1:
    case 2: return 0.0;
    case 3: return 0.48 + 1.574 * omega - 0.176 * omega * omega;
    case 4: return 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
    default:
        FPrintMessage(stderr,
                      "Calculation of the \"m\" term of a mixture is not implemented for the selected eos (eos = %d, "
                      "mixture %d).",
                      kind, number);
        FPrintMessage(stderr, "Fatal error.");
        ExitSimulation(1);
    }
}

MIXTURE_DATA* GetMixtureData(int number)
{
    // Null for an undefined number; a defined gas that is not a mixture returns its own mixture
    // field.
    if (!IsGasDefined(&number)) return nullptr;
    return GetGasRecord(&number)->mixture;
}

void FreeMixtureData(MIXTURE_DATA* data)
{
    // Frees and nulls the arrays and zeroes the count; the block itself is not freed here.
    if (!data) return;
    FreeVariableBlock(data);
    std::free(data->species);
    std::free(data->F);
    std::free(data->G);
    std::free(data->mole_fractions);
    std::free(data->mass_fractions);
    data->species = nullptr;
    data->F = data->G = data->mole_fractions = data->mass_fractions = nullptr;
    data->count = 0;
    data->state = nullptr;
}

}  // extern "C"
