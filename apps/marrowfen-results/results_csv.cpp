// marrowfen-results: command line, then one CSV row per record of a results file: the time and
// the selected saved variables, named by their working-area index.
#include "apps/marrowfen-results/results_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/input_file.h"
#include "apps/common/interrupt.h"
#include "apps/common/output_file.h"
#include "run/results_file.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "Usage: marrowfen-results [options] [--] FILE.results\n"
    "Prints the records of a results file as CSV: the time, then the saved variables, each named\n"
    "w[i] after its index i in the working area.\n"
    "\n"
    "  --var I          print working variable I (repeat for more; default: every saved variable)\n"
    "  --output FILE    write the CSV to FILE instead of standard output; FILE is replaced only\n"
    "                   when the whole CSV was written\n"
    "  --help           show this text\n"
    "  --               what follows is the results file, also a name that starts with '-'\n"
    "\n"
    "Exit status: 0 the CSV was written, 1 the results file cannot be read or its length does not\n"
    "fit its header (or the CSV cannot be written, also to standard output), 2 a wrong command\n"
    "line, 128 + N stopped by signal N (SIGINT, SIGTERM, SIGHUP, SIGPIPE; FILE of --output is\n"
    "then as it was).\n";


// A signal stopped the writing.
struct Interrupted {};

struct Options {
    std::string results;
    std::vector<int> variables;
    std::optional<std::string> output;
    bool help = false;
};

int ParseIndex(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || value < 0 || value > 2147483647L)
        throw UsageError("--var needs a working-variable index (0, 1, ...), not '" + text + "'");
    return static_cast<int>(value);
}

