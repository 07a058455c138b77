/*
 * Checks the water fluid's properties against reference rows read from a CSV file at test time.
 * ReadIapws turns each data line into one row. The test then defines water and walks the rows.
 * Rows at higher pressure check only density. All other rows check density, cp, enthalpy and
 * entropy differences from 20 degC, viscosity and conductivity, each against its own relative
 * limit. The largest deviation of each quantity is printed and recorded.
 */
#include "properties/liquids/liquid_water.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

struct IapwsRow {
    double p, T, rho, cp, dh, ds, mu, lambda;
};

// Blank lines and lines starting with '#' are skipped. Commas become spaces so that stream
// extraction reads the eight columns in order. A missing file yields an empty vector, which the
// row-count assertion in the test rejects.
std::vector<IapwsRow> ReadIapws()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/liquids/reference/water_iapws.csv");
    std::vector<IapwsRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream s(line);
        IapwsRow r;
        s >> r.p >> r.T >> r.rho >> r.cp >> r.dh >> r.ds >> r.mu >> r.lambda;
        rows.push_back(r);
    }
    return rows;
}

using LiquidWaterTest = LiquidTest;

// Fluid 203 against IAPWS-95 with the IAPWS viscosity (2008) and conductivity (2011) releases.
TEST_F(LiquidWaterTest, StaysCloseToIapws)
{
    DefineWater();
    const std::vector<IapwsRow> rows = ReadIapws();
    ASSERT_GT(rows.size(), 90u);
    struct Quantity {
        const char* name;
        double limit;  // relative
        // The largest relative error seen over all rows, reported after the loop.
        double worst = 0.0;
    };
    Quantity rho{"density at 1 atm", 1e-3}, cp{"cp", 4e-3}, dh{"h - h(20 degC)", 2.5e-3}, ds{"s - s(20 degC)", 2.5e-3},
        mu{"viscosity", 5e-2}, lambda{"conductivity", 1.5e-2}, rhoHigh{"density up to 50 MPa", 2.5e-3};
    auto check = [](Quantity& q, double value, double reference, const IapwsRow& r) {
        // Relative error, e.g. 1001 against 1000 gives 1e-3, exactly the 1 atm density limit.
        const double e = std::fabs(value / reference - 1.0);
        q.worst = std::max(q.worst, e);
        EXPECT_LE(e, q.limit) << q.name << " at p = " << r.p << " Pa, T = " << r.T << " degC: " << value << " vs "
                              << reference;
    };
    int water = THH_LIQUID_WATER_INDEX;
    for (const IapwsRow& r : rows) {
        double p = r.p, T = r.T;
        // Rows above 2e5 Pa check only the density, against the looser 2.5e-3 limit, and then skip
        // the rest.
        if (r.p > 2e5) {
            check(rhoHigh, tfrhopti_(&p, &T, &water), r.rho, r);
            continue;
        }
        double T20 = 20.0;
        check(rho, tfrhopti_(&p, &T, &water), r.rho, r);
        check(cp, tfcppti_(&p, &T, &water), r.cp, r);
        // Enthalpy and entropy are compared as differences from 20 degC at the same pressure, so
        // any constant offset between the two reference states cancels.
        check(dh, tfhpti_(&p, &T, &water) - tfhpti_(&p, &T20, &water), r.dh, r);
        check(ds, tfentropypti_(&p, &T, &water) - tfentropypti_(&p, &T20, &water), r.ds, r);
        check(mu, tfmupti_(&p, &T, &water), r.mu, r);
        check(lambda, tflambdapti_(&p, &T, &water), r.lambda, r);
    }
    for (const Quantity* q : {&rho, &cp, &dh, &ds, &mu, &lambda, &rhoHigh}) {
        std::printf("fluid 203 vs IAPWS, %s: largest deviation %.3f %%\n", q->name, 100.0 * q->worst);
        // Stores the percentage as a property of the test in the test report.
        RecordProperty(q->name, std::to_string(100.0 * q->worst));
    }
}

}  // namespace
}  // namespace zyr::test
