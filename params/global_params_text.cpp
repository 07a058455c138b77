// The global-parameter text files (".gp" global, ".gp2" scoped parameters) and the public read
// and write operations that choose between the XML file and the text files.
//
// A text file is Latin-1 with three sections ("# integer parameters", "# real parameters",
// "# text parameters"), one parameter per line, fields separated by blanks. Lines and fields
// may be of any length: they are read into growing strings, and the fields with a fixed width
// (names, units, scope and path) are cut to that width.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/file_replace.h"
#include "core/line_readers.h"
#include "core/run_file_open.h"
#include "params/global_params_files.h"

namespace {

constexpr size_t kFirstLineLimit = 2047;
constexpr size_t kVarNameWidth = 701;
constexpr size_t kUnitWidth = 63;
constexpr size_t kScopeWidth = 2048;

enum class Section { Integer, Real, Text };

// Reads one line of any length (without its newline). False at the end of the file.
bool ReadLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return any;
}

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Matches a line against a scanf-style pattern of "%s" conversions, blanks (any run of white
// space, possibly none) and literal characters. True when every conversion was filled.
bool MatchPattern(const std::string& line, const char* pattern, std::vector<std::string>& fields)
{
    fields.clear();
    size_t i = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p == ' ') {
            while (i < line.size() && IsBlank(line[i])) ++i;
        } else if (p[0] == '%' && p[1] == 's') {
            ++p;
            while (i < line.size() && IsBlank(line[i])) ++i;
            size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) ++i;
            if (i == start) return false;
            fields.push_back(line.substr(start, i - start));
        } else {
            if (i >= line.size() || line[i] != *p) return false;
            ++i;
        }
    }
    return true;
}

struct Patterns {
    const char* full;
    const char* withPath;
    const char* plain;
};

const Patterns& PatternsOf(Section s)
{
    static const Patterns integer{"%s %s %s %s %s %s Param_Id=%s Data_Path=%s", "%s %s %s %s %s %s Data_Path=%s",
                                  "%s %s %s %s %s %s"};
    static const Patterns real{"%s %s %s %s %s %s %s Param_Id=%s Data_Path=%s", "%s %s %s %s %s %s %s Data_Path=%s",
                               "%s %s %s %s %s %s %s"};
    static const Patterns text{"%s %s %s %s Param_Id=%s Data_Path=%s", "%s %s %s %s Data_Path=%s", "%s %s %s %s"};
    return s == Section::Integer ? integer : s == Section::Real ? real : text;
}

char* Field(const std::string& s, size_t width = std::string::npos) { return strdup(s.substr(0, width).c_str()); }

// Parses a parameter line of a section into a new record; null when no pattern fits.
GPParameter* ParseLine(const std::string& line, Section section)
{
    const Patterns& patterns = PatternsOf(section);
    std::vector<std::string> f;
    size_t fixed = section == Section::Integer ? 6 : section == Section::Real ? 7 : 4;
    bool scope = false;
    bool path = false;
    if (MatchPattern(line, patterns.full, f)) {
        scope = path = true;
    } else if (MatchPattern(line, patterns.withPath, f)) {
        path = true;
    } else if (!MatchPattern(line, patterns.plain, f)) {
        return nullptr;
    }
    GPParameter* p = GPParameterNew();
    if (!p) return nullptr;
    p->VARNAME = Field(f[0], kVarNameWidth);
    p->TITLE = Field(f[1]);
    p->VALUE = Field(f[2]);
    if (section == Section::Text) {
        p->DEFAULT = Field(f[3]);
        p->type = GP_TYPE_TEXT;
    } else {
        p->MIN_VALUE = Field(f[3]);
        p->MAX_VALUE = Field(f[4]);
        p->DEFAULT = Field(f[5]);
        if (section == Section::Real) {
            p->UNIT = Field(f[6], kUnitWidth);
            p->type = GP_TYPE_REAL;
        } else {
            p->type = GP_TYPE_INTEGER;
        }
    }
    size_t next = fixed;
    if (scope) p->CIRCUIT_SCOPE_ID = Field(f[next++], kScopeWidth);
    if (path) p->DATA_PATH = Field(f[next], kScopeWidth);
    GPReplaceChar(p->TITLE, '_', ' ');
    return p;
}

