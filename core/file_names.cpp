#include "core/file_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/c_arrays.h"
#include "core/messages.h"
#include "core/strings.h"

namespace {

using zyr::runtime::FreeAndNull;

FileNames* CurrentNames()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->fileNames : nullptr;
}

// Out of memory while naming the run's files: the run cannot go on. No message is printed.
[[noreturn]] void OutOfMemory() { ExitSimulation(1); }

void Replace(char*& field, const std::string& text)
{
    char* p = zyr::runtime::MallocString(text);
    if (!p) OutOfMemory();
    free(field);
    field = p;
}

std::string Slashes(const char* text)
{
    std::string s(text);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// "" or null is the working directory; one trailing '/' is dropped, except from the root, which
// would become "" and so the working directory.
std::string Directory(const char* directory)
{
    if (!directory || !*directory) return ".";
    std::string d = Slashes(directory);
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// Joins directory and name with '/'. A directory that still ends in '/' (one of two was removed)
// keeps it, so "in/" gives "in//name". The root directory alone is kept as "/" and joins without a
// second separator: "//name" would name another place on some systems.
std::string Join(const char* directory, const std::string& name)
{
    std::string d = directory ? directory : ".";
    if (d == "/") return d + name;
    return d + "/" + name;
}

const char* Field(char* FileNames::*field)
{
    FileNames* n = CurrentNames();
    return n ? n->*field : nullptr;
}

void FreeAllPaths(FileNames* n)
{
    FreeAndNull(n->basePath);
    FreeAndNull(n->resultsPath);
    FreeAndNull(n->dataPath);
    FreeAndNull(n->stateTitlePath);
    FreeAndNull(n->stepControlLogPath);
    FreeAndNull(n->selectionPath);
    FreeAndNull(n->runParameterPath);
    FreeAndNull(n->linearAnalysisPath);
    FreeAndNull(n->jacobianBasePath);
    FreeAndNull(n->paramPath);
    FreeAndNull(n->alternateDataPath);
    FreeAndNull(n->performanceLogPath);
    FreeAndNull(n->eigenvaluePath);
}

}  // namespace

extern "C" {

FileNames* CreateFileNames(void) { return static_cast<FileNames*>(calloc(1, sizeof(FileNames))); }

void FreeFileNames(FileNames* n)
{
    if (!n) return;
    FreeAllPaths(n);
    FreeAndNull(n->systemName);
    FreeAndNull(n->runSuffix);
    FreeAndNull(n->inputDirectoryCopy);
    FreeAndNull(n->inputDirectory);
    FreeAndNull(n->outputDirectory);
}

void SetInputDir(ZYRSystem* system, const char* directory)
{
    if (!system || !system->fileNames) return;
    std::string d = Directory(directory);
    Replace(system->fileNames->inputDirectory, d);
    Replace(system->fileNames->inputDirectoryCopy, d);
}

void SetOutputDir(ZYRSystem* system, const char* directory)
{
    if (!system || !system->fileNames) return;
    Replace(system->fileNames->outputDirectory, Directory(directory));
}

void SetSystemName(ZYRSystem* system, const char* path, const char* suffix)
{
    if (!system || !system->fileNames) return;
    FileNames* n = system->fileNames;
    if (path) {
        std::string p = Slashes(path);
        size_t slash = p.rfind('/');
        std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
        Replace(n->systemName, name);
    }
    if (suffix)
        Replace(n->runSuffix, suffix);
    else
        FreeAndNull(n->runSuffix);
}

void SetResultsFileName(ZYRSystem* system, const char* path)
{
    if (!system || !system->fileNames || !path) return;
    Replace(system->fileNames->resultsPath, Slashes(path));
    system->fileNames->explicitResults = 1;
}

void SetSystemPath(ZYRSystem* system, const char* path, const char* suffix)
{
    if (!system || !system->fileNames || !path) return;
    std::string p = Slashes(path);
    size_t slash = p.rfind('/');
    std::string directory;
    if (slash == std::string::npos)
        directory.assign(".");
    else if (slash == 0)
        // "/m_" has nothing before its '/', which as a directory would mean the working
        // directory: the root keeps "/" so that the files are those the path names.
        directory.assign("/");
    else
        directory.assign(p, 0, slash);
    SetInputDir(system, directory.c_str());
    SetOutputDir(system, directory.c_str());
    SetSystemName(system, p.c_str(), suffix);
    BuildFileNames(system);
}

void BuildFileNames(ZYRSystem* system)
{
    if (!system || !system->fileNames) return;
    FileNames* n = system->fileNames;
    const char* in = n->inputDirectory ? n->inputDirectory : ".";
    const char* out = n->outputDirectory ? n->outputDirectory : ".";
    const std::string name = n->systemName ? n->systemName : "";
    const std::string tail = n->runSuffix ? std::string(".") + n->runSuffix : std::string();

    // Every path is built first; the record changes only when all of them exist, and an
    // allocation failure frees the paths and ends the run.
    struct Path {
        char* FileNames::*field;
        std::string value;
    };
    std::string results;
    if (n->explicitResults && n->resultsPath) {
        results = strchr(n->resultsPath, '/') ? std::string(n->resultsPath) : Join(out, n->resultsPath);
    } else {
        results = Join(out, name + ".results" + tail);
    }
    const std::string data = Join(in, name + ".data" + tail);
    const Path paths[] = {
        {&FileNames::resultsPath, results},
        {&FileNames::stateTitlePath, Join(in, name + ".state")},
        {&FileNames::selectionPath, Join(in, name + ".ssf")},
        {&FileNames::runParameterPath, Join(in, name + ".sim")},
        {&FileNames::linearAnalysisPath, Join(in, name + ".la")},
        {&FileNames::basePath, Join(in, name)},
        {&FileNames::jacobianBasePath, Join(out, name + ".jac")},
        {&FileNames::paramPath, Join(in, name + ".param" + tail)},
        {&FileNames::dataPath, data},
        {&FileNames::performanceLogPath, Join(out, name + ".zyrperf" + tail)},
        {&FileNames::eigenvaluePath, Join(out, name + ".eigen" + tail)},
        {&FileNames::stepControlLogPath, Join(out, name + ".err" + tail)},
        {&FileNames::alternateDataPath, data + ".rld"},
    };
    char* built[sizeof paths / sizeof paths[0]] = {};
    bool failed = false;
    for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        built[i] = zyr::runtime::MallocString(paths[i].value);
        failed = failed || !built[i];
    }
    if (failed) {
        for (char* p : built) free(p);
        FreeAllPaths(n);
        OutOfMemory();
    }
    for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        free(n->*(paths[i].field));
        n->*(paths[i].field) = built[i];
    }
}

