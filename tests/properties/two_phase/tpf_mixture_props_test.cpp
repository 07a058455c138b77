// Mixture property functions: the mass-based functions against differences of the residual
// Helmholtz energy, the state solvers, the dispatched properties of a mixture fluid, and the
// molar fugacity functions against differences in the amounts of substance, in p, T and
// composition, with the identities of the model.
#include "properties/two_phase/tpf_mixture_props.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "core/discontinuity.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_fluid_saturation.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

constexpr double kR = 8.3144598;
constexpr int kR32 = 9, kR125 = 11, kR1234yf = 20, kUserMixture = 1521;

int LoadMixture(const std::vector<int>& indices, const std::vector<double>& w)
{
    int entry = 0;
    EXPECT_EQ(tpf_load_fluid(kUserMixture, 6, static_cast<int>(indices.size()), indices.data(), w.data(), 1, 1, &entry),
              0);
    return entry;
}

tpf_fluid* FluidOf(int n) { return tpf_get_fluid(InitGlobalTPF_SYSTEM(), n); }

double Rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// Molar density at (x, p, T) by Newton from a start density.
double RhoAt(tpf_fluid* m, const double* x, double p, double t, double rho)
{
    for (int k = 0; k < 100; ++k) {
        double slope = 0.0;
        tpf_mix_dpdrho_x(m, x, rho, t, &slope);
        const double step = (p - tpf_mix_p_x(m, x, rho, t)) / slope;
        rho += step;
        if (std::fabs(step) < 1e-15 * rho) break;
    }
    return rho;
}

struct Ternary : ::testing::Test {
    zyr::test::CurrentSystem sys;
    tpf_fluid* m = nullptr;
    int n = 0;
    void SetUp() override
    {
        n = LoadMixture({kR32, kR1234yf, kR125}, {0.3, 0.5, 0.2});
        m = FluidOf(n);
        ASSERT_NE(m->mix_model, nullptr);
    }
    // States (rho kg/m3, T K): dense liquid, near-critical, gas.
    static constexpr double kStates[3][2] = {{1250.0, 260.0}, {480.0, 360.0}, {25.0, 320.0}};
};

}  // namespace

// The molar pressure derivatives write their value to the out argument: each against central
// differences of the molar pressure (kPa, mol/L).
TEST_F(Ternary, MolarPressureDerivativesAgainstDifferences)
{
    const double* x = m->x;
    for (const auto& s : kStates) {
        const double rho = s[0] / m->molar_mass, t = s[1];
        const double hr = 1e-4 * rho, ht = 1e-3;
        auto p = [&](double r, double tt) { return tpf_mix_p_x(m, x, r, tt); };
        auto dp_drho = [&](double r, double tt) { return (p(r + hr, tt) - p(r - hr, tt)) / (2 * hr); };
        double dpdt = NAN, dpdrho = NAN, d2pdrho2 = NAN, d2pdtdrho = NAN, drhodt = NAN;
        tpf_mix_dpdt_x(m, x, rho, t, &dpdt);
        tpf_mix_dpdrho_x(m, x, rho, t, &dpdrho);
        tpf_mix_d2pdrho2_x(m, x, rho, t, &d2pdrho2);
        tpf_mix_d2pdtdrho_x(m, x, rho, t, &d2pdtdrho);
        tpf_mix_drhodt_x(m, x, rho, t, &drhodt);
        const double fd_dpdt = (p(rho, t + ht) - p(rho, t - ht)) / (2 * ht);
        const double fd_dpdrho = dp_drho(rho, t);
        EXPECT_LT(Rel(dpdt, fd_dpdt), 1e-7) << t;
        EXPECT_LT(Rel(dpdrho, fd_dpdrho), 1e-7) << t;
        EXPECT_LT(Rel(d2pdrho2, (p(rho + hr, t) - 2 * p(rho, t) + p(rho - hr, t)) / (hr * hr)), 1e-4) << t;
        EXPECT_LT(Rel(d2pdtdrho, (dp_drho(rho, t + ht) - dp_drho(rho, t - ht)) / (2 * ht)), 1e-5) << t;
        EXPECT_LT(Rel(drhodt, -fd_dpdt / fd_dpdrho), 1e-6) << t;
    }
}

