/*
 * Builds the simulation options record and fills it from a run-parameter file, from two strings or
 * from the public parameter structs. ReadRunParamNumbers opens the file, and NumberReader reads 8
 * reals and then 10 integers a word at a time, through TextReader, which range-checks each number.
 * Any problem becomes one message in errorText. Only after every number is read does
 * ConvertRunParams map the arrays onto the record's fields. The Set/Get pairs translate between
 * the public structs and the record's run-type word and option fields, and LoadInterfaceRunParams
 * fills the cosimulation arrays either from the current system's master options or from local
 * settings.
 */
#include "run/sim_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/run_file_open.h"

namespace {

constexpr int kReals = zyr::runtime::kRunParamReals;
constexpr int kIntegers = zyr::runtime::kRunParamIntegers;

// Unlike ResetSImOptions, which zero-fills the whole record, the start values put 1e30 in the
// final time and the maximum step.
void StartValues(SImOptions* o)
{
    *o = SImOptions{};
    o->finalTime = 1e30;
    o->maximumStep = 1e30;
}

// Truncation toward zero that stays defined for values outside the int range and for NaN.
int TruncateToInt(double x)
{
    // NaN gives 0, and values at or beyond the int limits clamp to them: 3.9 gives 3, -3.9 gives
    // -3, 1e10 gives INT_MAX.
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (x <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// The bit argument may be a mask of several bits; all of them are set or cleared together.
void SetBit(int& word, int bit, int on)
{
    if (on)
        word |= bit;
    else
        word &= ~bit;
}

// A null errorText is skipped, so the caller gets only the 0 return.
void WriteError(char* errorText, const char* format, const char* path)
{
    // A long path is cut so that the text stays within the caller's buffer.
    if (errorText) snprintf(errorText, ZYR_RUN_PARAM_ERROR_SIZE, format, path);
}

// Reads numbers as scanf's "%le" and "%d" do (leading white space skipped, the longest
// number at the position taken, the rest left for the next one) from a text in memory, but
// with their range checked: strtol and strtod report values out of range, where "%d" has
// undefined behaviour.
class TextReader {
public:
    explicit TextReader(const char* text) : at_(text) {}

    // Only kOk counts: a missing number, one out of range, and NaN all give false, with no
    // message.
    bool Real(double* value) { return Parse(value, nullptr) == kOk; }
    bool Integer(int* value) { return Parse(nullptr, value) == kOk; }

    enum Result { kOk, kNone, kOutOfRange, kNotANumber };

    // One number at the position, which moves past it.
    Result Parse(double* real, int* integer)
    {
        while (*at_ && isspace(static_cast<unsigned char>(*at_))) ++at_;
        // Nothing but white space is left; the position stays at the end of the text.
        if (!*at_) return kNone;
        const char* after = nullptr;
        const zyr::NumberText read =
            real ? zyr::ReadNumberText(at_, &after, real) : zyr::ReadIntegerText(at_, &after, integer);
        if (read == zyr::NumberText::kNone) return kNone;
        // The position moves past the number even when it is out of range, so Position() minus the
        // start gives that number's text length for the message.
        at_ = after;
        if (read == zyr::NumberText::kOutOfRange) return kOutOfRange;
        // A value that is not a number would make every comparison of the run false.
        if (real && std::isnan(*real)) return kNotANumber;
        return kOk;
    }

    const char* Position() const { return at_; }

private:
    const char* at_;
};

// Markers that Next returns in place of a message; ReadRunParamNumbers compares against them to
// choose its own text, and an empty string means success.
const char* const kShort = "short";
const char* const kNul = "nul";

// The numbers of a run-parameter file, read one white-space-separated word at a time (a
// number never spans white space), so that a word of any length is read whole.
class NumberReader {
public:
    explicit NumberReader(FILE* file) : file_(file) {}

    std::string Real(double* value, int position) { return Next(value, nullptr, "real", position); }
    std::string Integer(int* value, int position) { return Next(nullptr, value, "integer", position); }

    // The line (from 1) of the word being read, for the message.
    long Line() const { return wordLine_; }

private:
    // Numbers in one word are read in turn from offset_, so "1.0-2.0" gives two reals, as scanf
    // would. A new word is read only when the current one is used up.
    std::string Next(double* real, int* integer, const char* kind, int position)
    {
        // The file ends before all 18 numbers: kShort.
        if (offset_ >= word_.size() && !ReadWord()) return kShort;
        // A word that holds a NUL byte is refused: its numbers would be read cut at the NUL.
        if (word_.find('\0') != std::string::npos) return kNul;
        TextReader reader(word_.c_str() + offset_);
        const char* start = reader.Position();
        const TextReader::Result result = reader.Parse(real, integer);
        if (result == TextReader::kNone) {
            // A word that holds no number here. Where it goes on from the number before
            // ("1.0x"), that number's field is at fault: its text is named whole, with the word
            // when the field began within it.
            const bool rest = offset_ > 0;
            const size_t from = rest ? lastStart_ : offset_;
            std::string text = Shown(word_.c_str() + from, word_.size() - from);
            if (from > 0) text += " of " + Shown(word_.c_str(), word_.size());
            return (rest ? lastField_ : std::string(kind) + " " + std::to_string(position)) + " (" + text +
                   ") is not a number";
        }
        size_t length = static_cast<size_t>(reader.Position() - start);
        // An integer written with a fraction or an exponent (8.5, 1e400) is named whole: read
        // as "%d" reads it, its digits would be taken and the rest blamed on the next integer.
        const char next = start[length];
        // Example: for "8.5", ReadIntegerText takes "8" (length 1) and ReadNumberText reads "8.5"
        // (length 3), giving "integer 1 (8.5) is not written as an integer". For "3e9" the value
        // exceeds INT_MAX, which adds "and is out of range".
        if (integer && (next == '.' || next == 'e' || next == 'E')) {
            double value = 0;
            const char* end = start;
            const bool read = zyr::ReadNumberText(start, &end, &value) == zyr::NumberText::kOk;
            const size_t realLength = static_cast<size_t>(end - start);
            if (realLength > length) {
                const bool inRange = read && std::fabs(value) <= static_cast<double>(std::numeric_limits<int>::max());
                return std::string(kind) + " " + std::to_string(position) + " (" + Shown(start, realLength) +
                       ") is not written as an integer" + (inRange ? "" : " and is out of range");
            }
        }
        const std::string named = std::string(kind) + " " + std::to_string(position) + " (" + Shown(start, length) + ")";
        // Out-of-range and NaN fields stop the reading with their text named; the offset does not
        // move.
        if (result == TextReader::kOutOfRange) return named + " is out of range";
        if (result == TextReader::kNotANumber) return named + " is not a number";
        // Only a field read successfully is remembered, for a later failure in the same word to
        // blame.
        lastField_ = std::string(kind) + " " + std::to_string(position);
        lastStart_ = offset_;
        offset_ += length;
        return {};
    }

    // At most 40 characters of a text, "..." marking a cut.
    static std::string Shown(const char* text, size_t length)
    {
        // A 50-character text shows its first 40 characters followed by "...".
        return std::string(text, std::min<size_t>(length, 40)) + (length > 40 ? "..." : "");
    }

    // Skips blanks (counting newlines), records the line on which the word starts, then reads up
    // to the next blank or the end of the file. It returns false only when the file ends before
    // any word character.
    bool ReadWord()
    {
        word_.clear();
        offset_ = 0;
        int c = 0;
        while ((c = getc_unlocked(file_)) != EOF && IsSpace(c)) {
            if (c == '\n') ++line_;
        }
        wordLine_ = line_;
        while (c != EOF && !IsSpace(c)) {
            word_.push_back(static_cast<char>(c));
            c = getc_unlocked(file_);
        }
        // The blank that ended the word is read: a newline among them is counted here.
        if (c == '\n') ++line_;
        return !word_.empty();
    }

    // White space as scanf's conversions skip it in the C locale.
    static bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    FILE* file_;
    std::string word_;
    size_t offset_ = 0;
    // The field last read ("real 3") and where in the word its text began.
    std::string lastField_;
    size_t lastStart_ = 0;
    // line_ counts the newlines consumed so far, while wordLine_ keeps the line on which the
    // current word began, which is what Line() reports.
    long line_ = 1;
    long wordLine_ = 1;
};

}  // namespace

namespace zyr::runtime {

SImOptions* NewSImOptions()
{
    auto* o = static_cast<SImOptions*>(malloc(sizeof(SImOptions)));
    if (o) StartValues(o);
    return o;
}

}  // namespace zyr::runtime

extern "C" {

SImOptions* CreateSImOptions(void)
{
    SImOptions* o = zyr::runtime::NewSImOptions();
    // A null record is handed to FatalAllocError with this function's name.
    if (!o) FatalAllocError("CreateSImOptions");
    return o;
}

void FreeSImOptions(SImOptions* options) { free(options); }

void ResetSImOptions(SImOptions* options)
{
    // Every field becomes 0, the final time and maximum step included, unlike the 1e30 start
    // values of NewSImOptions.
    if (options) memset(options, 0, sizeof *options);
}

int ReadRunParamFile(SImOptions* options, const char* path, char* errorText)
{
    // The numbers go into local arrays first, so a failure at any point leaves the options as they
    // were.
    double reals[kReals];
    int integers[kIntegers];
    if (!zyr::runtime::ReadRunParamNumbers(path, reals, integers, errorText)) return 0;
    ConvertRunParams(options, reals, kReals, integers, kIntegers);
    return 1;
}

}  // extern "C"

namespace zyr::runtime {

int ReadRunParamNumbers(const char* path, double* reals, int* integers, char* errorText)
{
    const zyr::RunFileOpen opened = zyr::OpenRunFile(path);
    FILE* f = opened.file;
    if (!f) {
        // A null path is shown as empty text, with whatever detail the open attempt reports
        // appended.
        WriteError(errorText, "Unable to open file %s\n", (std::string(path ? path : "") + opened.Detail()).c_str());
        return 0;
    }
    NumberReader reader(f);
    std::string problem;
    // Reals come first, then integers, in file order; the first problem stops both loops, so the
    // arrays can be partly filled when this returns 0.
    for (int i = 0; problem.empty() && i < kReals; ++i) problem = reader.Real(&reals[i], i + 1);
    for (int i = 0; problem.empty() && i < kIntegers; ++i) problem = reader.Integer(&integers[i], i + 1);
    // The file is closed before any message is written, on every path past the open.
    fclose(f);
    // Too few numbers: for instance 8 reals and only 9 integers.
    if (problem == kShort) {
        WriteError(errorText, "Unable to read file %s\n", path);
        return 0;
    }
    if (problem == kNul) {
        WriteError(errorText, "%s\n", zyr::NulLineMessage(path, reader.Line()).c_str());
        return 0;
    }
    if (!problem.empty()) {
        if (errorText)
            snprintf(errorText, ZYR_RUN_PARAM_ERROR_SIZE, "Unable to read file %s, line %ld: %s\n", path,
                     reader.Line(), problem.c_str());
        return 0;
    }
    return 1;
}

}  // namespace zyr::runtime

extern "C" {

// strings[0] holds the 8 reals and strings[1] the 10 integers; any text after them is ignored. A
// failure gives 0 without a message.
int ReadRunParamStrings(SImOptions* options, const char** strings, int count)
{
    if (!strings || count < 2 || !strings[0] || !strings[1]) return 0;
    double r[kReals];
    int n[kIntegers];
    TextReader reals(strings[0]);
    TextReader integers(strings[1]);
    for (int i = 0; i < kReals; ++i)
        if (!reals.Real(&r[i])) return 0;
    for (int i = 0; i < kIntegers; ++i)
        if (!integers.Integer(&n[i])) return 0;
    ConvertRunParams(options, r, kReals, n, kIntegers);
    return 1;
}

void ConvertRunParams(SImOptions* o, const double* reals, int realCount, const int* integers, int integerCount)
{
    // Too few numbers, or a null pointer, leaves the record unchanged without any report.
    if (!o || !reals || !integers || realCount < kReals || integerCount < kIntegers) return;
    o->startTime = reals[0];
    o->finalTime = reals[1];
    o->printInterval = reals[2];
    o->maximumStep = reals[3];
    o->tolerance = reals[4];
    o->fixedStep = reals[5];
    // The order is read as a real: 4.7 becomes 4.
    o->fixedStepOrder = TruncateToInt(reals[6]);
    o->extraValue = reals[7];
    o->errorType = integers[0];
    o->monitorMode = integers[1];
    o->outputAtDiscontinuities = integers[2];
    o->runParamFlag8 = integers[3];
    o->runType = integers[4];
    // The run-type word gives two flags: for 32, fixed step 1 and Adams-Bashforth 1; for 96 (32 +
    // 64), fixed step 1 and Adams-Bashforth 0.
    o->fixedStepIntegration = (integers[4] & ZYR_RUNTYPE_FIXED_STEP) ? 1 : 0;
    o->adamsBashforth = (integers[4] & ZYR_RUNTYPE_RUNGE_KUTTA) ? 0 : 1;
    o->maxStepWithinPrintInterval = integers[5];
    o->stabilizingOptions = integers[6];
    o->stateModificationCheck = integers[7];
    o->outputOptions = integers[8];
    o->extraFlag = integers[9];
}

void SetDefaultTolerances(SImOptions* o)
{
    if (!o) return;
    // With a tolerance of 1e-4: type 0 sets both tolerances to 1e-4, type 1 sets absolute 1e-16
    // and relative 1e-4, and type 2 or any other value sets absolute 1e-4 and relative 0.
    if (o->errorType == 0) {
        o->absoluteTolerance = o->tolerance;
        o->relativeTolerance = o->tolerance;
    } else if (o->errorType == 1) {
        o->absoluteTolerance = 1e-16;
        o->relativeTolerance = o->tolerance;
    } else {
        o->absoluteTolerance = o->tolerance;
        o->relativeTolerance = 0.0;
    }
}

void SetIntegrationParams(SImOptions* o, const ZYRIntegrationParams* p)
{
    if (!o || !p) return;
    // Only the chosen mode's fields are written, so the other mode's values stay for a later
    // switch back. Only the fixed-step bit of the run type changes; fixedStepIntegration and the
    // Runge-Kutta bit are left as they are.
    if (p->fixed) {
        o->runType |= ZYR_RUNTYPE_FIXED_STEP;
        o->fixedStep = p->step;
        o->fixedStepOrder = p->order;
        o->adamsBashforth = p->family;
    } else {
        o->runType &= ~ZYR_RUNTYPE_FIXED_STEP;
        o->maximumStep = p->step;
        o->tolerance = p->tolerance;
        o->errorType = p->errorType;
    }
}

void GetIntegrationParams(const SImOptions* o, ZYRIntegrationParams* p)
{
    if (!o || !p) return;
    p->fixed = (o->runType & ZYR_RUNTYPE_FIXED_STEP) ? 1 : 0;
    // Only the chosen mode's fields of p are written; the rest keep what the caller put there.
    if (p->fixed) {
        p->step = o->fixedStep;
        p->order = o->fixedStepOrder;
        p->family = o->adamsBashforth;
    } else {
        p->step = o->maximumStep;
        p->tolerance = o->tolerance;
        p->errorType = o->errorType;
    }
}

void SetRunParams(SImOptions* o, const ZYRRunParams* p)
{
    if (!o || !p) return;
    o->startTime = p->startTime;
    o->finalTime = p->finalTime;
    o->printInterval = p->printInterval;
    // Only these four bits of flags are used, each passed through SetRunParamFlag.
    SetRunParamFlag(o, ZYR_RUN_FLAG_CONTINUATION, p->flags & ZYR_RUN_FLAG_CONTINUATION);
    SetRunParamFlag(o, ZYR_RUN_FLAG_USE_FINAL_VALUES, p->flags & ZYR_RUN_FLAG_USE_FINAL_VALUES);
    SetRunParamFlag(o, ZYR_RUN_FLAG_MONITOR, p->flags & ZYR_RUN_FLAG_MONITOR);
    SetRunParamFlag(o, ZYR_RUN_FLAG_PARAM_FLAG_8, p->flags & ZYR_RUN_FLAG_PARAM_FLAG_8);
}

void GetRunParams(const SImOptions* o, ZYRRunParams* p)
{
    if (!o || !p) return;
    p->startTime = o->startTime;
    p->finalTime = o->finalTime;
    p->printInterval = o->printInterval;
    // The monitor flag is set for any mode other than 2, so a mode of 1 also reports it as on.
    p->flags = (o->runType & ZYR_RUNTYPE_CONTINUATION ? ZYR_RUN_FLAG_CONTINUATION : 0) |
               (o->runType & ZYR_RUNTYPE_USE_FINAL_VALUES ? ZYR_RUN_FLAG_USE_FINAL_VALUES : 0) |
               (o->monitorMode != 2 ? ZYR_RUN_FLAG_MONITOR : 0) | (o->runParamFlag8 ? ZYR_RUN_FLAG_PARAM_FLAG_8 : 0);
}

void SetSolverOptions(SImOptions* o, const ZYRSolverOptions* solver)
{
    if (!o || !solver) return;
    // Values 1 to 3 select the stabilizing and dynamic bits; any other value leaves them as they
    // are.
    switch (solver->runType) {
    case 1: o->runType = (o->runType | ZYR_RUNTYPE_STABILIZING) & ~ZYR_RUNTYPE_DYNAMIC; break;
    case 2: o->runType = (o->runType | ZYR_RUNTYPE_DYNAMIC) & ~ZYR_RUNTYPE_STABILIZING; break;
    case 3: o->runType |= ZYR_RUNTYPE_STABILIZING | ZYR_RUNTYPE_DYNAMIC; break;
    default: break;
    }
    // Codes 1, 2, 4 and so on up to 512 each set or clear their option from optionBits, so every
    // solver option is overwritten.
    for (int code = 1; code <= ZYR_SOLVER_OUTPUT_POWER; code <<= 1)
        SetSolverOptionFlag(o, code, solver->optionBits & code);
}

void GetSolverOptions(const SImOptions* o, ZYRSolverOptions* solver)
{
    if (!o || !solver) return;
    // This extracts the stabilizing and dynamic bits: 12 gives 3, and 40 (8 + 32) gives 2.
    solver->runType = (o->runType / 4) % 4;
    int bits = 0;
    if (o->outputAtDiscontinuities) bits |= ZYR_SOLVER_OUTPUT_AT_DISCONTINUITIES;
    if (o->runType & ZYR_RUNTYPE_HOLD_INPUTS) bits |= ZYR_SOLVER_HOLD_INPUTS;
    if (o->stabilizingOptions & ZYR_STABILIZING_LOCK_NON_PROPAGATING)
        bits |= ZYR_SOLVER_STABILIZING_LOCK_NON_PROPAGATING;
    if (o->stabilizingOptions & ZYR_STABILIZING_REPORT_RANK) bits |= ZYR_SOLVER_STABILIZING_REPORT_RANK;
    if (o->maxStepWithinPrintInterval) bits |= ZYR_SOLVER_MAX_STEP_WITHIN_PRINT_INTERVAL;
    if (o->stateModificationCheck) bits |= ZYR_SOLVER_STATE_MODIFICATION_CHECK;
    if (o->runType & ZYR_RUNTYPE_FULL_MODEL_JACOBIAN) bits |= ZYR_SOLVER_FULL_MODEL_JACOBIAN;
    if (o->outputOptions & ZYR_OUTPUT_ACTIVITY) bits |= ZYR_SOLVER_OUTPUT_ACTIVITY;
    if (o->outputOptions & ZYR_OUTPUT_EXTRA) bits |= ZYR_SOLVER_OUTPUT_EXTRA;
    if (o->outputOptions & ZYR_OUTPUT_POWER) bits |= ZYR_SOLVER_OUTPUT_POWER;
    solver->optionBits = bits;
}

int SetRunParamFlag(SImOptions* o, int code, int flag)
{
    if (!o) return 1;
    int on = flag ? 1 : 0;
    switch (code) {
    case ZYR_RUN_FLAG_CONTINUATION: SetBit(o->runType, ZYR_RUNTYPE_CONTINUATION, on); return 0;
    case ZYR_RUN_FLAG_USE_FINAL_VALUES: SetBit(o->runType, ZYR_RUNTYPE_USE_FINAL_VALUES, on); return 0;
    // Turning monitoring on replaces any earlier mode with 0, and turning it off sets 2.
    case ZYR_RUN_FLAG_MONITOR: o->monitorMode = on ? 0 : 2; return 0;
    case ZYR_RUN_FLAG_PARAM_FLAG_8: o->runParamFlag8 = on; return 0;
    default: return 1;
    }
}

int SetSolverOptionFlag(SImOptions* o, int code, int flag)
{
    if (!o) return 1;
    int on = flag ? 1 : 0;
    switch (code) {
    case ZYR_SOLVER_OUTPUT_AT_DISCONTINUITIES: o->outputAtDiscontinuities = on; return 0;
    case ZYR_SOLVER_HOLD_INPUTS: SetBit(o->runType, ZYR_RUNTYPE_HOLD_INPUTS, on); return 0;
    case ZYR_SOLVER_STABILIZING_LOCK_NON_PROPAGATING:
        SetBit(o->stabilizingOptions, ZYR_STABILIZING_LOCK_NON_PROPAGATING, on);
        return 0;
    case ZYR_SOLVER_STABILIZING_REPORT_RANK: SetBit(o->stabilizingOptions, ZYR_STABILIZING_REPORT_RANK, on); return 0;
    case ZYR_SOLVER_MAX_STEP_WITHIN_PRINT_INTERVAL: o->maxStepWithinPrintInterval = on; return 0;
    case ZYR_SOLVER_STATE_MODIFICATION_CHECK: o->stateModificationCheck = on; return 0;
    case ZYR_SOLVER_FULL_MODEL_JACOBIAN: SetBit(o->runType, ZYR_RUNTYPE_FULL_MODEL_JACOBIAN, on); return 0;
    case ZYR_SOLVER_OUTPUT_ACTIVITY: SetBit(o->outputOptions, ZYR_OUTPUT_ACTIVITY, on); return 0;
    case ZYR_SOLVER_OUTPUT_EXTRA: SetBit(o->outputOptions, ZYR_OUTPUT_EXTRA, on); return 0;
    case ZYR_SOLVER_OUTPUT_POWER: SetBit(o->outputOptions, ZYR_OUTPUT_POWER, on); return 0;
    default: return 1;
    }
}

int SetExtraOptionFlag(SImOptions* o, int code, int flag)
{
    if (!o || code != 1) return 1;
    // Only code 1 is known, and any non-zero flag is stored as 1.
    o->extraFlag = flag != 0;
    return 0;
}

void SetExtraOptions(SImOptions* o, const ZYRExtraOptions* extra)
{
    if (!o || !extra) return;
    o->extraValue = extra->value;
    // Only the lowest bit of flags is used.
    o->extraFlag = extra->flags & 1;
}

void SetStateModificationCheck(ZYRSystem* system)
{
    if (system && system->options) system->options->stateModificationCheck = 1;
}

int GetStateModificationCheck(ZYRSystem* system)
{
    return system && system->options ? system->options->stateModificationCheck : 0;
}

void LoadInterfaceRunParams(const int settings[11], int out[8], const double times[3], double outReals[3])
{
    // Setting 1 copies the current system's master options. A missing master record, or one whose
    // tolerance is 0, ends the simulation with exit code 1.
    if (settings[0] == 1) {
        ZYRSystem* s = GetCurrentSystem();
        const SImOptions* m = s ? s->masterOptions : nullptr;
        if (!m || m->tolerance == 0.0) {
            FPrintMessage(stderr, "Impossible to load master run parameters when using this cosimulation\n");
            FPrintMessage(stderr, "interface. Change slave settings to use local run parameters.\n");
            ExitSimulation(1);
        }
        out[0] = m->errorType;
        out[1] = m->monitorMode;
        out[2] = m->outputAtDiscontinuities;
        out[3] = m->runParamFlag8;
        out[4] = m->maxStepWithinPrintInterval;
        out[5] = 0;
        // The master run type is passed on without its stabilizing bit.
        out[6] = m->runType & ~ZYR_RUNTYPE_STABILIZING;
        out[7] = settings[10];
        outReals[0] = m->maximumStep;
        outReals[1] = m->printInterval;
        outReals[2] = m->tolerance;
        return;
    }
    // With local settings, the error type is one less than settings[1], and a settings[5] other
    // than 1 turns on the limit of the maximum step to the print interval.
    out[0] = settings[1] - 1;
    out[1] = 0;
    out[2] = settings[2] == 1 ? 1 : 0;
    out[3] = settings[4] == 1 ? 1 : 0;
    out[4] = settings[5] != 1 ? 1 : 0;
    out[5] = 0;
    // The run type starts from 8 (dynamic) and adds 1, 2, 256 and 16 for settings 6 to 9:
    // settings[6] and settings[9] equal to 1 give 25.
    out[6] = 8 + (settings[6] == 1 ? 1 : 0) + (settings[7] == 1 ? 2 : 0) + (settings[8] == 1 ? 256 : 0) +
             (settings[9] == 1 ? 16 : 0);
    out[7] = settings[10];
    // The reals come out in the order maximum step, print interval, tolerance, taken from
    // times[2], times[0] and times[1].
    outReals[0] = times[2];
    outReals[1] = times[0];
    outReals[2] = times[1];
}

}  // extern "C"