void Say(std::string* problem, const std::string& sentence) { zyr::runtime::SayProblem(problem, sentence); }

// Walks a text file: calls onLine for every parameter line with its section and its line
// number (from 1). -1 when the file cannot be opened, its first line is no integer-section
// header, or memory for a line (or for what onLine keeps of it) runs out (with the reason in
// *problem when it is not null). The file is closed on every way out.
template <class OnLine>
int WalkTextStream(FILE* f, const char* path, OnLine&& onLine, std::string* problem = nullptr);

template <class OnLine>
int WalkTextFile(const char* path, OnLine&& onLine, std::string* problem = nullptr)
{
    if (!path) return -1;
    const zyr::RunFileOpen opened = zyr::OpenRunFile(path);
    if (!opened.file) {
        Say(problem, std::string("The global-parameter file ") + path + " cannot be opened" + opened.Detail() + ".");
        return -1;
    }
    struct Closer {
        void operator()(FILE* f) const { fclose(f); }
    };
    const std::unique_ptr<FILE, Closer> file(opened.file);
    return WalkTextStream(file.get(), path, onLine, problem);
}

// WalkTextFile over an open stream; `path` names it in messages.
template <class OnLine>
int WalkTextStream(FILE* f, const char* path, OnLine&& onLine, std::string* problem)
{
    // A line that holds a NUL byte refuses the file: its fields would be cut at the NUL.
    const auto refuseNul = [&](const std::string& line, long number) {
        if (!zyr::HoldsNul(line.data(), line.size())) return false;
        Say(problem, zyr::NulLineMessage(path, number));
        return true;
    };
    try {
        std::string line;
        const bool first = ReadLine(f, line);
        if (first && refuseNul(line, 1)) return -1;
        if (!first || line.substr(0, kFirstLineLimit).find("integer parameters") == std::string::npos) {
            Say(problem, std::string("The global-parameter file ") + path +
                             ", line 1: the file must begin with the header \"# integer parameters\".");
            return -1;
        }
        Section section = Section::Integer;
        long number = 1;
        while (ReadLine(f, line)) {
            ++number;
            if (number % 4096 == 0 && zyr::runtime::GlobalParamReadingStopped()) {
                Say(problem, std::string("The global-parameter file ") + path +
                                 " was read only in part: the run was asked to stop.");
                return -1;
            }
            if (refuseNul(line, number)) return -1;
            if (line.find("real parameters") != std::string::npos)
                section = Section::Real;
            else if (line.find("text parameters") != std::string::npos)
                section = Section::Text;
            else
                onLine(line, section, number);
        }
    } catch (const std::bad_alloc&) {
        try {
            Say(problem, std::string("The global-parameter file ") + path + ": out of memory.");
        } catch (const std::bad_alloc&) {
            // Nothing more can be said without memory; the result says it.
        }
        return -1;
    }
    return 0;
}

// A line that a reader may pass over: a blank one.
bool Ignorable(const std::string& line)
{
    for (char c : line)
        if (!IsBlank(c)) return false;
    return true;
}

// At most 80 characters of a line, quoted, for a message.
std::string QuotedLine(const std::string& line)
{
    return "'" + line.substr(0, 80) + (line.size() > 80 ? "...'" : "'");
}

// A field is one column of its line: every white-space character (a tab or a newline too, which
// would split the column or the line so that the file reads back without a parameter) is left out.
std::string NoBlanks(const char* s)
{
    std::string out;
    if (s)
        for (const char* p = s; *p; ++p)
            if (!IsBlank(*p)) out += *p;
    return out;
}

// An absent or empty field is written as "-" so that the line keeps its column count.
std::string Column(const std::string& s) { return s.empty() ? "-" : s; }

std::string Title(const char* s)
{
    std::string t = s ? s : "";
    // Any white space, not only the blank: a tab or newline in a title would split its line.
    for (char& c : t)
        if (IsBlank(c)) c = '_';
    return Column(t);
}

std::string Optional(const char* key, const char* value)
{
    return (value && *value) ? std::string(key) + "=" + value : std::string();
}

