// A current system with captured messages for the gas-library tests, the two moist-air gases
// defined from the shipped data, and a helper that runs a call expected to stop the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/gases/gas_definitions.h"
#include "properties/gases/gas_registry.h"
#include "properties/gases/gas_types.h"
#include "properties/gases/standard_gases.h"
#include "core/registry.h"
#include "tests/properties/support/property_fixture.h"

namespace zyr::test {

class GasTest : public PropertyTest {
public:
    PN_Gas_Props* Props() const
    {
        return static_cast<PN_Gas_Props*>((*system_->registrySlots)[ZyrGetPropertyIndex("PN_Gas_Props")]);
    }
    static pn_gas* Gas(int number) { return GetGasRecord(&number); }

    // Dry air (201) and water vapour (202) as the moist-air library defines them.
    static void DefineMoistAirGases()
    {
        using namespace zyr::properties::gases;
        DefineTableGas(kDryAirEos, kDryAirCp, kDryAirViscosity, kDryAirConductivity,
                       "dry air for environmental moist air mixture",
                       sag_register_blank_gas_(kDryAirGas, "not applicable", 0, PN_GAS_TABLE));
        DefineTableGas(kWaterVapourEos, kWaterVapourCp, kWaterVapourViscosity, kWaterVapourConductivity,
                       "water vapour for environmental moist air mixture",
                       sag_register_blank_gas_(kWaterVapourGas, "not applicable", 0, PN_GAS_TABLE));
    }

    // The numeric rows of a reference file under tests/properties/gases/reference ('#' lines skipped).
    static std::vector<std::vector<double>> ReadReference(const std::string& name)
    {
        std::ifstream in(std::string(ZYR_TEST_DIR) + "/gases/reference/" + name);
        EXPECT_TRUE(in.good()) << name;
        std::vector<std::vector<double>> rows;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::vector<double> row;
            double x;
            while (s >> x) row.push_back(x);
            rows.push_back(row);
        }
        return rows;
    }
};

// Relative difference.
inline double Rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// A number in %.3g form, for the measured deviations a test records.
inline std::string Sci(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

}  // namespace zyr::test
