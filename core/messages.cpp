#include "core/messages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/strings.h"
#include "core/zyr_system.h"

namespace {

ZYRMessageSink g_sink = nullptr;
// A deque: an entry that RegisterInstanceAlias returned stays where it is while later ones are
// added, until FreeInstanceAliases.
std::deque<InstanceAlias> g_aliases;

// Keeping sink state: the last 20 messages, each cut to 1023 characters.
constexpr int kKeptSlots = 20;
constexpr size_t kKeptSlotSize = 1024;
constexpr size_t kKeepFormatBuffer = 8008;
char* g_keptSlots[kKeptSlots] = {};
// The system that was current when each slot's message was kept: its run's end gives it back.
ZYRSystem* g_keptOwners[kKeptSlots] = {};
int g_keptNext = 0;
int g_keptCount = 0;
ZYRMessageSink g_keepingPredecessor = nullptr;

const char kInstance[] = " instance ";

// Whether the system's at-end registry already prints the kept messages.
bool KeptMessagesPrintedAtEnd(ZYRSystem* system)
{
    const AtEndRegistry* registry = GetAtEndRegistry(system);
    if (!registry || !registry->callbacks) return false;
    const AtEndCallbackList* list = registry->callbacks;
    for (unsigned int i = 0; i < list->count; ++i)
        if (list->entries[i].function == reinterpret_cast<void (*)(void)>(PrintKeptMessages)) return true;
    return false;
}

// Empties the slots of the messages kept for a system.
void ForgetKeptMessagesOf(ZYRSystem* system)
{
    for (int k = 0; k < kKeptSlots; ++k) {
        if (g_keptOwners[k] != system) continue;
        if (g_keptSlots[k]) g_keptSlots[k][0] = '\0';
        g_keptOwners[k] = nullptr;
        if (g_keptCount > 0) --g_keptCount;
    }
}

// Makes the end of the system's run give back what is kept for it (and the sink the keeping
// sink replaced). A run whose end does not do so yet has kept nothing: a slot still marked with
// the system is an earlier run's (of a system since freed at the same address).
void PrintKeptMessagesAtEndOf(ZYRSystem* system)
{
    // The registration's own failure (out of memory) prints, which comes back here.
    static bool registering = false;
    if (!system || registering || KeptMessagesPrintedAtEnd(system)) return;
    ForgetKeptMessagesOf(system);
    registering = true;
    try {
        InstallAtEndForSystem(system, PrintKeptMessages, 0);
    } catch (...) {
        registering = false;
        throw;
    }
    registering = false;
}

// A '%' in an alias name would be read as a conversion by the sink: write it as "%%".
std::string EscapePercent(const std::string& s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

extern "C" {

void SetMessageSink(ZYRMessageSink sink) { g_sink = sink; }

ZYRMessageSink GetMessageSink(void) { return g_sink; }

int VFPrintMessage(FILE* stream, const char* format, va_list args)
{
    if (!g_sink || !format) return 0;
    if (g_aliases.empty() || !strstr(format, kInstance)) return g_sink(stream, format, args);
    // Each phrase "<name> instance <n>" is rewritten in place, in order, with its own name and
    // number: the conversions of a phrase are read from that phrase alone (a " instance %" further
    // on would take a text for an int), and its replacement goes where the phrase stands. Once
    // the text before a phrase holds a conversion that is not a phrase's own, the rest of the
    // format goes on unchanged: the arguments of that conversion cannot be skipped here.
    std::string copy;
    size_t copied = 0;  // the format up to here is in the copy
    size_t scan = 0;    // where the search for the next phrase starts
    bool rewritten = false;
    while (const char* occurrence = strstr(format + scan, kInstance)) {
        const char* from = format + copied;
        const char* wordStart = occurrence;
        while (wordStart > from && wordStart[-1] != ' ') --wordStart;
        if (wordStart == from)
            while (wordStart < occurrence && isspace(static_cast<unsigned char>(*wordStart))) ++wordStart;
        const char* after = occurrence + strlen(kInstance);
        scan = static_cast<size_t>(after - format);
        if (memchr(from, '%', static_cast<size_t>(wordStart - from))) break;  // earlier conversions
        const std::string word(wordStart, occurrence);
        // The name: exactly "%s" (the next argument) or a word without conversions ("'%s'",
        // "%-6s" or "Error:%s" cannot be told apart from other conversions). The number: exactly
        // "%d" or "%i" (the next int argument) or decimal digits.
        const bool nameArgument = word == "%s";
        if (word.empty() || (!nameArgument && word.find('%') != std::string::npos)) continue;
        const bool numberArgument = after[0] == '%' && (after[1] == 'd' || after[1] == 'i');
        size_t numberLength = 2;
        long literal = 0;
        if (!numberArgument) {
            if (after[0] == '%') continue;
            char* end = nullptr;
            errno = 0;
            literal = strtol(after, &end, 10);
            if (end == after || isspace(static_cast<unsigned char>(after[0])) || errno == ERANGE || literal < INT_MIN ||
                literal > INT_MAX)
                continue;
            numberLength = static_cast<size_t>(end - after);
        }
        std::string name = word;
        if (nameArgument) {
            const char* arg = va_arg(args, const char*);
            name = arg ? arg : "";
        }
        const int number = numberArgument ? va_arg(args, int) : static_cast<int>(literal);
        copy.append(from, wordStart);
        if (const InstanceAlias* alias = FindInstanceAlias(name.c_str(), number))
            copy += EscapePercent(alias->aliasName) + kInstance + std::to_string(alias->aliasInstance);
        else
            copy += EscapePercent(name) + kInstance + std::to_string(number);
        copied = scan = static_cast<size_t>(after - format) + numberLength;
        rewritten = true;
    }
    if (!rewritten) return g_sink(stream, format, args);
    copy += format + copied;
    return g_sink(stream, copy.c_str(), args);
}

int FPrintMessage(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFPrintMessage(stream, format, args);
    va_end(args);
    return n;
}

int PrintMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFPrintMessage(stdout, format, args);
    va_end(args);
    return n;
}

int PrintOutMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFPrintMessage(stdout, format, args);
    va_end(args);
    return n;
}

int PrintErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFPrintMessage(stderr, format, args);
    va_end(args);
    return n;
}

