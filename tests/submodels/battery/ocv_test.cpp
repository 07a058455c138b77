#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "numerics/interpolation/nd_spline.h"
#include "numerics/strfun/string_functions.h"
#include "submodels/battery/storage/storage_library.h"
#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::SubmodelHarness;

constexpr const char* kType = "ESSBATCA01";

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// OCV of soc and Temp, linear in each temperature interval of 10, 20, 40 degC:
// dU/dT = 1e-4 + 1e-6 soc on [10, 20] and -2e-4 + 2e-6 soc on [20, 40].
double Slope(double soc, double temp) { return temp < 20.0 ? 1e-4 + 1e-6 * soc : -2e-4 + 2e-6 * soc; }
double Ocv(double soc, double temp)
{
    const double at10 = 3.0 + 0.01 * soc;
    if (temp <= 20.0) return at10 + (temp - 10.0) * Slope(soc, 15.0);
    return at10 + 10.0 * Slope(soc, 15.0) + (temp - 20.0) * Slope(soc, 30.0);
}

// Writes a 2-D table of the OCV in dir; tokens in the order given, the temperatures listed.
std::string WriteOcvTable(const zyr::test::TempDir& dir, const std::string& name, bool temperatureFirst,
                          const std::vector<double>& temps, const std::vector<double>& socs = {0.0, 50.0, 100.0},
                          double (*ocvOf)(double, double) = Ocv)
{
    const std::string path = dir.file(name);
    std::ofstream out(path);
    out << "# Table format: 2D\n# table_unit = V\n";
    const std::vector<double>& first = temperatureFirst ? temps : socs;
    const std::vector<double>& second = temperatureFirst ? socs : temps;
    out << "# axis1_unit = " << (temperatureFirst ? "degC" : "%") << "\n";
    out << "# axis2_unit = " << (temperatureFirst ? "%" : "degC") << "\n";
    out << "# axis1_token = " << (temperatureFirst ? "Temp" : "soc") << "\n";
    out << "# axis2_token = " << (temperatureFirst ? "soc" : "Temp") << "\n";
    out << first.size() << " " << second.size() << "\n";
    out.precision(17);
    for (double v : first) out << v << " ";
    out << "\n";
    for (double v : second) out << v << " ";
    out << "\n";
    for (double b : second) {
        for (double a : first) out << (temperatureFirst ? ocvOf(b, a) : ocvOf(a, b)) << " ";
        out << "\n";
    }
    return path;
}

// The handles of one cell's OCV objects, with the options of one call.
struct OcvCell {
    int hysteresis = 1, entropic = 1, transition = 1, interpolation = 1, linearMode = 1, socMode = 1;
    int handles[7] = {-9, -9, -9, -9, -9, -9, -9};
    int branch = 0;
    double minimum = 1.0, width = 10.0, referenceTemperature = 25.0, capacity = 50.0, faradeff = 1.0;
    double dxdt = 0, ocv = 0, ocvc = 0, ocvd = 0, dUdT = 0, ocveq = 0;

    int init(std::string ocv1, std::string charge1, std::string discharge1, std::string entropicText,
             std::string ocv2 = "0", std::string charge2 = "0", std::string discharge2 = "0")
    {
        int* h = handles;
        return ESSInitOCV_(hysteresis, entropic, ocv1.data(), charge1.data(), discharge1.data(), entropicText.data(),
                           ocv2.data(), charge2.data(), discharge2.data(), interpolation, linearMode, socMode, 1, 1, &h[0], &h[1],
                           &h[2], &h[3], &h[4], &h[5], &h[6]);
    }
    int eval(double soc, double temp, double current, double x)
    {
        int* h = handles;
        return ESSOCV_(hysteresis, entropic, transition, &minimum, &width, &referenceTemperature, &soc, &temp, &current,
                       &x, &capacity, &faradeff, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &branch, &dxdt, &ocv,
                       &ocvc, &ocvd, &dUdT, &ocveq);
    }
};

