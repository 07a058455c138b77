// The shipped units file against reference conversions made offline with GNU units
// (tools/make_units_reference.py writes reference/units_reference.csv).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "numerics/units/units.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

struct Reference {
    std::string base;
    double factor;
    double offset;
};

std::map<std::string, Reference> LoadReference()
{
    std::map<std::string, Reference> rows;
    std::ifstream in(ZYR_TEST_DIR "/reference/units_reference.csv");
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string unit, base, factor, offset;
        std::getline(s, unit, ',');
        std::getline(s, base, ',');
        std::getline(s, factor, ',');
        std::getline(s, offset, ',');
        rows[unit] = {base, std::stod(factor), std::stod(offset)};
    }
    return rows;
}

class ShippedUnits : public ::testing::Test {
protected:
    void SetUp() override { setenv("ZYR", ZYR_SOURCE_DIR "/data", 1); }
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

TEST_F(ShippedUnits, EveryUnitMatchesGnuUnits)
{
    const std::map<std::string, Reference> reference = LoadReference();
    ASSERT_GT(reference.size(), 50u);
    UnitsDatabase* db = GetUnitsDatabase();
    EXPECT_EQ(capture_.all(stderr), "");  // the file loads without a warning

    std::set<std::string> inFile;
    for (UnitDomain* d = db->domains; d; d = d->next) {
        ASSERT_NE(d->baseUnit, nullptr) << d->name;
        for (Unit* u = d->units; u; u = u->next) {
            inFile.insert(u->name);
            auto it = reference.find(u->name);
            ASSERT_NE(it, reference.end()) << u->name << " has no reference value";
            EXPECT_EQ(it->second.base, d->baseUnit->name) << u->name;
        }
    }
    EXPECT_EQ(inFile.size(), reference.size());

    for (const auto& [unit, ref] : reference) {
        SCOPED_TRACE(unit);
        double a = 0, b = 0;
        ASSERT_EQ(GetUnitConversion(unit.c_str(), ref.base.c_str(), &a, &b), 1) << capture_.all();
        EXPECT_NEAR(a, ref.factor, 1e-12 * std::fabs(ref.factor));
        EXPECT_NEAR(b, ref.offset, 1e-9);
        // and back
        ASSERT_EQ(GetUnitConversion(ref.base.c_str(), unit.c_str(), &a, &b), 1);
        EXPECT_NEAR(a * (ref.factor + ref.offset) + b, 1.0, 1e-12);
    }
}

TEST_F(ShippedUnits, HoldsEveryUnitTheRuntimeAsksFor)
{
    const char* required[] = {
        "V",    "mV",  "A",    "mA", "Ohm",   "mOhm", "F",      "W",        "kW",    "J",        "kJ",      "Wh",
        "Ah",   "s",   "min",  "h",  "%",     "degC", "K",      "degF",     "V/K",   "rad/s",    "Pa",      "kPa",
        "MPa",  "bar", "barA", "cP", "Pa.s",  "cSt",  "m**2/s", "W/m/degC", "W/m/K", "W/m**2/K", "kg/m**3", "J/kg/K",
        "J/kg", "m",   "mm",   "cm", "mm**2", "m**2", "m**3",   "L",        "kg",    "g",        "N",       "rev/min"};
    UnitsDatabase* db = GetUnitsDatabase();
    for (const char* name : required) EXPECT_NE(FindUnit(db, name), nullptr) << name;
}

// Units the file does not list, reached through their SI prefix: each converts to its unit by the
// prefix's SI factor (a prefix taken as another's would be off by powers of 1000).
TEST_F(ShippedUnits, PrefixedUnitsTheFileLacksConvertBySiFactors)
{
    const struct {
        const char* unit;
        const char* base;
        double factor;
    } cases[] = {
        {"Ts", "s", 1e12},  {"GN", "N", 1e9},   {"MN", "N", 1e6},    {"ks", "s", 1e3},  {"hs", "s", 1e2},
        {"dam", "m", 1e1},  {"dN", "N", 1e-1},  {"cN", "N", 1e-2},   {"mN", "N", 1e-3}, {"uN", "N", 1e-6},
        {"nm", "m", 1e-9},  {"ns", "s", 1e-9},  {"nF", "F", 1e-9},   {"pF", "F", 1e-12}, {"nN", "N", 1e-9},
        {"us", "s", 1e-6},  {"GOhm", "Ohm", 1e9}, {"nOhm", "Ohm", 1e-9},
    };
    UnitsDatabase* db = GetUnitsDatabase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(FindUnit(db, c.unit), nullptr) << "listed in the file: not a prefix case";
        ASSERT_NE(FindUnit(db, c.base), nullptr);
        double a = 0, b = 0;
        ASSERT_EQ(GetUnitConversion(c.unit, c.base, &a, &b), 1) << capture_.all();
        EXPECT_NEAR(a, c.factor, 1e-14 * c.factor);
        EXPECT_EQ(b, 0.0);
    }
}

