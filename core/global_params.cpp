// Global parameters of a system: definition, reading from the global-parameter files,
// evaluation in list order, host setters and queries, and the expansion of "${name}"
// references to text global parameters.

#include "core/global_params.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/at_end.h"
#include "core/c_arrays.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/result_codes.h"

namespace {

// The arrays of a list grow together by 10 entries whenever the count reaches the capacity.
int GrownCapacity(int capacity) { return capacity + 10; }
// What one expansion may do: the work of its substitutions, each counted as the characters it
// searches and moves plus a fixed part, and the length of its text. Far more than any text of a
// model needs (a text of tens of thousands of references, each bringing a path), and little enough
// that references which multiply at every level (a = "${b}${b}", b = "${c}${c}", ...) are refused
// in a moment instead of running for ever.
constexpr double kMaxWork = 2e10;
constexpr double kWorkPerSubstitution = 1e4;
constexpr size_t kMaxExpandedLength = size_t{1} << 22;

ZYRGlobalParams* Current()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->globalParams : nullptr;
}

void Message(char* message, const char* text)
{
    if (message) snprintf(message, GP_MESSAGE_SIZE, "%s", text);
}

void ClearMessage(char* message)
{
    if (message) message[0] = '\0';
}

std::string Lowered(const char* text, size_t length)
{
    std::string lowered(text, length);
    for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The names of one list: the first position of each name folded to lower case, a chain from
// each position to the next one of the same folded name, and how many names have each length.
struct NameIndex {
    std::unordered_map<std::string, int> folded;
    std::vector<int> next;
    std::map<size_t, int> lengths;
    // The first position with a name of each length.
    std::map<size_t, int> firstOfLength;

    // Everything that allocates comes before the name is linked in: running out of memory
    // leaves the index as it was (a chain, or a length count, that points nowhere would be
    // followed by the next lookup).
    void Add(const char* name, int position)
    {
        const size_t length = strlen(name);
        next.resize(static_cast<size_t>(position) + 1, -1);
        next[static_cast<size_t>(position)] = -1;
        int& sameLength = lengths[length];
        firstOfLength.emplace(length, position);
        const auto [it, added] = folded.emplace(Lowered(name, length), position);
        if (!added) {
            int last = it->second;
            while (next[static_cast<size_t>(last)] >= 0) last = next[static_cast<size_t>(last)];
            next[static_cast<size_t>(last)] = position;
        }
        ++sameLength;
    }

    // Position of the exact name among names, or -1.
    int Find(char* const* names, const char* name) const
    {
        const auto it = folded.find(Lowered(name, strlen(name)));
        if (it == folded.end()) return -1;
        for (int i = it->second; i >= 0; i = next[static_cast<size_t>(i)])
            if (strcmp(names[i], name) == 0) return i;
        return -1;
    }
};

struct ListIndexes {
    NameIndex numeric;
    NameIndex text;
    // Where each numeric parameter was defined ("the global-parameter file F, line N"), by
    // position; empty when not known (a parameter the host defined).
    std::vector<std::string> numericOrigins;
};

ListIndexes* Indexes(ZYRGlobalParams* gp)
{
    if (!gp->nameIndex) gp->nameIndex = new ListIndexes;
    return static_cast<ListIndexes*>(gp->nameIndex);
}

void FreeIndexes(ZYRGlobalParams* gp)
{
    delete static_cast<ListIndexes*>(gp->nameIndex);
    gp->nameIndex = nullptr;
}

// Position of name in the numeric or the text list, or -1.
int FindNumeric(ZYRGlobalParams* gp, const char* name)
{
    return name ? Indexes(gp)->numeric.Find(gp->numericNames, name) : -1;
}

int FindText(ZYRGlobalParams* gp, const char* name) { return name ? Indexes(gp)->text.Find(gp->textNames, name) : -1; }

using zyr::runtime::GrowArray;

void FreeStrings(char**& array, int count)
{
    if (array)
        for (int i = 0; i < count; ++i) free(array[i]);
    free(array);
    array = nullptr;
}

void ReleaseLists(ZYRGlobalParams* gp)
{
    if (!gp) return;
    FreeStrings(gp->numericNames, gp->numericCount);
    FreeStrings(gp->numericExpressions, gp->numericCount);
    free(gp->numericStatus);
    free(gp->numericValues);
    gp->numericStatus = nullptr;
    gp->numericValues = nullptr;
    gp->numericCount = gp->numericCapacity = 0;
    FreeStrings(gp->textNames, gp->textCount);
    FreeStrings(gp->textRawValues, gp->textCount);
    FreeStrings(gp->textExpandedValues, gp->textCount);
    free(gp->textStatus);
    gp->textStatus = nullptr;
    gp->textCount = gp->textCapacity = 0;
    gp->readFlag = 0;
    gp->masterFlag = 0;
    free(gp->master_path);
    free(gp->master_extension);
    gp->master_path = nullptr;
    gp->master_extension = nullptr;
    FreeIndexes(gp);
}

char* DupOrNull(const char* s) { return s ? strdup(s) : nullptr; }

// Adds a name at a position of the numeric or the text index; false when memory runs out.
bool AddToIndex(ZYRGlobalParams* gp, bool text, const char* name, int position)
{
    try {
        ListIndexes* indexes = Indexes(gp);
        (text ? indexes->text : indexes->numeric).Add(name, position);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The name in either list that differs from `name` only in case, or null when there is none (a
// name equal to it is no twin).
const char* CaseTwin(ZYRGlobalParams* gp, const char* name)
{
    if (!gp || !name || !gp->nameIndex) return nullptr;
    const ListIndexes* indexes = Indexes(gp);
    const std::string folded = Lowered(name, strlen(name));
    for (const bool text : {false, true}) {
        const NameIndex& index = text ? indexes->text : indexes->numeric;
        char* const* names = text ? gp->textNames : gp->numericNames;
        const auto it = index.folded.find(folded);
        if (it == index.folded.end()) continue;
        for (int i = it->second; i >= 0; i = index.next[static_cast<size_t>(i)])
            if (names[i] && strcmp(names[i], name) != 0) return names[i];
    }
    return nullptr;
}

// Whether the name is in either list: 1, 0, or -1 when memory for the lookup runs out.
int Defined(ZYRGlobalParams* gp, const char* name)
{
    try {
        return FindNumeric(gp, name) >= 0 || FindText(gp, name) >= 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The first occurrence of pattern in [begin, end), found without regard to case; end if none.
const char* FindIgnoringCase(const char* begin, const char* end, const std::string& pattern)
{
    const auto same = [](char a, char b) {
        return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
    };
    const auto first = static_cast<unsigned char>(pattern.empty() ? 'a' : pattern[0]);
    if (tolower(first) != toupper(first)) return std::search(begin, end, pattern.begin(), pattern.end(), same);
    // A pattern that starts with a character without case ('$' of a reference): its candidates
    // are found by memchr.
    const size_t length = pattern.size();
    for (const char* at = begin; at < end; ++at) {
        at = static_cast<const char*>(memchr(at, first, static_cast<size_t>(end - at)));
        if (!at || static_cast<size_t>(end - at) < length) return end;
        if (std::equal(pattern.begin() + 1, pattern.end(), at + 1, same)) return at;
    }
    return end;
}

// At most 80 characters of a text, quoted, for a message.
std::string Quoted(const char* text)
{
    const std::string all = text;
    return "'" + all.substr(0, 80) + (all.size() > 80 ? "...'" : "'");
}

// A text under expansion. kept marks the characters of references that stay as written; origin
// gives, for each character, the substitution that brought it (-1: the text given), and each
// substitution the parameter it substituted and the substitution that brought the reference.
struct Expansion {
    struct Substitution {
        int parameter;
        int parent;
    };
    std::string text;
    std::vector<char> kept;
    std::vector<int> origin;
    std::vector<Substitution> substitutions;

    Expansion() = default;
    explicit Expansion(const char* initial) : text(initial), kept(text.size(), 0), origin(text.size(), -1) {}

    // Appends the characters [begin, end) of another expansion, with their marks.
    void Append(const Expansion& from, size_t begin, size_t end)
    {
        const auto b = static_cast<std::ptrdiff_t>(begin);
        const auto e = static_cast<std::ptrdiff_t>(end);
        text.append(from.text, begin, end - begin);
        kept.insert(kept.end(), from.kept.begin() + b, from.kept.begin() + e);
        origin.insert(origin.end(), from.origin.begin() + b, from.origin.begin() + e);
    }

    // Whether a character of [at, at + length) came out of substituting the parameter, directly or
    // through other substitutions: its reference there is one that the parameter's value produces.
    bool ProducedBy(size_t at, size_t length, int parameter) const
    {
        int checked = -2;
        for (size_t k = at; k < at + length; ++k) {
            if (origin[k] == checked) continue;
            checked = origin[k];
            for (int s = origin[k]; s >= 0; s = substitutions[static_cast<size_t>(s)].parent)
                if (substitutions[static_cast<size_t>(s)].parameter == parameter) return true;
        }
        return false;
    }

    // The number of substitutions that brought a character, counted back to the text given.
    size_t Depth(int s) const
    {
        size_t depth = 0;
        for (; s >= 0; s = substitutions[static_cast<size_t>(s)].parent) ++depth;
        return depth;
    }

    // Marks [at, at + length) as kept.
    void KeepAt(size_t at, size_t length)
    {
        std::fill(kept.begin() + static_cast<std::ptrdiff_t>(at),
                  kept.begin() + static_cast<std::ptrdiff_t>(at + length), 1);
    }

    bool Free(size_t at, size_t length) const
    {
        for (size_t k = at; k < at + length; ++k)
            if (kept[k]) return false;
        return true;
    }

    // The first occurrence of pattern from start on, found without regard to case, that is not
    // kept; npos if none.
    size_t Find(const std::string& pattern, size_t start = 0) const
    {
        const char* begin = text.data();
        const char* end = begin + text.size();
        for (const char* from = begin + start;;) {
            const char* at = FindIgnoringCase(from, end, pattern);
            if (at == end) return std::string::npos;
            const size_t position = static_cast<size_t>(at - begin);
            if (Free(position, pattern.size())) return position;
            from = at + 1;
        }
    }

    // Marks every occurrence of pattern (without regard to case) in [from, to) as kept.
    void Keep(const std::string& pattern, size_t from, size_t to)
    {
        const char* begin = text.data();
        for (const char* at = begin + from;;) {
            at = FindIgnoringCase(at, begin + to, pattern);
            if (at == begin + to) return;
            const auto position = static_cast<std::ptrdiff_t>(at - begin);
            std::fill(kept.begin() + position, kept.begin() + position + static_cast<std::ptrdiff_t>(pattern.size()),
                      1);
            at += pattern.size();
        }
    }

    // Replaces the reference at [at, at + length) by the value of the parameter; returns the end
    // of the value in the text. The value's characters come from the deepest substitution that
    // brought a character of the reference.
    size_t Replace(size_t at, size_t length, const char* value, int parameter)
    {
        int parent = -1;
        for (size_t k = at; k < at + length; ++k)
            if (origin[k] != parent && Depth(origin[k]) > Depth(parent)) parent = origin[k];
        substitutions.push_back({parameter, parent});
        const int substitution = static_cast<int>(substitutions.size()) - 1;
        const size_t valueLength = strlen(value);
        text.replace(at, length, value, valueLength);
        Resize(kept, at, length, valueLength, char{0});
        Resize(origin, at, length, valueLength, substitution);
        return at + valueLength;
    }

    // Puts `count` copies of fill in the place of the `length` elements at `at`, moving the rest once.
    template <class T>
    static void Resize(std::vector<T>& v, size_t at, size_t length, size_t count, T fill)
    {
        const auto start = v.begin() + static_cast<std::ptrdiff_t>(at);
        if (count >= length) {
            std::fill(start, start + static_cast<std::ptrdiff_t>(length), fill);
            v.insert(start + static_cast<std::ptrdiff_t>(length), count - length, fill);
        } else {
            std::fill(start, start + static_cast<std::ptrdiff_t>(count), fill);
            v.erase(start + static_cast<std::ptrdiff_t>(count), start + static_cast<std::ptrdiff_t>(length));
        }
    }
};

// The parameters a reference may name, as ExpandGlobalRefs takes them: each name folded to lower
// case with the first parameter in list order below `count` that has it and a text value. The
// names are found through an index of them: the store's own when they are the current system's
// text list (nothing is built per expansion, so that evaluating n texts takes a time linear in n),
// else one built over the names given.
class ReferenceNames {
public:
    ReferenceNames(char* const* names, char* const* values, int count) : names_(names), values_(values), count_(count)
    {
        ZYRGlobalParams* gp = Current();
        if (gp && names == gp->textNames && count <= gp->textCount) {
            index_ = &Indexes(gp)->text;
        } else {
            for (int i = 0; i < count; ++i)
                if (zyr::runtime::IsGlobalParamName(names[i])) own_.Add(names[i], i);
            index_ = &own_;
        }
        // The longest name among those of the parameters a reference may name (those given).
        for (auto it = index_->firstOfLength.rbegin(); it != index_->firstOfLength.rend(); ++it) {
            if (it->second < count) {
                reach_ = it->first + 2;
                break;
            }
        }
    }

    // The position in the index's chains of the name [name, name + length) folded (the first
    // position of that folded name in the list), or -1.
    int Head(const char* name, size_t length) const
    {
        const auto it = index_->folded.find(Lowered(name, length));
        return it == index_->folded.end() ? -1 : it->second;
    }
    // The parameters of a chain, in list order: the next after i, or -1 past the names given.
    int Next(int i) const
    {
        const int next = index_->next[static_cast<size_t>(i)];
        return next < count_ ? next : -1;
    }
    int First(int head) const { return head < count_ ? head : -1; }

    // Calls found(q, parameter) for every reference "${name}" (found without regard to case) with
    // no character kept that starts in [from, to) of the expansion, with the first parameter in
    // list order that has its name.
    template <class Found>
    void ForEach(const Expansion& expansion, size_t from, size_t to, Found&& found) const
    {
        const std::string& text = expansion.text;
        for (size_t q = text.find("${", from); q != std::string::npos && q < to; q = text.find("${", q + 1)) {
            for (const auto& [length, unused] : index_->lengths) {
                const size_t close = q + 2 + length;
                if (close >= text.size()) break;
                if (text[close] != '}') continue;
                int i = First(Head(text.data() + q + 2, length));
                while (i >= 0 && !(Named(i) && values_[i])) i = Next(i);
                if (i < 0 || !expansion.Free(q, length + 3)) continue;
                found(q, i);
            }
        }
    }

    // Calls each(q, length, head) for every "${...}" of [from, to) of the text whose name is in
    // the index (`head` its chain), in order of q.
    template <class Each>
    void ForEachNamed(const std::string& text, size_t from, size_t to, Each&& each) const
    {
        for (size_t q = text.find("${", from); q != std::string::npos && q < to; q = text.find("${", q + 1)) {
            for (const auto& [length, unused] : index_->lengths) {
                const size_t close = q + 2 + length;
                if (close >= to) break;
                if (text[close] != '}') continue;
                const int head = Head(text.data() + q + 2, length);
                if (head >= 0) each(q, length + 3, head);
            }
        }
    }

    bool Named(int i) const { return zyr::runtime::IsGlobalParamName(names_[i]); }
    const char* Name(int i) const { return names_[i]; }

    // The length of the longest reference, less one: a reference that reaches into a place starts
    // at most this many characters before it.
    size_t Reach() const { return reach_; }

private:
    char* const* names_;
    char* const* values_;
    int count_;
    const NameIndex* index_ = nullptr;
    NameIndex own_;
    size_t reach_ = 0;
};
// The references of a parameter whose value holds its own reference in any case ("tables" =
// "${TABLES}/v2") are substituted once. The reference to itself that such a value brings stays
// as written (left for the environment), and so does one that the expanded value of a later
// parameter brings (expanded over the parameters before it, its value holds such a reference
// only as the rest of that substitution): substituting again would grow the text at every turn.
// Only the references a place holds are looked at, so keeping them takes a time of that place.
class SelfReferences {
public:
    SelfReferences(const ReferenceNames& names, char* const* values) : names_(names), values_(values) {}

    // Keeps, in [from, to) of the expansion, the references to the parameters up to `last` whose
    // values refer to themselves: of each name, from the first on, those that do not overlap one
    // kept before.
    void KeepUpTo(int last, Expansion& expansion, size_t from, size_t to)
    {
        std::unordered_map<int, size_t> keptTo;
        names_.ForEachNamed(expansion.text, from, to, [&](size_t q, size_t length, int head) {
            bool self = false;
            for (int k = names_.First(head); k >= 0 && k <= last && !self; k = names_.Next(k))
                self = RefersToItself(k);
            if (!self) return;
            const auto [it, first] = keptTo.emplace(head, 0);
            if (!first && q < it->second) return;
            it->second = q + length;
            expansion.KeepAt(q, length);
        });
    }

private:
    bool RefersToItself(int k)
    {
        const auto [it, added] = state_.emplace(k, false);
        if (added && names_.Named(k) && values_[k]) {
            const char* value = values_[k];
            const char* end = value + strlen(value);
            it->second = FindIgnoringCase(value, end, std::string("${") + names_.Name(k) + "}") != end;
        }
        return it->second;
    }

    const ReferenceNames& names_;
    char* const* values_;
    std::unordered_map<int, bool> state_;
};

// How many references with no character kept each parameter has in an expansion (by the first
// parameter in list order of each name), and the parameters that have any.
class OpenReferences {
public:
    explicit OpenReferences(const ReferenceNames& names) : names_(names) {}

    // Counts the references that start in [from, to), or takes them off the count.
    void Add(const Expansion& expansion, size_t from, size_t to) { Change(expansion, from, to, 1); }
    void Remove(const Expansion& expansion, size_t from, size_t to) { Change(expansion, from, to, -1); }

    // The first parameter in list order with a reference open, or -1.
    int Lowest() const { return open_.empty() ? -1 : *open_.begin(); }

private:
    void Change(const Expansion& expansion, size_t from, size_t to, long step)
    {
        names_.ForEach(expansion, from, to, [&](size_t, int parameter) {
            long& n = counts_[parameter];
            n += step;
            if (n == 0)
                open_.erase(parameter);
            else if (n == step)
                open_.insert(parameter);
        });
    }

    const ReferenceNames& names_;
    std::unordered_map<int, long> counts_;
    std::set<int> open_;
};

// ExpandGlobalRefs; when self is a parameter's position, text is that parameter's value, whose
// references kept as SelfReferences says stay as written. Null, with the reason said, for a text
// that needs more work than an expansion may do.
char* ExpandRefs(const char* text, char* const* names, char* const* values, int count, int self)
{
    if (!text) return nullptr;
    try {
        // A text without a reference is its own expansion: no table of names is needed.
        if (count > 0 && names && values && strstr(text, "${")) {
            Expansion result(text);
            const ReferenceNames referenceNames(names, values, count);
            SelfReferences selfReferences(referenceNames, values);
            if (self >= 0) selfReferences.KeepUpTo(self, result, 0, result.text.size());
            // Every reference is substituted, however many the text holds: the first parameter in
            // list order with a reference open, at its first such reference. A reference that the
            // value of its own parameter produced (a set to "${b}", b to "${a}") stays as
            // written, as a reference to itself in a parameter's value does: substituting it
            // again would go round for ever. Each substitution takes away a reference and puts
            // only characters of a longer chain of distinct parameters in its place, so the
            // expansion ends, though parameters that each bring several references to the next
            // can make it need more work than any text of a model could: past the limits above
            // the text is refused and said, and the expansion fails (never the text as given
            // with success, which a run would take for a path).
            OpenReferences open(referenceNames);
            open.Add(result, 0, result.text.size());
            // A substitution changes the references that start within `reach` characters before
            // it and up to the end of the value put in, and a reference reaches at most `reach`
            // characters past its start.
            const size_t reach = referenceNames.Reach();
            double work = 0;
            const auto refuse = [&] {
                FPrintMessage(stderr,
                              "The text %s cannot be expanded: its references to text global parameters bring "
                              "more substitutions, or a longer text, than an expansion may make.\n",
                              Quoted(text).c_str());
            };
            // Rounds: each takes the first parameter in list order with a reference open and
            // substitutes its references from the first on, as long as it stays the first with one
            // open. A round copies the text once into `next`, a little ahead of each substitution
            // (so that every substitution is made near the end of `next`): the parameter's next
            // reference is at or after the start of the last substitution's reach.
            for (int i; (i = open.Lowest()) >= 0;) {
                const std::string pattern = std::string("${") + names[i] + "}";
                const size_t length = pattern.size();
                Expansion next;
                next.substitutions = std::move(result.substitutions);
                size_t copied = 0;  // result's characters [0, copied) are in next
                const auto copyTo = [&](size_t upTo) {
                    upTo = std::min(upTo, result.text.size());
                    if (upTo <= copied) return;
                    work += static_cast<double>(upTo - copied);
                    next.Append(result, copied, upTo);
                    copied = upTo;
                };
                size_t searchFrom = 0;
                bool found = true;
                while (found && open.Lowest() == i) {
                    // In next, or else in what is still to copy (the characters of next past the
                    // last substitution are result's as they were).
                    size_t at = next.Find(pattern, searchFrom);
                    if (at == std::string::npos) {
                        // A reference that begins in next and ends in what is still to copy begins
                        // in the last length - 1 characters, which (copied ahead) are result's.
                        const size_t tail = std::min(next.text.size() - searchFrom, length - 1);
                        const size_t q =
                            copied < result.text.size() ? result.Find(pattern, copied - tail) : std::string::npos;
                        found = q != std::string::npos;
                        if (!found) break;  // cannot be: the parameter has one open
                        work += static_cast<double>(q - (copied - tail));
                        copyTo(q + length + reach + 1);
                        at = next.text.size() - (copied - q);
                    } else {
                        work += static_cast<double>(at - searchFrom);
                        copyTo(copied + (at + length + reach + 1 > next.text.size()
                                             ? at + length + reach + 1 - next.text.size()
                                             : 0));
                    }
                    const bool produced = next.ProducedBy(at, length, i);
                    const size_t valueLength = produced ? 0 : strlen(values[i]);
                    work += kWorkPerSubstitution + static_cast<double>(valueLength + next.text.size() - at);
                    if (work > kMaxWork ||
                        next.text.size() + (result.text.size() - copied) - length + valueLength > kMaxExpandedLength) {
                        refuse();
                        return nullptr;
                    }
                    const size_t from = at > reach ? at - reach : 0;
                    open.Remove(next, from, at + length);
                    size_t end = at + length;
                    if (produced) {
                        next.KeepAt(at, length);
                    } else {
                        end = next.Replace(at, length, values[i], i);
                        selfReferences.KeepUpTo(i, next, at, end);
                    }
                    open.Add(next, from, end);
                    searchFrom = from;
                }
                copyTo(result.text.size());
                result = std::move(next);
                if (!found) break;
            }
            char* copy = strdup(result.text.c_str());
            if (!copy) FatalAllocError("ExpandGlobalRefs");
            return copy;
        }
        char* copy = strdup(text);
        if (!copy) FatalAllocError("ExpandGlobalRefs");
        return copy;
    } catch (const std::bad_alloc&) {
        FatalAllocError("ExpandGlobalRefs");
    }
}

// ExpandGlobalTextValue; self as for ExpandRefs. A text that names a parameter takes that
// parameter's value, whose references to itself stay as written.
char* ExpandTextValue(const char* text, char* const* names, char* const* values, int count, int depth, int self)
{
    if (!text) return nullptr;
    if (!names || !values || count == 0) {
        char* copy = strdup(text);
        if (!copy) FatalAllocError("ExpandGlobalTextValue");
        return copy;
    }
    char* result = ExpandRefs(text, names, values, count, self);
    if (!result) return nullptr;
    // An empty or blank text names no parameter (none can have such a name).
    if (depth != 1 && zyr::runtime::IsGlobalParamName(result)) {
        // The first name equal to the whole text without regard to case: from the index when
        // the names are the current system's text list, else by a scan.
        int found = -1;
        ZYRGlobalParams* gp = Current();
        if (gp && names == gp->textNames && count <= gp->textCount) {
            // Only a text of the length of a name can be one (a long expansion is not folded).
            const NameIndex& index = Indexes(gp)->text;
            const size_t length = strlen(result);
            const auto it = index.lengths.count(length) ? index.folded.find(Lowered(result, length)) : index.folded.end();
            if (it != index.folded.end() && it->second < count) found = it->second;
        } else {
            for (int i = 0; i < count && found < 0; ++i)
                if (names[i] && strcasecmp(result, names[i]) == 0) found = i;
        }
        if (found >= 0 && values[found]) {
            free(result);
            return ExpandTextValue(values[found], names, values, count, 1, found);
        }
    }
    return result;
}

}  // namespace

extern "C" {

ZYRGlobalParams* CreateZYRGlobalParams(void)
{
    auto* gp = static_cast<ZYRGlobalParams*>(calloc(1, sizeof(ZYRGlobalParams)));
    if (!gp) FatalAllocError("CreateZYRGlobalParams");
    return gp;
}

void FreeZYRGlobalParams(ZYRGlobalParams** params)
{
    if (!params || !*params) return;
    ReleaseLists(*params);
    free(*params);
    *params = nullptr;
}

int DefineGlobalParam(ZYRSystem* system, const char* name, const char* value, int type, char* message)
{
    ClearMessage(message);
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    if (!gp || !name || type < 1 || type > 3) return 0;
    if (!zyr::runtime::IsGlobalParamName(name)) {
        if (message)
            snprintf(message, GP_MESSAGE_SIZE, "The global parameter %s is not defined: it has no name.\n",
                     Quoted(name).c_str());
        return ZYR_PARAMETERS_FAILED;
    }
    const char* memoryError = "Memory error in reading global parameter file\n";
    const int defined = Defined(gp, name);
    if (defined != 0) {
        if (defined < 0) Message(message, memoryError);
        return defined < 0 ? ZYR_PARAMETERS_FAILED : 0;
    }
    // References find names without regard to case: a second name that differs only in case
    // would be shadowed by the first wherever it is used.
    const char* twin = nullptr;
    try {
        twin = CaseTwin(gp, name);
    } catch (const std::bad_alloc&) {
        Message(message, memoryError);
        return ZYR_PARAMETERS_FAILED;
    }
    if (twin) {
        if (message)
            snprintf(message, GP_MESSAGE_SIZE,
                     "The global parameter %s is not defined: its name differs only in case from %s, defined "
                     "before, and references to global parameters do not tell the two apart.\n",
                     name, twin);
        return ZYR_PARAMETERS_FAILED;
    }
    if (type == 3) {
        if (gp->textCount == gp->textCapacity) {
            int capacity = GrownCapacity(gp->textCapacity);
            if (!GrowArray(gp->textStatus, capacity) || !GrowArray(gp->textNames, capacity) ||
                !GrowArray(gp->textRawValues, capacity) || !GrowArray(gp->textExpandedValues, capacity)) {
                Message(message, memoryError);
                return ZYR_PARAMETERS_FAILED;
            }
            gp->textCapacity = capacity;
        }
        int i = gp->textCount;
        gp->textNames[i] = strdup(name);
        // A text without a value text (a record whose VALUE is absent, as a writer leaves out an
        // empty one) is the empty text: left null, its references would stay as written.
        gp->textRawValues[i] = strdup(value ? value : "");
        gp->textExpandedValues[i] = nullptr;
        gp->textStatus[i] = GP_STATUS_DECLARED;
        if (!gp->textNames[i] || !gp->textRawValues[i] || !AddToIndex(gp, true, name, i)) {
            free(gp->textNames[i]);
            free(gp->textRawValues[i]);
            gp->textNames[i] = gp->textRawValues[i] = nullptr;
            Message(message, memoryError);
            return ZYR_PARAMETERS_FAILED;
        }
        gp->textCount++;
        return 0;
    }
    if (gp->numericCount == gp->numericCapacity) {
        int capacity = GrownCapacity(gp->numericCapacity);
        if (!GrowArray(gp->numericStatus, capacity) || !GrowArray(gp->numericNames, capacity) ||
            !GrowArray(gp->numericExpressions, capacity) || !GrowArray(gp->numericValues, capacity)) {
            Message(message, memoryError);
            return ZYR_PARAMETERS_FAILED;
        }
        gp->numericCapacity = capacity;
    }
    int i = gp->numericCount;
    gp->numericNames[i] = strdup(name);
    gp->numericExpressions[i] = DupOrNull(value);
    gp->numericValues[i] = 0.0;
    gp->numericStatus[i] = GP_STATUS_DECLARED;
    if (!gp->numericNames[i] || (value && !gp->numericExpressions[i]) || !AddToIndex(gp, false, name, i)) {
        free(gp->numericNames[i]);
        free(gp->numericExpressions[i]);
        gp->numericNames[i] = gp->numericExpressions[i] = nullptr;
        Message(message, memoryError);
        return ZYR_PARAMETERS_FAILED;
    }
    gp->numericCount++;
    return 0;
}

void DeclareMasterGPsToBeRead(const char* masterPath, const char* extension)
{
    ZYRGlobalParams* gp = Current();
    if (!gp) return;
    char* path = DupOrNull(masterPath);
    if (masterPath && !path) FatalAllocError("DeclareMasterGPsToBeRead : gps->master_path");
    free(gp->master_path);
    gp->master_path = path;
    if (extension && *extension) {
        char* ext = static_cast<char*>(malloc(strlen(extension) + 2));
        if (!ext) FatalAllocError("DeclareMasterGPsToBeRead : gps->master_extension");
        ext[0] = '.';
        strcpy(ext + 1, extension);
        free(gp->master_extension);
        gp->master_extension = ext;
    }
    gp->masterFlag = 1;
}

char* ExpandGlobalRefs(const char* text, char* const* names, char* const* values, int count)
{
    return ExpandRefs(text, names, values, count, -1);
}

char* ExpandGlobalTextValue(const char* text, char* const* names, char* const* values, int count, int depth)
{
    return ExpandTextValue(text, names, values, count, depth, -1);
}

char* ExpandGlobalText(const char* text)
{
    if (!text) return nullptr;
    ZYRGlobalParams* gp = Current();
    if (!gp) return strdup(text);
    char* expanded = ExpandGlobalTextValue(text, gp->textNames, gp->textExpandedValues, gp->textCount, 0);
    // A reference to a text whose value was refused stays as written, which a run would take
    // for a path: the text is refused too.
    int refused = -1;
    if (expanded)
        for (const int j : zyr::runtime::TextParamsReferredTo(gp, expanded, gp->textCount))
            if (gp->textStatus[j] == GP_STATUS_EVALUATING) {
                refused = j;
                break;
            }
    if (refused >= 0) {
        FPrintMessage(stderr,
                      "The text %s cannot be expanded: it refers to the text global parameter %s, whose value "
                      "was refused.\n",
                      Quoted(text).c_str(), gp->textNames[refused]);
        free(expanded);
        return nullptr;
    }
    return expanded;
}

int SetRealGlobalParam(const char* name, double value, int define)
{
    ZYRGlobalParams* gp = Current();
    if (!gp || !zyr::runtime::IsGlobalParamName(name)) return ZYR_PARAMETERS_FAILED;
    int i = FindNumeric(gp, name);
    if (i < 0) {
        // A name of the text list is not redefined as a number; nothing changes.
        if (!define || FindText(gp, name) >= 0) return ZYR_PARAMETERS_FAILED;
        char message[GP_MESSAGE_SIZE] = "";
        DefineGlobalParam(GetCurrentSystem(), name, "", 1, message);
        if (message[0]) {
            FPrintMessage(stderr, "\n%s\n", message);
            return ZYR_PARAMETERS_FAILED;
        }
        i = gp->numericCount - 1;
    }
    gp->numericValues[i] = value;
    gp->numericStatus[i] = GP_STATUS_SET;
    return 0;
}

int SetIntGlobalParam(const char* name, int value, int define)
{
    return SetRealGlobalParam(name, static_cast<double>(value), define);
}

int SetTextGlobalParam(const char* name, const char* text, int define)
{
    ZYRGlobalParams* gp = Current();
    if (!gp || !zyr::runtime::IsGlobalParamName(name)) return ZYR_PARAMETERS_FAILED;
    int i = FindText(gp, name);
    if (i < 0) {
        if (!define || FindNumeric(gp, name) >= 0) return ZYR_PARAMETERS_FAILED;
        char message[GP_MESSAGE_SIZE] = "";
        DefineGlobalParam(GetCurrentSystem(), name, "", 3, message);
        if (message[0]) {
            FPrintMessage(stderr, "\n%s\n", message);
            return ZYR_PARAMETERS_FAILED;
        }
        i = gp->textCount - 1;
    }
    // A text set without one (a null pointer, an empty entry of a host's list) is the empty
    // text, as a reference to it and a host asking for it take it.
    char* copy = strdup(text ? text : "");
    if (!copy) FatalAllocError("SetTextGlobalParam");
    free(gp->textExpandedValues[i]);
    gp->textExpandedValues[i] = copy;
    gp->textStatus[i] = GP_STATUS_SET;
    return 0;
}

int FindGlobalParamAt(const char* text, int (*endsName)(char))
{
    ZYRGlobalParams* gp = Current();
    if (!gp || !text || !endsName || gp->numericCount == 0) return -1;
    const NameIndex& index = Indexes(gp)->numeric;
    // Every length of a name is a candidate where the text ends a name; the first position
    // among the candidates found is the one a scan of the list in order would find.
    int best = -1;
    size_t available = 0;
    for (const auto& [length, count] : index.lengths) {
        if (length == 0 || count == 0) continue;
        while (available < length && text[available] != '\0') ++available;
        if (available < length) break;
        if (!endsName(text[length])) continue;
        const auto it = index.folded.find(Lowered(text, length));
        if (it != index.folded.end() && (best < 0 || it->second < best)) best = it->second;
    }
    return best;
}

int GetRealGlobalParam(const char* name, double* value)
{
    ZYRGlobalParams* gp = Current();
    if (!gp) return 0;
    int i = FindNumeric(gp, name);
    if (i < 0 || gp->numericStatus[i] == GP_STATUS_DECLARED) return 0;
    if (value) *value = gp->numericValues[i];
    return 1;
}

int GetTextGlobalParam(const char* name, char** text)
{
    ZYRGlobalParams* gp = Current();
    if (!gp) return 0;
    int i = FindText(gp, name);
    // A text whose expansion was refused (left evaluating, without a value) has none to give.
    if (i < 0 || gp->textStatus[i] == GP_STATUS_DECLARED || gp->textStatus[i] == GP_STATUS_EVALUATING) return 0;
    if (text) *text = gp->textExpandedValues[i];
    return 1;
}

double* GetGlobalParamValues(int* count)
{
    ZYRGlobalParams* gp = Current();
    if (count) *count = gp ? gp->numericCount : 0;
    return gp ? gp->numericValues : nullptr;
}

char** GetGlobalParamNames(int* count)
{
    ZYRGlobalParams* gp = Current();
    if (count) *count = gp ? gp->numericCount : 0;
    return gp ? gp->numericNames : nullptr;
}

char** GetTextGlobalParamValues(int* count)
{
    ZYRGlobalParams* gp = Current();
    if (count) *count = gp ? gp->textCount : 0;
    return gp ? gp->textExpandedValues : nullptr;
}

char** GetTextGlobalParamNames(int* count)
{
    ZYRGlobalParams* gp = Current();
    if (count) *count = gp ? gp->textCount : 0;
    return gp ? gp->textNames : nullptr;
}

int GetGlobalParamCount(void)
{
    ZYRGlobalParams* gp = Current();
    return gp ? gp->numericCount : 0;
}

int IsGlobalParamDefined(int index)
{
    ZYRGlobalParams* gp = Current();
    if (!gp || index < 0 || index >= gp->numericCount) return 0;
    int status = gp->numericStatus[index];
    return (status == GP_STATUS_EVALUATED || status == GP_STATUS_SET) ? 1 : 0;
}

void ReleaseGlobalParams(int, int) { ReleaseLists(Current()); }

void ClearGlobalParams(void) { ReleaseLists(Current()); }

void SetGlobalParamsRead(unsigned flag)
{
    ZYRGlobalParams* gp = Current();
    if (gp) gp->readFlag = flag;
}

}  // extern "C"

namespace zyr::runtime {

bool IsGlobalParamName(const char* name)
{
    if (!name) return false;
    for (const char* c = name; *c; ++c)
        if (!isspace(static_cast<unsigned char>(*c))) return true;
    return false;
}

std::string GlobalParamCaseTwin(ZYRSystem* system, const char* name)
{
    const char* twin = CaseTwin(system ? system->globalParams : nullptr, name);
    return twin ? twin : "";
}

void SetGlobalParamOrigin(ZYRSystem* system, const char* name, const std::string& origin)
{
    ZYRGlobalParams* gp = system ? system->globalParams : nullptr;
    const int i = gp ? FindNumeric(gp, name) : -1;
    if (i < 0) return;
    std::vector<std::string>& origins = Indexes(gp)->numericOrigins;
    if (origins.size() <= static_cast<size_t>(i)) origins.resize(static_cast<size_t>(i) + 1);
    if (origins[static_cast<size_t>(i)].empty()) origins[static_cast<size_t>(i)] = origin;
}

std::vector<int> TextParamsReferredTo(ZYRGlobalParams* gp, const char* text, int wholeBelow)
{
    std::vector<int> found;
    if (!gp || !text || gp->textCount == 0) return found;
    const NameIndex& index = Indexes(gp)->text;
    const auto add = [&](const char* name, size_t length, int below) {
        const auto it = index.folded.find(Lowered(name, length));
        if (it != index.folded.end() && it->second < below) found.push_back(it->second);
    };
    const size_t size = strlen(text);
    if (IsGlobalParamName(text)) add(text, size, wholeBelow);
    // At each "${", every length of a name that a '}' closes there.
    for (const char* q = strstr(text, "${"); q; q = strstr(q + 1, "${")) {
        const size_t available = size - static_cast<size_t>(q - text) - 2;
        for (const auto& [length, count] : index.lengths) {
            if (length >= available) break;
            if (count > 0 && q[2 + length] == '}') add(q + 2, length, gp->textCount);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::string GlobalParamOrigin(ZYRGlobalParams* gp, int index)
{
    if (!gp || index < 0 || !gp->nameIndex) return {};
    const std::vector<std::string>& origins = Indexes(gp)->numericOrigins;
    return static_cast<size_t>(index) < origins.size() ? origins[static_cast<size_t>(index)] : std::string();
}

}  // namespace zyr::runtime