TEST(StorageOcv, DerivativeSplineOfALinearTableFollowsTheExactTemperatureSlope)
{
    SubmodelHarness h;
    zyr::test::TempDir dir("ocv");
    ASSERT_TRUE(dir.ok());
    const std::string path = WriteOcvTable(dir, "ocv_soc_temp.tab", false, {10.0, 20.0, 40.0});
    OcvCell cell;
    cell.entropic = 3;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "0", "0", "0", path), 1); }));
    ASSERT_GE(cell.handles[4], 0);
    EXPECT_EQ(cell.handles[5], -1);
    EXPECT_EQ(cell.handles[6], -1);
    // The spline's temperature axis is 9.9, 10.1, 19.9, 20.2, 39.8, 40.2: the exact slope holds
    // from 10.1 to 19.9 and from 20.2 to 39.8 and blends linearly between 19.9 and 20.2.
    struct Case {
        double soc, temp, expected;
    } cases[] = {
        {25.0, 15.0, Slope(25.0, 15.0)},
        {25.0, 10.1, Slope(25.0, 15.0)},
        {75.0, 19.9, Slope(75.0, 15.0)},
        {75.0, 20.2, Slope(75.0, 30.0)},
        {60.0, 30.0, Slope(60.0, 30.0)},
        {60.0, 20.05, 0.5 * (Slope(60.0, 15.0) + Slope(60.0, 30.0))},
        {60.0, 19.95, Slope(60.0, 15.0) + (0.05 / 0.3) * (Slope(60.0, 30.0) - Slope(60.0, 15.0))},
        {0.0, 39.8, Slope(0.0, 30.0)},
    };
    for (const Case& c : cases) {
        double point[2] = {c.soc, c.temp}, value = 0;
        ASSERT_EQ(spleval(&cell.handles[4], point, &value), 1);
        EXPECT_NEAR(value, c.expected, 1e-12) << c.soc << " " << c.temp;
    }
    // The cell evaluation: OCV from the table, dU/dT from the spline, no entropic shift.
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(25.0, 30.0, -3.0, 0.0), 1); });
    EXPECT_NEAR(cell.ocv, Ocv(25.0, 30.0), 1e-12);
    EXPECT_NEAR(cell.ocveq, cell.ocv, 0.0);
    EXPECT_NEAR(cell.dUdT, Slope(25.0, 30.0), 1e-12);
}

// Two OCV tables whose temperature slopes differ along soc and change at every temperature knot:
// A over soc 10/50/90 and 10/20/40 degC, B over soc 20/60 and 0/25/45 degC (node values only).
double OcvA(double soc, double temp)
{
    const double low = 1e-3 + 1e-3 * (soc - 10.0) / 40.0;
    const double high = soc < 30.0 ? -1e-3 : (soc < 70.0 ? 0.0 : 5e-4);
    const double at10 = 3.2 + 0.01 * soc;
    return temp <= 20.0 ? at10 + (temp - 10.0) * low : at10 + 10.0 * low + (temp - 20.0) * high;
}
double OcvB(double soc, double temp)
{
    const double low = soc < 40.0 ? -2e-3 : 1e-3;
    const double high = soc < 40.0 ? 4e-4 : -3e-4;
    const double at0 = 3.0 + 0.008 * soc;
    return temp <= 25.0 ? at0 + temp * low : at0 + 25.0 * low + (temp - 25.0) * high;
}

