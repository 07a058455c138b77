// Table files: the header, unit conversion of values and the readers of every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/tables/table_header.h"
#include "numerics/tables/table_readers.h"
#include "numerics/tables/table_store.h"
#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/strings.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class TableFiles : public ::testing::Test {
protected:
    void SetUp() override { setenv("ZYR", ZYR_SOURCE_DIR "/data", 1); }

    std::string File(const std::string& name, const std::string& text)
    {
        fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

    zyr::test::TempDir dir_{"zyr_tables"};
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

std::vector<double> Take(double* p, int n)
{
    std::vector<double> v;
    if (p) v.assign(p, p + n);
    free(p);
    return v;
}

std::vector<int> TakeInts(int* p, int n)
{
    std::vector<int> v;
    if (p) v.assign(p, p + n);
    free(p);
    return v;
}

// A 1-D table file read with rtable1du in the given value and axis units: its axis and values.
std::pair<std::vector<double>, std::vector<double>> ReadInUnits(const std::string& path, std::string valueUnit,
                                                                std::string axisUnit)
{
    char* units[] = {valueUnit.data(), axisUnit.data()};
    double *x = nullptr, *y = nullptr;
    int n = 0;
    rtable1du(path.c_str(), &n, &x, &y, units);
    const int count = x && y ? n : 0;
    std::vector<double> axis = Take(x, count);
    return {axis, Take(y, count)};
}

// Reads a header and returns the record with the first body line left in `body`.
TableHeader* Header(const std::string& path, int* ok, std::string* body)
{
    FILE* f = fopen(path.c_str(), "r");
    TableHeader* h = NewTableHeader();
    *ok = ReadTableHeader(f, h);
    char line[256] = "";
    body->clear();
    while (fgets(line, sizeof line, f)) {  // the body readers skip blank lines
        if (line[strspn(line, " \t\r\n")] != '\0') {
            *body = line;
            break;
        }
    }
    fclose(f);
    return h;
}

TEST_F(TableFiles, HeaderLinesKindsUnitsAndTokens)
{
    int ok = 0;
    std::string body;
    TableHeader* h = Header(File("plain", "\n  1 2\n3 4\n"), &ok, &body);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h->kind, -1);
    EXPECT_EQ(h->rows, -1);
    EXPECT_EQ(h->columns, -1);
    EXPECT_EQ(h->units, nullptr);
    EXPECT_EQ(h->tokens, nullptr);
    EXPECT_EQ(body, "  1 2\n");
    FreeTableHeader(h);

    h = Header(File("full",
                    "# Table format: 2D\n\n   \n# table_unit = V\n# axis1_unit = degC\n"
                    "# axis2_unit = %\n# axis1_token = T\n# axis2_token = SoC\n# axis3_token = U\n"
                    "# 12 rows\n# a comment\n2 2\n"),
               &ok, &body);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h->kind, 1);
    EXPECT_EQ(h->rows, 12);
    ASSERT_EQ(h->unitCount, 4);
    EXPECT_STREQ(h->units[0], "V");
    EXPECT_STREQ(h->units[2], "%");
    EXPECT_EQ(h->units[3], nullptr);
    ASSERT_EQ(h->tokenCount, 3);
    EXPECT_STREQ(h->tokens[2], "U");  // one token beyond the axes: the table's output
    EXPECT_EQ(body, "2 2\n");
    FreeTableHeader(h);

    h = Header(File("t3d", "#Table format: T3D\n# only header\n"), &ok, &body);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h->kind, 11);
    EXPECT_EQ(body, "");
    FreeTableHeader(h);

    // 10D is no kind name (its second character differs from 1D's): kind -1 with one axis
    h = Header(File("ten", "# Table format: 10D\n# axis1_unit = m\n1\n"), &ok, &body);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h->kind, -1);
    EXPECT_STREQ(h->units[1], "m");
    FreeTableHeader(h);

    // a token named columns makes its line a columns line
    h = Header(File("col", "# Table format: 1D\n# axis1_token = columns\n"), &ok, &body);
    EXPECT_EQ(h->columns, -1);
    EXPECT_EQ(h->tokens, nullptr);
    FreeTableHeader(h);
}

// A blank of the pattern "# axis%d_unit = " matches any white space, none included, so the
// unit and token lines of axes are read however the blanks after the hash are written.
TEST_F(TableFiles, AxisLinesFollowTheScanWhiteSpaceRule)
{
    struct Case {
        const char* unitLine;
        const char* tokenLine;
    };
    const Case cases[] = {{"#axis1_unit = kPa", "#axis1_token = p"},
                          {"# axis1_unit = kPa", "# axis1_token = p"},
                          {"#\t axis1_unit = kPa", "#   axis1_token = p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitLine);
        int ok = 0;
        std::string body;
        TableHeader* h = Header(
            File("ws", std::string("# Table format: 1D\n") + c.unitLine + "\n" + c.tokenLine + "\n0 1\n"), &ok, &body);
        EXPECT_EQ(ok, 1);
        ASSERT_NE(h->units, nullptr);
        EXPECT_STREQ(h->units[1], "kPa");
        ASSERT_NE(h->tokens, nullptr);
        EXPECT_STREQ(h->tokens[0], "p");
        EXPECT_EQ(body, "0 1\n");
        FreeTableHeader(h);
    }
    // the unit is then applied: an axis in kPa read in Pa
    const auto [x, y] = ReadInUnits(File("kpa", "# Table format: 1D\n#axis1_unit = kPa\n1 10\n2 20\n"), "", "Pa");
    ASSERT_EQ(x.size(), 2u);
    EXPECT_DOUBLE_EQ(x[0], 1000.0);
    EXPECT_DOUBLE_EQ(x[1], 2000.0);
}

// A tab stands where a blank does in the table unit and format lines, alone or among blanks: a
// 1-D table in mV read in V gives the file's values / 1000. "# table_unit =<tab>mV" was a comment
// and the file's 3718 came back as 3718 V.
TEST_F(TableFiles, ATabInTheUnitOrFormatLineSeparatesAsABlankDoes)
{
    const char* unitLines[] = {"# table_unit = mV",  "# table_unit =\tmV", "#\ttable_unit = mV",
                               "# table_unit\t= mV", "#  table_unit \t=  mV", "#\ttable_unit\t=\tmV"};
    const char* formatLines[] = {"# Table format: 1D", "#\tTable format:\t1D", "# Table\tformat: 1D"};
    int file = 0;
    for (const char* format : formatLines)
        for (const char* unit : unitLines) {
            SCOPED_TRACE(testing::Message() << "'" << format << "' '" << unit << "'");
            const auto [x, y] = ReadInUnits(
                File("mv" + std::to_string(file++), std::string(format) + "\n" + unit + "\n0 3718.0\n20 3726.0\n"),
                "V", "");
            ASSERT_EQ(y.size(), 2u);
            EXPECT_DOUBLE_EQ(y[0], 3.718);
            EXPECT_DOUBLE_EQ(y[1], 3.726);
            EXPECT_DOUBLE_EQ(x[1], 20.0);
        }
    // a comment that merely holds the words stays a comment
    int ok = 0;
    std::string body;
    TableHeader* h = Header(File("comment", "# Table format: 1D\n# the table_unit = mV line\n0 1\n"), &ok, &body);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(h->units == nullptr || h->units[0] == nullptr);
    FreeTableHeader(h);
}

// An axis key is read up to its number, as the scan patterns "axis%d_unit" and "axis%d_token"
// read it: what follows the number does not decide.
TEST_F(TableFiles, AxisKeysAreReadUpToTheirNumber)
{
    int ok = 0;
    std::string body;
    TableHeader* h = Header(File("keys",
                                 "# Table format: 2D\n# axis1_tokens = x\n# axis2_tokenname = y\n"
                                 "# axis2_units = m\n# axis1_unitx = s\n2 2\n"),
                            &ok, &body);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(h->tokenCount, 3);
    EXPECT_STREQ(h->tokens[0], "x");
    EXPECT_STREQ(h->tokens[1], "y");
    ASSERT_EQ(h->unitCount, 4);
    EXPECT_STREQ(h->units[1], "s");
    EXPECT_STREQ(h->units[2], "m");
    EXPECT_EQ(body, "2 2\n");
    FreeTableHeader(h);

    // A key without a number after "axis" is still no axis key.
    h = Header(File("nonumber", "# Table format: 1D\n# axis_token = x\n0 1\n"), &ok, &body);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(h->tokenCount, 0);
    FreeTableHeader(h);
}

TEST_F(TableFiles, HeaderFailures)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"# table_unit = V\n", "\nTrying to extract unit data with undefined table format.\n"},
        {"# axis1_token = x\n", "\nTrying to extract token data with undefined table format.\n"},
        {"# Table format: 2D\n# axis3_unit = m\n", "\nTrying to set axis 3 unit on table having only 2 axes.\n"},
        {"# Table format: 2D\n# axis4_token = m\n", "\nTrying to set axis 4 token on table having only 2 axes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        int ok = -1;
        std::string body;
        FreeTableHeader(Header(File("h", c.text), &ok, &body));
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(capture_.all(stderr), c.message);
    }
    EXPECT_EQ(ReadTableHeader(stdin, nullptr), 0);
}

