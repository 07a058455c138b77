// The lock and journal of a work directory, the recovery of a killed run's files, and the
// results files held aside while a run goes on.
#include "apps/common/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "apps/common/output_file.h"

namespace zyr::apps {
namespace {

namespace fs = std::filesystem;

// Journal lines are "key value"; a value is one line, with '%' and line ends escaped.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '%') {
            out += "%25";
        } else if (c == '\n') {
            out += "%0A";
        } else if (c == '\r') {
            out += "%0D";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "%25") == 0) {
            out += '%';
        } else if (text.compare(i, 3, "%0A") == 0) {
            out += '\n';
        } else if (text.compare(i, 3, "%0D") == 0) {
            out += '\r';
        } else {
            out += text[i];
            continue;
        }
        i += 2;
    }
    return out;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// What a journal says; lines that were cut off (no line end) are not taken.
struct JournalContent {
    std::string pid;
    std::string started;
    std::string command;
    std::optional<fs::path> output_target;
    std::optional<fs::path> output_temporary;
    std::vector<std::pair<fs::path, fs::path>> held;
    bool committing = false;
};

JournalContent ParseJournal(const std::string& text)
{
    JournalContent journal;
    std::size_t start = 0;
    std::optional<fs::path> held;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : Unescape(line.substr(blank + 1));
        if (key == "pid") {
            journal.pid = value;
        } else if (key == "started") {
            journal.started = value;
        } else if (key == "command") {
            journal.command = value;
        } else if (key == "output-target") {
            journal.output_target = value;
        } else if (key == "output-temporary") {
            journal.output_temporary = value;
        } else if (key == "held") {
            held = fs::path(value);
        } else if (key == "as" && held) {
            journal.held.emplace_back(*held, fs::path(value));
            held.reset();
        } else if (key == "committing") {
            journal.committing = true;
        }
    }
    return journal;
}

std::string Describe(const JournalContent& journal)
{
    if (journal.pid.empty()) return "another run (it has not yet written who it is)";
    std::string text = "the run of process " + journal.pid;
    if (!journal.started.empty()) text += ", started " + journal.started;
    if (!journal.command.empty()) text += " (" + journal.command + ")";
    return text;
}

bool Exists(const fs::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A journal is the driver's own file, but it is read back from disk: only names of the shapes
// the driver writes are acted on, so that a damaged file cannot move other files.
bool IsHeldPair(const fs::path& workdir, const JournalContent& journal, const fs::path& path, const fs::path& kept)
{
    std::error_code error;
    return ResultsGuard::IsResultsName(path.filename().string()) &&
           kept == fs::path(path.string() + ".kept-" + journal.pid) &&
           fs::equivalent(path.parent_path(), workdir, error);
}

bool IsTemporaryOf(const fs::path& temporary, const fs::path& target)
{
    const std::string prefix = "." + target.filename().string() + ".tmp-";
    const std::string name = temporary.filename().string();
    return temporary.parent_path() == target.parent_path() && name.size() == prefix.size() + 6 &&
           name.compare(0, prefix.size(), prefix) == 0;
}

// Finishes the work of a run that was killed, as its own end would have done: before its
// commit point it is undone, after it completed.
void Recover(const std::string& program, const fs::path& workdir, const JournalContent& journal, std::ostream& report)
{
    std::vector<std::string> done;
    std::error_code error;
    const auto note = [&](const std::string& what, const fs::path& path) {
        done.push_back(what + " " + path.string() + (error ? " failed: " + error.message() : std::string()));
        error.clear();
    };
    const bool output_known = journal.output_target && journal.output_temporary &&
                              IsTemporaryOf(*journal.output_temporary, *journal.output_target);
    // The results files held aside, by name in this work directory (however the journal spelt it).
    std::vector<std::pair<fs::path, fs::path>> held;
    std::set<std::string> held_names;
    for (const auto& [path, kept] : journal.held) {
        if (!IsHeldPair(workdir, journal, path, kept)) continue;
        held.emplace_back(workdir / path.filename(), workdir / kept.filename());
        held_names.insert(path.filename().string());
    }
    if (journal.committing) {
        if (output_known && Exists(*journal.output_temporary)) {
            const std::string problem = PublishFile(*journal.output_temporary, *journal.output_target);
            done.push_back(problem.empty() ? "completed the output " + journal.output_target->string() + " of that run"
                                           : "could not complete the output of that run: " + problem);
        }
        for (const auto& [path, kept] : held) {
            if (!Exists(kept)) continue;
            if (Exists(path)) {
                fs::remove(kept, error);
                note("removed the earlier results file kept aside as", kept);
            } else {
                fs::rename(kept, path, error);
                note("put back the earlier results file", path);
            }
        }
    } else {
        if (output_known && Exists(*journal.output_temporary)) {
            fs::remove(*journal.output_temporary, error);
            note("removed the unfinished output", *journal.output_temporary);
        }
        if (!journal.pid.empty()) {
            // The results files that run wrote: those it did not hold aside.
            std::vector<fs::path> written;
            for (const auto& entry : fs::directory_iterator(workdir, error)) {
                const std::string name = entry.path().filename().string();
                if (ResultsGuard::IsResultsName(name) && held_names.count(name) == 0) written.push_back(entry.path());
            }
            error.clear();
            for (const fs::path& path : written) {
                fs::remove(path, error);
                note("removed the unfinished results file", path);
            }
        }
        for (const auto& [path, kept] : held) {
            if (!Exists(kept)) continue;
            if (Exists(path)) {
                fs::remove(path, error);
                note("removed the unfinished results file", path);
            }
            fs::rename(kept, path, error);
            note("put back the earlier results file", path);
        }
    }
    report << program << ": " << Describe(journal) << " in " << workdir.string()
           << " ended without putting its files in order";
    if (done.empty()) {
        report << "; nothing was left to restore or remove\n";
        return;
    }
    report << ":\n";
    for (const std::string& line : done) report << program << ":   " << line << "\n";
}

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

RunJournal::RunJournal(const fs::path& workdir, const std::string& program, const std::string& command,
                       std::ostream& report)
    : path_(workdir / kRunJournalName)
{
    // A run that ends removes the file while it holds the lock; a process that opened the
    // file before that may lock a name that is gone, and opens it again.
    for (;;) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("Cannot create " + path_.string() + ": " + std::strerror(errno));
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            const std::string text = reason == EWOULDBLOCK ? ReadAll(fd_) : std::string();
            close(fd_);
            fd_ = -1;
            if (reason != EWOULDBLOCK) {
                throw std::runtime_error("Cannot lock " + path_.string() + ": " + std::strerror(reason));
            }
            throw WorkdirBusy("the work directory " + workdir.string() + " is in use by " +
                              Describe(ParseJournal(text)) +
                              "; wait for it to end or choose another work directory (--workdir)");
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd_, &opened) == 0 && stat(path_.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            break;
        }
        close(fd_);
        fd_ = -1;
    }
    const std::string earlier = ReadAll(fd_);
    if (!earlier.empty()) {
        Recover(program, workdir, ParseJournal(earlier), report);
        if (ftruncate(fd_, 0) != 0) {
            const std::string reason = std::strerror(errno);
            close(fd_);
            fd_ = -1;
            throw std::runtime_error("Cannot write " + path_.string() + ": " + reason);
        }
    }
    Append(program + " run\npid " + std::to_string(getpid()) + "\nstarted " + Escape(Now()) + "\ncommand " +
           Escape(command) + "\n");
}

