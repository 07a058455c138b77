// The lock and journal of a work directory, the recovery of a killed run's files, and the
// results files held aside while a run goes on.
#include "apps/common/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
    // The run had listed the results files it holds aside, the list whole (the mark comes after
    // it): from then on a results file of the work directory that it did not list is one it wrote.
    bool holding = false;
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
        } else if (key == "holding") {
            journal.holding = true;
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

// The file operations of the run's files take their paths from the work directory's handle
// (`dir`): a name in the work directory, a path relative to it, or an absolute path.
bool Exists(int dir, const fs::path& path)
{
    struct stat info {};
    return fstatat(dir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRegular(int dir, const fs::path& path)
{
    struct stat info {};
    return fstatat(dir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

bool IsLink(int dir, const fs::path& path)
{
    struct stat info {};
    return fstatat(dir, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

std::error_code Failure() { return std::error_code(errno, std::generic_category()); }

std::error_code RenameAt(int dir, const fs::path& from, const fs::path& to)
{
    return renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? std::error_code() : Failure();
}

std::error_code RemoveAt(int dir, const fs::path& path)
{
    return unlinkat(dir, path.c_str(), 0) == 0 ? std::error_code() : Failure();
}

// The names in the directory open on `dir` (without "." and "..").
std::vector<std::string> Names(int dir)
{
    std::vector<std::string> names;
    const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* stream = fdopendir(listing);
    if (stream == nullptr) {
        close(listing);
        return names;
    }
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
    return names;
}

// Whether the directory `parent` (relative to `dir`, empty for `dir` itself) is the work directory.
bool IsWorkdir(int dir, const fs::path& parent)
{
    if (parent.empty()) return true;
    struct stat named {};
    struct stat work {};
    return fstatat(dir, parent.c_str(), &named, 0) == 0 && fstat(dir, &work) == 0 && named.st_dev == work.st_dev &&
           named.st_ino == work.st_ino;
}

// A path as the journal gives it, absolute: relative paths are taken from `workdir` (as they are
// spelt, since ".." after a linked directory is not where the text leads).
fs::path Normal(const fs::path& workdir, const fs::path& path) { return path.is_absolute() ? path : workdir / path; }

// The name in the work directory of a path the journal gives: a bare name, or (as older runs
// wrote) an absolute path in the work directory. Nothing for any other.
std::optional<fs::path> WorkdirName(int dir, const fs::path& path)
{
    if (!path.has_filename()) return std::nullopt;
    if (!path.has_parent_path() && !path.is_absolute()) return path;
    if (path.is_absolute() && IsWorkdir(dir, path.parent_path())) return path.filename();
    return std::nullopt;
}

// The file a link finally names (relative to `dir` while the links are), or nothing when its
// links cannot be followed.
std::optional<fs::path> LinkTarget(int dir, const fs::path& link)
{
    try {
        return FollowLinks(link, dir);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A name that a file kept aside can be given: no longer than a file name and a path may be.
bool NameFits(const fs::path& path)
{
    return path.filename().string().size() <= NAME_MAX && path.string().size() < PATH_MAX;
}

bool IsTemporaryOf(const fs::path& temporary, const fs::path& target)
{
    return temporary.parent_path() == target.parent_path() &&
           IsTemporaryName(temporary.filename().string(), target.filename().string());
}

// The process named by the end of a kept name ("NAME.results.kept-PID"), or 0.
pid_t KeptBy(const std::string& name, std::string* results)
{
    const std::string mark = ".kept-";
    const std::size_t at = name.rfind(mark);
    if (at == std::string::npos || at + mark.size() == name.size()) return 0;
    const std::string digits = name.substr(at + mark.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return 0;
    *results = name.substr(0, at);
    if (!ResultsGuard::IsResultsName(*results)) return 0;
    return static_cast<pid_t>(std::stol(digits));
}

bool HasEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Finishes the work of a run that was killed, as its own end would have done: before its
// commit point it is undone, after it completed.
void Recover(const std::string& program, const fs::path& workdir, int dir, const JournalContent& journal,
             std::ostream& report)
{
    std::vector<std::string> done;
    std::error_code error;
    const auto shown = [&](const fs::path& path) { return Normal(workdir, path).string(); };
    const auto note = [&](const std::string& what, const fs::path& path) {
        done.push_back(what + " " + shown(path) + (error ? " failed: " + error.message() : std::string()));
        error.clear();
    };
    const bool output_known = journal.output_target && journal.output_temporary &&
                              IsTemporaryOf(*journal.output_temporary, *journal.output_target);
    // The results files held aside, by name in this work directory (however the journal spelt it).
    std::vector<std::pair<fs::path, fs::path>> held;
    std::set<std::string> held_names;
    for (const auto& [path, kept] : journal.held) {
        const auto name = WorkdirName(dir, path);
        const auto kept_name = WorkdirName(dir, kept);
        if (!name || !kept_name || !ResultsGuard::IsResultsName(name->string()) ||
            *kept_name != fs::path(name->string() + ".kept-" + journal.pid)) {
            continue;
        }
        held.emplace_back(*name, *kept_name);
        held_names.insert(name->string());
    }
    // A linked entry is acted on only while the link in the work directory still leads where the
    // run found it to lead, and its kept name is the one the run gives.
    std::vector<RunJournal::LinkedResults> linked;
    for (const RunJournal::LinkedResults& entry : journal.linked) {
        const auto name = WorkdirName(dir, entry.link);
        if (!name || !ResultsGuard::IsResultsName(name->string()) || !IsLink(dir, *name)) continue;
        const auto target = LinkTarget(dir, *name);
        if (!target || Normal(workdir, *target) != Normal(workdir, entry.target)) continue;
        if (!entry.kept.empty() && entry.kept != fs::path(entry.target.string() + ".kept-" + journal.pid)) continue;
        linked.push_back({*name, entry.target, entry.kept});
        held_names.insert(name->string());
    }
    if (journal.committing) {
        if (output_known && Exists(dir, *journal.output_temporary)) {
            const std::string problem = PublishFile(*journal.output_temporary, *journal.output_target, dir,
                                                    Normal(workdir, *journal.output_target));
            done.push_back(problem.empty() ? "completed the output " + shown(*journal.output_target) + " of that run"
                                           : "could not complete the output of that run: " + problem);
        }
        for (const auto& [path, kept] : held) {
            if (!Exists(dir, kept)) continue;
            if (Exists(dir, path)) {
                error = RemoveAt(dir, kept);
                note("removed the earlier results file kept aside as", kept);
            } else {
                error = RenameAt(dir, kept, path);
                note("put back the earlier results file", path);
            }
        }
        for (const auto& entry : linked) {
            if (entry.kept.empty() || !Exists(dir, entry.kept)) continue;
            if (Exists(dir, entry.target)) {
                error = RemoveAt(dir, entry.kept);
                note("removed the earlier results file kept aside as", entry.kept);
            } else {
                error = RenameAt(dir, entry.kept, entry.target);
                note("put back the earlier results file", entry.target);
            }
        }
    } else {
        if (output_known && Exists(dir, *journal.output_temporary)) {
            error = RemoveAt(dir, *journal.output_temporary);
            note("removed the unfinished output", *journal.output_temporary);
        }
        // What the run wrote through a link: the file the link names, once the earlier one is
        // aside (or when there was none).
        for (const auto& entry : linked) {
            if (!IsRegular(dir, entry.target) || (!entry.kept.empty() && !Exists(dir, entry.kept))) continue;
            error = RemoveAt(dir, entry.target);
            note("removed the unfinished results file", entry.target);
        }
        if (journal.holding) {
            // The results files that run wrote: the regular ones it did not hold aside (a pipe or
            // a device by such a name was there before and never the run's). A run killed before
            // it listed what it holds (waiting for the reader of its output pipe, say) wrote
            // none: every results file there is an earlier one and stays.
            for (const std::string& name : Names(dir)) {
                if (!ResultsGuard::IsResultsName(name) || held_names.count(name) != 0 || !IsRegular(dir, name))
                    continue;
                error = RemoveAt(dir, name);
                note("removed the unfinished results file", name);
            }
        }
        for (const auto& [path, kept] : held) {
            if (!Exists(dir, kept)) continue;
            if (Exists(dir, path)) {
                error = RemoveAt(dir, path);
                note("removed the unfinished results file", path);
            }
            error = RenameAt(dir, kept, path);
            note("put back the earlier results file", path);
        }
        for (const auto& entry : linked) {
            if (entry.kept.empty() || !Exists(dir, entry.kept)) continue;
            error = RenameAt(dir, entry.kept, entry.target);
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

// Earlier results files that runs which have ended kept aside and did not remove (a removal that
// failed at the end of a good run): dropped where a results file of that name is there, else
// put back.
void RemoveEndedRunsKeptFiles(const std::string& program, const fs::path& workdir, int dir, std::ostream& report)
{
    for (const std::string& name : Names(dir)) {
        std::string results;
        const pid_t pid = KeptBy(name, &results);
        if (pid <= 0 || pid == getpid() || !IsRegular(dir, name) || !HasEnded(pid)) continue;
        const std::string by = " by the run of process " + std::to_string(pid) + ", which has ended";
        std::error_code error;
        std::string line;
        if (Exists(dir, results)) {
            error = RemoveAt(dir, name);
            line = "removed " + (workdir / name).string() + ", earlier results kept aside" + by;
        } else {
            error = RenameAt(dir, name, results);
            line = "put back the earlier results file " + (workdir / results).string() + " kept aside" + by;
        }
        report << program << ": " << line << (error ? " failed: " + error.message() : std::string()) << "\n";
    }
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
    : workdir_(workdir), path_(workdir / kRunJournalName)
{
    dir_ = open(workdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) throw std::runtime_error("Cannot open the work directory " + workdir.string() + ": " + std::strerror(errno));
    // A run that ends removes the file while it holds the lock; a process that opened the
    // file before that may lock a name that is gone, and opens it again.
    for (;;) {
        fd_ = openat(dir_, kRunJournalName, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            const int reason = errno;
            Release(false);
            throw std::runtime_error("Cannot create " + path_.string() + ": " + std::strerror(reason));
        }
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            const std::string text = reason == EWOULDBLOCK ? ReadAll(fd_) : std::string();
            Release(false);
            if (reason != EWOULDBLOCK) {
                throw std::runtime_error("Cannot lock " + path_.string() + ": " + std::strerror(reason));
            }
            throw WorkdirBusy("the work directory " + workdir.string() + " is in use by " +
                              Describe(ParseJournal(text)) +
                              "; wait for it to end or choose another work directory (--workdir)");
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd_, &opened) == 0 && fstatat(dir_, kRunJournalName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            break;
        }
        close(fd_);
        fd_ = -1;
    }
    // From here the lock is this run's: a file it cannot write is not left behind (an empty
    // journal of a run that never started would only puzzle the next one).
    try {
        const std::string earlier = ReadAll(fd_);
        if (!earlier.empty()) {
            Recover(program, workdir, dir_, ParseJournal(earlier), report);
            if (ftruncate(fd_, 0) != 0) throw std::runtime_error("Cannot write " + path_.string() + ": " + std::strerror(errno));
        }
        RemoveEndedRunsKeptFiles(program, workdir, dir_, report);
        Append(program + " run\npid " + std::to_string(getpid()) + "\nstarted " + Escape(Now()) + "\ncommand " +
               Escape(command) + "\n");
    } catch (...) {
        Release(true);
        throw;
    }
}

RunJournal::~RunJournal() { Release(true); }

void RunJournal::Release(bool remove)
{
    // Removed while locked: a run waiting for the lock finds the name gone and makes a new file.
    if (fd_ >= 0 && remove) unlinkat(dir_, kRunJournalName, 0);
    if (fd_ >= 0) close(fd_);
    if (dir_ >= 0) close(dir_);
    fd_ = -1;
    dir_ = -1;
}

void RunJournal::Append(const std::string& text)
{
    // One write per entry, so that a killed run leaves whole lines.
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd_, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("Cannot write " + path_.string() + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        at += static_cast<std::size_t>(n);
    }
}

void RunJournal::NoteOutput(const fs::path& target, const fs::path& temporary)
{
    // Named from the work directory when they are in it, so that they are found after the
    // directory was renamed.
    const auto local = [&](const fs::path& path) {
        const fs::path relative = path.lexically_relative(workdir_);
        const bool inside = !relative.empty() && std::none_of(relative.begin(), relative.end(), [](const fs::path& part) {
            return part == ".." || part == ".";
        });
        return inside ? relative : path;
    };
    Append("output-target " + Escape(local(target).string()) + "\noutput-temporary " +
           Escape(local(temporary).string()) + "\n");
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
    // Marked after the list, also when nothing is held: with the mark the list is whole, and the
    // results files the run finds later are its own. A list cut off by a kill has no mark, and
    // then nothing of the work directory is taken for the run's.
    Append(text + "holding\n");
}

void RunJournal::NoteCommitting() { Append("committing\n"); }

bool ResultsGuard::IsResultsName(const std::string& name)
{
    const std::string suffix = ".results";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

fs::path ResultsGuard::Shown(const fs::path& path) const { return Normal(workdir_, path); }

void ResultsGuard::NoteReadOnly(int dir, const fs::path& file, const fs::path& named)
{
    // A results file its owner made read-only is one the user does not want replaced, as an
    // output file is. Whether the run writes it is known only once the model has started (its
    // parameters or run file may switch the results off), so it is held aside as any other and
    // a run that writes one in its place is refused once that is seen, at the latest when the
    // run ends (ReadOnlyReplaced).
    if (faccessat(dir, file.c_str(), W_OK, 0) != 0 && errno != ENOENT)
        read_only_ = ReadOnly{file, "Cannot write " + Shown(named).string() + ": " + std::strerror(errno)};
}

std::string ResultsGuard::ReadOnlyReplaced() const
{
    if (!read_only_ || done_ || !Exists(journal_.Directory(), read_only_->file)) return {};
    return read_only_->refusal;
}

void ResultsGuard::Hold(const std::string& written)
{
    // Until the plan is in the journal nothing has moved: a refusal leaves every file as it is.
    done_ = true;
    const int dir = journal_.Directory();
    const std::string suffix = ".kept-" + std::to_string(getpid());
    const auto cannot_keep = [&](const fs::path& path, const std::string& why) {
        throw std::runtime_error("Cannot keep the earlier results file " + Shown(path).string() + ": " + why +
                                 "; rename it or choose another work directory");
    };
    std::vector<std::pair<fs::path, fs::path>> planned;
    std::optional<fs::path> link;
    for (const std::string& name : Names(dir)) {
        if (!IsResultsName(name)) continue;
        // Whatever is there now is never taken for a file of the run.
        before_.insert(name);
        struct stat info {};
        if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            cannot_keep(name, std::string("it cannot be examined: ") + std::strerror(errno));
        }
        if (S_ISREG(info.st_mode)) {
            if (name == written) NoteReadOnly(dir, name, name);
            const fs::path kept = name + suffix;
            if (!NameFits(kept)) cannot_keep(name, "its name is too long to be kept aside as " + kept.string());
            planned.emplace_back(name, kept);
        } else if (name == written && S_ISLNK(info.st_mode)) {
            link = name;
        } else if (name == written) {
            // The runtime truncates the file and writes it by position: only a regular file
            // takes that, and the earlier one could not be kept.
            throw std::runtime_error("The results file " + Shown(name).string() +
                                     " is not a regular file and would be written in place; remove it or choose "
                                     "another work directory");
        }
        // A link or anything else by another results name is not the run's: it stays untouched.
    }
    std::vector<RunJournal::LinkedResults> linked;
    if (link) {
        // The runtime opens the link, so the file it finally names is the one to keep.
        const fs::path target = FollowLinks(*link, dir);
        const auto refuse = [&](const std::string& why) {
            throw std::runtime_error("The results file " + Shown(*link).string() + " is a link to " +
                                     Shown(target).string() + ", " + why +
                                     "; remove the link or choose another work directory");
        };
        struct stat info {};
        const bool exists = fstatat(dir, target.c_str(), &info, 0) == 0;
        if (!exists && errno != ENOENT) refuse(std::string("which cannot be reached: ") + std::strerror(errno));
        if (exists && !S_ISREG(info.st_mode)) refuse("which is not a regular file and would be written in place");
        if (exists) NoteReadOnly(dir, target, *link);
        if (IsWorkdir(dir, target.parent_path()) && !IsResultsName(target.filename().string()))
            refuse("a file of the work directory that is not a results file");
        // A results file of the work directory that the link leads to is held by its own name.
        const bool held = exists && std::any_of(planned.begin(), planned.end(), [&](const auto& entry) {
                              struct stat other {};
                              return fstatat(dir, entry.first.c_str(), &other, 0) == 0 &&
                                     other.st_dev == info.st_dev && other.st_ino == info.st_ino;
                          });
        if (!held) {
            const fs::path kept = exists ? fs::path(target.string() + suffix) : fs::path();
            if (!kept.empty() && !NameFits(kept)) refuse("whose name is too long to be kept aside as " + kept.string());
            linked.push_back({*link, target, kept});
        }
    }
    // The plan is in the journal before the first file moves.
    journal_.NoteHeld(planned, linked);
    done_ = false;
    const auto move = [&](const fs::path& path, const fs::path& kept) {
        const std::error_code error = RenameAt(dir, path, kept);
        if (error) {
            Restore();
            throw std::runtime_error("Cannot keep the earlier results file " + Shown(path).string() + ": " +
                                     error.message());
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

std::vector<std::string> ResultsGuard::Succeeded()
{
    const int dir = journal_.Directory();
    std::vector<std::string> problems;
    const auto drop_or_put_back = [&](const fs::path& path, const fs::path& kept) {
        if (Exists(dir, path)) {
            if (const std::error_code error = RemoveAt(dir, kept)) {
                problems.push_back("cannot remove the earlier results file kept aside as " + Shown(kept).string() +
                                   ": " + error.message() + "; the next run in the work directory removes it");
            }
        } else if (const std::error_code error = RenameAt(dir, kept, path)) {
            problems.push_back("cannot put back the earlier results file " + Shown(path).string() + " (kept as " +
                               Shown(kept).string() + "): " + error.message());
        }
    };
    for (const auto& [path, kept] : kept_) drop_or_put_back(path, kept);
    for (const auto& entry : linked_) {
        if (!entry.kept.empty()) drop_or_put_back(entry.target, entry.kept);
    }
    kept_.clear();
    linked_.clear();
    done_ = true;
    return problems;
}

std::vector<std::string> ResultsGuard::Restore()
{
    if (done_) return {};
    done_ = true;
    const int dir = journal_.Directory();
    std::vector<std::string> problems;
    const auto check = [&](const std::error_code& error, const std::string& what, const fs::path& path) {
        if (error) problems.push_back("cannot " + what + " " + Shown(path).string() + ": " + error.message());
    };
    for (const std::string& name : Names(dir)) {
        if (IsResultsName(name) && before_.count(name) == 0 && IsRegular(dir, name))
            check(RemoveAt(dir, name), "remove this run's results file", name);
    }
    for (const auto& [path, kept] : kept_) check(RenameAt(dir, kept, path), "put back the earlier results file", path);
    // The file a link names gets its earlier bytes back, or goes when there was none.
    for (const auto& entry : linked_) {
        if (!entry.kept.empty()) {
            check(RenameAt(dir, entry.kept, entry.target), "put back the earlier results file", entry.target);
        } else if (IsRegular(dir, entry.target)) {
            check(RemoveAt(dir, entry.target), "remove this run's results file", entry.target);
        }
    }
    kept_.clear();
    linked_.clear();
    return problems;
}

}  // namespace zyr::apps
