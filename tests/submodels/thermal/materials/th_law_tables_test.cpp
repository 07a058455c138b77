#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/discontinuity.h"
#include "numerics/interpolation/nd_spline.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::FatalLines;
using zyr::test::Slices;
using zyr::test::SubmodelHarness;

struct Point {
    double T, value;
};

// A 1-D table file of (T, value) rows in dir; the path.
std::string TableFile(const zyr::test::TempDir& dir, const std::string& name, const std::vector<Point>& rows,
                      const std::string& header = "")
{
    const std::string path = dir.file("th_" + name + ".data");
    std::ofstream out(path);
    out << "# Table format: 1D\n" << header;
    for (const Point& p : rows) out << p.T << " " << p.value << "\n";
    return path;
}

double Value(int index, int property, double T)
{
    int p = property;
    double v = 0.0;
    EXPECT_EQ(thSolidPropValue(thGetSolidProp(&index), &p, &T, &v), 0) << "property " << property << " at " << T;
    return v;
}

// Composite Simpson rule of the specific heat.
double IntegralOfCp(int index, double a, double b, int intervals)
{
    const double step = (b - a) / intervals;
    double sum = 0.0;
    for (int i = 0; i <= intervals; ++i) {
        const double w = (i == 0 || i == intervals) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * Value(index, TH_SPECIFIC_HEAT, a + i * step);
    }
    return sum * step / 3.0;
}

// Property texts: expressions of T and tables, with linear and cubic splines. The enthalpy is
// the integral of the specific heat that the material returns.
TEST(ThermalLawTables, EnthalpyIsTheIntegralOfEveryLaw)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::string rho = TableFile(dir, "rho", {{-50, 2750}, {0, 2720}, {100, 2690}, {250, 2650}});
    const std::string cp = TableFile(dir, "cp", {{-50, 820}, {0, 870}, {60, 905}, {130, 950}, {250, 990}});
    const std::string k = TableFile(dir, "k", {{-50, 230}, {250, 240}});
    SubmodelHarness h;
    struct Case {
        const char* name;
        std::string density, specificHeat;
        int spline;
        double tolerance;
    };
    // A cubic specific heat is integrated piece by piece (CubicSpecificHeatTablesIntegrateExactly
    // holds it to 1e-6); the tolerances here are those of the other laws.
    const Case cases[] = {
        {"linear tables", rho, cp, 1, 1e-4},
        {"cubic tables", rho, cp, 2, 2e-4},
        {"expressions", "2700 - 0.2*T", "1000 + 0.5*T + 1e-3*T**2", 1, 1e-4},
    };
    int index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        std::string d = c.density, s = c.specificHeat, kk = k;
        int spline = c.spline, linearMode = 1, cubicBoundary = 1, cubicMode = 1;
        double start[3] = {0, 0, 0}, end[3] = {0, 0, 0}, tmin = -40, tmax = 240;
        int result = -2;
        ASSERT_TRUE(h.run([&] {
            result = RegisterThSolidProps_(d.data(), s.data(), kk.data(), &spline, &linearMode, &cubicBoundary,
                                           &cubicMode, start, end, &tmin, &tmax, &index);
        }));
        ASSERT_EQ(result, 0);
        const struct {
            double a, b;
        } ranges[] = {{-30, 20}, {0, 200}, {55, 65}, {-39.5, 239.5}};
        for (const auto& r : ranges) {
            const double rise = Value(index, TH_ENTHALPY, r.b) - Value(index, TH_ENTHALPY, r.a);
            EXPECT_NEAR(rise / IntegralOfCp(index, r.a, r.b, 2400), 1.0, c.tolerance) << r.a << ".." << r.b;
        }
        // The enthalpy is counted from 0 degC.
        EXPECT_NEAR(Value(index, TH_ENTHALPY, 0.0), 0.0, 1e-3);
    }
    EXPECT_EQ(h.errors(), "");
    // The table values themselves at their points, and between them by the chosen spline.
    EXPECT_DOUBLE_EQ(Value(11, TH_SPECIFIC_HEAT, 60.0), 905.0);
    EXPECT_DOUBLE_EQ(Value(11, TH_SPECIFIC_HEAT, 30.0), 887.5);
    EXPECT_NEAR(Value(12, TH_SPECIFIC_HEAT, 130.0), 950.0, 1e-9);
    EXPECT_NEAR(Value(13, TH_SPECIFIC_HEAT, 10.0), 1005.1, 1e-9);
    EXPECT_NEAR(Value(13, TH_DENSITY, 100.0), 2680.0, 1e-9);
    // Closed form of the expression law: h = 1000 T + T^2 / 4 + T^3 / 3000.
    EXPECT_NEAR(Value(13, TH_ENTHALPY, 200.0) / (200000.0 + 10000.0 + 8e6 / 3000.0), 1.0, 1e-4);
}

