/*
 * Fixed transport correlations for single fluids: viscosities in Pa s and thermal conductivities
 * in W/(m K), as closed formulas in rho (kg/m3) and T (K) with built-in constants. The
 * conductivity forms add the enhancement the caller passes, except the water form, which ignores
 * it. Several forms read only the fluid's molar mass. The xenon conductivity also calls the
 * fluid's dp/dv, dp/dT and saturation slots and the viscosity dispatch (tpf_mu_pair, tpf_mu). Its
 * critical term is computed only when both derivative slots are set; saturation is used only when
 * that slot is set.
 */
#include "properties/two_phase/tpf_fixed_transport.h"

#include <algorithm>
#include <cmath>

#include "properties/two_phase/tpf_dispatch.h"

namespace {

// Coefficients H_ij of the 1985 water viscosity, i the power of (1/Tr - 1), j of (rho_r - 1).
constexpr double kWaterH[6][7] = {
    {0.5132047, 0.2151778, -0.2818107, 0.1778064, -0.0417661, 0.0, 0.0},
    {0.3205656, 0.7317883, -1.070786, 0.4605040, 0.0, -0.01578386, 0.0},
    {0.0, 1.241044, -1.263184, 0.2340379, 0.0, 0.0, 0.0},
    {0.0, 1.476783, 0.0, -0.4924179, 0.1600435, 0.0, -0.003629481},
    {-0.7782567, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    {0.1885447, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};

// Coefficients of one exponential form, shared by the viscosity and the conductivity. g holds the
// nine temperature-power terms of the dilute part; j1 to j7 hold the density-dependent exponent.
struct EthyleneForm {
    double g[9];
    double j1, j2, j3, j4, j5, j6, j7;
};

constexpr EthyleneForm kEthyleneViscosity = {{-3509822.5018, 2500840.6184, -583655.40744, 4554.9146583, 22881.683403,
                                              -4731.8682077, 450.22249258, -21.490688088, 0.41649263233},
                                             -4.8544486732,
                                             13.033585236,
                                             27808.928908,
                                             -1824.1971308,
                                             1.5913024509,
                                             -205.13573927,
                                             -39478.454708};
constexpr EthyleneForm kEthyleneConductivity = {{-290342.3528, 468062.4952, -189547.83215, -4826.2235392, 22434.09372,
                                                 -6620.6354818, 899.37717078, -60.559143718, 1.6370306422},
                                                -13.04503323,
                                                18.214616599,
                                                -9903.022496,
                                                742.0521631,
                                                -0.30083271933,
                                                96.456068829,
                                                13502.56962};

double Ethylene(const EthyleneForm& c, const tpf_fluid* f, double rho, double t)
{
    // The molar density (rho over molar mass) is multiplied by 28.054/1000. That factor is fixed
    // and does not follow the fluid's stored molar mass.
    const double d = (rho / f->molar_mass) * 28.054 / 1000.0;
    double x0 = 0.0;
    // Exponents (i - 4)/3 run from -1 to 5/3 in steps of one third; i = 4 gives the constant term.
    for (int i = 1; i <= 9; ++i) x0 += c.g[i - 1] * std::pow(t, (i - 4) / 3.0);
    const double inner = std::pow(d, 0.1) * (c.j2 + c.j3 / std::pow(t, 1.5)) +
                         std::sqrt(d) * ((d - 0.221) / 0.221) * (c.j5 + c.j6 / t + c.j7 / (t * t));
    // At d = 0 both d^0.1 and sqrt(d) vanish, exp(0) - 1 = 0, and the result is x0 alone.
    return x0 + std::exp(c.j1 + c.j4 / t) * (std::exp(inner) - 1.0);
}

}  // namespace

extern "C" {

// The dilute viscosity eta0 is scaled by exp(rr * sum). At rr = 0 the factor is 1, leaving
// 5.5071e-5 * eta0.
double tpf_mu_h2o(tpf_fluid*, double rho, double t, double*)
{
    const double tr = t / 647.226, rr = rho / 317.763;
    const double eta0 = std::sqrt(tr) / (1.0 + 0.978197 / tr + 0.579829 / (tr * tr) - 0.202354 / (tr * tr * tr));
    const double a = 1.0 / tr - 1.0, b = rr - 1.0;
    double sum = 0.0, ai = 1.0;
    // Powers a^i and b^j are built up by repeated multiplication, so the zero entries of kWaterH
    // add nothing.
    for (int i = 0; i < 6; ++i) {
        double bj = 1.0;
        for (int j = 0; j < 7; ++j) {
            sum += kWaterH[i][j] * ai * bj;
            bj *= b;
        }
        ai *= a;
    }
    return 5.5071e-5 * eta0 * std::exp(rr * sum);
}

// The enhancement argument is unused, because the form includes its own near-critical terms in dl.
double tpf_lambda_h2o(tpf_fluid*, double rho, double t, double)
{
    const double tr = t / 647.26, rr = rho / 317.7;
    const double l0 = std::sqrt(tr) * (0.0102811 + 0.0299621 * tr + 0.0156146 * tr * tr - 0.00422464 * tr * tr * tr);
    const double l1 = -0.39707 + 0.400302 * rr + 1.06 * std::exp(-0.171587 * (rr + 2.39219) * (rr + 2.39219));
    // The offset keeps dt positive at tr = 1. There dt = 0.00308976, so dt^-0.6 stays finite.
    const double dt = std::fabs(tr - 1.0) + 0.00308976;
    const double q = 2.0 + 0.0822994 / std::pow(dt, 0.6);
    // Above the reduced temperature 1, s is 1/dt; below it, s is 10.0932 dt^-0.6.
    const double s = tr >= 1.0 ? 1.0 / dt : 10.0932 / std::pow(dt, 0.6);
    double dl =
        (0.0701309 / std::pow(tr, 10) + 0.011852) * std::pow(rr, 1.8) * std::exp(0.642857 * (1.0 - std::pow(rr, 2.8))) +
        0.00169937 * s * std::pow(rr, q) * std::exp((q / (1.0 + q)) * (1.0 - std::pow(rr, 1.0 + q)));
    // The last term tends to 0 with the density (exp(-1/rho_r^5)).
    if (rr > 0.0) dl -= 1.02 * std::exp(-4.11717 * std::pow(tr, 1.5) - 6.17937 / std::pow(rr, 5));
    return l0 + l1 + dl;
}

double tpf_mu_c2h4(tpf_fluid* f, double rho, double t, double*)
{
    // The form's value is divided by 10 and by 1e6 to give Pa s.
    return Ethylene(kEthyleneViscosity, f, rho, t) / 10.0 * 1e-6;
}

double tpf_lambda_c2h4(tpf_fluid* f, double rho, double t, double enhancement)
{
    // The form's value is divided by 1000 before the enhancement is added.
    return Ethylene(kEthyleneConductivity, f, rho, t) / 1000.0 + enhancement;
}

double tpf_mu_he(tpf_fluid* f, double rho, double t, double*)
{
    const double d = (rho / f->molar_mass) * 4.0026 / 1000.0;
    // These constants apply above 300 K; at or below 300 K they are replaced by the log-polynomial
    // fits.
    double a = 5.31922177506244, b = 1.0650386029635115, c = 6.757418848877478, e = -1.6316493770208353;
    if (t <= 300.0) {
        const double l = std::log(t), l2 = l * l, l3 = l2 * l;
        a = -0.135311743 / l + 1.00347841 + 1.20654649 * l - 0.149564551 * l2 + 0.0125208416 * l3;
        b = -47.5295259 / l + 87.6799309 - 42.0741589 * l + 8.33128289 * l2 - 0.589252385 * l3;
        c = -1684.39324 / l + 3331.0863 - 1632.19172 * l + 308.804413 * l2 - 20.2936367 * l3;
        e = 547.309267 / l - 904.870586 + 431.404928 * l - 81.4504854 * l2 + 5.37008433 * l3;
    }
    const double m = b * d + e * d * d + c * d * d * d;
    // The density exponent is capped at 100 so that exp stays finite at high density.
    const double o = std::exp(std::min(m, 100.0));
    const double lo = std::exp(a);
    // Up to 100 K the result is the dilute value times the density factor. Between 100 and 110 K
    // the dilute value moves linearly from lo to h: at 105 K blend = lo + (h - lo)/2. Above 110 K
    // it is h. At 100 K both branches give lo*o, so the result is continuous.
    if (t <= 100.0) return lo * o / 10.0 * 1e-6;
    const double h = 196.0 * std::pow(t, 0.71938) * std::exp(12.451 / t - 295.67 / (t * t) - 4.1249);
    const double blend = t >= 110.0 ? h : (t - 100.0) * (h - lo) / 10.0 + lo;
    return (blend + o * lo - lo) / 10.0 * 1e-6;
}

double tpf_mu_h2(tpf_fluid*, double rho, double t, double*)
{
    const double ts = t / 30.41, tr = t / 33.145, rr = 0.011 * rho;
    const double lt = std::log(ts);
    const double a[5] = {0.20963, -0.455274, 0.143602, -0.0335325, 0.00276981};
    // Horner evaluation of a quartic in ln(T/30.41).
    const double ln_s = a[0] + lt * (a[1] + lt * (a[2] + lt * (a[3] + lt * a[4])));
    const double eta0 = 0.021357 * std::sqrt(2.01588 * t) / (0.088209 * std::exp(ln_s));
    const double bstar = -0.187 + 2.4871 / ts + 3.7151 / std::pow(ts, 2) - 11.0972 / std::pow(ts, 3) +
                         9.0965 / std::pow(ts, 4) - 3.8292 / std::pow(ts, 5) + 0.5166 / std::pow(ts, 6);
    const double b = bstar * 0.6022137 * 0.026198073;
    const double rr2 = rr * rr;
    // The excess part grows from rr^2 and vanishes at zero density.
    const double eta1 = 6.43449673 * rr2 *
                        std::exp(0.0456334068 * tr + 0.232797868 / tr + 0.95832612 * rr2 / (tr + 0.127941189) +
                                 0.363576595 * rr2 * rr2 * rr2);
    // The second virial term scales eta0 with the molar density rho/2.01588.
    return (eta0 * (1.0 + b * rho / 2.01588) + eta1) * 1e-6;
}

double tpf_mu_ch4o(tpf_fluid*, double rho, double t, double*)
{
    constexpr double m = 32.04216, sigma = 3.408e-10;
    const double ts = t / 577.87, tr = t / 512.6, rr = rho / 273.0;
    // The logistic weight favours the low-density form: about 0.993 at rr = 0, 0.5 at rr = 1,
    // falling towards 0 above.
    const double w = 1.0 / (1.0 + std::exp(5.0 * (rr - 1.0)));
    const double omega =
        (1.16145 / std::pow(ts, 0.14874) + 0.52487 / std::exp(0.7732 * ts) + 2.16178 / std::exp(2.43787 * ts)) *
        (1.0 + 0.20930440800854552 * (0.10225 / std::pow(ts, 0.97346) + 0.10657 / std::exp(0.34528 * ts) -
                                      0.44557 / std::exp(2.58055 * ts)));
    const double eta0 = 2.690610604157023e18 * std::sqrt(7.346061304602112e-49 * t / 3.14159265) / omega;
    const double bstar = -19.572881 + 219.73999 / std::pow(ts, 0.25) - 1015.3226 / std::pow(ts, 0.5) +
                         2471.01251 / std::pow(ts, 0.75) - 3375.1717 / ts + 2491.6597 / std::pow(ts, 1.25) -
                         787.26086 / std::pow(ts, 1.5) + 14.085455 / std::pow(ts, 2.5) - 0.34664158 / std::pow(ts, 5.5);
    const double b = bstar * 6.0221415e23 * sigma * sigma * sigma;
    const double c3 = 0.0018622208 * ts * ts * ts * std::exp(9.990338 / std::sqrt(ts)) * 2.3836896679106762e-05 *
                      2.3836896679106762e-05;
    const double rho_m = 1000.0 * rho / m;
    // Low-density viscosity: eta0 with second and third virial corrections in the molar density in
    // mol/m3.
    const double eta_l = eta0 * (1.0 + b * rho_m + c3 * rho_m * rho_m);
    if (!(rho_m > 0.0)) return eta_l;  // the dense part has weight 0 at zero density
    const double dcoef[7] = {-1.181909, 0.503103, -0.6268461, 0.5169312, -0.2351349, 0.053980235, -0.0049069617};
    const double ccoef[9] = {4.018368,    -4.23918,      2.24511,       -0.5750698,    0.023021026,
                             0.025696775, -0.0068372749, 0.00072707189, -2.9255711e-05};
    // One polynomial: seven terms in powers 0 to 6 of 1/tr, plus nine terms in powers 1 to 9 of
    // rr.
    double poly = 0.0, p = 1.0;
    for (int i = 0; i <= 6; ++i) {
        poly += dcoef[i] * p;
        p /= tr;
    }
    p = rr;
    for (int i = 1; i <= 9; ++i) {
        poly += ccoef[i - 1] * p;
        p *= rr;
    }
    const double sigma_hs = std::cbrt(3.7222844677054128e-28) * poly;
    const double bhs = 3.7838230947319953e24 * sigma_hs * sigma_hs * sigma_hs / 3.0;
    const double v = 1.0 / rho_m;
    const double y = bhs / (4.0 * v);
    // Packing factor y and contact value g of the hard-sphere model feed the dense viscosity
    // eta_hs.
    const double g = (1.0 - y / 2.0) / ((1.0 - y) * (1.0 - y) * (1.0 - y));
    const double bv = bhs / v;
    const double eta_hs = eta0 * (1.0 / g + 0.8 * bv + 0.761 * g * bv * bv);
    return w * eta_l + (1.0 - w) * eta_hs;
}

double tpf_lambda_he(tpf_fluid* f, double rho, double t, double enhancement)
{
    const double tc = std::cbrt(t);
    // r is the molar density divided by 0.2498376.
    const double r = (rho / f->molar_mass) / 0.2498376;
    const double l0 =
        0.0027870034 * std::pow(t, 0.7034007057) *
        std::exp(3.739232544 / t - 26.20316969 / (t * t) + 59.82252246 / (t * t * t) - 49.26397634 / (t * t * t * t));
    const double a = 0.000186297053 - 0.0001427549651 * tc + 3.290833592e-05 * tc * tc - 7.275964435e-07 * tc * tc * tc;
    const double b = -5.213335363e-08 + 4.492659933e-08 * tc - 5.924416513e-09 * tc * tc;
    const double c =
        7.087321137e-06 - 6.013335678e-06 * tc + 8.067145814e-07 * tc * tc + 3.995125013e-07 / (tc * tc * tc);
    const double d =
        -2.99050061466e-05 + 2.53733162271e-05 * tc - 3.40393839209e-06 * tc * tc - 1.68574607754e-06 / (tc * tc * tc);
    // r ln r tends to 0 with r: a dilute state has no excess part.
    const double rlnr = r > 0.0 ? r * std::log(r) : 0.0;
    // The excess part vanishes at r = 0, leaving the dilute l0 plus the enhancement.
    const double excess = r * (a + b * r * r + c * rlnr + d * r);
    return l0 + excess + enhancement;
}

double tpf_lambda_xe(tpf_fluid* f, double rho, double t, double enhancement)
{
    const double m = f->molar_mass, rho_m = rho / m;
    const double tr = t / 300.0, u = std::cbrt(tr);
    const double l0 =
        2.813791123230685 *
        (0.015244231368 +
         u * (-0.0905313615496 + u * (0.220032138191832 +
                                      u * (-0.278004805199205 +
                                           u * (0.189554114709829 + u * (-0.0636328719931 + u * 0.00929951868906)))))) /
        tr;
    // lg enters the density-linear term l1 squared, so it adds nothing at t = 1525.9253243 *
    // exp(-0.6198732951154).
    const double lg = -0.6198732951154 - std::log(t / 1525.9253243);
    const double l1 = rho_m * (0.000264173335524 + 4.73502202366e-5 * lg * lg);
    const double fx = 222.4871694717 / t - 18.50657092152;
    // exp(fx) is subtracted, so le is 0 at zero density, where both rho_m powers vanish.
    const double le = std::exp(fx + std::pow(rho_m, 0.1) * (11.0124644286886 - 3621.41559218313 * std::pow(t, -1.5)) +
                               std::sqrt(rho_m) * (rho_m - 5.15587382303351) / 5.15587382303351 *
                                   (0.00514892242754 + 16.2049998648212 / t - 11.4853001847611 / (t * t))) -
                      std::exp(fx);
    double lc = 0.0;
    // At zero density the critical term would divide by rho_m (0/0, NaN); it is 0 there.
    if (f->slot_dpdv && f->slot_dpdt && rho_m > 0.0) {
        const double dpdv = f->slot_dpdv(f, rho, t), dpdt = f->slot_dpdt(f, rho, t);
        double eta = 0.0;
        double rho_v = 0.0, rho_l = 0.0, psat = 0.0;
        // Without a saturation slot the densities stay 0, and the single-phase branch is taken.
        if (f->slot_sat_t) f->slot_sat_t(f, t, rho, &rho_v, &rho_l, &psat);
        double e = 0.0;
        // Inside the dome the viscosity is mixed between the saturated phases. x runs from 1 at
        // rho = rho_v to 0 at rho = rho_l.
        if (rho_v > 0.0 && rho_l > 0.0 && rho_v < rho && rho < rho_l) {
            const double x = rho_v * (rho_l - rho) / (rho * (rho_l - rho_v));
            double mu_l = 0.0, mu_v = 0.0, r1 = rho_l, r2 = rho_v, tt = t;
            // The phase densities and temperature go through local copies, so the call cannot
            // alter rho_l, rho_v or t.
            tpf_mu_pair(f, &r1, &r2, &tt, &e, &mu_l, &mu_v);
            eta = rho * (x * mu_v / rho_v + (1.0 - x) * mu_l / rho_l);
        } else {
            double r = rho, tt = t;
            int flag = 2;
            eta = tpf_mu(f, &r, &tt, &e, &flag);
        }
        const double p = rho_m / 1000.0;
        // xx comes from -dp/dv scaled by the molar density and is positive only where dp/dv < 0.
        const double xx = (1e7 / m) * (-dpdv / (rho_m * rho_m)) * 0.001;
        // Without a positive viscosity the critical term is not defined; it is left out.
        if (xx > 0.0 && eta > 0.0) {
            const double w = 0.001 * dpdt * 10000.0 * t;
            lc =
                1.38054e-16 * w * w /
                (1e6 * eta * 18.8495562 * 1e-5 * 1.7124 * std::sqrt(6.648727884986093e-38 * p * 6.0225e23 * 300.0 / t) *
                 std::sqrt(1.38054e-16 * t * p * 6.0225e23) * std::sqrt(xx * p));
            const double dr = (rho_m - f->rho_crit) / f->rho_crit, dt = (t - f->t_crit) / f->t_crit;
            // The critical term is damped by the distance from the fluid's critical density and
            // temperature.
            lc *= std::exp(-4.25 * dr * dr * dr * dr - 18.66 * dt * dt) * 1e-5;
        }
    }
    // Dilute, linear, exponential-excess and critical terms are summed, and the caller's
    // enhancement is added on top.
    return l0 + l1 + le + lc + enhancement;
}

}  // extern "C"