// dU/dT of the linear route is the temperature derivative of the OCV the same call evaluates,
// also where the OCV holds or extrapolates past its soc and temperature axes, for one curve and
// for the mean of the charge and discharge curves.
TEST(StorageOcv, LinearDerivativeFollowsTheOcvOutOfRangeModesOfEitherAxis)
{
    SubmodelHarness h;
    zyr::test::TempDir dir("ocv");
    ASSERT_TRUE(dir.ok());
    const std::string a = WriteOcvTable(dir, "a.tab", false, {10.0, 20.0, 40.0}, {10.0, 50.0, 90.0}, OcvA);
    const std::string b = WriteOcvTable(dir, "b.tab", false, {0.0, 25.0, 45.0}, {20.0, 60.0}, OcvB);
    const double socs[] = {-300.0, -40.0, 0.0, 5.0, 10.0, 30.0, 70.0, 95.0, 100.0, 130.0, 1e3};
    const double temps[] = {-60.0, -20.0, 5.0, 15.0, 30.0, 50.0, 80.0, 500.0};
    for (int hysteresis = 1; hysteresis <= 2; ++hysteresis)
        for (int socMode = 1; socMode <= 2; ++socMode)
            for (int linearMode = 1; linearMode <= 2; ++linearMode) {
                OcvCell cell;
                cell.entropic = 3;
                cell.hysteresis = hysteresis;
                cell.transition = 2;
                cell.socMode = socMode;
                cell.linearMode = linearMode;
                ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "0", "0", "0", a, a, b), 1); }));
                for (double soc : socs)
                    for (double temp : temps) {
                        const double step = 0.01;
                        double up = 0.0, down = 0.0, dUdT = 0.0;
                        h.eval(0, kType, [&](int*) {
                            ASSERT_EQ(cell.eval(soc, temp + step, 0.0, 0.5), 1);
                            up = cell.ocv;
                            ASSERT_EQ(cell.eval(soc, temp - step, 0.0, 0.5), 1);
                            down = cell.ocv;
                            ASSERT_EQ(cell.eval(soc, temp, 0.0, 0.5), 1);
                            dUdT = cell.dUdT;
                        });
                        EXPECT_NEAR(dUdT, (up - down) / (2.0 * step), 1e-10)
                            << "hysteresis " << hysteresis << " soc mode " << socMode << " mode " << linearMode
                            << " soc " << soc << " T " << temp;
                    }
            }
    // The held soc axis of table A: past 90 % the slopes of 90 %, below 10 % those of 10 %, out to
    // a soc at infinity.
    OcvCell held;
    held.entropic = 3;
    held.socMode = 2;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(held.init("0", "0", "0", "0", a), 1); }));
    const double expected[][3] = {{95.0, 15.0, 3e-3},      {95.0, 30.0, 5e-4},       {5.0, 30.0, -1e-3},
                                  {HUGE_VAL, 15.0, 3e-3}, {-HUGE_VAL, 30.0, -1e-3}, {HUGE_VAL, 80.0, 5e-4}};
    for (const auto& e : expected) {
        h.eval(0, kType, [&](int*) { ASSERT_EQ(held.eval(e[0], e[1], 0.0, 0.0), 1); });
        EXPECT_NEAR(held.dUdT, e[2], 1e-15) << e[0] << " " << e[1];
    }
    // A table of one soc has no soc axis: the slopes of its temperatures at every soc.
    const std::string one = WriteOcvTable(dir, "one.tab", false, {10.0, 20.0, 40.0}, {50.0}, OcvA);
    for (int socMode = 1; socMode <= 2; ++socMode) {
        OcvCell cell;
        cell.entropic = 3;
        cell.socMode = socMode;
        ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "0", "0", "0", one), 1); }));
        for (double soc : {-50.0, 50.0, 120.0}) {
            h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(soc, 15.0, 0.0, 0.0), 1); });
            EXPECT_NEAR(cell.dUdT, 2e-3, 1e-15) << soc;
            h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(soc, 30.0, 0.0, 0.0), 1); });
            EXPECT_NEAR(cell.dUdT, 0.0, 1e-15) << soc;
        }
    }
}

TEST(StorageOcv, CubicInterpolationTakesTheDerivativeFromTheCurvesAndHysteresisAveragesThem)
{
    SubmodelHarness h;
    OcvCell cell;
    cell.entropic = 3;
    cell.hysteresis = 2;
    cell.interpolation = 2;
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(cell.init("0", "0", "0", "0", "0", "3.5 + 0.01*soc + 0.001*Temp", "3.4 + 0.01*soc + 0.003*Temp"), 1);
    }));
    EXPECT_EQ(cell.handles[5], -1);  // no derivative spline with cubic interpolation
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(40.0, 30.0, 0.0, 0.25), 1); });
    EXPECT_NEAR(cell.dUdT, 0.002, 1e-12);
    EXPECT_NEAR(cell.ocvc, 3.5 + 0.4 + 0.03, 1e-12);
    EXPECT_NEAR(cell.ocvd, 3.4 + 0.4 + 0.09, 1e-12);
    EXPECT_NEAR(cell.ocv, cell.ocvd + 0.25 * (cell.ocvc - cell.ocvd), 1e-12);
    EXPECT_NEAR(cell.ocveq, 0.5 * (cell.ocvc + cell.ocvd), 1e-12);
}

