// Two-phase components of blends against the other roads to the same state: the (T, x) lever rule,
// the (T, rho) evaluator, the (p, x) roads and the (p, h) flash give one vapour fraction, one
// temperature and one enthalpy, and the component's cv is the temperature derivative at constant
// density of that state's energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "properties/two_phase/tpf_backend_sat.h"
#include "properties/two_phase/tpf_component.h"
#include "properties/two_phase/tpf_database.h"
#include "properties/two_phase/tpf_dispatch.h"
#include "properties/two_phase/tpf_satdata.h"
#include "properties/two_phase/tpf_saturation.h"
#include "properties/two_phase/tpf_solvers.h"
#include "properties/two_phase/tpf_system.h"
#include "tests/properties/two_phase/flash_roads.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;

// A blend: a predefined code with its EoS type code, or (code 1521) a user binary of database
// indices a and b with the mass fraction wa of a.
struct Blend {
    const char* name;
    int code, eos, a, b;
    double wa;
};

constexpr Blend kBlends[] = {
    {"R407C", 24, 21768, 0, 0, 0.0}, {"R407C", 24, 6, 0, 0, 0.0}, {"R455A", 802, 6, 0, 0, 0.0},
    {"R410A", 25, 6, 0, 0, 0.0},     {"R410A", 25, 21768, 0, 0, 0.0}, {"R32/R134A", 1521, 6, 9, 12, 0.3},
};

int LoadBlend(const Blend& b)
{
    int count = 2, idx[5] = {b.a, b.b}, n = 0;
    double w[5] = {b.wa, 1.0 - b.wa};
    if (b.code != 1521) tpf_predefined_mixture(b.code, &count, idx, w);
    EXPECT_EQ(tpf_load_fluid(b.code, b.eos, count, idx, w, 1, 1, &n), 0) << b.name;
    return n;
}

struct Component {
    double t, h, x, rho_v, rho_l, tsat, cv, cp;
    int phase;
};

Component Update(int i, double p, double rho)
{
    Component c{};
    tpf_comp_state_ext(&i, &p, &rho, &c.t, &c.h, &c.x, &c.rho_v, &c.rho_l, &c.tsat, &c.cv, &c.cp, &c.phase);
    return c;
}

double LeverDensity(double rho_v, double rho_l, double x) { return 1.0 / (1.0 / rho_l + x * (1.0 / rho_v - 1.0 / rho_l)); }

// The energy of the two-phase state of density rho at T by the lever rule over the phases that the
// (T, x) saturation query gives at T, each phase's u from the equation of state.
double LeverEnergy(int n, double t, double rho)
{
    double x = 0.5, rho_v = 0.0, rho_l = 0.0, psat = 0.0;
    tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &psat, &n);
    const double y = (rho_v / rho) * (rho_l - rho) / (rho_l - rho_v);
    return y * tpf_u_rt_(&rho_v, &t, &n) + (1.0 - y) * tpf_u_rt_(&rho_l, &t, &n);
}

}  // namespace

