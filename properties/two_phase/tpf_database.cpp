/*
 * Looks up the built-in fluid tables: names by database index, a fixed list of predefined
 * mixtures, row positions inside a fluid's block, default EoS codes and reference states. Row 0 of
 * a block holds counts, and the EoS rows start at row 2. The row finders add the counts up in
 * order to reach the viscosity, conductivity, surface-tension and parameter rows. Every name is
 * copied, truncated, into a caller buffer.
 */
#include "properties/two_phase/tpf_database.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "properties/two_phase/tables/tpf_tables.h"

namespace zyr::properties {

namespace {

// Indexed by database index; "C4H10" occurs at two indices.
const char* const kNames[TPF_FLUID_COUNT] = {
    "PH2",     "H2",      "N2",       "O2",       "CO2",       "H2O",    "H2O2",   "NH3",    "R22",    "R32",
    "R123",    "R125",    "R134A",    "R13B1",    "R143A",     "R152A",  "R236EA", "R236FA", "R245FA", "R1233ZD",
    "R1234YF", "R1234ZE", "NOVEC649", "R404A",    "R407C",     "R410A",  "R507A",  "C2H4",   "CH4",    "C3H8",
    "C4H10",   "C5H10",   "C7H16",    "C8H18",    "C12H26",    "C2H6O",  "HE",     "KR",     "XE",     "AIR",
    "OH2",     "C4H10",   "CH4O",     "R1336MZZ", "NOVEC7000", "R227EA", "R601A",  "C2H6",   "R601"};

// A predefined mixture: its code and name, plus up to three constituents given as database indices
// with their fractions.
struct Mixture {
    int code;
    const char* name;
    int count;
    int indices[3];
    double fractions[3];
};

const Mixture kMixtures[] = {
    {23, "R404A", 3, {11, 12, 14}, {0.44, 0.04, 0.52}}, {24, "R407C", 3, {9, 11, 12}, {0.23, 0.25, 0.52}},
    {25, "R410A", 2, {9, 11, 0}, {0.5, 0.5, 0.0}},      {26, "R507A", 2, {11, 14, 0}, {0.5, 0.5, 0.0}},
    {476, "R454C", 2, {9, 20, 0}, {0.215, 0.785, 0.0}}, {548, "R450A", 2, {12, 21, 0}, {0.42, 0.58, 0.0}},
    {552, "R452B", 3, {9, 11, 20}, {0.67, 0.07, 0.26}}, {802, "R455A", 3, {4, 9, 20}, {0.03, 0.215, 0.755}},
};

// A count from row 0 of a block. Column 0 counts EoS rows; columns 1, 2 and 3 count viscosity,
// conductivity and surface-tension rows.
int Count(int index, int column) { return static_cast<int>(tables::kBlocks[index][0][column]); }

void CopyName(const char* name, char* text)
{
    // Copies at most TPF_NAME_LENGTH - 1 characters and always terminates the text, so a long
    // composed mixture name is cut.
    std::strncpy(text, name, TPF_NAME_LENGTH - 1);
    text[TPF_NAME_LENGTH - 1] = '\0';
}

}  // namespace

bool TpfIsHelmholtzCode(int code)
{
    switch (code) {
    case 3:
    case 19634:
    case 21768:
    case 35794:
    case 44257:
    case 59736:
    case 77777: return true;
    default: return false;
    }
}

int TpfFindEosRow(int index, int code)
{
    if (index < 0 || index >= TPF_FLUID_COUNT) return -1;
    const int n = Count(index, 0);
    // Scans only the EoS rows, and never past row 10, the block's last.
    for (int r = 2; r < 2 + n && r < 11; ++r)
        if (static_cast<int>(tables::kBlocks[index][r][0]) == code) return r;
    return -1;
}

// Each group starts right after the one before it. Example: 2 EoS rows and 1 viscosity row put
// viscosity at row 4 and conductivity at row 5.
int TpfViscosityRow(int index) { return 2 + Count(index, 0); }
int TpfConductivityRow(int index) { return TpfViscosityRow(index) + Count(index, 1); }
int TpfSigmaRow(int index) { return TpfConductivityRow(index) + Count(index, 2); }
int TpfParameterRow(int index) { return TpfSigmaRow(index) + Count(index, 3); }

}  // namespace zyr::properties