TEST_F(Ternary, MassBasedFunctionsAgainstDifferences)
{
    for (const auto& s : kStates) {
        const double rho = s[0], t = s[1];
        const double hr = 1e-5 * rho, ht = 1e-4;
        auto a = [&](double r, double tt) { return tpf_mix_a_res(m, r, tt); };
        const double da_drho = (a(rho + hr, t) - a(rho - hr, t)) / (2 * hr);
        EXPECT_LT(Rel(tpf_mix_p(m, rho, t), m->r_specific * rho * t + rho * rho * da_drho), 1e-8);
        EXPECT_LT(Rel(tpf_mix_sres(m, rho, t), -(a(rho, t + ht) - a(rho, t - ht)) / (2 * ht)), 1e-7);
        auto p = [&](double r, double tt) { return tpf_mix_p(m, r, tt); };
        EXPECT_LT(Rel(tpf_mix_dpdt(m, rho, t), (p(rho, t + ht) - p(rho, t - ht)) / (2 * ht)), 1e-7);
        const double v = 1.0 / rho, hv = 1e-6 * v;
        auto pv = [&](double vv) { return tpf_mix_p(m, 1.0 / vv, t); };
        EXPECT_LT(Rel(tpf_mix_dpdv(m, rho, t), (pv(v + hv) - pv(v - hv)) / (2 * hv)), 1e-6);
        auto dpdv = [&](double vv) { return tpf_mix_dpdv(m, 1.0 / vv, t); };
        EXPECT_LT(Rel(tpf_mix_d2pdv2(m, rho, t), (dpdv(v + hv) - dpdv(v - hv)) / (2 * hv)), 1e-6);
        auto u = [&](double vv) { return tpf_mix_ures(m, 1.0 / vv, t); };
        EXPECT_LT(Rel(tpf_mix_dudv(m, rho, t), (u(v + hv) - u(v - hv)) / (2 * hv)), 1e-6);
        auto ut = [&](double tt) { return tpf_mix_ures(m, rho, tt); };
        EXPECT_LT(Rel(tpf_mix_cvres(m, rho, t), (ut(t + ht) - ut(t - ht)) / (2 * ht)), 1e-6);
        EXPECT_DOUBLE_EQ(tpf_mix_pdv(m, rho, t), -m->r_specific * t * std::log(rho) - a(rho, t));
    }
    EXPECT_EQ(tpf_mix_p(m, 0.0, 300.0), 0.0);
    EXPECT_LT(Rel(tpf_mix_p(m, 1e-6, 300.0), m->r_specific * 1e-6 * 300.0), 1e-8);
}

TEST_F(Ternary, StateSolvers)
{
    for (const auto& s : kStates) {
        const double rho = s[0], t = s[1];
        const double p = tpf_mix_p(m, rho, t);
        int count = 0;
        // A start far off: the steps are limited to half the temperature and still converge.
        EXPECT_NEAR(tpf_mix_t_prho(m, p, rho, 3.0 * t, &count), t, 1e-9 * t);
        EXPECT_GT(count, 1);
        EXPECT_LE(count, 21);
        EXPECT_NEAR(1.0 / tpf_mix_v_pt_newton(m, p, t, rho * 1.02), rho, 1e-9 * rho);
    }
}

TEST_F(Ternary, DispatchedProperties)
{
    for (const auto& s : kStates) {
        double v = 1.0 / s[0], t = s[1];
        const double p = tpf_p_vt_(&v, &t, &n);
        EXPECT_DOUBLE_EQ(p, tpf_mix_p(m, s[0], t));
        EXPECT_DOUBLE_EQ(tpf_h_vt_(&v, &t, &n), tpf_u_vt_(&v, &t, &n) + v * p);
        const double cv = tpf_cv_vt_(&v, &t, &n), cp = tpf_cp_vt_(&v, &t, &n);
        EXPECT_GT(cv, 0.0);
        EXPECT_GT(cp, cv);
        // The entropy's temperature derivative at constant v is cv / T.
        double tp = t + 1e-3, tm = t - 1e-3;
        EXPECT_LT(Rel((tpf_s_vt_(&v, &tp, &n) - tpf_s_vt_(&v, &tm, &n)) / 2e-3, cv / t), 1e-6);
        double up = 0.0, um = 0.0;
        up = tpf_u_vt_(&v, &tp, &n);
        um = tpf_u_vt_(&v, &tm, &n);
        EXPECT_LT(Rel((up - um) / 2e-3, cv), 1e-6);
    }
}

// The property slots of a loaded mixture: p and its derivatives are the mixture functions'
// values to the bit, both cv slots give the full cv, which is the temperature derivative of
// the internal energy (ideal part plus residual) at constant density.
TEST_F(Ternary, SlotsGiveTheMixtureFunctionsAndTheFullHeatCapacity)
{
    using Fn = double (*)(tpf_fluid*, double, double);
    struct Slot {
        const char* name;
        Fn installed;
        Fn backend;
    };
    const Slot slots[] = {{"p", m->slot_p, tpf_mix_p},
                          {"dpdv", m->slot_dpdv, tpf_mix_dpdv},
                          {"dpdt", m->slot_dpdt, tpf_mix_dpdt},
                          {"dudv", m->slot_dudv, tpf_mix_dudv}};
    for (const auto& s : kStates) {
        const double rho = s[0], t = s[1];
        SCOPED_TRACE(rho);
        for (const Slot& slot : slots) {
            ASSERT_NE(slot.installed, nullptr) << slot.name;
            EXPECT_EQ(slot.installed(m, rho, t), slot.backend(m, rho, t)) << slot.name;
        }
        ASSERT_NE(m->slot_cv, nullptr);
        ASSERT_NE(m->slot_cvs, nullptr);
        const double cv = m->slot_cv(m, rho, t);
        EXPECT_EQ(m->slot_cvs(m, rho, t), cv);
        const double ht = 1e-3;
        auto u = [&](double tt) { return tpf_u0_mix(m, tt) + tpf_mix_ures(m, rho, tt); };
        EXPECT_LT(Rel(cv, (u(t + ht) - u(t - ht)) / (2 * ht)), 1e-7);
        // The ideal part alone: what the residual leaves is the slope of the ideal-gas u.
        auto u0 = [&](double tt) { return tpf_u0_mix(m, tt); };
        EXPECT_LT(Rel(cv - tpf_mix_cvres(m, rho, t), (u0(t + ht) - u0(t - ht)) / (2 * ht)), 1e-7);
        // The entry points: by density through the slot, by volume through the back-ends.
        double r = rho, tt = t, v = 1.0 / rho;
        EXPECT_EQ(tpf_cv_rt_(&r, &tt, &n), cv);
        EXPECT_EQ(tpf_cv_vt_(&v, &tt, &n), m->slot_cv(m, 1.0 / v, t));
    }
}