std::string Path(const char* directory, const char* baseName, const char* kind, const char* extension)
{
    char* p = GPBuildFileName(baseName, directory, kind, extension);
    std::string s = p ? p : "";
    free(p);
    return s;
}

bool Exists(const std::string& path) { return GPFileExists(path.c_str()) == 0; }

// What a run finds of a global-parameter file: one it can read, none, or one that is there but
// cannot be read (said, with the reason, in *problem).
enum class Found { kReadable, kMissing, kUnreadable };
Found Look(const std::string& path, std::string* problem)
{
    const zyr::RunFileOpen opened = zyr::OpenRunFile(path.c_str());
    if (opened.file) {
        fclose(opened.file);
        return Found::kReadable;
    }
    const std::string why = opened.Detail();
    if (why.empty()) return Found::kMissing;
    Say(problem, "The global-parameter file " + path + " cannot be read" + why + ".");
    return Found::kUnreadable;
}

// The XML file of a base name, for the readers that choose between it and the text files: one
// that is there but cannot be read is refused, not passed over for the text files beside it
// (which would read other values and report success).
Found LookForXml(const char* baseName, const char* directory, const char* extension, std::string* xml,
                 std::string* problem = nullptr)
{
    *xml = Path(directory, baseName, ".zyrgp", extension);
    return Look(*xml, problem);
}

// Whether a column field reads back as the record holds it: an absent one as "-", the others
// with their white space left out where the format leaves it out (values and bounds).
// Whether leaving the blanks out of an expression joins two of its tokens into one ("1 2" would
// read back as 12, "a b" as ab): a blank between two characters of names or numbers.
bool BlankJoinsTokens(const char* s)
{
    const auto word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    char before = 0;
    bool blank = false;
    for (const char* p = s; p && *p; ++p) {
        if (IsBlank(*p)) {
            blank = before != 0;
            continue;
        }
        if (blank && word(before) && word(*p)) return true;
        before = *p;
        blank = false;
    }
    return false;
}

bool SameColumn(const char* held, const char* read, bool withoutBlanks)
{
    if (withoutBlanks && BlankJoinsTokens(held)) return false;
    const std::string expected = !held ? "-" : withoutBlanks ? NoBlanks(held) : std::string(held);
    return read && expected == read;
}

// A title comes back with each blank, other white space or '_' as a blank; an absent one as "-".
bool SameTitle(const char* held, const char* read)
{
    std::string expected = held ? held : "-";
    for (char& c : expected)
        if (IsBlank(c) || c == '_') c = ' ';
    return read && expected == read;
}

// An optional field (scope, path) that is absent or empty comes back absent.
bool SameOptional(const char* held, const char* read)
{
    if (!held || !*held) return !read;
    return read && strcmp(held, read) == 0;
}

bool SameRecord(const GPParameter* held, const GPParameter* read)
{
    if (held->type != read->type || (held->enumStrings && held->enumCount > 0)) return false;
    // The blanks of a text value are part of it (a folder "/data/My Documents"), and the format
    // has no way to carry them in a column: such a value is refused, not written without them.
    // Those of a number's expression only separate its tokens.
    const bool numeric = held->type != GP_TYPE_TEXT;
    if (!SameColumn(held->VARNAME, read->VARNAME, false) || !SameTitle(held->TITLE, read->TITLE) ||
        !SameColumn(held->VALUE, read->VALUE, numeric) || !SameColumn(held->DEFAULT, read->DEFAULT, numeric) ||
        !SameOptional(held->CIRCUIT_SCOPE_ID, read->CIRCUIT_SCOPE_ID) || !SameOptional(held->DATA_PATH, read->DATA_PATH))
        return false;
    if (held->type == GP_TYPE_TEXT) return true;
    if (!SameColumn(held->MIN_VALUE, read->MIN_VALUE, true) || !SameColumn(held->MAX_VALUE, read->MAX_VALUE, true))
        return false;
    return held->type != GP_TYPE_REAL || SameColumn(held->UNIT, read->UNIT, false);
}

