/*
 * Tests the thermal solid-material registry end to end. It reads the predefined material data
 * files and registers each one, then checks density, specific heat and conductivity against
 * handbook rows. It also compares enthalpy rises with a Simpson quadrature of the specific heat,
 * and checks definition, data-file and lookup failures by their exact messages. Further tests
 * cover mass and energy accounting, out-of-domain warnings under free and locked evaluation,
 * non-positive properties, and the emptying of the registry at the end of a run. Every call runs
 * inside a SubmodelHarness, whose run() returns false when the code exits and which keeps the exit
 * status and the error text for comparison.
 */
#include "submodels/thermal/materials/th_materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/submodels/support/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::SubmodelHarness;

// Data root beside the test directory; the first test also exports it as ZYR, and the data files
// it reads are named under "$ZYR".
const std::string kData = std::string(ZYR_TEST_DIR) + "/../../data";

// One handbook row: the material file it belongs to, the quantity name, the temperature in kelvin,
// the value, and whether its note column starts with "excluded".
struct HandbookValue {
    std::string file, quantity;
    double kelvin, value;
    bool excluded;
};

// The handbook rows behind the shipped files.
std::vector<HandbookValue> ReadSource()
{
    // If the file cannot be opened, no rows are returned, and the first test then fails on its
    // count of 16 sourced files.
    std::ifstream in(kData + "/libth/source/thermal_materials.tsv");
    std::vector<HandbookValue> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // Blank and '#' lines are skipped before the header check, so the header is the first line
        // that is neither.
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        // Short rows are padded with empty fields so that f[6] always exists. Columns 1 and 5 are
        // not used. An empty temperature or value field makes stod throw.
        f.resize(7);
        // rfind with position 0 is a prefix test: a note such as "excluded (reason)" marks the row
        // as excluded.
        rows.push_back({f[0], f[2], std::stod(f[3]), std::stod(f[4]), f[6].rfind("excluded", 0) == 0});
    }
    return rows;
}

// Asks the registered record of the index for TH_ENTHALPY at T in degC and expects status 0. If
// the call does not write h, 0.0 is returned.
double Enthalpy(int index, double T)
{
    int p = TH_ENTHALPY;
    double h = 0.0;
    EXPECT_EQ(thSolidPropValue(thGetSolidProp(&index), &p, &T, &h), 0);
    return h;
}

// Composite Simpson rule of the specific heat that scpti_ returns.
double IntegralOfCp(int index, double a, double b, int intervals)
{
    // Simpson's rule needs an even number of intervals; the tests use 64, so the {100, 101} range
    // has a step of 1/64 degC.
    const double step = (b - a) / intervals;
    double sum = 0.0;
    for (int i = 0; i <= intervals; ++i) {
        double T = a + i * step;
        // Weights run 1, 4, 2, 4, ..., 2, 4, 1: the end points get 1, odd interior points 4 and
        // even interior points 2.
        const double w = (i == 0 || i == intervals) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * scpti_(&T, &index);
    }
    return sum * step / 3.0;
}