// Each blend at temperatures across its dome and vapour fractions from 0.05 to 0.95: the state of
// the (T, x) query (its pressure, the density of vapour fraction x between its phases, the lever
// rule's h) is the state that the component finds at (p, rho), that the (T, rho) evaluator finds at
// (T, rho), that the (p, x) roads find at (p, x) and that the (p, h) flash finds at (p, h). Before,
// the (T, rho) and (p, x) roads took the phases from the pressure curves and the volume at (p, x)
// its state at the mean of bubble and dew temperature: R455A at 15 bar and x 0.2 was 0.18328 for
// the component at the (p, x) road's density, h 2.3 kJ/kg apart, the volume at (p, x) of R407C at
// 240 K and x 0.05 12 % off, and cv exceeded the derivative of the component's energy by 1.1 % (R407C) to 2.6 % (R455A).
TEST(TpfComponentBlend, EveryRoadGivesTheStateOneVapourFractionEnergyAndHeatCapacity)
{
    for (const Blend& b : kBlends) {
        CurrentSystem sys;
        int n = LoadBlend(b);
        const tpf_fluid* f = tpf_get_fluid(InitGlobalTPF_SYSTEM(), n);
        ASSERT_GE(f->n_comp, 2) << b.name;
        const int i = tpf_cnum_(&n);
        int states = 0;
        for (double t : {240.0, 260.0, 285.0, 310.0, 330.0}) {
            if (t > f->t_crit - 8.0) continue;
            for (double x : {0.05, 0.2, 0.6, 0.95}) {
                SCOPED_TRACE(testing::Message() << b.name << " EoS " << b.eos << " at " << t << " K, x " << x);
                double rho_v = 0.0, rho_l = 0.0, p = 0.0, unused = 0.0, h_v = 0.0, h_l = 0.0;
                tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &p, &n);
                ASSERT_TRUE(rho_v > 0.0 && rho_l > rho_v && p > 0.0);
                const double rho = LeverDensity(rho_v, rho_l, x);
                const double h = tpf_h_tx_(&t, &x, &unused, &n);
                tpf_hsat_t_(&t, &x, &h_v, &h_l, &n);
                ASSERT_NEAR(h_l + x * (h_v - h_l), h, 1e-9 * std::fabs(h_v - h_l));
                const double latent = h_v - h_l, dh = 1e-6 * latent;
                ++states;
                // The component at (p, rho).
                const Component c = Update(i, p, rho);
                EXPECT_EQ(c.phase, 1);
                EXPECT_NEAR(c.t, t, 1e-6);
                EXPECT_NEAR(c.x, x, 1e-6);
                EXPECT_NEAR(c.h, h, dh);
                // The (T, rho) evaluator.
                double p_tr = 0.0, h_tr = 0.0, tt = t, rr = rho;
                tpf_ph_trho_(&tt, &rr, &p_tr, &h_tr, &n);
                EXPECT_NEAR(p_tr, p, 1e-9 * p);
                EXPECT_NEAR(h_tr, h, dh);
                // The (p, x) road.
                double pp = p, xx = x, v_px = 0.0, t_px = 0.0, rho_px = 0.0, t_hpx = 0.0;
                tpf_vt_px_(&pp, &xx, &v_px, &t_px, &n);
                const double h_px = tpf_h_px_(&pp, &xx, &rho_px, &t_hpx, &unused, &n);
                EXPECT_NEAR(1.0 / v_px, rho, 1e-7 * rho);
                EXPECT_NEAR(t_px, t, 1e-6);
                EXPECT_NEAR(h_px, h, dh);
                EXPECT_EQ(rho_px, 1.0 / v_px);
                double rho_vx = 0.0, t_vx = 0.0;
                int flag = -1;
                const double v_vx = tpf_v_px_(&pp, &xx, &rho_vx, &t_vx, &flag, &n);
                EXPECT_NEAR(1.0 / v_vx, rho, 1e-7 * rho);
                EXPECT_NEAR(t_vx, t, 1e-6);
                // The (p, h) flash.
                const zyr::test::FlashedState s = zyr::test::FlashByRoad(sys, 0, p, h, 0.0, n);
                EXPECT_NEAR(s.t, t, 1e-6);
                EXPECT_NEAR(1.0 / s.v, rho, 1e-6 * rho);
                // cv: the central difference at constant density of the lever-rule energy.
                const double dt = 1e-3;
                const double slope = (LeverEnergy(n, t + dt, rho) - LeverEnergy(n, t - dt, rho)) / (2.0 * dt);
                EXPECT_NEAR(c.cv, slope, 1e-4 * slope);
            }
        }
        EXPECT_GE(states, 12) << b.name;
    }
}

