// The global-parameter file library: parameter records and lists, the XML file (".zyrgp") and
// the text files (".gp" for global, ".gp2" for scoped parameters), and the read and write
// operations that choose between them.
//
// Strings inside a list are UTF-8; every string of a record is owned by it and may be null.
// A list refers to its records: freeing a list never frees a record. Failures are return codes
// (-1); nothing is printed except the XML parser's error line on standard error.
#pragma once

#include <string>
#include <vector>

#include <cstdio>

extern "C" {

typedef struct GPParameter {
    int type;  // 0 not yet known, 1 real, 2 integer, 3 text
    char* VARNAME;
    char* TITLE;
    char* VALUE;
    char* UNIT;
    char* MIN_VALUE;
    char* MAX_VALUE;
    char* DEFAULT;
    char* CIRCUIT_SCOPE_ID;
    char* DATA_PATH;
    int EVAL_ORDER;  // -1 when not given
    char** enumStrings;
    unsigned enumCount;
    long line;  // line of the VALUE in the file read (of the record when it has none); 0 when not read
} GPParameter;

typedef struct GPParameterList {
    GPParameter** items;
    unsigned count;
} GPParameterList;

enum { GP_TYPE_REAL = 1, GP_TYPE_INTEGER = 2, GP_TYPE_TEXT = 3 };

// Records.
GPParameter* GPParameterNewReal(const char* varname, const char* title, const char* value, const char* unit,
                                const char* minValue, const char* maxValue, const char* defaultValue,
                                const char* scopeId, const char* dataPath);
GPParameter* GPParameterNewInteger(const char* varname, const char* title, const char* value, const char* minValue,
                                   const char* maxValue, const char* defaultValue, const char* scopeId,
                                   const char* dataPath);
GPParameter* GPParameterNewText(const char* varname, const char* title, const char* value, const char* defaultValue,
                                const char* scopeId, const char* dataPath);
GPParameter* GPParameterNew(void);
// Each: 0 on success (also with nothing to free), -1 for a null pointer.
int GPParameterFree(GPParameter** record);
int GPStringFree(char** string);
int GPStringArrayFree(char*** array, unsigned count);
// 0 on success, -1 for a null record or when memory runs out.
int GPParameterCopy(const GPParameter* from, GPParameter* to);

// Each: 1 with *out a new copy (null for no field); -1 for a null record, a non-null *out, or a type without it.
int GPParameterGetVarName(const GPParameter* p, char** out);
int GPParameterGetTitle(const GPParameter* p, char** out);
int GPParameterGetValue(const GPParameter* p, char** out);
int GPParameterGetDefault(const GPParameter* p, char** out);
int GPParameterGetCircuitScopeId(const GPParameter* p, char** out);
int GPParameterGetDataPath(const GPParameter* p, char** out);
int GPParameterGetUnit(const GPParameter* p, char** out);
int GPParameterGetMinValue(const GPParameter* p, char** out);
int GPParameterGetMaxValue(const GPParameter* p, char** out);
// Each: 1 on success, -1 for a null record, a type without the field, or (min, max) a null text.
int GPParameterSetValue(GPParameter* p, const char* text);
int GPParameterSetUnit(GPParameter* p, const char* text);
int GPParameterSetMinValue(GPParameter* p, const char* text);
int GPParameterSetMaxValue(GPParameter* p, const char* text);
// Each: 1 on success, -1 for a null argument.
int GPParameterGetType(const GPParameter* p, int* type);
int GPParameterGetEvalOrder(const GPParameter* p, int* order);
int GPParameterSetEvalOrder(GPParameter* p, int order);
// 1 for an integer record with enumeration strings, else 0.
int GPParameterIsEnumeration(const GPParameter* p);
// 1 with a new copy in *strings (which must be null), -1 for no enumeration or when memory runs out.
int GPParameterGetEnumStrings(const GPParameter* p, char*** strings, unsigned* count);
// 1 on success, -1 for a record not of integer type or when memory runs out (old strings are gone).
int GPParameterSetEnumStrings(GPParameter* p, char* const* strings, unsigned count);
// 1 when the record has a scope id other than "0" or a data path other than its name, else 0.
int GPParameterIsScoped(const GPParameter* p);
// Both: 0 on success, -1 for a null record.
int GPParameterToLatin1(GPParameter* p);
int GPParameterToUTF8(GPParameter* p);

// Lists.
GPParameterList* GPParameterListNew(void);
// 0 on success (also for a null list), -1 for a null pointer.
int GPParameterListFree(GPParameterList** list);
// 0 on success, -1 for a null argument or when memory runs out.
int GPParameterListAdd(GPParameterList* list, GPParameter* record);
// 0 when records were removed, -1 when none has the name or an argument is null.
int GPParameterListRemove(GPParameterList* list, const char* varname);
// Both: 0 on success, -1 for a null argument or (item) an index past the end.
int GPParameterListGetCount(const GPParameterList* list, unsigned* count);
int GPParameterListGetItem(const GPParameterList* list, unsigned index, GPParameter** record);
// 0 on success, -1 for a null argument or when memory runs out (target then unchanged).
int GPParameterListConcat(GPParameterList* target, const GPParameterList* first, const GPParameterList* second);
// Both: 0 on success, -1 for a null argument.
int GPParameterArrayFree(GPParameter** array, unsigned count);
int GPParameterListFreeItems(GPParameterList* list);

// Encodings and small parsers.
// Both: 0 with *out a new string, -1 for a null argument or a *out that is not null.
int GPStringFromUTF8(char** out, const char* text);
int GPStringToUTF8(char** out, const char* text);
// Each: 0 on success, also when the text holds no number or one out of range (destination
// unchanged); -1 for a null argument.
int GPParseDouble(const char* text, double* destination);
int GPParseInt(const char* text, int* destination);
int GPParseUnsigned(const char* text, unsigned* destination);

// Files.
char* GPBuildFileName(const char* baseName, const char* directory, const char* kind, const char* extension);
// 0 when the file can be opened for reading, else -1.
int GPFileExists(const char* path);
// 1 when opened, -1 otherwise.
int GPOpenFile(const char* path, const char* mode, FILE** file);
// 1 when closed, -1 for no open file or a failed close (*file is null after any close).
int GPCloseFile(FILE** file);
// 1 when *file is open, else 0.
int GPIsFileOpen(FILE** file);
// The number of characters replaced.
int GPReplaceChar(char* text, char from, char to);

// XML file.
// Each XML routine: 0 on success, -1 for a null argument, a file that cannot be opened or written, or bad XML.
int GPWriteXMLFile(const char* baseName, const char* directory, const char* extension, const GPParameterList* list);
int GPXMLParse(FILE* file, GPParameterList* globalList, GPParameterList* scopedList);
int GPXMLParseNames(FILE* file, unsigned* globalCount, char*** globalNames, unsigned* scopedCount, char*** scopedNames);
int GPXMLReadFile(const char* path, GPParameterList* list);
int GPXMLReadGlobal(const char* path, GPParameterList* list);
int GPXMLReadScoped(const char* path, GPParameterList* list);
int GPXMLReadNames(const char* path, unsigned* count, char*** names);
int GPXMLReadGlobalNames(const char* path, unsigned* count, char*** names);
int GPXMLReadScopedNames(const char* path, unsigned* count, char*** names);

// Text files.
// Each text routine: 0 on success, -1 for a null argument, a file that cannot be opened or written, or a bad
// first line. GPTextReadParameters gives the result of the last file it read (-1 when neither exists).
int GPTextReadFile(const char* path, GPParameterList* list);
int GPTextReadNames(const char* path, unsigned* count, char*** names);
int GPTextReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPTextWriteFile(const char* path, const GPParameterList* list);
// GPTextWriteParameters replaces both files or neither (-1 with both as they were).
int GPTextWriteParameters(const char* baseName, const char* directory, const char* extension,
                          const GPParameterList* list);

// Public read and write operations: the XML file when present, else the text files.
// Each: 0 on success, -1 on failure (as the routines above; GPReadGlobalParameters also when no file exists).
int GPReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPReadGlobalParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPReadScopedParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPReadParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                         unsigned* count);
int GPReadGlobalParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                               unsigned* count);
int GPReadScopedParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                               unsigned* count);
int GPReadFile(const char* path, GPParameterList* list);
// GPWriteParameters also fails when the XML file that the readers would take is there but cannot be read.
int GPWriteParameters(const char* baseName, const char* directory, const char* extension, const GPParameterList* list);
int GPConvertTextToXML(const char* baseName, const char* directory, const char* newBaseName, const char* newDirectory,
                       const char* extension);

}  // extern "C"

