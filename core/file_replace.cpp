#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zyr::runtime {

namespace {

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

// A new file beside the target, named after it, opened for writing; -1 when none can be made.
int CreateBeside(const std::string& target, std::string* temporary)
{
    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool ReplaceFileWith(const std::string& path, const std::function<bool(FILE*)>& write)
{
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    struct stat earlier {};
    const bool existed = stat(target.c_str(), &earlier) == 0;
    if (existed && !S_ISREG(earlier.st_mode)) {
        FILE* f = fopen(target.c_str(), "w");
        return f && WriteAndClose(f, write);
    }
    std::string temporary;
    const int fd = CreateBeside(target, &temporary);
    if (fd < 0) return false;
    // The file keeps the permissions it had; a new one gets those of any new file.
    if (existed) fchmod(fd, earlier.st_mode & 07777);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = false;
    try {
        ok = WriteAndClose(f, write);
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace zyr::runtime
