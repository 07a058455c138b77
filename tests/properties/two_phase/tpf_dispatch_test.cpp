// Identities of the property entry points on a Peng-Robinson fluid, and finite differences of
// the dispatched energies against the dispatched derivatives.
#include "properties/two_phase/tpf_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <string>

#include "properties/two_phase/tpf_system.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

int LoadR134a()
{
    int entry = 0, idx = 12;
    double w = 1.0;
    EXPECT_EQ(tpf_load_fluid(12, 5, 1, &idx, &w, 1, 1, &entry), 0);
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), entry);
    f->u_offset = 1234.5;  // offsets as a reference state would set them
    f->s_offset = -67.8;
    return entry;
}

}  // namespace

TEST(TpfDispatch, IdentitiesOfTheEntryPoints)
{
    zyr::test::CurrentSystem sys;
    int n = LoadR134a();
    for (const auto& [rho, t0] : {std::pair{1300.0, 250.0}, std::pair{20.0, 300.0}, std::pair{600.0, 420.0}}) {
        double v = 1.0 / rho, r = rho, t = t0;
        const double p = tpf_p_vt_(&v, &t, &n);
        EXPECT_EQ(p, tpf_p_rt_(&r, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_h_vt_(&v, &t, &n), tpf_u_vt_(&v, &t, &n) + v * p);
        EXPECT_DOUBLE_EQ(tpf_h_rt_(&r, &t, &n), tpf_h_vt_(&v, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_g_vt_(&v, &t, &n), tpf_h_vt_(&v, &t, &n) - t * tpf_s_vt_(&v, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_f_vt_(&v, &t, &n), tpf_u_vt_(&v, &t, &n) - t * tpf_s_vt_(&v, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_g_rt_(&r, &t, &n), tpf_g_vt_(&v, &t, &n));
        EXPECT_EQ(tpf_cv_rt_(&r, &t, &n), tpf_cvcb_vt_(&v, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_cv_vt_(&v, &t, &n), tpf_cvcb_vt_(&v, &t, &n));
        EXPECT_DOUBLE_EQ(tpf_dpdrho_vt_(&v, &t, &n), tpf_dpdrho_rt_(&r, &t, &n));
        EXPECT_EQ(tpf_dpdv_vt_(&v, &t, &n), tpf_dpdv_rt_(&r, &t, &n));
        EXPECT_EQ(tpf_dpdt_vt_(&v, &t, &n), tpf_dpdt_rt_(&r, &t, &n));
        EXPECT_EQ(tpf_dudv_vt_(&v, &t, &n), tpf_dudv_rt_(&r, &t, &n));

        // Finite differences (central, step 1e-5 relative) of the dispatched functions.
        const double hv = 1e-5 * v, ht = 1e-5 * t;
        double vp = v + hv, vm = v - hv, tp = t + ht, tm = t - ht, rp = 1.0 / vp, rm = 1.0 / vm;
        const double dudv = (tpf_u_vt_(&vp, &t, &n) - tpf_u_vt_(&vm, &t, &n)) / (2 * hv);
        EXPECT_NEAR(dudv, tpf_dudv_vt_(&v, &t, &n), 1e-6 * std::fabs(dudv) + 1e-3);
        const double cv = (tpf_u_vt_(&v, &tp, &n) - tpf_u_vt_(&v, &tm, &n)) / (2 * ht);
        EXPECT_NEAR(cv, tpf_cv_vt_(&v, &t, &n), 1e-6 * cv);
        const double dsdt = (tpf_s_vt_(&v, &tp, &n) - tpf_s_vt_(&v, &tm, &n)) / (2 * ht);
        EXPECT_NEAR(dsdt * t, tpf_cv_vt_(&v, &t, &n), 1e-6 * cv);
        const double dsdv = (tpf_s_vt_(&vp, &t, &n) - tpf_s_vt_(&vm, &t, &n)) / (2 * hv);
        EXPECT_NEAR(dsdv, tpf_dpdt_vt_(&v, &t, &n), 1e-6 * std::fabs(dsdv));  // Maxwell relation
        const double d2 = (tpf_dpdrho_rt_(&rp, &t, &n) - tpf_dpdrho_rt_(&rm, &t, &n)) / (rp - rm);
        EXPECT_NEAR(d2, tpf_d2pdrho2_rt_(&r, &t, &n), 1e-5 * std::fabs(d2));
        // cp and the speed of sound from their definitions.
        const double cpv = tpf_cp_vt_(&v, &t, &n), dpdt = tpf_dpdt_vt_(&v, &t, &n), dpdv = tpf_dpdv_vt_(&v, &t, &n);
        EXPECT_DOUBLE_EQ(cpv, tpf_cv_vt_(&v, &t, &n) - t * dpdt * dpdt / dpdv);
        EXPECT_DOUBLE_EQ(tpf_w_vt_(&v, &t, &n), v * std::sqrt(-dpdv * cpv / tpf_cv_vt_(&v, &t, &n)));
    }
}

TEST(TpfDispatch, ConstantsAndSurfaceTension)
{
    zyr::test::CurrentSystem sys;
    int n = LoadR134a();
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    double m = 0, a = 0, b = 0, c = 0, d = 0;
    tpf_molar_mass_(&m, &n);
    EXPECT_EQ(m, 102.032);
    tpf_triple_db_(&a, &b, &c, &n);
    EXPECT_EQ(a, 389.6);
    EXPECT_DOUBLE_EQ(b, 1.0 / (15.5942 * 102.032));
    EXPECT_EQ(c, 169.85);
    tpf_eos_max_(&a, &b, &c, &n);
    EXPECT_EQ(a, 7e7);
    EXPECT_DOUBLE_EQ(b, 1.0 / (102.032 * 16.3739));
    EXPECT_EQ(c, 455.0);
    tpf_eos_limits_(&a, &b, &c, &d, &n);
    EXPECT_DOUBLE_EQ(b, 102.032 * 16.3739);
    EXPECT_EQ(d, 169.85);
    // Surface tension of model 1 row 0: 0.05801 (1 - T/374.21)^1.241; 0 from Tc on.
    double t = 300.0, unused = 0;
    EXPECT_NEAR(tpf_sigma_t_(&unused, &t, &n), 0.05801 * std::pow(1 - 300.0 / 374.21, 1.241), 1e-15);
    EXPECT_EQ(tpf_sigma(f, 374.21), 0.0);
    EXPECT_EQ(tpf_sigma(f, 374.22), 0.0);
    // tpf_alphar and tpf_z from the back-end.
    double v = 0.02, tt = 320.0;
    EXPECT_DOUBLE_EQ(tpf_z(f, 50.0, 320.0), tpf_p_vt_(&v, &tt, &n) / (50.0 * f->r_specific * 320.0));
    EXPECT_TRUE(std::isfinite(tpf_alphar(f, 50.0, 320.0)));
}

namespace {

// Transport slots of a test fluid: viscosity rho + T, enhancement 1000 mu, conductivity
// rho + enhancement, so that each result shows what was handed on.
double TestViscosity(tpf_fluid*, double rho, double t, double*) { return rho + t; }
double TestEnhancement(tpf_fluid*, double, double, double mu) { return 1000.0 * mu; }
double TestConductivity(tpf_fluid*, double rho, double, double enhancement) { return rho + enhancement; }

}  // namespace

TEST(TpfDispatch, ViscosityBlendAndConductivityChain)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = LoadR134a();
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    double v = 0.5, t = 300.0, unused = 0;
    // Without transport models the answer is 0 with one message naming fluid and property.
    f->slot_visc = nullptr;
    f->slot_cond = nullptr;
    const size_t before = zyr::test::Captured().size();
    EXPECT_EQ(tpf_mu_vt_(&unused, &v, &t, &unused, &n), 0.0);
    EXPECT_EQ(tpf_mu_vt_(&unused, &v, &t, &unused, &n), 0.0);
    ASSERT_EQ(zyr::test::Captured().size(), before + 1);
    EXPECT_NE(zyr::test::Captured().back().text.find("R134A"), std::string::npos);
    EXPECT_NE(zyr::test::Captured().back().text.find("viscosity"), std::string::npos);
    EXPECT_EQ(tpf_lambda_vt_(&unused, &v, &t, &unused, &n), 0.0);
    EXPECT_NE(zyr::test::Captured().back().text.find("thermal conductivity"), std::string::npos);

    f->slot_visc = TestViscosity;
    f->slot_enh = TestEnhancement;
    f->slot_cond = TestConductivity;
    f->elem45 = 7.0;
    double rho = 2.0, e = 1.0;
    int flag = 2;
    EXPECT_EQ(tpf_mu(f, &rho, &t, &e, &flag), 302.0);  // flag 2 ignores e
    flag = 0;
    EXPECT_DOUBLE_EQ(tpf_mu(f, &rho, &t, &e, &flag), 7.0);  // e = 1 gives elem45 whatever the state
    e = 0.5;
    EXPECT_DOUBLE_EQ(tpf_mu(f, &rho, &t, &e, &flag), std::sqrt(7.0 * 302.0));
    EXPECT_EQ(tpf_mu_vt_(&unused, &v, &t, &unused, &n), 302.0);
    EXPECT_EQ(tpf_nu_vt_(&unused, &v, &t, &unused, &n), 302.0 * 0.5);
    double rho2 = 4.0, mu1 = 0, mu2 = 0;
    EXPECT_EQ(tpf_mu_pair(f, &rho, &rho2, &t, &e, &mu1, &mu2), 302.0);  // only the second is blended
    EXPECT_EQ(mu1, 302.0);
    EXPECT_DOUBLE_EQ(mu2, std::sqrt(304.0 * 7.0));
    double v2 = 0.25, nu1 = 0, nu2 = 0;
    tpf_nu_pair_vt_(&unused, &t, &v, &v2, &nu1, &nu2, &n);
    EXPECT_EQ(nu1, 302.0 * 0.5);
    EXPECT_EQ(nu2, 304.0 * 0.25);
    // Conductivity: viscosity, then the enhancement with it, then the conductivity with that.
    EXPECT_EQ(tpf_lambda_vt_(&unused, &v, &t, &unused, &n), 2.0 + 1000.0 * 302.0);
    double l1 = 0, l2 = 0;
    tpf_lambda_pair_vt_(&unused, &t, &v, &v2, &l1, &l2, &n);
    EXPECT_EQ(l1, 2.0 + 1000.0 * 302.0);
    EXPECT_EQ(l2, 4.0 + 1000.0 * 304.0);
}

// A density or temperature that is no state (zero, negative, infinite, NaN) gets NaN from every
// state function, never a number that could pass for an answer.
TEST(TpfDispatch, NoStateNoNumber)
{
    zyr::test::CurrentSystem sys;
    int n = LoadR134a();
    using Fn = double (*)(double*, double*, int*);
    const Fn by_v[] = {tpf_p_vt_,  tpf_dpdv_vt_, tpf_dpdrho_vt_, tpf_dpdt_vt_, tpf_dudv_vt_, tpf_cv_vt_,
                       tpf_cvcb_vt_, tpf_u_vt_,  tpf_h_vt_,      tpf_s_vt_,    tpf_f_vt_,    tpf_g_vt_,
                       tpf_cp_vt_, tpf_w_vt_};
    const Fn by_rho[] = {tpf_p_rt_,     tpf_dpdv_rt_, tpf_d2pdv2_rt_, tpf_dpdrho_rt_, tpf_d2pdrho2_rt_,
                         tpf_dpdt_rt_,  tpf_dudv_rt_, tpf_cv_rt_,     tpf_u_rt_,      tpf_h_rt_,
                         tpf_s_rt_,     tpf_g_rt_};
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::pair<double, double> states[] = {{-0.01, 300.0}, {0.0, 300.0}, {nan, 300.0}, {0.01, -5.0},
                                                {0.01, 0.0},    {0.01, nan},  {0.01, inf}};
    for (const auto& [x, t0] : states) {
        for (Fn f : by_v) {
            double v = x, t = t0;
            EXPECT_TRUE(std::isnan(f(&v, &t, &n))) << "v " << x << " T " << t0;
        }
        for (Fn f : by_rho) {
            double r = x == 0.0 ? 0.0 : 1.0 / x, t = t0;
            EXPECT_TRUE(std::isnan(f(&r, &t, &n))) << "rho " << r << " T " << t0;
        }
    }
    // A state is answered as before.
    double v = 0.05, t = 300.0;
    EXPECT_TRUE(std::isfinite(tpf_p_vt_(&v, &t, &n)));
}

// A fluid without an equation of state (OH2, code 0) answers 0 from every dispatched quantity,
// the offset alone from u and s, and 0 in every output of the constant accessors.
TEST(TpfDispatch, FluidWithoutAnEquationAnswersZero)
{
    zyr::test::CurrentSystem sys;
    zyr::test::ScopedCapture capture;
    int n = 0, idx = 40;
    double w = 1.0;
    ASSERT_EQ(tpf_load_fluid(40, 0, 1, &idx, &w, 1, 1, &n), 2);  // refused, but its number answers
    tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
    f->u_offset = 12.5;
    f->s_offset = -3.25;
    double v = 0.1, rho = 10.0, t = 300.0;
    using Entry = double (*)(double*, double*, int*);
    const struct {
        const char* name;
        Entry vt;
        double expected;
    } cases[] = {
        {"p", tpf_p_vt_, 0.0},       {"dpdv", tpf_dpdv_vt_, 0.0}, {"dpdt", tpf_dpdt_vt_, 0.0},
        {"dudv", tpf_dudv_vt_, 0.0}, {"cv", tpf_cv_vt_, 0.0},     {"cvcb", tpf_cvcb_vt_, 0.0},
        {"cp", tpf_cp_vt_, 0.0},     {"w", tpf_w_vt_, 0.0},       {"u", tpf_u_vt_, 12.5},
        {"h", tpf_h_vt_, 12.5},      {"s", tpf_s_vt_, -3.25},
    };
    for (const auto& c : cases) EXPECT_EQ(c.vt(&v, &t, &n), c.expected) << c.name;
    for (Entry rt : {tpf_p_rt_, tpf_dpdv_rt_, tpf_dpdt_rt_, tpf_dudv_rt_, tpf_cv_rt_})
        EXPECT_EQ(rt(&rho, &t, &n), 0.0);
    double a = -1, b = -1, c = -1, d = -1;
    tpf_eos_max_(&a, &b, &c, &n);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(c, 0.0);
    a = b = c = d = -1;
    tpf_eos_limits_(&a, &b, &c, &d, &n);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(d, 0.0);
    a = b = c = -1;
    tpf_triple_db_(&a, &b, &c, &n);
    EXPECT_EQ(a + b + c, 0.0);
    a = b = c = -1;
    tpf_crit_sat_(&a, &b, &c, &n);
    EXPECT_EQ(a + b + c, 0.0);
}
