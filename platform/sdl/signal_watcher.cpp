#include "platform/sdl/signal_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/x11_desktop_mode.h"

namespace sdl {
namespace {

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGALRM,  SIGUSR1,
                                 SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM};
constexpr int kRestoreWaitMilliseconds = 1000;

// Atomic, as a handler may run on any of the program's threads.
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");
std::atomic<int> closeRequested{0};
std::atomic<int> displayModeChanged{0};
std::atomic<int> windowsOpen{0};

// Handler to watcher: a byte for each ending. Watcher to handlers: a byte
// once the mode is back, never read, so that every waiting handler sees it.
int wakePipe[2] = {-1, -1};
int restoredPipe[2] = {-1, -1};
sem_t watcherStarted;

bool IsCloseSignal(int signalNumber) {
    for (int closeSignal : kCloseSignals) {
        if (closeSignal == signalNumber) {
            return true;
        }
    }
    return false;
}

void EndBySignal(int signalNumber) {
    const unsigned char wake = 1;
    if (write(wakePipe[1], &wake, 1) == 1) {
        pollfd restored = {restoredPipe[0], POLLIN, 0};
        while (poll(&restored, 1, kRestoreWaitMilliseconds) < 0 && errno == EINTR) {
        }
    }
    // Blocked while this handler runs: the default action follows its return.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

void HandleSignal(int signalNumber) {
    const int savedErrno = errno;
    const bool closing = IsCloseSignal(signalNumber) && (windowsOpen || displayModeChanged);
    // The first close signal becomes the request; one more while it is pending ends it.
    if (!closing || closeRequested.exchange(1) != 0) {
        EndBySignal(signalNumber);
    }
    errno = savedErrno;
}

void* WatchForEnding(void*) {
    sem_post(&watcherStarted);
    for (;;) {
        unsigned char wake;
        const ssize_t got = read(wakePipe[0], &wake, 1);
        if (got == 1) {
            RestoreDesktopMode();
            const unsigned char restored = 1;
            if (write(restoredPipe[1], &restored, 1) != 1) {
                return nullptr;
            }
        } else if (got == 0 || errno != EINTR) {
            return nullptr;
        }
    }
}

void CatchSignal(int signalNumber, sigset_t& handled) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = HandleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
    sigaddset(&handled, signalNumber);
}

}  // namespace

void WatchSignals() {
    if (pipe2(wakePipe, O_CLOEXEC) != 0 || pipe2(restoredPipe, O_CLOEXEC) != 0) {
        Report("signals cannot be watched: %s", std::strerror(errno));
        return;
    }
    // A handler never waits to write its byte.
    fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);

    sigset_t handled;
    sigemptyset(&handled);
    for (int signalNumber : kCloseSignals) {
        CatchSignal(signalNumber, handled);
    }
    for (int signalNumber : kFatalSignals) {
        CatchSignal(signalNumber, handled);
    }
    // The watcher blocks the signals, so a handler never waits on itself.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &handled, &previous);
    sem_init(&watcherStarted, 0, 0);
    pthread_t watcher;
    const int failed = pthread_create(&watcher, nullptr, WatchForEnding, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failed != 0) {
        Report("signals cannot be watched: %s", std::strerror(failed));
        return;
    }
    pthread_detach(watcher);
    // A box comes next, shown from a forked child. The watcher has to be
    // past its start-up first: a runtime that takes a lock there (a
    // sanitizer's allocator) would leave it held in the child for good.
    while (sem_wait(&watcherStarted) != 0 && errno == EINTR) {
    }
}

bool TakeCloseRequest() { return closeRequested.exchange(0) != 0; }

void SetDisplayModeChanged(bool changed) { displayModeChanged = changed ? 1 : 0; }

void SetWindowsOpen(bool open) { windowsOpen = open ? 1 : 0; }

}  // namespace sdl
