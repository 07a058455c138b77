// Table-file readers of every kind.
//
// Bodies are read into vectors that grow with what the file really holds, so a header or a
// count that announces more than the file contains never reserves memory for it. Counts and
// totals are checked against the range of int before they are used; a slice, part or row that
// the file cuts short is refused instead of being filled with unset or repeated values.
#include "numerics/tables/table_readers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "numerics/tables/table_file_services.h"
#include "numerics/tables/table_header.h"
#include "numerics/tables/table_paths.h"
#include "numerics/tables/table_readers_impl.h"
#include "numerics/tables/table_store.h"
#include "core/c_arrays.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/strings.h"

using zyr::numerics::ReadTableNumbersOf;

namespace {

int g_keep = 1;  // keep a copy of every table read from a file in the store (id 2)

constexpr int kIntLimit = INT_MAX;
constexpr size_t kReserveLimit = 1u << 16;  // never reserve more than this ahead of the data

// One reading of a table file: its header record and open file, released on every path out.
struct Reading {
    TableHeader* header = NewTableHeader();
    FILE* file = nullptr;
    Reading() = default;
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading()
    {
        Close();
        FreeTableHeader(header);
    }
    void Close()
    {
        if (file) fclose(file);
        file = nullptr;
    }
    // Opens the table file; its name goes with the header, for the messages about its lines.
    FILE* Open(const char* fileName)
    {
        header->path = fileName;
        file = OpenTableFile(fileName, "r");
        return file;
    }
};

// A malloc'd copy of what was read, null when nothing was; no memory throws std::bad_alloc.
template <class T>
T* ToMalloc(const std::vector<T>& v)
{
    if (v.empty()) return nullptr;
    T* p = zyr::runtime::MallocCopy(v);
    if (!p) throw std::bad_alloc();
    return p;
}

// Calls `release` when its scope is left by an exception, that is when the run stops (storing
// the copy kept for later reads can stop it): the arrays a reader has already put into its
// outputs never reach the caller then, so the reader frees them.
template <class F>
class ReleaseOnStop {
public:
    explicit ReleaseOnStop(F& release) : release_(release), exceptions_(std::uncaught_exceptions()) {}
    ~ReleaseOnStop()
    {
        if (std::uncaught_exceptions() > exceptions_) release_();
    }
    ReleaseOnStop(const ReleaseOnStop&) = delete;
    ReleaseOnStop& operator=(const ReleaseOnStop&) = delete;

private:
    F& release_;
    int exceptions_;
};

// The header's unit (or token) list padded to `n` entries, NULL where the file names none.
std::vector<char*> Padded(char** list, int count, int n)
{
    std::vector<char*> out(n > 0 ? static_cast<size_t>(n) : 0, nullptr);
    for (int i = 0; i < n && i < count; ++i) out[static_cast<size_t>(i)] = list[i];
    return out;
}

// After a unit of the file that could not be converted: where the file gives it (line 0: not known).
void ReportUnitSource(const char* fileName, const char* fileUnit, long line)
{
    if (line > 0)
        FPrintMessage(stderr, "The unit '%s' is given in file '%s', line %ld.\n", fileUnit, fileName, line);
    else
        FPrintMessage(stderr, "The unit '%s' is given in file '%s'.\n", fileUnit, fileName);
}

// Converts one array from the file's unit `fileIndex` to the caller's unit `callerIndex`.
// False when the conversion failed (its message is printed, with the file and line of the unit).
bool Convert(const char* fileName, const TableHeader* header, char* const* callerUnits, int fileIndex,
             int callerIndex, double* values, int count, const char* label)
{
    if (!callerUnits || !header->units || fileIndex >= header->unitCount || !values) return true;
    const char* fileUnit = header->units[fileIndex];
    const char* callerUnit = callerUnits[callerIndex];
    if (ConvertTableValues(fileUnit, callerUnit, values, count, label, 1) >= 0) return true;
    ReportUnitSource(fileName, fileUnit, fileIndex < header->unitLineCount ? header->unitLines[fileIndex] : 0);
    return false;
}

// "Check header of file" for a header that could not be read, with the line it stopped at and,
// when its format line names no kind known here, that line.
void ReportBadHeader(const char* fileName, const TableHeader* header)
{
    FPrintMessage(stderr, "\nCheck header of file '%s'.\n", fileName);
    if (header->formatLine > 0 && header->kind == TABLE_KIND_UNKNOWN)
        FPrintMessage(stderr, "The format line of file '%s' (line %ld) names no known table format.\n", fileName,
                      header->formatLine);
    if (header->lineNumber > 0 && header->line && header->line[0])
        FPrintMessage(stderr, "The header of file '%s' is refused at line %ld: %s\n", fileName,
                      header->lineNumber, header->line);
}

bool FileIsEmpty(FILE* file)
{
    int c = fgetc(file);
    if (c == EOF) return true;
    ungetc(c, file);
    return false;
}

// Reads a real and truncates it to an int count; false when no real could be read. A value
// outside int (or NaN) is reported as `*outOfRange`.
bool ReadCount(FILE* file, double* real, long long* count, const char* fileName)
{
    if (!ReadTableNumbersOf(file, real, 1, nullptr, 0, fileName)) return false;
    double r = real[0];
    if (std::isnan(r) || r < -9.0e18 || r > 9.0e18)
        *count = r > 0 ? LLONG_MAX : LLONG_MIN;
    else
        *count = static_cast<long long>(r);  // truncation toward zero, as the format intends
    return true;
}

// "Impossible to open file" and, for a file of the data folder, what the folder's variable holds.
void ReportUnopened(const char* fileName)
{
    FPrintMessage(stderr, "\nImpossible to open file '%s'.\n", fileName);
    const std::string note = zyr::numerics::DataFolderNote(fileName);
    if (!note.empty()) FPrintMessage(stderr, "%s\n", note.c_str());
}

// A body that cannot be read: "Cannot read file" (or the reader's own line, `what` with %s
// for the file) and the word that stands where the reading stopped, with its line, when it is
// no number (a real where an integer is wanted is not named); nothing more at the end of the file.
void ReportCutBody(FILE* file, const char* fileName, const char* what = "\nCannot read file '%s'.\n")
{
    FPrintMessage(stderr, what, fileName);
    const std::string word = zyr::StopWordProblem(file, fileName);
    if (!word.empty()) FPrintMessage(stderr, "%s\n", word.c_str());
}

// The reading of a body read in free format stopped before a word that is no number (or at the
// end of the file): the body ends there when no number follows; else false once the word, its
// line and the file have been named.
bool BodyEndsHere(FILE* file, const char* fileName)
{
    const zyr::StopWord stop = zyr::StopWordAt(file);
    if (stop.word.empty() || !zyr::NumberFollowsInStream(file, fileName)) return true;
    FPrintMessage(stderr, "\nCannot read file '%s'.\n%s\n", fileName,
                  zyr::NotNumberMessage(fileName, stop.line, stop.word, true).c_str());
    return false;
}

// A number that the file holds beyond what its counts declare: it would be read as the first
// value of what follows and shift every value after it.
void ReportLeftOver(const char* fileName, const zyr::StopWord& left, const std::string& reason)
{
    FPrintMessage(stderr, "\nCannot read file '%s'.\n%s\n", fileName,
                  zyr::LeftOverMessage(fileName, left.line, left.word, reason).c_str());
}

// After the last value of a table whose size the file declares: only text may follow (a closing
// comment). False once a number that follows, or a word followed by numbers, has been named.
bool NothingLeftAfter(FILE* file, const char* fileName, const std::string& reason)
{
    const zyr::StopWord next = zyr::StopWordAt(file);
    if (next.word.empty()) return true;
    if (zyr::IsNumberWord(next.word)) {
        ReportLeftOver(fileName, next, reason);
        return false;
    }
    return BodyEndsHere(file, fileName);
}

// After a count below 1 ("... is negative."): what the file holds there.
void ReportCountBelowOne(const char* fileName, const char* what, long long count, const char* needs)
{
    FPrintMessage(stderr, "The number of %s in file '%s' is %lld: %s.\n", what, fileName, count, needs);
}

void MachineLimits(const char* fileName)
{
    FPrintMessage(stderr, "The total number of points (more than %d) in '%s' will reach machine limits.\n", kIntLimit,
                  fileName);
}

void MemoryFailure(const char* fileName)
{
    FPrintMessage(stderr, "Memory allocation failed when reading '%s'.\n", fileName);
}

// Reads the header of the open file, which must hold something and be of `kind` or of no kind
// named; false once what is wrong has been printed.
bool ReadHeaderOfKind(Reading& r, const char* fileName, int kind)
{
    if (FileIsEmpty(r.file)) {
        FPrintMessage(stderr, "\nFile '%s' is empty?\n", fileName);
        return false;
    }
    if (!ReadTableHeader(r.file, r.header)) {
        ReportBadHeader(fileName, r.header);
        return false;
    }
    if (r.header->kind != kind && r.header->kind != TABLE_KIND_UNKNOWN) {
        ReportTableKindMismatch(fileName, kind, r.header->kind);
        return false;
    }
    return true;
}

// Reads the n (x, value) pairs of one slice onto xs and vs; false once what is wrong has been
// printed: more points than an int counts, or a file that ends inside the slice (refused rather
// than inventing points).
bool ReadSlicePoints(FILE* file, long long n, const char* fileName, std::vector<double>& xs, std::vector<double>& vs)
{
    if (n > kIntLimit - static_cast<long long>(xs.size())) {
        MachineLimits(fileName);
        return false;
    }
    for (long long i = 0; i < n; ++i) {
        double pair[2];
        if (!ReadTableNumbersOf(file, pair, 2, nullptr, 0, fileName)) {
            ReportCutBody(file, fileName);
            return false;
        }
        xs.push_back(pair[0]);
        vs.push_back(pair[1]);
    }
    return true;
}

}  // namespace