// Whether the text of a file, read as GPTextReadFile reads it, gives the records in order.
bool ReadsBack(std::string& text, const std::vector<const GPParameter*>& records)
{
    FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f) return false;
    std::vector<GPParameter*> read;
    bool parsed = true;
    const int rc = WalkTextStream(f, "(written)", [&](const std::string& line, Section section, long) {
        GPParameter* p = ParseLine(line, section);
        if (!p) {
            parsed = false;
            return;
        }
        GPParameterToUTF8(p);
        try {
            read.push_back(p);
        } catch (const std::bad_alloc&) {
            GPParameterFree(&p);
            throw;
        }
    });
    fclose(f);
    bool same = rc == 0 && parsed && read.size() == records.size();
    for (size_t i = 0; same && i < read.size(); ++i) same = SameRecord(records[i], read[i]);
    for (GPParameter*& p : read) GPParameterFree(&p);
    return same;
}

// The text of a file of the list's records in *text; false, with nothing written anywhere, for a
// record of no known type or one that the text would not give back as it is (an empty value read
// as "-", a blank in a text value left out, a character outside Latin-1 as '?', a line end in a
// path that splits the line, a scope without a path, enumeration strings): the text is read back
// as a reader reads it.
bool TextFileOf(const GPParameterList* list, std::string* text)
{
    // The Latin-1 copies of the records, by kind; freed however the write ends.
    struct Groups {
        std::vector<GPParameter*> kind[3];
        ~Groups()
        {
            for (auto& group : kind)
                for (GPParameter*& p : group) GPParameterFree(&p);
        }
    } copies;
    auto& groups = copies.kind;
    std::vector<const GPParameter*> sources[3];
    bool bad = false;
    for (unsigned i = 0; i < list->count && !bad; ++i) {
        const GPParameter* source = list->items[i];
        if (!source) continue;
        if (source->type < GP_TYPE_REAL || source->type > GP_TYPE_TEXT) {
            bad = true;
            break;
        }
        GPParameter* copy = GPParameterNew();
        if (!copy || GPParameterCopy(source, copy) != 0) {
            GPParameterFree(&copy);
            bad = true;
            break;
        }
        GPParameterToLatin1(copy);
        int group = source->type == GP_TYPE_INTEGER ? 0 : source->type == GP_TYPE_REAL ? 1 : 2;
        groups[group].push_back(copy);
        sources[group].push_back(source);
    }
    const auto write = [&groups](FILE* f) {
        bool ok = fprintf(f, "# integer parameters\n") >= 0;
        for (GPParameter* p : groups[0])
            ok = ok && fprintf(f, "%s %s %s %s %s %s %s %s\n", Column(NoBlanks(p->VARNAME)).c_str(), Title(p->TITLE).c_str(),
                               Column(NoBlanks(p->VALUE)).c_str(), Column(NoBlanks(p->MIN_VALUE)).c_str(),
                               Column(NoBlanks(p->MAX_VALUE)).c_str(), Column(NoBlanks(p->DEFAULT)).c_str(),
                               Optional("Param_Id", p->CIRCUIT_SCOPE_ID).c_str(),
                               Optional("Data_Path", p->DATA_PATH).c_str()) >= 0;
        ok = ok && fprintf(f, "# real parameters\n") >= 0;
        for (GPParameter* p : groups[1])
            ok = ok && fprintf(f, "%s %s %s %s %s %s %s %s %s\n", Column(NoBlanks(p->VARNAME)).c_str(),
                               Title(p->TITLE).c_str(), Column(NoBlanks(p->VALUE)).c_str(),
                               Column(NoBlanks(p->MIN_VALUE)).c_str(), Column(NoBlanks(p->MAX_VALUE)).c_str(),
                               Column(NoBlanks(p->DEFAULT)).c_str(), Column(NoBlanks(p->UNIT)).c_str(),
                               Optional("Param_Id", p->CIRCUIT_SCOPE_ID).c_str(),
                               Optional("Data_Path", p->DATA_PATH).c_str()) >= 0;
        ok = ok && fprintf(f, "# text parameters\n") >= 0;
        for (GPParameter* p : groups[2])
            ok = ok && fprintf(f, "%s %s %s %s %s %s\n", Column(NoBlanks(p->VARNAME)).c_str(), Title(p->TITLE).c_str(),
                               Column(NoBlanks(p->VALUE)).c_str(), Column(NoBlanks(p->DEFAULT)).c_str(),
                               Optional("Param_Id", p->CIRCUIT_SCOPE_ID).c_str(),
                               Optional("Data_Path", p->DATA_PATH).c_str()) >= 0;
        return ok;
    };
    if (bad) return false;
    {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* memory = open_memstream(&buffer, &size);
        if (!memory) return false;
        const bool written = write(memory);
        const bool closed = fclose(memory) == 0;
        if (buffer) text->assign(buffer, size);
        free(buffer);
        if (!written || !closed) return false;
    }
    std::vector<const GPParameter*> ordered;
    for (const auto& group : sources) ordered.insert(ordered.end(), group.begin(), group.end());
    return ReadsBack(*text, ordered);
}