// A specific-heat expression that is finite on its validity domain but not on the 10 % beyond
// it, where the enthalpy is sampled for its extrapolation: the material is accepted, quietly, and
// its enthalpy rises across the domain by the closed-form integral of the law.
TEST(ThermalLawTables, SpecificHeatUndefinedBeyondItsDomain)
{
    struct Case {
        const char* specificHeat;
        double tmin, tmax;
        double (*integral)(double);  // an antiderivative of the law
    } cases[] = {
        {"1000*sqrt(T)", 1.0, 100.0, [](double T) { return 2000.0 / 3.0 * std::pow(T, 1.5); }},
        {"700+35*sqrt(T+40)", -40.0, 120.0,
         [](double T) { return 700.0 * T + 70.0 / 3.0 * std::pow(T + 40.0, 1.5); }},
    };
    SubmodelHarness h;
    int index = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specificHeat);
        ++index;
        std::string d = "1000", s = c.specificHeat, k = "1";
        int spline = 1, linearMode = 1, cubicBoundary = 1, cubicMode = 1;
        double start[3] = {0, 0, 0}, end[3] = {0, 0, 0}, tmin = c.tmin, tmax = c.tmax;
        int result = -2;
        ASSERT_TRUE(h.run([&] {
            // Initialisation runs free: a root of a negative number is an error there.
            const int free = DISCON_MODE_FREE;
            SetDisconModeAndState(&free);
            result = RegisterThSolidProps_(d.data(), s.data(), k.data(), &spline, &linearMode, &cubicBoundary,
                                           &cubicMode, start, end, &tmin, &tmax, &index);
        }));
        ASSERT_EQ(result, 0) << h.errors();
        EXPECT_EQ(h.errors(), "");
        // Just inside the bounds, where the domain check has nothing to say.
        const double lo = c.tmin + 0.5, hi = c.tmax - 0.5, mid = 0.5 * (c.tmin + c.tmax);
        for (const auto& [a, b] : {std::pair{lo, hi}, std::pair{lo, mid}, std::pair{mid, hi}}) {
            const double rise = Value(index, TH_ENTHALPY, b) - Value(index, TH_ENTHALPY, a);
            EXPECT_NEAR(rise / (c.integral(b) - c.integral(a)), 1.0, 1e-5) << a << ".." << b;
        }
    }
}

// A specific-heat table narrower than the validity domain: the specific heat follows its own
// out-of-range mode over the whole domain, and the enthalpy is its integral there too (not a
// straight line from 20 % beyond the table). cp = 1000 + 5 T from (0, 1000) and (60, 1300):
// extrapolated linearly h = 1000 T + 2.5 T^2, held at the ends h = 69000 + 1300 (T - 60) above
// 60 and 1000 T below 0. The solid laws and the liquid laws alike.
TEST(ThermalLawTables, EnthalpyIntegratesTheSpecificHeatOverTheWholeDomain)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::string cp = TableFile(dir, "wcp", {{0, 1000}, {60, 1300}});
    auto linear = [](double T) { return 1000.0 * T + 2.5 * T * T; };
    auto held = [](double T) {
        return T > 60.0 ? 69000.0 + 1300.0 * (T - 60.0) : T < 0.0 ? 1000.0 * T : 1000.0 * T + 2.5 * T * T;
    };
    struct Case {
        const char* name;
        int spline, mode;  // 1 linear, 2 cubic; out-of-range code 1 extends, 2 holds
        bool liquid;
        double (*h)(double);
    } cases[] = {
        {"linear extended", 1, 1, false, +linear}, {"linear held", 1, 2, false, +held},
        {"cubic extended", 2, 1, false, +linear},  {"liquid linear extended", 1, 1, true, +linear},
        {"liquid linear held", 1, 2, true, +held},
    };
    int index = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        ++index;
        std::string rho = "1000", s = cp, k = "0.5";
        int result = -2;
        ASSERT_TRUE(h.run([&] {
            if (!c.liquid) {
                int spline = c.spline, linearMode = c.mode, cubicBoundary = 1, cubicMode = c.mode;
                double start[3] = {0, 0, 0}, end[3] = {0, 0, 0}, tmin = -40, tmax = 120;
                result = RegisterThSolidProps_(rho.data(), s.data(), k.data(), &spline, &linearMode, &cubicBoundary,
                                               &cubicMode, start, end, &tmin, &tmax, &index);
            } else {
                double scp = 900, srho = 1000, sk = 0.5, tmin = -40, tmax = 120;
                result = RegisterThSolidConstProps_(&srho, &scp, &sk, &tmin, &tmax, &index);
                ASSERT_EQ(result, 0);
                int spline[5] = {2, c.mode, c.mode, 1, 1};
                double boundary[6] = {}, domain[2] = {-40, 120};
                result = RegisterThLiquidProps_(rho.data(), s.data(), k.data(), spline, boundary, domain, &index);
            }
        }));
        ASSERT_EQ(result, 0) << h.errors();
        auto enthalpy = [&](double T) {
            if (!c.liquid) return Value(index, TH_ENTHALPY, T);
            const ThSolidProp* m = thGetSolidProp(&index);
            int handle = m->liquid.handle[TH_ENTHALPY];
            double v = 0.0;
            EXPECT_EQ(spleval(&handle, &T, &v), 1);
            return v;
        };
        for (double T : {-39.9, -30.0, 0.0, 30.0, 60.0, 80.0, 100.0, 119.0, 119.9}) {
            SCOPED_TRACE(T);
            EXPECT_NEAR(enthalpy(T), c.h(T), 2e-4 * std::fabs(c.h(T)) + 1e-3);
        }
    }
}