// Up to the top of the curves, at pressures from half of it to 0.995 of the lower of the two curve
// families' top pressures, and vapour fractions from 0.001 to 0.999: the component at the (p, x)
// road's density gives back its x and T. Near the top the pressure curves and the temperature
// curves part, and a density outside the former but inside the latter was read as two-phase at the
// bubble temperature, off the line (R404A by its own equation at 0.98 of the top: x 0.0025 for
// 0.001, 0.014 K off). Above the temperature curves' top pressure, where the line reaches no p, the
// (p, x) road stays at or below their top temperature (it ran to 361.2 K for R455A at 4.59 MPa).
TEST(TpfComponentBlend, ComponentGivesBackTheStateAtXUpToTheTop)
{
    const Blend near_top[] = {kBlends[0], kBlends[2], kBlends[5], {"R404A", 23, 21768, 0, 0, 0.0}};
    for (const Blend& b : near_top) {
        CurrentSystem sys;
        int n = LoadBlend(b);
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        const int i = tpf_cnum_(&n);
        const double top = std::min(sd->p_top, sd->p_top_t);
        for (double share : {0.5, 0.9, 0.95, 0.98, 0.99, 0.995}) {
            for (double x : {0.001, 0.01, 0.5, 0.99, 0.999}) {
                SCOPED_TRACE(testing::Message() << b.name << " EoS " << b.eos << " at " << share << " of the top, x " << x);
                double p = share * top, xx = x, v = 0.0, t = 0.0;
                tpf_vt_px_(&p, &xx, &v, &t, &n);
                const Component c = Update(i, p, 1.0 / v);
                EXPECT_EQ(c.phase, 1);
                EXPECT_NEAR(c.x, x, 1e-6);
                EXPECT_NEAR(c.t, t, 1e-6);
            }
        }
        // Between the two top pressures.
        for (double share : {0.25, 0.5, 0.75}) {
            if (!(sd->p_top > sd->p_top_t)) break;
            double p = sd->p_top_t + share * (sd->p_top - sd->p_top_t), x = 0.5, v = 0.0, t = 0.0;
            tpf_vt_px_(&p, &x, &v, &t, &n);
            EXPECT_LE(t, sd->t_top) << b.name << " " << p;
            EXPECT_GE(t, tpf_sd_tl_p(sd, p)) << b.name << " " << p;
        }
    }
}

// The (p, x) road's bubble and dew states are the ends of its two-phase line: the limits of the
// road at x 1e-11 from them, and the component at their densities, or 1e-4 beyond, reads x 0 or 1. They were the pressure curves' ends, off that line:
// 0.1 to 0.3 mK from the line's at 0.1 to 0.5 of the top, 26 mK for R404A by its own equation at 0.98,
// and near the top the component read them as two-phase (R407C by its own equation at 0.995 of
// the top: x 0.10 for the bubble state, 0.91 for the dew state; R404A at 0.98, 1e-4 above the
// line's bubble density: x 0.0031 at a temperature 26 mK below the line's).
TEST(TpfComponentBlend, BubbleAndDewStatesAtPressureAreTheEndsOfTheLine)
{
    const Blend ends[] = {kBlends[0], kBlends[2], kBlends[3], kBlends[5], {"R404A", 23, 21768, 0, 0, 0.0}};
    for (const Blend& b : ends) {
        CurrentSystem sys;
        int n = LoadBlend(b);
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        const int i = tpf_cnum_(&n);
        const double top = std::min(sd->p_top, sd->p_top_t);
        for (double share : {0.1, 0.5, 0.9, 0.98, 0.99, 0.995}) {
            for (double end : {0.0, 1.0}) {
                SCOPED_TRACE(testing::Message() << b.name << " EoS " << b.eos << " at " << share << " of the top, x " << end);
                double p = share * top, x = end, v = 0.0, t = 0.0;
                tpf_vt_px_(&p, &x, &v, &t, &n);
                ASSERT_TRUE(std::isfinite(v) && v > 0.0);
                double near = end == 0.0 ? 1e-11 : 1.0 - 1e-11, v_near = 0.0, t_near = 0.0;
                tpf_vt_px_(&p, &near, &v_near, &t_near, &n);
                EXPECT_NEAR(t, t_near, 1e-6);
                EXPECT_NEAR(v / v_near, 1.0, 1e-6);
                for (double beyond : {0.0, 1e-4}) {
                    const Component c = Update(i, p, (end == 0.0 ? 1.0 + beyond : 1.0 - beyond) / v);
                    EXPECT_NEAR(c.x, end, 1e-4) << beyond;
                }
            }
        }
    }
}

