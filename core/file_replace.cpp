#include "core/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zyr::runtime {

namespace fs = std::filesystem;

namespace {

// The random characters that end a temporary name.
constexpr std::size_t kTemporaryRandom = 6;

// The permissions a replacing file takes: those of the regular file it replaces, or those of a
// new file.
mode_t TargetMode(const fs::path& target, int dir)
{
    struct stat existing {};
    if (fstatat(dir, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string CannotWrite(const fs::path& path, int error)
{
    return "Cannot write " + path.string() + ": " + std::strerror(error);
}

// Writes and closes the stream; true when everything reached the file.
bool WriteAndClose(FILE* f, const std::function<bool(FILE*)>& write)
{
    bool ok = false;
    try {
        ok = write(f);
    } catch (...) {
        fclose(f);
        throw;
    }
    ok = ok && fflush(f) == 0 && !ferror(f);
    return fclose(f) == 0 && ok;
}

}  // namespace

fs::path FollowLinks(const fs::path& path, int dir)
{
    fs::path at = path;
    // As many links as the kernel follows in one path.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat info {};
        if (fstatat(dir, at.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string next(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlinkat(dir, at.c_str(), next.data(), next.size());
        if (length < 0 || static_cast<std::size_t>(length) >= next.size()) {
            const std::string reason = length < 0 ? std::strerror(errno) : "it changed while it was read";
            throw std::runtime_error("Cannot read the link " + at.string() + ": " + reason);
        }
        next.resize(static_cast<std::size_t>(length));
        const fs::path step = next;
        at = step.is_absolute() ? step : at.parent_path() / step;
    }
    throw std::runtime_error(CannotWrite(path, ELOOP));
}

std::string PublishFile(const fs::path& temporary, const fs::path& target, int dir, const fs::path& shown)
{
    const std::string named = (shown.empty() ? target : shown).string();
    struct stat existing {};
    if (fstatat(dir, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode))
        return "cannot replace " + named + ": it is no longer a regular file";
    // A temporary file is made private.
    if (fchmodat(dir, temporary.c_str(), TargetMode(target, dir), 0) != 0 ||
        renameat(dir, temporary.c_str(), dir, target.c_str()) != 0) {
        return "cannot replace " + named + ": " + std::strerror(errno);
    }
    return {};
}

std::string TemporaryPrefix(const std::string& target_name)
{
    // ".", the name, ".tmp-" and six characters.
    const std::size_t room = NAME_MAX - 1 - 5 - kTemporaryRandom;
    return "." + target_name.substr(0, room) + ".tmp-";
}

bool IsTemporaryName(const std::string& name, const std::string& target_name)
{
    const std::string prefix = TemporaryPrefix(target_name);
    return name.size() == prefix.size() + kTemporaryRandom && name.compare(0, prefix.size(), prefix) == 0;
}

int CreateTemporaryFile(int dir, const std::string& target_name, std::string* name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string prefix = TemporaryPrefix(target_name);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned char random[kTemporaryRandom];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            // Without the kernel's numbers, the clock and the process make a name; O_EXCL still
            // keeps two runs apart.
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761ULL +
                                       static_cast<unsigned long long>(getpid()) + static_cast<unsigned>(attempt);
            for (unsigned char& byte : random) {
                byte = static_cast<unsigned char>(mixed);
                mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
            }
        }
        std::string candidate = prefix;
        for (unsigned char byte : random) candidate += kLetters[byte % (sizeof kLetters - 1)];
        const int fd = openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

FileReplacement::FileReplacement(const fs::path& name, const std::function<bool()>& stopWaiting)
    : named_(fs::absolute(name)), target_(named_)
{
    struct stat info {};
    bool direct = false;
    if (stat(named_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw std::runtime_error(named_.string() + " is a directory");
        direct = !S_ISREG(info.st_mode);
        if (!direct) {
            target_ = FollowLinks(named_);
            // A regular file that no name leads to (an open file that was deleted, reached
            // through /proc) can only be written where it is.
            struct stat reached {};
            direct =
                lstat(target_.c_str(), &reached) != 0 || reached.st_dev != info.st_dev || reached.st_ino != info.st_ino;
            if (direct) target_ = named_;
            // A file its owner made read-only is one the user does not want replaced: refused
            // as any file that cannot be written, before anything is written.
            if (!direct && access(target_.c_str(), W_OK) != 0) throw std::runtime_error(CannotWrite(named_, errno));
        }
    } else if (errno == ENOENT) {
        // No file yet, or a link that points to none: the file is made where the links lead.
        target_ = FollowLinks(named_);
    } else {
        throw std::runtime_error(CannotWrite(named_, errno));
    }

    if (direct) {
        // Not blocking: a pipe without a reader is waited for here, in steps that can be given up.
        int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        if (S_ISREG(info.st_mode)) flags |= O_TRUNC;
        for (;;) {
            fd_ = open(named_.c_str(), flags);
            if (fd_ >= 0) break;
            if (errno == EINTR) continue;
            if (errno != ENXIO || !S_ISFIFO(info.st_mode)) throw std::runtime_error(CannotWrite(named_, errno));
            if (stopWaiting && stopWaiting()) break;
            const timespec pause{0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return;
    }
    // The directory is held open: the temporary file and the target are named from it.
    dir_ = open(target_.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) throw std::runtime_error(CannotWrite(named_, errno));
    target_name_ = target_.filename().string();
    fd_ = CreateTemporaryFile(dir_, target_name_, &temporary_name_);
    if (fd_ < 0) {
        const int reason = errno;
        close(dir_);
        dir_ = -1;
        throw std::runtime_error(CannotWrite(named_, reason));
    }
    temporary_ = target_.parent_path() / temporary_name_;
    pending_ = true;
}

FileReplacement::~FileReplacement()
{
    Discard();
    if (fd_ >= 0) close(fd_);
    if (dir_ >= 0) close(dir_);
}

int FileReplacement::ReleaseDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string FileReplacement::SetPermissions(int fd) const
{
    if (temporary_.empty() || fchmod(fd, TargetMode(target_name_, dir_)) == 0) return {};
    return "cannot replace " + target_.string() + ": " + std::strerror(errno);
}

std::string FileReplacement::Commit()
{
    if (!pending_) return {};
    const std::string problem = PublishFile(temporary_name_, target_name_, dir_, target_);
    if (!problem.empty()) Discard();
    pending_ = false;
    return problem;
}

void FileReplacement::Discard()
{
    if (pending_) unlinkat(dir_, temporary_name_.c_str(), 0);
    pending_ = false;
}

namespace {

// Writes the replacement's file (its temporary file, or the target written directly) with what
// `write` puts on the stream and closes it; true when every byte reached the file.
bool WriteReplacement(FileReplacement& replacement, const std::function<bool(FILE*)>& write)
{
    const int fd = replacement.ReleaseDescriptor();
    if (fd < 0) return false;
    // A pipe or a device is written as an ordinary stream, waiting for its reader.
    if (replacement.Temporary().empty()) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return false;
    }
    return WriteAndClose(f, write);
}

// A writer of the text, for WriteReplacement.
std::function<bool(FILE*)> Writes(const std::string& text)
{
    return [&text](FILE* f) { return fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

// The whole text of a regular file in *text; false when it cannot be read.
bool ReadWhole(const fs::path& path, std::string* text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[8192];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    const bool read = !ferror(f);
    return fclose(f) == 0 && read;
}

// Whether two of the replacements replace one file: the same name in the same directory, once
// their links are followed (a directory reached by two paths is one directory).
bool NamesOneFileTwice(const std::vector<std::unique_ptr<FileReplacement>>& replacements)
{
    struct Place {
        dev_t device;
        ino_t inode;
        std::string name;
    };
    std::vector<Place> places;
    for (const auto& replacement : replacements) {
        if (replacement->Temporary().empty()) continue;  // written directly: nothing is renamed
        const fs::path& target = replacement->Target();
        struct stat directory {};
        if (stat(target.parent_path().c_str(), &directory) != 0) return true;  // cannot be told apart
        const Place place{directory.st_dev, directory.st_ino, target.filename().string()};
        for (const Place& other : places)
            if (other.device == place.device && other.inode == place.inode && other.name == place.name) return true;
        places.push_back(place);
    }
    return false;
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::function<bool(FILE*)>& write)
{
    std::unique_ptr<FileReplacement> replacement;
    try {
        replacement = std::make_unique<FileReplacement>(path);
    } catch (const std::runtime_error&) {
        return false;
    }
    return WriteReplacement(*replacement, write) && replacement->Commit().empty();
}

bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Every file is opened for its replacement before any is written: one that cannot be written
    // (read-only, a missing folder) refuses them all.
    std::vector<std::unique_ptr<FileReplacement>> replacements;
    try {
        for (const auto& file : files) replacements.push_back(std::make_unique<FileReplacement>(file.first));
    } catch (const std::runtime_error&) {
        return false;
    }
    // Two names of one file (a symbolic link to the other) cannot both get their texts: the
    // second rename would replace the first text, lost while the write reports success.
    if (NamesOneFileTwice(replacements)) return false;
    // The earlier text of every file that a rename replaces, to put back should a later rename
    // fail; a file that is there but cannot be read could not be put back, and is refused.
    std::vector<std::optional<std::string>> earlier(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const FileReplacement& r = *replacements[i];
        struct stat info {};
        if (r.Temporary().empty() || lstat(r.Target().c_str(), &info) != 0) continue;
        earlier[i].emplace();
        if (!ReadWhole(r.Target(), &*earlier[i])) return false;
    }
    // The temporary files are written first; a file written directly (a device, a pipe) cannot
    // be taken back, so it is written only once every temporary file is complete.
    for (const bool direct : {false, true}) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (replacements[i]->Temporary().empty() != direct) continue;
            if (!WriteReplacement(*replacements[i], Writes(files[i].second))) return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (replacements[i]->Commit().empty()) continue;
        // The files renamed before get their earlier texts back (or go, when there was none).
        for (size_t j = 0; j < i; ++j) {
            const FileReplacement& r = *replacements[j];
            if (r.Temporary().empty()) continue;
            if (!earlier[j]) {
                unlink(r.Target().c_str());
                continue;
            }
            ReplaceFileWith(r.Target().string(), Writes(*earlier[j]));
        }
        return false;
    }
    return true;
}

}  // namespace zyr::runtime
