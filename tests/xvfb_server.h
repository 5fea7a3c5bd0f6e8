// A private Xvfb for tests that need a real X display: started on a free
// display (-displayfd), made the DISPLAY of the test process, and ended by
// its process id when the tests end. Should the test process die first, the
// server is told to end too (parent-death signal).
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>

class XvfbEnvironment : public testing::Environment {
  public:
    explicit XvfbEnvironment(std::string screen) : screen_(std::move(screen)) {}

    void SetUp() override;
    void TearDown() override;

  private:
    std::string screen_;
    pid_t pid_ = -1;
};

// Answers the box whose title is caption with a real key press, from a
// separate process, while the test waits in MessageBoxA. A box that does not
// show up ends the test program (no window is open, so the termination
// signal ends it at once) rather than leave it waiting.
pid_t AnswerBox(const std::string& caption, const std::string& key);
// Waits for the answering process; its exit status (0: the box was found).
int FinishAnswer(pid_t pid);
