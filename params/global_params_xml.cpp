// The global-parameter XML file (".zyrgp"): writer, full reader and light (names-only) reader.
//
// Both readers feed expat chunk by chunk. No exception may cross expat's frames: the handlers
// catch whatever their work throws, stop the parser, and the exception is rethrown once
// XML_Parse has returned.

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/file_replace.h"
#include "core/line_readers.h"
#include "params/global_params_files.h"

namespace {

using zyr::runtime::CutForMessage;

constexpr size_t kFullChunk = 2048;
constexpr size_t kLightChunk = 32;

const char* const kFieldElements[] = {
    "TYPE", "VARNAME",          "TITLE",     "VALUE",      "DEFAULT", "MIN_VALUE", "MAX_VALUE",
    "UNIT", "CIRCUIT_SCOPE_ID", "DATA_PATH", "ENUM_STRING"};

bool Is(const XML_Char* name, const char* element) { return strcmp(name, element) == 0; }

std::string Escape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Written as references so that a reader keeps them as they are (a raw CR would be read
        // as a newline).
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += *p;
        }
    }
    return out;
}

// The length of the UTF-8 sequence at p that encodes a character XML 1.0 allows, or 0: a byte
// that starts no sequence, a sequence cut short or too long for its character, a surrogate, a
// code point beyond U+10FFFF, U+FFFE and U+FFFF.
size_t XmlCharacterLength(const unsigned char* p)
{
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    size_t n;
    unsigned long code;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) return 0;  // also the terminator
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    const unsigned long least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return n;
}

