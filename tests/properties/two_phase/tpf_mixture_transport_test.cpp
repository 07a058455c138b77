// Viscosity and thermal conductivity of mixtures: a fluid mixed with itself reproduces the pure
// fluid's own transport; the dilute-gas mixing against the determinant form of the first
// Chapman-Enskog approximation (Hirschfelder, Curtiss and Bird 1954, eq. 8.2-22); the
// collision integrals against the Lennard-Jones table of the same book; constituents without
// the schemes' models (own correlations, Chung's estimates) and without a crossover record;
// the refrigerant blends against published saturated-state values; every predefined mixture
// and blend over its range; the density-dependent parts through sign changes, at a trace of a
// second fluid and along isotherms through the former gas-like shortcut.
#include "properties/two_phase/tpf_mixture_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_ecs_transport.h"
#include "properties/two_phase/tpf_enhancement.h"
#include "properties/two_phase/tpf_fixed_transport.h"
#include "properties/two_phase/tpf_fluid.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_init.h"
#include "properties/two_phase/tpf_mixture.h"
#include "properties/two_phase/tpf_mixture_props.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_system.h"
#include "properties/two_phase/tpf_viscosity.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr int kN2 = 2, kCO2 = 4, kH2O = 5, kNH3 = 7, kR32 = 9, kR125 = 11, kR134a = 12, kR1234yf = 20, kC3H8 = 29,
              kC2H6 = 47;

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

int LoadPure(int index)
{
    int entry = 0, idx = index;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &w, 1, 1, &entry), 0) << index;
    return entry;
}

// A predefined blend with its constituents, as a mixture (eos 6) or by its own equation.
int LoadBlend(int code, int eos)
{
    int count = 0, idx[5];
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(code, eos, count, idx, w, 1, 1, &entry), 0) << code;
    return entry;
}

// A mixture of database fluids with the given mole fractions whose pairs carry the neutral
// interaction values (beta = gamma = 1, no departure function, transport corrections 0),
// built without a phase envelope: what the transport reads. The critical point is the
// fractions' average of the constituents'.
struct HandMixture {
    tpf_fluid* m = nullptr;

    HandMixture(const std::vector<int>& indices, const std::vector<double>& x)
    {
        const int n = static_cast<int>(indices.size());
        m = tpf_fluid_new();
        std::snprintf(m->name, sizeof m->name, "hand mixture");
        m->db_index = 1521;
        m->x = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
        for (int i = 0; i < n; ++i) {
            m->comp[i] = tpf_fluid_new();
            EXPECT_EQ(tpf_eos_setup(m->comp[i], indices[i], tpf_default_eos(indices[i])), 0) << indices[i];
            tpf_fluid_name(indices[i], m->comp[i]->name);
            m->x[i] = x[i];
        }
        // Built for one constituent (no pair is looked up), then completed for all.
        m->n_comp = 1;
        tpf_mix_model* mm = tpf_mix_model_new(m);
        m->n_comp = n;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const tpf_helm_coef* cj = static_cast<tpf_helm_fluid*>(m->comp[j]->helm_model)->coef;
                const tpf_helm_coef* ck = static_cast<tpf_helm_fluid*>(m->comp[k]->helm_model)->coef;
                mm->gamma_t[j][k] = mm->beta_t[j][k] = mm->gamma_v[j][k] = mm->beta_v[j][k] = 1.0;
                mm->pair_first[j][k] = m->comp[j]->db_index;
                mm->t_crit_pair[j][k] = std::sqrt(cj->Tred * ck->Tred);
                const double s = std::cbrt(1.0 / cj->rhored) + std::cbrt(1.0 / ck->rhored);
                mm->v_crit_pair[j][k] = j == k ? 1.0 / cj->rhored : s * s * s / 8.0;
                mm->k_t[j][k] = 2.0 * mm->t_crit_pair[j][k];
                mm->k_v[j][k] = 2.0 * mm->v_crit_pair[j][k];
            }
        m->mix_model = mm;
        m->mix_work = tpf_dep_work_new();
        m->eos_kind = TPF_KIND_MIX;
        m->molar_mass_kg = tpf_mix_molar_mass(m, m->x);
        m->molar_mass = 1000.0 * m->molar_mass_kg;
        m->r_molar = m->t_crit = m->rho_crit = m->p_crit = 0.0;
        for (int i = 0; i < n; ++i) {
            m->r_molar += x[i] * m->comp[i]->r_molar;
            m->t_crit += x[i] * m->comp[i]->t_crit;
            m->rho_crit += x[i] * m->comp[i]->rho_crit;
            m->p_crit += x[i] * m->comp[i]->p_crit;
        }
        m->r_specific = m->r_molar / m->molar_mass_kg;
        m->slot_cp = tpf_cp;
        tpf_mix_set_slots(m);
        mm->t_red_x = tpf_mix_tred(m, m->x);
        mm->rho_red_x = 1.0 / tpf_mix_vred(m, m->x);
        mm->v_red_x = 1.0 / (mm->rho_red_x * m->molar_mass);
        tpf_mix_limits(m);
        EXPECT_EQ(tpf_mix_transport_setup(m), 0);
    }
    ~HandMixture()
    {
        tpf_fluid_clear(m);
        std::free(m);
    }
    HandMixture(const HandMixture&) = delete;
    HandMixture& operator=(const HandMixture&) = delete;

    double Mu(double rho, double t) const { return m->slot_visc(m, rho, t, nullptr); }
    double Lambda(double rho, double t) const { return m->slot_cond(m, rho, t, m->slot_enh(m, rho, t, Mu(rho, t))); }
};

// The density-dependent parts, mixed: the reference's value v0 mapped onto each constituent by
// its effective molar mass, Mx_i = M0 (h_i^(2/3) (E_i / E0) / sqrt(f_i))^2 for the viscosity and
// M0 ((L0 / L_i) sqrt(f_i) / h_i^(2/3))^2 for the conductivity (values of one sign, none 0),
// with the harmonic pair mean M_ij = 2 Mx_i Mx_j / (Mx_i + Mx_j):
// viscosity E0 sum x_i x_j h_ij^(4/3) sqrt(M_ij f_ij) / (h^2 sqrt(M0)), conductivity
// sqrt(M0) L0 sum x_i x_j h_ij^(4/3) sqrt(f_ij / M_ij) / h^2. Written out here as they read.
double ByEffectiveMolarMasses(bool viscosity, const zyr::properties::tpf::MixedDensityInput& in)
{
    std::vector<double> mx(static_cast<size_t>(in.n));
    for (int i = 0; i < in.n; ++i) {
        const double h23 = std::pow(in.h_i[i], 2.0 / 3.0), sf = std::sqrt(in.f_i[i]);
        if (!in.own[i])
            mx[i] = in.m[i];
        else if (viscosity)
            mx[i] = in.m0 * std::pow(h23 * (in.v[i] / in.v0) / sf, 2.0);
        else
            mx[i] = in.m0 * std::pow((in.v0 / in.v[i]) * sf / h23, 2.0);
    }
    double sum = 0.0;
    for (int i = 0; i < in.n; ++i)
        for (int j = 0; j < in.n; ++j) {
            const double kh = in.k_h ? (*in.k_h)[i][j] : 0.0, kf = in.k_f ? (*in.k_f)[i][j] : 0.0;
            const double hij = (1.0 - kh) * std::pow(std::cbrt(in.h_i[i]) + std::cbrt(in.h_i[j]), 3.0) / 8.0;
            const double fij = (1.0 - kf) * std::sqrt(in.f_i[i] * in.f_i[j]);
            const double mij = 2.0 * mx[i] * mx[j] / (mx[i] + mx[j]);
            sum += in.x[i] * in.x[j] * std::pow(hij, 4.0 / 3.0) * (viscosity ? std::sqrt(mij * fij) : std::sqrt(fij / mij));
        }
    const double h2 = in.h * in.h;
    return viscosity ? in.v0 * sum / (h2 * std::sqrt(in.m0)) : std::sqrt(in.m0) * in.v0 * sum / h2;
}

