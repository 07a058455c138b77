// Output files: a stream over a replacement of the file the user names.
#include "apps/common/output_file.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/common/interrupt.h"

namespace zyr::apps {

namespace fs = std::filesystem;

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

OutputFile::OutputFile(const fs::path& target)
    : replacement_(std::make_unique<zyr::runtime::FileReplacement>(target, [] { return PendingInterrupt() != 0; }))
{
    const int fd = replacement_->ReleaseDescriptor();
    buffer_ = std::make_unique<Buffer>(fd);
    // Without a descriptor the wait for a pipe's reader was stopped by a signal.
    if (fd < 0) buffer_->Fail(EINTR);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    if (buffer_->Error() != 0) stream_->setstate(std::ios::badbit);
    open_ = true;
}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::Problem() const
{
    const int error = buffer_ ? buffer_->Error() : 0;
    if (error == 0) return stream_ && !*stream_ ? "writing " + Named().string() + " failed" : std::string();
    const std::string reason = error == EINTR && PendingInterrupt() != 0
                                   ? "stopped by " + SignalName(PendingInterrupt())
                                   : std::strerror(error);
    return "writing " + Named().string() + " failed: " + reason;
}

std::string OutputFile::Close()
{
    if (!open_) return "the output file " + Named().string() + " was already closed";
    if (closed_) return {};
    bool written = buffer_->Flush();
    if (written) {
        const std::string problem = replacement_->SetPermissions(buffer_->Descriptor());
        if (!problem.empty()) {
            Discard();
            return problem;
        }
    }
    written = buffer_->CloseDescriptor() && written;
    if (!written || !*stream_) {
        std::string problem = Problem();
        if (problem.empty()) problem = "writing " + Named().string() + " failed";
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
    problem = replacement_->Commit();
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
    replacement_->Discard();
    open_ = false;
}

}  // namespace zyr::apps