TEST(ThermalMaterials, PredefinedFilesReproduceTheHandbook)
{
    setenv("ZYR", kData.c_str(), 1);
    const char* names[] = {"pure_aluminum",     "pure_copper", "pure_iron", "gold",           "lead",
                           "pure_nickel",       "titanium",    "zinc",      "cast_iron_GS53", "plain_carbon_steel",
                           "commercial_bronze", "AISI347",     "AISI316",   "AISI304",        "AISI302",
                           "AISI1010"};
    const std::vector<HandbookValue> source = ReadSource();
    std::set<std::string> sourced;
    for (const HandbookValue& v : source) sourced.insert(v.file);
    EXPECT_EQ(sourced.size(), 16u);

    SubmodelHarness h;
    int index = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Indices are handed out from 1 in the order of names, so each of the 16 files gets its
        // own solid type index, 1 to 16.
        ++index;
        EXPECT_TRUE(sourced.count(name));
        std::string path = std::string("$ZYR/libth/data/") + name + ".data";
        double values[12] = {};
        // n is passed as the capacity of values, 12 entries.
        int n = 12;
        int read = 0, registered = -1;
        ASSERT_TRUE(h.run([&] {
            read = thReadMaterialDataFile(path.c_str(), values, &n);
            registered = RegisterThSolidPolyProps_(values, &index);
        }));
        ASSERT_EQ(read, 1);
        ASSERT_EQ(registered, 0);
        // The first value is the reference temperature; 26.85 degC is 300 K.
        EXPECT_EQ(values[0], 26.85);
        EXPECT_LE(values[4], -40.0);  // the housing's range, -40..120 degC, lies inside
        EXPECT_GE(values[5], 120.0);
        int checked = 0;
        for (const HandbookValue& v : source) {
            // Only included rows from 200 to 600 K are compared. The kelvin value is converted to
            // degC, so for example 400 K becomes 126.85 degC.
            if (v.file != name || v.excluded || v.kelvin < 200 || v.kelvin > 600) continue;
            double T = v.kelvin - 273.15;
            double got = 0.0;
            if (v.quantity == "density")
                got = srhoti_(&T, &index);
            else if (v.quantity == "specific_heat")
                got = scpti_(&T, &index);
            else if (v.quantity == "conductivity")
                got = slamti_(&T, &index);
            else
                continue;
            // The comparison is relative. The limit is 0.5% at 300 K, the reference temperature,
            // and for density at any temperature, and 3% for the other rows.
            const double tolerance = v.kelvin == 300 || v.quantity == "density" ? 0.005 : 0.03;
            EXPECT_NEAR(got / v.value, 1.0, tolerance) << v.quantity << " at " << v.kelvin << " K";
            ++checked;
        }
        // Each file must have at least three handbook points inside the compared band.
        EXPECT_GE(checked, 3);
    }
}

TEST(ThermalMaterials, EnthalpyIsTheIntegralOfTheSpecificHeat)
{
    SubmodelHarness h;
    // Index 1 holds a constant law and index 2 holds a 12-value law.
    int constant = 1, poly = 2;
    double rho = 2700, cp = 900, k = 200, tmin = -50, tmax = 300;
    // A 12-value law with a strong quadratic specific heat.
    double v[12] = {25, 7800, 450, 50, -100, 500, -3.6e-5, 0, 8e-4, 1.5e-6, -1e-3, 2e-7};
    ASSERT_TRUE(h.run([&] {
        ASSERT_EQ(RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &constant), 0);
        ASSERT_EQ(RegisterThSolidPolyProps_(v, &poly), 0);
        // Constants: cp x T, 0 at 0 degC.
        EXPECT_EQ(Enthalpy(constant, 0.0), 0.0);
        // With constant specific heat 900, the enthalpy at 120 degC is 900 × 120 = 108000.
        EXPECT_NEAR(Enthalpy(constant, 120.0), 900 * 120.0, 1e-9);
        // 12 values: 0 at the reference temperature; rises equal the quadrature of scpti_.
        EXPECT_EQ(Enthalpy(poly, 25.0), 0.0);
        const struct {
            double a, b;
        } ranges[] = {{25, 400}, {-80, 25}, {-90, 480}, {100, 101}};
        for (const auto& r : ranges) {
            const double rise = Enthalpy(poly, r.b) - Enthalpy(poly, r.a);
            EXPECT_NEAR(rise / IntegralOfCp(poly, r.a, r.b, 64), 1.0, 1e-12) << r.a << ".." << r.b;
        }
    }));
    // Neither registration nor the enthalpy lookups may produce any message.
    EXPECT_EQ(h.errors(), "");
}

