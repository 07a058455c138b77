// MBWR: p [bar] = sum_{n=1..9} a_n rho^n + exp(-gamma rho^2) sum_{n=10..15} a_n rho^(2n-17),
// rho in mol/dm3, with gamma = 1/rho_gamma^2 and the a_n polynomials in T and 1/T of the form.
#include "properties/two_phase/tpf_mbwr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "properties/two_phase/tables/tpf_tables.h"
#include "properties/two_phase/tpf_cp0.h"
#include "properties/two_phase/tpf_sat_builders.h"
#include "properties/two_phase/tpf_sat_correction.h"
#include "properties/two_phase/tpf_satcurve.h"
#include "properties/two_phase/tpf_system.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/zyr_system.h"

using namespace zyr::properties::two_phase;

namespace {

// Converts bar to Pa: each pressure from the sums below leaves the mbwr_ functions multiplied by
// this.
constexpr double kBar = 1e5;

// a_1 .. a_15 (index 1 .. 15) and their first and second temperature derivatives.
struct ACoefs {
    // Indexed 1..15 with slot 0 unused; Coefs zero-initialises the struct so each term() call can
    // add into its entries.
    double a[16], da[16], dda[16];
};

// Builds a_1..a_15 at T from the 32 b coefficients together with their exact first and second T
// derivatives. Each a_n is an optional part in T or sqrt(T) plus terms b/T^e added by term(). a_1
// = (R/100) T turns R in J/(mol K) into bar dm3/(mol K), because 1 J = 0.01 bar dm3.
ACoefs Coefs(const tpf_mbwr_coef* c, double t)
{
    ACoefs k{};
    // The shifted pointer lets b[1]..b[32] keep the one-based numbering; c->b holds the 32 values
    // that tpf_mbwr_coef_get copies from table columns 11..42.
    const double* b = c->b - 1;  // b[1] .. b[32]
    const double inv = 1.0 / t, sq = std::sqrt(t);
    // Adds v = b T^-e to a_n, then -e v / T to its first derivative and e(e+1) v / T^2 to its
    // second. For e = 2: a gets b/T^2, da gets -2b/T^3 and dda gets 6b/T^4.
    auto term = [&](int n, double bb, int e) {
        // b / T^e
        const double v = bb * std::pow(inv, e);
        k.a[n] += v;
        k.da[n] += -e * v * inv;
        k.dda[n] += e * (e + 1) * v * inv * inv;
    };
    const double R = c->R / 100.0;
    k.a[1] = R * t;
    k.da[1] = R;
    k.a[2] = b[1] * t + b[2] * sq + b[3];
    k.da[2] = b[1] + b[2] / (2.0 * sq);
    // The second derivative of b2 sqrt(T) is -b2 / (4 T^1.5); the other parts of a_2 are linear in
    // T or go through term().
    k.dda[2] = -b[2] / (4.0 * t * sq);
    term(2, b[4], 1);
    term(2, b[5], 2);
    k.a[3] = b[6] * t + b[7];
    k.da[3] = b[6];
    term(3, b[8], 1);
    term(3, b[9], 2);
    k.a[4] = b[10] * t + b[11];
    k.da[4] = b[10];
    term(4, b[12], 1);
    // a_5 is the constant b13, so its derivatives stay zero; a_6..a_15 consist of term()
    // contributions only.
    k.a[5] = b[13];
    term(6, b[14], 1);
    term(6, b[15], 2);
    term(7, b[16], 1);
    term(8, b[17], 1);
    term(8, b[18], 2);
    term(9, b[19], 2);
    // a_10..a_15, the coefficients of the exponential part, all fall off as T^-2 or faster.
    // mbwr_tcoefs_at stores them multiplied by T^2, and TcoefsToA divides that factor back out.
    term(10, b[20], 2);
    term(10, b[21], 3);
    term(11, b[22], 2);
    term(11, b[23], 4);
    term(12, b[24], 2);
    term(12, b[25], 3);
    term(13, b[26], 2);
    term(13, b[27], 4);
    term(14, b[28], 2);
    term(14, b[29], 3);
    term(15, b[30], 2);
    term(15, b[31], 3);
    term(15, b[32], 4);
    return k;
}

// The record stores -1/rho_gamma^2, so this gives the positive gamma of exp(-gamma r^2).
double Gamma(const tpf_mbwr_coef* c) { return -c->neg_gamma; }

// p [bar] and its first and second derivatives in rho_m from coefficient values a[1..15].
struct PSums {
    double p, dp, ddp;
};

// r is the molar density and F is exp(-g r^2). The Horner loop ends with p = sum a_n r^(n-1),
// which is then multiplied by r, dp = sum n a_n r^(n-1) and ddp = sum n(n-1) a_n r^(n-2). ddp
// skips n = 1, where n(n-1) = 0, so no extra factor of r enters.
PSums Pressure(const double* a, double r, double F, double g)
{
    PSums s{0.0, 0.0, 0.0};
    // Polynomial part by Horner's scheme.
    double p = a[9], dp = 9.0 * a[9], ddp = 72.0 * a[9];
    for (int n = 8; n >= 1; --n) {
        p = p * r + a[n];
        dp = dp * r + n * a[n];
        ddp = n >= 2 ? ddp * r + n * (n - 1) * a[n] : ddp;
    }
    s.p = p * r;
    s.dp = dp;
    s.ddp = ddp;
    // Exponential part: a(10+k) rho^(2k+3) F.
    const double r2 = r * r;
    double rk = r;  // rho^(2k+1)
    // With m = 2k+3 and rk = r^(m-2), the derivatives of r^m F are (m r^(m-1) - 2g r^(m+1)) F and
    // (m(m-1) r^(m-2) - 2g(2m+1) r^m + 4g^2 r^(m+2)) F. For k = 0 the term is a_10 r^3 F.
    for (int k = 0; k <= 5; ++k) {
        const double ak = a[10 + k];
        const double m = 2.0 * k + 3.0;
        s.p += ak * rk * r2 * F;
        s.dp += ak * F * (m * rk * r - 2.0 * g * rk * r2 * r);
        s.ddp += ak * F * (m * (m - 1.0) * rk - 2.0 * g * (2.0 * m + 1.0) * rk * r2 + 4.0 * g * g * rk * r2 * r2);
        rk *= r2;
    }
    return s;
}

// The residual Helmholtz energy sum [bar dm3/mol] from coefficient values a[1..15].
double AresSum(const double* a, double r, double F, double g)
{
    // Integrates (p - a_1 r)/r^2 over density, so the polynomial starts at n = 2 with a_n
    // r^(n-1)/(n-1); the ideal-gas term a_1 has no share.
    double s = 0.0, rn = 1.0;
    for (int n = 2; n <= 9; ++n) {
        rn *= r;
        s += a[n] * rn / (n - 1);
    }
    // I_k is the integral of r^(2k+1) F from 0 to r. I_0 = (1-F)/(2g), and integration by parts
    // gives I_k = -r^(2k) F/(2g) + (k/g) I_(k-1).
    double I = (1.0 - F) / (2.0 * g), r2k = 1.0;
    s += a[10] * I;
    for (int k = 1; k <= 5; ++k) {
        r2k *= r * r;
        I = -r2k * F / (2.0 * g) + (k / g) * I;
        s += a[10 + k] * I;
    }
    return s;
}

void TcoefsToA(const mbwr_tcoefs* k, double t, double* a)
{
    // The exponential coefficients come back divided by T^2; the _tc callers pass F as E T^2 with
    // E = exp(...)/T^2, so the two T^2 factors cancel.
    const double it2 = 1.0 / (t * t);
    a[1] = k->a1;
    a[2] = k->a2;
    a[3] = k->a3;
    a[4] = k->a4;
    a[5] = k->a5;
    a[6] = k->a6;
    a[7] = k->a7;
    a[8] = k->a8;
    a[9] = k->a9;
    for (int i = 0; i < 6; ++i) a[10 + i] = k->c[i] * it2;
}

}  // namespace

