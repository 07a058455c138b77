// The slave program that fuzz_slave_protocol starts: it sends the master the bytes of the file
// that ZYR_FUZZ_SLAVE_FEED names, on its writing descriptor, and closes it; it then reads what
// the master sends until the master closes its end (or kills it), so that the master's writes
// meet a live reader.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "run/slaves.h"

namespace {

bool WriteAll(int fd, const char* p, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, static_cast<size_t>(n));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}

}  // namespace

int main()
{
    // A master that has stopped closes its reading end: the rest of the bytes go nowhere.
    signal(SIGPIPE, SIG_IGN);
    const char* feed = getenv("ZYR_FUZZ_SLAVE_FEED");
    if (!feed) return 2;
    const int in = open(feed, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 2;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !WriteAll(SLAVE_CHILD_WRITE_FD, buffer, n)) break;
    }
    close(in);
    close(SLAVE_CHILD_WRITE_FD);
    for (;;) {
        const ssize_t n = read(SLAVE_CHILD_READ_FD, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    return 0;
}