// Replaces the file with the text; 0, or -1 with the earlier file as it was: the file is replaced
// only once it is written whole.
int WriteText(const char* path, const std::string& text)
{
    const auto copy = [&text](FILE* f) { return fwrite(text.data(), 1, text.size(), f) == text.size(); };
    return zyr::runtime::ReplaceFileWith(path, copy) ? 0 : -1;
}

// The text of the file of the list's scoped or global records (TextFileOf).
bool ScopedOrGlobalText(const GPParameterList* list, bool scoped, std::string* text)
{
    GPParameterList part{};
    for (unsigned i = 0; i < list->count; ++i) {
        GPParameter* p = list->items[i];
        if (p && (GPParameterIsScoped(p) == 1) == scoped && GPParameterListAdd(&part, p) != 0) {
            free(part.items);
            return false;
        }
    }
    const bool made = TextFileOf(&part, text);
    free(part.items);
    return made;
}

int AppendNames(const char* path, unsigned* count, char*** names)
{
    if (!path || !count || !names) return -1;
    std::vector<std::string> found;
    // The name of every parameter line, matched by its section's patterns or not: its first word,
    // empty for a blank line.
    int rc = WalkTextFile(path, [&](const std::string& line, Section, long) {
        std::vector<std::string> f;
        found.push_back(MatchPattern(line, "%s", f) ? f[0].substr(0, kVarNameWidth) : std::string());
    });
    if (rc != 0) return rc;
    if (found.empty()) return 0;
    auto* grown = static_cast<char**>(realloc(*names, (*count + found.size()) * sizeof(char*)));
    if (!grown) return -1;
    *names = grown;
    for (size_t k = 0; k < found.size(); ++k) {
        char* copy = strdup(found[k].c_str());
        if (!copy) {
            // Out of memory: the names of this file are taken back, the count stays as it was.
            for (size_t j = 0; j < k; ++j) free((*names)[*count + j]);
            return -1;
        }
        (*names)[*count + k] = copy;
    }
    *count += static_cast<unsigned>(found.size());
    return 0;
}

}  // namespace

