// Extended corresponding-states transport: the conformal solver on a model with a known
// pass count, the shape factors of R32 on its propane reference (critical ratios at zero
// density, conformal identities, the cache), the row record and the enhancement of the
// conductivity, continuity in density for every fluid that uses it, and a published
// near-critical conductivity.
#include "properties/two_phase/tpf_ecs_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_mixture_transport.h"
#include "properties/two_phase/tpf_conductivity.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_enhancement.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/pure_fluid_loads.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// A reference whose alpha_r reaches the target only at the given pass; Z is always met and
// the Jacobian is singular, so every pass takes the fixed step (tau up 5 %, delta down 5 %).
struct CountingModel {
    int calls;
    int converge_at;
};

void CountingDerivs(const void* model, double, double, double out[5])
{
    auto* m = static_cast<CountingModel*>(const_cast<void*>(model));
    ++m->calls;
    out[0] = m->calls >= m->converge_at ? 0.25 : 1.0;
    out[1] = out[2] = out[4] = 0.0;
    out[3] = 1.0;
}

int LoadDefault(int index)
{
    int entry = 0, idx = index;
    double fraction = 1.0;
    EXPECT_EQ(tpf_load_fluid(index, tpf_default_eos(index), 1, &idx, &fraction, 1, 1, &entry), 0);
    return entry;
}

}  // namespace

TEST(TpfEcsTransport, ASolutionReachedOnlyInTheLastPassIsVerifiedAfresh)
{
    for (const int at : {49, 50}) {
        CountingModel model{0, at};
        tpf_ecs_reference ref{};
        ref.model = &model;
        ref.derivs = CountingDerivs;
        ref.t_red = 100.0;
        ref.rho_red = 10.0;
        ref.rho_crit = 10.0;
        double rho0 = 5.0, t0 = 200.0;
        const int passes = tpf_ecs_conformal_solve(&ref, &rho0, &t0, 0.25, 1.0);
        if (at == 49) {
            EXPECT_EQ(passes, 49);
            EXPECT_NEAR(rho0, 5.0 * std::pow(0.95, 48), 1e-12);
            EXPECT_NEAR(t0, 200.0 / std::pow(1.05, 48), 1e-9);
        } else {
            // The start, which by then meets the target, is verified afresh by continuation.
            EXPECT_GT(passes, 50);
            EXPECT_EQ(rho0, 5.0);
            EXPECT_EQ(t0, 200.0);
        }
    }
}

TEST(TpfEcsTransport, RowRecordReadsCountedArraysAndTheUnsetDiluteFactor)
{
    double row[31] = {100.0, 400.0, 5000.0, 20.0, 12.0, TPF_DEFAULT_MARK, 0.45, 280.0, 7.0, 2.0, 1e-3, 2e-6, 3.0,
                      1.1,   -0.05, 0.002,  1.0,  0.98};
    tpf_ecs_transport* e = tpf_ecs_transport_build(row);
    EXPECT_EQ(e->f_d, 1.0);
    EXPECT_EQ(e->t_min, 100.0);
    EXPECT_EQ(e->p_max, 5000.0);
    ASSERT_EQ(e->n_f, 2);
    EXPECT_EQ(e->f_int[1], 2e-6);
    ASSERT_EQ(e->n_psi, 3);
    EXPECT_EQ(e->psi[2], 0.002);
    ASSERT_EQ(e->n_chi, 1);
    EXPECT_EQ(e->chi[0], 0.98);
    tpf_ecs_transport_free(e);
    row[5] = 0.95;
    e = tpf_ecs_transport_build(row);
    EXPECT_EQ(e->f_d, 0.95);
    tpf_ecs_transport_free(e);
}

