/*
 * Starts Xvfb in a forked child and learns its display number through a pipe that -displayfd has
 * the server write to. SetUp must finish before the first X connection, because it sets DISPLAY;
 * TearDown ends and reaps the child. AnswerBox and FinishAnswer are a pair: one forks a shell that
 * looks for a window and presses a key, the other reaps it.
 */
#include "tests/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Must equal the number given to -displayfd below.
constexpr int kDisplayFd = 3;
constexpr int kStartTimeoutMs = 10000;

}  // namespace

void XvfbEnvironment::SetUp() {
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come, so the child
        // checks for that itself.
        if (getppid() != parent) {
            _exit(1);
        }
        dup2(numberPipe[1], kDisplayFd);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // -noreset: by default the server resets when its last client leaves
        // (a box's or a window's connection closing) and refuses a client that
        // connects meanwhile, such as the layer's next SDL start.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen_.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy open, read would never see the end of the pipe, and a server that failed to
    // start would cost the whole timeout.
    close(numberPipe[1]);
    std::string number;
    pollfd readable = {numberPipe[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the newline: "99\n" becomes DISPLAY
    // ":99".
    while (number.find('\n') == std::string::npos && poll(&readable, 1, kStartTimeoutMs) > 0) {
        char buffer[16];
        const ssize_t got = read(numberPipe[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(numberPipe[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
    number.erase(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Either variable could steer SDL away from this X display.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

void XvfbEnvironment::TearDown() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// SDL's box names itself in UTF-8 only, which xwininfo shows and xdotool's
// search does not.
pid_t AnswerBox(const std::string& caption, const std::string& key) {
    static const char kScript[] =
        "for i in $(seq 100); do "
        "  id=$(xwininfo -root -children | grep -F \"\\\"$1\\\":\" | awk '{ print $1 }' | head -n "
        "1); "
        "  if [ -n \"$id\" ]; then sleep 0.2; xdotool key --window \"$id\" \"$2\"; exit 0; fi; "
        "  sleep 0.1; "
        "done; kill -TERM $PPID; exit 1";
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sh", "sh", "-c", kScript, "sh", caption.c_str(), key.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Gives the raw wait status, or -1 when the fork had failed.
int FinishAnswer(pid_t pid) {
    int status = -1;
    if (pid <= 0) {
        return status;
    }
    waitpid(pid, &status, 0);
    return status;
}