TEST_F(ShippedUnits, ConversionsBetweenCallersUnits)
{
    struct Case {
        const char* from;
        const char* to;
        double a;
        double b;
    } cases[] = {
        {"degC", "degF", 1.8, 32.0},
        {"degF", "degC", 5.0 / 9.0, -160.0 / 9.0},
        {"barA", "kPa", 100.0, 0.0},
        {"W/m/degC", "W/m/K", 1.0, 0.0},
        {"kJ/kg/K", "J/kg/degC", 1000.0, 0.0},
        {"mm**2/s", "cSt", 1.0, 0.0},
        {"kg/m**3", "g/cm**3", 1e-3, 0.0},
        {"Wh", "kJ", 3.6, 0.0},
        {"kW*h", "J", 3.6e6, 0.0},  // compound: not a unit of the file
        {"mA*h", "Ah", 1e-3, 0.0},
        {"rev/min", "rad/s", M_PI / 30.0, 0.0},
        {"N*m", "J", 1.0, 0.0},
        {"kg*m/s**2", "kN", 1e-3, 0.0},
        {"V*A", "W", 1.0, 0.0},
        {"V/A", "mOhm", 1000.0, 0.0},
        {"mV/degC", "V/K", 1e-3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        double a = 0, b = 0;
        ASSERT_EQ(GetUnitConversion(c.from, c.to, &a, &b), 1) << capture_.all();
        EXPECT_NEAR(a, c.a, 1e-12 * std::fabs(c.a));
        EXPECT_NEAR(b, c.b, 1e-9);
    }
    double a = 0, b = 0;
    EXPECT_EQ(GetUnitConversion("V", "A", &a, &b), 0);
    EXPECT_EQ(GetUnitConversion("rad/s", "Hz", &a, &b), 0);  // same exponents, separate domains
}

// A compound unit converts by its real dimensions or is refused with a message: ordinary texts
// of table headers first, then signed exponents (W*m**-2/K read W*m**(-2/K), its kelvin inside
// the exponent), products read from one token (Nm was a length), powers that are no whole
// number, units inside exponents and factors beyond the doubles (km**400 converted by the
// substitute 1e30). The references are exact powers of ten.
TEST_F(ShippedUnits, CompoundUnitsConvertByTheirRealDimensions)
{
    struct Case {
        const char* from;
        const char* to;
        double a;  // 0: refused
    } cases[] = {
        {"W/m**2/K", "W/m**2/K", 1},
        {"kW/m**2/K", "W/m**2/K", 1e3},
        {"kg/m**3", "g/cm**3", 1e-3},
        {"W*m**-2/K", "W/m**2/K", 1},
        {"W*m**-2/K", "W/m**2/degC", 1},
        {"J*kg**-1/K", "J/kg/K", 1},
        {"kg*m**-3", "g/cm**3", 1e-3},
        {"W*m**-2", "W/m**2", 1},
        {"m**+2", "m**2", 1},
        {"s**-1*m", "m/s", 1},
        {"Nm", "J", 1},
        {"kNm", "J", 1e3},
        {"Nm/s", "W", 1},
        {"(km**2)**(1/2)", "m", 1e3},  // a fraction of an even power: whole dimensions
        {"km*null**(1/2)", "m", 1e3},  // a dimensionless unit to any power
        {"km**100", "m**100", 1e300},
        {"mm**100", "m**100", 1e-300},
        {"km**(6/2)", "m**3", 1e9},
        {"W*m**-2/K", "W/m**2", 0},
        {"J*kg**-1/K", "J/kg", 0},
        {"Nm", "mm", 0},
        {"km**(1/2)", "null", 0},
        {"km**(3/2)", "m", 0},
        {"km**0.5", "m**0.5", 0},
        {"m**s", "m", 0},
        {"m**(2*s)", "m**2", 0},
        {"km**400", "m**400", 0},
        {"km**103", "m**103", 0},
        {"mm**103", "m**103", 0},
        {"m**103", "km**103", 0},
        {"m**-400", "km**-400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        capture_.clear();
        double a = 7, b = 7;
        const int ok = GetUnitConversion(c.from, c.to, &a, &b);
        if (c.a == 0) {
            EXPECT_EQ(ok, 0) << a;
            EXPECT_EQ(a, 7.0);
            EXPECT_NE(capture_.all(stderr), "");
        } else {
            ASSERT_EQ(ok, 1) << capture_.all();
            EXPECT_NEAR(a, c.a, 1e-13 * c.a);
            EXPECT_EQ(b, 0.0);
        }
    }
}

}  // namespace
