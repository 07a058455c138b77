// The bounded, interruptible reading of an inputs file.
#include "apps/common/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "apps/common/interrupt.h"

namespace zyr::apps {
namespace {

[[noreturn]] void CannotRead(const std::string& path, int error)
{
    throw std::runtime_error("Cannot read the inputs file " + path + ": " + std::strerror(error));
}

// Throws InputInterrupted when a signal came.
void CheckInterrupt()
{
    if (PendingInterrupt() != 0) throw InputInterrupted(PendingInterrupt());
}

}  // namespace

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0) close(fd_);
}

std::string ReadInputText(const std::string& path)
{
    CheckInterrupt();
    // Opened without waiting: a named pipe without a writer would block open() until one came.
    // The wait for data happens below, in poll, which a signal interrupts.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) CannotRead(path, errno);
    struct stat info {};
    if (fstat(file.get(), &info) != 0) CannotRead(path, errno);
    if (S_ISDIR(info.st_mode)) throw std::runtime_error("the inputs file " + path + " is a directory");
    std::string text;
    std::vector<char> buffer(64 * 1024);
    std::size_t line = 1;
    std::size_t line_length = 0;
    std::size_t returns = 0;  // carriage returns read since the last other byte
    for (;;) {
        CheckInterrupt();
        // A bounded wait: a signal that comes just before poll starts is seen at the next round.
        pollfd ready{file.get(), POLLIN, 0};
        const int polled = poll(&ready, 1, 200);
        if (polled < 0 && errno != EINTR) CannotRead(path, errno);
        if (polled <= 0) continue;
        const ssize_t got = read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            if (errno == EISDIR) throw std::runtime_error("the inputs file " + path + " is a directory");
            CannotRead(path, errno);
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            // Lines end as platform::NextLine splits them: a line feed with the carriage returns
            // before it ("\n", "\r\n", "\r\r\n"), or a carriage return that no line feed follows.
            const char byte = buffer[static_cast<std::size_t>(i)];
            if (byte == '\r') {
                ++returns;
                line_length = 0;
                continue;
            }
            const std::size_t ended = byte == '\n' ? 1 : returns;
            returns = 0;
            if (ended > 0) {
                line += ended;
                line_length = 0;
            }
            if (byte != '\n' && ++line_length > kMaxInputLine) {
                throw std::runtime_error(path + ":" + std::to_string(line) + ": the line is longer than " +
                                         std::to_string(kMaxInputLine) + " bytes, the most a line of an inputs file "
                                         "may hold");
            }
        }
        if (text.size() + static_cast<std::size_t>(got) > kMaxInputFile) {
            throw std::runtime_error(path + ": the file is larger than " + std::to_string(kMaxInputFile) +
                                     " bytes, the most an inputs file may hold");
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
}

platform::InputTable ReadInputsFile(const std::string& path)
{
    // A signal also ends the parsing of a large file (some seconds for the largest allowed).
    return platform::InputTable::Parse(ReadInputText(path), path, CheckInterrupt);
}

}  // namespace zyr::apps
