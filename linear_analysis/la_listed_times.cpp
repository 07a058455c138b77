// The linear-analysis specification file, its setter from the model's inputs and outputs, and
// the walk over the listed analysis times.
#include "linear_analysis/la_listed_times.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "linear_analysis/ala.h"
#include "linear_analysis/la_specification_impl.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/line_readers.h"
#include "core/messages.h"
#include "core/number_text.h"

namespace {

using zyr::linear_analysis::LASpecification;
using zyr::linear_analysis::Specification;

constexpr double kNoTime = 1e30;

constexpr char kCantRead[] = "Can't read linear analysis file";
constexpr char kNoTimesMemory[] = "Can't allocate storage for linear analysis times";
constexpr char kBadFixed[] = "Error in specification of fixed states in linear analysis file";
constexpr char kNoFixedMemory[] = "Can't allocate storage for fixed states";
constexpr char kNoControlMemory[] = "Can't allocate storage for control variables";
constexpr char kBadControl[] = "Error in specification of control variable in linear analysis file";
constexpr char kNoObserverMemory[] = "Can't allocate storage for observer variables";
constexpr char kBadObserver[] = "Error in specification of observer variable in linear analysis file";
constexpr char kAllNull[] = "Arrays A, B, C and D are all null, can't do linear analysis\n";

// The next non-blank line of the file into line; false at the end of the file, or at a line that
// holds a NUL byte, which a C string would cut there: that line is reported with the file and
// line named, and the caller refuses the file.
bool NextLine(FILE* file, const char* path, std::string* line)
{
    struct Buffer {
        char* text = nullptr;
        size_t capacity = 0;
        ~Buffer() { std::free(text); }
    } b;
    for (;;) {
        const long start = ftell(file);
        size_t length = 0;
        if (!zyr::ReadWholeLineBytes(file, &b.text, &b.capacity, &length)) return false;
        if (zyr::HoldsNul(b.text, length)) {
            const long at = static_cast<long>(std::find(b.text, b.text + length, '\0') - b.text);
            const long number = start < 0 ? 0 : zyr::LineNumberAt(file, start + at);
            FPrintMessage(stderr, "%s\n", zyr::NulLineMessage(path, number).c_str());
            return false;
        }
        line->assign(b.text, length);
        if (line->find_first_not_of(" \t\r\n\v\f") != std::string::npos) return true;
    }
}

// Reads the next non-blank line and the integer at its start; false for a number beyond the
// range of int, which a plain conversion would wrap (4294967298 read as 2).
bool ReadCountLine(FILE* file, const char* path, int* value)
{
    std::string line;
    const char* end = nullptr;
    return NextLine(file, path, &line) && zyr::ReadIntegerText(line.c_str(), &end, value) == zyr::NumberText::kOk;
}

// Reads the next non-blank line and the time at its start; false for a time that is not a finite
// double (1e999, inf, nan), which would keep the analysis waiting for a time that never comes.
bool ReadTimeLine(FILE* file, const char* path, double* value)
{
    std::string line;
    const char* end = nullptr;
    return NextLine(file, path, &line) &&
           zyr::ReadNumberText(line.c_str(), &end, value) == zyr::NumberText::kOk && std::isfinite(*value);
}

// The "F fixed states E" line: F, then E when the words "fixed states" follow F, as a scanf
// format would match them (E stays as it is without them). False when F, or an E that is
// written, is no int.
bool ParseFixedLine(const char* line, int* fixed, int* extra)
{
    const char* p = nullptr;
    if (zyr::ReadIntegerText(line, &p, fixed) != zyr::NumberText::kOk) return false;
    for (const char* word : {"fixed", "states"}) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        const size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0) return true;
        p += n;
    }
    const char* end = nullptr;
    int e = 0;
    const zyr::NumberText read = zyr::ReadIntegerText(p, &end, &e);
    if (read == zyr::NumberText::kOutOfRange) return false;
    if (read == zyr::NumberText::kOk) *extra = e;
    return true;
}

// Reads count integers, one conversion at a time so that the list grows only with what the
// file really holds. Returns false when fewer are found; throws std::bad_alloc.
bool ReadIndexList(FILE* file, int count, std::vector<int>& out)
{
    out.clear();
    for (int k = 0; k < count; ++k) {
        int v = 0;
        if (ReadIntegers(file, 1, &v) != 1) return false;
        out.push_back(v);
    }
    return true;
}

bool AllWithin(const std::vector<int>& values, int64_t limit)
{
    return std::all_of(values.begin(), values.end(), [&](int v) { return v >= 0 && v < limit; });
}

