// The registered-expression table of a system and the calling interface of expressions.

#include "numerics/expressions/expression_handles.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/expressions/expression_impl.h"
#include "numerics/expressions/expression_program.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/registry.h"

namespace {

using zyr::numerics::ExpressionProgram;

// The compiled forms of an entry's tree and of its cached derivatives, made when each tree is
// first evaluated through the entry.
struct ExpressionPrograms {
    std::optional<ExpressionProgram> value;  // held in place: one pointer less on every evaluation
    std::vector<std::unique_ptr<ExpressionProgram>> first;
    std::vector<std::unique_ptr<ExpressionProgram>> second;
    // The cached derivatives whose simplification failed (a folded log(-2) of d/dx (-2)^x): they
    // fail at every call, not only at the one that built them.
    std::vector<bool> firstFailed;
    std::vector<bool> secondFailed;
};

// Records a derivative's simplification when it is built and gives, at every call, whether it
// succeeded.
bool SimplifiedOk(std::vector<bool>& failed, size_t size, size_t position, bool built, int simplified)
{
    if (failed.empty()) failed.resize(size);
    if (built) failed[position] = !simplified;
    return !failed[position];
}

ExpressionPrograms& Programs(ExpressionEntry* e)
{
    if (!e->programs) e->programs = new ExpressionPrograms;
    return *static_cast<ExpressionPrograms*>(e->programs);
}

ExpressionProgram& Compiled(std::unique_ptr<ExpressionProgram>& slot, BinaryTree* tree)
{
    if (!slot) slot = std::make_unique<ExpressionProgram>(tree);
    return *slot;
}

// Compiles the entry's tree (at registration): the evaluation path follows one pointer.
void CompileValue(ExpressionEntry* e)
{
    auto& value = Programs(e).value;
    value.reset();
    e->valueProgram = &value.emplace(e->tree);
    e->lone = value->LoneVariable() + 1;
}

ExpressionProgram& FirstProgram(ExpressionEntry* e, int k)
{
    auto& first = Programs(e).first;
    if (first.empty()) first.resize(static_cast<size_t>(e->n));
    return Compiled(first[static_cast<size_t>(k)], e->firstDerivatives[k]);
}

ExpressionProgram& SecondProgram(ExpressionEntry* e, int position)
{
    auto& second = Programs(e).second;
    if (second.empty()) second.resize(static_cast<size_t>(e->n) * (static_cast<size_t>(e->n) + 1) / 2);
    return Compiled(second[static_cast<size_t>(position)], e->secondDerivatives[position]);
}

int g_slot = -1;

int Slot()
{
    if (g_slot < 0) g_slot = ZyrGetPropertyIndex("BINARYTREE");
    return g_slot;
}

void FreeExpressionEntry(ExpressionEntry* e)
{
    e->lone = 0;
    e->valueProgram = nullptr;
    delete static_cast<ExpressionPrograms*>(e->programs);
    e->programs = nullptr;
    if (e->firstDerivatives) {
        for (int i = 0; i < e->n; ++i) FreeBinaryTree(e->firstDerivatives[i]);
        free(e->firstDerivatives);
        e->firstDerivatives = nullptr;
    }
    if (e->secondDerivatives) {
        for (int i = 0; i < e->n * (e->n + 1) / 2; ++i) FreeBinaryTree(e->secondDerivatives[i]);
        free(e->secondDerivatives);
        e->secondDerivatives = nullptr;
    }
    if (e->names) {
        for (int i = 0; i < e->n; ++i) free(e->names[i]);
        free(e->names);
        e->names = nullptr;
    }
    FreeBinaryTree(e->tree);
    e->tree = nullptr;
    e->n = 0;
}

// The entry behind an index: null when the index is outside the table or names a freed entry.
ExpressionEntry* Entry(BinaryTreeList* table, int index)
{
    if (index < 0 || index >= table->count) return nullptr;
    ExpressionEntry* e = &table->entries[index];
    return e->tree ? e : nullptr;
}

// The table whose entries were used last, with its system, entry array and count, kept so
// that an evaluation reaches its entry with one load from here instead of a chain of loads
// from the system. It is checked against the current system's registry slot at every use
// (loads that the processor does beside the evaluation) and is rewritten wherever the entry
// array changes.
struct LastTable {
    const ZYRSystem* system;
    BinaryTreeList* table;
    ExpressionEntry* entries;
    int count;
};
LastTable g_last = {nullptr, nullptr, nullptr, 0};

void ForgetLastTable() { g_last = {nullptr, nullptr, nullptr, 0}; }

void RememberTable(const ZYRSystem* system, BinaryTreeList* table)
{
    g_last = {system, table, table->entries, table->count};
}

// The expression table of a system when it has one (the table is made by the first
// registration), and the entry behind an index of it: null for a bad or freed index.
[[gnu::always_inline]] inline BinaryTreeList* ExistingTable(const ZYRSystem* system)
{
    const int slot = g_slot;
    if (!system || !system->registrySlots || slot < 0) [[unlikely]]
        return nullptr;
    return static_cast<BinaryTreeList*>((*system->registrySlots)[slot]);
}

[[gnu::noinline]] ExpressionEntry* SlowEntry(const ZYRSystem* system, BinaryTreeList** tableOut, int index)
{
    BinaryTreeList* table = ExistingTable(system);
    *tableOut = table;
    if (!table) return nullptr;
    RememberTable(system, table);
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(table->count)) return nullptr;
    ExpressionEntry* e = &table->entries[index];
    return e->valueProgram ? e : nullptr;
}

