// Bounded data-file readers and the locked switching routines (sign, friction).
#include "numerics/tables/data_readers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/discontinuity.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/zyr_system.h"

namespace {

// Drops the rest of the current line, however long, including its end.
void DropRestOfLine(FILE* f)
{
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') {
    }
}

// A value that cannot be used. When `unread` is given, the value could not be read from it: a
// word that stands there and is no number is named with its line.
[[noreturn]] void InvalidData(const char* path, FILE* unread = nullptr)
{
    FPrintMessage(stderr, "Invalid data in file %s.\n", path ? path : "");
    const std::string word = unread ? zyr::StopWordProblem(unread, path) : std::string();
    if (!word.empty()) FPrintMessage(stderr, "%s\n", word.c_str());
    ExitSimulation(1);
}

void Report()
{
    const int changed = 1;
    FlagDiscon(&changed);
}

}  // namespace

extern "C" {

void skipcomment(FILE* f)
{
    int c;
    // A comment line is dropped whole: a bounded line read left a long one's rest to be read as data.
    while ((c = std::getc(f)) == '#') DropRestOfLine(f);
    if (c != EOF) std::ungetc(c, f);
}

int readboundedint(FILE* f, int min, int max, const char* path)
{
    int value = 0;
    // Only a whole word is a number: "12abc" is invalid data, not 12 with "abc" left for the next read.
    if (!zyr::ReadStreamInteger(f, &value)) InvalidData(path, f);
    if (value < min || value > max) InvalidData(path);
    DropRestOfLine(f);
    return value;
}

double readboundeddouble(FILE* f, double min, double max, const char* path)
{
    double value = 0.0;
    // A number beyond the range of doubles, inf or nan is no valid data either: "Invalid data in
    // file" comes first, then what is wrong with the number, and the run stops.
    if (!zyr::ReadStreamReal(f, path, &value, true)) InvalidData(path, f);
    if (!(value >= min && value <= max)) InvalidData(path);
    DropRestOfLine(f);
    return value;
}

void discsign(double* value, int* sign)
{
    const double v = *value;
    if (GetDisconMode() == 0) {
        *sign = (v < 0.0 || std::isnan(v)) ? -1 : 1;
        return;
    }
    if (*sign == -1 ? v >= 0.0 : v < 0.0) Report();
}

int discsignup(double* value, int* sign)
{
    const int before = *sign;
    discsign(value, sign);
    return before == -1 && *sign == 1;
}

void frictionforce(double* mass, double* k2, double* force, double* k1, double* dynamicFriction, double* staticFriction,
                   double* k3, double* velocity, double* result, int* state)
{
    const double F = *force, Fd = *dynamicFriction;
    double Fs = *staticFriction;
    double v = *velocity;  // a local copy: the caller's velocity is not changed
    // Every force is divided by the mass (an acceleration), unless the mass is 0.
    const double divisor = *mass != 0.0 ? *mass : 1.0;
    if (Fd == 0.0 && Fs == 0.0) {
        *result = (F - *k1 * v - *k3 * std::fabs(v) * v - *k2 * v) / divisor;
        return;
    }
    const bool locked = GetDisconMode() != 0;
    if (!locked && !isfirstcall()) {
        if ((*state == 1 && v < 0.0) || (*state == -1 && v > 0.0)) {
            // the velocity changed sign while moving: the body passes through rest
            v = 0.0;
            // the force along the direction of motion: F moving forward, -F moving backward
            const double drive = *state == 1 ? F : -F;
            if (*mass == 0.0 && drive > Fs) Fs = drive;
        }
    }
    const bool forward = v > 0.0 || (v == 0.0 && F > Fs);
    const bool backward = v < 0.0 || (v == 0.0 && -F > Fs);
    if (!locked) *state = forward ? 1 : (backward ? -1 : 0);
    double r;
    if (*state == 1) {
        r = F - Fd - *k1 * v - *k3 * v * v - *k2 * v;
        if (!forward) Report();
    } else if (*state == -1) {
        r = F + Fd - *k1 * v + *k3 * v * v - *k2 * v;
        if (!backward) Report();
    } else {
        r = 0.0;
        if (forward || backward) Report();
    }
    *result = r / divisor;
}

}  // extern "C"
