// Output files: written beside their target and renamed onto it when complete, or written
// directly when the target is not a regular file.
#include "apps/common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "apps/common/interrupt.h"

namespace zyr::apps {

namespace fs = std::filesystem;

namespace {

// The random characters that end a temporary name.
constexpr std::size_t kTemporaryRandom = 6;

// The permissions a replacing file takes: those of the regular file it replaces, or those of a
// new file.
mode_t TargetMode(const fs::path& target, int dir = AT_FDCWD)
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

}  // namespace

// The stream's buffer over the output's descriptor, of the size the standard streams use, so that
// a run's rows reach the file (or a pipe's reader) as they come. A descriptor opened without
// blocking (a pipe or a device) that cannot take more waits for its reader, and gives up when a
// signal came.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), data_(BUFSIZ) { Reset(); }
    ~Buffer() override { CloseDescriptor(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int Descriptor() const { return fd_; }
    // The errno of the first failure, 0 while there was none.
    int Error() const { return error_; }
    void Fail(int error)
    {
        if (error_ == 0) error_ = error;
    }

    // Writes out what is buffered; false once a write failed.
    bool Flush()
    {
        const auto count = static_cast<std::size_t>(pptr() - pbase());
        Reset();
        if (error_ != 0) return false;
        return count == 0 || WriteAll(data_.data(), count);
    }

    // Closes the descriptor; false (the error noted) when closing reports one.
    bool CloseDescriptor()
    {
        if (fd_ < 0) return true;
        const int closed = close(fd_);
        fd_ = -1;
        // After EINTR the descriptor is gone all the same on Linux.
        if (closed != 0 && errno != EINTR) {
            Fail(errno);
            return false;
        }
        return true;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!Flush()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return Flush() ? 0 : -1; }

private:
    void Reset() { setp(data_.data(), data_.data() + data_.size()); }

    bool WriteAll(const char* text, std::size_t count)
    {
        if (fd_ < 0) {
            Fail(EBADF);
            return false;
        }
        while (count > 0) {
            const ssize_t written = write(fd_, text, count);
            if (written > 0) {
                text += written;
                count -= static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // A full pipe: wait for its reader, a little at a time, so that a signal is seen.
                if (PendingInterrupt() != 0) {
                    Fail(EINTR);
                    return false;
                }
                pollfd ready{fd_, POLLOUT, 0};
                poll(&ready, 1, 100);
                continue;
            }
            Fail(written < 0 ? errno : EIO);
            return false;
        }
        return true;
    }

    int fd_;
    int error_ = 0;
    std::vector<char> data_;
};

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

OutputFile::OutputFile(const fs::path& target) : named_(fs::absolute(target)), target_(named_)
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
            // as any file that cannot be written, before the program starts its work.
            if (!direct && access(target_.c_str(), W_OK) != 0) throw std::runtime_error(CannotWrite(named_, errno));
        }
    } else if (errno == ENOENT) {
        // No file yet, or a link that points to none: the file is made where the links lead.
        target_ = FollowLinks(named_);
    } else {
        throw std::runtime_error(CannotWrite(named_, errno));
    }

    if (direct) {
        // Not blocking: a pipe without a reader is waited for here, and a full one in the writes,
        // both in steps that see a signal.
        int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        if (S_ISREG(info.st_mode)) flags |= O_TRUNC;
        int fd = -1;
        for (;;) {
            fd = open(named_.c_str(), flags);
            if (fd >= 0) break;
            if (errno == EINTR) continue;
            if (errno != ENXIO || !S_ISFIFO(info.st_mode)) throw std::runtime_error(CannotWrite(named_, errno));
            if (PendingInterrupt() != 0) break;
            const timespec pause{0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        buffer_ = std::make_unique<Buffer>(fd);
        if (fd < 0) buffer_->Fail(EINTR);
    } else {
        // The directory is held open: the temporary file and the target are named from it.
        dir_ = open(target_.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) throw std::runtime_error(CannotWrite(named_, errno));
        target_name_ = target_.filename().string();
        const int fd = CreateTemporaryFile(dir_, target_name_, &temporary_name_);
        if (fd < 0) {
            const int reason = errno;
            close(dir_);
            dir_ = -1;
            throw std::runtime_error(CannotWrite(named_, reason));
        }
        temporary_ = target_.parent_path() / temporary_name_;
        buffer_ = std::make_unique<Buffer>(fd);
    }
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    if (buffer_->Error() != 0) stream_->setstate(std::ios::badbit);
    open_ = true;
}

OutputFile::~OutputFile()
{
    Discard();
    if (dir_ >= 0) close(dir_);
}

std::string OutputFile::Problem() const
{
    const int error = buffer_ ? buffer_->Error() : 0;
    if (error == 0) return stream_ && !*stream_ ? "writing " + named_.string() + " failed" : std::string();
    const std::string reason = error == EINTR && PendingInterrupt() != 0
                                   ? "stopped by " + SignalName(PendingInterrupt())
                                   : std::strerror(error);
    return "writing " + named_.string() + " failed: " + reason;
}

std::string OutputFile::Close()
{
    if (!open_) return "the output file " + named_.string() + " was already closed";
    if (closed_) return {};
    bool written = buffer_->Flush();
    if (written && !temporary_.empty() && fchmod(buffer_->Descriptor(), TargetMode(target_name_, dir_)) != 0) {
        const std::string reason = std::strerror(errno);
        Discard();
        return "cannot replace " + target_.string() + ": " + reason;
    }
    written = buffer_->CloseDescriptor() && written;
    if (!written || !*stream_) {
        std::string problem = Problem();
        if (problem.empty()) problem = "writing " + named_.string() + " failed";
        Discard();
        return problem;
    }
    closed_ = true;
    return {};
}

std::string OutputFile::Commit()
{
    std::string problem = Close();
    if (!problem.empty()) return problem;
    if (!temporary_.empty()) problem = PublishFile(temporary_name_, target_name_, dir_, target_);
    if (!problem.empty()) {
        Discard();
        return problem;
    }
    open_ = false;
    return {};
}

void OutputFile::Discard()
{
    if (!open_) return;
    buffer_->CloseDescriptor();
    if (!temporary_.empty()) unlinkat(dir_, temporary_name_.c_str(), 0);
    open_ = false;
}

}  // namespace zyr::apps
