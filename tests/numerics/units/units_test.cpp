// Units database: the file grammar, token decoding, compound units and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "numerics/units/units.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A units file of the test's own in a fresh directory named by ZYR; the database and the
// table store are released with the system at the end of each test.
class UnitsFile : public ::testing::Test {
protected:
    void Use(const std::string& text)
    {
        std::ofstream(dir_ / "ZYR.units") << text;
        setenv("ZYR", dir_.path().c_str(), 1);
    }

    zyr::test::TempDir dir_{"zyr_units"};
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

const char* kSmallFile =
    "#Length [1,0,0,0,0,0,0]\n"
    "m\n"
    "km -> m *1000\n"
    "#Mass [0,1,0,0,0,0,0]\n"
    "kg\n"
    "g -> kg /1000\n"
    "#Time [0,0,1,0,0,0,0]\n"
    "s\n"
    "min -> s *60\n"
    "h -> s *3600\n"
    "#Temperature [0,0,0,0,1,0,0]\n"
    "K\n"
    "degC -> K +273.15\n"
    "degF -> K *5/9+255.37222\n"
    "#Pressure [-1,1,-2,0,0,0,0]\n"
    "Pa\n"
    "kPa -> Pa *1000\n"
    "#Angle [0,0,0,0,0,0,0]\n"
    "rad\n"
    "deg -> rad /180*M_PI\n"
    "odd -> rad *1e+3-5\n";

TEST_F(UnitsFile, DomainsUnitsAndTheirFactors)
{
    Use(kSmallFile);
    UnitsDatabase* db = GetUnitsDatabase();
    ASSERT_NE(db, nullptr);
    Unit* kpa = FindUnit(db, "kPa");
    ASSERT_NE(kpa, nullptr);
    EXPECT_EQ(kpa->factor, 1000.0);
    EXPECT_EQ(kpa->offset, 0.0);
    EXPECT_STREQ(kpa->domain->name, "Pressure ");
    const int pressure[7] = {-1, 1, -2, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(kpa->domain->exponents[i], pressure[i]);
    EXPECT_STREQ(kpa->domain->baseUnit->name, "Pa");

    Unit* degC = FindUnit(db, "degC");
    ASSERT_NE(degC, nullptr);
    EXPECT_EQ(degC->factor, 1.0);
    EXPECT_EQ(degC->offset, 273.15);
    Unit* degF = FindUnit(db, "degF");
    EXPECT_DOUBLE_EQ(degF->factor, 5.0 / 9.0);
    EXPECT_DOUBLE_EQ(degF->offset, 255.37222);
    EXPECT_DOUBLE_EQ(FindUnit(db, "deg")->factor, M_PI / 180.0);
    // '+' after the e is the exponent's sign; the '-' before 5 starts the offset
    EXPECT_DOUBLE_EQ(FindUnit(db, "odd")->factor, 1000.0);
    EXPECT_DOUBLE_EQ(FindUnit(db, "odd")->offset, -5.0);
    EXPECT_STREQ(GetUnitConversionText(kpa), "*1000");
    EXPECT_STREQ(GetUnitConversionText(FindUnit(db, "Pa")), "*1");
    EXPECT_EQ(FindUnit(db, "kpa"), nullptr);  // case counts

    double a = 0, b = 0;
    ASSERT_EQ(GetUnitConversion("degC", "K", &a, &b), 1);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 273.15);
    ASSERT_EQ(GetUnitConversion("degC", "degF", &a, &b), 1);
    EXPECT_NEAR(a * 100.0 + b, 212.0, 1e-4);  // boiling point
    EXPECT_NEAR(a * -40.0 + b, -40.0, 1e-4);
}

TEST_F(UnitsFile, AliasNamesOfEveryLineForm)
{
    Use("#Length [1,0,0,0,0,0,0]\n"
        "m\n"
        "km -> m *1000\n"
        "mi -> m *1609.344 => km\n"
        "ft\n"
        "yd a b\n"
        "#Mass [0,1,0,0,0,0,0]\n"
        "kg => g\n"
        "g -> kg /1000\n"
        "#Time [0,0,1,0,0,0,0]\n"
        "s -> m *1\n"
        "#Force [1,1,-2,0,0,0,0]\n"
        "N -> kg *1 => g\n");
    UnitsDatabase* db = GetUnitsDatabase();
    const struct {
        const char* unit;
        const char* alias;
        const char* aliasUnit;  // null: none
    } cases[] = {
        {"m", "m", nullptr},    // one-field base line: its own name, which is no alias
        {"km", "km", nullptr},  // four-field unit line: its own name
        {"mi", "km", "km"},     // six-field unit line
        {"ft", "", nullptr},    // one-field unit line
        {"yd", "", nullptr},    // three-field unit line
        {"kg", "g", "g"},       // three-field base line
        {"s", "", nullptr},     // four-field base line
        {"N", "g", "g"},        // six-field base line: the alias in the reference unit's domain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const Unit* u = FindUnit(db, c.unit);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->aliasName, c.alias);
        EXPECT_EQ(u->aliasUnit, c.aliasUnit ? FindUnit(db, c.aliasUnit) : nullptr);
    }
}

// Runs of blanks between the fields of a line, and blanks at its end, separate like one blank.
TEST_F(UnitsFile, RunsOfBlanksSeparateFieldsLikeOneBlank)
{
    Use("#Length [1,0,0,0,0,0,0]\n"
        "m  \n"
        "km -> m *1000 \n"
        "in  -> m *0.0254\n"
        "ft ->  m   *0.3048  \n"
        "yd -> m *0.9144  =>  ft\n"
        "#Voltage [2,1,-3,-1,0,0,0]\n"
        "V\n"
        "mV -> V *1e-3 \n");
    UnitsDatabase* db = GetUnitsDatabase();
    const struct {
        const char* unit;
        double factor;
        const char* alias;
    } cases[] = {
        {"km", 1000.0, "km"}, {"in", 0.0254, "in"}, {"ft", 0.3048, "ft"}, {"yd", 0.9144, "ft"}, {"mV", 1e-3, "mV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const Unit* u = FindUnit(db, c.unit);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->factor, c.factor);
        EXPECT_EQ(u->offset, 0.0);
        EXPECT_STREQ(u->aliasName, c.alias);
    }
    // the base line with trailing blanks is a one-field base line
    ASSERT_NE(FindUnit(db, "m"), nullptr);
    EXPECT_EQ(FindUnit(db, "km")->domain->baseUnit, FindUnit(db, "m"));
    EXPECT_EQ(FindUnit(db, "yd")->aliasUnit, FindUnit(db, "ft"));
    double a = 0, b = -1;
    ASSERT_EQ(GetUnitConversion("mV", "V", &a, &b), 1);
    EXPECT_EQ(a, 1e-3);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(capture_.all(stderr), "");
}

// A unit of the database and the factor, offset and alias its line gave it.
struct UnitCase {
    const char* unit;
    double factor, offset;
    const char* alias;
};

template <size_t N>
void ExpectUnits(UnitsDatabase* db, const UnitCase (&cases)[N])
{
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.unit);
        const Unit* u = FindUnit(db, c.unit);
        ASSERT_NE(u, nullptr);
        EXPECT_DOUBLE_EQ(u->factor, c.factor);
        EXPECT_DOUBLE_EQ(u->offset, c.offset);
        EXPECT_STREQ(u->aliasName, c.alias);
    }
}

