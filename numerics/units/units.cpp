// The units database and unit conversion.
#include "numerics/units/units.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <strings.h>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <new>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "numerics/expressions/expression_program.h"
#include "numerics/tables/table_readers.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/number_text.h"

namespace {

constexpr const char* kUnitsFileName = "ZYR.units";
constexpr const char* kDefaultDirectory = "$ZYR";
constexpr double kPi = 3.141592653589793;

UnitsDatabase* g_database = nullptr;
// First unit of each name, domains and units in file order: FindUnit on the process database.
std::unordered_map<std::string, Unit*> g_index;
long g_decodeWork = 0;

char* Copy(const std::string& s)
{
    char* p = strdup(s.c_str());
    if (!p) FatalAllocError("GetUnitPtr");
    return p;
}

void FreeUnit(Unit* u)
{
    if (!u) return;
    free(u->name);
    free(u->conversionText);
    free(u->aliasName);
    free(u->referenceUnitName);
    free(u);
}

void FreeDomain(UnitDomain* d)
{
    if (!d) return;
    for (Unit* u = d->units; u;) {
        Unit* next = u->next;
        FreeUnit(u);
        u = next;
    }
    free(d->name);
    free(d);
}

Unit* FindInDomain(const UnitDomain* d, const char* name)
{
    for (Unit* u = d->units; u; u = u->next)
        if (strcmp(u->name, name) == 0) return u;
    return nullptr;
}

// "[%d,%d,%d,%d,%d,%d,%d]": seven integers, blanks allowed before each; false when fewer
// than seven can be read or one lies outside int.
bool ReadExponents(const char* text, int exponents[UNIT_DIMENSIONS])
{
    if (*text != '[') return false;
    const char* p = text + 1;
    for (int i = 0; i < UNIT_DIMENSIONS; ++i) {
        if (i > 0) {
            if (*p != ',') return false;
            ++p;
        }
        const char* end = nullptr;
        if (zyr::ReadIntegerText(p, &end, &exponents[i]) != zyr::NumberText::kOk) return false;
        p = end;
    }
    return true;
}

// The quiet level of the current system's expressions (0 without a system): unit texts are
// compiled and evaluated as registered expressions would be.
int ExpressionQuietLevel()
{
    BinaryTreeList* table = GetCurrentSystem() ? GetBinaryTreeList() : nullptr;
    return table ? table->quietLevel : 0;
}

// An expression of the expression language over named variables, compiled without taking a
// handle, so that unit texts convert with or without a current system.
class UnitFormula {
public:
    // names are the variables of the text; shown, when given, are what the messages call them.
    UnitFormula(const std::string& text, std::vector<std::string> names, std::vector<std::string> shown = {})
        : names_(std::move(names)), shown_(std::move(shown))
    {
        if (shown_.size() != names_.size()) shown_ = names_;
        std::vector<char*> pointers;
        for (std::string& n : names_) pointers.push_back(n.data());
        quietLevel_ = ExpressionQuietLevel();
        tree_ = zyr::numerics::CompileExpressionTree(text.c_str(), static_cast<int>(pointers.size()), pointers.data(),
                                                     1, 0, quietLevel_);
    }
    ~UnitFormula() { FreeBinaryTree(tree_); }
    UnitFormula(const UnitFormula&) = delete;
    UnitFormula& operator=(const UnitFormula&) = delete;

    bool Compiled() const { return tree_ != nullptr; }
    const BinaryTree* Tree() const { return tree_; }

