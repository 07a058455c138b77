// The work directory's lock, the output CSV and the results files of one run, for both programs.
#include "apps/common/run_outputs.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "apps/common/interrupt.h"
#include "core/run_file_open.h"
#include "platform/params/input_table.h"

namespace zyr::apps {

namespace fs = std::filesystem;

namespace {

// The runtime's units file, read from the product data directory ($ZYR).
constexpr const char* kUnitsFileName = "ZYR.units";

// The files of the run in the work directory that an output must not name: the model's own
// files (its name, a dot, anything), the run files of any model and the units file.
bool IsRunFileName(const std::string& name, const std::string& model_name)
{
    if (!model_name.empty() && name.rfind(model_name + ".", 0) == 0) return true;
    if (name == kRunJournalName || name == kUnitsFileName) return true;
    static const char* const kExtensions[] = {".sim",   ".data",    ".gp",  ".lock",    ".ssf",   ".state", ".la",
                                              ".param", ".results", ".err", ".zyrperf", ".eigen", ".rld",   ".jac"};
    const std::string extension = fs::path(name).extension().string();
    for (const char* known : kExtensions) {
        if (extension == known) return true;
    }
    return false;
}

// A file as the kernel knows it, whatever the path that leads to it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> Identify(const fs::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Whether `path` lies in the directory `dir` or below it (both as they resolve).
bool IsWithin(const fs::path& path, const fs::path& dir)
{
    std::error_code error;
    const fs::path resolved_dir = fs::canonical(dir, error);
    if (error) return false;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    auto p = resolved.begin();
    for (auto d = resolved_dir.begin(); d != resolved_dir.end(); ++d, ++p) {
        if (p == resolved.end() || *p != *d) return false;
    }
    return true;
}

// The parameter files of a model, whose texts name the tables and material files it reads.
constexpr const char* kParameterFiles[] = {".data", ".gp", ".zyrgp"};

// Calls `each` with every text of a parameter file that may name a file: each word, and the
// whole text between an element's tags (a name may hold blanks).
template <class F>
void ForEachName(const std::string& text, F each)
{
    constexpr std::size_t kLongestPath = 4096;
    const auto take = [&](std::size_t from, std::size_t to) {
        while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
        while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
        if (to > from && to - from <= kLongestPath) each(text.substr(from, to - from));
    };
    static const std::string kDelimiters = " \t\r\n<>\"',;{}[]()=";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && kDelimiters.find(text[i]) == std::string::npos) continue;
        take(start, i);
        start = i + 1;
    }
    for (std::size_t open = text.find('>'); open != std::string::npos; open = text.find('>', open + 1)) {
        const std::size_t close = text.find_first_of("<\n", open + 1);
        if (close == std::string::npos) break;
        if (text.find_first_of(" \t", open + 1) < close) take(open + 1, close);
    }
}

// A file name of a parameter file as the runtime reads it: '\\' as '/', "$ZYR" for the product
// data directory, relative to the work directory.
fs::path NamedPath(std::string name, const fs::path& workdir, const std::string& zyr)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.rfind("$ZYR", 0) == 0) name = zyr + name.substr(4);
    const fs::path path = name;
    return path.is_absolute() ? path : workdir / path;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    const auto first = Identify(a);
    return first && first == Identify(b);
}

}  // namespace

std::string CommandText(const std::string& program, int argc, char** argv)
{
    std::string text = program;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        text += ' ';
        text += arg.empty() || arg.find_first_of(" \t'\"\\") != std::string::npos ? platform::QuoteField(arg) : arg;
    }
    return text;
}

fs::path GivenWorkdir(const std::string& given)
{
    fs::path workdir = fs::absolute(given).lexically_normal();
    if (!workdir.has_filename() && workdir.has_relative_path()) workdir = workdir.parent_path();
    std::error_code error;
    const fs::file_status status = fs::status(workdir, error);
    if (!fs::exists(status)) throw std::runtime_error("The work directory " + workdir.string() + " does not exist");
    if (!fs::is_directory(status))
        throw std::runtime_error("The work directory " + workdir.string() + " is not a directory");
    return workdir;
}

fs::path RunWorkdir(const std::optional<fs::path>& workdir) { return workdir ? *workdir : fs::absolute("out"); }

