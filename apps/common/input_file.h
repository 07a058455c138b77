// Reading an input file that the user names on the command line (--inputs): within bounds of
// size, so that a device or a runaway file (/dev/zero) is refused before memory runs out, and
// without waiting beyond a signal: a named pipe waits for its writer, and a SIGINT, SIGTERM or
// SIGHUP that an InterruptScope records ends the wait and the reading within a fraction of a
// second.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/params/input_table.h"

namespace zyr::apps {

// The longest line of an inputs file and the largest file, in bytes: a real scenario's lines
// hold some hundred bytes and its files a few kilobytes.
inline constexpr std::size_t kMaxInputLine = std::size_t{1} << 20;  // 1 MiB
inline constexpr std::size_t kMaxInputFile = std::size_t{256} << 20;  // 256 MiB

// A file descriptor, closed when the object ends (none: below 0).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A signal came while an input was opened or read.
class InputInterrupted : public std::runtime_error {
public:
    explicit InputInterrupted(int signal) : std::runtime_error("stopped"), signal_(signal) {}
    int Signal() const { return signal_; }

private:
    int signal_;
};

// The whole text of the file; throws std::runtime_error naming the file (and the line of a line
// too long) when it cannot be read, is a directory or exceeds a bound, and InputInterrupted when
// a signal came.
std::string ReadInputText(const std::string& path);

// The inputs file read (ReadInputText) and parsed (platform::InputTable::Parse).
platform::InputTable ReadInputsFile(const std::string& path);

}  // namespace zyr::apps
