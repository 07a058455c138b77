// Response-surface, Jacobian and state-space files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numerics/tables/response_surface.h"
#include "numerics/tables/rsm_files.h"
#include "core/exit_trap.h"
#include "core/strings.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test writes its input text to a new numbered file inside a temporary directory that belongs
// to the fixture.
class RsmFiles : public ::testing::Test {
protected:
    // Incrementing files_ before naming keeps each path unique within a test. The temporary
    // ofstream is flushed and closed at the end of its statement, so the file is complete before
    // the reader opens it.
    std::string File(const std::string& text)
    {
        fs::path p = dir_ / ("f" + std::to_string(++files_));
        std::ofstream(p) << text;
        return p.string();
    }

    // rsmread with every output requested; frees what it returned.
    int Read(const std::string& path, int responses = 0)
    {
        // k_ starts at -9 so a reader that never sets it is noticed. m_ is both input and output:
        // the count passed in is the caller's expected number of responses, and the Failures test
        // shows that 1 and 0 lead to different errors.
        k_ = -9;
        m_ = responses;
        int result = rsmread(path.c_str(), &k_, &m_, &factors_, &names_, &matrices_, &unused_, &unusedValues_, &type_);
        if (result) {
            // Only the first response's matrices are copied into rows_, and the copy is made
            // before everything is freed below.
            if (matrices_ && matrices_[0]) first_ = matrices_[0];
            rows_.clear();
            // The row shape follows the type the file declared: (k+1) x (k+1) up to type 2, and
            // otherwise term count + 1 rows of one value.
            const int rows = type_ <= 2 ? k_ + 1 : RsmTermCount(k_, type_) + 1;
            const int len = type_ <= 2 ? k_ + 1 : 1;
            for (int r = 0; r < rows; ++r) rows_.emplace_back(first_[r], first_[r] + len);
            factorList_.assign(factors_, factors_ + k_);
            unusedList_.clear();
            // Both unused arrays end with a null entry; names are appended first and values after
            // them, so unusedList_ reads as all names, then all values.
            for (char** p = unused_; p && *p; ++p) unusedList_.push_back(*p);
            for (char** p = unusedValues_; p && *p; ++p) unusedList_.push_back(*p);
        }
        if (result) {
            FreeRsmMatrices(&type_, &k_, &m_, matrices_);
            FreeStringList(factors_, k_);
            FreeStringList(names_, m_);
            // unusedList_ holds names and values together, so each array has half its size in
            // entries, plus one for the closing null.
            FreeStringList(unused_, static_cast<int>(unusedList_.size() / 2) + 1);
            FreeStringList(unusedValues_, static_cast<int>(unusedList_.size() / 2) + 1);
        } else {
            // A failed read must not hand back any matrices.
            EXPECT_EQ(matrices_, nullptr);
        }
        return result;
    }

    zyr::test::TempDir dir_{"zyr_rsm"};
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
    int files_ = 0;
    int k_ = 0, m_ = 0, type_ = 0;
    char** factors_ = nullptr;
    char** names_ = nullptr;
    double*** matrices_ = nullptr;
    double** first_ = nullptr;
    char** unused_ = nullptr;
    char** unusedValues_ = nullptr;
    std::vector<std::vector<double>> rows_;
    std::vector<std::string> factorList_, unusedList_;
};

TEST_F(RsmFiles, SecondOrderSurface)
{
    // Coefficient rows are separated by ';', with an optional trailing ';' and optional blanks.
    // Only the first word of a factor line is kept as its name, and the blank line between factor
    // names is skipped.
    const std::string path = File(
        "Response surface fitted\n"
        "Type of RSM: Second Order Response Surface\n"
        "2 factor(s):\n  T  (temperature)\n\nSoC\n"
        "1 response variable(s):\nU\n"
        "START\n1;2;3;\n4;5;6\n7; 8; 9;\n");
    ASSERT_EQ(Read(path), 1);
    EXPECT_EQ(type_, 2);
    EXPECT_EQ(k_, 2);
    EXPECT_EQ(m_, 1);
    EXPECT_EQ(factorList_, std::vector<std::string>({"T", "SoC"}));
    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(rows_[1], std::vector<double>({4, 5, 6}));
    EXPECT_EQ(rows_[2], std::vector<double>({7, 8, 9}));
    EXPECT_EQ(capture_.all(stdout), "\nData read from file '" + path + "' : 2 factor(s) and 1 response(s).\n");
}