double PureMu(tpf_fluid* f, double rho, double t) { return f->slot_visc(f, rho, t, nullptr); }
double PureLambda(tpf_fluid* f, double rho, double t)
{
    return f->slot_cond(f, rho, t, f->slot_enh(f, rho, t, PureMu(f, rho, t)));
}

// Determinant by cofactor expansion (independent of the elimination under test).
double Det(const std::vector<std::vector<double>>& a)
{
    const size_t n = a.size();
    if (n == 1) return a[0][0];
    double d = 0.0;
    for (size_t c = 0; c < n; ++c) {
        std::vector<std::vector<double>> minor;
        for (size_t r = 1; r < n; ++r) {
            std::vector<double> row;
            for (size_t k = 0; k < n; ++k)
                if (k != c) row.push_back(a[r][k]);
            minor.push_back(row);
        }
        d += (c % 2 ? -1.0 : 1.0) * a[0][c] * Det(minor);
    }
    return d;
}

// First Chapman-Enskog approximation of a gas mixture's viscosity in the determinant form of
// Hirschfelder, Curtiss and Bird (eq. 8.2-22), with the binary viscosities eta_ij of the pair
// potentials and A*_ij = Omega(2,2)*/Omega(1,1)*; micro-Pa s. The diffusion terms enter as
// rho D_ij = c A*_ij eta_ij with kinetic theory's c = 6/5, here the library's rounded constant
// c = 0.03203 / 0.026692 (the 5/(3 A*) of the book's form is 2/(c A*)).
constexpr double kDiffusionFactor = 0.03203 / 0.026692;

double HcbMixtureViscosity(const std::vector<double>& x, const std::vector<double>& m, const std::vector<double>& sigma,
                           const std::vector<double>& eps, double t, double k_sigma = 0.0, double k_eps = 0.0)
{
    const size_t n = x.size();
    std::vector<std::vector<double>> eta(n, std::vector<double>(n)), astar = eta;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const double ks = i == j ? 0.0 : k_sigma, ke = i == j ? 0.0 : k_eps;
            const double s = (1.0 - ks) * (sigma[i] + sigma[j]) / 2.0, e = (1.0 - ke) * std::sqrt(eps[i] * eps[j]);
            const double ts = t / e;
            const double o22 =
                1.16145 * std::pow(ts, -0.14874) + 0.52487 * std::exp(-0.7732 * ts) + 2.16178 * std::exp(-2.43787 * ts);
            const double o11 = 1.06036 * std::pow(ts, -0.1561) + 0.193 * std::exp(-0.47635 * ts) +
                               1.03587 * std::exp(-1.52996 * ts) + 1.76474 * std::exp(-3.89411 * ts);
            // 26.692 sqrt(M T) / (sigma^2 Omega) micropoise with sigma in Angstrom, here micro-Pa s and nm.
            eta[i][j] = 0.026692 * std::sqrt(2.0 * m[i] * m[j] * t / (m[i] + m[j])) / (s * s * o22);
            astar[i][j] = o22 / o11;
        }
    std::vector<std::vector<double>> h(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) {
        h[i][i] = x[i] * x[i] / eta[i][i];
        for (size_t k = 0; k < n; ++k) {
            if (k == i) continue;
            const double q = 2.0 * x[i] * x[k] / eta[i][k] * m[i] * m[k] / ((m[i] + m[k]) * (m[i] + m[k]));
            h[i][i] += q * (2.0 / (kDiffusionFactor * astar[i][k]) + m[k] / m[i]);
            h[i][k] = -q * (2.0 / (kDiffusionFactor * astar[i][k]) - 1.0);
        }
    }
    std::vector<std::vector<double>> b = h;
    for (size_t i = 0; i < n; ++i) b[i].push_back(x[i]);
    b.push_back(x);
    b[n].push_back(0.0);
    return -Det(b) / Det(h);
}

}  // namespace

// A binary of one fluid with itself, every interaction value neutral, has the pure fluid's
// viscosity and conductivity: the mixing rules collapse onto the constituent's own models
// (ECS on its own reference for R32, the fluid's own correlations for R134A and R125, one of
// each for R1234YF). Liquid and dense supercritical states, and a gas of R125. In the dilute
// gas of R32, R134A and R1234YF (300 K and 5, 8, 10 kg/m3) the constituent's density-dependent
// viscosity is negative where the reference's is positive (and R1234YF's conductivity
// background too); the mixing takes the reference's sign, so there the mixture is not the pure
// fluid, and its conductivity follows through the enhancement, which takes the viscosity.
TEST(TpfMixtureTransport, AFluidMixedWithItselfIsThePureFluid)
{
    zyr::test::CurrentSystem sys;
    struct State {
        double t, rho;  // K, kg/m3
    };
    struct Case {
        int index;
        std::vector<State> states;
    };
    const Case cases[] = {
        {kR32, {{250.0, 1150.0}, {320.0, 900.0}, {400.0, 500.0}}},
        {kR134a, {{260.0, 1350.0}, {400.0, 700.0}}},
        {kR125, {{290.0, 20.0}, {240.0, 1450.0}, {360.0, 900.0}}},
        {kR1234yf, {{270.0, 1150.0}, {380.0, 600.0}}},
    };
    for (const Case& c : cases) {
        tpf_fluid* pure = FluidOf(LoadPure(c.index));
        HandMixture self({c.index, c.index}, {0.4, 0.6});
        for (const State& s : c.states) {
            const double mu = PureMu(pure, s.rho, s.t), lambda = PureLambda(pure, s.rho, s.t);
            EXPECT_NEAR(self.Mu(s.rho, s.t) / mu, 1.0, 1e-9) << pure->name << " " << s.t << " K " << s.rho;
            EXPECT_NEAR(self.Lambda(s.rho, s.t) / lambda, 1.0, 1e-9) << pure->name << " " << s.t << " K " << s.rho;
        }
    }
}