    // The value as expeval gives it: an evaluation error lists the variables' values (below
    // quiet level 2) and clears ok; a discontinuity goes to the current system.
    double Value(const double* values, int* ok)
    {
        ZYRSystem* system = GetCurrentSystem();
        const int mode = system ? GetDisconMode() : 0;
        int disc = 0;
        *ok = 1;
        zyr::numerics::ExpressionProgram program(tree_);
        const double v = program.Evaluate(values, ok, &disc, quietLevel_, 1, mode);
        if (!*ok && quietLevel_ < 2) {
            FPrintMessage(stderr, "Expression variables values :\n");
            for (size_t i = 0; i < names_.size(); ++i)
                FPrintMessage(stderr, "%s = %lf\n", shown_[i].c_str(), values[i]);
        }
        if (disc && system) FlagDiscon(&disc);
        return v;
    }

private:
    std::vector<std::string> names_;
    std::vector<std::string> shown_;
    BinaryTree* tree_ = nullptr;
    int quietLevel_ = 0;
};

// Evaluates one piece of a conversion text (an expression of the variable M_PI).
bool EvaluatePiece(const std::string& piece, double* value)
{
    UnitFormula formula(piece, {"M_PI"});
    if (!formula.Compiled()) {
        FPrintMessage(stderr, "\nUnable to evaluate expression '%s'", piece.c_str());
        return false;
    }
    const double pi = kPi;
    int ok = 1;
    *value = formula.Value(&pi, &ok);
    return true;
}

// The conversion text of a unit line: *a, /a, +b, -b, *a+b, *a-b, /a+b or /a-b.
bool ParseConversionText(const std::string& original, double* factor, double* offset)
{
    *factor = 1.0;
    *offset = 0.0;
    std::string text;
    for (char c : original)
        if (c != ' ' && c != '\t') text += c;
    if (text.find('(', 1) != std::string::npos) {
        FPrintMessage(stderr, "Sorry, parenthesis are not supported in unit conversion expression.");
        return false;
    }
    const size_t npos = std::string::npos;
    size_t star = text.find('*'), slash = text.find('/'), plus = text.find('+'), minus = text.find('-');
    // A sign right after the first "e-" ("e+") is an exponent's: take the next one instead.
    size_t eMinus = text.find("e-");
    if (minus != npos && eMinus != npos && minus == eMinus + 1) minus = text.find('-', minus + 1);
    size_t ePlus = text.find("e+");
    if (plus != npos && ePlus != npos && plus == ePlus + 1) plus = text.find('+', plus + 1);
    auto invalid = [&]() {
        FPrintMessage(stderr, "'%s' is not a valid unit convertion factor. Check your units file.", original.c_str());
        return false;
    };
    if (star == npos && slash == npos && plus == npos && minus == npos) return invalid();
    size_t m = std::min(star, slash);
    size_t s = std::min(plus, minus);
    if (s == npos) {
        if (m != 0) return invalid();
        return EvaluatePiece(text[0] == '/' ? "1" + text : text.substr(1), factor);
    }
    if (m == npos) {
        if (s != 0) return invalid();
        return EvaluatePiece(text[0] == '+' ? text.substr(1) : text, offset);
    }
    if (s < m) return invalid();
    const char sign = text[s];
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t cut = text.find(sign, start);
        pieces.push_back(text.substr(start, cut == npos ? npos : cut - start));
        if (cut == npos) break;
        start = cut + 1;
    }
    std::string factorText = text[m] == '/' ? "1" + pieces[0] : pieces[0].substr(1);
    if (!EvaluatePiece(factorText, factor)) return false;
    std::string offsetText = sign == '-' ? "-" + pieces[1] : pieces[1];
    return EvaluatePiece(offsetText, offset);
}