int ForwardMessage(FILE* stream, const char* format, va_list args) { return VFPrintMessage(stream, format, args); }

// Follows alias chains A -> B -> C to their last link. A chain that loops back on itself stops
// after visiting every entry once, at the last link it reached.
InstanceAlias* FindInstanceAlias(const char* submodelName, int instance)
{
    if (!submodelName) return nullptr;
    InstanceAlias* found = nullptr;
    const char* name = submodelName;
    int n = instance;
    for (size_t hops = 0; hops <= g_aliases.size(); ++hops) {
        InstanceAlias* next = nullptr;
        for (InstanceAlias& a : g_aliases) {
            if (a.submodelInstance == n && strcmp(a.submodelName, name) == 0) {
                next = &a;
                break;
            }
        }
        if (!next) break;
        found = next;
        name = next->aliasName;
        n = next->aliasInstance;
    }
    return found;
}

InstanceAlias* RegisterInstanceAlias(const char* aliasName, const int* aliasInstance, const char* submodelName,
                                     const int* instance)
{
    if (!aliasName || !aliasInstance || !submodelName || !instance) return nullptr;
    if (InstanceAlias* existing = FindInstanceAlias(submodelName, *instance)) return existing;
    if (g_aliases.empty()) InstallAtEnd(FreeInstanceAliases, 0);
    InstanceAlias a;
    a.aliasName = getCopyOfString(aliasName);
    a.submodelName = getCopyOfString(submodelName);
    a.aliasInstance = *aliasInstance;
    a.submodelInstance = *instance;
    g_aliases.push_back(a);
    return &g_aliases.back();
}

int GetInstanceAlias(const char* submodelName, char** aliasName, int instance, int* aliasInstance)
{
    const InstanceAlias* a = FindInstanceAlias(submodelName, instance);
    if (!a) return 0;
    if (aliasName) *aliasName = getCopyOfString(a->aliasName);
    if (aliasInstance) *aliasInstance = a->aliasInstance;
    return 1;
}

void FreeInstanceAliases(int, int)
{
    for (InstanceAlias& a : g_aliases) {
        free(a.aliasName);
        free(a.submodelName);
    }
    g_aliases.clear();
    g_aliases.shrink_to_fit();
}

int GetInstanceAliasCount(void) { return static_cast<int>(g_aliases.size()); }

void ExitSimulation(int status)
{
    ZYRSystem* system = GetCurrentSystem();
    if (system && system->exitCallback) system->exitCallback(system, status);
    // No callback installed (or it returned): the running entry's trap takes the status.
    if (system) system->exitCode = status;
    throw zyr::runtime::SimulationExit(status);
}

