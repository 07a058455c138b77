// The lock and journal of a work directory, the recovery of a killed run's files, and the
// results files held aside while a run goes on.
#include "apps/common/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    std::vector<RunJournal::LinkedResults> linked;
    bool committing = false;
};

JournalContent ParseJournal(const std::string& text)
{
    JournalContent journal;
    std::size_t start = 0;
    std::optional<fs::path> held;
    // A linked entry is taken when its three lines are there.
    std::optional<RunJournal::LinkedResults> linked;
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
        } else if (key == "linked") {
            linked = RunJournal::LinkedResults{value, {}, {}};
        } else if (key == "through" && linked && linked->target.empty()) {
            linked->target = value;
        } else if (key == "kept-as" && linked && !linked->target.empty()) {
            linked->kept = value;
            journal.linked.push_back(*linked);
            linked.reset();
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

bool IsRegular(const fs::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsLink(const fs::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The file a link finally names, or nothing when its links cannot be followed.
std::optional<fs::path> LinkTarget(const fs::path& link)
{
    try {
        return FollowLinks(link);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A linked entry is acted on only while the link in the work directory still leads where the
// run found it to lead, and its kept name is the one the run gives.
bool IsLinkedEntry(const fs::path& workdir, const JournalContent& journal, const RunJournal::LinkedResults& entry)
{
    std::error_code error;
    return ResultsGuard::IsResultsName(entry.link.filename().string()) &&
           fs::equivalent(entry.link.parent_path(), workdir, error) && IsLink(entry.link) &&
           LinkTarget(entry.link) == entry.target &&
           (entry.kept.empty() || entry.kept == fs::path(entry.target.string() + ".kept-" + journal.pid));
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
    std::vector<RunJournal::LinkedResults> linked;
    for (const RunJournal::LinkedResults& entry : journal.linked) {
        if (!IsLinkedEntry(workdir, journal, entry)) continue;
        linked.push_back(entry);
        held_names.insert(entry.link.filename().string());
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
        for (const auto& entry : linked) {
            if (entry.kept.empty() || !Exists(entry.kept)) continue;
            if (Exists(entry.target)) {
                fs::remove(entry.kept, error);
                note("removed the earlier results file kept aside as", entry.kept);
            } else {
                fs::rename(entry.kept, entry.target, error);
                note("put back the earlier results file", entry.target);
            }
        }
    } else {
        if (output_known && Exists(*journal.output_temporary)) {
            fs::remove(*journal.output_temporary, error);
            note("removed the unfinished output", *journal.output_temporary);
        }
        // What the run wrote through a link: the file the link names, once the earlier one is
        // aside (or when there was none).
        for (const auto& entry : linked) {
            if (!IsRegular(entry.target) || (!entry.kept.empty() && !Exists(entry.kept))) continue;
            fs::remove(entry.target, error);
            note("removed the unfinished results file", entry.target);
        }
        if (!journal.pid.empty()) {
            // The results files that run wrote: the regular ones it did not hold aside (a pipe or
            // a device by such a name was there before and never the run's).
            std::vector<fs::path> written;
            for (const auto& entry : fs::directory_iterator(workdir, error)) {
                const std::string name = entry.path().filename().string();
                if (ResultsGuard::IsResultsName(name) && held_names.count(name) == 0 && IsRegular(entry.path()))
                    written.push_back(entry.path());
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
        for (const auto& entry : linked) {
            if (entry.kept.empty() || !Exists(entry.kept)) continue;
            fs::rename(entry.kept, entry.target, error);
            note("put back the earlier results file", entry.target);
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

void RunJournal::NoteHeld(const std::vector<std::pair<fs::path, fs::path>>& held,
                          const std::vector<LinkedResults>& linked)
{
    std::string text;
    for (const auto& [path, kept] : held)
        text += "held " + Escape(path.string()) + "\nas " + Escape(kept.string()) + "\n";
    for (const LinkedResults& entry : linked) {
        text += "linked " + Escape(entry.link.string()) + "\nthrough " + Escape(entry.target.string()) + "\nkept-as " +
                Escape(entry.kept.string()) + "\n";
    }
    if (!text.empty()) Append(text);
}

void RunJournal::NoteCommitting() { Append("committing\n"); }

bool ResultsGuard::IsResultsName(const std::string& name)
{
    const std::string suffix = ".results";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ResultsGuard::Hold(const std::string& written)
{
    // Until the plan is in the journal nothing has moved: a refusal leaves every file as it is.
    done_ = true;
    const std::string suffix = ".kept-" + std::to_string(getpid());
    std::vector<std::pair<fs::path, fs::path>> planned;
    std::optional<fs::path> link;
    for (const auto& entry : fs::directory_iterator(workdir_)) {
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        if (!IsResultsName(name)) continue;
        // Whatever is there now is never taken for a file of the run.
        before_.insert(name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            planned.emplace_back(path, fs::path(path.string() + suffix));
        } else if (name == written && S_ISLNK(info.st_mode)) {
            link = path;
        } else if (name == written) {
            // The runtime truncates the file and writes it by position: only a regular file
            // takes that, and the earlier one could not be kept.
            throw std::runtime_error("The results file " + path.string() +
                                     " is not a regular file and would be written in place; remove it or choose "
                                     "another work directory");
        }
        // A link or anything else by another results name is not the run's: it stays untouched.
    }
    std::vector<RunJournal::LinkedResults> linked;
    if (link) {
        // The runtime opens the link, so the file it finally names is the one to keep.
        const fs::path target = FollowLinks(*link);
        const auto refuse = [&](const std::string& why) {
            throw std::runtime_error("The results file " + link->string() + " is a link to " + target.string() + ", " +
                                     why + "; remove the link or choose another work directory");
        };
        struct stat info {};
        const bool exists = stat(target.c_str(), &info) == 0;
        if (!exists && errno != ENOENT) refuse(std::string("which cannot be reached: ") + std::strerror(errno));
        if (exists && !S_ISREG(info.st_mode)) refuse("which is not a regular file and would be written in place");
        std::error_code error;
        if (fs::equivalent(workdir_, target.parent_path(), error) && !IsResultsName(target.filename().string()))
            refuse("a file of the work directory that is not a results file");
        // A results file of the work directory that the link leads to is held by its own name.
        const bool held = exists && std::any_of(planned.begin(), planned.end(), [&](const auto& entry) {
                              std::error_code ignored;
                              return fs::equivalent(entry.first, target, ignored);
                          });
        if (!held) linked.push_back({*link, target, exists ? fs::path(target.string() + suffix) : fs::path()});
    }
    // The plan is in the journal before the first file moves.
    journal_.NoteHeld(planned, linked);
    done_ = false;
    const auto move = [&](const fs::path& path, const fs::path& kept) {
        std::error_code error;
        fs::rename(path, kept, error);
        if (error) {
            Restore();
            throw std::runtime_error("Cannot keep the earlier results file " + path.string() + ": " + error.message());
        }
    };
    for (const auto& [path, kept] : planned) {
        move(path, kept);
        kept_.emplace_back(path, kept);
    }
    for (const auto& entry : linked) {
        if (!entry.kept.empty()) move(entry.target, entry.kept);
        linked_.push_back(entry);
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
    for (const auto& entry : linked_) {
        if (entry.kept.empty()) continue;
        if (Exists(entry.target)) {
            fs::remove(entry.kept, ignored);
        } else {
            fs::rename(entry.kept, entry.target, ignored);
        }
    }
    kept_.clear();
    linked_.clear();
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
        if (IsResultsName(name) && before_.count(name) == 0 && IsRegular(entry.path())) written.push_back(entry.path());
    }
    for (const fs::path& path : written) fs::remove(path, ignored);
    for (const auto& [path, kept] : kept_) fs::rename(kept, path, ignored);
    // The file a link names gets its earlier bytes back, or goes when there was none.
    for (const auto& entry : linked_) {
        if (!entry.kept.empty()) {
            fs::rename(entry.kept, entry.target, ignored);
        } else if (IsRegular(entry.target)) {
            fs::remove(entry.target, ignored);
        }
    }
    kept_.clear();
    linked_.clear();
}

}  // namespace zyr::apps