// A second format line that adds axes: the unit and token lines after it reach the new axes
// (the axis-3 temperatures in K are read in degC), and the header's lists hold them.
TEST_F(TableFiles, LinesAfterAFormatLineThatAddsAxesAreKept)
{
    const std::string t3 = File("regrown",
                                "# Table format: 2D\n# axis1_unit = m\n# axis1_token = a\n"
                                "# Table format: 3D\n# axis3_unit = K\n# axis3_token = c\n# axis4_token = out\n"
                                "2 1 2\n0 1\n5\n273.15 283.15\n1 2 3 4\n");
    int ok = 0;
    std::string body;
    TableHeader* h = Header(t3, &ok, &body);
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(h->unitCount, 5);
    EXPECT_STREQ(h->units[1], "m");
    EXPECT_STREQ(h->units[3], "K");
    ASSERT_EQ(h->tokenCount, 4);
    EXPECT_STREQ(h->tokens[0], "a");
    EXPECT_STREQ(h->tokens[2], "c");
    EXPECT_STREQ(h->tokens[3], "out");
    FreeTableHeader(h);

    int dims = 0;
    int* sizes = nullptr;
    double *axes = nullptr, *values = nullptr;
    const char* units[4] = {nullptr, "mm", nullptr, "degC"};
    ASSERT_EQ(rtablendu(t3.c_str(), &dims, &sizes, &axes, &values, const_cast<char* const*>(units)), 1);
    EXPECT_EQ(TakeInts(sizes, 3), std::vector<int>({2, 1, 2}));
    const std::vector<double> read = Take(axes, 5);
    const double expected[] = {0.0, 1000.0, 5.0, 0.0, 10.0};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(read[i], expected[i], 1e-9) << i;
    free(values);
}

// An XY header names columns by number; a column beyond what the file's rows could hold is
// refused instead of sizing the unit or token list by it.
TEST_F(TableFiles, XYColumnNumbersBeyondTheFileAreRefused)
{
    struct Case {
        const char* text;
        int ok;
        const char* message;
        int units, tokens;
    } cases[] = {
        {"# Table format: XY\n# axis20000000_unit = V\n0 1\n", 0,
         "\nTrying to set axis 20000000 unit on XY table of at most 24 columns.\n", 0, 0},
        {"# Table format: XY\n# axis2147483647_token = v\n0 1\n", 0,
         "\nTrying to set axis 2147483647 token on XY table of at most 26 columns.\n", 0, 0},
        {"# Table format: XY\n# axis3_unit = V\n# axis2_token = v\n0;1;2\n", 1, "", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        int ok = -1;
        std::string body;
        TableHeader* h = Header(File("xycol", c.text), &ok, &body);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(capture_.all(stderr), c.message);
        EXPECT_EQ(h->unitCount, c.units);
        EXPECT_EQ(h->tokenCount, c.tokens);
        FreeTableHeader(h);
        capture_.clear();
    }
    const std::string path = File("xybig", "# Table format: XY\n# axis20000000_unit = V\n0 1\n2 3\n");
    EXPECT_EQ(rtablefiletype(path.c_str()), -1);
    int rows = 0, columns = 0;
    double* data = nullptr;
    EXPECT_EQ(rtablexy(path.c_str(), &rows, &columns, &data, nullptr, nullptr), 0);
    EXPECT_EQ(data, nullptr);
}

TEST_F(TableFiles, KindNamesAndDimensions)
{
    char name[16];
    EXPECT_EQ(TableKindName(name, 8), 1);
    EXPECT_STREQ(name, "T1D");
    EXPECT_EQ(TableKindName(name, 12), 0);
    EXPECT_STREQ(name, "unknown");
    const int kinds[] = {0, 7, 8, 9, 10, 11, 12, 13, -1, -2};
    const int axes[] = {1, 8, 2, 2, 0, 3, 1, 1, 1, 1};
    for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(TableKindDimension(&kinds[i]), axes[i]) << kinds[i];
    for (int n : {0, 1, 8, 9}) EXPECT_EQ(TableKindOfDimension(&n), (n >= 1 && n <= 8) ? n - 1 : -1);
}

TEST_F(TableFiles, ValueConversion)
{
    struct Case {
        const char* from;
        const char* to;
        int result;
        double first;
    } cases[] = {
        {"degC", "K", 1, 273.15 + 10.0},
        {"degC", "K is_difference", 1, 10.0},
        {"null", "K", 0, 10.0},
        {"degC", "null", 0, 10.0},
        {"kPa", "kPa", 0, 10.0},
        {"kPa", "barA", 1, 0.1},
        {"kPa", "m", -1, 10.0},
        {nullptr, "m", 0, 10.0},
        {"m", "", 0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from ? c.from : "NULL") + " -> " + c.to);
        double v[2] = {10.0, 20.0};
        EXPECT_EQ(ConvertTableValues(c.from, c.to, v, 2, "table", 1), c.result);
        EXPECT_NEAR(v[0], c.first, 1e-12);
    }
    capture_.clear();
    double v[1] = {1.0};
    EXPECT_EQ(ConvertTableValues("kPa", "m", v, 1, nullptr, 1), -1);
    EXPECT_NE(capture_.all(stderr).find("\nUnable to convert values from 'kPa' to 'm'\n"), std::string::npos);
    capture_.clear();
    EXPECT_EQ(ConvertTableValues("kPa", "Pa", v, 1, "axis 2", 1), 1);
    EXPECT_EQ(capture_.all(stdout), "\nConverted axis 2 values from 'kPa' to 'Pa'\n");
    EXPECT_EQ(ConvertTableValues("kPa", "Pa", v, -1, nullptr, 1), -1);
    EXPECT_NE(capture_.all(stderr).find("\nNegative array size.\n"), std::string::npos);
}

TEST_F(TableFiles, OpeningLongNamesAndEnvironmentReferences)
{
    std::string longName(513, 'a');
    EXPECT_EQ(OpenTableFile(longName.c_str(), "r"), nullptr);
    EXPECT_NE(capture_.all(stderr).find("(exceeds 512 characters).\n"), std::string::npos);
    capture_.clear();
    EXPECT_EQ(OpenTableFile(std::string(512, 'a').c_str(), "r"), nullptr);
    EXPECT_EQ(capture_.all(), "");
    FILE* f = OpenTableFile("$ZYR\\ZYR.units", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST_F(TableFiles, OneDimensionalTablesAndTheStore)
{
    const std::string path = File("curve",
                                  "# Table format: 1D\n# table_unit = kPa\n# axis1_unit = degC\n"
                                  "0 1\n10 2\n  20 4\n");
    const char* units[2] = {"Pa", "K"};
    int n = 0;
    double *x = nullptr, *y = nullptr;
    rtable1du(path.c_str(), &n, &x, &y, const_cast<char* const*>(units));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Take(x, 3), std::vector<double>({273.15, 283.15, 293.15}));
    EXPECT_EQ(Take(y, 3), std::vector<double>({1000, 2000, 4000}));
    EXPECT_NE(capture_.all(stdout).find("\nNumber of x-y pairs read from file " + path + " : 3\n\n"),
              std::string::npos);

    // The second reading comes from the store: no summary, converted to the second caller's units.
    fs::remove(path);
    capture_.clear();
    const char* other[2] = {"kPa", nullptr};
    rtable1du(path.c_str(), &n, &x, &y, const_cast<char* const*>(other));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Take(x, 3), std::vector<double>({0, 10, 20}));
    EXPECT_EQ(Take(y, 3), std::vector<double>({1, 2, 4}));
    EXPECT_EQ(capture_.all(stdout), "");

    // A missing file registered under id 1 is read from the store without a message.
    const double rx[2] = {1, 2}, ry[2] = {3, 4};
    rtable1d_register("registered.tab", 2, rx, ry);
    capture_.clear();
    rtable1d("registered.tab", &n, &x, &y);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Take(y, 2), std::vector<double>({3, 4}));
    free(x);
    EXPECT_EQ(capture_.all(), "");

    rtable1d("missing.tab", &n, &x, &y);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(capture_.all(stderr), "\nImpossible to open file 'missing.tab'.\n");
}