TEST_F(RsmFiles, HeadingsOfAFileWithCarriageReturnsAreRead)
{
    // Lines ended by CR LF or CR CR LF: the CRs before the line end are no part of a heading's
    // text.
    for (const std::string end : {"\r\n", "\r\r\n"}) {
        // Each heading must still match after the CRs before the line end are removed.
        const std::string path = File("Type of RSM: First Order Response Surface" + end + "1 factor(s):" + end + "x" +
                                      end + "1 response variable(s):" + end + "y" + end + "START" + end + "1;2" + end +
                                      "3;4" + end);
        ASSERT_EQ(Read(path), 1) << capture_.all();
        EXPECT_EQ(k_, 1);
        EXPECT_EQ(m_, 1);
        EXPECT_EQ(factorList_, std::vector<std::string>({"x"}));
        ASSERT_EQ(rows_.size(), 2u);
        EXPECT_EQ(rows_[1], std::vector<double>({3, 4}));
    }
}

TEST_F(RsmFiles, OrderThreeSurfaceFeedsCreateRsmSpace)
{
    std::string text = "Type of RSM: order : 3\n2 factor(s):\nx\ny\n1 response variable(s):\nz\nSTART\n";
    // Ten single-value rows for two factors at order 3; row 6 is x^3, so at x = 2 the value is 8.
    for (int i = 0; i < 10; ++i) text += std::to_string(i == 6 ? 1 : 0) + "\n";  // x^3
    const std::string path = File(text);
    int k = 0, m = 0, type = 0;
    double*** mats = nullptr;
    // Outputs the caller does not need may be passed as null.
    ASSERT_EQ(rsmread(path.c_str(), &k, &m, nullptr, nullptr, &mats, nullptr, nullptr, &type), 1);
    EXPECT_EQ(type, 3);
    int h = CreateRsmSpace(&type, &k, &m, mats, nullptr, nullptr);
    // The matrices are freed before evaluating, so the handle does not depend on the read buffers.
    FreeRsmMatrices(&type, &k, &m, mats);
    ASSERT_GE(h, 0);
    const double x[2] = {2.0, 5.0};
    int one = 1;
    double v = 0;
    ASSERT_EQ(rsmeval(&h, &one, x, &v), 1);
    EXPECT_EQ(v, 8.0);
}

TEST_F(RsmFiles, UnusedInputsAndTheirEarlyEnd)
{
    // The heading announces three entries, and three lines follow it. The line that is not a "name
    // = value" pair is dropped, which leaves only A and B.
    const std::string path = File(
        "Type of RSM: First Order Response Surface\n"
        "3 unused input(s):\nA = 1.5\nnot a pair\nB = x\n"
        "1 factor(s):\nF\n1 response variable(s):\nR\nSTART\n1;2\n3;4\n");
    ASSERT_EQ(Read(path), 1);
    // A first-order surface is reported as type 0.
    EXPECT_EQ(type_, 0);
    EXPECT_EQ(unusedList_, std::vector<std::string>({"A", "B", "1.5", "x"}));
    EXPECT_EQ(factorList_, std::vector<std::string>({"F"}));
    EXPECT_EQ(rows_[1], std::vector<double>({3, 4}));
}

