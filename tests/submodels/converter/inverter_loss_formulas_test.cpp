#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "submodels/submodels.h"
#include "tests/support/capture_sink.h"

namespace {

std::vector<std::vector<double>> ReadCsv(const std::string& name, std::vector<double>* header = nullptr)
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            // "# vt0 <v> rt <v> ...": the device parameters of the conduction reference
            if (header && line.find("vt0") != std::string::npos) {
                std::istringstream words(line.substr(1));
                std::string key;
                double v;
                while (words >> key >> v) header->push_back(v);
            }
            continue;
        }
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// Every method against the quadrature of the defining integrals (tools/derive_inverter_losses.py).
TEST(InverterLossFormulas, ConductionLossesAgainstQuadrature)
{
    std::vector<double> device;
    const auto rows = ReadCsv("inverter_conduction.csv", &device);
    ASSERT_EQ(device.size(), 5u);
    ASSERT_GT(rows.size(), 900u);
    int methodsSeen[7] = {};
    for (const auto& r : rows) {
        int method = static_cast<int>(r[0]);
        double m = r[1], pf = r[2], pt = -1.0, pd = -1.0;
        double vt0 = device[0], rt = device[1], vd0 = device[2], rd = device[3], current = device[4];
        ASSERT_EQ(escsconductionformulas_(&vt0, &rt, &vd0, &rd, &current, &pf, &m, &method, &pt, &pd), 1);
        EXPECT_NEAR(pt, r[3], 1e-9 * std::fabs(r[3])) << "method " << method << " m " << m << " pf " << pf;
        EXPECT_NEAR(pd, r[4], 1e-9 * std::fabs(r[4])) << "method " << method << " m " << m << " pf " << pf;
        ++methodsSeen[method];
    }
    for (int method = 1; method <= 6; ++method) EXPECT_GT(methodsSeen[method], 100) << method;
}

TEST(InverterLossFormulas, SwitchingFactorsAgainstQuadratureOfTheSwitchedCurrent)
{
    const auto rows = ReadCsv("inverter_switching.csv");
    ASSERT_EQ(rows.size(), 3u * 41u);
    double uref = 600.0, iref = 300.0, e = 0.012, f = 8000.0, udc = 400.0, irms = 120.0;
    const double base = 3.0 * e * f * (udc / uref) * ((2.0 * std::sqrt(2.0) / M_PI) * irms / iref);
    for (const auto& r : rows) {
        int method = static_cast<int>(r[0]);
        double pf = r[1], p = -1.0;
        ASSERT_EQ(escsswitchingformulas_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p), 1);
        EXPECT_NEAR(p / base, r[2], 1e-12) << "method " << method << " pf " << pf;
    }
    // continuous switching for methods 1 to 3
    for (int method = 1; method <= 3; ++method) {
        double pf = 0.3, p = -1.0;
        escsswitchingformulas_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p);
        EXPECT_NEAR(p, base, 1e-12 * base);
    }
    // method 4: half at power factor 1, sqrt(3)/2 at power factor 0
    int four = 4;
    double one = 1.0, zero = 0.0, p1 = 0, p0 = 0;
    escsswitchingformulas_(&uref, &iref, &e, &f, &one, &four, &udc, &irms, &p1);
    escsswitchingformulas_(&uref, &iref, &e, &f, &zero, &four, &udc, &irms, &p0);
    EXPECT_NEAR(p1 / base, 0.5, 1e-15);
    EXPECT_NEAR(p0 / base, std::sqrt(3.0) / 2.0, 1e-15);
}

