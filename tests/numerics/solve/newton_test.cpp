// N-dimensional Newton solver on systems with known roots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/solve/newton.h"
#include "numerics/solve/root_finding.h"
#include "tests/support/capture_sink.h"

namespace {

void Linear(double* x, int*, void*, double* f, int* status)
{
    f[0] = x[0] - 2.0;
    *status = 1;
}

// Rosenbrock's gradient system: root (1, 1).
void Rosenbrock(double* x, int*, void*, double* f, int*)
{
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
}

void RosenbrockJacobian(double* x, int*, void*, double* j, int*)
{
    // column i: derivatives with respect to x_i
    j[0] = -20.0 * x[0];
    j[1] = -1.0;
    j[2] = 10.0;
    j[3] = 0.0;
}

// x_i^2 - (i+1) = 0 coupled through a sum: root x_i = sqrt(i+1) solves the first n-1
// equations, and the last is sum x_i - sum sqrt(i+1).
void Sqrts(double* x, int* n, void*, double* f, int*)
{
    double target = 0.0, sum = 0.0;
    for (int i = 0; i < *n; ++i) {
        target += std::sqrt(i + 1.0);
        sum += x[i];
    }
    for (int i = 0; i + 1 < *n; ++i) f[i] = x[i] * x[i] - (i + 1.0);
    f[*n - 1] = sum - target;
}

void NotANumber(double*, int* n, void*, double* f, int*)
{
    for (int i = 0; i < *n; ++i) f[i] = std::numeric_limits<double>::quiet_NaN();
}

void Singular(double* x, int*, void*, double* f, int*)
{
    f[0] = x[0] + x[1] - 1.0;
    f[1] = 2.0 * x[0] + 2.0 * x[1] - 5.0;
}

// f = (x0, x0 x1 - 1), which has no root; J = [1 0; x1 x0] is singular wherever x0 = 0, as
// exactly at the first Newton point from (2, 1): J = [1 0; 1 2], f = (2, 1), dx = (-2, 0.5).
void SingularAfterOneStep(double* x, int*, void*, double* f, int*)
{
    f[0] = x[0];
    f[1] = x[0] * x[1] - 1.0;
}

void SingularAfterOneStepJacobian(double* x, int*, void*, double* j, int*)
{
    j[0] = 1.0;   // d f0 / d x0
    j[1] = x[1];  // d f1 / d x0
    j[2] = 0.0;   // d f0 / d x1
    j[3] = x[0];  // d f1 / d x1
}

// f = (x0 + x1 - 1, 2 x0 + 2 x1 - 5) with its Jacobian [1 1; 2 2], singular everywhere.
void SingularJacobian(double*, int*, void*, double* j, int*)
{
    j[0] = 1.0;
    j[1] = 2.0;
    j[2] = 1.0;
    j[3] = 2.0;
}

// f = (x0, 1e-300 x1 + 1e10), J = diag(1, 1e-300): regular, but from (0, 0) the Newton step
// overflows to -inf.
void Overflowing(double* x, int*, void*, double* f, int*)
{
    f[0] = x[0];
    f[1] = 1e-300 * x[1] + 1e10;
}

void OverflowingJacobian(double*, int*, void*, double* j, int*)
{
    j[0] = 1.0;
    j[1] = 0.0;
    j[2] = 0.0;
    j[3] = 1e-300;
}

// NaN once x leaves [-10, 10]: the first Newton step of atan from 4 overshoots to -18.5.
void AtanGuarded(double* x, int*, void*, double* f, int*)
{
    f[0] = std::fabs(x[0]) > 10.0 ? std::numeric_limits<double>::quiet_NaN() : std::atan(x[0]);
}

TEST(Newton, OneStepOnALinearEquation)
{
    double x = 0.0;
    int n = 1, maxit = 10, converged = -1;
    double ftol = 1e-10, xtol = 1e-8;
    double history[20] = {};
    EXPECT_EQ(ndnr(&x, &n, Linear, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, history, nullptr), 2);
    EXPECT_EQ(converged, 1);
    EXPECT_NEAR(x, 2.0, 1e-12);
    EXPECT_EQ(history[0], 0.0);
    EXPECT_NEAR(history[1], 2.0, 1e-12);
}

TEST(Newton, StartPointAlreadySolvedAndSingleIteration)
{
    double x = 2.0 + 1e-14;
    int n = 1, maxit = 10, converged = 0;
    double ftol = 1e-10, xtol = 1e-8;
    double history[4] = {-7, -7, -7, -7};
    EXPECT_EQ(ndnr(&x, &n, Linear, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, history, nullptr), 0);
    EXPECT_EQ(converged, 1);
    EXPECT_EQ(x, 2.0 + 1e-14);
    EXPECT_EQ(history[0], -7.0);

    x = 0.0;
    maxit = 1;
    EXPECT_EQ(ndnr(&x, &n, Linear, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, history, nullptr), 1);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(history[0], 0.0);
}

TEST(Newton, KnownRootsWithAnalyticAndDifferenceJacobians)
{
    struct Case {
        const char* name;
        NdnrResidual f;
        NdnrJacobian j;
        std::vector<double> start, root;
    } cases[] = {
        {"rosenbrock analytic", Rosenbrock, RosenbrockJacobian, {-1.2, 1.0}, {1.0, 1.0}},
        {"rosenbrock differences", Rosenbrock, nullptr, {-1.2, 1.0}, {1.0, 1.0}},
        {"square roots",
         Sqrts,
         nullptr,
         {1, 1, 1, 1, 1, 1},
         {1, std::sqrt(2.0), std::sqrt(3.0), 2, std::sqrt(5.0), std::sqrt(6.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x = c.start;
        int n = static_cast<int>(x.size()), maxit = 50, converged = 0;
        double ftol = 1e-12, xtol = 1e-14;
        int count = ndnr(x.data(), &n, c.f, c.j, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
        EXPECT_EQ(converged, 1);
        EXPECT_GT(count, 1);
        EXPECT_LT(count, 50);
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c.root[i], 1e-10);

        std::vector<double> y = c.start;
        converged = 0;
        ndnr_damped(y.data(), &n, c.f, c.j, nullptr, &ftol, &xtol, &maxit, &converged);
        EXPECT_EQ(converged, 1);
        for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.root[i], 1e-9);
    }
}

// The difference Jacobian from unknowns at or near 0: the step must not shrink with |x|, or the
// two difference points coincide with x and the column is zero.
TEST(Newton, DifferenceJacobianFromUnknownsNearZero)
{
    for (double start : {1e-12, -1e-12, 0.0, 1e-300, 3e-9}) {
        double x = start;
        int n = 1, maxit = 10, converged = 0;
        double ftol = 1e-10, xtol = 1e-12;
        EXPECT_GT(ndnr(&x, &n, Linear, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr), 1)
            << start;
        EXPECT_EQ(converged, 1) << start;
        EXPECT_NEAR(x, 2.0, 1e-12) << start;
    }
    // Rosenbrock's system from (1e-13, 1e-13), against its root (1, 1)
    std::vector<double> x{1e-13, 1e-13};
    int n = 2, maxit = 50, converged = 0;
    double ftol = 1e-12, xtol = 1e-14;
    ndnr(x.data(), &n, Rosenbrock, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    EXPECT_EQ(converged, 1);
    EXPECT_NEAR(x[0], 1.0, 1e-10);
    EXPECT_NEAR(x[1], 1.0, 1e-10);
}

// Unknowns of their own scale, 1e-12 to 1e12 of both signs (a capacitance of 1e-9 F, a
// resistance of 1e6 ohm), solved through the difference Jacobian by ndnr and ndnr_damped:
// exp(-s0/x0) = 1/2 at x0 = s0/ln 2 and 1/x1 = 1/(1.5 s1) at x1 = 1.5 s1, from (s0, s1). The
// difference step follows each unknown, so both converge to the closed forms; a step of at least
// sqrt(eps) took C = 1e-9 to -1.27 and 1/x - 1e9/1.5 to -45364.
struct Scales {
    double s0, s1;
};

void ScaledUnknowns(double* x, int*, void* user, double* f, int*)
{
    const Scales& s = *static_cast<const Scales*>(user);
    f[0] = std::exp(-s.s0 / x[0]) - 0.5;
    f[1] = 1.0 / x[1] - 1.0 / (1.5 * s.s1);
}

TEST(Newton, DifferenceJacobianFollowsTheScaleOfEachUnknown)
{
    std::mt19937 rng(9409);
    std::uniform_int_distribution<int> decade(-12, 12);
    for (int trial = 0; trial < 120; ++trial) {
        Scales s{(trial % 2 ? -1.0 : 1.0) * std::pow(10.0, decade(rng)),
                 (trial % 3 ? 1.0 : -1.0) * std::pow(10.0, decade(rng))};
        if (trial == 0) s = {1e-9, 1e-9};
        const double root[2] = {s.s0 / std::log(2.0), 1.5 * s.s1};
        for (bool damped : {false, true}) {
            SCOPED_TRACE(std::string(damped ? "ndnr_damped" : "ndnr") + " scales " + std::to_string(s.s0) + ", " +
                         std::to_string(s.s1));
            double x[2] = {s.s0, s.s1};
            int n = 2, maxit = 40, converged = 0;
            double ftol = 0.0, xtol = 0.0;  // every iteration: the end point is what Newton reaches
            zyr::test::ScopedCapture capture;
            if (damped)
                ndnr_damped(x, &n, ScaledUnknowns, nullptr, &s, &ftol, &xtol, &maxit, &converged);
            else
                ndnr(x, &n, ScaledUnknowns, nullptr, &s, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
            EXPECT_NEAR(x[0], root[0], 1e-12 * std::fabs(root[0]));
            EXPECT_NEAR(x[1], root[1], 1e-12 * std::fabs(root[1]));
        }
    }
}

TEST(Newton, NotANumberAndSingularJacobian)
{
    zyr::test::ScopedCapture capture;
    double x[2] = {1.0, 1.0};
    int n = 2, maxit = 10, converged = 7;
    double ftol = 1e-10, xtol = 1e-10;
    const int quiet = 0, verbose = 1;
    EXPECT_EQ(ndnr(x, &n, NotANumber, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, &quiet), 0);
    EXPECT_EQ(ndnr(x, &n, NotANumber, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr), 0);
    EXPECT_EQ(capture.all(), "");
    EXPECT_EQ(ndnr(x, &n, NotANumber, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, &verbose), 0);
    EXPECT_EQ(capture.all(stderr), "\nNaN detected in f(x).\n");
    EXPECT_EQ(converged, 0);

    capture.clear();
    EXPECT_EQ(ndnr(x, &n, Singular, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, &verbose), 1);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(capture.all(), "");

    capture.clear();
    double a = 4.0;
    int one = 1;
    EXPECT_EQ(ndnr_verbose(&a, &one, AtanGuarded, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr), 1);
    EXPECT_EQ(capture.all(stderr), "\nNaN detected in f(x) during iteration 1.\n");

    // The damped variant evaluates the full step before its line search and stops there too.
    capture.clear();
    a = 4.0;
    maxit = 60;
    converged = 0;
    int count = ndnr_damped(&a, &one, AtanGuarded, nullptr, nullptr, &ftol, &xtol, &maxit, &converged);
    EXPECT_EQ(capture.all(stderr), "\nNaN detected in f(x).\n");
    EXPECT_EQ(count, 1);
}

// A Jacobian whose factors have a zero pivot ends the solve silently with the number of
// points recorded so far; matsol, given the same Jacobian, reports it singular.
TEST(Newton, SingularJacobianEndsTheSolveWithTheCount)
{
    zyr::test::ScopedCapture capture;
    const int verbose = 1;
    int n = 2, maxit = 10, converged = 7;
    double ftol = 1e-10, xtol = 1e-10;

    double x[2] = {2.0, 1.0};
    double history[20] = {};
    EXPECT_EQ(ndnr(x, &n, SingularAfterOneStep, SingularAfterOneStepJacobian, nullptr, &ftol, &xtol, &maxit,
                   &converged, history, &verbose),
              2);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 1.5);
    EXPECT_EQ(history[0], 2.0);
    EXPECT_EQ(history[1], 1.0);
    EXPECT_EQ(history[2], 0.0);
    EXPECT_EQ(history[3], 1.5);

    double y[2] = {1.0, 1.0};
    converged = 7;
    EXPECT_EQ(ndnr(y, &n, Singular, SingularJacobian, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, &verbose), 1);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 1.0);
    converged = 7;
    EXPECT_EQ(ndnr_damped(y, &n, Singular, SingularJacobian, nullptr, &ftol, &xtol, &maxit, &converged), 1);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 1.0);
    EXPECT_EQ(capture.all(), "");

    // the Jacobians met at those points, through matsol
    struct Point {
        NdnrJacobian jacobian;
        double x[2];
    };
    const Point points[] = {{SingularAfterOneStepJacobian, {0.0, 1.5}}, {SingularJacobian, {1.0, 1.0}}};
    for (const Point& p : points) {
        double at[2] = {p.x[0], p.x[1]}, jac[4], minusf[2] = {1.0, 1.0}, dx[2] = {9.0, 9.0};
        int status = 1;
        p.jacobian(at, &n, nullptr, jac, &status);
        EXPECT_EQ(matsol(&n, jac, minusf, dx), 0);
        EXPECT_EQ(dx[0], 0.0);
        EXPECT_EQ(dx[1], 0.0);
    }

    // A regular Jacobian is solved even when the step overflows; the point reached is then
    // reported as not finite.
    capture.clear();
    double z[2] = {0.0, 0.0};
    EXPECT_EQ(ndnr(z, &n, Overflowing, OverflowingJacobian, nullptr, &ftol, &xtol, &maxit, &converged, nullptr,
                   &verbose),
              1);
    EXPECT_EQ(capture.all(stderr), "\nNaN detected in f(x) during iteration 1.\n");
}

TEST(Newton, WorkBlockGrowsAndIsReused)
{
    double x[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int n = 8, maxit = 40, converged = 0;
    double ftol = 1e-12, xtol = 1e-14;
    ndnr(x, &n, Sqrts, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    EXPECT_EQ(converged, 1);
    const long size = zyr::numerics::NdnrWorkSize();
    EXPECT_GE(size, 8L * 14L);
    double y[3] = {1, 1, 1};
    n = 3;
    ndnr(y, &n, Sqrts, nullptr, nullptr, &ftol, &xtol, &maxit, &converged, nullptr, nullptr);
    EXPECT_EQ(converged, 1);
    EXPECT_EQ(zyr::numerics::NdnrWorkSize(), size);
    EXPECT_NEAR(y[2], std::sqrt(3.0), 1e-10);
}

// A system whose unknowns differ in scale: in units z_i = x_i / s_i it is
//   z0^2 + z1 - 2 = 0,  z0 + z1^3 + z2 - 3 = 0,  z0 z2 + z2^2 - 2 = 0  (root z = (1, 1, 1)),
// or, with linear set, the linear pair z0 + z1 - 2 = 0, z0 + 2 z1 - 3 = 0 (root (1, 1)).
struct UnlikeScales {
    double s[3];
    bool linear;
};

void UnlikeScaleResidual(double* x, int*, void* user, double* f, int*)
{
    const UnlikeScales& u = *static_cast<const UnlikeScales*>(user);
    const double z0 = x[0] / u.s[0], z1 = x[1] / u.s[1];
    if (u.linear) {
        f[0] = z0 + z1 - 2.0;
        f[1] = z0 + 2.0 * z1 - 3.0;
        return;
    }
    const double z2 = x[2] / u.s[2];
    f[0] = z0 * z0 + z1 - 2.0;
    f[1] = z0 + z1 * z1 * z1 + z2 - 3.0;
    f[2] = z0 * z2 + z2 * z2 - 2.0;
}

void UnlikeScaleJacobian(double* x, int*, void* user, double* j, int*)
{
    const UnlikeScales& u = *static_cast<const UnlikeScales*>(user);
    const double z0 = x[0] / u.s[0], z1 = x[1] / u.s[1];
    if (u.linear) {  // column i: d f / d x_i
        j[0] = 1.0 / u.s[0], j[1] = 1.0 / u.s[0];
        j[2] = 1.0 / u.s[1], j[3] = 2.0 / u.s[1];
        return;
    }
    const double z2 = x[2] / u.s[2];
    j[0] = 2.0 * z0 / u.s[0], j[1] = 1.0 / u.s[0], j[2] = z2 / u.s[0];
    j[3] = 1.0 / u.s[1], j[4] = 3.0 * z1 * z1 / u.s[1], j[5] = 0.0;
    j[6] = 0.0, j[7] = 1.0 / u.s[2], j[8] = (z0 + 2.0 * z2) / u.s[2];
}

// The Newton matrix of unknowns of unlike scale is regular whatever their units: the linear pair
// with root (1e-9, 1e9) (u / 1e-9 + v / 1e9 - 2, u / 1e-9 + 2 v / 1e9 - 3) and the nonlinear
// system with root (1e-9, 1, 1e9) converge as they do in units of 1, with analytic and difference
// Jacobians, by ndnr and ndnr_damped; so do fixed-seed scales from 1e-12 to 1e12 of both signs.
TEST(Newton, UnknownsOfUnlikeScaleInOneSystem)
{
    std::mt19937 rng(9410);
    std::uniform_int_distribution<int> decade(-12, 12);
    for (int trial = 0; trial < 60; ++trial) {
        UnlikeScales u{{1e-9, 1e9, 1.0}, trial % 2 == 0};
        if (trial == 1) u.s[1] = 1.0, u.s[2] = 1e9;
        if (trial >= 2)
            for (double& v : u.s) v = (rng() % 2 ? -1.0 : 1.0) * std::pow(10.0, decade(rng));
        const int size = u.linear ? 2 : 3;
        const double start[3] = {1.3, 0.8, 1.2};
        for (const bool analytic : {true, false})
            for (const bool damped : {false, true}) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << " scales " << u.s[0] << " " << u.s[1] << " "
                                                << u.s[2] << (analytic ? " analytic" : " differences")
                                                << (damped ? " ndnr_damped" : " ndnr"));
                std::vector<double> x(static_cast<size_t>(size));
                for (int i = 0; i < size; ++i) x[static_cast<size_t>(i)] = start[i] * u.s[i];
                int n = size, maxit = 50, converged = 0;
                double ftol = 1e-13, xtol = 1e-13;
                const NdnrJacobian jac = analytic ? UnlikeScaleJacobian : nullptr;
                zyr::test::ScopedCapture capture;
                if (damped)
                    ndnr_damped(x.data(), &n, UnlikeScaleResidual, jac, &u, &ftol, &xtol, &maxit, &converged);
                else
                    ndnr(x.data(), &n, UnlikeScaleResidual, jac, &u, &ftol, &xtol, &maxit, &converged, nullptr,
                         nullptr);
                EXPECT_EQ(converged, 1);
                for (int i = 0; i < size; ++i)
                    EXPECT_NEAR(x[static_cast<size_t>(i)] / u.s[i], 1.0, 1e-9) << "x" << i;
            }
    }
}

// (x / s)^2 - 1 from 3 s (root s) and x^2 - s^2 from 10 s, for s from 1e-12 to 1e12 and step
// tolerances from 1e-10 to 1e-4: a solve that reports convergence stands within 1e-3 of the root,
// by ndnr and ndnr_damped. The step measure was absolute below 1, so that at s = 1e-9 the first
// steps (1.3e-9 and 4.95e-9) were taken as converged at 1.667e-9 and 5.05e-9.
struct Square {
    double s;
    bool scaled;
};

void SquareResidual(double* x, int*, void* user, double* f, int*)
{
    const Square& q = *static_cast<const Square*>(user);
    f[0] = q.scaled ? (x[0] / q.s) * (x[0] / q.s) - 1.0 : x[0] * x[0] - q.s * q.s;
}

TEST(Newton, ConvergedOnlyNearTheRootAtEveryScale)
{
    for (int e = -12; e <= 12; e += 3)
        for (const bool scaled : {true, false})
            for (const double xtol : {1e-10, 1e-8, 1e-6, 1e-4})
                for (const bool damped : {false, true}) {
                    const Square q{std::pow(10.0, e), scaled};
                    SCOPED_TRACE(testing::Message() << "s " << q.s << (scaled ? " scaled" : " plain") << " xtol "
                                                    << xtol << (damped ? " ndnr_damped" : " ndnr"));
                    double x = (scaled ? 3.0 : 10.0) * q.s;
                    int n = 1, maxit = 100, converged = 0;
                    double ftol = 0.0;  // the step alone decides
                    zyr::test::ScopedCapture capture;
                    if (damped)
                        ndnr_damped(&x, &n, SquareResidual, nullptr, const_cast<Square*>(&q), &ftol, &xtol, &maxit,
                                    &converged);
                    else
                        ndnr(&x, &n, SquareResidual, nullptr, const_cast<Square*>(&q), &ftol, &xtol, &maxit,
                             &converged, nullptr, nullptr);
                    EXPECT_EQ(converged, 1);
                    EXPECT_NEAR(x, q.s, 1e-3 * q.s);
                }
}

// sqrt(x - 1) - 1e-5 from 1 + 9e-10 with its analytic derivative: the first Newton step lands at
// x - 1 = -3e-10, where f is not a number; a step of 1.2e-9 is below the step tolerance 1e-8 but
// the solve is not converged there. Wherever a solve reports convergence f is finite.
void ShiftedRoot(double* x, int*, void*, double* f, int*) { f[0] = std::sqrt(x[0] - 1.0) - 1e-5; }
void ShiftedRootDerivative(double* x, int*, void*, double* j, int*) { j[0] = 0.5 / std::sqrt(x[0] - 1.0); }

TEST(Newton, NeverConvergedWhereTheResidualIsNotFinite)
{
    for (const double offset : {9e-10, 5e-10, 2e-10, 1.5e-10})
        for (const bool damped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << (damped ? " ndnr_damped" : " ndnr"));
            double x = 1.0 + offset;
            int n = 1, maxit = 20, converged = 0;
            double ftol = 1e-14, xtol = 1e-8;
            zyr::test::ScopedCapture capture;
            if (damped)
                ndnr_damped(&x, &n, ShiftedRoot, ShiftedRootDerivative, nullptr, &ftol, &xtol, &maxit, &converged);
            else
                ndnr(&x, &n, ShiftedRoot, ShiftedRootDerivative, nullptr, &ftol, &xtol, &maxit, &converged, nullptr,
                     nullptr);
            double f = 0.0;
            int status = 0;
            ShiftedRoot(&x, &n, nullptr, &f, &status);
            if (converged) {
                EXPECT_TRUE(std::isfinite(f)) << x - 1.0;
                EXPECT_NEAR(x, 1.0 + 1e-10, 1e-8);
            } else if (!damped && offset == 9e-10) {
                // the case of the report: the solve ends at the point that is not a number
                EXPECT_FALSE(std::isfinite(f));
            }
        }
}

// ndnr_damped, or ndnr without history and verbosity, on the same arguments.
void Solve(bool damped, double* x, int n, NdnrResidual f, NdnrJacobian j, void* user, double ftol, double xtol,
           int maxit, int* converged)
{
    if (damped)
        ndnr_damped(x, &n, f, j, user, &ftol, &xtol, &maxit, converged);
    else
        ndnr(x, &n, f, j, user, &ftol, &xtol, &maxit, converged, nullptr, nullptr);
}

// Roots at 0: f = (x + sign 0.1 s)^2 - 0.01 s^2 (roots 0 and -sign 0.2 s) from 0.5 s on the side
// of 0 that leads to it, e^(x / s) - 1, and the pair x0 + x1 = 2 s, ((x0 + 0.1 s)^2 - 0.01 s^2)/s
// = 0 (root (0, 2 s); both residuals in the unit of x, so that the damped variant's sum of squares
// weighs them alike), for s from 1e-12 to 1e12, with the step tolerance 1e-10 and the residual
// tolerance 0 (as the saturation builders' polish passes it) or far below the residuals reached:
// converged, with |x| below 1e-9 s, by ndnr and ndnr_damped, analytic and difference Jacobians.
// A step measured against the unknown it reaches alone is about 1 at every step toward 0, so the
// solve ran out of its 60 points at x = -1.3e-17 unconverged; and where the difference step at
// the scale of |x| is too small to be resolved near 0, the scale 1 instead of the start's gave an
// unknown of order 1e12 a zero column there, and the solve ended as singular.
struct RootAtZero {
    int kind;  // 0 the square, 1 the exponential, 2 the pair
    double s;
    double sign;
};

void RootAtZeroResidual(double* x, int*, void* user, double* f, int*)
{
    const RootAtZero& r = *static_cast<const RootAtZero*>(user);
    const double a = x[0] + r.sign * 0.1 * r.s;
    if (r.kind == 0) f[0] = a * a - 0.01 * r.s * r.s;
    if (r.kind == 1) f[0] = std::expm1(x[0] / r.s);
    if (r.kind == 2) {
        f[0] = x[0] + x[1] - 2.0 * r.s;
        f[1] = (a * a - 0.01 * r.s * r.s) / r.s;
    }
}

void RootAtZeroJacobian(double* x, int*, void* user, double* j, int*)
{
    const RootAtZero& r = *static_cast<const RootAtZero*>(user);
    const double a = x[0] + r.sign * 0.1 * r.s;
    if (r.kind == 0) j[0] = 2.0 * a;
    if (r.kind == 1) j[0] = std::exp(x[0] / r.s) / r.s;
    if (r.kind == 2) {  // column-major: column i is d f / d x_i
        j[0] = 1.0;
        j[1] = 2.0 * a / r.s;
        j[2] = 1.0;
        j[3] = 0.0;
    }
}

TEST(Newton, ConvergesOnARootAtZero)
{
    for (int kind = 0; kind < 3; ++kind)
        for (double sign : {1.0, -1.0})
            for (int e = -12; e <= 12; e += 4)
                for (const double ftol : {0.0, 1e-300})
                    for (const bool analytic : {true, false})
                        for (const bool damped : {false, true}) {
                            const RootAtZero r{kind, std::pow(10.0, e), sign};
                            SCOPED_TRACE(testing::Message()
                                         << "kind " << kind << " sign " << sign << " s " << r.s << " ftol " << ftol
                                         << (analytic ? " analytic" : " differences")
                                         << (damped ? " ndnr_damped" : " ndnr"));
                            int n = kind == 2 ? 2 : 1, maxit = 60, converged = 0;
                            double x[2] = {sign * 0.5 * r.s, (2.0 - sign * 0.5) * r.s};
                            const double xtol = 1e-10;
                            zyr::test::ScopedCapture capture;
                            NdnrJacobian jacobian = analytic ? RootAtZeroJacobian : nullptr;
                            auto* user = const_cast<RootAtZero*>(&r);
                            Solve(damped, x, n, RootAtZeroResidual, jacobian, user, ftol, xtol, maxit, &converged);
                            EXPECT_EQ(converged, 1);
                            EXPECT_LT(std::fabs(x[0]), 1e-9 * r.s);
                            if (kind == 2) {
                                EXPECT_NEAR(x[1], 2.0 * r.s, 1e-9 * r.s);
                            }
                        }
}

// A root away from 0 keeps the step measure relative to the unknown, however far the start lies
// from it: the double root of (x - r)^2 (Newton halves the distance at every step, so that the
// step is as large as the distance left) from starts 10 to 1e6 times r, for r from 1e-12 to 1e12
// of both signs, ends within 1e-9 |r| of r (the closed form) with the tolerance 1e-10, by ndnr and
// ndnr_damped, analytic and difference Jacobians. Measured against the start's size, the solve
// from 1e6 stopped 6e-5 r from the root.
struct DoubleRoot {
    double r;
};

void DoubleRootResidual(double* x, int*, void* user, double* f, int*)
{
    const double d = x[0] - static_cast<const DoubleRoot*>(user)->r;
    f[0] = d * d;
}

void DoubleRootDerivative(double* x, int*, void* user, double* j, int*)
{
    j[0] = 2.0 * (x[0] - static_cast<const DoubleRoot*>(user)->r);
}

TEST(Newton, AFarStartKeepsTheToleranceAtARootAwayFromZero)
{
    for (int e = -12; e <= 12; e += 6)
        for (double sign : {1.0, -1.0})
            for (double ratio : {10.0, 1e3, 1e6})
                for (const bool analytic : {true, false})
                    for (const bool damped : {false, true}) {
                        DoubleRoot root{sign * std::pow(10.0, e)};
                        SCOPED_TRACE(testing::Message() << "root " << root.r << " start " << ratio << " r"
                                                        << (analytic ? " analytic" : " differences")
                                                        << (damped ? " ndnr_damped" : " ndnr"));
                        int n = 1, maxit = 200, converged = 0;
                        double x = ratio * root.r;
                        const double ftol = 0.0, xtol = 1e-10;
                        zyr::test::ScopedCapture capture;
                        NdnrJacobian jacobian = analytic ? DoubleRootDerivative : nullptr;
                        if (damped)
                            ndnr_damped(&x, &n, DoubleRootResidual, jacobian, &root, &ftol, &xtol, &maxit, &converged);
                        else
                            ndnr(&x, &n, DoubleRootResidual, jacobian, &root, &ftol, &xtol, &maxit, &converged,
                                 nullptr, nullptr);
                        EXPECT_EQ(converged, 1);
                        EXPECT_LT(std::fabs(x - root.r), 1e-9 * std::fabs(root.r));
                    }
}

// Four systems with a root at (0, 2) whose residuals, or the terms of one residual, lose the
// difference step at different sizes of x0, in units x0 = sign0 s u0, x1 = sign1 s u1:
//   (a) e^u0 - 1 + (u1 - 2)^2 / 2 = 0,  u1 - 2 + sin u0 = 0;
//   (b) u1 - 2 + u0 = 0,  (u0 + 0.1)^2 - 0.01 = 0;
//   (c) as (a) with - sin(u0) / 2 in the first residual (its derivative in u0 1/2 at the root);
//   (d) as (b) with - u0 / 10 in the second (its derivative 1/10).
// Near u0 = 0, e^u0 - 1 and (u0 + 0.1)^2 - 0.01 round to one value at x0 +- |x0| sqrt(eps) while
// the other residual still moves with x0; the column taken whole carried their derivative as 0,
// so that (a) left the root (ndnr ended unconverged at u = (0.0763, 1.916)) and (b) ended on a
// singular matrix at u0 = 7.8e-11. In (c) and (d) the other term moves the same residual, so that
// its entry was not 0 but -1/2 and -1/10, of the wrong sign: the solves wandered 1e-10 to 2e-8
// from the root unconverged. With the step tolerance 1e-10, the residual tolerance 0 and
// 60 points, the difference Jacobian converges within 1e-9 of the closed-form root, as the
// analytic one does, for s from 1e-12 to 1e12, both signs of each unknown and several starts,
// by ndnr and ndnr_damped.
struct MixedRoot {
    int system;  // 0 (a), 1 (b), 2 (c), 3 (d)
    double s, sign0, sign1;
};

void MixedRootResidual(double* x, int*, void* user, double* f, int*)
{
    const MixedRoot& m = *static_cast<const MixedRoot*>(user);
    const double u0 = x[0] / (m.sign0 * m.s), u1 = x[1] / (m.sign1 * m.s);
    const double c = m.system == 2 ? 0.5 : m.system == 3 ? 0.1 : 0.0;
    if (m.system % 2 == 0) {
        f[0] = std::exp(u0) - 1.0 - c * std::sin(u0) + 0.5 * (u1 - 2.0) * (u1 - 2.0);
        f[1] = u1 - 2.0 + std::sin(u0);
    } else {
        f[0] = u1 - 2.0 + u0;
        f[1] = (u0 + 0.1) * (u0 + 0.1) - 0.01 - c * u0;
    }
}

void MixedRootJacobian(double* x, int*, void* user, double* j, int*)
{
    const MixedRoot& m = *static_cast<const MixedRoot*>(user);
    const double a = m.sign0 * m.s, b = m.sign1 * m.s;
    const double u0 = x[0] / a, u1 = x[1] / b;
    const double c = m.system == 2 ? 0.5 : m.system == 3 ? 0.1 : 0.0;
    if (m.system % 2 == 0) {  // column i: d f / d x_i
        j[0] = (std::exp(u0) - c * std::cos(u0)) / a, j[1] = std::cos(u0) / a;
        j[2] = (u1 - 2.0) / b, j[3] = 1.0 / b;
    } else {
        j[0] = 1.0 / a, j[1] = (2.0 * (u0 + 0.1) - c) / a;
        j[2] = 1.0 / b, j[3] = 0.0;
    }
}

TEST(Newton, DifferenceColumnsResolveEveryResidualNearARootAtZero)
{
    // (c) has a second root near u0 = -0.63: its starts stay on the side of 0.
    const double starts[4][3][2] = {{{0.7, 1.0}, {-0.4, 2.5}, {0.05, 1.99}},
                                    {{0.5, 1.5}, {0.05, 3.0}, {1.0, 2.0}},
                                    {{0.7, 1.0}, {-0.2, 2.2}, {0.05, 1.99}},
                                    {{0.5, 1.5}, {0.05, 3.0}, {1.0, 2.0}}};
    for (int system = 0; system < 4; ++system)
        for (const auto& start : starts[system])
            for (int e = -12; e <= 12; e += 3)
                for (const double sign0 : {1.0, -1.0})
                    for (const double sign1 : {1.0, -1.0})
                        for (const bool analytic : {true, false})
                            for (const bool damped : {false, true}) {
                                const MixedRoot m{system, std::pow(10.0, e), sign0, sign1};
                                SCOPED_TRACE(testing::Message()
                                             << "system " << system << " start " << start[0] << ", " << start[1]
                                             << " s " << m.s << " signs " << sign0 << ", " << sign1
                                             << (analytic ? " analytic" : " differences")
                                             << (damped ? " ndnr_damped" : " ndnr"));
                                double x[2] = {sign0 * m.s * start[0], sign1 * m.s * start[1]};
                                int n = 2, maxit = 60, converged = 0;
                                const double ftol = 0.0, xtol = 1e-10;
                                const NdnrJacobian jacobian = analytic ? MixedRootJacobian : nullptr;
                                auto* user = const_cast<MixedRoot*>(&m);
                                zyr::test::ScopedCapture capture;
                                Solve(damped, x, n, MixedRootResidual, jacobian, user, ftol, xtol, maxit,
                                      &converged);
                                EXPECT_EQ(converged, 1);
                                EXPECT_LT(std::fabs(x[0] / m.s), 1e-9);
                                EXPECT_LT(std::fabs(x[1] / (sign1 * m.s) - 2.0), 1e-9);
                            }
}

// Starts near a root at 0 and at 0 itself, in units u = x / s for s = 1e-6, 1 and 1e6, with the
// step tolerance 1e-10, the residual tolerance 0 and 60 points, by ndnr and ndnr_damped: the solve
// converges within 1e-9 of the closed-form root, analytic and difference Jacobians alike.
//   0: e^u - 1 - sin(u) / 2 (root 0);
//   1: system (c) above with u1 - 2 in place (root (0, 2));
//   2: system (d) above (root (0, 2));
//   3: system (b) above (root (0, 2));
//   4: four unknowns, e^u_k - 1 - sin(u_k) / 2 + sin(u_{k+1}) / 10 (root 0);
//   5: u0 - 1e-9 and u1 - 1e-9 / u0: u0 falls in one step from 1 to 1e-9 beside the pole of the
//      second residual at 0 (root (1e-9, 1)), by ndnr.
// With the difference Jacobian the steps |x| sqrt(eps), the start's size and their geometric mean
// took -1/2, +0.49987 and +1.856 for the derivative +1/2 of the first residual at u = 1e-12, and
// the solves wandered between 7e-14 and 4e-12 unconverged; a start at 0 measured the steps against
// |x| alone, so that the analytic Jacobian wandered at 1e-16 unconverged.
struct NearZero {
    int system;
    double s;
};

int NearZeroSize(int system) { return system == 0 ? 1 : system == 4 ? 4 : 2; }

void NearZeroResidual(double* x, int*, void* user, double* f, int*)
{
    const NearZero& z = *static_cast<const NearZero*>(user);
    double u[4];
    for (int i = 0; i < NearZeroSize(z.system); ++i) u[i] = x[i] / z.s;
    switch (z.system) {
    case 0: f[0] = std::exp(u[0]) - 1.0 - 0.5 * std::sin(u[0]); break;
    case 1:
        f[0] = std::exp(u[0]) - 1.0 - 0.5 * std::sin(u[0]) + 0.5 * (u[1] - 2.0) * (u[1] - 2.0);
        f[1] = u[1] - 2.0 + std::sin(u[0]);
        break;
    case 2:
    case 3:
        f[0] = u[1] - 2.0 + u[0];
        f[1] = (u[0] + 0.1) * (u[0] + 0.1) - 0.01 - (z.system == 2 ? 0.1 * u[0] : 0.0);
        break;
    case 4:
        for (int k = 0; k < 4; ++k)
            f[k] = std::exp(u[k]) - 1.0 - 0.5 * std::sin(u[k]) + 0.1 * std::sin(u[(k + 1) % 4]);
        break;
    default:
        f[0] = u[0] - 1e-9;
        f[1] = u[1] - 1e-9 / u[0];
    }
}

void NearZeroJacobian(double* x, int*, void* user, double* j, int*)
{
    const NearZero& z = *static_cast<const NearZero*>(user);
    const int n = NearZeroSize(z.system);
    double u[4];
    for (int i = 0; i < n; ++i) u[i] = x[i] / z.s;
    std::fill(j, j + n * n, 0.0);
    auto at = [&](int row, int col) -> double& { return j[col * n + row]; };  // column-major
    switch (z.system) {
    case 0: at(0, 0) = std::exp(u[0]) - 0.5 * std::cos(u[0]); break;
    case 1:
        at(0, 0) = std::exp(u[0]) - 0.5 * std::cos(u[0]), at(0, 1) = u[1] - 2.0;
        at(1, 0) = std::cos(u[0]), at(1, 1) = 1.0;
        break;
    case 2:
    case 3:
        at(0, 0) = 1.0, at(0, 1) = 1.0;
        at(1, 0) = 2.0 * (u[0] + 0.1) - (z.system == 2 ? 0.1 : 0.0);
        break;
    case 4:
        for (int k = 0; k < 4; ++k) {
            at(k, k) = std::exp(u[k]) - 0.5 * std::cos(u[k]);
            at(k, (k + 1) % 4) = 0.1 * std::cos(u[(k + 1) % 4]);
        }
        break;
    default:
        at(0, 0) = 1.0;
        at(1, 0) = 1e-9 / (u[0] * u[0]), at(1, 1) = 1.0;
    }
    for (int k = 0; k < n * n; ++k) j[k] /= z.s;
}

TEST(Newton, ConvergesFromStartsNearAndAtARootAtZero)
{
    struct Case {
        int system;
        std::vector<double> start;
    };
    const std::vector<Case> cases{
        {0, {1e-5}},           {0, {1e-6}},           {0, {0.0}},           {1, {1e-4, 1.0}},
        {1, {1e-6, 1.0}},      {1, {0.0, 1.0}},       {2, {1e-6, 1.0}},     {2, {0.0, 1.0}},
        {3, {0.0, 1.0}},       {3, {1e-6, 1.0}},     {4, {1e-5, -2e-6, 3e-6, 1e-6}},
        {4, {0.0, 0.0, 0.0, 0.0}}, {5, {1.0, 0.5}},
    };
    for (const Case& c : cases)
        for (const double s : {1e-6, 1.0, 1e6})
            for (const bool analytic : {true, false})
                for (const bool damped : {false, true}) {
                    // (the line search of the damped variant tries points across the pole)
                    if (c.system == 5 && damped) continue;
                    const NearZero z{c.system, s};
                    SCOPED_TRACE(testing::Message() << "system " << c.system << " start " << c.start[0] << " s " << s
                                                    << (analytic ? " analytic" : " differences")
                                                    << (damped ? " ndnr_damped" : " ndnr"));
                    const int n = NearZeroSize(c.system);
                    std::vector<double> x(c.start);
                    for (double& v : x) v *= s;
                    int converged = 0;
                    zyr::test::ScopedCapture capture;
                    Solve(damped, x.data(), n, NearZeroResidual, analytic ? NearZeroJacobian : nullptr,
                          const_cast<NearZero*>(&z), 0.0, 1e-10, 60, &converged);
                    EXPECT_EQ(converged, 1);
                    for (int i = 0; i < n; ++i) {
                        double root = 0.0;
                        if (c.system >= 1 && c.system <= 3 && i == 1) root = 2.0;
                        if (c.system == 5) root = i == 0 ? 1e-9 : 1.0;
                        const double u = x[static_cast<size_t>(i)] / s;
                        if (c.system == 5 && i == 0)
                            EXPECT_NEAR(u / root, 1.0, 1e-9) << "u" << i;
                        else
                            EXPECT_NEAR(u, root, 1e-9) << "u" << i;
                    }
                }
}

// Ordinary systems cost at most three residuals per difference column: Broyden's tridiagonal
// system and the discrete boundary-value problem (n = 6) from their standard starts, the
// trigonometric system (n = 6) from 1/n and a diagonal system e^x_i = i + 2 (n = 4) from 1, each
// solved to its residual (checked here against the residual itself). They took up to 6.7.
long g_residuals = 0;

void Broyden(double* x, int* n, void*, double* f, int*)
{
    ++g_residuals;
    for (int i = 0; i < *n; ++i)
        f[i] = (3.0 - 2.0 * x[i]) * x[i] - (i > 0 ? x[i - 1] : 0.0) - 2.0 * (i + 1 < *n ? x[i + 1] : 0.0) + 1.0;
}

void BoundaryValue(double* x, int* n, void*, double* f, int*)
{
    ++g_residuals;
    const double h = 1.0 / (*n + 1);
    for (int i = 0; i < *n; ++i) {
        const double t = (i + 1) * h;
        f[i] = 2.0 * x[i] - (i > 0 ? x[i - 1] : 0.0) - (i + 1 < *n ? x[i + 1] : 0.0) +
               0.5 * h * h * std::pow(x[i] + t + 1.0, 3);
    }
}

void Trigonometric(double* x, int* n, void*, double* f, int*)
{
    ++g_residuals;
    double sum = 0.0;
    for (int j = 0; j < *n; ++j) sum += std::cos(x[j]);
    for (int i = 0; i < *n; ++i) f[i] = *n - sum + (i + 1) * (1.0 - std::cos(x[i])) - std::sin(x[i]);
}

void Diagonal(double* x, int* n, void*, double* f, int*)
{
    ++g_residuals;
    for (int i = 0; i < *n; ++i) f[i] = std::exp(x[i]) - (i + 2.0);
}

TEST(Newton, OrdinarySystemsCostAboutTwoResidualsPerDifferenceColumn)
{
    struct Case {
        const char* name;
        NdnrResidual residual;
        std::vector<double> start;
    };
    std::vector<double> boundary(6);
    for (int i = 0; i < 6; ++i) boundary[static_cast<size_t>(i)] = (i + 1) / 7.0 * ((i + 1) / 7.0 - 1.0);
    const std::vector<Case> cases{{"Broyden", Broyden, std::vector<double>(6, -1.0)},
                                  {"boundary value", BoundaryValue, boundary},
                                  {"trigonometric", Trigonometric, std::vector<double>(6, 1.0 / 6.0)},
                                  {"diagonal", Diagonal, std::vector<double>(4, 1.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(c.start);
        int n = static_cast<int>(x.size()), maxit = 60, converged = 0;
        double ftol = 1e-12, xtol = 1e-10;
        g_residuals = 0;
        const int points = ndnr(x.data(), &n, c.residual, nullptr, nullptr, &ftol, &xtol, &maxit, &converged,
                                nullptr, nullptr);
        ASSERT_EQ(converged, 1);
        ASSERT_GT(points, 1);
        // one residual per point, the rest in the points - 1 difference Jacobians
        const double perColumn = static_cast<double>(g_residuals - points) / ((points - 1) * n);
        EXPECT_LE(perColumn, 3.0);
        std::vector<double> f(x.size());
        int status = 0;
        c.residual(x.data(), &n, nullptr, f.data(), &status);
        for (double v : f) EXPECT_LT(std::fabs(v), 1e-10);
    }
}

}  // namespace
