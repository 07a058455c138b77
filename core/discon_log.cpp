/*
 * Keeps a ring of the latest discontinuity messages in the current system's DisconState and an
 * optional log that counts discontinuities per submodel name and instance. RecordDisconMessage
 * stores a message in a slot chosen through messageSlots, TruncateDisconMessages drops messages at
 * or after a time, and FormatDisconMessage renders one position for the print functions.
 * LogLastDisconMessage links the two: it formats the newest message and passes its kind and name
 * to AddDiscLogEntry. The log hangs off the current system: CreateDiscLog allocates it zeroed,
 * DISCLOG_SetParam switches it on, InitDiscLog sizes it, and it grows on demand.
 */
#include "core/discon_log.h"

#include <cstdlib>
#include <cstring>

#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

// Every ring operation below goes through this, so without a current system it acts on a detached
// record of start values.
DisconState* Ring() { return CurrentDisconState(); }

// The current system's log; none without a current system.
DISCLOG* CurrentLog()
{
    const ZYRSystem* s = GetCurrentSystem();
    return s ? s->disconLog : nullptr;
}

// Copies at most size - 1 bytes and always terminates, so size must be at least 1; a null from
// gives an empty string.
void CopyName(char* to, size_t size, const char* from)
{
    size_t n = from ? strnlen(from, size - 1) : 0;
    if (n) memcpy(to, from, n);
    to[n] = '\0';
}

void FreeLogArrays(DISCLOG* log)
{
    free(log->sorted);
    free(log->entries);
    log->sorted = nullptr;
    log->entries = nullptr;
}

// Makes room for at least one more entry: capacity count + 20, entries copied in sorted order.
void GrowDiscLog(DISCLOG* log)
{
    int capacity = log->count + 20;
    auto* entries = static_cast<DiscLogEntry*>(calloc(static_cast<size_t>(capacity), sizeof(DiscLogEntry)));
    auto* sorted = static_cast<DiscLogEntry**>(calloc(static_cast<size_t>(capacity), sizeof(DiscLogEntry*)));
    if (!entries || !sorted) {
        free(entries);
        free(sorted);
        FatalAllocError("GrowDiscLog");
    }
    // The sorted pointers point into the old block, so entries are copied in sorted order and each
    // pointer is rebuilt; afterwards entries[i] is the i-th entry in sorted order.
    for (int i = 0; i < log->count; ++i) {
        entries[i] = *log->sorted[i];
        sorted[i] = &entries[i];
    }
    FreeLogArrays(log);
    log->entries = entries;
    log->sorted = sorted;
    log->capacity = capacity;
}

// Printed after the message list when PrintDisconMessages gets a non-zero advice.
const char* const kAdvice[] = {
    "\n",
    "There is probably an error in your model.\n\n",
    "IF YOU HAVE JUST ADDED A NEW SUBMODEL,\n",
    "CHECK THE DISCONTINUITY HANDLING.\n\n",
    "However, you could try the following:\n\n",
    "(i)   Restart the run as a continuation run.\n",
    "(ii)  Restart the run as a continuation run\n",
    "      with a REDUCED tolerance.\n",
    "(iii) Repeat the whole run from the beginning\n",
    "      with a REDUCED tolerance.\n\n",
};

}  // namespace