// Differences in the amounts of substance at constant T and V (V = 1 dm3, n = 1 mol).
TEST_F(Ternary, AmountDerivativesAgainstDifferences)
{
    const int nc = 3;
    for (const auto& s : kStates) {
        const double rho = s[0] / m->molar_mass, t = s[1];  // mol/dm3
        const double* x = m->x;
        const double delta = rho * tpf_mix_vred(m, x), tau = tpf_mix_tred(m, x) / t;
        // Amounts n_k = x_k rho (V = 1).
        auto at_amounts = [&](const double* nk, auto fn) {
            double tot = 0.0, y[3];
            for (int k = 0; k < nc; ++k) tot += nk[k];
            for (int k = 0; k < nc; ++k) y[k] = nk[k] / tot;
            return fn(y, tot);
        };
        double dna[5], ndp[5], v[5];
        tpf_mix_dnalphar_dn(m, x, delta, tau, dna);
        tpf_mix_ndpdn(m, x, rho, t, ndp);
        tpf_mix_vpartial(m, x, rho, t, v);
        tpf_mat5 n2;
        tpf_mix_n2d2alphar_dn2(m, x, delta, tau, n2);
        for (int i = 0; i < nc; ++i) {
            const double h = 1e-6 * rho;
            double np[3], nm[3];
            for (int k = 0; k < nc; ++k) np[k] = nm[k] = x[k] * rho;
            np[i] += h;
            nm[i] -= h;
            auto n_alpha = [&](const double* y, double tot) {
                return tot * tpf_mix_alphar(m, y, tot * tpf_mix_vred(m, y), tpf_mix_tred(m, y) / t);
            };
            EXPECT_LT(std::fabs(dna[i] - (at_amounts(np, n_alpha) - at_amounts(nm, n_alpha)) / (2 * h)),
                      1e-7 * (1.0 + std::fabs(dna[i])))
                << i;
            auto pressure = [&](const double* y, double tot) { return tpf_mix_p_x(m, y, tot, t); };
            const double dp = (at_amounts(np, pressure) - at_amounts(nm, pressure)) / (2 * h) * rho;
            EXPECT_LT(Rel(ndp[i], dp), 1e-7) << i;
            for (int j = 0; j < nc; ++j) {
                auto dn_j = [&](const double* y, double tot) {
                    double e[5];
                    tpf_mix_dnalphar_dn(m, y, tot * tpf_mix_vred(m, y), tpf_mix_tred(m, y) / t, e);
                    return e[j];
                };
                const double fd = (at_amounts(np, dn_j) - at_amounts(nm, dn_j)) / (2 * h) * rho;
                EXPECT_LT(std::fabs(n2[i][j] - fd), 1e-6 * (1.0 + std::fabs(fd))) << i << "," << j;
            }
        }
        // Identities: sum x_i v_i = 1/rho; sum x_i n dY_r/dn_i = 0; sum x_i ln phi_i = alpha^r + Z - 1 - ln Z.
        double sv = 0.0, st = 0.0, sr = 0.0, sl = 0.0, ndt[5], ndr[5], lnphi[5];
        tpf_mix_ndtred_dn(m, x, ndt);
        tpf_mix_ndrhored_dn(m, x, ndr);
        tpf_mix_lnphi(m, x, rho, t, lnphi);
        for (int i = 0; i < nc; ++i) {
            sv += x[i] * v[i];
            st += x[i] * ndt[i];
            sr += x[i] * ndr[i];
            sl += x[i] * lnphi[i];
        }
        EXPECT_LT(Rel(sv, 1.0 / rho), 1e-12);
        EXPECT_NEAR(st, 0.0, 1e-12 * tpf_mix_tred(m, x));
        EXPECT_NEAR(sr, 0.0, 1e-12 / tpf_mix_vred(m, x));
        const double z = tpf_mix_p_x(m, x, rho, t) / (rho * kR * t);
        EXPECT_NEAR(sl, tpf_mix_alphar(m, x, delta, tau) + z - 1.0 - std::log(z), 1e-12);
    }
}

// The residual heat capacity under its second name: the temperature derivative of the residual
// energy at constant density, and -T times the second derivative of the residual Helmholtz energy.
TEST_F(Ternary, ResidualHeatCapacitySecondName)
{
    for (const auto& s : kStates) {
        const double rho = s[0], t = s[1], h = 1e-2;
        const double cv = tpf_mix_cvres_b(m, rho, t);
        const double du = (tpf_mix_ures(m, rho, t + h) - tpf_mix_ures(m, rho, t - h)) / (2 * h);
        const double d2a =
            (tpf_mix_a_res(m, rho, t + h) - 2.0 * tpf_mix_a_res(m, rho, t) + tpf_mix_a_res(m, rho, t - h)) / (h * h);
        EXPECT_LT(Rel(cv, du), 1e-7) << rho;
        EXPECT_LT(Rel(cv, -t * d2a), 1e-5) << rho;
        EXPECT_EQ(cv, tpf_mix_cvres(m, rho, t));
    }
}

