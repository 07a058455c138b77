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
#include "properties/gases/gas_laws.h"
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

    // A user-defined gas with the equation-of-state kind of its mixture partners (0, or a cubic kind
    // with a critical point at 300 K and 5 MPa) and flat cp and transport tables over 100 to 1000 K:
    // a mixture that holds it mixes simply.
    static pn_gas* DefineUserSpecies(int number, int kind = 0)
    {
        RegisterUserGas(number);
        pn_gas* user = Gas(number);
        double eos[8] = {0, 0.02897, 0, 0, 0, 100, 1000, 0};
        if (kind != 0) {
            eos[0] = kind;
            eos[2] = 300.0;
            eos[3] = 5e6;
            eos[4] = 0.1;
        }
        const double cp[] = {1, 100, 1000, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
        const double fit[] = {1, 100, 1000, 0, 0, 0, 0};
        SetGasEosParameters(eos, user);
        user->gas_type = PN_GAS_USER;
        SetCpTable(cp, 2, user);
        SetViscosityTable(fit, user);
        SetConductivityTable(fit, user);
        return user;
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

// 1 % of a two-species mixture condensed (x_g = 0.99): its second species, as the liquid `fluid`,
// blended into the gas phase of mixture m until detached (m->state = nullptr).
struct CondensedSecondSpecies {
    double x_l[2] = {0.0, 0.01};
    int condensed[2] = {0, 1};
    MIXTURE_STATE state{};

    void Attach(MIXTURE_DATA* m, int fluid)
    {
        state.last_T = -1.0;
        state.x_g = 0.99;
        state.x_l = x_l;
        state.condensed = condensed;
        state.fractions = m->mole_fractions;
        m->state = &state;
        m->liquid_phase = 1;
        m->condensing = 1;
        m->fluid[1] = fluid;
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