namespace zyr::runtime {

int ReadGlobalParamTextFile(const char* path, GPParameterList* list, std::string* problem)
{
    if (!path || !list) return -1;
    int order = 0;
    bool failed = false;
    const int rc = WalkTextFile(
        path,
        [&](const std::string& line, Section section, long number) {
            if (failed) return;
            // Every parameter line has its place in the order, blank or dropped ones too.
            ++order;
            GPParameter* p = ParseLine(line, section);
            if (!p) {
                // Dropped, as a line that fits no pattern is; but said, since a line cut short or
                // mistyped leaves its parameter undefined and the first expression that uses it
                // would otherwise take the blame.
                if (Ignorable(line) || !problem) return;
                const char* kind = section == Section::Integer ? "an integer" : section == Section::Real ? "a real"
                                                                                                         : "a text";
                Say(problem, std::string("The global-parameter file ") + path + ", line " + std::to_string(number) +
                                 ": " + QuotedLine(line) + " is not " + kind + " parameter line; it is skipped.");
                return;
            }
            p->EVAL_ORDER = order;
            p->line = number;
            GPParameterToUTF8(p);
            if (GPParameterListAdd(list, p) != 0) {
                GPParameterFree(&p);
                failed = true;
                Say(problem, std::string("The global-parameter file ") + path + ": out of memory.");
            }
        },
        problem);
    return failed ? -1 : rc;
}

int ReadGlobalParamTextFiles(const char* baseName, const char* directory, const char* extension,
                             GPParameterList* list, std::string* problem, std::vector<std::string>* sources)
{
    if (!baseName || !directory || !extension || !list) return -1;
    int rc = -1;
    std::string global = Path(directory, baseName, ".gp", extension);
    std::string scoped = Path(directory, baseName, ".gp2", extension);
    const Found globalFound = Look(global, problem);
    if (globalFound == Found::kUnreadable) return -1;
    const Found scopedFound = Look(scoped, problem);
    if (scopedFound == Found::kUnreadable) return -1;
    const bool hasGlobal = globalFound == Found::kReadable;
    const bool hasScoped = scopedFound == Found::kReadable;
    // Each record read is named by the file it came from.
    auto read = [&](const std::string& path) {
        rc = ReadGlobalParamTextFile(path.c_str(), list, problem);
        if (sources) sources->resize(list->count, path);
    };
    if (hasGlobal) read(global);
    // A file of the pair that is refused fails the reading, whichever it is: the other one alone
    // would leave the refused file's parameters undefined in a run that goes on.
    if (rc != 0 && hasGlobal) return -1;
    if (hasScoped) read(scoped);
    if (!hasGlobal && !hasScoped)
        Say(problem, "The global-parameter file " + Path(directory, baseName, ".zyrgp", extension) +
                         " is missing (and there is no " + global + " either).");
    return rc;
}

int ReadGlobalParamFiles(const char* baseName, const char* directory, const char* extension, GPParameterList* list,
                         std::string* problem, std::vector<std::string>* sources)
{
    if (!baseName || !directory || !extension || !list) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml, problem);
    if (found == Found::kReadable) {
        const int rc = ReadGlobalParamXMLFile(xml.c_str(), list, problem);
        if (sources) sources->resize(list->count, xml);
        return rc;
    }
    if (found == Found::kUnreadable) return -1;
    return ReadGlobalParamTextFiles(baseName, directory, extension, list, problem, sources);
}

}  // namespace zyr::runtime

extern "C" {

int GPTextReadFile(const char* path, GPParameterList* list) { return zyr::runtime::ReadGlobalParamTextFile(path, list, nullptr); }

int GPTextReadNames(const char* path, unsigned* count, char*** names) { return AppendNames(path, count, names); }

int GPTextReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list)
{
    return zyr::runtime::ReadGlobalParamTextFiles(baseName, directory, extension, list, nullptr);
}

int GPTextWriteFile(const char* path, const GPParameterList* list)
{
    if (!path || !list) return -1;
    std::string text;
    return TextFileOf(list, &text) ? WriteText(path, text) : -1;
}

int GPTextWriteParameters(const char* baseName, const char* directory, const char* extension,
                          const GPParameterList* list)
{
    if (!baseName || !directory || !extension || !list) return -1;
    // Both texts are made before either file is touched: a record refused for the second leaves
    // the first file as it was too.
    std::string global, scoped;
    if (!ScopedOrGlobalText(list, false, &global) || !ScopedOrGlobalText(list, true, &scoped)) return -1;
    // The two files are replaced together: a reading of the pair never gives the new global
    // parameters with the old scoped ones (a ".gp2" that cannot be written, a full disk).
    const bool written = zyr::runtime::ReplaceFilesTogether(
        {{Path(directory, baseName, ".gp", extension), global}, {Path(directory, baseName, ".gp2", extension), scoped}});
    return written ? 0 : -1;
}

int GPReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list)
{
    return zyr::runtime::ReadGlobalParamFiles(baseName, directory, extension, list, nullptr);
}

int GPReadGlobalParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list)
{
    if (!baseName || !directory || !extension || !list) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml);
    if (found == Found::kReadable) return GPXMLReadGlobal(xml.c_str(), list);
    if (found == Found::kUnreadable) return -1;
    for (const std::string& text :
         {Path(directory, baseName, ".gp", extension), std::string(directory) + "/" + baseName + ".gp" + extension}) {
        const Found textFound = Look(text, nullptr);
        if (textFound == Found::kReadable) return GPTextReadFile(text.c_str(), list);
        if (textFound == Found::kUnreadable) return -1;
    }
    return -1;
}

int GPReadScopedParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list)
{
    if (!baseName || !directory || !extension || !list) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml);
    if (found == Found::kReadable) return GPXMLReadScoped(xml.c_str(), list);
    if (found == Found::kUnreadable) return -1;
    return GPTextReadFile(Path(directory, baseName, ".gp2", extension).c_str(), list);
}

int GPReadParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                         unsigned* count)
{
    if (!baseName || !directory || !extension || !names || !count) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml);
    if (found == Found::kReadable) return GPXMLReadNames(xml.c_str(), count, names);
    if (found == Found::kUnreadable) return -1;
    const std::string global = Path(directory, baseName, ".gp", extension);
    const std::string scoped = Path(directory, baseName, ".gp2", extension);
    const Found globalFound = Look(global, nullptr);
    const Found scopedFound = Look(scoped, nullptr);
    if (globalFound == Found::kUnreadable || scopedFound == Found::kUnreadable) return -1;
    int rc = GPTextReadNames(global.c_str(), count, names);
    // As for the parameters: a file of the pair that is there and refused fails the reading.
    if (rc != 0 && globalFound == Found::kReadable) return -1;
    if (scopedFound == Found::kReadable) rc = GPTextReadNames(scoped.c_str(), count, names);
    return rc;
}

int GPReadGlobalParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                               unsigned* count)
{
    if (!baseName || !directory || !extension || !names || !count) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml);
    if (found == Found::kReadable) return GPXMLReadGlobalNames(xml.c_str(), count, names);
    if (found == Found::kUnreadable) return -1;
    return GPTextReadNames(Path(directory, baseName, ".gp", extension).c_str(), count, names);
}

int GPReadScopedParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                               unsigned* count)
{
    if (!baseName || !directory || !extension || !names || !count) return -1;
    std::string xml;
    const Found found = LookForXml(baseName, directory, extension, &xml);
    if (found == Found::kReadable) return GPXMLReadScopedNames(xml.c_str(), count, names);
    if (found == Found::kUnreadable) return -1;
    return GPTextReadNames(Path(directory, baseName, ".gp2", extension).c_str(), count, names);
}

int GPReadFile(const char* path, GPParameterList* list)
{
    if (!path || !list) return -1;
    if (GPFileExists(path) != 0) return -1;
    int rc = GPTextReadFile(path, list);
    if (rc < 0) rc = GPXMLReadFile(path, list);
    return rc;
}

int GPWriteParameters(const char* baseName, const char* directory, const char* extension, const GPParameterList* list)
{
    if (!baseName || !directory || !extension || !list) return -1;
    std::string xml = std::string(directory) + "/" + baseName + "_" + ".zyrgp";
    // An XML file the readers would take but cannot read refuses them (GPReadParameters fails):
    // text files written beside it would not be read back.
    std::string own;
    if (LookForXml(baseName, directory, extension, &own) == Found::kUnreadable) return -1;
    // The XML file of the extension too: the readers take it before the text files, so text
    // files written beside it would not be what a reading gives back.
    if (Exists(xml) || Exists(xml + ".1") || Exists(Path(directory, baseName, ".zyrgp", extension)))
        return GPWriteXMLFile(baseName, directory, extension, list);
    return GPTextWriteParameters(baseName, directory, extension, list);
}

int GPConvertTextToXML(const char* baseName, const char* directory, const char* newBaseName, const char* newDirectory,
                       const char* extension)
{
    if (!baseName || !directory || !newBaseName || !newDirectory || !extension) return -1;
    GPParameterList list{};
    int rc = GPTextReadParameters(baseName, directory, extension, &list);
    if (rc == 0)
        rc = GPWriteXMLFile(newBaseName, newDirectory, extension, &list);
    else
        rc = -1;
    GPParameterListFreeItems(&list);
    free(list.items);
    return rc;
}

}  // extern "C"