const char* GetBasePath(void) { return Field(&FileNames::basePath); }
const char* GetSystemName(void) { return Field(&FileNames::systemName); }
const char* GetResultsFileName(void) { return Field(&FileNames::resultsPath); }

const char* GetDataFileName(void)
{
    FileNames* n = CurrentNames();
    if (!n) return nullptr;
    return n->alternateData ? n->alternateDataPath : n->dataPath;
}

const char* GetStateFileName(void) { return Field(&FileNames::stateTitlePath); }
const char* GetErrFileName(void) { return Field(&FileNames::stepControlLogPath); }
const char* GetSsfFileName(void) { return Field(&FileNames::selectionPath); }
const char* GetSimFileName(void) { return Field(&FileNames::runParameterPath); }
const char* GetLaFileName(void) { return Field(&FileNames::linearAnalysisPath); }
const char* GetJacFileName(void) { return Field(&FileNames::jacobianBasePath); }
const char* GetPerfFileName(void) { return Field(&FileNames::performanceLogPath); }
const char* GetEigenFileName(void) { return Field(&FileNames::eigenvaluePath); }
const char* GetParamFileName(void) { return Field(&FileNames::paramPath); }
const char* GetRunSuffix(void) { return Field(&FileNames::runSuffix); }
const char* GetInputDir(void) { return Field(&FileNames::inputDirectoryCopy); }

int IsRldData(void)
{
    FileNames* n = CurrentNames();
    return n ? n->alternateData : 0;
}

void SetRldData(void)
{
    if (FileNames* n = CurrentNames()) n->alternateData = 1;
}

// Deletes the alternate data file and the alternate global-parameter copy. Both lie in the
// input directory from which the run's names are built, so the copy is looked for there and
// not in whatever the working directory happens to be.
void RemoveRldFiles(void)
{
    FileNames* n = CurrentNames();
    if (!n || !n->alternateData) return;
    if (n->alternateDataPath) std::remove(n->alternateDataPath);
    std::string copy = std::string(n->systemName ? n->systemName : "") + ".zyrgp.";
    if (n->runSuffix) copy += std::string(n->runSuffix) + ".";
    copy += "rld";
    std::remove(Join(n->inputDirectory ? n->inputDirectory : ".", copy).c_str());
    n->alternateData = 0;
}

char* GetGPFileExtension(void)
{
    FileNames* n = CurrentNames();
    std::string extension;
    if (n && n->runSuffix) extension = std::string(".") + n->runSuffix;
    if (n && n->alternateData) extension += ".rld";
    char* p = zyr::runtime::MallocString(extension);
    if (!p) FatalAllocError("GetGPFileExtension");
    return p;
}

void SetBareDataFileName(void)
{
    FileNames* n = CurrentNames();
    if (!n || !n->dataPath) return;
    Replace(n->dataPath, std::string(n->systemName ? n->systemName : "") + ".data");
}

int CopyRldTag(char** string)
{
    if (!string) return 0;
    char* p = static_cast<char*>(realloc(*string, 4));
    if (!p) FatalAllocError("CopyRldTag");
    memcpy(p, "rld", 4);
    *string = p;
    return 4;
}

}  // extern "C"