// d(alpha^r_delta)/dx_i at constant T and rho: delta and tau move with the reducing functions.
TEST_F(Ternary, DeltaDerivativeInCompositionAtConstantTemperatureAndDensity)
{
    const int nc = 3;
    for (const auto& s : kStates) {
        const double rho = s[0] / m->molar_mass, t = s[1];  // mol/dm3
        const double* x = m->x;
        const double delta = rho * tpf_mix_vred(m, x), tau = tpf_mix_tred(m, x) / t;
        double b[5], trho[5];
        tpf_mix_dalphar_d_dx_b(m, x, delta, tau, b);
        tpf_mix_dalphar_d_dx_trho(m, x, delta, tau, trho);
        auto ad_at = [&](const double* y) {
            return tpf_mix_alphar_d(m, y, rho * tpf_mix_vred(m, y), tpf_mix_tred(m, y) / t);
        };
        for (int i = 0; i < nc; ++i) {
            const double h = 1e-6;
            double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
            xp[i] += h;
            xm[i] -= h;
            const double fd = (ad_at(xp) - ad_at(xm)) / (2 * h);
            EXPECT_NEAR(b[i], fd, 1e-7 * (1.0 + std::fabs(fd))) << s[0] << " " << i;
            EXPECT_NEAR(trho[i], delta * fd, 1e-7 * (1.0 + std::fabs(delta * fd))) << s[0] << " " << i;
        }
    }
}

// n (drho/dn_i) at constant T and p against the density solved at the changed amounts (n = 1);
// the derivatives weighted by the fractions sum to 0, since the density is intensive.
TEST_F(Ternary, DensityChangeWithAmountAtConstantPressure)
{
    const int nc = 3;
    for (const auto& s : kStates) {
        const double rho = s[0] / m->molar_mass, t = s[1];  // mol/dm3
        const double* x = m->x;
        const double p = tpf_mix_p_x(m, x, rho, t);
        double nd[5];
        tpf_mix_ndrho_dn(m, x, rho, t, nd);
        auto rho_at = [&](int i, double h) {
            double y[3];
            for (int k = 0; k < nc; ++k) y[k] = (x[k] + (k == i ? h : 0.0)) / (1.0 + h);
            return RhoAt(m, y, p, t, rho);
        };
        double sum = 0.0;
        for (int i = 0; i < nc; ++i) {
            const double h = 1e-6;
            const double fd = (rho_at(i, h) - rho_at(i, -h)) / (2 * h);
            EXPECT_NEAR(nd[i], fd, 1e-7 * rho) << s[0] << " " << i;
            sum += x[i] * nd[i];
        }
        EXPECT_NEAR(sum, 0.0, 1e-12 * rho) << s[0];
    }
}

// Derivatives of ln phi in T and p at constant composition and in composition at constant T, p
// (fractions as independent variables), against central differences.
TEST_F(Ternary, FugacityDerivativesAgainstDifferences)
{
    const int nc = 3;
    struct PT {
        double p, t, rho0;  // kPa, K, start mol/dm3
    };
    for (const PT& s : {PT{2500.0, 260.0, 14.0}, PT{600.0, 330.0, 0.2}}) {
        const double* x = m->x;
        const double rho = RhoAt(m, x, s.p, s.t, s.rho0);
        ASSERT_NEAR(tpf_mix_p_x(m, x, rho, s.t), s.p, 1e-9 * s.p);
        auto lnphi_at = [&](const double* y, double p, double t, double r0, int i) {
            double out[5];
            tpf_mix_lnphi(m, y, RhoAt(m, y, p, t, r0), t, out);
            return out[i];
        };
        double dp[5], dt[5];
        tpf_mix_dlnphi_dp(m, x, rho, s.t, dp);
        tpf_mix_dlnphi_dt(m, x, rho, s.t, dt);
        tpf_mat5 dx, dxl, g;
        tpf_mix_dlnphi_dx(m, x, rho, s.t, dx);
        tpf_mix_dlnxphi_dx(m, x, rho, s.t, dxl);
        const double delta = rho * tpf_mix_vred(m, x), tau = tpf_mix_tred(m, x) / s.t;
        tpf_mix_dx_lnphi_trho(m, x, delta, tau, g);
        for (int i = 0; i < nc; ++i) {
            const double hp = 1e-5 * s.p, ht = 1e-4;
            const double fdp = (lnphi_at(x, s.p + hp, s.t, rho, i) - lnphi_at(x, s.p - hp, s.t, rho, i)) / (2 * hp);
            EXPECT_LT(std::fabs(dp[i] - fdp), 1e-7 * (1.0 / s.p + std::fabs(fdp))) << i;
            const double fdt = (lnphi_at(x, s.p, s.t + ht, rho, i) - lnphi_at(x, s.p, s.t - ht, rho, i)) / (2 * ht);
            EXPECT_LT(std::fabs(dt[i] - fdt), 1e-7 * (1.0 / s.t + std::fabs(fdt))) << i;
            for (int j = 0; j < nc; ++j) {
                const double h = 1e-6;
                double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
                xp[j] += h;
                xm[j] -= h;
                // M[j][i] = d ln phi_i / dx_j at constant T and p.
                const double fd = (lnphi_at(xp, s.p, s.t, rho, i) - lnphi_at(xm, s.p, s.t, rho, i)) / (2 * h);
                EXPECT_NEAR(dx[j][i], fd, 1e-6 * (1.0 + std::fabs(fd))) << j << "," << i;
                EXPECT_DOUBLE_EQ(dxl[j][i], dx[j][i] + (i == j ? 1.0 / x[i] : 0.0));
                // G[j][i] = d/dx_j of d(n alpha^r)/dn_i at constant T and rho.
                auto e_at = [&](const double* y) {
                    double e[5];
                    tpf_mix_dnalphar_dn(m, y, rho * tpf_mix_vred(m, y), tpf_mix_tred(m, y) / s.t, e);
                    return e[i];
                };
                EXPECT_NEAR(g[j][i], (e_at(xp) - e_at(xm)) / (2 * h), 1e-6 * (1.0 + std::fabs(g[j][i])));
            }
        }
        // The fugacities are x_i p phi_i.
        double f[5], lnphi[5];
        tpf_mix_fugacity(m, x, s.t, rho, f);
        tpf_mix_lnphi(m, x, rho, s.t, lnphi);
        for (int i = 0; i < nc; ++i) EXPECT_LT(Rel(f[i], x[i] * s.p * std::exp(lnphi[i])), 1e-12);
    }
}

