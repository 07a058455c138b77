// A directory of its own for the files of one test object, removed with everything in it at the
// end. It is made with mkdtemp under $TMPDIR when that is set and not empty, else under /tmp, so
// tests running in parallel never share a file name. Every test that writes a file takes its
// directory from here.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace zyr::test {

class TempDir {
public:
    explicit TempDir(const char* prefix = "zyr_test")
    {
        const char* tmpdir = getenv("TMPDIR");
        const std::filesystem::path parent = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
        std::string pattern = (parent / (std::string(prefix) + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            // The test fails; the names stay empty so that nothing is written elsewhere.
            const int error = errno;
            ADD_FAILURE() << "cannot create a temporary directory " << pattern << ": " << std::strerror(error);
            return;
        }
        // Absolute, so that it still names the directory after the test changes the working one.
        std::error_code ignored;
        fsPath_ = std::filesystem::absolute(pattern, ignored);
        if (fsPath_.empty()) fsPath_ = pattern;
        path_ = fsPath_.string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (ok()) std::filesystem::remove_all(fsPath_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // False when the directory could not be made (the test has failed then).
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::filesystem::path& fsPath() const { return fsPath_; }
    // The path of a file in the directory; empty when there is no directory.
    std::string file(const std::string& name) const { return ok() ? path_ + "/" + name : std::string(); }
    std::filesystem::path operator/(const std::string& name) const
    {
        return ok() ? fsPath_ / name : std::filesystem::path();
    }

private:
    std::filesystem::path fsPath_;
    std::string path_;
};

}  // namespace zyr::test
