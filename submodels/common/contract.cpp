/*
 * Prints the submodel checks and stops to the error stream: Fatal and Warn raise an instance's
 * severity, Finish turns it into a run stop or a warning line, and ReportBranch hands a changed
 * branch to FlagDiscon.
 */
#include "submodels/common/contract.h"

#include <cstdarg>
#include <cstdio>

#include "core/discontinuity.h"
#include "core/messages.h"

namespace zyr::submodels {

void Checks::Fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VFPrintMessage(stderr, format, args);
    va_end(args);
    Raise(kFatal);
}

void Checks::Warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VFPrintMessage(stderr, format, args);
    va_end(args);
    Raise(kWarning);
}

bool Checks::Range(const char* title, int value, int low, int high)
{
    if (value >= low && value <= high) return true;
    // A value outside the range, such as 3 in [1..2], only marks the severity fatal and returns
    // false; the run stops later, in Finish, after every check has printed.
    Fatal("\n%s must be in range [%d..%d].\n", title, low, high);
    return false;
}

void Checks::Finish() const
{
    // FatalStop never returns, so a fatal severity never also prints the warning line.
    if (severity_ == kFatal) FatalStop(type_, instance_);
    if (severity_ == kWarning) WarningLine(type_, instance_);
}

void FatalStop(const char* type, int instance)
{
    FPrintMessage(stderr, "\nFatal error in %s instance %d.\n", type, instance);
    TerminateRun(1);
}

void TerminateRun(int status)
{
    FPrintMessage(stderr, "Terminating the program.\n");
    ExitSimulation(status);
}

void WarningLine(const char* type, int instance)
{
    FPrintMessage(stderr, "\nWarning in %s instance %d.\n", type, instance);
}

void WarningAtTime(const char* type, int instance, double t)
{
    FPrintMessage(stderr, "\nWarning in %s instance %d at time %g.\n", type, instance, t);
}

void OnceOnlyLine()
{
    FPrintMessage(stderr, "\nSo as not to slow down the simulation, this warning will be issued only once.\n");
}

void ReportBranch(bool changed)
{
    // FlagDiscon takes an int's address, so the bool becomes a local 0 or 1.
    const int answer = changed ? 1 : 0;
    FlagDiscon(&answer);
}

}  // namespace zyr::submodels