// The enthalpy of a specific-heat table does not depend on the direction the table is written
// in: tables written upwards and downwards, linear (extended or held) and cubic splines, domains
// inside, across and beyond the table, solid and liquid laws. Every rise h(b) - h(a), between
// reference points other than 0 degC too, is checked against a composite Simpson quadrature in
// long double of the specific heat the material itself returns.
TEST(ThermalLawTables, EnthalpyOfTablesWrittenEitherWay)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::vector<std::vector<Point>> tables = {
        {{0, 1000}, {20, 1100}, {40, 1150}, {60, 1300}},
        {{-50, 820}, {0, 870}, {60, 905}, {130, 950}, {250, 990}},
        {{-5, 400}, {5, 410}},
    };
    const struct {
        double tmin, tmax;
    } domains[] = {{-40, 120}, {10, 50}, {-5, 100}, {-100, 30}, {-150, 300}};
    struct Law {
        const char* name;
        int spline, mode;  // 1 linear, 2 cubic; out-of-range code 1 extends, 2 holds
        bool liquid;
    };
    // A linear specific heat is integrated exactly and its enthalpy's pieces are its own; a cubic
    // one piece by piece.
    const Law laws[] = {{"linear extended", 1, 1, false}, {"linear held", 1, 2, false},
                        {"cubic extended", 2, 1, false},  {"liquid linear extended", 1, 1, true},
                        {"liquid linear held", 1, 2, true}, {"liquid cubic extended", 2, 1, true}};
    int index = 50;
    for (size_t t = 0; t < tables.size(); ++t) {
        for (bool downwards : {false, true}) {
            std::vector<Point> rows = tables[t];
            if (downwards) rows.assign(tables[t].rbegin(), tables[t].rend());
            const std::string cp =
                TableFile(dir, "cp" + std::to_string(t) + (downwards ? "down" : "up"), rows);
            for (const auto& domain : domains) {
                for (const Law& law : laws) {
                    SCOPED_TRACE(::testing::Message() << "table " << t << (downwards ? " downwards " : " upwards ")
                                                      << law.name << " domain " << domain.tmin << ".."
                                                      << domain.tmax);
                    if (++index > 99) index = 1;
                    SubmodelHarness h;
                    std::string rho = "1000", s = cp, k = "0.5";
                    int result = -2;
                    ASSERT_TRUE(h.run([&] {
                        double tmin = domain.tmin, tmax = domain.tmax;
                        if (!law.liquid) {
                            int spline = law.spline, linearMode = law.mode, cubicBoundary = 1, cubicMode = law.mode;
                            double start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
                            result = RegisterThSolidProps_(rho.data(), s.data(), k.data(), &spline, &linearMode,
                                                           &cubicBoundary, &cubicMode, start, end, &tmin, &tmax,
                                                           &index);
                        } else {
                            double scp = 900, srho = 1000, sk = 0.5;
                            result = RegisterThSolidConstProps_(&srho, &scp, &sk, &tmin, &tmax, &index);
                            ASSERT_EQ(result, 0);
                            // Linear: the out-of-range codes; cubic: boundary code 1 and the extrapolation modes.
                            const int code = law.spline == 1 ? law.mode : 1;
                            int spline[5] = {law.spline == 1 ? 2 : 3, code, code, law.mode, law.mode};
                            double boundary[6] = {}, liquidDomain[2] = {domain.tmin, domain.tmax};
                            result = RegisterThLiquidProps_(rho.data(), s.data(), k.data(), spline, boundary,
                                                            liquidDomain, &index);
                        }
                    }));
                    ASSERT_EQ(result, 0) << h.errors();
                    ThSolidProp* m = thGetSolidProp(&index);
                    auto value = [&](int property, double T) {
                        int p = property;
                        double v = 0.0;
                        const int status =
                            law.liquid ? thLiquidPropValue(m, &p, &T, &v) : thSolidPropValue(m, &p, &T, &v);
                        EXPECT_EQ(status, 0) << "property " << property << " at " << T;
                        return v;
                    };
                    auto integral = [&](double a, double b) {
                        const int intervals = 1000;
                        const long double step = (static_cast<long double>(b) - a) / intervals;
                        long double sum = 0.0L;
                        for (int i = 0; i <= intervals; ++i) {
                            const long double w = (i == 0 || i == intervals) ? 1.0L : (i % 2 ? 4.0L : 2.0L);
                            sum += w * value(TH_SPECIFIC_HEAT, static_cast<double>(a + i * step));
                        }
                        return static_cast<double>(sum * step / 3.0L);
                    };
                    const double span = domain.tmax - domain.tmin;
                    const double lo = domain.tmin + 0.01 * span, hi = domain.tmax - 0.01 * span;
                    const double points[] = {lo, lo + 0.3 * span, domain.tmin + 0.5 * span, hi - 0.2 * span, hi};
                    for (double a : points)
                        for (double b : points) {
                            if (!(b > a)) continue;
                            const double expected = integral(a, b);
                            const double rise = value(TH_ENTHALPY, b) - value(TH_ENTHALPY, a);
                            EXPECT_NEAR(rise, expected, 1e-6 * std::fabs(expected) + 1e-3)
                                << a << ".." << b;
                        }
                }
            }
        }
    }
}

