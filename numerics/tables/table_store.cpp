// The in-memory table store.
#include "numerics/tables/table_store.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "numerics/tables/table_paths.h"
#include "numerics/tables/table_readers_impl.h"
#include "core/at_end.h"
#include "core/c_arrays.h"
#include "core/messages.h"
#include "core/strings.h"

namespace {

// One list per kind of table. The enumerators double as the list numbers taken by
// FreeStoredTables, StoredTableCapacity and StoredTableCount. LIST_COUNT sizes g_lists.
enum StoreList { LIST_0D = 0, LIST_ND, LIST_MD, LIST_M3D, LIST_MULTILINE, LIST_XY, LIST_COUNT };
// Append grows a full list by this many slots. The first add reserves 5, and the sixth add
// reserves 10.
constexpr size_t kGrowth = 5;

// One stored table. Which members are filled depends on the list that holds it. Because Find
// matches name and id together, the same name can be held under id 1 and id 2 at once.
struct StoredTable {
    std::string name;
    std::vector<std::string> units;
    // Tells tables added with a unit list (even of empty names) apart from tables added without
    // one. FillHeader hands units to a header only when this is set.
    bool hasUnits = false;
    std::vector<std::string> tokens;
    // Set only by rtable_tokens_add, and only for a non-null list with a positive count.
    bool hasTokens = false;
    // Either TABLE_ID_REGISTERED or TABLE_ID_FILE_COPY in the callers shown. A lookup matches only
    // the exact id.
    int id = 0;
    // 0-D: values. N-D: ints = sizes, a = axis values, values. Multiple 1-D: ints = sizes,
    // a = x, b = y, values. Multiple 3-D: ints = points per slice, ints2 = slices per part,
    // a = x, b = y, c = z, values. Multi-line: lines. XY: rows, columns, values.
    std::vector<int> ints;
    // Used only by multiple 3-D tables: the number of slices in each z part.
    std::vector<int> ints2;
    std::vector<double> a, b, c, values;
    std::vector<std::string> lines;
    // rows and columns are used only by XY tables. Their product was checked to fit an int when
    // added.
    int rows = 0;
    int columns = 0;
    std::string zeroDUnit;  // 0-D copies of files: the file's unit, for the reader only
};

// capacity is tracked apart from the vector's own capacity, so growth in steps of kGrowth can be
// read back through StoredTableCapacity. exists records whether the at-end clean-up of this list
// is installed.
struct TableList {
    bool exists = false;
    size_t capacity = 0;
    std::vector<std::unique_ptr<StoredTable>> entries;
};

// Shared state of every add, lookup and clean-up, indexed by StoreList.
TableList g_lists[LIST_COUNT];

// The allocation seam: how many more of the adds' allocations succeed before one fails (-1:
// none fails).
int g_allocationsBeforeFailure = -1;

// Called before each allocation of an add (the entry, its name, its contents, the list's
// growth): throws std::bad_alloc where the seam makes this one fail.
void Allocating()
{
    // A negative count means the seam is disarmed, so nothing is counted.
    if (g_allocationsBeforeFailure < 0) return;
    // Post-decrement: with a count of 2, the first two calls pass (2 to 1, 1 to 0) and the third
    // throws, leaving -1. The seam is then disarmed.
    if (g_allocationsBeforeFailure-- == 0) throw std::bad_alloc();
}

// Stored names are the text after circuit placeholder expansion, when ExpandCircuitPlaceholder
// reports an expansion; a null name becomes empty. Find compares the name it is given with this
// stored text as is.
std::string StoredName(const char* name)
{
    std::string text = name ? name : "";
    std::string expanded;
    if (zyr::numerics::ExpandCircuitPlaceholder(text, &expanded)) return expanded;
    return text;
}

// Null entries become empty strings, so the vector always has count elements. A null list or a
// count of zero or less gives an empty vector.
std::vector<std::string> StringsOf(char* const* list, int count)
{
    std::vector<std::string> out;
    if (!list || count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.emplace_back(list[i] ? list[i] : "");
    return out;
}

// Starts an entry: the record, then its name and id. Running out of memory for the record stops
// the run with the operation's entry text; a name that cannot be copied says so as the string
// copy does and stops the run with nameText.
std::unique_ptr<StoredTable> StartEntry(const char* name, int id, const char* entryText, const char* nameText)
{
    std::unique_ptr<StoredTable> t;
    try {
        // The seam is consulted before each allocation, so it counts the record first and the name
        // second.
        Allocating();
        t = std::make_unique<StoredTable>();
    } catch (const std::bad_alloc&) {
        FatalAllocError(entryText);
    }
    try {
        Allocating();
        t->name = StoredName(name);
    } catch (const std::bad_alloc&) {
        // The message mirrors the one the string copy prints before the run stops with nameText.
        FPrintMessage(stderr, "CopyString error : unable to allocate memory.\n");
        FatalAllocError(nameText);
    }
    // The id is set only once the name exists, so a failed start never yields a half-named entry.
    t->id = id;
    return t;
}

// Appends an entry to a list, creating the list (and registering its clean-up) on first use.
void Append(int list, std::unique_ptr<StoredTable> entry, const char* reallocText)
{
    // Appends never look for an existing entry of the same name and id. A second add is stored
    // after the first, and Find keeps returning the first.
    TableList& l = g_lists[list];
    // On the first add to a list, its clean-up is installed once. FreeStoredTables clears exists,
    // so the first add after a clean-up installs it again.
    if (!l.exists) {
        l.exists = true;
        l.capacity = 0;
        InstallAtEnd(FreeStoredTables, list);
    }
    try {
        // The list grows only when its size reaches the tracked capacity. For example, size 5 with
        // capacity 5 reserves room for 10. Only these growth steps count against the allocation
        // seam.
        if (l.entries.size() == l.capacity) {
            Allocating();
            l.entries.reserve(l.capacity + kGrowth);
            l.capacity += kGrowth;
        }
        // The reserve above leaves room, so the push does not allocate. The list takes ownership
        // of the entry.
        l.entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        FatalAllocError(reallocText);
    }
}

// Linear search in insertion order, so the earliest entry with this name and id wins. A null name
// matches nothing.
const StoredTable* Find(int list, const char* name, int id)
{
    if (!name) return nullptr;
    for (const std::unique_ptr<StoredTable>& t : g_lists[list].entries)
        if (t->id == id && t->name == name) return t.get();
    return nullptr;
}

// The stored entries are not const objects, so casting the constness away to edit one is sound.
StoredTable* FindMutable(int list, const char* name, int id) { return const_cast<StoredTable*>(Find(list, name, id)); }

using zyr::runtime::MallocPtr;

// A malloc'd copy of count elements, owned until it is handed out; null for none. A failure
// stops the run naming the site.
template <class T>
MallocPtr<T> MallocCopy(const T* data, size_t count, const char* site)
{
    // A count of zero allocates nothing and returns null, so an empty stored array is handed out
    // as a null pointer rather than as a failure.
    if (count == 0) return nullptr;
    MallocPtr<T> p(zyr::runtime::MallocCopy(data, count));
    // Null for a nonzero count is an allocation failure and stops the run.
    if (!p) FatalAllocError(site);
    return p;
}

template <class T>
MallocPtr<T> MallocCopy(const std::vector<T>& v, const char* site)
{
    // Copies all of a vector; an empty vector yields null.
    return MallocCopy(v.data(), v.size(), site);
}

// A malloc'd copy of a list of names, null for none; a failure stops the run naming the site.
char** MallocStringList(const std::vector<std::string>& list, const char* site)
{
    // An empty list is handed out as null, not as an empty array.
    if (list.empty()) return nullptr;
    char** out = zyr::runtime::MallocStringList(list, list.size());
    if (!out) FatalAllocError(site);
    return out;
}

// Hands the stored unit and token names to a table header, replacing what it held.
void FillHeader(TableHeader* header, const StoredTable& t, const char* site)
{
    // A null header gets nothing; only the arrays are handed out.
    if (!header) return;
    // The header's earlier unit, unit-line and token lists are freed and zeroed first, so a header
    // reused after a file read does not leak them or keep stale names.
    FreeStringList(header->units, header->unitCount);
    header->units = nullptr;
    header->unitCount = 0;
    // Units from memory were read from no line of a file.
    free(header->unitLines);
    header->unitLines = nullptr;
    header->unitLineCount = 0;
    FreeStringList(header->tokens, header->tokenCount);
    header->tokens = nullptr;
    header->tokenCount = 0;
    // Tables added without units leave the header with none. For an N-D table of 2 dimensions,
    // unitCount becomes 3.
    if (t.hasUnits) {
        header->units = MallocStringList(t.units, site);
        header->unitCount = static_cast<int>(t.units.size());
    }
    if (t.hasTokens) {
        header->tokens = MallocStringList(t.tokens, site);
        header->tokenCount = static_cast<int>(t.tokens.size());
    }
}

// Sum and product of non-negative sizes; false on a negative size or an overflow of int.
// Such sizes are refused: they would copy past the end of the caller's arrays or wrap the count.
bool SumAndProduct(const int* sizes, int n, size_t* sum, size_t* product)
{
    // Example: sizes {3, 4} give sum 7 and product 12. No sizes (n of 0) give sum 0 and product 1.
    size_t s = 0, p = 1;
    for (int i = 0; i < n; ++i) {
        if (sizes[i] < 0) return false;
        size_t v = static_cast<size_t>(sizes[i]);
        s += v;
        // The overflow test comes before the multiply, so p never exceeds INT_MAX. A zero size
        // skips the test and makes the product 0.
        if (v != 0 && p > static_cast<size_t>(std::numeric_limits<int>::max()) / v) return false;
        p *= v;
    }
    // The sum must also fit an int, since counts derived from it are handed out as int.
    if (s > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    *sum = s;
    *product = p;  // 1 for a table of no axis: its one value
    return true;
}

// Sum of non-negative counts (the points of the curves or slices of a multiple table, whose
// values are their sum); false on a negative count or a sum beyond int.
bool SumOf(const int* counts, int n, size_t* sum)
{
    // Example: counts {2, 3} give 5. The bound is checked after each addition, so the running sum
    // cannot wrap.
    size_t s = 0;
    for (int i = 0; i < n; ++i) {
        if (counts[i] < 0) return false;
        s += static_cast<size_t>(counts[i]);
        if (s > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    }
    *sum = s;
    return true;
}

template <class T>
std::vector<T> VectorOf(const T* data, size_t count)
{
    // Null data or a zero count gives an empty vector. A null axis or value array is therefore
    // stored as empty, whatever size it is given.
    if (!data || count == 0) return {};
    return std::vector<T>(data, data + count);
}

void RefuseSizes(const char* routine, const char* name)
{
    // Only prints; the caller returns without storing and the run goes on.
    FPrintMessage(stderr, "\n%s: invalid sizes for table '%s'; nothing stored.\n", routine, name ? name : "");
}

// Registers a table of n dimensions given one axis array per dimension (a null one leaves its
// values out) as an n-D table, whose axes are one array.
void AddWithSeparateAxes(const char* routine, const char* name, int n, const int* sizes, const double* const* axes,
                         const double* values)
{
    // Only negative sizes are refused here. Overflow of the sum or product is left to
    // rtablend_add, which refuses those with its own message.
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        if (sizes[i] < 0) {
            RefuseSizes(routine, name);
            return;
        }
        total += static_cast<size_t>(sizes[i]);
    }
    std::vector<double> joined;
    try {
        // Reserving the full sum keeps the inserts below from reallocating.
        joined.reserve(total);
        for (int i = 0; i < n; ++i)
            if (axes[i]) joined.insert(joined.end(), axes[i], axes[i] + sizes[i]);
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtablend_add failed to malloc memory");
    }
    // Such tables are always stored under id 1, without units. rtablend_add copies the joined
    // axes, so the local vector may go at return.
    rtablend_add(name, n, sizes, joined.data(), values, nullptr, TABLE_ID_REGISTERED);
}

// Reads a stored n-D table of n (2 or 3) dimensions back with one axis array per dimension:
// the size of dimension i into *counts[i] and its axis into *axes[i]. The number of values, or
// -1 when there is no such table. `site` names the failure of a copy.
int FromMemoryWithSeparateAxes(const char* site, const char* name, int n, int* const* counts, double** const* axes,
                               double** values, int id)
{
    // Requests exactly n dimensions. rtablend_from_memory refuses a stored table of another count
    // with a message.
    int dimensions = n;
    int* sizes = nullptr;
    double* joined = nullptr;
    double* stored = nullptr;
    int total = rtablend_from_memory(name, &dimensions, &sizes, &joined, &stored, nullptr, id);
    // -1 covers both no table and a dimension mismatch; the outputs are then left untouched.
    if (total < 0) return -1;
    // Everything is owned here until every axis is copied: a copy that stops the run
    // releases what was made before it.
    MallocPtr<int> ownedSizes(sizes);
    MallocPtr<double> ownedJoined(joined);
    MallocPtr<double> ownedValues(stored);
    MallocPtr<double> copies[3];
    // The counts are written before the axis copies, so they are set even if a copy stops the run.
    for (int i = 0; i < n; ++i) *counts[i] = sizes[i];
    size_t offset = 0;
    for (int i = 0; i < n; ++i) {
        // Each axis is cut from a running offset. With sizes {3, 4}, x takes joined[0..2] and y
        // takes joined[3..6]. A zero size yields a null axis.
        copies[i] = MallocCopy(joined + offset, static_cast<size_t>(sizes[i]), site);
        offset += static_cast<size_t>(sizes[i]);
    }
    // The pointers are released to the caller only after every copy exists.
    for (int i = 0; i < n; ++i) *axes[i] = copies[i].release();
    *values = ownedValues.release();
    // The number of values, for example 12 for sizes {3, 4}.
    return total;
}

}  // namespace

extern "C" {

// The status argument is ignored, and list numbers out of range do nothing.
void FreeStoredTables(int, int list)
{
    if (list < 0 || list >= LIST_COUNT) return;
    TableList& l = g_lists[list];
    // Swapping with an empty vector frees the slot storage as well as the entries.
    std::vector<std::unique_ptr<StoredTable>>().swap(l.entries);
    l.capacity = 0;
    // Resetting capacity and exists makes the next add start the list afresh, with a new clean-up.
    l.exists = false;
}

// The unit list is ignored and no sizes are checked. A 0-D file copy's unit is attached later
// through KeepZeroDUnit.
void rtable0d_add(const char* name, int count, const double* values, char* const*, int id)
{
    std::unique_ptr<StoredTable> t =
        StartEntry(name, id, "rtable0d_add failed to calloc memory", "rtable0d_add failed to malloc memory");
    try {
        Allocating();
        // A negative count stores no values.
        t->values = VectorOf(values, count > 0 ? static_cast<size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtable0d_add failed to malloc memory");
    }
    Append(LIST_0D, std::move(t), "rtable0d_add failed to do a realloc");
}

// Stores the sizes, the axes of all dimensions in one array of length sum, and values of length
// product.
void rtablend_add(const char* name, int dimensions, const int* sizes, const double* axes, const double* values,
                  char* const* units, int id)
{
    size_t sum = 0, product = 0;
    // Zero dimensions with null sizes are accepted: no axes and one value. SumAndProduct never
    // reads sizes when n is 0.
    if (dimensions < 0 || (dimensions > 0 && !sizes) || !SumAndProduct(sizes, dimensions, &sum, &product)) {
        RefuseSizes("rtablend_add", name);
        return;
    }
    std::unique_ptr<StoredTable> t =
        StartEntry(name, id, "rtablend_add failed to calloc memory", "rtablend_add failed to malloc memory");
    try {
        Allocating();
        t->ints = VectorOf(sizes, static_cast<size_t>(dimensions));
        t->a = VectorOf(axes, sum);
        // Example: sizes {2, 3} copy 5 axis values and 6 values from the caller's arrays.
        t->values = VectorOf(values, product);
        if (units) {
            // dimensions + 1 unit names: entry 0 for the values, entry i for axis i.
            t->units = StringsOf(units, dimensions + 1);
            t->hasUnits = true;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtablend_add failed to malloc memory");
    }
    Append(LIST_ND, std::move(t), "rtablend_add failed to do a realloc");
}

// A 1-D table is an N-D table of one dimension, with x as its axis and y as its values. It is
// therefore found through the N-D lookups and rtablend_in_memory.
void rtable1d_add(const char* name, int n, const double* x, const double* y, char* const* units, int id)
{
    rtablend_add(name, 1, &n, x, y, units, id);
}

// Stored under id 1 with no units. The two axes are joined into one array by AddWithSeparateAxes.
void rtable2d_add(const char* name, int nx, int ny, const double* x, const double* y, const double* values)
{
    const int sizes[2] = {nx, ny};
    const double* axes[2] = {x, y};
    AddWithSeparateAxes("rtable2d_add", name, 2, sizes, axes, values);
}

void rtable3d_add(const char* name, int nx, int ny, int nz, const double* x, const double* y, const double* z,
                  const double* values)
{
    const int sizes[3] = {nx, ny, nz};
    const double* axes[3] = {x, y, z};
    AddWithSeparateAxes("rtable3d_add", name, 3, sizes, axes, values);
}

// n curves: sizes gives the points of each curve, x and values hold the sum of those, and y holds
// one value per curve. For example, sizes {2, 3} store 5 x, 2 y and 5 values.
void rtablemd_add(const char* name, int n, const int* sizes, const double* x, const double* y, const double* values,
                  char* const* units, int id)
{
    size_t total = 0;
    if (n < 0 || (n > 0 && !sizes) || !SumOf(sizes, n, &total)) {
        RefuseSizes("rtablemd_add", name);
        return;
    }
    std::unique_ptr<StoredTable> t =
        StartEntry(name, id, "rtablemd_add failed to calloc memory", "rtablemd_add failed to malloc memory");
    try {
        Allocating();
        t->ints = VectorOf(sizes, static_cast<size_t>(n));
        t->a = VectorOf(x, total);
        t->b = VectorOf(y, static_cast<size_t>(n));
        t->values = VectorOf(values, total);
        if (units) {
            // Three unit names.
            t->units = StringsOf(units, 3);
            t->hasUnits = true;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtablemd_add failed to malloc memory");
    }
    Append(LIST_MD, std::move(t), "rtablemd_add failed to do a realloc");
}

void rtablem3d_add(const char* name, int zParts, int ySlices, const int* pointsPerSlice, const int* slicesPerPart,
                   const double* x, const double* y, const double* z, const double* values, char* const* units, int id)
{
    size_t total = 0, slices = 0;
    // The slices of all z parts must add up to ySlices. For example, slicesPerPart {2, 1} needs
    // ySlices 3.
    if (zParts < 0 || ySlices < 0 || (ySlices > 0 && !pointsPerSlice) || (zParts > 0 && !slicesPerPart) ||
        !SumOf(pointsPerSlice, ySlices, &total) || !SumOf(slicesPerPart, zParts, &slices) ||
        slices != static_cast<size_t>(ySlices)) {
        RefuseSizes("rtablem3d_add", name);
        return;
    }
    std::unique_ptr<StoredTable> t =
        StartEntry(name, id, "rtablem3d_add tablesm3d_ptr", "rtablem3d_add name, x_f_sizes, y_sizes, xvalues etc.");
    try {
        Allocating();
        // x and values hold the total points of all slices, y one value per slice, z one value per
        // part.
        t->ints = VectorOf(pointsPerSlice, static_cast<size_t>(ySlices));
        t->ints2 = VectorOf(slicesPerPart, static_cast<size_t>(zParts));
        t->a = VectorOf(x, total);
        t->b = VectorOf(y, static_cast<size_t>(ySlices));
        t->c = VectorOf(z, static_cast<size_t>(zParts));
        t->values = VectorOf(values, total);
        if (units) {
            // Four unit names.
            t->units = StringsOf(units, 4);
            t->hasUnits = true;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtablem3d_add name, x_f_sizes, y_sizes, xvalues etc.");
    }
    Append(LIST_M3D, std::move(t), "rtablem3d_add failed to do a realloc");
}

// No sizes are checked; a count of zero or less stores no lines.
void rtable_multi_line_add(const char* name, char* const* lines, int count, int id)
{
    std::unique_ptr<StoredTable> t = StartEntry(name, id, "rtable_multi_line_add failed to calloc memory",
                                                "rtable_multi_line_add failed to calloc memory");
    try {
        Allocating();
        t->lines = StringsOf(lines, count);
    } catch (const std::bad_alloc&) {
        FatalAllocError("CopyStringList failed to malloc memory");
    }
    Append(LIST_MULTILINE, std::move(t), "rtable_multi_line_add failed to do a realloc");
}

void rtablexy_add(const char* name, int rows, int columns, const double* values, char* const* units, int id)
{
    size_t sum = 0, product = 0;
    const int sizes[2] = {rows, columns};
    // Refuses negative rows or columns and a rows times columns beyond int. The sum is not used.
    if (!SumAndProduct(sizes, 2, &sum, &product)) {
        RefuseSizes("rtablexy_add", name);
        return;
    }
    std::unique_ptr<StoredTable> t =
        StartEntry(name, id, "rtablexy_add failed to calloc memory", "rtablexy_add failed to malloc memory");
    try {
        Allocating();
        t->rows = rows;
        t->columns = columns;
        t->values = VectorOf(values, product);
        if (units) {
            // One unit name per column.
            t->units = StringsOf(units, columns);
            t->hasUnits = true;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtablexy_add failed to malloc memory");
    }
    Append(LIST_XY, std::move(t), "rtablexy_add failed to do a realloc");
}

// The short forms add under id 1. The 0-D and 1-D forms pass no units.
void rtable0d_register(const char* name, int count, const double* values)
{
    rtable0d_add(name, count, values, nullptr, TABLE_ID_REGISTERED);
}

void rtablend_register(const char* name, int dimensions, const int* sizes, const double* axes, const double* values,
                       char* const* units)
{
    rtablend_add(name, dimensions, sizes, axes, values, units, TABLE_ID_REGISTERED);
}

void rtable1d_register(const char* name, int n, const double* x, const double* y)
{
    rtable1d_add(name, n, x, y, nullptr, TABLE_ID_REGISTERED);
}

void rtablemd_register(const char* name, int n, const int* sizes, const double* x, const double* y,
                       const double* values, char* const* units)
{
    rtablemd_add(name, n, sizes, x, y, values, units, TABLE_ID_REGISTERED);
}

void rtablem3d_register(const char* name, int zParts, int ySlices, const int* pointsPerSlice, const int* slicesPerPart,
                        const double* x, const double* y, const double* z, const double* values, char* const* units)
{
    rtablem3d_add(name, zParts, ySlices, pointsPerSlice, slicesPerPart, x, y, z, values, units, TABLE_ID_REGISTERED);
}

void rtable_multi_line_register(const char* name, char* const* lines, int count)
{
    rtable_multi_line_add(name, lines, count, TABLE_ID_REGISTERED);
}

void rtablexy_register(const char* name, int rows, int columns, const double* values, char* const* units)
{
    rtablexy_add(name, rows, columns, values, units, TABLE_ID_REGISTERED);
}

// When no table is found, the count is -1 and values is null. When a table is found, an empty one
// gives count 0 and null values.
int rtable0d_from_memory(const char* name, int* count, double** values, int id)
{
    const StoredTable* t = Find(LIST_0D, name, id);
    if (!t) {
        *count = -1;
        *values = nullptr;
        return -1;
    }
    *values = MallocCopy(t->values, "rtable0d_from_memory failed to malloc memory").release();
    *count = static_cast<int>(t->values.size());
    return *count;
}

// *dimensions is in and out: zero or less accepts any stored count, and on success it holds the
// stored count.
int rtablend_from_memory(const char* name, int* dimensions, int** sizes, double** axes, double** values,
                         TableHeader* header, int id)
{
    const StoredTable* t = Find(LIST_ND, name, id);
    if (!t) return -1;
    const int stored = static_cast<int>(t->ints.size());
    // Example: asking for 2 when 3 are stored prints both numbers and returns -1 with no copies
    // made.
    if (*dimensions > 0 && *dimensions != stored) {
        FPrintMessage(stderr, "Table dimension does not correspond to requested value (%d and %d).\n", *dimensions,
                      stored);
        return -1;
    }
    const char* site = "rtablend_from_memory failed to malloc memory";
    *dimensions = stored;
    // The copies are handed out only when all of them (and the header's lists) exist.
    MallocPtr<int> sizesCopy = MallocCopy(t->ints, site);
    MallocPtr<double> axesCopy = MallocCopy(t->a, site);
    MallocPtr<double> valuesCopy = MallocCopy(t->values, site);
    FillHeader(header, *t, site);
    *sizes = sizesCopy.release();
    *axes = axesCopy.release();
    *values = valuesCopy.release();
    // The number of values: the product of the sizes, or 1 for a table of no dimension.
    return static_cast<int>(t->values.size());
}

// Reads a 1-D table back from the N-D list: x gets the axis and y the values. The sizes copy is
// only read for *n and then freed.
int rtable1d_from_memory(const char* name, int* n, double** x, double** y, TableHeader* header, int id)
{
    int dimensions = 1;
    int* sizes = nullptr;
    int total = rtablend_from_memory(name, &dimensions, &sizes, x, y, header, id);
    if (total < 0) {
        *n = -1;
        return -1;
    }
    *n = sizes ? sizes[0] : 0;
    free(sizes);
    return total;
}

// Hands each axis out as its own array, without a header.
int rtable2d_from_memory(const char* name, int* nx, int* ny, double** x, double** y, double** values, int id)
{
    int* const counts[2] = {nx, ny};
    double** const axes[2] = {x, y};
    return FromMemoryWithSeparateAxes("rtable2d_from_memory failed to malloc memory", name, 2, counts, axes, values,
                                      id);
}

int rtable3d_from_memory(const char* name, int* nx, int* ny, int* nz, double** x, double** y, double** z,
                         double** values, int id)
{
    int* const counts[3] = {nx, ny, nz};
    double** const axes[3] = {x, y, z};
    return FromMemoryWithSeparateAxes("rtable3d_from_memory failed to malloc memory", name, 3, counts, axes, values,
                                      id);
}

// Unlike most lookups, this returns the number of curves, not the number of values.
int rtablemd_from_memory(const char* name, int** sizes, double** x, double** y, double** values, TableHeader* header,
                         int id)
{
    const StoredTable* t = Find(LIST_MD, name, id);
    if (!t) return -1;
    const char* site = "rtablemd_from_memory failed to malloc memory";
    MallocPtr<int> sizesCopy = MallocCopy(t->ints, site);
    MallocPtr<double> xCopy = MallocCopy(t->a, site);
    MallocPtr<double> yCopy = MallocCopy(t->b, site);
    MallocPtr<double> valuesCopy = MallocCopy(t->values, site);
    FillHeader(header, *t, site);
    *sizes = sizesCopy.release();
    *x = xCopy.release();
    *y = yCopy.release();
    *values = valuesCopy.release();
    return static_cast<int>(t->ints.size());
}

// Returns the number of slices. *zParts is written before the copies, from the stored
// slices-per-part count.
int rtablem3d_from_memory(const char* name, int* zParts, int** pointsPerSlice, int** slicesPerPart, double** x,
                          double** y, double** z, double** values, TableHeader* header, int id)
{
    const StoredTable* t = Find(LIST_M3D, name, id);
    if (!t) return -1;
    const char* site = "rtablem3d_from_memory failed to malloc memory";
    *zParts = static_cast<int>(t->ints2.size());
    MallocPtr<int> pointsCopy = MallocCopy(t->ints, site);
    MallocPtr<int> slicesCopy = MallocCopy(t->ints2, site);
    MallocPtr<double> xCopy = MallocCopy(t->a, site);
    MallocPtr<double> yCopy = MallocCopy(t->b, site);
    MallocPtr<double> zCopy = MallocCopy(t->c, site);
    MallocPtr<double> valuesCopy = MallocCopy(t->values, site);
    FillHeader(header, *t, site);
    *pointsPerSlice = pointsCopy.release();
    *slicesPerPart = slicesCopy.release();
    *x = xCopy.release();
    *y = yCopy.release();
    *z = zCopy.release();
    *values = valuesCopy.release();
    return static_cast<int>(t->ints.size());
}

char** rtable_multi_line_from_memory(const char* name, int* count, int skipComments, int id)
{
    const StoredTable* t = Find(LIST_MULTILINE, name, id);
    if (!t) {
        *count = -1;
        return nullptr;
    }
    std::vector<const char*> pointers;
    // The pointers stay valid while the entry lives, and CopyStringList only reads them.
    for (const std::string& s : t->lines) pointers.push_back(s.c_str());
    // skipComments drops lines starting with '#' from the copy, so *count can be less than the
    // stored count.
    return CopyStringList(const_cast<char* const*>(pointers.data()), static_cast<int>(pointers.size()), count,
                          skipComments);
}

int rtablexy_from_memory(const char* name, int* rows, int* columns, double** values, TableHeader* header, int id)
{
    const StoredTable* t = Find(LIST_XY, name, id);
    // Unlike the other lookups, a missing table leaves rows and columns at 0, not -1.
    if (!t) {
        *rows = 0;
        *columns = 0;
        return -1;
    }
    *rows = t->rows;
    *columns = t->columns;
    MallocPtr<double> valuesCopy = MallocCopy(t->values, "rtablexy_from_memory failed to malloc memory");
    FillHeader(header, *t, "rtablexy_from_memory failed to malloc memory");
    *values = valuesCopy.release();
    // Cannot overflow, since the product was checked when the table was added.
    return t->rows * t->columns;
}

// The presence checks only see tables registered under id 1, never file copies.
int rtable0d_in_memory(const char* name) { return Find(LIST_0D, name, TABLE_ID_REGISTERED) != nullptr; }

int rtablend_in_memory(const char* name, int* dimensions)
{
    const StoredTable* t = Find(LIST_ND, name, TABLE_ID_REGISTERED);
    if (!t) return 0;
    // The dimension count is optional output.
    if (dimensions) *dimensions = static_cast<int>(t->ints.size());
    return 1;
}

int rtablemd_in_memory(const char* name) { return Find(LIST_MD, name, TABLE_ID_REGISTERED) != nullptr; }

int rtablem3d_in_memory(const char* name) { return Find(LIST_M3D, name, TABLE_ID_REGISTERED) != nullptr; }

int rtable_multi_line_in_memory(const char* name) { return Find(LIST_MULTILINE, name, TABLE_ID_REGISTERED) != nullptr; }

int rtablexy_in_memory(const char* name) { return Find(LIST_XY, name, TABLE_ID_REGISTERED) != nullptr; }

// Tokens attach only to a table already stored under this name and id. Kinds 0 to 7 map to the N-D
// list, 8 to multiple 1-D, 9 to XY and 11 to multiple 3-D; any other kind is ignored.
void rtable_tokens_add(const char* name, int kind, char* const* tokens, int count, int id)
{
    int list;
    if (kind >= 0 && kind <= 7)
        list = LIST_ND;
    else if (kind == 8)
        list = LIST_MD;
    else if (kind == 9)
        list = LIST_XY;
    else if (kind == 11)
        list = LIST_M3D;
    else
        return;
    StoredTable* t = FindMutable(list, name, id);
    if (!t) return;
    try {
        // Replaces any earlier tokens. A null list or a count of zero clears hasTokens. This path
        // does not go through the allocation seam.
        t->tokens = StringsOf(tokens, count);
        t->hasTokens = tokens != nullptr && count > 0;
    } catch (const std::bad_alloc&) {
        FatalAllocError("rtable_tokens_add");
    }
}

void rtable_tokens_register(const char* name, int kind, char* const* tokens, int count)
{
    rtable_tokens_add(name, kind, tokens, count, TABLE_ID_REGISTERED);
}

int rtable_tokens_from_memory(const char* name, char*** tokens, int* count, int id)
{
    *tokens = nullptr;
    *count = 0;
    // The first list holding the name, in this order, decides: 1 is returned even when it has no
    // tokens, with *tokens null and *count 0.
    for (int list : {LIST_ND, LIST_XY, LIST_MD, LIST_M3D}) {
        const StoredTable* t = Find(list, name, id);
        if (!t) continue;
        if (t->hasTokens) {
            *tokens = MallocStringList(t->tokens, "rtable_tokens_from_memory");
            *count = static_cast<int>(t->tokens.size());
        }
        return 1;
    }
    return 0;
}

// Example: {"#a", "b", "c"} with skipComments copies 2 strings and shrinks the array to 2 slots.
// If every line is skipped, it returns null with *copied 0.
char** CopyStringList(char* const* list, int count, int* copied, int skipComments)
{
    *copied = 0;
    if (!list || count <= 0) return nullptr;
    // calloc leaves any unfilled slot null.
    auto** out = static_cast<char**>(calloc(static_cast<size_t>(count), sizeof(char*)));
    if (!out) FatalAllocError("CopyStringList failed to malloc memory");
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // A null entry is copied as an empty string, so it is never skipped as a comment.
        const char* s = list[i] ? list[i] : "";
        if (skipComments && s[0] == '#') continue;
        out[n] = strdup(s);
        if (!out[n]) {
            // Frees the n strings copied so far before stopping the run.
            FreeStringList(out, n);
            FatalAllocError("CopyStringList failed to malloc memory");
        }
        ++n;
    }
    if (n == 0) {
        free(out);
        return nullptr;
    }
    if (n < count) {
        // If the shrink fails, the larger block is kept; it still holds the n strings.
        auto** shrunk = static_cast<char**>(realloc(out, static_cast<size_t>(n) * sizeof(char*)));
        if (shrunk) out = shrunk;
    }
    *copied = n;
    return out;
}

// Frees the strings at or beyond newCount, or adds null slots when growing. For example, 3 to 5
// adds two null slots. A newCount of zero or less frees the whole list and returns null.
char** ResizeTheList(char** list, int* count, int newCount)
{
    if (newCount < 0) newCount = 0;
    // A count of -1 (an absent list) holds nothing: taken as is it cleared the entry before the
    // buffer.
    const int old = *count > 0 ? *count : 0;
    for (int i = newCount; i < old; ++i) free(list[i]);
    if (newCount == 0) {
        free(list);
        *count = 0;
        return nullptr;
    }
    auto** p = static_cast<char**>(realloc(list, static_cast<size_t>(newCount) * sizeof(char*)));
    if (!p) FatalAllocError("ResizeTheList");
    // New slots are nulled so that a later shrink or free of the list is harmless.
    for (int i = old; i < newCount; ++i) p[i] = nullptr;
    *count = newCount;
    return p;
}

}  // extern "C"

namespace zyr::numerics {

// Looks the name up as given, without expansion, among file copies (id 2). It returns empty text
// when there is no copy or no kept unit.
std::string StoredZeroDUnit(const char* name)
{
    const StoredTable* t = Find(LIST_0D, name, TABLE_ID_FILE_COPY);
    return t ? t->zeroDUnit : std::string();
}

void KeepZeroDUnit(const char* name, const std::string& unit)
{
    // Expands the name as adds do and changes only an existing file copy, so it must follow that
    // copy's rtable0d_add. Otherwise nothing is kept.
    if (StoredTable* t = FindMutable(LIST_0D, StoredName(name).c_str(), TABLE_ID_FILE_COPY)) t->zeroDUnit = unit;
}

int StoredTableCapacity(int list)
{
    // Lists out of range report 0, as do lists never used or emptied by FreeStoredTables.
    return (list >= 0 && list < LIST_COUNT) ? static_cast<int>(g_lists[list].capacity) : 0;
}

int StoredTableCount(int list)
{
    // The number of entries, duplicates of a name included.
    return (list >= 0 && list < LIST_COUNT) ? static_cast<int>(g_lists[list].entries.size()) : 0;
}

}  // namespace zyr::numerics

namespace zyr::numerics::testing {

// Any negative value disarms the seam. A value of n lets n further allocations pass before one
// fails.
void FailTableStoreAllocation(int after) { g_allocationsBeforeFailure = after < 0 ? -1 : after; }

}  // namespace zyr::numerics::testing