[[gnu::always_inline]] inline ExpressionEntry* CurrentEntry(const ZYRSystem* system, BinaryTreeList** table, int index)
{
    const LastTable last = g_last;
    if (system == last.system && static_cast<unsigned>(index) < static_cast<unsigned>(last.count) &&
        (*system->registrySlots)[g_slot] == last.table) [[likely]] {
        ExpressionEntry* e = &last.entries[index];
        *table = last.table;
        if (e->valueProgram) [[likely]]
            return e;
    }
    return SlowEntry(system, table, index);
}

ExpressionProgram& ValueProgram(ExpressionEntry* e) { return *static_cast<ExpressionProgram*>(e->valueProgram); }

void BadIndex(const char* routine, int index)
{
    FPrintMessage(stderr, "Call to %s with invalid index %d\n", routine, index);
    FPrintMessage(stderr, "No binary tree created with this index\n");
}

void PrintExpressionValues(const ExpressionEntry* e, const double* values)
{
    FPrintMessage(stderr, "Expression variables values :\n");
    for (int i = 0; i < e->n; ++i) FPrintMessage(stderr, "%s = %lf\n", e->names[i], values[i]);
}

// The discontinuity mode of a system, read once per evaluation (-1: asked when needed).
int ModeOf(const ZYRSystem* system) { return (system && system->discon) ? system->discon->mode : -1; }

// The expression table of a system, made zeroed on first use.
BinaryTreeList* TableOf(ZYRSystem* system)
{
    if (!system || !system->registrySlots) return nullptr;
    void*& slot = (*system->registrySlots)[Slot()];
    if (!slot) [[unlikely]] {
        slot = calloc(1, sizeof(BinaryTreeList));
        if (!slot) FatalAllocError("GetBinaryTreeList");
    }
    return static_cast<BinaryTreeList*>(slot);
}

void ReportDiscontinuity(int disc)
{
    if (disc) FlagDiscon(&disc);
}

// The rare end of expeval: the variables' values after a failed evaluation, the discontinuity
// to the kernel. Returns ok.
[[gnu::noinline]] int ReportEvaluation(const BinaryTreeList* table, const ExpressionEntry* e, const double* values,
                                       int ok, int disc)
{
    if (!ok && table->quietLevel < 2) PrintExpressionValues(e, values);
    ReportDiscontinuity(disc);
    return ok;
}