TEST_F(Ternary, ZeroFractions)
{
    const double x[3] = {0.6, 0.4, 0.0};
    const double rho = 10.0, t = 280.0;
    double lx[5];
    tpf_mix_lnxphi(m, x, rho, t, lx);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(lx[i])) << i;
    EXPECT_LT(lx[2], lx[0] - 600.0);  // the floored logarithm of the zero fraction
    tpf_mat5 a, b;
    tpf_mix_dlnphi_dx(m, x, rho, t, a);
    tpf_mix_dlnxphi_dx(m, x, rho, t, b);
    EXPECT_EQ(b[2][2], a[2][2]);  // no 1/x term for a zero fraction
    EXPECT_DOUBLE_EQ(b[0][0], a[0][0] + 1.0 / 0.6);
    // Far outside the range of the equation the exponents reach -1e15: such fugacities are 0.
    bool found = false;
    for (double tt : {60.0, 25.0})
        for (double r : {1.0, 26.0}) {
            double f[5], e[5];
            tpf_mix_fugacity(m, x, tt, r, f);
            tpf_mix_dnalphar_dn(m, x, r * tpf_mix_vred(m, x), tpf_mix_tred(m, x) / tt, e);
            for (int i = 0; i < 2; ++i) {
                if (e[i] < -200.0) {
                    found = true;
                    EXPECT_EQ(f[i], 0.0) << i;
                } else if (e[i] < 200.0) {
                    EXPECT_GT(f[i], 0.0) << i;
                }
            }
        }
    EXPECT_TRUE(found);
}

// ---- state solvers with the saturation curves -------------------------------------------------

namespace {

// R407C, which has a glide of about 5 K at 1 MPa.
struct Blend : ::testing::Test {
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    tpf_fluid* m = nullptr;
    const tpf_satdata* sd = nullptr;
    int n = 0;
    void SetUp() override
    {
        int count = 0, idx[5];
        double w[5];
        tpf_predefined_mixture(24, &count, idx, w);
        ASSERT_EQ(tpf_load_fluid(24, 6, count, idx, w, 1, 1, &n), 0);
        m = FluidOf(n);
        sd = static_cast<tpf_mix_model*>(m->mix_model)->satdata;
    }
    static bool Warned()
    {
        for (const auto& msg : zyr::test::Captured())
            if (msg.text == "\nWarning: saturation curve crossed  ") return true;
        return false;
    }
};

}  // namespace

