// The global-parameter file library: parameter records and lists, the XML file (".zyrgp") and
// the text files (".gp" for global, ".gp2" for scoped parameters), and the read and write
// operations that choose between them.
//
// Strings inside a list are UTF-8; every string of a record is owned by it and may be null.
// A list refers to its records: freeing a list never frees a record. Failures are return codes
// (-1); nothing is printed except the XML parser's error line on standard error.
#pragma once

#include <cstdio>

extern "C" {

// One parameter of a parameter file; its value, limits and default are held as text, not as
// numbers.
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
    // Array of enumCount strings; GPParameterSetEnumStrings and GPParameterGetEnumStrings pass the
    // array together with its count.
    char** enumStrings;
    unsigned enumCount;
} GPParameter;

// items holds count pointers to records.
typedef struct GPParameterList {
    GPParameter** items;
    unsigned count;
} GPParameterList;

// Values of the type field; 0, meaning not yet known, has no constant here.
enum { GP_TYPE_REAL = 1, GP_TYPE_INTEGER = 2, GP_TYPE_TEXT = 3 };

// Records.
GPParameter* GPParameterNewReal(const char* varname, const char* title, const char* value, const char* unit,
                                const char* minValue, const char* maxValue, const char* defaultValue,
                                const char* scopeId, const char* dataPath);
// Unlike the real constructor this one takes no unit; the text constructor also drops the minimum
// and maximum.
GPParameter* GPParameterNewInteger(const char* varname, const char* title, const char* value,
                                   const char* minValue, const char* maxValue, const char* defaultValue,
                                   const char* scopeId, const char* dataPath);
GPParameter* GPParameterNewText(const char* varname, const char* title, const char* value,
                                const char* defaultValue, const char* scopeId, const char* dataPath);
GPParameter* GPParameterNew(void);
// Takes the address of the record pointer, as the other release functions here take the address of
// what they release.
int GPParameterFree(GPParameter** record);
int GPStringFree(char** string);
int GPStringArrayFree(char*** array, unsigned count);
// Copies into a record the caller already has, rather than returning a new one.
int GPParameterCopy(const GPParameter* from, GPParameter* to);

// Each getter hands its string through out; the returned int is only a status code.
int GPParameterGetVarName(const GPParameter* p, char** out);
int GPParameterGetTitle(const GPParameter* p, char** out);
int GPParameterGetValue(const GPParameter* p, char** out);
int GPParameterGetDefault(const GPParameter* p, char** out);
int GPParameterGetCircuitScopeId(const GPParameter* p, char** out);
int GPParameterGetDataPath(const GPParameter* p, char** out);
int GPParameterGetUnit(const GPParameter* p, char** out);
int GPParameterGetMinValue(const GPParameter* p, char** out);
int GPParameterGetMaxValue(const GPParameter* p, char** out);
int GPParameterSetValue(GPParameter* p, const char* text);
int GPParameterSetUnit(GPParameter* p, const char* text);
int GPParameterSetMinValue(GPParameter* p, const char* text);
int GPParameterSetMaxValue(GPParameter* p, const char* text);
// The numeric getters write through an int pointer in the same way.
int GPParameterGetType(const GPParameter* p, int* type);
int GPParameterGetEvalOrder(const GPParameter* p, int* order);
int GPParameterSetEvalOrder(GPParameter* p, int order);
int GPParameterIsEnumeration(const GPParameter* p);
int GPParameterGetEnumStrings(const GPParameter* p, char*** strings, unsigned* count);
int GPParameterSetEnumStrings(GPParameter* p, char* const* strings, unsigned count);
int GPParameterIsScoped(const GPParameter* p);
// These convert the strings of the given record, passed as non-const, between UTF-8 and Latin-1.
int GPParameterToLatin1(GPParameter* p);
int GPParameterToUTF8(GPParameter* p);