// Blanks inside a conversion ("mV -> V * 1e-3") leave it whole: the line keeps its factor and
// offset, with or without an alias, on a unit line and on a base line.
TEST_F(UnitsFile, BlanksInsideAConversionKeepItWhole)
{
    Use("#Length [1,0,0,0,0,0,0]\n"
        "m\n"
        "ft\n"
        "yd -> m * 0.9144 => ft\n"
        "#Temperature [0,0,0,0,1,0,0]\n"
        "K\n"
        "degC -> K + 273.15\n"
        "degF -> K *5/9 +255.3722222222222\n"
        "degR -> K * 5 / 9 => degF\n"
        "#Voltage [2,1,-3,-1,0,0,0]\n"
        "V\n"
        "mV -> V * 1e-3\n"
        "bad -> V *2 =>\n"
        "#Distance [1,0,0,0,0,0,0]\n"
        "mm -> m / 1000 => m\n"
        "cm -> mm *10\n");
    UnitsDatabase* db = GetUnitsDatabase();
    const UnitCase cases[] = {
        {"yd", 0.9144, 0.0, "ft"},
        {"degC", 1.0, 273.15, "degC"},
        {"degF", 5.0 / 9.0, 255.3722222222222, "degF"},
        {"degR", 5.0 / 9.0, 0.0, "degF"},
        {"mV", 1e-3, 0.0, "mV"},
    };
    ExpectUnits(db, cases);
    double a = 0, b = -1;
    ASSERT_EQ(GetUnitConversion("mV", "V", &a, &b), 1);
    EXPECT_DOUBLE_EQ(a * 3718.0 + b, 3.718);
    ASSERT_EQ(GetUnitConversion("degF", "degC", &a, &b), 1);
    EXPECT_NEAR(a * 212.0 + b, 100.0, 1e-9);
    // the base line's link to another domain: 1 cm = 10 mm = 0.01 m
    const Unit* mm = FindUnit(db, "mm");
    ASSERT_NE(mm, nullptr);
    EXPECT_STREQ(mm->referenceUnitName, "m");
    EXPECT_DOUBLE_EQ(mm->linkFactor, 1e-3);
    EXPECT_STREQ(mm->aliasName, "m");
    // "=>" with no alias after it is no line form: refused with the line, not a unit of factor 1
    EXPECT_EQ(FindUnit(db, "bad"), nullptr);
    EXPECT_NE(capture_.all(stderr).find("Warning in ExtractUnitsFields.\nError in units file line is: 'bad -> V *2 =>'"),
              std::string::npos);
}