TEST(TpfEcsTransport, ShapeFactorsOfR32OnItsPropaneReference)
{
    zyr::test::CurrentSystem sys;
    int n = LoadDefault(9);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    ASSERT_EQ(f->slot_visc, tpf_mu_ecs);
    ASSERT_EQ(f->slot_cond, tpf_lambda_ecs);
    auto* e = static_cast<tpf_ecs_transport*>(f->ecs_transport);
    const tpf_ecs_reference* ref = e->ref;
    EXPECT_DOUBLE_EQ(ref->molar_mass, 44.09562);  // database fluid 29, propane

    // Zero density: the critical ratios, exactly, without a Newton pass.
    double t0, rho0, sf, sh, fi[5], hi[5];
    tpf_ecs_shape_factors(f, 300.0, 0.0, &t0, &rho0, &sf, &sh, fi, hi);
    EXPECT_EQ(sf, f->t_crit / ref->t_crit);
    EXPECT_EQ(sh, ref->rho_crit / f->rho_crit);
    EXPECT_EQ(e->work->passes, 0);
    EXPECT_EQ(fi[0], sf);
    EXPECT_EQ(hi[0], sh);

    // A dilute gas (a reduced density of 0.014): the critical ratios, without a Newton pass.
    tpf_ecs_shape_factors(f, 300.0, 5.0, &t0, &rho0, &sf, &sh, fi, hi);
    EXPECT_EQ(e->work->passes, 0);
    EXPECT_DOUBLE_EQ(sf, f->t_crit / ref->t_crit);
    EXPECT_DOUBLE_EQ(sh, ref->rho_crit / f->rho_crit);

    // Liquids and dense supercritical states: at the conformal state the reference has the
    // fluid's alpha_r and Z.
    for (const auto& [t, rho] : {std::pair{250.0, 1150.0}, std::pair{320.0, 900.0}, std::pair{380.0, 600.0}}) {
        tpf_ecs_shape_factors(f, t, rho, &t0, &rho0, &sf, &sh, fi, hi);
        EXPECT_GT(e->work->passes, 0) << t;
        double d[5];
        const double delta = rho0 / ref->rho_red, tau = ref->t_red / t0;
        ref->derivs(ref->model, delta, tau, d);
        EXPECT_NEAR(d[0], tpf_alphar(f, rho, t), 1e-7) << t;
        EXPECT_NEAR(1.0 + delta * d[1], tpf_z(f, rho, t), 1e-7) << t;
        EXPECT_DOUBLE_EQ(sf, t / t0);
        EXPECT_DOUBLE_EQ(sh, rho0 / (rho / f->molar_mass));
    }

    // The same (T, rho) again reads the cache: a marked cached value comes back unchanged;
    // another state computes anew.
    e->work->f = 123.0;
    tpf_ecs_shape_factors(f, 380.0, 600.0, &t0, &rho0, &sf, &sh, nullptr, nullptr);
    EXPECT_EQ(sf, 123.0);
    tpf_ecs_shape_factors(f, 380.0, 601.0, &t0, &rho0, &sf, &sh, nullptr, nullptr);
    EXPECT_NE(sf, 123.0);
}

TEST(TpfEcsTransport, ConductivityOfLiquidR32)
{
    zyr::test::CurrentSystem sys;
    int n = LoadDefault(9);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    const double rho = 1100.0, t = 260.0;
    const double j = tpf_lambda_ecs(f, rho, t, 0.0);
    EXPECT_GT(j, 0.05);
    EXPECT_LT(j, 0.25);  // liquid R32: about 0.15 W/(m K)
    // A failed enhancement is no number to add.
    EXPECT_TRUE(std::isnan(tpf_lambda_ecs(f, rho, t, std::nan(""))));
    const double mu = tpf_mu_ecs(f, rho, t, nullptr);
    EXPECT_GT(mu, 1e-4);  // liquid R32: about 0.15 mPa s
    EXPECT_LT(mu, 3e-4);
}