extern "C" {

// Names, kinds and instances stay in their slot, while times and slots move together by position;
// the time stamped is messageTime, the one last passed to TruncateDisconMessages. Full ring
// example: the oldest message's slot 0 is shifted out and put at position 19, where the new
// message overwrites it.
void RecordDisconMessage(int kind, const char* name, int instance)
{
    DisconState* d = Ring();
    if (d->messageCount < DISCON_RING_SIZE) {
        ++d->messageCount;
    } else {
        // Drop the oldest message: its slot becomes the newest position's slot.
        int dropped = d->messageSlots[0];
        memmove(d->messageTimes, d->messageTimes + 1, (DISCON_RING_SIZE - 1) * sizeof(double));
        memmove(d->messageSlots, d->messageSlots + 1, (DISCON_RING_SIZE - 1) * sizeof(int));
        d->messageSlots[DISCON_RING_SIZE - 1] = dropped;
    }
    const int position = d->messageCount - 1;
    const int slot = d->messageSlots[position];
    CopyName(d->messageNames[slot], DISCON_NAME_SIZE, name);
    d->messageKinds[slot] = kind;
    d->messageInstances[slot] = instance;
    d->messageTimes[position] = d->messageTime;
}

void TruncateDisconMessages(double t)
{
    DisconState* d = Ring();
    d->messageTime = t;
    // While messages are suppressed the time is still noted, but nothing is discarded.
    if (d->messagesSuppressed || d->messageCount == 0) return;
    int lastBefore = -1;
    bool anyAtOrAfter = false;
    // Count ends one past the last position with a time before t: times 1, 2, 3 and t = 2 keep one
    // message. The dropped positions' slots stay in messageSlots for the next RecordDisconMessage.
    for (int k = 0; k < d->messageCount; ++k) {
        if (d->messageTimes[k] < t)
            lastBefore = k;
        else
            anyAtOrAfter = true;
    }
    if (anyAtOrAfter) d->messageCount = lastBefore + 1;
}

void CountDisconMessage(void)
{
    DisconState* d = Ring();
    // Extends the count without writing a name, kind or time, so the new newest position shows
    // what its slot and time already held.
    if (!d->messagesSuppressed && d->messageCount < DISCON_RING_SIZE) ++d->messageCount;
}

double GetDisconMessageTime(void) { return Ring()->messageTime; }

void SuppressDisconMessages(void) { Ring()->messagesSuppressed = 1; }

void AllowDisconMessages(void) { Ring()->messagesSuppressed = 0; }

int GetDisconMessageCount(void) { return Ring()->messageCount; }

int GetNewestDisconMessage(double* time, int* slot)
{
    const DisconState* d = Ring();
    if (d->messageCount == 0) return 0;
    *time = d->messageTimes[d->messageCount - 1];
    *slot = d->messageSlots[d->messageCount - 1];
    return 1;
}

int FormatDisconMessage(int position, char* text, int* kind, char* name, int* instance)
{
    DisconState* d = Ring();
    // Only the messages the ring holds have a slot: any other position is refused.
    if (position < 0 || position >= d->messageCount) {
        text[0] = '\0';
        name[0] = '\0';
        *kind = -1;
        *instance = 0;
        return 1;
    }
    const int slot = d->messageSlots[position];
    *kind = d->messageKinds[slot];
    const char* slotName = d->messageNames[slot];
    // Kind 0 is a submodel discontinuity, 1 a step reduction request, 2 an input change, 3 an
    // unknown submodel; kind 3 writes only text. Any other kind ends the simulation.
    switch (*kind) {
    case 0:
    case 1:
        snprintf(
            text, DISCON_TEXT_SIZE,
            *kind == 0 ? "%s instance %d discontinuity at " : "%s instance %d request for panic step reduction at ",
            slotName, d->messageInstances[slot]);
        CopyName(name, DISCON_NAME_SIZE, slotName);
        *instance = d->messageInstances[slot];
        break;
    case 2:
        snprintf(text, DISCON_TEXT_SIZE, "User triggered discontinuity at ");
        CopyName(name, DISCON_NAME_SIZE, "MODEL_INPUT_CHANGE");
        *instance = 0;
        break;
    case 3: snprintf(text, DISCON_TEXT_SIZE, "Discontinuity in unknown submodel "); break;
    default:
        FPrintMessage(stderr, "error in discontinuities handling, the disc. type is unknown \n");
        FPrintMessage(stderr, "Terminating the program\n\n");
        ExitSimulation(1);
    }
    return 0;
}

void PrintDisconMessages(int advice)
{
    DisconState* d = Ring();
    if (d->messageCount == 0) return;
    FPrintMessage(stderr, "The last %d discontinuity messages were:\n\n", d->messageCount);
    char text[DISCON_TEXT_SIZE];
    char name[DISCON_NAME_SIZE];
    int kind = 0, instance = 0;
    for (int k = 0; k < d->messageCount; ++k) {
        FormatDisconMessage(k, text, &kind, name, &instance);
        FPrintMessage(stderr, "   %s %g s\n", text, d->messageTimes[k]);
    }
    if (advice == 0) {
        FPrintMessage(stderr, "\n\nYour system may not have an equilibrium state.\n\n");
        return;
    }
    for (const char* line : kAdvice) FPrintMessage(stderr, "%s", line);
}

void PrintLastDisconMessage(FILE* stream)
{
    DisconState* d = Ring();
    if (d->messageCount == 0) return;
    char text[DISCON_TEXT_SIZE];
    char name[DISCON_NAME_SIZE];
    int kind = 0, instance = 0;
    FormatDisconMessage(d->messageCount - 1, text, &kind, name, &instance);
    FPrintMessage(stream, "%s", text);
}

void LogLastDisconMessage(void)
{
    DisconState* d = Ring();
    if (!IsDiscLogOn() || d->messageCount == 0) return;
    char text[DISCON_TEXT_SIZE];
    // Initialised because kind 3 leaves name unwritten.
    char name[DISCON_NAME_SIZE] = "";
    int kind = 0, instance = 0;
    FormatDisconMessage(d->messageCount - 1, text, &kind, name, &instance);
    // Only kinds 0 and 2 reach the log; kind 2 arrives under the name MODEL_INPUT_CHANGE.
    AddDiscLogEntry(kind, name, instance);
}

// Zeroed: logging off, no arrays, capacity and count 0, which AddDiscLogEntry can still grow from.
DISCLOG* CreateDiscLog(void) { return static_cast<DISCLOG*>(calloc(1, sizeof(DISCLOG))); }

void DISCLOG_SetParam(unsigned int mode)
{
    DISCLOG* log = CurrentLog();
    // Only 0 (off) and 1 (on) are accepted; any other mode switches logging off and ends the run.
    if (mode > 1) {
        if (log) log->enabled = 0;
        FPrintMessage(stderr, "Invalid value for discontinuity logging mode in DISCLOG_SetParam\n");
        ExitSimulation(1);
    }
    if (log) log->enabled = static_cast<int>(mode);
}

int IsDiscLogOn(void)
{
    DISCLOG* log = CurrentLog();
    return log ? log->enabled : 0;
}

void InitDiscLog(DISCLOG* log, int capacity)
{
    if (!log || !log->enabled) return;
    FreeLogArrays(log);
    // Zero and negative capacities both become 20; earlier arrays are freed, so the log restarts
    // empty.
    log->capacity = capacity == 0 ? 20 : capacity;
    log->count = 0;
    if (log->capacity <= 0) log->capacity = 20;
    log->entries = static_cast<DiscLogEntry*>(calloc(static_cast<size_t>(log->capacity), sizeof(DiscLogEntry)));
    log->sorted = static_cast<DiscLogEntry**>(calloc(static_cast<size_t>(log->capacity), sizeof(DiscLogEntry*)));
    if (!log->entries || !log->sorted) {
        FreeLogArrays(log);
        log->capacity = 0;
        FatalAllocError("InitDiscLog");
    }
}

void ClearDiscLog(DISCLOG* log)
{
    if (!log || !log->enabled || !log->entries) return;
    // Keeps arrays and capacity, so later entries need no growth.
    memset(log->entries, 0, static_cast<size_t>(log->capacity) * sizeof(DiscLogEntry));
    memset(log->sorted, 0, static_cast<size_t>(log->capacity) * sizeof(DiscLogEntry*));
    log->count = 0;
}

// Releases the log and clears the system's reference, so later logging calls find no log.
void FreeDiscLog(void)
{
    ZYRSystem* s = GetCurrentSystem();
    if (!s || !s->disconLog) return;
    FreeLogArrays(s->disconLog);
    free(s->disconLog);
    s->disconLog = nullptr;
}

// One entry per name and instance, with repeats counted; the kind kept is the first occurrence's.
// The scan stops at the first greater entry: with (A,1) and (B,2) logged, adding (B,1) stops at
// position 1, where its pointer goes, while the entry itself is stored at the end of entries.
void AddDiscLogEntry(int kind, const char* name, int instance)
{
    if (kind != 0 && kind != 2) return;
    DISCLOG* log = CurrentLog();
    if (!log) return;
    char key[DISCLOG_NAME_SIZE];
    // Names are cut to DISCLOG_NAME_SIZE - 1 bytes, so names differing only beyond that count as
    // one.
    CopyName(key, sizeof key, name);
    int at = 0;
    for (; at < log->count; ++at) {
        DiscLogEntry* e = log->sorted[at];
        int c = strcmp(e->name, key);
        if (c == 0) {
            if (e->instance == instance) {
                ++e->count;
                return;
            }
            if (instance < e->instance) break;
        } else if (c > 0) {
            break;
        }
    }
    // A log that was never initialised, or is full, grows before the entry is stored.
    if (log->count + 1 >= log->capacity) GrowDiscLog(log);
    DiscLogEntry* e = &log->entries[log->count];
    e->kind = kind;
    memcpy(e->name, key, sizeof key);
    e->instance = instance;
    e->count = 1;
    // Opens the gap at position at; count - at is 0 when the entry sorts last.
    memmove(log->sorted + at + 1, log->sorted + at, static_cast<size_t>(log->count - at) * sizeof(DiscLogEntry*));
    log->sorted[at] = e;
    ++log->count;
}

}  // extern "C"