// XML 1.0 has no form, raw or as a reference, for the other control characters, and the
// document declares UTF-8: a text holding such a character, or bytes that are not UTF-8 (a
// Latin-1 degree sign), cannot be written into a file that reads back.
bool Writable(const char* text)
{
    if (!text) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') return false;
        const size_t n = XmlCharacterLength(p);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

bool Writable(const GPParameter* p)
{
    // A type the reader does not take (it keeps 0 for one other than 1, 2 or 3) would come back
    // as another.
    if (p->type < 0 || p->type > GP_TYPE_TEXT) return false;
    for (const char* text : {p->VARNAME, p->TITLE, p->VALUE, p->DEFAULT, p->MIN_VALUE, p->MAX_VALUE, p->UNIT,
                             p->CIRCUIT_SCOPE_ID, p->DATA_PATH})
        if (!Writable(text)) return false;
    // A missing enumeration string has no element to keep its place: the strings after it would
    // come back one place earlier, with other indexes.
    if (p->enumStrings)
        for (unsigned j = 0; j < p->enumCount; ++j)
            if (!p->enumStrings[j] || !Writable(p->enumStrings[j])) return false;
    return true;
}

// Runs a handler body; an exception is kept and the parser stopped, to be rethrown after
// XML_Parse has returned.
struct Guard {
    XML_Parser parser = nullptr;
    std::exception_ptr error;

    template <class Work>
    void Run(Work&& work)
    {
        if (error) return;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

// What Feed ended with.
enum class Fed { kDone, kBadXml, kStopped };

// Feeds the open file to the parser in chunks. Returns kDone, kBadXml after printing the
// parser's error line, or kStopped when a host forwarded an interrupt between two chunks; rethrows
// what a handler threw.
//
// The parser takes up a token that a chunk cuts (a long attribute, text or comment) from its
// start again with the next chunk; with chunks of one size, a token of n bytes would cost a time
// of n squared. Each chunk is therefore as large as all before it together (at least `chunk`),
// so that the rescanning adds up to a few times the file's size and the reading takes a time
// linear in it.
// A NUL byte where the parser stopped is said as every reader of a user's file says it, with
// the file (`path`, when known) and the line.
Fed Feed(XML_Parser parser, FILE* file, size_t chunk, Guard& guard, const char* path = nullptr)
{
    std::vector<char> buffer;
    size_t total = 0;
    for (;;) {
        if (zyr::runtime::GlobalParamReadingStopped()) return Fed::kStopped;
        const size_t wanted = std::min(std::max(chunk, total), static_cast<size_t>(INT_MAX));
        buffer.resize(wanted);
        const size_t n = fread(buffer.data(), 1, wanted, file);
        total += n;
        const bool final = n < wanted;
        XML_Status status = XML_Parse(parser, buffer.data(), static_cast<int>(n), final ? XML_TRUE : XML_FALSE);
        if (guard.error) std::rethrow_exception(guard.error);
        if (status != XML_STATUS_OK) {
            const unsigned long line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
            const XML_Index at = XML_GetCurrentByteIndex(parser);
            const size_t chunkStart = total - n;
            const bool nul = at >= 0 && static_cast<size_t>(at) >= chunkStart && static_cast<size_t>(at) < total &&
                             buffer[static_cast<size_t>(at) - chunkStart] == '\0';
            if (nul)
                fprintf(stderr, "%s\n", zyr::NulLineMessage(path, static_cast<long>(line)).c_str());
            else
                fprintf(stderr, "%s at line %lu\n", XML_ErrorString(XML_GetErrorCode(parser)), line);
            return Fed::kBadXml;
        }
        if (final) return Fed::kDone;
    }
}

struct ParserHandle {
    XML_Parser parser;
    ParserHandle() : parser(XML_ParserCreate(nullptr)) {}
    ~ParserHandle()
    {
        if (parser) XML_ParserFree(parser);
    }
    ParserHandle(const ParserHandle&) = delete;
    ParserHandle& operator=(const ParserHandle&) = delete;
};

// ---- full reader --------------------------------------------------------------------------

struct FullContext {
    Guard guard;
    bool collecting = false;
    bool hasText = false;
    std::string text;
    GPParameter* current = nullptr;
    std::vector<GPParameter*> global;
    std::vector<GPParameter*> scoped;
    // What the user should know about the records read (when not null): the path of the file
    // and the sentences so far, one per line.
    const char* path = nullptr;
    std::string* problem = nullptr;
    // Of the current record: the line it starts on, its TYPE's text (when it has one) and the
    // line and text (cut for a message) of each of its VALUE elements.
    long recordLine = 0;
    // The enumeration strings of the current record when its open ENUM element started: an ENUM
    // that adds none holds the empty string, which the writer gives no ENUM_STRING.
    long enumStart = -1;
    bool hasType = false;
    std::string typeText;
    std::vector<std::pair<long, std::string>> values;

    ~FullContext()
    {
        GPParameterFree(&current);
        for (GPParameter*& p : global) GPParameterFree(&p);
        for (GPParameter*& p : scoped) GPParameterFree(&p);
    }

    void Start(long line)
    {
        current = GPParameterNew();
        if (!current) throw std::bad_alloc();
        current->line = line;
        recordLine = line;
        hasType = false;
        typeText.clear();
        values.clear();
    }

    void Finish()
    {
        if (!current) return;
        if (problem) Check();
        (GPParameterIsScoped(current) ? scoped : global).push_back(current);
        current = nullptr;
    }

    // Says why the current record cannot define a parameter (it stays in the list, as every
    // record read does; a run passes over it) and which of several values it uses.
    void Check()
    {
        const std::string record = "The global-parameter file " + std::string(path) + ", line " +
                                   std::to_string(recordLine) + ": the record" +
                                   (current->VARNAME ? " of '" + CutForMessage(current->VARNAME) + "'" : std::string());
        std::string why;
        if (!hasType)
            why = "has no TYPE (1 real, 2 integer, 3 text)";
        else if (current->type < GP_TYPE_REAL || current->type > GP_TYPE_TEXT)
            why = "has the TYPE '" + CutForMessage(typeText) + "', which is not 1 (real), 2 (integer) or 3 (text)";
        else if (!zyr::runtime::IsUsableGlobalParamName(current->VARNAME))
            why = "has no VARNAME";
        if (!why.empty()) Say(record + " " + why + "; it is skipped.");
        if (why.empty() && values.size() > 1) {
            std::string lines;
            for (size_t i = 0; i < values.size(); ++i) {
                const char* separator = i == 0 ? "" : i + 1 == values.size() ? " and " : ", ";
                lines += separator + std::string("line ") + std::to_string(values[i].first) + " ('" + values[i].second +
                         "')";
            }
            Say(record + " has " + std::to_string(values.size()) + " VALUE elements, on " + lines + "; the last, '" +
                values.back().second + "', is used.");
        }
    }

    void Say(const std::string& sentence) { zyr::runtime::SayProblem(problem, sentence); }
};

void AppendEnumString(GPParameter* p, const char* text)
{
    auto* grown = static_cast<char**>(realloc(p->enumStrings, (p->enumCount + 1) * sizeof(char*)));
    if (!grown) throw std::bad_alloc();
    p->enumStrings = grown;
    p->enumStrings[p->enumCount] = strdup(text);
    if (!p->enumStrings[p->enumCount]) throw std::bad_alloc();
    ++p->enumCount;
}

char** FieldOf(GPParameter* p, const XML_Char* name)
{
    if (Is(name, "VARNAME")) return &p->VARNAME;
    if (Is(name, "TITLE")) return &p->TITLE;
    if (Is(name, "VALUE")) return &p->VALUE;
    if (Is(name, "DEFAULT")) return &p->DEFAULT;
    if (Is(name, "MIN_VALUE")) return &p->MIN_VALUE;
    if (Is(name, "MAX_VALUE")) return &p->MAX_VALUE;
    if (Is(name, "UNIT")) return &p->UNIT;
    if (Is(name, "CIRCUIT_SCOPE_ID")) return &p->CIRCUIT_SCOPE_ID;
    if (Is(name, "DATA_PATH")) return &p->DATA_PATH;
    return nullptr;
}

void FullStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* c = static_cast<FullContext*>(data);
    c->guard.Run([&] {
        // A GLOBAL_PARAMS_LIST start, a nested one too, keeps the lists: new empty ones would drop
        // (and leak) the records read before it.
        if (Is(name, "PARAMETER")) {
            // A PARAMETER opened inside another one closes the outer record first.
            c->Finish();
            c->Start(static_cast<long>(XML_GetCurrentLineNumber(c->guard.parser)));
            for (int i = 0; attributes[i]; i += 2) {
                // Read as "%d" would, clamped to the int range instead of overflowing.
                if (Is(attributes[i], "EVAL_ORDER")) GPParseInt(attributes[i + 1], &c->current->EVAL_ORDER);
            }
        }
        if (c->current && Is(name, "ENUM")) c->enumStart = static_cast<long>(c->current->enumCount);
        // A value is named by the line its element starts on.
        if (c->current && Is(name, "VALUE")) c->current->line = static_cast<long>(XML_GetCurrentLineNumber(c->guard.parser));
        c->collecting = false;
        for (const char* field : kFieldElements)
            if (Is(name, field)) c->collecting = true;
    });
}

void FullCharacters(void* data, const XML_Char* s, int length)
{
    auto* c = static_cast<FullContext*>(data);
    c->guard.Run([&] {
        if (!c->collecting) return;
        c->text.append(s, static_cast<size_t>(length));
        c->hasText = true;
    });
}

void FullEnd(void* data, const XML_Char* name)
{
    auto* c = static_cast<FullContext*>(data);
    c->guard.Run([&] {
        // Fields outside a PARAMETER have no record to go to and are skipped.
        if (Is(name, "PARAMETER")) {
            c->Finish();
        } else if (c->current && Is(name, "TYPE")) {
            c->hasType = true;
            c->typeText = c->text;
            if (c->text == "1" || c->text == "2" || c->text == "3") c->current->type = c->text[0] - '0';
        } else if (c->current && Is(name, "ENUM_STRING")) {
            if (c->hasText && !c->text.empty()) AppendEnumString(c->current, c->text.c_str());
        } else if (c->current && Is(name, "ENUM")) {
            // The writer keeps an empty string's place with an ENUM of its own, so that the
            // strings read back in their order and number.
            if (c->enumStart >= 0 && static_cast<long>(c->current->enumCount) == c->enumStart)
                AppendEnumString(c->current, "");
            c->enumStart = -1;
        } else if (c->current) {
            if (char** field = FieldOf(c->current, name)) {
                free(*field);
                // An empty VALUE element is the empty value (an empty text is a value); an empty
                // element of another field is no field.
                *field = c->hasText || field == &c->current->VALUE ? strdup(c->text.c_str()) : nullptr;
                if (c->problem && field == &c->current->VALUE)
                    c->values.emplace_back(c->current->line, CutForMessage(c->text));
            }
        }
        c->text.clear();
        c->hasText = false;
        c->collecting = false;
    });
}

void HandOut(std::vector<GPParameter*>& records, GPParameterList* list)
{
    GPParameter** items = nullptr;
    if (!records.empty()) {
        items = static_cast<GPParameter**>(malloc(records.size() * sizeof(GPParameter*)));
        if (!items) throw std::bad_alloc();
        memcpy(items, records.data(), records.size() * sizeof(GPParameter*));
    }
    free(list->items);
    list->items = items;
    list->count = static_cast<unsigned>(records.size());
    records.clear();
}

// ---- light reader -------------------------------------------------------------------------

struct LightContext {
    Guard guard;
    bool collecting = false;
    bool dataPath = false;
    std::string name;
    std::vector<std::string> without;
    std::vector<std::string> with;
};

void LightStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto* c = static_cast<LightContext*>(data);
    c->guard.Run([&] {
        c->collecting = Is(name, "VARNAME");
        if (Is(name, "DATA_PATH")) c->dataPath = true;
    });
}

void LightCharacters(void* data, const XML_Char* s, int length)
{
    auto* c = static_cast<LightContext*>(data);
    c->guard.Run([&] {
        if (c->collecting) c->name.append(s, static_cast<size_t>(length));
    });
}

void LightEnd(void* data, const XML_Char* name)
{
    auto* c = static_cast<LightContext*>(data);
    c->guard.Run([&] {
        if (Is(name, "VARNAME")) c->collecting = false;
        if (Is(name, "PARAMETER")) {
            (c->dataPath ? c->with : c->without).push_back(c->name);
            c->name.clear();
            c->dataPath = false;
        }
    });
}

char** NewNames(const std::vector<std::string>& a, const std::vector<std::string>* b, unsigned* count)
{
    size_t total = a.size() + (b ? b->size() : 0);
    *count = static_cast<unsigned>(total);
    if (total == 0) return nullptr;
    char** names = static_cast<char**>(calloc(total, sizeof(char*)));
    if (!names) throw std::bad_alloc();
    size_t i = 0;
    for (const std::string& s : a) names[i++] = strdup(s.c_str());
    if (b)
        for (const std::string& s : *b) names[i++] = strdup(s.c_str());
    return names;
}

int ParseNames(FILE* file, LightContext& c)
{
    ParserHandle h;
    if (!h.parser) return -1;
    c.guard.parser = h.parser;
    XML_SetUserData(h.parser, &c);
    XML_SetElementHandler(h.parser, LightStart, LightEnd);
    XML_SetCharacterDataHandler(h.parser, LightCharacters);
    return Feed(h.parser, file, kLightChunk, c.guard) == Fed::kDone ? 0 : -1;
}

// The records of an open file into the two lists (as GPXMLParse), with what the user should know
// about them in *problem when `problem` is not null (see FullContext).
Fed ParseRecords(FILE* file, GPParameterList* globalList, GPParameterList* scopedList, const char* path,
                 std::string* problem)
{
    ParserHandle h;
    if (!h.parser) return Fed::kBadXml;
    FullContext c;
    c.guard.parser = h.parser;
    c.path = path;
    c.problem = path ? problem : nullptr;
    XML_SetUserData(h.parser, &c);
    XML_SetElementHandler(h.parser, FullStart, FullEnd);
    XML_SetCharacterDataHandler(h.parser, FullCharacters);
    const Fed fed = Feed(h.parser, file, kFullChunk, c.guard, path);
    if (fed != Fed::kDone) return fed;
    c.Finish();
    HandOut(c.global, globalList);
    HandOut(c.scoped, scopedList);
    return Fed::kDone;
}

enum class Which { All, Global, Scoped };

int ReadNames(const char* path, unsigned* count, char*** names, Which which)
{
    if (!path || !count || !names) return -1;
    FILE* file = nullptr;
    if (GPOpenFile(path, "r", &file) != 1) return -1;
    LightContext c;
    int rc = -1;
    try {
        rc = ParseNames(file, c);
    } catch (...) {
        GPCloseFile(&file);
        throw;
    }
    if (GPCloseFile(&file) != 1) return -1;
    if (rc != 0) return rc;
    switch (which) {
    case Which::All: *names = NewNames(c.without, &c.with, count); break;
    case Which::Global: *names = NewNames(c.without, nullptr, count); break;
    case Which::Scoped: *names = NewNames(c.with, nullptr, count); break;
    }
    return 0;
}

int ReadRecords(const char* path, GPParameterList* list, Which which, std::string* problem = nullptr)
{
    if (!path || !list) return -1;
    const auto say = [problem, path](const char* what) {
        zyr::runtime::SayProblem(problem, "The global-parameter file " + std::string(path) + what);
    };
    FILE* file = nullptr;
    if (GPOpenFile(path, "r", &file) != 1) {
        say(" cannot be read.");
        return -1;
    }
    GPParameterList global{};
    GPParameterList scoped{};
    Fed fed = Fed::kBadXml;
    try {
        fed = ParseRecords(file, &global, &scoped, path, problem);
    } catch (...) {
        GPCloseFile(&file);
        throw;
    }
    const bool closed = GPCloseFile(&file) == 1;
    if (fed == Fed::kStopped) say(" was read only in part: the run was asked to stop.");
    if (fed == Fed::kBadXml || !closed) say(" cannot be read.");
    int rc = fed == Fed::kDone ? 0 : -1;
    if (rc != 0 || !closed) {
        GPParameterListFreeItems(&global);
        GPParameterListFreeItems(&scoped);
        free(global.items);
        free(scoped.items);
        return rc != 0 ? rc : -1;
    }
    GPParameterList none{};
    switch (which) {
    case Which::All: rc = GPParameterListConcat(list, &global, &scoped); break;
    case Which::Global:
        GPParameterListFreeItems(&scoped);
        rc = GPParameterListConcat(list, &global, &none);
        break;
    case Which::Scoped:
        GPParameterListFreeItems(&global);
        rc = GPParameterListConcat(list, &scoped, &none);
        break;
    }
    free(global.items);
    free(scoped.items);
    return rc;
}

// The document of the list's records; false when a write failed.
bool WriteDocument(FILE* f, const GPParameterList* list)
{
    bool ok = true;
    const auto put = [f, &ok](const char* format, auto... args) {
        if (ok && fprintf(f, format, args...) < 0) ok = false;
    };
    put("<?xml version=\"%s\" encoding=\"%s\"?>\n", "1.0", "UTF-8");
    put("<!DOCTYPE %s>\n", "GP");
    put("<%s>\n", "GLOBAL_PARAMS_LIST");
    const auto field = [&put](const char* element, const char* text) {
        if (text && *text) put("\t\t<%s>%s</%s>\n", element, Escape(text).c_str(), element);
    };
    for (unsigned i = 0; i < list->count && ok; ++i) {
        const GPParameter* p = list->items[i];
        if (!p) continue;
        std::string order = std::to_string(p->EVAL_ORDER);
        put("%s<%s %s=\"%s\">\n", "\t", "PARAMETER", "EVAL_ORDER", Escape(order.c_str()).c_str());
        put("\t\t<%s>%d</%s>\n", "TYPE", p->type, "TYPE");
        field("VARNAME", p->VARNAME);
        field("TITLE", p->TITLE);
        // An empty value is written as an empty element, so that it reads back as a value.
        if (p->VALUE && !*p->VALUE) put("\t\t<%s></%s>\n", "VALUE", "VALUE");
        field("VALUE", p->VALUE);
        field("DEFAULT", p->DEFAULT);
        field("MIN_VALUE", p->MIN_VALUE);
        field("MAX_VALUE", p->MAX_VALUE);
        field("UNIT", p->UNIT);
        field("CIRCUIT_SCOPE_ID", p->CIRCUIT_SCOPE_ID);
        field("DATA_PATH", p->DATA_PATH);
        if (p->enumStrings && p->enumCount > 0) {
            put("%s", "\t\t<ENUM_LIST>\n");
            for (unsigned j = 0; j < p->enumCount; ++j) {
                const char* s = p->enumStrings[j];
                // An empty string has its ENUM without an ENUM_STRING, which the reader takes
                // for the empty string in its place.
                put("%s", "\t\t\t<ENUM>\n");
                if (*s) put("\t\t\t\t<ENUM_STRING>%s</ENUM_STRING>\n", Escape(s).c_str());
                put("%s", "\t\t\t</ENUM>\n");
            }
            put("%s", "\t\t</ENUM_LIST>\n");
        }
        put("\t</%s>\n", "PARAMETER");
    }
    put("</%s>\n", "GLOBAL_PARAMS_LIST");
    return ok;
}

}  // namespace

