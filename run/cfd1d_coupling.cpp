#include "run/cfd1d_coupling.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_names.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"

struct Cfd1dState {
    int mode = 0;
    int first = 0;
    int second = 0;
    char buffer[512] = {};
    const char* fileName = nullptr;
    int stopRequest = 0;
    double stopTime = 0.0;
};

namespace {

// Lives until the process ends, as the coupling partner may call at any time.
Cfd1dState* g_state = nullptr;
int g_updateRequest = 0;

Cfd1dState* State()
{
    if (!g_state) g_state = new Cfd1dState();
    return g_state;
}

// The name is formed apart from the record's buffer: the base may be the record's own name,
// handed back by GetCfd1dFileName.
int FormatName(Cfd1dState* s, const char* base, const char* suffix)
{
    std::string name = std::string(base) + ".cfd1d.dp";
    if (suffix) name += std::string(".") + suffix;
    if (name.size() >= sizeof s->buffer) {
        s->buffer[0] = '\0';
        s->fileName = nullptr;
        return -1;
    }
    std::memcpy(s->buffer, name.c_str(), name.size() + 1);
    s->fileName = s->buffer;
    return 0;
}

}  // namespace

extern "C" {

Cfd1dState* SetCfd1dMode(int mode)
{
    State()->mode = mode;
    return g_state;
}

Cfd1dState* SetCfd1dMode2(int first, int second)
{
    Cfd1dState* s = State();
    s->mode = 2;
    s->first = first;
    s->second = second;
    return s;
}

int IsCfd1dActive(void) { return g_state && g_state->mode != 0; }
int IsCfd1dMode1(void) { return g_state && g_state->mode == 1; }
int IsCfd1dMode2(void) { return g_state && g_state->mode == 2; }

void GetCfd1dNumbers(int* first, int* second)
{
    *first = g_state ? g_state->first : 0;
    *second = g_state ? g_state->second : 0;
}

int SetCfd1dFileName(const char* base, const char* suffix)
{
    if (!g_state || !base) return -1;
    return FormatName(g_state, base, suffix);
}

const char* GetCfd1dFileName(void)
{
    if (!g_state) return nullptr;
    if (g_state->mode == 1 && !g_state->fileName && GetCurrentSystem()) {
        const char* dir = GetInputDir();
        const char* name = GetSystemName();
        const std::string base = std::string(dir ? dir : ".") + "/" + (name ? name : "");
        // The run suffix of a batch run; asking stops a run whose run type is not set yet.
        FormatName(g_state, base.c_str(), isbatchrun() ? GetRunSuffix() : nullptr);
    }
    return g_state->fileName;
}

void RequestCfd1dStop(double t)
{
    if (!g_state) return;
    g_state->stopRequest = 1;
    g_state->stopTime = t;
}

int GetCfd1dStopFlag(void) { return g_state ? g_state->stopRequest : 0; }
int Cfd1dStopRequested(void) { return g_state && g_state->mode == 2 ? g_state->stopRequest : 0; }
double GetCfd1dStopTime(void) { return g_state ? g_state->stopTime : 0.0; }
void RequestCfd1dUpdate(void) { g_updateRequest = 1; }
int Cfd1dUpdateRequested(void) { return g_updateRequest; }
void Cfd1dClearUpdate(void) { g_updateRequest = 0; }

}  // extern "C"
