// Loaded into a program under test (LD_PRELOAD) to make the closing of one file fail as a disk
// that lost a write makes it fail: when the path of the descriptor ends with the text of
// ZYR_TEST_CLOSE_FAILS, close() closes it and reports EIO. Every other descriptor closes as usual.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int close(int fd)
{
    using Close = int (*)(int);
    static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const char* suffix = getenv("ZYR_TEST_CLOSE_FAILS");
    bool fail = false;
    if (suffix != nullptr && *suffix != '\0') {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[PATH_MAX];
        const ssize_t length = readlink(link, target, sizeof target - 1);
        const size_t wanted = strlen(suffix);
        if (length > 0 && static_cast<size_t>(length) >= wanted) {
            target[length] = '\0';
            fail = strcmp(target + length - wanted, suffix) == 0;
        }
    }
    const int result = real(fd);
    if (fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
