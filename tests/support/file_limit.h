// While a FileLimit lives, files written by this process (and programs it starts) are limited to
// `bytes` bytes, with SIGXFSZ ignored (a write beyond the limit fails as on a full disk) or at its
// default (the program is killed). The earlier limit and handler come back at its end.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace zyr::test {

class FileLimit {
public:
    FileLimit(rlim_t bytes, bool ignore_signal)
    {
        getrlimit(RLIMIT_FSIZE, &earlier_);
        rlimit limit = earlier_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        earlier_handler_ = signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
    }
    ~FileLimit()
    {
        setrlimit(RLIMIT_FSIZE, &earlier_);
        signal(SIGXFSZ, earlier_handler_);
    }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit earlier_{};
    sighandler_t earlier_handler_ = SIG_DFL;
    bool ok_ = false;
};

}  // namespace zyr::test