using namespace zyr::properties;

extern "C" {

const double (*tpf_db_block(int index))[19]
{
    if (index < 0 || index >= TPF_FLUID_COUNT) return nullptr;
    return tables::kBlocks[index];
}

void tpf_fluid_name(int code, char* text)
{
    // Database indices are checked first. A mixture code inside the index range (23-26) therefore
    // names the database entry, which carries the same name.
    if (code >= 0 && code < TPF_FLUID_COUNT) return CopyName(kNames[code], text);
    for (const Mixture& m : kMixtures)
        if (m.code == code && code >= TPF_FLUID_COUNT) return CopyName(m.name, text);
    CopyName("Unknown fluid", text);
}

int tpf_default_eos(int index)
{
    if (index < 0 || index >= TPF_FLUID_COUNT) return 0;
    const auto& block = tables::kBlocks[index];
    const int n = static_cast<int>(block[0][0]);
    if (n == 1) return static_cast<int>(block[2][0]);
    // Two EoS rows, one of them code 1, default to 35794. Any other layout falls back to the code
    // kept in column 4 of row 0.
    if (n == 2 && (static_cast<int>(block[2][0]) == 1 || static_cast<int>(block[3][0]) == 1)) return 35794;
    return static_cast<int>(block[0][4]);
}

void tpf_mix_name(int n, const double* fractions, const int* indices, char* text)
{
    std::string name = "user defined mixture of ";
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += fractions[i];
    // Each share is the fraction over the sum, so the fractions need not add to 1. Example: 0.5
    // and 0.5 of indices 9 and 11 give "50% R32, 50% R125".
    for (int i = 0; i < n; ++i) {
        if (i > 0) name += ", ";
        char percent[64];
        // The whole percentage: 100 % is written "100", not cut to two characters.
        std::snprintf(percent, sizeof percent, "%2.0f", fractions[i] * 100.0 / sum);
        name += percent;
        name += "% ";
        char constituent[TPF_NAME_LENGTH];
        tpf_fluid_name(indices[i], constituent);
        name += constituent;
    }
    CopyName(name.c_str(), text);
}

void tpf_predefined_mixture(int code, int* count, int* indices, double* fractions)
{
    for (const Mixture& m : kMixtures) {
        if (m.code != code) continue;
        *count = m.count;
        // Writes only the mixture's own count of entries, so callers need room for three.
        for (int i = 0; i < m.count; ++i) {
            indices[i] = m.indices[i];
            fractions[i] = m.fractions[i];
        }
        return;
    }
    *count = 1;
    indices[0] = 0;
    fractions[0] = 0.0;
}

void tpf_reference_state(int code, int eos, int* kind, double* t, double* p, double* h, double* s)
{
    if (code == 5 && eos != 3 && eos != 5) {
        *kind = 1;  // water has no other EoS rows: only the kind is written
        return;
    }
    if (code >= 0 && code < TPF_FLUID_COUNT) {
        for (const auto& row : tables::kRefStates) {
            // The first table row with this index and either the wildcard code -1 or this EoS is
            // taken, so table order decides between matching rows.
            if (row.index != code || (row.code != -1 && row.code != eos)) continue;
            *kind = row.kind;
            *t = row.t;
            *p = row.p;
            *h = row.h;
            *s = row.s;
            return;
        }
    }
    *kind = 2;
    *t = 0.0;
    *p = 100000.0;
    *h = 200000.0;
    *s = 1000.0;
}

}  // extern "C"
