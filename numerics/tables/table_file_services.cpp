// The services every table reader shares: the names and axis counts of the kinds of table,
// reporting a table of the wrong kind, reading the numbers of a body, converting values into
// the unit the caller asks for and opening a table file.
#include "numerics/tables/table_file_services.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "numerics/tables/table_paths.h"
#include "numerics/units/units.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/run_file_open.h"

namespace {

// Axes per kind code 0..11; every other code counts as one axis.
constexpr int kKindAxes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 0, 3};

struct KindWord {
    const char* word;
    int kind;
};
// Compared by prefix in this order, so "T1D" is never taken for "1D".
constexpr KindWord kKindWords[] = {{"1D", 0},   {"2D", 1}, {"3D", 2},         {"4D", 3},  {"5D", 4},
                                   {"6D", 5},   {"7D", 6}, {"8D", 7},         {"T1D", 8}, {"0D", 10},
                                   {"T3D", 11}, {"XY", 9}, {"MULTILINES", 13}};

}  // namespace

namespace zyr::numerics {

int TableKindOfWord(const char* word)
{
    for (const KindWord& w : kKindWords)
        if (strncmp(word, w.word, strlen(w.word)) == 0) return w.kind;
    return TABLE_KIND_UNKNOWN;
}

int ReadTableNumbersOf(FILE* file, double* reals, int n, int* ints, int m, const char* fileName)
{
    for (int i = 0; i < n; ++i)
        if (!zyr::ReadStreamReal(file, fileName, &reals[i])) return 0;
    for (int i = 0; i < m; ++i)
        if (!zyr::ReadStreamInteger(file, &ints[i])) return 0;
    return 1;
}

}  // namespace zyr::numerics

extern "C" {

int TableKindDimension(const int* kind)
{
    unsigned k = static_cast<unsigned>(*kind);  // negative codes become large: one axis
    return k < 12 ? kKindAxes[k] : 1;
}

int TableKindOfDimension(const int* axes) { return (*axes >= 1 && *axes <= 8) ? *axes - 1 : -1; }

int TableKindName(char* buffer, int kind)
{
    for (const KindWord& w : kKindWords) {
        if (w.kind == kind) {
            strcpy(buffer, w.word);
            return 1;
        }
    }
    strcpy(buffer, "unknown");
    return 0;
}

int ReportTableKindMismatch(const char* fileName, int expectedKind, int foundKind)
{
    char found[16], expected[16];
    TableKindName(found, foundKind);
    TableKindName(expected, expectedKind);
    FPrintMessage(stderr, "\nThe file '%s' seems to be a '%s' table whereas '%s' is expected.\n", fileName, found,
                  expected);
    return 0;
}

int ReadTableNumbers(FILE* file, double* reals, int n, int* ints, int m)
{
    return zyr::numerics::ReadTableNumbersOf(file, reals, n, ints, m, nullptr);
}

int ConvertTableValues(const char* fileUnit, const char* callerUnit, double* values, int count, const char* label,
                       int verbose)
{
    if (!fileUnit || !*fileUnit || !callerUnit || !*callerUnit || count == 0) return 0;
    if (count < 0) {
        FPrintMessage(stderr, "\nNegative array size.\n");
        return -1;
    }
    std::string target(callerUnit);
    bool difference = false;
    size_t cut = target.find(" is_difference");
    if (cut != std::string::npos) {
        target.resize(cut);
        difference = true;
    }
    if (target == fileUnit || target == "null" || strcmp(fileUnit, "null") == 0) return 0;
    double a = 1.0, b = 0.0;
    if (!GetUnitConversion(fileUnit, target.c_str(), &a, &b)) {
        if (label)
            FPrintMessage(stderr, "\nUnable to convert %s values from '%s' to '%s'\n", label, fileUnit, callerUnit);
        else
            FPrintMessage(stderr, "\nUnable to convert values from '%s' to '%s'\n", fileUnit, callerUnit);
        return -1;
    }
    if (a == 1.0 && b == 0.0) return 0;
    for (int i = 0; i < count; ++i) values[i] = difference ? values[i] * a : values[i] * a + b;
    if (verbose) {
        if (label)
            FPrintMessage(stdout, "\nConverted %s values from '%s' to '%s'\n", label, fileUnit, callerUnit);
        else
            FPrintMessage(stdout, "\nConverted values from '%s' to '%s'\n", fileUnit, callerUnit);
    }
    return 1;
}

FILE* OpenTableFile(const char* fileName, const char* mode)
{
    if (!fileName) return nullptr;
    if (strlen(fileName) > TABLE_FILE_NAME_LIMIT) {
        FPrintMessage(stderr, "\nFilename '%s' is too long\n(exceeds %d characters).\n", fileName,
                      TABLE_FILE_NAME_LIMIT);
        return nullptr;
    }
    std::string name(fileName);
    for (char& c : name)
        if (c == '\\') c = '/';
    // A file to read is a run file: never a pipe that would wait for a writer. One that is there
    // but cannot be read is named with the reason (the caller says that it cannot open it).
    const bool reading = mode && mode[0] == 'r' && !strchr(mode, '+');
    bool refused = false;
    const auto open = [&](const std::string& path) -> FILE* {
        if (!reading) return fopen(path.c_str(), mode);
        const zyr::RunFileOpen opened = zyr::OpenRunFile(path.c_str());
        const std::string detail = opened.Detail();
        if (!detail.empty()) {
            FPrintMessage(stderr, "\nFile '%s' cannot be read%s.\n", path.c_str(), detail.c_str());
            refused = true;
        }
        return opened.file;
    };
    std::string resolved = zyr::numerics::ResolveTablePath(name);
    FILE* file = open(resolved);
    if (file || refused || resolved != name || name.empty()) return file;
    std::string inputDir = zyr::numerics::TableInputDirectory();
    if (inputDir.empty()) return nullptr;
    return open(inputDir + "/" + name);
}

}  // extern "C"