extern "C" {

int GPWriteXMLFile(const char* baseName, const char* directory, const char* extension, const GPParameterList* list)
{
    if (!baseName || !directory || !extension || !list) return -1;
    // Refused before the file is opened, so that an existing file is not cut short: a control
    // character or a text that is not UTF-8 written raw gives a file that no reader accepts.
    for (unsigned i = 0; i < list->count; ++i)
        if (list->items[i] && !Writable(list->items[i])) return -1;
    char* path = GPBuildFileName(baseName, directory, ".zyrgp", extension);
    if (!path) return -1;
    const std::string target = path;
    free(path);
    // The document replaces the earlier file only once it is written whole: a write that fails
    // (a full disk) would leave a file that reads no records.
    return zyr::runtime::ReplaceFileWith(target, [list](FILE* f) { return WriteDocument(f, list); }) ? 0 : -1;
}

int GPXMLParse(FILE* file, GPParameterList* globalList, GPParameterList* scopedList)
{
    if (!file || !globalList || !scopedList) return -1;
    return ParseRecords(file, globalList, scopedList, nullptr, nullptr) == Fed::kDone ? 0 : -1;
}

int GPXMLParseNames(FILE* file, unsigned* globalCount, char*** globalNames, unsigned* scopedCount, char*** scopedNames)
{
    if (!file || !globalCount || !globalNames || !scopedCount || !scopedNames) return -1;
    LightContext c;
    if (ParseNames(file, c) != 0) return -1;
    *globalNames = NewNames(c.without, nullptr, globalCount);
    *scopedNames = NewNames(c.with, nullptr, scopedCount);
    return 0;
}

int GPXMLReadFile(const char* path, GPParameterList* list) { return ReadRecords(path, list, Which::All); }
int GPXMLReadGlobal(const char* path, GPParameterList* list) { return ReadRecords(path, list, Which::Global); }
int GPXMLReadScoped(const char* path, GPParameterList* list) { return ReadRecords(path, list, Which::Scoped); }

int GPXMLReadNames(const char* path, unsigned* count, char*** names)
{
    return ReadNames(path, count, names, Which::All);
}

int GPXMLReadGlobalNames(const char* path, unsigned* count, char*** names)
{
    return ReadNames(path, count, names, Which::Global);
}

int GPXMLReadScopedNames(const char* path, unsigned* count, char*** names)
{
    return ReadNames(path, count, names, Which::Scoped);
}

}  // extern "C"

namespace zyr::runtime {

int ReadGlobalParamXMLFile(const char* path, GPParameterList* list, std::string* problem)
{
    return ReadRecords(path, list, Which::All, problem);
}

}  // namespace zyr::runtime
