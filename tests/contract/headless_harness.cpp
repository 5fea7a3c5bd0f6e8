// The contract cases on the headless driver, in-process: close requests are
// scripted, and an unscripted box answers as Escape would.
#include "platform/headless/headless_driver.h"
#include "tests/contract/contract_harness.h"

namespace harness {

void QueueClose(HWND) { headless::ScriptMessage(WM_CLOSE); }

void QueueF4Press(HWND, bool altHeld) {
    if (altHeld) {
        headless::ScriptMessage(WM_SYSKEYDOWN, VK_F4, 1 | (LPARAM{1} << 29));
    } else {
        headless::ScriptMessage(WM_KEYDOWN, VK_F4, 1);
    }
}

void Settle() {}

void AnswerWithEscape(const char*) {}

bool AnswerFinished() { return true; }

}  // namespace harness