// A cubic-spline specific heat: the enthalpy rises by the integral of the specific heat the
// material returns, within 1e-6, between any two points of the domain. The reference splits the
// range at the table's points, where the spline's pieces meet, and integrates each piece, a cubic,
// by Simpson's rule in long double (exact for a cubic). Tables written upwards and downwards;
// natural ends (code 1), given slopes (2) and constant curvature (4), with linear or cubic
// extrapolation; domains on, inside and beyond the table (within and beyond the enthalpy grid's
// margins); the solid by texts and by files and the liquid. The enthalpy was the integral of trapezoids over five samples per table interval:
// h(100) - h(0) 94300 J/kg for 94375 with the table (0, 800), (50, 1000), (100, 900) (natural ends:
// the second derivative -0.18 at 50, so each interval adds 50^3 / 24 x 0.18 = 937.5 to its
// trapezoid).
TEST(ThermalLawTables, CubicSpecificHeatTablesIntegrateExactly)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::vector<std::vector<Point>> tables = {
        {{0, 800}, {50, 1000}, {100, 900}},
        {{-20, 700}, {20, 900}, {60, 1400}, {100, 1000}},
        {{-50, 820}, {0, 870}, {60, 905}, {130, 950}, {250, 990}},
    };
    struct Ends {
        int code, mode;
        double slopes[2];
    };
    const Ends ends[] = {{1, 1, {0, 0}}, {1, 2, {0, 0}}, {2, 1, {3, -2}}, {4, 2, {0, 0}}};
    enum Road { kSolidTexts, kSolidFiles, kLiquid };
    const std::string wideRho = TableFile(dir, "crho", {{-500, 2000}, {500, 2000}});
    const std::string wideK = TableFile(dir, "ck", {{-500, 1}, {500, 1}});
    int index = 60;
    for (size_t t = 0; t < tables.size(); ++t)
        for (const bool downwards : {false, true}) {
            std::vector<Point> rows = tables[t];
            if (downwards) rows.assign(tables[t].rbegin(), tables[t].rend());
            const std::string cp = TableFile(dir, "ccp" + std::to_string(t) + (downwards ? "d" : "u"), rows);
            std::vector<double> knots;
            for (const Point& p : tables[t]) knots.push_back(p.T);
            const double x0 = knots.front(), x1 = knots.back(), D = x1 - x0;
            const double domains[4][2] = {
                {x0, x1}, {x0 + 0.3 * D, x0 + 0.6 * D}, {x0 - 0.15 * D, x1 + 0.15 * D}, {x0 - 0.4 * D, x1 + 0.4 * D}};
            for (const Ends& e : ends)
                for (int d = 0; d < 4; ++d)
                    for (const Road road : {kSolidTexts, kSolidFiles, kLiquid}) {
                        // Beyond the grid's margins of 20 % only where the extrapolation is linear, so
                        // that the specific heat stays positive.
                        if (d == 3 && e.mode != 1) continue;
                        // The files' domain is the tables' common range, the specific heat's own, and
                        // their tables run upwards.
                        if (road == kSolidFiles && (d > 0 || downwards)) continue;
                        const double* domain = domains[d];
                        SCOPED_TRACE(::testing::Message()
                                     << "table " << t << (downwards ? " downwards" : " upwards") << " code " << e.code
                                     << " mode " << e.mode << " domain " << domain[0] << ".." << domain[1]
                                     << (road == kSolidTexts ? " solid" : road == kSolidFiles ? " files" : " liquid"));
                        if (++index > 99) index = 1;
                        SubmodelHarness h;
                        std::string rho = "1000", s = cp, k = "0.5";
                        int result = -2;
                        ASSERT_TRUE(h.run([&] {
                            double tmin = domain[0], tmax = domain[1];
                            if (road == kSolidTexts) {
                                int spline = 2, linearMode = 1, code = e.code, mode = e.mode;
                                double start[3] = {0, e.slopes[0], 0}, end[3] = {0, e.slopes[1], 0};
                                result = RegisterThSolidProps_(rho.data(), s.data(), k.data(), &spline, &linearMode,
                                                               &code, &mode, start, end, &tmin, &tmax, &index);
                            } else if (road == kSolidFiles) {
                                result = RegisterThSolidFileProps_(1, 1, 0, e.code, e.mode, e.slopes[0], e.slopes[1],
                                                                   wideRho.c_str(), cp.c_str(), wideK.c_str(), index);
                            } else {
                                double scp = 900, srho = 1000, sk = 0.5;
                                result = RegisterThSolidConstProps_(&srho, &scp, &sk, &tmin, &tmax, &index);
                                ASSERT_EQ(result, 0);
                                int spline[5] = {3, e.code, e.code, e.mode, e.mode};
                                double boundary[6] = {0, 0, e.slopes[0], e.slopes[1], 0, 0};
                                double liquidDomain[2] = {domain[0], domain[1]};
                                result = RegisterThLiquidProps_(rho.data(), s.data(), k.data(), spline, boundary,
                                                                liquidDomain, &index);
                            }
                        }));
                        ASSERT_EQ(result, 0) << h.errors();
                        ThSolidProp* m = thGetSolidProp(&index);
                        auto value = [&](int property, double T) {
                            int p = property, region = 0;
                            double v = 0.0;
                            int status = 0;
                            if (road == kLiquid)
                                status = thLiquidPropValue(m, &p, &T, &v);
                            else
                                status = property == TH_SPECIFIC_HEAT ? thcpti_(&region, &T, &index, &v)
                                                                      : thhti_(&region, &T, &index, &v);
                            EXPECT_EQ(status, 0) << "property " << property << " at " << T;
                            return v;
                        };
                        // The table's points are the specific heat's own.
                        for (const Point& p : tables[t]) {
                            if (p.T > domain[0] && p.T < domain[1]) {
                                EXPECT_NEAR(value(TH_SPECIFIC_HEAT, p.T), p.value, 1e-9 * p.value);
                            }
                        }
                        auto integral = [&](double a, double b) {
                            std::vector<double> cuts = {a};
                            for (double x : knots)
                                if (x > a && x < b) cuts.push_back(x);
                            cuts.push_back(b);
                            long double sum = 0.0L;
                            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                                const double l = cuts[i], r = cuts[i + 1];
                                sum += (static_cast<long double>(r) - l) / 6.0L *
                                       (static_cast<long double>(value(TH_SPECIFIC_HEAT, l)) +
                                        4.0L * value(TH_SPECIFIC_HEAT, 0.5 * (l + r)) + value(TH_SPECIFIC_HEAT, r));
                            }
                            return static_cast<double>(sum);
                        };
                        const double span = domain[1] - domain[0];
                        std::vector<double> points;
                        for (int i = 0; i <= 8; ++i) points.push_back(domain[0] + span * (0.01 + 0.98 * i / 8.0));
                        if (domain[0] < 0.0 && domain[1] > 0.0) points.push_back(0.0);
                        for (double a : points)
                            for (double b : points) {
                                if (!(b > a)) continue;
                                const double expected = integral(a, b);
                                const double rise = value(TH_ENTHALPY, b) - value(TH_ENTHALPY, a);
                                EXPECT_NEAR(rise, expected, 1e-6 * std::fabs(expected)) << a << ".." << b;
                            }
                        // Over the whole of the first two tables with natural ends, in closed form:
                        // the trapezoids, 50 (900 + 950) and 40 (800 + 1150 + 1200), less h^3 / 24
                        // times the sums of the second derivatives at each interval's ends, (0, -0.18,
                        // 0) and (0, 0.525, -0.975, 0).
                        if (t < 2 && e.code == 1 && e.mode == 1 && d == 2) {
                            const double rise = value(TH_ENTHALPY, x1) - value(TH_ENTHALPY, x0);
                            const double closed = t == 0 ? 94375.0 : 128400.0;
                            EXPECT_NEAR(rise, closed, 1e-6 * closed);
                        }
                    }
        }
}

