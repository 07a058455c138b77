// Global-parameter records and lists, their encodings and the small file helpers of the
// global-parameter file library.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "params/global_params_files.h"
#include "core/global_params.h"
#include "core/number_text.h"
#include "core/zyr_system.h"
#include "core/run_file_open.h"

namespace {

// Every copy in this file goes through here, so a null field stays null instead of becoming an
// empty text, and a failed strdup also yields null.
char* Dup(const char* s) { return s ? strdup(s) : nullptr; }

// Copies before it frees: the text may be the field itself or lie inside it (a set-value with
// p->VALUE + 1), which freeing first would read after the release.
void Replace(char** field, const char* text)
{
    char* copy = Dup(text);
    // The old field is released only after the copy exists. If strdup fails, the field ends up
    // null rather than keeping its old text.
    free(*field);
    *field = copy;
}

// Hands out a copy of a field into a string pointer that must be null.
int GetCopy(const GPParameter* p, const char* field, char** out)
{
    // The out pointer must be null, so a string the caller still owns is never overwritten and
    // lost. A null field still succeeds and hands out null.
    if (!p || !out || *out) return -1;
    *out = Dup(field);
    // This returns 1 rather than 0, unlike the list functions, which use 0 for success; callers
    // compare against the value each function gives.
    return 1;
}

// A record needs a non-empty name, and null is returned without one. Each text is copied, so the
// caller keeps its own arguments. A type-specific constructor passes null for the fields its type
// does not carry.
GPParameter* NewRecord(int type, const char* varname, const char* title, const char* value, const char* unit,
                       const char* minValue, const char* maxValue, const char* defaultValue, const char* scopeId,
                       const char* dataPath)
{
    if (!varname || !*varname) return nullptr;
    GPParameter* p = GPParameterNew();
    if (!p) return nullptr;
    p->type = type;
    p->VARNAME = Dup(varname);
    p->TITLE = Dup(title);
    p->VALUE = Dup(value);
    p->UNIT = Dup(unit);
    p->MIN_VALUE = Dup(minValue);
    p->MAX_VALUE = Dup(maxValue);
    p->DEFAULT = Dup(defaultValue);
    p->CIRCUIT_SCOPE_ID = Dup(scopeId);
    p->DATA_PATH = Dup(dataPath);
    return p;
}

// This turns UTF-8 into Latin-1 one byte at a time. Lead bytes 0xC2 and 0xC3 are held until their
// continuation byte arrives. For example, "é" (C3 A9) becomes A9+0x40 = E9, and C2 A0 becomes A0.
std::string FromUTF8(const char* text)
{
    std::string out;
    unsigned char remembered = 0;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        unsigned char b = *s;
        if (b <= 0x7F) {
            remembered = 0;
            out += static_cast<char>(b);
        } else if (b == 0xC2 || b == 0xC3) {
            remembered = b;
        } else if (b >= 0xC0) {
            remembered = 0;
            out += '?';
        } else if (remembered) {
            out += static_cast<char>(remembered == 0xC2 ? b : b + 0x40);
            remembered = 0;
        }
    }
    return out;
}

// This is the reverse of FromUTF8 for the bytes it handles: 0xA0 to 0xBF follow a C2 lead byte,
// and 0xC0 and above follow C3 after subtracting 0x40. For example, E9 becomes C3 A9.
std::string ToUTF8(const char* text)
{
    std::string out;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        unsigned char b = *s;
        if (b <= 0x7F) {
            out += static_cast<char>(b);
        } else if (b >= 0xA0 && b <= 0xBF) {
            out += static_cast<char>(0xC2);
            out += static_cast<char>(b);
        } else if (b >= 0xC0) {
            out += static_cast<char>(0xC3);
            out += static_cast<char>(b - 0x40);
        }
    }
    return out;
}