TEST_F(TableFiles, ReaderRefusals)
{
    struct Case {
        const char* text;
        const char* message;  // %s stands for the path
    } cases[] = {
        {"# Table format: 2D\n1 2\n", "\nThe file '%s' seems to be a '2D' table whereas '1D' is expected.\n"},
        {"# 1 columns\n1 2\n", "\nFile '%s' contains more than 2 columns.\n"},
        {"# Table format: 1D\n", "\nFile '%s' has no data.\n"},
        {"", "\nFile '%s' is empty?\n"},
        {"# table_unit = V\n1 2\n", "\nCheck header of file '%s'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        std::string path = File("bad", c.text);
        int n = 0;
        double *x = nullptr, *y = nullptr;
        rtable1d(path.c_str(), &n, &x, &y);
        EXPECT_EQ(n, -1);
        EXPECT_EQ(x, nullptr);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_NE(capture_.all(stderr).find(expected), std::string::npos) << capture_.all();
    }
    // a columns count of 2 is accepted
    int n = 0;
    double *x = nullptr, *y = nullptr;
    rtable1d(File("two", "# 2 columns\n1 2\n").c_str(), &n, &x, &y);
    EXPECT_EQ(n, 1);
    free(x);
    free(y);
}

// A header the readers refuse, and a unit of the file that cannot be converted, are named with
// the file and the line they stand on (blank lines counted); a format line of an unknown kind,
// which leaves the table one axis, is named too.
TEST_F(TableFiles, RefusedHeadersAndUnitsNameTheFileAndLine)
{
    const std::function<void(const std::string&)> oneD = [](const std::string& path) {
        const char* units[2] = {"V", "m"};
        int n = 0;
        double *x = nullptr, *y = nullptr;
        rtable1du(path.c_str(), &n, &x, &y, const_cast<char* const*>(units));
        EXPECT_EQ(n, -1);
        EXPECT_EQ(x, nullptr);
    };
    const std::function<void(const std::string&)> twoD = [](const std::string& path) {
        const char* units[3] = {"Ohm", "%", "degC"};
        int dimensions = 2;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        EXPECT_EQ(rtablendu(path.c_str(), &dimensions, &sizes, &axes, &values, const_cast<char* const*>(units)), 0);
        EXPECT_EQ(values, nullptr);
    };
    const std::function<void(const std::string&)> zeroD = [](const std::string& path) {
        const char* units[1] = {"Pa"};
        int count = 0;
        double* v = nullptr;
        rtable0du(path.c_str(), &count, &v, const_cast<char* const*>(units));
        EXPECT_EQ(count, -1);
        EXPECT_EQ(v, nullptr);
    };
    const std::string twoDBody = "3 2\n0 50 100\n-20 25\n1 2 3\n4 5 6\n";
    struct Case {
        const char* name;
        std::string text;
        const std::function<void(const std::string&)>& read;
        std::string message;  // %s stands for the path, wherever it appears
    };
    const Case cases[] = {
        {"unknown format word", "# Table format: 7Q\n# table_unit = Ohm\n# axis1_unit = %\n# axis2_unit = degC\n" + twoDBody,
         twoD,
         "\nCheck header of file '%s'.\nThe format line of file '%s' (line 1) names no known table format.\n"
         "The header of file '%s' is refused at line 4: # axis2_unit = degC\n"},
        {"unit before the format line", "# table_unit = V\n# Table format: 1D\n0 1\n", oneD,
         "\nCheck header of file '%s'.\nThe header of file '%s' is refused at line 1: # table_unit = V\n"},
        {"axis beyond the kind, after blank lines", "\n# Table format: 1D\n\n# axis2_unit = m\n0 1\n", oneD,
         "\nCheck header of file '%s'.\nThe header of file '%s' is refused at line 4: # axis2_unit = m\n"},
        {"unknown axis unit", "# Table format: 2D\n# table_unit = Ohm\n# axis1_unit = %\n\n# axis2_unit = xyzC\n" + twoDBody,
         twoD, "\nUnable to convert axis 2 values from 'xyzC' to 'degC'\nThe unit 'xyzC' is given in file '%s', line 5.\n"},
        {"unknown table unit", "# Table format: 1D\n# table_unit = qqq\n# axis1_unit = m\n0 1\n1 2\n", oneD,
         "\nUnable to convert table values from 'qqq' to 'V'\nThe unit 'qqq' is given in file '%s', line 2.\n"},
        {"unknown unit of a list", "# Table format: 0D\n\n# table_unit = qqq\n1\n2\n", zeroD,
         "\nUnable to convert values from 'qqq' to 'Pa'\nThe unit 'qqq' is given in file '%s', line 3.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        const std::string path = File(std::string("refused_") + std::to_string(&c - cases), c.text);
        c.read(path);
        std::string expected = c.message;
        for (size_t at = expected.find("%s"); at != std::string::npos; at = expected.find("%s", at + path.size()))
            expected.replace(at, 2, path);
        EXPECT_NE(capture_.all(stderr).find(expected), std::string::npos) << capture_.all(stderr);
    }
}

TEST_F(TableFiles, NDimensionalTables)
{
    const std::string t3 = File("t3",
                                "# Table format: 3D\n# table_unit = kW\n# axis2_unit = kPa\n"
                                "2 1 2\n0 1\n5\n-1 1\n1 2 3 4\n");
    int dims = 0;
    int* sizes = nullptr;
    double *axes = nullptr, *values = nullptr;
    const char* units[4] = {"W", nullptr, "Pa", ""};
    ASSERT_EQ(rtablendu(t3.c_str(), &dims, &sizes, &axes, &values, const_cast<char* const*>(units)), 1);
    EXPECT_EQ(dims, 3);
    EXPECT_EQ(TakeInts(sizes, 3), std::vector<int>({2, 1, 2}));
    EXPECT_EQ(Take(axes, 5), std::vector<double>({0, 1, 5000, -1, 1}));
    EXPECT_EQ(Take(values, 4), std::vector<double>({1000, 2000, 3000, 4000}));
    EXPECT_NE(capture_.all(stdout).find("\nNumber of points read from file " + t3 + " : 2 x 1 x 2\n"),
              std::string::npos);

    int nx, ny, nz;
    double *y = nullptr, *z = nullptr;
    rtable3d(t3.c_str(), &nx, &ny, &nz, &axes, &y, &z, &values);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(Take(y, 1), std::vector<double>({5}));
    EXPECT_EQ(Take(z, 2), std::vector<double>({-1, 1}));
    free(axes);
    free(values);

    const std::string one = File("one", "# Table format: 1D\n1 10\n2 20\n");
    dims = 1;
    ASSERT_EQ(rtablendu(one.c_str(), &dims, &sizes, &axes, &values, nullptr), 1);
    EXPECT_EQ(TakeInts(sizes, 1), std::vector<int>({2}));
    EXPECT_EQ(Take(axes, 2), std::vector<double>({1, 2}));
    EXPECT_EQ(Take(values, 2), std::vector<double>({10, 20}));

    const std::string plain = File("plain2", "2 2\n0 1\n0 1\n1 2 3 4\n");
    dims = 2;
    rtable2d(plain.c_str(), &nx, &ny, &axes, &y, &values);
    EXPECT_EQ(ny, 2);
    EXPECT_EQ(Take(values, 4), std::vector<double>({1, 2, 3, 4}));
    free(axes);
    free(y);

    struct Case {
        const char* text;
        int dims;
        const char* message;
    } cases[] = {
        {"2 2\n0 1\n0 1\n1 2 3 4\n", 0, "\nUnable to detect the dimension of the table in file '%s'.\n"},
        {"# Table format: 2D\n2 2\n", 3, "\nTable dimension does not correspond to input value (2 and 3).\n"},
        {"# Table format: 2D\n2 0\n", 0,
         "\nThe number of points for axis 2 is negative.\nThe number of points of axis 2 in file '%s' is 0: every "
         "axis needs at least 1 point.\n"},
        {"# Table format: 2D\n2 x\n", 0, "\nCannot read file '%s'.\n"},
        {"# Table format: 2D\n2 2\n0 1 0\n", 0, "\nCannot read x values from file '%s'.\n"},
        {"# Table format: 2D\n2 2\n0 1 0 1\n1 2 3\n", 0, "\nCannot read u values from file '%s'.\n"},
        {"# Table format: 3D\n65536 65536 2\n", 0,
         "The total number of points (more than 2147483647) in '%s' will reach machine limits.\n"},
        {"# Table format: 2D\n99999999999 2\n", 0, "\nCannot read file '%s'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        std::string path = File("nd", c.text);
        dims = c.dims;
        sizes = nullptr;
        EXPECT_EQ(rtablendu(path.c_str(), &dims, &sizes, &axes, &values, nullptr), 0);
        EXPECT_EQ(dims, c.dims);
        EXPECT_EQ(sizes, nullptr);
        EXPECT_EQ(axes, nullptr);
        std::string expected = c.message;
        if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, path);
        EXPECT_NE(capture_.all(stderr).find(expected), std::string::npos) << capture_.all();
    }
}

TEST_F(TableFiles, SliceTables)
{
    const std::string t1 = File("t1",
                                "# Table format: T1D\n# axis2_unit = degC\n"
                                "10 3\n0 1\n1 2\n2 3\n20 4.9\n0 5 1 6 2 7 3 8\n");
    int* points = nullptr;
    double *x = nullptr, *y = nullptr, *v = nullptr;
    const char* units[3] = {nullptr, nullptr, "K"};
    ASSERT_EQ(rtablet1du(t1.c_str(), &points, &x, &y, &v, const_cast<char* const*>(units)), 2);
    EXPECT_EQ(TakeInts(points, 2), std::vector<int>({3, 4}));
    EXPECT_EQ(Take(x, 7).size(), 7u);
    EXPECT_EQ(Take(y, 2), std::vector<double>({283.15, 293.15}));
    EXPECT_EQ(Take(v, 7), std::vector<double>({1, 2, 3, 5, 6, 7, 8}));

    const std::string t3 = File("t3",
                                "# Table format: T3D\n1.5 2\n10 1\n0 1\n20 2\n0 1 1 2\n"
                                "2.5 1\n30 1\n0 9\n");
    int parts = 0;
    int* spp = nullptr;
    double* z = nullptr;
    ASSERT_EQ(rtablet3du(t3.c_str(), &parts, &points, &spp, &x, &y, &z, &v, nullptr), 3);
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(TakeInts(points, 3), std::vector<int>({1, 2, 1}));
    EXPECT_EQ(TakeInts(spp, 2), std::vector<int>({2, 1}));
    EXPECT_EQ(Take(z, 2), std::vector<double>({1.5, 2.5}));
    EXPECT_EQ(Take(y, 3), std::vector<double>({10, 20, 30}));
    EXPECT_EQ(Take(v, 4), std::vector<double>({1, 1, 2, 9}));
    free(x);
    EXPECT_NE(capture_.all(stdout).find("    4 x points\n    3 y points\n    2 z points\n\n"), std::string::npos);

    struct Case {
        bool t3d;
        const char* text;
        const char* message;
    } cases[] = {
        {false, "10 0.9\n",
         "\nThe number of points for slice 1 is negative.\nThe number of points of slice 1 in file '%s' is 0: a slice "
         "needs at least 1 point.\n"},
        {false, "10 2\n0 1\n5 6\n20 3\n0 1\n", "\nCannot read file '%s'.\n"},  // ends inside a slice
        {false, "10 3e12\n0 1\n",
         "The total number of points (more than 2147483647) in '%s' will reach machine limits.\n"},
        {false, "# Table format: T3D\n", "\nThe file '%s' seems to be a 'T3D' table whereas 'T1D' is expected.\n"},
        {true, "1 0\n",
         "\nThe number of slices for T1D part 1 is negative.\nThe number of slices of part 1 in file '%s' is 0: a part "
         "needs at least 1 slice.\n"},
        {true, "1 1\n5 1\n0 1\n2 2\n5 1\n0 1\n6 -3\n",
         "\nThe number of points for slice 3 (slice 2 in T1D part 2) is negative.\nThe number of points of slice 2 "
         "of part 2 in file '%s' is -3: a slice needs at least 1 point.\n"},
        {true, "1 2\n5 1\n0 1\n", "\nCannot read file '%s'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        std::string path = File("slices", c.text);
        int result = 0;
        if (c.t3d)
            result = rtablet3du(path.c_str(), &parts, &points, &spp, &x, &y, &z, &v, nullptr);
        else
            result = rtablet1du(path.c_str(), &points, &x, &y, &v, nullptr);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(points, nullptr);
        EXPECT_EQ(x, nullptr);
        std::string expected = c.message;
        if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, path);
        EXPECT_NE(capture_.all(stderr).find(expected), std::string::npos) << capture_.all();
    }
    // A count that is not a number stops the reading where it stands, with nothing handed out.
    capture_.clear();
    const std::string nanCount = File("nan_count", "10 nan\n");
    EXPECT_THROW(rtablet1du(nanCount.c_str(), &points, &x, &y, &v, nullptr), zyr::runtime::SimulationExit);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(x, nullptr);
    EXPECT_NE(capture_.all(stderr).find("The number 'nan' on line 1 of file '" + nanCount + "' is not a finite number."),
              std::string::npos)
        << capture_.all();
}

TEST_F(TableFiles, SliceTablesOfManyPointsAreReadFromDiskOnce)
{
    // 10 slices of 10 points (T1D) and 4 parts of 4 slices of 20 points (T3D): kept after the
    // first reading, so that the second one, with the files gone, comes from the store.
    std::string t1 = "# Table format: T1D\n";
    for (int s = 0; s < 10; ++s) {
        t1 += std::to_string(s) + " 10\n";
        for (int i = 0; i < 10; ++i) t1 += std::to_string(i) + " " + std::to_string(100 * s + i) + "\n";
    }
    std::string t3 = "# Table format: T3D\n";
    for (int p = 0; p < 4; ++p) {
        t3 += std::to_string(p) + " 4\n";
        for (int s = 0; s < 4; ++s) {
            t3 += std::to_string(s) + " 20\n";
            for (int i = 0; i < 20; ++i) t3 += std::to_string(i) + " " + std::to_string(1000 * p + 100 * s + i) + "\n";
        }
    }
    const std::string p1 = File("many_t1", t1), p3 = File("many_t3", t3);
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading == 0 ? "from the files" : "from the store");
        capture_.clear();
        int* points = nullptr;
        double *x = nullptr, *y = nullptr, *v = nullptr;
        ASSERT_EQ(rtablet1du(p1.c_str(), &points, &x, &y, &v, nullptr), 10) << capture_.all();
        EXPECT_EQ(TakeInts(points, 10), std::vector<int>(10, 10));
        EXPECT_EQ(Take(x, 100)[99], 9.0);
        EXPECT_EQ(Take(y, 10)[9], 9.0);
        EXPECT_EQ(Take(v, 100)[99], 909.0);
        int parts = 0;
        int* spp = nullptr;
        double* z = nullptr;
        ASSERT_EQ(rtablet3du(p3.c_str(), &parts, &points, &spp, &x, &y, &z, &v, nullptr), 16) << capture_.all();
        EXPECT_EQ(parts, 4);
        EXPECT_EQ(TakeInts(points, 16), std::vector<int>(16, 20));
        EXPECT_EQ(TakeInts(spp, 4), std::vector<int>(4, 4));
        EXPECT_EQ(Take(z, 4)[3], 3.0);
        EXPECT_EQ(Take(y, 16)[15], 3.0);
        EXPECT_EQ(Take(x, 320)[319], 19.0);
        EXPECT_EQ(Take(v, 320)[319], 3319.0);
        EXPECT_EQ(capture_.all(stderr), "");
        fs::remove(p1);
        fs::remove(p3);
    }
}

