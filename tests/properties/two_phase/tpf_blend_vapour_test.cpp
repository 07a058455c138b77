// Blends loaded by their Helmholtz equation with constituents, below the lowest pressure of their
// pressure-based saturation curves: the side of a state comes from the bubble and dew pressures at
// T, not from the extrapolated pressure-based curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <algorithm>

#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_helm_fluid.h"
#include "properties/two_phase/tpf_isentropic.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/flash_roads.h"
#include "tests/support/system_fixture.h"

using zyr::test::CurrentSystem;

// R407C at 205 K and 8082.57 Pa, half its dew pressure, gave the liquid root 1453.97 kg/m3 for
// the vapour's 0.411123 (65 of 305 such vapour states of R407C, 21 of R404A, 17 of R507A, 7 of
// R410A). Every state below is a vapour below the dew pressure at its T: its density is the
// equation's root for p, below the saturated-vapour density, and close to the ideal gas's
// (p M / (R T), R = 8.314462618 J/(mol K); the states lie below 50 kPa, where Z > 0.97). A
// liquid above its bubble pressure keeps the liquid root.
TEST(TpfBlendBelowPressureTable, VapourStatesTakeTheDewSideRoot)
{
    CurrentSystem sys;
    int bad = 0, checked = 0;
    for (int code : {23, 24, 25, 26}) {  // R404A, R407C, R410A, R507A
        int count = 0, idx[5];
        double w[5];
        tpf_predefined_mixture(code, &count, idx, w);
        int n = 0;
        ASSERT_EQ(tpf_load_fluid(code, 21768, count, idx, w, 1, 1, &n), 0) << code;
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        const tpf_satdata* sd = static_cast<tpf_helm_fluid*>(f->helm_model)->sat;
        const double molar_mass = f->molar_mass / 1000.0;
        for (double t = sd->t_low; t <= sd->t_low + 60.0; t += 2.5) {
            const double pd = tpf_sd_pv_t(sd, t);
            for (double share : {0.2, 0.5, 0.9}) {
                double p = share * pd, tt = t;
                if (!(p < sd->p_low)) continue;
                ++checked;
                const double rho_ideal = p * molar_mass / (8.314462618 * t);
                int phase = -1, crossed = 0, cnt = 0;
                const double rho_tracked = 1.0 / tpf_v_pt_(&p, &tt, &phase, &crossed, &n);
                const double rho_plain = 1.0 / tpf_v_pt1_(&p, &tt, &cnt, &n);
                for (double rho : {rho_tracked, rho_plain}) {
                    double r = rho;
                    const bool ok = std::fabs(rho / rho_ideal - 1.0) < 0.03 && rho < tpf_sd_rhov_t(sd, t) &&
                                    std::fabs(tpf_p_rt_(&r, &tt, &n) / p - 1.0) < 1e-9;
                    if (!ok && ++bad <= 50)
                        ADD_FAILURE() << "blend " << code << " at " << t << " K, " << p << " Pa: rho " << rho
                                      << " for about " << rho_ideal << (rho == rho_tracked ? " (tracked)" : " (plain)");
                }
            }
            // A liquid above the bubble pressure at T, still below the pressure table: the
            // compressed-liquid root, denser than the saturated liquid.
            double p = 1.5 * tpf_sd_pl_t(sd, t), tt = t;
            if (p < sd->p_low) {
                ++checked;
                int phase = -1, crossed = 0, cnt = 0;
                const double rho_tracked = 1.0 / tpf_v_pt_(&p, &tt, &phase, &crossed, &n);
                const double rho_plain = 1.0 / tpf_v_pt1_(&p, &tt, &cnt, &n);
                for (double rho : {rho_tracked, rho_plain}) {
                    double r = rho;
                    const bool ok = rho > tpf_sd_rhol_t(sd, t) && std::fabs(tpf_p_rt_(&r, &tt, &n) / p - 1.0) < 1e-9;
                    if (!ok && ++bad <= 50)
                        ADD_FAILURE() << "blend " << code << " liquid at " << t << " K, " << p << " Pa: rho " << rho;
                }
            }
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_EQ(bad, 0);
}

namespace {

// A predefined blend by its Helmholtz equation with constituents (21768) or as a mixture (6).
int LoadBlend(int code, int eos)
{
    int count = 0, idx[5], n = 0;
    double w[5];
    tpf_predefined_mixture(code, &count, idx, w);
    EXPECT_EQ(tpf_load_fluid(code, eos, count, idx, w, 1, 1, &n), 0) << code << " eos " << eos;
    return n;
}

// The single-phase state at (p, T): v, h, s.
struct Single {
    double v, h, s;
};
Single StateAt(double p, double t, int n)
{
    int phase = -1, crossed = 0;
    double v = tpf_v_pt_(&p, &t, &phase, &crossed, &n);
    return {v, tpf_h_vt_(&v, &t, &n), tpf_s_vt_(&v, &t, &n)};
}

}  // namespace

// The (p, s) flash of a blend's vapour just above its dew pressure, and of its liquid just
// above its bubble pressure, gives back the state: the saturated entropies are the dew point's
// vapour and the bubble point's liquid, not both phases at one Tsat between them (R407C at
// 280 K and 0.97 p_dew gave 276.019 K and v 0.04605 for 0.041829). Plain and _jac flashes,
// checked against the state's own v and T; the (p, h) flash of the same states alike. The
// isentropic change (plain and _jac) into such a vapour from a higher pressure is the enthalpy
// difference of the two states; one into the glide no longer depends on the density component j
// held before (R407C from 240 K: -1057.0 J/kg seeded with the liquid, -1269.9 with the vapour).
TEST(TpfBlendFlash, StatesBesideTheGlideComeBack)
{
    CurrentSystem sys;
    int bad = 0, checked = 0;
    struct Blend {
        int code, eos;
    };
    for (const Blend b : {Blend{24, 21768}, Blend{24, 6}, Blend{23, 21768}, Blend{25, 6}, Blend{476, 6},
                          Blend{548, 6}, Blend{552, 6}, Blend{802, 6}}) {
        int n = LoadBlend(b.code, b.eos);
        tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        double pc = 0, vc = 0, tc = 0;
        tpf_crit_sat_(&pc, &vc, &tc, &n);
        for (double t : {240.0, 280.0, 0.5 * (280.0 + tc - 20.0)}) {
            if (!(t > f->t_min + 5.0 && t < tc - 15.0)) continue;
            double x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, p_bubble = 0, p_dew = 0;
            tpf_sat_tx_rho_(&t, &x0, &rv, &rl, &p_bubble, &n);
            tpf_sat_tx_rho_(&t, &x1, &rv, &rl, &p_dew, &n);
            for (double share : {0.9, 0.97, 0.99, 0.995, 0.999, 1.001, 1.01, 1.05}) {
                double p = share < 1.0 ? share * p_dew : share * p_bubble, tt = t;
                const Single st = StateAt(p, t, n);
                for (int which = 0; which < 4; ++which) {
                    // Flash 0 and 1 from s, 2 and 3 from h.
                    const auto [vo, to] = zyr::test::FlashByRoad(sys, (which + 2) % 4, p, st.h, st.s, n);
                    ++checked;
                    const bool ok = std::fabs(to / tt - 1.0) <= 1e-6 && std::fabs(vo / st.v - 1.0) <= 1e-6;
                    if (!ok && ++bad <= 30)
                        ADD_FAILURE() << "blend " << b.code << " eos " << b.eos << " at " << t << " K, " << share
                                      << (share < 1.0 ? " p_dew" : " p_bubble") << ", flash " << which << ": T "
                                      << to << ", v " << vo << " for " << st.v;
                }
            }
            // The isentropic change into the vapour at 0.99 p_dew from 1.5 times that pressure.
            const double p_j = 0.99 * p_dew, p_i = 1.5 * p_j;
            const Single end = StateAt(p_j, t, n);
            double lo = t, hi = t + 80.0;
            for (int k = 0; k < 200; ++k) {
                const double mid = 0.5 * (lo + hi);
                (StateAt(p_i, mid, n).s < end.s ? lo : hi) = mid;
            }
            const double t_i = 0.5 * (lo + hi);
            const Single start = StateAt(p_i, t_i, n);
            int i = tpf_cnum_(&n), j = tpf_cnum_(&n);
            // Component j's own density only seeds its state: the end's, and one inside the dome.
            for (double seed : {1.0, 3.0}) {
                sys->firstCall = 1;
                double pi = p_i, pj = p_j, rho_i = 1.0 / start.v, rho_j = seed / end.v;
                const double dh = tpf_dh_isentropic_(&pi, &pj, &rho_i, &rho_j, &i, &j);
                EXPECT_NEAR(dh, end.h - start.h, 1e-6 * std::fabs(end.h - start.h) + 1e-3)
                    << "blend " << b.code << " eos " << b.eos << " at " << t << ", seed " << seed;
                double cache[6] = {0, 0, 0, 0, 0, 0};
                EXPECT_NEAR(tpf_dh_isentropic_jac_(&pi, &pj, &rho_i, &rho_j, &i, &j, cache), end.h - start.h,
                            1e-6 * std::fabs(end.h - start.h) + 1e-3)
                    << "blend " << b.code << " eos " << b.eos << " at " << t << ", seed " << seed << " (_jac)";
            }
            // An expansion of the liquid into the glide: the end state is the one on the two-phase
            // line whose lever-rule entropy is s_i, whatever density component j held before.
            double t_j = t - 20.0, p_bj = 0.0, p_dj = 0.0, rv_j = 0, rl_j = 0;
            tpf_sat_tx_rho_(&t_j, &x0, &rv_j, &rl_j, &p_bj, &n);
            tpf_sat_tx_rho_(&t_j, &x1, &rv_j, &rl_j, &p_dj, &n);
            const Single liquid = StateAt(2.0 * p_bubble, t, n);
            double dh_seed[2] = {0.0, 0.0};
            for (int k = 0; k < 2; ++k) {
                sys->firstCall = 1;
                double pi = 2.0 * p_bubble, pj = 0.5 * (p_bj + p_dj), rho_i = 1.0 / liquid.v;
                double rho_j = k == 0 ? rl_j : rv_j;
                dh_seed[k] = tpf_dh_isentropic_(&pi, &pj, &rho_i, &rho_j, &i, &j);
            }
            EXPECT_NEAR(dh_seed[0], dh_seed[1], 1e-9 * std::fabs(liquid.h) + 1e-6)
                << "blend " << b.code << " eos " << b.eos << " from " << t << " K";
        }
    }
    sys->firstCall = 0;
    EXPECT_GT(checked, 200);
    EXPECT_EQ(bad, 0);
}

// Inside the glide the (p, s) flash answers the lever-rule state on the two-phase line: a state
// built at (p, T) between the bubble and dew temperatures, with the vapour fraction of the line's
// density, comes back from its lever-rule s (the flash took one Tsat for every state between).
TEST(TpfBlendFlash, GlideStatesComeBackFromTheirEntropy)
{
    CurrentSystem sys;
    int checked = 0;
    for (int eos : {21768, 6}) {
        int n = LoadBlend(24, eos);  // R407C
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        ASSERT_NE(sd, nullptr);
        for (double p : {2e5, 6e5, 1.5e6}) {
            const double tb = tpf_sd_tl_p(sd, p), td = tpf_sd_tv_p(sd, p);
            ASSERT_GT(td, tb + 1.0) << p;
            for (double w : {0.2, 0.45, 0.8}) {
                double t = tb + w * (td - tb);
                double rv = tpf_sd_rhov_t(sd, t), rl = tpf_sd_rhol_t(sd, t);
                const double rho = (p - tpf_sd_icpt(sd, t)) / tpf_sd_slope(sd, t);
                const double x = (rv / rho) * (rl - rho) / (rl - rv);
                ASSERT_GT(x, 0.0);
                ASSERT_LT(x, 1.0);
                double s = x * tpf_s_rt_(&rv, &t, &n) + (1.0 - x) * tpf_s_rt_(&rl, &t, &n);
                double pp = p, v = 0.0, to = 0.0, cache[4] = {0, 0, 0, 0}, start[2] = {0, 0};
                int status[2] = {0, 0};
                for (int k = 0; k < 2; ++k) {
                    sys->firstCall = 1;
                    if (k == 0)
                        tpf_flash_ps_(&pp, &s, &v, &to, cache, &n);
                    else
                        tpf_flash_ps_jac_(&pp, &s, &v, &to, cache, start, &n, status);
                    EXPECT_NEAR(to, t, 1e-6 * t) << eos << " " << p << " " << w << (k ? " _jac" : "");
                    EXPECT_NEAR(v * rho, 1.0, 1e-6) << eos << " " << p << " " << w << (k ? " _jac" : "");
                }
                ++checked;
            }
        }
    }
    sys->firstCall = 0;
    EXPECT_EQ(checked, 18);
}

// Along an isobar through the glide the (p, s) flash's temperature rises with s from the bubble
// to the dew point and joins both single-phase sides: just inside the dew entropy the lever-rule
// entropy of the two-phase line never reached s, and the flash answered the middle of the glide
// with success (R407C at 2 MPa, s 1e-6 of the glide below the dew entropy: 321.07 K between
// 318.74 and 323.40; R404A at 0.6 MPa 272.88 for 273.13; blend 476 at 0.1 MPa 231.59 for 235.69).
// The bubble and dew points are the library's own equilibria at p.
TEST(TpfBlendFlash, TemperatureRisesThroughTheGlide)
{
    CurrentSystem sys;
    int bad = 0;
    for (int code : {24, 23, 25, 476}) {
        for (int eos : {21768, 6}) {
            if (eos == 21768 && code == 476) continue;
            int n = LoadBlend(code, eos);
            for (double p : {1e5, 6e5, 2e6}) {
                // bubble (x 0) and dew (x 1) points at p by bisection of the equilibrium pressure
                auto point = [&](double x, double* t, double* s) {
                    double lo = 150.0, hi = 400.0, rv = 0.0, rl = 0.0;
                    for (int k = 0; k < 200; ++k) {
                        double mid = 0.5 * (lo + hi), pm = 0.0;
                        tpf_sat_tx_rho_(&mid, &x, &rv, &rl, &pm, &n);
                        (pm < p ? lo : hi) = mid;
                    }
                    *t = 0.5 * (lo + hi);
                    double pm = 0.0;
                    tpf_sat_tx_rho_(t, &x, &rv, &rl, &pm, &n);
                    *s = x == 0.0 ? tpf_s_rt_(&rl, t, &n) : tpf_s_rt_(&rv, t, &n);
                };
                double tb = 0, td = 0, sb = 0, sd = 0;
                point(0.0, &tb, &sb);
                point(1.0, &td, &sd);
                std::vector<double> shares;
                for (int k = -20; k <= 1020; ++k) shares.push_back(k / 1000.0);
                for (double e : {1e-4, 1e-5, 1e-6, 1e-7, 1e-9}) {
                    shares.push_back(e);
                    shares.push_back(1.0 - e);
                }
                std::sort(shares.begin(), shares.end());
                double previous = -1.0;
                for (double u : shares) {
                    double s = sb + u * (sd - sb), pp = p, v = 0.0, to = 0.0, cache[4] = {0, 0, 0, 0};
                    sys->firstCall = 1;
                    tpf_flash_ps_(&pp, &s, &v, &to, cache, &n);
                    const bool ok = to >= previous - 5e-3 && (u < 0.0 || u > 1.0 || (to > tb - 0.01 && to < td + 0.01));
                    if (!ok && ++bad <= 20)
                        ADD_FAILURE() << "blend " << code << " eos " << eos << " at " << p << " Pa, share " << u
                                      << " of the glide's entropy: T " << to << " after " << previous << " (bubble "
                                      << tb << ", dew " << td << ")";
                    previous = to;
                }
            }
        }
    }
    sys->firstCall = 0;
    EXPECT_EQ(bad, 0);
}

// Below the lowest pressure of a blend's pressure-based curves the (p, s) flash (plain and _jac)
// gives back vapour and liquid states beside the glide (R407C by its Helmholtz equation at
// 215.5 K and 0.99 p_dew, 31720 Pa, gave the middle of the glide: 212.92 K and v 0.7359 for 0.6432).
TEST(TpfBlendFlash, StatesBelowThePressureTableComeBack)
{
    CurrentSystem sys;
    int bad = 0, checked = 0;
    for (int code : {23, 24, 25, 26}) {
        for (int eos : {21768, 6}) {
            int n = LoadBlend(code, eos);
            tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
            const tpf_satdata* sd = tpf_back_satdata(f);
            ASSERT_NE(sd, nullptr);
            for (double t = std::max(sd->t_low, f->t_min) + 0.5; t <= sd->t_low + 60.0; t += 5.0) {
                double x0 = 0.0, x1 = 1.0, rv = 0, rl = 0, p_bubble = 0, p_dew = 0, tt = t;
                tpf_sat_tx_rho_(&tt, &x0, &rv, &rl, &p_bubble, &n);
                tpf_sat_tx_rho_(&tt, &x1, &rv, &rl, &p_dew, &n);
                for (double share : {0.3, 0.9, 0.99, 1.01, 1.5}) {
                    const double p = share < 1.0 ? share * p_dew : share * p_bubble;
                    const Single st = StateAt(p, t, n);
                    for (int which = 0; which < 2; ++which) {
                        double cache[4] = {0, 0, 0, 0}, start[2] = {0, 0}, vo = NAN, to = NAN, s = st.s, pp = p;
                        int status[2] = {0, 0};
                        sys->firstCall = 1;
                        if (which == 0)
                            tpf_flash_ps_(&pp, &s, &vo, &to, cache, &n);
                        else
                            tpf_flash_ps_jac_(&pp, &s, &vo, &to, cache, start, &n, status);
                        ++checked;
                        const bool ok = std::fabs(to / t - 1.0) <= 1e-6 && std::fabs(vo / st.v - 1.0) <= 1e-6;
                        if (!ok && ++bad <= 20)
                            ADD_FAILURE() << "blend " << code << " eos " << eos << " at " << t << " K, " << p
                                          << " Pa, flash " << which << ": T " << to << ", v " << vo << " for "
                                          << st.v;
                    }
                }
            }
        }
    }
    sys->firstCall = 0;
    EXPECT_GT(checked, 300);
    EXPECT_EQ(bad, 0);
}