Options ParseCommandLine(int argc, char** argv)
{
    Options options;
    CommandLine line(argc, argv);
    // After "--" every argument is a file name, also one that starts with '-'.
    bool names_only = false;
    while (line.Next()) {
        const std::string& arg = names_only ? line.Raw() : line.Name();
        const auto value = [&] { return line.Value(); };
        if (names_only) {
            if (!options.results.empty()) throw UsageError("only one results file, not also '" + arg + "'");
            options.results = arg;
        } else if (arg == "--") {
            names_only = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--var") {
            options.variables.push_back(ParseIndex(value()));
        } else if (arg == "--output") {
            options.output = ReadPath(arg, value());
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            throw UsageError("unknown option '" + std::string(line.Raw()) + "'");
        } else if (options.results.empty()) {
            options.results = arg;
        } else {
            throw UsageError("only one results file, not also '" + arg + "'");
        }
    }
    if (!options.help && options.results.empty()) throw UsageError("no results file given");
    return options;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Throws Interrupted after a signal, else std::runtime_error with `failure`'s text when `out`
// could not take what was written.
template <class Failure>
void CheckWritten(const std::ostream& out, const Failure& failure)
{
    // A reader of a pipe that went away raises SIGPIPE besides failing the write: that stops
    // the program as any signal does.
    if (PendingInterrupt() != 0) throw Interrupted();
    if (!out) throw std::runtime_error(failure());
}

// Writes the CSV; throws std::runtime_error for a file that cannot be read or a CSV that cannot
// be written (`failure` says why), Interrupted after a signal.
template <class Failure>
void WriteCsv(const Options& options, std::ostream& out, const Failure& failure)
{
    // Opened without waiting: a named pipe would hold open() until a writer came, deaf to signals.
    FileDescriptor file(open(options.results.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw std::runtime_error("cannot open " + options.results);
    // A results file is read at the positions of its records: a directory, a named pipe or a
    // device is none.
    struct stat info {};
    if (fstat(file.get(), &info) != 0) throw std::runtime_error("cannot read " + options.results);
    if (S_ISDIR(info.st_mode)) throw std::runtime_error(options.results + " is a directory, not a results file");
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error(options.results + " is not a regular file: a results file is read at the positions "
                                 "of its records");
    runtime::ResultsFileLayout layout;
    const std::string problem = runtime::ReadResultsLayout(file.get(), &layout);
    if (!problem.empty()) throw std::runtime_error(options.results + ": " + problem);

    // Positions in the record of the variables to print; all of them when none is chosen.
    std::vector<int> chosen;
    for (int index : options.variables) {
        int found = -1;
        if (!layout.selection) {
            found = index < layout.savedCount ? index : -1;
        } else {
            const auto at = std::find(layout.indices.begin(), layout.indices.end(), index);
            if (at != layout.indices.end()) found = static_cast<int>(at - layout.indices.begin());
        }
        if (found < 0)
            throw std::runtime_error(options.results + ": working variable " + std::to_string(index) +
                                     " is not saved in the file");
        chosen.push_back(found);
    }
    const bool all = options.variables.empty();
    const int columns = all ? layout.savedCount : static_cast<int>(chosen.size());
    const auto column = [&](int c) { return all ? c : chosen[static_cast<std::size_t>(c)]; };

    out << "time";
    for (int c = 0; c < columns; ++c) {
        // Many columns take long to write: a signal stops them too.
        if (c % 4096 == 4095) CheckWritten(out, failure);
        out << ",w[" << runtime::SavedIndex(layout, column(c)) << "]";
    }
    out << '\n';
    // A file's records bound their size; a header alone does not.
    std::vector<double> record(layout.recordCount > 0 ? static_cast<std::size_t>(layout.savedCount) + 1 : 0);
    for (int32_t r = 0; r < layout.recordCount; ++r) {
        if (PendingInterrupt() != 0) throw Interrupted();
        if (!runtime::ReadResultsRecord(file.get(), layout, r, record.data()))
            throw std::runtime_error(options.results + ": record " + std::to_string(r + 1) + " cannot be read");
        out << Number(record[0]);
        for (int c = 0; c < columns; ++c) out << ',' << Number(record[static_cast<std::size_t>(column(c)) + 1]);
        out << '\n';
        CheckWritten(out, failure);
    }
    out.flush();
    CheckWritten(out, failure);
}

// Why standard output could not take the CSV.
std::string StandardOutputFailure(int error)
{
    return std::string("cannot write the CSV to standard output: ") + std::strerror(error != 0 ? error : EIO);
}

}  // namespace

int FinishStandardOutput(int status)
{
    std::cout.flush();
    // What is still buffered, and the close itself, may fail (a full disk, a file system that
    // reports late); a descriptor closed from the start counts as one that cannot be written.
    const bool flushed = static_cast<bool>(std::cout) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const int error = errno;
    if (!flushed || close(STDOUT_FILENO) != 0) {
        if (status != 0) return status;
        std::cerr << "marrowfen-results: " << StandardOutputFailure(flushed ? errno : error) << "\n";
        return 1;
    }
    return status;
}

int RunMarrowfenResults(int argc, char** argv)
{
    // Signals are recorded from the first moment, before any file is touched; the program
    // stops where its files are in order.
    InterruptScope interrupts;
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        return ReportUsageError("marrowfen-results", error);
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    // Whether --output names a file that a complete CSV replaces (else it is written directly).
    bool replaced = false;
    try {
        if (options.output) {
            // The CSV replaces the output file only when it is complete.
            std::error_code error;
            if (fs::equivalent(*options.output, options.results, error) && !error) {
                std::cerr << "marrowfen-results: --output names the results file itself\n";
                return 2;
            }
            OutputFile csv(*options.output);
            replaced = !csv.Temporary().empty();
            WriteCsv(options, csv.Stream(), [&] { return csv.Problem(); });
            const std::string problem = csv.Commit();
            if (!problem.empty()) throw std::runtime_error(problem);
        } else {
            // The stream fails when the standard stream's buffer cannot be written out: errno
            // is then that write's.
            WriteCsv(options, std::cout, [] { return StandardOutputFailure(errno); });
            if (std::fflush(stdout) != 0) throw std::runtime_error(StandardOutputFailure(errno));
        }
    } catch (const Interrupted&) {
        std::cerr << "marrowfen-results: stopped by " << SignalName(PendingInterrupt())
                  << (replaced ? "; the output file is as it was\n" : "\n");
        return 128 + PendingInterrupt();
    } catch (const std::exception& error) {
        std::cerr << "marrowfen-results: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace zyr::apps