// A power factor one rounding step past +-1 (as P/S can give) has the losses of +-1: the rows of
// the quadrature references at +-1, fed the next double outward.
TEST(InverterLossFormulas, PowerFactorJustPastOneHasTheLossesOfOne)
{
    std::vector<double> device;
    const auto conduction = ReadCsv("inverter_conduction.csv", &device);
    ASSERT_EQ(device.size(), 5u);
    int seen = 0;
    for (const auto& r : conduction) {
        if (std::fabs(r[2]) != 1.0) continue;
        int method = static_cast<int>(r[0]);
        double m = r[1], pf = std::nextafter(r[2], 2.0 * r[2]), pt = -1.0, pd = -1.0;
        double vt0 = device[0], rt = device[1], vd0 = device[2], rd = device[3], current = device[4];
        ASSERT_EQ(escsconductionformulas_(&vt0, &rt, &vd0, &rd, &current, &pf, &m, &method, &pt, &pd), 1);
        EXPECT_NEAR(pt, r[3], 1e-9 * std::fabs(r[3])) << "method " << method << " m " << m << " pf " << pf;
        EXPECT_NEAR(pd, r[4], 1e-9 * std::fabs(r[4])) << "method " << method << " m " << m << " pf " << pf;
        ++seen;
    }
    EXPECT_GE(seen, 6 * 2);

    double uref = 600.0, iref = 300.0, e = 0.012, f = 8000.0, udc = 400.0, irms = 120.0;
    const double base = 3.0 * e * f * (udc / uref) * ((2.0 * std::sqrt(2.0) / M_PI) * irms / iref);
    seen = 0;
    for (const auto& r : ReadCsv("inverter_switching.csv")) {
        if (std::fabs(r[1]) != 1.0) continue;
        int method = static_cast<int>(r[0]);
        double pf = std::nextafter(r[1], 2.0 * r[1]), p = -1.0;
        ASSERT_EQ(escsswitchingformulas_(&uref, &iref, &e, &f, &pf, &method, &udc, &irms, &p), 1);
        EXPECT_NEAR(p / base, r[2], 1e-12) << "method " << method << " pf " << pf;
        ++seen;
    }
    EXPECT_EQ(seen, 3 * 2);
}

TEST(InverterLossFormulas, SinusoidalWithoutModulationSharesTheLossesEqually)
{
    double v0 = 1.2, r = 0.01, current = 80.0, pf = 0.6, m = 0.0, pt = 0, pd = 0;
    int one = 1;
    escsconductionformulas_(&v0, &r, &v0, &r, &current, &pf, &m, &one, &pt, &pd);
    EXPECT_EQ(pt, pd);
    EXPECT_NEAR(pt, v0 * current / (2 * M_PI) + r * current * current / 8.0, 1e-12 * pt);
}

// At zero load the power factor is 0/0: every method gives 0 W (every term carries the current)
// instead of NaN losses; a power factor that is not a number under a current is refused.
TEST(InverterLossFormulas, ZeroLoadHasNoConductionLosses)
{
    for (int method = 1; method <= 6; ++method) {
        SCOPED_TRACE(method);
        double v0 = 1.2, r = 0.01, current = 0.0, pf = std::nan(""), m = 0.8, pt = -1.0, pd = -1.0;
        EXPECT_EQ(escsconductionformulas_(&v0, &r, &v0, &r, &current, &pf, &m, &method, &pt, &pd), 1);
        EXPECT_EQ(pt, 0.0);
        EXPECT_EQ(pd, 0.0);
        current = 10.0;
        pt = pd = -1.0;
        EXPECT_EQ(escsconductionformulas_(&v0, &r, &v0, &r, &current, &pf, &m, &method, &pt, &pd), 0);
        EXPECT_EQ(pt, -1.0);
        EXPECT_EQ(pd, -1.0);
    }
    zyr::test::ScopedCapture capture;
    double v0 = 1.2, r = 0.01, current = 10.0, pf = std::nan(""), m = 0.8, pt = -1.0, pd = -1.0;
    int method = 3;
    EXPECT_EQ(escsconductionlosses_(&v0, &r, &v0, &r, &current, &pf, &m, &method, &pt, &pd), 0);
    EXPECT_EQ(capture.all(stderr), "The power factor is not a number (peak current 10).\n");
}

