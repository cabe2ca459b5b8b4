// Preloaded into the real stowly by the measure scripts: logs every turn of the main thread's event loop that took
// longer than a threshold, where a turn is the time between the event loop's waits for events (glib's poll). A key
// pressed during a turn waits for the turn's end before it is even read, so the longest turn is what the user waits
// for at the worst moment, rendering included (the software renderer draws on the main thread).
//
//   LD_PRELOAD=libmain_thread_turns.so STOWLY_TURNS_LOG=file [STOWLY_TURNS_MIN_MS=10] stowly
//
// Each line of the log: the wall-clock time at the end of the turn (ms since the epoch), the turn's length in ms, and
// the main thread's CPU time in it in ms (on a busy machine the length grows with the load, the CPU time does not).
// Polls made elsewhere (Xlib or xcb waiting for a reply inside a turn) are not the event loop's and do not end it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int (*realPoll)(struct pollfd*, nfds_t, int);
static FILE* logFile;
static double minimumMs = 10;
static double turnStart = -1;
static double turnCpuStart;
static void* glibBase;
static int ready;

static double monotonicMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double threadCpuMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double realtimeMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void setUp(void) {
    realPoll = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    const char* path = getenv("STOWLY_TURNS_LOG");
    if (path)
        logFile = fopen(path, "a");
    const char* minimum = getenv("STOWLY_TURNS_MIN_MS");
    if (minimum)
        minimumMs = atof(minimum);
    ready = 1;
}

static int fromGlib(void* caller) {
    Dl_info info;
    if (!dladdr(caller, &info))
        return 0;
    if (glibBase)
        return info.dli_fbase == glibBase;
    if (info.dli_fname && strstr(info.dli_fname, "libglib-2.0")) {
        glibBase = info.dli_fbase;
        return 1;
    }
    return 0;
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    if (!ready)
        setUp();
    const int main = syscall(SYS_gettid) == getpid();
    const int loop = main && fromGlib(__builtin_return_address(0));
    if (loop && logFile && turnStart >= 0) {
        const double turn = monotonicMs() - turnStart;
        if (turn >= minimumMs) {
            fprintf(logFile, "%.1f %.1f %.1f\n", realtimeMs(), turn, threadCpuMs() - turnCpuStart);
            fflush(logFile);
        }
    }
    const int result = realPoll(fds, count, timeout);
    if (loop) {
        turnStart = monotonicMs();
        turnCpuStart = threadCpuMs();
    }
    return result;
}