// A linear-table specific heat: the enthalpy rises by the integral of the table's own broken line
// (trapezoids between its points, exact) within 1e-5 of the rise at every temperature of a
// 0.1 K grid over the domain, on every road that registers such a table (solid texts, solid
// files, liquid), with the ends extended or held; and a peaked expression by its closed-form
// integral. The natural cubic spline through the integrals at five points per table interval
// overshot at the kinks: h(46.2) - h(0) 41243.6 for 41228.9 (1.6e-4 of the rise), a phase-change
// liquid heated from 10 to 53 degC 19.7 J/kg short, a 20 kJ/kg peak between 26 and 28 degC
// 1.9e-2 of the rise.
TEST(ThermalLawTables, LinearSpecificHeatTablesIntegrateExactly)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::vector<std::vector<Point>> tables = {
        {{0, 800}, {50, 1000}, {100, 900}},
        {{0, 1000}, {10, 1000}, {20, 1400}, {100, 1400}},
        {{-40, 1050}, {26, 1050}, {27, 21050}, {28, 1050}, {120, 1050}},
        {{10, 2000}, {40, 2000}, {50, 2400}, {80, 2400}},
    };
    enum Road { kSolidTexts, kSolidFiles, kLiquid };
    int index = 0;
    for (size_t t = 0; t < tables.size(); ++t) {
        const std::vector<Point>& rows = tables[t];
        const std::string cp = TableFile(dir, "lcp" + std::to_string(t), rows);
        const double x0 = rows.front().T, x1 = rows.back().T;
        const std::string rhoFile = TableFile(dir, "lrho" + std::to_string(t), {{x0, 2000}, {x1, 2000}});
        const std::string kFile = TableFile(dir, "lk" + std::to_string(t), {{x0, 1}, {x1, 1}});
        // The table's broken line (inside its points) and its exact integral from x0.
        auto broken = [&](double T) {
            for (size_t i = 0; i + 1 < rows.size(); ++i)
                if (T <= rows[i + 1].T)
                    return rows[i].value + (rows[i + 1].value - rows[i].value) * (T - rows[i].T) / (rows[i + 1].T - rows[i].T);
            return rows.back().value;
        };
        auto exact = [&](double T) {
            long double sum = 0.0L;
            for (size_t i = 0; i + 1 < rows.size() && rows[i].T < T; ++i) {
                const double r = std::min(T, rows[i + 1].T);
                sum += 0.5L * (static_cast<long double>(r) - rows[i].T) * (rows[i].value + broken(r));
            }
            return static_cast<double>(sum);
        };
        for (const int mode : {1, 2})
            for (const Road road : {kSolidTexts, kSolidFiles, kLiquid}) {
                SCOPED_TRACE(::testing::Message() << "table " << t << " mode " << mode
                                                  << (road == kSolidTexts ? " solid" : road == kSolidFiles ? " files" : " liquid"));
                ++index;
                SubmodelHarness h;
                std::string rho = "2000", s = cp, k = "1";
                int result = -2;
                ASSERT_TRUE(h.run([&] {
                    double tmin = x0, tmax = x1;
                    if (road == kSolidTexts) {
                        int spline = 1, linearMode = mode, code = 1, cubicMode = 1;
                        double start[3] = {}, end[3] = {};
                        result = RegisterThSolidProps_(rho.data(), s.data(), k.data(), &spline, &linearMode, &code,
                                                       &cubicMode, start, end, &tmin, &tmax, &index);
                    } else if (road == kSolidFiles) {
                        result = RegisterThSolidFileProps_(0, mode, 0, 1, 1, 0.0, 0.0, rhoFile.c_str(), cp.c_str(),
                                                           kFile.c_str(), index);
                    } else {
                        double scp = 900, srho = 1000, sk = 0.5;
                        result = RegisterThSolidConstProps_(&srho, &scp, &sk, &tmin, &tmax, &index);
                        ASSERT_EQ(result, 0);
                        int spline[5] = {2, mode, mode, 1, 1};
                        double boundary[6] = {}, liquidDomain[2] = {x0, x1};
                        result = RegisterThLiquidProps_(rho.data(), s.data(), k.data(), spline, boundary, liquidDomain,
                                                        &index);
                    }
                }));
                ASSERT_EQ(result, 0) << h.errors();
                ThSolidProp* m = thGetSolidProp(&index);
                auto enthalpy = [&](double T) {
                    int p = TH_ENTHALPY;
                    double v = 0.0;
                    const int status = road == kLiquid ? thLiquidPropValue(m, &p, &T, &v) : thSolidPropValue(m, &p, &T, &v);
                    EXPECT_EQ(status, 0) << T;
                    return v;
                };
                // Just inside the domain's ends, where its check has nothing to say.
                const double a = x0 + 0.05, b = x1 - 0.05, base = enthalpy(a), whole = exact(b) - exact(a);
                const int steps = static_cast<int>(std::lround((b - a) / 0.1));
                double worst = 0.0;
                for (int i = 1; i <= steps; ++i) {
                    const double T = a + (b - a) * i / steps;
                    worst = std::max(worst, std::fabs(enthalpy(T) - base - (exact(T) - exact(a))) / whole);
                }
                EXPECT_LT(worst, 1e-5);
            }
    }
    // A cyclic table (out-of-range mode 3) on a domain beyond it, where its points repeat every
    // 100 K: its integral is that of the repeated broken line (1.7e-5 of the rise off where a
    // repeated point fell between grid points).
    {
        const std::vector<Point> rows = {{0, 800}, {33, 1000}, {100, 800}};
        auto period = [](double T) {
            const double u = T - 100.0 * std::floor(T / 100.0);
            return u <= 33.0 ? 800.0 * u + 100.0 / 33.0 * u * u
                             : 800.0 * 33.0 + 100.0 * 33.0 + 1000.0 * (u - 33.0) - 100.0 / 67.0 * (u - 33.0) * (u - 33.0);
        };
        auto exact = [&](double T) { return 100.0 * std::floor(T / 100.0) * 900.0 + period(T); };
        SubmodelHarness h;
        std::string d = "2000", s = TableFile(dir, "lcyclic", rows), k = "1";
        int spline = 1, linearMode = 3, cubicBoundary = 1, cubicMode = 1, result = -2, cyclic = 98;
        double start[3] = {}, end[3] = {}, tmin = -50, tmax = 150;
        ASSERT_TRUE(h.run([&] {
            result = RegisterThSolidProps_(d.data(), s.data(), k.data(), &spline, &linearMode, &cubicBoundary,
                                           &cubicMode, start, end, &tmin, &tmax, &cyclic);
        }));
        ASSERT_EQ(result, 0) << h.errors();
        const double whole = exact(149.0) - exact(-49.0);
        for (double T = -49.0; T <= 149.0; T += 0.5)
            EXPECT_NEAR(Value(cyclic, TH_ENTHALPY, T) - Value(cyclic, TH_ENTHALPY, -49.0), exact(T) - exact(-49.0),
                        1e-5 * whole)
                << T;
    }
    // A peak written as an expression: 1050 + 20000 exp(-((T - 27) / 0.5)^2) on -40..120 degC.
    SubmodelHarness h;
    std::string d = "2000", s = "1050 + 20000*exp(-((T-27)/0.5)**2)", k = "1";
    int spline = 1, linearMode = 1, cubicBoundary = 1, cubicMode = 1, result = -2, peak = 99;
    double start[3] = {}, end[3] = {}, tmin = -40, tmax = 120;
    ASSERT_TRUE(h.run([&] {
        result = RegisterThSolidProps_(d.data(), s.data(), k.data(), &spline, &linearMode, &cubicBoundary, &cubicMode,
                                       start, end, &tmin, &tmax, &peak);
    }));
    ASSERT_EQ(result, 0) << h.errors();
    auto closed = [](double T) { return 1050.0 * T + 20000.0 * 0.25 * std::sqrt(M_PI) * std::erf((T - 27.0) / 0.5); };
    const double whole = closed(119.0) - closed(-39.0);
    for (double T = -39.0; T <= 119.0; T += 0.25)
        EXPECT_NEAR(Value(peak, TH_ENTHALPY, T) - Value(peak, TH_ENTHALPY, -39.0), closed(T) - closed(-39.0), 1e-5 * whole)
            << T;
}

