// What every submodel routine shares: the checks of an initialiser, reported one after the other
// and closed by the fatal or the warning lines, and the run-time stops and warnings that name the
// type and the instance. Every text goes to the error stream through the system's messages.
#pragma once

namespace zyr::submodels {

enum Severity { kOk = 0, kWarning = 1, kFatal = 2 };

// The checks of one instance's initialiser. Each failed check prints its text and raises the
// severity; Finish() then ends the run (fatal) or prints the warning line (warning only).
class Checks {
public:
    Checks(const char* type, int instance) : type_(type), instance_(instance) {}

    // Prints the text (printf-style) and raises the severity to fatal or to warning.
    void Fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An option outside [low..high]: "\n<title> must be in range [<low>..<high>].\n", fatal.
    // Returns true when the value is in range.
    bool Range(const char* title, int value, int low, int high);
    void Raise(Severity s)
    {
        if (s > severity_) severity_ = s;
    }
    Severity severity() const { return severity_; }
    bool fatal() const { return severity_ == kFatal; }

    // Fatal: the fatal lines and ExitSimulation(1), no return. Warning: the warning line.
    void Finish() const;

private:
    const char* type_;
    int instance_;
    Severity severity_ = kOk;
};

// "\nFatal error in <type> instance <n>.\n", "Terminating the program.\n", ExitSimulation(1).
[[noreturn]] void FatalStop(const char* type, int instance);
// "Terminating the program.\n" and ExitSimulation(status): a stop that names no instance.
[[noreturn]] void TerminateRun(int status);
// "\nWarning in <type> instance <n>.\n"
void WarningLine(const char* type, int instance);
// "\nWarning in <type> instance <n> at time <t>.\n"
void WarningAtTime(const char* type, int instance, double t);
// The closing line of a once-only warning.
void OnceOnlyLine();

// The branch test of a locked evaluation: hands 1 to FlagDiscon when the held branch no longer
// holds (the kernel acts on it only in the reporting mode).
void ReportBranch(bool changed);

}  // namespace zyr::submodels
