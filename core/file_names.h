// Names of the files of a run. Every input and output file is named from four settings of the
// system: system name, run suffix, input directory and output directory. BuildFileNames turns
// them into paths; the getters serve the paths of the current system. Paths use '/' only.
#pragma once

#include "core/zyr_system.h"

extern "C" {

struct FileNames {
    char* systemName;
    char* basePath;
    char* resultsPath;
    char* dataPath;
    char* stateTitlePath;
    char* stepControlLogPath;
    char* selectionPath;
    char* runParameterPath;
    char* linearAnalysisPath;
    char* jacobianBasePath;
    char* runSuffix;
    char* paramPath;
    char* alternateDataPath;
    char* inputDirectoryCopy;
    int alternateData;
    char* performanceLogPath;
    char* eigenvaluePath;
    char* inputDirectory;
    char* outputDirectory;
    int explicitResults;
};

struct FileNames* CreateFileNames(void);
void FreeFileNames(struct FileNames* names);

void SetInputDir(ZYRSystem* system, const char* directory);
void SetOutputDir(ZYRSystem* system, const char* directory);
void SetSystemName(ZYRSystem* system, const char* path, const char* suffix);
void SetResultsFileName(ZYRSystem* system, const char* path);
void SetSystemPath(ZYRSystem* system, const char* path, const char* suffix);
void BuildFileNames(ZYRSystem* system);

const char* GetBasePath(void);
const char* GetSystemName(void);
const char* GetResultsFileName(void);
const char* GetDataFileName(void);
const char* GetStateFileName(void);
const char* GetErrFileName(void);
const char* GetSsfFileName(void);
const char* GetSimFileName(void);
const char* GetLaFileName(void);
const char* GetJacFileName(void);
const char* GetPerfFileName(void);
const char* GetEigenFileName(void);
const char* GetParamFileName(void);
const char* GetRunSuffix(void);
const char* GetInputDir(void);
int IsRldData(void);

void SetRldData(void);
void RemoveRldFiles(void);
char* GetGPFileExtension(void);
void SetBareDataFileName(void);
// Stores "rld" in *string; returns its size with the terminator (4), or 0 for a null pointer.
int CopyRldTag(char** string);

}  // extern "C"