extern "C" {

// The scalar outputs are written from the table row on every call, including cached rows and rows
// later refused for a zero M or rho_gamma. The coefficient record is built once per row and kept
// in the system's mbwr_cache, which owns it.
tpf_mbwr_coef* tpf_mbwr_coef_get(int row, double* tc, double* pc, double* rhoc, double* t_min, double* t_max,
                                 double* p_max, double* rho_max, double* r_molar, double* omega)
{
    // A row outside the table would be read past its end and a zero row divides by M = 0 and rho_gamma = 0: refused.
    if (row < 0 || row >= TPF_MBWR_ROWS) return nullptr;
    const double* r = zyr::properties::tables::kMbwrTable[row];
    *tc = r[5];
    *pc = r[6];
    *rhoc = r[7];
    *t_min = r[0];
    *t_max = r[1];
    *p_max = r[2] * 1000.0;
    *rho_max = r[3];
    *r_molar = r[9];
    *omega = r[10];
    TPF_system* sys = InitGlobalTPF_SYSTEM();
    if (sys->mbwr_cache[row]) return static_cast<tpf_mbwr_coef*>(sys->mbwr_cache[row]);
    // Column 4 is M and column 8 is rho_gamma. A row with either at zero or below gets nullptr and
    // is never cached.
    if (r[4] <= 0.0 || r[8] <= 0.0) return nullptr;
    auto* c = static_cast<tpf_mbwr_coef*>(std::malloc(sizeof(tpf_mbwr_coef)));
    if (!c) FatalAllocError("tpf_mbwr_coef_get");
    c->M = c->R = c->R_spec = c->rho_gamma2 = c->neg_gamma = -10.0;
    for (double& v : c->b) v = -10.0;
    // The record goes into the cache before its fields are filled, so a later call returns this
    // same pointer.
    sys->mbwr_cache[row] = c;
    c->M = r[4];
    c->rho_gamma2 = r[8] * r[8];
    c->neg_gamma = -1.0 / c->rho_gamma2;
    c->R = r[9];
    // The specific gas constant: with M in g/mol and R per mole, 1000 R / M is per kilogram.
    c->R_spec = 1000.0 * c->R / c->M;
    for (int i = 0; i < 32; ++i) c->b[i] = r[11 + i];
    return c;
}

tpf_mbwr_model* tpf_mbwr_model_new(void)
{
    // The zeroed record owns a fresh saturation curve; coef is set later by tpf_mbwr_setup.
    auto* m = static_cast<tpf_mbwr_model*>(std::calloc(1, sizeof(tpf_mbwr_model)));
    if (!m) FatalAllocError("tpf_mbwr_model_new");
    m->sat = tpf_satcurve_new();
    return m;
}

void tpf_mbwr_model_release(tpf_mbwr_model* m)
{
    if (!m) return;
    // Frees the saturation curve only. It does not free m or m->coef; the coefficient record stays
    // in the system cache.
    std::free(m->sat);
    m->sat = nullptr;
}

double mbwr_p(const tpf_mbwr_coef* c, double rho, double t)
{
    // rho is a mass density; dividing by M (g/mol) gives mol/dm3, since kg/m3 equals g/dm3.
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    return kBar * Pressure(k.a, r, std::exp(c->neg_gamma * r * r), Gamma(c)).p;
}

double mbwr_dpdv(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    // dp/dv = -rho^2 dp/drho. With rho = M r and dp/drho = (dp/dr)/M, the result is -kBar M r^2
    // dp/dr.
    return -kBar * c->M * r * r * Pressure(k.a, r, std::exp(c->neg_gamma * r * r), Gamma(c)).dp;
}

double mbwr_d2pdv2(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    const PSums s = Pressure(k.a, r, std::exp(c->neg_gamma * r * r), Gamma(c));
    // d2p/dv2 = rho^4 d2p/drho2 + 2 rho^3 dp/drho, written in the molar density r.
    return kBar * c->M * c->M * (r * r * r * r * s.ddp + 2.0 * r * r * r * s.dp);
}

double mbwr_dpdt(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    // The sum is linear in a_n and F does not depend on T, so feeding da in place of a gives
    // dp/dT.
    return kBar * Pressure(k.da, r, std::exp(c->neg_gamma * r * r), Gamma(c)).p;
}

double mbwr_ares(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    // kBar/M turns bar dm3/mol into J/kg: 1 bar dm3 = 100 J, and 100 J/mol divided by M g/mol is
    // 1e5/M J/kg.
    return kBar / c->M * AresSum(k.a, r, std::exp(c->neg_gamma * r * r), Gamma(c));
}

double mbwr_sres(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    // The residual entropy is -dA_res/dT, taken from the da coefficients.
    return -kBar / c->M * AresSum(k.da, r, std::exp(c->neg_gamma * r * r), Gamma(c));
}

double mbwr_ures(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    const double F = std::exp(c->neg_gamma * r * r), g = Gamma(c);
    // The residual internal energy is u = A - T dA/dT.
    return kBar / c->M * (AresSum(k.a, r, F, g) - t * AresSum(k.da, r, F, g));
}

double mbwr_cvres(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    // The residual isochoric heat capacity is -T d2A/dT2.
    return -t * kBar / c->M * AresSum(k.dda, r, std::exp(c->neg_gamma * r * r), Gamma(c));
}

double mbwr_dudv(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    const ACoefs k = Coefs(c, t);
    const double F = std::exp(c->neg_gamma * r * r), g = Gamma(c);
    double a[16];
    for (int n = 1; n <= 15; ++n) a[n] = k.a[n] - t * k.da[n];
    // (du/dv)_T = T dp/dT - p; it is evaluated as minus the pressure sum with coefficients a_n - T
    // da_n.
    return -kBar * Pressure(a, r, F, g).p;
}

double mbwr_pdv(const tpf_mbwr_coef* c, double rho, double t)
{
    const double r = rho / c->M;
    // The residual Helmholtz energy together with the density-dependent ideal-gas term -R_spec T
    // ln r, with r in mol/dm3. Equilibrium passes this function to SatEquilibrium.
    return -c->R_spec * t * std::log(r) - mbwr_ares(c, rho, t);
}

mbwr_tcoefs mbwr_tcoefs_at(const tpf_mbwr_coef* c, double t)
{
    // Freezes the a_n at one T so that repeated density evaluations at that T skip Coefs. The
    // exponential coefficients are stored multiplied by T^2.
    const ACoefs k = Coefs(c, t);
    mbwr_tcoefs s;
    const double t2 = t * t;
    for (int i = 0; i < 6; ++i) s.c[i] = k.a[10 + i] * t2;
    s.a9 = k.a[9];
    s.a8 = k.a[8];
    s.a7 = k.a[7];
    s.a6 = k.a[6];
    s.a5 = k.a[5];
    s.a4 = k.a[4];
    s.a3 = k.a[3];
    s.a2 = k.a[2];
    s.a1 = k.a[1];
    return s;
}

// The temperature follows from a1 = (R/100) T.
static double TcoefsT(const tpf_mbwr_coef* c, const mbwr_tcoefs* k) { return k->a1 / (c->R / 100.0); }

// r is the molar density, and E must be exp(-gamma r^2)/T^2, as Correct and IterateDensity build
// it.
double mbwr_p_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double r, double E)
{
    const double t = TcoefsT(c, k);
    double a[16];
    TcoefsToA(k, t, a);
    return kBar * Pressure(a, r, E * t * t, Gamma(c)).p;
}