// Trees that cannot be differentiated (a "!" after an operand, a max or min chain that kept
// no left operand) stop the run before any derivative node is made, so that nothing leaks.
bool Differentiable(const BinaryTree* root)
{
    std::vector<const BinaryTree*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        const BinaryTree* node = stack.back();
        stack.pop_back();
        if (node->kind == NODE_NOT || node->kind == NODE_UNRECOGNISED || node->kind == NODE_OPEN ||
            node->kind == NODE_CLOSE || node->kind == NODE_COMMA)
            return false;
        if (node->kind == NODE_FUNCTION) {
            const int code = node->index;
            if ((code == FN_MAX || code == FN_MIN || code == FN_SMAX || code == FN_SMIN) && !node->left) return false;
        }
        if (node->right) stack.push_back(node->right);
        if (node->left) stack.push_back(node->left);
    }
    return true;
}

// The sum of the depths of all nodes bounds the size of a derivative tree (each node is copied
// at most once per level above it, times a small factor).
double TreeWeight(const BinaryTree* root)
{
    double weight = 0;
    std::vector<std::pair<const BinaryTree*, double>> stack;
    if (root) stack.push_back({root, 1});
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        weight += depth;
        if (node->left) stack.push_back({node->left, depth + 1});
        if (node->right) stack.push_back({node->right, depth + 1});
    }
    return weight;
}

constexpr double kMaxDerivativeWeight = 200000;

BinaryTree* Derivative(const BinaryTree* tree, int k, int quietLevel)
{
    if (!Differentiable(tree)) {
        FPrintMessage(stderr, "The expression cannot be differentiated.\n");
        ExitSimulation(1);
    }
    if (TreeWeight(tree) > kMaxDerivativeWeight) {
        FPrintMessage(stderr, "Derivative expression too large.\n");
        ExitSimulation(1);
    }
    return GetTreeDerivative(tree, k, nullptr, quietLevel);
}

// A derivative tree that became too high to evaluate safely is dropped with a message.
BinaryTree* Bounded(BinaryTree* tree)
{
    if (tree && TreeHeight(tree) > DERIVATIVE_MAX_HEIGHT) {
        FPrintMessage(stderr, "Derivative expression nested too deeply.\n");
        FreeBinaryTree(tree);
        ExitSimulation(1);
    }
    return tree;
}

}  // namespace

namespace zyr::numerics {

BinaryTree* CompileExpressionTree(const char* text, int n, char** names, int checkNames, int quiet, int quietLevel)
{
    if (n < 0) n = 0;
    if (checkNames && n > 0 && CheckVariableNames(n, names, quiet) != 0) return nullptr;
    // A name list that is missing is refused with the name check's text, instead of being read
    // through by the scanner.
    if (n > 0 && !names) {
        FPrintMessage(stderr, "\n\nNull token detected.\n\n");
        return nullptr;
    }
    if (!text || !*text) {
        FPrintMessage(stderr, "\n\nThere is no string.\n\n");
        return nullptr;
    }
    // The checks and the scanner work on a private copy; no memory for it stops the run as the
    // scanner's own copy does.
    std::string blankFree;
    try {
        blankFree = text;
    } catch (const std::bad_alloc&) {
        FatalAllocError("BuildTree");
    }
    if (CheckExpressionString(blankFree.data(), quiet) != 0) return nullptr;
    blankFree.resize(strlen(blankFree.c_str()));
    if (CheckBrackets(blankFree.c_str(), quiet) != 0) return nullptr;
    BinaryTree* tree = BuildTree(quiet, blankFree.c_str(), n, names);
    if (!tree) return nullptr;
    int ok = 1;
    LocalSimplifyTree(tree, &ok, quietLevel);
    if (!ok && quietLevel == 0) {
        FreeBinaryTree(tree);
        return nullptr;
    }
    return tree;
}

}  // namespace zyr::numerics

