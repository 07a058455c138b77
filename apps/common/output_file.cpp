// Output files written beside their target and renamed onto it when complete.
#include "apps/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zyr::apps {

namespace fs = std::filesystem;

namespace {

// The permissions a replacing file takes: the target's, or those of a new file.
mode_t TargetMode(const fs::path& target)
{
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string PublishFile(const fs::path& temporary, const fs::path& target)
{
    // mkstemp makes the file private.
    if (chmod(temporary.c_str(), TargetMode(target)) != 0 || std::rename(temporary.c_str(), target.c_str()) != 0) {
        return "cannot replace " + target.string() + ": " + std::strerror(errno);
    }
    return {};
}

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

std::string OutputFile::Close()
{
    if (!open_) return "the output file " + target_.string() + " was already closed";
    if (closed_) return {};
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    stream_.close();
    if (!written || stream_.fail()) {
        Discard();
        return "writing " + target_.string() + " failed";
    }
    if (chmod(temporary_.c_str(), TargetMode(target_)) != 0) {
        const std::string reason = std::strerror(errno);
        Discard();
        return "cannot replace " + target_.string() + ": " + reason;
    }
    closed_ = true;
    return {};
}

std::string OutputFile::Commit()
{
    std::string problem = Close();
    if (!problem.empty()) return problem;
    problem = PublishFile(temporary_, target_);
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
    if (stream_.is_open()) stream_.close();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    open_ = false;
}

}  // namespace zyr::apps