TEST(ThermalMaterials, DefinitionErrors)
{
    SubmodelHarness h;
    double rho = 1000, cp = 1000, k = 1, tmin = 0, tmax = 100;
    // The cases run in order, so the second case finds index 7 already taken by the first one.
    const struct {
        int index;
        double tmin, tmax;
        int result;
        const char* message;
    } cases[] = {
        {7, 0, 100, 0, ""},
        {7, 0, 100, -1, "\nSolid type index 7 is already defined.\n"},
        {0, 0, 100, -1, "\nSolid type index (0) must be in range [1..99].\n"},
        {100, 0, 100, -1, "\nSolid type index (100) must be in range [1..99].\n"},
        {8, 100, 100, -1,
         "\nMinimal temperature should be lower than maximal temperature for solid validity domain.\n"},
    };
    for (const auto& c : cases) {
        h.clearMessages();
        int index = c.index;
        tmin = c.tmin;
        tmax = c.tmax;
        // Starting at 99 shows whether the call set a result at all.
        int result = 99;
        ASSERT_TRUE(h.run([&] { result = RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &index); }));
        EXPECT_EQ(result, c.result) << c.index;
        // The messages are cleared before each case, so the whole error text belongs to that case
        // alone.
        EXPECT_EQ(h.errors(), c.message) << c.index;
    }
    // An index whose definition failed later stays registered.
    int status = 0, eight = 8;
    EXPECT_EQ(thIsSolidSet(&eight, &status), 1);

    // Data files with too few values (11, and none at all in an empty file or one of comments
    // only): the file is named with what it holds.
    zyr::test::TempDir dir("th_materials");
    ASSERT_TRUE(dir.ok());
    std::string eleven = "# Table format: 0D\n";
    // Eleven values, 1 to 11, one per line after the format comment.
    for (int i = 0; i < 11; ++i) eleven += std::to_string(i + 1) + "\n";
    const struct {
        const char* name;
        std::string text;
        int count;
    } shortFiles[] = {
        {"eleven.data", eleven, 11}, {"empty.data", "", 0}, {"comments.data", "# Table format: 0D\n# none\n", 0}};
    for (const auto& c : shortFiles) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is read.
        std::ofstream(path) << c.text;
        h.clearMessages();
        double values[12];
        int n = 12, read = -1;
        ASSERT_TRUE(h.run([&] { read = thReadMaterialDataFile(path.c_str(), values, &n); }));
        EXPECT_EQ(read, 0);
        EXPECT_EQ(h.errors(), "Only " + std::to_string(c.count) + " data read from file '" + path + "'\n");
    }

    // A thirteenth value (one added, or a line repeated) would leave a value unread without a
    // word: refused, naming the file and the first value that would be ignored.
    std::string thirteen = "# Table format: 0D\n";
    // The values are 1.5 to 13.5, so the first value beyond the twelve is 13.5, as the message
    // quotes.
    for (int i = 0; i < 13; ++i) thirteen += std::to_string(i + 1) + ".5\n";
    const std::string path = dir.file("thirteen.data");
    std::ofstream(path) << thirteen;
    h.clearMessages();
    double values[12];
    int n = 12, read = -1;
    ASSERT_TRUE(h.run([&] { read = thReadMaterialDataFile(path.c_str(), values, &n); }));
    EXPECT_EQ(read, 0);
    EXPECT_EQ(h.errors(),
              "13 data read from file '" + path +
                  "', where a material is defined by 12: the 13th (13.5) and any after it would be ignored.\n");
}

TEST(ThermalMaterials, LookupsCheckTheIndex)
{
    double T = 20.0;
    {
        // No registry at all.
        SubmodelHarness h;
        int index = 3;
        // A lookup with no material registered exits with status 1, so run() returns false.
        EXPECT_FALSE(h.run([&] { scpti_(&T, &index); }));
        EXPECT_EQ(h.exitStatus, 1);
        EXPECT_EQ(h.errors(),
                  "\nSolid with index 3 is not set.\nA solid definition submodel with index 3 should be available in "
                  "your circuit.\n");
        int status = 0;
        h.clearMessages();
        EXPECT_EQ(thIsSolidSet(&index, &status), 0);
        // For an unset index, thIsSolidSet returns 0 and sets status to 2.
        EXPECT_EQ(status, 2);
    }
    SubmodelHarness h;
    double rho = 1000, cp = 4000, k = 0.5, tmin = 0, tmax = 100;
    int five = 5, one = 1;
    ASSERT_TRUE(h.run([&] {
        RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &five);
        // The specific heat is changed between the two registrations, so index 5 keeps 4000 and
        // index 1 gets 500.
        cp = 500;
        RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &one);
    }));
    const struct {
        int index;
        const char* message;
    } faults[] = {
        {0, "\nSolid 0 not set. You should define\nthis solid in a TH SOLID submodel THSDx."},  // slot 0 is never set
        {100, "\nSolid type index (100) must be in range [1..99].\n"},
        {-2, "\nSolid type index (-2) must be in range [1..99].\n"},
        {-7, "\nSolid type index (-7) must be in range [1..99].\n"},
        {12, "\nSolid 12 not set. You should define\nthis solid in a TH SOLID submodel THSDx."},
    };
    for (const auto& f : faults) {
        h.clearMessages();
        // The exit status is reset so that each fault's exit is checked separately.
        h.exitStatus.reset();
        int index = f.index;
        EXPECT_FALSE(h.run([&] { thGetSolidProp(&index); })) << f.index;
        EXPECT_EQ(h.exitStatus, 1);
        EXPECT_EQ(h.errors(), f.message);
    }
    // -1 stands for the lowest entry number (1, given to index 5) taken as a solid type index:
    // the material of index 1.
    int minusOne = -1;
    double value = 0.0;
    ASSERT_TRUE(h.run([&] { value = scpti_(&T, &minusOne); }));
    // 500 is the value of index 1, not the 4000 of index 5.
    EXPECT_EQ(value, 500.0);
}

