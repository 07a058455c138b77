// The units database and unit conversion.
//
// The database is read once per process from the units file "ZYR.units" (looked for in the
// working directory, then in the database directory, "$ZYR" by default). The file groups units
// into domains; each domain carries the exponents of the seven SI base dimensions and each
// unit its factor and offset to the domain's SI unit: a value v in the unit is worth
// v * factor + offset in SI. The database is released through the at-end registry of the
// current system; the next use loads it again.
#pragma once

extern "C" {

enum { UNIT_DIMENSIONS = 7 };

typedef struct UnitDomain UnitDomain;

typedef struct Unit {
    char* name;
    UnitDomain* domain;
    char* conversionText;  // fourth field of its line as written, "" when none
    double factor;
    double offset;
    int bracketed;            // the name was written between '<' and '>'
    int base;                 // the domain's base (SI) unit
    char* aliasName;          // "" when none; the own name for the lines that give no other
    struct Unit* aliasUnit;   // resolved after loading, or NULL
    char* referenceUnitName;  // base units only: the unit of another domain this one links to
    double linkFactor;        // base units only: SI value here * linkFactor + linkOffset = SI there
    double linkOffset;
    struct Unit* next;
} Unit;

struct UnitDomain {
    char* name;
    int exponents[UNIT_DIMENSIONS];
    Unit* units;
    Unit* baseUnit;
    Unit* markedUnit;
    UnitDomain* next;
};

typedef struct UnitsDatabase {
    char* directory;
    char* fileName;
    UnitDomain* domains;
} UnitsDatabase;

void LoadUnitsDatabase(const char* directory);
void InitUnitsDatabase(const char* directory);
void FreeUnitsDatabase(int status, int value);
// The process-wide database, loaded from "$ZYR" when there is none yet.
UnitsDatabase* GetUnitsDatabase(void);

Unit* FindUnit(const UnitsDatabase* database, const char* name);
int SameUnitDomain(const char* a, const char* b);
// 1 with the token's factor and unit, 0 when it cannot be decoded.
int DecodeUnitToken(const char* token, double* factor, Unit** unit);
// Both: 1 with the factor and offset to SI, 0 (mostly after a message) when the text is no known unit.
int GetConvFact(const char* text, double* factor, double* offset, int exponents[UNIT_DIMENSIONS]);
int GetConvFactShort(const char* text, double* factor, double* offset);
// 1 with to = a * from + b, 0 after a message when the units cannot be converted.
int GetUnitConversion(const char* from, const char* to, double* a, double* b);
const char* GetUnitConversionText(const Unit* unit);

}  // extern "C"

namespace zyr::numerics {
// Sub-token decodings the last DecodeUnitToken (or GetConvFact) call performed; each distinct
// piece of a token is decoded at most once, so the work grows polynomially with its length.
long LastUnitDecodeWork();
}  // namespace zyr::numerics