extern "C" {

int rtablesetcache(const int* keep)
{
    if (*keep == 0 || *keep == 1) g_keep = *keep;
    return *keep;
}

void rtable0du(const char* fileName, int* count, double** values, char* const* units)
{
    *count = -1;
    *values = nullptr;
    auto release = [&]() {
        free(*values);
        *values = nullptr;
        *count = -1;
    };
    ReleaseOnStop onStop(release);
    Reading r;
    std::string fileUnit;
    int n = 0;
    double* stored = nullptr;
    bool fromStore = false;
    if (rtable0d_from_memory(fileName, &n, &stored, TABLE_ID_FILE_COPY) >= 0) {
        fromStore = true;
        fileUnit = zyr::numerics::StoredZeroDUnit(fileName);
    } else if (!r.Open(fileName)) {
        if (rtable0d_from_memory(fileName, &n, &stored, TABLE_ID_REGISTERED) < 0) {
            ReportUnopened(fileName);
            return;
        }
        fromStore = true;
    }
    if (fromStore) {
        *count = n;
        *values = stored;
    } else {
        if (!ReadTableHeader(r.file, r.header)) {
            ReportBadHeader(fileName, r.header);
            return;
        }
        std::vector<double> list;
        try {
            while (ReadTableLine(r.file, r.header)) {
                double v = 0.0;
                if (!zyr::ReadDataWord(r.header->line, &v, fileName, r.header->lineNumber)) {
                    // A line whose first word is no number ends the list, unless numbers follow.
                    if (!zyr::NumberFollows(r.header->line, r.file, fileName)) break;
                    const char* line = r.header->line;
                    const std::string word(line, strcspn(line, " \t"));
                    FPrintMessage(stderr, "\nCannot read file '%s'.\n%s\n", fileName,
                                  zyr::NotNumberMessage(fileName, r.header->lineNumber, word, true).c_str());
                    return;
                }
                // One value per line: a second number on it would be lost without a word.
                const char* rest = r.header->line + strspn(r.header->line, " \t");
                rest += strcspn(rest, " \t");
                const std::string second = zyr::FirstNumberWord(rest);
                if (!second.empty()) {
                    ReportLeftOver(fileName, zyr::StopWord{second, r.header->lineNumber},
                                   "a list holds one value per line");
                    return;
                }
                list.push_back(v);
            }
            if (list.size() > static_cast<size_t>(kIntLimit)) {
                MachineLimits(fileName);
                return;
            }
            *values = ToMalloc(list);
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return;
        }
        *count = static_cast<int>(list.size());
        r.Close();
        if (r.header->units && r.header->unitCount > 0 && r.header->units[0]) fileUnit = r.header->units[0];
        if (g_keep) {
            rtable0d_add(fileName, *count, *values, nullptr, TABLE_ID_FILE_COPY);
            zyr::numerics::KeepZeroDUnit(fileName, fileUnit);
        }
    }
    if (units && !fileUnit.empty() && ConvertTableValues(fileUnit.c_str(), units[0], *values, *count, nullptr, 1) < 0) {
        ReportUnitSource(fileName, fileUnit.c_str(), fromStore || r.header->unitLineCount < 1 ? 0 : r.header->unitLines[0]);
        free(*values);
        *values = nullptr;
        *count = -1;
    }
}

void rtable0d(const char* fileName, int* count, double** values) { rtable0du(fileName, count, values, nullptr); }

void rtable1du(const char* fileName, int* n, double** x, double** y, char* const* units)
{
    *n = -1;
    *x = nullptr;
    *y = nullptr;
    auto release = [&]() {
        free(*x);
        free(*y);
        *x = nullptr;
        *y = nullptr;
        *n = -1;
    };
    ReleaseOnStop onStop(release);
    Reading r;
    int count = -1;
    bool found = rtable1d_from_memory(fileName, &count, x, y, r.header, TABLE_ID_FILE_COPY) >= 0;
    if (!found) {
        r.Open(fileName);
        if (!r.file) {
            found = rtable1d_from_memory(fileName, &count, x, y, r.header, TABLE_ID_REGISTERED) >= 0;
            if (!found) {
                ReportUnopened(fileName);
                return;
            }
        }
    }
    if (!found) {
        if (!ReadHeaderOfKind(r, fileName, TABLE_KIND_1D)) return;
        if (r.header->columns > 0 && r.header->columns != 2) {
            FPrintMessage(stderr, "\nFile '%s' contains more than 2 columns.\n", fileName);
            return;
        }
        std::vector<double> xs, ys;
        try {
            double pair[2];
            for (;;) {
                if (!ReadTableNumbersOf(r.file, pair, 1, nullptr, 0, fileName)) {
                    if (!BodyEndsHere(r.file, fileName)) return;
                    break;
                }
                if (!ReadTableNumbersOf(r.file, pair + 1, 1, nullptr, 0, fileName)) {
                    ReportCutBody(r.file, fileName);  // a pair cut short
                    return;
                }
                if (xs.size() == static_cast<size_t>(kIntLimit)) {
                    MachineLimits(fileName);
                    return;
                }
                xs.push_back(pair[0]);
                ys.push_back(pair[1]);
            }
            if (xs.empty()) {
                FPrintMessage(stderr, "\nFile '%s' has no data.\n", fileName);
                return;
            }
            *x = ToMalloc(xs);
            *y = ToMalloc(ys);
        } catch (const std::bad_alloc&) {
            free(*x);
            *x = nullptr;
            MemoryFailure(fileName);
            return;
        }
        count = static_cast<int>(xs.size());
        r.Close();
        FPrintMessage(stdout, "\nNumber of x-y pairs read from file %s : %d\n\n", fileName, count);
        if (g_keep) {
            std::vector<char*> u = Padded(r.header->units, r.header->unitCount, 2);
            rtable1d_add(fileName, count, *x, *y, r.header->units ? u.data() : nullptr, TABLE_ID_FILE_COPY);
            if (r.header->tokens)
                rtable_tokens_add(fileName, TABLE_KIND_1D, r.header->tokens, r.header->tokenCount, TABLE_ID_FILE_COPY);
        }
    }
    *n = count;
    if (!Convert(fileName, r.header, units, 1, 1, *x, count, "axis") || !Convert(fileName, r.header, units, 0, 0, *y, count, "table")) {
        free(*x);
        free(*y);
        *x = nullptr;
        *y = nullptr;
        *n = -1;
    }
}

void rtable1d(const char* fileName, int* n, double** x, double** y) { rtable1du(fileName, n, x, y, nullptr); }

int rtablendu(const char* fileName, int* dimensions, int** sizes, double** axes, double** values, char* const* units)
{
    *sizes = nullptr;
    *axes = nullptr;
    *values = nullptr;
    Reading r;
    auto fail = [&]() {
        free(*sizes);
        free(*axes);
        free(*values);
        *sizes = nullptr;
        *axes = nullptr;
        *values = nullptr;
        return 0;
    };
    ReleaseOnStop onStop(fail);
    int found = rtablend_from_memory(fileName, dimensions, sizes, axes, values, r.header, TABLE_ID_FILE_COPY);
    if (found < 0) {
        r.Open(fileName);
        if (!r.file) {
            found = rtablend_from_memory(fileName, dimensions, sizes, axes, values, r.header, TABLE_ID_REGISTERED);
            if (found < 0) {
                ReportUnopened(fileName);
                return fail();
            }
        }
    }
    int n = *dimensions;
    if (found < 0) {
        if (!ReadTableHeader(r.file, r.header)) {
            ReportBadHeader(fileName, r.header);
            return fail();
        }
        const int kind = r.header->kind;
        if (n <= 0) {
            if (kind == TABLE_KIND_UNKNOWN) {
                FPrintMessage(stderr, "\nUnable to detect the dimension of the table in file '%s'.\n", fileName);
                return fail();
            }
            n = TableKindDimension(&kind);
        } else if (kind != TABLE_KIND_UNKNOWN && TableKindDimension(&kind) != n) {
            FPrintMessage(stderr, "\nTable dimension does not correspond to input value (%d and %d).\n",
                          TableKindDimension(&kind), n);
            return fail();
        }
        // A 0D file read with the dimension it declares has no axis: its table is the first
        // value of its list (the array of points is still allocated, with one unused entry).
        *sizes = static_cast<int*>(calloc(static_cast<size_t>(std::max(n, 1)), sizeof(int)));
        if (!*sizes) {
            MemoryFailure(fileName);
            return fail();
        }
        if (n == 1) {
            r.Close();
            int pairs = -1;
            rtable1du(fileName, &pairs, axes, values, units);
            if (!*axes) return fail();
            (*sizes)[0] = pairs;
            *dimensions = 1;
            return 1;
        }
        std::vector<int> points;
        try {
            points.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return fail();
        }
        const long countLine = zyr::StopWordAt(r.file).line;
        if (!ReadTableNumbersOf(r.file, nullptr, 0, points.data(), n, fileName)) {
            ReportCutBody(r.file, fileName);
            return fail();
        }
        long long sum = 0, product = 1;
        for (int i = 0; i < n; ++i) {
            if (points[static_cast<size_t>(i)] < 1) {
                FPrintMessage(stderr, "\nThe number of points for axis %d is negative.\n", i + 1);
                const std::string axis = "points of axis " + std::to_string(i + 1);
                ReportCountBelowOne(fileName, axis.c_str(), points[static_cast<size_t>(i)],
                                    "every axis needs at least 1 point");
                return fail();
            }
            if (product > kIntLimit / points[static_cast<size_t>(i)]) {
                MachineLimits(fileName);
                return fail();
            }
            product *= points[static_cast<size_t>(i)];
            sum += points[static_cast<size_t>(i)];
        }
        if (sum > kIntLimit) {
            MachineLimits(fileName);
            return fail();
        }
        std::vector<double> axisValues, tableValues;
        try {
            axisValues.reserve(std::min(static_cast<size_t>(sum), kReserveLimit));
            double v;
            for (long long i = 0; i < sum; ++i) {
                if (!ReadTableNumbersOf(r.file, &v, 1, nullptr, 0, fileName)) {
                    ReportCutBody(r.file, fileName, "\nCannot read x values from file '%s'.\n");
                    return fail();
                }
                axisValues.push_back(v);
            }
            tableValues.reserve(std::min(static_cast<size_t>(product), kReserveLimit));
            for (long long i = 0; i < product; ++i) {
                if (!ReadTableNumbersOf(r.file, &v, 1, nullptr, 0, fileName)) {
                    ReportCutBody(r.file, fileName, "\nCannot read u values from file '%s'.\n");
                    return fail();
                }
                tableValues.push_back(v);
            }
            // The grid as the file declares it, for the message about a number beyond it.
            std::string grid = n > 0 ? std::to_string(points[0]) : std::string();
            for (int i = 1; i < n; ++i) grid += " x " + std::to_string(points[static_cast<size_t>(i)]);
            const std::string where = countLine > 0 ? "line " + std::to_string(countLine) : std::string("the file");
            // The rest of a 0D file's list is no part of its table of no axis.
            if (n > 0 &&
                !NothingLeftAfter(r.file, fileName,
                                  "the table of " + grid + " points that " + where + " declares ends before it"))
                return fail();
            *axes = ToMalloc(axisValues);
            *values = ToMalloc(tableValues);
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return fail();
        }
        if (n > 0) memcpy(*sizes, points.data(), points.size() * sizeof(int));
        r.Close();
        FPrintMessage(stdout, "\nNumber of points read from file %s : ", fileName);
        for (int i = 0; i < n - 1; ++i) FPrintMessage(stdout, "%d x ", points[static_cast<size_t>(i)]);
        FPrintMessage(stdout, "%d\n", n > 0 ? points[static_cast<size_t>(n - 1)] : 1);  // 0 axes: the one value
        if (g_keep) {
            std::vector<char*> u = Padded(r.header->units, r.header->unitCount, n + 1);
            rtablend_add(fileName, n, *sizes, *axes, *values, r.header->units ? u.data() : nullptr, TABLE_ID_FILE_COPY);
            // The tokens go beside the table in the N-dimensional list, which every kind from 1D
            // to 8D names: a table of more axes than 8 (a file without kind read with the
            // caller's number) would otherwise be stored without them.
            if (r.header->tokens)
                rtable_tokens_add(fileName, TABLE_KIND_1D, r.header->tokens, r.header->tokenCount, TABLE_ID_FILE_COPY);
        }
        *dimensions = n;
    } else {
        n = *dimensions;
        if (!*sizes) {
            // A stored table of no axis has no sizes to copy; the caller still gets an array.
            *sizes = static_cast<int*>(calloc(1, sizeof(int)));
            if (!*sizes) {
                MemoryFailure(fileName);
                return fail();
            }
        }
    }
    int offset = 0;
    for (int i = 1; i <= n; ++i) {
        char label[32];
        snprintf(label, sizeof label, "axis %d", i);
        const int count = (*sizes)[i - 1];
        if (!Convert(fileName, r.header, units, i, i, *axes + offset, count, label)) return fail();
        offset += count;
    }
    int total = 1;
    for (int i = 0; i < n; ++i) total *= (*sizes)[i];
    if (!Convert(fileName, r.header, units, 0, 0, *values, total, "table")) return fail();
    return 1;
}

void rtable2du(const char* fileName, int* nx, int* ny, double** axes, double** y, double** values, char* const* units)
{
    *nx = -1;
    *ny = -1;
    *y = nullptr;
    int dimensions = 2;
    int* sizes = nullptr;
    if (!rtablendu(fileName, &dimensions, &sizes, axes, values, units)) return;
    *nx = sizes[0];
    *ny = sizes[1];
    free(sizes);
    *y = static_cast<double*>(malloc(static_cast<size_t>(*ny) * sizeof(double)));
    if (!*y) {
        // The run stops: what was read for the caller is released first.
        zyr::runtime::FreeAndNull(*axes);
        zyr::runtime::FreeAndNull(*values);
        FatalAllocError("rtable2du");
    }
    memcpy(*y, *axes + *nx, static_cast<size_t>(*ny) * sizeof(double));
}

void rtable2d(const char* fileName, int* nx, int* ny, double** axes, double** y, double** values)
{
    rtable2du(fileName, nx, ny, axes, y, values, nullptr);
}

void rtable3du(const char* fileName, int* nx, int* ny, int* nz, double** axes, double** y, double** z, double** values,
               char* const* units)
{
    *nx = *ny = *nz = -1;
    *y = nullptr;
    *z = nullptr;
    int dimensions = 3;
    int* sizes = nullptr;
    if (!rtablendu(fileName, &dimensions, &sizes, axes, values, units)) return;
    *nx = sizes[0];
    *ny = sizes[1];
    *nz = sizes[2];
    free(sizes);
    *y = static_cast<double*>(malloc(static_cast<size_t>(*ny) * sizeof(double)));
    *z = static_cast<double*>(malloc(static_cast<size_t>(*nz) * sizeof(double)));
    if (!*y || !*z) {
        // The run stops: what was read for the caller is released first.
        zyr::runtime::FreeAndNull(*axes);
        zyr::runtime::FreeAndNull(*values);
        zyr::runtime::FreeAndNull(*y);
        zyr::runtime::FreeAndNull(*z);
        FatalAllocError("rtable3du");
    }
    memcpy(*y, *axes + *nx, static_cast<size_t>(*ny) * sizeof(double));
    memcpy(*z, *axes + *nx + *ny, static_cast<size_t>(*nz) * sizeof(double));
}

void rtable3d(const char* fileName, int* nx, int* ny, int* nz, double** axes, double** y, double** z, double** values)
{
    rtable3du(fileName, nx, ny, nz, axes, y, z, values, nullptr);
}

int rtablet1du(const char* fileName, int** pointsPerSlice, double** x, double** y, double** values, char* const* units)
{
    *pointsPerSlice = nullptr;
    *x = *y = *values = nullptr;
    Reading r;
    auto fail = [&]() {
        free(*pointsPerSlice);
        free(*x);
        free(*y);
        free(*values);
        *pointsPerSlice = nullptr;
        *x = *y = *values = nullptr;
        return -1;
    };
    ReleaseOnStop onStop(fail);
    int slices = rtablemd_from_memory(fileName, pointsPerSlice, x, y, values, r.header, TABLE_ID_FILE_COPY);
    if (slices < 0) {
        r.Open(fileName);
        if (!r.file) {
            slices = rtablemd_from_memory(fileName, pointsPerSlice, x, y, values, r.header, TABLE_ID_REGISTERED);
            if (slices < 0) {
                ReportUnopened(fileName);
                return -1;
            }
        }
    }
    if (slices < 0) {
        if (!ReadHeaderOfKind(r, fileName, TABLE_KIND_T1D)) return -1;
        std::vector<int> points;
        std::vector<double> xs, ys, vs;
        try {
            double head[2];
            for (;;) {
                if (!ReadTableNumbersOf(r.file, head, 1, nullptr, 0, fileName)) {
                    if (!BodyEndsHere(r.file, fileName)) return fail();
                    break;
                }
                long long n = 0;
                if (!ReadCount(r.file, head + 1, &n, fileName)) {
                    ReportCutBody(r.file, fileName);  // a slice header cut short
                    return fail();
                }
                const int slice = static_cast<int>(points.size()) + 1;
                if (n < 1) {
                    FPrintMessage(stderr, "\nThe number of points for slice %d is negative.\n", slice);
                    const std::string what = "points of slice " + std::to_string(slice);
                    ReportCountBelowOne(fileName, what.c_str(), n, "a slice needs at least 1 point");
                    return fail();
                }
                if (!ReadSlicePoints(r.file, n, fileName, xs, vs)) return fail();
                points.push_back(static_cast<int>(n));
                ys.push_back(head[0]);
            }
            *pointsPerSlice = ToMalloc(points);
            *x = ToMalloc(xs);
            *y = ToMalloc(ys);
            *values = ToMalloc(vs);
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return fail();
        }
        slices = static_cast<int>(points.size());
        r.Close();
        if (g_keep) {
            std::vector<char*> u = Padded(r.header->units, r.header->unitCount, 3);
            rtablemd_add(fileName, slices, *pointsPerSlice, *x, *y, *values, r.header->units ? u.data() : nullptr,
                         TABLE_ID_FILE_COPY);
            if (r.header->tokens)
                rtable_tokens_add(fileName, TABLE_KIND_T1D, r.header->tokens, r.header->tokenCount, TABLE_ID_FILE_COPY);
        }
    }
    if (slices > 0) {
        int total = 0;
        for (int i = 0; i < slices; ++i) total += (*pointsPerSlice)[i];
        if (!Convert(fileName, r.header, units, 1, 1, *x, total, "X axis") ||
            !Convert(fileName, r.header, units, 2, 2, *y, slices, "Y axis") ||
            !Convert(fileName, r.header, units, 0, 0, *values, total, "table"))
            return fail();
    }
    return slices;
}

int rtablet3du(const char* fileName, int* parts, int** pointsPerSlice, int** slicesPerPart, double** x, double** y,
               double** z, double** values, char* const* units)
{
    *parts = -1;
    *pointsPerSlice = *slicesPerPart = nullptr;
    *x = *y = *z = *values = nullptr;
    Reading r;
    auto fail = [&]() {
        free(*pointsPerSlice);
        free(*slicesPerPart);
        free(*x);
        free(*y);
        free(*z);
        free(*values);
        *pointsPerSlice = *slicesPerPart = nullptr;
        *x = *y = *z = *values = nullptr;
        *parts = -1;
        return -1;
    };
    ReleaseOnStop onStop(fail);
    int slices = rtablem3d_from_memory(fileName, parts, pointsPerSlice, slicesPerPart, x, y, z, values, r.header,
                                       TABLE_ID_FILE_COPY);
    if (slices < 0) {
        r.Open(fileName);
        if (!r.file) {
            slices = rtablem3d_from_memory(fileName, parts, pointsPerSlice, slicesPerPart, x, y, z, values, r.header,
                                           TABLE_ID_REGISTERED);
            if (slices < 0) {
                ReportUnopened(fileName);
                return fail();
            }
        }
    }
    if (slices < 0) {
        if (!ReadHeaderOfKind(r, fileName, TABLE_KIND_T3D)) return fail();
        std::vector<int> points, perPart;
        std::vector<double> xs, ys, zs, vs;
        try {
            double head[2];
            for (;;) {
                if (!ReadTableNumbersOf(r.file, head, 1, nullptr, 0, fileName)) {
                    if (!BodyEndsHere(r.file, fileName)) return fail();
                    break;
                }
                long long m = 0;
                if (!ReadCount(r.file, head + 1, &m, fileName)) {
                    ReportCutBody(r.file, fileName);  // a part header cut short
                    return fail();
                }
                const int part = static_cast<int>(perPart.size()) + 1;
                if (m < 1) {
                    FPrintMessage(stderr, "\nThe number of slices for T1D part %d is negative.\n", part);
                    const std::string what = "slices of part " + std::to_string(part);
                    ReportCountBelowOne(fileName, what.c_str(), m, "a part needs at least 1 slice");
                    return fail();
                }
                if (m > kIntLimit - static_cast<long long>(points.size())) {
                    MachineLimits(fileName);
                    return fail();
                }
                for (long long j = 0; j < m; ++j) {
                    double slice[2];
                    long long n = 0;
                    if (!ReadTableNumbersOf(r.file, slice, 1, nullptr, 0, fileName) ||
                        !ReadCount(r.file, slice + 1, &n, fileName)) {
                        ReportCutBody(r.file, fileName);
                        return fail();
                    }
                    if (n < 1) {
                        FPrintMessage(stderr,
                                      "\nThe number of points for slice %d (slice %d in T1D part %d) is negative.\n",
                                      static_cast<int>(points.size()) + 1, static_cast<int>(j) + 1, part);
                        const std::string what =
                            "points of slice " + std::to_string(j + 1) + " of part " + std::to_string(part);
                        ReportCountBelowOne(fileName, what.c_str(), n, "a slice needs at least 1 point");
                        return fail();
                    }
                    if (!ReadSlicePoints(r.file, n, fileName, xs, vs)) return fail();
                    points.push_back(static_cast<int>(n));
                    ys.push_back(slice[0]);
                }
                perPart.push_back(static_cast<int>(m));
                zs.push_back(head[0]);
            }
            *pointsPerSlice = ToMalloc(points);
            *slicesPerPart = ToMalloc(perPart);
            *x = ToMalloc(xs);
            *y = ToMalloc(ys);
            *z = ToMalloc(zs);
            *values = ToMalloc(vs);
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return fail();
        }
        slices = static_cast<int>(points.size());
        *parts = static_cast<int>(perPart.size());
        r.Close();
        FPrintMessage(stdout, "\nNumber of points read from file %s :\n", fileName);
        FPrintMessage(stdout, "%5d x points\n%5d y points\n%5d z points\n\n", static_cast<int>(xs.size()), slices,
                      *parts);
        if (g_keep) {
            std::vector<char*> u = Padded(r.header->units, r.header->unitCount, 4);
            rtablem3d_add(fileName, *parts, slices, *pointsPerSlice, *slicesPerPart, *x, *y, *z, *values,
                          r.header->units ? u.data() : nullptr, TABLE_ID_FILE_COPY);
            if (r.header->tokens)
                rtable_tokens_add(fileName, TABLE_KIND_T3D, r.header->tokens, r.header->tokenCount, TABLE_ID_FILE_COPY);
        }
    }
    if (slices > 0) {
        int total = 0;
        for (int i = 0; i < slices; ++i) total += (*pointsPerSlice)[i];
        if (!Convert(fileName, r.header, units, 1, 1, *x, total, "X axis") ||
            !Convert(fileName, r.header, units, 2, 2, *y, slices, "Y axis") ||
            !Convert(fileName, r.header, units, 3, 3, *z, *parts, "Z axis") ||
            !Convert(fileName, r.header, units, 0, 0, *values, total, "table"))
            return fail();
    }
    return slices;
}

int rtablexy(const char* fileName, int* rows, int* columns, double** data, const char* separators, char* const* units)
{
    *rows = -1;
    *columns = -1;
    *data = nullptr;
    Reading r;
    auto fail = [&]() {
        free(*data);
        *data = nullptr;
        *rows = -1;
        *columns = -1;
        return 0;
    };
    ReleaseOnStop onStop(fail);
    int found = rtablexy_from_memory(fileName, rows, columns, data, r.header, TABLE_ID_FILE_COPY);
    if (found < 0) {
        r.Open(fileName);
        if (!r.file) {
            found = rtablexy_from_memory(fileName, rows, columns, data, r.header, TABLE_ID_REGISTERED);
            if (found < 0) {
                ReportUnopened(fileName);
                return fail();
            }
        }
    }
    if (found < 0) {
        if (!ReadTableHeader(r.file, r.header)) {
            ReportBadHeader(fileName, r.header);
            return fail();
        }
        if (r.header->kind != TABLE_KIND_XY && r.header->kind != TABLE_KIND_UNKNOWN) {
            ReportTableKindMismatch(fileName, TABLE_KIND_XY, r.header->kind);
            return fail();
        }
        // One row per line that holds a number, with the line it stands on and the word that
        // ended it early (empty when its numbers run to the end of the line or to text).
        struct Row {
            std::vector<double> numbers;
            long line;
            std::string stop;
        };
        std::vector<Row> rowValues;
        size_t width = 0;
        try {
            while (ReadTableLine(r.file, r.header)) {
                char* line = r.header->line;
                for (char* p = line; *p; ++p)
                    if (*p == '\t' || (separators && strchr(separators, *p))) *p = ' ';
                // A line whose first word is no number is no row (a title such as "Run 3 of 5", a
                // closing remark), unless that word begins as a number: a row whose numbers are
                // not separated ("0;0;740" without ';' among the separators) or cut by a stray
                // character.
                const char* first = line + strspn(line, " ");
                const std::string firstWord(first, strcspn(first, " "));
                if (!zyr::IsNumberWord(firstWord)) {
                    const char* end = nullptr;
                    double ignored = 0.0;
                    if (firstWord.empty() || zyr::ReadNumberText(first, &end, &ignored) == zyr::NumberText::kNone)
                        continue;
                    FPrintMessage(stderr, "\nCannot read file '%s'.\n%s\n", fileName,
                                  zyr::NotNumberMessage(fileName, r.header->lineNumber, firstWord, false).c_str());
                    return fail();
                }
                Row row{{}, r.header->lineNumber, {}};
                for (const char* p = line;;) {
                    p += strspn(p, " ");
                    if (*p == '\0') break;
                    const std::string word(p, strcspn(p, " "));
                    p += word.size();
                    double v = 0.0;
                    if (zyr::ReadDataWord(word.c_str(), &v, fileName, row.line)) {
                        row.numbers.push_back(v);
                        continue;
                    }
                    // A word that is no number ends the row; numbers after it would be lost.
                    if (!zyr::FirstNumberWord(p).empty()) {
                        FPrintMessage(stderr, "\nCannot read file '%s'.\n%s\n", fileName,
                                      zyr::NotNumberMessage(fileName, row.line, word, true).c_str());
                        return fail();
                    }
                    row.stop = word;
                    break;
                }
                if (rowValues.size() == static_cast<size_t>(kIntLimit)) {
                    MachineLimits(fileName);
                    return fail();
                }
                width = std::max(width, row.numbers.size());
                rowValues.push_back(std::move(row));
            }
        } catch (const std::bad_alloc&) {
            MemoryFailure(fileName);
            return fail();
        }
        const size_t height = rowValues.size();
        if (width > 0 && height > static_cast<size_t>(kIntLimit) / width) {
            MachineLimits(fileName);
            return fail();
        }
        for (const Row& row : rowValues) {
            if (row.numbers.size() == width) continue;
            // A short row would leave cells without a value: named by the word that ended it,
            // else beside a row of full width.
            FPrintMessage(stderr, "\nCannot read file '%s'.\n", fileName);
            if (!row.stop.empty()) {
                FPrintMessage(stderr, "%s\n", zyr::NotNumberMessage(fileName, row.line, row.stop, false).c_str());
            } else {
                const Row& full = *std::find_if(rowValues.begin(), rowValues.end(),
                                                [&](const Row& w) { return w.numbers.size() == width; });
                FPrintMessage(stderr,
                              "Line %ld of file '%s' holds %zu numbers and line %ld holds %zu: every row holds one "
                              "number per column.\n",
                              row.line, fileName, row.numbers.size(), full.line, width);
            }
            return fail();
        }
        if (height > 0) {
            *data = static_cast<double*>(malloc(height * width * sizeof(double)));
            if (!*data) {
                MemoryFailure(fileName);
                return fail();
            }
            for (size_t k = 0; k < width; ++k)
                for (size_t i = 0; i < height; ++i) (*data)[k * height + i] = rowValues[i].numbers[k];
        }
        *rows = static_cast<int>(height);
        *columns = static_cast<int>(width);
        r.Close();
        FPrintMessage(stdout, "Read %d rows and %d columns from file %s.\n", *rows, *columns, fileName);
        if (r.header->unitCount < *columns)
            r.header->units = ResizeTheList(r.header->units, &r.header->unitCount, *columns);
        if (g_keep) {
            std::vector<char*> u = Padded(r.header->units, r.header->unitCount, *columns);
            rtablexy_add(fileName, *rows, *columns, *data, u.data(), TABLE_ID_FILE_COPY);
            if (r.header->tokens)
                rtable_tokens_add(fileName, TABLE_KIND_XY, r.header->tokens, r.header->tokenCount, TABLE_ID_FILE_COPY);
        }
    }
    for (int k = 1; k <= *columns; ++k) {
        char label[32];
        snprintf(label, sizeof label, "column %d", k);
        if (!Convert(fileName, r.header, units, k - 1, k - 1, *data + static_cast<size_t>(k - 1) * static_cast<size_t>(*rows),
                     *rows, label))
            return fail();
    }
    return 1;
}

char** rtableml(const char* fileName, int* count, const int* dropComments, int report)
{
    const int drop = dropComments ? *dropComments : 0;
    *count = -1;
    // A stored copy without any kept line is reported like the file it came from.
    auto fromStore = [&](char** lines) {
        if (*count == 0) FPrintMessage(stderr, "\nThe file '%s' is empty.\n", fileName);
        return lines;
    };
    char** stored = rtable_multi_line_from_memory(fileName, count, drop, TABLE_ID_FILE_COPY);
    if (*count >= 0) return fromStore(stored);
    FILE* file = OpenTableFile(fileName, "r");
    if (!file) {
        stored = rtable_multi_line_from_memory(fileName, count, drop, TABLE_ID_REGISTERED);
        if (*count >= 0) return fromStore(stored);
        if (report) ReportUnopened(fileName);
        *count = -1;
        return nullptr;
    }
    // Every line is kept in the store, comment lines too; the caller's copy leaves them out
    // when it asks for that.
    std::vector<std::string> lines;
    {
        // The line buffer of this reading only: one kept for the process would outlive the block
        // that made it when the block is unloaded.
        const std::unique_ptr<TableHeader, void (*)(TableHeader*)> buffer(NewTableHeader(), FreeTableHeader);
        buffer->path = fileName;
        try {
            while (ReadTableLine(file, buffer.get())) lines.emplace_back(buffer->line);
        } catch (const std::bad_alloc&) {
            fclose(file);
            FatalAllocError("rtableml");
        } catch (...) {
            fclose(file);  // a line refused stops the run
            throw;
        }
    }
    fclose(file);
    std::vector<char*> pointers;
    for (std::string& s : lines) pointers.push_back(s.data());
    if (g_keep) rtable_multi_line_add(fileName, pointers.data(), static_cast<int>(pointers.size()), TABLE_ID_FILE_COPY);
    int copied = 0;
    char** out = CopyStringList(pointers.data(), static_cast<int>(pointers.size()), &copied, drop);
    if (copied == 0) {
        FPrintMessage(stderr, "\nThe file '%s' is empty.\n", fileName);
        *count = 0;
        return nullptr;
    }
    *count = copied;
    return out;
}

char** rtablemlmsg(const char* fileName, int* count, const int* dropComments)
{
    return rtableml(fileName, count, dropComments, 1);
}

int rtabletokens(const char* fileName, char*** tokens, int* count)
{
    *tokens = nullptr;
    *count = 0;
    if (rtable_tokens_from_memory(fileName, tokens, count, TABLE_ID_FILE_COPY)) return 1;
    Reading r;
    r.Open(fileName);
    if (!r.file) {
        if (rtable_tokens_from_memory(fileName, tokens, count, TABLE_ID_REGISTERED)) return 1;
        ReportUnopened(fileName);
        return 0;
    }
    if (!ReadTableHeader(r.file, r.header)) {
        ReportBadHeader(fileName, r.header);
        return 0;
    }
    if (r.header->tokens) {
        *tokens = r.header->tokens;
        *count = r.header->tokenCount;
        r.header->tokens = nullptr;
        r.header->tokenCount = 0;
    }
    return 1;
}

int rtablefiletype(const char* fileName)
{
    bool opened = false;
    {
        Reading r;
        r.Open(fileName);
        if (r.file) {
            opened = true;
            if (!ReadTableHeader(r.file, r.header)) {
                ReportBadHeader(fileName, r.header);
                return -1;
            }
            if (r.header->kind != TABLE_KIND_UNKNOWN) return r.header->kind;
            rewind(r.file);
            char line[2048];
            for (int i = 0; i < 10 && fgets(line, sizeof line, r.file); ++i)
                if (strstr(line, "Type of RSM:")) return TABLE_KIND_RSM;
        }
    }
    int dimensions = 0;
    if (rtablemd_in_memory(fileName)) return TABLE_KIND_T1D;
    if (rtablem3d_in_memory(fileName)) return TABLE_KIND_T3D;
    if (rtable0d_in_memory(fileName)) return TABLE_KIND_0D;
    if (rtablexy_in_memory(fileName)) return TABLE_KIND_XY;
    if (rtablend_in_memory(fileName, &dimensions)) return TableKindOfDimension(&dimensions);
    if (!opened) {
        ReportUnopened(fileName);
        return TABLE_KIND_NO_FILE;
    }
    return TABLE_KIND_UNKNOWN;
}

}  // extern "C"