TEST(ThermalLawTables, TableUnitsAreConvertedToSI)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    // Specific heat in kJ/kg/K against kelvin: read as J/kg/K against degC.
    const std::string cp =
        TableFile(dir, "cp_kj", {{273.15, 0.9}, {373.15, 1.0}}, "# table_unit = kJ/kg/K\n# axis1_unit = K\n");
    setenv("ZYR", (std::string(ZYR_TEST_DIR) + "/../../data").c_str(), 1);
    SubmodelHarness h;
    std::string d = "2700", s = cp, k = "200";
    int index = 4, spline = 1, mode = 1, boundary = 1, cubicMode = 1;
    double start[3] = {}, end[3] = {}, tmin = 0, tmax = 100;
    int result = -2;
    ASSERT_TRUE(h.run([&] {
        result = RegisterThSolidProps_(d.data(), s.data(), k.data(), &spline, &mode, &boundary, &cubicMode, start, end,
                                       &tmin, &tmax, &index);
    }));
    ASSERT_EQ(result, 0) << h.errors();
    EXPECT_NEAR(Value(index, TH_SPECIFIC_HEAT, 50.0), 950.0, 1e-9);
}

TEST(ThermalLawTables, FileDefinitionsTakeTheCommonRange)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::string rho = TableFile(dir, "frho", {{-20, 7900}, {300, 7800}});
    const std::string cp = TableFile(dir, "fcp", {{0, 450}, {100, 480}, {400, 560}});
    const std::string k = TableFile(dir, "fk", {{-60, 50}, {200, 40}, {250, 38}});
    SubmodelHarness h;
    int result = -2;
    ASSERT_TRUE(h.run(
        [&] { result = RegisterThSolidFileProps_(0, 1, 0, 1, 1, 0.0, 0.0, rho.c_str(), cp.c_str(), k.c_str(), 9); }));
    ASSERT_EQ(result, 0) << h.errors();
    int nine = 9;
    const ThSolidProp* m = thGetSolidProp(&nine);
    EXPECT_EQ(m->solid.tmin, 0.0);
    EXPECT_EQ(m->solid.tmax, 250.0);
    EXPECT_DOUBLE_EQ(Value(9, TH_CONDUCTIVITY, 100.0), 50.0 - 10.0 * 160.0 / 260.0);
    // Trapezoids of the linear specific heat from 0 degC: 450 x 100 + 30 x 100 / 2 at a table
    // point, then 480 x 50 + 80 / 6 x 50 / 2 between the points of the enthalpy spline.
    EXPECT_NEAR(Value(9, TH_ENTHALPY, 100.0), 46500.0, 1e-6);
    EXPECT_NEAR((Value(9, TH_ENTHALPY, 150.0) - Value(9, TH_ENTHALPY, 100.0)) / (24000.0 + 80.0 / 6.0 * 25.0), 1.0,
                1e-4);
}