TEST_F(Blend, VolumeFollowsThePhaseFlagByDiscontinuityMode)
{
    const double p = 1e6, tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
    ASSERT_GT(td, tb + 3.0);
    const double liquid = tb - 20.0, vapour = td + 20.0, inside = 0.5 * (tb + td);
    struct Case {
        const char* name;
        int mode, first, phase_in;
        double p, t;
        int phase_out, crossed;
        bool warned, reported;
    };
    const Case cases[] = {
        {"first call sets the side", 0, 1, 1, p, liquid, 0, 0, false, false},
        {"free crossing to liquid", 0, 0, 1, p, liquid, 0, 1, true, false},
        {"free crossing to vapour", 0, 0, 0, p, vapour, 1, 1, true, false},
        {"no crossing", 0, 0, 1, p, vapour, 1, 0, false, false},
        {"reported crossing keeps the flag", 2, 0, 1, p, liquid, 1, 0, false, true},
        {"untracked", 0, 0, -1, p, liquid, -1, 0, false, false},
        {"inside the band: no tracking", 0, 0, 1, p, inside, 1, 0, false, false},
        {"above the curves: flag follows silently", 0, 0, 1, 1.2 * sd->p_top, sd->t_crit - 20.0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        zyr::test::Captured().clear();
        int mode = c.mode;
        SetDisconModeAndState(&mode);
        sys->firstCall = c.first;
        const int before = GetDisconState();
        int phase = c.phase_in, crossed = -1;
        const double v = tpf_mix_v_pt(m, c.p, c.t, -9999999.0, &phase, &crossed);
        EXPECT_EQ(phase, c.phase_out) << c.name;
        EXPECT_EQ(crossed, c.crossed) << c.name;
        EXPECT_EQ(Warned(), c.warned) << c.name;
        EXPECT_EQ(GetDisconState() != before, c.reported) << c.name;
        if (c.t == inside) {
            // The two-phase line at T gives the density, which lies between the saturated ones.
            EXPECT_NEAR(tpf_sd_icpt(sd, c.t) + tpf_sd_slope(sd, c.t) / v, p, 1e-9 * p);
            EXPECT_GT(1.0 / v, tpf_sd_rhov_t(sd, c.t));
            EXPECT_LT(1.0 / v, tpf_sd_rhol_t(sd, c.t));
        } else {
            EXPECT_NEAR(tpf_mix_p(m, 1.0 / v, c.t), c.p, 1e-9 * c.p) << c.name;
            // The root of the state's side: denser than the bubble liquid, lighter than the dew vapour.
            if (c.t == liquid) {
                EXPECT_GT(1.0 / v, tpf_sd_rhol_p(sd, p)) << c.name;
            }
            if (c.t == vapour) {
                EXPECT_LT(1.0 / v, tpf_sd_rhov_p(sd, p)) << c.name;
            }
        }
    }
    int free_mode = 0;
    SetDisconModeAndState(&free_mode);
    sys->firstCall = 0;
    // A volume guess skips the phase logic: the flag stays, the guess picks the root.
    zyr::test::Captured().clear();
    int phase = 1, crossed = -1;
    const double v = tpf_mix_v_pt(m, p, liquid, 1.0 / 1000.0, &phase, &crossed);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(crossed, 0);
    EXPECT_FALSE(Warned());
    EXPECT_NEAR(tpf_mix_p(m, 1.0 / v, liquid), p, 1e-9 * p);
    // The entry point answers the mixture through the same solver.
    double pp = p, tt = vapour;
    int untracked = -1, flag = 0;
    EXPECT_EQ(tpf_v_pt_(&pp, &tt, &untracked, &flag, &n), tpf_mix_v_pt(m, p, vapour, -9999999.0, &untracked, &flag));
    int count = 0;
    const double v1 = tpf_v_pt1_(&pp, &tt, &count, &n);
    EXPECT_GT(count, 0);
    EXPECT_NEAR(tpf_mix_p(m, 1.0 / v1, vapour), p, 1e-9 * p);
}

TEST_F(Blend, TemperatureAtPressureAndDensity)
{
    // Single-phase states (compressed liquid, gas, supercritical): the Newton recovers T from
    // either start.
    const double liquid = 1.03 * tpf_sd_rhol_t(sd, 260.0);
    for (const auto& s : {std::array<double, 2>{liquid, 260.0}, {20.0, 320.0}, {500.0, 400.0}}) {
        const double p = tpf_mix_p(m, s[0], s[1]);
        int count = -1;
        EXPECT_NEAR(tpf_mix_t_prho_sat(m, p, s[0], 0.9 * s[1], 1, &count), s[1], 1e-8 * s[1]);
        EXPECT_GT(count, 0);
        EXPECT_NEAR(tpf_mix_t_prho_sat(m, p, s[0], 0.0, 0, &count), s[1], 1e-8 * s[1]);
        double pp = p, rho = s[0], t0 = 0.9 * s[1];
        int mode = 1;
        EXPECT_NEAR(tpf_t_prho_(&pp, &rho, &t0, &mode, &count, &n), s[1], 1e-8 * s[1]);
        EXPECT_EQ(count, 0);
        EXPECT_NEAR(tpf_t_prho(m, p, s[0], t0), s[1], 1e-10 * s[1]);
    }
    // Inside the dome: the temperature on the two-phase line through (p, rho), whose dome
    // pressure is p again; between the bubble and dew temperatures.
    const double p = 1e6;
    for (const double rho : {60.0, 300.0, 900.0}) {
        int count = -1;
        const double t = tpf_mix_t_prho_sat(m, p, rho, 200.0, 1, &count);
        EXPECT_EQ(count, 0);
        EXPECT_GT(t, tpf_sd_tl_p(sd, p));
        EXPECT_LT(t, tpf_sd_tv_p(sd, p));
        double pd = 0.0, v = 1.0 / rho, tt = t;
        EXPECT_NEAR(tpf_mix_p2ph(m, t, rho, &pd), p, 1e-6 * p) << rho;
        EXPECT_NEAR(tpf_p2ph_vt_(&pd, &v, &tt, &n), p, 1e-6 * p) << rho;
    }
}

// ---- zero density and pure corners ------------------------------------------------------------

namespace {

constexpr int kCH4 = 28, kN2 = 2, kR134a = 12;

// A user mixture with the given mole fractions (mass fractions from the molar masses).
tpf_fluid* WithMoleFractions(const std::vector<int>& indices, const std::vector<double>& x)
{
    tpf_fluid* f = FluidOf(LoadMixture(indices, std::vector<double>(indices.size(), 1.0 / indices.size())));
    std::vector<double> w(x.size());
    for (size_t i = 0; i < x.size(); ++i) w[i] = x[i] * f->comp[i]->molar_mass;
    return FluidOf(LoadMixture(indices, w));
}

// Calls fn(m, set, x, t) over the zero-density family: two binaries and a ternary, each with equal
// fractions and with its first constituent at 1e-13 and at 0, at 150, 300 and 500 K.
template <class Fn>
void ForEachZeroDensityCase(Fn fn)
{
    const std::vector<std::vector<int>> sets = {{kCH4, kN2}, {kR32, kR125}, {kR32, kR1234yf, kR125}};
    for (const auto& set : sets) {
        const int n = static_cast<int>(set.size());
        tpf_fluid* m = WithMoleFractions(set, std::vector<double>(n, 1.0 / n));
        ASSERT_NE(m, nullptr);
        std::vector<std::vector<double>> xs = {std::vector<double>(n, 1.0 / n)};
        for (double trace : {1e-13, 0.0}) {
            std::vector<double> x(n, (1.0 - trace) / (n - 1));
            x[0] = trace;
            xs.push_back(x);
        }
        for (const auto& x : xs)
            for (double t : {150.0, 300.0, 500.0}) fn(m, set, x, t);
    }
}

}  // namespace

// At zero density, for binaries and a ternary with ordinary, 1e-13 and 0 fractions: alpha^r_delta
// and alpha^r_delta_tau are the limits of small densities (extrapolated from delta = h, 2h, 4h),
// p = 0, dp/drho = R T, d2p/drho2 the limit of differences of dp/drho, ln phi = 0 (within
// 1e-15), the partial volumes are +inf (RT/p) and n dln phi/dn is the
// limit of small densities. The departure terms divided by delta and made all of them NaN.
TEST(MixtureZeroDensity, PropertiesAreTheLimitOfSmallDensities)
{
    zyr::test::CurrentSystem sys;
    int cases = 0;
    ForEachZeroDensityCase([&](tpf_fluid* m, const std::vector<int>& set, const std::vector<double>& x, double t) {
        const int n = static_cast<int>(set.size());
        ++cases;
        const double tau = tpf_mix_tred(m, x.data()) / t, vr = tpf_mix_vred(m, x.data());
        using Sum = double (*)(tpf_fluid*, const double*, double, double);
        for (Sum f : {tpf_mix_alphar_d, tpf_mix_alphar_dt, tpf_mix_alphar_dd}) {
            const double h = 1e-6;
            const double limit = 8.0 / 3.0 * f(m, x.data(), h, tau) - 2.0 * f(m, x.data(), 2 * h, tau) +
                                 f(m, x.data(), 4 * h, tau) / 3.0;
            EXPECT_NEAR(f(m, x.data(), 0.0, tau), limit, 1e-7 * (1.0 + std::fabs(limit))) << set[0] << " " << t;
        }
        EXPECT_EQ(tpf_mix_p_x(m, x.data(), 0.0, t), 0.0);
        double dpdrho = 0.0, d2p = 0.0, dp1 = 0.0, dp2 = 0.0;
        tpf_mix_dpdrho_x(m, x.data(), 0.0, t, &dpdrho);
        EXPECT_NEAR(dpdrho, kR * t, 1e-12 * kR * t);
        // d2p/drho2 against differences of dp/drho at small densities (second order).
        const double hr = 1e-6 / vr;
        tpf_mix_d2pdrho2_x(m, x.data(), 0.0, t, &d2p);
        tpf_mix_dpdrho_x(m, x.data(), hr, t, &dp1);
        tpf_mix_dpdrho_x(m, x.data(), 2 * hr, t, &dp2);
        const double fd2 = (-3.0 * dpdrho + 4.0 * dp1 - dp2) / (2.0 * hr);
        EXPECT_NEAR(d2p, fd2, 1e-5 * std::fabs(fd2)) << set[0] << " " << t;
        double lnphi[5], v[5];
        tpf_mix_lnphi(m, x.data(), 0.0, t, lnphi);
        tpf_mix_vpartial(m, x.data(), 0.0, t, v);
        tpf_mat5 d0, dh;
        tpf_mix_ndlnphi_dn(m, x.data(), 0.0, t, d0);
        // The limit of n dln phi/dn at small densities (linear in rho there).
        const double rho1 = 1e-7 / vr;
        tpf_mix_ndlnphi_dn(m, x.data(), rho1, t, dh);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(lnphi[i], 0.0, 1e-15) << set[0] << " " << t << " " << i;
            EXPECT_EQ(v[i], HUGE_VAL) << set[0] << " " << t << " " << i;
            for (int j = 0; j < n; ++j) EXPECT_NEAR(d0[i][j], dh[i][j], 1e-5) << set[0] << " " << t;
        }
    });
    EXPECT_EQ(cases, 27);
}

