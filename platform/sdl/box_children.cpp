/*
 * Combines a one-time signal reset with handlers that run around each later fork.
 */
#include "platform/sdl/box_children.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace sdl {
namespace {

pid_t forkingProcess = 0;

void NoteParent() { forkingProcess = getpid(); }

void TieToParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect sends no signal, so the child has to notice by
    // itself.
    if (getppid() != forkingProcess) {
        _exit(1);
    }
}

}  // namespace

void TieBoxChildren() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);
    pthread_atfork(NoteParent, nullptr, TieToParent);
}

}  // namespace sdl