// A tab separates the fields of a unit or base line as a blank does, alone or among blanks, so
// each line keeps its form, factor, offset and alias. "mV -> V<tab>*1e-3" was a three-field line:
// a unit of factor 1 with no word, and GetUnitConversion("mV", "V") gave 1 with success.
TEST_F(UnitsFile, ATabSeparatesFieldsAsABlankDoes)
{
    Use("#Length [1,0,0,0,0,0,0]\n"
        "m\t\n"
        "ft\n"
        "yd\t->\tm\t*0.9144\t=>\tft\n"
        "#Temperature [0,0,0,0,1,0,0]\n"
        "K\n"
        "degC -> K\t+273.15\n"
        "degF \t-> K *5/9+255.3722222222222\n"
        "#Voltage [2,1,-3,-1,0,0,0]\n"
        "V\n"
        "mV -> V\t*1e-3\n"
        "kV ->\tV *1e3\n"
        "MV -> V \t * 1e6\n"
        "#Distance [1,0,0,0,0,0,0]\n"
        "mm\t->\tm\t/ 1000\n"
        "cm -> mm\t*10\n");
    UnitsDatabase* db = GetUnitsDatabase();
    const UnitCase cases[] = {
        {"yd", 0.9144, 0.0, "ft"}, {"degC", 1.0, 273.15, "degC"}, {"degF", 5.0 / 9.0, 255.3722222222222, "degF"},
        {"mV", 1e-3, 0.0, "mV"},   {"kV", 1e3, 0.0, "kV"},         {"MV", 1e6, 0.0, "MV"},
        {"cm", 10.0, 0.0, "cm"},
    };
    ExpectUnits(db, cases);
    ASSERT_NE(FindUnit(db, "m"), nullptr);
    EXPECT_EQ(FindUnit(db, "ft")->domain->baseUnit, FindUnit(db, "m"));
    const Unit* mm = FindUnit(db, "mm");
    ASSERT_NE(mm, nullptr);
    EXPECT_STREQ(mm->referenceUnitName, "m");
    EXPECT_DOUBLE_EQ(mm->linkFactor, 1e-3);
    const struct {
        const char* from;
        const char* to;
        double value, expected;
    } conversions[] = {
        {"mV", "V", 3718.0, 3.718}, {"kV", "mV", 2.0, 2e6}, {"degF", "degC", 212.0, 100.0}, {"cm", "m", 250.0, 2.5},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        double a = 0, b = -1;
        ASSERT_EQ(GetUnitConversion(c.from, c.to, &a, &b), 1);
        EXPECT_NEAR(a * c.value + b, c.expected, 1e-9 * std::fabs(c.expected));
    }
    EXPECT_EQ(capture_.all(stderr), "");
}

