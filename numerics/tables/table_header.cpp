// The reader of a table file's '#' header: the format line, rows and columns, unit and token
// lines, and the line buffer through which the readers go on to the body.
#include "numerics/tables/table_header.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "numerics/tables/table_file_services.h"
#include "numerics/tables/table_store.h"
#include "core/line_readers.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/number_text.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Reads the word that follows `prefix` at the start of `line` (leading blanks skipped, as
// sscanf's %s does). Returns false when the line does not begin with the prefix or holds no
// word after it.
bool WordAfterPrefix(const char* line, const char* prefix, std::string* word)
{
    // sscanf treats a blank in the format as "any amount of white space".
    const char* p = line;
    const char* f = prefix;
    while (*f) {
        if (*f == ' ') {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
            ++f;
            continue;
        }
        if (*p != *f) return false;
        ++p;
        ++f;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r' && *end != '\v' && *end != '\f') ++end;
    if (end == p) return false;
    word->assign(p, end);
    return true;
}

// "# %s = %s": the key is the first word after the hash, the value the first word after the
// equals sign, which must be a word of its own.
bool SplitKeyValue(const char* line, std::string* key, std::string* value)
{
    if (line[0] != '#') return false;
    std::string rest(line + 1);
    size_t a = rest.find_first_not_of(" \t\r\n\v\f");
    if (a == std::string::npos) return false;
    size_t b = rest.find_first_of(" \t\r\n\v\f", a);
    *key = rest.substr(a, b == std::string::npos ? std::string::npos : b - a);
    if (b == std::string::npos) return false;
    size_t c = rest.find_first_not_of(" \t\r\n\v\f", b);
    if (c == std::string::npos || rest[c] != '=') return false;
    size_t d = rest.find_first_not_of(" \t\r\n\v\f", c + 1);
    if (d == std::string::npos) return false;
    size_t e = rest.find_first_of(" \t\r\n\v\f", d);
    *value = rest.substr(d, e == std::string::npos ? std::string::npos : e - d);
    return !key->empty() && !value->empty();
}

// Reads "<prefix><integer><rest>" as sscanf(line, "<prefix>%d", &n) would: true with the
// integer when the prefix matches and digits follow. Values beyond int are refused.
bool IntAfterPrefix(const char* text, const char* prefix, int* n)
{
    if (!StartsWith(text, prefix)) return false;
    const char* end = nullptr;
    return zyr::ReadIntegerText(text + strlen(prefix), &end, n) == zyr::NumberText::kOk;
}

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// True when the line begins with a hash, any white space (none included), "axis" and an integer:
// the lines that the scan pattern "# axis%d" reads, a blank of the pattern matching any amount
// of white space as in sscanf.
bool BeginsWithAxisNumber(const char* line)
{
    if (line[0] != '#') return false;
    const char* p = line + 1;
    while (IsScanSpace(*p)) ++p;
    int n = 0;
    return IntAfterPrefix(p, "axis", &n);
}

// True when the line begins with `pattern`, each blank of which stands for one or more blanks
// or tabs of the line. Deliberately a tab separates as a blank does rather than being an
// ordinary character: "# table_unit =<tab>mV" read as a comment leaves the table's values in
// mV while the caller takes them as V, without a word.
bool BeginsWithSeparated(const char* line, const char* pattern)
{
    const char* p = line;
    for (const char* f = pattern; *f; ++f) {
        if (*f == ' ') {
            if (*p != ' ' && *p != '\t') return false;
            while (*p == ' ' || *p == '\t') ++p;
        } else if (*p++ != *f) {
            return false;
        }
    }
    return true;
}

// A unit line begins with "# table_unit = " or with "# axis<n>" and holds "_unit".
bool IsUnitLine(const char* line)
{
    if (BeginsWithSeparated(line, "# table_unit = ")) return true;
    return strstr(line, "_unit") && BeginsWithAxisNumber(line);
}

// A format line holds "# Table format:" or "#Table format:", its blanks written as blanks or tabs.
bool IsFormatLine(const char* line)
{
    if (strstr(line, "# Table format:") || strstr(line, "#Table format:")) return true;
    return BeginsWithSeparated(line, "# Table format:") || BeginsWithSeparated(line, "#Table format:");
}

bool IsTokenLine(const char* line) { return strstr(line, "_token") && BeginsWithAxisNumber(line); }

// Grows a header list (units or tokens) to at least `count` entries, new entries NULL.
void GrowList(char*** list, int* count, int newCount)
{
    if (newCount > *count) *list = ResizeTheList(*list, count, newCount);
}

// Notes that units[index] was read from the line last read, for a message about that unit.
void NoteUnitLine(TableHeader* header, int index)
{
    if (index >= header->unitLineCount) {
        auto* grown = static_cast<long*>(realloc(header->unitLines, static_cast<size_t>(index + 1) * sizeof(long)));
        if (!grown) return;  // the line is only for a message: without memory it is not known
        for (int i = header->unitLineCount; i <= index; ++i) grown[i] = 0;
        header->unitLines = grown;
        header->unitLineCount = index + 1;
    }
    header->unitLines[index] = header->lineNumber;
}

// The most columns that rows of a file of this size can hold (a number and a separator each),
// or -1 when the size cannot be known.
long MaxColumnsOfFile(FILE* file)
{
    const long here = ftell(file);
    if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = ftell(file);
    if (fseek(file, here, SEEK_SET) != 0 || size < 0) return -1;
    return size / 2 + 1;
}

// An XY header names columns by number and its lists grow to the number named: a column that
// no row of the file can hold is refused, since one short line could otherwise size a list of
// billions of entries.
bool XYColumnFits(int n, long maxColumns, const char* what)
{
    if (maxColumns < 0 || n <= maxColumns) return true;
    FPrintMessage(stderr, "\nTrying to set axis %d %s on XY table of at most %ld columns.\n", n, what, maxColumns);
    return false;
}

// Applies one unit line. Returns 0 when reading must stop.
int ApplyUnitLine(TableHeader* header, int axes, long maxColumns, const char* line)
{
    if (axes < 0) {
        FPrintMessage(stderr, "\nTrying to extract unit data with undefined table format.\n");
        return 0;
    }
    std::string key, value;
    if (!SplitKeyValue(line, &key, &value)) return 1;
    if (key.size() > TABLE_HEADER_WORD_LIMIT || value.size() > TABLE_HEADER_WORD_LIMIT) return 1;
    const bool xy = header->kind == TABLE_KIND_XY;
    // Grown again when a later format line added axes: the unit of a new axis was dropped and
    // its values read unconverted.
    if (!xy) GrowList(&header->units, &header->unitCount, axes + 2);
    if (key == "table_unit") {
        if (!xy) {
            ResetNewString(&header->units[0], value.c_str());
            NoteUnitLine(header, 0);
        }
        return 1;
    }
    // The key counts as read once "axis" and its number are read, as the scan pattern
    // "axis%d_unit" counts it: what follows the number is not looked at.
    int n = 0;
    if (!IntAfterPrefix(key.c_str(), "axis", &n)) return 1;
    if (n < 1) return 1;  // an axis number below 1 names no axis
    if (xy) {
        if (!XYColumnFits(n, maxColumns, "unit")) return 0;
        GrowList(&header->units, &header->unitCount, n);
        ResetNewString(&header->units[n - 1], value.c_str());
        NoteUnitLine(header, n - 1);
        return 1;
    }
    if (n > axes) {
        FPrintMessage(stderr, "\nTrying to set axis %d unit on table having only %d axes.\n", n, axes);
        return 0;
    }
    if (n < header->unitCount) {
        ResetNewString(&header->units[n], value.c_str());
        NoteUnitLine(header, n);
    }
    return 1;
}

int ApplyTokenLine(TableHeader* header, int axes, long maxColumns, const char* line)
{
    if (axes < 0) {
        FPrintMessage(stderr, "\nTrying to extract token data with undefined table format.\n");
        return 0;
    }
    std::string key, value;
    if (!SplitKeyValue(line, &key, &value)) return 1;
    if (key.size() > TABLE_HEADER_WORD_LIMIT || value.size() > TABLE_HEADER_WORD_LIMIT) return 1;
    const bool xy = header->kind == TABLE_KIND_XY;
    if (!xy) GrowList(&header->tokens, &header->tokenCount, axes + 1);  // as for units
    // As for units: "axis" and the number make the key, so "axis1_tokens" names axis 1.
    int n = 0;
    if (!IntAfterPrefix(key.c_str(), "axis", &n)) return 1;
    if (n < 1) return 1;
    if (xy) {
        if (!XYColumnFits(n, maxColumns, "token")) return 0;
        GrowList(&header->tokens, &header->tokenCount, n);
    } else if (n > axes + 1) {
        FPrintMessage(stderr, "\nTrying to set axis %d token on table having only %d axes.\n", n, axes);
        return 0;
    }
    if (n <= header->tokenCount) ResetNewString(&header->tokens[n - 1], value.c_str());
    return 1;
}

}  // namespace

