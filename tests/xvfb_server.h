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