double mbwr_dpdv_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double r, double E)
{
    const double t = TcoefsT(c, k);
    double a[16];
    TcoefsToA(k, t, a);
    return -kBar * c->M * r * r * Pressure(a, r, E * t * t, Gamma(c)).dp;
}

double mbwr_d2pdv2_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double r, double E)
{
    const double t = TcoefsT(c, k);
    double a[16];
    TcoefsToA(k, t, a);
    const PSums s = Pressure(a, r, E * t * t, Gamma(c));
    return kBar * c->M * c->M * (r * r * r * r * s.ddp + 2.0 * r * r * r * s.dp);
}

double mbwr_pdv_tc(const tpf_mbwr_coef* c, const mbwr_tcoefs* k, double r, double E)
{
    const double t = TcoefsT(c, k);
    double a[16];
    TcoefsToA(k, t, a);
    return -c->R_spec * t * std::log(r) - kBar / c->M * AresSum(a, r, E * t * t, Gamma(c));
}

double mbwr_p_rx(const tpf_mbwr_coef* c, double rho, double t, double F)
{
    // F comes from the caller and is fixed for a fixed density, so TFromPRho computes it once
    // before its passes.
    const ACoefs k = Coefs(c, t);
    return kBar * Pressure(k.a, rho / c->M, F, Gamma(c)).p;
}