TEST(ThermalMaterials, MinusOneWithoutMaterialIsAnError)
{
    SubmodelHarness h;
    double rho = 1000, cp = 1000, k = 1, tmin = 0, tmax = 100;
    int bad = 0, minusOne = -1;
    // Index 0 fails the range check, so no material is registered when -1 is looked up.
    ASSERT_TRUE(h.run([&] { RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &bad); }));
    h.clearMessages();
    EXPECT_FALSE(h.run([&] { thGetSolidProp(&minusOne); }));
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_EQ(h.errors(), "\nSolid with index -1 is not set: no thermal material has been defined.\n");
}

TEST(ThermalMaterials, MassAndEnergyAccounting)
{
    SubmodelHarness h;
    double rho = 1000, cp = 1000, k = 1, tmin = 0, tmax = 100;
    int index = 4;
    ASSERT_TRUE(h.run([&] { RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &index); }));
    double m1 = 2.5, m2 = 0.5;
    // thaddmass_ returns the running total for the index: 2.5, then 2.5 + 0.5 = 3.0.
    EXPECT_EQ(thaddmass_(&m1, &index), 2.5);
    EXPECT_EQ(thaddmass_(&m2, &index), 3.0);
    EXPECT_EQ(thgetmass_(&index), 3.0);

    // Adding before the definition's output exists is refused.
    double e1 = 100.0, e2 = 250.0, e3 = 7.0, output = -1.0;
    // The return code 2 means energy was added before thinit_energy_ set the output for the index.
    EXPECT_EQ(thadd_energy_(&e1, &index), 2);
    EXPECT_EQ(h.errors(),
              "\nCannot add energy for thermal material with solid type index 4 because it has not been "
              "initialized.\n\nPlease use thinit_energy_ in the portless icon that defines this thermal material.\n");
    h.clearMessages();

    // The definition resets its output to the registered sum; the capacities add their energies.
    thregister_energy_(&e1, &index);
    thregister_energy_(&e2, &index);
    thregister_energy_(&e3, &index);  // the list grows past its first capacity
    // The registered energies add up to 100 + 250 + 7 = 357.
    EXPECT_EQ(thsum_energy_(&index), 357.0);
    double other = -5.0;
    EXPECT_EQ(h.evaluate(0,
                         [&] {
                             thinit_energy_(&output, &index);
                             EXPECT_EQ(output, 357.0);
                             EXPECT_EQ(thadd_energy_(&e1, &index), 0);
                             EXPECT_EQ(thadd_energy_(&e2, &index), 0);
                         }),
              0);
    // The output starts from the registered 357 and gains the added 100 and 250, giving 707.
    EXPECT_EQ(output, 707.0);
    // Later evaluations keep writing to the output registered at the first call.
    h.evaluate(0, [&] { thinit_energy_(&other, &index); });
    // The second thinit_energy_ resets the first output to 357 and leaves the value passed this
    // time untouched.
    EXPECT_EQ(output, 357.0);
    EXPECT_EQ(other, -5.0);
    EXPECT_EQ(h.errors(), "");
}