TEST_F(TableFiles, ColumnTables)
{
    const std::string path = File("xy", "# Table format: XY\n# axis2_unit = kPa\n1;2;3\n\n4;5;6\n");
    int rows = 0, columns = 0;
    double* data = nullptr;
    const char* units[3] = {nullptr, "Pa", nullptr};
    ASSERT_EQ(rtablexy(path.c_str(), &rows, &columns, &data, ";", const_cast<char* const*>(units)), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(Take(data, 6), std::vector<double>({1, 4, 2000, 5000, 3, 6}));
    EXPECT_NE(capture_.all(stdout).find("Read 2 rows and 3 columns from file " + path + ".\n"), std::string::npos);

    // tabs separate too; the first word that is no number ends the row (text may follow the numbers)
    const std::string words = File("words", "1\t2 x\n3 4\nno numbers\n");
    ASSERT_EQ(rtablexy(words.c_str(), &rows, &columns, &data, nullptr, nullptr), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(Take(data, 4), std::vector<double>({1, 3, 2, 4}));

    // a short row would leave cells without values: refused
    capture_.clear();
    const std::string shortRow = File("short", "1 2 3\n4 5\n");
    EXPECT_EQ(rtablexy(shortRow.c_str(), &rows, &columns, &data, nullptr, nullptr), 0);
    EXPECT_EQ(rows, -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_NE(capture_.all(stderr).find("\nCannot read file '" + shortRow + "'.\n"), std::string::npos);
}

// A row of a column table with a word that is no number before more numbers, or with fewer
// numbers than the others, is refused with its line and the word (or the row it falls short of),
// as the other readers name theirs. A line whose first word is no number (a title, even one
// holding numbers) is no row, and text may follow a row's numbers.
TEST_F(TableFiles, ColumnTablesNameTheLineAndTheWord)
{
    const std::string head = "# Table format: XY\n# axis1_unit = s\n0;0;740\n5;1500;740\n";  // rows on lines 3 and 4
    struct Case {
        const char* name;
        std::string body;  // from line 5 on
        int rows;          // -1: refused
        std::string said;  // the line that names what is wrong
    };
    const Case cases[] = {
        {"text after the numbers", "20;1500;740 W\nend of the cycle\n", 3, ""},
        {"a title line", "time;power;alternative\n20;1500;740\n", 3, ""},
        {"a title line with numbers", "Run 3 of 5\n20;1500;740\n", 3, ""},
        {"letters in the first field", "abc;600;740\n", 2, ""},
        {"a row commented out", "# 20;1500;740\n#20;1500;740\n", 2, ""},
        {"decimal comma", "25;600,5;740\n", -1,
         "The word '600,5' on line 5 of file '%s' is not a number, and numbers follow it (only text may follow the "
         "last number).\n"},
        {"letters after a number", "25;600abc;740\n", -1,
         "The word '600abc' on line 5 of file '%s' is not a number, and numbers follow it (only text may follow the "
         "last number).\n"},
        {"letters", "25;abc;740\n", -1,
         "The word 'abc' on line 5 of file '%s' is not a number, and numbers follow it (only text may follow the last "
         "number).\n"},
        {"letters after the last number", "25;600;740abc\n30;600;740\n", -1,
         "The word '740abc' on line 5 of file '%s' is not a number.\n"},
        {"a row that begins as a number", "25:600:740\n", -1,
         "The word '25:600:740' on line 5 of file '%s' is not a number.\n"},
        {"a row of two fields", "25;600\n90;600;740\n", -1,
         "Line 5 of file '%s' holds 2 numbers and line 3 holds 3: every row holds one number per column.\n"},
        {"a row of four fields", "25;600;740;1\n", -1,
         "Line 3 of file '%s' holds 3 numbers and line 5 holds 4: every row holds one number per column.\n"},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("duty" + std::to_string(++file) + ".tab", head + c.body);
        capture_.clear();
        int rows = 0, columns = 0;
        double* data = nullptr;
        const int ok = rtablexy(path.c_str(), &rows, &columns, &data, ";", nullptr);
        free(data);
        EXPECT_EQ(ok ? rows : -1, c.rows) << capture_.all();
        if (c.rows >= 0) {
            EXPECT_EQ(columns, 3);
            EXPECT_EQ(capture_.all(stderr), "");
            continue;
        }
        std::string expected = c.said;
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_NE(capture_.all(stderr).find("\nCannot read file '" + path + "'.\n" + expected), std::string::npos)
            << capture_.all(stderr);
    }
}

// Each way a table's numbers are read (a list read line by line, pairs read as a stream of
// numbers, rows of words): a number beyond the doubles or, not zero, below the normal ones, and
// the texts inf and nan, stop the run with a message that names the file, the line and the
// text; an ordinary value is read. The value stands on line 3 of each file.
// A line that holds a NUL byte stops the run with the file and the line named, wherever it
// stands: first in a row (which a C string would make empty, so that the row was skipped), in
// place of the line end of a comment (which merged the unit line below into the comment), or in
// a line of a file read as lines.
TEST_F(TableFiles, ALineHoldingANulByteStopsTheRun)
{
    struct Case {
        const char* name;
        std::string text;
        long line;  // of the NUL
        std::function<void(const std::string&)> read;
    };
    const auto xy = [](const std::string& path) {
        int rows = 0, columns = 0;
        double* data = nullptr;
        rtablexy(path.c_str(), &rows, &columns, &data, nullptr, nullptr);
        free(data);
    };
    const auto oneD = [](const std::string& path) {
        int n = 0;
        double *x = nullptr, *y = nullptr;
        rtable1d(path.c_str(), &n, &x, &y);
        free(x);
        free(y);
    };
    const Case cases[] = {
        {"row", std::string("# Table format: XY\n0 0 740\n") + '\0' + "5 1500 740\n20 1500 740\n", 3, xy},
        {"comment", std::string("# Table format: 1D\n# measured") + '\0' + "# table_unit = mV\n0 3000\n1 4000\n", 2, oneD},
        // a line after the words that end a list, read to see whether numbers follow them
        {"after the end", std::string("# Table format: 0D\n1\n2\nend of the list\nnote ") + '\0' + "\n", 5,
         [](const std::string& path) {
             int count = 0;
             double* v = nullptr;
             rtable0d(path.c_str(), &count, &v);
             free(v);
         }},
        // a number of a body read word by word
        {"number", std::string("# Table format: 1D\n0 1\n1 2.5") + '\0' + "9\n", 3, oneD},
        {"lines", std::string("first\nsec") + '\0' + "ond\nthird\n", 2,
         [](const std::string& path) {
             int count = 0;
             int drop = 0;
             char** lines = rtableml(path.c_str(), &count, &drop, 1);
             for (int i = 0; i < count; ++i) free(lines[i]);
             free(lines);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string("nul_") + c.name, c.text);
        capture_.clear();
        EXPECT_THROW(c.read(path), zyr::runtime::SimulationExit);
        EXPECT_NE(capture_.all(stderr).find("Line " + std::to_string(c.line) + " of file '" + path +
                                            "' holds a NUL byte (character code 0)"),
                  std::string::npos)
            << capture_.all();
    }
}

TEST_F(TableFiles, NumbersOutOfRangeOrNotFiniteStopTheRun)
{
    struct Value {
        const char* text;
        const char* refusal;  // null: read as a value
    };
    const Value values[] = {
        {"1e400", "out of the range of doubles"}, {"-1e400", "out of the range of doubles"},
        {"1e-400", "out of the range of doubles"}, {"-2e-310", "out of the range of doubles"},
        {"inf", "not a finite number"},           {"nan", "not a finite number"},
        {"2.5", nullptr},
    };
    struct Kind {
        const char* name;
        std::string head;  // the lines before the value
        std::string tail;  // after it, on the same line and below
        std::function<double(const std::string&)> read;  // the value read
    };
    const Kind kinds[] = {
        {"0D list", "# Table format: 0D\n1\n", "\n",
         [](const std::string& path) {
             int count = 0;
             double* v = nullptr;
             rtable0d(path.c_str(), &count, &v);
             return count == 2 ? Take(v, 2)[1] : -1.0;
         }},
        {"1D pairs", "# Table format: 1D\n0 1\n", " 7\n",
         [](const std::string& path) {
             int n = 0;
             double *x = nullptr, *y = nullptr;
             rtable1d(path.c_str(), &n, &x, &y);
             free(y);
             return n == 2 ? Take(x, 2)[1] : -1.0;
         }},
        {"XY rows", "# Table format: XY\n0 1\n", " 7\n",
         [](const std::string& path) {
             int rows = 0, columns = 0;
             double* data = nullptr;
             rtablexy(path.c_str(), &rows, &columns, &data, nullptr, nullptr);
             return rows == 2 && columns == 2 ? Take(data, 4)[1] : -1.0;
         }},
    };
    int file = 0;
    for (const Kind& kind : kinds) {
        for (const Value& value : values) {
            SCOPED_TRACE(std::string(kind.name) + " " + value.text);
            // A file name of its own each time: the store keeps what was read.
            const std::string path = File("numbers" + std::to_string(++file), kind.head + value.text + kind.tail);
            capture_.clear();
            if (!value.refusal) {
                EXPECT_EQ(kind.read(path), 2.5) << capture_.all();
                continue;
            }
            EXPECT_THROW(kind.read(path), zyr::runtime::SimulationExit);
            EXPECT_NE(capture_.all(stderr).find(std::string("The number '") + value.text + "' on line 3 of file '" +
                                                path + "' is " + value.refusal + "."),
                      std::string::npos)
                << capture_.all();
        }
    }
}

// Each reader of a kind on a file: the number of values (0D), pairs (1D), table values (2D) or
// slices (T1D, T3D) read, -1 when it refused the file; what it read is released.
int ReadZeroD(const std::string& path)
{
    int count = 0;
    double* v = nullptr;
    rtable0d(path.c_str(), &count, &v);
    free(v);
    return count;
}

int ReadOneD(const std::string& path)
{
    int n = 0;
    double *x = nullptr, *y = nullptr;
    rtable1d(path.c_str(), &n, &x, &y);
    free(x);
    free(y);
    return n;
}

int ReadTwoD(const std::string& path)
{
    int nx = 0, ny = 0;
    double *axes = nullptr, *y = nullptr, *values = nullptr;
    rtable2d(path.c_str(), &nx, &ny, &axes, &y, &values);
    free(axes);
    free(y);
    free(values);
    return nx < 0 ? -1 : nx * ny;
}

int ReadT1D(const std::string& path)
{
    int* points = nullptr;
    double *x = nullptr, *y = nullptr, *v = nullptr;
    const int slices = rtablet1du(path.c_str(), &points, &x, &y, &v, nullptr);
    for (void* p : {static_cast<void*>(points), static_cast<void*>(x), static_cast<void*>(y), static_cast<void*>(v)})
        free(p);
    return slices;
}

int ReadT3D(const std::string& path)
{
    int parts = 0;
    int *points = nullptr, *perPart = nullptr;
    double *x = nullptr, *y = nullptr, *z = nullptr, *v = nullptr;
    const int slices = rtablet3du(path.c_str(), &parts, &points, &perPart, &x, &y, &z, &v, nullptr);
    for (void* p : {static_cast<void*>(points), static_cast<void*>(perPart), static_cast<void*>(x),
                    static_cast<void*>(y), static_cast<void*>(z), static_cast<void*>(v)})
        free(p);
    return slices;
}

// A word of a body is a number only when the whole word is one. Where the reading of a body
// stops at a word that is no number while numbers follow, or inside a record (a pair, a slice
// or part header), the read fails naming the file, the line and the word; text after the last
// number, and a '#' comment whatever it holds, end the body.
TEST_F(TableFiles, WordsThatAreOnlyPartlyNumbers)
{
    using Reader = std::function<int(const std::string&)>;
    const Reader zeroD = ReadZeroD, oneD = ReadOneD, twoD = ReadTwoD, t1d = ReadT1D, t3d = ReadT3D;
    struct Case {
        const char* name;
        const Reader& read;
        std::string text;
        int count;         // -1: refused
        const char* word;  // refused at this word (null: no word, the file ends)
        long line;
        bool follow;  // numbers follow the word
    };
    const std::string h0 = "# Table format: 0D\n", h1 = "# Table format: 1D\n", h2 = "# Table format: 2D\n",
                      ht1 = "# Table format: T1D\n", ht3 = "# Table format: T3D\n";
    const Case cases[] = {
        {"0D closing comment", zeroD, h0 + "1\n2\n3\n# measured 2020, 3 values\n", 3, nullptr, 0, false},
        {"0D closing text", zeroD, h0 + "1\n2\n3\nend of the list\n\n", 3, nullptr, 0, false},
        {"0D decimal comma", zeroD, h0 + "1\n2,5\n3\n", -1, "2,5", 3, true},
        {"0D letters after", zeroD, h0 + "1\n2.5abc\n3\n", -1, "2.5abc", 3, true},
        {"0D exponent after a comma", zeroD, h0 + "1\n2,7e3\n3\n", -1, "2,7e3", 3, true},
        {"0D row commented out", zeroD, h0 + "1\n# 2\n3\n", -1, "#", 3, true},
        {"0D number on the stopping line", zeroD, h0 + "1\nend 2\n", -1, "end", 3, true},
        {"1D closing comment", oneD, h1 + "0 1\n1 2\n2 3\n# 3 4 left out\n", 3, nullptr, 0, false},
        {"1D closing text", oneD, h1 + "0 1\n1 2\n2 3 end of the table\n", 3, nullptr, 0, false},
        {"1D decimal comma", oneD, h1 + "0 1\n1 2,5\n2 3\n", -1, "2,5", 3, false},
        {"1D letters after", oneD, h1 + "0 1\n1 2.5abc\n2 3\n", -1, "2.5abc", 3, false},
        {"1D letters", oneD, h1 + "0 1\n1 abc\n2 3\n", -1, "abc", 3, false},
        {"1D row commented out", oneD, h1 + "0 1\n#1 2\n2 3\n", -1, "#1", 3, true},
        {"1D text between rows", oneD, h1 + "0 1\n\nmore rows:\n2 3\n", -1, "more", 4, true},
        {"1D last row cut", oneD, h1 + "0 1\n1 2\n2 3abc\n", -1, "3abc", 4, false},
        {"1D last pair without its value", oneD, h1 + "0 1\n1 2\n2\n", -1, nullptr, 0, false},
        {"2D closing comment", twoD, h2 + "2 2\n0 1\n0 1\n1 2 3 4\n# end 5\n", 4, nullptr, 0, false},
        {"2D axis value", twoD, h2 + "2 2\n0 1\n0 1,5\n1 2 3 4\n", -1, "1,5", 4, false},
        {"2D table value", twoD, h2 + "2 2\n0 1\n0 1\n1 2 3x 4\n", -1, "3x", 5, false},
        {"2D size", twoD, h2 + "2 2a\n0 1\n0 1\n1 2 3 4\n", -1, "2a", 2, false},
        {"2D size with a fraction", twoD, h2 + "2 2.0\n0 1\n0 1\n1 2 3 4\n", -1, nullptr, 0, false},
        {"T1D closing comment", t1d, ht1 + "10 2\n0 1\n1 2\n20 1\n0 5\n# end\n", 2, nullptr, 0, false},
        {"T1D point", t1d, ht1 + "10 2\n0 1\n1 2x\n20 1\n0 5\n", -1, "2x", 4, false},
        {"T1D slice commented out", t1d, ht1 + "10 2\n0 1\n1 2\n#20 1\n#0 5\n30 1\n0 6\n", -1, "#20", 5, true},
        {"T1D slice header cut", t1d, ht1 + "10 2\n0 1\n1 2\n20 one\n0 5\n", -1, "one", 5, false},
        {"T3D closing text", t3d, ht3 + "1 1\n10 1\n0 1\nthat was all\n", 1, nullptr, 0, false},
        {"T3D text between parts", t3d, ht3 + "1 1\n10 1\n0 1\nnext part\n2 1\n10 1\n0 1\n", -1, "next", 5, true},
        {"T3D part header cut", t3d, ht3 + "1 1\n10 1\n0 1\n2 1a\n10 1\n0 1\n", -1, "1a", 5, false},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file name of its own each time: the store keeps what was read.
        const std::string path = File("words" + std::to_string(++file), c.text);
        capture_.clear();
        EXPECT_EQ(c.read(path), c.count) << capture_.all();
        if (c.count >= 0) {
            EXPECT_EQ(capture_.all(stderr), "");
            continue;
        }
        const std::string said = capture_.all(stderr);
        EXPECT_NE(said.find("Cannot read"), std::string::npos) << said;
        EXPECT_NE(said.find("'" + path + "'"), std::string::npos) << said;
        if (!c.word) continue;
        const std::string message =
            "The word '" + std::string(c.word) + "' on line " + std::to_string(c.line) + " of file '" + path +
            "' is not a number" +
            (c.follow ? ", and numbers follow it (only text may follow the last number).\n" : ".\n");
        EXPECT_NE(said.find(message), std::string::npos) << said;
    }
}

// The bodies of N-dimensional and slice tables are read in free format: counts, axes, values,
// slices and parts may share lines or wrap anywhere. A number after the last value that the
// counts of an N-dimensional table give would be dropped, and a second number on a line of a 0D
// list would be lost: each is refused, naming the number, its file and its line. Text after the
// last number stays allowed.
TEST_F(TableFiles, NumbersBeyondTheDeclaredCountsAreRefused)
{
    const auto threeD = [](const std::string& path) {
        int dims = 3;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        const int ok = rtablendu(path.c_str(), &dims, &sizes, &axes, &values, nullptr);
        const std::vector<int> n = TakeInts(sizes, ok ? 3 : 0);
        free(axes);
        free(values);
        return ok ? n[0] * n[1] * n[2] : -1;
    };
    using Reader = std::function<int(const std::string&)>;
    const Reader zeroD = ReadZeroD, twoD = ReadTwoD, t1d = ReadT1D, t3d = ReadT3D;
    struct Case {
        const char* name;
        Reader read;
        std::string text;
        int count;         // what was read (values, slices); -1: refused
        const char* word;  // the number left over
        long line;
        const char* reason;
    };
    const std::string h2 = "# Table format: 2D\n", h3 = "# Table format: 3D\n", h0 = "# Table format: 0D\n",
                      ht1 = "# Table format: T1D\n", ht3 = "# Table format: T3D\n";
    const char* const beyond2x2 = "the table of 2 x 2 points that line 2 declares ends before it";
    const char* const beyond2x1x2 = "the table of 2 x 1 x 2 points that line 2 declares ends before it";
    const Case cases[] = {
        // accepted
        {"2D closing comment with numbers", twoD, h2 + "2 2\n0 1\n0 1\n1 2\n3 4\n# 5 6\nend # 8\n", 4, nullptr, 0,
         nullptr},
        {"2D closing text", twoD, h2 + "2 2\n0 1\n0 1\n1 2 3 4 that was all\n", 4, nullptr, 0, nullptr},
        {"2D axes on one line", twoD, h2 + "2 2\n0 1 0 1\n1 2 3 4\n", 4, nullptr, 0, nullptr},
        {"2D axis wrapped", twoD, h2 + "3 2\n0 1\n2\n0 1\n1 2 3 4 5 6\n", 6, nullptr, 0, nullptr},
        {"2D body on one line", twoD, h2 + "2 2 0 1 0 1 1 2 3 4\n", 4, nullptr, 0, nullptr},
        {"2D counts with the first axis", twoD, h2 + "2 3 0 1\n0 1 2 1 2\n3 4 5 6\n", 6, nullptr, 0, nullptr},
        {"2D last axis value with the values", twoD, h2 + "2 2\n0 1\n0\n1 1 2\n3 4\n", 4, nullptr, 0, nullptr},
        {"3D counts, axes and values wrapped", threeD, h3 + "2 1\n2 0\n1 5 -1\n1 1 2 3\n4\n", 4, nullptr, 0,
         nullptr},
        {"0D closing comment", zeroD, h0 + "1 # 5\n2 kg\n", 2, nullptr, 0, nullptr},
        {"T1D points on one line", t1d, ht1 + "10 2\n0 1 1 2\n20 1\n0 5\n", 2, nullptr, 0, nullptr},
        {"T1D two slices on one line", t1d, ht1 + "10 1 0 1 20 2 0 5 1 6\n", 2, nullptr, 0, nullptr},
        {"T1D slice header with its points", t1d, ht1 + "10 2 0 1\n1 2 20\n1 0 5\n", 2, nullptr, 0, nullptr},
        // A pair after a slice's last point is the header of the next slice: the count of each
        // slice tells where it ends, and nothing tells such a pair from a slice.
        {"T1D pair after a slice read as a slice", t1d, ht1 + "10 1\n0 1 5 1 7 8\n20 1\n0 5\n", 3, nullptr, 0,
         nullptr},
        {"T3D two parts on one line", t3d, ht3 + "1 1 10 1 0 1 2 2 10 1 0 1 20 1 0 2\n", 3, nullptr, 0, nullptr},
        {"T3D slices of a part on one line", t3d, ht3 + "1 2\n10 1 0 1 20 2 0 1 1 2\n", 2, nullptr, 0, nullptr},
        // refused: a number beyond the last value of the grid
        {"2D counts line", twoD, h2 + "2 2 2\n0 1\n0 1\n1 2 3 4\n", -1, "4", 5, beyond2x2},
        {"2D second axis", twoD, h2 + "2 2\n0 1\n0 1 2\n1 2 3 4\n", -1, "4", 5, beyond2x2},
        {"2D first axis", twoD, h2 + "2 2\n0 1 2\n0 1\n1 2 3 4\n", -1, "4", 5, beyond2x2},
        {"2D row of values after the grid", twoD, h2 + "2 2\n0 1\n0 1\n1 2\n3 4\n5 6\n", -1, "5", 7, beyond2x2},
        {"2D value after the grid on its line", twoD, h2 + "2 2\n0 1\n0 1\n1 2 3 4 5\n", -1, "5", 5, beyond2x2},
        {"2D body on one line with a value more", twoD, h2 + "2 2 0 1 0 1 1 2 3 4 5\n", -1, "5", 2, beyond2x2},
        {"3D third axis", threeD, h3 + "2 1 2\n0 1\n5\n-1 1 3\n1 2 3 4\n", -1, "4", 6, beyond2x1x2},
        {"3D counts on two lines", threeD, h3 + "2\n1 2\n0 1 5 -1 1\n1 2 3 4\n9\n", -1, "9", 6, beyond2x1x2},
        // refused: a second number on a line of a list
        {"0D second value on a line", zeroD, h0 + "1\n2 3\n4\n", -1, "3", 3, "a list holds one value per line"},
        {"0D number after text on a line", zeroD, h0 + "1\n2 kg 3\n", -1, "3", 3, "a list holds one value per line"},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("left" + std::to_string(++file), c.text);
        capture_.clear();
        EXPECT_EQ(c.read(path), c.count) << capture_.all();
        const std::string said = capture_.all(stderr);
        if (c.count >= 0) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find("\nCannot read file '" + path + "'.\n"), std::string::npos) << said;
        const std::string message = "The number '" + std::string(c.word) + "' on line " + std::to_string(c.line) +
                                    " of file '" + path + "' is left over: " + c.reason;
        EXPECT_NE(said.find(message), std::string::npos) << said;
    }
    // A surplus pair of a slice table shifts what follows: the file is still refused where the
    // shift leaves a slice or a part cut short by the end of the file, or a count below 1.
    struct Shifted {
        const char* name;
        Reader read;
        std::string text;
        const char* said;  // with %s for the file
    };
    const Shifted shifted[] = {
        {"T1D pair after a slice", t1d, ht1 + "10 2\n0 1 1 2 2 3\n20 1\n0 5\n", "\nCannot read file '%s'.\n"},
        {"T1D pair after the last slice", t1d, ht1 + "10 2\n0 1\n1 2\n20 1\n0 5 1 6\n",
         "\nCannot read file '%s'.\n"},
        {"T1D pair giving a count below 1", t1d, ht1 + "10 1\n0 1 5 0.5\n20 1\n0 5\n",
         "\nThe number of points for slice 2 is negative.\n"},
        {"T3D pair after a slice", t3d, ht3 + "1 2\n10 1\n0 1\n20 1\n0 1 1 2\n", "\nCannot read file '%s'.\n"},
    };
    for (const Shifted& c : shifted) {
        SCOPED_TRACE(c.name);
        const std::string path = File("left" + std::to_string(++file), c.text);
        capture_.clear();
        EXPECT_EQ(c.read(path), -1) << capture_.all();
        std::string expected = c.said;
        if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, path);
        EXPECT_NE(capture_.all(stderr).find(expected), std::string::npos) << capture_.all(stderr);
    }
}

// The shipped resistance table with a 70 degC column added as a user would: the temperature line
// and every row get one more number, the counts line stays. The surplus axis value becomes the
// first resistance and shifts all others, so that 11 numbers are left after the last of the 70
// values that the counts give; the reader names the first of them instead of dropping them.
TEST_F(TableFiles, AColumnAddedWithoutItsCountIsRefused)
{
    std::ifstream shipped(ZYR_SOURCE_DIR "/data/cell_r0.tab");
    std::string line, text;
    int lineNumber = 0, countLine = 0, temperatureLine = 0;
    while (std::getline(shipped, line)) {
        ++lineNumber;
        if (!line.empty() && line[0] != '#') {
            if (countLine == 0) {
                countLine = lineNumber;
                ASSERT_EQ(line, "10 7");
            } else if (lineNumber == countLine + 2) {
                temperatureLine = lineNumber;
                ASSERT_EQ(line, "-20 -10 0 10 25 40 55");
                line += " 70";
            } else if (lineNumber > countLine + 2) {
                line += " 0.0004";
            }
        }
        text += line + "\n";
    }
    ASSERT_GT(temperatureLine, 0);
    // The 70 values read: 70 itself, the 6 first rows of 11 and 3 numbers of the 7th row, whose
    // 4th number, 0.000439, is the first one left over.
    const int lastRowLine = temperatureLine + 7;
    const std::string path = File("cell_r0.tab", text);
    int nx = 0, ny = 0;
    double *axes = nullptr, *y = nullptr, *values = nullptr;
    rtable2d(path.c_str(), &nx, &ny, &axes, &y, &values);
    EXPECT_EQ(nx, -1);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(capture_.all(stdout).find("Number of points read"), std::string::npos);
    EXPECT_NE(capture_.all(stderr).find("The number '0.000439' on line " + std::to_string(lastRowLine) +
                                        " of file '" + path + "' is left over: the table of 10 x 7 points that line " +
                                        std::to_string(countLine) + " declares ends before it"),
              std::string::npos)
        << capture_.all(stderr);
}

// Every table and data file shipped in data/ (the model's tables, the material data and the view
// factors of libth) is read by the reader of its kind without a refusal.
TEST_F(TableFiles, EveryShippedTableIsRead)
{
    int read = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ZYR_SOURCE_DIR "/data")) {
        if (!entry.is_regular_file()) continue;
        std::string first;
        std::getline(std::ifstream(entry.path()) >> std::ws, first);
        if (first.rfind("# Table format:", 0) != 0) continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        capture_.clear();
        const int kind = rtablefiletype(path.c_str());
        int ok = 0;
        if (kind == 10) {
            int count = 0;
            double* v = nullptr;
            rtable0d(path.c_str(), &count, &v);
            ok = count > 0 && v;
            free(v);
        } else if (kind == 9) {
            int rows = 0, columns = 0;
            double* data = nullptr;
            ok = rtablexy(path.c_str(), &rows, &columns, &data, ";", nullptr) && rows > 0;  // the shipped separator
            free(data);
        } else if (kind >= 0 && kind <= 7) {
            int dims = 0;
            int* sizes = nullptr;
            double *axes = nullptr, *values = nullptr;
            ok = rtablendu(path.c_str(), &dims, &sizes, &axes, &values, nullptr);
            free(sizes);
            free(axes);
            free(values);
        }
        EXPECT_EQ(ok, 1) << "kind " << kind << "\n" << capture_.all(stderr);
        EXPECT_EQ(capture_.all(stderr), "");
        ++read;
    }
    EXPECT_GE(read, 20);  // the model's five tables, al6063_t5 and the 17 files of libth/data
}

