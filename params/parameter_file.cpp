#include "params/parameter_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/line_readers.h"
#include "core/number_text.h"
#include "core/run_file_open.h"
#include "core/strings.h"
#include "params/global_params_read.h"

namespace {

void NoteFailure(const ModelParams* store, int index, char* message)
{
    const int owner = store->variableTable[index].owner;
    const char* name = store->instanceNames && owner >= 0 ? store->instanceNames[owner] : nullptr;
    snprintf(message, PARAM_MESSAGE_SIZE, "Check parameters of %s.\n", name ? name : "");
}

// Why a value could not be stored, beyond the code: the evaluation failed, or its number does
// not fit the entry.
enum class Refusal { kNone, kUnusable, kNotFinite, kBeyondInt, kNotExpanded };

struct Stored {
    int result = 0;
    Refusal refusal = Refusal::kNone;
    double value = 0;  // the evaluated number, for kNotFinite and kBeyondInt
};

Stored StoreValue(ModelParams* store, int index, const char* text)
{
    Stored stored;
    if (!store || !store->description) return {MODEL_PARAMS_MISSING, Refusal::kUnusable, 0};
    if (index < 0 || index >= store->description->variableTableEntries)
        return {MODEL_PARAMS_BAD_INDEX, Refusal::kUnusable, 0};
    const int kind = store->variableTable[index].kind;
    if (kind < 0 || kind > VARIABLE_FIXED) return {MODEL_PARAMS_BAD_INDEX, Refusal::kUnusable, 0};
    if (kind == VARIABLE_TEXT_PARAM) {
        char* expanded = ExpandGlobalText(text);
        // A text the expansion refuses (said) is no value: taken as given, it would name a file
        // that no one meant.
        if (text && !expanded) return {MODEL_PARAMS_BAD_VALUE, Refusal::kNotExpanded, 0};
        stored.result = SetTextParam(store, index, expanded ? expanded : text);
        free(expanded);
        return stored;
    }
    double value = 0;
    switch (zyr::runtime::EvaluateGlobalValue(text, &value)) {
    case zyr::runtime::GlobalValue::kFinite: break;
    case zyr::runtime::GlobalValue::kNotFinite: return {MODEL_PARAMS_BAD_VALUE, Refusal::kNotFinite, value};
    case zyr::runtime::GlobalValue::kUnusable: return {MODEL_PARAMS_BAD_VALUE, Refusal::kUnusable, 0};
    }
    if (kind == VARIABLE_INT_PARAM) {
        // Truncated toward zero (3.7 is 3, -2.9 is -2); a value no int holds cannot be an
        // integer parameter.
        const double truncated = std::trunc(value);
        if (!(truncated >= static_cast<double>(std::numeric_limits<int>::min()) &&
              truncated <= static_cast<double>(std::numeric_limits<int>::max())))
            return {MODEL_PARAMS_BAD_VALUE, Refusal::kBeyondInt, value};
        stored.result = SetIntParam(store, index, static_cast<int>(truncated));
        return stored;
    }
    stored.result = SetRealParam(store, index, value);
    return stored;
}

// Interprets one value unless the interface protected it.
Stored ReadOne(ModelParams* store, int index, char* text)
{
    if (store->readMarks && store->readMarks[index] == PARAM_READ_SKIP) return {};
    return StoreValue(store, index, TrimWhitespace(text));
}

// Why the value text could not be used, after "cannot use the value '...'", for the message of
// the parameter file: the global parameters behind it.
std::string WhyUnusable(const Stored& stored, const std::string& text)
{
    // A value that uses a global parameter without a value is blamed on that parameter too.
    if (stored.refusal == Refusal::kUnusable) return zyr::runtime::UnusableGlobalParamsIn(text.c_str());
    if (stored.refusal == Refusal::kNotExpanded)
        return ": its references to text global parameters cannot be expanded (said above)";
    const std::string why = stored.refusal == Refusal::kNotFinite
                                ? " is not a finite number"
                                : " is beyond the range of int (-2147483648 to 2147483647)";
    return ": its value " + zyr::ShortestNumberText(stored.value) + why +
           zyr::runtime::GlobalParamValuesIn(text.c_str());
}

// A line without its line end and the blanks around it.
std::string TrimmedCopy(const char* line)
{
    std::string text(line);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A value quoted for a message, with at most 80 of its characters.
std::string Quoted(const std::string& text)
{
    if (text.size() <= 80) return "'" + text + "'";
    return "'" + text.substr(0, 80) + "...' (" + std::to_string(text.size()) + " characters)";
}

}  // namespace

extern "C" {

int InterpretParamValue(ModelParams* store, int index, const char* text)
{
    return StoreValue(store, index, text).result;
}

int ReadParamFile(ModelParams* store, const char* path, char* message)
{
    return zyr::runtime::ReadParamFileReporting(store, path, message, nullptr);
}

int ReadParamValues(ModelParams* store, const char* const* texts, char* message)
{
    if (!store || !store->description || !texts) return MODEL_PARAMS_MISSING;
    int result = 0;
    for (int i = 0; i < store->description->variableTableEntries; ++i) {
        if (!texts[i]) return MODEL_PARAMS_SHORT;
        std::unique_ptr<char, void (*)(void*)> copy(strdup(texts[i]), free);
        if (!copy) return MODEL_PARAMS_SHORT;
        const int r = ReadOne(store, i, copy.get()).result;
        if (r == 0) continue;
        if (message) {
            NoteFailure(store, i, message);
            return r;
        }
        if (result == 0) result = r;
    }
    return result;
}

}  // extern "C"

namespace zyr::runtime {

int ReadParamFileReporting(ModelParams* store, const char* path, char* message, std::string* where)
{
    if (!store || !store->description || !path) return MODEL_PARAMS_MISSING;
    // File and line buffer are released also when an evaluation stops the run.
    zyr::RunFileOpen opened = zyr::OpenRunFile(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(opened.file, fclose);
    if (!file) {
        if (where) *where = std::string("Cannot open the parameter file ") + path + ": " + opened.problem + ".\n";
        return MODEL_PARAMS_NO_FILE;
    }
    char* line = nullptr;
    std::unique_ptr<char*, void (*)(char**)> lineOwner(&line, [](char** p) { free(*p); });
    size_t capacity = 0;
    int result = 0;
    const int entries = store->description->variableTableEntries;
    for (int i = 0; i < entries; ++i) {
        const ssize_t length = getline(&line, &capacity, file.get());
        if (length < 0) {
            if (where) {
                *where = std::string("The parameter file ") + path + " ends after line " + std::to_string(i) +
                         "; the model reads " + std::to_string(entries) + " lines, one value each.\n";
            }
            result = MODEL_PARAMS_SHORT;
            break;
        }
        // A line that holds a NUL byte is refused: read as a C string it would be cut there ("1<NUL>+1"
        // read as 1), and a text value would name another file.
        const bool nul = zyr::HoldsNul(line, static_cast<size_t>(length));
        // The text as it stood, for the message: the reading trims the line in place.
        const std::string text = where && !nul ? TrimmedCopy(line) : std::string();
        const Stored stored = nul ? Stored{MODEL_PARAMS_BAD_VALUE, Refusal::kUnusable, 0} : ReadOne(store, i, line);
        const int r = stored.result;
        if (r == 0) continue;
        if (where && (message || result == 0)) {
            *where = nul ? zyr::NulLineMessage(path, i + 1) + "\n"
                         : std::string("The parameter file ") + path + ", line " + std::to_string(i + 1) +
                               ": cannot use the value " + Quoted(text) + WhyUnusable(stored, text) + ".\n";
        }
        if (message) {
            NoteFailure(store, i, message);
            result = r;
            break;
        }
        // Without a message buffer the reading goes on; the first failure is the result.
        if (result == 0) result = r;
    }
    if (result != 0) return result;
    // Blank lines may follow the values; any other line is one the model does not read, the only
    // sign of a line inserted among the values, after which every value is the next entry's.
    for (long number = entries + 1;; ++number) {
        const ssize_t length = getline(&line, &capacity, file.get());
        if (length < 0) break;
        // A NUL line is not blank, so it is a line more than the model reads; no entry owns it,
        // so no entry's "Check parameters" note goes with it.
        if (zyr::HoldsNul(line, static_cast<size_t>(length))) {
            if (where) *where = zyr::NulLineMessage(path, number) + "\n";
            return MODEL_PARAMS_SHORT;
        }
        const std::string text = TrimmedCopy(line);
        if (text.empty()) continue;
        if (where) {
            *where = std::string("The parameter file ") + path + ", line " + std::to_string(number) + ": " +
                     Quoted(text) + " is a line more than the model reads (" + std::to_string(entries) +
                     " lines, one value each); a line too many shifts every value after it to the next entry.\n";
        }
        return MODEL_PARAMS_SHORT;
    }
    return 0;
}

}  // namespace zyr::runtime
