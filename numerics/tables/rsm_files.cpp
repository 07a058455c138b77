// Response-surface, Jacobian and state-space file readers.
//
// Counts announced by a file (factors, responses, rows, dimensions) never reserve memory on
// their own: names, rows and values are stored as the file supplies them, so a count far
// beyond the file's content fails at the end of the file instead of allocating for it.
#include "numerics/tables/rsm_files.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "numerics/tables/response_surface.h"
#include "numerics/tables/table_file_services.h"
#include "core/c_arrays.h"
#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/run_file_open.h"
#include "core/strings.h"

namespace {

constexpr size_t kLineLimit = 2048;  // lines are read in pieces of at most 2047 characters

// The next piece of a line as fgets with a 2048-character buffer delivers it; false at the end
// of the file. fgets would cut a piece silently at a NUL byte, so a piece that holds one stops
// the run with the file and line named.
bool ReadPiece(FILE* file, const char* fileName, std::string* piece)
{
    piece->clear();
    const long start = ftell(file);
    int c = 0;
    while (piece->size() + 1 < kLineLimit && (c = getc(file)) != EOF) {
        piece->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (piece->empty()) return false;
    const size_t nul = piece->find('\0');
    if (nul != std::string::npos)
        zyr::RefuseNulLine(fileName, start < 0 ? 0 : zyr::LineNumberAt(file, start + static_cast<long>(nul)));
    return true;
}

// The lines of a file as fgets with a 2048-character buffer delivers them.
std::vector<std::string> ReadLines(FILE* file, const char* fileName)
{
    std::vector<std::string> lines;
    for (std::string piece; ReadPiece(file, fileName, &piece);) lines.push_back(piece);
    return lines;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// First word of a line ("%s"), empty when the line holds none.
std::string FirstWord(const std::string& line)
{
    size_t a = 0;
    while (a < line.size() && IsSpace(line[a])) ++a;
    size_t b = a;
    while (b < line.size() && !IsSpace(line[b])) ++b;
    return line.substr(a, b - a);
}

// "%d" at the start of a text (leading blanks skipped); false when no int can be read.
bool LeadingInt(const char* text, int* value, const char** after = nullptr)
{
    const char* end = nullptr;
    if (zyr::ReadIntegerText(text, &end, value) != zyr::NumberText::kOk) return false;
    if (after) *after = end;
    return true;
}

// "%d %[^\n]": an integer, blanks, then a non-empty rest of line, kept as written (trailing
// blanks included, so that "1 factor(s):  " is no known heading). Only the carriage returns
// before the line feed ("\r\n", "\r\r\n") are dropped: they are part of no heading's text.
bool Heading(const std::string& line, int* count, std::string* text)
{
    const char* after = nullptr;
    if (!LeadingInt(line.c_str(), count, &after)) return false;
    while (*after && IsSpace(*after) && *after != '\n') ++after;
    std::string rest(after);
    size_t nl = rest.find('\n');
    if (nl != std::string::npos) rest.resize(nl);
    rest.erase(rest.find_last_not_of('\r') + 1);
    if (rest.empty()) return false;
    *text = rest;
    return true;
}

// Matches `format` words separated by blanks as scanf does for literal text.
bool MatchesLiteral(const char*& p, const char* literal)
{
    while (*literal) {
        if (*literal == ' ') {
            while (IsSpace(*p)) ++p;
            ++literal;
            continue;
        }
        if (*p != *literal) return false;
        ++p;
        ++literal;
    }
    return true;
}

// "%s = %s"
bool NameValue(const std::string& line, std::string* name, std::string* value)
{
    const char* p = line.c_str();
    while (IsSpace(*p)) ++p;
    const char* a = p;
    while (*p && !IsSpace(*p)) ++p;
    if (p == a) return false;
    *name = std::string(a, p);
    if (!MatchesLiteral(p, " = ")) return false;
    const char* b = p;
    while (*p && !IsSpace(*p)) ++p;
    if (p == b) return false;
    *value = std::string(b, p);
    return true;
}

// The names in a list of `entries` slots (at least one), null slots after them; no memory throws
// std::bad_alloc.
char** MallocStrings(const std::vector<std::string>& list, size_t entries)
{
    char** out = entries ? zyr::runtime::MallocStringList(list, entries) : zyr::runtime::AllocateZeroed<char*>(1);
    if (!out) throw std::bad_alloc();
    return out;
}

using CoefficientMatrix = std::vector<std::vector<double>>;

// The state of one reading of a response-surface file.
struct RsmReading {
    explicit RsmReading(const char* name) : fileName(name) {}
    const char* fileName;
    std::vector<std::string> lines;
    size_t next = 0;
    int type = -1;
    int factors = 0;
    int responses = 0;
    bool listExists = false;
    std::vector<CoefficientMatrix> matrices;
    std::vector<std::string> factorNames, responseNames, unusedNames, unusedValues;

    bool Line(std::string* line)
    {
        if (next >= lines.size()) return false;
        *line = lines[next++];
        return true;
    }

    // Reads `count` lines that hold a word and keeps their first words.
    bool Names(int count, std::vector<std::string>* names)
    {
        names->clear();
        std::string line;
        while (static_cast<int>(names->size()) < count) {
            if (!Line(&line)) return false;
            std::string w = FirstWord(line);
            if (!w.empty()) names->push_back(w);
        }
        return true;
    }

    bool Unused(int count)
    {
        unusedNames.clear();
        unusedValues.clear();
        std::string line, name, value;
        while (static_cast<int>(unusedNames.size()) < count) {
            if (!Line(&line)) return false;
            if (line.find("factor(s):") != std::string::npos) {
                --next;  // read again as a heading
                return true;
            }
            if (NameValue(line, &name, &value)) {
                unusedNames.push_back(name);
                unusedValues.push_back(value);
            }
        }
        return true;
    }

    // 1 read, 0 failed (message printed).
    int ReadMatrix()
    {
        if (static_cast<int>(matrices.size()) >= responses) {
            FPrintMessage(stderr, "\nResponses undefined or more matrices than responses.\n");
            return 0;
        }
        long long rows = 0, rowLength = 0;
        if (type >= 0 && type <= 2) {
            rows = rowLength = factors + 1LL;
        } else if (type > 2) {
            int terms = RsmTermCount(factors, type);
            if (terms < 0 || terms + 1LL > zyr::numerics::kRsmMaxEntries) {
                FPrintMessage(stderr,
                              "\nA response surface of order %d in %d factor(s) has too many terms to be read from "
                              "'%s'.\n",
                              type, factors, fileName);
                return 0;
            }
            rows = terms + 1LL;
            rowLength = 1;
        } else {
            FPrintMessage(stderr, "\nThe type of response surface is not given before the coefficients in '%s'.\n",
                          fileName);
            return 0;
        }
        CoefficientMatrix m;
        std::string line;
        for (long long r = 0; r < rows; ++r) {
            if (!Line(&line)) {
                FPrintMessage(stderr, "\nAn error occurs while reading quadratic matrix in '%s'.\n", fileName);
                return 0;
            }
            std::vector<double> row;
            const char* p = line.c_str();
            for (long long c = 0; c < rowLength; ++c) {
                const char* end = nullptr;
                double v = 0.0;
                if (!zyr::ReadDataNumber(p, &end, &v, fileName, static_cast<long>(next))) {
                    FPrintMessage(stderr, "\nBad number format for quadratic matrix.\n");
                    return 0;
                }
                row.push_back(v);
                p = end;
                if (rowLength > 1) {
                    while (*p == ' ' || *p == '\t') ++p;
                    if (*p == ';')
                        ++p;
                    else if (c + 1 < rowLength) {
                        // values must be separated by ';'
                        FPrintMessage(stderr, "\nBad number format for quadratic matrix.\n");
                        return 0;
                    }
                }
            }
            m.push_back(std::move(row));
        }
        if (!listExists) {
            FPrintMessage(stderr, "\nquadratic_mat_list not initalised.\n");
            return 0;
        }
        matrices.push_back(std::move(m));
        return 1;
    }

    int Read()
    {
        std::string line, text;
        while (Line(&line)) {
            if (line.find("Type of RSM:") != std::string::npos) {
                int order = 0;
                const char* p = line.c_str();
                if (strncmp(p, "Type of RSM: First Order Response Surface", 41) == 0)
                    type = 0;
                else if (strncmp(p, "Type of RSM: First Order Mix response Surface", 45) == 0)
                    type = 1;
                else if (strncmp(p, "Type of RSM: Second Order Response Surface", 42) == 0)
                    type = 2;
                else if (MatchesLiteral(p, "Type of RSM: order : ") && LeadingInt(p, &order))
                    type = order;
                continue;
            }
            if (line.compare(0, 5, "START") == 0) {
                if (!ReadMatrix()) return 0;
                continue;
            }
            int count = 0;
            if (!Heading(line, &count, &text)) continue;
            // A negative count would size the name lists and matrices below zero: a read error.
            if (count < 0 || (text != "factor(s):" && text != "response variable(s):" && text != "unused input(s):")) {
                FPrintMessage(stderr, "\nread_error.\n");
                return 0;
            }
            if (text == "factor(s):") {
                factors = count;
                if (!Names(count, &factorNames)) {
                    FPrintMessage(stderr, "\nError occured while reading factor names.\n");
                    return 0;
                }
            } else if (text == "response variable(s):") {
                if (listExists) {
                    FPrintMessage(stderr, "\nMulti definition of Responses.\n");
                    return 0;
                }
                responses = count;
                listExists = true;
                if (!Names(count, &responseNames)) {
                    FPrintMessage(stderr, "\nError occured while reading response names.\n");
                    return 0;
                }
            } else if (!Unused(count)) {
                FPrintMessage(stderr, "\nError occured while reading unused input names.\n");
                return 0;
            }
        }
        if (matrices.empty() || matrices[0].empty()) return 0;
        // A factors heading or type line after a matrix changes the shape the caller will
        // expect of every matrix: each one must have the shape of the final factors and type.
        const long long rows = type <= 2 ? factors + 1LL : RsmTermCount(factors, type) + 1LL;
        const size_t length = type <= 2 ? static_cast<size_t>(factors) + 1 : 1;
        for (const CoefficientMatrix& m : matrices) {
            bool same = static_cast<long long>(m.size()) == rows;
            for (const std::vector<double>& row : m) same = same && row.size() == length;
            if (!same) {
                FPrintMessage(stderr, "\nThe coefficient matrices of '%s' do not match its factors and type.\n",
                              fileName);
                return 0;
            }
        }
        FPrintMessage(stdout, "\nData read from file '%s' : %d factor(s) and %d response(s).\n", fileName, factors,
                      responses);
        return 1;
    }
};

// Free-format reals; false when the file runs short. A real out of range stops the run.
bool ReadReals(FILE* file, std::vector<double>* values, long long count, const char* fileName)
{
    values->clear();
    double v = 0.0;
    for (long long i = 0; i < count; ++i) {
        if (!zyr::ReadStreamReal(file, fileName, &v)) return false;
        values->push_back(v);
    }
    return true;
}

// Next non-blank line (leading blanks kept); false at the end of the file.
bool NonBlankLine(FILE* file, const char* fileName, std::string* line)
{
    for (std::string piece; ReadPiece(file, fileName, &piece);) {
        const char* p = piece.c_str();
        while (IsSpace(*p)) ++p;
        if (*p) {
            *line = piece;
            return true;
        }
    }
    return false;
}

// The first number of a line just read from the file; false when it has none. A number out of
// range or not finite stops the run.
bool FirstNumber(const std::string& line, double* value, FILE* file, const char* fileName)
{
    const char* end = nullptr;
    const char* text = line.c_str();
    // The line is found only for a number that is refused.
    double v = 0.0;
    if (zyr::ReadNumberText(text, &end, &v) == zyr::NumberText::kOk && std::isfinite(v)) {
        *value = v;
        return true;
    }
    return zyr::ReadDataNumber(text, &end, value, fileName, zyr::LineNumberAt(file, ftell(file) - 1));
}

// A malloc'd copy of the values, one element for none; null when there is no memory.
double* MallocCopy(const std::vector<double>& v)
{
    return v.empty() ? zyr::runtime::AllocateZeroed<double>(1) : zyr::runtime::MallocCopy(v);
}

struct FileCloser {
    FILE* file;
    ~FileCloser()
    {
        if (file) fclose(file);
    }
};

bool SizesFit(long long n, long long m, long long p)
{
    const long long limit = INT_MAX;
    return n * n <= limit && n * m <= limit && p * n <= limit && p * m <= limit;
}

// Opens a model file and reads its first non-blank line; false once what is wrong has been printed.
bool OpenWithFirstLine(const char* fileName, FileCloser& f, std::string* line)
{
    f.file = OpenTableFile(fileName, "r");
    if (!f.file) {
        FPrintMessage(stderr, "\nUnable to open '%s'\n", fileName);
        return false;
    }
    if (!NonBlankLine(f.file, fileName, line)) {
        FPrintMessage(stderr, "\nUnable to read '%s'\n", fileName);
        return false;
    }
    return true;
}

// Checks a model's states, inputs and outputs: all positive, and every matrix countable in an
// int; false once what is wrong has been printed.
bool DimensionsAllowed(const int dims[3], const char* fileName)
{
    if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0) {
        FPrintMessage(stderr, "\nFile '%s' contains some negative or nul dimensions. This is not authorized.\n",
                      fileName);
        return false;
    }
    if (!SizesFit(dims[0], dims[1], dims[2])) {
        FPrintMessage(stderr, "The total number of points (more than %d) in '%s' will reach machine limits.\n", INT_MAX,
                      fileName);
        return false;
    }
    return true;
}

// Hands the four matrices and the states to the caller; the run stops when they cannot be had,
// and then nothing of them stays allocated.
void Deliver(const char* routine, const std::vector<double> parts[4], const std::vector<double>* states, double** a,
             double** b, double** c, double** d, double** s)
{
    const std::vector<double>* from[5] = {&parts[0], &parts[1], &parts[2], &parts[3], states};
    double** out[5] = {a, b, c, d, s};
    zyr::runtime::MallocPtr<double> copies[5];
    for (int i = 0; i < 5; ++i) {
        if (!from[i]) continue;
        copies[i].reset(MallocCopy(*from[i]));
        if (!copies[i]) FatalAllocError(routine);
    }
    for (int i = 0; i < 5; ++i)
        if (from[i]) *out[i] = copies[i].release();
}

}  // namespace

extern "C" {

int rsmread(const char* fileName, int* factors, int* responses, char*** factorNames, char*** responseNames,
            double**** matrices, char*** unusedNames, char*** unusedValues, int* type)
{
    *matrices = nullptr;
    if (factorNames) *factorNames = nullptr;
    if (responseNames) *responseNames = nullptr;
    if (unusedNames) *unusedNames = nullptr;
    if (unusedValues) *unusedValues = nullptr;
    *type = -1;
    const zyr::RunFileOpen opened = zyr::OpenRunFile(fileName);
    FILE* file = opened.file;
    if (!file) {
        FPrintMessage(stderr, "\nUnable to open '%s'%s.\n", fileName, opened.Detail().c_str());
        return 0;
    }
    RsmReading r(fileName);
    r.responses = *responses;
    try {
        FileCloser closer{file};  // closed on a refused line too
        r.lines = ReadLines(file, fileName);
    } catch (const std::bad_alloc&) {
        FatalAllocError("rsmread");
    }
    int ok = 0;
    try {
        ok = r.Read();
    } catch (const std::bad_alloc&) {
        FatalAllocError("rsmread");  // the names and rows read so far are released with r
    }
    *type = r.type;
    *factors = r.factors;
    *responses = r.responses;
    if (!ok) return 0;
    try {
        const size_t m = static_cast<size_t>(r.responses);
        auto*** list = static_cast<double***>(calloc(m ? m : 1, sizeof(double**)));
        if (!list) throw std::bad_alloc();
        *matrices = list;
        for (size_t i = 0; i < r.matrices.size(); ++i) {
            const CoefficientMatrix& mat = r.matrices[i];
            list[i] = static_cast<double**>(calloc(mat.size(), sizeof(double*)));
            if (!list[i]) throw std::bad_alloc();
            for (size_t row = 0; row < mat.size(); ++row) {
                list[i][row] = static_cast<double*>(malloc(mat[row].size() * sizeof(double)));
                if (!list[i][row]) throw std::bad_alloc();
                memcpy(list[i][row], mat[row].data(), mat[row].size() * sizeof(double));
            }
        }
        if (factorNames) *factorNames = MallocStrings(r.factorNames, static_cast<size_t>(r.factors));
        if (responseNames) *responseNames = MallocStrings(r.responseNames, m);
        if (unusedNames) *unusedNames = MallocStrings(r.unusedNames, r.unusedNames.size() + 1);
        if (unusedValues) *unusedValues = MallocStrings(r.unusedValues, r.unusedValues.size() + 1);
    } catch (const std::bad_alloc&) {
        // The run stops: what was built for the caller is released first.
        if (double*** list = *matrices) {
            for (size_t i = 0; i < r.matrices.size(); ++i) {
                if (!list[i]) continue;
                for (size_t row = 0; row < r.matrices[i].size(); ++row) free(list[i][row]);
                free(list[i]);
            }
            free(list);
            *matrices = nullptr;
        }
        const struct {
            char*** list;
            size_t entries;
        } names[4] = {{factorNames, static_cast<size_t>(r.factors)},
                      {responseNames, static_cast<size_t>(r.responses)},
                      {unusedNames, r.unusedNames.size() + 1},
                      {unusedValues, r.unusedValues.size() + 1}};
        for (const auto& n : names) {
            if (!n.list || !*n.list) continue;
            FreeStringList(*n.list, static_cast<int>(n.entries));
            *n.list = nullptr;
        }
        FatalAllocError("rsmread");
    }
    return 1;
}

void FreeRsmMatrices(const int* type, const int* factors, const int* responses, double*** matrices)
{
    if (!matrices) return;
    const int rows = *type <= 2 ? *factors + 1 : RsmTermCount(*factors, *type) + 1;
    for (int i = 0; i < *responses; ++i) {
        if (!matrices[i]) continue;
        for (int r = 0; r < rows; ++r) free(matrices[i][r]);
        free(matrices[i]);
    }
    free(matrices);
}

int zyrreadjac(const char* fileName, int* n, int* m, int* p, double** a, double** b, double** c, double** d,
               double** states)
{
    *n = *m = *p = 0;
    *a = *b = *c = *d = *states = nullptr;
    FileCloser f{nullptr};
    std::string line;
    if (!OpenWithFirstLine(fileName, f, &line)) return 0;
    int dims[3];
    const char* q = line.c_str();
    for (int i = 0; i < 3; ++i)
        if (!LeadingInt(q, &dims[i], &q)) return 0;
    if (!DimensionsAllowed(dims, fileName)) return 0;
    const long long nn = dims[0], mm = dims[1], pp = dims[2];
    std::vector<double> parts[4];
    const long long counts[4] = {nn * nn, nn * mm, pp * nn, pp * mm};
    const char* messages[4] = {"Unable to read A matrix.", "Unable to read B matrix.", "Unable to read C matrix.",
                               "Unable to read D matrix."};
    try {
        for (int i = 0; i < 4; ++i) {
            if (!ReadReals(f.file, &parts[i], counts[i], fileName)) {
                FatalError(messages[i]);
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("zyrreadjac");
    }
    *n = dims[0];
    *m = dims[1];
    *p = dims[2];
    if (!NonBlankLine(f.file, fileName, &line)) {
        Deliver("zyrreadjac", parts, nullptr, a, b, c, d, states);
        return 1;
    }
    if (line.find("nilpotency") != std::string::npos) {
        FPrintMessage(stderr, "\nFile '%s' seems to come from a DAE system. This is not authorized.\n", fileName);
        *n = *m = *p = 0;
        return 0;
    }
    // The state values: exactly n lines that each begin with a number, up to the end.
    std::vector<double> values;
    bool complete = true;
    try {
        do {
            double v;
            if (!FirstNumber(line, &v, f.file, fileName) || static_cast<long long>(values.size()) >= nn) {
                complete = false;
                break;
            }
            values.push_back(v);
        } while (NonBlankLine(f.file, fileName, &line));
    } catch (const std::bad_alloc&) {
        FatalAllocError("zyrreadjac");
    }
    complete = complete && static_cast<long long>(values.size()) == nn;
    Deliver("zyrreadjac", parts, complete ? &values : nullptr, a, b, c, d, states);
    return 1;
}

int zyrreadssp(const char* fileName, int* n, int* m, int* p, double** a, double** b, double** c, double** d,
               double** states)
{
    *n = *m = *p = 0;
    *a = *b = *c = *d = *states = nullptr;
    FileCloser f{nullptr};
    std::string line;
    if (!OpenWithFirstLine(fileName, f, &line)) return 0;
    if (line.find("TRANSF") != std::string::npos) {
        FPrintMessage(stderr, "\nFile '%s' contains a transfer function. State space model required.\n", fileName);
        return 0;
    }
    int dims[3] = {0, 0, 0};  // states, inputs, outputs
    if (line.find("STATSP") != std::string::npos) {
        for (int i = 0; i < 3; ++i) {
            if (!NonBlankLine(f.file, fileName, &line)) return 0;
            int value = 0;
            if (!LeadingInt(line.c_str(), &value)) value = 0;
            if (line.find("number") != std::string::npos) {
                if (line.find("state") != std::string::npos)
                    dims[0] = value;
                else if (line.find("input") != std::string::npos)
                    dims[1] = value;
                else if (line.find("output") != std::string::npos)
                    dims[2] = value;
            } else {
                dims[i] = value;
            }
        }
    }
    if (dims[0] == 0 || dims[1] == 0 || dims[2] == 0) {
        FPrintMessage(stderr, "\nFile '%s' contains some nul dimensions. This is not authorized.\n", fileName);
        return 0;
    }
    if (!DimensionsAllowed(dims, fileName)) return 0;  // nul ones were refused above
    const long long nn = dims[0], mm = dims[1], pp = dims[2];
    std::vector<double> parts[4];
    const long long counts[4] = {nn * nn, nn * mm, pp * nn, pp * mm};
    std::vector<double> values;
    try {
        for (int i = 0; i < 4; ++i) {
            for (long long k = 0; k < counts[i]; ++k) {
                double v;
                // The end of the file, or a line without a number, leaves the model incomplete.
                if (!NonBlankLine(f.file, fileName, &line) || !FirstNumber(line, &v, f.file, fileName)) return 0;
                parts[i].push_back(v);
            }
        }
        bool complete = true;
        for (long long k = 0; k < nn; ++k) {
            double v;
            if (!NonBlankLine(f.file, fileName, &line) || !FirstNumber(line, &v, f.file, fileName)) {
                complete = false;
                break;
            }
            values.push_back(v);
        }
        *n = dims[0];
        *m = dims[1];
        *p = dims[2];
        Deliver("zyrreadssp", parts, complete ? &values : nullptr, a, b, c, d, states);
    } catch (const std::bad_alloc&) {
        FatalAllocError("zyrreadssp");
    }
    return 1;
}

}  // extern "C"