extern "C" {

TableHeader* NewTableHeader(void)
{
    auto* header = static_cast<TableHeader*>(calloc(1, sizeof(TableHeader)));
    if (!header) {
        FPrintMessage(stderr, "Memory allocation failed.\n");
        ExitSimulation(1);
    }
    header->kind = TABLE_KIND_UNKNOWN;
    header->rows = -1;
    header->columns = -1;
    return header;
}

void FreeTableHeader(TableHeader* header)
{
    if (!header) return;
    FreeStringList(header->units, header->unitCount);
    FreeStringList(header->tokens, header->tokenCount);
    free(header->line);
    free(header->unitLines);
    free(header);
}

int ParseTableFormat(TableHeader* header, const char* line)
{
    std::string word;
    if (!WordAfterPrefix(line, "# Table format:", &word) && !WordAfterPrefix(line, "#Table format:", &word)) {
        header->kind = TABLE_KIND_UNKNOWN;
        return -1;
    }
    header->kind = TABLE_KIND_UNKNOWN;
    if (word.size() <= TABLE_HEADER_WORD_LIMIT) header->kind = zyr::numerics::TableKindOfWord(word.c_str());
    return TableKindDimension(&header->kind);
}

int ReadTableLine(FILE* file, TableHeader* header)
{
    // As ReadDataLine with empty lines skipped, counting the lines it skips.
    while (char* line = ReadFileLine(file, &header->line, &header->lineCapacity, header->path, &header->lineNumber)) {
        StripLineEnd(line);
        TrimLeadingSpaces(line);
        if (line[0] != '\0') return 1;
    }
    if (header->line) header->line[0] = '\0';
    return 0;
}

int ReadTableHeader(FILE* file, TableHeader* header)
{
    if (!header || !file) return 0;
    int axes = -1;
    long counted = 0;
    const long maxColumns = MaxColumnsOfFile(file);
    while (ReadTableLine(file, header) && header->line[0] == '#') {
        ++counted;
        const char* line = header->line;
        if (IsFormatLine(line)) {
            axes = ParseTableFormat(header, line);
            header->formatLine = header->lineNumber;
        } else if (strstr(line, "rows")) {
            int n = 0;
            header->rows = IntAfterPrefix(line, "#", &n) ? n : -1;
        } else if (strstr(line, "columns")) {
            int n = 0;
            header->columns = IntAfterPrefix(line, "#", &n) ? n : -1;
        } else if (IsUnitLine(line)) {
            if (!ApplyUnitLine(header, axes, maxColumns, line)) return 0;
        } else if (IsTokenLine(line)) {
            if (!ApplyTokenLine(header, axes, maxColumns, line)) return 0;
        }
    }
    // Back to the first body line: skip as many non-blank lines as the header counted.
    rewind(file);
    header->lineNumber = 0;
    for (long i = 0; i < counted; ++i) ReadTableLine(file, header);
    if (header->line) header->line[0] = '\0';
    return 1;
}

}  // extern "C"