extern "C" {

BinaryTreeList* GetBinaryTreeList(void) { return TableOf(GetCurrentSystem()); }

void FreeBinaryTreeList(int, void* table)
{
    auto* list = static_cast<BinaryTreeList*>(table);
    if (!list) return;
    for (int i = 0; i < list->count; ++i) FreeExpressionEntry(&list->entries[i]);
    free(list->entries);
    list->entries = nullptr;
    list->count = 0;
    ForgetLastTable();
}

void DeleteBinaryTreeList(ZYRSystem* system)
{
    if (!system || !system->registrySlots) return;
    void*& slot = (*system->registrySlots)[Slot()];
    FreeBinaryTreeList(0, slot);
    free(slot);
    slot = nullptr;
    ForgetLastTable();
}

int CheckExpression(ZYRSystem*, const char* text, int n, char** names, int checkNames, int quiet)
{
    BinaryTreeList* table = GetBinaryTreeList();
    // Without a current system there is no table: the registration is refused (-1, a message)
    // instead of writing through a null table.
    if (!table) {
        FPrintMessage(stderr, "\n\nThere is no system to register the expression in.\n\n");
        return -1;
    }
    if (n < 0) n = 0;
    BinaryTree* tree = zyr::numerics::CompileExpressionTree(text, n, names, checkNames, quiet, table->quietLevel);
    if (!tree) return -1;

    int index = 0;
    while (index < table->count && table->entries[index].tree) ++index;
    if (index == table->count) {
        auto* grown = static_cast<ExpressionEntry*>(
            realloc(table->entries, static_cast<size_t>(table->count + 1) * sizeof(ExpressionEntry)));
        if (!grown) {
            FreeBinaryTree(tree);
            FatalAllocError("BuildTree");
        }
        table->entries = grown;
        memset(&table->entries[index], 0, sizeof(ExpressionEntry));
        if (table->count++ == 0) InstallAtEndData(FreeBinaryTreeList, table);
        ForgetLastTable();
    }
    ExpressionEntry* e = &table->entries[index];
    e->tree = tree;
    e->n = n;
    e->handleDiscontinuities = 1;
    e->firstDerivatives = nullptr;
    e->secondDerivatives = nullptr;
    e->names = nullptr;
    e->programs = nullptr;
    e->valueProgram = nullptr;
    e->lone = 0;
    if (n > 0) {
        e->names = static_cast<char**>(calloc(static_cast<size_t>(n), sizeof(char*)));
        if (!e->names) FatalAllocError("BuildTree");
        for (int i = 0; i < n; ++i) {
            // A null name (possible when the names were not checked) is kept as an empty one
            // instead of being read through.
            std::string name = names[i] ? names[i] : "";
            std::erase(name, ' ');
            e->names[i] = strdup(name.c_str());
            if (!e->names[i]) FatalAllocError("BuildTree");
        }
    }
    CompileValue(e);  // compiled now, so that no evaluation allocates
    return index;
}

int expinit(const char* text, int n, char** names) { return CheckExpression(GetCurrentSystem(), text, n, names, 1, 0); }

int expinitchk(const char* text, int n, char** names, int checkNames)
{
    return CheckExpression(GetCurrentSystem(), text, n, names, checkNames, 0);
}

int expinitquiet(ZYRSystem* system, const char* text, int n, char** names, int quiet)
{
    return CheckExpression(system, text, n, names, 1, quiet);
}

int expinitd(const char* text, int n, char** names, int* m, int* indices)
{
    int index = expinit(text, n, names);
    if (index < 0 || !m || *m <= 0) return index;
    BinaryTreeList* table = GetBinaryTreeList();
    ExpressionEntry* e = &table->entries[index];
    for (int i = 0; i < *m; ++i) {
        if (!indices || indices[i] < 1 || indices[i] > e->n) {
            FPrintMessage(stderr, "The derivation index %d is %d and is out of range [1,%d]", i + 1,
                          indices ? indices[i] : 0, e->n);
            expfree(&index);
            return -1;
        }
    }
    for (int i = 0; i < *m; ++i) {
        BinaryTree* derivative = Bounded(Derivative(e->tree, indices[i] - 1, table->quietLevel));
        FreeBinaryTree(e->tree);
        // Simplified as expevald simplifies its trees: unsimplified, the rule of a term that does
        // not depend on the variable stays 0 / (2 sqrt(x)), which fails at x = 0 (-1e30) where
        // the derivative is a number.
        int simplified = 1;
        LocalSimplifyTree(derivative, &simplified, table->quietLevel);
        e->tree = derivative;
        // A derivative whose simplification failed is refused as a text whose simplification
        // fails is (d/dx (-2)^x holds the folded log(-2)).
        if (!simplified && table->quietLevel == 0) {
            FPrintMessage(stderr, "expinitd: error during expression simplification.\n");
            expfree(&index);
            return -1;
        }
    }
    CompileValue(e);
    return index;
}

double EvaluateExpression(int index, double* values)
{
    ZYRSystem* system = zyr::runtime::CurrentSystem();
    BinaryTreeList* table = nullptr;
    ExpressionEntry* e = CurrentEntry(system, &table, index);
    if (!e) [[unlikely]] {
        BadIndex("EvaluateExpression", index);
        FPrintMessage(stderr, "Terminating Program\n");
        ExitSimulation(1);
    }
    int ok = 1;
    int disc = 0;
    double v =
        ValueProgram(e).Evaluate(values, &ok, &disc, table->quietLevel, e->handleDiscontinuities, ModeOf(system));
    ReportDiscontinuity(disc);
    return v;
}

}  // extern "C"