TEST_F(UnitsFile, DomainLineExponentsAndFaultyLines)
{
    Use("#Length [1,2]\n"
        "m\n"
        "#Mass [0,1,0,0,0,0,0]\n"
        "kg\n"
        "a b c d e f g\n"
        "gg = kg *1000\n"
        "<> -> kg *2\n"
        "<lb> -> kg *0.45359237\n"
        "oz -> kg *0.028349523125 => lb\n"
        "huge -> kg *1e400\n"
        "tiny -> kg *1e-400\n"
        "offset -> kg -1e999\n"
        "small -> kg *1e-300\n"
        "#Time [0,0,1,0,0,0,0]\n"
        "s extra\n"
        "min -> s *60\n"
        "#Mass [0,1,0,0,0,0,0]\n"
        "kg\n"
        "ton -> kg *1000\n"
        "#Speed [1,0,-1,0,0,0,0]\n"
        "m/s\n"
        "x -> m/s *(1/60)\n"
        "y -> m/s 60\n");
    UnitsDatabase* db = GetUnitsDatabase();
    const std::string out = capture_.all(stderr);
    EXPECT_NE(out.find("Unit base not decoded for domain 'Length [1,2]'.\n"), std::string::npos);
    ASSERT_NE(db->domains, nullptr);
    EXPECT_STREQ(db->domains->name, "Length [1,2]");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(db->domains->exponents[i], 0);
    EXPECT_NE(out.find("Warning in ExtractUnitsFields.\nError in units file line is: 'a b c d e f g'"),
              std::string::npos);
    EXPECT_NE(out.find("Warning in ExtractUnitsFieldsError.\nError in units file line is: gg = kg *1000"),
              std::string::npos);
    EXPECT_EQ(FindUnit(db, "gg"), nullptr);
    EXPECT_NE(out.find("Sorry, parenthesis are not supported in unit conversion expression."), std::string::npos);
    EXPECT_NE(out.find("'60' is not a valid unit convertion factor. Check your units file."), std::string::npos);
    EXPECT_EQ(FindUnit(db, "x"), nullptr);
    EXPECT_EQ(FindUnit(db, "y"), nullptr);
    // A factor beyond the doubles, or not zero and below the normal ones, is no factor: no unit
    // of an infinite or vanished factor enters the database.
    for (const char* name : {"huge", "tiny", "offset"}) EXPECT_EQ(FindUnit(db, name), nullptr) << name;
    for (const char* text : {"1e400", "1e-400", "-1e999"})
        EXPECT_NE(out.find(std::string("Unable to evaluate expression '") + text + "'"), std::string::npos) << text;
    EXPECT_NE(out.find("Number out of the range of doubles"), std::string::npos);
    ASSERT_NE(FindUnit(db, "small"), nullptr);
    EXPECT_EQ(FindUnit(db, "small")->factor, 1e-300);

    Unit* lb = FindUnit(db, "lb");
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->bracketed, 1);
    EXPECT_EQ(lb->domain->markedUnit, lb);
    Unit* oz = FindUnit(db, "oz");
    EXPECT_EQ(oz->aliasUnit, lb);

    // A two-field base line leaves its domain without a base unit, silently.
    Unit* min = FindUnit(db, "min");
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(min->domain->baseUnit, nullptr);
    EXPECT_EQ(FindUnit(db, "s"), nullptr);
    // The repeated domain's units are lost with it.
    EXPECT_EQ(FindUnit(db, "ton"), nullptr);
    int domains = 0;
    for (UnitDomain* d = db->domains; d; d = d->next) ++domains;
    EXPECT_EQ(domains, 4);
}