void ConvertField(char** field, std::string (*convert)(const char*))
{
    // Null and empty fields are left exactly as they are, so an absent field is never turned into
    // an allocated empty text.
    if (!*field || !**field) return;
    std::string converted = convert(*field);
    Replace(field, converted.c_str());
}

int ConvertRecord(GPParameter* p, std::string (*convert)(const char*))
{
    if (!p) return -1;
    for (char** field : {&p->VARNAME, &p->TITLE, &p->VALUE, &p->UNIT, &p->MIN_VALUE, &p->MAX_VALUE, &p->DEFAULT,
                         &p->CIRCUIT_SCOPE_ID, &p->DATA_PATH})
        ConvertField(field, convert);
    return 0;
}

int ConvertString(char** out, const char* text, std::string (*convert)(const char*))
{
    // Like GetCopy, the out pointer must be null. The result is a new allocation that the caller
    // frees with free or GPStringFree.
    if (!text || !out || *out) return -1;
    *out = strdup(convert(text).c_str());
    return 0;
}

bool Present(const char* s) { return s && *s; }

}  // namespace

extern "C" {

GPParameter* GPParameterNewReal(const char* varname, const char* title, const char* value, const char* unit,
                                const char* minValue, const char* maxValue, const char* defaultValue,
                                const char* scopeId, const char* dataPath)
{
    return NewRecord(GP_TYPE_REAL, varname, title, value, unit, minValue, maxValue, defaultValue, scopeId, dataPath);
}

GPParameter* GPParameterNewInteger(const char* varname, const char* title, const char* value, const char* minValue,
                                   const char* maxValue, const char* defaultValue, const char* scopeId,
                                   const char* dataPath)
{
    return NewRecord(GP_TYPE_INTEGER, varname, title, value, nullptr, minValue, maxValue, defaultValue, scopeId,
                     dataPath);
}

GPParameter* GPParameterNewText(const char* varname, const char* title, const char* value, const char* defaultValue,
                                const char* scopeId, const char* dataPath)
{
    return NewRecord(GP_TYPE_TEXT, varname, title, value, nullptr, nullptr, nullptr, defaultValue, scopeId, dataPath);
}

// calloc leaves every text null, every count at 0 and the line at 0. EVAL_ORDER starts at -1,
// which is the value GPParameterGetEvalOrder reports until GPParameterSetEvalOrder is called.
GPParameter* GPParameterNew(void)
{
    auto* p = static_cast<GPParameter*>(calloc(1, sizeof(GPParameter)));
    if (p) p->EVAL_ORDER = -1;
    return p;
}

int GPParameterFree(GPParameter** record)
{
    if (!record) return -1;
    GPParameter* p = *record;
    if (!p) return 0;
    for (char* field : {p->VARNAME, p->TITLE, p->VALUE, p->UNIT, p->MIN_VALUE, p->MAX_VALUE, p->DEFAULT,
                        p->CIRCUIT_SCOPE_ID, p->DATA_PATH})
        free(field);
    // GPStringArrayFree frees the texts and nulls the array, but it returns early when the count
    // is 0. The free that follows releases an array that holds no counted texts; otherwise it sees
    // null and does nothing.
    GPStringArrayFree(&p->enumStrings, p->enumCount);
    free(p->enumStrings);
    free(p);
    *record = nullptr;
    return 0;
}

int GPStringFree(char** string)
{
    if (!string) return -1;
    free(*string);
    *string = nullptr;
    return 0;
}

int GPStringArrayFree(char*** array, unsigned count)
{
    if (!array) return -1;
    // With a count of 0 the array itself is not freed. Callers pair this with free on the same
    // pointer, as GPParameterFree does.
    if (!*array || count == 0) return 0;
    for (unsigned i = 0; i < count; ++i) free((*array)[i]);
    free(*array);
    *array = nullptr;
    return 0;
}

int GPParameterCopy(const GPParameter* from, GPParameter* to)
{
    if (!from || !to) return -1;
    // A record copied onto itself is already its copy; going on would free its enum texts and
    // then read them.
    if (from == to) return 0;
    to->type = from->type;
    Replace(&to->VARNAME, from->VARNAME);
    Replace(&to->TITLE, from->TITLE);
    Replace(&to->VALUE, from->VALUE);
    Replace(&to->UNIT, from->UNIT);
    Replace(&to->MIN_VALUE, from->MIN_VALUE);
    Replace(&to->MAX_VALUE, from->MAX_VALUE);
    Replace(&to->DEFAULT, from->DEFAULT);
    Replace(&to->CIRCUIT_SCOPE_ID, from->CIRCUIT_SCOPE_ID);
    Replace(&to->DATA_PATH, from->DATA_PATH);
    to->EVAL_ORDER = from->EVAL_ORDER;
    to->line = from->line;
    // The old enumeration is cleared before the new one is built. If the calloc below fails, the
    // record is left with no enumeration rather than a released array, and -1 is returned with all
    // other fields already copied.
    GPStringArrayFree(&to->enumStrings, to->enumCount);
    free(to->enumStrings);
    to->enumStrings = nullptr;
    to->enumCount = 0;
    if (from->enumStrings && from->enumCount > 0) {
        to->enumStrings = static_cast<char**>(calloc(from->enumCount, sizeof(char*)));
        if (!to->enumStrings) return -1;
        // Each text is copied, so the two records never share an enumeration and each can be freed
        // on its own.
        for (unsigned i = 0; i < from->enumCount; ++i) to->enumStrings[i] = Dup(from->enumStrings[i]);
        to->enumCount = from->enumCount;
    }
    return 0;
}

int GPParameterGetVarName(const GPParameter* p, char** out) { return GetCopy(p, p ? p->VARNAME : nullptr, out); }
int GPParameterGetTitle(const GPParameter* p, char** out) { return GetCopy(p, p ? p->TITLE : nullptr, out); }
int GPParameterGetValue(const GPParameter* p, char** out) { return GetCopy(p, p ? p->VALUE : nullptr, out); }
int GPParameterGetDefault(const GPParameter* p, char** out) { return GetCopy(p, p ? p->DEFAULT : nullptr, out); }
int GPParameterGetCircuitScopeId(const GPParameter* p, char** out)
{
    return GetCopy(p, p ? p->CIRCUIT_SCOPE_ID : nullptr, out);
}
int GPParameterGetDataPath(const GPParameter* p, char** out) { return GetCopy(p, p ? p->DATA_PATH : nullptr, out); }

int GPParameterGetUnit(const GPParameter* p, char** out)
{
    // Only real records carry a unit, which matches GPParameterNewInteger and GPParameterNewText
    // passing null for it. For any other type, the out pointer is left untouched.
    if (!p || p->type != GP_TYPE_REAL) return -1;
    return GetCopy(p, p->UNIT, out);
}

int GPParameterGetMinValue(const GPParameter* p, char** out)
{
    if (!p || (p->type != GP_TYPE_REAL && p->type != GP_TYPE_INTEGER)) return -1;
    return GetCopy(p, p->MIN_VALUE, out);
}

int GPParameterGetMaxValue(const GPParameter* p, char** out)
{
    if (!p || (p->type != GP_TYPE_REAL && p->type != GP_TYPE_INTEGER)) return -1;
    return GetCopy(p, p->MAX_VALUE, out);
}

int GPParameterSetValue(GPParameter* p, const char* text)
{
    if (!p) return -1;
    // A null text is accepted and clears the value. GPParameterSetMinValue and
    // GPParameterSetMaxValue, by contrast, refuse null.
    Replace(&p->VALUE, text);
    return 1;
}

int GPParameterSetUnit(GPParameter* p, const char* text)
{
    if (!p || p->type != GP_TYPE_REAL) return -1;
    Replace(&p->UNIT, text);
    return 1;
}

int GPParameterSetMinValue(GPParameter* p, const char* text)
{
    if (!p || !text || (p->type != GP_TYPE_REAL && p->type != GP_TYPE_INTEGER)) return -1;
    Replace(&p->MIN_VALUE, text);
    return 1;
}

int GPParameterSetMaxValue(GPParameter* p, const char* text)
{
    if (!p || !text || (p->type != GP_TYPE_REAL && p->type != GP_TYPE_INTEGER)) return -1;
    Replace(&p->MAX_VALUE, text);
    return 1;
}

int GPParameterGetType(const GPParameter* p, int* type)
{
    if (!p || !type) return -1;
    *type = p->type;
    return 1;
}

int GPParameterGetEvalOrder(const GPParameter* p, int* order)
{
    if (!p || !order) return -1;
    *order = p->EVAL_ORDER;
    return 1;
}

int GPParameterSetEvalOrder(GPParameter* p, int order)
{
    if (!p) return -1;
    p->EVAL_ORDER = order;
    return 1;
}

int GPParameterIsEnumeration(const GPParameter* p)
{
    // An integer record counts as an enumeration only while it holds at least one text. A record
    // of another type never does, even if it has texts.
    return (p && p->type == GP_TYPE_INTEGER && p->enumStrings && p->enumCount > 0) ? 1 : 0;
}

int GPParameterGetEnumStrings(const GPParameter* p, char*** strings, unsigned* count)
{
    // This hands out a fresh array together with its count. The caller releases it with
    // GPStringArrayFree and then free.
    if (!p || !strings || !count || *strings || !GPParameterIsEnumeration(p)) return -1;
    char** copy = static_cast<char**>(calloc(p->enumCount, sizeof(char*)));
    if (!copy) return -1;
    for (unsigned i = 0; i < p->enumCount; ++i) copy[i] = Dup(p->enumStrings[i]);
    *strings = copy;
    *count = p->enumCount;
    return 1;
}

int GPParameterSetEnumStrings(GPParameter* p, char* const* strings, unsigned count)
{
    // A count of 0 with any strings pointer removes the enumeration, leaving the array null and
    // the count 0.
    if (!p || p->type != GP_TYPE_INTEGER || (count != 0 && !strings)) return -1;
    // The new texts are copied before the old ones go, since they may be the record's own.
    char** copy = nullptr;
    if (count != 0) {
        copy = static_cast<char**>(calloc(count, sizeof(char*)));
        if (!copy) return -1;
        for (unsigned i = 0; i < count; ++i) copy[i] = Dup(strings[i]);
    }
    GPStringArrayFree(&p->enumStrings, p->enumCount);
    free(p->enumStrings);
    p->enumStrings = copy;
    p->enumCount = count;
    return 1;
}

int GPParameterIsScoped(const GPParameter* p)
{
    if (!p) return 0;
    // A data path that is just the parameter's own name, or a scope id of "0", does not make a
    // record scoped. For example, DATA_PATH "gain" with VARNAME "gain" and scope "0" gives 0,
    // while DATA_PATH "sub/gain" gives 1.
    const bool path = Present(p->DATA_PATH) && (!p->VARNAME || strcmp(p->DATA_PATH, p->VARNAME) != 0);
    const bool scope = Present(p->CIRCUIT_SCOPE_ID) && strcmp(p->CIRCUIT_SCOPE_ID, "0") != 0;
    return (path || scope) ? 1 : 0;
}

// The conversion is applied in place to each of the nine non-empty text fields. The enumeration
// texts are not converted.
int GPParameterToLatin1(GPParameter* p) { return ConvertRecord(p, FromUTF8); }
int GPParameterToUTF8(GPParameter* p) { return ConvertRecord(p, ToUTF8); }

GPParameterList* GPParameterListNew(void) { return static_cast<GPParameterList*>(calloc(1, sizeof(GPParameterList))); }

// Only the pointer array and the list are released. The records stay allocated, so they need
// GPParameterListFreeItems first when the list owns them.
int GPParameterListFree(GPParameterList** list)
{
    if (!list) return -1;
    if (*list) {
        free((*list)->items);
        free(*list);
        *list = nullptr;
    }
    return 0;
}

int GPParameterListAdd(GPParameterList* list, GPParameter* record)
{
    if (!list || !record) return -1;
    // The array grows by exactly one slot per record. On failure the old array and count are
    // unchanged, and the caller keeps the record.
    auto* grown = static_cast<GPParameter**>(realloc(list->items, (list->count + 1) * sizeof(GPParameter*)));
    if (!grown) return -1;
    list->items = grown;
    list->items[list->count++] = record;
    return 0;
}

// Every record carrying the name is removed, keeping the order of the rest, but the removed
// records are not freed. The function returns -1 both when the list is empty and when no record
// matched.
int GPParameterListRemove(GPParameterList* list, const char* varname)
{
    if (!list || !varname) return -1;
    if (list->count == 0) {
        free(list->items);
        list->items = nullptr;
        return -1;
    }
    unsigned kept = 0;
    for (unsigned i = 0; i < list->count; ++i) {
        GPParameter* p = list->items[i];
        if (!(p && p->VARNAME && strcmp(p->VARNAME, varname) == 0)) list->items[kept++] = p;
    }
    if (kept == list->count) return -1;
    list->count = kept;
    // When no record is left, the array is released so that count 0 always comes with a null
    // array.
    if (kept == 0) {
        free(list->items);
        list->items = nullptr;
    }
    return 0;
}

int GPParameterListGetCount(const GPParameterList* list, unsigned* count)
{
    if (!list || !count) return -1;
    *count = list->count;
    return 0;
}

int GPParameterListGetItem(const GPParameterList* list, unsigned index, GPParameter** record)
{
    if (!list || !record || index >= list->count) return -1;
    *record = list->items[index];
    return 0;
}

// Both arrays are copied before target's old array is freed, so target may be first or second
// itself. Target then shares its records with the source lists rather than copying them.
int GPParameterListConcat(GPParameterList* target, const GPParameterList* first, const GPParameterList* second)
{
    if (!target || !first || !second) return -1;
    unsigned total = first->count + second->count;
    GPParameter** items = nullptr;
    if (total > 0) {
        items = static_cast<GPParameter**>(malloc(total * sizeof(GPParameter*)));
        if (!items) return -1;
        if (first->count) memcpy(items, first->items, first->count * sizeof(GPParameter*));
        if (second->count) memcpy(items + first->count, second->items, second->count * sizeof(GPParameter*));
    }
    free(target->items);
    target->items = items;
    target->count = total;
    return 0;
}

int GPParameterArrayFree(GPParameter** array, unsigned count)
{
    if (!array) return -1;
    // Each slot is freed and nulled, but the pointer array itself is not. The caller frees that
    // separately, as ReadGlobalParamFile does with list.items.
    for (unsigned i = 0; i < count; ++i) GPParameterFree(&array[i]);
    return 0;
}

int GPParameterListFreeItems(GPParameterList* list)
{
    if (!list) return -1;
    return GPParameterArrayFree(list->items, list->count);
}

int GPStringFromUTF8(char** out, const char* text) { return ConvertString(out, text, FromUTF8); }
int GPStringToUTF8(char** out, const char* text) { return ConvertString(out, text, ToUTF8); }

int GPParseDouble(const char* text, double* destination)
{
    if (!text || !destination) return -1;
    const char* end = nullptr;
    double v = 0.0;
    // A number out of the range of doubles is not read, as a text that holds no number.
    if (zyr::ReadNumberText(text, &end, &v) == zyr::NumberText::kOk) *destination = v;
    return 0;
}

int GPParseInt(const char* text, int* destination)
{
    if (!text || !destination) return -1;
    char* end = nullptr;
    errno = 0;
    // strtol stops at the first character that is not a digit, so "12abc" gives 12. When there are
    // no digits at all, the destination keeps its old value and 0 is still returned.
    long v = strtol(text, &end, 10);
    if (end == text) return 0;
    // On platforms with a wider long, this clamps to int, so "99999999999" becomes INT_MAX.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *destination = static_cast<int>(v);
    return 0;
}

int GPParseUnsigned(const char* text, unsigned* destination)
{
    // Read as an unsigned long and stored into the unsigned destination, clamped to its range,
    // so that nothing is written past it.
    if (!text || !destination) return -1;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    if (end == text) return 0;
    *destination = v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
    return 0;
}

char* GPBuildFileName(const char* baseName, const char* directory, const char* kind, const char* extension)
{
    if (!baseName || !directory || !kind || !extension) return nullptr;
    // The pieces are joined without any checks. Base "pum", directory "in", kind ".gp" and
    // extension "_r1" give "in/pum_.gp_r1". The caller frees the result.
    std::string name = std::string(directory) + "/" + baseName + "_" + kind + extension;
    return strdup(name.c_str());
}

int GPFileExists(const char* path)
{
    if (!path) return -1;
    // Existence is tested by opening the file for reading. A file that exists but cannot be opened
    // therefore counts as absent and returns -1.
    FILE* f = zyr::OpenRunFile(path).file;
    if (!f) return -1;
    fclose(f);
    return 0;
}

int GPOpenFile(const char* path, const char* mode, FILE** file)
{
    if (!path || !mode || !file) return -1;
    // A file to read is a run file: never a pipe that would wait for a writer.
    *file = mode[0] == 'r' && !strchr(mode, '+') ? zyr::OpenRunFile(path).file : fopen(path, mode);
    return *file ? 1 : -1;
}

int GPCloseFile(FILE** file)
{
    if (!file || !*file) return -1;
    // The caller's pointer is nulled even when fclose fails, so the same handle is never closed
    // twice.
    int rc = fclose(*file);
    *file = nullptr;
    return rc == 0 ? 1 : -1;
}

int GPIsFileOpen(FILE** file) { return (file && *file) ? 1 : 0; }

int GPReplaceChar(char* text, char from, char to)
{
    if (!text) return 0;
    int n = 0;
    // The scan stops at the terminator, so from == '\0' matches nothing and the function returns
    // 0.
    for (char* p = text; *p; ++p)
        if (*p == from) {
            *p = to;
            ++n;
        }
    return n;
}

}  // extern "C"