// A glide narrower than the parting of the pressure curves and the temperature curves (a blend
// near its azeotrope, a trace binary): the two-phase line at p lies partly outside the bubble and
// dew temperatures of the pressure curves, and the (p, h) and (p, s) flashes of a state of the
// (p, x) road, on all four roads, give back its temperature and density. They came back at the dew
// temperature: R507A at 37 kPa, x 0.3, 1 mK and v 7e-5 off; R134A with 1e-6 of R32 at 41 kPa,
// x 1e-4, v 0.5 % off.
TEST(TpfComponentBlend, FlashesFindTheStateOfANarrowGlide)
{
    const Blend narrow[] = {{"R507A", 26, 6, 0, 0, 0.0},
                            {"R410A", 25, 6, 0, 0, 0.0},
                            {"R134A with 1e-6 of R32", 1521, 6, 12, 9, 1.0 - 1e-6},
                            {"R32 with 1e-6 of R134A", 1521, 6, 9, 12, 1.0 - 1e-6}};
    for (const Blend& b : narrow) {
        CurrentSystem sys;
        int n = LoadBlend(b);
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        const double top = std::min(sd->p_top, sd->p_top_t);
        for (double share : {0.01, 0.03, 0.1, 0.3}) {
            for (double x : {1e-3, 0.3, 0.7, 0.99}) {
                SCOPED_TRACE(testing::Message() << b.name << " at " << share << " of the top, x " << x);
                double p = share * top, xx = x, v = 0.0, t = 0.0, rho = 0.0, t_h = 0.0, unused = 0.0;
                tpf_vt_px_(&p, &xx, &v, &t, &n);
                const double h = tpf_h_px_(&p, &xx, &rho, &t_h, &unused, &n);
                double rho_v = 0.0, rho_l = 0.0, p_t = 0.0, x_mid = 0.5;
                tpf_sat_tx_rho_(&t, &x_mid, &rho_v, &rho_l, &p_t, &n);
                const double y = (rho_v * v) * (rho_l - 1.0 / v) / (rho_l - rho_v);
                const double s = y * tpf_s_rt_(&rho_v, &t, &n) + (1.0 - y) * tpf_s_rt_(&rho_l, &t, &n);
                for (int road = 0; road < 4; ++road) {
                    const zyr::test::FlashedState f = zyr::test::FlashByRoad(sys, road, p, h, s, n);
                    EXPECT_NEAR(f.t, t, 1e-6) << "road " << road;
                    EXPECT_NEAR(f.v / v, 1.0, 1e-6) << "road " << road;
                }
            }
        }
    }
}

// Near the ends of the line (x within 0.01 of 0 or 1) the (T, rho) evaluator keeps the line's
// pressure and the lever rule's h, as the component does: the equation of state's own pressure at
// such a density lies inside its unstable region, where a blend's curves put the phases apart from
// its own, and was taken whenever it was higher (R407C by its own mixing rule at 200 K, x 0.001:
// 3.6e14 Pa and h 4.5e11 J/kg for 1.45e6).
TEST(TpfComponentBlend, TheTemperatureDensityEvaluatorKeepsTheLineNearItsEnds)
{
    for (const Blend& b : kBlends) {
        CurrentSystem sys;
        int n = LoadBlend(b);
        const int i = tpf_cnum_(&n);
        for (double t : {200.0, 215.0, 240.0, 285.0}) {
            for (double x : {1e-4, 0.001, 0.005, 0.995, 0.999, 0.9999}) {
                SCOPED_TRACE(testing::Message() << b.name << " EoS " << b.eos << " at " << t << " K, x " << x);
                double rho_v = 0.0, rho_l = 0.0, p = 0.0, unused = 0.0, h_v = 0.0, h_l = 0.0;
                tpf_sat_tx_rho_(&t, &x, &rho_v, &rho_l, &p, &n);
                if (!(rho_v > 0.0 && rho_l > rho_v && p > 0.0)) continue;
                const double rho = LeverDensity(rho_v, rho_l, x);
                const double h = tpf_h_tx_(&t, &x, &unused, &n);
                tpf_hsat_t_(&t, &x, &h_v, &h_l, &n);
                const double dh = 1e-6 * (h_v - h_l);
                double p_tr = 0.0, h_tr = 0.0, tt = t, rr = rho;
                tpf_ph_trho_(&tt, &rr, &p_tr, &h_tr, &n);
                EXPECT_NEAR(p_tr, p, 1e-9 * p);
                EXPECT_NEAR(h_tr, h, dh);
                const Component c = Update(i, p, rho);
                EXPECT_NEAR(c.h, h_tr, dh);
            }
        }
    }
}

