// Implicit test problems F(t, y, y') = 0 for the DAE integrators, written as F = f(t, y) - M y'
// after the CWI/Bari test set for IVP solvers (CHEMAKZO, TRANSAMP) and Robertson's kinetics with
// the conservation law as an algebraic equation; each with its consistent start and the test
// set's reference solution at the end of its interval. Plus semi-discrete heat equations in one
// and two dimensions whose exact solutions are known in closed form.
#pragma once

#include <cmath>
#include <vector>

namespace zyr::test::dae {

using ResidualFn = void (*)(double t, const double* y, const double* yp, double* delta);

struct Problem {
    const char* name;
    int n;
    ResidualFn residual;
    std::vector<double> y0, yp0;
    double t0, tend;
    std::vector<double> reference;  // y at tend
    std::vector<int> algebraic;     // 1 where M has a zero row and column (no y' in that equation)
};

// Robertson: y1' = -0.04 y1 + 1e4 y2 y3, y2' = 0.04 y1 - 1e4 y2 y3 - 3e7 y2^2, 0 = y1 + y2 + y3 - 1.
inline void RobertsonResidual(double, const double* y, const double* yp, double* d)
{
    d[0] = -0.04 * y[0] + 1e4 * y[1] * y[2] - yp[0];
    d[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1] - yp[1];
    d[2] = y[0] + y[1] + y[2] - 1.0;
}

inline Problem Robertson()
{
    return {"rober",
            3,
            RobertsonResidual,
            {1.0, 0.0, 0.0},
            {-0.04, 0.04, 0.0},
            0.0,
            1e11,
            {0.2083340149701255e-7, 0.8333360770334713e-13, 0.9999999791665050},
            {0, 0, 1}};
}

// CHEMAKZO: five kinetic equations and an equilibrium, M = diag(1, 1, 1, 1, 1, 0).
inline void ChemakzoResidual(double, const double* y, const double* yp, double* d)
{
    const double k1 = 18.7, k2 = 0.58, k3 = 0.09, k4 = 0.42, K = 34.4, klA = 3.3, Ks = 115.83, pCO2 = 0.9, H = 737.0;
    const double sq = std::sqrt(y[1]);
    const double r1 = k1 * std::pow(y[0], 4) * sq;
    const double r2 = k2 * y[2] * y[3];
    const double r3 = k2 / K * y[0] * y[4];
    const double r4 = k3 * y[0] * y[3] * y[3];
    const double r5 = k4 * y[5] * y[5] * sq;
    const double fin = klA * (pCO2 / H - y[1]);
    d[0] = -2.0 * r1 + r2 - r3 - r4 - yp[0];
    d[1] = -0.5 * r1 - r4 - 0.5 * r5 + fin - yp[1];
    d[2] = r1 - r2 + r3 - yp[2];
    d[3] = -r2 + r3 - 2.0 * r4 - yp[3];
    d[4] = r2 - r3 + r5 - yp[4];
    d[5] = Ks * y[0] * y[3] - y[5];
}

inline Problem Chemakzo()
{
    const double Ks = 115.83;
    Problem p{"chemakzo",
              6,
              ChemakzoResidual,
              {0.444, 0.00123, 0.0, 0.007, 0.0, Ks * 0.444 * 0.007},
              std::vector<double>(6, 0.0),
              0.0,
              180.0,
              {0.1150794920661702, 0.1203831471567715e-2, 0.1611562887407974, 0.3656156421249283e-3,
               0.1708010885264404e-1, 0.4873531310307455e-2},
              {0, 0, 0, 0, 0, 1}};
    // consistent y' of the explicit part: f at y0 (F = f - y' with y' = 0 gives f)
    std::vector<double> d(6);
    std::vector<double> zero(6, 0.0);
    ChemakzoResidual(0.0, p.y0.data(), zero.data(), d.data());
    for (int i = 0; i < 5; ++i) p.yp0[i] = d[i];
    p.yp0[5] = Ks * (p.yp0[0] * p.y0[3] + p.y0[0] * p.yp0[3]);
    return p;
}

// TRANSAMP: a transistor amplifier, M y' = f(t, y) with a singular M (index 1).
inline void TransampResidual(double t, const double* y, const double* yp, double* d)
{
    const double ub = 6.0, uf = 0.026, alpha = 0.99, beta = 1e-6, r0 = 1000.0, r = 9000.0;
    const double c1 = 1e-6, c2 = 2e-6, c3 = 3e-6, c4 = 4e-6, c5 = 5e-6;
    const double pi = 3.141592653589793238462643383;
    const double ue = 0.1 * std::sin(200.0 * pi * t);
    const double g23 = beta * (std::exp((y[1] - y[2]) / uf) - 1.0);
    const double g56 = beta * (std::exp((y[4] - y[5]) / uf) - 1.0);
    double f[8];
    f[0] = (y[0] - ue) / r0;
    f[1] = y[1] / r + (y[1] - ub) / r + (1.0 - alpha) * g23;
    f[2] = y[2] / r - g23;
    f[3] = (y[3] - ub) / r + alpha * g23;
    f[4] = y[4] / r + (y[4] - ub) / r + (1.0 - alpha) * g56;
    f[5] = y[5] / r - g56;
    f[6] = (y[6] - ub) / r + alpha * g56;
    f[7] = y[7] / r;
    double my[8];
    my[0] = -c1 * yp[0] + c1 * yp[1];
    my[1] = c1 * yp[0] - c1 * yp[1];
    my[2] = -c2 * yp[2];
    my[3] = -c3 * yp[3] + c3 * yp[4];
    my[4] = c3 * yp[3] - c3 * yp[4];
    my[5] = -c4 * yp[5];
    my[6] = -c5 * yp[6] + c5 * yp[7];
    my[7] = c5 * yp[6] - c5 * yp[7];
    for (int i = 0; i < 8; ++i) d[i] = f[i] - my[i];
}

inline Problem Transamp()
{
    return {"transamp",
            8,
            TransampResidual,
            {0.0, 3.0, 3.0, 6.0, 3.0, 3.0, 6.0, 0.0},
            {51.338775, 51.338775, -3.0 / (2e-6 * 9000.0), -24.9757667, -24.9757667, -3.0 / (4e-6 * 9000.0),
             -10.00564453, -10.00564453},
            0.0,
            0.2,
            {-0.5562145012262709e-2, 3.006522471903042, 2.849958788608128, 2.926422536206241, 2.704617865010554,
             2.761837778393145, 4.770927631616772, 1.236995868091548},
            {}};
}

// The heat equation u_t = u_xx on (0, 1) with u = 0 at both ends, on n interior points:
// F_i = (u_{i-1} - 2 u_i + u_{i+1}) / dx^2 - u_i'. From u_i(0) = sin(pi x_i) the semi-discrete
// solution is exactly exp(-lambda t) sin(pi x_i), lambda = 4 / dx^2 sin^2(pi dx / 2).
inline int& HeatPoints()
{
    static int n = 20;
    return n;
}

inline void HeatResidual(double, const double* y, const double* yp, double* d)
{
    const int n = HeatPoints();
    const double dx = 1.0 / (n + 1);
    const double q = 1.0 / (dx * dx);
    for (int i = 0; i < n; ++i) {
        const double left = i > 0 ? y[i - 1] : 0.0;
        const double right = i + 1 < n ? y[i + 1] : 0.0;
        d[i] = q * (left - 2.0 * y[i] + right) - yp[i];
    }
}

inline Problem Heat(int n, double tend)
{
    HeatPoints() = n;
    const double pi = 3.141592653589793238462643383;
    const double dx = 1.0 / (n + 1);
    const double s = std::sin(pi * dx / 2.0);
    const double lambda = 4.0 / (dx * dx) * s * s;
    Problem p{"heat", n, HeatResidual, {}, {}, 0.0, tend, {}, {}};
    for (int i = 0; i < n; ++i) {
        const double u = std::sin(pi * (i + 1) * dx);
        p.y0.push_back(u);
        p.yp0.push_back(-lambda * u);
        p.reference.push_back(std::exp(-lambda * tend) * u);
    }
    return p;
}

// The heat equation u_t = u_xx + u_yy on the unit square, on a kHeat2dSide x kHeat2dSide grid
// with the boundary points as algebraic equations u = 0, from u0 = 16 x (1 - x) y (1 - y). The
// reference is the semi-discrete solution at tend: the discrete sine transform of u0, each mode
// decaying with its eigenvalue.
constexpr int kHeat2dSide = 10;

inline bool Heat2dBoundary(int k)
{
    const int i = k % kHeat2dSide, j = k / kHeat2dSide;
    return i == 0 || j == 0 || i == kHeat2dSide - 1 || j == kHeat2dSide - 1;
}

inline void Heat2dResidual(double, const double* u, const double* up, double* d)
{
    constexpr int m = kHeat2dSide;
    const double h = 1.0 / (m - 1);
    const double q = 1.0 / (h * h);
    for (int k = 0; k < m * m; ++k)
        d[k] = Heat2dBoundary(k) ? u[k] : q * (u[k - 1] + u[k + 1] + u[k - m] + u[k + m] - 4.0 * u[k]) - up[k];
}

inline std::vector<double> Heat2dModes(const std::vector<double>& u0, double t)
{
    constexpr int m = kHeat2dSide;
    const int n = m - 1;
    const double h = 1.0 / n, pi = 3.141592653589793;
    std::vector<double> out(m * m, 0.0);
    for (int a = 1; a < n; ++a) {
        for (int b = 1; b < n; ++b) {
            double c = 0.0;
            for (int j = 1; j < n; ++j)
                for (int i = 1; i < n; ++i) c += u0[i + j * m] * std::sin(a * pi * i * h) * std::sin(b * pi * j * h);
            c *= (2.0 / n) * (2.0 / n);
            const double sa = std::sin(a * pi * h / 2.0), sb = std::sin(b * pi * h / 2.0);
            const double lambda = -(4.0 / (h * h)) * (sa * sa + sb * sb);
            for (int j = 1; j < n; ++j)
                for (int i = 1; i < n; ++i)
                    out[i + j * m] += c * std::exp(lambda * t) * std::sin(a * pi * i * h) * std::sin(b * pi * j * h);
        }
    }
    return out;
}

inline Problem Heat2d(double tend)
{
    constexpr int m = kHeat2dSide;
    const int n = m * m;
    const double h = 1.0 / (m - 1);
    Problem p{"heat2d", n, Heat2dResidual, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), 0.0, tend, {},
              std::vector<int>(n, 0)};
    for (int k = 0; k < n; ++k) {
        const double x = (k % m) * h, y = (k / m) * h;
        if (Heat2dBoundary(k))
            p.algebraic[k] = 1;
        else
            p.y0[k] = 16.0 * x * (1.0 - x) * y * (1.0 - y);
    }
    // y' from the equations at u0 (0 on the boundary)
    const std::vector<double> zero(n, 0.0);
    Heat2dResidual(0.0, p.y0.data(), zero.data(), p.yp0.data());
    for (int k = 0; k < n; ++k)
        if (Heat2dBoundary(k)) p.yp0[k] = 0.0;
    p.reference = Heat2dModes(p.y0, tend);
    return p;
}

// -log10 of the largest relative error (the absolute error where the reference is 0).
inline double Scd(const std::vector<double>& y, const std::vector<double>& ref)
{
    double worst = 0.0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const double err = ref[i] != 0.0 ? std::fabs((y[i] - ref[i]) / ref[i]) : std::fabs(y[i]);
        worst = std::fmax(worst, err);
    }
    return worst > 0.0 ? -std::log10(worst) : 17.0;
}

}  // namespace zyr::test::dae