namespace {

// expeval once the entry is known: the program's run and its report.
[[gnu::noinline]] int EvaluateEntry(ZYRSystem* system, BinaryTreeList* table, ExpressionEntry* e, double* values,
                                    double* result)
{
    int ok = 1;
    int disc = 0;
    double v =
        ValueProgram(e).Evaluate(values, &ok, &disc, table->quietLevel, e->handleDiscontinuities, ModeOf(system));
    if (result) *result = v;
    if (ok && !disc) [[likely]]
        return 1;
    return ReportEvaluation(table, e, values, ok, disc);
}

// expeval through the current system's registry slot, with the messages of a bad index.
[[gnu::noinline]] int EvaluateIndex(ZYRSystem* system, int index, double* values, double* result)
{
    BinaryTreeList* table = nullptr;
    ExpressionEntry* e = CurrentEntry(system, &table, index);
    if (!e) {
        BadIndex("expeval", index);
        return 0;
    }
    return EvaluateEntry(system, table, e, values, result);
}

}  // namespace

extern "C" {

int expeval(int* index, double* values, double* result)
{
    // The common path is a few loads: the current system, the table used last and the entry; a
    // lone variable is read here, anything else goes on to its program.
    ZYRSystem* system = zyr::runtime::CurrentSystem();
    const int i = index ? *index : -1;
    const LastTable& last = g_last;
    if (system == last.system && static_cast<unsigned>(i) < static_cast<unsigned>(last.count) &&
        (*system->registrySlots)[g_slot] == last.table) [[likely]] {
        ExpressionEntry* e = &last.entries[i];
        if (const int lone = e->lone; lone > 0) {
            if (result) *result = values[lone - 1];
            return 1;
        }
        if (auto* program = static_cast<ExpressionProgram*>(e->valueProgram)) [[likely]] {
            int ok = 1;
            int disc = 0;
            const double v =
                program->Evaluate(values, &ok, &disc, last.table->quietLevel, e->handleDiscontinuities, ModeOf(system));
            if (result) *result = v;
            if (ok && !disc) [[likely]]
                return 1;
            return ReportEvaluation(last.table, e, values, ok, disc);
        }
    }
    return EvaluateIndex(system, i, values, result);
}

int expevald(int* index, int* k, double* values, double* result)
{
    ZYRSystem* system = zyr::runtime::CurrentSystem();
    BinaryTreeList* table = nullptr;
    const int i = index ? *index : -1;
    ExpressionEntry* e = CurrentEntry(system, &table, i);
    if (!e) [[unlikely]] {
        BadIndex("expevald", i);
        return 0;
    }
    const int kk = k ? *k : 0;
    if (kk < 1 || kk > e->n) {
        FPrintMessage(stderr, "Call to expevald with invalid derivation index %d\n", kk);
        return 0;
    }
    if (!e->firstDerivatives) {
        e->firstDerivatives = static_cast<BinaryTree**>(calloc(static_cast<size_t>(e->n), sizeof(BinaryTree*)));
        if (!e->firstDerivatives) FatalAllocError("expevald");
    }
    int simplified = 1;
    BinaryTree*& derivative = e->firstDerivatives[kk - 1];
    const bool built = !derivative;
    if (built) {
        derivative = Bounded(Derivative(e->tree, kk - 1, table->quietLevel));
        LocalSimplifyTree(derivative, &simplified, table->quietLevel);
        if (!simplified && table->quietLevel < 2)
            FPrintMessage(stderr, "expevald: erorr during expression simplification.\n");
    }
    simplified = SimplifiedOk(Programs(e).firstFailed, static_cast<size_t>(e->n), static_cast<size_t>(kk - 1), built,
                              simplified);
    int ok = 1;
    int disc = 0;
    double v = FirstProgram(e, kk - 1).Evaluate(values, &ok, &disc, table->quietLevel, e->handleDiscontinuities,
                                                ModeOf(system));
    if (result) *result = v;
    if (ok && simplified) {
        ReportDiscontinuity(disc);
        return 1;
    }
    if (table->quietLevel < 2) PrintExpressionValues(e, values);
    ReportDiscontinuity(disc);
    // A domain error in the derivative, or in its simplification, is a failure whether the tree
    // was built now or came from the cache.
    return ok && simplified;
}

int expevald2(int* index, int* k, double* values, double* result)
{
    ZYRSystem* system = zyr::runtime::CurrentSystem();
    BinaryTreeList* table = nullptr;
    const int i = index ? *index : -1;
    ExpressionEntry* e = CurrentEntry(system, &table, i);
    if (!e) [[unlikely]] {
        BadIndex("expevald2", i);
        return 0;
    }
    const int k0 = k ? k[0] : 0;
    const int k1 = k ? k[1] : 0;
    if (k0 < 1 || k0 > e->n || k1 < 1 || k1 > e->n) {
        FPrintMessage(stderr, "Call to expevald2 with invalid derivation indexes (%d and %d)\n", k0, k1);
        return 0;
    }
    const int n = e->n;
    // One slot per pair of variables, n (n + 1) / 2 of them, counted without int overflow: past
    // the int range the slots cannot be indexed, and the request is refused before allocating.
    const long long pairs = static_cast<long long>(n) * (static_cast<long long>(n) + 1) / 2;
    if (pairs > INT_MAX) {
        FPrintMessage(stderr, "Call to expevald2: %d variables have too many second derivatives (%lld).\n", n, pairs);
        return 0;
    }
    if (!e->secondDerivatives) {
        e->secondDerivatives = static_cast<BinaryTree**>(calloc(static_cast<size_t>(pairs), sizeof(BinaryTree*)));
        if (!e->secondDerivatives) FatalAllocError("expevald2");
    }
    const int a = k0 < k1 ? k0 : k1;
    const int b = k0 < k1 ? k1 : k0;
    const int position = static_cast<int>(static_cast<long long>(n) * (a - 1) + (b - 1) -
                                          static_cast<long long>(a) * (a - 1) / 2);
    BinaryTree*& derivative = e->secondDerivatives[position];
    int simplified = 1;
    const bool built = !derivative;
    if (built) {
        BinaryTree* first = Bounded(Derivative(e->tree, a - 1, table->quietLevel));
        LocalSimplifyTree(first, &simplified, table->quietLevel);
        try {
            derivative = Bounded(Derivative(first, b - 1, table->quietLevel));
        } catch (...) {
            FreeBinaryTree(first);
            throw;
        }
        FreeBinaryTree(first);
        LocalSimplifyTree(derivative, &simplified, table->quietLevel);
    }
    simplified = SimplifiedOk(Programs(e).secondFailed, static_cast<size_t>(pairs), static_cast<size_t>(position), built,
                              simplified);
    int ok = 1;
    int disc = 0;
    double v = SecondProgram(e, position)
                   .Evaluate(values, &ok, &disc, table->quietLevel, e->handleDiscontinuities, ModeOf(system));
    if (result) *result = v;
    if ((!ok || !simplified) && table->quietLevel < 2) PrintExpressionValues(e, values);
    ReportDiscontinuity(disc);
    return ok && simplified;
}

int exphandledisc(int* index, int* flag)
{
    BinaryTreeList* table = GetBinaryTreeList();
    const int i = index ? *index : -1;
    ExpressionEntry* e = table ? Entry(table, i) : nullptr;
    if (!e) {
        BadIndex("exphandledisc", i);
        return 0;
    }
    const int f = flag ? *flag : -1;
    if (f != 0 && f != 1) {
        FPrintMessage(stderr, "Call to exphandledisc with invalid argument\n");
        FPrintMessage(stderr, "handle_disc flag must be 1 or 0 and is %d.\n", f);
        return 0;
    }
    e->handleDiscontinuities = f;
    return 1;
}

int expsetquieteval(int* level)
{
    if (!level || *level < 0 || *level > 2) {
        FPrintMessage(stderr, "Call to expsetquieteval requires flag value in range [0,2].\n");
        return 0;
    }
    BinaryTreeList* table = GetBinaryTreeList();
    if (!table) return 0;
    table->quietLevel = *level;
    return 1;
}

int expgetquieteval(void)
{
    BinaryTreeList* table = GetBinaryTreeList();
    return table ? table->quietLevel : 0;
}

int expfree(int* index)
{
    BinaryTreeList* table = GetBinaryTreeList();
    const int i = index ? *index : -1;
    if (!table || i < 0 || i >= table->count) {
        BadIndex("expfree", i);
        return 0;
    }
    // Any position of the table may be freed, a free one too: its entry holds nothing, so
    // freeing it again changes nothing and says nothing.
    FreeExpressionEntry(&table->entries[i]);
    return 1;
}

int EvaluateUnitPowers(int index, int* exponents, int* result)
{
    BinaryTreeList* table = GetBinaryTreeList();
    ExpressionEntry* e = table ? Entry(table, index) : nullptr;
    if (!e) {
        BadIndex("EvaluateUnitPowers", index);
        return 0;
    }
    // A number in the unit is a factor and counts 0, as the units reader counts it: the walk of
    // the exponent expressions took its value, so 1/s was a time to the power 0.
    double v = 0.0;
    if (!UnitFactorExponent(e->tree, exponents, &v)) return 0;
    // A power that is no whole number (m**0.5) has no int exponent: truncated, it was counted 0.
    if (v != std::nearbyint(v)) {
        FPrintMessage(stderr, "\nEvaluateUnitPowers : the exponent %g is not a whole number.", v);
        return 0;
    }
    if (result) *result = zyr::numerics::expr::ClampToInt(v);
    return 1;
}

void BeQuiet(void) { FPrintMessage(stderr, "BeQuiet is now obsolete\n"); }

}  // extern "C"