// One rule for the crossover enhancement of every fluid and equation the database loads, by
// corresponding states or by a correlation of its own: on its critical isochore near its
// critical temperature the conductivity through the public entry is the conductivity without
// the enhancement plus the enhancement, both from the fluid's own slots, within 1 %. (Water's
// correlation holds its enhancement in its own terms.) The fluids
// by corresponding states capped it at the conductivity without it (R32 at Tc + 0.05 K: 0.1101
// for 0.3245 W/(m K), R22 at 1.001 Tc 60.94 for 104.34 mW/(m K)).
TEST(TpfEcsTransport, ConductivityAddsTheWholeCrossoverEnhancement)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int ecs = 0, own = 0;
    zyr::test::ForEachFluidAndCode([&](int entry, tpf_fluid* f, int code) {
        const bool by_rule = f->slot_cond == tpf_lambda_ecs || f->slot_cond == tpf_lambda_model;
        if (f->slot_enh != tpf_lambda_crit_os || !f->slot_visc || !by_rule) return;
        (f->slot_cond == tpf_lambda_ecs ? ecs : own) += 1;
        const double rc = f->rho_crit * f->molar_mass;
        for (const double t : {f->t_crit + 0.05, 1.001 * f->t_crit, 1.005 * f->t_crit, f->t_crit + 5.0}) {
            const double mu = f->slot_visc(f, rc, t, nullptr);
            const double whole = f->slot_cond(f, rc, t, 0.0) + f->slot_enh(f, rc, t, mu);
            double v = 1.0 / rc, tt = t, unused = 0.0;
            EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &tt, &unused, &entry) / whole, 1.0, 0.01)
                << f->name << " code " << code << " at " << t << " K";
        }
    });
    EXPECT_GE(ecs, 5);
    EXPECT_GE(own, 5);
}

// Every fluid and equation the database loads whose transport goes by corresponding states:
// along the isotherms at 1.02, 1.2 and 2 Tc the viscosity and the conductivity (without its
// enhancement) have one value on both sides of the density where Z = 0.3 and of the critical
// density, where a shortcut to the critical ratios met the solved conformal state (R32 at
// 1.02 Tc: 26.84 against 30.23 micro-Pa s, 46.37 against 50.80 mW/(m K); R143A +4.5 %, R245FA
// -5.6 %). Z from the library's own equation, bisected.
TEST(TpfEcsTransport, TransportIsContinuousInDensityThroughTheGasLikeStates)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int fluids = 0;
    zyr::test::ForEachFluidAndCode([&](int, tpf_fluid* f, int code) {
        const bool ecs_mu = f->slot_visc == tpf_mu_ecs, ecs_lambda = f->slot_cond == tpf_lambda_ecs;
        if (!ecs_mu && !ecs_lambda) return;
        ++fluids;
        const double rc = f->rho_crit * f->molar_mass;  // kg/m3
        for (const double t : {1.02 * f->t_crit, 1.2 * f->t_crit, 2.0 * f->t_crit}) {
            std::vector<double> edges = {rc};
            double lo = 1e-3 * rc, hi = 1.5 * rc;  // Z falls on this stretch
            if (tpf_z(f, lo, t) > 0.3 && tpf_z(f, hi, t) < 0.3) {
                for (int k = 0; k < 100; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    (tpf_z(f, mid, t) > 0.3 ? lo : hi) = mid;
                }
                edges.push_back(0.5 * (lo + hi));
            }
            for (const double rho : edges) {
                const double a = rho * (1.0 - 1e-7), b = rho * (1.0 + 1e-7);
                if (ecs_mu) {
                    EXPECT_NEAR(tpf_mu_ecs(f, a, t, nullptr) / tpf_mu_ecs(f, b, t, nullptr), 1.0, 1e-4)
                        << f->name << " code " << code << " at " << t << " K, " << rho << " kg/m3";
                }
                if (ecs_lambda) {
                    EXPECT_NEAR(tpf_lambda_ecs(f, a, t, 0.0) / tpf_lambda_ecs(f, b, t, 0.0), 1.0, 1e-4)
                        << f->name << " code " << code << " at " << t << " K, " << rho << " kg/m3";
                }
            }
        }
    });
    EXPECT_GE(fluids, 5);
}