// With cubic interpolation dU/dT comes from the OCV table itself. A table that lists Temp before
// soc gives the same derivative as one that lists soc first: the cell's temperature variable
// names the table's Temp axis, wherever it stands.
TEST(StorageOcv, CubicTableDerivativeFollowsTheTemperatureAxisInEitherOrder)
{
    SubmodelHarness h;
    zyr::test::TempDir dir("ocv");
    ASSERT_TRUE(dir.ok());
    const std::vector<double> temps = {0.0, 10.0, 20.0, 30.0, 40.0, 50.0};
    double dUdT[2] = {0.0, 0.0}, ocv[2] = {0.0, 0.0};
    for (int temperatureFirst = 0; temperatureFirst < 2; ++temperatureFirst) {
        const std::string path = WriteOcvTable(dir, temperatureFirst ? "t_first.tab" : "soc_first.tab",
                                               temperatureFirst == 1, temps);
        OcvCell cell;
        cell.entropic = 3;
        cell.interpolation = 2;
        ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "0", "0", "0", path), 1); })) << temperatureFirst;
        h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(25.0, 30.0, -3.0, 0.0), 1); });
        dUdT[temperatureFirst] = cell.dUdT;
        ocv[temperatureFirst] = cell.ocv;
    }
    EXPECT_NEAR(ocv[1], ocv[0], 1e-12);
    EXPECT_NEAR(dUdT[1], dUdT[0], 1e-12);
    // the spline's slope at 30 degC lies between the table's slopes on either side of 20 degC
    EXPECT_NEAR(dUdT[0], Slope(25.0, 30.0), 1e-4);
    EXPECT_NEAR(dUdT[1], Slope(25.0, 30.0), 1e-4);
}

TEST(StorageOcv, EntropicCoefficientShiftsTheCurveAwayFromTheReferenceTemperature)
{
    SubmodelHarness h;
    OcvCell cell;
    cell.entropic = 2;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("3.2 + 0.008*soc", "0", "0", "-2e-4 + 1e-6*soc"), 1); }));
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(50.0, 25.0, 1.0, 0.0), 1); });
    EXPECT_NEAR(cell.ocv, 3.6, 1e-12);  // at the reference temperature: the table value
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(50.0, 45.0, 1.0, 0.0), 1); });
    EXPECT_NEAR(cell.dUdT, -1.5e-4, 1e-15);
    EXPECT_NEAR(cell.ocv, 3.6 + 20.0 * -1.5e-4, 1e-12);
    EXPECT_NEAR(cell.ocveq, cell.ocv, 0.0);
}