TEST_F(RsmFiles, Failures)
{
    const std::string head = "Type of RSM: First Order Mix response Surface\n1 factor(s):\nx\n";
    struct Case {
        std::string text;
        int responses;
        const char* message;
    } cases[] = {
        {head + "1 response variable(s):\ny\nSTART\n1;2\n3;4\nSTART\n1;2\n3;4\n", 0,
         "\nResponses undefined or more matrices than responses.\n"},
        {head + "START\n1;2\n3;4\n", 1, "\nquadratic_mat_list not initalised.\n"},
        {head + "START\n1;2\n3;4\n", 0, "\nResponses undefined or more matrices than responses.\n"},
        {head + "1 response variable(s):\ny\n1 response variable(s):\ny\n", 0, "\nMulti definition of Responses.\n"},
        {head + "1 response variable(s):\ny\nSTART\n1;x\n", 0, "\nBad number format for quadratic matrix.\n"},
        {head + "1 response variable(s):\ny\nSTART\n1 2\n3;4\n", 0, "\nBad number format for quadratic matrix.\n"},
        {head + "1 response variable(s):\ny\nSTART\n1;2\n", 0,
         "\nAn error occurs while reading quadratic matrix in '%s'.\n"},
        {head + "2 things:\n", 0, "\nread_error.\n"},
        // a heading's text is taken to the end of its line: trailing blanks make it another text
        {"1 factor(s):   \nx\n", 0, "\nread_error.\n"},
        {head + "1 response variable(s): \ny\n", 0, "\nread_error.\n"},
        {"1 unused input(s):\t\na = 1\n", 0, "\nread_error.\n"},
        {"1 factor(s):  \r\nx\n", 0, "\nread_error.\n"},
        {"3 factor(s):\na\nb\n", 0, "\nError occured while reading factor names.\n"},
        {"2 response variable(s):\na\n", 0, "\nError occured while reading response names.\n"},
        {"2 unused input(s):\na = 1\n", 0, "\nError occured while reading unused input names.\n"},
        {"1 factor(s):\nx\n1 response variable(s):\ny\nSTART\n1\n", 0,
         "\nThe type of response surface is not given before the coefficients in '%s'.\n"},
        {"nothing here\n", 0, ""},
        {head + "1 response variable(s):\ny\nSTART\n1;2\n3;4\n2 factor(s):\na\nb\n", 0,
         "\nThe coefficient matrices of '%s' do not match its factors and type.\n"},
        {head + "1 response variable(s):\ny\nSTART\n1;2\n3;4\nType of RSM: order : 3\n", 0,
         "\nThe coefficient matrices of '%s' do not match its factors and type.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        capture_.clear();
        const std::string path = File(c.text);
        EXPECT_EQ(Read(path, c.responses), 0);
        std::string expected = c.message;
        // Messages that name the file carry a %s, which is replaced by the path written for this
        // case.
        if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, path);
        if (expected.empty())
            EXPECT_EQ(capture_.all(stdout), "");
        else
            EXPECT_EQ(capture_.all(stderr), expected);
    }
    capture_.clear();
    // A file that cannot be opened is reported by name, and the read returns 0.
    EXPECT_EQ(Read(dir_.file("missing")), 0);
    EXPECT_EQ(capture_.all(stderr), "\nUnable to open '" + dir_.file("missing") + "'.\n");

    // an order whose term count runs past the int range is refused before reading a row
    capture_.clear();
    // With 1000 factors at order 1000 the term count is C(2000, 1000), so the read is refused
    // after the headings and before any row is read.
    std::string names;
    for (int i = 0; i < 1000; ++i) names += "a\n";
    const std::string huge =
        File("Type of RSM: order : 1000\n1000 factor(s):\n" + names + "1 response variable(s):\ny\nSTART\n1\n");
    EXPECT_EQ(Read(huge), 0);
    EXPECT_NE(capture_.all(stderr).find("has too many terms"), std::string::npos);
}