double mbwr_dpdt_rx(const tpf_mbwr_coef* c, double rho, double t, double F)
{
    const ACoefs k = Coefs(c, t);
    return kBar * Pressure(k.da, rho / c->M, F, Gamma(c)).p;
}

}  // extern "C"

namespace {

// The volume correction of mbwr_sat_t and mbwr_sat_t_x, all four quantities from one set of
// temperature coefficients.
void Correct(const tpf_mbwr_coef* c, double t, double& vl, double& vv, double& pl, double& pv)
{
    // One coefficient set at T serves both phases. vl and vv are volumes per kilogram, and rl, rv
    // are the matching molar densities.
    const mbwr_tcoefs k = mbwr_tcoefs_at(c, t);
    const double it2 = 1.0 / (t * t);
    const double rl = 1.0 / (vl * c->M), rv = 1.0 / (vv * c->M);
    const double El = std::exp(c->neg_gamma * rl * rl) * it2, Ev = std::exp(c->neg_gamma * rv * rv) * it2;
    const SatPhaseValues L{mbwr_p_tc(c, &k, rl, El), mbwr_dpdv_tc(c, &k, rl, El), mbwr_d2pdv2_tc(c, &k, rl, El),
                           mbwr_pdv_tc(c, &k, rl, El)};
    const SatPhaseValues V{mbwr_p_tc(c, &k, rv, Ev), mbwr_dpdv_tc(c, &k, rv, Ev), mbwr_d2pdv2_tc(c, &k, rv, Ev),
                           mbwr_pdv_tc(c, &k, rv, Ev)};
    CorrectSatVolumes(L, V, vl, vv);
    // Both pressures are recomputed with the full equation at the corrected volumes.
    pl = mbwr_p(c, 1.0 / vl, t);
    pv = mbwr_p(c, 1.0 / vv, t);
}

// The volume at (p, T) from the density rho; stable (where given) tells whether the passes
// settled on a falling isotherm.
double IterateDensity(const tpf_mbwr_coef* c, double p, double t, double rho, int* count, bool* stable = nullptr)
{
    // T is fixed through every pass of SettleDensity, so the coefficients are computed once and
    // the callback only varies the density.
    const mbwr_tcoefs k = mbwr_tcoefs_at(c, t);
    const double it2 = 1.0 / (t * t);
    bool settled = false;
    double dpdv = 0.0;
    rho = SettleDensity(
        p, rho,
        [&](double d, double& pr, double& p1, double& p2) {
            const double r = d / c->M, E = std::exp(c->neg_gamma * r * r) * it2;
            pr = mbwr_p_tc(c, &k, r, E);
            p1 = mbwr_dpdv_tc(c, &k, r, E);
            p2 = mbwr_d2pdv2_tc(c, &k, r, E);
        },
        &settled, &dpdv, count);
    // A state counts as stable only if the passes settled and dp/dv is negative there.
    if (stable) *stable = settled && dpdv < 0.0;
    return 1.0 / rho;
}

bool Equilibrium(const tpf_mbwr_coef* c, double t, double& vl, double& vv, double& p)
{
    // The density callback takes a volume as its start and returns a volume, matching what
    // SatEquilibrium passes between the phases.
    return SatEquilibrium(
        vl, vv, p, [&](double q, double v) { return IterateDensity(c, q, t, 1.0 / v, nullptr); },
        [&](double v) { return mbwr_pdv(c, 1.0 / v, t); });
}

// Newton steps in T at fixed density, at most 21 passes, each step clamped to half of T. For
// example, a step of -400 K from 300 K becomes -150 K. count receives the number of passes taken.
double TFromPRho(const tpf_mbwr_coef* c, double p, double rho, double t, double tol, int* count)
{
    const double r = rho / c->M;
    const double F = std::exp(c->neg_gamma * r * r);
    for (int k = 1; k <= 21; ++k) {
        double dt = (p - mbwr_p_rx(c, rho, t, F)) / mbwr_dpdt_rx(c, rho, t, F);
        dt = std::clamp(dt, -0.5 * t, 0.5 * t);
        t += dt;
        if (count) *count = k;
        if (std::fabs(dt / t) < tol) break;
    }
    return t;
}

tpf_mbwr_model* Model(tpf_fluid* f) { return static_cast<tpf_mbwr_model*>(f->mbwr_model); }

}  // namespace