TEST(StorageOcv, DerivativeTablesThatCannotServeAreRefused)
{
    struct Case {
        const char* name;
        bool temperatureFirst;
        std::vector<double> temps;
        bool file;
        std::vector<std::string> messages;
    } cases[] = {
        {"axes stored as Temp first",
         true,
         {10.0, 20.0, 40.0},
         true,
         {"\n\"dUdT calculated from OCV data\" mode is not compatible with axis reordering mechanism.\n",
          "\nPlease set the Open Circuit Voltage table as a function of soc and temperature in this order (X1:soc, "
          "X2:Temp).\n",
          "\nNote that the Table Editor can be used to interchanges axes.\n"}},
        {"one temperature", false, {25.0}, true, {"must hold at least two temperatures"}},
        {"an expression",
         false,
         {},
         false,
         {"only 2D table format is accepted for Open Circuit Voltage.\n",
          "\nIf your data only depends on soc, please set entropic coefficient modeling to \"no\".\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubmodelHarness h;
        zyr::test::TempDir dir("ocv");
        ASSERT_TRUE(dir.ok());
        const std::string text =
            c.file ? WriteOcvTable(dir, "refused.tab", c.temperatureFirst, c.temps) : "3 + 0.01*soc + 1e-4*Temp";
        OcvCell cell;
        cell.entropic = 3;
        int result = -1;
        h.run([&] { result = cell.init("0", "0", "0", "0", text); });
        EXPECT_EQ(result, 0);
        const std::string errors = h.errors();
        for (const std::string& m : c.messages) EXPECT_NE(errors.find(m), std::string::npos) << errors;
        EXPECT_TRUE(EndsWith(
            errors,
            "\nError in strinitu initialization of derivative of open circuit voltage filename or expression.\n"))
            << errors;
    }
}

// Hysteresis while charging at constant current: dx/dt = K (1 - x), so x = 1 - (1 - x0) e^(-K t)
// and one hysteresis width of charge moves x from 0 to 1 - e^-3.
TEST(StorageOcv, ChargingHysteresisStateFollowsTheExponentialApproach)
{
    SubmodelHarness h;
    OcvCell cell;
    cell.hysteresis = 2;
    cell.capacity = 50.0;
    cell.width = 10.0;
    cell.faradeff = 0.98;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "3.7 + 0*soc", "3.6 + 0*soc", "0"), 1); }));
    const double current = 25.0;
    const double K = 100.0 * current * cell.faradeff * 3.0 / (cell.capacity * 3600.0 * cell.width);
    const double oneWidth = 3.0 / K;  // seconds to charge one width (with the efficiency)
    double x = 0.0, dx = 0.0;
    ASSERT_TRUE(h.integrate(
        {&x}, {&dx},
        [&](int flag) {
            return h.evaluate(flag, [&] {
                h.call(kType, [&](int*) {
                    ASSERT_EQ(cell.eval(50.0, 25.0, current, x), 1);
                    dx = cell.dxdt;
                });
            });
        },
        oneWidth, oneWidth / 200.0));
    EXPECT_NEAR(x, 1.0 - std::exp(-3.0), 1e-8);
    EXPECT_EQ(cell.branch, 1);
    // Discharging moves x towards 0 at the rate K x; the smooth transition at zero current is still.
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(50.0, 25.0, -current, 0.5), 1); });
    EXPECT_NEAR(cell.dxdt, -K * 0.5, 1e-15);
    EXPECT_NEAR(cell.ocv, 3.65, 1e-12);
    cell.transition = 2;
    h.eval(0, kType, [&](int*) { ASSERT_EQ(cell.eval(50.0, 25.0, 0.0, 0.5), 1); });
    EXPECT_EQ(cell.dxdt, 0.0);
}

TEST(StorageOcv, SharpTransitionReportsABranchChangeWhileLocked)
{
    SubmodelHarness h;
    OcvCell cell;
    cell.hysteresis = 2;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "3.7 + 0*soc", "3.6 + 0*soc", "0"), 1); }));
    h.eval(0, kType, [&](int*) { cell.eval(50.0, 25.0, 2.0, 0.5); });
    EXPECT_EQ(cell.branch, 1);
    EXPECT_EQ(h.eval(2, kType, [&](int*) { ASSERT_EQ(cell.eval(50.0, 25.0, -2.0, 0.2), 1); }), 3);
    EXPECT_EQ(cell.branch, 1);
    const double K = 100.0 * -2.0 * 3.0 / (cell.capacity * 3600.0 * cell.width);
    EXPECT_NEAR(cell.dxdt, 0.8 * K, 1e-18);  // still the charging law (1 - x) K
    h.eval(0, kType, [&](int*) { cell.eval(50.0, 25.0, -2.0, 0.2); });
    EXPECT_EQ(cell.branch, 0);
    EXPECT_NEAR(cell.dxdt, 0.2 * K, 1e-18);  // the discharging law K x
}

// A capacity that is not positive (all of it lost to aging) would divide the hysteresis rate.
TEST(StorageOcv, NonPositiveCapacityStopsAFreeEvaluationAndLeavesNoNaNWhenLocked)
{
    SubmodelHarness h;
    OcvCell cell;
    cell.hysteresis = 2;
    cell.capacity = 0.0;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(cell.init("0", "3.7 + 0*soc", "3.6 + 0*soc", "0"), 1); }));
    int result = -1;
    h.eval(0, kType, [&](int*) { result = cell.eval(50.0, 25.0, 2.0, 0.5); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EndsWith(h.errors(), "\nError: capacity must be strictly positive for the hysteresis rate.\n"));
    EXPECT_EQ(h.eval(2, kType, [&](int*) { result = cell.eval(50.0, 25.0, 2.0, 0.5); }), 3);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cell.dxdt, 0.0);
}

}  // namespace