// The density-dependent parts, mixed, over a family of inputs (fixed-seed draws of one to five
// constituents, shape factors, pair corrections, constituents with and without their own
// values, every sign of the values and of the reference's): where every value has one sign the
// sum is the formula written with the effective molar masses; a constituent alone gives its own
// value; no value jumps the sum where it changes sign (the reference's included, which the sum
// does not depend on where every constituent has its own value), both within 1e-9 of the value
// at 0 for a change of 1e-12. The squared ratio E_i / E0 made E = (-0.5, 1) over E0 = 1 come out
// 0.691228 instead of the 0.25 (-0.5 + 1) + ... of the signed values, and flipped with E0; the
// conductivity's floor made L_i = -1e-9 count as 1e-16.
TEST(TpfMixtureTransport, DensityPartsKeepEachSignAndAreContinuousThroughZero)
{
    using zyr::properties::tpf::MixedConductivityBackground;
    using zyr::properties::tpf::MixedDensityInput;
    using zyr::properties::tpf::MixedViscosityExcess;
    std::mt19937 gen(96);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + trial % 5;
        double x[5], f[5], hh[5], v[5], m[5], sum = 0.0;
        bool own[5];
        tpf_mat5 kh{}, kf{};
        for (int i = 0; i < n; ++i) {
            x[i] = u(gen) + (trial % 7 == 0 && i == 1 ? -1.0 : 0.0);
            x[i] = std::max(x[i], trial % 11 == 0 ? 1e-13 : 0.0);
            sum += x[i];
            f[i] = 0.5 + u(gen);
            hh[i] = 0.5 + u(gen);
            m[i] = 2.0 + 200.0 * u(gen);
            own[i] = trial % 4 != 0 || i != 0;
            for (int j = 0; j < i; ++j) kh[i][j] = kh[j][i] = 0.1 * (u(gen) - 0.5), kf[i][j] = kf[j][i] = 0.1 * (u(gen) - 0.5);
        }
        for (int i = 0; i < n; ++i) x[i] /= sum;
        const double h = 0.5 + u(gen), m0 = 2.0 + 200.0 * u(gen);
        const double sign = trial % 2 ? 1.0 : -1.0;
        for (int i = 0; i < n; ++i) v[i] = sign * (0.1 + u(gen));
        const double v0 = sign * (0.1 + u(gen));
        const MixedDensityInput in{n, x, h, f, hh, m0, v0, v, own, m, &kh, &kf};
        for (const bool viscosity : {true, false}) {
            auto mix = [&](const MixedDensityInput& i) {
                return viscosity ? MixedViscosityExcess(i) : MixedConductivityBackground(i);
            };
            const double want = ByEffectiveMolarMasses(viscosity, in);
            EXPECT_NEAR(mix(in), want, 1e-12 * std::fabs(want)) << trial << " " << viscosity;
            // Each value, and the reference's, through zero.
            for (int k = -1; k < n; ++k) {
                double vv[5];
                std::copy(v, v + n, vv);
                MixedDensityInput at = in;
                at.v = vv;
                auto set = [&](double value) { (k < 0 ? at.v0 : vv[k]) = value; };
                set(0.0);
                const double zero = mix(at);
                for (const double e : {1e-12, -1e-12}) {
                    set(e);
                    EXPECT_NEAR(mix(at), zero, 1e-9) << trial << " " << viscosity << " value " << k << " at " << e;
                }
            }
        }
        if (n == 1 && own[0]) {
            // A constituent alone, at the mixture's own shape factors: its own value.
            const MixedDensityInput alone{1, x, hh[0], f, hh, m0, v0, v, own, m, nullptr, nullptr};
            EXPECT_NEAR(MixedViscosityExcess(alone), v[0], 1e-12 * std::fabs(v[0])) << trial;
            EXPECT_NEAR(MixedConductivityBackground(alone), v[0], 1e-12 * std::fabs(v[0])) << trial;
        }
    }
    // E = (-0.5, 1) over E0 = +-1, everything else 1: 0.25 (-0.5 + 1 + 2 k(-0.5, 1)) with the
    // pair term k = 0 for values of opposite signs; the conductivity's pair term (1 - 0.25) /
    // sqrt(2.5) for L = (-0.5, 1).
    const double x2[2] = {0.5, 0.5}, one[2] = {1.0, 1.0}, e2[2] = {-0.5, 1.0};
    const bool own2[2] = {true, true};
    for (const double e0 : {1.0, -1.0}) {
        const MixedDensityInput in{2, x2, 1.0, one, one, 1.0, e0, e2, own2, one, nullptr, nullptr};
        EXPECT_NEAR(MixedViscosityExcess(in), 0.125, 1e-15);
        EXPECT_NEAR(MixedConductivityBackground(in), 0.25 * (0.5 + 2.0 * 0.75 / std::sqrt(2.5)), 1e-15);
    }
}

// A vapour, a liquid and a dense gas of a pure fluid with a trace (1e-13, 1e-6, 1e-4) of a
// second fluid: the mixture's viscosity within 0.5 % and its conductivity within 0.3 % of the
// pure fluid's own, for pairs whose first fluid's density-dependent viscosity or background
// conductivity is negative in its vapour (NH3 at 322.35 K: +6.7 %; R134A at 280.66 K: +3.2 %;
// R32's conductivity at 228.97 K: +0.9 %) and others. Neutral interaction values; the
// conductivities without their critical enhancement (NH3's own is a fixed form, the mixture's
// the crossover form).
TEST(TpfMixtureTransport, ATraceOfASecondFluidKeepsThePureFluidsTransport)
{
    zyr::test::CurrentSystem sys;
    struct Pair {
        int a, b;
        double t_vapour;
    };
    const Pair pairs[] = {{kNH3, kR134a, 322.35}, {kR134a, kR32, 280.66}, {kR32, kR125, 228.97},
                          {kR125, kR32, 300.0},   {kR1234yf, kR134a, 300.0}, {kN2, kCO2, 100.0}};
    for (const Pair& pr : pairs) {
        tpf_fluid* pure = FluidOf(LoadPure(pr.a));
        double rv = 0.0, rl = 0.0, ps = 0.0;
        pure->slot_sat_t(pure, pr.t_vapour, 1.0, &rv, &rl, &ps);
        const double states[][2] = {{pr.t_vapour, rv}, {pr.t_vapour, 0.3 * rv}, {pr.t_vapour, rl},
                                    {1.2 * pure->t_crit, 0.8 * pure->rho_crit * pure->molar_mass}};
        for (const double trace : {1e-13, 1e-6, 1e-4}) {
            HandMixture mix({pr.a, pr.b}, {1.0 - trace, trace});
            for (const auto& st : states) {
                const double t = st[0], rho = st[1];
                EXPECT_NEAR(mix.Mu(rho, t) / PureMu(pure, rho, t), 1.0, 5e-3)
                    << pure->name << " with " << trace << " at " << t << " K, " << rho << " kg/m3";
                EXPECT_NEAR(mix.m->slot_cond(mix.m, rho, t, 0.0) / pure->slot_cond(pure, rho, t, 0.0), 1.0, 3e-3)
                    << pure->name << " with " << trace << " at " << t << " K, " << rho << " kg/m3";
            }
        }
    }
}