TEST_F(RsmFiles, JacobianFiles)
{
    // After a blank line the header gives n m p. A (n*n), B (n*m), C (p*n), D (p*m) and then n
    // states follow, with numbers read across line breaks: 1..4, 5 6, 7 8, 9, then 0.5 and 1.5.
    const std::string ok = File("\n2 1 1 at t = 3.5\n1 2\n3 4\n5 6\n7 8\n9\n  0.5\n1.5\n");
    int n, m, p;
    double *a, *b, *c, *d, *x;
    // The returned arrays are released with free(), so the caller owns them.
    ASSERT_EQ(zyrreadjac(ok.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::vector<double>(a, a + 4), std::vector<double>({1, 2, 3, 4}));
    EXPECT_EQ(std::vector<double>(c, c + 2), std::vector<double>({7, 8}));
    EXPECT_EQ(d[0], 9.0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(std::vector<double>(x, x + 2), std::vector<double>({0.5, 1.5}));
    for (double* q : {a, b, c, d, x}) free(q);

    // too few state lines: matrices kept, no states
    const std::string shortStates = File("3 1 1\n1 2 3 4 5 6 7 8 9\n1 2 3\n1 2 3\n1\n1\n2\n");
    ASSERT_EQ(zyrreadjac(shortStates.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 1);
    EXPECT_EQ(x, nullptr);
    for (double* q : {a, b, c, d}) free(q);

    capture_.clear();
    // A nilpotency line in place of the data marks a DAE model, and the call refuses it with a
    // null A.
    const std::string dae = File("2 1 1\n1 2 3 4 5 6 7 8 9\nnilpotency index 2\n");
    EXPECT_EQ(zyrreadjac(dae.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(capture_.all(stderr), "\nFile '" + dae + "' seems to come from a DAE system. This is not authorized.\n");

    capture_.clear();
    const std::string zero = File("2 0 1\n");
    EXPECT_EQ(zyrreadjac(zero.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 0);
    EXPECT_EQ(capture_.all(stderr),
              "\nFile '" + zero + "' contains some negative or nul dimensions. This is not authorized.\n");

    capture_.clear();
    // A 100000 x 100000 A matrix would need 1e10 doubles and is refused before any allocation is
    // reported.
    const std::string huge = File("100000 100000 1\n1\n");
    EXPECT_EQ(zyrreadjac(huge.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 0);
    EXPECT_NE(capture_.all(stderr).find("will reach machine limits"), std::string::npos);

    // a short matrix stops the run
    const std::string cut = File("2 1 1\n1 2 3 4\n5\n");
    try {
        zyrreadjac(cut.c_str(), &n, &m, &p, &a, &b, &c, &d, &x);
        ADD_FAILURE() << "the run should have stopped";
    } catch (const zyr::runtime::SimulationExit& e) {
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_NE(capture_.all(stderr).find("Unable to read B matrix."), std::string::npos);
}

// A line that holds a NUL byte stops the run naming the file and the line, in the
// response-surface reader and in the Jacobian reader, where a read cut at the byte would take
// "1" for "1<NUL>0.5" or lose the heading after it.
TEST_F(RsmFiles, ALineHoldingANulByteStopsTheRun)
{
    using namespace std::string_literals;
    const std::string head = "Type of RSM: First Order Mix response Surface\n1 factor(s):\nx\n";
    struct Case {
        std::string text;
        bool jacobian;
        int line;
    } cases[] = {
        {head + "1 response variable(s):\ny\nSTART\n1;2\0junk\n3;4\n"s, false, 7},
        {"1 factor(s):\0\nx\n"s, false, 1},
        {"\n2 1 1\n1 2\n3 4\n5 6\n7 8\n9\n  0.5\n1\0.5\n"s, true, 9},
        {"\0\n2 1 1\n1 2 3 4 5 6 7 8 9\n"s, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        capture_.clear();
        const std::string path = File(c.text);
        try {
            if (c.jacobian) {
                int n, m, p;
                double *a, *b, *cc, *d, *x;
                zyrreadjac(path.c_str(), &n, &m, &p, &a, &b, &cc, &d, &x);
            } else {
                Read(path);
            }
            ADD_FAILURE() << "the run should have stopped";
        } catch (const zyr::runtime::SimulationExit& e) {
            EXPECT_EQ(e.status(), 1);
        }
        EXPECT_NE(capture_.all(stderr).find("Line " + std::to_string(c.line) + " of file '" + path + "'"),
                  std::string::npos)
            << capture_.all(stderr);
    }
}

TEST_F(RsmFiles, StateSpaceFiles)
{
    // Inputs, outputs and states are given in that order with labels after the numbers. The values
    // 1 to 11 then fill A (4), B (2), C (2), D (1) and x (2).
    const std::string named = File(
        "STATSP model\n1 number of inputs\n1 number of outputs\n2 number of states\n"
        "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    int n, m, p;
    double *a, *b, *c, *d, *x;
    ASSERT_EQ(zyrreadssp(named.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(std::vector<double>(b, b + 2), std::vector<double>({5, 6}));
    EXPECT_EQ(d[0], 9.0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x[1], 11.0);
    for (double* q : {a, b, c, d, x}) free(q);

    // A trailing word after a number is ignored. With n = m = p = 1, the values 2 to 5 fill A to D
    // and no states follow.
    const std::string positional = File("STATSP\n1\n1\n1\n2 first\n3\n4\n5\n");
    ASSERT_EQ(zyrreadssp(positional.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 1);
    EXPECT_EQ(a[0], 2.0);
    EXPECT_EQ(x, nullptr);
    for (double* q : {a, b, c, d}) free(q);

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"TRANSF\n", "\nFile '%s' contains a transfer function. State space model required.\n"},
        {"1 2 3\n", "\nFile '%s' contains some nul dimensions. This is not authorized.\n"},
        {"STATSP\n1\n0\n1\n", "\nFile '%s' contains some nul dimensions. This is not authorized.\n"},
        {"STATSP\n1\n-1\n1\n", "\nFile '%s' contains some negative or nul dimensions. This is not authorized.\n"},
        {"STATSP\n1\n1\n1\n1\n2\n", ""},
        {"STATSP\n1\n1\n1\n1\nx\n3\n4\n", ""},
        {"STATSP\n1\n1\n", ""},
        {"", "\nUnable to read '%s'\n"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.text);
        capture_.clear();
        const std::string path = File(cs.text);
        EXPECT_EQ(zyrreadssp(path.c_str(), &n, &m, &p, &a, &b, &c, &d, &x), 0);
        EXPECT_EQ(a, nullptr);
        std::string expected = cs.message;
        if (expected.find("%s") != std::string::npos) expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(capture_.all(stderr), expected);
    }
}

}  // namespace
