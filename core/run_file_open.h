// Opening an input file of a run for reading (the run, parameter, global-parameter, lock,
// selection and state files, tables, material and fluid data).
//
// A run reads regular files only. fopen of a named pipe waits for a writer, and the wait
// restarts after every signal, so a pipe in place of a run file would hold the run for good; a
// device may never end and a directory reads as an empty or broken file. OpenRunFile opens
// without waiting (O_NONBLOCK), looks at what it opened and refuses anything but a regular file
// of at most kMaxRunFileBytes before a byte is read.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace zyr {

// The largest run file, in bytes, as the largest inputs file: the shipped files hold some
// kilobytes, the largest table some hundred.
inline constexpr long long kMaxRunFileBytes = 256LL << 20;  // 256 MiB

// Why a file of this mode and size cannot be read as a run file ("it is a directory", "it is a
// named pipe, not a regular file", "it holds N bytes, more than ..."); empty when it can.
std::string RunFileKindProblem(mode_t mode, long long size);

struct RunFileOpen {
    FILE* file = nullptr;  // open for reading; the caller closes it (fclose). Null on failure.
    int error = 0;         // errno of the failure: EISDIR a directory, EINVAL another kind that is
                           // no regular file, EFBIG a file too large, else that of open or fstat
    std::string problem;   // the reason in words, to follow the file's name after a colon

    // No file is there by this name (no such file, a part of its path is not a directory, or the
    // name is too long to name one).
    bool Missing() const;
    // ": " and the reason for a file that is there but cannot be read; empty for a missing file
    // or one that was opened, so that a message says a missing file as it always did.
    std::string Detail() const;
};

// Opens path for reading as described above. The stream reads in blocking mode.
RunFileOpen OpenRunFile(const char* path);

}  // namespace zyr