TEST(ThermalMaterials, DomainWarningsOnceInFreeModeReportedWhenLocked)
{
    SubmodelHarness h;
    double rho = 1000, cp = 1000, k = 1, tmin = 0, tmax = 100;
    int index = 2;
    ASSERT_TRUE(h.run([&] { RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &index); }));
    double T = 150.0, value = 0.0;
    // Runs scpti_ under the harness's eval with the given flag and the name "THC000", and returns
    // what eval returns. The specific heat goes to value.
    auto cpAt = [&](int flag) { return h.eval(flag, "THC000", [&](int*) { value = scpti_(&T, &index); }); };
    // Locked and reporting: a discontinuity, no text.
    EXPECT_EQ(cpAt(2), DISCON_LOCATE);
    EXPECT_EQ(h.errors(), "");
    // Outside the domain, the constant law still returns its value.
    EXPECT_EQ(value, 1000.0);
    // Free: the warning once, then silence.
    h.time = 3.0;
    EXPECT_EQ(cpAt(0), 0);
    EXPECT_EQ(h.errors(),
              "\nMaximum temperature (100.000000 degC) has been reached (at t = 3.000000 s) using thermal material "
              "with solid type index 2.\nThis warning will not be repeated.\n\nWarning in scpti_ at 150.000000 degC "
              "for solid index 2!\n");
    h.clearMessages();
    EXPECT_EQ(cpAt(0), 0);
    // Once the maximum warning has been given, a locked evaluation at the same temperature reports
    // DISCON_NONE.
    EXPECT_EQ(cpAt(2), DISCON_NONE);
    T = -1.0;
    // Going below the minimum gives its own once-only warning, separate from the maximum one.
    EXPECT_EQ(cpAt(0), 0);
    EXPECT_NE(h.errors().find("Minimum temperature (0.000000 degC)"), std::string::npos);
    h.clearMessages();
    EXPECT_EQ(cpAt(0), 0);
    EXPECT_EQ(h.errors(), "");
}

TEST(ThermalMaterials, NonPositivePropertiesAreNeverClipped)
{
    SubmodelHarness h;
    // Specific heat 450 (1 - 0.004 d) with d = T - 25: zero at 275 degC.
    double v[12] = {25, 7800, 450, 50, -100, 500, 0, 0, -4e-3, 0, 0, 0};
    int index = 3;
    ASSERT_TRUE(h.run([&] { ASSERT_EQ(RegisterThSolidPolyProps_(v, &index), 0); }));
    double T = 100.0, value = 0.0;
    auto cpAt = [&](int flag) { return h.eval(flag, "THC000", [&](int*) { value = scpti_(&T, &index); }); };
    EXPECT_EQ(cpAt(0), 0);
    // d = 75, so 450 × (1 - 0.3) = 315.
    EXPECT_NEAR(value, 315.0, 1e-12);
    // Locked: the sign change is reported and the value is the law's.
    T = 300.0;
    EXPECT_EQ(cpAt(2), DISCON_LOCATE);
    // d = 275, so 450 × (1 - 1.1) = -45, which is returned as is.
    EXPECT_NEAR(value, -45.0, 1e-12);
    EXPECT_EQ(h.errors(), "");
    // Free: fatal, the message quoting the unclipped value.
    EXPECT_EQ(cpAt(0), -1);
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_EQ(h.errors(),
              "\nSolid specific heat (-45.000000 J/kg/K at T = 300.000000 degC) should be greater than zero"
              "\nFatal error in scpti_ at 300.000000 degC for solid index 3!\n");
    // The diffusivity stops the same way instead of dividing by a clipped zero.
    h.clearMessages();
    // At 275 degC the specific heat is exactly zero.
    T = 275.0;
    EXPECT_FALSE(h.run([&] { salpha2ti_(&T, &index); }));
    EXPECT_NE(h.errors().find("Fatal error in salpha2ti_"), std::string::npos);
}

TEST(ThermalMaterials, ASecondRunRefillsTheRegistry)
{
    SubmodelHarness h;
    double rho = 1000, cp = 1000, k = 1, tmin = 0, tmax = 100;
    int index = 6;
    for (int run = 0; run < 2; ++run) {
        int result = -1;
        // Each run registers a different specific heat, 1000 and then 1001, so the lookup shows
        // that the second run's definition is the one in use.
        cp = 1000.0 + run;
        ASSERT_TRUE(h.run([&] { result = RegisterThSolidConstProps_(&rho, &cp, &k, &tmin, &tmax, &index); }));
        EXPECT_EQ(result, 0) << run;
        double T = 10.0;
        EXPECT_EQ(scpti_(&T, &index), cp);
        // The end of the run empties the registry; the next run defines its materials again.
        ASSERT_TRUE(h.end([&] { ZyrcallAtEnd(0); }));
        // The harness is reinitialised before the next run registers index 6 again.
        h.reinitialise();
    }
    EXPECT_EQ(h.errors(), "");
}

}  // namespace