// Lists.
GPParameterList* GPParameterListNew(void);
int GPParameterListFree(GPParameterList** list);
int GPParameterListAdd(GPParameterList* list, GPParameter* record);
int GPParameterListRemove(GPParameterList* list, const char* varname);
int GPParameterListGetCount(const GPParameterList* list, unsigned* count);
int GPParameterListGetItem(const GPParameterList* list, unsigned index, GPParameter** record);
// Fills target from two source lists, which are const and so only read.
int GPParameterListConcat(GPParameterList* target, const GPParameterList* first, const GPParameterList* second);
// Takes a bare array with its count, unlike GPParameterListFree, which takes the list by address.
int GPParameterArrayFree(GPParameter** array, unsigned count);
int GPParameterListFreeItems(GPParameterList* list);

// Encodings and small parsers.
int GPStringFromUTF8(char** out, const char* text);
int GPStringToUTF8(char** out, const char* text);
// The parse functions return a status code and write the number to destination.
int GPParseDouble(const char* text, double* destination);
int GPParseInt(const char* text, int* destination);
int GPParseUnsigned(const char* text, unsigned* destination);

// Files.
char* GPBuildFileName(const char* baseName, const char* directory, const char* kind, const char* extension);
int GPFileExists(const char* path);
int GPOpenFile(const char* path, const char* mode, FILE** file);
int GPCloseFile(FILE** file);
int GPIsFileOpen(FILE** file);
int GPReplaceChar(char* text, char from, char to);

// XML file.
int GPWriteXMLFile(const char* baseName, const char* directory, const char* extension, const GPParameterList* list);
// Parses one XML stream into two lists at once, one for global and one for scoped parameters.
int GPXMLParse(FILE* file, GPParameterList* globalList, GPParameterList* scopedList);
int GPXMLParseNames(FILE* file, unsigned* globalCount, char*** globalNames, unsigned* scopedCount,
                    char*** scopedNames);
int GPXMLReadFile(const char* path, GPParameterList* list);
int GPXMLReadGlobal(const char* path, GPParameterList* list);
int GPXMLReadScoped(const char* path, GPParameterList* list);
int GPXMLReadNames(const char* path, unsigned* count, char*** names);
int GPXMLReadGlobalNames(const char* path, unsigned* count, char*** names);
int GPXMLReadScopedNames(const char* path, unsigned* count, char*** names);

// Text files.
int GPTextReadFile(const char* path, GPParameterList* list);
int GPTextReadNames(const char* path, unsigned* count, char*** names);
// Takes the same base name, directory and extension triple as the public operations below.
int GPTextReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPTextWriteFile(const char* path, const GPParameterList* list);
int GPTextWriteParameters(const char* baseName, const char* directory, const char* extension,
                          const GPParameterList* list);

// Public read and write operations: the XML file when present, else the text files.
int GPReadParameters(const char* baseName, const char* directory, const char* extension, GPParameterList* list);
int GPReadGlobalParameters(const char* baseName, const char* directory, const char* extension,
                           GPParameterList* list);
int GPReadScopedParameters(const char* baseName, const char* directory, const char* extension,
                           GPParameterList* list);
int GPReadParameterNames(const char* baseName, const char* directory, const char* extension, char*** names,
                         unsigned* count);
int GPReadGlobalParameterNames(const char* baseName, const char* directory, const char* extension,
                               char*** names, unsigned* count);
int GPReadScopedParameterNames(const char* baseName, const char* directory, const char* extension,
                               char*** names, unsigned* count);
int GPReadFile(const char* path, GPParameterList* list);
int GPWriteParameters(const char* baseName, const char* directory, const char* extension,
                      const GPParameterList* list);
// Reads under one base name and directory and writes under a new base name and directory, using
// one extension for both.
int GPConvertTextToXML(const char* baseName, const char* directory, const char* newBaseName,
                       const char* newDirectory, const char* extension);

}  // extern "C"