namespace zyr::runtime {

// GPTextReadFile, GPTextReadParameters and GPReadParameters that also say what the user should
// know in *problem (when not null; sentences without a final newline, one per line): when they
// fail, why (the file that is missing or cannot be read); and, failed or not, the file and line
// of each parameter line that fits no pattern of its section (a line cut short, say), which is
// dropped as the plain readers drop it (blank lines are passed over without a word). Without
// that word a dropped parameter would be blamed on the first expression that uses it.
int ReadGlobalParamTextFile(const char* path, GPParameterList* list, std::string* problem);
// The two that read several files also give, when `sources` is not null, the path of the file
// each record of the list came from (one entry per record; records the list held before are
// named by the first file read).
int ReadGlobalParamTextFiles(const char* baseName, const char* directory, const char* extension,
                             GPParameterList* list, std::string* problem, std::vector<std::string>* sources = nullptr);
// GPXMLReadFile that also says in *problem (when not null; sentences as above) why a reading
// failed, and, failed or not, the line of each record a run cannot define a parameter with (one
// without a TYPE of 1, 2 or 3, or without a VARNAME), which it passes over, and of each record
// with more than one VALUE, of which the last is used. A reading stops,
// failing, when a host forwards an interrupt (GlobalParamReadingStopped).
int ReadGlobalParamXMLFile(const char* path, GPParameterList* list, std::string* problem);
// The flag that a host raises from its signal handler while the instance reads its files (the
// co-simulation host's interrupt, InterruptForward): process-wide, 0 at start, cleared by the
// host that raised it.
int* GlobalParamReadingInterrupt();
// Whether that flag is raised: the readers of global-parameter files then stop, failing, between
// two chunks of the file (or every few thousand lines). A stop request (ZYRRequestStop, the
// system's stopRequest) does not stop them: it waits for the next step.
bool GlobalParamReadingStopped();
// Adds a sentence for the user to *problem (when not null), one per line.
void SayProblem(std::string* problem, const std::string& sentence);
// At most 80 characters of a text (then "..."), for a message that quotes it.
std::string CutForMessage(const std::string& text);
// Whether a VARNAME can name a parameter of a run: not empty nor only blanks. Blanks are part of
// the name (a text value refers to "my dir" as ${my dir}).
bool IsUsableGlobalParamName(const char* name);
int ReadGlobalParamFiles(const char* baseName, const char* directory, const char* extension, GPParameterList* list,
                         std::string* problem, std::vector<std::string>* sources = nullptr);

}  // namespace zyr::runtime