// The fugacity derivatives at zero density, for the same mixtures, fractions and temperatures:
// ln phi = 0 at p = 0 for every T and x, so d ln phi/dT at constant p and d ln phi/dx are 0 there,
// and d ln x phi/dx is diag(1/x); d ln phi/dp is the limit of the difference quotients of ln phi
// in p at small densities (delta 1e-7 and twice it, extrapolated). They were NaN (inf times 0, inf - inf).
TEST(MixtureZeroDensity, FugacityDerivativesTakeTheirLimits)
{
    zyr::test::CurrentSystem sys;
    ForEachZeroDensityCase([&](tpf_fluid* m, const std::vector<int>& set, const std::vector<double>& x, double t) {
        const int n = static_cast<int>(set.size());
        SCOPED_TRACE(testing::Message() << set[0] << "/" << set[1] << " x0 " << x[0] << " T " << t);
        double dt[5], dp[5];
        tpf_mat5 dx, dxx;
        tpf_mix_dlnphi_dt(m, x.data(), 0.0, t, dt);
        tpf_mix_dlnphi_dp(m, x.data(), 0.0, t, dp);
        tpf_mix_dlnphi_dx(m, x.data(), 0.0, t, dx);
        tpf_mix_dlnxphi_dx(m, x.data(), 0.0, t, dxx);
        // delta = 1e-7: the refrigerants' gas at 150 K is far from ideal already at 1e-4.
        const double vr = tpf_mix_vred(m, x.data()), h = 1e-7 / vr;
        auto quotient = [&](int i, double r) {
            double a[5], b[5];
            tpf_mix_lnphi(m, x.data(), r, t, a);
            tpf_mix_lnphi(m, x.data(), 2 * r, t, b);
            return (b[i] - a[i]) / (tpf_mix_p_x(m, x.data(), 2 * r, t) - tpf_mix_p_x(m, x.data(), r, t));
        };
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(dt[i], 0.0, 1e-12) << i;
            const double limit = 2.0 * quotient(i, h / 2) - quotient(i, h);
            EXPECT_NEAR(dp[i], limit, 1e-6 * std::fabs(limit)) << i;
            for (int j = 0; j < n; ++j) {
                EXPECT_NEAR(dx[i][j], 0.0, 1e-12) << i << " " << j;
                const double diag = i == j && x[i] > 1e-50 ? 1.0 / x[i] : 0.0;
                EXPECT_NEAR(dxx[i][j], diag, 1e-12 * (1.0 + diag)) << i << " " << j;
            }
        }
    });
}