void CheckRunFiles(const fs::path& workdir, const std::string& model_name)
{
    if (model_name.empty()) return;
    std::vector<std::string> names;
    for (const char* extension : {".sim", ".data", ".lock", ".ssf", ".state"}) names.push_back(model_name + extension);
    // The global-parameter files are named from the model's name less its last character.
    const std::string base = model_name.substr(0, model_name.size() - 1) + "_";
    for (const char* extension : {".zyrgp", ".gp", ".gp2"}) names.push_back(base + extension);
    for (const std::string& name : names) {
        const fs::path path = workdir / name;
        struct stat info {};
        // A file that is missing or cannot be looked at is the run's to report.
        if (stat(path.c_str(), &info) != 0) continue;
        const std::string problem = RunFileKindProblem(info.st_mode, static_cast<long long>(info.st_size));
        if (!problem.empty()) throw std::runtime_error("The run file " + path.string() + " cannot be read: " + problem);
    }
}

void PrepareDefaultWorkdir(const fs::path& workdir, const fs::path& data)
{
    if (!fs::is_directory(data)) return;
    std::vector<char> buffer(1 << 16);
    for (auto entry = fs::recursive_directory_iterator(data); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path copy = workdir / entry->path().lexically_relative(data);
        struct stat info {};
        const bool present = lstat(copy.c_str(), &info) == 0;
        if (entry->is_directory()) {
            if (!present) fs::create_directory(copy);
            continue;
        }
        if (!entry->is_regular_file()) continue;
        // A copy that an earlier run could not finish left its temporary file (the directory is
        // locked: no other run makes one now).
        for (const auto& other : fs::directory_iterator(copy.parent_path())) {
            if (IsTemporaryName(other.path().filename().string(), copy.filename().string())) fs::remove(other.path());
        }
        if (present) continue;
        // Through a temporary file renamed when complete: a file of the directory is whole or
        // absent, whatever stops the copy.
        std::ifstream in(entry->path(), std::ios::binary);
        if (!in) throw std::runtime_error("Cannot read " + entry->path().string());
        OutputFile out(copy);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            out.Stream().write(buffer.data(), in.gcount());
            if (!out.Stream()) break;
        }
        if (in.bad()) throw std::runtime_error("Cannot read " + entry->path().string());
        const std::string problem = out.Commit();
        if (!problem.empty()) throw std::runtime_error("Cannot copy " + entry->path().string() + " into " + workdir.string() + ": " + problem);
    }
}

void CheckOutputPath(const fs::path& output, const fs::path& workdir, const std::string& model_name,
                     const std::vector<fs::path>& inputs)
{
    // The file the output would be written to: where its links lead.
    const fs::path target = FollowLinks(output);
    const auto refuse = [&](const std::string& what) {
        std::string text = "--output " + platform::QuoteField(output.string());
        if (target != output) text += " (a link to " + platform::QuoteField(target.string()) + ")";
        throw std::runtime_error(text + " names " + what + "; choose another name");
    };
    for (const fs::path& path : {output, target}) {
        if (SameFile(path.parent_path(), workdir) && IsRunFileName(path.filename().string(), model_name))
            refuse("a file of the run in the work directory");
    }
    for (const fs::path& input : inputs) {
        if (SameFile(target, input)) refuse("an input of the run");
    }
    // The product data the run reads: the material data by place, the units file.
    const char* zyr_variable = std::getenv("ZYR");
    const std::string zyr = zyr_variable != nullptr ? zyr_variable : "";
    const fs::path data = NamedPath("$ZYR", workdir, zyr);
    if (!zyr.empty() && IsWithin(target, data / "libth"))
        refuse("material data of the run (in " + (data / "libth").string() + ")");
    // What the model's files name: only an existing file can be one of them.
    const auto id = Identify(target);
    if (!id) return;
    if (!zyr.empty() && Identify(data / kUnitsFileName) == id) refuse("the units file of the run");
    for (const char* extension : kParameterFiles) {
        const fs::path file = workdir / (model_name + extension);
        if (model_name.empty() || !fs::is_regular_file(file)) continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ForEachName(text.str(), [&](const std::string& name) {
            if (Identify(NamedPath(name, workdir, zyr)) == id)
                refuse("a file the run reads (" + platform::QuoteField(name) + ", named in " +
                       file.filename().string() + ")");
        });
    }
}