// A pure fluid with a 1e-4 trace by mass of a second fluid, loaded as the library's mixture
// (code 1521, equation 6), against the pure fluid at the same T and density through the public
// entries: viscosity and conductivity (its critical enhancement included) within 1 % for water,
// whose transport comes from its own correlations (with N2: 2325 against 853.8 micro-Pa s and
// 888.9 against 610.3 mW/(m K) at 300 K, 996.5 kg/m3, where it followed the reference fluid), and
// within 2 % for NH3 with its fixed enhancement form near its critical point (with C3H8: 153.84
// against 176.22 mW/(m K) at 1.05 Tc and the critical density, the generic crossover values).
// Liquids, vapours, near-critical and dense supercritical states.
TEST(TpfMixtureTransport, ATraceKeepsThePureFluidsTransportWhateverItsModel)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    struct Case {
        int a, b;
        double tol;
    };
    const Case cases[] = {{kH2O, kN2, 0.01}, {kH2O, kCO2, 0.01}, {kNH3, kC3H8, 0.02}};
    for (const Case& c : cases) {
        int pure = LoadPure(c.a);
        tpf_fluid* pf = FluidOf(pure);
        int idx[2] = {c.a, c.b}, mix = 0;
        double w[2] = {0.9999, 0.0001};
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &mix), 0) << c.a << " with " << c.b;
        const double tc = pf->t_crit, rc = pf->rho_crit * pf->molar_mass;
        double rv = 0.0, rl = 0.0, ps = 0.0, rv2 = 0.0, rl2 = 0.0;
        pf->slot_sat_t(pf, 0.62 * tc, 1.0, &rv, &rl, &ps);
        pf->slot_sat_t(pf, 0.95 * tc, 1.0, &rv2, &rl2, &ps);
        const double states[][2] = {{0.62 * tc, rl},         {0.62 * tc, rv},         {0.95 * tc, rl2},
                                    {0.95 * tc, rv2},        {1.01 * tc, rc},         {1.05 * tc, rc},
                                    {1.1 * tc, rc},          {1.05 * tc, 0.7 * rc},   {1.05 * tc, 1.4 * rc},
                                    {1.5 * tc, 2.0 * rc},    {0.48 * tc, 1.0005 * rl}};
        for (const auto& st : states) {
            double t = st[0], v = 1.0 / st[1], unused = 0.0;
            const double mu_p = tpf_mu_vt_(&unused, &v, &t, &unused, &pure);
            const double mu_m = tpf_mu_vt_(&unused, &v, &t, &unused, &mix);
            const double l_p = tpf_lambda_vt_(&unused, &v, &t, &unused, &pure);
            const double l_m = tpf_lambda_vt_(&unused, &v, &t, &unused, &mix);
            EXPECT_NEAR(mu_m / mu_p, 1.0, c.tol) << pf->name << " at " << t << " K, " << st[1] << " kg/m3";
            EXPECT_NEAR(l_m / l_p, 1.0, c.tol) << pf->name << " at " << t << " K, " << st[1] << " kg/m3";
        }
    }
}

// A pure fluid whose critical enhancement is the crossover form, with a 1e-8 trace by mass of a
// second fluid (the library's mixture, code 1521): its conductivity within 2 % of the pure
// fluid's at the same T and density near its critical point, continuous in the composition.
// The cap of a mixture's crossover enhancement at its conductivity without it held every such
// trace far below its pure fluid (C3H8 with CH4 at the critical density: 95.57 for 106.99
// mW/(m K) at Tc + 1 K, 95.40 for 178.65 at Tc + 0.2 K). The fluids by corresponding states
// (R22 to R227EA) had the cap as pure fluids, their traces not (R32 with R134A at Tc + 0.05 K:
// 0.3245 for 0.1101 W/(m K)); the fluids without a viscosity (C7H16 to C5H10) have no
// enhancement as pure fluids, their traces took one (C7H16 with C8H18 at Tc + 1 K: 0.2515 for
// 0.0505). An ordinary composition keeps the cap:
// from 1 % of minor constituents by mole the enhancement adds at most the conductivity without
// it; and a failed (NaN) enhancement gives NaN, not a capped number.
TEST(TpfMixtureTransport, ATraceKeepsThePureFluidsCrossoverEnhancement)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    constexpr int kO2 = 3, kR22 = 8, kR143a = 14, kR236ea = 16, kR236fa = 17, kR245fa = 18, kR1234ze = 21,
                  kCH4 = 28, kC4H10 = 30, kC5H10 = 31, kC7H16 = 32, kC8H18 = 33, kR227ea = 45, kR601a = 46,
                  kR601 = 48;
    const int pairs[][2] = {{kC3H8, kCH4},   {kR1234yf, kR32}, {kR134a, kR32},  {kR125, kR32},   {kR1234ze, kR32},
                            {kC4H10, kC3H8}, {kN2, kO2},       {kR32, kR134a},  {kR22, kR134a},  {kR143a, kR125},
                            {kR236ea, kR32}, {kR236fa, kR32},  {kR245fa, kR134a}, {kR227ea, kR32}, {kC7H16, kC8H18},
                            {kR601, kR601a}, {kR601a, kR601},  {kC5H10, kCO2}};
    for (const auto& pr : pairs) {
        int pure = LoadPure(pr[0]);
        tpf_fluid* pf = FluidOf(pure);
        ASSERT_EQ(pf->slot_enh, tpf_lambda_crit_os) << pf->name;
        int idx[2] = {pr[0], pr[1]}, mix = 0;
        double w[2] = {1.0 - 1e-8, 1e-8};
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &mix), 0) << pf->name;
        const double tc = pf->t_crit, rc = pf->rho_crit * pf->molar_mass;
        for (const double dt : {0.05, 0.2, 0.5, 1.0, 2.0, 3.0, 10.0})
            for (const double fr : {0.7, 0.9, 1.0, 1.1, 1.3}) {
                double t = tc + dt, v = 1.0 / (fr * rc), unused = 0.0;
                const double l_p = tpf_lambda_vt_(&unused, &v, &t, &unused, &pure);
                const double l_m = tpf_lambda_vt_(&unused, &v, &t, &unused, &mix);
                EXPECT_NEAR(l_m / l_p, 1.0, 0.02) << pf->name << " at Tc + " << dt << " K, " << fr << " rho_c";
            }
    }
    // Ordinary compositions of R134A with R1234YF (both on the crossover form; mole fractions of
    // R1234YF from 1 % up) near their critical point: the enhancement adds at most the
    // conductivity without it, and a NaN enhancement stays NaN (also at a trace).
    int capped = 0;
    for (const double x_yf : {0.01, 0.05, 0.3, 1e-8}) {
        HandMixture mix({kR134a, kR1234yf}, {1.0 - x_yf, x_yf});
        tpf_fluid* m = mix.m;
        const double rho = m->rho_crit * m->molar_mass;
        for (const double t : {1.001 * m->t_crit, 1.01 * m->t_crit}) {
            const double j = tpf_lambda_mix(m, rho, t, 0.0);
            EXPECT_TRUE(std::isnan(tpf_lambda_mix(m, rho, t, std::nan("")))) << x_yf;
            if (x_yf < 0.01) continue;
            const double enh = m->slot_enh(m, rho, t, mix.Mu(rho, t));
            ASSERT_GT(enh, 0.0) << x_yf;
            const double l = tpf_lambda_mix(m, rho, t, enh);
            EXPECT_GT(l, j) << x_yf << " at " << t;
            EXPECT_LE(l, 2.0 * j * (1.0 + 1e-12)) << x_yf << " at " << t;
            capped += enh > j;
        }
    }
    EXPECT_GT(capped, 0);  // the cap is reached
}