// Vapours by corresponding states along isobars in steps of 0.25 K from just above their dew
// points, and R32's saturated vapour: every viscosity and conductivity within 0.5 % of the mean
// of its two neighbours. Predefined blends by their own equation and as mixtures (code 6), a
// user mixture, pure fluids. The conformal state solved in the dilute gas jumped to distant
// roots of its equations: R410A by its own equation at 3 bar, 14 % off at 251 K (R125's
// conformal temperature from 246.1 K to 118.8 K), as a mixture 10 % at 248 K, R407C 3.6 %,
// R507A and R404A 1.4 to 2.3 % in the conductivity, R32 at 1 bar 1.3 % at 227 K.
TEST(TpfEcsTransport, VapourTransportIsContinuousAlongIsobars)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    auto blend = [](int code, int eos) {
        int count = 0, idx[5], entry = 0;
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        EXPECT_EQ(tpf_load_fluid(code, eos, count, idx, w, 1, 1, &entry), 0) << code;
        return entry;
    };
    auto user = [](int a, int b, double wa) {
        int idx[2] = {a, b}, entry = 0;
        double w[2] = {wa, 1.0 - wa};
        EXPECT_EQ(tpf_load_fluid(1521, 6, 2, idx, w, 1, 1, &entry), 0);
        return entry;
    };
    struct Case {
        const char* name;
        int entry;
        double p, t_from, t_to;  // Pa, K
    };
    const Case cases[] = {
        {"R410A", blend(25, 21768), 3e5, 247.0, 275.0},  {"R410A code 6", blend(25, 6), 3e5, 247.0, 275.0},
        {"R407C", blend(24, 21768), 3e5, 259.0, 285.0},  {"R404A", blend(23, 21768), 4e5, 262.0, 305.0},
        {"R507A", blend(26, 21768), 4e5, 262.0, 305.0},  {"R32/R125", user(9, 11, 0.5), 3e5, 247.0, 275.0},
        {"R32", LoadDefault(9), 1e5, 222.5, 250.0},      {"R227EA", LoadDefault(45), 0.3e5, 240.0, 260.0},
    };
    auto check = [](const char* name, const std::vector<double>& t, const std::vector<double>& y, const char* what) {
        for (size_t k = 1; k + 1 < y.size(); ++k)
            EXPECT_NEAR(y[k] / (0.5 * (y[k - 1] + y[k + 1])), 1.0, 5e-3) << name << " " << what << " at " << t[k];
    };
    for (const Case& c : cases) {
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), c.entry);
        std::vector<double> ts, mu, lambda;
        for (double t = c.t_from; t <= c.t_to; t += 0.25) {
            double p = c.p, tt = t, unused = 0.0;
            int count = 0, entry = c.entry;
            double v = tpf_v_pt1_(&p, &tt, &count, &entry);
            // A vapour: within 20 % of the ideal gas's density.
            ASSERT_NEAR(v * c.p * f->molar_mass_kg / (8.314462618 * t), 1.0, 0.2) << c.name << " at " << t;
            ts.push_back(t);
            mu.push_back(tpf_mu_vt_(&unused, &v, &tt, &unused, &entry));
            lambda.push_back(tpf_lambda_vt_(&unused, &v, &tt, &unused, &entry));
        }
        check(c.name, ts, mu, "viscosity");
        check(c.name, ts, lambda, "conductivity");
    }
    // R32's saturated vapour (it stepped 1.4 % between 233 and 234 K).
    int n = LoadDefault(9);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    std::vector<double> ts, mu, lambda;
    for (double t = 225.0; t <= 245.0; t += 0.25) {
        double rv = 0.0, rl = 0.0, ps = 0.0, tt = t, unused = 0.0;
        f->slot_sat_t(f, t, 1.0, &rv, &rl, &ps);
        double v = 1.0 / rv;
        ts.push_back(t);
        mu.push_back(tpf_mu_vt_(&unused, &v, &tt, &unused, &n));
        lambda.push_back(tpf_lambda_vt_(&unused, &v, &tt, &unused, &n));
    }
    check("R32 saturated vapour", ts, mu, "viscosity");
    check("R32 saturated vapour", ts, lambda, "conductivity");
}

