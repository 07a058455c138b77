// Reading a system's global-parameter files into its store, and evaluating the store's
// expressions and text references.
#include "params/global_params_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/result_codes.h"
#include "params/global_params_files.h"

namespace {

void ClearMessage(char* message)
{
    if (message) message[0] = '\0';
}

// Where a system's global-parameter file is: the master's path and extension, or the system's
// input directory and name with the run's suffix. The file base is the system name less its
// last character (empty for a name of one character, which still names a file).
struct FileOfSystem {
    std::string directory;
    std::string base;
    std::string extension;
    bool named = false;  // whether there was a name to shorten: without one no file is tried
};

FileOfSystem LocateGlobalParamFile(const char* masterPath, const char* masterExtension, int master)
{
    FileOfSystem file;
    if (master) {
        std::string path = masterPath ? masterPath : "";
        for (char& c : path)
            if (c == '\\') c = '/';
        size_t slash = path.rfind('/');
        file.directory = slash == std::string::npos ? "." : path.substr(0, slash);
        file.base = slash == std::string::npos ? path : path.substr(slash + 1);
        file.extension = masterExtension ? masterExtension : "";
    } else {
        const char* dir = GetInputDir();
        const char* name = GetSystemName();
        file.directory = dir ? dir : ".";
        file.base = name ? name : "";
        // A slave executable reads its file without the run suffix.
        char* ext = IsSlaveMode() ? nullptr : GetGPFileExtension();
        file.extension = ext ? ext : "";
        free(ext);
    }
    file.named = !file.base.empty();
    if (file.named) file.base.pop_back();
    return file;
}

// Appends the parameters of one file to names; false when it cannot be read.
bool AppendFileNames(const FileOfSystem& file, std::vector<zyr::runtime::GlobalParamName>* names)
{
    GPParameterList list{};
    const int rc = !file.named
                       ? -1
                       : GPReadParameters(file.base.c_str(), file.directory.c_str(), file.extension.c_str(), &list);
    if (rc == 0) {
        for (unsigned i = 0; i < list.count; ++i) {
            const GPParameter* p = list.items[i];
            if (p && p->VARNAME) names->push_back({p->VARNAME, p->type});
        }
    }
    GPParameterListFreeItems(&list);
    free(list.items);
    return rc == 0;
}

// The global-parameter file of the current system as a message names it: its XML file, or
// the text file that serves in its place.
std::string SystemFileName()
{
    const FileOfSystem file = LocateGlobalParamFile(nullptr, nullptr, 0);
    std::string path;
    for (const char* kind : {".zyrgp", ".gp"}) {
        char* built = GPBuildFileName(file.base.c_str(), file.directory.c_str(), kind, file.extension.c_str());
        path = built ? built : "";
        free(built);
        if (GPFileExists(path.c_str()) == 0) break;
    }
    return "the global-parameter file " + path;
}

// Where the numeric parameter at index was defined, as a sentence names it before its verb:
// "the global-parameter file F, line N," (or the system's file when that is not known).
std::string OriginOf(ZYRGlobalParams* gp, int index)
{
    const std::string origin = zyr::runtime::GlobalParamOrigin(gp, index);
    if (origin.empty()) return SystemFileName();
    return origin.find(", line ") != std::string::npos ? origin + "," : origin;
}

// Where a record stands, as a message names it: "the global-parameter file F, line N".
std::string RecordPlace(const GPParameter* p, const std::string& source)
{
    std::string place = "the global-parameter file " + source;
    if (p->line > 0) place += ", line " + std::to_string(p->line);
    return place;
}

// Whether the store held the name among its first numeric and text parameters.
bool DefinedBefore(ZYRGlobalParams* gp, const char* name, int numeric, int text)
{
    if (!gp) return false;
    for (int i = 0; i < numeric; ++i)
        if (gp->numericNames[i] && strcmp(gp->numericNames[i], name) == 0) return true;
    for (int i = 0; i < text; ++i)
        if (gp->textNames[i] && strcmp(gp->textNames[i], name) == 0) return true;
    return false;
}

// At most 80 characters of a value, quoted, for a message.
std::string QuotedValue(const char* value)
{
    return "'" + zyr::runtime::CutForMessage(value ? value : "") + "'";
}

// The warning for a parameter that a later record defines again: the store keeps the first
// definition (or one made before the file was read) and passes over the later one.
std::string TwiceDefined(const GPParameter* kept, const std::string& keptSource, const GPParameter* later,
                         const std::string& laterSource, bool setBefore)
{
    std::string text = "The global parameter " + std::string(later->VARNAME) + " is defined twice: by " +
                       RecordPlace(kept, keptSource) + " as " + QuotedValue(kept->VALUE) + " and by " +
                       RecordPlace(later, laterSource) + " as " + QuotedValue(later->VALUE) + "; ";
    if (setBefore) return text + "neither is used, the value set before the file was read stays.";
    return text + "the first, " + QuotedValue(kept->VALUE) + ", is used.";
}

bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
int EndsName(char c) { return IsNameChar(c) ? 0 : 1; }

// Calls visit(gp, i) for each numeric global parameter i of the current system that text names
// (as a whole name, found as the expressions find them: at each start of a name), in list order.
template <class Visit>
void VisitNamedGlobalParams(const char* text, Visit&& visit)
{
    ZYRSystem* system = GetCurrentSystem();
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    if (!gp || !text) return;
    std::vector<bool> named(static_cast<size_t>(gp->numericCount), false);
    for (const char* at = text; *at; ++at) {
        if (at > text && IsNameChar(at[-1])) continue;
        const int i = FindGlobalParamAt(at, EndsName);
        if (i >= 0 && i < gp->numericCount) named[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < gp->numericCount; ++i)
        if (named[static_cast<size_t>(i)] && gp->numericNames[i]) visit(gp, i);
}

// Whether a record defines a parameter of a run: one with a usable name and a known type.
bool DefinesParameter(const GPParameter* p)
{
    return p && zyr::runtime::IsUsableGlobalParamName(p->VARNAME) && p->type >= GP_TYPE_REAL &&
           p->type <= GP_TYPE_TEXT;
}

std::string Folded(const char* name)
{
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return folded;
}

// -1, with a sentence per pair in *problem, when a record's name differs only in case from that
// of an earlier record of the files read together; else 0. Such a file is refused before it
// defines anything: every reference, whichever of the two it spells, would take the one defined
// first. (A parameter the store held before, set by the host or by a master's file, is the same
// parameter as a record that spells it in another case, as it is for one that spells it alike:
// its value stands.)
int RefuseCaseTwins(const GPParameterList& list, const std::vector<std::string>& sources, std::string* problem)
{
    const auto place = [&](unsigned i) {
        return RecordPlace(list.items[i], i < sources.size() ? sources[i] : std::string());
    };
    std::unordered_map<std::string, unsigned> first;
    int rc = 0;
    for (unsigned i = 0; i < list.count; ++i) {
        const GPParameter* p = list.items[i];
        if (!DefinesParameter(p)) continue;
        const auto [earlier, isFirst] = first.emplace(Folded(p->VARNAME), i);
        std::string other;
        if (!isFirst && strcmp(list.items[earlier->second]->VARNAME, p->VARNAME) != 0)
            other = std::string(list.items[earlier->second]->VARNAME) + " of " + place(earlier->second);
        if (other.empty()) continue;
        zyr::runtime::SayProblem(problem, "The global parameter " + std::string(p->VARNAME) + " of " + place(i) +
                                              " differs only in case from " + other +
                                              ": references to global parameters do not tell the two apart.");
        rc = -1;
    }
    return rc;
}

// A text that refers to a text whose value was refused is refused too, directly or through
// others, listed before or after it: the reference would stay as written, a value no one meant.
// A stored value keeps as written its references to the texts it could not take a value from
// (refused before it, or listed after it), and is the name of one before it only when that one
// had no value; its defining text names the texts it took a value from, whose value may be
// refused since (one that was the name of a refused text, say). True when a text was refused.
bool RefuseTextsReferringTo(ZYRGlobalParams* gp, std::vector<int> refused, char* message)
{
    // Who refers to whom, once for every text with a value.
    std::vector<std::vector<int>> referredBy(static_cast<size_t>(gp->textCount));
    for (int i = 0; i < gp->textCount; ++i) {
        if (gp->textStatus[i] != GP_STATUS_EVALUATED) continue;
        std::vector<int> referred = zyr::runtime::TextParamsReferredTo(gp, gp->textExpandedValues[i], i);
        const std::vector<int> defining = zyr::runtime::TextParamsReferredTo(gp, gp->textRawValues[i], 0);
        referred.insert(referred.end(), defining.begin(), defining.end());
        std::sort(referred.begin(), referred.end());
        referred.erase(std::unique(referred.begin(), referred.end()), referred.end());
        for (const int j : referred)
            if (j != i) referredBy[static_cast<size_t>(j)].push_back(i);
    }
    bool any = false;
    for (size_t k = 0; k < refused.size(); ++k) {
        const int j = refused[k];
        for (const int i : referredBy[static_cast<size_t>(j)]) {
            if (gp->textStatus[i] != GP_STATUS_EVALUATED) continue;
            if (message) snprintf(message, GP_MESSAGE_SIZE, "Unable to expand the text '%s'\n", gp->textRawValues[i]);
            FPrintMessage(stderr,
                          "The text global parameter %s cannot be expanded: its value %s refers to the text global "
                          "parameter %s, whose value was refused.\n",
                          gp->textNames[i], QuotedValue(gp->textRawValues[i]).c_str(), gp->textNames[j]);
            free(gp->textExpandedValues[i]);
            gp->textExpandedValues[i] = nullptr;
            gp->textStatus[i] = GP_STATUS_EVALUATING;
            refused.push_back(i);
            any = true;
        }
    }
    return any;
}

}  // namespace

namespace zyr::runtime {

bool ReadGlobalParamFileNames(ZYRSystem* system, std::vector<GlobalParamName>* names)
{
    names->clear();
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    if (!gp) return false;
    if (gp->masterFlag && !AppendFileNames(LocateGlobalParamFile(gp->master_path, gp->master_extension, 1), names))
        return false;
    return AppendFileNames(LocateGlobalParamFile(nullptr, nullptr, 0), names);
}

std::string UnusableGlobalParamsIn(const char* text)
{
    std::string because;
    VisitNamedGlobalParams(text, [&](ZYRGlobalParams* gp, int i) {
        if (gp->numericStatus[i] != GP_STATUS_EVALUATING) return;
        because += std::string(because.empty() ? ", because" : " and") + " the global parameter " +
                   gp->numericNames[i] + " of " + OriginOf(gp, i) + " has the value '" +
                   (gp->numericExpressions[i] ? gp->numericExpressions[i] : "") + "', which cannot be used";
    });
    return because;
}

GlobalValue EvaluateGlobalValue(const char* text, double* value)
{
    if (!text || !value) return GlobalValue::kUnusable;
    int handle = expinitchk(text, 0, nullptr, 1);
    if (handle < 0) {
        FPrintMessage(stderr, "\nUnable to interpret the value for expression '%s'.\n", text);
        return GlobalValue::kUnusable;
    }
    const int ok = expeval(&handle, nullptr, value);
    expfree(&handle);
    if (!ok) return GlobalValue::kUnusable;
    return std::isfinite(*value) ? GlobalValue::kFinite : GlobalValue::kNotFinite;
}

std::string GlobalParamValuesIn(const char* text)
{
    std::string values;
    VisitNamedGlobalParams(text, [&](ZYRGlobalParams* gp, int i) {
        const int status = gp->numericStatus[i];
        if (status != GP_STATUS_EVALUATED && status != GP_STATUS_SET) return;
        const std::string where =
            status == GP_STATUS_SET ? ", set by the block's parameters," : " of " + OriginOf(gp, i);
        values += std::string("; the global parameter ") + gp->numericNames[i] + where + " has the value " +
                  zyr::ShortestNumberText(gp->numericValues[i]);
    });
    return values;
}

}  // namespace zyr::runtime

extern "C" {

int ReadGlobalParamFile(ZYRSystem* system, const char* masterPath, const char* masterExtension, int master,
                        char* message)
{
    const FileOfSystem file = LocateGlobalParamFile(masterPath, masterExtension, master);
    const std::string& directory = file.directory;
    const std::string& base = file.base;
    const std::string& extension = file.extension;

    GPParameterList list{};
    std::string problem;
    std::vector<std::string> sources;
    int rc = !file.named ? -1
                          : zyr::runtime::ReadGlobalParamFiles(base.c_str(), directory.c_str(), extension.c_str(),
                                                               &list, &problem, &sources);
    if (system && system->globalParams) system->globalParams->readFlag = 1;
    if (rc == 0) rc = RefuseCaseTwins(list, sources, &problem);
    // Lines of the file that were dropped, and why a reading failed: which file, where in it.
    if (rc == 0 && !problem.empty()) FPrintMessage(stderr, "%s\n", problem.c_str());
    if (rc != 0) {
        FPrintMessage(stderr, "####### ReadGlobalParamFile: Failed to read global parameters for '%s' / '%s' ('%s')\n",
                      directory.c_str(), base.c_str(), extension.c_str());
        if (!problem.empty()) FPrintMessage(stderr, "%s\n", problem.c_str());
        GPParameterListFreeItems(&list);
        free(list.items);
        return ZYR_READ_FAILED;
    }
    // The parameters the store held before this file (set by the host, or a master's), and the
    // record that first defined each name of this file.
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    const int numericBefore = gp ? gp->numericCount : 0;
    const int textBefore = gp ? gp->textCount : 0;
    std::unordered_map<std::string, unsigned> first;
    for (unsigned i = 0; i < list.count; ++i) {
        GPParameter* p = list.items[i];
        // A record that defines nothing a value could use is passed over (its reader said why).
        if (!DefinesParameter(p)) continue;
        // Set before the file under another case: the same parameter, whose value stands.
        if (!zyr::runtime::GlobalParamCaseTwin(system, p->VARNAME).empty()) continue;
        const auto [earlier, isFirst] = first.emplace(p->VARNAME, i);
        if (!isFirst) {
            const unsigned j = earlier->second;
            FPrintMessage(stderr, "%s\n",
                          TwiceDefined(list.items[j], j < sources.size() ? sources[j] : std::string(), p,
                                       i < sources.size() ? sources[i] : std::string(),
                                       DefinedBefore(gp, p->VARNAME, numericBefore, textBefore))
                              .c_str());
        }
        // The value is kept in the file's UTF-8, as its name is: a Latin-1 copy would name
        // another file than the one written and no longer match a UTF-8 parameter name.
        const char* value = p->VALUE;
        char local[GP_MESSAGE_SIZE];
        char* text = message ? message : local;
        ClearMessage(text);
        DefineGlobalParam(system, p->VARNAME, value, p->type, text);
        if (text[0]) FPrintMessage(stderr, "\n%s\n", text);
        // Where the value stands, for a message about it later.
        if (p->VARNAME && i < sources.size())
            zyr::runtime::SetGlobalParamOrigin(system, p->VARNAME, RecordPlace(p, sources[i]));
    }
    GPParameterListFreeItems(&list);
    free(list.items);
    return 0;
}

int ZyrReadGPFile(ZYRSystem* system)
{
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    if (!gp) return ZYR_READ_FAILED;
    if (gp->readFlag) return 0;
    InstallAtEnd(ReleaseGlobalParams, 0);
    char message[GP_MESSAGE_SIZE] = "";
    if (gp->masterFlag) {
        int rc = ReadGlobalParamFile(system, gp->master_path, gp->master_extension, 1, message);
        if (rc != 0) {
            FPrintMessage(stderr, "Error in function ZyrReadGPFile\n%s\n", "");
            return rc;
        }
    }
    int rc = ReadGlobalParamFile(system, nullptr, nullptr, 0, message);
    if (rc != 0) FPrintMessage(stderr, "Error in function ZyrReadGPFile\n%s\n", "");
    return rc;
}

int EvaluateGlobalParams(ZYRSystem* system, int keepSet, char* message)
{
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    if (!gp) return 0;
    bool failed = false;
    for (int i = 0; i < gp->numericCount; ++i) {
        ClearMessage(message);
        if (keepSet == 1 && gp->numericStatus[i] == GP_STATUS_SET) continue;
        gp->numericStatus[i] = GP_STATUS_EVALUATING;
        const char* text = gp->numericExpressions[i];
        int handle = expinit(text, 0, nullptr);
        double value = 0.0;
        int ok = 0;
        if (handle >= 0) {
            ok = expeval(&handle, nullptr, &value);
            expfree(&handle);
        }
        // A number that is not finite (1e308*10, exp(1000)) is no value a model can take.
        const bool finite = !ok || std::isfinite(value);
        if (ok && finite) {
            gp->numericValues[i] = value;
            gp->numericStatus[i] = GP_STATUS_EVALUATED;
        } else {
            if (message) snprintf(message, GP_MESSAGE_SIZE, "Unable to evaluate expression '%s'\n", text ? text : "");
            // Said where the user can see it: the buffer is reused for the next parameter, and
            // a parameter left without a value is otherwise blamed on the first value that uses it.
            const std::string origin = OriginOf(gp, i);
            const std::string why =
                finite ? "which cannot be used" : "which gives " + zyr::ShortestNumberText(value) + ", not a finite number";
            FPrintMessage(stderr, "The global parameter %s of %s has the value '%s', %s.\n",
                          gp->numericNames[i] ? gp->numericNames[i] : "", origin.c_str(), text ? text : "",
                          why.c_str());
            failed = true;
        }
    }
    std::vector<int> refused;
    for (int i = 0; i < gp->textCount; ++i) {
        ClearMessage(message);
        if (keepSet == 1 && gp->textStatus[i] == GP_STATUS_SET) continue;
        char* expanded = ExpandGlobalTextValue(gp->textRawValues[i], gp->textNames, gp->textExpandedValues, i, 0);
        free(gp->textExpandedValues[i]);
        gp->textExpandedValues[i] = expanded;
        if (!expanded && gp->textRawValues[i]) {
            // Refused by the expansion (said): the parameter has no value, and the reading fails.
            if (message) snprintf(message, GP_MESSAGE_SIZE, "Unable to expand the text '%s'\n", gp->textRawValues[i]);
            gp->textStatus[i] = GP_STATUS_EVALUATING;
            refused.push_back(i);
            failed = true;
            continue;
        }
        gp->textStatus[i] = GP_STATUS_EVALUATED;
    }
    if (!refused.empty() && RefuseTextsReferringTo(gp, refused, message)) failed = true;
    return failed ? ZYR_PARAMETERS_FAILED : ZYR_OK;
}

int EvaluateGlobalExpression(const char* text, double* value)
{
    return zyr::runtime::EvaluateGlobalValue(text, value) == zyr::runtime::GlobalValue::kFinite ? ZYR_OK
                                                                                                 : ZYR_BAD_VALUE;
}

}  // extern "C"