DirectoryScope::~DirectoryScope()
{
    std::error_code ignored;
    fs::current_path(cwd_, ignored);
}

fs::path RunOutputs::Lock(const std::optional<fs::path>& workdir, const fs::path& data, int argc, char** argv)
{
    workdir_ = RunWorkdir(workdir);
    if (!workdir) fs::create_directories(workdir_);
    journal_ = std::make_unique<RunJournal>(workdir_, program_, CommandText(program_, argc, argv), std::cerr);
    if (!workdir) PrepareDefaultWorkdir(workdir_, data);
    return workdir_;
}

void RunOutputs::OpenOutput(const fs::path& target)
{
    csv_ = std::make_unique<OutputFile>(target);
    // A target written directly leaves nothing for a later run to put in order.
    if (!csv_->Temporary().empty()) journal_->NoteOutput(csv_->Target(), csv_->Temporary());
}

void RunOutputs::HoldResults(const std::string& model_name)
{
    // Made only now: a guard puts back what it held and removes the results files the run made.
    results_ = std::make_unique<ResultsGuard>(workdir_, *journal_);
    results_->Hold(model_name.empty() ? std::string() : model_name + ".results");
}

std::string RunOutputs::ResultsRefusal() const { return results_ ? results_->ReadOnlyReplaced() : std::string(); }

int RunOutputs::Interrupted(int signal, const std::string& when)
{
    if (csv_) csv_->Discard();
    const std::vector<std::string> problems = results_ ? results_->Restore() : std::vector<std::string>();
    std::cerr << program_ << ": stopped by " << SignalName(signal) << when;
    if (problems.empty()) {
        std::cerr << "; the earlier output CSV and results files are as they were, this run's removed\n";
    } else {
        // Only what was done is promised.
        std::cerr << "; the earlier output CSV is as it was, but putting the results files back failed:\n";
        for (const std::string& problem : problems) std::cerr << program_ << ":   " << problem << "\n";
    }
    return 128 + signal;
}

int RunOutputs::Commit()
{
    if (csv_) {
        const std::string problem = csv_->Close();
        if (!problem.empty()) {
            std::cerr << program_ << ": " << problem << "\n";
            return 1;
        }
    }
    // The last moment a signal stops the run; a later one finds the outputs replaced.
    if (PendingInterrupt() != 0) return Interrupted(PendingInterrupt(), " at the end of the run");
    if (results_) {
        // A run that wrote over a results file the user made read-only is refused as a run with a
        // read-only output is (usage error): its outputs go, the earlier files stay as they were.
        const std::string refusal = ResultsRefusal();
        if (!refusal.empty()) {
            if (csv_) csv_->Discard();
            std::cerr << program_ << ": " << refusal << "\n";
            for (const std::string& problem : results_->Restore()) std::cerr << program_ << ":   " << problem << "\n";
            return 2;
        }
    }
    journal_->NoteCommitting();
    if (csv_) {
        const std::string problem = csv_->Commit();
        if (!problem.empty()) {
            std::cerr << program_ << ": " << problem << "\n";
            return 1;
        }
    }
    if (results_) {
        // The run's outputs are complete; earlier files left over are named, the status stays 0.
        for (const std::string& problem : results_->Succeeded()) std::cerr << program_ << ": " << problem << "\n";
    }
    if (PendingInterrupt() != 0) {
        std::cerr << program_ << ": " << SignalName(PendingInterrupt())
                  << " came after the run had finished; its outputs are complete\n";
    }
    return 0;
}

int RunOutputs::Finish(int status, int signal, double time)
{
    if (signal != 0) {
        char when[64];
        std::snprintf(when, sizeof when, " at t = %.17g", time);
        return Interrupted(signal, when);
    }
    if (status != 0) {
        // A run that ended because its CSV could not be written says why here.
        if (csv_ && !csv_->Problem().empty()) std::cerr << program_ << ": " << csv_->Problem() << "\n";
        return status;
    }
    return Commit();
}

}  // namespace zyr::apps