// NOVEC7000 near its critical point, 435 K and 300 kg/m3: 33.79 mW/(m K) (Perkins, Huber and
// Assael 2022, Table 3; the enhancement takes the viscosity by corresponding states on
// propane). The shortcut to the critical ratios took this state as gas-like and gave 34.56.
TEST(TpfEcsTransport, NearCriticalConductivityAgainstAPublishedValue)
{
    zyr::test::CurrentSystem sys;
    int n = LoadDefault(44);
    double v = 1.0 / 300.0, t = 435.0, unused = 0.0;
    EXPECT_NEAR(tpf_lambda_vt_(&unused, &v, &t, &unused, &n), 33.79e-3, 0.05e-3);
}

// Every fluid and equation the database loads whose transport goes by corresponding states,
// along isotherms just above its critical temperature through 0.7 to 1.3 times its critical
// density in relative steps of 1e-3: the conformal state is solved at every point (the
// reference then has the fluid's alpha_r and Z, from the library's own equation), and no step
// changes the viscosity or the conductivity (its critical enhancement included) by more than
// the larger of its neighbouring steps' changes and 0.5 %. Just inside the reference's spinodal
// the solve ran out of passes and kept the critical ratios: R245FA at 429.15 K jumped +6.4 % and
// -6.1 % (29.45 to 31.35 micro-Pa s at 414.2 kg/m3), R236EA +5.3 %, R22 +4.4 %, R1234ZE +2.3 %.
TEST(TpfEcsTransport, ConformalStateIsSolvedAndTransportContinuousNearTheCriticalPoint)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int fluids = 0;
    zyr::test::ForEachFluidAndCode([&](int, tpf_fluid* f, int code) {
        if (f->slot_visc != tpf_mu_ecs && f->slot_cond != tpf_lambda_ecs) return;
        ++fluids;
        auto* e = static_cast<tpf_ecs_transport*>(f->ecs_transport);
        const tpf_ecs_reference* ref = e->ref;
        const double rc = f->rho_crit * f->molar_mass;
        for (const double tr : {1.0005, 1.002, 1.005}) {
            const double t = tr * f->t_crit;
            std::vector<double> mu, lambda;
            std::vector<bool> stable;
            for (double rho = 0.7 * rc; rho < 1.3 * rc; rho *= 1.001) {
                // An equation whose own critical point lies above this isotherm has no
                // enhancement inside its spinodal: only steps between stable states count.
                stable.push_back(f->slot_dpdv(f, rho, t) < 0.0);
                double t0, rho0, sf, sh;
                tpf_ecs_shape_factors(f, t, rho, &t0, &rho0, &sf, &sh, nullptr, nullptr);
                ASSERT_GT(e->work->passes, 0) << f->name << " code " << code << " at " << t << " K, " << rho;
                double d[5];
                const double delta = rho0 / ref->rho_red;
                ref->derivs(ref->model, delta, ref->t_red / t0, d);
                EXPECT_NEAR(d[0], tpf_alphar(f, rho, t), 1e-7) << f->name << " " << code << " " << t << " " << rho;
                EXPECT_NEAR(1.0 + delta * d[1], tpf_z(f, rho, t), 1e-7) << f->name << " " << code << " " << t;
                const double m = f->slot_visc(f, rho, t, nullptr);
                mu.push_back(m);
                lambda.push_back(f->slot_cond(f, rho, t, f->slot_enh ? f->slot_enh(f, rho, t, m) : 0.0));
            }
            for (const std::vector<double>* v : {&mu, &lambda}) {
                const std::vector<double>& y = *v;
                for (size_t k = 1; k + 2 < y.size(); ++k) {
                    if (!(stable[k - 1] && stable[k] && stable[k + 1] && stable[k + 2])) continue;
                    const double here = std::fabs(y[k + 1] / y[k] - 1.0);
                    const double around =
                        std::max(std::fabs(y[k] / y[k - 1] - 1.0), std::fabs(y[k + 2] / y[k + 1] - 1.0));
                    EXPECT_LE(here, around + 5e-3) << f->name << " code " << code << (v == &mu ? " mu" : " lambda")
                                                   << " at " << t << " K, step " << k;
                }
            }
        }
    });
    EXPECT_GE(fluids, 5);
}