extern "C" {

void mbwr_sat_t_curve(const tpf_mbwr_model* m, double t, double, double* v_vap, double* v_liq, double* psat)
{
    // The density argument is ignored, and the curve's values are returned without the
    // equation-of-state correction.
    tpf_sc_sat_t(m->sat, t, v_vap, v_liq, psat);
}

void mbwr_sat_t(const tpf_mbwr_model* m, double t, double* v_vap, double* v_liq, double* psat)
{
    SatTCorrected(
        m->sat, t, 0.0, v_vap, v_liq, psat, nullptr,
        [&](double& vl, double& vv, double& pl, double& pv) { Correct(m->coef, t, vl, vv, pl, pv); },
        [&](double& vl, double& vv, double& p) { return Equilibrium(m->coef, t, vl, vv, p); });
}

void mbwr_sat_t_x(const tpf_mbwr_model* m, double t, double v, double* v_vap, double* v_liq, double* psat, double* x)
{
    SatTCorrected(
        m->sat, t, v, v_vap, v_liq, psat, x,
        [&](double& vl, double& vv, double& pl, double& pv) { Correct(m->coef, t, vl, vv, pl, pv); },
        [&](double& vl, double& vv, double& p) { return Equilibrium(m->coef, t, vl, vv, p); });
}

void mbwr_sat_p(const tpf_mbwr_model* m, double p, double* v_vap, double* v_liq, double* tsat)
{
    tpf_sc_sat_p(m->sat, p, v_vap, v_liq, tsat);
}

double mbwr_sat_p_v(const tpf_mbwr_model* m, double p, double* v_vap, double* v_liq, double* tsat)
{
    return tpf_sc_sat_p_v(m->sat, p, v_vap, v_liq, tsat);
}

double mbwr_sat_p_rho(const tpf_mbwr_model* m, double p, double* rho_vap, double* rho_liq, double* tsat)
{
    return tpf_sc_sat_p_rho(m->sat, p, rho_vap, rho_liq, tsat);
}

double mbwr_p2ph(const tpf_mbwr_model* m, double v, double t, double* psat)
{
    // Inside the curve's two-phase region the saturation pressure is the answer; elsewhere it is
    // the equation's pressure at v.
    if (tpf_sc_p2ph(m->sat, v, t, psat)) return *psat;
    return mbwr_p(m->coef, 1.0 / v, t);
}

double mbwr_v_pt(const tpf_mbwr_model* m, double p, double t, int* count, bool* stable)
{
    if (count) *count = 0;
    // The start density comes from the saturation curve at (p, T).
    return IterateDensity(m->coef, p, t, SatStartDensity(m->sat, p, t), count, stable);
}

double mbwr_v_pt_track(const tpf_mbwr_model* m, double p, double t, double guess, int* phase, int* warned, bool* stable)
{
    const tpf_satcurve* sc = m->sat;
    *warned = 0;
    const int mode = GetDisconMode();
    double rho = 0.0;
    // guess is a volume; a positive guess skips both the phase tracking and the saturation-based
    // start.
    if (guess > 0.0) {
        rho = 1.0 / guess;
    } else {
        double rv = 0.0, rl = 0.0, tsat = 0.0;
        mbwr_sat_p_rho(m, p, &rv, &rl, &tsat);
        // side 1 means T lies above the saturation temperature at p (vapour side), and side 0 the
        // liquid side.
        const int side = t > tsat ? 1 : 0;
        // A phase of -1 switches tracking off. Otherwise the first call adopts the side. A later
        // crossing in mode 0 adopts it and warns below p_crit; in other modes it flags a
        // discontinuity and keeps the stored phase.
        if (*phase != -1) {
            ZYRSystem* sys = GetCurrentSystem();
            if (sys && sys->firstCall) {
                *phase = side;
            } else if (side != *phase) {
                if (mode == 0) {
                    *phase = side;
                    if (p < sc->p_crit) {
                        FPrintMessage(stderr, "\nWarning: saturation curve crossed  ");
                        *warned = 1;
                    }
                } else {
                    const int changed = 1;
                    FlagDiscon(&changed);
                }
            }
        }
        // The start is 1% denser than saturated liquid or 1% lighter than saturated vapour. Above
        // p_crit the choice goes by T against t_crit, and the vapour-like start uses the critical
        // density.
        if (p < sc->p_crit)
            rho = side == 0 ? 1.01 * tpf_sc_rhol_t(sc, t) : 0.99 * rv;
        else
            rho = t < sc->t_crit ? 1.01 * tpf_sc_rhol_t(sc, t) : 0.99 * sc->rho_crit;
    }
    return IterateDensity(m->coef, p, t, rho, nullptr, stable);
}

double mbwr_t_prho(const tpf_mbwr_model* m, double p, double rho, double t_guess, int guess_mode, int* count)
{
    const tpf_satcurve* sc = m->sat;
    double vv = 0.0, vl = 0.0, tsat = 0.0;
    mbwr_sat_p(m, p, &vv, &vl, &tsat);
    if (count) *count = 0;
    // Any guess_mode other than 1 starts from the saturation temperature and ignores t_guess.
    const double t = guess_mode != 1 ? tsat : t_guess;
    // A subcritical density between the saturated volumes is two-phase, so tsat is returned
    // without iterating.
    if (p < sc->p_crit && vl < 1.0 / rho && 1.0 / rho < vv) return tsat;
    return TFromPRho(m->coef, p, rho, t, 1e-10, count);
}

double mbwr_t_prho_free(const tpf_mbwr_model* m, double p, double rho, double t_guess, int* count)
{
    if (count) *count = 0;
    // No saturation check here, and a tighter tolerance of 1e-13 against 1e-10.
    return TFromPRho(m->coef, p, rho, t_guess, 1e-13, count);
}

double tpf_p_mbwr(tpf_fluid* f, double rho, double t) { return mbwr_p(Model(f)->coef, rho, t); }
double tpf_dpdv_mbwr(tpf_fluid* f, double rho, double t) { return mbwr_dpdv(Model(f)->coef, rho, t); }
double tpf_dpdt_mbwr(tpf_fluid* f, double rho, double t) { return mbwr_dpdt(Model(f)->coef, rho, t); }
double tpf_dudv_mbwr(tpf_fluid* f, double rho, double t) { return mbwr_dudv(Model(f)->coef, rho, t); }
// The ideal-gas cv0 at T plus the residual part; the cvs slot uses the same value.
double tpf_cv_mbwr(tpf_fluid* f, double rho, double t) { return tpf_cv0(f, t) + mbwr_cvres(Model(f)->coef, rho, t); }
double tpf_cvs_mbwr(tpf_fluid* f, double rho, double t) { return tpf_cv_mbwr(f, rho, t); }
double tpf_sat_t_mbwr(tpf_fluid* f, double t, double rho, double* rho_v, double* rho_l, double* psat)
{
    double vv = 0.0, vl = 0.0, x = 0.0;
    // The density goes in as a volume. The quality x is computed but not returned; the result is
    // rho_v.
    mbwr_sat_t_x(Model(f), t, 1.0 / rho, &vv, &vl, psat, &x);
    *rho_v = 1.0 / vv;
    *rho_l = 1.0 / vl;
    return *rho_v;
}

int tpf_mbwr_setup(tpf_fluid* f, int model_row)
{
    tpf_mbwr_model* m = tpf_mbwr_model_new();
    // The model is attached to the fluid before the row lookup, so it stays attached even when the
    // lookup fails and 2 is returned.
    f->mbwr_model = m;
    double rho_max = 0.0;
    m->coef = tpf_mbwr_coef_get(model_row, &f->t_crit, &f->p_crit, &f->rho_crit, &f->t_min, &f->t_max, &f->p_max,
                                &rho_max, &f->r_molar, &f->omega);
    if (!m->coef) {
        FPrintMessage(stderr, "\nMBWR table row %d holds no equation", model_row);
        return 2;
    }
    f->rho_max = rho_max;
    f->molar_mass = m->coef->M;
    tpf_satcurve* sc = m->sat;
    // The curve holds p_crit multiplied by 1000 and rho_crit scaled by the molar mass, in the
    // units the curve functions compare p and rho with.
    sc->t_crit = f->t_crit;
    sc->rho_crit = f->rho_crit * f->molar_mass;
    sc->p_crit = f->p_crit * 1000.0;
    f->eos_kind = TPF_KIND_MBWR;
    f->slot_p = tpf_p_mbwr;
    f->slot_dpdv = tpf_dpdv_mbwr;
    f->slot_dpdt = tpf_dpdt_mbwr;
    f->slot_dudv = tpf_dudv_mbwr;
    f->slot_cvs = tpf_cvs_mbwr;
    f->slot_cv = tpf_cv_mbwr;
    f->slot_sat_t = tpf_sat_t_mbwr;
    // The curve is built last, after its critical values, the molar mass and the slots are in
    // place.
    tpf_mbwr_sat_build(m, f->omega, f->t_min);
    return 0;
}

}  // extern "C"