TEST_F(UnitsFile, FileWithoutDomainLineGivesEmptyDatabase)
{
    Use("m\n#Length [1,0,0,0,0,0,0]\nm\n");
    UnitsDatabase* db = GetUnitsDatabase();
    EXPECT_EQ(db->domains, nullptr);
    EXPECT_NE(capture_.all(stderr).find("Can't read file '$ZYR/ZYR.units'"), std::string::npos);
    double f = 0, o = 0;
    EXPECT_EQ(GetConvFactShort("m", &f, &o), 0);
    EXPECT_NE(capture_.all(stderr).find("\nUnable to find conversion factor for token 'm'"), std::string::npos);
}

TEST_F(UnitsFile, MissingFileIsReportedOnceAndGivesNoDomains)
{
    setenv("ZYR", "/nonexistent-zyr-dir", 1);
    EXPECT_EQ(GetUnitsDatabase()->domains, nullptr);
    EXPECT_NE(capture_.all(stderr).find("\nImpossible to open file '$ZYR/ZYR.units'.\n"), std::string::npos);
}

TEST_F(UnitsFile, TokenDecodingWithPrefixesAndSplits)
{
    Use(kSmallFile);
    struct Case {
        const char* token;
        int ok;
        double factor;
        const char* unit;
    } cases[] = {
        {"m", 1, 1.0, "m"},       {"mm", 1, 1e-3, "m"},      {"dam", 1, 10.0, "m"}, {"hm", 1, 100.0, "m"},
        {"hr", 0, 0, nullptr},    {"kgs", 1, 1.0, "s"},      {"Mm", 1, 1e6, "m"},   {"x", 0, 0, nullptr},
        {"degC", 1, 1.0, "degC"}, {"degK", 1, 1.0, nullptr}, {"dx", 0, 0, nullptr}, {"um", 1, 1e-6, "m"},
        {"kgm", 1, 1.0, "m"},     {"mkm", 1, 1.0, "km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        double f = -1;
        Unit* u = reinterpret_cast<Unit*>(1);
        ASSERT_EQ(DecodeUnitToken(c.token, &f, &u), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(f, c.factor);
        if (c.unit)
            EXPECT_STREQ(u->name, c.unit);
        else
            EXPECT_EQ(u, nullptr);
    }
}

TEST_F(UnitsFile, LongUnknownTokenFailsAfterPolynomialWork)
{
    Use(kSmallFile);
    // Made of decodable letters so that every cut is worth trying; without remembering the
    // pieces already decoded this takes exponential time.
    const std::string token(40, 'm');
    std::string bad = token + "q";
    double f = 0;
    Unit* u = nullptr;
    EXPECT_EQ(DecodeUnitToken(bad.c_str(), &f, &u), 0);
    const long work = zyr::numerics::LastUnitDecodeWork();
    EXPECT_GT(work, 0);
    EXPECT_LE(work, static_cast<long>(bad.size() * (bad.size() + 1) / 2));
    EXPECT_EQ(DecodeUnitToken(token.c_str(), &f, &u), 1);
    EXPECT_NEAR(f / std::pow(1e-3, 39), 1.0, 1e-9);
}

TEST_F(UnitsFile, CompoundUnitsFactorsAndExponents)
{
    Use(kSmallFile);
    struct Case {
        const char* text;
        double factor;
        int exponents[7];
    } cases[] = {
        {"km/h", 1000.0 / 3600.0, {1, 0, -1, 0, 0, 0, 0}},
        {"g/km**3", 1e-3 / 1e9, {-3, 1, 0, 0, 0, 0, 0}},
        {"kg*m/s**2", 1.0, {1, 1, -2, 0, 0, 0, 0}},
        {"1/s", 1.0, {0, 0, -1, 0, 0, 0, 0}},
        {"m**-2", 1.0, {-2, 0, 0, 0, 0, 0, 0}},
        {"(kPa*m)/(kg)", 1000.0, {0, 0, -2, 0, 0, 0, 0}},
        {"kPa/degC", 1000.0, {-1, 1, -2, 0, -1, 0, 0}},
        {"mm*mm", 1e-6, {2, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double f = 0, o = -1;
        int e[7] = {9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(GetConvFact(c.text, &f, &o, e), 1) << capture_.all();
        EXPECT_DOUBLE_EQ(f, c.factor);
        EXPECT_EQ(o, 0.0);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(e[i], c.exponents[i]) << i;
    }
}

TEST_F(UnitsFile, CompoundUnitFailures)
{
    Use(kSmallFile);
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"m^2", "\nToken 'm^2' is invalid in expression: 'm^2'"},
        {"3*4", "\nUnable to extract any token from '3*4'"},
        {"kg/zz", "\nUnable to find conversion factor for token 'zz'"},
        {"kg)(m", "\nUnable to parse expression 'kg)(m'"},
        {"m*(1/0)", "Attempt to divide by zero.\n\nUnable to parse expression 'm*(1/0)'"},
        // a sum has no dimension exponents
        {"(m)+(s)", "\nLocalEvaluateUnitPowers : tree type 6 not defined."},
        // nor has a unit in an exponent
        {"m**s", "\nAn exponent of a unit must be a number, not an expression of units."},
        // a temperature scale alone would lose its offset
        {"degC*1", "\nUnit 'degC' has an offset that the expression 'degC*1' cannot carry. Conversion impossible.\n"},
        {"(degF)", "\nUnit 'degF' has an offset that the expression '(degF)' cannot carry. Conversion impossible.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        double f = 0, o = 0;
        int e[7] = {5, 5, 5, 5, 5, 5, 5};
        EXPECT_EQ(GetConvFact(c.text, &f, &o, e), 0);
        EXPECT_EQ(f, 1.0);
        EXPECT_EQ(o, 0.0);
        EXPECT_EQ(e[0], 5);  // exponents unchanged
        EXPECT_NE(capture_.all(stderr).find(c.message), std::string::npos) << capture_.all();
    }
}

// A compound unit is an expression of the expression language over its tokens: tokens that differ
// in case stay apart, a power may be any expression of numbers, and the conversion texts of the
// file are expressions of M_PI written in any case.
TEST_F(UnitsFile, CompoundUnitsReadAsExpressions)
{
    Use(std::string(kSmallFile) + "grad -> rad /200*m_pi\n" + "bad -> rad /0\n");
    const double pi = 3.141592653589793;
    struct Case {
        const char* text;
        double factor;
        int exponents[7];
    } cases[] = {
        // Kg decodes to K*g (factor 1e-3, the dimensions of both parts): kg/Kg is 1/1e-3 per kelvin
        {"kg/Kg", 1e3, {0, 0, 0, 0, -1, 0, 0}},
        {"Kg*kg", 1e-3, {0, 2, 0, 0, 1, 0, 0}},
        {"Mm/mm", 1e9, {0, 0, 0, 0, 0, 0, 0}},  // 1e6 / 1e-3
        {"mm*km/Mm*mm", 1e-3 * 1e3 / 1e6 * 1e-3, {2, 0, 0, 0, 0, 0, 0}},
        {"km**(6/2)/g", 1e9 / 1e-3, {3, -1, 0, 0, 0, 0, 0}},
        {"grad", pi / 200, {0, 0, 0, 0, 0, 0, 0}},
        {"grad*s", pi / 200, {0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double f = 0, o = -1;
        int e[7] = {9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(GetConvFact(c.text, &f, &o, e), 1) << capture_.all();
        EXPECT_DOUBLE_EQ(f, c.factor);
        EXPECT_EQ(o, 0.0);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(e[i], c.exponents[i]) << i;
    }
    double a = 0, b = -1;
    ASSERT_EQ(GetUnitConversion("Mm/mm", "m/m", &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 1e9);
    EXPECT_EQ(b, 0.0);
    // A conversion piece that the expression language refuses skips its line.
    EXPECT_EQ(FindUnit(GetUnitsDatabase(), "bad"), nullptr);
    EXPECT_NE(capture_.all(stderr).find("Attempt to divide by zero.\n\nUnable to evaluate expression '1/0'"),
              std::string::npos);
}

// "degC" and "degK" that the units file lacks decode to the factor 1, alone as in compounds,
// with the exponents of the kelvin's domain.
TEST_F(UnitsFile, TemperatureScalesThatTheFileLacks)
{
    Use("#Length [1,0,0,0,0,0,0]\nm\n#Temperature [0,0,0,0,1,0,0]\nK\n");
    struct Case {
        const char* from;
        const char* to;
        double a;
    } cases[] = {{"degC", "K", 1.0}, {"K", "degK", 1.0}, {"m/degC", "m/K", 1.0}, {"degC*m", "K*km", 1e-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        double a = 0, b = -1;
        ASSERT_EQ(GetUnitConversion(c.from, c.to, &a, &b), 1) << capture_.all();
        EXPECT_DOUBLE_EQ(a, c.a);
        EXPECT_EQ(b, 0.0);
    }
    double f = 0, o = -1;
    int e[7] = {};
    ASSERT_EQ(GetConvFact("degC", &f, &o, e), 1);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(o, 0.0);
    EXPECT_EQ(e[4], 1);
}

TEST_F(UnitsFile, ConversionsBetweenUnitsAndTheirFailures)
{
    Use(kSmallFile);
    double a = 7, b = 7;
    ASSERT_EQ(GetUnitConversion("kPa", "Pa", &a, &b), 1);
    EXPECT_EQ(a, 1000.0);
    EXPECT_EQ(b, 0.0);
    ASSERT_EQ(GetUnitConversion("kg/m**3", "g/km**3", &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 1e12);
    // temperature differences in compounds carry no offset
    ASSERT_EQ(GetUnitConversion("kPa/degC", "Pa/K", &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 1000.0);
    EXPECT_EQ(b, 0.0);

    a = b = 7;
    capture_.clear();
    EXPECT_EQ(GetUnitConversion("kPa", "km", &a, &b), 0);
    EXPECT_NE(capture_.all(stderr).find("Unit domains 'Pressure ' and 'Length ' are not compatible.\n"),
              std::string::npos);
    capture_.clear();
    EXPECT_EQ(GetUnitConversion("kPa*m", "kg", &a, &b), 0);
    EXPECT_NE(capture_.all(stderr).find("\nUnits 'kPa*m' and 'kg' seem to be incompatible. Conversion impossible.\n"),
              std::string::npos);
    capture_.clear();
    EXPECT_EQ(GetUnitConversion("kg", "zz", &a, &b), 0);
    EXPECT_NE(capture_.all(stderr).find("\nUnable to convert from unit 'kg' to unit 'zz'\n"), std::string::npos);
    capture_.clear();
    // 0*m simplifies to the number 0, which has no length
    EXPECT_EQ(GetUnitConversion("m", "0*m", &a, &b), 0);
    EXPECT_NE(capture_.all(stderr).find("\nUnits 'm' and '0*m' seem to be incompatible. Conversion impossible.\n"),
              std::string::npos);
    capture_.clear();
    // mm**120 underflows: the factor 0 it gave is no millimetre's
    EXPECT_EQ(GetUnitConversion("m", "mm**120/m**119", &a, &b), 0);
    EXPECT_NE(capture_.all(stderr).find(
                  "\nThe factor of unit 'mm**120/m**119' is beyond the range of doubles. Conversion impossible.\n"),
              std::string::npos);
    EXPECT_EQ(a, 7.0);
    EXPECT_EQ(b, 7.0);
    // Two factors that are doubles whose ratio is none: km**100 to mm**100 is 1e600, the other way
    // 1e-600, and 1e-312 keeps four digits at most; their neighbours convert by 10^(6n).
    for (const auto& [from, to] :
         {std::pair{"km**100", "mm**100"}, std::pair{"mm**100", "km**100"}, std::pair{"mm**52", "km**52"}}) {
        capture_.clear();
        EXPECT_EQ(GetUnitConversion(from, to, &a, &b), 0) << from << " -> " << to << ": " << a;
        EXPECT_NE(capture_.all(stderr).find(std::string("\nThe factor from unit '") + from + "' to unit '" + to +
                                            "' is beyond the range of doubles. Conversion impossible.\n"),
                  std::string::npos)
            << capture_.all(stderr);
        EXPECT_EQ(a, 7.0);
        EXPECT_EQ(b, 7.0);
    }
    for (const auto& [from, to, factor] :
         {std::tuple{"km**50", "mm**50", 1e300}, std::tuple{"mm**50", "km**50", 1e-300},
          std::tuple{"mm**51", "km**51", 1e-306}, std::tuple{"km**3", "mm**3", 1e18}, std::tuple{"0*m", "s/s", 0.0}}) {
        ASSERT_EQ(GetUnitConversion(from, to, &a, &b), 1) << from << " -> " << to << capture_.all(stderr);
        EXPECT_NEAR(a, factor, 1e-13 * factor) << from << " -> " << to;  // 0*m keeps its factor 0
        EXPECT_EQ(b, 0.0);
    }

    EXPECT_EQ(SameUnitDomain("kPa", "Pa"), 1);
    EXPECT_EQ(SameUnitDomain("zz", "zz"), 1);
    EXPECT_EQ(SameUnitDomain("kPa", "m"), 0);
}

TEST_F(UnitsFile, LinkedDomainsConvertThroughTheBaseLink)
{
    Use("#Energy [2,1,-2,0,0,0,0]\n"
        "J\n"
        "kJ -> J *1000\n"
        "#Heat [0,0,0,0,0,0,0]\n"
        "cal -> J *4.184\n"
        "kcal -> cal *1000\n"
        "#Level [0,0,0,0,0,0,0]\n"
        "lvl -> K *2+1\n"
        "#Temperature [0,0,0,0,1,0,0]\n"
        "K\n"
        "degC -> K +273.15\n");
    double a = 0, b = 0;
    ASSERT_EQ(GetUnitConversion("kcal", "kJ", &a, &b), 1) << capture_.all();
    EXPECT_DOUBLE_EQ(a, 1000.0 * 4.184 / 1000.0);
    EXPECT_EQ(b, 0.0);
    ASSERT_EQ(GetUnitConversion("lvl", "degC", &a, &b), 1);
    EXPECT_DOUBLE_EQ(a * 3.0 + b, 3.0 * 2.0 + 1.0 - 273.15);
    capture_.clear();
    EXPECT_EQ(GetUnitConversion("kJ", "kcal", &a, &b), 0);  // the link runs one way
    EXPECT_NE(capture_.all(stderr).find("Unit domains 'Energy ' and 'Heat ' are not compatible.\n"), std::string::npos);
}

TEST_F(UnitsFile, DatabaseIsRebuiltAfterTheEndOfARun)
{
    Use(kSmallFile);
    ASSERT_NE(FindUnit(GetUnitsDatabase(), "kPa"), nullptr);
    ZyrcallAtEnd(0);
    std::ofstream(dir_ / "ZYR.units") << "#Length [1,0,0,0,0,0,0]\nm\nft -> m *0.3048\n";
    EXPECT_EQ(FindUnit(GetUnitsDatabase(), "kPa"), nullptr);
    EXPECT_NE(FindUnit(GetUnitsDatabase(), "ft"), nullptr);
}

TEST_F(UnitsFile, ExplicitDirectoryAndTheWorkingDirectoryFirst)
{
    Use(kSmallFile);
    const std::string dir = dir_.path();
    setenv("ZYR", "/nonexistent-zyr-dir", 1);
    InitUnitsDatabase(dir.c_str());
    EXPECT_STREQ(GetUnitsDatabase()->directory, dir.c_str());
    EXPECT_STREQ(GetUnitsDatabase()->fileName, "ZYR.units");
    EXPECT_NE(FindUnit(GetUnitsDatabase(), "kPa"), nullptr);
    InitUnitsDatabase("/elsewhere");  // a database exists: nothing changes
    EXPECT_STREQ(GetUnitsDatabase()->directory, dir.c_str());
    ZyrcallAtEnd(0);

    // a units file in the working directory is read before the one of the directory
    const fs::path here = fs::current_path();
    fs::path work = dir_ / "work";
    fs::create_directories(work);
    std::ofstream(work / "ZYR.units") << "#Length [1,0,0,0,0,0,0]\nm\nyd -> m *0.9144\n";
    fs::current_path(work);
    InitUnitsDatabase(dir.c_str());
    fs::current_path(here);
    EXPECT_NE(FindUnit(GetUnitsDatabase(), "yd"), nullptr);
    EXPECT_EQ(FindUnit(GetUnitsDatabase(), "kPa"), nullptr);
}

}  // namespace
