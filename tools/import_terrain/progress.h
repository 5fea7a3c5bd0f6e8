// A one-line progress display on a terminal: shown once a run has taken
// half a second, so quick runs print nothing, and never when standard
// output is not a terminal.
#pragma once

#include <chrono>

class Progress {
  public:
    Progress();
    // Sets the line to "stage NN%"; fraction 0..1.
    void Update(const char* stage, double fraction);
    // Clears the line if it was shown.
    void Finish();

  private:
    bool terminal_;
    bool shown_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};