namespace zyr::runtime {

namespace {
// Raised from a host's signal handler (an int store and nothing else); a signal is the process's.
int g_hostInterrupt = 0;
}  // namespace

// The host's handler stores a nonzero value through this address, and GlobalParamReadingStopped
// reads that value.
int* GlobalParamReadingInterrupt() { return &g_hostInterrupt; }

// Only a signal that a host forwards ends a reading early; a stop requested through
// ZYRRequestStop during the set-up is acted on at the next step, and must not fail the reading of
// a valid file and with it the initialisation.
bool GlobalParamReadingStopped() { return g_hostInterrupt != 0; }

void SayProblem(std::string* problem, const std::string& sentence)
{
    if (!problem) return;
    // Sentences are joined by single newlines, with no newline before the first or after the last.
    // A null problem discards the sentence.
    if (!problem->empty()) *problem += "\n";
    *problem += sentence;
}

// The cut is made at 80 bytes. Exactly 80 bytes are kept as they are, and longer texts keep their
// first 80 bytes followed by "...".
std::string CutForMessage(const std::string& text) { return text.size() <= 80 ? text : text.substr(0, 80) + "..."; }

// Read and expansion code check names through this runtime entry point, which delegates to
// IsGlobalParamName.
bool IsUsableGlobalParamName(const char* name) { return IsGlobalParamName(name); }

}  // namespace zyr::runtime