void ExitSimulationPtr(const int* status) { ExitSimulation(status ? *status : 1); }

void FatalError(const char* text)
{
    ZYRSystem* system = GetCurrentSystem();
    if (system && system->fatalMessageHook) {
        system->fatalMessageHook(system, text);
        return;
    }
    if (text) FPrintMessage(stderr, "%s\n", text);
    ExitSimulation(1);
}

void FatalAllocError(const char* routine)
{
    FPrintMessage(stderr, "\n\nCould not allocate storage in %s\n", routine ? routine : "");
    FPrintMessage(stderr, "Terminating program\n");
    ExitSimulation(1);
}

void InstallKeepingSink(void)
{
    // Installed again within one run, the keeping sink keeps its predecessor (never itself,
    // which would swallow every message for good) and what it has kept.
    if (g_sink != KeepingSink) {
        g_keepingPredecessor = g_sink;
        g_sink = KeepingSink;
    }
    PrintKeptMessagesAtEndOf(GetCurrentSystem());
}

int KeepingSink(FILE* stream, const char* format, va_list args)
{
    if (!g_keepingPredecessor || (stream != stdout && stream != stderr)) return 0;
    // Kept for the run that is current now, whichever system was current when the sink was
    // installed (none, or another): that run's end gives its messages back.
    ZYRSystem* system = GetCurrentSystem();
    // The rule of keeping every message would keep one that no run's end gives back (none is
    // current); we hand it on as it comes.
    if (!system) return g_keepingPredecessor(stream, format, args);
    // Printed while the run ends, before anything of it was kept: the end under way would not
    // run a registration made now, so nothing would give the message back. It is handled as
    // that end handles what it kept: handed on at a failing end, dropped at a normal one.
    int status = 0;
    if (!KeptMessagesPrintedAtEnd(system) && AtEndRunning(system, &status))
        return status != 0 ? g_keepingPredecessor(stream, format, args) : 0;
    PrintKeptMessagesAtEndOf(system);
    return KeepMessage(format, args);
}

int KeepMessage(const char* format, va_list args)
{
    char buffer[kKeepFormatBuffer];
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (!g_keptSlots[g_keptNext]) {
        g_keptSlots[g_keptNext] = static_cast<char*>(calloc(kKeptSlotSize, 1));
        if (!g_keptSlots[g_keptNext]) return n;
    }
    size_t kept = strnlen(buffer, kKeptSlotSize - 1);
    // A slot taken over from another message (the oldest) is no longer counted as that one.
    if (g_keptSlots[g_keptNext][0] != '\0' && g_keptCount > 0) --g_keptCount;
    memcpy(g_keptSlots[g_keptNext], buffer, kept);
    g_keptSlots[g_keptNext][kept] = '\0';
    g_keptOwners[g_keptNext] = GetCurrentSystem();
    g_keptNext = (g_keptNext + 1) % kKeptSlots;
    if (g_keptCount < kKeptSlots) ++g_keptCount;
    return n;
}

void PrintKeptMessages(int status, int)
{
    // The messages kept for the run that ends, oldest first: from the next slot on, round the
    // ring (the slots not yet written, or given back, are empty).
    ZYRSystem* system = GetCurrentSystem();
    std::vector<std::string> own;
    for (int k = 0; k < kKeptSlots; ++k) {
        const int slot = (g_keptNext + k) % kKeptSlots;
        if (g_keptOwners[slot] == system && g_keptSlots[slot] && g_keptSlots[slot][0])
            own.emplace_back(g_keptSlots[slot]);
    }
    ForgetKeptMessagesOf(system);
    const bool installed = g_keepingPredecessor != nullptr;
    // The host's sink comes back at every end, normal or not: left installed, the keeping sink
    // would swallow the messages of a later run that does not install it again. A sink the host
    // installed since stays, and takes what was kept.
    if (g_sink == KeepingSink) g_sink = g_keepingPredecessor;
    g_keepingPredecessor = nullptr;
    if (status == 0 || (!installed && own.empty())) return;
    FPrintMessage(stderr, "***********************************\n");
    FPrintMessage(stderr, "The last %d messages from the model\n", static_cast<int>(own.size()));
    for (const std::string& message : own) FPrintMessage(stderr, "%s", message.c_str());
}

}  // extern "C"
