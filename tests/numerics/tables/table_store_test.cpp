// In-memory table store: adds, lookups, ids, copies and the end of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "numerics/tables/table_store.h"
#include "core/exit_trap.h"
#include "core/strings.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// Each test gets a fresh system_ and capture_, and capture_ collects the text written during the
// test so messages printed to stderr can be compared exactly.
class TableStore : public ::testing::Test {
protected:
    zyr::test::CurrentSystem system_;
    zyr::test::ScopedCapture capture_;
};

// The store hands out buffers the caller must free(); Take copies the first n doubles into a
// vector and frees p, so one EXPECT_EQ can check a whole buffer. p must come from malloc and hold
// at least n values.
std::vector<double> Take(double* p, int n)
{
    std::vector<double> v(p, p + n);
    free(p);
    return v;
}

TEST_F(TableStore, NdEntryKeepsUnitsAndTokensAndHandsOutCopies)
{
    const int sizes[2] = {2, 3};
    double axes[5] = {0, 1, 10, 20, 30};
    double values[6] = {1, 2, 3, 4, 5, 6};
    const char* units[3] = {"V", "degC", "%"};
    // Two axes of 2 and 3 points: the axes array holds 2 + 3 = 5 values, one axis after the other,
    // and the values array holds 2 * 3 = 6.
    rtablend_add("cell.tab", 2, sizes, axes, values, const_cast<char* const*>(units), TABLE_ID_FILE_COPY);
    const char* tokens[2] = {"T", "SoC"};
    // Tokens are attached to an entry that already exists under the same name and id, here the
    // file copy made just above.
    rtable_tokens_add("cell.tab", 1, const_cast<char* const*>(tokens), 2, TABLE_ID_FILE_COPY);
    // The lookup below still expects 1 in values[0], so changing the caller's array after the add
    // must not reach the stored table.
    values[0] = 99;  // the store keeps its own copy

    TableHeader* header = NewTableHeader();
    int dims = 0;
    int* s = nullptr;
    double *a = nullptr, *v = nullptr;
    // With dims set to 0 any dimension is accepted and written back. The result is the number of
    // values (2 * 3 = 6). s, a and v are new buffers that the caller frees.
    ASSERT_EQ(rtablend_from_memory("cell.tab", &dims, &s, &a, &v, header, TABLE_ID_FILE_COPY), 6);
    EXPECT_EQ(dims, 2);
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], 3);
    free(s);
    EXPECT_EQ(Take(a, 5), std::vector<double>({0, 1, 10, 20, 30}));
    EXPECT_EQ(Take(v, 6), std::vector<double>({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(header->unitCount, 3);
    EXPECT_STREQ(header->units[1], "degC");
    ASSERT_EQ(header->tokenCount, 2);
    EXPECT_STREQ(header->tokens[1], "SoC");
    FreeTableHeader(header);

    // another id, or the registered-table presence test, does not see the file copy
    dims = 0;
    // A lookup under another id fails with -1 even though the name exists, and a null header is
    // accepted.
    EXPECT_EQ(rtablend_from_memory("cell.tab", &dims, &s, &a, &v, nullptr, TABLE_ID_REGISTERED), -1);
    // The in-memory check finds only registered tables, so a file copy under the same name reports
    // 0.
    EXPECT_EQ(rtablend_in_memory("cell.tab", &dims), 0);

    char** t = nullptr;
    int count = -1;
    // Returns 1 when the entry has tokens and 0 when the name is absent. In the absent case t is
    // set to null and count to 0.
    ASSERT_EQ(rtable_tokens_from_memory("cell.tab", &t, &count, TABLE_ID_FILE_COPY), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(t[0], "T");
    FreeStringList(t, count);
    EXPECT_EQ(rtable_tokens_from_memory("other.tab", &t, &count, TABLE_ID_FILE_COPY), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(TableStore, DimensionRequestsAndDuplicateNames)
{
    const int sizes[3] = {2, 1, 1};
    const double axes[4] = {0, 1, 5, 7};
    const double first[2] = {1, 2}, second[2] = {3, 4};
    // Registering the same name twice stores both entries (the count below is 2), but a lookup
    // returns the first one.
    rtablend_register("t3", 3, sizes, axes, first, nullptr);
    rtablend_register("t3", 3, sizes, axes, second, nullptr);
    int dims = 2;
    int* s = nullptr;
    double *a = nullptr, *v = nullptr;
    // A nonzero dims is a demand: 2 requested against 3 stored fails with -1 and prints both
    // numbers.
    EXPECT_EQ(rtablend_from_memory("t3", &dims, &s, &a, &v, nullptr, TABLE_ID_REGISTERED), -1);
    EXPECT_EQ(capture_.all(stderr), "Table dimension does not correspond to requested value (2 and 3).\n");
    dims = 0;
    // 2 * 1 * 1 = 2 values, and dims is filled in with 3.
    ASSERT_EQ(rtablend_from_memory("t3", &dims, &s, &a, &v, nullptr, TABLE_ID_REGISTERED), 2);
    EXPECT_EQ(dims, 3);
    EXPECT_EQ(Take(v, 2), std::vector<double>({1, 2}));  // the first of two equal entries
    free(s);
    free(a);
    EXPECT_TRUE(rtablend_in_memory("t3", &dims));
    // List 1 holds the N-D entries. Both registrations of "t3" are counted.
    EXPECT_EQ(zyr::numerics::StoredTableCount(1), 2);

    int nx, ny, nz;
    double *x, *y, *z;
    // The 3-D reader splits the flat axes {0, 1, 5, 7} by the sizes {2, 1, 1}, so the z axis is
    // the single value 7.
    ASSERT_EQ(rtable3d_from_memory("t3", &nx, &ny, &nz, &x, &y, &z, &v, TABLE_ID_REGISTERED), 2);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(Take(z, 1), std::vector<double>({7}));
    free(x);
    free(y);
    free(v);
}

TEST_F(TableStore, ZeroDimensionalMultiLineAndXY)
{
    const double v0[3] = {1, 2, 3};
    const char* unit[1] = {"kg"};
    rtable0d_add("list", 3, v0, const_cast<char* const*>(unit), TABLE_ID_REGISTERED);
    int count = 0;
    double* v = nullptr;
    ASSERT_EQ(rtable0d_from_memory("list", &count, &v, TABLE_ID_REGISTERED), 3);
    EXPECT_EQ(Take(v, 3), std::vector<double>({1, 2, 3}));
    // A lookup under the wrong id returns -1, sets count to -1 and sets v to null.
    EXPECT_EQ(rtable0d_from_memory("list", &count, &v, TABLE_ID_FILE_COPY), -1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(rtable0d_in_memory("list"));

    const char* lines[3] = {"# note", "a b", "c"};
    rtable_multi_line_register("ml", const_cast<char* const*>(lines), 3);
    // With the third argument 1, lines starting with '#' are dropped, so 3 lines become 2. With 0
    // all 3 are returned. An absent name gives null and a count of -1.
    char** got = rtable_multi_line_from_memory("ml", &count, 1, TABLE_ID_REGISTERED);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(got[0], "a b");
    FreeStringList(got, count);
    got = rtable_multi_line_from_memory("ml", &count, 0, TABLE_ID_REGISTERED);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(got[0], "# note");
    FreeStringList(got, count);
    EXPECT_EQ(rtable_multi_line_from_memory("none", &count, 0, TABLE_ID_REGISTERED), nullptr);
    EXPECT_EQ(count, -1);

    const double xy[6] = {1, 4, 2, 5, 3, 6};
    // 2 rows by 3 columns: the 6 values are stored and returned in the order given.
    rtablexy_register("xy", 2, 3, xy, nullptr);
    int rows = -1, columns = -1;
    ASSERT_EQ(rtablexy_from_memory("xy", &rows, &columns, &v, nullptr, TABLE_ID_REGISTERED), 6);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(Take(v, 6), std::vector<double>({1, 4, 2, 5, 3, 6}));
    // Unlike the 0-D lookup, a failed XY lookup sets rows and columns to 0, not -1.
    EXPECT_EQ(rtablexy_from_memory("xy", &rows, &columns, &v, nullptr, TABLE_ID_FILE_COPY), -1);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);

    // tokens for a kind without axes change nothing
    const char* tok[1] = {"x"};
    // These are token adds for "list" and "ml", entries whose kinds have no axes. The lookup below
    // still reports 0, so no tokens were attached.
    rtable_tokens_add("list", 10, const_cast<char* const*>(tok), 1, TABLE_ID_REGISTERED);
    rtable_tokens_add("ml", 13, const_cast<char* const*>(tok), 1, TABLE_ID_REGISTERED);
    char** t = nullptr;
    EXPECT_EQ(rtable_tokens_from_memory("list", &t, &count, TABLE_ID_REGISTERED), 0);
}

TEST_F(TableStore, MultipleSliceTables)
{
    const int points[3] = {2, 1, 2};
    const double x[5] = {0, 1, 0, 0, 2}, y[3] = {10, 20, 30}, v[5] = {1, 2, 3, 4, 5};
    const char* units[3] = {"W", "s", "degC"};
    // Three slices with {2, 1, 2} points: x and v hold 2 + 1 + 2 = 5 values each, and y holds one
    // value per slice (3). The lookup returns the slice count.
    rtablemd_register("md", 3, points, x, y, v, const_cast<char* const*>(units));
    int* p = nullptr;
    double *xs, *ys, *vs;
    TableHeader* h = NewTableHeader();
    ASSERT_EQ(rtablemd_from_memory("md", &p, &xs, &ys, &vs, h, TABLE_ID_REGISTERED), 3);
    EXPECT_EQ(p[2], 2);
    EXPECT_EQ(Take(ys, 3), std::vector<double>({10, 20, 30}));
    EXPECT_STREQ(h->units[2], "degC");
    free(p);
    free(xs);
    free(vs);

    const int perPart[2] = {1, 2};
    const double z[2] = {-1, 1};
    const char* units4[4] = {"W", "s", "degC", "m"};
    // Two parts with {1, 2} slices add up to the 3 slices given. z holds one value per part, and
    // the units gain a fourth entry.
    rtablem3d_register("m3", 2, 3, points, perPart, x, y, z, v, const_cast<char* const*>(units4));
    int parts = 0;
    int* spp = nullptr;
    double* zs = nullptr;
    ASSERT_EQ(rtablem3d_from_memory("m3", &parts, &p, &spp, &xs, &ys, &zs, &vs, h, TABLE_ID_REGISTERED), 3);
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(spp[1], 2);
    EXPECT_EQ(Take(zs, 2), std::vector<double>({-1, 1}));
    EXPECT_STREQ(h->units[3], "m");
    free(p);
    free(spp);
    free(xs);
    free(ys);
    free(vs);
    FreeTableHeader(h);

    // slices per part that do not add up to the slice count are refused, nothing stored
    const int wrong[2] = {1, 1};
    // The slices per part, {1, 1}, add up to 2, not 3, so the entry is refused.
    rtablem3d_register("bad", 2, 3, points, wrong, x, y, z, v, nullptr);
    EXPECT_FALSE(rtablem3d_in_memory("bad"));
}

TEST_F(TableStore, MultipleTablesOfAnyOrdinarySizeAreKept)
{
    // 10 curves of 10 points hold 100 values (10^10 is no size of anything); 16 slices of 20
    // points, in 4 parts, hold 320.
    struct Case {
        int parts;  // 0: a multiple 1-D table
        int slices;
        int points;
    } cases[] = {{0, 10, 10}, {0, 3, 1000}, {4, 16, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, " + std::to_string(c.slices) + " x " +
                     std::to_string(c.points));
        capture_.clear();
        const std::string name = "big" + std::to_string(c.parts) + "_" + std::to_string(c.slices);
        // Every slice gets c.points points, so total = slices * points, for example 4 parts of 16
        // slices: 16 * 20 = 320.
        const std::vector<int> points(static_cast<size_t>(c.slices), c.points);
        const size_t total = static_cast<size_t>(c.slices) * static_cast<size_t>(c.points);
        std::vector<double> x(total), v(total), y(static_cast<size_t>(c.slices));
        for (size_t i = 0; i < total; ++i) {
            // x restarts at 0 in each slice, so its last value is points - 1. v counts up through
            // all slices, so its last value is total - 1.
            x[i] = static_cast<double>(i % static_cast<size_t>(c.points));
            v[i] = static_cast<double>(i);
        }
        for (int i = 0; i < c.slices; ++i) y[static_cast<size_t>(i)] = 10.0 * i;
        int* p = nullptr;
        double *xs = nullptr, *ys = nullptr, *vs = nullptr;
        if (c.parts == 0) {
            rtablemd_register(name.c_str(), c.slices, points.data(), x.data(), y.data(), v.data(), nullptr);
            EXPECT_TRUE(rtablemd_in_memory(name.c_str()));
            ASSERT_EQ(rtablemd_from_memory(name.c_str(), &p, &xs, &ys, &vs, nullptr, TABLE_ID_REGISTERED), c.slices);
        } else {
            // Slices are split evenly: 16 / 4 = 4 per part. Every case here divides exactly.
            const std::vector<int> perPart(static_cast<size_t>(c.parts), c.slices / c.parts);
            const std::vector<double> z(static_cast<size_t>(c.parts), 1.0);
            rtablem3d_add(name.c_str(), c.parts, c.slices, points.data(), perPart.data(), x.data(), y.data(), z.data(),
                          v.data(), nullptr, TABLE_ID_FILE_COPY);
            int parts = 0;
            int* spp = nullptr;
            double* zs = nullptr;
            ASSERT_EQ(
                rtablem3d_from_memory(name.c_str(), &parts, &p, &spp, &xs, &ys, &zs, &vs, nullptr, TABLE_ID_FILE_COPY),
                c.slices);
            EXPECT_EQ(parts, c.parts);
            EXPECT_EQ(spp[c.parts - 1], c.slices / c.parts);
            free(spp);
            free(zs);
        }
        EXPECT_EQ(p[c.slices - 1], c.points);
        EXPECT_EQ(Take(vs, static_cast<int>(total)).back(), static_cast<double>(total - 1));
        EXPECT_EQ(Take(xs, static_cast<int>(total)).back(), static_cast<double>(c.points - 1));
        EXPECT_EQ(Take(ys, c.slices).back(), 10.0 * (c.slices - 1));
        free(p);
        // Sizes like these must be stored without any message.
        EXPECT_EQ(capture_.all(), "");
    }

    // Points that an int cannot count in all are still refused.
    const int huge[2] = {2000000000, 2000000000};
    const double none[1] = {0};
    // 2e9 + 2e9 = 4e9 points exceeds the int range, so the add prints its message and stores
    // nothing.
    rtablemd_register("huge", 2, huge, none, none, none, nullptr);
    EXPECT_FALSE(rtablemd_in_memory("huge"));
    EXPECT_EQ(capture_.all(stderr), "\nrtablemd_add: invalid sizes for table 'huge'; nothing stored.\n");
}

TEST_F(TableStore, ListsGrowByFiveAndEmptyAtTheEndOfTheRun)
{
    const double v[1] = {1};
    // List 0 holds 0-D tables. Six adds grow its capacity in steps of five, from 5 to 10.
    for (int i = 0; i < 6; ++i) rtable0d_register(("t" + std::to_string(i)).c_str(), 1, v);
    EXPECT_EQ(zyr::numerics::StoredTableCapacity(0), 10);
    EXPECT_EQ(zyr::numerics::StoredTableCount(0), 6);
    // The end-of-run call empties the lists and releases their capacity. The next add starts again
    // with room for five.
    ZyrcallAtEnd(0);
    EXPECT_EQ(zyr::numerics::StoredTableCapacity(0), 0);
    EXPECT_FALSE(rtable0d_in_memory("t0"));
    rtable0d_register("again", 1, v);
    EXPECT_EQ(zyr::numerics::StoredTableCapacity(0), 5);
}

TEST_F(TableStore, StringListServices)
{
    const char* list[4] = {"#a", "b", "#c", "d"};
    int copied = -1;
    // With the last argument 1, '#' lines are skipped, so 4 strings become 2: "b" and "d". A null
    // source gives null and a count of 0.
    char** c = CopyStringList(const_cast<char* const*>(list), 4, &copied, 1);
    ASSERT_EQ(copied, 2);
    EXPECT_STREQ(c[1], "d");
    FreeStringList(c, copied);
    EXPECT_EQ(CopyStringList(nullptr, 3, &copied, 0), nullptr);
    EXPECT_EQ(copied, 0);

    int count = 0;
    // Growing a list keeps its existing entries, sets every new slot to null and writes the new
    // size back to count.
    char** l = ResizeTheList(nullptr, &count, 3);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(l[2], nullptr);
    l[0] = strdup("x");
    l = ResizeTheList(l, &count, 5);
    EXPECT_STREQ(l[0], "x");
    EXPECT_EQ(l[4], nullptr);
    FreeStringList(l, count);

    // the count of an absent list (-1) holds no entry: nothing is written before the buffer
    count = -1;
    l = ResizeTheList(nullptr, &count, 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(l[0], nullptr);
    EXPECT_EQ(l[1], nullptr);
    FreeStringList(l, count);
}

// Running out of memory while an entry is made: for the entry record the add stops with its
// entry text; for the copy of the name the string copy's message comes first and the add stops
// with the text of its copies. Nothing is stored either way, and a later add succeeds.
TEST_F(TableStore, EntryAndNameCopyFailuresStopWithTheirTexts)
{
    const double v[2] = {1, 2};
    const int one[1] = {2};
    const int slices[1] = {1};
    const char* lines[1] = {"a"};
    // list is the StoredTableCount index for the kind, and add makes one entry named "t" under id
    // 2 from the shared inputs.
    struct Case {
        const char* kind;
        int list;
        void (*add)(const double*, const int*, const int*, const char* const*);
        const char* entryText;
        const char* nameText;
    };
    const Case cases[] = {
        {"0-D", 0,
         [](const double* v, const int*, const int*, const char* const*) { rtable0d_add("t", 2, v, nullptr, 2); },
         "rtable0d_add failed to calloc memory", "rtable0d_add failed to malloc memory"},
        {"N-D", 1,
         [](const double* v, const int* n, const int*, const char* const*) {
             rtablend_add("t", 1, n, v, v, nullptr, 2);
         },
         "rtablend_add failed to calloc memory", "rtablend_add failed to malloc memory"},
        {"XY", 5,
         [](const double* v, const int*, const int*, const char* const*) { rtablexy_add("t", 1, 2, v, nullptr, 2); },
         "rtablexy_add failed to calloc memory", "rtablexy_add failed to malloc memory"},
        {"multiple 1-D", 2,
         [](const double* v, const int* n, const int*, const char* const*) {
             rtablemd_add("t", 1, n, v, v, v, nullptr, 2);
         },
         "rtablemd_add failed to calloc memory", "rtablemd_add failed to malloc memory"},
        {"multiple 3-D", 3,
         [](const double* v, const int* n, const int* s, const char* const*) {
             rtablem3d_add("t", 1, 1, n, s, v, v, v, v, nullptr, 2);
         },
         "rtablem3d_add tablesm3d_ptr", "rtablem3d_add name, x_f_sizes, y_sizes, xvalues etc."},
        {"multi-line", 4,
         [](const double*, const int*, const int*, const char* const* l) {
             rtable_multi_line_add("t", const_cast<char* const*>(l), 1, 2);
         },
         "rtable_multi_line_add failed to calloc memory", "rtable_multi_line_add failed to calloc memory"},
    };
    const std::string copyLine = "CopyString error : unable to allocate memory.\n";
    auto stopText = [](const char* text) {
        return std::string("\n\nCould not allocate storage in ") + text + "\nTerminating program\n";
    };
    for (const Case& c : cases) {
        for (int failing = 0; failing < 2; ++failing) {
            capture_.clear();
            // 0 makes the entry record's allocation fail and 1 the name copy's. The hook is reset
            // to -1 before the checks, so the count check and the later successful add run with
            // normal allocation.
            zyr::numerics::testing::FailTableStoreAllocation(failing);
            // The stop is raised as SimulationExit, so the test can catch it and continue with the
            // next case.
            EXPECT_THROW(c.add(v, one, slices, lines), zyr::runtime::SimulationExit) << c.kind << failing;
            zyr::numerics::testing::FailTableStoreAllocation(-1);
            // A failed name copy prints the string copy's line before the add's own stop text. The
            // multi-line case uses the same text for both failures.
            const std::string expected = failing == 0 ? stopText(c.entryText) : copyLine + stopText(c.nameText);
            EXPECT_EQ(capture_.all(stderr), expected) << c.kind << failing;
            EXPECT_EQ(zyr::numerics::StoredTableCount(c.list), 0) << c.kind << failing;
        }
        capture_.clear();
        // After both failures, a plain add stores exactly one entry and prints nothing, which
        // shows the failed adds left nothing behind.
        c.add(v, one, slices, lines);
        EXPECT_EQ(zyr::numerics::StoredTableCount(c.list), 1) << c.kind;
        EXPECT_EQ(capture_.all(stderr), "") << c.kind;
    }
}

}  // namespace