// Near-pure fluids whose major constituent has no transport of its own (CO2 and C2H6 have
// neither a viscosity nor a conductivity as pure fluids; the mixture's transport serves them) on
// their critical isochore: the conductivity is the mixture's conductivity without the enhancement
// plus the whole crossover form at the mixture's viscosity, and so rises towards Tc. Their share
// of the crossover form was dropped with that of the constituents that have a conductivity but no
// viscosity (C2H6 with 1e-4 CH4 at Tc + 0.5 K: 0.0475 W/(m K), below its 0.0486 at Tc + 10 K,
// for 0.1463).
TEST(TpfMixtureTransport, ANearPureFluidWithoutTransportOfItsOwnKeepsTheCrossoverEnhancement)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    constexpr int kCH4 = 28;
    const int pairs[][2] = {{kC2H6, kCH4}, {kC2H6, kC3H8}, {kCO2, kCH4}, {kCO2, kN2}};
    for (const auto& pr : pairs) {
        int idx[2] = {pr[0], pr[1]}, n = 0;
        double w[2] = {1.0 - 1e-4, 1e-4};
        ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0) << pr[0] << " with " << pr[1];
        tpf_fluid* m = FluidOf(n);
        ASSERT_EQ(m->comp[0]->slot_visc, nullptr);
        ASSERT_EQ(m->comp[0]->slot_cond, nullptr);
        const double rho = m->rho_crit * m->molar_mass;
        double far = 0.0;
        for (const double dt : {10.0, 2.0, 0.5}) {
            double t = m->t_crit + dt, v = 1.0 / rho, unused = 0.0;
            const double mu = m->slot_visc(m, rho, t, nullptr);
            const double whole = m->slot_cond(m, rho, t, 0.0) + tpf_lambda_crit_os(m, rho, t, mu);
            const double l = tpf_lambda_vt_(&unused, &v, &t, &unused, &n);
            EXPECT_NEAR(l / whole, 1.0, 0.01) << m->name << " at Tc + " << dt << " K";
            if (dt == 10.0) far = l;
            else EXPECT_GT(l, far) << m->name << " at Tc + " << dt << " K";
        }
    }
}

// The mixtures' conformal states, the mixture's and each constituent's, along isotherms at 1.02
// and 1.3 times the mixture's critical temperature: viscosity and conductivity (without the
// enhancement) change by less than 1 % between neighbours of a fine density grid (steps of 0.17 %
// from 0.02 to 2 times the critical density), where shortcuts to the critical ratios of the
// mixture and of each constituent jumped by 4 to 12 %. Binaries and a ternary.
TEST(TpfMixtureTransport, ConformalStatesAreContinuousInDensity)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const std::vector<std::pair<std::vector<int>, std::vector<double>>> mixtures = {
        {{kR32, kR125}, {0.7, 0.3}}, {{kR134a, kR1234yf}, {0.5, 0.5}}, {{kR32, kR125, kR134a}, {0.4, 0.3, 0.3}}};
    for (const auto& [indices, x] : mixtures) {
        HandMixture mix(indices, x);
        tpf_fluid* m = mix.m;
        const double rc = m->rho_crit * m->molar_mass;
        for (const double t : {1.02 * m->t_crit, 1.3 * m->t_crit}) {
            double prev_mu = 0.0, prev_l = 0.0;
            const int steps = 2700;
            for (int k = 0; k <= steps; ++k) {
                const double rho = 0.02 * rc * std::pow(100.0, static_cast<double>(k) / steps);
                const double mu = mix.Mu(rho, t), l = m->slot_cond(m, rho, t, 0.0);
                ASSERT_TRUE(mu > 0.0 && l > 0.0) << m->name << " at " << t << " K, " << rho;
                if (k > 0) {
                    EXPECT_NEAR(mu / prev_mu, 1.0, 0.01) << indices.size() << " at " << t << " K, " << rho << " kg/m3";
                    EXPECT_NEAR(l / prev_l, 1.0, 0.01) << indices.size() << " at " << t << " K, " << rho << " kg/m3";
                }
                prev_mu = mu, prev_l = l;
            }
        }
    }
}

// The dilute gas of an ECS constituent in a mixture is its Lennard-Jones value alone: the
// dilute-gas factor of its ECS record scales the pure fluid's viscosity but not the mixture's
// (neither the viscosity nor the conductivity, whose eta* has no such factor). R32 with itself
// in the dilute gas, the factor set to 0.9.
TEST(TpfMixtureTransport, DiluteGasOfAnEcsConstituentHasNoDiluteGasFactor)
{
    zyr::test::CurrentSystem sys;
    HandMixture self({kR32, kR32}, {0.4, 0.6});
    tpf_fluid* r32 = self.m->comp[0];
    ASSERT_EQ(r32->slot_visc, tpf_mu_ecs);
    auto* ce = static_cast<tpf_ecs_transport*>(r32->ecs_transport);
    auto* work = static_cast<tpf_ecs_transport*>(self.m->ecs_transport)->work;
    const double rho = 1e-3, t = 300.0;
    const double mu = self.Mu(rho, t), lambda = self.Lambda(rho, t), pure = PureMu(r32, rho, t);
    const double saved = ce->f_d;
    ASSERT_EQ(saved, 1.0);
    for (tpf_fluid* c : {self.m->comp[0], self.m->comp[1]}) static_cast<tpf_ecs_transport*>(c->ecs_transport)->f_d = 0.9;
    work->mu_t = -1.0;
    EXPECT_NEAR(PureMu(r32, rho, t) / pure, 0.9, 1e-4);
    EXPECT_EQ(self.Mu(rho, t), mu);
    work->mu_t = -1.0;
    EXPECT_EQ(self.Lambda(rho, t), lambda);
    for (tpf_fluid* c : {self.m->comp[0], self.m->comp[1]}) static_cast<tpf_ecs_transport*>(c->ecs_transport)->f_d = saved;
}