RunJournal::~RunJournal()
{
    if (fd_ < 0) return;
    // Removed while locked: a run waiting for the lock finds the name gone and makes a new file.
    unlink(path_.c_str());
    close(fd_);
}

void RunJournal::Append(const std::string& text)
{
    // One write per entry, so that a killed run leaves whole lines.
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd_, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("Cannot write " + path_.string() + ": " + std::strerror(errno));
        at += static_cast<std::size_t>(n);
    }
}

void RunJournal::NoteOutput(const fs::path& target, const fs::path& temporary)
{
    Append("output-target " + Escape(target.string()) + "\noutput-temporary " + Escape(temporary.string()) + "\n");
}

void RunJournal::NoteHeld(const std::vector<std::pair<fs::path, fs::path>>& held)
{
    std::string text;
    for (const auto& [path, kept] : held)
        text += "held " + Escape(path.string()) + "\nas " + Escape(kept.string()) + "\n";
    if (!text.empty()) Append(text);
}

void RunJournal::NoteCommitting() { Append("committing\n"); }

bool ResultsGuard::IsResultsName(const std::string& name)
{
    const std::string suffix = ".results";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ResultsGuard::Hold()
{
    std::vector<std::pair<fs::path, fs::path>> planned;
    for (const auto& entry : fs::directory_iterator(workdir_)) {
        std::error_code error;
        if (entry.is_regular_file(error) && IsResultsName(entry.path().filename().string())) {
            const fs::path& path = entry.path();
            planned.emplace_back(path,
                                 path.parent_path() / (path.filename().string() + ".kept-" + std::to_string(getpid())));
            before_.insert(path.filename().string());
        }
    }
    // The plan is in the journal before the first file moves.
    journal_.NoteHeld(planned);
    for (const auto& [path, kept] : planned) {
        std::error_code error;
        fs::rename(path, kept, error);
        if (error) {
            Restore();
            throw std::runtime_error("Cannot keep the earlier results file " + path.string() + ": " + error.message());
        }
        kept_.emplace_back(path, kept);
    }
}

void ResultsGuard::Succeeded()
{
    std::error_code ignored;
    for (const auto& [path, kept] : kept_) {
        if (fs::exists(path, ignored)) {
            fs::remove(kept, ignored);
        } else {
            fs::rename(kept, path, ignored);
        }
    }
    kept_.clear();
    done_ = true;
}

void ResultsGuard::Restore()
{
    if (done_) return;
    done_ = true;
    std::error_code ignored;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(workdir_, ignored)) {
        const std::string name = entry.path().filename().string();
        if (IsResultsName(name) && before_.count(name) == 0) written.push_back(entry.path());
    }
    for (const fs::path& path : written) fs::remove(path, ignored);
    for (const auto& [path, kept] : kept_) fs::rename(kept, path, ignored);
    kept_.clear();
}

}  // namespace zyr::apps