// Ascending with not-a-number times last, so that the sort sees a consistent order.
bool TimeBefore(double a, double b)
{
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// The refusal of a specification; timeCount is the number of listed times it tests.
void Refuse(FILE* file, const char* message, size_t timeCount)
{
    LASpecification& s = Specification();
    const bool printed = timeCount > 1;
    if (printed) FPrintMessage(stderr, "%s\n", message);
    if (ALA_IsActive()) {
        if (!printed) FPrintMessage(stderr, "%s\n", message);
        FPrintMessage(stderr, "Automated linearization has been disabled.\n");
        LASetParam(0, 0, 0.1);
    }
    s.times.clear();
    s.times.shrink_to_fit();
    // With no time left, the walk must not hand out a time of the refused list.
    s.position = 0;
    s.nextTime = kNoTime;
    s.fixedCount = 0;
    s.fixedStates.clear();
    s.controls.clear();
    s.observers.clear();
    if (file) fclose(file);
}

// Positions the walk at the first listed time not before t; with none left the analysis ends.
void PositionWalk(LASpecification& s, double t)
{
    if (s.firstCall) {
        ResetIntAtEnd(&s.firstCall, 1);
        s.firstCall = 0;
    }
    s.nextTime = kNoTime;
    s.position = static_cast<int>(s.times.size());
    const auto it = std::find_if(s.times.begin(), s.times.end(), [&](double v) { return v >= t; });
    if (it != s.times.end()) {
        s.position = static_cast<int>(it - s.times.begin());
        s.nextTime = *it;
    } else {
        s.active = 0;
    }
}

}  // namespace

namespace zyr::linear_analysis {

// The old Jacobian files of earlier runs are deleted here, by the library, not by a command line
// handed to a shell: the stem and suffix come from file names the user chose, and a shell would
// treat their spaces, quotes and wildcards as its own syntax. Only regular files whose names are
// exactly stem, number and suffix go; links and anything else stay.
// The deletion works where the writers write, on the Jacobian file stem (output directory and
// system name) followed by decimal digits: a pattern of "any two characters" on the input side
// could remove a Jacobian file that a table of the run reads there, and would leave the files
// numbered from 100 on.
int DeleteOldJacobianFiles(const char* jacobianStem, const char* suffix)
{
    namespace fs = std::filesystem;
    if (!jacobianStem || !*jacobianStem) return 0;
    const fs::path stemPath(jacobianStem);
    fs::path dir = stemPath.parent_path();
    if (dir.empty()) dir = ".";
    const std::string stem = stemPath.filename().string();
    const std::string tail = suffix ? std::string(".") + suffix : std::string();
    // Exactly the names the writers make: the stem, a file number, and the run's suffix.
    auto numbered = [&](const std::string& name) {
        if (name.size() <= stem.size() + tail.size() || name.compare(0, stem.size(), stem) != 0) return false;
        if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
        const size_t digitsEnd = name.size() - tail.size();
        for (size_t k = stem.size(); k < digitsEnd; ++k)
            if (name[k] < '0' || name[k] > '9') return false;
        return true;
    };
    int deleted = 0;
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!numbered(it->path().filename().string())) continue;
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
        doomed.push_back(it->path());
    }
    for (const auto& p : doomed) {
        std::error_code rec;
        if (fs::remove(p, rec)) ++deleted;
    }
    return deleted;
}

}  // namespace zyr::linear_analysis

extern "C" {

int CompareDoubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    if (x < y) return -1;
    if (y < x) return 1;
    return 0;
}

void AbandonLASpecification(FILE* file, const char* message) { Refuse(file, message, Specification().times.size()); }

