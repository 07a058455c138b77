// Output files written beside their target and renamed onto it when complete.
#include "apps/common/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zyr::apps {

namespace fs = std::filesystem;

OutputFile::OutputFile(const fs::path& target) : target_(fs::absolute(target))
{
    std::error_code error;
    if (fs::is_directory(target_, error)) throw std::runtime_error(target_.string() + " is a directory");
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("Cannot write " + target_.string() + ": " + std::strerror(errno));
    close(fd);
    temporary_ = pattern;
    open_ = true;
    stream_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        Discard();
        throw std::runtime_error("Cannot write " + target_.string());
    }
}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Commit()
{
    if (!open_) return "the output file " + target_.string() + " was already closed";
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    stream_.close();
    if (!written || stream_.fail()) {
        Discard();
        return "writing " + target_.string() + " failed";
    }
    // mkstemp makes the file private; give it the target's permissions or those of a new file.
    struct stat existing {};
    mode_t mode = 0;
    if (stat(target_.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (chmod(temporary_.c_str(), mode) != 0 || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        Discard();
        return "cannot replace " + target_.string() + ": " + reason;
    }
    open_ = false;
    return {};
}

void OutputFile::Discard()
{
    if (!open_) return;
    if (stream_.is_open()) stream_.close();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    open_ = false;
}

}  // namespace zyr::apps