// The fields of a line, cut at runs of blanks: a doubled or trailing blank gives no empty
// field, which would change the line's form and drop its conversion (factor 1) without a word.
// Deliberately a tab is a blank here rather than an ordinary character: "mV -> V<tab>*1e-3"
// would otherwise be a three-field line, a unit of factor 1 that nothing reports.
std::vector<std::string> SplitFields(const std::string& line)
{
    static const char* const kBlanks = " \t";
    std::vector<std::string> fields;
    size_t start = line.find_first_not_of(kBlanks);
    while (start != std::string::npos) {
        size_t cut = line.find_first_of(kBlanks, start);
        fields.push_back(line.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        start = line.find_first_not_of(kBlanks, cut);
    }
    if (fields.empty()) fields.emplace_back();
    return fields;
}

Unit* GetUnitPtr(const std::string& name)
{
    auto* u = static_cast<Unit*>(calloc(1, sizeof(Unit)));
    if (!u) FatalAllocError("GetUnitPtr");
    u->name = Copy(name);
    u->conversionText = Copy("");
    u->aliasName = Copy("");
    u->referenceUnitName = Copy("");
    u->factor = 1.0;
    u->linkFactor = 1.0;
    return u;
}

void AddUnitToDomain(UnitDomain* d, Unit* u)
{
    if (FindInDomain(d, u->name)) {
        FreeUnit(u);
        return;
    }
    u->domain = d;
    Unit** tail = &d->units;
    while (*tail) tail = &(*tail)->next;
    *tail = u;
    if (u->base) d->baseUnit = u;
    if (u->bracketed) d->markedUnit = u;
}

// One base or unit line of a domain. Lines that cannot be used print their warning (or
// nothing, where the format says so) and are skipped.
void ReadUnitLine(UnitDomain* d, const std::string& line, bool baseLine)
{
    std::vector<std::string> f = SplitFields(line);
    // A conversion written with blanks inside ("mV -> V * 1e-3") is read whole: the fields
    // from the fourth up to a "=>" (or the end) are its pieces. Cut at every blank, such a line
    // would become a unit of factor 1 without a word.
    if (f.size() >= 5 && f[1] == "->") {
        size_t arrow = 4;
        while (arrow < f.size() && f[arrow] != "=>") ++arrow;
        if (arrow > 4) {
            std::vector<std::string> whole(f.begin(), f.begin() + 4);
            for (size_t i = 4; i < arrow; ++i) whole[3] += " " + f[i];
            whole.insert(whole.end(), f.begin() + static_cast<std::ptrdiff_t>(arrow), f.end());
            f = std::move(whole);
        }
        if (f.size() != 4 && f.size() != 6) {
            FPrintMessage(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: '%s'", line.c_str());
            return;
        }
    }
    if (f.size() > 6) {
        FPrintMessage(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: '%s'", line.c_str());
        return;
    }
    std::string name = f[0];
    bool bracketed = false;
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>') {
        name = name.substr(1, name.size() - 2);
        bracketed = true;
        if (name.empty()) {
            FPrintMessage(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: '%s'", line.c_str());
            return;
        }
    }
    const size_t n = f.size();
    Unit* u = nullptr;
    if (baseLine) {
        if (n == 2 || n == 5) return;
        if (n == 6 && f[4] != "=>") return;
        double linkFactor = 1.0, linkOffset = 0.0;
        if ((n == 4 || n == 6) && !ParseConversionText(f[3], &linkFactor, &linkOffset)) return;
        u = GetUnitPtr(name);
        u->base = 1;
        // A one-field base line names its unit only: its alias is the unit's own name, which
        // counts as no alias.
        if (n == 1) ResetNewString(&u->aliasName, name.c_str());
        if (n == 3) ResetNewString(&u->aliasName, f[2].c_str());
        if (n == 4 || n == 6) {
            ResetNewString(&u->referenceUnitName, f[2].c_str());
            ResetNewString(&u->conversionText, f[3].c_str());
            u->linkFactor = linkFactor;
            u->linkOffset = linkOffset;
        }
        if (n == 6) ResetNewString(&u->aliasName, f[5].c_str());
    } else if (n == 4 || n == 6) {
        if (f[1] != "->") {
            FPrintMessage(stderr, "Warning in ExtractUnitsFieldsError.\nError in units file line is: %s", line.c_str());
            return;
        }
        double factor = 1.0, offset = 0.0;
        if (!ParseConversionText(f[3], &factor, &offset)) return;
        if (n == 6 && f[4] != "=>") {
            FPrintMessage(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: %s", line.c_str());
            return;
        }
        u = GetUnitPtr(name);
        u->factor = factor;
        u->offset = offset;
        ResetNewString(&u->conversionText, f[3].c_str());
        ResetNewString(&u->aliasName, n == 6 ? f[5].c_str() : name.c_str());
    } else {
        u = GetUnitPtr(name);
    }
    u->bracketed = bracketed ? 1 : 0;
    AddUnitToDomain(d, u);
}

UnitDomain* NewDomain(const std::string& text)
{
    auto* d = static_cast<UnitDomain*>(calloc(1, sizeof(UnitDomain)));
    if (!d) FatalAllocError("GetUnitPtr");
    std::string name = text;
    size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        int exponents[UNIT_DIMENSIONS] = {0};
        if (ReadExponents(text.c_str() + bracket, exponents)) {
            memcpy(d->exponents, exponents, sizeof exponents);
            name = text.substr(0, bracket);
        } else {
            FPrintMessage(stderr, "Unit base not decoded for domain '%s'.\n", text.c_str());
        }
    }
    d->name = Copy(name);
    return d;
}

void ReadUnitsFile(UnitsDatabase* db)
{
    const int drop = 0;
    int count = 0;
    std::string path = std::string("./") + db->fileName;
    char** lines = rtableml(path.c_str(), &count, &drop, 0);
    if (!lines) {
        path = std::string(db->directory) + "/" + db->fileName;
        lines = rtableml(path.c_str(), &count, &drop, 1);
    }
    if (!lines) return;
    // The lines, and a repeated domain (never linked into the database, its units are lost), are
    // released also when a line stops the run.
    struct Pending {
        char** lines;
        int count;
        UnitDomain* repeated = nullptr;
        ~Pending()
        {
            if (repeated) FreeDomain(repeated);
            FreeStringList(lines, count);
        }
    } pending{lines, count};
    UnitDomain* current = nullptr;
    bool expectBase = false;
    UnitDomain** tail = &db->domains;
    for (int i = 0; i < count; ++i) {
        std::string line = lines[i];
        if (!line.empty() && line[0] == '#') {
            if (pending.repeated) FreeDomain(pending.repeated);
            pending.repeated = nullptr;
            current = NewDomain(line.substr(1));
            bool repeated = false;
            for (UnitDomain* d = db->domains; d; d = d->next)
                if (strcmp(d->name, current->name) == 0) repeated = true;
            if (repeated) {
                pending.repeated = current;
            } else {
                *tail = current;
                tail = &current->next;
            }
            expectBase = true;
            continue;
        }
        if (!current) {
            FPrintMessage(stderr, "Can't read file '%s'", path.c_str());
            break;
        }
        ReadUnitLine(current, line, expectBase);
        expectBase = false;
    }
}

void ResolveUnitAliases(UnitsDatabase* db)
{
    for (UnitDomain* d = db->domains; d; d = d->next) {
        for (Unit* u = d->units; u; u = u->next) {
            u->aliasUnit = nullptr;
            if (!*u->aliasName || strcmp(u->aliasName, u->name) == 0) continue;
            if (Unit* a = FindInDomain(d, u->aliasName)) {
                u->aliasUnit = a;
                continue;
            }
            Unit* link = u->base ? u : d->baseUnit;
            if (!link || !*link->referenceUnitName) continue;
            Unit* reference = FindUnit(db, link->referenceUnitName);
            if (!reference || reference->domain == d) continue;
            u->aliasUnit = FindInDomain(reference->domain, u->aliasName);
        }
    }
}

void BuildIndex(UnitsDatabase* db)
{
    g_index.clear();
    for (UnitDomain* d = db->domains; d; d = d->next)
        for (Unit* u = d->units; u; u = u->next) g_index.emplace(u->name, u);
}

// The exponents of the domain holding kelvin, for "degC" and "degK" tokens that the file
// does not define.
const int* KelvinExponents()
{
    static const int none[UNIT_DIMENSIONS] = {0};
    Unit* k = FindUnit(GetUnitsDatabase(), "K");
    return k ? k->domain->exponents : none;
}

struct Decoded {
    bool ok = false;
    double factor = 1.0;
    Unit* unit = nullptr;
    bool special = false;  // "degC"/"degK" decoded without a unit record
    bool product = false;  // decoded as a product of two pieces ("Nm")
    int exponents[UNIT_DIMENSIONS] = {0};
};

// Decodes a token into a factor and a unit: the token itself, a prefix and a unit, or a
// product of two decodable pieces. Every piece (start, length) is decoded once and
// remembered, so a long unknown token fails after polynomially many steps instead of trying
// every way to cut it again and again.
class TokenDecoder {
public:
    explicit TokenDecoder(const std::string& token) : token_(token) {}

    Decoded Decode(size_t start, size_t length)
    {
        auto key = std::make_pair(start, length);
        auto found = memo_.find(key);
        if (found != memo_.end()) return found->second;
        Decoded d = Compute(start, length);
        memo_.emplace(key, d);
        return d;
    }

private:
    const std::string& token_;
    std::map<std::pair<size_t, size_t>, Decoded> memo_;

    Decoded Compute(size_t start, size_t length)
    {
        ++g_decodeWork;
        const std::string piece = token_.substr(start, length);
        Decoded d;
        if (Unit* u = FindUnit(GetUnitsDatabase(), piece.c_str())) {
            d.ok = true;
            d.factor = u->factor;
            d.unit = u;
            memcpy(d.exponents, u->domain->exponents, sizeof d.exponents);
            return d;
        }
        if (length == 1) return d;
        if (length > 2 && piece.compare(0, 2, "da") == 0) {
            Decoded rest = Decode(start + 2, length - 2);
            if (rest.ok) {
                rest.factor *= 10.0;
                return rest;
            }
        }
        if (piece.compare(0, 2, "hr") != 0) {
            double prefix = 0.0;
            switch (piece[0]) {
            case 'T': prefix = 1e12; break;
            case 'G': prefix = 1e9; break;
            case 'M': prefix = 1e6; break;
            case 'k': prefix = 1e3; break;
            case 'h': prefix = 100.0; break;
            case 'p': prefix = 1e-12; break;
            case 'n': prefix = 1e-9; break;
            case 'd': prefix = 0.1; break;
            case 'c': prefix = 0.01; break;
            case 'm': prefix = 0.001; break;
            case 'u': prefix = 1e-6; break;
            default: break;
            }
            if (prefix != 0.0) {
                Decoded rest = Decode(start + 1, length - 1);
                if (rest.ok) {
                    rest.factor *= prefix;
                    return rest;
                }
            }
            if (piece[0] == 'd') {
                if (piece == "degC" || piece == "degK") {
                    d.ok = true;
                    d.special = true;
                    memcpy(d.exponents, KelvinExponents(), sizeof d.exponents);
                }
                return d;
            }
        }
        for (size_t k = length - 1; k >= 1; --k) {
            Decoded first = Decode(start, k);
            if (!first.ok) continue;
            Decoded second = Decode(start + k, length - k);
            if (!second.ok) continue;
            // The product has the dimensions of both pieces: with the second piece's alone, Nm
            // was a length (Nm -> mm gave 1000 and Nm -> J was refused).
            second.factor *= first.factor;
            for (int i = 0; i < UNIT_DIMENSIONS; ++i) second.exponents[i] += first.exponents[i];
            second.product = true;
            return second;
        }
        return d;
    }
};

// Whether a compound unit's factor leaves the doubles: the tree (products, quotients and powers
// of tokens and numbers, as the exponent walk admits) formed as the evaluation forms it, without
// its substitutes, with a step whose finite, non-zero operands give an infinite, NaN, zero or
// subnormal result. A number 0 in the text is no underflow (0*m is a factor 0).
bool FactorLeavesTheDoubles(const BinaryTree* root, const double* values)
{
    std::vector<std::pair<const BinaryTree*, bool>> todo{{root, false}};
    std::vector<double> out;
    while (!todo.empty()) {
        auto [node, expanded] = todo.back();
        todo.pop_back();
        if (!node) return true;
        if (node->kind == NODE_CONSTANT || node->kind == NODE_VARIABLE) {
            out.push_back(node->kind == NODE_CONSTANT ? node->value : values[node->index]);
            continue;
        }
        if (node->kind != NODE_TIMES && node->kind != NODE_DIVIDE && node->kind != NODE_POWER) return true;
        if (!expanded) {
            todo.push_back({node, true});
            todo.push_back({node->right, false});
            todo.push_back({node->left, false});
            continue;
        }
        if (out.size() < 2) return true;
        const double r = out.back();
        out.pop_back();
        const double l = out.back();
        double v = 0.0;
        if (node->kind == NODE_TIMES)
            v = l * r;
        else if (node->kind == NODE_DIVIDE)
            v = l / r;
        else
            v = (r == 0 && l != 0) ? 1.0 : std::pow(l, r);
        if (!std::isfinite(v)) return true;
        const bool lost = std::fabs(v) < DBL_MIN;  // zero or subnormal
        if (lost && l != 0 && (r != 0 || node->kind == NODE_POWER)) return true;
        out.back() = v;
    }
    return out.size() != 1;
}

bool IsNumberToken(const std::string& t)
{
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

}  // namespace

extern "C" {

void LoadUnitsDatabase(const char* directory)
{
    FreeUnitsDatabase(0, 0);  // a database loaded before is replaced, not leaked
    InstallAtEnd(FreeUnitsDatabase, 0);
    auto* db = static_cast<UnitsDatabase*>(calloc(1, sizeof(UnitsDatabase)));
    if (!db) FatalAllocError("GetUnitPtr");
    db->directory = Copy(directory ? directory : kDefaultDirectory);
    db->fileName = Copy(kUnitsFileName);
    g_database = db;
    g_index.clear();
    ReadUnitsFile(db);
    BuildIndex(db);
    ResolveUnitAliases(db);
}

void InitUnitsDatabase(const char* directory)
{
    if (!g_database) LoadUnitsDatabase(directory);
}

void FreeUnitsDatabase(int, int)
{
    if (!g_database) return;
    for (UnitDomain* d = g_database->domains; d;) {
        UnitDomain* next = d->next;
        FreeDomain(d);
        d = next;
    }
    free(g_database->directory);
    free(g_database->fileName);
    free(g_database);
    g_database = nullptr;
    g_index.clear();
}

UnitsDatabase* GetUnitsDatabase(void)
{
    if (!g_database) LoadUnitsDatabase(kDefaultDirectory);
    return g_database;
}

Unit* FindUnit(const UnitsDatabase* database, const char* name)
{
    if (!database || !name) return nullptr;
    if (database == g_database) {
        auto it = g_index.find(name);
        return it == g_index.end() ? nullptr : it->second;
    }
    for (UnitDomain* d = database->domains; d; d = d->next)
        if (Unit* u = FindInDomain(d, name)) return u;
    return nullptr;
}

int SameUnitDomain(const char* a, const char* b)
{
    if (!a || !b) return 0;
    if (strcmp(a, b) == 0) return 1;
    for (UnitDomain* d = GetUnitsDatabase()->domains; d; d = d->next)
        if (FindInDomain(d, a) && FindInDomain(d, b)) return 1;
    return 0;
}

int DecodeUnitToken(const char* token, double* factor, Unit** unit)
{
    g_decodeWork = 0;
    if (!token || !*token) return 0;
    GetUnitsDatabase();
    std::string t(token);
    TokenDecoder decoder(t);
    Decoded d = decoder.Decode(0, t.size());
    if (!d.ok) return 0;
    *factor = d.factor;
    *unit = d.unit;
    return 1;
}

int GetConvFact(const char* text, double* factor, double* offset, int exponents[UNIT_DIMENSIONS])
{
    *factor = 1.0;
    *offset = 0.0;
    g_decodeWork = 0;
    if (!text) return 0;
    UnitsDatabase* db = GetUnitsDatabase();
    if (Unit* u = FindUnit(db, text)) {
        *factor = u->factor;
        *offset = u->offset;
        if (exponents) memcpy(exponents, u->domain->exponents, sizeof(int) * UNIT_DIMENSIONS);
        return 1;
    }
    const std::string s(text);
    std::vector<std::string> tokens;
    // The tokens are the variables of the text. The expression language matches names without
    // regard to case, so "Mm/mm" would read mm as Mm (a wrong factor): a token that equals an
    // earlier one but for case becomes the variable token_k (k its place in the list), which no
    // token of letters can equal.
    std::vector<std::string> variables;
    std::string formulaText;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '(' || c == ')' || c == '*' || c == '/') {
            formulaText += c;
            ++i;
            continue;
        }
        size_t end = s.find_first_of("()*/", i);
        if (end == std::string::npos) end = s.size();
        std::string token = s.substr(i, end - i);
        i = end;
        if (token == "+" || token == "-" || IsNumberToken(token)) {
            // A signed exponent belongs to its power alone: by the language's unary-minus rule
            // W*m**-2/K read as W*m**(-2/K), the kelvin inside the exponent.
            const bool signedExponent = token.size() > 1 && (token[0] == '-' || token[0] == '+') &&
                                        formulaText.size() >= 2 && formulaText.compare(formulaText.size() - 2, 2, "**") == 0;
            formulaText += signedExponent ? "(" + token + ")" : token;
            continue;
        }
        size_t k = 0;
        while (k < tokens.size() && tokens[k] != token) ++k;
        if (k == tokens.size()) {
            bool clash = false;
            for (const std::string& t : tokens) clash = clash || strcasecmp(t.c_str(), token.c_str()) == 0;
            tokens.push_back(token);
            variables.push_back(clash ? token + "_" + std::to_string(k) : token);
        }
        formulaText += variables[k];
    }
    if (tokens.empty()) {
        FPrintMessage(stderr, "\nUnable to extract any token from '%s'", text);
        return 0;
    }
    for (const std::string& t : tokens) {
        for (char c : t) {
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                FPrintMessage(stderr, "\nToken '%s' is invalid in expression: '%s'", t.c_str(), text);
                return 0;
            }
        }
    }
    // Storage for the tokens' factors and exponents, taken before any is decoded.
    std::vector<Decoded> decoded;
    std::vector<double> values;
    std::vector<int> powers;
    try {
        decoded.reserve(tokens.size());
        values.reserve(tokens.size());
        powers.reserve(tokens.size());
    } catch (const std::bad_alloc&) {
        FPrintMessage(stderr, "\nMemory error in GetConvFact.\n");
        return 0;
    }
    long work = 0;
    for (const std::string& t : tokens) {
        TokenDecoder decoder(t);
        Decoded d = decoder.Decode(0, t.size());
        work += g_decodeWork;
        g_decodeWork = 0;
        if (!d.ok) {
            g_decodeWork = work;
            FPrintMessage(stderr, "\nUnable to find conversion factor for token '%s'", t.c_str());
            return 0;
        }
        decoded.push_back(d);
    }
    g_decodeWork = work;
    UnitFormula formula(formulaText, variables, tokens);
    if (!formula.Compiled()) {
        FPrintMessage(stderr, "\nUnable to parse expression '%s'", text);
        return 0;
    }
    for (const Decoded& d : decoded) values.push_back(d.factor);
    int evaluated = 1;
    double value = formula.Value(values.data(), &evaluated);
    if (!evaluated) FPrintMessage(stderr, "\nUnable to evaluate expression '%s'", text);
    // The exponent of each base dimension from the tokens' exponents. A text that has no
    // exponent (a sum) is refused after the message of the exponent evaluation.
    int result[UNIT_DIMENSIONS];
    for (int k = 0; k < UNIT_DIMENSIONS; ++k) {
        powers.clear();
        for (const Decoded& d : decoded) powers.push_back(d.exponents[k]);
        double p = 0.0;
        if (!UnitFactorExponent(formula.Tree(), powers.data(), &p)) return 0;
        if (!(std::fabs(p) <= 1e6)) {
            FPrintMessage(stderr, "\nUnable to parse expression '%s'", text);
            return 0;
        }
        // A power that leaves a dimension with a fraction (km**(1/2)) is no unit: cut to an
        // integer, its dimensions disagreed with its factor.
        if (p != std::nearbyint(p)) {
            FPrintMessage(stderr, "\nUnit '%s' has a dimension to the power %g, which is no whole number. Conversion impossible.\n",
                          text, p);
            return 0;
        }
        result[k] = static_cast<int>(p);
    }
    // The factor must be a double: one that overflows or underflows (km**400) took the
    // evaluation's substitute and converted by it.
    if (FactorLeavesTheDoubles(formula.Tree(), values.data())) {
        FPrintMessage(stderr, "\nThe factor of unit '%s' is beyond the range of doubles. Conversion impossible.\n", text);
        return 0;
    }
    // A lone unit with an offset (a temperature scale written "degC*1", "(degF)" or with a
    // prefix) would convert as if it had none: say so instead. Combined with other units the
    // offset unit stands for a difference ("W/m/degC") and its factor alone is right. A
    // "degC" or "degK" that the units file lacks decodes to the factor 1 without an offset.
    if (decoded.size() == 1 && !decoded[0].product) {
        const Decoded& d = decoded[0];
        const double unitOffset = d.unit ? d.unit->offset : 0.0;
        const int* ex = d.unit ? d.unit->domain->exponents : (d.special ? KelvinExponents() : nullptr);
        bool same = ex != nullptr;
        for (int k = 0; same && k < UNIT_DIMENSIONS; ++k) same = result[k] == ex[k];
        bool dimensioned = false;
        for (int k = 0; ex && k < UNIT_DIMENSIONS; ++k) dimensioned = dimensioned || ex[k] != 0;
        if (unitOffset != 0.0 && same && dimensioned) {
            FPrintMessage(stderr,
                          "\nUnit '%s' has an offset that the expression '%s' cannot carry. Conversion impossible.\n",
                          tokens[0].c_str(), text);
            return 0;
        }
    }
    *factor = value;
    if (exponents) memcpy(exponents, result, sizeof result);
    return 1;
}

int GetConvFactShort(const char* text, double* factor, double* offset)
{
    return GetConvFact(text, factor, offset, nullptr);
}

int GetUnitConversion(const char* from, const char* to, double* a, double* b)
{
    if (!from || !to) return 0;
    UnitsDatabase* db = GetUnitsDatabase();
    Unit* uf = FindUnit(db, from);
    Unit* ut = FindUnit(db, to);
    if (uf && ut && !SameUnitDomain(from, to)) {
        Unit* link = uf->base ? uf : uf->domain->baseUnit;
        if (link && *link->referenceUnitName && SameUnitDomain(link->referenceUnitName, to)) {
            *a = uf->factor * link->linkFactor / ut->factor;
            *b = (link->linkOffset + link->linkFactor * uf->offset - ut->offset) / ut->factor;
            return 1;
        }
        FPrintMessage(stderr, "Unit domains '%s' and '%s' are not compatible.\n", uf->domain->name, ut->domain->name);
        return 0;
    }
    double ff = 1.0, of = 0.0, ft = 1.0, ot = 0.0;
    int ef[UNIT_DIMENSIONS] = {0}, et[UNIT_DIMENSIONS] = {0};
    if (!GetConvFact(from, &ff, &of, ef) || !GetConvFact(to, &ft, &ot, et)) {
        FPrintMessage(stderr, "\nUnable to convert from unit '%s' to unit '%s'\n", from, to);
        return 0;
    }
    if (memcmp(ef, et, sizeof ef) != 0) {
        FPrintMessage(stderr, "\nUnits '%s' and '%s' seem to be incompatible. Conversion impossible.\n", from, to);
        return 0;
    }
    if (ft == 0.0) {
        FPrintMessage(stderr, "\nNull scale factor to convert unit '%s' to SI units.\n", to);
        return 0;
    }
    // The ratio of two factors that are doubles need not be one (km**100 to mm**100 is 1e600):
    // an infinite or lost ratio would convert every value to inf or 0. A factor 0 in the text
    // ("0*m") is no loss.
    const double ratio = ff / ft;
    if (!std::isfinite(ratio) || (std::fabs(ratio) < DBL_MIN && ff != 0)) {
        FPrintMessage(
            stderr, "\nThe factor from unit '%s' to unit '%s' is beyond the range of doubles. Conversion impossible.\n",
            from, to);
        return 0;
    }
    *a = ratio;
    *b = (of - ot) / ft;
    return 1;
}

const char* GetUnitConversionText(const Unit* unit)
{
    if (!unit || !unit->conversionText || !*unit->conversionText) return "*1";
    return unit->conversionText;
}

}  // extern "C"

namespace zyr::numerics {

long LastUnitDecodeWork() { return g_decodeWork; }

}  // namespace zyr::numerics
