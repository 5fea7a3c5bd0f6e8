#include "platform/sdl/signal_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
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
// The signals whose default action does not end the process (it ignores,
// stops or continues it), and SIGKILL, which no handler catches. Every
// other signal is watched, so that none added to the system is forgotten.
constexpr int kUnwatchedSignals[] = {SIGCHLD, SIGCONT, SIGURG,  SIGWINCH, SIGSTOP,
                                     SIGTSTP, SIGTTIN, SIGTTOU, SIGKILL};
constexpr int kRestoreWaitMilliseconds = 1000;

enum RequestState { kNoRequest, kRequestPending, kRequestTaken };
enum WakeReason : unsigned char { kEnding = 1, kTimeTheRequest = 2 };

// Atomic, as a handler may run on any of the program's threads.
static_assert(std::atomic<int>::is_always_lock_free, "usable in a signal handler");
static_assert(std::atomic<long long>::is_always_lock_free, "usable in a signal handler");
std::atomic<int> requestState{kNoRequest};
std::atomic<long long> requestMadeAt{0};
std::atomic<long long> requestTakenAt{0};
// The close signal that found the request pending, to end by once stuck.
std::atomic<int> signalWhenStuck{0};
std::atomic<int> displayModeChanged{0};
std::atomic<int> windowsOpen{0};

// Handler to watcher: a WakeReason byte. Watcher to handlers: a byte once
// the mode is back, never read, so that every waiting handler sees it.
int wakePipe[2] = {-1, -1};
// A child forked from the program (a box's) is not watched: it ends by its
// signals as it would without the handler.
pid_t watchedProcess = -1;
int restoredPipe[2] = {-1, -1};
sem_t watcherStarted;

long long NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The one rule for a stuck program: its close request not taken within
// the request's time.
bool Stuck(long long now) {
    return requestState == kRequestPending && now - requestMadeAt >= kCloseRequestMilliseconds;
}

// Pending, or taken less than the request's time ago (being carried out).
bool RequestInHand(long long now) {
    const int state = requestState;
    return state == kRequestPending ||
           (state == kRequestTaken && now - requestTakenAt < kCloseRequestMilliseconds);
}

bool IsCloseSignal(int signalNumber) {
    for (int closeSignal : kCloseSignals) {
        if (closeSignal == signalNumber) {
            return true;
        }
    }
    return false;
}

bool IsWatched(int signalNumber) {
    for (int unwatched : kUnwatchedSignals) {
        if (unwatched == signalNumber) {
            return false;
        }
    }
    return true;
}

bool Wake(WakeReason reason) {
    const unsigned char byte = reason;
    return write(wakePipe[1], &byte, 1) == 1;
}

void EndByDefaultAction(int signalNumber) {
    // Blocked while this handler runs: the default action follows its return.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

void EndBySignal(int signalNumber) {
    if (Wake(kEnding)) {
        pollfd restored = {restoredPipe[0], POLLIN, 0};
        while (poll(&restored, 1, kRestoreWaitMilliseconds) < 0 && errno == EINTR) {
        }
    }
    EndByDefaultAction(signalNumber);
}

// A close signal: a new request, the one in hand again, or (stuck, or
// nothing to close) false, an ending.
bool TakenAsCloseRequest(int signalNumber) {
    const long long now = NowMilliseconds();
    if (Stuck(now)) {
        return false;
    }
    if (RequestInHand(now)) {
        if (requestState == kRequestPending) {
            signalWhenStuck = signalNumber;
            Wake(kTimeTheRequest);
        }
        return true;
    }
    if (!windowsOpen && !displayModeChanged) {
        return false;
    }
    signalWhenStuck = 0;
    requestMadeAt = now;
    requestState = kRequestPending;
    return true;
}

void HandleSignal(int signalNumber) {
    const int savedErrno = errno;
    if (getpid() != watchedProcess) {
        EndByDefaultAction(signalNumber);
    } else if (!IsCloseSignal(signalNumber) || !TakenAsCloseRequest(signalNumber)) {
        EndBySignal(signalNumber);
    }
    errno = savedErrno;
}

// Restores the mode for an ending; and, once a second close signal found the
// request pending, sends that signal again when the request's time is up
// and the program is stuck, so that its handler ends the program.
void* WatchForEnding(void*) {
    sem_post(&watcherStarted);
    bool timing = false;
    for (;;) {
        int timeout = -1;
        if (timing) {
            const long long left = requestMadeAt + kCloseRequestMilliseconds - NowMilliseconds();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd wake = {wakePipe[0], POLLIN, 0};
        const int ready = poll(&wake, 1, timeout);
        if (ready == 0) {
            const int signalNumber = signalWhenStuck;
            if (Stuck(NowMilliseconds()) && signalNumber != 0) {
                kill(getpid(), signalNumber);
            }
            timing = requestState == kRequestPending && !Stuck(NowMilliseconds());
            continue;
        }
        unsigned char reason = 0;
        const ssize_t got = ready > 0 ? read(wakePipe[0], &reason, 1) : -1;
        if (got == 1 && reason == kTimeTheRequest) {
            timing = true;
        } else if (got == 1) {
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
    // Fails for the signals the C library keeps for itself.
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

    watchedProcess = getpid();
    sigset_t handled;
    sigemptyset(&handled);
    for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
        if (IsWatched(signalNumber)) {
            CatchSignal(signalNumber, handled);
        }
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

bool TakeCloseRequest() {
    if (requestState != kRequestPending) {
        return false;
    }
    requestTakenAt = NowMilliseconds();
    int pending = kRequestPending;
    return requestState.compare_exchange_strong(pending, kRequestTaken);
}

void SetDisplayModeChanged(bool changed) { displayModeChanged = changed ? 1 : 0; }

void SetWindowsOpen(bool open) { windowsOpen = open ? 1 : 0; }

}  // namespace sdl