TEST(InverterLossFormulas, UnknownMethodLeavesTheOutputs)
{
    for (int method : {0, 7}) {
        double v0 = 1.0, r = 0.01, current = 10.0, pf = 1.0, m = 0.5, pt = -7.0, pd = -8.0, p = -9.0;
        EXPECT_EQ(escsconductionformulas_(&v0, &r, &v0, &r, &current, &pf, &m, &method, &pt, &pd), 0);
        EXPECT_EQ(escsswitchingformulas_(&v0, &r, &v0, &r, &pf, &method, &v0, &current, &p), 0);
        EXPECT_EQ(pt, -7.0);
        EXPECT_EQ(pd, -8.0);
        EXPECT_EQ(p, -9.0);
    }
}

// Every method, every real input NaN, +inf or -inf in turn (the others ordinary): refused with
// the outputs untouched, except where the losses do not depend on that input, which are then
// those of an ordinary input: the power factor of switching methods 1 to 3 (continuous
// switching, 3 E f (U/U_ref) (2 sqrt(2)/pi I_rms / I_ref)) and any power factor without a current
// (0 W). A zero reference voltage or current has no finite switching losses either.
TEST(InverterLossFormulas, InputsWithoutFiniteLossesAreRefusedByEveryMethod)
{
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (int method = 1; method <= 6; ++method) {
        for (int input = 0; input < 7; ++input) {
            for (double b : bad) {
                SCOPED_TRACE("method " + std::to_string(method) + " input " + std::to_string(input) + " value " +
                             std::to_string(b));
                // conduction: vT0, rT, vD0, rD, peak current, power factor, modulation index
                double c[7] = {1.2, 0.01, 1.1, 0.012, 80.0, 0.6, 0.8};
                c[input] = b;
                double pt = -1.0, pd = -1.0;
                EXPECT_EQ(escsconductionformulas_(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &method, &pt, &pd), 0);
                EXPECT_EQ(pt, -1.0);
                EXPECT_EQ(pd, -1.0);
                // switching: U_ref, I_ref, E, f, power factor, U, I_rms
                double w[7] = {600.0, 300.0, 0.012, 8000.0, 0.6, 400.0, 120.0};
                w[input] = b;
                double p = -1.0;
                const int result = escsswitchingformulas_(&w[0], &w[1], &w[2], &w[3], &w[4], &method, &w[5], &w[6], &p);
                if (input == 4 && method <= 3) {
                    EXPECT_EQ(result, 1);
                    EXPECT_NEAR(p, 3.0 * 0.012 * 8000.0 * (400.0 / 600.0) * (2.0 * std::sqrt(2.0) / M_PI * 120.0 / 300.0),
                                1e-12 * p);
                } else {
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(p, -1.0);
                }
                if (input != 4) continue;
                // without a current the power factor does not matter: no losses
                double none = 0.0;
                pt = pd = p = -1.0;
                EXPECT_EQ(escsconductionformulas_(&c[0], &c[1], &c[2], &c[3], &none, &c[5], &c[6], &method, &pt, &pd), 1);
                EXPECT_EQ(pt, 0.0);
                EXPECT_EQ(pd, 0.0);
                EXPECT_EQ(escsswitchingformulas_(&w[0], &w[1], &w[2], &w[3], &w[4], &method, &w[5], &none, &p), 1);
                EXPECT_EQ(p, 0.0);
            }
        }
        for (int reference = 0; reference < 2; ++reference) {
            double w[7] = {600.0, 300.0, 0.012, 8000.0, 0.6, 400.0, 120.0};
            w[reference] = 0.0;
            double p = -1.0;
            EXPECT_EQ(escsswitchingformulas_(&w[0], &w[1], &w[2], &w[3], &w[4], &method, &w[5], &w[6], &p), 0);
            EXPECT_EQ(p, -1.0);
        }
    }
}

}  // namespace