void ReadLAFile(const char* path, int stateCount, int variableCount, double t0)
{
    LASpecification& s = Specification();
    s.stateCount = stateCount;
    const char* base = GetBasePath();
    s.basePath = base ? base : "";

    FILE* file = path ? fopen(path, "r") : nullptr;
    if (!file) return AbandonLASpecification(nullptr, kCantRead);
    int T = 0;
    if (!ReadCountLine(file, path, &T)) return AbandonLASpecification(file, kCantRead);
    if (T <= 0) {
        s.times.clear();
        fclose(file);
        return;
    }

    // The file's T times replace the earlier list, so a refusal from here on tests T. The list
    // grows with the times the file really holds instead of being made T long at once: a count
    // far beyond the lines of the file would otherwise claim memory for nothing.
    s.times.clear();
    s.times.shrink_to_fit();
    try {
        std::vector<double> times;
        for (int k = 0; k < T; ++k) {
            double v = 0;
            if (!ReadTimeLine(file, path, &v)) return Refuse(file, kCantRead, static_cast<size_t>(T));
            times.push_back(v);
        }
        std::sort(times.begin(), times.end(), TimeBefore);
        s.times = std::move(times);
    } catch (const std::bad_alloc&) {
        return Refuse(file, kNoTimesMemory, static_cast<size_t>(T));
    }

    int F = 0;
    int E = s.extraCount;
    std::string fixedLine;
    if (!NextLine(file, path, &fixedLine) || !ParseFixedLine(fixedLine.c_str(), &F, &E))
        return AbandonLASpecification(file, kCantRead);
    const int64_t covered = static_cast<int64_t>(stateCount) + E;
    if (stateCount < 0 || F < 0 || E < 0 || F > covered || covered > std::numeric_limits<int>::max())
        return AbandonLASpecification(file, kBadFixed);
    s.extraCount = E;
    s.fixedStates.clear();
    // The free states are kept as the sorted list of the fixed ones (IsStateFree searches it),
    // not as an array of a flag per state and extra equation: such an array would be as long as
    // the extra-equation count the file gives, so a file could make the run allocate gigabytes
    // for nothing. So no storage for the states is taken here, and "Can't allocate storage for
    // states" cannot occur; the list of fixed states has its own message.

    try {
        std::vector<int> fixed;
        if (F > 0) {
            if (!ReadIndexList(file, F, fixed)) return AbandonLASpecification(file, kCantRead);
            if (!AllWithin(fixed, covered)) return AbandonLASpecification(file, kBadFixed);
        }
        std::sort(fixed.begin(), fixed.end());
        fixed.erase(std::unique(fixed.begin(), fixed.end()), fixed.end());
        s.fixedStates = std::move(fixed);
        s.fixedCount = F;
    } catch (const std::bad_alloc&) {
        return AbandonLASpecification(file, kNoFixedMemory);
    }

    int C = 0;
    if (!ReadCountLine(file, path, &C)) return AbandonLASpecification(file, kCantRead);
    try {
        std::vector<int> controls;
        if (C > 0 && !ReadIndexList(file, C, controls)) return AbandonLASpecification(file, kCantRead);
        if (!AllWithin(controls, variableCount)) return AbandonLASpecification(file, kBadControl);
        s.controls = std::move(controls);
    } catch (const std::bad_alloc&) {
        return AbandonLASpecification(file, kNoControlMemory);
    }

    int O = 0;
    if (!ReadCountLine(file, path, &O)) return AbandonLASpecification(file, kCantRead);
    try {
        std::vector<int> observers;
        if (O > 0 && !ReadIndexList(file, O, observers)) return AbandonLASpecification(file, kCantRead);
        if (!AllWithin(observers, variableCount)) return AbandonLASpecification(file, kBadObserver);
        s.observers = std::move(observers);
    } catch (const std::bad_alloc&) {
        return AbandonLASpecification(file, kNoObserverMemory);
    }

    // The counts as read, negative ones included, decide whether any block has an entry. The
    // products of counts near INT_MAX pass the range of int64, so they are formed in 128 bits.
    const __int128 f = static_cast<__int128>(covered) - F;
    if ((f + E) * (f + C + O) + static_cast<__int128>(O) * C == 0)
        return AbandonLASpecification(file, kAllNull);
    // A negative count that gets past that test would be taken as the number of columns of B and
    // D (or rows of C and D): it would go into the Jacobian file's header and size the blocks.
    // Such a file is refused as a faulty list.
    if (C < 0) return AbandonLASpecification(file, kBadControl);
    if (O < 0) return AbandonLASpecification(file, kBadObserver);

    s.active = 1;
    zyr::linear_analysis::DeleteOldJacobianFiles(GetJacFileName(), GetRunSuffix());
    // Every successful read positions the walk on its own list: a read after the first call of
    // the run would otherwise go on walking the earlier list (or none, after a refusal).
    PositionWalk(s, t0);
    fclose(file);
}

int SetLASpecification(int stateCount, int extraCount, int inputCount, int outputCount, int controlCount,
                       int observerCount, const int* controlPositions, const int* observerPositions,
                       const int* inputVariables, const int* outputVariables)
{
    LASpecification& s = Specification();
    s.fixedCount = 0;
    s.fixedStates.clear();
    s.stateCount = stateCount;
    s.extraCount = extraCount;
    // A negative count lists nothing.
    const int c = std::max(controlCount, 0);
    const int o = std::max(observerCount, 0);
    bool ok = c <= inputCount && o <= outputCount;
    try {
        std::vector<int> controls;
        std::vector<int> observers;
        for (int k = 0; ok && k < c; ++k) {
            const int p = controlPositions ? controlPositions[k] : -1;
            ok = inputVariables && p >= 0 && p < inputCount;
            if (ok) controls.push_back(inputVariables[p]);
        }
        for (int k = 0; ok && k < o; ++k) {
            const int p = observerPositions ? observerPositions[k] : -1;
            ok = outputVariables && p >= 0 && p < outputCount;
            if (ok) observers.push_back(outputVariables[p]);
        }
        if (ok) {
            s.controls = std::move(controls);
            s.observers = std::move(observers);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok || static_cast<int64_t>(stateCount) + extraCount + o + c == 0) {
        s.fixedCount = 0;
        s.fixedStates.clear();
        s.controls.clear();
        s.observers.clear();
        return -1;
    }
    return 0;
}

int LAIsActive(void) { return Specification().active; }

double LANextTime(double t)
{
    LASpecification& s = Specification();
    const int count = static_cast<int>(s.times.size());
    if (s.firstCall) {
        PositionWalk(s, t);
        return kNoTime;
    }
    // The position is tested too: a t at or beyond 1e30 would pass the end and read past the list.
    if (s.position < count && t >= s.nextTime) {
        const double result = s.nextTime;
        ++s.position;
        s.nextTime = s.position < count ? s.times[static_cast<size_t>(s.position)] : kNoTime;
        return result;
    }
    if (s.position >= count) s.active = 0;
    return kNoTime;
}

}  // extern "C"