// A wide glide's state read from (p, rho) is the (p, x) road's: the temperature of the two-phase
// line at p and rho lies between the bubble and dew temperatures and is bracketed there. The
// unbracketed Newton steps diverged on a glide of tens of kelvin: CH4/C3H8 0.5/0.5 by mass at
// 1 bar, x 0.3, gave phase 2, x 1 and 111.17 K for 199.82 K, at x 0.1 T and h NaN, all with status 0.
TEST(TpfComponentBlend, AWideGlideIsReadFromPressureAndDensity)
{
    struct Case {
        Blend b;
        double p;
    };
    const Case cases[] = {{{"CH4/C3H8 0.5/0.5", 1521, 6, 28, 29, 0.5}, 1e5},
                          {{"CH4/C3H8 0.9/0.1", 1521, 6, 28, 29, 0.9}, 1e5},
                          {{"C2H6/C4H10 0.5/0.5", 1521, 6, 47, 30, 0.5}, 2e4},
                          {{"C2H6/isobutane 0.5/0.5", 1521, 6, 47, 41, 0.5}, 2e4},
                          {{"CH4/C2H6 0.5/0.5", 1521, 6, 28, 47, 0.5}, 1e4},
                          {kBlends[0], 3e5},
                          {kBlends[2], 1.5e6}};
    for (const Case& c : cases) {
        CurrentSystem sys;
        int n = LoadBlend(c.b);
        const int i = tpf_cnum_(&n);
        for (double x : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98}) {
            SCOPED_TRACE(testing::Message() << c.b.name << " at " << c.p << " Pa, x " << x);
            double p = c.p, xx = x, v = 0.0, t = 0.0, rho = 0.0, t_h = 0.0, unused = 0.0;
            tpf_vt_px_(&p, &xx, &v, &t, &n);
            const double h = tpf_h_px_(&p, &xx, &rho, &t_h, &unused, &n);
            ASSERT_TRUE(v > 0.0 && std::isfinite(t));
            const Component k = Update(i, p, 1.0 / v);
            EXPECT_EQ(k.phase, 1);
            EXPECT_NEAR(k.t, t, 1e-6);
            EXPECT_NEAR(k.x, x, 1e-6);
            EXPECT_NEAR(k.h, h, 1e-6 * std::fabs(h));
            double r = 1.0 / v, t_start = t;
            int mode = 0, count = 0;
            EXPECT_NEAR(tpf_t_prho_(&p, &r, &t_start, &mode, &count, &n), t, 1e-6);
        }
    }
}

// The (p, x) road's bubble and dew states near the top, where a blend's own equation parts from
// its curves, are the ends of its line: the component and the (p, rho) temperature give the road's
// temperature and a finite h, status 0. They gave T and h NaN with status 0 (R404A by its own
// equation from 0.9875 of the top, CH4/C2H6 0.5/0.5 at 0.995, R454C at 0.999).
TEST(TpfComponentBlend, LineEndsNearTheTopAreAnswered)
{
    struct Case {
        Blend b;
        double share;
    };
    const Blend r404a{"R404A", 23, 21768, 0, 0, 0.0};
    const Case cases[] = {{r404a, 0.98},
                          {r404a, 0.9875},
                          {r404a, 0.99},
                          {r404a, 0.995},
                          {{"CH4/C2H6 0.5/0.5", 1521, 6, 28, 47, 0.5}, 0.995},
                          {{"R454C", 476, 6, 0, 0, 0.0}, 0.999},
                          {kBlends[0], 0.995}};
    for (const Case& c : cases) {
        CurrentSystem sys;
        int n = LoadBlend(c.b);
        const tpf_satdata* sd = tpf_back_satdata(tpf_get_fluid(InitGlobalTPF_SYSTEM(), n));
        const double top = std::min(sd->p_top, sd->p_top_t);
        for (double end : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << c.b.name << " at " << c.share << " of the top, x " << end);
            double p = c.share * top, x = end, v = 0.0, t = 0.0, rho = 0.0, t_h = 0.0, unused = 0.0;
            tpf_vt_px_(&p, &x, &v, &t, &n);
            const double h = tpf_h_px_(&p, &x, &rho, &t_h, &unused, &n);
            for (bool fresh : {true, false}) {
                const int i = tpf_cnum_(&n);
                if (!fresh) Update(i, p, 0.5 / v);  // a state on the other side first
                int status = 0, ii = i;
                double pp = p, rr = 1.0 / v, tt = 0.0, hh = 0.0, xx = 0.0, rv = 0.0, rl = 0.0, ts = 0.0;
                tpf_comp_state_short(&ii, &pp, &rr, &tt, &hh, &xx, &rv, &rl, &ts, &status);
                EXPECT_EQ(status, 0);
                EXPECT_NEAR(xx, end, 1e-4);
                EXPECT_NEAR(tt, t, 0.1);
                EXPECT_NEAR(hh, h, 1e-4 * std::fabs(h));
            }
            double r = 1.0 / v, t_start = t;
            int mode = 1, count = 0;
            EXPECT_NEAR(tpf_t_prho_(&p, &r, &t_start, &mode, &count, &n), t, 0.1);
        }
    }
}
