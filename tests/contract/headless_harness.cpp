// The contract cases on the headless driver, in-process: close requests are
// scripted, an unscripted box answers as Escape would, and a window's
// format is what a case grants.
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

bool CursorShown() { return headless::CursorShown(); }

bool GrantFormat(const driver::GrantedFormat* format) {
    headless::GrantFormat(format);
    return true;
}

}  // namespace harness
