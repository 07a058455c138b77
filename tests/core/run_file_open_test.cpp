// Opening a run file: a regular file within the bound is opened for blocking reads; a directory,
// a named pipe (without a writer, which fopen would wait for), a device and a file beyond the
// bound are refused at once with their kind; a missing file is told apart from all of them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/run_file_open.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RunFileOpen, ARegularFileIsReadAsABlockingStream)
{
    zyr::test::TempDir dir("run_file_open");
    ASSERT_TRUE(dir.ok());
    const fs::path path = dir / "m.sim";
    std::ofstream(path) << "0 10\n";
    zyr::RunFileOpen opened = zyr::OpenRunFile(path.c_str());
    ASSERT_NE(opened.file, nullptr) << opened.problem;
    EXPECT_EQ(opened.Detail(), "");
    EXPECT_FALSE(opened.Missing());
    EXPECT_EQ(fcntl(fileno(opened.file), F_GETFL) & O_NONBLOCK, 0);
    char text[16] = {};
    ASSERT_NE(fgets(text, sizeof text, opened.file), nullptr);
    EXPECT_STREQ(text, "0 10\n");
    fclose(opened.file);
}

TEST(RunFileOpen, WhatIsNoRegularFileOrTooLargeIsRefusedWithItsKind)
{
    zyr::test::TempDir dir("run_file_open");
    ASSERT_TRUE(dir.ok());
    const fs::path directory = dir / "m.data";
    fs::create_directory(directory);
    const fs::path fifo = dir / "m.sim";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: no disk space is used for the bytes beyond the bound.
    const fs::path large = dir / "large.tab";
    const fs::path largest = dir / "largest.tab";
    for (const auto& [path, size] : {std::pair{large, zyr::kMaxRunFileBytes + 1}, {largest, zyr::kMaxRunFileBytes}}) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
    struct Case {
        fs::path path;
        int error;
        std::string problem;
    };
    const Case cases[] = {
        {directory, EISDIR, "it is a directory"},
        {fifo, EINVAL, "it is a named pipe, not a regular file"},
        {"/dev/null", EINVAL, "it is a device, not a regular file"},
        {large, EFBIG, "it holds 268435457 bytes, more than the 268435456 bytes (256 MiB) a run file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        errno = 0;
        const zyr::RunFileOpen opened = zyr::OpenRunFile(c.path.c_str());
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(opened.file, nullptr);
        if (opened.file) fclose(opened.file);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.problem, c.problem);
        EXPECT_FALSE(opened.Missing());
        EXPECT_EQ(opened.Detail(), ": " + c.problem);
    }
    const zyr::RunFileOpen bound = zyr::OpenRunFile(largest.c_str());
    EXPECT_NE(bound.file, nullptr) << bound.problem;
    if (bound.file) fclose(bound.file);
}

TEST(RunFileOpen, AMissingFileIsToldApart)
{
    zyr::test::TempDir dir("run_file_open");
    ASSERT_TRUE(dir.ok());
    std::ofstream(dir / "plain") << "x";
    for (const fs::path& path : {dir / "none.sim", dir / "plain" / "below.sim", dir / std::string(300, 'n')}) {
        SCOPED_TRACE(path.string());
        const zyr::RunFileOpen opened = zyr::OpenRunFile(path.c_str());
        EXPECT_EQ(opened.file, nullptr);
        EXPECT_TRUE(opened.Missing());
        EXPECT_EQ(opened.Detail(), "");
        EXPECT_FALSE(opened.problem.empty());
    }
    const zyr::RunFileOpen none = zyr::OpenRunFile(nullptr);
    EXPECT_EQ(none.file, nullptr);
    EXPECT_TRUE(none.Missing());
}

}  // namespace
