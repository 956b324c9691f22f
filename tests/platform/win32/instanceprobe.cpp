// Takes a named mutex and says whether it was the first to have it:
//   instanceprobe NAME          prints "first" or "second" and ends
//   instanceprobe NAME hold     the same, then waits until it is killed
//   instanceprobe NAME spawn    starts a long-running child first (prints
//                               "child=PID"), then as hold
//   instanceprobe NAME hold GO  prints "ready", opens the file GO for
//                               reading, then as hold: on a FIFO, the probes
//                               that wait there all take the mutex at the
//                               instant the other end is opened
#include "win32/errors.h"
#include "win32/mutex.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 3) {
        std::puts("ready");
        std::fflush(stdout);
        int go = open(argv[3], O_RDONLY | O_CLOEXEC);
        if (go < 0) return 5;
        close(go);
    }
    HANDLE h = CreateMutexA(nullptr, TRUE, argv[1]);
    if (h == nullptr) {
        std::puts("error");
        return 3;
    }
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    const char* mode = argc > 2 ? argv[2] : "";
    if (std::strcmp(mode, "spawn") == 0) {
        pid_t child;
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "60";
        char* args[] = {sleepPath, seconds, nullptr};
        if (posix_spawn(&child, sleepPath, nullptr, nullptr, args, environ) != 0) return 4;
        std::printf("child=%d\n", static_cast<int>(child));
    }
    std::puts(first ? "first" : "second");
    std::fflush(stdout);
    if (std::strcmp(mode, "hold") == 0 || std::strcmp(mode, "spawn") == 0)
        for (;;) pause();
    return first ? 0 : 1;
}
