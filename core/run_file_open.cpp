/*
 * Opens a run input file without waiting and checks it with fstat: it must be a regular file
 * within the size limit. The descriptor is then switched back to blocking mode and wrapped in a
 * stdio stream. RunFileKindProblem supplies the refusal text, and OpenRunFile pairs it with an
 * errno. Missing and Detail read the resulting record to shape a message. Each failure sets errno
 * as well as the record, and closes the descriptor once one was opened.
 */
#include "core/run_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zyr {

std::string RunFileKindProblem(mode_t mode, long long size)
{
    if (S_ISREG(mode)) {
        // A file of exactly kMaxRunFileBytes (268435456 bytes) is still accepted; one byte more
        // gets the size message.
        if (size <= kMaxRunFileBytes) return {};
        return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxRunFileBytes) +
               " bytes (256 MiB) a run file may hold";
    }
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

bool RunFileOpen::Missing() const
{
    // Only these three errno values mean no file is there; EACCES, EISDIR, EFBIG and the rest
    // describe a file that exists, so Detail gives them a reason.
    return !file && (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG);
}

std::string RunFileOpen::Detail() const { return file || Missing() ? std::string() : ": " + problem; }

RunFileOpen OpenRunFile(const char* path)
{
    RunFileOpen opened;
    // Returns a copy of the record and sets errno to the same code, so a caller that reads errno
    // sees what the record says.
    const auto fail = [&](int error, std::string problem) {
        opened.error = error;
        opened.problem = std::move(problem);
        errno = error;
        return opened;
    };
    // No name names no file: a missing one, as messages say it.
    if (!path) return fail(ENOENT, std::strerror(ENOENT));
    int fd = -1;
    do {
        // O_NONBLOCK keeps open from waiting for a writer on a named pipe; open is repeated only
        // when a signal interrupted it.
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return fail(error, std::strerror(error));
    }
    const auto closeAndFail = [&](int error, std::string problem) {
        close(fd);
        return fail(error, std::move(problem));
    };
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        return closeAndFail(error, std::strerror(error));
    }
    if (std::string problem = RunFileKindProblem(info.st_mode, static_cast<long long>(info.st_size));
        !problem.empty()) {
        // For example, a directory gives EISDIR, a 300 MiB regular file EFBIG, and a pipe, socket
        // or device EINVAL.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        return closeAndFail(error, std::move(problem));
    }
    // A regular file: reads in blocking mode as any stream does.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        return closeAndFail(error, std::strerror(error));
    }
    opened.file = fdopen(fd, "r");
    if (!opened.file) {
        const int error = errno;
        return closeAndFail(error, std::strerror(error));
    }
    return opened;
}

}  // namespace zyr