TEST(ThermalLawTables, DefinitionErrors)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::string rho = TableFile(dir, "erho", {{0, 1000}, {50, 990}});
    const std::string cp = TableFile(dir, "ecp", {{60, 4000}, {90, 4100}});
    const std::string missing = dir.file("th_missing.data");
    // An enthalpy near the largest double, whose pieces overflow: it answered inf at 50 degC.
    const std::string huge = TableFile(dir, "ehuge", {{0, 1e306}, {100, 1.5e306}});
    SubmodelHarness h;
    struct Case {
        const char* name;
        int splineType;
        std::string cpText;
        double tmin, tmax;
        std::string message;
    };
    const Case cases[] = {
        {"spline type", 3, "4000", 0, 50, "\nWrong type of spline (3).\n"},
        {"unreadable file", 1, missing, 0, 50,
         "\nImpossible to open file '" + missing + "'.\n\nInvalid file \"" + missing +
             "\" for solid specific heat of thermal material with solid type index 22\n"},
        {"domain", 1, "4000", 50, 50,
         "\nMinimal temperature should be lower than maximal temperature for solid validity domain.\n"},
        {"overflowing enthalpy", 1, huge, 0, 50,
         "\n\nThe pieces of a spline of given slopes overflow (values or slopes too large).\n\nCannot create solid "
         "properties for specific enthalpy of thermal material with solid type index 24\n"},
    };
    int index = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        h.clearMessages();
        std::string d = rho, s = c.cpText, k = "0.6";
        int spline = c.splineType, mode = 1, boundary = 1, cubicMode = 1;
        double start[3] = {}, end[3] = {}, tmin = c.tmin, tmax = c.tmax;
        int result = 0;
        ASSERT_TRUE(h.run([&] {
            result = RegisterThSolidProps_(d.data(), s.data(), k.data(), &spline, &mode, &boundary, &cubicMode, start,
                                           end, &tmin, &tmax, &index);
        }));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(h.errors(), c.message);
    }

    // Three files: the spline choice, an unreadable file, tables without a common range.
    const struct {
        int choice;
        std::string cpFile;
        std::string message;
    } files[] = {
        {2, rho, "\n Choice of linear and cubic splines must be either 0 or 1."},
        {0, missing,
         "\nImpossible to open file '" + missing + "'.\n\nThe specific heat data file '" + missing +
             "' is not correctly defined.\n"},
        {1, cp,
         "\nMinimal temperature should be lower than maximal temperature for solid validity domain.\n\nCheck your "
         "data files.\n"},
    };
    for (const auto& f : files) {
        ++index;
        h.clearMessages();
        int result = 0;
        ASSERT_TRUE(h.run([&] {
            result = RegisterThSolidFileProps_(f.choice, 1, 0, 1, 1, 0.0, 0.0, rho.c_str(), f.cpFile.c_str(),
                                               rho.c_str(), index);
        }));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(h.errors(), f.message);
    }

    // Files not named at all (null pointers): refused with the same message as an empty name.
    for (int which = 0; which < 3; ++which) {
        ++index;
        h.clearMessages();
        const char* names[3] = {rho.c_str(), rho.c_str(), rho.c_str()};
        names[which] = nullptr;
        int result = 0;
        ASSERT_TRUE(h.run(
            [&] { result = RegisterThSolidFileProps_(0, 1, 0, 1, 1, 0.0, 0.0, names[0], names[1], names[2], index); }));
        EXPECT_EQ(result, -1);
        static const char* const properties[3] = {"density", "specific heat", "thermal conductivity"};
        EXPECT_NE(h.errors().find(std::string("\nThe ") + properties[which] + " data file '' is not correctly defined.\n"),
                  std::string::npos)
            << h.errors();
    }

    // The domain is [largest first abscissa, smallest last abscissa]: tables written from 100 degC
    // down to 0 degC give [100, 0], and tables that meet at one point give [50, 50]; both refused.
    const std::string domainMessage =
        "\nMinimal temperature should be lower than maximal temperature for solid validity domain.\n\nCheck your "
        "data files.\n";
    const struct {
        const char* name;
        std::vector<Point> rho, cp, k;
    } domains[] = {
        {"downwards", {{100, 990}, {50, 995}, {0, 1000}}, {{100, 4200}, {0, 4100}}, {{100, 0.6}, {0, 0.5}}},
        {"one point", {{0, 1000}, {50, 990}}, {{50, 4000}, {90, 4100}}, {{0, 0.5}, {50, 0.6}}},
    };
    for (const auto& d : domains) {
        ++index;
        const std::string name = std::to_string(index);
        const std::string r = TableFile(dir, "drho" + name, d.rho), c = TableFile(dir, "dcp" + name, d.cp),
                          k = TableFile(dir, "dk" + name, d.k);
        for (int choice : {0, 1}) {
            h.clearMessages();
            int result = 0, slot = index + 10 * choice;
            ASSERT_TRUE(h.run([&] {
                result = RegisterThSolidFileProps_(choice, 1, 0, 1, 1, 0.0, 0.0, r.c_str(), c.c_str(), k.c_str(), slot);
            }));
            EXPECT_EQ(result, -1) << d.name << " " << choice;
            EXPECT_EQ(h.errors(), domainMessage) << d.name << " " << choice;
        }
    }
}

