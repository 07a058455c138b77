// Block parameters: decoding the S-function parameters, the results settings of parameter 1
// and the overrides of real, integer and text global parameters (parameters 2 to 7).
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "interfaces/instance/instance.h"
#include "interfaces/simulink/block_impl.h"
#include "interfaces/simulink/zyr_simulink_me.h"
#include "core/c_arrays.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "params/global_params_files.h"
#include "params/global_params_read.h"
#include "run/print_times.h"

namespace {

// Whether an int holds the value truncated toward zero: a number whose whole part lies from
// -2147483648 to 2147483647 (not NaN, not infinite). Converting any other value is undefined.
bool TruncatesToInt(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// A double truncated toward zero to an int; values that no int holds (refused before the run,
// zyrCheckRunParams) are clamped and NaN gives 0, so that the conversion stays defined.
int TruncateToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// Element count of a parameter that fits the int counts of the routines below.
int ElementCount(const mxArray* param)
{
    if (!param) return 0;
    const mwSize n = mxGetNumberOfElements(param);
    return n > static_cast<mwSize>(INT_MAX / 2) ? -1 : static_cast<int>(n);
}

}  // namespace

extern "C" {

void zyrFreeStrings(char** strings, int count)
{
    if (!strings) return;
    for (int i = 0; i < count; ++i) free(strings[i]);
    free(strings);
}

char** zyrGetCharVectorFromSParam(int isChar, int count, int rows, int columns, const char* chars, const double* reals)
{
    if (rows <= 0 || columns < 0 || (isChar ? !chars : !reals)) return nullptr;
    // Refused: rows x columns beyond the element count would read past the parameter's data.
    if (static_cast<long long>(rows) * columns > count) return nullptr;
    char** strings = zyr::runtime::AllocateZeroed<char*>(rows);
    if (!strings) return nullptr;
    for (int i = 0; i < rows; ++i) {
        char* text = static_cast<char*>(malloc(static_cast<size_t>(columns) + 1));
        if (!text) {
            zyrFreeStrings(strings, rows);
            return nullptr;
        }
        for (int j = 0; j < columns; ++j) {
            const size_t at = static_cast<size_t>(i) + static_cast<size_t>(rows) * static_cast<size_t>(j);
            if (isChar) {
                text[j] = chars[at];
            } else {
                const double v = reals[at];
                if (v >= 0.0 && v < 256.0) {
                    text[j] = static_cast<char>(static_cast<unsigned char>(v));
                } else {
                    FPrintMessage(stdout, "zyrGetCharVectorFromSParam> Trying to convert %g to a char - NOT OK\n", v);
                    text[j] = '_';
                }
            }
        }
        text[columns] = '\0';
        // Trailing blanks are padding of the shorter rows of a char matrix.
        for (int j = columns - 1; j >= 0 && text[j] == ' '; --j) text[j] = '\0';
        strings[i] = text;
    }
    return strings;
}

char** zyrGetStringsFromSParam(const mxArray* param, int* count, int* rows, int* columns)
{
    *count = 0;
    *rows = 0;
    *columns = 0;
    const int n = ElementCount(param);
    if (n <= 0) return nullptr;
    const mwSize m = mxGetM(param);
    const mwSize c = mxGetN(param);
    if (m > static_cast<mwSize>(INT_MAX) || c > static_cast<mwSize>(INT_MAX)) return nullptr;
    *count = n;
    *rows = static_cast<int>(m);
    *columns = static_cast<int>(c);
    switch (mxGetClassID(param)) {
    case mxCHAR_CLASS: {
        std::vector<char> buffer(static_cast<size_t>(n) + 2);
        if (mxGetString(param, buffer.data(), buffer.size()) != 0) return nullptr;
        return zyrGetCharVectorFromSParam(1, n, *rows, *columns, buffer.data(), nullptr);
    }
    case mxDOUBLE_CLASS: return zyrGetCharVectorFromSParam(0, n, *rows, *columns, nullptr, mxGetPr(param));
    default: return nullptr;
    }
}

// Values are read from double arrays only; any other class gives no values.
double* zyrGetRealsFromSParam(const mxArray* param, int* count)
{
    *count = 0;
    const int n = ElementCount(param);
    if (n <= 0 || mxGetClassID(param) != mxDOUBLE_CLASS) return nullptr;
    double* values = zyr::runtime::MallocCopy(mxGetPr(param), n);
    if (!values) return nullptr;
    *count = n;
    return values;
}

int* zyrGetIntsFromSParam(const mxArray* param, int* count)
{
    *count = 0;
    const int n = ElementCount(param);
    if (n <= 0 || mxGetClassID(param) != mxDOUBLE_CLASS) return nullptr;
    int* values = static_cast<int*>(malloc(static_cast<size_t>(n) * sizeof(int)));
    if (!values) return nullptr;
    const double* reals = mxGetPr(param);
    for (int i = 0; i < n; ++i) values[i] = TruncateToInt(reals[i]);
    *count = n;
    return values;
}

void zyrSetPrintOptions(SimStruct* S, int n, const double* values, SImOptions* record, int verbose)
{
    record->printInterval = 0.0;
    record->resultsOff = 1;
    if (n > 2) zyrFatalExit(S, "Quarnwell Velkor model exchange blocks need at most 2 arguments ");
    if (n == 2) record->printInterval = values[1];
    if (n >= 1) {
        // w is truncated toward zero (0.5 switches the results off, 1.5 on). Arguments are counted
        // with the S-function's name as the first, so w is argument 2. A w that no int holds has
        // no truncated value: it is refused as it was given.
        if (!TruncatesToInt(values[0])) {
            const std::string text =
                "S-function arg 2 (outoff) must be 0 or 1, is now " + zyr::ShortestNumberText(values[0]);
            zyrFatalExit(S, text.c_str());
        }
        const int w = static_cast<int>(values[0]);
        if (w != 0 && w != 1) {
            const std::string text = "S-function arg 2 (outoff) must be 0 or 1, is now " + std::to_string(w);
            zyrFatalExit(S, text.c_str());
        }
        record->resultsOff = 1 - w;
    }
    if (verbose && !record->resultsOff) {
        if (record->printInterval > 0.0)
            FPrintMessage(stdout,
                          "Quarnwell Velkor will try to print use its print interval or something close to it "
                          "(tInc=%g)\n",
                          record->printInterval);
        else
            FPrintMessage(stdout, "Quarnwell Velkor will try to print each Simulink step.\n");
    }
}

}  // extern "C"

namespace {

// The values that parameter 1 hands to zyrSetPrintOptions. When every parameter has at most
// one element, the first element of each (an empty parameter ends the list) and the result is
// true; otherwise the elements of parameter 1 and false.
bool PrintOptionValues(SimStruct* S, std::vector<double>* values)
{
    values->clear();
    const int params = ssGetSFcnParamsCount(S);
    bool allScalars = true;
    for (int i = 0; i < params; ++i) allScalars = allScalars && ElementCount(ssGetSFcnParam(S, i)) <= 1;
    if (allScalars) {
        for (int i = 0; i < params; ++i) {
            const mxArray* p = ssGetSFcnParam(S, i);
            if (ElementCount(p) == 0 || mxGetClassID(p) != mxDOUBLE_CLASS) break;
            values->push_back(mxGetPr(p)[0]);
        }
        return true;
    }
    const mxArray* p = ssGetSFcnParam(S, 0);
    if (ElementCount(p) > 0 && mxGetClassID(p) == mxDOUBLE_CLASS)
        values->assign(mxGetPr(p), mxGetPr(p) + ElementCount(p));
    return false;
}

}  // namespace

extern "C" {

int zyrGatherRunParams(SimStruct* S, SImOptions* record, int verbose)
{
    ZYRSystem* system = zyr::simulink::Instance(S);
    if (system && system->options) *record = *system->options;
    if (ssGetSFcnParamsCount(S) <= 0) return 0;
    std::vector<double> values;
    const bool allScalars = PrintOptionValues(S, &values);
    zyrSetPrintOptions(S, static_cast<int>(values.size()), values.data(), record, verbose);
    return allScalars ? 99 : 0;
}

namespace {

// The block's S-function parameters: [w T], then names and values of the real, integer and
// text global parameters.
constexpr int kMostParams = 7;

// What the parameter at a position (from 1) must be, as the refusals say it.
const char* NeededForm(int position)
{
    switch (position) {
    case 1: return "[w T]: results written (w = 1) or not (w = 0) and the print interval T in s";
    case 2: return "the names of real global parameters, e.g. {'T_AMB'} or {'a','b'}";
    case 3: return "the values of the real global parameters named by parameter 2, one number per name";
    case 4: return "the names of integer global parameters, e.g. {'N'}";
    case 5: return "the values of the integer global parameters named by parameter 4, one number per name";
    case 6: return "the names of text global parameters, e.g. {'DIR'}";
    case 7: return "the values of the text global parameters named by parameter 6, one text per name, e.g. "
                   "{'/data'}";
    default: return "nothing";
    }
}

// The form of a parameter as the refusals describe it.
std::string GivenForm(const mxArray* param)
{
    const int n = ElementCount(param);
    if (!param) return "missing";
    if (n == 0) return "empty";
    if (mxGetClassID(param) == mxCHAR_CLASS) {
        const mwSize rows = mxGetM(param);
        return rows == 1 ? "a text" : std::to_string(rows) + " texts";
    }
    if (mxGetClassID(param) != mxDOUBLE_CLASS) return "neither numbers nor texts";
    return n == 1 ? "1 number" : std::to_string(n) + " numbers";
}

[[noreturn]] void RefuseForm(SimStruct* S, int position, const std::string& given)
{
    const std::string text =
        "S-function parameter " + std::to_string(position) + " must be " + NeededForm(position) + "; it is " + given;
    zyrFatalExit(S, text.c_str());
}

const mxArray* ParamAt(SimStruct* S, int position)
{
    return position <= ssGetSFcnParamsCount(S) ? ssGetSFcnParam(S, position - 1) : nullptr;
}

bool IsDouble(const mxArray* param) { return ElementCount(param) == 0 || mxGetClassID(param) == mxDOUBLE_CLASS; }

// Names (and texts) are rows of a char matrix or rows of character codes.
bool IsText(const mxArray* param) { return IsDouble(param) || mxGetClassID(param) == mxCHAR_CLASS; }

// Rows of names or texts: no rows when empty.
int TextRows(const mxArray* param) { return ElementCount(param) > 0 ? static_cast<int>(mxGetM(param)) : 0; }

// Whether a parameter is texts without a character ('' or {''}, {'', ''}: empty texts leave no
// column, and no row either once the list is made a char matrix).
bool IsEmptyText(const mxArray* param)
{
    return param && ElementCount(param) == 0 && mxGetClassID(param) == mxCHAR_CLASS;
}

// The texts that the value set of `names` names holds: its rows. Texts without a character are
// the empty text of every name (an empty text is a value), or of each of their rows when they
// have rows.
int TextValueCount(const mxArray* values, int names)
{
    if (!IsEmptyText(values)) return TextRows(values);
    const mwSize rows = mxGetM(values);
    return rows == 0 ? names : rows > static_cast<mwSize>(INT_MAX) ? -1 : static_cast<int>(rows);
}

// Names at position `names` and their values at the next one: names of text form, values of
// the set's form, one value (a text for a text set) per name.
void CheckOverrideSet(SimStruct* S, int names, bool textValues)
{
    const mxArray* titles = ParamAt(S, names);
    const mxArray* values = ParamAt(S, names + 1);
    if (!titles) return;
    if (!IsText(titles)) RefuseForm(S, names, GivenForm(titles));
    const int rows = TextRows(titles);
    if (!values) {
        if (rows > 0) RefuseForm(S, names + 1, "missing");
        return;
    }
    if (textValues ? !IsText(values) : !IsDouble(values)) RefuseForm(S, names + 1, GivenForm(values));
    const int count = textValues ? TextValueCount(values, rows) : ElementCount(values);
    if (count != rows) {
        const std::string given = GivenForm(values) + " for " + std::to_string(rows) + (rows == 1 ? " name" : " names");
        RefuseForm(S, names + 1, given);
    }
}

// The values of the integer set at position `names` + 1 (of the form CheckOverrideSet accepted):
// each is truncated toward zero (3.7 gives 3), so each must be a number that an int holds once
// truncated; any other (1e10, inf, NaN) has no defined int and is refused naming its parameter.
void CheckIntegerValues(SimStruct* S, int names)
{
    const mxArray* values = ParamAt(S, names + 1);
    const int n = ElementCount(values);
    if (n <= 0) return;
    const double* reals = mxGetPr(values);
    for (int i = 0; i < n; ++i) {
        if (TruncatesToInt(reals[i])) continue;
        int count = 0, rows = 0, columns = 0;
        char** titleList = zyrGetStringsFromSParam(ParamAt(S, names), &count, &rows, &columns);
        const std::string name = titleList && i < rows && titleList[i] ? titleList[i] : "";
        zyrFreeStrings(titleList, rows);
        const std::string text = "S-function parameter " + std::to_string(names + 1) + ": the value " +
                                 zyr::ShortestNumberText(reals[i]) + " of the integer global parameter '" + name +
                                 "' must be a number whose whole part is from -2147483648 to 2147483647";
        zyrFatalExit(S, text.c_str());
    }
}

}  // namespace

void zyrCheckRunParams(SimStruct* S)
{
    const int params = ssGetSFcnParamsCount(S);
    if (params <= 0) return;
    std::vector<double> values;
    const bool allScalars = PrintOptionValues(S, &values);
    if (allScalars) {
        // Single values are w and T: a third is refused below, a text in their place here.
        for (int position = 1; position <= params && position <= 2; ++position) {
            const mxArray* param = ParamAt(S, position);
            if (IsDouble(param)) continue;
            const std::string text = "S-function parameter " + std::to_string(position) + " must be a number (" +
                                     (position == 1 ? "w" : "T") +
                                     " of [w T]: when every parameter is a single value, they are w and T); it is " +
                                     GivenForm(param);
            zyrFatalExit(S, text.c_str());
        }
        if (params > 2) values.resize(static_cast<size_t>(params));
    } else {
        if (params > kMostParams) {
            const std::string text =
                "The block takes at most 7 S-function parameters, not " + std::to_string(params);
            zyrFatalExit(S, text.c_str());
        }
        if (!IsDouble(ParamAt(S, 1))) RefuseForm(S, 1, GivenForm(ParamAt(S, 1)));
    }
    SImOptions scratch{};
    zyrSetPrintOptions(S, static_cast<int>(values.size()), values.data(), &scratch, 0);
    // A print interval given here whose records the run could not write is refused with the
    // other parameters, before anything starts.
    if (!scratch.resultsOff && values.size() == 2) {
        const std::string problem = zyr::runtime::PrintIntervalProblem(ssGetTStart(S), ssGetTFinal(S), scratch.printInterval);
        if (!problem.empty()) zyrFatalExit(S, ("S-function parameter 1: " + problem).c_str());
    }
    if (allScalars) return;
    CheckOverrideSet(S, 2, false);
    CheckOverrideSet(S, 4, false);
    CheckIntegerValues(S, 4);
    CheckOverrideSet(S, 6, true);
}

namespace {

void PrintCountMismatch(const char* kind, const char* arguments, int values, int titles)
{
    FPrintMessage(stderr, "Quarnwell Velkor> The %s parameters passed as argument to the Quarnwell Velkor S-function\n",
                  kind);
    FPrintMessage(stderr, "Quarnwell Velkor> does not have the same number of titles as values (%s argument)\n",
                  arguments);
    FPrintMessage(stderr, "Quarnwell Velkor> Number of rows for values %d, for titles %d\n", values, titles);
}

// A list of strings from zyrGetStringsFromSParam, released also when the run stops while it is
// held.
struct OwnedStrings {
    char** list;
    int count;
    ~OwnedStrings() { zyrFreeStrings(list, count); }
};

std::string Folded(const char* name)
{
    std::string text = name;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Warns (on standard error, as MATLAB warnings go) of each title that the system's
// global-parameter files do not define with a type of the set's kind: such a value is set, but
// no parameter of the files takes it, which a misspelt name would otherwise hide. Names compare
// without regard to case, as the model's expressions and text references find them.
void WarnOfUnknownTitles(ZYRSystem* system, char* const* titles, int count, bool text)
{
    std::vector<zyr::runtime::GlobalParamName> known;
    if (!titles || !zyr::runtime::ReadGlobalParamFileNames(system, &known)) return;
    std::string names;
    std::set<std::string> kind;
    for (const auto& parameter : known) {
        if ((parameter.type == GP_TYPE_TEXT) != text) continue;
        if (!kind.insert(Folded(parameter.name.c_str())).second) continue;
        names += (names.empty() ? "" : ", ") + parameter.name;
    }
    for (int i = 0; i < count; ++i) {
        // A title without a name is refused when it is set, not taken for a name the files lack.
        if (!zyr::runtime::IsGlobalParamName(titles[i]) || kind.count(Folded(titles[i])) != 0) continue;
        const std::string warning = std::string("Quarnwell Velkor> the block parameters set the global parameter '") +
                                    titles[i] + "', which the global-parameter file does not have " +
                                    (text ? "as a text" : "as a number") + "; its " + (text ? "text" : "numeric") +
                                    " parameters are: " + (names.empty() ? "none" : names);
        mexWarnMsgTxt(warning.c_str());
    }
}

// The templates below are C++ inside the C-linkage block of this file.
extern "C++" {

// The entries of one set that are set: the names are set in order, so of a name given more than
// once (names compare without regard to case) the last entry decides; the earlier ones are
// dropped, so that the later value holds whatever the case of its spelling, and each such name
// is warned of with the value used. `position` is the S-function parameter of the names and
// `valueText` shows the value of an entry.
template <class ValueText>
std::vector<int> LastEntryOfEachName(char* const* titles, int count, int position, ValueText valueText)
{
    std::vector<std::string> folded;
    for (int i = 0; i < count; ++i) folded.push_back(titles[i] ? Folded(titles[i]) : std::string());
    const auto same = [&](int i, int j) { return titles[i] && titles[j] && folded[i] == folded[j]; };
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        bool later = false;
        for (int j = i + 1; j < count && !later; ++j) later = same(i, j);
        if (later) continue;
        kept.push_back(i);
        std::string spellings;
        int times = 0;
        for (int j = 0; j <= i; ++j) {
            if (!same(i, j)) continue;
            ++times;
            spellings += std::string(spellings.empty() ? "" : ", ") + "'" + titles[j] + "'";
        }
        if (times < 2) continue;
        const std::string warning = "Quarnwell Velkor> S-function parameter " + std::to_string(position) +
                                    " names the global parameter '" + titles[i] + "' " +
                                    (times == 2 ? std::string("twice") : std::to_string(times) + " times") + " (" +
                                    spellings + "); the last value, " + valueText(i) + ", is used";
        mexWarnMsgTxt(warning.c_str());
    }
    return kept;
}

// The entries `kept` of an array.
template <class T>
std::vector<T> Picked(const T* items, const std::vector<int>& kept)
{
    std::vector<T> out;
    for (int i : kept) out.push_back(items[i]);
    return out;
}

}  // extern "C++"

// An empty parameter 1 ([], {}, '') switches the results off: the run writes no results file and
// an earlier one stays, which would look like this run's. Said as a warning, on standard error,
// for a parameter 1 left empty to reach later ones, and for a lone 0 written for the same end (a
// w of 0 alone, or with its interval, asks for no results in so many words).
void WarnOfEmptyFirstParameter(SimStruct* S)
{
    const mxArray* first = ParamAt(S, 1);
    const int elements = ElementCount(first);
    const bool placeholder = elements == 1 && ssGetSFcnParamsCount(S) > 1 && mxGetClassID(first) == mxDOUBLE_CLASS;
    if (elements != 0 && !placeholder) return;
    const char* results = GetResultsFileName();
    const std::string warning =
        std::string("Quarnwell Velkor> S-function parameter 1 is ") +
        (placeholder ? zyr::ShortestNumberText(mxGetPr(first)[0]) : std::string("empty")) +
        ", which switches the results off: no results file is written, and an earlier " +
        (results && *results ? results : "results file") +
        " is left as it was ([1 T] writes the results every T s, e.g. [1 0.1])";
    mexWarnMsgTxt(warning.c_str());
}

// Stops the run when the set named by S-function parameter `position` was not set whole (the
// interface has said which name it could not set): the model would run with a part of it.
void RequireWholeSet(SimStruct* S, int result, int position)
{
    if (result == 0) return;
    const std::string message = "Quarnwell Velkor> the global parameters named by S-function parameter " +
                                std::to_string(position) + " could not all be set";
    zyrFatalExit(S, message.c_str());
}

// Titles and values agree when both are absent or both are there with one value per title.
bool CountsAgree(const void* titles, int titleRows, const void* values, int valueCount)
{
    if (!titles && !values) return true;
    return titles && values && titleRows == valueCount;
}

}  // namespace

void zyrSetSParamOverrides(SimStruct* S)
{
    SImOptions* record = zyr::simulink::RunParams(S);
    if (!record) zyrFatalExit(S, "Cannot gather S-Function parameters.\n");
    const int gathered = zyrGatherRunParams(S, record, 0);
    if (record->resultsOff && ssGetSFcnParamsCount(S) > 0) WarnOfEmptyFirstParameter(S);
    if (gathered == 99) return;
    ZYRSystem* system = zyr::simulink::Instance(S);
    const int params = ssGetSFcnParamsCount(S);
    int count = 0, rows = 0, columns = 0, valueCount = 0;

    if (params > 2) {
        zyr::runtime::MallocPtr<double> values(zyrGetRealsFromSParam(ssGetSFcnParam(S, 2), &valueCount));
        char** titleList = zyrGetStringsFromSParam(ssGetSFcnParam(S, 1), &count, &rows, &columns);
        const OwnedStrings titles{titleList, rows};
        const bool agree = CountsAgree(titles.list, rows, values.get(), valueCount);
        if (!agree) {
            PrintCountMismatch("real", "2nd and 3rd", valueCount, rows);
            return;
        }
        if (titles.list) {
            const std::vector<int> kept = LastEntryOfEachName(
                titles.list, rows, 2, [&](int i) { return zyr::ShortestNumberText(values.get()[i]); });
            std::vector<char*> names = Picked(titles.list, kept);
            const std::vector<double> set = Picked(values.get(), kept);
            const int n = static_cast<int>(kept.size());
            WarnOfUnknownTitles(system, names.data(), n, false);
            RequireWholeSet(S, ZYRSetGlobalRealParams(system, n, names.data(), set.data()), 2);
        }
    }
    if (params > 4) {
        zyr::runtime::MallocPtr<int> values(zyrGetIntsFromSParam(ssGetSFcnParam(S, 4), &valueCount));
        char** titleList = zyrGetStringsFromSParam(ssGetSFcnParam(S, 3), &count, &rows, &columns);
        const OwnedStrings titles{titleList, rows};
        const bool agree = CountsAgree(titles.list, rows, values.get(), valueCount);
        if (!agree) {
            PrintCountMismatch("integer", "4th and 5th", valueCount, rows);
            return;
        }
        if (titles.list) {
            const std::vector<int> kept =
                LastEntryOfEachName(titles.list, rows, 4, [&](int i) { return std::to_string(values.get()[i]); });
            std::vector<char*> names = Picked(titles.list, kept);
            const std::vector<int> set = Picked(values.get(), kept);
            const int n = static_cast<int>(kept.size());
            WarnOfUnknownTitles(system, names.data(), n, false);
            RequireWholeSet(S, ZYRSetGlobalIntParams(system, n, names.data(), set.data()), 4);
        }
    }
    if (params >= 7) {
        int valueRows = 0;
        char** valueList = zyrGetStringsFromSParam(ssGetSFcnParam(S, 6), &count, &valueRows, &columns);
        const OwnedStrings values{valueList, valueRows};
        char** titleList = zyrGetStringsFromSParam(ssGetSFcnParam(S, 5), &count, &rows, &columns);
        const OwnedStrings titles{titleList, rows};
        // Texts without a character: the empty text of each name.
        char empty[] = "";
        std::vector<char*> emptyTexts;
        char** texts = values.list;
        if (!texts && titles.list && IsEmptyText(ssGetSFcnParam(S, 6)) &&
            TextValueCount(ssGetSFcnParam(S, 6), rows) == rows) {
            emptyTexts.assign(static_cast<size_t>(rows), empty);
            texts = emptyTexts.data();
            valueRows = rows;
        }
        const bool agree = CountsAgree(titles.list, rows, texts, valueRows);
        if (!agree) {
            PrintCountMismatch("text", "6th and 7th", valueRows, rows);
            return;
        }
        if (titles.list) {
            const std::vector<int> kept = LastEntryOfEachName(titles.list, rows, 6, [&](int i) {
                return "'" + std::string(texts[i] ? texts[i] : "") + "'";
            });
            std::vector<char*> names = Picked(titles.list, kept);
            std::vector<char*> set = Picked(texts, kept);
            const int n = static_cast<int>(kept.size());
            WarnOfUnknownTitles(system, names.data(), n, true);
            RequireWholeSet(S, ZYRSetGlobalTextParams(system, n, names.data(), set.data()), 6);
        }
    }
}

}  // extern "C"