// The dilute-gas mixing (H b = 1 with each species' own dilute viscosity in place of its
// Lennard-Jones value; here they coincide) against the determinant form of the same
// approximation, for binaries of very different masses, a ternary, five species, pair
// corrections, and a vanishing fraction.
TEST(TpfMixtureTransport, DiluteGasMixingIsTheChapmanEnskogApproximation)
{
    struct Case {
        std::vector<double> x, m, sigma, eps;
        double t, k_sigma, k_eps;
    };
    const Case cases[] = {
        {{0.7, 0.3}, {52.02, 120.02}, {0.4098, 0.5235}, {289.65, 237.1}, 300.0, 0.0, 0.0},
        {{0.5, 0.5}, {2.016, 120.02}, {0.2827, 0.5235}, {59.7, 237.1}, 250.0, 0.0, 0.0},
        {{0.2, 0.5, 0.3}, {44.01, 28.01, 102.03}, {0.3941, 0.3656, 0.4689}, {195.2, 98.94, 299.4}, 400.0, 0.0, 0.0},
        {{0.1, 0.2, 0.3, 0.25, 0.15},
         {4.0, 17.03, 44.1, 114.2, 170.3},
         {0.2551, 0.2957, 0.4975, 0.6362, 0.7356},
         {10.22, 386.0, 263.9, 452.1, 522.6},
         500.0,
         0.0,
         0.0},
        {{0.6, 0.4}, {52.02, 120.02}, {0.4098, 0.5235}, {289.65, 237.1}, 330.0, 0.05, -0.1},
        {{1.0 - 1e-9, 1e-9}, {52.02, 120.02}, {0.4098, 0.5235}, {289.65, 237.1}, 330.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.x.size());
        double ks[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {}, ke[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {};
        std::vector<double> eta0(n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                if (i != j) ks[i][j] = c.k_sigma, ke[i][j] = c.k_eps;
            eta0[i] = HcbMixtureViscosity({1.0}, {c.m[i]}, {c.sigma[i]}, {c.eps[i]}, c.t) * 1e-6;
        }
        const double got =
            tpf_mix_dilute_viscosity(n, c.x.data(), c.m.data(), c.sigma.data(), c.eps.data(), ks, ke, eta0.data(), c.t);
        const double want = HcbMixtureViscosity(c.x, c.m, c.sigma, c.eps, c.t, c.k_sigma, c.k_eps) * 1e-6;
        EXPECT_NEAR(got / want, 1.0, 1e-12) << n << " species at " << c.t << " K";
    }
    // A species whose own dilute viscosity differs from its Lennard-Jones value scales its share.
    const double x[2] = {1.0, 0.0}, m[2] = {52.02, 120.02}, s[2] = {0.4098, 0.5235}, e[2] = {289.65, 237.1};
    const double own[2] = {11.0e-6, 13.0e-6};
    EXPECT_NEAR(tpf_mix_dilute_viscosity(2, x, m, s, e, nullptr, nullptr, own, 300.0), 11.0e-6, 1e-18);
    // A zero epsilon leaves no dilute part.
    const double e0[2] = {289.65, 0.0}, x2[2] = {0.5, 0.5};
    EXPECT_EQ(tpf_mix_dilute_viscosity(2, x2, m, s, e0, nullptr, nullptr, own, 300.0), 0.0);
}

// R410A as a mixture of R32 and R125 in the dilute gas, 250 K and 5 kg/m3: 1.069620274e-05 Pa s
// with the diffusion constant 0.03203; kinetic theory's 0.0320304 would give some 2.7e-15 Pa s
// more. (1.076128556e-05 while the mixture's critical point, by which its conformal mapping
// scales, was the set-up estimate instead of the envelope's; 1.075727475e-05 while a gas-like
// state took the critical ratios for its conformal state up to Z = 0.3; 1.070709418e-05 while
// the dilute gas solved it, on a root of its equations that jumps along an isobar.)
TEST(TpfMixtureTransport, DiffusionConstantOfTheDiluteGasMixing)
{
    zyr::test::CurrentSystem sys;
    int n = LoadBlend(25, 6);
    double v = 1.0 / 5.0, t = 250.0, u = 0.0;
    EXPECT_NEAR(tpf_mu_vt_(&u, &v, &t, &u, &n), 1.0696202744e-05, 5e-15);
}

// The elimination pivots on the largest entry of the column: a zero or tiny leading entry
// (which elimination in the given order divides by) still gives the solution.
TEST(TpfMixtureTransport, EliminationPivotsOnTheLargestEntry)
{
    struct Case {
        std::vector<std::vector<double>> a;
        std::vector<double> want;
    };
    const Case cases[] = {
        {{{0.0, 2.0}, {3.0, 1.0}}, {1.0 / 6.0, 0.5}},
        {{{1e-20, 1.0}, {1.0, 2.0}}, {-1.0, 1.0}},
        {{{0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}}, {1.0, 1.0, 1.0}},
        {{{2.0, 1.0, 0.0, 0.0}, {1.0, 2.0, 1.0, 0.0}, {0.0, 1.0, 2.0, 1.0}, {0.0, 0.0, 1.0, 2.0}},
         {0.4, 0.2, 0.2, 0.4}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.a.size());
        double a[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {}, b[TPF_MAX_CONSTITUENTS];
        for (int i = 0; i < n; ++i) {
            b[i] = 1.0;
            for (int j = 0; j < n; ++j) a[i][j] = c.a[i][j];
        }
        ASSERT_EQ(tpf_mix_gauss_jordan(n, a, b), 0) << n;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], c.want[i], 1e-14) << n << " row " << i;
    }
    double singular[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {{1.0, 2.0}, {2.0, 4.0}};
    double b[2] = {1.0, 1.0};
    EXPECT_EQ(tpf_mix_gauss_jordan(2, singular, b), 1);
}

// The solution does not depend on the scale of the system: s [[2, 1], [1, 2]] x = s (3, 3) gives
// x = (1, 1) for s of either sign from 1e-310 (pivots below the smallest normal double, whose
// reciprocal overflows) to 1e300, and s [[2, 1], [1, 2]] x = (1, 1) gives 1 / (3 s).
TEST(TpfMixtureTransport, EliminationDoesNotDependOnTheScale)
{
    for (double s : {1.0, 1e-12, 1e12, 1e-300, 1e300, 1e-310, -1e-310, 2e-320, -1e300}) {
        double a[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {{2 * s, s}, {s, 2 * s}}, b[2] = {3 * s, 3 * s};
        ASSERT_EQ(tpf_mix_gauss_jordan(2, a, b), 0) << s;
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(b[i], 1.0, 1e-12) << s << " row " << i;
        if (std::fabs(s) < 1e-300) continue;  // 1 / (3 s) is beyond the doubles there
        double a2[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {{2 * s, s}, {s, 2 * s}}, b2[2] = {1.0, 1.0};
        ASSERT_EQ(tpf_mix_gauss_jordan(2, a2, b2), 0) << s;
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(b2[i], 1.0 / (3.0 * s), 1e-14 / std::fabs(s)) << s << " row " << i;
    }
    double zero[TPF_MAX_CONSTITUENTS][TPF_MAX_CONSTITUENTS] = {{0.0, 0.0}, {0.0, 0.0}};
    double b[2] = {1.0, 1.0};
    EXPECT_EQ(tpf_mix_gauss_jordan(2, zero, b), 1);
}

// Reduced collision integrals of the Lennard-Jones 12-6 potential against the table of
// Hirschfelder, Curtiss and Bird (1954), Table I-M (the correlation is within 0.5 %).
TEST(TpfMixtureTransport, CollisionIntegralsAgainstTheLennardJonesTable)
{
    struct Case {
        double tstar, o11, o22;
    };
    for (const Case& c :
         {Case{1.0, 1.439, 1.587}, Case{2.0, 1.075, 1.175}, Case{5.0, 0.8422, 0.9268}, Case{10.0, 0.7424, 0.8244}}) {
        EXPECT_NEAR(tpf_omega_ce(1, 1, c.tstar) / c.o11, 1.0, 5e-3) << c.tstar;
        EXPECT_NEAR(tpf_omega_ce(2, 2, c.tstar) / c.o22, 1.0, 5e-3) << c.tstar;
        EXPECT_EQ(tpf_omega_ce(1, 2, c.tstar), tpf_omega_ce(2, 2, c.tstar));
    }
    const double c[3] = {1.0, -2.0, 0.5};
    EXPECT_EQ(tpf_poly_eval(3, c, 2.0), 1.0 - 4.0 + 2.0);
    EXPECT_EQ(tpf_poly_eval(1, c, 7.0), 1.0);
    EXPECT_EQ(tpf_poly_eval(0, c, 7.0), 1.0);
}

// Constituents whose own transport lies outside the mixing schemes: water (its own viscosity
// and conductivity correlations) dominates a dilute mixture with its own dilute-gas values;
// carbon dioxide and ethane (no transport data at all) take Chung's Lennard-Jones estimates,
// whose dilute mixture is the Chapman-Enskog one, and CO2's estimates lie near its published
// dilute values at 300 K (Vesovic et al. 1990: 15.02 micro-Pa s, 16.77 mW/(m K); Chung's
// sigma and epsilon without his shape and polarity factors, and the Eucken estimate of the
// conductivity, are within 15 %).
TEST(TpfMixtureTransport, ConstituentsOutsideTheSchemes)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    const double dilute = 1e-6;  // kg/m3
    {
        HandMixture water({kH2O, kN2}, {1.0 - 1e-10, 1e-10});
        tpf_fluid* w = water.m->comp[0];
        for (double t : {350.0, 500.0, 700.0}) {
            EXPECT_NEAR(water.Mu(dilute, t) / tpf_mu_h2o(w, 0.0, t, nullptr), 1.0, 1e-6) << t;
            EXPECT_NEAR(water.Lambda(dilute, t) / tpf_lambda_h2o(w, 0.0, t, 0.0), 1.0, 1e-6) << t;
        }
        // Dense states answer finite and positive.
        for (double rho : {1.0, 600.0, 950.0}) {
            EXPECT_GT(water.Mu(rho, 450.0), 0.0) << rho;
            EXPECT_TRUE(std::isfinite(water.Lambda(rho, 450.0)) && water.Lambda(rho, 450.0) > 0.0) << rho;
        }
    }
    {
        HandMixture gases({kCO2, kC2H6}, {0.35, 0.65});
        std::vector<double> m, sigma, eps;
        for (int i = 0; i < 2; ++i) {
            const tpf_fluid* c = gases.m->comp[i];
            m.push_back(c->molar_mass);
            sigma.push_back(0.0809 * std::cbrt(1000.0 / c->rho_crit));
            eps.push_back(c->t_crit / 1.2593);
        }
        for (double t : {250.0, 300.0, 450.0})
            EXPECT_NEAR(gases.Mu(dilute, t) / (HcbMixtureViscosity({0.35, 0.65}, m, sigma, eps, t) * 1e-6), 1.0, 1e-6)
                << t;
        EXPECT_GT(gases.Mu(400.0, 300.0), gases.Mu(dilute, 300.0));
        EXPECT_GT(gases.Lambda(400.0, 300.0), gases.Lambda(dilute, 300.0));
    }
    {
        HandMixture co2({kCO2, kC2H6}, {1.0 - 1e-10, 1e-10});
        EXPECT_NEAR(co2.Mu(dilute, 300.0) / 15.02e-6, 1.0, 0.15);
        EXPECT_NEAR(co2.Lambda(dilute, 300.0) / 16.77e-3, 1.0, 0.15);
    }
}

// The critical enhancement mixes the constituents' crossover parameters; a constituent with a
// fixed enhancement form (ammonia) and none of its own contributes the generic values of Huber
// et al. (2003), with T_ref = 1.5 Tc.
TEST(TpfMixtureTransport, EnhancementParametersOfAConstituentWithAFixedForm)
{
    zyr::test::CurrentSystem sys;
    HandMixture mix({kNH3, kR134a}, {0.3, 0.7});
    const tpf_fluid* nh3 = mix.m->comp[0];
    const tpf_fluid* r134a = mix.m->comp[1];
    ASSERT_EQ(nh3->enhancement, nullptr);
    ASSERT_EQ(mix.m->slot_enh, tpf_lambda_crit_mix);
    const auto* p = static_cast<const tpf_enh_params*>(mix.m->enhancement);
    const auto* q = static_cast<const tpf_enh_params*>(r134a->enhancement);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_DOUBLE_EQ(p->nu, 0.3 * 0.63 + 0.7 * q->nu);
    EXPECT_DOUBLE_EQ(p->gamma, 0.3 * 1.239 + 0.7 * q->gamma);
    EXPECT_DOUBLE_EQ(p->r0, 0.3 * 1.03 + 0.7 * q->r0);
    EXPECT_DOUBLE_EQ(p->xi0, 0.3 * 1.94e-10 + 0.7 * q->xi0);
    EXPECT_DOUBLE_EQ(p->qd, 0.3 * 2e9 + 0.7 * q->qd);
    EXPECT_DOUBLE_EQ(p->t_ref, 0.3 * 1.5 * nh3->t_crit + 0.7 * q->t_ref);
    EXPECT_DOUBLE_EQ(1.0 / p->inv_gamma, 0.3 * 0.0496 + 0.7 / q->inv_gamma);
    EXPECT_DOUBLE_EQ(p->nu_over_gamma, p->nu / p->gamma);
    // Near the mixture's critical point the enhancement is positive; far from it, 0.
    const double rho_c = mix.m->rho_crit * mix.m->molar_mass, t_c = mix.m->t_crit;
    EXPECT_GT(mix.m->slot_enh(mix.m, rho_c, 1.02 * t_c, mix.Mu(rho_c, 1.02 * t_c)), 0.0);
    EXPECT_EQ(tpf_lambda_crit_os(mix.m, rho_c, p->t_ref * 1.01, mix.Mu(rho_c, p->t_ref * 1.01)), 0.0);
    // An enhancement larger than the conductivity without it adds exactly that value.
    const double j = tpf_lambda_mix(mix.m, 500.0, 350.0, 0.0);
    EXPECT_EQ(tpf_lambda_mix(mix.m, 500.0, 350.0, 1e3), 2.0 * j);
}

// Published saturated-state values of R410A and R404A at 0 degC (ASHRAE Handbook -
// Fundamentals, SI edition, chapter "Thermophysical properties of refrigerants", tables of
// R-410A and R-404A): liquid and vapour viscosity (micro-Pa s) and conductivity (mW/(m K)),
// against the blends built as mixtures, at the saturated densities of the mixture's curves.
// The handbook's values come from other models, hence 15 %.
TEST(TpfMixtureTransport, BlendsAgainstPublishedSaturatedValues)
{
    zyr::test::CurrentSystem sys;
    struct Case {
        int code;
        double mu_l, mu_v, lambda_l, lambda_v;
    };
    for (const Case& c : {Case{25, 146.0, 12.3, 101.0, 12.4}, Case{23, 171.0, 11.0, 75.5, 12.9}}) {
        int n = LoadBlend(c.code, 6);
        tpf_fluid* m = FluidOf(n);
        const tpf_satdata* sd = static_cast<const tpf_mix_model*>(m->mix_model)->satdata;
        double t = 273.15, u = 0.0;
        double vl = 1.0 / tpf_sd_rhol_t(sd, t), vv = 1.0 / tpf_sd_rhov_t(sd, t);
        EXPECT_NEAR(tpf_mu_vt_(&u, &vl, &t, &u, &n) * 1e6 / c.mu_l, 1.0, 0.15) << m->name;
        EXPECT_NEAR(tpf_mu_vt_(&u, &vv, &t, &u, &n) * 1e6 / c.mu_v, 1.0, 0.15) << m->name;
        EXPECT_NEAR(tpf_lambda_vt_(&u, &vl, &t, &u, &n) * 1e3 / c.lambda_l, 1.0, 0.15) << m->name;
        EXPECT_NEAR(tpf_lambda_vt_(&u, &vv, &t, &u, &n) * 1e3 / c.lambda_v, 1.0, 0.15) << m->name;
    }
}

// Every predefined mixture, and the four blends by their own equations (viscosity kind 6),
// answer finite, positive values over their temperature range, along the saturated liquid
// and vapour and in the gas and compressed liquid; the liquid is more viscous and conducts
// better than the vapour at the same temperature. The blends by their own equation agree with
// the blends as mixtures at the same state within the equations' difference.
TEST(TpfMixtureTransport, EveryPredefinedMixtureAndBlendOverItsRange)
{
    zyr::test::CurrentSystem sys;
    for (const int code : {23, 24, 25, 26, 476, 548, 552, 802}) {
        int n = LoadBlend(code, 6);
        tpf_fluid* m = FluidOf(n);
        ASSERT_EQ(m->slot_visc, tpf_mu_mix) << code;
        ASSERT_EQ(m->slot_cond, tpf_lambda_mix) << code;
        const tpf_satdata* sd = static_cast<const tpf_mix_model*>(m->mix_model)->satdata;
        const double t_lo = std::max(m->t_min, 200.0), t_hi = sd->t_crit - 2.0;
        for (int k = 0; k <= 8; ++k) {
            double t = t_lo + (t_hi - t_lo) * k / 8.0, u = 0.0;
            double vl = 1.0 / tpf_sd_rhol_t(sd, t), vv = 1.0 / tpf_sd_rhov_t(sd, t);
            const double mu_l = tpf_mu_vt_(&u, &vl, &t, &u, &n), mu_v = tpf_mu_vt_(&u, &vv, &t, &u, &n);
            const double l_l = tpf_lambda_vt_(&u, &vl, &t, &u, &n), l_v = tpf_lambda_vt_(&u, &vv, &t, &u, &n);
            for (double q : {mu_l, mu_v, l_l, l_v}) EXPECT_TRUE(std::isfinite(q) && q > 0.0) << m->name << " " << t;
            EXPECT_GT(mu_l, mu_v) << m->name << " " << t;
            EXPECT_GT(l_l, l_v) << m->name << " " << t;
            // Compressed liquid, gas, and supercritical gas and fluid (within the density limit).
            struct State {
                double v, t;
            };
            const double v_c = 1.0 / (m->rho_crit * m->molar_mass);
            for (State s : {State{vl / 1.02, t}, State{1.0, t}, State{1.0, 1.5 * t}, State{2.0 * v_c, 1.5 * t},
                            State{0.8 * v_c, 1.5 * t}}) {
                const double mu = tpf_mu_vt_(&u, &s.v, &s.t, &u, &n), l = tpf_lambda_vt_(&u, &s.v, &s.t, &u, &n);
                EXPECT_TRUE(std::isfinite(mu) && mu > 0.0) << m->name << " " << s.t << " " << s.v;
                EXPECT_TRUE(std::isfinite(l) && l > 0.0) << m->name << " " << s.t << " " << s.v;
            }
        }
    }
    for (const int code : {23, 24, 25, 26}) {
        int own = LoadBlend(code, 21768), mix = LoadBlend(code, 6);
        tpf_fluid* f = FluidOf(own);
        ASSERT_EQ(f->slot_visc, tpf_mu_mix) << code;
        ASSERT_EQ(f->slot_cond, tpf_lambda_mix) << code;
        ASSERT_NE(f->mix_model, nullptr) << code;
        const tpf_satdata* sd = static_cast<const tpf_mix_model*>(FluidOf(mix)->mix_model)->satdata;
        struct State {
            double t, rho;
        };
        std::vector<State> states = {{400.0, 5.0}, {400.0, 60.0}, {400.0, 800.0}};
        for (double t : {230.0, 273.15, 310.0}) {
            states.push_back({t, 0.7 * tpf_sd_rhov_t(sd, t)});
            states.push_back({t, 1.02 * tpf_sd_rhol_t(sd, t)});
        }
        for (const State& s : states) {
            double u = 0.0, v = 1.0 / s.rho, tt = s.t;
            const double mu = tpf_mu_vt_(&u, &v, &tt, &u, &own), l = tpf_lambda_vt_(&u, &v, &tt, &u, &own);
            EXPECT_TRUE(std::isfinite(mu) && mu > 0.0) << f->name << " " << s.t << " " << s.rho;
            EXPECT_TRUE(std::isfinite(l) && l > 0.0) << f->name << " " << s.t << " " << s.rho;
            EXPECT_NEAR(mu / tpf_mu_vt_(&u, &v, &tt, &u, &mix), 1.0, 0.1) << f->name << " " << s.t << " " << s.rho;
            EXPECT_NEAR(l / tpf_lambda_vt_(&u, &v, &tt, &u, &mix), 1.0, 0.1) << f->name << " " << s.t << " " << s.rho;
        }
    }
}

// A blend by its own equation loaded without its constituents has nothing to mix: no
// viscosity or conductivity model, named at set-up, and the property calls answer 0 with the
// library's message.
TEST(TpfMixtureTransport, ABlendWithoutItsConstituentsHasNoTransport)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int idx = 25, n = 0;
    double w = 1.0;
    ASSERT_EQ(tpf_load_fluid(25, 21768, 1, &idx, &w, 1, 1, &n), 0);
    tpf_fluid* f = FluidOf(n);
    EXPECT_EQ(f->slot_visc, nullptr);
    EXPECT_EQ(f->slot_cond, nullptr);
    std::string all;
    for (const auto& m : capture.messages()) all += m.text;
    EXPECT_NE(all.find("R410A"), std::string::npos);
    EXPECT_NE(all.find("constituents"), std::string::npos);
    double u = 0.0, v = 0.01, t = 300.0;
    EXPECT_EQ(tpf_mu_vt_(&u, &v, &t, &u, &n), 0.0);
    EXPECT_EQ(tpf_lambda_vt_(&u, &v, &t, &u, &n), 0.0);
}

// A constituent's own enhancement form (CH4's fixed form) in CH4/N2 0.5/0.5 by mass, whose own
// critical point (169.92 K) is not CH4's (190.56 K): along CH4's critical molar density the
// conductivity above the mixture's critical temperature changes by less than 1 % between
// temperatures 0.01 K apart and has no peak at CH4's critical temperature (from 185 to 195 K it
// stays within 5 % of its value at 195 K); it is greatest near the mixture's own critical point.
// The form was evaluated at the mixture's T and molar density: 0.0489 W/(m K) at 175 K, 1.893 at
// 190 K, 2.172 then 0.759 between 190.56 and 190.57 K. (The pure limits: the trace cases above.)
TEST(TpfMixtureTransport, ConstituentsEnhancementPeaksAtTheMixturesCriticalPoint)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int idx[2] = {28, kN2}, n = 0;
    double w[2] = {0.5, 0.5};
    ASSERT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &n), 0);
    tpf_fluid* m = FluidOf(n);
    ASSERT_LT(m->t_crit, 180.0);
    double v = 1.0 / (10.139 * m->molar_mass), unused = 0.0;
    auto lambda = [&](double t) { return tpf_lambda_vt_(&unused, &v, &t, &unused, &n); };
    const double at_195 = lambda(195.0);
    double prev = lambda(m->t_crit + 1.0), worst = 0.0, peak_t = 0.0, peak = 0.0;
    for (double t = m->t_crit + 1.01; t <= 200.0; t += 0.01) {
        const double l = lambda(t);
        worst = std::max(worst, std::fabs(l / prev - 1.0));
        prev = l;
        if (l > peak) peak = l, peak_t = t;
        if (t >= 185.0 && t <= 195.0) {
            EXPECT_NEAR(l / at_195, 1.0, 0.05) << t << " K";
        }
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_LT(peak_t, m->t_crit + 2.0);
}