// THSD00 with one text per property: the definition reaches the library with its spline options
// and boundary values, and a refused text stops the run.
TEST(ThermalLawTables, SolidDefinitionByTexts)
{
    zyr::test::TempDir dir("th_tables");
    ASSERT_TRUE(dir.ok());
    const std::string cp = TableFile(dir, "sdcp", {{0, 380}, {50, 390}, {100, 400}, {200, 410}});
    SubmodelHarness h;
    Slices s(11, 7, 5);
    s.realPar = {-20, 180, 0, 0, 0, 0, 0, 0.25, 0.05, 0, 0};
    s.intPar = {3, 1, 3, 2, 1, 2, 1};  // cubic splines, given end slopes, linear extrapolation
    s.texts = {"", "8900", cp, "400 - 0.05*T", ""};
    ASSERT_TRUE(h.init([&] { thsd00in_(&h.instance, s.rp(), s.ip(), s.tp(), s.rs(), s.is()); }));
    EXPECT_EQ(h.errors(), "");
    double T = 100.0;
    int index = 3;
    EXPECT_NEAR(scpti_(&T, &index), 400.0, 1e-9);
    EXPECT_NEAR(slamti_(&T, &index), 395.0, 1e-12);
    EXPECT_EQ(srhoti_(&T, &index), 8900.0);
    // The given end slopes hold beyond the table (linear extrapolation with them).
    T = -10.0;
    EXPECT_NEAR(scpti_(&T, &index), 380.0 - 0.25 * 10.0, 1e-9);
    T = 220.0;
    EXPECT_NEAR(scpti_(&T, &index), 410.0 + 0.05 * 20.0, 1e-9);

    s.intPar[0] = 4;
    s.texts[2] = dir.file("th_nothing.data");
    h.clearMessages();
    EXPECT_FALSE(h.init([&] { thsd00in_(&h.instance, s.rp(), s.ip(), s.tp(), s.rs(), s.is()); }));
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_EQ(h.errors(), "\nImpossible to open file '" + s.texts[2] + "'.\n\nInvalid file \"" + s.texts[2] +
                              "\" for solid specific heat of thermal material with solid type index 4\n" +
                              FatalLines("THSD00", 1));
}

}  // namespace