// A file named in the data folder that does not open: the message says what the folder's
// variable is for and what it holds.
TEST_F(TableFiles, AFileOfTheDataFolderThatDoesNotOpenNamesTheVariable)
{
    const std::string kept = getenv("ZYR");
    const std::string what =
        "The environment variable ZYR names the data folder (the units file ZYR.units and the "
        "material data of libth/data); ";
    const std::string missing = dir_.file("no-such-folder");
    struct Case {
        const char* value;  // null: unset
        std::string said;
    };
    const Case cases[] = {
        {"", what + "it is empty now.\n"},
        {missing.c_str(), what + "it holds '" + missing + "' now, which is no folder.\n"},
        {dir_.path().c_str(), what + "it holds '" + dir_.path() + "' now.\n"},
        {nullptr, what + "it is not set.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("ZYR", c.value, 1);
        else
            unsetenv("ZYR");
        capture_.clear();
        int count = 0;
        double* v = nullptr;
        rtable0d("$ZYR/libth/data/pure_copper.data", &count, &v);
        EXPECT_EQ(count, -1);
        EXPECT_NE(capture_.all(stderr).find("\nImpossible to open file '$ZYR/libth/data/pure_copper.data'.\n" + c.said),
                  std::string::npos)
            << capture_.all(stderr);
    }
    setenv("ZYR", kept.c_str(), 1);
    // Any other name that does not open gets no such line.
    capture_.clear();
    int count = 0;
    double* v = nullptr;
    rtable0d("$ZYRX/libth/data/pure_copper.data", &count, &v);
    EXPECT_EQ(capture_.all(stderr).find("The environment variable ZYR"), std::string::npos) << capture_.all(stderr);
}

TEST_F(TableFiles, ZeroDimensionalTablesKeepTheirUnitInTheStore)
{
    const std::string path = File("list", "# Table format: 0D\n# table_unit = kPa\n1\n2.5 x\n\n3\nend\n");
    const char* units[1] = {"Pa"};
    int count = 0;
    double* v = nullptr;
    rtable0du(path.c_str(), &count, &v, const_cast<char* const*>(units));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(Take(v, 3), std::vector<double>({1000, 2500, 3000}));
    const char* again[1] = {"barA"};
    rtable0du(path.c_str(), &count, &v, const_cast<char* const*>(again));
    ASSERT_EQ(count, 3);
    EXPECT_NEAR(Take(v, 3)[2], 0.03, 1e-15);
    rtable0d(path.c_str(), &count, &v);
    EXPECT_EQ(Take(v, count), std::vector<double>({1, 2.5, 3}));
}

TEST_F(TableFiles, AZeroDimensionalFileReadWithItsOwnDimensionGivesItsFirstValue)
{
    // The dimension of a 0D file is 0: no axis, and the table is one value, the first of the list.
    const std::string path = File("zero", "# Table format: 0D\n# table_unit = kPa\n5\n6\n7\n");
    for (const char* unit : {static_cast<const char*>(nullptr), "Pa"}) {
        SCOPED_TRACE(unit ? unit : "no unit");  // the second reading comes from the store
        const char* units[1] = {unit};
        int dims = 0;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        ASSERT_EQ(rtablendu(path.c_str(), &dims, &sizes, &axes, &values, unit ? const_cast<char* const*>(units) : nullptr),
                  1)
            << capture_.all();
        EXPECT_EQ(dims, 0);
        EXPECT_NE(sizes, nullptr);  // newly allocated all the same
        free(sizes);
        EXPECT_EQ(axes, nullptr);
        EXPECT_EQ(Take(values, 1), std::vector<double>({unit ? 5000.0 : 5.0}));
    }
    EXPECT_EQ(capture_.all(stderr), "");

    // Asked for one axis, a 0D file is refused; an empty one has no value to give.
    const std::string list = File("zero_list", "# Table format: 0D\n5\n6\n");
    const std::string empty = File("zero_empty", "# Table format: 0D\n");
    struct Case {
        std::string path;
        int dims;
        std::string message;
    } cases[] = {
        {list, 1, "\nTable dimension does not correspond to input value (0 and 1).\n"},
        {empty, 0, "\nCannot read u values from file '" + empty + "'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        capture_.clear();
        int dims = c.dims;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        EXPECT_EQ(rtablendu(c.path.c_str(), &dims, &sizes, &axes, &values, nullptr), 0);
        EXPECT_EQ(dims, c.dims);
        EXPECT_EQ(sizes, nullptr);
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(capture_.all(stderr), c.message);
    }
}

TEST_F(TableFiles, MultiLineFilesAndTheCacheSwitch)
{
    const std::string path = File("ml", "  first line\r\n# comment\n\n last\n");
    int count = 0;
    const int drop = 1, keep = 0;
    char** lines = rtableml(path.c_str(), &count, &drop, 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(lines[0], "first line");
    EXPECT_STREQ(lines[1], "last");
    FreeStringList(lines, count);
    lines = rtableml(path.c_str(), &count, &keep, 1);  // from the store, comment kept there
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(lines[1], "# comment");
    FreeStringList(lines, count);

    const std::string blank = File("blank", "\n   \n\n");
    EXPECT_EQ(rtablemlmsg(blank.c_str(), &count, &keep), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(capture_.all(stderr).find("\nThe file '" + blank + "' is empty.\n"), std::string::npos);
    capture_.clear();  // the second read comes from the store and reports the same
    EXPECT_EQ(rtablemlmsg(blank.c_str(), &count, &keep), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capture_.all(stderr), "\nThe file '" + blank + "' is empty.\n");
    const std::string comments = File("comments", "# only\n# comments\n");
    EXPECT_EQ(rtablemlmsg(comments.c_str(), &count, &drop), nullptr);
    EXPECT_EQ(rtablemlmsg(comments.c_str(), &count, &drop), nullptr);
    EXPECT_EQ(count, 0);
    lines = rtablemlmsg(comments.c_str(), &count, &keep);  // kept comments are lines
    ASSERT_EQ(count, 2);
    FreeStringList(lines, count);

    capture_.clear();
    EXPECT_EQ(rtableml("nowhere", &count, &keep, 0), nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(capture_.all(), "");
    rtablemlmsg("nowhere", &count, &keep);
    EXPECT_EQ(capture_.all(stderr), "\nImpossible to open file 'nowhere'.\n");

    const int two = 2, off = 0, on = 1;
    EXPECT_EQ(rtablesetcache(&two), 2);
    EXPECT_EQ(rtablesetcache(&off), 0);
    const std::string fresh = File("fresh", "a\n");
    lines = rtableml(fresh.c_str(), &count, &keep, 1);
    FreeStringList(lines, count);
    fs::remove(fresh);
    EXPECT_EQ(rtableml(fresh.c_str(), &count, &keep, 0), nullptr);  // nothing was kept
    rtablesetcache(&on);
}

// A file without kind is read with the caller's number of axes, more than 8 too; the table and
// the tokens of its header are kept in the store like those of any N-dimensional table.
TEST_F(TableFiles, AFileWithoutKindIsReadWithTheCallersNumberOfAxesAboveEight)
{
    // "9D" is no kind name: kind -1 with one axis, and its header can name two tokens.
    const int n = 9;
    std::string text = "# Table format: 9D\n# axis1_token = a\n# axis2_token = b\n";
    for (int i = 0; i < n; ++i) text += (i == 0 || i == n - 1) ? "2 " : "1 ";
    text += "\n";
    std::vector<double> expectedAxes;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == n - 1) {
            text += "0 1\n";
            expectedAxes.insert(expectedAxes.end(), {0, 1});
        } else {
            text += std::to_string(i) + "\n";
            expectedAxes.push_back(i);
        }
    }
    text += "1 2 3 4\n";
    const std::string path = File("nine", text);
    std::vector<int> expectedSizes(n, 1);
    expectedSizes.front() = expectedSizes.back() = 2;
    for (const char* from : {"the file", "the store"}) {
        SCOPED_TRACE(from);
        int dims = n;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        ASSERT_EQ(rtablendu(path.c_str(), &dims, &sizes, &axes, &values, nullptr), 1) << capture_.all();
        EXPECT_EQ(dims, n);
        EXPECT_EQ(TakeInts(sizes, n), expectedSizes);
        EXPECT_EQ(Take(axes, n + 2), expectedAxes);
        EXPECT_EQ(Take(values, 4), std::vector<double>({1, 2, 3, 4}));
        fs::remove(path);
    }
    char** tokens = nullptr;
    int count = 0;
    ASSERT_EQ(rtabletokens(path.c_str(), &tokens, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(tokens[0], "a");
    EXPECT_STREQ(tokens[1], "b");
    FreeStringList(tokens, count);
}

TEST_F(TableFiles, TokensAndFileKinds)
{
    const std::string t2 = File("k2", "# Table format: 2D\n# axis1_token = T\n# axis2_token = SoC\n2 2\n");
    char** tokens = nullptr;
    int count = 0;
    ASSERT_EQ(rtabletokens(t2.c_str(), &tokens, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(tokens[1], "SoC");
    FreeStringList(tokens, count);
    ASSERT_EQ(rtabletokens(File("none", "1 2\n").c_str(), &tokens, &count), 1);
    EXPECT_EQ(tokens, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rtabletokens("no-such-file", &tokens, &count), 0);

    EXPECT_EQ(rtablefiletype(t2.c_str()), 1);
    EXPECT_EQ(rtablefiletype(File("rsm", "some title\nType of RSM: order : 3\n").c_str()), 12);
    EXPECT_EQ(rtablefiletype(File("unknown", "1 2\n").c_str()), -1);
    capture_.clear();
    EXPECT_EQ(rtablefiletype("no-such-file"), -2);
    EXPECT_EQ(capture_.all(stderr), "\nImpossible to open file 'no-such-file'.\n");

    const double v[4] = {1, 2, 3, 4};
    const int sizes[2] = {2, 2};
    rtablend_register("mem2d", 2, sizes, v, v, nullptr);
    rtablexy_register("memxy", 2, 2, v, nullptr);
    rtable0d_register("mem0d", 2, v);
    EXPECT_EQ(rtablefiletype("mem2d"), 1);
    EXPECT_EQ(rtablefiletype("memxy"), 9);
    EXPECT_EQ(rtablefiletype("mem0d"), 10);
}

TEST_F(TableFiles, CircuitNamesAndTheInputDirectory)
{
    SetSystemName(system_.get(), "Marrowfen_ZYR2SL_", nullptr);
    const double v[2] = {1, 2};
    rtable0d_register("${circuit_name}.tab", 2, v);
    EXPECT_TRUE(rtable0d_in_memory("Marrowfen_ZYR2SL.tab"));
    EXPECT_FALSE(rtable0d_in_memory("${circuit_name}.tab"));
    int count = 0;
    double* values = nullptr;
    rtable0d("Marrowfen_ZYR2SL.tab", &count, &values);
    EXPECT_EQ(Take(values, count), std::vector<double>({1, 2}));

    // A relative name that does not open is tried in the input directory; a file named with
    // the full circuit name opens under the model's base path.
    File("rel.tab", "1 2\n3 4\n");
    File("Marrowfen_ZYR2SL.curve", "5 6\n");
    SetInputDir(system_.get(), dir_.path().c_str());
    BuildFileNames(system_.get());
    int n = 0;
    double *x = nullptr, *y = nullptr;
    rtable1d("rel.tab", &n, &x, &y);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Take(y, n), std::vector<double>({2, 4}));
    free(x);
    rtable1d("${full_circuit_name}.curve", &n, &x, &y);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Take(y, n), std::vector<double>({6}));
    free(x);

    // A name that begins with '/' and does not open is tried in the input directory too, joined
    // with a '/' of its own. The folder is named after the fresh temporary directory, so that
    // no such path exists from the root.
    const std::string folder = dir_.fsPath().filename().string();
    fs::create_directory(dir_ / folder);
    File(folder + "/abs.tab", "7 8\n");
    const std::string absolute = "/" + folder + "/abs.tab";
    ASSERT_FALSE(fs::exists(absolute));
    rtable1d(absolute.c_str(), &n, &x, &y);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Take(y, n), std::vector<double>({8}));
    free(x);
}

TEST_F(TableFiles, EveryDimensionFromTwoToEight)
{
    for (int n = 2; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // sizes 2, 1, 1, ..., 2: axes 0 1 | 5 | ... | 0 1, four table values
        std::string text = "# Table format: " + std::to_string(n) + "D\n";
        for (int i = 0; i < n; ++i) text += (i == 0 || i == n - 1) ? "2 " : "1 ";
        text += "\n";
        for (int i = 0; i < n; ++i) text += (i == 0 || i == n - 1) ? "0 1\n" : "5\n";
        text += "1 2 3 4\n";
        const std::string path = File("nd" + std::to_string(n), text);
        int dims = 0;
        int* sizes = nullptr;
        double *axes = nullptr, *values = nullptr;
        ASSERT_EQ(rtablendu(path.c_str(), &dims, &sizes, &axes, &values, nullptr), 1) << capture_.all();
        EXPECT_EQ(dims, n);
        EXPECT_EQ(TakeInts(sizes, n).back(), 2);
        EXPECT_EQ(Take(axes, n + 2).back(), 1.0);
        EXPECT_EQ(Take(values, 4), std::vector<double>({1, 2, 3, 4}));
        char name[16];
        const int kind = rtablefiletype(path.c_str());
        TableKindName(name, kind);
        EXPECT_EQ(std::string(name), std::to_string(n) + "D");
    }
}

}  // namespace