// At a pure corner of R32/R125/R134a (every pair with beta = 1) the fugacity derivatives in the
// amounts equal central differences of ln phi in the amounts at constant T and p, for each trace constituent and
// each corner, at 1e-13 and 0 fractions. The trace pair's mixed reducing derivative was dropped
// at 0: n dln phi_3/dn_1 at (0, 1, 0), 300 K, 10 mol/dm3 came out 12.83 for -0.1142.
TEST(MixtureCorner, FugacityDerivativesKeepTheTracePair)
{
    zyr::test::CurrentSystem sys;
    tpf_fluid* m = WithMoleFractions({kR32, kR125, kR134a}, {0.3, 0.4, 0.3});
    ASSERT_NE(m, nullptr);
    const double t = 300.0;
    // A gas at 100 kPa and a compressed liquid at 10 MPa (kPa, mol/dm3 start).
    for (auto [p_state, rho_start] : {std::pair{100.0, 0.05}, std::pair{1e4, 20.0}})
        for (int c = 0; c < 3; ++c)
            for (double trace : {1e-13, 0.0}) {
                double nn[3];
                for (int k = 0; k < 3; ++k) nn[k] = k == c ? 1.0 - 2 * trace : trace;
                const double rho = RhoAt(m, nn, p_state, t, rho_start);
                ASSERT_NEAR(tpf_mix_p_x(m, nn, rho, t), p_state, 1e-9 * p_state);
                tpf_mat5 d;
                tpf_mix_ndlnphi_dn(m, nn, rho, t, d);
                // ln phi_i at amounts n + e_j, at the same T and p.
                const double p = tpf_mix_p_x(m, nn, rho, t);
                auto lnphi_at = [&](int j, double e, int i) {
                    double z[3] = {nn[0], nn[1], nn[2]};
                    z[j] += e;
                    const double tot = z[0] + z[1] + z[2];
                    for (double& q : z) q /= tot;
                    double out[5];
                    tpf_mix_lnphi(m, z, RhoAt(m, z, p, t, rho), t, out);
                    return out[i];
                };
                const double e = 1e-5;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        const double fd = (lnphi_at(j, e, i) - lnphi_at(j, -e, i)) / (2 * e);
                        EXPECT_NEAR(d[i][j], fd, 1e-6 * (1.0 + std::fabs(fd)))
                            << "p " << p_state << " corner " << c << " trace " << trace << " " << i << j;
                    }
            }
}

// d ln phi/dp at low densities, where v_i / RT and 1/p are two terms near 1/p whose difference
// lost every digit (4.7e80 for -1.6e-5 at 1e-100 mol/L, 7 % off at 1e-12), and at ordinary
// densities: against difference quotients of the library's ln phi in p (extrapolated to zero
// density from delta = 1e-7 and twice it for the low densities, central at the others).
TEST(MixtureLowDensity, FugacityPressureDerivativeKeepsItsDigits)
{
    zyr::test::CurrentSystem sys;
    const std::vector<std::vector<int>> sets = {{kCH4, kN2}, {kR32, kR1234yf, kR125}};
    for (const auto& set : sets) {
        const int n = static_cast<int>(set.size());
        tpf_fluid* m = WithMoleFractions(set, std::vector<double>(n, 1.0 / n));
        ASSERT_NE(m, nullptr);
        const std::vector<double> x(n, 1.0 / n);
        const double t = 300.0, vr = tpf_mix_vred(m, x.data());
        const auto quotient = [&](int i, double r1, double r2) {
            double a[5], b[5];
            tpf_mix_lnphi(m, x.data(), r1, t, a);
            tpf_mix_lnphi(m, x.data(), r2, t, b);
            return (b[i] - a[i]) / (tpf_mix_p_x(m, x.data(), r2, t) - tpf_mix_p_x(m, x.data(), r1, t));
        };
        const double h = 1e-7 / vr;
        for (double rho : {1e-100, 1e-30, 1e-12, 1e-9}) {
            double dp[5];
            tpf_mix_dlnphi_dp(m, x.data(), rho, t, dp);
            for (int i = 0; i < n; ++i) {
                const double limit = 2.0 * quotient(i, h / 2, h) - quotient(i, h, 2 * h);
                EXPECT_NEAR(dp[i], limit, 1e-6 * std::fabs(limit)) << set[0] << " rho " << rho << " i " << i;
            }
        }
        for (double delta : {0.01, 0.3, 1.0}) {
            const double rho = delta / vr;
            double dp[5];
            tpf_mix_dlnphi_dp(m, x.data(), rho, t, dp);
            for (int i = 0; i < n; ++i) {
                const double central = quotient(i, rho * (1 - 1e-5), rho * (1 + 1e-5));
                EXPECT_NEAR(dp[i], central, 1e-6 * std::fabs(central)) << set[0] << " delta " << delta << " i " << i;
            }
        }
    }
}
